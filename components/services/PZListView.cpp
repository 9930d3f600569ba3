/*
 * Draws and drives a scrollable list view: a header of columns above rows of TAB-separated items,
 * with painting, row selection, column sizing, header-click sorting and scroll-bar handling. Every
 * visual change goes through the Invalidate methods, which grow a dirty region, or, between
 * BeginUpdate and EndUpdate, only set pending flags that the outermost EndUpdate replays. Painting
 * draws the header and then the detail through one canvas, which is bound to the viewport only
 * during the paint event and otherwise measures text on a 1×1 image. Qt mouse and key events
 * become shift states and go to header or detail handlers, which change the selection through
 * SetItemSelection and the sort through SetSortCriteria. The scroll bars use a fixed 0..32767
 * scale, mapped onto the top row and the horizontal pixel offset, and outside bars can replace the
 * built-in ones.
 */
#include "components/services/PZListView.h"

#include "components/services/ListSort.h"
#include "platform/core/Arith.h"
#include "platform/graphics/GdiConstants.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Upper end of every scroll bar's scale; positions and page sizes are converted to and from this
// scale, whatever the row count or total column width.
constexpr int ScrollMax = 32767;

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// Right and bottom edges are exclusive, so a point on a column's right edge falls on the separator
// line and not in the column.
bool PtInRect(const TRect& r, int x, int y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// The dotted focus rectangle: every other pixel of the outline inverted.
void DrawFocusRect(TCanvas& canvas, const TRect& r) {
    // An empty rectangle would give a zero-sized image, so nothing is drawn.
    if (r.IsEmpty())
        return;
    // The image starts black, which leaves pixels unchanged under SRCINVERT; only the white dots
    // invert. Drawing the same rectangle twice therefore restores the original pixels.
    QImage dots(r.Width(), r.Height(), QImage::Format_RGB32);
    dots.fill(0xFF000000u);
    const auto dot = [&](int x, int y) {
        // Parity is counted from the rectangle's own corner, so the dot pattern moves with the
        // rectangle rather than staying on a fixed screen grid.
        if ((x + y) % 2 == 0)
            dots.setPixel(x, y, 0xFFFFFFFFu);
    };
    for (int x = 0; x < r.Width(); ++x) {
        dot(x, 0);
        dot(x, r.Height() - 1);
    }
    // Rows 0 and Height-1 are done by the loop above; starting at 1 and stopping before Height-1
    // keeps the corners from being set twice.
    for (int y = 1; y < r.Height() - 1; ++y) {
        dot(0, y);
        dot(r.Width() - 1, y);
    }
    canvas.DrawImage(r, dots, dots.rect(), SRCINVERT);
}

// Buttons are read from the set held during the event; a press handler therefore sees the pressed
// button as ssLeft, ssRight or ssMiddle, and BackgroundMouseDown depends on that to select only on
// left presses.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Only the left, right and middle buttons map; the event handlers drop any other button before any
// handling.
bool ButtonOf(Qt::MouseButton b, TMouseButton& button) {
    switch (b) {
    case Qt::LeftButton:
        button = mbLeft;
        return true;
    case Qt::RightButton:
        button = mbRight;
        return true;
    case Qt::MiddleButton:
        button = mbMiddle;
        return true;
    default:
        return false;
    }
}

} // namespace

// The item and column lists get this view as owner, so their changes reach the view's repainting
// and sort state as soon as they happen.
TPZCustomListView::TPZCustomListView(QWidget* parent)
    : QAbstractScrollArea(parent), FItems(std::make_unique<TPZStrings>(this)),
      FColumns(std::make_unique<TPZColumns>(this)), FMeasureDevice(1, 1, QImage::Format_RGB32) {
    // Every paint fills the whole area (rows, background fill and header), so Qt's own background
    // erase is switched off; mouse tracking lets the resize cursor follow the pointer over column
    // edges without a button held.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    resize(100, 100);

    // Row height is 164% of the font height: a font 13 pixels high gives 13 × 164 / 100 ≈ 21. The
    // header is one pixel taller for its bottom line.
    FItemHeight = MulDiv(std::abs(FFont.Height()), 164, 100);
    FHeaderHeight = FItemHeight + 1;
    // Hooked up only after the heights are set, so later font changes go through FontChanged and
    // SetItemHeight.
    FFont.OnChange = [this] { FontChanged(); };

    // The background draws onto the shared canvas; the list {100} matches the percentage 100
    // passed on every Draw call below.
    FBackground = std::make_unique<TPZBackground>(viewport(), &FCanvas, std::initializer_list<int>{100});
    FBackground->OnChange = [this] { InvalidateDetail(); };
    FItemImage = std::make_unique<TBitmap>();
    // A new item bitmap rebuilds the default image list before the rows are repainted, so the
    // repaint already uses the new images.
    FItemImage->OnChange = [this] {
        CreateDefImageList();
        InvalidateDetail();
    };
    FParts = std::make_unique<TPZDrawParts>(this);
    InitParts();

    // Both built-in bars start with an empty range until the first resize or item change computes
    // real ranges.
    ConnectBar(verticalScrollBar(), true);
    ConnectBar(horizontalScrollBar(), false);
    SetBar(verticalScrollBar(), 0, 0, 0);
    SetBar(horizontalScrollBar(), 0, 0, 0);
}

// The change callbacks capture this view; clearing them keeps a notification during member
// destruction from calling into a view that is being destroyed.
TPZCustomListView::~TPZCustomListView() {
    FFont.OnChange = nullptr;
    FItemImage->OnChange = nullptr;
    FBackground->OnChange = nullptr;
}

// The part order matters: ImageWidth adds up the parts before the label part, so the image part in
// front is what the selection bar and focus rectangle start after.
void TPZCustomListView::InitParts() {
    FParts->Clear();
    FParts->Add<TLVImagePart>();
    FParts->Add<TLVLabelPart>();
}

// Outside a paint event the canvas is bound to a 1×1 image with the widget's DPI, so text can be
// measured (AutoSizeColumn) at any time. During painting it is left bound to the viewport.
TCanvas& TPZCustomListView::Canvas() {
    if (!FPainting && FCanvas.Device() != &FMeasureDevice) {
        FCanvas.SetDevice(&FMeasureDevice, logicalDpiX(), logicalDpiY());
        FCanvas.Font = FFont;
    }
    return FCanvas;
}

// ---- properties ---------------------------------------------------------------------------------

void TPZCustomListView::FontChanged() {
    // Recomputed with the same 164% rule as the constructor; SetItemHeight also updates the header
    // height and the vertical range.
    SetItemHeight(MulDiv(std::abs(FFont.Height()), 164, 100));
    InvalidateHeader();
    InvalidateDetail();
}

void TPZCustomListView::SetColor(TColor value) {
    if (value == FColor)
        return;
    FColor = value;
    InvalidateDetail();
}

