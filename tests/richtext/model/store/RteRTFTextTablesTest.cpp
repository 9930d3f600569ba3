/*
 * Tests of table building and paragraph properties in the store. They cover rows of cells made by
 * FastAddTable and CreateTableCWidth, the list of table definitions, per-paragraph cell and band
 * objects, masked application of paragraph properties, freeing of a full tab table, and the
 * automatic decimal tab. A row is described by an array of TParProps that the fixture's Row helper
 * builds. Cells() reads each table paragraph's width share, start and two join flags back, so a
 * case can compare a whole row at once. Cell widths are shares of 255 across a row.
 */
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ParProps.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/SpecialText.h"

#include "StoreTest.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

using namespace kx;
using namespace kx::test;

namespace {

// The fixture's engine E is used throughout; the two helpers below build rows and read them back.
class Tables : public TStoreTest {
protected:
    // One row of cells with the given texts and explicit widths (none: equal shares).
    std::vector<TParProps> Row(const std::vector<std::u32string>& texts,
                               const std::vector<int>& widths = {}) {
        // Each cell copies its text and the current attribute. With no widths, CellWidth stays 0;
        // given widths need one entry per text. Cells are named c0, c1 and so on.
        std::vector<TParProps> row(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            row[i].Text = texts[i];
            row[i].Attr = E.ActAttr;
            row[i].CellWidth = widths.empty() ? 0 : widths[i];
            row[i].CellName = "c" + std::to_string(i);
        }
        return row;
    }

    struct TCell {
        int Width, Start;
        bool Left, Right;
        friend bool operator==(const TCell&, const TCell&) = default;
    };
    // Walks every paragraph from FirstPar and, for each table paragraph, records its cell object's
    // width share and start with the left and right join flags. The object is dereferenced without
    // a check, so each table paragraph must have one.
    std::vector<TCell> Cells() const {
        std::vector<TCell> r;
        for (TParagraph* p = E.FirstPar; p; p = p->Next)
            if (p->Props.Has(paprIsTable)) {
                const TParObjectTable* t = E.FindParObjectTable(p);
                r.push_back({t->CellWidthShare, t->CellStart, p->Props.Has(paprIsLeftPar),
                             p->Props.Has(paprIsRightPar)});
            }
        return r;
    }
};

} // namespace

TEST_F(Tables, CellSharesOfARow) {
    struct Case {
        const char* Name;
        std::vector<int> Widths;
        bool KeepLast;
        std::vector<TCell> Cells;
    };
    // Equal shares give 255 / 3 = 85 with nothing left over. 255 = 2 * 127 + 1 puts the spare unit
    // on the first cell, and 255 = 4 * 63 + 3 gives one spare to each of the first three. With
    // explicit widths, the last cell stretches to 255 - 100 = 155 unless KeepLastCellWidth keeps
    // its 100. The first cell has only the left flag, the last only the right, inner cells both
    // and a lone cell neither.
    const std::vector<Case> cases = {
        {"three equal", {}, false, {{85, 0, true, false}, {85, 85, true, true}, {85, 170, false, true}}},
        {"two equal: the remainder goes first", {}, false, {{128, 0, true, false}, {127, 128, false, true}}},
        {"four equal",
         {},
         false,
         {{64, 0, true, false}, {64, 64, true, true}, {64, 128, true, true}, {63, 192, false, true}}},
        {"explicit, last stretched",
         {50, 50, 100},
         false,
         {{50, 0, true, false}, {50, 50, true, true}, {155, 100, false, true}}},
        {"explicit, last kept",
         {50, 50, 100},
         true,
         {{50, 0, true, false}, {50, 50, true, true}, {100, 100, false, true}}},
        {"one cell", {}, false, {{255, 0, false, false}}},
    };
    for (const Case& c : cases) {
        // Clear leaves one empty paragraph, which the first cell of the row takes over.
        E.Clear();
        E.KeepLastCellWidth = c.KeepLast;
        const std::size_t n = c.Cells.size();
        std::vector<TParProps> row = Row(std::vector<std::u32string>(n, U"x"), c.Widths);
        TParagraph* par = E.FirstPar;
        // FastAddTable returns the former InTableBuild, false here, and the flag is still false
        // after the row.
        EXPECT_FALSE(E.FastAddTable(par, int(n), row.data())) << c.Name;
        EXPECT_FALSE(E.InTableBuild) << c.Name;
        EXPECT_EQ(Cells(), c.Cells) << c.Name;
        EXPECT_EQ(par, E.GetParagraph(int(n) - 1)) << c.Name; // the first cell reused the empty paragraph
        EXPECT_EQ(CheckStore(E), "") << c.Name;
    }
    E.KeepLastCellWidth = false;
}

