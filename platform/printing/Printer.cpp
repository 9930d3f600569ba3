#include "platform/printing/Printer.h"

#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/StopSignals.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/CupsHandles_p.h"
#include "platform/printing/DestinationCache_p.h"
#include "platform/printing/FlateCodedPixels.h"
#include "platform/printing/SpoolDevice_p.h"
#include "platform/printing/SpoolPdf_p.h"
#include "platform/printing/Spooler.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <random>
#include <string_view>
#include <unistd.h>

namespace kx {

namespace {

// A document's grid is never coarser than this many pixels per inch.
constexpr int MinimumLayoutDpi = 600;

const char* const NoPrinterText = "Printer selected is not valid";
// Spool files are named after the process that writes them, so that the leftovers of a process
// that was killed can be told from the files of one that still runs.
const char* const SpoolPrefix = "kx-spool-";

// The system's temporary folder, asked once: it does not change while the program runs.
const std::string& SpoolFolder() {
    static const std::string folder = QDir::tempPath().toStdString() + "/";
    return folder;
}

// A spool file that could not be written whole: a full disk makes the job wait for space, any
// other error fails it.
[[noreturn]] void RaiseSpoolNotWritten(int error) {
    const std::string message =
        "The spool file cannot be written" + (error != 0 ? ": " + OpenErrorText(error) : std::string()) + ".";
    if (error == ENOSPC || error == EDQUOT)
        throw EPrinterUnavailable(message);
    throw EPrinter(message);
}

QPageLayout ToQPageLayout(double widthMm, double lengthMm, bool landscape, const QMarginsF& margins) {
    return QPageLayout(
        QPageSize(QSizeF(widthMm, lengthMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins, QPageLayout::Millimeter);
}

} // namespace

// ---- the canvas ----

int TPrinterCanvas::GetDeviceCaps(int index) const {
    switch (index) {
    case TECHNOLOGY:
        return DT_RASPRINTER;
    case HORZRES:
    case VERTRES:
    case HORZSIZE:
    case VERTSIZE:
    case LOGPIXELSX:
    case LOGPIXELSY:
    case PHYSICALWIDTH:
    case PHYSICALHEIGHT:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
        try {
            return FPrinter.GetDeviceCaps(index);
        } catch (const Exception&) {
            return 0;
        }
    default:
        return TCanvas::GetDeviceCaps(index);
    }
}

bool TPrinterCanvas::Mirrored(const TRect& rect) {
    TPoint corners[2] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}};
    LPtoDP(corners, 2);
    return corners[1].X < corners[0].X || corners[1].Y < corners[0].Y;
}

bool TPrinterCanvas::DrawCodedImage(const TRect& rect, const TCodedImage& image) {
    // The coded data cannot be turned round: a mirrored picture is drawn from its pixels.
    if (!FPrinter.Printing() || Mirrored(rect))
        return false;
    FPrinter.DrawCodedImage(rect, image);
    return true;
}

bool TPrinterCanvas::DrawPictureRows(const TRect& rect, const TPictureRows& picture,
                                     const TPictureRows* alpha) {
    if (!FPrinter.Printing() || picture.Width <= 0 || picture.Height <= 0 || Mirrored(rect))
        return false;
    FPrinter.DrawPictureRows(rect, picture, alpha);
    return true;
}

QImage TPrinterCanvas::PictureStandIn(const QImage& picture) {
    if (!FPrinter.Printing() || FPrinter.FDrawingStandIn)
        return {};
    return FPrinter.PictureStandIn(picture);
}

// ---- destinations ----

TPrinter::TPrinter() : FCanvas(*this) {}

TPrinter::~TPrinter() {
    if (Printing())
        CloseDocument();
}

void TPrinter::LoadPrinters() {
    FPrinters.Clear();
    TCupsDests dests;
    dests.SetCount(cupsGetDests2(CUPS_HTTP_DEFAULT, dests.Out()));
    for (const cups_dest_t& dest : dests)
        if (dest.instance == nullptr)
            FPrinters.Add(dest.name);
    FLoaded = true;
}

TStrings& TPrinter::Printers() {
    if (!FLoaded)
        LoadPrinters();
    return FPrinters;
}

void TPrinter::Refresh() {
    const std::string selected = FIndex >= 0 && FIndex < FPrinters.Count() ? FPrinters.Strings(FIndex) : "";
    LoadPrinters();
    FInfos.clear();
    FIndex = -1;
    for (int i = 0; !selected.empty() && i < FPrinters.Count(); ++i)
        if (FPrinters.Strings(i) == selected)
            FIndex = i;
}

int TPrinter::SelectedIndex() {
    Printers();
    if (FIndex == -1) {
        const std::string def = GetDefaultPrinter();
        for (int i = 0; !def.empty() && i < FPrinters.Count(); ++i)
            if (FPrinters.Strings(i) == def)
                FIndex = i;
    }
    return FIndex < FPrinters.Count() ? FIndex : -1;
}

int TPrinter::PrinterIndex() {
    return SelectedIndex();
}

void TPrinter::SetPrinterIndex(int index) {
    Printers();
    if (index < -1 || index >= FPrinters.Count())
        throw EPrinter("Printer index out of range");
    FIndex = index;
}

std::string TPrinter::PrinterName() {
    const int index = SelectedIndex();
    return index >= 0 ? FPrinters.Strings(index) : "";
}

bool TPrinter::SetPrinterName(const std::string& name) {
    Printers();
    for (int i = 0; i < FPrinters.Count(); ++i)
        if (FPrinters.Strings(i) == name) {
            FIndex = i;
            return true;
        }
    return false;
}

void TPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port, TDeviceMode*& mode) {
    device = PrinterName();
    driver.clear();
    port.clear();
    mode = nullptr;
    if (device.empty())
        return;
    try {
        const TDestinationInfo& info = DestinationInfo();
        driver = info.MakeAndModel;
        port = info.DeviceUri;
        mode = &DeviceMode();
    } catch (const EPrinter&) {
        // A destination that went away has no settings; the names stay.
    }
}

