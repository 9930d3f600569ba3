// The rich-text control's tables: building them row by row with shares of 255 and borders, where
// the cursor stands in them, rows, columns and whole tables inserted and deleted, selecting cells,
// the quick sum, and the paragraph formats set through the control.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteSetModeControl.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ParProps.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

std::u32string ParText(const TParagraph* p) {
    std::u32string s;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
        s.append(l->Chars.data(), std::size_t(l->Len));
    return s;
}

// The rows of the table that starts at the paragraph: each row's cells.
std::vector<std::vector<TParagraph*>> Rows(TParagraph* first) {
    // A row starts at each table paragraph without paprIsRightPar, and the right paragraphs after
    // it are its further cells. The walk stops at the first paragraph outside the table or at the
    // text's end.
    std::vector<std::vector<TParagraph*>> rows;
    for (TParagraph* p = first; p && p->Props.Has(paprIsTable); p = p->Next) {
        if (!p->Props.Has(paprIsRightPar))
            rows.emplace_back();
        rows.back().push_back(p);
    }
    return rows;
}

// Returns the first table paragraph in the text, or nullptr when the text has no table.
TParagraph* FirstCell(TRteRTFTextInput& m) {
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        if (p->Props.Has(paprIsTable))
            return p;
    return nullptr;
}

int Share(TParagraph* cell) {
    return TRteRTFText::FindParObjectTable(cell)->CellWidthShare;
}

// A control holding "before" and "after" with a table of rows x columns between them, each cell
// holding its row and column ("r0c1").
void LoadGrid(TRteRichText& e, int rows, int columns) {
    e.SetLoadFormat("ANSI");
    e.SetAsString("before\r\nafter");
    e.SetCPPosition(0);
    e.AddTable(columns, rows, true);
    TRteRTFTextInput& m = *e.Memo();
    int r = 0;
    for (auto& row : Rows(FirstCell(m))) {
        int c = 0;
        for (TParagraph* cell : row) {
            const std::u32string text =
                U"r" + std::u32string(1, char32_t(U'0' + r)) + U"c" + std::u32string(1, char32_t(U'0' + c++));
            // Count_Par from the first paragraph minus Count_Par from the cell is the cell's index
            // for PutPar; the quick-sum test fills its cells the same way.
            m.PutPar(m.Count_Par(m.FirstPar, nullptr) - m.Count_Par(cell, nullptr), text.data(),
                     int(text.size()), nullptr);
        }
        ++r;
    }
    // The layout is rebuilt only once, after every cell has its text.
    m.ReformatAll();
}

void CursorInCell(TRteRichText& e, int row, int column) {
    TParagraph* cell = Rows(FirstCell(*e.Memo()))[std::size_t(row)][std::size_t(column)];
    // The cursor fields are set directly at the cell's start rather than by a character position,
    // because cell positions depend on the layout.
    e.Memo()->CPPar = cell;
    e.Memo()->CPLine = cell->FirstLine;
    e.Memo()->CPPos = 0;
}

TEST(RteRichTextTables, RowsAreBuiltInSharesOf255WithCaptionsAndAGrid) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("text");
    // There are 3 columns and 2 rows, so only the first three captions are used for the first row
    // and "D" is left out.
    e.AddTableWithHeader(3, 2, {U"A", U"B", U"C", U"D"}, true);
    TRteRTFTextInput& m = *e.Memo();
    ASSERT_EQ(ParText(m.FirstPar), U"text");
    const auto rows = Rows(FirstCell(m));
    ASSERT_EQ(rows.size(), 2u);
    const std::u32string captions[] = {U"A", U"B", U"C"};
    for (std::size_t r = 0; r < 2; ++r) {
        ASSERT_EQ(rows[r].size(), 3u);
        for (std::size_t c = 0; c < 3; ++c) {
            TParagraph* cell = rows[r][c];
            // 255 divided over 3 columns gives 85 each.
            EXPECT_EQ(Share(cell), 85);
            const TBorderTypes b = cell->Border.Kind;
            // Every cell has top and left lines; the bottom line goes only on the last row and the
            // right line only on the last column, so shared edges are drawn once.
            EXPECT_TRUE(b.Has(BlEnabled) && b.Has(BlTop) && b.Has(BlLeft)) << r << c;
            EXPECT_EQ(b.Has(BLBottom), r == 1) << r << c;
            EXPECT_EQ(b.Has(BlRight), c == 2) << r << c;
            EXPECT_EQ(ParText(cell), r == 0 ? captions[c] : U"") << r << c;
        }
    }
    // A paragraph follows the table, which ends the text otherwise.
    ASSERT_NE(rows[1][2]->Next, nullptr);
    EXPECT_FALSE(rows[1][2]->Next->Props.Has(paprIsTable));
}

