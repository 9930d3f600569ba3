/*
 * Records a print job as QPictures, one per page, each drawn through a TCanvas set to the selected
 * printer's resolution and paper size. BeginDoc reads the printer geometry and opens the first
 * page, GetCanvas hands out the current page's canvas, NewPage closes it and opens the next, and
 * EndDoc closes the last one, dropping it when nothing was drawn on it. The pictures stay owned
 * here until FreeMetaFiles, Abort or the next BeginDoc clears them.
 */
#include "html/viewer/MetaFilePrinter.h"

#include "html/styles/StyleProps.h"
#include "platform/core/Exception.h"
#include "platform/core/StringList.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"

namespace kx {

TMetaFilePrinter::TMetaFilePrinter(TComponent* owner) : TComponent(owner) {}

TMetaFilePrinter::~TMetaFilePrinter() {
    // The canvas draws into the last picture, so it is destroyed before the pictures are freed.
    FCanvas.reset();
    FreeMetaFiles();
}

void TMetaFilePrinter::BeginDoc() {
    TPrinter& printer = Printer();
    if (printer.Printers().Count() == 0)
        throw Exception("Printer not available");
    FPrinting = true;
    FCanvas.reset();
    FreeMetaFiles();
    FPPIX = printer.GetDeviceCaps(LOGPIXELSX);
    FPPIY = printer.GetDeviceCaps(LOGPIXELSY);
    FPaperWidth = printer.GetDeviceCaps(PHYSICALWIDTH);
    FPaperHeight = printer.GetDeviceCaps(PHYSICALHEIGHT);
    FOffsetX = printer.GetDeviceCaps(PHYSICALOFFSETX);
    FOffsetY = printer.GetDeviceCaps(PHYSICALOFFSETY);
    FPageHeight = printer.PageHeight();
    FPageWidth = printer.PageWidth();
    NewPage();
}

void TMetaFilePrinter::NewPage() {
    auto picture = std::make_unique<QPicture>();
    auto canvas = std::make_unique<TCanvas>(picture.get(), FPPIX, FPPIY);
    canvas->Brush.SetColor(clWhite);
    canvas->Brush.SetStyle(bsSolid);
    canvas->Pen.SetColor(clWhite);
    // Every page is filled white across the whole paper before anything else is drawn on it.
    canvas->Rectangle(0, 0, FPaperWidth, FPaperHeight);
    if (!FCanvas) {
        // The first page of a document.
        canvas->Font.SetPixelsPerInch(ScreenPixelsPerInch);
        canvas->Font.SetName("Arial");
        canvas->Font.SetSize(10);
        canvas->Brush.SetStyle(bsClear);
    }
    // The new picture is already created and the new canvas points into it; the vector takes
    // ownership of the picture while the canvas keeps its pointer.
    FCanvas.reset(); // completes the previous page
    FMetaFiles.push_back(std::move(picture));
    FCanvas = std::move(canvas);
    // Reset for each page and set by GetCanvas, so EndDoc can tell whether the last page was drawn
    // on.
    FCanvasUsed = false;
    bool stop = false;
    // The stop flag is passed but never read back.
    if (OnPageEvent)
        OnPageEvent(this, GetPageNum(), stop);
}

TCanvas& TMetaFilePrinter::GetCanvas() {
    if (!FCanvas)
        throw Exception("Printer is not currently printing");
    FCanvasUsed = true;
    return *FCanvas;
}

void TMetaFilePrinter::EndDoc() {
    FPrinting = false;
    FCanvas.reset();
    if (!FCanvasUsed && !FMetaFiles.empty())
        FMetaFiles.pop_back();
}

void TMetaFilePrinter::Abort() {
    FPrinting = false;
    FCanvas.reset();
    FreeMetaFiles();
}

QPicture* TMetaFilePrinter::GetMetaFile(int index) const {
    return index >= 0 && index < GetPageNum() ? FMetaFiles[static_cast<std::size_t>(index)].get() : nullptr;
}

void TMetaFilePrinter::FreeMetaFiles() {
    FMetaFiles.clear();
}

void TMetaFilePrinter::SetUnits(TUnits value) {
    FUnits = value;
    FConvFactor = value == unCentimeters ? 2.54 : 1.0;
}

} // namespace kx
