// Breaking paragraphs into lines, with a font of 10 units per character on lines of 100 units: a
// character overflows when it would end at or beyond the limit, so nine fit on a line.
#include "richtext/model/store/ParObject.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "PaintTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using kx::test::TPaintTest;

namespace {

struct TBreakCase {
    const char* Name;
    std::u32string Text;
    TParAlign Align;
    std::u32string Lines;
};

class BreakTable : public TPaintTest, public ::testing::WithParamInterface<TBreakCase> {};

TEST_P(BreakTable, LinesOfTheParagraph) {
    const TBreakCase& c = GetParam();
    Load({c.Text});
    Par(0)->Align = c.Align;
    E.ReformatAll();
    EXPECT_EQ(Lines(0), c.Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BreakTable,
    ::testing::Values(
        TBreakCase{"OverlongWordIsCutAtTheOverflowingCharacter", U"aaaaaaaaaaaaa", paralLeft,
                   U"aaaaaaaaa|aaaa"},
        TBreakCase{"BreakAfterTheLastSpace", U"aaaa bbbb cccc", paralLeft, U"aaaa bbbb |cccc"},
        TBreakCase{"SpacesHangOverTheEdge", U"aaaaaaaa   bb", paralLeft, U"aaaaaaaa   |bb"},
        TBreakCase{"SpaceAtIndexZeroIsNoBreakPoint", U" aaaaaaaaaaa", paralLeft, U" aaaaaaaa|aaa"},
        TBreakCase{"SpaceAtIndexOneIsNoBreakPoint", U"a aaaaaaaaaa", paralLeft, U"a aaaaaaa|aaa"},
        TBreakCase{"SpaceAtIndexTwoIsABreakPoint", U"aa aaaaaaaaa", paralLeft, U"aa |aaaaaaaaa"},
        TBreakCase{"LineFeedEndsTheLine", U"ab\ncd", paralLeft, U"ab\n|cd"},
        TBreakCase{"TrailingLineFeedGivesAnEmptyLine", U"abc\n", paralLeft, U"abc\n|"},
        TBreakCase{"CentredParagraphTakesATabForASpace", U"aaaa\tbbbb cc", paralCenter, U"aaaa\tbbbb |cc"},
        // Chinese and Japanese lines break between any two characters, after an earlier blank or
        // tab too, but a closing mark never begins a line; Korean breaks at its blanks.
        TBreakCase{"JapaneseBreaksBetweenItsCharacters", U"\u2022\t\u2714日本語のテキストです", paralLeft,
                   U"\u2022\t\u2714日本語のテキス|トです"},
        TBreakCase{"JapaneseLineBeginsWithNoClosingMark", U"aa 日本語のテキ。です", paralLeft,
                   U"aa 日本語のテ|キ。です"},
        TBreakCase{"KoreanBreaksAtItsBlanks", U"aa 한국어 텍스트입니다", paralLeft,
                   U"aa 한국어 |텍스트입니다"}),
    [](const ::testing::TestParamInfo<TBreakCase>& info) { return std::string(info.param.Name); });

TEST_F(TPaintTest, EmptyEndLineAfterALineFeedHasRoomForFourCharacters) {
    Load({U"abc\n"});
    ASSERT_NE(Line(0, 1), nullptr);
    EXPECT_EQ(Line(0, 1)->Len, 0);
    EXPECT_EQ(Line(0, 1)->Capacity, 4);
    EXPECT_EQ(Line(0, 0)->Capacity, 4 + 4);
}

TEST_F(TPaintTest, NoWordWrapAtSpaceEndsTheLineAtTheOverflowingCharacter) {
    E.DBCSMode = TRteDBCSMode{rtedb_Enabled, rtedb_NoWordWrapAtSpace};
    Load({U"aaaa bbbb cccc"});
    EXPECT_EQ(Lines(0), U"aaaa bbbb| cccc");
}

TEST_F(TPaintTest, JustifiedLinesWidenTheirInnerSpaces) {
    SetWidth(101);
    Load({U"aa bbb cc dd ee", U"aa bbb cc dd ee", U"aaaaaa     b"});
    for (int i = 0; i < 3; ++i)
        Par(i)->Align = paralBlock;
    Par(1)->Props.Include(paprApplyJustified);
    E.ReformatAll();
    // "aa bbb cc " with its last space hanging: two inner spaces share 10 + 10 + 11 free units.
    ASSERT_EQ(Lines(0), U"aa bbb cc |dd ee");
    EXPECT_EQ(Line(0, 0)->JustifyStart, 0);
    EXPECT_EQ(Line(0, 0)->JustifyWidth, 15);
    EXPECT_EQ(Line(0, 0)->JustifyExtra, 1);
    // The last line is justified only when the paragraph asks for it.
    EXPECT_EQ(Line(0, 1)->JustifyWidth, 0);
    EXPECT_EQ(Line(1, 1)->JustifyWidth, 10 + 101 - 50);
    // A line whose spaces all trail is not justified.
    ASSERT_EQ(Lines(2), U"aaaaaa     |b");
    EXPECT_EQ(Line(2, 0)->JustifyWidth, 0);
    // The painter's x follows the widened spaces: the first of them one unit more.
    const int start = E.Get_lX_from_Cp(Par(0), Line(0, 0), 0);
    EXPECT_EQ(E.Get_lX_from_Cp(Par(0), Line(0, 0), 7) - start, 20 + 16 + 30 + 15);
}

TEST_F(TPaintTest, KeptLinesKeepTheirCharactersWhateverTheirWidth) {
    kx::test::SetText(E, {{U"aaaaaaaaaaaaaaa", U"bb"}, {U"aaaaaaaaaaaaaaa"}});
    Par(0)->Props.Include(paprPreformat);
    E.ReformatAll();
    EXPECT_EQ(Lines(0), U"aaaaaaaaaaaaaaa|bb");
    EXPECT_EQ(Lines(1), U"aaaaaaaaa|aaaaaa");
}

TEST_F(TPaintTest, UnwrappedParagraphIsOneLineAndPastTheEdgeTakesNoWidth) {
    Load({U"aaaaaaaaaaaaaaa\nbb"});
    Par(0)->Props.Include(paprNoWordWrap);
    E.ReformatAll();
    ASSERT_EQ(Lines(0), U"aaaaaaaaaaaaaaa\n|bb");
    const TLine* l = Line(0, 0);
    EXPECT_EQ(l->Attrs[10].Width, 10); // starts at 100, the edge
    EXPECT_EQ(l->Attrs[11].Width, 0);  // starts beyond it
}

TEST_F(TPaintTest, UnwrappedLineLongerThanALineHoldsGoesOnInTheNextLine) {
    // One paragraph of 100,000 characters: no line may take more than its 16-bit buffers hold.
    const std::u32string text(100000, U'a');
    Load({text});
    Par(0)->Props.Include(paprNoWordWrap);
    E.ReformatAll();
    int total = 0, lines = 0;
    for (TLine* l = Par(0)->FirstLine; l; l = l->Next, ++lines) {
        EXPECT_LT(l->Len, l->Capacity);
        EXPECT_LE(l->Len, RteMaxLineCapacity - 4);
        total += l->Len;
    }
    EXPECT_EQ(total, 100000);
    EXPECT_EQ(lines, 2);
}

TEST_F(TPaintTest, HiddenCharactersTakeNoRoom) {
    SetWidth(1000);
    Load({U"aaaaxxxxxxxxaaaaa"});
    Style(0, 4, 8, {afsHidden});
    SetWidth(100);
    EXPECT_EQ(Lines(0), U"aaaaxxxxxxxxaaaaa");
    EXPECT_EQ(Line(0, 0)->Attrs[5].Width, 0);
    // Shown, they take their room again.
    E.ViewOptions.Include(rteShowInvisibleText);
    E.ReformatAll();
    EXPECT_EQ(Lines(0), U"aaaaxxxxx|xxxaaaaa");
}

TEST_F(TPaintTest, RightTabNeedsOnlyHalfOfTheNextCharacterToFit) {
    Load({U"\tAB"});
    // A right tab stop at the right edge (1500 twips = 100 pixels): "AB" ends exactly there.
    E.Header()->RoundTabs = false;
    const int slot = E.Header()->AddTab(1500, tkRight);
    ASSERT_GE(slot, 0);
    Par(0)->Tabs = TabBit(slot);
    E.ReformatAll();
    EXPECT_EQ(Lines(0), U"\tAB");
    EXPECT_EQ(Line(0, 0)->Attrs[0].Width, 80);
    // A left tab stop there does not: the B would end at the edge.
    Load({U"ab\tAB"});
    E.Header()->RoundTabs = false;
    const int left = E.Header()->AddTab(1500, tkLeft);
    Par(0)->Tabs = TabBit(left);
    E.ReformatAll();
    EXPECT_EQ(Lines(0), U"ab\t|AB");
}

TEST_F(TPaintTest, CursorStaysOnItsCharacterWhenLinesAreBrokenAgain) {
    Load({U"aaaa bbbb cccc dddd"});
    ASSERT_EQ(Lines(0), U"aaaa bbbb |cccc dddd");
    E.CPPar = Par(0);
    E.CPLine = Line(0, 1);
    E.CPPos = 2; // the third c
    E.SelPar1 = E.SelPar2 = Par(0);
    E.SelLine1 = Line(0, 0);
    E.SelPos1 = 10; // the end of the first line
    E.SelLine2 = Line(0, 1);
    E.SelPos2 = 4;
    SetWidth(300);
    ASSERT_EQ(Lines(0), U"aaaa bbbb cccc dddd");
    EXPECT_EQ(E.CPLine, Line(0, 0));
    EXPECT_EQ(E.CPPos, 12);
    EXPECT_TRUE(Line(0, 0)->Flags.Has(listIsSelected));

    // At the end of a line that goes on, the cursor moves to the next line's start; a selection
    // end stays where it is.
    E.CPPos = 10;
    SetWidth(100);
    EXPECT_EQ(E.CPLine, Line(0, 1));
    EXPECT_EQ(E.CPPos, 0);
    EXPECT_EQ(E.SelLine1, Line(0, 0));
    EXPECT_EQ(E.SelPos1, 10);
    EXPECT_EQ(E.SelLine2, Line(0, 1));
    EXPECT_EQ(E.SelPos2, 4);
    EXPECT_TRUE(Line(0, 1)->Flags.Has(listIsSelected));
}

TEST_F(TPaintTest, BreakingAgainTellsWhatChanged) {
    Load({U"aaaa bbbb cccc dddd eeee"});
    ASSERT_EQ(Lines(0), U"aaaa bbbb |cccc dddd |eeee");
    EXPECT_EQ(int(E.ReformatPar(Par(0))), int(refreshNone));

    // A wider character moves a word: the lines it changed are marked for painting.
    Line(0, 1)->Chars[0] = U'x';
    Line(0, 1)->Attrs[0].Width = 20;
    EXPECT_EQ(int(E.ReformatPar(Par(0))), int(refreshSomeLin));
    ASSERT_EQ(Lines(0), U"aaaa bbbb |xccc |dddd eeee");
    EXPECT_FALSE(Line(0, 0)->Flags.Has(listMustPaint));
    EXPECT_TRUE(Line(0, 1)->Flags.Has(listMustPaint));
    EXPECT_TRUE(Line(0, 2)->Flags.Has(listMustPaint));

    // A taller character: the paragraph's height changes, and everything below it moves.
    Line(0, 1)->Attrs[1].Height = 27;
    EXPECT_EQ(int(E.ReformatPar(Par(0))), int(refreshAll));
    EXPECT_EQ(Line(0, 1)->Height, 27);

    // The tall character moves to the last line: same total, same first line, other heights.
    Line(0, 1)->Attrs[1].Height = 13;
    Line(0, 2)->Attrs[1].Height = 27;
    EXPECT_EQ(int(E.ReformatPar(Par(0))), int(refreshPar));
    EXPECT_EQ(Line(0, 2)->Height, 27);
}

TEST_F(TPaintTest, LinesFollowOneAnotherAndCarryTheirHeights) {
    Load({U"aaaa bbbb cccc", U"", U"dd"});
    const int h = Line(0, 0)->Height;
    EXPECT_EQ(h, 13); // 10 points at 96 dpi
    EXPECT_EQ(Line(0, 1)->Y, h);
    EXPECT_EQ(Line(1, 0)->Y, 2 * h);
    EXPECT_EQ(Line(1, 0)->Height, h); // an empty paragraph keeps the height of its font
    EXPECT_EQ(Line(2, 0)->Y, 3 * h);
    EXPECT_EQ(Par(2)->ParNumber, 2);
    EXPECT_EQ(E.GetTextHeight(), 4 * h);
}

TEST_F(TPaintTest, NumberedParagraphStartsAfterItsNumber) {
    Load({U"aaaaaaaaaaaaa"});
    Par(0)->NumberStyle = test::AddNumberStyle(E, 360); // 24 pixels
    Par(0)->Number = 7;
    E.ReformatAll();
    EXPECT_EQ(E.GetNumberExtra(Par(0), Line(0, 0)), 24);
    EXPECT_EQ(Lines(0), U"aaaaaaa|aaaaaa");
    EXPECT_EQ(E.Get_lX_from_Cp(Par(0), Line(0, 0), 0), 24);
    EXPECT_EQ(E.GetNumberExtra(Par(0), Line(0, 1)), 0);
    // A number wider than the indent reserves its own width.
    Par(0)->Number = 12345;
    Par(0)->NumberStyle = test::AddNumberStyle(E, 0);
    EXPECT_EQ(E.GetNumberExtra(Par(0), Line(0, 0)), 50);
}

} // namespace

namespace {

TEST_F(TPaintTest, IndentsNarrowTheLinesAndTabsGoToTheDefaultStops) {
    Load({U"aaaaaaaaaaaa", U"a\tb"});
    Par(0)->IndentLeft = 480;  // 32 pixels
    Par(0)->IndentFirst = 240; // 16 more on the first line
    Par(0)->IndentRight = 240; // 16
    E.ReformatAll();
    EXPECT_EQ(Lines(0), U"aaa|aaaaa|aaaa");
    EXPECT_EQ(E.Get_lX_from_Cp(Par(0), Line(0, 0), 0), 48);
    EXPECT_EQ(E.Get_lX_from_Cp(Par(0), Line(0, 1), 0), 32);
    const int stop = E.Header()->DefaultTabPixels;
    ASSERT_GT(stop, 10);
    EXPECT_EQ(Line(1, 0)->Attrs[1].Width, stop - 10);
}

} // namespace

namespace {

TEST_F(TPaintTest, PlainTextBreaksWithTheCurrentFont) {
    E.SetMemoryFormat(fmPlainText);
    Measure.Widths = {{U'a', 20}};
    E.ClearFontCache();
    Load({U"aaaa bbbb cccc"});
    EXPECT_FALSE(Line(0, 0)->HasAttrs());
    EXPECT_EQ(Lines(0), U"aaaa |bbbb cccc");
    EXPECT_EQ(Line(0, 1)->Y, 13);
}

} // namespace
