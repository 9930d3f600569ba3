/*
 * Builds fixed and octree-quantized palettes and maps 24-bit pixels to palette indexes, with or
 * without error diffusion. ReduceColors ties the parts together: it picks or builds a palette for
 * the method, picks a lookup that turns a colour into an index of that palette, wraps the lookup
 * in a ditherer for the dither mode, and walks the bitmap row by row in the ditherer's serpentine
 * order, writing indexes into a new 8-bit bitmap. A ditherer keeps state across calls (column,
 * direction and the error rows ahead), so pixels must be mapped in the order Column() gives, with
 * EndRow after each row. The octree quantizer takes colours one pixel at a time and merges its
 * deepest nodes whenever the leaf count passes the colour limit.
 */
#include "imaging/codecs/GifColorReduction.h"

#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// Stored in the flags of the grey and monochrome palette entries; the other fixed palettes leave
// flags at 0.
constexpr std::uint8_t PC_NOCOLLAPSE = 4;

// The reserved colours of a palette display.
constexpr TGIFColor SystemColors[20] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                        {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                        {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Fills only the palette header; callers set each entry with SetEntry, up to count.
std::unique_ptr<TMaxLogPalette> NewPalette(int count) {
    auto p = std::make_unique<TMaxLogPalette>();
    p->palVersion = 0x0300;
    p->palNumEntries = std::uint16_t(count);
    return p;
}

void SetEntry(TMaxLogPalette& p, int i, std::uint8_t r, std::uint8_t g, std::uint8_t b,
              std::uint8_t flags = 0) {
    p.palPalEntry[std::size_t(i)] = {r, g, b, flags};
}

} // namespace

// ---- palettes ----

std::unique_ptr<TMaxLogPalette> WebPalette() {
    // Entry 36*r + 6*g + b holds (51r, 51g, 51b); since 51*5 = 255 the six steps run 0..255.
    // TNetscapeColorLookup returns indexes in this same order.
    auto p = NewPalette(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                SetEntry(*p, 36 * r + 6 * g + b, std::uint8_t(51 * r), std::uint8_t(51 * g),
                         std::uint8_t(51 * b));
    return p;
}

std::unique_ptr<TMaxLogPalette> GrayScalePalette() {
    auto p = NewPalette(256);
    for (int i = 0; i < 256; ++i)
        SetEntry(*p, i, std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), PC_NOCOLLAPSE);
    return p;
}

std::unique_ptr<TMaxLogPalette> MonochromePalette() {
    auto p = NewPalette(2);
    SetEntry(*p, 0, 0, 0, 0, PC_NOCOLLAPSE);
    SetEntry(*p, 1, 255, 255, 255, PC_NOCOLLAPSE);
    return p;
}

std::unique_ptr<TMaxLogPalette> WindowsGrayPalette() {
    auto p = NewPalette(4);
    const std::uint8_t grays[4] = {0, 128, 192, 255};
    for (int i = 0; i < 4; ++i)
        SetEntry(*p, i, grays[i], grays[i], grays[i], PC_NOCOLLAPSE);
    return p;
}

std::unique_ptr<TMaxLogPalette> Windows20Palette() {
    auto p = NewPalette(20);
    for (int i = 0; i < 20; ++i)
        SetEntry(*p, i, SystemColors[i].Red, SystemColors[i].Green, SystemColors[i].Blue);
    return p;
}

std::unique_ptr<TMaxLogPalette> WindowsHalftonePalette() {
    auto p = NewPalette(256);
    for (int i = 0; i < 10; ++i) {
        // The first ten reserved colours take entries 0..9 and the last ten take 246..255.
        SetEntry(*p, i, SystemColors[i].Red, SystemColors[i].Green, SystemColors[i].Blue);
        SetEntry(*p, 246 + i, SystemColors[10 + i].Red, SystemColors[10 + i].Green,
                 SystemColors[10 + i].Blue);
    }
    // 10 reserved + 216 web colours + 20 greys = 246, so n ends exactly where the upper reserved
    // colours begin.
    int n = 10;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                SetEntry(*p, n++, std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b));
    for (int i = 1; i <= 20; ++i) {
        // Greys strictly between black and white: i = 1 gives 255/21 = 12, i = 20 gives 5100/21 =
        // 242.
        const auto v = std::uint8_t(i * 255 / 21);
        SetEntry(*p, n++, v, v, v);
    }
    return p;
}

