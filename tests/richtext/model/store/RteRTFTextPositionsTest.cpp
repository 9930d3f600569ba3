/*
 * Tests of how the store turns cursor places into numbers and back: flat positions, overall and
 * per-page line numbers, page starts and lengths, the selection copied into a buffer, and
 * selection of embedded text objects. Each test fills the fixture's engine E with SetText, where
 * each inner list is one paragraph and each string one line of it. The tests then set the cursor
 * fields CPPar, CPLine and CPPos directly, or call the selection methods, and compare what the
 * engine reports. Par(i) and Line(i, j) address paragraphs and lines by index.
 */
#include "IoTestSupport.h"
#include "richtext/model/store/RteObjectBase.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::SetText;

class TPositionsTest : public test::TStoreTestOf<test::TIoTestEngine> {};

TEST_F(TPositionsTest, FlatPositionsCountEveryParagraphEnd) {
    // "ab" + paragraph end + "c|d" (a paragraph of two lines).
    SetText(E, {{U"ab"}, {U"c", U"d"}});
    // Each case gives a place as paragraph, line and offset, then the flat position, overall line
    // number, paragraph number and offset within the paragraph expected there.
    struct TCase {
        int Par, Line, Pos;
        int Flat, LineNo, ParNo, PosInPar;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 2, 2, 0, 0, 2},
        {1, 0, 0, 3, 1, 1, 0},
        {1, 1, 1, 5, 2, 1, 2},
    };
    for (const TCase& c : cases) {
        int flat = -1, lineNo = -1, parNo = -1, posInPar = -1;
        E.InternGetPosition(flat, lineNo, parNo, posInPar, Par(c.Par), Line(c.Par, c.Line), c.Pos);
        EXPECT_EQ(flat, c.Flat);
        EXPECT_EQ(lineNo, c.LineNo);
        EXPECT_EQ(parNo, c.ParNo);
        EXPECT_EQ(posInPar, c.PosInPar);
    }
    // The cursor at the start of "d" is at 2 + 1 + 1 = 4, the same flat position as the end of
    // "c", because the soft line end takes no place.
    E.CPPar = Par(1);
    E.CPLine = Line(1, 1);
    E.CPPos = 0;
    EXPECT_EQ(E.GetCpPosition(), 4);
}

TEST_F(TPositionsTest, SetPositionFindsThePlace) {
    // Three lines: "ab", then a paragraph "cd|ef".
    SetText(E, {{U"ab"}, {U"cd", U"ef"}});
    // Each case sets only one of flat position, line number, or paragraph with offset, leaving the
    // others 0. It gives the paragraph, line and offset the cursor must land on; every value past
    // the text lands on the end of "ef".
    struct TCase {
        const char* Name;
        int Flat, LineNo, ParNo, PosInPar;
        int Par, Line, Pos;
    } cases[] = {
        {"flat position of c", 3, 0, 0, 0, 1, 0, 0},
        {"flat position at a line end", 2, 0, 0, 0, 0, 0, 2},
        {"flat position in a second line", 6, 0, 0, 0, 1, 1, 1},
        {"flat position beyond the end", 99, 0, 0, 0, 1, 1, 2},
        {"line number", 0, 2, 0, 0, 1, 1, 0},
        {"line number beyond the end", 0, 5, 0, 0, 1, 1, 2},
        {"paragraph and position", 0, 0, 1, 3, 1, 1, 1},
        {"position beyond the paragraph", 0, 0, 1, 99, 1, 1, 2},
        {"paragraph beyond the end", 0, 0, 7, 0, 1, 1, 2},
    };
    // Flat 6 traced: "ab" is 2, its paragraph end 1 and "cd" 2, making 5, so 6 is offset 1 in
    // "ef". Paragraph 1 at offset 3 reaches the same place, because "cd" holds only 2.
    for (const TCase& c : cases) {
        E.SetPosition(c.Flat, c.LineNo, c.ParNo, c.PosInPar);
        EXPECT_EQ(E.CPPar, Par(c.Par)) << c.Name;
        EXPECT_EQ(E.CPLine, Line(c.Par, c.Line)) << c.Name;
        EXPECT_EQ(E.CPPos, c.Pos) << c.Name;
    }
    int flat = 0, lineNo = 0, parNo = 0, posInPar = 0;
    E.SetPosition(6, 0, 0, 0);
    E.GetPosition(flat, lineNo, parNo, posInPar);
    EXPECT_EQ(flat, 6);
    EXPECT_EQ(lineNo, 2);
    EXPECT_EQ(parNo, 1);
    EXPECT_EQ(posInPar, 3);
}

