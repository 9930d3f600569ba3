#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFText.h"

#include "StoreTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace kx::test;

namespace {

class Editing : public TStoreTest {
protected:
    void SetCursor(int par, int line, int pos) {
        E.CPPar = Par(par);
        E.CPLine = Line(par, line);
        E.CPPos = pos;
    }

    // Makes a standalone chain of paragraphs, as a reader hands it over.
    TParagraph* Chain(const std::vector<std::u32string>& texts) {
        TParagraph* first = nullptr;
        TParagraph* p = nullptr;
        for (const std::u32string& t : texts) {
            E.NewParagraph(p, int(t.size()));
            if (!first)
                first = p;
            TLine* l = p->FirstLine;
            E.AppendToLine(p, l, t, E.ActAttr);
        }
        return first;
    }
};

class THidingObject : public TRteObjectBase {
public:
    THidingObject() : TRteObjectBase(nullptr) {}
    void HideWindow() override { ++Hidden; }
    int Hidden = 0;
};

} // namespace

TEST_F(Editing, InsertingStrings) {
    SetText(E, {{U"abcd"}});
    SetCursor(0, 0, 2);
    TAttr bold = Styled({afsBold});
    E.InsertTextAtCP(U"XY", bold);
    EXPECT_EQ(Texts(), TTexts{U"ab|XY|cd"});
    EXPECT_EQ(E.CPLine, Line(0, 1));
    EXPECT_EQ(E.CPPos, 2);
    EXPECT_TRUE(Line(0, 1)->Attrs[1].Style.Has(afsBold));
    E.InsertTextAtCP(U"", bold);
    EXPECT_EQ(Texts(), TTexts{U"ab|XY|cd"});

    // At a position of the paragraph: the start, inside a line, a line's end, beyond the end.
    TAttr italic = Styled({afsItalic});
    E.InsertTextAt(Par(0), 0, U"<", &italic);
    E.InsertTextAt(Par(0), 2, U"_", nullptr);
    E.InsertTextAt(Par(0), 5, U"!", nullptr);
    E.InsertTextAt(Par(0), 99, U">", nullptr);
    E.InsertTextAt(nullptr, 0, U"?", nullptr);
    EXPECT_EQ(Texts(), TTexts{U"<|a|_|b|X|!|Y|cd|>"});
    EXPECT_TRUE(Line(0, 0)->Attrs[0].Style.Has(afsItalic));
    EXPECT_FALSE(Line(0, 2)->Attrs[0].Style.Has(afsItalic)); // the store's insert attribute

    // A text beyond one line's limit goes on in further lines.
    SetText(E, {{U"ab"}});
    SetCursor(0, 0, 1);
    E.InsertTextAtCP(std::u32string(70000, U'x'), E.ActAttr);
    EXPECT_EQ(E.GetParLength(Par(0)), 70002);
    EXPECT_EQ(E.GetCPPosition(), 70001);
}

