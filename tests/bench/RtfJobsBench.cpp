// RTF jobs end to end: 200 RTF documents written by LibreOffice and pandoc (the server tests'
// fixtures, three or four pages each, with headers, page-number footers, tables and pictures)
// dropped into a collection folder at once, against LibreOffice in headless mode converting the
// same files to PDF and a shell loop handing the PDF files to "lp".
//
//   BM_ServerRtfJobs         one collection pass and printing passes of the server until every
//                            job is printed and its file gone
//   BM_LibreOfficeLpRtfJobs  soffice --headless --convert-to pdf of all files, then lp of each PDF
//
// The measured time ends when the scheduler has run every job through its filters to the
// printer's output; the counter "accepted_s" is the time until the last job was handed to the
// scheduler, "peak_rss_kb" the server's peak resident memory during its passes. KX_BENCH_FILES
// changes the number of files; KX_BENCH_DOCUMENT names one RTF file to drop instead of the two
// fixtures (e.g. tests/fixtures/richtext/pages-thirty.rtf with KX_BENCH_FILES=1 for one long
// document). The benchmark starts a private scheduler of its own:
//   QT_QPA_PLATFORM=offscreen build-bench/tests/kx_bench_RtfJobsBench
// (cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench
// kx_bench_RtfJobsBench).
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "components/services/KxTimerList.h"
#include "components/services/PZListModel.h"
#include "server/JobEngine.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kx::test::PeakKb;
using kx::test::ResetPeak;
using Clock = std::chrono::steady_clock;

constexpr const char* PrinterName = "kx-pdf";

int FileCount() {
    const char* n = std::getenv("KX_BENCH_FILES");
    return n ? std::max(1, std::atoi(n)) : 200;
}

fs::path Fixture(const char* name) {
    return (kx::bench::ScriptsDir() / "../tests/fixtures/server" / name).lexically_normal();
}

void Fill(const fs::path& folder) {
    const char* own = std::getenv("KX_BENCH_DOCUMENT");
    static const std::string documents[] = {
        kx::bench::ReadAll(own ? fs::path(own) : Fixture("jobs-libreoffice.rtf")),
        kx::bench::ReadAll(own ? fs::path(own) : Fixture("jobs-pandoc.rtf"))};
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Delivered a while ago: the collection pass takes them at once.
    const auto delivered = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (int i = 0; i < FileCount(); ++i) {
        const fs::path path = folder / ("doc" + std::to_string(i) + ".rtf");
        std::ofstream(path, std::ios::binary) << documents[i % 2];
        fs::last_write_time(path, delivered);
    }
}

int ActiveJobs() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, PrinterName, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
}

// Waits until the printer's queue is empty (at most ten minutes).
void WaitForQueue() {
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    while (ActiveJobs() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// RTF files print on the benchmark's printer, each on its own paper; every other type nowhere.
void RtfOnly(kx::SettingsLLEntry& p) {
    for (int f : {kx::sfTifPrinter, kx::sfTxtPrinter, kx::sfBmpPrinter, kx::sfJpgPrinter, kx::sfPngPrinter,
                  kx::sfGifPrinter, kx::sfWmfPrinter, kx::sfHtmlPrinter, kx::sfPdfPrinter, kx::sfDocPrinter})
        p.SetField(f, "NONE");
    p.SetField(kx::sfRtfPrinter, PrinterName);
    p.SetField(kx::sfRtfPattern, "*.rtf");
    p.SetField(kx::sfRtfResize, "100");
    p.SetField(kx::sfRtfUsePaperSize, "0");
    for (int f : {kx::sfRtfMarginTop, kx::sfRtfMarginBottom, kx::sfRtfMarginLeft, kx::sfRtfMarginRight})
        p.SetField(f, "0");
}

void BM_ServerRtfJobs(benchmark::State& state) {
    kx::bench::UsePrivateScheduler();
    kx::bench::StartApplication();
    kx::bench::World world(RtfOnly);
    kx::JobEngine engine; // the passes need no window
    double accepted = 0;
    long peak = 0;
    for (auto _ : state) {
        Fill(world.Folder());
        engine.Jobs().Clear();
        WaitForQueue();
        ResetPeak();
        const auto start = Clock::now();
        engine.CollectJobs(false);
        engine.ProcessJobs(false, true);
        accepted = Since(start);
        peak = std::max(peak, PeakKb());
        // The jobs end once the scheduler has answered for each. The passes come at the pace of
        // the server's printing timer (once a second): each asks the scheduler about every job it
        // holds, and asking twenty times a second slows the scheduler's own work on the jobs.
        const auto deadline = Clock::now() + std::chrono::minutes(10);
        while (engine.JobsInPrint() > 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(engine.ProcessJobsEvent().GetInterval()));
            engine.ProcessJobs(false, true);
        }
        WaitForQueue();
        state.SetIterationTime(Since(start));
        if (engine.Jobs().Count() != 0 || !fs::is_empty(world.Folder()))
            state.SkipWithError("not every file was printed");
    }
    state.counters["accepted_s"] = accepted;
    state.counters["peak_rss_kb"] = double(peak);
    state.counters["files"] = FileCount();
}
BENCHMARK(BM_ServerRtfJobs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_LibreOfficeLpRtfJobs(benchmark::State& state) {
    kx::bench::UsePrivateScheduler();
    const fs::path root = kx::bench::MakeTemp();
    const std::string in = (root / "in").string(), out = (root / "out").string();
    const std::string office = "soffice -env:UserInstallation=file://" + (root / "profile").string() +
                               " --headless --convert-to pdf --outdir '" + out + "' ";
    // The office program's first start sets up its profile: not part of the measure.
    Fill(in);
    if (std::system((office + "'" + in + "/doc0.rtf' >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("soffice failed");
        return;
    }
    const std::string convert = office + "'" + in + "'/*.rtf >/dev/null 2>&1";
    const std::string print =
        "for f in '" + out + "'/*.pdf; do lp -d " + PrinterName + " -- \"$f\" >/dev/null || exit 1; done";
    double accepted = 0;
    for (auto _ : state) {
        Fill(in);
        fs::remove_all(out);
        WaitForQueue();
        const auto start = Clock::now();
        if (std::system(convert.c_str()) != 0 || std::system(print.c_str()) != 0)
            state.SkipWithError("soffice or lp failed");
        accepted = Since(start);
        WaitForQueue();
        state.SetIterationTime(Since(start));
    }
    state.counters["accepted_s"] = accepted;
    state.counters["files"] = FileCount();
    fs::remove_all(root);
}
BENCHMARK(BM_LibreOfficeLpRtfJobs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
