// The private scheduler that every printing test stands on: a document printed on it can be
// read back, and a stopped printer keeps its jobs.
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cups/cups.h>

namespace kx::test {
namespace {

class SchedulerCups : public CupsTest {};

// Writes a two-page A4 document with a line of text on each page.
std::string MakeTwoPageDocument(const TempDir& dir) {
    std::string path = dir / "two-pages.pdf";
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.setFont(QFont("Liberation Sans", 14));
    painter.drawText(300, 300, "First page of the scheduler test");
    writer.newPage();
    painter.drawText(300, 300, "Second page of the scheduler test");
    painter.end();
    return path;
}

TEST_F(SchedulerCups, PrintedDocumentCanBeReadBack) {
    TempDir dir;
    std::string document = MakeTwoPageDocument(dir);
    // The PDF printer fits each page to the job's media, so the job names it.
    cups_option_t* options = nullptr;
    int optionCount = cupsAddOption("media", "iso_a4_210x297mm", 0, &options);
    int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, "kx-pdf", document.c_str(), "scheduler test", optionCount, options);
    cupsFreeOptions(optionCount, options);
    ASSERT_GT(job, 0) << cupsLastErrorString();
    ASSERT_EQ(WaitForJob("kx-pdf", job), IPP_JSTATE_COMPLETED);

    std::string output = JobOutputPath("kx-pdf", job);
    PdfInfo info = ReadPdfInfo(output);
    EXPECT_EQ(info.Pages, 2);
    EXPECT_NEAR(info.WidthPt, 595, 1);
    EXPECT_NEAR(info.HeightPt, 842, 1);
    EXPECT_NE(ReadPdfText(output, 1).find("First page"), std::string::npos);
    EXPECT_NE(ReadPdfText(output, 2).find("Second page"), std::string::npos);
}

TEST_F(SchedulerCups, PostScriptPrinterCountsPages) {
    TempDir dir;
    std::string document = MakeTwoPageDocument(dir);
    int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, "kx-ps", document.c_str(), "ps test", 0, nullptr);
    ASSERT_GT(job, 0) << cupsLastErrorString();
    ASSERT_EQ(WaitForJob("kx-ps", job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(CountPsPages(JobOutputPath("kx-ps", job)), 2);
}

TEST_F(SchedulerCups, StoppedPrinterKeepsJobsQueued) {
    TempDir dir;
    std::string document = MakeTwoPageDocument(dir);
    int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, "kx-stopped", document.c_str(), "held", 0, nullptr);
    ASSERT_GT(job, 0) << cupsLastErrorString();
    // The printer is stopped, so the scheduler starts none of its jobs: the job waits as pending.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "kx-stopped", nullptr);
    ASSERT_NE(dest, nullptr);
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    EXPECT_STREQ(state, "5"); // stopped
    cupsFreeDests(1, dest);

    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "kx-stopped", 0, CUPS_WHICHJOBS_ACTIVE);
    bool queued = false;
    for (int i = 0; i < count; ++i)
        queued = queued || (jobs[i].id == job && jobs[i].state == IPP_JSTATE_PENDING);
    cupsFreeJobs(count, jobs);
    EXPECT_TRUE(queued);
    cupsCancelJob2(CUPS_HTTP_DEFAULT, "kx-stopped", job, 0);
}

} // namespace
} // namespace kx::test
