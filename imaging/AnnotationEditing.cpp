/*
 * Lets the user move and resize a target widget through a frame widget, and lets the user add,
 * select, edit, delete and burn in annotation marks over an image scroll box. TControlResizer sits
 * FBoxSize outside its target, with eight handle widgets and a feedback widget made as siblings in
 * the same parent. A press on the frame or on a handle records the press point and bounds in
 * shared fields, each drag recomputes only the feedback rectangle, and the release applies it to
 * the frame, then the target, then the callbacks. TAnnotationMouseHandler connects a
 * TAnnotationsEditor to the box and keeps the selected mark, which TAnnotationsPropertyDialog
 * fills with SetValues before it runs and writes back with GetValues after OK.
 */
#include "imaging/AnnotationEditing.h"

#include "imaging/GraphicRegistry.h"
#include "imaging/ImageScrollBox.h"
#include "imaging/TransformsResize.h"
#include "platform/core/Convert.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kx {

// ---- control resizer ----------------------------------------------------------------------------------

class TResizerHandle : public QWidget {
public:
    // The cursor table is indexed by the handle value, so handle values run 0 to 7, as in
    // ShowHandles, which makes one handle per index.
    TResizerHandle(TControlResizer* resizer, TControlResizer::THandle handle, QWidget* parent)
        : QWidget(parent), FResizer(resizer), FHandle(handle) {
        static const Qt::CursorShape cursors[8] = {
            Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
            Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor};
        setCursor(cursors[handle]);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        TCanvas canvas(this);
        canvas.Brush.SetStyle(bsSolid);
        canvas.Brush.SetColor(FResizer->GetBoxColor());
        canvas.FillRect(Rect(0, 0, width(), height()));
    }
    // Coordinates are local to this handle, which does not move during a drag, so ResizedRect can
    // subtract the press point from later points to get the pointer's total travel.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            FResizer->ResizePress(FHandle, e->position().toPoint().x(), e->position().toPoint().y());
    }
    // Forwarded for every move; ResizeDrag ignores it unless a resize was started by a left press.
    void mouseMoveEvent(QMouseEvent* e) override {
        FResizer->ResizeDrag(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            FResizer->ResizeRelease(e->position().toPoint().x(), e->position().toPoint().y());
    }

private:
    TControlResizer* FResizer;
    TControlResizer::THandle FHandle;
};

// The drag feedback: nested dotted rectangles over the whole parent, painted in its paint event.
class TResizerFeedback : public QWidget {
public:
    // Covers the parent's whole area so the rectangle can be drawn anywhere; it ignores the mouse,
    // so presses and drags still reach the resizer and its handles beneath.
    TResizerFeedback(TControlResizer* resizer, QWidget* parent) : QWidget(parent), FResizer(resizer) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        if (parent)
            setGeometry(parent->rect());
    }

protected:
    // Draws GetLineSize dotted rectangles, each inset one more pixel, so a line size of 3 gives
    // rectangles inset by 0, 1 and 2 pixels; a size of 0 draws nothing.
    void paintEvent(QPaintEvent*) override {
        const TRect f = FResizer->FeedbackRect();
        if (f.IsEmpty())
            return;
        TCanvas canvas(this);
        canvas.Brush.SetStyle(bsClear);
        canvas.Pen.SetStyle(psDot);
        canvas.Pen.SetColor(clBlack);
        canvas.Pen.SetWidth(1);
        for (int i = 0; i < FResizer->GetLineSize(); ++i)
            canvas.Rectangle(f.Left + i, f.Top + i, f.Right - i, f.Bottom - i);
    }

private:
    TControlResizer* FResizer;
};

