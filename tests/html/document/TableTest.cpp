// The table model: the TABLE's settings, the grid of cells and placeholders, declared columns, and
// every branch of the column-width computation with its integer arithmetic.
#include "LayoutSupport.h"
#include "TableSupport.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(Table, TableAttributesAreClamped) {
    struct TCase {
        const char* Attrs;
        int Border, Spacing, Padding;
    } cases[] = {
        {"", 0, 2, 1},
        {"border", 1, 2, 1},
        {"border=500", 100, 2, 1},
        {"cellspacing=-1", 0, -1, 1},
        {"cellspacing=-2 cellpadding=-1", 0, 2, 1}, // out of range: the defaults stay
        {"cellspacing=100 cellpadding=80", 0, 40, 50},
        {"cellspacing=10 style='border-collapse:collapse'", 0, -1, 1},
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Parse(std::string("<table ") + c.Attrs + "><tr><td>a</td></tr></table>");
        ThtmlTable* t = FindTable(doc.Root);
        ASSERT_TRUE(t) << c.Attrs;
        EXPECT_EQ(t->BorderWidth, c.Border) << c.Attrs;
        EXPECT_EQ(t->CellSpacing, c.Spacing) << c.Attrs;
        EXPECT_EQ(t->CellPadding, c.Padding) << c.Attrs;
    }
}

TEST(Table, SpansFillTheGridWithPlaceholders) {
    // Cells show their text (and a row span above 1); "h" is a placeholder of a column span with
    // its row span, "v" one of a row span.
    struct TCase {
        const char* Rows;
        const char* Grid;
        int Columns;
    } cases[] = {
        {"<tr><td>a<td colspan=3>b<tr><td>c<td>d", "a b h1 h1|c d", 4},
        {"<tr><td>a<td>b<tr><td rowspan=5>c<td>d<tr><td>e", "a b|c2 d|v e", 2},
        {"<tr><td>a<td>b<td rowspan=2>c<tr><td>d", "a b c2|d v v", 3},
        {"<tr><td colspan=2 rowspan=2>a<td>b<tr><td>c", "a2 h2 b|v v c", 3},
        {"<tr><td>a<tr><td>b<td>c<td>d", "a|b c d", 3}, // a short row keeps fewer entries
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Parse(std::string("<table>") + c.Rows + "</table>");
        ThtmlTable* t = FindTable(doc.Root);
        ASSERT_TRUE(t);
        t->AddDummyCells();
        EXPECT_EQ(Grid(*t), c.Grid) << c.Rows;
        EXPECT_EQ(t->NumCols, c.Columns) << c.Rows;
        EXPECT_EQ(t->MinWidths.size(), static_cast<std::size_t>(c.Columns));
    }
}

TEST(Table, SpansOfAHostilePageAreBounded) {
    // Two small tables asking for 1000 x 300 grid positions each: the document's placeholders stay
    // within its budget, spans are cut where it runs out, and the tables still lay out and draw.
    std::string table = "<table><tr><td colspan=1000 rowspan=1000>x";
    for (int i = 0; i < 300; ++i)
        table += "<tr>";
    table += "</table>";
    TLaidOutDocument doc;
    doc.Layout(table + table, 400);
    const auto tables = TableBlocks(doc.Root);
    ASSERT_EQ(tables.size(), 2u);
    long entries = 0;
    for (TTableBlock* tb : tables)
        for (int i = 0; i < tb->Table->Rows.Count(); ++i)
            entries += tb->Table->Rows[i]->Count();
    EXPECT_LE(entries, TSectionList::MaxTablePlaceholders + 2);
    EXPECT_GE(doc.Root.PlaceholderBudget, 0);
    doc.Paint();
    doc.Parse("<table><tr><td colspan=3>a</table>"); // a new document has the whole budget again
    EXPECT_EQ(doc.Root.PlaceholderBudget, TSectionList::MaxTablePlaceholders);
}

