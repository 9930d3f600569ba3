// Small helpers shared by the test suites: temporary folders, whole-file reading and writing,
// the fixtures folder, running outside tools, and waiting for work to be done.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kx::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // Path of a name inside the folder, as a string.
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Path of a file kept in tests/fixtures.
std::string FixturePath(const std::string& name);
// Path of a file or folder of the real-world test files of other projects, which lie outside the
// project (KX_CORPUS, else shared/corpus beside the source tree or beside a folder above it);
// empty when it is not there, and the test that needs it is skipped.
std::string CorpusPath(const std::string& name);

struct ToolResult {
    int ExitCode = -1;
    std::string Output; // standard output
};
// Runs a program with arguments (no shell) and returns its exit code and standard output. The
// time-out is one that only a hang reaches: a tool that converts a long document or many of them
// takes minutes on a slow and busy machine.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 600000);

// The longest a server's work may show no change on a slow and busy machine short of a hang: a
// start of the server, a text, page or picture job ...
inline constexpr int ServerStillMs = 120000;
// ... and a document that the office program converts, which the server itself gives up after
// three minutes.
inline constexpr int OfficeStillMs = 300000;

// Waits until the condition holds, looking at it every so often; false when the deadline passed
// first. For what must come and shows no work on the way (an event, a process's end); work that
// goes on is waited for by WaitWhileChanging.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = ServerStillMs,
                      const std::function<void()>& poll = {},
                      std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (poll)
            poll();
        std::this_thread::sleep_for(every);
    }
    return true;
}

// Waits until the condition holds for as long as the work goes on, polling: false only when the
// work's mark (what changes as it goes on: files, jobs, lines of a log) stayed the same for
// stillMs, as on a hang. There is no total: a slow or busy machine only makes the wait longer.
inline bool WaitWhileChanging(const std::function<bool()>& condition,
                              const std::function<std::string()>& mark, int stillMs,
                              const std::function<void()>& poll = {},
                              std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    std::string last = mark();
    auto changed = std::chrono::steady_clock::now();
    auto looked = changed;
    while (!condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - looked >= std::chrono::milliseconds(250)) {
            looked = now;
            if (std::string seen = mark(); seen != last) {
                last = std::move(seen);
                changed = now;
            } else if (now - changed >= std::chrono::milliseconds(stillMs)) {
                return false;
            }
        }
        if (poll)
            poll();
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace kx::test
