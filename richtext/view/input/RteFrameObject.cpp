// The sizing frame: its handles, its painting, resizing through a handle, moving the object by
// dragging the frame, and the double click that asks the object to edit itself.
#include "richtext/view/input/RteFrameObject.h"

#include "richtext/view/input/RteObjectEnv.h"
#include "richtext/view/input/RteRTFTextInput.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/store/RteCustomRtfEditClass.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Arith.h"
#include "platform/core/QtInput.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Color.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace kx {

namespace {

// How long after a double click a mouse release still counts as part of it: DblClick sets
// FDblClickTime this far ahead, and MouseUp moves nothing until NowMs passes it.
constexpr int DoubleClickGuardMs = 300;

// HMode and VMode say which axes a handle resizes: -1 on both marks a corner, 0 leaves that axis
// alone and 1 resizes it.
struct TIconLook {
    int HMode, VMode;
    TCursor Cursor;
};

// The handles' modes and mouse cursors, in the order of TRteObjectEnvIconType.
constexpr TIconLook IconLooks[8] = {
    {-1, -1, crSizeNWSE}, {0, 1, crSizeNS}, {-1, -1, crSizeNESW}, {1, 0, crSizeWE},
    {-1, -1, crSizeNWSE}, {0, 1, crSizeNS}, {-1, -1, crSizeNESW}, {1, 0, crSizeWE},
};

// Left and top handles grow the frame away from the opposite edge, so their movement counts with
// its sign reversed.
bool LeftSide(TRteObjectEnvIconType i) {
    return i == ohTopLeft || i == ohBottomLeft || i == ohLeftMiddle;
}

bool TopSide(TRteObjectEnvIconType i) {
    return i == ohTopLeft || i == ohTopMiddle || i == ohTopRight;
}

// Counts the paragraphs from FirstPar up to par; a par not in the list gives the total count.
int ParIndex(const TRteRTFTextInput& m, const TParagraph* par) {
    int n = 0;
    for (const TParagraph* p = m.FirstPar; p && p != par; p = p->Next)
        ++n;
    return n;
}

} // namespace

// ---- handles -------------------------------------------------------------------------------------------

TRteFrameObjectIcon::TRteFrameObjectIcon(TRteFrameObject* frame, TRteObjectEnvIconType index)
    : QWidget(frame), FFrame(frame), FIndex(index), FHMode(IconLooks[index].HMode),
      FVMode(IconLooks[index].VMode) {
    resize(Size, Size);
    setCursor(CursorShapeOf(IconLooks[index].Cursor));
}

void TRteFrameObjectIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(clWindow));
    p.setPen(ToQColor(rteClWindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TRteFrameObjectIcon::mousePressEvent(QMouseEvent* e) {
    // Only a left press starts resizing; moves and releases are always passed on, and the frame
    // ignores them unless a resize is under way.
    if (e->button() == Qt::LeftButton)
        FFrame->SizerMouseDown(this, e->globalPosition().toPoint());
    e->accept();
}

void TRteFrameObjectIcon::mouseMoveEvent(QMouseEvent* e) {
    FFrame->SizerMouseMove(this, e->globalPosition().toPoint());
    e->accept();
}

void TRteFrameObjectIcon::mouseReleaseEvent(QMouseEvent* e) {
    FFrame->SizerMouseUp(this, e->globalPosition().toPoint());
    e->accept();
}

// ---- the frame ----------------------------------------------------------------------------------------

TRteFrameObject::TRteFrameObject(TRteObjectEnv* env) : QWidget(nullptr), FEnv(env) {
    // The frame paints all of itself: the background is never erased.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // One handle for each TRteObjectEnvIconType value from 0 to 7, as child widgets placed by
    // AlignIcons.
    for (int i = 0; i < 8; ++i)
        FIcons[std::size_t(i)] = new TRteFrameObjectIcon(this, TRteObjectEnvIconType(i));
}

TRteFrameObject::~TRteFrameObject() {
    for (TRteFrameObjectIcon*& icon : FIcons) {
        delete icon;
        icon = nullptr;
    }
}

// A steady clock, so the double-click guard is not affected by changes to the wall clock.
std::int64_t TRteFrameObject::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TRteFrameObject::SetObject(TRteObject* object, TTextObj* entry) {
    FObject = object;
    FEntry = entry;
    // Without an entry, MouseUp and SizerMouseUp cannot apply a change, so any drag or resize in
    // progress ends here.
    if (!entry) {
        FMoving = false;
        FResizing = false;
    }
}

void TRteFrameObject::AlignIcons() {
    // SizerMouseMove returns at once while FAligning is set.
    TValueScope<bool> aligning(FAligning, true);
    const int w = TRteFrameObjectIcon::Size, W = width(), H = height();
    // Clockwise from the top left, in the order of IconLooks: with W 100, H 60 and w 8, the
    // right-middle handle sits at (92, 26).
    const QPoint places[8] = {{0, 0},         {(W - w) / 2, 0},     {W - w, 0}, {W - w, (H - w) / 2},
                              {W - w, H - w}, {(W - w) / 2, H - w}, {0, H - w}, {0, (H - w) / 2}};
    for (int i = 0; i < 8; ++i)
        FIcons[std::size_t(i)]->move(places[i]);
}

void TRteFrameObject::resizeEvent(QResizeEvent*) {
    WMSize();
}

void TRteFrameObject::WMSize() {
    // A frame smaller than twice its border is grown to that least size, and the new size is
    // handled by the resize event this causes.
    const int least = 2 * FBorderWidth;
    if (width() < least || height() < least) {
        resize(std::max(width(), least), std::max(height(), least));
        return;
    }
    // During a handle drag, SizerMouseMove aligns the handles itself.
    if (!FResizing)
        AlignIcons();
}

double TRteFrameObject::ObjectRatio() const {
    // A ratio of 0 means none, so corner drags then resize freely.
    if (!FObject || FObject->GetHeightTW() == 0)
        return 0;
    return double(FObject->GetWidthTW()) / FObject->GetHeightTW();
}

// ---- painting --------------------------------------------------------------------------------------------

void TRteFrameObject::paintEvent(QPaintEvent*) {
    Paint();
}

void TRteFrameObject::Paint() {
    TRteRTFTextInput* m = FEnv->Engine();
    QPainter p(this);
    const int b = FBorderWidth;
    const QRect inside = rect().adjusted(b, b, -b, -b);
    const QColor background = ToQColor(m ? m->Color() : clWindow);
    const bool thin = m && m->ViewOptions.Has(rteThinObjectFrames);
    // Top, bottom, left and right border strips; the side strips leave out the corners that the
    // top and bottom strips already cover.
    const QRect strips[4] = {QRect(0, 0, width(), b), QRect(0, height() - b, width(), b),
                             QRect(0, b, b, height() - 2 * b), QRect(width() - b, b, b, height() - 2 * b)};
    for (const QRect& s : strips) {
        p.fillRect(s, background);
        // Thick frames hatch the border with diagonal lines over the text background.
        if (!thin)
            p.fillRect(s, QBrush(ToQColor(rteClWindowText), Qt::BDiagPattern));
    }
    if (FObject && m && inside.width() > 0 && inside.height() > 0) {
        // The object paints itself into a picture of the inside, over the text's background.
        QImage picture(inside.size(), QImage::Format_RGB32);
        picture.fill(background);
        {
            TCanvas canvas(&picture, m->ScreenPPI, m->ScreenPPI);
            const TRect r{0, 0, inside.width(), inside.height()};
            // The engine's background goes under the object first, so a transparent object shows
            // the text background.
            m->DrawBackgr(canvas, r, inside.left(), inside.top(), nullptr, nullptr);
            try {
                FObject->PaintTo(canvas, r);
            } catch (...) {
                // An object that cannot paint itself leaves the inside empty.
            }
            canvas.Release();
        }
        p.drawImage(inside.topLeft(), picture);
    } else {
        p.fillRect(inside, ToQColor(clWindow));
    }
    QPen pen(ToQColor(rteClWindowText));
    pen.setStyle(thin ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The outline sits one pixel outside the inside's top and left, on the border's inner edge.
    p.drawRect(inside.adjusted(-1, -1, 0, 0));
}

// ---- resizing through a handle ------------------------------------------------------------------------

void TRteFrameObject::SizerMouseDown(TRteFrameObjectIcon* icon, QPoint screen) {
    // A press while already resizing or moving is ignored.
    if (!icon || FResizing || FMoving)
        return;
    FResizing = true;
    FStartSize = size();
    FLastPoint = screen;
    FEdgeMoved = false;
}

void TRteFrameObject::SizerMouseMove(TRteFrameObjectIcon* icon, QPoint screen) {
    if (FAligning || !FResizing || !icon)
        return;
    // The ratio is recomputed on every move, and only a corner handle keeps it.
    FKeepRatio = false;
    FRatio = 0;
    int dx = screen.x() - FLastPoint.x(), dy = screen.y() - FLastPoint.y();
    const TRteObjectEnvIconType i = icon->Index();
    const bool left = LeftSide(i), top = TopSide(i);
    // The size change of each axis; a corner changes both by the smaller one.
    int dw = 0, dh = 0;
    if (icon->HMode() != 0 && icon->VMode() != 0) {
        FKeepRatio = true;
        FRatio = ObjectRatio();
        // The axis with the smaller movement decides, signed so that outward means growth:
        // dragging the top-left corner by dx -10 and dy -4 picks dy, both axes grow by 4, and the
        // point moves by (-4, -4).
        const int change = std::abs(dx) <= std::abs(dy) ? (left ? -dx : dx) : (top ? -dy : dy);
        dw = dh = change;
        dx = left ? -change : change;
        dy = top ? -change : change;
    } else {
        if (icon->HMode() == 0)
            dx = 0;
        if (icon->VMode() == 0)
            dy = 0;
        dw = left ? -dx : dx;
        dh = top ? -dy : dy;
    }
    // Movements of at most one pixel on both axes build up, because FLastPoint is not advanced.
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1)
        return;
    const bool line = dynamic_cast<TRteOHorzLine*>(FObject) != nullptr;
    QRect r = geometry();
    // Width never falls below 16 pixels and height never below 16, or 8 for a horizontal line
    // object.
    const int w = std::max(r.width() + dw, 16);
    const int h = std::max(r.height() + dh, line ? 8 : 16);
    // The opposite edges stay where they are.
    const int rightEdge = r.x() + r.width(), bottomEdge = r.y() + r.height();
    r.setSize(QSize(w, h));
    // FEdgeMoved tells SizerMouseUp that the object's position changed as well as its size.
    if (left) {
        r.moveLeft(rightEdge - w);
        FEdgeMoved = true;
    }
    if (top) {
        r.moveTop(bottomEdge - h);
        FEdgeMoved = true;
    }
    // With a ratio the width follows the height: border 4, ratio 2.0 and height 58 give 2*4 + 2*50
    // = 108.
    if (FRatio != 0) {
        const int b = FBorderWidth;
        const int ratioWidth = 2 * b + int(std::lround(FRatio * (h - 2 * b)));
        if (left)
            r.moveLeft(rightEdge - ratioWidth);
        r.setWidth(ratioWidth);
    }
    setGeometry(r);
    // Only the movement actually applied is consumed, so the rest of a corner drag's larger axis
    // carries into the next move.
    FLastPoint += QPoint(dx, dy);
    AlignIcons();
    update();
}

void TRteFrameObject::SizerMouseUp(TRteFrameObjectIcon* /*icon*/, QPoint /*screen*/) {
    if (!FResizing)
        return;
    TRteRTFTextInput* engine = FEnv->Engine();
    if (!engine || !FObject || !FEntry) {
        FResizing = false;
        return;
    }
    TRteRTFTextInput& m = *engine;
    // The scroll position is put back after the reformatting and repainting below.
    const int scrollX = m.ScrollX, scrollY = m.ScrollY;
    {
        // The text is not shown while the object changes size.
        TValueScope<bool> locked(m.NoOutput, true);
        FResizing = false;
        // An undo step holding the cursor's paragraph is recorded before the object changes.
        m.NewUndolevel();
        m.UndoBufferSaveTo(m.CPPar, rteuReLoadText, rteutChangeObject);
        // Pixels per inch at the current zoom, each factor at least 1: 96 PPI at 150% gives 144.
        const int ppi = std::max(MulDiv(std::max(m.ScreenPPI, 1), std::max(m.Zooming, 1), 100), 1);
        const int b = FBorderWidth;
        // The inside size in twips (1440 per inch), never below 10: 144 pixels at 144 PPI give
        // 1440.
        const int h = std::max(MulDiv(height() - 2 * b, 1440, ppi), 10);
        int w = std::max(MulDiv(width() - 2 * b, 1440, ppi), 10);
        // A corner drag takes the width from the height, so pixel rounding in the frame's width
        // does not skew the ratio.
        if (FKeepRatio && FRatio != 0)
            w = int(std::lround(FRatio * h));
        FObject->SetWidthTW(w);
        FObject->SetHeightTW(h);
        // An object not anchored to a character gets its new place through the hook when a left or
        // top edge moved.
        if (FEdgeMoved && FEntry->Anchor != rteotChar && m.MoveObjectXYHook) {
            const QPoint p = TextPoint();
            m.MoveObjectXYHook(FEntry, p.x(), p.y());
        }
        FEnv->UpdateBounds(FObject);
        m.ReformatVisible();
    }
    m.RePaint();
    if (QWidget* view = parentWidget())
        view->repaint();
    FEnv->DrawFrame();
    m.ScrollX = scrollX;
    m.ScrollY = scrollY;
    m.CheckCursor();
    m.RePaint();
}

// ---- moving the object ------------------------------------------------------------------------------

QPoint TRteFrameObject::TextPoint() const {
    // Takes the inside's top left from view pixels to text coordinates at 100% zoom by removing
    // the view, text and page offsets and the scroll, then dividing by the zoom: at 200%, a tx of
    // 300 gives 150.
    const TRteRTFTextInput& m = *FEnv->Engine();
    const int x = geometry().x() + FBorderWidth, y = geometry().y() + FBorderWidth;
    const int zoom = std::max(m.Zooming, 1);
    const int tx = x - m.ViewLeft - m.TextLeft - m.PageLeftOffset - m.TwipToScreen(m.ScrollX);
    const int ty = y - m.ViewTop + m.TwipToScreen(m.ScrollY);
    return QPoint(MulDiv(tx, 100, zoom), MulDiv(ty, 100, zoom));
}

void TRteFrameObject::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MouseDown(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
    e->accept();
}

void TRteFrameObject::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
    e->accept();
}

void TRteFrameObject::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MouseUp(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
    e->accept();
}

void TRteFrameObject::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MouseDown(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()) | ssDouble, p.x(),
              p.y());
    if (e->button() == Qt::LeftButton)
        DblClick();
    e->accept();
}