TEST(Table, TablesWithoutCellsTakeTheirSpacing) {
    struct TCase {
        const char* Html;
        int Height;
    } cases[] = {
        {"<table cellspacing=5></table>", 5},
        {"<table cellspacing=5><tr></tr></table>", 10}, // an empty row is one spacing high
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Layout(c.Html, 400);
        ThtmlTable* t = FindTable(doc.Root);
        ASSERT_TRUE(t) << c.Html;
        EXPECT_EQ(t->TableHeight, c.Height) << c.Html;
        EXPECT_EQ(t->TableWidth, 5) << c.Html;
        EXPECT_EQ(t->NumCols, 0) << c.Html;
    }
}

TEST(Table, CellsTakeTheTablesPaddingBorderAndBackground) {
    TLaidOutDocument doc;
    doc.Parse("<table border cellpadding=4 bgcolor=#00ff00><tr bgcolor=#0000ff><td>a<td bgcolor=red "
              "style='padding-left:7px'>b</tr><tr><td>c<td style='border:3px solid'>d</tr></table>");
    ThtmlTable* t = FindTable(doc.Root);
    ASSERT_TRUE(t);
    t->BkGnd = true; // as the table block passes its BGCOLOR on
    t->BkColor = 0x00FF00;
    t->AddDummyCells();
    const TCellObj& a = *(*t->Rows[0])[0];
    const TCellObj& b = *(*t->Rows[0])[1];
    const TCellObj& c = *(*t->Rows[1])[0];
    const TCellObj& d = *(*t->Rows[1])[1];
    EXPECT_EQ(a.Cell->BkColor & 0xFFFFFF, 0xFF0000); // the row's blue
    EXPECT_EQ(b.Cell->BkColor & 0xFFFFFF, 0x0000FF); // its own red
    EXPECT_EQ(c.Cell->BkColor & 0xFFFFFF, 0x00FF00); // the table's green
    EXPECT_EQ(a.PadLeft, 4);
    EXPECT_EQ(b.PadLeft, 7);
    EXPECT_EQ(a.BrdLeft, 1); // a bordered table frames every cell
    EXPECT_EQ(a.HzSpace, 4 + 1 + 1 + 4);
    EXPECT_EQ(b.HzSpace, 7 + 1 + 1 + 4);
    EXPECT_EQ(d.BrdLeft, 3); // a CSS border stays as it is
    EXPECT_EQ(d.VrSpace, 4 + 3 + 3 + 4);
}

TEST(Table, DeclaredColumnsGiveTheirWidths) {
    struct TCase {
        const char* Html;
        int FirstWidth;
        bool FirstPercent, Absolute;
    } cases[] = {
        {"<col width='30%'><tr><td width=100>a<td>b", 300, true, true},
        {"<col width='30%'><col width='70%'><tr><td>a<td>b", 300, true, false},
        {"<col><tr><td width='50%'>a", 500, true, false}, // a COL without width changes nothing
        {"<col><tr><td>a", 0, false, true},               // but the table now has absolute widths
        {"<col width=80><tr><td width='10%'>a", 80, false, true},
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Parse(std::string("<table>") + c.Html + "</table>");
        ThtmlTable* t = FindTable(doc.Root);
        ASSERT_TRUE(t);
        t->AddDummyCells();
        const TCellObj& first = *(*t->Rows[0])[0];
        EXPECT_EQ(first.WidthAttr, c.FirstWidth) << c.Html;
        EXPECT_EQ(first.AsPercent, c.FirstPercent) << c.Html;
        EXPECT_EQ(t->UseAbsolute, c.Absolute) << c.Html;
        EXPECT_FALSE(t->ColInfo) << c.Html;
    }
}

// Columns with these narrowest and widest widths and percentages divide W into Widths.
struct TWidthCase {
    const char* Name;
    std::vector<int> Min, Max, Pct;
    int W;
    std::vector<int> Widths;
};

