// TGIFImage: a GIF87a or GIF89a picture as the rest of the system sees it. It loads and saves
// the file through the object tree of GifModel.h, draws its first frame or plays the animation,
// gives its frame as a bitmap, converts bitmaps and other graphics into frames with colour
// reduction, goes to the clipboard, and is known to TPicture under the extension "gif".
#pragma once

#include "imaging/codecs/GifModel.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Graphic.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

class TBitmap;
class TGIFPainter;

// Defaults of new images (writable).
inline TGIFDrawOptions GIFImageDefaultDrawOptions =
    goAsync | goTransparent | goAnimate | goLoop | goDither | goAutoDither;
inline TColorReduction GIFImageDefaultColorReduction = rmNetscape;
inline int GIFImageDefaultColorReductionBits = 8;
inline TDitherMode GIFImageDefaultDitherMode = dmNearest;
inline TGIFCompression GIFImageDefaultCompression = gcLZW;
inline TThreadPriority GIFImageDefaultThreadPriority = tpNormal;
inline int GIFImageDefaultAnimationSpeed = 100;
// Each frame's bitmap is made while loading.
inline bool GIFImageRenderOnLoad = false;
// WriteData optimises the image first.
inline bool GIFImageOptimizeOnStream = false;
// The screen shows at most 256 colours (never so on the desktops this runs on): frames are then
// rendered through the web palette when goAutoDither is set.
inline bool PaletteDevice = false;
inline bool DoAutoDither = false;
// The clipboard format of GIF data, named "GIF Image".
inline constexpr const char* CF_GIF = "GIF Image";

// (sender, stage, percent, redraw now, rectangle, message)
using TGIFProgressEvent = std::function<void(const void* sender, TProgressStage stage, std::uint8_t percent,
                                             bool redrawNow, const TRect& rect, const std::string& message)>;
using TGIFPainterNotifyEvent = std::function<void(TGIFPainter& sender)>;

