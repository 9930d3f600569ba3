// The one way the print engine reaches the printer: seventeen operations that forward to the
// process's printer object. The process-wide RteTPrinterWrapper holds an instance made at start-up;
// an application may put an instance of its own descendant there to print through another device.
#pragma once

#include <string>

namespace kx {

class TCanvas;
struct TDeviceMode;

class TRtePrinterWrapper {
public:
    virtual ~TRtePrinterWrapper() = default;

    virtual void SetTitle(const std::string& title);
    virtual std::string GetTitle();
    virtual TCanvas* GetCanvas();
    // The printer's device: here its canvas, which answers the device questions.
    virtual TCanvas* GetHandle();
    virtual int GetCopies();
    // Changes the printer's copy count only when it differs.
    virtual void SetCopies(int n);
    // The selected printer's name, cut before the device-on-port text; empty without a printer.
    virtual std::string GetPrinterName();
    // Selects the first printer whose name equals name without regard to case; else no change.
    virtual void SetPrinterName(const std::string& name);
    // Device, driver and port names and the settings block (the printer object's own).
    virtual void GetPrinter(std::string& device, std::string& driver, std::string& port,
                            TDeviceMode*& settings);
    virtual void SetPrinter(const std::string& device, const std::string& driver, const std::string& port,
                            const TDeviceMode* settings);
    virtual bool Printing();
    virtual int PageWidth();
    virtual int PageHeight();
    virtual bool Aborted();
    virtual void NewPage();
    virtual void BeginDoc();
    virtual void EndDoc();
};

// The wrapper every print engine uses; never nil while the program runs.
extern TRtePrinterWrapper* RteTPrinterWrapper;

} // namespace kx
