/*
 * Keeps an image as a Windows-style device-independent bitmap: FInfo holds the header and colour
 * table, FBits the rows bottom-up at FRowBytes each, and FGetPixel/FSetPixel the routines for the
 * format's bit depth. NewImage is the one place that sizes an image; other code reads and writes
 * through the scan-line and pixel methods, most of which call Sync first. Drawing goes through a
 * TDibCanvas that asks BeginPainting for a 32-bit QImage copy, and EndPainting writes that copy
 * back, mapping colours of paletted images to the nearest palette entry with
 * TRgbToPaletteConverter. Multi-image streams load into FFrames, which SetCurrentFrame copies into
 * this image and a QTimer steps through while animated.
 */
#include "imaging/DibGraphic.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace kx {

namespace {

// Pixels per metre in one dot per inch.
constexpr double PelsPerMeterPerDpi = 39.3700787401575;
// Resolution of the screen, which images without one take.
constexpr int ScreenDpi = 96;
// Whether the bitmap header can describe the image: its row length is an int and its image
// size a 32-bit field, whatever the allocation limit allows.
bool FitsImageHeader(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    // Non-positive or int-overflowing sizes are refused before any byte count is computed, so the
    // products below cannot see a negative operand.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const std::uint64_t rowBytes = ImageBytes(width, 1, bitsPerPixel);
    return rowBytes <= std::uint64_t(INT32_MAX) &&
           AllocationBytes({std::int64_t(rowBytes), height}) <= UINT32_MAX;
}

// The five standard palettes, built together once and shared by every image.
struct TStandardPalettes {
    TMaxLogPalette BlackWhite, Gray16, Gray256, Color16, Color256;
    TStandardPalettes() {
        SetBWPalette(BlackWhite);
        SetGray16Palette(Gray16);
        SetGray256Palette(Gray256);
        SetColor16Palette(Color16);
        SetColor256Palette(Color256);
    }
};

// A function-local static: built on the first call, with initialisation guarded by the language
// against concurrent first calls.
const TStandardPalettes& Standard() {
    static const TStandardPalettes palettes;
    return palettes;
}

void SetEntry(TMaxLogPalette& p, int i, TRgb c) {
    p.palPalEntry[std::size_t(i)] = {RgbRed(c), RgbGreen(c), RgbBlue(c), 0};
}

constexpr TRgb Color16[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Scales 0..63 to 0..255 with rounding: 63 gives (16065 + 31) / 63 = 255, 31 gives 7936 / 63 =
// 125.
std::uint8_t From6Bit(int v) {
    return std::uint8_t((v * 255 + 31) / 63);
}

} // namespace

// Both four-bit and both eight-bit formats share a depth; a value outside the enumeration throws.
int GetBitDepth(TImageFormat format) {
    switch (format) {
    case ifBlackWhite:
        return 1;
    case ifGray16:
    case ifColor16:
        return 4;
    case ifGray256:
    case ifColor256:
        return 8;
    case ifTrueColor:
        return 24;
    }
    throw EImagingError("Internal error: Invalid image format");
}

std::string ImageFormatStr(TImageFormat format) {
    switch (format) {
    case ifBlackWhite:
        return "Black and white";
    case ifGray16:
        return "16 shades of gray";
    case ifGray256:
        return "256 shades of gray";
    case ifColor16:
        return "16 color";
    case ifColor256:
        return "256 color";
    case ifTrueColor:
        return "True color";
    }
    throw EImagingError("Internal error: Invalid image format");
}

// Bit counts map only to the colour formats, never the gray ones.
TImageFormat BitCountToImageFormat(int bitCount) {
    switch (bitCount) {
    case 1:
        return ifBlackWhite;
    case 4:
        return ifColor16;
    case 8:
        return ifColor256;
    case 24:
        return ifTrueColor;
    default:
        throw EImagingError("Unsupported bit count");
    }
}

void SetBWPalette(TMaxLogPalette& p) {
    // Each setter resets the whole palette first, so entries past palNumEntries are zero.
    p = TMaxLogPalette{};
    p.palVersion = 0x0300;
    p.palNumEntries = 2;
    SetEntry(p, 0, CBlackRgb);
    SetEntry(p, 1, CWhiteRgb);
}

void SetGray16Palette(TMaxLogPalette& p) {
    p = TMaxLogPalette{};
    p.palVersion = 0x0300;
    p.palNumEntries = 16;
    for (int i = 0; i < 16; ++i) {
        // Steps of 17 spread sixteen grays evenly from 0 to 15 * 17 = 255.
        const auto v = std::uint8_t(i * 17);
        SetEntry(p, i, MakeRgb(v, v, v));
    }
}

void SetGray256Palette(TMaxLogPalette& p) {
    p = TMaxLogPalette{};
    p.palVersion = 0x0300;
    p.palNumEntries = 256;
    for (int i = 0; i < 256; ++i)
        SetEntry(p, i, MakeRgb(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)));
}

void SetColor16Palette(TMaxLogPalette& p) {
    p = TMaxLogPalette{};
    p.palVersion = 0x0300;
    p.palNumEntries = 16;
    for (int i = 0; i < 16; ++i)
        SetEntry(p, i, Color16[i]);
}

