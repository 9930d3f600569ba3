// Colour reduction for screens of 256 colours or fewer: a device-independent picture is read as
// 24-bit rows, each pixel is mapped to an index of a fixed palette (the engine's own, the 20
// system colours, the 216 web colours or an octree palette made from the picture) and the error is
// spread serpentine Floyd-Steinberg fashion, or the nearest colour is taken; the indices go into
// an 8-bit bitmap through a device-independent writer. The colour lookups and the octree are the
// imaging library's; the engines, the readers and writers and the choice of palette are this
// unit's own.
#pragma once

#include "html/text/HtmlUtil.h"
#include "imaging/codecs/GifTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Dib.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class TGraphic;
class TColorQuantizer;
class TFastColorLookup;
class TNetscapeColorLookup;

namespace dither {

namespace dithermsg {
inline constexpr const char* sOutOfData = "Premature end of data";
inline constexpr const char* sOutOfMemDIB = "Failed to allocate memory for GIF DIB";
inline constexpr const char* sDIBCreate = "Failed to create DIB from Bitmap";
inline constexpr const char* sNoDIB = "Image has no DIB";
inline constexpr const char* sInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* SInvalidPixelFormat = "Invalid pixel format";
inline constexpr const char* SScanLine = "Scan line index out of range";
} // namespace dithermsg

enum TColorReduction { rmNone, rmWindows20, rmWindows256, rmNetscape, rmMyPalette, rmQuantizeWindows };
enum TDitherMode { dmNearest, dmFloydSteinberg };

// The unit's errors are GIFException (an invalid-graphic exception) with the texts above.

// The rows of a bitmap at a pixel format.
class TDIB {
public:
    TDIB(TBitmap& bitmap, TPixelFormat pixelFormat) : FBitmap(bitmap), FPixelFormat(pixelFormat) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;
    virtual std::uint8_t* ScanLine(int row) = 0;

protected:
    TBitmap& FBitmap;
    TPixelFormat FPixelFormat;
};

// Reads the bitmap's own rows; the bitmap is converted to the reader's pixel format.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat);
    std::uint8_t* ScanLine(int row) override;
};

// Writes into a device-independent copy of the bitmap that goes back into it when the writer ends.
class TDIBWriter : public TDIB {
public:
    TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat);
    ~TDIBWriter() override;
    // Row 0 is the top; outside 0..height-1 raises EInvalidGraphicOperation "Scan line index out of
    // range".
    std::uint8_t* ScanLine(int row) override;

private:
    void CreateDIB();
    void FreeDIB();
    std::vector<std::uint8_t> FInfo; // BITMAPINFOHEADER and colour table
    std::vector<std::uint8_t> FBits;
    bool FHasDIB = false;
    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(FInfo.data()); }
};

class TColorLookup {
public:
    explicit TColorLookup(int colors) : FColors(colors) {}
    virtual ~TColorLookup() = default;
    // The palette index of the colour; r, g, b get the palette's colour.
    virtual int Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                       std::uint8_t& g, std::uint8_t& b) = 0;
    int Colors() const { return FColors; }

protected:
    int FColors;
};

// The nearest palette entry by the sum of channel differences, remembered per 15-bit colour.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const TLogPalette* palette);
    ~TFastColorLookup() override;
    int Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
               std::uint8_t& b) override;

private:
    std::unique_ptr<kx::TFastColorLookup> FLookup;
};

// The 216 web colours, computed.
class TNetscapeColorLookup : public TColorLookup {
public:
    explicit TNetscapeColorLookup(const TLogPalette* palette = nullptr);
    ~TNetscapeColorLookup() override;
    int Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
               std::uint8_t& b) override;

private:
    std::unique_ptr<kx::TNetscapeColorLookup> FLookup;
};

// Nearest colour, rows in serpentine order: even rows left to right, odd rows right to left.
class TDitherEngine {
public:
    TDitherEngine(int width, TColorLookup& lookup) : FLookup(lookup), FWidth(width) {}
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;
    virtual int Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                       std::uint8_t& g, std::uint8_t& b);
    virtual void NextLine();
    int Column() const { return FColumn; }
    int Direction() const { return FDirection; }

protected:
    TColorLookup& FLookup;
    int FWidth;
    int FDirection = 1;
    int FColumn = 0;
};

// Floyd-Steinberg in sixteenths: 7 to the next pixel, 3, 5 and 1 to the pixels below behind,
// below and below ahead; one error line per channel.
class TFloydSteinbergEngine : public TDitherEngine {
public:
    TFloydSteinbergEngine(int width, TColorLookup& lookup);
    int Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
               std::uint8_t& b) override;
    void NextLine() override;

private:
    std::array<std::vector<int>, 3> FErrors; // width + 2 per channel
    int FPosition = 0;                       // index of the current entry in each line
    std::array<int, 3> FCurrent{}, FBelow{}, FBelowPrev{};
};

// The octree colour quantizer.
class TColorQuantizer {
public:
    TColorQuantizer(int maxColors, int colorBits);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;
    // A pixel's colour; the tree is reduced while it holds more colours than allowed.
    void AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // The colours of the leaves in depth-first order.
    std::vector<QRgb> Colors() const;

private:
    std::unique_ptr<kx::TColorQuantizer> FQuantizer;
};

// The 216 web colours: entry 36 r + 6 g + b is (51 r, 51 g, 51 b).
std::unique_ptr<TLogPalette> WebPalette();

// A new 8-bit bitmap of the colours reduced (rmNone: a 24-bit copy). The bitmap itself is turned
// into 24 bits per pixel for reading.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, TColorReduction colorReduction,
                                      TDitherMode ditherMode);

// The display copy of a picture for a screen of colorBits (4 or 8) with the engine's palette:
// nullptr for anything but a non-empty bitmap; a device-format bitmap copied unchanged; any other
// reduced with Floyd-Steinberg to the 20 system colours (below 8 bits) or to the palette.
std::unique_ptr<TBitmap> GetBitmap(const TGraphic* source, int colorBits, const TLogPalette* palette);
// The same for the screen at hand (ColorBits, ThePalette).
std::unique_ptr<TBitmap> GetBitmap(const TGraphic* source);

} // namespace dither
} // namespace kx