void TPrinter::SetPrinter(const std::string& device, const std::string& /*driver*/,
                          const std::string& /*port*/, const TDeviceMode* mode) {
    if (!SetPrinterName(device)) {
        Refresh();
        if (!SetPrinterName(device))
            throw EPrinter(NoPrinterText);
    }
    TDeviceMode& own = DeviceMode();
    if (mode != nullptr && mode != &own) {
        own = *mode;
        own.dmDeviceName = device;
    }
}

const TDestinationInfo& TPrinter::DestinationInfo() {
    const std::string name = PrinterName();
    if (name.empty())
        throw EPrinter(NoPrinterText);
    auto found = FInfos.find(name);
    if (found == FInfos.end())
        found = FInfos.emplace(name, DestinationOffers(name)).first;
    return *found->second;
}

TDeviceMode& TPrinter::DeviceMode() {
    const std::string name = PrinterName();
    if (name.empty())
        throw EPrinter(NoPrinterText);
    auto found = FModes.find(name);
    if (found == FModes.end())
        found = FModes.emplace(name, MergeDeviceMode(DestinationInfo(), nullptr)).first;
    return found->second;
}

// ---- settings of the document ----

int TPrinter::Copies() {
    return DeviceMode().dmCopies;
}

void TPrinter::SetCopies(int copies) {
    TDeviceMode& mode = DeviceMode();
    mode.dmCopies = std::int16_t(std::clamp(copies, 1, 9999));
    mode.dmFields |= DM_COPIES;
}

TPrinterOrientation TPrinter::Orientation() {
    return DeviceMode().dmOrientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
    TDeviceMode& mode = DeviceMode();
    mode.dmOrientation = orientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode.dmFields |= DM_ORIENTATION;
}

// ---- page layout ----

