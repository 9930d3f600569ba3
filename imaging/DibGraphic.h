// TDibGraphic: the raster image of the imaging library. One uncompressed device-independent
// bitmap (header, colour table, bottom-up rows padded to four bytes) in one of six image formats,
// with its palette and resolution, and a list of frames for files that hold several images. Every
// format class of the library derives from it and only adds reading and writing; the transforms,
// the image printer and the image view all work on it.
#pragma once

#include "imaging/ImagingError.h"
#include "imaging/ImagingMisc.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/Graphic.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace kx {

class TBitmap;
class TCanvas;
class TStream;

enum TImageFormat : std::uint8_t { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor };

// A colour as 0x00RRGGBB: blue in bits 0-7, green in 8-15, red in 16-23.
using TRgb = std::uint32_t;
constexpr TRgb MakeRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TRgb(r) << 16 | TRgb(g) << 8 | b;
}
constexpr std::uint8_t RgbRed(TRgb c) {
    return std::uint8_t(c >> 16);
}
constexpr std::uint8_t RgbGreen(TRgb c) {
    return std::uint8_t(c >> 8);
}
constexpr std::uint8_t RgbBlue(TRgb c) {
    return std::uint8_t(c);
}
constexpr TRgb CWhiteRgb = 0xFFFFFF;
constexpr TRgb CBlackRgb = 0;

struct TPaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
};

// A logical palette with room for 256 entries.
struct TMaxLogPalette {
    std::uint16_t palVersion = 0;
    std::uint16_t palNumEntries = 0;
    std::array<TPaletteEntry, 256> palPalEntry{};
};

// The header and a full colour table, laid out as the DIB functions expect them.
struct TDibInfo {
    BITMAPINFOHEADER bmiHeader;
    std::array<RGBQUAD, 256> bmiColors{};
};

// Bits per pixel of a format (1, 4, 8 or 24); any other value raises
// EImagingError "Internal error: Invalid image format".
int GetBitDepth(TImageFormat format);
// "Black and white", "16 shades of gray", ...
std::string ImageFormatStr(TImageFormat format);
// 1, 4, 8 and 24 bits give black and white, 16 colours, 256 colours and true colour; any other
// count raises EImagingError "Unsupported bit count".
TImageFormat BitCountToImageFormat(int bitCount);

// The standard palettes: black and white, 16 and 256 greys, the 16 colours of the VGA and a
// fixed 256-colour table (the 16 colours, a grey ramp, 216 hues and black).
void SetBWPalette(TMaxLogPalette& palette);
void SetGray16Palette(TMaxLogPalette& palette);
void SetGray256Palette(TMaxLogPalette& palette);
void SetColor16Palette(TMaxLogPalette& palette);
void SetColor256Palette(TMaxLogPalette& palette);
// The standard palettes, built once on first use.
const TMaxLogPalette* pBlackWhitePalette();
const TMaxLogPalette* pGray16Palette();
const TMaxLogPalette* pGray256Palette();
const TMaxLogPalette* pColor16Palette();
const TMaxLogPalette* pColor256Palette();
// The standard palette of a paletted format, nullptr for true colour.
const TMaxLogPalette* StandardPalette(TImageFormat format);

// Whether NewImage can make an image of width x height pixels at bitsPerPixel: positive sides,
// a size the bitmap header's 32-bit fields can hold, and within the allocation limit.
bool CanMakeImage(std::int64_t width, std::int64_t height, int bitsPerPixel);

// Gamma of the screen, used when PNG images are read.
inline double ScreenGamma = 2.0;

// Per-format pixel routines on one row: x is the pixel's column.
using TGetPixelFunc = std::uint32_t (*)(const std::uint8_t* row, int x);
using TSetPixelFunc = void (*)(std::uint8_t* row, int x, std::uint32_t value);
std::uint32_t GetPixelBc1(const std::uint8_t* row, int x);
std::uint32_t GetPixelBc4(const std::uint8_t* row, int x);
std::uint32_t GetPixelBc8(const std::uint8_t* row, int x);
std::uint32_t GetPixelBc24(const std::uint8_t* row, int x);
void SetPixelBc1(std::uint8_t* row, int x, std::uint32_t value);
void SetPixelBc4(std::uint8_t* row, int x, std::uint32_t value);
void SetPixelBc8(std::uint8_t* row, int x, std::uint32_t value);
void SetPixelBc24(std::uint8_t* row, int x, std::uint32_t value);
// Indexed by TImageFormat.
extern const TGetPixelFunc CGetPixelArray[6];
extern const TSetPixelFunc CSetPixelArray[6];

