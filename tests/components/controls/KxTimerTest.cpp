#include "components/controls/KxTimer.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace kx;

namespace {

// Runs the event loop for the given time.
void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs the event loop until the condition holds; false when only a hang would keep it from it.
bool PumpUntil(const std::function<bool()>& condition) {
    return kx::test::WaitUntil(
        condition, kx::test::ServerStillMs, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); },
        std::chrono::milliseconds(1));
}

} // namespace

TEST(KxTimer, IntervalZeroNeverFiresInEitherMode) {
    for (bool threaded : {true, false}) {
        TKxTimer timer(nullptr);
        timer.SetThreaded(threaded);
        timer.SetInterval(0);
        int count = 0;
        timer.SetOnTimer([&](TComponent* sender) {
            EXPECT_EQ(sender, &timer);
            ++count;
        });
        Pump(150);
        EXPECT_EQ(count, 0) << threaded;
        timer.SetInterval(20);
        EXPECT_TRUE(PumpUntil([&] { return count > 0; })) << threaded;
        // Clearing the handler stops it; assigning it again restarts it.
        timer.SetOnTimer(nullptr);
        Pump(30);
        const int stopped = count;
        Pump(100);
        EXPECT_EQ(count, stopped);
        timer.SetOnTimer([&](TComponent*) { ++count; });
        timer.SetEnabled(false);
        Pump(100);
        EXPECT_EQ(count, stopped);
    }
}

TEST(KxTimer, SwitchingModesDoesNotFireTwice) {
    TKxTimer timer(nullptr);
    timer.SetInterval(400);
    int count = 0;
    timer.SetOnTimer([&](TComponent*) { ++count; });
    // Let the worker queue firings that the user-interface thread has not run yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The queued firings were dropped by the switch: the first one is the window timer's, a whole
    // interval later, and alone; switched back, the worker's first one is too.
    QElapsedTimer clock;
    for (const bool threaded : {false, true}) {
        const int before = count;
        timer.SetThreaded(threaded);
        clock.start();
        ASSERT_TRUE(PumpUntil([&] { return count > before; })) << threaded;
        EXPECT_GE(clock.elapsed(), 360) << threaded;
        EXPECT_EQ(count, before + 1) << threaded;
    }
    EXPECT_TRUE(PumpUntil([&] { return count >= 3; }));
}

TEST(KxTimer, UnsynchronisedFiringRunsOnTheWorker) {
    TKxTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(5);
    std::atomic<int> count{0};
    std::atomic<bool> onWorker{true};
    const auto uiThread = std::this_thread::get_id();
    timer.SetOnTimer([&](TComponent*) {
        if (std::this_thread::get_id() == uiThread)
            onWorker = false;
        ++count;
    });
    EXPECT_TRUE(kx::test::WaitUntil([&] { return count.load() > 0; }));
    EXPECT_TRUE(onWorker.load());
}

// Destroying a running timer must neither race with the worker nor run a queued firing later
// (checked under ThreadSanitizer in the thread-sanitizer build).
TEST(KxTimer, DestroyedWhileRunning) {
    std::atomic<int> count{0};
    for (int round = 0; round < 20; ++round) {
        auto timer = std::make_unique<TKxTimer>(nullptr);
        timer->SetSyncEvent(round % 2 == 0);
        timer->SetInterval(1);
        timer->SetOnTimer([&](TComponent*) { ++count; });
        // Destroyed once it fired, with more firings on their way.
        const int before = count;
        ASSERT_TRUE(PumpUntil([&] { return count > before; })) << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        timer.reset();
        const int after = count;
        Pump(10);
        EXPECT_EQ(count.load(), after);
    }
    EXPECT_GT(count.load(), 0);
}
