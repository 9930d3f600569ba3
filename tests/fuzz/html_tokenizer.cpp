// Fuzzes the HTML tokenizer: tags, attributes, entities, comments, include directives and the
// character-set handling of the document text. Whatever the bytes, reading ends (with EofSy or one of
// the parser's own errors) without a crash or a read past the text.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_html_tokenizer
//   mkdir -p /tmp/corpus-html && cp tests/fuzz/corpus/html_tokenizer/* /tmp/corpus-html/
//   ./build-fuzz/tests/kx_fuzz_html_tokenizer -max_total_time=60 /tmp/corpus-html
#include "html/parser/HtmlTokenizer.h"
#include "platform/core/StringList.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    kx::THtmlTokenizer t;
    kx::TIDNameList ids;
    t.IDNames = &ids;
    t.DefaultCodePage = size > 0 && (data[0] & 1) ? 65001 : 1252;
    int includes = 0;
    t.OnInclude = [&includes](void*, const std::string& command, std::unique_ptr<kx::TStringList>,
                              std::string& s) {
        if (command == "Inc" && ++includes < 50)
            s = "<b>x</b><!--#Inc-->";
    };
    try {
        t.BeginHtml(text);
        t.NextCharSkippingComments();
        for (int n = 0; n < 1000000; ++n) {
            t.NextSymbol();
            if (t.CurrentSymbol == kx::EofSy)
                break;
            if (t.CurrentSymbol == kx::MetaSy) {
                int cs = 0;
                for (int i = 0; i < t.TagAttributes.Count(); ++i)
                    t.TranslateCharset(t.TagAttributes[i]->Text, cs);
            }
            (void)t.TextToken().GetString();
        }
    } catch (const kx::EParseError&) {
    }
    return 0;
}
