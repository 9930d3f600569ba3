// Fuzzes the CSS reader: style sheets as a STYLE element and as a linked sheet, the STYLE attribute,
// and the cascade over the rules read. Whatever the bytes, reading ends without a crash.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_css_parser
//   mkdir -p /tmp/corpus-css && cp tests/fuzz/corpus/css_parser/* /tmp/corpus-css/
//   ./build-fuzz/tests/kx_fuzz_css_parser -max_total_time=60 /tmp/corpus-css
#include "html/styles/CssParser.h"
#include "html/styles/StyleList.h"
#include "html/styles/StyleProps.h"
#include "html/styles/StyleValues.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18))
        return 0;
    const std::string css(reinterpret_cast<const char*>(data), size);
    for (int mode = 0; mode < 2; ++mode) {
        kx::TStyleList styles;
        styles.Initialize("Times New Roman", "Courier New", 12, 0, 0, 0, 0, true, 0, 5, 10);
        std::size_t pos = 1;
        char ch = css.empty() ? 0 : css[0];
        kx::DoStyle(
            styles, ch, [&]() -> char { return pos < css.size() ? css[pos++] : 0; }, mode ? "/srv/css" : "",
            mode == 1);

        // The cascade over what was read, for a few elements on a stack.
        kx::TPropStack stack;
        auto base = std::make_unique<kx::TProperties>(&stack);
        base->CopyDefault(*styles.DefProp);
        stack.Add(std::move(base));
        kx::TProperties attr;
        kx::ParsePropertyStr(css.substr(0, 512), attr);
        const char* tags[] = {"div", "p", "a", "span"};
        for (const char* tag : tags) {
            auto p = std::make_unique<kx::TProperties>(&stack);
            kx::TProperties* raw = p.get();
            raw->Inherit(*stack.Last());
            stack.Add(std::move(p));
            raw->Combine(styles, tag, "x", "y", std::string(tag) == "a" ? "link" : "", "", &attr);
            kx::TVMarginArray v;
            raw->GetVMarginArray(v);
            kx::TMarginArray m{};
            int autoCount = 0;
            kx::ConvMargArray(v, 500, 400, 16, 8, kx::bssNone, autoCount, m);
            kx::PtPositionRec pr;
            raw->GetBackgroundPos(16, 8, pr);
            bool pc = false;
            (void)raw->GetTextIndent(pc);
            (void)raw->GetLineHeight(20);
        }
    }
    return 0;
}
