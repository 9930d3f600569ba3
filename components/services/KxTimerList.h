// The timer list: any number of interval events multiplexed over one periodic timer on the
// user-interface thread. The list computes one common period from the intervals of its enabled
// events and, at every tick, fires the events that are due, from the longest interval to the
// shortest. The server's main loop runs on one such list.
//
// All tick arithmetic is on the 32-bit wrapping millisecond tick count (now minus the last firing
// taken as a signed 32-bit difference). The tick source can be replaced, so that a caller (a test)
// drives time by hand; DispatchTimer is what the periodic timer calls at every tick.
#pragma once

#include "platform/core/Component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace kx {

class TKxTimerList;
class TKxTimerEvent;

// Fired with the event (OnTimer) or the list (OnFinish) as sender.
using TTimerNotifyEvent = std::function<void(TComponent* sender)>;
// Fired by the list after every event's own OnTimer, with the list and the event's handle.
using TAllTimersEvent = std::function<void(TComponent* sender, int handle)>;
// Milliseconds, wrapping at 2^32.
using TTickSource = std::function<uint32_t()>;

// The longest period handed to the timer at once; a longer common interval is waited in parts.
constexpr int32_t TimerPeriodCap = 0x7FFFFFFF;

class TKxTimerEvent : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Cycled READ GetCycled WRITE SetCycled)
    Q_PROPERTY(int RepeatCount READ GetRepeatCount WRITE SetRepeatCount)
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)
    Q_PROPERTY(int Interval READ GetInterval WRITE SetInterval)
public:
    explicit TKxTimerEvent(TComponent* owner);
    // An event that goes leaves its list first.
    ~TKxTimerEvent() override;

    bool GetCycled() const { return FCycled; }
    void SetCycled(bool value) { FCycled = value; }
    int GetRepeatCount() const { return FRepeatCount; }
    // At least 1 for an event that is not cycled; a count already reached disables the event.
    void SetRepeatCount(int value);
    bool GetEnabled() const { return FEnabled; }
    // Enabling restarts the firing count and the period, and makes the list recompute its timer.
    void SetEnabled(bool value);
    int GetInterval() const { return FInterval; }
    // Makes the list recompute its timer (the list is not re-sorted).
    void SetInterval(int value);
    int GetAsSeconds() const { return FInterval / 1000; }
    void SetAsSeconds(int value) { SetInterval(value * 1000); }

    int FireCount() const { return FFireCount; }
    int Handle() const { return FHandle; }
    uint32_t LastFireTick() const { return FLastFireTick; }
    TKxTimerList* OwningList() const { return FOwningList; }

    // Stored form descriptions keep the events as children of their list.
    bool HasParent() const { return true; }
    TComponent* GetParentComponent() const;
    // Leaves the former list and, when the parent is a timer list, joins it.
    void SetParentComponent(TComponent* parent);

    TTimerNotifyEvent OnTimer;

private:
    friend class TKxTimerList;
    uint32_t CurrentTick() const;

    bool FCycled = true;
    int FRepeatCount = 0;
    bool FEnabled = true;
    int FInterval = 1000;
    int FFireCount = 0;
    int FHandle = -1;
    uint32_t FLastFireTick = 0;
    TKxTimerList* FOwningList = nullptr;
};

class TKxTimerList : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ GetActive WRITE SetActive)
public:
    explicit TKxTimerList(TComponent* owner);
    // Notifies nobody: stops, then frees the events that are not already going.
    ~TKxTimerList() override;

    bool GetActive() const { return FActive; }
    void SetActive(bool value);
    void Activate() { SetActive(true); }
    // Does nothing while the list is being loaded from its stored description.
    void Deactivate();

    virtual int NextHandle();
    // Creates an event owned by the list's owner, with this handler, interval and cycling, and
    // appends it; returns its handle.
    virtual int Add(TTimerNotifyEvent onTimer, int interval, bool cycled);
    // Appends an existing event; returns the handle given to it.
    int AddItem(TKxTimerEvent* event);
    // Removes and frees the event with this handle; an unknown handle is ignored.
    virtual void Delete(int handle);
    void RemoveItem(TKxTimerEvent* event);
    // Removes every event, last first, freeing each one that is not already being destroyed.
    void Clear();

    int ItemIndexByHandle(int handle) const;
    TKxTimerEvent* ItemByHandle(int handle) const;
    int GetCount() const { return static_cast<int>(FEvents.size()); }
    int GetEnabledCount() const;
    // The events in firing order reversed: sorted by interval on activation and on adding.
    TKxTimerEvent* Events(int index) const;

    // Hands every event to the stored-description writer, as the list's children.
    void GetChildren(const std::function<void(TComponent*)>& proc) const;

    // The period of the timer (0 when no enabled event has a positive interval) and the part of a
    // longer period still to wait.
    int32_t CommonInterval() const { return FCommonInterval; }
    int32_t CarriedRest() const { return FCarriedRest; }
    // Whether the list holds its timer object (it does while active) and whether it is running.
    bool HasTimerWindow() const { return FTimerWindow != nullptr; }
    bool TimerRunning() const;
    // The period the timer was last started with.
    int32_t TimerPeriod() const { return FTimerPeriod; }

    // Replaces the millisecond tick source (GetTickCount by default); an empty function restores it.
    void SetTickSource(TTickSource source);
    uint32_t CurrentTick() const;

    // One tick of the timer: fires the due events. Exceptions of the handlers go to the
    // application object; the list goes on.
    void DispatchTimer();

    TTimerNotifyEvent OnFinish;
    TAllTimersEvent OnTimers;

protected:
    // The event Add appends: a new event owned by the list's owner (the form), not by the list.
    virtual TKxTimerEvent* CreateNewEvent();
    // Fires the event's OnTimer, then the list's OnTimers.
    virtual void DoTimer(TKxTimerEvent* event);

private:
    friend class TKxTimerEvent;
    void CalculateInterval(uint32_t now);
    void UpdateTimer();
    void Sort();
    bool ProcessEvents();
    void CreateTimerWindow();
    void DestroyTimerWindow();
    bool Designing() const { return ComponentState() & csDesigning; }

    std::vector<TKxTimerEvent*> FEvents;
    bool FActive = false;
    std::unique_ptr<QTimer> FTimerWindow;
    int32_t FCommonInterval = 0;
    int32_t FCarriedRest = 0;
    int32_t FTimerPeriod = 0;
    int FLastHandle = 0;
    int FDispatching = 0;
    TTickSource FTickSource;
};

} // namespace kx
