// Scrolling the view: by pixels towards either end of the text, by the codes of the scroll bars,
// and the scroll bars' values. A scroll moves the window's pixels and has only the uncovered strip
// painted anew; a scroll of a view or more has everything painted.
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The farthest any scroll request goes: to the end of the text.
constexpr int RteScrollToEnd = 16777215;
// One scroll-bar line, pixels.
constexpr int RteScrollLine = 16;

} // namespace

// Vertical scrolling is refused when painting forbids scrolling, or when the edit box limits the
// text height or checks text flow. scroll_up and scroll_down return at once in that case.
bool TRteRTFTextPaint::VScrollAllowed() const {
    return !PaintMode.Has(prNoScrolling) && !EditBoxModes.Has(rteemLimitTextHeight) &&
           !EditBoxModes.Has(rteemCheckTextFlow);
}

// dx and dy are the pixels the window content moves, and full asks for the whole client area to be
// painted anew instead of a pixel move. Without a host, the objects are moved and the view is
// painted directly.
void TRteRTFTextPaint::ScrollView(int dx, int dy, bool full) {
    if (!FHost) {
        // Without a window the canvas shows the view as painted now.
        MoveObjects();
        RePaint();
        return;
    }
    if (full) {
        MoveObjects();
        FHost->InvalidateRect(FHost->ClientRect());
        return;
    }
    // The move and the uncovered strip stay inside the client area. When ClipOn is set, they are
    // also cut to ClipRect.
    TRect clip = FHost->ClientRect();
    if (ClipOn) {
        clip.Left = std::max(clip.Left, ClipRect.Left);
        clip.Top = std::max(clip.Top, ClipRect.Top);
        clip.Right = std::min(clip.Right, ClipRect.Right);
        clip.Bottom = std::min(clip.Bottom, ClipRect.Bottom);
    }
    FHost->ScrollWindow(dx, dy, clip);
    MoveObjects();
    // Only the strip that the move uncovered is painted anew.
    TRect strip = clip;
    // Example: clip Top 0, Bottom 400 and dy -16 (content moves up) gives a strip from 384 to 400.
    // With dy 16 the strip runs from 0 to 16.
    if (dy < 0)
        strip.Top = clip.Bottom + dy;
    else if (dy > 0)
        strip.Bottom = clip.Top + dy;
    // Callers here pass only one nonzero direction, so the strip is a full-width or full-height
    // band.
    if (dx < 0)
        strip.Left = clip.Right + dx;
    else if (dx > 0)
        strip.Right = clip.Left + dx;
    FHost->InvalidateRect(strip);
}

// d is in screen pixels and dl in twips. A positive amount moves the view towards the end of the
// text, so ScrollY grows.
void TRteRTFTextPaint::scroll_up(int d) {
    if (!VScrollAllowed())
        return;
    int dl = ScreenToTwip(d);
    // A negative request is clamped at the top. Example: ScrollY 100 and dl -300 become dl -100,
    // with d recomputed from those 100 twips.
    if (dl < 0 && ScrollY + dl < 0) {
        dl = -ScrollY;
        d = -TwipToScreen(ScrollY);
    }
    if (dl == 0)
        return;
    {
        TValueScope<bool> scrolling(Scrolling, true);
        ScrollFrame(0, d);
        ScrollY += dl;
        // A jump of more than one view height (LogHeight, in twips) is snapped after ScrollY has
        // grown. It lands on the top of the line found at ScrollY, or, on the last line, two
        // thirds of a view above that line's top (minus its SpaceAbove), but not below 0. Example:
        // Y 20000, SpaceAbove 100 and LogHeight 3000 give 17900. Such a jump always paints the
        // full view, so the pixel move need not match the snapped value.
        if (dl > LogHeight) {
            // A far jump lands on the top of a line, or short of the end with two thirds of a view
            // above the last line.
            TParagraph* p = nullptr;
            TLine* l = nullptr;
            Get_Lin_from_Y(p, l, ScrollY, 0);
            if (l) {
                const bool lastLine = p && !p->Next && !l->Next;
                if (lastLine && ScrollY > l->Y)
                    ScrollY = std::max(0, l->Y - l->SpaceAbove - 2 * LogHeight / 3);
                else
                    ScrollY = l->Y;
            }
        }
        if (PaintStartHook)
            PaintStartHook();
        // A non-empty background bitmap that does not scroll cannot be moved with the text's
        // pixels, so the full view is painted.
        const bool fixedPicture = BackgroundBitmap && !BackgroundBitmap->Empty() && !BackgroundScrolling;
        const bool full =
            std::abs(dl) >= LogHeight || PaintMode.Has(prTransparent) || fixedPicture || NoOutput;
        // The view moving down by d means the content moves up by d pixels, hence -d.
        ScrollView(0, -d, full);
        // The scroll bar is set only after ScrollY holds its final value.
        DoSetVScrollRange();
        if (PaintEndHook)
            PaintEndHook();
    }
    // The cursor is checked once the scroll block has ended.
    CheckCursor();
}

