/*
 * Carries application-wide Qt events to every registered TAppEvents component, and mirrors each
 * component's properties into the shared AppSettings or Qt's global state. A component joins one
 * process-long dispatcher when constructed and leaves it when destroyed. A non-designing component
 * that finds the list otherwise empty installs an application event filter, signal connections and
 * the exception handler; the last one to leave removes them. Each event is offered first to the
 * OnMessage handlers, then turned into hint, key, action, help, window-state and settings
 * callbacks that walk the components from newest to oldest while each stays chained. Setters keep
 * the value on the component and, outside design time, apply it to the application.
 */
#include "components/controls/AppEvents.h"

#include "platform/core/Application.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QProxyStyle>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace kx {

// A function-local static, built on first call and shared by every component and by the hint
// style.
TAppSettings& AppSettings() {
    static TAppSettings settings;
    return settings;
}

namespace {

// Holds the text of the last status tip; ApplicationHint hands it out, and it stays empty until
// the first tip arrives.
std::string& HintText() {
    static std::string hint;
    return hint;
}

// Null when no application exists or when it is not a QApplication; every widget-level call below
// is guarded by this.
QApplication* WidgetsApp() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// The window-procedure messages that the components' message hook sees, translated from Qt.
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_WININICHANGE = 0x001A;

// The application's style with the hint pauses of the application settings: Qt asks its style how
// long the mouse rests before a tool tip comes, and for how long the next one comes at once.
class THintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // The settings are read at each call, so a changed pause applies to the next tool tip without
    // building the style again.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return AppSettings().HintPause;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return AppSettings().HintShortPause;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

void UseHintStyle() {
    // Returns at once when the style is already a THintStyle, so each later pause setter leaves
    // the installed style in place. The proxy wraps a new style of the current style's name, and
    // QApplication::setStyle takes ownership of it.
    if (!WidgetsApp() || dynamic_cast<THintStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new THintStyle(QApplication::style()->name()));
}

// The shared dispatcher: the registered components in creation order and the application handler
// that was in place when the first one arrived.
class TAppEventList : public QObject {
public:
    // Duplicates are ignored. A designing component is listed but installs nothing, and the hooks
    // are installed only when the added component is the list's sole entry.
    void Add(TAppEvents* events) {
        if (std::find(FList.begin(), FList.end(), events) != FList.end())
            return;
        FList.push_back(events);
        if (events->ComponentState() & csDesigning)
            return;
        if (FList.size() == 1)
            Install();
    }

