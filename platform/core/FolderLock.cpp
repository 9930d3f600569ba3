#include "platform/core/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kx {

namespace {

// The locks this process holds, by folder; a lock goes when its last holder lets it go. A second
// lock of the same folder in this process would be refused by the kernel like another process's.
std::mutex LocksMutex;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<TFolderLock>>& Locks() {
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<TFolderLock>> locks;
    return locks;
}

std::string LockFilePath(const std::string& folder) {
    if (folder.empty())
        return TFolderLock::LockFileName;
    return folder + (folder.back() == '/' ? "" : "/") + TFolderLock::LockFileName;
}

} // namespace

std::shared_ptr<TFolderLock> TFolderLock::Take(const std::string& folder, int& error,
                                               const std::string& holder) {
    error = 0;
    const std::string path = LockFilePath(folder);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A folder this process may not write into: the lock file another made there serves as well.
    if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = EINVAL;
        ::close(fd);
        return nullptr;
    }
    const std::lock_guard<std::mutex> guard(LocksMutex);
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    if (const std::shared_ptr<TFolderLock> held = Locks()[key].lock()) {
        ::close(fd);
        return held;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        error = errno == EAGAIN ? EWOULDBLOCK : errno;
        ::close(fd);
        return nullptr;
    }
    std::shared_ptr<TFolderLock> lock(new TFolderLock(fd, st.st_dev, st.st_ino));
    if (!holder.empty() && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
        char before[4096];
        const ssize_t got = ::pread(fd, before, sizeof before, 0);
        if (got > 0)
            lock->FPreviousHolder.assign(before, std::size_t(got));
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t put = ::pwrite(fd, holder.data(), holder.size(), 0);
        }
    }
    Locks()[key] = lock;
    return lock;
}

TFolderLock::~TFolderLock() {
    const std::lock_guard<std::mutex> guard(LocksMutex);
    const auto found = Locks().find({FDevice, FInode});
    if (found != Locks().end() && found->second.expired())
        Locks().erase(found);
    ::close(FFd); // the kernel lets the lock go with its last descriptor
}

bool TFolderLock::Covers(const std::string& folder) const {
    struct stat st {};
    return ::lstat(LockFilePath(folder).c_str(), &st) == 0 && st.st_dev == FDevice && st.st_ino == FInode;
}

TFolderLock::TIdentity TFolderLock::LockFileIdentity(const std::string& folder) {
    struct stat st {};
    if (::lstat(LockFilePath(folder).c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

} // namespace kx
