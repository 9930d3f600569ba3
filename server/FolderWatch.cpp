/*
 * Turns the kernel's inotify events on the collection folders into callbacks. Watch keeps FWatches
 * and FFolders as mirror maps between a folder and its watch descriptor. Drain, run by the socket
 * notifier whenever the descriptor is readable, reads all waiting events, clears the quiet mark of
 * each folder concerned, reports file names through OnFile, and ends with at most one OnWake or
 * OnChange call. MarkRead sets the quiet mark that Drain clears. When inotify_init1 fails, FFd
 * stays negative and Watch and Drain return at once.
 */
#include "server/FolderWatch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace kx {

namespace {

// IN_ONLYDIR makes adding a watch fail for a path that is not a folder, and IN_EXCL_UNLINK drops
// events for names already unlinked.
constexpr uint32_t WatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                               IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

} // namespace

FolderWatch::FolderWatch(std::string ignoredPart) : FIgnoredPart(std::move(ignoredPart)) {
    // Non-blocking, so Drain's read loop ends with an error once the queue is empty instead of
    // stalling the event loop.
    FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0)
        return; // no notifications: the polling pass does all the work
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

FolderWatch::~FolderWatch() {
    FNotifier.reset();
    if (FFd >= 0)
        ::close(FFd);
}

void FolderWatch::Watch(const std::vector<std::string>& folders) {
    if (FFd < 0)
        return;
    const std::set<std::string> wanted(folders.begin(), folders.end());
    // Counts distinct folders, so Complete compares it with FWatches: with three wanted and one
    // missing, 2 != 3 until a later call adds it.
    FWanted = wanted.size();
    // Collected first because Remove erases from FWatches, which would invalidate the loop's
    // iterator.
    std::vector<std::string> gone;
    for (const auto& [folder, wd] : FWatches)
        if (!wanted.count(folder))
            gone.push_back(folder);
    for (const std::string& folder : gone)
        Remove(folder);
    for (const std::string& folder : wanted) {
        if (FWatches.count(folder))
            continue;
        const int wd = ::inotify_add_watch(FFd, folder.c_str(), WatchMask);
        if (wd < 0)
            continue; // tried again with the next call
        // Two names of one folder share its watch; the later name is the one reported.
        if (const auto old = FFolders.find(wd); old != FFolders.end()) {
            FQuiet.erase(old->second);
            FWatches.erase(old->second);
        }
        FWatches[folder] = wd;
        FFolders[wd] = folder;
    }
}

void FolderWatch::Remove(const std::string& folder) {
    const auto found = FWatches.find(folder);
    if (found == FWatches.end())
        return;
    ::inotify_rm_watch(FFd, found->second);
    FFolders.erase(found->second);
    FWatches.erase(found);
    FQuiet.erase(folder);
}

void FolderWatch::MarkRead(const std::string& folder) {
    if (Watching(folder))
        FQuiet.insert(folder);
}

void FolderWatch::Drain() {
    if (FFd < 0)
        return;
    // Each event is a header followed by len name bytes, so records vary in length and need the
    // header's alignment.
    alignas(inotify_event) char buffer[16384];
    bool wake = false;
    bool changed = false;
    while (true) {
        const ssize_t got = ::read(FFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // A header is read only when all of it lies inside what was read.
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                wake = true; // notifications were lost: a pass looks at everything
                FQuiet.clear();
                continue;
            }
            const auto folder = FFolders.find(event->wd);
            if (folder == FFolders.end())
                continue;
            // Any change, the server's own included, has the folder read again.
            FQuiet.erase(folder->second);
            changed = true;
            // The kernel has already dropped this watch, so the maps are erased without
            // inotify_rm_watch; FWatches goes first while the iterator's string is still valid.
            if (event->mask & IN_IGNORED) {
                // The folder went; it is watched again once it is back.
                FWatches.erase(folder->second);
                FFolders.erase(folder);
                continue;
            }
            if (event->mask & IN_MOVE_SELF) {
                // The folder was moved elsewhere: what comes to its name later is another folder.
                const std::string moved = folder->second;
                Remove(moved);
                continue;
            }
            // Events without a name concern the folder itself; events on subfolders are not jobs.
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            const std::string name(event->name);
            if (!FIgnoredPart.empty() && name.find(FIgnoredPart) != std::string::npos)
                continue;
            const bool completed = (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0;
            if (OnFile)
                OnFile(folder->second + name, completed ? TFolderEvent::Completed : TFolderEvent::Changed);
            wake = wake || completed;
        }
    }
    // A wake-up supersedes the plain change notice, so at most one callback runs per Drain.
    if (wake && OnWake)
        OnWake();
    else if (changed && OnChange)
        OnChange();
}

} // namespace kx
