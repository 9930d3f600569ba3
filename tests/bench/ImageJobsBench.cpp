// Image jobs end to end: 500 small mixed files (fax TIFF pages, PNG, JPEG and GIF) dropped into a
// collection folder at once, from the first collection pass until CUPS has accepted every job,
// against a shell loop that hands the same files to "lp" (CUPS' own image filters).
//
//   BM_ServerImageJobs  one collection pass and one printing pass of the server
//   BM_LpImageJobs      for f in folder/*; do lp -d PRINTER "$f"; done
//   BM_TwoColourGif     a GIF of a scanned page in black and white printed as a GIF job prints it:
//                       "spooled_bytes" the spool file handed to CUPS against "file_bytes", the
//                       GIF's own size
//
// The measured time ends when every job is accepted; the counter "done_s" is the time until the
// scheduler has also run every job through its filters to the printer's output, "spooled_kb" what
// the scheduler received (its jobs' sizes, each rounded up to a kilobyte), "files_kb" the files'
// own size, "peak_rss_kb" the server's peak resident memory during its passes, and "cpu_s" the
// processor time (user and system, every thread) of the server's passes, or of the lp processes.
// KX_BENCH_FILES changes the number of files.
//
// Needs a scheduler: scripts/cups-scheduler.sh start /tmp/kx-bench, then
//   CUPS_SERVER=/tmp/kx-bench/cups.sock QT_QPA_PLATFORM=offscreen build-bench/tests/kx_bench_ImageJobsBench
// (cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench
// kx_bench_ImageJobsBench); scripts/cups-scheduler.sh stop /tmp/kx-bench afterwards.
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "components/services/PZListModel.h"
#include "imaging/DibGraphicPrinter.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/GifImage.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"
#include "server/JobEngine.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kx::test::PeakKb;
using kx::test::ResetPeak;
using Clock = std::chrono::steady_clock;

constexpr const char* PrinterName = "kx-pdf";

int FileCount() {
    const char* n = std::getenv("KX_BENCH_FILES");
    return n ? std::max(4, std::atoi(n)) : 500;
}

// One file of each kind, made once: a fax page at 204 x 98 dpi with lines of "text", and small
// colour pictures.
struct Samples {
    std::string Tiff, Png, Jpeg, Gif;
    Samples() {
        kx::TTiffGraphic fax;
        kx::bench::DrawFaxPage(fax);
        Tiff = Save(fax);
        kx::TPngGraphic png;
        Picture(png, 400, 300);
        Png = Save(png);
        kx::TJpegGraphic jpeg;
        Picture(jpeg, 400, 300);
        Jpeg = Save(jpeg);
        kx::TDibGraphic picture;
        Picture(picture, 200, 150);
        kx::TBitmap bitmap;
        picture.AssignTo(bitmap);
        kx::TGIFImage gif;
        gif.Assign(bitmap);
        kx::TMemoryStream stream;
        gif.SaveToStream(stream);
        Gif = kx::bench::Bytes(stream);
    }
    static void Picture(kx::TDibGraphic& image, int width, int height) {
        image.NewImage(width, height, kx::ifTrueColor, nullptr, 150, 150);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.SetRGB(x, y, kx::MakeRgb(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)));
    }
    static std::string Save(kx::TDibGraphic& image) {
        kx::TMemoryStream stream;
        image.SaveToStream(stream);
        return kx::bench::Bytes(stream);
    }
};

void Fill(const fs::path& folder) {
    static const Samples samples;
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::pair<const char*, const std::string*> kinds[] = {
        {".tif", &samples.Tiff}, {".png", &samples.Png}, {".jpg", &samples.Jpeg}, {".gif", &samples.Gif}};
    // Delivered a while ago: the collection pass takes them at once.
    const auto delivered = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (int i = 0; i < FileCount(); ++i) {
        const auto& [ext, bytes] = kinds[i % 4];
        const fs::path path = folder / ("img" + std::to_string(i) + ext);
        std::ofstream(path, std::ios::binary) << *bytes;
        fs::last_write_time(path, delivered);
    }
}

