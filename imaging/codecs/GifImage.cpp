/*
 * Implements the GIF picture and the pixel side of its frames. TGIFImage loads a stream by copying
 * it into memory and parsing the header, then extension and image blocks up to the trailer. It
 * saves header, frames and trailer in that same order. Bitmaps and palettes are caches built on
 * demand: the image's comes from frame 0, and each frame's is rendered from its index data either
 * plainly or through the web palette when dithering. Setters that change the screen size, frames,
 * palette or draw options drop these caches. AssignFromBitmap runs the other way, reducing colours
 * and turning a transparent colour into a mask and a graphic control extension, while
 * TProgressScope pairs a start event with an end event around each long step.
 */
#include "imaging/codecs/GifImage.h"

#include "imaging/codecs/GifColorReduction.h"
#include "imaging/codecs/GifPainter.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace kx {

namespace {

// Returns the byte as 0..255, or -1 when the stream yields nothing, so callers can tell end of
// data from a zero byte.
int ReadByte(TStream& stream) {
    std::uint8_t b = 0;
    return stream.Read(&b, 1) == 1 ? b : -1;
}

// Copies at most 256 entries, the size of an 8-bit bitmap palette; a null palette gives an empty
// vector.
std::vector<QRgb> ToQPalette(const TMaxLogPalette* palette) {
    std::vector<QRgb> colors;
    if (palette != nullptr)
        for (int i = 0; i < std::min<int>(palette->palNumEntries, 256); ++i) {
            const TPaletteEntry& e = palette->palPalEntry[std::size_t(i)];
            colors.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
        }
    return colors;
}

// Reports the start of a step and, unless it was finished, its end with 0 %.
class TProgressScope {
public:
    TProgressScope(TGIFImage* image, const void* sender, const char* message, bool redrawAtEnd)
        : FImage(image), FSender(sender), FMessage(message), FRedraw(redrawAtEnd) {
        if (FImage != nullptr)
            FImage->Progress(FSender, psStarting, 0, false, FMessage);
    }
    // Destructors must not throw, so a failing progress handler is swallowed here. An unfinished
    // step, left by an exception or an early return, ends at 0 % and never asks for a redraw.
    ~TProgressScope() {
        if (FImage != nullptr)
            try {
                FImage->Progress(FSender, psEnding, FDone ? 100 : 0, FRedraw && FDone, FMessage);
            } catch (...) {
            }
    }
    // Out-of-range values are clamped, so a caller's integer arithmetic cannot produce a
    // percentage above 100.
    void Running(int percent) {
        if (FImage != nullptr)
            FImage->Progress(FSender, psRunning, std::uint8_t(std::clamp(percent, 0, 100)), false, FMessage);
    }
    void Done() { FDone = true; }

private:
    TGIFImage* FImage;
    const void* FSender;
    const char* FMessage;
    bool FRedraw;
    bool FDone = false;
};

} // namespace

void RegisterGIFImage() {
    static std::once_flag once;
    // call_once makes repeated calls harmless, whether they come from the static initialiser below
    // or from callers.
    std::call_once(once, [] { TPicture::RegisterFileFormat<TGIFImage>("gif", gifmsg::sGIFImageFile); });
}

namespace {
// Makes TPicture know the format from the start.
const bool GIFRegistered = (RegisterGIFImage(), true);
} // namespace

// ---- the image ----

TGIFImage::TGIFImage()
    : FHeader(std::make_unique<TGIFHeader>(this)), FImages(this), FDrawOptions(GIFImageDefaultDrawOptions),
      FColorReduction(GIFImageDefaultColorReduction), FReductionBits(GIFImageDefaultColorReductionBits),
      FDitherMode(GIFImageDefaultDitherMode), FCompression(GIFImageDefaultCompression),
      FThreadPriority(GIFImageDefaultThreadPriority), FAnimationSpeed(GIFImageDefaultAnimationSpeed) {
    (void)GIFRegistered;
}

TGIFImage::~TGIFImage() {
    // Painters are stopped and their threads awaited before the bitmap, frames and header they
    // work with are destroyed.
    PaintStop();
    FBitmap.reset();
    FImages.Clear();
    FHeader.reset();
}

int TGIFImage::Width() const {
    return FHeader->Width();
}

int TGIFImage::Height() const {
    return FHeader->Height();
}

void TGIFImage::SetWidth(int width) {
    // Every frame's right edge must fit the new width, checked before clamping. A frame at Left 10
    // with width 100 rejects any width below 110.
    for (int i = 0; i < FImages.Count(); ++i)
        if (FImages[i]->Left() + FImages[i]->Width() > width)
            throw GIFException(gifmsg::sBadWidth);
    // The screen width is stored as 16 bits, so the value is limited to 0..65535; an unchanged
    // width keeps the cached bitmap.
    width = std::clamp(width, 0, 0xFFFF);
    if (width != Width()) {
        FHeader->Descriptor().ScreenWidth = std::uint16_t(width);
        FreeBitmap();
        Changed();
    }
}

