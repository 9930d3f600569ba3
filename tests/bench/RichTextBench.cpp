// Loading rich and plain text into the document store, against the peers on the same files:
// `unrtf --text` and LibreOffice's own conversion of the RTF file to text (headless, with a private
// profile; its start-up alone is measured on a one-word file so that it can be taken off). Saving
// the loaded RTF file as RTF again through the engine's writer, against LibreOffice's RTF export of
// the same file (which loads it too: its conversion to text is its loading and start-up).
//
// The RTF file is about 10 MB that LibreOffice writes from a long document: the Debian Reference
// chapters (debian-reference-en) twice, each chapter followed by paragraphs in Cyrillic, Greek,
// Czech, Japanese and Chinese. The plain text is 50 MB of the licence texts and the same paragraphs
// as UTF-8. Both are made once under the temporary folder and kept; KX_BENCH_RTF and KX_BENCH_TXT
// name other files to use instead. Before the first timed load the store's text of the RTF file is
// compared with LibreOffice's text export of it (white space normalised); the counter
// "same_text_as_libreoffice" tells the result.
//
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-bench kx_bench_RichTextBench && ./build-bench/tests/kx_bench_RichTextBench
// scripts/bench/richtext.sh does this and times the peers once more with hyperfine.
#include "../richtext/model/reading/ReaderTestSupport.h"
#include "BenchSupport.h"
#include "richtext/model/reading/RteEngineClasses.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/reading/RteTextReader.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kx::bench::ReadAll;

bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a program with its output thrown away; true when it exits with 0.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "kx-bench-richtext";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// LibreOffice converting `in` to `filter` into `outDir`, with a profile of its own so that it
// neither meets nor waits for another LibreOffice of the same user; `writer` opens an HTML file
// as a text document rather than as a web page.
bool LibreOffice(const fs::path& in, const std::string& filter, const fs::path& outDir, bool writer = false) {
    std::vector<std::string> args = {
        "soffice", "-env:UserInstallation=file://" + (WorkDir() / "profile").string(), "--headless"};
    if (writer)
        args.push_back("--writer");
    for (const std::string& a :
         {std::string("--convert-to"), filter, std::string("--outdir"), outDir.string(), in.string()})
        args.push_back(a);
    return Run(args);
}

const char* const Languages =
    "<p>Русский: Съешь же ещё этих мягких французских булок, да выпей чаю.</p>\n"
    "<p>日本語: いろはにほへと ちりぬるを わかよたれそ つねならむ。中文: 我能吞下玻璃而不伤身体。</p>\n"
    "<p>Ελληνικά: Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Čeština: Příliš žluťoučký kůň úpěl ďábelské ódy.</p>\n";

// The RTF file, made by LibreOffice from the long document; empty when it cannot be made.
const std::string& RtfPath() {
    static const std::string path = []() -> std::string {
        if (const char* env = std::getenv("KX_BENCH_RTF"))
            return env;
        const fs::path rtf = WorkDir() / "long.rtf";
        if (fs::exists(rtf))
            return rtf.string();
        const fs::path dir = "/usr/share/debian-reference";
        std::error_code ec;
        if (!HaveTool("soffice") || !fs::is_directory(dir, ec))
            return {};
        std::vector<fs::path> chapters;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("ch", 0) == 0 && name.size() > 8 && name.substr(name.size() - 8) == ".en.html")
                chapters.push_back(e.path());
        }
        std::sort(chapters.begin(), chapters.end());
        std::string body;
        for (const fs::path& p : chapters) {
            const std::string page = ReadAll(p);
            std::size_t b = page.find("<body");
            b = b == std::string::npos ? 0 : page.find('>', b) + 1;
            std::size_t e = page.rfind("</body>");
            if (e == std::string::npos || e < b)
                e = page.size();
            body += page.substr(b, e - b);
            for (int i = 0; i < 30; ++i)
                body += Languages;
        }
        const fs::path html = WorkDir() / "long.html";
        std::ofstream(html, std::ios::binary)
            << "<html><head><meta charset=\"utf-8\"><title>Long</title></head><body>" << body << body
            << "</body></html>\n";
        if (!LibreOffice(html, "rtf", WorkDir(), true) || !fs::exists(rtf))
            return {};
        return rtf.string();
    }();
    return path;
}

