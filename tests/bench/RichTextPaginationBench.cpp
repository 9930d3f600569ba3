// The vertical layout of a rich-text document (Set_TopOffset: Y of every line, page breaks, table
// rows, keep chains, then page numbers and, in the page-layout view, the page areas) for 100, 1000
// and 10000 pages. Its cost must grow linearly with the text: the benchmark reports the fitted
// complexity over the three sizes.
//
// The text is laid out once with fixed line heights (20 pixels at 96 dpi on a Letter page with
// one-inch margins, 43 lines a page): paragraphs of one to nine lines, every seventh paragraph kept
// with the next one, and every eleventh a table row of three cells.
//
// Then the pages of real documents next to LibreOffice's: files that LibreOffice wrote or imported
// (tests/fixtures/richtext/pages-*; make-fixtures.sh notes how many pages LibreOffice's PDF of each
// has and the first line of each page) are loaded, broken into lines in their own fonts and paged
// on the screen's 96 dpi and on a 600 dpi printer's reference resolution. The counters give the
// pages of both, and on how many pages the first line is the same.
//
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-bench kx_bench_RichTextPaginationBench &&
//   ./build-bench/tests/kx_bench_RichTextPaginationBench
#include "BenchSupport.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/graphics/Canvas.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx;

constexpr int LinesPerPage = 43;

// A store whose lines are laid out already: every line 20 pixels high, every character measured.
std::unique_ptr<TRteRTFTextIo> MakeText(int pages) {
    auto e = std::make_unique<TRteRTFTextIo>();
    TTextHeader& h = *e->Header();
    h.XPixelsPerInch = h.YPixelsPerInch = 96;
    h.RecalcLayout();
    TAttr a;
    a.Width = 8;
    a.Height = 20;
    a.Base = 16;
    TParagraph* par = e->FirstPar;
    int lines = 0, n = 0;
    const int wanted = pages * LinesPerPage;
    while (lines < wanted) {
        const bool row = n % 11 == 10;
        const int cells = row ? 3 : 1;
        for (int c = 0; c < cells; ++c) {
            if (n > 0 || c > 0)
                e->NewParagraph(par, 40);
            par->Props = {};
            if (row) {
                par->Props.Include(paprIsTable);
                if (c < cells - 1)
                    par->Props.Include(paprIsLeftPar);
                if (c > 0)
                    par->Props.Include(paprIsRightPar);
                e->GetParObjectTable(par)->CellWidthShare = 85;
            } else if (n % 7 == 0) {
                par->Props.Include(paprKeepN);
            }
            TLine* line = par->FirstLine;
            const int count = row ? 1 + c : 1 + n % 9;
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    e->NewLine(line, 40);
                e->AppendToLine(par, line, U"the printer queue holds every job that arrives", a);
                line->Height = 20;
                line->Base = 16;
            }
        }
        lines += row ? cells : 1 + n % 9; // a row is as tall as its tallest cell
        ++n;
    }
    return e;
}

void Paginate(benchmark::State& state, std::uint16_t viewMode) {
    const int pages = int(state.range(0));
    auto e = MakeText(pages);
    e->LayoutMargins = TRteLayoutMargins::FromBits(viewMode);
    for (auto _ : state)
        benchmark::DoNotOptimize(e->Set_TopOffset(nullptr));
    state.counters["pages"] = double(e->GetPageCount());
    state.SetComplexityN(pages);
}

void BM_SetTopOffsetNormalView(benchmark::State& state) {
    Paginate(state, 0x0000);
}
BENCHMARK(BM_SetTopOffsetNormalView)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The floor for comparison: one walk over every line, writing its Y, as the layout's passes do.
// The text is too large for the processor's caches from about 2000 pages on, and both benchmarks
// slow down per page alike there.
void BM_WalkEveryLine(benchmark::State& state) {
    auto e = MakeText(int(state.range(0)));
    for (auto _ : state) {
        int y = 0;
        for (TParagraph* p = e->FirstPar; p; p = p->Next)
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                l->Y = y;
                y += l->Height;
            }
        benchmark::DoNotOptimize(y);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WalkEveryLine)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_SetTopOffsetPageLayout(benchmark::State& state) {
    Paginate(state, 0x00BF);
}
BENCHMARK(BM_SetTopOffsetPageLayout)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- real documents next to LibreOffice ----

