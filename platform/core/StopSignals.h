// The stop signals (SIGTERM from a service manager or a shutdown, SIGINT from an interrupted run
// command, SIGHUP from a closed terminal) end the program through its event loop, SIGINT and SIGHUP
// unless the program was started with them ignored (nohup, a service manager): the handler only
// notes the stop and wakes the loop through a pipe, which then calls the owner's handler. Long work
// (a layout, a conversion by an outside program) asks StopRequested at the points where it can give
// up, so that a stop ends the program within seconds.
#pragma once

#include <functional>

class QSocketNotifier;

namespace kx {

class TStopSignals {
public:
    // Catches the stop signals from now on: a stop is noted, and waits for the event loop. Needs
    // no application object, so that a stop during start-up is caught as well.
    static void Catch();
    // Catches the stop signals (when Catch was not called); onStop runs in the event loop once a
    // stop came (also one that came before), once however many come. Needs the application
    // object. One instance a process.
    explicit TStopSignals(std::function<void()> onStop);
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    std::function<void()> FOnStop;
    QSocketNotifier* FNotifier = nullptr;
};

// Whether a stop signal came (async-signal-safe to ask, from any thread).
bool StopRequested();

} // namespace kx
