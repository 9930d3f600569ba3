/*
 * Forwards each operation of the printer wrapper to the process's printer object from Printer(),
 * adding only a copy-count check, trimming of the printer name and a case-insensitive printer
 * lookup. The wrapper instance is made on the first call of OwnedWrapper, which runs when the
 * global RteTPrinterWrapper is initialised, and the static unique_ptr keeps it until the process
 * ends.
 */
#include "richtext/view/print/RtePrinterWrapper.h"

#include "platform/printing/Printer.h"

#include <QString>
#include <memory>

namespace kx {

namespace {

// What the device-on-port format ("%s on %s") gives for two empty names.
const std::string DeviceOnPortText = " on ";

// The function-local static is built once, on first call.
std::unique_ptr<TRtePrinterWrapper>& OwnedWrapper() {
    static auto owned = std::make_unique<TRtePrinterWrapper>();
    return owned;
}

} // namespace

TRtePrinterWrapper* RteTPrinterWrapper = OwnedWrapper().get();

void TRtePrinterWrapper::SetTitle(const std::string& title) {
    Printer().SetTitle(title);
}

std::string TRtePrinterWrapper::GetTitle() {
    return Printer().Title();
}

TCanvas* TRtePrinterWrapper::GetCanvas() {
    return &Printer().Canvas();
}

TCanvas* TRtePrinterWrapper::GetHandle() {
    // Returns the same canvas as GetCanvas.
    return &Printer().Canvas();
}

int TRtePrinterWrapper::GetCopies() {
    return Printer().Copies();
}

void TRtePrinterWrapper::SetCopies(int n) {
    // The printer is left untouched when the count already matches.
    if (Printer().Copies() != n)
        Printer().SetCopies(n);
}

std::string TRtePrinterWrapper::GetPrinterName() {
    TPrinter& p = Printer();
    const int index = p.PrinterIndex();
    // No selected printer (index -1) or an index past the list gives an empty name.
    if (index < 0 || index >= p.Printers().Count())
        return {};
    std::string name = p.Printers().Strings(index);
    // Cuts at the first device-on-port text: "Laser on LPT1:" becomes "Laser".
    const std::size_t at = name.find(DeviceOnPortText);
    if (at != std::string::npos)
        name.resize(at);
    return name;
}

void TRtePrinterWrapper::SetPrinterName(const std::string& name) {
    TPrinter& p = Printer();
    const QString wanted = QString::fromStdString(name);
    for (int i = 0; i < p.Printers().Count(); ++i)
        if (QString::fromStdString(p.Printers().Strings(i)).compare(wanted, Qt::CaseInsensitive) == 0) {
            p.SetPrinterIndex(i);
            return;
        }
}

void TRtePrinterWrapper::GetPrinter(std::string& device, std::string& driver, std::string& port,
                                    TDeviceMode*& settings) {
    Printer().GetPrinter(device, driver, port, settings);
}

void TRtePrinterWrapper::SetPrinter(const std::string& device, const std::string& driver,
                                    const std::string& port, const TDeviceMode* settings) {
    Printer().SetPrinter(device, driver, port, settings);
}

bool TRtePrinterWrapper::Printing() {
    return Printer().Printing();
}

int TRtePrinterWrapper::PageWidth() {
    return Printer().PageWidth();
}

int TRtePrinterWrapper::PageHeight() {
    return Printer().PageHeight();
}

bool TRtePrinterWrapper::Aborted() {
    return Printer().Aborted();
}

void TRtePrinterWrapper::NewPage() {
    Printer().NewPage();
}

void TRtePrinterWrapper::BeginDoc() {
    Printer().BeginDoc();
}

void TRtePrinterWrapper::EndDoc() {
    Printer().EndDoc();
}

} // namespace kx
