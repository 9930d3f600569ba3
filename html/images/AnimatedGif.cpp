/*
 * Loads a GIF into a TGIFImage for the HTML engine and draws and animates it. Build reads a
 * decoded TGif and keeps one shared ThtBitmap strip that holds every frame side by side, or, for a
 * single full-screen frame, that frame in its own colour depth. It also keeps a list of per-frame
 * records (place, disposal, delay). Draw stretches the current frame's cell of the strip into the
 * target rectangle. After SetAnimate(true), CheckTime moves to the next frame once that frame's
 * delay has passed and repaints the last drawn rectangle. Copies share the strip and copy the
 * frame records.
 */
#include "html/images/AnimatedGif.h"

#include "html/images/Gif.h"
#include "html/images/ImageLoad.h"
#include "html/text/HtmlUtil.h"
#include "platform/core/DateTime.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiConstants.h"

#include <QWidget>
#include <algorithm>
#include <cstring>
#include <vector>

namespace kx::htmlgif {

// ---------------------------------------------------------------------------------------------
// ThtBitmap

ThtBitmap::ThtBitmap() = default;
ThtBitmap::~ThtBitmap() = default;

// A new mask drops the cached masked image, so the next draw rebuilds it from this mask.
void ThtBitmap::SetMask(std::unique_ptr<TBitmap> mask) {
    FMask = std::move(mask);
    FHasMask = FMask != nullptr;
    FMasked = QImage();
}

void ThtBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    StretchDraw(canvas, rect, TRect{0, 0, Width(), Height()});
}

void ThtBitmap::StretchDraw(TCanvas& canvas, const TRect& destRect, const TRect& srcRect) {
    if (Empty())
        return;
    // Devices with eight bits per pixel or fewer get halftone stretching. Other devices get
    // COLORONCOLOR unless the bitmap is monochrome.
    if (canvas.GetDeviceCaps(BITSPIXEL) <= 8)
        canvas.SetStretchBltMode(HALFTONE);
    else if (!Monochrome())
        canvas.SetStretchBltMode(COLORONCOLOR);
    const QRect source(srcRect.Left, srcRect.Top, srcRect.Width(), srcRect.Height());
    if (!FHasMask) {
        canvas.DrawImage(destRect, ToImage(), source, canvas.CopyMode);
        return;
    }
    // The destination stays under the white pixels of the mask: the pixels with the mask as
    // alpha, made once (the strip does not change after it was composed).
    if (FMasked.isNull())
        FMasked = MaskedImage(*this, *FMask);
    canvas.DrawImage(destRect, FMasked, source, SRCCOPY);
}

// ---------------------------------------------------------------------------------------------
// Frames in their own depth

