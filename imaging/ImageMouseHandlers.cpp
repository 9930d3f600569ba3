/*
 * Mouse handlers to which a TImageScrollBox passes its image's mouse events and paint calls, with
 * positions in pixels of the displayed copy. The drag handler scrolls the box. The quick-select
 * handler outlines a rectangle while the button is held, and on release hands a crop of the
 * displayed copy to OnQuickSelect. The rubberband handler keeps a band in FX1..FY2 that can be
 * drawn, resized, moved and animated, and maps it to the source graphic by the ratio of the two
 * sizes. Each visible change calls update so that GraphicDraw repaints.
 */
#include "imaging/ImageMouseHandlers.h"

#include "imaging/ImageScrollBox.h"
#include "imaging/TransformsGeometry.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx {

void TMouseHandler::MouseDown(TMouseButton, TShiftState, int, int) {
    FMouseDown = true;
}

void TMouseHandler::MouseUp(TMouseButton, TShiftState, int, int) {
    FMouseDown = false;
}

void TMouseHandler::MouseMove(TShiftState, int, int) {}

void TMouseHandler::GraphicDraw(TCanvas&) {}

// ---- dragging ---------------------------------------------------------------------------------------

TDragMouseHandler::TDragMouseHandler(TImageScrollBox* box) : TMouseHandler(box) {
    box->SetImageCursor(crHandOpened);
}

void TDragMouseHandler::MouseDown(TMouseButton button, TShiftState, int x, int y) {
    // Without a visible scroll bar there is nothing to scroll, so the press is not taken and the
    // moves that follow do nothing. The right button never drags.
    if ((!FBox->HorzScrollBarVisible() && !FBox->VertScrollBarVisible()) || button == mbRight)
        return;
    FMouseDown = true;
    FX = x;
    FY = y;
    FOldCursor = FBox->GetScreenCursor();
    FBox->SetScreenCursor(crHandClosed);
}

void TDragMouseHandler::MouseMove(TShiftState, int x, int y) {
    if (!FMouseDown)
        return;
    // The press point stays fixed, and the scroll position moves by the mouse's offset from it:
    // pressing at x 100 and moving to 90 adds 10 to the horizontal position.
    FBox->SetHorzPos(FBox->GetHorzPos() + FX - x);
    FBox->SetVertPos(FBox->GetVertPos() + FY - y);
}

void TDragMouseHandler::MouseUp(TMouseButton, TShiftState, int, int) {
    if (!FMouseDown)
        return;
    // Only the closed hand set by MouseDown is replaced, so a cursor that other code changed
    // meanwhile is left alone.
    if (FBox->GetScreenCursor() == crHandClosed)
        FBox->SetScreenCursor(FOldCursor);
    FMouseDown = false;
}

// ---- quick select ----------------------------------------------------------------------------------

TQuickSelectMouseHandler::TQuickSelectMouseHandler(TImageScrollBox* box) : TMouseHandler(box) {
    box->SetImageCursor(crDefault);
}

TPoint TQuickSelectMouseHandler::BoundXY(int x, int y) const {
    const TDibGraphic& shown = FBox->GetDisplayedGraphic();
    // Positions are clamped to the last pixel: on a 200-pixel-wide copy, x 250 gives 199 and x -5
    // gives 0. An empty copy gives 0.
    return {std::clamp(x, 0, std::max(0, shown.Width() - 1)),
            std::clamp(y, 0, std::max(0, shown.Height() - 1))};
}

void TQuickSelectMouseHandler::MouseDown(TMouseButton, TShiftState, int x, int y) {
    // A centred box takes no selection; update asks for a repaint so that GraphicDraw starts the
    // outline.
    if (FBox->GetCentered())
        return;
    FMouseDown = true;
    FStartX = FEndX = x;
    FStartY = FEndY = y;
    FBox->ImageControl()->update();
}

void TQuickSelectMouseHandler::MouseMove(TShiftState shift, int x, int y) {
    // The end follows the mouse only while the left button is held.
    if (!FMouseDown || !(shift & ssLeft))
        return;
    const TPoint p = BoundXY(x, y);
    FEndX = p.X;
    FEndY = p.Y;
    FBox->ImageControl()->update();
}

