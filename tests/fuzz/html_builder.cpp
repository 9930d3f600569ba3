// Fuzzes the HTML document builder: the bytes are built as an HTML page (with the meta, link and
// include callbacks installed and linked style sheets answered from memory), as a plain-text page
// and as a frame-set document. Whatever the bytes, building ends without a crash, a read past the
// text, runaway recursion or unbounded memory, and the tree it leaves is consistent enough to walk.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_html_builder
//   mkdir -p /tmp/corpus-builder && cp tests/fuzz/corpus/html_builder/* /tmp/corpus-builder/
//   QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ./build-fuzz/tests/kx_fuzz_html_builder \
//     -max_total_time=300 -max_len=65536 /tmp/corpus-builder
// (Leak detection is off because fontconfig keeps a cache entry for every new font family name
// that a fuzzed FACE or font-family asks for; it reports those as leaks.)
#include "FuzzApplication.h"
#include "html/document/Block.h"
#include "html/document/Section.h"
#include "html/document/SectionList.h"
#include "html/parser/HtmlParser.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/core/StringList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Visits every section, as the layout will.
int Walk(const kx::TCellBasic& cell, int depth) {
    int n = 0;
    for (int i = 0; i < cell.Count(); ++i) {
        const kx::TSectionBase* item = cell[i];
        if (const auto* s = dynamic_cast<const kx::TSection*>(item)) {
            n += s->Len + s->Fonts.Count() + s->Images.Count();
            if (s->Brk.size() != s->BuffS.size() + 1)
                std::abort();
        } else if (const auto* b = dynamic_cast<const kx::TBlock*>(item)) {
            n += Walk(*b->MyCell, depth + 1);
        }
    }
    return n;
}

} // namespace

// No buffer beyond 64 MiB.
const kx::TAllocationLimitScope FuzzAllocationLimit(std::uint64_t(64) << 20);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    kx::fuzz::EnsureApplication("kx_fuzz_html_builder");
    const std::string text(reinterpret_cast<const char*>(data), size);

    kx::THtmlHost host;
    kx::TMemoryStream sheet;
    const std::string css = "p { color: red; margin: 1em 2px } .x b { font-size: 200% }";
    sheet.Write(css.data(), static_cast<int64_t>(css.size()));
    host.OnhtStreamRequest = [&sheet](void*, const std::string&, kx::TMemoryStream*& stream) {
        stream = &sheet;
    };
    kx::TSectionList root(&host);
    root.SetFonts("Times New Roman", "Courier New", 12, kx::clBlack, kx::clBlue, kx::clPurple, kx::clRed,
                  kx::clWhite, false, true, kx::DEFAULT_CHARSET, 5, 10);
    root.ScriptEvent = [](void*, const std::string&, const std::string&, const std::string&) {};
    kx::THtmlParser parser;
    int includes = 0;
    parser.ParseHTMLString(
        text, root,
        [&includes](void*, const std::string&, std::unique_ptr<kx::TStringList>, std::string& s) {
            if (++includes < 20)
                s = "<b>inc</b><table><tr><td>x</table>";
        },
        [](void*, const std::string&, int, bool) {},
        [](void*, const std::string&, const std::string&, const std::string&) {},
        [](void*, const std::string&, const std::string&, const std::string&) {});
    (void)Walk(root, 0);
    std::string tree;
    root.FormTree("", tree);

    root.Clear();
    parser.ParseTextString(text, root);
    (void)Walk(root, 0);
    (void)parser.IsFrameString(kx::lsString, "", text, nullptr);
    return 0;
}
