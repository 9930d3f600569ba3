// Printing HTML pages, side by side with the tools a person would script instead, in alternating
// rounds on one private scheduler (medians in the counters, milliseconds):
//
//   BM_Page1MB        a page of about 1 MB (some 400 pages) until the scheduler has accepted its
//                     job: the hidden viewer as the server sets it up (load, one layout at the print
//                     width, the page loop, the PDF handed over); peer: wkhtmltopdf && lp
//   BM_Page20         a page of about 20 pages, the same way; peer: wkhtmltopdf && lp
//   BM_Page20Chromium the same 20-page page; peer: chromium --print-to-pdf && lp
//   BM_PicturePage    a page of 24 pictures (16 PNG screenshots of windows and charts, 4 JPEG
//                     photographs, 4 black-and-white scans kept as 8-bit grey PNG), some 9 MB of
//                     pixels; peer: chromium --print-to-pdf && lp
//
// "ratio" is the median of the rounds' ratios ours / peer; "pages" and "peer_pages" count the pages
// each printed; "peak_mb" is this process's peak resident memory over our rounds (the application,
// its fonts and the page); "spool_kb" and "peer_kb" are the sizes of the PDF each handed over, and
// "files_kb" those of the page's files. Jobs go to the scheduler's stopped printer, so that what is
// timed is the hand-over, not the rendering.
//
// Build with -DKX_BUILD_BENCHMARKS=ON and run build/tests/kx_bench_HtmlPrintBench (it starts its own
// private scheduler, headless); KX_BENCH_ROUNDS changes the number of rounds (default 5).
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"

#include <QColor>
#include <QImage>
#include <QPainter>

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

// The page of pictures, with its picture files, in the folder; the page's path.
fs::path PicturePage(const fs::path& dir) {
    std::string html = "<html><head><title>Pictures</title></head><body>";
    std::uint32_t random = 12345;
    auto next = [&random] { return random = random * 1103515245u + 12345u; };
    for (int i = 0; i < 24; ++i) {
        const std::string name = "picture" + std::to_string(i);
        QImage image;
        const char* format = "PNG";
        if (i % 6 < 4) {
            // A window or chart: flat areas, lines, and anti-aliased text.
            image = QImage(640, 400, QImage::Format_RGB32);
            image.fill(QColor(240, 240, 240));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillRect(0, 0, 640, 28, QColor(40, 80, 160));
            for (int bar = 0; bar < 12; ++bar)
                painter.fillRect(40 + bar * 48, 380 - int(next() % 300), 30, 400,
                                 QColor::fromHsv((bar * 30 + i * 7) % 360, 160, 220));
            painter.setPen(Qt::black);
            for (int line = 0; line < 12; ++line)
                painter.drawText(20, 60 + line * 26,
                                 QString("Row %1 of the report, value %2").arg(line).arg(next() % 9999));
            painter.end();
        } else if (i % 6 == 4) {
            // A photograph: smooth light and fine noise.
            image = QImage(800, 600, QImage::Format_RGB32);
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 800; ++x) {
                    const int n = int(next() >> 28);
                    image.setPixel(
                        x, y, qRgb((x / 4 + n) % 256, (y / 3 + x / 9 + n) % 256, (200 - y / 4 + n) & 255));
                }
            format = "JPEG";
        } else {
            // A scanned page in two levels, kept as 8-bit grey.
            image = QImage(850, 1100, QImage::Format_Grayscale8);
            image.fill(255);
            for (int line = 0; line < 40; ++line)
                for (int x = 60; x < 790; ++x)
                    if ((x / 7 + line) % 5 != 0 && next() % 11 < 6)
                        for (int y = 60 + line * 25; y < 72 + line * 25; ++y)
                            image.setPixel(x, y, 0);
        }
        const std::string file = name + (std::string(format) == "JPEG" ? ".jpg" : ".png");
        image.save(QString::fromStdString((dir / file).string()), format,
                   std::string(format) == "JPEG" ? 85 : -1);
        html += "<p>Picture " + std::to_string(i) + "</p><img src=\"" + file + "\" width=\"" +
                std::to_string(std::min(image.width(), 640)) + "\">";
    }
    html += "</body></html>";
    const fs::path page = dir / "page.html";
    std::ofstream(page, std::ios::binary) << html;
    return page;
}

// The size of the largest spool file of this process: the document being handed over.
std::uintmax_t SpoolFileSize() {
    std::uintmax_t size = 0;
    const std::string prefix = "kx-spool-" + std::to_string(getpid()) + "-";
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            size = std::max(size, entry.file_size());
    return size;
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
// bytes: a text page of that size; 0: the page of pictures.
void Rounds(benchmark::State& state, std::size_t bytes, const std::string& tool, const std::string& peer) {
    kx::bench::StartApplication();
    kx::bench::UsePrivateScheduler();
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((tool + " is not installed").c_str());
        return;
    }
    const fs::path dir = kx::bench::MakeTemp();
    fs::path in = dir / "page.html";
    if (bytes > 0)
        std::ofstream(in, std::ios::binary) << Page(bytes);
    else
        in = PicturePage(dir);
    std::uintmax_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        files += entry.file_size();
    const fs::path out = dir / "page.pdf";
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
    std::uintmax_t spooled = 0;
    const kx::TJobCreatedHook previous =
        kx::SetJobCreatedHook([&spooled](int) { spooled = SpoolFileSize(); });
    for (auto _ : state) {
        for (int round = 0; round < Rounds(); ++round) {
            kx::test::ResetPeak();
            auto start = Clock::now();
            viewer.Clear();
            viewer.LoadFromString(kx::bench::ReadAll(in), in.string());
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
    state.counters["spool_kb"] = double(spooled) / 1024;
    state.counters["peer_kb"] = double(fs::file_size(out)) / 1024;
    state.counters["files_kb"] = double(files) / 1024;
    kx::SetJobCreatedHook(previous);
    fs::remove_all(dir);
}

const std::string Wkhtmltopdf = "wkhtmltopdf -q '%IN' '%OUT' >/dev/null 2>&1";
const std::string Chromium = "chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer "
                             "--print-to-pdf='%OUT' 'file://%IN' >/dev/null 2>&1";

void BM_Page1MB(benchmark::State& state) {
    Rounds(state, 1000000, "wkhtmltopdf", Wkhtmltopdf);
}
BENCHMARK(BM_Page1MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Page20(benchmark::State& state) {
    Rounds(state, 46000, "wkhtmltopdf", Wkhtmltopdf);
}
BENCHMARK(BM_Page20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Page20Chromium(benchmark::State& state) {
    Rounds(state, 46000, "chromium", Chromium);
}
BENCHMARK(BM_Page20Chromium)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PicturePage(benchmark::State& state) {
    Rounds(state, 0, "chromium", Chromium);
}
BENCHMARK(BM_PicturePage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
