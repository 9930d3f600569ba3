/*
 * Gives form controls their windows and event wiring: check box and radio button windows that pass
 * arrow keys to a key handler, radio buttons that keep their own checked flag, and a filter that
 * hands a window's focus, mouse and key events to its TFormControlObj. One application-wide filter
 * records whether Tab is held, and a radio button's SetChecked does nothing while it is. The key,
 * check-state and control-event handlers run their work inside GuardEvent.
 */
#include "html/document/FormControlWindows.h"
#include "platform/core/EventGuard.h"

#include "html/document/HtmlForm.h"
#include "html/document/TabControl.h"
#include "html/styles/StyleProps.h"
#include "platform/graphics/Canvas.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kx {

namespace {

bool IsArrowKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Keeps track of the Tab key for the whole program.
class TTabKeyWatcher : public QObject {
public:
    bool Down = false;

protected:
    // Every press or release of Tab or Backtab anywhere sets Down; the event is never consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                Down = event->type() == QEvent::KeyPress;
        }
        return QObject::eventFilter(watched, event);
    }
};

TTabKeyWatcher* TabWatcher() {
    // Made on the first call and installed on the application, which it is parented to; with no
    // application yet it is never installed and Down stays false.
    static TTabKeyWatcher* watcher = [] {
        auto* w = new TTabKeyWatcher;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            w->setParent(app);
            app->installEventFilter(w);
        }
        return w;
    }();
    return watcher;
}

} // namespace

QFont WindowFont(const TFont& font) {
    // A 1×1 image gives a canvas at screen resolution, so the font comes out as on screen whatever
    // canvas the caller uses.
    QImage image(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&image, ScreenPixelsPerInch, ScreenPixelsPerInch);
    canvas.Font = font;
    canvas.Font.SetPixelsPerInch(ScreenPixelsPerInch);
    return canvas.CurrentQFont();
}

// ---------------------------------------------------------------------------------------------
// Check box

TFormCheckBox::TFormCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TFormCheckBox::keyPressEvent(QKeyEvent* event) {
    GuardEvent([&] {
        // Arrow keys go only to the handler, skipping the platform's own handling; without a
        // handler every key takes the default path.
        if (IsArrowKey(event->key()) && OnKeyDown) {
            OnKeyDown(event->key(), ShiftStateOf(event->modifiers()));
            return;
        }
        QCheckBox::keyPressEvent(event);
    });
}

// ---------------------------------------------------------------------------------------------
// Radio button

TFormRadioButton::TFormRadioButton(QWidget* parent) : QRadioButton(parent) {
    // The form groups its radio buttons by name; the platform must not group them by parent.
    setAutoExclusive(false);
    // Creates the Tab watcher before any radio button can take focus.
    TabWatcher();
}

bool TFormRadioButton::TabKeyDown() {
    return TabWatcher()->Down;
}

void TFormRadioButton::SetChecked(bool value) {
    if (TabKeyDown() || value == FChecked)
        return;
    FChecked = value;
    // Only the checked button is a Tab stop; the others take focus by click. Unchecking reports
    // nothing.
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
    setChecked(value);
    if (value) {
        if (OnChange)
            OnChange();
        if (!ClicksDisabled && OnClick)
            OnClick();
    }
}

void TFormRadioButton::CreateWnd() {
    setChecked(FChecked);
}

void TFormRadioButton::nextCheckState() {
    GuardEvent([&] {
        // The window shows FChecked again, and an unchecked button is checked through SetChecked,
        // which reports change and click; a checked one stays checked.
        setChecked(FChecked);
        if (!FChecked)
            SetChecked(true);
    });
}

void TFormRadioButton::keyPressEvent(QKeyEvent* event) {
    GuardEvent([&] {
        if (IsArrowKey(event->key()) && OnKeyDown) {
            OnKeyDown(event->key(), ShiftStateOf(event->modifiers()));
            return;
        }
        QRadioButton::keyPressEvent(event);
    });
}

// ---------------------------------------------------------------------------------------------
// Events of a window

TControlEvents::TControlEvents(TFormControlObj& owner, QWidget* window) : QObject(window), FOwner(owner) {
    window->installEventFilter(this);
    // Mouse moves arrive without a button held; scroll areas get their input in the viewport, so
    // that is watched too.
    window->setMouseTracking(true);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(window)) {
        area->viewport()->installEventFilter(this);
        area->viewport()->setMouseTracking(true);
    }
}

bool TControlEvents::eventFilter(QObject* watched, QEvent* event) {
    bool consumed = false;
    GuardEvent([&] {
        switch (event->type()) {
        case QEvent::FocusIn:
            FOwner.EnterEvent();
            break;
        case QEvent::FocusOut:
            FOwner.ExitEvent();
            break;
        case QEvent::MouseButtonRelease:
            // Only controls that set ClickOnRelease report a click here.
            if (FOwner.ClickOnRelease)
                FOwner.FormControlClick();
            break;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint p = mouse->position().toPoint();
            FOwner.HandleMouseMove(ShiftStateOf(mouse->modifiers()), p.x(), p.y());
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!FOwner.WantsKeyPress || !FOwner.MyForm)
                break;
            char16_t c = 0;
            // Return and Enter become CR; other keys send the first UTF-16 unit of their text, and
            // keys without text send nothing.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                c = u'\r';
            else if (!key->text().isEmpty())
                c = key->text().at(0).unicode();
            if (c != 0) {
                FOwner.MyForm->ControlKeyPress(&FOwner, c);
                consumed = c == 0;
            }
            break;
        }
        default:
            break;
        }
    });
    return consumed || QObject::eventFilter(watched, event);
}

} // namespace kx
