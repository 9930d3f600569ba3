// The bilevel page tools: skew of Ghostscript text pages turned by netpbm, blank and photo
// pages, the time bound on an injected clock, quarter turns and crops against netpbm, border
// clean-up and detection, counters, and text line and character location.
#include "imaging/BilevelTools.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kx;
using namespace kx::test;

namespace {

// Makes a white bilevel page of the given size, with the same resolution on both axes. The
// resolution matters because the deskew tests below get 0 back when the horizontal resolution is
// zero.
std::unique_ptr<TDibGraphic> Blank(int w, int h, int dpi = 200) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifBlackWhite, nullptr, std::uint16_t(dpi), std::uint16_t(dpi));
    image->Fill(CWhiteRgb);
    return image;
}

// Paints palette index 0, which the counters below count as black, over a half-open rectangle:
// right and bottom are excluded, so Box(10, 5, 20, 6) paints exactly ten pixels of row 5.
void Box(TDibGraphic& image, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            image.SetPaletteIndex(x, y, 0);
}

// A fixed clock that a test moves on by hand.
struct TFakeClock {
    // The value the last reading returned; each reading first adds Step to it.
    double Seconds = 0;
    // With the default of 0 every reading returns the same time, so no time bound can ever be
    // reached.
    double Step = 0;
    // The hook captures this, so the clock must stay alive for every deskew call made while it
    // exists. The destructor hands an empty function back so the hook does not keep pointing at a
    // destroyed object.
    TFakeClock() {
        SetDeskewClock([this] {
            Seconds += Step;
            return Seconds;
        });
    }
    ~TFakeClock() { SetDeskewClock({}); }
};

// Renders one text page once per suite and shares it between all tests. Page makes turned variants
// of it through shell filters.
class BilevelPages : public ::testing::Test {
protected:
    // When a tool is missing Dir stays null, and SetUp then skips every test instead of failing
    // it.
    static void SetUpTestSuite() {
        if (!HaveTool("gs") || !HaveTool("pnmrotate"))
            return;
        Dir = new TempDir;
        // The loop runs i from 0 to 60, giving 61 lines of Courier at 10 points. Baselines fall 11
        // points apart, from 740 down to 80.
        WriteFileBytes(*Dir / "text.ps",
                       "/Courier findfont 10 scalefont setfont\n"
                       "0 1 60 { /i exch def 50 740 i 11 mul sub moveto\n"
                       "(The quick brown fox jumps over the lazy dog; 0123456789 ABCDEFGH) show } for\n"
                       "showpage\n");
        Shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r200 -sOutputFile=" + *Dir / "page.pbm" +
              " " + *Dir / "text.ps");
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    // This checks for the rendered file as well as the directory, so a Ghostscript run that wrote
    // nothing also leads to a skip.
    void SetUp() override {
        if (Dir == nullptr || !std::filesystem::exists(*Dir / "page.pbm"))
            GTEST_SKIP() << "Ghostscript or netpbm is missing";
    }
    // Each call overwrites turned.pbm, so the page must be read before the next call. The
    // resolution is set by hand because PNM files carry none.
    static std::unique_ptr<TDibGraphic> Page(const std::string& shellFilter) {
        const std::string out = *Dir / "turned.pbm";
        EXPECT_TRUE(Shell(shellFilter + " " + *Dir / "page.pbm" + " > " + out)) << shellFilter;
        auto page = ReadPnm(out);
        page->SetXDotsPerInch(200);
        page->SetYDotsPerInch(200);
        return page;
    }
    static inline TempDir* Dir = nullptr;
};

} // namespace

// Each angle must be found within 0.2 degrees, and the info text must name the average and end in
// CRLF.
TEST_F(BilevelPages, FindsTheSkewOfTurnedTextPages) {
    TFakeClock clock; // no time bound: the same blocks on every machine
    for (double angle : {-3.0, -2.0, -1.25, -0.5, 0.0, 0.7, 1.5, 2.0, 3.0}) {
        auto page = Page("pnmrotate -noantialias " + std::to_string(angle));
        std::string info, warnings;
        const double found = EnDeskewAngleBW(*page, 5.0, info, warnings);
        EXPECT_NEAR(found, angle, 0.2) << angle << "\n" << info << warnings;
        EXPECT_NE(info.find("average angle = "), std::string::npos);
        EXPECT_EQ(info.substr(info.size() - 2), "\r\n");
    }
    // At 200 x 200 dpi and 2 degrees the blocks are 550 pixels wide and 36 high.
    auto page = Page("cat");
    std::string info, warnings;
    EnDeskewAngleBW(*page, 2.0, info, warnings);
    const std::size_t at = info.find("rect (");
    ASSERT_NE(at, std::string::npos) << info;
    int l, t, r, b;
    // Reads the first block rectangle that the info text reports.
    ASSERT_EQ(std::sscanf(info.c_str() + at, "rect (%d,%d),(%d,%d)", &l, &t, &r, &b), 4);
    EXPECT_EQ(b - t, 36);
    // The block top lies on a multiple of 18 rows, which is half of the 36-row height.
    EXPECT_EQ(t % 18, 0);
}

