// A full disk under a spool: the server's own (TMPDIR) while a document is drawn or converted,
// or the scheduler's while it receives one. A document cut short is never handed over; the job
// waits with a line that says the disk is full, and prints once when there is room again. The
// mounts need root; the tests skip otherwise.
#include "../platform/TempMount.h"
#include "ExactlyOnceCups.h"
#include "platform/printing/OleAutomation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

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
    // The files (the page and the text unless named) wait, each with one line that says why, and
    // nothing of them reaches the printer however often they are tried; once the filler leaves
    // the disk, each prints once.
    void ExpectWaitingUntilRoom(const CountingScheduler& cups, const std::string& why, const TempMount& disk,
                                const std::vector<std::string>& locked = {}) {
        const auto files = !locked.empty()
                               ? locked
                               : std::vector<std::string>{In + "/page_kx@lk_HTML", In + "/notes_kx@lk_TXT"};
        ExpectWaiting(why, files);
        EXPECT_EQ(cups.Printed(), 0);
        EXPECT_EQ(LockedFiles(), int(files.size()));
        std::filesystem::remove(disk / "filler");
        ExpectMovedEachOnce(cups, files.size());
    }
};

// Lines (or paragraphs) of a long text (or RTF document): some hundred pages, whose spool file is
// many times the room left on a full spool.
constexpr int LongDocumentLines = 20000;

// The scheduler's spool on a disk of its own (sizeKb), full but for freeKb.
TempMount FullSchedulerSpool(CountingScheduler& cups, int sizeKb, int freeKb) {
    cups.Stop();
    TempMount spool = TempMount::TmpfsOver(cups.SpoolFolder(), sizeKb);
    cups.Start();
    if (spool.Mounted())
        spool.Fill("filler", freeKb);
    return spool;
}

// No office program's private folder left in the folder.
void ExpectNoOfficeFolder(const std::string& folder) {
    for (const std::string& name : FilesIn(folder))
        EXPECT_EQ(name.rfind("kx-office-", 0), std::string::npos) << name;
}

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
    const TempMount spool = FullSchedulerSpool(cups, 1024, 4);
    ASSERT_TRUE(spool.Mounted());
    ServerProcess server(Output());
    DropDocuments();
    ExpectWaitingUntilRoom(
        cups, "The print scheduler cannot store the document, its disk is full (Request Entity Too Large).",
        spool);
}

// Documents of hundreds of pages, many times the room the scheduler's spool has left: the
// scheduler stops reading such a document half-way, with its answer (the full disk) given while
// the rest is still being sent. They wait as a short page does: a pass asks for room for them, and
// lays them out (begins a spool file) only once there is; then they print once.
TEST_F(SpoolFullCups, FullSchedulerSpoolKeepsLongTextAndRtfJobsWaitingUntilThereIsRoom) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    CountingScheduler cups;
    WriteWorldWith(sfRtfPrinter, sfRtfMoveFolder);
    const TempMount spool = FullSchedulerSpool(cups, 4096, 200);
    ASSERT_TRUE(spool.Mounted());
    const TempDir tmp;
    ServerProcess server(Output(), tmp.Path());
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\n", text;
    for (int i = 0; i < LongDocumentLines; ++i) {
        rtf += "Paragraph " + std::to_string(i) + " of a long document, one of many pages.\\par\n";
        text += "Line " + std::to_string(i) + " of a long text, one of many pages.\n";
    }
    Drop(In + "/long.rtf", rtf + "}");
    Drop(In + "/long.txt", text);
    const std::string why =
        "The print scheduler cannot store the document, its disk is full (Request Entity Too Large).";
    const std::vector<std::string> files = {In + "/long_kx@lk_RTF", In + "/long_kx@lk_TXT"};
    ExpectWaiting(why, files);
    std::map<std::string, int> tried;
    for (const std::string& path : files)
        tried[path] = Tried(path);
    std::set<std::string> spooled;
    EXPECT_TRUE(WaitWhileWorking(cups, [&] {
        for (const std::string& name : FilesIn(tmp.Path()))
            if (name.starts_with("kx-spool-"))
                spooled.insert(name);
        return std::all_of(files.begin(), files.end(),
                           [&](const std::string& path) { return Tried(path) >= tried[path] + 2; });
    })) << World.ErrorLog();
    EXPECT_TRUE(spooled.empty()) << ::testing::PrintToString(spooled) << " begun while the documents waited";
    ExpectWaitingUntilRoom(cups, why, spool, files);
}

// A DOC job whose temporary folder is full waits without a run of the office program, and
// prints once there is room; no conversion leaves its private folder behind.
TEST_F(SpoolFullCups, FullTempFolderKeepsADocJobWaitingUntilThereIsRoom) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    if (FindOfficeProgram().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const TempMount tmp = TempMount::Tmpfs(32 * 1024);
    ASSERT_TRUE(tmp.Mounted());
    tmp.Fill("filler", 8);
    CountingScheduler cups;
    WriteWorldWith(sfDocPrinter, sfDocMoveFolder);
    ServerProcess server(Output(), tmp.Path());
    Drop(In + "/letter.doc", ReadFileBytes(FixturePath("server/letter.doc")));
    // The letter is far below a megabyte: the office program's room and the letter's make 5 MB.
    ExpectWaiting("The disk of the temporary folder " + tmp.Path() +
                      " is full: the office program needs 5 MB there to convert the document.",
                  {In + "/letter_kx@lk_DOC"});
    EXPECT_EQ(cups.Printed(), 0);
    ExpectNoOfficeFolder(tmp.Path());
    std::filesystem::remove(tmp / "filler");
    ExpectMovedEachOnce(cups, 1, OfficeStillMs);
    ExpectNoOfficeFolder(tmp.Path());
}

} // namespace
} // namespace kx::test