TEST_F(Editing, PuttingCharacters) {
    struct Case {
        bool Inserting;
        int Pos;
        std::u32string Expected;
    };
    for (const Case& c :
         {Case{true, 1, U"aXbc"}, Case{false, 1, U"aXc"}, Case{true, 0, U"Xabc"}, Case{false, 3, U"abcX"},
          Case{true, 3, U"abcX"}, Case{false, 9, U"abcX"}, Case{true, -2, U"Xabc"}}) {
        SetText(E, {{U"abc"}});
        E.Inserting = c.Inserting;
        E.ActAttr.Font = 5;
        EXPECT_TRUE(E.PutCharAt(Par(0), Line(0, 0), c.Pos, U'X'));
        EXPECT_EQ(ParText(Par(0)), c.Expected) << c.Inserting << c.Pos;
        const int at = int(c.Expected.find(U'X'));
        EXPECT_EQ(Line(0, 0)->Attrs[at].Font, 5);
        EXPECT_TRUE(Line(0, 0)->Flags.Has(listMustPaint));
        EXPECT_EQ(CheckStore(E), "");
        E.ActAttr.Font = 0;
    }
    E.Inserting = true;

    // Refused: a protected place, a cell covered by the cell above, a full line.
    SetText(E, {{U"abc"}});
    Line(0, 0)->Attrs[1].Style.Include(afsProtected);
    E.ProtectedProp = TProtectProps{ppProtected};
    EXPECT_FALSE(E.PutCharAt(Par(0), Line(0, 0), 1, U'X'));
    E.ProtectedProp = {};
    Par(0)->Props.Include(paprIsTable);
    E.GetParObjectTable(Par(0))->CellSpan = 0xF0;
    EXPECT_FALSE(E.PutCharAt(Par(0), Line(0, 0), 1, U'X'));
    SetText(E, {{std::u32string(RteMaxLineLength, U'y')}});
    EXPECT_FALSE(E.PutCharAt(Par(0), Line(0, 0), 5, U'X'));
    E.Inserting = false;
    EXPECT_TRUE(E.PutCharAt(Par(0), Line(0, 0), 5, U'X')); // overwriting needs no room
    E.Inserting = true;
    EXPECT_EQ(ParText(Par(0)).substr(4, 3), U"yXy");
    EXPECT_FALSE(E.PutCharAt(nullptr, nullptr, 0, U'X'));
}

TEST_F(Editing, ReplacingBuffers) {
    struct Case {
        int Pos, Replace;
        std::u32string Data;
        std::u32string Expected;
        int Result;
    };
    const std::vector<Case> cases = {
        {1, 2, U"XY", U"aXYde", 0},    // in place
        {1, 1, U"XYZ", U"aXYZcde", 2}, // grows
        {1, 3, U"X", U"aXe", -2},      // shrinks
        {2, 9, U"", U"ab", 0},         // cut at pos
        {0, 0, U"", U"abcde", 0},      // nothing to do
        {5, 0, U"Z", U"abcdeZ", 1},    // appended
        {3, 99, U"XY", U"abcXY", 0},   // the replaced part ends at the line's end
        {-4, 1, U"X", U"Xbcde", 0},    // a negative position counts from the start
    };
    for (const Case& c : cases) {
        SetText(E, {{U"abcde"}});
        SetCursor(0, 0, 5);
        Line(0, 0)->Attrs[std::size_t(std::clamp(c.Pos, 0, 5))].Font = 7;
        const int result =
            E.SetBufferAt(Par(0), Line(0, 0), c.Pos, c.Replace, c.Data.data(), int(c.Data.size()), nullptr);
        EXPECT_EQ(ParText(Par(0)), c.Expected) << c.Pos << "/" << c.Replace;
        EXPECT_EQ(result, c.Result) << c.Pos << "/" << c.Replace;
        if (!c.Data.empty()) { // new characters take the attribute that was at pos
            EXPECT_EQ(Line(0, 0)->Attrs[std::size_t(std::max(c.Pos, 0))].Font, 7) << c.Pos;
        }
        EXPECT_EQ(CheckStore(E), "") << c.Pos << "/" << c.Replace;
    }
    // A given attribute; a string through the slot.
    SetText(E, {{U"abc"}});
    TAttr bold = Styled({afsBold});
    E.SetBufferAt(Par(0), Line(0, 0), 1, 1, U"X", 1, &bold);
    EXPECT_TRUE(Line(0, 0)->Attrs[1].Style.Has(afsBold));
    EXPECT_EQ(E.SetStringAt(Par(0), Line(0, 0), 0, 1, U"12"), 1);
    EXPECT_EQ(ParText(Par(0)), U"12Xc");
    EXPECT_EQ(E.SetBufferAt(Par(0), nullptr, 0, 1, U"X", 1, nullptr), 0);
    // A count beyond what a line holds leaves the line as it is.
    const std::u32string big(70000, U'q');
    EXPECT_EQ(E.SetBufferAt(Par(0), Line(0, 0), 1, 0, big.data(), 0x7FFFFFF0, nullptr), 0);
    EXPECT_EQ(ParText(Par(0)), U"12Xc");
}

