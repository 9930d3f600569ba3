#include "components/controls/KxTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
        Pump(200);
        EXPECT_GT(count, 0) << threaded;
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
    timer.SetInterval(100);
    int count = 0;
    timer.SetOnTimer([&](TComponent*) { ++count; });
    // Let the worker queue firings that the user-interface thread has not run yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    timer.SetThreaded(false);
    Pump(50);
    EXPECT_EQ(count, 0); // the queued firings were dropped by the switch
    Pump(100);
    EXPECT_EQ(count, 1); // the window timer, once
    timer.SetThreaded(true);
    Pump(50);
    EXPECT_EQ(count, 1);
    Pump(400);
    EXPECT_GE(count, 3);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(count.load(), 0);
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
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Pump(2);
        timer.reset();
        const int after = count;
        Pump(10);
        EXPECT_EQ(count.load(), after);
    }
    EXPECT_GT(count.load(), 0);
}