TEST(RteRichTextTables, ColumnWidthsAddUpTo255AndColumnsAreCapped) {
    struct Case {
        int Columns;
        bool Lines;
        std::vector<int> Shares; // first cells first
    };
    std::vector<int> thirty(15, 9);
    thirty.insert(thirty.end(), 15, 8);
    for (const Case& c :
         {Case{7, false, {37, 37, 37, 36, 36, 36, 36}}, Case{40, true, thirty}, Case{1, true, {255}}}) {
        TRteRichText e;
        e.SetLoadFormat("ANSI");
        e.SetAsString("x");
        e.AddTable(c.Columns, 1, c.Lines);
        TRteRTFTextInput& m = *e.Memo();
        TParagraph* first = c.Columns == 1 ? m.FirstPar->Next : FirstCell(m);
        ASSERT_NE(first, nullptr) << c.Columns;
        if (c.Columns == 1) {
            // One column is a paragraph, as fast building makes it.
            EXPECT_FALSE(first->Props.Has(paprIsTable));
            continue;
        }
        const auto row = Rows(first).at(0);
        std::vector<int> shares;
        for (TParagraph* cell : row) {
            shares.push_back(Share(cell));
            // Without lines, no border flag is set on any cell.
            EXPECT_EQ(cell->Border.Kind.Empty(), !c.Lines);
        }
        EXPECT_EQ(shares, c.Shares) << c.Columns;
    }
}

TEST(RteRichTextTables, NoColumnsNoRowsOrATableAtTheTextsEndAddNothing) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("x");
    TRteRTFTextInput& m = *e.Memo();
    e.AddTable(0, 3, true);
    e.AddTable(3, 0, true);
    e.AddTableWithHeader(-1, 2, {}, false);
    // Zero columns, zero rows and negative columns each leave the one paragraph alone.
    EXPECT_EQ(m.GetParCount(), 1);
    EXPECT_EQ(FirstCell(m), nullptr);

    // A text that ends with a table: the cursor in it adds no second table.
    e.AddTable(2, 1, true);
    TParagraph* last = m.FirstPar;
    while (last->Next)
        last = last->Next;
    // The paragraph after the table is freed so that the table ends the text.
    m.FreeParagraph(last);
    TParagraph* cell = FirstCell(m);
    ASSERT_NE(cell, nullptr);
    m.CPPar = cell;
    m.CPLine = cell->FirstLine;
    m.CPPos = 0;
    const int pars = m.GetParCount();
    e.AddTable(2, 2, true);
    EXPECT_EQ(m.GetParCount(), pars);
}

TEST(RteRichTextTables, TheCursorMovesByCellAndRowAndFindsNamedTables) {
    TRteRichText e;
    LoadGrid(e, 3, 3);
    TRteRTFTextInput& m = *e.Memo();
    // LoadGrid leaves the cursor in "before", which is outside the table.
    EXPECT_FALSE(e.InTable());
    CursorInCell(e, 1, 2);
    EXPECT_TRUE(e.InTable());
    EXPECT_EQ(e.GetTableColCount(), 3);
    EXPECT_EQ(e.GetTableRowCount(), 3);
    // Row and column numbers count from zero.
    EXPECT_EQ(e.GetTableColNumber(), 2);
    EXPECT_EQ(e.GetTableRowNumber(), 1);

    // Changing the column keeps the row, and changing the row afterwards keeps column 0.
    e.SetTableColNumber(0);
    EXPECT_EQ(ParText(m.CPPar), U"r1c0");
    e.SetTableRowNumber(2);
    EXPECT_EQ(ParText(m.CPPar), U"r2c0");
    // Beyond the table, or negative: the cursor stays.
    for (int n : {-1, 3, 9}) {
        e.SetTableRowNumber(n);
        e.SetTableColNumber(n);
        EXPECT_EQ(ParText(m.CPPar), U"r2c0") << n;
    }

    // Rows built between BeginTable and EndTable belong to the named table.
    e.SetCPPosition(0xFFFFFF);
    e.BeginTable("Prices", 0, 0, 0);
    EXPECT_TRUE(m.TableList->Open);
    TParProps row[2];
    row[0].Text = U"p0";
    row[1].Text = U"p1";
    e.FastAddTable(2, row);
    e.EndTable();
    EXPECT_FALSE(m.TableList->Open);
    e.SetCPPosition(0);
    // The lookup ignores case, so "prices" finds "Prices", and the cursor goes to the table's
    // first cell.
    EXPECT_TRUE(e.MoveToTable("prices"));
    EXPECT_EQ(ParText(m.CPPar), U"p0");
    EXPECT_FALSE(e.MoveToTable("costs"));
}

