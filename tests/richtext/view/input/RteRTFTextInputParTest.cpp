// Paragraph, border, table and page changes of the editing engine: the targets they work on, the
// values clamped into narrow fields, borders closed against their neighbours, a set of changes
// from a template, table grids and definitions, and the mail-merge copy.
#include "InputTestSupport.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteList.h"

#include "platform/core/StringList.h"

#include <array>
#include <functional>

using namespace kx;
using kx::test::TInputTest;

namespace {

// K is the value the setters take as "not given": the matching field keeps its value and is not
// marked as a local override.
constexpr int K = -1000;

// Indents and spacings are kept in signed 16-bit fields, so -40000 becomes -32768 and 40000 and
// 64999 become 32767.
TEST_F(TInputTest, ValuesAreClampedToTheirFields) {
    Load({U"abc"});
    E.Set_ParIndent(false, -40000, 40000, 64999);
    EXPECT_EQ(Par(0)->IndentFirst, -32768);
    EXPECT_EQ(Par(0)->IndentLeft, 32767);
    EXPECT_EQ(Par(0)->IndentRight, 32767);
    // A first-line indent of 65000 is not clamped but skipped, so IndentFirst keeps the -32768
    // from the call before.
    E.Set_ParIndent(false, 65000, 70000, K);
    EXPECT_EQ(Par(0)->IndentFirst, -32768) << "65000 and above are ignored";
    EXPECT_EQ(Par(0)->IndentLeft, 32767);
    E.Set_ParSpacing(false, 50000, -50000, 40000, false);
    EXPECT_EQ(Par(0)->SpaceBefore, 32767);
    EXPECT_EQ(Par(0)->SpaceBetween, -32768);
    EXPECT_EQ(Par(0)->SpaceAfter, 32767);
    // With the relative flag the values are steps added to the current ones: 32767 + 10 is clamped
    // back to 32767.
    E.Set_ParSpacing(true, 10, 0, 0, false);
    EXPECT_EQ(Par(0)->SpaceBefore, 32767) << "relative steps stop at the limit too";
    // Border width and space fit in a byte; space is given in twips and stored in points, so 6000
    // / 20 = 300 is clamped to 255.
    E.Set_ParBorder(TBorderTypes{BlEnabled, BLBox}, 300, 1, 2, 3, 4, 6000);
    EXPECT_EQ(Par(0)->Border.Width, 255);
    EXPECT_EQ(Par(0)->Border.Space, 255) << "6000 twips are 300 points";
    // A width of -5 is raised to 0, and 200 twips give 200 / 20 = 10 points.
    E.Set_ParBorder(TBorderTypes{BlEnabled, BLBox}, -5, K, K, K, K, 200);
    EXPECT_EQ(Par(0)->Border.Width, 0);
    EXPECT_EQ(Par(0)->Border.Space, 10);
}

// Each case pairs one change with the undo kind it must record.
TEST_F(TInputTest, EveryChangeKindLeavesItsUndoKind) {
    Load({U"abc"});
    E.EditOptions.Include(rteActivateUndo);
    struct {
        std::function<void()> Change;
        TRteUndoKind Kind;
    } cases[] = {
        {[&] { E.Set_ParIndent(false, K, K, K); }, rteutChangeIndent},
        {[&] { E.Set_ParSpacing(false, K, K, K, false); }, rteutChangeSpacing},
        {[&] { E.Set_ParAlign(paralRight); }, rteutChangeAlignment},
        {[&] { E.Set_ParTabs(0, false); }, rteutChangeTabs},
        {[&] { E.Set_ParBorder(TBorderTypes{}, K, K, K, K, K, K); }, rteutChangeBorder},
        {[&] { E.ApplyParChanges(TParagraph{}, TRteExtParOptions{}, TRteChangeParTyp{}); },
         rteutChangeAttributes},
        {[&] { E.input(U"x"); }, rteutInput},
        {[&] { E.input(U"\b"); }, rteutDeleteText},
    };
    for (auto& c : cases) {
        // A new undo level before each change makes GetUndoKind report that change alone and not
        // one merged with the previous case.
        E.NewUndolevel();
        c.Change();
        EXPECT_EQ(E.GetUndoKind(), c.Kind) << int(c.Kind);
    }
}

// Only the indent that is given is written and marked in LocalProps; IndentLeft keeps its 100 and
// stays unmarked.
TEST_F(TInputTest, IndentsMarkTheirOverridesAndKeepWhatIsNotGiven) {
    Load({U"abc"});
    Par(0)->IndentLeft = 100;
    E.Set_ParIndent(false, K, K, 50);
    EXPECT_EQ(Par(0)->IndentLeft, 100);
    EXPECT_EQ(Par(0)->IndentRight, 50);
    EXPECT_TRUE(Par(0)->LocalProps.Has(rteseIndentRight));
    EXPECT_FALSE(Par(0)->LocalProps.Has(rteseIndentLeft));
}

// Which paragraphs a change reaches for a selection: "x" changed, "." not.
struct TTargetCase {
    const char* Name;
    // Paragraph and column of each end of the selection; the line is always the first.
    int FromPar, FromPos, ToPar, ToPos;
    // One character per paragraph, in order.
    const char* Changed;
};

class SelectionTargets : public TInputTest, public ::testing::WithParamInterface<TTargetCase> {
protected:
    // Every case works on the same three paragraphs, each with a single line.
    void SetUp() override {
        Load({U"abc", U"def", U"ghi"});
        const TTargetCase& c = GetParam();
        Select(c.FromPar, 0, c.FromPos, c.ToPar, 0, c.ToPos);
    }
    // Turns the check into a three-character pattern such as "xx." so that a whole case is
    // compared at once.
    std::string Seen(const std::function<bool(const TParagraph*)>& changed) {
        std::string s;
        for (int i = 0; i < 3; ++i)
            s += changed(Par(i)) ? 'x' : '.';
        return s;
    }
};

// Each setter is checked on its own field, so a change made by an earlier setter cannot hide the
// result of a later one. All five setters must reach the same paragraphs.
TEST_P(SelectionTargets, ParagraphChangesSkipAParagraphTheSelectionEndsAtTheStartOf) {
    const char* want = GetParam().Changed;
    E.Set_ParAlign(paralRight);
    EXPECT_EQ(Seen([](const TParagraph* p) { return p->Align == paralRight; }), want) << "alignment";
    E.Set_ParIndent(false, K, 200, K);
    EXPECT_EQ(Seen([](const TParagraph* p) { return p->IndentLeft == 200; }), want) << "indent";
    E.Set_ParSpacing(false, 60, K, K, false);
    EXPECT_EQ(Seen([](const TParagraph* p) { return p->SpaceBefore == 60; }), want) << "spacing";
    E.Set_ParTabs(TabBit(3), false);
    EXPECT_EQ(Seen([](const TParagraph* p) { return p->Tabs == TabBit(3); }), want) << "tabs";
    E.Set_ParBorder(TBorderTypes{BlEnabled, BlTop}, 20, K, K, K, K, K);
    EXPECT_EQ(Seen([](const TParagraph* p) { return p->Border.Kind.Has(BlTop); }), want) << "border";
}

// A selection ending at column 0 of the third paragraph leaves it alone, whichever end comes
// first; ending at column 1 reaches it; a selection inside one paragraph reaches only that one.
INSTANTIATE_TEST_SUITE_P(Cases, SelectionTargets,
                         ::testing::Values(TTargetCase{"EndsAtAParagraphStart", 0, 1, 2, 0, "xx."},
                                           TTargetCase{"ReversedEndsAtAParagraphStart", 2, 0, 0, 1, "xx."},
                                           TTargetCase{"EndsInsideAParagraph", 0, 1, 2, 1, "xxx"},
                                           TTargetCase{"InsideOneParagraph", 1, 0, 1, 2, ".x."}),
                         [](const ::testing::TestParamInfo<TTargetCase>& info) {
                             // The case name becomes part of the test name, so it may only hold
                             // characters that gtest accepts there.
                             return std::string(info.param.Name);
                         });

// Unlike the paragraph changes above, a cell change also reaches the cell where a character range
// ends at column 0.
TEST_F(TInputTest, CellPropertiesIncludeTheParagraphTheSelectionEndsAtTheStartOf) {
    Load({U"x"});
    E.Set_Table(3, 1, nullptr);
    E.SetSelPosLen(0, 4); // from the first cell's start to the third cell's start
    // A count of zero shows that this is a character range and not a cell selection.
    ASSERT_EQ(E.SelCellCount, 0);
    // Only the name and the format are requested, so the command "a+b" is dropped.
    E.Set_CellProp("sum", "a+b", 7, TRteSetCellProp{rtescSetName, rtescSetFormat});
    for (int i = 0; i < 3; ++i) {
        const TParObjectTable* cell = E.FindParObjectTable(Par(i));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->CellName, "sum") << i;
        EXPECT_EQ(cell->CellFormat, 7u);
        EXPECT_EQ(cell->CellCommand, "") << "not asked for";
    }
}

