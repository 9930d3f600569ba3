// Typing and deleting in the editing engine: runs of characters laid out once, Enter, form feeds,
// Backspace and Delete at paragraph and line ends, hidden and protected text, edit fields, special
// characters, and deleting selections across paragraphs and tables.
#include "InputTestSupport.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteList.h"
#include "richtext/view/control/RteCustomRichText.h"

#include "platform/core/Exception.h"

using namespace kx;
using kx::test::CheckStore;
using kx::test::ParText;
using kx::test::TInputTest;

namespace {

// A string given to input is inserted whole and the paragraph is laid out once.
TEST_F(TInputTest, ARunOfCharactersIsLaidOutOnce) {
    Load({U"ab"});
    int layouts = 0;
    // Every layout of a paragraph renews its spelling marks, through this event.
    E.OnWordCheck = [](TComponent*, const std::u32string&, std::uint8_t(&)[8], std::uint8_t& r) { r = 1; };
    // Counts the layouts through the per-paragraph spelling event.
    E.OnSpellcheckPar = [&](TComponent*, TParagraph*) { ++layouts; };
    At(0, 0, 1);
    E.input(U"xyz");
    EXPECT_EQ(Lines(0), U"axyzb");
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(Cursor(), "0:0:4");
    layouts = 0;
    // One call per character lays out the paragraph each time, three times in all.
    for (char32_t c : std::u32string(U"123"))
        E.input(std::u32string(1, c));
    EXPECT_EQ(layouts, 3);
    EXPECT_EQ(Lines(0), U"axyz123b");
}

// The line width fits "aaaa bbbb " but not the "c", so the "c" wraps; Lines shows the wrap as '|'.
TEST_F(TInputTest, TypingWrapsAndKeepsTheCursorBehindTheCharacter) {
    Load({U"aaaa bbbb"});
    At(0, 0, 9);
    E.input(U" c");
    EXPECT_EQ(Lines(0), U"aaaa bbbb |c");
    EXPECT_EQ(Cursor(), "0:1:1");
}

// In overwrite mode X and Y replace "b" and "c", and Z goes past the end and is added.
TEST_F(TInputTest, OverwritingReplacesTheCharacter) {
    Load({U"abc"});
    E.Inserting = false;
    At(0, 0, 1);
    E.input(U"XYZ");
    EXPECT_EQ(Lines(0), U"aXYZ");
}

// The second half keeps the format, and the paragraph numbers after the split are renumbered.
TEST_F(TInputTest, EnterSplitsTheParagraph) {
    Load({U"abcd", U"next"});
    Par(0)->Align = paralCenter;
    At(0, 0, 2);
    E.input(U"\r");
    EXPECT_EQ(Text(), U"ab/cd/next");
    EXPECT_EQ(Cursor(), "1:0:0");
    EXPECT_EQ(Par(1)->Align, paralCenter) << "the second half keeps the format";
    EXPECT_EQ(Par(1)->ParNumber, 1);
    EXPECT_EQ(Par(2)->ParNumber, 2);
}

// At the text start Enter puts an empty paragraph above instead of splitting the text. The new
// paragraph copies the format and becomes FirstPar, which the event receives.
TEST_F(TInputTest, EnterAtTheTextStartInsertsAnEmptyParagraphAbove) {
    Load({U"abc"});
    Par(0)->IndentLeft = 300;
    int created = 0;
    E.OnNewParCreatedEvent = [&](TComponent*, TParagraph* p) {
        ++created;
        EXPECT_EQ(p, E.FirstPar);
    };
    E.input(U"\r");
    EXPECT_EQ(Text(), U"/abc");
    EXPECT_EQ(Cursor(), "1:0:0") << "the cursor stays in front of the old text";
    EXPECT_EQ(Par(0)->IndentLeft, 300);
    EXPECT_EQ(created, 1);
}

// Inside a cell, Enter puts a line feed into the same paragraph, and the line then breaks after
// it.
TEST_F(TInputTest, EnterInACellBreaksTheLineInstead) {
    Load({U"x"});
    E.Set_Table(2, 1, nullptr);
    const int pars = ParCount();
    At(0, 0, 1);
    E.input(U"\ry");
    EXPECT_EQ(ParCount(), pars);
    EXPECT_EQ(Lines(0), U"x\n|y");
}

// The cursor is in the second cell, yet the flag toggles on p0, the row's first cell; no paragraph
// is added.
TEST_F(TInputTest, FormFeedsBreakPagesAsTheirPlaceSays) {
    // In a table the row's first cell toggles its page break.
    Load({U"x"});
    E.Set_Table(2, 1, nullptr);
    At(1, 0, 0);
    const int pars = ParCount();
    E.input(U"\f");
    EXPECT_TRUE(Par(0)->Props.Has(paprNewPage));
    EXPECT_EQ(ParCount(), pars);
    E.input(U"\f");
    EXPECT_FALSE(Par(0)->Props.Has(paprNewPage));

    // Elsewhere it ends the paragraph and the new one starts a page.
    Load({U"abcd"});
    At(0, 0, 2);
    E.input(U"\f");
    EXPECT_EQ(Text(), U"ab/cd");
    EXPECT_TRUE(Par(1)->Props.Has(paprNewPage));
    EXPECT_EQ(Cursor(), "1:0:0");

    // At the start of a paragraph that starts a page, a blank comes first.
    E.input(U"\f");
    EXPECT_EQ(Text(), U"ab/ /cd");
    EXPECT_TRUE(Par(2)->Props.Has(paprNewPage));
    EXPECT_EQ(Cursor(), "2:0:0");
}

// The first Backspace removes only the numbering; the paragraph stays.
TEST_F(TInputTest, BackspaceOnAnEmptyNumberedParagraphTakesTheNumberAway) {
    Load({U"a", U""});
    Par(1)->NumberStyle = 1;
    At(1, 0, 0);
    E.input(U"\b");
    EXPECT_EQ(ParCount(), 2) << "no join";
    EXPECT_EQ(Par(1)->NumberStyle, 0);
    E.input(U"\b");
    EXPECT_EQ(Text(), U"a") << "the next Backspace joins";
    EXPECT_EQ(Cursor(), "0:0:1");
}

// The lines are "aaaa bbbb |cccc". Backspace at the start of "cccc" deletes the space that ended
// the line above, the text rewraps, and the cursor sits at offset 9, between "bbbb" and "cccc".
TEST_F(TInputTest, BackspaceAtAWrappedLineStartRemovesTheBreakCharacter) {
    Load({U"aaaa bbbb cccc"});
    At(0, 1, 0);
    E.input(U"\b");
    EXPECT_EQ(Lines(0), U"aaaa |bbbbcccc");
    EXPECT_EQ(E.GetCpPosition(), 9);
}

// Backspace at a paragraph start joins it to the one before, and Delete at a paragraph end joins
// the next one. At either end of the text they do nothing.
TEST_F(TInputTest, BackspaceAndDeleteJoinParagraphs) {
    Load({U"ab", U"cd", U"ef"});
    At(1, 0, 0);
    E.input(U"\b");
    EXPECT_EQ(Text(), U"abcd/ef");
    EXPECT_EQ(Cursor(), "0:0:2");
    At(0, 0, 4);
    E.input(U"\x7f");
    EXPECT_EQ(Text(), U"abcdef");
    EXPECT_EQ(Cursor(), "0:0:4");
    At(0, 0, 6);
    E.input(U"\x7f");
    EXPECT_EQ(Text(), U"abcdef") << "the text end";
    At(0, 0, 0);
    E.input(U"\b");
    EXPECT_EQ(Text(), U"abcdef") << "the text start";
}

// The empty paragraph is removed rather than joined, and the cursor lands at the start of "cd",
// now the second paragraph.
TEST_F(TInputTest, DeleteInAnEmptyParagraphTakesTheNextOnesPlace) {
    Load({U"ab", U"", U"cd"});
    At(1, 0, 0);
    E.input(U"\x7f");
    EXPECT_EQ(Text(), U"ab/cd");
    EXPECT_EQ(Cursor(), "1:0:0");
}

// The only paragraph cannot be removed, so Delete clears its border, shading, colour, numbering,
// tabs and properties instead, with one update event.
TEST_F(TInputTest, DeleteInTheOnlyEmptyParagraphResetsItsFormat) {
    Load({U""});
    TParagraph& p = *Par(0);
    p.Border.Kind = TBorderTypes{BlEnabled, BLBox};
    p.Shading = 50;
    p.Color = 3;
    p.NumberStyle = 1;
    p.NumberLevel = 2;
    p.Tabs = 5;
    p.Props.Include(paprKeep);
    int updates = 0;
    E.OnUpdateParAttr = [&](TComponent*, TParagraph*) { ++updates; };
    E.input(U"\x7f");
    EXPECT_TRUE(p.Border.Kind.Empty());
    EXPECT_EQ(p.Shading + p.Color + p.NumberStyle + p.NumberLevel, 0);
    EXPECT_EQ(p.Tabs, 0u);
    EXPECT_FALSE(p.Props.Has(paprKeep));
    EXPECT_EQ(updates, 1);
}

// With a hidden current attribute typed characters are dropped, but insertion by the control
// itself still goes through.
TEST_F(TInputTest, HiddenCurrentAttributeDropsTypedCharacters) {
    Load({U"ab"});
    At(0, 0, 1);
    E.ActAttr.Style.Include(afsHidden);
    E.input(U"xy");
    EXPECT_EQ(Lines(0), U"ab");
    E.ProgrammaticInsert = true;
    E.input(U"xy");
    EXPECT_EQ(Lines(0), U"axyb") << "the control's own insertion is not typing";
}

// Typing, paragraph changes and table creation are all refused.
TEST_F(TInputTest, ReadOnlyRefusesEveryChange) {
    Load({U"ab"});
    E.ReadOnly = true;
    E.input(U"x\r\b");
    E.Set_ParAlign(paralRight);
    E.Set_Table(2, 2, nullptr);
    EXPECT_EQ(Text(), U"ab");
    EXPECT_EQ(Par(0)->Align, paralLeft);
}

// ---- protected text
// ------------------------------------------------------------------------------------------

class Protected : public TInputTest {
protected:
    // Columns 2 to 5, "[pp]", carry the protected style, which has an effect only while
    // ProtectedProp includes ppProtected.
    void SetUp() override {
        Load({U"ab[pp]cd"});
        for (int i = 2; i <= 5; ++i)
            Line(0, 0)->Attrs[std::size_t(i)].Style.Include(afsProtected);
        E.ProtectedProp.Include(ppProtected);
    }
};

TEST_F(Protected, KeysNeverRemoveIt) {
    struct {
        int At;
        const char32_t* Keys;
    } cases[] = {{2, U"\x7f"}, {4, U"\x7f\x7f"}, {6, U"\b"}, {5, U"\b\b"}};
    for (auto c : cases) {
        At(0, 0, c.At);
        E.input(c.Keys);
        EXPECT_EQ(Lines(0), U"ab[pp]cd") << c.At;
    }
}

// A character typed inside the run is not inserted, and the cursor moves one place on, to 4.
TEST_F(Protected, TypingStepsOverIt) {
    At(0, 0, 3);
    E.input(U"x");
    EXPECT_EQ(Lines(0), U"ab[pp]cd");
    EXPECT_EQ(Cursor(), "0:0:4");
}

// The range 0 to 4 cuts into the run. Nothing is removed, the cursor goes to the first protected
// character, and the event fires once.
TEST_F(Protected, ASelectionCuttingIntoItRemovesNothing) {
    int told = 0;
    E.OnProtectedChange = [&](TRteRTFText*, const std::u32string&, int) { ++told; };
    Select(0, 0, 0, 0, 0, 4);
    EXPECT_EQ(E.DeleteSelection(), 0);
    EXPECT_EQ(Lines(0), U"ab[pp]cd");
    EXPECT_EQ(Cursor(), "0:0:2") << "on the first protected character";
    EXPECT_EQ(told, 1);
}

// The range 1 to 7, "b[pp]c", holds the whole run. It is kept only with ppProtectSelectedTextToo;
// otherwise "b[pp]c" goes and DeleteSelection returns 1.
TEST_F(Protected, AWhollySelectedRunGoesUnlessSelectedTextIsProtectedToo) {
    E.ProtectedProp.Include(ppProtectSelectedTextToo);
    Select(0, 0, 1, 0, 0, 7);
    EXPECT_EQ(E.DeleteSelection(), 0);
    EXPECT_EQ(Lines(0), U"ab[pp]cd");
    E.ProtectedProp.Exclude(ppProtectSelectedTextToo);
    Select(0, 0, 1, 0, 0, 7);
    EXPECT_EQ(E.DeleteSelection(), 1);
    EXPECT_EQ(Lines(0), U"ad");
}

// ---- edit fields ------------------------------------------------------------------------------------------

TEST_F(TInputTest, EditFieldsTakeTypedTextAndKeepTheirMarkers) {
    // "x", a field start, "a", a field end and "y"; the field and its markers carry object 7.
    Load({std::u32string{U'x', RteEditFieldStart, U'a', RteEditFieldEnd, U'y'}});
    for (int i = 1; i <= 3; ++i)
        Line(0, 0)->Attrs[std::size_t(i)].ObjectNo = 7;
    // With this option only the text inside an edit field can be changed.
    E.ProtectedProp.Include(ppAllExceptForEditFields);
    const std::u32string before = Lines(0);
    At(0, 0, 2);
    E.input(U"\b");
    // A Backspace at column 2 would remove the start marker, and a Delete at column 3 the end
    // marker.
    EXPECT_EQ(Lines(0), before) << "Backspace after a field start";
    At(0, 0, 3);
    E.input(U"\x7f");
    EXPECT_EQ(Lines(0), before) << "Delete before a field end";
    E.input(std::u32string{RteEditFieldStart, RteEditFieldEnd});
    EXPECT_EQ(Lines(0), before) << "markers cannot be typed";
    At(0, 0, 0);
    E.input(U"q");
    EXPECT_EQ(Lines(0), before) << "outside a field";
    At(0, 0, 3);
    // Column 3 lies between "a" and the end marker. The typed "q" goes inside the field, marked
    // automatic and carrying the field's object number.
    E.input(U"q");
    const TAttr& a = Line(0, 0)->Attrs[3];
    EXPECT_EQ(Line(0, 0)->Chars[3], U'q');
    EXPECT_TRUE(a.Style.Has(afsAutomatic));
    EXPECT_EQ(a.ObjectNo, 7);
}

// ---- special characters --------------------------------------------------------------------------------

TEST_F(TInputTest, InsertPointsAndFootnotesCarryTheirReference) {
    Load({U"ab"});
    At(0, 0, 1);
    // The marker "#" is inserted with the text "auto" after it. The marker carries the tag, the
    // text is marked automatic, and the current attribute is reset afterwards.
    const int tag = E.SetInsertPoint(U'#', 0, U"auto", "Name", "cmd");
    EXPECT_GT(tag, 0);
    EXPECT_EQ(E.InsertPointList->GetString(tag), "Name");
    EXPECT_EQ(Text(), U"a#autob");
    TLine* l = Line(0, 0);
    EXPECT_TRUE(l->Attrs[1].Style.Has(afsIsInsertpoint));
    EXPECT_EQ(l->Attrs[1].ObjectNo, tag);
    EXPECT_TRUE(l->Attrs[3].Style.Has(afsAutomatic));
    EXPECT_FALSE(l->Attrs[3].Style.Has(afsIsInsertpoint));
    EXPECT_FALSE(E.ActAttr.Style.Has(afsIsInsertpoint));
    EXPECT_EQ(E.ActAttr.ObjectNo, 0);
    // The test expects "name" to find the tag stored under "Name".
    EXPECT_EQ(E.SetInsertPoint(U'#', 0, U"", "name", ""), tag) << "a known name keeps its tag";

    // An insert point with an empty name throws.
    EXPECT_THROW(E.SetInsertPoint(U'#', 0, U"", "", ""), Exception);

    At(0, 0, 0);
    // The footnote character carries the footnote's number, and the current attribute does not
    // keep the footnote style.
    TFootnote* f = E.SetFootnote(U'*', 1, "note");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Line(0, 0)->Chars[0], U'*');
    EXPECT_TRUE(Line(0, 0)->Attrs[0].Style.Has(afsIsFootnote));
    EXPECT_EQ(Line(0, 0)->Attrs[0].ObjectNo, f->Number);
    EXPECT_FALSE(E.ActAttr.Style.Has(afsIsFootnote));
}

