// The paint layer's canvas, resolutions, device mapping and coordinates.
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/graphics/GdiConstants.h"

#include "PaintTestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using kx::test::TPaintTest;

namespace {

struct TResolutionCase {
    const char* Name;
    bool Twips;
    int Zoom;
    bool IgnoreZoom;
    // Expected pixels per inch in the header.
    int HeaderRes;
    int Effective; // TwipsMode only
    // Zooming after the update; 0 is raised to 1.
    int ZoomAfter;
};

class Resolutions : public TPaintTest, public ::testing::WithParamInterface<TResolutionCase> {};

TEST_P(Resolutions, HeaderAndEffectiveResolution) {
    const TResolutionCase& c = GetParam();
    if (c.IgnoreZoom)
        E.PaintMode.Include(prIgnoreZooming);
    E.TwipsMode = c.Twips;
    E.Zooming = c.Zoom;
    // Derives the header's resolution, and in TwipsMode the effective one, from Zooming and the
    // mode.
    E.UpdateResolution();
    EXPECT_EQ(E.Header()->XPixelsPerInch, c.HeaderRes);
    EXPECT_EQ(E.Header()->YPixelsPerInch, c.HeaderRes);
    EXPECT_EQ(E.Zooming, c.ZoomAfter);
    if (c.Twips) {
        EXPECT_EQ(E.EffectiveRes, c.Effective);
        // Logical units of TwipsMode: effective-resolution units per displayed inch.
        EXPECT_EQ(E.ScreenToTwip(96), c.Effective);
    }
}

// Normal mode stores 96 × zoom / 100 (192 at 200, 48 at 50); TwipsMode keeps 1440 in the header
// and sets the effective resolution to 1440 × 100 / zoom (720 at 200, 144000 at zoom 1); ignoring
// zoom keeps 96 or 1440.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resolutions,
    ::testing::Values(TResolutionCase{"Normal", false, 100, false, 96, 0, 100},
                      TResolutionCase{"NormalZoom200", false, 200, false, 192, 0, 200},
                      TResolutionCase{"NormalZoom50", false, 50, false, 48, 0, 50},
                      TResolutionCase{"NormalIgnoringZoom", false, 200, true, 96, 0, 200},
                      TResolutionCase{"Twips", true, 100, false, 1440, 1440, 100},
                      TResolutionCase{"TwipsZoom200", true, 200, false, 1440, 720, 200},
                      TResolutionCase{"TwipsZoom0BecomesZoom1", true, 0, false, 1440, 144000, 1},
                      TResolutionCase{"TwipsIgnoringZoom", true, 200, true, 1440, 1440, 200}),
    [](const ::testing::TestParamInfo<TResolutionCase>& info) { return std::string(info.param.Name); });

TEST_F(TPaintTest, ResolutionOfZeroTakesTheScreensAndNeverDividesByZero) {
    // Zero takes the screen's 96.
    E.SetXYPixelsPerInch(0, 0);
    EXPECT_EQ(E.Header()->XPixelsPerInch, 96);
    E.Zooming = 0;
    // With zoom 0 the scaled 96 would be 0; it is held at 1.
    E.SetXYPixelsPerInch(96, 96);
    EXPECT_EQ(E.Header()->XPixelsPerInch, 1);
    EXPECT_EQ(E.Header()->YPixelsPerInch, 1);
}

TEST_F(TPaintTest, ZoomInNormalModeScalesTheFonts) {
    E.Zooming = 200;
    E.UpdateResolution();
    TAttr plain;
    E.SetGlobalVar(plain);
    // 10 points at 192 pixels per inch is 10 × 192 / 72 ≈ 26.7, rounded to 27; the negative height
    // asks for the character height.
    EXPECT_EQ(Canvas.Font.Height(), -27); // 10 points at 192 pixels per inch
    EXPECT_EQ(E.FontCacheEntry().LineHeight, 27);
}

TEST_F(TPaintTest, TwipsModeMapsEffectiveUnitsToDevicePixels) {
    E.TwipsMode = true;
    E.Zooming = 200;
    E.UpdateResolution();
    E.SetThisViewPort(true);
    EXPECT_EQ(Canvas.GetMapMode(), MM_ANISOTROPIC);
    // 720 logical units map to 96 device pixels, one displayed inch.
    EXPECT_EQ(Canvas.GetWindowExt().cx, 720);
    EXPECT_EQ(Canvas.GetViewportExt().cx, 96);
    TPoint p{720, 1440};
    Canvas.LPtoDP(&p, 1);
    EXPECT_EQ(p.X, 96); // an inch of logical units shows as two inches
    EXPECT_EQ(p.Y, 192);

    // An anisotropic mapping in place is kept unless forced.
    Canvas.SetViewportExtEx(1, 1);
    // Unforced, the existing anisotropic mapping stays; forced, it is set again.
    E.SetThisViewPort(false);
    EXPECT_EQ(Canvas.GetViewportExt().cx, 1);
    E.SetThisViewPort(true);
    EXPECT_EQ(Canvas.GetViewportExt().cx, 96);
    // Goes back to plain pixel mapping.
    E.SetNormalViewPort(Canvas);
    EXPECT_EQ(Canvas.GetMapMode(), MM_TEXT);
}

