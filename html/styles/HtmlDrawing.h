// Drawing resources the whole HTML engine shares: the pictures shown for an image that is still
// coming or that failed, the stream an image handler returns to ask for a later delivery, and the
// routine that draws CSS borders in their nine styles on screen, printer and metafile canvases.
// FinalizeHtmlResources frees all of them with the engine's palette.
#pragma once

#include "html/styles/StyleProps.h"
#include "platform/core/Cursors.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <QCursor>

#include <array>

namespace kx {

class TBitmap;
class TCanvas;
class TMemoryStream;

// Per side, in the order left, top, right, bottom.
using htBorderStyleArray = std::array<BorderStyleType, 4>;
using htColorArray = std::array<TColor, 4>;

htBorderStyleArray htStyles(BorderStyleType p0, BorderStyleType p1, BorderStyleType p2, BorderStyleType p3);
htColorArray htColors(TColor c0, TColor c1, TColor c2, TColor c3);

// Draws the border between the outer and the inner rectangle. bGround fills the gaps of dashed,
// dotted and double sides (clNone: none); print selects the printer's variant of one-pixel sides.
void DrawBorder(TCanvas& canvas, const TRect& oRect, const TRect& iRect, const htColorArray& c,
                const htBorderStyleArray& s, TColor bGround, bool print);
// The same with the four colours and styles of a box's values (blocks, inline pieces, cells).
void DrawBorder(TCanvas& canvas, const TRect& oRect, const TRect& iRect, const TMarginArray& m,
                TColor bGround, bool print);

// A 16 x 16 picture shown in place of an image that is not (yet) available.
TBitmap& DefBitMap();
// A 16 x 16 picture shown for an image that failed: a yellow rounded square with a grey rim and a
// black exclamation mark; its mask is white where the corners are transparent.
TBitmap& ErrorBitMap();
TBitmap& ErrorBitmapMask();
// The empty stream an image handler returns, this very object, to have the image delivered later.
TMemoryStream& WaitStream();
// Frees the pictures and the wait stream (they are made again on the next use).
void FreeSharedPictures();
// Frees the engine's shared drawing resources (palette, placeholder and error pictures, wait stream).
void FinalizeHtmlResources();

// The platform is never of the Windows 9x family: text runs are written plainly, not clipped to
// their own extent.
constexpr bool IsWin95 = false;
constexpr bool IsWin32Platform = false;

// The engine's mouse cursors, by the screen cursor slots the viewer sets.
constexpr TCursor LinkCursor = 1;     // over a link
constexpr TCursor TextCursor = 2;     // over text that can be selected
constexpr TCursor UpDownCursor = 3;   // the mouse wheel scrolls both ways
constexpr TCursor UpOnlyCursor = 4;   // at the bottom: the wheel scrolls up only
constexpr TCursor DownOnlyCursor = 5; // at the top: the wheel scrolls down only
// The shape of one of those cursors (16 x 16 pictures for the scrolling ones); the arrow for any
// other slot. Needs a running GUI application.
QCursor HtmlCursor(TCursor slot);

} // namespace kx
