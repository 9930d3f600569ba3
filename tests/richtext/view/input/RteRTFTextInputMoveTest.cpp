// Cursor movement and selection of the editing engine: word classes, wrapped lines, line ends,
// table rows, reversed selections, page moves, edit fields and hot text. Nine characters fit on a
// line; places are "par:line:pos".
#include "InputTestSupport.h"

#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/RteGlobals.h"

#include <climits>

using namespace kx;
using kx::test::TInputTest;

namespace {

// A one-line text, the start position, the direction and the position the word move must reach.
struct TWordCase {
    const char* Name;
    std::u32string Text;
    int From;
    bool Right;
    int To;
};

class WordMoves : public TInputTest, public ::testing::WithParamInterface<TWordCase> {};

TEST_P(WordMoves, LandAtTheWordStart) {
    const TWordCase& c = GetParam();
    Load({c.Text});
    // Nine characters fit on a line, and a longer case would wrap and put the result on another
    // line.
    ASSERT_EQ(Line(0, 1), nullptr) << "the case fits one line";
    At(0, 0, c.From);
    // One step that does not extend a selection.
    if (c.Right)
        E.c_wordright(1, false, true);
    else
        E.c_wordleft(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:" + std::to_string(c.To));
}

// The cases show blanks going with the word before them ("abc def" from 0 reaches 4), a full stop
// standing as a word of its own ("a.b" from 3 stops at 2), digits joining letters, and characters
// beyond ASCII, é and € among them, counting as letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordMoves,
    ::testing::Values(TWordCase{"LeftFromTheEndOfTwoWords", U"abc def", 7, false, 4},
                      TWordCase{"LeftOverThreeBlanksToTheTextStart", U"abc   def", 6, false, 0},
                      TWordCase{"LeftStopsAfterAFullStop", U"a.b", 3, false, 2},
                      TWordCase{"LeftOverABlankToAFullStop", U". b", 2, false, 0},
                      TWordCase{"RightOverTheWordAndItsBlank", U"abc def", 0, true, 4},
                      TWordCase{"RightOverAFullStopAndItsBlank", U". b", 0, true, 2},
                      TWordCase{"RightStopsAtTheEndOfTheLastLine", U"abc.", 3, true, 4},
                      TWordCase{"DigitsAndLettersAreOneWord", U"a1b2 c", 0, true, 5},
                      TWordCase{"LettersBeyondAsciiAreLetters", U"x\u00e9\u20acy z", 0, true, 5},
                      TWordCase{"LeftOverLettersBeyondAscii", U"ab \u00e9\u00fc", 5, false, 3}),
    [](const ::testing::TestParamInfo<TWordCase>& info) { return std::string(info.param.Name); });

TEST_F(TInputTest, WordMovesCrossLineEnds) {
    // Left from a paragraph's start lands at the previous paragraph's end, 0:0:3, and right from
    // there goes back to 1:0:0.
    Load({U"abc", U"def"});
    At(1, 0, 0);
    E.c_wordleft(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:3");
    E.c_wordright(1, false, true);
    EXPECT_EQ(Cursor(), "1:0:0");
}

TEST_F(TInputTest, CharacterMovesStayOffTheBreakOfAWrappedLine) {
    Load({U"aaaa bbbb cccc"});
    // The first line holds 10 characters, the last of them the blank the line breaks at, position
    // 9.
    ASSERT_EQ(Lines(0), U"aaaa bbbb |cccc");
    At(0, 0, 8);
    E.c_right(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:9") << "on the break character";
    E.c_right(1, false, true);
    EXPECT_EQ(Cursor(), "0:1:0") << "after it is the next line's start";
    // Left from 0:1:0 lands on the break, so 0:0:10, the end of the first line, is never a stop.
    E.c_left(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:9");
    // At the end of the text, 0:1:4, a right move has nowhere to go.
    At(0, 1, 4);
    E.c_right(1, false, true);
    EXPECT_EQ(Cursor(), "0:1:4") << "the end of the text stays";
}

TEST_F(TInputTest, MovesStepOverZeroWidthCharacters) {
    Load({U"xyab"});
    // x, y and b become zero-width, and only a at position 2 keeps its width.
    for (int i : {0, 1, 3})
        Line(0, 0)->Attrs[std::size_t(i)].Width = 0;
    At(0, 0, 0);
    E.c_left(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:2") << "at the text start only leading zero-width characters are passed";
    // From 2, one step passes a and then the zero-width b, reaching 4; left from 4 passes b and a
    // back to 2.
    E.c_right(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:4") << "the zero-width b is no stop";
    E.c_left(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:2");
}

TEST_F(TInputTest, LineMovesKeepTheColumnAndSkipHiddenParagraphs) {
    Load({U"abcdef", U"hidden", U"ghijkl"});
    // The hidden flag takes effect with the ReformatAll that follows.
    Par(1)->Props.Include(paprHidden);
    E.ReformatAll();
    At(0, 0, 4);
    // CursorX keeps the column as an x position, here that of position 4, and the up and down
    // moves use it to reach position 4 again.
    E.CursorX = E.Get_lX_from_Cp(Par(0), Line(0, 0), 4);
    // Down passes the hidden paragraph 1 and lands at 2:0:4.
    E.c_down(1, false, false, false);
    EXPECT_EQ(Cursor(), "2:0:4");
    E.c_up(1, false, false, false);
    EXPECT_EQ(Cursor(), "0:0:4");
    E.c_up(1, false, false, false);
    EXPECT_EQ(Cursor(), "0:0:4") << "the first line stops the move";
}

struct TModeCase {
    const char* Name;
    TRteMoveMode Mode;
    int Par, Line, Pos;
    const char* To;
};

class ModeMoves : public TInputTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(ModeMoves, GoWhereTheModeSays) {
    const TModeCase& c = GetParam();
    // Paragraph 0 breaks after its line feed into "ab\n" and "cd", and paragraph 1 wraps as "aaaa
    // bbbb " and "cccc".
    Load({U"ab\ncd", U"aaaa bbbb cccc", U"end"});
    ASSERT_EQ(Lines(0), U"ab\n|cd");
    At(c.Par, c.Line, c.Pos);
    E.c_move(c.Mode, false);
    EXPECT_EQ(Cursor(), c.To);
}

// Line end stops before a line feed (2) but on a wrapped line's break (9). A character right from
// the end of paragraph 0 and a word left from paragraph 1's start cross the paragraph boundary in
// both directions.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeMoves,
    ::testing::Values(TModeCase{"LineEndStopsBeforeALineFeed", rtemLEnd, 0, 0, 0, "0:0:2"},
                      TModeCase{"LineEndOfAWrappedLineIsItsBreak", rtemLEnd, 1, 0, 2, "1:0:9"},
                      TModeCase{"LineEndOfTheLastLine", rtemLEnd, 2, 0, 0, "2:0:3"},
                      TModeCase{"LineStart", rtemLStart, 1, 1, 3, "1:1:0"},
                      TModeCase{"TextStart", rtemHome, 2, 0, 2, "0:0:0"},
                      TModeCase{"TextEnd", rtemEnd, 0, 0, 0, "2:0:3"},
                      TModeCase{"CharacterRightAcrossAParagraph", rtemCRight, 0, 1, 2, "1:0:0"},
                      TModeCase{"WordLeftAcrossAParagraph", rtemWLeft, 1, 0, 0, "0:1:2"}),
    [](const ::testing::TestParamInfo<TModeCase>& info) { return std::string(info.param.Name); });

TEST_F(TInputTest, SpreadsheetMovesGoToTheCellAboveAndBelow) {
    Load({U"x", U"after"});
    E.Set_Table(2, 2, nullptr);
    ASSERT_EQ(ParCount(), 6);
    // Paragraphs 0 to 3 are the cells row by row, 0 and 1 in the first row and 2 and 3 in the
    // second, and each gets abcd.
    for (int n = 0; n < 4; ++n)
        E.InsertTextAt(Par(n), 0, U"abcd", &E.ActAttr);
    E.ReformatAll();
    E.EditOptions.Include(rteSpreadsheetCursorMovement);

    // Up takes the remembered column.
    At(3, 0, 3);
    E.CursorX = E.Get_lX_from_Cp(Par(1), Line(1, 0), 1);
    E.c_up(1, false, false, true);
    EXPECT_EQ(Cursor(), "1:0:1");
    // Down keeps the place the row move chose.
    At(1, 0, 3);
    // Down from 1:0:3 reaches cell 3 at position 3, not at position 1, where CursorX was taken
    // from.
    E.CursorX = E.Get_lX_from_Cp(Par(3), Line(3, 0), 1);
    E.c_down(1, false, false, true);
    EXPECT_EQ(Cursor(), "3:0:3");
    // Without the option the next paragraph is the next cell, the first of the row below, whose
    // text ends left of the remembered column.
    E.EditOptions.Exclude(rteSpreadsheetCursorMovement);
    At(1, 0, 2);
    E.CursorX = E.Get_lX_from_Cp(Par(1), Line(1, 0), 2);
    // The remembered x lies right of cell 2's text, so the cursor goes to that text's end,
    // position 4.
    E.c_down(1, false, false, true);
    EXPECT_EQ(Cursor(), "2:0:4");
}

TEST_F(TInputTest, SelectionDraggedBackwardsIsReversed) {
    Load({U"abc", U"def"});
    At(1, 0, 2);
    // Three selecting steps from 1:0:2: to 1, to 0, and then over the paragraph break to the end
    // of abc.
    E.c_left(3, true, true);
    EXPECT_EQ(Cursor(), "0:0:3");
    EXPECT_TRUE(E.SelReversed);
    int pos = 0, len = 0;
    ASSERT_TRUE(E.GetSelPosLen(pos, len));
    // Offsets count the paragraph break as one, so the selection runs from 3 to 3 + 1 + 2 = 6.
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(len, 3);
    // Every line the selection touches carries the selected mark.
    EXPECT_TRUE(Line(0, 0)->Flags.Has(listIsSelected));
    EXPECT_TRUE(Line(1, 0)->Flags.Has(listIsSelected));

    // The cursor is first put inside the selection, so the landing places of the two modes can be
    // told apart.
    At(1, 0, 1);
    E.c_move(rtemStartOfSelection, false);
    EXPECT_EQ(Cursor(), "0:0:3") << "the start is the moving end, not the anchor";
    E.c_move(rtemEndOfSelection, false);
    EXPECT_EQ(Cursor(), "1:0:2");

    // A move back over the anchor makes it a forward selection again.
    E.c_right(4, true, true);
    EXPECT_FALSE(E.SelReversed);
    EXPECT_FALSE(Line(0, 0)->Flags.Has(listIsSelected)) << "the lines left behind lose their marks";
}

TEST_F(TInputTest, SelectionAcrossCellsBecomesACellSelection) {
    Load({U"x"});
    E.Set_Table(3, 2, nullptr);
    // Three columns and two rows give cells 0 to 2 and 3 to 5. From cell 0 to cell 4 the selection
    // covers cells 0, 1, 3 and 4, and cell 2 stays out.
    Select(0, 0, 0, 4, 0, 0);
    EXPECT_EQ(E.SelCellCount, 4) << "columns 0 and 1 of both rows";
    EXPECT_EQ(E.SelectedCellCount, E.SelCellCount);
    EXPECT_TRUE(Par(4)->Props.Has(paprIsSelected));
    EXPECT_FALSE(Par(2)->Props.Has(paprIsSelected));
    // A new anchor, without extending.
    E.Mark_Selection(Par(0), Line(0, 0), 0, false, false);
    EXPECT_EQ(E.SelCellCount, 0) << "a new anchor drops the cells";
}

TEST_F(TInputTest, IgnoreParIsTheParagraphASelectionEndsAtTheStartOf) {
    Load({U"abc", U"def", U"ghi"});
    // The selection ends at position 0 of paragraph 2, so none of that paragraph's text is in it,
    // and that paragraph comes back; ending at position 1, or inside one paragraph, gives null.
    Select(0, 0, 1, 2, 0, 0);
    EXPECT_EQ(E.IgnorePar(), Par(2));
    Select(2, 0, 0, 0, 0, 1);
    EXPECT_EQ(E.IgnorePar(), Par(2)) << "also when reversed";
    Select(0, 0, 1, 2, 0, 1);
    EXPECT_EQ(E.IgnorePar(), nullptr);
    Select(0, 0, 0, 0, 0, 2);
    EXPECT_EQ(E.IgnorePar(), nullptr);
}

TEST_F(TInputTest, NoBlockMarkingKeepsEveryMove) {
    Load({U"abc"});
    E.NoBlockMarking = true;
    // With no block marking, a selecting move still moves the cursor two places but sets no
    // selection start.
    E.c_right(2, true, true);
    EXPECT_EQ(Cursor(), "0:0:2");
    EXPECT_EQ(E.SelPar1, nullptr);
}

TEST_F(TInputTest, PageMovesGoByTheViewHeight) {
    // Sixty one-line paragraphs, far taller than the 200-unit view.
    std::vector<std::u32string> pars(60, U"line");
    Load(pars);
    E.EditOptions.Include(rteMoveCPOnPageUpDown);
    const int h = Line(0, 0)->Height;
    ASSERT_GT(h, 0);
    // With rteMoveCPOnPageUpDown the cursor itself moves by about a view: at most LogHeight, and
    // less than two line heights short of it.
    E.c_move(rtemPagDown, false);
    const int moved = E.CPLine->Y - Line(0, 0)->Y;
    EXPECT_LE(moved, E.LogHeight);
    EXPECT_GT(moved, E.LogHeight - 2 * h);
    EXPECT_GT(E.ScrollY, 0) << "the view follows the cursor";
    E.c_move(rtemPagUp, false);
    EXPECT_EQ(Cursor(), "0:0:0");
    EXPECT_EQ(E.ScrollY, 0);
    At(59, 0, 1);
    // From the last paragraph, page down has no line to go to.
    E.c_move(rtemPagDown, false);
    EXPECT_EQ(Cursor(), "59:0:1") << "nothing below the last line";
}

TEST_F(TInputTest, TopAndBottomLineOfTheView) {
    std::vector<std::u32string> pars(40, U"line");
    Load(pars);
    const int h = Line(0, 0)->Height;
    // Each paragraph is one line of height h, so scrolling by 3h puts paragraph 3 at the top of
    // the view; the top-line move keeps position 2.
    E.ScrollY = 3 * h;
    At(20, 0, 2);
    E.c_move(rtemTopLine, false);
    // Only the first five characters are compared, and they hold the whole place "3:0:2".
    EXPECT_EQ(Cursor().substr(0, 5), "3:0:2");
    E.ScrollY = 0;
    // With the view back at the top, the bottom line is the last one that ends inside the 200-unit
    // view.
    E.c_move(rtemBottomLine, false);
    const TLine* l = E.CPLine;
    EXPECT_LE(l->Y + l->Height, E.LogHeight);
    // Each paragraph holds one line, so the line after it is the next paragraph's first, and its
    // bottom, Y + h, must pass the view height.
    EXPECT_GT(l->Next ? 0 : E.CPPar->Next->FirstLine->Y + h, E.LogHeight);
}

// ---- edit fields
// -------------------------------------------------------------------------------------------

class EditFields : public TInputTest {
protected:
    void SetUp() override {
        // x «a» y «b»: two fields, tags 7 and 8.
        Load({std::u32string{U'x', RteEditFieldStart, U'a', RteEditFieldEnd, U'y', RteEditFieldStart, U'b',
                             RteEditFieldEnd}});
        TLine* l = Line(0, 0);
        // ObjectNo on a field's characters holds that field's tag.
        for (int i = 1; i <= 3; ++i)
            l->Attrs[std::size_t(i)].ObjectNo = 7;
        for (int i = 5; i <= 7; ++i)
            l->Attrs[std::size_t(i)].ObjectNo = 8;
        // Only edit fields can be changed, and the moves below keep the cursor to them.
        E.ProtectedProp.Include(ppAllExceptForEditFields);
    }
};

TEST_F(EditFields, PlacesInsideAndOutside) {
    struct {
        int Pos, Result;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 0}, {6, 1}, {7, 2}, {8, 0}};
    for (auto c : cases)
        EXPECT_EQ(E.c_PosInEditArea(Par(0), Line(0, 0), c.Pos), c.Result) << c.Pos;
}

TEST_F(EditFields, ACharacterMoveOutOfAFieldJumpsToTheNextOne) {
    At(0, 0, 3);
    // From 3, the first field's end, a step right leaves the field and jumps to 6, just inside the
    // second field.
    E.c_right(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:6");
    E.c_right(1, false, true);
    E.c_right(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:7") << "no field after the last one: the cursor stays";
    At(0, 0, 6);
    E.c_left(1, false, true);
    EXPECT_EQ(Cursor(), "0:0:3") << "back onto the previous field's end";
}

TEST_F(EditFields, AClickOutsideGoesAfterTheFirstFieldStartOfTheLine) {
    // The place asked for lies outside any field, and the cursor lands at 2, just after the first
    // field start at position 1.
    E.c_pos(1, 1, false, false);
    EXPECT_EQ(Cursor(), "0:0:2");
}

TEST_F(EditFields, LineEndAndFieldModesStayInTheField) {
    At(0, 0, 2);
    // Inside the first field, line end stops at the field end, 3, not at the line end, 8.
    E.c_move(rtemLEnd, false);
    EXPECT_EQ(Cursor(), "0:0:3");
    At(0, 0, 7);
    // From 7, the second field's end, field start gives 6 and field end gives 7.
    E.c_move(rtemFieldStart, false);
    EXPECT_EQ(Cursor(), "0:0:6");
    E.c_move(rtemFieldEnd, false);
    EXPECT_EQ(Cursor(), "0:0:7");
}

TEST_F(EditFields, NextAndPreviousFieldFromTheTextEnds) {
    // With no place given, the forward search starts at the text start and lands just inside the
    // first field, returning 1; the backward search lands at the last field's end.
    EXPECT_EQ(E.c_NextEditArea(nullptr, nullptr, 0), 1);
    EXPECT_EQ(Cursor(), "0:0:2");
    EXPECT_EQ(E.c_PrevEditArea(nullptr, nullptr, 0), 1);
    EXPECT_EQ(Cursor(), "0:0:7");
    E.SetMemoryFormat(fmPlainText);
    EXPECT_EQ(E.c_NextEditArea(nullptr, nullptr, 0), -1) << "plain text has no reachable fields";
}

// ---- hot text
// -----------------------------------------------------------------------------------------------

TEST_F(TInputTest, HotTextLightsUnderTheMouseAndGoesOutOnce) {
    // Positions 3 to 6 hold "link", and the two hooks count how often the hot style goes on and
    // off.
    Load({U"go link x", U"next"});
    for (int i = 3; i <= 6; ++i)
        Line(0, 0)->Attrs[std::size_t(i)].Style.Include(afsHyperLink);
    E.HyperlinkTextAttr->SetHotStyleIsActive(true);
    int lit = 0, out = 0, litAt = -1;
    E.ActivateHotStyleHook = [&](TAttr*, TParagraph*, TLine*, int pos) {
        ++lit;
        litAt = pos;
    };
    E.DeactivateHotStyleHook = [&] { ++out; };
    auto hot = [&] {
        std::string s;
        for (int i = 0; i < Line(0, 0)->Len; ++i)
            s += Line(0, 0)->Attrs[std::size_t(i)].Style.Has(afsHotStyle) ? 'H' : '.';
        return s;
    };

    // Pointing into the link lights every link character on the line, 3 to 6, and the hook gets
    // the pointed position, 4.
    E.ActivateHotStyle(Par(0), Line(0, 0), 4);
    EXPECT_EQ(hot(), "...HHHH..");
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(litAt, 4);
    EXPECT_EQ(E.HotPar, Par(0));
    E.ActivateHotStyle(Par(0), Line(0, 0), 5);
    EXPECT_EQ(lit, 1) << "moving within the link changes nothing";

    // Position 1 lies off the link, so the marks go and the deactivate hook runs once.
    E.ActivateHotStyle(Par(0), Line(0, 0), 1);
    EXPECT_EQ(hot(), ".........");
    EXPECT_EQ(out, 1);
    E.ActivateHotStyle(Par(0), Line(0, 0), 0);
    E.ActivateHotStyle(Par(1), Line(1, 0), 0);
    E.ActivateHotStyle(nullptr, nullptr, 0);
    EXPECT_EQ(out, 1) << "off the link it went out once";

    // The link is lit again at 3; pointing at position 2 of paragraph 1, off any link, then puts
    // it out a second time.
    E.ActivateHotStyle(Par(0), Line(0, 0), 3);
    E.ActivateHotStyle(Par(1), Line(1, 0), 2);
    EXPECT_EQ(out, 2) << "another paragraph puts the lit one out";
    EXPECT_EQ(hot(), ".........");
}

} // namespace
