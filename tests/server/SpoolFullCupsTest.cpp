// A full disk under a spool: the server's own (TMPDIR) while a document is drawn, or the
// scheduler's while it receives one. A document cut short is never handed over; the job waits
// with a line that says the disk is full, and prints once when there is room again. The mounts
// need root; the tests skip otherwise.
#include "../platform/TempMount.h"
#include "ExactlyOnceCups.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class SpoolFullCups : public ExactlyOnceCups {
protected:
    // Text and HTML files print on kx-count and go to the move folder.
    void WriteWorld() const {
        auto fields = Profile(Moved);
        ServerWorld::PrintHtmlOn(fields, "kx-count", {10, 10, 10, 10});
        fields[sfHtmlMoveFolder] = Moved;
        World.WriteSettings();
        World.WriteProfiles({fields});
    }
    // A page and a text each long enough for a spool file of many blocks.
    void DropDocuments() const {
        std::string html = "<html><body>", text;
        for (int i = 0; i < 400; ++i) {
            html += "<p>Paragraph " + std::to_string(i) + " of a page that fills a few sheets.</p>";
            text += "Line " + std::to_string(i) + " of a text that fills a few sheets.\n";
        }
        Drop(In + "/page.htm", html + "</body></html>");
        Drop(In + "/notes.txt", text);
    }
    // The page and the text wait, each with one line that says why, and nothing of them reaches
    // the printer however often they are tried; once the filler leaves the disk, each prints once.
    void ExpectWaitingUntilRoom(const CountingScheduler& cups, const std::string& why,
                                const TempMount& disk) {
        ExpectWaiting(why, {In + "/page_kx@lk_HTML", In + "/notes_kx@lk_TXT"});
        EXPECT_EQ(cups.Printed(), 0);
        EXPECT_EQ(LockedFiles(), 2);
        std::filesystem::remove(disk / "filler");
        ExpectMovedEachOnce(cups, 2);
    }
};

TEST_F(SpoolFullCups, FullTempFolderKeepsTheJobsWaitingUntilThereIsRoom) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    const TempMount tmp = TempMount::Tmpfs(1024);
    ASSERT_TRUE(tmp.Mounted());
    tmp.Fill("filler", 8);
    CountingScheduler cups;
    WriteWorld();
    ServerProcess server(Output(), tmp.Path());
    DropDocuments();
    ExpectWaitingUntilRoom(cups, "The spool file cannot be written: No space left on device.", tmp);
}

TEST_F(SpoolFullCups, FullSchedulerSpoolKeepsTheJobsWaitingUntilThereIsRoom) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    CountingScheduler cups;
    WriteWorld();
    // The scheduler's spool on a disk of its own, full.
    cups.Stop();
    const TempMount spool = TempMount::TmpfsOver(cups.SpoolFolder(), 1024);
    ASSERT_TRUE(spool.Mounted());
    cups.Start();
    spool.Fill("filler", 4);
    ServerProcess server(Output());
    DropDocuments();
    ExpectWaitingUntilRoom(
        cups, "The print scheduler cannot store the document, its disk is full (Request Entity Too Large).",
        spool);
}

} // namespace
} // namespace kx::test