TPrinter::TPageLayout TPrinter::LayoutFromDeviceMode() {
    const TDestinationInfo& info = DestinationInfo();
    const TDeviceMode& mode = DeviceMode();
    TPageLayout layout;
    layout.Dpi = mode.dmPrintQuality >= 72 && mode.dmPrintQuality <= 2400 ? mode.dmPrintQuality
                                                                          : info.DefaultResolution;
    // The spool file is vector PDF: its grid is where text is laid out, not the printer's dots. A
    // grid of 600 per inch or more holds the whole-pixel line pitches of word processors (13.80
    // points of a 12-point line is 57.5 pixels at 300 per inch), so a document breaks its pages
    // alike on every printer.
    layout.Dpi = std::max(layout.Dpi, MinimumLayoutDpi);
    layout.Landscape = mode.dmOrientation == DMORIENT_LANDSCAPE;

    const TMediaInfo* media = nullptr;
    if (mode.dmPaperSize == DMPAPER_USER && mode.dmPaperWidth > 0 && mode.dmPaperLength > 0) {
        layout.PaperWidth = mode.dmPaperWidth;
        layout.PaperLength = mode.dmPaperLength;
        // A user size that is one of the destination's papers prints as that paper.
        media = info.FindMediaBySize(layout.PaperWidth * 10, layout.PaperLength * 10);
        if (media == nullptr) {
            layout.Media = CustomMediaName(layout.PaperWidth, layout.PaperLength);
            layout.MediaSupported = info.TakesCustomSize(layout.PaperWidth * 10, layout.PaperLength * 10);
        }
    } else {
        const std::vector<int> codes = info.PaperCodes();
        for (size_t i = 0; i < codes.size() && media == nullptr; ++i)
            if (codes[i] == mode.dmPaperSize)
                media = &info.Media[i];
        if (media == nullptr)
            media = &info.DefaultMedia;
    }
    const TMediaInfo& marginsOf = media ? *media : info.DefaultMedia;
    if (media != nullptr) {
        layout.Media = media->Name;
        if (mode.dmPaperSize != DMPAPER_USER) {
            layout.PaperWidth = (media->Width + 5) / 10;
            layout.PaperLength = (media->Length + 5) / 10;
        }
    }
    // Margins of the paper fed portrait; a landscape page is the paper turned a quarter to the
    // left, so its top is the paper's left edge.
    const double left = marginsOf.Left / 100.0, top = marginsOf.Top / 100.0, right = marginsOf.Right / 100.0,
                 bottom = marginsOf.Bottom / 100.0;
    if (layout.Landscape) {
        layout.MarginLeft = bottom;
        layout.MarginTop = left;
        layout.MarginRight = top;
        layout.MarginBottom = right;
    } else {
        layout.MarginLeft = left;
        layout.MarginTop = top;
        layout.MarginRight = right;
        layout.MarginBottom = bottom;
    }
    return layout;
}

int TPrinter::LayoutCaps(const TPageLayout& layout, int index) const {
    const QPageLayout page = ToQPageLayout(
        layout.PaperWidth / 10.0, layout.PaperLength / 10.0, layout.Landscape,
        QMarginsF(layout.MarginLeft, layout.MarginTop, layout.MarginRight, layout.MarginBottom));
    const QRect full = page.fullRectPixels(layout.Dpi);
    const QRect paint = page.paintRectPixels(layout.Dpi);
    switch (index) {
    case HORZRES:
        return paint.width();
    case VERTRES:
        return paint.height();
    case HORZSIZE:
        return int(std::lround(paint.width() * 25.4 / layout.Dpi));
    case VERTSIZE:
        return int(std::lround(paint.height() * 25.4 / layout.Dpi));
    case LOGPIXELSX:
    case LOGPIXELSY:
        return layout.Dpi;
    case PHYSICALWIDTH:
        return full.width();
    case PHYSICALHEIGHT:
        return full.height();
    case PHYSICALOFFSETX:
        return paint.left();
    case PHYSICALOFFSETY:
        return paint.top();
    default:
        return 0;
    }
}

int TPrinter::GetDeviceCaps(int index) {
    if (Printing()) {
        // The open page: the device knows its printable size best.
        if (index == HORZRES)
            return FWriter->width();
        if (index == VERTRES)
            return FWriter->height();
        return LayoutCaps(FPages.back(), index);
    }
    if (index == TECHNOLOGY)
        return DT_RASPRINTER;
    return LayoutCaps(LayoutFromDeviceMode(), index);
}

