/*
 * Tests TAppEvents against the one running application. Exception and idle handlers form a chain
 * from the newest component back to older ones and finally to the application's own handler, and a
 * component with Chained off ends the walk. Messages, hints, shortcuts, actions, help and settings
 * changes reach the handlers through Qt events sent synchronously with sendEvent. The property
 * setters write application-wide state, so every TAppEvents instance reads the same values. Tests
 * that rely on idle work run the loop briefly with RunLoop, and several reset at their end what
 * they changed, because later tests share the application.
 */
#include "components/controls/AppEvents.h"

#include "platform/core/Application.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcutEvent>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Runs the event loop for a while, so that it becomes idle.
void RunLoop(int ms) {
    // The single-shot timer quits the loop after ms milliseconds. Until then queued events and
    // timers run, which is when the idle handlers and action updates tested below get their turn.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The application's OnException is set before any component exists, so it is the former handler at
// the far end of the chain. Each new TAppEvents takes the slot and passes each exception on to
// what it replaced.
TEST(AppEvents, ExceptionsChainNewestFirstDownToTheFormerHandler) {
    std::vector<std::string> log;
    Application()->OnException = [&](const std::exception& e) {
        log.push_back(std::string("app ") + e.what());
    };
    {
        // older is constructed first, so newer is the head of the chain and handles first.
        TAppEvents older(nullptr), newer(nullptr);
        older.OnException = [&](TComponent*, const std::exception& e) {
            log.push_back(std::string("older ") + e.what());
        };
        newer.OnException = [&](TComponent* sender, const std::exception&) {
            EXPECT_EQ(sender, &newer);
            log.push_back("newer");
        };
        Application()->HandleException(Exception("x"));
        // Newest first: newer, then older, then the application's handler, each given the same
        // exception.
        EXPECT_EQ(log, (std::vector<std::string>{"newer", "older x", "app x"}));

        log.clear();
        // With Chained off on the head, the walk stops there, so neither older nor the
        // application's handler runs.
        newer.Chained = false;
        Application()->HandleException(Exception("y"));
        EXPECT_EQ(log, (std::vector<std::string>{"newer"}));
    }
    // The last component gone: the slot is cleared, not given back.
    EXPECT_FALSE(Application()->OnException);
}

// Idle handlers follow the same chain as exceptions. Both run while second is chained, only second
// runs when it is not, and once second is destroyed first is the head again.
TEST(AppEvents, IdleStopsAtAnUnchainedComponent) {
    int older = 0, newer = 0;
    auto first = std::make_unique<TAppEvents>(nullptr);
    auto second = std::make_unique<TAppEvents>(nullptr);
    first->OnIdle = [&](TComponent*, bool&) { ++older; };
    second->OnIdle = [&](TComponent*, bool&) { ++newer; };
    // The test expects at least one idle pass within 30 ms of loop.
    RunLoop(30);
    EXPECT_GT(newer, 0);
    EXPECT_GT(older, 0);
    older = newer = 0;
    second->Chained = false;
    RunLoop(30);
    EXPECT_GT(newer, 0);
    EXPECT_EQ(older, 0);
    // Destroying the unchained head takes it out of the chain, so first is reached again.
    second.reset();
    RunLoop(30);
    EXPECT_GT(older, 0);
}

// A user event type sent to any QObject reaches OnMessage with its type in Msg. Setting handled
// makes sendEvent report the event as consumed.
TEST(AppEvents, MessagesCanBeHandled) {
    TAppEvents events(nullptr);
    const auto ping = static_cast<QEvent::Type>(QEvent::User + 21);
    int seen = 0;
    events.OnMessage = [&](TMessage& msg, bool& handled) {
        if (msg.Msg == unsigned(ping)) {
            ++seen;
            handled = true;
        }
    };
    QObject target;
    QEvent e(ping);
    EXPECT_TRUE(QCoreApplication::sendEvent(&target, &e));
    EXPECT_EQ(seen, 1);
    // The drag threshold is the application's start drag distance, read back through both the
    // component and QApplication.
    events.SetMouseDragThreshold(9);
    EXPECT_EQ(events.GetMouseDragThreshold(), 9);
    EXPECT_EQ(QApplication::startDragDistance(), 9);
}

// Each setter writes application or Qt global state and each getter reads from there, so a second
// TAppEvents sees what the first one set.
TEST(AppEvents, PropertiesReadAndWriteTheApplication) {
    TAppEvents events(nullptr);
    events.SetHintColor(clYellow);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(Qt::yellow));
    EXPECT_EQ(events.GetHintColor(), clYellow);
    // bdRightToLeftReadingOnly maps to the application's right-to-left layout direction, and
    // bdLeftToRight back to left-to-right.
    events.SetBiDiMode(bdRightToLeftReadingOnly);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(events.GetBiDiMode(), bdRightToLeftReadingOnly);
    events.SetBiDiMode(bdLeftToRight);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // false turns off desktopSettingsAware; it is set back to true right after so the rest of the
    // run sees it on.
    events.SetUpdateMetricSettings(false);
    EXPECT_FALSE(QGuiApplication::desktopSettingsAware());
    events.SetUpdateMetricSettings(true);
    // Qt asks the application's style for the hint pauses.
    events.SetHintPause(123);
    events.SetHintShortPause(45);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 123);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 45);
    // The application's value, whoever changed it last.
    TAppEvents other(nullptr);
    other.SetHintPause(700);
    EXPECT_EQ(events.GetHintPause(), 700);
    // Each row ties a boolean getter and setter to the TAppSettings field they share. The loop
    // writes through events, reads through other and AppSettings, and leaves every switch on.
    const struct {
        const char* name;
        bool (TAppEvents::*get)() const;
        void (TAppEvents::*set)(bool);
        bool TAppSettings::*field;
    } switches[] = {
        {"ShowHint", &TAppEvents::GetShowHint, &TAppEvents::SetShowHint, &TAppSettings::ShowHint},
        {"HintShortCuts", &TAppEvents::GetHintShortCuts, &TAppEvents::SetHintShortCuts,
         &TAppSettings::HintShortCuts},
        {"ShowMainForm", &TAppEvents::GetShowMainForm, &TAppEvents::SetShowMainForm,
         &TAppSettings::ShowMainForm},
        {"UpdateFormatSettings", &TAppEvents::GetUpdateFormatSettings, &TAppEvents::SetUpdateFormatSettings,
         &TAppSettings::UpdateFormatSettings},
        {"MouseDragImmediate", &TAppEvents::GetMouseDragImmediate, &TAppEvents::SetMouseDragImmediate,
         &TAppSettings::MouseDragImmediate},
    };
    for (const auto& s : switches) {
        (events.*s.set)(false);
        EXPECT_FALSE(AppSettings().*s.field) << s.name;
        EXPECT_FALSE((other.*s.get)()) << s.name;
        (events.*s.set)(true);
        EXPECT_TRUE((other.*s.get)()) << s.name;
    }
    events.SetHintHidePause(900);
    EXPECT_EQ(other.GetHintHidePause(), 900);
    // The published properties are the same values.
    EXPECT_EQ(events.property("HintHidePause").toInt(), 900);
    // Writing the published property by name lands in AppSettings just as the setter does.
    EXPECT_TRUE(events.setProperty("HintPause", 500));
    EXPECT_EQ(AppSettings().HintPause, 500);
    events.SetHintHidePause(2500);
}

