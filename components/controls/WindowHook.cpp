/*
 * Lets several components watch the events of one widget through one shared event filter. Each
 * TKxWindowHook attaches to its widget's TControlHook, which is found or created in the
 * program-wide THookList. For each event the control hook asks the before-handlers, delivers the
 * event to the widget itself, then asks the after-handlers. When the widget is destroyed, every
 * handler gets WM_DESTROY, and each component drops its control hook but stays active for a later
 * widget. A control hook left with no components is freed by a queued call on a later turn of the
 * event loop.
 */
#include "components/controls/WindowHook.h"

#include "platform/core/Application.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <memory>
#include <vector>

namespace kx {

namespace {
// Declared ahead because TControlHook::Detach needs it before THookList is defined.
void ReleaseControlHookLater(TControlHook* hook);
} // namespace

// The shared event filter of one control and the hook components attached to it, in attach order.
class TControlHook : public QObject {
public:
    explicit TControlHook(QWidget* control) : FControl(control) {
        // With this as context, the connection also ends if the control hook is freed first.
        FDestroyedConnection =
            QObject::connect(control, &QObject::destroyed, this, [this] { ControlDestroyed(); });
    }
    ~TControlHook() override {
        // Set first so that the Detach calls below neither queue a release of this object nor let
        // handlers run while it is torn down.
        FDestroying = true;
        QObject::disconnect(FDestroyedConnection);
        // Each DoUnhookControl removes its component from FHooks through Detach, so the loop ends;
        // the last attached component goes first.
        while (!FHooks.empty())
            FHooks.back()->DoUnhookControl();
        Unsubclass();
    }

    QWidget* Control() const { return FControl; }
    bool Empty() const { return FHooks.empty(); }

    void Attach(TKxWindowHook* hook) {
        if (std::find(FHooks.begin(), FHooks.end(), hook) == FHooks.end())
            FHooks.push_back(hook);
        Subclass();
    }
    void Detach(TKxWindowHook* hook) {
        std::erase(FHooks, hook);
        if (FHooks.empty() && !FDestroying) {
            Unsubclass();
            // Freed once nobody attached it again by then, never inside its own event handling.
            ReleaseControlHookLater(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != FControl || FControl == nullptr)
            return false;
        TMessage msg;
        msg.Msg = static_cast<unsigned>(event->type());
        msg.Event = event;
        bool handled = false;
        // Quit skips the before-handlers, so none of them can keep the application from quitting.
        if (event->type() != QEvent::Quit)
            AskBefore(msg, handled);
        // A handled event never reaches the control, and no after-handler runs for it.
        if (handled)
            return true;
        // Returning true after delivering the event here keeps Qt from delivering it a second
        // time; if the control throws, the after-handlers still run before the exception goes on.
        try {
            // The control's own handling, in place of the rest of the delivery.
            msg.Result = static_cast<QObject*>(FControl.data())->event(event) ? 1 : 0;
        } catch (...) {
            AskAfter(msg, handled);
            throw;
        }
        AskAfter(msg, handled);
        return true;
    }

private:
    // Handlers are asked from the last attached to the first; exceptions are shown and the walk goes on.
    template <class Call> void Walk(bool stopWhenHandled, bool& handled, Call call) {
        if (FDestroying)
            return;
        const std::vector<TKxWindowHook*> hooks = FHooks; // a handler may detach a hook
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
            // A component detached by an earlier handler during this walk is skipped.
            if (std::find(FHooks.begin(), FHooks.end(), *it) == FHooks.end())
                continue;
            try {
                call(*it);
            } catch (const std::exception& e) {
                // Only std::exception is reported and swallowed; any other exception leaves the
                // walk.
                Application()->HandleException(e);
            }
            // Before-handlers stop at the first one that handles the event; after-handlers all
            // run.
            if (stopWhenHandled && handled)
                break;
        }
    }
    void AskBefore(TMessage& msg, bool& handled) {
        Walk(true, handled, [&](TKxWindowHook* hook) { hook->DoBeforeMessage(msg, handled); });
    }
    void AskAfter(TMessage& msg, bool& handled) {
        Walk(false, handled, [&](TKxWindowHook* hook) { hook->DoAfterMessage(msg, handled); });
    }

    void Subclass() {
        if (!FSubclassed && FControl != nullptr && !FDestroying) {
            FControl->installEventFilter(this);
            FSubclassed = true;
        }
    }
    void Unsubclass() {
        if (FSubclassed && FControl != nullptr)
            FControl->removeEventFilter(this);
        FSubclassed = false;
    }

