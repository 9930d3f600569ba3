// Printing a 500-page plain-text file as the server prints a TXT job (cleared editor in the plain
// memory format, default font Courier New 10, the text loaded as ANSI, margins set, printed through
// the print engine), against `lp` of the same file, which CUPS turns into pages with its own text
// filter. Both go to the PDF printer kx-pdf and are timed until the scheduler has finished the job,
// so that both include making the pages.
//
//   BM_PrintTxt500Pages   the print engine, up to the finished job (counter peak_rss_mb)
//   BM_LoadTxt500Pages    the load phase alone: the file read into the cleared editor (clearing it
//                         is not measured), no printer needed; counter allocations_per_line (the
//                         allocations of the load, divided by the file's lines)
//   BM_LpTxt500Pages      lp -d kx-pdf FILE, up to the finished job
//   BM_TxtPdfFilters      the printer side: our spooled PDF and texttopdf's PDF of the same file
//                         (both as kx-pdf received them) turned into PostScript by Ghostscript
//                         (ps2write, as CUPS' pdftops filter runs it) and by poppler's pdftops,
//                         side by side in alternating rounds; counters: the median seconds of
//                         processor time and the PostScript's megabytes of each
//
// The file has 500 pages of 55 lines, each page ended by a form feed (a page break for both).
// The benchmarks need a scheduler: scripts/cups-scheduler.sh start /tmp/kx-bench, then
//   CUPS_SERVER=/tmp/kx-bench/cups.sock build-bench/tests/kx_bench_RichTextPrintBench
// (cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench
// kx_bench_RichTextPrintBench).
#include "BenchSupport.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "platform/core/Stream.h"
#include "platform/printing/Printer.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Every allocation of the program is counted, so that a benchmark can tell how many its work made.
std::atomic<long> Allocations{0};