// Each reading of the clock moves it on by 0.2 seconds. The angles must therefore stop after
// angle[5] with a time message, while the estimate still stays within 0.2 of 1 degree.
TEST_F(BilevelPages, TimeBoundStopsAfterFiveAnglesOnTheInjectedClock) {
    TFakeClock clock;
    clock.Step = 0.2; // every reading of the clock is 0.2 s later
    auto page = Page("pnmrotate -noantialias 1");
    std::string info, warnings;
    const double found = EnDeskewAngleBW(*page, 5.0, info, warnings);
    EXPECT_NEAR(found, 1.0, 0.2);
    EXPECT_NE(info.find("halted because of time"), std::string::npos) << info;
    EXPECT_NE(info.find("angle[5]"), std::string::npos);
    EXPECT_EQ(info.find("angle[6]"), std::string::npos);
}

TEST_F(BilevelPages, QuarterTurnsAndCropAreBitExactAgainstNetpbm) {
    auto page = Page("pamcut 0 0 999 1401"); // odd sizes: partial last bytes
    WritePnm(*page, *Dir / "src.pbm");
    // Pairs each quarter turn with the netpbm command whose output it must match pixel for pixel.
    const struct {
        bool (*Turn)(const TDibGraphic&, TDibGraphic&);
        const char* Netpbm;
    } turns[] = {
        {EnRotateBW90, "pamflip -cw"}, {EnRotateBW180, "pamflip -r180"}, {EnRotateBW270, "pamflip -ccw"}};
    for (const auto& t : turns) {
        TDibGraphic ours;
        ASSERT_TRUE(t.Turn(*page, ours));
        // Both resolutions are 200, so this checks that the resolution carries over, not whether
        // the axes are swapped.
        EXPECT_EQ(ours.GetXDotsPerInch(), 200);
        ASSERT_TRUE(Shell(std::string(t.Netpbm) + " " + *Dir / "src.pbm" + " > " + *Dir / "ref.pbm"));
        EXPECT_TRUE(SamePixels(ours, *ReadPnm(*Dir / "ref.pbm"))) << t.Netpbm;
    }
    TDibGraphic cropped;
    // Rect takes right and bottom as coordinates, while pamcut takes a width and height. Both
    // describe the same 613 x 333 area.
    ASSERT_TRUE(EnCropBW(*page, Rect(37, 101, 37 + 613, 101 + 333), cropped));
    ASSERT_TRUE(Shell("pamcut 37 101 613 333 " + *Dir / "src.pbm" + " > " + *Dir / "ref.pbm"));
    EXPECT_TRUE(SamePixels(cropped, *ReadPnm(*Dir / "ref.pbm")));
    try {
        // A zero-width rectangle must throw. FAIL is reached only when nothing is thrown.
        EnCropBW(*page, Rect(10, 10, 10, 20), cropped);
        FAIL();
    } catch (const EImagingError& e) {
        EXPECT_EQ(e.Message(), "Invalid crop parameters");
    }
    // Other formats are left alone.
    auto grey = MakePattern(8, 8, ifGray256);
    // A grey image is refused: the rotation returns false, the destination stays empty and the
    // deskew measures 0.
    TDibGraphic untouched;
    EXPECT_FALSE(EnRotateBW90(*grey, untouched));
    EXPECT_TRUE(untouched.IsEmpty());
    EXPECT_EQ(EnDeskewAngleBW(*grey, 3.0), 0);
}

TEST(BilevelTools, PagesWithoutMeasurableSkewGiveZero) {
    TFakeClock clock;
    // Blank, all black and photo-like pages.
    EXPECT_EQ(EnDeskewAngleBW(*Blank(1700, 2200), 3.0), 0);
    auto black = Blank(1700, 2200);
    black->Fill(CBlackRgb);
    EXPECT_EQ(EnDeskewAngleBW(*black, 3.0), 0);
    auto photo = Blank(1200, 1600);
    auto smooth = MakeSmooth(1200, 1600);
    for (int y = 0; y < 1600; ++y)
        for (int x = 0; x < 1200; ++x) {
            const TRgb c = smooth->GetRGB(x, y);
            // Ordered threshold, as a scanner would make of a photograph.
            const int level = (RgbRed(c) + RgbGreen(c) + RgbBlue(c)) / 3;
            // This is a 2 x 2 ordered dither with thresholds 32, 96, 160 and 224. A mid grey of
            // 128 beats only 32 and 96, so half its pixels come out white (index 1).
            const int threshold = 32 + 64 * ((x & 1) + 2 * (y & 1));
            photo->SetPaletteIndex(x, y, level > threshold ? 1 : 0);
        }
    EXPECT_EQ(EnDeskewAngleBW(*photo, 3.0), 0);
    // No resolution, or an angle too small for a block: nothing to measure, and no endless loop.
    auto page = Blank(800, 800, 200);
    // Draws a single bar 600 pixels wide and 10 high, which the next checks try to measure.
    Box(*page, 100, 100, 700, 110);
    page->SetXDotsPerInch(0);
    EXPECT_EQ(EnDeskewAngleBW(*page, 3.0), 0);
    page->SetXDotsPerInch(200);
    // With a maximum of 0.001 degrees the call must still return, and it must return 0.
    EXPECT_EQ(EnDeskewAngleBW(*page, 0.001), 0);
}