void TRteFrameObject::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TRteRTFTextInput* m = FEnv->Engine();
    if (button == mbRight) {
        // Right clicks go to the control, with the point shifted into the view's coordinates by
        // the frame's position.
        if (TRteCustomRtfEditClass* control = FEnv->OwnerControl())
            control->MouseDown(button, shift, x + this->x(), y + this->y());
        return;
    }
    // Moving starts only when the options allow it and no resize is under way; the press point is
    // kept in screen coordinates because the frame itself moves.
    if (m && m->EditOptions.Has(rteObjectMoving) && !FMoving && !FResizing) {
        FMoving = true;
        FLastPoint = mapToGlobal(QPoint(x, y));
        FTargetPar = nullptr;
        FTargetOffset = 0;
    }
}

void TRteFrameObject::MouseMove(TShiftState shift, int x, int y) {
    // The move caused by FollowTarget setting the pointer is skipped once.
    if (FIgnoreNextMove) {
        FIgnoreNextMove = false;
        return;
    }
    if (!FMoving) {
        if (TRteCustomRtfEditClass* control = FEnv->OwnerControl())
            control->MouseMove(shift, x + this->x(), y + this->y());
        return;
    }
    const QPoint screen = mapToGlobal(QPoint(x, y));
    // The frame follows the pointer by the screen distance moved since the last event.
    move(pos() + (screen - FLastPoint));
    FLastPoint = screen;
    FollowTarget();
}

