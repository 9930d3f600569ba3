// Selecting by numbers: absolute character positions, pages, table rows and table columns. Lines
// in the selection carry their selection mark; the lines whose mark changed are painted anew.
#include "richtext/view/layout/RteRTFTextPaint.h"
#include "richtext/view/layout/RteTableRows.h"

#include "richtext/model/store/ParObject.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

// The selection marks of every line, to find the lines a new selection changed.
std::vector<TLineFlags> LineMarks(TParagraph* first) {
    // Marks are recorded in paragraph and line order. PaintChangedLines compares them by the same
    // index, which matches only while no line was added or removed in between.
    std::vector<TLineFlags> marks;
    for (TParagraph* p = first; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            marks.push_back(l->Flags & TLineFlags{listIsSelected, listIsInverted});
    return marks;
}

// Paints the lines whose selection marks changed, and the selected ones.
void PaintChangedLines(TRteRTFTextPaint& e, const std::vector<TLineFlags>& before) {
    // Lines beyond the recorded count are painted as changed. Selected lines are painted even when
    // their mark is unchanged.
    std::size_t n = 0;
    for (TParagraph* p = e.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next, ++n)
            if (n >= before.size() || before[n] != (l->Flags & TLineFlags{listIsSelected, listIsInverted}) ||
                l->Flags.Has(listIsSelected))
                e.Paint_line(p, l);
}

void ClearLineMarks(TParagraph* first) {
    for (TParagraph* p = first; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            l->Flags.Exclude(listIsSelected);
            l->Flags.Exclude(listIsInverted);
        }
}

// No selection: no line marks, no ends.
void ClearSelection(TRteRTFTextPaint& e) {
    // Every line's marks and both selection ends are reset. Cell marks are left alone.
    ClearLineMarks(e.FirstPar);
    e.SelReversed = false;
    e.SelPar1 = e.SelPar2 = nullptr;
    e.SelLine1 = e.SelLine2 = nullptr;
    e.SelPos1 = e.SelPos2 = 0;
}

// No cell is selected.
void ClearCellSelection(TRteRTFTextPaint& e) {
    // paprIsSelected is removed from every paragraph, not only from table cells.
    for (TParagraph* p = e.FirstPar; p; p = p->Next)
        p->Props.Exclude(paprIsSelected);
    e.SelCellCount = 0;
}

// A cell selection runs from the start of cell first to the end of cell last.
void SetCellSelectionEnds(TRteRTFTextPaint& e, TParagraph* first, TParagraph* last) {
    e.SelPar1 = first;
    e.SelLine1 = first->FirstLine;
    e.SelPos1 = 0;
    e.SelPar2 = last;
    e.SelLine2 = e.Get_LastLine(last);
    // A last paragraph without lines gives end position 0.
    e.SelPos2 = e.SelLine2 ? e.SelLine2->Len : 0;
    e.SelReversed = false;
}

// The cursor goes to the selection's end, when there is one.
void CursorToSelectionEnd(TRteRTFTextPaint& e) {
    // Without an end the cursor stays where it was.
    if (!e.SelPar2)
        return;
    e.CPPar = e.SelPar2;
    e.CPLine = e.SelLine2;
    e.CPPos = e.SelPos2;
}

} // namespace

// All four ends must be set; otherwise the result is false and pos and len stay 0.
bool TRteRTFTextPaint::GetSelPosLen(int& pos, int& len) {
    pos = len = 0;
    if (!SelPar1 || !SelPar2 || !SelLine1 || !SelLine2)
        return false;
    int a = 0, b = 0, lineNo = 0, parNo = 0, inPar = 0;
    InternGetPosition(a, lineNo, parNo, inPar, SelPar1, SelLine1, SelPos1);
    InternGetPosition(b, lineNo, parNo, inPar, SelPar2, SelLine2, SelPos2);
    // Order does not matter. Example: ends at 50 and 20 give pos 20 and len 30.
    pos = std::min(a, b);
    len = std::abs(b - a);
    return true;
}

void TRteRTFTextPaint::SetSelPos(int pos) {
    FSelPos = pos;
    FSelPosGiven = true;
    TParagraph* p = nullptr;
    TLine* l = nullptr;
    int i = 0;
    // The active attribute becomes that of the character at pos, when one exists there.
    if (InternSetPosition(pos, 0, 0, 0, p, l, i) && l && l->HasAttrs() && i < l->Len)
        ActAttr = l->Attrs[std::size_t(i)];
    // Position and length are applied together once both have been given, in either order.
    // Example: SetSelPos(10) then SetSelLen(5) calls SetSelPosLen(10, 5) and clears both flags.
    if (FSelLenGiven) {
        FSelPosGiven = FSelLenGiven = false;
        SetSelPosLen(FSelPos, FSelLen);
    }
}

void TRteRTFTextPaint::SetSelLen(int len) {
    FSelLen = len;
    FSelLenGiven = true;
    if (FSelPosGiven) {
        FSelPosGiven = FSelLenGiven = false;
        SetSelPosLen(FSelPos, FSelLen);
    }
}

