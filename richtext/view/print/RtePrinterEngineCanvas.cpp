// One page of the text, with its header and footer, painted into a rectangle of any canvas at a
// zoom: the printer canvas on the twips road, previews and thumbnails otherwise.
#include "richtext/view/print/RtePrinterEngine.h"

#include "richtext/model/store/ValueScope.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/print/RteCustomPrintPreprocessor.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "platform/core/Arith.h"
#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>

namespace kx {

// Raises an exception on every call, with a message naming the ScreenResMode setting;
// PrintPageOnCanvas hands over to it when a canvas is given and the text is not laid out in twips.
bool TRtePrinterEngine::PrintPageOnCanvasNormal(TCanvas*, const TRect&, int, TRtePrintPageMode, int) {
    throw Exception("Wrong setting for property ScreenResMode");
}

bool TRtePrinterEngine::PrintPageOnCanvas(TCanvas* canvas, const TRect& rect, int zoom,
                                          TRtePrintPageMode mode, int page) {
    // Nothing is painted without a text engine or while its reformatting is locked; the result is
    // false and Zoom and PageRect keep their old values.
    if (!Memo || Memo->ReformatLock)
        return false;
    TRteRTFTextInput& m = *Memo;
    // ppmInternPrintPageOnly ignores the canvas argument, paints onto the engine's own canvas and
    // always includes the page borders.
    if (mode.Has(ppmInternPrintPageOnly)) {
        canvas = m.Canvas();
        mode.Include(ppmUseBorders);
    }
    // With a null canvas the method goes on even for a text not in twips, so Zoom, PageRect and
    // the preprocessor geometry are still set before it returns false.
    if (!m.TwipsMode && canvas)
        return PrintPageOnCanvasNormal(canvas, rect, zoom, mode, page);
    const TTextHeader& h = *m.Header();
    // The horizontal scroll is zero while the page is painted and comes back when the scope ends.
    TValueScope<int> keepScrollX(m.ScrollX, 0);

    // The page as laid out: in landscape the paper turned, its long side across.
    int pageHeight = h.LayoutHeight, topMargin = h.GetTopMargin(), bottomMargin = h.GetBottomMargin();
    // The event may change this page's height and its top and bottom margins; the width and the
    // side margins stay as laid out.
    if (m.OnMeasurePage)
        m.OnMeasurePage(Sender(), page, pageHeight, topMargin, bottomMargin);
    if (m.LayoutBusy)
        return false;

    const int pageWidth = h.LayoutWidth;
    const int textWidthTw = pageWidth - h.GetLeftMargin() - h.GetRightMargin();
    const int bodyTw = pageHeight - topMargin - bottomMargin;
    const bool borders = mode.Has(ppmUseBorders);
    const int P = m.ScreenPPI;
    int xres = 96, yres = 96;
    if (canvas) {
        xres = canvas->GetDeviceCaps(LOGPIXELSX);
        yres = canvas->GetDeviceCaps(LOGPIXELSY);
    }
    // The zoom: from the rectangle when asked to stretch, else as given.
    const bool stretchW = mode.Has(ppmStretchWidth), stretchH = mode.Has(ppmStretchHeight);
    int zw = 0, zh = 0;
    // Example: with borders, a 12240-twip page at 96 screen pixels per inch is 816 pixels wide at
    // 100%, so a 408-pixel rectangle gives zw = 50. The max(…, 1) keeps the divisor above zero.
    if (zoom == 0 || stretchW)
        zw = MulDiv(rect.Width(), 100, std::max(MulDiv(borders ? pageWidth : textWidthTw, P, 1440), 1));
    if (zoom == 0 || stretchH)
        zh = MulDiv(rect.Height(), 100, std::max(MulDiv(borders ? pageHeight : bodyTw, P, 1440), 1));
    // With both stretch flags the smaller zoom wins, so the whole page fits. A zero zoom without
    // stretch flags falls through here unchanged and becomes 100 below.
    if (stretchW && stretchH)
        zoom = std::min(zw, zh);
    else if (stretchH)
        zoom = zh;
    else if (stretchW)
        zoom = zw;
    if (zoom < 1)
        zoom = 100;
    Zoom = zoom;
    // PageRect is in the canvas's own pixels without the zoom: 12240 twips at 600 pixels per inch
    // give 5100.
    PageRect = TRect{0, 0, MulDiv(pageWidth, xres, 1440), MulDiv(pageHeight, yres, 1440)};
    if (Preprocessor)
        Preprocessor->SetGeometry(canvas, xres, yres, MulDiv(h.GetLeftMargin() - PhysicalOffsetX, xres, 1440),
                                  MulDiv(topMargin - PhysicalOffsetY, yres, 1440),
                                  MulDiv(textWidthTw, xres, 1440), MulDiv(bodyTw, yres, 1440));
    // Without a canvas only the results Zoom and PageRect and the preprocessor geometry are
    // produced.
    if (!canvas)
        return false;

    // Everything the page changes in the text engine comes back on every way out.
    struct TRestore {
        TRteRTFTextInput& M;
        TRtePrinterEngine& E;
        TCanvas* Target;
        // These initializers read M, so M must stay declared before them; each value is captured
        // before the setup below changes it.
        int Zoom = M.Zooming;
        TCanvas* Canvas = M.Canvas();
        TCanvas* PrintingCanvas = M.PrintingCanvas;
        bool Printing = M.Printing;
        bool PrintingPage = M.PrintingPage;
        int ScrollY = M.ScrollY;
        TPoint Origin = M.PageOrigin;
        TRtePaintMode Mode = M.PaintMode;
        int ViewLeft = M.ViewLeft, ViewTop = M.ViewTop;
        int SmallBlock = M.SmallTextBlock;
        int Current = M.PrintedPageNumber, Total = M.PrintedPageCount;
        // PaintMode is prWait while the other values come back and is restored last, the same
        // order the setup below uses; the owner is resized afterwards.
        ~TRestore() {
            Target->SetMapMode(MM_TEXT);
            Target->SetViewportOrgEx(0, 0);
            Target->SetTextAlign(0);
            M.PaintMode = TRtePaintMode{prWait};
            M.Zooming = Zoom;
            M.UpdateResolution();
            M.PrintingCanvas = PrintingCanvas;
            M.Printing = Printing;
            M.SetCanvas(Canvas);
            M.PrintingPage = PrintingPage;
            M.ScrollY = ScrollY;
            M.PageOrigin = Origin;
            M.ViewLeft = ViewLeft;
            M.ViewTop = ViewTop;
            M.SmallTextBlock = SmallBlock;
            M.PrintedPageNumber = Current;
            M.PrintedPageCount = Total;
            M.PrintCurrentPar = -1;
            M.PaintMode = Mode;
            E.FCanvas = nullptr;
            if (E.Owner)
                E.Owner->ResizeWin();
        }
    } restore{m, *this, canvas};

    m.PaintMode = TRtePaintMode{prWait};
    m.SetCanvas(canvas);
    m.PrintingPage = false;
    // Canvas pixels per inch at the zoom: 96 at 150% gives 144.
    const int rx = MulDiv(xres, zoom, 100), ry = MulDiv(yres, zoom, 100);
    int originX = rect.Left, originY = rect.Top;
    // With borders the text starts inside the margins, less the part of the paper the printer
    // cannot reach.
    if (borders) {
        originX = rect.Left + MulDiv(h.GetLeftMargin() - PhysicalOffsetX, rx, 1440);
        originY = rect.Top + MulDiv(topMargin - PhysicalOffsetY, ry, 1440);
    }
    m.ScrollY = 0;
    TRtePaintMode paint{prOnlyPaintLine,    prHideAutoNewPage,    prHideManualPage,
                        prIgnoreLeftOffset, prWhiteIsTransparent, prUsePaper};
    if (mode.Has(ppmIgnoreSelection))
        paint.Include(prIgnoreSelections);
    m.PaintMode = paint;
    m.Zooming = zoom;
    m.Printing = true;
    m.PrintingCanvas = canvas;
    m.ViewLeft = m.ViewTop = 0;
    m.UpdateResolution();
    // Text smaller than 4 screen pixels, counted in twips, is drawn as blocks.
    if (mode.Has(ppmDrawSmallAsBlock))
        m.SmallTextBlock = m.ScreenToTwip(4);
    // Page-number fields show this page, and objects paint as on paper.
    m.PrintingPage = true;
    m.PrintedPageCount = std::max(m.GetPageCount(), 1);
    // The page argument counts from 0; page-number fields show it counted from 1.
    m.PrintedPageNumber = page + 1;

    FCanvas = canvas;
    FXres = xres;
    FYres = yres;
    FDevYres = yres;
    // Kept at least 1 so it can serve as a divisor.
    FLogYres = std::max(m.EffectiveRes, 1);
    FDocUnitsPerInch = m.LayoutRes;
    FBodyHeightLog = bodyTw;
    FBodyHeight = MulDiv(bodyTw, yres, 1440);
    FBodyWidth = MulDiv(textWidthTw, xres, 1440);
    FEventX = MulDiv(h.GetLeftMargin() - PhysicalOffsetX, xres, 1440);
    FHeaderH = MulDiv(topMargin, yres, 1440);
    FFooterY = MulDiv(pageHeight - bottomMargin - PhysicalOffsetY, yres, 1440);
    FFooterH = MulDiv(bottomMargin, yres, 1440);
    FUseEvents = mode.Has(ppmUseEvents);
    FSheetStep = nullptr;
    FOriginY = originY;
    int left = originX;
    // With mirrored pages, odd page indexes (the second, fourth, … pages) put the right margin on
    // the left.
    if (PageMirror && borders)
        left = rect.Left + MulDiv(page % 2 ? h.GetRightMargin() : h.GetLeftMargin(), rx, 1440);
    FOriginX = left;
    const bool result = PaintOnePage(page, left, page);

    // The frame is drawn in plain device pixels, after the page's mapping has been undone.
    canvas->SetMapMode(MM_TEXT);
    canvas->SetViewportOrgEx(0, 0);
    if (mode.Has(ppmPrintFrame)) {
        canvas->Pen.SetWidth(1);
        canvas->Pen.SetColor(clBtnShadow);
        canvas->Pen.SetStyle(psDot);
        canvas->Brush.SetStyle(bsClear);
        // The dotted frame lies one pixel outside the text area at the zoom.
        canvas->Rectangle(left - 1, originY - 1, left + MulDiv(textWidthTw, rx, 1440) + 1,
                          originY + MulDiv(bodyTw, ry, 1440) + 1);
        canvas->Pen.SetStyle(psSolid);
    }
    return result;
}

} // namespace kx
