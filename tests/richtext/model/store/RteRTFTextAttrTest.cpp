/*
 * Tests the RTF engine's character-level queries and edits on texts built by SetText. These are
 * IsProtected under every protection property and paragraph flag, the runs ProtectedChange
 * reports, ChangeAttrAt across lines, IsPlainText, and GetBlockAttr over a cursor and over a
 * selection. MarkTextWithAttr, GetBuf, EnumWords and the store's own SetActAttr and SetCharAttr
 * are covered too. Each line's Attrs holds one entry per character plus one for the place after
 * the last character, and several tests set that place by hand.
 */
#include "richtext/model/store/RteRTFText.h"

#include "StoreTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace kx::test;

namespace {

class Attributes : public TStoreTest {
protected:
    // Gives the characters of a paragraph's first line from pos on the styles.
    void Mark(int par, int pos, int count, std::initializer_list<TOneWrtStyle> styles, int objRef = 0) {
        TLine* l = Par(par)->FirstLine;
        for (int i = pos; i < pos + count; ++i) {
            for (TOneWrtStyle s : styles)
                l->Attrs[i].Style.Include(s);
            // ObjectNo is written on every marked character, so the default 0 also clears any
            // earlier object number.
            l->Attrs[i].ObjectNo = std::uint16_t(objRef);
        }
    }
};

} // namespace

TEST_F(Attributes, ProtectionOverThePropertyCombinations) {
    // Characters: plain, protected, insert point, automatic, hidden, zero width, object.
    SetText(E, {{U"aPIAHZO"}, {U"next"}});
    // Every character gets width 8, so that only the one at position 5, later set to width 0,
    // counts as invisible.
    for (TAttr& a : Line(0, 0)->Attrs)
        a.Width = 8;
    Mark(0, 1, 1, {afsProtected});
    Mark(0, 2, 1, {afsIsInsertpoint});
    Mark(0, 3, 1, {afsAutomatic});
    Mark(0, 4, 1, {afsHidden});
    Line(0, 0)->Attrs[5].Width = 0;
    Mark(0, 6, 1, {afsIsObject});
    TLine* line = Line(0, 0);

    struct Case {
        const char* Name;
        TProtectProps Props;
        bool Inserting;
        bool Always;
        bool ObjectDeletion;
        const char* Expected; // one letter per position: P protected, - free
    };
    // Each case sets the whole property set, the input mode, ProtectInsertpointsAlways and object
    // deletion: insert points are protected only when overwriting or when always protected, and
    // the object is protected whenever rteObjectDeletion is missing.
    const std::vector<Case> cases = {
        {"none", {}, true, false, true, "-------"},
        {"protected", {ppProtected}, true, false, true, "-P-----"},
        {"insert point while inserting", {ppIsInsertpoint}, true, false, true, "-------"},
        {"insert point overwriting", {ppIsInsertpoint}, false, false, true, "--P----"},
        {"insert point always", {ppIsInsertpoint}, true, true, true, "--P----"},
        {"automatic", {ppAutomatic}, true, false, true, "---P---"},
        {"hidden", {ppHidden}, true, false, true, "----P--"},
        {"invisible", {ppIsInvisible}, true, false, true, "-----P-"},
        {"objects without deletion", {}, true, false, false, "------P"},
        {"all",
         {ppProtected, ppIsInsertpoint, ppAutomatic, ppHidden, ppIsInvisible},
         false,
         false,
         false,
         "-PPPPPP"},
    };
    for (const Case& c : cases) {
        E.ProtectedProp = c.Props;
        E.Inserting = c.Inserting;
        E.ProtectInsertpointsAlways = c.Always;
        E.EditOptions = c.ObjectDeletion ? TRteEditOptions{rteObjectDeletion} : TRteEditOptions{};
        std::string got;
        for (int pos = 0; pos < 7; ++pos)
            got += E.IsProtected(Par(0), line, pos) ? 'P' : '-';
        EXPECT_EQ(got, c.Expected) << c.Name;
        // IgnoreProtection overrides every combination.
        E.IgnoreProtection = true;
        for (int pos = 0; pos < 7; ++pos)
            EXPECT_FALSE(E.IsProtected(Par(0), line, pos)) << c.Name;
        E.IgnoreProtection = false;
    }
    E.Inserting = true;
    E.EditOptions = TRteEditOptions{rteObjectDeletion};
    E.ProtectedProp = TProtectProps{ppProtected};
    // NoProtectionCheck turns the check off even for a protected character with ppProtected set.
    E.NoProtectionCheck = true;
    EXPECT_FALSE(E.IsProtected(Par(0), line, 1));
    E.NoProtectionCheck = false;
    // A missing paragraph or a missing line gives false.
    EXPECT_FALSE(E.IsProtected(nullptr, line, 1));
    EXPECT_FALSE(E.IsProtected(Par(0), nullptr, 1));

    // The query event decides alone.
    E.OnProtectionQuery = [](TParagraph*, TLine*, int pos) { return pos == 0; };
    EXPECT_TRUE(E.IsProtected(Par(0), line, 0));
    EXPECT_FALSE(E.IsProtected(Par(0), line, 1));
}

