// The peak resident memory of this process, for measuring what one step costs: reset the peak,
// run the step, read the peak again.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace kx::test {

// A "Vm...:" line of the process's status in kilobytes (0 where the system has none).
inline long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return 0;
}

// The peak resident memory since the last reset, in kilobytes (0 where the system keeps none).
inline long PeakKb() {
    return StatusKb("VmHWM");
}

// Makes the peak the present resident memory; false where the system does not let it.
inline bool ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return PeakKb() <= StatusKb("VmRSS") + 1024;
}

} // namespace kx::test