TEST_F(Tables, RowsCarryTheirCellData) {
    const int definition = E.NewTable("grid", 10, 20, 30);
    // Cell c1 is empty. row[0] is also added on its own as a plain paragraph "a" before the table.
    std::vector<TParProps> row = Row({U"a", U"", U"c"});
    row[0].Mask = TParPropsOptions{ppoEnabled, ppoIndentleft, ppoCellAlign};
    row[0].IndentLeft = 0x12345; // only the low 16 bits are kept
    row[0].CellVertCenter = true;
    row[1].CellVertBottom = true;
    row[1].CellFormat = 4;
    row[1].CellCommand = "SUM(c0)";
    TAttr perChar[1] = {Styled({afsItalic})};
    row[2].Attrs = perChar;
    TParagraph* par = E.FirstPar;
    E.FastAddText(par, row[0]); // a paragraph before the table
    // Set beforehand, the flag is reported as true and left set, so the test resets it by hand.
    E.InTableBuild = true;
    EXPECT_TRUE(E.FastAddTable(par, 3, row.data())); // reports the former state and keeps it
    EXPECT_TRUE(E.InTableBuild);
    E.InTableBuild = false;

    EXPECT_EQ(Texts(), (TTexts{U"a", U"a", U"", U"c"}));
    // The lookup finds the cell named "c1" when asked for "C1"; an unknown name gives null.
    TParagraph* cell = E.FindCellName("C1");
    ASSERT_EQ(cell, Par(2));
    const TParObjectTable* data = E.FindParObjectTable(cell);
    EXPECT_EQ(data->CellCommand, "SUM(c0)");
    EXPECT_EQ(data->CellFormat, 4u);
    // The cell carries the definition number NewTable returned above.
    EXPECT_EQ(data->TableNumber, definition);
    EXPECT_TRUE(cell->Props.Has(paprVertAlBottom));
    // 0x12345 keeps its low 16 bits, 0x2345, and the cell alignment becomes the vertical-centre
    // flag.
    EXPECT_EQ(Par(1)->IndentLeft, 0x2345);
    EXPECT_TRUE(Par(1)->Props.Has(paprVertAlCenter));
    // The one per-character attribute lands on the first character and also becomes the
    // paragraph's attribute.
    EXPECT_TRUE(Line(3, 0)->Attrs[0].Style.Has(afsItalic));
    EXPECT_TRUE(Par(3)->Attr.Style.Has(afsItalic));
    EXPECT_EQ(E.FindCellName("nothing"), nullptr);
    // GetParObjectTable returns the cell's existing object, which is also the current cell object.
    EXPECT_EQ(E.GetParObjectTable(Par(3)), E.CurrentCellObject);

    // The next row and the next paragraph start after the row's last cell.
    std::vector<TParProps> next = Row({U"d", U"e"});
    // Although the start is the row's first cell, the new row goes after "c", and from ends on the
    // new row's last cell, Par(5).
    TParagraph* from = Par(1);
    E.FastAddTable(from, 2, next.data());
    EXPECT_EQ(Texts(), (TTexts{U"a", U"a", U"", U"c", U"d", U"e"}));
    EXPECT_EQ(from, Par(5));
    TParProps after;
    after.Text = U"after";
    // Added from inside the second row, the paragraph follows "e" and carries neither the table
    // flag nor the right-join flag.
    from = Par(4);
    E.FastAddText(from, after);
    EXPECT_EQ(Texts(), (TTexts{U"a", U"a", U"", U"c", U"d", U"e", U"after"}));
    EXPECT_FALSE(Par(6)->Props.Has(paprIsTable));
    EXPECT_FALSE(Par(6)->Props.Has(paprIsRightPar));

    EXPECT_EQ(CheckStore(E), "");

    // Removing the joining walks from the row's first cell through the rows that follow it, up to
    // and with the table's last cell: no cell is left joined to one that is not.
    TParagraph* inRow = Par(2);
    // From a middle cell, DeleteTable clears both join flags on Par(1) to Par(5), keeps them table
    // paragraphs, and moves the pointer to the last cell.
    E.DeleteTable(inRow);
    for (int i : {1, 2, 3, 4, 5}) {
        EXPECT_FALSE(Par(i)->Props.Has(paprIsLeftPar)) << i;
        EXPECT_FALSE(Par(i)->Props.Has(paprIsRightPar)) << i;
        EXPECT_TRUE(Par(i)->Props.Has(paprIsTable)) << i;
    }
    EXPECT_EQ(inRow, Par(5));
    TParagraph* plain = Par(0);
    E.DeleteTable(plain); // not a joined cell: nothing
    EXPECT_EQ(plain, Par(0));
}

