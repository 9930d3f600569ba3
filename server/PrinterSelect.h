// Choosing the printer a job or a profile names: the server's passes and the profile editor select
// printers the same way.
#pragma once

#include <string>

namespace kx {

// Makes the installed printer of exactly that name the current printer; "default", and a name
// that is not installed (such as "NONE"), select the system default.
void SelectPrinterByName(const std::string& name);

} // namespace kx