namespace {

// The picture's first frame when it is the whole picture (one frame that covers the logical
// screen), in the depth of its colour table: one bit a pixel for two colours, else eight, with a
// one-bit mask for a transparent colour (whose pixels are black); nullptr for any other picture,
// which is composed in 24 bits. Eight-bit rows are the frame's decoded indexes, taken from the GIF.
std::shared_ptr<ThtBitmap> OneFrameInOwnDepth(TGif& gif) {
    // Only a picture with exactly one frame placed at (0,0) and covering the logical screen
    // qualifies.
    if (gif.GetImageCount() != 1)
        return nullptr;
    TGifImageDescriptor& d = *gif.GetImageDescriptor(0);
    if (d.Left != 0 || d.Top != 0 || d.Width != gif.GetWidth() || d.Height != gif.GetHeight())
        return nullptr;
    const TGifColorTable& table = gif.GetColorTable(d.ColorTableIndex);
    const int transparent = gif.GetTransparentIndex(0);
    // Indexes past the table are black, as in the composed strip.
    const bool oneBit = table.Colors <= 2 && std::all_of(d.PixelList.begin(), d.PixelList.end(),
                                                         [](std::uint8_t index) { return index < 2; });
    std::vector<QRgb> colours;
    for (int i = 0; i < (oneBit ? 2 : 256); ++i) {
        // The transparent entry and any index beyond the colour table are black, with 2 entries
        // for one-bit frames and 256 otherwise.
        const TColor c = i == transparent || i >= table.Colors ? 0 : table.Entries[std::size_t(i)];
        colours.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    std::unique_ptr<TBitmap> mask;
    // Mask bits are MSB-first and set for transparent pixels; pixel 10 goes to byte 1, bit 0x20.
    if (gif.GetTransparent()) {
        mask = std::make_unique<TBitmap>();
        mask->SetPixelFormat(pf1bit);
        mask->SetPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        mask->SetSize(d.Width, d.Height);
        for (int y = 0; y < d.Height; ++y) {
            const std::uint8_t* pixels = d.PixelList.data() + std::size_t(y) * std::size_t(d.Width);
            std::uint8_t* maskRow = mask->ScanLine(y);
            std::memset(maskRow, 0, mask->BytesPerScanLine());
            for (int x = 0; x < d.Width; ++x)
                if (pixels[x] == transparent)
                    maskRow[x >> 3] = std::uint8_t(maskRow[x >> 3] | 0x80 >> (x & 7));
        }
    }
    auto frame = std::make_shared<ThtBitmap>();
    if (!oneBit) {
        // Rows of eight bits are the decoded indexes: the frame takes them over rather than holding a
        // copy beside them, each row moved apart in place to its padding (in the room the decoder left
        // for it), the last row first.
        const std::size_t width = std::size_t(d.Width), stride = DibRowBytes(d.Width, 8);
        // The descriptor's index list is moved out, so the GIF no longer holds these pixels after
        // this call.
        std::vector<std::uint8_t> rows = std::move(d.PixelList);
        rows.resize(stride * std::size_t(d.Height));
        // Rows move to higher offsets because stride is at least width, so going from the last row
        // up never overwrites a row not yet moved. With width 5 and stride 8, row 1 moves from 5
        // to 8 and row 0 stays. Nothing moves when the row already fills its stride.
        for (std::size_t y = std::size_t(d.Height); stride != width && y-- > 0;) {
            std::memmove(rows.data() + y * stride, rows.data() + y * width, width);
            std::memset(rows.data() + y * stride + width, 0, stride - width);
        }
        frame->TakeDibRows(d.Width, d.Height, pf8bit, colours, std::move(rows), true);
        frame->SetMask(std::move(mask));
        return frame;
    }
    frame->SetPixelFormat(pf1bit);
    frame->SetPalette(colours);
    frame->SetSize(d.Width, d.Height);
    // Index 1 sets the pixel's bit and index 0 leaves it clear.
    for (int y = 0; y < d.Height; ++y) {
        const std::uint8_t* pixels = d.PixelList.data() + std::size_t(y) * std::size_t(d.Width);
        std::uint8_t* row = frame->ScanLine(y);
        std::memset(row, 0, frame->BytesPerScanLine());
        for (int x = 0; x < d.Width; ++x)
            if (pixels[x] != 0)
                row[x >> 3] = std::uint8_t(row[x >> 3] | 0x80 >> (x & 7));
    }
    frame->SetMask(std::move(mask));
    return frame;
}

// The left-most cell of a strip (its first frame), in the strip's own depth.
std::unique_ptr<TBitmap> FirstCell(TBitmap& strip, int width, int height) {
    auto cell = std::make_unique<TBitmap>();
    cell->SetPixelFormat(strip.PixelFormat());
    cell->SetPalette(strip.Palette());
    cell->SetSize(width, height);
    // Copying only the first row bytes of the cell from each strip row takes the left-most frame.
    // Cell rows past the strip's height are left as allocated.
    const std::size_t bytes = std::min(cell->BytesPerScanLine(), strip.BytesPerScanLine());
    for (int y = 0; y < height && y < strip.Height(); ++y)
        std::memcpy(cell->ScanLine(y), strip.ScanLine(y), bytes);
    return cell;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TgfFrameList

void TgfFrameList::Clear() {
    while (!FItems.empty())
        FItems.pop_back();
}

// ---------------------------------------------------------------------------------------------
// TGIFImage

TGIFImage::TGIFImage() = default;

// The copy shares the strip through the shared pointer, copies each frame record (indexed from 1)
// marked as a copy, and starts again at frame 1 of the first iteration.
TGIFImage::TGIFImage(const TGIFImage& source)
    : TGraphic(), FIsAnimated(source.FIsAnimated), FWidth(source.FWidth), FHeight(source.FHeight),
      FNumFrames(source.FNumFrames), FNumIterations(source.FNumIterations),
      FIsTransparent(source.FIsTransparent), FStrip(source.FStrip), FIsCopy(true) {
    Visible = source.Visible;
    for (int i = 1; i <= source.FFrames.Count(); ++i) {
        auto frame = std::make_unique<TgfFrame>(*source.FFrames.GetFrame(i));
        frame->IsCopy = true;
        FFrames.Add(std::move(frame));
    }
    FCurrentFrame = 1;
    FCurrentIteration = 1;
    if (FIsAnimated)
        FCurrentDisposal = dtToBackground;
}

TGIFImage::~TGIFImage() {
    FFrames.Clear();
}

void TGIFImage::Build(TGif& gif) {
    FNumFrames = gif.GetImageCount();
    FIsAnimated = FNumFrames > 1;
    FWidth = gif.GetWidth();
    FHeight = gif.GetHeight();
    const int loops = gif.LoopCount();
    // A negative loop count plays once, 0 plays forever (CheckTime never stops when FNumIterations
    // is 0), and n plays n+1 times.
    FNumIterations = loops < 0 ? 1 : loops == 0 ? 0 : loops + 1;
    FIsTransparent = gif.GetTransparent();

    if (auto single = OneFrameInOwnDepth(gif)) {
        FStrip = std::move(single);
    } else {
        std::unique_ptr<TBitmap> mask;
        std::unique_ptr<TBitmap> strip = gif.GetStripBitmap(mask);
        auto shared = std::make_shared<ThtBitmap>();
        shared->Assign(*strip);
        strip.reset();
        shared->SetMask(std::move(mask));
        // When a shared palette exists, its entries replace the strip's palette.
        if (const auto palette = CopyPalette(ThePalette()))
            shared->SetPalette(palette->Entries);
        FStrip = std::move(shared);
    }

    FFrames.Clear();
    for (int i = 0; i < FNumFrames; ++i) {
        auto frame = std::make_unique<TgfFrame>();
        frame->frDisposal = TDisposalType(gif.GetImageDisposal(i));
        frame->frLeft = gif.GetImageLeft(i);
        frame->frTop = gif.GetImageTop(i);
        frame->frWidth = gif.GetImageWidth(i);
        frame->frHeight = gif.GetImageHeight(i);
        // GIF delays are in hundredths of a second and become milliseconds with a 30 ms floor; a
        // delay of 0 gives 30 and a delay of 5 gives 50.
        frame->frDelay = std::max(30, 10 * gif.GetImageDelay(i));
        FFrames.Add(std::move(frame));
    }
    FCurrentFrame = 1;
    FCurrentIteration = 1;
    if (FIsAnimated)
        FCurrentDisposal = dtToBackground;
}

void TGIFImage::LoadFromStream(TStream& stream) {
    TGif gif;
    gif.LoadFromStream(stream);
    // The cached first-frame bitmap and its mask belong to the previous picture, so
    // GetMaskedBitmap must rebuild them.
    FBitmap.reset();
    FMaskedBitmap.reset();
    FIsCopy = false;
    Build(gif);
    Changed();
}

void TGIFImage::SaveToStream(TStream&) {
    throw EInvalidGraphicOperation("Cannot save a GIF picture of the HTML engine");
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    Draw(canvas, nullptr, nullptr, rect.Left, rect.Top, rect.Width(), rect.Height());
}

void TGIFImage::Draw(TCanvas& canvas, TSectionList*, TCellBasic*, int x, int y, int w, int h) {
    // The rectangle is recorded even when nothing is drawn, so CheckTime repaints where the
    // picture sits. Frame k is the strip's columns (k-1)*FWidth to k*FWidth; e.g. frame 3 at width
    // 40 spans 80 to 120.
    FLastDrawn = TRect{x, y, x + w, y + h};
    canvas.SetStretchBltMode(COLORONCOLOR);
    if (!Visible || FNumFrames == 0 || !FStrip)
        return;
    const TCopyMode saved = canvas.CopyMode;
    canvas.CopyMode = SRCCOPY;
    FStrip->StretchDraw(canvas, FLastDrawn,
                        TRect{(FCurrentFrame - 1) * FWidth, 0, FCurrentFrame * FWidth, FHeight});
    canvas.CopyMode = saved;
}

void TGIFImage::CheckTime(QWidget* winControl) {
    CheckTime(winControl, GetTickCount());
}

void TGIFImage::CheckTime(QWidget* winControl, std::uint32_t now) {
    if (!FAnimate)
        return;
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    if (now - FLastTime < std::uint32_t(std::max(FCurrentInterval, 0)))
        return;
    FLastTime = now;
    // At the last frame the animation stops once all iterations have played; e.g. a loop count of
    // 2 gives 3 iterations.
    if (FCurrentFrame == FNumFrames) {
        if (FNumIterations > 0 && FCurrentIteration >= FNumIterations) {
            SetAnimate(false, now);
            return;
        }
        ++FCurrentIteration;
    }
    // The disposal of the frame being left is recorded before the frame number moves on, wrapping
    // to frame 1. The wait then comes from the new frame's delay.
    NextFrame(FCurrentFrame);
    FCurrentFrame = FCurrentFrame >= FNumFrames ? 1 : FCurrentFrame + 1;
    if (winControl)
        winControl->update(FLastDrawn.Left, FLastDrawn.Top, FLastDrawn.Width(), FLastDrawn.Height());
    FCurrentInterval = std::max(1, FFrames.GetFrame(FCurrentFrame)->frDelay);
}

void TGIFImage::SetAnimate(bool value) {
    SetAnimate(value, GetTickCount());
}

void TGIFImage::SetAnimate(bool value, std::uint32_t now) {
    if (value == FAnimate)
        return;
    FAnimate = value;
    // The timer restarts only for pictures with more than one frame.
    if (value && FNumFrames > 1) {
        FCurrentInterval = std::max(1, FFrames.GetFrame(FCurrentFrame)->frDelay);
        FLastTime = now;
    }
}

void TGIFImage::SetCurrentFrame(int value) {
    if (value == FCurrentFrame)
        return;
    if (FCurrentFrame >= 1 && FCurrentFrame <= FNumFrames)
        NextFrame(FCurrentFrame);
    // Values past the last frame wrap to frame 1, and values below 1 wrap to the last frame.
    if (value > FNumFrames)
        value = 1;
    else if (value < 1)
        value = FNumFrames;
    FCurrentFrame = value;
    if (FIsAnimated)
        FCurrentDisposal = dtToBackground;
}

void TGIFImage::NextFrame(int n) {
    if (n >= 1 && n <= FFrames.Count())
        FCurrentDisposal = FFrames.GetFrame(n)->frDisposal;
}

TBitmap* TGIFImage::GetMaskedBitmap() {
    // The first frame and its mask are cut from the strip once and kept until LoadFromStream drops
    // them.
    if (!FBitmap && FStrip) {
        FBitmap = FirstCell(*FStrip, FWidth, FHeight);
        if (FStrip->HasMask())
            FMaskedBitmap = FirstCell(*FStrip->Mask(), FWidth, FHeight);
        FBitmap->SetTransparent(false);
    }
    return FBitmap.get();
}

TBitmap* TGIFImage::GetMask() {
    if (!FIsTransparent)
        return nullptr;
    if (!FBitmap)
        GetMaskedBitmap();
    return FMaskedBitmap.get();
}

// nonAnimated stays true when loading fails. The failure text is written only when a string is
// supplied, and the result is then nullptr.
std::unique_ptr<TGIFImage> CreateAGifFromStream(bool& nonAnimated, TStream& stream, std::string* failure,
                                                TGifFrames frames) {
    nonAnimated = true;
    try {
        TGif gif;
        gif.LoadFromStream(stream, frames);
        auto image = std::make_unique<TGIFImage>();
        image->Build(gif);
        nonAnimated = !image->IsAnimated();
        return image;
    } catch (const std::exception& e) {
        if (failure)
            *failure = PictureFailure(e);
        return nullptr;
    }
}

std::unique_ptr<TGIFImage> CreateAGif(const std::string& fileName, bool& nonAnimated, TGifFrames frames) {
    nonAnimated = true;
    try {
        // Errors opening the file also give nullptr, with no failure text.
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        return CreateAGifFromStream(nonAnimated, stream, nullptr, frames);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace kx::htmlgif