// Registers "gif" with TPicture's picture formats (done once, also at start-up).
void RegisterGIFImage();

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;

    const char* ClassName() const override { return "TGIFImage"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TGIFImage>(); }

    // The logical screen.
    int Width() const override;
    int Height() const override;
    // Too small for a frame raises "Image width (height) too small for contained frames".
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    bool Empty() const override { return FImages.Count() == 0; }
    bool GetEmpty() const { return Empty(); }
    // Some frame has a transparent colour.
    bool Transparent() const override { return IsTransparent(); }
    bool GetTransparent() const { return IsTransparent(); }
    bool IsTransparent() const;
    // Only the same object.
    bool Equals(const TGraphic& graphic) const { return &graphic == this; }

    // Stops painting, drops caches and frames, empties the global map and the screen.
    void Clear();
    void NewImage() { Clear(); }

    void LoadFromStream(TStream& stream) override;
    // Loading decodes the first frame only: each later frame keeps its extensions and place, but
    // its image data is stepped over, not decoded, and it holds no pixels (an image job prints the
    // first frame of an animation, however many frames follow it).
    bool DecodeFirstFrameOnly = false;
    // Raises GIFException when what was read holds no whole picture to print: no frame of
    // non-zero size ("The GIF file holds no image"; a file cut before its first image is one), or
    // a frame whose data ended before its rows did (cut short or damaged), stepped over or not. A
    // file that lacks only its trailer holds its whole picture.
    void CheckWhole() const;
    void SaveToStream(TStream& stream) override;
    // Optimises first when GIFImageOptimizeOnStream is set, then saves.
    void WriteData(TStream& stream);

    // Another TGIFImage, a TBitmap or any other graphic (converted into one frame).
    void Assign(const TGraphic& source) override;
    void Assign(const TGraphic* source);
    // A TBitmap receives GetBitmap; other destinations raise EConvertError.
    void AssignTo(TGraphic& dest);
    // A graphic becomes a new frame; returns its index. Anything that cannot become a frame
    // raises "Object type not supported for operation".
    int Add(const TGraphic& source);
    int Add(std::unique_ptr<TGIFSubImage> frame);

    TGIFHeader& Header() { return *FHeader; }
    const TGIFHeader& Header() const { return *FHeader; }
    TGIFImageList& Images() { return FImages; }
    const TGIFImageList& Images() const { return FImages; }
    TGIFGlobalColorMap& ColorMap() { return FHeader->ColorMap(); }
    // The highest version of the frames (gvUnknown without frames).
    TGIFVersion Version() const;
    int ColorResolution() const;
    int BitsPerPixel() const;
    int BackgroundColorIndex() const { return FHeader->BackgroundColorIndex(); }
    void SetBackgroundColorIndex(int index) { FHeader->SetBackgroundColorIndex(index); }
    TColor BackgroundColor() { return FHeader->BackgroundColor(); }
    void SetBackgroundColor(TColor color) { FHeader->SetBackgroundColor(color); }
    int AspectRatio() const { return FHeader->AspectRatio(); }
    void SetAspectRatio(int value) { FHeader->SetAspectRatio(value); }

    TGIFDrawOptions DrawOptions() const { return FDrawOptions; }
    void SetDrawOptions(TGIFDrawOptions options);
    TColorReduction ColorReduction() const { return FColorReduction; }
    void SetColorReduction(TColorReduction value) { FColorReduction = value; }
    int ReductionBits() const { return FReductionBits; }
    // Outside 3..8 raises "Invalid Bits Per Pixel value".
    void SetReductionBits(int bits);
    TDitherMode DitherMode() const { return FDitherMode; }
    void SetDitherMode(TDitherMode value) { FDitherMode = value; }
    TGIFCompression Compression() const { return FCompression; }
    void SetCompression(TGIFCompression value) { FCompression = value; }
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority value) { FThreadPriority = value; }
    int AnimationSpeed() const { return FAnimationSpeed; }
    // Clamped to 0..1000 and passed to the running painter.
    void SetAnimationSpeed(int speed);
    TColor DrawBackgroundColor() const { return FDrawBackgroundColor; }
    void SetDrawBackgroundColor(TColor color) { FDrawBackgroundColor = color; }
    // goDither is set and either goAutoDither is not or the screen is a palette device.
    bool DoDither() const;

    // The image as a bitmap: frame 0 when it covers the screen, else frame 0 drawn at its place
    // on a bitmap of the screen's size. Owned by the image; nullptr without frames.
    TBitmap* GetBitmap();
    TBitmap* NewBitmap();
    void FreeBitmap();
    bool HasCachedBitmap() const { return FBitmap != nullptr; }
    // The image's palette; "No global or local color table defined" when it has none at all.
    const TMaxLogPalette* GetPalette();
    void SetPalette(std::unique_ptr<TMaxLogPalette> palette);
    // Drops cached bitmaps and palettes; a single frame's local map becomes the global map.
    void Pack();
    bool PaletteModified = false;

    // Drawing and animation (GifPainter.cpp).
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // Paints with the options; an asynchronous painter is returned started (owned by the image).
    TGIFPainter* Paint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
    // Makes a painter: an asynchronous one is returned suspended, a synchronous one has painted
    // and is gone (nullptr). asCurrent makes it the painter of Draw.
    TGIFPainter* InternalPaint(TGIFPainter** painterRef, TCanvas& canvas, const TRect& rect,
                               TGIFDrawOptions options, bool asCurrent = false);
    void PaintStart();
    void PaintPause();
    void PaintResume();
    void PaintRestart();
    // Stops every painter and waits for their threads.
    void PaintStop();
    // Stops the painter that Draw started and drops the cached bitmap.
    void StopDraw();
    TGIFPainter* Painter() const { return FPainter; }
    int PainterCount() const;

    // Optimisation (GifOptimize.cpp).
    void Optimize(TGIFOptimizeOptions options, TColorReduction colorReduction, TDitherMode ditherMode,
                  int reductionBits);
    void OptimizeColorMap();

    // The clipboard: the image as GIF data under CF_GIF and as a bitmap.
    void SaveToClipboard();
    // From GIF data (format CF_GIF or "image/gif") or a BMP file ("image/bmp"); other formats
    // raise "Unsupported clipboard format".
    void LoadFromClipboardFormat(const std::string& format, const std::string& data);

    void Warning(const void* sender, TGIFSeverity severity, const std::string& message);
    void Progress(const void* sender, TProgressStage stage, std::uint8_t percent, bool redrawNow,
                  const std::string& message);
    void NotifyChanged() { Changed(); }

    TGIFWarning OnWarning;
    TGIFProgressEvent OnProgress;
    TGIFPainterNotifyEvent OnPaintBegin;
    TGIFPainterNotifyEvent OnFramePaint;
    TGIFPainterNotifyEvent OnFramePainted;
    TGIFPainterNotifyEvent OnAnimationLoop;
    TGIFPainterNotifyEvent OnPaintEnd;

private:
    friend class TGIFPainter;
    void DrawCachedBitmap(TCanvas& canvas, const TRect& rect);
    void LoadFrames(TStream& stream);

    std::unique_ptr<TGIFHeader> FHeader;
    TGIFImageList FImages;
    TGIFDrawOptions FDrawOptions;
    TColorReduction FColorReduction;
    int FReductionBits;
    TDitherMode FDitherMode;
    TGIFCompression FCompression;
    TThreadPriority FThreadPriority;
    int FAnimationSpeed;
    TColor FDrawBackgroundColor = clNone;
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TMaxLogPalette> FPalette;
    bool FDrawing = false;
    bool FGettingPalette = false;

    // Painters: the list owns them; FPainter names the one Draw started.
    mutable std::recursive_mutex FPainterLock;
    std::vector<std::unique_ptr<TGIFPainter>> FPainters;
    TGIFPainter* FPainter = nullptr;
};

} // namespace kx
