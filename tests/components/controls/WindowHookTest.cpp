/*
 * Tests a hook that wraps a widget's event handling. Before-handlers run ahead of the widget and
 * can mark a message handled to stop it, and after-handlers see the result the widget produced. A
 * user-range event serves as the probe, and a widget counts how often it arrives. Several hooks on
 * one control share a single per-control record, counted by ControlHookCount. The tests expect
 * that record to be freed only once queued events have been processed.
 */
#include "components/controls/WindowHook.h"

#include "platform/core/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kx;

namespace {

const auto Ping = static_cast<QEvent::Type>(QEvent::User + 11);

// A widget that records the custom events that reach its own handling.
class TProbeWidget : public QWidget {
public:
    int Received = 0;

protected:
    // Returning true accepts the event, which sendEvent reports back; every other type falls
    // through so ordinary widget behaviour is kept.
    bool event(QEvent* e) override {
        if (e->type() == Ping) {
            ++Received;
            return true;
        }
        return QWidget::event(e);
    }
};

// A synchronous send: the hook, its handlers and the widget have all run by the time this returns.
bool SendPing(QWidget* w) {
    QEvent e(Ping);
    return QCoreApplication::sendEvent(w, &e);
}

// The tests call this wherever they expect a per-control hook record freed on a later turn to be
// gone.
void ProcessQueued() {
    QCoreApplication::processEvents();
}

} // namespace

TEST(WindowHook, BeforeAndAfterHandlersAndBlocking) {
    TProbeWidget form;
    TKxWindowHook hook(nullptr);
    std::vector<std::string> log;
    bool block = false;
    // handled is written only for Ping, so every other message keeps reaching the widget.
    hook.BeforeMessage = [&](TComponent* sender, TMessage& msg, bool& handled) {
        EXPECT_EQ(sender, &hook);
        if (msg.Msg == unsigned(Ping)) {
            log.push_back("before");
            handled = block;
        }
    };
    hook.AfterMessage = [&](TComponent*, TMessage& msg, bool&) {
        if (msg.Msg == unsigned(Ping)) {
            // The expected "after 1" shows the widget's accepted Ping arrives here as Result 1;
            // zeroing it still leaves the send reporting true.
            log.push_back("after " + std::to_string(msg.Result));
            msg.Result = 0;
        }
    };
    hook.SetWinControl(&form);
    EXPECT_TRUE(SendPing(&form));
    EXPECT_EQ(form.Received, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after 1"}));

    // A handled message reaches neither the control nor the after-handlers.
    block = true;
    log.clear();
    SendPing(&form);
    // Received stays at 1 because the before-handler now sets handled.
    EXPECT_EQ(form.Received, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"before"}));

    // Detaching restores the control's own handling.
    hook.SetActive(false);
    log.clear();
    SendPing(&form);
    EXPECT_EQ(form.Received, 2);
    EXPECT_TRUE(log.empty());
    // Reactivating re-attaches to the same control with block still true, so the ping is swallowed
    // again and Received stays at 2.
    hook.SetActive(true);
    SendPing(&form);
    EXPECT_EQ(form.Received, 2);
}

TEST(WindowHook, TwoHooksShareTheControlAndASecondSurvives) {
    auto form = std::make_unique<TProbeWidget>();
    TKxWindowHook first(nullptr), second(nullptr);
    std::vector<std::string> log;
    first.BeforeMessage = [&](TComponent*, TMessage& msg, bool&) {
        if (msg.Msg == unsigned(Ping))
            log.push_back("first");
    };
    second.BeforeMessage = [&](TComponent*, TMessage& msg, bool&) {
        if (msg.Msg == unsigned(Ping))
            log.push_back("second");
        if (msg.Msg == WM_DESTROY)
            log.push_back("second destroy");
    };
    second.AfterMessage = [&](TComponent*, TMessage& msg, bool&) {
        if (msg.Msg == WM_DESTROY)
            log.push_back("second destroy after");
    };
    // Flushes any record release still pending from an earlier test, so the baseline count is
    // stable.
    ProcessQueued();
    const int before = TKxWindowHook::ControlHookCount();
    first.SetWinControl(form.get());
    second.SetWinControl(form.get());
    // Both hooks share the one record for this control, so the count rises by one, not two.
    EXPECT_EQ(TKxWindowHook::ControlHookCount(), before + 1);
    SendPing(form.get());
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"})); // the last attached first

    // Detaching one hook must leave the other working on the shared record.
    first.SetWinControl(nullptr);
    ProcessQueued();
    log.clear();
    SendPing(form.get());
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
    // Received is 2: both pings reached the widget, since no handler set handled.
    EXPECT_EQ(form->Received, 2);

    // An exception in a handler is shown and the message goes on.
    first.SetWinControl(form.get());
    // Replacing a handler after attaching takes effect without attaching again.
    first.BeforeMessage = [](TComponent*, TMessage& msg, bool&) {
        if (msg.Msg == unsigned(Ping))
            throw Exception("handler failed");
    };
    std::string shown;
    // The throw is routed to the application's exception handler instead of escaping sendEvent,
    // and the widget still gets the ping, making Received 3.
    Application()->OnException = [&](const std::exception& e) { shown = e.what(); };
    log.clear();
    SendPing(form.get());
    // Reset before the lambda's captured local goes out of scope.
    Application()->OnException = nullptr;
    EXPECT_EQ(shown, "handler failed");
    EXPECT_EQ(form->Received, 3);

    // Destroying the control: the destroy message reaches every handler, the hooks let go of it.
    log.clear();
    // Only the second hook's handlers log the destroy message, before and after; afterwards
    // neither hook holds the control.
    form.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"second destroy", "second destroy after"}));
    EXPECT_EQ(first.GetWinControl(), nullptr);
    EXPECT_EQ(second.GetWinControl(), nullptr);
    ProcessQueued();
    EXPECT_EQ(TKxWindowHook::ControlHookCount(), before);
}

TEST(WindowHook, MovingAHookFreesTheOldControlHookLater) {
    TProbeWidget a, b;
    ProcessQueued();
    const int before = TKxWindowHook::ControlHookCount();
    {
        TKxWindowHook hook(nullptr);
        hook.SetWinControl(&a);
        // Moving to b leaves a's record pending release, hence two records until the queue runs.
        hook.SetWinControl(&b);
        EXPECT_EQ(TKxWindowHook::ControlHookCount(), before + 2); // freed on a later turn
        ProcessQueued();
        EXPECT_EQ(TKxWindowHook::ControlHookCount(), before + 1);
        int seen = 0;
        hook.AfterMessage = [&](TComponent*, TMessage& msg, bool&) { seen += msg.Msg == unsigned(Ping); };
        SendPing(&a);
        SendPing(&b);
        // Only b's ping is seen; a no longer goes through the hook.
        EXPECT_EQ(seen, 1);
    }
    // The hook was destroyed at the end of the scope; its record is freed on the next turn.
    ProcessQueued();
    EXPECT_EQ(TKxWindowHook::ControlHookCount(), before);
    EXPECT_TRUE(SendPing(&a));
    // a's own handling is back, and its earlier ping also reached it, so Received is 2.
    EXPECT_EQ(a.Received, 2);
}
