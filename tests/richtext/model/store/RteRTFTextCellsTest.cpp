/*
 * Tests how the editor engine handles table cells in its paragraph store. This covers moving
 * between rows and columns, cell widths kept as shares of the row, and selecting blocks of cells.
 * It also covers splitting, merging, deleting and inserting cells and rows, balancing text across
 * a row, cell borders, and named cells with their values and recalculation. Each test builds a
 * text through the fixture's Build, which resets the engine, adds a table row by row and
 * reformats. The test then calls the engine directly and checks paragraphs by their zero-based
 * index.
 */
#include "IoTestSupport.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ParProps.h"

#include "platform/core/Arith.h"
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
namespace {

using TRows = std::vector<std::vector<std::u32string>>;

// Fixture over the shared store test engine E, with helpers that build a table text, place the
// cursor and read cells by paragraph index.
class TCellsTest : public test::TStoreTestOf<test::TIoTestEngine> {
protected:
    // A text of an optional paragraph, the table rows (equal shares) and an optional paragraph.
    void Build(const TRows& rows, const std::u32string& before = U"", const std::u32string& after = U"") {
        // Clearing first lets one test call Build several times, each starting from an empty text.
        E.Clear();
        TParagraph* par = E.FirstPar;
        if (!before.empty()) {
            TParProps p;
            p.Text = before;
            E.FastAddText(par, p);
        }
        // Each row below is added against the table definition created here. With no margins, a
        // row takes the whole table width.
        E.NewTable("", 0, 0, 0);
        for (const auto& r : rows) {
            std::vector<TParProps> cells(r.size());
            for (std::size_t i = 0; i < r.size(); ++i) {
                cells[i].Text = r[i];
                // Every cell takes the engine's current attribute, so cell text is formatted like
                // plain typed text.
                cells[i].Attr = E.ActAttr;
            }
            E.FastAddTable(par, int(r.size()), cells.data());
        }
        if (!after.empty()) {
            TParProps p;
            p.Text = after;
            E.FastAddText(par, p);
        }
        // Lines only exist after reformatting, and SetCursor reads the paragraph's FirstLine.
        E.ReformatText(true);
        SetCursor(0);
    }
    void SetCursor(int par, int pos = 0) {
        // The cursor is set field by field without going through the engine's movement code, so a
        // test can start from any position.
        E.CPPar = Par(par);
        E.CPLine = E.CPPar->FirstLine;
        E.CPPos = pos;
    }
    // Returns the table object of the paragraph at that index. Tests use it to read and change
    // cell widths, starts, names and commands.
    TParObjectTable* Cell(int par) { return E.GetParObjectTable(Par(par)); }
    // Width and start shares of the cells from paragraph from to to.
    std::vector<std::pair<int, int>> Shares(int from, int to) {
        std::vector<std::pair<int, int>> r;
        for (int i = from; i <= to; ++i)
            r.emplace_back(Cell(i)->CellWidthShare, Cell(i)->CellStart);
        return r;
    }
    int Index(const TParagraph* p) const {
        // Count_Par counts up to p, so subtracting one gives a zero-based index. A null result
        // maps to -1, which the tests use for "no such cell".
        return p ? E.Count_Par(E.FirstPar, const_cast<TParagraph*>(p)) - 1 : -1;
    }
};

TEST_F(TCellsTest, WalkingRowsAndColumns) {
    // 0 "x"; row 1-3; row 4-5; row 6-8; 9 "y".
    Build({{U"a", U"b", U"c"}, {U"d", U"e"}, {U"f", U"g", U"h"}}, U"x", U"y");
    // Par(5) is the second cell of the two-cell row. The prior row's start is Par(1), which shows
    // a row move lands on the row's first cell.
    EXPECT_EQ(Index(E.MoveToPriorRow(Par(5))), 1);
    EXPECT_EQ(Index(E.MoveToPriorRow(Par(2))), -1);
    EXPECT_EQ(Index(E.MoveToNextRow(Par(2))), 4);
    EXPECT_EQ(Index(E.MoveToNextRow(Par(8))), -1);
    // Column 1 of the row 6-8 is Par(7). Columns count from 0, so asking column 2 of a two-cell
    // row, or a negative column, gives no cell.
    EXPECT_EQ(Index(E.MoveToColInRow(Par(8), 1)), 7);
    EXPECT_EQ(Index(E.MoveToColInRow(Par(4), 2)), -1);
    EXPECT_EQ(Index(E.MoveToColInRow(Par(4), -1)), -1);
    EXPECT_EQ(E.GetColNumberInRow(Par(3)), 2);
    EXPECT_EQ(E.GetTableColCount(Par(5)), 2);
    EXPECT_EQ(E.GetTableRowCount(Par(5)), 3);
    EXPECT_EQ(E.GetRowNumberInTable(Par(7)), 2);
    // Moving -3 rows from the last row is clamped to the table's first row. Moving +3 from the
    // first row of three runs past the end and gives nothing.
    EXPECT_EQ(Index(E.MoveToRowInTable(Par(8), -3)), 1);
    EXPECT_EQ(Index(E.MoveToRowInTable(Par(1), 2)), 6);
    EXPECT_EQ(Index(E.MoveToRowInTable(Par(1), 3)), -1);
    // An ordinary paragraph is not part of a table.
    EXPECT_EQ(E.MoveToPriorRow(Par(9)), nullptr);
    EXPECT_EQ(E.MoveToNextRow(Par(0)), nullptr);
    EXPECT_EQ(E.MoveToColInRow(Par(0), 0), nullptr);
    // For a paragraph outside a table, counts come back as 0 and positions as -1.
    EXPECT_EQ(E.GetColNumberInRow(Par(0)), -1);
    EXPECT_EQ(E.GetTableColCount(Par(0)), 0);
    EXPECT_EQ(E.GetTableRowCount(Par(0)), 0);
    EXPECT_EQ(E.GetRowNumberInTable(Par(0)), -1);
}

TEST_F(TCellsTest, CellWidthsInTwips) {
    Build({{U"a", U"b"}}, U"x");
    E.TableWidthTw = 10200;
    EXPECT_EQ(E.GetTableCellWidth(Par(0)), 10200);
    // A row is 255 shares: 10200 * 128 / 255 = 5120 twips for the second cell of two (127 and 128
    // shares).
    EXPECT_EQ(E.GetTableCellWidth(Par(1)), 5120); // 128 shares
    // The table definition's margins narrow the row.
    Cell(1)->TableNumber = E.NewTable("", 0, 100, 100);
    // The two 100-twip margins take 200 off the 10200 table width, leaving 10000 for the row.
    EXPECT_EQ(E.GetTableCellWidth(Par(1)), MulDiv(10000, 128, 255));
}

TEST_F(TCellsTest, SettingACellWidth) {
    struct Case {
        const char* Name;
        int Cell, Twips, Room;
        std::vector<std::pair<int, int>> Shares; // width and start of the three cells
    };
    // With 2550 twips of room one share is 10 twips. In the first case, 1000 twips gives 100
    // shares, and the 15 gained come out of the next cell (85 to 70). In the second, 200 shares
    // swallow the middle cell and 55 of the last.
    const Case cases[] = {
        {"grows, the next cell gives the gain", 0, 1000, 2550, {{100, 0}, {70, 100}, {85, 170}}},
        {"grows past its neighbour", 0, 2000, 2550, {{200, 0}, {0, 200}, {55, 200}}},
        {"shrinks, the right neighbour takes it", 1, 500, 2550, {{85, 0}, {50, 85}, {120, 135}}},
        {"wider than the row", 1, 99999, 2550, {{85, 0}, {170, 85}, {0, 255}}},
        {"the last cell keeps the rest of the row", 2, 100, 2550, {{85, 0}, {85, 85}, {85, 170}}},
        {"no room: nothing changes", 0, 2000, 0, {{85, 0}, {85, 85}, {85, 170}}},
    };
    for (const Case& c : cases) {
        Build({{U"a", U"b", U"c"}});
        E.TableWidthTw = c.Room;
        E.SetTableCellWidth(Par(c.Cell), c.Twips);
        EXPECT_EQ(Shares(0, 2), c.Shares) << c.Name;
    }
    // Halves are rounded to even: 1 share is 10 twips here.
    Build({{U"a", U"b"}});
    E.TableWidthTw = 2550;
    // 1005 twips is 100.5 shares and rounds down to 100. Below, 1015 is 101.5 and rounds up to
    // 102: both go to the even share.
    E.SetTableCellWidth(Par(0), 1005);
    EXPECT_EQ(Cell(0)->CellWidthShare, 100);
    E.ReformatText(true);
    E.SetTableCellWidth(Par(0), 1015);
    EXPECT_EQ(Cell(0)->CellWidthShare, 102);
    // Changing cell 0's width also marks its neighbour for reformatting, since that neighbour gave
    // or took the difference.
    EXPECT_TRUE(Par(1)->Props.Has(paprMustReformat));
}

TEST_F(TCellsTest, MovingOneRow) {
    // 0 "x"; row 1-2 (127, 128); row 3-5 (85 each); 6 "y".
    Build({{U"ab", U"cd"}, {U"e", U"f", U"g"}}, U"x", U"y");
    // Par(2) is the cell "cd", which starts at share 127. The cursor sits at its end, position 2.
    SetCursor(2, 2);
    EXPECT_TRUE(E.MoveOneRow(false));
    EXPECT_EQ(E.CPPar, Par(4)); // start 127 lies in the middle cell (85-169)
    EXPECT_EQ(E.CPPos, 1);      // limited to the line's length
    EXPECT_TRUE(E.MoveOneRow(false));
    EXPECT_EQ(E.CPPar, Par(6));
    EXPECT_TRUE(E.MoveOneRow(true));
    EXPECT_EQ(E.CPPar, Par(3)); // up from a paragraph: the row's first cell
    EXPECT_TRUE(E.MoveOneRow(true));
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_TRUE(E.MoveOneRow(true));
    EXPECT_EQ(E.CPPar, Par(0));
    EXPECT_FALSE(E.MoveOneRow(true));
    SetCursor(0);
    // Moving down from the paragraph above the table fails, while moving up from the paragraph
    // below enters the last row.
    EXPECT_FALSE(E.MoveOneRow(false)); // down from a paragraph does not enter the table

    // No cell of the other row covers the start: nothing moves.
    Cell(3)->CellStart = 200;
    Cell(4)->CellStart = 210;
    Cell(5)->CellStart = 220;
    SetCursor(1);
    EXPECT_FALSE(E.MoveOneRow(false));
    EXPECT_EQ(E.CPPar, Par(1));
}

TEST_F(TCellsTest, SelectingABlockOfCells) {
    // 0 "x"; rows 1-3, 4-6, 7-9.
    Build({{U"a", U"b", U"c"}, {U"d", U"e", U"f"}, {U"g", U"h", U"i"}}, U"x");
    auto selected = [this] {
        std::vector<int> r;
        for (int i = 0; Par(i); ++i)
            if (Par(i)->Props.Has(paprIsSelected))
                r.push_back(i);
        return r;
    };
    // The block spans columns 1 to 2 of all three rows, taken from the two corner cells in either
    // order.
    EXPECT_TRUE(E.SelectCells(Par(9), Par(2))); // either order
    EXPECT_EQ(selected(), (std::vector<int>{2, 3, 5, 6, 8, 9}));
    EXPECT_EQ(E.SelectedCellCount, 6);
    EXPECT_TRUE(E.SelectCells(Par(5), Par(5)));
    EXPECT_EQ(selected(), (std::vector<int>{5}));
    // A corner outside the table fails and also drops the previous cell selection.
    EXPECT_FALSE(E.SelectCells(Par(0), Par(5)));
    EXPECT_EQ(E.SelectedCellCount, 0);
    EXPECT_FALSE(E.DeleteSelectedRow());
    EXPECT_EQ(E.DeleteSelectionCalls, 0);

    E.SelectCells(Par(4), Par(6));
    // A text selection from the start of row 4-6 to the start of row 7-9 covers that whole row.
    // DeleteSelectedRow then deletes it through one DeleteSelection call and clears the cell
    // marks.
    E.Mark_Selection(Par(4), Par(4)->FirstLine, 0, false, true);
    E.Mark_Selection(Par(7), Par(7)->FirstLine, 0, true, true);
    EXPECT_TRUE(E.DeleteSelectedRow());
    EXPECT_EQ(E.DeleteSelectionCalls, 1);
    EXPECT_EQ(E.SelectedCellCount, 0);
    EXPECT_EQ(selected(), std::vector<int>{});
}

TEST_F(TCellsTest, EmptyingSelectedParagraphs) {
    Build({{U"ab", U"cd", U"ef"}});
    // These link, bookmark and hidden styles are set on the paragraph, its first line and the
    // typing attribute, so the test can show where emptying removes them.
    const TWrtStyles special{afsHyperLink, afsBookmark, afsHidden};
    for (int i = 0; i < 3; ++i) {
        Par(i)->Attr.Style = special | TWrtStyles{afsBold};
        Par(i)->FirstLine->Attrs[0].Style = special;
    }
    E.ActAttr.Style = special;
    // With the protection settings below, Par(2) keeps "ef" even though it is selected. Only
    // Par(1) is emptied.
    Par(2)->Props.Include(parIsProtected);
    E.ProtectedProp = TProtectProps{ppParProtected, ppProtectSelectedTextToo};
    E.SelectCells(Par(1), Par(2));
    SetCursor(1, 2);
    E.EmptySelectedParagraphs();
    EXPECT_EQ(Plain(), (test::TTexts{U"ab", U"", U"ef"}));
    EXPECT_EQ(Par(1)->Attr.Style, TWrtStyles{afsBold});
    EXPECT_EQ(Par(1)->FirstLine->Attrs[0].Style, TWrtStyles{});
    EXPECT_EQ(E.ActAttr.Style, TWrtStyles{});
    // Par(0) is outside the selection and keeps all its styles.
    EXPECT_EQ(Par(0)->Attr.Style, special | TWrtStyles{afsBold});
    EXPECT_EQ(E.CPPos, 0);
    EXPECT_EQ(E.SelectedCellCount, 0);
}

TEST_F(TCellsTest, SplittingCells) {
    Build({{U"ab", U"cd"}}, U"x");
    // An odd width of 101 shares starting at 20 splits into 50 and 51 shares, and the right half
    // starts at 20 + 50 = 70.
    Cell(1)->CellWidthShare = 101;
    Cell(1)->CellStart = 20;
    Cell(1)->CellSpan = 1;
    Par(1)->Border.Kind = TBorderTypes{BlEnabled, BlTop, BlFinish};
    SetCursor(1, 1);
    // The cursor at position 1 in "ab" follows the text into the new right cell.
    E.SplitCell(Par(1), true);
    EXPECT_EQ(Shares(1, 3), (std::vector<std::pair<int, int>>{{50, 20}, {51, 70}, {127, 128}}));
    EXPECT_EQ(Cell(1)->CellSpan, 0);
    EXPECT_EQ(Plain(), (test::TTexts{U"x", U"", U"ab", U"cd"})); // the text moved right
    EXPECT_EQ(E.CPPar, Par(2));                                  // with the cursor
    EXPECT_EQ(Par(1)->Border.Kind, Par(2)->Border.Kind);
    EXPECT_TRUE(Par(2)->Border.Kind.Has(BlFinish));
    EXPECT_TRUE(Par(1)->Props.Has(paprIsLeftPar));
    EXPECT_TRUE(Par(2)->Props.Has(paprIsLeftPar) && Par(2)->Props.Has(paprIsRightPar));
    EXPECT_EQ(Cell(2)->TableNumber, Cell(1)->TableNumber);

    // A plain paragraph becomes a table of two cells; the cursor goes into the new one.
    SetCursor(0);
    // Splitting a plain paragraph creates a new table definition, so the new table number is the
    // last one plus one.
    const int tables = E.TableList->LastNumber();
    E.SplitCells();
    EXPECT_EQ(Shares(0, 1), (std::vector<std::pair<int, int>>{{127, 0}, {128, 127}}));
    EXPECT_EQ(Par(0)->Border.Kind, (TBorderTypes{BlEnabled, BLBox}));
    EXPECT_TRUE(Par(0)->Props.Has(paprIsLeftPar) && !Par(0)->Props.Has(paprIsRightPar));
    EXPECT_TRUE(Par(1)->Props.Has(paprIsRightPar) && !Par(1)->Props.Has(paprIsLeftPar));
    EXPECT_EQ(Cell(0)->TableNumber, tables + 1);
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_GT(E.ReformatCalls, 0);

    // A selection splits each selected cell once.
    Build({{U"a", U"b", U"c"}});
    // Cells 0 and 1 are selected. Each 85-share cell splits into 42 + 43, and the unselected third
    // cell keeps 85 at 170.
    E.SelectCells(Par(0), Par(1));
    E.SplitCells();
    EXPECT_EQ(Shares(0, 4),
              (std::vector<std::pair<int, int>>{{42, 0}, {43, 42}, {42, 85}, {43, 127}, {85, 170}}));
    EXPECT_EQ(E.SelectedCellCount, 0);
}

TEST_F(TCellsTest, MergingAndDeletingCells) {
    // Merging the last cell of a row merges it with its left neighbour.
    Build({{U"a", U"b", U"c"}});
    SetCursor(2);
    // The cursor is in the last cell, Par(2), so it merges into Par(1): 85 + 85 = 170 shares, and
    // the cursor lands in the merged cell.
    E.CombineCells();
    EXPECT_EQ(Plain(), (test::TTexts{U"a", U"bc"}));
    EXPECT_EQ(Shares(0, 1), (std::vector<std::pair<int, int>>{{85, 0}, {170, 85}}));
    EXPECT_EQ(E.CPPar, Par(1));

    // A selection merges every run of selected neighbours.
    Build({{U"a", U"b", U"c", U"d"}, {U"e", U"f", U"g", U"h"}});
    // The block covers columns 0 to 2 of both four-cell rows. Each row merges those three into one
    // cell of 192 shares (3 x 64) with a span of 2, and keeps "d" and "h" apart.
    E.SelectCells(Par(0), Par(6));
    E.CombineCells();
    EXPECT_EQ(Plain(), (test::TTexts{U"abc", U"d", U"efg", U"h"}));
    EXPECT_EQ(Cell(0)->CellWidthShare, 192);
    EXPECT_EQ(Cell(0)->CellSpan, 2);

    // Deleting selected cells removes their text and gives their room to what stays.
    Build({{U"a", U"b", U"c", U"d"}});
    E.SelectCells(Par(1), Par(2));
    // Removing "b" and "c" gives their room to "d": 255 - 64 = 191 shares starting at 64.
    E.DeleteCells();
    EXPECT_EQ(Plain(), (test::TTexts{U"a", U"d"}));
    EXPECT_EQ(Shares(0, 1), (std::vector<std::pair<int, int>>{{64, 0}, {191, 64}}));
    EXPECT_EQ(E.SelectedCellCount, 0);
    EXPECT_FALSE(Par(1)->Props.Has(paprIsSelected));
    Build({{U"a", U"b", U"c"}});
    E.SelectCells(Par(1), Par(2)); // up to the row's end
    E.DeleteCells();
    EXPECT_EQ(Plain(), (test::TTexts{U"a"}));
    SetCursor(0);
    Build({{U"a", U"b"}});
    // With no cell selected, DeleteCells removes the cursor cell, Par(0) as set by Build.
    E.DeleteCells(); // the cursor cell
    EXPECT_EQ(Plain(), (test::TTexts{U"b"}));
}

TEST_F(TCellsTest, InsertingARow) {
    Build({{U"a", U"b"}, {U"c", U"d"}}, U"x");
    // This definition is added after the table's own. The inserted row must keep the number of the
    // row it was copied from, not the latest table.
    E.NewTable("other", 0, 0, 0); // defined later: the new row still belongs to its table
    SetCursor(2, 1);
    // Passing true inserts the new row after the row of Par(2), so the two empty cells become
    // Par(3) and Par(4).
    E.InsertRow(Par(2), true);
    EXPECT_EQ(Plain(), (test::TTexts{U"x", U"a", U"b", U"", U"", U"c", U"d"}));
    EXPECT_EQ(E.CPPar, Par(3)); // the cursor was in the given cell
    EXPECT_EQ(E.CPPos, 0);
    EXPECT_EQ(E.GetTableRowCount(Par(3)), 3);
    EXPECT_EQ(Cell(4)->TableNumber, Cell(1)->TableNumber);
    EXPECT_TRUE(Par(4)->Props.Has(paprIsRightPar) && !Par(4)->Props.Has(paprIsLeftPar));
    SetCursor(0);
    // Passing false inserts the new row before the row of "c" and "d". The cursor is in Par(0),
    // outside that row, so it does not move.
    E.InsertRow(Par(6), false);
    EXPECT_EQ(E.GetTableRowCount(Par(1)), 4);
    EXPECT_EQ(E.CPPar, Par(0));
    // Nothing is inserted for a paragraph outside a table: 7 + 2 = 9 paragraphs remain.
    E.InsertRow(Par(0), false); // not a cell
    EXPECT_EQ(E.GetParCount(), 9);
}

TEST_F(TCellsTest, RowCopiesCarryTheCellFormat) {
    Build({{U"a", U"b"}});
    Cell(0)->CellWidthShare = 100;
    Cell(1)->CellWidthShare = 155;
    Cell(1)->CellStart = 100;
    Cell(1)->CellName = "n";
    Cell(1)->CellCommand = "sum";
    Cell(1)->CellFormat = 7;
    Par(1)->Props.Include(paprVertAlBottom);
    Par(1)->Props.Include(parIsProtected);
    Par(1)->Border.Kind = TBorderTypes{BlEnabled, BlLeft};
    Par(1)->IndentLeft = 120;
    Par(1)->Align = paralRight;
    Par(1)->Attr.Size = 14;
    // The new row goes after the row of Par(0). The checks below show it takes each cell's width,
    // start, name, command, format, flags, border, indent, alignment and size, but no text.
    E.InsertRow(Par(0), true);
    ASSERT_EQ(Plain(), (test::TTexts{U"a", U"b", U"", U""}));
    EXPECT_EQ(Shares(2, 3), (std::vector<std::pair<int, int>>{{100, 0}, {155, 100}}));
    const TParObjectTable* t = Cell(3);
    EXPECT_EQ(t->CellName, "n");
    EXPECT_EQ(t->CellCommand, "sum");
    EXPECT_EQ(t->CellFormat, 7u);
    EXPECT_TRUE(Par(3)->Props.Has(paprVertAlBottom));
    EXPECT_TRUE(Par(3)->Props.Has(parIsProtected));
    EXPECT_EQ(Par(3)->Border.Kind, (TBorderTypes{BlEnabled, BlLeft}));
    EXPECT_EQ(Par(3)->IndentLeft, 120);
    EXPECT_EQ(Par(3)->Align, paralRight);
    EXPECT_EQ(Par(3)->Attr.Size, 14);
    EXPECT_EQ(E.CPPar, Par(2)); // the cursor was in the row's first cell
}

TEST_F(TCellsTest, BalancingTextOverARow) {
    Build({{U"1", U"", U""}});
    TLine* line = Par(0)->FirstLine;
    for (char32_t c : std::u32string(U"23456")) {
        // Par(0) gets five more lines, "2" to "6", so it holds six lines while the other two cells
        // hold one empty line each.
        E.NewLine(line, 1);
        E.AppendToLine(Par(0), line, std::u32string(1, c), E.ActAttr);
    }
    for (int i = 0; i < 3; ++i)
        for (TLine* l = Par(i)->FirstLine; l; l = l->Next)
            l->Height = 10;
    E.CPLine = Line(0, 3);
    E.CPPos = 1;
    const int calls = E.ReformatCalls;
    // 60 pixels over three cells; the empty cells' lines count nothing.
    E.TableBalanceText(Par(0));
    EXPECT_EQ(Texts(), (test::TTexts{U"1|2", U"3|4", U"5|6||"}));
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_EQ(E.CPLine, Line(1, 1));
    EXPECT_EQ(E.ReformatCalls, calls + 1);
    // From the middle cell on, only the cells to its right take part.
    E.TableBalanceText(Par(1));
    EXPECT_EQ(Texts()[0], U"1|2");
}

TEST_F(TCellsTest, CellBordersOfASelection) {
    // The whole 2 x 2 table with only the inner lines set.
    Build({{U"a", U"b"}, {U"c", U"d"}});
    // All four cells start with only outer sides and the box flag. Setting inner lines then gives
    // each cell its top and left, and keeps the right and bottom only on the table's edges.
    const TBorderTypes outer{BlTop, BlLeft, BlRight, BLBottom, BLBox};
    for (int i = 0; i < 4; ++i)
        Par(i)->Border.Kind = outer;
    E.SelectCells(Par(0), Par(3));
    E.SetCellBorders(tsIgnore, tsIgnore, tsIgnore, tsIgnore, tsTRUE);
    EXPECT_EQ(Par(0)->Border.Kind, (TBorderTypes{BlEnabled, BlTop, BlLeft}));
    EXPECT_EQ(Par(1)->Border.Kind, (TBorderTypes{BlEnabled, BlTop, BlLeft, BlRight}));
    EXPECT_EQ(Par(2)->Border.Kind, (TBorderTypes{BlEnabled, BlTop, BlLeft, BLBottom}));
    EXPECT_EQ(Par(3)->Border.Kind, (TBorderTypes{BlEnabled, BlTop, BlLeft, BlRight, BLBottom}));
    // With no side flag left, the top-left cell has no border at all.
    for (int i = 0; i < 4; ++i)
        Par(i)->Border.Kind = TBorderTypes{BLBottom, BlRight};
    E.SetCellBorders(tsIgnore, tsIgnore, tsIgnore, tsIgnore, tsTRUE);
    EXPECT_EQ(Par(0)->Border.Kind, TBorderTypes{});
    EXPECT_EQ(Par(3)->Border.Kind, (TBorderTypes{BlEnabled, BlTop, BlLeft, BlRight, BLBottom}));

    // A block inside a row: the unselected neighbours on both sides follow its edges.
    Build({{U"a", U"b", U"c", U"d"}});
    for (int i = 0; i < 4; ++i)
        Par(i)->Border.Kind = TBorderTypes{BlEnabled, BlLeft, BlRight};
    E.SelectCells(Par(1), Par(2));
    // Only the selected cells Par(1) and Par(2) get a bottom line. Par(1) keeps its left edge and
    // Par(2) keeps its own, while Par(0) drops its right side and Par(3) drops its left side.
    E.SetCellBorders(tsTRUE, tsFALSE, tsFALSE, tsTRUE, tsFALSE);
    EXPECT_EQ(Par(0)->Border.Kind, (TBorderTypes{BlEnabled, BlLeft}));
    EXPECT_EQ(Par(1)->Border.Kind, (TBorderTypes{BlEnabled, BlLeft, BLBottom}));
    EXPECT_EQ(Par(2)->Border.Kind, (TBorderTypes{BlEnabled, BLBottom}));
    EXPECT_EQ(Par(3)->Border.Kind, (TBorderTypes{BlEnabled, BlRight}));
}

TEST_F(TCellsTest, BordersOfParagraphsWithoutACellSelection) {
    test::SetText(E, {{U"a"}, {U"b"}, {U"c"}, {U"d"}});
    Par(1)->Border.Kind = TBorderTypes{BlEnabled, BLBox, BlFinish, BlLeft};
    E.Mark_Selection(Par(2), Par(2)->FirstLine, 0, false, true);
    // The selection is marked from Par(2) back to Par(1). Both paragraphs are still changed, and
    // Par(0) is not.
    E.Mark_Selection(Par(1), Par(1)->FirstLine, 0, true, true); // reversed
    E.SetCellBorders(tsIgnore, tsTRUE, tsIgnore, tsFALSE, tsTRUE);
    EXPECT_EQ(Par(0)->Border.Kind, TBorderTypes{});
    EXPECT_EQ(Par(1)->Border.Kind, (TBorderTypes{BlEnabled, BlTop, BlLeft}));
    EXPECT_EQ(Par(2)->Border.Kind, (TBorderTypes{BlEnabled, BlTop, BlFinish}));
    // Without lines the border goes.
    E.Mark_Selection(nullptr, nullptr, 0, false, true);
    SetCursor(3);
    Par(3)->Border.Kind = TBorderTypes{BlTop};
    // With no selection, the cursor paragraph is changed. Once no line flag is left, only BlFinish
    // remains.
    E.SetCellBorders(tsIgnore, tsFALSE, tsIgnore, tsIgnore, tsIgnore);
    EXPECT_EQ(Par(3)->Border.Kind, TBorderTypes{BlFinish});
}

TEST_F(TCellsTest, CellNamesAndCommands) {
    Build({{U"a", U"b"}, {U"c", U"d"}}, U"x");
    Cell(1)->CellName = "Total";
    Cell(1)->CellCommand = "sum(a)";
    Cell(3)->CellName = "Net";
    Cell(4)->CellName = "total";
    Cell(4)->CellCommand = "sum(a)";
    TStringList list;
    // "Net" is already in the list and is not added again. "total" matches "Total" because names
    // compare ignoring case.
    list.Add("Net");
    E.GetCellCommandNames(false, list);
    EXPECT_EQ(list.Text(), "Net\nTotal\n"); // names compare ignoring case
    list.Clear();
    // With true, cell commands are collected instead of names. The command "sum(a)" is used by two
    // cells but appears once.
    E.GetCellCommandNames(true, list);
    EXPECT_EQ(list.Text(), "sum(a)\n");
}

TEST_F(TCellsTest, CellValues) {
    // 0 "x"; row 1-3; row 4-6.
    Build({{U"1", U"2", U"x"}, {U"4", U"5 ", U"6"}}, U"7");
    Cell(1)->CellName = "v";
    Cell(5)->CellName = "V";
    Cell(3)->CellName = "v";
    bool valid = false;
    // Par(0) holds "7", the paragraph before the table. The cell Par(3) holds "x", which gives 0
    // and marks the value invalid.
    EXPECT_EQ(E.GetParValue(Par(0), valid), 7);
    EXPECT_TRUE(valid);
    EXPECT_EQ(E.GetParValue(Par(3), valid), 0);
    EXPECT_FALSE(valid);
    int count = 0;
    // The cells named v or V, in any case, hold "1", "5 " and "x". The trailing space still reads
    // as 5, so the sum is 1 + 5 = 6 over two counted cells.
    EXPECT_EQ(E.GetValueForVar("V", count), 6); // "x" is no number
    EXPECT_EQ(count, 2);

    EXPECT_EQ(E.GetLeftParValue(1), 0); // no cell being calculated
    E.CalcCell = Par(5);
    // From the cell being calculated, Par(5): one cell to the left is "4", -1 reaches "6" on the
    // right, and 2 to the left runs past the row's start and gives 0.
    EXPECT_EQ(E.GetLeftParValue(1), 4);
    EXPECT_EQ(E.GetLeftParValue(-1), 6);
    EXPECT_EQ(E.GetLeftParValue(2), 0); // beyond the row
    // One row up from Par(5) is Par(2), which holds "2". Two rows up lies outside the table and
    // gives 0.
    EXPECT_EQ(E.GetPreviousRowValue(1), 2);
    EXPECT_EQ(E.GetPreviousRowValue(2), 0);
    E.CalcCell = nullptr;
}

TEST_F(TCellsTest, RecalculatingCells) {
    EXPECT_TRUE(E.RecalcText()); // no calculation installed: nothing to do
    Build({{U"1", U"2", U"old"}, {U"a", U"b", U"c"}});
    Cell(0)->CellName = "a";
    Cell(1)->CellName = "b";
    Cell(2)->CellCommand = "a+b";
    Cell(5)->CellCommand = "fail";
    Par(2)->FirstLine->Attrs[0].Size = 30;
    std::vector<std::string> sheet, commands;
    // These hooks are global, which is why both are reset right after RecalcText, before any check
    // can stop the test.
    RteCalcSheetHook = [&](TRteRTFTextIo*, TStringList& lines) {
        for (int i = 0; i < lines.Count(); ++i)
            sheet.push_back(lines[i]);
    };
    RteCalcCellHook = [&](TRteRTFTextIo* engine, const std::string& command, std::string& text,
                          std::array<std::uint32_t, 2>& value, std::uint32_t) {
        commands.push_back(command);
        if (command == "fail")
            throw std::runtime_error("bad formula");
        // The hook reads the two cells left of Par(2) through the engine. This relies on
        // RecalcText setting CalcCell to the cell being calculated: 1 + 2 = 3.
        text = std::to_string(int(engine->GetLeftParValue(1) + engine->GetLeftParValue(2)));
        value = {3, 0};
        return true;
    };
    const bool ok = E.RecalcText();
    RteCalcSheetHook = nullptr;
    RteCalcCellHook = nullptr;
    // The thrown exception does not escape RecalcText. It shows up as a false result, with the
    // cell "a+b" already updated.
    EXPECT_FALSE(ok);
    EXPECT_EQ(sheet, (std::vector<std::string>{"a:=0.0", "b:=0.0"}));
    EXPECT_EQ(commands, (std::vector<std::string>{"a+b", "fail"}));
    EXPECT_EQ(Plain()[2], U"3");
    // The new text "3" keeps the old text's size of 30.
    EXPECT_EQ(Par(2)->FirstLine->Attrs[0].Size, 30);
    EXPECT_EQ(Cell(2)->CellValue[0], 3u);
    EXPECT_EQ(E.CalcCell, nullptr);
    // The failing cell is selected and holds the cursor.
    EXPECT_EQ(E.CPPar, Par(5));
    EXPECT_TRUE(Par(5)->Props.Has(paprIsSelected));
    EXPECT_EQ(E.SelectedCellCount, 1);
    EXPECT_EQ(Plain()[5], U"c");
}

} // namespace
} // namespace kx
