/*
 * Runs a worker thread for the timer's whole life, whether or not it is used. UpdateTimer works
 * out whether the timer should run and bumps Generation on every call. In threaded mode the worker
 * sleeps for Interval, then either posts a generation-stamped FireQueued through TMainThreadQueue
 * or calls OnTimer itself under FireMutex. In window mode a QTimer calls FireSafely instead. The
 * destructor clears the handler, stops and joins the worker, then clears Owner so that firings
 * still queued do nothing.
 */
#include "components/controls/KxTimer.h"

#include "components/controls/MainThreadQueue.h"
#include "components/controls/VclUtils.h"
#include "platform/core/Application.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace kx {

// State shared with the worker thread and with firings queued for the user-interface thread.
// Owner is written and read on the user-interface thread only; the rest under Mutex.
struct TKxTimer::TShared {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Running = false;
    bool Terminated = false;
    uint32_t Interval = 1000;
    int Nice = 0;
    // Bumped by every update, so that a firing queued before a change never runs after it.
    uint64_t Generation = 0;
    // Held while OnTimer runs on the worker thread, and by the setters of the handler.
    std::mutex FireMutex;
    TKxTimer* Owner = nullptr;
    std::thread Worker;
};

namespace {

// Maps the priority to a niceness, where a lower value means a higher priority: tpIdle gives 19,
// tpNormal 0 and tpTimeCritical -20. The enum value is used directly as the array index.
int NiceOf(TThreadPriority priority) {
    static const int values[] = {19, 10, 5, 0, -5, -10, -20};
    return values[priority];
}

// Without an application object, every thread counts as the user-interface thread, so Synchronize
// runs the method directly.
bool OnUserInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

TKxTimer::TKxTimer(TComponent* owner) : TComponent(owner), FShared(std::make_shared<TShared>()) {
    TMainThreadQueue::Prepare();
    FShared->Owner = this;
    // The worker starts at once but waits until UpdateTimer sets Running. The constructor never
    // calls UpdateTimer, so the timer stays idle until a setter does.
    FShared->Worker = std::thread([this] { WorkerLoop(); });
}

TKxTimer::~TKxTimer() {
    Destroying();
    FEnabled = false;
    {
        // Taking FireMutex waits for any OnTimer call running on the worker to return, so the
        // handler is already gone before the thread is told to stop.
        std::lock_guard<std::mutex> fire(FShared->FireMutex);
        FOnTimer = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Terminated = true;
        // Bumping Generation ends the worker's interval wait and also voids firings that are
        // already queued.
        ++FShared->Generation;
    }
    FShared->Wake.notify_all();
    // The worker wakes at once; it only takes longer when OnTimer is running on it.
    if (FShared->Worker.joinable())
        FShared->Worker.join();
    FShared->Owner = nullptr; // firings still queued find no timer
    delete FWindowTimer;
    FWindowTimer = nullptr;
}

void TKxTimer::SetEnabled(bool value) {
    if (value == FEnabled)
        return;
    FEnabled = value;
    UpdateTimer();
}

void TKxTimer::SetInterval(uint32_t value) {
    if (value == FInterval)
        return;
    FInterval = value;
    UpdateTimer();
}

void TKxTimer::SetSyncEvent(bool value) {
    // No UpdateTimer is needed here, because the worker reads this atomic at each expiry.
    FSyncEvent = value;
}

void TKxTimer::SetThreaded(bool value) {
    if (value == FThreaded)
        return;
    FThreaded = value;
    UpdateTimer();
}

void TKxTimer::SetThreadPriority(TThreadPriority value) {
    if (value == FThreadPriority)
        return;
    FThreadPriority = value;
    if (FThreaded)
        UpdateTimer();
}

void TKxTimer::SetOnTimer(std::function<void(TComponent*)> value) {
    // Only gaining or losing a handler changes whether the timer runs. Replacing one handler with
    // another just swaps it under FireMutex.
    const bool changed = static_cast<bool>(value) != static_cast<bool>(FOnTimer);
    {
        std::lock_guard<std::mutex> fire(FShared->FireMutex);
        FOnTimer = std::move(value);
    }
    if (changed)
        UpdateTimer();
}

void TKxTimer::UpdateTimer() {
    // For example, an Interval of 0 or no handler makes run false, which stops the QTimer or sends
    // the worker back into its untimed wait.
    const bool run = FInterval != 0 && FEnabled && FOnTimer && !(ComponentState() & csDestroying);
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        ++FShared->Generation;
        FShared->Interval = FInterval;
        // Running is set only in threaded mode, so in window mode the worker stays asleep.
        FShared->Running = FThreaded && run;
        if (FThreaded && run)
            FShared->Nice = NiceOf(FThreadPriority);
    }
    FShared->Wake.notify_all();
    if (FThreaded) {
        delete FWindowTimer;
        FWindowTimer = nullptr;
        return;
    }
    if (FWindowTimer == nullptr) {
        FWindowTimer = new QTimer();
        QObject::connect(FWindowTimer, &QTimer::timeout, this, [this] { FireSafely(); });
    }
    FWindowTimer->stop();
    if (run) {
        // QTimer takes an int, so larger intervals are capped: 4,000,000,000 ms becomes INT32_MAX.
        FWindowTimer->start(static_cast<int>(std::min<uint32_t>(FInterval, INT32_MAX)));
        if (!FWindowTimer->isActive())
            throw EOutOfResources(ResStr("Not enough timers available"));
    }
}

