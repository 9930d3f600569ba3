// Operations on the cells of table rows.
#include "richtext/model/ParObject.h"
#include "richtext/model/RteRTFTextIo.h"

#include <algorithm>

namespace kx {

// Removes a cell from its row by merging it with a neighbour: the lines of the following cell are
// moved into it and that paragraph is freed. A row's last cell is first replaced by its left
// neighbour. When the cell then lacks paprIsLeftPar or has no following paragraph, only BlEnabled
// is cleared from its border.
void TRteRTFTextIo::DeleteCell(TParagraph* cell) {
    if (!cell || !cell->Props.Has(paprIsTable))
        return;
    // Moves the cursor and the selection ends on a paragraph to the start of another one.
    auto moveMarks = [this](TParagraph* from, TParagraph* to) {
        if (CPPar == from) {
            CPPar = to;
            CPLine = to->FirstLine;
            CPPos = 0;
        }
        if (SelPar1 == from) {
            SelPar1 = to;
            SelLine1 = to->FirstLine;
            SelPos1 = 0;
        }
        if (SelPar2 == from) {
            SelPar2 = to;
            SelLine2 = to->FirstLine;
            SelPos2 = 0;
        }
    };
    // A row's last cell is merged with its left neighbour.
    if (cell->Props.Has(paprIsRightPar) && !cell->Props.Has(paprIsLeftPar) && cell->Prev) {
        moveMarks(cell, cell->Prev);
        cell = cell->Prev;
    }
    TParagraph* next = cell->Next;
    if (!cell->Props.Has(paprIsLeftPar) || !next) {
        cell->Border.Kind.Exclude(BlEnabled);
        return;
    }
    // The marks on next are moved to the start of the cell because next is freed below.
    moveMarks(next, cell);
    TLine* last = Get_LastLine(cell);
    last->Next = next->FirstLine;
    next->FirstLine->Prev = last;
    // Detaches the moved lines from next so that they stay with the cell when next is freed.
    next->FirstLine = nullptr;
    if (next->Border.Kind.Has(BlRight))
        cell->Border.Kind.Include(BlRight);
    else
        cell->Border.Kind.Exclude(BlRight);
    // The merged cell stays a left part only if the absorbed cell was one.
    if (!next->Props.Has(paprIsLeftPar))
        cell->Props.Exclude(paprIsLeftPar);
    // The share is read now because next's data is gone after FreeParagraphData.
    const TParObjectTable* gone = FindParObjectTable(next);
    const int share = gone ? gone->CellWidthShare : 0;
    cell->Next = next->Next;
    if (next->Next)
        next->Next->Prev = cell;
    FreeParagraphData(next);
    TParObjectTable* data = GetParObjectTable(cell);
    // The share is capped at the byte's range: shares of 100 and 200 give 255.
    data->CellWidthShare = std::uint8_t(std::min(data->CellWidthShare + share, 255));
    // The span is counted in the low four bits and stops at 15; the upper bits stay as they are.
    if ((data->CellSpan & 0x0F) < 0x0F)
        ++data->CellSpan;
    MarkForReformat(cell);
    PageCountValid = false;
}

} // namespace kx