int TPrinter::Escape(int escape, TPoint& result) {
    switch (escape) {
    case GETPHYSPAGESIZE:
        result = TPoint{GetDeviceCaps(PHYSICALWIDTH), GetDeviceCaps(PHYSICALHEIGHT)};
        return 1;
    case GETPRINTINGOFFSET:
        result = TPoint{GetDeviceCaps(PHYSICALOFFSETX), GetDeviceCaps(PHYSICALOFFSETY)};
        return 1;
    default:
        return 0;
    }
}

void TPrinter::ApplyLayout(const TPageLayout& layout) {
    FWriter->setPageLayout(ToQPageLayout(
        layout.PaperWidth / 10.0, layout.PaperLength / 10.0, layout.Landscape,
        QMarginsF(layout.MarginLeft, layout.MarginTop, layout.MarginRight, layout.MarginBottom)));
}

// ---- the document ----

void TPrinter::CheckPrinting(bool value) {
    if (Printing() != value)
        throw EPrinter(value ? "Printer is not currently printing" : "Printing in progress");
}

void TPrinter::BeginDoc() {
    CheckPrinting(false);
    // The PDF writer takes buffers of megabytes for every page it ends and frees them again. The
    // heap keeps such memory for the next page instead of giving it back to the system and
    // faulting it in anew page after page (memory that is never touched costs nothing).
    static const bool heapKept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)heapKept;
    FDocPrinter = PrinterName();
    if (FDocPrinter.empty())
        throw EPrinter(NoPrinterText);
    // A destination changed since the last document is laid out as it is now (the job's check
    // has just confirmed what is known of it, so this asks the scheduler nothing more).
    try {
        FInfos[FDocPrinter] = DestinationOffers(FDocPrinter);
    } catch (const EPrinter&) {
        // Gone: the document is laid out as the destination was, and EndDoc reports it.
    }
    FDocLayout = LayoutFromDeviceMode();

    std::string pattern = SpoolFolder() + SpoolPrefix + std::to_string(::getpid()) + "-XXXXXX.pdf";
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) {
        if (errno == ENOSPC || errno == EDQUOT)
            RaiseSpoolNotWritten(errno);
        throw EPrinter("The spool file cannot be created.");
    }
    FSpoolFile = pattern;
    FSpoolDevice = std::make_unique<TSpoolDevice>(fd);

    FWriter = std::make_unique<QPdfWriter>(FSpoolDevice.get());
    FWriter->setResolution(FDocLayout.Dpi);
    FWriter->setTitle(QString::fromStdString(FTitle));
    FWriter->setCreator(QStringLiteral("Kestrelix"));
    ApplyLayout(FDocLayout);
    FPages.assign(1, FDocLayout);
    FCanvas.SetDevice(FWriter.get(), FDocLayout.Dpi, FDocLayout.Dpi);
    FTextRuns.Clear();
    FCanvas.RecordTextRuns(&FTextRuns);
    // The document's file is begun here and stays open until EndDoc, whatever the drawing code
    // does with the canvas in between.
    if (!FCanvas.BeginPaint()) {
        CloseDocument();
        throw EPrinter("The spool file cannot be written.");
    }
    FCanvas.HoldPainter(true);
    FAborted = false;
    FJobId = 0;
    FPageNumber = 1;
}

void TPrinter::NewPage() {
    CheckPrinting(true);
    TPageLayout layout = FPages.back();
    try {
        layout = LayoutFromDeviceMode();
        layout.Dpi = FDocLayout.Dpi; // one resolution for the whole document
    } catch (const EPrinter&) {
        // The destination went away while drawing: the pages keep their layout and EndDoc reports it.
    }
    if (!(layout == FPages.back()))
        ApplyLayout(layout);
    FWriter->newPage();
    FPages.push_back(layout);
    ++FPageNumber;
}

