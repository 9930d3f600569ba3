/*
 * Keeps the caret's place and size in window pixels and drives the control's caret. Values given
 * in twips are converted on the way in when the engine is in twips mode, and the getters convert
 * them back. Make creates the control's caret in the current size, Move places it, and SetActive
 * makes, places and shows it or destroys it. Each of these does nothing while the caret is
 * invisible or the window is missing. The control is asked to create, show or place the caret only
 * while it has the focus. FCreated records that Make ran, so a size change remakes an existing
 * caret.
 */
#include "richtext/model/store/Caret.h"

#include "richtext/model/store/RteRTFText.h"

#include <algorithm>

namespace kx {

TCaret::TCaret(TCaretControl* control, TRteRTFText* engine) : Engine(engine), FControl(control) {}

bool TCaret::WindowExists() const {
    return FControl && FControl->HandleAllocated();
}

bool TCaret::Focused() const {
    return FControl && FControl->Focused();
}

int TCaret::ToScreen(int n) const {
    return Engine && Engine->TwipsMode ? Engine->TwipToScreen(n) : n;
}

int TCaret::ToEngine(int n) const {
    return Engine && Engine->TwipsMode ? Engine->ScreenToTwip(n) : n;
}

int TCaret::GetX() const {
    return ToEngine(FX);
}

int TCaret::GetY() const {
    return ToEngine(FY);
}

int TCaret::GetW() const {
    return ToEngine(FW);
}

int TCaret::GetH() const {
    return ToEngine(FH);
}

void TCaret::SetPos(int x, int y, int w, int h) {
    if (Engine && Engine->TwipsMode) {
        x = ToScreen(x);
        y = ToScreen(y);
        w = std::max(ToScreen(w), 1);
        h = ToScreen(h);
    }
    // An active caret is made again in its new size, never thinner than 1 or lower than 4 pixels
    // (also when both change at once).
    const bool wasActive = FActive;
    bool deactivated = false;
    // Only a size change on an active caret destroys it, and it is made again once the new values
    // are stored. An active caret given height 2 gets 4, while an inactive one keeps 2.
    if (wasActive && h != FH) {
        SetActive(false);
        deactivated = true;
        if (h <= 3)
            h = 4;
    }
    if (wasActive && w != FW) {
        if (FActive)
            SetActive(false);
        deactivated = true;
        if (w <= 0)
            w = 1;
    }
    FX = x;
    FY = y;
    FW = w;
    FH = h;
    Move();
    if (deactivated)
        SetActive(true);
}

void TCaret::SetX(int x) {
    FX = ToScreen(x);
    Move();
}

void TCaret::SetY(int y) {
    FY = ToScreen(y);
    Move();
}

void TCaret::SetW(int w) {
    SetSize(FW, w);
}

void TCaret::SetH(int h) {
    // Given in the engine's units like the width.
    SetSize(FH, h);
}

void TCaret::SetSize(int& field, int value) {
    if (Engine && Engine->TwipsMode)
        value = std::max(ToScreen(value), 1);
    // An unchanged size remakes nothing.
    if (value == field)
        return;
    field = value;
    if (FCreated)
        Make();
}

void TCaret::SetVisible(bool visible) {
    // The control's window is asked for whenever the caret is made, so nothing is kept of it here.
    FVisible = visible;
}

void TCaret::SetDisabled(bool disabled) {
    FDisabled = disabled;
    // Enabling only clears the flag, and the caret returns through Make or SetActive(true).
    if (!disabled)
        return;
    if (FControl)
        FControl->DestroyCaret();
    FCreated = false;
    FActive = false;
}

void TCaret::SetActive(bool active) {
    if (!FVisible || !WindowExists())
        return;
    if (active) {
        Make();
        Move();
        if (Focused()) {
            FControl->ShowCaret();
            FActive = true;
        }
    } else {
        FControl->DestroyCaret();
        FCreated = false;
        FActive = false;
    }
}

void TCaret::Make() {
    if (!FVisible || FDisabled || !WindowExists())
        return;
    if (Focused())
        FControl->CreateCaret(FW, FH);
    FCreated = true;
}

void TCaret::Move() {
    if (FCreated && FVisible && Focused())
        FControl->SetCaretPos(FX, FY);
}

} // namespace kx