// ---- lookups ----

TFastColorLookup::TFastColorLookup(const TMaxLogPalette* palette)
    : TColorLookup(palette == nullptr ? 0 : std::min<int>(palette->palNumEntries, 256)), FInverse(32768, -1) {
    // A null palette gives FColors 0; more than 256 entries are cut to 256.
    for (int i = 0; i < FColors; ++i)
        FPalette.push_back(palette->palPalEntry[std::size_t(i)]);
    for (int i = 0; i < FColors; ++i) {
        const TPaletteEntry& e = FPalette[std::size_t(i)];
        // A 5-5-5 cell of the 32768-cell cache; when several entries fall in one cell, the lowest
        // index keeps it.
        const int cell = (e.peBlue >> 3) * 1024 + (e.peGreen >> 3) * 32 + (e.peRed >> 3);
        if (FInverse[std::size_t(cell)] == -1)
            FInverse[std::size_t(cell)] = std::int16_t(i);
    }
}

int TFastColorLookup::MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                 std::uint8_t& g, std::uint8_t& b) {
    // A pixel whose cell already holds an index gets that index with no search; otherwise every
    // entry is searched once and the winner is cached for the whole cell.
    const int cell = (blue >> 3) * 1024 + (green >> 3) * 32 + (red >> 3);
    int index = FInverse[std::size_t(cell)];
    if (index < 0) {
        // Starts above any reachable distance (at most 3 x 255 = 765), so entry 0 always sets the
        // first best.
        int best = 196608;
        index = 0;
        for (int i = 0; i < FColors; ++i) {
            const TPaletteEntry& e = FPalette[std::size_t(i)];
            const int d = std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
            if (d < best) {
                best = d;
                index = i;
            }
        }
        FInverse[std::size_t(cell)] = std::int16_t(index);
    }
    const TPaletteEntry& e = FPalette[std::size_t(index)];
    r = e.peRed;
    g = e.peGreen;
    b = e.peBlue;
    return index;
}

int TNetscapeColorLookup::MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                     std::uint8_t& g, std::uint8_t& b) {
    // Rounds each component to a step of 51, moving up from 48: red 47 gives (50)/51 = 0, red 48
    // gives 51/51 = 1 (51), red 255 gives 258/51 = 5.
    const int kr = (red + 3) / 51, kg = (green + 3) / 51, kb = (blue + 3) / 51;
    r = std::uint8_t(51 * kr);
    g = std::uint8_t(51 * kg);
    b = std::uint8_t(51 * kb);
    return 36 * kr + 6 * kg + kb;
}

int TGrayScaleLookup::MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                 std::uint8_t& g, std::uint8_t& b) {
    // The weights sum to 256, so y stays in 0..255: white gives 65280 >> 8 = 255.
    const int y = (29 * blue + 150 * green + 77 * red) >> 8;
    r = g = b = std::uint8_t(y);
    return y;
}

int TMonochromeLookup::MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                  std::uint8_t& g, std::uint8_t& b) {
    // The weighted sum is 256 times the grey of GrayScaleLookup: (100,100,100) gives 25600 and
    // maps to black, white gives 65280 and maps to white.
    if (29 * blue + 150 * green + 77 * red < 32513) {
        r = g = b = 0;
        return 0;
    }
    r = g = b = 255;
    return 1;
}

// ---- ditherers ----