void TPZCustomListView::SetBorderStyle(TBorderStyle value) {
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    // Only bsSingle gives a frame; any other style removes it.
    setFrameStyle(value == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

void TPZCustomListView::SetScrollBars(TScrollStyle value) {
    if (value == FScrollBars)
        return;
    FScrollBars = value;
    // A built-in bar is shown only when the matching style asks for it and no outside bar has been
    // attached with SetVertHandle or SetHorzHandle.
    const bool vertical = (value == ssVertical || value == ssBoth) && FVertHandle == nullptr;
    const bool horizontal = (value == ssHorizontal || value == ssBoth) && FHorzHandle == nullptr;
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The bar policy changes the viewport size, so both ranges and positions are recomputed.
    SetHorzScrollRange();
    SetVertScrollRange();
}

void TPZCustomListView::UpdateHeaderHeight() {
    // With loShowHeader cleared the header is 0 pixels high: PaintHeader draws nothing and the
    // detail area starts at the top.
    FHeaderHeight = (FOptions & loShowHeader) ? FItemHeight + 1 : 0;
}

void TPZCustomListView::SetItemHeight(int value) {
    // Heights below 1 become 1, so the divisions by FItemHeight in the geometry code never divide
    // by zero through this setter.
    value = std::max(value, 1);
    if (value == FItemHeight)
        return;
    FItemHeight = value;
    UpdateHeaderHeight();
    InvalidateHeader();
    InvalidateDetail();
    SetVertScrollRange();
}

void TPZCustomListView::SetOptions(TPZListViewOptions value) {
    if (value == FOptions)
        return;
    FOptions = value;
    // Options can show or hide the header, which moves the detail area, so height, both areas and
    // the vertical range are all refreshed.
    UpdateHeaderHeight();
    InvalidateHeader();
    InvalidateDetail();
    SetVertScrollRange();
}

void TPZCustomListView::SetUserImageList(TPZImageList* list) {
    FUserImageList = list;
    InvalidateDetail();
}

void TPZCustomListView::CreateDefImageList() {
    // The old list is dropped first; with an empty bitmap no default list is left.
    FDefaultImageList.reset();
    if (FItemImage->Empty())
        return;
    FDefaultImageList = std::make_unique<TPZImageList>(FItemImage->Width(), FItemImage->Height());
    // Pixels in the bitmap's transparent colour are masked out of the image list.
    FDefaultImageList->AddMasked(*FItemImage, FItemImage->TransparentColor());
}

// ---- geometry -----------------------------------------------------------------------------------

TRect TPZCustomListView::GetClientRect() const {
    // Viewport coordinates: the frame and built-in scroll bars lie outside this rectangle.
    return Rect(0, 0, viewport()->width(), viewport()->height());
}

TRect TPZCustomListView::GetHeaderRect() const {
    TRect r = GetClientRect();
    r.Bottom = r.Top + FHeaderHeight;
    return r;
}

TRect TPZCustomListView::GetDetailRect() const {
    TRect r = GetClientRect();
    r.Top += FHeaderHeight;
    return r;
}

// Each column adds one pixel for the separator line after it: widths 100, 50 and 80 give 233.
int TPZCustomListView::GetTotalColumnsWidth() const {
    int total = 0;
    for (int i = 0; i < FColumns->GetCount(); ++i)
        total += FColumns->GetItem(i)->Width() + 1;
    return total;
}

// Rows are placed relative to the top row: with FTopItem 3 and height 21, row 5 starts 42 pixels
// below the detail top. Rows above the top row get rectangles above the detail area.
TRect TPZCustomListView::GetItemRect(int index) const {
    const TRect d = GetDetailRect();
    TRect r;
    r.Left = d.Left - FHorzPos;
    r.Right = r.Left + GetTotalColumnsWidth();
    r.Top = (index - FTopItem) * FItemHeight + d.Top;
    r.Bottom = r.Top + FItemHeight;
    return r;
}

// Whole rows only: a detail area 100 pixels high with rows of 21 shows 4; a negative detail height
// counts as 0.
int TPZCustomListView::GetItemsShown() const {
    return FItemHeight == 0 ? 0 : std::max(GetDetailHeight(), 0) / FItemHeight;
}

// Returns -1 outside the detail area and below the last row. Example: 45 pixels under the detail
// top with height 21 and FTopItem 3 gives 45 / 21 + 3 = 5.
int TPZCustomListView::ItemAtPos(TPoint point) const {
    const TRect d = GetDetailRect();
    if (!PtInRect(d, point.X, point.Y) || FItemHeight == 0)
        return -1;
    const int index = (point.Y - d.Top) / FItemHeight + FTopItem;
    return index >= 0 && index < FItems->Count() ? index : -1;
}

// ---- repainting ---------------------------------------------------------------------------------

void TPZCustomListView::BeginUpdate() {
    // Calls nest; only the outermost pair switches the update state.
    if (FUpdateCount++ == 0)
        SetUpdateState(true);
}

void TPZCustomListView::EndUpdate() {
    // An unmatched EndUpdate is ignored, so the count never goes negative.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        SetUpdateState(false);
}

// On entry the region already invalidated is painted first, so nothing from before the update is
// lost. After that, invalidations only set pending flags.
void TPZCustomListView::SetUpdateState(bool value) {
    if (value) {
        UpdateWindow();
        FUpdating = true;
        viewport()->setUpdatesEnabled(false);
        return;
    }
    FUpdating = false;
    viewport()->setUpdatesEnabled(true);
    // The flags are copied and cleared before they are replayed, so the replay below starts from a
    // clean state.
    const bool header = FHeaderPending, detail = FDetailPending;
    const bool vertRange = FVertRangePending, horzRange = FHorzRangePending;
    FHeaderPending = FDetailPending = FVertRangePending = FHorzRangePending = false;
    if (header)
        InvalidateHeader();
    if (detail)
        InvalidateDetail();
    if (vertRange)
        SetVertScrollRange();
    if (horzRange)
        SetHorzScrollRange();
    // When header or detail was marked, the replay is painted at once instead of waiting for the
    // event loop.
    if (header || detail)
        UpdateWindow();
}

// Clipped to the viewport, and the region is remembered in FInvalid so that UpdateWindow can paint
// it synchronously; paintEvent removes what it has drawn.
void TPZCustomListView::Invalidate(const TRect& rect) {
    const QRect r = ToQRect(rect).intersected(viewport()->rect());
    if (r.isEmpty())
        return;
    FInvalid += r;
    viewport()->update(r);
}

void TPZCustomListView::InvalidateHeader() {
    if (FUpdating)
        FHeaderPending = true;
    else
        Invalidate(GetHeaderRect());
}

void TPZCustomListView::InvalidateDetail() {
    if (FUpdating)
        FDetailPending = true;
    else
        Invalidate(GetDetailRect());
}

// While updating, a single row is not tracked; the whole detail becomes pending.
void TPZCustomListView::InvalidateItem(int index) {
    if (FUpdating) {
        FDetailPending = true;
        return;
    }
    // With no rows or no columns the only thing in the detail is the focus rectangle drawn over
    // the first row's strip, so that strip is what gets repainted. A negative index (no focused
    // row) repaints row 0, where PaintDetail puts the focus in that case.
    if (FItems->Count() == 0 || FColumns->GetCount() == 0) {
        const TRect d = GetDetailRect();
        Invalidate(Rect(d.Left, d.Top, d.Right, d.Top + FItemHeight));
    } else {
        Invalidate(GetItemRect(index < 0 ? 0 : index));
    }
}

void TPZCustomListView::UpdateVScrollRange() {
    SetVertScrollRange();
}

void TPZCustomListView::UpdateHScrollRange() {
    SetHorzScrollRange();
}

// Paints the collected region right away instead of leaving it to the event loop. The region is
// emptied even when the viewport is hidden, so a hidden view does not keep gathering it.
void TPZCustomListView::UpdateWindow() {
    if (FUpdating)
        return;
    if (!FInvalid.isEmpty() && viewport()->isVisible())
        viewport()->repaint(FInvalid);
    FInvalid = QRegion();
}

// ---- painting -----------------------------------------------------------------------------------

void TPZCustomListView::paintEvent(QPaintEvent* event) {
    // FPainting keeps Canvas() from moving the canvas back to the measuring image while the paint
    // runs.
    FPainting = true;
    FCanvas.SetDevice(viewport());
    FCanvas.Font = FFont;
    try {
        Paint();
        // The sizing line is drawn last, over header and rows, with a pen in XOR mode;
        // DrawSizingLine only marks its strip for repainting.
        if (FSizingLineVisible) {
            // The column edge being dragged: an inverted line across header and rows.
            FCanvas.Pen.SetColor(clWhite);
            FCanvas.Pen.SetMode(pmXor);
            FCanvas.MoveTo(FSizingLineX, 0);
            FCanvas.LineTo(FSizingLineX, GetClientRect().Bottom);
            FCanvas.Pen.SetMode(pmCopy);
        }
    } catch (...) {
        // The device is released even when painting throws, so the canvas is not left pointing at
        // the viewport outside a paint event.
        FCanvas.SetDevice(nullptr);
        FPainting = false;
        throw;
    }
    FCanvas.SetDevice(nullptr);
    FPainting = false;
    // What this paint covered no longer needs a synchronous repaint from UpdateWindow.
    FInvalid -= event->region();
}

void TPZCustomListView::Paint() {
    PaintHeader();
    PaintDetail();
}

void TPZCustomListView::PaintHeader() {
    // A hidden header (loShowHeader cleared) has height 0 and is skipped.
    if (FHeaderHeight <= 0)
        return;
    TCanvas& c = FCanvas;
    TRect r = GetHeaderRect();
    const int headerRight = r.Right;
    // The header scrolls sideways with the rows, so column faces start FHorzPos pixels to the left
    // of the viewport.
    r.Left -= FHorzPos;
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(clBtnFace);
    c.Font = FFont;
    c.Font.SetColor(clBtnText);
    for (int i = 0; i < FColumns->GetCount(); ++i) {
        const TPZColumnItem* column = FColumns->GetItem(i);
        r.Right = r.Left + column->Width();
        // The sort arrow appears only on the sort column, only while the list is sorted and only
        // with loShowIndicators set.
        const bool indicator = (FOptions & loShowIndicators) && i == FSortedColumn && FSorted;
        // The pressed face is drawn only while the mouse is still inside the pressed column
        // (dsDown); moving out shows it raised again.
        if (i == FPressedColumn && FHeaderDown == dsDown)
            DrawPressed(r, column->Name(), column->Alignment(), indicator);
        else
            DrawRaised(r, column->Name(), column->Alignment(), indicator);
        // The one-pixel separator after each column lies outside the face rectangle, which is why
        // the next column starts Width() + 1 further on.
        c.Pen.SetColor(clBlack);
        c.MoveTo(r.Right, r.Top);
        c.LineTo(r.Right, r.Bottom);
        r.Left += column->Width() + 1;
    }
    // The filler to the right of the last column.
    r.Right = headerRight + 1;
    if (r.Right > r.Left)
        DrawRaised(r, std::string(), caLeft, false);
}

// A raised button face: highlight on the top and left, shadow one pixel inside the right and
// bottom, and a black bottom line.
void TPZCustomListView::DrawRaised(TRect r, const std::string& text, TPZColumnAlignment alignment,
                                   bool indicator) {
    TCanvas& c = FCanvas;
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(clBtnFace);
    c.FillRect(r);
    c.Pen.SetColor(clBtnHighlight);
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Left, r.Top);
    c.LineTo(r.Right, r.Top);
    c.Pen.SetColor(clBtnShadow);
    c.MoveTo(r.Right - 1, r.Top);
    c.LineTo(r.Right - 1, r.Bottom - 2);
    c.LineTo(r.Left, r.Bottom - 2);
    c.Pen.SetColor(clBlack);
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Right, r.Bottom - 1);
    // The indicator is drawn before the caption because it takes its width off the right of the
    // rectangle that the caption then uses.
    DrawIndicator(r, indicator, FSortedDirection);
    DrawHeaderLabel(text, r, alignment);
}

