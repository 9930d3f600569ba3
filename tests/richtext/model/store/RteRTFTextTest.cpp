/*
 * Tests of the core text store: line allocation and capacity rounding, linking of lines and
 * paragraphs, absolute cursor positions, deletion of lines, paragraph inheritance, copying of
 * paragraph data, byte accounting under an allocation limit, rich and plain formats, Clear,
 * counts, progress gauges, status items, the font cache and unit scaling, outline defaults and tab
 * slots. Each test works on the fixture's engine E or on a TTestEngine of its own. Structure is
 * checked with CheckStore, whose empty result means the store passed. HeldBytes measures what the
 * text itself holds, so StoreBytes minus HeldBytes isolates the store's other counted bytes.
 */
#include "richtext/model/store/RteRTFText.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteStrings.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Component.h"
#include "platform/core/StringList.h"

#include "StoreTest.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kx;
using kx::test::CheckStore;
using kx::test::HeldBytes;
using kx::test::ParText;
using kx::test::SetText;
using kx::test::TTestEngine;

namespace {

// Every test of this suite leaves a store that the structure checker accepts.
class Store : public kx::test::TStoreTest {};

} // namespace

TEST_F(Store, NewEngineHoldsOneEmptyParagraph) {
    // An empty document has one paragraph object, yet the paragraph count is 0 and Empty is true.
    EXPECT_EQ(E.GetParCount(), 0);
    EXPECT_TRUE(E.Empty());
    ASSERT_NE(E.FirstPar, nullptr);
    EXPECT_EQ(E.FirstPar->Next, nullptr);
    EXPECT_EQ(E.FirstPar->FirstLine->Capacity, 44);
    EXPECT_EQ(E.FirstPar->FirstLine->Len, 0);
    EXPECT_EQ(E.FirstPar->FirstLine->Height, 16);
    EXPECT_TRUE(E.Inserting);
    EXPECT_EQ(E.EditOptions, TRteEditOptions{rteObjectDeletion});
    EXPECT_TRUE(E.IsRich());
    EXPECT_EQ(E.ActAttr.Size, DefaultFontSize);
    EXPECT_EQ(E.FontCacheCount(), RteInitFontCacheSize);
    EXPECT_EQ(E.Header()->UsedUnit, UnitIn);
    EXPECT_EQ(E.Header()->GetTabDefault(), 254);
    // The seven special attribute sets with their defaults.
    EXPECT_EQ(E.InsertPointAttr->TextColor(), clRed);
    EXPECT_TRUE(E.InsertPointAttr->UseTextColor());
    EXPECT_TRUE(E.HiddenTextAttr->Hidden());
    EXPECT_EQ(E.HyperlinkTextAttr->Underline(), tsTRUE);
    EXPECT_EQ(E.HyperlinkTextAttr->UnderlineColor(), clBlue);
    EXPECT_EQ(E.BookmarkTextAttr->UnderlineColor(), clGreen);
    EXPECT_EQ(E.FieldObjectTextAttr->Mark(), afsIsObject);

    E.Clear();
    // Clear gives the first line capacity 104, where the new engine's line had 44.
    EXPECT_EQ(E.FirstPar->FirstLine->Capacity, 104);
    EXPECT_TRUE(E.FirstPar->Props.Empty()); // laid out by the layout level
    EXPECT_GE(E.ReformatCalls, 1);
}

TEST_F(Store, LineCapacities) {
    struct Case {
        int Request;
        int Capacity;
    };
    // The cases fit a capacity of the request plus one for the terminator, rounded up to a
    // multiple of 4, with 8 at least. For example, 7 + 1 = 8 stays 8, 8 + 1 = 9 becomes 12, and
    // 100 + 1 becomes 104.
    for (Case c : {Case{0, 8}, Case{3, 8}, Case{7, 8}, Case{8, 12}, Case{40, 44}, Case{100, 104}}) {
        TLine* l = nullptr;
        E.NewLine(l, c.Request);
        EXPECT_EQ(l->Capacity, c.Capacity) << c.Request;
        // A new line is terminated at once and, in a rich store, has attributes.
        EXPECT_EQ(l->Chars[0], 0u);
        ASSERT_TRUE(l->HasAttrs());
        E.FreeLine(l);
    }
    TLine* line = E.FirstPar->FirstLine;
    // ReAllocLine rounds the request up to an even capacity: 13 gives 14, 12 and 44 stay, and 1
    // gives 2.
    for (Case c : {Case{13, 14}, Case{12, 12}, Case{1, 2}, Case{44, 44}}) {
        ASSERT_TRUE(E.ReAllocLine(line, c.Request));
        EXPECT_EQ(line->Capacity, c.Capacity) << c.Request;
    }
    // A null line is refused with false.
    EXPECT_FALSE(E.ReAllocLine(nullptr, 10));
}

TEST_F(Store, NewLineLinksAfterTheGivenLine) {
    TLine* first = E.FirstPar->FirstLine;
    // NewLine links the new line after the one passed in and points the variable at it. Inserting
    // again after first therefore puts the later line between them.
    TLine* third = first;
    E.NewLine(third, 5);
    TLine* second = first;
    E.NewLine(second, 5);
    EXPECT_EQ(first->Next, second);
    EXPECT_EQ(second->Next, third);
    EXPECT_EQ(third->Prev, second);
    EXPECT_EQ(second->Prev, first);
}

