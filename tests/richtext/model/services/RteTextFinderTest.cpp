// The text finder: forward and backward search with case folding, whole words, the wildcard and
// attribute conditions, positions that count paragraph ends, replacing one and all matches, and
// walking the words of a text.
#include "richtext/model/services/RteTextFinder.h"

#include "../store/StoreTest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

using test::SetText;
using test::TTexts;

class Finder : public test::TStoreTest {
protected:
    // The text as paragraphs of one line each; the finder at its start.
    void Text(std::vector<std::u32string> pars) {
        std::vector<std::vector<std::u32string>> lines;
        for (auto& p : pars)
            lines.push_back({std::move(p)});
        SetText(E, lines);
        F.TextStore = &E;
        F.Header = E.Header();
        F.Clear();
    }
    // Every match of repeated Next (Prev) calls as (position, length).
    std::vector<std::pair<int, int>> All(const std::u32string& text, bool backwards = false) {
        std::vector<std::pair<int, int>> r;
        while (backwards ? F.Prev(text) : F.Next(text)) {
            r.emplace_back(F.GetFoundPos(), F.GetFoundLen());
            if (r.size() > 50)
                break;
        }
        return r;
    }
    std::vector<std::u32string> Words() {
        std::vector<std::u32string> r;
        while (F.Next(U"*") && r.size() < 50)
            r.push_back(F.GetFoundText());
        return r;
    }
    void Style(int par, int pos, int count, std::initializer_list<TOneWrtStyle> styles, int objRef = 0) {
        TLine* l = Par(par)->FirstLine;
        for (int i = pos; i < pos + count; ++i) {
            for (TOneWrtStyle s : styles)
                l->Attrs[std::size_t(i)].Style.Include(s);
            l->Attrs[std::size_t(i)].ObjectNo = std::uint16_t(objRef);
        }
    }

    TRteTextFinder F;
};

using TMatches = std::vector<std::pair<int, int>>;

TEST_F(Finder, FindsForwardWithPositionsThatCountParagraphEnds) {
    Text({U"abc abcd"});
    EXPECT_EQ(All(U"abc"), (TMatches{{0, 3}, {4, 3}}));
    F.ToStart();
    F.WholeWord = true;
    EXPECT_EQ(All(U"abc"), (TMatches{{0, 3}})); // "abcd" is not the whole word

    Text({U"ab", U"cd"});
    EXPECT_EQ(All(U"c"), (TMatches{{3, 1}}));
    F.ToStart();
    EXPECT_EQ(All(U"bc"), TMatches{}); // never across a paragraph end
    Text({U"a", U"b"});
    EXPECT_FALSE(F.Next(U"ab"));
    EXPECT_EQ(F.GetFoundPos(), 0);
    EXPECT_EQ(F.GetFoundLen(), 0);
    EXPECT_FALSE(F.Next(U"")); // an empty text finds nothing
}

TEST_F(Finder, CaseFoldingAndMatchCase) {
    Text({U"xabcx \u00C4rger"});
    EXPECT_EQ(All(U"ABC"), (TMatches{{1, 3}}));
    F.ToStart();
    EXPECT_EQ(All(U"\u00E4RGER"), (TMatches{{6, 5}}));
    F.ToStart();
    F.MatchMode = rtemtMatchCase;
    EXPECT_EQ(All(U"ABC"), TMatches{});
    F.ToStart();
    EXPECT_EQ(All(U"abc"), (TMatches{{1, 3}}));
}

TEST_F(Finder, TheWildcardStandsForAnyRun) {
    Text({U"x <<name>> y <<b>>", U"<<open", U"z>>"});
    F.Wildcard = U'*';
    EXPECT_EQ(All(U"<<*>>"), (TMatches{{2, 8}, {13, 5}}));
    F.ToEnd();
    EXPECT_EQ(All(U"<<*>>", true), (TMatches{{13, 5}, {2, 8}}));
    // A pattern that only opens or only closes runs to the paragraph's end or from its start.
    F.ToStart();
    EXPECT_EQ(All(U"y <<*"), (TMatches{{11, 7}}));
    F.SetActPos(10);
    EXPECT_EQ(All(U"*>>"), (TMatches{{10, 8}, {26, 3}}));
    // A wildcard beyond the pattern limit is an ordinary character.
    Text({U"a*"});
    F.Wildcard = U'*';
    const std::u32string longer = std::u32string(300, U'a') + U"*";
    EXPECT_FALSE(F.Next(longer));
    EXPECT_EQ(F.SearchText.size(), 256u);
}

