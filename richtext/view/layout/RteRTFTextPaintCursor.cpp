// The cursor and its caret: the caret's size and place at the cursor, keeping the cursor in view,
// placing the cursor at a point of the view, the block cursor, and the deferred update of the user
// interface that cursor and layout changes ask for.
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"

#include <algorithm>

namespace kx {

// Needs CursorX set first, as CheckCursor and ShowCursor do. Height and width follow the character
// at CPPos, or the font at the line end.
void TRteRTFTextPaint::Calc_CursorYH() {
    if (PaintHold || !CPPar || !CPLine)
        return;
    TLine* line = CPLine;
    const int viewTop = ScreenToTwip(ViewTop);
    if (CPPar->Props.Has(paprIsMergeCommandStart) || CPPar->Props.Has(paprIsMergeCommandEnd)) {
        // A merge command is one block: the caret covers the whole line.
        CursorWidth = LogWidth;
        CursorX = ScreenToTwip(ViewLeft) + LeftTextOffset();
        CursorY = viewTop + line->Y;
        CursorHeight = line->Height;
        return;
    }
    const int insertWidth = ScreenToTwip(CaretWidth > 0 ? CaretWidth : 1);
    if (line->HasAttrs() && CPPos < line->Len) {
        const TAttr& a = line->Attrs[std::size_t(CPPos)];
        // CursorHeight and CursorWidth keep their last values, but CursorY is still recomputed
        // below.
        if (a.Width == 0) {
            // A zero-width character keeps the caret as it is.
        } else if (line->Chars[std::size_t(CPPos)] == RteObjectChar && a.Style.Has(afsIsObject)) {
            CursorHeight = a.Base + ScreenToTwip(2);
            CursorWidth = ScreenToTwip(2);
            CursorX -= 1;
        } else {
            CursorHeight = a.Base + ScreenToTwip(2);
            // Insert mode shows a thin caret, while overwrite covers the character's width.
            CursorWidth = Inserting ? insertWidth : a.Width;
        }
    } else {
        // At the line end the attributes of the last character, or the current ones on an empty
        // line, pick the font. The line's own nonzero base wins when it is smaller.
        SetGlobalVar(line->HasAttrs() && line->Len > 0 ? line->Attrs[std::size_t(line->Len - 1)] : ActAttr);
        int h = FontCacheEntry().Base;
        if (line->Base != 0 && line->Base < h)
            h = line->Base;
        CursorHeight = h + ScreenToTwip(2);
        CursorWidth = insertWidth;
    }
    // The caret's bottom sits on the baseline but never rises above the line top. With Y 1000,
    // Base 200 and height 250, it is 1000, not 950.
    CursorY = std::max(viewTop + line->Y + line->Base - CursorHeight, viewTop + line->Y);
}

void TRteRTFTextPaint::UpdateCaret() {
    if (!FCaret)
        return;
    // ScrollX is added and ScrollY subtracted to turn layout into view coordinates.
    FCaret->SetPos(CursorX + ScrollX, CursorY - ScrollY, CursorWidth, CursorHeight);
    if (PaintMode.Has(prNoCursor) || OnPaper()) {
        FCaret->SetActive(false);
        return;
    }
    if (!FCaret->GetActive())
        FCaret->SetActive(true);
}

void TRteRTFTextPaint::CheckCursor() {
    if (!CPPar || !CPLine)
        return;
    CursorX = Get_lX_from_Cp(CPPar, CPLine, CPPos);
    Calc_CursorYH();
    const int y = CursorY - ScrollY - ScreenToTwip(ViewTop);
    const int x = CursorX + ScrollX;
    // A LogHeight or LogWidth of 0 or less means that side is not checked.
    const bool visible = y + CursorHeight > 0 && (LogHeight <= 0 || y < LogHeight) && x >= 0 &&
                         (LogWidth <= 0 || x <= LogWidth);
    if (visible) {
        UpdateCaret();
        if (CPChangedHook)
            CPChangedHook();
        if (PaintEndHook)
            PaintEndHook();
    } else {
        if (FCaret)
            FCaret->SetActive(false);
        if (PaintStartHook)
            PaintStartHook();
    }
}

void TRteRTFTextPaint::ShowCursor() {
    if (Printing || PaintHold || NoOutput || PaintMode.Has(prWait) || LayoutSuspended || !CPPar || !CPLine)
        return;
    TLine* l = CPLine;
    if (LogHeight > 0) {
        if (l->Height + l->SpaceAbove >= LogHeight || PutCursorLineOnTop) {
            // A line taller than the view, or a request: the line goes to the top.
            ScrollY = l->Y - (PutCursorLineOnTop ? l->SpaceAbove : 0);
            PutCursorLineOnTop = false;
            RefreshAll();
        } else if (l->Y - l->SpaceAbove < ScrollY) {
            // A line above the view is scrolled in smoothly when it is less than a view height
            // away; otherwise the view jumps.
            const int distance = ScrollY - (l->Y - l->SpaceAbove);
            if (distance >= LogHeight) {
                ScrollY = l->Y - l->SpaceAbove;
                RefreshAll();
            } else {
                scroll_down(TwipToScreen(distance));
            }
        } else if (l->Y + l->Height > ScrollY + LogHeight) {
            // The amount leaves room for one more line height plus 6 pixels below the cursor line.
            const int d = l->Y + 2 * l->Height - ScrollY - LogHeight + ScreenToTwip(2 + 4);
            if (d >= LogHeight) {
                ScrollY += d;
                RefreshAll();
            } else if (d > 0) {
                scroll_up(TwipToScreen(d));
            }
        }
    }
    CursorX = Get_lX_from_Cp(CPPar, CPLine, CPPos);
    Calc_CursorYH();
    if (LogWidth > 0) {
        // The view moves by a third of its width past the cursor. Wrapped text only scrolls right.
        if (CursorX + ScrollX < 0)
            scroll_right(TwipToScreen(LogWidth / 3 - (CursorX + ScrollX)));
        else if (CursorX + ScrollX > LogWidth - ScreenToTwip(4) && !WordWrap)
            scroll_left(TwipToScreen(CursorX + ScrollX + LogWidth / 3 - LogWidth));
    }
    if (CPChangedHook)
        CPChangedHook();
    DoSetHScrollRange();
    DoSetVScrollRange();
    UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
    UpdateCaret();
    if (!LayoutLocked) {
        const int px = TwipToScreen(CursorX + ScrollX);
        const int py = TwipToScreen(CursorY - ScrollY);
        // The position events fire only when the pixel position changes.
        if (py != FLastCaretY) {
            FLastCaretY = py;
            if (OnYPosChanged)
                OnYPosChanged(Owner(), py);
        }
        if (px != FLastCaretX) {
            FLastCaretX = px;
            if (OnXPosChanged)
                OnXPosChanged(Owner(), px);
        }
    }
}

bool TRteRTFTextPaint::c_pos(int x, int y, bool clearSel, bool show) {
    if (clearSel)
        SelectTextObject(nullptr);
    if (Printing)
        return false;
    if (PaintMode.Has(prNoCursor))
        return true;
    // Computed before the cursor moves, so scrolling is decided by whether the old cursor line was
    // in view.
    const bool visible = CPLine && CPLine->Y + CPLine->Height > ScrollY && CPLine->Y < ScrollY + LogHeight;
    TParagraph* p = nullptr;
    TLine* l = nullptr;
    // x and y come relative to the view and are moved into layout coordinates.
    Get_Lin_from_Y(p, l, ScrollY + y, x - ScrollX);
    if (!p || !l)
        return false;
    CPPar = p;
    CPLine = l;
    CPPos = Get_Cp_from_LX(p, l, x - ScrollX);
    if (l->HasAttrs() && CPPos < l->Len && l->Attrs[std::size_t(CPPos)].Style.Has(afsDBCSTwo)) {
        // Never between the halves of a double-byte character.
        const bool backwards = SelReversed && SelPar1 != nullptr;
        // A reversed selection moves left, clamped at 0. Otherwise the cursor moves past the
        // second half.
        CPPos = backwards ? std::max(CPPos - 1, 0) : CPPos + 1;
    }
    if (show && visible) {
        const int below = l->Y + l->Height - (ScrollY + LogHeight);
        if (below > 0)
            scroll_up(TwipToScreen(below));
    }
    return true;
}

void TRteRTFTextPaint::c_update() {
    if (CursorOnZeroWidth || !CPLine || !CPLine->HasAttrs())
        return;
    // Moves the cursor past zero-width characters unless the cursor may rest on them.
    while (CPPos < CPLine->Len && CPLine->Attrs[std::size_t(CPPos)].Width == 0)
        ++CPPos;
}

void TRteRTFTextPaint::SetCursorRect(TParagraph* par, TLine* line, int pos, TColor colour) {
    // The old line's rectangle is taken before the fields change, so both old and new areas are
    // repainted.
    const TRect old = LineScreenRect(CursorRectPar, CursorRectLine);
    if (!par || !line) {
        CursorRectPar = nullptr;
        CursorRectLine = nullptr;
    } else {
        CursorRectPar = par;
        CursorRectLine = line;
        CursorRectPos = pos;
        CursorRectColor = colour;
    }
    if (FHost) {
        if (!old.IsEmpty())
            FHost->InvalidateRect(old);
        if (CursorRectLine)
            FHost->InvalidateRect(LineScreenRect(CursorRectPar, CursorRectLine));
    }
}

void TRteRTFTextPaint::UpdateGUI(int kinds) {
    if (Printing)
        return;
    // Requests are merged into PendingGuiFlags. A post is made only for the first pending request,
    // after a missed post, or when PostGuiAlways is set.
    const bool first = PendingGuiFlags == 0;
    PendingGuiFlags |= kinds;
    if (!first && !FGuiPostMissed && !PostGuiAlways)
        return;
    if (FHost) {
        FGuiPostMissed = false;
        FHost->PostGuiUpdate();
    } else {
        FGuiPostMissed = true; // delivered when a window comes
    }
}

// Hands over and clears the merged flags, so the next UpdateGUI posts again.
int TRteRTFTextPaint::TakeGuiUpdate() {
    const int kinds = PendingGuiFlags;
    PendingGuiFlags = 0;
    return kinds;
}

} // namespace kx
