// One-bit pages and damaged files that claim huge pages.
//
//   BM_NewA4FaxPage1Bit     a new one-bit bitmap of an A4 fax page at 204 x 196 dpi (1728 x 2292),
//                           white, as the SFF reader makes each page
//   BM_ClearA4FaxPage1Bit   the same page filled white through its canvas
//   BM_SffWidePage          the SFF file whose header claims a page 28,930 pixels wide, decoded
//   BM_JpegNoScanData       the 457-byte JPEG that claims 11,584 x 10,037 pixels, loaded
//
// The last two should fail (counter failed = 1); the counter peak_growth_mb is the growth of the
// peak resident memory over one load.
//
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench \
//     kx_bench_PageLimitsBench && build-bench/tests/kx_bench_PageLimitsBench
#include "PeakMemory.h"
#include "imaging/JpegGraphic.h"
#include "imaging/codecs/Sff.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace kx;
using namespace kx::test;

constexpr int PageWidth = 1728, PageHeight = 2292;

// A file of tests/fixtures/imaging: the benchmark runs from build-bench/tests/ in the repository
// (KX_FIXTURES names another fixtures folder).
std::string Fixture(const char* name) {
    const char* folder = std::getenv("KX_FIXTURES");
    const std::filesystem::path fixtures =
        folder != nullptr
            ? std::filesystem::path(folder)
            : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path() /
                  "tests" / "fixtures";
    return (fixtures / "imaging" / name).string();
}

void StartGui() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules("kx.imaging.codecs=false");
}

void BM_NewA4FaxPage1Bit(benchmark::State& state) {
    for (auto _ : state) {
        TBitmap page;
        page.SetPixelFormat(pf1bit);
        page.SetSize(PageWidth, PageHeight);
        benchmark::DoNotOptimize(page.ScanLine(PageHeight - 1)[0]);
    }
}
BENCHMARK(BM_NewA4FaxPage1Bit)->Unit(benchmark::kMillisecond);

void BM_ClearA4FaxPage1Bit(benchmark::State& state) {
    StartGui();
    TBitmap page;
    page.SetPixelFormat(pf1bit);
    page.SetSize(PageWidth, PageHeight);
    for (auto _ : state) {
        page.Canvas().Brush.SetColor(clWhite);
        page.Canvas().FillRect(Rect(0, 0, PageWidth, PageHeight));
        benchmark::DoNotOptimize(page.ScanLine(PageHeight - 1)[0]); // the pixels back in one bit
    }
}
BENCHMARK(BM_ClearA4FaxPage1Bit)->Unit(benchmark::kMillisecond);

// Times a load of a damaged file, whether it fails, and the growth of the peak memory over one load.
template <class TLoad> void DamagedLoad(benchmark::State& state, TLoad load) {
    StartGui();
    long growth = 0;
    bool failed = false;
    for (auto _ : state) {
        ResetPeak();
        const long before = PeakKb();
        try {
            load();
        } catch (const Exception&) {
            failed = true;
        }
        growth = std::max(growth, PeakKb() - before);
    }
    state.counters["failed"] = failed ? 1 : 0;
    state.counters["peak_growth_mb"] = double(growth) / 1024.0;
}

void BM_SffWidePage(benchmark::State& state) {
    const std::string path = Fixture("sff-slow-47mpx.sff");
    DamagedLoad(state, [&] {
        TSFFFile file;
        file.SetFilename(path);
        for (int i = 0; i < file.GetPageCount(); ++i)
            benchmark::DoNotOptimize(file.GetGraphics(i)->Width());
    });
}
BENCHMARK(BM_SffWidePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegNoScanData(benchmark::State& state) {
    std::ifstream in(Fixture("jpeg-slow-116mpx.jpg"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    DamagedLoad(state, [&] {
        TStringStream stream(bytes);
        TJpegGraphic jpeg;
        jpeg.SingleLoadFromStream(stream, 0);
    });
}
BENCHMARK(BM_JpegNoScanData)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
