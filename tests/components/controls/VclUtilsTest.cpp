#include "components/controls/VclUtils.h"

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
