// The editor control's calls for programs that build and fill documents: fast paragraphs, table
// rows and appending other documents, mail merge by number and by name, and placeholders turned
// into merge fields.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/ParProps.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteMMInsertTextContents.h"
#include "richtext/model/store/TextHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// The document's characters, paragraphs separated by "|".
std::u32string Text(TRteCustomRtfEdit& e) {
    // Paragraphs are joined by "|" and only the first Len characters of each line are taken.
    std::u32string s;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next) {
        if (p != e.Memo()->FirstPar)
            s += U'|';
        for (TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars.data(), std::size_t(l->Len));
    }
    return s;
}

// The insert points' names in text order with the automatic text after each.
std::vector<std::string> Fields(TRteCustomRtfEdit& e) {
    // A character marked as an insert point opens an entry with the point's name from
    // InsertPointList; automatic characters after it are appended, and automatic characters before
    // any insert point are dropped.
    std::vector<std::string> fields;
    TRteRTFTextInput& m = *e.Memo();
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i) {
                const TAttr& a = l->Attrs[std::size_t(i)];
                if (a.Style.Has(afsIsInsertpoint))
                    fields.push_back(m.InsertPointList->GetString(a.ObjectNo) + "=");
                else if (a.Style.Has(afsAutomatic) && !fields.empty())
                    fields.back() += char(l->Chars[std::size_t(i)]);
            }
    return fields;
}

// Each fast paragraph gets a 10 point size with the given text.
TParProps Props(const std::u32string& text) {
    TParProps p;
    p.Text = text;
    p.Attr.Size = 10;
    return p;
}

TEST(RteEditBuild, FastParagraphsAndTableRowsNeedNoLayout) {
    TRteRichText e;
    // Between BeginUpdate and EndUpdate the fast calls add paragraphs straight to the store.
    e.BeginUpdate();
    TParProps first = Props(U"title");
    e.FastAddText(&first);
    // One column is a plain paragraph, more make a row.
    TParProps single = Props(U"single");
    // With one column the cell becomes a plain paragraph, not a table row.
    e.FastAddTable(1, &single);
    std::vector<TParProps> row{Props(U"a"), Props(U"b"), Props(U"c")};
    e.FastAddTable(3, row.data());
    // Null cell properties add no paragraph: the text below has no row after "c".
    e.FastAddTable(3, nullptr);
    TParProps tail = Props(U"tail");
    e.FastAddText(&tail);
    // The page break goes on the last added paragraph, "tail" (index 5), which is also the cursor
    // paragraph.
    e.FastSetPageBreak(true);
    e.EndUpdate();

    EXPECT_EQ(Text(e), U"title|single|a|b|c|tail");
    TRteRTFTextInput& m = *e.Memo();
    // GetParagraph counts from 0: title 0, single 1, the three cells 2 to 4.
    EXPECT_FALSE(m.GetParagraph(1)->Props.Has(paprIsTable));
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(m.GetParagraph(i)->Props.Has(paprIsTable)) << i;
    EXPECT_EQ(m.GetTableColCount(m.GetParagraph(2)), 3);
    EXPECT_TRUE(m.GetParagraph(5)->Props.Has(paprNewPage));
    EXPECT_EQ(m.CPPar, m.GetParagraph(5));

    // A new paragraph after the cursor's, and the cursor paragraph broken in two.
    e.SetCPPosition(2);
    // The cursor lies in "title", so the new paragraph goes in as paragraph 1 and its first line
    // is returned.
    TLine* line = e.FastInputParagraph();
    ASSERT_EQ(line, m.GetParagraph(1)->FirstLine);
    e.InsertTextAtCP(U"new");
    // Each paragraph end takes one position: "title|new|" is 5 + 1 + 3 + 1 = 10, and 3 more lands
    // between "sin" and "gle".
    e.SetCPPosition(13); // "sin|gle"
    EXPECT_TRUE(e.FastInsertParagraph());
    e.Refresh();
    EXPECT_EQ(Text(e), U"title|new|sin|gle|a|b|c|tail");
    // In a table the paragraph is not broken.
    e.SetCPPosition(18);
    ASSERT_TRUE(m.CPPar->Props.Has(paprIsTable));
    EXPECT_FALSE(e.FastInsertParagraph());
}

TEST(RteEditBuild, AppendingAnotherDocumentButNeverItself) {
    TRteRichText source;
    source.SetLoadFormat("ANSI");
    source.SetAsString("one\r\ntwo");
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("start");
    // Appending a control to itself throws, with this exact message; the id-filtered variant
    // throws too.
    try {
        e.FastAppendText(&e);
        FAIL() << "a control cannot append itself";
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), "cannot append text to <self>");
    }
    EXPECT_THROW(e.FastAppendTextWithParID(&e, 0), Exception);
    e.FastAppendText(&source);
    EXPECT_EQ(Text(e), U"start|one|two");

    // Only the paragraphs of one id, and appended paragraphs take the id and protection asked for.
    source.Memo()->FirstPar->ParID = 7;
    TRteRichText f;
    // The id and protection set here are the ones the appended paragraph receives below: id 9,
    // protected.
    f.FastAppendTextParID(9, true);
    f.FastAppendTextWithParID(&source, 7);
    f.FastAppendTextParID(-1, false);
    f.Refresh();
    EXPECT_EQ(Text(f), U"one");
    EXPECT_EQ(f.Memo()->FirstPar->ParID, 9u);
    EXPECT_TRUE(f.Memo()->FirstPar->Props.Has(parIsProtected));
}

