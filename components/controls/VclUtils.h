// Free routines around windows, focus and cursors that the controls and the desktop services
// share: the wait cursor, switching to a window, the resource-text hook, integer minimum and
// maximum, and the operating-system error exception.
#pragma once

#include "platform/Canvas.h"
#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <string>

class QWidget;

namespace kx {

// Cursor ids as the class library numbers them; 0 is the default (no cursor of the program's own).
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
// The library's shared cursors: the hand and the dragging hand.
constexpr TCursor crHand = 14000;
constexpr TCursor crDragHand = 14001;

// The cursor shown over every window of the program (crDefault: each widget's own cursor).
TCursor GetScreenCursor();
void SetScreenCursor(TCursor cursor);

// The cursor StartWait shows; callers may change it.
extern TCursor WaitCursor;
// Shows the wait cursor; nested calls keep it until the outermost StopWait, which puts back the
// cursor that was shown before the outermost StartWait. User-interface thread only.
void StartWait();
void StopWait();

// When the window is enabled, raises and activates it; with restore, a visible window that is not
// maximised is restored and the window receives the keyboard focus. False for a disabled window.
bool SwitchToWindow(QWidget* window, bool restore);

// The hook through which the library's own message texts pass; returns the text unchanged.
std::string ResStr(const std::string& text);

inline int Max(int a, int b) {
    return a > b ? a : b;
}
inline int Min(int a, int b) {
    return a < b ? a : b;
}

// An operating-system error: "Win32 Error.  Code: %d." and the system's text for the code.
class EWin32Error : public EOSError {
public:
    EWin32Error(const std::string& message, int errorCode) : EOSError(message), ErrorCode(errorCode) {}
    int ErrorCode;
};

// Nothing for 0; otherwise raises EWin32Error for the errno code.
void RaiseWin32Error(int code);
// Raises the last error (errno) when ok is false.
void CheckWin32(bool ok);

enum TFillDirection { fdTopToBottom, fdBottomToTop, fdLeftToRight, fdRightToLeft };

// Fills rect with colours running from beginColor to endColor in up to colors bands (at least 2,
// at most one per pixel); the reverse directions run from endColor to beginColor. The strip left
// over by the integer band size takes the last band's colour. Fewer than 2 colours fill solidly.
void GradientFillRect(TCanvas& canvas, const TRect& rect, TColor beginColor, TColor endColor,
                      TFillDirection direction, int colors);
// The text itself when it fits; otherwise ever shorter beginnings followed by "..." until one fits.
std::string MinimizeText(const std::string& text, TCanvas& canvas, int maxWidth);
// Average width of the letters A-Z and a-z on the canvas, and their height.
TPoint GetAveCharSize(TCanvas& canvas);

} // namespace kx
