// The rich-text control's selection by line, paragraph, sentence and page, the walks over the
// selection, all font sizes changed at once, characters replaced with style changes, and blanks
// and empty fields removed at the text's end.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/ParProps.h"

#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Joins the first Len characters of each line of the paragraph, so a line's Chars may hold more
// than its text.
std::u32string ParText(const TParagraph* p) {
    std::u32string s;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
        s.append(l->Chars.data(), std::size_t(l->Len));
    return s;
}

// The paragraphs' texts joined by "|".
std::string Pars(TRteCustomRichText& e) {
    // Paragraphs are joined with "|" between them and none after the last, so two paragraphs read
    // "one|two".
    std::u32string s;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next)
        s += ParText(p) + (p->Next ? U"|" : U"");
    return Utf32ToUtf8(s);
}

std::string Selected(TRteCustomRichText& e) {
    return Utf32ToUtf8(e.GetSelTextBuf());
}

// "AUTO" lets the control pick the input format, so the same helper loads plain text with "\r\n"
// paragraph ends and RTF.
void Load(TRteRichText& e, const std::string& text) {
    e.SetLoadFormat("AUTO");
    e.SetAsString(text);
    e.Refresh();
}

TEST(RteRichTextSelection, ASentenceRunsFromTheBlankAfterTheLastStopToItsOwnStop) {
    TRteRichText e;
    Load(e, "One. Two is here! Three?\r\nFour");
    e.SetCPPosition(6); // the "w" of "Two"
    e.SelectSentence();
    // The sentence starts at the blank after "One." and ends with its own "!", so the blank
    // belongs to the sentence it precedes.
    EXPECT_EQ(Selected(e), " Two is here!");
    // Again with the selection: it grows by the next sentence.
    e.SelectSentence();
    EXPECT_EQ(Selected(e), " Two is here! Three?");
    // A paragraph end ends a sentence too; the first one starts at the text's start.
    e.HideSelection();
    e.SetCPPosition(1);
    e.SelectSentence();
    EXPECT_EQ(Selected(e), "One.");
    e.HideSelection();
    e.SetCPPosition(27); // "Four": its paragraph end stops the walk back, the text's end the walk on
    e.SelectSentence();
    EXPECT_EQ(Selected(e), "Four");
}

TEST(RteRichTextSelection, LinesParagraphsAndTheWholeText) {
    TRteRichText e;
    Load(e, "alpha beta\r\ngamma  \r\ndelta");
    e.SetCPPosition(13);
    e.SelectLine();
    // The line's trailing blanks are part of the selected line; UnselectLastSpace drops both of
    // them, not just one.
    EXPECT_EQ(Selected(e), "gamma  ");
    e.UnselectLastSpace();
    EXPECT_EQ(Selected(e), "gamma");
    e.SetCPPosition(2);
    e.SelectParagraph();
    EXPECT_EQ(Selected(e), "alpha beta");
    e.SetCPPosition(2);
    e.SelectLogicalParagraph();
    // Only containment is checked, so how far a logical paragraph reaches beyond its own text is
    // left open.
    EXPECT_NE(Selected(e).find("alpha beta"), std::string::npos);
    e.SelectAll();
    int pos = -1, len = -1;
    ASSERT_TRUE(e.GetSelPosLen(pos, len));
    EXPECT_EQ(pos, 0);
    // Each loaded "\r\n" comes back as a single "\r", so a paragraph end counts as one position.
    EXPECT_EQ(Selected(e), "alpha beta\rgamma  \rdelta");
}

