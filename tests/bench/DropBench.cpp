// The server as a running program, side by side with the tools a person would script instead, in
// alternating rounds on one private scheduler (medians in the counters, milliseconds):
//
//   BM_DroppedPdf, BM_DroppedPng  one file dropped into an idle collection folder until the
//                                 scheduler has accepted its job; peer: inotifywait + lp
//   BM_Fax100                     a 100-page Group 4 fax TIFF dropped until its job is accepted;
//                                 peer: tiff2pdf && lp. "spool_kb" against "peer_kb": the size of
//                                 the job each handed over
//   BM_Fax100Printed              the same fax until a printer that runs its filters has written
//                                 its output; peer: tiff2pdf && lp
//   BM_Idle, BM_IdleCrowded       CPU time of the idle server with 50 profiles on empty folders
//                                 (and 10,000 files no pattern takes in one of them), in per cent of
//                                 one core over one long window (KX_BENCH_IDLE_SECONDS, 120 s), with
//                                 its wake-ups per minute; peer: inotifywait watching the same
//                                 folders; "ticker_pct": a bare Qt program with a timer of one second.
//                                 The CPU time is the kernel's count of the processes' run time, which
//                                 the load of other programs on the machine disturbs little
//   BM_Start                      from the program's start until a PDF delivered before it is
//                                 accepted; peer: a shell loop of lp over the folder, started
//                                 alike (start_ms against peer_ms, rounds alternating). With
//                                 KX_BENCH_BASELINE naming another build of the server, that one
//                                 starts in the same rounds (baseline_ms); "load": the machine's
//                                 load average
//
// Jobs go to the scheduler's stopped printer (but for BM_Fax100Printed), so that what is timed is
// the hand-over, not the rendering. Build with -DKX_BUILD_BENCHMARKS=ON and run
// build/tests/kx_bench_DropBench; it starts the program build/kestrelix headless (KX_BENCH_PROGRAM names
// another executable, e.g. the run command's) and its own private scheduler. KX_BENCH_ROUNDS changes
// the number of rounds (default 7), KX_BENCH_PROFILES the number of idle profiles (50).
#include "BenchSupport.h"
#include "imaging/PngGraphic.h"
#include "imaging/TiffGraphic.h"
#include "platform/core/Stream.h"
#include "server/SettingsLL.h"

#include <QCoreApplication>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* PrinterName = "kx-stopped";
// The scheduler's printer that runs each job through its filters to a PDF file.
constexpr const char* PrintingPrinter = "kx-pdf";

int Rounds() {
    const char* n = std::getenv("KX_BENCH_ROUNDS");
    return n ? std::max(1, std::atoi(n)) : 7;
}

fs::path BuildDir() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// The server program the benchmarks start.
fs::path ServerProgram() {
    const char* program = std::getenv("KX_BENCH_PROGRAM");
    return program && *program ? fs::path(program) : BuildDir() / "kestrelix";
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// ---- the scheduler's queue ----

// The active jobs of the stopped printer, which keeps every job it accepted: their ids, sizes in
// kilobytes and states.
struct TJob {
    int Id, Kb;
    ipp_jstate_t State;
};
std::vector<TJob> ActiveJobs(const char* printer = PrinterName, int which = CUPS_WHICHJOBS_ACTIVE) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer, 0, which);
    std::vector<TJob> list;
    for (int i = 0; i < count; ++i)
        list.push_back({jobs[i].id, jobs[i].size, jobs[i].state});
    cupsFreeJobs(count, jobs);
    return list;
}

// The jobs whose document has arrived whole (a job still receiving it is held).
int QueuedJobs() {
    const auto jobs = ActiveJobs();
    return int(
        std::count_if(jobs.begin(), jobs.end(), [](const TJob& j) { return j.State != IPP_JSTATE_HELD; }));
}

// The size in kilobytes of the newest job.
int NewestJobKb() {
    const auto jobs = ActiveJobs();
    const auto newest =
        std::max_element(jobs.begin(), jobs.end(), [](const TJob& a, const TJob& b) { return a.Id < b.Id; });
    return newest == jobs.end() ? 0 : newest->Kb;
}