TEST_F(Store, LineLimitsNeverWrap) {
    // Requests beyond the 16-bit limit get the largest capacity, never a wrapped small one.
    TLine* huge = nullptr;
    E.NewLine(huge, 70000);
    EXPECT_EQ(huge->Capacity, RteMaxLineCapacity);
    E.FreeLine(huge);

    SetText(E, {{U"abcdef"}});
    TLine* line = E.FirstPar->FirstLine;
    ASSERT_TRUE(E.ReAllocLine(line, 70001));
    EXPECT_EQ(line->Capacity, RteMaxLineCapacity);
    // Shrinking below the length cuts the text and keeps it terminated.
    ASSERT_TRUE(E.ReAllocLine(line, 4));
    // Capacity 4 keeps 3 characters and the terminator; a request of 0 gives capacity 2 with 1
    // character.
    EXPECT_EQ(line->Capacity, 4);
    EXPECT_EQ(line->Len, 3);
    EXPECT_EQ(ParText(E.FirstPar), U"abc");
    ASSERT_TRUE(E.ReAllocLine(line, 0));
    EXPECT_EQ(line->Capacity, 2);
    EXPECT_EQ(line->Len, 1);
}

TEST_F(Store, TextBeyondTheLineLimitContinuesInAFurtherLine) {
    TLine* line = E.FirstPar->FirstLine;
    const std::u32string text(70000, U'x');
    TAttr bold = E.ActAttr;
    bold.Style.Include(afsBold);
    // The first line fills to RteMaxLineLength, the rest goes into a new line, and the line
    // variable ends on that last line. The attribute reaches the last character, and the paragraph
    // is marked for reformatting.
    E.AppendToLine(E.FirstPar, line, text, bold);
    TLine* first = E.FirstPar->FirstLine;
    ASSERT_NE(first->Next, nullptr);
    EXPECT_EQ(first->Next, line);
    EXPECT_EQ(first->Len, RteMaxLineLength);
    EXPECT_EQ(line->Len, 70000 - RteMaxLineLength);
    EXPECT_EQ(E.GetParLength(E.FirstPar), 70000);
    EXPECT_TRUE(line->Attrs[line->Len - 1].Style.Has(afsBold));
    EXPECT_TRUE(E.FirstPar->Props.Has(paprMustReformat));
}

TEST_F(Store, AbsolutePositions) {
    SetText(E, {{U"ab"}, {U"cd"}});
    struct Case {
        int Position;
        int Par;
        int Pos;
        int Back; // GetCPPosition afterwards
    };
    // A paragraph end counts as one position, so "ab" ends at 2 and "cd" starts at 3. 99 is
    // clamped to the end at 5, and -4 to 0.
    for (Case c : {Case{0, 0, 0, 0}, Case{2, 0, 2, 2}, Case{3, 1, 0, 3}, Case{5, 1, 2, 5}, Case{99, 1, 2, 5},
                   Case{-4, 0, 0, 0}}) {
        E.SetCPPosition(c.Position);
        EXPECT_EQ(E.CPPar, E.GetParagraph(c.Par)) << c.Position;
        EXPECT_EQ(E.CPPos, c.Pos) << c.Position;
        EXPECT_EQ(E.GetCPPosition(), c.Back) << c.Position;
    }
    E.SetCPPosition(5);
    EXPECT_TRUE(E.Eof());
    EXPECT_FALSE(E.Bof());
    E.SetCPPosition(0);
    EXPECT_TRUE(E.Bof());
}

TEST_F(Store, SoftLineEndBelongsToTheNextLine) {
    SetText(E, {{U"ab", U"cd"}, {U"e"}});
    TLine* second = E.FirstPar->FirstLine->Next;
    // Position 2 is both the end of "ab" and the start of "cd"; the cursor is put at the start of
    // the next line.
    E.SetCPPosition(2);
    EXPECT_EQ(E.CPLine, second);
    EXPECT_EQ(E.CPPos, 0);
    E.SetCPPosition(4); // end of the paragraph stays on its last line
    EXPECT_EQ(E.CPLine, second);
    EXPECT_EQ(E.CPPos, 2);
    EXPECT_EQ(E.GetCPPosition(), 4);

    // Stepping back: within the line, to the previous line, to the previous paragraph's end.
    E.SetCPPosition(5);
    // From the start of "e", one step back goes to the end of the previous paragraph, which is not
    // a character.
    E.UnReadChar();
    EXPECT_EQ(E.CPPar, E.FirstPar);
    EXPECT_EQ(E.CPLine, second);
    EXPECT_EQ(E.CPPos, 2);
    E.CPPos = 0;
    // From offset 0 of "cd", the step back passes the shared place and lands before "b".
    E.UnReadChar();
    EXPECT_EQ(E.CPLine, E.FirstPar->FirstLine);
    EXPECT_EQ(E.CPPos, 1);
}

TEST_F(Store, DelLineCases) {
    // A following line of its paragraph.
    SetText(E, {{U"ab", U"cd"}, {U"ef"}});
    E.DelLine(E.FirstPar, E.FirstPar->FirstLine->Next);
    EXPECT_EQ(Texts(), (std::vector<std::u32string>{U"ab", U"ef"}));
    EXPECT_EQ(CheckStore(E), "");

    // The first line of a later paragraph: the rest joins the previous paragraph.
    SetText(E, {{U"ab"}, {U"cd", U"ef"}, {U"gh"}});
    TParagraph* second = E.FirstPar->Next;
    E.CPPar = second;
    E.CPLine = second->FirstLine->Next;
    E.CPPos = 1;
    E.DelLine(second, second->FirstLine);
    EXPECT_EQ(Texts(), (std::vector<std::u32string>{U"ab|ef", U"gh"}));
    EXPECT_EQ(E.CPPar, E.FirstPar); // the cursor went with its line
    EXPECT_EQ(E.CPPos, 1);
    EXPECT_EQ(CheckStore(E), "");

    // The first line of the first paragraph with a following line.
    SetText(E, {{U"ab", U"cd"}, {U"ef"}});
    E.DelLine(E.FirstPar, E.FirstPar->FirstLine);
    EXPECT_EQ(Texts(), (std::vector<std::u32string>{U"cd", U"ef"}));
    EXPECT_EQ(CheckStore(E), "");

    // The only line of the first paragraph: the next paragraph comes first.
    SetText(E, {{U"ab"}, {U"cd"}});
    E.DelLine(E.FirstPar, E.FirstPar->FirstLine);
    EXPECT_EQ(Texts(), (std::vector<std::u32string>{U"cd"}));
    EXPECT_EQ(E.CPPar, E.FirstPar);
    EXPECT_EQ(CheckStore(E), "");

    // The only line of the only paragraph is emptied and kept.
    SetText(E, {{U"ab"}});
    TLine* only = E.FirstPar->FirstLine;
    E.CPPos = 2;
    // Deleting the only line keeps the line object, empties it and moves the cursor offset back to
    // 0.
    E.DelLine(E.FirstPar, only);
    EXPECT_EQ(E.FirstPar->FirstLine, only);
    EXPECT_EQ(only->Len, 0);
    EXPECT_EQ(E.CPPos, 0);
    EXPECT_TRUE(E.Empty());
}