// The SizeAll cursor marks the frame itself as the move area; the handles set their own sizing
// cursors.
TControlResizer::TControlResizer(QWidget* parent) : QWidget(parent) {
    resize(25, 25);
    setCursor(Qt::SizeAllCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

// The handles and the feedback widget are children of the parent widget, not of this one, so they
// are deleted here; an entry that was never made yields null, and deleting null does nothing.
TControlResizer::~TControlResizer() {
    for (auto& h : FHandles)
        delete h.data();
    delete FFeedbackWidget.data();
}

TRect TControlResizer::Bounds() const {
    return kx::Bounds(x(), y(), width(), height());
}

QWidget* TControlResizer::Handle(THandle h) const {
    return FHandles[std::size_t(h)].data();
}

// Each box is s pixels square and centred on a corner or edge midpoint of the resizer, in parent
// coordinates. With s 6 and a 3, the top-left box runs from L-3 to L+3, and the bottom-right box
// starts at L+W+3-6 = L+W-3.
TRect TControlResizer::HandleBounds(THandle h) const {
    const int a = FBoxSize / 2, s = FBoxSize;
    const int L = x(), T = y(), W = width(), H = height();
    switch (h) {
    case hTopLeft:
        return kx::Bounds(L - a, T - a, s, s);
    case hBottomLeft:
        return kx::Bounds(L - a, T + H + a - s, s, s);
    case hBottomRight:
        return kx::Bounds(L + W + a - s, T + H + a - s, s, s);
    case hTopRight:
        return kx::Bounds(L + W + a - s, T - a, s, s);
    case hTop:
        return kx::Bounds(L + (W - s) / 2, T - a, s, s);
    case hLeft:
        return kx::Bounds(L - a, T + (H - s) / 2, s, s);
    case hBottom:
        return kx::Bounds(L + (W - s) / 2, T + H + a - s, s, s);
    case hRight:
        return kx::Bounds(L + W + a - s, T + (H - s) / 2, s, s);
    }
    return {};
}

// Handles not made yet are skipped, so this can run from moveEvent or SetBoxSize before
// ShowHandles has ever run.
void TControlResizer::AlignHandles() {
    for (int i = 0; i < 8; ++i)
        if (FHandles[std::size_t(i)]) {
            const TRect r = HandleBounds(THandle(i));
            FHandles[std::size_t(i)]->setGeometry(r.Left, r.Top, r.Width(), r.Height());
        }
}

// The handles are siblings of the resizer, so without a parent there is nowhere to put them.
// Handles are made on first need and moved to a new parent when the resizer was moved to another.
void TControlResizer::ShowHandles() {
    if (!parentWidget())
        return;
    for (int i = 0; i < 8; ++i) {
        auto& h = FHandles[std::size_t(i)];
        if (!h)
            h = new TResizerHandle(this, THandle(i), parentWidget());
        else if (h->parentWidget() != parentWidget())
            h->setParent(parentWidget());
    }
    // After the loop all eight handles exist, so the show loop below can dereference each one;
    // raise keeps them above the target and the frame.
    AlignHandles();
    for (auto& h : FHandles) {
        h->show();
        h->raise();
    }
}

void TControlResizer::HideHandles() {
    for (auto& h : FHandles)
        if (h)
            h->hide();
}

// Only the handle boxes are resized; the frame's margin around the target changes with the next
// UpdatePosFromTargetControl.
void TControlResizer::SetBoxSize(int value) {
    FBoxSize = value;
    AlignHandles();
}

void TControlResizer::SetBoxColor(TColor value) {
    FBoxColor = value;
    for (auto& h : FHandles)
        if (h)
            h->update();
}

// FUpdating blocks reentry and, while set, also makes UpdateTargetControl and the press handlers
// do nothing, so the geometry changes made here are not pushed back to the target. TClear resets
// the flag on every exit, including an exception.
void TControlResizer::SetTargetControl(QWidget* control) {
    if (control == FTarget || FUpdating)
        return;
    FUpdating = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FUpdating};
    // Handles are hidden first so none stays at the old target's place.
    HideHandles();
    if (control) {
        if (parentWidget() != control->parentWidget())
            setParent(control->parentWidget());
        FTarget = control;
        UpdatePosFromTargetControl();
        raise();
        if (isVisible())
            ShowHandles();
    } else {
        FTarget = nullptr;
        // Taking away the parent detaches the frame from the window, and ShowHandles then has
        // nothing to work on.
        setParent(nullptr);
    }
}

// The frame is the target's geometry grown by FBoxSize on each side: a target at (10,20) sized
// 100x50 with box size 5 gives a frame at (5,15) sized 110x60.
void TControlResizer::UpdatePosFromTargetControl() {
    if (!FTarget)
        return;
    const QRect t = FTarget->geometry();
    setGeometry(t.x() - FBoxSize, t.y() - FBoxSize, t.width() + 2 * FBoxSize, t.height() + 2 * FBoxSize);
}

// The inverse of UpdatePosFromTargetControl: a frame 110x60 with box size 5 puts the target at
// (x+5,y+5) sized 100x50. A frame too small to leave a positive size is not applied.
void TControlResizer::UpdateTargetControl() {
    if (FUpdating || !isVisible() || !FTarget)
        return;
    const int w = width() - 2 * FBoxSize, h = height() - 2 * FBoxSize;
    if (w > 0 && h > 0)
        FTarget->setGeometry(x() + FBoxSize, y() + FBoxSize, w, h);
}

// The callback gets the bounds recorded at the press or before the move and the bounds now in
// place.
void TControlResizer::Resized() {
    if (OnResized)
        OnResized(this, FOldBounds, Bounds());
}

void TControlResizer::Moved() {
    if (OnMoved)
        OnMoved(this, FOldBounds, Bounds());
}

// The feedback widget is made on first use and re-fitted to the parent each time, since the parent
// may have been resized since the last drag.
void TControlResizer::StartFeedback() {
    FDragging = true;
    if (!FFeedbackWidget && parentWidget())
        FFeedbackWidget = new TResizerFeedback(this, parentWidget());
    if (FFeedbackWidget) {
        FFeedbackWidget->setGeometry(parentWidget()->rect());
        FFeedbackWidget->show();
        FFeedbackWidget->raise();
    }
    DrawFeedback();
}

// inner is the feedback rectangle shrunk by FBoxSize, the rectangle the target would take:
// feedback (5,15)-(115,75) with box size 5 gives (10,20)-(110,70). The callbacks get the unchanged
// current bounds and this proposal.
void TControlResizer::DrawFeedback() {
    if (FFeedbackWidget)
        FFeedbackWidget->update();
    const TRect inner = Rect(FFeedback.Left + FBoxSize, FFeedback.Top + FBoxSize, FFeedback.Right - FBoxSize,
                             FFeedback.Bottom - FBoxSize);
    if (FMoving && OnMoving)
        OnMoving(this, Bounds(), inner);
    else if (FResizing && OnResizing)
        OnResizing(this, Bounds(), inner);
}

void TControlResizer::EndFeedback() {
    FDragging = false;
    if (FFeedbackWidget)
        FFeedbackWidget->hide();
}

// The press point is local to the frame, and the frame does not move until the release, so later
// points minus this one give the drag offset.
void TControlResizer::MovePress(int px, int py) {
    if (!FMovable || FMoving || FUpdating)
        return;
    FPressX = px;
    FPressY = py;
    FMoving = true;
    HideHandles();
    FFeedback = Bounds();
    StartFeedback();
}

// A press at (12,8) and a pointer now at (30,5) shift the feedback by (18,-3) from the frame's
// position.
void TControlResizer::MoveDrag(int px, int py) {
    if (!FMoving)
        return;
    FFeedback = kx::Bounds(x() + px - FPressX, y() + py - FPressY, width(), height());
    DrawFeedback();
}

// A click without movement only brings the handles back; otherwise the old bounds are kept for
// Moved before the frame moves, then the target follows and the callback runs.
void TControlResizer::MoveRelease(int, int) {
    if (!FMoving)
        return;
    EndFeedback();
    FMoving = false;
    if (FFeedback.Left != x() || FFeedback.Top != y()) {
        FOldBounds = Bounds();
        move(FFeedback.Left, FFeedback.Top);
        UpdateTargetControl();
        Moved();
    }
    ShowHandles();
}

// Works from FOldBounds and the press point fixed at the press, not from the current geometry. The
// minimum width and height then keep the moving edge at least that far from the opposite one: with
// old bounds (0,0)-(100,60), minimum width 20 and hRight pressed at x 3, a pointer at -200 is
// clamped to -100, dx is -103 and right becomes max(-3, 20) = 20.
TRect TControlResizer::ResizedRect(int px, int py, bool) const {
    const int W = FOldBounds.Width(), H = FOldBounds.Height();
    // The pointer stays within the limits of its handle, so no edge passes the opposite one.
    switch (FHandle) {
    case hTopLeft:
        px = std::min(px, W);
        py = std::min(py, H);
        break;
    case hBottomLeft:
        px = std::min(px, W);
        py = std::max(py, -H);
        break;
    case hBottomRight:
        px = std::max(px, -W);
        py = std::max(py, -H);
        break;
    case hTopRight:
        px = std::max(px, -W);
        py = std::min(py, H);
        break;
    case hTop:
        px = 0;
        py = std::min(py, H);
        break;
    case hLeft:
        px = std::min(px, W);
        py = 0;
        break;
    case hBottom:
        px = 0;
        py = std::max(py, -H);
        break;
    case hRight:
        px = std::max(px, -W);
        py = 0;
        break;
    }
    // Edge handles move on one axis only, so the delta on the other axis is forced to 0.
    const int dx = FHandle == hTop || FHandle == hBottom ? 0 : px - FPressX;
    const int dy = FHandle == hLeft || FHandle == hRight ? 0 : py - FPressY;
    int left = FOldBounds.Left, top = FOldBounds.Top, right = FOldBounds.Right, bottom = FOldBounds.Bottom;
    const bool movesLeft = FHandle == hTopLeft || FHandle == hBottomLeft || FHandle == hLeft;
    const bool movesRight = FHandle == hTopRight || FHandle == hBottomRight || FHandle == hRight;
    const bool movesTop = FHandle == hTopLeft || FHandle == hTopRight || FHandle == hTop;
    const bool movesBottom = FHandle == hBottomLeft || FHandle == hBottomRight || FHandle == hBottom;
    if (movesLeft)
        left = std::min(left + dx, right - FMinWidth);
    if (movesRight)
        right = std::max(right + dx, left + FMinWidth);
    if (movesTop)
        top = std::min(top + dy, bottom - FMinHeight);
    if (movesBottom)
        bottom = std::max(bottom + dy, top + FMinHeight);
    return Rect(left, top, right, bottom);
}

// The start bounds are recorded here so every drag and the release are measured against the same
// rectangle; the handles stay hidden until the release.
void TControlResizer::ResizePress(THandle h, int px, int py) {
    if (!FResizable || FUpdating)
        return;
    HideHandles();
    FHandle = h;
    FPressX = px;
    FPressY = py;
    FOldBounds = Bounds();
    FFeedback = Bounds();
    FResizing = true;
    StartFeedback();
}

// Only the feedback changes during a drag; the frame and the target keep their geometry until the
// release.
void TControlResizer::ResizeDrag(int px, int py) {
    if (!FResizing)
        return;
    FFeedback = ResizedRect(px, py, false);
    DrawFeedback();
}

// Unlike MoveRelease, the geometry is applied and Resized is called even when the rectangle did
// not change.
void TControlResizer::ResizeRelease(int px, int py) {
    if (!FResizing)
        return;
    EndFeedback();
    FResizing = false;
    const TRect r = ResizedRect(px, py, true);
    setGeometry(r.Left, r.Top, r.Width(), r.Height());
    ShowHandles();
    UpdateTargetControl();
    Resized();
}

// The frame's own mouse events drive moving; the handles' events drive resizing.
void TControlResizer::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        MovePress(e->position().toPoint().x(), e->position().toPoint().y());
}

