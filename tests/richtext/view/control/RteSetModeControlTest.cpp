// The rich-text control's attribute facade: setters applied through the editing engine (once per
// update bracket), getters, tab stops, borders, numbering, table cells, colours, and the toolbar
// and ruler kept in step with the cursor.
#include "richtext/view/control/RteSetModeControl.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/periphery/RteBasicRuler.h"
#include "richtext/view/periphery/RteCustomToolCtrl.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/TextHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace kx {
namespace {

// "one " is plain and "bold" is bold: paragraph 0 has 8 characters with its end at 8, "two" covers
// 9 to 11 with its end at 12, and "three" starts at 13.
const std::string ThreePars =
    "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 one {\\b bold}\\par two\\par three\\par}";

// A control with three paragraphs, counting the applies the engine makes and the updates it reports.
struct RteSetModeControl : ::testing::Test {
    // ParApplies counts the paragraphs the engine updates, ParEvents the paragraph-change events
    // and CharEvents the character-change events; the paragraph handler also checks the sender and
    // the facade.
    RteSetModeControl() {
        E.SetLoadFormat("RTF");
        E.SetAsString(ThreePars);
        E.SetCPPosition(0);
        E.SetOnUpdateParAttr([this](TComponent*, TParagraph*) { ++ParApplies; });
        E.OnParagraphAttrChange = [this](TComponent* sender, TRteSetModeControl* f) {
            EXPECT_EQ(sender, &E);
            EXPECT_EQ(f, E.CurrAttr());
            ++ParEvents;
        };
        E.OnCharacterAttrChange = [this](TComponent*, TRteSetModeControl*) { ++CharEvents; };
    }
    TRteSetModeControl& F() { return *E.CurrAttr(); }
    TParagraph* Par(int n) { return E.Memo()->GetParagraph(n); }

