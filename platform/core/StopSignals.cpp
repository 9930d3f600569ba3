#include "platform/core/StopSignals.h"

#include "platform/core/Exception.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace kx {

namespace {

// Lock-free, so that the handler may set it.
std::atomic<bool> Stopping{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int WakePipe[2] = {-1, -1};

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
// Whether the program was started with the signal ignored (nohup, a service manager, a command
// run in the background by a script): a hang-up or an interrupt then stays ignored, as daemons
// keep it. SIGTERM always stops.
bool KeepIgnored[std::size(Signals)] = {};

void NoteStop(int) {
    const int saved = errno;
    Stopping = true;
    const char byte = 1;
    // A full pipe has woken the loop already.
    [[maybe_unused]] const ssize_t put = ::write(WakePipe[1], &byte, 1);
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the work decides where it stops.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Signals); ++i)
        if (!KeepIgnored[i])
            ::sigaction(Signals[i], &action, nullptr);
}

} // namespace

void TStopSignals::Catch() {
    if (WakePipe[0] >= 0)
        return;
    if (::pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw EInvalidOperation("The stop signals cannot be caught: " + std::string(std::strerror(errno)));
    for (std::size_t i = 0; i < std::size(Signals); ++i) {
        struct sigaction current {};
        KeepIgnored[i] = Signals[i] != SIGTERM && ::sigaction(Signals[i], nullptr, &current) == 0 &&
                         current.sa_handler == SIG_IGN;
    }
    SetHandler(NoteStop);
}

TStopSignals::TStopSignals(std::function<void()> onStop) : FOnStop(std::move(onStop)) {
    Catch();
    // A stop that came before the loop runs wakes it once it does: its byte waits in the pipe.
    FNotifier = new QSocketNotifier(WakePipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier, &QSocketNotifier::activated, [this] {
        char bytes[64];
        while (::read(WakePipe[0], bytes, sizeof bytes) > 0) {
        }
        if (!FOnStop)
            return;
        const std::function<void()> onStop = std::move(FOnStop);
        FOnStop = nullptr;
        onStop();
    });
}

TStopSignals::~TStopSignals() {
    SetHandler(SIG_DFL);
    delete FNotifier;
    ::close(WakePipe[0]);
    ::close(WakePipe[1]);
    WakePipe[0] = WakePipe[1] = -1;
}

bool StopRequested() {
    return Stopping.load(std::memory_order_relaxed);
}

} // namespace kx