// ---- deleting the selection
// --------------------------------------------------------------------------------

TEST_F(TInputTest, DeletingASelectionAcrossParagraphsJoinsThem) {
    Load({U"abc", U"def", U"ghi"});
    // The ends are given in reverse order, from p2 column 1 to p0 column 1, so "a" and "hi" remain
    // and are joined.
    Select(2, 0, 1, 0, 0, 1);
    EXPECT_EQ(E.DeleteSelection(), 1);
    EXPECT_EQ(Text(), U"ahi");
    EXPECT_EQ(Cursor(), "0:0:1");
    // Deleting also clears the selection and the selected flags of the lines.
    EXPECT_EQ(E.SelPar1, nullptr);
    EXPECT_FALSE(Line(0, 0)->Flags.Has(listIsSelected));
    EXPECT_EQ(E.DeleteSelection(), 0) << "nothing selected";
}

TEST_F(TInputTest, DeletingFromAParagraphStartToAnotherTakesTheSecondsFormat) {
    Load({U"abc", U"def"});
    Par(1)->Align = paralRight;
    Par(1)->IndentLeft = 360;
    Par(0)->Attr.Style.Include(afsBold);
    // From the start of p0 to the start of p1: all of p0 goes, and p1 remains with its own format,
    // without p0's bold.
    Select(0, 0, 0, 1, 0, 0);
    E.DeleteSelection();
    EXPECT_EQ(Text(), U"def");
    EXPECT_EQ(Par(0)->Align, paralRight);
    EXPECT_EQ(Par(0)->IndentLeft, 360);
    EXPECT_FALSE(Par(0)->Attr.Style.Has(afsBold));

    Load({U"abc", U"def"});
    Par(1)->Align = paralRight;
    // Ending at column 1 of p1 keeps p0, with its format, and appends "ef" to it.
    Select(0, 0, 0, 1, 0, 1);
    E.DeleteSelection();
    EXPECT_EQ(Text(), U"ef");
    EXPECT_EQ(Par(0)->Align, paralLeft) << "a selection ending inside keeps the first paragraph's format";
}

