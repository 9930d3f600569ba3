// The editor control's events on the engine's side: the ones the engine keeps and raises, some of
// which the control keeps as well, and the control's own edit-box and page-gap events, which the
// engine raises through notifications the control routes to them.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "platform/core/Stream.h"

namespace kx {

// ---- kept in the engine, or in both -----------------------------------------------------------------

void TRteCustomRtfEdit::SetOnMeasurePage(TRteMeasurePageEvent e) {
    // The engine's one event, raised by the layout of pages and by a page drawn onto a canvas.
    Memo()->OnMeasurePage = std::move(e);
}

void TRteCustomRtfEdit::SetOnTextObjectSelect(TRteTextObjectSelectEvent e) {
    FOnTextObjectSelect = e;
    Memo()->OnTextObjectSelect = std::move(e);
}

void TRteCustomRtfEdit::SetOnHTMLBitmapRequest(THTMLBitmapRequestEvent e) {
    // The HTML reader asks the engine.
    FOnHTMLBitmapRequest = e;
    Memo()->OnHTMLBitmapRequest = std::move(e);
}

// ---- the control's own, raised by the engine ---------------------------------------------------------

// The engine asks for one new box size; the control has an event for each side that changes.
void TRteCustomRtfEdit::RouteChangeBox() {
    TRteRTFTextInput& m = *Memo();
    if (!FOnEditBoxChangeWidth && !FOnEditBoxChangeHeight) {
        m.OnChangeBox = nullptr;
        return;
    }
    m.OnChangeBox = [this](TComponent*, int& width, int& height, bool& change) {
        if (FOnEditBoxChangeWidth && width != ClientWidth())
            FOnEditBoxChangeWidth(this, width, height, change);
        if (FOnEditBoxChangeHeight && height != ClientHeight())
            FOnEditBoxChangeHeight(this, width, height, change);
    };
}

void TRteCustomRtfEdit::SetOnEditBoxChangeWidth(TRteChangeBoxEvent e) {
    FOnEditBoxChangeWidth = std::move(e);
    RouteChangeBox();
}

void TRteCustomRtfEdit::SetOnEditBoxChangeHeight(TRteChangeBoxEvent e) {
    FOnEditBoxChangeHeight = std::move(e);
    RouteChangeBox();
}

void TRteCustomRtfEdit::SetOnEditBoxTextFlowsOut(TRteFlowTextOutOfBox e) {
    FOnEditBoxTextFlowsOut = std::move(e);
    TRteRTFTextInput& m = *Memo();
    // Without a handler the engine keeps the text that does not fit: nobody would take it.
    if (!FOnEditBoxTextFlowsOut) {
        m.OnTextFlowOut = nullptr;
        return;
    }
    m.OnTextFlowOut = [this](TComponent*, TStream& rtf) {
        if (!FOnEditBoxTextFlowsOut)
            return;
        if (auto* memory = dynamic_cast<TMemoryStream*>(&rtf)) {
            FOnEditBoxTextFlowsOut(this, *memory);
            return;
        }
        TMemoryStream copy;
        copy.CopyFrom(rtf, 0);
        copy.SetPosition(0);
        FOnEditBoxTextFlowsOut(this, copy);
    };
}

void TRteCustomRtfEdit::SetOnGetPageGapText(TRteOnGetPageGapText e) {
    FOnGetPageGapText = std::move(e);
    TRteRTFTextInput& m = *Memo();
    if (!FOnGetPageGapText) {
        m.OnPageGapText = nullptr;
        return;
    }
    m.OnPageGapText = [this](TComponent*, int page, std::string& text) {
        if (FOnGetPageGapText)
            text = FOnGetPageGapText(this, page);
    };
}

namespace {
TRteRTFTextPaint* EngineOf(TComponent* box, const TRteCustomRtfEdit* self) {
    auto* edit = dynamic_cast<TRteCustomRtfEdit*>(box);
    return edit && edit != self ? edit->Memo() : nullptr;
}
} // namespace

TRteRTFTextPaint* TRteCustomRtfEdit::PreviousBox() {
    TComponent* source = nullptr;
    if (OnEditBoxTextFlowsIn)
        OnEditBoxTextFlowsIn(this, source);
    return EngineOf(source, this);
}

TRteRTFTextPaint* TRteCustomRtfEdit::NextBox() {
    TComponent* next = nullptr;
    if (OnEditBoxCursorLeaves)
        OnEditBoxCursorLeaves(this, false, next, U'\0');
    return EngineOf(next, this);
}

} // namespace kx
