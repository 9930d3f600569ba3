/*
 * Hosts a rich-text edit control inside a Qt scroll area, turning Qt events into the control's
 * message-style handler calls and turning the control's host requests back into Qt calls. Input
 * events pass through helpers that map Qt keys, modifiers and locales to the codes the control
 * expects, and most handlers run inside Guarded so exceptions stop there. Scroll bars are set by
 * the control through SetBar, and user scrolling comes back through BarAction, with a counter
 * keeping the two from feeding each other. The caret is not a native one: CreateCaret, ShowCaret
 * and SetCaretPos keep a rectangle and a blink timer, and paintEvent draws it after the control
 * has painted. Deferred work goes through PostMessage as a posted event, which event hands to the
 * control later.
 */
#include "richtext/view/editor/RteEditWindow.h"

#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "platform/core/EventGuard.h"
#include "platform/core/QtInput.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <vector>

namespace kx {

namespace {

// One of the control's private messages, as a posted event.
class TRteMessageEvent : public QEvent {
public:
    // Type is registered once for the process, so event can tell these posted events from every Qt
    // event by comparing types alone.
    explicit TRteMessageEvent(int message) : QEvent(Type), Message(message) {}
    static inline const QEvent::Type Type = QEvent::Type(QEvent::registerEventType());
    int Message;
};

// The virtual-key code of a key as the control's key handlers expect it; 0 for keys without one.
int VirtualKey(int key) {
    // Letters and digits map to their own uppercase ASCII codes, and F-keys count up from 0x70, so
    // Key_F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    default:
        return 0;
    }
}

// The Windows character set of a keyboard language, as the input-language message reports it.
int CharsetOfLocale(const QLocale& locale) {
    // The script is checked before the language, so a Cyrillic-script locale gives 204 whatever
    // its language, while Polish falls through the first switch and gives 238; anything unlisted
    // gives 0.
    switch (locale.script()) {
    case QLocale::CyrillicScript:
        return 204;
    case QLocale::GreekScript:
        return 161;
    case QLocale::HebrewScript:
        return 177;
    case QLocale::ArabicScript:
        return 178;
    case QLocale::ThaiScript:
        return 222;
    case QLocale::HanScript:
    case QLocale::SimplifiedHanScript:
        return 134;
    case QLocale::TraditionalHanScript:
        return 136;
    case QLocale::JapaneseScript:
        return 128;
    case QLocale::KoreanScript:
        return 129;
    default:
        break;
    }
    switch (locale.language()) {
    case QLocale::Turkish:
        return 162;
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
        return 238;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return 186;
    case QLocale::Vietnamese:
        return 163;
    default:
        return 0;
    }
}

} // namespace

TRteEditWindow::TRteEditWindow(TRteCustomRtfEdit* control, QWidget* parent)
    : QAbstractScrollArea(parent), FControl(control), FCanvas(std::make_unique<TCanvas>(viewport(), 96, 96)) {
    setObjectName(QString::fromStdString(control->GetName()));
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { BarAction(true, a); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int a) { BarAction(false, a); });
    // The timer fires every 530 ms and flips FBlinkOn, and paintEvent draws the caret only while
    // that flag is on.
    FBlink.setInterval(530);
    connect(&FBlink, &QTimer::timeout, this, [this] {
        FBlinkOn = !FBlinkOn;
        UpdateCaretArea();
    });
}

TRteEditWindow::~TRteEditWindow() {
    // The timer is stopped before the canvas is released, so no blink can reach the viewport
    // during teardown.
    FBlink.stop();
    FCanvas->Release();
}

void TRteEditWindow::PostMessage(int message) {
    // Qt takes ownership of the event and delivers it to event once control returns to the event
    // loop, so the message runs after the current handler has finished.
    QCoreApplication::postEvent(this, new TRteMessageEvent(message));
}

// ---- scroll bars
// -------------------------------------------------------------------------------------------

void TRteEditWindow::SetBar(bool vertical, int minimum, int maximum, int page, int position) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // BarAction ignores every action while this counter is nonzero, and the blocker also keeps the
    // bar's own signals quiet while its range and value change.
    ++FSettingBars;
    const QSignalBlocker block(bar);
    bar->setRange(minimum, maximum);
    bar->setPageStep(page);
    // The line step is a sixteenth of the page with a floor of 1, so a 320-pixel page scrolls 20
    // per line and a 10-pixel page scrolls 1.
    bar->setSingleStep(std::max(1, page / 16));
    bar->setValue(position);
    --FSettingBars;
}

