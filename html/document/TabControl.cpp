/*
 * Gives a link a keyboard stop: a one-pixel focusable widget placed off screen, which reports
 * focus entering and leaving and every key pressed while it has the focus, with Qt modifiers
 * turned into a shift state.
 */
#include "html/document/TabControl.h"
#include "platform/core/EventGuard.h"

#include <QKeyEvent>

namespace kx {

ThtTabcontrol::ThtTabcontrol(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    // The widget sits at x -4000, so it can take the focus while never showing on the surface.
    setGeometry(-4000, 0, 1, 1);
}

void ThtTabcontrol::focusInEvent(QFocusEvent* event) {
    GuardEvent([&] {
        QWidget::focusInEvent(event);
        if (OnEnter)
            OnEnter();
    });
}

void ThtTabcontrol::focusOutEvent(QFocusEvent* event) {
    GuardEvent([&] {
        QWidget::focusOutEvent(event);
        if (OnExit)
            OnExit();
    });
}

void ThtTabcontrol::keyPressEvent(QKeyEvent* event) {
    GuardEvent([&] {
        if (OnKeyDown)
            OnKeyDown(event->key(), ShiftStateOf(event->modifiers()));
        // Every key is accepted, so none of them reaches the parent widget.
        event->accept();
    });
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    return s;
}

} // namespace kx