void TPZCustomListView::DrawPressed(TRect r, const std::string& text, TPZColumnAlignment alignment,
                                    bool indicator) {
    TCanvas& c = FCanvas;
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(clBtnFace);
    c.FillRect(r);
    c.Pen.SetColor(clBtnShadow);
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Left, r.Top);
    c.LineTo(r.Right, r.Top);
    c.Pen.SetColor(clBlack);
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Right, r.Bottom - 1);
    // Caption and indicator move with the pressed face.
    r = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
    DrawIndicator(r, indicator, FSortedDirection);
    DrawHeaderLabel(text, r, alignment);
}

// Takes its width off r.Right, so the caption drawn next does not run into the arrow. Size comes
// from the font: ascent 13 and descent 3 give s = 10, width w = 11 (made odd so the tip sits on a
// whole pixel). In a rectangle from 0 to 22, the arrow runs from y 6 to 16, and r.Right shrinks by
// 17.
void TPZCustomListView::DrawIndicator(TRect& r, bool show, TPZListViewSortedDir direction) {
    if (!show)
        return;
    TCanvas& c = FCanvas;
    TEXTMETRIC tm;
    c.GetTextMetrics(tm);
    const int s = tm.tmAscent - tm.tmDescent;
    const int w = s % 2 == 0 ? s + 1 : s;
    int yTop = r.Top + (r.Bottom - r.Top) / 2 - s / 2;
    if (s % 2 != 0)
        --yTop;
    const int yBottom = yTop + s;
    r.Right -= w + 6;
    const int x = r.Right;
    // Ascending points up (tip at yTop), descending points down; each mixes highlight and shadow
    // edges so the arrow looks engraved.
    if (direction == sdAscending) {
        c.Pen.SetColor(clBtnHighlight);
        c.MoveTo(x, yBottom);
        c.LineTo(x + w, yBottom);
        c.LineTo(x + w / 2, yTop);
        c.Pen.SetColor(clBtnShadow);
        c.LineTo(x, yBottom);
    } else {
        c.Pen.SetColor(clBtnShadow);
        c.MoveTo(x + w / 2, yBottom);
        c.LineTo(x, yTop);
        c.LineTo(x + w, yTop);
        c.Pen.SetColor(clBtnHighlight);
        c.LineTo(x + w / 2, yBottom);
    }
}

void TPZCustomListView::DrawHeaderLabel(const std::string& text, TRect r, TPZColumnAlignment alignment) {
    if (text.empty())
        return;
    TCanvas& c = FCanvas;
    // A margin of 6 pixels on each side; together with the indicator these are the 12 + w + 6
    // pixels that AutoSizeColumn reserves.
    r.Left += 6;
    r.Right -= 6;
    // Text too wide for the column is shortened to fit rather than clipped.
    const QString shown = ShortenText(c, ItemText(text), r.Width());
    // A clear brush lets the button face show behind the text.
    c.Brush.SetStyle(bsClear);
    c.DrawText(shown, r,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                   (alignment == caRight ? unsigned(DT_RIGHT) : unsigned(DT_LEFT)));
    c.Brush.SetStyle(bsSolid);
}

// Compares with the window's focus widget, so the focus rectangle stays visible while the window
// itself is inactive.
bool TPZCustomListView::ShowFocus() const {
    const QWidget* focus = window()->focusWidget();
    return focus == this || focus == viewport();
}

// Adds up the widths of the parts in front of the label part (the image), never more than the
// first column is wide; selection bar and focus rectangle start after this width.
int TPZCustomListView::ImageWidth(int index) {
    int w = 0;
    for (int i = 0; i < FParts->GetCount(); ++i) {
        TPZDrawPart* part = FParts->GetItem(i);
        if (dynamic_cast<TLVLabelPart*>(part))
            break;
        w += part->GetWidth(index, 0);
    }
    if (FColumns->GetCount() > 0)
        w = std::min(w, FColumns->GetItem(0)->Width());
    return w;
}