TEST_F(Store, NewParagraphInheritsTheFormat) {
    TParagraph* p = E.FirstPar;
    p->IndentFirst = -360;
    p->IndentLeft = 720;
    p->IndentRight = 100;
    p->SpaceBefore = 10;
    p->SpaceAfter = 20;
    p->SpaceBetween = 30;
    p->Align = paralCenter;
    p->Color = 0x30;
    p->Shading = 50;
    p->Style = 4;
    p->ParID = 77;
    p->NumberStyle = 2;
    p->NumberLevel = 3;
    p->Number = 5;
    p->Tabs = TabBit(3);
    p->Reserved[0] = 9;
    p->Props = TParPropSet{paprKeep, paprIsOutline, paprNoWordWrap, paprIsMergeCommandStart, paprNewPage};
    p->Border.Kind = TBorderTypes{BlEnabled, BlFinish, BlTop};
    p->Border.Width = 15;
    TAttr a = E.ActAttr;
    TAttr last = a;
    last.Font = 3;
    last.Style.Include(afsItalic);
    TLine* line = p->FirstLine;
    E.AppendToLine(p, line, U"ab", a);
    // The last character gets an attribute of its own, so the test can see which attribute the new
    // paragraph takes.
    line->Attrs[1] = last;

    TParagraph* n = p;
    // The format is copied and the number goes up by one, 5 to 6. Of the flags only paprKeep
    // stays, and paprMustReformat is added.
    E.NewParagraph(n, 10);
    ASSERT_EQ(p->Next, n);
    EXPECT_EQ(n->Prev, p);
    EXPECT_EQ(n->IndentFirst, -360);
    EXPECT_EQ(n->IndentLeft, 720);
    EXPECT_EQ(n->IndentRight, 100);
    EXPECT_EQ(n->SpaceBefore, 10);
    EXPECT_EQ(n->SpaceAfter, 20);
    EXPECT_EQ(n->SpaceBetween, 30);
    EXPECT_EQ(n->Align, paralCenter);
    EXPECT_EQ(n->Color, 0); // cleared with the merge-command marks
    EXPECT_EQ(n->Shading, 50);
    EXPECT_EQ(n->Style, 4);
    EXPECT_EQ(n->ParID, 77u);
    EXPECT_EQ(n->NumberStyle, 2);
    EXPECT_EQ(n->NumberLevel, 3);
    EXPECT_EQ(n->Number, 6);
    EXPECT_EQ(n->Tabs, TabBit(3));
    EXPECT_EQ(n->Reserved[0], 9);
    EXPECT_TRUE(n->Props.Has(paprKeep));
    EXPECT_FALSE(n->Props.Has(paprIsOutline));
    EXPECT_FALSE(n->Props.Has(paprNoWordWrap));
    EXPECT_FALSE(n->Props.Has(paprIsMergeCommandStart));
    EXPECT_FALSE(n->Props.Has(paprNewPage));
    EXPECT_TRUE(n->Props.Has(paprMustReformat));
    EXPECT_EQ(n->Attr.Font, 3); // the attribute of the last character
    EXPECT_TRUE(n->Attr.Style.Has(afsItalic));
    // The border goes on, and the end-of-block mark moves to the new paragraph.
    EXPECT_EQ(n->Border.Width, 15);
    EXPECT_TRUE(n->Border.Kind.Has(BlFinish));
    EXPECT_FALSE(p->Border.Kind.Has(BlFinish));
    EXPECT_TRUE(p->Border.Kind.Has(BlEnabled));
    // A request of 10 gives the new paragraph a first line of capacity 14.
    EXPECT_EQ(n->FirstLine->Capacity, 14);

    // A table cell keeps its tab set to itself; a one-shot flag stops the border once.
    n->Props.Include(paprIsTable);
    // NoBorderInherit stops the border for this one paragraph and is then reset; BlFinish stays on
    // n.
    E.NoBorderInherit = true;
    TParagraph* m = n;
    E.NewParagraph(m, 0);
    EXPECT_EQ(m->Tabs, 0u);
    EXPECT_TRUE(m->Border.Kind.Empty());
    EXPECT_TRUE(n->Border.Kind.Has(BlFinish));
    EXPECT_FALSE(E.NoBorderInherit);
    // A paragraph inserted between two keeps the list linked.
    TParagraph* between = p;
    E.NewParagraph(between, 0);
    EXPECT_EQ(between->Next, n);
    EXPECT_EQ(n->Prev, between);

    // Standing alone: nothing inherited, no links.
    TParagraph* alone = nullptr;
    // With a null pointer, the paragraph stands alone; FreeParagraph then sets the pointer to
    // null.
    E.NewParagraph(alone, 3);
    EXPECT_EQ(alone->Prev, nullptr);
    EXPECT_EQ(alone->Next, nullptr);
    EXPECT_EQ(alone->IndentLeft, 0);
    E.FreeParagraph(alone);
    EXPECT_EQ(alone, nullptr);
}

