// Lets several forms each handle the application's global events through an ordinary component.
// All instances share one dispatcher, which takes over the application's event slots while at least
// one instance exists and calls the instances newest first, down to the handler the application had
// before; an instance whose Chained is off ends the walk.
//
// Events: activation and deactivation of the application, exceptions, idle, every event that
// reaches the application (OnMessage, which may handle it), and changes of the focused control
// and of the active window.
#pragma once

#include "components/controls/WindowHook.h"
#include "platform/Component.h"

#include <exception>
#include <functional>

namespace kx {

class TAppEvents : public TComponent {
    Q_OBJECT
public:
    explicit TAppEvents(TComponent* owner);
    ~TAppEvents() override;

    // When false, dispatch stops after this component.
    bool Chained = true;

    // The distance in pixels a mouse must move before a drag starts (the application's setting).
    int GetMouseDragThreshold() const;
    void SetMouseDragThreshold(int value);

    std::function<void(TComponent*)> OnActivate;
    std::function<void(TComponent*)> OnDeactivate;
    // When no handler at all takes an exception, the application shows it.
    std::function<void(TComponent*, const std::exception&)> OnException;
    // Called when the event loop has nothing left to do; setting done to false asks for another call.
    std::function<void(TComponent*, bool& done)> OnIdle;
    // Every event of the application; handled keeps it from its receiver.
    std::function<void(TMessage& msg, bool& handled)> OnMessage;
    std::function<void(TComponent*)> OnActiveControlChange;
    std::function<void(TComponent*)> OnActiveFormChange;

    void Loaded() override;

private:
    int FMouseDragThreshold = 5;
};

} // namespace kx
