// Table layout and drawing: row heights, vertical alignment, nested tables, captions, table
// blocks' width and alignment, printed page breaks between rows, cell painting and clipping, and
// copies for printing.
#include "LayoutSupport.h"
#include "TableSupport.h"

#include "html/document/IndentManager.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// The first text section of a cell.
TSection* FirstText(const TCellObj& c) {
    const auto texts = Texts(*c.Cell);
    return texts.empty() ? nullptr : texts[0];
}

TBlock* Body(const TSectionList& root) {
    const auto blocks = Blocks(root);
    return blocks.empty() ? nullptr : blocks.front();
}

// The height of one line of the default font: a one-cell table without padding or spacing.
int LineHeight() {
    TLaidOutDocument doc;
    doc.Layout("<table cellspacing=0 cellpadding=0><tr><td>a</table>", 400);
    return FindTable(doc.Root)->Heights.at(0);
}

TEST(TableLayout, RowHeightsShareTheTablesHeight) {
    const int l = LineHeight();
    ASSERT_GT(l, 5);
    struct TCase {
        const char* Name;
        const char* Rows;
        int Spacing, AHeight;
        std::vector<int> Heights;
    } cases[] = {
        // No height to fill: each row as high as its content.
        {"content", "<tr><td>a<tr><td>b", 2, 0, {l + 2, l + 2}},
        // HEIGHT 40% asks for MulDiv(40, 998 - 2 x 2, 100); the other row takes what is left.
        {"percent row", "<tr height='40%'><td>a<tr><td>b", 2, 1000, {MulDiv(40, 994, 100) + 2, 998 - 400}},
        // A cell of 50 pixels with padding 3 makes its row 50 high plus spacing, not 56.
        {"cell height", "<tr><td height=50 style='padding:3px'>a", 2, 0, {52}},
        // Rows without a height share the room; the last takes the remainder.
        {"unspecified rows share", "<tr><td>a<tr><td>b", 0, 2 * l + 101, {l + 50, l + 51}},
        // Every row asks for a height: all grow in proportion.
        {"specified rows grow", "<tr><td height=30>a<tr><td height=60>b", 0, 180, {60, 120}},
        // Too little room for what the rows ask: between their least and their desired heights.
        {"between min and desired",
         "<tr height='70%'><td>a<tr height='60%'><td>b",
         0,
         100,
         {l + static_cast<int>(Round((70 - l) * double(100 - 2 * l) / double(130 - 2 * l))),
          100 - (l + static_cast<int>(Round((70 - l) * double(100 - 2 * l) / double(130 - 2 * l))))}},
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Layout(
            "<table cellpadding=0 cellspacing=" + std::to_string(c.Spacing) + ">" + c.Rows + "</table>", 400);
        ThtmlTable* t = FindTable(doc.Root);
        ASSERT_TRUE(t);
        t->FindRowHeights(doc.Canvas, c.AHeight);
        EXPECT_EQ(t->Heights, c.Heights) << c.Name;
    }
}

TEST(TableLayout, RowSpansAndCellBoxes) {
    const int l = LineHeight();
    TLaidOutDocument doc;
    // The spanning cell needs 3 lines beside two rows of one line: the rows grow equally, the
    // last one by the remainder.
    doc.Layout("<table cellspacing=0 cellpadding=0><tr><td>a<td rowspan=2>b<br>c<br>d<tr><td>e</table>", 400);
    ThtmlTable* t = FindTable(doc.Root);
    ASSERT_TRUE(t);
    const int extra = 3 * l - 2 * l;
    EXPECT_EQ(t->Heights, (std::vector<int>{l + extra / 2, l + extra - extra / 2}));
    const TCellObj& b = *(*t->Rows[0])[1];
    EXPECT_EQ(b.Ht, 3 * l); // its box covers both rows
    EXPECT_EQ(t->Rows[0]->RowSpanHeight, 3 * l);
    EXPECT_EQ(t->SectionHeight, 3 * l);
    EXPECT_EQ(t->TableHeight, t->SectionHeight);
}

TEST(TableLayout, CellsAlignTheirContentVertically) {
    TLaidOutDocument doc;
    doc.Layout("<table cellspacing=2 cellpadding=1><tr><td height=100 valign=top>a<td valign=middle>b"
               "<td valign=bottom>c<td>d</table>",
               400);
    ThtmlTable* t = FindTable(doc.Root);
    ASSERT_TRUE(t);
    const TCellList& row = *t->Rows[0];
    const int dif = row[0]->Ht - row[1]->VSize - row[1]->VrSpace - 2;
    EXPECT_EQ(row[0]->YIndent, 0);
    EXPECT_EQ(row[1]->YIndent, dif / 2);
    EXPECT_EQ(row[2]->YIndent, dif);
    EXPECT_EQ(row[3]->YIndent, dif / 2); // a cell is centred unless it says otherwise
    const int top = t->YDraw + 2 + 1;
    EXPECT_EQ(FirstText(*row[0])->YDraw, top);
    EXPECT_EQ(FirstText(*row[2])->YDraw, top + dif);
}

