// The view against its host window: scrolling and what it has repainted, the scroll bars' ranges,
// the caret, placing the cursor, selecting by numbers, pages, rows and columns, the deferred GUI
// update, typing limits and the edit-box modes.
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "../../model/store/IoTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using namespace kx::test;

namespace {

// Twenty paragraphs of one line, 13 units high each: 260 units of text in a view of 100.
class Scrolling : public TViewTest {
protected:
    // Twenty one-line paragraphs at 13 units each put the last line's top at 19 × 13 = 247 and the
    // text's height at 260, the numbers the scrolling cases below rest on.
    void SetUp() override {
        std::vector<std::u32string> pars;
        // For i from 0 to 19 this appends the letters a to t, so every paragraph has the same six
        // characters and the same height.
        for (int i = 0; i < 20; ++i)
            pars.push_back(U"line " + std::u32string(1, char32_t(U'a' + i)));
        Load(pars);
        ASSERT_EQ(E.TextHeight, 260);
        // Clears what loading sent to the host, so each test sees only the scrolls, invalidations
        // and ranges it causes itself.
        Host.Reset();
    }
};

// ---- scrolling ----------------------------------------------------------------------------------------

struct TScrollCase {
    // Becomes the generated test's name through the instantiation's last argument.
    const char* Name;
    int Start;
    bool Up; // towards the end
    // Units asked for; at either end the view may move less.
    int By;
    // Expected scroll position afterwards.
    int ScrollY;
    // None: the host is neither scrolled nor invalidated; Strip: the window's pixels are moved and
    // only the band they leave bare is invalidated; Full: nothing is moved and the whole client
    // area is invalidated.
    enum { None, Strip, Full } Repaint;
    // Checked only for Strip, in a client 200 wide and 100 high.
    TRect StripRect;
};

class ScrollRepaint : public Scrolling, public ::testing::WithParamInterface<TScrollCase> {};

TEST_P(ScrollRepaint, OnlyTheUncoveredStripIsRepainted) {
    const TScrollCase& c = GetParam();
    // Set directly, with no host call, so a case can start mid-text without an earlier scroll.
    E.ScrollY = c.Start;
    if (c.Up)
        E.scroll_up(c.By);
    else
        E.scroll_down(c.By);
    EXPECT_EQ(E.ScrollY, c.ScrollY);
    switch (c.Repaint) {
    case TScrollCase::None:
        EXPECT_TRUE(Host.Scrolls.empty());
        EXPECT_TRUE(Host.Invalidated.empty());
        break;
    case TScrollCase::Strip:
        ASSERT_EQ(Host.Scrolls.size(), 1u);
        // The content moves against the scroll: going from 0 to 16 moves it by -16.
        EXPECT_EQ(Host.Scrolls[0].Dy, c.Start - c.ScrollY);
        EXPECT_EQ(Host.Scrolls[0].Clip, Host.Client);
        ASSERT_EQ(Host.Invalidated.size(), 1u);
        EXPECT_EQ(Host.Invalidated[0], c.StripRect);
        break;
    case TScrollCase::Full:
        EXPECT_TRUE(Host.Scrolls.empty());
        ASSERT_EQ(Host.Invalidated.size(), 1u);
        EXPECT_EQ(Host.Invalidated[0], Host.Client);
        break;
    }
    // Whenever the view moved, the vertical scroll bar's range was sent again, as the last range
    // sent.
    if (c.Repaint != TScrollCase::None) {
        ASSERT_FALSE(Host.Ranges.empty());
        EXPECT_TRUE(Host.Ranges.back().Vertical);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollRepaint,
    ::testing::Values(TScrollCase{"OneLineDown", 0, true, 16, 16, TScrollCase::Strip, TRect{0, 84, 200, 100}},
                      TScrollCase{"OneLineUp", 16, false, 16, 0, TScrollCase::Strip, TRect{0, 0, 200, 16}},
                      TScrollCase{"UpLimitedAtTheTop", 10, false, 16, 0, TScrollCase::Strip,
                                  TRect{0, 0, 200, 10}},
                      TScrollCase{"NothingAboveTheTop", 0, false, 16, 0, TScrollCase::None, {}},
                      TScrollCase{"AWholeView", 0, true, 100, 100, TScrollCase::Full, {}},
                      // A far jump lands on the top of the line there (line 8 at 104).
                      TScrollCase{"FarJumpOntoALine", 0, true, 110, 104, TScrollCase::Full, {}},
                      // Beyond the end: two thirds of a view above the last line (at 247).
                      TScrollCase{"BeyondTheEnd", 0, true, 1000, 247 - 66, TScrollCase::Full, {}}),
    [](const ::testing::TestParamInfo<TScrollCase>& info) { return std::string(info.param.Name); });

TEST_F(Scrolling, NoScrollingInFixedBoxesOrWhenSwitchedOff) {
    // prNoScrolling is removed before the second call, so the edit-box mode alone must stop that
    // one.
    E.PaintMode.Include(prNoScrolling);
    E.scroll_up(16);
    E.PaintMode.Exclude(prNoScrolling);
    E.EditBoxModes = TRteEditBoxModes{rteemLimitTextHeight};
    E.scroll_up(16);
    EXPECT_EQ(E.ScrollY, 0);
    EXPECT_TRUE(Host.Scrolls.empty());
}

struct TScrollCodeCase {
    const char* Name;
    int Start;
    TScrollCode Code;
    int Pos;
    int ScrollY;
};

class ScrollCodes : public Scrolling, public ::testing::WithParamInterface<TScrollCodeCase> {};

TEST_P(ScrollCodes, Vertical) {
    E.ScrollY = GetParam().Start;
    // Pos is read only for scPosition and scTrack.
    E.VNowScroll(GetParam().Code, GetParam().Pos);
    EXPECT_EQ(E.ScrollY, GetParam().ScrollY);
}

// Lines move by 16 and pages by the view's 100; at 160 the text's end (260) already meets the
// view's bottom, so a line down does nothing, while scBottom goes to 181, the same place as
// scrolling far beyond the end.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollCodes,
                         ::testing::Values(TScrollCodeCase{"LineDown", 0, scLineDown, 0, 16},
                                           TScrollCodeCase{"LineUp", 20, scLineUp, 0, 4},
                                           TScrollCodeCase{"PageDown", 0, scPageDown, 0, 100},
                                           TScrollCodeCase{"PageUp", 150, scPageUp, 0, 50},
                                           TScrollCodeCase{"NoLineDownAtTheEnd", 160, scLineDown, 0, 160},
                                           TScrollCodeCase{"Position", 0, scPosition, 50, 50},
                                           TScrollCodeCase{"TrackBack", 120, scTrack, 30, 30},
                                           TScrollCodeCase{"Top", 120, scTop, 0, 0},
                                           TScrollCodeCase{"Bottom", 0, scBottom, 0, 181}),
                         [](const ::testing::TestParamInfo<TScrollCodeCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(Scrolling, HorizontallyWithinTheLayoutAndBothEnds) {
    // Without word wrap the lines take the page's text width, not the view's, which gives the
    // layout room to scroll sideways.
    E.WordWrap = false;
    E.UpdatePageInfo(false); // the page's text width: 565 pixels in a view of 200
    Host.Reset();
    // ScrollX turns negative as the view moves right over the layout; the band bared is on the
    // right, 184 to 200.
    E.scroll_left(16);
    EXPECT_EQ(E.ScrollX, -16);
    ASSERT_EQ(Host.Scrolls.size(), 1u);
    EXPECT_EQ(Host.Scrolls[0].Dx, -16);
    EXPECT_EQ(Host.Invalidated.back(), (TRect{184, 0, 200, 100}));
    E.HNowScroll(scBottom, 0);
    // The rightmost scroll: the layout's right edge, from its left offsets, right offset and text
    // width, less the view's logical width, negated.
    const int end = -(E.TextLeft + E.PageLeftOffset + E.TextRightOffset + E.TextWidth - E.LogWidth);
    EXPECT_EQ(E.ScrollX, end);
    E.scroll_left(16);
    EXPECT_EQ(E.ScrollX, end); // the layout's right edge stays at the view's
    E.HNowScroll(scTop, 0);
    EXPECT_EQ(E.ScrollX, 0);
    // At 0 the layout's left edge already shows, so scrolling right does nothing.
    E.scroll_right(16);
    EXPECT_EQ(E.ScrollX, 0);
}

// ---- scroll ranges --------------------------------------------------------------------------------------

struct TRangeCase {
    const char* Name;
    int TextHeight;
    int ScrollY;
    // Expected right shift that brings the range under 15 bits; position and page are shifted by
    // the same amount.
    int Shift;
};

class ScrollRanges : public Scrolling, public ::testing::WithParamInterface<TRangeCase> {};

TEST_P(ScrollRanges, FitFifteenBits) {
    const TRangeCase& c = GetParam();
    // Set straight, with no layout, to try heights far beyond the loaded text.
    E.TextHeight = c.TextHeight;
    E.ScrollY = c.ScrollY;
    const TRteScrollRange r = E.CalcVScrollRange();
    // In twips of the screen: 15 per pixel at 96 dpi.
    const long long beyond = 15LL * (c.TextHeight - 100);
    EXPECT_EQ(r.Shift, c.Shift);
    EXPECT_LT(r.Range, 1 << 15);
    EXPECT_EQ(r.Range, int(beyond >> c.Shift));
    // e.g. Tall: 15 × 50000 = 750000, and 750000 >> 7 = 5859.
    EXPECT_EQ(r.Position, int((15LL * c.ScrollY) >> c.Shift));
    // The page is the view's 100 units as 1500 twips, shifted; at shift 13 that gives 0, which is
    // raised to 1.
    EXPECT_EQ(r.Page, std::max(1500 >> c.Shift, 1));
    // Sends the range to the host, whose last recorded range must equal the computed one.
    E.DoSetVScrollRange();
    ASSERT_FALSE(Host.Ranges.empty());
    EXPECT_EQ(Host.Ranges.back().Range, r.Range);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollRanges,
                         ::testing::Values(TRangeCase{"Short", 260, 16, 0},
                                           TRangeCase{"Tall", 100000, 50000, 7},
                                           TRangeCase{"VeryTall", 10000000, 9000000, 13}),
                         [](const ::testing::TestParamInfo<TRangeCase>& info) {
                             return std::string(info.param.Name);
                         });

// ---- caret and cursor ----------------------------------------------------------------------------------

TEST_F(Scrolling, CaretAtTheCursorInInsertAndOverwriteMode) {
    E.CPPos = 1;
    // Works out the caret's place and size from CPPar, CPLine and CPPos and hands them to the
    // host.
    E.CheckCursor();
    const TLine* l = Line(0, 0);
    EXPECT_EQ(E.CursorX, 11);
    EXPECT_EQ(E.CursorWidth, 1);
    // The caret is two units taller than the base of the character under it.
    EXPECT_EQ(E.CursorHeight, l->Attrs[1].Base + 2);
    // The caret's bottom rests on the line's base line, but its top is never placed above the
    // line's top.
    EXPECT_EQ(E.CursorY, std::max(l->Y + l->Base - E.CursorHeight, l->Y));
    EXPECT_EQ(Host.CaretPos, (TPoint{11, E.CursorY}));
    EXPECT_EQ(Host.CaretSize, (TSize{1, E.CursorHeight}));
    EXPECT_TRUE(Host.CaretShown);
    // In overwrite mode the caret spans the character it would replace instead of being one pixel
    // wide.
    E.Inserting = false;
    E.CheckCursor();
    EXPECT_EQ(E.CursorWidth, 10); // the character's width
    // Scrolled, the caret moves with the view.
    E.Inserting = true;
    E.CPPar = Par(5);
    E.CPLine = Line(5, 0);
    // CursorY stays in text coordinates; only the position handed to the host is moved by the
    // scroll.
    E.ScrollY = 30;
    E.CheckCursor();
    EXPECT_EQ(Host.CaretPos.Y, E.CursorY - 30);
}

TEST_F(Scrolling, ShowCursorBringsItsLineIntoView) {
    int reportedY = -1;
    // Receives the cursor's y as seen in the view, after scrolling.
    E.OnYPosChanged = [&](TComponent*, int y) { reportedY = y; };
    // Below the view: scrolled so that the line and one more show.
    E.CPPar = Par(15);
    E.CPLine = Line(15, 0);
    E.ShowCursor();
    const TLine* l = Line(15, 0);
    EXPECT_EQ(E.ScrollY, l->Y + 2 * l->Height - 100 + 6);
    EXPECT_EQ(Host.Invalidated.back(), Host.Client);
    EXPECT_EQ(reportedY, E.CursorY - E.ScrollY);
    // A little above the view: scrolled down by the distance.
    E.CPPar = Par(9);
    E.CPLine = Line(9, 0);
    // Reset so that only the second move is checked.
    Host.Reset();
    E.ShowCursor();
    EXPECT_EQ(E.ScrollY, Line(9, 0)->Y);
    EXPECT_EQ(Host.Scrolls.size(), 1u);
    // A line taller than the view goes to the top.
    SetView(200, 10);
    E.CPPar = Par(3);
    E.CPLine = Line(3, 0);
    E.ShowCursor();
    EXPECT_EQ(E.ScrollY, Line(3, 0)->Y);
}

TEST_F(Scrolling, CursorAtAPoint) {
    E.ScrollY = 13;
    ASSERT_TRUE(E.c_pos(24, 30, true, false));
    EXPECT_EQ(E.CPPar, Par(3)); // 13 + 30 lies in the fourth line
    EXPECT_EQ(E.CPPos, 2);      // right of the second character's middle, left of the third's
    // While printing no cursor is placed from a point and the call returns false.
    E.Printing = true;
    EXPECT_FALSE(E.c_pos(0, 0, false, false));
}

TEST_F(Scrolling, BlockCursorPaintedAfterTheText) {
    E.SetCursorRect(Par(1), Line(1, 0), 2, clRed);
    EXPECT_EQ(Host.Invalidated.back(), (TRect{0, 13, 200, 26}));
    PaintAll();
    // A point inside the marked character, painted red over the text.
    EXPECT_EQ(Device.FillAt(22, 20), ToQColor(clRed));
    // A null paragraph and line take the block away again.
    E.SetCursorRect(nullptr, nullptr, 0, clRed);
    PaintAll();
    EXPECT_NE(Device.FillAt(22, 20), ToQColor(clRed));
}

// ---- selection by numbers -----------------------------------------------------------------------------

struct TSelCase {
    const char* Name;
    // Absolute position over the whole text, and number of characters.
    int Pos, Len;
    // Where the selection starts: paragraph index, line index within it and position within that
    // line.
    int AnchorPar, AnchorLine, AnchorPos;
    int EndPar, EndLine, EndPos;
};

// "ab " and "cd" as two lines of one paragraph, then "ef": positions a0 b1 _2 c3 d4 (end 5) e6 f7
// (end 8).
class SelectByPositions : public TViewTest, public ::testing::WithParamInterface<TSelCase> {
protected:
    void SetUp() override {
        // At 35 units wide "ab " fits on the first line and "cd" wraps onto a second.
        SetView(35, 100);
        Load({U"ab cd", U"ef"});
        // ParText shows line breaks as '|'.
        ASSERT_EQ(ParText(Par(0)), U"ab |cd");
        Host.Reset();
    }
};

TEST_P(SelectByPositions, EndsAndMarks) {
    const TSelCase& c = GetParam();
    // Sets both ends from absolute numbers and moves the cursor to the end.
    E.SetSelPosLen(c.Pos, c.Len);
    ASSERT_NE(E.SelPar1, nullptr);
    EXPECT_EQ(E.SelPar1, Par(c.AnchorPar));
    EXPECT_EQ(E.SelLine1, Line(c.AnchorPar, c.AnchorLine));
    EXPECT_EQ(E.SelPos1, c.AnchorPos);
    EXPECT_EQ(E.SelPar2, Par(c.EndPar));
    EXPECT_EQ(E.SelLine2, Line(c.EndPar, c.EndLine));
    EXPECT_EQ(E.SelPos2, c.EndPos);
    EXPECT_EQ(E.CPLine, E.SelLine2);
    EXPECT_EQ(E.CPPos, E.SelPos2);
    // Every line from the anchor to the end is marked, and marked for painting.
    EXPECT_TRUE(E.SelLine1->Flags.Has(listIsSelected));
    EXPECT_TRUE(E.SelLine2->Flags.Has(listIsSelected));
    EXPECT_FALSE(Host.Invalidated.empty());
    int pos = 0, len = 0;
    ASSERT_TRUE(E.GetSelPosLen(pos, len));
    EXPECT_EQ(pos, c.Pos);
    // The length is cut at the text's end, 8: from 6 with 50 only 2 remain.
    EXPECT_EQ(len, std::min(c.Len, 8 - c.Pos));
}

// Position 3 counts as the start of the second line; 7 is 'f', since paragraph 0's end takes
// position 5; 6 + 50 ends at 8, after paragraph 1's text.
INSTANTIATE_TEST_SUITE_P(Cases, SelectByPositions,
                         ::testing::Values(TSelCase{"WithinALine", 0, 2, 0, 0, 0, 0, 0, 2},
                                           // A position at a line's end moves to the start of the next line.
                                           TSelCase{"FromALinesEnd", 3, 1, 0, 1, 0, 0, 1, 1},
                                           TSelCase{"AcrossParagraphs", 4, 3, 0, 1, 1, 1, 0, 1},
                                           TSelCase{"BeyondTheText", 6, 50, 1, 0, 0, 1, 0, 2}),
                         [](const ::testing::TestParamInfo<TSelCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(SelectByPositions, LengthZeroRemovesTheSelection) {
    E.SetSelPosLen(1, 3);
    // A length of zero clears the selection just set and takes the marks off every line.
    E.SetSelPosLen(1, 0);
    int pos = 0, len = 0;
    EXPECT_FALSE(E.GetSelPosLen(pos, len));
    for (TParagraph* p = E.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            EXPECT_FALSE(l->Flags.Has(listIsSelected));
}

TEST_F(SelectByPositions, StartAndLengthGivenApart) {
    // A start alone selects nothing yet; the length given after it completes the selection from
    // that remembered start.
    E.SetSelPos(1);
    EXPECT_EQ(E.SelPar1, nullptr);
    E.SetSelLen(2);
    int pos = 0, len = 0;
    ASSERT_TRUE(E.GetSelPosLen(pos, len));
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(len, 2);
}

TEST_F(TViewTest, SelectedPages) {
    Load({U"p1", U"p2", U"p3", U"p4"});
    // Each paragraph from the second on begins a new page, so page n is paragraph n - 1.
    for (int i = 1; i < 4; ++i)
        Par(i)->Props.Include(paprNewPage);
    E.SetSelectedPages(3, 3);
    EXPECT_EQ(E.SelPar1, Par(2));
    EXPECT_EQ(E.SelPar2, Par(2));
    // The end sits after the two characters of "p3".
    EXPECT_EQ(E.SelPos2, 2);
    EXPECT_FALSE(Line(1, 0)->Flags.Has(listIsSelected));
    EXPECT_TRUE(Line(2, 0)->Flags.Has(listIsSelected));
    EXPECT_FALSE(Line(3, 0)->Flags.Has(listIsSelected));
    // The two page bounds are taken in either order.
    E.SetSelectedPages(4, 2); // reversed: pages 2 and 3
    EXPECT_EQ(E.SelPar1, Par(1));
    EXPECT_EQ(E.SelPar2, Par(2));
}

class TableSelection : public TViewTest {
protected:
    // Three rows of two cells, paragraphs 0 to 5.
    void SetUp() override {
        Load({U"x"});
        TParagraph* p = E.FirstPar;
        E.CreateTableCWidth(p, 2, 3, nullptr);
        // Lays the new cells out before anything is selected or painted.
        E.ReformatAll();
        ASSERT_TRUE(Par(5) && Par(5)->Props.Has(paprIsTable));
    }
    // Indices of the paragraphs flagged as selected, in text order.
    std::vector<int> Selected() {
        std::vector<int> s;
        int i = 0;
        for (TParagraph* p = E.FirstPar; p; p = p->Next, ++i)
            if (p->Props.Has(paprIsSelected))
                s.push_back(i);
        return s;
    }
};

TEST_F(TableSelection, RowsAndColumns) {
    // Paragraph 3 sits in the second row; with 2 the selection covers that row and the next,
    // paragraphs 2 to 5.
    E.SelectThisRow(Par(3), 2);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(E.SelCellCount, 4);
    EXPECT_EQ(E.SelPar1, Par(2));
    EXPECT_EQ(E.SelPar2, Par(5));
    // A column selection replaces the row selection: the right-hand cells 1, 3 and 5.
    E.SelectThisColumn(Par(3));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(E.SelCellCount, 3);
    EXPECT_EQ(E.SelPar1, Par(1));
    EXPECT_EQ(E.SelPar2, Par(5));
    // The selected cells are painted in the highlight colour.
    E.HighLightColor = clNavy;
    PaintAll();
    // 3 pixels into each cell from its left border and line top: cell 3 is selected, cell 2 no
    // longer is.
    EXPECT_EQ(Device.FillAt(E.ParBorderLeft(Par(3), true) + 3, Line(3, 0)->Y + 3), ToQColor(clNavy));
    EXPECT_NE(Device.FillAt(E.ParBorderLeft(Par(2), true) + 3, Line(2, 0)->Y + 3), ToQColor(clNavy));
}

// ---- GUI updates and typing limits ---------------------------------------------------------------------

TEST_F(TViewTest, OneGuiUpdatePostedUntilItIsTaken) {
    // Takes any update still pending from setup, so the count starts from nothing.
    E.TakeGuiUpdate();
    Host.Reset();
    E.UpdateGUI(1);
    // A second update while one is pending posts nothing more; the flags join, 1 | 4 = 5, and are
    // handed over when taken.
    E.UpdateGUI(4);
    EXPECT_EQ(Host.GuiPosts, 1);
    EXPECT_EQ(E.TakeGuiUpdate(), 5);
    E.UpdateGUI(8);
    EXPECT_EQ(Host.GuiPosts, 2);
    E.TakeGuiUpdate();
    // With PostGuiAlways each call posts: two more, four in all.
    E.PostGuiAlways = true;
    E.UpdateGUI(1);
    E.UpdateGUI(1);
    EXPECT_EQ(Host.GuiPosts, 4);
    E.TakeGuiUpdate();
    // While printing no update is posted.
    E.Printing = true;
    E.UpdateGUI(1);
    EXPECT_EQ(Host.GuiPosts, 4);
}

TEST(ViewWithoutHost, GuiUpdateWaitsForTheWindow) {
    TRteRTFTextPaint e;
    // With no host the update waits instead of being lost.
    e.UpdateGUI(1);
    TRecordingHost host;
    e.SetHost(&host);
    EXPECT_EQ(host.GuiPosts, 1);
    // host is declared after e and so destroyed before it, which is why it is detached first.
    e.SetHost(nullptr);
}

struct TTypeCase {
    const char* Name;
    int MaxLength, MaxParLength;
    char32_t Ch;
    // Characters counted as already on their way, besides the one typed.
    int Extra;
    bool Allowed;
};

class TypingLimits : public TViewTest, public ::testing::WithParamInterface<TTypeCase> {};

TEST_P(TypingLimits, MayTypeCharacter) {
    Load({U"abc", U"de"}); // counted as 3 + 2 + 2 + 2 = 9
    E.MaxLength = GetParam().MaxLength;
    // A limit of 0, here or in MaxLength, leaves that limit unchecked.
    E.MaxParMustLength = GetParam().MaxParLength;
    // Character 8 is backspace and 13 a paragraph break.
    EXPECT_EQ(E.MayTypeCharacter(GetParam().Ch, GetParam().Extra), GetParam().Allowed);
}

// "abc" against a paragraph limit of 3 is refused, against 4 allowed, and against 4 with one extra
// refused; the text's 9 plus one fits 10 but not 9; a break adds 2, making 11 over 10, yet counts
// nothing against the paragraph; backspace passes even with the paragraph at its limit.
INSTANTIATE_TEST_SUITE_P(Cases, TypingLimits,
                         ::testing::Values(TTypeCase{"ParagraphFull", 0, 3, U'x', 0, false},
                                           TTypeCase{"ParagraphRoom", 0, 4, U'x', 0, true},
                                           TTypeCase{"ParagraphFullWithExtra", 0, 4, U'x', 1, false},
                                           TTypeCase{"BackspaceAlways", 5, 3, 8, 0, true},
                                           TTypeCase{"BreakNotCountedInParagraph", 0, 3, 13, 0, true},
                                           TTypeCase{"TextRoom", 10, 0, U'x', 0, true},
                                           TTypeCase{"TextFull", 9, 0, U'x', 0, false},
                                           TTypeCase{"BreakNeedsTwo", 10, 0, 13, 0, false},
                                           TTypeCase{"TextFullWithExtra", 10, 0, U'x', 1, false}),
                         [](const ::testing::TestParamInfo<TTypeCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(TViewTest, OneLineBoxesHaveNoLimit) {
    Load({U"abc"});
    E.MaxLength = 1;
    // A one-line box ignores MaxLength: "abc" is already over 1.
    E.PaintMode.Include(prOneLineOnly);
    EXPECT_TRUE(E.MayTypeCharacter(U'x', 0));
}

// ---- edit boxes -----------------------------------------------------------------------------------------

TEST_F(TViewTest, BoxGrowsWithItsText) {
    E.EditBoxModes = TRteEditBoxModes{rteemAutoSizeHeight};
    Load({U"a", U"b", U"c"});
    E.UpdateEditBoxMode();
    // Three 13-unit lines plus 4 units.
    EXPECT_EQ(Host.Client.Height(), 3 * 13 + 4);
    // Refused by the box-size event, the box keeps its size.
    E.OnChangeBox = [](TComponent*, int&, int&, bool& change) { change = false; };
    // 45 characters wrap onto more lines, but the refused change keeps the old height.
    E.PutPar(0, U"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 45, nullptr);
    EXPECT_EQ(Host.Client.Height(), 3 * 13 + 4);
}

TEST_F(TViewTest, TooTallTextIsTakenBack) {
    E.EditBoxModes = TRteEditBoxModes{rteemLimitTextHeight};
    Load({U"short"});
    E.UpdateEditBoxMode();
    E.CPPos = 2;
    // Remembers the text and cursor position that a too-tall change goes back to.
    E.SaveEditBoxState();
    const std::u32string tall(200, U'x'); // eleven lines of 13 in a box of 100
    // Once laid out the paragraph is too tall, so the saved text and cursor come back.
    E.PutPar(0, tall.data(), int(tall.size()), nullptr);
    EXPECT_EQ(ParText(Par(0)), U"short");
    EXPECT_EQ(E.GetCPPosition(), 2);
    // Text that fits stays.
    E.PutPar(0, U"longer", 6, nullptr);
    EXPECT_EQ(ParText(Par(0)), U"longer");
}

class TextFlow : public TViewTest {
protected:
    void SetUp() override {
        // Registers the test reader and writer classes so "TTestRtfW" can be found by name.
        RegisterTestIoClasses();
        Saved = DefaultReaderWriter;
        // The test writer gives a short, predictable RTF stream for the flowed text.
        DefaultReaderWriter.RTFWriter = "TTestRtfW";
    }
    void TearDown() override {
        // DefaultReaderWriter is global; restoring it keeps later tests off the test writer.
        DefaultReaderWriter = Saved;
        TViewTest::TearDown();
    }
    TDefaultReaderWriter Saved;
};

TEST_F(TextFlow, OverflowLeavesForTheNextBox) {
    std::vector<std::u32string> pars;
    for (int i = 0; i < 10; ++i)
        pars.push_back(U"p" + std::u32string(1, char32_t(U'0' + i)));
    Load(pars);
    std::string flowed;
    // Copies the whole stream handed out, which holds the paragraphs that leave the box.
    E.OnTextFlowOut = [&](TComponent*, TStream& rtf) {
        flowed.resize(std::size_t(rtf.GetSize()));
        rtf.Read(flowed.data(), rtf.GetSize());
    };
    E.EditBoxModes = TRteEditBoxModes{rteemCheckTextFlow};
    // Turning the flow check on lays out and cuts the text at once.
    E.UpdateEditBoxMode();
    // Seven lines of 13 fit a box of 100: the last three paragraphs go.
    EXPECT_EQ(flowed, "{\\rtf1 p7\r\np8\r\np9}");
    // Only the seven paragraphs that fit remain.
    EXPECT_EQ(E.GetParCount(), 7);
    EXPECT_LE(E.TextHeight, 100);
}

} // namespace