TEST_F(Finder, PrevFindsBackwardAndStopsAtTheStart) {
    Text({U"abcb"});
    F.SetActPos(4); // the caret after the text
    EXPECT_EQ(All(U"b", true), (TMatches{{3, 1}, {1, 1}}));
    Text({U"ab", U"b"});
    F.ToEnd();
    EXPECT_EQ(All(U"b", true), (TMatches{{3, 1}, {1, 1}}));
    // At position 0 nothing lies before: false, and the finder stays usable there.
    F.SetActPos(0);
    EXPECT_FALSE(F.Prev(U"a"));
    EXPECT_EQ(F.GetFoundPos(), 0);
    EXPECT_EQ(F.CurPar, E.FirstPar);
    EXPECT_TRUE(F.Next(U"b"));
    EXPECT_EQ(F.GetFoundPos(), 1);
}

TEST_F(Finder, WholeWordsAtTheSearchStart) {
    Text({U"abc def"});
    F.WholeWord = true;
    // The caret right before a word, and right after one searching backward.
    F.SetActPos(4);
    EXPECT_EQ(All(U"def"), (TMatches{{4, 3}}));
    F.SetActPos(3);
    EXPECT_EQ(All(U"abc", true), (TMatches{{0, 3}}));
    // Inside a word no whole word begins or ends.
    F.SetActPos(5);
    EXPECT_EQ(All(U"ef"), TMatches{});
    F.SetActPos(2);
    EXPECT_EQ(All(U"ab", true), TMatches{});
    // Only blanks and controls end words when EndOnlyAtSpace is set.
    Text({U"x-abc abc-y"});
    F.WholeWord = true;
    EXPECT_EQ(All(U"abc"), (TMatches{{2, 3}, {6, 3}}));
    F.ToStart();
    F.EndOnlyAtSpace = true;
    EXPECT_EQ(All(U"abc"), TMatches{});
    F.Clear();
    EXPECT_TRUE(F.EndOnlyAtSpace); // kept by Clear
}

TEST_F(Finder, AttributeConditions) {
    // "a" six times: plain, bold, italic-underlined, a hyperlink, an object 7, an insert point 9.
    Text({U"aaaaaa"});
    Style(0, 1, 1, {afsBold});
    Style(0, 2, 1, {afsItalic, afsUnderline});
    Style(0, 3, 1, {afsHyperLink});
    Style(0, 4, 1, {afsIsObject}, 7);
    Style(0, 5, 1, {afsIsInsertpoint}, 9);
    Par(0)->FirstLine->Attrs[0].Font = 3;
    Par(0)->FirstLine->Attrs[1].TextColorNo = 0x21; // text colour 1 on background 2
    struct TCase {
        RteTMatchAttr Match;
        int Tag;
        TMatches Found;
    };
    const TCase cases[] = {
        {{wmtBold}, 0, {{1, 1}}},          {{wmtItalic, wmtUnderlined}, 0, {{2, 1}}},
        {{wmtHyperlink}, 0, {{3, 1}}},     {{wmtObject}, 0, {{4, 1}}},
        {{wmtObject}, 7, {{4, 1}}},        {{wmtObject}, 8, {}},
        {{wmtIsInsertPoint}, 9, {{5, 1}}}, {{wmtFont}, 0, {{0, 1}}},
        {{wmtColor}, 0, {{1, 1}}},         {{wmtBkColor}, 0, {{1, 1}}},
        {{wmtBold, wmtItalic}, 0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Match.Bits);
        F.ToStart();
        F.MatchAttr = c.Match;
        F.FindTag = std::uint16_t(c.Tag);
        F.CmpAttr = E.ActAttr;
        F.CmpAttr.Font = 3;
        F.CmpAttr.TextColorNo = 0x21;
        EXPECT_EQ(All(U"A"), c.Found);
    }
    // With 256 colours the background is a byte of its own.
    E.Use256Colors = true;
    Par(0)->FirstLine->Attrs[5].BKColorNo = 40;
    F.ToStart();
    F.MatchAttr = RteTMatchAttr{wmtBkColor};
    F.CmpAttr.BKColorNo = 40;
    EXPECT_EQ(All(U"a"), (TMatches{{5, 1}}));
}