    void Remove(TAppEvents* events) {
        // Once the list is empty and the hooks were installed, they come off.
        std::erase(FList, events);
        if (FList.empty() && FInstalled)
            Uninstall();
    }

protected:
    // While a handler runs, any event sent from inside it passes straight to Qt unseen. The Leave
    // guard resets the flag even when a handler throws. Returning true keeps Qt from delivering
    // the event, and the message number is Qt's event type.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (FInMessage)
            return false;
        FInMessage = true;
        struct Leave {
            bool& Flag;
            ~Leave() { Flag = false; }
        } leave{FInMessage};
        TMessage msg;
        msg.Msg = static_cast<unsigned>(event->type());
        msg.Event = event;
        bool handled = false;
        // The walk stops as soon as one handler sets handled; the event is then eaten and Dispatch
        // never runs.
        Walk(
            &TAppEvents::OnMessage, [&](TAppEvents* e) { e->OnMessage(msg, handled); },
            [&] { return handled; });
        if (handled)
            return true;
        return Dispatch(watched, event);
    }

private:
    // Visits the components from the newest to the oldest; returns true when the walk passed the
    // first one (so that the saved handler is due).
    template <class Member, class Call, class Stop> bool Walk(Member member, Call call, Stop stop) {
        // Walking a copy keeps iteration valid, and the find below skips any component removed
        // while an earlier handler ran.
        const std::vector<TAppEvents*> list = FList; // a handler may free a component
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            TAppEvents* events = *it;
            if (std::find(FList.begin(), FList.end(), events) == FList.end())
                continue;
            // Only components with this handler set are called, yet one without it still ends the
            // walk when it is not chained.
            if ((events->*member))
                call(events);
            // Example: with list [A, B, C], C chained and B not, C then B are visited, A never is,
            // and false is returned.
            if (!events->Chained || stop())
                return false;
        }
        return true;
    }
    template <class Member, class Call> bool Walk(Member member, Call call) {
        return Walk(member, call, [] { return false; });
    }

    // Every component's message hook sees the message; true when one handled it.
    bool Hook(unsigned message, QEvent* event) {
        // Unlike Walk, this goes from oldest to newest and ignores Chained. The handled flag
        // stands after the call so that every listed component's hook still runs after one has
        // handled the message.
        TMessage msg;
        msg.Msg = message;
        msg.Event = event;
        bool handled = false;
        const std::vector<TAppEvents*> list = FList;
        for (TAppEvents* events : list)
            if (std::find(FList.begin(), FList.end(), events) != FList.end())
                handled = events->MessageHook(msg) || handled;
        return handled;
    }

    // True eats the event; false lets Qt deliver it as usual.
    bool Dispatch(QObject* watched, QEvent* event) {
        auto* widget = qobject_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::StatusTip:
            // The text is stored before OnHint so handlers can read it through ApplicationHint,
            // and the tip still reaches its receiver.
            HintText() = static_cast<QStatusTipEvent*>(event)->tip().toStdString();
            Walk(&TAppEvents::OnHint, [](TAppEvents* e) { e->OnHint(e); });
            return false;
        case QEvent::ToolTip:
            return widget && ShowHint(*widget, *static_cast<QHelpEvent*>(event));
        case QEvent::WindowStateChange:
            if (widget && widget->isWindow())
                StateChanged(*widget, *static_cast<QWindowStateChangeEvent*>(event));
            return false;
        case QEvent::ShortcutOverride:
            return ShortCut(*static_cast<QKeyEvent*>(event));
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only the next press of the very key taken at ShortcutOverride is eaten, once; a
            // press of another key leaves the mark set.
            if (FSwallowKey != 0 && key->key() == FSwallowKey) {
                FSwallowKey = 0;
                return true;
            }
            // F1 is eaten only when a help handler returns true.
            return key->key() == Qt::Key_F1 && widget && Help(*widget);
        }
        case QEvent::Shortcut:
            // A handled action is eaten here, so Qt never triggers it.
            if (auto* action = qobject_cast<QAction*>(watched))
                return ExecuteAction(action);
            return false;
        case QEvent::MouseButtonRelease:
            if (auto* menu = qobject_cast<QMenu*>(watched)) {
                // The release position is in the menu's coordinates; separators, disabled items
                // and submenu entries are left to the menu.
                QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                if (action && action->isEnabled() && !action->menu() && !action->isSeparator() &&
                    ExecuteAction(action)) {
                    // The menus close as after a choice, and the action does not run.
                    while (QWidget* popup = QApplication::activePopupWidget())
                        popup->close();
                    return true;
                }
            }
            return false;
        case QEvent::LocaleChange:
        case QEvent::ApplicationFontChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ThemeChange:
            // Only events sent to the application object count, so one change reaches the hooks
            // once rather than once per widget.
            if (watched == QCoreApplication::instance()) {
                if (event->type() == QEvent::LocaleChange && AppSettings().UpdateFormatSettings)
                    QLocale::setDefault(QLocale::system());
                Hook(WM_WININICHANGE, event);
            }
            return false;
        default:
            return false;
        }
    }

    // Returning true eats the tool-tip event, so Qt shows nothing of its own. With ShowHint off,
    // every tip is eaten. Handlers may change the text, canShow and info; CursorRect is in the
    // control's coordinates, so the tip closes once the mouse leaves it.
    bool ShowHint(QWidget& control, QHelpEvent& event) {
        if (!AppSettings().ShowHint)
            return true; // no hints at all
        std::string text = control.toolTip().toStdString();
        // Example: a tool button with tip "Print" whose action has the shortcut Ctrl+P shows
        // "Print (Ctrl+P)".
        if (AppSettings().HintShortCuts)
            if (auto* button = qobject_cast<QToolButton*>(&control))
                if (QAction* action = button->defaultAction(); action && !action->shortcut().isEmpty())
                    text += " (" + action->shortcut().toString(QKeySequence::NativeText).toStdString() + ")";
        // With no text, the event goes on to Qt untouched and no OnShowHint runs.
        if (text.empty())
            return false;
        bool canShow = true;
        THintInfo info;
        info.HintControl = &control;
        info.CursorPos = TPoint{event.pos().x(), event.pos().y()};
        info.CursorRect = TRect{0, 0, control.width(), control.height()};
        info.HintColor = FromQColor(QToolTip::palette().color(QPalette::ToolTipBase));
        info.HideTimeout = AppSettings().HintHidePause;
        Walk(&TAppEvents::OnShowHint, [&](TAppEvents* e) { e->OnShowHint(text, canShow, info); });
        if (!canShow || text.empty()) {
            QToolTip::hideText();
            return true;
        }
        QPalette palette = QToolTip::palette();
        palette.setColor(QPalette::ToolTipBase, ToQColor(info.HintColor));
        // The tip palette is set application-wide, so the chosen colour stays for later tips until
        // changed again.
        QToolTip::setPalette(palette);
        const QRect area(info.CursorRect.Left, info.CursorRect.Top, info.CursorRect.Width(),
                         info.CursorRect.Height());
        QToolTip::showText(event.globalPos(), QString::fromStdString(text), &control, area, info.HideTimeout);
        return true;
    }

    void StateChanged(QWidget& window, QWindowStateChangeEvent& event) {
        // Comparing the old and new minimised bits makes only real transitions fire, not other
        // state changes such as maximising.
        const bool was = event.oldState() & Qt::WindowMinimized;
        const bool is = window.windowState() & Qt::WindowMinimized;
        if (is && !was) {
            Walk(&TAppEvents::OnMinimize, [](TAppEvents* e) { e->OnMinimize(e); });
            // A minimised program is shown by its icon.
            Hook(WM_PAINT, &event);
        } else if (was && !is) {
            Walk(&TAppEvents::OnRestore, [](TAppEvents* e) { e->OnRestore(e); });
        }
    }

    bool ShortCut(QKeyEvent& key) {
        TMessage msg;
        msg.Msg = static_cast<unsigned>(key.type());
        msg.Event = &key;
        bool handled = false;
        Walk(
            &TAppEvents::OnShortCut, [&](TAppEvents* e) { e->OnShortCut(msg, handled); },
            [&] { return handled; });
        if (!handled)
            return false;
        // Taken: no shortcut fires, and the key press that follows is swallowed too.
        key.accept();
        // Noting the key lets Dispatch eat the KeyPress that follows this override.
        FSwallowKey = key.key();
        return true;
    }

    bool ExecuteAction(QAction* action) {
        bool handled = false;
        Walk(
            &TAppEvents::OnActionExecute, [&](TAppEvents* e) { e->OnActionExecute(action, handled); },
            [&] { return handled; });
        return handled;
    }

    // The context comes from a "HelpContext" property on the top-level window, and is 0 without
    // one. Every called handler shares callHelp and overwrites result, so the last one's values
    // stand. Without any OnHelp handler, F1 goes on to Qt.
    bool Help(QWidget& control) {
        const QVariant context = control.window()->property("HelpContext");
        bool callHelp = true;
        bool result = false;
        bool called = false;
        Walk(&TAppEvents::OnHelp, [&](TAppEvents* e) {
            result = e->OnHelp(HELP_CONTEXT, context.isValid() ? context.toLongLong() : 0, callHelp);
            called = true;
        });
        if (!called)
            return false;
        if (callHelp) {
            const std::string help = Application()->GetHelpFile();
            // The help file opens only when it exists on disk; otherwise nothing is shown, but the
            // handler's result still decides whether F1 is eaten.
            if (!help.empty() && QFile::exists(QString::fromStdString(help)))
                QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help)));
        }
        return result;
    }

    // The handler already in place is kept so that DoException can call it after the chain. Every
    // connection targets this object and is kept so that Uninstall can cut it. aboutToBlock fires
    // each time the loop is about to wait, which serves as the idle moment.
    void Install() {
        FSavedException = Application()->OnException;
        Application()->OnException = [this](const std::exception& e) { DoException(e); };
        if (auto* app = WidgetsApp()) {
            FConnections.push_back(QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                                                    [this](Qt::ApplicationState state) { DoState(state); }));
            FConnections.push_back(QObject::connect(app, &QApplication::focusChanged, this, [this] {
                Walk(&TAppEvents::OnActiveControlChange, [](TAppEvents* e) { e->OnActiveControlChange(e); });
            }));
            FConnections.push_back(QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [this] {
                Walk(&TAppEvents::OnActiveFormChange, [](TAppEvents* e) { e->OnActiveFormChange(e); });
            }));
            app->installEventFilter(this);
        }
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            FConnections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                                    [this] { DoIdle(); }));
        FInstalled = true;
    }

    // The application's slots are cleared, not given back their former handlers.
    void Uninstall() {
        Application()->OnException = nullptr;
        FSavedException = nullptr;
        // The dispatcher itself lives on, so these connections must be cut by hand or Qt would
        // keep calling it.
        for (const auto& connection : FConnections)
            QObject::disconnect(connection);
        FConnections.clear();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        FInstalled = false;
    }

    // The saved handler runs only when the walk passed the oldest component. Example: one chained
    // component without OnException and no saved handler gives passed true and called false, so
    // the application shows the exception.
    void DoException(const std::exception& e) {
        bool called = false;
        const bool passed = Walk(&TAppEvents::OnException, [&](TAppEvents* events) {
            called = true;
            events->OnException(events, e);
        });
        if (passed && FSavedException) {
            FSavedException(e);
            called = true;
        }
        if (!called)
            Application()->ShowException(e);
    }

    // Hidden and suspended states are ignored.
    void DoState(Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            Walk(&TAppEvents::OnActivate, [](TAppEvents* e) { e->OnActivate(e); });
        else if (state == Qt::ApplicationInactive)
            Walk(&TAppEvents::OnDeactivate, [](TAppEvents* e) { e->OnDeactivate(e); });
    }

    void DoIdle() {
        // A handler that runs a nested loop would emit aboutToBlock again; the flag keeps that
        // from entering a second idle pass.
        if (FInIdle)
            return;
        FInIdle = true;
        bool done = true;
        try {
            UpdateActions();
            Walk(&TAppEvents::OnIdle, [&](TAppEvents* e) { e->OnIdle(e, done); });
        } catch (const std::exception& e) {
            Application()->HandleException(e);
        }
        FInIdle = false;
        // A zero timer posts an event so that the loop does not block, and aboutToBlock then
        // brings another idle call.
        if (!done)
            QTimer::singleShot(0, this, [] {}); // wakes the loop for another idle call
    }

    // The actions of the visible windows are brought up to date when the program is idle.
    void UpdateActions() {
        // Returns without work unless some component has OnActionUpdate. Otherwise it walks each
        // QAction child of each visible top-level window, stopping for each action at the first
        // handler that sets handled.
        if (!WidgetsApp() ||
            std::none_of(FList.begin(), FList.end(), [](TAppEvents* e) { return bool(e->OnActionUpdate); }))
            return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            for (QAction* action : window->findChildren<QAction*>()) {
                bool handled = false;
                Walk(
                    &TAppEvents::OnActionUpdate, [&](TAppEvents* e) { e->OnActionUpdate(action, handled); },
                    [&] { return handled; });
            }
        }
    }

    // Registration order, free of duplicates; walks run it backwards.
    std::vector<TAppEvents*> FList;
    std::function<void(const std::exception&)> FSavedException;
    std::vector<QMetaObject::Connection> FConnections;
    bool FInstalled = false;
    bool FInMessage = false;
    bool FInIdle = false;
    // Zero means no key press is waiting to be eaten.
    int FSwallowKey = 0;
};

