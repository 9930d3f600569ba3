#include "MetricTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kx {
namespace {

using test::SetText;
using TStarts = std::vector<int>;

// Every line of these texts is 20 pixels high; a page holds 100 pixels unless a case says other.
class TPaginationTest : public test::TMetricTest {
protected:
    void SetUp() override {
        TMetricTest::SetUp();
        // Header and footer texts stand at the smallest distance from the page's edge, 254
        // twips (17 pixels).
        E.Header()->MarginHeader = E.Header()->MarginFooter = 0;
        SetPage(100);
        E.Header()->PrintHeaderFooterInPageMargins = false;
    }
    // Makes paragraphs from..to one table row.
    void Row(int from, int to) {
        for (int i = from; i <= to; ++i) {
            TParagraph* p = Par(i);
            p->Props.Include(paprIsTable);
            if (i < to)
                p->Props.Include(paprIsLeftPar);
            if (i > from)
                p->Props.Include(paprIsRightPar);
            E.GetParObjectTable(p);
        }
    }
    std::vector<int> Heights(int par) const {
        std::vector<int> r;
        for (TLine* l = Par(par)->FirstLine; l; l = l->Next)
            r.push_back(l->Height);
        return r;
    }
    std::vector<int> Ys(int par) const {
        std::vector<int> r;
        for (TLine* l = Par(par)->FirstLine; l; l = l->Next)
            r.push_back(l->Y);
        return r;
    }
};

TEST_F(TPaginationTest, PagesBreakWhereALineWouldPassThePageBottom) {
    Lines({3, 4});
    EXPECT_EQ(E.Layout(), 140);
    EXPECT_EQ(PageStarts(), TStarts{5});
    EXPECT_EQ(E.GetPageCount(), 2);
    // The normal view numbers pages and paragraphs but counts one page.
    EXPECT_EQ(Line(1, 1)->PageNo, 0);
    EXPECT_EQ(Line(1, 2)->PageNo, 1);
    EXPECT_EQ(Par(1)->ParNumber, 1);
    EXPECT_EQ(E.PageCount, 1);

    // A manual page break starts a page of its own; the first paragraph's is dropped.
    Par(0)->Props.Include(paprNewPage);
    Par(1)->Props.Include(paprNewPage);
    E.Layout();
    EXPECT_FALSE(Par(0)->Props.Has(paprNewPage));
    EXPECT_EQ(PageStarts(), TStarts{});
    EXPECT_EQ(Line(1, 0)->PageNo, 1);

    // The extra room of line spacing may hang below the page.
    Lines({4});
    Par(0)->SpaceBetween = 600; // 40-pixel lines of 20-pixel text
    E.Layout();
    EXPECT_EQ(PageStarts(), TStarts{3});
    // A line taller than a page at a page's top stays there: no empty page comes before it.
    Lines({1, 1});
    Par(0)->FirstLine->Attrs[0].Size = 60;
    E.Layout();
    EXPECT_EQ(PageStarts(), TStarts{1});
    EXPECT_EQ(E.GetPageCount(), 2);
}

TEST_F(TPaginationTest, KeepChainsAndKeptParagraphs) {
    struct Case {
        const char* Name;
        std::vector<int> Lines;
        std::function<void()> Setup;
        TStarts Starts;
    };
    const Case cases[] = {
        {"a paragraph that does not fit breaks inside", {2, 1, 1, 2}, nullptr, {5}},
        {"a run kept with the next moves with it",
         {2, 1, 1, 2},
         [this] {
             Par(1)->Props.Include(paprKeepN);
             Par(2)->Props.Include(paprKeepN);
         },
         {2}},
        {"a kept paragraph moves whole", {3, 4}, [this] { Par(1)->Props.Include(paprKeep); }, {3}},
        {"a kept paragraph taller than a page breaks line by line",
         {7},
         [this] { Par(0)->Props.Include(paprKeep); },
         {5}},
        {"a run that fills its page from the top breaks at the line",
         {3, 3},
         [this] { Par(0)->Props.Include(paprKeepN); },
         {5}},
    };
    for (const Case& c : cases) {
        Lines(c.Lines);
        if (c.Setup)
            c.Setup();
        E.Layout();
        EXPECT_EQ(PageStarts(), c.Starts) << c.Name;
    }
}

TEST_F(TPaginationTest, TableRowsAreEqualAndMoveWhole) {
    // 0: three lines; 1-2: a row of one and three lines; 3: one line.
    Lines({3, 1, 3, 1});
    Row(1, 2);
    EXPECT_EQ(E.Layout(), 140);
    EXPECT_EQ(PageStarts(), TStarts{3}); // the row's first cell starts the next page
    EXPECT_EQ(Ys(1), std::vector<int>{60});
    EXPECT_EQ(Ys(2), (std::vector<int>{60, 80, 100}));
    EXPECT_EQ(Heights(1), std::vector<int>{60}); // the short cell reaches the row's bottom
    EXPECT_EQ(Par(1)->SpaceAfter, 600);          // its free space in twips
    EXPECT_EQ(Par(2)->SpaceAfter, 0);
    EXPECT_EQ(Ys(3), std::vector<int>{120});
    const TParObjectTable* t = E.GetParObjectTable(Par(1));
    EXPECT_EQ(t->Area[TParRectObject::AreaTop], 60);
    EXPECT_EQ(t->Area[TParRectObject::AreaBottom], 120);
    // Laying out again gives the same.
    EXPECT_EQ(E.Set_TopOffset(nullptr), 140);
    EXPECT_EQ(Heights(1), std::vector<int>{60});

    // Cells that lost their neighbours become paragraphs again.
    Lines({1, 1, 1});
    Par(0)->Props.Include(paprIsTable); // a one-cell row
    Par(1)->Props = TParPropSet{paprIsTable, paprIsLeftPar};
    Par(1)->SpaceAfter = 99;
    E.Layout();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Par(i)->Props.Intersects(TParPropSet{paprIsTable, paprIsLeftPar, paprIsRightPar}), false)
            << i;
    EXPECT_EQ(Par(1)->SpaceAfter, 0);
}

