// Objects in the painted text: in-line objects drawn into their boxes (a placeholder when the
// object cannot paint itself), positioned objects painted in a pass of their own, the table of
// object rectangles for the control's hit tests, the background picture, and the repaint of a
// paragraph whose spelling marks changed.
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QRegion>
#include <QString>
#include <algorithm>

namespace kx {

namespace {

// Whether an object paints itself: the embedded-object classes do; any other object stands in
// the text as a placeholder.
bool PaintsItself(const TRteObjectBase* obj) {
    // A null object counts as one that does not paint itself, so StretchDraw draws a placeholder
    // for a text entry that has no object.
    return obj && obj->inherits("kx::TRteObject");
}

} // namespace

// Returns 1 only when the background picture was tiled into rect. It returns 0 when nothing was
// drawn or when only OnPaintBackground ran. Transparent mode, paper-colour mode and an empty rect
// skip both the picture and the callback.
int TRteRTFTextPaint::DrawBackgr(TCanvas& canvas, const TRect& rect, int offx, int offy, TParagraph* par,
                                 TLine* line) {
    if (PaintMode.Has(prTransparent) || PaintMode.Has(prUsePaper) || rect.IsEmpty())
        return 0;
    // Only the control's own canvas is switched from twips to screen mapping. Another canvas, such
    // as the double-buffer bitmap that PaintOneRun passes, keeps the coordinates it was given.
    const bool own = &canvas == FCanvas;
    TRect r = rect;
    if (TwipsMode && own) {
        r = TRect{TwipToScreen(rect.Left), TwipToScreen(rect.Top), TwipToScreen(rect.Right),
                  TwipToScreen(rect.Bottom)};
        SetNormalViewPort(canvas);
    }
    // Puts the twips viewport back when the function leaves, even if drawing or the callback
    // throws. It does nothing when the mapping was never changed.
    struct TMapping {
        TRteRTFTextPaint& E;
        bool Restore;
        ~TMapping() {
            if (Restore)
                E.SetThisViewPort(true);
        }
    } mapping{*this, TwipsMode && own};
    bool drew = false;
    if (BackgroundBitmap && !BackgroundBitmap->Empty()) {
        int tw = BackgroundBitmap->Width(), th = BackgroundBitmap->Height();
        // The tile is scaled with the zoom: a 64-pixel tile at Zooming 150 becomes 96. The floor
        // of 1 keeps the tile loops below advancing.
        if (ZoomBackground) {
            tw = std::max(MulDiv(tw, Zooming, 100), 1);
            th = std::max(MulDiv(th, Zooming, 100), 1);
        }
        int ox = offx, oy = offy;
        // With scrolling on, the tile origin moves with the scroll offsets, so the picture scrolls
        // with the text. Otherwise the picture stays fixed to the view.
        if (BackgroundScrolling) {
            ox += TwipsMode ? TwipToScreen(ScrollX) : ScrollX;
            oy -= TwipsMode ? TwipToScreen(ScrollY) : ScrollY;
        }
        // Tiles start on the grid that the offsets give, so that neighbouring fills match.
        auto gridStart = [](int from, int origin, int size) {
            // Division truncates toward zero, so a start left of the origin needs one step back.
            // With origin 10 and size 32, from 100 gives 10+64=74, which is kept. From -5 gives
            // 10, which is past -5, so the start becomes -22.
            int s = origin + ((from - origin) / size) * size;
            return s > from ? s - size : s;
        };
        // The clip is saved and then narrowed to r, so whole tiles can be drawn past the rect's
        // edges. The saved clip is selected again after the loops.
        const std::optional<QRegion> savedClip = canvas.ClipRegion();
        canvas.IntersectClipRect(r.Left, r.Top, r.Right, r.Bottom);
        canvas.CopyMode = cmSrcCopy;
        for (int ty = gridStart(r.Top, oy, th); ty < r.Bottom; ty += th)
            for (int tx = gridStart(r.Left, ox, tw); tx < r.Right; tx += tw)
                canvas.StretchDraw(TRect{tx, ty, tx + tw, ty + th}, *BackgroundBitmap);
        canvas.SelectClipRgn(savedClip ? &*savedClip : nullptr);
        drew = true;
    }
    // The callback gets the scroll offsets in screen units with Y negated, matching how oy is
    // shifted above. It is called only for the control's own canvas and a known paragraph.
    if (par && own && OnPaintBackground) {
        OnPaintBackground(Owner(), canvas, r, TwipsMode ? TwipToScreen(ScrollX) : ScrollX,
                          -(TwipsMode ? TwipToScreen(ScrollY) : ScrollY), par, line);
    }
    return drew ? 1 : 0;
}

void TRteRTFTextPaint::PaintObjStack(QRegion* region, bool now) {
    PaintObjStackOfText(region, now, WorkOn);
}

// Paints objects of the given text part that are not anchored to a character. When region is
// given, each object's device rectangle is cut out of it. With now false this happens only under
// rteNoTransparentFloatingObjects, and then only the region is cut and nothing is painted.
void TRteRTFTextPaint::PaintObjStackOfText(QRegion* region, bool now, TRteWorkOnOptions kind) {
    if (LayoutLocked || !FCanvas)
        return;
    if (PaintStartHook)
        PaintStartHook();
    // HotSpots is emptied when the function returns, on every path.
    struct THotSpots {
        std::vector<TRect>& List;
        ~THotSpots() { List.clear(); }
    } hotSpots{HotSpots};
    const TTextHeader& h = *Header();
    // A header with zero resolution is treated as 1 pixel per inch, which keeps the twip
    // conversions below from dividing by nothing useful.
    const int xres = std::max(h.XPixelsPerInch, 1), yres = std::max(h.YPixelsPerInch, 1);
    for (TTextObj& e : TextObjList) {
        if (e.Anchor == rteotChar || !e.Used || e.Part != kind)
            continue;
        // Every object is opaque and in front of the text: all are painted with the first pass.
        if (!now && !ViewOptions.Has(rteNoTransparentFloatingObjects))
            continue;
        int anchorY = 0;
        const TParagraph* anchor = nullptr;
        // A paragraph-anchored object is found by a linear walk for its ParNumber. It is skipped
        // when that paragraph is missing or has no laid-out line. Objects with any other anchor
        // measure YOffset from 0.
        if (e.Anchor == rteotPar) {
            anchor = FirstPar;
            while (anchor && anchor->ParNumber != e.AnchorIndex)
                anchor = anchor->Next;
            if (!anchor || !anchor->FirstLine)
                continue;
            anchorY = anchor->FirstLine->Y;
        }
        TxtObjBounds(&e);
        // Offsets and sizes are in twips (1440 per inch). At 96 pixels per inch, an XOffset of 720
        // gives 48 pixels past the left text offset.
        const int x = LeftTextOffset() + MulDiv(e.XOffset, xres, 1440);
        const int y = anchorY + MulDiv(e.YOffset, yres, 1440);
        const int w = MulDiv(e.WidthTW, xres, 1440), hgt = MulDiv(e.HeightTW, yres, 1440);
        const int viewLeft = TwipsMode ? ScreenToTwip(ViewLeft) : ViewLeft;
        const int viewTop = TwipsMode ? ScreenToTwip(ViewTop) : ViewTop;
        const TRect view{x + viewLeft + ScrollX, y + viewTop - ScrollY, x + viewLeft + ScrollX + w,
                         y + viewTop - ScrollY + hgt};
        // A LogHeight of zero or less sets no lower limit on visibility.
        const bool visible = view.Right > 0 && view.Left < ViewWidth() && view.Bottom > 0 &&
                             (LogHeight <= 0 || view.Top < LogHeight);
        // An object outside the view is still handled when its anchor paragraph lies in the print
        // range, or while printing.
        const bool printed = anchor && PrintRangeFirst >= 0 && anchor->ParNumber >= PrintRangeFirst &&
                             anchor->ParNumber <= PrintRangeLast;
        if (!visible && !printed && !Printing)
            continue;
        // A draw-text handler takes over the object: it gets the rectangle and the object, and
        // nothing is painted here or cut from the region.
        if (OnDrawText) {
            TRteDrawTextEventPar p;
            p.Mode = wdtObj;
            p.Rect = view;
            p.Object = e.Obj;
            p.ObjectWidthTW = e.WidthTW;
            p.ObjectHeightTW = e.HeightTW;
            p.ObjectNo = e.Number;
            OnDrawText(this, p);
            continue;
        }
        if (region) {
            // The region is in device pixels, so the logical corners are converted before they are
            // subtracted.
            TPoint corners[2] = {{view.Left, view.Top}, {view.Right, view.Bottom}};
            FCanvas->LPtoDP(corners, 2);
            *region = region->subtracted(QRegion(corners[0].X, corners[0].Y, corners[1].X - corners[0].X,
                                                 corners[1].Y - corners[0].Y));
            if (!now)
                continue;
        }
        // On screen, the box is first filled with the control colour, so text behind the object
        // does not show through it.
        if (!OnPaper() && !PaintMode.Has(prTransparent))
            FillRect(view, Color());
        StretchDraw(view, TRect{0, 0, w, hgt}, w, hgt, &e);
    }
}

// Keeps one entry per text object: an existing entry is overwritten in place. The table never
// grows past RteMaxObjectRects; when it is full, a new object replaces the last entry.
void TRteRTFTextPaint::RecordObjectRect(TTextObj* obj, int x, int y, int w, int h) {
    const TRteObjectRect r{obj, x, y, w, h};
    for (TRteObjectRect& o : ObjectRects)
        if (o.Obj == obj) {
            o = r;
            return;
        }
    if (int(ObjectRects.size()) < RteMaxObjectRects)
        ObjectRects.push_back(r);
    else
        ObjectRects.back() = r;
}

// The source rect is not used. On screen, the rectangle is recorded for hit tests before anything
// is painted, so placeholders are hit-testable too. Printing with rteIgnoreGraphics draws nothing.
void TRteRTFTextPaint::StretchDraw(const TRect& dest, const TRect& /*src*/, int w, int h, TTextObj* obj) {
    if (!obj || !FCanvas || (OnPaper() && PrintOptions.Has(rteIgnoreGraphics)))
        return;
    if (!OnPaper()) {
        RecordObjectRect(obj, dest.Left, dest.Top, w, h);
        if (PaintStartHook)
            PaintStartHook();
    }
    TRteObjectBase* o = obj->Obj;
    if (!PaintsItself(o)) {
        PaintPlaceholder(dest, obj);
        return;
    }
    struct TMapping {
        TRteRTFTextPaint& E;
        ~TMapping() { E.SetThisViewPort(true); }
    } mapping{*this};
    const int viewTop = TwipsMode ? ScreenToTwip(ViewTop) : ViewTop;
    // PosX and PosY are stored without the scroll and view-top offsets. UpdateObjectBoundCanvas
    // adds those back, which gives dest.Left and dest.Top again.
    o->PosX = dest.Left - ScrollX;
    o->PosY = dest.Top - viewTop + ScrollY;
    o->Canvas = FCanvas;
    o->Bounds = dest;
    try {
        o->UpdateBoundCanvas();
        // Bounds is read after UpdateBoundCanvas, which may move it. On screen, the strips of dest
        // above and below b are filled: with dest from 100 to 150 and b from 110 to 140, the
        // strips 100–110 and 140–150 are painted over.
        const TRect b = o->Bounds;
        o->Paint();
        if (!OnPaper() && !PaintMode.Has(prTransparent)) {
            FillRect(TRect{dest.Left, dest.Top, dest.Right, std::min(b.Top, dest.Bottom)}, Color());
            FillRect(TRect{dest.Left, std::max(b.Bottom, dest.Top), dest.Right, dest.Bottom}, Color());
        }
    } catch (...) {
        // An object that cannot paint itself leaves the text; painting goes on.
        TxtObjDestroy(o);
    }
}

// An object with a name is shown as a framed box with the name inside it. An object without a name
// is shown as a box with a cross. px is one screen pixel in the canvas's current units.
void TRteRTFTextPaint::PaintPlaceholder(const TRect& r, TTextObj* obj) {
    TCanvas& c = *FCanvas;
    const int px = ScreenToTwip(1);
    const std::string name = obj->Obj ? obj->Obj->ObjName : std::string();
    c.Brush.SetStyle(bsClear);
    c.Pen.SetStyle(psSolid);
    c.Pen.SetWidth(px);
    if (!name.empty()) {
        c.Pen.SetColor(rteClWindowText);
        c.Rectangle(r);
        c.Font.SetName("Arial");
        c.Font.SetStyle(0);
        // The negative height selects character height. It is capped at 12 screen pixels and at
        // the box height less the frame, with a floor of 1; a 10-pixel box gives 8.
        c.Font.SetHeight(-std::max(std::min(r.Height() - 2 * px, ScreenToTwip(12)), 1));
        c.Font.SetColor(rteClWindowText);
        // The cached font entry is reset because the font was set directly here.
        FCanvasFontEntry = -1;
        c.SetBkMode(TRANSPARENT);
        c.SetTextAlign(TA_LEFT | TA_BASELINE);
        const TRect inside{r.Left + px, r.Top + px, r.Right - px, r.Bottom - px};
        // Height is negative, so dividing by -3 moves the baseline below the middle: a height of
        // -12 puts it 4 units below.
        c.ExtTextOut(inside.Left + px, (r.Top + r.Bottom) / 2 + c.Font.Height() / -3, ETO_CLIPPED, &inside,
                     QString::fromStdString(name));
        c.SetTextAlign(TA_LEFT | TA_TOP);
        return;
    }
    c.Pen.SetColor(clBlack);
    c.Rectangle(r);
    c.MoveTo(r.Left, r.Top);
    c.LineTo(r.Right, r.Bottom);
    c.MoveTo(r.Right - px, r.Top);
    c.LineTo(r.Left - px, r.Bottom);
}

// Recomputes the screen bounds of every window-control object that is in use, from its stored
// position and the current scroll.
void TRteRTFTextPaint::MoveObjects() {
    for (TTextObj& e : TextObjList)
        if (e.Obj && e.Obj->WindowControlObject && e.Used)
            UpdateObjectBoundScreen(e.Obj);
}

// With an object, every text entry of that object is measured again. With null, each entry that
// has a rectangle in ObjectRects is, that is, each one painted on screen. Zeroing the size makes
// TxtObjBounds measure anew, and the line holding the object is repainted when its layout is
// known.
void TRteRTFTextPaint::UpdateObject(TRteObjectBase* object) {
    for (TTextObj& e : TextObjList) {
        const bool painted = std::any_of(ObjectRects.begin(), ObjectRects.end(),
                                         [&e](const TRteObjectRect& r) { return r.Obj == &e; });
        if (object ? e.Obj != object : !painted)
            continue;
        e.WidthTW = e.HeightTW = 0;
        TxtObjBounds(&e);
        if (e.LayoutPar && e.LayoutLine) {
            InitializePar(e.LayoutPar);
            Paint_line(e.LayoutPar, e.LayoutLine);
        }
    }
}

// Sets ScreenBounds from PosX and PosY plus scroll and view offsets. Returns 1 when the rectangle
// overlaps the host's client area, or the screen size when there is no host.
int TRteRTFTextPaint::UpdateObjectBoundScreen(TRteObjectBase* object) {
    if (!object)
        return 0;
    const TTextHeader& h = *Header();
    const int w = MulDiv(object->WidthTW, std::max(h.XPixelsPerInch, 1), 1440);
    const int hgt = MulDiv(object->HeightTW, std::max(h.YPixelsPerInch, 1), 1440);
    TRect r{object->PosX + ScrollX, object->PosY - ScrollY, object->PosX + ScrollX + w,
            object->PosY - ScrollY + hgt};
    if (TwipsMode)
        r = TRect{TwipToScreen(r.Left), TwipToScreen(r.Top), TwipToScreen(r.Right), TwipToScreen(r.Bottom)};
    r.Left += ViewLeft;
    r.Right += ViewLeft;
    r.Top += ViewTop;
    r.Bottom += ViewTop;
    object->ScreenBounds = r;
    const TRect view = FHost ? FHost->ClientRect() : TRect{0, 0, ScreenWidth, ScreenHeight};
    return r.Right > view.Left && r.Left < view.Right && r.Bottom > view.Top && r.Top < view.Bottom ? 1 : 0;
}

int TRteRTFTextPaint::UpdateObjectBoundCanvas(TRteObjectBase* object) {
    if (!object)
        return 0;
    // The object's own TextObj link is used first; otherwise the list is searched. Returns 0 when
    // no entry is found.
    const TTextObj* entry = object->TextObj;
    for (auto it = TextObjList.begin(); !entry && it != TextObjList.end(); ++it)
        if (it->Obj == object)
            entry = &*it;
    if (!entry)
        return 0;
    const TTextHeader& h = *Header();
    const int w = MulDiv(entry->WidthTW, std::max(h.XPixelsPerInch, 1), 1440);
    const int hgt = MulDiv(entry->HeightTW, std::max(h.YPixelsPerInch, 1), 1440);
    const int viewTop = TwipsMode ? ScreenToTwip(ViewTop) : ViewTop;
    const int left = object->PosX + ScrollX, top = object->PosY + viewTop - ScrollY;
    object->Bounds = TRect{left, top, left + w, top + hgt};
    return 1;
}

void TRteRTFTextPaint::ReSpellCheckPar(bool force) {
    if (force && CPLine && CPLine->HasAttrs()) {
        // Clears the checked flag for the caret line up to and including the caret position,
        // bounded by the line length, so those words are checked again.
        for (int i = 0; i <= CPPos && i < CPLine->Len; ++i)
            CPLine->Attrs[std::size_t(i)].Style.Exclude(afsWasChecked);
        SpellRecheckPending = true;
    }
    // The whole caret paragraph is repainted only when new_spellcheck_par reports a change.
    if (SpellRecheckPending && !SpellSuspended && CPPar) {
        SpellTypingWord = false;
        if (new_spellcheck_par(CPPar, true)) {
            if (PaintStartHook)
                PaintStartHook();
            for (TLine* l = CPPar->FirstLine; l; l = l->Next)
                Paint_line(CPPar, l);
        }
    }
    // The pending flag is cleared even while spelling is suspended, so a request made during
    // suspension is dropped.
    SpellRecheckPending = false;
}

} // namespace kx
