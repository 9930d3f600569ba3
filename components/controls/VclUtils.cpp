#include "components/controls/VclUtils.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <cerrno>
#include <cstring>

namespace kx {

TCursor WaitCursor = crHourGlass;

namespace {

Qt::CursorShape ShapeOf(TCursor cursor) {
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
    case crVSplit:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
    case crHSplit:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
    case crHand:
        return Qt::PointingHandCursor;
    case crDragHand:
        return Qt::ClosedHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The screen cursor as a program-wide override cursor; at most one of ours is on Qt's stack.
TCursor ScreenCursor = crDefault;
int WaitCount = 0;
TCursor SavedCursor = crDefault;

} // namespace

TCursor GetScreenCursor() {
    return ScreenCursor;
}

void SetScreenCursor(TCursor cursor) {
    if (cursor == ScreenCursor)
        return;
    if (cursor == crDefault)
        QGuiApplication::restoreOverrideCursor();
    else if (ScreenCursor == crDefault)
        QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
    else
        QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
    ScreenCursor = cursor;
}

void StartWait() {
    if (WaitCount == 0) {
        SavedCursor = GetScreenCursor();
        SetScreenCursor(WaitCursor);
    }
    ++WaitCount;
}

void StopWait() {
    if (WaitCount <= 0)
        return;
    if (--WaitCount == 0)
        SetScreenCursor(SavedCursor);
}

bool SwitchToWindow(QWidget* window, bool restore) {
    if (window == nullptr || !window->isEnabled())
        return false;
    window->raise();
    window->activateWindow();
    if (restore && window->isVisible()) {
        if (!window->isMaximized() && window->isMinimized())
            window->showNormal();
        window->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

std::string ResStr(const std::string& text) {
    return text;
}

void RaiseWin32Error(int code) {
    if (code == 0)
        return;
    throw EWin32Error("Win32 Error.  Code: " + std::to_string(code) + ".\n" + std::strerror(code), code);
}

void CheckWin32(bool ok) {
    if (!ok)
        RaiseWin32Error(errno);
}

} // namespace kx
