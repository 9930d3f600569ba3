/*
 * Tests the geometric transforms (rotation, flips, shear, crop, fax row doubling and resizing) by
 * comparing their output with netpbm's pamflip, ImageMagick's convert or hand-worked pixel values.
 * Each test builds a source image with the test-support helpers, runs a transform either in place
 * with Apply or into a separate destination with ApplyOnDest, and checks size, format, resolution
 * and chosen pixels. The tool-based tests skip themselves when the tool is not installed. Rejected
 * parameters are checked through the exact EImagingError message.
 */
#include "imaging/TransformsGeometry.h"

#include "ImagingTestSupport.h"
#include "imaging/TransformsResize.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace kx;

namespace {

// Runs f and returns the message of any EImagingError it throws; other exceptions pass through. If
// nothing is thrown, the sentinel text makes the message comparison fail visibly.
template <class F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const EImagingError& e) {
        return e.Message();
    }
    return "(no EImagingError)";
}

} // namespace

// Quarter turns and flips of black-and-white and colour images, bit for bit as netpbm's pamflip
// turns them.
TEST(TransformsGeometry, QuarterTurnsAndFlipsMatchPamflip) {
    if (!test::HaveTool("pamflip"))
        GTEST_SKIP() << "netpbm is not installed";
    struct TCase {
        const char* Option;
        double Angle; // 0: a flip
        bool Horizontal;
    };
    // -90 must match -ccw and 450.0004 must match -cw bit for bit, so angles are expected to wrap
    // by 360 and a tiny excess over a whole quarter turn must still count as a whole one.
    const TCase cases[] = {{"-cw", 90, false},   {"-r180", 180, false},    {"-ccw", 270, false},
                           {"-ccw", -90, false}, {"-cw", 450.0004, false}, {"-lr", 0, true},
                           {"-tb", 0, false}};
    test::TempDir dir;
    for (TImageFormat format : {ifBlackWhite, ifTrueColor, ifColor16}) {
        auto source = test::MakePattern(45, 29, format);
        // The source is written once per format and reused by every case, each of which overwrites
        // out.pnm.
        test::WritePnm(*source, dir / "in.pnm");
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Option) + " " + ImageFormatStr(format));
            const test::ToolResult r = test::RunTool("pamflip", {c.Option, dir / "in.pnm"});
            test::WriteFileBytes(dir / "out.pnm", r.Output);
            auto reference = test::ReadPnm(dir / "out.pnm");
            TDibGraphic result;
            if (c.Angle != 0) {
                TRotateTransform rotate;
                rotate.Angle = c.Angle;
                rotate.ApplyOnDest(*source, result);
            } else if (c.Horizontal) {
                TFlipHorizontalTransform().ApplyOnDest(*source, result);
            } else {
                TFlipVerticalTransform().ApplyOnDest(*source, result);
            }
            EXPECT_EQ(result.ImageFormat(), format);
            EXPECT_EQ(result.GetXDotsPerInch(), 200); // not exchanged by quarter turns
            EXPECT_EQ(result.GetYDotsPerInch(), 100);
            // Bit-for-bit equality with the netpbm reference, not an approximate pixel comparison.
            EXPECT_TRUE(GraphicsIdentical(result, *reference));
        }
    }
}

// A whole turn of 360 degrees must give an identical image.
TEST(TransformsGeometry, WholeAnglesAndFaxPageTurn) {
    auto source = test::MakePattern(31, 17, ifColor256);
    TRotateTransform rotate;
    rotate.Angle = 360;
    TDibGraphic result;
    rotate.ApplyOnDest(*source, result);
    EXPECT_TRUE(GraphicsIdentical(result, *source));

    TDibGraphic page;
    // The resolutions follow the width, height, format and palette arguments, as the checks below
    // show: 204 horizontally, 98 vertically.
    page.NewImage(1728, 1100, ifBlackWhite, nullptr, 204, 98);
    // Marks the top-left pixel so that its new place can be checked after the turn.
    page.SetPaletteIndex(0, 0, 1);
    rotate.Angle = 90;
    rotate.Apply(page);
    EXPECT_EQ(page.Width(), 1100);
    EXPECT_EQ(page.Height(), 1728);
    EXPECT_EQ(page.GetXDotsPerInch(), 204);
    EXPECT_EQ(page.GetYDotsPerInch(), 98);
    // A turn of +90 matches pamflip -cw above, so (0,0) goes to the last column of the top row: x
    // = 1100 - 1 = 1099.
    EXPECT_EQ(page.GetPaletteIndex(1099, 0), 1u); // the top row became the right-hand column
}

