// Redrawing an A4 fax page (1728 x 2292, fine resolution) fitted to an 800 x 600 image view:
// building the displayed copy and painting it, plain and anti-aliased.
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench
//   kx_bench_ImageViewBench build-bench/tests/kx_bench_ImageViewBench
#include "imaging/ImageScrollBox.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "kx_bench_ImageViewBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

std::unique_ptr<kx::TDibGraphic> FaxPage() {
    auto page = std::make_unique<kx::TDibGraphic>();
    page->NewImage(1728, 2292, kx::ifBlackWhite, nullptr, 204, 196);
    page->Fill(kx::CWhiteRgb);
    // Lines of "text": short black runs, as a typed page has them.
    for (int line = 150; line + 24 < 2200; line += 48)
        for (int y = line; y < line + 24; ++y)
            for (int x = 120; x < 1600; ++x)
                if ((x / 3 + y / 4) % 5 < 2 && (x / 60) % 7 != 6)
                    page->SetPaletteIndex(x, y, 0);
    return page;
}

void Redraw(benchmark::State& state, bool antiAliased) {
    App();
    kx::TImageScrollBox box;
    box.resize(800, 600);
    box.show();
    box.SetAntiAliased(antiAliased);
    box.SetGraphic(*FaxPage());
    box.SetZoomMode(kx::zmFitToPage);
    for (auto _ : state) {
        box.Redraw(true);
        box.ImageControl()->repaint();
    }
    state.counters["zoom%"] = box.GetZoomPercent();
}

void BM_RedrawFaxPagePlain(benchmark::State& state) {
    Redraw(state, false);
}
void BM_RedrawFaxPageAntiAliased(benchmark::State& state) {
    Redraw(state, true);
}
BENCHMARK(BM_RedrawFaxPagePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawFaxPageAntiAliased)->Unit(benchmark::kMillisecond);

} // namespace
