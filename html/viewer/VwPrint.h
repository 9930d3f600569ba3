// The viewer's own printer object. It takes the selected printer and its settings from the
// process's printer object when it opens its context, so that a print job keeps the settings it
// started with even when the process's printer changes meanwhile, and it counts its own pages.
#pragma once

#include "platform/printing/Printer.h"

#include <memory>
#include <string>

namespace kx {

class TvwPrinter;

namespace vwprint {

// The canvas handle of a TvwPrinter: it opens the printer's context on first use and refuses
// drawing changes unless a document is printing. The drawing itself goes to the context's canvas
// (the spool document admits one painter).
class TPrinterCanvas {
public:
    explicit TPrinterCanvas(TvwPrinter& printer) : FPrinter(printer) {}
    // Asks the printer for at least an information context and returns its canvas.
    TCanvas& CreateHandle();
    // Raises EPrinter "Printer is not currently printing" unless a document is printing.
    void Changing();
    TvwPrinter& Printer() const { return FPrinter; }

private:
    TvwPrinter& FPrinter;
};

} // namespace vwprint

class TvwPrinter {
public:
    TvwPrinter() = default;
    // Ends a running document and releases the context.
    ~TvwPrinter();
    TvwPrinter(const TvwPrinter&) = delete;
    TvwPrinter& operator=(const TvwPrinter&) = delete;

    // Opens a spooler document named after the first 31 characters of the title and starts its
    // first page; EPrinter "Printing in progress" while one is open, "Printer selected is not
    // valid" when no context can be made.
    void BeginDoc();
    // Ends the page and the document (submitting it unless aborted).
    void EndDoc();
    // Ends the document without submitting anything.
    void Abort();
    void NewPage();
    // The drawing canvas of the open context (an information context before BeginDoc).
    TCanvas& GetCanvas();
    // The context, made as an information context when there is none.
    TPrinter* GetHandle();
    int GetPageWidth();
    int GetPageHeight();
    // 0 no context, 1 information context, 2 device context.
    void SetState(int value);
    // EPrinter "Printer is not currently printing" (value true) or "Printing in progress" (value
    // false) when the printing flag differs from value.
    void CheckPrinting(bool value);

    std::string Title;
    int PageNumber() const { return FPageNumber; }
    // The print scheduler's id of the job the last EndDoc submitted; 0 when none was.
    int JobId() const { return FJobId; }
    bool Printing() const { return FPrinting; }
    bool Aborted() const { return FAborted; }
    int State() const { return FState; }

private:
    void MakeContext();

    std::unique_ptr<vwprint::TPrinterCanvas> FCanvas;
    int FPageNumber = 0;
    bool FPrinting = false;
    bool FAborted = false;
    int FState = 0;
    int FJobId = 0;
    std::unique_ptr<TPrinter> FDC;         // the context: a printer object of its own
    std::unique_ptr<TDeviceMode> FDevMode; // the copy of the settings it was made with
};

// The viewer's global printer, made on first use.
TvwPrinter& vwPrinter();
// Makes another printer the global one (nullptr: a new one on next use); returns the previous one,
// which the caller then owns.
std::unique_ptr<TvwPrinter> vwSetPrinter(std::unique_ptr<TvwPrinter> aPrinter);

} // namespace kx
