/*
 * Maps 24-bit pictures onto palettes of at most 256 colours. Reduce is the path data takes: a
 * TDIBReader turns the source into 24-bit rows, a palette is chosen and handed to a colour lookup,
 * and an engine walks each row in serpentine order, turning colours into palette indices. A
 * TDIBWriter collects the indices in a device-independent buffer, and its destructor loads that
 * buffer back into the 8-bit result. The engine must get the rows in order, with NextLine after
 * each one, because the Floyd-Steinberg engine carries its error from row to row in place.
 */
#include "html/images/Dither.h"

#include "imaging/codecs/GifColorReduction.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>

namespace kx::dither {

namespace {

// Bits per pixel of the formats the writer can build; any other format is refused with the
// invalid-pixel-format error.
int BitsOf(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf24bit:
        return 24;
    default:
        throw GIFException(dithermsg::SInvalidPixelFormat);
    }
}

// Only the red, green and blue of each entry are kept, and a count above 256 is cut to 256.
std::unique_ptr<TLogPalette> FromMaxLogPalette(const TMaxLogPalette& p) {
    auto palette = std::make_unique<TLogPalette>();
    for (int i = 0; i < p.palNumEntries && i < 256; ++i) {
        const TPaletteEntry& e = p.palPalEntry[std::size_t(i)];
        palette->Entries.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
    }
    return palette;
}

// The reverse conversion: a null palette gives zero entries, more than 256 entries are cut to 256,
// and each entry's flags byte is 0.
TMaxLogPalette ToMaxLogPalette(const TLogPalette* palette) {
    TMaxLogPalette p;
    p.palVersion = 0x0300;
    const std::size_t n = palette ? std::min<std::size_t>(palette->Entries.size(), 256) : 0;
    p.palNumEntries = std::uint16_t(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QRgb c = palette->Entries[i];
        p.palPalEntry[i] = {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c)), 0};
    }
    return p;
}

// The 256-entry palette of the picture's own colours around the 20 system colours: those take
// entries 0-9 and 246-255, the octree's colours from entry 10 (entries it does not fill stay black).
std::unique_ptr<TLogPalette> OptimizedPalette(TDIBReader& reader, int width, int height) {
    auto system = FromMaxLogPalette(*Windows20Palette());
    auto palette = std::make_unique<TLogPalette>();
    palette->Entries.assign(256, qRgb(0, 0, 0));
    for (int i = 0; i < 10; ++i) {
        palette->Entries[std::size_t(i)] = system->Entries[std::size_t(i)];
        palette->Entries[std::size_t(246 + i)] = system->Entries[std::size_t(10 + i)];
    }
    // The quantizer may hold at most 236 colours, the room between the two halves of the system
    // colours. The rows are 24-bit with blue first, so red is byte 3x+2.
    TColorQuantizer quantizer(236, 8);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = reader.ScanLine(y);
        for (int x = 0; x < width; ++x)
            quantizer.AddColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    const std::vector<QRgb> colors = quantizer.Colors();
    // With fewer than 236 colours, the entries left over stay black; colours beyond 236 are not
    // taken.
    for (std::size_t i = 0; i < colors.size() && i < 236; ++i)
        palette->Entries[10 + i] = colors[i];
    return palette;
}

