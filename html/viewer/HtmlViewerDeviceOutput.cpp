// The viewer's output to other targets than a printer: a picture or a bitmap of part of the
// document, one picture per page of a given size, the size of the whole document at a width, and
// the print preview into a picture printer, which also counts the pages a print would give (through
// Print's page loop). Each works on a copy of the document root, so the screen document keeps its
// layout.
#include "html/viewer/HtmlViewer.h"

#include "platform/core/Application.h"
#include "platform/graphics/Bitmap.h"

#include <QPicture>
#include <limits>

namespace kx {

namespace {

// The tallest picture or bitmap that MakeMetaFile and MakeBitmap accept. CheckPictureHeight throws
// above it before any copy or layout is made, so callers get an exception here rather than a null
// result.
constexpr int MaxPictureHeight = 4000;

void CheckPictureHeight(int height) {
    if (height > MaxPictureHeight)
        throw EExcessiveSizeError("Vertical Height exceeds 4000");
}

// Lets the application handle pending events between pages. It does nothing when there is no
// application object.
void ProcessMessages() {
    if (TApplication* app = Application())
        app->ProcessMessages();
}

} // namespace

// Lays out a copy of the root at formatWidth and returns the copy's scroll width and resulting
// height, so the screen layout is untouched. A width below 1 gives an empty size without any
// layout.
QSize THTMLViewer::FullDisplaySize(int formatWidth) {
    if (formatWidth < 1)
        return QSize(0, 0);
    TSectionList copy(*FSectionList);
    int scrollWidth = 0, curs = 0;
    const int height = copy.DoLogic(LayoutCanvas(), 0, formatWidth, 300, 0, scrollWidth, curs);
    return QSize(scrollWidth, height);
}

// A height over the limit throws. A busy or empty viewer returns null, as does any std::exception
// during layout or drawing. The picture covers the document from yTop down, laid out at
// formatWidth and clipped to width by height.
std::unique_ptr<QPicture> THTMLViewer::MakeMetaFile(int yTop, int formatWidth, int width, int height) {
    CheckPictureHeight(height);
    if (FProcessing || FSectionList->Count() == 0)
        return nullptr;
    try {
        TSectionList copy(*FSectionList);
        auto picture = std::make_unique<QPicture>();
        {
            TCanvas canvas(picture.get(), ScreenPixelsPerInch, ScreenPixelsPerInch);
            int scrollWidth = 0, curs = 0;
            const int docHeight = copy.DoLogic(canvas, 0, formatWidth, 300, 0, scrollWidth, curs);
            // The background goes down before the content so text is drawn over it. DoBackground1
            // offsets a scrolling background by yTop.
            DoBackground1(canvas, yTop, width, height, docHeight);
            // A negative yTop is treated as the top of the document.
            copy.YOff = std::max(0, yTop);
            copy.LinkDrawnEvent = OnLinkDrawn;
            copy.Draw(canvas, TRect{0, 0, width, height}, 6000, 0, 0, 0, 0);
        } // the canvas completes the picture
        // The extent is the requested window, not just the area that drawing touched.
        picture->setBoundingRect(QRect(0, 0, width, height));
        return picture;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Works like MakeMetaFile but draws into a 24-bit bitmap of the requested size. The canvas is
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

// Lays out once on the first page's canvas. Each later pass draws from top, and the copy's
// PageBottom becomes the next page's top. The loop ends when top reaches the document height or
// fails to advance past the previous top, which stops a page that never moves forward from looping
// forever. For example, a docHeight of 2500 with PageBottom values of 950, 1900 and 2500 gives
// three pages.
std::vector<std::unique_ptr<QPicture>> THTMLViewer::MakePagedMetaFiles(int width, int height) {
    std::vector<std::unique_ptr<QPicture>> pages;
    if (FProcessing || FSectionList->Count() == 0)
        return pages;
    TSectionList copy(*FSectionList);
    copy.Printing = true;
    copy.NoOutput = false;
    int top = 0, lastTop = 0, docHeight = 0;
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
            // The width is filled one pixel wider so the right edge has no gap.
            canvas.FillRect(TRect{0, 0, width + 1, height});
            copy.Draw(canvas, TRect{0, 0, width, height}, width, 0, 0, 0, 0);
            // Below the page bottom lies what the next page shows.
            canvas.FillRect(TRect{0, copy.PrintedEnd() - top, width, height + 1});
        }
        picture->setBoundingRect(QRect(0, 0, width, height));
        pages.push_back(std::move(picture));
        top = copy.PageBottom;
        ProcessMessages();
        if (top >= docHeight || top <= lastTop)
            break;
        lastTop = top;
    }
    return pages;
}

// OnPageEvent is called with page 0 before the early return, so a busy or empty viewer still
// notifies the handler and then returns 0. The copy is printed on white. On any failure,
// FPageNumber is still adjusted, the printer is aborted and the exception is rethrown.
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
    FPageNumber = 1;
    std::exception_ptr failure;
    try {
        mfPrinter.BeginDoc();
        TPrintDevice device;
        device.PixelsPerInchX = mfPrinter.PixelsPerInchX();
        device.PixelsPerInchY = mfPrinter.PixelsPerInchY();
        device.PageWidth = mfPrinter.PageWidth();
        device.PageHeight = mfPrinter.PageHeight();
        device.PhysicalWidth = mfPrinter.PhysicalWidth();
        device.PhysicalHeight = mfPrinter.PhysicalHeight();
        device.OffsetX = mfPrinter.OffsetX();
        device.OffsetY = mfPrinter.OffsetY();
        // Every page is a picture of its own with its own canvas.
        device.Canvas = [&mfPrinter]() -> TCanvas& { return mfPrinter.GetCanvas(); };
        device.NewPage = [&mfPrinter] { mfPrinter.NewPage(); };
        // A range from 1 to the largest int asks PrintPages for every page. noOutput is passed
        // both to the copy and to PrintPages.
        PrintPages(copy, device, 1, std::numeric_limits<int>::max(), noOutput, stop);
        mfPrinter.EndDoc();
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs on both success and failure. The value returned is FPageNumber after this decrement.
    --FPageNumber;
    if (failure) {
        mfPrinter.Abort();
        std::rethrow_exception(failure);
    }
    return FPageNumber;
}

// Clears OnPageEvent for good, then runs a preview with no output into a local metafile printer
// only to count its pages.
int THTMLViewer::NumPrinterPages() {
    OnPageEvent = nullptr;
    TMetaFilePrinter printer;
    PrintPreview(printer, true);
    return printer.GetPageNum();
}

} // namespace kx
