/*
 * Tests the folder monitor's behaviour against a real temporary directory, driving the Qt event
 * loop so file-system notifications and delay timers can fire. Pump spends a fixed time in the
 * loop, while PumpUntil returns as soon as a condition holds. The tests cover one report per burst
 * of changes after the delay, reporting without a delay, sub-folders, a missing folder, a rejected
 * filter and activation held back while loading.
 */
#include "components/controls/FolderMonitor.h"

#include "components/controls/VclUtils.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace kx;

namespace {

// Sleeps 1 ms between passes so the loop does not spin, and returns only after the full time has
// elapsed.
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
    // The wait is bounded by test::ServerStillMs, and events are processed for up to 5 ms on each
    // try.
    return test::WaitUntil(
        condition, test::ServerStillMs, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); },
        std::chrono::milliseconds(1));
}

} // namespace

TEST(FolderMonitor, OneChangePerBurstAfterTheDelay) {
    test::TempDir dir;
    TKxFolderMonitor monitor(nullptr);
    int count = 0;
    QElapsedTimer clock;
    qint64 firedAt = -1;
    monitor.OnChange = [&](TComponent* sender) {
        EXPECT_EQ(sender, &monitor);
        ++count;
        firedAt = clock.elapsed();
    };
    monitor.SetFolderName(dir.Path().string());
    monitor.SetDelayTime(300);
    monitor.SetActive(true);
    ASSERT_TRUE(monitor.GetActive());
    // The clock starts before the ten writes, so firedAt counts from the start of the burst.
    clock.start();
    for (int i = 0; i < 10; ++i)
        test::WriteFileBytes(dir / ("f" + std::to_string(i)), "x");
    // 150 ms is half of the 300 ms delay, so nothing may have been reported yet.
    Pump(150);
    EXPECT_EQ(count, 0);
    // Once, after the delay, and not again within another delay.
    ASSERT_TRUE(PumpUntil([&] { return count > 0; }));
    // Allows 20 ms below the 300 ms delay, measured from before the first write.
    EXPECT_GE(firedAt, 280);
    // A second full delay with no further report shows that the whole burst collapsed into one
    // call.
    Pump(300);
    EXPECT_EQ(count, 1);

    // Without a delay every notification is reported; sub-folders are watched too.
    monitor.SetDelayTime(0);
    // The delay is changed while the monitor is active; creating a directory must count as a
    // change by itself.
    std::filesystem::create_directory(dir.Path() / "sub");
    EXPECT_TRUE(PumpUntil([&] { return count > 1; }));
    const int before = count;
    test::WriteFileBytes(dir / "sub/inner", "y");
    EXPECT_TRUE(PumpUntil([&] { return count > before; }));

    // After deactivation, a write followed by 100 ms of pumping must leave the count unchanged.
    monitor.SetActive(false);
    EXPECT_FALSE(monitor.GetActive());
    const int stopped = count;
    test::WriteFileBytes(dir / "after", "z");
    Pump(100);
    EXPECT_EQ(count, stopped);
}

TEST(FolderMonitor, MissingFolderStaysSilentAndInactive) {
    test::TempDir dir;
    TKxFolderMonitor monitor(nullptr);
    int count = 0;
    monitor.OnChange = [&](TComponent*) { ++count; };
    monitor.SetActive(true); // no folder name
    EXPECT_FALSE(monitor.GetActive());
    // The path names a folder that does not exist yet.
    monitor.SetFolderName(dir / "missing");
    monitor.SetActive(true);
    // Creating the folder afterwards does not start watching it, so the count stays 0.
    EXPECT_FALSE(monitor.GetActive());
    std::filesystem::create_directory(dir.Path() / "missing");
    test::WriteFileBytes(dir / "missing/x", "x");
    Pump(100);
    EXPECT_EQ(count, 0);
}

TEST(FolderMonitor, RefusedFilterKeepsTheOldOne) {
    test::TempDir dir;
    TKxFolderMonitor monitor(nullptr);
    int count = 0;
    monitor.OnChange = [&](TComponent*) { ++count; };
    monitor.SetFolderName(dir.Path().string());
    monitor.SetActive(true);
    // A zero filter is refused with EWin32Error, and the monitor stays active with the filter it
    // had from construction.
    EXPECT_THROW(monitor.SetFilter(0), EWin32Error);
    EXPECT_TRUE(monitor.GetActive());
    EXPECT_EQ(monitor.GetFilter(), fnFileName | fnDirName | fnSize | fnLastWrite);
    test::WriteFileBytes(dir / "x", "x");
    Pump(100);
    EXPECT_GT(count, 0);
}

TEST(FolderMonitor, ActivationWhileLoadingWaitsForLoaded) {
    test::TempDir dir;
    TKxFolderMonitor monitor(nullptr);
    // While the component is loading, SetActive only records the request, and Loaded carries it
    // out.
    monitor.SetComponentState(csLoading);
    monitor.SetFolderName(dir.Path().string());
    monitor.SetActive(true);
    EXPECT_FALSE(monitor.GetActive());
    monitor.Loaded();
    EXPECT_TRUE(monitor.GetActive());
}