TEST_F(TPositionsTest, PagesFollowThePageBreakMarks) {
    SetText(E, {{U"ab", U"cd"}, {U"ef"}, {U"gh"}});
    E.CPPar = Par(2);
    E.CPLine = Line(2, 0);
    EXPECT_EQ(E.GetPageNumber(), 0);
    EXPECT_EQ(E.GetLineNumber(), 3);

    // A manual break before the second paragraph, and one the layout made inside the first.
    Par(1)->Props.Include(paprNewPage);
    EXPECT_EQ(E.GetPageNumber(), 1);
    EXPECT_EQ(E.GetLineNumber(), 1);
    // The layout flag on "cd" opens one more page before it, so "gh" is now on page 2.
    Line(0, 1)->Flags.Include(listAutoNewPage);
    EXPECT_EQ(E.GetPageNumber(), 2);

    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int flat = -1;
    // GetPageStart returns the page asked for and sets where it starts. Page 1 begins at "cd",
    // flat 2; page 2 begins at paragraph 1, flat 2 + 2 + 1 = 5. For a page past the last, both
    // pointers come back null.
    EXPECT_EQ(E.GetPageStart(0, par, line, flat), 0);
    EXPECT_EQ(line, Line(0, 0));
    EXPECT_EQ(flat, 0);
    EXPECT_EQ(E.GetPageStart(1, par, line, flat), 1);
    EXPECT_EQ(line, Line(0, 1));
    EXPECT_EQ(flat, 2);
    EXPECT_EQ(E.GetPageStart(2, par, line, flat), 2);
    EXPECT_EQ(par, Par(1));
    EXPECT_EQ(flat, 5);
    E.GetPageStart(3, par, line, flat);
    EXPECT_EQ(par, nullptr);
    EXPECT_EQ(line, nullptr);

    EXPECT_EQ(E.GetPageLength(Par(0), Line(0, 1)), 3); // "cd" and the paragraph end
    EXPECT_EQ(E.GetPageLength(Par(1), nullptr), 6);    // "ef", "gh" and both paragraph ends
    EXPECT_EQ(E.GetPageLength(nullptr, nullptr), 0);
}

TEST_F(TPositionsTest, SelectionBufferGivesTheTextInDocumentOrder) {
    SetText(E, {{U"ab"}, {U"cd"}});
    EXPECT_EQ(E.GetSelectionBuf(nullptr, nullptr, 0), 0);
    // The end is marked before the start and SelReversed is set, yet the buffer still comes out in
    // document order.
    E.Mark_Selection(Par(1), Line(1, 0), 2, false, true);
    E.Mark_Selection(Par(0), Line(0, 0), 0, true, true);
    E.SelReversed = true;
    EXPECT_TRUE(E.Selected());

    char32_t buf[16];
    TAttr attrs[16];
    // A paragraph end is written as a carriage return, so "ab", the end and "cd" make 5; a null
    // buffer only counts them.
    EXPECT_EQ(E.GetSelectionBuf(buf, attrs, 16), 5);
    EXPECT_EQ(std::u32string(buf), U"ab\rcd");
    EXPECT_EQ(E.GetSelectionBuf(nullptr, nullptr, 0), 5);

    // A buffer is never written past its size.
    char32_t small[3] = {U'x', U'x', U'x'};
    // With room for 3, the count returned is the 3 characters copied, not the selection's 5.
    EXPECT_EQ(E.GetSelectionBuf(small, nullptr, 3), 3);
    EXPECT_EQ(std::u32string(small, 3), U"ab\r");

    E.SelReversed = false;
    // A forward selection from offset 1 of "ab" to offset 1 of "cd" gives "b", the paragraph end
    // and "c".
    E.Mark_Selection(Par(0), Line(0, 0), 1, false, true);
    E.Mark_Selection(Par(1), Line(1, 0), 1, true, true);
    EXPECT_EQ(E.GetSelectionBuf(buf, nullptr, 16), 3);
    EXPECT_EQ(std::u32string(buf), U"b\rc");
}

// An object that answers nothing but its presence.
class TPlainObject : public TRteObjectBase {
public:
    TPlainObject() : TRteObjectBase(nullptr) {}
};

TEST_F(TPositionsTest, SelectingObjects) {
    SetText(E, {{U"a"}});
    auto* first = new TPlainObject;
    auto* second = new TPlainObject;
    TTextObj* e1 = E.TxtObjAdd(first);
    TTextObj* e2 = E.TxtObjAdd(second);
    TAttr objectAttr = Styled({afsIsObject});
    objectAttr.ObjectNo = e2->Number;
    E.InsertTextAt(Par(0), 1, std::u32string(1, RteObjectChar), &objectAttr);
    ASSERT_EQ(Plain(), test::TTexts{std::u32string(U"a") + RteObjectChar});

    std::vector<std::pair<TTextObj*, bool>> told;
    E.OnTextObjectSelect = [&](TComponent*, TTextObj* entry, TRteObjectBase*, bool selected) {
        told.emplace_back(entry, selected);
    };
    E.SelectTextObject(e1);
    EXPECT_EQ(E.SelectedObject, first);
    EXPECT_EQ(E.SelectedObjectNo, e1->Number);
    EXPECT_TRUE(E.Selected());
    // Switching to the second object first deselects the first, so the event sees the three calls
    // in the order checked below.
    E.SelectTextObject(e2);
    EXPECT_EQ(E.SelectedObject, second);
    EXPECT_FALSE(e1->Selected);
    EXPECT_EQ(told, (std::vector<std::pair<TTextObj*, bool>>{{e1, true}, {e1, false}, {e2, true}}));
    E.SelectTextObject(nullptr);
    EXPECT_EQ(E.SelectedObject, nullptr);
    EXPECT_EQ(E.SelectedObjectNo, 0);

    // The object's character becomes the selection.
    E.TxtObjSelect(e2->Number, true, true);
    ASSERT_NE(E.SelLine1, nullptr);
    EXPECT_EQ(E.SelLine1, E.SelLine2);
    EXPECT_EQ(E.SelLine1->Chars[std::size_t(E.SelPos1)], RteObjectChar);
    EXPECT_EQ(E.SelPos2, E.SelPos1 + 1);
}

} // namespace
} // namespace kx