const std::string& TextPath() {
    static const std::string path = [] {
        if (const char* env = std::getenv("KX_BENCH_TXT"))
            return std::string(env);
        const fs::path txt = WorkDir() / "long.txt";
        if (fs::exists(txt))
            return txt.string();
        std::string unit;
        for (const char* name : {"GPL-3", "LGPL-2.1", "Apache-2.0"})
            unit += ReadAll(fs::path("/usr/share/common-licenses") / name);
        for (const char* p = Languages; *p; ++p)
            if (*p != '<')
                unit += *p;
            else
                while (*p && *p != '>')
                    ++p;
        std::string text;
        while (text.size() < 50u * 1024 * 1024)
            text += unit;
        std::ofstream(txt, std::ios::binary) << text;
        return txt.string();
    }();
    return path;
}

struct TLoaded {
    long Paragraphs = 0, Characters = 0;
    std::u32string Text;
};

// Loads the file into a new rich store as the editor loads a job; with `text` the store's
// paragraphs come back joined by line feeds.
TLoaded Load(const std::string& path, bool rtf, bool text = false) {
    static kx::test::TNoPrinters noPrinters; // loading is measured without printers
    kx::RteTPrinter = &noPrinters;
    kx::TRteRTFText store;
    kx::TFileStream stream(path, kx::fmOpenRead);
    std::unique_ptr<kx::TRteCustomTextReader> reader;
    if (rtf)
        reader = std::make_unique<kx::TRteRtfReader>();
    else
        reader = std::make_unique<kx::TRteTextReader>();
    kx::test::ParseInto(store, *reader, stream);
    TLoaded r;
    for (const kx::TParagraph* p = store.FirstPar; p; p = p->Next) {
        ++r.Paragraphs;
        for (const kx::TLine* l = p->FirstLine; l; l = l->Next) {
            r.Characters += l->Len;
            if (text)
                r.Text.append(l->Chars.data(), l->Len);
        }
        if (text)
            r.Text.push_back(U'\n');
    }
    return r;
}

// A list label: a number with its full stop ("12.", "iv.") or one symbol ("•", "◦", "-").
bool IsListLabel(std::u32string_view t) {
    if (t.size() == 1)
        return !std::iswalnum(wint_t(t[0]));
    if (t.size() > 8 || t.back() != U'.')
        return false;
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (!std::iswalnum(wint_t(t[i])))
            return false;
    return true;
}

// Each line without the list label that may start it: the store keeps the label the file writes
// for readers without lists, LibreOffice writes the label of its own list definition, which may
// differ (a "◦" on a second level where the file says "•").
std::u32string WithoutListLabels(const std::u32string& text) {
    std::u32string out;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(U'\n', begin);
        if (end == std::u32string::npos)
            end = text.size();
        std::size_t from = begin;
        while (from < end && (text[from] == U' ' || text[from] == 0xFEFF))
            ++from;
        std::size_t gap = from;
        while (gap < end && text[gap] != U' ' && text[gap] != U'\t')
            ++gap;
        if (gap < end && gap > from && IsListLabel(std::u32string_view(text).substr(from, gap - from)))
            from = gap + 1;
        out.append(text, from, end - from);
        out.push_back(U'\n');
        begin = end + 1;
    }
    return out;
}

// 1 when the store's text of the RTF file is LibreOffice's text export of it, else 0 (and the
// place where they part goes to the error output); -1 when LibreOffice is missing. White space
// is normalised and list labels are left out on both sides.
double SameTextAsLibreOffice(const std::string& rtf) {
    const fs::path outDir = WorkDir() / "check";
    fs::create_directories(outDir);
    const fs::path txt = outDir / (fs::path(rtf).stem().string() + ".txt");
    if (!fs::exists(txt) && (!HaveTool("soffice") || !LibreOffice(rtf, "txt:Text (encoded):UTF8", outDir)))
        return -1;
    const std::u32string ours = kx::test::NormalizeSpace(WithoutListLabels(Load(rtf, true, true).Text));
    const std::u32string theirs = kx::test::NormalizeSpace(WithoutListLabels(kx::Utf8ToUtf32(ReadAll(txt))));
    if (ours == theirs)
        return 1;
    std::size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
        ++at;
    const std::size_t from = at > 60 ? at - 60 : 0;
    std::cerr << "store and LibreOffice part at character " << at << " of " << theirs.size()
              << ":\n  store: " << kx::Utf32ToUtf8(ours.substr(from, 160))
              << "\n  LibreOffice: " << kx::Utf32ToUtf8(theirs.substr(from, 160)) << "\n";
    return 0;
}

