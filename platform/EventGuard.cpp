#include "platform/EventGuard.h"

#include "platform/Application.h"

namespace kx {

void ReportEventException(const std::exception& e) {
    if (TApplication* app = Application())
        app->HandleException(e);
}

} // namespace kx
