// TDibGraphicPrinter: puts one image on the printer object's page, sized by one of six print
// modes, with a left and top margin measured from the paper's edge, and (unless the caller runs
// the document itself) as a print job of its own in the orientation that suits the image.
#pragma once

#include "imaging/DibGraphic.h"
#include "platform/graphics/Geometry.h"
#include "platform/printing/CodedImage.h"

#include <functional>
#include <string>

namespace kx {

enum TImagingPrintMode : std::uint8_t {
    pmOriginalSize,
    pmFullPage,
    pmSpecificWidth,
    pmSpecificHeight,
    pmSpecificWidthAndHeight,
    pmStretchToPage
};

// The printer's page in device pixels: printable size, resolution, the printable area's offset
// from the paper's top-left corner and the unprintable strips at the right and bottom.
struct TPrinterMetrics {
    int PageWidth = 0;
    int PageHeight = 0;
    int DpiX = 0;
    int DpiY = 0;
    int TopOffset = 0;
    int LeftOffset = 0;
    int BottomUnprintable = 0;
    int RightUnprintable = 0;
};

// The size of an image as the print modes see it: its pixels and its resolution.
struct TImageShape {
    int Width = 0;
    int Height = 0;
    int XDpi = 0;
    int YDpi = 0;
};
TImageShape ShapeOf(const TDibGraphic& graphic);

// Reads the metrics of the process's printer (Printer()).
void GetPrinterMetrics(TPrinterMetrics& metrics);

class TDibGraphicPrinter {
public:
    // Full page, 5 x 5 inches, no margins, a document of its own; reads the printer's metrics.
    TDibGraphicPrinter();

    TImagingPrintMode PrintMode() const { return FPrintMode; }
    // Leaving the specific width-and-height mode with OwnDocument set turns the printer to
    // landscape when PrintWidth > PrintHeight, else portrait; the metrics are read again.
    void SetPrintMode(TImagingPrintMode mode);
    const TPrinterMetrics& Metrics() const { return FMetrics; }

    // Where the image goes on a page with these metrics, in device pixels (right and bottom
    // exclusive). An image without a resolution in pmOriginalSize, or without pixels in the
    // proportional modes, or a size beyond 32 bits raises Exception "EnMisc unit: Error in
    // SafeTrunc.".
    TRect CalcPrintRect(const TDibGraphic& graphic, const TPrinterMetrics& metrics) const;
    TRect CalcPrintRect(const TImageShape& shape, const TPrinterMetrics& metrics) const;

    // With OwnDocument: chooses the orientation, begins a document titled Title, draws and ends
    // it (aborting it when drawing fails). Without: draws on the printer's current page. The
    // pixels reach the spool file without loss, in the image's own depth (FlateCodedImage).
    void Print(TDibGraphic& graphic);
    // The same, placed and sized as an image of the given shape would be: a picture decoded at a
    // reduced scale prints as its file's own pixels would.
    void Print(TDibGraphic& graphic, const TImageShape& shape);
    // Prints coded image data as it stands (TPrinter::DrawCodedImage), placed and sized as an
    // image of the given shape would be: a fax page whose lines are to be doubled, say, is drawn
    // from its own data into the place of the doubled page.
    void Print(const TCodedImage& image, const TImageShape& shape);

    double PrintWidth = 5.0;  // inches, for pmSpecificWidth and pmSpecificWidthAndHeight
    double PrintHeight = 5.0; // inches, for pmSpecificHeight and pmSpecificWidthAndHeight
    bool OwnDocument = true;
    double LeftMargin = 0; // inches from the paper's edge
    double TopMargin = 0;
    std::string Title;

private:
    void PrintShape(const TImageShape& shape, const std::function<void(const TRect&)>& draw);

    TImagingPrintMode FPrintMode = pmOriginalSize;
    TPrinterMetrics FMetrics;
};

} // namespace kx