void CancelAll() {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, PrinterName, CUPS_JOBID_ALL, 1);
    while (!ActiveJobs().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Waits until `count` gives more than `before` (asking every `step`); the time since `since`, or a
// negative value once `limit` has passed.
double WaitForMore(int (*count)(), int before, Clock::time_point since, std::chrono::seconds limit,
                   std::chrono::milliseconds step) {
    while (count() <= before) {
        if (Clock::now() > since + limit)
            return -1;
        std::this_thread::sleep_for(step);
    }
    return Ms(Clock::now() - since);
}

// Until the stopped printer holds more than `before` jobs.
double WaitAccepted(int before, Clock::time_point since) {
    return WaitForMore(QueuedJobs, before, since, std::chrono::seconds(60), std::chrono::milliseconds(1));
}

// The jobs of the printing printer that have run through its filters to its output.
int CompletedJobs() {
    return int(ActiveJobs(PrintingPrinter, CUPS_WHICHJOBS_COMPLETED).size());
}

// Until the printing printer has completed more than `before` jobs.
double WaitCompleted(int before, Clock::time_point since) {
    return WaitForMore(CompletedJobs, before, since, std::chrono::seconds(120),
                       std::chrono::milliseconds(10));
}

// ---- files ----

std::string SmallPng() {
    kx::TPngGraphic png;
    png.NewImage(400, 300, kx::ifTrueColor, nullptr, 150, 150);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            png.SetRGB(x, y, kx::MakeRgb(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)));
    kx::TMemoryStream stream;
    png.SaveToStream(stream);
    return kx::bench::Bytes(stream);
}

// 100 fax pages at 204 x 98 dpi with lines of "text", Group 4.
std::string FaxTiff(int pages) {
    kx::TTiffGraphic fax;
    kx::bench::DrawFaxPage(fax);
    kx::TMemoryStream stream;
    for (int i = 0; i < pages; ++i)
        fax.AppendToStream(stream);
    return kx::bench::Bytes(stream);
}

// Writes a file the way a program delivers it: created, written, closed.
void Deliver(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// ---- the programs ----

// With KX_BENCH_TICKER set, this program is only a Qt event loop with a timer of one second: the
// least a program that looks at something every second costs (the server's passes tick every
// second), measured beside the server.
const bool TickerOnly = [] {
    if (!std::getenv("KX_BENCH_TICKER"))
        return false;
    static int argc = 1;
    static char name[] = "ticker";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(1000);
    std::exit(app.exec());
}();

// A child process, ended (by its own id) with the object.
class Child {
public:
    Child(const std::vector<std::string>& args,
          const std::vector<std::pair<std::string, std::string>>& env = {}) {
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e)
            envStrings.emplace_back(*e);
        for (const auto& [name, value] : env)
            envStrings.push_back(name + "=" + value);
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawnp(&FPid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (FPid < 0)
            throw std::runtime_error("cannot start " + args[0]);
    }
    ~Child() {
        // The child's own group: a shell and the programs it started.
        ::kill(-FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
};

// CPU time of a process and all its threads (and, for a shell's group, of the given processes),
// in nanoseconds.
int64_t CpuNs(pid_t pid) {
    int64_t total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        int64_t ns = 0;
        if (in >> ns)
            total += ns;
    }
    return total;
}

// How often the threads of a process were woken to run: their voluntary context switches.
int64_t Wakes(pid_t pid) {
    int64_t total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::atoll(line.c_str() + line.find(':') + 1);
    }
    return total;
}

// The processes of a process group.
std::vector<pid_t> GroupMembers(pid_t group) {
    std::vector<pid_t> members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        long ppid = 0, pgrp = 0;
        fields >> state >> ppid >> pgrp;
        if (pgrp == group)
            members.push_back(pid_t(std::stol(name)));
    }
    return members;
}

int64_t GroupCpuNs(pid_t group) {
    int64_t total = 0;
    for (pid_t pid : GroupMembers(group))
        total += CpuNs(pid);
    return total;
}

