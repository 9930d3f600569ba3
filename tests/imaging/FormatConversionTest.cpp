/*
 * Tests of converting images between formats. The transform leaves an image already in the target
 * format alone. It builds either the standard palette or an optimised one, and without dithering
 * maps each pixel to its nearest palette colour. The optimised-palette tests call
 * GetOptimizedPalette directly and check the order of its entries and the progress values it
 * reports. The photo test compares the dithered result with ImageMagick's by PSNR and by channel
 * means, and is skipped when the tool is missing.
 */
#include "imaging/FormatConversion.h"

#include "ImagingTestSupport.h"
#include "imaging/Quantizer.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// Packs palette entry i into a TRgb so it can be compared with TRgb literals.
TRgb Entry(const TMaxLogPalette& p, int i) {
    const TPaletteEntry& e = p.palPalEntry[std::size_t(i)];
    return MakeRgb(e.peRed, e.peGreen, e.peBlue);
}

// Peak signal-to-noise ratio in decibels over the three 8-bit channels, read from GetRGB by
// shifting 0, 8 and 16 bits; higher means closer. It loops over a's size, so b must be at least as
// large. Identical images give an mse of 0 and an infinite result.
double Psnr(const TDibGraphic& a, const TDibGraphic& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            for (int shift : {0, 8, 16}) {
                const int d = int((a.GetRGB(x, y) >> shift) & 0xFF) - int((b.GetRGB(x, y) >> shift) & 0xFF);
                sum += d * d;
            }
    // Every pixel adds three squared differences, so a 2 x 2 image averages 12 of them.
    const double mse = sum / (3.0 * a.Width() * a.Height());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// The average of one channel over the image.
double Mean(const TDibGraphic& g, int shift) {
    double sum = 0;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            sum += (g.GetRGB(x, y) >> shift) & 0xFF;
    return sum / (g.Width() * g.Height());
}

} // namespace

// Converting to the image's own format must keep the very same pixel buffer, while ApplyOnDest
// still yields a copy in that format.
TEST(FormatConversion, ApplyOnlyChangesOtherFormats) {
    auto image = test::MakePattern(10, 10, ifColor16);
    const std::uint8_t* bits = image->Bits();
    TImageFormatTransform t;
    t.ImageFormat = ifColor16;
    t.Apply(*image);
    EXPECT_EQ(image->Bits(), bits); // untouched
    TDibGraphic copy;
    t.ApplyOnDest(*image, copy);
    EXPECT_EQ(copy.ImageFormat(), ifColor16);
    t.ImageFormat = ifTrueColor;
    t.Apply(*image);
    EXPECT_EQ(image->ImageFormat(), ifTrueColor);
    // Sixteen colours fit true colour exactly, so the converted image still equals a fresh
    // 16-colour pattern.
    EXPECT_TRUE(GraphicsIdentical(*image, *test::MakePattern(10, 10, ifColor16)));
}

TEST(FormatConversion, StandardAndKeptPalettes) {
    auto image = test::MakePattern(16, 8, ifTrueColor);
    TImageFormatTransform t;
    t.ImageFormat = ifColor256;
    // With OptimizePalette off, the standard 256-colour table is stored in t.Palette; one entry of
    // it is checked against StandardPalette.
    t.OptimizePalette = false;
    t.Dither = false;
    TDibGraphic result;
    t.ApplyOnDest(*image, result);
    EXPECT_EQ(t.Palette.palNumEntries, 256);
    EXPECT_EQ(Entry(t.Palette, 40), Entry(*StandardPalette(ifColor256), 40));
    EXPECT_EQ(result.ImageFormat(), ifColor256);
    // Without dithering every pixel is its nearest palette colour.
    TRgbToPaletteConverter nearest(StandardPalette(ifColor256));
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(result.GetPaletteIndex(x, 3), std::uint32_t(nearest.GetIndex(image->GetRGB(x, 3))));
}

