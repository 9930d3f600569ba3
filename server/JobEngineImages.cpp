// The print routines of the raster and vector image types: multi-page TIFF and SFF fax files page
// by page with the fax repairs (low vertical resolution, scaling to the fax standard, cropping,
// deskewing, page selection), and BMP, JPEG, PNG, GIF and WMF files as one page in one of the
// profile's print modes. The printing pass has set up the printer for the job already.
#include "platform/graphics/GdiConstants.h"
#include "server/JobEngine.h"

#include "imaging/BilevelTools.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/DibGraphicPrinter.h"
#include "imaging/GifFirstFrame.h"
#include "imaging/JpegCodedImage.h"
#include "imaging/JpegGraphic.h"
#include "imaging/MetaFileGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/TiffCodedReader.h"
#include "imaging/TiffGraphic.h"
#include "imaging/TransformsGeometry.h"
#include "imaging/TransformsResize.h"
#include "imaging/codecs/GifImage.h"
#include "imaging/codecs/Sff.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Application.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/printing/Printer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace kx {

namespace {

// The footer of a job: its clean path in Arial 8 points, black, near the page's bottom-left.
void DrawFooter(const std::string& text) {
    TPrinter& printer = Printer();
    TCanvas& canvas = printer.Canvas();
    canvas.Font.SetPixelsPerInch(printer.GetDeviceCaps(LOGPIXELSY));
    JobEngine::SetFooterFont(canvas);
    const QString line = QString::fromStdString(text);
    canvas.TextOut(10, printer.PageHeight() - canvas.TextHeight("W") - 10, line);
}

// An image without a resolution gets the screen's, so that its size in inches is known.
void EnsureResolution(TDibGraphic& image) {
    if (image.GetXDotsPerInch() != 0 && image.GetYDotsPerInch() != 0)
        return;
    TResizeTransform resize;
    resize.Width = image.GetWidth();
    resize.Height = image.GetHeight();
    resize.Apply(image);
}

// Ends a document the routine began when the routine fails: a half-drawn job reaches no paper.
class TDocumentGuard {
public:
    void Begin() {
        Printer().BeginDoc();
        FOpen = true;
    }
    void End() {
        FOpen = false;
        Printer().EndDoc();
    }
    bool Open() const { return FOpen; }
    ~TDocumentGuard() {
        try {
            if (FOpen && Printer().Printing())
                Printer().Abort();
        } catch (const Exception&) {
            // Nothing was submitted; the job's failure is reported by its routine.
        }
    }

private:
    bool FOpen = false;
};

// The resolution an image made with these values has (the screen's for none), as the image keeps
// it.
TImageShape MadeShape(int width, int height, int xDpi, int yDpi) {
    TDibGraphic probe;
    probe.NewImage(1, 1, ifBlackWhite, nullptr, std::uint16_t(std::clamp(xDpi, 0, 65535)),
                   std::uint16_t(std::clamp(yDpi, 0, 65535)));
    return {width, height, probe.GetXDotsPerInch(), probe.GetYDotsPerInch()};
}

// A fax page of low vertical resolution has its lines doubled: twice the lines over the same
// length, twice the resolution, so that neither the scaling to fax nor an original-size print
// halves the page again.
bool NeedsLineDoubling(const TImageShape& shape, const TJobSettings& s) {
    return s.FixFaxResolution && shape.YDpi < 196;
}
int DoubledDpi(int dpi) {
    TDibGraphic probe;
    probe.NewImage(1, 1, ifBlackWhite, nullptr, 96, 96);
    probe.SetYDotsPerInch(std::uint16_t(std::min(dpi * 2, 65535)));
    return probe.GetYDotsPerInch();
}

// The size a page of the fax width but another resolution is scaled to, when it is scaled.
std::optional<std::pair<int, int>> FaxScaledSize(const TImageShape& shape, const TJobSettings& s) {
    if (!s.ScaleToFax || s.FaxXResolution <= 0 || s.FaxYResolution <= 0 ||
        (shape.XDpi == s.FaxXResolution && shape.YDpi == s.FaxYResolution) || shape.Width != s.FaxWidth)
        return std::nullopt;
    return std::pair{int(std::int64_t(shape.Width) * shape.XDpi / s.FaxXResolution),
                     int(std::int64_t(shape.Height) * shape.YDpi / s.FaxYResolution)};
}

// With scale to page, a target larger than the page shrinks to fit it, keeping its proportions.
void FitTargetToPage(TDibGraphicPrinter& imagePrinter, int pageWidthInches, int pageHeightInches) {
    const double pageWidth = std::max(pageWidthInches, 1), pageHeight = std::max(pageHeightInches, 1);
    if (pageWidth < imagePrinter.PrintWidth || pageHeight < imagePrinter.PrintHeight) {
        const double ratio =
            std::max(imagePrinter.PrintWidth / pageWidth, imagePrinter.PrintHeight / pageHeight);
        imagePrinter.PrintWidth /= ratio;
        imagePrinter.PrintHeight /= ratio;
    }
}

// True when the image is smaller than the page in both directions at its own resolution.
bool SmallerThanPage(const TImageShape& shape, int pageWidthInches, int pageHeightInches) {
    return shape.Width / shape.XDpi < pageWidthInches && shape.Height / shape.YDpi < pageHeightInches;
}

// The printer's page in whole inches (a resolution below 2 counts as 1).
std::pair<int, int> PageInches() {
    TPrinter& printer = Printer();
    return {printer.PageWidth() / std::max(printer.GetDeviceCaps(LOGPIXELSX), 1),
            printer.PageHeight() / std::max(printer.GetDeviceCaps(LOGPIXELSY), 1)};
}

// A TIFF file as the job reads it. A file of a few megabytes (a fax) is read into memory at once:
// mapping it would cost more than reading it, above all unmapping it again, which every processor
// the program's threads ran on has to hear of.
std::unique_ptr<TStream> OpenTiffFile(const std::string& path) {
    constexpr std::int64_t ReadWholeBytes = 16 << 20;
    auto file = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone | fmNoFollow);
    if (file->GetSize() > ReadWholeBytes)
        return file;
    auto memory = std::make_unique<TMemoryStream>();
    memory->LoadFromStream(*file);
    memory->SetPosition(0);
    return memory;
}