    TRteRichText E;
    int ParApplies = 0, ParEvents = 0, CharEvents = 0;
};

TEST_F(RteSetModeControl, TwoSettersInOneBracketApplyOnce) {
    // Without a selection, each setter applies to the cursor paragraph alone, once per call.
    F().SetIndentLeft(720);
    F().SetAlign(paralCenter);
    EXPECT_EQ(ParApplies, 2) << "outside a bracket each setter applies";
    EXPECT_EQ(ParEvents, 2);

    ParApplies = ParEvents = 0;
    // 0 to 9 covers paragraph 0 (0 to 8) and the first character of paragraph 1 at 9.
    E.Memo()->SetSelPosLen(0, 10); // the first two paragraphs
    F().BeginUpdate();
    F().BeginUpdate();
    F().SetIndentRight(360);
    F().SetSpaceBefore(120);
    F().EndUpdate();
    EXPECT_EQ(ParApplies, 0) << "an inner end applies nothing";
    // Values gathered inside the brackets are applied at the outermost end: one apply per selected
    // paragraph and a single event.
    F().EndUpdate();
    EXPECT_EQ(ParApplies, 2) << "one apply for each of the two selected paragraphs";
    EXPECT_EQ(ParEvents, 1);
    for (int i : {0, 1}) {
        EXPECT_EQ(Par(i)->IndentRight, 360) << i;
        EXPECT_EQ(Par(i)->SpaceBefore, 120) << i;
    }
    EXPECT_EQ(Par(2)->IndentRight, 0);
    EXPECT_EQ(Par(0)->IndentLeft, 720) << "an earlier change stays";
    EXPECT_EQ(Par(0)->Align, paralCenter);
    // The getters read the cursor paragraph, where the selection ends.
    EXPECT_EQ(F().GetIndentRight(), 360);
    // The cursor ends in paragraph 1, which never received the centring given to paragraph 0.
    EXPECT_EQ(F().GetAlign(), paralLeft);
}

TEST_F(RteSetModeControl, CharacterPropertiesReadTheWritingAttribute) {
    // A writing size of zero reads back as DefaultFontSize.
    E.Memo()->ActAttr.Size = 0;
    EXPECT_EQ(F().GetSize(), DefaultFontSize);
    E.SetCPPosition(6); // in "bold"
    EXPECT_TRUE(F().GetStyle().Has(afsBold));
    EXPECT_EQ(F().GetFontName(), "Arial");

    // Selects "one", so attributes 0 to 2 change while attribute 3, the space, keeps its font.
    E.Memo()->SetSelPosLen(0, 3);
    F().SetFontName("Courier New");
    F().SetSize(14);
    F().AddStyle(TWrtStyles{afsItalic});
    const TLine* l = Par(0)->FirstLine;
    EXPECT_EQ(E.GetFontName(l->Attrs[0].Font), "Courier New");
    EXPECT_EQ(l->Attrs[1].Size, 14);
    EXPECT_TRUE(l->Attrs[2].Style.Has(afsItalic));
    EXPECT_NE(E.GetFontName(l->Attrs[3].Font), "Courier New") << "beyond the selection";
    F().DeleteStyle(TWrtStyles{afsItalic});
    EXPECT_FALSE(Par(0)->FirstLine->Attrs[2].Style.Has(afsItalic));
    // SetFontStyle takes fs flags and sets the matching afs styles on the selection.
    F().SetFontStyle(fsBold | fsUnderline);
    EXPECT_TRUE(Par(0)->FirstLine->Attrs[0].Style.Has(afsBold));
    EXPECT_TRUE(Par(0)->FirstLine->Attrs[0].Style.Has(afsUnderline));
}

TEST_F(RteSetModeControl, SixteenColoursShareTheirBytes) {
    // Without 256 colours, text and background share one byte, 5 | 3 << 4 = 0x35, and paragraph
    // colour 9 is stored as 9 << 4 = 0x90.
    E.SetUse256Colors(false);
    E.Memo()->SetSelPosLen(0, 3);
    F().BeginUpdate();
    F().SetColor(5);
    F().SetBKColor(3);
    F().SetParColor(9);
    F().EndUpdate();
    EXPECT_EQ(Par(0)->FirstLine->Attrs[0].TextColorNo, 0x35) << "text low, background high";
    EXPECT_EQ(Par(0)->Color, 0x90) << "a paragraph's colour in the high bits";
    EXPECT_EQ(Par(0)->Shading, 100) << "a colour without shading shows";
    E.SetCPPosition(1);
    // At the cursor inside the coloured text, the getters split the bytes back into 5, 3 and 9.
    EXPECT_EQ(F().GetColor(), 5);
    EXPECT_EQ(F().GetBKColor(), 3);
    EXPECT_EQ(F().GetParColor(), 9);
}

TEST_F(RteSetModeControl, TabStopsOfTheCursorParagraph) {
    // With no stops, index 0 gives position 0 and kind tkAll; later the indices start at 1, and an
    // index past the count, such as 3, gives position 0.
    EXPECT_EQ(F().GetTabCount(), 0);
    EXPECT_EQ(F().GetTabPosition(0), 0);
    EXPECT_EQ(F().GetTabKind(0), tkAll);
    F().AddTab(2880, tkRight);
    // Added out of order, the stops are kept sorted by position.
    F().AddTab(1440, tkAll);
    ASSERT_EQ(F().GetTabCount(), 2);
    EXPECT_EQ(F().GetTabPosition(1), 1440) << "in position order";
    EXPECT_EQ(F().GetTabKind(1), tkLeft) << "tkAll adds a left stop";
    EXPECT_EQ(F().GetTabKind(2), tkRight);
    EXPECT_EQ(F().GetTabPosition(3), 0);
    EXPECT_EQ(Par(1)->Tabs, 0u) << "only the cursor paragraph";
    // Removing a stop names both its position and its kind.
    F().DeleteTab(1440, tkLeft);
    EXPECT_EQ(F().GetTabCount(), 1);
    F().ClearAllTabs();
    EXPECT_EQ(F().GetTabCount(), 0);
    EXPECT_EQ(Par(0)->Tabs, 0u);
}

TEST_F(RteSetModeControl, BordersSideBySide) {
    // Making one side visible also sets BlEnabled, and colours are kept for each side.
    F().SetLineVisible(brdTop, true);
    F().SetLineColor(brdLeft, 7);
    EXPECT_TRUE(Par(0)->Border.Kind.Has(BlTop));
    EXPECT_TRUE(Par(0)->Border.Kind.Has(BlEnabled));
    EXPECT_EQ(Par(0)->Border.ColorLeft, 7);
    EXPECT_TRUE(F().GetLineVisible(brdTop));
    EXPECT_FALSE(F().GetLineVisible(brdBottom));
    EXPECT_EQ(F().GetLineColor(brdLeft), 7);

    TParBorder box;
    box.Kind = TBorderTypes{BlEnabled, BLBox, BlLeft, BlRight, BlTop, BLBottom};
    box.Width = 20;
    box.ColorBottom = 4;
    // SetBorderProp sets kind, width and colours in one call.
    F().SetBorderProp(box);
    EXPECT_EQ(Par(0)->Border.Width, 20);
    EXPECT_EQ(Par(0)->Border.ColorBottom, 4);
    EXPECT_EQ(F().GetBorderProp().Kind, box.Kind);
}

TEST_F(RteSetModeControl, OutlineStylesNumberTheText) {
    // 0 to 14 reaches into paragraph 2, which starts at 13.
    E.Memo()->SetSelPosLen(0, 15); // all three paragraphs
    F().SetOutlineStyle(rte_1);
    const int style = Par(0)->NumberStyle;
    ASSERT_NE(style, 0);
    // The rte_1 record puts "." after the number and has an indent of 360.
    const TRteNumberStyleRec r = F().GetNumberStyle(style);
    EXPECT_EQ(r.Style, rte_1);
    EXPECT_STREQ(r.TextA, ".");
    EXPECT_EQ(r.Indent, 360);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Par(i)->NumberStyle, style);
        EXPECT_EQ(Par(i)->Number, i + 1) << "renumbered";
    }
    E.SetCPPosition(0);
    EXPECT_EQ(F().GetOutlineStyle(), rte_1);
    // Adding a style equal to an existing one returns that entry's number instead of a new one.
    EXPECT_EQ(F().AddNumberStyle(rte_1, "", ".", 0, 360), style) << "an equal style is the same entry";

    // Bullet styles take BulletFont for their mark.
    F().SetOutlineStyle(rte_bullet);
    const TRteNumberStyleRec bullet = F().GetNumberStyle(Par(0)->NumberStyle);
    EXPECT_EQ(bullet.Style, rte_bullet);
    EXPECT_EQ(E.GetFontName(bullet.Font), BulletFont);
    F().SetOutlineStyle(rte_none);
    EXPECT_EQ(Par(0)->NumberStyle, 0);
    EXPECT_EQ(F().GetOutlineStyles(0).Style, F().GetOutlineStyles(1).Style) << "levels are clamped to 1-9";
}