TEST(TransformsGeometry, ArbitraryAngleGrowsImageWithBackground) {
    TDibGraphic source;
    source.NewImage(40, 30, ifTrueColor, nullptr, 0, 0);
    source.Fill(0x336699);
    TRotateTransform rotate;
    rotate.Angle = 90.01; // not a whole angle: turned pixel by pixel
    TDibGraphic turned;
    rotate.ApplyOnDest(source, turned);
    // The turned bounding box is about 30.007 by 40.005 (40·|cos 90.01°| + 30·|sin 90.01°| and the
    // reverse), and it is expected to come out as 30 by 40.
    EXPECT_EQ(turned.Width(), 30);
    EXPECT_EQ(turned.Height(), 40);

    rotate.Angle = 5;
    rotate.BackgroundColor = 0xFF0000;
    rotate.ApplyOnDest(source, turned);
    // A 5 degree turn needs a larger box; its corners lie outside the turned picture and take the
    // background, while the centre keeps the fill colour.
    EXPECT_GT(turned.Width(), 40);
    EXPECT_GT(turned.Height(), 30);
    EXPECT_EQ(turned.GetRGB(0, 0), 0xFF0000u);
    EXPECT_EQ(turned.GetRGB(turned.Width() - 1, turned.Height() - 1), 0xFF0000u);
    EXPECT_EQ(turned.GetRGB(turned.Width() / 2, turned.Height() / 2), 0x336699u);

    // On a palette image the background is the nearest palette entry.
    auto bw = test::MakePattern(40, 30, ifBlackWhite);
    // On a black-and-white image, 0xF0F0F0 is expected to come out as white, the nearer of the two
    // entries.
    rotate.BackgroundColor = 0xF0F0F0;
    rotate.Apply(*bw);
    EXPECT_EQ(bw->ImageFormat(), ifBlackWhite);
    EXPECT_EQ(bw->GetRGB(0, 0), CWhiteRgb);

    // NaN must be rejected with an error message rather than produce an image.
    rotate.Angle = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ErrorOf([&] { rotate.Apply(*bw); }), "Invalid rotation angle");
}

TEST(TransformsGeometry, ShearSpreadsRows) {
    TDibGraphic source;
    source.NewImage(20, 10, ifTrueColor, nullptr, 0, 0);
    source.Fill(CWhiteRgb);
    TShearTransform shear;
    shear.Horizontal = true;
    shear.Angle = 30;
    TDibGraphic result;
    shear.ApplyOnDest(source, result);
    // |10 · sin 30°| = 5, so each of the 10 rows is shifted by up to 5 pixels and the width
    // becomes 25.
    const int skew = SafeTrunc(std::fabs(10 * std::sin(30 * std::numbers::pi / 180)));
    EXPECT_EQ(result.Width(), 20 + skew);
    EXPECT_EQ(result.Height(), 10);
    // Inside every row the white stays white: the parts of neighbours add up again.
    EXPECT_EQ(result.GetRGB(12, 5), CWhiteRgb);
    shear.Horizontal = false;
    shear.ApplyOnDest(source, result);
    EXPECT_EQ(result.Width(), 20);
    EXPECT_EQ(result.Height(), 10 + 5); // 20 * tan(15 degrees)
    EXPECT_EQ(result.GetRGB(10, 7), CWhiteRgb);
}

