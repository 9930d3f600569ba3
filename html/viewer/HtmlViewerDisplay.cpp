// How the viewer shows its document: the surface and scroll bars after each layout, scrolling and
// the encoded reading position, the double-buffered paint, and the background colour or picture
// tiled by its CSS position and repeat settings (the same tiling serves printing).
#include "html/images/ImageLoad.h"
#include "html/images/PrintBitmap.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Finally.h"

#include "platform/core/Exception.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GdiConstants.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPainter>

namespace kx {

// ---------------------------------------------------------------------------------------------
// TPaintPanel and T32ScrollBar

TPaintPanel::TPaintPanel(QWidget* owner, THTMLViewer* viewer) : QWidget(owner), FViewer(viewer) {
    // The panel paints every pixel of the dirty rect itself, so Qt does not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // moves without a button report links under the mouse
}

// Skipped while a paint is already in progress (Canvas2 set), without a viewer, or during layout.
// Drawing goes into an off-screen image the size of the dirty rect. The window origin is moved to
// the rect's corner so drawing uses panel coordinates, and the image is blitted in one step.
void TPaintPanel::paintEvent(QPaintEvent* event) {
    GuardEvent([&] {
        if (Canvas2 || !FViewer || FViewer->LayoutBusy())
            return;
        FViewer->DrawBorder();
        const QRect r = event->rect();
        if (r.isEmpty())
            return;
        QImage buffer(r.size(), QImage::Format_RGB32);
        if (buffer.isNull())
            throw EOutOfResources("Out of Resources");
        TCanvas canvas(&buffer, 96, 96);
        canvas.SetWindowOrgEx(r.left(), r.top());
        {
            Canvas2 = &canvas;
            // Canvas2 exposes the buffer to HTMLPaint through OnPaint. TFinally clears it even if
            // OnPaint throws, so later paints are not blocked.
            TFinally done([this] { Canvas2 = nullptr; });
            DoBackground(canvas);
            if (OnPaint)
                OnPaint();
        }
        canvas.Release();
        QPainter p(this);
        p.drawImage(r.topLeft(), buffer);
    });
}

// Does nothing while the root is printing. An empty clip rect falls back to the whole panel. A
// fixed background on either axis is tiled against the panel alone, so it stays put while the
// content scrolls. Otherwise the tile origin follows the scroll positions over at least the
// document's size.
void TPaintPanel::DoBackground(TCanvas& canvas) {
    TSectionList& root = FViewer->SectionList();
    if (root.Printing)
        return;
    TRect r = canvas.ClipRect();
    if (r.Right <= r.Left)
        r = TRect{0, 0, width(), height()};
    if (!root.ShowImages || !root.BackgroundBitmap) {
        FViewer->FBackgroundFixed = false;
        canvas.Brush.SetColor(Color);
        canvas.FillRect(r);
        return;
    }
    // CNVScroll reads this flag to choose a full repaint over a pixel scroll.
    FViewer->FBackgroundFixed = root.BackgroundPRec[0].Fixed || root.BackgroundPRec[1].Fixed;
    if (FViewer->FBackgroundFixed)
        FViewer->Tile(canvas, r, 0, 0, width(), height(), Color, false);
    else
        FViewer->Tile(canvas, r, FViewer->GetHScrollPos(), root.YOff,
                      std::max(FViewer->ScrollWidth(), width()), std::max(FViewer->DocHeight(), height()),
                      Color, false);
}

T32ScrollBar::T32ScrollBar(Qt::Orientation orientation, THTMLViewer* viewer, QWidget* parent)
    : QScrollBar(orientation, parent), FViewer(viewer) {}

// Returns early when nothing changed. Signals are blocked so values set here do not come back as
// user scrolls. The Qt maximum is aMax - aPage + 1: with aMax 2000 and aPage 501 the range is 0 to
// 1500. It is never below aMin, which covers short documents.
void T32ScrollBar::SetParams(int aPosition, int aPage, int aMin, int aMax) {
    if (aPosition == FPosition && aPage == FPage && aMin == FMin && aMax == FMax)
        return;
    FPosition = aPosition;
    FPage = aPage;
    FMin = aMin;
    FMax = aMax;
    const QSignalBlocker block(this);
    setRange(aMin, std::max(aMin, aMax - aPage + 1));
    setPageStep(aPage);
    setValue(aPosition);
}

void T32ScrollBar::SetPosition(int value) {
    if (value == FPosition)
        return;
    FPosition = value;
    const QSignalBlocker block(this);
    setValue(value);
}

// Handles Windows-style scroll requests: lines move 16 pixels, and pages move LargeChange, which
// DoScrollBars sets. The result is clamped to 0 through DocHeight minus the panel height, and a
// negative range clamps to 0. For example, with DocHeight 3000 and a panel 500 tall, the range is
// 2500, and LINEDOWN from 2490 stops at 2500.
void T32ScrollBar::CNVScroll(int request, int trackPos) {
    const int range = FViewer->DocHeight() - FViewer->PaintPanel->height();
    int pos = FPosition;
    switch (request) {
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        pos = trackPos;
        break;
    case SB_LINEUP:
        pos -= 16;
        break;
    case SB_LINEDOWN:
        pos += 16;
        break;
    case SB_PAGEUP:
        pos -= LargeChange;
        break;
    case SB_PAGEDOWN:
        pos += LargeChange;
        break;
    case SB_TOP:
        pos = 0;
        break;
    case SB_BOTTOM:
        pos = range;
        break;
    default:
        break;
    }
    pos = std::max(0, std::min(pos, range));
    const int old = FPosition;
    SetPosition(pos);
    FViewer->SectionList().SetYOffset(pos);
    // A fixed background does not move with the content, so the whole panel repaints. Otherwise
    // the existing pixels are shifted by old - pos and only the exposed strip is painted.
    if (FViewer->BackgroundFixed())
        FViewer->PaintPanel->update();
    else if (pos != old)
        FViewer->PaintPanel->scroll(0, old - pos);
}

// SetMin and SetMax change one bound and route through SetParams, keeping the position and page.
void T32ScrollBar::SetMin(int value) {
    SetParams(FPosition, FPage, value, FMax);
}

void T32ScrollBar::SetMax(int value) {
    SetParams(FPosition, FPage, FMin, value);
}

// ---------------------------------------------------------------------------------------------
// Scroll bars

void THTMLViewer::DoScrollBars() {
    // The border is one pixel on each side when a border style is set; b2 counts both sides.
    const int b = FBorderStyle == htNone ? 0 : 1;
    const int b2 = 2 * b;
    const int w = FScrollWidthBar;
    // Caps the content width at 6000, the same width HTMLPaint draws with.
    FScrollWidth = std::min(FScrollWidth, 6000);
    if (FBorderStyle == htNone) {
        PaintPanel->move(0, 0);
        BorderPanel->hide();
    } else {
        PaintPanel->move(1, 1);
        BorderPanel->hide();
        BorderPanel->show();
        BorderPanel->lower();
    }
    const bool showV = HasOption(htShowVScroll);
    bool vBar = false, hBar = false;
    // No bar is shown when everything fits and the vertical bar is not forced, or when scroll bars
    // are off.
    if ((!showV && height() - b2 >= FMaxVertical && width() - b2 >= FScrollWidth) || FScrollBars == ssNone) {
        // no bar
    } else if (FScrollBars == ssHorizontal) {
        hBar = width() - b2 < FScrollWidth;
    } else {
        // A vertical bar appears when the document is as tall as the client area. With both bars
        // enabled, it also appears when the content only fits the height left under a horizontal
        // bar, and that horizontal bar is needed because the width minus the vertical bar is too
        // narrow.
        vBar = FMaxVertical >= height() - b2 || (FScrollBars == ssBoth && FMaxVertical >= height() - b2 - w &&
                                                 width() - w - b2 < FScrollWidth);
        // A horizontal bar appears only with both bars enabled. It is needed when the content is
        // wider than the client, or when a shown vertical bar's width makes the client too narrow.
        hBar = FScrollBars == ssBoth &&
               !(width() - b2 >= FScrollWidth && ((!vBar && !showV) || width() - w - b2 >= FScrollWidth));
    }
    // Under htShowVScroll the bar's width is reserved even when there is nothing to scroll.
    const bool vShown = vBar || (showV && (FScrollBars == ssVertical || FScrollBars == ssBoth));
    const int pwd = vShown ? width() - w : width();
    PaintPanel->resize(std::max(0, pwd - b2), std::max(0, height() - b2 - (hBar ? w : 0)));
    HScrollBar->setVisible(hBar);
    // A page step leaves 20 pixels of the previous view visible.
    HScrollBar->setPageStep(std::max(1, pwd - 20));
    HScrollBar->setGeometry(b, height() - w - b, std::max(0, pwd - 2 * b), w);
    const int hMax = std::max(0, std::max(FScrollWidth, pwd - b2));
    // The horizontal range is the content width beyond the panel's width, never below 0.
    HScrollBar->setRange(0, std::max(0, hMax - PaintPanel->width()));
    VScrollBar->setGeometry(width() - w - b, b, w, PaintPanel->height());
    VScrollBar->LargeChange = PaintPanel->height() - 16;
    if (showV) {
        VScrollBar->setVisible(FScrollBars == ssVertical || FScrollBars == ssBoth);
        // Under htShowVScroll the bar stays visible but is disabled when the document fits.
        VScrollBar->setEnabled(vBar);
    } else {
        VScrollBar->setVisible(vBar);
    }
    // With a page of panel height + 1, SetParams gives a maximum of FMaxVertical minus the panel
    // height, the same bound ScrollTo uses.
    VScrollBar->SetParams(VScrollBar->Position(), PaintPanel->height() + 1, 0, FMaxVertical);
}

// Clamps to 0 through FMaxVertical minus the panel height. The min is applied before the max, so a
// document shorter than the panel scrolls to 0. The bar, the section offset and the paint then
// follow.
void THTMLViewer::ScrollTo(int y) {
    y = std::max(0, std::min(y, FMaxVertical - PaintPanel->height()));
    VScrollBar->SetPosition(y);
    FSectionList->SetYOffset(y);
    PaintPanel->update();
}

void THTMLViewer::SetScrollPos(int value) {
    value = std::max(0, std::min(value, FMaxVertical - PaintPanel->height()));
    if (value != GetScrollPos())
        ScrollTo(value);
}

int THTMLViewer::GetScrollBarRange() const {
    return FMaxVertical - PaintPanel->height();
}

// Clamps to the horizontal range and sets the bar without signals. It always repaints, because
// HTMLPaint reads the bar's value as the x offset.
void THTMLViewer::SetHScrollPos(int value) {
    value = std::max(0, std::min(value, GetHScrollBarRange()));
    if (HScrollBar->value() != value) {
        const QSignalBlocker block(HScrollBar);
        HScrollBar->setValue(value);
    }
    PaintPanel->update();
}

// Same clamping and silent update as SetHScrollPos.
void THTMLViewer::Scroll(int scrollPos) {
    scrollPos = std::max(0, std::min(scrollPos, GetHScrollBarRange()));
    if (HScrollBar->value() != scrollPos) {
        const QSignalBlocker block(HScrollBar);
        HScrollBar->setValue(scrollPos);
    }
    PaintPanel->update();
}

int THTMLViewer::GetHScrollBarRange() const {
    return std::max(0, std::max(FScrollWidth, PaintPanel->width())) - PaintPanel->width();
}

// Packs the position as section index + 1 in the high 16 bits and the offset into that section in
// the low 16 bits. For example, pos 5230 in section 3 with top 5000 gives 4 × 65536 + 230 =
// 262374. With no section found, the raw pixel position is returned.
int THTMLViewer::GetPosition() {
    const int pos = GetScrollPos();
    int top = 0, index = 0;
    if (FSectionList->FindSectionAtPosition(pos, top, index))
        return static_cast<int>((static_cast<unsigned>(index + 1) << 16) |
                                static_cast<unsigned>((pos - top) & 0xFFFF));
    return pos;
}

// Reverses GetPosition. A high part of 0 means a raw pixel position, and an index past
// PositionList is ignored. Otherwise the entry's YDraw plus the low 16 bits is scrolled to.
void THTMLViewer::SetPosition(int value) {
    const unsigned u = static_cast<unsigned>(value);
    const int index = static_cast<int>(u >> 16);
    if (index == 0) {
        ScrollTo(value);
        return;
    }
    if (index - 1 >= static_cast<int>(FSectionList->PositionList.size()))
        return;
    ScrollTo(FSectionList->PositionList[static_cast<std::size_t>(index - 1)]->YDraw +
             static_cast<int>(u & 0xFFFF));
}

void THTMLViewer::SetBorderStyle(THTMLBorderStyle value) {
    FBorderStyle = value;
    DrawBorder();
}

void THTMLViewer::DrawBorder() {
    // A single border is always framed; a focused border is framed only while the viewer has
    // focus. The shape is set only when it changes.
    const bool frame = (FBorderStyle == htFocused && hasFocus()) || FBorderStyle == htSingle;
    const QFrame::Shape shape = frame ? QFrame::Box : QFrame::NoFrame;
    if (BorderPanel->frameShape() != shape)
        BorderPanel->setFrameShape(shape);
}

void THTMLViewer::focusInEvent(QFocusEvent* event) {
    GuardEvent([&] {
        QWidget::focusInEvent(event);
        if (OnEnter)
            OnEnter(this);
        DrawBorder();
    });
}

void THTMLViewer::focusOutEvent(QFocusEvent* event) {
    GuardEvent([&] {
        QWidget::focusOutEvent(event);
        if (OnExit)
            OnExit(this);
        DrawBorder();
    });
}

void THTMLViewer::PaintWindow() {
    PaintPanel->update();
    BorderPanel->update();
    VScrollBar->update();
    HScrollBar->update();
}

const TLogPalette* THTMLViewer::GetPalette() {
    update();
    return ThePalette();
}

std::unique_ptr<TLogPalette> THTMLViewer::GetOurPalette() const {
    return CopyPalette(ThePalette());
}

// Only takes effect at 8-bit colour depth with a non-null palette. The copy is also made global
// while dithering.
void THTMLViewer::SetOurPalette(const TLogPalette* value) {
    if (!value || ColorBits() != 8)
        return;
    if (auto copy = CopyPalette(value)) {
        SetThePalette(std::move(copy));
        if (FDither)
            SetGlobalPalette(ThePalette());
    }
}

// Turning dither on installs the viewer's palette globally; turning it off clears it. This happens
// only at 8-bit colour depth.
void THTMLViewer::SetDither(bool value) {
    if (value == FDither || ColorBits() != 8)
        return;
    FDither = value;
    SetGlobalPalette(value ? ThePalette() : nullptr);
}

void THTMLViewer::BackgroundChange() {
    PaintPanel->Color = FSectionList->Background;
    PaintPanel->update();
}

// Runs only inside paintEvent, while Canvas2 points at the buffer. The horizontal scroll becomes a
// negative x offset.
void THTMLViewer::HTMLPaint() {
    if (FLayoutBusy || !PaintPanel->Canvas2)
        return;
    TCanvas& canvas = *PaintPanel->Canvas2;
    const TRect r{0, 1, PaintPanel->width(), PaintPanel->height()};
    FSectionList->Draw(canvas, r, 6000, -HScrollBar->value(), 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

namespace {

// The first tile's start along one axis and the end value, for a repeat or a single tile.
void Place(const PositionRec& p, bool horizontal, int extent, int tile, int offset, int rLow, int rHigh,
           int& start, int& end) {
    // The first tile's start along one axis: the keyword or value position, minus the scroll
    // offset. For a percentage, an extent of 800, a tile of 100 and a value of 50 give 350.
    int pos = 0;
    switch (p.PosType) {
    case PositionRec::pTop:
    case PositionRec::pLeft:
        pos = -offset;
        break;
    case PositionRec::pCenter:
        pos = extent / 2 - tile / 2 - offset;
        break;
    case PositionRec::pBottom:
    case PositionRec::pRight:
        pos = extent - tile - offset;
        break;
    case PositionRec::PPercent:
        pos = (extent - tile) * p.Value / 100 - offset;
        break;
    default:
        pos = p.Value - offset;
        break;
    }
    (void)horizontal;
    // A repeat moves pos by whole tiles to the last start at or before rLow. With a tile of 20 and
    // rLow 0, a pos of -35 becomes -15, and a pos of 45 becomes 45 - 60 = -15.
    if (p.RepeatD && tile > 0) {
        if (pos < rLow)
            pos += (rLow - pos) / tile * tile;
        else if (pos > rLow)
            pos -= ((pos - rLow) / tile + 1) * tile;
        start = pos;
        end = rHigh;
    } else {
        start = pos;
        // A single tile gets an end one past its start only if it overlaps the range, so Tile's
        // loop runs once or not at all.
        end = pos + ((pos <= rHigh && pos + tile >= rLow) ? 1 : 0);
    }
}

} // namespace

// Fills r with color, then places the tiles on both axes and draws them within r. x0 and y0 are
// the origin offsets, and w and h are the extents that positions are measured against.
void THTMLViewer::Tile(TCanvas& canvas, const TRect& r, int x0, int y0, int w, int h, TColor color,
                       bool printer) {
    TSectionList& root = *FSectionList;
    TBitmap* image = root.BackgroundBitmap;
    TBitmap* mask = root.BackgroundMask;
    int tx = 0, ex = 0, ty = 0, ey = 0;
    std::unique_ptr<TBitmap> bigImage, bigMask;
    int bw = PictureWidth(*image), bh = PictureHeight(*image);
    Place(root.BackgroundPRec[0], true, w, bw, x0, r.Left, r.Right, tx, ex);
    Place(root.BackgroundPRec[1], false, h, bh, y0, r.Top, r.Bottom, ty, ey);
    // An image one pixel wide or tall is replaced by an EnlargeBitmap copy sized to the span the
    // first placement found, then placed again with its new size.
    if (bw == 1 || bh == 1) {
        bigImage = EnlargeBitmap(*image, ex - tx, ey - ty);
        if (mask)
            bigMask = EnlargeBitmap(*mask, ex - tx, ey - ty);
        image = bigImage.get();
        mask = bigMask.get();
        bw = image->Width();
        bh = image->Height();
        Place(root.BackgroundPRec[0], true, w, bw, x0, r.Left, r.Right, tx, ex);
        Place(root.BackgroundPRec[1], false, h, bh, y0, r.Top, r.Bottom, ty, ey);
    }
    canvas.Brush.SetColor(color);
    canvas.FillRect(r);
    if (bw <= 0 || bh <= 0)
        return;
    for (int y = ty; y < ey; y += bh)
        for (int x = tx; x < ex; x += bw) {
            if (printer) {
                if (mask)
                    PrintTransparentBitmap3(canvas, x, y, bw, bh, *image, *mask, 0, bh);
                else
                    PrintBitmap(canvas, x, y, bw, bh, image);
            } else if (mask) {
                // XOR the image, AND the mask, then XOR the image again. Where the mask is black
                // the image replaces the destination; where it is white the two XORs cancel and
                // the destination stays.
                const QImage img = image->ToImage();
                canvas.DrawImage(TRect{x, y, x + bw, y + bh}, img, img.rect(), SRCINVERT);
                const QImage m = mask->ToImage();
                canvas.DrawImage(TRect{x, y, x + bw, y + bh}, m, m.rect(), SRCAND);
                canvas.DrawImage(TRect{x, y, x + bw, y + bh}, img, img.rect(), SRCINVERT);
            } else {
                const QImage img = image->ToImage();
                canvas.DrawImage(TRect{x, y, x + bw, y + bh}, img, img.rect(), SRCCOPY);
            }
        }
}

// Used for pictures and bitmaps of part of the document. A fixed background is tiled against the
// output window; a scrolling one is tiled against the full height, offset by aTop.
void THTMLViewer::DoBackground1(TCanvas& canvas, int aTop, int aWidth, int aHeight, int fullHeight) {
    const TRect r{0, 0, aWidth, aHeight};
    TSectionList& root = *FSectionList;
    if (!root.ShowImages || !root.BackgroundBitmap) {
        canvas.Brush.SetColor(PaintPanel->Color);
        canvas.FillRect(r);
        return;
    }
    const bool fixed = root.BackgroundPRec[0].Fixed || root.BackgroundPRec[1].Fixed;
    Tile(canvas, r, 0, fixed ? 0 : aTop, aWidth, fixed ? aHeight : fullHeight, PaintPanel->Color, false);
}

// The printer path. The negated offsets put the tile origin at the region's corner, and images are
// drawn with the print bitmap routines.
void THTMLViewer::DoBackground2(TCanvas& canvas, int aLeft, int aTop, int aWidth, int aHeight,
                                TColor bgColor) {
    const TRect r{aLeft, aTop, aLeft + aWidth, aTop + aHeight};
    TSectionList& root = *FSectionList;
    if (!root.ShowImages || !root.BackgroundBitmap) {
        canvas.Brush.SetColor(bgColor);
        canvas.FillRect(r);
        return;
    }
    Tile(canvas, r, -aLeft, -aTop, aWidth, aHeight, bgColor, true);
}

} // namespace kx