TEST_F(Attributes, ProtectedAndHiddenParagraphs) {
    SetText(E, {{U"first"}, {U"second"}, {U"third"}});
    Par(1)->Props.Include(parIsProtected);
    std::vector<std::u32string> told;
    E.OnProtectedChange = [&](TRteRTFText*, const std::u32string& text, int tag) {
        told.push_back(text);
        EXPECT_EQ(tag, 0);
    };
    EXPECT_FALSE(E.IsProtected(Par(1), Line(1, 0), 2)); // only with ppParProtected
    E.ProtectedProp = TProtectProps{ppParProtected};
    // Reaching protection reports the paragraph's text, with tag 0, through OnProtectedChange.
    EXPECT_TRUE(E.IsProtected(Par(1), Line(1, 0), 2));
    EXPECT_EQ(told, std::vector<std::u32string>{U"second"});
    E.IgnoreProtection = true;
    EXPECT_FALSE(E.IsProtected(Par(1), Line(1, 0), 2));
    E.IgnoreProtection = false;
    // The end of a paragraph may take new paragraphs between protected ones.
    E.ProtectedProp.Include(ppInsertBetweenProtectedPar);
    // Position 6 is the end of "second", so it stays free, while 5, its last character, does not.
    EXPECT_FALSE(E.IsProtected(Par(1), Line(1, 0), 6));
    EXPECT_TRUE(E.IsProtected(Par(1), Line(1, 0), 5));

    // Hidden paragraphs are protected unless they are editable.
    Par(2)->Props.Include(paprHidden);
    E.ProtectedProp = {};
    // With no protection properties at all, a hidden paragraph is still protected.
    EXPECT_TRUE(E.IsProtected(Par(2), Line(2, 0), 0));
    E.HiddenParsEditable = true;
    EXPECT_FALSE(E.IsProtected(Par(2), Line(2, 0), 0));
}

