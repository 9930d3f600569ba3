// A printer stand-in that collects one picture per page with the selected printer's geometry
// (resolution, paper and printable area), for print previews and for counting the pages that a
// print would give. The pictures are QPictures: vector recordings that can be replayed at any
// size.
#pragma once

#include "platform/core/Component.h"
#include "platform/graphics/Canvas.h"

#include <QPicture>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

// A page begins (NumPage) or was printed; setting stopPrinting ends a print after that page.
using TPageEvent = std::function<void(void* sender, int numPage, bool& stopPrinting)>;

enum TUnits { unInches, unCentimeters };

class TMetaFilePrinter : public TComponent {
public:
    explicit TMetaFilePrinter(TComponent* owner = nullptr);
    ~TMetaFilePrinter() override;

    // Starts a document on the selected printer's geometry (earlier pages are dropped) with its
    // first page; "Printer not available" when no printer is installed.
    void BeginDoc();
    // Completes the last page; a page that was started but never drawn on is dropped.
    void EndDoc();
    // Drops every page.
    void Abort();
    // Completes the page and starts a white one.
    void NewPage();
    // The canvas of the current page, in the printer's device pixels.
    TCanvas& GetCanvas();
    int GetPageNum() const { return static_cast<int>(FMetaFiles.size()); }
    int GetLastAvailPage() const { return GetPageNum(); }
    // Page index (0-based), nullptr outside the pages.
    QPicture* GetMetaFile(int index) const;
    void FreeMetaFiles();
    TUnits Units() const { return FUnits; }
    void SetUnits(TUnits value);
    // 1.0 for inches, 2.54 for centimetres.
    double ConvFactor() const { return FConvFactor; }
    bool Printing() const { return FPrinting; }

    // The printer's geometry, read by BeginDoc (device pixels and pixels per inch).
    int PixelsPerInchX() const { return FPPIX; }
    int PixelsPerInchY() const { return FPPIY; }
    int PhysicalWidth() const { return FPaperWidth; }
    int PhysicalHeight() const { return FPaperHeight; }
    int OffsetX() const { return FOffsetX; }
    int OffsetY() const { return FOffsetY; }
    int PageWidth() const { return FPageWidth; }
    int PageHeight() const { return FPageHeight; }

    // Fires after each new page is started (its stop flag is not read).
    TPageEvent OnPageEvent;

private:
    bool FPrinting = false;
    bool FCanvasUsed = false;
    std::vector<std::unique_ptr<QPicture>> FMetaFiles;
    std::unique_ptr<TCanvas> FCanvas;
    int FPPIX = 0, FPPIY = 0;
    int FPaperWidth = 0, FPaperHeight = 0;
    int FOffsetX = 0, FOffsetY = 0;
    int FPageHeight = 0, FPageWidth = 0;
    TUnits FUnits = unInches;
    double FConvFactor = 1.0;
};

} // namespace kx