TAppEventList& AppEventList() {
    // Never deleted, so components destroyed late in shutdown still find it when they remove
    // themselves.
    static TAppEventList* list = new TAppEventList(); // lives as long as the process
    return *list;
}

} // namespace

const std::string& ApplicationHint() {
    return HintText();
}

// Registering in the constructor means a component takes part in events from the moment it exists,
// before its properties are loaded.
TAppEvents::TAppEvents(TComponent* owner) : TComponent(owner) {
    AppEventList().Add(this);
}

TAppEvents::~TAppEvents() {
    AppEventList().Remove(this);
}

bool TAppEvents::Designing() const {
    return (ComponentState() & csDesigning) != 0;
}

// At run time the live tip palette is read, so a colour changed by an OnShowHint handler shows
// here too.
TColor TAppEvents::GetHintColor() const {
    if (Designing() || !WidgetsApp())
        return FHintColor;
    return FromQColor(QToolTip::palette().color(QPalette::ToolTipBase));
}

void TAppEvents::SetHintColor(TColor value) {
    FHintColor = value;
    if (Designing() || !WidgetsApp())
        return;
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, ToQColor(value));
    QToolTip::setPalette(palette);
}

// At design time the component's own copy is read, at run time the shared setting, so all run-time
// components see one value and the last setter wins.
int TAppEvents::GetHintPause() const {
    return Designing() ? FStored.HintPause : AppSettings().HintPause;
}