// A tooltip help event goes through OnShowHint, which sees the widget's own tooltip, the cursor in
// widget coordinates and the settings' hide pause. It may replace the text or refuse. A status tip
// goes to OnHint instead.
TEST(AppEvents, HintsCanBeChangedOrRefused) {
    TAppEvents events(nullptr);
    QWidget window;
    window.resize(100, 100);
    window.setToolTip("Original hint");
    window.show();
    std::string shown;
    int hints = 0;
    bool refuse = false;
    events.OnShowHint = [&](std::string& text, bool& canShow, THintInfo& info) {
        EXPECT_EQ(info.HintControl, &window);
        EXPECT_EQ(info.CursorPos.X, 10);
        EXPECT_EQ(info.HideTimeout, AppSettings().HintHidePause);
        shown = text;
        text = "Changed hint";
        canShow = !refuse;
    };
    events.OnHint = [&](TComponent*) { ++hints; };
    auto ask = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), window.mapToGlobal(QPoint(10, 10)));
        return QCoreApplication::sendEvent(&window, &help);
    };
    ask();
    EXPECT_EQ(shown, "Original hint");
    EXPECT_EQ(QToolTip::text(), "Changed hint");
    QToolTip::hideText();
    // The wait lets the hidden tooltip finish closing, so the refusal below is not mistaken for a
    // leftover tip. The assertion stops the test if it is still visible.
    RunLoop(500);
    ASSERT_FALSE(QToolTip::isVisible());
    refuse = true;
    shown.clear();
    ask();
    EXPECT_EQ(shown, "Original hint");
    EXPECT_FALSE(QToolTip::isVisible());
    // With hints off nobody is asked.
    events.SetShowHint(false);
    shown.clear();
    ask();
    EXPECT_EQ(shown, "");
    events.SetShowHint(true);

    // A status tip becomes the application hint and calls OnHint exactly once.
    QStatusTipEvent tip("The long hint");
    QCoreApplication::sendEvent(&window, &tip);
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(ApplicationHint(), "The long hint");
}

