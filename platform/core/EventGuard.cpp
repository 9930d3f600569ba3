/*
 * Hands an event handler's exception to the application's handler, or drops it when there is no
 * application object.
 */
#include "platform/core/EventGuard.h"

#include "platform/core/Application.h"

namespace kx {

void ReportEventException(const std::exception& e) {
    if (TApplication* app = Application())
        app->HandleException(e);
}

} // namespace kx
