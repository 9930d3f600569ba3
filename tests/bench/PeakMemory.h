// The peak resident memory of this process, for measuring what one step costs: reset the peak,
// run the step, read the peak again.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace kx::test {

// The peak resident memory since the last reset, in kilobytes (0 where the system keeps none).
inline long PeakKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Makes the peak the present resident memory.
inline void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace kx::test