TEST_F(TInputTest, TypingReplacesTheSelection) {
    Load({U"abcd"});
    Select(0, 0, 1, 0, 0, 3);
    E.input(U"X");
    EXPECT_EQ(Lines(0), U"aXd");
}

// A text, a 2 x 3 table of cells "r0c0" ... and a text after it.
class TableDeletion : public TInputTest {
protected:
    // The table is made at "x" with two columns and three rows.
    void SetUp() override {
        Load({U"top", U"x", U"end"});
        At(1, 0, 0);
        E.Set_Table(2, 3, nullptr);
        // p0 top, p1..p6 cells, p7 the paragraph after the table, p8 end.
        ASSERT_EQ(ParCount(), 9);
        const char32_t* names[] = {U"a0", U"b0", U"a1", U"b1", U"a2", U"b2"};
        TLine* l = Line(1, 0);
        // Clears the "x" that the first cell took over, so that each cell then holds only its
        // name.
        E.SetBufferAt(Par(1), l, 0, l->Len, nullptr, 0, nullptr);
        for (int i = 0; i < 6; ++i)
            E.InsertTextAt(Par(1 + i), 0, names[i], &E.ActAttr);
        // Direct buffer edits do not lay out the text, so everything is laid out before the tests
        // select by line.
        E.ReformatAll();
    }
    // The cells in text order with their row marks: "a0>" has a right neighbour, "<b0" a left one.
    std::u32string Cells() {
        std::u32string s;
        for (TParagraph* p = E.FirstPar; p; p = p->Next) {
            if (!p->Props.Has(paprIsTable))
                continue;
            if (!s.empty())
                s += U' ';
            if (p->Props.Has(paprIsRightPar))
                s += U'<';
            s += ParText(p);
            if (p->Props.Has(paprIsLeftPar))
                s += U'>';
        }
        return s;
    }
};