TEST_F(RteSetModeControl, ParagraphFlagsAndStyleNames) {
    // Style names are matched regardless of case and read back in lower case.
    F().SetStyleName("Heading");
    EXPECT_EQ(Par(0)->Style, E.GetStyleNrForName("heading"));
    EXPECT_EQ(F().GetStyleName(), "heading");
    F().SetStyleName("");
    EXPECT_EQ(Par(0)->Style, 0);

    F().SetParKeep(true);
    F().SetParKeepNext(true);
    F().SetParProtect(true);
    EXPECT_TRUE(Par(0)->Props.Has(paprKeep));
    EXPECT_TRUE(Par(0)->Props.Has(paprKeepN));
    EXPECT_TRUE(Par(0)->Props.Has(parIsProtected));
    // The setter can lift protection again.
    F().SetParProtect(false);
    EXPECT_FALSE(Par(0)->Props.Has(parIsProtected)) << "a protected paragraph can be unprotected";
    F().SetOutlineLevel(3);
    EXPECT_EQ(F().GetOutlineLevel(), 3);
    F().SetOutlineMode(true);
    EXPECT_TRUE(F().GetOutlineMode());
    // HidePar sets and clears paprHidden on the cursor paragraph.
    F().HidePar(true);
    EXPECT_TRUE(Par(0)->Props.Has(paprHidden));
    F().HidePar(false);
    EXPECT_FALSE(Par(0)->Props.Has(paprHidden));
    EXPECT_EQ(F().GetVertAlign(), paralVertTop) << "outside a table";
}

TEST_F(RteSetModeControl, TableCellsAndSplittingATable) {
    EXPECT_FALSE(F().SplitTable()) << "outside a table";
    // A position far past the end puts the cursor at the end, so the table is added after the
    // existing text.
    E.SetCPPosition(0xFFFFFF);
    E.CreateTable(3, 2, nullptr, true);
    TRteRTFTextInput& m = *E.Memo();
    // After CreateTable the cursor paragraph comes after the table; the walk goes back over
    // paprIsTable paragraphs to the first cell and sets CPPar, CPLine and CPPos directly.
    TParagraph* first = m.CPPar->Prev;
    while (first->Prev && first->Prev->Props.Has(paprIsTable))
        first = first->Prev;
    m.CPPar = first;
    m.CPLine = first->FirstLine;
    m.CPPos = 0;
    F().SetCellName("Total");
    F().SetCellFormat(2);
    EXPECT_EQ(F().GetCellName(), "Total");
    EXPECT_EQ(F().GetCellFormat(), 2u);
    // -1 sentinels; the call succeeds inside a table.
    int left = -1, right = -1;
    EXPECT_TRUE(F().GetTableLeftRight(left, right));
    F().SetTableLeftRight(100, 200);
    EXPECT_TRUE(F().GetTableLeftRight(left, right));
    EXPECT_EQ(left, 100);
    EXPECT_EQ(right, 200);
    F().SetVertAlign(paralVertBottom);
    // QuickUpdate on the cursor paragraph is called before the vertical alignment is read back.
    F().QuickUpdate(m.CPPar, nullptr);
    EXPECT_EQ(F().GetVertAlign(), paralVertBottom);

    // The first row's lined cells close at the bottom, and an ordinary paragraph follows the row.
    first->Border.Kind.Include(BlTop);
    // Only the first cell has a top line, so only that cell must be closed at the bottom.
    ASSERT_TRUE(F().SplitTable());
    // After the split the cursor is on the new ordinary paragraph between the two parts of the
    // table.
    TParagraph* gap = m.CPPar;
    EXPECT_FALSE(gap->Props.Has(paprIsTable));
    EXPECT_EQ(gap->Prev, first->Next);
    EXPECT_TRUE(first->Border.Kind.Has(BLBottom));
    EXPECT_FALSE(first->Next->Border.Kind.Has(BLBottom)) << "a cell without a top line";
    EXPECT_TRUE(gap->Next->Props.Has(paprIsTable));
    EXPECT_FALSE(gap->Next->Props.Has(paprIsRightPar));
}