// True when a page is shorter than one inch. A page without a resolution cannot be measured and
// is never taken for short.
bool ShortPage(int height, int dpi) {
    return dpi > 0 && height / dpi == 0;
}

// The image printer in a job's print mode (see PrintImage): the sizes of modes 2 to 5 are in
// millimetres; mode 6 prints the picture at its own size once it is resized (PercentSize).
void SetJobPrintMode(TDibGraphicPrinter& imagePrinter, int mode, int height, int width) {
    static constexpr TImagingPrintMode Modes[] = {pmOriginalSize,           pmFullPage,
                                                  pmSpecificWidth,          pmSpecificHeight,
                                                  pmSpecificWidthAndHeight, pmStretchToPage};
    imagePrinter.SetPrintMode(mode >= 1 && mode <= 5 ? Modes[mode] : pmOriginalSize);
    if (mode >= 2 && mode <= 5) {
        imagePrinter.PrintWidth = double(CmToInches(std::max(width, 1) * 0.1L));
        imagePrinter.PrintHeight = double(CmToInches(std::max(height, 1) * 0.1L));
    }
}

// The pixels of a picture resized by width and height in percent (mode 6).
std::pair<int, int> PercentSize(int pixelsWide, int pixelsHigh, int height, int width) {
    return {int(std::int64_t(pixelsWide) * std::max(width, 1) / 100),
            int(std::int64_t(pixelsHigh) * std::max(height, 1) / 100)};
}

} // namespace

bool JobEngine::PrintTIFF(const std::string& path, const TJobSettings& s) {
    return RunPrintRoutine(path, [&] {
        try {
            PrintTIFFPages(path, s);
        } catch (const Exception&) {
            SystemBeep();
            throw;
        }
    });
}

