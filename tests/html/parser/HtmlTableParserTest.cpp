// Table building: rows and cells (implicit ones too), alignment from the cell, its kind and its
// column, captions, stray content, the cell manager and the nesting limit.
#include "../document/BuilderSupport.h"
#include "html/document/Block.h"
#include "html/document/HtmlTable.h"
#include "html/document/Section.h"
#include "html/document/TableBlock.h"
#include "html/parser/CellManager.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// Searches depth-first in item order: a ThtmlTable held directly in the cell is returned at once,
// otherwise each TBlock's MyCell is searched before the next item. A table wrapped in a table
// block or a caption block is therefore still found, and nullptr comes back when the tree holds
// none.
ThtmlTable* FirstTable(const TCellBasic& cell) {
    for (int i = 0; i < cell.Count(); ++i) {
        if (auto* t = dynamic_cast<ThtmlTable*>(cell[i]))
            return t;
        if (auto* b = dynamic_cast<TBlock*>(cell[i]))
            if (ThtmlTable* t = FirstTable(*b->MyCell))
                return t;
    }
    return nullptr;
}

// Each case parses its HTML into a fresh document and compares the whole dump. In the dump every
// level indents two blanks, every text ends in a blank, and an alignment other than left shows in
// brackets after "text".
TEST(HtmlTableParser, BuildsRowsCellsAndCaptions) {
    struct TCase {
        const char* Name;
        const char* Html;
        const char* Tree;
    } cases[] = {
        {"a cell without a row opens an implicit row",
         "<table><td>a<td>b<tr><td colspan=2 rowspan=3>c</table>after",
         "body\n  table-block\n    table\n      row\n        cell\n          text \"a \"\n        cell\n"
         "          text \"b \"\n      row\n        cell colspan=2 rowspan=3\n          text \"c \"\n"
         "  text \"after \"\n"},
        {"text between rows goes above the table", "<table><tr><td>x</td></tr>between<tr><td>y</table>",
         "body\n  text \"between \"\n  table-block\n    table\n      row\n        cell\n          text \"x "
         "\"\n"
         "      row\n        cell\n          text \"y \"\n"},
        {"a caption written after the rows with align=bottom goes below",
         "<table><tr><td>x<caption align=bottom>Cap</caption></table>",
         "body\n  caption-table bottom\n    table-block\n      table\n        row\n          cell\n"
         "            text \"x \"\n    caption\n      text[center] \"Cap \"\n"},
        {"a caption end tag outside a caption ends the table", "<table><tr><td>a</caption>b </table>c",
         "body\n  table-block\n    table\n      row\n        cell\n          text \"a \"\n  text \"b c \"\n"},
        {"a TH is centred, a TD left-aligned, an ALIGN wins",
         "<table><tr><th>h<td>d<td align=right>r<td align=middle>m</table>",
         "body\n  table-block\n    table\n      row\n        cell\n          text[center] \"h \"\n        "
         "cell\n"
         "          text \"d \"\n        cell\n          text[right] \"r \"\n        cell\n"
         "          text[center] \"m \"\n"},
        {"a column's alignment applies unless the cell has its own",
         "<table><col align=right><col align=right><tr><td>c<td align=left>l</table>",
         "body\n  table-block\n    table\n      row\n        cell\n          text[right] \"c \"\n        "
         "cell\n"
         "          text \"l \"\n"},
        {"a span running past the declared columns is reduced",
         "<table><col><col><tr><td>a<td colspan=3>b</table>",
         "body\n  table-block\n    table\n      row\n        cell\n          text \"a \"\n        cell\n"
         "          text \"b \"\n"},
        {"a table inside a cell", "<table><tr><td><table><tr><td>in</table>out</table>",
         "body\n  table-block\n    table\n      row\n        cell\n          table-block\n            table\n"
         "              row\n                cell\n                  text \"in \"\n          text \"out "
         "\"\n"},
    };
    for (const TCase& c : cases) {
        TTestDocument d;
        d.Parse(c.Html);
        EXPECT_EQ(d.Dump(), c.Tree) << c.Name;
    }
}

// The colgroup gives its columns a 20% width and bottom alignment. The span=500 column is expected
// to yield 100 entries, at indexes 0 to 99, and the width=40 column is the 101st, at index 100.
// The col that comes after the first cell adds no column.
TEST(HtmlTableParser, ColumnsAreReadOnlyBeforeTheFirstCell) {
    TTestDocument d;
    d.Parse("<table><colgroup width=20% valign=bottom><col span=500><col width=40></colgroup>"
            "<tr><td>x<col span=3></table>");
    ThtmlTable* table = FirstTable(d.Root);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->ColInfo);
    ASSERT_EQ(table->ColInfo->Count(), 101);
    const TColObj& first = *(*table->ColInfo)[0];
    // A 20% width is expected to be stored as 200, with ColAsPercent set.
    EXPECT_EQ(first.ColWidth, 200);
    EXPECT_TRUE(first.ColAsPercent);
    EXPECT_EQ(first.ColVAlign, ABottom);
    const TColObj& last = *(*table->ColInfo)[100];
    EXPECT_EQ(last.ColWidth, 40);
    EXPECT_TRUE(last.ColAsPercent); // the group's percent flag stays
}

