// The index of a draw list by reach: which sections a band of the document visits, in list order,
// and the reach of laid-out blocks.
#include "html/document/DrawIndex.h"
#include "LayoutSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kx::test {
namespace {

std::vector<int> Visited(const std::vector<TDrawReach>& reaches, int top, int bottom) {
    TDrawIndex index;
    const int count = static_cast<int>(reaches.size());
    index.Build(
        count, [&](int i) { return reaches[static_cast<std::size_t>(i)]; }, 1);
    std::vector<int> visited;
    index.ForEach(count, top, bottom, [&](int i) { visited.push_back(i); });
    return visited;
}

TEST(DrawIndex, ABandVisitsTheSectionsThatReachItInListOrder) {
    constexpr int s = TDrawIndex::Slack;
    const TDrawReach any = TDrawReach::Anywhere();
    // Ten sections of a flow, each 1000 high.
    std::vector<TDrawReach> flow;
    for (int i = 0; i < 10; ++i)
        flow.push_back({i * 1000, i * 1000 + 1000});
    std::vector<TDrawReach> tall = flow; // the second reaches far down (a float hanging below)
    tall[1].Bottom = 7500;
    std::vector<TDrawReach> positioned = flow; // placed anywhere: first (below the flow) and in the middle
    positioned.insert(positioned.begin(), any);
    positioned[6] = any;
    std::vector<TDrawReach> hidden = flow; // a block not displayed reaches nothing
    hidden[4] = {};
    struct TCase {
        const char* What;
        const std::vector<TDrawReach>& Reaches;
        int Top, Bottom;
        std::vector<int> Visited;
    } cases[] = {
        {"a page inside the flow", flow, 3200, 4800, {3, 4}},
        {"a page across a section edge", flow, 3500, 5500, {3, 4, 5}},
        {"a section ending just within the slack above", flow, 4000 + s, 4500, {3, 4}},
        {"a section ending just beyond the slack above", flow, 4001 + s, 4500, {4}},
        {"a section starting just within the slack below", flow, 4200, 5000 - s, {4, 5}},
        {"a section starting just beyond the slack below", flow, 4200, 4999 - s, {4}},
        {"the first page", flow, 0, 800, {0}},
        {"the last page", flow, 9200, 9900, {9}},
        {"below the document", flow, 20000, 21000, {}},
        {"a tall section before the page", tall, 6200, 6800, {1, 2, 3, 4, 5, 6}},
        {"a tall section that ends above the page", tall, 8200, 8800, {8}},
        {"sections placed anywhere", positioned, 3200, 3800, {0, 4, 6}},
        {"sections placed anywhere, the page beyond the flow", positioned, 30000, 31000, {0, 6}},
        {"a block not displayed", hidden, 3200, 5200, {3, 4, 5}},
        {"a list too short to index",
         std::vector<TDrawReach>(flow.begin(), flow.begin() + 3),
         9000,
         9500,
         {0, 1, 2}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Visited(c.Reaches, c.Top, c.Bottom), c.Visited) << c.What;
}

TEST(DrawIndex, ABlockReachesWhereItsBoxItsContentAndItsPageBreaksCan) {
    TLaidOutDocument doc;
    doc.Layout("<p>before</p><div class=a style='margin-top:-40px'><p>one</p><p>two</p></div>"
               "<div class=r style='position:relative;top:-300px'>moved up</div>"
               "<div class=x style='position:absolute;top:5000px'>anywhere</div>"
               "<div class=n style='display:none'>nothing</div>",
               400);
    std::map<std::string, TBlock*> blocks;
    for (TBlock* b : Blocks(doc.Root))
        blocks.emplace(b->TagClass, b);
    ASSERT_EQ(blocks.count("div.a") + blocks.count("div.r") + blocks.count("div.x") + blocks.count("div.n"),
              4u);

    // A negative top margin: a page may end at the margin's top, above where the block was laid out.
    TBlock& a = *blocks["div.a"];
    const int marginTop = a.MargArray[MI(MarginTop)];
    ASSERT_LT(marginTop, 0);
    const TDrawReach reachA = TDrawIndex::ReachOf(a);
    EXPECT_LE(reachA.Top, a.YDraw + marginTop);
    EXPECT_GE(reachA.Bottom, a.ContentBot);

    // Drawn 300 above its place in the flow.
    TBlock& r = *blocks["div.r"];
    EXPECT_LE(TDrawIndex::ReachOf(r).Top, r.YDraw - 300);

    EXPECT_TRUE(TDrawIndex::ReachOf(*blocks["div.x"]).IsAnywhere());
    const TDrawReach none = TDrawIndex::ReachOf(*blocks["div.n"]);
    EXPECT_GT(none.Top, none.Bottom);

    // The body reaches over all of it.
    TBlock* body = nullptr;
    for (TBlock* b : Blocks(doc.Root))
        if (dynamic_cast<TBodyBlock*>(b))
            body = b;
    ASSERT_NE(body, nullptr);
    const TDrawReach whole = TDrawIndex::ReachOf(*body);
    EXPECT_TRUE(whole.IsAnywhere());
}

} // namespace
} // namespace kx::test