TEST_F(Attributes, ProtectionAtTheEndOfALine) {
    // "ab" with b protected, followed by a paragraph whose first character decides.
    SetText(E, {{U"ab"}, {U"cd"}});
    Mark(0, 1, 1, {afsProtected});
    // The place after the last character carries the attribute typing goes on with.
    Line(0, 0)->Attrs[2] = Line(0, 0)->Attrs[1];
    struct Case {
        bool AfterProtection;
        bool NextProtected;
        bool Expected;
    };
    // Position 2 is the end of "ab": ppNoEditAfterProtection protects it outright; otherwise it is
    // protected only when the next paragraph starts protected.
    for (Case c : {Case{true, false, true}, Case{false, false, false}, Case{false, true, true}}) {
        E.ProtectedProp = TProtectProps{ppProtected};
        if (c.AfterProtection)
            E.ProtectedProp.Include(ppNoEditAfterProtection);
        Line(1, 0)->Attrs[0].Style = c.NextProtected ? TWrtStyles{afsProtected} : TWrtStyles{};
        EXPECT_EQ(E.IsProtected(Par(0), Line(0, 0), 2), c.Expected) << c.AfterProtection << c.NextProtected;
    }
    // The very end of the text is free unless editing after protected text is refused.
    Mark(1, 0, 2, {afsProtected});
    Line(1, 0)->Attrs[2] = Line(1, 0)->Attrs[1];
    E.ProtectedProp = TProtectProps{ppProtected};
    // The last paragraph has nothing after it, so only ppNoEditAfterProtection protects its end.
    EXPECT_FALSE(E.IsProtected(Par(1), Line(1, 0), 2));
    E.ProtectedProp.Include(ppNoEditAfterProtection);
    EXPECT_TRUE(E.IsProtected(Par(1), Line(1, 0), 2));
}

TEST_F(Attributes, ProtectedChangeReportsAFieldAsOneRun) {
    // Plain, an insert point (field 7) with its automatic text, plain, protected text.
    SetText(E, {{U"x@result yPRT"}});
    Mark(0, 1, 1, {afsIsInsertpoint, afsProtected}, 7);
    Mark(0, 2, 6, {afsAutomatic, afsProtected}, 7);
    Mark(0, 10, 3, {afsProtected, afsBold});
    Line(0, 0)->Attrs[11].Style.Exclude(afsBold); // formatting does not split a run
    std::vector<std::pair<std::u32string, int>> told;
    E.OnProtectedChange = [&](TRteRTFText* sender, const std::u32string& text, int tag) {
        EXPECT_EQ(sender, &E);
        told.emplace_back(text, tag);
    };
    struct Case {
        int Pos;
        std::u32string Text;
        int Tag;
        int End;
    };
    // From any position in a run, ProtectedChange reports the whole run with the field's object
    // number as tag (0 outside a field) and moves pos to the place just past the run: 8 for the
    // field, 13 for PRT.
    for (const Case& c : {Case{1, U"@result", 7, 8}, Case{4, U"@result", 7, 8}, Case{11, U"PRT", 0, 13}}) {
        told.clear();
        TParagraph* p = Par(0);
        TLine* l = Line(0, 0);
        int pos = c.Pos;
        E.ProtectedChange(p, l, pos, false);
        ASSERT_EQ(told.size(), 1u) << c.Pos;
        EXPECT_EQ(told[0].first, c.Text) << c.Pos;
        EXPECT_EQ(told[0].second, c.Tag) << c.Pos;
        EXPECT_EQ(pos, c.End) << c.Pos;
    }
    // IsProtected tells the run it hits, unless told not to.
    E.ProtectedProp = TProtectProps{ppAutomatic};
    told.clear();
    // Position 5 lies in the automatic text, so under ppAutomatic it is protected and the field
    // run is reported once.
    EXPECT_TRUE(E.IsProtected(Par(0), Line(0, 0), 5));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, U"@result");
    E.NoProtectedChangeEvent = true;
    // The event is suppressed, but the answer stays the same.
    EXPECT_TRUE(E.IsProtected(Par(0), Line(0, 0), 5));
    EXPECT_EQ(told.size(), 1u);

    // A run is cut after 254 characters.
    SetText(E, {{std::u32string(300, U'p')}});
    Mark(0, 0, 300, {afsProtected});
    told.clear();
    TParagraph* p = Par(0);
    TLine* l = Line(0, 0);
    int pos = 0;
    E.ProtectedChange(p, l, pos, false);
    // Only 254 of the 300 protected characters are reported.
    EXPECT_EQ(told[0].first.size(), 254u);
}

