// Text jobs end to end through the server's passes, against `lp` of the same file, on the private
// scheduler's PostScript printer kx-ps (CUPS' own text filter makes the pages of the `lp` job).
//
//   BM_TextJobVsLp      a 500-page text file (55 lines a page, a form feed after each page; 0)
//                       or a 50 MB log file of many lines (1) dropped into a collection folder
//                       and printed by one collection pass and the printing passes, and
//                       `lp -d kx-ps` of the same file, in alternating
//                       rounds (KX_BENCH_ROUNDS, default 5). Counters, medians over the rounds:
//                       ours_accepted_s (until the job was handed to the scheduler; _min_s and
//                       _max_s: the fastest and slowest round),
//                       ours_printed_s (until the scheduler finished it), lp_accepted_s,
//                       lp_printed_s, printed_ratio (ours / lp); per job of ours: full_layouts
//                       (whole-text layout passes), paragraph_layouts (paragraphs broken into
//                       lines), paragraphs, peak_rss_mb (the process's peak over the job) and
//                       store_bytes_per_text_byte (the most the document store counted against the
//                       allocation limit, divided by the file's size).
//   BM_LargeTextJob     one large text job each: 0 a 50 MB log file of many lines, 1 a 50 MB
//                       file of one line, 2 a 200 MB log file; and `lp` of the 50 MB log file (3).
//                       Counters: printed (1 printed, 0 failed: the error log's line is printed
//                       on standard error), seconds, peak_rss_mb, and bytes_per_text_byte (the
//                       peak's growth over the job divided by the file's size),
//                       store_bytes_per_text_byte (as above) and store_peak_mb. The allocation
//                       limit is the server's (KESTRELIX_ALLOCATION_LIMIT changes it).
//
// The benchmark starts a private scheduler of its own:
//   QT_QPA_PLATFORM=offscreen build-bench/tests/kx_bench_TextJobsBench
// (cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench
// kx_bench_TextJobsBench).
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "components/services/PZListModel.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/layout/RteRTFTextPaint.h"
#include "server/JobEngine.h"
#include "server/ServerLogs.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kx::test::PeakKb;
using kx::test::ResetPeak;
using Clock = std::chrono::steady_clock;

constexpr const char* PrinterName = "kx-ps";

int Rounds() {
    const char* n = std::getenv("KX_BENCH_ROUNDS");
    return n ? std::max(1, std::atoi(n)) : 5;
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A text of pages of 55 numbered lines, a form feed between pages.
void WritePages(const fs::path& path, int pages) {
    std::ofstream out(path, std::ios::binary);
    for (int page = 1; page <= pages; ++page) {
        for (int line = 1; line <= 55; ++line)
            out << "Page " << page << " line " << line << ": The quick brown fox jumps over the lazy dog.\n";
        if (page < pages)
            out << '\f';
    }
}

// A log file of about the given size: lines of a time, a level and a message.
void WriteLog(const fs::path& path, std::uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (std::uint64_t written = 0, n = 0; written < bytes; ++n) {
        line = "2026-12-13 01:" + std::to_string(10 + n % 50) + ":" + std::to_string(10 + n % 47) +
               " INFO worker-" + std::to_string(n % 16) + " request " + std::to_string(n) + " handled in " +
               std::to_string(n % 997) + " ms from 10.0.0." + std::to_string(n % 250) + "\n";
        out << line;
        written += line.size();
    }
}

// A file of one line of words, about the given size, without a line end.
void WriteOneLine(const fs::path& path, std::uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    const std::string words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
    for (std::uint64_t written = 0; written < bytes; written += words.size())
        out << words;
}

int ActiveJobs() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, PrinterName, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
}