// The default 256-colour palette of VGA adapters, scaled from six to eight bits per channel.
void SetColor256Palette(TMaxLogPalette& p) {
    // Entries 0 to 15 are the sixteen colours, 16 to 31 a gray ramp, and 32 onwards nine blocks of
    // 24 hues, 216 entries ending at 247.
    p = TMaxLogPalette{};
    p.palVersion = 0x0300;
    p.palNumEntries = 256;
    for (int i = 0; i < 16; ++i)
        SetEntry(p, i, Color16[i]);
    static constexpr int Grays[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t v = From6Bit(Grays[i]);
        SetEntry(p, 16 + i, MakeRgb(v, v, v));
    }
    // Three intensities by three saturations: the lowest and highest channel level of each block.
    static constexpr int Blocks[9][2] = {{0, 63},  {31, 63}, {45, 63}, {0, 28}, {14, 28},
                                         {20, 28}, {0, 16},  {8, 16},  {11, 16}};
    int n = 32;
    for (const auto& block : Blocks) {
        const int lo = block[0], hi = block[1];
        // Five channel levels from lo to hi; for {0, 63} they are 0, 65 / 4 = 16, 64 / 2 = 32, 191
        // / 4 = 47 and 63.
        const int l[5] = {lo, lo + (hi - lo + 2) / 4, lo + (hi - lo + 1) / 2, lo + (3 * (hi - lo) + 2) / 4,
                          hi};
        // Hues from blue over magenta, red, yellow and green to cyan and back towards blue.
        static constexpr int Ramp[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                            {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                            {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                            {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
        // Each ramp row picks one of the five levels for red, green and blue.
        for (const auto& r : Ramp)
            SetEntry(p, n++, MakeRgb(From6Bit(l[r[0]]), From6Bit(l[r[1]]), From6Bit(l[r[2]])));
    }
    // Entries 248 to 255 stay black.
}

const TMaxLogPalette* pBlackWhitePalette() {
    return &Standard().BlackWhite;
}

const TMaxLogPalette* pGray16Palette() {
    return &Standard().Gray16;
}

const TMaxLogPalette* pGray256Palette() {
    return &Standard().Gray256;
}

const TMaxLogPalette* pColor16Palette() {
    return &Standard().Color16;
}

const TMaxLogPalette* pColor256Palette() {
    return &Standard().Color256;
}

// True colour has no standard palette and gets nullptr.
const TMaxLogPalette* StandardPalette(TImageFormat format) {
    switch (format) {
    case ifBlackWhite:
        return pBlackWhitePalette();
    case ifGray16:
        return pGray16Palette();
    case ifGray256:
        return pGray256Palette();
    case ifColor16:
        return pColor16Palette();
    case ifColor256:
        return pColor256Palette();
    default:
        return nullptr;
    }
}

// Both the header's field widths and the allocation limit must allow the image.
bool CanMakeImage(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    return FitsImageHeader(width, height, bitsPerPixel) && CanAllocateImage(width, height, bitsPerPixel);
}

// ---- pixel routines ----

std::uint32_t GetPixelBc1(const std::uint8_t* row, int x) {
    // The leftmost pixel is the byte's top bit: x = 10 reads byte 1, shifted right by 7 - 2 = 5.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
std::uint32_t GetPixelBc4(const std::uint8_t* row, int x) {
    // Even x is the high nibble, odd x the low one.
    const std::uint8_t b = row[x >> 1];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
}
std::uint32_t GetPixelBc8(const std::uint8_t* row, int x) {
    return row[x];
}
std::uint32_t GetPixelBc24(const std::uint8_t* row, int x) {
    const std::uint8_t* p = row + std::size_t(x) * 3;
    // The first stored byte is the value's lowest; SetPixelBc24 writes the same order, so a value
    // round-trips unchanged.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
}
void SetPixelBc1(std::uint8_t* row, int x, std::uint32_t value) {
    const auto mask = std::uint8_t(0x80 >> (x & 7));
    // Any non-zero value sets the bit, so indexes above 1 read back as 1.
    if (value > 0)
        row[x >> 3] |= mask;
    else
        row[x >> 3] &= std::uint8_t(~mask);
}
void SetPixelBc4(std::uint8_t* row, int x, std::uint32_t value) {
    std::uint8_t& b = row[x >> 1];
    if (x & 1)
        b = std::uint8_t((b & 0xF0) | (value & 0x0F));
    else
        b = std::uint8_t((b & 0x0F) | (value & 0x0F) << 4);
}
void SetPixelBc8(std::uint8_t* row, int x, std::uint32_t value) {
    row[x] = std::uint8_t(value);
}
void SetPixelBc24(std::uint8_t* row, int x, std::uint32_t value) {
    std::uint8_t* p = row + std::size_t(x) * 3;
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
    p[2] = std::uint8_t(value >> 16);
}

// Indexed by TImageFormat in NewImage, so the six entries follow the enumeration's order of
// formats.
const TGetPixelFunc CGetPixelArray[6] = {GetPixelBc1, GetPixelBc4, GetPixelBc8,
                                         GetPixelBc4, GetPixelBc8, GetPixelBc24};
const TSetPixelFunc CSetPixelArray[6] = {SetPixelBc1, SetPixelBc4, SetPixelBc8,
                                         SetPixelBc4, SetPixelBc8, SetPixelBc24};

// ---- nearest palette entry ----

TRgbToPaletteConverter::TRgbToPaletteConverter(const TMaxLogPalette* palette)
    : FPalette(palette), FCount(palette ? std::min<int>(palette->palNumEntries, 256) : 0) {}

// A direct-mapped cache: each colour has one slot at rgb % CacheSize, and a miss overwrites
// whatever the slot held. A slot with a negative Index counts as empty.
int TRgbToPaletteConverter::GetIndex(TRgb rgb) {
    TSlot& slot = FCache[rgb % CacheSize];
    if (slot.Index >= 0 && slot.Rgb == rgb) {
        ++FHits;
        return slot.Index;
    }
    ++FMisses;
    const int index = Search(rgb);
    slot.Rgb = rgb;
    slot.Index = std::int16_t(index);
    return index;
}

namespace {
// Plain squared distance in RGB, with no weighting of the channels.
int DistanceToEntry(const TPaletteEntry& e, int r, int g, int b) {
    const int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
    return dr * dr + dg * dg + db * db;
}
} // namespace

// Every entry that is not farther from each colour of the cell than some entry is from all of
// them: the nearest entry of any colour in the cell is among these, kept in index order.
void TRgbToPaletteConverter::BuildCell(int cell) {
    // A cell is an 8 x 8 x 8 box keyed by the top five bits of each channel: r = 200, g = 100, b =
    // 50 gives cell 25 | 12 << 5 | 6 << 10 = 6553 and lo = {200, 96, 48}.
    const int lo[3] = {(cell & 31) << 3, ((cell >> 5) & 31) << 3, ((cell >> 10) & 31) << 3};
    int near[256];
    int bound = 0x7FFFFFFF;
    for (int i = 0; i < FCount; ++i) {
        const TPaletteEntry& e = FPalette->palPalEntry[std::size_t(i)];
        const int v[3] = {e.peRed, e.peGreen, e.peBlue};
        int dmin = 0, dmax = 0;
        for (int c = 0; c < 3; ++c) {
            const int a = lo[c], z = lo[c] + 7;
            // in is the entry's distance to the nearest point of the cell along this channel, out
            // the distance to its farthest point.
            const int in = v[c] < a ? a - v[c] : (v[c] > z ? v[c] - z : 0);
            const int out = std::max(std::abs(v[c] - a), std::abs(v[c] - z));
            dmin += in * in;
            dmax += out * out;
        }
        near[i] = dmin;
        // Some entry lies within bound of every colour in the cell, so an entry whose smallest
        // possible distance exceeds bound can never be the nearest.
        bound = std::min(bound, dmax);
    }
    // Cells are appended to FCellEntries in the order they are first needed; a start of -1 marks a
    // cell not yet built.
    FCellStart[std::size_t(cell)] = std::int32_t(FCellEntries.size());
    std::uint16_t count = 0;
    for (int i = 0; i < FCount; ++i)
        if (near[i] <= bound) {
            FCellEntries.push_back(std::uint8_t(i));
            ++count;
        }
    FCellCount[std::size_t(cell)] = count;
}

// The entry with the smallest squared distance, the lowest index among equals.
int TRgbToPaletteConverter::Search(TRgb rgb) {
    // An empty palette maps every colour to index 0.
    if (FCount == 0)
        return 0;
    const int r = RgbRed(rgb), g = RgbGreen(rgb), b = RgbBlue(rgb);
    const auto& e = FPalette->palPalEntry;
    int bestIndex = 0;
    int bestDist = 0x7FFFFFFF;
    // Up to 16 entries are scanned whole; the strict comparison keeps the lowest index among equal
    // distances, and an exact match ends the scan.
    if (FCount <= 16) {
        for (int i = 0; i < FCount; ++i) {
            const int d = DistanceToEntry(e[std::size_t(i)], r, g, b);
            if (d < bestDist) {
                bestDist = d;
                bestIndex = i;
                if (d == 0)
                    break;
            }
        }
        return bestIndex;
    }
    // 32 * 32 * 32 = 32768 cells, allocated on the first search with a larger palette.
    if (FCellStart.empty()) {
        FCellStart.assign(32768, -1);
        FCellCount.assign(32768, 0);
    }
    const int cell = (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10;
    if (FCellStart[std::size_t(cell)] < 0)
        BuildCell(cell);
    // Taken only after BuildCell, because push_back may move FCellEntries' storage.
    const std::uint8_t* list = FCellEntries.data() + FCellStart[std::size_t(cell)];
    for (int k = 0; k < FCellCount[std::size_t(cell)]; ++k) {
        const int d = DistanceToEntry(e[list[k]], r, g, b);
        // The candidate list is in index order, so the strict comparison again keeps the lowest
        // index among equals.
        if (d < bestDist) {
            bestDist = d;
            bestIndex = list[k];
        }
    }
    return bestIndex;
}

// ---- the canvas of an image ----

class TDibCanvas : public TCanvas {
public:
    explicit TDibCanvas(TDibGraphic& graphic) : FGraphic(graphic) {
        // The canvas starts on the work image at screen resolution; the painting methods below
        // supply the device when drawing begins.
        SetDevice(graphic.FWork.get(), ScreenDpi, ScreenDpi);
    }
    bool IsRasterDevice() const override { return true; }

protected:
    QPaintDevice* AcquireDevice() override { return FGraphic.BeginPainting(); }
    void ReleaseDevice() override { FGraphic.EndPainting(); }
    QSize DeviceSize() const override { return {FGraphic.Width(), FGraphic.Height()}; }

private:
    TDibGraphic& FGraphic;
};

// ---- TDibGraphic ----

TDibGraphic::TDibGraphic() : FWork(std::make_unique<QImage>()) {}

// The timer is stopped and destroyed first, so its callback, which captures this, cannot run while
// frames and pixels are torn down.
TDibGraphic::~TDibGraphic() {
    if (FTimer)
        FTimer->stop();
    FTimer.reset();
    FFrames.clear();
    Clear();
}

std::unique_ptr<TGraphic> TDibGraphic::NewInstance() const {
    return NewDibInstance();
}

std::unique_ptr<TDibGraphic> TDibGraphic::NewDibInstance() const {
    return std::make_unique<TDibGraphic>();
}

void TDibGraphic::Clear() {
    // The canvas is released while the pixels still exist, since its release ends painting and
    // writes the work image back into them.
    if (FCanvas) {
        FCanvas->Release();
        FCanvas.reset();
    }
    FPainting = false;
    *FWork = QImage();
    // FImageFormat and FPalette are left as they were; only the converter pointing at FPalette
    // goes.
    FConverter.reset();
    FBits.clear();
    FBits.shrink_to_fit();
    FInfo = TDibInfo{};
    // Set to zero explicitly, whatever TDibInfo's defaults are.
    FInfo.bmiHeader.biSize = 0;
    FInfo.bmiHeader.biPlanes = 0;
    FRowBytes = 0;
    FGetPixel = nullptr;
    FSetPixel = nullptr;
}

void TDibGraphic::NewImage(int width, int height, TImageFormat format, const TMaxLogPalette* palette,
                           std::uint16_t xDpi, std::uint16_t yDpi) {
    // All or nothing: any failure below clears the image before rethrowing.
    Clear();
    try {
        const int bits = GetBitDepth(format);
        FImageFormat = format;
        // True colour drops any palette; a paletted format without one, or with an empty one,
        // takes the standard palette.
        if (format == ifTrueColor)
            palette = nullptr;
        else if (palette == nullptr || palette->palNumEntries == 0)
            palette = StandardPalette(format);
        // A picture without pixels is refused before anything is sized for it.
        if (const std::string reason = NoPixelsReason(width, height); !reason.empty())
            throw EOutOfResources(reason);
        if (width < 0 || height < 0)
            throw EOutOfResources("Out of resources");
        // Both limits are checked before FitsImageHeader, so their own messages are raised first.
        CheckImageAllocation("image", width, height, bits);
        CheckPictureBytes("Image", width, height, bits, FMostBytes);
        if (!FitsImageHeader(width, height, bits))
            throw EOutOfResources("Out of resources");
        const std::int64_t rowBytes = std::int64_t(DibRowBytes(width, bits));
        // Copy first: the palette may be this image's own.
        TMaxLogPalette copy;
        // Palettes over 256 entries are cut to 256.
        const int colors = palette ? std::min<int>(palette->palNumEntries, 256) : 0;
        if (palette) {
            std::copy_n(palette->palPalEntry.begin(), colors, copy.palPalEntry.begin());
            copy.palNumEntries = std::uint16_t(colors);
            copy.palVersion = 0x0300;
        }

        BITMAPINFOHEADER& h = FInfo.bmiHeader;
        h = BITMAPINFOHEADER{};
        h.biWidth = width;
        h.biHeight = height;
        h.biBitCount = std::uint16_t(bits);
        h.biCompression = BI_RGB;
        FRowBytes = int(rowBytes);
        h.biSizeImage = std::uint32_t(rowBytes * height);
        h.biClrUsed = std::uint32_t(colors);
        for (int i = 0; i < colors; ++i) {
            const TPaletteEntry& p = copy.palPalEntry[std::size_t(i)];
            // The colour table is stored blue, green, red and a zero byte, the RGBQUAD order.
            FInfo.bmiColors[std::size_t(i)] = {p.peBlue, p.peGreen, p.peRed, 0};
        }
        // A resolution of 0 means none and becomes 96 dpi.
        SetXDotsPerInch(xDpi != 0 ? xDpi : ScreenDpi);
        SetYDotsPerInch(yDpi != 0 ? yDpi : ScreenDpi);

        // Zeroed pixels: index 0 for paletted images, all-zero bytes for true colour.
        FBits.assign(std::size_t(h.biSizeImage), 0);
        FGetPixel = CGetPixelArray[format];
        FSetPixel = CSetPixelArray[format];
        FPalette = TMaxLogPalette{};
        if (format != ifTrueColor) {
            FPalette = copy;
            // The converter keeps a pointer to FPalette, so a changed palette needs a new one;
            // FPaletteTouched flags that.
            FConverter = std::make_unique<TRgbToPaletteConverter>(&FPalette);
            FPaletteTouched = false;
        }
    } catch (...) {
        Clear();
        throw;
    }
}

void TDibGraphic::SetWidth(int) {
    // The size changes only through NewImage, which reallocates the pixels and header.
    throw EImagingError("Dimensions must be change with the NewImage method");
}

void TDibGraphic::SetHeight(int) {
    throw EImagingError("Dimensions must be change with the NewImage method");
}

std::uint8_t* TDibGraphic::Bits() {
    Sync();
    return FBits.empty() ? nullptr : FBits.data();
}

const std::uint8_t* TDibGraphic::Bits() const {
    Sync();
    return FBits.empty() ? nullptr : FBits.data();
}

// Moves the pixels out and leaves this image empty.
std::vector<std::uint8_t> TDibGraphic::TakeBits() {
    Sync();
    std::vector<std::uint8_t> bits = std::move(FBits);
    Clear();
    return bits;
}

std::uint8_t* TDibGraphic::GetScanLine(int row) {
    Sync();
    // Rows are stored bottom-up: with a height of 10, row 0 starts at 9 * FRowBytes. Row and
    // column are not checked.
    return FBits.data() + std::size_t(Height() - row - 1) * std::size_t(FRowBytes);
}

const std::uint8_t* TDibGraphic::GetScanLine(int row) const {
    Sync();
    return FBits.data() + std::size_t(Height() - row - 1) * std::size_t(FRowBytes);
}

std::uint32_t TDibGraphic::GetPaletteIndex(int x, int y) const {
    if (FImageFormat == ifTrueColor)
        throw EImagingError("The image does not have a palette");
    return FGetPixel(GetScanLine(y), x);
}

void TDibGraphic::SetPaletteIndex(int x, int y, std::uint32_t index) {
    if (FImageFormat == ifTrueColor)
        throw EImagingError("The image does not have a palette");
    FSetPixel(GetScanLine(y), x, index);
}

TRgb TDibGraphic::GetRGB(int x, int y) const {
    const std::uint32_t v = FGetPixel(GetScanLine(y), x);
    if (FImageFormat == ifTrueColor)
        return v;
    // Masking keeps the index inside the 256-entry palette array.
    const TPaletteEntry& e = FPalette.palPalEntry[v & 0xFF];
    return MakeRgb(e.peRed, e.peGreen, e.peBlue);
}

void TDibGraphic::SetRGB(int x, int y, TRgb rgb) {
    if (FImageFormat == ifTrueColor) {
        FSetPixel(GetScanLine(y), x, rgb);
        return;
    }
    // A palette changed since the converter was built would give stale nearest entries.
    if (FPaletteTouched) {
        FConverter = std::make_unique<TRgbToPaletteConverter>(&FPalette);
        FPaletteTouched = false;
    }

    // The top byte is dropped, so colours differing only there share a cache slot and a result.
    FSetPixel(GetScanLine(y), x, std::uint32_t(FConverter->GetIndex(rgb & 0xFFFFFF)));
}

void TDibGraphic::Fill(TRgb rgb) {
    // An empty image has no first row to copy.
    if (IsEmpty())
        return;
    // Only the first row is converted pixel by pixel; the other rows are byte copies of it.
    for (int x = 0; x < Width(); ++x)
        SetRGB(x, 0, rgb);
    const std::uint8_t* first = GetScanLine(0);
    for (int y = 1; y < Height(); ++y)
        std::memcpy(GetScanLine(y), first, std::size_t(FRowBytes));
}

int TDibGraphic::GetXDotsPerInch() const {
    // 3780 pixels per metre / 39.37 = 96.01, rounded to 96 dpi.
    return int(Round(FInfo.bmiHeader.biXPelsPerMeter / PelsPerMeterPerDpi));
}

int TDibGraphic::GetYDotsPerInch() const {
    return int(Round(FInfo.bmiHeader.biYPelsPerMeter / PelsPerMeterPerDpi));
}

void TDibGraphic::SetXDotsPerInch(std::uint16_t dpi) {
    // 96 dpi gives 3779.53, rounded to 3780 pixels per metre.
    FInfo.bmiHeader.biXPelsPerMeter = std::int32_t(Round(dpi * PelsPerMeterPerDpi));
}

void TDibGraphic::SetYDotsPerInch(std::uint16_t dpi) {
    FInfo.bmiHeader.biYPelsPerMeter = std::int32_t(Round(dpi * PelsPerMeterPerDpi));
}

// ---- drawing into the image ----

TCanvas& TDibGraphic::Canvas() {
    // Made on first use, it lives until Clear.
    if (!FCanvas)
        FCanvas = std::make_unique<TDibCanvas>(*this);
    return *FCanvas;
}

QImage* TDibGraphic::BeginPainting() {
    if (IsEmpty())
        return nullptr;
    // Only the first call of a painting session converts; later calls return the same work image.
    if (!FPainting) {
        // Painting works on a 32-bit copy: one the limit does not allow fails the drawing
        // instead of leaving the image as it was.
        CheckImageAllocation("image canvas", Width(), Height(), 32);
        *FWork = DibToImage(FInfo.bmiHeader, FInfo.bmiColors.data(), FBits.data())
                     .convertToFormat(QImage::Format_RGB32);
        FPainting = true;
    }
    return FWork.get();
}

// Takes back what was painted, as the nearest palette entries for a paletted image.
void TDibGraphic::EndPainting() {
    if (!FPainting)
        return;
    FPainting = false;
    if (FPaletteTouched && FImageFormat != ifTrueColor) {
        FConverter = std::make_unique<TRgbToPaletteConverter>(&FPalette);
        FPaletteTouched = false;
    }
    const QImage& work = *FWork;
    // A work image whose size no longer matches, such as a null one, is discarded without writing
    // back.
    if (work.width() == Width() && work.height() == Height()) {
        for (int y = 0; y < Height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(work.constScanLine(y));
            // The work image's rows run top-down, the stored rows bottom-up.
            std::uint8_t* row = FBits.data() + std::size_t(Height() - y - 1) * std::size_t(FRowBytes);
            if (FImageFormat == ifTrueColor) {
                for (int x = 0; x < Width(); ++x)
                    SetPixelBc24(row, x, in[x] & 0xFFFFFF);
            } else {
                for (int x = 0; x < Width(); ++x)
                    FSetPixel(row, x, std::uint32_t(FConverter->GetIndex(in[x] & 0xFFFFFF)));
            }
        }
    }
    *FWork = QImage();
}

// Const but ends painting through a cast, so pixel reads that follow see what was painted.
void TDibGraphic::FinishDrawing() const {
    if (FCanvas)
        FCanvas->Release(); // ends painting, which stores the pixels
    const_cast<TDibGraphic*>(this)->EndPainting();
}

void TDibGraphic::Draw(TCanvas& canvas, const TRect& rect) {
    if (!IsEmpty()) {
        Sync();
        // COLORONCOLOR stretches by dropping or repeating pixels rather than blending them.
        canvas.SetStretchBltMode(COLORONCOLOR);
        StretchDIBits(canvas, rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, Width(), Height(),
                      FBits.data(), GetBitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
    }
    // Called even for an empty image.
    if (OnAfterDraw)
        OnAfterDraw(*this);
}

// ---- streams ----

void TDibGraphic::LoadFromStream(TStream& stream) {
    // Animation is off while loading and restored afterwards, also when loading fails.
    const bool wasAnimated = FAnimated;
    SetAnimated(false);
    try {
        std::int64_t start = stream.Position();
        int count = 1;
        if (FMultiLoad) {
            count = GetImageCount(stream);
            // A stream of one image turns multi-loading off for good and is read again from its
            // start.
            if (count == 1) {
                FMultiLoad = false;
                stream.SetPosition(start);
            }
        }
        if (FMultiLoad) {
            for (int i = 1; i <= count; ++i) {
                std::unique_ptr<TDibGraphic> frame = NewDibInstance();
                // Each frame reads from the stream's start, with its own 1-based index.
                stream.SetPosition(start);
                frame->SingleLoadFromStream(stream, i);
                FFrames.push_back(std::move(frame));
            }
            if (!FFrames.empty())
                SetCurrentFrame(1);
        } else {
            SingleLoadFromStream(stream, ImageIndex);
        }
    } catch (...) {
        SetAnimated(wasAnimated);
        throw;
    }
    SetAnimated(wasAnimated);
}

// These base versions read and write nothing, claim one image and recognise no stream.
void TDibGraphic::SaveToStream(TStream&) {}

bool TDibGraphic::CanRead(TStream&) const {
    return false;
}

int TDibGraphic::GetImageCount(TStream&) {
    return 1;
}

void TDibGraphic::SingleLoadFromStream(TStream&, int) {}

void TDibGraphic::AppendToStream(TStream&) {
    throw EImagingError(std::string("The ") + ClassName() + " format does not support multiple images");
}

// ---- copies ----

void TDibGraphic::Assign(const TGraphic* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    // A null source empties the image.
    Assign(*source);
}

void TDibGraphic::Assign(const TGraphic& source) {
    if (&source == this)
        return;
    if (const auto* dib = dynamic_cast<const TDibGraphic*>(&source)) {
        Clear();
        if (dib->Width() > 0 && dib->Height() > 0) {
            dib->Sync();
            const int xDpi = dib->GetXDotsPerInch(), yDpi = dib->GetYDotsPerInch();
            // Resolutions are clamped into NewImage's 16-bit range; 0 would become 96 dpi, hence
            // the raw copy below.
            NewImage(dib->Width(), dib->Height(), dib->FImageFormat,
                     dib->FImageFormat == ifTrueColor ? nullptr : &dib->FPalette,
                     std::uint16_t(std::clamp(xDpi, 0, 65535)), std::uint16_t(std::clamp(yDpi, 0, 65535)));
            // Again from the source, so that no resolution stays none.
            FInfo.bmiHeader.biXPelsPerMeter = dib->FInfo.bmiHeader.biXPelsPerMeter;
            FInfo.bmiHeader.biYPelsPerMeter = dib->FInfo.bmiHeader.biYPelsPerMeter;
            AnimationInterval = dib->AnimationInterval;
            // Same size and format as the source, so both pixel buffers have the same length.
            std::memcpy(FBits.data(), dib->FBits.data(), FBits.size());
        }
        Changed();
        return;
    }
    if (const auto* bitmapSource = dynamic_cast<const TBitmap*>(&source)) {
        auto& bitmap = const_cast<TBitmap&>(*bitmapSource);
        if (bitmap.Empty()) {
            Clear();
            return;
        }
        TImageFormat format = ifTrueColor;
        switch (bitmap.PixelFormat()) {
        case pf1bit:
            format = ifBlackWhite;
            break;
        case pf4bit:
            format = ifColor16;
            break;
        case pf8bit:
            format = ifColor256;
            break;
        default:
            break;
        }
        TMaxLogPalette palette;
        const std::vector<QRgb>& colors = bitmap.Palette();
        // A palette is built only from 1 to 256 colours; otherwise NewImage picks one.
        if (format != ifTrueColor && !colors.empty() && colors.size() <= 256) {
            palette.palVersion = 0x0300;
            palette.palNumEntries = std::uint16_t(colors.size());
            for (std::size_t i = 0; i < colors.size(); ++i)
                palette.palPalEntry[i] = {std::uint8_t(qRed(colors[i])), std::uint8_t(qGreen(colors[i])),
                                          std::uint8_t(qBlue(colors[i])), 0};
        }
        NewImage(bitmap.Width(), bitmap.Height(), format, &palette, 0, 0);
        // True-colour bitmaps not already 24-bit are converted through a 32-bit QImage, pixel by
        // pixel.
        if (format == ifTrueColor && bitmap.PixelFormat() != pf24bit) {
            const QImage rgb = bitmap.ToImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < Height(); ++y) {
                const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
                std::uint8_t* row = GetScanLine(y);
                for (int x = 0; x < Width(); ++x)
                    SetPixelBc24(row, x, in[x] & 0xFFFFFF);
            }
        } else {
            // Rows are copied raw, at most the shorter of the two row lengths.
            const std::size_t bytes =
                std::min<std::size_t>(std::size_t(FRowBytes), bitmap.BytesPerScanLine());
            for (int y = 0; y < Height(); ++y)
                std::memcpy(GetScanLine(y), bitmap.ScanLine(y), bytes);
        }
        Changed();
        return;
    }
    // Any other graphic is drawn on a black true-colour image of its size.
    auto& other = const_cast<TGraphic&>(source);
    NewImage(other.Width(), other.Height(), ifTrueColor, nullptr, 0, 0);
    other.Draw(Canvas(), Rect(0, 0, Width(), Height()));
    // The drawing lands in the work image; Sync follows before the change is announced.
    Sync();
    Changed();
}

void TDibGraphic::AssignTo(TGraphic& dest) const {
    if (auto* dib = dynamic_cast<TDibGraphic*>(&dest)) {
        dib->Assign(*this);
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // Bitmaps always receive 24-bit pixels, drawn from this image.
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(Width(), Height());
        if (!IsEmpty())
            const_cast<TDibGraphic*>(this)->Draw(bitmap->Canvas(), Rect(0, 0, Width(), Height()));
        return;
    }
    throw EImagingError(std::string("Cannot assign a TDibGraphic to a ") + dest.ClassName());
}

std::string TDibGraphic::AsDib() const {
    if (IsEmpty())
        throw EImagingError("Graphic is empty");
    Sync();
    // The colour table is FPalette's entry count long, between the header and the pixels.
    const std::size_t colorBytes = std::size_t(FPalette.palNumEntries) * 4;
    std::string out(sizeof(BITMAPINFOHEADER) + colorBytes + FBits.size(), '\0');
    std::memcpy(out.data(), &FInfo.bmiHeader, sizeof(BITMAPINFOHEADER));
    std::memcpy(out.data() + sizeof(BITMAPINFOHEADER), FInfo.bmiColors.data(), colorBytes);
    std::memcpy(out.data() + sizeof(BITMAPINFOHEADER) + colorBytes, FBits.data(), FBits.size());
    return out;
}

void TDibGraphic::AssignFromDib(const void* data, std::size_t size) {
    auto invalid = [] { throw EImagingError("Invalid HDIB"); };
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    BITMAPINFOHEADER h;
    if (data == nullptr || size < sizeof h)
        invalid();
    std::memcpy(&h, bytes, sizeof h);
    const int bits = h.biBitCount;
    // The most negative height is refused because std::abs of it would overflow.
    if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == std::numeric_limits<std::int32_t>::min() || h.biPlanes != 1)
        invalid();
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        invalid();
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32)))
        invalid();
    const int height = std::abs(h.biHeight);
    int colors = 0;
    // A colour count of 0 or above 2^bits means the full table: 8 bits gives 256 entries, 1024
    // bytes.
    if (bits <= 8)
        colors = (h.biClrUsed == 0 || h.biClrUsed > (1u << bits)) ? (1 << bits) : int(h.biClrUsed);
    else if (h.biCompression == BI_BITFIELDS)
        colors = 3; // the three channel masks
    const std::size_t colorOffset = h.biSize;
    const std::uint64_t rowBytes = DibRowBytes(h.biWidth, bits);
    const std::uint64_t pixelOffset = colorOffset + std::uint64_t(colors) * 4;
    // Checked in 64 bits so a huge height cannot wrap. An 8-bit block with a 40-byte header has
    // its pixels at 40 + 256 * 4 = 1064.
    if (rowBytes == 0 || pixelOffset + rowBytes * std::uint64_t(height) > size)
        invalid();
    const auto* table = reinterpret_cast<const RGBQUAD*>(bytes + colorOffset);
    // A resolution that is missing or beyond 65535 dpi becomes 0, which NewImage takes as 96.
    auto dpiOf = [](std::int32_t ppm) -> std::uint16_t {
        if (ppm <= 0)
            return 0;
        const std::int64_t dpi = Round(ppm / PelsPerMeterPerDpi);
        return dpi > 65535 ? 0 : std::uint16_t(dpi);
    };
    // Every depth above 8 bits becomes a true-colour image.
    const TImageFormat format = bits > 8 ? ifTrueColor : BitCountToImageFormat(bits == 24 ? 24 : bits);
    TMaxLogPalette palette;
    if (bits <= 8) {
        palette.palVersion = 0x0300;
        palette.palNumEntries = std::uint16_t(colors);
        for (int i = 0; i < colors; ++i) {
            RGBQUAD q;
            // Copied out, so the table is never read through a possibly misaligned pointer.
            std::memcpy(&q, table + i, sizeof q);
            palette.palPalEntry[std::size_t(i)] = {q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
        }
    }
    NewImage(h.biWidth, height, format, bits <= 8 ? &palette : nullptr, dpiOf(h.biXPelsPerMeter),
             dpiOf(h.biYPelsPerMeter));
    const std::uint8_t* pixels = bytes + pixelOffset;
    if (bits == 16 || bits == 32) {
        BITMAPINFOHEADER top = h;
        top.biSize = sizeof top;
        std::vector<RGBQUAD> masks(static_cast<std::size_t>(colors));
        if (colors > 0)
            std::memcpy(masks.data(), table, masks.size() * sizeof(RGBQUAD));
        const QImage rgb = DibToImage(top, masks.empty() ? nullptr : masks.data(), pixels);
        // The image is left empty when the 16- or 32-bit pixels cannot be converted.
        if (rgb.isNull()) {
            Clear();
            invalid();
        }
        for (int y = 0; y < height; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            std::uint8_t* row = GetScanLine(y);
            for (int x = 0; x < Width(); ++x)
                SetPixelBc24(row, x, in[x] & 0xFFFFFF);
        }
    } else {
        for (int y = 0; y < height; ++y) {
            // Row y counted from the top, in a bottom-up or top-down block.
            const int stored = h.biHeight > 0 ? height - 1 - y : y;
            std::memcpy(GetScanLine(y), pixels + std::size_t(stored) * rowBytes, std::size_t(rowBytes));
        }
    }
    Changed();
}

// ---- frames ----

TDibGraphic& TDibGraphic::GetFrame(int n) const {
    // Frames count from 1.
    if (n < 1 || n > GetFrameCount())
        throw EImagingError("Frame " + std::to_string(n) + " does not exist");
    return *FFrames[std::size_t(n - 1)];
}

void TDibGraphic::SetCurrentFrame(int n) {
    // Asking for the frame already shown does nothing.
    if (n == FCurrentFrame)
        return;
    TDibGraphic& frame = GetFrame(n);
    Assign(frame);
    Changed();
    // Lets the screen show the frame before the caller goes on.
    if (QCoreApplication::instance() != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
    // Set last, so a failed Assign leaves the previous number.
    FCurrentFrame = n;
}

void TDibGraphic::SetAnimated(bool value) {
    FAnimated = value;
    UpdateTimer();
}

void TDibGraphic::UpdateTimer() {
    // The timer runs only while animated and frames exist; it is created once and restarted after
    // that.
    const bool run = FAnimated && !FFrames.empty();
    if (!run) {
        if (FTimer)
            FTimer->stop();
        return;
    }
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { AnimateTimer(); });
    }
    FTimer->start(AnimationInterval);
}

void TDibGraphic::AnimateTimer() {
    if (FFrames.empty())
        return;
    // Stopped while the frame changes, since SetCurrentFrame may process events and a running
    // timer could call this again inside it.
    if (FTimer)
        FTimer->stop();
    try {
        // Wraps to frame 1 after the last one or when none is current: with 3 frames, 3 goes to 1.
        SetCurrentFrame(FCurrentFrame >= 1 && FCurrentFrame < GetFrameCount() ? FCurrentFrame + 1 : 1);
    } catch (...) {
        // The timer goes on; a frame that cannot be shown is skipped.
    }
    if (FAnimated) {
        if (!FTimer) {
            FTimer = std::make_unique<QTimer>();
            QObject::connect(FTimer.get(), &QTimer::timeout, [this] { AnimateTimer(); });
        }
        FTimer->start(AnimationInterval);
    }
}

// ---- free routines ----

void MoveInOwnDepth(TDibGraphic& image, TBitmap& bitmap) {
    const int bits = GetBitDepth(image.ImageFormat());
    // Empty images go through AssignTo; the others hand their pixel block over at their own depth,
    // leaving the image empty.
    if (image.IsEmpty() || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) {
        image.AssignTo(bitmap);
        return;
    }
    std::vector<QRgb> palette;
    if (bits != 24) {
        const BITMAPINFO* info = image.GetBitmapInfo();
        const RGBQUAD* colours = DibColors(info);
        const int count = colours != nullptr ? DibColorCount(info->bmiHeader) : 0;
        // The palette is cut to the header's colour count and to 2^bits entries.
        for (int i = 0; i < count && i < (1 << bits); ++i)
            palette.push_back(qRgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue));
    }
    const int width = image.Width(), height = image.Height();
    bitmap.TakeDibRows(width, height,
                       bits == 1   ? pf1bit
                       : bits == 4 ? pf4bit
                       : bits == 8 ? pf8bit
                                   : pf24bit,
                       palette, image.TakeBits());
}

// Compares colours through GetRGB, so images of different formats or palettes with the same
// colours are identical.
bool GraphicsIdentical(const TDibGraphic& a, const TDibGraphic& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetRGB(x, y) != b.GetRGB(x, y))
                return false;
    return true;
}

void SwapRBOnScanLine(std::uint8_t* row, int byteCount) {
    // Swaps the first and third byte of each 3-byte pixel; a trailing group shorter than three
    // bytes is left alone.
    for (int i = 0; i + 2 < byteCount; i += 3)
        std::swap(row[i], row[i + 2]);
}

} // namespace kx