TEST(RteRichTextTables, InsertedAndDeletedRowsKeepTheBottomLineAtTheTablesEnd) {
    TRteRichText e;
    LoadGrid(e, 2, 2);
    TRteRTFTextInput& m = *e.Memo();
    CursorInCell(e, 1, 0);
    // In the last row, InsertRow adds the new row after it, so the bottom line moves to the new
    // row.
    ASSERT_TRUE(e.InsertRow());
    auto rows = Rows(FirstCell(m));
    ASSERT_EQ(rows.size(), 3u);
    for (TParagraph* c : rows[1])
        EXPECT_FALSE(c->Border.Kind.Has(BLBottom)) << "the former last row";
    for (TParagraph* c : rows[2])
        EXPECT_TRUE(c->Border.Kind.Has(BLBottom)) << "the new last row";

    // Deleting the last row hands its bottom line to the row above; the text after stays.
    CursorInCell(e, 2, 1);
    ASSERT_TRUE(e.DeleteRow());
    rows = Rows(FirstCell(m));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ParText(rows[1][0]), U"r1c0");
    for (TParagraph* c : rows[1])
        EXPECT_TRUE(c->Border.Kind.Has(BLBottom));
    EXPECT_EQ(ParText(rows[1][1]->Next), U"after") << "the text after the table is kept whole";

    // A row in the middle: the rows around it and their text stay whole.
    CursorInCell(e, 1, 0);
    ASSERT_TRUE(e.InsertRow());
    CursorInCell(e, 1, 0);
    // The middle row "r1c0" is deleted, and the empty row inserted after it becomes the second
    // row.
    ASSERT_TRUE(e.DeleteRow());
    rows = Rows(FirstCell(m));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ParText(rows[0][0]), U"r0c0");
    EXPECT_EQ(ParText(rows[1][0]), U"");
    EXPECT_EQ(ParText(rows[1][1]->Next), U"after");

    // Outside a table, or when no change is allowed: nothing.
    e.SetCPPosition(0);
    EXPECT_FALSE(e.InsertRow());
    EXPECT_FALSE(e.DeleteRow());
    CursorInCell(e, 0, 0);
    // A read-only control refuses both the insert and the delete, even inside a table.
    e.SetReadOnly(true);
    EXPECT_FALSE(e.InsertRow());
    EXPECT_FALSE(e.DeleteRow());
    EXPECT_EQ(Rows(FirstCell(m)).size(), 2u);
}

TEST(RteRichTextTables, ColumnsAndWholeTablesGo) {
    TRteRichText e;
    LoadGrid(e, 2, 3);
    TRteRTFTextInput& m = *e.Memo();
    CursorInCell(e, 0, 1);
    // The cursor's column goes from every row, so each row keeps its other two cells.
    ASSERT_TRUE(e.DeleteColumn());
    auto rows = Rows(FirstCell(m));
    ASSERT_EQ(rows.size(), 2u);
    for (auto& row : rows)
        EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(ParText(rows[1][0]), U"r1c0");

    CursorInCell(e, 0, 0);
    ASSERT_TRUE(e.InsertColumn());
    for (auto& row : Rows(FirstCell(m)))
        EXPECT_EQ(row.size(), 3u);

    CursorInCell(e, 1, 1);
    // Every cell paragraph goes, while the text before and after the table stays.
    ASSERT_TRUE(e.DeleteTable());
    EXPECT_EQ(FirstCell(m), nullptr);
    std::u32string all;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        all += ParText(p) + U"|";
    EXPECT_NE(all.find(U"before"), std::u32string::npos) << Utf32ToUtf8(all);
    EXPECT_NE(all.find(U"after"), std::u32string::npos) << Utf32ToUtf8(all);
    EXPECT_EQ(all.find(U"r0c0"), std::u32string::npos);
}