TEST_F(TPaginationTest, VerticalAlignmentInCells) {
    SetPage(1000);
    // Rows: 0-1 (three lines; two lines at the bottom), 2-3 (two lines; one line at the bottom),
    // 4-5 (three lines; one line centred).
    Lines({3, 2, 2, 1, 3, 1});
    Row(0, 1);
    Row(2, 3);
    Row(4, 5);
    Par(1)->Props.Include(paprVertAlBottom);
    Par(3)->Props.Include(paprVertAlBottom);
    Par(5)->Props.Include(paprVertAlCenter);
    for (int run = 0; run < 2; ++run) {
        if (run == 0)
            E.Layout();
        else
            E.Set_TopOffset(nullptr);
        // 300 twips, 20 pixels free: the first line grows, the second starts lower and keeps
        // what is left of the row.
        EXPECT_EQ(Heights(1), (std::vector<int>{40, 20})) << run;
        EXPECT_EQ(Line(1, 0)->Base, 36) << run;
        EXPECT_EQ(Ys(1), (std::vector<int>{0, 40})) << run;
        EXPECT_EQ(Par(1)->SpaceAfter, 300) << run;
        EXPECT_EQ(Par(1)->SpaceBefore, 0) << run;
        // A one-line cell only moves its base line.
        EXPECT_EQ(Heights(3), std::vector<int>{40}) << run;
        EXPECT_EQ(Line(3, 0)->Base, 36) << run;
        // Centred: half the free space above.
        EXPECT_EQ(Line(5, 0)->Base, 16 + 20) << run;
        EXPECT_EQ(Par(5)->SpaceAfter, 300) << run;
        EXPECT_EQ(Par(5)->SpaceBefore, 300) << run;
    }
}

TEST_F(TPaginationTest, HeaderAndFooterTextsTakeTheirRoom) {
    struct Case {
        const char* Name;
        TRtePrintHeaderFooter When;
        std::function<void()> Setup;
        TStarts Starts;
    };
    const Case cases[] = {
        {"on all pages", rterOnAllPages, nullptr, {3, 6, 9}},
        {"never", rterNever, nullptr, {5}},
        {"only on the first page", rterOnlyOnFirstPage, nullptr, {3, 8}},
        {"not on the first page", rterNotOnFirstPage, nullptr, {5, 8}},
        {"a header in the top margin costs nothing",
         rterOnAllPages,
         [this] {
             SetPage(100, 600, 0);
             E.Header()->PrintHeaderFooterInPageMargins = true;
         },
         {5}},
        {"a header reaching out of the top margin",
         rterOnAllPages,
         [this] {
             SetPage(100, 300, 0); // 20 pixels
             E.Header()->PrintHeaderFooterInPageMargins = true;
         },
         {4, 8}},
        {"a first-page header",
         rterOnAllPages,
         [this] { AddSpecialText(rteraOnFirstPage, true, 33); },
         {2, 5, 8}},
        {"odd and even pages",
         rterOnAllPages,
         [this] { AddSpecialText(rteraOnEvenPages, false, 3); },
         {3, 5, 8}},
        {"a last page scheme: the middle pages' texts",
         rterOnAllPages,
         [this] {
             AddSpecialText(rteraOnLastPage, true, 10);
             AddSpecialText(rteraNotOnFirstAndLastPages, true, 33);
         },
         {3, 5, 7, 9}},
        {"pages measured by the application",
         rterNever,
         [this] {
             E.OnMeasurePage = [](TComponent*, int page, int& height, int&, int&) {
                 if (page == 1)
                     height = 600; // 40 pixels
             };
         },
         {5, 7}},
    };
    for (const Case& c : cases) {
        Lines({10});
        E.OnMeasurePage = nullptr;
        SetPage(100);
        E.Header()->PrintHeaderFooterInPageMargins = false;
        AddSpecialText(rteraOnAllPages, true, 13); // 17 pixels of header distance: 30
        E.PrintHeaderFooter = c.When;
        if (c.Setup)
            c.Setup();
        E.Layout();
        EXPECT_EQ(PageStarts(), c.Starts) << c.Name;
    }
    // A layout from a given paragraph (a header or footer text lays itself out so) leaves their room out.
    E.PrintHeaderFooter = rterOnAllPages;
    E.OnMeasurePage = nullptr;
    SetPage(100);
    E.Layout();
    EXPECT_EQ(PageStarts(), (TStarts{3, 6, 9}));
    E.Set_TopOffset(E.FirstPar);
    EXPECT_EQ(PageStarts(), (TStarts{5}));
}