void TRteRTFTextPaint::SetSelPosLen(int pos, int len) {
    const std::vector<TLineFlags> before = LineMarks(FirstPar);
    ClearSelection(*this);
    // A zero or negative length, or a negative pos, leaves no selection. The changed lines are
    // still painted.
    if (len > 0 && pos >= 0) {
        const int endPos = pos + len;
        int start = 0; // position of the current line's first character
        TParagraph* lastPar = nullptr;
        TLine* lastLine = nullptr;
        for (TParagraph* p = FirstPar; p && !SelPar2; p = p->Next) {
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                lastPar = p;
                lastLine = l;
                const int end = start + l->Len;
                // A position at a line's end belongs to the next line, unless the line is the last
                // of its paragraph. Example: lines of 5 and 3 characters and pos 5 start at index
                // 0 of the second line.
                if (!SelPar1 && pos <= end && !(pos == end && l->Next)) {
                    SelPar1 = p;
                    SelLine1 = l;
                    SelPos1 = pos - start;
                }
                if (SelPar1) {
                    l->Flags.Include(listIsSelected);
                    // The break leaves the line loop; the paragraph loop stops because SelPar2 is
                    // now set.
                    if (endPos <= end) {
                        SelPar2 = p;
                        SelLine2 = l;
                        SelPos2 = endPos - start;
                        break;
                    }
                }
                start = end;
            }
            // Each paragraph end counts one position. Example: with paragraphs "ab" and "cd",
            // position 3 is the "c".
            ++start; // the paragraph's end
        }
        if (SelPar1 && !SelPar2 && lastLine) {
            // A range beyond the text ends at its last line.
            SelPar2 = lastPar;
            SelLine2 = lastLine;
            SelPos2 = lastLine->Len;
        }
        CursorToSelectionEnd(*this);
    }
    PaintChangedLines(*this, before);
    EditState();
}

// Also refreshes the edit state, which GetSectionPages alone does not.
void TRteRTFTextPaint::SetSelectedPages(int first, int last) {
    GetSectionPages(first, last);
    EditState();
}

void TRteRTFTextPaint::GetSectionPages(int first, int last) {
    // The range is [first, last) after ordering. Equal values select one page. Example: first 2,
    // last 4 selects pages 2 and 3.
    if (first > last)
        std::swap(first, last);
    if (first == last)
        last = first + 1;
    const std::vector<TLineFlags> before = LineMarks(FirstPar);
    ClearSelection(*this);
    int page = 1;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        // Pages count from 1. A new-page paragraph other than the first, and each line with
        // listAutoNewPage, starts the next page.
        if (p->Props.Has(paprNewPage) && p != FirstPar)
            ++page;
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (l->Flags.Has(listAutoNewPage))
                ++page;
            if (page < first || page >= last)
                continue;
            if (!SelPar1) {
                SelPar1 = p;
                SelLine1 = l;
                SelPos1 = 0;
            }
            l->Flags.Include(listIsSelected);
            SelPar2 = p;
            SelLine2 = l;
            SelPos2 = l->Len;
        }
    }
    CursorToSelectionEnd(*this);
    PaintChangedLines(*this, before);
}

void TRteRTFTextPaint::SelectThisRow(TParagraph* par, int count) {
    ClearCellSelection(*this);
    // Rows are selected only when par is a cell. Otherwise the cell marks are just cleared and
    // repainted.
    TParagraph* row = RteIsCell(par) ? RteRowStart(par) : nullptr;
    for (int n = 0; row && n < count; ++n) {
        TParagraph* end = RteRowEnd(row);
        for (TParagraph* c = row;; c = c->Next) {
            c->Props.Include(paprIsSelected);
            ++SelCellCount;
            if (c == end)
                break;
        }
        // The selection runs from the first row's start to the current row's end, so after n rows
        // it spans all of them.
        SetCellSelectionEnds(*this, n == 0 ? row : SelPar1, end);
        // Selection stops early when the paragraph after a row is not a cell.
        row = RteIsCell(end->Next) ? end->Next : nullptr;
    }
    RePaint();
}

void TRteRTFTextPaint::SelectThisColumn(TParagraph* par) {
    if (!RteIsCell(par)) {
        // Outside a table, a repaint happens only when cells were selected.
        if (SelCellCount > 0) {
            ClearCellSelection(*this);
            RePaint();
        }
        return;
    }
    ClearCellSelection(*this);
    const TParObjectTable* own = GetParObjectTable(par);
    const int share = own->CellWidthShare, start = own->CellStart;
    TParagraph* rowStart = RteRowStart(par);
    int column = 0;
    // The column is par's index among the cells of its row.
    for (TParagraph* c = rowStart; c != par; c = c->Next)
        ++column;
    // The cell of the column in a row, when it has the same width and start.
    auto cellOf = [&](TParagraph* row) -> TParagraph* {
        TParagraph* c = row;
        for (int i = 0; i < column && c; ++i)
            c = c->Props.Has(paprIsLeftPar) && RteIsCell(c->Next) ? c->Next : nullptr;
        if (!c)
            return nullptr;
        const TParObjectTable* t = GetParObjectTable(c);
        // A cell of different width share or start ends the column.
        return t->CellWidthShare == share && t->CellStart == start ? c : nullptr;
    };
    TParagraph* top = par;
    // The column grows up row by row until a row has no matching cell or the paragraph before is
    // not a cell. The loop below it grows it down the same way.
    for (TParagraph* row = rowStart; RteIsCell(row->Prev);) {
        row = RteRowStart(row->Prev);
        TParagraph* c = cellOf(row);
        if (!c)
            break;
        top = c;
    }
    TParagraph* bottom = par;
    for (TParagraph* row = rowStart; RteIsCell(RteRowEnd(row)->Next);) {
        row = RteRowEnd(row)->Next;
        TParagraph* c = cellOf(row);
        if (!c)
            break;
        bottom = c;
    }
    // Every row from top's to bottom's is visited, and its matching cell is marked and counted.
    for (TParagraph* row = RteRowStart(top);; row = RteRowEnd(row)->Next) {
        if (TParagraph* c = cellOf(row)) {
            c->Props.Include(paprIsSelected);
            ++SelCellCount;
        }
        if (row == RteRowStart(bottom))
            break;
    }
    SetCellSelectionEnds(*this, top, bottom);
    RePaint();
}

} // namespace kx