// Rows are painted from the top row down, including one partial row below the last whole one (the
// <= in the loop), and the area below the last row gets the plain background.
void TPZCustomListView::PaintDetail() {
    TCanvas& c = FCanvas;
    const TRect d = GetDetailRect();
    TRect r = d;
    r.Left = d.Left - FHorzPos;
    r.Right = r.Left + GetTotalColumnsWidth();
    const bool showFocus = ShowFocus();
    const int count = FItems->Count();
    int i = FTopItem;
    for (; i <= FTopItem + GetItemsShown() && i < count; ++i) {
        r.Bottom = r.Top + FItemHeight;
        TPZDrawItemState state;
        if (FItems->GetSelected(i))
            state |= diSelected;
        // With no focused row (FItemIndex -1), row 0 shows the focus so that the keyboard focus is
        // still visible.
        if (showFocus && (i == FItemIndex || (FItemIndex == -1 && i == 0)))
            state |= diFocused;
        DrawBackground(i, r, state);
        TRect cell = r;
        cell.Left = d.Left - FHorzPos;
        for (int j = 0; j < FColumns->GetCount(); ++j) {
            const int width = FColumns->GetItem(j)->Width();
            // Each cell's rectangle includes the separator pixel after the column, so the parts
            // paint over the separator too.
            cell.Right = cell.Left + width + 1;
            FParts->Draw(i, j, cell, state);
            cell.Left += width + 1;
        }
        DrawFocus(i, r, state);
        c.Brush.SetStyle(bsSolid);
        // The strip to the right of the last column is filled with the background, starting no
        // further left than the detail's left edge.
        if (cell.Right < d.Right)
            FBackground->Draw(d, Rect(std::max(cell.Right, d.Left), r.Top, d.Right, r.Bottom), 100, FColor);
        r.Top += FItemHeight;
    }
    c.Brush.SetStyle(bsSolid);
    if (r.Top < d.Bottom)
        FBackground->Draw(d, Rect(d.Left, r.Top, d.Right, d.Bottom), 100, FColor);
    // With no rows or no columns the focus rectangle covers the first row's strip; InvalidateItem
    // repaints that strip to match.
    if (showFocus && (count == 0 || FColumns->GetCount() == 0))
        DrawFocusRect(c, Rect(d.Left, d.Top, d.Right, d.Top + FItemHeight));
}

void TPZCustomListView::DrawBackground(int index, TRect rect, TPZDrawItemState state) {
    TCanvas& c = FCanvas;
    // OnSetFont runs after the brush is set and before it is used, so the handler can change the
    // row's colour as well as the font on the canvas.
    if (!(state & diSelected)) {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(FColor);
        if (OnSetFont)
            OnSetFont(&c, index, state);
        FBackground->Draw(GetDetailRect(), rect, 100, c.Brush.Color());
        return;
    }
    // The selection bar starts after the image.
    const int w = ImageWidth(index);
    if (w > 0)
        FBackground->Draw(GetDetailRect(), Rect(rect.Left, rect.Top, rect.Left + w, rect.Bottom), 100,
                          FColor);
    rect.Left += w;
    c.Brush.SetColor(clHighlight);
    c.Brush.SetStyle(bsSolid);
    if (OnSetFont)
        OnSetFont(&c, index, state);
    c.FillRect(rect);
}

void TPZCustomListView::DrawFocus(int index, TRect rect, TPZDrawItemState state) {
    if (!(state & diFocused))
        return;
    // The focus rectangle starts after the image, the same as the selection bar.
    rect.Left += ImageWidth(index);
    FCanvas.Brush.SetStyle(bsSolid);
    DrawFocusRect(FCanvas, rect);
}

// New width is the larger of the widest cell in the column and, when asked, the header needs; each
// has a floor of 12 pixels. An index outside the columns does nothing.
void TPZCustomListView::AutoSizeColumn(int column, bool includeHeader) {
    if (column < 0 || column >= FColumns->GetCount())
        return;
    TCanvas& c = Canvas();
    c.Font = FFont;
    int header = 12;
    if (includeHeader) {
        // Room for the margins and the sort indicator with its gap.
        TEXTMETRIC tm;
        c.GetTextMetrics(tm);
        // k equals the indicator width plus 18: with s = 10, w = 11 and k = 10 + 18 made odd = 29
        // = 11 + 18. The 18 is the two 6-pixel caption margins and the 6-pixel gap before the
        // arrow.
        int k = tm.tmAscent - tm.tmDescent + 18;
        if (k % 2 == 0)
            ++k;
        header = std::max(12, c.TextWidth(ItemText(FColumns->GetItem(column)->Name())) + k);
    }
    int cells = 12;
    for (int i = 0; i < FItems->Count(); ++i)
        cells = std::max(cells, FParts->GetWidth(i, column));
    FColumns->GetItem(column)->SetWidth(cells >= header ? cells : header);
}

void TPZCustomListView::AutoSizeAll(bool includeHeader) {
    if (FColumns->GetCount() == 0)
        return;
    // One update pair around all columns, so the view repaints once at the end. The pair is also
    // closed when a column throws, so painting is never left suspended.
    BeginUpdate();
    try {
        for (int i = 0; i < FColumns->GetCount(); ++i)
            AutoSizeColumn(i, includeHeader);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---- selection ----------------------------------------------------------------------------------

void TPZCustomListView::SetItemIndex(int value) {
    // Values outside -1 .. Count-1 are ignored; -1 clears the selection.
    if (value >= -1 && value <= FItems->Count() - 1)
        SetItemSelection(value, seOne);
}

void TPZCustomListView::SetTopItem(int value) {
    SetVertScrollPos(value);
}

// Sets the focused row (FItemIndex) and the range anchor (FAnchorIndex) according to the kind of
// selection, then scrolls so the focused row is visible. An empty list and seNone change nothing;
// other indexes are clamped to -1 .. Count-1.
void TPZCustomListView::SetItemSelection(int index, TPZListViewSelection selection) {
    const int count = FItems->Count();
    if (count == 0 || selection == seNone)
        return;
    index = std::clamp(index, -1, count - 1);
    const bool multi = (FOptions & loMultiSelect) != 0;
    // -1 clears every selection, leaves no focused row and sets the anchor back to the first row.
    if (index == -1) {
        FItems->DeselectAll();
        FItemIndex = -1;
        FAnchorIndex = 0;
    } else {
        switch (selection) {
        // Moves focus and anchor without changing which rows are selected; only with
        // loMultiSelect, otherwise it does nothing.
        case seMove:
            if (multi && index != FItemIndex) {
                InvalidateItem(FItemIndex);
                InvalidateItem(index);
                FItemIndex = index;
                FAnchorIndex = index;
            }
            break;
        case seOne:
        case seRelease:
            // seOne on the row that is already focused and selected keeps a multiple selection.
            // seRelease always collapses the selection to that one row.
            if (selection == seOne && index == FItemIndex && FItems->GetSelected(index))
                break;
            InvalidateItem(FItemIndex);
            FItems->DeselectAll();
            FItems->PutSelected(index, true);
            FItemIndex = index;
            FAnchorIndex = index;
            break;
        // Selects every row between the anchor and the index, inclusive, and clears all others.
        // The anchor stays, so further Shift moves stretch from the same row: anchor 4 and index 7
        // select 4..7.
        case seGroup: {
            if (!multi || (index == FItemIndex && FItems->GetSelected(index)))
                break;
            InvalidateItem(FItemIndex);
            const int low = std::min(index, FAnchorIndex), high = std::max(index, FAnchorIndex);
            for (int i = 0; i < count; ++i)
                FItems->PutSelected(i, i >= low && i <= high);
            FItemIndex = index;
            InvalidateItem(FItemIndex);
            break;
        }
        // Ctrl toggles only this row and makes it the new anchor; like seGroup, it needs
        // loMultiSelect.
        case seMultiple:
            if (!multi)
                break;
            InvalidateItem(FItemIndex);
            FItems->PutSelected(index, !FItems->GetSelected(index));
            FItemIndex = index;
            FAnchorIndex = index;
            InvalidateItem(FItemIndex);
            break;
        case seNone:
            break;
        }
    }
    // Keep the focused row visible.
    if (FTopItem > FItemIndex)
        SetTopItem(FItemIndex);
    // A row below the last whole visible row scrolls so that it becomes the bottom row: focused
    // row 12 with 4 shown gives top row 9.
    if (FItemIndex > FTopItem + GetItemsShown() - 1)
        SetTopItem(FItemIndex - GetItemsShown() + 1);
}

// ---- mouse --------------------------------------------------------------------------------------

void TPZCustomListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The press starts with no pending release selection; BackgroundMouseDown may set one.
    FReleaseIndex = -1;
    // A drag-over seen by an earlier drag says nothing about this press.
    FDragOverSeen = false;
    // The view takes focus on a click only when enabled and when its focus policy allows focus by
    // click.
    if (isEnabled() && (focusPolicy() & Qt::ClickFocus))
        setFocus(Qt::MouseFocusReason);
    if (PtInRect(GetDetailRect(), x, y)) {
        DetailMouseDown(button, shift, x, y);
        // A drag of the rows may start from this press.
        if (FDragMode == dmAutomatic && button == mbLeft && !(shift & ssDouble))
            BeginDrag(false);
    } else if (PtInRect(GetHeaderRect(), x, y)) {
        HeaderMouseDown(button, shift, x, y);
    }
    // OnMouseDown runs after the view's own handling, so it sees the selection as this press left
    // it.
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
    // Without a drag the deferred release selection is applied at once; during a drag it waits for
    // DragCanceled.
    if (!FDragging)
        ReleaseAfterPress();
}

void TPZCustomListView::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // While the header has the mouse captured (pressing or sizing), the release goes to the header
    // wherever it happens.
    if (PtInRect(GetHeaderRect(), x, y) || FHeaderCapture)
        HeaderMouseUp(button, shift, x, y);
    else if (PtInRect(GetDetailRect(), x, y))
        DetailMouseUp(button, shift, x, y);
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
    // A drag that ends here found no place that took it.
    if (FDragging && button == mbLeft)
        DragCanceled();
}