void TRteFrameObject::FollowTarget() {
    TRteRTFTextInput* engine = FEnv->Engine();
    if (!engine || !FEntry || !engine->FirstPar)
        return;
    TRteRTFTextInput& m = *engine;
    const int lx = m.ScreenToTwip(x() + FBorderWidth), ly = m.ScreenToTwip(y() + FBorderWidth);
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    // The frame's top left, in twips and offset by the scroll, picks the paragraph and line under
    // it; a negative y counts as 0.
    if (m.Get_Lin_from_Y(par, line, std::max(ly, 0) + m.ScrollY, lx - m.ScrollX) && par && line) {
        FTargetPar = par;
        // A non-character anchor targets the paragraph start. A character anchor targets the
        // character under the frame, with its offset counted from the paragraph start: lines of 40
        // and 35 characters and position 5 on the third give 80.
        if (FEntry->Anchor != rteotChar) {
            FTargetOffset = 0;
            m.CPPar = par;
            m.CPLine = par->FirstLine;
            m.CPPos = 0;
        } else {
            const int pos = m.Get_Cp_from_LX(par, line, lx - m.ScrollX);
            int offset = pos;
            for (TLine* l = par->FirstLine; l && l != line; l = l->Next)
                offset += l->Len;
            FTargetOffset = offset;
            m.CPPar = par;
            m.CPLine = line;
            m.CPPos = pos;
        }
    }
    // A frame dragged past the view's top or bottom scrolls the text, and the mouse pointer keeps
    // its place on the frame.
    QWidget* view = parentWidget();
    int scrolled = 0;
    // A frame at y -12 scrolls the text by 12, and scrolled becomes -12, so the pointer and
    // FLastPoint move 12 down.
    if (view && y() < 0) {
        scrolled = -y();
        m.scroll_down(scrolled);
        scrolled = -scrolled;
    } else if (view && y() + height() > view->height()) {
        scrolled = y() + height() - view->height();
        m.scroll_up(scrolled);
    }
    if (scrolled != 0) {
        QCursor::setPos(QCursor::pos() - QPoint(0, scrolled));
        FLastPoint -= QPoint(0, scrolled);
        FIgnoreNextMove = true;
    }
    m.CheckCursor();
}

