// The collection pass over a folder of 10,000 files that no pattern takes and 1,000 PDF files that
// are locked and queued, against a shell loop of find and mv doing the same renames.
//
// Build with -DKX_BUILD_BENCHMARKS=ON and run build/tests/kx_bench_ServerBench (headless:
// QT_QPA_PLATFORM=offscreen). The "rss_kb" counter is the growth of the resident set over the pass.
#include "BenchSupport.h"
#include "components/services/PZListModel.h"
#include "server/JobEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int Others = 10000;
constexpr int Matching = 1000;

// The files were delivered a while ago: the pass takes them at once.
void Fill(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto delivered = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    auto write = [&](const fs::path& path, const char* content) {
        std::ofstream(path) << content;
        fs::last_write_time(path, delivered);
    };
    for (int i = 0; i < Others; ++i)
        write(folder / ("other" + std::to_string(i) + ".dat"), "x");
    for (int i = 0; i < Matching; ++i)
        write(folder / ("job." + std::to_string(i) + ".pdf"), "%PDF");
}

long ResidentKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Every type but PDF prints nowhere; PDF files print on the default printer.
void PdfOnly(kx::SettingsLLEntry& profile) {
    for (int f : {kx::sfTifPrinter, kx::sfRtfPrinter, kx::sfTxtPrinter, kx::sfBmpPrinter, kx::sfJpgPrinter,
                  kx::sfPngPrinter, kx::sfGifPrinter, kx::sfWmfPrinter, kx::sfHtmlPrinter, kx::sfDocPrinter})
        profile.SetField(f, "NONE");
    profile.SetField(kx::sfPdfPrinter, "default");
}

void BM_CollectionPass(benchmark::State& state) {
    kx::bench::StartApplication();
    kx::bench::World world(PdfOnly);
    Fill(world.Folder());
    kx::JobEngine engine; // the passes need no window
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fill(world.Folder());
        engine.Jobs().Clear();
        const long before = ResidentKb();
        state.ResumeTiming();
        engine.CollectJobs(false);
        state.PauseTiming();
        growth = std::max(growth, ResidentKb() - before);
        if (engine.Jobs().Count() != Matching)
            state.SkipWithError("not every matching file was queued");
        state.ResumeTiming();
    }
    state.counters["rss_kb"] = static_cast<double>(growth);
}
BENCHMARK(BM_CollectionPass)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindAndMove(benchmark::State& state) {
    const fs::path root = kx::bench::MakeTemp();
    const std::string folder = (root / "in").string();
    // The same renames as the pass: base name with dots turned into underscores, the marker, the type.
    const std::string script = "find \"$1\" -maxdepth 1 -type f -iname '*.pdf' | while IFS= read -r f; do "
                               "b=$(basename \"$f\"); b=${b%.*}; b=${b//./_}; "
                               "mv -n \"$f\" \"$1/${b}_kx@lk_PDF\"; done";
    std::ofstream(root / "move.sh") << script << "\n";
    const std::string command = "bash '" + (root / "move.sh").string() + "' '" + folder + "'";
    for (auto _ : state) {
        state.PauseTiming();
        Fill(folder);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the shell loop failed");
    }
    fs::remove_all(root);
}
BENCHMARK(BM_FindAndMove)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
