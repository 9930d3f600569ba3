// The editor control's programmatic text: typing inside and outside update brackets, replacing the
// selection, the word at the cursor, hyperlinks that survive RTF and HTML, and what a double click
// selects.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/RteList.h"

#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Counts how often the control asked whether it may change.
class TCountingEdit : public TRteRichText {
public:
    bool Changing() override {
        ++ChangingCalls;
        return TRteRichText::Changing();
    }
    int ChangingCalls = 0;
};

// The document's characters, paragraphs separated by "|".
std::u32string Text(TRteCustomRtfEdit& e) {
    std::u32string s;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next) {
        if (p != e.Memo()->FirstPar)
            s += U'|';
        for (TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars.data(), std::size_t(l->Len));
    }
    return s;
}

// The view point (engine units) in the middle of character i of the first line of paragraph n.
TPoint PointOf(TRteCustomRtfEdit& e, int n, int i) {
    TRteRTFTextInput& m = *e.Memo();
    TParagraph* p = m.GetParagraph(n);
    TLine* l = p->FirstLine;
    const int x = (m.Get_lX_from_Cp(p, l, i) + m.Get_lX_from_Cp(p, l, i + 1)) / 2;
    return TPoint{x + m.ScrollX, l->Y - m.ScrollY + 1};
}

TEST(RteEditText, InsideAnUpdateBracketPlainTextSkipsChangingButBreaksAreTyped) {
    TCountingEdit e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("ab");
    e.SetCPPosition(1);
    e.BeginUpdate();
    e.ChangingCalls = 0;
    e.InputString(U"XY");
    e.InputText(U"1\r2");
    e.EndUpdate();
    EXPECT_EQ(e.ChangingCalls, 0);
    EXPECT_EQ(Text(e), U"aXY1|2b");

    // Outside a bracket a refusal keeps the text as it is.
    e.SetReadOnly(true);
    e.InputString(U"Z");
    EXPECT_EQ(Text(e), U"aXY1|2b");
    e.SetReadOnly(false);
    e.InputString(U"Z");
    EXPECT_EQ(Text(e), U"aXY1|2Zb");
    EXPECT_TRUE(e.Modified());
}

TEST(RteEditText, SetSelTextTakesAnyLengthAndTheSelectionsAttribute) {
    TRteRichText e;
    e.SetLoadFormat("RTF");
    e.SetAsString("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 one {\\b two} three\\par}");
    e.Memo()->SetSelPosLen(4, 3); // "two", bold
    // Longer than any fixed buffer of 255 characters.
    std::u32string text;
    for (int i = 0; i < 60; ++i)
        text += U"word" + std::u32string(1, char32_t(U'a' + i % 26)) + U" ";
    ASSERT_GT(text.size(), 255u);
    e.SetSelText(text);
    EXPECT_EQ(Text(e), U"one " + text + U" three|");
    EXPECT_EQ(e.GetSelText(), text) << "the new text is selected";
    const TLine* l = e.Memo()->FirstPar->FirstLine;
    EXPECT_TRUE(l->Attrs[4].Style.Has(afsBold));
    EXPECT_FALSE(l->Attrs[0].Style.Has(afsBold));

    // An empty text only deletes the selection.
    e.Memo()->SetSelPosLen(0, 4);
    e.SetSelText(U"");
    EXPECT_EQ(Text(e).substr(0, 5), U"worda");
}

TEST(RteEditText, WordAtTheCursorAndItsReplacement) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("say hello, world");
    struct TCase {
        int Cursor;
        std::u32string Word;
    };
    // On a letter, after the word's last letter (on the comma), at the line's end.
    for (const TCase& c : {TCase{6, U"hello"}, TCase{9, U"hello"}, TCase{16, U"world"}, TCase{0, U"say"}}) {
        e.SetCPPosition(c.Cursor);
        EXPECT_EQ(e.GetCPWord(), c.Word) << "cursor " << c.Cursor;
    }
    e.SetCPPosition(6);
    e.SetCPWord(U"bye");
    EXPECT_EQ(Text(e), U"say bye, world");

    // While a completed word is reported, the word ends at the cursor.
    e.SetCPPosition(6);
    std::u32string seen;
    e.AfterCompleteWordEvent = [&](TComponent*, char32_t&) { seen = e.GetCPWord(); };
    char32_t delimiter = U' ';
    e.DoAfterCompleteWordEvent(delimiter);
    EXPECT_EQ(seen, U"by");
}

