/*
 * Tests the engine's character stream and its paragraph helpers. ReadChar walks the text from the
 * cursor position one character at a time and emits a page or paragraph break between paragraphs.
 * WriteChar appends characters and starts paragraphs from a template record. Further tests cover
 * attribute changes through SetThisAttr, outline and legal numbering with its number texts, text
 * held behind insert points, and deleting and moving lines, paragraphs and table cells.
 */
#include "IoTestSupport.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteNumberText.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::SetText;

// Uses the shared store fixture unchanged.
class TCharsTest : public test::TStoreTestOf<test::TIoTestEngine> {};

TEST_F(TCharsTest, ReadCharWalksCharactersAndParagraphEnds) {
    SetText(E, {{U"a"}, {U"", U"b"}});
    Par(0)->Align = paralRight;
    Par(1)->Props.Include(paprNewPage);
    TParagraph record;
    // ReadChar copies the properties of each paragraph it enters into the record that par points
    // to.
    TParagraph* par = &record;
    TAttr attr;
    char32_t ch = 0;
    std::u32string read;
    while (E.ReadChar(attr, ch, par))
        read += ch;
    // A paragraph flagged paprNewPage is entered with \f; without the flag below, the same break
    // reads as \r. At the end ch is 0 and ReadChar returns false.
    EXPECT_EQ(read, U"a\fb");
    EXPECT_EQ(ch, 0);
    // The record of the paragraph last entered; at the start, the first paragraph's.
    EXPECT_TRUE(record.Props.Has(paprNewPage));
    // Resetting the cursor to the start restarts the read. The first call copies Par(0)'s
    // alignment into the record.
    E.CPPar = Par(0);
    E.CPLine = Line(0, 0);
    E.CPPos = 0;
    E.ReadChar(attr, ch, par);
    EXPECT_EQ(record.Align, paralRight);

    Par(1)->Props.Exclude(paprNewPage);
    E.CPPos = 0;
    read.clear();
    while (E.ReadChar(attr, ch, par))
        read += ch;
    EXPECT_EQ(read, U"a\rb");
}

TEST_F(TCharsTest, ReadCharCutsAParagraphThatFollowsItself) {
    SetText(E, {{U"a"}});
    // The paragraph now lists itself as next, so walking on would never end.
    Par(0)->Next = Par(0);
    TParagraph* par = nullptr;
    TAttr attr;
    char32_t ch = 0;
    EXPECT_TRUE(E.ReadChar(attr, ch, par));
    try {
        E.ReadChar(attr, ch, par);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Next paragraph error");
    }
    // After the error the walk is cut, and the next read ends instead of looping.
    EXPECT_FALSE(E.ReadChar(attr, ch, par));
}

TEST_F(TCharsTest, WriteCharAppendsCharactersAndParagraphs) {
    TParagraph templ;
    templ.IndentLeft = 360;
    templ.Align = paralCenter;
    TParagraph* par = &templ;
    TAttr attr = E.ActAttr;
    attr.Font = 2;
    // \f ends a paragraph and flags the next one as a new page, while \r ends it with no flag.
    // Each new paragraph takes its indent and alignment from the template.
    for (char32_t c : std::u32string(U"a\fb\rc"))
        E.WriteChar(attr, c, par);
    EXPECT_EQ(Plain(), (test::TTexts{U"a", U"b", U"c"}));
    EXPECT_TRUE(Par(1)->Props.Has(paprNewPage));
    EXPECT_FALSE(Par(2)->Props.Has(paprNewPage));
    EXPECT_EQ(Par(1)->IndentLeft, 360);
    EXPECT_EQ(Par(2)->Align, paralCenter);
    EXPECT_EQ(Line(0, 0)->Attrs[0].Font, 2);

    // Fonts go through the font map of a copy.
    E.FontMap[2] = 7;
    E.WriteChar(attr, U'd', par);
    EXPECT_EQ(Line(2, 0)->Attrs[1].Font, 7);
}

