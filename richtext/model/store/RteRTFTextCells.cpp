// Operations on table rows and cells: walking rows and columns, cell selections, splitting, merging,
// emptying and resizing cells, inserting rows, balancing text over a row and setting cell borders.
//
// A row is a run of cell paragraphs: paprIsLeftPar marks a cell with a neighbour on its right,
// paprIsRightPar one with a neighbour on its left. Each cell's data gives its start and width as
// shares out of 255 of the row.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ParProps.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Arith.h"
#include "platform/core/StringList.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kx {

namespace {

// A null pointer counts as no cell, so walks stop at the ends of the text and at paragraphs
// outside a table.
bool IsCell(const TParagraph* p) {
    return p && p->Props.Has(paprIsTable);
}

// Follows Prev while the cell has a left neighbour, stopping at the row's first cell or at the
// first paragraph of the text.
TParagraph* RowStart(TParagraph* p) {
    while (p->Props.Has(paprIsRightPar) && p->Prev)
        p = p->Prev;
    return p;
}

// Counterpart of RowStart: follows Next while the cell has a right neighbour.
TParagraph* RowEnd(TParagraph* p) {
    while (p->Props.Has(paprIsLeftPar) && p->Next)
        p = p->Next;
    return p;
}

// The cell to the right in the same row; nil at the row's end.
TParagraph* RightNeighbour(TParagraph* p) {
    return p->Props.Has(paprIsLeftPar) && IsCell(p->Next) ? p->Next : nullptr;
}

// Whether a row's last cell, which merges to the left.
bool IsLastOfRow(const TParagraph* p) {
    return p->Props.Has(paprIsRightPar) && !p->Props.Has(paprIsLeftPar) && p->Prev;
}

// tsIgnore, or any state other than tsTRUE and tsFALSE, leaves the side as it is.
void Apply(TBorderTypes& kind, TOneBorderType side, TThreeState state) {
    if (state == tsTRUE)
        kind.Include(side);
    else if (state == tsFALSE)
        kind.Exclude(side);
}

// A kind that holds no line but only its enabling bit means no border.
void DropBareBorder(TBorderTypes& kind) {
    if (kind == TBorderTypes{BlEnabled})
        kind = TBorderTypes{};
}

} // namespace

// ---- navigation -----------------------------------------------------------------------------------------

TParagraph* TRteRTFTextIo::MoveToPriorRow(TParagraph* cell) const {
    // The paragraph before this row's first cell belongs to a previous row only if it has a left
    // neighbour, that is, if it is the last cell of a row with more than one cell. Otherwise the
    // table starts here and the result is null.
    if (!IsCell(cell))
        return nullptr;
    TParagraph* p = RowStart(cell)->Prev;
    if (!p || !p->Props.Has(paprIsRightPar))
        return nullptr;
    return RowStart(p);
}

// Skips the rest of the row over cells that have a left neighbour. The paragraph after them counts
// as the start of the next row only if it has a right neighbour.
TParagraph* TRteRTFTextIo::MoveToNextRow(TParagraph* cell) const {
    if (!IsCell(cell))
        return nullptr;
    TParagraph* p = cell;
    while (p->Next && p->Next->Props.Has(paprIsRightPar))
        p = p->Next;
    p = p->Next;
    return p && p->Props.Has(paprIsLeftPar) ? p : nullptr;
}

// Column 0 is the row's first cell. A negative column, or one past the row's end, gives null.
TParagraph* TRteRTFTextIo::MoveToColInRow(TParagraph* cell, int n) const {
    if (!IsCell(cell) || n < 0)
        return nullptr;
    TParagraph* p = RowStart(cell);
    for (; n > 0; --n) {
        p = RightNeighbour(p);
        if (!p)
            return nullptr;
    }
    return p;
}