void TPZCustomListView::MouseMove(TShiftState shift, int x, int y) {
    // During a capture the header action stays fixed, so a sizing drag keeps the sizing cursor and
    // state even past the edge.
    if (!FHeaderCapture)
        UpdateHeaderAction(x, y);
    if (PtInRect(GetHeaderRect(), x, y) || FHeaderCapture)
        HeaderMouseMove(shift, x, y);
    else if (PtInRect(GetDetailRect(), x, y))
        DetailMouseMove(shift, x, y);
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TPZCustomListView::BeginDrag(bool) {
    FDragOverSeen = false;
    FDragging = true;
}

void TPZCustomListView::DragOver() {
    FDragOverSeen = true;
}

void TPZCustomListView::DragCanceled() {
    FDragging = false;
    ReleaseAfterPress();
}

// A press on an already selected row only moved the focus. If no drag went over a target, the
// release collapses the selection to that row; if one did, the multiple selection stays.
void TPZCustomListView::ReleaseAfterPress() {
    if (!FDragOverSeen && FReleaseIndex != -1)
        SetItemSelection(FReleaseIndex, seRelease);
    FReleaseIndex = -1;
}

void TPZCustomListView::DetailMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The drawing parts get the press first; only when none of them takes it does the row
    // selection run.
    if (!FParts->MouseDown(button, shift, x, y))
        BackgroundMouseDown(button, shift, x, y);
}

void TPZCustomListView::DetailMouseUp(TMouseButton, TShiftState, int, int) {}

void TPZCustomListView::DetailMouseMove(TShiftState, int, int) {}

void TPZCustomListView::BackgroundMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A left double-click only fires OnDblClick; the selection made by the first click stays.
    if (button == mbLeft && (shift & ssDouble)) {
        if (OnDblClick)
            OnDblClick(this);
        return;
    }
    // Only presses with the left button held select rows; right and middle presses change nothing.
    if (!(shift & ssLeft))
        return;
    const int index = ItemAtPos({x, y});
    if (index < 0)
        return;
    const TShiftState keys = shift & (ssShift | ssCtrl | ssAlt);
    // Ctrl toggles, Shift selects a range, no modifier selects one row; any other combination
    // (Alt, or two modifiers) does not select.
    const TPZListViewSelection kind = keys == ssCtrl    ? seMultiple
                                      : keys == ssShift ? seGroup
                                      : keys == 0       ? seOne
                                                        : seNone;
    // A plain click on a row that is already selected keeps the others selected (seMove) and
    // leaves the collapse to the release, so a drag can still take them all.
    if (kind == seOne && FItems->GetSelected(index)) {
        // The other selected rows stay selected so that a drag can take them all.
        FReleaseIndex = index;
        SetItemSelection(index, seMove);
    } else {
        SetItemSelection(index, kind);
    }
    if (OnClick)
        OnClick(this);
}

// Searches columns from the left; a point on a separator or in the filler after the last column
// leaves column at -1 and rect unchanged.
void TPZCustomListView::GetColumnUnderMouse(int x, int y, TRect& rect, int& column) const {
    column = -1;
    const TRect h = GetHeaderRect();
    int left = h.Left - FHorzPos;
    for (int i = 0; i < FColumns->GetCount(); ++i) {
        const TRect cell = Rect(left, h.Top, left + FColumns->GetItem(i)->Width(), h.Bottom);
        if (PtInRect(cell, x, y)) {
            rect = cell;
            column = i;
            return;
        }
        left = cell.Right + 1;
    }
}

// Within 8 pixels either side of a resizable column's right edge the header switches to sizing and
// shows the split cursor; everywhere else a press means a click. FEdgeOffset keeps the pointer's
// distance to that edge: edge at 150 and pointer at 146 give 4, so x + FEdgeOffset tracks the edge
// itself while dragging.
void TPZCustomListView::UpdateHeaderAction(int x, int y) {
    FMousePos = {x, y};
    if (PtInRect(GetHeaderRect(), x, y)) {
        int left = GetHeaderRect().Left - FHorzPos;
        for (int i = 0; i < FColumns->GetCount(); ++i) {
            const TPZColumnItem* column = FColumns->GetItem(i);
            FEdgeOffset = left + column->Width() - x;
            // The first column within reach wins, so with narrow columns the left edge of two
            // nearby edges is taken.
            if (std::abs(FEdgeOffset) < 8 && column->AllowResize()) {
                FSizingColumn = i;
                FHeaderAction = haSize;
                viewport()->setCursor(Qt::SplitHCursor);
                return;
            }
            left += column->Width() + 1;
        }
    }
    FHeaderAction = haClick;
    viewport()->unsetCursor();
}

// Keeps the sizing line inside the client area, and never closer than 16 pixels to the column's
// left edge: width 50, start 200 and x 160 give 50 + 160 - 200 = 10, so x becomes 200 - 50 + 16 =
// 166, a width of 16.
int TPZCustomListView::HeaderBoundsCheck(int x) const {
    x = std::max(x, 0);
    x = std::min(x, GetClientRect().Width() - 1);
    if (FSizingColumn >= 0 && FSizingColumn < FColumns->GetCount()) {
        const int width = FColumns->GetItem(FSizingColumn)->Width();
        if (width + x - FSizingStart <= 15)
            x = FSizingStart - width + 16;
    }
    return x;
}

