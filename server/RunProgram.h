// Starting outside programs for the server: an argument list, never a shell, and the exit status
// known, so that a program that refuses its work is an error and not a success.
#pragma once

#include "platform/core/Exception.h"

#include <string>
#include <vector>

namespace kx {

class RunProgram {
public:
    // The path as the program should be given it (Linux has no short form: the path itself).
    static std::string GetShortPath(const std::string& path);
    // Runs the program and waits up to timeoutMs for it to end. Raises EOSError when it cannot be
    // started, does not end in time or exits with a status other than 0 (its output in the message).
    static void Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 60000);
};

} // namespace kx