void TRteEditWindow::ShowBar(bool vertical, bool show) {
    const Qt::ScrollBarPolicy p = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (vertical) {
        // The policy is set only when it differs, so repeated calls with the same state change
        // nothing.
        if (verticalScrollBarPolicy() != p)
            setVerticalScrollBarPolicy(p);
    } else if (horizontalScrollBarPolicy() != p) {
        setHorizontalScrollBarPolicy(p);
    }
}

bool TRteEditWindow::BarVisible(bool vertical) const {
    // The bar counts as visible only when its policy is AlwaysOn, which is the only way ShowBar
    // shows one.
    return (vertical ? verticalScrollBarPolicy() : horizontalScrollBarPolicy()) == Qt::ScrollBarAlwaysOn;
}

void TRteEditWindow::BarAction(bool vertical, int action) {
    if (FSettingBars)
        return;
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // Actions with no matching scroll code, such as SliderNoAction, return early, so the control
    // sees only the seven mapped codes.
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGEUP;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = SB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        code = SB_THUMBTRACK;
        break;
    default:
        return;
    }
    // For SliderMove the slider position is the dragged thumb position, which reaches the control
    // together with the thumb-track code.
    const int position = bar->sliderPosition();
    try {
        if (vertical)
            FControl->WMVScroll(code, position);
        else
            FControl->WMHScroll(code, position);
    } catch (...) {
        // Scrolling a damaged layout must not take the event loop down.
    }
    // The bar shows where the view went, not where the slider was dragged to.
    if (vertical)
        SetBar(true, 0, bar->maximum(), bar->pageStep(), FControl->VScrollPos());
}

void TRteEditWindow::SetScrollRange(bool vertical, int range, int position, int page) {
    // A negative range is clamped to 0 and a page below 1 to 1, so a range of -5 with page 0
    // becomes a bar from 0 to 0 with page 1.
    SetBar(vertical, 0, std::max(range, 0), std::max(page, 1), position);
}

// ---- the host
// -------------------------------------------------------------------------------------------------

TRect TRteEditWindow::ClientRect() const {
    return TRect{0, 0, viewport()->width(), viewport()->height()};
}

