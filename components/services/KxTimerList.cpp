/*
 * Multiplexes many interval events onto one QTimer. Each change to an event (enabling it, setting
 * its interval, adding or removing it) makes the list recompute a common period with
 * CalculateInterval and restart the timer with UpdateTimer. On each timeout, DispatchTimer runs
 * ProcessEvents, which fires the due events from the end of the sorted list and disables
 * non-cycled events once their repeat count is reached. When an event is disabled, the period is
 * recomputed, and when no enabled event is left, the list deactivates. Events hold a back pointer
 * to their list, and both the list and the event clear it on removal, so neither keeps a stale
 * reference.
 */
#include "components/services/KxTimerList.h"

#include "platform/core/Application.h"
#include "platform/core/DateTime.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace kx {

namespace {

// Time since a stamp as a signed 32-bit difference, so that a wrap of the tick count is harmless.
int32_t TicksSince(uint32_t now, uint32_t stamp) {
    // For example, now = 5 and stamp = 0xFFFFFFFB give 10 through the unsigned subtraction, even
    // though the counter wrapped in between.
    return static_cast<int32_t>(now - stamp);
}

// Events fire when at most this many milliseconds of their interval are still to go.
constexpr int64_t FiringTolerance = 50;
// The shortest common period.
constexpr int32_t PeriodFloor = 100;

} // namespace

// ---- TKxTimerEvent ------------------------------------------------------------------------------

TKxTimerEvent::TKxTimerEvent(TComponent* owner) : TComponent(owner), FLastFireTick(GetTickCount()) {}

TKxTimerEvent::~TKxTimerEvent() {
    // The event leaves its list during destruction, so the list keeps no pointer to a freed event.
    Destroying();
    if (FOwningList)
        FOwningList->RemoveItem(this);
}

uint32_t TKxTimerEvent::CurrentTick() const {
    return FOwningList ? FOwningList->CurrentTick() : GetTickCount();
}

void TKxTimerEvent::SetEnabled(bool value) {
    if (value == FEnabled)
        return;
    FEnabled = value;
    // Disabling does not recompute the period: ProcessEvents skips disabled events, and only the
    // list's own checks stop the timer.
    if (!value)
        return; // the timer keeps its period; the event is skipped
    FFireCount = 0;
    // The period is restarted from the current tick, so a re-enabled event waits a full interval
    // before it fires.
    FLastFireTick = CurrentTick();
    if (FOwningList) {
        FOwningList->CalculateInterval(FOwningList->CurrentTick());
        FOwningList->UpdateTimer();
    }
}

void TKxTimerEvent::SetInterval(int value) {
    if (value == FInterval)
        return;
    FInterval = value;
    if (FOwningList) {
        FOwningList->CalculateInterval(FOwningList->CurrentTick());
        FOwningList->UpdateTimer();
    }
}

void TKxTimerEvent::SetRepeatCount(int value) {
    if (value == FRepeatCount)
        return;
    // A non-cycled event is raised to at least 1 fire and a cycled one to at least 0. The disable
    // check uses the clamped value but runs before it is stored.
    value = std::max(value, FCycled ? 0 : 1);
    if (!(ComponentState() & csDesigning) && FEnabled && value <= FFireCount)
        SetEnabled(false);
    FRepeatCount = value;
}

TComponent* TKxTimerEvent::GetParentComponent() const {
    return FOwningList;
}

void TKxTimerEvent::SetParentComponent(TComponent* parent) {
    if (FOwningList)
        FOwningList->RemoveItem(this);
    // When the parent is not a timer list, the event ends up in no list at all.
    if (auto* list = qobject_cast<TKxTimerList*>(parent))
        list->AddItem(this);
}

// ---- TKxTimerList -------------------------------------------------------------------------------

TKxTimerList::TKxTimerList(TComponent* owner) : TComponent(owner) {
    // The static local runs the registration once per program, however many lists are created.
    static const bool registered = [] {
        RegisterClass<TKxTimerEvent>();
        return true;
    }();
    (void)registered;
}

