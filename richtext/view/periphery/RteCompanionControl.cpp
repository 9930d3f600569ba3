// The companion component's window on demand: made in the parent the application gives, its paint
// and mouse events handed to the component.
#include "richtext/view/periphery/RteCompanionControl.h"

#include "platform/core/EventGuard.h"
#include "platform/core/QtInput.h"
#include "platform/graphics/Canvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace kx {

// The component's window: its paint and mouse events go to the component. Nothing a handler
// raises leaves the event loop; the application object shows it.
class TRteCompanionWindow : public QWidget {
public:
    TRteCompanionWindow(TRteCompanionControl* control, QWidget* parent) : QWidget(parent), FControl(control) {
        // Opaque painting means Qt does not clear the background before a paint event, so Paint
        // must cover the whole client area, as the default fill of (0, 0, FWidth, FHeight) does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* /*e*/) override {
        Guarded([this] {
            TCanvas canvas(this, 96, 96);
            FControl->Paint(canvas);
            canvas.Release();
        });
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The point is taken before the guarded call and rounded to whole pixels; the handler runs
        // synchronously, so capturing e by reference stays valid.
        const QPoint p = e->position().toPoint();
        Guarded([&] {
            FControl->MouseDown(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(),
                                p.y());
        });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        Guarded([&] { FControl->MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        Guarded([&] {
            FControl->MouseUp(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(),
                              p.y());
        });
    }

private:
    // Nothing a ruler or toolbar raises may leave the event handler.
    static void Guarded(const std::function<void()>& handler) { GuardEvent(handler); }

    // The component that receives every paint and mouse event; it makes and deletes this window.
    TRteCompanionControl* FControl;
};

TRteCompanionControl::TRteCompanionControl(TComponent* owner) : TComponent(owner) {}

TRteCompanionControl::~TRteCompanionControl() {
    // FWindow is a QPointer, so if the parent widget has already destroyed the window, this
    // deletes a null pointer and does nothing.
    delete FWindow.data();
}

QWidget* TRteCompanionControl::Window() const {
    return FWindow.data();
}

// FWindow also reads as null once Qt has destroyed the window with its parent, so the next call
// makes a fresh one. The stored bounds and visibility are applied to it.
void TRteCompanionControl::HandleNeeded() {
    if (FWindow)
        return;
    FWindow = new TRteCompanionWindow(this, FParent);
    FWindow->setGeometry(FLeft, FTop, FWidth, FHeight);
    // With no parent the window stays hidden even when FVisible is set.
    FWindow->setVisible(FVisible && FParent);
}

void TRteCompanionControl::SetParentWidget(QWidget* parent) {
    FParent = parent;
    if (FWindow) {
        // Reparenting hides a Qt widget, so the bounds and visibility are applied again
        // afterwards.
        FWindow->setParent(parent);
        FWindow->setGeometry(FLeft, FTop, FWidth, FHeight);
        FWindow->setVisible(FVisible && parent);
    }
}

void TRteCompanionControl::SetBounds(int left, int top, int width, int height) {
    FLeft = left;
    FTop = top;
    // Negative sizes become 0: SetBounds(10, 5, -3, 20) stores a width of 0 and a height of 20.
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    if (FWindow)
        FWindow->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TRteCompanionControl::SetVisible(bool on) {
    FVisible = on;
    // The window's actual parent decides here, so it never shows as a top-level window.
    if (FWindow)
        FWindow->setVisible(on && FWindow->parentWidget());
}

TPoint TRteCompanionControl::ClientOrigin() const {
    if (FWindow) {
        // The window's origin mapped to screen coordinates.
        const QPoint p = FWindow->mapToGlobal(QPoint(0, 0));
        return TPoint{p.x(), p.y()};
    }
    return TPoint{FLeft, FTop};
}

void TRteCompanionControl::Invalidate() {
    if (FWindow)
        FWindow->update();
}

void TRteCompanionControl::Repaint() {
    if (FWindow)
        FWindow->repaint();
}

void TRteCompanionControl::Paint(TCanvas& canvas) {
    canvas.Brush.SetColor(Color);
    canvas.FillRect(TRect{0, 0, FWidth, FHeight});
}

} // namespace kx
