// Tokenising and styling a large HTML page, against `xmllint --html --noout` on the same file.
// The page is built from the Debian Reference chapters (debian-reference-en) repeated to 5 MB, or
// from a generated page when they are absent; KX_BENCH_HTML names another file to use instead.
//
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-bench kx_bench_HtmlBench && ./build-bench/tests/kx_bench_HtmlBench
#include "BenchSupport.h"
#include "html/parser/HtmlTokenizer.h"
#include "html/styles/CssParser.h"
#include "html/styles/StyleList.h"
#include "html/styles/StyleProps.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// The process environment, handed to posix_spawnp below so that xmllint runs with the same PATH
// and locale as the benchmark.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using kx::bench::ReadAll;

// The body of a page: what lies between <body ...> and </body>.
std::string BodyOf(const std::string& page) {
    std::size_t b = page.find("<body");
    // b ends up one past the '>' closing the body tag, or 0 with no "<body"; if "<body" has no '>'
    // after it, npos + 1 wraps to 0, so the page is again taken from its start.
    b = b == std::string::npos ? 0 : page.find('>', b) + 1;
    std::size_t e = page.rfind("</body>");
    // Without "</body>", or with one lying before the body's start, the body runs to the end of
    // the page.
    if (e == std::string::npos || e < b)
        e = page.size();
    return page.substr(b, e - b);
}

// Built once per process; with KX_BENCH_HTML set, that file is used as it is and nothing is
// written.
const std::string& PagePath() {
    static const std::string path = [] {
        if (const char* env = std::getenv("KX_BENCH_HTML"))
            return std::string(env);
        const std::string out = (fs::temp_directory_path() / "kx-bench-5mb.html").string();
        // The style sheet covers element, grouped, descendant, class and pseudo-class selectors,
        // so the cascade in Run has rules of each kind to match.
        std::string head =
            "<html><head><title>Bench</title><style type=\"text/css\">"
            "body { font-family: serif; margin: 1em } h1, h2 { color: #336 } div p { margin-top: 0 }"
            ".note { background: #eee url(bg.png) no-repeat } a:hover { color: red }</style></head><body>";
        std::string body;
        const fs::path dir = "/usr/share/debian-reference";
        std::error_code ec;
        // Only the English chapters (".en." in the name) are taken, and only their bodies; a
        // missing or unreadable folder leaves body empty instead of throwing.
        if (fs::is_directory(dir, ec))
            for (const auto& e : fs::directory_iterator(dir, ec))
                if (e.path().extension() == ".html" && e.path().string().find(".en.") != std::string::npos)
                    body += BodyOf(ReadAll(e.path()));
        if (body.empty()) {
            for (int i = 0; i < 2000; ++i)
                body +=
                    "<div class=\"note\" id=\"d" + std::to_string(i) +
                    "\"><h2>Section</h2><p>Some <b>bold</b> and <a href=\"x.html\">linked</a> text &amp; an "
                    "entity.</p><table border=1><tr><td width=50%>cell</td><td>two</td></tr></table></div>\n";
        }
        std::string page = head;
        // Whole copies of body are appended, so the page ends at 5 MiB plus at most one copy of
        // body.
        while (page.size() < 5u * 1024 * 1024)
            page += body;
        page += "</body></html>\n";
        std::ofstream(out, std::ios::binary) << page;
        return out;
    }();
    return path;
}

const std::string& PageText() {
    // Read once and shared by every benchmark, so file reading stays outside the timed loops.
    static const std::string text = ReadAll(PagePath());
    return text;
}

