// Mouse buttons, shift states and the plain notify event, as the controls' handlers receive them.
#pragma once

#include <QObject>
#include <functional>

namespace kx {

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
using TShiftState = unsigned;

using TNotifyEvent = std::function<void(QObject* sender)>;

} // namespace kx
