/*
 * Implements the shared helpers. TempDir tries random names until it creates a new folder, and
 * removes it without throwing. ReadFileBytes and WriteFileBytes move whole files as bytes and
 * throw when the file cannot be opened. CorpusPath checks its roots in order and takes the first
 * that holds the name. RunTool runs a program through QProcess and keeps ExitCode -1 and empty
 * output when the start fails or the time runs out.
 */
#include "TestSupport.h"

#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kx::test {

TempDir::TempDir() {
    std::random_device rd;
    // create_directory returns false when the name already exists, so a clash with another test's
    // folder only draws another number; after 100 misses the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("kx-test-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot create " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FixturePath(const std::string& name) {
    return std::string(KX_FIXTURES_DIR) + "/" + name;
}

std::string CorpusPath(const std::string& name) {
    std::vector<std::filesystem::path> roots;
    if (const char* set = std::getenv("KX_CORPUS"); set != nullptr && *set)
        roots.emplace_back(set);
    // Two levels above tests/fixtures is the source tree, whose own folder is not searched.
    const std::filesystem::path source = std::filesystem::path(KX_FIXTURES_DIR).parent_path().parent_path();
    std::filesystem::path dir = source;
    // The first pass looks beside the source tree and the next two look one and two folders
    // higher; the check on the parent stops the climb at the filesystem root.
    for (int up = 0; up < 3 && dir.has_parent_path() && dir != dir.parent_path(); ++up) {
        dir = dir.parent_path();
        roots.push_back(dir / "shared" / "corpus");
    }
    std::error_code ignored;
    for (const auto& root : roots)
        if (std::filesystem::exists(root / name, ignored))
            return (root / name).string();
    return {};
}

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    QStringList list;
    for (const auto& a : args)
        list << QString::fromStdString(a);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QString::fromStdString(program), list);
    ToolResult result;
    if (!process.waitForStarted(timeoutMs))
        return result;
    // Closing standard input lets a tool that reads it see its end at once instead of blocking
    // until the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // Killing and waiting again leaves no child running past the call.
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.Output = process.readAllStandardOutput().toStdString();
    // A crash gives -1 rather than whatever exit code Qt reports.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

} // namespace kx::test
