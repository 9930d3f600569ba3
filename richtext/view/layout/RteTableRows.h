// Walking the cells of a table row: a row is a run of cell paragraphs joined by their
// paprIsLeftPar and paprIsRightPar marks.
#pragma once

#include "richtext/model/store/RteTypes.h"

namespace kx {

inline bool RteIsCell(const TParagraph* p) {
    return p && p->Props.Has(paprIsTable);
}

// The first cell of the row of a cell.
inline TParagraph* RteRowStart(TParagraph* p) {
    while (p->Props.Has(paprIsRightPar) && RteIsCell(p->Prev))
        p = p->Prev;
    return p;
}

// The last cell of the row of a cell.
inline TParagraph* RteRowEnd(TParagraph* p) {
    while (p->Props.Has(paprIsLeftPar) && RteIsCell(p->Next))
        p = p->Next;
    return p;
}

} // namespace kx
