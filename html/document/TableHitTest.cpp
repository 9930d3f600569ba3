// What a table answers about points and positions. A point is looked up in the cell whose box
// holds it (columns from the table's draw x, rows from each cell's draw y); the other questions
// go through the cells in row order, backwards for backward search.
#include "html/document/HtmlTable.h"
#include "html/document/SectionList.h"

namespace kx {

// Returns null for a point above ContentTop, at or below ContentBot, or outside DrawX to DrawX +
// TableWidth. Inside, each row's column edges are rebuilt from Widths, and a cell's box is tested
// against the DrawYY its last draw stored. For example, with DrawX 10, CellSpacing 2 and Widths
// {50, 60}, the second cell's left edge is 60, and it holds x from 62 up to but not including 60 +
// Wd.
TCell* ThtmlTable::CellAtPoint(int x, int y) {
    if (y < ContentTop || y >= ContentBot || x < DrawX || x > DrawX + TableWidth)
        return nullptr;
    for (int r = 0; r < Rows.Count(); ++r) {
        const TCellList& row = *Rows[r];
        int left = DrawX;
        for (int j = 0; j < row.Count(); ++j) {
            TCellObj* cell = row[j];
            // The cell's box as drawn: the spacing before it belongs to no cell.
            if (cell && cell->Cell && x >= left + CellSpacing && x < left + cell->Wd &&
                y >= cell->Cell->DrawYY + CellSpacing && y < cell->Cell->DrawYY + cell->Ht)
                return cell->Cell.get();
            if (j < static_cast<int>(Widths.size()))
                left += Widths[static_cast<std::size_t>(j)];
        }
    }
    return nullptr;
}

// Visits rows in order and each row's cells left to right, or last row first and right to left
// when backwards. Empty slots and objects without a cell are skipped. The walk stops at the first
// cell for which fn returns true, and that true is returned.
template <class Fn> bool ThtmlTable::AnyCell(bool backwards, Fn fn) {
    const int rows = Rows.Count();
    for (int ri = 0; ri < rows; ++ri) {
        const TCellList& row = *Rows[backwards ? rows - 1 - ri : ri];
        const int n = row.Count();
        for (int ci = 0; ci < n; ++ci) {
            TCellObj* cell = row[backwards ? n - 1 - ci : ci];
            if (cell && cell->Cell && fn(*cell->Cell))
                return true;
        }
    }
    return false;
}

// Only the cell under the point is asked; a point in spacing or outside the table gives 0.
TguResultSet ThtmlTable::GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                                TImageFormControlObj*& formControl, std::string& aTitle) {
    TCell* cell = CellAtPoint(x, y);
    return cell ? cell->GetURL(canvas, x, y, urlTarg, formControl, aTitle) : 0;
}

bool ThtmlTable::PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy) {
    TCell* cell = CellAtPoint(x, y);
    return cell && cell->PtInObject(x, y, obj, ix, iy);
}

// -1 when no cell holds the point.
int ThtmlTable::FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText) {
    TCell* cell = CellAtPoint(x, y);
    return cell ? cell->FindCursor(canvas, x, y, xr, yr, caretHt, inText) : -1;
}

// An empty table, or a cursor past its last position, places nothing; otherwise the first cell in
// row order that places the cursor answers.
bool ThtmlTable::CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) {
    if (Len == 0 || cursor > StartCurs + Len)
        return false;
    return AnyCell(false, [&](TCell& cell) { return cell.CursorToXY(canvas, cursor, x, y); });
}

// Both ends of StartCurs to StartCurs + Len are accepted; the first cell that finds the position
// answers.
bool ThtmlTable::GetChAtPos(int pos, char16_t& ch, TIDObject*& obj) {
    if (Len == 0 || pos < StartCurs || pos > StartCurs + Len)
        return false;
    return AnyCell(false, [&](TCell& cell) { return cell.GetChAtPos(pos, ch, obj); });
}

// The first cell whose result is not negative wins. If none does, the last cell's result is
// returned, or -1 for a table without cells.
int ThtmlTable::FindString(int from, const std::u16string& toFind, bool matchCase) {
    int result = -1;
    AnyCell(false, [&](TCell& cell) { return (result = cell.FindString(from, toFind, matchCase)) >= 0; });
    return result;
}

// The same search from the last row's last cell backwards, so the match nearest the table's end is
// found first.
int ThtmlTable::FindStringR(int from, const std::u16string& toFind, bool matchCase) {
    int result = -1;
    AnyCell(true, [&](TCell& cell) { return (result = cell.FindStringR(from, toFind, matchCase)) >= 0; });
    return result;
}

int ThtmlTable::FindSourcePos(int docPos) {
    int result = -1;
    AnyCell(false, [&](TCell& cell) { return (result = cell.FindSourcePos(docPos)) >= 0; });
    return result;
}

// prev picks both the direction of the walk and the cell's own search direction.
int ThtmlTable::FindDocPos(int sourcePos, bool prev) {
    int result = -1;
    AnyCell(prev, [&](TCell& cell) { return (result = cell.FindDocPos(sourcePos, prev)) >= 0; });
    return result;
}

// The lambda always answers false, so every cell copies its part.
void ThtmlTable::CopyToClipboard() {
    AnyCell(false, [](TCell& cell) {
        cell.CopyToClipboard();
        return false;
    });
}

} // namespace kx
