// Printing a 1 MB HTML page: the viewer's load, one layout at the print width and the page loop to
// the job the scheduler accepted, against Chromium's --print-to-pdf and wkhtmltopdf turning the
// same file into a PDF (counter "pages" for each).
//
// Needs a scheduler: scripts/cups-scheduler.sh start /tmp/kx-bench, then
//   CUPS_SERVER=/tmp/kx-bench/cups.sock QT_QPA_PLATFORM=offscreen build-bench/tests/kx_bench_HtmlPrintBench
// (cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench
// kx_bench_HtmlPrintBench); scripts/cups-scheduler.sh stop /tmp/kx-bench afterwards.
#include "html/viewer/HtmlViewer.h"
#include "platform/Printer.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

QApplication& App() {
    static int argc = 1;
    static char name[] = "kx_bench_HtmlPrintBench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A page of about 1 MB: headings, paragraphs, lists and preformatted blocks.
const std::string& PagePath() {
    static const std::string path = [] {
        const fs::path p = fs::temp_directory_path() / "kx-bench-html-print.html";
        std::string html = "<html><head><title>Bench</title></head><body>";
        for (int i = 0; html.size() < 1000000; ++i) {
            html += "<h2>Section " + std::to_string(i) + "</h2><p>";
            for (int w = 0; w < 60; ++w)
                html += (w % 7 == 0 ? "<b>word</b> " : "lorem ipsum ");
            html += "</p><ul><li>first item</li><li>second <i>item</i></li></ul><pre>code line " +
                    std::to_string(i) + "\n  indented</pre>";
        }
        html += "</body></html>";
        std::ofstream(p, std::ios::binary) << html;
        return p.string();
    }();
    return path;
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

void BM_ViewerPrint1MB(benchmark::State& state) {
    App();
    std::ifstream in(PagePath(), std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kx::Printer().Refresh();
    if (!kx::Printer().SetPrinterName("kx-pdf")) {
        state.SkipWithError("no kx-pdf destination: start the private scheduler (see the top of this file)");
        return;
    }
    kx::THTMLViewer viewer;
    viewer.SetDefBackground(kx::clWhite);
    int pages = 0;
    for (auto _ : state) {
        viewer.Clear();
        viewer.LoadFromString(html);
        viewer.Print(1, 9999);
        pages = viewer.PageNumber();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ViewerPrint1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void RunPeer(benchmark::State& state, const std::string& tool, const std::string& command,
             const std::string& pdf) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((tool + " is not installed").c_str());
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError((tool + " failed").c_str());
            return;
        }
    }
    state.counters["pages"] = PdfPages(pdf);
}

void BM_ChromiumPrintToPdf1MB(benchmark::State& state) {
    const std::string pdf = (fs::temp_directory_path() / "kx-bench-chromium.pdf").string();
    RunPeer(state, "chromium",
            "chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer --print-to-pdf='" + pdf +
                "' 'file://" + PagePath() + "' >/dev/null 2>&1",
            pdf);
}
BENCHMARK(BM_ChromiumPrintToPdf1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Wkhtmltopdf1MB(benchmark::State& state) {
    const std::string pdf = (fs::temp_directory_path() / "kx-bench-wkhtmltopdf.pdf").string();
    RunPeer(state, "wkhtmltopdf", "wkhtmltopdf -q '" + PagePath() + "' '" + pdf + "' >/dev/null 2>&1", pdf);
}
BENCHMARK(BM_Wkhtmltopdf1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