// Minimising calls OnMinimize and then OnPaintIcon, whose drawing on the component's Canvas
// becomes the application's window icon. Restoring calls OnRestore.
TEST(AppEvents, MinimisingPaintsTheIconAndRestoringIsReported) {
    TAppEvents events(nullptr);
    std::vector<std::string> log;
    events.OnMinimize = [&](TComponent*) { log.push_back("minimize"); };
    events.OnRestore = [&](TComponent*) { log.push_back("restore"); };
    events.OnPaintIcon = [&](TComponent* sender) {
        log.push_back("paint");
        TCanvas& canvas = static_cast<TAppEvents*>(sender)->Canvas();
        canvas.Brush.SetColor(clRed);
        canvas.FillRect(TRect{4, 4, 12, 12});
    };
    QWidget window;
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    window.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(log, (std::vector<std::string>{"minimize", "paint", "restore"}));
    // Pixel (6,6) lies inside the rectangle from 4,4 to 12,12 that OnPaintIcon filled red.
    const QImage icon = QApplication::windowIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(icon.pixelColor(6, 6), QColor(Qt::red));
    // The painted icon is cleared so later tests start without it.
    QApplication::setWindowIcon(QIcon());
}

// OnShortCut sees the ShortcutOverride before the key press. While it sets handled, the press
// inserts nothing ('a' is lost); once it does not, 'b' is typed.
TEST(AppEvents, ShortcutsAndActionsCanBeTakenOver) {
    TAppEvents events(nullptr);
    QLineEdit edit;
    bool takeKey = true;
    events.OnShortCut = [&](TMessage& msg, bool& handled) {
        EXPECT_EQ(msg.Msg, unsigned(QEvent::ShortcutOverride));
        handled = takeKey;
    };
    auto type = [&](Qt::Key key, const QString& text) {
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&edit, &override);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&edit, &press);
    };
    type(Qt::Key_A, "a");
    EXPECT_EQ(edit.text(), "");
    takeKey = false;
    type(Qt::Key_B, "b");
    EXPECT_EQ(edit.text(), "b");

    QAction action("Print");
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    bool takeAction = true;
    std::vector<QAction*> executed;
    events.OnActionExecute = [&](QAction* a, bool& handled) {
        executed.push_back(a);
        handled = takeAction;
    };
    // A shortcut event on an action goes to OnActionExecute first, and handled stops the trigger.
    // So the first Ctrl+P counts 0 triggers and the second 1, while both reach the handler.
    QShortcutEvent shortcut(QKeySequence("Ctrl+P"), 1);
    QCoreApplication::sendEvent(&action, &shortcut);
    EXPECT_EQ(triggered, 0);
    takeAction = false;
    QShortcutEvent again(QKeySequence("Ctrl+P"), 1);
    QCoreApplication::sendEvent(&action, &again);
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(executed, (std::vector<QAction*>{&action, &action}));

    // The actions of visible windows are updated when the program is idle.
    QWidget window;
    // An action owned by a shown window is offered to OnActionUpdate during an idle pass of
    // RunLoop.
    auto* save = new QAction("Save", &window);
    window.show();
    std::vector<QAction*> updated;
    events.OnActionUpdate = [&](QAction* a, bool&) { updated.push_back(a); };
    RunLoop(30);
    EXPECT_NE(std::find(updated.begin(), updated.end(), save), updated.end());
}

// F1 in the edit reaches OnHelp as HELP_CONTEXT with 200 from the parent window's HelpContext
// property, since the edit sets none of its own. Setting callHelp false and returning true ends it
// there.
TEST(AppEvents, HelpAndSettingsChanges) {
    TAppEvents events(nullptr);
    QWidget window;
    window.setProperty("HelpContext", 200);
    auto* edit = new QLineEdit(&window);
    std::vector<std::pair<int, intptr_t>> asked;
    events.OnHelp = [&](int command, intptr_t data, bool& callHelp) {
        asked.emplace_back(command, data);
        callHelp = false;
        return true;
    };
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    EXPECT_TRUE(QCoreApplication::sendEvent(edit, &f1));
    EXPECT_EQ(asked, (std::vector<std::pair<int, intptr_t>>{{HELP_CONTEXT, 200}}));

    int changes = 0;
    events.OnSettingsChanged = [&](TComponent* sender) {
        EXPECT_EQ(sender, &events);
        ++changes;
    };
    // A locale change and an application font change sent to the application instance each call
    // OnSettingsChanged once, with the component as sender.
    QEvent locale(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &locale);
    QEvent font(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &font);
    EXPECT_EQ(changes, 2);
}