TEST_F(Tables, AppendingParagraphs) {
    // The first paragraph reuses the empty one; a page break needs a paragraph before it.
    TParProps p;
    p.Text = U"first";
    p.NewPage = true;
    p.IndentFirst = -360;
    p.Align = paralRight;
    TParagraph* par = E.FirstPar;
    E.FastAddText(par, p);
    EXPECT_EQ(par, E.FirstPar);
    EXPECT_FALSE(par->Props.Has(paprNewPage));
    EXPECT_EQ(par->IndentFirst, -360);
    EXPECT_EQ(par->Align, paralRight);
    const char32_t second[] = U"second";
    // PText supplies the second text through a pointer in place of Text.
    p.PText = second;
    E.FastAddText(par, p);
    EXPECT_EQ(Texts(), (TTexts{U"first", U"second"}));
    EXPECT_TRUE(par->Props.Has(paprNewPage));

    // An object in place of text: an entry with the object's measured size and one character.
    auto* obj = new TRteObjectBase(nullptr);
    TParProps o;
    o.Obj = obj;
    o.Attr = E.ActAttr;
    E.FastAddText(par, o);
    ASSERT_NE(o.TextObj, nullptr);
    EXPECT_EQ(o.TextObj->Obj, obj);
    EXPECT_EQ(o.TextObj->WidthTW, 1001);
    EXPECT_EQ(o.TextObj->HeightTW, 721);
    EXPECT_EQ(Line(2, 0)->Chars[0], RteObjectChar);
    EXPECT_TRUE(Line(2, 0)->Attrs[0].Style.Has(afsIsObject));
    EXPECT_EQ(Line(2, 0)->Attrs[0].ObjectNo, o.TextObj->Number);
    EXPECT_FALSE(Line(2, 0)->Attrs[1].Style.Has(afsIsObject));

    // A text line of its own; a text beyond one line's limit goes on in further lines.
    TParProps line;
    line.Text = U"more";
    line.NewPage = true;
    // FastInputText puts "more" on a further line of the same paragraph, not in a new one, and
    // sets the new-page flag on that paragraph.
    E.FastInputText(par, line);
    EXPECT_EQ(ParText(par), U"\x01|more");
    EXPECT_TRUE(par->Props.Has(paprNewPage));
    TParProps big;
    big.Text = std::u32string(70000, U'b');
    // 70000 characters are more than one line holds, yet the paragraph length counts all of them,
    // whether they are added as text or as a one-cell row.
    E.FastAddText(par, big);
    EXPECT_EQ(E.GetParLength(par), 70000);
    std::vector<TParProps> row = Row({std::u32string(70000, U'c')});
    E.FastAddTable(par, 1, row.data());
    EXPECT_EQ(E.GetParLength(par), 70000);
}