void TQuickSelectMouseHandler::MouseUp(TMouseButton, TShiftState, int x, int y) {
    if (!FMouseDown)
        return;
    FMouseDown = false;
    FBox->ImageControl()->update();
    TDibGraphic& shown = FBox->GetDisplayedGraphic();
    const int w = shown.Width(), h = shown.Height();
    // The release point is clamped to the width and height themselves, one past the last pixel,
    // because the rectangle's right and bottom are exclusive. Releasing at x 500 over a 400-pixel
    // copy gives 400, a cut to the right edge.
    FEndX = std::clamp(x, 0, w);
    FEndY = std::clamp(y, 0, h);
    TRect r = Rect(std::min(FStartX, FEndX), std::min(FStartY, FEndY), std::max(FStartX, FEndX),
                   std::max(FStartY, FEndY));
    // A click without a drag gives an empty rectangle, so nothing is cut and OnQuickSelect is not
    // called.
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    TCropTransform crop;
    crop.CropMode = cmRemoveBorders;
    crop.Top = r.Top;
    crop.Left = r.Left;
    // Bottom and Right are margins from the far edges: with w 400 and r.Right 300, Right is 100.
    crop.Bottom = h - r.Bottom;
    crop.Right = w - r.Right;
    TDibGraphic cut;
    // The cut comes from the displayed copy, not the source graphic, and OnQuickSelect gets it
    // with the rectangle in displayed coordinates.
    crop.ApplyOnDest(shown, cut);
    if (FBox->OnQuickSelect)
        FBox->OnQuickSelect(*FBox, cut, r);
}

void TQuickSelectMouseHandler::GraphicDraw(TCanvas& canvas) {
    if (!FMouseDown)
        return;
    canvas.Pen.SetColor(clBlack);
    canvas.Pen.SetStyle(psDot);
    canvas.Pen.SetWidth(1);
    canvas.Pen.SetMode(pmCopy);
    canvas.MoveTo(FStartX, FStartY);
    canvas.LineTo(FEndX, FStartY);
    canvas.LineTo(FEndX, FEndY);
    canvas.LineTo(FStartX, FEndY);
    canvas.LineTo(FStartX, FStartY);
}

// ---- rubber band ----------------------------------------------------------------------------------

TBandMovement GrabHandleToBandMovement(TGrabHandle handle) {
    // Corners resize both ways, the top and bottom edges only vertically, and the left and right
    // edges only horizontally; a value outside the enumeration falls through to the exception.
    switch (handle) {
    case ghTopLeft:
    case ghBottomRight:
    case ghTopRight:
    case ghBottomLeft:
        return bmAllDirections;
    case ghTop:
    case ghBottom:
        return bmTopBottom;
    case ghRight:
    case ghLeft:
        return bmLeftRight;
    case ghInside:
        return bmInside;
    }
    throw Exception("Invalid GrabHandle, GrabHandleToBandMovement");
}

int GrabHandleToCursor(TGrabHandle handle) {
    switch (handle) {
    case ghTopLeft:
    case ghBottomRight:
        return crSizeNWSE;
    case ghTop:
    case ghBottom:
        return crSizeNS;
    case ghTopRight:
    case ghBottomLeft:
        return crSizeNESW;
    case ghRight:
    case ghLeft:
        return crSizeWE;
    case ghInside:
        return crHandOpened;
    }
    throw Exception("Invalid GrabHandle, GrabHandleToCursor");
}

TRubberbandMouseHandler::TRubberbandMouseHandler(TImageScrollBox* box) : TMouseHandler(box) {
    // The timer is only set up here. It runs from SetAnimated(true) until SetAnimated(false) or
    // destruction, calling AnimationTick every 400 ms.
    FTimer.setInterval(400);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { AnimationTick(); });
    box->SetImageCursor(crDefault);
}

TRubberbandMouseHandler::~TRubberbandMouseHandler() {
    FTimer.stop();
    if (FBandShown) {
        FBandShown = false;
        FBox->ImageControl()->update();
    }
}

void TRubberbandMouseHandler::SetAnimated(bool value) {
    if (value)
        FTimer.start();
    else
        FTimer.stop();
}

