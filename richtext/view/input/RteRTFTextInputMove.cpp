// Cursor moves of the editing level: by character, word and line, to a point of the view, by page,
// and the key moves of c_move (line and text ends, the view's first and last line, the ends of the
// selection and of the current field), each with or without extending the selection.
//
// A move keeps the cursor off the characters it cannot stand on: zero-width (hidden) characters
// and the second halves of double-byte pairs, and the break character at the end of a wrapped
// line (the place after it is the start of the next line).
#include "richtext/view/input/RteInputPlaces_p.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/layout/RteTableRows.h"

#include "richtext/model/store/ValueScope.h"

#include <algorithm>
#include <climits>

namespace kx {

namespace {

// The last place of a line the cursor may take: after its last character, or on it when the line
// wraps into a next one.
int LastPos(const TLine* line) {
    // Example: a wrapped line of Len 10 gives 9; a paragraph's last line of Len 10 gives 10; an
    // empty wrapped line gives 0.
    return line->Next ? std::max(int(line->Len) - 1, 0) : int(line->Len);
}

// The next (previous) paragraph that is not hidden; nil at the end (start) of the text.
TParagraph* VisibleNeighbour(TParagraph* p, bool next) {
    // The starting paragraph itself is not tested; only those passed over must be visible.
    do
        p = next ? p->Next : p->Prev;
    while (p && p->Props.Has(paprHidden));
    return p;
}

// PageMove ends a page step on such a line: one with an automatic page break, or a paragraph's
// first line that asks for a new page.
bool StartsPage(const TParagraph* p, const TLine* l) {
    return l->Flags.Has(listAutoNewPage) || (l == p->FirstLine && p->Props.Has(paprNewPage));
}

} // namespace

// ---- shared steps -------------------------------------------------------------------------------------

bool TRteRTFTextInput::BeginMove(bool forward, bool search) {
    // Common start of a move: false means the move must not happen. The edit-area return point is
    // stored before the prNoCursor check, and the cursor paragraph is spell-checked again before
    // it is left.
    if (!CPPar || !CPLine)
        return false;
    if (EditAreaMode())
        c_EditAreaStore(forward, search);
    if (PaintMode.Has(prNoCursor))
        return false;
    ReSpellCheckPar(false);
    return true;
}

// False when c_EditAreaCheck found the cursor outside every field and put it back or into another
// field; callers then stop, and nothing is selected, fetched or shown for the refused place.
bool TRteRTFTextInput::FinishMove(bool extend, bool show) {
    if (!c_EditAreaCheck())
        return false;
    if (extend)
        Mark_Selection(CPPar, CPLine, CPPos, true, true);
    GetCharAttr();
    // Without show only the cursor's vertical place is recomputed and CPChangedHook notified, so
    // several moves can run before one display.
    if (show) {
        ShowCursor();
    } else {
        Calc_CursorYH();
        if (CPChangedHook)
            CPChangedHook();
    }
    return true;
}

// True for a zero-width character and, unless keepSecondHalves, the second half of a double-byte
// pair. Any failing guard gives false, so the caller counts every character as a step.
bool TRteRTFTextInput::SkipsChar(TLine* line, int pos, bool keepSecondHalves) const {
    // Without a canvas nothing is measured: every width is 0 and none means hidden text.
    if (ProgrammaticInsert || CursorOnZeroWidth || !HasLayout() || !line || !line->HasAttrs() || pos < 0 ||
        pos >= line->Len)
        return false;
    const TAttr& a = line->Attrs[std::size_t(pos)];
    return a.Width == 0 || (a.Style.Has(afsDBCSTwo) && !keepSecondHalves);
}

// ---- characters ---------------------------------------------------------------------------------------

void TRteRTFTextInput::c_left(int count, bool extend, bool show) {
    if (!BeginMove(false, true))
        return;
    // While FMoveGuard is set, the nested c_up skips its own BeginMove, so the return point and
    // spell check are not redone mid-move.
    TValueScope<bool> guard(FMoveGuard, true);
    // A step counts only when the cursor lands on a character it may stand on, so hidden
    // characters are passed over without using up count.
    for (int step = 0; step < count;) {
        // At the start of the text the leave hook may take the key (returning true) to leave the
        // edit box; 1 marks the backward direction.
        if (EditBoxModes.Has(rteemCheckCursorMovement) && CPPos == 0 && CPPar == FirstPar &&
            CPLine == FirstPar->FirstLine && EditBoxLeaveHook && EditBoxLeaveHook(1, 0))
            return;
        if (CPPos <= 0 && (CPLine->Prev || CPPar->Prev)) {
            // To the end of the line before; the whole call ends here.
            if (!RteIsCell(CPPar))
                CursorX = INT_MAX;
            // Inside a table cell CursorX is kept, so c_up lands at the old column there rather
            // than at the line's end.
            c_up(1, extend, show, false);
            // Landing on the second half of a double-byte pair moves the cursor back onto its
            // first half.
            if (CPPos > 0 && CPPos < CPLine->Len && CPLine->HasAttrs() &&
                CPLine->Attrs[std::size_t(CPPos)].Style.Has(afsDBCSTwo)) {
                --CPPos;
                ShowCursor();
            }
            return;
        }
        if (CPPos <= 0) {
            // The very start of the text: only over leading zero-width characters.
            while (CPPos < CPLine->Len && SkipsChar(CPLine, CPPos, true))
                ++CPPos;
            return;
        }
        // The selection anchor is set before CPPos changes, so it stays at the place the move
        // started from.
        c_block_marking(extend);
        CPPos = std::max(CPPos - 1, 0);
        if (!FinishMove(extend, show))
            return;
        if (!SkipsChar(CPLine, CPPos, false))
            ++step;
    }
}

void TRteRTFTextInput::c_right(int count, bool extend, bool show) {
    if (!BeginMove(true, true))
        return;
    TValueScope<bool> guard(FMoveGuard, true);
    for (int step = 0; step < count;) {
        // True when neither a next line of this paragraph nor a visible paragraph follows.
        const bool lastLine = !CPLine->Next && !VisibleNeighbour(CPPar, true);
        if (EditBoxModes.Has(rteemCheckCursorMovement) && lastLine && CPPos >= LastPos(CPLine) &&
            EditBoxLeaveHook && EditBoxLeaveHook(0, 0))
            return;
        const TLine* before = CPLine;
        // Within the line, or anywhere on the text's last line, the cursor moves one place, capped
        // at Len; otherwise it goes to the next line's start.
        if (CPPos < LastPos(CPLine) || lastLine) {
            c_block_marking(extend);
            CPPos = std::min(CPPos + 1, int(CPLine->Len));
        } else {
            // CursorX 0 makes c_down land at the line's start; on the last line of a paprIsLeftPar
            // paragraph the column is kept.
            if (!(CPPar->Props.Has(paprIsLeftPar) && !CPLine->Next))
                CursorX = 0;
            c_down(1, extend, show, false);
            if (CPLine == before)
                return; // nothing visible follows
            CPPos = 0;
        }
        // The same steps as FinishMove, except that GetCharAttr is skipped under UpdateLock and
        // the cursor is always shown.
        if (!c_EditAreaCheck())
            return;
        if (!UpdateLock)
            GetCharAttr();
        if (extend)
            Mark_Selection(CPPar, CPLine, CPPos, true, true);
        ShowCursor();
        // At the end of the text the loop stops instead of stepping on the same place.
        if (CPLine == before && CPPos >= CPLine->Len)
            return; // the end of the text
        // While typing, landing on a second half of a double-byte pair counts as a step.
        if (!SkipsChar(CPLine, CPPos, Typing))
            ++step;
    }
}

// ---- lines --------------------------------------------------------------------------------------------

void TRteRTFTextInput::c_up(int count, bool extend, bool show, bool tableMoves) {
    // Called inside another move (FMoveGuard set), BeginMove already ran, so only the cursor
    // checks are repeated.
    if (!FMoveGuard) {
        if (!BeginMove(false, true))
            return;
    } else if (PaintMode.Has(prNoCursor) || !CPPar || !CPLine) {
        return;
    }
    c_block_marking(extend);
    bool moved = false;
    for (int step = 0; step < count; ++step) {
        if (EditBoxModes.Has(rteemCheckCursorMovement) && CPPar == FirstPar &&
            CPLine == FirstPar->FirstLine && EditBoxLeaveHook && EditBoxLeaveHook(1, 0))
            return;
        // With spreadsheet movement, the first line of a cell moves to the row above through
        // MoveOneRow, and that counts as one step.
        if (EditOptions.Has(rteSpreadsheetCursorMovement) && tableMoves && RteIsCell(CPPar) &&
            CPLine == CPPar->FirstLine && MoveOneRow(true)) {
            moved = true;
            continue;
        }
        if (CPLine->Prev) {
            CPLine = CPLine->Prev;
        } else if (TParagraph* p = VisibleNeighbour(CPPar, false)) {
            CPPar = p;
            CPLine = RteLastLine(p);
        } else {
            break;
        }
        moved = true;
    }
    if (!moved)
        return;
    // The column comes from CursorX, so repeated vertical moves keep their horizontal place;
    // nothing is done if no line was passed.
    CPPos = Get_Cp_from_LX(CPPar, CPLine, CursorX);
    if (!FinishMove(extend, show))
        return;
    if (CursorMovedHook)
        CursorMovedHook(this);
    UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
}

void TRteRTFTextInput::c_down(int count, bool extend, bool show, bool tableMoves) {
    if (!FMoveGuard) {
        if (!BeginMove(true, true))
            return;
    } else if (PaintMode.Has(prNoCursor) || !CPPar || !CPLine) {
        return;
    }
    c_block_marking(extend);
    // Measured before the move: the view scrolls below only when the cursor started visible.
    const bool inView = CPLine->Y >= ScrollY && CPLine->Y <= ScrollY + LogHeight;
    bool moved = false, rowMoved = false;
    for (int step = 0; step < count; ++step) {
        if (EditBoxModes.Has(rteemCheckCursorMovement) && !CPLine->Next && !VisibleNeighbour(CPPar, true) &&
            EditBoxLeaveHook && EditBoxLeaveHook(0, 0))
            return;
        // rowMoved keeps the place MoveOneRow chose; a plain line step afterwards clears it, so
        // CPPos is then taken from CursorX.
        if (EditOptions.Has(rteSpreadsheetCursorMovement) && tableMoves && RteIsCell(CPPar) &&
            !CPLine->Next && MoveOneRow(false)) {
            moved = rowMoved = true;
            continue;
        }
        if (CPLine->Next) {
            CPLine = CPLine->Next;
        } else if (TParagraph* p = VisibleNeighbour(CPPar, true)) {
            CPPar = p;
            CPLine = p->FirstLine;
        } else {
            break;
        }
        moved = true;
        rowMoved = false;
    }
    if (!moved)
        return;
    if (!rowMoved)
        CPPos = Get_Cp_from_LX(CPPar, CPLine, CursorX);
    if (show && inView) {
        // The new line comes into view from below.
        const int over = CPLine->Y + CPLine->Height + CPLine->SpaceBelow - (ScrollY + LogHeight);
        // Example: a line at Y 10000 with height 240 and no space below, in a view from 0 with
        // LogHeight 10000, is 240 twips over, and the view scrolls by that many converted to
        // screen units.
        if (over > 0 && LogHeight > 0)
            scroll_up(TwipToScreen(over));
    }
    if (!FinishMove(extend, show))
        return;
    if (CursorMovedHook)
        CursorMovedHook(this);
    UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
}

// ---- words --------------------------------------------------------------------------------------------

void TRteRTFTextInput::c_wordleft(int count, bool extend, bool show) {
    // At the very start of the text the call returns before BeginMove, so no return point is
    // stored.
    if (!CPPar || !CPLine || (CPPos <= 0 && CPPar == FirstPar && CPLine == FirstPar->FirstLine))
        return;
    if (!BeginMove(false, true))
        return;
    TValueScope<bool> guard(FMoveGuard, true);
    for (int step = 0; step < count; ++step) {
        // At a line's start one step is the jump to the end of the line before.
        if (CPPos <= 0) {
            if (!CPLine->Prev && !CPPar->Prev)
                return;
            // To the end of the line before.
            CursorX = INT_MAX;
            c_up(1, extend, show, false);
            continue;
        }
        c_block_marking(extend);
        // From the character before the cursor, blanks are passed backward, then the run of
        // characters of that word class. If the scan stopped on a character of another class it
        // steps forward one, so the cursor lands on the run's first character.
        int p = std::min(CPPos, int(CPLine->Len)) - 1;
        while (p > 0 && RteIsBlank(RteCharAt(CPLine, p)))
            --p;
        const int c = RteWordClass(RteCharAt(CPLine, p));
        while (p > 0 && RteWordClass(RteCharAt(CPLine, p)) == c)
            --p;
        if (RteWordClass(RteCharAt(CPLine, p)) != c)
            ++p;
        CPPos = p;
        if (!FinishMove(extend, show))
            return;
    }
}

void TRteRTFTextInput::c_wordright(int count, bool extend, bool show) {
    if (!BeginMove(true, true))
        return;
    TValueScope<bool> guard(FMoveGuard, true);
    for (int step = 0; step < count; ++step) {
        const int len = CPLine->Len;
        // At a line's end the cursor goes to the next line's start and the whole call ends there,
        // whatever count remains.
        if (CPPos >= len && (CPLine->Next || CPPar->Next)) {
            CPPos = 0;
            CursorX = 0;
            c_down(1, extend, show, false);
            return;
        }
        c_block_marking(extend);
        int p = CPPos;
        // Blanks, then one run of one word class, then the blanks after it are passed, leaving the
        // cursor at the start of the next word or at the line's end.
        while (p < len && RteIsBlank(RteCharAt(CPLine, p)))
            ++p;
        if (p < len) {
            const int c = RteWordClass(RteCharAt(CPLine, p));
            while (p < len && !RteIsBlank(RteCharAt(CPLine, p)) && RteWordClass(RteCharAt(CPLine, p)) == c)
                ++p;
        }
        while (p < len && RteIsBlank(RteCharAt(CPLine, p)))
            ++p;
        CPPos = std::min(p, len);
        if (CPPos >= len && CPLine->Next) {
            // After a wrapped line's last character is the start of the next line.
            CPLine = CPLine->Next;
            CPPos = 0;
        }
        if (!c_EditAreaCheck())
            return;
        GetCharAttr();
        if (extend)
            Mark_Selection(CPPar, CPLine, CPPos, true, true);
        ShowCursor();
    }
}

// ---- a point, a position ------------------------------------------------------------------------------

bool TRteRTFTextInput::c_pos(int x, int y, bool extend, bool show) {
    // A click stores its return point without search, so a click that ends outside every field
    // goes back to where the cursor was instead of to another field.
    if (EditAreaMode())
        c_EditAreaStore(true, false);
    if (PaintMode.Has(prNoCursor))
        return false;
    TParagraph* oldPar = CPPar;
    TLine* oldLine = CPLine;
    const int oldPos = CPPos;
    // The base class places the cursor without extending; the selection is marked here only after
    // the edit-area correction.
    const bool result = TRteRTFTextPaint::c_pos(x, y, false, show);
    if (EditAreaMode() && CPLine && c_InEditArea() == 0) {
        // Outside every field: just after the first field start of the line, or its end.
        int p = 0;
        while (p < CPLine->Len && !RteIsFieldChar(CPLine, p, RteEditFieldStart))
            ++p;
        CPPos = p < CPLine->Len ? p + 1 : CPLine->Len;
        // An anchor without a second end is dropped, so a later extend starts fresh.
        if (SelPar1 && !SelPar2)
            SelPar1 = nullptr, SelLine1 = nullptr, SelPos1 = 0;
    }
    if (!c_EditAreaCheck())
        return false;
    if (extend) {
        // An extending click marks only when the cursor moved; it continues a selection when one
        // is being extended from an anchor.
        if (CPPar != oldPar || CPLine != oldLine || CPPos != oldPos) {
            Mark_Selection(CPPar, CPLine, CPPos, SelExtending && SelPar1, true);
            SelExtending = true;
        }
    } else {
        SelExtending = false;
    }
    GetCharAttr();
    if (show) {
        ShowCursor();
    } else {
        Calc_CursorYH();
        if (CPChangedHook)
            CPChangedHook();
    }
    if (CursorMovedHook)
        CursorMovedHook(this);
    UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
    return result;
}

void TRteRTFTextInput::SetPosition(int flat, int lineNo, int parNo, int posInPar) {
    TRteRTFTextPaint::SetPosition(flat, lineNo, parNo, posInPar);
    // A place at the end of a wrapped line becomes the next line's start, as in LastPos.
    if (CPLine && CPLine->Next && CPPos >= CPLine->Len) {
        CPLine = CPLine->Next;
        CPPos = 0;
    }
    // While inserting special content or in FastMode, the character attributes are not fetched and
    // no hook or GUI update runs.
    if (FInsertingSpecial || FastMode)
        return;
    GetCharAttr();
    if (CursorMovedHook)
        CursorMovedHook(this);
    UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
}

// Without extend only the extending flag is cleared; the existing selection itself is not touched
// here.
void TRteRTFTextInput::c_block_marking(bool extend) {
    if (!extend) {
        SelExtending = false;
        return;
    }
    // The cursor standing on the selection's second end means that selection is resumed rather
    // than restarted.
    if (SelPar2 && SelLine2 == CPLine && SelPos2 == CPPos && SelPar1) {
        SelExtending = true;
        return;
    }
    // A flag left over from a selection that went meanwhile does not count.
    if (SelExtending && SelPar1)
        return;
    // Otherwise a new selection is anchored at the cursor before it moves.
    Mark_Selection(CPPar, CPLine, CPPos, false, true);
    SelExtending = true;
}

// ---- pages and the view -------------------------------------------------------------------------------

void TRteRTFTextInput::PageMove(bool down, bool extend) {
    // Without rteMoveCPOnPageUpDown only the view scrolls and the cursor stays.
    if (!EditOptions.Has(rteMoveCPOnPageUpDown)) {
        if (!down) {
            // Up scrolls by one view height at most and never above the top.
            const int d = std::min(LogHeight, ScrollY);
            if (d > 0)
                scroll_down(TwipToScreen(d));
        } else if (ScrollY + LogHeight < GetAllTextHeight()) {
            scroll_up(ScreenHeight);
        }
        return;
    }
    if (!BeginMove(down, true))
        return;
    c_block_marking(extend);
    TParagraph* p = CPPar;
    TLine* l = CPLine;
    // On the text's first (last) visible line a page move does nothing.
    const bool atEdge =
        down ? !l->Next && !VisibleNeighbour(p, true) : !l->Prev && !VisibleNeighbour(p, false);
    if (atEdge)
        return;
    const int oldY = l->Y;
    int sum = 0;
    bool passed = false;
    // Lines are collected until their heights would exceed one view; the first is always taken.
    // Lines of hidden paragraphs pass without counting. Example: LogHeight 1000 with lines of 300
    // takes three lines (900), since a fourth makes 1200.
    for (;;) {
        TParagraph* q = p;
        TLine* m = l;
        if (!(down ? RteNextLine(q, m) : RtePrevLine(q, m))) {
            passed = true;
            break;
        }
        if (q->Props.Has(paprHidden)) {
            p = q;
            l = m;
            continue;
        }
        if (sum + m->Height > LogHeight && sum > 0)
            break;
        sum += m->Height;
        p = q;
        l = m;
        // p and q are equal here, so in both directions the step ends on the line that starts a
        // page.
        if (StartsPage(down ? p : q, down ? l : m))
            break;
    }
    CPPar = p;
    CPLine = l;
    // Running out of text puts the cursor at the end (down) or start (up) of the line reached;
    // otherwise the old position is kept, capped at the line's length.
    if (passed)
        CPPos = down ? int(l->Len) : 0;
    else
        CPPos = std::min(CPPos, int(l->Len));
    if (!c_EditAreaCheck())
        return;
    GetCharAttr();
    if (extend)
        Mark_Selection(CPPar, CPLine, CPPos, true, false);
    if (!PaintMode.Has(prIntersectClip))
        ClipOn = false;
    // The view scrolls by the distance the cursor line moved; down never scrolls back nor past the
    // text's end, up never above 0.
    const int moved = CPLine->Y - oldY;
    if (down)
        ScrollY = std::max(ScrollY, std::min(ScrollY + moved, GetAllTextHeight() - LogHeight));
    else
        ScrollY = std::max(ScrollY + moved, 0);
    Set_TopOffset(nullptr);
    RePaint();
    ShowCursor();
}

// Top: the first line whose Y is at least ScrollY - 1. Bottom: the last line ending inside the
// view before one that overflows. The position is kept, capped at the new line's length.
void TRteRTFTextInput::ViewLineMove(bool bottom) {
    TParagraph* found = nullptr;
    TLine* line = nullptr;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (!bottom && l->Y >= ScrollY - 1) {
                found = p;
                line = l;
                break;
            }
            if (bottom) {
                if (l->Y + l->Height > ScrollY + LogHeight)
                    break;
                found = p;
                line = l;
            }
        }
        // For the bottom, a found line that is not its paragraph's last means an overflow was met
        // here or in this paragraph's first line.
        if ((!bottom && found) || (bottom && line && line != RteLastLine(p)))
            break;
    }
    if (!found)
        return;
    CPPar = found;
    CPLine = line;
    CPPos = std::min(CPPos, int(line->Len));
}