void TRteEditWindow::InvalidateRect(const TRect& rect) {
    viewport()->update(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
}

void TRteEditWindow::ScrollWindow(int dx, int dy, const TRect& clip) {
    viewport()->scroll(dx, dy, QRect(clip.Left, clip.Top, clip.Width(), clip.Height()));
    // Any caret rectangle moves with the scrolled pixels, so a later update of the caret area
    // repaints where the caret now appears.
    if (FCaretMade)
        FCaretRect.translate(dx, dy);
}

void TRteEditWindow::PostGuiUpdate() {
    PostMessage(RteMsgUpdateRequest);
}

void TRteEditWindow::SetClientSize(int width, int height) {
    // The frame and scroll-bar space is added back on top of the size the control asks for: a
    // widget 220 wide with a 200-wide viewport asked for 300 is resized to 320.
    resize(width + (this->width() - viewport()->width()), height + (this->height() - viewport()->height()));
}

TRteRTFTextPaint* TRteEditWindow::PreviousBox() {
    return FControl->PreviousBox();
}

TRteRTFTextPaint* TRteEditWindow::NextBox() {
    return FControl->NextBox();
}

// ---- the caret
// ---------------------------------------------------------------------------------------------

void TRteEditWindow::UpdateCaretArea() {
    // Only the caret's own rectangle is repainted, which is how blinking, moving and hiding the
    // caret erase or draw it.
    if (!FCaretRect.isEmpty())
        viewport()->update(FCaretRect);
}

void TRteEditWindow::CreateCaret(int width, int height) {
    UpdateCaretArea();
    FCaretMade = true;
    FCaretShown = false;
    // The caret starts hidden, and its size is at least 1x1, so a zero-width request still gives a
    // rectangle that can be repainted.
    FCaretRect.setSize(QSize(std::max(width, 1), std::max(height, 1)));
}

void TRteEditWindow::DestroyCaret() {
    UpdateCaretArea();
    FCaretMade = false;
    FCaretShown = false;
    FBlink.stop();
}

void TRteEditWindow::ShowCaret() {
    // Showing a caret that was never created does nothing, so CreateCaret must come before
    // ShowCaret.
    if (!FCaretMade)
        return;
    FCaretShown = true;
    FBlinkOn = true;
    FBlink.start();
    UpdateCaretArea();
}

void TRteEditWindow::SetCaretPos(int x, int y) {
    // The old area is repainted before the move and the new one after it, and the blink is reset
    // to on so the caret is seen right away at its new place.
    UpdateCaretArea();
    FCaretRect.moveTo(x, y);
    FBlinkOn = true;
    UpdateCaretArea();
}

// ---- events
// ------------------------------------------------------------------------------------------------------

bool TRteEditWindow::event(QEvent* e) {
    if (e->type() == TRteMessageEvent::Type) {
        const int message = static_cast<TRteMessageEvent*>(e)->Message;
        // Message values other than these two are still taken as handled and go no further.
        if (message == RteMsgZoomUpdate)
            FControl->WMZoomUpdate();
        else if (message == RteMsgUpdateRequest)
            FControl->WMUpdateRequest();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void TRteEditWindow::paintEvent(QPaintEvent* e) {
    const QRect r = e->rect();
    // QRect's right and bottom are inclusive, so one is added to get an exclusive edge: a 10x5
    // area at the origin gives Right 10, Bottom 5.
    const TRect update{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    // When the control reports that it did not erase the background, the dirty area is filled with
    // the Base palette colour instead.
    if (!FControl->WMEraseBkgnd()) {
        QPainter erase(viewport());
        erase.fillRect(r, viewport()->palette().color(QPalette::Base));
    }
    FControl->WMPaint(&update);
    // The caret is drawn only while shown, in its on phase, with focus, and inside the area being
    // painted.
    if (CaretShown() && FBlinkOn && hasFocus() && FCaretRect.intersects(r)) {
        QPainter p(viewport());
        // The XOR fill with white inverts the pixels beneath the caret rather than covering them.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(FCaretRect, Qt::white);
    }
}

void TRteEditWindow::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    FControl->WMSize();
}

void TRteEditWindow::moveEvent(QMoveEvent* e) {
    QAbstractScrollArea::moveEvent(e);
    FControl->WMMove();
}

void TRteEditWindow::wheelEvent(QWheelEvent* e) {
    // angleDelta is in eighths of a degree and 120 is one standard notch; integer division drops
    // partial steps, so a delta of 60 sends nothing and -240 sends two wheel-down calls.
    const int notches = e->angleDelta().y() / 120;
    const TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons());
    const QPoint p = e->position().toPoint();
    for (int i = 0; i < std::abs(notches); ++i) {
        if (notches < 0)
            FControl->DoMouseWheelDown(shift, TPoint{p.x(), p.y()});
        else
            FControl->DoMouseWheelUp(shift, TPoint{p.x(), p.y()});
    }
    e->accept();
}

void TRteEditWindow::Guarded(const std::function<void()>& handler) {
    // Nothing the control raises may leave the event handler.
    GuardEvent(handler);
}

namespace {

// The character a key types as the control's KeyPress expects it: the control characters of
// Ctrl with a letter, Enter and Escape, else the key's text.
std::u32string KeyChars(const QKeyEvent& e) {
    const Qt::KeyboardModifiers m = e.modifiers();
    const int key = e.key();
    // Ctrl with a letter but without Alt gives the control character for that letter, so Ctrl+A
    // gives 1 and Ctrl+Z gives 26.
    if ((m & Qt::ControlModifier) && !(m & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::u32string(1, char32_t(key - Qt::Key_A + 1));
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return U"\r";
    if (key == Qt::Key_Escape)
        return U"\x1b";
    std::u32string chars;
    // Characters below 32 and DEL are dropped from the key text, so only the cases above can send
    // control characters.
    for (char32_t c : e.text().toUcs4())
        if (c >= 32 && c != 127)
            chars += c;
    return chars;
}

} // namespace

void TRteEditWindow::SetMouseCursor(TCursor cursor) {
    const Qt::CursorShape shape = CursorShapeOf(cursor);
    // The cursor is set only when its shape changes.
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

void TRteEditWindow::keyPressEvent(QKeyEvent* e) {
    // Escape during a drag ends it with false, whereas a mouse release ends it with true, and the
    // key goes no further.
    if (e->key() == Qt::Key_Escape && FControl->Dragging()) {
        Guarded([&] { FControl->EndDrag(QCursor::pos(), false); });
        e->accept();
        return;
    }
    const std::u32string chars = KeyChars(*e);
    int key = VirtualKey(e->key());
    // A key with neither a virtual-key code nor any text, such as a lone modifier, goes to the
    // base class and the control never sees it.
    if (key == 0 && chars.empty()) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // A key without a virtual-key code of its own still reaches the key handlers.
    if (key == 0)
        key = 0xE5;
    TShiftState shift = ShiftStateOf(e->modifiers());
    // Qt reports Shift+Tab as Backtab, which VirtualKey maps to Tab, so Shift is added to keep the
    // two apart.
    if (e->key() == Qt::Key_Backtab)
        shift |= ssShift;
    Guarded([&] {
        // KeyDown comes first, then each typed character goes to KeyPress in order: Ctrl+C gives
        // KeyDown('C') and then KeyPress(3), and Enter gives KeyDown(0x0D) and then
        // KeyPress('\r').
        FControl->KeyDown(key, shift);
        if (key == 0)
            return;
        for (char32_t c : chars) {
            char32_t ch = c;
            FControl->KeyPress(ch);
        }
    });
    e->accept();
}

void TRteEditWindow::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // CMEnter is called only when focus arrives by Tab or Backtab, and it is told whether the left
    // button is down at that moment; WMSetFocus runs for every reason.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        FControl->CMEnter(QGuiApplication::mouseButtons() & Qt::LeftButton);
    FControl->WMSetFocus();
}

void TRteEditWindow::focusOutEvent(QFocusEvent* e) {
    FControl->WMKillFocus();
    QAbstractScrollArea::focusOutEvent(e);
    // The caret area is repainted after focus is lost, and because paintEvent needs focus to draw
    // the caret, the caret disappears.
    UpdateCaretArea();
}

void TRteEditWindow::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // This flag records that the press began in this window; mouseReleaseEvent needs it before it
    // sends Click.
    FPressedHere = true;
    Guarded([&] {
        FControl->MouseDown(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(),
                            p.y());
    });
    e->accept();
}

void TRteEditWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    FPressedHere = true;
    Guarded([&] {
        // The second press of a double click reaches the control as MouseDown with ssDouble added,
        // followed by DblClick.
        FControl->MouseDown(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()) | ssDouble,
                            p.x(), p.y());
        FControl->DblClick();
    });
    e->accept();
}

void TRteEditWindow::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons());
    Guarded([&] {
        // During a drag the global position is passed, while ordinary moves use viewport
        // coordinates.
        if (FControl->Dragging())
            FControl->DragMoveTo(e->globalPosition().toPoint(), shift);
        else
            FControl->MouseMove(shift, p.x(), p.y());
    });
    e->accept();
}