int TDitherEngine::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                            std::uint8_t& g, std::uint8_t& b) {
    const int index = FLookup.MatchColor(red, green, blue, r, g, b);
    // Moving the column here is what ends the row: once it leaves 0..width-1, InRow turns false.
    FColumn += FDirection;
    return index;
}

void TDitherEngine::EndRow() {
    // Rows alternate left-to-right and right-to-left; the next row starts at whichever end it now
    // runs from.
    FDirection = -FDirection;
    FColumn = FDirection > 0 ? 0 : FWidth - 1;
}

TErrorDiffusionDitherer::TErrorDiffusionDitherer(int width, TColorLookup& lookup, int rows, int divisor,
                                                 std::vector<TDitherWeight> weights)
    : TDitherEngine(width, lookup), FDivisor(divisor), FMargin(0), FWeights(std::move(weights)) {
    // The margin is the widest column offset of the kernel, so a weight at any offset from column
    // 0 or width-1 lands inside the padded row.
    for (const TDitherWeight& w : FWeights)
        FMargin = std::max(FMargin, std::abs(w.Offset));
    for (auto& channel : FErrors)
        channel.assign(std::size_t(rows), std::vector<int>(std::size_t(width + 2 * FMargin), 0));
}

int TErrorDiffusionDitherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                      std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
    // Error cells are shifted by the margin so that negative kernel offsets stay inside the row.
    const int at = FColumn + FMargin;
    int v[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        const int e = FErrors[std::size_t(c)][0][std::size_t(at)];
        // Stored errors are sums of error x weight, so they are divided by the divisor here,
        // rounded: Floyd-Steinberg cell 70 gives (70 + 8) / 16 = 4.
        v[c] = std::clamp(v[c] + (e + FDivisor / 2) / FDivisor, 0, 255);
    }
    const int index = FLookup.MatchColor(std::uint8_t(v[0]), std::uint8_t(v[1]), std::uint8_t(v[2]), r, g, b);
    const int got[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
        SpreadError(c, at, v[c] - got[c]);
    FColumn += FDirection;
    return index;
}

void TErrorDiffusionDitherer::SpreadError(int channel, int at, int error) {
    if (error == 0)
        return;
    auto& rows = FErrors[std::size_t(channel)];
    for (const TDitherWeight& w : FWeights) {
        // Offsets follow the direction of travel, so on right-to-left rows the kernel is mirrored.
        const int x = at + w.Offset * FDirection;
        rows[std::size_t(w.Row)][std::size_t(x)] += error * w.Weight;
    }
}

void TErrorDiffusionDitherer::EndRow() {
    for (auto& rows : FErrors) {
        // The consumed current row is zeroed and reused as the new last row; the row below becomes
        // current, so errors sent there are read on the next row.
        std::vector<int> cleared = std::move(rows.front());
        std::fill(cleared.begin(), cleared.end(), 0);
        rows.erase(rows.begin());
        rows.push_back(std::move(cleared));
    }
    TDitherEngine::EndRow();
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 2, 16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}) {}

namespace {

// The weights of a 5-by-3 kernel in row order, zero weights left out.
std::vector<TDitherWeight> KernelWeights(const T5by3Ditherer::TKernel& kernel) {
    std::vector<TDitherWeight> weights;
    for (int row = 0; row < 3; ++row)
        for (int offset = -2; offset <= 2; ++offset)
            if (const int weight = kernel[std::size_t(row)][std::size_t(offset + 2)]; weight != 0)
                weights.push_back({row, offset, weight});
    return weights;
}

} // namespace

T5by3Ditherer::T5by3Ditherer(int width, TColorLookup& lookup, int divisor, const TKernel& kernel)
    : TErrorDiffusionDitherer(width, lookup, 3, divisor, KernelWeights(kernel)) {}

TStuckiDitherer::TStuckiDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 42, {{{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}}) {}

TSierraDitherer::TSierraDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 32, {{{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}}) {}

