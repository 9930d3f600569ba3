/*
 * Checks how field objects turn state into text: number strings in letter, roman and digit styles,
 * legal outline numbers built from paragraph levels, page fields read from a paged engine, and the
 * editor's text and bounds events, which override the built-in text. It also checks tag fields,
 * whose tag, code and box options round-trip through Save and Load, and numbering fields that
 * format a paragraph's list number. Page and numbering fields get an RTFEngine before their text
 * is asked for, because their values come from that engine's pages, paragraphs and global hooks.
 */
#include "richtext/model/objects/RteObjectField.h"

#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteNumberText.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Stream.h"

#include "../store/StoreChecker.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// An engine whose text has as many pages as the test asks: one paragraph per page.
class TPagedEngine : public kx::test::TObjectEngine {
public:
    void SetPages(int count) {
        kx::test::SetText(*this, std::vector<std::vector<std::u32string>>(std::size_t(count), {U"x"}));
        // Every paragraph after the first is marked as starting a new page, so count paragraphs
        // give count pages; the first paragraph starts the first page unmarked.
        for (TParagraph* p = FirstPar->Next; p; p = p->Next)
            p->Props.Include(paprNewPage);
    }
};

} // namespace

TEST(RteNumberText, Table) {
    struct TCase {
        int Number;
        TRteNumberStyle Style;
        const char* Text;
    };
    // Letter styles count in base 26 without a zero digit: 26 is "z", 27 wraps to "aa", and 53 is
    // "ba". The upper-case variant gives 28 as "AB". The none and bullet styles, and a style value
    // outside the enumeration, give no text.
    const TCase cases[] = {
        {1, rte_a, "a"},
        {26, rte_a, "z"},
        {27, rte_a, "aa"},
        {52, rte_a, "az"},
        {53, rte_a, "ba"},
        {701, rte_a, "zy"},
        {703, rte_a, "a"},
        {28, rte_lg_a, "AB"},
        {4, rte_i, "iv"},
        {49, rte_i, "xxxxix"},
        {90, rte_i, "lxxxx"},
        {100, rte_i, ""},
        {14, rte_lg_i, "XIV"},
        {3, rte_1, "3"},
        {-2, rte_1, "-2"},
        {5, rte_none, ""},
        {5, rte_bullet, ""},
        {5, TRteNumberStyle(9), ""},
        // numbers that cannot be lettered give no text
        {0, rte_a, ""},
        {702, rte_a, ""},
        {1404, rte_lg_a, ""},
        {-1, rte_a, ""},
        {-4, rte_i, ""},
    };
    // The failure message names the number and style so a failing row can be found.
    for (const TCase& c : cases)
        EXPECT_EQ(RteMakeNumberText(c.Number, c.Style), c.Text) << c.Number << " style " << int(c.Style);
}

TEST(RteNumberText, LegalNumbers) {
    kx::test::TTestEngine e;
    kx::test::SetText(e, {{U"a"}, {U"b"}, {U"c"}, {U"d"}, {U"e"}, {U""}, {U"f"}});
    // a, b and c are level 1 and count 1 to 3; d and e are level 2 under c and count 3.1 and 3.2;
    // f follows the uncounted empty paragraph as 3.3.
    const int levels[] = {1, 1, 1, 2, 2, 2, 2};
    int i = 0;
    for (TParagraph* p = e.FirstPar; p; p = p->Next)
        p->NumberLevel = std::uint8_t(levels[i++]);
    // The fifth paragraph is the second level-2 paragraph under the third level-1 one, hence
    // "3.2.".
    TParagraph* fifth = e.GetParagraph(4);
    EXPECT_EQ(RteMakeLegalNumberText(fifth), "3.2.");
    // The empty sixth paragraph is not counted.
    EXPECT_EQ(RteMakeLegalNumberText(e.GetParagraph(6)), "3.3.");
    // The empty paragraph has no count of its own and reads the number of the last counted
    // paragraph before it.
    EXPECT_EQ(RteMakeLegalNumberText(e.GetParagraph(5)), "3.2.");

    // A paragraph without level between two level-1 paragraphs starts the count again.
    kx::test::SetText(e, {{U"a"}, {U"b"}, {U"c"}});
    e.GetParagraph(0)->NumberLevel = 1;
    e.GetParagraph(2)->NumberLevel = 1;
    // The unlevelled middle paragraph ends the run, so the third paragraph is counted from 1
    // again.
    EXPECT_EQ(RteMakeLegalNumberText(e.GetParagraph(2)), "1.");
    // A paragraph without a level has no number, and a null paragraph gives an empty string too.
    EXPECT_EQ(RteMakeLegalNumberText(e.GetParagraph(1)), "");
    EXPECT_EQ(RteMakeLegalNumberText(nullptr), "");
}

