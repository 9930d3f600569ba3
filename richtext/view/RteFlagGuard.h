// Sets one of the engine's marks for the lifetime of the guard and gives it its old value back on
// every way out, so that a layout pass that fails leaves the engine's busy marks as it found them.
#pragma once

namespace kx {

template <class T> class TRteFlagGuard {
public:
    TRteFlagGuard(T& flag, T value) : FFlag(flag), FOld(flag) { flag = value; }
    ~TRteFlagGuard() { FFlag = FOld; }
    TRteFlagGuard(const TRteFlagGuard&) = delete;
    TRteFlagGuard& operator=(const TRteFlagGuard&) = delete;

private:
    T& FFlag;
    T FOld;
};

} // namespace kx
