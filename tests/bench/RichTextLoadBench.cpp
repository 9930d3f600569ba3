// Loading 10 MB of plain text through the rich-text engine's load layer, as the print server and
// the preview do: the format chosen as "AUTO" from the file (by its extension, and by content for a
// locked job file without one), and as "ANSI" from a stream. The text is lines of words with some
// Greek, Cyrillic and Chinese in UTF-8, made once under the temporary folder.
//
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-bench kx_bench_RichTextLoadBench && ./build-bench/tests/kx_bench_RichTextLoadBench
#include "../richtext/model/reading/ReaderTestSupport.h"
#include "BenchSupport.h"
#include "richtext/model/reading/RteEngineClasses.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Stream.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t TextBytes = 10 * 1024 * 1024;

const fs::path& TextFile() {
    static const fs::path file = [] {
        const fs::path dir = fs::temp_directory_path() / "kx-bench-richtext-load";
        fs::create_directories(dir);
        const fs::path path = dir / "text.txt";
        if (!fs::exists(path) || fs::file_size(path) < TextBytes) {
            static const char* const Lines[] = {
                "The quick brown fox jumps over the lazy dog while the printer keeps on printing.\r\n",
                "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία; Съешь же ещё этих мягких французских булок.\r\n",
                "\t1234.56\tTotal amount due\t€ 99,00\r\n",
                "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\r\n",
                "\r\n",
            };
            std::ofstream out(path, std::ios::binary);
            std::size_t written = 0;
            for (std::size_t i = 0; written < TextBytes; ++i) {
                const std::string line = Lines[i % std::size(Lines)];
                out << line;
                written += line.size();
            }
        }
        // A locked job file has no extension: the preview loads it by content.
        fs::copy_file(path, dir / "job_kx@lk_TXT", fs::copy_options::overwrite_existing);
        return path;
    }();
    return file;
}

// An engine made the way the print server's is, without a printer to measure on.
kx::TRteRTFTextIo& Engine() {
    static kx::test::TNoPrinters noPrinters;
    kx::RteTPrinter = &noPrinters;
    kx::RteRegisterEngineClasses();
    static kx::TRteRTFTextIo engine;
    return engine;
}

void LoadFile(benchmark::State& state, const fs::path& path) {
    kx::TRteRTFTextIo& e = Engine();
    e.TextLoadFormat = "AUTO";
    for (auto _ : state) {
        e.Clear();
        e.LoadFromFile(path.string());
        if (e.LastError != 0)
            state.SkipWithError("load failed");
    }
    state.counters["paragraphs"] = e.Count_Par(e.FirstPar, nullptr);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(path)));
}

void BM_LoadTextFileByExtension(benchmark::State& state) {
    LoadFile(state, TextFile());
}

void BM_LoadTextFileByContent(benchmark::State& state) {
    LoadFile(state, TextFile().parent_path() / "job_kx@lk_TXT");
}

void BM_LoadTextFromMemoryAsAnsi(benchmark::State& state) {
    const std::string bytes = kx::bench::ReadAll(TextFile());
    kx::TRteRTFTextIo& e = Engine();
    e.TextLoadFormat = "ANSI";
    for (auto _ : state) {
        kx::TStringStream s(bytes);
        e.Clear();
        e.LoadFromStream(s);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

} // namespace

BENCHMARK(BM_LoadTextFileByExtension)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTextFileByContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTextFromMemoryAsAnsi)->Unit(benchmark::kMillisecond);