TEST_F(TCharsTest, WriteCharStartsANewLineBeforeTheLengthLimit) {
    // A line just below the limit of 16-bit lengths, then more characters written one by one.
    std::u32string text;
    // Starting 40 characters below the limit and writing 100 more forces at least one new line
    // inside the same paragraph. The check below shows no character is lost or reordered.
    for (int i = 0; i < RteMaxLineLength - 40; ++i)
        text += char32_t(U'a' + i % 26);
    SetText(E, {{text}});
    TParagraph* par = nullptr;
    TAttr attr = E.ActAttr;
    const int n = int(text.size()) + 100;
    for (int i = int(text.size()); i < n; ++i)
        E.WriteChar(attr, char32_t(U'a' + i % 26), par);
    int total = 0;
    for (TLine* l = Par(0)->FirstLine; l; l = l->Next) {
        EXPECT_LT(l->Len, RteMaxLineCapacity);
        for (int i = 0; i < l->Len; ++i, ++total)
            ASSERT_EQ(l->Chars[std::size_t(i)], char32_t(U'a' + total % 26));
    }
    EXPECT_EQ(total, n);
    EXPECT_NE(Par(0)->FirstLine->Next, nullptr);
    EXPECT_EQ(E.GetParCount(), 1);
}

TEST_F(TCharsTest, SetThisAttrAppliesTheChosenParts) {
    TAttr source;
    source.Font = 4;
    source.Size = 4;
    source.Style = TWrtStyles{afsBold, afsHidden, afsSub};
    source.ObjectNo = 9;
    struct TCase {
        const char* Name;
        int Changes;
        TAttr Start;
        TAttr Expected;
    };
    TAttr size3;
    size3.Size = 3;
    TAttr size1 = size3;
    size1.Size = 1;
    TAttr size10;
    size10.Size = 10;
    TAttr size6 = size10;
    size6.Size = 6;
    TAttr font4;
    font4.Font = 4;
    font4.Style = TWrtStyles{afsParStyleFont};
    TAttr boldAdded;
    boldAdded.Style = TWrtStyles{afsBold, afsHidden, afsSub, afsParStyleBold};
    TAttr visibleCopy;
    visibleCopy.Style = TWrtStyles{afsBold, afsSub, afsHidden}; // hidden is not copied, so it stays
    TAttr italicStart;
    italicStart.Style = TWrtStyles{afsItalic, afsHidden};
    TAttr superStart;
    superStart.Style = TWrtStyles{afsSuper};
    TAttr superKept;
    superKept.Style = TWrtStyles{afsSuper, afsBold, afsHidden, afsParStyleBold};
    // Each case applies one kind of change from the source (font 4, size 4, bold, hidden and sub).
    // Size decreases by the source size but not below 1: 10 - 4 = 6, while 3 stops at 1.
    const TCase cases[] = {
        {"size decrease below 1", rteSetSizeDec, size3, size1},
        {"size decrease", rteSetSizeDec, size10, size6},
        {"font", rteSetFont, TAttr{}, font4},
        {"styles added", rteSetStyleAdd, TAttr{}, boldAdded},
        {"visible styles copied", rteSetStyleCopyVisible, italicStart, visibleCopy},
        {"superscript clears subscript", rteSetStyleAdd, superStart, superKept},
    };
    for (const TCase& c : cases) {
        TAttr a = c.Start;
        E.SetThisAttr(nullptr, a, c.Changes, source, nullptr);
        EXPECT_EQ(a.Style.Bits, c.Expected.Style.Bits) << c.Name;
        EXPECT_EQ(a.Size, c.Expected.Size) << c.Name;
        EXPECT_EQ(a.Font, c.Expected.Font) << c.Name;
        // The object number is copied from the source whatever kind of change is made.
        EXPECT_EQ(a.ObjectNo, 9) << c.Name;
    }

    // With a character it is measured in the font cache; hidden characters take no room.
    TLine line;
    E.FontCacheEntry().Widths[U'x'] = 7;
    TAttr a;
    // Passing a line and a character measures the character through the font cache and raises the
    // line to the cache's line height.
    E.SetThisAttr(&line, a, 0, TAttr{}, std::u32string_view(U"x").data());
    EXPECT_EQ(a.Width, 7);
    EXPECT_EQ(line.Height, E.FontCacheEntry().LineHeight);
    a.Style.Include(afsHidden);
    E.SetThisAttr(&line, a, 0, TAttr{}, std::u32string_view(U"x").data());
    EXPECT_EQ(a.Width, 0);
}