void JobEngine::PrintTIFFPages(const std::string& path, const TJobSettings& s) {
    TDibGraphicPrinter imagePrinter;
    imagePrinter.OwnDocument = false;

    std::unique_ptr<TSFFFile> sff;
    std::unique_ptr<TStream> stream;
    // The TIFF is opened once for the job: its pages are counted, read as coded and decoded
    // through the one open file.
    std::unique_ptr<TTiffCodedReader> tiff;
    // Fax pages whose pixels stay as they are (no cropping, no deskewing) go to the printer as the
    // file codes them, neither decoded nor coded again.
    const bool asCoded =
        s.CropLeft == 0 && s.CropTop == 0 && s.CropRight == 0 && s.CropBottom == 0 && s.DeskewMaxAngle == 0;
    int count = 0;
    try {
        if (s.Sff) {
            sff = std::make_unique<TSFFFile>();
            sff->SetFilename(path);
            count = sff->GetPageCount();
        } else {
            stream = OpenTiffFile(path);
            tiff = std::make_unique<TTiffCodedReader>(*stream);
            count = tiff->PageCount();
        }
    } catch (const Exception&) {
        throw Exception("File open/bad format error.");
    }
    if (s.PageLimit != -1)
        count = std::min(count, s.PageLimit);

    TDocumentGuard document;
    for (int i = 0; i < count; ++i) {
        const int n = s.Reverse ? count - i : i + 1;
        TTiffGraphic page;
        TSFFGraphic* sffPage = nullptr;
        TTiffCodedPage codedPage;
        std::optional<TImageShape> codedShape;
        int height = 0, yDpi = 0;
        if (tiff && asCoded && tiff->ReadPage(n, codedPage)) {
            codedShape =
                MadeShape(codedPage.Image.Width, codedPage.Image.Height, codedPage.XDpi, codedPage.YDpi);
            height = codedShape->Height;
            yDpi = codedShape->YDpi;
        } else if (sff) {
            sffPage = sff->GetGraphics(n - 1);
            if (!sffPage)
                continue;
            height = sffPage->GetHeight();
            // Pages of 98 lines per inch are decoded with every line twice: 196 lines per inch.
            yDpi = sffPage->GetResolutionVertical() == 98 ? 196 : sffPage->GetResolutionVertical();
        } else {
            tiff->ReadImage(n, page);
            height = page.GetHeight();
            yDpi = page.GetYDotsPerInch();
        }
        if ((s.SkipPages == "odd" && n % 2 == 1) || (s.SkipPages == "even" && n % 2 == 0) ||
            (s.SkipPages == "short" && ShortPage(height, yDpi)))
            continue;

        if (!document.Open()) {
            Printer().SetTitle(ExtractFileName(FCurrentJobFileName));
            document.Begin();
        } else {
            Printer().NewPage();
        }
        if (codedShape) {
            PrintCodedTIFFPage(imagePrinter, codedPage.Image, *codedShape, s);
            if (FFooter)
                DrawFooter(FCurrentJobFileName);
            continue;
        }
        if (sffPage) {
            page.Assign(*sffPage);
            // The copy is drawn at the screen's resolution; the fax page keeps its own, its lines
            // already doubled.
            const int xDpi = sffPage->GetResolutionHorizontal();
            page.SetXDotsPerInch(std::uint16_t(xDpi > 0 ? xDpi : s.FaxXResolution));
            page.SetYDotsPerInch(std::uint16_t(yDpi > 0 ? yDpi : s.FaxYResolution));
        }
        PrintTIFFPage(imagePrinter, page, s);
        if (FFooter)
            DrawFooter(FCurrentJobFileName);
    }
    if (document.Open())
        document.End();
}