void TControlResizer::mouseMoveEvent(QMouseEvent* e) {
    MoveDrag(e->position().toPoint().x(), e->position().toPoint().y());
}

void TControlResizer::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        MoveRelease(e->position().toPoint().x(), e->position().toPoint().y());
}

// The menu is shown at the pointer's screen position only when one has been set.
void TControlResizer::contextMenuEvent(QContextMenuEvent* e) {
    if (PopupMenu)
        PopupMenu->popup(e->globalPos());
}

// Keeps the sibling handles on the frame for any change of geometry, including those made by
// UpdatePosFromTargetControl and the releases.
void TControlResizer::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    AlignHandles();
}

void TControlResizer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    AlignHandles();
}

// The handles are separate widgets, so their visibility is made to follow the frame's here and in
// hideEvent.
void TControlResizer::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    ShowHandles();
}

void TControlResizer::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    HideHandles();
}

// ---- annotation mouse handler ------------------------------------------------------------------------

namespace {
// 96 is used when there is no primary screen.
int ScreenPpi() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInch());
    return 96;
}
} // namespace

// The editor draws on the box's viewport. ScrollOffset gives the scroll position less the image
// rectangle's origin: a horizontal position of 150 with the image's left at 20 gives an x offset
// of 130. The box's earlier new-graphic callback is kept and chained, and the handler is run once
// now for the graphic already shown.
TAnnotationMouseHandler::TAnnotationMouseHandler(TImageScrollBox* box)
    : TMouseHandler(box), FEditor(std::make_unique<TAnnotationsEditor>()), FMenu(std::make_unique<QMenu>()) {
    box->SetImageCursor(crDefault);
    FEditor->SetDisplaySurface(box->viewport());
    FEditor->ScrollOffset = [box] {
        return TPoint{box->GetHorzPos() - box->GetImageRect().Left,
                      box->GetVertPos() - box->GetImageRect().Top};
    };
    QObject::connect(FMenu->addAction("Properties..."), &QAction::triggered, [this] { PropertiesDialog(); });
    QObject::connect(FMenu->addAction("Delete"), &QAction::triggered, [this] { DeleteAnnotation(); });
    FEditor->SetPopupMenu(FMenu.get());
    FEditor->OnClick = [this](QObject* sender) { AnnotationClick(sender); };
    FSavedNewGraphic = box->OnNewGraphic;
    box->OnNewGraphic = [this](TDibGraphic& g) { ImageScrollBoxNewGraphic(g); };
    ImageScrollBoxNewGraphic(box->GetGraphic());
}