void TGIFImage::SetHeight(int height) {
    // Same rule as SetWidth, applied to each frame's bottom edge.
    for (int i = 0; i < FImages.Count(); ++i)
        if (FImages[i]->Top() + FImages[i]->Height() > height)
            throw GIFException(gifmsg::sBadHeight);
    height = std::clamp(height, 0, 0xFFFF);
    if (height != Height()) {
        FHeader->Descriptor().ScreenHeight = std::uint16_t(height);
        FreeBitmap();
        Changed();
    }
}

bool TGIFImage::IsTransparent() const {
    // Transparency lives in a frame's graphic control extension, so each frame's extension list is
    // searched until one reports it.
    for (int i = 0; i < FImages.Count(); ++i) {
        const TGIFSubImage* frame = FImages[i];
        for (int e = 0; e < frame->Extensions().Count(); ++e)
            if (auto* gce = dynamic_cast<const TGIFGraphicControlExtension*>(frame->Extensions()[e]))
                if (gce->Transparent())
                    return true;
    }
    return false;
}

void TGIFImage::Clear() {
    // Painters stop first so nothing draws while frames and colour maps are emptied.
    // SetPalette(nullptr) at the end drops the cached palette.
    PaintStop();
    FreeBitmap();
    FImages.Clear();
    FHeader->ColorMap().Clear();
    FHeader->Descriptor().ScreenWidth = 0;
    FHeader->Descriptor().ScreenHeight = 0;
    FHeader->Prepare();
    SetPalette(nullptr);
}

TGIFVersion TGIFImage::Version() const {
    TGIFVersion version = gvUnknown;
    // The loop stops as soon as gv89a is reached, treating it as the highest. std::max depends on
    // the enum's declared order.
    for (int i = 0; i < FImages.Count() && version != gv89a; ++i)
        version = std::max(version, FImages[i]->GetVersion());
    return version;
}

int TGIFImage::BitsPerPixel() const {
    // Takes the largest bit depth of the global map and of every local map.
    int bits = FHeader->ColorMap().BitsPerPixel();
    for (int i = 0; i < FImages.Count(); ++i)
        bits = std::max(bits, FImages[i]->ColorMap().BitsPerPixel());
    return bits;
}

int TGIFImage::ColorResolution() const {
    return BitsPerPixel() - 1;
}

void TGIFImage::SetReductionBits(int bits) {
    // Only 3..8 bits are accepted, and the value is left unchanged on failure.
    if (bits < 3 || bits > 8)
        throw GIFException(gifmsg::sInvalidBitSize);
    FReductionBits = bits;
}

bool TGIFImage::DoDither() const {
    // With goDither and goAutoDither both set, dithering happens only when the global DoAutoDither
    // is true. With goDither alone it always happens, and without goDither it never does.
    return (FDrawOptions & goDither) && (!(FDrawOptions & goAutoDither) || DoAutoDither);
}

void TGIFImage::Warning(const void* sender, TGIFSeverity severity, const std::string& message) {
    if (OnWarning)
        OnWarning(sender, severity, message);
}

void TGIFImage::Progress(const void* sender, TProgressStage stage, std::uint8_t percent, bool redrawNow,
                         const std::string& message) {
    if (OnProgress)
        OnProgress(sender, stage, percent, redrawNow, TRect{}, message);
}

// ---- loading and saving ----

void TGIFImage::LoadFromStream(TStream& stream) {
    // Done is called only after parsing succeeds, so a failed load ends its progress at 0 %
    // without a redraw.
    TProgressScope progress(this, this, gifmsg::sProgressLoading, true);
    const std::int64_t start = stream.Position();
    // The whole rest of the stream is parsed from memory; the stream ends up after what was read.
    TMemoryStream memory;
    {
        // Reads in 64 KiB chunks until a read returns 0 or less.
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const std::int64_t n = stream.Read(buffer.data(), std::int64_t(buffer.size()));
            if (n <= 0)
                break;
            memory.WriteBuffer(buffer.data(), n);
        }
    }
    memory.SetPosition(0);
    try {
        LoadFrames(memory);
    } catch (...) {
        // On any failure, the caller's stream is put back where loading began before the exception
        // moves on.
        stream.SetPosition(start);
        throw;
    }
    // Only the bytes the parser consumed count, so data after the GIF stays unread in the caller's
    // stream.
    stream.SetPosition(start + memory.Position());
    progress.Done();
}

