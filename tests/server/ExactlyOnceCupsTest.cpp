// Every file prints exactly once, whatever happens between the server and its scheduler: the
// server killed with jobs at the scheduler, a scheduler that keeps no history of ended jobs, a
// printer deleted and made again, a move folder that is missing, a scheduler that stops while a
// job is laid out. Each test has a scheduler of its own, whose printer writes a line per job that
// came out; the titles counted there show a file printed twice.
#include "../platform/SecondScheduler.h"
#include "ServerFixture.h"
#include "server/PrintJournal.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kx::test {
namespace {

// The server's executable, run as an operator runs it: headless, in the world of the test.
class ServerProcess {
public:
    // Its output goes to the file; its spool files to tmp when given.
    explicit ServerProcess(std::string output, std::string tmp = {})
        : FOutput(std::move(output)), FTmp(std::move(tmp)) {
        Start();
    }
    ~ServerProcess() { Kill(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    void Start() {
        FPid = ::fork();
        if (FPid == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (!FTmp.empty())
                ::setenv("TMPDIR", FTmp.c_str(), 1);
            const int out = ::open(FOutput.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execl(KX_SERVER_EXE, KX_SERVER_EXE, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // As a crash or a power loss ends it: nothing of it runs on.
    void Kill() {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = 0;
    }

private:
    std::string FOutput, FTmp;
    pid_t FPid = 0;
};

// A scheduler of the test's own with a printer "kx-count" whose jobs each land as a file and a
// line "<job> <title>" in titles.log.
class CountingScheduler {
public:
    explicit CountingScheduler(std::vector<std::string> options = {}) : FScheduler(std::move(options)) {
        ::setenv("CUPS_SERVER", FScheduler.Socket().c_str(), 1);
        cupsSetServer(FScheduler.Socket().c_str());
        AddPrinter();
    }

    void AddPrinter() {
        Admin({"-p", "kx-count", "-E", "-v", "kxfile:" + Out() + "?ext=pdf&titles=1", "-P", Ppd()});
    }
    void DeletePrinter() { Admin({"-x", "kx-count"}); }
    void Stop() { FScheduler.Stop(); }
    void Start() { FScheduler.Start(); }
    // A stopped printer keeps its jobs queued until it is started.
    void StopPrinter() { Tool("cupsdisable", {"kx-count"}); }
    void StartPrinter() { Tool("cupsenable", {"kx-count"}); }

    // The jobs queued on the printer and not ended.
    int Queued() const {
        const ToolResult listed = RunTool("lpstat", {"-o", "kx-count"});
        return int(std::count(listed.Output.begin(), listed.Output.end(), '\n'));
    }
    // How often each title came out.
    std::map<std::string, int> Titles() const {
        std::map<std::string, int> titles;
        std::ifstream in(Out() + "/titles.log");
        std::string line;
        while (std::getline(in, line))
            if (const auto space = line.find(' '); space != std::string::npos)
                ++titles[line.substr(space + 1)];
        return titles;
    }
    int Printed() const {
        int total = 0;
        for (const auto& [title, count] : Titles())
            total += count;
        return total;
    }

private:
    std::string Out() const {
        std::filesystem::create_directories(FScheduler.Dir() / "out/kx-count");
        std::filesystem::permissions(FScheduler.Dir() / "out/kx-count", std::filesystem::perms::all);
        return (FScheduler.Dir() / "out/kx-count").string();
    }
    static std::string Ppd() { return "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"; }
    void Admin(const std::vector<std::string>& args) const { Tool("lpadmin", args); }
    void Tool(const std::string& tool, const std::vector<std::string>& args) const {
        std::vector<std::string> all = {"-h", FScheduler.Socket()};
        all.insert(all.end(), args.begin(), args.end());
        const ToolResult done = RunTool(tool, all);
        ASSERT_EQ(done.ExitCode, 0) << tool << ": " << done.Output;
    }

    SecondScheduler FScheduler;
};

class ExactlyOnceCups : public ::testing::Test {
protected:
    void SetUp() override {
        In = World.Folder("in");
        Moved = World.Folder("moved");
    }

    // TXT files of the profile print on kx-count and go to the move folder.
    std::map<int, std::string> Profile(const std::string& moveFolder) const {
        auto fields = ServerWorld::TxtProfile(In);
        fields[sfTxtPrinter] = "kx-count";
        fields[sfTxtMoveFolder] = moveFolder;
        return fields;
    }
    void WriteWorld(const std::string& moveFolder) const {
        World.WriteSettings();
        World.WriteProfiles({Profile(moveFolder)});
    }
    // Files "f<i>.txt" in the collection folder, each complete when its name appears there (a
    // running server may take it at once).
    std::vector<std::string> Drop(int count, const std::string& prefix = "f") const {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(prefix + std::to_string(i) + ".txt");
            Drop(In + "/" + names.back(), "Line of " + names.back() + "\n");
        }
        return names;
    }
    // One file, complete when its name appears.
    void Drop(const std::string& path, const std::string& bytes) const {
        const std::string staging =
            World.Folder("staging") + "/" + std::filesystem::path(path).filename().string();
        DropFile(staging, bytes);
        std::filesystem::rename(staging, path);
    }
    // The names in the move folder, without the type word the move gives them.
    std::vector<std::string> MovedNames() const { return FilesIn(Moved); }
    int LockedFiles() const {
        int locked = 0;
        for (const std::string& name : FilesIn(In))
            locked += name.find("_kx@lk_") != std::string::npos ? 1 : 0;
        return locked;
    }
    std::string Output() const { return World.Errors() + "/server.out"; }
    // Every title came out once, as many titles as files.
    static void ExpectEachOnce(const std::map<std::string, int>& titles, std::size_t files) {
        EXPECT_EQ(titles.size(), files);
        for (const auto& [title, count] : titles)
            EXPECT_EQ(count, 1) << title;
    }

    ServerWorld World;
    std::string In, Moved;
};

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