TEST_F(Editing, DeletingText) {
    SetText(E, {{U"abc", U"defg", U"hi"}});
    SetCursor(0, 1, 3);
    E.DeleteTextAt(Par(0), 2, 5); // c, d-g: the emptied lines stay for the layout
    EXPECT_EQ(E.GetParLength(Par(0)), 4);
    std::u32string text;
    for (TLine* l = Par(0)->FirstLine; l; l = l->Next)
        text.append(l->Chars.data(), l->Len);
    EXPECT_EQ(text, U"abhi");
    E.DeleteTextAt(Par(0), 9, 1);
    E.DeleteTextAt(Par(0), 0, 0);
    EXPECT_EQ(E.GetParLength(Par(0)), 4);
    E.DeleteTextAt(Par(0), 1, 99);
    EXPECT_EQ(E.GetParLength(Par(0)), 1);
}

TEST_F(Editing, DeletingCharacters) {
    // Inside a line; at a line's end the next line's first character goes.
    SetText(E, {{U"abc", U"def"}, {U"gh"}});
    SetCursor(0, 1, 2);
    E.DeleteCharAt(Par(0), Line(0, 0), 1);
    EXPECT_EQ(Texts(), (TTexts{U"ac|def", U"gh"}));
    E.DeleteCharAt(Par(0), Line(0, 0), 2);
    EXPECT_EQ(Texts(), (TTexts{U"acef", U"gh"}));
    EXPECT_EQ(E.CPLine, Line(0, 0)); // the cursor went with its characters
    EXPECT_EQ(E.CPPos, 3);
    // At the end of a paragraph the next one joins.
    E.DeleteCharAt(Par(0), Line(0, 0), 4);
    EXPECT_EQ(Texts(), TTexts{U"acef|gh"});
    // At the end of the text nothing happens.
    EXPECT_TRUE(E.DeleteCharAt(Par(0), Line(0, 1), 2));
    EXPECT_EQ(Texts(), TTexts{U"acef|gh"});

    // A protected first character of the next line stays: the lines join, nothing is deleted.
    SetText(E, {{U"ab", U"cd"}});
    Line(0, 1)->Attrs[0].Style.Include(afsProtected);
    E.ProtectedProp = TProtectProps{ppProtected};
    E.DeleteCharAt(Par(0), Line(0, 0), 2);
    EXPECT_EQ(Texts(), TTexts{U"abcd"});
    // A protected character itself is not deleted.
    E.DeleteCharAt(Par(0), Line(0, 0), 2);
    EXPECT_EQ(Texts(), TTexts{U"abcd"});
    E.ProtectedProp = {};

    // An empty paragraph between two others goes; the cursor moves to the next one.
    SetText(E, {{U"ab"}, {U""}, {U"cd"}});
    SetCursor(1, 0, 0);
    E.DeleteCharAt(Par(1), Line(1, 0), 0);
    EXPECT_EQ(Texts(), (TTexts{U"ab", U"cd"}));
    EXPECT_EQ(E.CPPar, Par(1));

    // A table cell does not take the next paragraph in.
    SetText(E, {{U"ab"}, {U"cd"}});
    Par(0)->Props.Include(paprIsTable);
    E.DeleteCharAt(Par(0), Line(0, 0), 2);
    EXPECT_EQ(Texts(), (TTexts{U"ab", U"cd"}));

    // An object's character: the entry is no longer placed and the object hides.
    SetText(E, {{U"a?b"}});
    auto* obj = new THidingObject;
    TTextObj* e = E.TxtObjAdd(obj);
    e->Placed = true;
    Line(0, 0)->Chars[1] = RteObjectChar;
    Line(0, 0)->Attrs[1].Style.Include(afsIsObject);
    Line(0, 0)->Attrs[1].ObjectNo = e->Number;
    E.DeleteCharAt(Par(0), Line(0, 0), 1);
    EXPECT_EQ(Texts(), TTexts{U"ab"});
    EXPECT_FALSE(e->Placed);
    EXPECT_EQ(obj->Hidden, 1);
}

