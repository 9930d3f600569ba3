/*
 * Helpers for tests against a private CUPS scheduler. UsePrivateScheduler points both this
 * process's CUPS library calls and any child tools at the scheduler's socket, and SetUp fails the
 * test when that socket is absent. TestPrinter adds a throwaway printer with lpadmin and removes
 * it again when destroyed. WaitForJob polls the scheduler until a job has ended. The readers then
 * take page counts, page sizes and text from the output with pdfinfo and pdftotext, or count
 * PostScript page markers.
 */
#include "CupsTest.h"

#include "TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace kx::test {

TestPrinter::TestPrinter(const std::string& prefix, bool stopped) {
    // The process id and a per-process serial keep names apart across parallel test processes and
    // within one, e.g. "kx-1234-1", then "kx-1234-2".
    static int serial = 0;
    FName = prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    // The backend writes as the scheduler's user.
    std::filesystem::permissions(FDir.Path(), std::filesystem::perms::all);
    // lpadmin and cupsdisable run as child processes and read CUPS_SERVER, so it must be set
    // before they run.
    CupsTest::UsePrivateScheduler();
    auto added = RunTool("lpadmin", {"-p", FName, "-E", "-v", "kxfile:" + FDir.Path().string() + "?ext=pdf",
                                     "-P", "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"});
    if (added.ExitCode != 0)
        throw std::runtime_error("cannot add the test printer " + FName);
    if (stopped && RunTool("cupsdisable", {FName}).ExitCode != 0)
        throw std::runtime_error("cannot stop the test printer " + FName);
}

TestPrinter::~TestPrinter() {
    RunTool("lpadmin", {"-x", FName});
}

std::string TestPrinter::OutputPath(int jobId) const {
    return (FDir.Path() / ("job-" + std::to_string(jobId) + ".pdf")).string();
}

std::string CupsTest::SchedulerDir() {
    return KX_CUPS_DIR;
}

std::string CupsTest::SchedulerSocket() {
    return SchedulerDir() + "/cups.sock";
}

void CupsTest::UsePrivateScheduler() {
    // setenv serves child tools, while cupsSetServer serves this process's own library calls.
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
        // CUPS_WHICHJOBS_ALL keeps finished jobs in the list, so a job that has already ended is
        // still found.
        int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
        // A job that is not listed stays at 0 and the loop keeps waiting.
        int state = 0;
        for (int i = 0; i < count; ++i)
            if (jobs[i].id == jobId)
                state = jobs[i].state;
        cupsFreeJobs(count, jobs);
        // The scheduler ends a job once its backend ended, which put the job's file in place.
        if (state >= IPP_JSTATE_CANCELED)
            return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // 0 tells the caller the time ran out.
    return 0;
}

std::string CupsTest::JobOutputPath(const std::string& printer, int jobId) {
    const char* ext = printer == "kx-ps" ? "ps" : "pdf";
    return SchedulerDir() + "/out/" + printer + "/job-" + std::to_string(jobId) + "." + ext;
}

PdfInfo CupsTest::ReadPdfInfo(const std::string& path) {
    PdfInfo info;
    auto result = RunTool("pdfinfo", {path});
    // "Pages:          2" and "Page size:      595.276 x 841.89 pts (A4)"
    auto valueOf = [&](const std::string& label) -> std::string {
        // A label counts only at the start of a line: either after a newline, which ++at skips, or
        // at offset 0.
        size_t at = result.Output.find("\n" + label);
        if (at == std::string::npos && result.Output.rfind(label, 0) == 0)
            at = 0;
        else if (at != std::string::npos)
            ++at;
        if (at == std::string::npos)
            return {};
        size_t end = result.Output.find('\n', at);
        // The value keeps its leading spaces, which stoi and stod skip. "595.276 x 841.89 pts"
        // splits at " x " into 595.276 and 841.89, and stod stops before " pts".
        return result.Output.substr(at + label.size(),
                                    end == std::string::npos ? std::string::npos : end - at - label.size());
    };
    try {
        std::string pages = valueOf("Pages:");
        if (!pages.empty())
            info.Pages = std::stoi(pages);
        std::string size = valueOf("Page size:");
        size_t x = size.find(" x ");
        if (x != std::string::npos) {
            info.WidthPt = std::stod(size.substr(0, x));
            info.HeightPt = std::stod(size.substr(x + 3));
        }
    } catch (const std::exception&) {
        // Unreadable output: the caller sees zero pages.
    }
    return info;
}

std::string CupsTest::ReadPdfText(const std::string& path, int page) {
    std::vector<std::string> args = {"-layout"};
    // A page of 0 or less converts every page.
    if (page > 0) {
        args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    }
    args.insert(args.end(), {path, "-"});
    return RunTool("pdftotext", args).Output;
}

int CupsTest::CountPsPages(const std::string& path) {
    std::string text = ReadFileBytes(path);
    int pages = 0;
    // Searching again from at + 1 counts each marker exactly once.
    for (size_t at = text.find("%%Page:"); at != std::string::npos; at = text.find("%%Page:", at + 1))
        ++pages;
    return pages;
}

} // namespace kx::test