void TRubberbandMouseHandler::SetGripSize(int value) {
    FGripSize = value;
    FBox->ImageControl()->update();
}
void TRubberbandMouseHandler::SetShowGrips(bool value) {
    FShowGrips = value;
    FBox->ImageControl()->update();
}
void TRubberbandMouseHandler::SetGripColor(TColor value) {
    FGripColor = value;
    FBox->ImageControl()->update();
}
void TRubberbandMouseHandler::SetForegroundColor(TColor value) {
    // Both the current pen colour and the kept one change; AnimationTick alternates between the
    // kept foreground and background.
    FPenColor = FKeptForeground = value;
    FBox->ImageControl()->update();
}
void TRubberbandMouseHandler::SetBackgroundColor(TColor value) {
    FBrushColor = FKeptBackground = value;
    FBox->ImageControl()->update();
}
void TRubberbandMouseHandler::SetLineStyle(TPenStyle value) {
    // Only these five styles are accepted; any other raises EImagingError and keeps the old style.
    switch (value) {
    case psSolid:
    case psDash:
    case psDot:
    case psDashDot:
    case psDashDotDot:
        FLineStyle = value;
        FBox->ImageControl()->update();
        return;
    default:
        throw EImagingError("Invalid rubberband line style");
    }
}
void TRubberbandMouseHandler::SetLineMode(TPenMode value) {
    FLineMode = value;
    FBox->ImageControl()->update();
}

void TRubberbandMouseHandler::AnimationTick() {
    if (!FBandShown)
        return;
    // With foreground black and background white, one tick draws the line white on black and the
    // next draws it black on white again.
    FPenColor = FPenColor == FKeptForeground ? FKeptBackground : FKeptForeground;
    FBrushColor = FBrushColor == FKeptBackground ? FKeptForeground : FKeptBackground;
    FBox->ImageControl()->update();
}

void TRubberbandMouseHandler::RemoveBand() {
    if (FBandShown) {
        FBandShown = false;
        FBox->ImageControl()->update();
    }
}

void TRubberbandMouseHandler::ShowBand() {
    FBandShown = true;
    FBox->ImageControl()->update();
}

void TRubberbandMouseHandler::Changed() {
    if (!FBox->OnRubberbandChange)
        return;
    // Listeners get the band normalised to left <= right and top <= bottom, whichever corner is
    // being dragged.
    TRect r = Rect(std::min(FX1, FX2), std::min(FY1, FY2), std::max(FX1, FX2), std::max(FY1, FY2));
    FBox->OnRubberbandChange(r);
}

TPoint TRubberbandMouseHandler::BoundXY(int x, int y) const {
    const TDibGraphic& shown = FBox->GetDisplayedGraphic();
    return {std::clamp(x, 0, std::max(0, shown.Width() - 1)),
            std::clamp(y, 0, std::max(0, shown.Height() - 1))};
}

// A shown band is drawn again whenever the displayed copy is painted.
void TRubberbandMouseHandler::GraphicDraw(TCanvas& canvas) {
    if (FBandShown)
        DrawBand(canvas);
}

// The band's outline through its four corners, and with ShowGrips a square on each corner clipped
// to the image; nothing unless both corners lie on the displayed copy.
void TRubberbandMouseHandler::DrawBand(TCanvas& canvas) {
    const TDibGraphic& shown = FBox->GetDisplayedGraphic();
    const auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < shown.Width() && y < shown.Height();
    };
    if (!inside(FX1, FY1) || !inside(FX2, FY2))
        return;
    canvas.Pen.SetColor(FPenColor);
    canvas.Pen.SetStyle(FLineStyle);
    canvas.Pen.SetWidth(1);
    canvas.Pen.SetMode(FLineMode);
    // With an opaque background, the gaps of a dashed or dotted line are filled with FBrushColor,
    // so a styled line shows both colours.
    canvas.SetBkColor(FBrushColor);
    canvas.SetBkMode(OPAQUE);
    canvas.MoveTo(FX1, FY1);
    canvas.LineTo(FX2, FY1);
    canvas.LineTo(FX2, FY2);
    canvas.LineTo(FX1, FY2);
    canvas.LineTo(FX1, FY1);
    if (FShowGrips) {
        // Each grip is a square around its corner. With size 7, half is 3, and the grip at (10,
        // 10) covers 7..13 with right and bottom exclusive, so 6 pixels a side; grips at the image
        // edges are cut.
        const int half = FGripSize / 2;
        canvas.Brush.SetStyle(bsSolid);
        canvas.Brush.SetColor(FGripColor);
        for (const TPoint& c : {TPoint{FX1, FY1}, TPoint{FX2, FY1}, TPoint{FX2, FY2}, TPoint{FX1, FY2}}) {
            TRect g = Rect(std::max(c.X - half, 0), std::max(c.Y - half, 0),
                           std::min(c.X + half, shown.Width()), std::min(c.Y + half, shown.Height()));
            if (!g.IsEmpty())
                canvas.FillRect(g);
        }
    }
}

