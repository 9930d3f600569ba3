/*
 * Watches a folder through inotify on a worker thread and turns each batch of matching events into
 * a call of OnChange on the user-interface thread. TNotifyThread owns the inotify and eventfd
 * descriptors, a map from watch descriptors to folder paths, and a shared TChangeTarget. The
 * worker posts closures that hold only a weak pointer to that target, so a closure that runs after
 * the thread object is gone does nothing. The component rebuilds the thread through ResetThread
 * whenever the folder, subtree flag or filter changes. Notified either fires Changed at once or
 * starts a single-shot timer that collapses a burst into one call.
 */
#include "components/controls/FolderMonitor.h"

#include "components/controls/FileUtils.h"
#include "components/controls/MainThreadQueue.h"
#include "components/controls/VclUtils.h"

#include <QTimer>

#include <cerrno>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace kx {

namespace {

// Both name kinds share the create, delete and move events, and fnLastWrite adds IN_CLOSE_WRITE on
// top of IN_MODIFY. A filter holding only bits not tested here gives 0, which the thread
// constructor refuses with EINVAL.
uint32_t InotifyMask(TFileChangeFilters filter) {
    uint32_t mask = 0;
    if (filter & (fnFileName | fnDirName))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (filter & (fnAttributes | fnSecurity))
        mask |= IN_ATTRIB;
    if (filter & fnSize)
        mask |= IN_MODIFY;
    if (filter & fnLastWrite)
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filter & fnLastAccess)
        mask |= IN_ACCESS;
    if (filter & fnCreation)
        mask |= IN_CREATE;
    return mask;
}

// Events are checked against the filter, not the mask, because the mask is shared between kinds. A
// file created under a watch set up for fnDirName alone still arrives, and is dropped here because
// IN_ISDIR is clear and fnFileName is absent.
bool Matches(const inotify_event& e, TFileChangeFilters filter) {
    const bool dir = (e.mask & IN_ISDIR) != 0;
    if ((e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) &&
        (filter & (dir ? fnDirName : fnFileName)))
        return true;
    if ((e.mask & IN_CREATE) && (filter & fnCreation))
        return true;
    if ((e.mask & IN_ATTRIB) && (filter & (fnAttributes | fnSecurity)))
        return true;
    if ((e.mask & IN_MODIFY) && (filter & (fnSize | fnLastWrite)))
        return true;
    if ((e.mask & IN_CLOSE_WRITE) && (filter & fnLastWrite))
        return true;
    if ((e.mask & IN_ACCESS) && (filter & fnLastAccess))
        return true;
    // A queue overflow means events were lost, so it counts as a change whatever the filter.
    return (e.mask & IN_Q_OVERFLOW) != 0;
}

// Where a notification goes: read and cleared on the user-interface thread only.
struct TChangeTarget {
    TKxFolderMonitor* Monitor = nullptr;
    std::function<void()> Notify;
};

} // namespace

// Waits on the inotify descriptor and on a wake-up descriptor; each batch of matching events is
// one notification, handed to the user-interface thread by a queued call.
class TKxFolderMonitor::TNotifyThread {
public:
    // The constructor does not throw. Each failing step stores its errno in FError and returns,
    // leaving later descriptors at -1 and no thread started, so callers must check Error(). The
    // watches are added before the thread starts, so FFolders is filled on this thread before
    // Execute can touch it.
    TNotifyThread(const std::string& folder, bool subtree, TFileChangeFilters filter)
        : FSubtree(subtree), FFilter(filter), FTarget(std::make_shared<TChangeTarget>()) {
        FInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FInotify < 0) {
            FError = errno;
            return;
        }
        FMask = InotifyMask(filter);
        if (FMask == 0) {
            FError = EINVAL; // nothing to watch: refused as the system refuses an empty filter
            return;
        }
        if (!AddWatch(folder)) {
            FError = errno;
            return;
        }
        if (FSubtree)
            AddSubfolders(folder);
        FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (FWake < 0) {
            FError = errno;
            return;
        }
        // Started last, once both descriptors it polls are valid.
        FThread = std::thread([this] { Execute(); });
    }

    ~TNotifyThread() {
        // Cleared on the user-interface thread, so any closure that is already queued and runs
        // from now on finds no Notify to call.
        FTarget->Notify = nullptr;
        StopWaiting();
        if (FThread.joinable())
            FThread.join(); // it wakes at once
        // The descriptors are closed only after the join, so the worker never polls or reads a
        // closed descriptor.
        DoTerminate();
    }

    // Wakes the thread from its wait; it then ends.
    void StopWaiting() {
        if (FWake < 0)
            return;
        const uint64_t one = 1;
        // Adding 1 to the eventfd counter makes it readable, which poll in Execute sees as fds[1]
        // being ready.
        [[maybe_unused]] const ssize_t written = ::write(FWake, &one, sizeof one);
    }

    int Error() const { return FError; }
    void SetChange(std::function<void()> notify) { FTarget->Notify = std::move(notify); }

