// Printing HTML pages, side by side with the tools a person would script instead, in alternating
// rounds on one private scheduler (medians in the counters, milliseconds):
//
//   BM_Page1MB        a page of about 1 MB (some 400 pages) until the scheduler has accepted its
//                     job: the hidden viewer as the server sets it up (load, one layout at the print
//                     width, the page loop, the PDF handed over); peer: wkhtmltopdf && lp
//   BM_Page20         a page of about 20 pages, the same way; peer: wkhtmltopdf && lp
//   BM_Page20Chromium the same 20-page page; peer: chromium --print-to-pdf && lp
//
// "ratio" is the median of the rounds' ratios ours / peer; "pages" and "peer_pages" count the pages
// each printed; "peak_mb" is this process's peak resident memory over our rounds (the application,
// its fonts and the page). Jobs go to the scheduler's stopped printer, so that what is timed is the
// hand-over, not the rendering.
//
// Build with -DKX_BUILD_BENCHMARKS=ON and run build/tests/kx_bench_HtmlPrintBench (it starts its own
// private scheduler, headless); KX_BENCH_ROUNDS changes the number of rounds (default 5).
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/Printer.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* PrinterName = "kx-stopped";

int Rounds() {
    const char* n = std::getenv("KX_BENCH_ROUNDS");
    return n ? std::max(1, std::atoi(n)) : 5;
}

// A page of headings, paragraphs, lists and preformatted blocks, of about that many bytes.
std::string Page(std::size_t bytes) {
    std::string html = "<html><head><title>Bench</title></head><body>";
    for (int i = 0; html.size() < bytes; ++i) {
        html += "<h2>Section " + std::to_string(i) + "</h2><p>";
        for (int w = 0; w < 60; ++w)
            html += (w % 7 == 0 ? "<b>word</b> " : "lorem ipsum ");
        html += "</p><ul><li>first item</li><li>second <i>item</i></li></ul><pre>code line " +
                std::to_string(i) + "\n  indented</pre>";
    }
    return html + "</body></html>";
}

int PdfPages(const std::string& pdf) {
    const std::string cmd = "pdfinfo '" + pdf + "' 2>/dev/null | awk '/^Pages:/{print $2}'";
    FILE* f = popen(cmd.c_str(), "r");
    int pages = 0;
    if (f) {
        if (std::fscanf(f, "%d", &pages) != 1)
            pages = 0;
        pclose(f);
    }
    return pages;
}

void CancelAll() {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, PrinterName, CUPS_JOBID_ALL, 1);
    for (;;) {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, PrinterName, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        if (n <= 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The viewer as the server's HTML job holds it: hidden, white, the standard fonts and 1 cm margins,
// backgrounds printed, a page-number text in the footer.
void SetUpViewer(kx::THTMLViewer& viewer) {
    viewer.hide();
    viewer.PrintOnly = true;
    viewer.SetDefBackground(kx::clWhite);
    viewer.DefFontName = "Times New Roman";
    viewer.SetDefPreFontName("Courier New");
    viewer.PrintMarginLeft = viewer.PrintMarginRight = viewer.PrintMarginTop = viewer.PrintMarginBottom = 1.0;
    viewer.SetOptions(kx::htOpt(kx::htPrintTableBackground) | kx::htOpt(kx::htPrintBackground) |
                      kx::htOpt(kx::htPrintMonochromeBlack));
    viewer.OnPrintFooter = [](void*, kx::TCanvas& canvas, int page, int, int, bool&) {
        canvas.TextOut(10, 10, QString("Page %1").arg(page));
    };
}

// Rounds of ours and the peer's command over the same file; the peer's command gets the page's
// path for %IN and the PDF it must write for %OUT.
void Rounds(benchmark::State& state, std::size_t bytes, const std::string& tool, const std::string& peer) {
    kx::bench::StartApplication();
    kx::bench::UsePrivateScheduler();
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((tool + " is not installed").c_str());
        return;
    }
    const fs::path dir = kx::bench::MakeTemp();
    const std::string html = Page(bytes);
    const fs::path in = dir / "page.html";
    const fs::path out = dir / "page.pdf";
    std::ofstream(in, std::ios::binary) << html;
    std::string command = peer;
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"%IN", in.string()}, {"%OUT", out.string()}})
        for (auto at = command.find(key); at != std::string::npos; at = command.find(key))
            command.replace(at, key.size(), value);
    command += " && lp -d " + std::string(PrinterName) + " -- '" + out.string() + "' >/dev/null";

    kx::Printer().Refresh();
    if (!kx::Printer().SetPrinterName(PrinterName)) {
        state.SkipWithError("no stopped printer on the private scheduler");
        return;
    }
    CancelAll();
    kx::THTMLViewer viewer;
    SetUpViewer(viewer);
    std::vector<double> ours, theirs, ratios;
    int pages = 0;
    long peakKb = 0;
    for (auto _ : state) {
        for (int round = 0; round < Rounds(); ++round) {
            kx::test::ResetPeak();
            auto start = Clock::now();
            viewer.Clear();
            viewer.LoadFromString(kx::bench::ReadAll(in));
            viewer.Print(1, 9999);
            ours.push_back(Ms(Clock::now() - start));
            peakKb = std::max(peakKb, kx::test::PeakKb());
            pages = viewer.PageNumber();
            if (viewer.PrintJobId() <= 0)
                state.SkipWithError("our job was not accepted");
            viewer.Clear();
            CancelAll();

            start = Clock::now();
            if (std::system(command.c_str()) != 0)
                state.SkipWithError((tool + " && lp failed").c_str());
            theirs.push_back(Ms(Clock::now() - start));
            ratios.push_back(ours.back() / std::max(theirs.back(), 1e-3));
            CancelAll();
        }
    }
    state.counters["ours_ms"] = kx::bench::Median(ours);
    state.counters["peer_ms"] = kx::bench::Median(theirs);
    state.counters["ratio"] = kx::bench::Median(ratios);
    state.counters["pages"] = pages;
    state.counters["peer_pages"] = PdfPages(out.string());
    state.counters["peak_mb"] = double(peakKb) / 1024;
    fs::remove_all(dir);
}

const std::string Wkhtmltopdf = "wkhtmltopdf -q '%IN' '%OUT' >/dev/null 2>&1";

void BM_Page1MB(benchmark::State& state) {
    Rounds(state, 1000000, "wkhtmltopdf", Wkhtmltopdf);
}
BENCHMARK(BM_Page1MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Page20(benchmark::State& state) {
    Rounds(state, 46000, "wkhtmltopdf", Wkhtmltopdf);
}
BENCHMARK(BM_Page20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Page20Chromium(benchmark::State& state) {
    Rounds(state, 46000, "chromium",
           "chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer --print-to-pdf='%OUT' "
           "'file://%IN' >/dev/null 2>&1");
}
BENCHMARK(BM_Page20Chromium)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