// Outside design time the shared pause changes too, and the hint style is installed so that Qt
// asks for it.
void TAppEvents::SetHintPause(int value) {
    FStored.HintPause = value;
    if (!Designing()) {
        AppSettings().HintPause = value;
        UseHintStyle();
    }
}

bool TAppEvents::GetShowHint() const {
    return Designing() ? FStored.ShowHint : AppSettings().ShowHint;
}

void TAppEvents::SetShowHint(bool value) {
    FStored.ShowHint = value;
    if (!Designing())
        AppSettings().ShowHint = value;
}

bool TAppEvents::GetUpdateFormatSettings() const {
    return Designing() ? FStored.UpdateFormatSettings : AppSettings().UpdateFormatSettings;
}

void TAppEvents::SetUpdateFormatSettings(bool value) {
    FStored.UpdateFormatSettings = value;
    if (!Designing())
        AppSettings().UpdateFormatSettings = value;
}

int TAppEvents::GetHintShortPause() const {
    return Designing() ? FStored.HintShortPause : AppSettings().HintShortPause;
}

void TAppEvents::SetHintShortPause(int value) {
    FStored.HintShortPause = value;
    if (!Designing()) {
        AppSettings().HintShortPause = value;
        UseHintStyle();
    }
}

int TAppEvents::GetHintHidePause() const {
    return Designing() ? FStored.HintHidePause : AppSettings().HintHidePause;
}