void TPrinter::DrawCodedImage(const TRect& rect, TCodedImage image) {
    CheckPrinting(true);
    if (!EmptyOnPage(rect))
        DrawStandIn(rect, StandIn(std::move(image)));
}

bool TPrinter::EmptyOnPage(const TRect& rect) {
    TPoint corners[2] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}};
    FCanvas.LPtoDP(corners, 2);
    return corners[0].X == corners[1].X || corners[0].Y == corners[1].Y;
}

void TPrinter::DrawStandIn(const TRect& rect, const QImage& standIn) {
    FDrawingStandIn = true;
    struct TDrawn {
        bool& Flag;
        ~TDrawn() { Flag = false; }
    } drawn{FDrawingStandIn};
    FCanvas.DrawImage(rect, standIn, standIn.rect(), SRCCOPY);
}

namespace {

// Hashes bytes into a key.
class TKey {
public:
    explicit TKey(std::uint64_t kind) : FKey(kind) {}
    TKey& Add(const void* bytes, size_t size) {
        const std::uint64_t h = std::hash<std::string_view>{}({static_cast<const char*>(bytes), size});
        FKey ^= h + 0x9E3779B97F4A7C15u + (FKey << 6) + (FKey >> 2);
        return *this;
    }
    template <class T> TKey& Add(const T& value) { return Add(&value, sizeof value); }
    std::uint64_t Value() const { return FKey; }

private:
    std::uint64_t FKey;
};

// A picture's size, format, colour table and pixels: a picture drawn again (a background tile, a
// picture on every page) is found by them before it is coded again.
std::uint64_t PixelKey(const QImage& image) {
    TKey key(1);
    key.Add(image.width()).Add(image.height()).Add(image.format());
    const QList<QRgb> colours = image.colorTable();
    key.Add(colours.constData(), size_t(colours.size()) * sizeof(QRgb));
    const size_t rowBytes = (size_t(image.width()) * size_t(image.depth()) + 7) / 8;
    for (int y = 0; y < image.height(); ++y)
        key.Add(image.constScanLine(y), rowBytes);
    return key.Value();
}

// A picture's rows, its size, bits and colours, and those of its alpha: a picture drawn again (on
// every page it reaches) is found by them before it is coded again.
std::uint64_t RowsKey(const TPictureRows& picture, const TPictureRows* alpha) {
    TKey key(3);
    for (const TPictureRows* rows : {&picture, alpha}) {
        if (!rows)
            continue;
        key.Add(rows->Width).Add(rows->Height).Add(rows->Bits);
        key.Add(rows->Colours.data(), rows->Colours.size() * sizeof(std::uint32_t));
        const size_t rowBytes = (size_t(rows->Width) * size_t(rows->Bits) + 7) / 8;
        for (int y = 0; y < rows->Height; ++y)
            key.Add(rows->Row(y), rowBytes);
    }
    return key.Value();
}

// A coded image's values and data: the same data drawn again goes into the spool file once.
std::uint64_t CodedKey(const TCodedImage& image) {
    TKey key(2);
    key.Add(image.Coding)
        .Add(image.Width)
        .Add(image.Height)
        .Add(image.Components)
        .Add(image.BitsPerComponent);
    key.Add(image.EncodedByteAlign).Add(image.BlackIs1).Add(image.Predicted);
    key.Add(image.Palette.data(), image.Palette.size()).Add(image.Data.data(), image.Data.size());
    if (image.SoftMask)
        key.Add(CodedKey(*image.SoftMask));
    if (image.StencilMask)
        key.Add(3).Add(CodedKey(*image.StencilMask));
    return key.Value();
}

} // namespace