// Zero-based: the count of cells to the left of this one. A paragraph that is not a cell gives -1.
int TRteRTFTextIo::GetColNumberInRow(TParagraph* cell) const {
    if (!IsCell(cell))
        return -1;
    int n = 0;
    for (TParagraph* p = cell; p->Props.Has(paprIsRightPar) && p->Prev; p = p->Prev)
        ++n;
    return n;
}

// Counts the cells of the row that holds this cell, not of the whole table.
int TRteRTFTextIo::GetTableColCount(TParagraph* cell) const {
    if (!IsCell(cell))
        return 0;
    int n = 1;
    for (TParagraph* p = RowStart(cell); (p = RightNeighbour(p)) != nullptr;)
        ++n;
    return n;
}

// Zero-based row index, found by counting the rows above this one.
int TRteRTFTextIo::GetRowNumberInTable(TParagraph* cell) const {
    if (!IsCell(cell))
        return -1;
    int n = 0;
    for (TParagraph* p = MoveToPriorRow(cell); p; p = MoveToPriorRow(p))
        ++n;
    return n;
}

int TRteRTFTextIo::GetTableRowCount(TParagraph* cell) const {
    if (!IsCell(cell))
        return 0;
    int n = 1;
    // MoveToRowInTable(cell, 0) returns the table's first row, so the count covers the whole
    // table.
    for (TParagraph* p = MoveToRowInTable(cell, 0); (p = MoveToNextRow(p)) != nullptr;)
        ++n;
    return n;
}

// Climbs to the first row, then goes n rows down; an n past the last row gives null.
TParagraph* TRteRTFTextIo::MoveToRowInTable(TParagraph* cell, int n) const {
    if (!IsCell(cell))
        return nullptr;
    TParagraph* p = RowStart(cell);
    for (TParagraph* q = MoveToPriorRow(p); q; q = MoveToPriorRow(q))
        p = q;
    for (; p && n > 0; --n)
        p = MoveToNextRow(p);
    return p;
}

// Converts the cell's share out of 255 into twips of the room that TableRoom reports. For example,
// room 9000 and share 85 give MulDiv(9000, 85, 255) = 3000. Paragraphs outside a table get the
// whole TableWidthTw.
int TRteRTFTextIo::GetTableCellWidth(TParagraph* par) {
    if (!IsCell(par))
        return TableWidthTw;
    int room = 0, offset = 0;
    const TParObjectTable* t = GetParObjectTable(par);
    TableRoom(t, room, offset);
    return MulDiv(room, t->CellWidthShare, 255);
}

// From a cell, the target is the cell of the adjacent row whose span covers this cell's start, or
// the plain paragraph next to the row. From a plain paragraph, only moving up into a table is
// handled, landing in that row's first cell. Returns false when there is nowhere to go.
bool TRteRTFTextIo::MoveOneRow(bool up) {
    TParagraph* cur = CPPar;
    if (!cur)
        return false;
    TParagraph* target = nullptr;
    if (IsCell(cur)) {
        const int s = GetParObjectTable(cur)->CellStart;
        TParagraph* p = up ? RowStart(cur)->Prev : RowEnd(cur)->Next;
        if (!p)
            return false;
        if (IsCell(p)) {
            // The cell of the other row that covers the start of this one.
            for (p = RowStart(p); p; p = RightNeighbour(p)) {
                const TParObjectTable* t = GetParObjectTable(p);
                // Shares are compared, so rows split differently still line up. For example, start
                // 100 falls in a cell with start 85 and width 85, which covers 85 to 169.
                if (t->CellStart <= s && s < t->CellStart + t->CellWidthShare) {
                    target = p;
                    break;
                }
            }
            if (!target)
                return false;
        } else {
            target = p;
        }
    } else {
        if (!up || !IsCell(cur->Prev))
            return false;
        target = RowStart(cur->Prev);
    }
    CPPar = target;
    // Moving up enters the target at its last line, moving down at its first. The column is kept
    // but clamped to the new line's length.
    CPLine = up ? Get_LastLine(target) : target->FirstLine;
    CPPos = std::clamp(CPPos, 0, int(CPLine->Len));
    return true;
}