// Three columns and two rows give the cell paragraphs p0 to p5. The cursor is in the second cell
// of row 0, so p0 to p2 get 120 and row 1 keeps 0.
TEST_F(TInputTest, SpacingOfOneCellChangesItsWholeRow) {
    Load({U"x"});
    E.Set_Table(3, 2, nullptr);
    At(1, 0, 0);
    E.Set_ParSpacing(false, 120, K, K, false);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Par(i)->SpaceBefore, i < 3 ? 120 : 0) << i;
}

// Relative steps are added to each value: SpaceBefore 0 + 20, SpaceAfter 0 - 10. A step of 0
// leaves SpaceBetween at 40 and does not mark it.
TEST_F(TInputTest, RelativeSpacingMarksOnlyWhatChanged) {
    Load({U"abc"});
    Par(0)->SpaceBetween = 40;
    E.Set_ParSpacing(true, 20, 0, -10, true);
    EXPECT_EQ(Par(0)->SpaceBefore, 20);
    EXPECT_EQ(Par(0)->SpaceAfter, -10);
    EXPECT_EQ(Par(0)->SpaceBetween, 40);
    EXPECT_FALSE(Par(0)->LocalProps.Has(rteseSpaceBetween));
    EXPECT_FALSE(Par(0)->Props.Has(paprMultSpacing)) << "multiple is ignored when relative";
    EXPECT_TRUE(Par(0)->LocalProps.Has(rteseSpaceBefore));
    // An absolute line spacing with the multiple flag sets the paragraph property and marks the
    // multiple spacing as local.
    E.Set_ParSpacing(false, K, 240, K, true);
    EXPECT_TRUE(Par(0)->Props.Has(paprMultSpacing));
    EXPECT_TRUE(Par(0)->LocalProps.Has(rteseMultSpaceBetween));
}