QImage TPrinter::StandIn(TCodedImage image) {
    const std::uint64_t key = CodedKey(image);
    if (const auto found = FStandIns.find(key); found != FStandIns.end())
        return found->second;
    // Eight random rows of eight pixels, which the PDF writer keeps as they are; the spool file's
    // rewrite finds the image by them.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    TCodedPlaceholder placeholder;
    const std::uint64_t bits = random();
    for (size_t i = 0; i < placeholder.Token.size(); ++i)
        placeholder.Token[i] = std::uint8_t(bits >> (8 * i));
    QImage mark;
    if (image.SoftMask || image.StencilMask) {
        // Black and white pixels with a mask of the picture's kind: the PDF writer gives the
        // colours an object for it, which the picture's mask then takes. Pixels half covering
        // what lies beneath make a soft mask; pixels clear or opaque (one clear corner) a stencil.
        mark = QImage(8, 8, QImage::Format_ARGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int v = placeholder.Token[size_t(y)] & (0x80 >> x) ? 255 : 0;
                const int a = image.SoftMask ? 128 : x == 0 && y == 0 ? 0 : 255;
                mark.setPixel(x, y, qRgba(v, v, v, a));
            }
    } else {
        mark = QImage(8, 8, QImage::Format_Mono);
        mark.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < 8; ++y)
            mark.scanLine(y)[0] = placeholder.Token[size_t(y)];
    }
    placeholder.Image = std::move(image);
    FCoded.push_back(std::move(placeholder));
    FStandIns.emplace(key, mark);
    return mark;
}

QImage TPrinter::PictureStandIn(const QImage& picture) {
    const std::uint64_t key = PixelKey(picture);
    if (const auto found = FStandIns.find(key); found != FStandIns.end())
        return found->second;
    try {
        QImage standIn = StandIn(FlateCodedPixels(picture));
        FStandIns.emplace(key, standIn);
        return standIn;
    } catch (const std::exception& e) {
        // The page goes on (the picture's place stays empty), but the document is not submitted.
        if (FPictureError.empty())
            FPictureError = e.what();
        throw;
    }
}

void TPrinter::DrawPictureRows(const TRect& rect, const TPictureRows& picture, const TPictureRows* alpha) {
    CheckPrinting(true);
    if (EmptyOnPage(rect))
        return;
    const std::uint64_t key = RowsKey(picture, alpha);
    auto found = FStandIns.find(key);
    if (found == FStandIns.end()) {
        try {
            QImage standIn = StandIn(alpha ? FlateCodedPixels(picture, *alpha) : FlateCodedPixels(picture));
            found = FStandIns.emplace(key, std::move(standIn)).first;
        } catch (const std::exception& e) {
            // As for a picture drawn as an image: the page goes on, the document is not submitted.
            if (FPictureError.empty())
                FPictureError = e.what();
            throw;
        }
    }
    DrawStandIn(rect, found->second);
}

void TPrinter::CloseDocument() {
    FCoded.clear();
    FStandIns.clear();
    FDrawingStandIn = false;
    FPictureError.clear();
    FCanvas.RecordTextRuns(nullptr);
    FTextRuns.Clear();
    FCanvas.HoldPainter(false);
    FCanvas.SetDevice(nullptr, FDocLayout.Dpi, FDocLayout.Dpi);
    FWriter.reset();
    FSpoolDevice.reset();
    if (!FSpoolFile.empty())
        std::remove(FSpoolFile.c_str());
    FSpoolFile.clear();
    FPages.clear();
    FPageNumber = 0;
}

void TPrinter::Abort() {
    CheckPrinting(true);
    CloseDocument();
    FAborted = true;
}

