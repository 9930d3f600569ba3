// Printing the viewer's document: a copy of the document root is laid out at the printable width
// in the print scale's logical unit (again at a smaller scale when it is wider), and pages are cut by moving
// its vertical offset to the page bottom the previous page's drawing found, so that no line, row or kept
// block is cut. One page loop serves the printer (Print) and the picture printer of the print preview.
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/VwPrint.h"

#include "platform/core/Application.h"
#include "platform/core/Arith.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kx {

namespace {

// The print's logical units per inch at a scale: the screen's pixels shrunk by the scale, so that
// a larger scale lays the document out on fewer units and prints it larger.
int UnitsPerInch(double scale) {
    return std::max(1, static_cast<int>(Round(ScreenPixelsPerInch / scale)));
}

void ProcessMessages() {
    if (TApplication* app = Application())
        app->ProcessMessages();
}

// Wipes what the drawing of a page spilled above its text area (which starts at yOrigin) or below
// its last whole line (from `below` to the text area's bottom).
void WipeAroundText(TCanvas& canvas, int xLeft, int width, int yOrigin, int height, int below) {
    canvas.SelectClipRgn(nullptr);
    canvas.Brush.SetColor(clWhite);
    canvas.Brush.SetStyle(bsSolid);
    canvas.Pen.SetColor(clWhite);
    canvas.Pen.SetStyle(psSolid);
    canvas.Rectangle(xLeft, 0, xLeft + width + 1, yOrigin - 1);
    canvas.Rectangle(xLeft, below, xLeft + width + 1, yOrigin + height);
}

// What printing changes on a document it prints itself, put back when the print ends.
class TPrintOnlyState {
public:
    explicit TPrintOnlyState(TSectionList& doc)
        : FDoc(doc), FIsCopy(doc.IsCopy), FPrinting(doc.Printing), FNoOutput(doc.NoOutput),
          FYOffChange(doc.YOffChange), FYOff(doc.YOff), FBackground(doc.Background) {}
    ~TPrintOnlyState() {
        FDoc.IsCopy = FIsCopy;
        FDoc.Printing = FPrinting;
        FDoc.NoOutput = FNoOutput;
        FDoc.YOffChange = FYOffChange;
        FDoc.YOff = FYOff;
        FDoc.Background = FBackground;
    }
    TPrintOnlyState(const TPrintOnlyState&) = delete;
    TPrintOnlyState& operator=(const TPrintOnlyState&) = delete;

private:
    TSectionList& FDoc;
    bool FIsCopy, FPrinting, FNoOutput, FYOffChange;
    int FYOff;
    TColor FBackground;
};

} // namespace

std::unique_ptr<THTMLViewer> THTMLViewer::CreateHeaderFooter() {
    auto viewer = std::make_unique<THTMLViewer>(parentWidget());
    viewer->hide();
    viewer->SetDefBackground(FBackground);
    viewer->DefFontName = DefFontName;
    viewer->DefFontSize = DefFontSize;
    viewer->DefFontColor = DefFontColor;
    viewer->CharSet = CharSet;
    viewer->FMarginHeight = 0;
    return viewer;
}

void THTMLViewer::PrintHTMLHeaderFooter(bool header, THTMLViewer* hfViewer, TCanvas& canvas, int numPage,
                                        bool lastPage, int xLeft, int width, int yOrigin, int height,
                                        int pageHeight, bool& stop) {
    const ThtmlPagePrinted& event = header ? OnPrintHTMLHeader : OnPrintHTMLFooter;
    if (!event || !hfViewer)
        return;
    try {
        int xl = xLeft, xr = xLeft + width;
        event(this, hfViewer, numPage, lastPage, xl, xr, stop);
        TSectionList copy(hfViewer->SectionList());
        copy.Printing = true;
        int scrollWidth = 0, curs = 0;
        const int h = copy.DoLogic(canvas, 0, xr - xl, 300, 0, scrollWidth, curs);
        int clipBottom = 0, offset = 0;
        if (header) {
            canvas.SetWindowOrgEx(0, 0);
            clipBottom = yOrigin;
            offset = h - yOrigin;
        } else {
            canvas.SetWindowOrgEx(0, -(yOrigin + height));
            clipBottom = std::min(pageHeight - (yOrigin + height), h);
            offset = 0;
        }
        hfViewer->DoBackground2(canvas, xl, -offset, xr - xl, h, hfViewer->PaintPanel->Color);
        copy.YOff = offset;
        copy.Draw(canvas, TRect{xl, 0, xr, clipBottom}, xr - xl, xl, 0, 0, 0);
    } catch (const std::exception&) {
        // The page is printed without this header or footer.
    }
}