// Boxes are set on p0 and p2, and p1 gets a top-only border, so it differs from both neighbours.
TEST_F(TInputTest, ADifferentBorderClosesTheBoxBeforeIt) {
    Load({U"a", U"b", U"c"});
    for (int i : {0, 2})
        Par(i)->Border.Kind = TBorderTypes{BlEnabled, BLBox};
    At(1, 0, 0);
    E.Set_ParBorder(TBorderTypes{BlEnabled, BlTop}, 10, K, K, K, K, K);
    // p0 is finished because the paragraph after it now has a different border; p2 ends the text
    // and is not marked.
    EXPECT_TRUE(Par(0)->Border.Kind.Has(BlFinish));
    EXPECT_TRUE(Par(1)->Border.Kind.Has(BlFinish)) << "the box after it differs too";
    EXPECT_FALSE(Par(2)->Border.Kind.Has(BlFinish));

    // A fresh text of two paragraphs: setting the same box on p1 continues the box of p0 instead
    // of closing it.
    Load({U"a", U"b"});
    Par(0)->Border.Kind = TBorderTypes{BlEnabled, BLBox};
    At(1, 0, 0);
    E.Set_ParBorder(TBorderTypes{BlEnabled, BLBox}, 10, K, K, K, K, K);
    EXPECT_FALSE(Par(0)->Border.Kind.Has(BlFinish)) << "the same box goes on";
    // Set_ParBorderFinish closes the box at the cursor's paragraph.
    E.Set_ParBorderFinish();
    EXPECT_TRUE(Par(1)->Border.Kind.Has(BlFinish));
}

