/*
 * Base object for items embedded in a document. It forwards update, selection, bounds and
 * background drawing to its RTFEngine, and without an engine these calls do nothing or return 0.
 * EntrySlot lets the destructor clear the owning entry's reference.
 */
#include "richtext/model/store/RteObjectBase.h"

#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Files.h"
#include "platform/graphics/Canvas.h"

namespace kx {

TRteObjectBase::TRteObjectBase(TComponent* owner) : TComponent(owner) {}

TRteObjectBase::~TRteObjectBase() {
    // The entry must not keep referring to a freed object.
    if (EntrySlot && *EntrySlot == this)
        *EntrySlot = nullptr;
}

void TRteObjectBase::Update() {
    if (InUpdate)
        return;
    InUpdate = true;
    // The guard resets InUpdate even if the engine throws, so later updates are not blocked.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{InUpdate};
    if (RTFEngine)
        RTFEngine->UpdateObject(this);
}

void TRteObjectBase::DrawBackground(TCanvas& canvas) {
    if (!RTFEngine)
        return;
    // The rectangle is in the object's own coordinates, with its origin at 0,0.
    const TRect r = Rect(0, 0, Bounds.Width(), Bounds.Height());
    if (RTFEngine->DrawObjectBackground) {
        RTFEngine->DrawBackgr(canvas, r, PosX, PosY, nullptr, nullptr);
    } else {
        canvas.Brush.SetStyle(bsSolid);
        canvas.Brush.SetColor(RTFEngine->BackgroundColor);
        canvas.FillRect(r);
    }
}

void TRteObjectBase::Select(bool on) {
    if (RTFEngine)
        RTFEngine->SelectTextObject(on ? TextObj : nullptr);
}

int TRteObjectBase::UpdateBoundScreen() {
    return RTFEngine ? RTFEngine->UpdateObjectBoundScreen(this) : 0;
}

int TRteObjectBase::UpdateBoundCanvas() {
    if (!RTFEngine || NoCanvasBounds)
        return 0;
    return RTFEngine->UpdateObjectBoundCanvas(this);
}

std::string TRteObjectBase::SavingPath() const {
    return RTFEngine ? ExtractFilePath(RTFEngine->LastFileName) : std::string();
}

} // namespace kx
