#include "html/images/AnimatedGif.h"

#include "html/images/Gif.h"
#include "html/images/ImageLoad.h"
#include "html/text/HtmlUtil.h"
#include "platform/core/DateTime.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QWidget>
#include <algorithm>

namespace kx::htmlgif {

// ---------------------------------------------------------------------------------------------
// ThtBitmap

ThtBitmap::ThtBitmap() = default;
ThtBitmap::~ThtBitmap() = default;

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
// TgfFrameList

void TgfFrameList::Clear() {
    while (!FItems.empty())
        FItems.pop_back();
}

// ---------------------------------------------------------------------------------------------
// TGIFImage

TGIFImage::TGIFImage() = default;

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
    FNumIterations = loops < 0 ? 1 : loops == 0 ? 0 : loops + 1;
    FIsTransparent = gif.GetTransparent();

    std::unique_ptr<TBitmap> mask;
    std::unique_ptr<TBitmap> strip = gif.GetStripBitmap(mask);
    auto shared = std::make_shared<ThtBitmap>();
    shared->Assign(*strip);
    strip.reset();
    shared->SetMask(std::move(mask));
    if (const auto palette = CopyPalette(ThePalette()))
        shared->SetPalette(palette->Entries);
    FStrip = std::move(shared);

    FFrames.Clear();
    for (int i = 0; i < FNumFrames; ++i) {
        auto frame = std::make_unique<TgfFrame>();
        frame->frDisposal = TDisposalType(gif.GetImageDisposal(i));
        frame->frLeft = gif.GetImageLeft(i);
        frame->frTop = gif.GetImageTop(i);
        frame->frWidth = gif.GetImageWidth(i);
        frame->frHeight = gif.GetImageHeight(i);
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
    if (!FAnimate)
        return;
    const std::uint32_t now = GetTickCount();
    if (now - FLastTime < std::uint32_t(std::max(FCurrentInterval, 0)))
        return;
    FLastTime = now;
    if (FCurrentFrame == FNumFrames) {
        if (FNumIterations > 0 && FCurrentIteration >= FNumIterations) {
            SetAnimate(false);
            return;
        }
        ++FCurrentIteration;
    }
    NextFrame(FCurrentFrame);
    FCurrentFrame = FCurrentFrame >= FNumFrames ? 1 : FCurrentFrame + 1;
    if (winControl)
        winControl->update(FLastDrawn.Left, FLastDrawn.Top, FLastDrawn.Width(), FLastDrawn.Height());
    FCurrentInterval = std::max(1, FFrames.GetFrame(FCurrentFrame)->frDelay);
}

void TGIFImage::SetAnimate(bool value) {
    if (value == FAnimate)
        return;
    FAnimate = value;
    if (value && FNumFrames > 1) {
        FCurrentInterval = std::max(1, FFrames.GetFrame(FCurrentFrame)->frDelay);
        FLastTime = GetTickCount();
    }
}

void TGIFImage::SetCurrentFrame(int value) {
    if (value == FCurrentFrame)
        return;
    if (FCurrentFrame >= 1 && FCurrentFrame <= FNumFrames)
        NextFrame(FCurrentFrame);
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
    if (!FBitmap && FStrip) {
        const QImage first = FStrip->ToImage().copy(0, 0, FWidth, FHeight);
        FBitmap = std::make_unique<TBitmap>();
        FBitmap->SetPixelFormat(FStrip->PixelFormat());
        FBitmap->SetSize(FWidth, FHeight);
        FBitmap->AssignImage(first);
        if (FStrip->HasMask()) {
            FMaskedBitmap = std::make_unique<TBitmap>();
            FMaskedBitmap->SetPixelFormat(pf1bit);
            FMaskedBitmap->SetPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            FMaskedBitmap->SetSize(FWidth, FHeight);
            FMaskedBitmap->AssignImage(FStrip->Mask()->ToImage().copy(0, 0, FWidth, FHeight));
        }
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

std::unique_ptr<TGIFImage> CreateAGifFromStream(bool& nonAnimated, TStream& stream, std::string* failure) {
    nonAnimated = true;
    try {
        TGif gif;
        gif.LoadFromStream(stream);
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

std::unique_ptr<TGIFImage> CreateAGif(const std::string& fileName, bool& nonAnimated) {
    nonAnimated = true;
    try {
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        return CreateAGifFromStream(nonAnimated, stream);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace kx::htmlgif