TEST_F(Finder, IgnoredStylesCountAsAbsent) {
    Text({U"ab|cx"});
    Style(0, 2, 1, {afsHidden});
    F.IgnoredStyles = TWrtStyles{afsHidden};
    EXPECT_EQ(All(U"bc"), (TMatches{{1, 3}}));
    F.ToStart();
    F.IgnoredStyles = TWrtStyles{};
    EXPECT_EQ(All(U"bc"), TMatches{});
}

TEST_F(Finder, WalkingWords) {
    Text({U"It's a test.", U"", U"  don't-stop 'quote'"});
    F.Wildcard = U'*';
    F.EndAtWord = true;
    F.IgnoreHidden = true;
    EXPECT_EQ(Words(), (TTexts{U"It's", U"a", U"test", U"don't", U"stop", U"quote"}));
    // Hidden characters and objects end a word and are skipped between words.
    Text({U"one\u0001two hid"});
    Style(0, 3, 1, {afsIsObject}, 1);
    Style(0, 8, 3, {afsHidden});
    F.Wildcard = U'*';
    F.EndAtWord = true;
    F.IgnoreHidden = true;
    EXPECT_EQ(Words(), (TTexts{U"one", U"two"}));
    // A blank as end character switches the word rules on too; another end character just ends a
    // run.
    Text({U"ab;cd ef"});
    F.Wildcard = U'*';
    F.EndChar = U';';
    EXPECT_EQ(Words(), (TTexts{U"ab", U";cd ef"}));
    F.ToStart();
    F.EndChar = U' ';
    EXPECT_EQ(Words(), (TTexts{U"ab", U"cd", U"ef"}));
    // Backward the words come in reverse order.
    F.ToEnd();
    std::vector<std::u32string> back;
    while (F.Prev(U"*") && back.size() < 10)
        back.push_back(F.GetFoundText());
    EXPECT_EQ(back, (TTexts{U"ef", U"cd", U"ab"}));
}

TEST_F(Finder, ReplacingMatches) {
    Text({U"aaa"});
    EXPECT_EQ(F.ReplaceAll(U"a", U"aa"), 3);
    EXPECT_EQ(Plain(), TTexts{U"aaaaaa"});
    EXPECT_EQ(F.ReplaceCount, 3);

    // One match: its text and attribute are read and replaced; the replacement takes the match's
    // attribute.
    Text({U"x <<name>> y", U"z"});
    Style(0, 2, 8, {afsBold});
    F.Wildcard = U'*';
    ASSERT_TRUE(F.Next(U"<<*>>"));
    EXPECT_EQ(F.GetFoundText(), U"<<name>>");
    EXPECT_TRUE(F.GetFoundAttr().Style.Has(afsBold));
    F.SetFoundText(U"Smith");
    EXPECT_EQ(F.FoundString, U"Smith");
    EXPECT_EQ(F.GetFoundLen(), 5);
    EXPECT_EQ(Plain(), (TTexts{U"x Smith y", U"z"}));
    TAttr italic = E.ActAttr;
    italic.Style.Include(afsItalic);
    F.SetFoundAttr(italic);
    ASSERT_TRUE(F.Next(U"y"));
    EXPECT_EQ(F.GetFoundPos(), 8);
    F.ToStart();
    F.Wildcard = 0;
    ASSERT_TRUE(F.Next(U"smith"));
    EXPECT_TRUE(F.GetFoundAttr().Style.Has(afsItalic));
    EXPECT_FALSE(F.GetFoundAttr().Style.Has(afsBold));

    // Tokens replaced from a given position on, the search going on after each replacement.
    Text({U"<<a>> <<b>>", U"<<c>>"});
    F.Wildcard = U'*';
    F.SetActPos(1);
    EXPECT_EQ(F.ReplaceAll(U"<<*>>", U"[<<x>>]"), 2);
    EXPECT_EQ(Plain(), (TTexts{U"<<a>> [<<x>>]", U"[<<x>>]"}));

    // Without a match nothing changes.
    Text({U"abc"});
    F.SetFoundText(U"zzz");
    F.SetFoundAttr(italic);
    EXPECT_EQ(Plain(), TTexts{U"abc"});
    EXPECT_EQ(F.GetFoundText(), U"");
}

