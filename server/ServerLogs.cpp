#include "server/ServerLogs.h"

#include "platform/core/Files.h"
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace kx {
namespace {

// Appends to a regular file, created when missing; never through a symbolic link.
bool AppendBytes(const std::string& path, const std::string& bytes) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    const bool closed = ::close(fd) == 0;
    return done == bytes.size() && closed;
}

// The advisory lock on the log's folder; held for one append. Threads and processes of this
// machine queue on it; writers elsewhere still meet the rename protocol.
class FolderLock {
public:
    FolderLock(const std::string& folder, int waitMs) {
        FFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
                FLocked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return; // a file system without locks: the rename protocol alone
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FolderLock() {
        if (FFd >= 0)
            ::close(FFd); // releases the lock
    }
    bool Locked() const { return FLocked; }

private:
    int FFd = -1;
    bool FLocked = false;
};

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

bool IsDataUrl(std::string_view name) {
    const size_t start = std::min(name.find_first_not_of(" \t\r\n"), name.size());
    if (name.size() - start < 5)
        return false;
    std::string scheme(name.substr(start, 5));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "data:";
}

std::string LogName(std::string_view name, std::size_t maxChars) {
    if (IsDataUrl(name))
        return "a data: URL (not shown)";
    // The characters (code points) of the name, and where the kept head ends and the kept tail
    // starts when it is too long.
    std::size_t chars = 0;
    for (const char c : name)
        chars += IsUtf8Continuation(c) ? 0 : 1;
    std::string shown;
    if (chars <= maxChars) {
        shown = std::string(name);
    } else {
        const std::size_t head = maxChars * 2 / 3, tail = maxChars > head + 1 ? maxChars - head - 1 : 0;
        std::size_t headEnd = 0, seen = 0;
        while (headEnd < name.size() && !(seen == head && !IsUtf8Continuation(name[headEnd])))
            seen += IsUtf8Continuation(name[headEnd++]) ? 0 : 1;
        std::size_t tailStart = name.size(), kept = 0;
        while (tailStart > headEnd && kept < tail)
            kept += IsUtf8Continuation(name[--tailStart]) ? 0 : 1;
        shown = std::string(name.substr(0, headEnd)) + "\xE2\x80\xA6" + std::string(name.substr(tailStart));
    }
    return EscapeControls(shown);
}

std::string ErrorLogLine(std::string_view message, std::string_view subject) {
    return EscapeControls(message) + " (" + EscapeControls(subject) + ")";
}

bool AppendErrorLogLine(const std::string& errorFolder, const std::string& message,
                        const std::string& subject) noexcept {
    try {
        std::string path = errorFolder;
        if (path.empty() || path.back() != PathDelim)
            path += PathDelim;
        path += ErrorLogName;
        const std::string line = ErrorLogLine(message, subject);
        if (AppendBytes(path, line + "\r\n"))
            return true;
        std::cerr << "kestrelix: cannot write the error log " << EscapeControls(path) << ": " << line
                  << std::endl;
    } catch (...) {
        // Nothing may leave the error log; the caller is usually handling an error already.
    }
    return false;
}

std::string PrintLogTimeStamp() {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return text;
}

bool AppendPrintLogLine(const std::string& folder, const std::string& cleanPath,
                        const std::string& errorFolder, int retryWaitMs) {
    const std::string stamp = PrintLogTimeStamp();
    const std::string logPath = folder + "print.log";
    const std::string tmpPath = folder + "print.tmp";
    constexpr int tries = 20;
    // Whoever can write into the folder could point either name at another file: nothing is
    // renamed, read or appended through a link.
    for (const std::string& name : {logPath, tmpPath}) {
        if (IsSymbolicLink(name)) {
            AppendErrorLogLine(errorFolder,
                               "The print log is a symbolic link; no line is written through it.", name);
            return false;
        }
    }
    // One append takes moments; a writer that holds the lock longer than this has hung.
    FolderLock lock(folder, 30000);

    if (lock.Locked() && FileExists(tmpPath) && FileExists(logPath)) {
        // Under the lock nobody on this machine holds print.tmp: it was left by a writer that
        // ended half-way. Its lines go back into the log.
        bool read = false;
        const std::string rest = [&] {
            std::string data;
            const TFileHandle file(OpenRegularFile(tmpPath, O_RDONLY));
            if (!file.Valid())
                return data;
            char block[4096];
            ssize_t got;
            while ((got = ::read(file.Get(), block, sizeof block)) > 0)
                data.append(block, size_t(got));
            read = got == 0;
            return data;
        }();
        if (read && AppendBytes(logPath, rest))
            DeleteFile(tmpPath);
    }

    bool exclusive = false;
    for (int attempt = 0; attempt < tries && !exclusive; ++attempt) {
        if (!FileExists(tmpPath) && !FileExists(logPath)) {
            exclusive = true;
        } else if (RenameFile(logPath, tmpPath)) {
            exclusive = true;
        } else if (FileExists(tmpPath)) {
            // Held by another writer or left over by an interrupted one: give it back.
            RenameFile(tmpPath, logPath);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(retryWaitMs));
        }
    }
    if (exclusive) {
        const bool written = AppendBytes(tmpPath, stamp + " " + EscapeControls(cleanPath) + "\r\n");
        RenameFile(tmpPath, logPath);
        if (written)
            return true;
    }
    AppendErrorLogLine(errorFolder, "Failed to write log:" + logPath + " with " + cleanPath, logPath);
    return false;
}

} // namespace kx