// ---- selection ------------------------------------------------------------------------------------------

bool TRteRTFTextIo::SelectCells(TParagraph* cell1, TParagraph* cell2) {
    // Drops any earlier selection first, even when the call then fails. Then it selects the
    // rectangle of cells spanned by cell1 and cell2, in either order. Returns false if the two are
    // not in one run of consecutive cells.
    ClearAllSelectionFlags();
    if (!IsCell(cell1) || !IsCell(cell2))
        return false;
    // True if `to` can be reached from `from` through consecutive cells, which tells which of the
    // two comes first in the text.
    auto reaches = [](TParagraph* from, TParagraph* to) {
        for (TParagraph* p = from; IsCell(p); p = p->Next)
            if (p == to)
                return true;
        return false;
    };
    TParagraph *first = cell1, *last = cell2;
    if (!reaches(cell1, cell2)) {
        if (!reaches(cell2, cell1))
            return false;
        std::swap(first, last);
    }
    const TParObjectTable* a = GetParObjectTable(cell1);
    const TParObjectTable* b = GetParObjectTable(cell2);
    // The band of shares covered by both cells. Every cell, from the first row to the last, that
    // lies wholly inside this band is selected. For example, cells at 0..85 and 85..170 give the
    // band 0..170.
    const int c = std::min(a->CellStart, b->CellStart);
    const int d = std::max(a->CellStart + a->CellWidthShare, b->CellStart + b->CellWidthShare);
    TParagraph* from = RowStart(first);
    TParagraph* to = RowEnd(last);
    // Repeats until a pass adds nothing. Cells already selected are skipped, so SelectedCellCount
    // grows once per cell.
    for (bool added = true; added;) {
        added = false;
        for (TParagraph* p = from;; p = p->Next) {
            const TParObjectTable* t = GetParObjectTable(p);
            if (IsCell(p) && !p->Props.Has(paprIsSelected) && t->CellStart >= c &&
                t->CellStart + t->CellWidthShare <= d) {
                p->Props.Include(paprIsSelected);
                ++SelectedCellCount;
                added = true;
            }
            if (p == to)
                break;
        }
    }
    return true;
}

void TRteRTFTextIo::ClearAllSelectionFlags() {
    for (TParagraph* p = FirstPar; p; p = p->Next)
        p->Props.Exclude(paprIsSelected);
    SelectedCellCount = 0;
}

bool TRteRTFTextIo::DeleteSelectedRow() {
    // Does nothing and returns false when no cell is selected.
    if (SelectedCellCount <= 0)
        return false;
    ClearAllSelectionFlags();
    DeleteSelection();
    return true;
}

void TRteRTFTextIo::EmptyParText(TParagraph* par) {
    // Keeps the line chain and its capacity but sets each line's length to zero.
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        l->Len = 0;
        l->Chars[0] = 0;
    }
    // The tuples hold references, so setting pos moves the cursor or selection end itself to
    // position 0 when it lies in this paragraph.
    for (auto [p, l, pos] : std::array<std::tuple<TParagraph*&, TLine*&, int&>, 3>{
             {{CPPar, CPLine, CPPos}, {SelPar1, SelLine1, SelPos1}, {SelPar2, SelLine2, SelPos2}}})
        if (p == par)
            pos = 0;
    MarkForReformat(par);
}

void TRteRTFTextIo::EmptySelectedParagraphs() {
    // These styles are taken off the paragraph attribute, off the first character attribute and,
    // for the cursor paragraph, off ActAttr. Typing into an emptied cell then does not continue a
    // link, protection, insert point, automatic text, hidden text or bookmark.
    const TWrtStyles special{afsHyperLink, afsProtected, afsIsInsertpoint,
                             afsAutomatic, afsHidden,    afsBookmark};
    // Protected paragraphs are skipped only when both protection options are on.
    const bool keepProtected =
        ProtectedProp.Has(ppParProtected) && ProtectedProp.Has(ppProtectSelectedTextToo);
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (!p->Props.Has(paprIsSelected) || (keepProtected && p->Props.Has(parIsProtected)))
            continue;
        EmptyParText(p);
        p->Attr.Style = p->Attr.Style - special;
        if (p->FirstLine->HasAttrs())
            p->FirstLine->Attrs[0].Style = p->FirstLine->Attrs[0].Style - special;
        if (p == CPPar)
            ActAttr.Style = ActAttr.Style - special;
    }
    SelectedCellCount = 0;
}

