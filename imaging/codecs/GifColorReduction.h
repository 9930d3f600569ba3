// Colour reduction for GIF frames: fixed palettes, colour lookups, seven error-diffusion
// ditherers, an octree quantizer and ReduceColors, which turns any bitmap into an 8-bit bitmap
// of at most 256 colours.
#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/codecs/GifTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class TBitmap;

// Finds the palette index for a colour and gives back that index's colour.
class TColorLookup {
public:
    explicit TColorLookup(int colors) : FColors(colors) {}
    virtual ~TColorLookup() = default;
    virtual int MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                           std::uint8_t& g, std::uint8_t& b) = 0;
    int Colors() const { return FColors; }

protected:
    int FColors;
};

// Nearest entry by the sum of absolute differences, cached per 5-5-5 colour cell.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const TMaxLogPalette* palette);
    int MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                   std::uint8_t& b) override;

private:
    std::vector<TPaletteEntry> FPalette;
    std::vector<std::int16_t> FInverse;
};

// The 216 web colours: each component to the nearest multiple of 51.
class TNetscapeColorLookup : public TColorLookup {
public:
    TNetscapeColorLookup() : TColorLookup(216) {}
    int MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                   std::uint8_t& b) override;
};

class TGrayScaleLookup : public TColorLookup {
public:
    TGrayScaleLookup() : TColorLookup(256) {}
    int MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                   std::uint8_t& b) override;
};

class TMonochromeLookup : public TColorLookup {
public:
    TMonochromeLookup() : TColorLookup(2) {}
    int MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                   std::uint8_t& b) override;
};

// Visits each row in serpentine order: callers read the pixel at Column() while it is inside
// the row, and call EndRow after each row. The base class maps to the nearest colour only.
class TDitherEngine {
public:
    TDitherEngine(int width, TColorLookup& lookup) : FWidth(width), FLookup(lookup) {}
    virtual ~TDitherEngine() = default;
    virtual int MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                         std::uint8_t& g, std::uint8_t& b);
    virtual void EndRow();
    int Column() const { return FColumn; }
    int Direction() const { return FDirection; }
    bool InRow() const { return FColumn >= 0 && FColumn < FWidth; }
    // Moves one column without mapping a pixel.
    void Skip() { FColumn += FDirection; }

protected:
    int FWidth;
    TColorLookup& FLookup;
    int FDirection = 1;
    int FColumn = 0;
};

// One weight of an error-diffusion kernel: row below the current one (0 = current row),
// column offset in the direction of travel, weight.
struct TDitherWeight {
    int Row;
    int Offset;
    int Weight;
};

// Error diffusion with a kernel; the named ditherers below differ only in their kernels.
class TErrorDiffusionDitherer : public TDitherEngine {
public:
    TErrorDiffusionDitherer(int width, TColorLookup& lookup, int rows, int divisor,
                            std::vector<TDitherWeight> weights);
    int MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                 std::uint8_t& b) override;
    void EndRow() override;

protected:
    // Spreads one channel's error of the pixel at error column `at` (margin included) by the
    // kernel's weights; positions beyond the row fall into the margins and are lost.
    void SpreadError(int channel, int at, int error);

private:
    int FDivisor;
    int FMargin;
    std::vector<TDitherWeight> FWeights;
    // Per channel, FRows rows of width + 2 x margin errors (already scaled by the divisor).
    std::array<std::vector<std::vector<int>>, 3> FErrors;
};

class TFloydSteinbergDitherer : public TErrorDiffusionDitherer {
public:
    TFloydSteinbergDitherer(int width, TColorLookup& lookup);
};
// The ditherers whose kernel spans five columns and three rows (two cells of margin on each side
// of a row): they differ only in the kernel's weights and its divisor.
class T5by3Ditherer : public TErrorDiffusionDitherer {
public:
    // kernel[row][2 + offset]: the weight of the pixel `offset` columns ahead (in the direction of
    // travel) in the row `row` below; row 0 holds only the two pixels ahead of the current one.
    using TKernel = std::array<std::array<int, 5>, 3>;
    T5by3Ditherer(int width, TColorLookup& lookup, int divisor, const TKernel& kernel);
};
class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(int width, TColorLookup& lookup);
};
class TSierraDitherer : public T5by3Ditherer {
public:
    TSierraDitherer(int width, TColorLookup& lookup);
};
class TJaJuNiDitherer : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int width, TColorLookup& lookup);
};
class TSteveArcheDitherer : public TErrorDiffusionDitherer {
public:
    TSteveArcheDitherer(int width, TColorLookup& lookup);
};
class TBurkesDitherer : public TErrorDiffusionDitherer {
public:
    TBurkesDitherer(int width, TColorLookup& lookup);
};

// The ditherer of a mode, or nullptr for a value beyond dmBurkes.
std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode mode, int width, TColorLookup& lookup);

// Octree colour quantizer.
class TColorQuantizer {
public:
    TColorQuantizer(int maxColors, int colorBits);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;
    void AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // The reduced colours in tree order.
    std::vector<TGIFColor> Colors() const;
    int LeafCount() const { return FLeafCount; }

private:
    struct TOctreeNode;
    void Reduce();
    int FMaxColors;
    int FColorBits;
    std::unique_ptr<TOctreeNode> FRoot;
    int FLeafCount = 0;
    std::array<TOctreeNode*, 9> FReducible{};
};

// Fixed palettes.
std::unique_ptr<TMaxLogPalette> WebPalette();
std::unique_ptr<TMaxLogPalette> GrayScalePalette();
std::unique_ptr<TMaxLogPalette> MonochromePalette();
std::unique_ptr<TMaxLogPalette> WindowsGrayPalette();
// The 20 reserved colours of a palette display (stock default palette).
std::unique_ptr<TMaxLogPalette> Windows20Palette();
// A 256-colour halftone palette: the 20 reserved colours at 0..9 and 246..255, the 216 web
// colours and 20 greys between them.
std::unique_ptr<TMaxLogPalette> WindowsHalftonePalette();

// An octree palette of `colors` entries for the bitmaps (unused entries black); with `windows`
// the 20 reserved colours take entries 0..9 and 246..255 around 236 quantized ones. An empty list
// raises "Invalid bitmap list".
std::unique_ptr<TMaxLogPalette> CreateOptimizedPaletteFromManyBitmaps(const std::vector<TBitmap*>& bitmaps,
                                                                      int colors, int colorBits,
                                                                      bool windows);
std::unique_ptr<TMaxLogPalette> CreateOptimizedPaletteFromSingleBitmap(TBitmap& bitmap, int colors,
                                                                       int colorBits, bool windows);

// A new 8-bit bitmap (256-entry colour table) with the bitmap's colours reduced; rmNone gives a
// 24-bit copy. The bitmap itself is converted to 24 bits per pixel for reading. An unknown
// method, an unknown dither mode or a palette without colours give an empty bitmap.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, TColorReduction colorReduction, TDitherMode ditherMode,
                                      int reductionBits, const TMaxLogPalette* customPalette);

} // namespace kx
