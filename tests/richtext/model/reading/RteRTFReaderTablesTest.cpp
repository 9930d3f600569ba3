// Tables read from RTF: rows of cell paragraphs with their shares of the row, the flags that join
// them, their borders, colours and alignment, merged cells and the store's table definitions.
#include "RtfReaderTest.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteList.h"

#include <array>

namespace kx {
namespace {

using test::TRtfTest;

class RtfTables : public TRtfTest {
protected:
    const TParObjectTable* Cell(int n) const { return TRteRTFText::FindParObjectTable(Par(n)); }
    // Table flags of paragraph n: "T" table, "L" has a right neighbour, "R" has a left neighbour.
    std::string Flags(int n) const {
        const TParPropSet p = Par(n)->Props;
        return std::string(p.Has(paprIsTable) ? "T" : "") + (p.Has(paprIsLeftPar) ? "L" : "") +
               (p.Has(paprIsRightPar) ? "R" : "");
    }
    std::array<int, 3> TableData(int number) const {
        std::array<int, 3> data{};
        std::string name;
        E.TableList->Get(name, data.data(), number);
        return data;
    }
    int TextWidth() const {
        const TTextHeader& h = *E.Header();
        return h.LayoutWidth - h.LeftMargin - h.RightMargin;
    }
};

TEST_F(RtfTables, TwoCellRow) {
    EXPECT_EQ(
        Load(R"({\rtf1 \trowd\trgaph108\trleft0\cellx2000\cellx4000\pard\intbl a\cell b\cell\row\pard c})"),
        "a\nb\nc");
    ASSERT_EQ(ParCount(), 3);
    EXPECT_EQ(Flags(0), "TL");
    EXPECT_EQ(Flags(1), "TR");
    EXPECT_EQ(Flags(2), "");
    ASSERT_TRUE(Cell(0) && Cell(1));
    EXPECT_EQ(Cell(0)->CellWidthShare, 128);
    EXPECT_EQ(Cell(0)->CellStart, 0);
    EXPECT_EQ(Cell(1)->CellWidthShare, 127);
    EXPECT_EQ(Cell(1)->CellStart, 128);
    EXPECT_NE(Cell(0)->TableNumber, 0);
    EXPECT_EQ(Cell(1)->TableNumber, Cell(0)->TableNumber);
    // The table definition: the row's left edge, the room it leaves free at the right, its gap.
    // The first cell's text starts at \trleft, so the row's edges lie its gap further left.
    EXPECT_EQ(TableData(Cell(0)->TableNumber), (std::array<int, 3>{-108, TextWidth() - 4000 + 108, 108}));
    EXPECT_TRUE(Par(0)->Border.Kind.Has(BlFinish));
}

// On a landscape page the free room of a row is measured on the page as laid out.
TEST_F(RtfTables, LandscapeRow) {
    Load(
        R"({\rtf1\paperw16838\paperh11906\margl1000\margr1000\landscape\trowd\cellx9000\pard\intbl a\cell\row})");
    EXPECT_EQ(TableData(Cell(0)->TableNumber)[1], 16838 - 2000 - 9000);
}

TEST_F(RtfTables, ParagraphEndInACellIsALineBreak) {
    EXPECT_EQ(Load(R"({\rtf1 \trowd\cellx2000\cellx4000\pard\intbl a\par b\cell c\cell\row})"), "a\nb\nc\n");
    ASSERT_EQ(ParCount(), 3);
    EXPECT_EQ(Utf32ToUtf8(test::ParText(Par(0))), "a\nb");
}

TEST_F(RtfTables, MergedCellsShareOneParagraph) {
    Load(R"({\rtf1 \trowd\cellx1000\clmrg\cellx2000\cellx3000\pard\intbl a\cell b\cell c\cell\row})");
    EXPECT_EQ(Utf32ToUtf8(test::ParText(Par(0))), "ab");
    EXPECT_EQ(Utf32ToUtf8(test::ParText(Par(1))), "c");
    EXPECT_EQ(Cell(0)->CellWidthShare, 170);
    EXPECT_EQ(Cell(1)->CellStart, 170);
    EXPECT_EQ(Cell(1)->CellWidthShare, 85);
}

// Word repeats the row definition in a group just before \row; the row reads as without it.
TEST_F(RtfTables, RowDefinitionRepeatedInATrailingGroup) {
    for (
        const char* rtf :
        {R"({\rtf1 \trowd\cellx2000\cellx4000\pard\intbl a\cell b\cell\row\pard c})",
         R"({\rtf1 \trowd\cellx2000\cellx4000\pard\intbl a\cell b\cell{\trowd\cellx2000\cellx4000\row}\pard c})"}) {
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, rtf);
        EXPECT_EQ(test::VisibleText(store.FirstPar), "a\nb\nc") << rtf;
        const TParagraph* a = store.FirstPar;
        EXPECT_TRUE(a->Props.Has(paprIsLeftPar)) << rtf;
        EXPECT_FALSE(a->Next->Props.Has(paprIsLeftPar)) << rtf;
        EXPECT_TRUE(a->Next->Props.Has(paprIsRightPar)) << rtf;
        EXPECT_EQ(TRteRTFText::FindParObjectTable(a)->CellWidthShare, 128) << rtf;
        EXPECT_FALSE(a->Next->Next->Props.Has(paprIsTable)) << rtf;
    }
}

// Word defines a row again after a table nested in one of its cells: the row goes on, and the rest
// of that cell stays in it, at its width. Rows that lack their \row still end where the next row
// fills their columns.
TEST_F(RtfTables, ARowDefinedAgainBeforeItsEndGoesOn) {
    struct TCase {
        std::string Rtf;
        // The cells' texts and shares of the row, row by row.
        std::vector<std::vector<std::pair<std::string, int>>> Rows;
    } cases[] = {
        {R"(\trowd\cellx216\cellx10800\pard\intbl\cell\pard\intbl\itap2 Nested\nestcell{\nonesttables\par})"
         R"(\intbl\itap2{{\*\nesttableprops\trowd\cellx10504\nestrow}{\nonesttables\par}})"
         R"(\trowd\cellx216\cellx10800\pard\intbl Body\par\pard\intbl\cell\intbl\row)",
         {{{"", 5}, {"Nested\nBody\n", 250}}}},
        {R"(\trowd\cellx1000\cellx2000\pard\intbl a\cell b\cell\trowd\cellx1000\cellx2000\pard\intbl c\cell d\cell\row)",
         {{{"a", 128}, {"b", 127}}, {{"c", 128}, {"d", 127}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rtf);
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, "{\\rtf1 " + c.Rtf + "\\pard after}");
        EXPECT_EQ(test::CheckStore(store), "");
        const TParagraph* p = store.FirstPar;
        for (const auto& row : c.Rows) {
            const TParObjectTable* first = nullptr;
            for (const auto& [text, share] : row) {
                ASSERT_TRUE(p && p->Props.Has(paprIsTable)) << text;
                EXPECT_EQ(Utf32ToUtf8(test::ParText(p)), text);
                const TParObjectTable* cell = TRteRTFText::FindParObjectTable(p);
                ASSERT_TRUE(cell);
                EXPECT_EQ(cell->CellWidthShare, share) << text;
                if (!first)
                    first = cell;
                EXPECT_EQ(cell->TableNumber, first->TableNumber) << text;
                p = p->Next;
            }
            EXPECT_FALSE(p->Prev->Props.Has(paprIsLeftPar)) << "the row ends";
        }
        EXPECT_EQ(Utf32ToUtf8(test::ParText(p)), "after");
    }
}

TEST_F(RtfTables, CellBordersColoursAndAlignment) {
    E.Use256Colors = true;
    Load(R"({\rtf1{\colortbl;\red255\green0\blue0;})"
         R"(\trowd\clbrdrt\brdrw10\clbrdrb\brdrdb\clcbpat1\cellx2000\clvertalb\clshdng2000\cellx4000)"
         R"(\pard\intbl a\cell\pard\intbl b\cell\row})");
    const TParBorder& a = Par(0)->Border;
    EXPECT_EQ(a.Kind, (TBorderTypes{BlEnabled, BlFinish, BlTop, BLBottom, BLDouble}));
    EXPECT_EQ(a.Width, 10);
    EXPECT_EQ(Par(0)->Color, R.ColorMap[1]);
    EXPECT_EQ(Par(0)->Shading, 100);
    EXPECT_EQ(Par(1)->Shading, 80);
    EXPECT_TRUE(Par(1)->Props.Has(paprVertAlBottom));
    EXPECT_FALSE(Par(0)->Props.Has(paprVertAlBottom));
}

// Cell padding, in twips: a cell's own, else the row's, else the gap on the left and right; at the
// top and bottom the largest of the row's and any cell's holds for every cell of the row. Word
// writes a cell's left padding as \clpadt and its top one as \clpadl. A unit keyword of 0 (before
// or after its value) sets the value aside.
TEST_F(RtfTables, CellPaddingFromTheCellTheRowAndTheGap) {
    struct Case {
        const char* Row;                 // before the first \cellx
        const char* Second;              // before the second \cellx
        std::array<int, 4> First, Other; // left, right, top, bottom of each cell
    } cases[] = {
        {"", "", {108, 108, 0, 0}, {108, 108, 0, 0}},
        {R"(\trpaddl50\trpaddfl3\trpaddr60\trpaddfr3)", "", {50, 60, 0, 0}, {50, 60, 0, 0}},
        {R"(\trpaddl50\trpaddfl0\trpaddfr0\trpaddr60)", "", {108, 108, 0, 0}, {108, 108, 0, 0}},
        {R"(\trpaddt30\trpaddft3\trpaddb40\trpaddfb3)", "", {108, 108, 30, 40}, {108, 108, 30, 40}},
        {R"(\clpadt40\clpadft3\clpadr70\clpadfr3)", "", {40, 70, 0, 0}, {108, 108, 0, 0}},
        {R"(\clpadft3\clpadt40)", R"(\clpadr90)", {40, 108, 0, 0}, {108, 90, 0, 0}},
        {R"(\clpadl200\clpadfl3)", R"(\clpadb300\clpadfb3)", {108, 108, 200, 300}, {108, 108, 200, 300}},
        {R"(\trpaddt100\trpaddft3\clpadl50\clpadfl3)", "", {108, 108, 100, 0}, {108, 108, 100, 0}},
        {R"(\trpaddl20\trpaddfl3\clpadt40\clpadft0)",
         R"(\clpadfl0\clpadl500)",
         {20, 108, 0, 0},
         {20, 108, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Row) + " | " + c.Second);
        E.Clear(); // each row read into an empty store
        Load(std::string(R"({\rtf1 \trowd\trgaph108)") + c.Row + R"(\cellx2000)" + c.Second +
             R"(\cellx4000\pard\intbl a\cell b\cell\row})");
        for (int n : {0, 1}) {
            const std::array<int, 4> want = n == 0 ? c.First : c.Other;
            ASSERT_TRUE(Cell(n));
            EXPECT_EQ((std::array<int, 4>{Par(n)->IndentLeft, Par(n)->IndentRight, Par(n)->SpaceBefore,
                                          Cell(n)->SpaceBelowText}),
                      want)
                << "cell " << n;
        }
    }
}

// A row in a group of its own (as pandoc writes them) ends with the group.
TEST_F(RtfTables, TableEndsWithItsGroup) {
    Load(
        R"({\rtf1 {\trowd\cellx2000\cellx4000\intbl{\pard\intbl a\par}\cell{\pard\intbl b\par}\cell\intbl\row})"
        R"({\pard after\par}})");
    ASSERT_GE(ParCount(), 3);
    EXPECT_EQ(Flags(0), "TL");
    EXPECT_EQ(Flags(1), "TR");
    EXPECT_EQ(Utf32ToUtf8(test::ParText(Par(2))), "after");
    EXPECT_EQ(Flags(2), "");
}

// pandoc writes each cell's paragraph in a group that closes before \cell; the cell keeps the
// values of that paragraph.
TEST_F(RtfTables, CellKeepsTheValuesOfItsLastParagraph) {
    Load(
        R"({\rtf1 {\trowd\cellx2000\cellx4000\intbl{{\pard\intbl\qr\li100 3\par}\cell}{{\pard\intbl\qc x\par)"
        R"(\qr y}\cell}\intbl\row}})");
    EXPECT_EQ(Par(0)->Align, paralRight);
    EXPECT_EQ(Par(0)->IndentLeft, 100);
    // Text after the last paragraph end takes the values in force at \cell.
    EXPECT_EQ(Par(1)->Align, paralLeft);
    EXPECT_FALSE(TRteRTFText::FindParObjectTable(Par(2)));
}

TEST_F(RtfTables, NamedTablesAndCellData) {
    Load(R"({\rtf1 {\*\kxtable\tblleft100\tblright200 Prices}\trowd\trleft100\cellx2000\cellx4000)"
         R"(\pard\intbl{\*\kxcellname total}{\*\kxcellcom SUM}\kxcellfrm2 a\cell\pard\intbl b\cell\row})");
    const TParObjectTable* a = Cell(0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->CellName, "total");
    EXPECT_EQ(a->CellCommand, "SUM");
    EXPECT_EQ(a->CellFormat, 2u);
    std::string name;
    std::array<int, 3> data{};
    ASSERT_TRUE(E.TableList->Get(name, data.data(), a->TableNumber));
    EXPECT_EQ(name, "Prices");
    EXPECT_EQ(data[0], 100);
    EXPECT_EQ(Cell(1)->TableNumber, a->TableNumber);
}

// Rows beyond the cells a row keeps, cells without definition and tables without rows stay sound.
// Rows as other writers make them keep every cell's text readable: a row that gives no edges
// shares the text's width equally, edges given before \trowd are the row's, and cells beyond the
// last edge go on, in order, in rows of their own with the same edges.
TEST_F(RtfTables, RowsWithoutTheirEdgesOrWithSurplusCells) {
    const int w = 8000; // the text's width of the page below
    std::string twelve = R"(\pard\intbl)";
    for (int i = 1; i <= 12; ++i)
        twelve += " " + std::to_string(i) + "\\cell";
    struct TCase {
        std::string Rtf;
        int Width; // of the table's rows, from the text's left
        // The cells' texts and right edges in twips, row by row.
        std::vector<std::vector<std::pair<std::string, int>>> Rows;
    } cases[] = {
        {R"(\pard\intbl a\cell b\cell c\cell\row)", w, {{{"a", w / 3}, {"b", 2 * w / 3}, {"c", w}}}},
        {R"(\trowd\pard\intbl a\cell b\cell\row)", w, {{{"a", w / 2}, {"b", w}}}},
        {R"(\cellx1000\cellx3000\trowd\pard\intbl a\cell b\cell\row)", 3000, {{{"a", 1000}, {"b", 3000}}}},
        {R"(\trowd\cellx2000\pard\intbl a\cell b\cell c\cell\row)",
         2000,
         {{{"a", 2000}}, {{"b", 2000}}, {{"c", 2000}}}},
        {R"(\trowd\cellx2000\cellx5000\pard\intbl a\cell b\cell c\cell\row)",
         5000,
         {{{"a", 2000}, {"b", 5000}}, {{"c", 2000}}}},
        // Eleven columns of 720 twips fit the text: a twelfth cell begins the next row, in the first
        // of the same columns.
        {twelve + "\\row", w, {{}, {{"12", w / 11}}}},
    };
    for (int i = 1; i <= 11; ++i)
        cases[5].Rows[0].push_back({std::to_string(i), w * i / 11});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rtf);
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader,
                       std::string(R"({\rtf1\paperw8000\margl0\margr0 )") + c.Rtf + R"(\pard after})");
        EXPECT_EQ(test::CheckStore(store), "");
        const TParagraph* p = store.FirstPar;
        int table = 0;
        for (const auto& row : c.Rows) {
            for (const auto& [text, edge] : row) {
                ASSERT_TRUE(p && p->Props.Has(paprIsTable)) << text;
                EXPECT_EQ(Utf32ToUtf8(test::ParText(p)), text);
                const TParObjectTable* cell = TRteRTFText::FindParObjectTable(p);
                ASSERT_TRUE(cell);
                table = cell->TableNumber;
                EXPECT_NEAR(cell->CellStart + cell->CellWidthShare, 255.0 * edge / c.Width, 1.5) << text;
                p = p->Next;
            }
            EXPECT_FALSE(p->Prev->Props.Has(paprIsLeftPar)) << "the row ends";
        }
        EXPECT_EQ(Utf32ToUtf8(test::ParText(p)), "after");
        // The rows of a table share its left edge and the room at its right.
        std::array<int, 3> data{};
        std::string name;
        ASSERT_NE(table, 0);
        store.TableList->Get(name, data.data(), table);
        EXPECT_EQ(data[1], w - c.Width) << "room at the right";
    }
}