void TPrinter::EndDoc() {
    CheckPrinting(true);
    // A stop of the program may have cut the drawing short: no document is handed over once one came.
    if (StopRequested()) {
        CloseDocument();
        throw EAbort("The program stops: the document is not handed over.");
    }
    // A document that lacks a picture is not what was to be printed.
    if (!FPictureError.empty()) {
        const std::string reason = FPictureError;
        CloseDocument();
        throw EPrinter("A picture cannot be printed: " + reason);
    }
    // Ending the painter writes the end of the PDF file.
    FCanvas.HoldPainter(false);
    FCanvas.SetDevice(nullptr, FDocLayout.Dpi, FDocLayout.Dpi);
    FCanvas.RecordTextRuns(nullptr);
    FWriter.reset();
    // A file cut short is never handed over.
    int error = FSpoolDevice->Finish();
    if (error != 0 || !FinishSpoolFile(error)) {
        CloseDocument();
        RaiseSpoolNotWritten(error);
    }
    FCoded.clear();
    FTextRuns.Clear();

    TJobOptions options;
    std::string format;
    const TPageLayout& first = FPages.front();
    const bool uniform = std::all_of(FPages.begin(), FPages.end(), [&](const TPageLayout& page) {
        return page.PaperWidth == first.PaperWidth && page.PaperLength == first.PaperLength &&
               page.Landscape == first.Landscape;
    });
    if (uniform && first.MediaSupported) {
        // One paper the destination has: the scheduler lays the pages onto it.
        format = "application/pdf";
        options.emplace_back("media", first.Media);
        options.emplace_back("orientation-requested", first.Landscape ? "4" : "3");
    } else {
        // Pages of several sizes, or a size the destination does not list: the document goes
        // as it was laid out, every page with its own size, and the scheduler does not fit it
        // onto one paper.
        format = "application/vnd.cups-pdf";
        if (first.MediaSupported)
            options.emplace_back("media", first.Media);
    }
    try {
        const TDestinationInfo& info = DestinationInfo();
        const TDeviceMode& mode = DeviceMode();
        options.emplace_back("copies", std::to_string(std::max<int>(1, mode.dmCopies)));
        if (info.DuplexSupported)
            options.emplace_back("sides", mode.dmDuplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                                          : mode.dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                                              : "one-sided");
        if (info.ColorSupported)
            options.emplace_back("print-color-mode", mode.dmColor == DMCOLOR_COLOR ? "color" : "monochrome");
        if (mode.dmDefaultSource >= 1 && mode.dmDefaultSource <= int(info.Sources.size()))
            options.emplace_back("media-source", info.Sources[size_t(mode.dmDefaultSource - 1)]);
    } catch (const EPrinter&) {
        // The destination is gone; submitting below reports it with the scheduler's words.
    }
    try {
        FJobId = SubmitPrintFile(FSpoolFile, FDocPrinter, FTitle, format, options);
    } catch (...) {
        CloseDocument();
        throw;
    }
    CloseDocument();
}

bool TPrinter::FinishSpoolFile(int& error) {
    error = 0;
    TSpoolPdf pdf;
    // A file laid out otherwise than expected goes as it is, unless coded images or text runs
    // must go into it.
    if (!pdf.Read(FSpoolFile))
        return FCoded.empty() && FTextRuns.Empty();
    if (!FCoded.empty() && !EmbedCodedImages(pdf, FCoded))
        return false;
    const TTextCompaction text = CompactText(pdf, &FTextRuns);
    if (text == TTextCompaction::RunsMissing)
        return false;
    // A file that stays as it was is not written again.
    if (FCoded.empty() && text == TTextCompaction::Unchanged)
        return true;
    errno = 0;
    if (pdf.Write(FSpoolFile))
        return true;
    error = errno;
    return false;
}

int RemoveStaleSpoolFiles() {
    const std::string folder = SpoolFolder();
    const std::string prefix = SpoolPrefix;
    std::vector<std::string> stale;
    TSearchRec rec;
    for (int found = FindFirst(folder + prefix + "*.pdf", 0, rec); found == 0; found = FindNext(rec)) {
        // Only a process that no longer exists leaves a file nobody will remove.
        if ((rec.Attr & faSymLink) == 0 && LeftByEndedProcess(rec.Name, prefix))
            stale.push_back(folder + rec.Name);
    }
    FindClose(rec);
    int removed = 0;
    for (const std::string& path : stale)
        removed += DeleteFile(path) ? 1 : 0;
    return removed;
}

// ---- the process's printer ----

namespace {
TPrinter* CurrentPrinter = nullptr;
}

TPrinter& Printer() {
    static TPrinter own;
    return CurrentPrinter ? *CurrentPrinter : own;
}

TPrinter* SetPrinter(TPrinter* printer) {
    TPrinter* previous = &Printer();
    CurrentPrinter = printer;
    return previous;
}

} // namespace kx
