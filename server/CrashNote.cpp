/*
 * Leaves one prepared line in a journal file when the process dies of a fault signal. Install
 * routes the five signals to NoteCrash on an alternate stack. Arm copies the path and the line
 * into fixed static buffers and sets Armed last; Disarm clears it. The handler claims Armed once,
 * appends the line, then restores the default action and raises the signal again.
 */
#include "server/CrashNote.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kx {

namespace {

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Written only while disarmed, read only by the handler while armed.
char JournalPath[4096];
char NoteLine[8192];
std::size_t NoteLength = 0;
std::atomic<bool> Armed{false};
// The flag is read inside a signal handler, so it must never fall back to a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteCrash(int signal) {
    // Exchanging to false lets only the first fault write the note, even when a second signal
    // interrupts this handler.
    if (Armed.exchange(false)) {
        const int fd = ::open(JournalPath, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            std::size_t done = 0;
            while (done < NoteLength) {
                const ssize_t put = ::write(fd, NoteLine + done, NoteLength - done);
                // A short write continues where it stopped; an error or a zero-byte write ends the
                // note.
                if (put <= 0)
                    break;
                done += std::size_t(put);
            }
            ::close(fd);
        }
    }
    // The default action ends the process with the signal (and its core dump where there is one).
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // The signal stays blocked while its own handler runs, so it is unblocked first, or raise
    // would leave it pending.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
}

} // namespace

void CrashNote::Install() {
    // Static so the stack outlives Install; it is at least 64 KiB even where SIGSTKSZ is smaller.
    static std::vector<char> stack(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = NoteCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const int signal : FaultSignals)
        ::sigaction(signal, &action, nullptr);
}

void CrashNote::Arm(const std::string& journal, const std::string& line) {
    // Disarming first means the handler never reads a half-copied path or line.
    Armed = false;
    // The path needs room for its NUL, which open relies on; the line does not, since NoteLength
    // bounds the write.
    if (journal.size() >= sizeof JournalPath || line.size() > sizeof NoteLine)
        return;
    std::memcpy(JournalPath, journal.c_str(), journal.size() + 1);
    std::memcpy(NoteLine, line.data(), line.size());
    NoteLength = line.size();
    Armed = true;
}

void CrashNote::Disarm() {
    Armed = false;
}

} // namespace kx
