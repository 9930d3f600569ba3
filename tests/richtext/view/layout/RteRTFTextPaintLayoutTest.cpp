// The layout passes around line breaking: layout after the store's edits, the scroll-range hook,
// embedded-text engines, failures, objects, table cell widths and spelling marks.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "PaintTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace kx;
using kx::test::TPaintTest;

namespace {

TEST_F(TPaintTest, StoreEditsAreLaidOutAtOnce) {
    Load({U"aaaa bbbb"});
    const std::u32string text = U"aaaa bbbb cccc dddd";
    E.PutPar(0, text.data(), int(text.size()), nullptr);
    EXPECT_EQ(Lines(0), U"aaaa bbbb |cccc dddd");
    EXPECT_EQ(Line(0, 1)->Attrs[0].Width, 10);
    EXPECT_FALSE(Par(0)->Props.Has(paprMustReformat));
    EXPECT_EQ(Line(0, 1)->Y, 13);
}

TEST_F(TPaintTest, WidthChangeReportedByTheScrollRangeHookBreaksEverythingOnce) {
    Load({U"aaaa bbbb cccc", U"dddd eeee ffff", U"gggg"});
    int calls = 0;
    bool inPass = false;
    E.VScrollRangeHook = [&] {
        ++calls;
        if (!inPass)
            return false;
        // A scroll bar appeared: the text is narrower now, always.
        E.TextWidth = 50;
        return true;
    };
    Par(2)->Props.Include(paprMustReformat);
    inPass = true;
    E.Reformat(false);
    inPass = false;
    EXPECT_EQ(Lines(0), U"aaaa |bbbb |cccc");
    EXPECT_EQ(Lines(1), U"dddd |eeee |ffff");
    EXPECT_LE(calls, 3); // the pass, the second pass does not ask again, the placement
}

TEST_F(TPaintTest, EmbeddedTextEngineLaysOutOnlyTheFirstViewHeights) {
    std::vector<std::u32string> pars(20, U"aaaa bbbb cccc");
    Load(pars);
    SetWidth(300);
    E.SequentialLayout = true;
    E.LogHeight = 13;
    SetWidth(100);
    // Four view heights are 52 units: the third paragraph ends below them, the rest waits.
    EXPECT_EQ(Lines(0), U"aaaa bbbb |cccc");
    EXPECT_EQ(Lines(2), U"aaaa bbbb |cccc");
    EXPECT_EQ(Lines(3), U"aaaa bbbb cccc");
    EXPECT_EQ(Lines(19), U"aaaa bbbb cccc");
}

TEST_F(TPaintTest, FailedLayoutLeavesTheEngineUsable) {
    Load({U"aaaa bbbb cccc"});
    SetWidth(300);
    E.OnMeasureChar = [](TComponent*, bool&, double&, double&, const TAttr&) {
        throw std::runtime_error("measuring failed");
    };
    E.WordWrap = true;
    E.LogWidth = 100;
    EXPECT_THROW(E.UpdatePageInfo(false), std::runtime_error);
    EXPECT_FALSE(E.LayoutBusy);
    EXPECT_FALSE(E.ReformatBusy);
    EXPECT_FALSE(E.DeferTopOffset);
    EXPECT_EQ(Lines(0), U"aaaa bbbb cccc"); // the paragraph keeps its lines
    E.OnMeasureChar = nullptr;
    E.ReformatAll();
    EXPECT_EQ(Lines(0), U"aaaa bbbb |cccc");
}

TEST_F(TPaintTest, ObjectsTakeTheirSizeAndStayWhileTheirCharacterIsInTheText) {
    Load({std::u32string(U"ab") + RteObjectChar + U"cd", std::u32string(1, RteObjectChar), U"x"});
    auto add = [&](int widthTw, int heightTw) {
        TTextObj* e = E.TxtObjAdd(new TRteObjectBase(nullptr));
        e->WidthTW = widthTw;
        e->HeightTW = heightTw;
        return e->Number;
    };
    const int shown = add(300, 600), hidden = add(150, 150), lost = add(150, 150);
    Line(0, 0)->Attrs[2].Style.Include(afsIsObject);
    Line(0, 0)->Attrs[2].ObjectNo = std::uint16_t(shown);
    Line(1, 0)->Attrs[0].Style.Include(afsIsObject);
    Line(1, 0)->Attrs[0].ObjectNo = std::uint16_t(hidden);
    Par(1)->Props.Include(paprHidden);
    E.ReformatAll();
    EXPECT_EQ(Line(0, 0)->Attrs[2].Width, 20); // 300 twips at 96 dpi
    EXPECT_EQ(Line(0, 0)->Height, 40);
    EXPECT_TRUE(Line(0, 0)->Flags.Has(listHasObjects));
    ASSERT_NE(E.TxtObjGet(shown), nullptr);
    EXPECT_EQ(E.TxtObjGet(shown)->LayoutLine, Line(0, 0));
    EXPECT_EQ(E.TxtObjGet(shown)->Obj->PosX, 20); // after "ab"
    // An object in a hidden paragraph is still the text's; one without a character is not.
    EXPECT_NE(E.TxtObjGet(hidden), nullptr);
    EXPECT_EQ(E.TxtObjGet(lost), nullptr);
    // A character whose object is missing takes no width.
    Line(0, 0)->Attrs[2].ObjectNo = 999;
    E.ReformatAll();
    EXPECT_EQ(Line(0, 0)->Attrs[2].Width, 0);
}

TEST_F(TPaintTest, CellWidthMovesWholeSharesOfTheRow) {
    SetWidth(2550); // 38250 twips: ten units per share of the row
    Load({U"a", U"b"});
    Par(0)->Props = TParPropSet{paprIsTable, paprIsLeftPar};
    Par(1)->Props = TParPropSet{paprIsTable, paprIsRightPar};
    TParObjectTable* first = E.GetParObjectTable(Par(0));
    TParObjectTable* second = E.GetParObjectTable(Par(1));
    first->CellWidthShare = 100;
    second->CellStart = 100;
    second->CellWidthShare = 155;
    E.ReformatAll();
    // Less than half a share is no change; a cell never shrinks to nothing.
    EXPECT_EQ(E.Set_CellWidth(Par(0), 996, false), 0);
    EXPECT_EQ(E.Set_CellWidth(Par(0), 0, false), 0);
    EXPECT_EQ(first->CellWidthShare, 100);
    EXPECT_EQ(E.Set_CellWidth(Par(0), 994, false), -10);
    EXPECT_EQ(first->CellWidthShare, 99);
    EXPECT_EQ(second->CellStart, 99);
    EXPECT_EQ(second->CellWidthShare, 156);
    // Growing takes only whole shares.
    EXPECT_EQ(E.Set_CellWidth(Par(0), 990 + 19, false), 10);
    EXPECT_EQ(first->CellWidthShare, 100);
}

TEST_F(TPaintTest, CellWidthOfAWholeColumn) {
    SetWidth(2550);
    Load({U"a", U"b", U"c", U"d"});
    for (int row = 0; row < 2; ++row) {
        Par(2 * row)->Props = TParPropSet{paprIsTable, paprIsLeftPar};
        Par(2 * row + 1)->Props = TParPropSet{paprIsTable, paprIsRightPar};
        E.GetParObjectTable(Par(2 * row))->CellWidthShare = 100;
        E.GetParObjectTable(Par(2 * row + 1))->CellStart = 100;
        E.GetParObjectTable(Par(2 * row + 1))->CellWidthShare = 155;
    }
    E.ReformatAll();
    EXPECT_EQ(E.Set_CellWidth(Par(2), 1100, true), 100);
    EXPECT_EQ(E.GetParObjectTable(Par(0))->CellWidthShare, 110);
    EXPECT_EQ(E.GetParObjectTable(Par(1))->CellStart, 110);
    EXPECT_EQ(E.GetParObjectTable(Par(2))->CellWidthShare, 110);
}

TEST_F(TPaintTest, SpellingMarksFollowTheWordCheck) {
    SetWidth(1000);
    Load({U"a wrng word www.x.com me@x.org"});
    E.CPPos = Line(0, 0)->Len; // in the mail address, which is never asked for
    std::vector<std::u32string> asked;
    E.OnWordCheck = [&](TComponent*, const std::u32string& word, std::uint8_t(&positions)[8],
                        std::uint8_t& result) {
        asked.push_back(word);
        if (word == U"wrng") {
            result = 2 | 4;
            positions[0] = 2;
        } else {
            result = 1;
        }
    };
    EXPECT_TRUE(E.spellcheck_par(Par(0)));
    EXPECT_EQ(asked, (std::vector<std::u32string>{U"a", U"wrng", U"word"}));
    const TLine* l = Line(0, 0);
    for (int i = 2; i < 6; ++i)
        EXPECT_TRUE(l->Attrs[std::size_t(i)].Style.Has(afsMisSpelled)) << i;
    EXPECT_TRUE(l->Attrs[4].Style.Has(afsHyphen));
    EXPECT_FALSE(l->Attrs[3].Style.Has(afsHyphen));
    EXPECT_FALSE(l->Attrs[7].Style.Has(afsMisSpelled));
    EXPECT_TRUE(l->Attrs[7].Style.Has(afsWasChecked));

    // Checked words are not asked again; a corrected word loses its mark.
    asked.clear();
    EXPECT_FALSE(E.spellcheck_par(Par(0)));
    EXPECT_TRUE(asked.empty());
    for (int i = 2; i < 6; ++i)
        Line(0, 0)->Attrs[std::size_t(i)].Style.Exclude(afsWasChecked);
    E.OnWordCheck = [&](TComponent*, const std::u32string& word, std::uint8_t(&)[8], std::uint8_t& result) {
        asked.push_back(word);
        result = 1;
    };
    EXPECT_TRUE(E.spellcheck_par(Par(0)));
    EXPECT_EQ(asked, (std::vector<std::u32string>{U"wrng"}));
    EXPECT_FALSE(Line(0, 0)->Attrs[2].Style.Has(afsMisSpelled));
}

TEST_F(TPaintTest, HeaderAndFooterTextsAreLaidOutWithTheirOwnPlaces) {
    Load({U"body"});
    TRteSpecialTextProperty* header = E.CreateSpecialText(rteraOnAllPages, true);
    TParagraph* par = nullptr;
    E.NewParagraph(par, 20);
    TLine* line = par->FirstLine;
    E.AppendToLine(par, line, U"aaaa bbbb cccc", E.ActAttr);
    header->SetFirstPar(par);
    E.ReformatAll();
    EXPECT_EQ(kx::test::ParText(header->Paragraphs()), U"aaaa bbbb |cccc");
    EXPECT_EQ(header->Paragraphs()->FirstLine->Next->Y, 13);
    EXPECT_EQ(E.SpecialText, 0);
    EXPECT_EQ(E.TextHeight, 13); // the body's height, not the header's
}

} // namespace
