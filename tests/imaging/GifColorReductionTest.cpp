// Colour reduction: the lookups' rules, the ditherers' serpentine error diffusion, the octree
// quantizer and ReduceColors' palettes.
#include "imaging/codecs/GifColorReduction.h"

#include "GifTestSupport.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>
#include <set>

namespace kx {
namespace {

std::unique_ptr<TBitmap> Uniform(int width, int height, QRgb color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->AssignImage(image);
    return bitmap;
}

TEST(GifColorReduction, LookupsAndFixedPalettes) {
    std::uint8_t r, g, b;
    TNetscapeColorLookup web;
    EXPECT_EQ(web.MatchColor(200, 100, 30, r, g, b), 120);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{153, 102, 0}));
    TMonochromeLookup mono;
    EXPECT_EQ(mono.MatchColor(127, 127, 127, r, g, b), 0);
    EXPECT_EQ(mono.MatchColor(128, 128, 128, r, g, b), 1);
    TGrayScaleLookup gray;
    EXPECT_EQ(gray.MatchColor(255, 255, 255, r, g, b), 255);

    // Three entries at the same distance: the lowest index wins.
    TMaxLogPalette palette;
    palette.palNumEntries = 3;
    palette.palPalEntry[0] = {100, 0, 0, 0};
    palette.palPalEntry[1] = {0, 0, 0, 0};
    palette.palPalEntry[2] = {0, 0, 100, 0};
    TFastColorLookup fast(&palette);
    EXPECT_EQ(fast.MatchColor(40, 0, 60, r, g, b), 2);
    EXPECT_EQ(fast.MatchColor(50, 0, 50, r, g, b), 0);
    EXPECT_EQ(fast.MatchColor(100, 0, 0, r, g, b), 0);

    auto halftone = WindowsHalftonePalette();
    auto stock = Windows20Palette();
    EXPECT_EQ(halftone->palNumEntries, 256);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(halftone->palPalEntry[std::size_t(i)].peGreen, stock->palPalEntry[std::size_t(i)].peGreen);
        EXPECT_EQ(halftone->palPalEntry[std::size_t(246 + i)].peRed,
                  stock->palPalEntry[std::size_t(10 + i)].peRed);
    }
}

TEST(GifColorReduction, ReduceColorsByMethodAndDitherer) {
    auto orange = Uniform(4, 2, qRgb(200, 100, 30));
    auto reduced = ReduceColors(*orange, rmNetscape, dmNearest, 8, nullptr);
    ASSERT_EQ(reduced->PixelFormat(), pf8bit);
    EXPECT_EQ(reduced->ScanLine(1)[3], 120);
    EXPECT_EQ(reduced->Palette().size(), 256u);
    EXPECT_EQ(reduced->Palette()[120] & 0xFFFFFF, qRgb(153, 102, 0) & 0xFFFFFF);
    EXPECT_EQ(reduced->Palette()[255] & 0xFFFFFF, 0u);

    // A uniform 50 % grey dithers to a mix; each ditherer keeps the mean near grey.
    for (TDitherMode mode : {dmFloydSteinberg, dmStucki, dmSierra, dmJaJuNI, dmSteveArche, dmBurkes}) {
        auto grey = Uniform(40, 40, qRgb(128, 128, 128));
        auto dithered = ReduceColors(*grey, rmMonochrome, mode, 8, nullptr);
        int white = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                white += dithered->ScanLine(y)[x];
        EXPECT_GT(white, 1600 * 40 / 100) << int(mode);
        EXPECT_LT(white, 1600 * 60 / 100) << int(mode);
    }
    auto nearest = Uniform(8, 8, qRgb(128, 128, 128));
    auto flat = ReduceColors(*nearest, rmMonochrome, dmNearest, 8, nullptr);
    EXPECT_EQ(flat->ScanLine(7)[7], 1);

    // Serpentine rows: the second row runs right to left, so it mirrors the first's error pattern.
    TMonochromeLookup mono;
    TFloydSteinbergDitherer ditherer(3, mono);
    std::uint8_t r, g, b;
    std::vector<int> columns;
    for (int row = 0; row < 2; ++row) {
        while (ditherer.InRow()) {
            columns.push_back(ditherer.Column());
            ditherer.MapPixel(100, 100, 100, r, g, b);
        }
        ditherer.EndRow();
    }
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 2, 1, 0}));

    // The octree palette has the asked number of entries.
    TBitmap many;
    many.SetPixelFormat(pf24bit);
    many.AssignImage(test::TestPicture(50, 40, 1000));
    auto quantized = ReduceColors(many, rmQuantize, dmNearest, 3, nullptr);
    std::set<int> used;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            used.insert(quantized->ScanLine(y)[x]);
    EXPECT_LE(*used.rbegin(), 7);
    auto windows = CreateOptimizedPaletteFromSingleBitmap(many, 256, 8, true);
    auto stock = Windows20Palette();
    EXPECT_EQ(windows->palPalEntry[9].peBlue, stock->palPalEntry[9].peBlue);
    EXPECT_EQ(windows->palPalEntry[255].peRed, stock->palPalEntry[19].peRed);
    EXPECT_THROW(CreateOptimizedPaletteFromManyBitmaps({}, 8, 8, false), GIFException);

    // No palette, or an unknown method: an empty bitmap; rmNone a true-colour copy.
    EXPECT_TRUE(ReduceColors(many, rmPalette, dmNearest, 8, nullptr)->Empty());
    EXPECT_TRUE(ReduceColors(many, TColorReduction(42), dmNearest, 8, nullptr)->Empty());
    EXPECT_TRUE(ReduceColors(many, rmNetscape, TDitherMode(42), 8, nullptr)->Empty());
    EXPECT_EQ(ReduceColors(many, rmNone, dmNearest, 8, nullptr)->PixelFormat(), pf24bit);
}