void TRteRTFTextPaint::scroll_down(int d) {
    if (!VScrollAllowed())
        return;
    // dl is clamped to ScrollY so the view never goes above the top. Example: ScrollY 500 with a
    // request worth 800 twips moves 500.
    int dl = std::min(ScreenToTwip(d), ScrollY);
    if (dl <= 0)
        return;
    // The pixel count is taken again from the clamped dl. When TwipsMode is off, dl is used as the
    // pixel count unchanged.
    d = TwipsMode ? TwipToScreen(dl) : dl;
    {
        TValueScope<bool> scrolling(Scrolling, true);
        ScrollFrame(0, -d);
        ScrollY -= dl;
        if (PaintStartHook)
            PaintStartHook();
        const bool fixedPicture = BackgroundBitmap && !BackgroundBitmap->Empty() && !BackgroundScrolling;
        // A move of a whole view height or more paints everything.
        const bool full = dl >= LogHeight || PaintMode.Has(prTransparent) || fixedPicture || NoOutput;
        ScrollView(0, d, full);
        DoSetVScrollRange();
        if (PaintEndHook)
            PaintEndHook();
    }
    CheckCursor();
}

// This moves the view towards the text's right side, so ScrollX (zero or negative) decreases.
void TRteRTFTextPaint::scroll_left(int d) {
    if (PaintMode.Has(prNoScrolling) || EditBoxModes.Has(rteemLimitTextWidth))
        return;
    // The layout's right edge stays at or right of the view's right edge.
    const int layoutRight = ScreenToTwip(TextLeft + PageLeftOffset + TextRightOffset) + TextWidth + ScrollX;
    // The move is limited so the layout's right edge stays in view. Example: layoutRight 12000 and
    // LogWidth 9000 allow at most 3000 twips. Below 1 twip nothing moves.
    const int dl = std::min(ScreenToTwip(d), layoutRight - LogWidth);
    if (dl < 1)
        return;
    ScrollHorizontally(-dl);
}

void TRteRTFTextPaint::scroll_right(int d) {
    if (PaintMode.Has(prNoScrolling) || EditBoxModes.Has(rteemLimitTextWidth))
        return;
    // -ScrollX is how far the view is already scrolled right. Example: ScrollX -2000 allows at
    // most 2000 twips back.
    const int dl = std::min(ScreenToTwip(d), -ScrollX);
    if (dl < 1)
        return;
    ScrollHorizontally(dl);
}

void TRteRTFTextPaint::ScrollHorizontally(int dl) {
    // The pixel amount takes the sign of dl. Example: dl -300 gives -TwipToScreen(300).
    const int d = (TwipsMode ? TwipToScreen(std::abs(dl)) : std::abs(dl)) * (dl < 0 ? -1 : 1);
    {
        TValueScope<bool> scrolling(Scrolling, true);
        ScrollFrame(d, 0);
        ScrollX += dl;
        // A move of a whole view width or more, transparent painting or NoOutput paints
        // everything.
        ScrollView(d, 0, std::abs(dl) >= LogWidth || PaintMode.Has(prTransparent) || NoOutput);
        SetThisViewPort(true);
        if (PaintEndHook)
            PaintEndHook();
        DoSetHScrollRange();
        // The ruler is told of the new horizontal offset after the scroll range is set.
        UpdateGUI(rteGuiRulerOffset);
    }
    CheckCursor();
}

// Scroll-bar codes arrive here. Nothing happens while printing.
void TRteRTFTextPaint::VNowScroll(TScrollCode code, int pos) {
    if (Printing)
        return;
    const int view = TwipToScreen(LogHeight);
    // Line down and page down act only while the view's bottom is still above TextHeight.
    const bool beforeEnd = ScrollY + LogHeight < TextHeight;
    switch (code) {
    case scLineUp:
        // Line up moves the view towards the start, which is scroll_down's direction.
        scroll_down(RteScrollLine);
        break;
    case scLineDown:
        if (beforeEnd)
            scroll_up(RteScrollLine);
        break;
    case scPageUp:
        // A page is one view height in pixels.
        scroll_down(view);
        break;
    case scPageDown:
        if (beforeEnd)
            scroll_up(view);
        break;
    case scPosition:
    case scTrack: {
        // The sign of the difference between pos and ScrollY picks the direction. Only scTrack is
        // converted with TwipToScreen.
        int diff = pos - ScrollY;
        if (code == scTrack)
            diff = TwipToScreen(diff);
        if (diff > 0)
            scroll_up(diff);
        else if (diff < 0)
            scroll_down(-diff);
        break;
    }
    case scTop:
        // The whole of ScrollY in pixels is asked for, and scroll_down stops exactly at 0.
        scroll_down(TwipToScreen(ScrollY));
        break;
    case scBottom:
        // scroll_up does not clamp this amount at the end. Its far-jump step then places ScrollY
        // relative to the line found there.
        scroll_up(RteScrollToEnd);
        break;
    default:
        break;
    }
}

