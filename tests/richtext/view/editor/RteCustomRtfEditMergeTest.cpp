// The editor control's mail-merge commands: merging every field or the fields of one number, and a
// handler copying text out through the control.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/RteMMInsertTextContents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

const std::string Letter = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Dear {\\field{\\*\\fldinst{MERGEFIELD Name }}"
                           "{\\fldrslt x}} of {\\field{\\*\\fldinst{MERGEFIELD City }}{\\fldrslt y}}.\\par "
                           "{\\field{\\*\\fldinst{MERGEFIELD Skip }}{\\fldrslt s}}Hidden part\\par "
                           "{\\field{\\*\\fldinst{MERGEFIELD Show }}{\\fldrslt t}}End\\par}";

// The visible characters without the insert points, paragraphs joined by "|".
std::u32string Text(TRteCustomRtfEdit& e) {
    std::u32string s;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next) {
        if (p != e.Memo()->FirstPar)
            s += U'|';
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i)
                if (!l->Attrs[std::size_t(i)].Style.Has(afsIsInsertpoint))
                    s += l->Chars[std::size_t(i)];
    }
    return s;
}

TEST(RteCustomRtfEditMerge, MergesAllFieldsOrOneNumber) {
    TRteRichText e;
    e.SetLoadFormat("RTF");
    e.SetAsString(Letter);
    std::vector<std::string> asked;
    e.Memo()->OnMailMergeGetText = [&](TComponent*, const std::string& name, TRteMMInsertTextContents& c) {
        asked.push_back(name);
        c.SetStringValue(name == "Name" ? "Ann" : name == "City" ? "Rome" : "");
        if (name == "Skip")
            e.MergeCopyText(false);
        if (name == "Show")
            e.MergeCopyText(true);
    };
    const int city = e.Memo()->InsertPointList->FindString("City");
    ASSERT_GT(city, 0);
    e.FastMergeTextFor(0, city);
    EXPECT_EQ(asked, std::vector<std::string>{"City"});
    // A field result of one character is the insert point alone.
    EXPECT_EQ(Text(e).substr(0, 15), U"Dear  of Rome.|");

    asked.clear();
    e.MergeText();
    EXPECT_EQ(asked, (std::vector<std::string>{"Name", "City", "Skip", "Show"}));
    // The paragraph copied out leaves its place to the one that ends the copying.
    EXPECT_EQ(Text(e), U"Dear Ann of Rome.|End|");
    EXPECT_EQ(e.Memo()->MergeFieldNumber, 0);
}

} // namespace
} // namespace kx