void TPZCustomListView::DrawSizingLine(int x) {
    // The line itself is drawn over the contents by the paint event.
    if (FSizingLineVisible)
        Invalidate(Rect(x, 0, x + 1, GetClientRect().Bottom));
}

// Repaints the pressed column at once, so the face follows the mouse without waiting for the event
// loop.
void TPZCustomListView::SetHeaderDownState(TPZHeaderDownState value) {
    if (value == FHeaderDown)
        return;
    FHeaderDown = value;
    Invalidate(FPressedRect);
    UpdateWindow();
}

void TPZCustomListView::HeaderMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button != mbLeft)
        return;
    // Columns whose AllowSort is csNone cannot be pressed; a click on them or outside any column
    // starts no capture.
    if (FHeaderAction == haClick) {
        GetColumnUnderMouse(x, y, FPressedRect, FPressedColumn);
        if (FPressedColumn >= 0 && FColumns->GetItem(FPressedColumn)->AllowSort() == csNone)
            FPressedColumn = -1;
        if (FPressedColumn >= 0) {
            UpdateWindow();
            FHeaderCapture = true;
            SetHeaderDownState(dsDown);
        }
    } else if (FSizingColumn >= 0) {
        // Double-clicking a column edge fits the column to its contents and caption; otherwise a
        // sizing drag starts at the edge position (x + FEdgeOffset).
        if (shift & ssDouble) {
            FHeaderCapture = false;
            AutoSizeColumn(FSizingColumn, true);
            FSizingColumn = -1;
            FSizingLineVisible = false;
        } else {
            UpdateWindow();
            FHeaderCapture = true;
            FSizingStart = FSizingLineX = x + FEdgeOffset;
        }
    }
}

void TPZCustomListView::HeaderMouseMove(TShiftState, int x, int y) {
    if (!FHeaderCapture)
        return;
    // While a press is captured the face is shown down only when the mouse is back inside the
    // pressed column.
    if (FHeaderAction == haClick) {
        SetHeaderDownState(PtInRect(FPressedRect, x, y) ? dsDown : dsUp);
    } else if (FSizingColumn >= 0) {
        const int nx = HeaderBoundsCheck(x + FEdgeOffset);
        // The strip of the old line is marked for repaint before the new one, so the paint event
        // erases the old line and draws the new.
        DrawSizingLine(FSizingLineX);
        FSizingLineVisible = true;
        FSizingLineX = nx;
        DrawSizingLine(nx);
    }
}

void TPZCustomListView::HeaderMouseUp(TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft)
        return;
    if (FHeaderAction == haClick && FPressedColumn >= 0) {
        FHeaderCapture = false;
        SetHeaderDownState(dsUp);
        if (PtInRect(FPressedRect, x, y)) {
            // A click on the current sort column reverses the direction; a click on any other
            // column sorts it in the current direction.
            TPZListViewSortedDir direction = FSortedDirection;
            if (FSorted && FPressedColumn == FSortedColumn)
                direction = FSortedDirection == sdAscending ? sdDescending : sdAscending;
            SetSortCriteria(true, FPressedColumn, direction);
        }
        FPressedColumn = -1;
        // OnHeaderClick fires after every captured press, even when the release happened outside
        // the column and nothing was sorted.
        if (OnHeaderClick)
            OnHeaderClick(this);
    } else if (FHeaderAction == haSize && FSizingColumn >= 0) {
        FHeaderCapture = false;
        DrawSizingLine(FSizingLineX);
        const int nx = HeaderBoundsCheck(x + FEdgeOffset);
        TPZColumnItem* column = FColumns->GetItem(FSizingColumn);
        // The width changes by how far the edge moved from where the drag started; SetWidth
        // applies the 16-pixel minimum once more.
        column->SetWidth(column->Width() + nx - FSizingStart);
        FSizingColumn = -1;
        FSizingLineVisible = false;
    }
}

void TPZCustomListView::mousePressEvent(QMouseEvent* event) {
    TMouseButton button;
    if (!ButtonOf(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    // The header action is recomputed at the press itself, in case no move event came before it.
    if (!FHeaderCapture)
        UpdateHeaderAction(p.x(), p.y());
    MouseDown(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TPZCustomListView::mouseDoubleClickEvent(QMouseEvent* event) {
    TMouseButton button;
    if (!ButtonOf(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    if (!FHeaderCapture)
        UpdateHeaderAction(p.x(), p.y());
    // ssDouble marks the second press of a double-click; the header handler uses it for
    // auto-sizing and the detail handler for OnDblClick.
    MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) | ssDouble, p.x(), p.y());
}

void TPZCustomListView::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton button;
    if (!ButtonOf(event->button(), button))
        return;
    const QPoint p = event->position().toPoint();
    MouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TPZCustomListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    MouseMove(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

// ---- keyboard and focus -------------------------------------------------------------------------

void TPZCustomListView::KeyDown(int& key, TShiftState shift) {
    // The same modifier mapping as for the mouse, except that Ctrl moves the focus without
    // touching the selection (seMove) instead of toggling.
    const TShiftState keys = shift & (ssShift | ssCtrl | ssAlt);
    const TPZListViewSelection kind = keys == ssCtrl    ? seMove
                                      : keys == ssShift ? seGroup
                                      : keys == 0       ? seOne
                                                        : seNone;
    const int count = FItems->Count();
    bool move = true;
    int target = FItemIndex;
    switch (key) {
    case Qt::Key_Space:
        move = false;
        // Space toggles the focused row when at most one modifier is held; with no focused row it
        // clears the selection, because -1 reaches SetItemSelection.
        if (kind != seNone) {
            SetItemSelection(FItemIndex, seMultiple);
            if (OnClick)
                OnClick(this);
        }
        break;
    case Qt::Key_PageUp:
        // A page is the number of whole rows shown; the target is clamped below.
        target = FItemIndex - GetItemsShown();
        break;
    case Qt::Key_PageDown:
        target = FItemIndex + GetItemsShown();
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_Up:
        target = FItemIndex - 1;
        break;
    case Qt::Key_Down:
        target = FItemIndex + 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        move = false;
        // Left and Right scroll 8 pixels sideways, and only without modifiers.
        if (shift == 0)
            SetHorzScrollPos(FHorzPos + (key == Qt::Key_Left ? -8 : 8));
        break;
    default:
        move = false;
        break;
    }
    if (move) {
        // Every target is clamped to the rows; on an empty list it becomes 0, which
        // SetItemSelection ignores.
        target = std::clamp(target, 0, std::max(count - 1, 0));
        const int old = FItemIndex;
        SetItemSelection(target, kind);
        // OnClick fires only when the key moved the focus to another row.
        if (count > 0 && target != old && OnClick)
            OnClick(this);
    }
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

// Every key reaches KeyDown and OnKeyDown, but only the navigation keys are accepted; the rest are
// ignored so that the parent widgets also receive them.
void TPZCustomListView::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        KeyDown(key, ShiftOf(event->modifiers()));
        event->accept();
        break;
    default:
        KeyDown(key, ShiftOf(event->modifiers()));
        event->ignore();
        break;
    }
}

// The focused row is repainted on focus changes, since ShowFocus decides whether its focus
// rectangle appears.
void TPZCustomListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    InvalidateItem(FItemIndex);
}

void TPZCustomListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    InvalidateItem(FItemIndex);
}

// ---- scrolling ----------------------------------------------------------------------------------

void TPZCustomListView::SetBar(QScrollBar* bar, int maximum, int page, int position) {
    // Pages are clamped to 0..32767; a maximum of 0 leaves a range of 0..0. Example: page 8192
    // gives range 0..24575, and the bar's page step never drops below 1.
    if (bar == nullptr)
        return;
    // A bar of range 0 .. 32767 with a page shows positions 0 .. 32767 - page.
    page = std::clamp(page, 0, ScrollMax);
    const int top = maximum > 0 ? ScrollMax - page : 0;
    // FSettingBar stops BarAction from taking the changes made here as user actions.
    FSettingBar = true;
    bar->setRange(0, top);
    bar->setPageStep(std::max(page, 1));
    bar->setSingleStep(1);
    bar->setValue(std::clamp(position, 0, top));
    FSettingBar = false;
}

// actionTriggered carries the button, page and drag actions; sliderReleased delivers the final
// thumb position after a drag.
void TPZCustomListView::ConnectBar(QScrollBar* bar, bool vertical) {
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar, vertical](int action) { BarAction(bar, vertical, action); });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, vertical] {
        if (vertical)
            VertScroll(sbThumbPosition, bar->sliderPosition());
        else
            HorzScroll(sbThumbPosition, bar->sliderPosition());
    });
}