void TRteRTFTextPaint::HNowScroll(TScrollCode code, int pos) {
    if (Printing)
        return;
    // Horizontal page steps are three quarters of the view width in pixels.
    const int view = TwipToScreen(LogWidth);
    switch (code) {
    case scLineUp:
        scroll_right(RteScrollLine);
        break;
    case scLineDown:
        scroll_left(RteScrollLine);
        break;
    case scPageUp:
        scroll_right(view * 3 / 4);
        break;
    case scPageDown:
        scroll_left(view * 3 / 4);
        break;
    case scPosition:
    case scTrack: {
        // -ScrollX is the current horizontal position, compared with pos.
        const int diff = pos - (-ScrollX);
        if (diff > 0)
            scroll_left(TwipToScreen(diff));
        else if (diff < 0)
            scroll_right(TwipToScreen(-diff));
        break;
    }
    case scTop:
        // scroll_right limits the move to -ScrollX, so the view stops at the left edge.
        scroll_right(TwipToScreen(-ScrollX));
        break;
    case scBottom:
        // scroll_left limits this to the layout's right edge.
        scroll_left(RteScrollToEnd);
        break;
    default:
        break;
    }
}

// Values are in twips of the screen. Range, Position and Page are shifted right by the same Shift,
// so Range stays near 16384.
TRteScrollRange TRteRTFTextPaint::CalcVScrollRange() {
    const TTextHeader& h = *Header();
    // ppi is at least 1 so the division cannot be by zero. At 96 ppi one pixel is 15 twips.
    const int ppi = std::max(ScreenPPI, 1);
    // Everything in twips of the screen: one pixel is 1440 / ppi of them.
    auto pixelsToTwips = [ppi](long long px) { return px * 1440 / ppi; };
    long long total;
    // With page frames drawn, the total is page height plus gap, times pages, scaled by Zooming
    // percent. Page count and zoom are each at least 1.
    if (LayoutMargins.Has(rtemaDrawFrame)) {
        const long long pages = std::max(GetPageCount(), 1);
        total = (h.GetPageHeight() + h.PageGap) * pages * std::max(Zooming, 1) / 100;
    } else {
        total = pixelsToTwips(TwipToScreen(TextHeight));
    }
    const long long view = pixelsToTwips(TwipToScreen(LogHeight));
    TRteScrollRange r;
    const long long beyond = total - view;
    // Example: beyond 1,000,000 gives log2 about 19.93, rounded to 20, so Shift 6 and Range 15625.
    // Because of the rounding, a Range up to about 1.4 times 16384 keeps no shift.
    if (beyond > 0) {
        const int c = int(std::lround(std::log2(double(beyond))));
        if (c > 14)
            r.Shift = c - 14;
    }
    // A text shorter than the view gives Range 0.
    r.Range = int(std::max<long long>(beyond, 0) >> r.Shift);
    r.Position = int(pixelsToTwips(TwipToScreen(ScrollY)) >> r.Shift);
    // Page is at least 1 after the shift.
    r.Page = std::max(int(view >> r.Shift), 1);
    return r;
}

// Pixels are used here, not twips. Range goes negative when the layout is narrower than the view.
TRteScrollRange TRteRTFTextPaint::CalcHScrollRange() {
    TRteScrollRange r;
    const int full = TextLeft + PageLeftOffset + TextRightOffset + TwipToScreen(TextWidth);
    const int view = TwipToScreen(LogWidth);
    r.Range = full - view;
    r.Position = -TwipToScreen(ScrollX);
    r.Page = std::max(view, 1);
    return r;
}

// A set hook replaces the host call, and its result is returned. Otherwise the result is false.
bool TRteRTFTextPaint::DoSetVScrollRange() {
    if (VScrollRangeHook)
        return VScrollRangeHook();
    if (FHost) {
        const TRteScrollRange r = CalcVScrollRange();
        FHost->SetScrollRange(true, r.Range, r.Position, r.Page);
    }
    return false;
}

void TRteRTFTextPaint::DoSetHScrollRange() {
    if (HScrollRangeHook) {
        HScrollRangeHook();
        return;
    }
    if (FHost) {
        const TRteScrollRange r = CalcHScrollRange();
        // A negative horizontal range is sent as 0.
        FHost->SetScrollRange(false, std::max(r.Range, 0), r.Position, r.Page);
    }
}

} // namespace kx