private:
    // Closes the notification and the wake-up descriptors, once the thread has ended.
    void DoTerminate() {
        if (FInotify >= 0)
            ::close(FInotify);
        FInotify = -1;
        if (FWake >= 0)
            ::close(FWake);
        FWake = -1;
    }

    bool AddWatch(const std::string& folder) {
        // IN_ONLYDIR makes the call fail for anything that is not a directory. Each watch
        // descriptor is mapped to its path so that later events can build the paths of new
        // subfolders.
        const int wd = ::inotify_add_watch(FInotify, folder.c_str(), FMask | IN_ONLYDIR);
        if (wd < 0)
            return false;
        FFolders[wd] = folder;
        return true;
    }

    void AddSubfolders(const std::string& folder) {
        // Any error ends the walk without being reported, so a folder that cannot be read leaves
        // the rest of the subtree unwatched. Symbolic links to folders get no watch.
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error))
                AddWatch(it->path().string());
        }
    }

    void Execute() {
        // Each event is a fixed header followed by e->len bytes of name; the buffer is aligned for
        // the header so events can be read in place.
        alignas(inotify_event) char buffer[16384];
        pollfd fds[2] = {{FInotify, POLLIN, 0}, {FWake, POLLIN, 0}};
        for (;;) {
            // Waits with no timeout. An interrupted wait is retried, and any other poll error ends
            // the thread.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // A wake-up ends the thread even when events are pending; those events are dropped.
            if (fds[1].revents != 0)
                return;
            if (fds[0].revents & (POLLERR | POLLNVAL))
                return;
            bool changed = false;
            // The descriptor is non-blocking, so this loop drains every queued event until read
            // fails. A whole batch gives one DoChange: three files created between two polls
            // produce one notification.
            for (;;) {
                const ssize_t got = ::read(FInotify, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                for (ssize_t pos = 0; pos + ssize_t(sizeof(inotify_event)) <= got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + pos);
                    // Skips the header and its name, e.g. a 16-byte header with len 16 advances
                    // pos by 32.
                    pos += ssize_t(sizeof(inotify_event)) + e->len;
                    if (Matches(*e, FFilter))
                        changed = true;
                    // A folder created in the tree or moved into it needs its own watch. Walking
                    // it with AddSubfolders also catches folders made inside it before that watch
                    // existed.
                    if (FSubtree && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) &&
                        e->len > 0) {
                        const auto folder = FFolders.find(e->wd);
                        if (folder != FFolders.end()) {
                            const std::string path = folder->second + "/" + e->name;
                            AddWatch(path);
                            AddSubfolders(path);
                        }
                    }
                    // IN_IGNORED arrives when a watch goes away, e.g. when its folder is deleted,
                    // so its descriptor is forgotten.
                    if (e->mask & IN_IGNORED)
                        FFolders.erase(e->wd);
                }
            }
            if (changed)
                DoChange();
        }
    }

    void DoChange() {
        // Only a weak pointer crosses to the user-interface thread, so the closure locks to null
        // once the thread object is destroyed.
        const std::weak_ptr<TChangeTarget> weak = FTarget;
        TMainThreadQueue::Post([weak] {
            const auto target = weak.lock();
            if (target && target->Notify)
                target->Notify();
        });
    }

    bool FSubtree;
    TFileChangeFilters FFilter;
    uint32_t FMask = 0;
    int FInotify = -1;
    int FWake = -1;
    int FError = 0;
    std::map<int, std::string> FFolders; // watch descriptor to folder, worker thread only after start
    std::shared_ptr<TChangeTarget> FTarget;
    std::thread FThread;
};

// Called on the constructing thread, before any worker exists that could post to the queue.
TKxFolderMonitor::TKxFolderMonitor(TComponent* owner) : TComponent(owner) {
    TMainThreadQueue::Prepare();
}

TKxFolderMonitor::~TKxFolderMonitor() {
    Destroying();
    // The handler is dropped before the thread is freed, so a notification still in flight during
    // destruction reaches no user code.
    OnChange = nullptr;
    FreeThread();
    delete FDelayTimer;
}

bool TKxFolderMonitor::GetActive() const {
    return FThread != nullptr;
}

