// Painting the view: the host window and its paint event, the whole view, a rectangle of it with
// the lines that cross it, and the fill below the text. A view with a host window is painted only
// from the host's paint event; everywhere else the view marks what must be painted anew.
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QRegion>
#include <algorithm>

namespace kx {

namespace {

// Counts the nesting of paint passes for the time of one.
struct TPaintDepthScope {
    // Refers to the engine's own counter, so the destructor restores it on every exit, an early
    // return included.
    int& Depth;
    explicit TPaintDepthScope(int& depth) : Depth(depth) { ++Depth; }
    ~TPaintDepthScope() { --Depth; }
};

} // namespace

// Setting the same host again is a no-op, so the caret is not rebuilt.
void TRteRTFTextPaint::SetHost(TRteViewHost* host) {
    if (host == FHost)
        return;
    // The previous host's caret is dropped first; with a null host the view stays without a caret.
    FCaret.reset();
    FHost = host;
    if (host) {
        FCaret = std::make_unique<TCaret>(host, this);
        FCaret->SetVisible(true);
        if (FGuiPostMissed) {
            // An update asked for while no window was there is delivered now.
            FGuiPostMissed = false;
            host->PostGuiUpdate();
        }
    }
}

// Raising FPaintDepth above zero is what lets Paint and Paint_lRec draw here instead of only
// marking the host window again; a null update paints the whole view.
void TRteRTFTextPaint::PaintEvent(const TRect* update) {
    TPaintDepthScope depth(FPaintDepth);
    if (!update) {
        Paint();
        return;
    }
    Paint_Rec(update->Left, update->Top, update->Width(), update->Height());
}

// With a host, the client width in pixels converted to twips; without one, LogWidth as it stands.
int TRteRTFTextPaint::ViewWidth() const {
    if (FHost)
        return ScreenToTwip(FHost->ClientRect().Width());
    return LogWidth;
}

// With a host the rectangle is only marked and drawn in a later paint event; without one it is
// painted at once.
void TRteRTFTextPaint::RefreshRect(const TRect& pixels) {
    if (pixels.IsEmpty())
        return;
    if (FHost) {
        FHost->InvalidateRect(pixels);
        return;
    }
    Paint_Rec(pixels.Left, pixels.Top, pixels.Width(), pixels.Height());
}

void TRteRTFTextPaint::RefreshAll() {
    if (FHost)
        FHost->InvalidateRect(FHost->ClientRect());
    else
        RePaint();
}

void TRteRTFTextPaint::Paint() {
    if (LayoutBusy || PaintHold || NoOutput || LayoutLocked || PaintMode.Has(prWait) || LayoutSuspended ||
        !FCanvas)
        return;
    // Outside a paint event of the host the whole client is marked and this call draws nothing;
    // printing is exempt.
    if (FHost && FPaintDepth == 0 && !Printing) {
        FHost->InvalidateRect(FHost->ClientRect());
        return;
    }
    TPaintDepthScope depth(FPaintDepth);
    SetThisViewPort(true);
    ObjectRects.clear();
    // While printing, only the viewport is set and ObjectRects cleared; nothing is drawn here.
    if (Printing)
        return;
    // Without a host the pass covers ScreenWidth by ScreenHeight.
    int w = ScreenWidth, h = ScreenHeight;
    if (FHost) {
        if (!FHost->IsVisible())
            return;
        const TRect client = FHost->ClientRect();
        w = client.Width();
        h = client.Height();
    }
    Paint_Rec(0, 0, w, h);
    // A negative RulerDragX means no drag is under way.
    if (RulerDragX >= 0) {
        // Where a ruler drag would put an indent or a tab stop.
        TCanvas& c = *FCanvas;
        // The line is drawn in the normal viewport, then this view's viewport is set again for
        // later drawing.
        SetNormalViewPort(c);
        c.Pen.SetStyle(psDot);
        c.Pen.SetWidth(1);
        c.Pen.SetColor(rteClWindowText);
        c.MoveTo(RulerDragX, 0);
        c.LineTo(RulerDragX, h);
        c.Pen.SetStyle(psSolid);
        SetThisViewPort(true);
    }
}

// Unlike Paint, also clears HotSpots before painting.
void TRteRTFTextPaint::RePaint() {
    if (PaintHold || NoOutput || LayoutLocked || PaintMode.Has(prWait))
        return;
    ObjectRects.clear();
    HotSpots.clear();
    Paint();
}

void TRteRTFTextPaint::Paint_Rec(int x, int y, int w, int h) {
    if (TwipsMode)
        Paint_lRec(ScreenToTwip(x), ScreenToTwip(y), ScreenToTwip(w), ScreenToTwip(h));
    else
        Paint_lRec(x, y, w, h);
}

void TRteRTFTextPaint::Paint_lRec(int x, int y, int w, int h) {
    if (PaintHold || NoOutput || LayoutBusy || w <= 0 || h <= 0 || !FCanvas)
        return;
    // Same deferral as Paint: in TwipsMode the rectangle is turned back into pixels before it is
    // marked through RefreshRect.
    if (FHost && FPaintDepth == 0 && !Printing) {
        const TRect r{x, y, x + w, y + h};
        RefreshRect(TwipsMode ? TRect{TwipToScreen(r.Left), TwipToScreen(r.Top), TwipToScreen(r.Right),
                                      TwipToScreen(r.Bottom)}
                              : r);
        return;
    }
    TPaintDepthScope depth(FPaintDepth);
    if (PaintStartHook)
        PaintStartHook();
    // PaintEndHook runs on every exit after the start hook, including the unbuffered early return.
    struct TEnd {
        TRteRTFTextPaint& E;
        ~TEnd() {
            if (E.PaintEndHook)
                E.PaintEndHook();
        }
    } end{*this};

    // The whole view through the process-wide bitmap: it is painted there and copied at the end.
    const bool fullBuffer = !TwipsMode && ViewOptions.Has(rteUseFullScreenDoubleBuffer) && !Printing;
    if (!fullBuffer) {
        PaintRectPass(x, y, w, h);
        return;
    }
    TBitmap& buffer = RteDoubleBuffer();
    // The shared bitmap only grows: an 800 by 600 buffer asked for x 100, w 800 becomes 900 by
    // 600.
    if (buffer.Width() < x + w || buffer.Height() < y + h)
        buffer.SetSize(std::max(buffer.Width(), x + w), std::max(buffer.Height(), y + h));
    TCanvas* real = FCanvas;
    TCanvas& bc = buffer.Canvas();
    bc.Font.SetPixelsPerInch(Header()->YPixelsPerInch);
    // On exit the real canvas is restored, the buffer clip removed, and only rectangle R copied
    // from buffer to screen.
    struct TSwap {
        TRteRTFTextPaint& E;
        TCanvas* Real;
        TCanvas& Buffer;
        TRect R;
        ~TSwap() {
            E.FCanvas = Real;
            E.FFullScreenBuffer = false;
            E.FCanvasFontEntry = -1;
            Buffer.SelectClipRgn(nullptr);
            Real->CopyRect(R, Buffer, R);
        }
    } swap{*this, real, bc, TRect{x, y, x + w, y + h}};
    FCanvas = &bc;
    FFullScreenBuffer = true;
    // Reset to -1 as the canvas changes.
    FCanvasFontEntry = -1;
    bc.SelectClipRgn(nullptr);
    // Clipped to the rectangle so the pass cannot draw outside the part copied back.
    bc.IntersectClipRect(x, y, x + w, y + h);
    PaintRectPass(x, y, w, h);
}

void TRteRTFTextPaint::PaintRectPass(int x, int y, int w, int h) {
    TCanvas& c = *FCanvas;
    // Positioned objects cut themselves out of the clip, so that they are drawn once, over the text.
    std::optional<QRegion> region;
    if (!Printing && !PaintMode.Has(prWait) && !LayoutSuspended && FHost && HasPositionedObjects() &&
        !Scrolling && !FFullScreenBuffer) {
        TPoint corners[2] = {{x, y}, {x + w, y + h}};
        // The clip region is built from the corners converted to device units.
        c.LPtoDP(corners, 2);
        region =
            QRegion(corners[0].X, corners[0].Y, corners[1].X - corners[0].X, corners[1].Y - corners[0].Y);
        PaintObjStack(&*region, true);
    }
    // Removes the region clip on any exit while On is set.
    struct TClip {
        TCanvas& C;
        bool On;
        ~TClip() {
            if (On)
                C.SelectClipRgn(nullptr);
        }
    } clip{c, region.has_value()};
    if (region)
        c.SelectClipRgn(&*region);

    // Top of the rectangle in document coordinates, which line Y values use.
    const int y0 = y + ScrollY;
    // PageGap converted from twips (1440 per inch) to pixels: 720 at 96 dpi gives 48; the max
    // keeps the resolution at least 1.
    const int gap = MulDiv(Header()->PageGap, std::max(Header()->YPixelsPerInch, 1), 1440);
    const int viewTop = TwipsMode ? ScreenToTwip(ViewTop) : ViewTop;
    // A paragraph whose first line starts below this ends the walk.
    const int stopBelow = ScrollY + std::max(LogHeight, y + h);
    // Starting at y means that with no line painted the whole rectangle gets the fill below the
    // text.
    int lowest = y;
    int painted = 0;
    bool done = false;
    for (TParagraph* p = FirstPar; p && !done; p = p->Next) {
        // With page breaks in use, after at least three painted lines a paragraph that starts a
        // new page ends the pass.
        if (PaintMode.Has(prUsePageBreaks) && painted >= 3 && p->Props.Has(paprNewPage))
            break;
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            // Lines ending well above the rectangle are skipped; the doubled height and gap widen
            // the margin.
            if (l->Y + 2 * l->Height + l->SpaceBelow + 2 * gap + 1 < y0)
                continue;
            if (y0 + h + l->Height + 1 < l->Y - l->SpaceAbove - gap)
                continue;
            if (PaintMode.Has(prUsePageBreaks) && painted >= 3 && l->Flags.Has(listAutoNewPage)) {
                done = true;
                break;
            }
            // A line with neither height nor space below has nothing to paint.
            if (l->Height == 0 && l->SpaceBelow == 0)
                continue;
            Paint_line(p, l);
            ++painted;
            // Bottom of the lowest painted line in view coordinates, where the fill below starts.
            lowest = std::max(lowest, viewTop + l->Y + l->Height + l->SpaceBelow - ScrollY);
        }
        // Checked after the paragraph is painted, so the paragraph that crosses the limit is still
        // drawn.
        if (p->FirstLine && p->FirstLine->Y - p->FirstLine->SpaceAbove > stopBelow)
            break;
    }