TEST_F(Tables, ApplyingParagraphProperties) {
    TParagraph* par = E.FirstPar;
    par->Props.Include(paprNewPage);
    par->Props.Include(paprMultSpacing);
    par->Align = paralCenter;
    // The mask picks which fields are applied. SpaceAfter is left out and stays 0, and Align is
    // untouched.
    TParagraphProperty p;
    p.Mask = TParPropsOptions{ppoEnabled, ppoSpacebefore, ppoTabsList, ppoParProtected, ppoParID, ppoColor};
    p.SpaceBefore = 240;
    p.SpaceAfter = 99; // not in the mask
    // Entries of 0 make no stop, so only 720 and 1440 take tab slots.
    p.TabPos = {720, 0, 1440, 0, 0, 0};
    p.TabKind = {tkLeft, tkLeft, tkDecimal, tkLeft, tkLeft, tkLeft};
    p.ParProtected = true;
    p.ParID = 42;
    p.Color = 3;
    E.Header()->NoTabRounding = true;
    E.ApplyPProp(par, p);
    EXPECT_EQ(par->SpaceBefore, 240);
    EXPECT_EQ(par->SpaceAfter, 0);
    EXPECT_EQ(par->Align, paralCenter);
    EXPECT_FALSE(par->Props.Has(paprNewPage)); // always decided by the mask
    EXPECT_FALSE(par->Props.Has(paprMultSpacing));
    EXPECT_TRUE(par->Props.Has(parIsProtected));
    EXPECT_EQ(par->ParID, 42u);
    EXPECT_EQ(par->Color, 3);
    ASSERT_EQ(std::popcount(par->Tabs), 2);
    for (int i = 0; i < RteTabSlots; ++i) {
        const int pos = E.Header()->TabPos[std::size_t(i)];
        if (par->Tabs & TabBit(i)) {
            EXPECT_TRUE(pos == 720 || pos == 1440) << pos;
        }
    }
    // A mask without ppoEnabled still applies the flags it lists: new page and multiple spacing
    // are set, and protection is cleared.
    p.Mask = TParPropsOptions{ppoNewPage, ppoMultSpacing, ppoParProtected};
    p.ParProtected = false;
    E.ApplyPProp(par, p);
    EXPECT_TRUE(par->Props.Has(paprNewPage));
    EXPECT_TRUE(par->Props.Has(paprMultSpacing));
    EXPECT_FALSE(par->Props.Has(parIsProtected));
    // A null paragraph is accepted, with no effect the test can see.
    E.ApplyPProp(nullptr, p);
}