void THTMLViewer::PrintPages(TSectionList& copy, const TPrintDevice& device, int fromPage, int toPage,
                             bool noOutput, bool& stop) {
    const int dx = device.PixelsPerInchX;
    const int dy = device.PixelsPerInchY;
    const int ox = device.OffsetX;
    const int oy = device.OffsetY;
    const int pageW = device.PageWidth;
    const int pageH = device.PageHeight;
    const int orr = std::max(0, device.PhysicalWidth - pageW - ox);
    const int ob = std::max(0, device.PhysicalHeight - pageH - oy);
    // The margins from the printable area's edges; a margin inside the unprintable edge starts the
    // text at that edge, since text placed beyond it would be cut off by the printer.
    const int ml = std::max(0, static_cast<int>(std::trunc(PrintMarginLeft / 2.54 * dx)) - ox);
    const int mr = std::max(0, static_cast<int>(std::trunc(PrintMarginRight / 2.54 * dx)) - orr);
    // The bands of the header and footer handlers hold what they draw: a margin that leaves less
    // (one inside the unprintable edge leaves none) grows, so that no header or footer line is
    // drawn over the text or off the printable page.
    const auto band = [dy, s = UnitsPerInch(FPrintScale)](int room) {
        return static_cast<int>(std::ceil(static_cast<double>(std::max(0, room)) * dy / s));
    };
    const int mt = std::max({0, static_cast<int>(std::trunc(PrintMarginTop / 2.54 * dy)) - oy,
                             OnPrintHeader ? band(PrintHeaderHeight) : 0});
    const int mb = std::max({0, static_cast<int>(std::trunc(PrintMarginBottom / 2.54 * dy)) - ob,
                             OnPrintFooter ? band(PrintFooterHeight) : 0});
    const int pw = pageW - (mr + ml);
    const int ph = pageH - (mb + mt);
    // The page in logical units at a scale, S units to the inch.
    struct TGeometry {
        int S = 0, XLeft = 0, Width = 0, YOrigin = 0, Height = 0, PageWidth = 0, PageHeight = 0;
    };
    auto geometry = [&](double scale) {
        TGeometry g;
        g.S = UnitsPerInch(scale);
        g.XLeft = MulDiv(ml, g.S, dx);
        g.Width = MulDiv(pw, g.S, dx);
        g.YOrigin = MulDiv(mt, g.S, dy);
        g.Height = MulDiv(ph, g.S, dy);
        g.PageWidth = MulDiv(pageW, g.S, dx);
        g.PageHeight = MulDiv(pageH, g.S, dy);
        return g;
    };
    auto setMapping = [dx, dy](TCanvas& canvas, const TGeometry& g) {
        canvas.SetMapMode(MM_ANISOTROPIC);
        canvas.SetWindowExtEx(g.S, g.S);
        canvas.SetViewportExtEx(dx, dy);
        // Font heights are in screen pixels, which are the logical unit now.
        canvas.Font.SetPixelsPerInch(PrintFontPixelsPerInch);
    };

    // A document wider than the text area (a fixed-width table, a long preformatted line) is laid
    // out again at a smaller scale until it fits, but never below the floor that keeps its text
    // legible; what is still wider there is cut at the right margin and reported in PrintCutWidth.
    // Header and footer keep the chosen scale.
    const TGeometry chosen = geometry(FPrintScale);
    const double floorScale = std::min(FPrintScale, MinimumFitScale);
    TGeometry g = chosen;
    TCanvas* canvas = &device.Canvas();
    setMapping(*canvas, g);
    int scrollWidth = 0, curs = 0;
    int docHeight = copy.DoLogic(*canvas, 0, g.Width, g.Height, 0, scrollWidth, curs);
    FPrintFitScale = FPrintScale;
    FPrintCutWidth = 0;
    for (int attempt = 0; attempt < 4 && scrollWidth > g.Width && FPrintFitScale > floorScale; ++attempt) {
        FPrintFitScale = std::max(floorScale, FPrintFitScale * g.Width / scrollWidth);
        g = geometry(FPrintFitScale);
        setMapping(*canvas, g);
        docHeight = copy.DoLogic(*canvas, 0, g.Width, g.Height, 0, scrollWidth, curs);
    }
    if (scrollWidth > g.Width)
        FPrintCutWidth = scrollWidth - g.Width;
    const int s = g.S;
    const int xLeft = g.XLeft;
    const int width = g.Width;
    const int yOrigin = g.YOrigin;
    const int height = g.Height;
    const TRect aRect{xLeft, yOrigin, xLeft + width, yOrigin + height};
    // The text area with a little room around it, and the page for the header and footer, in
    // device pixels and kept on the page.
    const QRegion wholePage(0, 0, pageW, pageH);
    const QRegion textArea(QRect(QPoint(ml, std::max(0, mt - 1)),
                                 QPoint(std::min(pageW, ml + pw + 2) - 1, std::min(pageH, mt + ph + 2) - 1)));
    int top = 0, lastTop = 0;
    ProcessMessages();
    if (OnPageEvent)
        OnPageEvent(this, 1, stop);
    std::unique_ptr<THTMLViewer> headerViewer, footerViewer;
    if (OnPrintHTMLHeader && !noOutput)
        headerViewer = CreateHeaderFooter();
    if (OnPrintHTMLFooter && !noOutput)
        footerViewer = CreateHeaderFooter();

    while (FPageNumber <= toPage && !stop) {
        canvas = &device.Canvas();
        copy.YOff = top - yOrigin;
        setMapping(*canvas, g);
        canvas->SetWindowOrgEx(0, 0);
        canvas->SelectClipRgn(&textArea);
        if (FPageNumber < fromPage) {
            // Drawn outside the clip region: only the page bottom is wanted.
            copy.NoOutput = true;
            copy.Draw(*canvas, aRect, width, 3 * width + xLeft, 0, 0, 0);
            copy.NoOutput = noOutput;
        } else {
            if (HasOption(htPrintBackground))
                DoBackground2(*canvas, xLeft, yOrigin, width, height, PaintPanel->Color);
            copy.Draw(*canvas, aRect, width, xLeft, 0, 0, 0);

            const TFont savedFont = canvas->Font;
            const TPen savedPen = canvas->Pen;
            const TBrush savedBrush = canvas->Brush;
            const int printedEnd = copy.PrintedEnd();
            WipeAroundText(*canvas, xLeft, width, yOrigin, height, printedEnd - top + yOrigin + 2);
            if (HasOption(htPrintBackground) && printedEnd < top + height) {
                const int bandTop = MulDiv(printedEnd - top + yOrigin + 2, dy, s);
                const QRegion band(ml, bandTop, pw, std::max(0, mt + ph - bandTop));
                canvas->SelectClipRgn(&band);
                DoBackground2(*canvas, xLeft, yOrigin, width, height, PaintPanel->Color);
            }
            canvas->SelectClipRgn(&wholePage);
            canvas->Pen = savedPen;
            const unsigned align = canvas->SetTextAlign(TA_LEFT | TA_TOP);
            // Header and footer at the chosen scale, whatever scale the document took.
            setMapping(*canvas, chosen);
            if (OnPrintHeader) {
                canvas->SetWindowOrgEx(0, 0);
                OnPrintHeader(this, *canvas, FPageNumber, chosen.PageWidth, chosen.YOrigin, stop);
            }
            if (OnPrintFooter) {
                canvas->SetWindowOrgEx(0, -(chosen.YOrigin + chosen.Height));
                OnPrintFooter(this, *canvas, FPageNumber, chosen.PageWidth,
                              chosen.PageHeight - (chosen.YOrigin + chosen.Height), stop);
            }
            const bool lastPage = copy.PageBottom > docHeight;
            PrintHTMLHeaderFooter(true, headerViewer.get(), *canvas, FPageNumber, lastPage, chosen.XLeft,
                                  chosen.Width, chosen.YOrigin, chosen.Height, chosen.PageHeight, stop);
            PrintHTMLHeaderFooter(false, footerViewer.get(), *canvas, FPageNumber, lastPage, chosen.XLeft,
                                  chosen.Width, chosen.YOrigin, chosen.Height, chosen.PageHeight, stop);
            canvas->SelectClipRgn(nullptr);
            canvas->SetTextAlign(align);
            canvas->Font = savedFont;
            canvas->Pen = savedPen;
            canvas->Brush = savedBrush;
        }
        top = copy.PageBottom;
        ProcessMessages();
        if (OnPageEvent)
            OnPageEvent(this, FPageNumber, stop);
        // The next page would start at or after the end of the document, or would not move on.
        if (top >= docHeight || top <= lastTop)
            stop = true;
        lastTop = top;
        if (!stop && fromPage <= FPageNumber && FPageNumber < toPage)
            device.NewPage();
        ++FPageNumber;
    }
}