TEST_F(Editing, JoiningParagraphsTakesTheFormat) {
    struct Case {
        const char* Name;
        bool FirstEmpty;
        bool NextIsCell;
        int IndentLeft; // of the joined paragraph afterwards
        TParAlign Align;
    };
    for (Case c :
         {Case{"plain", false, false, 100, paralLeft}, Case{"empty first", true, false, 300, paralRight},
          Case{"next is a cell", false, true, 100, paralRight}}) {
        SetText(E, {{c.FirstEmpty ? U"" : U"ab"}, {U"cd"}});
        Par(0)->IndentLeft = 100;
        Par(1)->IndentLeft = 300;
        Par(1)->Align = paralRight;
        if (c.NextIsCell) {
            Par(1)->Props.Include(paprIsTable);
            E.GetParObjectTable(Par(1))->CellWidthShare = 77;
        }
        E.DeleteCharAt(Par(0), Line(0, 0), c.FirstEmpty ? 0 : 2);
        ASSERT_EQ(Par(0)->Next, nullptr) << c.Name;
        EXPECT_EQ(Par(0)->IndentLeft, c.IndentLeft) << c.Name;
        EXPECT_EQ(Par(0)->Align, c.Align) << c.Name;
        if (c.NextIsCell) {
            EXPECT_TRUE(Par(0)->Props.Has(paprIsTable));
            ASSERT_NE(E.FindParObjectTable(Par(0)), nullptr); // the cell data came along
            EXPECT_EQ(E.FindParObjectTable(Par(0))->CellWidthShare, 77);
        }
        EXPECT_EQ(CheckStore(E), "") << c.Name;
    }
}

TEST_F(Editing, DeletingSections) {
    SetText(E, {{U"abc", U"def"}, {U"ghi"}, {U"jkl", U"mno"}});
    SetCursor(2, 1, 2); // before o: position 16
    E.DeleteSection(Par(0), Par(2), Line(0, 0), Line(2, 0), 1, 2);
    EXPECT_EQ(Plain(), TTexts{U"almno"});
    EXPECT_EQ(E.GetCPPosition(), 5); // the cursor keeps its absolute position, within the text
    SetCursor(0, 0, 0);

    // One line; from the start of the text; to its end.
    SetText(E, {{U"abcdef"}, {U"gh"}});
    E.DeleteSection(Par(0), Par(0), Line(0, 0), Line(0, 0), 1, 3);
    EXPECT_EQ(Plain(), (TTexts{U"adef", U"gh"}));
    E.DeleteSection(nullptr, Par(0), nullptr, Line(0, 0), 0, 2);
    EXPECT_EQ(Plain(), (TTexts{U"ef", U"gh"}));
    E.DeleteSection(Par(0), nullptr, Line(0, 0), nullptr, 1, 0);
    EXPECT_EQ(Plain(), TTexts{U"e"});
    // A range that runs backwards is left alone.
    SetText(E, {{U"ab"}, {U"cd"}});
    E.DeleteSection(Par(1), Par(0), Line(1, 0), Line(0, 0), 0, 1);
    EXPECT_EQ(Plain(), (TTexts{U"ab", U"cd"}));
}