void TRteFrameObject::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TRteRTFTextInput* engine = FEnv->Engine();
    if (!FMoving) {
        if (button == mbRight)
            if (TRteCustomRtfEditClass* control = FEnv->OwnerControl())
                control->MouseUp(button, shift, x + this->x(), y + this->y());
        return;
    }
    FMoving = false;
    if (!engine || !FEntry)
        return;
    TRteRTFTextInput& m = *engine;
    // A release soon after a double click belongs to it and moves nothing.
    if (NowMs() > FDblClickTime && FEnv->ChangeAllowed()) {
        m.SetCursorRect(nullptr, nullptr, 0, clBlack);
        m.NewUndolevel();
        m.UndoBufferSaveTo(m.CPPar, rteuReLoadText, rteutChangeObject);
        TTextObj* entry = FEntry;
        if (entry->Anchor != rteotChar) {
            if (m.MoveObjectXYHook) {
                const QPoint p = TextPoint();
                m.MoveObjectXYHook(entry, p.x(), p.y());
            }
        } else if (FTargetPar && m.MoveObjectHook) {
            // A character-anchored object moves to the paragraph index and character offset found
            // by FollowTarget during the drag; without a target nothing moves.
            m.MoveObjectHook(entry, ParIndex(m, FTargetPar), FTargetOffset);
        }
    }
    m.RePaint();
    if (QWidget* view = parentWidget())
        view->repaint();
    FEnv->DrawFrame();
}

void TRteFrameObject::DblClick() {
    TRteRTFTextInput* m = FEnv->Engine();
    if (FObject && FEntry && m) {
        TRteObject* object = FObject;
        TTextObj* entry = FEntry;
        // The object is told first, so GetEditing then reports whether it entered editing, and the
        // event handler receives that state.
        object->DblClick();
        const bool editing = object->GetEditing();
        if (m->OnTextObjectEdit)
            m->OnTextObjectEdit(FEnv->OwnerControl(), entry, object, editing);
        FMoving = false;
        // The frame is hidden whether or not the object goes into editing.
        FEnv->HideFrame();
        if (editing) {
            try {
                object->ShowObject();
                TEmbeddedControl* control = object->GetControl();
                if (auto* w = qobject_cast<QWidget*>(control ? control->Widget() : nullptr)) {
                    w->repaint();
                    w->setFocus();
                }
            } catch (...) {
                // An object that cannot take the focus stays as it is.
            }
        }
    }
    // Set on every double click, even without an object, so a release within the guard moves
    // nothing.
    FDblClickTime = NowMs() + DoubleClickGuardMs;
}

} // namespace kx
