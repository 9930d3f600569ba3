// The fixture of the RTF reader's suites: loads RTF into a fresh store, checks the store's structure
// after every test and reads back text, attributes, paragraphs and objects.
#pragma once

#include "ReaderTestSupport.h"
#include "richtext/model/reading/RteEngineClasses.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/RteRTFText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::test {

// The characters of a paragraph with their attributes, across its lines.
struct TCharAt {
    char32_t Ch;
    TAttr Attr;
};
inline std::vector<TCharAt> Chars(const TParagraph* p) {
    std::vector<TCharAt> out;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Len; ++i)
            out.push_back({l->Chars[std::size_t(i)], l->HasAttrs() ? l->Attrs[std::size_t(i)] : TAttr{}});
    return out;
}

// The text as a reader of the document sees it: hidden characters left out, paragraphs joined by
// line feeds.
inline std::string VisibleText(const TParagraph* first) {
    std::u32string s;
    for (const TParagraph* p = first; p; p = p->Next) {
        if (p != first)
            s.push_back(U'\n');
        for (const TCharAt& c : Chars(p))
            if (!c.Attr.Style.Has(afsHidden))
                s.push_back(c.Ch);
    }
    return Utf32ToUtf8(s);
}

// The characters of a paragraph that carry a style.
inline std::string TextWith(const TParagraph* p, TOneWrtStyle style) {
    std::u32string s;
    for (const TCharAt& c : Chars(p))
        if (c.Attr.Style.Has(style))
            s.push_back(c.Ch);
    return Utf32ToUtf8(s);
}

// Sets the object classes' hooks for a test and puts back what was there.
struct TObjectHooksScope {
    TRteRtfObjectHooks Saved = RteRtfObjectHooks;
    TObjectHooksScope() = default;
    TObjectHooksScope(const TObjectHooksScope&) = delete;
    TObjectHooksScope& operator=(const TObjectHooksScope&) = delete;
    ~TObjectHooksScope() { RteRtfObjectHooks = Saved; }
};

// The reader's own hand-over for a test: the engine's classes install the object hooks first (so
// that no later registration installs them mid-test) and then they are emptied, so that pictures stay
// as read.
struct TReaderOwnObjects : TObjectHooksScope {
    TReaderOwnObjects() {
        RteRegisterEngineClasses();
        RteRtfObjectHooks = {};
    }
};

class TRtfTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(CheckStore(E), ""); }

    // Loads the RTF into the store and gives its visible text.
    std::string Load(const std::string& rtf) {
        LoadWith(E, R, rtf);
        return VisibleText(E.FirstPar);
    }

    TParagraph* Par(int n) const { return E.GetParagraph(n); }
    int ParCount() const { return E.Count_Par(E.FirstPar, nullptr); }
    // The attribute of character i of paragraph n.
    TAttr AttrAt(int n, int i) const { return Chars(Par(n)).at(std::size_t(i)).Attr; }
    const TRteColorEntry& Color(int index) const { return E.Header()->ColorTable.at(std::size_t(index)); }
    int FontSlot(const std::string& name) const {
        const auto& names = E.Header()->FontNames;
        for (int i = 0; i < RteUsableFonts; ++i)
            if (names[std::size_t(i)] == name)
                return i;
        return -1;
    }

    TReaderOwnObjects Hooks;
    TTestEngine E;
    TRteRtfReader R;
};

} // namespace kx::test
