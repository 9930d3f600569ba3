/*
 * Tests the tone transforms (negative, gamma, grey conversion, anti-aliasing, convolutions,
 * brightness and contrast) and the clamping done by their setters. Where ImageMagick is installed,
 * results on a true-colour pattern are compared with convert's output within a per-case channel
 * tolerance. The remaining tests check pixel values and palettes by format, worked block averages
 * and HSL round trips.
 */
#include "imaging/TransformsTone.h"

#include "ImagingTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kx;

// Negative, gamma and grey conversion against ImageMagick's -negate, -gamma and Rec. 601 luma.
TEST(TransformsTone, NegativeGammaAndGreyMatchImageMagick) {
    if (!test::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    test::TempDir dir;
    auto source = test::MakePattern(64, 48, ifTrueColor);
    test::WritePnm(*source, dir / "in.ppm");
    struct TCase {
        std::vector<std::string> Options;
        // Runs our transform from source into destination so that every case shares one comparison
        // path.
        std::function<void(const TDibGraphic&, TDibGraphic&)> Ours;
        // Largest per-channel difference allowed: zero for the negative, one where rounding may
        // differ.
        int MaxDifference;
    };
    const TCase cases[] = {
        {{"-negate"},
         [](const TDibGraphic& s, TDibGraphic& d) { TNegativeTransform().ApplyOnDest(s, d); },
         0},
        {{"-gamma", "2.2"},
         [](const TDibGraphic& s, TDibGraphic& d) {
             TGammaTransform t;
             t.SetGamma(2.2);
             t.ApplyOnDest(s, d);
         },
         1},
        {{"-gamma", "0.5"},
         [](const TDibGraphic& s, TDibGraphic& d) {
             TGammaTransform t;
             t.SetGamma(0.5);
             t.ApplyOnDest(s, d);
         },
         1},
        {{"-grayscale", "Rec601Luma"},
         [](const TDibGraphic& s, TDibGraphic& d) { TConvertToGrayTransform().ApplyOnDest(s, d); },
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options.front());
        std::vector<std::string> args{dir / "in.ppm"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        // The ppm: prefix makes convert write a PPM image whatever the file name.
        args.push_back("ppm:" + (dir / "out.ppm"));
        auto reference = test::RunImageTool("convert", args, dir / "out.ppm");
        ASSERT_TRUE(reference);
        TDibGraphic ours;
        c.Ours(*source, ours);
        EXPECT_LE(test::CompareRgb(ours, *reference).Max, c.MaxDifference);
    }
}

TEST(TransformsTone, NegativeByFormat) {
    auto bw = test::MakePattern(13, 5, ifBlackWhite);
    auto inverted = test::MakePattern(13, 5, ifBlackWhite);
    TNegativeTransform().Apply(*inverted);
    auto gray = test::MakePattern(13, 5, ifGray16);
    auto grayInverted = test::MakePattern(13, 5, ifGray16);
    TNegativeTransform().Apply(*grayInverted);
    auto colour = test::MakePattern(13, 5, ifColor16);
    colour->SetXDotsPerInch(0);
    auto colourInverted = test::MakePattern(13, 5, ifColor16);
    colourInverted->SetXDotsPerInch(0);
    TNegativeTransform().Apply(*colourInverted);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
            // A black-and-white negative swaps black and white, so every RGB value is XORed with
            // 0xFFFFFF.
            EXPECT_EQ(inverted->GetRGB(x, y), bw->GetRGB(x, y) ^ 0xFFFFFF);
            // A 16-level grey image is inverted through its index: i becomes 15 - i.
            EXPECT_EQ(grayInverted->GetPaletteIndex(x, y), 15 - gray->GetPaletteIndex(x, y));
            // Same index, inverted palette.
            EXPECT_EQ(colourInverted->GetPaletteIndex(x, y), colour->GetPaletteIndex(x, y));
            EXPECT_EQ(colourInverted->GetRGB(x, y), colour->GetRGB(x, y) ^ 0xFFFFFF);
        }
    // The resolutions are kept as they were, including a horizontal value of zero.
    EXPECT_EQ(colourInverted->GetXDotsPerInch(), 0);
    EXPECT_EQ(colourInverted->GetYDotsPerInch(), 100);
}

TEST(TransformsTone, AntiAliasBlocks) {
    auto colour = test::MakePattern(8, 8, ifColor16);
    auto before = test::MakePattern(8, 8, ifColor16);
    TAntiAliasTransform aa;
    aa.Width = 2;
    aa.Height = 2;
    aa.Apply(*colour);
    // Blocks of 2 by 2 on an 8 by 8 palette image are expected to leave it unchanged, both in
    // place and into a copy.
    EXPECT_TRUE(GraphicsIdentical(*colour, *before));
    TDibGraphic copy;
    aa.ApplyOnDest(*colour, copy);
    EXPECT_TRUE(GraphicsIdentical(copy, *before));

    // 16 x 16 white page, shrunk to 4 x 4: each destination pixel covers 4 columns and 5 rows
    // (rows inclusive), the last row of blocks 4 rows.
    TDibGraphic page;
    page.NewImage(16, 16, ifBlackWhite, nullptr, 0, 0);
    page.Fill(CWhiteRgb);
    page.SetPaletteIndex(1, 1, 0); // one black in the first block of 20
    for (int y = 12; y < 16; ++y)  // the last block of the first column black but one of 16
        for (int x = 0; x < 4; ++x)
            page.SetPaletteIndex(x, y, 0);
    page.SetPaletteIndex(3, 15, 1);
    TDibGraphic gray;
    aa.Width = 4;
    aa.Height = 4;
    aa.ApplyOnDest(page, gray);
    ASSERT_EQ(gray.ImageFormat(), ifGray256);
    EXPECT_EQ(gray.GetPaletteIndex(0, 0), 255u); // 1 black is below 20 div 8
    EXPECT_EQ(gray.GetPaletteIndex(0, 3), 0u);   // 1 white is below 16 div 8
    EXPECT_EQ(gray.GetPaletteIndex(1, 1), 255u);
    // 16 white pixels of 20 matches 255 × 16 / 20 = 204.
    EXPECT_EQ(gray.GetPaletteIndex(0, 2), 204u); // 4 black of 20 in the shared row

    // At its own size, the last column covers no source column: white.
    TDibGraphic black;
    black.NewImage(6, 4, ifBlackWhite, nullptr, 0, 0);
    // Zero width and height mean the image's own size, here 6 by 4.
    aa.Width = 0;
    aa.Height = 0;
    aa.ApplyOnDest(black, gray);
    EXPECT_EQ(gray.GetPaletteIndex(0, 0), 0u);
    EXPECT_EQ(gray.GetPaletteIndex(5, 2), 255u);
}

TEST(TransformsTone, Convolutions) {
    auto tiny = test::MakePattern(2, 5, ifColor256);
    TDibGraphic result;
    TEdgeTransform().ApplyOnDest(*tiny, result);
    // An image only 2 pixels wide is expected to be copied unchanged by edge detection.
    EXPECT_TRUE(GraphicsIdentical(result, *tiny));

    TDibGraphic uniform;
    uniform.NewImage(6, 5, ifColor16, nullptr, 0, 0);
    uniform.Fill(0xAA0000);
    TEdgeTransform().ApplyOnDest(uniform, result);
    EXPECT_EQ(result.ImageFormat(), ifTrueColor);
    // On a uniform image the edge kernel gives zero inside, while border pixels keep the source
    // colour, and the result is converted to true colour.
    EXPECT_EQ(result.GetRGB(2, 2), 0u);
    EXPECT_EQ(result.GetRGB(0, 2), 0xAA0000u);
    EXPECT_EQ(result.GetRGB(5, 4), 0xAA0000u);

    TSharpenTransform sharpen;
    sharpen.ApplyOnDest(uniform, result);
    // Checks the default kernel centre and divisor set by the sharpen transform.
    EXPECT_EQ(sharpen.Kernel[4], 37);
    EXPECT_EQ(sharpen.Divisor, 25);
    EXPECT_EQ(result.GetRGB(3, 2), 0xAA0000u); // a uniform image stays as it is
    TSmoothTransform smooth;
    smooth.ApplyOnDest(uniform, result);
    EXPECT_EQ(smooth.Kernel[4], 35);
    EXPECT_EQ(smooth.Divisor, 47);
    EXPECT_EQ(result.GetRGB(3, 2), 0xAA0000u);

    TConvolutionTransform plain;
    plain.Divisor = 0;
    plain.Kernel = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    plain.ApplyOnDest(uniform, result);
    // A divisor of zero is replaced by 1 when the transform runs.
    EXPECT_EQ(plain.Divisor, 1);
    // With the identity kernel and divisor -1 every channel sum becomes negative and must clamp to
    // 0.
    plain.Divisor = -1; // results below 0 are 0, not a wrapped byte
    plain.ApplyOnDest(uniform, result);
    EXPECT_EQ(result.GetRGB(2, 2), 0u);
}

TEST(TransformsTone, LightnessContrastAndSetters) {
    // Starting from 1 shows that the call overwrites the value; a negative hue is expected to give
    // the grey 0x808080 for lightness 0.5, whatever the saturation.
    TRgb rgb = 1;
    HSLToRGB(-1, 0.7f, 0.5f, rgb);
    EXPECT_EQ(rgb, 0x808080u);
    for (TRgb c : {0xFF0000u, 0x00FF00u, 0x123456u, 0xFEDCBAu, 0x808000u}) {
        float h, s, l;
        RGBToHSL(c, h, s, l);
        HSLToRGB(h, s, l, rgb);
        // Each channel must come back from the HSL round trip within 1.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((rgb >> shift) & 0xFF), int((c >> shift) & 0xFF), 1) << std::hex << c;
    }

    TDibGraphic g;
    g.NewImage(3, 1, ifTrueColor, nullptr, 0, 0);
    g.SetRGB(0, 0, 0x404040);
    g.SetRGB(1, 0, 0xC0C0C0);
    g.SetRGB(2, 0, 0x204080);
    TBrightnessTransform brighter;
    brighter.SetPercent(10);
    TDibGraphic lighter;
    brighter.ApplyOnDest(g, lighter);
    // Ten percent of 255 is 25.5, so about 26 is added to 0x40.
    EXPECT_NEAR(RgbRed(lighter.GetRGB(0, 0)), 0x40 + 26, 1);
    TContrastTransform contrast;
    contrast.SetFactor(50);
    contrast.Apply(g);
    EXPECT_LT(RgbRed(g.GetRGB(0, 0)), 0x40); // darks darker
    EXPECT_GT(RgbRed(g.GetRGB(1, 0)), 0xC0); // lights lighter

    TGammaTransform gamma;
    // Each setter clamps to its range: gamma 10 becomes 7, contrast -5 becomes 0, brightness 300
    // becomes 100 and a red factor of 2 becomes 1.
    gamma.SetGamma(10);
    EXPECT_EQ(gamma.Gamma, 7);
    contrast.SetFactor(-5);
    EXPECT_EQ(contrast.Factor, 0);
    brighter.SetPercent(300);
    EXPECT_EQ(brighter.Percent, 100);
    TConvertToGrayTransform grey;
    grey.SetRedFactor(2);
    EXPECT_EQ(grey.RedFactor, 1);
    // A non-grey format is refused, and GrayFormat keeps its default of ifGray256.
    EXPECT_THROW(grey.SetGrayFormat(ifColor16), EImagingError);
    EXPECT_EQ(grey.GrayFormat, ifGray256);
    grey.SetGrayFormat(ifGray16);
    auto colour = test::MakePattern(5, 5, ifTrueColor);
    TDibGraphic grey16;
    grey.ApplyOnDest(*colour, grey16);
    EXPECT_EQ(grey16.ImageFormat(), ifGray16);
}