void TGIFImage::CheckWhole() const {
    // At least one frame must have positive width and height, and the screen itself must be
    // non-empty.
    bool image = false;
    for (int i = 0; i < FImages.Count(); ++i)
        image = image || (FImages[i]->Width() > 0 && FImages[i]->Height() > 0);
    if (!image || Width() <= 0 || Height() <= 0)
        throw GIFException("The GIF file holds no image");
    // A frame whose data ends early would print its missing rows as fill.
    for (int i = 0; i < FImages.Count(); ++i) {
        const TGIFSubImage& frame = *FImages[i];
        if (frame.RowsRead() < frame.Height())
            throw GIFException("GIF data ends after " + std::to_string(frame.RowsRead()) + " of " +
                               std::to_string(frame.Height()) + " rows of frame " + std::to_string(i + 1) +
                               ": the file is truncated or damaged");
    }
}

void TGIFImage::LoadFrames(TStream& stream) {
    // Loading replaces the image. The header is read first because frames depend on its global map
    // and screen.
    Clear();
    FHeader->LoadFromStream(stream);
    // Kept at least 1 so the percentage below never divides by zero on an empty stream.
    const std::int64_t size = std::max<std::int64_t>(stream.Size(), 1);
    // Zero bytes between blocks are skipped. The result is -1 at end of data, otherwise the next
    // introducer byte.
    auto nextBlock = [&] {
        int b;
        do
            b = ReadByte(stream);
        while (b == 0);
        return b;
    };
    int b = nextBlock();
    bool ended = b < 0;
    while (!ended && b != ';') {
        // Steps back one byte so the frame's own LoadFromStream sees the introducer it dispatches
        // on.
        stream.Seek(-1, soCurrent);
        // In GIF, '!' starts an extension and ',' an image descriptor. Any other byte stops
        // loading with a warning, and the frames read so far are kept.
        if (b != '!' && b != ',') {
            Warning(this, gsWarning, gifmsg::sBadBlock);
            break;
        }
        auto frame = std::make_unique<TGIFSubImage>(this);
        frame->LoadFromStream(stream);
        FImages.Add(std::move(frame));
        Progress(this, psRunning,
                 std::uint8_t(std::clamp<std::int64_t>(stream.Position() * 100 / size, 0, 100)),
                 GIFImageRenderOnLoad, gifmsg::sProgressLoading);
        b = nextBlock();
        ended = b < 0;
    }
    // When the stream ends before ';', no trailer is read and the frames already loaded stand.
    if (!ended) {
        stream.Seek(-1, soCurrent);
        TGIFTrailer(this).LoadFromStream(stream);
    }
}

void TGIFImage::SaveToStream(TStream& stream) {
    TProgressScope progress(this, this, gifmsg::sProgressSaving, true);
    FHeader->SaveToStream(stream);
    for (int i = 0; i < FImages.Count(); ++i) {
        FImages[i]->SaveToStream(stream);
        // Progress counts finished frames, e.g. the 2nd of 4 reports 50 %. It is reached only when
        // there is at least one frame, so the division is safe.
        progress.Running((i + 1) * 100 / FImages.Count());
    }
    TGIFTrailer(this).SaveToStream(stream);
    progress.Done();
}

void TGIFImage::WriteData(TStream& stream) {
    if (GIFImageOptimizeOnStream)
        Optimize(ooCrop | ooMerge | ooCleanup | ooColorMap | ooReduceColors, rmNone, dmNearest, 8);
    SaveToStream(stream);
}

// ---- copies ----

void TGIFImage::Assign(const TGraphic* source) {
    if (source == nullptr)
        Clear();
    else
        Assign(*source);
}

void TGIFImage::Assign(const TGraphic& source) {
    // Self-assignment returns at once, since Clear would otherwise destroy the source before it is
    // copied.
    if (&source == this)
        return;
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&source)) {
        Clear();
        // The source's handlers are borrowed for the copy, so its progress and warnings go to
        // them. They are cleared again on both the success and the failure path.
        OnProgress = gif->OnProgress;
        OnWarning = gif->OnWarning;
        try {
            TProgressScope progress(this, this, gifmsg::sProgressCopying, false);
            FHeader->Assign(*gif->FHeader);
            FThreadPriority = gif->FThreadPriority;
            FDrawBackgroundColor = gif->FDrawBackgroundColor;
            FDrawOptions = gif->FDrawOptions;
            FColorReduction = gif->FColorReduction;
            FDitherMode = gif->FDitherMode;
            const int count = gif->FImages.Count();
            for (int i = 0; i < count; ++i) {
                auto frame = std::make_unique<TGIFSubImage>(this);
                // Each frame is rebuilt through the frame-to-frame Assign. Add then drops the
                // composite bitmap and signals Changed once per frame.
                frame->Assign(gif->FImages[i]);
                Add(std::move(frame));
                progress.Running((i + 1) * 100 / count);
            }
            progress.Done();
        } catch (...) {
            OnProgress = nullptr;
            OnWarning = nullptr;
            throw;
        }
        OnProgress = nullptr;
        OnWarning = nullptr;
        return;
    }
    Clear();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        // Any other graphic becomes one frame. If the conversion raises EConvertError, the
        // half-built frame is discarded and the base class handles the assignment.
        frame->Assign(source);
    } catch (const EConvertError&) {
        frame.reset();
        TGraphic::Assign(source);
        return;
    }
    Add(std::move(frame));
}