TEST(TableWidths, SpecifiedTableDividesItsWidth) {
    const TWidthCase cases[] = {
        // The 50% column cannot go below 400: it is fixed there, the others share the rest by slack.
        {"fixed percent column", {400, 100, 50}, {400, 150, 100}, {500, 0, 0}, 600, {400, 125, 75}},
        {"room without slack", {100, 100}, {100, 100}, {0, 0}, 300, {150, 150}},
        {"room, all percent", {10, 10}, {10, 10}, {200, 300}, 1000, {400, 600}},
        {"too wide, nothing fixed", {100, 500}, {100, 500}, {600, 600}, 1000, {500, 500}},
        {"too wide, one fixed", {100, 550}, {100, 550}, {600, 600}, 1000, {450, 550}},
        {"rounding to the first column", {0, 0, 0}, {0, 0, 0}, {333, 333, 334}, 100, {34, 33, 33}},
    };
    for (const TWidthCase& c : cases) {
        TLaidOutDocument doc;
        ThtmlTable& t = Columns(doc, c.Min, c.Max, c.Pct);
        t.TableSpecifiedAndWillFit(c.W);
        EXPECT_EQ(t.Widths, c.Widths) << c.Name;
    }
}

TEST(TableWidths, UnspecifiedTableDividesTheRoom) {
    const TWidthCase cases[] = {
        // Natural width MulDiv(200, 1000, 500) = 400 fits: 100 per 25% column, 200 shared by max.
        {"natural widths", {10, 10, 10, 10}, {80, 100, 120, 80}, {250, 250, 0, 0}, 500, {100, 100, 120, 80}},
        {"by max less min", {10, 20}, {50, 100}, {0, 0}, 100, {33, 67}},
        {"rounding to the widest slack", {0, 0, 0}, {10, 10, 10}, {0, 0, 0}, 20, {6, 7, 7}},
        {"equal min and max", {10, 10, 10}, {10, 10, 10}, {0, 0, 0}, 40, {14, 13, 13}},
        {"percent column fixed at its share", {10, 100}, {400, 300}, {500, 0}, 250, {125, 125}},
        {"percentages shrink", {100, 200}, {100, 200}, {600, 0}, 320, {120, 200}},
        {"percentage dropped", {250, 60}, {250, 60}, {600, 0}, 320, {255, 65}},
        {"one column of 100 percent", {10, 10}, {50, 50}, {1000, 0}, 200, {190, 10}},
    };
    for (const TWidthCase& c : cases) {
        TLaidOutDocument doc;
        ThtmlTable& t = Columns(doc, c.Min, c.Max, c.Pct);
        int totMin = 0, totMax = 0;
        for (std::size_t i = 0; i < c.Min.size(); ++i) {
            totMin += c.Min[i];
            totMax += c.Max[i];
        }
        t.TableNotSpecifiedAndWillFit(totMin, totMax, c.W);
        EXPECT_EQ(t.Widths, c.Widths) << c.Name;
    }
}

TEST(TableWidths, AbsoluteWidthsBetweenMinAndMax) {
    struct TCase {
        int W;
        std::vector<int> Widths;
    } cases[] = {
        {50, {10, 20, 30}},  // below the minimum
        {93, {21, 41, 31}},  // the widest
        {200, {21, 41, 31}}, // wider still
        {77, {15, 31, 31}},  // rounded up once: the first column that can give gives one pixel
        {70, {14, 26, 30}},  // rounded down once: the first column takes one pixel
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        ThtmlTable& t = Columns(doc, {10, 20, 30}, {21, 41, 31}, {0, 0, 0});
        t.WidthStamp = doc.Root.CycleNumber = 5; // min and max are this pass's
        t.GetWidthsAbs(doc.Canvas, c.W);
        EXPECT_EQ(t.Widths, c.Widths) << c.W;
    }
}

