#include "MetricTestSupport.h"

#include "platform/core/Arith.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace kx {
namespace {

using test::SetText;

class TGeometryTest : public test::TMetricTest {
protected:
    // Gives count characters of a paragraph's first line from pos the size.
    void Size(int par, int pos, int count, int size) {
        for (int i = pos; i < pos + count; ++i)
            Line(par, 0)->Attrs[std::size_t(i)].Size = std::uint8_t(size);
    }
    // A tab stop of the paragraph, twips.
    void Tab(TParagraph* p, int twips, TTabKind kind) {
        const int slot = E.Header()->AddTab(twips, kind);
        ASSERT_GE(slot, 0);
        p->Tabs |= TabBit(slot);
    }
};

TEST_F(TGeometryTest, LineHeights) {
    struct Case {
        const char* Name;
        std::u32string Text;
        std::function<void(TParagraph*)> Setup;
        int Height, Base;
    };
    const int cacheHeight = E.FontCacheEntry().LineHeight, cacheBase = E.FontCacheEntry().Base;
    const Case cases[] = {
        {"characters", U"ab", nullptr, 20, 16},
        {"only blanks: the font's height", U"  ", nullptr, cacheHeight, cacheBase},
        {"a taller and a deeper character", U"ab", [this](TParagraph*) { Size(0, 1, 1, 20); }, 40, 32},
        {"hidden characters do not count", U"ab",
         [this](TParagraph*) {
             Size(0, 1, 1, 20);
             Line(0, 0)->Attrs[1].Style.Include(afsHidden);
         },
         20, 16},
        {"an empty line takes its paragraph's font", U"", [](TParagraph* p) { p->Attr.Size = 15; }, 30, 24},
        {"an empty cell without a font", U"", [](TParagraph* p) { p->Props.Include(paprIsTable); }, 16, 16},
        {"a merge band", U"ab", [](TParagraph* p) { p->Props.Include(paprIsMergeCommandStart); }, 19, 19},
        {"a hidden paragraph", U"ab", [](TParagraph* p) { p->Props.Include(paprHidden); }, 0, 0},
        {"multiple spacing below single is single", U"ab",
         [](TParagraph* p) {
             p->Props.Include(paprMultSpacing);
             p->SpaceBetween = 120;
         },
         20, 16},
        {"one and a half lines", U"ab",
         [](TParagraph* p) {
             p->Props.Include(paprMultSpacing);
             p->SpaceBetween = 360;
         },
         30, 16},
        {"at least 40 pixels", U"ab", [](TParagraph* p) { p->SpaceBetween = 600; }, 40, 16},
        {"at least less than the text", U"ab", [](TParagraph* p) { p->SpaceBetween = 150; }, 20, 16},
        {"exactly 20 pixels whatever the font", U"ab",
         [this](TParagraph* p) {
             Size(0, 0, 2, 30);
             p->SpaceBetween = -300;
         },
         20, 48},
        {"exact height centred", U"ab",
         [this](TParagraph* p) {
             Size(0, 0, 2, 30);
             p->SpaceBetween = -300;
             E.ViewOptions.Include(rteCenterLinesVertically);
         },
         20, 28},
        {"spaces before and after", U"ab",
         [](TParagraph* p) {
             p->SpaceBefore = 150;
             p->SpaceAfter = 300;
         },
         50, 26},
    };
    for (const Case& c : cases) {
        SetText(E, {{c.Text}});
        E.ViewOptions = {};
        TParagraph* p = Par(0);
        if (c.Setup)
            c.Setup(p);
        E.Measure(p);
        E.LineHeight(p, p->FirstLine);
        EXPECT_EQ(p->FirstLine->Height, c.Height) << c.Name;
        EXPECT_EQ(p->FirstLine->Base, c.Base) << c.Name;
    }

    // The stored multiple is raised to single spacing; the change is reported.
    SetText(E, {{U"ab"}});
    Par(0)->Props.Include(paprMultSpacing);
    Par(0)->SpaceBetween = 120;
    E.Measure(Par(0));
    EXPECT_TRUE(E.LineHeight(Par(0), Line(0, 0)));
    EXPECT_EQ(Par(0)->SpaceBetween, 240);
    EXPECT_FALSE(E.LineHeight(Par(0), Line(0, 0)));
    // An engine of an embedded text takes the font cache as it is.
    SetText(E, {{U""}});
    Par(0)->Attr.Size = 15;
    E.EmbeddedText = true;
    const int before = E.FontsSet;
    E.LineHeight(Par(0), Line(0, 0));
    EXPECT_EQ(E.FontsSet, before);
}

TEST_F(TGeometryTest, BorderSpaceIsSharedByParagraphsOfOneBorder) {
    SetText(E, {{U"a"}, {U"b"}, {U""}});
    for (int i = 0; i < 3; ++i) {
        Par(i)->Border.Kind = TBorderTypes{BlEnabled, BLBox};
        Par(i)->Border.Space = 2; // 144 twips, 10 pixels
    }
    auto heights = [this] {
        std::vector<int> r;
        for (int i = 0; i < 3; ++i) {
            E.Measure(Par(i));
            E.LineHeight(Par(i), Line(i, 0));
            r.push_back(Line(i, 0)->Height);
        }
        return r;
    };
    // The first gets the space above only, the second below only; the only empty line none.
    Par(2)->Border.Kind = TBorderTypes{BlEnabled, BlTop};
    EXPECT_EQ(heights(), (std::vector<int>{30, 30, 16}));
    EXPECT_EQ(Line(0, 0)->Base, 26);
    // A finished border ends the block.
    Par(0)->Border.Kind.Include(BlFinish);
    EXPECT_EQ(heights(), (std::vector<int>{40, 40, 16}));
}

TEST_F(TGeometryTest, StoredLineHeightsCarryTheirRounding) {
    SetText(E, {{U"a", U"b"}, {U"c"}});
    E.WordwrapInfoMode = true;
    for (int i = 0; i < 3; ++i) {
        TLine* l = i < 2 ? Line(0, i) : Line(1, 0);
        l->LineReserved[0] = 250 & 0xFF; // 250 twips: 16 2/3 pixels
        l->LineReserved[1] = 0;
    }
    std::vector<int> heights;
    for (TParagraph* p = E.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            E.Measure(p);
            E.LineHeight(p, l);
            heights.push_back(l->Height);
        }
    EXPECT_EQ(heights, (std::vector<int>{16, 17, 17}));
    EXPECT_EQ(Line(0, 0)->LineReserved[2] | (Line(0, 0)->LineReserved[3] << 8), 667);
}

TEST_F(TGeometryTest, TabStops) {
    SetText(E, {{U"\t12345678"}, {U"\t12.5"}, {U"\tab", U"\tab"}});
    E.TextWidth = 600;
    E.Advance = 12; // eight characters make an inch
    E.Header()->DecimalTabChar = U'.';
    E.Header()->DefaultTabPixels = 48;
    struct Case {
        const char* Name;
        TTabKind Kind;
        int Par, X, End;
        bool Aligned;
    };
    const Case cases[] = {
        {"a right tab ends one inch of text before the stop", tkRight, 0, 0, 192, true},
        {"a centre tab centres the text on the stop", tkCenter, 0, 0, 240, false},
        {"a decimal tab aligns the decimal character", tkDecimal, 1, 0, 264, true},
        {"a left tab ends at the stop", tkLeft, 0, 0, 288, false},
        {"past the stop: the next default stop", tkLeft, 0, 300, 336, false},
    };
    for (const Case& c : cases) {
        for (TParagraph* p = E.FirstPar; p; p = p->Next)
            p->Tabs = 0;
        E.Header()->RemoveAllTabs();
        E.HasAlignedTabs = false;
        Tab(Par(c.Par), 4320, c.Kind);
        E.Header()->ReCalculateTabs();
        E.Header()->DefaultTabPixels = 48;
        E.Measure(Par(c.Par));
        EXPECT_EQ(E.GetNextTabPos(Par(c.Par), Line(c.Par, 0), c.X, 0), c.End) << c.Name;
        EXPECT_EQ(E.HalfWidthTab, c.Aligned) << c.Name;
        EXPECT_EQ(E.HasAlignedTabs, c.Aligned) << c.Name;
        if (c.X < 288) {
            EXPECT_EQ(E.LastTabKind, c.Kind) << c.Name;
        }
    }
    // A stop in the right margin stands where it is, up to the paper's edge, and the line may reach
    // that edge; with the default stops asked for there, those apply.
    E.TextWidth = 200;
    for (const auto& [margin, end] : {std::pair{1440, 288}, std::pair{720, 248}}) {
        E.Header()->RightMargin = margin;
        EXPECT_EQ(E.GetNextTabPos(Par(0), Line(0, 0), 100, 0), end) << margin;
        EXPECT_EQ(E.TabReach, 200 + margin / 15) << margin;
    }
    E.Header()->RightMargin = 0;
    EXPECT_EQ(E.GetNextTabPos(Par(0), Line(0, 0), 100, 0), 100);
    EXPECT_EQ(E.TabReach, -1);
    E.Header()->RightMargin = 1440;
    E.ViewOptions.Include(rteDontIgnoreTabsInRightMargin);
    EXPECT_EQ(E.GetNextTabPos(Par(0), Line(0, 0), 100, 0), 144);
    EXPECT_EQ(E.TabReach, -1);
    E.ViewOptions = {};
    E.TextWidth = 600;

    // The hanging indent is a stop of the first line before any tab of it.
    TParagraph* p = Par(2);
    p->IndentLeft = 720;
    p->IndentFirst = -720;
    EXPECT_EQ(E.GetNextTabPos(p, Line(2, 0), 0, 0), 48);
    EXPECT_EQ(E.GetNextTabPos(p, Line(2, 0), 10, 2), 48);
    Tab(p, 1440, tkLeft);
    E.Header()->ReCalculateTabs();
    E.Header()->DefaultTabPixels = 48;
    EXPECT_EQ(E.GetNextTabPos(p, Line(2, 0), 0, 0), 48); // the hanging indent comes first
    Line(2, 0)->Chars[1] = RteTabChar;
    EXPECT_EQ(E.GetNextTabPos(p, Line(2, 0), 0, 2), 96); // a tab before it on the line
    EXPECT_EQ(E.GetNextTabPos(p, Line(2, 1), 0, 0), 96); // not on later lines
    E.DrawingObjects = true;
    EXPECT_EQ(E.GetNextTabPos(p, Line(2, 0), 0, 0), 96);
    E.DrawingObjects = false;
    p->Tabs = 0;
    EXPECT_EQ(E.GetNextTabPos(p, Line(2, 1), 48, 0), 96); // strictly beyond x
    E.Header()->DefaultTabPixels = 0;
    EXPECT_EQ(E.GetNextTabPos(p, Line(2, 1), 50, 0), 0);
}

TEST_F(TGeometryTest, FirstAndPreviousTabStops) {
    SetText(E, {{U"a"}, {U"b"}});
    TTextHeader& h = *E.Header();
    Tab(Par(0), 1440, tkLeft); // 96 pixels
    Tab(Par(1), 2880, tkLeft); // 192 pixels
    h.ReCalculateTabs();
    h.DefaultTabPixels = 48;
    h.TextWidthPixels = 500;
    EXPECT_EQ(E.GetFirstTabPos(10, Par(0)), 96);
    EXPECT_EQ(E.GetFirstTabPos(96, Par(0)), 144);  // no stop after x: the default stops
    EXPECT_EQ(E.GetFirstTabPos(490, Par(0)), 490); // the next one lies beyond the text
    EXPECT_EQ(E.GetPrevTabPos(100, Par(0)), 96);
    EXPECT_EQ(E.GetPrevTabPos(100, Par(1)), -1); // its only stop lies beyond x
    EXPECT_EQ(E.GetPrevTabPos(100, nullptr), 48);
    EXPECT_EQ(E.GetPrevTabPos(5, nullptr), 0);
    // Without a default tab there are no default stops, and nothing divides by zero.
    h.DefaultTabPixels = 0;
    EXPECT_EQ(E.GetFirstTabPos(96, Par(0)), 96);
    EXPECT_EQ(E.GetPrevTabPos(100, nullptr), -1);
}

TEST_F(TGeometryTest, JustificationAndTabWidths) {
    SetText(E, {{U"a b c d e", U"x y z"}, {U"ab\tc d e"}});
    E.Widths[U' '] = 3;
    E.TextWidth = 72; // 10 pixels more than the first line needs
    for (TParagraph* p = E.FirstPar; p; p = p->Next) {
        p->Align = paralBlock;
        E.Measure(p);
    }
    E.Header()->DefaultTabPixels = 48;
    E.recalculate_par(Par(0));
    EXPECT_EQ(Line(0, 0)->JustifyWidth, 5); // 22 pixels over 4 blanks
    EXPECT_EQ(Line(0, 0)->JustifyExtra, 2);
    EXPECT_EQ(Line(0, 0)->JustifyStart, 0);
    EXPECT_EQ(Line(0, 1)->JustifyWidth, 0); // a paragraph's last line stays as it is
    Par(0)->Props.Include(paprApplyJustified);
    E.recalculate_par(Par(0));
    EXPECT_EQ(Line(0, 1)->JustifyWidth, 21); // 72 + 6 - 36 over 2 blanks
    EXPECT_EQ(Line(0, 1)->JustifyExtra, 0);

    // A tab gets its width to the next stop; justification starts after it.
    Par(1)->Props.Include(paprApplyJustified);
    E.recalculate_par(Par(1));
    EXPECT_EQ(Line(1, 0)->Attrs[2].Width, 28);
    EXPECT_EQ(Line(1, 0)->JustifyStart, 3);
    EXPECT_EQ(Line(1, 0)->JustifyWidth, 0); // no room to spare after the tab
    // Centred paragraphs keep their tab widths.
    Line(1, 0)->Attrs[2].Width = 7;
    Par(1)->Align = paralCenter;
    E.recalculate_par(Par(1));
    EXPECT_EQ(Line(1, 0)->Attrs[2].Width, 7);
}

TEST_F(TGeometryTest, ParagraphEdges) {
    SetText(E, {{U"a"}, {U"b"}, {U"c"}});
    E.TextLeft = 10;
    E.PageLeftOffset = 5;
    E.TextWidth = 400;
    EXPECT_EQ(E.ParBorderLeft(Par(0), false), 15);
    EXPECT_EQ(E.ParBorderRight(Par(0), false), 415);

    // A cell from share 51 to 153 of a table whose definition leaves 360 twips on the left.
    E.PageLeftOffset = 0;
    E.TableWidthTw = 9000;
    TParagraph* cell = Par(1);
    cell->Props.Include(paprIsTable);
    TParObjectTable* t = E.GetParObjectTable(cell);
    t->CellStart = 51;
    t->CellWidthShare = 102;
    t->TableNumber = E.NewTable("", 0, 360, 0);
    cell->Border.Kind = TBorderTypes{BlEnabled, BLBox};
    EXPECT_EQ(E.ParBorderLeft(cell, true), 10 + MulDiv(2088, 96, 1440));
    EXPECT_EQ(E.ParBorderLeft(cell, false), 10 + MulDiv(2088 + 25, 96, 1440));
    EXPECT_EQ(E.ParBorderRight(cell, false), 10 + MulDiv(5544 - 25, 96, 1440));
    cell->Border.Space = 1; // 72 twips: 5 pixels, added on both sides
    EXPECT_EQ(E.ParBorderLeft(cell, false), 10 + MulDiv(2113, 96, 1440) + 5);
    EXPECT_EQ(E.ParBorderRight(cell, false), 10 + MulDiv(5519, 96, 1440) + 5);
    EXPECT_EQ(E.BorderSpacePixels, 5);
    int x = 0, w = 0;
    E.GetParScreenXW(cell, x, w);
    EXPECT_EQ(x, MulDiv(2088, 96, 1440) + 10);
    EXPECT_EQ(w, MulDiv(5184 - 1728, 96, 1440));
    E.GetParScreenXW(Par(0), x, w);
    EXPECT_EQ(std::pair(x, w), std::pair(10, 400));

    // Indents.
    TParagraph* p = Par(2);
    p->IndentLeft = 1440;
    p->IndentFirst = -720;
    p->IndentRight = -5;
    EXPECT_EQ(E.GetLeftIndent(p, p->FirstLine), 48);
    EXPECT_EQ(E.GetLeftIndent(p, nullptr), 96);
    EXPECT_EQ(E.GetMinLeftIndent(p), 48);
    EXPECT_EQ(E.GetRightIndent(p), 0);
    EXPECT_EQ(p->IndentRight, 0);
    E.NoIndentMark = true;
    EXPECT_EQ(E.GetLeftIndent(p, p->FirstLine), 0);
    EXPECT_EQ(E.ParBorderLeft(p, false), 0);
    EXPECT_EQ(E.ParBorderRight(p, false), INT_MAX);
}

TEST_F(TGeometryTest, SmallMeasures) {
    // Shading tints toward white.
    E.Header()->ColorTable[3] = TRteColorEntry{0, 0, 255, 1};
    EXPECT_EQ(E.ShadedColor(3, 20), RGB(204, 204, 255));
    EXPECT_EQ(E.ShadedColor(3, 0), RGB(255, 255, 255));
    EXPECT_EQ(E.ShadedColor(3, 100), RGB(0, 0, 255));
    // A stored shading out of range stays a colour.
    EXPECT_EQ(E.ShadedColor(3, 250), RGB(0, 0, 255));
    EXPECT_EQ(E.ShadedColor(3, -5), RGB(255, 255, 255));

    SetText(E, {{U"a", U"b"}, {U"c"}});
    Par(0)->SpaceBefore = 150;  // 10 pixels
    Par(0)->SpaceAfter = 300;   // 20 pixels
    Par(0)->SpaceBetween = 480; // double
    Par(0)->Props.Include(paprMultSpacing);
    E.Layout();
    EXPECT_EQ(Line(0, 0)->Height, 50);
    int extra = 0;
    // Spaces 30, and the first line's spacing 100 - 50, which came last.
    EXPECT_EQ(E.CalcParExtraSpace(Par(0), extra), 50);
    EXPECT_EQ(extra, 80);
    EXPECT_EQ(E.GetAllTextHeight(), Line(1, 0)->Y + Line(1, 0)->Height + 1);
    EXPECT_EQ(E.GetYFromPar(1), Line(1, 0)->Y);
    EXPECT_EQ(E.GetYFromPar(7), 0);

    // The cells of a row become as tall as the tallest; the free space is twips.
    SetText(E, {{U"a", U"b", U"c"}, {U"d"}, {U"e"}});
    TParagraph* par = E.FirstPar;
    E.CreateTableCWidth(par, 2, 1, nullptr);
    for (TParagraph* p = E.FirstPar; p; p = p->Next) {
        E.Measure(p);
        for (TLine* l = p->FirstLine; l; l = l->Next)
            E.LineHeight(p, l);
    }
    EXPECT_EQ(E.CheckTableRowHeight(Par(1)), 60);
    EXPECT_EQ(Par(0)->SpaceAfter, 0);
    EXPECT_EQ(Par(1)->SpaceAfter, 660); // an empty cell is 16 pixels high
    EXPECT_EQ(E.CheckTableRowHeight(Par(2)), 0);
}

} // namespace
} // namespace kx
