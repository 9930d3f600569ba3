// A private CUPS scheduler of one test's own, which the test can stop and start again (the
// shared scheduler of the other printing tests must stay up). It has the printers of
// scripts/cups-scheduler.sh: kx-pdf, kx-ps and the stopped kx-stopped. Stopped with the object.
#pragma once

#include "support/TestSupport.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kx::test {

class SecondScheduler {
public:
    SecondScheduler() { Start(); }
    ~SecondScheduler() { Stop(); }
    SecondScheduler(const SecondScheduler&) = delete;
    SecondScheduler& operator=(const SecondScheduler&) = delete;

    void Start() {
        const ToolResult started = RunTool(Script(), {"start", FDir.Path().string()}, 120000);
        if (started.ExitCode != 0)
            throw std::runtime_error("the second scheduler did not start: " + started.Output);
    }
    void Stop() { RunTool(Script(), {"stop", FDir.Path().string()}); }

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
    TempDir FDir;
};

} // namespace kx::test
