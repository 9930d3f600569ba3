// A file system mounted by a test for as long as the object lives: a small tmpfs (a disk that
// fills up, another file system to move across) or a read-only bind mount of a folder (a folder
// that even root cannot write). Mounting needs root; a test asks Available() and skips
// otherwise. The mount goes with the object on every way out of the test.
#pragma once

#include "support/TestSupport.h"

#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace kx::test {

class TempMount {
public:
    // Why mounting cannot work here, or empty.
    static std::string Unavailable() { return ::geteuid() == 0 ? "" : "mounting needs root"; }

    // A tmpfs of sizeKb kilobytes at a new folder.
    static TempMount Tmpfs(int sizeKb) {
        TempMount m;
        const std::string options = "size=" + std::to_string(sizeKb) + "k,mode=0777";
        m.FMounted = ::mount("tmpfs", m.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
        return m;
    }
    // The folder given, seen read-only at a new folder.
    static TempMount ReadOnlyView(const std::string& folder) {
        TempMount m;
        m.FMounted = ::mount(folder.c_str(), m.Path().c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (m.FMounted &&
            ::mount(nullptr, m.Path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            ::umount2(m.Path().c_str(), MNT_DETACH);
            m.FMounted = false;
        }
        return m;
    }

    TempMount(TempMount&& other) noexcept : FDir(std::move(other.FDir)), FMounted(other.FMounted) {
        other.FMounted = false;
    }
    ~TempMount() {
        if (FMounted)
            ::umount2(Path().c_str(), MNT_DETACH);
    }
    TempMount& operator=(TempMount&&) = delete;

    bool Mounted() const { return FMounted; }
    std::string Path() const { return FDir->Path().string(); }
    std::string operator/(const std::string& name) const { return (FDir->Path() / name).string(); }

private:
    TempMount() : FDir(std::make_unique<TempDir>()) {}
    std::unique_ptr<TempDir> FDir;
    bool FMounted = false;
};

} // namespace kx::test
