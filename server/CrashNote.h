// What a crash leaves in the job journal: a handler of the fault signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) appends one line, made before the work it names began, to the journal, and then
// lets the signal end the process as it would have without the handler. Only async-signal-safe
// calls run in the handler: it opens the journal by its path (a journal rewritten meanwhile is
// the one the path names), writes the line and closes it.
#pragma once

#include <string>

namespace kx {

class CrashNote {
public:
    // Catches the fault signals from now on, on a stack of their own (a stack overflow is a
    // crash too).
    static void Install();
    // The line a crash from now on appends to the journal at the path; lines too long to be kept
    // are not armed.
    static void Arm(const std::string& journal, const std::string& line);
    // No crash is noted from now on.
    static void Disarm();
};

} // namespace kx