void TKxTimer::Timer() {
    // This is checked again at fire time because a queued firing or a timeout can arrive after the
    // timer was disabled.
    if (FEnabled && !(ComponentState() & csDestroying) && FOnTimer)
        FOnTimer(this);
}

void TKxTimer::FireSafely() {
    try {
        Timer();
    } catch (const std::exception& e) {
        Application()->HandleException(e);
    }
}

void TKxTimer::FireQueued(uint64_t generation) {
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        // A firing posted at generation 5 is dropped if any setter has since moved Generation to
        // 6.
        if (generation != FShared->Generation || FShared->Terminated)
            return;
    }
    FireSafely();
}

void TKxTimer::Synchronize(const std::function<void()>& method) {
    if (OnUserInterfaceThread())
        method();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), method, Qt::BlockingQueuedConnection);
}

void TKxTimer::WorkerLoop() {
    const std::shared_ptr<TShared> shared = FShared;
    int nice = 0;
    std::unique_lock<std::mutex> lock(shared->Mutex);
    while (!shared->Terminated) {
        if (!shared->Running) {
            shared->Wake.wait(lock, [&] { return shared->Terminated || shared->Running; });
            continue;
        }
        if (shared->Nice != nice) {
            nice = shared->Nice;
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice); // refused without privileges
        }
        // If the wait ends because Generation changed or Terminated was set, the loop starts over,
        // so a new interval is counted again from zero.
        const uint64_t generation = shared->Generation;
        const bool changed = shared->Wake.wait_for(lock, std::chrono::milliseconds(shared->Interval), [&] {
            return shared->Terminated || shared->Generation != generation;
        });
        if (changed || !FEnabled)
            continue;
        if (FSyncEvent) {
            const std::weak_ptr<TShared> weak = shared;
            // The posted call holds only a weak pointer and the generation, not the timer, so it
            // checks through Owner that the timer still exists.
            TMainThreadQueue::Post([weak, generation] {
                const std::shared_ptr<TShared> s = weak.lock();
                if (s && s->Owner)
                    s->Owner->FireQueued(generation);
            });
            continue;
        }
        // Unsynchronised: OnTimer runs here; the destructor waits for it through FireMutex and join.
        lock.unlock();
        // The shared mutex was released before this point, so setters are not held up by a running
        // handler; FireMutex alone guards the handler.
        try {
            std::lock_guard<std::mutex> fire(shared->FireMutex);
            if (FEnabled && FOnTimer)
                FOnTimer(this);
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            // Shown on the user-interface thread by the application object.
            const std::string message = e.what();
            // The message is copied out because the exception object does not outlive the catch
            // block.
            TMainThreadQueue::Post([message] { Application()->HandleException(Exception(message)); });
        }
        lock.lock();
    }
}

} // namespace kx
