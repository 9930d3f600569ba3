// The writers under test: an engine with the load and save level whose text the tests build, saved
// through the engine's own writers by format name.
#pragma once

#include "../store/IoTestSupport.h"

#include "platform/core/Stream.h"

#include <string>

namespace kx::test {

// Groups open and close in order and all are closed at the end; escaped braces do not count.
inline bool BalancedGroups(const std::string& rtf) {
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

class TWriterTest : public TStoreTestOf<TIoTestEngine> {
protected:
    // The document saved in a format ("RTF", "ANSI").
    std::string Save(const char* format) {
        E.ReformatText(true);
        E.TextSaveFormat = format;
        TStringStream s;
        E.SaveToStream(s);
        EXPECT_EQ(E.LastError, 0);
        return s.DataString();
    }
    // The RTF after the document header: from the first paragraph group on.
    std::string Body() {
        const std::string rtf = Save("RTF");
        const std::size_t at = rtf.find("{\\pard");
        return at == std::string::npos ? rtf : rtf.substr(at);
    }
    // Gives count characters of paragraph n from pos the styles (added to their attribute).
    void Style(int n, int pos, int count, std::initializer_list<TOneWrtStyle> styles, int objRef = 0) {
        TParagraph* p = E.GetParagraph(n);
        TLine* l = p->FirstLine;
        for (int i = pos; i < pos + count; ++i) {
            TAttr& a = l->Attrs[std::size_t(i)];
            for (TOneWrtStyle s : styles)
                a.Style.Include(s);
            if (objRef)
                a.ObjectNo = std::uint16_t(objRef);
        }
    }
};

} // namespace kx::test