// The newest job's id (0 for none), and the kilobytes of the jobs after one, asked job by job (a
// list of jobs stops at the scheduler's first 500).
int LastJobId() {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-id");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    int last = 0;
    for (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); a != nullptr;
         a = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER))
        last = std::max(last, ippGetInteger(a, 0));
    ippDelete(response);
    return last;
}

double SpooledKb(int afterJob) {
    double kb = 0;
    for (int id = afterJob + 1, last = LastJobId(); id <= last; ++id) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "job-k-octets");
        ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-k-octets", IPP_TAG_INTEGER))
            kb += ippGetInteger(a, 0);
        ippDelete(response);
    }
    return kb;
}

double FilesKb(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        bytes += entry.file_size();
    return double(bytes) / 1024;
}

// The files left in the folder, but for the hidden ones (the server's lock on the folder).
int FilesLeft(const fs::path& folder) {
    int left = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        left += entry.path().filename().string().rfind('.', 0) != 0;
    return left;
}

int ActiveJobs() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, PrinterName, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
}

// Seconds until the printer's queue is empty (at most ten minutes).
double WaitForQueue(Clock::time_point start) {
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    while (ActiveJobs() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The image types print on the benchmark's printer, fax pages at the fax width and resolution,
// pictures in print mode 1; every other type prints nowhere.
void ImagesOnly(kx::SettingsLLEntry& p) {
    for (int f : {kx::sfRtfPrinter, kx::sfTxtPrinter, kx::sfBmpPrinter, kx::sfWmfPrinter, kx::sfHtmlPrinter,
                  kx::sfPdfPrinter, kx::sfDocPrinter})
        p.SetField(f, "NONE");
    for (int f : {kx::sfTifPrinter, kx::sfPngPrinter, kx::sfJpgPrinter, kx::sfGifPrinter})
        p.SetField(f, PrinterName);
    kx::bench::ImagePatternsAndFax(p);
    for (int f : {kx::sfPngPrintMode, kx::sfJpgPrintMode, kx::sfGifPrintMode})
        p.SetField(f, "1");
}

void BM_ServerImageJobs(benchmark::State& state) {
    kx::bench::StartApplication();
    kx::bench::World world(ImagesOnly);
    Fill(world.Folder());
    kx::JobEngine engine; // the passes need no window
    double done = 0, spooled = 0, files = 0, cpu = 0;
    long peak = 0;
    for (auto _ : state) {
        Fill(world.Folder());
        files = FilesKb(world.Folder());
        engine.Jobs().Clear();
        WaitForQueue(Clock::now());
        const int before = LastJobId();
        ResetPeak();
        const double cpuBefore = kx::bench::CpuSeconds();
        const auto start = Clock::now();
        engine.CollectJobs(false);
        engine.ProcessJobs(false, true);
        const double accepted = std::chrono::duration<double>(Clock::now() - start).count();
        cpu = kx::bench::CpuSeconds() - cpuBefore;
        peak = std::max(peak, PeakKb());
        spooled = SpooledKb(before); // while the scheduler still holds the jobs' attributes
        done = WaitForQueue(start);
        // The jobs end once the scheduler has answered for each.
        for (int pass = 0; pass < 100 && engine.JobsInPrint() > 0; ++pass)
            engine.ProcessJobs(false, true);
        if (engine.Jobs().Count() != 0 || FilesLeft(world.Folder()) != 0)
            state.SkipWithError("not every file was printed");
        state.SetIterationTime(accepted);
    }
    state.counters["done_s"] = done;
    state.counters["cpu_s"] = cpu;
    state.counters["peak_rss_kb"] = double(peak);
    state.counters["files"] = FileCount();
    state.counters["spooled_kb"] = spooled;
    state.counters["files_kb"] = files;
}
BENCHMARK(BM_ServerImageJobs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_LpImageJobs(benchmark::State& state) {
    const fs::path root = kx::bench::MakeTemp();
    const std::string folder = (root / "in").string();
    const std::string command =
        "for f in '" + folder + "'/*; do lp -d " + PrinterName + " -- \"$f\" >/dev/null || exit 1; done";
    double done = 0, spooled = 0, files = 0, cpu = 0;
    for (auto _ : state) {
        Fill(folder);
        files = FilesKb(folder);
        WaitForQueue(Clock::now());
        const int before = LastJobId();
        const double cpuBefore = kx::bench::CpuSeconds(RUSAGE_CHILDREN);
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("lp failed");
        const double accepted = std::chrono::duration<double>(Clock::now() - start).count();
        cpu = kx::bench::CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
        spooled = SpooledKb(before);
        done = WaitForQueue(start);
        state.SetIterationTime(accepted);
    }
    state.counters["done_s"] = done;
    state.counters["cpu_s"] = cpu;
    state.counters["files"] = FileCount();
    state.counters["spooled_kb"] = spooled;
    state.counters["files_kb"] = files;
    fs::remove_all(root);
}
BENCHMARK(BM_LpImageJobs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A scanned page of text in black and white, as a GIF file.
std::string TwoColourGif() {
    kx::TDibGraphic page;
    page.NewImage(850, 1100, kx::ifBlackWhite, nullptr, 100, 100);
    page.Fill(kx::CWhiteRgb);
    for (int line = 0; line < 40; ++line)
        for (int x = 60; x < 790; ++x)
            if ((x / 7 + line) % 5 != 0 && (x * 13 + line) % 11 < 6)
                for (int y = 60 + line * 25; y < 72 + line * 25; ++y)
                    page.SetPaletteIndex(x, y, (x + y) % 4 ? 0 : 1);
    kx::TBitmap bitmap;
    page.AssignTo(bitmap);
    bitmap.SetPixelFormat(kx::pf1bit);
    kx::TGIFImage gif;
    gif.Assign(bitmap);
    kx::TMemoryStream stream;
    gif.SaveToStream(stream);
    return kx::bench::Bytes(stream);
}

void BM_TwoColourGif(benchmark::State& state) {
    kx::bench::StartApplication();
    if (!kx::Printer().SetPrinterName(PrinterName))
        state.SkipWithError("no printer kx-pdf");
    const std::string gif = TwoColourGif();
    double spooled = 0;
    const kx::TJobCreatedHook previous = kx::SetJobCreatedHook(
        [&spooled](int) { spooled = double(fs::file_size(kx::Printer().SpoolFileName())); });
    for (auto _ : state) {
        WaitForQueue(Clock::now());
        spooled = 0;
        // As a GIF job prints it: drawn onto white paper, printed on a page of its own.
        kx::TMemoryStream stream;
        stream.Write(gif.data(), std::int64_t(gif.size()));
        stream.SetPosition(0);
        kx::TGIFImage image;
        image.LoadFromStream(stream);
        kx::TDibGraphic drawn;
        drawn.NewImage(image.Width(), image.Height(), kx::ifTrueColor, nullptr, 0, 0);
        drawn.Fill(kx::CWhiteRgb);
        image.Draw(drawn.Canvas(), kx::Rect(0, 0, drawn.Width(), drawn.Height()));
        kx::TDibGraphicPrinter printer;
        printer.Title = "scan.gif";
        printer.SetPrintMode(kx::pmFullPage);
        printer.Print(drawn);
        WaitForQueue(Clock::now());
        if (spooled == 0)
            state.SkipWithError("the GIF was not spooled");
    }
    kx::SetJobCreatedHook(previous);
    state.counters["file_bytes"] = double(gif.size());
    state.counters["spooled_bytes"] = spooled;
    state.counters["ratio"] = spooled / double(gif.size());
}
BENCHMARK(BM_TwoColourGif)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