void TGIFImage::AssignTo(TGraphic& dest) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // The destination gets a copy of the composite bitmap, or becomes 0 x 0 when there is
        // none.
        if (TBitmap* own = GetBitmap())
            bitmap->Assign(*own);
        else
            bitmap->SetSize(0, 0);
        return;
    }
    throw EConvertError(std::string("Cannot assign a TGIFImage to a ") + dest.ClassName());
}

int TGIFImage::Add(const TGraphic& source) {
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(source);
    return Add(std::move(frame));
}

int TGIFImage::Add(std::unique_ptr<TGIFSubImage> frame) {
    // A null frame raises, so the list never holds a null entry. The composite bitmap is dropped
    // because frame 0 may have changed.
    if (!frame)
        throw GIFException(gifmsg::sUnsupportedClass);
    const int index = FImages.Add(std::move(frame));
    FreeBitmap();
    Changed();
    return index;
}

// ---- palette and bitmap caches ----

const TMaxLogPalette* TGIFImage::GetPalette() {
    // Re-entry guard. With an empty global map this asks frame 0, which asks the image again when
    // its own local map is empty. The second entry raises sNoColorTable, so a file with no colour
    // table at all ends in that error, not in endless recursion.
    if (FGettingPalette)
        throw GIFException(gifmsg::sNoColorTable);
    FGettingPalette = true;
    // Clears the flag on every return and on exceptions.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FGettingPalette};
    if (FPalette)
        return FPalette.get();
    // Order of choice: cached palette, then the web palette when dithering, then the global map.
    // Only these are cached here.
    if (DoDither()) {
        FPalette = WebPalette();
        return FPalette.get();
    }
    if (FHeader->ColorMap().Count() > 0) {
        FPalette = FHeader->ColorMap().ExportPalette();
        return FPalette.get();
    }
    if (FImages.Count() > 0)
        return FImages[0]->GetPalette();
    return nullptr;
}

void TGIFImage::SetPalette(std::unique_ptr<TMaxLogPalette> palette) {
    if (!palette && !FPalette)
        return;
    FPalette = std::move(palette);
    // Only an existing bitmap was built with the old palette, so only then are the bitmap dropped,
    // PaletteModified set and a change signalled.
    if (FBitmap) {
        FBitmap.reset();
        PaletteModified = true;
        Changed();
    }
}

TBitmap* TGIFImage::NewBitmap() {
    if (FBitmap)
        return FBitmap.get();
    auto bitmap = std::make_unique<TBitmap>();
    const TMaxLogPalette* palette = GetPalette();
    // Uses an 8-bit bitmap when a palette exists, otherwise 24-bit. The size is always the logical
    // screen's.
    if (palette != nullptr) {
        bitmap->SetPixelFormat(pf8bit);
        bitmap->SetPalette(ToQPalette(palette));
    } else {
        bitmap->SetPixelFormat(pf24bit);
    }
    bitmap->SetSize(Width(), Height());
    bitmap->OnChange = [this] { Changed(); };
    FBitmap = std::move(bitmap);
    return FBitmap.get();
}

TBitmap* TGIFImage::GetBitmap() {
    if (FImages.Count() == 0)
        return nullptr;
    if (FBitmap)
        return FBitmap.get();
    TGIFSubImage* first = FImages[0];
    // A frame 0 that covers the whole screen is copied as it is. If it has no bitmap, the result
    // is an empty bitmap, not nullptr. For example, a 100 x 80 screen with frame 0 at (10,10), 50
    // x 50, takes the drawn path below.
    if (first->Left() == 0 && first->Top() == 0 && first->Width() == Width() && first->Height() == Height()) {
        TBitmap* frameBitmap = first->GetBitmap();
        auto bitmap = std::make_unique<TBitmap>();
        if (frameBitmap != nullptr)
            bitmap->Assign(*frameBitmap);
        bitmap->OnChange = [this] { Changed(); };
        FBitmap = std::move(bitmap);
        return FBitmap.get();
    }
    TBitmap* bitmap = NewBitmap();
    // The bitmap has the screen's size, so the frame lands at its own place and the rest keeps the
    // bitmap's initial content.
    first->Draw(bitmap->Canvas(), Rect(0, 0, bitmap->Width(), bitmap->Height()), false, false);
    return bitmap;
}