TEST_F(RtfTables, MalformedTablesStaySound) {
    std::string many = R"({\rtf1 \trowd)";
    for (int i = 1; i <= 60; ++i)
        many += "\\cellx" + std::to_string(i * 100);
    many += R"(\pard\intbl)";
    for (int i = 0; i < 70; ++i)
        many += " c\\cell";
    many += R"(\row})";
    // Ten thousand cells in a row of one edge, and in a row of none.
    std::string surplus = R"({\rtf1 \trowd\cellx1000\pard\intbl)", bare = R"({\rtf1 \pard\intbl)";
    for (int i = 0; i < 10000; ++i) {
        surplus += " s\\cell";
        bare += " s\\cell";
    }
    surplus += R"(\row})";
    bare += R"(\row})";
    for (const std::string& rtf :
         {many, surplus, bare, std::string(R"({\rtf1 \intbl a\cell b\cell\row\cell\row})"),
          std::string(R"({\rtf1 \trowd\cellx1000\row\trowd\row\intbl x\row\cellx5\cell})"),
          std::string(R"({\rtf1 \trowd\cellx-5\clmrg\clmrg\cellx0\intbl a\cell\row})")}) {
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, rtf);
        EXPECT_EQ(test::CheckStore(store), "");
        for (const TParagraph* p = store.FirstPar; p; p = p->Next) {
            const TParObjectTable* c = TRteRTFText::FindParObjectTable(p);
            if (p->Props.Has(paprIsTable)) {
                ASSERT_TRUE(c);
                EXPECT_GE(c->CellWidthShare, 1);
            }
        }
    }
}

} // namespace
} // namespace kx