void TAppEvents::SetHintHidePause(int value) {
    FStored.HintHidePause = value;
    if (!Designing())
        AppSettings().HintHidePause = value;
}

bool TAppEvents::GetShowMainForm() const {
    return Designing() ? FStored.ShowMainForm : AppSettings().ShowMainForm;
}

void TAppEvents::SetShowMainForm(bool value) {
    FStored.ShowMainForm = value;
    if (!Designing())
        AppSettings().ShowMainForm = value;
}

bool TAppEvents::GetUpdateMetricSettings() const {
    if (Designing() || !WidgetsApp())
        return FUpdateMetricSettings;
    return QGuiApplication::desktopSettingsAware();
}

void TAppEvents::SetUpdateMetricSettings(bool value) {
    FUpdateMetricSettings = value;
    if (!Designing() && WidgetsApp())
        QGuiApplication::setDesktopSettingsAware(value);
}

bool TAppEvents::GetHintShortCuts() const {
    return Designing() ? FStored.HintShortCuts : AppSettings().HintShortCuts;
}

void TAppEvents::SetHintShortCuts(bool value) {
    FStored.HintShortCuts = value;
    if (!Designing())
        AppSettings().HintShortCuts = value;
}

// Example: stored mode bdLeftToRight with Qt set right-to-left elsewhere reports bdRightToLeft.
// While Qt runs left-to-right, bdLeftToRight is reported whatever is stored.
TBiDiMode TAppEvents::GetBiDiMode() const {
    if (Designing() || !WidgetsApp())
        return FBiDiMode;
    // Qt knows one right-to-left direction; the stored mode tells which of the three it is.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
        return FBiDiMode == bdLeftToRight ? bdRightToLeft : FBiDiMode;
    return bdLeftToRight;
}

