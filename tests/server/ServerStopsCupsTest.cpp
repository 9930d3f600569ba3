// A stop of the server (SIGTERM from a service manager or a shutdown, SIGINT, SIGHUP) is no crash:
// the work in progress is cut short (a long layout, a conversion by the office program), its end is
// noted, its file stays locked for the next start, which prints it once, and the stop never counts
// against the file. A stop during the start-up leaves the journal whole.
#include "ExactlyOnceCups.h"
#include "platform/printing/OleAutomation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

namespace kx::test {
namespace {

class ServerStopsCups : public ExactlyOnceCups {
protected:
    // Whether the journal's last note of the locked file is that its work began.
    bool InWork(const std::string& locked) const {
        const std::string journal = World.Home() + "/kestrelixpro.jnl";
        if (!std::filesystem::exists(journal))
            return false;
        const std::string text = ReadFileBytes(journal);
        const std::size_t began = text.rfind(" W\t" + locked + "\t");
        const std::size_t ended = text.rfind(" E\t" + locked + "\n");
        return began != std::string::npos && (ended == std::string::npos || ended < began);
    }
    // A server stopped with the signal a while after the file's work began; it ends by itself.
    void StopDuringWork(int signal, const std::string& locked, const std::string& tmp = {}) const {
        ServerProcess server(Output(), tmp);
        ASSERT_TRUE(WaitUntil([&] { return InWork(locked); }, 120000)) << World.ErrorLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        server.Send(signal);
        EXPECT_EQ(server.Ended(60000), 0) << World.ErrorLog();
    }
    std::string Stopped(const std::string& locked) const {
        return "The server was stopped while printing this file; it prints after the next start. (" + locked +
               ")";
    }
};

// Processes whose command line names the folder (the office program's, which runs in a folder of
// its temporary folder).
int ProcessesNaming(const std::string& folder) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end while it is looked at.
        std::ifstream in(entry.path() / "cmdline");
        std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(command.begin(), command.end(), '\0', ' ');
        found += command.find(folder) != std::string::npos ? 1 : 0;
    }
    return found;
}

TEST_F(ServerStopsCups, ALongRtfStoppedTwiceDuringItsLayoutPrintsOnceAfterTheNextStart) {
    CountingScheduler cups;
    WriteWorldWith(sfRtfPrinter, sfRtfMoveFolder);
    // Some 700 pages.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\n";
    for (int i = 0; i < 30000; ++i)
        rtf += "Paragraph " + std::to_string(i) + " of a long document, one of many pages.\\par\n";
    Drop(In + "/long.rtf", rtf + "}");
    const std::string locked = In + "/long_kx@lk_RTF";
    StopDuringWork(SIGTERM, locked);
    StopDuringWork(SIGTERM, locked);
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
        StopDuringWork(SIGTERM, locked, tmp.Path());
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

// Stops from the first moments of the start-up (the journal read and rewritten, the folders locked)
// on, each a little later after the program set its stop handler, however long the machine took
// to load it: each ends the server by itself, the journal stays whole, and every file prints once.
// A stop that comes before the program runs ends the process by the signal, as it always did.
TEST_F(ServerStopsCups, StopsDuringTheStartUpLeaveTheJournalWholeAndEachFilePrintsOnce) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(10);
    const int stops[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 12; ++i) {
        ServerProcess server(Output());
        const bool handled = i > 0;
        if (handled) {
            ASSERT_TRUE(server.AwaitRunning()) << i;
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * (i - 1)));
        }
        server.Send(stops[i % 3]);
        const int code = server.Ended(60000);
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

} // namespace
} // namespace kx::test