TEST(TableLayout, NestedTablesArePlacedWhereTheOuterCellIs) {
    TLaidOutDocument doc;
    doc.Layout(
        "<p>before</p><table cellspacing=0 cellpadding=0><tr><td>aaa<br>bbb<br>ccc</td><td valign=bottom>"
        "<table cellspacing=0 cellpadding=0><tr><td>x</td></tr></table></td></tr></table>",
        400);
    const auto tables = TableBlocks(doc.Root);
    ASSERT_EQ(tables.size(), 2u);
    ThtmlTable& outer = *tables[0]->Table;
    ThtmlTable& inner = *tables[1]->Table;
    const int l = LineHeight();
    // The inner table sits at the bottom of the outer cell: its cell's text there, not where the
    // measuring pass put it.
    EXPECT_EQ(inner.YDraw, outer.YDraw + 2 * l);
    EXPECT_EQ(FirstText(*(*inner.Rows[0])[0])->YDraw, outer.YDraw + 2 * l);
    EXPECT_EQ(doc.Root.TableNestLevel, 0);
    EXPECT_FALSE(doc.Root.InLogic2);
}

TEST(TableLayout, DeeplyNestedTablesKeepTheirRowHeightsWithinAPass) {
    std::string html = "x";
    for (int i = 0; i < 5; ++i)
        html = "<table><tr><td>" + html + "</td></tr></table>";
    TLaidOutDocument doc;
    doc.Layout(html, 400);
    const auto tables = TableBlocks(doc.Root);
    ASSERT_EQ(tables.size(), 5u);
    // Laid out again in the same pass: tables down to depth 4 compute their row heights again
    // while the outermost places its cells; the fifth keeps what it has.
    tables[3]->Table->Heights = {777};
    tables[4]->Table->Heights = {777};
    int scrollWidth = 0, curs = 0;
    // The cell level's layout, without the root's start of a new pass.
    doc.Root.TCell::DoLogic(doc.Canvas, 0, 400, 0, 0, scrollWidth, curs);
    EXPECT_NE(tables[3]->Table->Heights, std::vector<int>{777});
    EXPECT_EQ(tables[4]->Table->Heights, std::vector<int>{777});
}

TEST(TableLayout, TableWidthRequests) {
    TLaidOutDocument doc;
    doc.Layout("<table width=300 cellspacing=2><tr><td>a<td>b</table>"
               "<table width='50%' cellspacing=0><tr><td>a</table>"
               "<table cellspacing=0><tr><td>aaaa</table>",
               400);
    const auto tables = TableBlocks(doc.Root);
    ASSERT_EQ(tables.size(), 3u);
    const int room = Body(doc.Root)->NewWidth;
    EXPECT_EQ(tables[0]->Table->TableWidth, 300);
    EXPECT_EQ(tables[1]->Table->TableWidth, MulDiv(room, 500, 1000));
    EXPECT_EQ(tables[2]->Table->TableWidth, 4 * 10 + 2); // its content and the default padding
}

TEST(TableLayout, AlignedTableBlocks) {
    struct TCase {
        const char* Attrs;
        int Shift; // -1: centred, -2: right
    } cases[] = {
        {"", 0},
        {"align=center", -1},
        {"style='text-align:right'", 0}, // text alignment of the table itself does not move it
        {"style='margin-left:5px' align=center", 5},
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Layout(std::string("<table cellspacing=0 cellpadding=0 ") + c.Attrs + "><tr><td>aa</table>", 400);
        TTableBlock* tb = TableBlocks(doc.Root).at(0);
        TBlock* body = Body(doc.Root);
        const int spare = body->NewWidth - 20;
        const int expected = c.Shift == -1 ? spare / 2 : c.Shift == -2 ? spare : c.Shift;
        EXPECT_EQ(tb->ContentLeft - body->ContentLeft, expected) << c.Attrs;
    }
    TLaidOutDocument doc;
    doc.Layout("<div align=right><table cellspacing=0 cellpadding=0><tr><td>aa</table></div>", 400);
    TTableBlock* tb = TableBlocks(doc.Root).at(0);
    EXPECT_EQ(tb->Justify, JustifyType::Right);
    EXPECT_EQ(tb->ContentLeft - Body(doc.Root)->ContentLeft, Body(doc.Root)->NewWidth - 20);
}