TKxTimerList::~TKxTimerList() {
    // The handlers are cleared first so that Deactivate calls no OnFinish while the list is being
    // destroyed.
    OnFinish = nullptr;
    OnTimers = nullptr;
    Deactivate();
    Clear();
    FTimerWindow.reset();
}

void TKxTimerList::SetTickSource(TTickSource source) {
    FTickSource = std::move(source);
}

uint32_t TKxTimerList::CurrentTick() const {
    return FTickSource ? FTickSource() : GetTickCount();
}

bool TKxTimerList::TimerRunning() const {
    return FTimerWindow && FTimerWindow->isActive();
}

void TKxTimerList::CreateTimerWindow() {
    if (FTimerWindow)
        return;
    FTimerWindow = std::make_unique<QTimer>();
    // A coarse timer may fire up to 5 % early, which would push an event behind its tolerance.
    FTimerWindow->setTimerType(Qt::PreciseTimer);
    // FDispatching counts the depth of timeout calls in progress, so DestroyTimerWindow can tell
    // it is running inside the timer's own signal.
    QObject::connect(FTimerWindow.get(), &QTimer::timeout, this, [this] {
        ++FDispatching;
        DispatchTimer();
        --FDispatching;
    });
}

void TKxTimerList::DestroyTimerWindow() {
    if (!FTimerWindow)
        return;
    FTimerWindow->stop();
    QObject::disconnect(FTimerWindow.get(), nullptr, this, nullptr);
    // A handler may deactivate the list inside the timer's own signal: then Qt frees it afterwards.
    if (FDispatching > 0)
        FTimerWindow.release()->deleteLater();
    else
        FTimerWindow.reset();
}

void TKxTimerList::SetActive(bool value) {
    if (value == FActive)
        return;
    if (Designing()) {
        FActive = value;
        return;
    }
    if (value) {
        CreateTimerWindow();
        const uint32_t now = CurrentTick();
        // On activation, each enabled event is restamped to now, so every period counts from the
        // activation and not from earlier firings.
        for (TKxTimerEvent* event : FEvents)
            if (event->FEnabled)
                event->FLastFireTick = now;
        CalculateInterval(now);
        Sort();
        try {
            UpdateTimer();
        } catch (...) {
            // The list stays inactive; it keeps no timer of a failed activation.
            DestroyTimerWindow();
            FCarriedRest = 0;
            // The exception is rethrown before FActive is set, so the list stays inactive.
            throw;
        }
    } else {
        DestroyTimerWindow();
        // OnFinish is called only on a real change from active to inactive, because an unchanged
        // value returns earlier.
        if (OnFinish)
            OnFinish(this);
    }
    FCarriedRest = 0;
    FActive = value;
}

void TKxTimerList::Deactivate() {
    if (ComponentState() & csLoading)
        return;
    SetActive(false);
}

int TKxTimerList::NextHandle() {
    return ++FLastHandle;
}

TKxTimerEvent* TKxTimerList::CreateNewEvent() {
    // The event's owner is the list's owner, not the list. The list links to it only through
    // FOwningList.
    return new TKxTimerEvent(Owner());
}

int TKxTimerList::Add(TTimerNotifyEvent onTimer, int interval, bool cycled) {
    TKxTimerEvent* event = CreateNewEvent();
    try {
        FEvents.push_back(event);
    } catch (...) {
        // If the push fails, the new event is freed and -1 is returned, and no handle is used up.
        delete event;
        return -1;
    }
    event->FLastFireTick = CurrentTick();
    event->OnTimer = std::move(onTimer);
    // The back pointer is set before SetInterval, so a changed interval already recomputes through
    // this list. SetInterval does nothing when the interval equals the default of 1000.
    event->FOwningList = this;
    // Handles start at 1 and only grow. NextHandle never returns a handle already used by this
    // list.
    event->FHandle = NextHandle();
    event->SetInterval(interval);
    event->FCycled = cycled;
    CalculateInterval(CurrentTick());
    Sort();
    UpdateTimer();
    return event->FHandle;
}