// The box's earlier callback is restored first, so the box no longer calls into this handler; the
// editor is released before the menu it was given.
TAnnotationMouseHandler::~TAnnotationMouseHandler() {
    FBox->OnNewGraphic = FSavedNewGraphic;
    FEditor.reset();
    FMenu.reset();
}

// The chained callback runs first; then the marks of the previous image are cleared, and the
// editor is set to the new image's size in pixels, the screen resolution and the box's zoom.
void TAnnotationMouseHandler::ImageScrollBoxNewGraphic(TDibGraphic& graphic) {
    if (FSavedNewGraphic)
        FSavedNewGraphic(graphic);
    FEditor->Clear();
    FEditor->SetDisplayRect(Rect(0, 0, graphic.Width(), graphic.Height()));
    FEditor->SetDisplayResolution(ScreenPpi());
    FEditor->SetVisible(true);
    FEditor->SetZoomFactor(FBox->GetZoomPercent());
}

// Marks are hidden while the box centres the image; MouseDown also does nothing in that case.
void TAnnotationMouseHandler::AfterResize() {
    FEditor->SetVisible(!FBox->GetCentered());
    FEditor->SetZoomFactor(FBox->GetZoomPercent());
    FEditor->UpdateMarkBounds();
}

void TAnnotationMouseHandler::Scrolled() {
    FEditor->UpdateMarkBounds();
}

// A press on the image outside any mark leaves edit mode and clears the selection; presses on a
// mark arrive through AnnotationClick.
void TAnnotationMouseHandler::MouseDown(TMouseButton, TShiftState, int, int) {
    if (FBox->GetCentered())
        return;
    FEditor->SetEditMode(false);
    FSelected = nullptr;
}

// Edit mode is first turned off for the editor, then on for the clicked mark, so a single mark is
// edited at a time; a sender that is not a mark leaves nothing selected.
void TAnnotationMouseHandler::AnnotationClick(QObject* sender) {
    FEditor->SetEditMode(false);
    auto* mark = dynamic_cast<TGenericMark*>(sender);
    FSelected = mark;
    if (mark)
        mark->SetEditMode(true);
}

