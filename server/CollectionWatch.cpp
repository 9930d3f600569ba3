#include "server/CollectionWatch.h"

namespace kx {

void CollectionWatch::BeginPass(int64_t nowNs) {
    FNowNs = nowNs;
    for (auto& [path, state] : FSeen)
        state.SeenThisPass = false;
    for (auto& [path, seen] : FNoticed)
        seen = false;
}

bool CollectionWatch::Settled(const std::string& path, int64_t size, int64_t modifiedNs, int64_t intervalNs) {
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

bool CollectionWatch::FirstNotice(const std::string& path) {
    auto [it, added] = FNoticed.try_emplace(path, true);
    it->second = true;
    return added;
}

void CollectionWatch::EndPass() {
    std::erase_if(FSeen, [](const auto& entry) { return !entry.second.SeenThisPass; });
    std::erase_if(FNoticed, [](const auto& entry) { return !entry.second; });
}

} // namespace kx