TEST(BilevelTools, RectangleSkewAndRotation) {
    // A thick line rising to the right by 10 pixels over 400.
    auto image = Blank(500, 200);
    // Integer division lowers the line by one row every 40 pixels, so it rises 10 rows over x from
    // 50 to 450. It is 3 rows thick. The expected angle is atan2(10, 400), about 1.43 degrees.
    for (int x = 50; x < 450; ++x)
        for (int t = 0; t < 3; ++t)
            image->SetPaletteIndex(x, 100 - (x - 50) / 40 + t, 0);
    const double a = EnDeskewAngleBW(*image, Rect(50, 70, 450, 130), 5.0);
    EXPECT_NEAR(a, std::atan2(10.0, 400.0) * 180 / 3.14159265358979, 0.15);
    // The same rectangle on a blank page gives 0.
    EXPECT_EQ(EnDeskewAngleBW(*Blank(500, 200), Rect(50, 70, 450, 130), 5.0), 0);

    // Rotation by 0 copies; by 90 with resize swaps the sides; outside pixels get the background.
    TDibGraphic same;
    EXPECT_EQ(EnDeskewBW(*image, same, false, 0.0, 5.0), 0.0);
    EXPECT_TRUE(SamePixels(same, *image));
    TDibGraphic turned;
    // With resize on, a 90-degree turn of the 500 x 200 image gives 200 x 500.
    EnDeskewBW(*image, turned, true, CBlackRgb, 90.0, 90.0);
    EXPECT_EQ(turned.Width(), 200);
    EXPECT_EQ(turned.Height(), 500);
    TDibGraphic tilted;
    EnDeskewBW(*Blank(300, 300), tilted, false, CBlackRgb, 30.0, 45.0);
    EXPECT_EQ(tilted.GetPaletteIndex(0, 0), 0u);     // a corner outside the source: black
    EXPECT_EQ(tilted.GetPaletteIndex(150, 150), 1u); // the middle: the white source
    TDibGraphic measured;
    // A fresh clock with Step 0, so the measuring call below runs with no time bound.
    TFakeClock clock;
    EXPECT_EQ(EnDeskewBW(*Blank(300, 300), measured, false, 3.0), 0.0);
    EXPECT_EQ(measured.Width(), 300);
}

TEST(BilevelTools, CountersAndEdges) {
    auto image = Blank(40, 20);
    Box(*image, 10, 5, 20, 6);  // ten black pixels in row 5
    Box(*image, 30, 0, 31, 20); // a black column
    // Row 5 holds the ten box pixels plus the black column at x 30, so the count is 11.
    EXPECT_EQ(EnNumBlackPixelsInRowBW(*image, 5, 0, 39), 11);
    // The ends are given in reverse order and both are counted: x 12 to 15 is 4 pixels.
    EXPECT_EQ(EnNumBlackPixelsInRowBW(*image, 5, 15, 12), 4);
    EXPECT_EQ(EnNumBlackPixelsInRowBW(*image, 25, 0, 39), 0);
    EXPECT_EQ(EnNumBlackPixelsInColBW(*image, 30, 19, 0), 20);
    // A column outside the image counts 0 rather than failing.
    EXPECT_EQ(EnNumBlackPixelsInColBW(*image, -1, 0, 19), 0);
    // Both ends are counted along the longer span: dx 10 gives 11 pixels.
    EXPECT_EQ(EnNumPixelsInLine(0, 0, 10, 3), 11);
    EXPECT_EQ(EnNumBlackPixelsInLineBW(*image, 0, 5, 39, 5), 11);
    // Percentages are in hundredths of a percent, so 10000 means all black. The next rectangle
    // holds 20 pixels, 10 of them black, which gives 5000.
    EXPECT_EQ(EnPercentBlackPixelsInLineBW(*image, 10, 5, 19, 5), 10000);
    EXPECT_EQ(EnPercentBlackPixelsBW(*image, Rect(10, 5, 20, 7)), 5000);
    EXPECT_EQ(EnPercentBlackPixelsBW(*image, Rect(10, 5, 10, 7)), 0);
    // In row 5 the first black pixel from the left is 10, and from the right it is the column at
    // 30.
    EXPECT_EQ(EnLeftEdgeBW(*image, 0, 5, 40, 5, 5), 10);
    EXPECT_EQ(EnRightEdgeBW(*image, 0, 5, 40, 5, 5), 30);
    // Rows 10 to 12 hold no black between x 0 and 20. Left edge then reports x2 and right edge
    // reports x1.
    EXPECT_EQ(EnLeftEdgeBW(*image, 0, 10, 20, 12, 5), 20); // blank: x2
    EXPECT_EQ(EnRightEdgeBW(*image, 0, 10, 20, 12, 5), 0); // blank: x1
}

