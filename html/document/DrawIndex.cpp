/*
 * Works out each section's reach and builds two arrays that ForEach binary-searches. FMaxBottom is
 * a running maximum of bounded bottoms taken from the front, and FMinTop is a running minimum of
 * bounded tops taken from the back. Both never decrease along the list, which is what makes
 * lower_bound and upper_bound valid on them.
 */
#include "html/document/DrawIndex.h"

#include "html/document/Block.h"
#include "html/document/HorzLine.h"
#include "html/document/HtmlTable.h"
#include "html/document/Section.h"

namespace kx {

namespace {

// From y over a height that may be negative.
TDrawReach Span(int y, int height) {
    TDrawReach r;
    // Adding both ends copes with a negative height: y 500 and height -20 give 480..500.
    r.Add(y);
    r.Add(y + height);
    return r;
}

} // namespace

TDrawReach TDrawIndex::ReachOf(TSectionBase& section) {
    // Each reach covers what the section's own drawing tests before it does anything.
    if (auto* block = dynamic_cast<TBlock*>(&section))
        return block->DrawReach();
    if (dynamic_cast<TSection*>(&section) || dynamic_cast<ThtmlTable*>(&section))
        return Span(section.YDraw, section.DrawHeight);
    if (dynamic_cast<THorzLine*>(&section))
        return Span(section.YDraw, section.SectionHeight);
    if (dynamic_cast<TPage*>(&section))
        return Span(section.YDraw, 0);
    // An unknown kind is Anywhere, so ForEach always visits it.
    return TDrawReach::Anywhere();
}

void TDrawIndex::Build(int count, const std::function<TDrawReach(int)>& reachOf, int stamp) {
    Reset();
    FStamp = stamp;
    std::vector<TDrawReach> reaches;
    reaches.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        reaches.push_back(reachOf(i));
        FWhole.Add(reaches.back());
    }
    // Short lists keep only FWhole and the stamp; the empty FMaxBottom makes ForEach walk them
    // whole.
    if (count < MinIndexed)
        return;
    FMaxBottom.resize(reaches.size());
    FMinTop.resize(reaches.size());
    int bottom = INT_MIN;
    for (std::size_t i = 0; i < reaches.size(); ++i) {
        if (reaches[i].IsAnywhere())
            FAnywhere.push_back(static_cast<int>(i));
        else
            bottom = std::max(bottom, reaches[i].Bottom);
        FMaxBottom[i] = bottom;
    }
    // Anywhere sections take the running value of their neighbours, so both arrays stay sorted.
    int top = INT_MAX;
    for (std::size_t i = reaches.size(); i-- > 0;) {
        if (!reaches[i].IsAnywhere())
            top = std::min(top, reaches[i].Top);
        FMinTop[i] = top;
    }
}

} // namespace kx