TEST_F(Store, CopyParDataCopiesFormatAndLines) {
    SetText(E, {{U"ab", U"cd"}, {U"xyz"}});
    TParagraph* src = E.FirstPar;
    TParagraph* dst = src->Next;
    src->IndentLeft = 400;
    src->NumberStyle = 1;
    src->Number = 2;
    src->Border.Kind.Include(BlTop);
    // Lines and format are copied, and the number goes up by one, 2 to 3, as with NewParagraph.
    E.CopyParData(dst, src, nullptr, nullptr);
    EXPECT_EQ(ParText(dst), U"ab|cd");
    EXPECT_EQ(dst->IndentLeft, 400);
    EXPECT_EQ(dst->Number, 3);
    EXPECT_TRUE(dst->Border.Kind.Has(BlTop));
    EXPECT_EQ(E.CPLine, E.FirstPar->FirstLine); // untouched

    // One given line replaces the lines; a copy into a plain store drops the attributes.
    E.CopyParData(dst, nullptr, src->FirstLine->Next, nullptr);
    EXPECT_EQ(ParText(dst), U"cd");
    TTestEngine plain;
    plain.SetMemoryFormat(fmPlainText);
    // A plain target store drops the attributes of the copied lines; the next copy without it
    // brings them back.
    E.CopyParData(dst, src, nullptr, &plain);
    EXPECT_EQ(ParText(dst), U"ab|cd");
    EXPECT_FALSE(dst->FirstLine->HasAttrs());
    E.CopyParData(dst, src, nullptr, nullptr); // back to lines with attributes
    // With source and target the same, the paragraph is left as it is.
    E.CopyParData(dst, dst, nullptr, nullptr); // nothing
    EXPECT_EQ(ParText(dst), U"ab|cd");
}

// Lines that another store made and this one holds stay whole when the other store goes, and
// this store frees them later.
TEST_F(Store, LinesOfAnotherStoreOutliveIt) {
    SetText(E, {{U"ab", U"cd"}, {U"xyz"}});
    TParagraph* dst = E.FirstPar->Next;
    {
        TTestEngine other;
        // The other store makes the lines put into dst, then lays out text of its own before it is
        // destroyed.
        E.CopyParData(dst, E.FirstPar, nullptr, &other);
        // The other store's own records in the blocks around them.
        SetText(other, {{U"1", U"2"}, {U"3"}, {U"4"}});
    }
    EXPECT_EQ(ParText(dst), U"ab|cd");
    TParagraph* p = dst;
    E.FreeParagraph(p);
    EXPECT_EQ(Texts(), (std::vector<std::u32string>{U"ab|cd"}));
}

// The store counts exactly what its text holds while paragraphs and lines are freed in the middle
// of a text and made again, and when the limit refuses a line, a paragraph or a buffer.
TEST_F(Store, CountsWhatItHoldsThroughFreeingAndRefusals) {
    // This is the part of the count that the text does not hold, and it must stay the same as text
    // comes and goes.
    const std::uint64_t other = E.StoreBytes() - HeldBytes(E);
    std::vector<std::vector<std::u32string>> pars;
    for (int i = 0; i < 400; ++i)
        pars.push_back({std::u32string(std::size_t(i % 90), U'a' + char32_t(i % 26)), U"z"});
    SetText(E, pars);
    EXPECT_EQ(E.StoreBytes() - HeldBytes(E), other);

    // Every other paragraph of the middle goes, and as many new ones come after the first.
    TParagraph* p = E.GetParagraph(100);
    // FreeParagraph moves p to the following paragraph and p->Next skips one, so original
    // paragraphs 100, 102 and so on up to 298 go.
    for (int i = 0; i < 100; ++i) {
        E.FreeParagraph(p);
        p = p->Next;
    }
    TParagraph* at = E.FirstPar;
    // Each new paragraph links after the previous new one, so the 100 new ones sit at 1 to 100 and
    // original paragraph 1 moves to 101. With i = 1 it holds "b" and "z".
    for (int i = 0; i < 100; ++i) {
        E.NewParagraph(at, 30);
        TLine* line = at->FirstLine;
        E.AppendToLine(at, line, U"new", E.ActAttr);
    }
    EXPECT_EQ(E.GetParCount(), 400);
    EXPECT_EQ(ParText(E.GetParagraph(100)), U"new");
    EXPECT_EQ(ParText(E.GetParagraph(101)), U"b|z");
    EXPECT_EQ(ParText(E.GetParagraph(399)), std::u32string(399 % 90, U'a' + 399 % 26) + U"|z");
    EXPECT_EQ(E.StoreBytes() - HeldBytes(E), other);

    // Refused: the limit's error, nothing made, nothing counted.
    const std::uint64_t before = E.StoreBytes();
    {
        // The limit leaves room for a line record and 8 bytes only. A 100-character line, a
        // paragraph or a 5000-character buffer all exceed it.
        const TAllocationLimitScope limit(before + sizeof(TLine) + 8);
        TLine* line = E.FirstPar->FirstLine;
        try {
            E.NewLine(line, 100);
            ADD_FAILURE() << "a line beyond the limit was made";
        } catch (const EAllocationLimit& e) {
            EXPECT_NE(std::string(e.what()).find("rich-text store"), std::string::npos) << e.what();
        }
        // A refused NewLine leaves the variable as it was.
        EXPECT_EQ(line, E.FirstPar->FirstLine);
        TParagraph* last = E.GetParagraph(399);
        EXPECT_THROW(E.NewParagraph(last, 100), EAllocationLimit);
        EXPECT_EQ(last, E.GetParagraph(399));
        EXPECT_THROW(E.MakeNewChars(E.FirstPar->FirstLine, 5000), EAllocationLimit);
    }
    // After the scope ends, the refusals have added nothing to the count.
    EXPECT_EQ(E.StoreBytes(), before);
    EXPECT_EQ(E.GetParCount(), 400);
    EXPECT_EQ(E.StoreBytes() - HeldBytes(E), other);
}

