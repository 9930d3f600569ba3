/*
 * Places one image on the printer's page. PrintShape sets the orientation when it runs its own
 * document, reads the page metrics only after that, has CalcPrintRect size and place the image by
 * the print mode, and passes the rectangle to a drawing callback inside the document. The Print
 * overloads differ only in that callback. FMetrics is refreshed whenever the mode changes or a
 * print begins.
 */
#include "imaging/DibGraphicPrinter.h"

#include "imaging/FlateCodedImage.h"
#include "imaging/ImagingMisc.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"

#include <algorithm>
#include <cmath>

namespace kx {

TImageShape ShapeOf(const TDibGraphic& graphic) {
    return {graphic.Width(), graphic.Height(), graphic.GetXDotsPerInch(), graphic.GetYDotsPerInch()};
}

void GetPrinterMetrics(TPrinterMetrics& metrics) {
    TPrinter& printer = Printer();
    metrics.PageWidth = printer.GetDeviceCaps(HORZRES);
    metrics.PageHeight = printer.GetDeviceCaps(VERTRES);
    metrics.DpiX = printer.GetDeviceCaps(LOGPIXELSX);
    metrics.DpiY = printer.GetDeviceCaps(LOGPIXELSY);
    TPoint offset, size;
    printer.Escape(GETPRINTINGOFFSET, offset);
    printer.Escape(GETPHYSPAGESIZE, size);
    metrics.TopOffset = offset.Y;
    metrics.LeftOffset = offset.X;
    // The unprintable strips are the physical size less the offset and the printable size: 7016 -
    // 100 - 6800 leaves 116 pixels at the bottom.
    metrics.BottomUnprintable = size.Y - metrics.TopOffset - printer.PageHeight();
    metrics.RightUnprintable = size.X - metrics.LeftOffset - printer.PageWidth();
}

TDibGraphicPrinter::TDibGraphicPrinter() {
    SetPrintMode(pmFullPage);
}

void TDibGraphicPrinter::SetPrintMode(TImagingPrintMode mode) {
    // The old mode is tested before it changes, so leaving pmSpecificWidthAndHeight sets the
    // orientation that mode implies, and the metrics below are read in it.
    if (FPrintMode == pmSpecificWidthAndHeight && OwnDocument)
        Printer().SetOrientation(PrintWidth > PrintHeight ? poLandscape : poPortrait);
    GetPrinterMetrics(FMetrics);
    FPrintMode = mode;
}

TRect TDibGraphicPrinter::CalcPrintRect(const TDibGraphic& graphic, const TPrinterMetrics& m) const {
    return CalcPrintRect(ShapeOf(graphic), m);
}

TRect TDibGraphicPrinter::CalcPrintRect(const TImageShape& shape, const TPrinterMetrics& m) const {
    using F = long double;
    const F width = shape.Width, height = shape.Height;
    const F pageWidth = m.PageWidth, pageHeight = m.PageHeight;
    // Divisions by zero give infinities or not-a-numbers, which SafeTrunc refuses.
    auto div = [](F a, F b) { return b == 0 ? (a == 0 ? F(NAN) : F(INFINITY)) : a / b; };
    int right = 0, bottom = 0;
    switch (FPrintMode) {
    // 1600 x 1200 pixels at 100 dpi on a 600-dpi printer make 9600 x 7200. On a 4800 x 6600 page f
    // = min(6600/7200, 4800/9600) = 0.5, giving 4800 x 3600. Images that fit keep their size, and
    // a zero side gives an infinite ratio that min passes over.
    case pmOriginalSize: {
        right = SafeTrunc(div(width * m.DpiX, F(shape.XDpi)));
        bottom = SafeTrunc(div(height * m.DpiY, F(shape.YDpi)));
        const F f = std::min(div(pageHeight, bottom), div(pageWidth, right));
        if (f < 1) {
            right = SafeTrunc(f * right);
            bottom = SafeTrunc(bottom * f);
        }
        break;
    }
    // The width is fitted first: 1000 x 2000 pixels on 4800 x 6600 give a bottom of 9600, which is
    // too tall, so the height becomes 6600 and the width 3300.
    case pmFullPage:
        right = m.PageWidth;
        bottom = SafeTrunc(div(height * pageWidth, width));
        if (bottom >= m.PageHeight) {
            bottom = m.PageHeight;
            right = SafeTrunc(div(width * pageHeight, height));
        }
        break;
    case pmSpecificWidth:
        right = SafeTrunc(F(m.DpiX) * PrintWidth);
        bottom = SafeTrunc(div(height * right, width));
        break;
    case pmSpecificHeight:
        bottom = SafeTrunc(F(m.DpiY) * PrintHeight);
        right = SafeTrunc(div(width * bottom, height));
        break;
    case pmSpecificWidthAndHeight:
        right = SafeTrunc(F(m.DpiX) * PrintWidth);
        bottom = SafeTrunc(F(m.DpiY) * PrintHeight);
        break;
    case pmStretchToPage:
        right = m.PageWidth - 1;
        bottom = m.PageHeight - 1;
        break;
    }
    TRect rect = Rect(0, 0, right, bottom);
    // At 600 dpi a one-inch margin with an offset of 100 shifts the image by 500; a margin that
    // lies within the unprintable strip shifts it by nothing.
    if (FPrintMode != pmFullPage && FPrintMode != pmStretchToPage) {
        // Margins count from the paper's edge: the unprintable offset is already there.
        const int dx = std::max(0, SafeTrunc(F(m.DpiX) * LeftMargin) - m.LeftOffset);
        const int dy = std::max(0, SafeTrunc(F(m.DpiY) * TopMargin) - m.TopOffset);
        rect = Rect(rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy);
    }
    return rect;
}

void TDibGraphicPrinter::Print(TDibGraphic& graphic) {
    Print(graphic, ShapeOf(graphic));
}

void TDibGraphicPrinter::Print(TDibGraphic& graphic, const TImageShape& shape) {
    PrintShape(shape, [&](const TRect& rect) {
        TPrinter& printer = Printer();
        // With no pixels, or outside a print job, the image goes through the canvas instead of the
        // coded path.
        if (graphic.IsEmpty() || !printer.Printing()) {
            printer.Canvas().StretchDraw(rect, graphic);
            return;
        }
        // The pixels go into the spool file in their own depth and without loss, as the image is
        // drawn: its colour table as drawing takes it, rows not smoothed when scaled.
        printer.DrawCodedImage(rect, FlateCodedImage(graphic));
        // The coded path bypasses the image's Draw, so the OnAfterDraw call that Draw makes is
        // made here.
        if (graphic.OnAfterDraw)
            graphic.OnAfterDraw(graphic);
    });
}

void TDibGraphicPrinter::Print(const TCodedImage& image, const TImageShape& shape) {
    PrintShape(shape, [&](const TRect& rect) { Printer().DrawCodedImage(rect, image); });
}

void TDibGraphicPrinter::PrintShape(const TImageShape& shape, const std::function<void(const TRect&)>& draw) {
    TPrinter& printer = Printer();
    if (OwnDocument) {
        const bool landscape =
            FPrintMode == pmSpecificWidthAndHeight ? PrintWidth > PrintHeight : shape.Width > shape.Height;
        printer.SetOrientation(landscape ? poLandscape : poPortrait);
    }
    GetPrinterMetrics(FMetrics);
    const TRect rect = CalcPrintRect(shape, FMetrics);

    BeginHourglass();
    // The hourglass ends on every way out, including a failed draw.
    struct TEnd {
        ~TEnd() { EndHourglass(); }
    } end;
    if (OwnDocument) {
        printer.SetTitle(Title);
        printer.BeginDoc();
    }
    // A failed draw aborts the document this call began and passes the error on, so EndDoc is
    // reached only after a successful draw.
    try {
        draw(rect);
    } catch (...) {
        if (OwnDocument)
            printer.Abort();
        throw;
    }
    if (OwnDocument)
        printer.EndDoc();
}

} // namespace kx