TEST(TableLayout, CaptionWiderThanTheTable) {
    for (const char* align : {"top", "bottom"}) {
        TLaidOutDocument doc;
        doc.Layout(std::string("<table cellspacing=0 cellpadding=0><caption align=") + align +
                       ">cccccccccccccccccccc</caption><tr><td>aa</table>",
                   400);
        const auto blocks = Blocks(doc.Root);
        TTableAndCaptionBlock* tc = nullptr;
        for (TBlock* b : blocks)
            if (auto* t = dynamic_cast<TTableAndCaptionBlock*>(b))
                tc = t;
        ASSERT_TRUE(tc) << align;
        ASSERT_TRUE(tc->TableBlock && tc->CaptionBlock);
        EXPECT_EQ(tc->NewWidth, 200) << align; // as wide as the caption
        EXPECT_EQ(tc->TableBlock->ContentLeft - tc->ContentLeft, (200 - 20) / 2) << align; // table centred
        const bool captionFirst = tc->CaptionBlock->YDraw < tc->TableBlock->YDraw;
        EXPECT_EQ(captionFirst, std::string(align) == "top");
        int min = 0, max = 0;
        tc->MinMaxWidth(doc.Canvas, min, max);
        EXPECT_EQ(min, 200);
        EXPECT_EQ(max, 200);
    }
}

TEST(TableLayout, CssCentredTableWithCaptionStaysOnThePage) {
    // "auto" side margins of a captioned table are no widths: the table is laid out at the left.
    TLaidOutDocument doc;
    doc.Layout("<table style='margin:0 auto' cellspacing=0 cellpadding=0><caption>cap</caption><tr><td>aa"
               "</table>",
               400);
    TTableBlock* tb = TableBlocks(doc.Root).at(0);
    EXPECT_GE(tb->ContentLeft, 0);
    EXPECT_LT(tb->ContentLeft, 400);
}

TEST(TableLayout, TableAsFirstContentOfAListItem) {
    TLaidOutDocument doc;
    doc.Layout("<ul><li><table cellspacing=0><tr><td>a<tr><td>b</table></ul>", 400);
    TBlockLI* li = nullptr;
    for (TBlock* b : Blocks(doc.Root))
        if (auto* l = dynamic_cast<TBlockLI*>(b))
            li = l;
    ASSERT_TRUE(li);
    ThtmlTable* t = FindTable(doc.Root);
    EXPECT_EQ(li->FirstLineHt, t->YDraw + t->SectionHeight);
}

// Draws a printed page of the table from top on; returns where the page ends.
int PrintPage(TLaidOutDocument& doc, ThtmlTable& t, int top, int pageHeight) {
    doc.Root.Printing = true;
    doc.Root.YOff = top;
    doc.Root.PageBottom = top + pageHeight;
    t.Draw1(doc.Canvas, TRect{0, 0, 400, pageHeight}, *doc.Root.IMgr, 0, 0, 0);
    doc.Canvas.Release();
    return doc.Root.PageBottom;
}

TEST(TableLayout, PrintedRowsBreakBetweenPages) {
    // Five empty rows of the heights given from y = tableY, cell spacing 4, a page of 100 pixels
    // from pageTop: where the page ends.
    struct TCase {
        const char* Name;
        int StyledRow;
        const char* Style;
        int TableY, PageTop;
        std::vector<int> Heights;
        int PageBottom;
    } cases[] = {
        // Row 3 (90..120) starts in the lowest third and would be cut: the page ends in the
        // spacing above its cells, half the spacing below its top.
        {"low row moves", -1, "", 0, 0, {30, 30, 30, 30, 30}, 92},
        {"first row moves at its top", -1, "", 75, 0, {30, 30, 30, 30, 30}, 75},
        {"row from the upper two thirds is cut", -1, "", -30, 0, {30, 30, 30, 50, 30}, 100},
        {"row taller than a page is cut", -1, "", 0, 0, {30, 30, 30, 150, 30}, 100},
        {"break before", 2, "page-break-before:always", 0, 0, {30, 30, 30, 30, 30}, 62},
        {"break before at the page top", 2, "page-break-before:always", 0, 60, {30, 30, 30, 30, 30}, 160},
        {"break after", 1, "page-break-after:always", 0, 0, {30, 30, 30, 30, 30}, 62},
        {"keep together", 2, "page-break-inside:avoid", -10, 0, {30, 30, 60, 30, 30}, 52},
        {"without keep together", -1, "", -10, 0, {30, 30, 60, 30, 30}, 100},
    };
    for (const TCase& c : cases) {
        std::string html = "<table cellspacing=4 cellpadding=0>";
        for (int i = 0; i < 5; ++i)
            html += std::string("<tr style='") + (i == c.StyledRow ? c.Style : "") + "'><td></td>";
        TLaidOutDocument doc;
        doc.Layout(html + "</table>", 400);
        ThtmlTable& t = *FindTable(doc.Root);
        t.YDraw = c.TableY;
        for (int i = 0; i < 5; ++i) {
            TCellList& row = *t.Rows[i];
            row.RowHeight = row.RowSpanHeight = c.Heights[static_cast<std::size_t>(i)];
            row[0]->Ht = row.RowHeight;
        }
        t.SectionHeight = t.DrawHeight = 400;
        EXPECT_EQ(PrintPage(doc, t, c.PageTop, 100), c.PageBottom) << c.Name;
    }
}

} // namespace
} // namespace kx::test