    // Below the text.
    if (!PaintMode.Has(prWhiteIsTransparent) && !PaintMode.Has(prTransparent) && !Printing &&
        lowest < y + h) {
        TRect below{x, lowest, x + w, y + h};
        if (ClipOn) {
            below.Left = std::max(below.Left, ClipRectLogical.Left);
            below.Right = std::min(below.Right, ClipRectLogical.Right);
            below.Top = std::max(below.Top, ClipRectLogical.Top);
            below.Bottom = std::min(below.Bottom, ClipRectLogical.Bottom);
        }
        // When DrawBackgr returns false, a solid fill is used: DeskColor with a bottom margin,
        // otherwise the view's color.
        if (!below.IsEmpty() && !DrawBackgr(c, below, 0, 0, nullptr, nullptr))
            FillRect(below, LayoutMargins.Has(rtemaBottom) ? DeskColor : Color());
    }
    // The clip is removed before the objects are painted again, and clip.On cleared so TClip does
    // not remove it a second time.
    if (region) {
        c.SelectClipRgn(nullptr);
        clip.On = false;
        PaintObjStack(nullptr, false);
    } else {
        PaintObjStack(nullptr, true);
    }

    // The block cursor.
    if (CursorRectPar && CursorRectLine) {
        const int cx = ScrollX + Get_lX_from_Cp(CursorRectPar, CursorRectLine, CursorRectPos);
        const int cy = viewTop + CursorRectLine->Y - ScrollY;
        FillRect(TRect{cx, cy, cx + ScreenToTwip(2), cy + CursorRectLine->Height}, CursorRectColor);
    }
}