TEST_F(Tables, EmptyGrids) {
    SetText(E, {{U"start"}});
    Par(0)->Border.Kind = TBorderTypes{BlEnabled, BlTop};
    Par(0)->SpaceBefore = 60;
    Par(0)->FirstLine->Y = 1000;
    Par(0)->FirstLine->Height = 300;
    // This definition gets number 1, the table number the grid's cells carry.
    E.NewTable("t", 0, 0, 0);
    TParagraph* par = Par(0);
    const int widths[3] = {100, 50, 105};
    // Three columns by two rows make six cells; with one plain paragraph that is seven, and par
    // ends on Par(6), which is not a cell. Widths 100, 50 and 105 give starts 0, 100 and 150 in
    // both rows.
    E.CreateTableCWidth(par, 3, 2, widths);
    EXPECT_EQ(E.Count_Par(E.FirstPar, nullptr), 7);
    EXPECT_EQ(par, Par(6));
    EXPECT_EQ(Cells(), (std::vector<TCell>{{100, 0, true, false},
                                           {50, 100, true, true},
                                           {105, 150, false, true},
                                           {100, 0, true, false},
                                           {50, 100, true, true},
                                           {105, 150, false, true}}));
    EXPECT_EQ(Line(3, 0)->Y, 1300); // the second row lies one line height lower
    EXPECT_EQ(Line(2, 0)->Y, 1000);
    // The second row's cell Par(4) carries the 60 twips of space before and the top border that
    // Par(0) had.
    EXPECT_EQ(Par(4)->SpaceBefore, 60);
    EXPECT_TRUE(Par(4)->Border.Kind.Has(BlTop));
    EXPECT_EQ(E.FindParObjectTable(Par(4))->TableNumber, 1);
    EXPECT_FALSE(Par(6)->Props.Has(paprIsTable));
    EXPECT_FALSE(Par(6)->Props.Has(paprIsRightPar));
    EXPECT_FALSE(E.InTableBuild);

    // Without widths: equal shares without remainder.
    E.Clear();
    par = E.FirstPar;
    // Without widths, 255 / 2 gives 127 per cell and the spare unit is not handed out, unlike
    // FastAddTable's 128 and 127.
    E.CreateTableCWidth(par, 2, 1, nullptr);
    EXPECT_EQ(Cells(), (std::vector<TCell>{{127, 0, true, false}, {127, 127, false, true}}));
}

TEST_F(Tables, TableDefinitions) {
    // Reads a definition's name and three numbers by its table number.
    auto data = [&](int number) {
        std::array<std::int32_t, 3> d{};
        std::string name;
        E.TableList->Get(name, d.data(), number);
        return std::make_pair(name, d);
    };
    // NewTable takes (third, left, right), ModifyTable (left, right, third); both store
    // (left, right, third).
    const int n = E.NewTable("first", 1, 2, 3);
    EXPECT_EQ(data(n).second, (std::array<std::int32_t, 3>{2, 3, 1})); // second, third, first
    // A 120-character name is cut to 100 characters.
    E.ModifyTable(n, std::string(120, 'x'), 1, 2, 3);
    EXPECT_EQ(data(n).second, (std::array<std::int32_t, 3>{1, 2, 3})); // first, second, third
    EXPECT_EQ(data(n).first, std::string(100, 'x'));
    // The cut counts characters, not bytes: the two-byte é plus 99 "y" make the 100.
    E.ModifyTable(n, "\u00e9" + std::string(120, 'y'), 4, 5, 6); // characters, not bytes
    EXPECT_EQ(data(n).first, "\u00e9" + std::string(99, 'y'));
    // An unknown number changes nothing and adds no entry; the next NewTable returns 2, as numbers
    // count up from 1.
    E.ModifyTable(99, "missing", 7, 8, 9);
    EXPECT_EQ(E.TableList->Count(), 1);
    EXPECT_EQ(E.NewTable("second", 0, 0, 0), 2);
}

TEST_F(Tables, CellDataAndBands) {
    SetText(E, {{U"a"}, {U"b"}});
    EXPECT_EQ(E.FindParObjectTable(Par(0)), nullptr);
    // GetParObjectTable makes the object on first use, returns the same one afterwards and makes
    // it the current cell object; FindParObjectTable only looks.
    TParObjectTable* t = E.GetParObjectTable(Par(0));
    EXPECT_EQ(E.GetParObjectTable(Par(0)), t);
    EXPECT_EQ(E.CurrentCellObject, t);
    EXPECT_EQ(E.GetParObjectTable(nullptr), nullptr);

    // A minimal band that overrides the three members to do nothing.
    struct TBand : TParBandObject {
        void Paint(TCanvas&, const TRect&, TParagraph*) override {}
        std::string GetAsString() override { return {}; }
        void SetAsString(const std::string&) override {}
    };
    auto* band = new TBand;
    // The band becomes the head of the paragraph's object list.
    E.InsertParObject(Par(0), band);
    EXPECT_EQ(Par(0)->ParObjects, band);
    EXPECT_EQ(E.GetParObjectBand(Par(0)), nullptr); // only merge-command paragraphs have bands
    Par(0)->Props.Include(paprIsMergeCommandEnd);
    EXPECT_EQ(E.GetParObjectBand(Par(0)), band);
    EXPECT_EQ(E.GetParObjectBand(Par(1)), nullptr);
    // Freeing the paragraph's objects forgets the current cell.
    E.FreeParagraphExtraData(Par(0));
    EXPECT_EQ(E.CurrentCellObject, nullptr);
}