void TKxFolderMonitor::SetActive(bool value) {
    // While the component is being read, only a request to activate is remembered. Loaded carries
    // it out once the folder and filter are known, so the thread is built once, with the final
    // settings. A false value while loading is ignored.
    if (ComponentState() & csLoading) {
        if (value)
            FPendingActive = true;
        return;
    }
    if (value != GetActive())
        ResetThread(value);
}

uint32_t TKxFolderMonitor::GetDelayTime() const {
    // While a burst is being collected, the pending timer's interval is reported.
    return FDelayTimer ? static_cast<uint32_t>(FDelayTimer->interval()) : FDelayTime;
}

void TKxFolderMonitor::SetDelayTime(uint32_t value) {
    // Setting 0 while a burst is pending deletes the timer, and that burst's OnChange is not
    // fired.
    if (FDelayTimer) {
        if (value != 0) {
            FDelayTimer->setInterval(static_cast<int>(value));
        } else {
            delete FDelayTimer;
            FDelayTimer = nullptr;
        }
    }
    FDelayTime = value;
}

void TKxFolderMonitor::SetFilter(TFileChangeFilters value) {
    if (value == FFilter)
        return;
    // If the new filter cannot be watched (for instance its mask is empty and the thread fails
    // with EINVAL), the old filter is restored and its thread rebuilt before the first error is
    // rethrown. A failure of that rebuild is swallowed, leaving the monitor inactive.
    const bool wasActive = GetActive();
    const TFileChangeFilters old = FFilter;
    FFilter = value;
    try {
        ResetThread(wasActive);
    } catch (...) {
        FFilter = old;
        if (wasActive) {
            try {
                ResetThread(true);
            } catch (...) {
            }
        }
        throw;
    }
}

void TKxFolderMonitor::SetFolderName(const std::string& value) {
    if (value == FFolderName)
        return;
    FFolderName = value;
    // Keeps the current activity, so renaming the folder of an inactive monitor starts nothing.
    ResetThread(GetActive());
}

void TKxFolderMonitor::SetMonitorSubtree(bool value) {
    if (value == FMonitorSubtree)
        return;
    FMonitorSubtree = value;
    ResetThread(GetActive());
}

void TKxFolderMonitor::Loaded() {
    TComponent::Loaded();
    if (FPendingActive) {
        FPendingActive = false;
        SetActive(true);
    }
}

void TKxFolderMonitor::Changed() {
    if (OnChange)
        OnChange(this);
}

void TKxFolderMonitor::FreeThread() {
    // Resetting the pointer runs the thread destructor, which wakes and joins the worker before
    // returning.
    FThread.reset();
}

std::unique_ptr<TKxFolderMonitor::TNotifyThread>
TKxFolderMonitor::CreateNotifyThread(const std::string& folder, bool subtree, TFileChangeFilters filter) {
    auto thread = std::make_unique<TNotifyThread>(folder, subtree, filter);
    // The error is read before the object is destroyed. No worker was started, so the reset has
    // nothing to join.
    if (thread->Error() != 0) {
        const int error = thread->Error();
        thread.reset();
        RaiseWin32Error(error);
    }
    return thread;
}

void TKxFolderMonitor::ResetThread(bool active) {
    FreeThread();
    // The old thread is always freed first. A missing folder leaves the monitor inactive without
    // an error.
    if (!active || !DirExists(FFolderName))
        return;
    std::unique_ptr<TNotifyThread> thread = CreateNotifyThread(FFolderName, FMonitorSubtree, FFilter);
    // This is captured as a raw pointer. That holds because the thread is owned by this component
    // and freed in its destructor.
    thread->SetChange([this] { Notified(); });
    FThread = std::move(thread);
}

void TKxFolderMonitor::Notified() {
    // With FDelayTime 200, the first notification creates a 200 ms single-shot timer. Later ones
    // return at the check below until it fires, and then OnChange runs once.
    if (FDelayTime == 0) {
        Changed();
        return;
    }
    if (FDelayTimer)
        return; // a burst is already being collected
    FDelayTimer = new QTimer();
    FDelayTimer->setSingleShot(true);
    FDelayTimer->setInterval(static_cast<int>(FDelayTime));
    QObject::connect(FDelayTimer, &QTimer::timeout, this, [this] {
        // deleteLater is used because the timer is still emitting this signal. The pointer is
        // cleared before Changed, so a notification that comes during the handler starts a new
        // burst.
        FDelayTimer->deleteLater();
        FDelayTimer = nullptr;
        Changed();
    });
    FDelayTimer->start();
}

} // namespace kx