void TGIFImage::FreeBitmap() {
    {
        // Holding the lock keeps FPainter from being replaced between the test and Stop.
        std::lock_guard lock(FPainterLock);
        if (FPainter != nullptr)
            FPainter->Stop();
    }
    FBitmap.reset();
}

void TGIFImage::Pack() {
    FreeBitmap();
    FPalette.reset();
    // Frame palettes are reset directly, so the next GetPalette rebuilds them from current state.
    for (int i = 0; i < FImages.Count(); ++i) {
        FImages[i]->FreeBitmap();
        FImages[i]->FPalette.reset();
    }
    // A lone frame's local map moves to the header, which makes the global map the one used. With
    // two or more frames, local maps are left alone.
    if (FHeader->ColorMap().Count() == 0 && FImages.Count() == 1) {
        TGIFSubImage* frame = FImages[0];
        FHeader->ColorMap().Assign(frame->ColorMap());
        frame->ColorMap().Clear();
        frame->ColorMap().Changed();
    }
}

void TGIFImage::SetDrawOptions(TGIFDrawOptions options) {
    if (options == FDrawOptions)
        return;
    {
        std::lock_guard lock(FPainterLock);
        if (FPainter != nullptr)
            FPainter->Stop();
    }
    FDrawOptions = options;
    // DoDither depends on these options, and it decides which palette is exported and how frames
    // render. Pack drops everything that was built under the old choice.
    Pack();
    Changed();
}

void TGIFImage::SetAnimationSpeed(int speed) {
    // For example, 1500 becomes 1000 and -5 becomes 0. An unchanged value is not passed to the
    // painter.
    speed = std::clamp(speed, 0, 1000);
    if (speed == FAnimationSpeed)
        return;
    FAnimationSpeed = speed;
    std::lock_guard lock(FPainterLock);
    if (FPainter != nullptr)
        FPainter->SetAnimationSpeed(speed);
}

// ---- clipboard ----

void TGIFImage::SaveToClipboard() {
    if (FImages.Count() == 0)
        return;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Clipboard access needs a QGuiApplication; a console application raises sFailedPaste.
    if (application == nullptr)
        throw GIFException(gifmsg::sFailedPaste);
    TStringStream data;
    SaveToStream(data);
    // QClipboard::setMimeData takes ownership of this object, so it is not deleted here.
    auto* mime = new QMimeData;
    const std::string bytes = data.DataString();
    mime->setData("image/gif", QByteArray(bytes.data(), qsizetype(bytes.size())));
    // The same GIF bytes are also offered under the Windows clipboard format named by CF_GIF.
    mime->setData(QString("application/x-qt-windows-mime;value=\"%1\"").arg(CF_GIF),
                  QByteArray(bytes.data(), qsizetype(bytes.size())));
    if (TBitmap* bitmap = GetBitmap())
        mime->setImageData(bitmap->ToImage());
    QGuiApplication::clipboard()->setMimeData(mime);
}

void TGIFImage::LoadFromClipboardFormat(const std::string& format, const std::string& data) {
    // GIF data goes through LoadFromStream, so the usual load rules and progress reporting apply.
    if (format == CF_GIF || format == "image/gif") {
        TStringStream stream(data);
        LoadFromStream(stream);
        return;
    }
    if (format == "image/bmp") {
        TBitmap bitmap;
        // A BMP becomes a single frame through Assign.
        bitmap.LoadFromBmp(data);
        Assign(bitmap);
        return;
    }
    throw GIFException(gifmsg::sUnsupportedClipboard);
}

// ---- frames: palettes, bitmaps and conversions ----

const TMaxLogPalette* TGIFSubImage::GetPalette() {
    if (FPalette)
        return FPalette.get();
    // Dithering always renders through the web palette, whatever the frame's own colours are.
    if (FImage != nullptr && FImage->DoDither()) {
        FPalette = WebPalette();
        return FPalette.get();
    }
    if (FColorMap.Count() == 0)
        return FImage != nullptr ? FImage->GetPalette() : nullptr;
    FPalette = FColorMap.ExportPalette();
    return FPalette.get();
}

void TGIFSubImage::SetPalette(std::unique_ptr<TMaxLogPalette> palette) {
    if (!palette && !FPalette)
        return;
    FPalette = std::move(palette);
    if (FBitmap) {
        FBitmap.reset();
        if (FImage != nullptr) {
            FImage->PaletteModified = true;
            FImage->NotifyChanged();
        }
    }
}

void TGIFSubImage::FreeBitmap() {
    FBitmap.reset();
}

void TGIFSubImage::FreeMask() {
    FMask.reset();
    // Setting FNeedMask makes the next render build the mask again.
    FNeedMask = true;
}

void TGIFSubImage::SetHasBitmap(bool value) {
    if (value)
        GetBitmap();
    else
        FreeBitmap();
}