void TRteEditWindow::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // A click counts only when the press began here, the left button is released, and the release
    // point is still inside the viewport.
    const bool click = FPressedHere && e->button() == Qt::LeftButton && viewport()->rect().contains(p);
    FPressedHere = false;
    Guarded([&] {
        // A release that ends a drag sends neither MouseUp nor Click.
        if (FControl->Dragging()) {
            FControl->EndDrag(e->globalPosition().toPoint(), true);
            return;
        }
        FControl->MouseUp(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(),
                          p.y());
        if (click)
            FControl->Click();
    });
    e->accept();
}

void TRteEditWindow::leaveEvent(QEvent* e) {
    QAbstractScrollArea::leaveEvent(e);
    FControl->CMMouseLeave();
}

void TRteEditWindow::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::KeyboardLayoutChange) {
        const QInputMethod* im = QGuiApplication::inputMethod();
        // The control is told the character set of the new keyboard language, and 0 when there is
        // no input method.
        FControl->WMInputLangChange(im ? CharsetOfLocale(im->locale()) : 0);
    } else if (e->type() == QEvent::StyleChange) {
        FControl->CMCtl3DChanged();
    } else if (e->type() == QEvent::PaletteChange) {
        FControl->CMParentColorChanged();
    }
}

void TRteEditWindow::dragEnterEvent(QDragEnterEvent* e) {
    // Drags are accepted only when the control takes files and the data carries URLs; anything
    // else goes to the base class.
    if (FControl->AcceptFiles && e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        QAbstractScrollArea::dragEnterEvent(e);
}

void TRteEditWindow::dropEvent(QDropEvent* e) {
    if (!FControl->AcceptFiles || !e->mimeData()->hasUrls()) {
        QAbstractScrollArea::dropEvent(e);
        return;
    }
    std::vector<std::string> files;
    // Only local-file URLs are collected, so a drop of web links alone passes an empty list to the
    // control.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    const QPoint p = e->position().toPoint();
    try {
        FControl->WMDropFiles(files, p.x(), p.y());
    } catch (...) {
        // A file that cannot be read is not dropped; the document stays as it was.
    }
    // The drop is accepted even when WMDropFiles throws, so the drag source sees it as done either
    // way.
    e->acceptProposedAction();
}

} // namespace kx