// Loads the file once per iteration; reports the bytes read and the size of the loaded store.
void LoadEach(benchmark::State& state, const std::string& path, bool rtf) {
    TLoaded last;
    for (auto _ : state)
        last = Load(path, rtf);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
    state.counters["paragraphs"] = double(last.Paragraphs);
    state.counters["characters"] = double(last.Characters);
}

void BM_LoadRtf(benchmark::State& state) {
    const std::string& path = RtfPath();
    if (path.empty()) {
        state.SkipWithError("no RTF file: LibreOffice or debian-reference-en is missing");
        return;
    }
    static const double same = SameTextAsLibreOffice(path);
    LoadEach(state, path, true);
    if (same >= 0)
        state.counters["same_text_as_libreoffice"] = same;
}
BENCHMARK(BM_LoadRtf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPlainText(benchmark::State& state) {
    LoadEach(state, TextPath(), false);
}
BENCHMARK(BM_LoadPlainText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers on the same RTF file. Each run takes seconds, so three runs make the figure.
void BM_UnrtfText(benchmark::State& state) {
    const std::string& path = RtfPath();
    if (path.empty() || !HaveTool("unrtf")) {
        state.SkipWithError("unrtf or the RTF file is missing");
        return;
    }
    for (auto _ : state)
        if (!Run({"unrtf", "--text", "--quiet", path}))
            state.SkipWithError("unrtf failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}
BENCHMARK(BM_UnrtfText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void LibreOfficeText(benchmark::State& state, const std::string& path) {
    const fs::path outDir = WorkDir() / "out";
    fs::create_directories(outDir);
    for (auto _ : state)
        if (!LibreOffice(path, "txt:Text (encoded):UTF8", outDir))
            state.SkipWithError("LibreOffice failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

void BM_LibreOfficeText(benchmark::State& state) {
    const std::string& path = RtfPath();
    if (path.empty() || !HaveTool("soffice")) {
        state.SkipWithError("LibreOffice or the RTF file is missing");
        return;
    }
    LibreOfficeText(state, path);
}
BENCHMARK(BM_LibreOfficeText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// LibreOffice's start-up and shut-down alone: the same conversion of a one-word file.
void BM_LibreOfficeStartUp(benchmark::State& state) {
    if (!HaveTool("soffice")) {
        state.SkipWithError("LibreOffice is missing");
        return;
    }
    const fs::path tiny = WorkDir() / "tiny.rtf";
    std::ofstream(tiny, std::ios::binary) << "{\\rtf1 word\\par}";
    LibreOfficeText(state, tiny.string());
}
BENCHMARK(BM_LibreOfficeStartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Saving the RTF file's store as RTF through the load and save layer, into memory.
void BM_SaveRtf(benchmark::State& state) {
    const std::string& path = RtfPath();
    if (path.empty()) {
        state.SkipWithError("no RTF file: LibreOffice or debian-reference-en is missing");
        return;
    }
    static kx::test::TNoPrinters noPrinters;
    kx::RteTPrinter = &noPrinters;
    kx::RteRegisterEngineClasses(); // saving goes through the writers
    kx::TRteRTFTextIo engine;
    {
        kx::TFileStream in(path, kx::fmOpenRead);
        kx::TRteRtfReader reader;
        kx::test::ParseInto(engine, reader, in);
    }
    engine.TextSaveFormat = "RTF";
    std::int64_t written = 0;
    for (auto _ : state) {
        kx::TMemoryStream out;
        engine.SaveToStream(out);
        if (engine.LastError != 0)
            state.SkipWithError("save failed");
        written = out.GetSize();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * written);
    state.counters["rtf_bytes"] = double(written);
}
BENCHMARK(BM_SaveRtf)->Unit(benchmark::kMillisecond)->UseRealTime();

// LibreOffice loading the same file and exporting it as RTF.
void BM_LibreOfficeRtfExport(benchmark::State& state) {
    const std::string& path = RtfPath();
    if (path.empty() || !HaveTool("soffice")) {
        state.SkipWithError("LibreOffice or the RTF file is missing");
        return;
    }
    const fs::path outDir = WorkDir() / "rtf-out";
    fs::create_directories(outDir);
    for (auto _ : state)
        if (!LibreOffice(path, "rtf", outDir))
            state.SkipWithError("LibreOffice failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}
BENCHMARK(BM_LibreOfficeRtfExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