bool TRubberbandMouseHandler::MouseOnGrabHandle(int x, int y, TGrabHandle& handle) const {
    // A position within 3 pixels of a corner or edge counts as on it. Corners are tested before
    // edges and bottom-right first, so a tiny band that matches several handles resizes from
    // bottom-right. Example: for band (10, 10)-(100, 50) and the mouse at (98, 52), |dx2| is 2 and
    // |dy2| is 2, which gives ghBottomRight.
    const int dx1 = x - FX1, dx2 = x - FX2, dy1 = y - FY1, dy2 = y - FY2;
    const bool inX = x >= std::min(FX1, FX2) && x <= std::max(FX1, FX2);
    const bool inY = y >= std::min(FY1, FY2) && y <= std::max(FY1, FY2);
    if (std::abs(dx2) <= 3 && std::abs(dy2) <= 3)
        handle = ghBottomRight;
    else if (std::abs(dx1) <= 3 && std::abs(dy1) <= 3)
        handle = ghTopLeft;
    else if (std::abs(dx2) <= 3 && std::abs(dy1) <= 3)
        handle = ghTopRight;
    else if (std::abs(dx1) <= 3 && std::abs(dy2) <= 3)
        handle = ghBottomLeft;
    else if (std::abs(dy1) <= 3 && inX)
        handle = ghTop;
    else if (std::abs(dy2) <= 3 && inX)
        handle = ghBottom;
    else if (std::abs(dx1) <= 3 && inY)
        handle = ghLeft;
    else if (std::abs(dx2) <= 3 && inY)
        handle = ghRight;
    else {
        // The inside zone: narrowed by 4 pixels at the left and right, widened by 4 at the top
        // and bottom (right and bottom exclusive).
        const TRect inside = Rect(FX1 + 4, FY1 - 4, FX2 - 4, FY2 + 4);
        // This zone and the handle names assume FX1 <= FX2 and FY1 <= FY2, as MouseUp leaves them.
        if (x >= inside.Left && x < inside.Right && y >= inside.Top && y < inside.Bottom)
            handle = ghInside;
        else
            return false;
    }
    return true;
}

void TRubberbandMouseHandler::MouseDown(TMouseButton, TShiftState, int x, int y) {
    if (FBox->GetCentered())
        return;
    TGrabHandle handle = ghBottomRight;
    const bool onHandle = FBandShown && MouseOnGrabHandle(x, y, handle);
    FMouseDown = true;
    FLastX = x;
    FLastY = y;
    if (onHandle) {
        FMovement = GrabHandleToBandMovement(handle);
        FGrabHandle = handle;
        // The dragged corner becomes (X2, Y2).
        if (handle == ghTopLeft) {
            // MouseMove only ever moves FX2 and FY2. ghRight, ghBottom and ghBottomRight need no
            // swap, because MouseUp leaves (FX2, FY2) at the bottom-right.
            std::swap(FX1, FX2);
            std::swap(FY1, FY2);
        } else if (handle == ghTop || handle == ghTopRight) {
            std::swap(FY1, FY2);
        } else if (handle == ghBottomLeft || handle == ghLeft) {
            std::swap(FX1, FX2);
        }
    } else {
        // A press off the band starts a new one at the clamped point. A shown band is removed
        // first and listeners get an empty rectangle. The new band stays hidden until the first
        // move.
        if (FBandShown) {
            RemoveBand();
            if (FBox->OnRubberbandChange)
                FBox->OnRubberbandChange(TRect{});
        }
        FMovement = bmAllDirections;
        FGrabHandle = ghBottomRight;
        const TPoint p = BoundXY(x, y);
        FX1 = FX2 = p.X;
        FY1 = FY2 = p.Y;
    }
}

