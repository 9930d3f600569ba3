// A timer component that fires OnTimer either from a worker thread that sleeps for the interval
// (threaded mode, the default) or from an ordinary Qt timer (window mode). In threaded mode the
// event is by default handed to the user-interface thread (SyncEvent), so handlers need not be
// thread-safe. The properties are set from the user-interface thread only.
#pragma once

#include "platform/core/Component.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace kx {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TKxTimer : public TComponent {
    Q_OBJECT
public:
    explicit TKxTimer(TComponent* owner);
    ~TKxTimer() override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Milliseconds between firings; 0 stops the timer.
    uint32_t GetInterval() const { return FInterval; }
    void SetInterval(uint32_t value);
    bool GetSyncEvent() const { return FSyncEvent; }
    void SetSyncEvent(bool value);
    bool GetThreaded() const { return FThreaded; }
    void SetThreaded(bool value);
    // Applied to the worker thread as far as the system allows (raising it needs privileges).
    TThreadPriority GetThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority value);
    // Without a handler the timer does not run.
    const std::function<void(TComponent*)>& GetOnTimer() const { return FOnTimer; }
    void SetOnTimer(std::function<void(TComponent*)> value);

    // Runs method on the user-interface thread and waits for it; called there, it runs at once.
    void Synchronize(const std::function<void()>& method);

protected:
    // Fires OnTimer while enabled and not being destroyed.
    virtual void Timer();

private:
    struct TShared;
    void UpdateTimer();
    void WorkerLoop();
    void FireQueued(uint64_t generation);
    void FireSafely();

    std::atomic<bool> FEnabled{true};
    std::atomic<bool> FSyncEvent{true};
    uint32_t FInterval = 1000;
    bool FThreaded = true;
    TThreadPriority FThreadPriority = tpNormal;
    std::function<void(TComponent*)> FOnTimer;
    QTimer* FWindowTimer = nullptr;
    std::shared_ptr<TShared> FShared;
};

} // namespace kx