// Brk[1] belongs to the blank in "a b". The test expects 'y' for a plain cell and for nowrap with
// a pixel width, and 'n' when nowrap comes with a percent width or with no width.
TEST(HtmlTableParser, NoWrapNeedsNoAbsoluteWidth) {
    struct TCase {
        const char* Cell;
        char Flag;
    } cases[] = {{"<td nowrap width=100>a b", 'y'},
                 {"<td nowrap width=50%>a b", 'n'},
                 {"<td nowrap>a b", 'n'},
                 {"<td>a b", 'y'}};
    for (const TCase& c : cases) {
        TTestDocument d;
        d.Parse(std::string("<table><tr>") + c.Cell + "</table>");
        ThtmlTable* table = FirstTable(d.Root);
        ASSERT_NE(table, nullptr);
        // Takes the first row, its first cell and that cell's first item, which must be the text
        // section.
        const auto* s = dynamic_cast<const TSection*>((*(*table->Rows[0])[0]->Cell)[0]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Brk[1], c.Flag) << c.Cell; // the blank between a and b
    }
}

// Eleven tables are opened inside one another, but the dump is expected to hold only ten nested
// table blocks. Each level adds eight blanks (table-block, table, row, cell), so text in the tenth
// table's cell stands at 2 + 10 × 8 = 82 blanks.
TEST(HtmlTableParser, TablesNestTenDeep) {
    std::string html;
    for (int i = 0; i < 11; ++i)
        html += "<table><tr><td>";
    html += "deep";
    for (int i = 0; i < 11; ++i)
        html += "</td></tr></table>";
    html += "<table><tr><td>next</table>";
    TTestDocument d;
    d.Parse(html);
    const std::string dump = d.Dump();
    // Counts occurrences by searching again from one past each hit.
    std::size_t blocks = 0;
    for (std::size_t p = dump.find("table-block"); p != std::string::npos;
         p = dump.find("table-block", p + 1))
        ++blocks;
    EXPECT_EQ(blocks, 11u); // ten nested and the one after them
    // The eleventh table's cell content flows into the tenth table's cell.
    EXPECT_NE(dump.find(std::string(2 + 10 * 8, ' ') + "text \"deep \""), std::string::npos) << dump;
    // The table after them is at the top level again.
    EXPECT_NE(dump.find("\n  table-block\n    table\n      row\n        cell\n          text \"next \""),
              std::string::npos);
}

// A bare border gives 1, with spacing 2. Border 500 is cut to 100, padding 80 to 50 and spacing
// 100 to 40. A negative padding gives 1, while a spacing of -1 stays. Border-collapse gives
// spacing -1 whatever cellspacing says.
TEST(HtmlTableParser, TableAttributesAndTheTableId) {
    struct TCase {
        const char* Tag;
        int Border;
        int Spacing;
        int Padding;
    } cases[] = {{"<table border>", 1, 2, 1},
                 {"<table border=500 cellspacing=-1 cellpadding=80>", 100, -1, 50},
                 {"<table border=0 cellspacing=100 cellpadding=-4>", 0, 40, 1},
                 {"<table cellspacing=5 style=\"border-collapse: collapse\">", 0, -1, 1}};
    for (const TCase& c : cases) {
        TTestDocument d;
        d.Parse(std::string(c.Tag) + "<tr><td>x</table>");
        ThtmlTable* table = FirstTable(d.Root);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->BorderWidth, c.Border) << c.Tag;
        EXPECT_EQ(table->CellSpacing, c.Spacing) << c.Tag;
        EXPECT_EQ(table->CellPadding, c.Padding) << c.Tag;
    }

    // The table's id names the table block, or the block with the caption when there is one.
    TTestDocument d;
    d.Parse("<table id=t1><tr><td>x</table><table id=t2><caption>c</caption><tr><td>y</table>");
    int i = 0;
    // Find reports the id's index through i, which Objects then uses.
    ASSERT_TRUE(d.Root.IDNameList.Find("t1", i));
    EXPECT_NE(dynamic_cast<TTableBlock*>(d.Root.IDNameList.Objects(i)), nullptr);
    ASSERT_TRUE(d.Root.IDNameList.Find("t2", i));
    EXPECT_NE(dynamic_cast<TTableAndCaptionBlock*>(d.Root.IDNameList.Objects(i)), nullptr);
}

// Three columns are declared before the manager is made. m[row] reads as one character per column,
// x for taken and o for free. FindColNum(row) gives the row's first free column, or -1 when the
// row is full.
TEST(CellManager, AssignsColumnsAndReducesSpans) {
    TSectionList root;
    TAttributeList none;
    TProperties prop;
    ThtmlTable table(&root, none, prop);
    for (int i = 0; i < 3; ++i)
        table.DoColumns(0, false, ANone, "");
    TCellManager m(&table);
    EXPECT_EQ(m.FindColNum(0), 0);
    TCellObj a(&root, AMiddle, nullptr, nullptr);
    a.RowSpan = 2;
    // Cell a takes column 0 of rows 0 and 1 through its RowSpan, so the first free column of both
    // rows becomes 1.
    m.AddCell(0, &a);
    EXPECT_EQ(m.FindColNum(0), 1);
    EXPECT_EQ(m.FindColNum(1), 1);
    TCellObj b(&root, AMiddle, nullptr, nullptr);
    b.ColSpan = 5;
    // Cell b starts at column 1 with ColSpan 5, but only columns 1 and 2 remain. Its span is cut
    // to 2, and row 0 is then full.
    m.AddCell(0, &b);
    EXPECT_EQ(b.ColSpan, 2);
    EXPECT_EQ(m.FindColNum(0), -1);
    EXPECT_EQ(m[0], "xxx");
    EXPECT_EQ(m[1], "xoo");
}

} // namespace
} // namespace kx::test