std::unique_ptr<TBitmap> Reduce(TBitmap& bitmap, TColorReduction reduction, TDitherMode mode,
                                const TLogPalette* myPalette) {
    auto result = std::make_unique<TBitmap>();
    if (reduction == rmNone) {
        result->Assign(bitmap);
        result->SetPixelFormat(pf24bit);
        return result;
    }
    const int width = bitmap.Width(), height = bitmap.Height();
    result->SetPixelFormat(pf8bit);
    result->SetSize(width, height);
    // Made before the palette, because rmQuantizeWindows reads the 24-bit rows to build it; this
    // also converts bitmap itself to 24 bits.
    TDIBReader reader(bitmap, pf24bit);

    std::unique_ptr<TLogPalette> palette;
    switch (reduction) {
    case rmWindows20:
        palette = FromMaxLogPalette(*Windows20Palette());
        break;
    case rmNetscape:
        palette = WebPalette();
        break;
    case rmMyPalette:
        // For rmMyPalette without a palette, or with an empty one, no palette is set, and the
        // lookup gets null, which becomes zero entries.
        if (myPalette && !myPalette->Entries.empty())
            palette = std::make_unique<TLogPalette>(*myPalette);
        break;
    case rmQuantizeWindows:
        palette = OptimizedPalette(reader, width, height);
        break;
    case rmWindows256:
        // The standard palette of a 256-colour display.
        palette = FromMaxLogPalette(*WindowsHalftonePalette());
        break;
    case rmNone:
        break;
    }
    // The palette goes into the result before the writer exists, because the writer copies the
    // bitmap's palette into its colour table when it is first asked for a row.
    if (palette)
        result->SetPalette(palette->Entries);

    std::unique_ptr<TColorLookup> lookup;
    if (reduction == rmNetscape)
        lookup = std::make_unique<TNetscapeColorLookup>(palette.get());
    else
        lookup = std::make_unique<TFastColorLookup>(palette.get());
    // With no colours to match, the result is returned with its size and palette set but no writer
    // made, so its pixels are never written.
    if (lookup->Colors() == 0)
        return result;
    std::unique_ptr<TDitherEngine> engine;
    // Any mode but dmFloydSteinberg takes the nearest colour without carrying an error.
    if (mode == dmFloydSteinberg)
        engine = std::make_unique<TFloydSteinbergEngine>(width, *lookup);
    else
        engine = std::make_unique<TDitherEngine>(width, *lookup);

    // The writer's destructor, which runs as this function returns, is what loads the written
    // indices back into result.
    TDIBWriter writer(*result, pf8bit);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = reader.ScanLine(y);
        std::uint8_t* out = writer.ScanLine(y);
        // Each Dither call moves the engine's column one step in its direction, so this loop
        // covers the row from the side the engine starts on and stops once the column leaves
        // 0..width-1. For example, width 4 on an odd row gives columns 3, 2, 1, 0, and then -1
        // ends the row. The matched colour in r, g, b is not used here.
        while (engine->Column() >= 0 && engine->Column() < width) {
            const int x = engine->Column();
            std::uint8_t r, g, b;
            out[x] = std::uint8_t(engine->Dither(in[3 * x + 2], in[3 * x + 1], in[3 * x], r, g, b));
        }
        // This also reverses the direction for the next row.
        engine->NextLine();
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Readers and writers

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat) : TDIB(bitmap, pixelFormat) {
    // Converts the caller's bitmap itself, so it stays in this format after reading.
    FBitmap.SetPixelFormat(pixelFormat);
}

// The rows are the bitmap's own, top row first.
std::uint8_t* TDIBReader::ScanLine(int row) {
    return FBitmap.ScanLine(row);
}

TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat) : TDIB(bitmap, pixelFormat) {}

// When no row was ever asked for, nothing was written and the bitmap is left alone.
TDIBWriter::~TDIBWriter() {
    if (!FHasDIB)
        return;
    // Back into the bitmap as a BMP file: file header, info block, bits.
    try {
        // The 14-byte file header comes first: "BM", then the total size, a zero reserved word and
        // the offset of the bits, each four bytes with the low byte first. For an 8-bit writer
        // with a 40-byte header and 256 four-byte table entries, the offset is 14 + 1064 = 1078.
        const std::uint32_t offset = 14 + std::uint32_t(FInfo.size());
        const std::uint32_t total = offset + std::uint32_t(FBits.size());
        std::string file = "BM";
        for (std::uint32_t v : {total, 0u, offset})
            for (int shift = 0; shift < 32; shift += 8)
                file += char(v >> shift);
        file.append(reinterpret_cast<const char*>(FInfo.data()), FInfo.size());
        file.append(reinterpret_cast<const char*>(FBits.data()), FBits.size());
        FBitmap.LoadFromBmp(file);
    } catch (...) {
        // A writer that ends during an error leaves the bitmap as it was.
    }
}

