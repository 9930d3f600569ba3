// What the collection pass remembers between passes: the size and modification time of each
// candidate file it saw but did not take, so that a file is taken only once it has stopped
// changing; the files that their writer was seen to close (or that were moved in whole), which
// count as complete at once; the names already reported as unusable, so that each is logged once;
// and, per folder, how it looked when it was last read, so that a folder whose names have not
// changed since is not read again. What a pass no longer sees is forgotten at its end; the memory
// follows the folders' contents.
#pragma once

#include "platform/core/Files.h"

#include <cstdint>
#include <map>
#include <string>

namespace kx {

class CollectionWatch {
public:
    // A new pass begins; `now` is the wall-clock time in nanoseconds since 1970.
    void BeginPass(int64_t nowNs);
    // True when the file has stopped changing: its writer was seen to close it (and it is not
    // empty), its modification time lies at least one interval back, or the last pass saw it with
    // the same size and time. The file counts as seen.
    bool Settled(const std::string& path, int64_t size, int64_t modifiedNs, int64_t intervalNs);
    // The file's writer closed it after writing, or it was moved into its folder whole.
    void MarkCompleted(const std::string& path);
    // The file was made anew or went away: an earlier completion no longer holds.
    void MarkChanged(const std::string& path);
    // True the first time a name is reported (the caller logs it then); it counts as seen.
    bool FirstNotice(const std::string& path);
    // True when the name was reported as unusable and still is.
    bool Noticed(const std::string& path) const { return FNoticed.count(path) != 0; }

    // True when the folder's names are as they were when a pass last read it, and that pass left
    // nothing in it for a later pass (a file still being written, a file that could not be
    // locked). The folder counts as visited.
    bool FolderUnchanged(const std::string& folder, const TFolderStamp& stamp);
    // True when a pass read the folder and left nothing in it for a later pass; whether its
    // names changed since is the caller's to know. The folder counts as visited.
    bool FolderSettled(const std::string& folder);
    // The same asked between passes: the folder does not count as visited.
    bool FolderLeftSettled(const std::string& folder) const;
    // A pass read the folder's names; stamp was taken before. Only the times of a folder on a
    // local file system show every change.
    void FolderRead(const std::string& folder, const TFolderStamp& stamp, bool local);
    // A file of the folder waits for a later pass.
    void FolderPending(const std::string& folder);
    // Forgets every folder: the next pass reads them all (the patterns or printers changed).
    void ForgetFolders() { FFolders.clear(); }

    // Forgets what this pass did not see.
    void EndPass();

    std::size_t Remembered() const {
        return FSeen.size() + FNoticed.size() + FCompleted.size() + FFolders.size();
    }

private:
    struct TState {
        int64_t Size = 0;
        int64_t ModifiedNs = 0;
        bool SeenThisPass = false;
    };
    struct TMark {
        uint64_t Pass = 0; // the pass that was last begun when the mark was made
        bool Seen = false;
    };
    struct TFolderState {
        TFolderStamp Stamp;
        bool Trusted = false; // a local folder whose times were old enough to show any later change
        bool Pending = false;
        bool Visited = false;
        uint64_t ReadPass = 0; // the pass that last read its names
    };
    std::map<std::string, TState> FSeen;
    std::map<std::string, bool> FNoticed; // path -> seen in this pass
    std::map<std::string, TMark> FCompleted;
    std::map<std::string, TFolderState> FFolders;
    int64_t FNowNs = 0;
    uint64_t FPass = 0;
};

} // namespace kx
