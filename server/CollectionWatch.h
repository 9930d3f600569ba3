// What the collection pass remembers between passes about the files it saw but did not take: the
// size and modification time of each candidate, so that a file is taken only once it has stopped
// changing, and the names already reported as unusable, so that each is logged once. Entries of
// files that are gone are forgotten at the end of a pass; the memory follows the folders' contents.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kx {

class CollectionWatch {
public:
    // A new pass begins; `now` is the wall-clock time in nanoseconds since 1970.
    void BeginPass(int64_t nowNs);
    // True when the file has stopped changing: its modification time lies at least one interval
    // back, or the last pass saw it with the same size and time. The file counts as seen.
    bool Settled(const std::string& path, int64_t size, int64_t modifiedNs, int64_t intervalNs);
    // True the first time a name is reported (the caller logs it then); it counts as seen.
    bool FirstNotice(const std::string& path);
    // Forgets what this pass did not see.
    void EndPass();

    std::size_t Remembered() const { return FSeen.size() + FNoticed.size(); }

private:
    struct TState {
        int64_t Size = 0;
        int64_t ModifiedNs = 0;
        bool SeenThisPass = false;
    };
    std::map<std::string, TState> FSeen;
    std::map<std::string, bool> FNoticed; // path -> seen in this pass
    int64_t FNowNs = 0;
};

} // namespace kx