void JobEngine::PrintTIFFPage(TDibGraphicPrinter& imagePrinter, TDibGraphic& page, const TJobSettings& s) {
    auto showStatus = [this](const char* text) { Status(text, true); };
    const auto [pageWidthInches, pageHeightInches] = PageInches();

    imagePrinter.SetPrintMode(s.ScaleToPage ? pmFullPage : pmOriginalSize);

    if (NeedsLineDoubling(ShapeOf(page), s)) {
        TLowResFaxTransform().Apply(page);
        page.SetYDotsPerInch(std::uint16_t(std::min(page.GetYDotsPerInch() * 2, 65535)));
    }

    if (const auto size = FaxScaledSize(ShapeOf(page), s)) {
        TResizeTransform resize;
        resize.Width = size->first;
        resize.Height = size->second;
        resize.Apply(page);
    }

    if (s.CropLeft != 0 || s.CropTop != 0 || s.CropRight != 0 || s.CropBottom != 0) {
        TCropTransform crop;
        crop.Left = s.CropLeft;
        crop.Top = s.CropTop;
        crop.Right = s.CropRight;
        crop.Bottom = s.CropBottom;
        crop.CropMode = s.CropMode == 1 ? cmExtractRect : cmRemoveBorders;
        crop.Apply(page);
    }

    if (s.ScaleToPage)
        FitTargetToPage(imagePrinter, pageWidthInches, pageHeightInches);

    if (s.NoUpscale) {
        EnsureResolution(page);
        if (SmallerThanPage(ShapeOf(page), pageWidthInches, pageHeightInches))
            imagePrinter.SetPrintMode(pmOriginalSize);
    }

    if (page.ImageFormat() == ifBlackWhite && s.DeskewMaxAngle != 0) {
        showStatus("Checking skew angle..");
        const double angle = EnDeskewAngleBW(page, s.DeskewMaxAngle);
        if (angle != 0) {
            showStatus("Deskewing..");
            TRotateTransform rotate;
            rotate.Angle = angle;
            rotate.Apply(page);
        }
    }

    showStatus("Printing page..");
    imagePrinter.Print(page);
}

void JobEngine::PrintCodedTIFFPage(TDibGraphicPrinter& imagePrinter, const TCodedImage& image,
                                   TImageShape shape, const TJobSettings& s) {
    // The steps of PrintTIFFPage that only scale the page: they change the shape it is printed at,
    // and the renderer scales the coded pixels into it.
    const auto [pageWidthInches, pageHeightInches] = PageInches();
    imagePrinter.SetPrintMode(s.ScaleToPage ? pmFullPage : pmOriginalSize);
    if (NeedsLineDoubling(shape, s)) {
        shape.Height *= 2;
        shape.YDpi = DoubledDpi(shape.YDpi);
    }
    if (const auto size = FaxScaledSize(shape, s)) {
        shape.Width = size->first;
        shape.Height = size->second;
    }
    if (s.ScaleToPage)
        FitTargetToPage(imagePrinter, pageWidthInches, pageHeightInches);
    if (s.NoUpscale && SmallerThanPage(shape, pageWidthInches, pageHeightInches))
        imagePrinter.SetPrintMode(pmOriginalSize);
    Status("Printing page..", true);
    imagePrinter.Print(image, shape);
}

namespace {

// The place on the printer's page where an image job puts a picture of this shape (sized as in
// PrintImage).
TRect PrintedRect(TImageShape shape, int height, int width, int mode) {
    TDibGraphicPrinter imagePrinter;
    imagePrinter.OwnDocument = false;
    SetJobPrintMode(imagePrinter, mode, height, width);
    if (mode == 6)
        std::tie(shape.Width, shape.Height) = PercentSize(shape.Width, shape.Height, height, width);
    return imagePrinter.CalcPrintRect(shape, imagePrinter.Metrics());
}

// Loads image 0 of a file through a format class.
template <class TFormat> std::unique_ptr<TDibGraphic> LoadImage(const std::string& path) {
    TFileStream stream(path, fmOpenRead | fmShareDenyNone | fmNoFollow);
    auto image = std::make_unique<TFormat>();
    image->SingleLoadFromStream(stream, 0);
    return image;
}

} // namespace