// With 16 colours each pair of sides shares one byte: left 1 goes in the low four bits and right 2
// in the high four, giving 0x21; top 3 and bottom 4 give 0x43.
TEST_F(TInputTest, BorderColoursShareBytesInSixteenColours) {
    Load({U"a"});
    E.Use256Colors = false;
    E.Set_ParBorder(TBorderTypes{BlEnabled, BLBox}, 10, 1, 2, 3, 4, K);
    EXPECT_EQ(Par(0)->Border.ColorLeft, 0x21);
    EXPECT_EQ(Par(0)->Border.ColorTop, 0x43);
    // With 256 colours each side keeps its own full value.
    E.Use256Colors = true;
    E.Set_ParBorder(TBorderTypes{BlEnabled, BLBox}, 10, 17, 18, 19, 20, K);
    const TParBorder& b = Par(0)->Border;
    const std::array<int, 4> colors{b.ColorLeft, b.ColorRight, b.ColorTop, b.ColorBottom};
    EXPECT_EQ(colors, (std::array<int, 4>{17, 18, 19, 20}));
}

// ApplyParChanges copies from the template only the kinds listed in its third argument.
TEST_F(TInputTest, ApplyParChangesTakesOnlyTheKindsAsked) {
    Load({U"abc"});
    E.Use256Colors = true;
    TParagraph tmpl;
    tmpl.Color = 5;
    tmpl.Align = paralCenter;
    tmpl.IndentLeft = 720;
    tmpl.Props.Include(paprKeepN);
    tmpl.Border.Kind = TBorderTypes{BlTop};
    int updates = 0;
    E.OnUpdateParAttr = [&](TComponent*, TParagraph*) { ++updates; };
    TRteExtParOptions options{};
    // An extra option for the bottom side adds a visible line in colour 9.
    options[brdBottom] = {9, true, 3};
    EXPECT_TRUE(E.ApplyParChanges(tmpl, options,
                                  TRteChangeParTyp{rtechColor, rtechAlign, rtechParKeepN, rtechBrdStyle,
                                                   rtechBrdLinesVisible, rtechBrdLines}));
    const TParagraph& p = *Par(0);
    EXPECT_EQ(p.Color, 5);
    // A colour arriving with zero shading would not show, so shading is set to 100 and marked as
    // local.
    EXPECT_EQ(p.Shading, 100) << "a colour without shading shows";
    EXPECT_TRUE(p.LocalProps.Has(rteseShading));
    EXPECT_EQ(p.Align, paralCenter);
    EXPECT_EQ(p.IndentLeft, 0) << "not asked for";
    EXPECT_TRUE(p.Props.Has(paprKeepN));
    EXPECT_TRUE(p.Border.Kind.Has(BlTop));
    EXPECT_TRUE(p.Border.Kind.Has(BLBottom));
    EXPECT_TRUE(p.Border.Kind.Has(BlEnabled)) << "lines enable the border";
    EXPECT_EQ(p.Border.ColorBottom, 9);
    // The update event fires once for the single changed paragraph.
    EXPECT_EQ(updates, 1);

    // An empty template with only the border style requested leaves no lines, so the border is
    // switched off.
    TParagraph none;
    E.ApplyParChanges(none, TRteExtParOptions{}, TRteChangeParTyp{rtechBrdStyle});
    EXPECT_FALSE(Par(0)->Border.Kind.Has(BlEnabled)) << "without lines it is off";
}