TEST(TransformsGeometry, CropChecksItsRectangle) {
    auto source = test::MakePattern(30, 20, ifColor16);
    TCropTransform crop;
    TDibGraphic result;
    // With every edge at its default of zero, cropping must copy the image unchanged.
    crop.ApplyOnDest(*source, result);
    EXPECT_TRUE(GraphicsIdentical(result, *source));

    crop.Left = 3;
    crop.Top = 2;
    crop.Right = 5;
    crop.Bottom = 4;
    crop.ApplyOnDest(*source, result);
    // In the default mode the four values are widths removed from each side: 30 - 3 - 5 = 22 and
    // 20 - 2 - 4 = 14, so result (21,13) is source (24,15).
    ASSERT_EQ(result.Width(), 22);
    ASSERT_EQ(result.Height(), 14);
    EXPECT_EQ(result.GetPaletteIndex(0, 0), source->GetPaletteIndex(3, 2));
    EXPECT_EQ(result.GetPaletteIndex(21, 13), source->GetPaletteIndex(24, 15));

    crop.CropMode = cmExtractRect;
    crop.Left = 25;
    crop.Top = 10;
    crop.Right = 100; // past the edge: cut there
    crop.Bottom = 12;
    crop.ApplyOnDest(*source, result);
    // In cmExtractRect mode Right and Bottom are exclusive coordinates: 30 - 25 = 5 wide after
    // clipping to the edge, 12 - 10 = 2 high, and result (4,1) is source (29,11).
    EXPECT_EQ(result.Width(), 5);
    EXPECT_EQ(result.Height(), 2);
    EXPECT_EQ(result.GetPaletteIndex(4, 1), source->GetPaletteIndex(29, 11));

    struct TBad {
        TCropMode Mode;
        int Left, Top, Right, Bottom;
    };
    // Borders that leave nothing (15 + 15 of 30, 12 + 9 of 20), an empty rectangle (Left equal to
    // Right), negative coordinates or borders, and a rectangle starting past the width must all be
    // refused.
    const TBad bad[] = {{cmRemoveBorders, 15, 0, 15, 0}, {cmRemoveBorders, 0, 12, 0, 9},
                        {cmExtractRect, 5, 5, 5, 9},     {cmExtractRect, -2, 0, 10, 10},
                        {cmExtractRect, 0, -1, 10, 10},  {cmExtractRect, 40, 0, 50, 10},
                        {cmRemoveBorders, -3, 0, 0, 0}};
    for (const TBad& b : bad) {
        crop.CropMode = b.Mode;
        crop.Left = b.Left;
        crop.Top = b.Top;
        crop.Right = b.Right;
        crop.Bottom = b.Bottom;
        EXPECT_EQ(ErrorOf([&] { crop.Apply(*source); }), "Invalid crop parameters") << b.Left << "," << b.Top;
    }
    EXPECT_EQ(source->Width(), 30); // a failing transform leaves the image as it was
}

TEST(TransformsGeometry, LowResFaxDoublesRows) {
    // A 1728-pixel row at one bit per pixel is 1728 / 8 = 216 bytes, the length compared below.
    auto page = test::MakePattern(1728, 57, ifBlackWhite);
    page->SetYDotsPerInch(98);
    TDibGraphic fixed;
    TLowResFaxTransform().ApplyOnDest(*page, fixed);
    // Each of the 57 rows appears twice, giving 114, while the vertical resolution stays at 98.
    ASSERT_EQ(fixed.Height(), 114);
    EXPECT_EQ(fixed.GetYDotsPerInch(), 98);
    for (int y = 0; y < 57; ++y) {
        ASSERT_EQ(std::memcmp(fixed.GetScanLine(2 * y), page->GetScanLine(y), 216), 0) << y;
        ASSERT_EQ(std::memcmp(fixed.GetScanLine(2 * y + 1), page->GetScanLine(y), 216), 0) << y;
    }
}

TEST(TransformsGeometry, SmallImagesAndResizeArguments) {
    auto thin = test::MakePattern(1, 9, ifTrueColor);
    TDibGraphic result;
    TFlipHorizontalTransform().ApplyOnDest(*thin, result);
    // Flipping a single column must leave the image unchanged.
    EXPECT_TRUE(GraphicsIdentical(result, *thin));

    TResizeTransform resize;
    resize.Interpolate = true;
    resize.Width = 1;
    resize.Height = 5;
    // Interpolated resizing refuses a one-pixel width with its own message, separate from the
    // parameter check.
    EXPECT_EQ(ErrorOf([&] { resize.Apply(*thin); }), "Destination graphic too small");
    for (int w : {0, -4}) {
        resize.Width = w;
        EXPECT_EQ(ErrorOf([&] { resize.Apply(*thin); }), "Invalid resize parameters");
    }
    // Width is still -4 from the loop, so the non-interpolating path must refuse it too, and the
    // image must stay one pixel wide.
    resize.Interpolate = false;
    EXPECT_EQ(ErrorOf([&] { resize.Apply(*thin); }), "Invalid resize parameters");
    EXPECT_EQ(thin->Width(), 1);
}