// Finds the palette entry nearest to a colour (smallest squared distance, the first of equals),
// remembering the answers for recent colours in a small direct-mapped cache. The palette's
// entries must not change while the converter is in use.
class TRgbToPaletteConverter {
public:
    static constexpr int CacheSize = 1020;

    // The palette is not owned and must outlive the converter.
    explicit TRgbToPaletteConverter(const TMaxLogPalette* palette);
    int GetIndex(TRgb rgb);
    std::uint32_t Hits() const { return FHits; }
    std::uint32_t Misses() const { return FMisses; }

private:
    int Search(TRgb rgb);
    void BuildCell(int cell);

    struct TSlot {
        TRgb Rgb = 0;
        std::int16_t Index = -1;
    };
    const TMaxLogPalette* FPalette;
    int FCount;
    std::uint32_t FHits = 0;
    std::uint32_t FMisses = 0;
    std::array<TSlot, CacheSize> FCache;
    // For large palettes: per cell of 8 x 8 x 8 colours, the only entries that can be nearest to
    // a colour in it (made on first use), as a start into FCellEntries and a count.
    std::vector<std::int32_t> FCellStart;
    std::vector<std::uint16_t> FCellCount;
    std::vector<std::uint8_t> FCellEntries;
};

class TDibGraphic;
// A class reference: makes new, empty instances of one TDibGraphic class.
using TDibGraphicFactory = std::unique_ptr<TDibGraphic> (*)();

class TDibGraphic : public TGraphic {
public:
    TDibGraphic();
    ~TDibGraphic() override;

    const char* ClassName() const override { return "TDibGraphic"; }
    std::unique_ptr<TGraphic> NewInstance() const override;
    // A new, empty image of this object's own class.
    virtual std::unique_ptr<TDibGraphic> NewDibInstance() const;

    // Removes the image (the format, palette and frames stay as they are).
    void Clear();
    bool IsEmpty() const { return FBits.empty(); }
    bool Empty() const override { return IsEmpty(); }
    bool GetEmpty() const { return IsEmpty(); }

    // Makes a new blank image (pixels 0). Paletted formats take the given palette, or their
    // standard palette when none (or an empty one) is given; a resolution of 0 takes the screen's.
    // Impossible sizes raise EOutOfResources. After a failure the image is empty.
    void NewImage(int width, int height, TImageFormat format, const TMaxLogPalette* palette,
                  std::uint16_t xDpi, std::uint16_t yDpi);

    // The most bytes a new image may take (0: as the allocation limit allows): NewImage refuses a
    // larger one (EAllocationLimit, with PictureTooLargeMessage) before a decoder reads its pixels.
    std::uint64_t MostBytes() const { return FMostBytes; }
    void SetMostBytes(std::uint64_t bytes) { FMostBytes = bytes; }

    int Width() const override { return FInfo.bmiHeader.biWidth; }
    int Height() const override { return FInfo.bmiHeader.biHeight; }
    int GetWidth() const { return Width(); }
    int GetHeight() const { return Height(); }
    // The size changes only through NewImage: both raise EImagingError.
    void SetWidth(int width) override;
    void SetHeight(int height) override;

    TImageFormat ImageFormat() const { return FImageFormat; }
    int RowBytes() const { return FRowBytes; }
    // The header and colour table handed to the DIB functions.
    const BITMAPINFO* GetBitmapInfo() const { return reinterpret_cast<const BITMAPINFO*>(&FInfo); }
    const BITMAPINFOHEADER& GetBitmapInfoHeader() const { return FInfo.bmiHeader; }
    // The pixel memory: Height rows of RowBytes bytes, the bottom row first.
    std::uint8_t* Bits();
    // Hands the pixel memory over, leaving the image empty.
    std::vector<std::uint8_t> TakeBits();
    const std::uint8_t* Bits() const;
    // Address of a row; row 0 is the top row. Rows are not checked.
    std::uint8_t* GetScanLine(int row);
    const std::uint8_t* GetScanLine(int row) const;

    // Pixels; coordinates are not checked. On a true-colour image the palette index calls raise
    // EImagingError "The image does not have a palette".
    std::uint32_t GetPaletteIndex(int x, int y) const;
    void SetPaletteIndex(int x, int y, std::uint32_t index);
    TRgb GetRGB(int x, int y) const;
    // Paletted images store the nearest palette entry.
    void SetRGB(int x, int y, TRgb rgb);
    void Fill(TRgb rgb);
    // The palette (no entries for true colour). Changed entries count for SetRGB; they do not
    // reach the colour table of the header that drawing uses: make a new image for that.
    TMaxLogPalette* GetPalettePtr() {
        FPaletteTouched = true;
        return &FPalette;
    }
    const TMaxLogPalette* GetPalettePtr() const { return &FPalette; }