// ShowModal, when set, replaces exec. The OK button ends the dialog with 1, which equals
// QDialog::Accepted, and Cancel with 2, so only OK writes back; FSelected is tested again because
// DeleteAnnotation clears it.
void TAnnotationMouseHandler::PropertiesDialog() {
    if (!FSelected)
        return;
    TAnnotationsPropertyDialog dialog;
    dialog.SetValues(*FSelected);
    const int result = ShowModal ? ShowModal(dialog) : dialog.exec();
    if (result == QDialog::Accepted && FSelected)
        dialog.GetValues(*FSelected);
}

// FindIndex gives a negative index for a mark the editor does not hold; the selection is cleared
// in every case.
void TAnnotationMouseHandler::DeleteAnnotation() {
    if (FSelected) {
        const int index = FEditor->FindIndex(FSelected);
        if (index >= 0)
            FEditor->Delete(index);
    }
    FSelected = nullptr;
}

// Offsets are taken from the image pixel at the view's top-left corner. At zoom 200 and horizontal
// position 300, hx is 150, so AddRect(5,5,200,200) gives left 155 and right 350; a zoom of 0 or
// less counts as 100 percent.
TRect TAnnotationMouseHandler::AddRect(int left, int top, int right, int bottom) const {
    // The view's scroll position in image pixels: the visible corner of the image.
    const double zoom = FBox->GetZoomPercent() > 0 ? FBox->GetZoomPercent() / 100.0 : 1.0;
    const int hx = int(std::lround(FBox->GetHorzPos() / zoom)),
              hy = int(std::lround(FBox->GetVertPos() / zoom));
    return Rect(hx + left, hy + top, hx + right, hy + bottom);
}

void TAnnotationMouseHandler::AddNote() {
    FEditor->AddStickNote()->SetMarkRect(AddRect(5, 5, 200, 200));
}

void TAnnotationMouseHandler::AddRectangle() {
    FEditor->AddRectangle()->SetMarkRect(AddRect(5, 5, 200, 200));
}

void TAnnotationMouseHandler::AddText() {
    TTextMark* mark = FEditor->AddText();
    mark->Font().SetColor(255);
    mark->SetMarkRect(AddRect(5, 5, 400, 100));
}

void TAnnotationMouseHandler::AddLine() {
    FEditor->AddLine()->SetMarkRect(AddRect(10, 10, 200, 200));
}

void TAnnotationMouseHandler::AddImage() {
    FEditor->AddImage()->SetMarkRect(AddRect(10, 10, 200, 200));
}

// The zoom is set to 100 so the marks are drawn at image pixel scale onto the graphic; they are
// then cleared, so they remain only as pixels, and the box's zoom is restored after the redraw.
void TAnnotationMouseHandler::Burn() {
    FEditor->SetZoomFactor(100);
    FEditor->BurnIn(FBox->GetGraphic().Canvas());
    FEditor->Clear();
    FBox->Redraw(true);
    FEditor->SetZoomFactor(FBox->GetZoomPercent());
}

std::string TAnnotationMouseHandler::SaveToString() const {
    return FEditor->SaveToString();
}

void TAnnotationMouseHandler::LoadFromString(const std::string& text) {
    FEditor->LoadFromString(text);
}

// ---- property dialog ---------------------------------------------------------------------------------

std::string FontDescription(const TFont& font) {
    // Gives, for example, "name, 10, Bold, Italic"; the style words always come in this order.
    std::string s = font.Name() + ", " + std::to_string(font.Size());
    if (font.Style() & fsBold)
        s += ", Bold";
    if (font.Style() & fsItalic)
        s += ", Italic";
    if (font.Style() & fsUnderline)
        s += ", Underline";
    if (font.Style() & fsStrikeOut)
        s += ", Strikeout";
    return s;
}

// Builds a Qt filter string: first "All (...)" with every pattern separated by spaces, then
// ";;Name (pattern)" for each entry in table order. Entries are not merged, so a pattern listed
// twice appears twice.
std::string AnnotationPictureFilter() {
    static const char* const entries[][2] = {
        {"Portable Bitmap", "*.pbm"},
        {"Portable Greymap", "*.pgm"},
        {"Portable Pixelmap", "*.ppm"},
        {"Portable Network Graphic", "*.png"},
        {"JPEG", "*.jpeg"},
        {"JPEG", "*.jpg"},
        {"DCX file", "*.dcx"},
        {"Encapsulated postscript", "*.eps"},
        {"ZSoft PC Paintbrush", "*.pcc"},
        {"ZSoft PC Paintbrush", "*.pcx"},
        {"Truevision Targa", "*.afi"},
        {"Truevision Vista", "*.vst"},
        {"Truevision Targa", "*.tga"},
        {"Bitmap file", "*.bmp"},
        {"TIFF file", "*.tiff"},
        {"TIFF file", "*.tif"},
        {"JPEG Image File", "*.jpg"},
        {"JPEG Image File", "*.jpeg"},
        {"Bitmaps", "*.bmp"},
        {"Icons", "*.ico"},
        {"Enhanced Metafiles", "*.emf"},
        {"Metafiles", "*.wmf"},
    };
    std::string all;
    std::string rest;
    for (const auto& e : entries) {
        all += (all.empty() ? "" : " ") + std::string(e[1]);
        rest += ";;" + std::string(e[0]) + " (" + e[1] + ")";
    }
    return "All (" + all + ")" + rest;
}

