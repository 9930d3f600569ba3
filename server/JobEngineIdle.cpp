// The main loop's sleep. An idle server that ticks every second only to find nothing still wakes
// the machine every second; so while no pass has work the timer list stops, and the server waits
// for the folder watch, a command or the next collection pass that is due.
#include "server/JobEngine.h"

#include "components/services/KxTimerList.h"
#include "components/services/PZListModel.h"
#include "platform/core/Application.h"
#include "server/CollectionWatch.h"
#include "server/FolderWatch.h"
#include "server/SettingsLL.h"

#include <QTimer>

#include <algorithm>

namespace kx {

namespace {

// A sleep never ends sooner than one tick of the main loop would come.
constexpr std::chrono::milliseconds ShortestSleep{1000};

} // namespace

void JobEngine::HoldTimers() {
    FAsleep = false;
    if (FWakeTimer)
        FWakeTimer->stop();
    FTimerList->SetActive(false);
}

void JobEngine::ReactivateTimers() {
    FAsleep = false;
    if (FWakeTimer)
        FWakeTimer->stop();
    if (!FPaused)
        FTimerList->SetActive(true);
}

void JobEngine::WakeUp() {
    if (FAsleep)
        ReactivateTimers();
}

void JobEngine::QueueSleepCheck() {
    if (FSleepCheckQueued || !FStarted)
        return;
    FSleepCheckQueued = true;
    // After the tick: the events still to fire in it may find work.
    QTimer::singleShot(0, FComponents.get(), [this] {
        FSleepCheckQueued = false;
        SleepWhenIdle();
    });
}

void JobEngine::SleepWhenIdle() {
    if (FAsleep)
        return;
    const auto span = SleepSpan();
    if (!span)
        return;
    if (!FWakeTimer) {
        FWakeTimer = new QTimer(FComponents.get());
        FWakeTimer->setSingleShot(true);
        // A coarse timer may end the sleep early, before the pass it was for is due.
        FWakeTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(FWakeTimer, &QTimer::timeout, FWakeTimer, [this] {
            ReactivateTimers();
            if (!FMonitorFolders->GetEnabled())
                return; // no pass polls
            try {
                MonitorFoldersTimer();
            } catch (const std::exception& e) {
                Application()->HandleException(e);
            }
        });
    }
    FTimerList->SetActive(false);
    FAsleep = true;
    FWakeTimer->start(*span);
}

std::optional<std::chrono::milliseconds> JobEngine::SleepSpan() const {
    // A pass runs or waits to run, a folder asked for one, a command waits for the end of a pass,
    // a job waits for the scheduler's answer, the settings are being edited.
    if (!FStarted || FPaused || Busy() || FSettingsOpen || FWakePending || FCollectionQueued ||
        FPrintingQueued || !FDeferred.empty() || !FRemoveRequested.empty() || !FSubmitted.empty())
        return std::nullopt;
    if (OnNeedsTicks && OnNeedsTicks())
        return std::nullopt;
    // Every row but a paused one is work for the printing pass: to print, or to try again.
    for (int i = 0; i < FJobs->Count(); ++i)
        if (ItemToItemPart((*FJobs)[i], 4) != "Paused")
            return std::nullopt;

    // The folders the watch cannot vouch for are polled at the poll interval; so are those that
    // hold a file still changing, the e-mail intake, which takes one message per pass, and the
    // folders another server serves, which this one takes over once that one ended.
    bool polled = !FFolderWatch || !FFolderWatch->Available() || !FFolderWatch->Complete() ||
                  FFoldersChanged || !FRefusedFolders.empty();
    DynString value;
    for (QLinkEntry* e = FProfiles->First(); e && !polled; e = e->NextEntry()) {
        const auto& profile = *static_cast<const SettingsLLEntry*>(e);
        std::string folder = profile.GetField(sfFolder, value);
        if (!folder.empty() && folder.back() != PathDelim)
            folder += PathDelim;
        profile.GetField(sfMailEnabled, value);
        polled = value.ToBool() || !FFolderWatch->Quiet(folder) || !FWatch->FolderLeftSettled(folder);
    }
    const auto now = std::chrono::steady_clock::now();
    auto due = FLastCollection + std::chrono::milliseconds(FMonitorFolders->GetInterval());
    if (!polled)
        due = std::max(due, FLastQuietCheck + std::chrono::milliseconds(Waits.QuietFolderCheck));
    return std::max(ShortestSleep, std::chrono::ceil<std::chrono::milliseconds>(due - now));
}

} // namespace kx