TEST_F(TPaginationTest, PageViewsPutPageAreasBetweenPages) {
    SetPage(100, 150, 300); // margins of 10 and 20 pixels
    E.PrintHeaderFooter = rterNever;
    Lines({7});
    E.LayoutMargins = TRteLayoutMargins::FromBits(0x0003);
    const int height = E.Layout();
    // Half the page gap (282 twips) is 9 pixels above and below each page.
    EXPECT_EQ(E.HalfPageGap, 9);
    EXPECT_EQ(Line(0, 0)->SpaceAbove, 19);
    EXPECT_EQ(Line(0, 0)->Y, 19);
    EXPECT_EQ(Line(0, 4)->SpaceBelow, 29); // 20 + 100 + 9 - 100
    EXPECT_EQ(Line(0, 5)->SpaceAbove, 19);
    EXPECT_EQ(Line(0, 5)->Y, 100 + 29 + 19 + 19);
    EXPECT_EQ(Line(0, 5)->PageNo, 1);
    EXPECT_EQ(Line(0, 6)->SpaceBelow, 89);
    EXPECT_EQ(height, 2 * (9 + 10 + 100 + 20 + 9)); // two whole pages
    EXPECT_EQ(E.PageCount, 2);

    // A plain gap between pages.
    E.LayoutMargins = TRteLayoutMargins::FromBits(0x0040);
    E.Layout();
    EXPECT_EQ(E.PageGapPixels, 19);
    EXPECT_EQ(Line(0, 0)->Y, 0);
    EXPECT_EQ(Line(0, 4)->SpaceBelow, 19);
    EXPECT_EQ(Line(0, 5)->Y, 100 + 19);

    // Only manual breaks count.
    E.LayoutMargins = TRteLayoutMargins::FromBits(0x0140);
    E.Layout();
    EXPECT_EQ(E.PageCount, 1);
    EXPECT_EQ(Line(0, 5)->PageNo, 0);
    EXPECT_EQ(PageStarts(), TStarts{5}); // the marks stay for printing
}

TEST_F(TPaginationTest, ObjectsHooksAndPrinting) {
    Lines({1, 1});
    TTextObj* e = E.TxtObjAdd(nullptr);
    TLine* l = Line(1, 0);
    l->Chars[0] = RteObjectChar;
    l->Attrs[0].Style.Include(afsIsObject);
    l->Attrs[0].ObjectNo = e->Number;
    l->Flags.Include(listHasObjects);
    Par(1)->SpaceBefore = 150;
    std::vector<bool> calls;
    E.PageBreakHook = [&calls](TRteRTFTextIo* engine, bool before) {
        calls.push_back(before);
        if (before)
            engine->Set_TopOffset(nullptr); // a nested run does not call it again
    };
    E.Layout();
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(e->PaintY, Line(1, 0)->Y + 10);
    EXPECT_TRUE(e->Placed);
    E.PageBreakHook = nullptr;

    // While the layout level reformats nothing is placed.
    E.Reformatting = true;
    EXPECT_EQ(E.Set_TopOffset(nullptr), 0);
    E.Reformatting = false;

    // While the print engine prints, the page marks stay as they are.
    Lines({7});
    E.Layout();
    E.KeepPageFlags = true;
    Line(0, 1)->Flags.Include(listAutoNewPage);
    E.Set_TopOffset(nullptr);
    EXPECT_EQ(PageStarts(), (TStarts{1, 5}));
    E.KeepPageFlags = false;
    E.Set_TopOffset(nullptr);
    EXPECT_EQ(PageStarts(), TStarts{5});
}

} // namespace
} // namespace kx