// Spans from the space above to the space below the line, shifted by the scroll; in TwipsMode
// converted to pixels, and with a host widened to the client's left and right edges.
TRect TRteRTFTextPaint::LineScreenRect(TParagraph* par, TLine* line) {
    if (!par || !line)
        return {};
    const int viewTop = TwipsMode ? ScreenToTwip(ViewTop) : ViewTop;
    const int top = viewTop + line->Y - line->SpaceAbove - ScrollY;
    const int bottom = viewTop + line->Y + line->Height + line->SpaceBelow - ScrollY;
    TRect r{0, top, ViewWidth(), bottom};
    if (TwipsMode)
        r = TRect{0, TwipToScreen(r.Top), TwipToScreen(r.Right), TwipToScreen(r.Bottom)};
    if (FHost) {
        const TRect client = FHost->ClientRect();
        r.Left = client.Left;
        r.Right = client.Right;
    }
    return r;
}

// An empty rectangle or no canvas draws nothing; the brush is set solid each time.
void TRteRTFTextPaint::FillRect(const TRect& r, TColor color) {
    if (r.IsEmpty() || !FCanvas)
        return;
    FCanvas->Brush.SetStyle(bsSolid);
    FCanvas->Brush.SetColor(color);
    FCanvas->FillRect(r);
}

} // namespace kx