TEST_F(Store, RichToPlainToRich) {
    SetText(E, {{U"ab", U"c"}, {U"d\U0001F600"}});
    E.FirstPar->FirstLine->Attrs[0].Style.Include(afsBold);
    const int calls = E.ReformatCalls;
    // Going plain drops every attribute array, sets each line's height to the font cache's line
    // height and reformats.
    E.SetMemoryFormat(fmPlainText);
    EXPECT_FALSE(E.IsRich());
    EXPECT_TRUE(E.PlainCopy);
    EXPECT_GT(E.ReformatCalls, calls);
    EXPECT_EQ(CheckStore(E), "");
    for (TParagraph* p = E.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            EXPECT_FALSE(l->HasAttrs());
            EXPECT_EQ(l->Height, E.FontCacheEntry().LineHeight);
        }
    // New lines follow the format.
    TLine* extra = E.FirstPar->FirstLine;
    E.NewLine(extra, 3);
    EXPECT_FALSE(extra->HasAttrs());
    E.DelLine(E.FirstPar, extra);

    // Size 0 is replaced by DefaultFontSize on the way back, while Font 2 and the cache widths
    // below go into the new attributes.
    E.ActAttr.Size = 0;
    E.ActAttr.Font = 2;
    E.FontCacheEntry().Widths[U'a'] = 7;
    E.FontCacheEntry().WideWidths[U'\U0001F600'] = 21;
    E.SetMemoryFormat(fmRichText);
    EXPECT_TRUE(E.IsRich());
    EXPECT_EQ(E.ActAttr.Size, DefaultFontSize);
    EXPECT_EQ(Texts(), (std::vector<std::u32string>{U"ab|c", U"d\U0001F600"}));
    TLine* l = E.FirstPar->FirstLine;
    // "a" takes the set width 7, "b" the default 16 and the emoji the wide width 21; bold is not
    // restored.
    EXPECT_EQ(l->Attrs[0].Width, 7);
    EXPECT_EQ(l->Attrs[1].Width, 16);
    EXPECT_EQ(l->Attrs[0].Font, 2);
    EXPECT_FALSE(l->Attrs[0].Style.Has(afsBold));
    EXPECT_EQ(E.FirstPar->Next->FirstLine->Attrs[1].Width, 21);
    EXPECT_TRUE(E.FirstPar->Props.Empty()); // marked and laid out
    E.SetMemoryFormat(TRteMemoryFormat(7)); // other values do nothing
    EXPECT_TRUE(E.IsRich());
}

TEST_F(Store, ClearResetsTheDocument) {
    SetText(E, {{U"ab"}, {U"cd"}});
    TTextHeader& h = *E.Header();
    h.AddFontNameCharset("Arial", 0);
    h.AddFontNameCharset("Courier New", 238);
    h.SetLandscape(true);
    h.AddTab(720, tkLeft);
    h.ColorTable[20].Used = 1;
    E.TableList->Add("t", nullptr);
    E.InsertPointList->Add("field", nullptr);
    E.NumberStyles->AddStyle(TRteNumberStyleRec{});
    E.BookmarkLabels->Add("mark");
    E.ActAttr.Font = 1;
    E.FontCacheEntry().Widths[65] = 99;
    E.OutlineStyles[1].Style = rte_bullet;
    // It starts at another kind, so the reset to rteutNone by Clear can be seen.
    TRteUndoKind undoKind = rteutPaste;
    E.UNDOKindChanged = [&](TComponent*, TRteUndoKind k) { undoKind = k; };

    // Clear empties the text, font names, tabs, colour use, lists and number styles, resets
    // landscape, cache widths and outline styles, and reports rteutNone to undo.
    E.Clear();
    EXPECT_TRUE(E.Empty());
    EXPECT_EQ(E.FirstPar->FirstLine->Capacity, 104);
    EXPECT_EQ(h.FontNames[0], "");
    EXPECT_EQ(h.FontNames[1], "");
    EXPECT_EQ(h.FontCharsets[1], -1);
    EXPECT_FALSE(h.GetLandscape());
    EXPECT_EQ(h.AllTabs(), 0u);
    EXPECT_EQ(h.ColorTable[20].Used, 0);
    EXPECT_EQ(E.TableList->Count(), 0);
    EXPECT_EQ(E.InsertPointList->Count(), 0);
    EXPECT_EQ(E.NumberStyles->Count(), 0);
    EXPECT_EQ(E.BookmarkLabels->Count(), 0);
    EXPECT_EQ(E.FontCacheEntry().Widths[65], 16);
    EXPECT_EQ(E.OutlineStyles[1].Style, rte_lg_i);
    EXPECT_EQ(undoKind, rteutNone);
    EXPECT_EQ(E.DefaultAttr.Font, 1);
    EXPECT_EQ(E.DefaultAttr.Size, DefaultFontSize);
    EXPECT_TRUE(E.DefaultAttr.Style.Empty());
    EXPECT_EQ(E.CPPar, E.FirstPar);
    EXPECT_EQ(E.CPLine, E.FirstPar->FirstLine);
}

