// Which sections of a list can reach a band of the document. A printed page draws only a band of a
// long document; walking every section of a block's draw list for every page made printing grow
// with pages times sections. The index is built once for a laid-out document and finds the
// sections that can reach a page's band without visiting the others, in the list's own order.
#pragma once

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

namespace kx {

class TSectionBase;

// How far up and down the drawing of a section can reach, in document y: what it paints and the
// places where it may end a printed page. Empty while Top > Bottom.
struct TDrawReach {
    int Top = INT_MAX;
    int Bottom = INT_MIN;

    static TDrawReach Anywhere() { return {INT_MIN, INT_MAX}; }
    bool IsAnywhere() const { return Top == INT_MIN || Bottom == INT_MAX; }
    void Add(int y) {
        Top = std::min(Top, y);
        Bottom = std::max(Bottom, y);
    }
    void Add(const TDrawReach& r) {
        Top = std::min(Top, r.Top);
        Bottom = std::max(Bottom, r.Bottom);
    }
};

class TDrawIndex {
public:
    // A section's own drawing looks this far around the band it is given (text lines 40, list
    // markers 50 document units): the index looks further, so that it never leaves out a section
    // that would have drawn something or moved the page bottom.
    static constexpr int Slack = 100;

    // The reach of a section that has been laid out: a block's is its own box with everything its
    // content can reach; a kind of section not known here can reach anywhere.
    static TDrawReach ReachOf(TSectionBase& section);

    // Indexes count sections by their reaches; stamp names the layout they belong to.
    void Build(int count, const std::function<TDrawReach(int)>& reachOf, int stamp);
    bool BuiltFor(int stamp) const { return FStamp == stamp; }
    void Reset() { *this = TDrawIndex(); }
    // What all the sections together can reach.
    const TDrawReach& Whole() const { return FWhole; }

    // Calls visit(i) for every section i that can reach the band top..bottom, in list order; the
    // others are not visited.
    template <class F> void ForEach(int count, int top, int bottom, F visit) const {
        if (FMaxBottom.empty()) {
            for (int i = 0; i < count; ++i)
                visit(i);
            return;
        }
        top -= Slack;
        bottom += Slack;
        // Before first every bounded section ends above the band, from last on every one starts
        // below it; sections that can reach anywhere are visited wherever they stand.
        const int first = static_cast<int>(std::lower_bound(FMaxBottom.begin(), FMaxBottom.end(), top) -
                                           FMaxBottom.begin());
        const int last =
            std::max(first, static_cast<int>(std::upper_bound(FMinTop.begin(), FMinTop.end(), bottom) -
                                             FMinTop.begin()));
        auto anywhere = FAnywhere.begin();
        for (; anywhere != FAnywhere.end() && *anywhere < first; ++anywhere)
            visit(*anywhere);
        for (int i = first; i < last; ++i)
            visit(i);
        for (; anywhere != FAnywhere.end(); ++anywhere)
            if (*anywhere >= last)
                visit(*anywhere);
    }

private:
    // Lists this short are walked whole.
    static constexpr int MinIndexed = 8;
    int FStamp = -1;
    TDrawReach FWhole;
    std::vector<int> FMaxBottom; // the lowest bottom of the bounded sections up to each one
    std::vector<int> FMinTop;    // the highest top of the bounded sections from each one on
    std::vector<int> FAnywhere;  // the sections that can reach anywhere, in list order
};

} // namespace kx