TEST(RteEditText, CursorAttributeCharacterAndWritingMode) {
    TRteRichText e;
    e.SetLoadFormat("RTF");
    e.SetAsString("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 a{\\i b}\\par}");
    e.SetCPPosition(1);
    EXPECT_EQ(e.CPChar(), U'b');
    EXPECT_TRUE(e.CPAttr().Style.Has(afsItalic));
    e.SetCPPosition(2);
    EXPECT_EQ(e.CPChar(), char32_t(13));

    // Outside a bracket the selection takes the attribute; inside only the writing attribute.
    TAttr bold = e.CPAttr();
    bold.Style = TWrtStyles{afsBold};
    e.Memo()->SetSelPosLen(0, 1);
    e.SetWritingMode(bold);
    EXPECT_TRUE(e.Memo()->FirstPar->FirstLine->Attrs[0].Style.Has(afsBold));
    TAttr plain = bold;
    plain.Style = TWrtStyles{};
    e.BeginUpdate();
    e.SetWritingMode(plain);
    TAttr got;
    e.GetWritingMode(got);
    EXPECT_FALSE(got.Style.Has(afsBold));
    EXPECT_TRUE(e.Memo()->FirstPar->FirstLine->Attrs[0].Style.Has(afsBold));
    e.EndUpdate();
}

TEST(RteEditText, ParagraphsAndCharactersAtTheCursor) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("alpha\r\nbeta\r\ngamma");
    e.InsertParText(0, U"zero"); // before the first
    e.PutParText(2, U"BETA");
    char32_t buffer[16] = {};
    EXPECT_EQ(e.GetParText(2, buffer, 16), 4);
    EXPECT_EQ(std::u32string(buffer), U"BETA");
    EXPECT_EQ(Text(e), U"zero|alpha|BETA|gamma");

    e.SetCPPosition(13); // "BE|TA"
    e.DeleteTextAtCP(1);
    e.InsertTextAtCP(U"xy");
    e.Refresh();
    EXPECT_EQ(Text(e), U"zero|alpha|BExyA|gamma");
    e.DeleteParagraphText();
    EXPECT_EQ(Text(e), U"zero|alpha||gamma");
    EXPECT_EQ(e.GetCPPosition(), 11);
    e.InputLines(2);
    EXPECT_EQ(Text(e), U"zero|alpha||||gamma");

    // Characters marked as deleted go.
    TLine* l = e.Memo()->FirstPar->FirstLine;
    l->Attrs[1].Style.Include(afsDelete);
    e.SetCPPosition(0);
    e.DeleteMarkedCharInPar();
    EXPECT_EQ(Text(e).substr(0, 4), U"zro|");
}

TEST(RteEditText, AnotherBoxHandsItsInputOver) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("abc");
    e._SetFocusAndInput(true, 0, U'!');
    EXPECT_EQ(Text(e), U"abc!");
    e._SetFocusAndInput(false, 1, U'-');
    EXPECT_EQ(Text(e), U"a-bc!");
    e._SetFocusAndInput(true, 0, 8);
    EXPECT_EQ(Text(e), U"a-bc") << "a Backspace at the end";
    TRteRichText empty;
    empty._SetFocusAndInput(true, 0, 8);
    EXPECT_TRUE(empty.IsEmpty()) << "a Backspace into an empty box is dropped";

    // The document in the save format, the control cleared when asked.
    e.SetSaveFormat("ANSI");
    TStringStream s;
    e._SaveRectToStream(TRect{}, s, true);
    EXPECT_EQ(s.DataString(), "a-bc");
    EXPECT_TRUE(e.IsEmpty());
}

