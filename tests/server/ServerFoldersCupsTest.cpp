// One server a program folder and a collection folder: a second server on the same program folder
// (another session) does not start, and one on the same collection folder (another program folder
// with the same profiles) leaves it alone while the first runs. Either way no file prints twice,
// also when the first is killed and started again.
#include "ExactlyOnceCups.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class ServerFoldersCups : public ExactlyOnceCups {
protected:
    // Another login session: a runtime folder of its own, so that the session's guard does not
    // see the first server.
    std::map<std::string, std::string> OtherSession(const std::string& name) const {
        const std::string run = World.Folder(name);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        return {{"XDG_RUNTIME_DIR", run}};
    }
    // Another session whose program folder holds the same profiles: its server serves the same
    // collection folder.
    std::map<std::string, std::string> SecondProgramFolder() const {
        const std::string home2 = World.Folder("home2");
        std::filesystem::copy_file(World.ProfileFile(), home2 + "/kestrelixpro.dat");
        auto env = OtherSession("run2");
        env["KESTRELIX_HOME"] = home2;
        return env;
    }
    static std::string Read(const std::string& path) {
        return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
    }

    static constexpr const char* Refused =
        "Another server serves this collection folder; this one leaves it alone while that one runs.";
    static constexpr const char* Left =
        "The lock file of this collection folder was removed or replaced, and another server serves the "
        "folder now; this one leaves the folder and its files, those at the print scheduler too, to that "
        "one.";
    // The lines of the folder's print log that name the file.
    int PrintLogged(const std::string& name) const {
        std::istringstream log(Read(In + "/print.log"));
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.ends_with(" " + In + "/" + name + "\r") ? 1 : 0;
        return count;
    }

    // A second server on the folder, refused while the first runs; the folder's lock file is then
    // removed while the first is held still, so that the second surely takes the folder (and the
    // locked files) before the first can look. The first runs on when the caller resumes it.
    std::unique_ptr<ServerProcess> TakeWhileTheFirstIsStill(const CountingScheduler& cups,
                                                            ServerProcess& first) const {
        auto second = std::make_unique<ServerProcess>(World.Errors() + "/second.out", std::string(),
                                                      SecondProgramFolder());
        EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(Refused) == 1; })) << World.ErrorLog();
        first.Pause();
        std::filesystem::remove(In + "/.kestrelix.lock");
        EXPECT_TRUE(WaitWhileWorking(cups, [&] {
            return Logged(
                       "The lock file of this collection folder was removed or replaced while another server "
                       "held it; this one serves the folder now. (" +
                       In + "/)") == 1;
        })) << World.ErrorLog();
        EXPECT_EQ(Logged("ended"), 0) << World.ErrorLog();
        return second;
    }
};

TEST_F(ServerFoldersCups, SecondServerOnTheProgramFolderDoesNotStart) {
    CountingScheduler cups;
    auto first = HandOver(cups, 4);
    const std::string said =
        "Another server runs with this program folder (its profiles and job journal); this "
        "one does not start.";
    const std::string secondOut = World.Errors() + "/second.out";
    ServerProcess second(secondOut, {}, OtherSession("run2"));
    EXPECT_EQ(EndedWhileWorking(second, cups), 1) << Read(secondOut);
    EXPECT_NE(Read(secondOut).find(said), std::string::npos) << Read(secondOut);
    EXPECT_EQ(Logged(said + " (" + World.Home() + "/)"), 1) << World.ErrorLog();
    EXPECT_EQ(LockedFiles(), 4);
    // The first one, killed and started again, goes on with its own jobs.
    first.reset();
    first = std::make_unique<ServerProcess>(Output());
    cups.StartPrinter();
    ExpectMovedEachOnce(cups, 4);
}

TEST_F(ServerFoldersCups, SecondServerOnTheCollectionFolderLeavesItAloneWhileTheFirstRuns) {
    CountingScheduler cups;
    auto first = HandOver(cups, 6);
    const auto env = SecondProgramFolder();
    const std::string said =
        "Another server serves this collection folder; this one leaves it alone while that one runs.";
    const std::string secondOut = World.Errors() + "/second.out";
    ServerProcess second(secondOut, {}, env);
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Read(secondOut).find(said) != std::string::npos; }))
        << Read(secondOut);
    EXPECT_EQ(Logged(said + " (" + In + "/)"), 1) << World.ErrorLog();
    // The first is killed: the second, which went on looking at the folder, takes it over and
    // awaits the jobs the scheduler holds of its files, which are as the first left them: it left
    // the folder alone while the first ran. Started again, the first leaves the folder to the
    // second.
    first.reset();
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged("this one serves it now. (" + In + "/)") == 1; }))
        << World.ErrorLog();
    EXPECT_EQ(cups.Queued(), 6);
    EXPECT_EQ(LockedFiles(), 6);
    const std::string firstOut = Output();
    const std::size_t before = Read(firstOut).size();
    first = std::make_unique<ServerProcess>(Output());
    EXPECT_TRUE(WaitWhileWorking(cups, [&] {
        return Read(firstOut).find(said, before) != std::string::npos;
    })) << Read(firstOut);
    Drop(2, "late");
    cups.StartPrinter();
    ExpectMovedEachOnce(cups, 8);
}

