// The invisible keyboard stop of a link: a focusable child of the drawing surface, placed off
// screen, that reports focus entering and leaving and every key pressed while it has the focus
// (the arrow keys included).
#pragma once

#include "platform/core/InputTypes.h"

#include <QWidget>
#include <functional>

namespace kx {

class ThtTabcontrol : public QWidget {
public:
    explicit ThtTabcontrol(QWidget* parent);
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    // The key (a Qt key code) and the shift state.
    std::function<void(int key, TShiftState shift)> OnKeyDown;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The shift state of a key event's modifiers.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

} // namespace kx