// Runs on the first ScanLine. It refuses an empty bitmap, sizes the header and colour table,
// allocates the bits once the allocation limit allows them, and copies in the bitmap's current
// pixels and palette, so rows never written keep what the bitmap held.
void TDIBWriter::CreateDIB() {
    if (FBitmap.Empty())
        throw GIFException(dithermsg::sInvalidBitmap);
    const int bits = BitsOf(FPixelFormat);
    BITMAPINFOHEADER header;
    header.biWidth = FBitmap.Width();
    header.biHeight = FBitmap.Height();
    header.biPlanes = 1;
    header.biBitCount = std::uint16_t(bits);
    const std::size_t rowBytes = DibRowBytes(header.biWidth, bits);
    header.biSizeImage = std::uint32_t(rowBytes * std::size_t(header.biHeight));
    // 1-, 4- and 8-bit buffers get a table of 2, 16 or 256 entries; 24-bit buffers get none.
    const int tableEntries = bits <= 8 ? 1 << bits : 0;
    FInfo.assign(sizeof(BITMAPINFOHEADER) + std::size_t(tableEntries) * sizeof(RGBQUAD), 0);
    std::memcpy(FInfo.data(), &header, sizeof header);
    if (!FitsAllocationLimit(header.biSizeImage))
        throw EOutOfMemory(dithermsg::sOutOfMemDIB);
    FBits.assign(header.biSizeImage, 0);

    // The bitmap's pixels at the writer's format, bottom row first.
    TBitmap copy;
    // The conversion is made on a copy, so the writer's bitmap keeps its format until the
    // destructor loads the buffer back.
    copy.Assign(FBitmap);
    try {
        copy.SetPixelFormat(FPixelFormat);
    } catch (const Exception&) {
        throw GIFException(dithermsg::sDIBCreate);
    }
    // DIB rows are stored bottom first: bitmap row y goes to buffer row height-1-y, and no more
    // than one padded buffer row is copied.
    for (int y = 0; y < header.biHeight; ++y)
        std::memcpy(FBits.data() + std::size_t(header.biHeight - 1 - y) * rowBytes, copy.ScanLine(y),
                    std::min(rowBytes, copy.BytesPerScanLine()));
    auto* table = reinterpret_cast<RGBQUAD*>(FInfo.data() + sizeof(BITMAPINFOHEADER));
    const std::vector<QRgb>& palette = FBitmap.Palette();
    // Palette entries beyond the table's size are left out, and table entries beyond the palette
    // stay zero; each RGBQUAD is stored blue first.
    const int n = std::min<int>(int(palette.size()), tableEntries);
    for (int i = 0; i < n; ++i) {
        const QRgb c = palette[std::size_t(i)];
        table[i] = {std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c)), 0};
    }
    FHasDIB = true;
}

// The same bottom-first mapping as CreateDIB: with height 10, row 0 is the buffer's last row, at
// offset 9 × rowBytes.
std::uint8_t* TDIBWriter::ScanLine(int row) {
    if (!FHasDIB)
        CreateDIB();
    if (FBits.empty())
        throw GIFException(dithermsg::sNoDIB);
    const int height = Header().biHeight;
    if (row < 0 || row >= height)
        throw EInvalidGraphicOperation(dithermsg::SScanLine);
    const std::size_t rowBytes = DibRowBytes(Header().biWidth, Header().biBitCount);
    return FBits.data() + std::size_t(height - 1 - row) * rowBytes;
}

// ---------------------------------------------------------------------------------------------
// Lookups

TFastColorLookup::TFastColorLookup(const TLogPalette* palette) : TColorLookup(0) {
    // The palette reaches the library in its log-palette form, and the colour count is whatever
    // the library's lookup reports; Reduce checks that count before dithering.
    const TMaxLogPalette p = ToMaxLogPalette(palette);
    FLookup = std::make_unique<kx::TFastColorLookup>(&p);
    FColors = FLookup->Colors();
}

TFastColorLookup::~TFastColorLookup() = default;

int TFastColorLookup::Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                             std::uint8_t& g, std::uint8_t& b) {
    return FLookup->MatchColor(red, green, blue, r, g, b);
}

// The palette argument is ignored, and the count is the fixed 216.
TNetscapeColorLookup::TNetscapeColorLookup(const TLogPalette*)
    : TColorLookup(216), FLookup(std::make_unique<kx::TNetscapeColorLookup>()) {}

TNetscapeColorLookup::~TNetscapeColorLookup() = default;

int TNetscapeColorLookup::Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                 std::uint8_t& g, std::uint8_t& b) {
    return FLookup->MatchColor(red, green, blue, r, g, b);
}

// ---------------------------------------------------------------------------------------------
// Engines

int TDitherEngine::Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                          std::uint8_t& g, std::uint8_t& b) {
    // Nearest colour only: no error is carried, and the column moves one step in the current
    // direction.
    const int index = FLookup.Lookup(red, green, blue, r, g, b);
    FColumn += FDirection;
    return index;
}

// Odd rows start at the right end, with direction -1 and column width-1; even rows start at column
// 0.
void TDitherEngine::NextLine() {
    FDirection = -FDirection;
    FColumn = FDirection == 1 ? 0 : FWidth - 1;
}

TFloydSteinbergEngine::TFloydSteinbergEngine(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
    // Each channel's line has one extra entry at each end, so reading one entry ahead of the first
    // or last pixel stays inside the line: pixel x is kept at entry x+1.
    for (auto& line : FErrors)
        line.assign(std::size_t(std::max(width, 0) + 2), 0);
    FPosition = 0;
}

