// What the rich-text view needs of the window that shows it. The editor control implements it; a
// test implements it to record what the view asked for. An engine without a host (one made only
// to print, or a measuring engine) paints only when it is told to, on its canvas.
//
// The view never paints outside a paint event of its host: where a line or the view must be
// painted anew (typing, selecting, scrolling), it marks the rectangle here, and the host's paint
// event paints it through the engine (TRteRTFTextPaint::PaintEvent).
#pragma once

#include "richtext/model/store/Caret.h"

#include "platform/graphics/Geometry.h"

namespace kx {

class TRteRTFTextPaint;

class TRteViewHost : public TCaretControl {
public:
    // The window's client area, pixels.
    virtual TRect ClientRect() const = 0;
    virtual bool IsVisible() const { return true; }
    // Whether the window is being designed: it then keeps its size.
    virtual bool Designing() const { return false; }

    // Marks a rectangle of the window (pixels) for the next paint event.
    virtual void InvalidateRect(const TRect& rect) = 0;
    // Moves the window's pixels inside clip by (dx, dy); the view marks the uncovered strip.
    virtual void ScrollWindow(int dx, int dy, const TRect& clip) = 0;
    // The values of the vertical or the horizontal scroll bar.
    virtual void SetScrollRange(bool vertical, int range, int position, int page) = 0;
    // Asks for one deferred update of the user interface (toolbars, rulers, status): the host
    // calls the engine's TakeGuiUpdate when its event loop comes round.
    virtual void PostGuiUpdate() = 0;

    // Edit boxes: the window takes a new client size; the boxes before and after it in a chain of
    // boxes that text flows through (nil: none).
    virtual void SetClientSize(int /*width*/, int /*height*/) {}
    virtual TRteRTFTextPaint* PreviousBox() { return nullptr; }
    virtual TRteRTFTextPaint* NextBox() { return nullptr; }
};

} // namespace kx