bool TGIFSubImage::HasMask() {
    // The mask is only made while rendering, so a transparent frame that still needs one is
    // re-rendered first.
    if (FNeedMask && FTransparent) {
        FreeBitmap();
        GetBitmap();
    }
    return FMask != nullptr;
}

void TGIFSubImage::SetBitmap(TBitmap* bitmap) {
    FreeBitmap();
    // A null or empty bitmap only drops the cached one and leaves the frame's data as it is.
    if (bitmap != nullptr && !bitmap->Empty())
        Assign(*bitmap);
}

TBitmap* TGIFSubImage::GetBitmap() {
    // An empty frame returns nullptr without rendering.
    if (FBitmap || Empty())
        return FBitmap.get();
    TProgressScope progress(FImage, this, gifmsg::sProgressRendering,
                            FImage != nullptr && FImage->PaletteModified);
    try {
        if (FImage != nullptr && FImage->DoDither())
            RenderDithered();
        else
            RenderPlain();
    } catch (const EAbort&) {
        FBitmap.reset();
        return nullptr;
    }
    progress.Done();
    // After a palette change, the image is told it changed once the frame has been re-rendered.
    if (FImage != nullptr && FImage->PaletteModified)
        FImage->NotifyChanged();
    return FBitmap.get();
}

namespace {

std::unique_ptr<TGIFMask> NewMask(int width, int height) {
    auto mask = std::make_unique<TGIFMask>();
    mask->Width = width;
    mask->Height = height;
    // Mask rows are padded to whole 16-bit words. A width of 20 gives (20 + 15) / 16 * 2 = 4 bytes
    // per row, one bit per pixel.
    mask->RowBytes = (width + 15) / 16 * 2;
    mask->Bits.assign(std::size_t(mask->RowBytes) * std::size_t(height), 0);
    return mask;
}

} // namespace

void TGIFSubImage::RenderPlain() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf8bit);
    bitmap->SetPalette(ToQPalette(GetPalette()));
    bitmap->SetSize(Width(), Height());
    std::unique_ptr<TGIFMask> mask;
    // A mask is built only when one is needed, the frame is transparent and none exists yet.
    // FNeedMask is cleared either way.
    if (FNeedMask && FTransparent && !FMask)
        mask = NewMask(Width(), Height());
    FNeedMask = false;
    const int transparent = TransparentIndex();
    bool anyMasked = false;
    for (int y = 0; y < Height(); ++y) {
        if (y % 32 == 0 && FImage != nullptr)
            FImage->Progress(this, psRunning, std::uint8_t(y * 100 / Height()), false,
                             gifmsg::sProgressRendering);
        // FData holds one index byte per pixel, row-major, so row y starts at y * Width.
        const std::uint8_t* in = FData.data() + std::size_t(y) * std::size_t(Width());
        std::memcpy(bitmap->ScanLine(y), in, std::size_t(Width()));
        if (mask) {
            std::uint8_t* bits = mask->Bits.data() + std::size_t(y) * std::size_t(mask->RowBytes);
            for (int x = 0; x < Width(); ++x)
                if (in[x] == transparent) {
                    // Bits are stored most significant first. For x = 10 the bit goes into byte 1
                    // with mask 0x80 >> 2 = 0x20.
                    bits[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
                    anyMasked = true;
                }
        }
    }
    // A mask whose transparent index never occurs is dropped, so FMask stays null for such a
    // frame.
    if (anyMasked)
        FMask = std::move(mask);
    FBitmap = std::move(bitmap);
}

void TGIFSubImage::RenderDithered() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf8bit);
    bitmap->SetPalette(ToQPalette(GetPalette()));
    bitmap->SetSize(Width(), Height());
    std::unique_ptr<TGIFMask> mask;
    if (FNeedMask && FTransparent && !FMask)
        mask = NewMask(Width(), Height());
    FNeedMask = false;
    TGIFColorMap& map = ActiveColorMap();
    const int transparent = TransparentIndex();
    // Colour the transparent pixels are prefilled with. The transparent colour red 255, green 0,
    // blue 0 gives 0 + 0 + 36 * 255 / 51 + 1 = 181.
    std::uint8_t fill = 0;
    if (mask && map.Count() > 0) {
        const TGIFColor c = map.Data(std::clamp(transparent, 0, map.Count() - 1));
        fill = std::uint8_t(MulDiv(6, c.Green, 51) + c.Blue / 51 + MulDiv(36, c.Red, 51) + 1);
    }
    TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer ditherer(Width(), lookup);
    bool anyMasked = false;
    for (int y = 0; y < Height(); ++y) {
        if (y % 32 == 0 && FImage != nullptr)
            FImage->Progress(this, psRunning, std::uint8_t(y * 100 / Height()), false,
                             gifmsg::sProgressRendering);
        const std::uint8_t* in = FData.data() + std::size_t(y) * std::size_t(Width());
        std::uint8_t* out = bitmap->ScanLine(y);
        if (mask)
            std::memset(out, fill, std::size_t(Width()));
        std::uint8_t* bits =
            mask ? mask->Bits.data() + std::size_t(y) * std::size_t(mask->RowBytes) : nullptr;
        // Within each row the ditherer yields columns until the row is done. Each column must be
        // consumed by either Skip or MapPixel, and EndRow must follow the row.
        while (ditherer.InRow()) {
            const int x = ditherer.Column();
            // Transparent pixels are skipped instead of mapped, so they feed no colour into the
            // dithering and keep the fill.
            if (mask && in[x] == transparent) {
                bits[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
                anyMasked = true;
                ditherer.Skip();
                continue;
            }
            TGIFColor c{};
            // An index beyond the active map is treated as black.
            if (in[x] < map.Count())
                c = map.Data(in[x]);
            std::uint8_t r, g, b;
            out[x] = std::uint8_t(ditherer.MapPixel(c.Red, c.Green, c.Blue, r, g, b));
        }
        ditherer.EndRow();
    }
    if (anyMasked)
        FMask = std::move(mask);
    FBitmap = std::move(bitmap);
}