void TPZCustomListView::BarAction(QScrollBar* bar, bool vertical, int action) {
    // Bar changes made by the view itself are ignored, otherwise they would feed back into the
    // scroll position.
    if (FSettingBar)
        return;
    TScrollCode code;
    int position = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = sbLineDown;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = sbLineUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = sbPageDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = sbPageUp;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = sbTop;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = sbBottom;
        break;
    case QAbstractSlider::SliderMove:
        // While the thumb is held the move counts as tracking, which only scrolls when
        // loThumbTracking is set.
        code = bar->isSliderDown() ? sbThumbTrack : sbThumbPosition;
        position = bar->sliderPosition();
        break;
    default:
        return;
    }
    if (vertical)
        VertScroll(code, position);
    else
        HorzScroll(code, position);
    // The bar shows the position the view took, not the one the action asked for; a thumb the
    // view does not follow while dragging stays under the mouse.
    if (code != sbThumbTrack || (FOptions & loThumbTracking)) {
        FSettingBar = true;
        bar->setSliderPosition(bar->value());
        FSettingBar = false;
    }
}

// Scrolling takes keyboard focus to the view when its focus policy accepts tab focus.
void TPZCustomListView::TakeFocusForScroll() {
    if (isEnabled() && (focusPolicy() & Qt::TabFocus) && !hasFocus())
        setFocus(Qt::OtherFocusReason);
}

namespace {

// Where a scroll-bar action moves a position: a line or a page either way, the thumb mapped from
// the bar's 0..ScrollMax range onto 0..range, or either end.
int ScrollTarget(TPZCustomListView::TScrollCode code, int thumb, bool thumbTracking, int current, int line,
                 int page, int range, int barPage, int bottom) {
    switch (code) {
    case TPZCustomListView::sbLineUp:
        return current - line;
    case TPZCustomListView::sbLineDown:
        return current + line;
    case TPZCustomListView::sbPageUp:
        return current - page;
    case TPZCustomListView::sbPageDown:
        return current + page;
    case TPZCustomListView::sbThumbTrack:
        if (!thumbTracking)
            return current;
        [[fallthrough]];
    // The thumb is mapped from 0..(ScrollMax - barPage) onto 0..range: thumb 12288 with bar page
    // 8192 and range 30 gives 30 × 12288 / 24575 ≈ 15. With a page covering the whole scale the
    // position stays.
    case TPZCustomListView::sbThumbPosition:
        if (ScrollMax - barPage > 0)
            return int(Round(double(range) * std::int16_t(thumb) / (ScrollMax - barPage)));
        return current;
    case TPZCustomListView::sbTop:
        return 0;
    case TPZCustomListView::sbBottom:
        return bottom;
    default:
        return current;
    }
}

} // namespace

void TPZCustomListView::VertScroll(TScrollCode code, int position) {
    TakeFocusForScroll();
    // A line is one row and a page the rows shown; the bottom target is the row count, which
    // SetVertScrollPos clamps to count - shown.
    const int count = FItems->Count(), shown = GetItemsShown();
    SetVertScrollPos(ScrollTarget(code, position, FOptions & loThumbTracking, FTopItem, 1, shown,
                                  count - shown, FVertPage, count));
}

void TPZCustomListView::HorzScroll(TScrollCode code, int position) {
    TakeFocusForScroll();
    // A line is 8 pixels and a page the client width; the range and the bottom are both the hidden
    // width, total - width.
    const int width = GetClientRect().Width(), total = GetTotalColumnsWidth();
    SetHorzScrollPos(ScrollTarget(code, position, FOptions & loThumbTracking, FHorzPos, 8, width,
                                  total - width, FHorzPage, total - width));
}

// An attached outside bar takes over from the built-in one.
QScrollBar* TPZCustomListView::GetVertHandle() const {
    return FVertHandle ? FVertHandle : verticalScrollBar();
}

QScrollBar* TPZCustomListView::GetHorzHandle() const {
    return FHorzHandle ? FHorzHandle : horizontalScrollBar();
}

void TPZCustomListView::SetVertHandle(QScrollBar* bar) {
    if (bar == FVertHandle)
        return;
    // Signals from the previous outside bar are cut, so it no longer scrolls the view.
    if (FVertHandle)
        disconnect(FVertHandle, nullptr, this, nullptr);
    FVertHandle = bar;
    // The built-in bar is emptied when an outside bar takes over; SetScrollBars keeps the built-in
    // bar hidden while an outside bar is attached.
    if (bar) {
        SetBar(verticalScrollBar(), 0, 0, 0);
        ConnectBar(bar, true);
    }
    SetVertScrollRange();
}

void TPZCustomListView::SetHorzHandle(QScrollBar* bar) {
    if (bar == FHorzHandle)
        return;
    if (FHorzHandle)
        disconnect(FHorzHandle, nullptr, this, nullptr);
    FHorzHandle = bar;
    if (bar) {
        SetBar(horizontalScrollBar(), 0, 0, 0);
        ConnectBar(bar, false);
    }
    SetHorzScrollRange();
}

// The bar page is the share of rows shown on the 0..32767 scale: 10 of 40 rows give round(0.25 ×
// 32767) = 8192. The bar only gets a range when the rows are taller than the detail area. While
// updating, the recalculation waits for EndUpdate.
void TPZCustomListView::SetVertScrollRange() {
    if (FItemHeight == 0)
        return;
    if (FUpdating) {
        FVertRangePending = true;
        return;
    }
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
        const int count = FItems->Count();
        FVertPage = count == 0 ? 0 : int(Round(double(GetItemsShown()) / count * ScrollMax));
        const int maximum = GetDetailHeight() < count * FItemHeight ? ScrollMax : 0;
        SetBar(GetVertHandle(), maximum, FVertPage, GetVertHandle()->value());
    }
    // The top row is clamped again, since the row count or the rows shown may have changed.
    SetVertScrollPos(FTopItem);
}

// The top row is clamped to 0 .. count - shown. The thumb maps it back onto the scale: top row 10
// of 30 possible with page 8192 gives round(10 / 30 × 24575) = 8192.
void TPZCustomListView::SetVertScrollPos(int value) {
    const int count = FItems->Count(), shown = GetItemsShown();
    value = std::min(value, count - shown);
    value = std::max(value, 0);
    const int old = FTopItem;
    FTopItem = value;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
        const int thumb =
            shown < count ? int(Round(double(FTopItem) / (count - shown) * (ScrollMax - FVertPage))) : 0;
        QScrollBar* bar = GetVertHandle();
        FSettingBar = true;
        bar->setValue(thumb);
        FSettingBar = false;
    }
    // Rows moving down give a positive dy: going from top row 7 to 5 with height 21 gives dy = 42.
    const int dy = (old - value) * FItemHeight;
    if (dy == 0)
        return;
    // A shift smaller than the detail area copies the pixels and repaints only the strip it
    // uncovered. With a background bitmap, or a larger jump, the whole detail is repainted.
    if (std::abs(dy) < GetDetailHeight() && FBackground->Bitmap().Empty()) {
        if (FUpdating) {
            FDetailPending = true;
        } else {
            const TRect d = GetDetailRect();
            viewport()->scroll(0, dy, ToQRect(d));
            // What the shift uncovered is repainted.
            Invalidate(dy > 0 ? Rect(d.Left, d.Top, d.Right, d.Top + dy)
                              : Rect(d.Left, d.Bottom + dy, d.Right, d.Bottom));
        }
    } else {
        InvalidateDetail();
    }
}