TEST(RteRichTextTables, CellsAreResizedMergedAndRowsTakenOut) {
    TRteRichText e;
    LoadGrid(e, 3, 3);
    TRteRTFTextInput& m = *e.Memo();
    CursorInCell(e, 0, 0);
    const int width = e.GetTableCellWidth();
    ASSERT_GT(width, 0);
    e.SetTableCellWidth(width / 2);
    auto rows = Rows(FirstCell(m));
    // Half of 85 is 42.5, so the share is about 43. The right neighbour absorbs the difference,
    // keeping the pair at 170 and the row at 255.
    EXPECT_NEAR(Share(rows[0][0]), 43, 1);
    EXPECT_EQ(Share(rows[0][0]) + Share(rows[0][1]), 170) << "the neighbour takes the rest";
    EXPECT_EQ(Share(rows[1][0]), 85) << "other rows keep theirs";

    // Two selected cells become one.
    CursorInCell(e, 1, 0);
    e.SelectCells(2);
    ASSERT_TRUE(e.CombineCells());
    rows = Rows(FirstCell(m));
    EXPECT_EQ(rows[1].size(), 2u);
    EXPECT_EQ(rows[0].size(), 3u);

    CursorInCell(e, 2, 1);
    EXPECT_TRUE(e.BalanceCells(true));
    // Balancing also moves the cursor to the start of its row.
    EXPECT_EQ(e.GetTableColNumber(), 0) << "to the row's first cell";
    ASSERT_TRUE(e.DeleteThisRow());
    rows = Rows(FirstCell(m));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ParText(rows[1].back()->Next), U"after");
    e.SetCPPosition(0);
    EXPECT_FALSE(e.BalanceCells(false));
    EXPECT_FALSE(e.DeleteThisRow());
}

TEST(RteRichTextTables, SelectingCellsRowsAndTables) {
    TRteRichText e;
    LoadGrid(e, 2, 3);
    TRteRTFTextInput& m = *e.Memo();
    auto selected = [&] {
        std::vector<std::u32string> names;
        for (TParagraph* p = m.FirstPar; p; p = p->Next)
            if (p->Props.Has(paprIsSelected))
                names.push_back(ParText(p));
        return names;
    };
    CursorInCell(e, 0, 1);
    // Selecting five cells from column 1 stops at the row's end, after two cells.
    e.SelectCells(5);
    EXPECT_EQ(selected(), (std::vector<std::u32string>{U"r0c1", U"r0c2"}));
    e.SelectCells(1);
    EXPECT_EQ(selected(), (std::vector<std::u32string>{U"r0c1"}));
    e.SelectRow();
    EXPECT_EQ(selected(), (std::vector<std::u32string>{U"r0c0", U"r0c1", U"r0c2"}));
    e.SelectColumn();
    // The column selection replaces the row selection and takes column 1 of both rows.
    EXPECT_EQ(selected(), (std::vector<std::u32string>{U"r0c1", U"r1c1"}));

    e.HideSelection();
    e.SelectTable();
    EXPECT_TRUE(m.WholeTableSelected);
    EXPECT_EQ(ParText(m.SelPar1), U"r0c0");
    EXPECT_EQ(ParText(m.SelPar2), U"r1c2");
    // SelPos2 is the length of "r1c2", so the selection ends after the last cell's text.
    EXPECT_EQ(m.SelPos2, 4);
}

