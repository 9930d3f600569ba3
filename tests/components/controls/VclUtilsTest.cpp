#include "components/controls/VclUtils.h"

#include "platform/Bitmap.h"

#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kx;

TEST(VclUtils, NestedWaitRestoresTheOriginalCursor) {
    SetScreenCursor(crDrag);
    StopWait(); // without StartWait: nothing happens
    EXPECT_EQ(GetScreenCursor(), crDrag);
    StartWait();
    StartWait();
    EXPECT_EQ(GetScreenCursor(), WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    StopWait();
    EXPECT_EQ(GetScreenCursor(), WaitCursor);
    StopWait();
    EXPECT_EQ(GetScreenCursor(), crDrag);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragCopyCursor);
    SetScreenCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(VclUtils, SwitchToWindowAndSmallRoutines) {
    QWidget window;
    window.setEnabled(false);
    EXPECT_FALSE(SwitchToWindow(&window, true));
    window.setEnabled(true);
    window.show();
    window.showMinimized();
    EXPECT_TRUE(SwitchToWindow(&window, true));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(SwitchToWindow(nullptr, false));

    EXPECT_EQ(ResStr(""), "");
    EXPECT_EQ(ResStr("Line too long"), "Line too long");
    EXPECT_EQ(Max(-1, -1), -1);
    EXPECT_EQ(Min(3, -4), -4);
    try {
        RaiseWin32Error(2);
        FAIL();
    } catch (const EWin32Error& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_EQ(e.Message().rfind("Win32 Error.  Code: 2.\n", 0), 0u);
    }
    EXPECT_NO_THROW(RaiseWin32Error(0));
}

TEST(VclUtils, GradientBandsAndRemainder) {
    TBitmap bitmap;
    bitmap.SetSize(1, 10);
    TCanvas& canvas = bitmap.Canvas();
    // Three colours on ten pixels: three bands of three and a one-pixel strip of the end colour.
    GradientFillRect(canvas, TRect{0, 0, 1, 10}, RGB(0, 0, 0), RGB(200, 100, 0), fdTopToBottom, 3);
    const TColor expected[10] = {RGB(0, 0, 0),     RGB(0, 0, 0),    RGB(0, 0, 0),     RGB(100, 50, 0),
                                 RGB(100, 50, 0),  RGB(100, 50, 0), RGB(200, 100, 0), RGB(200, 100, 0),
                                 RGB(200, 100, 0), RGB(200, 100, 0)};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(canvas.GetPixel(0, y), expected[y]) << y;
    // 256 colours on ten pixels: one band per pixel, reversed from the end colour.
    GradientFillRect(canvas, TRect{0, 0, 1, 10}, RGB(0, 0, 0), RGB(90, 90, 90), fdBottomToTop, 256);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(canvas.GetPixel(0, y), RGB(90 - 10 * y, 90 - 10 * y, 90 - 10 * y)) << y;
    GradientFillRect(canvas, TRect{0, 0, 1, 10}, RGB(7, 8, 9), RGB(90, 90, 90), fdLeftToRight, 1);
    EXPECT_EQ(canvas.GetPixel(0, 5), RGB(7, 8, 9));
}

TEST(VclUtils, MinimizeTextShortensUntilItFits) {
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    TCanvas& canvas = bitmap.Canvas();
    EXPECT_EQ(MinimizeText("abcdef", canvas, 1000), "abcdef");
    const int dots = canvas.TextWidth("...");
    EXPECT_EQ(MinimizeText("abcdef", canvas, canvas.TextWidth("ab...")), "ab...");
    EXPECT_EQ(MinimizeText("abcdef", canvas, dots), "...");
    EXPECT_EQ(MinimizeText("abcdef", canvas, 0), "...");
    const TPoint size = GetAveCharSize(canvas);
    EXPECT_GT(size.X, 0);
    EXPECT_GT(size.Y, 0);
}