TEST(TransformsGeometry, ResizeByDeviceKeepsPixelsAndGivesResolution) {
    for (TImageFormat format : {ifBlackWhite, ifColor256, ifTrueColor}) {
        auto source = test::MakePattern(33, 21, format);
        source->SetXDotsPerInch(0);
        source->SetYDotsPerInch(0);
        TResizeTransform resize;
        resize.Width = 33;
        resize.Height = 21;
        TDibGraphic result;
        resize.ApplyOnDest(*source, result);
        EXPECT_TRUE(GraphicsIdentical(result, *source)) << ImageFormatStr(format);
        // The source resolution was set to zero, and the result is expected to get 96 dpi.
        EXPECT_EQ(result.GetXDotsPerInch(), 96);
    }
    // Doubling by the device repeats every pixel.
    auto source = test::MakePattern(10, 6, ifColor16);
    TResizeTransform resize;
    resize.Width = 20;
    resize.Height = 12;
    // ChangeFormat makes the resize also convert the palette image to true colour.
    resize.ChangeFormat = true;
    resize.ImageFormat = ifTrueColor;
    resize.Apply(*source);
    auto original = test::MakePattern(10, 6, ifColor16);
    EXPECT_EQ(source->ImageFormat(), ifTrueColor);
    // Doubling maps destination (7,5) to source (7 / 2, 5 / 2) = (3,2); a fresh pattern provides
    // the original pixel because source was changed in place.
    EXPECT_EQ(source->GetRGB(7, 5), original->GetRGB(3, 2));
}

// Filtered resampling against ImageMagick's filter of the same shape.
TEST(TransformsGeometry, ResampleFiltersMatchImageMagick) {
    if (!test::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    test::TempDir dir;
    auto source = test::MakeSmooth(64, 48);
    test::WritePnm(*source, dir / "in.ppm");
    // Pairs each filter with the ImageMagick filter name it is compared against; ifBell goes with
    // Quadratic and ifBSpline with Spline.
    const std::pair<TInterpolationFilter, const char*> filters[] = {
        {ifTriangle, "Triangle"}, {ifHermite, "Hermite"},  {ifBell, "Quadratic"},
        {ifBSpline, "Spline"},    {ifLanczos3, "Lanczos"}, {ifMitchell, "Mitchell"}};
    // One enlargement and one reduction, so every filter is checked in both directions.
    for (const auto& size : {std::pair{97, 71}, std::pair{40, 30}}) {
        for (const auto& [filter, name] : filters) {
            SCOPED_TRACE(std::string(name) + " to " + std::to_string(size.first));
            // The trailing "!" makes ImageMagick use exactly this size and ignore the aspect
            // ratio.
            const std::string geometry = std::to_string(size.first) + "x" + std::to_string(size.second) + "!";
            auto reference = test::RunImageTool(
                "convert", {dir / "in.ppm", "-filter", name, "-resize", geometry, dir / "out.ppm"},
                dir / "out.ppm");
            ASSERT_TRUE(reference);
            TResizeTransform resize;
            resize.Interpolate = true;
            resize.Filter = filter;
            resize.Width = size.first;
            resize.Height = size.second;
            TDibGraphic result;
            resize.ApplyOnDest(*source, result);
            const test::TDifference d = test::CompareRgb(result, *reference);
            // Resampling may differ slightly: the mean channel difference must stay below 1 and no
            // channel may differ by more than 6.
            EXPECT_LT(d.Mean, 1.0);
            EXPECT_LE(d.Max, 6);
        }
    }
}

TEST(TransformsGeometry, ProgressOnlyWhenPercentChanges) {
    auto source = test::MakePattern(50, 333, ifTrueColor);
    std::vector<int> seen;
    TRotateTransform rotate;
    rotate.Angle = 3;
    rotate.OnProgress = [&](const void* sender, std::uint8_t p) {
        // The callback must receive the transform itself as its sender.
        EXPECT_EQ(sender, &rotate);
        seen.push_back(p);
    };
    rotate.Apply(*source);
    // With 333 rows there are enough steps for at least 50 reports; the strictly increasing check
    // below rules out repeating a percentage.
    ASSERT_GE(seen.size(), 50u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
}