namespace {
// The mask admits up to five digits and shows empty places as spaces, which EditValue trims before
// converting.
QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setInputMask("99999; ");
    edit->setMaxLength(5);
    return edit;
}

int EditValue(const QLineEdit* edit) {
    return StrToInt(Trim(edit->text().toStdString()));
}

QString Number(int value) {
    return QString::number(value);
}
} // namespace

// Rows 0 to 3 hold the edge edits, row 4 the colour and row 5 the visible box, while the page
// stack spans those rows in column 3. The pages are added in the order text, rectangle, line,
// image, and SetValues picks one by the mark's type.
TAnnotationsPropertyDialog::TAnnotationsPropertyDialog(QWidget* parent)
    : QDialog(parent), FPicture(std::make_unique<TDibGraphic>()) {
    setWindowTitle("Annotation Properties");
    resize(377, 307);
    setFont(QFont("MS Sans Serif"));
    auto* grid = new QGridLayout(this);
    const char* labels[] = {"Top", "Left", "Right", "Bottom"};
    // Pointers to the member fields let the loop store each new edit in its field.
    QLineEdit** edits[] = {&EditTop, &EditLeft, &EditRight, &EditBottom};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(labels[i], this), i, 0);
        *edits[i] = NumberEdit(this);
        grid->addWidget(*edits[i], i, 1);
    }
    grid->addWidget(new QLabel("Color", this), 4, 0);
    ColorShape = new QFrame(this);
    ColorShape->setFrameShape(QFrame::Box);
    ColorShape->setAutoFillBackground(true);
    ColorShape->setMinimumSize(25, 20);
    grid->addWidget(ColorShape, 4, 1);
    ColorButton = new QPushButton("...", this);
    grid->addWidget(ColorButton, 4, 2);
    CheckBoxVisible = new QCheckBox("Visible", this);
    grid->addWidget(CheckBoxVisible, 5, 0, 1, 2);

    PageControl = new QStackedWidget(this);
    grid->addWidget(PageControl, 0, 3, 6, 1);

    TabSheetText = new QWidget(PageControl);
    {
        auto* l = new QGridLayout(TabSheetText);
        l->addWidget(new QLabel("Font", TabSheetText), 0, 0);
        EditFont = new QLineEdit(TabSheetText);
        EditFont->setReadOnly(true);
        l->addWidget(EditFont, 0, 1);
        ButtonFont = new QPushButton("...", TabSheetText);
        l->addWidget(ButtonFont, 0, 2);
        l->addWidget(new QLabel("Text", TabSheetText), 1, 0);
        MemoText = new QPlainTextEdit(TabSheetText);
        MemoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        l->addWidget(MemoText, 2, 0, 1, 3);
    }
    PageControl->addWidget(TabSheetText);

    TabSheetRectangle = new QWidget(PageControl);
    {
        auto* l = new QGridLayout(TabSheetRectangle);
        l->addWidget(new QLabel("Pen Width", TabSheetRectangle), 0, 0);
        EditRectanglePen = NumberEdit(TabSheetRectangle);
        l->addWidget(EditRectanglePen, 0, 1);
        CheckBoxRectangleHightLight = new QCheckBox("Hightlight", TabSheetRectangle);
        l->addWidget(CheckBoxRectangleHightLight, 1, 0, 1, 2);
        CheckBoxRectangleFilled = new QCheckBox("Filled", TabSheetRectangle);
        l->addWidget(CheckBoxRectangleFilled, 2, 0, 1, 2);
    }
    PageControl->addWidget(TabSheetRectangle);

    TabSheetLine = new QWidget(PageControl);
    {
        auto* l = new QGridLayout(TabSheetLine);
        l->addWidget(new QLabel("Pen Width", TabSheetLine), 0, 0);
        EditLinePen = NumberEdit(TabSheetLine);
        l->addWidget(EditLinePen, 0, 1);
        LineRG = new QGroupBox(TabSheetLine);
        auto* v = new QVBoxLayout(LineRG);
        const char* items[] = {"Horizontal - Top", "Vertical - Right", "Top Left - Bottom Right",
                               "Bottom Left - Top Right"};
        for (int i = 0; i < 4; ++i) {
            LineItems[std::size_t(i)] = new QRadioButton(items[i], LineRG);
            v->addWidget(LineItems[std::size_t(i)]);
        }
        l->addWidget(LineRG, 1, 0, 1, 2);
    }
    PageControl->addWidget(TabSheetLine);

    TabSheetImage = new QWidget(PageControl);
    {
        auto* l = new QGridLayout(TabSheetImage);
        l->addWidget(new QLabel("Image", TabSheetImage), 0, 0);
        Image = new QLabel(TabSheetImage);
        Image->setScaledContents(true);
        Image->setMinimumSize(100, 100);
        l->addWidget(Image, 1, 0, 1, 2);
        ButtonLoad = new QPushButton("Load...", TabSheetImage);
        l->addWidget(ButtonLoad, 2, 0);
        ButtonClear = new QPushButton("Clear", TabSheetImage);
        l->addWidget(ButtonClear, 2, 1);
        TransparentImageCB = new QCheckBox("Transparent", TabSheetImage);
        l->addWidget(TransparentImageCB, 3, 0, 1, 2);
    }
    PageControl->addWidget(TabSheetImage);

    auto* buttons = new QHBoxLayout();
    OkBtn = new QPushButton("OK", this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 6, 0, 1, 4);

    connect(OkBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(ButtonFont, &QPushButton::clicked, this, [this] { ButtonFontClick(); });
    connect(ButtonLoad, &QPushButton::clicked, this, [this] { ButtonLoadClick(); });
    connect(ButtonClear, &QPushButton::clicked, this, [this] { ButtonClearClick(); });
    connect(ColorButton, &QPushButton::clicked, this, [this] { ColorButtonClick(); });
}

