// Qt's mouse buttons, keyboard modifiers and cursor shapes as the controls' handlers know them:
// one translation for every window that hands Qt's input to a control.
#pragma once

#include "platform/core/Cursors.h"
#include "platform/core/InputTypes.h"

#include <Qt>

namespace kx {

// The shift state of modifiers and pressed buttons.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
// The button of a press or release; any other button counts as the left one.
TMouseButton MouseButtonOf(Qt::MouseButton button);
// The shape of a cursor id; ids without a shape of their own show the arrow.
Qt::CursorShape CursorShapeOf(TCursor cursor);

} // namespace kx