TEST_F(Attributes, ChangeAttrAtAcrossLines) {
    // One paragraph of two lines, so paragraph positions 0 to 2 are a to c and 3 to 5 are d to f.
    SetText(E, {{U"abc", U"def"}});
    for (TLine* l = Par(0)->FirstLine; l; l = l->Next)
        for (TAttr& a : l->Attrs)
            a.Size = 12;
    TAttr bold = Styled({afsBold});
    bold.Size = 0; // keeps each character's size
    // Positions 2 and 3 are c and d; the bold also reaches the place after c that ends the first
    // line.
    E.ChangeAttrAt(Par(0), 2, 2, &bold);
    auto styles = [&] {
        std::string s;
        for (TLine* l = Par(0)->FirstLine; l; l = l->Next)
            for (int i = 0; i <= l->Len; ++i)
                s += l->Attrs[i].Style.Has(afsBold) ? 'B' : '-';
        return s;
    };
    // c, the place after it (not counted) and d.
    EXPECT_EQ(styles(), "--BBB---");
    // Size 0 in the given attribute leaves d at its size of 12.
    EXPECT_EQ(Line(0, 1)->Attrs[0].Size, 12);
    // A position at a line's end belongs to the next line.
    TAttr italic = Styled({afsItalic});
    italic.Size = 20;
    E.ChangeAttrAt(Par(0), 3, 1, &italic);
    EXPECT_TRUE(Line(0, 1)->Attrs[0].Style.Has(afsItalic));
    EXPECT_EQ(Line(0, 1)->Attrs[0].Size, 20);
    // A change that starts at position 3 does not touch the first line's end place.
    EXPECT_FALSE(Line(0, 0)->Attrs[3].Style.Has(afsItalic));
    E.ChangeAttrAt(Par(0), 6, 1, &italic); // at the end: nothing
    E.ChangeAttrAt(Par(0), 0, 0, &italic);
    // A count of 0 and a null attribute change nothing either.
    E.ChangeAttrAt(Par(0), 0, 1, nullptr);
    EXPECT_FALSE(Line(0, 0)->Attrs[0].Style.Has(afsItalic));
}

TEST_F(Attributes, PlainTextComparison) {
    struct Case {
        const char* Name;
        void (*Change)(TAttr&);
        bool Use256;
        bool Plain;
    };
    const std::vector<Case> cases = {
        {"same", [](TAttr&) {}, false, true},
        {"size 0 matches any size", [](TAttr& a) { a.Size = 0; }, false, true},
        {"other size", [](TAttr& a) { a.Size = 30; }, false, false},
        {"bold", [](TAttr& a) { a.Style.Include(afsBold); }, false, false},
        {"colour", [](TAttr& a) { a.TextColorNo = 3; }, false, false},
        {"font", [](TAttr& a) { a.Font = 2; }, false, false},
        {"background, 16 colours", [](TAttr& a) { a.BKColorNo = 5; }, false, true},
        {"background, 256 colours", [](TAttr& a) { a.BKColorNo = 5; }, true, false},
    };
    // The text is rebuilt for each case and one character of the second paragraph is changed;
    // IsPlainText must then tell whether that single change makes the text rich.
    for (const Case& c : cases) {
        SetText(E, {{U"ab"}, {U"cd"}});
        c.Change(Line(1, 0)->Attrs[1]);
        E.Use256Colors = c.Use256;
        EXPECT_EQ(E.IsPlainText(), c.Plain) << c.Name;
    }
    // In plain-text memory format the text counts as plain whatever its attributes.
    E.SetMemoryFormat(fmPlainText);
    EXPECT_TRUE(E.IsPlainText());
    E.SetMemoryFormat(fmRichText);
}

