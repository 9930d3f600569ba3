// 300 PDF files dropped into a collection folder at once: the time until the print scheduler has
// accepted every one of them as a job, for the server (its timers running as in production: a
// file is taken once it has stopped changing, and handed to the profile's printer by name)
// against a shell loop of "lp -d" over the same files.
//
// Both run on a private scheduler of their own, started by the benchmark, and print on its
// stopped printer, so that the time is the time to accept the jobs, not to render them.
//
// Build with -DKX_BUILD_BENCHMARKS=ON and run build/tests/kx_bench_PdfJobsBench (headless:
// QT_QPA_PLATFORM=offscreen).
#include "BenchSupport.h"
#include "components/services/KxTimerList.h"
#include "platform/core/Application.h"
#include "platform/printing/Spooler.h"
#include "server/JobEngine.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int Files = 300;
constexpr const char* Printer = "kx-stopped";

void Drop(const fs::path& folder) {
    static const std::string pdf = kx::bench::OnePagePdf();
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < Files; ++i)
        std::ofstream(folder / ("job" + std::to_string(i) + ".pdf"), std::ios::binary) << pdf;
}

void CancelAll() {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, Printer, CUPS_JOBID_ALL, 1);
    while (kx::CountQueuedJobs(Printer) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void PdfProfile(kx::SettingsLLEntry& profile) {
    for (int f : {kx::sfTifPrinter, kx::sfRtfPrinter, kx::sfTxtPrinter, kx::sfBmpPrinter, kx::sfJpgPrinter,
                  kx::sfPngPrinter, kx::sfGifPrinter, kx::sfWmfPrinter, kx::sfHtmlPrinter, kx::sfDocPrinter})
        profile.SetField(f, "NONE");
    profile.SetField(kx::sfPdfPrinter, Printer);
}

void BM_Server300Pdfs(benchmark::State& state) {
    kx::bench::StartApplication();
    kx::bench::UsePrivateScheduler();
    kx::bench::World world(PdfProfile);
    for (auto _ : state) {
        state.PauseTiming();
        CancelAll();
        auto engine = std::make_unique<kx::JobEngine>();
        state.ResumeTiming();
        Drop(world.Folder());
        // The timers run as in production; the scheduler's queue is looked at now and then.
        engine->TimerList().SetActive(true);
        auto lastCount = std::chrono::steady_clock::now();
        while (true) {
            kx::Application()->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (std::chrono::steady_clock::now() - lastCount < std::chrono::milliseconds(100))
                continue;
            lastCount = std::chrono::steady_clock::now();
            if (kx::CountQueuedJobs(Printer) >= Files)
                break;
        }
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    CancelAll();
}
BENCHMARK(BM_Server300Pdfs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LpLoop300Pdfs(benchmark::State& state) {
    kx::bench::UsePrivateScheduler();
    const fs::path root = kx::bench::MakeTemp();
    const std::string command = std::string("for f in '") + (root / "in").string() + "'/*.pdf; do lp -d " +
                                Printer + " \"$f\" >/dev/null || exit 1; done";
    for (auto _ : state) {
        state.PauseTiming();
        CancelAll();
        state.ResumeTiming();
        Drop(root / "in");
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the lp loop failed");
    }
    CancelAll();
    fs::remove_all(root);
}
BENCHMARK(BM_LpLoop300Pdfs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
