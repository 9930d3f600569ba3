// A stop of the server (SIGTERM from a service manager or a shutdown, SIGINT, SIGHUP) is no crash:
// the work in progress is cut short (a long layout, a conversion by the office program), its end is
// noted, its file stays locked for the next start, which prints it once, and the stop never counts
// against the file. A stop during the start-up leaves the journal whole.
#include "ExactlyOnceCups.h"
#include "platform/printing/OleAutomation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace kx::test {
namespace {

class ServerStopsCups : public ExactlyOnceCups {
protected:
    // A server stopped with the signal once the file's work is under way as far as the stop is to
    // cut it short, however long the machine takes to get there; it ends by itself.
    void StopDuringWork(const CountingScheduler& cups, int signal, const std::string& locked,
                        const std::function<bool()>& underWay, const std::string& tmp = {}) const {
        ServerProcess server(Output(), tmp);
        ASSERT_TRUE(WaitWhileComputing(server, cups, [&] { return InWork(locked) && underWay(); }))
            << World.ErrorLog();
        server.Send(signal);
        EXPECT_EQ(EndedWhileWorking(server, cups), 0) << World.ErrorLog();
    }
    std::string Stopped(const std::string& locked) const {
        return "The server was stopped while printing this file; it prints after the next start. (" + locked +
               ")";
    }
};

TEST_F(ServerStopsCups, ALongRtfStoppedTwiceDuringItsLayoutPrintsOnceAfterTheNextStart) {
    CountingScheduler cups;
    WriteWorldWith(sfRtfPrinter, sfRtfMoveFolder);
    // Some 700 pages.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\n";
    for (int i = 0; i < 30000; ++i)
        rtf += "Paragraph " + std::to_string(i) + " of a long document, one of many pages.\\par\n";
    Drop(In + "/long.rtf", rtf + "}");
    const std::string locked = In + "/long_kx@lk_RTF";
    // Stopped once it draws the pages into its spool file.
    const TempDir tmp;
    for (int stop = 0; stop < 2; ++stop)
        StopDuringWork(
            cups, SIGTERM, locked, [&] { return !FilesIn(tmp.Path()).empty(); }, tmp.Path());
    EXPECT_EQ(Logged(Stopped(locked)), 2) << World.ErrorLog();
    EXPECT_EQ(cups.Made(), 0);
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"long_kx@lk_RTF"}));
    ServerProcess server(Output());
    // Its layout shows nothing for as long as it takes.
    ExpectMovedEachOnce(cups, 1, 300000);
    EXPECT_EQ(Logged("ended"), 0) << World.ErrorLog();
    EXPECT_EQ(Logged("not printed again"), 0) << World.ErrorLog();
}

TEST_F(ServerStopsCups, ADocStoppedTwiceDuringItsConversionPrintsOnceAfterTheNextStart) {
    if (FindOfficeProgram().empty())
        GTEST_SKIP() << "no office program";
    CountingScheduler cups;
    WriteWorldWith(sfDocPrinter, sfDocMoveFolder);
    const TempDir tmp;
    Drop(In + "/letter.doc", ReadFileBytes(FixturePath("server/letter.doc")));
    const std::string locked = In + "/letter_kx@lk_DOC";
    for (int stop = 0; stop < 2; ++stop) {
        // Stopped once the office program converts it.
        StopDuringWork(
            cups, SIGTERM, locked, [&] { return ProcessesNaming(tmp.Path()) > 0; }, tmp.Path());
        // The office program went with the conversion, and so did its folder.
        EXPECT_EQ(ProcessesNaming(tmp.Path()), 0);
        for (const std::string& name : FilesIn(tmp.Path()))
            EXPECT_EQ(name.rfind("kx-office-", 0), std::string::npos) << name;
    }
    EXPECT_EQ(Logged(Stopped(locked)), 2) << World.ErrorLog();
    EXPECT_EQ(cups.Made(), 0);
    ServerProcess server(Output(), tmp.Path());
    ExpectMovedEachOnce(cups, 1, OfficeStillMs);
    EXPECT_EQ(Logged("ended"), 0) << World.ErrorLog();
    EXPECT_EQ(Logged("not printed again"), 0) << World.ErrorLog();
}

