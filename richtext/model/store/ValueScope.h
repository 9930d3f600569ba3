// Sets a variable for a scope and gives it its former value back, also when an error passes: the
// engine's flags and copy sources that hold only while an operation runs.
#pragma once

namespace kx {

template <class T> class TValueScope {
public:
    TValueScope(T& value, T scoped) : FValue(value), FSaved(value) { value = scoped; }
    TValueScope(const TValueScope&) = delete;
    TValueScope& operator=(const TValueScope&) = delete;
    ~TValueScope() { FValue = FSaved; }

private:
    T& FValue;
    T FSaved;
};

} // namespace kx