TEST_F(Finder, ReplaceAllEndsAfterEmptyMatches) {
    // A hidden character stops a run before it takes anything: an empty match there.
    for (const auto& [replacement, result] : {std::pair{std::u32string(), std::u32string(U"c")},
                                              std::pair{std::u32string(U"x"), std::u32string(U"xxcx")}}) {
        SCOPED_TRACE(int(replacement.size()));
        Text({U"abcd"});
        Style(0, 2, 1, {afsHidden});
        F.Wildcard = U'*';
        F.IgnoreHidden = true;
        int polls = 0;
        F.EscapePressed = [&polls] { return ++polls > 100; }; // a guard: never reached when sound
        EXPECT_EQ(F.ReplaceAll(U"*", replacement), 3);
        EXPECT_EQ(Plain(), TTexts{result});
        EXPECT_EQ(polls, 0);
    }
}

TEST_F(Finder, EscapeStopsReplaceAllEveryThirtyReplacements) {
    Text({std::u32string(70, U'a')});
    int polls = 0;
    F.EscapePressed = [&polls] { return ++polls == 2; };
    EXPECT_EQ(F.ReplaceAll(U"a", U"b"), 60);
    EXPECT_EQ(Plain(), TTexts{std::u32string(60, U'b') + std::u32string(10, U'a')});
}

TEST_F(Finder, PositioningAndOldValues) {
    Text({U"ab", U"cd", U"ef"});
    EXPECT_EQ(F.MoveTo(2), 0); // the end of the first paragraph
    EXPECT_EQ(F.CurPar, Par(0));
    EXPECT_EQ(F.MoveTo(3), 3);
    EXPECT_EQ(F.CurPar, Par(1));
    EXPECT_EQ(F.PosInPar, 0);
    F.MoveTo(100);
    EXPECT_EQ(F.CurPar, nullptr);
    EXPECT_FALSE(F.Next(U"a"));
    EXPECT_EQ(F.ReplaceAll(U"a", U"b"), 0);
    F.ToEnd();
    EXPECT_EQ(F.CurPar, nullptr);
    EXPECT_EQ(All(U"c", true), (TMatches{{3, 1}}));

    // With UseOldValues the search goes on from where the finder stands, past the last match.
    F.ToStart();
    ASSERT_TRUE(F.Next(U"d"));
    F.UseOldValues = true;
    F.PosInPar = 0; // back to the paragraph's start: the last match's length is skipped from there
    ASSERT_TRUE(F.Next(U"d"));
    EXPECT_EQ(F.GetFoundPos(), 4);
    EXPECT_FALSE(F.Next(U"c"));

    // The line the match was found in.
    SetText(E, {{U"first", U"second"}});
    E.FirstPar->FirstLine->Next->Y = 240;
    F.Clear();
    ASSERT_TRUE(F.Next(U"cond"));
    EXPECT_EQ(F.MatchLineY, 240);
    EXPECT_EQ(F.GetFoundPos(), 7);
}

TEST(FinderWithoutStore, FindsNothingAndChangesNothing) {
    TRteTextFinder f;
    f.Clear();
    EXPECT_FALSE(f.Next(U"a"));
    EXPECT_FALSE(f.Prev(U"a"));
    EXPECT_EQ(f.ReplaceAll(U"a", U"b"), 0);
    f.SetFoundText(U"x");
    EXPECT_EQ(f.GetFoundText(), U"");
}

} // namespace
} // namespace kx