TEST_F(RteSetModeControl, ColoursAndClearedAttributes) {
    // true allows a new palette entry; a colour one step away in red maps to the same entry.
    const int plum = F().ColorToNr(RGB(123, 45, 67), true);
    EXPECT_EQ(F().NrToColor(plum), RGB(123, 45, 67));
    EXPECT_EQ(F().ColorToNr(RGB(124, 45, 67), true), plum) << "a near colour is the same entry";
    // Far apart colours fill the table; then a new one is refused.
    try {
        // Steps of 30 give 9 values per channel, 729 colours in all, which need more entries than
        // the table holds.
        for (int r = 0; r < 256; r += 30)
            for (int g = 0; g < 256; g += 30)
                for (int b = 0; b < 256; b += 30)
                    F().ColorToNr(RGB(r, g, b), true);
        FAIL() << "the table never filled";
    } catch (const EInvalidRteColor& ex) {
        EXPECT_EQ(ex.Message(), "All colors in palette in use");
    }

    // Set first so the clear can be seen resetting it.
    F().SetIndentLeft(500);
    const int arial = E.GetFontNr("Arial");
    // Arial, size 9 and -1 as the last argument; attribute 5 lies in "bold" and loses its bold,
    // and the left indent goes back to 0.
    F().ClearAttributes(arial, 9, -1);
    const TLine* l = Par(0)->FirstLine;
    EXPECT_FALSE(l->Attrs[5].Style.Has(afsBold));
    EXPECT_EQ(l->Attrs[5].Size, 9);
    EXPECT_EQ(Par(0)->IndentLeft, 0);
}

TEST_F(RteSetModeControl, AssignCopiesAnotherFacadesValuesInOneStep) {
    TRteRichText other;
    other.SetLoadFormat("RTF");
    // \fs28 is in half points, which gives 14; \qr aligns right and \li400 sets a left indent of
    // 400.
    other.SetAsString("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f1\\fs28\\qr\\li400 x\\par}");
    other.SetCPPosition(0);
    ParApplies = 0;
    // Taking over the other facade applies once to the cursor paragraph, as ParApplies shows.
    E.SetCurrAttr(other.CurrAttr());
    EXPECT_EQ(ParApplies, 1);
    EXPECT_EQ(Par(0)->IndentLeft, 400);
    EXPECT_EQ(Par(0)->Align, paralRight);
    // Without a selection the character values go to the writing attribute.
    EXPECT_EQ(F().GetFontName(), "Courier New");
    EXPECT_EQ(F().GetSize(), 14);
}

// ---- the toolbar and the ruler ------------------------------------------------------------------------

class TRecordingToolBar : public TRteCustomToolCtrl {
public:
    // Each icon call is recorded as group + number in one int; UpdateSelection stores the text, or
    // the value as text when the text is empty, under its box kind.
    void SetFPPaletteEntries(const TRteColorEntry*) override {}
    void SelectIcon(int, int group, int number) override { Down.push_back(group + number); }
    void DeselectIcon(int, int group, int number) override { Up.push_back(group + number); }
    void EnableIcon(int, int group, int number, bool enabled) override {
        (enabled ? Enabled : Disabled).push_back(group + number);
    }
    void UpdateSelection(int kind, const std::string& text, int value) override {
        Boxes[kind] = text.empty() ? std::to_string(value) : text;
    }
    void PerformAll() override {}
    bool IsDown(int icon) const { return std::find(Down.begin(), Down.end(), icon) != Down.end(); }
    std::vector<int> Down, Up, Enabled, Disabled;
    std::map<int, std::string> Boxes;
};