void* operator new(std::size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace kx;

constexpr int Pages = 500;
constexpr int LinesPerPage = 55;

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
            for (int line = 1; line <= LinesPerPage; ++line)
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

// Clears the editor and sets it up as the server does for a TXT job.
void PrepareTxt(TPrintEdit& edit) {
    TRteRTFTextInput& m = *edit.Memo();
    m.Clear();
    // One font for the whole text: no attribute per character.
    m.SetMemoryFormat(fmPlainText);
    m.TextLoadFormat = "ANSI";
    m.DefaultFont().SetName("Courier New");
    m.DefaultFont().SetSize(10);
    m.DefaultFont().SetStyle(TWrtStyles{});
    m.Clear();
}

// Loads the text into the prepared editor.
void LoadTxt(TPrintEdit& edit, const std::string& text) {
    TStringStream stream(text);
    edit.Memo()->LoadFromStream(stream);
}

// Prints the file as the server prints a TXT job, and waits for the job to end.
void PrintTxt(const std::string& text) {
    {
        TPrintEdit edit;
        PrepareTxt(edit);
        LoadTxt(edit, text);
        TTextHeader& h = *edit.Memo()->Header();
        h.SetLeftMargin(1134);
        h.SetRightMargin(1134);
        h.SetTopMargin(1134);
        h.SetBottomMargin(1134);
        edit.PrintEngine()->PrintTitle = "bench txt";
        edit.Print();
    }
    WaitIdle();
}

void BM_PrintTxt500Pages(benchmark::State& state) {
    bench::StartApplication();
    if (!Printer().SetPrinterName("kx-pdf")) {
        state.SkipWithError("no scheduler with kx-pdf");
        return;
    }
    const std::string text = bench::ReadAll(TxtFile());
    for (auto _ : state)
        PrintTxt(text);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PrintTxt500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTxt500Pages(benchmark::State& state) {
    bench::StartApplication();
    const std::string text = bench::ReadAll(TxtFile());
    TPrintEdit edit;
    long allocations = 0;
    for (auto _ : state) {
        // The document of the round before goes outside the measured time.
        state.PauseTiming();
        PrepareTxt(edit);
        state.ResumeTiming();
        const long before = Allocations.load();
        LoadTxt(edit, text);
        allocations = Allocations.load() - before;
    }
    state.counters["allocations_per_line"] = double(allocations) / (Pages * LinesPerPage);
}
BENCHMARK(BM_LoadTxt500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LpTxt500Pages(benchmark::State& state) {
    const std::string& file = TxtFile();
    for (auto _ : state) {
        if (bench::RunQuiet({"lp", "-d", "kx-pdf", "-t", "bench txt", file}) != 0)
            state.SkipWithError("lp failed");
        WaitIdle();
    }
}
BENCHMARK(BM_LpTxt500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The PDF that the newest job of kx-pdf left (the printer wraps it in PJL), as a file of its own.
std::string LastPdfJob(const std::filesystem::path& to) {
    const char* server = std::getenv("CUPS_SERVER");
    const std::filesystem::path out =
        std::filesystem::path(server ? server : "").parent_path() / "out" / "kx-pdf";
    std::filesystem::path newest;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(out, error))
        if (entry.path().extension() == ".pdf" &&
            (newest.empty() || entry.last_write_time() > std::filesystem::last_write_time(newest)))
            newest = entry.path();
    const std::string bytes = newest.empty() ? std::string() : bench::ReadAll(newest);
    const size_t start = bytes.find("%PDF"), end = bytes.rfind("%%EOF");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    std::ofstream(to, std::ios::binary) << bytes.substr(start, end + 5 - start);
    return to.string();
}

// Runs a program: the processor seconds it took, -1 when it failed.
double CpuSeconds(const std::vector<std::string>& args) {
    double seconds = 0;
    return bench::RunQuiet(args, &seconds) == 0 ? seconds : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_TxtPdfFilters(benchmark::State& state) {
    bench::StartApplication();
    if (!Printer().SetPrinterName("kx-pdf")) {
        state.SkipWithError("no scheduler with kx-pdf");
        return;
    }
    const std::filesystem::path dir = bench::MakeTemp();
    PrintTxt(bench::ReadAll(TxtFile()));
    const std::string ours = LastPdfJob(dir / "ours.pdf");
    if (bench::RunQuiet({"lp", "-d", "kx-pdf", "-t", "bench txt", TxtFile()}) != 0)
        state.SkipWithError("lp failed");
    WaitIdle();
    const std::string theirs = LastPdfJob(dir / "texttopdf.pdf");
    if (ours.empty() || theirs.empty()) {
        state.SkipWithError("no PDF of a job");
        return;
    }
    struct TConverter {
        const char* Name;
        std::vector<std::string> Args; // the PDF and the PostScript file follow
    };
    const TConverter converters[] = {
        {"gs", {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ps2write"}},
        {"pdftops", {"pdftops"}},
    };
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, double> megabytes;
    for (auto _ : state) {
        for (const TConverter& converter : converters)
            for (const auto& [who, pdf] : {std::pair{"ours", ours}, std::pair{"texttopdf", theirs}}) {
                const std::string ps = (dir / "out.ps").string();
                std::vector<std::string> args = converter.Args;
                if (std::string(converter.Name) == "gs") {
                    args.push_back("-sOutputFile=" + ps);
                    args.push_back(pdf);
                } else {
                    args.push_back(pdf);
                    args.push_back(ps);
                }
                const std::string key = std::string(who) + "_" + converter.Name;
                seconds[key].push_back(CpuSeconds(args));
                megabytes[key] = double(std::filesystem::file_size(ps)) / 1e6;
            }
    }
    for (const auto& [key, values] : seconds) {
        state.counters[key + "_s"] = Median(values);
        state.counters[key + "_ps_mb"] = megabytes[key];
    }
    state.counters["ours_pdf_mb"] = double(std::filesystem::file_size(ours)) / 1e6;
    state.counters["texttopdf_pdf_mb"] = double(std::filesystem::file_size(theirs)) / 1e6;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TxtPdfFilters)->Unit(benchmark::kSecond)->Iterations(5);

} // namespace