int TFloydSteinbergEngine::Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                  std::uint8_t& g, std::uint8_t& b) {
    const std::uint8_t in[3] = {red, green, blue};
    std::uint8_t value[3];
    for (int c = 0; c < 3; ++c) {
        // Entry FPosition+FDirection holds what the previous row passed down to this pixel, and
        // FCurrent holds the 7 sixteenths from the pixel before it in this row. With an error of
        // 16 on the pixel before and nothing from above, (0 + 112 + 8) / 16 gives 7.
        const int ahead = FErrors[std::size_t(c)][std::size_t(FPosition + FDirection)];
        // Division toward zero, as the error sums may be negative.
        const int v = in[c] + (ahead + FCurrent[std::size_t(c)] + 8) / 16;
        value[c] = std::uint8_t(std::clamp(v, 0, 255));
    }
    const int index = FLookup.Lookup(value[0], value[1], value[2], r, g, b);
    const std::uint8_t got[3] = {r, g, b};
    // The error is the clamped value less the palette colour actually chosen. Entries behind the
    // position are rewritten for the next row while those ahead still hold this row's. Entry
    // FPosition gets the pixel below-behind's running sum plus its 3 sixteenths, which completes
    // it. FBelowPrev becomes 1 from the previous pixel plus 5 from this one, FBelow keeps the 1
    // for below-ahead, and FCurrent keeps the 7 for the next pixel.
    for (int c = 0; c < 3; ++c) {
        const int e = value[c] - got[c];
        std::vector<int>& line = FErrors[std::size_t(c)];
        line[std::size_t(FPosition)] = FBelowPrev[std::size_t(c)] + 3 * e;
        FBelowPrev[std::size_t(c)] = FBelow[std::size_t(c)] + 5 * e;
        FBelow[std::size_t(c)] = e;
        FCurrent[std::size_t(c)] = 7 * e;
    }
    FPosition += FDirection;
    FColumn += FDirection;
    return index;
}

void TFloydSteinbergEngine::NextLine() {
    // The last pixel's running sum is stored for the pixel below it, since no further pixel adds 3
    // sixteenths to it; nothing carries along the row into the next one.
    for (int c = 0; c < 3; ++c) {
        FErrors[std::size_t(c)][std::size_t(FPosition)] = FBelowPrev[std::size_t(c)];
        FCurrent[std::size_t(c)] = FBelow[std::size_t(c)] = FBelowPrev[std::size_t(c)] = 0;
    }
    TDitherEngine::NextLine();
    // Going left, the first pixel (column width-1) sits at entry width and is read as FPosition-1
    // from width+1.
    FPosition = FDirection == 1 ? 0 : FWidth + 1;
}

// ---------------------------------------------------------------------------------------------
// Quantizer, palettes, reduction

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : FQuantizer(std::make_unique<kx::TColorQuantizer>(maxColors, colorBits)) {}

TColorQuantizer::~TColorQuantizer() = default;

void TColorQuantizer::AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    FQuantizer->AddColor(red, green, blue);
}

// Converted in the order the library returns the colours.
std::vector<QRgb> TColorQuantizer::Colors() const {
    std::vector<QRgb> colors;
    for (const TGIFColor& c : FQuantizer->Colors())
        colors.push_back(qRgb(c.Red, c.Green, c.Blue));
    return colors;
}

std::unique_ptr<TLogPalette> WebPalette() {
    return FromMaxLogPalette(*kx::WebPalette());
}

std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, TColorReduction colorReduction,
                                      TDitherMode ditherMode) {
    // rmMyPalette reduces to a copy of the engine's palette, held for the length of the call.
    const auto mine = CopyPalette(ThePalette());
    return Reduce(bitmap, colorReduction, ditherMode, mine.get());
}

std::unique_ptr<TBitmap> GetBitmap(const TGraphic* source, int colorBits, const TLogPalette* palette) {
    // Any graphic that is not a bitmap, and any empty bitmap, gives nullptr.
    const auto* bitmap = dynamic_cast<const TBitmap*>(source);
    if (!bitmap || bitmap->Empty())
        return nullptr;
    // A device-format bitmap is copied without any reduction.
    if (bitmap->PixelFormat() == pfDevice) {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(*bitmap);
        return copy;
    }
    // Reduced from a copy because Reduce's reader converts the bitmap it reads to 24 bits, which
    // must not happen to the const source. For example, colorBits 4 chooses rmWindows20, while 8
    // chooses rmMyPalette with the given palette.
    TBitmap work;
    work.Assign(*bitmap);
    return Reduce(work, colorBits < 8 ? rmWindows20 : rmMyPalette, dmFloydSteinberg, palette);
}

std::unique_ptr<TBitmap> GetBitmap(const TGraphic* source) {
    return GetBitmap(source, ColorBits(), ThePalette());
}

} // namespace kx::dither