// Lines may have moved between paragraphs. For the cursor and each selection end, this finds the
// paragraph between first and last that now holds its line and repoints it. Marks whose line lies
// outside the range are left alone.
void TRteRTFTextIo::RehomeMarksIn(TParagraph* first, TParagraph* last) {
    for (auto [mp, ml] : std::array<std::pair<TParagraph*&, TLine*&>, 3>{
             {{CPPar, CPLine}, {SelPar1, SelLine1}, {SelPar2, SelLine2}}})
        for (TParagraph* p = first; p; p = p->Next) {
            for (TLine* l = p->FirstLine; l; l = l->Next)
                if (l == ml)
                    mp = p;
            if (p == last)
                break;
        }
}

// ---- splitting and merging -------------------------------------------------------------------------------

void TRteRTFTextIo::SplitCell(TParagraph* par, bool moveText) {
    // A paragraph outside a table is first made a one-cell table of its own, with a box border,
    // full width and a new table number.
    if (!par)
        return;
    if (!IsCell(par)) {
        par->Props.Include(paprIsTable);
        par->Border.Kind = TBorderTypes{BlEnabled, BLBox};
        TParObjectTable* t = GetParObjectTable(par);
        t->CellWidthShare = 255;
        t->CellStart = 0;
        t->TableNumber = NewTable("", 0, 0, 0);
    }
    TParObjectTable* t = GetParObjectTable(par);
    const int w = t->CellWidthShare, s = t->CellStart, table = t->TableNumber;
    // The low four bits of CellSpan count merged cells: splitting takes one off, and DeleteCell
    // adds one, up to 15.
    if ((t->CellSpan & 0x0F) > 0)
        --t->CellSpan;
    // The width is halved, and the odd share goes to the new right cell. For example, 255 gives
    // 127 and 128, with the new cell starting at s + 127.
    t->CellWidthShare = std::uint8_t(w / 2);
    // The new cell takes the cell's border as it is; the new paragraph's own border rule would
    // take the closing mark off this one.
    const TParBorder border = par->Border;
    TParagraph* cell = par;
    NewParagraph(cell, 0);
    par->Border = border;
    cell->Border = border;
    TParObjectTable* n = GetParObjectTable(cell);
    n->CellWidthShare = std::uint8_t(w - w / 2);
    n->CellStart = std::uint8_t(std::min(s + w / 2, 255));
    n->TableNumber = table;
    cell->Props.Exclude(paprIsSelected);
    // The new cell always has a left neighbour. It takes over par's right-neighbour flag, or else
    // par gains that flag, since the new cell is now on its right.
    cell->Props.Include(paprIsRightPar);
    cell->Props.Include(paprIsTable);
    if (par->Props.Has(paprIsLeftPar))
        cell->Props.Include(paprIsLeftPar);
    else
        par->Props.Include(paprIsLeftPar);
    MarkForReformat(par);
    MarkForReformat(cell);
    if (moveText) {
        // With moveText, the text goes to the new right cell and par keeps the new cell's empty
        // line; marks on the moved lines follow them.
        std::swap(par->FirstLine, cell->FirstLine);
        RehomeMarksIn(par, cell);
    }
    PageCountValid = false;
}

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
    if (IsLastOfRow(cell)) {
        moveMarks(cell, cell->Prev);
        cell = cell->Prev;
    }
    TParagraph* next = cell->Next;
    // A cell without a right neighbour, such as the only cell of a row, cannot merge; it only
    // loses BlEnabled.
    if (!cell->Props.Has(paprIsLeftPar) || !next) {
        cell->Border.Kind.Exclude(BlEnabled);
        return;
    }
    moveMarks(next, cell);
    // Appends the next cell's line chain to this cell's. next->FirstLine is cleared before next is
    // freed, because those lines now belong to cell.
    TLine* last = Get_LastLine(cell);
    last->Next = next->FirstLine;
    next->FirstLine->Prev = last;
    next->FirstLine = nullptr;
    // The merged cell takes the right border and the right-neighbour flag of the cell it absorbed,
    // since it now ends where that cell ended.
    if (next->Border.Kind.Has(BlRight))
        cell->Border.Kind.Include(BlRight);
    else
        cell->Border.Kind.Exclude(BlRight);
    if (!next->Props.Has(paprIsLeftPar))
        cell->Props.Exclude(paprIsLeftPar);
    const TParObjectTable* gone = FindParObjectTable(next);
    const int share = gone ? gone->CellWidthShare : 0;
    cell->Next = next->Next;
    if (next->Next)
        next->Next->Prev = cell;
    FreeParagraphData(next);
    TParObjectTable* data = GetParObjectTable(cell);
    // Shares add up, capped at 255; for example, 100 + 60 gives 160.
    data->CellWidthShare = std::uint8_t(std::min(data->CellWidthShare + share, 255));
    if ((data->CellSpan & 0x0F) < 0x0F)
        ++data->CellSpan;
    MarkForReformat(cell);
    PageCountValid = false;
}