TJaJuNiDitherer::TJaJuNiDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 48, {{{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}}) {}

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 4, 200,
                              {{0, 2, 32},
                               {1, -3, 12},
                               {1, -1, 26},
                               {1, 1, 30},
                               {1, 3, 16},
                               {2, -2, 12},
                               {2, 0, 26},
                               {2, 2, 12},
                               {3, -3, 5},
                               {3, -1, 12},
                               {3, 1, 12},
                               {3, 3, 5}}) {}

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(
          width, lookup, 2, 32,
          {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}) {}

std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode mode, int width, TColorLookup& lookup) {
    switch (mode) {
    case dmNearest:
        // Nearest colour without error diffusion.
        return std::make_unique<TDitherEngine>(width, lookup);
    case dmFloydSteinberg:
        return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case dmStucki:
        return std::make_unique<TStuckiDitherer>(width, lookup);
    case dmSierra:
        return std::make_unique<TSierraDitherer>(width, lookup);
    case dmJaJuNI:
        return std::make_unique<TJaJuNiDitherer>(width, lookup);
    case dmSteveArche:
        return std::make_unique<TSteveArcheDitherer>(width, lookup);
    case dmBurkes:
        return std::make_unique<TBurkesDitherer>(width, lookup);
    }
    // Reached only for a value none of the cases name; ReduceColors then returns an empty bitmap.
    return nullptr;
}

// ---- octree quantizer ----

struct TColorQuantizer::TOctreeNode {
    bool Leaf = false;
    std::int64_t PixelCount = 0;
    std::int64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
    // Links non-leaf nodes of one level into FReducible; the newest node is the list head.
    TOctreeNode* Next = nullptr; // in the reducible list of its level
    std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : FMaxColors(std::max(maxColors, 1)), FColorBits(std::clamp(colorBits, 1, 8)) {}

TColorQuantizer::~TColorQuantizer() {
    // Deep trees are freed level by level without recursion limits mattering: depth is at most 9.
}

void TColorQuantizer::AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    auto make = [&](int level) {
        auto node = std::make_unique<TOctreeNode>();
        // Nodes at depth FColorBits are leaves; colorBits is clamped to 1..8, so the root is never
        // a leaf.
        if (level == FColorBits) {
            node->Leaf = true;
            ++FLeafCount;
        } else {
            // Every new inner node is pushed onto its level's list, where Reduce may later pick
            // it.
            node->Next = FReducible[std::size_t(level)];
            FReducible[std::size_t(level)] = node.get();
        }
        return node;
    };
    if (!FRoot)
        FRoot = make(0);
    TOctreeNode* node = FRoot.get();
    int level = 0;
    // A node merged by Reduce is a leaf too, so later colours of its subtree stop there and add to
    // its sums.
    while (!node->Leaf) {
        const int shift = 7 - level;
        // One bit per channel picks the child, most significant first: red 200, green 30, blue 255
        // at level 0 give 1*4 + 0*2 + 1 = 5.
        const int index = ((red >> shift) & 1) * 4 + ((green >> shift) & 1) * 2 + ((blue >> shift) & 1);
        auto& child = node->Children[std::size_t(index)];
        if (!child)
            child = make(level + 1);
        node = child.get();
        ++level;
    }
    ++node->PixelCount;
    node->RedSum += red;
    node->GreenSum += green;
    node->BlueSum += blue;
    // Keeps at most FMaxColors leaves after every pixel.
    while (FLeafCount > FMaxColors)
        Reduce();
}

