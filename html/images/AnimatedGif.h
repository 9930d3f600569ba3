// The HTML engine's animated GIF picture: the strip of pre-composed frames that the decoder built,
// one frame record per image with its place, delay and disposal, and the animation state that the
// document's timer advances. A picture found in the image cache is shared through copies, which
// share the strip and animate on their own.
#pragma once

#include "html/images/Gif.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kx {

class TCanvas;
class TCellBasic;
class TSectionList;
class TStream;

namespace htmlgif {

enum TDisposalType { dtUndefined, dtDoNothing, dtToBackground, dtToPrevious };

// A bitmap with a mask of its own (white where the destination shows through).
class ThtBitmap : public TBitmap {
public:
    ThtBitmap();
    ~ThtBitmap() override;
    const char* ClassName() const override { return "ThtBitmap"; }

    // The whole bitmap into the rectangle, through the mask when it has one.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // The source rectangle of the bitmap (and of its mask) into the destination rectangle.
    void StretchDraw(TCanvas& canvas, const TRect& destRect, const TRect& srcRect);

    void SetMask(std::unique_ptr<TBitmap> mask);
    TBitmap* Mask() const { return FMask.get(); }
    bool HasMask() const { return FHasMask; }

private:
    std::unique_ptr<TBitmap> FMask;
    bool FHasMask = false;
    QImage FMasked; // the pixels with the mask as alpha, made on the first masked drawing
};

class TgfFrame {
public:
    int frLeft = 0;
    int frTop = 0;
    int frWidth = 0;
    int frHeight = 0;
    int frDelay = 0; // milliseconds
    TDisposalType frDisposal = dtUndefined;
    bool IsCopy = false;
};

class TgfFrameList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Frame i counting from 1.
    TgfFrame* GetFrame(int i) const { return FItems[std::size_t(i - 1)].get(); }
    void Add(std::unique_ptr<TgfFrame> frame) { FItems.push_back(std::move(frame)); }
    // Frees the frames from the last to the first.
    void Clear();

private:
    std::vector<std::unique_ptr<TgfFrame>> FItems;
};

// A graphic, so that the image cache and the image objects hold it beside plain bitmaps.
class TGIFImage : public TGraphic {
public:
    TGIFImage();
    // A copy for another image object: shares the strip, copies the frames, starts at frame 1.
    explicit TGIFImage(const TGIFImage& source);
    TGIFImage& operator=(const TGIFImage&) = delete;
    ~TGIFImage() override;

    const char* ClassName() const override { return "TGIFImage"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TGIFImage>(); }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // The size is the file's; these change nothing.
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    bool Empty() const override { return FNumFrames == 0; }
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // Decodes a GIF stream in place of the picture; raises the decoder's errors.
    void LoadFromStream(TStream& stream) override;
    // Refused (EInvalidGraphicOperation): the picture keeps no file.
    void SaveToStream(TStream& stream) override;

    // Draws the current frame's cell of the strip into (x, y, w, h) and remembers the rectangle.
    void Draw(TCanvas& canvas, TSectionList* masterList, TCellBasic* ditherer, int x, int y, int w, int h);
    // Advances the animation by one frame when the current frame's delay has passed by now (a
    // GetTickCount value: milliseconds that wrap); the rectangle last drawn on the surface is
    // repainted. Without now, at the present tick.
    void CheckTime(QWidget* winControl, std::uint32_t now);
    void CheckTime(QWidget* winControl);
    bool Animate() const { return FAnimate; }
    // Starting, the current frame's delay runs from now (the present tick without it).
    void SetAnimate(bool value, std::uint32_t now);
    void SetAnimate(bool value);
    int CurrentFrame() const { return FCurrentFrame; }
    void SetCurrentFrame(int value);
    // The first frame as a plain bitmap (made once), and its mask.
    TBitmap* GetBitMap() { return GetMaskedBitmap(); }
    TBitmap* GetMaskedBitmap();
    // nullptr for a picture without transparency.
    TBitmap* GetMask();
    // The current disposal takes frame n's.
    void NextFrame(int n);

    int NumFrames() const { return FNumFrames; }
    int NumIterations() const { return FNumIterations; }
    bool IsAnimated() const { return FIsAnimated; }
    bool IsTransparent() const { return FIsTransparent; }
    bool IsCopy() const { return FIsCopy; }
    TDisposalType CurrentDisposal() const { return FCurrentDisposal; }
    int CurrentIteration() const { return FCurrentIteration; }
    int CurrentInterval() const { return FCurrentInterval; }
    const TRect& LastDrawn() const { return FLastDrawn; }
    const TgfFrameList& Frames() const { return FFrames; }
    ThtBitmap* Strip() const { return FStrip.get(); }

    bool Visible = true;
    // Cleared by the document before each paint, set when the picture is painted.
    bool ShowIt = false;

private:
    friend std::unique_ptr<TGIFImage> CreateAGifFromStream(bool& nonAnimated, TStream& stream,
                                                           std::string* failure, TGifFrames frames);
    void Build(TGif& gif);

    bool FIsAnimated = false;
    int FCurrentFrame = 1;
    int FWidth = 0;
    int FHeight = 0;
    int FNumFrames = 0;
    int FNumIterations = 1;
    bool FIsTransparent = false;
    std::shared_ptr<ThtBitmap> FStrip; // shared with the copies

    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TBitmap> FMaskedBitmap;
    bool FAnimate = false;
    TRect FLastDrawn{};
    TDisposalType FCurrentDisposal = dtUndefined;
    TgfFrameList FFrames;
    int FCurrentIteration = 1;
    std::uint32_t FLastTime = 0;
    int FCurrentInterval = 0;
    bool FIsCopy = false;
};

// Decodes a GIF stream; nullptr on any failure, and then failure (when given) tells why in one
// line. nonAnimated tells whether it has one frame: read for its first frame (gfFirstFrame), an
// animation is that frame alone, which is not animated and takes no more than it.
std::unique_ptr<TGIFImage> CreateAGifFromStream(bool& nonAnimated, TStream& stream,
                                                std::string* failure = nullptr,
                                                TGifFrames frames = gfAllFrames);
// The same from a file (opened for reading, others may read).
std::unique_ptr<TGIFImage> CreateAGif(const std::string& fileName, bool& nonAnimated,
                                      TGifFrames frames = gfAllFrames);

} // namespace htmlgif
} // namespace kx
