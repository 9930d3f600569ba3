#include "server/CollectionWatch.h"

namespace kx {

namespace {

// A folder's times tick coarsely (a timer tick, or whole seconds on some file systems): a name
// that comes within the same tick as the time read leaves the time as it was. A time is trusted
// to show later changes only when it lies this far behind the moment the folder was read.
constexpr int64_t TrustAfterNs = 2'000'000'000;

} // namespace

void CollectionWatch::BeginPass(int64_t nowNs) {
    FNowNs = nowNs;
    ++FPass;
    for (auto& [path, state] : FSeen)
        state.SeenThisPass = false;
    for (auto& [path, seen] : FNoticed)
        seen = false;
    for (auto& [path, mark] : FCompleted)
        mark.Seen = false;
    for (auto& [folder, state] : FFolders)
        state.Visited = false;
}

bool CollectionWatch::Settled(const std::string& path, int64_t size, int64_t modifiedNs, int64_t intervalNs) {
    // The writer closed the file: it is complete. An empty file may be a name made ahead of its
    // content, and waits like any other.
    if (const auto mark = FCompleted.find(path); mark != FCompleted.end()) {
        mark->second.Seen = true;
        if (size > 0) {
            FSeen.erase(path);
            return true;
        }
    }
    // A write changes the modification time: a file untouched for a whole interval is complete.
    if (modifiedNs <= FNowNs - intervalNs) {
        FSeen.erase(path);
        return true;
    }
    auto [it, added] = FSeen.try_emplace(path);
    TState& state = it->second;
    const bool unchanged = !added && state.Size == size && state.ModifiedNs == modifiedNs;
    state = TState{size, modifiedNs, true};
    if (unchanged)
        FSeen.erase(it);
    return unchanged;
}

void CollectionWatch::MarkCompleted(const std::string& path) {
    FCompleted[path] = TMark{FPass, false};
}

void CollectionWatch::MarkChanged(const std::string& path) {
    FCompleted.erase(path);
}

bool CollectionWatch::FirstNotice(const std::string& path) {
    auto [it, added] = FNoticed.try_emplace(path, true);
    it->second = true;
    return added;
}

bool CollectionWatch::FolderUnchanged(const std::string& folder, const TFolderStamp& stamp) {
    const auto found = FFolders.find(folder);
    if (found == FFolders.end())
        return false;
    TFolderState& state = found->second;
    state.Visited = true;
    return state.Trusted && !state.Pending && state.Stamp == stamp;
}

bool CollectionWatch::FolderSettled(const std::string& folder) {
    const auto found = FFolders.find(folder);
    if (found == FFolders.end())
        return false;
    found->second.Visited = true;
    return !found->second.Pending;
}

bool CollectionWatch::FolderLeftSettled(const std::string& folder) const {
    const auto found = FFolders.find(folder);
    return found != FFolders.end() && !found->second.Pending;
}

void CollectionWatch::FolderRead(const std::string& folder, const TFolderStamp& stamp, bool local) {
    TFolderState& state = FFolders[folder];
    state.Stamp = stamp;
    state.Trusted =
        local && stamp.ModifiedNs <= FNowNs - TrustAfterNs && stamp.ChangedNs <= FNowNs - TrustAfterNs;
    state.Pending = false;
    state.Visited = true;
    state.ReadPass = FPass;
}

void CollectionWatch::FolderPending(const std::string& folder) {
    FFolders[folder].Pending = true;
}

void CollectionWatch::EndPass() {
    std::erase_if(FSeen, [](const auto& entry) { return !entry.second.SeenThisPass; });
    // A name is forgotten once a pass read its folder and did not find it; a folder left alone
    // as unchanged keeps what was noticed in it, so that nothing is logged twice.
    std::erase_if(FNoticed, [this](const auto& entry) {
        if (entry.second)
            return false;
        const auto slash = entry.first.rfind('/');
        const auto folder =
            FFolders.find(slash == std::string::npos ? std::string() : entry.first.substr(0, slash + 1));
        return folder == FFolders.end() || folder->second.ReadPass == FPass;
    });
    // A completion made while this pass ran waits for the next one.
    std::erase_if(FCompleted,
                  [this](const auto& entry) { return !entry.second.Seen && entry.second.Pass < FPass; });
    std::erase_if(FFolders, [](const auto& entry) { return !entry.second.Visited; });
}

} // namespace kx