bool JobEngine::PrintJPG(const std::string& path, const TJobSettings& s) {
    return RunPrintRoutine(path, [&] {
        TMemoryStream file;
        {
            TFileStream stream(path, fmOpenRead | fmShareDenyNone | fmNoFollow);
            file.LoadFromStream(stream);
        }
        file.SetPosition(0);
        // The file's own data is what the printer gets, when a PDF holds it as it stands: its pixels
        // are then only checked, never decoded. Other files are decoded at the scale that still
        // covers the size they print at, within what a picture on a page may take.
        TCodedImage coded;
        const bool asCoded = ReadJpegCodedImage(
            std::string_view(static_cast<const char*>(file.Memory()), size_t(file.Size())), coded);
        TJpegGraphic image;
        image.SetMostBytes(PagePictureLimit());
        image.SetPixels(asCoded ? TJpegPixels::checkedOnly : TJpegPixels::headerOnly);
        image.SingleLoadFromStream(file, 0);
        const TImageShape shape{image.FileWidth(), image.FileHeight(), image.GetXDotsPerInch(),
                                image.GetYDotsPerInch()};
        if (!asCoded) {
            const TRect rect = PrintedRect(shape, s.ImageHeight, s.ImageWidth, s.PrintMode);
            image.SetPixels(TJpegPixels::decoded);
            image.SetPrintSize(rect.Width(), rect.Height());
            file.SetPosition(0);
            image.SingleLoadFromStream(file, 0);
        }
        PrintImage(image, path, s.ImageHeight, s.ImageWidth, s.PrintMode, asCoded ? &coded : nullptr, &shape);
    });
}

bool JobEngine::PrintPNG(const std::string& path, const TJobSettings& s) {
    return RunPrintRoutine(path, [&] {
        TFileStream stream(path, fmOpenRead | fmShareDenyNone | fmNoFollow);
        TPngGraphic image;
        // Transparent parts print as the paper they lie on.
        image.CompositeOnPaper();
        image.SingleLoadFromStream(stream, 0);
        PrintImage(image, path, s.ImageHeight, s.ImageWidth, s.PrintMode);
    });
}

namespace {

// The pixels a picture of that shape (its size and resolution) prints with in the job's mode: its
// own, but never more than the printer prints it at on its page (as many as its rectangle on the
// page has, the proportions kept), nor more than a picture on a page may take at bitsPerPixel. With
// mode 6 a picture that the percentages make smaller takes its resized size and prints at its own
// size (mode becomes 0). The resolution keeps the picture's size in inches.
TImageShape PrintedShape(const TImageShape& own, int bitsPerPixel, const TJobSettings& s, int& mode) {
    TImageShape printed = own;
    if (mode == 6) {
        const auto [w, h] = PercentSize(own.Width, own.Height, s.ImageHeight, s.ImageWidth);
        // Made larger by the job's resize from all its pixels (or refused by it, without pixels).
        if (w > own.Width || h > own.Height || w <= 0 || h <= 0)
            return printed;
        printed.Width = w;
        printed.Height = h;
        mode = 0;
    }
    TDibGraphicPrinter imagePrinter;
    imagePrinter.OwnDocument = false;
    SetJobPrintMode(imagePrinter, mode, s.ImageHeight, s.ImageWidth);
    const TRect rect = imagePrinter.CalcPrintRect(printed, imagePrinter.Metrics());
    double scale =
        std::min(1.0, std::max(double(rect.Width()) / printed.Width, double(rect.Height()) / printed.Height));
    // A printer of many dots an inch (a page of 24-bit colour at 1,200 takes 400 MB) gets fewer.
    const double most = double(PagePictureLimit()) * 8 / bitsPerPixel;
    scale = std::min(scale, std::sqrt(most / (double(printed.Width) * printed.Height)) * 0.99);
    const int wide = std::clamp(int(std::ceil(printed.Width * scale)), 1, own.Width);
    const int high = std::clamp(int(std::ceil(printed.Height * scale)), 1, own.Height);
    // The printed size in inches, whatever the pixels.
    return MadeShape(wide, high, std::max(1, int(std::lround(double(printed.XDpi) * wide / printed.Width))),
                     std::max(1, int(std::lround(double(printed.YDpi) * high / printed.Height))));
}

} // namespace

