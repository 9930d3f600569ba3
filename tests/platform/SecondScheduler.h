// A private CUPS scheduler of one test's own, which the test can stop and start again (the
// shared scheduler of the other printing tests must stay up). It has the printers of
// scripts/cups-scheduler.sh: kx-pdf, kx-ps and the stopped kx-stopped. Stopped with the object.
// Options are those of the script's start command (--no-job-history).
#pragma once

#include "support/TestSupport.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kx::test {

class SecondScheduler {
public:
    explicit SecondScheduler(std::vector<std::string> options = {}) : FOptions(std::move(options)) {
        Start();
    }
    ~SecondScheduler() { Stop(); }
    SecondScheduler(const SecondScheduler&) = delete;
    SecondScheduler& operator=(const SecondScheduler&) = delete;

    void Start() {
        std::vector<std::string> args = {"start", FDir.Path().string()};
        args.insert(args.end(), FOptions.begin(), FOptions.end());
        const ToolResult started = RunTool(Script(), args);
        if (started.ExitCode != 0)
            throw std::runtime_error("the second scheduler did not start: " + started.Output);
    }
    void Stop() { RunTool(Script(), {"stop", FDir.Path().string()}); }

    const std::filesystem::path& Dir() const { return FDir.Path(); }
    std::string Socket() const { return (FDir.Path() / "cups.sock").string(); }
    // The file that a finished job of kx-pdf left behind.
    std::string PdfOutput(int jobId) const {
        return (FDir.Path() / "out/kx-pdf" / ("job-" + std::to_string(jobId) + ".pdf")).string();
    }

private:
    static std::string Script() {
        return (std::filesystem::path(FixturePath("")) / "../../scripts/cups-scheduler.sh")
            .lexically_normal()
            .string();
    }
    std::vector<std::string> FOptions;
    TempDir FDir;
};

} // namespace kx::test