// ---- the key moves -----------------------------------------------------------------------------------

void TRteRTFTextInput::c_move(TRteMoveMode mode, bool extend) {
    // The selection ends are taken directly: no return point, selection marking, display or
    // edit-area check follows.
    if (!CPPar || !CPLine || !FirstPar)
        return;
    if (mode == rtemStartOfSelection || mode == rtemEndOfSelection) {
        if (!SelPar1 || !SelPar2)
            return;
        // SelReversed means the anchor (end 1) is the later end, so the selection's start is then
        // end 2.
        const bool anchorFirst = !SelReversed;
        const bool toAnchor = (mode == rtemStartOfSelection) == anchorFirst;
        CPPar = toAnchor ? SelPar1 : SelPar2;
        CPLine = toAnchor ? SelLine1 : SelLine2;
        CPPos = toAnchor ? SelPos1 : SelPos2;
        return;
    }
    switch (mode) {
    case rtemCLeft:
        c_left(1, extend, true);
        break;
    case rtemCRight:
        c_right(1, extend, true);
        break;
    case rtemWLeft:
        c_wordleft(1, extend, true);
        break;
    case rtemWRight:
        c_wordright(1, extend, true);
        break;
    case rtemCUp:
        c_up(1, extend, true, true);
        break;
    case rtemCDown:
        c_down(1, extend, true, true);
        break;
    case rtemPagUp:
    case rtemPagDown:
        PageMove(mode == rtemPagDown, extend);
        break;
    default: {
        // The direction stored with the return point, used if the key move ends outside every
        // field.
        const bool forward =
            mode == rtemLEnd || mode == rtemEnd || mode == rtemBottomLine || mode == rtemFieldEnd;
        if (!BeginMove(forward, false))
            return;
        c_block_marking(extend);
        switch (mode) {
        case rtemLStart:
            CPPos = 0;
            if (EditAreaMode()) {
                for (int p = std::min(int(CPLine->Len), CPPos); p > 0; --p)
                    if (RteIsFieldChar(CPLine, p - 1, RteEditFieldStart)) {
                        CPPos = p;
                        break;
                    }
            }
            CursorX = 0;
            break;
        case rtemLEnd: {
            // The line's last place, before a trailing line break on a paragraph's last line; in
            // edit-area mode the first field end at or after the cursor is used instead.
            int end = LastPos(CPLine);
            if (!CPLine->Next && end > 0 && RteCharAt(CPLine, end - 1) == RteLineBreakChar)
                --end;
            if (EditAreaMode())
                for (int p = CPPos; p < CPLine->Len; ++p)
                    if (RteIsFieldChar(CPLine, p, RteEditFieldEnd)) {
                        end = p;
                        break;
                    }
            CPPos = end;
            CursorX = 9999;
            break;
        }
        case rtemHome:
            CPPar = FirstPar;
            CPLine = FirstPar->FirstLine;
            CPPos = 0;
            CursorX = 0;
            break;
        case rtemEnd:
            CPPar = RteLastPar(FirstPar);
            CPLine = RteLastLine(CPPar);
            CPPos = CPLine->Len;
            CursorX = 9999;
            break;
        case rtemTopLine:
        case rtemBottomLine:
            ViewLineMove(mode == rtemBottomLine);
            break;
        case rtemFieldStart:
        case rtemFieldEnd:
            FieldMove(mode == rtemFieldEnd);
            break;
        default:
            break;
        }
        break;
    }
    }
    // Every key move below ends here: the selection follows the new place, the cursor is shown and
    // then checked.
    if (extend)
        Mark_Selection(CPPar, CPLine, CPPos, true, true);
    ShowCursor();
    CheckCursor();
}