void TColorQuantizer::Reduce() {
    int level = FColorBits - 1;
    // Takes the deepest level that still has an inner node; all of that node's children are then
    // leaves, because deeper inner nodes were already merged and taken off their lists.
    while (level > 0 && FReducible[std::size_t(level)] == nullptr)
        --level;
    TOctreeNode* node = FReducible[std::size_t(level)];
    if (node == nullptr)
        return;
    FReducible[std::size_t(level)] = node->Next;
    int children = 0;
    for (auto& child : node->Children) {
        if (!child)
            continue;
        node->PixelCount += child->PixelCount;
        node->RedSum += child->RedSum;
        node->GreenSum += child->GreenSum;
        node->BlueSum += child->BlueSum;
        child.reset();
        ++children;
    }
    node->Leaf = true;
    // n children become one leaf: merging 3 leaves lowers the count by 2.
    FLeafCount -= children - 1;
}

std::vector<TGIFColor> TColorQuantizer::Colors() const {
    std::vector<TGIFColor> colors;
    auto walk = [&](auto&& self, const TOctreeNode* node) -> void {
        // Leaves are visited depth first in child order 0..7, which gives the order of Colors().
        if (node->Leaf) {
            if (node->PixelCount > 0)
                colors.push_back({std::uint8_t(node->RedSum / node->PixelCount),
                                  std::uint8_t(node->GreenSum / node->PixelCount),
                                  std::uint8_t(node->BlueSum / node->PixelCount)});
            else
                colors.push_back({0, 0, 0});
            return;
        }
        for (const auto& child : node->Children)
            if (child)
                self(self, child.get());
    };
    if (FRoot)
        walk(walk, FRoot.get());
    return colors;
}

namespace {

std::unique_ptr<TMaxLogPalette> QuantizedPalette(const std::vector<TBitmap*>& bitmaps, int colors,
                                                 int colorBits, bool windows) {
    // With `windows` 236 colours are quantized, leaving 20 entries for the reserved colours.
    TColorQuantizer quantizer(windows ? 236 : colors, colorBits);
    for (TBitmap* bitmap : bitmaps) {
        if (bitmap == nullptr || bitmap->Empty())
            continue;
        // Converts the caller's bitmap in place so that each row is 3 bytes per pixel, blue first;
        // red is read at +2.
        bitmap->SetPixelFormat(pf24bit);
        for (int y = 0; y < bitmap->Height(); ++y) {
            const std::uint8_t* row = bitmap->ScanLine(y);
            for (int x = 0; x < bitmap->Width(); ++x)
                quantizer.AddColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        }
    }
    const std::vector<TGIFColor> found = quantizer.Colors();
    // Without `windows` the colour count is clamped to 1..256.
    auto palette = NewPalette(windows ? 256 : std::clamp(colors, 1, 256));
    if (windows) {
        for (int i = 0; i < 10; ++i) {
            SetEntry(*palette, i, SystemColors[i].Red, SystemColors[i].Green, SystemColors[i].Blue);
            SetEntry(*palette, 246 + i, SystemColors[10 + i].Red, SystemColors[10 + i].Green,
                     SystemColors[10 + i].Blue);
        }
        for (std::size_t i = 0; i < found.size() && i < 236; ++i)
            SetEntry(*palette, 10 + int(i), found[i].Red, found[i].Green, found[i].Blue);
    } else {
        // Stops at the palette size even if the tree holds more colours.
        for (std::size_t i = 0; i < found.size() && int(i) < palette->palNumEntries; ++i)
            SetEntry(*palette, int(i), found[i].Red, found[i].Green, found[i].Blue);
    }
    return palette;
}

} // namespace

std::unique_ptr<TMaxLogPalette> CreateOptimizedPaletteFromManyBitmaps(const std::vector<TBitmap*>& bitmaps,
                                                                      int colors, int colorBits,
                                                                      bool windows) {
    // A list of only null or empty bitmaps passes this check and gives a palette without quantized
    // colours.
    if (bitmaps.empty())
        throw GIFException(gifmsg::sInvalidBitmapList);
    return QuantizedPalette(bitmaps, colors, colorBits, windows);
}

std::unique_ptr<TMaxLogPalette> CreateOptimizedPaletteFromSingleBitmap(TBitmap& bitmap, int colors,
                                                                       int colorBits, bool windows) {
    return CreateOptimizedPaletteFromManyBitmaps({&bitmap}, colors, colorBits, windows);
}