void TRteRTFTextIo::SplitCells() {
    if (SelectedCellCount > 0) {
        for (TParagraph* p = FirstPar; p; p = p->Next)
            if (p->Props.Has(paprIsSelected)) {
                p->Props.Exclude(paprIsSelected);
                SplitCell(p, false);
                // After SplitCell, p->Next is the new right half.
                p = p->Next; // the new half is not split again
            }
        SelectedCellCount = 0;
    } else if (CPPar) {
        SplitCell(CPPar, false);
        // The cursor goes to the start of the new right half.
        CPPar = CPPar->Next;
        CPLine = CPPar->FirstLine;
        CPPos = 0;
    }
    ReformatText(true);
    Set_TopOffset(nullptr);
}

void TRteRTFTextIo::CombineCells() {
    if (SelectedCellCount > 0) {
        for (TParagraph* p = FirstPar; p;) {
            // A selected cell merges with its right neighbour only if that neighbour is selected
            // too. The loop stays on p, so a run of selected cells becomes one cell.
            TParagraph* right = p->Props.Has(paprIsSelected) ? RightNeighbour(p) : nullptr;
            if (right && right->Props.Has(paprIsSelected)) {
                DeleteCell(p);
                --SelectedCellCount;
                continue; // the merged cell may take its next selected neighbour too
            }
            p = p->Next;
        }
    } else {
        DeleteCell(CPPar);
    }
    ReformatText(true);
    Set_TopOffset(nullptr);
}

void TRteRTFTextIo::DeleteCells() {
    if (SelectedCellCount > 0) {
        for (TParagraph* p = FirstPar; p;) {
            if (!p->Props.Has(paprIsSelected)) {
                p = p->Next;
                continue;
            }
            EmptyParText(p);
            // For a row's last cell, DeleteCell merges it into its left neighbour, so that
            // neighbour is the cell that remains.
            const bool last = IsLastOfRow(p);
            TParagraph* right = last ? nullptr : RightNeighbour(p);
            const bool rightSelected = right && right->Props.Has(paprIsSelected);
            TParagraph* kept = last ? p->Prev : p;
            DeleteCell(p);
            if (rightSelected)
                continue; // the selected neighbour's text now stands in p: it goes too
            // The cell that remains holds text that was not selected.
            kept->Props.Exclude(paprIsSelected);
            p = kept->Next;
        }
        SelectedCellCount = 0;
    } else if (IsCell(CPPar)) {
        EmptyParText(CPPar);
        DeleteCell(CPPar);
    }
    ReformatText(true);
    Set_TopOffset(nullptr);
}