// The loaded paragraph has no style, so taking style 2 clears every local override along with it.
TEST_F(TInputTest, StyleNumberDropsTheOverridesOfAParagraphWithoutStyle) {
    Load({U"abc"});
    Par(0)->LocalProps.Include(rteseAlign);
    TParagraph tmpl;
    tmpl.Style = 2;
    E.ApplyParChanges(tmpl, TRteExtParOptions{}, TRteChangeParTyp{rtechStyleNr});
    EXPECT_EQ(Par(0)->Style, 2);
    EXPECT_TRUE(Par(0)->LocalProps.Empty());
}

// Outline level n is indented by OutlineIndents[n], here 360 * n, and the first line hangs back to
// the default tab of 720.
TEST_F(TInputTest, OutlineLevelsFollowTheOutlineTable) {
    Load({U"abc"});
    E.Header()->SetTabDefault(720);
    for (int i = 0; i < 10; ++i)
        E.OutlineIndents[std::size_t(i)] = 360 * i;
    TParagraph& p = *Par(0);
    p.NumberStyle = 1;
    p.NumberLevel = 2;
    const TParagraph tmpl;
    // Level 2 becomes 3: IndentLeft = 360 * 3 = 1080 and IndentFirst = 720 - 1080 = -360.
    E.ApplyParChanges(tmpl, TRteExtParOptions{}, TRteChangeParTyp{rtechIncNumberLevel});
    EXPECT_EQ(p.NumberLevel, 3);
    EXPECT_EQ(p.IndentLeft, 1080);
    EXPECT_EQ(p.IndentFirst, 720 - 1080);
    // Going back a level reverses this: level 2, 360 * 2 = 720.
    E.ApplyParChanges(tmpl, TRteExtParOptions{}, TRteChangeParTyp{rtechDecNumberLevel});
    EXPECT_EQ(p.NumberLevel, 2);
    EXPECT_EQ(p.IndentLeft, 720);

    // At level 9 the level stays and the indent goes to the next tab stop.
    p.NumberLevel = 9;
    p.IndentLeft = 800;
    // From 800 the next multiple of the 720 tab is 1440. IndentFirst = 800 - 1440 = -640 keeps the
    // first line where it was.
    E.ApplyParChanges(tmpl, TRteExtParOptions{}, TRteChangeParTyp{rtechIncNumberLevel});
    EXPECT_EQ(p.NumberLevel, 9);
    EXPECT_EQ(p.IndentLeft, 1440);
    EXPECT_EQ(p.IndentFirst, 800 - 1440);

    // Back: never left of the margin, the first line never before it.
    p.NumberStyle = 0;
    p.NumberLevel = 0;
    p.IndentLeft = 300;
    p.IndentFirst = -300;
    // Without numbering the indent goes back one tab stop. From 300 that stop is 0, and the first
    // line's -300 is raised to 0.
    E.ApplyParChanges(tmpl, TRteExtParOptions{}, TRteChangeParTyp{rtechDecNumberLevel});
    EXPECT_EQ(p.IndentLeft, 0);
    EXPECT_EQ(p.IndentFirst, 0) << "the first line never starts before the margin";
}

// The setter locks the header while it changes it, so an all-K call must still release the lock.
TEST_F(TInputTest, PageSizeKeepsWhatIsNotGiven) {
    Load({U"abc"});
    TTextHeader& h = *E.Header();
    const int width = h.GetPageWidth(), top = h.GetTopMargin();
    E.Set_PageSize(K, K, K, K, K, K);
    EXPECT_EQ(h.GetPageWidth(), width);
    EXPECT_FALSE(h.UpdateLocked) << "the header update still ends";
    // Left margin, bottom margin and page width are given; the top margin keeps its earlier value.
    E.Set_PageSize(700, K, K, 800, 11000, K);
    EXPECT_EQ(h.GetLeftMargin(), 700);
    EXPECT_EQ(h.GetBottomMargin(), 800);
    EXPECT_EQ(h.GetPageWidth(), 11000);
    EXPECT_EQ(h.GetTopMargin(), top);
}

