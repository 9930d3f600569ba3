// Speed of the TIFF and JPEG image classes and of printing a fax, against the libraries' own tools.
//
//   BM_DecodeFax100Pages       every page of a 100-page G4 fax (1728 x 2200, 204 x 196 dpi) read
//                              with TTiffGraphic, page by page from the file's start as the server does
//   BM_Tiff2rgbaFax100Pages    the same file decoded by tiff2rgba (to an uncompressed RGBA file)
//   BM_PrintFax100Pages        the same pages loaded and printed with TDibGraphicPrinter on the
//                              printer object, up to the accepted CUPS job (counter peak_rss_mb)
//   BM_Tiff2pdfLpFax100Pages   tiff2pdf of the file and lp of the PDF, up to the accepted job
//   BM_DecodeJpeg12Mp          a 4000 x 3000 colour JPEG read with TJpegGraphic
//   BM_DjpegJpeg12Mp           the same file through djpeg (to /dev/null)
//
// The printing benchmarks need a scheduler: scripts/cups-scheduler.sh start /tmp/kx-bench, then
//   CUPS_SERVER=/tmp/kx-bench/cups.sock build-bench/tests/kx_bench_CodecBench
// (cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench kx_bench_CodecBench).
// Jobs go to kx-stopped, so that they are accepted and stay queued; they are cancelled afterwards.
#include "BenchSupport.h"
#include "imaging/DibGraphicPrinter.h"
#include "imaging/JpegGraphic.h"
#include "imaging/TiffGraphic.h"
#include "platform/core/Stream.h"
#include "platform/printing/Printer.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kx;

const int FaxPages = 100;

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// A 100-page G4 fax of text pages, made once.
const std::string& FaxFile() {
    static const std::string path = [] {
        const std::string file = TempPath("kx-bench-fax100.tif");
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        for (int n = 1; n <= FaxPages; ++n) {
            QImage page(1728, 2200, QImage::Format_Mono);
            page.fill(1);
            QPainter p(&page);
            p.setPen(Qt::black);
            p.setFont(QFont("Liberation Sans", 11));
            for (int line = 0; line < 60; ++line)
                p.drawText(100, 120 + line * 34,
                           QString("Page %1 line %2: the quick brown fox jumps over the lazy dog 0123456789")
                               .arg(n)
                               .arg(line));
            p.end();
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1728);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2200);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2200);
            std::vector<unsigned char> row(216);
            for (int y = 0; y < 2200; ++y) {
                const uchar* src = page.constScanLine(y);
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = uchar(~src[i]);
                TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
            }
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        return file;
    }();
    return path;
}

void Quiet() {
    QLoggingCategory::setFilterRules("kx.imaging.codecs=false");
}

void BM_DecodeFax100Pages(benchmark::State& state) {
    Quiet();
    const std::string& file = FaxFile();
    for (auto _ : state) {
        TFileStream stream(file, fmOpenRead);
        TTiffGraphic tiff;
        const int pages = tiff.GetImageCount(stream);
        for (int page = 1; page <= pages; ++page) {
            stream.SetPosition(0);
            tiff.SingleLoadFromStream(stream, page);
        }
        benchmark::DoNotOptimize(tiff.Bits());
    }
}
BENCHMARK(BM_DecodeFax100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Tiff2rgbaFax100Pages(benchmark::State& state) {
    const std::string& file = FaxFile();
    const std::string out = TempPath("kx-bench-rgba.tif");
    for (auto _ : state)
        if (bench::RunQuiet({"tiff2rgba", "-c", "none", file, out}) != 0)
            state.SkipWithError("tiff2rgba failed");
    std::filesystem::remove(out);
}
BENCHMARK(BM_Tiff2rgbaFax100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_PrintFax100Pages(benchmark::State& state) {
    Quiet();
    const std::string& file = FaxFile();
    TPrinter& printer = Printer();
    if (!printer.SetPrinterName("kx-stopped")) {
        state.SkipWithError("no scheduler with kx-stopped");
        return;
    }
    for (auto _ : state) {
        TFileStream stream(file, fmOpenRead);
        TTiffGraphic tiff;
        const int pages = tiff.GetImageCount(stream);
        TDibGraphicPrinter imagePrinter;
        imagePrinter.OwnDocument = false;
        printer.SetTitle("bench fax");
        for (int page = 1; page <= pages; ++page) {
            stream.SetPosition(0);
            tiff.SingleLoadFromStream(stream, page);
            if (page == 1)
                printer.BeginDoc();
            else
                printer.NewPage();
            imagePrinter.Print(tiff);
        }
        printer.EndDoc();
    }
    state.counters["peak_rss_mb"] = PeakRssMb();
    cupsCancelJob2(CUPS_HTTP_DEFAULT, "kx-stopped", CUPS_JOBID_ALL, 0);
}
BENCHMARK(BM_PrintFax100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Tiff2pdfLpFax100Pages(benchmark::State& state) {
    const std::string& file = FaxFile();
    const std::string pdf = TempPath("kx-bench-fax100.pdf");
    for (auto _ : state) {
        if (bench::RunQuiet({"tiff2pdf", "-o", pdf, file}) != 0 ||
            bench::RunQuiet({"lp", "-d", "kx-stopped", "-t", "bench fax", pdf}) != 0)
            state.SkipWithError("tiff2pdf or lp failed");
    }
    cupsCancelJob2(CUPS_HTTP_DEFAULT, "kx-stopped", CUPS_JOBID_ALL, 0);
    std::filesystem::remove(pdf);
}
BENCHMARK(BM_Tiff2pdfLpFax100Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 4000 x 3000 photo-like JPEG at quality 90, made once.
const std::string& JpegFile() {
    static const std::string path = [] {
        TJpegGraphic jpeg;
        jpeg.NewImage(4000, 3000, ifTrueColor, nullptr, 300, 300);
        for (int y = 0; y < 3000; ++y) {
            std::uint8_t* row = jpeg.GetScanLine(y);
            for (int x = 0; x < 4000; ++x) {
                row[3 * x] = std::uint8_t((x * 255) / 4000);
                row[3 * x + 1] = std::uint8_t((y * 255) / 3000);
                row[3 * x + 2] = std::uint8_t(((x ^ y) >> 3) & 0xFF);
            }
        }
        jpeg.Quality = 90;
        const std::string file = TempPath("kx-bench-12mp.jpg");
        TFileStream out(file, fmCreate);
        jpeg.SaveToStream(out);
        return file;
    }();
    return path;
}

void BM_DecodeJpeg12Mp(benchmark::State& state) {
    const std::string& file = JpegFile();
    for (auto _ : state) {
        TFileStream stream(file, fmOpenRead);
        TJpegGraphic jpeg;
        jpeg.SingleLoadFromStream(stream, 0);
        benchmark::DoNotOptimize(jpeg.Bits());
    }
}
BENCHMARK(BM_DecodeJpeg12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DjpegJpeg12Mp(benchmark::State& state) {
    const std::string& file = JpegFile();
    for (auto _ : state)
        if (bench::RunQuiet({"djpeg", "-outfile", "/dev/null", file}) != 0)
            state.SkipWithError("djpeg failed");
}
BENCHMARK(BM_DjpegJpeg12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