bool JobEngine::PrintGIF(const std::string& path, const TJobSettings& s) {
    return RunPrintRoutine(path, [&] {
        TDibGraphic image;
        int mode = s.PrintMode;
        {
            TFileStream stream(path, fmOpenRead | fmShareDenyNone | fmNoFollow);
            TGIFImage gif;
            // A damaged GIF's warnings go to the log of this job, on the line of its failure when it
            // fails.
            gif.OnWarning = [this](const void*, TGIFSeverity, const std::string& message) {
                CodecMessage(message);
            };
            // The job prints the first frame: an animation's later frames are not decoded.
            gif.DecodeFirstFrameOnly = true;
            gif.LoadFromStream(stream);
            // A file cut short (or damaged) is kept, as a PNG or JPEG cut short is.
            gif.CheckWhole();
            // On white paper, so that transparent parts print as the paper, not black; in the depth
            // of its colours, with no more pixels than the page shows.
            // (A frame of up to 256 colours is held a byte a pixel.)
            const TImageShape printed = PrintedShape(MadeShape(gif.Width(), gif.Height(), 0, 0), 8, s, mode);
            GifFirstFrame(gif, image, printed.Width, printed.Height);
            image.SetXDotsPerInch(std::uint16_t(std::clamp(printed.XDpi, 1, 65535)));
            image.SetYDotsPerInch(std::uint16_t(std::clamp(printed.YDpi, 1, 65535)));
        }
        PrintImage(image, path, s.ImageHeight, s.ImageWidth, mode);
    });
}

bool JobEngine::PrintBMP(const std::string& path, const TJobSettings& s) {
    return RunPrintRoutine(path, [&] {
        TFileStream stream(path, fmOpenRead | fmShareDenyNone | fmNoFollow);
        TBitmapGraphic image;
        int mode = s.PrintMode;
        // A picture larger than a picture on a page may be in the bits it is held in (run-length data
        // of a few hundred kilobytes can claim gigabytes) is read a row at a time with no more pixels
        // than the page shows, as a GIF's is; one that fits prints from all its pixels.
        TBmpPictureShape own;
        if (TBitmapGraphic::ReadShape(stream, own) &&
            ImageBytes(own.Width, own.Height, own.Bits) > PagePictureLimit()) {
            const TImageShape printed =
                PrintedShape(MadeShape(own.Width, own.Height, own.XDpi, own.YDpi), own.Bits, s, mode);
            // One that the job's percentages make larger is refused, as a page's picture is.
            CheckPictureBytes("BMP image", printed.Width, printed.Height, own.Bits, PagePictureLimit());
            image.SampledLoadFromStream(stream, printed.Width, printed.Height);
            image.SetXDotsPerInch(std::uint16_t(std::clamp(printed.XDpi, 1, 65535)));
            image.SetYDotsPerInch(std::uint16_t(std::clamp(printed.YDpi, 1, 65535)));
        } else {
            image.SingleLoadFromStream(stream, 0);
        }
        PrintImage(image, path, s.ImageHeight, s.ImageWidth, mode);
    });
}

bool JobEngine::PrintWMF(const std::string& path, const TJobSettings& s) {
    return RunPrintRoutine(path, [&] {
        PrintImage(*LoadImage<TMetaFileGraphic>(path), path, s.ImageHeight, s.ImageWidth, s.PrintMode);
    });
}

void JobEngine::PrintImage(TDibGraphic& image, const std::string& path, int height, int width, int mode,
                           const TCodedImage* coded, const TImageShape* fileShape) {
    TDibGraphicPrinter imagePrinter;
    imagePrinter.OwnDocument = false;
    FCurrentJobFileName = CleanFileName(path);
    Printer().SetTitle(ExtractFileName(FCurrentJobFileName));

    EnsureResolution(image);

    TImageShape shape = fileShape ? *fileShape : ShapeOf(image);
    if (mode == 6) {
        if (fileShape) {
            // Pixels that stand for the file's only scale with it.
            std::tie(shape.Width, shape.Height) = PercentSize(shape.Width, shape.Height, height, width);
        } else {
            TResizeTransform resize;
            std::tie(resize.Width, resize.Height) =
                PercentSize(image.GetWidth(), image.GetHeight(), height, width);
            resize.Apply(image);
            shape = ShapeOf(image);
        }
    }
    SetJobPrintMode(imagePrinter, mode, height, width);

    TDocumentGuard document;
    document.Begin();
    // Resizing and a resolution given only scale the image: its coded data still shows it.
    if (coded)
        imagePrinter.Print(*coded, shape);
    else
        imagePrinter.Print(image, shape);
    if (FFooter)
        DrawFooter(FCurrentJobFileName);
    document.End();
}

} // namespace kx