TEST_F(Tables, FullTabTable) {
    TTextHeader& h = *E.Header();
    // Empties the tab table and fills every slot with left stops at 100, 200 and so on, setting
    // NoTabRounding again before each AddTab.
    auto fill = [&] {
        h.RemoveAllTabs();
        for (int i = 1; i <= RteTabSlots; ++i) {
            h.NoTabRounding = true;
            ASSERT_GE(h.AddTab(i * 100, tkLeft), 0) << i;
        }
    };
    // Slots used by the body or by a header text are kept; the others are freed.
    SetText(E, {{U"a"}, {U"b"}});
    fill();
    Par(0)->Tabs = TabBit(1);
    // A header text whose paragraph uses slot 7, while the body uses slot 1.
    TRteSpecialTextProperty* header = E.CreateSpecialText(rteraOnAllPages, true);
    TParagraph* hp = nullptr;
    E.NewParagraph(hp, 4);
    hp->Tabs = TabBit(7);
    header->SetFirstPar(hp);
    std::vector<TRteError> errors;
    E.OnError = [&](TComponent*, TRteError e) { errors.push_back(e); };
    // DoCheckTabs frees every slot that neither text uses, keeping 1 and 7, and reports no error.
    E.DoCheckTabs();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(h.AllTabs(), TabBit(1) | TabBit(7));
    // Editing the header text, the body's slots are kept too.
    fill();
    E.SetWorkOnOptions(rteHeader);
    E.DoCheckTabs();
    EXPECT_EQ(h.AllTabs(), TabBit(1) | TabBit(7));
    E.SetWorkOnOptions(rteBody);

    // Every slot in use: nothing is freed and the error is reported.
    fill();
    // Every bit set: the body uses every slot, so none can be freed.
    Par(0)->Tabs = ~TTabSet(0);
    E.DoCheckTabs();
    EXPECT_EQ(errors, std::vector<TRteError>{rteeTooManyTabs});
    EXPECT_EQ(h.AllTabs(), ~TTabSet(0));
}

TEST_F(Tables, AutomaticDecimalTab) {
    SetText(E, {{U"1.5", U"2.25"}});
    TTextHeader& h = *E.Header();
    h.NoTabRounding = true;
    const int slot = h.AddTab(1440, tkDecimal);
    Par(0)->Tabs = TabBit(slot);
    // One decimal stop, on the paragraph's first line, is the case where the automatic tab
    // applies.
    EXPECT_TRUE(E.UseAutoTab(Par(0), Line(0, 0)));
    EXPECT_FALSE(E.UseAutoTab(Par(0), Line(0, 1))); // only the first line
    h.NoTabRounding = true;
    h.AddTab(2880, tkLeft);
    EXPECT_FALSE(E.UseAutoTab(Par(0), Line(0, 0))); // more than one stop
    h.RemoveAllTabs();
    h.NoTabRounding = true;
    Par(0)->Tabs = TabBit(h.AddTab(1440, tkLeft));
    EXPECT_FALSE(E.UseAutoTab(Par(0), Line(0, 0))); // not a decimal stop
    EXPECT_FALSE(E.UseAutoTab(nullptr, nullptr));
}