TEST_F(Attributes, BlockAttributesOfTheSelection) {
    SetText(E, {{U"abc"}, {U"de"}});
    TLine* l0 = Line(0, 0);
    l0->Attrs[0].TextColorNo = 0x4C;
    l0->Attrs[0].Style = TWrtStyles{afsBold};
    l0->Attrs[1].TextColorNo = 0x4C;
    l0->Attrs[1].Style = TWrtStyles{afsBold, afsItalic};
    l0->Attrs[2].TextColorNo = 0x4C;
    l0->Attrs[2].Style = TWrtStyles{afsBold};
    l0->Attrs[2].Font = 4;
    Par(1)->IndentLeft = 360;
    Line(1, 0)->Attrs[0].TextColorNo = 0x3C;
    Line(1, 0)->Attrs[0].Style = TWrtStyles{afsBold};

    // At the cursor: the character there, in 16-colour mode text 12 on background 0x40.
    E.CPPar = Par(0);
    E.CPLine = l0;
    E.CPPos = 0;
    TRteBlockAttribute b;
    // 0x4C splits into text colour 12 (0xC) in the low half and background 0x40 in the high half;
    // ActAttr takes on the character's colour byte and bold style.
    E.GetBlockAttr(b, true);
    EXPECT_EQ(b.Color, 12);
    EXPECT_EQ(b.BKColor, 0x40);
    EXPECT_EQ(b.Style, TWrtStyles{afsBold}.Bits);
    EXPECT_EQ(E.ActAttr.TextColorNo, 0x4C);
    EXPECT_TRUE(E.ActAttr.Style.Has(afsBold));
    EXPECT_FALSE(b.FontDiffers);

    // From b to before e, selected backwards: the text colours agree, the background differs.
    E.SelPar1 = Par(1);
    E.SelLine1 = Line(1, 0);
    E.SelPos1 = 1;
    E.SelPar2 = Par(0);
    E.SelLine2 = l0;
    E.SelPos2 = 1;
    E.SelReversed = true;
    // The selection covers b, c and d: the text colours 0x4C, 0x4C and 0x3C share the low half 12
    // but not the high half, and c's font 4 differs from the others.
    E.GetBlockAttr(b, true);
    const TWrtStyles boldItalic{afsBold, afsItalic};
    const TWrtStyles three{afsBold, afsItalic, afsUnderline};
    // StyleOn holds bold and italic, each set on some selected character; of the three styles only
    // underline, which is clear on all of them, is in StyleOff.
    EXPECT_EQ(b.StyleOn, boldItalic.Bits);
    EXPECT_EQ(b.StyleOff & three.Bits, TWrtStyles{afsUnderline}.Bits);
    EXPECT_EQ(b.StyleOff & (1u << afsParStyleBold), 0u); // style-lock bits are not counted
    EXPECT_TRUE(b.StyleDiffers);
    EXPECT_TRUE(b.FontDiffers);
    EXPECT_FALSE(b.ColorDiffers);
    EXPECT_TRUE(b.BKColorDiffers);
    // The second paragraph's left indent of 360 differs from the first paragraph's.
    EXPECT_TRUE(b.IndentLeftDiffers);
    EXPECT_FALSE(b.AlignDiffers);
    EXPECT_FALSE(b.SizeDiffers);

    // 256 colours compare whole bytes.
    E.Use256Colors = true;
    // The colour is now reported as b's whole byte, 0x4C, and 0x4C against 0x3C differs; no
    // character sets BKColorNo, so the background agrees.
    E.GetBlockAttr(b, true);
    EXPECT_EQ(b.Color, 0x4C);
    EXPECT_TRUE(b.ColorDiffers);
    EXPECT_FALSE(b.BKColorDiffers);
}