// A hyperlink typed into a document, read back at every character of its text, in the control
// and after a round trip through a saved format.
TEST(RteEditText, HyperlinkRoundTripsThroughRtfAndHtml) {
    const std::u32string linkText = U"Kestrelix", target = U"https://example.org/jobs?id=7";
    TRteRichText e;
    e.SetLoadFormat("RTF");
    e.SetAsString("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 See  now.\\par}");
    e.SetCPPosition(4);
    e.InputHyperlink(linkText, target);
    e.InputString(U"!");
    EXPECT_EQ(Text(e), U"See " + linkText + target + U"! now.|") << "the target follows as hidden text";
    const TLine* l = e.Memo()->FirstPar->FirstLine;
    EXPECT_TRUE(l->Attrs[4].Style.Has(afsHyperLink));
    EXPECT_TRUE(l->Attrs[4 + linkText.size()].Style.Has(afsHidden));
    EXPECT_FALSE(l->Attrs[4 + linkText.size() + target.size()].Style.Has(afsHidden))
        << "typing after the link is visible again";

    auto readsBack = [&](TRteCustomRtfEdit& c, const std::string& what) {
        TRteRTFTextInput& m = *c.Memo();
        int first = -1;
        TLine* line = m.FirstPar->FirstLine;
        for (int i = 0; i < line->Len && first < 0; ++i)
            if (line->Attrs[std::size_t(i)].Style.Has(afsHyperLink))
                first = i;
        ASSERT_GE(first, 0) << what;
        for (int i = first; i < first + int(linkText.size()); ++i) {
            m.CPPar = m.FirstPar;
            m.CPLine = line;
            m.CPPos = i;
            std::u32string t, u;
            ASSERT_TRUE(c.ReadHyperlink(t, u)) << what << " at " << i;
            EXPECT_EQ(t, linkText) << what;
            EXPECT_EQ(u, target) << what;
            EXPECT_EQ(c.HyperlinkPos(), first);
        }
        m.CPPos = first - 1;
        std::u32string t, u;
        EXPECT_FALSE(c.ReadHyperlink(t, u)) << what << ": not on the link";
    };
    readsBack(e, "typed");
    for (const std::string format : {"RTF", "HTML"}) {
        e.SetSaveFormat(format);
        TRteRichText back;
        back.SetLoadFormat(format);
        back.SetAsString(e.GetAsString());
        readsBack(back, format);
    }
}

TEST(RteEditText, ALinkSpreadOverParagraphsReadsWithBreaks) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("x");
    e.SetCPPosition(1);
    e.InputHyperlink(U"ab\rcd", U"t");
    TRteRTFTextInput& m = *e.Memo();
    std::u32string text, target;
    ASSERT_TRUE(e.InternReadHyperlink(0, m.FirstPar->Next, m.FirstPar->Next->FirstLine, text, target));
    EXPECT_EQ(text, U"ab\rcd");
    EXPECT_EQ(target, U"t");
    EXPECT_EQ(e.HyperlinkPar(), m.FirstPar);
    EXPECT_EQ(e.HyperlinkPos(), 1);
}

TEST(RteEditText, DoubleClickFollowsALinkOrSelectsAWordANumberOrAField) {
    struct TCase {
        std::string Text;
        int Click;
        std::u32string Selected;
    };
    const std::vector<TCase> cases = {
        {"pay 12.5; now", 5, U"12.5"},  // the decimal point stays, the semicolon does not
        {"pay 1,250 now", 7, U"1,250"}, // a comma after a digit belongs to the number
        {"hello, world", 1, U"hello"},  // a comma ends the word
        {"hello world", 1, U"hello "},  // with the blank after it
        {"x: .5; y", 4, U".5"},         // a point before the first digit ends the number
        {"the end", 6, U"end"},         // the last word
    };
    for (const TCase& c : cases) {
        TRteRichText e;
        e.SetLoadFormat("ANSI");
        e.SetAsString(c.Text);
        const TPoint p = PointOf(e, 0, c.Click);
        EXPECT_TRUE(e.select_pos(p.X, p.Y, true)) << c.Text;
        EXPECT_EQ(e.GetSelText(), c.Selected) << c.Text;
    }

    // A field: its insert point and all of its automatic text, whatever character is clicked.
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("Dear {Name}!");
    e.ReplaceTokens(U"{", U"}");
    const TPoint p = PointOf(e, 0, 7);
    EXPECT_TRUE(e.select_pos(p.X, p.Y));
    EXPECT_EQ(e.GetSelText().substr(1), U"Name");

    // A click that is not a double click only places the cursor; the mouse code goes on.
    TRteRTFTextInput& m = *e.Memo();
    const int x2 = m.Get_lX_from_Cp(m.FirstPar, m.FirstPar->FirstLine, 2) + 1;
    EXPECT_FALSE(e.select_pos(x2, PointOf(e, 0, 2).Y, false));
    EXPECT_EQ(e.GetCPPosition(), 2);

    // On link text the link is followed.
    m.SetSelPosLen(0, 0);
    e.SetCPPosition(0);
    e.InputHyperlink(U"go", U"target");
    std::vector<std::string> followed;
    e.HyperLinkEvent = [&](TComponent*, const std::string& text, const std::string& stamp, int line) {
        followed = {text, stamp, std::to_string(line)};
    };
    const TPoint r = PointOf(e, 0, 1);
    EXPECT_TRUE(e.select_pos(r.X, r.Y));
    EXPECT_EQ(followed, (std::vector<std::string>{"go", "target", "0"}));
}

} // namespace
} // namespace kx