void TGIFSubImage::Assign(const TGIFSubImage* source) {
    // Self-assignment returns at once. A null source leaves the frame cleared.
    if (source == this)
        return;
    Clear();
    if (source == nullptr)
        return;
    FImageDescriptor = source->FImageDescriptor;
    FTransparent = source->FTransparent;
    if (!source->FData.empty())
        FData = source->FData;
    FColorMap.Assign(source->FColorMap);
    // Extensions are copied through their file form, so that each is a new object of its class.
    // Frames that hold only extensions keep them too.
    TMemoryStream stream;
    const_cast<TGIFExtensionList&>(source->FExtensions).SaveToStream(stream);
    // A ',' (the GIF image separator) follows the saved extensions, so the stream reads as
    // extensions followed by an image block.
    stream.WriteBuffer(",", 1);
    stream.SetPosition(0);
    FExtensions.LoadFromStream(stream);
    FTransparent = source->FTransparent;
    if (source->FBitmap) {
        // The cached bitmap is copied deeply, so each frame owns its own.
        FBitmap = std::make_unique<TBitmap>();
        FBitmap->Assign(*source->FBitmap);
    }
}

void TGIFSubImage::Assign(const TGraphic& source) {
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        // Works on a copy, because AssignFromBitmap may change the pixel format of the bitmap it
        // is given.
        TBitmap copy;
        copy.Assign(*bitmap);
        const bool transparent = bitmap->Transparent();
        const TColor key = transparent ? bitmap->TransparentColor() : clNone;
        AssignFromBitmap(copy, transparent, key);
        return;
    }
    Clear();
    auto& graphic = const_cast<TGraphic&>(source);
    if (graphic.Empty())
        return;
    TBitmap temporary;
    // Other graphics are drawn onto a black 24-bit bitmap of their size, so areas they leave
    // undrawn become black, and the result is opaque.
    temporary.SetPixelFormat(pf24bit);
    temporary.SetSize(graphic.Width(), graphic.Height());
    temporary.Canvas().Brush.SetColor(clBlack);
    temporary.Canvas().FillRect(Rect(0, 0, graphic.Width(), graphic.Height()));
    graphic.Draw(temporary.Canvas(), Rect(0, 0, graphic.Width(), graphic.Height()));
    AssignFromBitmap(temporary, false, clNone);
}

void TGIFSubImage::AssignTo(TBitmap& dest) {
    if (TBitmap* bitmap = GetBitmap())
        dest.Assign(*bitmap);
    else
        dest.SetSize(0, 0);
}