TEST_F(Attributes, MarkingParagraphsByStyle) {
    SetText(E, {{U"a"}, {U"b"}, {U"c"}, {U"d"}});
    Mark(1, 0, 1, {afsHyperLink});
    Mark(2, 0, 1, {afsIsObject}, 5);
    Mark(3, 0, 1, {afsIsObject}, 6);
    // Reads every paragraph's mark and then clears them all, so each call sees only the marks of
    // the MarkTextWithAttr call before it.
    auto marked = [&] {
        std::string s;
        for (TParagraph* p = E.FirstPar; p; p = p->Next)
            s += p->Props.Has(paprMustReformat) ? 'M' : '-';
        E.ReformatText(true); // clears the marks
        return s;
    };
    // Starts from a text without marks.
    E.ReformatText(true);
    // No paragraph has hidden text, so the call returns false and marks nothing.
    EXPECT_FALSE(E.MarkTextWithAttr(TWrtStyles{afsHidden}));
    EXPECT_EQ(marked(), "----");
    // A paragraph is marked if it has any of the given styles.
    EXPECT_TRUE(E.MarkTextWithAttr(TWrtStyles{afsHyperLink, afsIsObject}));
    EXPECT_EQ(marked(), "-MMM");
    // With MarkObjectFilter set, only objects with that object number count, so paragraph 2's
    // object 5 is passed over.
    E.MarkObjectFilter = 6;
    EXPECT_TRUE(E.MarkTextWithAttr(TWrtStyles{afsIsObject}));
    EXPECT_EQ(marked(), "---M");
    EXPECT_FALSE(E.Busy);
    E.Busy = true;
    // A busy engine marks nothing and returns false.
    EXPECT_FALSE(E.MarkTextWithAttr(TWrtStyles{afsIsObject}));
    E.Busy = false;
    E.SetMemoryFormat(fmPlainText);
    EXPECT_FALSE(E.MarkTextWithAttr(TWrtStyles{afsIsObject}));
    E.SetMemoryFormat(fmRichText);
}

TEST_F(Attributes, TheTextAsABuffer) {
    SetText(E, {{U"ab"}, {U"c"}});
    for (TParagraph* p = E.FirstPar; p; p = p->Next)
        for (TAttr& a : p->FirstLine->Attrs)
            a.Width = 8;
    EXPECT_EQ(E.GetBuf(nullptr, nullptr, 0), 5); // a, b, CR, LF, c

    // Never past the maximum; a NUL follows when there is room.
    char32_t buf[8];
    // For each maximum the count is min(max, 5); the NUL goes at buf[n] only when n < max, so with
    // max 5 buf[5] stays '#' and with max 6 it becomes NUL, and nothing after it is touched.
    for (int max : {0, 1, 3, 4, 5, 6}) {
        std::fill(std::begin(buf), std::end(buf), U'#');
        const int n = E.GetBuf(buf, nullptr, max);
        const std::u32string all = U"ab\r\nc";
        EXPECT_EQ(n, std::min(max, 5)) << max;
        EXPECT_EQ(std::u32string(buf, std::size_t(n)), all.substr(0, std::size_t(n))) << max;
        for (int i = n + 1; i < 8; ++i)
            EXPECT_EQ(buf[i], U'#') << max;
        if (n < max) {
            EXPECT_EQ(buf[n], 0u) << max;
        } else {
            EXPECT_EQ(buf[max], U'#') << max;
        }
    }

    // With attributes a paragraph end is one CR with the attribute after the last character.
    TAttr attrs[8];
    Line(0, 0)->Attrs[2].Font = 9;
    // A paragraph end is now a CR without LF, and attrs[2] is the first line's end place, which
    // carries Font 9.
    EXPECT_EQ(E.GetBuf(buf, attrs, 8), 4);
    EXPECT_EQ(std::u32string(buf, 4), U"ab\rc");
    EXPECT_EQ(attrs[2].Font, 9);
    // With a null character buffer the attributes are still filled and counted.
    EXPECT_EQ(E.GetBuf(nullptr, attrs, 8), 4);

    // Characters of no width and the ends of hidden paragraphs are left out.
    Line(0, 0)->Attrs[1].Width = 0;
    Par(0)->Props.Include(paprHidden);
    EXPECT_EQ(E.GetBuf(buf, nullptr, 8), 2);
    // Only a and c remain: b has width 0 and the hidden first paragraph's end gives no CR; the NUL
    // written after them ends the string.
    EXPECT_EQ(std::u32string(buf), U"ac");

    E.Clear();
    // An empty text has nothing to count.
    EXPECT_EQ(E.GetBuf(nullptr, nullptr, 0), 0);
}