// ---- ReduceColors ----

std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, TColorReduction colorReduction, TDitherMode ditherMode,
                                      int reductionBits, const TMaxLogPalette* customPalette) {
    auto result = std::make_unique<TBitmap>();
    if (colorReduction == rmNone) {
        // A 24-bit copy; the source bitmap is left in its format.
        result->Assign(bitmap);
        result->SetPixelFormat(pf24bit);
        return result;
    }
    if (bitmap.Empty())
        return result;
    // From here on the source bitmap itself is converted to 24 bits.
    bitmap.SetPixelFormat(pf24bit);
    std::unique_ptr<TMaxLogPalette> palette;
    switch (colorReduction) {
    case rmWindows20:
        palette = Windows20Palette();
        break;
    case rmWindows256:
        palette = WindowsHalftonePalette();
        break;
    case rmWindowsGray:
        palette = WindowsGrayPalette();
        break;
    case rmMonochrome:
        palette = MonochromePalette();
        break;
    case rmGrayScale:
        palette = GrayScalePalette();
        break;
    case rmNetscape:
        palette = WebPalette();
        break;
    case rmQuantize:
        palette =
            CreateOptimizedPaletteFromSingleBitmap(bitmap, 1 << std::clamp(reductionBits, 1, 8), 8, false);
        break;
    case rmQuantizeWindows:
        palette = CreateOptimizedPaletteFromSingleBitmap(bitmap, 256, 8, true);
        break;
    case rmPalette:
        // With no custom palette this default-built palette stays in use, and the Colors() check
        // below returns the empty bitmap if it has no entries.
        palette = std::make_unique<TMaxLogPalette>();
        if (customPalette != nullptr)
            *palette = *customPalette;
        break;
    default:
        return result;
    }
    std::unique_ptr<TColorLookup> lookup;
    switch (colorReduction) {
    // These three lookups compute the index arithmetically in the order of their fixed palettes;
    // every other method searches its palette.
    case rmMonochrome:
        lookup = std::make_unique<TMonochromeLookup>();
        break;
    case rmGrayScale:
        lookup = std::make_unique<TGrayScaleLookup>();
        break;
    case rmNetscape:
        lookup = std::make_unique<TNetscapeColorLookup>();
        break;
    default:
        lookup = std::make_unique<TFastColorLookup>(palette.get());
        break;
    }
    if (lookup->Colors() == 0)
        return result;
    // The ditherer covers one row width and is reused for every row, so its state runs across
    // rows.
    std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(ditherMode, bitmap.Width(), *lookup);
    if (!ditherer)
        return result;

    const int width = bitmap.Width(), height = bitmap.Height();
    result->SetPixelFormat(pf8bit);
    result->SetSize(width, height);
    // The colour table has 256 entries; those past the palette stay black.
    std::vector<QRgb> colors(256, qRgb(0, 0, 0));
    for (int i = 0; i < std::min<int>(palette->palNumEntries, 256); ++i) {
        const TPaletteEntry& e = palette->palPalEntry[std::size_t(i)];
        colors[std::size_t(i)] = qRgb(e.peRed, e.peGreen, e.peBlue);
    }
    result->SetPalette(colors);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = bitmap.ScanLine(y);
        std::uint8_t* out = result->ScanLine(y);
        // Column() gives x in serpentine order, so error diffusion sees pixels in the order it
        // spreads errors; input is read blue first.
        while (ditherer->InRow()) {
            const int x = ditherer->Column();
            std::uint8_t r, g, b;
            out[x] = std::uint8_t(ditherer->MapPixel(in[x * 3 + 2], in[x * 3 + 1], in[x * 3], r, g, b));
        }
        // Without this the column stays outside the row and every later row would be skipped.
        ditherer->EndRow();
    }
    return result;
}

} // namespace kx