    // The destroy message always reaches every handler; then the hooks let go of the control.
    void ControlDestroyed() {
        TMessage msg;
        msg.Msg = WM_DESTROY;
        bool handled = false;
        AskBefore(msg, handled);
        // Reset so the after-handlers start from false, as they do for any event.
        handled = false;
        AskAfter(msg, handled);
        // Marked unsubclassed so that no later removeEventFilter is tried on the dying widget.
        FSubclassed = false;
        const std::vector<TKxWindowHook*> hooks = FHooks;
        // ControlGone detaches each component, which empties FHooks and queues the release of this
        // control hook.
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
            (*it)->ControlGone();
        FControl = nullptr;
    }

    // QPointer turns null when the widget is deleted; the checks in eventFilter and Subclass rely
    // on that.
    QPointer<QWidget> FControl;
    std::vector<TKxWindowHook*> FHooks;
    bool FSubclassed = false;
    bool FDestroying = false;
    QMetaObject::Connection FDestroyedConnection;
};

namespace {

// All control hooks of the program; a control hook leaves it when it is freed.
class THookList {
public:
    ~THookList() {
        // Set before clearing, so no release is queued against a list that is going away.
        FClosing = true;
        FHooks.clear();
    }
    TControlHook* Find(QWidget* control) const {
        for (const auto& hook : FHooks) {
            if (hook->Control() == control)
                return hook.get();
        }
        return nullptr;
    }
    TControlHook* Get(QWidget* control) {
        if (TControlHook* hook = Find(control))
            return hook;
        // Find matches by widget, so a second component on the same widget shares the first one's
        // filter.
        FHooks.push_back(std::make_unique<TControlHook>(control));
        return FHooks.back().get();
    }
    // Frees the control hook on a later turn of the event loop if it is still unused then.
    void ReleaseLater(TControlHook* hook) {
        if (FClosing || QCoreApplication::instance() == nullptr)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, hook] {
                const auto it = std::find_if(FHooks.begin(), FHooks.end(),
                                             [&](const auto& h) { return h.get() == hook; });
                // Still in the list and still empty: a component may have attached again before
                // the queued call ran.
                if (it != FHooks.end() && (*it)->Empty())
                    FHooks.erase(it);
            },
            Qt::QueuedConnection);
    }
    int Count() const { return static_cast<int>(FHooks.size()); }

private:
    std::vector<std::unique_ptr<TControlHook>> FHooks;
    bool FClosing = false;
};

THookList& HookList() {
    static THookList list;
    return list;
}

void ReleaseControlHookLater(TControlHook* hook) {
    HookList().ReleaseLater(hook);
}

} // namespace

TKxWindowHook::TKxWindowHook(TComponent* owner) : TComponent(owner) {}

TKxWindowHook::~TKxWindowHook() {
    Destroying();
    SetActive(false);
    SetWinControl(nullptr);
}

void TKxWindowHook::SetActive(bool value) {
    if (value == FActive)
        return;
    if (value)
        HookControl();
    else
        UnhookControl();
}

void TKxWindowHook::SetWinControl(QWidget* value) {
    if (value == FControl)
        return;
    // DoUnhookControl clears FActive, so the earlier state is kept to decide whether to hook the
    // new widget.
    const bool wasActive = FActive;
    DoUnhookControl();
    FControl = value;
    if (wasActive)
        HookControl();
}

void TKxWindowHook::HookControl() {
    // Without a widget nothing is attached, but FActive still turns true, so a widget set later is
    // hooked at once.
    if (FControl != nullptr && !(ComponentState() & csDestroying)) {
        TControlHook* hook = HookList().Get(FControl);
        if (hook != FHook) {
            if (FHook != nullptr)
                FHook->Detach(this);
            FHook = hook;
        }
        hook->Attach(this);
    }
    FActive = true;
}

void TKxWindowHook::UnhookControl() {
    DoUnhookControl();
}

TControlHook* TKxWindowHook::DoUnhookControl() {
    TControlHook* hook = FHook;
    if (hook != nullptr) {
        // Cleared first, so the component no longer points at the control hook when Detach leaves
        // it empty and queues its release.
        FHook = nullptr;
        hook->Detach(this);
    }
    FActive = false;
    return hook;
}

void TKxWindowHook::ControlGone() {
    DoUnhookControl();
    FActive = true; // still wanted: it hooks the next control it is given
    FControl = nullptr;
}

int TKxWindowHook::ControlHookCount() {
    return HookList().Count();
}

void TKxWindowHook::DoBeforeMessage(TMessage& msg, bool& handled) {
    if (BeforeMessage)
        BeforeMessage(this, msg, handled);
}

void TKxWindowHook::DoAfterMessage(TMessage& msg, bool& handled) {
    if (AfterMessage)
        AfterMessage(this, msg, handled);
}

} // namespace kx