// Backward it ends just after the field's start, forward on the field's end. A marker of the other
// kind met first, or the text's edge, leaves the cursor unchanged.
void TRteRTFTextInput::FieldMove(bool toEnd) {
    TParagraph* p = CPPar;
    TLine* l = CPLine;
    int pos = std::min(CPPos, int(l->Len));
    if (!toEnd) {
        // Back to just after the field's start; an end on the way means the cursor is outside.
        for (;;) {
            if (pos > 0) {
                --pos;
                if (RteIsFieldChar(l, pos, RteEditFieldEnd))
                    return;
                if (RteIsFieldChar(l, pos, RteEditFieldStart)) {
                    ++pos;
                    break;
                }
            } else if (RtePrevLine(p, l)) {
                pos = l->Len;
            } else {
                return;
            }
        }
    } else {
        for (;;) {
            if (pos < l->Len) {
                if (RteIsFieldChar(l, pos, RteEditFieldEnd))
                    break;
                // A field start before any end means the cursor is not inside a field.
                if (RteIsFieldChar(l, pos, RteEditFieldStart))
                    return;
                ++pos;
            } else if (RteNextLine(p, l)) {
                pos = 0;
            } else {
                return;
            }
        }
    }
    CPPar = p;
    CPLine = l;
    CPPos = pos;
}

} // namespace kx
