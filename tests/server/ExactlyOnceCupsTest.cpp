// Every file prints exactly once, whatever happens between the server and its scheduler: the
// server killed with jobs at the scheduler, a scheduler that keeps no history of ended jobs, a
// printer deleted and made again, a move folder that is missing, a scheduler that stops while a
// job is laid out, a journal found empty, jobs whose end the scheduler forgot. Each test has a
// scheduler of its own, whose printer writes a line per job that came out; the titles counted there
// show a file printed twice.
#include "ExactlyOnceCups.h"
#include "platform/printing/Spooler.h"
#include "server/PrintJournal.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST_F(ExactlyOnceCups, KilledWithJobsAtTheSchedulerEachFilePrintsOnceAfterTheRestart) {
    CountingScheduler cups;
    HandOver(cups, 6);
    cups.StartPrinter();
    // Killed again once the restarted server read its journal, on its way to ask the scheduler
    // about its jobs, then left to finish.
    {
        const std::uint64_t journal = JournalFile();
        ServerProcess server(Output());
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return JournalFile() != journal; })) << World.ErrorLog();
        server.Kill();
    }
    ServerProcess server(Output());
    ExpectMovedEachOnce(cups, 6);
    EXPECT_EQ(World.ErrorLog().find("prints again"), std::string::npos) << World.ErrorLog();
}

TEST_F(ExactlyOnceCups, WithoutJobHistoryEachFilePrintsOnceAndNeverAgainAfterRestarts) {
    CountingScheduler cups({"--no-job-history"});
    WriteWorld(Moved);
    // Printed while the server runs, and printed while the server is down (its jobs ended and
    // were forgotten before it came back).
    const auto early = Drop(4, "a");
    {
        ServerProcess server(Output());
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return MovedNames().size() == early.size(); }))
            << World.ErrorLog();
        cups.StopPrinter();
        Drop(4, "b");
        // Killed once the scheduler holds each document: a job killed in the middle of its
        // document would wait to be handed over again by the next start, not print now.
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return cups.Queued() == 4 && cups.Incoming() == 0; }))
            << cups.Queued();
        server.Kill();
    }
    cups.StartPrinter();
    ASSERT_TRUE(WaitWhileWorking(cups, [&] { return cups.Printed() == 8; })) << cups.Printed();
    // Each restart reads its journal, and leaves the scheduler holding nothing that could come out.
    for (int restart = 0; restart < 2; ++restart) {
        const std::uint64_t journal = JournalFile();
        ServerProcess server(Output());
        ASSERT_TRUE(WaitWhileWorking(cups, [&] {
            return MovedNames().size() == 8 && LockedFiles() == 0 && JournalFile() != journal &&
                   cups.Queued() == 0;
        })) << World.ErrorLog();
    }
    ExpectEachOnce(cups.Titles(), 8);
}

TEST_F(ExactlyOnceCups, PrinterDeletedAndMadeAgainWithJobsQueuedPrintsEachFileOnce) {
    CountingScheduler cups({"--no-job-history"});
    cups.StopPrinter();
    WriteWorld(Moved);
    const auto names = Drop(4);
    ServerProcess server(Output());
    ASSERT_TRUE(WaitWhileWorking(cups, [&] { return cups.Queued() == 4; })) << cups.Queued();
    std::map<std::string, int> tried;
    for (const std::string& name : names)
        tried[name] = Tried(Locked(name));
    cups.DeletePrinter();
    // While it is gone the files wait, tried on pass after pass; once it is back they print.
    ASSERT_TRUE(WaitWhileWorking(cups, [&] {
        return std::all_of(names.begin(), names.end(),
                           [&](const std::string& name) { return Tried(Locked(name)) >= tried[name] + 2; });
    })) << World.ErrorLog();
    EXPECT_EQ(MovedNames().size(), 0u);
    cups.AddPrinter();
    ExpectMovedEachOnce(cups, names.size());
}