// ---- widths, rows, balancing -----------------------------------------------------------------------------

void TRteRTFTextIo::SetTableCellWidth(TParagraph* cell, int twips) {
    // Sets the cell's share from a width in twips, taking from or giving to the cells on its
    // right, then rebuilds every start in the row. The row's last cell always takes whatever
    // remains of 255.
    if (!IsCell(cell))
        return;
    int room = 0, offset = 0;
    TParObjectTable* t = GetParObjectTable(cell);
    TableRoom(t, room, offset);
    // No room for the table (no text width yet, or margins wider than it): nothing to share out.
    if (room <= 0)
        return;
    TParagraph* first = RowStart(cell);
    int sum = 0;
    for (TParagraph* p = first; p != cell; p = p->Next)
        sum += GetParObjectTable(p)->CellWidthShare;
    // The share is capped so that this cell and the cells before it fit into 255. With room 9000,
    // 3000 twips gives 85; but if the cells to the left already hold 200, the share is at most 55.
    const int share =
        int(std::clamp<std::int64_t>(Round(double(twips) / room * 255.0), 0, std::max(255 - sum, 0)));
    int delta = share - t->CellWidthShare;
    t->CellWidthShare = std::uint8_t(share);
    if (delta > 0) {
        // The cells to the right give up the gain, one after the other.
        for (TParagraph* p = RightNeighbour(cell); p && delta > 0; p = RightNeighbour(p)) {
            TParObjectTable* n = GetParObjectTable(p);
            const int take = std::min<int>(delta, n->CellWidthShare);
            n->CellWidthShare = std::uint8_t(n->CellWidthShare - take);
            delta -= take;
        }
    } else if (delta < 0) {
        // A shrink gives the whole freed share to the right neighbour, capped at 255.
        if (TParagraph* right = RightNeighbour(cell)) {
            TParObjectTable* n = GetParObjectTable(right);
            n->CellWidthShare = std::uint8_t(std::min(n->CellWidthShare - delta, 255));
        }
    }
    // Starts are rebuilt from the widths, left to right, so they agree with the widths after any
    // change.
    int start = 0;
    for (TParagraph* p = first; p; p = RightNeighbour(p)) {
        TParObjectTable* n = GetParObjectTable(p);
        n->CellStart = std::uint8_t(std::min(start, 255));
        start += n->CellWidthShare;
        if (!RightNeighbour(p))
            n->CellWidthShare = std::uint8_t(255 - n->CellStart);
        MarkForReformat(p);
    }
}

// Copies each cell's width, name, command, format, vertical alignment, border, indents, colours,
// tabs, protection and attribute into a row description. FastAddTable then adds a new row after
// this cell's row. The cursor, if it was on cell, moves to the new row's first cell.
void TRteRTFTextIo::InsertRow(TParagraph* cell, bool /*after*/) {
    if (!IsCell(cell))
        return;
    TParagraph* first = RowStart(cell);
    std::vector<TParProps> row;
    for (TParagraph* p = first; p; p = RightNeighbour(p)) {
        const TParObjectTable* t = GetParObjectTable(p);
        TParProps c;
        c.Mask = TParPropsOptions{
            ppoEnabled, ppoIndentfirst, ppoIndentleft, ppoIndentright,  ppoBorderType, ppoTabs,     ppoColor,
            ppoShading, ppoAlign,       ppoAttr,       ppoParProtected, ppoParID,      ppoCellAlign};
        c.CellWidth = t->CellWidthShare;
        c.CellName = t->CellName;
        c.CellCommand = t->CellCommand;
        c.CellFormat = t->CellFormat;
        c.CellVertCenter = p->Props.Has(paprVertAlCenter);
        c.CellVertBottom = p->Props.Has(paprVertAlBottom);
        c.Border = p->Border;
        c.IndentFirst = p->IndentFirst;
        c.IndentLeft = p->IndentLeft;
        c.IndentRight = p->IndentRight;
        c.Color = p->Color;
        c.Shading = p->Shading;
        c.Align = p->Align;
        c.Tabs = p->Tabs;
        c.ParProtected = p->Props.Has(parIsProtected);
        c.Attr = p->Attr;
        row.push_back(std::move(c));
    }
    const int table = GetParObjectTable(cell)->TableNumber;
    const bool cursorHere = CPPar == cell;
    TParagraph* last = RowEnd(first);
    TParagraph* par = last;
    FastAddTable(par, int(row.size()), row.data());
    // The new row belongs to the table it copies, whichever definition was made last.
    for (TParagraph* p = last->Next; p; p = RightNeighbour(p))
        GetParObjectTable(p)->TableNumber = table;
    if (cursorHere && last->Next) {
        CPPar = last->Next;
        CPLine = CPPar->FirstLine;
        CPPos = 0;
    }
    ReformatText(true);
    RePaint();
}

