// A program folder whose disk takes no more records: read-only, or full. No job is handed to the
// scheduler without its record in the job journal: the files wait, with the reason in the error
// log and their rows, go on by themselves once the disk takes records again, and each prints once
// after the server was killed.
// The mounts need root; the tests skip otherwise.
#include "../platform/TempMount.h"
#include "ExactlyOnceCups.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

class JournalDiskCups : public ExactlyOnceCups {
protected:
    // The program folder on the disk, with the profiles written: what a server that uses it is
    // started with.
    std::map<std::string, std::string> ProgramFolderOn(const TempMount& disk) const {
        std::filesystem::copy_file(World.ProfileFile(), disk / "kestrelixpro.dat");
        return {{"KESTRELIX_HOME", disk.Path()}};
    }
};

TEST_F(JournalDiskCups, ReadOnlyProgramFolderLetsNoJobGoWithoutItsRecord) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the read-only folder needs root to mount: " << TempMount::Unavailable();
    CountingScheduler cups;
    // Jobs at the scheduler with their records, then a run on the same folder made read-only.
    HandOver(cups, 2, "a");
    const TempMount view = TempMount::ReadOnlyView(World.Home());
    ASSERT_TRUE(view.Mounted());
    const auto late = Drop(2, "b");
    {
        ServerProcess server(Output(), {}, {{"KESTRELIX_HOME", view.Path()}});
        ExpectWaiting("The job journal cannot be written: Read-only file system.",
                      {Locked(late[0]), Locked(late[1])}, "c0.txt");
        EXPECT_EQ(cups.Queued(), 2);
        server.Kill();
    }
    cups.StartPrinter();
    ServerProcess server(Output());
    ExpectMovedEachOnce(cups, 5);
}

TEST_F(JournalDiskCups, FullProgramFolderLetsNoJobGoWithoutItsRecord) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    const TempMount disk = TempMount::Tmpfs(256);
    ASSERT_TRUE(disk.Mounted());
    CountingScheduler cups;
    cups.StopPrinter();
    WriteWorld(Moved);
    const std::map<std::string, std::string> home = ProgramFolderOn(disk);
    JournalPath = disk / "kestrelixpro.jnl";
    {
        ServerProcess server(Output(), {}, home);
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return std::filesystem::exists(JournalPath); }))
            << World.ErrorLog();
        // The disk fills up while jobs come: the journal's records stop fitting half-way.
        disk.Fill("filler", 0);
        const auto names = Drop(60);
        const std::string waits = "The job journal cannot be written: No space left on device.";
        EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(waits) + cups.Queued() == 60; }))
            << cups.Queued() << "\n"
            << World.ErrorLog();
        EXPECT_GT(Logged(waits), 0);
        EXPECT_GT(cups.Queued(), 0);
        // Room again: the waiting files go on by themselves, each with its record, and the
        // server is killed with all of them at the scheduler.
        std::filesystem::remove(disk / "filler");
        EXPECT_TRUE(WaitWhileWorking(cups, [&] { return cups.Queued() == 60; })) << cups.Queued() << "\n"
                                                                                 << World.ErrorLog();
        server.Kill();
    }
    cups.StartPrinter();
    ServerProcess server(Output(), {}, home);
    ExpectMovedEachOnce(cups, 60);
    // Every line the journal holds can be read.
    EXPECT_EQ(Logged("that cannot be read (cut off or damaged)"), 0) << World.ErrorLog();
}

// A page naming many pictures has a record far longer than the room a short one needs. With room
// for short records only, the page waits without being laid out and handed over on every pass:
// one line for the outage, one for the file, and one when the journal takes records again; then
// it prints once, also when the server is killed while the scheduler holds it.
TEST_F(JournalDiskCups, RecordLongerThanTheRoomLeftWaitsWithoutJobsUntilItFits) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    const TempMount disk = TempMount::Tmpfs(256);
    ASSERT_TRUE(disk.Mounted());
    CountingScheduler cups;
    cups.StopPrinter();
    auto fields = Profile(Moved);
    ServerWorld::PrintHtmlOn(fields, "kx-count", {10, 10, 10, 10});
    fields[sfHtmlMoveFolder] = Moved;
    World.WriteSettings();
    World.WriteProfiles({fields});
    const std::map<std::string, std::string> home = ProgramFolderOn(disk);
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(qRgb(20, 20, 220));
    std::string page = "<html><body>";
    std::filesystem::create_directories(In + "/pictures");
    for (int i = 0; i < 80; ++i) {
        const std::string name = "pictures/picture-" + std::to_string(i) + "-of-the-long-page.png";
        ASSERT_TRUE(dot.save(QString::fromStdString(In + "/" + name), "PNG"));
        page += "<img src=\"" + name + "\">";
    }
    const std::string waits =
        "The job journal cannot be written: No space left on device. (" + In + "/page_kx@lk_HTML)";
    JournalPath = disk / "kestrelixpro.jnl";
    {
        ServerProcess server(Output(), {}, home);
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return std::filesystem::exists(JournalPath); }))
            << World.ErrorLog();
        disk.Fill("filler", 4);
        Drop(In + "/page.htm", page + "</body></html>");
        EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(waits) == 1; })) << World.ErrorLog();
        const int made = cups.Made();
        // Passes go by, each handing over a short text dropped after the last: a short record fits.
        for (const std::string name : {"short0.txt", "short1.txt"}) {
            const int queued = cups.Queued();
            Drop(In + "/" + name, "Line of " + name + "\n");
            EXPECT_TRUE(WaitWhileWorking(cups, [&] { return cups.Queued() == queued + 1; }))
                << World.ErrorLog();
        }
        EXPECT_LE(made, 1);
        EXPECT_EQ(cups.Made(), made + 2) << "jobs made and cancelled while the page waited";
        EXPECT_EQ(Logged(waits), 1) << World.ErrorLog();
        EXPECT_EQ(Logged("The job journal cannot be written: No space left on device; no job is handed over"),
                  1)
            << World.ErrorLog();
        std::filesystem::remove(disk / "filler");
        EXPECT_TRUE(WaitWhileWorking(cups, [&] { return cups.Queued() == 3; })) << World.ErrorLog();
        EXPECT_EQ(Logged("The job journal can be written again."), 1) << World.ErrorLog();
        server.Kill();
    }
    cups.StartPrinter();
    ServerProcess server(Output(), {}, home);
    EXPECT_TRUE(WaitWhileWorking(cups, [&] {
        return std::filesystem::exists(Moved + "/page.HTML") && cups.Queued() == 0;
    })) << World.ErrorLog();
    ExpectEachOnce(cups.Titles(), 3);
    EXPECT_EQ(FilesIn(Moved + "/pictures").size(), 80u);
}

} // namespace
} // namespace kx::test