TEST(BilevelTools, BordersAreFoundAndCleaned) {
    // A page with a black frame 12 pixels wide and a block of text inside.
    auto page = Blank(400, 300, 100);
    Box(*page, 0, 0, 400, 12);
    Box(*page, 0, 288, 400, 300);
    Box(*page, 0, 0, 12, 300);
    Box(*page, 388, 0, 400, 300);
    Box(*page, 150, 140, 250, 160);
    TRect inner;
    // The inner rectangle stops at the frame: 12 to 388 across and 12 to 288 down, with right and
    // bottom exclusive.
    EnFindBordersBW(*page, CWhiteRgb, inner);
    EXPECT_EQ(inner.Left, 12);
    EXPECT_EQ(inner.Top, 12);
    EXPECT_EQ(inner.Right, 388);
    EXPECT_EQ(inner.Bottom, 288);
    EnBorderCleanup(*page, 0.5); // 50 pixels deep
    // Both checked strips take in frame pixels that lie inside the cleaned depth, and these must
    // now be white. The text block must stay fully black.
    EXPECT_EQ(EnPercentBlackPixelsBW(*page, Rect(0, 0, 400, 100)), 0);
    EXPECT_EQ(EnPercentBlackPixelsBW(*page, Rect(0, 0, 60, 300)), 0);
    EXPECT_EQ(EnPercentBlackPixelsBW(*page, Rect(150, 140, 250, 160)), 10000);
    TRect whole;
    auto grey = MakePattern(9, 7, ifGray256);
    // A grey image gets the whole picture as its inner rectangle.
    EnFindBordersBW(*grey, CWhiteRgb, whole);
    EXPECT_EQ(whole.Right, 9);
    EXPECT_EQ(whole.Bottom, 7);
}

TEST(BilevelTools, TextLinesAndCharacters) {
    // One line of "characters" (blocks 14 wide, 20 high, 6 apart) low in an area.
    auto image = Blank(300, 100);
    // The blocks span x 40 to 194, so the line is 154 wide.
    for (int i = 0; i < 8; ++i)
        Box(*image, 40 + 20 * i, 60, 54 + 20 * i, 80);
    TRect line;
    int dy = 0, dx = 0;
    ASSERT_TRUE(EnTextLineDetectionBW(*image, Rect(0, 0, 300, 100), 5, 5, line, dy, dx));
    EXPECT_EQ(line.Top, 60);
    EXPECT_EQ(line.Bottom, 80);
    EXPECT_EQ(line.Left, 40);
    EXPECT_EQ(line.Right, 194);
    // Centring a 154-wide line in a 300-wide area puts its left at 73, so dx is 73 - 40 = 33.
    EXPECT_EQ(dx, (300 - 154) / 2 - 40);
    TRect none;
    EXPECT_FALSE(EnTextLineDetectionBW(*Blank(50, 50), Rect(0, 0, 50, 50), 5, 5, none, dy, dx));

    TRect ch;
    // The search starts at x 30, before the first block. It returns that block, and next is moved
    // to its right side.
    int next = 30;
    ASSERT_TRUE(EnTextCharDetectionBW(*image, line, 5, 5, ch, next));
    EXPECT_EQ(ch.Left, 40);
    EXPECT_GE(ch.Right, 54);
    EXPECT_LE(ch.Right, 60);
    EXPECT_EQ(next, ch.Right);
    // Searching again from next finds the second block, which starts at x 60.
    int again = next;
    ASSERT_TRUE(EnTextCharDetectionBW(*image, line, 5, 5, ch, again));
    EXPECT_EQ(ch.Left, 60);
    // This band holds only the top 6 of the blocks' 20 rows, and it must yield no character.
    TRect thin = Rect(0, 60, 300, 66);
    EXPECT_FALSE(EnTextCharDetectionBW(*image, thin, 5, 5, ch, next));
}