TEST_F(Editing, BreakingParagraphs) {
    SetText(E, {{U"abc", U"def"}, {U"next"}});
    SetCursor(0, 1, 2);
    Line(0, 0)->Attrs[0].Style.Include(afsWasChecked);
    Line(0, 0)->Attrs[1].Style.Include(afsWasChecked);
    EXPECT_TRUE(E.BreakParagraphAt(Par(0), Line(0, 0), 1));
    EXPECT_EQ(Texts(), (TTexts{U"a", U"bc|def", U"next"}));
    EXPECT_FALSE(Line(0, 0)->Attrs[0].Style.Has(afsWasChecked));
    EXPECT_FALSE(Line(1, 0)->Attrs[0].Style.Has(afsWasChecked));
    EXPECT_EQ(E.CPPar, Par(1)); // the cursor stays on its character
    EXPECT_EQ(E.CPLine, Line(1, 1));

    // A bordered paragraph: broken inside, both halves keep the border and the end mark moves on;
    // broken at its end before an unbordered paragraph, the new paragraph has none.
    struct Case {
        int Pos;
        bool NewBordered;
    };
    for (Case c : {Case{1, true}, Case{3, false}}) {
        SetText(E, {{U"abc"}, {U"plain"}});
        Par(0)->Border.Kind = TBorderTypes{BlEnabled, BlFinish, BLBox};
        EXPECT_TRUE(E.BreakParagraphAt(Par(0), Line(0, 0), c.Pos));
        EXPECT_EQ(Par(1)->Border.Kind.Has(BlEnabled), c.NewBordered) << c.Pos;
        EXPECT_EQ(Par(1)->Border.Kind.Has(BlFinish), c.NewBordered) << c.Pos;
        EXPECT_EQ(Par(0)->Border.Kind.Has(BlFinish), !c.NewBordered) << c.Pos;
        EXPECT_TRUE(Par(0)->Border.Kind.Has(BlEnabled));
        EXPECT_FALSE(E.NoBorderInherit);
        EXPECT_EQ(CheckStore(E), "") << c.Pos;
    }
    // Refused at a protected place.
    SetText(E, {{U"abc"}});
    Line(0, 0)->Attrs[1].Style.Include(afsProtected);
    E.ProtectedProp = TProtectProps{ppProtected};
    EXPECT_FALSE(E.BreakParagraphAt(Par(0), Line(0, 0), 1));
    EXPECT_EQ(Texts(), TTexts{U"abc"});
}

TEST_F(Editing, PastingParagraphs) {
    // Three paragraphs into a table cell stay in the cell with two line breaks between them.
    SetText(E, {{U"[]"}, {U"after"}});
    Par(0)->Props.Include(paprIsTable);
    TParagraph* par = Par(0);
    TLine* line = Line(0, 0);
    int pos = 1;
    EXPECT_TRUE(E.InsertParAt(par, line, pos, Chain({U"one", U"two", U"three"})));
    EXPECT_EQ(Plain(), (TTexts{U"[one\ntwo\nthree]", U"after"}));
    EXPECT_EQ(par, Par(0));
    EXPECT_EQ(line->Chars[0], U']');
    EXPECT_EQ(pos, 0);
    // An empty paragraph in the chain adds no break of its own.
    SetText(E, {{U""}});
    Par(0)->Props.Include(paprIsTable);
    par = Par(0);
    line = Line(0, 0);
    pos = 0;
    E.InsertParAt(par, line, pos, Chain({U"a", U"", U"b"}));
    EXPECT_EQ(Plain(), TTexts{U"ab"});

    // Into a paragraph: the first pasted paragraph joins the head, the last one the tail.
    SetText(E, {{U"head|tail"}, {U"end"}});
    SetCursor(0, 0, 7);
    par = Par(0);
    line = Line(0, 0);
    pos = 5;
    E.InsertParAt(par, line, pos, Chain({U"A", U"B", U"C"}));
    EXPECT_EQ(Plain(), (TTexts{U"head|A", U"B", U"Ctail", U"end"}));
    EXPECT_EQ(par, Par(2));
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(E.CPPar, Par(2)); // the cursor went with the tail
    SetCursor(0, 0, 0);

    // At the start of a paragraph the paragraph takes the pasted format; the tail keeps its own.
    SetText(E, {{U"body"}});
    Par(0)->IndentLeft = 100;
    TParagraph* chain = Chain({U"X", U"Y"});
    chain->IndentLeft = 500;
    chain->Align = paralCenter;
    par = Par(0);
    line = Line(0, 0);
    pos = 0;
    E.InsertParAt(par, line, pos, chain);
    EXPECT_EQ(Plain(), (TTexts{U"X", U"Ybody"}));
    EXPECT_EQ(Par(0)->IndentLeft, 500);
    EXPECT_EQ(Par(0)->Align, paralCenter);
    EXPECT_EQ(Par(1)->IndentLeft, 100);

    // A pasted table row into a non-empty paragraph starts a paragraph of its own.
    SetText(E, {{U"text"}});
    chain = Chain({U"cell"});
    chain->Props.Include(paprIsTable);
    par = Par(0);
    line = Line(0, 0);
    pos = 2;
    E.InsertParAt(par, line, pos, chain);
    EXPECT_EQ(Plain(), (TTexts{U"te", U"cellxt"}));
    EXPECT_TRUE(Par(1)->Props.Has(paprIsTable));

    // Into an empty text the chain becomes the text.
    par = nullptr;
    line = nullptr;
    pos = 3;
    E.InsertParAt(par, line, pos, Chain({U"new", U"text"}));
    EXPECT_EQ(Plain(), (TTexts{U"new", U"text"}));
    EXPECT_EQ(par, E.FirstPar);
    EXPECT_FALSE(E.InsertParAt(par, line, pos, nullptr));
}