// A world of profiles for the program: program folder, settings, runtime folder and one
// collection folder per profile, every profile taking the given types on the stopped printer.
class ServerWorld {
public:
    ServerWorld(int profiles, const std::function<void(kx::SettingsLLEntry&)>& setUp)
        : FRoot(kx::bench::MakeTemp()) {
        for (const char* dir : {"home", "config", "run"})
            fs::create_directories(FRoot / dir);
        fs::permissions(FRoot / "run", fs::perms::owner_all);
        kx::SettingsLL list;
        for (int i = 0; i < profiles; ++i) {
            auto* profile = new kx::SettingsLLEntry;
            list.Append(profile); // the list owns its profiles
            const std::string name = "P" + std::to_string(i);
            fs::create_directories(Folder(i));
            profile->SetField(kx::sfName, name.c_str());
            profile->SetField(kx::sfFolder, Folder(i).c_str());
            for (int f : {kx::sfTifPrinter, kx::sfRtfPrinter, kx::sfTxtPrinter, kx::sfBmpPrinter,
                          kx::sfJpgPrinter, kx::sfPngPrinter, kx::sfGifPrinter, kx::sfWmfPrinter,
                          kx::sfHtmlPrinter, kx::sfPdfPrinter, kx::sfDocPrinter})
                profile->SetField(f, "NONE");
            setUp(*profile);
        }
        kx::bench::WriteProfileFile(FRoot / "home" / "kestrelixpro.dat", list);
    }
    ~ServerWorld() { fs::remove_all(FRoot); }
    ServerWorld(const ServerWorld&) = delete;
    ServerWorld& operator=(const ServerWorld&) = delete;

    std::string Folder(int i) const { return (FRoot / ("in" + std::to_string(i))).string(); }
    std::string Peer() const {
        fs::create_directories(FRoot / "peer");
        return (FRoot / "peer").string();
    }
    std::string Scratch() const {
        fs::create_directories(FRoot / "scratch");
        return (FRoot / "scratch").string();
    }

    std::unique_ptr<Child> StartServer(const fs::path& program = ServerProgram()) const {
        return std::make_unique<Child>(
            std::vector<std::string>{program.string()},
            std::vector<std::pair<std::string, std::string>>{{"KESTRELIX_HOME", (FRoot / "home").string()},
                                                             {"XDG_CONFIG_HOME", (FRoot / "config").string()},
                                                             {"XDG_RUNTIME_DIR", (FRoot / "run").string()},
                                                             {"HOME", (FRoot / "home").string()},
                                                             {"QT_QPA_PLATFORM", "offscreen"}});
    }

private:
    fs::path FRoot;
};

// The six types of the measured profiles print on the given printer.
void SixTypesOn(kx::SettingsLLEntry& p, const char* printer) {
    for (int f : {kx::sfTifPrinter, kx::sfTxtPrinter, kx::sfJpgPrinter, kx::sfPngPrinter, kx::sfGifPrinter,
                  kx::sfPdfPrinter})
        p.SetField(f, printer);
    p.SetField(kx::sfTxtPattern, "*.txt");
    p.SetField(kx::sfPngPrintMode, "1");
    kx::bench::ImagePatternsAndFax(p);
}

// ... on the stopped printer.
void SixTypes(kx::SettingsLLEntry& p) {
    SixTypesOn(p, PrinterName);
}