void TRubberbandMouseHandler::MouseMove(TShiftState shift, int x, int y) {
    if (!FMouseDown) {
        // Hovering over a shown band only sets the cursor for the handle under the mouse; with no
        // band, the cursor is left as it is.
        if (FBandShown) {
            TGrabHandle handle;
            FBox->SetImageCursor(MouseOnGrabHandle(x, y, handle) ? GrabHandleToCursor(handle) : crDefault);
        }
        return;
    }
    if (!(shift & ssLeft))
        return;
    TPoint p = BoundXY(x, y);
    // An edge drag locks one axis: for ghTop, p.X is set to FX2, so only the height changes.
    if (FMovement == bmTopBottom)
        p.X = FX2;
    else if (FMovement == bmLeftRight)
        p.Y = FY2;
    if (FMovement == bmInside) {
        const TDibGraphic& shown = FBox->GetDisplayedGraphic();
        // A move uses the step since the last event, cut so that the band stays on the image: with
        // the band's left at 5, a step of -10 becomes -5. FLastX takes the raw position, so a step
        // cut at the edge is not made up later.
        int dx = x - FLastX, dy = y - FLastY;
        FLastX = x;
        FLastY = y;
        // The band keeps its size and stops at the edges of the image.
        const int left = std::min(FX1, FX2), right = std::max(FX1, FX2);
        const int top = std::min(FY1, FY2), bottom = std::max(FY1, FY2);
        dx = std::clamp(dx, -left, shown.Width() - 1 - right);
        dy = std::clamp(dy, -top, shown.Height() - 1 - bottom);
        FX1 += dx;
        FX2 += dx;
        FY1 += dy;
        FY2 += dy;
    } else {
        FX2 = p.X;
        FY2 = p.Y;
    }
    ShowBand();
    Changed();
}

void TRubberbandMouseHandler::MouseUp(TMouseButton, TShiftState, int, int) {
    if (!FMouseDown)
        return;
    if (FBandShown) {
        // Corners are put in order on release, which MouseOnGrabHandle and the swaps in MouseDown
        // rely on.
        if (FX1 > FX2)
            std::swap(FX1, FX2);
        if (FY1 > FY2)
            std::swap(FY1, FY2);
        if (FX1 == FX2 || FY1 == FY2) {
            // A band without area is no selection: listeners hear that none is left.
            RemoveBand();
            if (FBox->OnRubberbandChange)
                FBox->OnRubberbandChange(TRect{});
        }
    }
    FMouseDown = false;
}

void TRubberbandMouseHandler::BeforeResize() {
    // BeforeResize and AfterResize go in pairs around a change of the displayed size. The old size
    // is kept only when a band is shown, the box is not centred and the size is not zero, so
    // AfterResize never divides by zero. Otherwise the band stays removed.
    if (!FBandShown)
        return;
    RemoveBand();
    if (!FBox->GetCentered()) {
        FOldWidth = FBox->GetDisplayedGraphic().Width();
        FOldHeight = FBox->GetDisplayedGraphic().Height();
        FRestore = FOldWidth > 0 && FOldHeight > 0;
    }
}

void TRubberbandMouseHandler::AfterResize() {
    if (!FRestore)
        return;
    FRestore = false;
    // Corners scale with the displayed size and are truncated: going from 400 to 800 pixels wide
    // moves FX1 from 101 to 202, and from 800 to 300 moves 101 to 37.
    const double fx = double(FBox->GetDisplayedGraphic().Width()) / FOldWidth;
    const double fy = double(FBox->GetDisplayedGraphic().Height()) / FOldHeight;
    FX1 = SafeTrunc(FX1 * fx);
    FX2 = SafeTrunc(FX2 * fx);
    FY1 = SafeTrunc(FY1 * fy);
    FY2 = SafeTrunc(FY2 * fy);
    ShowBand();
    Changed();
}

void TRubberbandMouseHandler::GetSelection(TRect& rect) const {
    if (!FBandShown)
        throw ERubberbandError("A region is not selected");
    rect = Rect(std::min(FX1, FX2), std::min(FY1, FY2), std::max(FX1, FX2), std::max(FY1, FY2));
}

