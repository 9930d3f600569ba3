// The try ... finally of the class library: a clean-up step that runs when its scope ends, whether
// the scope ends normally or by an exception. The step must not throw (it runs in a destructor);
// a clean-up that can fail stays a catch that rethrows.
#pragma once

#include <utility>

namespace kx {

template <class F> class TFinally {
public:
    explicit TFinally(F f) : FF(std::move(f)) {}
    ~TFinally() { FF(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    F FF;
};

} // namespace kx
