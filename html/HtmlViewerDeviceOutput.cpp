// The viewer's output to other targets than a printer: a picture or a bitmap of part of the
// document, one picture per page of a given size, the size of the whole document at a width, and
// the print preview into a picture printer, which also counts the pages a print would give. Each
// works on a copy of the document root, so the screen document keeps its layout.
#include "html/HtmlViewer.h"

#include "platform/Application.h"
#include "platform/Arith.h"
#include "platform/Bitmap.h"
#include "platform/GdiConstants.h"

#include <QPicture>
#include <cmath>

namespace kx {

namespace {

// The tallest picture or bitmap, in pixels, that MakeMetaFile and MakeBitmap accept.
constexpr int MaxPictureHeight = 4000;

// Callers run this before their try blocks, so the exception for an oversized request reaches
// their caller instead of becoming a nullptr result.
void CheckPictureHeight(int height) {
    if (height > MaxPictureHeight)
        throw EExcessiveSizeError("Vertical Height exceeds 4000");
}

// Lets the application handle pending events between pages; with no application object it does
// nothing.
void ProcessMessages() {
    if (TApplication* app = Application())
        app->ProcessMessages();
}

} // namespace

// Lays out a copy of the document at the given width and returns the scroll width and total height
// that layout reports. A width below 1 gives an empty size and no layout runs.
QSize THTMLViewer::FullDisplaySize(int formatWidth) {
    if (formatWidth < 1)
        return QSize(0, 0);
    TSectionList copy(*FSectionList);
    int scrollWidth = 0, curs = 0;
    const int height = copy.DoLogic(LayoutCanvas(), 0, formatWidth, 300, 0, scrollWidth, curs);
    return QSize(scrollWidth, height);
}

// Returns nullptr while a load is processing, when the document is empty, or when layout or
// drawing throws a std::exception. The picture shows the document from yTop down, with yTop
// clamped to 0.
std::unique_ptr<QPicture> THTMLViewer::MakeMetaFile(int yTop, int formatWidth, int width, int height) {
    CheckPictureHeight(height);
    if (FProcessing || FSectionList->Count() == 0)
        return nullptr;
    try {
        TSectionList copy(*FSectionList);
        auto picture = std::make_unique<QPicture>();
        {
            // The canvas lives in its own scope so the picture is finished before its bounding
            // rect is set and it is returned.
            TCanvas canvas(picture.get(), ScreenPixelsPerInch, ScreenPixelsPerInch);
            int scrollWidth = 0, curs = 0;
            const int docHeight = copy.DoLogic(canvas, 0, formatWidth, 300, 0, scrollWidth, curs);
            DoBackground1(canvas, yTop, width, height, docHeight);
            copy.YOff = std::max(0, yTop);
            copy.LinkDrawnEvent = OnLinkDrawn;
            copy.Draw(canvas, TRect{0, 0, width, height}, 6000, 0, 0, 0, 0);
        } // the canvas completes the picture
        picture->setBoundingRect(QRect(0, 0, width, height));
        return picture;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Works like MakeMetaFile but draws into a 24-bit bitmap of width by height; the canvas is
// released before the bitmap is handed back.
std::unique_ptr<TBitmap> THTMLViewer::MakeBitmap(int yTop, int formatWidth, int width, int height) {
    CheckPictureHeight(height);
    if (FProcessing || FSectionList->Count() == 0)
        return nullptr;
    try {
        TSectionList copy(*FSectionList);
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(width, height);
        TCanvas& canvas = bitmap->Canvas();
        int scrollWidth = 0, curs = 0;
        const int docHeight = copy.DoLogic(canvas, 0, formatWidth, 0, 300, scrollWidth, curs);
        DoBackground1(canvas, yTop, width, height, docHeight);
        copy.YOff = std::max(0, yTop);
        copy.LinkDrawnEvent = OnLinkDrawn;
        copy.Draw(canvas, TRect{0, 0, width, height}, 6000, 0, 0, 0, 0);
        canvas.Release();
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Cuts the document into pages that are height pixels tall. Each pass draws from top and then
// moves top to the page bottom that Draw reports. Returns no pages while processing or when the
// document is empty.
std::vector<std::unique_ptr<QPicture>> THTMLViewer::MakePagedMetaFiles(int width, int height) {
    std::vector<std::unique_ptr<QPicture>> pages;
    if (FProcessing || FSectionList->Count() == 0)
        return pages;
    TSectionList copy(*FSectionList);
    copy.Printing = true;
    copy.NoOutput = false;
    int top = 0, lastTop = 0, docHeight = 0;
    // first is true only on the first pass, so layout runs once for all pages.
    for (bool first = true;; first = false) {
        auto picture = std::make_unique<QPicture>();
        {
            TCanvas canvas(picture.get(), ScreenPixelsPerInch, ScreenPixelsPerInch);
            if (first) {
                int scrollWidth = 0, curs = 0;
                docHeight = copy.DoLogic(canvas, 0, width, 300, 0, scrollWidth, curs);
            }
            copy.YOff = top;
            canvas.Brush.SetColor(FSectionList->Background);
            canvas.Brush.SetStyle(bsSolid);
            // The page is filled with the document's background before drawing, one pixel wider
            // than the draw area.
            canvas.FillRect(TRect{0, 0, width + 1, height});
            copy.Draw(canvas, TRect{0, 0, width, height}, width, 0, 0, 0, 0);
            // Below the page bottom lies what the next page shows.
            canvas.FillRect(TRect{0, copy.PageBottom - top, width, height + 1});
        }
        picture->setBoundingRect(QRect(0, 0, width, height));
        pages.push_back(std::move(picture));
        top = copy.PageBottom;
        ProcessMessages();
        // Stops at the end of the document, or when the page bottom did not advance, which would
        // otherwise repeat forever. With docHeight 2500 and page bottoms 1000, 2000 and 2600,
        // three pages result.
        if (top >= docHeight || top <= lastTop)
            break;
        lastTop = top;
    }
    return pages;
}

// Prints the document into mfPrinter page by page and returns the number of pages. noOutput is
// passed to the copy and skips building the HTML header and footer viewers. OnPageEvent is called
// with 0 first, with 1 after layout and with each page number after that page is drawn; a handler
// that sets stop ends the run.
int THTMLViewer::PrintPreview(TMetaFilePrinter& mfPrinter, bool noOutput) {
    bool stop = false;
    if (OnPageEvent)
        OnPageEvent(this, 0, stop);
    FPageNumber = 0;
    if (FProcessing || FSectionList->Count() == 0)
        return 0;

    TSectionList copy(*FSectionList);
    copy.YOff = 0;
    copy.Printing = true;
    copy.NoOutput = noOutput;
    copy.Background = clWhite;
    std::unique_ptr<THTMLViewer> headerViewer, footerViewer;
    FPageNumber = 1;
    std::exception_ptr failure;
    try {
        mfPrinter.BeginDoc();
        const int dx = mfPrinter.PixelsPerInchX();
        const int dy = mfPrinter.PixelsPerInchY();
        // The logical unit of a print: the screen's pixels, shrunk by the print scale.
        const int s = static_cast<int>(Round(ScreenPixelsPerInch / FPrintScale));
        // Maps s logical units to one printer inch on each axis while fonts keep the screen's
        // resolution. If the screen had 96 pixels per inch and the print scale were 1.5, s would
        // be 64 and the output would come out 1.5 times larger.
        auto setMapping = [s, dx, dy](TCanvas& canvas) {
            canvas.SetMapMode(MM_ANISOTROPIC);
            canvas.SetWindowExtEx(s, s);
            canvas.SetViewportExtEx(dx, dy);
            canvas.Font.SetPixelsPerInch(ScreenPixelsPerInch);
        };
        const int ox = mfPrinter.OffsetX();
        const int oy = mfPrinter.OffsetY();
        const int pageW = mfPrinter.PageWidth();
        const int pageH = mfPrinter.PageHeight();
        // The unprintable strips on the right and bottom: the physical size less the printable
        // page and its offset, never negative.
        const int orr = std::max(0, mfPrinter.PhysicalWidth() - pageW - ox);
        const int ob = std::max(0, mfPrinter.PhysicalHeight() - pageH - oy);
        // Margins are in centimetres. Each is converted to printer pixels and then reduced by the
        // unprintable strip on its side: 2 cm at 600 dpi is 472 pixels, and with an offset of 50
        // this gives 422.
        const int ml = static_cast<int>(std::trunc(PrintMarginLeft / 2.54 * dx)) - ox;
        const int mr = static_cast<int>(std::trunc(PrintMarginRight / 2.54 * dx)) - orr;
        const int mt = static_cast<int>(std::trunc(PrintMarginTop / 2.54 * dy)) - oy;
        const int mb = static_cast<int>(std::trunc(PrintMarginBottom / 2.54 * dy)) - ob;
        const int pw = pageW - (mr + ml);
        const int ph = pageH - (mb + mt);
        // The text area in logical units, the units that layout and drawing use.
        const int xLeft = MulDiv(ml, s, dx);
        const int width = MulDiv(pw, s, dx);
        const int yOrigin = MulDiv(mt, s, dy);
        const int height = MulDiv(ph, s, dy);
        const TRect aRect{xLeft, yOrigin, xLeft + width, yOrigin + height};

        TCanvas* canvas = &mfPrinter.GetCanvas();
        setMapping(*canvas);
        int scrollWidth = 0, curs = 0;
        const int docHeight = copy.DoLogic(*canvas, 0, width, height, 0, scrollWidth, curs);
        const int pageHeight = MulDiv(pageH, s, dy);
        const int pageWidth = MulDiv(pageW, s, dx);
        // Printer-pixel regions: the whole page, and the text area grown by a pixel upward and a
        // little right and down, kept within the page, to clip the document drawing.
        const QRegion wholePage(0, 0, pageW, pageH);
        const QRegion textArea(
            QRect(QPoint(ml, std::max(0, mt - 1)),
                  QPoint(std::min(pageW, ml + pw + 2) - 1, std::min(pageH, mt + ph + 2) - 1)));
        int top = 0, lastTop = 0;
        ProcessMessages();
        if (OnPageEvent)
            OnPageEvent(this, 1, stop);
        // The HTML header and footer viewers are built only when a handler exists and output is
        // wanted.
        if (OnPrintHTMLHeader && !noOutput)
            headerViewer = CreateHeaderFooter();
        if (OnPrintHTMLFooter && !noOutput)
            footerViewer = CreateHeaderFooter();

        while (!stop) {
            canvas = &mfPrinter.GetCanvas();
            // The yOrigin shift puts the document line at top onto the top of the text area.
            copy.YOff = top - yOrigin;
            setMapping(*canvas);
            canvas->SetWindowOrgEx(0, 0);
            canvas->SelectClipRgn(&textArea);
            if (HasOption(htPrintBackground))
                DoBackground2(*canvas, xLeft, yOrigin, width, height, PaintPanel->Color);
            copy.Draw(*canvas, aRect, width, xLeft, 0, 0, 0);

            // Wipe what spilled above the text area or below the last whole line.
            const TFont savedFont = canvas->Font;
            const TPen savedPen = canvas->Pen;
            const TBrush savedBrush = canvas->Brush;
            canvas->SelectClipRgn(nullptr);
            canvas->Brush.SetColor(clWhite);
            canvas->Brush.SetStyle(bsSolid);
            canvas->Pen.SetColor(clWhite);
            canvas->Pen.SetStyle(psSolid);
            // Clears the strip above the text area and the strip from just below the reported page
            // bottom to the foot of the text area, so a partly drawn line does not show on two
            // pages.
            canvas->Rectangle(xLeft, 0, xLeft + width + 1, yOrigin - 1);
            canvas->Rectangle(xLeft, copy.PageBottom - top + yOrigin + 2, xLeft + width + 1,
                              yOrigin + height);
            // When the page ended early, the background is painted again in the cleared band, with
            // its top converted back to printer pixels.
            if (HasOption(htPrintBackground) && copy.PageBottom < top + height) {
                const int bandTop = MulDiv(copy.PageBottom - top + yOrigin + 2, dy, s);
                const QRegion band(ml, bandTop, pw, std::max(0, mt + ph - bandTop));
                canvas->SelectClipRgn(&band);
                DoBackground2(*canvas, xLeft, yOrigin, width, height, PaintPanel->Color);
            }
            canvas->SelectClipRgn(&wholePage);
            canvas->Pen = savedPen;
            // The old text alignment is restored after the handlers. The header draws with window
            // origin 0,0, and the footer's origin is shifted by the bottom of the text area, so
            // each handler draws from its own 0,0.
            const unsigned align = canvas->SetTextAlign(TA_LEFT | TA_TOP);
            if (OnPrintHeader) {
                canvas->SetWindowOrgEx(0, 0);
                OnPrintHeader(this, *canvas, FPageNumber, pageWidth, yOrigin, stop);
            }
            if (OnPrintFooter) {
                canvas->SetWindowOrgEx(0, -(yOrigin + height));
                OnPrintFooter(this, *canvas, FPageNumber, pageWidth, pageHeight - (yOrigin + height), stop);
            }
            // The page counts as the last one for the HTML header and footer when its bottom
            // passes the document height.
            const bool lastPage = copy.PageBottom > docHeight;
            PrintHTMLHeaderFooter(true, headerViewer.get(), *canvas, FPageNumber, lastPage, xLeft, width,
                                  yOrigin, height, pageHeight, stop);
            PrintHTMLHeaderFooter(false, footerViewer.get(), *canvas, FPageNumber, lastPage, xLeft, width,
                                  yOrigin, height, pageHeight, stop);
            canvas->SelectClipRgn(nullptr);
            canvas->SetTextAlign(align);
            canvas->Font = savedFont;
            canvas->Pen = savedPen;
            canvas->Brush = savedBrush;

            top = copy.PageBottom;
            ProcessMessages();
            if (OnPageEvent)
                OnPageEvent(this, FPageNumber, stop);
            // The next page would start at or after the end of the document, or would not move on.
            if (top >= docHeight || top <= lastTop)
                stop = true;
            lastTop = top;
            if (!stop)
                mfPrinter.NewPage();
            // The counter moves on after every page, the last page included; the decrement after
            // the loop brings it back to the last page drawn.
            ++FPageNumber;
        }
        mfPrinter.EndDoc();
    } catch (...) {
        failure = std::current_exception();
    }
    headerViewer.reset();
    footerViewer.reset();
    --FPageNumber;
    if (failure) {
        mfPrinter.Abort();
        std::rethrow_exception(failure);
    }
    return FPageNumber;
}

// Counts pages by running a preview with no output into a scratch printer. OnPageEvent is cleared
// first and stays cleared afterwards.
int THTMLViewer::NumPrinterPages() {
    OnPageEvent = nullptr;
    TMetaFilePrinter printer;
    PrintPreview(printer, true);
    return printer.GetPageNum();
}

} // namespace kx
