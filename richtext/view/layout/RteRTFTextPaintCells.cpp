// Changing the width of a table cell: its share of the row moves to or from the next cell, for one
// cell or for the whole column of equal cells.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"

#include <cmath>
#include <vector>

namespace kx {

namespace {

TParagraph* RowStart(TParagraph* cell) {
    while (cell && cell->Props.Has(paprIsRightPar) && cell->Prev)
        cell = cell->Prev;
    return cell;
}

int ColumnInRow(TParagraph* cell) {
    int n = 0;
    for (TParagraph* p = RowStart(cell); p && p != cell; p = p->Next)
        ++n;
    return n;
}

TParagraph* CellInRow(TParagraph* rowStart, int column) {
    TParagraph* p = rowStart;
    for (int i = 0; p && i < column; ++i)
        p = p->Props.Has(paprIsLeftPar) ? p->Next : nullptr;
    return p;
}

TParagraph* NextRow(TParagraph* cell) {
    while (cell && cell->Props.Has(paprIsLeftPar))
        cell = cell->Next;
    TParagraph* next = cell ? cell->Next : nullptr;
    return next && next->Props.Has(paprIsTable) ? next : nullptr;
}

TParagraph* PriorRow(TParagraph* cell) {
    TParagraph* start = RowStart(cell);
    TParagraph* prev = start ? start->Prev : nullptr;
    return prev && prev->Props.Has(paprIsTable) ? RowStart(prev) : nullptr;
}

} // namespace

int TRteRTFTextPaint::Set_CellWidth(TParagraph* par, int newWidth, bool wholeColumn) {
    if (!par || !par->Props.Has(paprIsLeftPar) || !par->Next || !par->Next->Props.Has(paprIsTable))
        return 0;
    TValueScope<bool> resizing(CellResizing, true);

    auto width = [this](TParagraph* cell) { return ParBorderRight(cell, true) - ParBorderLeft(cell, true); };
    TParObjectTable* own = GetParObjectTable(par);
    if (own->CellWidthShare == 0)
        own->CellWidthShare = 1;
    const int before = width(par);
    int units = before / own->CellWidthShare;
    if (units <= 0)
        units = 1;
    const int d = newWidth - before;
    // Shrinking rounds to the nearest share, growing takes only whole shares.
    const int k = d < 0 ? int(Round(double(-d) / units)) : d / units;
    const bool shrink = d < 0;

    // The cell and its right neighbour exchange k shares; the shrinking one keeps at least one.
    auto possible = [&](TParagraph* cell) {
        if (!cell || !cell->Props.Has(paprIsLeftPar) || !cell->Next || !cell->Next->Props.Has(paprIsTable))
            return false;
        TParObjectTable* t = GetParObjectTable(cell);
        TParObjectTable* n = GetParObjectTable(cell->Next);
        return k > 0 && k < (shrink ? t->CellWidthShare : n->CellWidthShare);
    };
    auto apply = [&](TParagraph* cell) {
        TParObjectTable* t = GetParObjectTable(cell);
        TParObjectTable* n = GetParObjectTable(cell->Next);
        const int s = shrink ? -k : k;
        t->CellWidthShare = std::uint8_t(t->CellWidthShare + s);
        n->CellWidthShare = std::uint8_t(n->CellWidthShare - s);
        n->CellStart = std::uint8_t(n->CellStart + s);
        cell->Props.Include(paprMustReformat);
        cell->Next->Props.Include(paprMustReformat);
        if (cell->Prev)
            cell->Prev->Props.Include(paprMustReformat);
    };
    if (!possible(par))
        return 0;

    if (wholeColumn) {
        // The cells above and below in the same column that have the same start and width.
        const int column = ColumnInRow(par);
        const std::uint8_t share = own->CellWidthShare, start = own->CellStart;
        std::vector<TParagraph*> cells;
        for (int dir = 0; dir < 2; ++dir)
            for (TParagraph* row = dir == 0 ? PriorRow(par) : NextRow(par); row;
                 row = dir == 0 ? PriorRow(row) : NextRow(row)) {
                TParagraph* cell = CellInRow(row, column);
                if (!cell)
                    break;
                const TParObjectTable* t = GetParObjectTable(cell);
                if (t->CellWidthShare != share || t->CellStart != start)
                    break;
                cells.push_back(cell);
            }
        for (TParagraph* cell : cells)
            if (possible(cell))
                apply(cell);
    }
    apply(par);
    Reformat(true);
    RePaint();
    return width(par) - before;
}

} // namespace kx
