// Base fixture of the tests that print: points libcups (and Qt's printing, which uses it) at
// the private scheduler that CTest starts, waits for jobs and reads their output back.
//
// Printers of the private scheduler:
//   kx-pdf      each job lands as a PDF file
//   kx-ps       each job lands as PostScript
//   kx-stopped  disabled: its jobs stay queued
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace kx::test {

struct PdfInfo {
    int Pages = 0;
    double WidthPt = 0; // of the first page, in points
    double HeightPt = 0;
};

// A PDF printer of one test's own on the private scheduler, removed with the object. Tests that
// count or change a queue use one, so that tests running at the same time cannot disturb them.
class TestPrinter {
public:
    explicit TestPrinter(const std::string& prefix, bool stopped = false);
    ~TestPrinter();
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

    const std::string& Name() const { return FName; }
    // The PDF file that a finished job left behind.
    std::string OutputPath(int jobId) const;

private:
    TempDir FDir;
    std::string FName;
};

class CupsTest : public ::testing::Test {
protected:
    void SetUp() override;

public:
    // The private scheduler's folder and socket.
    static std::string SchedulerDir();
    static std::string SchedulerSocket();
    // Points this process's libcups at the private scheduler.
    static void UsePrivateScheduler();

    // Waits until the job has ended (completed, cancelled or aborted); returns its final IPP
    // job state, or 0 when it did not end within the time, which by default only a hang takes (a
    // long document's job waits for the scheduler's filters on a slow and busy machine).
    static int WaitForJob(const std::string& printer, int jobId, int timeoutMs = 300000);
    // The file that a finished job of kx-pdf or kx-ps left behind.
    static std::string JobOutputPath(const std::string& printer, int jobId);

    // Page count and first page size of a PDF file (poppler's pdfinfo).
    static PdfInfo ReadPdfInfo(const std::string& path);
    // Text of one page (1-based) of a PDF file, or of all pages when page is 0 (pdftotext).
    static std::string ReadPdfText(const std::string& path, int page = 0);
    // Number of pages of a PostScript job ("%%Page:" comments).
    static int CountPsPages(const std::string& path);
};

} // namespace kx::test
