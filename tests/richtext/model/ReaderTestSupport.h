// Loading bytes into a store through a reader, as the load layer does for an empty document, and
// reading the store's text back.
#pragma once

#include "StoreChecker.h"
#include "richtext/model/RteReaderRegistry.h"
#include "richtext/model/TextHeader.h"

#include "platform/Stream.h"
#include "platform/TextCodec.h"

#include <string>
#include <vector>

namespace kx::test {

// Parses the bytes into the (empty) store; the store's first paragraph is the one to fill.
inline void LoadWith(TRteRTFText& store, TRteCustomTextReader& reader, const std::string& bytes,
                     TStringStream* keep = nullptr) {
    TStringStream local(bytes);
    TStringStream& stream = keep ? *keep : local;
    reader.Header = store.Header();
    reader.SetMemo(&store);
    reader.CurAttr = store.ActAttr;
    reader.CurPar = store.FirstPar;
    reader.ParTemplate = *store.FirstPar;
    reader.DefaultFont = store.ActAttr.Font;
    reader.DefaultSize = store.ActAttr.Size;
    TParagraph* first = nullptr;
    reader.Parse(stream, first);
}

// The text of each paragraph (its lines joined), as UTF-8.
inline std::vector<std::string> Paragraphs(const TRteRTFText& store) {
    std::vector<std::string> out;
    for (const TParagraph* p = store.FirstPar; p; p = p->Next) {
        std::u32string s;
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars, l->Length);
        out.push_back(Utf32ToUtf8(s));
    }
    return out;
}

// The paragraphs joined by line feeds.
inline std::string Text(const TRteRTFText& store) {
    std::string s;
    for (const std::string& p : Paragraphs(store))
        s += p + "\n";
    if (!s.empty())
        s.pop_back();
    return s;
}

// Runs of white space (control characters and the Unicode blanks) as one blank, none at either end,
// no byte-order mark.
inline std::string NormalizeSpace(const std::string& utf8) {
    std::u32string in = Utf8ToUtf32(utf8), out;
    bool blank = false;
    for (char32_t c : in) {
        if (c == 0xFEFF)
            continue;
        if (c <= 32 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
            c == 0x205F || c == 0x3000) {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out.push_back(U' ');
        blank = false;
        out.push_back(c);
    }
    return Utf32ToUtf8(out);
}

} // namespace kx::test
