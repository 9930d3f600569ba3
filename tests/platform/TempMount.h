// A file system mounted by a test for as long as the object lives: a small tmpfs (a disk that
// fills up, another file system to move across), at a folder of its own or over one that exists,
// or a read-only bind mount of a folder (a folder that even root cannot write). Mounting needs root; a test
// asks Available() and skips otherwise. The mount goes with the object on every way out of the test.
#pragma once

#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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
    // A tmpfs of sizeKb kilobytes over a folder that exists (hiding what it holds meanwhile).
    static TempMount TmpfsOver(const std::string& folder, int sizeKb) {
        TempMount m(folder);
        const std::string options = "size=" + std::to_string(sizeKb) + "k,mode=0777";
        m.FMounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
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

    TempMount(TempMount&& other) noexcept
        : FDir(std::move(other.FDir)), FPath(std::move(other.FPath)), FMounted(other.FMounted) {
        other.FMounted = false;
    }
    ~TempMount() {
        if (FMounted)
            ::umount2(Path().c_str(), MNT_DETACH);
    }
    TempMount& operator=(TempMount&&) = delete;

    bool Mounted() const { return FMounted; }
    std::string Path() const { return FDir ? FDir->Path().string() : FPath; }
    std::string operator/(const std::string& name) const { return Path() + "/" + name; }

    // Fills the file system but for about freeKb kilobytes with a file of that name.
    void Fill(const std::string& name, int freeKb) const {
        const std::string path = *this / name;
        {
            std::ofstream out(path, std::ios::binary);
            const std::string block(4096, 'x');
            while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
            }
        }
        std::filesystem::resize_file(path, std::filesystem::file_size(path) -
                                               std::min<std::uintmax_t>(std::filesystem::file_size(path),
                                                                        std::uintmax_t(freeKb) * 1024));
    }

private:
    TempMount() : FDir(std::make_unique<TempDir>()) {}
    explicit TempMount(std::string path) : FPath(std::move(path)) {}
    std::unique_ptr<TempDir> FDir;
    std::string FPath; // a folder of its own when there is no FDir
    bool FMounted = false;
};

} // namespace kx::test