void TPZCustomListView::SetHorzScrollRange() {
    if (FUpdating) {
        FHorzRangePending = true;
        return;
    }
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) {
        const int total = GetTotalColumnsWidth(), width = GetClientRect().Width();
        // The same share rule as vertically, in pixels: a client 300 wide over columns 600 wide
        // gives a page of about 16384.
        FHorzPage = total == 0 ? 0 : int(Round(double(width) / total * ScrollMax));
        const int maximum = width < total ? ScrollMax : 0;
        SetBar(GetHorzHandle(), maximum, FHorzPage, GetHorzHandle()->value());
    }
    SetHorzScrollPos(FHorzPos);
}

// The offset is clamped to 0 .. total - width; with columns narrower than the client it is always
// 0.
void TPZCustomListView::SetHorzScrollPos(int value) {
    const int total = GetTotalColumnsWidth(), width = GetClientRect().Width();
    value = std::min(value, total - width);
    value = std::max(value, 0);
    const int old = FHorzPos;
    FHorzPos = value;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) {
        const int thumb =
            width < total ? int(Round(double(FHorzPos) / (total - width) * (ScrollMax - FHorzPage))) : 0;
        QScrollBar* bar = GetHorzHandle();
        FSettingBar = true;
        bar->setValue(thumb);
        FSettingBar = false;
    }
    if (value == old)
        return;
    const int dx = old - value;
    // Header and rows are shifted together, since both follow FHorzPos; the uncovered strip is
    // painted at once.
    if (std::abs(dx) < width && FBackground->Bitmap().Empty()) {
        if (FUpdating) {
            FHeaderPending = true;
            FDetailPending = true;
        } else {
            const TRect c = GetClientRect();
            viewport()->scroll(dx, 0);
            Invalidate(dx > 0 ? Rect(c.Left, c.Top, c.Left + dx, c.Bottom)
                              : Rect(c.Right + dx, c.Top, c.Right, c.Bottom));
            UpdateWindow();
        }
    } else {
        InvalidateHeader();
        InvalidateDetail();
    }
}

void TPZCustomListView::scrollContentsBy(int, int) {
    // The view scrolls itself when it sets the bars; the bars' own value changes move nothing.
}

void TPZCustomListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SetHorzScrollRange();
    SetVertScrollRange();
}

// Only whole notches of 120 count, so smaller deltas are ignored. Each notch scrolls the system's
// number of wheel lines: 240 with 3 lines gives 6 lines up.
void TPZCustomListView::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    const int lines = QApplication::wheelScrollLines();
    for (int i = 0; i < std::abs(notches) * lines; ++i)
        VertScroll(notches > 0 ? sbLineUp : sbLineDown);
    event->accept();
}

// ---- sorting ------------------------------------------------------------------------------------

void TPZCustomListView::SetSorted(bool value) {
    SetSortCriteria(value, FSortedColumn, FSortedDirection);
}

void TPZCustomListView::SetSortedColumn(int value) {
    SetSortCriteria(FSorted, value, FSortedDirection);
}

void TPZCustomListView::SetSortedDirection(TPZListViewSortedDir value) {
    SetSortCriteria(FSorted, FSortedColumn, value);
}

// Brings the sorted flag, sort column and direction together and sorts the rows when the result is
// sorted and anything changed. Without columns nothing changes.
void TPZCustomListView::SetSortCriteria(bool sorted, int column, TPZListViewSortedDir direction) {
    const int count = FColumns->GetCount();
    if (count == 0)
        return;
    bool changed = false;
    // A column that does not allow sorting never becomes the sort column this way.
    if (column >= 0 && column < count && column != FSortedColumn &&
        FColumns->GetItem(column)->AllowSort() != csNone) {
        FSortedColumn = column;
        changed = true;
    }
    // A sort column left out of range by a change of the columns allows nothing.
    const TPZColumnSort allow =
        FSortedColumn >= 0 && FSortedColumn < count ? FColumns->GetItem(FSortedColumn)->AllowSort() : csNone;
    // The direction is adjusted to what the sort column allows before it is compared with the
    // current one.
    direction = FitSortDirection(direction, allow);
    if (direction != FSortedDirection) {
        FSortedDirection = direction;
        changed = true;
    }
    // A column that allows no sorting turns sorting off.
    if (sorted && allow == csNone)
        sorted = false;
    if (sorted != FSorted) {
        FSorted = sorted;
        changed = true;
    }
    // Nothing is repainted or sorted when the request matches the current state, so repeated calls
    // cost nothing.
    if (!changed)
        return;
    InvalidateHeader();
    UpdateWindow();
    // Re-sorting happens on every change of column, direction or flag while the list is sorted.
    if (FSorted) {
        BeginUpdate();
        try {
            QuickSort();
        } catch (...) {
            // A sort that failed half way leaves the rows in no known order.
            FSorted = false;
            EndUpdate();
            throw;
        }
        EndUpdate();
        FSorted = true;
    }
}

// Fewer than two rows are already in order. The sort runs inside an update pair, so the many swaps
// cause one repaint when EndUpdate replays the pending detail.
void TPZCustomListView::QuickSort() {
    const int count = FItems->Count();
    if (count < 2)
        return;
    BeginUpdate();
    try {
        ListQuickSort(
            static_cast<uint32_t>(count),
            [this](uint32_t a, uint32_t b) {
                return CompareItems(static_cast<int>(a), static_cast<int>(b), FSortedColumn);
            },
            [this](uint32_t a, uint32_t b) { SwapItems(static_cast<int>(a), static_cast<int>(b)); });
    } catch (...) {
        FSorted = false;
        EndUpdate();
        throw;
    }
    EndUpdate();
    FSorted = true;
}

// The indexes passed in are treated as counted from 1, so 1 is taken off before the items or
// OnCompareItems are reached; the event therefore sees indexes counted from 0. Descending order is
// the ascending result negated.
int TPZCustomListView::CompareItems(int index1, int index2, int column) {
    int d;
    if (OnCompareItems) {
        d = OnCompareItems(index1 - 1, index2 - 1, column);
    } else {
        // Byte by byte as unsigned codes; a prefix is the smaller text.
        const std::string a = ItemToItemPart(FItems->Get(index1 - 1), column);
        const std::string b = ItemToItemPart(FItems->Get(index2 - 1), column);
        const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        // memcmp compares the bytes as unsigned values; for equal leading bytes the shorter text
        // comes first, so "ab" sorts before "abc".
        d = c < 0 ? -1 : c > 0 ? 1 : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    // Negating INT_MIN would overflow; it is as negative as a result can be.
    if (FSortedDirection == sdDescending)
        return d == INT_MIN ? INT_MAX : -d;
    return d;
}

// Exchanges the rows in the item list and then tells OnSwapItems, with indexes counted from 0, so
// data kept alongside the rows can follow them.
void TPZCustomListView::SwapItems(int index1, int index2) {
    FItems->Exchange(index1 - 1, index2 - 1);
    if (OnSwapItems)
        OnSwapItems(index1 - 1, index2 - 1);
}

} // namespace kx