int TKxTimerList::AddItem(TKxTimerEvent* event) {
    if (!event)
        return -1;
    // An event moved from another list leaves that list first and receives a new handle here. Its
    // last firing stamp is kept.
    if (event->FOwningList)
        event->FOwningList->RemoveItem(event);
    FEvents.push_back(event);
    event->FHandle = NextHandle();
    event->FOwningList = this;
    CalculateInterval(CurrentTick());
    Sort();
    UpdateTimer();
    return event->FHandle;
}

void TKxTimerList::Delete(int handle) {
    TKxTimerEvent* event = ItemByHandle(handle);
    if (!event)
        return;
    RemoveItem(event);
    // An event already being destroyed is only unlinked, because its own destructor is already
    // running.
    if (!(event->ComponentState() & csDestroying))
        delete event;
    if (FActive) {
        // The period is recomputed only while active; an inactive list recomputes it on
        // activation.
        CalculateInterval(CurrentTick());
        UpdateTimer();
    }
}

void TKxTimerList::RemoveItem(TKxTimerEvent* event) {
    auto it = std::find(FEvents.begin(), FEvents.end(), event);
    if (it == FEvents.end())
        return;
    FEvents.erase(it);
    event->FOwningList = nullptr;
}

void TKxTimerList::Clear() {
    while (!FEvents.empty()) {
        TKxTimerEvent* event = FEvents.back();
        RemoveItem(event);
        // Events are taken from the back, so each removal erases the last element.
        if (!(event->ComponentState() & csDestroying))
            delete event;
    }
}

int TKxTimerList::ItemIndexByHandle(int handle) const {
    for (size_t i = 0; i < FEvents.size(); ++i)
        if (FEvents[i]->FHandle == handle)
            return static_cast<int>(i);
    return -1;
}

TKxTimerEvent* TKxTimerList::ItemByHandle(int handle) const {
    const int index = ItemIndexByHandle(handle);
    return index < 0 ? nullptr : FEvents[static_cast<size_t>(index)];
}

int TKxTimerList::GetEnabledCount() const {
    return static_cast<int>(
        std::count_if(FEvents.begin(), FEvents.end(), [](const TKxTimerEvent* e) { return e->FEnabled; }));
}

TKxTimerEvent* TKxTimerList::Events(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FEvents[static_cast<size_t>(index)];
}

void TKxTimerList::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TKxTimerEvent* event : FEvents)
        proc(event);
}

// The common period: the shortest interval or time to the next due event, lowered until it
// divides every interval, and never below 100 ms.
void TKxTimerList::CalculateInterval(uint32_t now) {
    if (Designing())
        return;
    if (FEvents.empty()) {
        FCommonInterval = 0;
        return;
    }
    FCarriedRest = 0;
    // The candidate is the smaller of the shortest interval and the shortest remaining wait. For
    // example, an interval of 1000 that fired 700 ms ago gives 300, and an overdue event gives a
    // negative value that the floor raises to 100.
    int64_t candidate = INT32_MAX;
    bool any = false;
    for (const TKxTimerEvent* event : FEvents) {
        if (!event->FEnabled || event->FInterval <= 0)
            continue;
        any = true;
        candidate = std::min<int64_t>(candidate, event->FInterval);
        candidate =
            std::min<int64_t>(candidate, int64_t{event->FInterval} - TicksSince(now, event->FLastFireTick));
    }
    if (candidate < PeriodFloor)
        candidate = PeriodFloor;
    if (!any) {
        FCommonInterval = 0;
        return;
    }
    // Lower the candidate by the first remainder found and scan again, until it divides every
    // positive interval. Intervals of 0 or less have no period to divide.
    bool lowered = true;
    // For example, with intervals 1000 and 1500 and a candidate of 1000: 1500 % 1000 = 500 lowers
    // it to 500, which divides both. With a candidate of 300 and an interval of 1000, the
    // remainder of 100 lowers it to 200. This scan also includes disabled events that have a
    // positive interval.
    while (lowered && candidate > PeriodFloor) {
        lowered = false;
        for (const TKxTimerEvent* event : FEvents) {
            if (event->FInterval <= 0)
                continue;
            const int64_t rest = event->FInterval % candidate;
            if (rest != 0) {
                candidate -= rest;
                lowered = true;
                break;
            }
        }
    }
    if (candidate < PeriodFloor)
        candidate = PeriodFloor;
    FCommonInterval = static_cast<int32_t>(candidate);
}