void TGIFSubImage::AssignFromBitmap(TBitmap& source, bool transparent, TColor transparentColor) {
    Clear();
    if (source.Empty())
        return;
    // The mask of the transparent colour, from the bitmap as given.
    std::vector<std::uint8_t> mask;
    // The mask is taken from the bitmap as given, before colour reduction can shift colours away
    // from the key. Only RGB is compared and alpha is ignored.
    if (transparent) {
        const QImage rgb = source.ToImage().convertToFormat(QImage::Format_RGB32);
        const QRgb key =
            qRgb(GetRValue(transparentColor), GetGValue(transparentColor), GetBValue(transparentColor));
        mask.assign(std::size_t(rgb.width()) * std::size_t(rgb.height()), 0);
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x)
                mask[std::size_t(y) * std::size_t(rgb.width()) + std::size_t(x)] =
                    (row[x] & 0xFFFFFF) == (key & 0xFFFFFF);
        }
    }
    // The frame keeps its position and takes the bitmap's size.
    DoSetBounds(Left(), Top(), source.Width(), source.Height());
    std::unique_ptr<TBitmap> converted;
    TBitmap* bitmap = &source;
    const TPixelFormat format = source.PixelFormat();
    // Only 1-, 4- and 8-bit bitmaps carry indices directly. Anything else is reduced with the
    // image's settings, or with rmNetscape, dmNearest and 8 bits for a frame without an image.
    if (format != pf1bit && format != pf4bit && format != pf8bit) {
        const TColorReduction reduction = FImage != nullptr ? FImage->ColorReduction() : rmNetscape;
        const TDitherMode dither = FImage != nullptr ? FImage->DitherMode() : dmNearest;
        const int bits = FImage != nullptr ? FImage->ReductionBits() : 8;
        converted = ReduceColors(source, reduction, dither, bits, nullptr);
        if (converted->Empty())
            throw GIFException(gifmsg::sInvalidReduction);
        bitmap = converted.get();
    }
    NewImage();
    TProgressScope progress(FImage, this, gifmsg::sProgressConverting,
                            FImage != nullptr && FImage->PaletteModified);
    TPixelFormat readFormat = bitmap->PixelFormat();
    // Any remaining format that is not a palette or 24-bit is read as 24-bit.
    if (readFormat != pf1bit && readFormat != pf4bit && readFormat != pf8bit && readFormat != pf24bit) {
        bitmap->SetPixelFormat(pf24bit);
        readFormat = pf24bit;
    }
    // Palette bitmaps bring their colours along, so their pixel bytes can be copied as map
    // indices.
    if (readFormat != pf24bit)
        FColorMap.ImportDIBColors(bitmap->Palette());
    // A ring of recently seen colours saves most searches of the map for true-colour pixels.
    std::array<std::pair<QRgb, int>, 8> ring;
    ring.fill({0, -1});
    int last = 0;
    for (int y = 0; y < Height(); ++y) {
        if (y % 32 == 0)
            progress.Running(y * 100 / Height());
        const std::uint8_t* in = bitmap->ScanLine(y);
        std::uint8_t* out = FData.data() + std::size_t(y) * std::size_t(Width());
        for (int x = 0; x < Width(); ++x) {
            switch (readFormat) {
            case pf1bit:
                // Most significant bit first. For x = 10 this reads byte 1 shifted right by 5.
                out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
                break;
            case pf4bit:
                // Even columns take the high nibble of their byte, odd columns the low one.
                out[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
                break;
            case pf8bit:
                out[x] = in[x];
                break;
            default: {
                // 24-bit scanlines store blue, green, red per pixel.
                const QRgb c = qRgb(in[x * 3 + 2], in[x * 3 + 1], in[x * 3]);
                int index = -1;
                // Searches backwards from the most recent slot, (slot + 7) % 8 being the previous
                // one, and stops at the first unused slot. For last = 0 the order is 0, 7, 6, and
                // so on.
                for (int k = 0, slot = last; k < 8; ++k, slot = (slot + 7) % 8) {
                    if (ring[std::size_t(slot)].second < 0)
                        break;
                    if (ring[std::size_t(slot)].first == c) {
                        index = ring[std::size_t(slot)].second;
                        last = slot;
                        break;
                    }
                }
                // On a miss the colour is added to the map, and the entry goes into the slot after
                // the newest, overwriting the oldest in turn.
                if (index < 0) {
                    index = FColorMap.AddUnique(RGB(qRed(c), qGreen(c), qBlue(c)));
                    last = (last + 1) % 8;
                    ring[std::size_t(last)] = {c, index};
                }
                out[x] = std::uint8_t(index);
                break;
            }
            }
        }
    }
    if (transparent)
        TransparencyFromMask(mask);
    progress.Done();
}

void TGIFSubImage::TransparencyFromMask(const std::vector<std::uint8_t>& mask) {
    FColorMap.Optimize();
    // No transparency is added when the map is empty or has no room for another entry.
    if (FColorMap.Count() == 0 || FColorMap.Count() >= TGIFColorMap::MaxColors)
        return;
    // The new entry becomes the transparent index, and every masked pixel is rewritten to it.
    const int index = FColorMap.Add(clBlack);
    bool used = false;
    for (std::size_t p = 0; p < FData.size() && p < mask.size(); ++p)
        if (mask[p]) {
            FData[p] = std::uint8_t(index);
            used = true;
        }
    // If no pixel matched the key, the entry is removed again and no extension is added.
    if (!used) {
        FColorMap.Delete(index);
        return;
    }
    auto gce = std::make_unique<TGIFGraphicControlExtension>(this);
    TGIFGraphicControlExtension* raw = gce.get();
    FExtensions.Add(std::move(gce));
    // The extension is added to the list before it is set up, through a raw pointer that stays
    // valid because the list owns the object.
    raw->SetTransparentColorIndex(index);
    raw->SetTransparent(true);
}

} // namespace kx
