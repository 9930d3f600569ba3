// Printing a 500-page plain-text file as the server prints a TXT job (cleared editor, default font
// Courier New 10, the text loaded as ANSI, margins set, printed through the print engine), against
// `lp` of the same file, which CUPS turns into pages with its own text filter. Both go to the PDF
// printer kx-pdf and are timed until the scheduler has finished the job, so that both include
// making the pages.
//
//   BM_PrintTxt500Pages   the print engine, up to the finished job (counter peak_rss_mb)
//   BM_LpTxt500Pages      lp -d kx-pdf FILE, up to the finished job
//
// The file has 500 pages of 55 lines, each page ended by a form feed (a page break for both).
// The benchmarks need a scheduler: scripts/cups-scheduler.sh start /tmp/kx-bench, then
//   CUPS_SERVER=/tmp/kx-bench/cups.sock build-bench/tests/kx_bench_RichTextPrintBench
// (cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench
// kx_bench_RichTextPrintBench).
#include "BenchSupport.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "platform/Printer.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace kx;

constexpr int Pages = 500;

class TPrintEdit : public TRteCustomRtfEditPrint {
public:
    using TRteCustomRtfEditPrint::TRteCustomRtfEditPrint;
    void SetFitToWindowHorz(bool on) override { Memo()->SetFitToWindowHorz(on); }
    void BackgroundChange(TPicture*) override {}
};

const std::string& TxtFile() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "kx-bench-500pages.txt").string();
        std::ofstream out(p, std::ios::binary);
        for (int page = 1; page <= Pages; ++page) {
            for (int line = 1; line <= 55; ++line)
                out << "Page " << page << " line " << line
                    << ": The quick brown fox jumps over the lazy dog.\n";
            if (page < Pages)
                out << '\f';
        }
        return p;
    }();
    return path;
}

// Waits until kx-pdf has no job left to do.
void WaitIdle() {
    for (;;) {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "kx-pdf", 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        if (n <= 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void BM_PrintTxt500Pages(benchmark::State& state) {
    bench::StartApplication();
    if (!Printer().SetPrinterName("kx-pdf")) {
        state.SkipWithError("no scheduler with kx-pdf");
        return;
    }
    const std::string text = bench::ReadAll(TxtFile());
    for (auto _ : state) {
        TPrintEdit edit;
        TRteRTFTextInput& m = *edit.Memo();
        m.Clear();
        m.TextLoadFormat = "ANSI";
        m.DefaultFont().SetName("Courier New");
        m.DefaultFont().SetSize(10);
        m.DefaultFont().SetStyle(TWrtStyles{});
        m.Clear();
        TStringStream stream(text);
        m.LoadFromStream(stream);
        TTextHeader& h = *m.Header();
        h.SetLeftMargin(1134);
        h.SetRightMargin(1134);
        h.SetTopMargin(1134);
        h.SetBottomMargin(1134);
        edit.PrintEngine()->PrintTitle = "bench txt";
        edit.Print();
        WaitIdle();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PrintTxt500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LpTxt500Pages(benchmark::State& state) {
    const std::string& file = TxtFile();
    for (auto _ : state) {
        if (bench::RunQuiet({"lp", "-d", "kx-pdf", "-t", "bench txt", file}) != 0)
            state.SkipWithError("lp failed");
        WaitIdle();
    }
}
BENCHMARK(BM_LpTxt500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
