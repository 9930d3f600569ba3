// Printing speed and spool size of the printer object against CUPS' own tools.
//
//   BM_PrinterText100Pages  a 100-page text document from BeginDoc to the accepted job
//   BM_LpText100Pages       the same text through "lp" and CUPS' text filter, to the accepted job
//   BM_FaxSpoolSize         20 one-bit fax pages: the printer's spool file against tiff2pdf's
//                           PDF of the same pages (counters "spool_bytes" and "tiff2pdf_bytes")
//
// Needs a scheduler: scripts/cups-scheduler.sh start /tmp/kx-bench, then
//   CUPS_SERVER=/tmp/kx-bench/cups.sock KX_BENCH_SPOOL=/tmp/kx-bench/spool \
//   build-bench/tests/kx_bench_PrinterBench
// (cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench kx_bench_PrinterBench)
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kx;

// With LinesPerPage, this fixes the text both text benchmarks print: 100 pages of 60 lines, 6000
// lines in all.
const int TextPages = 100;
const int LinesPerPage = 60;

// The same line text feeds the printer object, the lp file and the fax pages, so every comparison
// works on identical content.
std::string Line(int page, int line) {
    return "Page " + std::to_string(page) + " line " + std::to_string(line) +
           ": the quick brown fox jumps over the lazy dog 0123456789";
}

// Forks and runs args[0], searched on PATH, with the child's stdout sent to /dev/null while stderr
// stays visible. Returns the program's exit code, 127 when exec fails, or -1 when the child did
// not exit normally, for example when a signal killed it.
int Run(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // This runs in the child only, after fork and before exec, so the benchmark's own stdout
        // is untouched.
        freopen("/dev/null", "w", stdout);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the atexit handlers and stdio flushing that
        // the child inherited from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CancelAll(const char* printer) {
    if (getenv("KX_BENCH_KEEP"))
        return; // leaves the jobs for a look at their files
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer, CUPS_JOBID_ALL, 0);
}