void TAppEvents::SetBiDiMode(TBiDiMode value) {
    FBiDiMode = value;
    // Every mode other than bdLeftToRight becomes Qt's one right-to-left direction.
    if (!Designing() && WidgetsApp())
        QGuiApplication::setLayoutDirection(value == bdLeftToRight ? Qt::LeftToRight : Qt::RightToLeft);
}

bool TAppEvents::GetMouseDragImmediate() const {
    return Designing() ? FStored.MouseDragImmediate : AppSettings().MouseDragImmediate;
}

void TAppEvents::SetMouseDragImmediate(bool value) {
    FStored.MouseDragImmediate = value;
    if (!Designing())
        AppSettings().MouseDragImmediate = value;
}

// At run time the value is Qt's live drag distance, which any other caller may have changed.
int TAppEvents::GetMouseDragThreshold() const {
    if (Designing() || !WidgetsApp())
        return FMouseDragThreshold;
    return QApplication::startDragDistance();
}

void TAppEvents::SetMouseDragThreshold(int value) {
    FMouseDragThreshold = value;
    if (!Designing() && WidgetsApp())
        QApplication::setStartDragDistance(value);
}

// Once the stored properties are loaded, they are pushed to the application.
void TAppEvents::Loaded() {
    TComponent::Loaded();
    UpdateAppProps();
}

// Each stored value goes through its setter. At design time the setters only rewrite the stored
// fields, and the second hint-pause setter finds the hint style already installed.
void TAppEvents::UpdateAppProps() {
    SetHintColor(FHintColor);
    SetHintPause(FStored.HintPause);
    SetShowHint(FStored.ShowHint);
    SetUpdateFormatSettings(FStored.UpdateFormatSettings);
    SetHintShortPause(FStored.HintShortPause);
    SetHintHidePause(FStored.HintHidePause);
    SetShowMainForm(FStored.ShowMainForm);
    SetUpdateMetricSettings(FUpdateMetricSettings);
    SetHintShortCuts(FStored.HintShortCuts);
    SetBiDiMode(FBiDiMode);
    SetMouseDragImmediate(FStored.MouseDragImmediate);
    SetMouseDragThreshold(FMouseDragThreshold);
}

// Built on first use and kept for later icon paints.
TCanvas& TAppEvents::Canvas() {
    if (!FCanvas)
        FCanvas = std::make_unique<TCanvas>();
    return *FCanvas;
}

// The size is the style's large-icon metric, or 32 without a widgets application. EndPaint
// detaches the canvas from the image on every exit, even when OnPaintIcon throws, so the canvas
// never keeps the image the next paint replaces.
void TAppEvents::PaintIcon() {
    const int size = WidgetsApp() ? QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize) : 32;
    FIconImage = QImage(size, size, QImage::Format_ARGB32);
    TCanvas& canvas = Canvas();
    canvas.SetDevice(&FIconImage);
    struct EndPaint {
        TCanvas& Canvas;
        ~EndPaint() { Canvas.SetDevice(nullptr); }
    } end{canvas};
    // The icon starts as the desktop's background, as an erased minimised window did.
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(clBackground);
    canvas.FillRect(TRect{0, 0, size, size});
    if (OnPaintIcon)
        OnPaintIcon(this);
    // The canvas lets go of the image before it is turned into the window icon.
    canvas.Release();
    if (WidgetsApp())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(FIconImage)));
}

// A paint message counts as handled only when OnPaintIcon is set. A settings change always returns
// false, and an exception from its handler is reported through HandleException instead of leaving
// through Qt's event delivery.
bool TAppEvents::MessageHook(TMessage& msg) {
    if (msg.Msg == WM_PAINT && OnPaintIcon) {
        PaintIcon();
        return true;
    }
    if (msg.Msg == WM_WININICHANGE) {
        try {
            SettingsChanged();
        } catch (const std::exception& e) {
            Application()->HandleException(e);
        }
    }
    return false;
}

void TAppEvents::SettingsChanged() {
    if (OnSettingsChanged)
        OnSettingsChanged(this);
}

} // namespace kx
