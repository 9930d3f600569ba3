/*
 * Tests the imaging helpers, each in its own test case: progress reporting that calls the handler
 * only when the percentage changes, wrap-around and rounding arithmetic, path endings, the nesting
 * hourglass counter, exclusive temporary file names and the LZW error message. The progress and
 * hourglass cases keep state across calls, so their steps must run in the order shown.
 */
#include "imaging/ImagingMisc.h"

#include "imaging/ImagingError.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kx;

TEST(ImagingMisc, ProgressReportsOnlyChanges) {
    std::vector<int> seen;
    const TImagingProgressEvent event = [&](const void*, std::uint8_t p) { seen.push_back(p); };
    // The percentage is position over the range 0..99, cut down to a whole number, so 50 gives 50.
    // NoPercent as the last value means any result is new, so the handler sees 50.
    EXPECT_EQ(DoProgress(nullptr, event, 50, 0, 99, NoPercent), 50);
    EXPECT_EQ(DoProgress(nullptr, event, 50, 0, 99, 50), 50); // same percentage: no call
    // When min equals max the result is 0. It still reaches the handler because the last value
    // passed is NoPercent.
    EXPECT_EQ(DoProgress(nullptr, event, 7, 7, 7, NoPercent), 0);
    // Positions outside the range are clamped, so 300 of 0..100 reports 100 and -5 reports 0.
    EXPECT_EQ(DoProgress(nullptr, event, 300, 0, 100, 0), 100);
    EXPECT_EQ(DoProgress(nullptr, event, -5, 0, 100, 100), 0);
    // Positions counted in pixels must not overflow.
    EXPECT_EQ(DoProgress(nullptr, event, 40000000, 0, 80000000, 0), 50);
    EXPECT_EQ(seen, (std::vector<int>{50, 0, 100, 0, 50}));
    // With no handler set, the expected result is 0 rather than the percentage.
    EXPECT_EQ(DoProgress(nullptr, {}, 50, 0, 99, NoPercent), 0);
}

TEST(ImagingMisc, NumericHelpers) {
    // Going past the top wraps to the bottom, and DecWrap wraps the other way.
    EXPECT_EQ(IncWrap(10, 1, 10), 1);
    EXPECT_EQ(IncWrap(3, 1, 10), 4);
    EXPECT_EQ(DecWrap(1, 1, 10), 10);
    // Rect bounds are inclusive: columns 0 to 9 make a width of 10, and a single row makes a
    // height of 1.
    EXPECT_EQ(RectWidth(Rect(0, 0, 9, 0)), 10);
    EXPECT_EQ(RectHeight(Rect(0, 2, 0, 2)), 1);
    EXPECT_EQ(BoundInteger(-3, 0, 5), 0);
    EXPECT_EQ(BoundInteger(9, 0, 5), 5);
    EXPECT_TRUE(IsOdd(-3));
    // Floor rounds toward minus infinity and Ceiling toward plus infinity, so -1.5 gives -2 and
    // -1.2 gives -1.
    EXPECT_EQ(Floor(-1.5), -2);
    EXPECT_EQ(Floor(2.0), 2);
    EXPECT_EQ(Ceiling(1.2), 2);
    EXPECT_EQ(Ceiling(-1.2), -1);
    // A value as large as 1e12 is refused with an exception, not truncated.
    EXPECT_THROW(SafeTrunc(1e12), Exception);
    EXPECT_DOUBLE_EQ(double(RoundFloat(2.34567, 3)), 2.346);
    EXPECT_DOUBLE_EQ(double(CmToInches(2.54)), 1.0);
    // 8.5 inches at 200 per inch is 1700 pixels.
    EXPECT_EQ(InchesToPixels(8.5, 200), 1700);
    // An empty path becomes the separator alone, and a path that already ends in one is left as it
    // is.
    EXPECT_EQ(AddBackSlashToPath(""), "/");
    EXPECT_EQ(AddBackSlashToPath("/tmp"), "/tmp/");
    EXPECT_EQ(AddBackSlashToPath("/tmp/"), "/tmp/");
}

TEST(ImagingMisc, HourglassNests) {
    // The counter is global; the test must end at zero so later tests start clean.
    BeginHourglass();
    BeginHourglass();
    EndHourglass();
    EXPECT_EQ(HourglassCount(), 1);
    EndHourglass();
    EndHourglass(); // one too many is ignored
    EXPECT_EQ(HourglassCount(), 0);
}

TEST(ImagingMisc, TempFileNamesAreTakenExclusively) {
    test::TempDir dir;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    // TMDIR points at a fresh folder so the generated names can be predicted; it is restored
    // before any check runs.
    setenv("TMPDIR", dir.Path().c_str(), 1);
    const std::string first = GetTempFileName("img", "tif");
    // The extension is accepted with or without its dot.
    const std::string second = GetTempFileName("img", ".tif");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(first, dir / "img0.tif");
    // The first call creates its file, so numbering moves on to 1.
    EXPECT_EQ(second, dir / "img1.tif"); // the first name is already taken by its file
    EXPECT_TRUE(std::filesystem::exists(first));
}

TEST(ImagingMisc, LzwMessage) {
    try {
        RaiseLZWCompressionNotSupported();
    } catch (const EImagingError& e) {
        // The error raised by the helper carries this exact message.
        EXPECT_EQ(e.Message(), "LZW compression not supported");
    }
}