TAnnotationsPropertyDialog::~TAnnotationsPropertyDialog() = default;

// FColor is what GetValues writes; the swatch only shows it.
void TAnnotationsPropertyDialog::SetShapeColor(TColor color) {
    FColor = color;
    QPalette palette = ColorShape->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    ColorShape->setPalette(palette);
}

// Returns -1 when no button is checked, and GetValues then leaves the line's orientation as it
// was.
int TAnnotationsPropertyDialog::LineIndex() const {
    for (int i = 0; i < 4; ++i)
        if (LineItems[std::size_t(i)]->isChecked())
            return i;
    return -1;
}

// An index outside 0 to 3 changes nothing; the buttons share a group box, so checking one unchecks
// the others.
void TAnnotationsPropertyDialog::SetLineIndex(int index) {
    if (index >= 0 && index < 4)
        LineItems[std::size_t(index)]->setChecked(true);
}

void TAnnotationsPropertyDialog::ShowFontDescription() {
    EditFont->setText(QString::fromStdString(FontDescription(FFont)));
    QPalette palette = EditFont->palette();
    palette.setColor(QPalette::Text, ToQColor(FFont.Color()));
    EditFont->setPalette(palette);
}

// The graphic is converted through a bitmap to an image the label can show.
void TAnnotationsPropertyDialog::ShowPicture() {
    if (FPicture->IsEmpty()) {
        Image->clear();
    } else {
        TBitmap bitmap;
        FPicture->AssignTo(bitmap);
        Image->setPixmap(QPixmap::fromImage(bitmap.ToImage()));
    }
    Image->update();
}

// A new empty graphic is always made, so null clears the picture and a given picture is copied
// into it.
void TAnnotationsPropertyDialog::SetPicture(const TDibGraphic* picture) {
    FPicture = std::make_unique<TDibGraphic>();
    if (picture)
        FPicture->Assign(*picture);
    ShowPicture();
}

// A file with a registered graphic class is read by that class; any other file goes through the
// general picture loader, and when that yields no graphic the picture stays empty. FPicture is
// replaced only after the loading has finished.
void TAnnotationsPropertyDialog::LoadPicture(const std::string& fileName) {
    auto picture = std::make_unique<TDibGraphic>();
    if (FindDibGraphicClass(fileName)) {
        picture = NewDibGraphic(fileName);
        picture->LoadFromFile(fileName);
    } else {
        TPicture loaded;
        loaded.LoadFromFile(fileName);
        if (loaded.Graphic())
            picture->Assign(*loaded.Graphic());
    }
    FPicture = std::move(picture);
    ShowPicture();
}

// Rectangle, colour and visibility are shown for every mark; then the first matching class chooses
// the page, so the order of the tests decides for a mark that matches more than one. For any other
// kind the page stays as it was.
void TAnnotationsPropertyDialog::SetValues(TGenericMark& mark) {
    const TRect r = mark.GetMarkRect();
    EditLeft->setText(Number(r.Left));
    EditTop->setText(Number(r.Top));
    EditRight->setText(Number(r.Right));
    EditBottom->setText(Number(r.Bottom));
    SetShapeColor(mark.GetColor());
    CheckBoxVisible->setChecked(mark.GetMarkVisible());
    if (auto* note = dynamic_cast<TStickNoteMark*>(&mark)) {
        PageControl->setCurrentWidget(TabSheetText);
        FFont = note->Font();
        ShowFontDescription();
        MemoText->setPlainText(QString::fromStdString(note->GetText()));
    } else if (auto* text = dynamic_cast<TTextMark*>(&mark)) {
        PageControl->setCurrentWidget(TabSheetText);
        FFont = text->Font();
        ShowFontDescription();
        MemoText->setPlainText(QString::fromStdString(text->GetText()));
    } else if (auto* rect = dynamic_cast<TRectangleMark*>(&mark)) {
        PageControl->setCurrentWidget(TabSheetRectangle);
        CheckBoxRectangleFilled->setChecked(rect->GetFilled());
        CheckBoxRectangleHightLight->setChecked(rect->GetHightLight());
        EditRectanglePen->setText(Number(rect->GetLineSize()));
    } else if (auto* line = dynamic_cast<TLineMark*>(&mark)) {
        PageControl->setCurrentWidget(TabSheetLine);
        EditLinePen->setText(Number(line->GetLineSize()));
        SetLineIndex(line->GetOrientation());
    } else if (auto* image = dynamic_cast<TImageMark*>(&mark)) {
        PageControl->setCurrentWidget(TabSheetImage);
        TransparentImageCB->setChecked(image->GetTransparent());
        if (!image->GetDIBHandle().empty()) {
            TDibGraphic picture;
            // The mark's stored bytes are read into a temporary graphic, which SetPicture then
            // copies.
            picture.AssignFromDib(image->GetDIBHandle().data(), image->GetDIBHandle().size());
            SetPicture(&picture);
        } else {
            SetPicture(nullptr);
        }
    }
}