void BM_PrinterText100Pages(benchmark::State& state) {
    TPrinter printer;
    if (!printer.SetPrinterName("kx-stopped")) {
        state.SkipWithError("no scheduler with kx-stopped");
        return;
    }
    // A4 to match the media=iso_a4_210x297mm option given to lp, so both jobs lay out the same
    // page size.
    printer.DeviceMode().dmPaperSize = DMPAPER_A4;
    for (auto _ : state) {
        printer.SetTitle("bench text");
        printer.BeginDoc();
        TCanvas& c = printer.Canvas();
        c.Font.SetName("Courier New");
        c.Font.SetSize(10);
        // The height of "W" in 10-point Courier New is the line pitch, so line n sits at n * step.
        const int step = c.TextHeight("W");
        for (int page = 1; page <= TextPages; ++page) {
            // BeginDoc already opens the first page, so a new page is started only before pages 2
            // to 100.
            if (page > 1)
                printer.NewPage();
            for (int line = 0; line < LinesPerPage; ++line)
                c.TextOut(0, line * step, QString::fromStdString(Line(page, line)));
        }
        printer.EndDoc();
    }
    CancelAll("kx-stopped");
}
BENCHMARK(BM_PrinterText100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LpText100Pages(benchmark::State& state) {
    const std::string file = std::filesystem::temp_directory_path() / "kx-bench-text.txt";
    {
        std::ofstream out(file);
        for (int page = 1; page <= TextPages; ++page) {
            for (int line = 0; line < LinesPerPage; ++line)
                out << Line(page, line) << "\n";
            // A form feed closes each 60-line page, giving lp's text 100 page breaks, the same as
            // NewPage gives the printer object.
            out << "\f";
        }
    }
    for (auto _ : state)
        if (Run({"lp", "-d", "kx-stopped", "-o", "media=iso_a4_210x297mm", "-t", "bench text", file}) != 0)
            state.SkipWithError("lp failed");
    CancelAll("kx-stopped");
    std::filesystem::remove(file);
}
BENCHMARK(BM_LpText100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fax page: 1728 x 2200 pixels, 204 x 196 dpi, lines of text in black on white.
QImage FaxPage(int number) {
    QImage image(1728, 2200, QImage::Format_Mono);
    image.fill(1);
    // Qt stores resolution per metre: 204 dpi / 0.0254 gives 8031 dots per metre, and 196 dpi
    // gives 7716.
    image.setDotsPerMeterX(int(204 / 0.0254));
    image.setDotsPerMeterY(int(196 / 0.0254));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setFont(QFont("Liberation Sans", 11));
    // Baselines start at 120 and step 34 pixels, so the 60th line lands at 120 + 59 * 34 = 2126,
    // inside the 2200-pixel page.
    for (int line = 0; line < 60; ++line)
        p.drawText(100, 120 + line * 34, QString::fromStdString(Line(number, line)));
    p.end();
    return image;
}

// Writes all pages into one multi-page TIFF, one directory per page, compressed with CCITT Group 4
// as fax images are; tiff2pdf then reads this file.
void WriteFaxTiff(const std::string& path, const std::vector<QImage>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    for (const QImage& page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width());
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height());
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // One strip holds the whole page, so each page is a single compressed block.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height());
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // One packed bit per pixel, rounded up to whole bytes: (1728 + 7) / 8 = 216 bytes per row.
        std::vector<unsigned char> row(size_t((page.width() + 7) / 8));
        for (int y = 0; y < page.height(); ++y) {
            // QImage's mono index 1 is white here; MINISWHITE wants 1 for black.
            const uchar* src = page.constScanLine(y);
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uchar(~src[i]);
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

void BM_FaxSpoolSize(benchmark::State& state) {
    const char* spool = getenv("KX_BENCH_SPOOL");
    TPrinter printer;
    if (spool == nullptr || !printer.SetPrinterName("kx-stopped")) {
        state.SkipWithError("set KX_BENCH_SPOOL to the scheduler's spool folder");
        return;
    }
    std::vector<QImage> pages;
    for (int i = 1; i <= 20; ++i)
        pages.push_back(FaxPage(i));
    const std::string dir = std::filesystem::temp_directory_path();
    WriteFaxTiff(dir + "/kx-bench-fax.tif", pages);
    Run({"tiff2pdf", "-o", dir + "/kx-bench-fax.pdf", dir + "/kx-bench-fax.tif"});
    const double peer = double(std::filesystem::file_size(dir + "/kx-bench-fax.pdf"));

    printer.DeviceMode().dmPaperSize = DMPAPER_A4;
    double own = 0;
    for (auto _ : state) {
        printer.SetTitle("bench fax");
        printer.BeginDoc();
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i > 0)
                printer.NewPage();
            // Each fax image is stretched over the whole printable page of the printer.
            const TRect page = Rect(0, 0, printer.PageWidth(), printer.PageHeight());
            printer.Canvas().DrawImage(page, pages[i], pages[i].rect(), SRCCOPY);
        }
        printer.EndDoc();
        char name[64];
        // Builds the path of the job's first document in the scheduler's spool folder; for
        // example, job 42 gives "/d00042-001".
        std::snprintf(name, sizeof name, "/d%05d-001", printer.JobId());
        // Only the last iteration's size is kept; with Iterations(1) there is exactly one.
        own = double(std::filesystem::file_size(std::string(spool) + name));
    }
    state.counters["spool_bytes"] = own;
    state.counters["tiff2pdf_bytes"] = peer;
    // A ratio below 1 means the printer's spool file is smaller than tiff2pdf's PDF.
    state.counters["ratio"] = own / peer;
    CancelAll("kx-stopped");
    std::filesystem::remove(dir + "/kx-bench-fax.tif");
    std::filesystem::remove(dir + "/kx-bench-fax.pdf");
}
BENCHMARK(BM_FaxSpoolSize)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps any QT_QPA_PLATFORM the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QFont, QPainter on a QImage and the printer canvas need a QGuiApplication to exist before
    // any benchmark runs.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
