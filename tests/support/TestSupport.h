// Small helpers shared by the test suites: temporary folders, whole-file reading and writing,
// the fixtures folder and running outside tools.
#pragma once

#include <filesystem>
#include <string>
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

} // namespace kx::test
