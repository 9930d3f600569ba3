// Every file prints exactly once, whatever happens between the server and its scheduler: the
// server killed with jobs at the scheduler, a scheduler that keeps no history of ended jobs, a
// printer deleted and made again, a move folder that is missing, a scheduler that stops while a
// job is laid out. Each test has a scheduler of its own, whose printer writes a line per job that
// came out; the titles counted there show a file printed twice.
#include "ExactlyOnceCups.h"
#include "server/PrintJournal.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST_F(ExactlyOnceCups, KilledWithJobsAtTheSchedulerEachFilePrintsOnceAfterTheRestart) {
    CountingScheduler cups;
    cups.StopPrinter();
    WriteWorld(Moved);
    const auto names = Drop(6);
    {
        ServerProcess server(Output());
        ASSERT_TRUE(WaitUntil([&] { return cups.Queued() == 6; })) << cups.Queued();
        server.Kill();
    }
    cups.StartPrinter();
    // Killed again while the restarted server asks about its jobs, then left to finish.
    {
        ServerProcess server(Output());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.Kill();
    }
    ServerProcess server(Output());
    ASSERT_TRUE(WaitUntil([&] { return MovedNames().size() == names.size(); }, 90000)) << World.ErrorLog();
    EXPECT_EQ(LockedFiles(), 0);
    // Nothing more comes out later.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ExpectEachOnce(cups.Titles(), names.size());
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
        ASSERT_TRUE(WaitUntil([&] { return MovedNames().size() == early.size(); }, 90000))
            << World.ErrorLog();
        cups.StopPrinter();
        Drop(4, "b");
        ASSERT_TRUE(WaitUntil([&] { return cups.Queued() == 4; })) << cups.Queued();
        server.Kill();
    }
    cups.StartPrinter();
    ASSERT_TRUE(WaitUntil([&] { return cups.Printed() == 8; })) << cups.Printed();
    for (int restart = 0; restart < 2; ++restart) {
        ServerProcess server(Output());
        ASSERT_TRUE(WaitUntil([&] { return MovedNames().size() == 8 && LockedFiles() == 0; }, 90000))
            << World.ErrorLog();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    ExpectEachOnce(cups.Titles(), 8);
}

TEST_F(ExactlyOnceCups, PrinterDeletedAndMadeAgainWithJobsQueuedPrintsEachFileOnce) {
    CountingScheduler cups({"--no-job-history"});
    cups.StopPrinter();
    WriteWorld(Moved);
    const auto names = Drop(4);
    ServerProcess server(Output());
    ASSERT_TRUE(WaitUntil([&] { return cups.Queued() == 4; })) << cups.Queued();
    cups.DeletePrinter();
    // While it is gone the files wait; once it is back they print.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(MovedNames().size(), 0u);
    cups.AddPrinter();
    ASSERT_TRUE(WaitUntil([&] { return MovedNames().size() == names.size(); }, 90000)) << World.ErrorLog();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ExpectEachOnce(cups.Titles(), names.size());
    EXPECT_EQ(LockedFiles(), 0);
}

TEST_F(ExactlyOnceCups, PrintedFileWithoutMoveFolderIsMovedLaterAndNeverPrintedAgain) {
    CountingScheduler cups;
    const std::string missing = World.Folder("later") + "/moved";
    WriteWorld(missing);
    const auto names = Drop(2);
    {
        ServerProcess server(Output());
        ASSERT_TRUE(WaitUntil([&] { return cups.Printed() == 2; }, 90000)) << World.ErrorLog();
        // Passes go by: the move is tried again, the file is neither printed nor logged again.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        server.Kill();
    }
    EXPECT_EQ(LockedFiles(), 2);
    // One line a file, naming the folder and the file that waits for it; a restart while nothing
    // changed does not log it again.
    auto expectLoggedOnce = [&] {
        const std::string log = World.ErrorLog();
        for (const std::string& name : names) {
            const std::string locked = In + "/" + name.substr(0, name.find('.')) + "_kx@lk_TXT";
            const std::string line =
                "Directory doesn't exist. (" + missing + ") The printed file waits for it. (" + locked + ")";
            std::size_t count = 0;
            for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++count;
            EXPECT_EQ(count, 1u) << log;
        }
    };
    expectLoggedOnce();
    {
        ServerProcess server(Output());
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(LockedFiles(), 2);
        expectLoggedOnce();
        std::filesystem::create_directories(missing);
        ASSERT_TRUE(WaitUntil([&] { return FilesIn(missing).size() == 2; }, 90000)) << World.ErrorLog();
    }
    EXPECT_EQ(LockedFiles(), 0);
    ExpectEachOnce(cups.Titles(), names.size());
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
    // comes back a while later.
    auto stopWhileDrawn = [&] {
        ASSERT_TRUE(WaitUntil([&] { return !FilesIn(spool).empty(); })) << World.ErrorLog();
        cups.Stop();
        std::this_thread::sleep_for(std::chrono::seconds(4));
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
    ASSERT_TRUE(WaitUntil([&] { return LockedFiles() == 0; }, 180000)) << World.ErrorLog();

    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs20 ";
    for (int i = 0; i < 20000; ++i)
        rtf += "Paragraph " + std::to_string(i) + " of a long document that fills many pages.\\par ";
    rtf += "}";
    Drop(In + "/long.rtf", rtf);
    stopWhileDrawn();
    EXPECT_EQ(LockedFiles(), 1);
    cups.Start();
    ASSERT_TRUE(WaitUntil([&] { return LockedFiles() == 0; }, 180000)) << World.ErrorLog();

    std::this_thread::sleep_for(std::chrono::seconds(3));
    ExpectEachOnce(cups.Titles(), 2);
    const std::string log = World.ErrorLog();
    EXPECT_EQ(log.find("File does not exist"), std::string::npos) << log;
    EXPECT_NE(log.find("The print scheduler cannot be reached"), std::string::npos) << log;
    // The picture went with its page.
    EXPECT_FALSE(std::filesystem::exists(In + "/pic.png"));
    EXPECT_TRUE(std::filesystem::exists(Moved + "/pic.png")) << log;
}

} // namespace
} // namespace kx::test
