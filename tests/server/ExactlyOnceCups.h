// The world of the exactly-once tests: the server's executable run as an operator runs it (and
// killed as a crash kills it), a scheduler of the test's own whose printer "kx-count" writes a line
// per job that came out (the titles counted there show a file printed twice), and a collection
// folder whose TXT files print on it.
#pragma once

#include "../platform/SecondScheduler.h"
#include "ServerFixture.h"
#include "platform/printing/Spooler.h"
#include "server/PrintJournal.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kx::test {

// The server's executable, run as an operator runs it: headless, in the world of the test.
class ServerProcess {
public:
    // Its output goes to the file (with none, it starts with its standard input, output and error
    // closed, as a careless service manager starts it); its spool files to tmp when given; env
    // holds variables that differ from the test's (another program folder, another session). It
    // starts with SIGINT and SIGHUP as a terminal's shell leaves them, whatever the test program
    // inherited; the signals in ignored it starts with ignored, as nohup or a service manager
    // starts it.
    explicit ServerProcess(std::string output, std::string tmp = {},
                           std::map<std::string, std::string> env = {}, std::vector<int> ignored = {})
        : FOutput(std::move(output)), FTmp(std::move(tmp)), FEnv(std::move(env)),
          FIgnored(std::move(ignored)) {
        Start();
    }
    ~ServerProcess() { Kill(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    void Start() {
        FPid = ::fork();
        if (FPid == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // A crash the test asks for leaves no core file behind.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (!FTmp.empty())
                ::setenv("TMPDIR", FTmp.c_str(), 1);
            for (const auto& [name, value] : FEnv)
                ::setenv(name.c_str(), value.c_str(), 1);
            for (const int signal : {SIGINT, SIGHUP})
                ::signal(signal, std::find(FIgnored.begin(), FIgnored.end(), signal) != FIgnored.end()
                                     ? SIG_IGN
                                     : SIG_DFL);
            if (FOutput.empty()) {
                for (const int fd : {0, 1, 2})
                    ::close(fd);
            } else if (const int out = ::open(FOutput.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                       out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execl(KX_SERVER_EXE, KX_SERVER_EXE, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    pid_t Pid() const { return FPid; }
    // As a crash or a power loss ends it: nothing of it runs on.
    void Kill() {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = 0;
        FSignal = SIGKILL;
        FExitCode = 128;
    }
    // Sends the signal, as a service manager (SIGTERM), a terminal (SIGINT, SIGHUP) or a kill does.
    // Nothing once it ended: a process id of 0 would reach the test's own process group.
    void Send(int signal) const {
        if (FPid > 0)
            ::kill(FPid, signal);
    }
    // Stopped where it is, as a server that gets no time for a while; it runs on once resumed.
    void Pause() const { Send(SIGSTOP); }
    void Resume() const { Send(SIGCONT); }
    // The exit code once it ended by itself within the time (128 when a signal ended it); -1 when
    // it still runs.
    int Ended(int timeoutMs) {
        if (FPid <= 0)
            return FExitCode;
        int status = 0;
        const bool ended = WaitUntil([&] { return ::waitpid(FPid, &status, WNOHANG) == FPid; }, timeoutMs);
        if (!ended)
            return -1;
        FPid = 0;
        FSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return FExitCode;
    }
    // The signal that ended it, once Ended saw it end; 0 when it exited by itself.
    int EndSignal() const { return FSignal; }
    // Whether the program catches the stop signals yet, the first thing it does: a stop that comes
    // before ends the process by the signal. Its status tells, once the program runs in place of
    // the copy of the test that started it.
    bool CatchesStops() const {
        std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
        const std::string program = std::filesystem::path(KX_SERVER_EXE).filename().string().substr(0, 15);
        bool loaded = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:\t", 0) == 0)
                loaded = line.substr(6) == program;
            else if (line.rfind("SigCgt:\t", 0) == 0)
                return loaded && ((std::stoull(line.substr(8), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        }
        return false;
    }
    // Waits until the program runs (it catches the stop signals), however long the machine takes
    // to load it, for as long as it takes processor time on the way, looking often so that what
    // the caller does next follows closely; false when it took none for the still time, as a hang.
    bool AwaitRunning() const {
        return WaitWhileChanging([this] { return CatchesStops(); },
                                 [this] { return std::to_string(CpuSeconds()); }, ServerStillMs, {},
                                 std::chrono::milliseconds(1));
    }
    // The processor time it took so far (user and system), in seconds.
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(FPid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the name in parentheses (which may hold blanks): the state and ten more
        // before utime and stime.
        std::istringstream fields(text.substr(text.rfind(')') + 1));
        std::string field;
        for (int i = 0; i < 11; ++i)
            fields >> field;
        long user = 0, system = 0;
        fields >> user >> system;
        return double(user + system) / double(::sysconf(_SC_CLK_TCK));
    }
    // Its resident memory in kilobytes, as the system counts it.
    long ResidentKb() const {
        std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }

private:
    std::string FOutput, FTmp;
    std::map<std::string, std::string> FEnv;
    std::vector<int> FIgnored;
    pid_t FPid = 0;
    int FSignal = 0;
    int FExitCode = -1;
};

// Processes whose command line names the folder (the office program's, which runs in a folder of
// its temporary folder).
inline int ProcessesNaming(const std::string& folder) {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end while it is looked at: its command line then reads as an error.
        std::string command;
        try {
            std::ifstream in(entry.path() / "cmdline");
            command.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            continue;
        }
        std::replace(command.begin(), command.end(), '\0', ' ');
        found += command.find(folder) != std::string::npos ? 1 : 0;
    }
    return found;
}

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
    // Cancels every job the printer holds, as an operator does while the server is down.
    void CancelAll() { Tool("cancel", {"-a", "kx-count"}); }
    // The folder of the scheduler's spool (documents received and not yet printed).
    std::string SpoolFolder() const { return (FScheduler.Dir() / "spool").string(); }
    void Start() { FScheduler.Start(); }
    // A stopped printer keeps its jobs queued until it is started.
    void StopPrinter() { Tool("cupsdisable", {"kx-count"}); }
    void StartPrinter() { Tool("cupsenable", {"kx-count"}); }

    // The jobs queued on the printer and not ended.
    int Queued() const {
        const ToolResult listed = RunTool("lpstat", {"-o", "kx-count"});
        return int(std::count(listed.Output.begin(), listed.Output.end(), '\n'));
    }
    // Every job made on the printer, ended ones too (the scheduler keeps its history).
    int Made() const {
        const ToolResult listed = RunTool("lpstat", {"-W", "all", "-o", "kx-count"});
        return int(std::count(listed.Output.begin(), listed.Output.end(), '\n'));
    }
    // The queued jobs whose document has not fully arrived: a sender killed now leaves them
    // held without one.
    int Incoming() const {
        const ToolResult listed = RunTool("lpstat", {"-l", "-o", "kx-count"});
        int n = 0;
        for (std::size_t at = listed.Output.find("job-incoming"); at != std::string::npos;
             at = listed.Output.find("job-incoming", at + 1))
            ++n;
        return n;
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
    // The file of the first job of that title that came out; empty when none did.
    std::string JobFile(const std::string& title) const {
        std::ifstream in(Out() + "/titles.log");
        std::string line;
        while (std::getline(in, line))
            if (const auto space = line.find(' ');
                space != std::string::npos && line.substr(space + 1) == title)
                return Out() + "/job-" + line.substr(0, space) + ".pdf";
        return {};
    }
    int Printed() const {
        int total = 0;
        for (const auto& [title, count] : Titles())
            total += count;
        return total;
    }
    // A job of the locked file (with its label) whose document never comes, as a server that ends
    // between making a job and sending its document leaves one; its number.
    static int EmptyJobOf(const std::string& locked) {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "kx-count", nullptr);
        EXPECT_NE(dest, nullptr);
        if (!dest)
            return 0;
        cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
        cups_option_t* options = nullptr;
        const int count =
            cupsAddOption(JobLabelAttribute, PrintJournal::JobLabel(locked).c_str(), 0, &options);
        int empty = 0;
        cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &empty, "empty", count, options);
        cupsFreeOptions(count, options);
        cupsFreeDestInfo(info);
        cupsFreeDests(1, dest);
        EXPECT_GT(empty, 0) << cupsLastErrorString();
        return empty;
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
        JournalPath = World.Home() + "/kestrelixpro.jnl";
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
    // Text files, and the files of the type whose printer and move folder fields are given,
    // print on kx-count and go to the move folder.
    void WriteWorldWith(int printerField, int moveFolderField) const {
        auto fields = Profile(Moved);
        fields[printerField] = "kx-count";
        fields[moveFolderField] = Moved;
        World.WriteSettings();
        World.WriteProfiles({fields});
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
    // The job journal as the disk holds it now; empty when there is none.
    std::string Journal() const {
        std::ifstream in(JournalPath, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Which file the job journal is now (0: none): a start rewrites it as a new file before it
    // begins any work, with no note of work that ended.
    std::uint64_t JournalFile() const {
        struct stat status {};
        return ::stat(JournalPath.c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // Whether a start made since the journal was that file has ended its work on a file (handed it
    // over, failed it, or let it wait): it moved the drop on.
    bool WorkEndedSince(std::uint64_t journal) const {
        const std::uint64_t now = JournalFile();
        return now != 0 && now != journal && Journal().find(" E\t") != std::string::npos;
    }
    // How often the journal notes that the work on the locked file began: a file that waits (for its
    // printer, for room on a disk) is tried on every pass.
    int Tried(const std::string& locked) const {
        const std::string text = Journal(), note = " W\t" + locked + "\t";
        int tried = 0;
        for (std::size_t at = text.find(note); at != std::string::npos; at = text.find(note, at + 1))
            ++tried;
        return tried;
    }
    // Whether the journal's last note of the locked file is that its work began.
    bool InWork(const std::string& locked) const {
        const std::string text = Journal();
        const std::size_t began = text.rfind(" W\t" + locked + "\t");
        const std::size_t ended = text.rfind(" E\t" + locked + "\n");
        return began != std::string::npos && (ended == std::string::npos || ended < began);
    }
    // How many lines of the error log hold the text.
    int Logged(const std::string& text) const {
        std::istringstream log(World.ErrorLog());
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::string Locked(const std::string& name) const {
        return In + "/" + name.substr(0, name.rfind('.')) + "_kx@lk_TXT";
    }
    // A server that has handed count files "<prefix><i>.txt" over to the stopped printer, where
    // they wait, each with its whole document (a job is queued before its document comes, and a
    // server killed in between leaves a job that the next start cancels, its file printing again);
    // the caller kills it (as a crash ends it) by letting it go.
    std::unique_ptr<ServerProcess> HandOver(CountingScheduler& cups, int count,
                                            const std::string& prefix = "f") {
        cups.StopPrinter();
        WriteWorld(Moved);
        Drop(count, prefix);
        auto server = std::make_unique<ServerProcess>(Output());
        EXPECT_TRUE(WaitWhileWorking(cups, [&] { return cups.Queued() == count && cups.Incoming() == 0; }))
            << cups.Queued() << " queued, " << cups.Incoming() << " without their document";
        return server;
    }
    // Drops a text file and waits until the server's work on it ended (handed over, failed, or
    // waiting): a printing pass went over the files queued before it, with whatever it does to them.
    void AwaitAPassOver(const CountingScheduler& cups, const std::string& name) const {
        Drop(In + "/" + name, "Line of " + name + "\n");
        EXPECT_TRUE(WaitWhileWorking(cups, [&] {
            return Journal().find(" E\t" + Locked(name) + "\n") != std::string::npos;
        })) << World.ErrorLog();
    }
    // Each locked file waits with one line that says why, however often it is tried meanwhile: the
    // wait goes on until each was tried twice more, as the journal notes it; where the journal
    // cannot be written, until the text file later, dropped once the lines are there, waits as well
    // with its line, which a pass that went over the others gives it.
    void ExpectWaiting(const std::string& why, const std::vector<std::string>& locked,
                       const std::string& later = {}) const {
        EXPECT_TRUE(World.WaitWhileWorking([&] { return Logged(why) == int(locked.size()); }, {In}))
            << World.ErrorLog();
        if (later.empty()) {
            std::map<std::string, int> tried;
            for (const std::string& path : locked)
                tried[path] = Tried(path);
            EXPECT_TRUE(World.WaitWhileWorking(
                [&] {
                    return std::all_of(locked.begin(), locked.end(), [&](const std::string& path) {
                        return Tried(path) >= tried[path] + 2;
                    });
                },
                {In}))
                << World.ErrorLog();
        } else {
            Drop(In + "/" + later, "Line of " + later + "\n");
            EXPECT_TRUE(
                World.WaitWhileWorking([&] { return Logged(why + " (" + Locked(later) + ")") == 1; }, {In}))
                << World.ErrorLog();
        }
        EXPECT_EQ(Logged(why), int(locked.size() + (later.empty() ? 0 : 1))) << World.ErrorLog();
        for (const std::string& path : locked)
            EXPECT_EQ(Logged(why + " (" + path + ")"), 1) << World.ErrorLog();
    }
    // What changes while a server works: the names in the collection and move folders and in the
    // scheduler's spool, the sizes of the journal and of the error log, and the jobs that came out
    // of the printer.
    std::string WorkMark(const CountingScheduler& cups) const {
        return std::to_string(cups.Printed()) + World.WorkMark({In, Moved, cups.SpoolFolder()});
    }
    // Waits until the condition holds for as long as the server's work goes on; false when nothing
    // of it changed for stillMs.
    bool WaitWhileWorking(const CountingScheduler& cups, const std::function<bool()>& condition,
                          int stillMs = ServerStillMs) const {
        return WaitWhileChanging(
            condition, [&] { return WorkMark(cups); }, stillMs);
    }
    // Waits until the condition holds while the server's work goes on, a long one too: the layout of
    // a large document shows nothing outside for as long as it takes, but goes on while the server
    // takes processor time (a second of it within the still time, which a server held to a small
    // share of a processor still takes while it works; an idle server takes far less).
    bool WaitWhileComputing(const ServerProcess& server, const CountingScheduler& cups,
                            const std::function<bool()>& condition, int stillMs = ServerStillMs) const {
        return WaitWhileChanging(
            condition, [&] { return WorkMark(cups) + "@" + std::to_string(long(server.CpuSeconds())); },
            stillMs);
    }
    // The exit code of the server once it ended by itself, waiting for as long as its work goes on;
    // -1 when nothing of it changed for stillMs.
    int EndedWhileWorking(ServerProcess& server, const CountingScheduler& cups,
                          int stillMs = ServerStillMs) const {
        int code = -1;
        WaitWhileWorking(
            cups, [&] { return (code = server.Ended(0)) != -1; }, stillMs);
        return code;
    }
    // Every file came out once and went to the move folder; the wait goes on while the work does.
    void ExpectMovedEachOnce(const CountingScheduler& cups, std::size_t files,
                             int stillMs = ServerStillMs) const {
        // Nothing more comes out once every file went and the scheduler holds no job.
        EXPECT_TRUE(WaitWhileWorking(
            cups, [&] { return MovedNames().size() == files && cups.Queued() == 0; }, stillMs))
            << World.ErrorLog();
        ExpectEachOnce(cups.Titles(), files);
        EXPECT_EQ(LockedFiles(), 0);
    }
    // Every title came out once, as many titles as files.
    static void ExpectEachOnce(const std::map<std::string, int>& titles, std::size_t files) {
        int printed = 0, again = 0;
        for (const auto& [title, count] : titles) {
            printed += count;
            again += count > 1 ? 1 : 0;
        }
        EXPECT_TRUE(titles.size() == files && printed == int(files))
            << printed << " jobs came out for " << files << " files: " << titles.size() << " titles, "
            << again << " of them more than once";
    }

    ServerWorld World;
    std::string In, Moved;
    // The job journal of the server's program folder.
    std::string JournalPath;
};

} // namespace kx::test