// Only "op" and the "a" of a0 are deleted; every cell stays, and so does the paragraph count.
TEST_F(TableDeletion, PartlySelectedRowsStayWhole) {
    // From the top text into the first cell: no cell joins the paragraph.
    Select(0, 0, 1, 1, 0, 1);
    E.DeleteSelection();
    EXPECT_EQ(Cells(), U"0> <b0 a1> <b1 a2> <b2");
    EXPECT_EQ(Lines(0), U"t");
    EXPECT_EQ(ParCount(), 9);
}

// The selection ends at column 1 of a2. Rows 0 and 1 are removed whole and row 2 only loses its
// "a", giving 9 - 4 = 5 paragraphs.
TEST_F(TableDeletion, WhollySelectedRowsGo) {
    // From the top text into row 2: rows 0 and 1 go, row 2 keeps its cells.
    Select(0, 0, 1, 5, 0, 1);
    E.DeleteSelection();
    EXPECT_EQ(Cells(), U"2> <b2");
    EXPECT_EQ(Lines(0), U"t");
    EXPECT_EQ(ParCount(), 5);
}

TEST_F(TableDeletion, ACharacterRangeBetweenRowsKeepsTheirCells) {
    // From inside row 0 to inside row 2 by position (not a cell selection): row 1 goes.
    E.SetSelPosLen(8, 9);
    ASSERT_EQ(E.SelCellCount, 0);
    E.DeleteSelection();
    EXPECT_EQ(Cells(), U"a0> <b 2> <b2");
    EXPECT_EQ(ParCount(), 7);
}