TEST_F(Attributes, WordsOneByOne) {
    struct Case {
        const char* Name;
        std::vector<std::vector<std::u32string>> Text;
        bool Punctuation;
        int StopAfter; // the callback answers false for this word (counted from 1); 0: never
        std::vector<std::u32string> Words;
    };
    const std::vector<Case> cases = {
        {"plain",
         {{U"  one two", U"three"}, {U""}, {U"four"}},
         false,
         0,
         {U"one", U"two", U"three", U"four"}},
        {"punctuation", {{U"one,two. three"}}, true, 0, {U"one", U"two", U"three"}},
        {"without the test", {{U"one,two"}}, false, 0, {U"one,two"}},
        {"starting with a separator", {{U"   ,one two"}}, true, 0, {U"one", U"two"}},
        {"stopped", {{U"one two"}, {U"three"}}, false, 2, {U"one", U"two"}},
        {"blanks only", {{U"   "}}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SetText(E, c.Text);
        std::vector<std::u32string> got;
        // Returning false for word number StopAfter ends the enumeration after that word has been
        // delivered.
        E.OnGetNextWord = [&](const std::u32string& w) {
            got.push_back(w);
            return int(got.size()) != c.StopAfter;
        };
        // Without the punctuation callback a comma stays inside a word, as the third case shows.
        if (c.Punctuation)
            E.OnCheckPunctation = [](char32_t ch) { return ch == U',' || ch == U'.'; };
        else
            E.OnCheckPunctation = nullptr;
        E.EnumWords();
        EXPECT_EQ(got, c.Words) << c.Name;
        // EnumWords must leave the store consistent.
        EXPECT_EQ(CheckStore(E), "") << c.Name;
    }
    // The cursor stays on the last line visited.
    EXPECT_EQ(E.CPLine, Line(0, 0));
}

TEST_F(Attributes, TheStoresOwnAttributeSlots) {
    SetText(E, {{U"a\tb"}});
    TAttr a = Styled({afsUnderline});
    a.Font = 3;
    // Only the font number is named, yet the test shows the underline style also arrives in
    // ActAttr.
    E.SetActAttr(a, TAttrWhatSet{awFontNr});
    EXPECT_EQ(E.ActAttr.Font, 3);
    EXPECT_TRUE(E.ActAttr.Style.Has(afsUnderline));

    // The store's own character setting works only in an engine not made as the full engine.
    E.FontCacheEntry().Widths[U' '] = 5;
    E.FontCacheEntry().Widths[U'a'] = 9;
    // While ExtendedEngine is true, SetCharAttr leaves the character alone.
    E.SetCharAttr(Line(0, 0), 0, a, {});
    EXPECT_NE(Line(0, 0)->Attrs[0].Font, 3);
    E.ExtendedEngine = false;
    E.SetCharAttr(Line(0, 0), 0, a, {});
    E.SetCharAttr(Line(0, 0), 1, a, {});
    // Position 999, beyond the line, and a null line are ignored, leaving position 0's values as
    // checked below.
    E.SetCharAttr(Line(0, 0), 999, a, {});
    E.SetCharAttr(nullptr, 0, a, {});
    EXPECT_EQ(Line(0, 0)->Attrs[0].Font, 3);
    EXPECT_EQ(Line(0, 0)->Attrs[0].Width, 9);
    EXPECT_EQ(Line(0, 0)->Attrs[1].Width, 5); // a tab takes the blank's width
    // The height comes from the font cache entry's line height.
    EXPECT_EQ(Line(0, 0)->Attrs[0].Height, E.FontCacheEntry().LineHeight);
    // Restored so that the fixture's engine is back in its full mode.
    E.ExtendedEngine = true;
}
