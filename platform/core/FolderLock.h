// A lock on a folder that one process holds at a time: a server holds the folders it serves, so
// that a second server that would serve one of them can tell. The kernel releases the lock when
// the holding process ends, however it ends, so a crash never leaves a folder locked out. Inside
// one process a folder has one lock, however many holders share it.
//
// The lock is taken on a hidden file of the folder (LockFileName), made when missing, not on the
// folder itself: the logs lock a folder for each line they append, and must not wait for a lock
// that is held for as long as a server runs.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace kx {

class TFolderLock {
public:
    static constexpr const char* LockFileName = ".kestrelix.lock";

    // The lock of the folder for this process: the one this process holds already, or a new one.
    // nullptr when it cannot be had; error then tells why: EWOULDBLOCK when another process holds
    // it, else why it could not be taken (a folder that is not there, a read-only folder without
    // the lock file, a file system that has no such locks). A holder's name, when given, is written
    // into the lock file once it is taken, so that the next holder can tell whose it was before.
    static std::shared_ptr<TFolderLock> Take(const std::string& folder, int& error,
                                             const std::string& holder = {});
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // True while the folder holds the lock file that is locked (not another folder or lock file
    // put in its place).
    bool Covers(const std::string& folder) const;

    // Which file the folder's lock file is now (device and inode; zeros when there is none), so
    // that a server refused by one lock file can tell later whether the lock it takes is on the
    // same file (its holder let it go) or on a new one (the file was removed or replaced).
    struct TIdentity {
        dev_t Device = 0;
        ino_t Inode = 0;
        bool operator==(const TIdentity&) const = default;
    };
    static TIdentity LockFileIdentity(const std::string& folder);
    TIdentity Identity() const { return {FDevice, FInode}; }
    // The name the holder before this one wrote (empty when none did, or the lock file cannot be
    // written); read as this process took the lock.
    const std::string& PreviousHolder() const { return FPreviousHolder; }

private:
    TFolderLock(int fd, dev_t device, ino_t inode) : FFd(fd), FDevice(device), FInode(inode) {}
    int FFd;
    dev_t FDevice;
    ino_t FInode;
    std::string FPreviousHolder;
};

} // namespace kx