TEST_F(TableDeletion, ASelectionCoveringTheWholeTableJoinsTheTexts) {
    // From column 2 of "top" to column 1 of "end". All cells go, "to" and "nd" are joined, and the
    // border of the cells is not carried over.
    Select(0, 0, 2, 8, 0, 1);
    E.DeleteSelection();
    EXPECT_EQ(Cells(), U"");
    EXPECT_EQ(Text(), U"tond");
    EXPECT_TRUE(Par(0)->Border.Kind.Empty());
}

TEST_F(TableDeletion, FromInsideTheTableToTheTextAfterIt) {
    // From column 1 of b1 to column 1 of "end": row 2 and the paragraph after the table go, b1
    // keeps "b", and "nd" stays a paragraph of its own.
    Select(4, 0, 1, 8, 0, 1);
    E.DeleteSelection();
    EXPECT_EQ(Cells(), U"a0> <b0 a1> <b");
    EXPECT_EQ(ParCount(), 6);
    EXPECT_EQ(Lines(5), U"nd") << "the text after the table keeps its own paragraph";
}

TEST_F(TableDeletion, SelectedCellsLoseTheirTextOnly) {
    // From b0 to a2 the selection covers cells of every row and both columns, so all six are
    // selected.
    Select(2, 0, 1, 5, 0, 1);
    ASSERT_EQ(E.SelCellCount, 6);
    E.DeleteSelection();
    EXPECT_EQ(Cells(), U"> < > < > <");
    EXPECT_EQ(ParCount(), 9);
}