// Tokenises the page; with `style` the cascade runs for every element as the builder will run it.
void Run(const std::string& text, bool style, long& symbols) {
    kx::THtmlTokenizer t;
    kx::TStyleList styles;
    kx::TPropStack stack;
    styles.Initialize("Times New Roman", "Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, true, 0, 5, 10);
    auto base = std::make_unique<kx::TProperties>(&stack);
    base->CopyDefault(*styles.DefProp);
    // The base entry at index 0 holds the defaults; the self-closing check (Count() > 1) and the
    // end-tag search (i >= 1) never remove it.
    stack.Add(std::move(base));
    t.PropStack = &stack;
    t.BeginHtml(text);
    t.NextCharSkippingComments();
    for (t.NextSymbol(); t.CurrentSymbol != kx::EofSy; t.NextSymbol()) {
        ++symbols;
        // Text and command symbols are still counted, but only tags and style blocks reach the
        // cascade.
        if (!style || t.CurrentSymbol == kx::TextSy || t.CurrentSymbol == kx::CommandSy)
            continue;
        if (t.CurrentSymbol == kx::StyleSy) {
            char ch = t.RawChar;
            // The style block is read through the tokenizer's own character source, starting from
            // its current raw character; ResumeAfterStyle then hands ch back so tokenising goes on
            // after the block.
            kx::DoStyle(
                styles, ch, [&t] { return t.StyleGetChar(); }, "", false);
            t.ResumeAfterStyle(ch);
            continue;
        }
        const std::string start = kx::StartTagName(t.CurrentSymbol);
        if (!start.empty()) {
            // Elements that end themselves when the next one of their kind starts.
            static const char* const selfClosing[] = {"p", "li", "td", "tr", "th", "dt", "dd", "option"};
            // A new "li" while an "li" is on top pops the old one first, so "<li>one<li>two"
            // leaves the stack as deep as one "li" would.
            for (const char* s : selfClosing)
                if (start == s && stack.Count() > 1 && stack.Last()->PropTag == start)
                    stack.Delete(stack.Count() - 1);
            auto p = std::make_unique<kx::TProperties>(&stack);
            kx::TProperties* raw = p.get();
            raw->Inherit(*stack.Last());
            stack.Add(std::move(p));
            // An "a" with an href is styled with the "link" pseudo-class; other tags get none.
            const std::string pseudo =
                t.CurrentSymbol == kx::ASy && t.TagAttributes.Find(kx::HrefSy) ? "link" : "";
            raw->Combine(styles, start, t.TagAttributes.GetClass(), t.TagAttributes.GetID(), pseudo,
                         t.TagAttributes.GetTitle(), t.TagAttributes.GetStyle());
            // Tags whose end symbol is HtmlSy have no end tag, so their entry is popped at once;
            // "html" itself stays open.
            if (kx::EndSymbolOf(t.CurrentSymbol) == kx::HtmlSy && t.CurrentSymbol != kx::HtmlSy)
                stack.Delete(stack.Count() - 1); // an element without an end tag
            else if (stack.Count() > 256)
                stack.Delete(stack.Count() - 2);
            continue;
        }
        const std::string end = kx::EndTagName(t.CurrentSymbol);
        // An end tag pops the nearest open element of its name and all above it; an unmatched end
        // tag pops nothing.
        for (int i = stack.Count() - 1; i >= 1; --i) {
            if (stack[i]->PropTag == end) {
                while (stack.Count() > i)
                    stack.Delete(stack.Count() - 1);
                break;
            }
        }
    }
}

void BM_Tokenise(benchmark::State& state) {
    const std::string& text = PageText();
    long symbols = 0;
    for (auto _ : state)
        Run(text, false, symbols);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // symbols is summed over every pass, so dividing by the iterations gives the count for one
    // page.
    state.counters["symbols"] = double(symbols) / double(state.iterations());
}
BENCHMARK(BM_Tokenise)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TokeniseAndStyle(benchmark::State& state) {
    const std::string& text = PageText();
    long symbols = 0;
    for (auto _ : state)
        Run(text, true, symbols);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TokeniseAndStyle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: xmllint's HTML parser on the same file.
void BM_XmllintHtml(benchmark::State& state) {
    const std::string path = PagePath();
    // The shell check lets the benchmark report a skip instead of timing spawns that fail.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
        state.SkipWithError("xmllint is not installed");
        return;
    }
    for (auto _ : state) {
        pid_t pid = 0;
        const char* argv[] = {"xmllint", "--html", "--noout", path.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // xmllint's complaints about the page go to /dev/null; its exit status is not looked at,
        // only the time.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnp(&pid, "xmllint", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PageText().size()));
}
// Real time is needed here: the work happens in a child process, which the benchmark's own CPU
// time would not count.
BENCHMARK(BM_XmllintHtml)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
