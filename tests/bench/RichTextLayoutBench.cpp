// Laying out a whole rich-text document: ReformatAll of about a million characters (measuring
// every character through the font cache and breaking every paragraph) on the screen's 96 dpi and
// on a 600 dpi printer's reference resolution, in Liberation Sans 10 points at the page width of a
// Letter page with the default margins. For comparison Qt's own text layout (QTextLayout, the same
// face unhinted) breaks the same paragraphs at the same width.
//
// The text: paragraphs of 300 to 900 characters, words of English text with every fifth paragraph
// in Cyrillic, Greek or Chinese, so that code points beyond the first 256 are measured too.
//
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-bench kx_bench_RichTextLayoutBench && ./build-bench/tests/kx_bench_RichTextLayoutBench
#include "BenchSupport.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Canvas.h"

#include <QFont>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace kx;

constexpr std::size_t TextSize = 1000000;

const std::vector<std::u32string>& Paragraphs() {
    static const std::vector<std::u32string> pars = [] {
        const std::vector<std::u32string> english = {
            U"the",     U"printer", U"queue",    U"holds",  U"every", U"job",        U"that",    U"arrives",
            U"in",      U"folder",  U"while",    U"server", U"runs",  U"unattended", U"pages",   U"of",
            U"reports", U"letters", U"invoices", U"and",    U"forms", U"are",        U"printed", U"without",
            U"anyone",  U"looking", U"at",       U"them",   U"once",  U"collected"};
        const std::vector<std::u32string> other = {U"печать", U"очередь", U"σελίδα", U"εκτυπωτής",
                                                   U"打印",   U"文件",    U"服务器", U"队列"};
        std::mt19937 random(7);
        std::vector<std::u32string> result;
        std::size_t total = 0, n = 0;
        while (total < TextSize) {
            const bool foreign = n++ % 5 == 4;
            const std::size_t length = 300 + random() % 600;
            std::u32string p;
            while (p.size() < length) {
                const auto& words = foreign ? other : english;
                if (!p.empty())
                    p += U' ';
                p += words[random() % words.size()];
            }
            total += p.size() + 1;
            result.push_back(std::move(p));
        }
        return result;
    }();
    return pars;
}

// An engine on a canvas at ppi holding the benchmark's text in Arial (Liberation Sans) 10 points.
struct TLoadedEngine {
    explicit TLoadedEngine(int ppi) : Image(1, 1, QImage::Format_RGB32), Canvas(&Image, ppi, ppi) {
        E.SetCanvas(&Canvas);
        E.Clear();
        E.ActAttr.Font = std::uint8_t(E.Header()->AddFontName("Arial"));
        E.ActAttr.Size = 10;
        TParagraph* par = E.FirstPar;
        bool first = true;
        for (const std::u32string& text : Paragraphs()) {
            if (!first)
                E.NewParagraph(par, 10);
            first = false;
            TLine* line = par->FirstLine;
            E.AppendToLine(par, line, text, E.ActAttr);
        }
        E.CPPar = E.FirstPar;
        E.CPLine = E.FirstPar->FirstLine;
        E.CPPos = 0;
    }
    QImage Image;
    TCanvas Canvas;
    TRteRTFTextPaint E;
};

void BM_ReformatAll(benchmark::State& state) {
    bench::StartApplication();
    TLoadedEngine engine(int(state.range(0)));
    for (auto _ : state)
        engine.E.ReformatAll();
    int lines = 0;
    for (TParagraph* p = engine.E.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            ++lines;
    state.counters["lines"] = lines;
    state.counters["chars_per_second"] =
        benchmark::Counter(double(TextSize) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReformatAll)->Arg(96)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the font cache emptied before each pass, so that the fonts are measured again.
void BM_ReformatAllColdFonts(benchmark::State& state) {
    bench::StartApplication();
    TLoadedEngine engine(96);
    for (auto _ : state) {
        engine.E.ClearFontCache();
        engine.E.ReformatAll();
    }
}
BENCHMARK(BM_ReformatAllColdFonts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QTextLayoutSameText(benchmark::State& state) {
    bench::StartApplication();
    const int ppi = int(state.range(0));
    QFont font("Liberation Sans");
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setPixelSize(MulDiv(10, ppi, 72));
    // Letter width less the default margins of 1880 twips, less two pixels, as the engine breaks.
    const double width = MulDiv(12240 - 2 * 1880, ppi, 1440) - 2;
    std::vector<QString> texts;
    for (const std::u32string& p : Paragraphs())
        texts.push_back(QString::fromUcs4(p.data(), qsizetype(p.size())));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    int lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const QString& text : texts) {
            QTextLayout layout(text, font);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                ++lines;
            }
            layout.endLayout();
        }
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_QTextLayoutSameText)->Arg(96)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