TEST_F(Store, ClearKeepsWhatItIsToldToKeep) {
    TTextHeader& h = *E.Header();
    h.AddFontNameCharset("Arial", 0);
    h.AddFontNameCharset("Symbol", 0);
    E.FontCacheEntry().Widths[65] = 99;
    // KeepPageTexts keeps the font names, and KeepFontCache keeps the measured widths.
    E.KeepPageTexts = true;
    E.KeepFontCache = true;
    E.Clear();
    // The fonts that kept header and footer texts refer to keep their names.
    EXPECT_EQ(h.FontNames[0], "Arial");
    EXPECT_EQ(h.FontNames[1], "Symbol");
    EXPECT_EQ(h.FontCharsets[1], 2);
    EXPECT_EQ(E.FontCacheEntry().Widths[65], 99);

    // While restoring, the header stays as it is and undo hears nothing.
    E.Restoring = true;
    h.SetLeftMargin(3000);
    bool undoCalled = false;
    E.UNDOKindChanged = [&](TComponent*, TRteUndoKind) { undoCalled = true; };
    E.Clear();
    EXPECT_EQ(h.GetLeftMargin(), 3000);
    EXPECT_FALSE(undoCalled);

    // While busy nothing happens; a plain store stays plain.
    E.Restoring = false;
    SetText(E, {{U"abc"}});
    // While Busy, Clear returns without touching the text.
    E.Busy = true;
    E.Clear();
    EXPECT_EQ(E.GetParLength(E.FirstPar), 3);
    E.Busy = false;
    // The format outlasts Clear: a plain store comes back plain, with lines that have no
    // attributes.
    E.SetMemoryFormat(fmPlainText);
    E.Clear();
    EXPECT_FALSE(E.IsRich());
    EXPECT_FALSE(E.FirstPar->FirstLine->HasAttrs());
}

TEST_F(Store, ClearCompletesWhenAStepFails) {
    struct Case {
        const char* Name;
        std::function<void()> Arm;
    };
    // Each case makes one step of Clear throw, either the undo event or the list's data
    // destructor.
    const std::vector<Case> cases = {
        {"undo event",
         [&] { E.UNDOKindChanged = [](TComponent*, TRteUndoKind) { throw Exception("undo"); }; }},
        {"list data",
         [&] {
             int data[2] = {1, 2};
             E.InsertPointList->Add("f", data);
             E.InsertPointList->OnDestroyData = [](void*) { throw Exception("list"); };
         }},
    };
    for (const Case& c : cases) {
        SetText(E, {{U"ab"}, {U"cd"}});
        E.Header()->SetTopMargin(5000);
        E.BookmarkLabels->Add("mark");
        c.Arm();
        // The exception reaches the caller, yet the text, header, bookmark list and structure have
        // all been reset.
        EXPECT_THROW(E.Clear(), Exception) << c.Name;
        EXPECT_TRUE(E.Empty()) << c.Name;
        EXPECT_EQ(E.FirstPar->FirstLine->Capacity, 104) << c.Name;
        EXPECT_EQ(E.Header()->GetTopMargin(), 1440) << c.Name;
        EXPECT_EQ(E.BookmarkLabels->Count(), 0) << c.Name;
        EXPECT_EQ(CheckStore(E), "") << c.Name;
        // The handlers are removed and the list is emptied, so the next case starts without them.
        E.UNDOKindChanged = nullptr;
        E.InsertPointList->OnDestroyData = nullptr;
        E.InsertPointList->Clear();
    }
}

TEST_F(Store, FreeingParagraphsKeepsTheCursorInTheText) {
    SetText(E, {{U"ab"}, {U"cd"}, {U"ef"}});
    TParagraph* second = E.FirstPar->Next;
    // Two chained cell objects, freed together with the paragraph.
    second->ParObjects = new TParObjectTable;
    second->ParObjects->Next = new TParObjectTable;
    E.CPPar = second;
    E.CPLine = second->FirstLine;
    E.SelPar1 = second;
    E.SelLine1 = second->FirstLine;
    TParagraph* p = second;
    // FreeParagraph sets p to the following paragraph and clears a selection start that pointed
    // into the freed one; the cursor is not moved.
    E.FreeParagraph(p);
    EXPECT_EQ(p, E.FirstPar->Next);
    EXPECT_EQ(Texts(), (std::vector<std::u32string>{U"ab", U"ef"}));
    EXPECT_EQ(E.SelPar1, nullptr);
    // The cursor was in the freed paragraph; give it a place before the checker looks.
    E.CPPar = E.FirstPar;
    E.CPLine = E.FirstPar->FirstLine;

    // Freeing the first paragraph moves FirstPar on.
    p = E.FirstPar;
    E.FreeParagraph(p);
    EXPECT_EQ(E.FirstPar, p);
    EXPECT_EQ(E.FirstPar->Prev, nullptr);
    E.CPPar = E.FirstPar;
    E.CPLine = E.FirstPar->FirstLine;

    // DestroyPar cuts the list where it starts.
    SetText(E, {{U"ab"}, {U"cd"}, {U"ef"}});
    // DestroyPar frees from the given paragraph to the end of the list.
    E.DestroyPar(E.FirstPar->Next);
    EXPECT_EQ(Texts(), (std::vector<std::u32string>{U"ab"}));
}