// The text paragraph becomes the first cell of a 4 x 2 grid. The eight cells, one new paragraph
// after the table and "after" give 10 paragraphs.
TEST_F(TInputTest, SetTableMakesAGridOfEqualShares) {
    Load({U"text", U"after"});
    Par(0)->IndentLeft = 100;
    Par(0)->IndentRight = 200;
    E.Set_Table(4, 2, nullptr);
    ASSERT_EQ(ParCount(), 10);
    const int table = E.TableList->LastNumber();
    std::string name;
    std::array<std::int32_t, 3> data{};
    ASSERT_TRUE(E.TableList->Get(name, data.data(), table));
    // The table entry takes the paragraph's left indent 100 and right indent 200.
    EXPECT_EQ(data, (std::array<std::int32_t, 3>{100, 200, 16}));
    for (int i = 0; i < 8; ++i) {
        const TParagraph* p = Par(i);
        const TParObjectTable* cell = E.FindParObjectTable(p);
        ASSERT_TRUE(p->Props.Has(paprIsTable)) << i;
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->CellWidthShare, 63) << i;
        EXPECT_EQ(cell->TableNumber, table);
        // paprIsRightPar marks a cell with a left neighbour and paprIsLeftPar one with a right
        // neighbour, so the first column has no right mark and the last has no left mark.
        EXPECT_EQ(p->Props.Has(paprIsRightPar), i % 4 != 0) << i;
        EXPECT_EQ(p->Props.Has(paprIsLeftPar), i % 4 != 3) << i;
        EXPECT_TRUE(p->Border.Kind.Has(BLBox));
    }
    EXPECT_EQ(E.GetParLength(Par(0)), 4) << "the text stays in the first cell";
    EXPECT_FALSE(Par(8)->Props.Has(paprIsTable));
    EXPECT_EQ(Cursor(), "8:0:0") << "after the table";

    // A table cannot be made inside a table; the paragraph count stays at 10.
    At(0, 0, 0);
    E.Set_Table(2, 2, nullptr);
    EXPECT_EQ(ParCount(), 10) << "nothing inside a table";

    Load({U"x"});
    const int widths[] = {55, 200};
    // The widths array gives each cell its share directly, and this variant draws no box.
    E.Set_TableWithoutLines(2, 1, widths);
    EXPECT_EQ(E.FindParObjectTable(Par(1))->CellWidthShare, 200);
    EXPECT_FALSE(Par(0)->Border.Kind.Has(BLBox));
}

// p0 and p1 are cells of the first table, p2 is the empty paragraph after it and p3 is "y", which
// becomes the second table.
TEST_F(TInputTest, RowsBecomeOneTable) {
    Load({U"x", U"y"});
    E.Set_Table(2, 1, nullptr);
    const int first = E.TableList->LastNumber();
    At(3, 0, 0); // y
    E.Set_Table(2, 1, nullptr);
    const int second = E.TableList->LastNumber();
    E.ModifyTable(first, "Keep", 1, 2, 16);
    int moves = 0;
    E.CursorMovedHook = [&](TRteRTFTextInput*) { ++moves; };
    E.SetSelPosLen(0, 1000);
    // The name "KeepOldValue" leaves the stored name as it is, 50 replaces the first value and K
    // keeps the second.
    E.Set_SameTableForCells("KeepOldValue", 50, K);
    std::string name;
    std::array<std::int32_t, 3> data{};
    ASSERT_TRUE(E.TableList->Get(name, data.data(), first));
    EXPECT_EQ(name, "Keep");
    EXPECT_EQ(data[0], 50);
    EXPECT_EQ(data[1], 2);
    // The plain paragraph p2 separates the two tables, so the second one keeps its own number.
    EXPECT_EQ(E.FindParObjectTable(Par(3))->TableNumber, second)
        << "a text paragraph between: a table of its own";
    EXPECT_TRUE(E.CellTableChanged);
    // The cursor-moved hook fires once for the whole change.
    EXPECT_EQ(moves, 1);

    // The test expects the second table to take the new right value 900.
    E.Set_TableLeftRight(true, K, 900);
    ASSERT_TRUE(E.TableList->Get(name, data.data(), second));
    EXPECT_EQ(data[1], 900);
}

