/*
 * Tracks which declared columns each table row has used, one string per row, with 'o' for free and
 * 'x' for taken. FindColNum and AddCell first grow the list to cover the rows they touch, so rows
 * can be asked about in any order. AddCell marks columns from the first row's first free column,
 * across every spanned row, and narrows ColSpan to what the rows could give.
 */
#include "html/parser/CellManager.h"

#include "html/document/HtmlTable.h"

#include <algorithm>

namespace kx {

// New rows are all free and as wide as the ColInfo count. With no table or no ColInfo they are
// empty strings, so every row counts as full.
void TCellManager::AddRowsTo(int count) {
    const int cols = Table && Table->ColInfo ? Table->ColInfo->Count() : 0;
    while (Count() < count)
        Add(std::string(static_cast<std::size_t>(cols), 'o'));
}

int TCellManager::FindColNum(int row) {
    AddRowsTo(row + 1);
    const std::size_t p = Strings(row).find('o');
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

void TCellManager::AddCell(int row, TCellObj* cellObj) {
    if (!cellObj)
        return;
    // Example: a ColSpan 3 cell placed where columns 2 and 3 are free but column 4 is taken marks
    // 2 and 3, and its ColSpan becomes 2.
    AddRowsTo(row + cellObj->RowSpan);
    const std::size_t c = Strings(row).find('o');
    if (c == std::string::npos)
        return;
    for (int r = row; r < row + cellObj->RowSpan; ++r) {
        std::string s = Strings(r);
        int marked = 0;
        for (std::size_t k = c; k < s.size() && static_cast<int>(k - c) < cellObj->ColSpan && s[k] == 'o';
             ++k) {
            s[k] = 'x';
            ++marked;
        }
        Put(r, s);
        // The columns this row could not give are taken off the cell's span.
        cellObj->ColSpan = std::max(1, marked);
    }
}

} // namespace kx
