// A scheduler answers "Request Entity Too Large" both for a document beyond its limit for one
// request (MaxRequestSize) and for a document its full spool cannot store. The first is refused
// for good with a line that says so; the second waits, and no job is made for it until the spool
// has room again. Job numbers count the jobs a scheduler made: they show a job made and cancelled.
#include "../SecondScheduler.h"
#include "../TempMount.h"
#include "platform/printing/Spooler.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cups/cups.h>
#include <filesystem>
#include <thread>

namespace kx {
namespace {

using kx::test::SecondScheduler;
using kx::test::TempDir;
using kx::test::TempMount;

std::string SmallPdf(const TempDir& dir) {
    const std::string path = dir / "small.pdf";
    {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(500, 500, "small");
    }
    return path;
}

// Runs the body on a thread of its own that prints through the scheduler (libcups keeps the
// scheduler per thread).
template <typename F> void Through(const SecondScheduler& scheduler, F body) {
    std::thread worker([&] {
        cupsSetServer(scheduler.Socket().c_str());
        body();
        cupsSetServer(nullptr);
    });
    worker.join();
}

// What the submission raised: "unavailable" (the job waits), "refused" (it fails), or "" when
// the scheduler took it.
std::string Submit(const std::string& file, std::string& message) {
    try {
        PrintFileAsIs(file, "kx-pdf", "doc");
        return "";
    } catch (const EPrinterUnavailable& e) {
        message = e.Message();
        return "unavailable";
    } catch (const EPrinter& e) {
        message = e.Message();
        return "refused";
    }
}

TEST(SchedulerSpoolCups, DocumentBeyondTheRequestLimitIsRefusedForGood) {
    TempDir dir;
    const std::string small = SmallPdf(dir);
    ASSERT_LT(std::filesystem::file_size(small), 24u * 1024);
    const std::string large = dir / "large.pdf";
    kx::test::WriteFileBytes(large, kx::test::ReadFileBytes(small) + std::string(100 * 1024, '%'));
    SecondScheduler scheduler({"--max-request-size=32k"});
    Through(scheduler, [&] {
        const int before = PrintFileAsIs(small, "kx-pdf", "before");
        for (int i = 0; i < 2; ++i) {
            std::string message;
            EXPECT_EQ(Submit(large, message), "refused") << message;
            EXPECT_NE(message.find("The document (" + std::to_string(std::filesystem::file_size(large)) +
                                   " bytes) is larger than the print scheduler takes"),
                      std::string::npos)
                << message;
        }
        // Each refusal cost one job; a document within the limit still prints.
        const int after = PrintFileAsIs(small, "kx-pdf", "after");
        EXPECT_EQ(after, before + 3);
        EXPECT_EQ(WaitForJobOutcome(after, 60000).State, TJobState::Printed);
    });
}

// The limit holds for the whole request that sends a document: its head (the job, the user, the
// document's name and format) and the document. Documents a few hundred bytes either side of the
// limit, under a short name and a long one: each prints or is refused for good with the true line,
// never taken for one waiting for room, and the larger ones are refused from where they begin.
TEST(SchedulerSpoolCups, DocumentAtTheEdgeOfTheRequestLimitPrintsOrIsRefusedForGood) {
    TempDir dir;
    const std::string pdf = kx::test::ReadFileBytes(SmallPdf(dir));
    constexpr int Limit = 32 * 1024;
    SecondScheduler scheduler({"--max-request-size=32k"});
    Through(scheduler, [&] {
        for (const std::string& title : {std::string("doc.pdf"), std::string(200, 'n') + ".pdf"}) {
            int firstPrinted = 0, lastRefused = 0;
            for (int margin = 100; margin <= 600; margin += 5) {
                const std::string file = dir / "edge.pdf";
                kx::test::WriteFileBytes(file, pdf + std::string(size_t(Limit - margin) - pdf.size(), '%'));
                try {
                    CancelPrintJob(SubmitPrintFile(file, "kx-stopped", title, "application/pdf", {}));
                    if (firstPrinted == 0)
                        firstPrinted = margin;
                } catch (const EPrinterUnavailable& e) {
                    ADD_FAILURE() << title.size() << "-byte name, " << margin
                                  << " bytes below the limit: " << e.Message();
                } catch (const EPrinter& e) {
                    EXPECT_NE(e.Message().find("is larger than the print scheduler takes"), std::string::npos)
                        << e.Message();
                    lastRefused = margin;
                }
            }
            EXPECT_GT(lastRefused, 0) << title.size() << "-byte name";
            EXPECT_GT(firstPrinted, lastRefused) << title.size() << "-byte name";
        }
    });
}

TEST(SchedulerSpoolCups, FullSpoolMakesNoJobUntilItHasRoom) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    TempDir dir;
    const std::string small = SmallPdf(dir);
    // A document of one byte is beyond no limit: its refusal can only mean a full spool.
    const std::string tiny = dir / "tiny.pdf";
    kx::test::WriteFileBytes(tiny, "%");
    SecondScheduler scheduler;
    scheduler.Stop();
    const TempMount spool = TempMount::TmpfsOver((scheduler.Dir() / "spool").string(), 1024);
    ASSERT_TRUE(spool.Mounted());
    scheduler.Start();
    Through(scheduler, [&] {
        // The first job's files leave the spool when it has printed: wait for that, or the room they
        // free would take a later document.
        const int before = PrintFileAsIs(small, "kx-pdf", "before");
        EXPECT_EQ(WaitForJobOutcome(before, 60000).State, TJobState::Printed);
        spool.Fill("filler", 0);
        for (const std::string& file : {tiny, small, tiny}) {
            std::string message;
            EXPECT_EQ(Submit(file, message), "unavailable") << message;
            EXPECT_EQ(message,
                      "The print scheduler cannot store the document, its disk is full (Request Entity Too "
                      "Large).");
        }
        std::filesystem::remove(spool / "filler");
        const int after = PrintFileAsIs(small, "kx-pdf", "after");
        // Only the first refusal made a job; the spool was asked for room before the others.
        EXPECT_EQ(after, before + 2);
        EXPECT_EQ(WaitForJobOutcome(after, 60000).State, TJobState::Printed);
    });
}

} // namespace
} // namespace kx