TEST(TableWidths, SpanningCellsSpreadOverTheirColumns) {
    // Every character is 10 pixels; no padding or spacing, so cells are as wide as their words.
    struct TCase {
        const char* Rows;
        int TheWidth;
        std::vector<int> Min, Max, Pct;
    } cases[] = {
        {"<tr><td>aa<td>bbbb<tr><td colspan=2>cccccccccc", 0, {33, 67}, {33, 67}, {0, 0}},
        {"<tr><td width='20%'>aa<td>bbbb<tr><td colspan=2 width='50%'>cccccccccc",
         0,
         {33, 67},
         {36, 64},
         {200, 300}},
        {"<tr><td width=100>aa<td>bbbb", 400, {20, 40}, {20, 40}, {250, 0}}, // pixels as a share of 400
        {"<tr><td width='10%'>aa<td width='10%'>bb<tr><td colspan=2 width='40%'>cccccc",
         0,
         {30, 30},
         {30, 30},
         {200, 200}},
        {"<tr><td>aa<td>bbbb<tr><td colspan=3>cccccccccccc",
         0,
         {40, 80},
         {40, 80},
         {0, 0}}, // the third column is
                  // a placeholder's
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Parse(std::string("<table cellspacing=0 cellpadding=0>") + c.Rows + "</table>");
        ThtmlTable* t = FindTable(doc.Root);
        ASSERT_TRUE(t);
        t->AddDummyCells();
        int totMin = 0, totMax = 0;
        t->GetWidths(doc.Canvas, totMin, totMax, c.TheWidth);
        std::vector<int> min(t->MinWidths.begin(), t->MinWidths.begin() + 2);
        std::vector<int> max(t->MaxWidths.begin(), t->MaxWidths.begin() + 2);
        std::vector<int> pct(t->Percents.begin(), t->Percents.begin() + 2);
        EXPECT_EQ(min, c.Min) << c.Rows;
        EXPECT_EQ(max, c.Max) << c.Rows;
        EXPECT_EQ(pct, c.Pct) << c.Rows;
    }
}

TEST(TableWidths, PixelRequestsWithoutPercentages) {
    // Absolute widths: a one-column cell's request widens its widest width (extras included); a
    // spanning cell's request is compared as given.
    TLaidOutDocument doc;
    doc.Parse("<table cellspacing=2 cellpadding=3><tr><td width=100>aa<td>bbbb<tr>"
              "<td colspan=2 width=300>cc</table>");
    ThtmlTable* t = FindTable(doc.Root);
    ASSERT_TRUE(t);
    t->AddDummyCells();
    ASSERT_TRUE(t->UseAbsolute);
    int totMin = 0, totMax = 0;
    t->GetMinMaxAbs(doc.Canvas, totMin, totMax);
    // Column 0: min 20 + 6 + 2 = 28, max 100 + 6 + 2 = 108; column 1: 48 and 48. The spanning cell
    // needs 300 (its content 28 is less): min widths grow by MulDiv(w, 300 - 76, 76), max widths
    // likewise to 300 from 156.
    EXPECT_EQ(t->MinWidths, (std::vector<int>{28 + MulDiv(28, 224, 76), 48 + MulDiv(48, 224, 76)}));
    EXPECT_EQ(t->MaxWidths, (std::vector<int>{108 + MulDiv(108, 144, 156), 48 + MulDiv(48, 144, 156)}));
    EXPECT_EQ(totMin, t->MinWidths[0] + t->MinWidths[1]);

    int min = 0, max = 0;
    t->MinMaxWidth(doc.Canvas, min, max);
    EXPECT_EQ(min, totMin + 2);
    EXPECT_EQ(max, totMax + 2);
    t->tblWidthAttr = 900; // a width request is the least the table takes
    ++doc.Root.CycleNumber;
    t->MinMaxWidth(doc.Canvas, min, max);
    EXPECT_EQ(min, 900);
    EXPECT_EQ(max, 900);
}

TEST(TableWidths, WidthsAreComputedOncePerLayoutPass) {
    TLaidOutDocument doc;
    doc.Parse("<table cellspacing=0 cellpadding=0><tr><td width='50%'>aa<td>bb</table>");
    ThtmlTable* t = FindTable(doc.Root);
    ASSERT_TRUE(t);
    t->AddDummyCells();
    int mn = 0, mx = 0;
    t->GetWidths(doc.Canvas, mn, mx, 0);
    EXPECT_EQ(t->WidthStamp, doc.Root.CycleNumber);
    t->Percents[1] = 77; // a cached value survives another call in the same pass
    t->Heights = {5};
    t->GetWidths(doc.Canvas, mn, mx, 0);
    EXPECT_EQ(t->Percents[1], 77);
    EXPECT_EQ(t->Heights.size(), 1u);
    ++doc.Root.CycleNumber; // a new pass computes them again and forgets the row heights
    t->GetWidths(doc.Canvas, mn, mx, 0);
    EXPECT_EQ(t->Percents[1], 0);
    EXPECT_TRUE(t->Heights.empty());
}

} // namespace
} // namespace kx::test