void THTMLViewer::Print(int fromPage, int toPage) {
    bool stop = false;
    if (OnPageEvent)
        OnPageEvent(this, 0, stop);
    FPageNumber = 0;
    FPrintJobId = 0;
    FPrintFitScale = FPrintScale;
    FPrintCutWidth = 0;
    if (FProcessing || FSectionList->Count() == 0)
        return;

    // A print-only viewer prints its document itself, marked as a copy for the time of the print
    // so that it is laid out and drawn as a printed copy is (no screen positions given to its
    // controls and links, no selection, no animation); the screen's values come back afterwards.
    const bool itself = PrintsItself();
    std::unique_ptr<TSectionList> owned;
    std::optional<TPrintOnlyState> printOnly;
    if (itself) {
        printOnly.emplace(*FSectionList);
        FScreenLayoutStale = true;
    } else {
        owned = std::make_unique<TSectionList>(*FSectionList);
    }
    TSectionList* copy = itself ? FSectionList.get() : owned.get();
    copy->IsCopy = true;
    copy->YOff = 0;
    copy->Printing = true;
    copy->NoOutput = false;
    copy->Background = clWhite;
    auto printer = std::make_unique<TvwPrinter>();
    TvwPrinter* vw = printer.get();
    std::unique_ptr<TvwPrinter> previous = vwSetPrinter(std::move(printer));
    FPageNumber = 1;
    std::exception_ptr failure;
    try {
        if (!PrintTitle.empty())
            vw->Title = PrintTitle;
        else if (!FTitle.empty())
            vw->Title = FTitle;
        vw->BeginDoc();
        TPrinter& dc = *vw->GetHandle();
        TPrintDevice device;
        device.PixelsPerInchX = dc.GetDeviceCaps(LOGPIXELSX);
        device.PixelsPerInchY = dc.GetDeviceCaps(LOGPIXELSY);
        device.PageWidth = vw->GetPageWidth();
        device.PageHeight = vw->GetPageHeight();
        device.PhysicalWidth = dc.GetDeviceCaps(PHYSICALWIDTH);
        device.PhysicalHeight = dc.GetDeviceCaps(PHYSICALHEIGHT);
        device.OffsetX = dc.GetDeviceCaps(PHYSICALOFFSETX);
        device.OffsetY = dc.GetDeviceCaps(PHYSICALOFFSETY);
        device.Canvas = [vw]() -> TCanvas& { return vw->GetCanvas(); };
        device.NewPage = [vw] { vw->NewPage(); };
        PrintPages(*copy, device, fromPage, toPage, false, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // A document that never began has nothing to end: the error that stopped it stands.
        if (vw->Printing()) {
            if (FPageNumber <= fromPage) {
                vw->Abort();
            } else {
                vw->EndDoc();
                FPrintJobId = vw->JobId();
            }
        }
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    --FPageNumber;
    vwSetPrinter(std::move(previous));
    owned.reset();
    printOnly.reset();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kx