// Redistributes the lines of cell and of the cells to its right so that each cell holds about the
// average height. Lines are relinked, not rewrapped.
void TRteRTFTextIo::TableBalanceText(TParagraph* cell) {
    if (!IsCell(cell))
        return;
    std::vector<TParagraph*> cells;
    for (TParagraph* p = cell; p; p = RightNeighbour(p))
        cells.push_back(p);
    std::vector<TLine*> lines;
    int total = 0;
    for (TParagraph* p : cells) {
        // An empty single-line cell counts with height 0, so it does not inflate the total.
        if (!p->FirstLine->Next && p->FirstLine->Len == 0)
            p->FirstLine->Height = 0;
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            lines.push_back(l);
            total += l->Height;
        }
    }
    // For example, three cells whose lines total 300 give an average of 100. A cell takes lines
    // until its height reaches 100, while leaving at least one line for each cell after it.
    const int average = total / int(cells.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t cellsAfter = cells.size() - i - 1;
        // Every cell keeps at least one line; the last one takes all that are left.
        std::size_t end = next + 1;
        int height = lines[next]->Height;
        while (end < lines.size() && lines.size() - end > cellsAfter && (cellsAfter == 0 || height < average))
            height += lines[end++]->Height;
        TParagraph* p = cells[i];
        // Relinks the lines from next up to end as this cell's own chain, cut off at both ends.
        p->FirstLine = lines[next];
        for (std::size_t k = next; k < end; ++k) {
            lines[k]->Prev = k == next ? nullptr : lines[k - 1];
            lines[k]->Next = k + 1 == end ? nullptr : lines[k + 1];
        }
        next = end;
        MarkForReformat(p);
    }
    // Marks on moved lines follow them into their new cells.
    RehomeMarksIn(cells.front(), cells.back());
    ReformatText(false);
}

// Adds each distinct, nonempty command (when commands is true) or cell name to list, skipping
// entries already there, including ones present before the call.
void TRteRTFTextIo::GetCellCommandNames(bool commands, TStrings& list) {
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        const TParObjectTable* t = IsCell(p) ? FindParObjectTable(p) : nullptr;
        if (!t)
            continue;
        const std::string& s = commands ? t->CellCommand : t->CellName;
        if (!s.empty() && list.IndexOf(s) < 0)
            list.Add(s);
    }
}

// ---- borders --------------------------------------------------------------------------------------------

void TRteRTFTextIo::SelectedParRange(TParagraph*& first, TParagraph*& last) const {
    // When both selection ends are set, returns them in text order; otherwise both are the cursor
    // paragraph.
    first = last = CPPar;
    if (!SelPar1 || !SelPar2)
        return;
    for (TParagraph* p = SelPar1; p; p = p->Next)
        if (p == SelPar2) {
            first = SelPar1;
            last = SelPar2;
            return;
        }
    first = SelPar2;
    last = SelPar1;
}