TEST(RteObjectField, PageFields) {
    TPagedEngine engine;
    engine.SetPages(12);
    engine.CurrentPageNumber = 7;
    struct TCase {
        const char* Name;
        bool Measuring;
        int Page;
        const char* Text;
    };
    // Names match without regard to case ("page"). While measuring, page fields give the
    // placeholder "99" instead of their value. PRIORPAGE on page 1 gives a blank. NUMPAGES is the
    // 12 pages from SetPages. PARNUM shows ParNumber plus one, so 4 gives "5". An unknown name
    // appears in angle brackets.
    const TCase cases[] = {
        {"PAGE", false, 7, "7"},      {"page", true, 7, "99"},      {"NEXTPAGE", false, 7, "8"},
        {"PRIORPAGE", false, 7, "6"}, {"PRIORPAGE", false, 1, " "}, {"PRIORPAGE", true, 1, "99"},
        {"NUMPAGES", false, 3, "12"}, {"PARNUM", false, 1, "5"},    {"UNKNOWN", false, 1, "<UNKNOWN>"},
    };
    for (const TCase& c : cases) {
        TRteObjectField f(nullptr);
        f.RTFEngine = &engine;
        f.SetFieldName(c.Name);
        f.ParNumber = 4;
        engine.CurrentPageNumber = c.Page;
        EXPECT_EQ(f.GetFieldText(c.Measuring), c.Text) << c.Name;
        // Measuring only lasts for the call: whatever was passed, it is false again afterwards.
        EXPECT_FALSE(f.Measuring);
    }
    // Printing: the printed page and the pages printed, with the page-number offset.
    TRteObjectField f(nullptr);
    f.RTFEngine = &engine;
    // While printing, PAGE is the printed page plus the offset (2 + 10 gives "12"), and NUMPAGES
    // is the printed page count 3 without the offset, not the 12 paragraph pages.
    engine.PrintingPage = true;
    engine.PrintedPageNumber = 2;
    engine.PrintedPageCount = 3;
    engine.PageNumberOffset = 10;
    f.SetFieldName("PAGE");
    EXPECT_EQ(f.GetFieldText(false), "12");
    // Reading PAGE marks the field as depending on the page.
    EXPECT_TRUE(f.PageDependent);
    f.SetFieldName("NUMPAGES");
    EXPECT_EQ(f.GetFieldText(false), "3");
    // DATE has built-in text, so it yields a date instead of the bracketed unknown-name form.
    f.SetFieldName("DATE");
    EXPECT_FALSE(f.GetFieldText(false).empty());
    EXPECT_NE(f.GetFieldText(false), "<DATE>");
}

TEST(RteObjectField, EditorEventsComeFirst) {
    TPagedEngine engine;
    TRteObjectField f(nullptr);
    f.SetFieldName("PAGE");
    f.RTFEngine = &engine;
    bool measuredInEvent = false;
    // The event sees Measuring already set to the value passed. It sets done only for PAGE, and
    // only then does its returned string become the field text.
    engine.OnTextFieldGetText = [&](TComponent*, TRteObjectBase* field, bool& done) {
        measuredInEvent = static_cast<TRteObjectField*>(field)->Measuring;
        done = static_cast<TRteObjectField*>(field)->GetFieldName() == "PAGE";
        return std::string("from the editor");
    };
    EXPECT_EQ(f.GetFieldText(true), "from the editor");
    EXPECT_TRUE(measuredInEvent);
    // For NAME the event leaves done false, so its string is dropped and the built-in bracketed
    // name is used.
    f.SetFieldName("NAME");
    EXPECT_EQ(f.GetFieldText(false), "<NAME>");

    // With no bounds event installed the width is -1; once the event exists, its width and height
    // outputs become the contents size.
    EXPECT_EQ(f.ContentsWidth(), -1);
    engine.OnTextFieldGetBounds = [](TComponent*, TRteObjectBase*, int& w, int& h, int&) {
        w = 500;
        h = 250;
    };
    EXPECT_EQ(f.ContentsWidth(), 500);
    EXPECT_EQ(f.ContentsHeight(), 250);
    // The event does not write its third size output, and LastBase is expected to stay at -1.
    EXPECT_EQ(f.LastBase, -1);
}

