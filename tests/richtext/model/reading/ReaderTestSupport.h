// Loading bytes into a store through a reader, as the load layer does for an empty document, and
// reading the store's text back. The rich-text benchmark and fuzz target load the same way.
#pragma once

#include "../store/StoreChecker.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteReaderRegistry.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <QPaintDevice>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {

// A printer source without printers: the store asks for printers whenever it is made, and loading
// runs without them.
class TNoPrinters : public TRtePrinterSource {
public:
    std::vector<std::string> Printers() override { return {}; }
    std::string SelectedPrinter() override { return {}; }
    void SelectPrinter(const std::string&) override {}
    std::unique_ptr<QPaintDevice> CreateDevice(int&, int&, int&) override { return nullptr; }
};

// Parses the stream into the (empty) store; the store's first paragraph is the one to fill.
inline void ParseInto(TRteRTFText& store, TRteCustomTextReader& reader, TStream& stream) {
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

// Parses the bytes (or, when given, the stream keep instead) into the (empty) store.
inline void LoadWith(TRteRTFText& store, TRteCustomTextReader& reader, const std::string& bytes,
                     TStringStream* keep = nullptr) {
    TStringStream local(bytes);
    ParseInto(store, reader, keep ? *keep : local);
}

// The text of each paragraph (its lines joined), as UTF-8.
inline std::vector<std::string> Paragraphs(const TRteRTFText& store) {
    std::vector<std::string> out;
    for (const TParagraph* p = store.FirstPar; p; p = p->Next) {
        std::u32string s;
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars.data(), l->Len);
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
inline std::u32string NormalizeSpace(const std::u32string& in) {
    std::u32string out;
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
    return out;
}

inline std::string NormalizeSpace(const std::string& utf8) {
    return Utf32ToUtf8(NormalizeSpace(Utf8ToUtf32(utf8)));
}

// The words made of ASCII letters and digits, in order: unrtf's text output shows every other
// character as "?" (or as the raw byte), so only these words can be compared.
inline std::vector<std::string> AsciiWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + ' ') {
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

} // namespace kx::test