TEST_F(Store, Counts) {
    EXPECT_EQ(E.GetLineCount(), 0);
    EXPECT_EQ(E.GetWordCount(), 0);
    EXPECT_EQ(E.GetPageCount(), 0);
    SetText(E, {{U"a1 b"}, {U"Hello wor", U"ld!"}, {U""}});
    EXPECT_EQ(E.GetParCount(), 3);
    EXPECT_EQ(E.GetLineCount(), 4);
    // A word starts at a character above code 64 after one at or below it or at the paragraph
    // start; a soft line end does not break a word.
    EXPECT_EQ(E.GetWordCount(), 2 + 2);
    // Characters without paragraph ends: 4 + 9 + 3 = 16. Count_Par counts both ends it is given,
    // and null means up to the last paragraph.
    EXPECT_EQ(E.Count_Char(E.FirstPar), 4 + 12);
    EXPECT_EQ(E.Count_Par(E.FirstPar, E.FirstPar->Next), 2);
    EXPECT_EQ(E.Count_Par(E.FirstPar, nullptr), 3);
    EXPECT_EQ(E.GetParLen(1), 12);
    // A paragraph index past the end gives length 0.
    EXPECT_EQ(E.GetParLen(7), 0);
    EXPECT_FALSE(E.Empty());

    EXPECT_EQ(E.GetPageCount(), 1);
    E.FirstPar->Next->Props.Include(paprNewPage);
    E.FirstPar->Next->FirstLine->Next->Flags.Include(listAutoNewPage);
    // Paragraph 1's mark and the flag on its second line open two more pages, 3 in all, the last
    // numbered 2.
    EXPECT_EQ(E.GetPageCount(), 3);
    EXPECT_TRUE(E.IsLastPage(2));
    // The page count is cached until the layout lets it go.
    E.FirstPar->Props.Include(paprNewPage);
    EXPECT_TRUE(E.IsLastPage(2));
    // Once the cache is marked invalid, the count is taken again: four pages, the last numbered 3.
    E.PageCountValid = false;
    EXPECT_TRUE(E.IsLastPage(3));

    char32_t buf[8];
    // A buffer of 8 gets "Hello " and 6 is returned; with room for 1, only the terminator is
    // written.
    EXPECT_EQ(E.GetPar(1, buf, 8), 6);
    EXPECT_EQ(std::u32string(buf), U"Hello ");
    EXPECT_EQ(E.GetPar(1, buf, 1), 0);
    EXPECT_EQ(buf[0], 0u);
    EXPECT_EQ(E.GetPar(9, buf, 8), 0);
    // Offsets count across the soft line end: 7 is the "o" of "wor", so 4 characters give "orld".
    // From offset 10, the 7 asked for are cut at the paragraph's length of 12.
    EXPECT_EQ(E.GetTextAt(E.FirstPar->Next, 7, 4, buf), 4);
    EXPECT_EQ(std::u32string(buf), U"orld");
    EXPECT_EQ(E.GetTextAt(E.FirstPar->Next, 10, 7, buf), 2);
    EXPECT_EQ(std::u32string(buf), U"d!");
    EXPECT_EQ(E.GetTextAt(E.FirstPar, 0, 0, buf), 0);
    EXPECT_EQ(E.Get_LastLine(E.FirstPar->Next)->Len, 3);
    EXPECT_EQ(E.Get_LastLine(nullptr), nullptr);
}

TEST_F(Store, GaugeFactorAndGranularity) {
    std::vector<int> reported;
    E.SetGaugeValueEvent = [&](TComponent*, int v) { reported.push_back(v); };

    // A range of 4 gives a factor of 100 / 4 = 25, so 2 steps report 50; leaving the range reports
    // 100 and then 0.
    EXPECT_EQ(E.RteGaugeIn(4), 1);
    EXPECT_FLOAT_EQ(E.GaugeStack().back().Factor, 25.0f);
    E.RteGaugeInc(2);
    EXPECT_EQ(reported, std::vector<int>{50});
    E.RteGaugeOut();
    EXPECT_EQ(reported, (std::vector<int>{50, 100, 0}));

    reported.clear();
    // With a factor of 100 / 200 = 0.5, one step gives 0.5 and nothing is reported. Five steps
    // give 2.5, reported as 2.
    EXPECT_EQ(E.RteGaugeIn(200), 2);
    EXPECT_FLOAT_EQ(E.GaugeStack().back().Factor, 0.5f);
    E.RteGaugeInc(1);
    EXPECT_TRUE(reported.empty());
    E.RteGaugeInc(4);
    EXPECT_EQ(reported, std::vector<int>{2});
    // A nested range restricted to half of the rest: 2 + (100 - 2) * 50 / 100 = 51.
    E.RteGaugeRestrictSub(50);
    E.RteGaugeIn(7);
    EXPECT_EQ(E.GaugeStack().back().Value, 2);
    EXPECT_EQ(E.GaugeStack().back().EndValue, 51);
    E.RteGaugeInc(100); // never past the range's end
    EXPECT_EQ(reported.back(), 51);
    E.RteGaugeOut();
    EXPECT_EQ(E.GaugeStack().size(), 1u);
    // A range of 0 is refused with -1.
    EXPECT_EQ(E.RteGaugeIn(0), -1);
    E.RteGaugeReset();
    EXPECT_TRUE(E.GaugeStack().empty());
    EXPECT_EQ(reported.back(), 0);

    // No events while the owner loads, and nothing at all without an event or with NoGauge.
    TComponent owner(nullptr);
    owner.SetComponentState(csLoading);
    TTestEngine loading(&owner);
    int calls = 0;
    loading.SetGaugeValueEvent = [&](TComponent*, int) { ++calls; };
    // With the owner loading, no gauge event fires; below, NoGauge refuses the range and stacks
    // nothing.
    loading.RteGaugeIn(2);
    loading.RteGaugeInc(1);
    loading.RteGaugeOut();
    EXPECT_EQ(calls, 0);
    E.NoGauge = true;
    EXPECT_EQ(E.RteGaugeIn(4), -1);
    EXPECT_TRUE(E.GaugeStack().empty());
    EXPECT_EQ(CheckStore(loading), "");
}

