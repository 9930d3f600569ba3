// Layout of a long documentation page: the largest chapter of the Debian Reference
// (debian-reference-en), or a generated page of paragraphs, lists, preformatted text and floats
// when it is absent; KX_BENCH_LAYOUT_HTML names another file. The page is built once; each
// iteration lays it out at a width (line breaking, blocks, lists, floats) measuring with the fonts
// at 96 pixels per inch, the way the viewer and the printed page do it.
//
// Layout of one long table (an order list of N rows with a header, a spanning total and a
// bordered grid): each iteration starts a new layout pass, so column widths, row heights and the
// placing of every cell are computed again; the time grows in proportion to the rows.
//
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-bench kx_bench_HtmlLayoutBench && ./build-bench/tests/kx_bench_HtmlLayoutBench
#include "BenchSupport.h"
#include "html/document/SectionList.h"
#include "html/parser/HtmlParser.h"
#include "platform/graphics/Canvas.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string PageText() {
    if (const char* env = std::getenv("KX_BENCH_LAYOUT_HTML"))
        return kx::bench::ReadAll(env);
    const fs::path dir = "/usr/share/debian-reference";
    fs::path largest;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (name.find(".en.html") != std::string::npos &&
                (largest.empty() || e.file_size(ec) > fs::file_size(largest, ec)))
                largest = e.path();
        }
    if (!largest.empty())
        return kx::bench::ReadAll(largest);
    std::string page = "<html><body>";
    for (int i = 0; i < 400; ++i)
        page += "<h2>Section " + std::to_string(i) +
                "</h2><p>Some <b>bold</b>, <i>italic</i> and <a href=\"x.html\">linked</a> text that runs "
                "over several lines of the page, with words of all lengths to break between.</p>"
                "<ul><li>one item<li>another item<li>a third</ul><pre>  preformatted\n  text</pre>"
                "<div style=\"float:right; width:120px\">a float beside the text</div><p>more text</p>";
    return page + "</body></html>";
}

struct TBenchDocument {
    kx::TSectionList Root;
    kx::THtmlParser Parser;
    QImage Image{16, 16, QImage::Format_RGB32};
    kx::TCanvas Canvas{&Image, 96, 96};
    TBenchDocument() {
        kx::bench::StartApplication();
        Root.SetFonts("Times New Roman", "Courier New", 12, kx::clBlack, kx::clBlue, kx::clPurple, kx::clRed,
                      kx::clWhite, false, true, kx::DEFAULT_CHARSET, 5, 10);
        Parser.ParseHTMLString(PageText(), Root, {}, {}, {}, {});
    }
    int Layout(int width) {
        int scrollWidth = 0, curs = 0;
        return Root.DoLogic(Canvas, 0, width, 0, 0, scrollWidth, curs);
    }
};

TBenchDocument& Document() {
    static TBenchDocument doc;
    return doc;
}

// One layout pass at the width; the first width alternates so that no answer is reused.
void BM_LayoutLongPage(benchmark::State& state) {
    TBenchDocument& doc = Document();
    const int width = static_cast<int>(state.range(0));
    int height = 0;
    bool odd = false;
    for (auto _ : state) {
        height = doc.Layout(width + (odd ? 1 : 0));
        odd = !odd;
        benchmark::DoNotOptimize(height);
    }
    state.counters["height_px"] = height;
    state.counters["chars"] = doc.Root.Len;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.Root.Len);
}
BENCHMARK(BM_LayoutLongPage)->Arg(800)->Arg(400)->Unit(benchmark::kMillisecond);

std::string TableText(int rows) {
    std::string page = "<html><body><table border=1 cellpadding=3 cellspacing=0 width='100%'>"
                       "<tr><th>No</th><th>Item</th><th>Quantity</th><th>Amount</th></tr>";
    for (int i = 0; i < rows; ++i)
        page += "<tr><td>" + std::to_string(i + 1) + "</td><td>Item of the order number " +
                std::to_string(i) +
                (i % 7 == 3 ? ", with a longer note that wraps over a second line in its cell" : "") +
                "</td><td align=right>" + std::to_string(i % 13 + 1) + "</td><td align=right>" +
                std::to_string(i * 37 % 1000) + ".50</td></tr>";
    return page + "<tr><td colspan=3>Total</td><td>12345.00</td></tr></table></body></html>";
}

void BM_LayoutLongTable(benchmark::State& state) {
    kx::bench::StartApplication();
    const int rows = static_cast<int>(state.range(0));
    kx::TSectionList root;
    kx::THtmlParser parser;
    root.SetFonts("Times New Roman", "Courier New", 12, kx::clBlack, kx::clBlue, kx::clPurple, kx::clRed,
                  kx::clWhite, false, true, kx::DEFAULT_CHARSET, 5, 10);
    parser.ParseHTMLString(TableText(rows), root, {}, {}, {}, {});
    QImage image{16, 16, QImage::Format_RGB32};
    kx::TCanvas canvas{&image, 96, 96};
    int height = 0;
    for (auto _ : state) {
        // A new layout pass, as the document root starts one.
        ++root.CycleNumber;
        root.TableNestLevel = 0;
        root.InLogic2 = false;
        int scrollWidth = 0, curs = 0;
        height = root.DoLogic(canvas, 0, 700, 0, 0, scrollWidth, curs);
        benchmark::DoNotOptimize(height);
    }
    state.counters["height_px"] = height;
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(rows),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(rows);
}
BENCHMARK(BM_LayoutLongTable)
    ->RangeMultiplier(2)
    ->Range(500, 8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
