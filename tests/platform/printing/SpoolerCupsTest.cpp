// The spooler calls on the private scheduler: queued jobs, the user's default printer and
// printing a file as it stands.
#include "../SecondScheduler.h"
#include "platform/core/Exception.h"
#include "platform/printing/DeviceMode.h"
#include "platform/printing/Spooler.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <thread>

namespace kx {
namespace {

using kx::test::RunTool;
using kx::test::TempDir;

class SpoolerCups : public kx::test::CupsTest {};

std::string MakePdf(const TempDir& dir) {
    const std::string path = dir / "as-is.pdf";
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.drawText(500, 500, "printed as it stands");
    painter.end();
    return path;
}

TEST_F(SpoolerCups, CountsTheJobsHeldOnAStoppedPrinter) {
    TempDir dir;
    const std::string pdf = MakePdf(dir);
    kx::test::TestPrinter stopped("kx-held", true);
    EXPECT_EQ(CountQueuedJobs(stopped.Name()), 0);
    const int a = PrintFileAsIs(pdf, stopped.Name(), "held a");
    const int b = PrintFileAsIs(pdf, stopped.Name(), "held b");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(CountQueuedJobs(stopped.Name()), 2);
    cupsCancelJob2(CUPS_HTTP_DEFAULT, stopped.Name().c_str(), a, 0);
    EXPECT_EQ(CountQueuedJobs(stopped.Name()), 1);
    EXPECT_THROW(CountQueuedJobs("no-such-printer"), EPrinter);
    EXPECT_THROW(CountQueuedJobs(""), EPrinter);
}

TEST_F(SpoolerCups, PrintsAFileAsItStandsOrReportsTheRefusal) {
    TempDir dir;
    const std::string pdf = MakePdf(dir);
    const int job = PrintFileAsIs(pdf, "kx-pdf", "as is");
    ASSERT_GT(job, 0);
    ASSERT_EQ(WaitForJob("kx-pdf", job), IPP_JSTATE_COMPLETED);
    EXPECT_NE(ReadPdfText(JobOutputPath("kx-pdf", job)).find("printed as it stands"), std::string::npos);
    try {
        PrintFileAsIs(pdf, "no-such-printer", "refused");
        ADD_FAILURE() << "a job for an unknown printer was accepted";
    } catch (const EPrinter& e) {
        EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
    }
    EXPECT_THROW(PrintFileAsIs(dir / "missing.pdf", "kx-pdf", "missing"), EPrinter);
}

// libcups reads HOME and CUPS_SERVERROOT once per thread, so the user's settings are pointed
// at a folder of the test and the calls run on a thread of their own; the thread of the test
// and every other test keep the real settings (and the scheduler's default).
template <typename F> void WithUserSettingsIn(const TempDir& dir, F body) {
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    const char* root = getenv("CUPS_SERVERROOT");
    const std::string serverRoot = root ? root : "";
    setenv("HOME", dir.Path().c_str(), 1);
    // As root, lpoptions keeps the user's choice in the server root's lpoptions file.
    setenv("CUPS_SERVERROOT", dir.Path().c_str(), 1);
    std::thread worker(body);
    worker.join();
    setenv("HOME", home.c_str(), 1);
    if (root)
        setenv("CUPS_SERVERROOT", serverRoot.c_str(), 1);
    else
        unsetenv("CUPS_SERVERROOT");
}

TEST_F(SpoolerCups, DefaultPrinterIsSetForTheUser) {
    TempDir home;
    std::string before, after, shown, afterRefusal;
    bool refused = false;
    WithUserSettingsIn(home, [&] {
        before = GetDefaultPrinter();
        SetDefaultPrinter("kx-ps");
        after = GetDefaultPrinter();
        shown = RunTool("lpstat", {"-d"}).Output;
        try {
            SetDefaultPrinter("no-such-printer");
        } catch (const EPrinter&) {
            refused = true;
        }
        afterRefusal = GetDefaultPrinter();
    });
    EXPECT_EQ(before, "kx-pdf"); // the scheduler's default
    EXPECT_EQ(after, "kx-ps");
    EXPECT_NE(shown.find("system default destination: kx-ps"), std::string::npos) << shown;
    EXPECT_TRUE(refused);
    EXPECT_EQ(afterRefusal, "kx-ps");
    EXPECT_TRUE(std::filesystem::exists(home / ".cups/lpoptions") ||
                std::filesystem::exists(home / "lpoptions"));
    EXPECT_EQ(GetDefaultPrinter(), "kx-pdf"); // this thread's user keeps the default
}

// What became of a job: a PDF that the filters reject, random bytes, and a file that is a link
// fail; a file refused is told apart from a printer that cannot take jobs.
TEST_F(SpoolerCups, AJobCountsAsPrintedOnlyWhenItsPagesCameOut) {
    TempDir dir;
    const std::string pdf = MakePdf(dir);
    kx::test::WriteFileBytes(dir / "random.pdf", std::string(4000, '\x5a') + "\x01\x02");
    kx::test::WriteFileBytes(dir / "truncated.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog");
    std::filesystem::create_symlink(pdf, dir.Path() / "link.pdf");

    const TJobOutcome good = WaitForJobOutcome(PrintFileAsIs(pdf, "kx-pdf", "good"), 60000);
    EXPECT_EQ(good.State, TJobState::Printed) << good.Message;
    EXPECT_EQ(good.Pages, 1);
    for (const char* bad : {"random.pdf", "truncated.pdf"}) {
        const TJobOutcome outcome = WaitForJobOutcome(PrintFileAsIs(dir / bad, "kx-pdf", bad), 60000);
        EXPECT_EQ(outcome.State, TJobState::Failed) << bad;
        EXPECT_FALSE(outcome.Message.empty()) << bad;
    }
    try {
        PrintFileAsIs(dir / "link.pdf", "kx-pdf", "link");
        ADD_FAILURE() << "a file behind a link was printed";
    } catch (const EPrinterUnavailable&) {
        ADD_FAILURE() << "a refused file was taken for an unreachable printer";
    } catch (const EPrinter& e) {
        EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    }

    kx::test::TestPrinter refusing("kx-refusing");
    ASSERT_EQ(RunTool("cupsreject", {refusing.Name()}).ExitCode, 0);
    for (const std::string& printer : {std::string("no-such-printer"), refusing.Name()}) {
        try {
            PrintFileAsIs(pdf, printer, "unreachable");
            ADD_FAILURE() << printer;
        } catch (const EPrinterUnavailable& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + printer + "\""), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(CountQueuedJobs("no-such-printer"), EPrinterUnavailable);
}

// What the process knows of a destination is kept between jobs, yet each job's check notices a
// printer that refuses jobs, was changed or went, and the user's own settings saved through the
// driver are read back at once.
TEST_F(SpoolerCups, AKnownDestinationIsReadAgainOnceItChangedOrWent) {
    kx::test::TestPrinter printer("kx-changing");
    const std::string name = printer.Name();
    // The scheduler tells configuration times in whole seconds: a printer set up a moment ago is
    // not kept yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    TempDir home;
    WithUserSettingsIn(home, [&] {
        EXPECT_EQ(DeviceCapabilities(name, "", DC_BINS, nullptr), 0);
        TDeviceMode mode;
        ASSERT_EQ(DocumentProperties(name, &mode, nullptr, DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(mode.dmPaperSize, DMPAPER_LETTER);

        ASSERT_EQ(RunTool("cupsreject", {name}).ExitCode, 0);
        try {
            CheckDestination(name);
            ADD_FAILURE() << "a refusing printer passed the check";
        } catch (const EPrinterUnavailable& e) {
            EXPECT_NE(std::string(e.what()).find("does not accept jobs"), std::string::npos) << e.what();
        }
        ASSERT_EQ(RunTool("cupsaccept", {name}).ExitCode, 0);
        EXPECT_NO_THROW(CheckDestination(name));

        mode.dmPaperSize = DMPAPER_A5;
        mode.dmFields = DM_PAPERSIZE;
        ASSERT_EQ(DocumentProperties(name, nullptr, &mode, DM_IN_BUFFER | DM_UPDATE), IDOK);
        ASSERT_EQ(DocumentProperties(name, &mode, nullptr, DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(mode.dmPaperSize, DMPAPER_A5);

        // Another driver: the PostScript one has trays.
        ASSERT_EQ(RunTool("lpadmin", {"-p", name, "-m", "drv:///sample.drv/generic.ppd"}).ExitCode, 0);
        EXPECT_NO_THROW(CheckDestination(name));
        EXPECT_GE(DeviceCapabilities(name, "", DC_BINS, nullptr), 2);

        ASSERT_EQ(RunTool("lpadmin", {"-x", name}).ExitCode, 0);
        try {
            CheckDestination(name);
            ADD_FAILURE() << "a deleted printer passed the check";
        } catch (const EPrinterUnavailable& e) {
            EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
        }
        EXPECT_EQ(DeviceCapabilities(name, "", DC_BINS, nullptr), -1);
    });
}

// Many jobs are asked about in one request: each gets the answer that asking it alone gives, a
// job the scheduler does not know fails, and a job kept on a stopped printer is still in progress.
TEST_F(SpoolerCups, OutcomesOfManyJobsAreAskedTogether) {
    TempDir dir;
    const std::string pdf = MakePdf(dir);
    kx::test::TestPrinter stopped("kx-held", true);
    const int good = PrintFileAsIs(pdf, "kx-pdf", "good");
    const int held = PrintFileAsIs(pdf, stopped.Name(), "held");
    const int cancelled = PrintFileAsIs(pdf, stopped.Name(), "cancelled");
    const int unknown = 99999999;
    ASSERT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, stopped.Name().c_str(), cancelled, 0), IPP_STATUS_OK);
    ASSERT_EQ(WaitForJob("kx-pdf", good), IPP_JSTATE_COMPLETED);

    const std::map<int, TJobOutcome> outcomes = GetJobOutcomes({good, held, cancelled, unknown});
    ASSERT_EQ(outcomes.size(), 4u);
    const struct {
        int Job;
        TJobState State;
        int Pages;
    } expected[] = {{good, TJobState::Printed, 1},
                    {cancelled, TJobState::Failed, 0},
                    {held, TJobState::InProgress, 0},
                    {unknown, TJobState::Gone, 0}};
    for (const auto& e : expected) {
        const TJobOutcome together = outcomes.at(e.Job);
        const TJobOutcome alone = GetJobOutcome(e.Job);
        EXPECT_EQ(together.State, e.State) << e.Job;
        EXPECT_EQ(together.Pages, e.Pages) << e.Job;
        EXPECT_EQ(together.State, alone.State) << e.Job;
        EXPECT_EQ(together.Message, alone.Message) << e.Job;
        EXPECT_EQ(together.State == TJobState::Failed || together.State == TJobState::Gone,
                  !together.Message.empty())
            << e.Job;
    }
    EXPECT_TRUE(GetJobOutcomes({}).empty());
}

// A scheduler that stops makes jobs wait, not fail; once it is back, the same process prints
// again without being restarted.
TEST_F(SpoolerCups, AStoppedSchedulerIsUnreachableUntilItIsBack) {
    TempDir dir;
    const std::string pdf = MakePdf(dir);
    kx::test::SecondScheduler scheduler;
    std::thread worker([&] {
        cupsSetServer(scheduler.Socket().c_str());
        const int before = PrintFileAsIs(pdf, "kx-pdf", "before");
        EXPECT_EQ(WaitForJobOutcome(before, 60000).State, TJobState::Printed);
        scheduler.Stop();
        try {
            PrintFileAsIs(pdf, "kx-pdf", "while stopped");
            ADD_FAILURE() << "a job was taken by a stopped scheduler";
        } catch (const EPrinterUnavailable& e) {
            EXPECT_NE(std::string(e.what()).find("cannot be reached"), std::string::npos) << e.what();
        }
        EXPECT_THROW(GetJobOutcome(before), EPrinterUnavailable);
        EXPECT_THROW(CountQueuedJobs("kx-pdf"), EPrinterUnavailable);
        scheduler.Start();
        const int after = PrintFileAsIs(pdf, "kx-pdf", "after");
        EXPECT_EQ(WaitForJobOutcome(after, 60000).State, TJobState::Printed);
        EXPECT_EQ(kx::test::CupsTest::ReadPdfInfo(scheduler.PdfOutput(after)).Pages, 1);
        cupsSetServer(nullptr);
    });
    worker.join();
}

} // namespace
} // namespace kx