TEST(RteRichTextSelection, WalksVisitTheSelectedCharactersAndParagraphs) {
    TRteRichText e;
    Load(e, "abc\r\ndef\r\nghi");
    std::u32string seen;
    const TRteCallForCharEvent bolden = [&](TRteCustomRichText*, const std::string& text, int value,
                                            TParagraph*, TLine*, int, char32_t* ch, TAttr* attr) {
        EXPECT_EQ(text, "t");
        EXPECT_EQ(value, 7);
        if (ch)
            seen += *ch;
        if (attr)
            attr->Style.Include(afsBold);
    };
    // Without a selection: once, with the writing attribute.
    e.SetCPPosition(0);
    // With no selection the callback runs once with no character and the writing attribute, so
    // bolding it changes ActAttr and leaves the text untouched.
    EXPECT_EQ(e.CallForCurrentChars("t", 7, bolden), 1);
    EXPECT_TRUE(e.Memo()->ActAttr.Style.Has(afsBold));
    EXPECT_TRUE(seen.empty());

    // Positions 1 to 5 are b, c, the paragraph end, d and e; the paragraph end takes no call, so
    // five positions give four calls.
    e.SetSelPosLen(1, 5); // "bc", the paragraph end, "de"
    EXPECT_EQ(e.CallForCurrentChars("t", 7, bolden), 4);
    EXPECT_EQ(seen, U"bcde");
    TParagraph* second = e.Memo()->FirstPar->Next;
    // In "def", index 1 is the selected "e" and index 2 is the unselected "f".
    EXPECT_TRUE(second->FirstLine->Attrs[1].Style.Has(afsBold));
    EXPECT_FALSE(second->FirstLine->Attrs[2].Style.Has(afsBold));

    std::vector<std::u32string> pars;
    const TRteCallForParEvent collect = [&](TRteCustomRichText*, const std::string&, int, TParagraph* p) {
        pars.push_back(ParText(p));
    };
    // The selection from "bc" to "de" touches two paragraphs, so each is visited once.
    EXPECT_EQ(e.CallForCurrentParagraphs("", 0, collect), 2);
    EXPECT_EQ(pars, (std::vector<std::u32string>{U"abc", U"def"}));
    e.HideSelection();
    // "abc", its end, "def" and its end take positions 0 to 7, so position 9 lies in "ghi".
    e.SetCPPosition(9);
    pars.clear();
    EXPECT_EQ(e.CallForCurrentParagraphs("", 0, collect), 1);
    EXPECT_EQ(pars, (std::vector<std::u32string>{U"ghi"}));
}

// \fs counts half points: fs20 is 10, fs510 is 255 and fs508 is 254. A change is refused when any
// character would leave 1 to 255. For example, +1 pushes "c" to 256 and -10 pushes "a" to 0, so
// both are refused. On success, smallest gets the new smallest size (1 after -9); on refusal it
// gets the current one (10).
TEST(RteRichTextSelection, FontSizesChangeOnlyWhenEveryCharacterStaysWithin1To255) {
    // Sizes 10 and 255 (a 255-point character), blanks in 254.
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ab{\\fs510 c}{\\fs508  }\\par}";
    struct Case {
        int Delta;
        bool Possible;
        int Smallest;
        std::vector<int> Sizes; // of a, b, c and the blank
    };
    for (const Case& c : {Case{1, false, 10, {10, 10, 255, 254}}, Case{-9, true, 1, {1, 1, 246, 245}},
                          Case{-10, false, 10, {10, 10, 255, 254}}, Case{0, true, 10, {10, 10, 255, 254}}}) {
        TRteRichText e;
        Load(e, rtf);
        int smallest = 0;
        EXPECT_EQ(e.ChangeFontSize(c.Delta, smallest), c.Possible) << c.Delta;
        EXPECT_EQ(smallest, c.Smallest) << c.Delta;
        std::vector<int> sizes;
        const TLine* l = e.Memo()->FirstPar->FirstLine;
        for (int i = 0; i < l->Len; ++i)
            sizes.push_back(l->Attrs[std::size_t(i)].Size);
        EXPECT_EQ(sizes, c.Sizes) << c.Delta;
    }
}