// Each ditherer's kernel, seen through one error: every pixel is 0 but one pixel of 255 red in
// the first row at column 3, which the lookup maps to black; every other colour maps to itself,
// so the red each later pixel brings to the lookup is the share of the 255 that reached it,
// (255 w + divisor / 2) / divisor. The second row runs right to left; the shares stay where the
// kernel put them.
TEST(GifColorReduction, KernelsSpreadTheErrorByTheirWeights) {
    struct TIdentityButOne : TColorLookup {
        TIdentityButOne() : TColorLookup(256) {}
        int MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                       std::uint8_t& g, std::uint8_t& b) override {
            const bool first = !FSeen && red == 255;
            FSeen = FSeen || first;
            r = first ? 0 : red;
            g = green;
            b = blue;
            return 0;
        }
        bool FSeen = false;
    };
    using TPicture = std::array<std::array<int, 7>, 4>; // rows below, columns 0..6 (the error at 3)
    struct TCase {
        TDitherMode Mode;
        int Divisor;
        TPicture Weights;
    } cases[] = {
        {dmFloydSteinberg, 16, {{{0, 0, 0, 0, 7, 0, 0}, {0, 0, 3, 5, 1, 0, 0}}}},
        {dmStucki, 42, {{{0, 0, 0, 0, 8, 4, 0}, {0, 2, 4, 8, 4, 2, 0}, {0, 1, 2, 4, 2, 1, 0}}}},
        {dmSierra, 32, {{{0, 0, 0, 0, 5, 3, 0}, {0, 2, 4, 5, 4, 2, 0}, {0, 0, 2, 3, 2, 0, 0}}}},
        {dmJaJuNI, 48, {{{0, 0, 0, 0, 7, 5, 0}, {0, 3, 5, 7, 5, 3, 0}, {0, 1, 3, 5, 3, 1, 0}}}},
        {dmSteveArche,
         200,
         {{{0, 0, 0, 0, 0, 32, 0},
           {12, 0, 26, 0, 30, 0, 16},
           {0, 12, 0, 26, 0, 12, 0},
           {5, 0, 12, 0, 12, 0, 5}}}},
        {dmBurkes, 32, {{{0, 0, 0, 0, 8, 4, 0}, {0, 2, 4, 8, 4, 2, 0}}}},
    };
    for (const TCase& c : cases) {
        TIdentityButOne lookup;
        auto ditherer = MakeDitherer(c.Mode, 7, lookup);
        TPicture seen{};
        for (int row = 0; row < 4; ++row) {
            while (ditherer->InRow()) {
                const int x = ditherer->Column();
                const std::uint8_t red = row == 0 && x == 3 ? 255 : 0;
                std::uint8_t r, g, b;
                ditherer->MapPixel(red, 0, 0, r, g, b);
                seen[std::size_t(row)][std::size_t(x)] = r;
            }
            ditherer->EndRow();
        }
        TPicture expected{};
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 7; ++x)
                expected[std::size_t(row)][std::size_t(x)] =
                    (255 * c.Weights[std::size_t(row)][std::size_t(x)] + c.Divisor / 2) / c.Divisor;
        expected[0][3] = 0; // the pixel that made the error
        EXPECT_EQ(seen, expected) << int(c.Mode);
    }
}

} // namespace
} // namespace kx
