// Watches the collection folders through the kernel's file notifications (inotify). The
// notifications are read on the user-interface thread's event loop, so no other thread touches
// the server's data: each one that matters is handed to OnFile, and OnWake asks for a collection
// pass when a file was finished in a folder (its writer closed it, or it was moved in) or when
// notifications were lost. A folder that cannot be watched (it does not exist yet, the kernel's
// limit of watches is reached) is tried again on the next call of Watch; the polling pass
// collects from it meanwhile.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QSocketNotifier;

namespace kx {

enum class TFolderEvent {
    Completed, // closed after writing, or moved in whole
    Changed,   // made anew, removed or moved away
};

class FolderWatch {
public:
    // ignoredPart: names holding it are the server's own (locked files) and are not reported.
    explicit FolderWatch(std::string ignoredPart);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the system gives no notifications at all.
    bool Available() const { return FFd >= 0; }
    // Watches exactly these folders from now on (each with a trailing '/').
    void Watch(const std::vector<std::string>& folders);
    // True while every folder asked for is watched: none was missing or has gone since.
    bool Complete() const { return FWatches.size() == FWanted; }
    // Reads the notifications waiting now, so that a pass that follows sees them.
    void Drain();
    bool Watching(const std::string& folder) const { return FWatches.count(folder) != 0; }
    // The folder's names are about to be read: from now on any change to them is reported.
    // Only for a watched folder on a local file system (elsewhere the kernel sees only this
    // machine's changes).
    void MarkRead(const std::string& folder);
    // True while no notification came for the folder since it was marked as read, and none was
    // lost: its names are as they were read.
    bool Quiet(const std::string& folder) const { return FQuiet.count(folder) != 0; }

    std::function<void(const std::string& path, TFolderEvent event)> OnFile;
    std::function<void()> OnWake;
    // Any other notification for a watched folder: its names are no longer as they were read.
    std::function<void()> OnChange;

private:
    void Remove(const std::string& folder);

    std::string FIgnoredPart;
    int FFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::map<std::string, int> FWatches; // folder -> watch descriptor
    std::map<int, std::string> FFolders; // watch descriptor -> folder
    std::set<std::string> FQuiet;        // folders read since their last notification
    size_t FWanted = 0;
};

} // namespace kx
