// The single-instance guard. The program-wide check takes a lock named after the application in
// the user's runtime folder, whatever the program folder, and writes its process id and program
// folder into the lock file; a later start finds it taken, can tell which instance runs, asks it
// over a local socket to show itself and ends. The guard component on the running instance's main
// window answers those requests.
#pragma once

#include "platform/core/Component.h"

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace kx {

// The application's default title: the executable's file name without folder, cut at its first
// ".", with every character after the first in lower case.
std::string DefaultApplicationTitle();
// The folder of the lock and the socket: $XDG_RUNTIME_DIR, else a private folder of the user under
// the temporary folder.
std::string InstanceRuntimeFolder();

class TPreviousInstance {
public:
    // The one object of the process.
    static TPreviousInstance& Instance();
    ~TPreviousInstance();

    // The start-up check, done once: takes the lock of the name (the default title when empty).
    // A lock held by a process that no longer runs is taken over. A lock that cannot be made at all
    // (a runtime folder on a read-only disk) counts as if no other instance were running, and
    // LockFailure says why.
    void Check(const std::string& name = {});
    bool Checked() const { return FChecked; }
    bool PreviousInstanceFound() const { return FPreviousInstanceFound; }
    // Why the check could not take the lock for another reason than a running instance, as the
    // system says it ("Read-only file system"); empty when it took it or found another instance.
    const std::string& LockFailure() const { return FLockFailure; }
    const std::string& Name() const { return FName; }
    std::string LockPath() const;
    std::string SocketPath() const;
    // Which instance holds the lock, as its lock file names it (the holder writes its process id
    // and program folder there once it has the lock): "process N, program folder F", as much of
    // it as the file tells, empty when it names no running process.
    std::string Holder() const;
    // Gives the lock up (the running instance at its end).
    void Release();

private:
    TPreviousInstance() = default;
    // The lock file, locked (flock) while this instance runs: the kernel lets go of it when the
    // process ends, however it ends. -1 when this process holds no lock.
    int FLockFd = -1;
    std::string FName;
    std::string FLockFailure;
    bool FChecked = false;
    bool FPreviousInstanceFound = false;
};

// Runs the start-up check when it has not run and tells whether another instance runs.
bool PreviousInstanceFound();

class TOneInstance : public TComponent {
    Q_OBJECT
public:
    // With a previous instance found, the hand-over: the running instance is asked to show itself
    // and this application ends its message loop. In the instance that holds the lock, the guard
    // listens for later starts.
    explicit TOneInstance(TComponent* owner);
    ~TOneInstance() override;

    // Asks the running instance to show itself; true when it answered within the time.
    static bool HandOver(int timeoutMs = 5000);
    bool Listening() const { return FServer != nullptr; }

    // The running instance: a later start asks it to show its main window.
    std::function<void()> OnShowRequest;

private:
    void Answer();
    std::unique_ptr<QLocalServer> FServer;
};

} // namespace kx
