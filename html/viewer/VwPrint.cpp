/*
 * Wraps a print device context (TPrinter) that is created on demand from the selected printer,
 * with a state of 0 for no context, 1 for a context used for queries such as page size, and 2 for
 * one opened for printing. GetHandle and GetCanvas raise the state to 1, BeginDoc raises it to 2,
 * and EndDoc or Abort finish the job. CheckPrinting guards calls against the wrong printing state.
 * A single process-wide instance is created on first use by vwPrinter and can be swapped with
 * vwSetPrinter.
 */
#include "html/viewer/VwPrint.h"

#include "platform/core/Application.h"
#include "platform/core/Exception.h"

namespace kx {

namespace vwprint {

TCanvas& TPrinterCanvas::CreateHandle() {
    FPrinter.SetState(1);
    return FPrinter.GetHandle()->Canvas();
}

void TPrinterCanvas::Changing() {
    // Drawing while no job is running throws.
    FPrinter.CheckPrinting(true);
}

} // namespace vwprint

TvwPrinter::~TvwPrinter() {
    // Failures while finishing the job are caught so that destruction goes on and the context can
    // still be aborted.
    try {
        if (FPrinting)
            EndDoc();
    } catch (const std::exception&) {
        // A document that cannot be finished is dropped with its context.
    }
    if (FDC && FDC->Printing())
        FDC->Abort();
}

void TvwPrinter::CheckPrinting(bool value) {
    if (FPrinting != value)
        throw EPrinter(value ? "Printer is not currently printing" : "Printing in progress");
}

void TvwPrinter::MakeContext() {
    std::string device, driver, port;
    TDeviceMode* mode = nullptr;
    Printer().GetPrinter(device, driver, port, mode);
    FDevMode.reset();
    // The device mode is copied and owned here, and the context is given a pointer to this copy.
    if (mode)
        FDevMode = std::make_unique<TDeviceMode>(*mode);
    if (device.empty())
        throw EPrinter("Printer selected is not valid");
    auto dc = std::make_unique<TPrinter>();
    try {
        // Any std::exception from setting the printer becomes the same "not valid" error.
        dc->SetPrinter(device, driver, port, FDevMode.get());
    } catch (const std::exception&) {
        throw EPrinter("Printer selected is not valid");
    }
    FDC = std::move(dc);
}

void TvwPrinter::SetState(int value) {
    if (value == FState)
        return;
    switch (value) {
    case 0:
        CheckPrinting(false);
        FDC.reset();
        break;
    case 1:
        // A printing context also serves queries, so it is kept rather than replaced.
        if (FState == 2)
            return;
        MakeContext();
        break;
    default:
        // Entering state 2 always discards the current context and makes a fresh one.
        FDC.reset();
        MakeContext();
        break;
    }
    FState = value;
}

TPrinter* TvwPrinter::GetHandle() {
    if (FState == 0)
        SetState(1);
    return FDC.get();
}

TCanvas& TvwPrinter::GetCanvas() {
    if (!FCanvas)
        FCanvas = std::make_unique<vwprint::TPrinterCanvas>(*this);
    return FCanvas->CreateHandle();
}

int TvwPrinter::GetPageWidth() {
    return GetHandle()->GetDeviceCaps(HORZRES);
}

int TvwPrinter::GetPageHeight() {
    return GetHandle()->GetDeviceCaps(VERTRES);
}

void TvwPrinter::BeginDoc() {
    CheckPrinting(false);
    SetState(2);
    FPrinting = true;
    FAborted = false;
    FPageNumber = 1;
    // The title is cut to its first 31 characters.
    FDC->SetTitle(Title.substr(0, 31));
    try {
        FDC->BeginDoc();
    } catch (...) {
        // On failure the printing flags are reset and the exception is rethrown, while the state
        // stays at 2.
        FPrinting = false;
        FPageNumber = 0;
        throw;
    }
}

void TvwPrinter::EndDoc() {
    CheckPrinting(true);
    FPrinting = false;
    const bool aborted = FAborted;
    FAborted = false;
    FPageNumber = 0;
    FDevMode.reset();
    FJobId = 0;
    // After Abort the context's job is already cancelled, so only the local state is cleared;
    // otherwise the context's document is ended and its job id kept.
    if (!aborted && FDC && FDC->Printing()) {
        FDC->EndDoc();
        FJobId = FDC->JobId();
    }
}

void TvwPrinter::Abort() {
    CheckPrinting(true);
    if (FDC && FDC->Printing())
        FDC->Abort();
    // Set before EndDoc so that EndDoc skips ending the context's document.
    FAborted = true;
    EndDoc();
}

void TvwPrinter::NewPage() {
    CheckPrinting(true);
    FDC->NewPage();
    ++FPageNumber;
}

namespace {
std::unique_ptr<TvwPrinter>& GlobalPrinter() {
    static std::unique_ptr<TvwPrinter> printer;
    return printer;
}
} // namespace

TvwPrinter& vwPrinter() {
    auto& p = GlobalPrinter();
    if (!p)
        p = std::make_unique<TvwPrinter>();
    return *p;
}

std::unique_ptr<TvwPrinter> vwSetPrinter(std::unique_ptr<TvwPrinter> aPrinter) {
    // The previous instance goes back to the caller; passing nullptr lets vwPrinter build a new
    // default one on next use.
    auto previous = std::move(GlobalPrinter());
    GlobalPrinter() = std::move(aPrinter);
    return previous;
}

} // namespace kx