TEST(RteRichTextTables, QuickSumNamesTheNumericCellsAndSumsIntoTheLast) {
    TRteRichText e;
    LoadGrid(e, 1, 4);
    TRteRTFTextInput& m = *e.Memo();
    const std::u32string values[] = {U"10", U"20", U"x", U""};
    auto row = Rows(FirstCell(m))[0];
    for (std::size_t i = 0; i < 4; ++i) {
        const int n = m.Count_Par(m.FirstPar, nullptr) - m.Count_Par(row[i], nullptr);
        m.PutPar(n, values[i].data(), int(values[i].size()), nullptr);
    }
    // The calculation sums the cells named in the command.
    RteCalcCellHook = [](TRteRTFTextIo* engine, const std::string& command, std::string& text,
                         std::array<std::uint32_t, 2>&, std::uint32_t) {
        int count = 0;
        text = std::to_string(int(engine->GetValueForVar(command, count)));
        return true;
    };
    // The destructor clears the global hook even when an assertion leaves the test early, so other
    // tests do not inherit it.
    struct TReset {
        ~TReset() { RteCalcCellHook = nullptr; }
    } reset;

    EXPECT_FALSE(e.QuickSum(false)) << "no cells selected";
    // The row is read again after each QuickSum, and the cell lambda captures row by reference, so
    // it always looks at the current paragraphs.
    row = Rows(FirstCell(m))[0];
    CursorInCell(e, 0, 0);
    e.SelectCells(4);
    ASSERT_TRUE(e.QuickSum(false));
    row = Rows(FirstCell(m))[0];
    auto cell = [&](int i) { return TRteRTFText::FindParObjectTable(row[std::size_t(i)]); };
    // The numeric cells get the same name, the cell with letters gets none, and the last selected
    // cell gets the command and receives 10 + 20 = 30.
    EXPECT_EQ(cell(0)->CellName, "QUICKSUM0");
    EXPECT_EQ(cell(1)->CellName, "QUICKSUM0");
    EXPECT_EQ(cell(2)->CellName, "") << "a cell with letters takes no part";
    EXPECT_EQ(cell(3)->CellCommand, "QUICKSUM0");
    EXPECT_EQ(ParText(row[3]), U"30");

    // A second sum over other cells takes the next free name.
    CursorInCell(e, 0, 0);
    e.SelectCells(2);
    ASSERT_TRUE(e.QuickSum(false));
    row = Rows(FirstCell(m))[0];
    // QUICKSUM0 is already used, so the second sum renames the first cell to QUICKSUM1 and gives
    // the second cell the matching command.
    EXPECT_EQ(cell(0)->CellName, "QUICKSUM1");
    EXPECT_EQ(cell(1)->CellCommand, "QUICKSUM1");
}

TEST(RteRichTextTables, ParagraphFormatsAreSetThroughTheControl) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("one\r\ntwo");
    TRteRTFTextInput& m = *e.Memo();
    int changes = 0;
    e.OnChange = [&](TComponent*) { ++changes; };
    e.SetCPPosition(0);
    e.Set_ParAlign(paralCenter);
    EXPECT_EQ(m.FirstPar->Align, paralCenter);
    // -1000 leaves that value unchanged, so only the left indent is set here.
    e.Set_ParIndent(-1000, 720, -1000);
    EXPECT_EQ(m.FirstPar->IndentLeft, 720);
    e.Set_ParMargin(100, -1000, 300);
    EXPECT_EQ(m.FirstPar->IndentFirst, 100);
    EXPECT_EQ(m.FirstPar->IndentLeft, 720);
    EXPECT_EQ(m.FirstPar->IndentRight, 300);
    e.Set_ParSpacing(120, -1000, 60);
    // Change_ParSpacing adds to the current spacing, so 120 + 30 gives a space before of 150.
    e.Change_ParSpacing(30, -1000, -1000);
    EXPECT_EQ(m.FirstPar->SpaceBefore, 150);
    EXPECT_EQ(m.FirstPar->SpaceAfter, 60);
    e.Set_ParBorder(TBorderTypes{BlTop}, 2, 3, 10);
    // Setting any border side also sets BlEnabled.
    EXPECT_TRUE(m.FirstPar->Border.Kind.Has(BlEnabled));
    EXPECT_TRUE(m.FirstPar->Border.Kind.Has(BlTop));
    EXPECT_EQ(m.FirstPar->Border.Width, 40);
    e.Set_ParShading(25, 2);
    EXPECT_EQ(m.FirstPar->Shading, 25);
    e.Set_ParNumber(pnsDigit, 11);
    EXPECT_EQ(m.FirstPar->NumberLevel & 0x0F, 2);
    EXPECT_EQ(e.CurrAttr()->GetOutlineStyle(), rte_1);
    EXPECT_EQ(m.FirstPar->Next->Align, paralLeft) << "only the cursor paragraph";
    // Each of the eight setter calls above raises OnChange at least once.
    EXPECT_GE(changes, 8);

    // Refused: nothing changes.
    e.SetReadOnly(true);
    // When the control is read-only, the paragraph setters change nothing, so the earlier values
    // remain.
    e.Set_ParAlign(paralRight);
    e.Set_ParIndent(0, 0, 0);
    EXPECT_EQ(m.FirstPar->Align, paralCenter);
    EXPECT_EQ(m.FirstPar->IndentLeft, 720);
}

} // namespace
} // namespace kx