TEST_F(Store, StatusItems) {
    std::vector<std::pair<TRteStatusItemCont, std::string>> got;
    TComponent owner(nullptr);
    TTestEngine s(&owner);
    TComponent* sender = nullptr;
    s.SetStatusString = [&](TComponent* from, TRteStatusItemCont t, const std::string& text,
                            const std::string&) {
        sender = from;
        got.emplace_back(t, text);
    };
    s.Header()->AddFontName("Arial");
    s.LastFileName = "/tmp/docs/letter.rtf";
    s.CursorX = 12;
    // Page and paragraph numbers are shown counting from 1: page 2 shows "3" and paragraph 4 shows
    // "5".
    s.CPLine->PageNo = 2;
    s.FirstPar->ParNumber = 4;
    for (TRteStatusItemCont t :
         {stInsert, stXPos, stPage, stLine, stFont, stFileName, stPathName, stHelp, stGauge})
        s.UpdateStatus(t);
    // With insert mode off, the insert item is an empty string; the path item is the file name up
    // to and with its last slash.
    s.Inserting = false;
    s.UpdateStatus(stInsert);
    EXPECT_EQ(sender, &owner);
    const std::vector<std::pair<TRteStatusItemCont, std::string>> expected = {
        {stInsert, "INS"},
        {stXPos, "12"},
        {stPage, "3"},
        {stLine, "5"},
        {stFont, "Arial"},
        {stFileName, "/tmp/docs/letter.rtf"},
        {stPathName, "/tmp/docs/"},
        {stHelp, ""},
        {stGauge, ""},
        {stInsert, ""},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(CheckStore(s), "");
}

TEST_F(Store, FontCacheAndUnits) {
    // Asking for no cache entries still leaves one.
    E.SetFontCache(0);
    EXPECT_EQ(E.FontCacheCount(), 1);
    EXPECT_EQ(E.FontCacheEntry().Widths[256], 16);
    EXPECT_EQ(E.FontCacheEntry().LineHeight, 16);
    EXPECT_EQ(E.FontCacheEntry().Base, 14);
    EXPECT_EQ(E.ScreenToTwip(16), 16);
    EXPECT_EQ(E.TwipToScreen(240), 240);
    // Twips mode scales by 15: 16 screen units are 240 twips.
    E.TwipsMode = true;
    EXPECT_EQ(E.ScreenToTwip(16), 240);
    EXPECT_EQ(E.TwipToScreen(240), 16);
    // The cache cleared in twips mode gives 16 * 15 = 240 for line height and 14 * 15 = 210 for
    // base.
    E.ClearFontCache();
    EXPECT_EQ(E.FontCacheEntry().LineHeight, 240);
    EXPECT_EQ(E.FontCacheEntry().Base, 210);
    EXPECT_EQ(E.FontCacheEntry().CharWidth(U'\u4E2D'), 16); // unmeasured: a blank's width

    // Errors go to the error event only.
    std::vector<TRteError> errors;
    // No handler is set yet, so this error is not recorded.
    E.Error(rteeTooManyTabs);
    E.OnError = [&](TComponent*, TRteError e) {
        errors.push_back(e);
        throw Exception("not passed on");
    };
    // The handler's exception stays inside Error; had it escaped, this test would fail.
    E.Error(rteeOutOfMemory);
    EXPECT_EQ(errors, std::vector<TRteError>{rteeOutOfMemory});
}

TEST_F(Store, OutlineStyles) {
    struct Case {
        int Level;
        TRteNumberStyle Type;
        std::string Before, After;
        int Indent;
    };
    // In the defaults every level has Indent 720, and OutlineIndents grows by 720 per level from 0
    // at level 1, so level 9 gives 8 * 720 = 5760.
    for (const Case& c :
         {Case{1, rte_lg_i, "", ".", 0}, Case{2, rte_lg_a, "", ".", 720}, Case{4, rte_a, "", ")", 2160},
          Case{5, rte_1, "(", ")", 2880}, Case{7, rte_i, "(", ")", 4320}, Case{9, rte_1, "(", ")", 5760}}) {
        const TRteNumberStyleRec& r = E.OutlineStyles[std::size_t(c.Level)];
        EXPECT_EQ(r.Style, c.Type) << c.Level;
        EXPECT_EQ(std::string(r.TextB), c.Before) << c.Level;
        EXPECT_EQ(std::string(r.TextA), c.After) << c.Level;
        EXPECT_EQ(r.Indent, 720);
        EXPECT_EQ(E.OutlineIndents[std::size_t(c.Level)], c.Indent);
    }
}

TEST_F(Store, FullTabTableFreesTheSlotsNoParagraphUses) {
    TTextHeader& h = *E.Header();
    h.NoTabRounding = true;
    for (int i = 1; i <= RteTabSlots; ++i) {
        h.NoTabRounding = true;
        ASSERT_GE(h.AddTab(i * 100, tkLeft), 0) << i;
    }
    // The paragraph uses slots 0 and 5 only.
    E.FirstPar->Tabs = TabBit(0) | TabBit(5);
    h.NoTabRounding = true;
    // Adding a stop to the full table succeeds: slots no paragraph uses are freed, and 0 and 5
    // keep their positions of 100 and 600.
    const int slot = h.AddTab(9999, tkRight);
    EXPECT_GE(slot, 0);
    EXPECT_EQ(h.AllTabs(), TabBit(0) | TabBit(5) | TabBit(slot));
    EXPECT_EQ(h.TabPos[0], 100);
    EXPECT_EQ(h.TabPos[5], 600);
}

TEST_F(Store, AbstractSlotsRaise) {
    TAttr a;
    char32_t c = 0;
    TParagraph* p = nullptr;
    // The base engine's character reading and writing raise EAbstractError; the number text is
    // empty and selection deletion returns 0.
    EXPECT_THROW(E.ReadChar(a, c, p), EAbstractError);
    EXPECT_THROW(E.WriteChar(a, c, p), EAbstractError);
    EXPECT_EQ(E.GetNumberText(E.FirstPar), "");
    EXPECT_EQ(E.DeleteSelection(), 0);
}