TEST_F(TInputTest, AdjacentRowsTakeTheFirstRowsTable) {
    Load({U"x"});
    E.Set_Table(2, 2, nullptr);
    const int table = E.TableList->LastNumber();
    // The second row is given another table number, as if it came from a separate table.
    E.FindParObjectTable(Par(2))->TableNumber = 99;
    E.FindParObjectTable(Par(3))->TableNumber = 99;
    E.SetSelPosLen(0, 9);
    // Adjacent rows are joined under the number of the first row, and the name goes to that table.
    E.Set_SameTableForCells("joined", K, K);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(E.FindParObjectTable(Par(i))->TableNumber, table) << i;
    EXPECT_EQ(E.TableList->GetString(table), "joined");
}

// A paragraph merged from another editor keeps its format, and its style is looked up by name in
// the target.
TEST_F(TInputTest, MergeCopiesParagraphsAndCharactersWithTheirFormat) {
    TRteRTFTextInput source;
    test::LoadPars(source, {U"src"});
    TParagraph* from = source.FirstPar;
    from->Align = paralRight;
    from->IndentLeft = 500;
    from->Props.Include(paprNewPage);
    source.ParStyleNames->Add("heading");
    from->Style = 1;
    Load({U"top"});
    TRteRTFTextMergeParam param;
    E.mrgInputParagraph(param, from, &source, TRteMergeParFlags{}, nullptr);
    ASSERT_EQ(ParCount(), 2);
    EXPECT_EQ(Par(1)->Align, paralRight);
    EXPECT_EQ(Par(1)->IndentLeft, 500);
    // A new-page flag is copied only when a page break is pending, and none is pending here.
    EXPECT_FALSE(Par(1)->Props.Has(paprNewPage)) << "no page break pending";
    // Style numbers start at 1, so the target's list index of "heading" plus 1 is expected.
    EXPECT_EQ(Par(1)->Style, E.ParStyleNames->IndexOf("heading") + 1);
    EXPECT_GT(param.AvailWidth, 0);
    // mrgCheckSize must allow each character before mrgInputChar takes it with its source
    // attribute.
    for (int i = 0; i < from->FirstLine->Len; ++i) {
        ASSERT_TRUE(E.mrgCheckSize(param, from->FirstLine, i));
        E.mrgInputChar(&source, param, from->FirstLine->Attrs[std::size_t(i)],
                       from->FirstLine->Chars[std::size_t(i)]);
    }
    EXPECT_EQ(Lines(1), U"src");
    EXPECT_EQ(Cursor(), "1:0:3");
    EXPECT_GT(param.X, 0);
    // With an available height of 1 not even the first character fits.
    param.AvailHeight = 1;
    EXPECT_FALSE(E.mrgCheckSize(param, from->FirstLine, 0)) << "no room left below";
}

// Merged cells of one source table must land in a single new target table.
TEST_F(TInputTest, MergeMapsEachSourceTableOnce) {
    TRteRTFTextInput source;
    test::LoadPars(source, {U"x"});
    source.CPPar = source.FirstPar;
    source.CPLine = source.FirstPar->FirstLine;
    source.Set_Table(2, 1, nullptr);
    Load({U"top"});
    const int before = E.TableList->Count();
    TRteRTFTextMergeParam param;
    // The first cell creates the table and caches its number in MergeTableCache; the second cell
    // reuses that number.
    E.mrgInputParagraph(param, source.FirstPar, &source, TRteMergeParFlags{}, nullptr);
    E.mrgInputParagraph(param, source.FirstPar->Next, &source, TRteMergeParFlags{}, nullptr);
    EXPECT_EQ(E.TableList->Count(), before + 1);
    EXPECT_EQ(E.FindParObjectTable(Par(1))->TableNumber, E.FindParObjectTable(Par(2))->TableNumber);
    EXPECT_EQ(E.MergeTableCache, E.FindParObjectTable(Par(1))->TableNumber);
    // Clear resets the cache to -1 so that a later merge starts a new table.
    E.Clear();
    EXPECT_EQ(E.MergeTableCache, -1);
}

} // namespace