TEST_F(TPaintTest, WithoutCanvasNothingIsLaidOut) {
    E.SetCanvas(nullptr);
    // No canvas sets prWait, and layout waits on it.
    EXPECT_TRUE(E.PaintMode.Has(prWait));
    Load({U"aaaa bbbb cccc"});
    EXPECT_EQ(Lines(0), U"aaaa bbbb cccc");
    E.SetCanvas(&Canvas);
    E.ReformatAll();
    // Setting a canvas does not clear prWait.
    EXPECT_EQ(Lines(0), U"aaaa bbbb cccc"); // still waiting
    E.PaintMode = TRtePaintMode{};
    E.ReformatAll();
    EXPECT_EQ(Lines(0), U"aaaa bbbb |cccc");
}

TEST_F(TPaintTest, CharacterPositionsAndLogicalX) {
    Load({U"abcd", U"abcd", U"abcd"});
    Par(1)->Align = paralCenter;
    Par(2)->Align = paralRight;
    E.ReformatAll();
    // A left-aligned line starts one pixel in, never at 0.
    EXPECT_EQ(E.Get_lX_from_Cp(Par(0), Line(0, 0), 0), 1);
    // Characters are 10 wide: 1 + 3 × 10 = 31; a position past the end gives the line's end, 41.
    EXPECT_EQ(E.Get_lX_from_Cp(Par(0), Line(0, 0), 3), 31);
    EXPECT_EQ(E.Get_lX_from_Cp(Par(0), Line(0, 0), 99), 41);
    // The centred and right-aligned lines start at 30 and 60.
    EXPECT_EQ(E.Get_lX_from_Cp(Par(1), Line(1, 0), 0), 30);
    EXPECT_EQ(E.Get_lX_from_Cp(Par(2), Line(2, 0), 0), 60);

    // A click in the last three pixels of a character places the cursor after it.
    EXPECT_EQ(E.Get_Cp_from_X(Par(0), Line(0, 0), 18), 1);
    EXPECT_EQ(E.Get_Cp_from_X(Par(0), Line(0, 0), 19), 2);
    // Vertical moves take the character whose middle lies beyond the x.
    EXPECT_EQ(E.Get_Cp_from_LX(Par(0), Line(0, 0), 14), 1);
    EXPECT_EQ(E.Get_Cp_from_LX(Par(0), Line(0, 0), 15), 2);
    EXPECT_EQ(E.Get_Cp_from_LX(Par(0), Line(0, 0), 1000), 4);
}

TEST_F(TPaintTest, CursorNeverGoesPastTheEndOfALineThatGoesOn) {
    Load({U"aaaa bbbb cccc"});
    ASSERT_EQ(Lines(0), U"aaaa bbbb |cccc");
    EXPECT_EQ(E.Get_Cp_from_LX(Par(0), Line(0, 0), 1000), 9);
    EXPECT_EQ(E.Get_Cp_from_LX(Par(0), Line(0, 1), 1000), 4);
    EXPECT_EQ(E.Get_LineWidth(Line(0, 0)), 90); // without its trailing space
}

TEST_F(TPaintTest, LinesAtAYAndHeightsOfLineRanges) {
    Load({U"aaaa bbbb cccc dddd eeee"});
    ASSERT_EQ(Lines(0), U"aaaa bbbb |cccc dddd |eeee");
    TParagraph* p = nullptr;
    TLine* l = nullptr;
    E.Get_Lin_from_Y(p, l, 15, 5);
    EXPECT_EQ(l, Line(0, 1));
    E.Get_Lin_from_Y(p, l, 10000, 5);
    EXPECT_EQ(l, Line(0, 2));
    EXPECT_EQ(E.GetTextHeightFromTo(1, 2), 26);
    EXPECT_EQ(E.GetTextHeightFromTo(5, 9), 0);
}

TEST_F(TPaintTest, BoundsOfAnEmptyTextAreItsFirstLine) {
    E.Clear();
    TRect r;
    // An empty text still has one line, 13 high.
    EXPECT_EQ(E.GetTextBounds(r), 13);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Bottom, 13);
}

TEST_F(TPaintTest, ParagraphTextAndDescription) {
    Load({U"abc", U"de"});
    EXPECT_EQ(E.GetParText(Par(1)), U"de");
    // The description is "1" for the second paragraph.
    EXPECT_EQ(E.GetParDescription(Par(1)), "1");
}

} // namespace