void WaitForQueue() {
    const auto deadline = Clock::now() + std::chrono::minutes(30);
    while (ActiveJobs() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Text files print on the benchmark's printer at the profile's defaults; every other type nowhere.
void TextOnly(kx::SettingsLLEntry& p) {
    for (int f : {kx::sfTifPrinter, kx::sfRtfPrinter, kx::sfBmpPrinter, kx::sfJpgPrinter, kx::sfPngPrinter,
                  kx::sfGifPrinter, kx::sfWmfPrinter, kx::sfHtmlPrinter, kx::sfPdfPrinter, kx::sfDocPrinter})
        p.SetField(f, "NONE");
    p.SetField(kx::sfTxtPrinter, PrinterName);
    p.SetField(kx::sfTxtPattern, "*.txt");
    p.SetField(kx::sfTxtResize, "100");
}

struct TOurJob {
    double Accepted = 0, Printed = 0;
    long PeakKb = 0, StartKb = 0;
    std::uint64_t StorePeak = 0;
    kx::TRteLayoutCounters Layouts;
    bool Done = false;
};

// Drops the file into the profile's folder and runs the passes until its job is finished.
TOurJob PrintOurs(kx::JobEngine& engine, const std::string& folder, const fs::path& source) {
    fs::create_directories(folder);
    const fs::path dropped = fs::path(folder) / source.filename();
    fs::copy_file(source, dropped, fs::copy_options::overwrite_existing);
    fs::last_write_time(dropped, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    engine.Jobs().Clear();
    WaitForQueue();
    TOurJob job;
    ResetPeak();
    job.StartKb = kx::test::StatusKb("VmRSS");
    const kx::TRteLayoutCounters before = kx::TRteRTFTextPaint::LayoutCounters();
    engine.RteRichText().Memo()->ResetStorePeak();
    const auto start = Clock::now();
    engine.CollectJobs(false);
    engine.ProcessJobs(false, true);
    job.Accepted = Since(start);
    job.PeakKb = PeakKb();
    job.StorePeak = engine.RteRichText().Memo()->StorePeakBytes();
    const kx::TRteLayoutCounters& after = kx::TRteRTFTextPaint::LayoutCounters();
    job.Layouts = {after.FullLayouts - before.FullLayouts, after.ParagraphLayouts - before.ParagraphLayouts};
    const auto deadline = Clock::now() + std::chrono::minutes(30);
    while (engine.JobsInPrint() > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        engine.ProcessJobs(false, true);
    }
    WaitForQueue();
    job.Printed = Since(start);
    // A printed file is gone; a failed one stays, locked.
    job.Done = engine.Jobs().Count() == 0 && fs::is_empty(folder);
    for (const auto& left : fs::directory_iterator(folder))
        fs::remove(left.path());
    return job;
}

struct TLpJob {
    double Accepted = 0, Printed = 0;
    bool Done = false;
};

TLpJob PrintLp(const fs::path& file) {
    WaitForQueue();
    TLpJob job;
    const auto start = Clock::now();
    job.Done = kx::bench::RunQuiet({"lp", "-d", PrinterName, "-t", "bench text", file.string()}) == 0;
    job.Accepted = Since(start);
    WaitForQueue();
    job.Printed = Since(start);
    return job;
}

// The error log of the benchmark's server, where it lies in the benchmark's folders, for a job
// that failed.
void ShowErrorLog() {
    const char* home = std::getenv("KESTRELIX_HOME");
    if (!home)
        return;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(home).parent_path(), error))
        if (entry.path().filename() == kx::ErrorLogName)
            std::cerr << kx::bench::ReadAll(entry.path());
}

void BM_TextJobVsLp(benchmark::State& state) {
    kx::bench::UsePrivateScheduler();
    kx::bench::StartApplication();
    kx::bench::World world(TextOnly);
    const fs::path source = kx::bench::MakeTemp() / "text.txt";
    if (state.range(0) == 1)
        WriteLog(source, 50 * 1000 * 1000);
    else
        WritePages(source, 500);
    kx::JobEngine engine;
    std::vector<double> oursAccepted, oursPrinted, lpAccepted, lpPrinted;
    TOurJob last;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int round = 0; round < Rounds(); ++round) {
            // Alternating which goes first, so that neither always meets a warmer machine.
            TLpJob lp;
            if (round % 2)
                lp = PrintLp(source);
            last = PrintOurs(engine, world.Folder(), source);
            if (round % 2 == 0)
                lp = PrintLp(source);
            if (!last.Done || !lp.Done) {
                ShowErrorLog();
                state.SkipWithError("a job did not print");
                break;
            }
            oursAccepted.push_back(last.Accepted);
            oursPrinted.push_back(last.Printed);
            lpAccepted.push_back(lp.Accepted);
            lpPrinted.push_back(lp.Printed);
        }
        state.SetIterationTime(Since(start));
    }
    state.counters["ours_accepted_s"] = Median(oursAccepted);
    if (!oursAccepted.empty()) {
        state.counters["ours_accepted_min_s"] = *std::min_element(oursAccepted.begin(), oursAccepted.end());
        state.counters["ours_accepted_max_s"] = *std::max_element(oursAccepted.begin(), oursAccepted.end());
    }
    state.counters["ours_printed_s"] = Median(oursPrinted);
    state.counters["lp_accepted_s"] = Median(lpAccepted);
    state.counters["lp_printed_s"] = Median(lpPrinted);
    state.counters["printed_ratio"] = Median(oursPrinted) / std::max(Median(lpPrinted), 1e-9);
    state.counters["full_layouts"] = double(last.Layouts.FullLayouts);
    state.counters["paragraph_layouts"] = double(last.Layouts.ParagraphLayouts);
    state.counters["peak_rss_mb"] = double(last.PeakKb) / 1024.0;
    state.counters["store_bytes_per_text_byte"] = double(last.StorePeak) / double(fs::file_size(source));
    fs::remove_all(source.parent_path());
}
BENCHMARK(BM_TextJobVsLp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_LargeTextJob(benchmark::State& state) {
    kx::bench::UsePrivateScheduler();
    kx::bench::StartApplication();
    kx::bench::World world(TextOnly);
    constexpr std::uint64_t MB = 1000 * 1000;
    const fs::path source = kx::bench::MakeTemp() / "large.txt";
    switch (state.range(0)) {
    case 1:
        WriteOneLine(source, 50 * MB);
        break;
    case 2:
        WriteLog(source, 200 * MB);
        break;
    default:
        WriteLog(source, 50 * MB);
        break;
    }
    const double size = double(fs::file_size(source));
    kx::JobEngine engine;
    for (auto _ : state) {
        if (state.range(0) == 3) {
            const TLpJob lp = PrintLp(source);
            state.SetIterationTime(lp.Printed);
            state.counters["printed"] = lp.Done;
            state.counters["seconds"] = lp.Printed;
            continue;
        }
        const TOurJob job = PrintOurs(engine, world.Folder(), source);
        state.SetIterationTime(job.Printed);
        if (!job.Done)
            ShowErrorLog();
        state.counters["printed"] = job.Done;
        state.counters["seconds"] = job.Printed;
        state.counters["peak_rss_mb"] = double(job.PeakKb) / 1024.0;
        state.counters["bytes_per_text_byte"] = double(job.PeakKb - job.StartKb) * 1024.0 / size;
        state.counters["full_layouts"] = double(job.Layouts.FullLayouts);
        state.counters["store_peak_mb"] = double(job.StorePeak) / 1e6;
        state.counters["store_bytes_per_text_byte"] = double(job.StorePeak) / size;
    }
    fs::remove_all(source.parent_path());
}
BENCHMARK(BM_LargeTextJob)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