// The rectangle, colour and visibility are written for every kind of mark, and the mark is marked
// changed even when nothing was edited.
void TAnnotationsPropertyDialog::GetValues(TGenericMark& mark) {
    TRect r;
    r.Left = EditValue(EditLeft);
    r.Top = EditValue(EditTop);
    r.Right = EditValue(EditRight);
    r.Bottom = EditValue(EditBottom);
    mark.SetMarkRect(r);
    mark.SetColor(FColor);
    mark.SetMarkVisible(CheckBoxVisible->isChecked());
    mark.SetChanged(true);
    const std::string text = MemoText->toPlainText().toStdString();
    if (auto* note = dynamic_cast<TStickNoteMark*>(&mark)) {
        note->Font() = FFont;
        note->SetText(text);
        note->update();
    } else if (auto* textMark = dynamic_cast<TTextMark*>(&mark)) {
        textMark->Font() = FFont;
        textMark->SetText(text);
        textMark->update();
    } else if (auto* rect = dynamic_cast<TRectangleMark*>(&mark)) {
        rect->SetFilled(CheckBoxRectangleFilled->isChecked());
        rect->SetHightLight(CheckBoxRectangleHightLight->isChecked());
        rect->SetLineSize(EditValue(EditRectanglePen));
    } else if (auto* line = dynamic_cast<TLineMark*>(&mark)) {
        line->SetLineSize(EditValue(EditLinePen));
        const int index = LineIndex();
        if (index >= 0)
            line->SetOrientation(TLineOrientation(index));
    } else if (auto* image = dynamic_cast<TImageMark*>(&mark)) {
        image->SetTransparent(TransparentImageCB->isChecked());
        if (FPicture->IsEmpty()) {
            image->SetDIBHandle(std::string());
        } else {
            TDibGraphic picture;
            picture.Assign(*FPicture);
            // The copy is shrunk only when it is larger than the mark in either direction and the
            // mark has a positive size: a 400x300 picture in a 200x200 mark becomes 200x200
            // without interpolation and without keeping the aspect ratio. FPicture itself is left
            // unchanged.
            const TRect m = image->GetMarkRect();
            if ((picture.Width() > m.Width() || picture.Height() > m.Height()) && m.Width() > 0 &&
                m.Height() > 0) {
                TResizeTransform resize;
                resize.Interpolate = false;
                resize.Width = m.Width();
                resize.Height = m.Height();
                resize.Apply(picture);
            }
            image->SetDIBHandle(picture.AsDib());
        }
    }
}

// The font dialog starts from the current font through a probe canvas. A size of 0 or less, which
// a font set in pixels reports, keeps the old size; the style is rebuilt from the chosen flags,
// and the colour is kept.
void TAnnotationsPropertyDialog::ButtonFontClick() {
    bool ok = false;
    TCanvas probe;
    probe.Font = FFont;
    const QFont chosen = QFontDialog::getFont(&ok, probe.CurrentQFont(), this);
    if (!ok)
        return;
    FFont.SetName(chosen.family().toStdString());
    if (chosen.pointSize() > 0)
        FFont.SetSize(chosen.pointSize());
    TFontStyles style = 0;
    if (chosen.bold())
        style |= fsBold;
    if (chosen.italic())
        style |= fsItalic;
    if (chosen.underline())
        style |= fsUnderline;
    if (chosen.strikeOut())
        style |= fsStrikeOut;
    FFont.SetStyle(style);
    ShowFontDescription();
}

// A cancelled file dialog returns an empty name and leaves the picture unchanged.
void TAnnotationsPropertyDialog::ButtonLoadClick() {
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QString::fromStdString(AnnotationPictureFilter()));
    if (!file.isEmpty())
        LoadPicture(file.toStdString());
}

void TAnnotationsPropertyDialog::ButtonClearClick() {
    SetPicture(nullptr);
}

// A cancelled dialog returns an invalid colour; only the red, green and blue channels are kept,
// and alpha is dropped.
void TAnnotationsPropertyDialog::ColorButtonClick() {
    const QColor chosen = QColorDialog::getColor(ToQColor(FColor), this);
    if (chosen.isValid())
        SetShapeColor(RGB(chosen.red(), chosen.green(), chosen.blue()));
}

} // namespace kx