double TRubberbandMouseHandler::GetXFactor() const {
    // This gives source pixels per displayed pixel: a 2000-pixel source shown 500 wide gives 4.
    return double(FBox->GetGraphic().Width()) / FBox->GetDisplayedGraphic().Width();
}

double TRubberbandMouseHandler::GetYFactor() const {
    return double(FBox->GetGraphic().Height()) / FBox->GetDisplayedGraphic().Height();
}

void TRubberbandMouseHandler::GetSourceSelection(TRect& rect) const {
    TRect r;
    GetSelection(r);
    const double fx = GetXFactor(), fy = GetYFactor();
    // Corners are rounded to the nearest pixel: left 33 at factor 2.5 gives 82.5, and lround makes
    // it 83.
    rect = Rect(int(std::lround(r.Left * fx)), int(std::lround(r.Top * fy)), int(std::lround(r.Right * fx)),
                int(std::lround(r.Bottom * fy)));
}

void TRubberbandMouseHandler::SetSelection(const TRect& rect) {
    const TPoint a = BoundXY(rect.Left, rect.Top);
    const TPoint b = BoundXY(rect.Right, rect.Bottom);
    FX1 = a.X;
    FY1 = a.Y;
    FX2 = b.X;
    FY2 = b.Y;
    if (FX1 == FX2 || FY1 == FY2) {
        ClearSelection();
        return;
    }
    ShowBand();
    Changed();
}

void TRubberbandMouseHandler::ClearSelection() {
    if (!FBandShown)
        return;
    RemoveBand();
    if (FBox->OnRubberbandChange)
        FBox->OnRubberbandChange(TRect{});
}

void TRubberbandMouseHandler::CopySelectionToClipBoard() {
    if (!FBandShown)
        throw ERubberbandError("A region is not selected");
    const TDibGraphic& image = FBox->GetGraphic();
    const TDibGraphic& shown = FBox->GetDisplayedGraphic();
    const long long w = image.Width(), h = image.Height(), wd = shown.Width(), hd = shown.Height();
    // Corners are scaled in 64-bit arithmetic and truncated, unlike GetSourceSelection's rounding,
    // so the two can differ by a pixel. Left 33 with w 1000 and wd 400 gives 82 here and 83 there.
    int top = int(FY1 * h / hd), bottom = int(FY2 * h / hd);
    int left = int(w * FX1 / wd), right = int(w * FX2 / wd);
    if (top > bottom)
        std::swap(top, bottom);
    if (left > right)
        std::swap(left, right);
    if (right - left < 1 || bottom - top < 1)
        return;
    TCropTransform crop;
    crop.CropMode = cmRemoveBorders;
    crop.Top = top;
    crop.Left = left;
    crop.Bottom = int(h) - bottom;
    crop.Right = int(w) - right;
    TDibGraphic cut;
    // The cut comes from the source graphic at full resolution and reaches the clipboard through a
    // TBitmap.
    crop.ApplyOnDest(image, cut);
    TBitmap bitmap;
    cut.AssignTo(bitmap);
    QGuiApplication::clipboard()->setImage(bitmap.ToImage());
}

void TRubberbandMouseHandler::ExtractSelection(TDibGraphic* graphic) {
    if (!graphic)
        throw ERubberbandError("Graphic not assigned!");
    TRect r;
    GetSourceSelection(r);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    TCropTransform crop;
    // cmExtractRect takes the rectangle's own coordinates, where cmRemoveBorders takes margins
    // from the edges; an empty selection has already returned, leaving graphic unchanged.
    crop.CropMode = cmExtractRect;
    crop.Left = r.Left;
    crop.Top = r.Top;
    crop.Right = r.Right;
    crop.Bottom = r.Bottom;
    crop.ApplyOnDest(FBox->GetGraphic(), *graphic);
}

void TRubberbandMouseHandler::CropToSelection() {
    TRect r;
    GetSourceSelection(r);
    // Returning early keeps the graphic from being replaced by an empty cut; ExtractSelection
    // works out the same rectangle again.
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    TDibGraphic cut;
    ExtractSelection(&cut);
    // The band is removed because its coordinates no longer fit the cropped graphic.
    RemoveBand();
    FBox->GetGraphic().Assign(cut);
    FBox->Redraw(true);
}

} // namespace kx
