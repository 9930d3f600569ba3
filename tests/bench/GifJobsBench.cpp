// What one GIF file costs the server, from the collection pass until its job has printed: the peak
// resident memory of the process (VmHWM, its peak set to what it held before the file) and the
// processor time of the server's passes (user and system, every thread).
//
//   BM_Animation/<frames>x<size>/page   an animation on an HTML page, its first frame printed
//   BM_Animation/<frames>x<size>/mail   the same shown by an HTML e-mail message ("cid:" part)
//   BM_Animation/<frames>x<size>/job    the same as a GIF image job (print mode 1, the whole page)
//   BM_GifJob/<name>                    a GIF file as an image job (print mode 1, the whole page)
//
// The animations are made by ImageMagick's convert and gifsicle (a red first frame, blue ones
// after it); the image jobs' files are frames of one colour throughout, coded as densely as LZW
// goes. Counters: "peak_rss_kb" the peak, "added_kb" what the file added to it, "cpu_s", and
// "printed" (1 when the job printed and the error log says nothing of the picture).
//
// Build with -DKX_BUILD_BENCHMARKS=ON; run one file a process, so that each peak is its own:
//   for b in $(build-bench/tests/kx_bench_GifJobsBench --benchmark_list_tests); do
//     build-bench/tests/kx_bench_GifJobsBench --benchmark_filter="^$b\$"; done
// The benchmark starts a private scheduler of its own.
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "components/services/PZListModel.h"
#include "platform/core/Registry.h"
#include "server/JobEngine.h"
#include "tests/support/GifFiles.h"
#include "tests/support/PictureMessage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* PrinterName = "kx-pdf";

enum class TWay { Page, Mail, Job };

void PrintOn(kx::SettingsLLEntry& p, TWay way) {
    for (int f : {kx::sfTifPrinter, kx::sfRtfPrinter, kx::sfTxtPrinter, kx::sfBmpPrinter, kx::sfJpgPrinter,
                  kx::sfPngPrinter, kx::sfGifPrinter, kx::sfWmfPrinter, kx::sfHtmlPrinter, kx::sfPdfPrinter,
                  kx::sfDocPrinter})
        p.SetField(f, "NONE");
    if (way == TWay::Job) {
        p.SetField(kx::sfGifPrinter, PrinterName);
        p.SetField(kx::sfGifPattern, "*.gif");
        p.SetField(kx::sfGifPrintMode, "1");
        return;
    }
    p.SetField(kx::sfHtmlPrinter, PrinterName);
    p.SetField(kx::sfHtmlPattern, "*.htm");
    p.SetField(kx::sfHtmlMinLength, "-1");
    for (int f : {kx::sfHtmlMarginTop, kx::sfHtmlMarginLeft, kx::sfHtmlMarginRight, kx::sfHtmlMarginBottom})
        p.SetField(f, "10");
    if (way == TWay::Mail) {
        p.SetField(kx::sfMailEnabled, "1");
        p.SetField(kx::sfMailPattern, "*.eml");
    }
}

// The GIF dropped into the folder as the way takes it: a page showing it, a message showing it, or
// the file itself.
void Drop(const fs::path& folder, TWay way, const std::string& gif) {
    const auto write = [&folder](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    };
    if (way == TWay::Mail) {
        write("message.eml", kx::test::MessageShowingPicture("image/gif", "rec.gif", gif, " width=\"600\""));
        return;
    }
    write("picture.gif", gif);
    if (way == TWay::Page)
        write("page.htm",
              "<html><body><p>Recording</p><img src=\"picture.gif\" width=\"600\"></body></html>");
}

void Measure(benchmark::State& state, TWay way, const std::string& gif) {
    kx::bench::StartApplication();
    kx::bench::UsePrivateScheduler();
    if (gif.empty()) {
        state.SkipWithError("the file was not made");
        return;
    }
    kx::bench::World world([way](kx::SettingsLLEntry& p) { PrintOn(p, way); });
    const fs::path errors = kx::bench::MakeTemp();
    {
        kx::TRegistry reg;
        reg.SetRootKey(kx::HKEY_CURRENT_USER);
        reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", true);
        reg.WriteString("ErrorPath", errors.string());
        reg.WriteInteger("PollSecs", 1);
    }
    fs::create_directories(world.Folder());
    long peak = 0, added = 0;
    double cpu = 0;
    for (auto _ : state) {
        Drop(world.Folder(), way, gif);
        kx::JobEngine engine;
        kx::test::ResetPeak();
        const long before = kx::test::StatusKb("VmRSS");
        const double cpuBefore = kx::bench::CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        engine.CollectJobs(false);
        do {
            engine.ProcessJobs(false, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while ((engine.JobsInPrint() > 0 || engine.Jobs().Count() > 0) &&
                 std::chrono::steady_clock::now() - start < std::chrono::minutes(10));
        cpu = kx::bench::CpuSeconds() - cpuBefore;
        peak = kx::test::PeakKb();
        added = peak - before;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const std::string log = kx::bench::ReadAll(errors / "kestrelix_errors.err");
    state.counters["peak_rss_kb"] = double(peak);
    state.counters["added_kb"] = double(added);
    state.counters["cpu_s"] = cpu;
    state.counters["printed"] = log.empty() ? 1 : 0;
    if (!log.empty())
        state.SetLabel(log.substr(0, 300));
    fs::remove_all(errors);
}

int RunQuiet(const std::vector<std::string>& args) {
    return kx::bench::RunQuiet(args);
}

std::string Animation(const kx::test::TAnimationShape& shape) {
    const fs::path folder = kx::bench::MakeTemp();
    std::string gif = kx::test::ToolAnimation(folder, shape, RunQuiet);
    fs::remove_all(folder);
    return gif;
}

const bool Registered = [] {
    const kx::test::TAnimationShape animations[] = {
        {1920, 1080, 30, true}, {640, 480, 150, false}, {640, 480, 500, false}, {640, 480, 2000, false}};
    for (const kx::test::TAnimationShape& shape : animations)
        for (const auto& [way, wayName] :
             {std::pair{TWay::Page, "page"}, std::pair{TWay::Mail, "mail"}, std::pair{TWay::Job, "job"}}) {
            const std::string name = "BM_Animation/" + std::to_string(shape.Frames) + "x" +
                                     std::to_string(shape.Width) + "x" + std::to_string(shape.Height) + "/" +
                                     wayName;
            benchmark::RegisterBenchmark(
                name.c_str(),
                [shape, way](benchmark::State& state) { Measure(state, way, Animation(shape)); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    const std::pair<const char*, kx::test::TBlankGifShape> jobs[] = {
        {"8000x8000x4", {8000, 8000, 4}},
        {"11584x11584", {11584, 11584}},
        {"6000x6000x2", {6000, 6000, 2}},
        {"8000x8000-256-interlaced", {8000, 8000, 1, 256, true}},
    };
    for (const auto& [name, shape] : jobs)
        benchmark::RegisterBenchmark(
            (std::string("BM_GifJob/") + name).c_str(),
            [shape](benchmark::State& state) { Measure(state, TWay::Job, kx::test::BlankGif(shape)); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    return true;
}();

} // namespace