void TKxTimerList::UpdateTimer() {
    if (Designing())
        return;
    int32_t elapse;
    if (FCommonInterval <= TimerPeriodCap) {
        elapse = FCommonInterval;
    } else {
        const int64_t rest = int64_t{FCommonInterval} - FCarriedRest;
        if (rest <= TimerPeriodCap) {
            elapse = static_cast<int32_t>(rest);
            FCarriedRest = 0;
        } else {
            elapse = TimerPeriodCap;
            FCarriedRest += TimerPeriodCap;
        }
    }
    if (!FTimerWindow)
        return;
    FTimerWindow->stop();
    // With no enabled events the list deactivates, and with a period of 0 the timer is left
    // stopped.
    if (GetEnabledCount() == 0) {
        Deactivate();
    } else if (FCommonInterval > 0) {
        FTimerWindow->start(elapse);
        FTimerPeriod = elapse;
        // A timer that did not start makes the list deactivate and then throw. During activation,
        // SetActive catches the exception and destroys the timer.
        if (!FTimerWindow->isActive()) {
            Deactivate();
            throw EOutOfResources("Not enough timers available");
        }
    }
}

// Stable exchange sort by interval, ascending: events of equal interval keep their order.
void TKxTimerList::Sort() {
    if (Designing())
        return;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        // Each pass swaps only strictly greater neighbours, so equal intervals never change
        // places.
        for (size_t i = 0; i + 1 < FEvents.size(); ++i) {
            if (FEvents[i]->FInterval > FEvents[i + 1]->FInterval) {
                std::swap(FEvents[i], FEvents[i + 1]);
                exchanged = true;
            }
        }
    }
}

bool TKxTimerList::ProcessEvents() {
    if (Designing())
        return false;
    const uint32_t now = CurrentTick();
    bool disabled = false;
    // Handlers may remove events while this runs: the index is kept inside the list.
    for (int i = GetCount() - 1; i >= 0; --i) {
        // A handler that deletes events shrinks the list, and indices past its new end are
        // skipped.
        if (i >= GetCount())
            continue;
        TKxTimerEvent* event = FEvents[static_cast<size_t>(i)];
        if (!event || !event->FEnabled)
            continue;
        // An event fires up to 50 ms early. For example, with an interval of 1000, 950 ms elapsed
        // is enough, but 949 ms is not.
        if (TicksSince(now, event->FLastFireTick) < int64_t{event->FInterval} - FiringTolerance)
            continue;
        event->FLastFireTick = now;
        ++event->FFireCount;
        const bool keep = event->FCycled || event->FFireCount < event->FRepeatCount;
        // For an event that stays enabled this call changes nothing, so its fire count is not
        // reset. A non-cycled event whose count reaches its repeat count is disabled here, yet
        // still fires one last time below.
        event->SetEnabled(keep);
        if (!event->FEnabled)
            disabled = true;
        DoTimer(event);
    }
    return disabled;
}

void TKxTimerList::DoTimer(TKxTimerEvent* event) {
    if (event->OnTimer)
        event->OnTimer(event);
    if (OnTimers)
        OnTimers(this, event->FHandle);
}

void TKxTimerList::DispatchTimer() {
    if (Designing())
        return;
    try {
        // While a longer period is waited in parts, or once the list is inactive, the tick only
        // restarts the timer and no events are fired.
        if (FCarriedRest != 0 || !FActive) {
            UpdateTimer();
            return;
        }
        // The period is recomputed only when some event was disabled during this tick.
        if (ProcessEvents()) {
            if (GetEnabledCount() == 0) {
                Deactivate();
            } else {
                CalculateInterval(CurrentTick());
                UpdateTimer();
            }
        }
    } catch (const std::exception& e) {
        // A handler's exception is passed to the application object, and the timer keeps running.
        Application()->HandleException(e);
    } catch (...) {
        Application()->HandleException(Exception("Unknown exception"));
    }
}

} // namespace kx