// Attribute indices are a 0, - 1, b 2, _ 3, c 4, - 5. A zero Find1 stops everything, even when
// Find2 would match. A zero replacement deletes the match. Only restricts the change to characters
// carrying those styles, so "none bold" changes nothing because no "-" is bold.
TEST(RteRichTextSelection, CharactersAreReplacedOrDeletedWithStyleChanges) {
    struct Case {
        const char* Name;
        char32_t Find1, Replace1, Find2, Replace2;
        TWrtStyles Only, Add, Remove;
        std::string Text;
    };
    // "a-b_c" with the "b" and the "_" bold.
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 a-{\\b b_}c-}";
    for (const Case& c : {
             Case{"no first character changes nothing", 0, U'+', U'-', U'+', {}, {}, {}, "a-b_c-"},
             Case{"replaced", U'-', U'+', U'_', U' ', {}, {}, {}, "a+b c+"},
             Case{"deleted", U'-', 0, 0, 0, {}, {}, {}, "ab_c"},
             Case{"only bold ones", U'_', 0, U'b', U'B', TWrtStyles{afsBold}, {}, {}, "a-Bc-"},
             Case{"none bold", U'-', 0, 0, 0, TWrtStyles{afsBold}, {}, {}, "a-b_c-"},
         }) {
        TRteRichText e;
        Load(e, rtf);
        e.ReplaceCharacters(c.Find1, c.Replace1, c.Find2, c.Replace2, c.Only, c.Add, c.Remove);
        EXPECT_EQ(Pars(e), c.Text) << c.Name;
    }
    // Styles go with the replacement.
    TRteRichText e;
    Load(e, rtf);
    // Add and Remove apply to the replaced "x" at index 2. The "_" at index 3 is not a match, so
    // it keeps its style.
    e.ReplaceCharacters(U'b', U'x', 0, 0, {}, TWrtStyles{afsItalic}, TWrtStyles{afsBold});
    const TAttr a = e.Memo()->FirstPar->FirstLine->Attrs[2];
    EXPECT_TRUE(a.Style.Has(afsItalic));
    EXPECT_FALSE(a.Style.Has(afsBold));
    EXPECT_TRUE(e.Memo()->FirstPar->FirstLine->Attrs[3].Style.Has(afsBold)) << "the _ keeps its bold";
}

TEST(RteRichTextSelection, TrailingBlankParagraphsAndBlanksGo) {
    struct Case {
        const char* Name;
        std::string Text;
        bool InsertPointsBlank;
        bool Removed;
        std::string After;
    };
    for (const Case& c : {
             Case{"three empty paragraphs", "one\r\ntwo\r\n\r\n\r\n", false, true, "one|two"},
             Case{"blanks and tabs", "one\r\ntwo  \t\r\n \r\n", false, true, "one|two"},
             Case{"nothing to remove", "one\r\ntwo", false, false, "one|two"},
             Case{"blanks at the start stay", "  one", false, false, "  one"},
         }) {
        TRteRichText e;
        Load(e, c.Text);
        // A position far past the end puts the cursor at the text's end, where the trailing blanks
        // are removed.
        e.SetCPPosition(0xFFFFFF);
        EXPECT_EQ(e.DeleteTrailingSpace(c.InsertPointsBlank), c.Removed) << c.Name;
        EXPECT_EQ(Pars(e), c.After) << c.Name;
        // After paragraphs are deleted, the cursor must still point at a remaining paragraph.
        EXPECT_NE(e.Memo()->CPPar, nullptr) << c.Name;
    }

    // A paragraph after a table stays, emptied.
    TRteRichText e;
    Load(e, "x");
    e.SetCPPosition(0xFFFFFF);
    // A table appended at the end is followed by one ordinary paragraph, which is the last
    // paragraph checked below.
    e.AddTable(2, 1, false);
    TParagraph* last = e.Memo()->FirstPar;
    while (last->Next)
        last = last->Next;
    ASSERT_TRUE(last->Prev->Props.Has(paprIsTable));
    TLine* l = last->FirstLine;
    e.Memo()->PutPar(e.Memo()->GetParCount() - 1, U"   ", 3, nullptr);
    // The line is read again after PutPar, so the length check sees the line that PutPar left.
    l = last->FirstLine;
    ASSERT_EQ(l->Len, 3);
    // Its predecessor is a table, so the paragraph itself is kept and only its three blanks are
    // deleted; the result is still reported as a removal.
    EXPECT_TRUE(e.DeleteTrailingSpace(false));
    EXPECT_TRUE(last->Prev->Props.Has(paprIsTable));
    EXPECT_EQ(ParText(last), U"");
}

TEST(RteRichTextSelection, ParagraphsWithOnlyEmptyFieldsGo) {
    TRteRichText e;
    Load(e, "keep");
    e.SetCPPosition(0xFFFFFF);
    e.InputText(U"\r");
    e.InputField(U'#', U"", "name");
    e.InputText(U" \r");
    e.InputText(U"text ");
    e.InputField(U'#', U"", "name");
    e.InputText(U"\r");
    e.InputField(U'#', U"", "city");
    // A field entered with empty text shows as "#", so "# " and "#" hold only empty fields and
    // blanks, while "text #" also holds text.
    ASSERT_EQ(Pars(e), "keep|# |text #|#");
    e.DeleteParWithEmptyFields();
    // Only the paragraphs made of empty fields and blanks go; "text #" stays because of its text.
    EXPECT_EQ(Pars(e), "keep|text #");
}

} // namespace
} // namespace kx