TEST(RteObjectField, TagField) {
    TRteTagField t(nullptr);
    // Without a tag the text is "<>"; with one, it is the tag with a blank on each side.
    EXPECT_EQ(t.GetFieldText(false), "<>");
    t.SetTag("Name");
    EXPECT_EQ(t.GetFieldText(false), " Name ");
    EXPECT_EQ(t.BackColor, clBtnFace);
    EXPECT_TRUE(t.EmbedAsObjectData);
    TStringStream html;
    // With no code set, nothing is written as HTML; once code is set, it is written exactly as
    // given.
    t.WriteHTMLCode(html, "");
    EXPECT_EQ(html.DataString(), "");
    t.SetCode("<b>{Name}</b>");
    t.WriteHTMLCode(html, "");
    EXPECT_EQ(html.DataString(), "<b>{Name}</b>");

    // The text tag and the frame options travel in the component data.
    t.SetBoxOpt(TRteTagField::rtefoBox | TRteTagField::rtefoFrameColor);
    // Load is handed the stream right after Save without rewinding, so Load finds the start of the
    // data on its own.
    TMemoryStream s;
    t.Save(s);
    TRteTagField back(nullptr);
    back.Load(&s);
    EXPECT_EQ(back.GetTag(), "Name");
    EXPECT_EQ(back.GetCode(), "<b>{Name}</b>");
    EXPECT_EQ(back.GetBoxOpt(), TRteTagField::rtefoBox | TRteTagField::rtefoFrameColor);
}

TEST(RteObjectField, NumberingField) {
    TPagedEngine e;
    kx::test::SetText(e, {{U"one"}, {U"two"}, {U"three"}});
    TParagraph* p = e.GetParagraph(1);
    // A fresh paragraph has no level and no style, so it has no number text.
    EXPECT_EQ(e.GetNumberText(p), ""); // not numbered

    // An outline level without a style number: the level's outline style (level 2: "A.").
    p->NumberLevel = 2;
    // With no list style, level 2's outline style letters the number: 3 becomes "C.".
    p->Number = 3;
    EXPECT_EQ(e.GetNumberText(p), "C.");

    // A style of the list.
    TRteNumberStyleRec style{};
    style.Style = rte_i;
    style.Indent = 360;
    RteSetNumberText(style.TextB, "(");
    RteSetNumberText(style.TextA, ")");
    // Level 0 leaves the list style in charge: rte_i turns 3 into "iii", and TextB and TextA wrap
    // it as "(iii)".
    p->NumberLevel = 0;
    p->NumberStyle = e.NumberStyles->AddStyle(style);
    EXPECT_EQ(e.GetNumberText(p), "(iii)");
    TRteNumberingField field(nullptr);
    field.RTFEngine = &e;
    field.NumberPar = p;
    // A numbering field is as wide as its paragraph style's Indent, 360.
    EXPECT_EQ(field.ContentsWidth(), 360);

    // The application's hook changes the number.
    RteMakeNumber = [](TComponent*, TParagraph*, std::string& text) { text = "#" + text; };
    EXPECT_EQ(e.GetNumberText(p), "(#iii)");
    // The hook is global; it is cleared so later tests number without it.
    RteMakeNumber = nullptr;

    // Legal numbering of outline levels.
    e.LegalNumbering = true;
    e.GetParagraph(0)->NumberLevel = 1;
    p->NumberLevel = 2;
    EXPECT_EQ(e.GetNumberText(p), "1.1.");
    field.NumberPar = nullptr;
    // A numbering field without a paragraph has empty text.
    EXPECT_EQ(field.GetFieldText(false), "");
}