// Stops in every stage of the start-up, in turn, however long the machine takes to get there: as
// soon as the program set its stop handler, once it took the user's lock, once it read and rewrote
// the journal, once a file's work began, once a file's work ended. Each ends the server by itself,
// the journal stays whole, and every file prints once. A stop that comes before the program runs
// ends the process by the signal, as it always did.
TEST_F(ServerStopsCups, StopsDuringTheStartUpLeaveTheJournalWholeAndEachFilePrintsOnce) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(10);
    const std::string lock = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kestrelix.lock";
    std::uint64_t journal = 0;
    pid_t pid = 0;
    // Once every file went, no work is left to begin or end.
    const auto done = [&] { return MovedNames().size() == 10; };
    const std::vector<std::function<bool()>> stages = {
        [] { return true; },
        [&] {
            return std::filesystem::exists(lock) &&
                   ReadFileBytes(lock).rfind(std::to_string(pid) + "\n", 0) == 0;
        },
        [&] { return JournalFile() != journal; },
        [&] { return (JournalFile() != journal && Journal().find(" W\t") != std::string::npos) || done(); },
        [&] { return WorkEndedSince(journal) || done(); },
    };
    const int stops[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 12; ++i) {
        journal = JournalFile();
        ServerProcess server(Output());
        pid = server.Pid();
        const bool handled = i > 0;
        if (handled) {
            ASSERT_TRUE(server.AwaitRunning()) << i;
            ASSERT_TRUE(WaitWhileWorking(cups, stages[std::size_t(i - 1) % stages.size()]))
                << i << "\n"
                << World.ErrorLog();
        }
        server.Send(stops[i % 3]);
        const int code = EndedWhileWorking(server, cups);
        if (handled)
            EXPECT_EQ(code, 0) << i << ": ended by signal " << server.EndSignal() << "\n" << World.ErrorLog();
        else
            EXPECT_TRUE(code == 0 || (code == 128 && server.EndSignal() == stops[i % 3])) << code;
    }
    ServerProcess server(Output());
    ExpectMovedEachOnce(cups, 10);
    EXPECT_EQ(Logged("cannot be read"), 0) << World.ErrorLog();
    EXPECT_EQ(Logged("ended"), 0) << World.ErrorLog();
}

// Started with its standard input, output and error closed (as a careless service manager starts
// it), the server opens them on /dev/null before its own files, so that its stop pipe takes none of
// their numbers: a byte written to its standard output goes nowhere and does not stop it.
TEST_F(ServerStopsCups, StartedWithItsStandardFilesClosedAByteOnItsOutputDoesNotStopIt) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(1, "a");
    ServerProcess server({});
    ASSERT_TRUE(WaitWhileWorking(cups, [&] { return MovedNames().size() == 1; })) << World.ErrorLog();
    const std::string fds = "/proc/" + std::to_string(server.Pid()) + "/fd/";
    for (const int fd : {0, 1, 2}) {
        std::error_code ec;
        EXPECT_EQ(std::filesystem::read_symlink(fds + std::to_string(fd), ec), "/dev/null") << fd;
    }
    {
        std::ofstream out(fds + "1");
        out << 'x';
    }
    Drop(1, "b");
    int ended = -1;
    EXPECT_TRUE(WaitWhileWorking(cups, [&] {
        return MovedNames().size() == 2 || (ended = server.Ended(0)) != -1;
    })) << World.ErrorLog();
    EXPECT_EQ(ended, -1) << World.ErrorLog();
    ExpectMovedEachOnce(cups, 2);
}

} // namespace
} // namespace kx::test