TEST_F(TCharsTest, RenumberTextCountsPerLevel) {
    SetText(E, {{U"a"}, {U"b"}, {U"c"}, {U"d"}, {U"e"}, {U"f"}, {U"g"}, {U""}, {U"h"}});
    // Level-1 paragraphs count 1, 2 and go on at 3 after two level-2 paragraphs, which count on
    // their own. A level-0 paragraph gets 0, and level 1 continues at 4 after it.
    const int levels[] = {1, 1, 2, 2, 1, 0, 1, 1, 1};
    for (int i = 0; i < 9; ++i)
        Par(i)->NumberLevel = std::uint8_t(levels[i]);
    E.RenumberText();
    std::vector<int> numbers;
    for (int i = 0; i < 9; ++i)
        numbers.push_back(Par(i)->Number);
    // An empty numbered paragraph keeps the number of the one before it.
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 1, 2, 3, 0, 4, 4, 5}));

    // Without a level, a change of the numbering style starts again at 1.
    SetText(E, {{U"a"}, {U"b"}, {U"c"}, {U"d"}});
    const int styles[] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        Par(i)->NumberStyle = std::uint8_t(styles[i]);
    E.RenumberText();
    EXPECT_EQ(Par(1)->Number, 2);
    EXPECT_EQ(Par(3)->Number, 1);

    int calls = 0;
    // Once a renumber event is installed, RenumberText calls it once and leaves the stored numbers
    // alone. Par(3) keeps 42.
    E.RenumberEvent = [&](TComponent*) { ++calls; };
    Par(3)->Number = 42;
    E.RenumberText();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Par(3)->Number, 42);
}