class TRecordingRuler : public TRteBasicRulerType {
public:
    void SetRtfEdit(TRteCustomRichText*) override {}
    void SetResolution(int) override {}
    // Keeps the four indents in argument order, so index 1 holds the left indent.
    void SetIndent(int first, int left, int right, int table) override {
        Indents = {first, left, right, table};
    }
    void SetXOffset(int) override {}
    void UpdateIntervall() override {}
    void SetVPageStart(int, int) override {}
    void Invalidate() override { ++Invalidated; }
    std::vector<int> Indents;
    int Invalidated = 0;
};

// SetToolBar ties the bar to E and counts one use of it.
TEST_F(RteSetModeControl, TheToolbarFollowsTheCursor) {
    TRecordingToolBar bar;
    E.SetToolBar(&bar);
    EXPECT_EQ(bar.Editor, &E);
    EXPECT_EQ(bar.UseCount, 1);
    E.SetCPPosition(6); // bold text
    CharEvents = 0;
    // After ForceUpdate, the first UpdateGUI at the bold text fills the bar: pressed icons, the
    // font name and size boxes, and E's checked and disabled icon masks.
    F().ForceUpdate();
    E.UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
    EXPECT_EQ(CharEvents, 1);
    EXPECT_TRUE(bar.IsDown(256 + 2)) << "bold";
    EXPECT_TRUE(bar.IsDown(512 + 1)) << "left aligned";
    EXPECT_EQ(bar.Boxes[1], "Arial");
    EXPECT_EQ(bar.Boxes[2], "10");
    EXPECT_NE(E.CheckedIcons[1] & std::uint32_t(TabsRef[2]), 0u);
    EXPECT_EQ(E.DisabledIcons[8] & std::uint32_t(TabsRef[7]), std::uint32_t(TabsRef[7]))
        << "table icons are off outside tables";

    // Nothing changed: no new event; a move into plain text changes the icons.
    E.UpdateGUI(rteGuiCharAttr);
    EXPECT_EQ(CharEvents, 1);
    // The UpdateGUI just before found nothing changed and raised no event; moving to position 1 in
    // plain "one" changes the state and raises one.
    E.SetCPPosition(1);
    E.UpdateGUI(rteGuiCharAttr);
    EXPECT_EQ(CharEvents, 2);
    EXPECT_EQ(E.CheckedIcons[1] & std::uint32_t(TabsRef[2]), 0u);
    EXPECT_NE(E.CheckedIcons[1] & std::uint32_t(TabsRef[1]), 0u) << "the plain-text icon";

    // The facade forgets a toolbar that goes away.
    {
        // Attaching another bar releases the first one, whose use count drops to 0; once the
        // short-lived bar is destroyed, the control holds no toolbar.
        TRecordingToolBar shortLived;
        E.SetToolBar(&shortLived);
        EXPECT_EQ(bar.UseCount, 0);
    }
    EXPECT_EQ(E.RteToolBar(), nullptr);
    // An update after that runs with no toolbar attached.
    E.UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
}

TEST_F(RteSetModeControl, TheRulerGetsTheIndentsAndTheTabSet) {
    TRecordingRuler ruler;
    // The ruler receives the indents whenever a paragraph setter applies.
    F().SetRuler(&ruler);
    F().SetIndentLeft(720);
    ASSERT_EQ(ruler.Indents.size(), 4u);
    EXPECT_EQ(ruler.Indents[1], 720);
    EXPECT_GT(ruler.Invalidated, 0);

    F().AddTab(1440, tkLeft);
    // The header's TabSet holds the stops of the cursor paragraph.
    EXPECT_EQ(E.GetHeader()->TabSet, Par(0)->Tabs) << "the ruler shows the cursor paragraph's stops";
    // Position 12 is the end of "two" in paragraph 1, so UpdateGUI has to switch TabSet to Par(1)
    // and invalidate the ruler again.
    E.SetCPPosition(12);
    const int before = ruler.Invalidated;
    E.UpdateGUI(rteGuiParAttr);
    EXPECT_EQ(E.GetHeader()->TabSet, Par(1)->Tabs);
    EXPECT_GT(ruler.Invalidated, before);
    // Detaches the local ruler before it is destroyed, because the fixture's control lives on
    // until the test object ends.
    F().SetRuler(nullptr);
}

} // namespace
} // namespace kx