TEST_F(ExactlyOnceCups, PrintedFileWithoutMoveFolderIsMovedLaterAndNeverPrintedAgain) {
    CountingScheduler cups;
    const std::string missing = World.Folder("later") + "/moved";
    WriteWorld(missing);
    const auto names = Drop(2);
    const auto waits = [&](const std::string& locked) {
        return "Directory doesn't exist. (" + missing + ") The printed file waits for it. (" + locked + ")";
    };
    {
        ServerProcess server(Output());
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return cups.Printed() == 2; })) << World.ErrorLog();
        // Passes go by, as a file dropped later shows once its own move waits: the move is tried
        // again, the file is neither printed nor logged again.
        Drop(1, "later");
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return Logged(waits(Locked("later0.txt"))) == 1; }))
            << World.ErrorLog();
        server.Kill();
    }
    EXPECT_EQ(cups.Printed(), 3);
    EXPECT_EQ(LockedFiles(), 3);
    // One line a file, naming the folder and the file that waits for it; a restart while nothing
    // changed does not log it again.
    auto expectLoggedOnce = [&] {
        const std::string log = World.ErrorLog();
        for (const std::string& name : names) {
            const std::string locked = In + "/" + name.substr(0, name.find('.')) + "_kx@lk_TXT";
            const std::string line = waits(locked);
            std::size_t count = 0;
            for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++count;
            EXPECT_EQ(count, 1u) << log;
        }
    };
    expectLoggedOnce();
    {
        ServerProcess server(Output());
        Drop(1, "restarted");
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return Logged(waits(Locked("restarted0.txt"))) == 1; }))
            << World.ErrorLog();
        EXPECT_EQ(cups.Printed(), 4);
        EXPECT_EQ(LockedFiles(), 4);
        expectLoggedOnce();
        std::filesystem::create_directories(missing);
        ASSERT_TRUE(WaitWhileWorking(cups, [&] {
            return FilesIn(missing).size() == 4 && cups.Queued() == 0;
        })) << World.ErrorLog();
    }
    EXPECT_EQ(LockedFiles(), 0);
    ExpectEachOnce(cups.Titles(), names.size() + 2);
}

TEST_F(ExactlyOnceCups, SchedulerStoppedWhileLaidOutPrintsPageWithPictureAndLongTextOnce) {
    CountingScheduler cups;
    auto fields = Profile(Moved);
    ServerWorld::PrintHtmlOn(fields, "kx-count", {10, 10, 10, 10});
    fields[sfHtmlMoveFolder] = Moved;
    fields[sfRtfPrinter] = "kx-count";
    fields[sfRtfMoveFolder] = Moved;
    World.WriteSettings();
    World.WriteProfiles({fields});
    const std::string spool = World.Folder("spool");
    ServerProcess server(Output(), spool);
    // The scheduler stops once the server draws the document (its spool file is there) and
    // comes back once the server found it away.
    auto stopWhileDrawn = [&] {
        ASSERT_TRUE(WaitWhileComputing(server, cups, [&] { return !FilesIn(spool).empty(); }))
            << World.ErrorLog();
        const int away = Logged("The print scheduler cannot be reached");
        cups.Stop();
        ASSERT_TRUE(WaitWhileComputing(server, cups, [&] {
            return Logged("The print scheduler cannot be reached") > away;
        })) << World.ErrorLog();
    };
    // A page that shows a picture beside it, long enough to take a while to lay out.
    std::string html = "<html><body><img src=\"pic.png\">";
    for (int i = 0; i < 6000; ++i)
        html += "<p>Paragraph " + std::to_string(i) + " of a long page that fills many sheets.</p>";
    html += "</body></html>";
    std::filesystem::copy_file(FixturePath("imaging/gray8.png"), In + "/pic.png");
    Drop(In + "/page.htm", html);
    stopWhileDrawn();
    // Nothing of it printed: the picture is still where the page finds it.
    EXPECT_TRUE(std::filesystem::exists(In + "/pic.png"));
    EXPECT_EQ(LockedFiles(), 1);
    cups.Start();
    ASSERT_TRUE(WaitWhileComputing(server, cups, [&] { return LockedFiles() == 0; })) << World.ErrorLog();

    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs20 ";
    for (int i = 0; i < 20000; ++i)
        rtf += "Paragraph " + std::to_string(i) + " of a long document that fills many pages.\\par ";
    rtf += "}";
    Drop(In + "/long.rtf", rtf);
    stopWhileDrawn();
    EXPECT_EQ(LockedFiles(), 1);
    cups.Start();
    ASSERT_TRUE(WaitWhileComputing(server, cups, [&] { return LockedFiles() == 0 && cups.Queued() == 0; }))
        << World.ErrorLog();
    ExpectEachOnce(cups.Titles(), 2);
    const std::string log = World.ErrorLog();
    EXPECT_EQ(log.find("File does not exist"), std::string::npos) << log;
    EXPECT_NE(log.find("The print scheduler cannot be reached"), std::string::npos) << log;
    // The picture went with its page.
    EXPECT_FALSE(std::filesystem::exists(In + "/pic.png"));
    EXPECT_TRUE(std::filesystem::exists(Moved + "/pic.png")) << log;
}