TEST(RteEditBuild, CopiedPropertiesBringOutlineAndPage) {
    TRteRichText source;
    // Outline level 3 and the left margin are copied; level 0 is not.
    source.Memo()->OutlineIndents[3] = 999;
    source.Memo()->OutlineIndents[0] = 555;
    source.GetHeader()->SetLeftMargin(321);
    TRteRichText e;
    e.FastCopyProperties(&source);
    EXPECT_EQ(e.Memo()->OutlineIndents[3], 999);
    EXPECT_NE(e.Memo()->OutlineIndents[0], 555) << "level 0 stays";
    EXPECT_EQ(e.GetHeader()->GetLeftMargin(), 321);
}

TEST(RteEditBuild, MergeByNumberOrNameKeepsTheRest) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("To {Name} in {City}.");
    EXPECT_EQ(e.ReplaceTokens(U"{", U"}"), 3);
    std::vector<std::string> asked;
    // The handler records each name it is asked for and answers "Ann" for Name, "Rome" otherwise.
    e.SetOnMailMergeGetText([&](TComponent*, const std::string& name, TRteMMInsertTextContents& c) {
        asked.push_back(name);
        c.SetStringValue(name == "Name" ? "Ann" : "Rome");
    });
    // After merging one named field the cursor returns to position 3.
    e.SetCPPosition(3);
    e.MergeTextForName("City");
    EXPECT_EQ(asked, std::vector<std::string>{"City"});
    EXPECT_EQ(e.GetCPPosition(), 3) << "MergeTextFor puts the cursor back";
    e.MergeTextForName("Nobody");
    EXPECT_EQ(asked.size(), 1u) << "an unknown name merges nothing";

    asked.clear();
    // Enumeration asks for each field in text order yet leaves Name's text as it was, while City
    // keeps the "Rome" merged before.
    e.MergeEnumFields();
    EXPECT_EQ(asked, (std::vector<std::string>{"Name", "City"}));
    EXPECT_EQ(Fields(e), (std::vector<std::string>{"Name=Name", "City=Rome"}))
        << "enumerating changes nothing";

    // A refused change merges nothing.
    asked.clear();
    // While the control is read-only MergeText never reaches the handler.
    e.SetReadOnly(true);
    e.MergeText();
    EXPECT_TRUE(asked.empty());
    e.SetReadOnly(false);
    e.MergeText();
    EXPECT_EQ(Fields(e), (std::vector<std::string>{"Name=Ann", "City=Rome"}));
    // A full merge leaves the cursor at position 0.
    EXPECT_EQ(e.GetCPPosition(), 0);
}

TEST(RteEditBuild, PlaceholdersBecomeFieldsOnce) {
    struct TCase {
        std::string Text;
        std::u32string Open, Close;
        std::vector<std::string> Fields;
    };
    const std::vector<TCase> cases = {
        {"Dear {Name},", U"{", U"}", {"Name=Name"}},
        {"{a}{b} and {}", U"{", U"}", {"a=a", "b=b"}},
        // Tokens of two characters: the name is what lies between them.
        {"Hi [[First]] [[Last]]!", U"[[", U"]]", {"First=First", "Last=Last"}},
        {"nothing here", U"{", U"}", {}},
    };
    for (const TCase& c : cases) {
        TRteRichText e;
        e.SetLoadFormat("ANSI");
        e.SetAsString(c.Text);
        e.ReplaceTokens(c.Open, c.Close);
        EXPECT_EQ(Fields(e), c.Fields) << c.Text;
        // The whole text after the first run must equal the text after a second run.
        const std::u32string once = Text(e);
        e.ReplaceTokens(c.Open, c.Close);
        EXPECT_EQ(Text(e), once) << c.Text << ": a second run changes nothing";
        // The store's Busy flag must be cleared once replacement ends.
        EXPECT_FALSE(e.Memo()->Busy);
    }

    // A protected placeholder stays text: it cannot be deleted for a field.
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("A {Name} B {City}");
    TLine* l = e.Memo()->FirstPar->FirstLine;
    // Characters 2 to 7 are "{Name}" in "A {Name} B {City}".
    for (int i = 2; i < 8; ++i)
        l->Attrs[std::size_t(i)].Style.Include(afsProtected);
    // Protection is switched on for the control so the marked characters are enforced.
    e.SetProtectedProp(TProtectProps{ppProtected});
    e.ReplaceTokens(U"{", U"}");
    EXPECT_EQ(Fields(e), std::vector<std::string>{"City=City"});
    EXPECT_NE(Text(e).find(U"{Name}"), std::u32string::npos);
}

} // namespace
} // namespace kx