// Without selected cells, the states apply to the paragraphs of the text selection as one bordered
// block, whose last paragraph gets BlFinish. With selected cells, they apply to the block of
// selected cells: the outer states on its edges, and inner between its cells.
void TRteRTFTextIo::SetCellBorders(TThreeState left, TThreeState top, TThreeState right, TThreeState bottom,
                                   TThreeState inner) {
    if (SelectedCellCount <= 0) {
        TParagraph *first = nullptr, *last = nullptr;
        SelectedParRange(first, last);
        for (TParagraph* p = first; p; p = p->Next) {
            TBorderTypes& k = p->Border.Kind;
            // BlFinish and BLBox are removed from every paragraph first, so only the last
            // paragraph closes the block.
            k.Exclude(BlFinish);
            k.Exclude(BLBox);
            Apply(k, BlTop, top);
            Apply(k, BlLeft, left);
            Apply(k, BlRight, right);
            Apply(k, BLBottom, bottom);
            k.Include(BlEnabled);
            DropBareBorder(k);
            MarkForReformat(p);
            if (p == last) {
                k.Include(BlFinish);
                break;
            }
        }
        ReformatText(true);
        return;
    }

    // BlEnabled is switched on only when some side is being set; clearing sides alone leaves it as
    // it was.
    const bool anySet =
        left == tsTRUE || top == tsTRUE || right == tsTRUE || bottom == tsTRUE || inner == tsTRUE;
    std::vector<TParagraph*> rows; // the first cell of every row that holds selected cells
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (!IsCell(p) || !p->Props.Has(paprIsSelected))
            continue;
        TBorderTypes& k = p->Border.Kind;
        if (anySet)
            k.Include(BlEnabled);
        k.Exclude(BLBox);
        if (left != tsIgnore)
            k.Exclude(BlLeft);
        if (top != tsIgnore)
            k.Exclude(BlTop);
        if (right != tsIgnore)
            k.Exclude(BlRight);
        MarkForReformat(p);
        // Cells come in text order, so each row's start is added only once, when the row is first
        // met.
        if (TParagraph* start = RowStart(p); rows.empty() || rows.back() != start)
            rows.push_back(start);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<TParagraph*> cells;
        for (TParagraph* p = rows[r]; p; p = RightNeighbour(p))
            if (p->Props.Has(paprIsSelected))
                cells.push_back(p);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            TParagraph* p = cells[i];
            TBorderTypes& k = p->Border.Kind;
            // Only the first selected row takes top; later rows get inner as their top. Only the
            // last row takes bottom; the others lose their bottom line, so inner lines are drawn
            // as tops.
            Apply(k, BlTop, r == 0 ? top : inner);
            if (r + 1 == rows.size())
                Apply(k, BLBottom, bottom);
            else
                k.Exclude(BLBottom);
            if (i == 0) {
                Apply(k, BlLeft, left);
                // This cell draws the left edge, so the unselected cell to its left drops its
                // right line.
                if (p->Props.Has(paprIsRightPar) && p->Prev)
                    p->Prev->Border.Kind.Exclude(BlRight);
            } else {
                Apply(k, BlLeft, inner);
            }
            if (i + 1 == cells.size()) {
                TParagraph* n = RightNeighbour(p);
                // When an unselected cell follows, the right edge is drawn as that cell's left
                // line instead.
                if (n && !n->Props.Has(paprIsSelected)) {
                    k.Exclude(BlRight);
                    Apply(n->Border.Kind, BlLeft, right);
                } else {
                    Apply(k, BlRight, right);
                }
            } else {
                k.Exclude(BlRight);
            }
        }
        // A cell inside the block that is left with only its enabling bit is reset to no border.
        for (TParagraph* p : cells) {
            TParagraph* n = RightNeighbour(p);
            if (n && n->Props.Has(paprIsSelected))
                DropBareBorder(p->Border.Kind);
        }
    }
    ReformatText(true);
}

} // namespace kx
