// Watching and intercepting the events of a widget that the watcher does not own. A TKxWindowHook
// names a control (WinControl) and sees every event of that control before the control handles it
// (BeforeMessage, which may keep the event from the control) and after it (AfterMessage, which may
// change the result). Several hooks on one control share one event filter (a control hook); the
// control hooks of the program are kept in one list, and a control hook that no component uses
// any more is freed by a queued call, never inside its own event handling.
//
// The hook stands on a Qt event filter that, unless a before-handler handles the event, delivers
// it to the control itself and then runs the after-handlers; event filters that were installed on
// the control before the hook are therefore passed by for the events the hook delivers.
#pragma once

#include "platform/core/Component.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QEvent;

namespace kx {

// One message of a hooked control: the Qt event with its type, or the destroy message.
struct TMessage {
    unsigned Msg = 0;        // the event's QEvent::Type, or WM_DESTROY
    QEvent* Event = nullptr; // the event; none for WM_DESTROY
    intptr_t Result = 0;     // 1 when the control handled the event; handlers may change it
};

// Sent (with no event) when the control is being destroyed; it always reaches every handler.
constexpr unsigned WM_DESTROY = 0x10002;

using THookMessageEvent = std::function<void(TComponent* sender, TMessage& msg, bool& handled)>;

class TControlHook;

class TKxWindowHook : public TComponent {
    Q_OBJECT
public:
    explicit TKxWindowHook(TComponent* owner);
    ~TKxWindowHook() override;

    // Hooking is on (the default); switching it attaches or detaches.
    bool GetActive() const { return FActive; }
    void SetActive(bool value);
    QWidget* GetWinControl() const { return FControl; }
    // Setting none detaches; the former control's hook is freed later when nobody uses it.
    void SetWinControl(QWidget* value);

    THookMessageEvent BeforeMessage;
    THookMessageEvent AfterMessage;

    void HookControl();
    void UnhookControl();

    // Number of control hooks alive (each hooked widget has one), for diagnostics.
    static int ControlHookCount();

protected:
    virtual void DoBeforeMessage(TMessage& msg, bool& handled);
    virtual void DoAfterMessage(TMessage& msg, bool& handled);

private:
    friend class TControlHook;
    // Detaches and returns the control hook it was attached to.
    TControlHook* DoUnhookControl();
    void ControlGone();

    bool FActive = true;
    QPointer<QWidget> FControl;
    TControlHook* FHook = nullptr;
};

} // namespace kx
