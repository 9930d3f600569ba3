#include "CupsTest.h"

#include "TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <regex>
#include <thread>

namespace kx::test {

std::string CupsTest::SchedulerDir() { return KX_CUPS_DIR; }

std::string CupsTest::SchedulerSocket() { return SchedulerDir() + "/cups.sock"; }

void CupsTest::UsePrivateScheduler() {
    setenv("CUPS_SERVER", SchedulerSocket().c_str(), 1);
    cupsSetServer(SchedulerSocket().c_str());
}

void CupsTest::SetUp() {
    UsePrivateScheduler();
    ASSERT_TRUE(std::filesystem::exists(SchedulerSocket()))
        << "the private CUPS scheduler is not running (run the tests through ctest)";
}

int CupsTest::WaitForJob(const std::string& printer, int jobId, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        cups_job_t* jobs = nullptr;
        int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
        int state = 0;
        for (int i = 0; i < count; ++i)
            if (jobs[i].id == jobId)
                state = jobs[i].state;
        cupsFreeJobs(count, jobs);
        if (state >= IPP_JSTATE_CANCELED) {
            // The backend renames its file into place as its last step.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

std::string CupsTest::JobOutputPath(const std::string& printer, int jobId) {
    const char* ext = printer == "kx-ps" ? "ps" : "pdf";
    return SchedulerDir() + "/out/" + printer + "/job-" + std::to_string(jobId) + "." + ext;
}

PdfInfo CupsTest::ReadPdfInfo(const std::string& path) {
    PdfInfo info;
    auto result = RunTool("pdfinfo", {path});
    std::smatch m;
    static const std::regex pages(R"(Pages:\s+(\d+))");
    static const std::regex size(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)");
    if (std::regex_search(result.Output, m, pages))
        info.Pages = std::stoi(m[1]);
    if (std::regex_search(result.Output, m, size)) {
        info.WidthPt = std::stod(m[1]);
        info.HeightPt = std::stod(m[2]);
    }
    return info;
}

std::string CupsTest::ReadPdfText(const std::string& path, int page) {
    std::vector<std::string> args = {"-layout"};
    if (page > 0) {
        args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    }
    args.insert(args.end(), {path, "-"});
    return RunTool("pdftotext", args).Output;
}

int CupsTest::CountPsPages(const std::string& path) {
    std::string text = ReadFileBytes(path);
    int pages = 0;
    for (size_t at = text.find("%%Page:"); at != std::string::npos; at = text.find("%%Page:", at + 1))
        ++pages;
    return pages;
}

} // namespace kx::test
