// The base of the components that sit beside the rich-text control on a form: the ruler (a panel)
// and the toolbar (a custom control). Each is a component, so that the control hears when it goes,
// with a plain Qt window made on demand in the parent widget the application gives. The window's
// paint event paints the component through a TCanvas, and its mouse events reach the component's
// handlers; the drawing and the user interaction are the concrete component's.
//
// A component without a window still takes every call the control makes (a hidden form, a test):
// it only has nothing to paint on.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <QPointer>

class QWidget;

namespace kx {

class TCanvas;
class TRteCompanionWindow;

class TRteCompanionControl : public TComponent {
    Q_OBJECT
public:
    explicit TRteCompanionControl(TComponent* owner = nullptr);
    // Frees the window.
    ~TRteCompanionControl() override;

    // ---- the window ---------------------------------------------------------------------------------
    // Nil while there is none; HandleNeeded makes it in the parent widget.
    QWidget* Window() const;
    bool HandleAllocated() const { return Window() != nullptr; }
    void HandleNeeded();
    QWidget* ParentWidget() const { return FParent.data(); }
    void SetParentWidget(QWidget* parent);
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool on);
    // The top-left of the client area in screen coordinates; without a window, the component's
    // place in its parent.
    TPoint ClientOrigin() const;
    // The background the default painting fills the client area with.
    TColor Color = clBtnFace;

    // ---- painting -----------------------------------------------------------------------------------
    // The window paints itself again when its event loop comes round, or at once.
    virtual void Invalidate();
    virtual void Repaint();

protected:
    friend class TRteCompanionWindow;
    // Paints the client area (0, 0, Width, Height); the default fills it with Color.
    virtual void Paint(TCanvas& canvas);
    virtual void MouseDown(TMouseButton /*button*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {}
    virtual void MouseMove(TShiftState /*shift*/, int /*x*/, int /*y*/) {}
    virtual void MouseUp(TMouseButton /*button*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {}

private:
    QPointer<TRteCompanionWindow> FWindow;
    QPointer<QWidget> FParent;
    int FLeft = 0, FTop = 0, FWidth = 100, FHeight = 24;
    bool FVisible = true;
};

} // namespace kx
