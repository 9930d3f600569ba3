// The HTML reader and writer under test: an engine with the load and save level that loads pages
// and saves its text through the engine's own HTML classes, by format name.
#pragma once

#include "../store/IoTestSupport.h"
#include "RtfReaderTest.h"
#include "richtext/model/store/ParObject.h"

#include "platform/core/Stream.h"

#include <string>
#include <vector>

namespace kx::test {

class THtmlTest : public TStoreTestOf<TIoTestEngine> {
protected:
    // Loads a page into the empty engine; the load must succeed.
    void Load(const std::string& html) {
        const TAttr attr = E.ActAttr; // the text's attribute, which clearing resets
        E.Clear();
        E.ActAttr = attr;
        E.TextLoadFormat = "HTML";
        TStringStream s(html);
        E.LoadFromStream(s);
        ASSERT_EQ(E.LastError, 0) << html;
    }
    // The document saved as HTML.
    std::string Save() {
        E.ReformatText(true);
        E.TextSaveFormat = "HTML";
        TStringStream s;
        E.SaveToStream(s);
        EXPECT_EQ(E.LastError, 0);
        return s.DataString();
    }
    // The text without hidden characters, paragraphs joined by line feeds.
    std::string Visible() const { return VisibleText(E.FirstPar); }
    std::vector<TCharAt> CharsOf(int n) const { return Chars(E.GetParagraph(n)); }
    TParObjectTable* Cell(int n) const { return TRteRTFText::FindParObjectTable(E.GetParagraph(n)); }
    int ParCount() const { return E.GetParCount(); }
    // The number of the first table-cell paragraph, -1 when none.
    int FirstCell() const {
        int n = 0;
        for (const TParagraph* p = E.FirstPar; p; p = p->Next, ++n)
            if (p->Props.Has(paprIsTable))
                return n;
        return -1;
    }
};

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace kx::test