// The lock file removed while the first server runs: the second takes the folder and says what
// happened (the first did not end), the first then leaves the folder to it, and no file prints
// twice: the second awaits the jobs the first had handed over, and moves and logs each printed file
// once. A job of the first that has no document yet is said to be the first's, not an earlier run's.
TEST_F(ServerFoldersCups, ALockFileRemovedWhileTheFirstRunsIsSaidAsSuch) {
    CountingScheduler cups;
    auto first = HandOver(cups, 4);
    // A locked file of the first whose job it was still sending.
    const std::string sending = In + "/s_kx@lk_TXT";
    DropFile(sending, "Line of s\n");
    const int empty = CountingScheduler::EmptyJobOf(sending);
    auto second = TakeWhileTheFirstIsStill(cups, *first);
    first->Resume();
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(Left) == 1; })) << World.ErrorLog();
    cups.StartPrinter();
    ExpectMovedEachOnce(cups, 5);
    for (const std::string name : {"f0", "f1", "f2", "f3", "s"})
        EXPECT_EQ(PrintLogged(name + ".TXT"), 1) << name << "\n" << Read(In + "/print.log");
    EXPECT_EQ(Logged("Cannot move"), 0) << World.ErrorLog();
    EXPECT_EQ(Logged("The job " + std::to_string(empty) +
                     " of the server that served this collection folder before has no document yet; it is "
                     "cancelled, and this server prints the file. (" +
                     sending + ")"),
              1)
        << World.ErrorLog();
    EXPECT_EQ(Logged("of an earlier run"), 0) << World.ErrorLog();
}

// Another server served the folder and ended just after it started, a job of one of its files made
// and the document not sent yet; this one, started later, takes the folder: the job is said to be
// that server's, not an earlier run's of this one. A job an earlier run of this one left so is said
// to be that run's.
TEST_F(ServerFoldersCups, AJobOfAnotherServerThatEndedJustAfterItStartedIsSaidToBeThatServers) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(In + "/f0.txt", "Line of f0.txt\n");
    const std::string second = World.Errors() + "/second.out";
    {
        auto env = SecondProgramFolder();
        env["KESTRELIX_END_AT"] = "work:f0_kx@lk_TXT";
        ServerProcess other(second, {}, env);
        EXPECT_EQ(EndedWhileWorking(other, cups), 128) << Read(second);
    }
    const int theirs = CountingScheduler::EmptyJobOf(In + "/f0_kx@lk_TXT");
    Drop(In + "/f1.txt", "Line of f1.txt\n");
    {
        ServerProcess server(Output(), {}, {{"KESTRELIX_END_AT", "work:f1_kx@lk_TXT"}});
        EXPECT_EQ(EndedWhileWorking(server, cups), 128) << World.ErrorLog();
    }
    const int ours = CountingScheduler::EmptyJobOf(In + "/f1_kx@lk_TXT");
    ServerProcess server(Output());
    ExpectMovedEachOnce(cups, 2);
    EXPECT_EQ(Logged("The job " + std::to_string(theirs) +
                     " of the server that served this collection folder before has no document yet; it is "
                     "cancelled, and this server prints the file. (" +
                     In + "/f0_kx@lk_TXT)"),
              1)
        << World.ErrorLog();
    EXPECT_EQ(Logged("The job " + std::to_string(ours) +
                     " of an earlier run never got its document; it is cancelled. (" + In + "/f1_kx@lk_TXT)"),
              1)
        << World.ErrorLog();
}

// The first server still holds queued files it has not handed over (their printer is away) when
// the second takes the folder and queues the same files: the first gives them up before it prints
// one, and each prints once, by the second, when the printer is back.
TEST_F(ServerFoldersCups, FilesTheFirstHadNotHandedOverArePrintedOnceByTheServerThatTookTheFolder) {
    CountingScheduler cups;
    cups.DeletePrinter();
    WriteWorld(Moved);
    Drop(4);
    ServerProcess first(Output());
    const std::string away = "The printer \"kx-count\" does not exist.";
    ASSERT_TRUE(WaitWhileWorking(cups, [&] { return Logged(away) == 4; })) << World.ErrorLog();
    auto second = TakeWhileTheFirstIsStill(cups, first);
    // The second has queued them and asked the scheduler, which holds nothing of them.
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(away) == 8; })) << World.ErrorLog();
    first.Resume();
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(Left + std::string(" (") + In + "/)") == 1; }))
        << World.ErrorLog();
    cups.AddPrinter();
    ExpectMovedEachOnce(cups, 4);
    EXPECT_EQ(Logged(Left), 1) << World.ErrorLog();
}

} // namespace
} // namespace kx::test