TEST_F(TCharsTest, NumberTexts) {
    struct TCase {
        int Number;
        TRteNumberStyle Style;
        const char* Text;
    } cases[] = {
        {1, rte_a, "a"},       {26, rte_a, "z"},      {27, rte_a, "aa"},    {52, rte_a, "az"},
        {53, rte_a, "ba"},     {701, rte_a, "zy"},    {703, rte_a, "a"},    {28, rte_lg_a, "AB"},
        {4, rte_i, "iv"},      {49, rte_i, "xxxxix"}, {90, rte_i, "lxxxx"}, {100, rte_i, ""},
        {14, rte_lg_i, "XIV"}, {3, rte_1, "3"},       {5, rte_bullet, ""},  {5, rte_none, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RteMakeNumberText(c.Number, c.Style), c.Text) << c.Number << " " << int(c.Style);

    SetText(E, {{U"a"}, {U"b"}, {U"c"}, {U"d"}, {U"e"}, {U"x"}, {U"f"}});
    const int levels[] = {1, 1, 1, 2, 2, 0, 1};
    for (int i = 0; i < 7; ++i)
        Par(i)->NumberLevel = std::uint8_t(levels[i]);
    // Par(4) is the second level-2 paragraph under the third level-1 one, giving "3.2.". Par(6)
    // follows a level-0 paragraph and is numbered "1." again.
    EXPECT_EQ(RteMakeLegalNumberText(Par(4)), "3.2.");
    EXPECT_EQ(RteMakeLegalNumberText(Par(6)), "1.");
    EXPECT_EQ(RteMakeLegalNumberText(Par(5)), "");

    // The engine's number text: the outline style of the level around the number.
    E.RenumberText();
    // The outline style of level 2 writes the number 2 as "B.", and the style used is kept in
    // CurrentNumberStyle.
    EXPECT_EQ(E.GetNumberText(Par(4)), "B.");
    EXPECT_EQ(E.CurrentNumberStyle, &E.OutlineStyles[2]);
    EXPECT_EQ(E.GetNumberText(Par(1)), "II.");
    E.LegalNumbering = true;
    EXPECT_EQ(E.GetNumberText(Par(4)), "3.2.");
    // A level-0 paragraph gets no number text and leaves no current style.
    EXPECT_EQ(E.GetNumberText(Par(5)), "");
    EXPECT_EQ(E.CurrentNumberStyle, nullptr);

    // A style of the list, with the number changed by the hook.
    E.LegalNumbering = false;
    TRteNumberStyleRec rec;
    rec.Style = rte_1;
    RteSetNumberText(rec.TextB, "[");
    RteSetNumberText(rec.TextA, "]");
    // A list style writes "[" before and "]" after the number, and the hook appends "!" to the
    // number in between: 7 becomes "[7!]".
    Par(5)->NumberStyle = E.NumberStyles->AddStyle(rec);
    Par(5)->Number = 7;
    RteMakeNumber = [](TComponent*, TParagraph*, std::string& text) { text += "!"; };
    EXPECT_EQ(E.GetNumberText(Par(5)), "[7!]");
    RteMakeNumber = nullptr;
}

TEST_F(TCharsTest, InsertPointText) {
    SetText(E, {{U"x"}});
    TAttr point = Styled({afsIsInsertpoint});
    point.ObjectNo = 3;
    TAttr automatic = Styled({afsAutomatic});
    // The text is "x", the point character with object 3, "Name" in the automatic style, then
    // "tail" with no attribute. Only the automatic run belongs to the insert point.
    E.InsertTextAt(Par(0), 1, U"\x00ab", &point);
    E.InsertTextAt(Par(0), 2, U"Name", &automatic);
    E.InsertTextAt(Par(0), 6, U"tail", nullptr);
    EXPECT_EQ(E.ReadInsertpointText(0, 3), "Name");
    // A point character of 0 matches any point with object 3. Otherwise the character and the
    // object number must both match.
    EXPECT_EQ(E.ReadInsertpointText(U'\x00ab', 3), "Name");
    EXPECT_EQ(E.ReadInsertpointText(U'?', 3), "");
    EXPECT_EQ(E.ReadInsertpointText(0, 4), "");
}

TEST_F(TCharsTest, DeletingAndMovingParagraphs) {
    SetText(E, {{U"only"}});
    // The only paragraph cannot be deleted. It is emptied instead, and the call returns false.
    EXPECT_FALSE(E.DeleteParagraph());
    EXPECT_EQ(Plain(), test::TTexts{U""});

    SetText(E, {{U"a"}, {U"b", U"c"}, {U"d"}});
    E.CPPar = Par(1);
    E.CPLine = Line(1, 1);
    EXPECT_TRUE(E.DeleteLine());
    EXPECT_EQ(Plain(), (test::TTexts{U"a", U"b", U"d"}));
    E.CPPar = Par(1);
    E.CPLine = Line(1, 0);
    EXPECT_TRUE(E.DeleteParagraph());
    EXPECT_EQ(Plain(), (test::TTexts{U"a", U"d"}));
    EXPECT_EQ(E.CPPar, Par(1));
    // Par(1) is the last paragraph, so the call returns false and the cursor moves back to Par(0).
    EXPECT_FALSE(E.DeleteParagraph()); // the last one: the cursor goes back
    EXPECT_EQ(E.CPPar, Par(0));

    SetText(E, {{U"a"}, {U"b"}, {U"c"}});
    E.CPPar = Par(0);
    E.CPLine = Line(0, 0);
    // Passing true moves the cursor paragraph "a" after Par(2), and the cursor goes with it.
    EXPECT_TRUE(E.MoveParagraph(Par(2), true));
    EXPECT_EQ(Plain(), (test::TTexts{U"b", U"c", U"a"}));
    EXPECT_EQ(E.CPPar, Par(2));
    EXPECT_TRUE(E.MoveParagraph(Par(0), false));
    EXPECT_EQ(Plain(), (test::TTexts{U"a", U"b", U"c"}));
    // The cursor paragraph is now Par(0), and moving it after itself fails, as does a null target.
    EXPECT_FALSE(E.MoveParagraph(Par(0), true));
    EXPECT_FALSE(E.MoveParagraph(nullptr, true));
}

TEST_F(TCharsTest, DeletingACellMergesItWithItsNeighbour) {
    SetText(E, {{U""}});
    TParagraph* par = E.FirstPar;
    const int widths[] = {100, 55, 100};
    E.CreateTableCWidth(par, 3, 1, widths);
    E.InsertTextAt(Par(0), 0, U"a", nullptr);
    E.InsertTextAt(Par(1), 0, U"b", nullptr);
    E.InsertTextAt(Par(2), 0, U"c", nullptr);
    E.CPPar = Par(1);
    E.CPLine = Line(1, 0);
    // Deleting the middle cell merges it into its right neighbour: 55 + 100 = 155 shares, and the
    // merged cell is no longer marked as a row's left cell.
    EXPECT_TRUE(E.DeleteParagraph());
    EXPECT_EQ(Plain()[0], U"a");
    EXPECT_EQ(Plain()[1], U"bc");
    EXPECT_FALSE(Par(1)->Props.Has(paprIsLeftPar));
    EXPECT_EQ(E.FindParObjectTable(Par(1))->CellWidthShare, 155);
    // The last cell of a row merges with its left neighbour.
    E.DeleteCell(Par(1));
    EXPECT_EQ(Plain()[0], U"abc");
    EXPECT_EQ(E.FindParObjectTable(Par(0))->CellWidthShare, 255);
}

} // namespace
} // namespace kx
