#include "components/controls/VclUtils.h"

#include "platform/Arith.h"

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

void GradientFillRect(TCanvas& canvas, const TRect& rect, TColor beginColor, TColor endColor,
                      TFillDirection direction, int colors) {
    const int width = rect.Right - rect.Left;
    const int height = rect.Bottom - rect.Top;
    if (width <= 0 || height <= 0)
        return;
    canvas.Brush.SetStyle(bsSolid);
    if (colors < 2) {
        canvas.Brush.SetColor(beginColor);
        canvas.FillRect(rect);
        return;
    }
    const bool vertical = direction == fdTopToBottom || direction == fdBottomToTop;
    const bool reverse = direction == fdBottomToTop || direction == fdRightToLeft;
    const int size = vertical ? height : width;
    const int count = std::max(2, std::min(colors, size));
    const int band = size / count;
    TColor from = ColorToRGB(beginColor);
    TColor to = ColorToRGB(endColor);
    if (reverse)
        std::swap(from, to);
    auto part = [&](int start, int end, int i) { return start + MulDiv(i, end - start, count - 1); };
    auto fill = [&](int offset, int length, TColor color) {
        canvas.Brush.SetColor(color);
        canvas.FillRect(vertical
                            ? TRect{rect.Left, rect.Top + offset, rect.Right, rect.Top + offset + length}
                            : TRect{rect.Left + offset, rect.Top, rect.Left + offset + length, rect.Bottom});
    };
    if (band > 0) {
        for (int i = 0; i < count; ++i) {
            fill(i * band, band,
                 RGB(part(GetRValue(from), GetRValue(to), i), part(GetGValue(from), GetGValue(to), i),
                     part(GetBValue(from), GetBValue(to), i)));
        }
    }
    if (const int rest = size % count; rest > 0)
        fill(count * band, rest, to);
}

std::string MinimizeText(const std::string& text, TCanvas& canvas, int maxWidth) {
    const QString full = QString::fromStdString(text);
    QString result = full;
    for (qsizetype i = 1; i <= full.size() && canvas.TextWidth(result) > maxWidth; ++i)
        result = full.left(std::max<qsizetype>(0, full.size() - i - 1)) + QStringLiteral("...");
    return result.toStdString();
}

TPoint GetAveCharSize(TCanvas& canvas) {
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QChar(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QChar(c);
    const TSize extent = canvas.TextExtent(letters);
    return TPoint{extent.cx / 52, extent.cy};
}

} // namespace kx