// ---- routines for the control ------------------------------------------------------------------------

TEST_F(TInputTest, MarkedCharactersPutCharactersAndTheRestOfTheText) {
    // Characters 1, 3 and 4 of "abcdef" are marked for deletion, which leaves "acf".
    Load({U"abcdef", U"two", U"three"});
    for (int i : {1, 3, 4})
        Line(0, 0)->Attrs[std::size_t(i)].Style.Include(afsDelete);
    At(0, 0, 5);
    E.DeleteMarkedChar(Par(0));
    EXPECT_EQ(Lines(0), U"acf");
    // The cursor at 5 lies past the new length of 3, so it is set to 3, and the paragraph is
    // flagged for layout.
    EXPECT_EQ(E.CPPos, 3) << "a cursor beyond the text stays at its end";
    EXPECT_TRUE(Par(0)->Props.Has(paprMustReformat));

    At(1, 0, 1);
    TAttr bold = E.ActAttr;
    bold.Style.Include(afsBold);
    // The character is stored with the given attribute; ActAttr stays unchanged, and the cursor
    // moves past it.
    E.PutAttrChar(13, bold);
    EXPECT_EQ(Lines(1), U"t\nwo") << "a carriage return is stored as a line feed";
    EXPECT_TRUE(Line(1, 0)->Attrs[1].Style.Has(afsBold));
    EXPECT_FALSE(E.ActAttr.Style.Has(afsBold));
    EXPECT_EQ(E.CPPos, 2);

    At(0, 0, 1);
    // Two characters from column 1 of "acf" remove "cf", and the call returns true.
    EXPECT_TRUE(E.DeleteChar(2));
    EXPECT_EQ(Lines(0), U"a");

    Par(1)->Border.Kind = TBorderTypes{BlEnabled, BLBox};
    Par(1)->Shading = 20;
    // Removes the paragraphs from "two" on and leaves an empty paragraph there with its format
    // cleared and the cursor in it.
    E.DeleteFromPar(Par(1));
    EXPECT_EQ(Text(), U"a/");
    EXPECT_EQ(Cursor(), "1:0:0");
    EXPECT_TRUE(Par(1)->Border.Kind.Empty());
    EXPECT_EQ(Par(1)->Shading, 0);
}

