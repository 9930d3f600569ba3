// The edit-box modes of the view: length limits for typing, a box that grows with its text, a box
// whose text may not grow beyond it, and text that flows between a chain of boxes.
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Stream.h"

#include <algorithm>

namespace kx {

bool TRteRTFTextPaint::MayTypeCharacter(char32_t ch, int extra) {
    if (PaintMode.Has(prOneLineOnly))
        return true;
    // Character 8 counts as backspace, and 12 or 13 as a paragraph break. These are never refused
    // by the paragraph limit.
    const bool backspace = ch == 8;
    const bool parBreak = ch == 12 || ch == 13;
    if (!backspace && !parBreak && CPPar && MaxParMustLength > 0 &&
        GetParLength(CPPar) >= MaxParMustLength - extra)
        return false;
    if (MaxLength > 0 && !backspace) {
        long long length = 0;
        for (TParagraph* p = FirstPar; p; p = p->Next)
            length += GetParLength(p) + 2;
        if (parBreak)
            length += 2;
        if (length >= MaxLength - extra)
            return false;
    }
    return true;
}

void TRteRTFTextPaint::UpdateEditBoxMode() {
    const bool limits = !EditBoxModes.Empty() || MaxLength > 0 || MaxParMustLength > 0;
    // A shadow copy is kept only with a host and some limit, and not when cursor-movement checking
    // is the only mode.
    if (FHost && limits && EditBoxModes != TRteEditBoxModes{rteemCheckCursorMovement}) {
        if (!EditBoxShadow)
            EditBoxShadow = std::make_unique<TRteRTFTextIo>();
        FSizeTestRequested = true;
        TestNowTextSize();
    } else {
        EditBoxShadow.reset();
    }
}

void TRteRTFTextPaint::SaveEditBoxState() {
    if (!EditBoxShadow)
        return;
    // The snapshot taken here is what the text-height limit restores when a change makes the text
    // too tall.
    EditBoxShadow->Assign(this);
    FSavedCPPos = GetCPPosition();
    FSavedAttr = ActAttr;
}

namespace {

// Whether the engine's text does not fit its box.
bool Overflows(TRteRTFTextPaint& e) {
    if (e.PaintMode.Has(prOneLineOnly)) {
        // A one-line box overflows with a second paragraph or line, text over MaxLength, or, under
        // prLimitHorz, a line wider than the box.
        if (e.FirstPar && (e.FirstPar->Next || (e.FirstPar->FirstLine && e.FirstPar->FirstLine->Next)))
            return true;
        if (e.MaxLength > 0 && e.GetParLength(e.FirstPar) > e.MaxLength)
            return true;
        return e.PaintMode.Has(prLimitHorz) && e.FirstPar &&
               e.Get_LineWidth(e.FirstPar->FirstLine) > e.LogWidth;
    }
    return e.TextHeight > e.LogHeight;
}

} // namespace

bool TRteRTFTextPaint::TakeOverflow(TStream& rtf) {
    // The first line whose bottom lies below the box.
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    for (TParagraph* p = FirstPar; p && !line; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            if (l->Y + l->Height > LogHeight) {
                par = p;
                line = l;
                break;
            }
    // Nothing is taken when all lines fit or when even the first line does not fit, so a box is
    // never emptied.
    if (!line || (par == FirstPar && line == par->FirstLine))
        return false;
    const int cursor = GetCPPosition();
    // Writes everything from the first overflowing line to the end into the stream as RTF, then
    // deletes it. Pasting is set during the delete.
    SaveSectionToStream("RTF", par, nullptr, line, nullptr, 0, 0, rtf);
    {
        TValueScope<bool> pasting(Pasting, true);
        if (line == par->FirstLine) {
            // The paragraph goes as a whole, with the end of the one before.
            TParagraph* prev = par->Prev;
            TLine* last = Get_LastLine(prev);
            DeleteSection(prev, nullptr, last, nullptr, last ? last->Len : 0, 0);
        } else {
            DeleteSection(par, nullptr, line, nullptr, 0, 0);
        }
    }
    // The cursor is put back by its absolute position, and the last remaining paragraph is
    // reformatted.
    SetCPPosition(cursor);
    TParagraph* last = FirstPar;
    while (last && last->Next)
        last = last->Next;
    if (last)
        reformat_par(last);
    Set_TopOffset(nullptr);
    return true;
}

bool TRteRTFTextPaint::TestNowTextSize() {
    FSizeTestPending = false;
    // FSizeTestRunning keeps nested calls, such as those from loading or resizing below, from
    // running the test again.
    if (!FSizeTestRequested || !EditBoxShadow || FSizeTestRunning)
        return false;
    TValueScope<bool> running(FSizeTestRunning, true);
    FSizeTestRequested = false;

    // The box follows its text.
    if (FHost && (EditBoxModes.Has(rteemAutoSizeWidth) || EditBoxModes.Has(rteemAutoSizeHeight))) {
        const TRect client = FHost->ClientRect();
        int width = client.Width(), height = client.Height();
        if (EditBoxModes.Has(rteemAutoSizeWidth)) {
            int widest = 0;
            for (TParagraph* p = FirstPar; p; p = p->Next) {
                int w = 0;
                for (TLine* l = p->FirstLine; l; l = l->Next)
                    w += Get_LineWidth(l);
                widest = std::max(widest, w);
            }
            width = TwipToScreen(widest) + 16;
        }
        if (EditBoxModes.Has(rteemAutoSizeHeight))
            height = TwipToScreen(TextHeight) + 4;
        if (width != client.Width() || height != client.Height()) {
            bool change = true;
            if (OnChangeBox)
                OnChangeBox(Owner(), width, height, change);
            if (change && !FHost->Designing())
                FHost->SetClientSize(width, height);
        }
    }

    bool overflow = Overflows(*this);
    TRteRTFTextPaint* other = nullptr;
    if (EditBoxModes.Has(rteemCheckTextFlow) && (overflow || FFlowInProgress) && FHost) {
        // Text the previous box cannot hold comes here, before this box's own text.
        TRteRTFTextPaint* prev = FHost->PreviousBox();
        if (prev && prev != this) {
            TMemoryStream stream;
            if (prev->TakeOverflow(stream) && stream.GetSize() > 0) {
                other = prev;
                const int cursor = GetCPPosition();
                stream.Seek(0, soBeginning);
                SelPar1 = SelPar2 = nullptr;
                // The cursor moves to the start so the loaded text is inserted before this box's
                // own text. The old position number is then set back.
                CPPar = FirstPar;
                CPLine = FirstPar->FirstLine;
                CPPos = 0;
                TValueScope<std::string> format(TextLoadFormat, std::string("RTF"));
                LoadFromStream(stream);
                SetCPPosition(cursor);
                overflow = Overflows(*this);
            }
        }
    }
    if (overflow) {
        if (EditBoxModes.Has(rteemCheckTextFlow)) {
            if (OnTextFlowOut) {
                const int cursor = GetCPPosition();
                TMemoryStream stream;
                TValueScope<bool> flowing(FFlowInProgress, true);
                if (TakeOverflow(stream)) {
                    stream.Seek(0, soBeginning);
                    OnTextFlowOut(Owner(), stream);
                    ScrollY = 0;
                    if (EditBoxModes.Has(rteemAutoSizeHeight) && FHost && !FHost->Designing())
                        FHost->SetClientSize(FHost->ClientRect().Width(), TwipToScreen(TextHeight) + 4);
                    RefreshAll();
                    // The cursor was in the text that went: it goes on in the next box.
                    const int kept = GetCPPosition();
                    if (cursor > kept && EditBoxModes.Has(rteemCheckCursorMovement) && FHost) {
                        if (TRteRTFTextPaint* next = FHost->NextBox(); next && next != this) {
                            other = next;
                            // The position carries over into the next box, less the kept text and
                            // 1.
                            next->SetCPPosition(cursor - kept - 1);
                            next->ShowCursor();
                        }
                    }
                }
            }
        } else if (EditBoxModes.Has(rteemLimitTextHeight)) {
            // The change that made the text too tall is taken back.
            Assign(EditBoxShadow.get());
            SetCPPosition(FSavedCPPos);
            ActAttr = FSavedAttr;
            Reformat(true);
            if (CPChangedHook)
                CPChangedHook();
            UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
        }
    }
    // The box that gave or received text is repainted as well.
    if (other)
        other->RePaint();
    return overflow;
}

} // namespace kx