TEST_F(Editing, ParagraphsByNumber) {
    TAttr bold = Styled({afsBold});
    const std::u32string one = U"one", two = U"two", zero = U"zero";
    // Into an empty text the first paragraph is reused.
    E.InsertPar(0, one.data(), 3, &bold);
    EXPECT_EQ(Plain(), TTexts{U"one"});
    EXPECT_TRUE(Line(0, 0)->Attrs[0].Style.Has(afsBold));
    E.InsertPar(1, two.data(), 3, nullptr);
    E.InsertPar(0, zero.data(), 4, nullptr);
    EXPECT_EQ(Plain(), (TTexts{U"zero", U"one", U"two"}));
    E.InsertPar(99, one.data(), 2, nullptr);
    EXPECT_EQ(Plain(), (TTexts{U"zero", U"one", U"two", U"on"}));

    SetText(E, {{U"ab", U"cd"}, {U"ef"}});
    SetCursor(0, 1, 2);
    const std::u32string x = U"replaced";
    E.PutPar(0, x.data(), 8, nullptr);
    EXPECT_EQ(Texts(), (TTexts{U"replaced", U"ef"}));
    EXPECT_EQ(E.CPLine, Line(0, 0));
    E.PutPar(7, x.data(), 3, nullptr);
    EXPECT_EQ(Texts(), (TTexts{U"replaced", U"rep"}));
    // A text longer than one line goes on in further lines.
    const std::u32string longText(70000, U'z');
    E.PutPar(1, longText.data(), int(longText.size()), nullptr);
    EXPECT_EQ(E.GetParLength(Par(1)), 70000);

    SetText(E, {{U"a"}, {U"b"}, {U"c"}});
    SetCursor(1, 0, 1);
    E.DeletePar(1);
    EXPECT_EQ(Plain(), (TTexts{U"a", U"c"}));
    EXPECT_EQ(E.CPPar, Par(1)); // the cursor moved to the next paragraph
    E.DeletePar(1);
    EXPECT_EQ(Plain(), TTexts{U"a"});
    EXPECT_EQ(E.CPPar, Par(0)); // ... or to the previous one
    E.DeletePar(5);
    E.DeletePar(0); // the only paragraph with the cursor is emptied
    EXPECT_TRUE(E.Empty());
}