TEST(FormatConversion, OptimisedPaletteHoldsTheImageColours) {
    TDibGraphic image;
    image.NewImage(6, 3, ifTrueColor, nullptr, 0, 0);
    const TRgb colours[3] = {0x10FF07, 0x8020C3, 0xFFFFFF};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            image.SetRGB(x, y, colours[x / 2]); // each on 6 pixels
    TImageFormatTransform t;
    t.ImageFormat = ifColor16;
    TDibGraphic result;
    t.ApplyOnDest(image, result);
    ASSERT_EQ(t.Palette.palNumEntries, 16);
    EXPECT_EQ(Entry(t.Palette, 0), 0x10F800u); // histogram order, channels rounded down to 8
    EXPECT_EQ(Entry(t.Palette, 1), 0x8020C0u);
    EXPECT_EQ(Entry(t.Palette, 2), 0xF8F8F8u);
    // The count stays 16, but the entries past the image's three colours are left zero.
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(Entry(t.Palette, i), 0u);

    TMaxLogPalette big;
    std::uint8_t last = NoPercent;
    // A 64 x 64 pattern under a limit of 1000 still fills all 256 entries.
    GetOptimizedPalette(*test::MakePattern(64, 64, ifTrueColor), big, 1000, {}, last);
    EXPECT_EQ(big.palNumEntries, 256);

    // Colours too rare for the threshold still give a palette of the image's colours.
    TDibGraphic rare;
    rare.NewImage(3, 1, ifTrueColor, nullptr, 0, 0);
    rare.SetRGB(0, 0, 0xFF0000);
    rare.SetRGB(1, 0, 0x0000FF);
    rare.SetRGB(2, 0, 0x00FF00);
    GetOptimizedPalette(rare, big, 16, {}, last);
    // Each colour occurs only once and all three are still kept, in the order red, green, blue,
    // although the pixels were set red, blue, green.
    EXPECT_EQ(Entry(big, 0), 0xF80000u);
    EXPECT_EQ(Entry(big, 1), 0x00F800u);
    EXPECT_EQ(Entry(big, 2), 0x0000F8u);
}

// All four blocks have 100 pixels, yet with two entries near white comes first, then near black as
// the farthest from it rather than either red.
TEST(FormatConversion, QuantizerChoosesWhiteFirstThenFarColours) {
    TDibGraphic image;
    image.NewImage(40, 10, ifTrueColor, nullptr, 0, 0);
    // Blocks of 10 x 10 pixels: near white, near black, red, dark red.
    const TRgb colours[4] = {0xF0F0F0, 0x080808, 0xF80000, 0xE00000};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            image.SetRGB(x, y, colours[x / 10]);
    TMaxLogPalette p;
    std::uint8_t last = NoPercent;
    std::vector<int> seen;
    GetOptimizedPalette(
        image, p, 2, [&](const void*, std::uint8_t v) { seen.push_back(v); }, last);
    EXPECT_EQ(Entry(p, 0), 0xF0F0F0u);
    EXPECT_EQ(Entry(p, 1), 0x080808u); // the farthest from white
    // The callback sees progress 0 and then 50, and nothing else.
    EXPECT_EQ(seen, (std::vector<int>{0, 50}));
}

// Error diffusion of a photo to 256 colours: the average colour kept, and close to ImageMagick's
// Floyd-Steinberg (whose octree palette fits a photo better than ours, which spreads its colours).
TEST(FormatConversion, DitheredPhotoTo256Colours) {
    if (!test::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    test::TempDir dir;
    auto photo = test::RunImageTool("convert", {"rose:", "ppm:" + (dir / "rose.ppm")}, dir / "rose.ppm");
    ASSERT_TRUE(photo);
    auto theirs = test::RunImageTool(
        "convert",
        {dir / "rose.ppm", "-dither", "FloydSteinberg", "-colors", "256", "ppm:" + (dir / "im.ppm")},
        dir / "im.ppm");
    ASSERT_TRUE(theirs);
    TImageFormatTransform t;
    t.ImageFormat = ifColor256;
    std::vector<int> seen;
    t.OnProgress = [&](const void*, std::uint8_t v) { seen.push_back(v); };
    TDibGraphic ours;
    t.ApplyOnDest(*photo, ours);
    EXPECT_EQ(ours.ImageFormat(), ifColor256);
    // Ours may be up to 6 dB worse than ImageMagick's but must also pass 27 dB on its own.
    EXPECT_GT(Psnr(ours, *photo), Psnr(*theirs, *photo) - 6.0);
    EXPECT_GT(Psnr(ours, *photo), 27.0);
    // Error diffusion must keep each channel's mean within 2 levels of the photo's.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(Mean(ours, shift), Mean(*photo, shift), 2.0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Progress must strictly rise from 0 to 100, so no value is reported twice.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
}

TEST(FormatConversion, DitherOfOnePixelColumn) {
    TDibGraphic column;
    column.NewImage(1, 5, ifGray256, nullptr, 0, 0);
    const int levels[5] = {100, 130, 127, 128, 250};
    for (int y = 0; y < 5; ++y)
        column.SetPaletteIndex(0, y, std::uint32_t(levels[y]));
    TImageFormatTransform t;
    t.ImageFormat = ifBlackWhite;
    TDibGraphic bw;
    t.ApplyOnDest(column, bw);
    // The only pixel of a row is the first one, whose error is not spread.
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(bw.GetPaletteIndex(0, y), levels[y] >= 128 ? 1u : 0u) << y;
}
