/*
 * Makes the named printer current by searching the installed list for a case-sensitive exact
 * match, returning as soon as one is found.
 */
#include "server/PrinterSelect.h"

#include "platform/core/StringList.h"
#include "platform/printing/Printer.h"

namespace kx {

void SelectPrinterByName(const std::string& name) {
    TPrinter& printer = Printer();
    if (name != "default") {
        TStrings& list = printer.Printers();
        for (int i = 0; i < list.Count(); ++i) {
            if (list[i] == name) {
                printer.SetPrinterIndex(i);
                return;
            }
        }
    }
    // Reached for "default" and for any unmatched name.
    printer.SetPrinterIndex(-1);
}

} // namespace kx