// Waits until the program has started and its folders have been quiet long enough to be idle.
void LetSettle(int seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// inotifywait and lp, as a shell script would use them.
std::unique_ptr<Child> StartWatchAndPrint(const std::string& folder) {
    const std::string script = "inotifywait -m -q -e close_write,moved_to --format '%w%f' '" + folder +
                               "' | while IFS= read -r f; do lp -d " + PrinterName +
                               " -- \"$f\" >/dev/null; done";
    return std::make_unique<Child>(std::vector<std::string>{"bash", "-c", script});
}

// One file into an idle folder, rounds alternating between the server and the peer.
void DroppedFile(benchmark::State& state, const std::string& bytes, const std::string& ext) {
    kx::bench::StartApplication();
    kx::bench::UsePrivateScheduler();
    ServerWorld world(1, SixTypes);
    CancelAll();
    auto server = world.StartServer();
    auto peer = StartWatchAndPrint(world.Peer());
    LetSettle(5);
    std::vector<double> serverMs, peerMs;
    for (auto _ : state) {
        for (int round = 0; round < Rounds(); ++round) {
            const std::string name = "drop" + std::to_string(round) + ext;
            int before = QueuedJobs();
            auto start = Clock::now();
            Deliver(fs::path(world.Folder(0)) / name, bytes);
            serverMs.push_back(WaitAccepted(before, start));
            before = QueuedJobs();
            start = Clock::now();
            Deliver(fs::path(world.Peer()) / name, bytes);
            peerMs.push_back(WaitAccepted(before, start));
            CancelAll();
            LetSettle(3); // the folders are idle again
        }
    }
    state.counters["server_ms"] = Median(serverMs);
    state.counters["peer_ms"] = Median(peerMs);
    state.counters["ratio"] = Median(serverMs) / std::max(Median(peerMs), 1e-3);
}

void BM_DroppedPdf(benchmark::State& state) {
    kx::bench::StartApplication();
    DroppedFile(state, kx::bench::OnePagePdf(), ".pdf");
}
BENCHMARK(BM_DroppedPdf)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DroppedPng(benchmark::State& state) {
    kx::bench::StartApplication();
    DroppedFile(state, SmallPng(), ".png");
}
BENCHMARK(BM_DroppedPng)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 100-page fax dropped for the server and handed to tiff2pdf && lp, in alternating rounds:
// until the stopped printer has accepted the job, or until the printing printer has written it.
void FaxRounds(benchmark::State& state, bool printed) {
    kx::bench::StartApplication();
    kx::bench::UsePrivateScheduler();
    const char* printer = printed ? PrintingPrinter : PrinterName;
    ServerWorld world(1, [printer](kx::SettingsLLEntry& p) { SixTypesOn(p, printer); });
    CancelAll();
    const std::string fax = FaxTiff(100);
    auto server = world.StartServer();
    LetSettle(5);
    const auto count = [printed] { return printed ? CompletedJobs() : QueuedJobs(); };
    const auto wait = [printed](int before, Clock::time_point start) {
        return printed ? WaitCompleted(before, start) : WaitAccepted(before, start);
    };
    std::vector<double> serverMs, peerMs, serverKb, peerKb;
    for (auto _ : state) {
        for (int round = 0; round < Rounds(); ++round) {
            const std::string name = "fax" + std::to_string(round) + ".tif";
            int before = count();
            auto start = Clock::now();
            Deliver(fs::path(world.Folder(0)) / name, fax);
            serverMs.push_back(wait(before, start));
            serverKb.push_back(NewestJobKb());
            const fs::path in = fs::path(world.Scratch()) / name;
            const fs::path out = fs::path(world.Scratch()) / (name + ".pdf");
            Deliver(in, fax);
            before = count();
            start = Clock::now();
            const std::string command = "tiff2pdf -o '" + out.string() + "' '" + in.string() + "' && lp -d " +
                                        printer + " -- '" + out.string() + "' >/dev/null";
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("tiff2pdf && lp failed");
            peerMs.push_back(wait(before, start));
            peerKb.push_back(double(fs::file_size(out)) / 1024);
            CancelAll();
            LetSettle(printed ? 2 : 3);
        }
    }
    state.counters["server_ms"] = Median(serverMs);
    state.counters["peer_ms"] = Median(peerMs);
    state.counters["ratio"] = Median(serverMs) / std::max(Median(peerMs), 1e-3);
    if (!printed) {
        state.counters["spool_kb"] = Median(serverKb);
        state.counters["peer_kb"] = Median(peerKb);
    }
}

void BM_Fax100(benchmark::State& state) {
    FaxRounds(state, false);
}
BENCHMARK(BM_Fax100)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Fax100Printed(benchmark::State& state) {
    FaxRounds(state, true);
}
BENCHMARK(BM_Fax100Printed)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU of the idle server and of an idle inotifywait over the same folders, measured over the
// same window. The idle server wakes rarely (a look at its folders every 30 s): only a window of
// minutes shows what it costs.
void Idle(benchmark::State& state, int crowd) {
    kx::bench::UsePrivateScheduler();
    const int profiles = std::getenv("KX_BENCH_PROFILES") ? std::atoi(std::getenv("KX_BENCH_PROFILES")) : 50;
    ServerWorld world(profiles, SixTypes);
    for (int i = 0; i < crowd; ++i)
        std::ofstream(fs::path(world.Folder(0)) / ("other" + std::to_string(i) + ".dat")) << "x";
    auto server = world.StartServer();
    std::vector<std::string> args = {"inotifywait", "-m", "-q", "-e", "close_write,moved_to"};
    for (int i = 0; i < std::max(profiles, 1); ++i)
        args.push_back(world.Folder(i));
    auto peer = std::make_unique<Child>(args);
    auto ticker =
        std::make_unique<Child>(std::vector<std::string>{fs::read_symlink("/proc/self/exe").string()},
                                std::vector<std::pair<std::string, std::string>>{{"KX_BENCH_TICKER", "1"}});
    LetSettle(8);
    const char* seconds = std::getenv("KX_BENCH_IDLE_SECONDS");
    const int windowSeconds = seconds ? std::max(10, std::atoi(seconds)) : 120;
    for (auto _ : state) {
        const int64_t s0 = CpuNs(server->Pid()), p0 = CpuNs(peer->Pid()), t0 = CpuNs(ticker->Pid());
        const int64_t w0 = Wakes(server->Pid()), pw0 = Wakes(peer->Pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
        const double wall = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        const double minutes = wall / 60e9;
        state.counters["server_pct"] = 100.0 * double(CpuNs(server->Pid()) - s0) / wall;
        state.counters["peer_pct"] = 100.0 * double(CpuNs(peer->Pid()) - p0) / wall;
        state.counters["ticker_pct"] = 100.0 * double(CpuNs(ticker->Pid()) - t0) / wall;
        state.counters["server_wakes_min"] = double(Wakes(server->Pid()) - w0) / minutes;
        state.counters["peer_wakes_min"] = double(Wakes(peer->Pid()) - pw0) / minutes;
    }
}

void BM_Idle(benchmark::State& state) {
    Idle(state, 0);
}
BENCHMARK(BM_Idle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleCrowded(benchmark::State& state) {
    Idle(state, 10000);
}
BENCHMARK(BM_IdleCrowded)->Iterations(1)->Unit(benchmark::kMillisecond);

// The one-minute load average, read when a measurement starts: a busy machine slows every start.
double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

void BM_Start(benchmark::State& state) {
    kx::bench::StartApplication();
    kx::bench::UsePrivateScheduler();
    ServerWorld world(1, SixTypes);
    const std::string pdf = kx::bench::OnePagePdf();
    const std::string peerFolder = world.Peer();
    const std::string loop =
        "for f in '" + peerFolder + "'/*; do lp -d " + PrinterName + " -- \"$f\" >/dev/null; done";
    // KX_BENCH_BASELINE names a second server executable (another build of the program) that
    // starts in the same rounds, so that before and after are measured side by side.
    const char* baselineName = std::getenv("KX_BENCH_BASELINE");
    const fs::path baseline = baselineName && *baselineName ? fs::path(baselineName) : fs::path();
    int starts = 0;
    const auto startServer = [&](const fs::path& program) {
        CancelAll();
        const fs::path file = fs::path(world.Folder(0)) / ("early" + std::to_string(++starts) + ".pdf");
        Deliver(file, pdf);
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(1));
        const auto start = Clock::now();
        double ms = 0;
        {
            auto server = world.StartServer(program);
            ms = WaitAccepted(0, start);
        }
        // The next start finds an empty folder but for its own file.
        for (const auto& entry : fs::directory_iterator(world.Folder(0)))
            fs::remove(entry.path());
        return ms;
    };
    std::vector<double> startMs, baselineMs, peerMs, loads;
    for (auto _ : state) {
        for (int round = 0; round < Rounds(); ++round) {
            loads.push_back(LoadAverage());
            // The two servers take turns at going first.
            if (!baseline.empty() && round % 2 == 0)
                baselineMs.push_back(startServer(baseline));
            startMs.push_back(startServer(ServerProgram()));
            if (!baseline.empty() && round % 2 == 1)
                baselineMs.push_back(startServer(baseline));
            CancelAll();
            const fs::path peerFile = fs::path(peerFolder) / "early.pdf";
            Deliver(peerFile, pdf);
            const auto start = Clock::now();
            {
                Child peer({"bash", "-c", loop});
                peerMs.push_back(WaitAccepted(0, start));
            }
            fs::remove(peerFile);
        }
        CancelAll();
    }
    state.counters["start_ms"] = Median(startMs);
    state.counters["peer_ms"] = Median(peerMs);
    state.counters["ratio"] = Median(startMs) / std::max(Median(peerMs), 1e-3);
    state.counters["load"] = Median(loads);
    if (!baseline.empty()) {
        state.counters["baseline_ms"] = Median(baselineMs);
        state.counters["baseline_ratio"] = Median(baselineMs) / std::max(Median(peerMs), 1e-3);
    }
}
BENCHMARK(BM_Start)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