    // Resolution in dots per inch, kept as pixels per metre.
    int GetXDotsPerInch() const;
    int GetYDotsPerInch() const;
    void SetXDotsPerInch(std::uint16_t dpi);
    void SetYDotsPerInch(std::uint16_t dpi);

    // A canvas that draws into the image. Paletted images keep the nearest palette entries of
    // what is drawn once drawing ends (on the next pixel access).
    TCanvas& Canvas();

    // Draws the whole image stretched into the rectangle, then calls OnAfterDraw.
    void Draw(TCanvas& canvas, const TRect& rect) override;

    // Reads one image (ImageIndex) or, with MultiLoad, every image of the stream as frames.
    void LoadFromStream(TStream& stream) override;
    // Writing and reading are the format classes' work: nothing here.
    void SaveToStream(TStream& stream) override;
    virtual bool CanRead(TStream& stream) const;
    virtual int GetImageCount(TStream& stream);
    virtual void SingleLoadFromStream(TStream& stream, int index);
    // Raises EImagingError "The %s format does not support multiple images".
    virtual void AppendToStream(TStream& stream);

    // Copies another graphic: a TDibGraphic (any class), a TBitmap, or any graphic drawn on a
    // black true-colour image. Frames are not copied.
    void Assign(const TGraphic& source) override;
    // nullptr clears the image.
    void Assign(const TGraphic* source);
    // Copies this image into a TDibGraphic or a TBitmap (a 24-bit bitmap of the image's size);
    // other destinations raise EImagingError "Cannot assign a TDibGraphic to a %s".
    virtual void AssignTo(TGraphic& dest) const;

    // The image as a packed DIB: header, colour table and pixels. An empty image raises
    // EImagingError "Graphic is empty".
    std::string AsDib() const;
    // Takes a packed DIB of 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed; anything else, or
    // a block shorter than its header says, raises EImagingError "Invalid HDIB".
    void AssignFromDib(const void* data, std::size_t size);

    // Frames of a multi-image load; N is 1-based.
    int GetFrameCount() const { return int(FFrames.size()); }
    TDibGraphic& GetFrame(int n) const;
    int CurrentFrame() const { return FCurrentFrame; }
    void SetCurrentFrame(int n);
    bool Animated() const { return FAnimated; }
    void SetAnimated(bool value);
    bool MultiLoad() const { return FMultiLoad; }
    void SetMultiLoad(bool value) { FMultiLoad = value; }
    // Shows the next frame (the first after the last); the animation timer's handler.
    void AnimateTimer();

    int ImageIndex = 1;
    int AnimationInterval = 200;
    std::function<void(TDibGraphic& sender)> OnAfterDraw;
    TImagingProgressEvent OnProgress;

protected:
    // Progress of loads and saves of the format classes, through DoProgress.
    std::uint8_t FLastPercent = NoPercent;

private:
    friend class TDibCanvas;
    friend class TNegativeTransform;
    void FinishDrawing() const;
    void Sync() const {
        if (FPainting)
            FinishDrawing();
    }
    QImage* BeginPainting();
    void EndPainting();
    void UpdateTimer();

    TDibInfo FInfo;
    TMaxLogPalette FPalette;
    TImageFormat FImageFormat = ifBlackWhite;
    int FRowBytes = 0;
    std::vector<std::uint8_t> FBits;
    TGetPixelFunc FGetPixel = nullptr;
    TSetPixelFunc FSetPixel = nullptr;
    std::unique_ptr<TRgbToPaletteConverter> FConverter;
    bool FPaletteTouched = false; // the palette was handed out for writing: remake the converter
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<QImage> FWork; // what the canvas paints on while it paints
    bool FPainting = false;
    std::vector<std::unique_ptr<TDibGraphic>> FFrames;
    int FCurrentFrame = -1;
    bool FMultiLoad = false;
    bool FAnimated = false;
    std::unique_ptr<QTimer> FTimer;
    std::uint64_t FMostBytes = 0;
};

// The image into the bitmap in its own depth and colours (one bit a pixel for a black-and-white
// picture, 8 for a grey one), so that the bitmap holds it no larger than its decoder did: its
// pixels are handed over, not copied, and the image is left empty. An image of another depth goes
// through AssignTo.
void MoveInOwnDepth(TDibGraphic& image, TBitmap& bitmap);

// True when both images have the same size and every pixel the same colour.
bool GraphicsIdentical(const TDibGraphic& a, const TDibGraphic& b);

// Exchanges the first and third byte of each whole pixel triple of the first byteCount bytes.
void SwapRBOnScanLine(std::uint8_t* row, int byteCount);

} // namespace kx