TEST_F(TInputTest, DraggingTheMouseExtendsFromTheFirstPlaceItMovedTo) {
    Load({U"abcdef"});
    // Two pixels into a character cell lands the click on that character's position.
    const int y = Line(0, 0)->Y + 2;
    auto x = [&](int pos) { return E.Get_lX_from_Cp(Par(0), Line(0, 0), pos) + 2; };
    E.c_pos(x(1), y, false, false);
    EXPECT_FALSE(E.SelExtending);
    // The first drag step to 2 sets the anchor and the step to 4 extends, so the selection starts
    // at 2 with length 2.
    E.c_pos(x(2), y, true, false);
    E.c_pos(x(4), y, true, false);
    EXPECT_TRUE(E.SelExtending);
    int pos = 0, len = 0;
    ASSERT_TRUE(E.GetSelPosLen(pos, len));
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(len, 2);
    // With prNoCursor, c_pos returns false and leaves the cursor where it was.
    E.PaintMode.Include(prNoCursor);
    EXPECT_FALSE(E.c_pos(x(0), y, false, false));
    EXPECT_EQ(Cursor(), "0:0:4");
}

// ---- the rich-text control ------------------------------------------------------------------------------

TEST(RteRichTextEditing, DeleteLeadingSpaceNeverLeavesTheCursorBeforeTheText) {
    // Each case gives a cursor position and the position the test expects after the leading blanks
    // and the line break are removed.
    struct {
        int Cursor, After;
    } cases[] = {{1, 0}, {3, 0}, {4, 0}, {6, 2}};
    for (auto c : cases) {
        TRteRichText e;
        e.SetLoadFormat("ANSI");
        e.SetAsString("  \r\n ab");
        e.Refresh();
        e.SetCPPosition(c.Cursor);
        e.DeleteLeadingSpace();
        EXPECT_EQ(e.GetTextBuf(), U"ab");
        EXPECT_EQ(e.GetCPPosition(), c.After) << c.Cursor;
    }
}

} // namespace