const std::filesystem::path FixtureDir =
    std::filesystem::path(__FILE__).parent_path() / "../fixtures/richtext";
const char* const PeerFiles[] = {"pages-mono.txt", "pages-mono.rtf", "pages-report.rtf"};

// Runs of blanks become one blank; none at the ends.
std::string Squeeze(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// What make-fixtures.sh noted of LibreOffice's PDF of a file: its page count and each page's first line.
struct TPeerPages {
    int Count = 0;
    std::vector<std::string> Starts;
};

TPeerPages PeerPages(const std::string& file) {
    TPeerPages result;
    std::ifstream counts(FixtureDir / "pages.txt");
    std::string name;
    int count = 0;
    while (counts >> name >> count)
        if (name == file)
            result.Count = count;
    std::ifstream starts(FixtureDir / "pages-starts.txt");
    for (std::string line; std::getline(starts, line);) {
        std::istringstream fields(line);
        std::string page, text;
        std::getline(fields, name, '\t');
        std::getline(fields, page, '\t');
        std::getline(fields, text);
        if (name == file)
            result.Starts.push_back(Squeeze(text));
    }
    return result;
}

// The first line of each page that holds text.
std::vector<std::string> PageStarts(TRteRTFTextIo& e) {
    std::map<int, std::string> starts;
    for (TParagraph* p = e.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            std::string text;
            for (int i = 0; i < l->Len; ++i)
                text += char(l->Chars[std::size_t(i)] < 0x80 ? l->Chars[std::size_t(i)] : U'?');
            text = Squeeze(text);
            if (!text.empty() && !starts.contains(l->PageNo))
                starts[l->PageNo] = text;
        }
    std::vector<std::string> result;
    for (auto& [page, text] : starts)
        result.push_back(text);
    return result;
}

// An engine on a canvas at ppi holding a fixture, in the full page-layout view. A plain text gets
// the page and font of LibreOffice's import: A4 with 2 cm margins, Liberation Mono 10 points.
struct TPeerEngine {
    TPeerEngine(const std::string& file, int ppi)
        : Image(1, 1, QImage::Format_RGB32), Canvas(&Image, ppi, ppi) {
        E.SetCanvas(&Canvas);
        E.LayoutMargins = TRteLayoutMargins::FromBits(0x00BF);
        TTextHeader& h = *E.Header();
        const bool plain = file.ends_with(".txt");
        if (plain) {
            E.ActAttr.Font = std::uint8_t(h.AddFontName("Liberation Mono"));
            E.ActAttr.Size = 10;
        }
        E.LoadFromFile((FixtureDir / file).string());
        if (plain) {
            h.SetPageWidth(11906);
            h.SetPageHeight(16838);
            for (auto set : {&TTextHeader::SetLeftMargin, &TTextHeader::SetRightMargin,
                             &TTextHeader::SetTopMargin, &TTextHeader::SetBottomMargin})
                (h.*set)(1134);
        }
    }
    QImage Image;
    TCanvas Canvas;
    TRteRTFTextPaint E;
};

// Breaks the file's lines and pages it (ReformatAll, which ends with Set_TopOffset).
void BM_PagesLikeLibreOffice(benchmark::State& state) {
    bench::StartApplication();
    const std::string file = PeerFiles[state.range(0)];
    const int ppi = int(state.range(1));
    state.SetLabel(file);
    TPeerEngine engine(file, ppi);
    for (auto _ : state)
        engine.E.ReformatAll();
    const TPeerPages peer = PeerPages(file);
    const std::vector<std::string> starts = PageStarts(engine.E);
    int same = 0;
    for (std::size_t k = 0; k < starts.size() && k < peer.Starts.size(); ++k)
        same += starts[k] == peer.Starts[k];
    state.counters["pages"] = engine.E.PageCount;
    state.counters["libreoffice_pages"] = peer.Count;
    state.counters["same_first_lines"] = same;
}
BENCHMARK(BM_PagesLikeLibreOffice)
    ->ArgsProduct({{0, 1, 2}, {96, 600}})
    ->ArgNames({"file", "ppi"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
