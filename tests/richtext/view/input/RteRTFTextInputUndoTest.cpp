// Every kind of change the editing engine makes saves what it touches for undo, so that one undo
// gives back a document that saves to the same RTF, byte for byte.
#include "InputTestSupport.h"

#include "richtext/model/store/RteGlobals.h"

#include <functional>

using namespace kx;
using kx::test::TInputTest;

namespace {

// Paragraphs 0-2, an empty one (3), a table row of two cells (4, 5), a paragraph after it (6).
const char* const Document = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
                             "\\pard first text\\par"
                             "\\pard\\qc second\\par"
                             "\\pard aaaa bbbb cccc dddd\\par"
                             "\\pard\\par"
                             "\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell two\\cell\\row"
                             "\\pard after\\par"
                             "\\pard end}";

// Declared ahead because TUndoCase's callback takes an UndoRestores, while UndoRestores itself
// derives from WithParamInterface<TUndoCase>, so each type needs the other.
class UndoRestores;

// One case of the suite: Name becomes the instance's test name, and Change makes the edit through
// the fixture (to place the caret or selection) and the engine.
struct TUndoCase {
    const char* Name;
    std::function<void(UndoRestores&, TRteRTFTextInput&)> Change;
};

class UndoRestores : public TInputTest, public ::testing::WithParamInterface<TUndoCase> {
public:
    // The fixture's own helpers, for the cases.
    using TInputTest::At;
    using TInputTest::Select;
};

// Every case runs the same way: it snapshots the saved RTF, opens a fresh undo level, makes its
// change, and then one restore must bring back exactly the snapshot.
TEST_P(UndoRestores, TheSavedRtfByteForByte) {
    LoadRtf(Document);
    // Guards the layout the cases rely on: paragraphs 0 to 6 as described above plus the final
    // "end" make 8, and the row's cells are paragraphs 4 and 5.
    ASSERT_EQ(ParCount(), 8);
    ASSERT_TRUE(Par(4)->Props.Has(paprIsTable));
    E.EditOptions.Include(rteActivateUndo);
    const std::string before = SaveRtf();
    // Everything the change does is recorded on this one level, so a case made of several inputs
    // is still undone by the single restore below.
    E.NewUndolevel();
    GetParam().Change(*this, E);
    // Without this check, a change that did nothing would pass the comparison after the restore
    // trivially.
    ASSERT_NE(SaveRtf(), before) << "the change changed the document";
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(SaveRtf(), before);
}

using T = UndoRestores;
using R = TRteRTFTextInput;

// The lambda at the end turns each Name into the instance's suffix, so names must be unique and
// use only letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndoRestores,
    ::testing::Values(
        TUndoCase{"TypingARun",
                  [](T& t, R& e) {
                      t.At(0, 0, 2);
                      e.input(U"xyz");
                  }},
        TUndoCase{"TypingOneByOne",
                  [](T& t, R& e) {
                      t.At(1, 0, 0);
                      // Each character goes in through its own input call, so the undo must cover
                      // several separate inputs rather than one run.
                      for (char32_t c : std::u32string(U"abc"))
                          e.input(std::u32string(1, c));
                  }},
        TUndoCase{"EnterSplitting",
                  [](T& t, R& e) {
                      t.At(0, 0, 3);
                      e.input(U"\r");
                  }},
        TUndoCase{"EnterAtTheTextStart",
                  [](T& t, R& e) {
                      t.At(0, 0, 0);
                      e.input(U"\r");
                  }},
        TUndoCase{"EnterInACell",
                  [](T& t, R& e) {
                      t.At(4, 0, 1);
                      e.input(U"\r");
                  }},
        TUndoCase{"FormFeed",
                  [](T& t, R& e) {
                      t.At(1, 0, 2);
                      e.input(U"\f");
                  }},
        TUndoCase{"BackspaceJoining",
                  [](T& t, R& e) {
                      t.At(1, 0, 0);
                      e.input(U"\b");
                  }},
        TUndoCase{"BackspaceOnAWrappedLine",
                  [](T& t, R& e) {
                      t.At(2, 1, 0);
                      e.input(U"\b");
                  }},
        TUndoCase{"DeleteJoining",
                  [](T& t, R& e) {
                      // "after" has 5 characters, so position 5 is the paragraph's end, and Delete
                      // there joins it with "end".
                      t.At(6, 0, 5);
                      e.input(U"\x7f");
                  }},
        TUndoCase{"DeleteACharacter",
                  [](T& t, R& e) {
                      t.At(0, 0, 1);
                      // Two Delete characters in one input remove positions 1 and 2, turning
                      // "first" into "fst".
                      e.input(U"\x7f\x7f");
                  }},
        // Delete at a cell's end, or in a cell emptied before, joins nothing: only what was
        // typed afterwards is undone, and the row stays whole.
        TUndoCase{"DeleteAtACellsEndThenTyping",
                  [](T& t, R& e) {
                      // "one" has 3 characters, so the caret stands at the end of the row's first
                      // cell.
                      t.At(4, 0, 3);
                      e.input(U"\x7f");
                      e.input(U"x");
                  }},
        TUndoCase{"DeleteInAnEmptiedCellThenTyping",
                  [](T& t, R& e) {
                      // Selects all of "two", so the second cell is empty before Delete is pressed
                      // in it.
                      t.Select(5, 0, 0, 5, 0, 3);
                      e.DeleteSelection();
                      e.input(U"\x7f");
                      e.input(U"z");
                  }},
        TUndoCase{"DeleteInAnEmptyParagraph",
                  [](T& t, R& e) {
                      t.At(3, 0, 0);
                      e.input(U"\x7f");
                  }},
        TUndoCase{"SelectionInOneParagraph",
                  [](T& t, R& e) {
                      t.Select(0, 0, 1, 0, 0, 5);
                      e.DeleteSelection();
                  }},
        TUndoCase{"SelectionAcrossParagraphs",
                  [](T& t, R& e) {
                      t.Select(2, 1, 1, 0, 0, 2);
                      e.DeleteSelection();
                  }},
        TUndoCase{"SelectionFromAParagraphStartToAnother",
                  [](T& t, R& e) {
                      t.Select(0, 0, 0, 1, 0, 0);
                      e.DeleteSelection();
                  }},
        TUndoCase{"SelectionIntoATable",
                  [](T& t, R& e) {
                      t.Select(1, 0, 2, 4, 0, 1);
                      e.DeleteSelection();
                  }},
        TUndoCase{"SelectionOverTheWholeTable",
                  [](T& t, R& e) {
                      // Spans from the empty paragraph 3 to position 1 of "end", taking in both
                      // cells and paragraph 6.
                      t.Select(3, 0, 0, 7, 0, 1);
                      e.DeleteSelection();
                  }},
        TUndoCase{"TypingOverASelection",
                  [](T& t, R& e) {
                      // The typed character replaces the selection, so a single undo must restore
                      // both the deleted text and the removal of "Q".
                      t.Select(0, 0, 2, 1, 0, 2);
                      e.input(U"Q");
                  }},
        TUndoCase{"Indent", [](T&, R& e) { e.Set_ParIndent(false, -100, 400, 200); }},
        TUndoCase{"Spacing", [](T&, R& e) { e.Set_ParSpacing(false, 120, 300, 60, true); }},
        TUndoCase{"Alignment", [](T&, R& e) { e.Set_ParAlign(paralRight); }},
        TUndoCase{"Tabs",
                  [](T&, R& e) {
                      // The tab is added to the header's own TabSet, which is then handed to
                      // Set_ParTabs as the new tab set.
                      e.Header()->AddTab(720, tkLeft);
                      e.Set_ParTabs(e.Header()->TabSet, false);
                  }},
        TUndoCase{"Border",
                  [](T& t, R& e) {
                      t.Select(0, 0, 1, 2, 0, 1);
                      // The selection reaches from paragraph 0 into paragraph 2, so the border is
                      // applied to three paragraphs at once.
                      e.Set_ParBorder(TBorderTypes{BlEnabled, BLBox}, 15, 1, 1, 1, 1, 100);
                  }},
        TUndoCase{"TemplateChanges",
                  [](T&, R& e) {
                      TParagraph tmpl;
                      tmpl.Color = 2;
                      tmpl.Align = paralBlock;
                      tmpl.Props.Include(paprKeepN);
                      // Only the fields named in TRteChangeParTyp (colour, alignment,
                      // keep-with-next) are taken from the template; its other fields are left as
                      // default-constructed.
                      e.ApplyParChanges(tmpl, TRteExtParOptions{},
                                        TRteChangeParTyp{rtechColor, rtechAlign, rtechParKeepN});
                  }},
        TUndoCase{"Table",
                  [](T& t, R& e) {
                      t.At(1, 0, 0);
                      e.Set_Table(3, 2, nullptr);
                  }}),
    [](const ::testing::TestParamInfo<TUndoCase>& info) { return std::string(info.param.Name); });

} // namespace