TEST_F(ExactlyOnceCups, EmptyJournalIsSetAsideAndTheJobsTheSchedulerHoldsAreNotHandedOverAgain) {
    CountingScheduler cups;
    HandOver(cups, 8);
    // The journal is found empty (a file system that lost what was written to it).
    const std::string journal = World.Home() + "/kestrelixpro.jnl";
    std::filesystem::resize_file(journal, 0);
    ServerProcess server(Output());
    EXPECT_TRUE(WaitWhileWorking(cups, [&] {
        return Logged("The job journal is empty or ends before its first line") == 1;
    })) << World.ErrorLog();
    EXPECT_TRUE(std::filesystem::exists(journal + ".unused"));
    // The scheduler still holds a job of each file: each is on record again, and nothing is handed
    // over again.
    const auto recorded = [&](int i) {
        return Journal().find(" S\t" + Locked("f" + std::to_string(i) + ".txt") + "\t") != std::string::npos;
    };
    EXPECT_TRUE(WaitWhileWorking(cups, [&] {
        for (int i = 0; i < 8; ++i)
            if (!recorded(i))
                return false;
        return true;
    })) << World.ErrorLog();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Tried(Locked("f" + std::to_string(i) + ".txt")), 0) << i;
    EXPECT_EQ(cups.Queued(), 8) << World.ErrorLog();
    cups.StartPrinter();
    ExpectMovedEachOnce(cups, 8);
}

TEST_F(ExactlyOnceCups, JobWhoseDocumentNeverCameIsCancelledAtTheNextStart) {
    CountingScheduler cups;
    WriteWorld(Moved);
    // As a server killed between making a job and sending its document leaves them: the locked
    // file, and an empty job with the file's label that the journal does not name.
    const std::string locked = In + "/x_kx@lk_TXT";
    DropFile(locked, "Line of x\n");
    const int empty = CountingScheduler::EmptyJobOf(locked);
    ASSERT_GT(empty, 0);

    ServerProcess server(Output());
    // The file came out once, from a job of its own; the empty job went.
    ExpectMovedEachOnce(cups, 1);
    const TJobOutcome outcome = GetJobOutcome(empty);
    EXPECT_EQ(outcome.State, TJobState::Failed) << outcome.Message;
    EXPECT_EQ(outcome.Message, "The job was cancelled.");
    EXPECT_EQ(cups.Queued(), 0);
    EXPECT_EQ(Logged("The job " + std::to_string(empty) +
                     " of an earlier run never got its document; it is cancelled. (" + locked + ")"),
              1)
        << World.ErrorLog();
}

TEST_F(ExactlyOnceCups, JobsCancelledWhileTheServerWasDownAndForgottenByARestartedSchedulerKeepTheirFiles) {
    // Without job history the scheduler tells how a job ended only through its events, which a
    // restart of the scheduler loses: nothing tells whether those jobs printed.
    CountingScheduler cups({"--no-job-history"});
    HandOver(cups, 6);
    cups.CancelAll();
    cups.Stop();
    cups.Start();
    ServerProcess server(Output());
    const std::string unknown =
        "and no end of it was reported; whether it printed cannot be known, and the file is kept.";
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(unknown) == 6; })) << World.ErrorLog();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Logged(unknown + " (" + Locked("f" + std::to_string(i) + ".txt") + ")"), 1) << i;
    // Passes go by, as a file dropped later and handed over to the stopped printer shows. The
    // others are kept where they were, neither moved as printed nor printed again.
    Drop(1, "later");
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return cups.Queued() == 1 && cups.Incoming() == 0; }))
        << World.ErrorLog();
    EXPECT_TRUE(MovedNames().empty());
    EXPECT_EQ(LockedFiles(), 7);
    EXPECT_EQ(cups.Printed(), 0);
    EXPECT_EQ(Logged(unknown), 6) << World.ErrorLog();
}

TEST_F(ExactlyOnceCups, SchedulerStoppedWhilePageIsLaidOutIsLoggedOnceForTheFile) {
    CountingScheduler cups;
    auto fields = Profile(Moved);
    ServerWorld::PrintHtmlOn(fields, "kx-count", {10, 10, 10, 10});
    fields[sfHtmlMoveFolder] = Moved;
    World.WriteSettings();
    World.WriteProfiles({fields});
    ServerProcess server(Output());
    // A page long enough to take a while to lay out; the scheduler stops once the page is taken.
    std::string html = "<html><body>";
    for (int i = 0; i < 6000; ++i)
        html += "<p>Paragraph " + std::to_string(i) + " of a long page that fills many sheets.</p>";
    Drop(In + "/page.htm", html + "</body></html>");
    ASSERT_TRUE(WaitWhileWorking(cups, [&] { return LockedFiles() == 1; })) << World.ErrorLog();
    cups.Stop();
    // Pass after pass finds the scheduler away: the outage is one line of the file's.
    const std::string page = In + "/page_kx@lk_HTML", locked = "(" + page + ")";
    EXPECT_TRUE(WaitWhileComputing(server, cups, [&] { return Logged(locked) > 0; })) << World.ErrorLog();
    const int tried = Tried(page);
    EXPECT_TRUE(WaitWhileComputing(server, cups, [&] { return Tried(page) >= tried + 2; }))
        << World.ErrorLog();
    EXPECT_EQ(Logged(locked), 1) << World.ErrorLog();
    EXPECT_EQ(Logged("The print scheduler cannot be reached"), 1) << World.ErrorLog();
    cups.Start();
    ExpectMovedEachOnce(cups, 1, 180000);
}

} // namespace
} // namespace kx::test
