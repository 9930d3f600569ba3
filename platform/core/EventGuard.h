// Handlers of platform events (paints, mouse, keys, timers, posted messages) must not let an
// exception into the event loop: what they raise goes to the application's exception handler,
// and the loop goes on.
#pragma once

#include <exception>
#include <stdexcept>

namespace kx {

// Hands the error to the application object's handler (nothing without an application object).
void ReportEventException(const std::exception& e);

template <class F> void GuardEvent(F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ReportEventException(e);
    } catch (...) {
        ReportEventException(std::runtime_error("Unknown exception"));
    }
}

} // namespace kx