namespace {

// Keys, moves, selections and paragraph changes in a seeded random order over a text with a table:
// after every step the store is sound and the cursor inside the text.
TEST_F(TInputTest, RandomEditingKeepsTheStoreSound) {
    // The table takes the place of "x", so the random edits meet cells, empty paragraphs and
    // wrapped lines.
    Load({U"first line of text", U"", U"x", U"aaaa bbbb cccc dddd", U"end"});
    At(2, 0, 0);
    E.Set_Table(3, 2, nullptr);
    E.EditOptions.Include(rteActivateUndo);
    E.EditOptions.Include(rteSpreadsheetCursorMovement);
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failing step can be replayed. Bits
    // from 8 up are used, because the low bits of this generator repeat quickly.
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % std::uint32_t(n));
    };
    const std::u32string keys[] = {U"a", U"bc d", U"\r", U"\b", U"\x7f", U"\f", U"\t", U"\n", U"xyz\r\r"};
    // Each step picks one of twelve actions: typing takes three of them, the others move the
    // cursor, select, delete, undo or align.
    for (int step = 0; step < 3000; ++step) {
        switch (next(12)) {
        case 0:
        case 1:
        case 2:
            E.input(keys[next(9)]);
            break;
        case 3:
            E.c_move(TRteMoveMode(next(18)), next(2) == 1);
            break;
        case 4:
            E.c_left(1 + next(3), next(2) == 1, true);
            break;
        case 5:
            E.c_right(1 + next(3), next(2) == 1, true);
            break;
        case 6:
            E.c_up(1, next(2) == 1, true, true);
            break;
        case 7:
            E.c_down(1, next(2) == 1, true, true);
            break;
        case 8:
            E.DeleteSelection();
            break;
        case 9:
            E.SetSelPosLen(next(60), next(30));
            break;
        case 10:
            E.NewUndolevel();
            E.UndoBufferRestoreFrom();
            break;
        case 11:
            E.Set_ParAlign(TParAlign(next(4)));
            break;
        }
        // CheckStore returns an empty string when the store is consistent, and otherwise a
        // description that names the failing step.
        ASSERT_EQ(CheckStore(E), "") << "step " << step;
        ASSERT_NE(E.CPPar, nullptr);
        ASSERT_LE(E.CPPos, E.CPLine->Len) << "step " << step;
    }
}

} // namespace

namespace {

// A hidden paragraph is not joined: Delete at the end of "ab" and Backspace at the start of "cd"
// change nothing.
TEST_F(TInputTest, KeysNextToAHiddenParagraphRemoveNothing) {
    Load({U"ab", U"hidden", U"cd"});
    Par(1)->Props.Include(paprHidden);
    At(0, 0, 2);
    E.input(U"\x7f");
    At(2, 0, 0);
    E.input(U"\b");
    EXPECT_EQ(Text(), U"ab/hidden/cd");
}

} // namespace
