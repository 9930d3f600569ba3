/*
 * Tests how text moves from a second engine, Source, into the fixture's engine E: FastAppendText
 * with CopySource set, FastAppendActiveLine, Assign, AssignToExtra/AssignFromExtra and
 * LoadExtraFromStream. Each test builds Source, copies into E, then checks that fonts, colours,
 * tabs, tables, footnotes, objects, bookmarks and fields point into E's own header and lists and
 * not into Source's. The fixture owns Source next to the base engine E, and both stores are
 * checked for consistency at teardown.
 */
#include "IoTestSupport.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/StringList.h"

#include <gtest/gtest.h>

#include <set>

namespace kx {
namespace {

using test::SetText;
using test::TIoTestEngine;

class TCopyTest : public test::TStoreTestOf<TIoTestEngine> {
protected:
    // The base teardown runs first; after it, CheckStore must report nothing for Source either, so
    // a copy that damaged its source fails the test.
    void TearDown() override {
        test::TStoreTestOf<TIoTestEngine>::TearDown();
        EXPECT_EQ(test::CheckStore(Source), "");
    }

    // Appends the whole source text.
    void AppendSource() {
        // CopySource must stay set for the whole FastAppendText call and be cleared afterwards, or
        // later operations on E would still read from Source. A null line appends from whole
        // paragraphs, unlike OneLineAndRowModes, which passes a single line.
        E.CopySource = &Source;
        E.FastAppendText(Source.FirstPar, nullptr);
        E.CopySource = nullptr;
    }
    TParagraph* SourcePar(int n) const { return Source.GetParagraph(n); }

    // Gives the source paragraph the character attribute.
    void SetAttr(int par, int pos, const TAttr& a) {
        // Only the first line is touched and the index is not checked, so pos must lie inside that
        // line's Attrs.
        TLine* l = SourcePar(par)->FirstLine;
        l->Attrs[std::size_t(pos)] = a;
    }

    TIoTestEngine Source;
};

// Fonts are matched by name, not by index: source font 0 is "Times New Roman", but E's slot 0
// stays "Arial", so character 0 must end up on a different index.
TEST_F(TCopyTest, FontsAndColoursAreMappedIntoThisHeader) {
    SetText(Source, {{U"ab"}});
    E.Header()->FontNames[0] = "Arial";
    Source.Header()->FontNames[0] = "Times New Roman";
    Source.Header()->FontNames[3] = "Courier New";
    TAttr courier = Source.ActAttr;
    courier.Font = 3;
    SetAttr(0, 1, courier);

    AppendSource();
    ASSERT_EQ(Plain(), test::TTexts{U"ab"});
    const TTextHeader& h = *E.Header();
    EXPECT_EQ(h.FontNames[Line(0, 0)->Attrs[0].Font], "Times New Roman");
    EXPECT_EQ(h.FontNames[Line(0, 0)->Attrs[1].Font], "Courier New");
    EXPECT_EQ(h.FontNames[0], "Arial");

    // In 256-colour mode a colour this header lacks is added and the index follows it.
    E.Use256Colors = Source.Use256Colors = true;
    // Only slot 20 of Source is set. After CreateMapTables, ColorMap[20] must name a new, nonzero
    // entry in E's table with the same RGB values, while slot 5 maps to itself.
    Source.Header()->ColorTable[20] = TRteColorEntry{10, 200, 30, 1};
    E.CreateMapTables(&Source);
    const int mapped = E.ColorMap[20];
    ASSERT_NE(mapped, 0);
    const TRteColorEntry& c = h.ColorTable[std::size_t(mapped)];
    EXPECT_EQ(std::tuple(c.Red, c.Green, c.Blue), std::tuple(10, 200, 30));
    EXPECT_EQ(E.ColorMap[5], 5);
    // With no source, the font map falls back to identity, so index 3 stays 3.
    E.CreateMapTables(nullptr);
    EXPECT_EQ(E.FontMap[3], 3);
}

// The first append fills E's single empty paragraph, which gives two paragraphs, not three. The
// second append adds all of Source again, leaving the cursor at paragraph 3 after "cd", at
// position 2.
TEST_F(TCopyTest, AnEmptyLastParagraphIsFilled) {
    SetText(Source, {{U"ab"}, {U"cd"}});
    AppendSource();
    EXPECT_EQ(Plain(), (test::TTexts{U"ab", U"cd"}));
    AppendSource();
    EXPECT_EQ(Plain(), (test::TTexts{U"ab", U"cd", U"ab", U"cd"}));
    EXPECT_EQ(E.CPPar, Par(3));
    EXPECT_EQ(E.CPPos, 2);

    E.Clear();
    // After Clear, E holds one empty paragraph; with AppendNewParagraph it is kept ahead of the
    // copied text.
    E.AppendNewParagraph = true;
    AppendSource();
    EXPECT_EQ(Plain(), (test::TTexts{U"", U"ab", U"cd"}));
}

TEST_F(TCopyTest, AppendedParagraphsTakeTheSourceFormatAndTheAppendSettings) {
    SetText(Source, {{U"ab"}});
    TParagraph* s = SourcePar(0);
    s->Align = paralCenter;
    s->IndentLeft = 720;
    s->ParID = 17;
    s->Number = 4;
    s->Tabs = TabBit(0);
    Source.Header()->TabPos[0] = 1440;
    Source.Header()->TabKinds[0] = tkRight;
    s->Props.Include(parIsProtected);
    E.Header()->AddTab(500, tkLeft);

    // paprNewPage is set on E's paragraph before it is filled, to show that filling keeps it.
    // AppendParID -1 keeps the source ParID of 17, while Number is reset to 0 and protection is
    // dropped.
    Par(0)->Props.Include(paprNewPage);
    E.AppendParID = -1;
    AppendSource();
    TParagraph* p = Par(0);
    EXPECT_EQ(p->Align, paralCenter);
    EXPECT_EQ(p->IndentLeft, 720);
    EXPECT_EQ(p->ParID, 17u);
    EXPECT_EQ(p->Number, 0);
    EXPECT_TRUE(p->Props.Has(paprNewPage)); // kept from the filled paragraph
    EXPECT_FALSE(p->Props.Has(parIsProtected));
    ASSERT_NE(p->Tabs, 0u);
    // Scans for the lowest set tab bit. E's header already holds a tab at 500, so the copied 1440
    // tab may sit in a slot other than 0, and the slot must be looked up through p->Tabs.
    int slot = 0;
    while (!(p->Tabs & TabBit(slot)))
        ++slot;
    EXPECT_EQ(E.Header()->TabPos[std::size_t(slot)], 1440);

    // A positive AppendParID overrides the source ID, and AppendProtected adds parIsProtected to
    // each appended paragraph.
    E.AppendParID = 5;
    E.AppendProtected = true;
    AppendSource();
    EXPECT_EQ(Par(1)->ParID, 5u);
    EXPECT_TRUE(Par(1)->Props.Has(parIsProtected));
}

TEST_F(TCopyTest, OneLineAndRowModes) {
    SetText(Source, {{U"ab", U"cd"}, {U"ef"}});
    E.CopySource = &Source;
    // Passing one line copies only that line, and the incomplete paragraph is expected to carry
    // paprApplyJustified.
    E.FastAppendText(SourcePar(0), SourcePar(0)->FirstLine);
    EXPECT_EQ(Texts(), test::TTexts{U"ab"});
    EXPECT_TRUE(Par(0)->Props.Has(paprApplyJustified));
    // A following line of the same paragraph goes on in a new line of the last paragraph.
    E.FastAppendText(SourcePar(0), SourcePar(0)->FirstLine->Next);
    EXPECT_EQ(Texts(), test::TTexts{U"ab|cd"});

    // The first line of a row's first cell copies the whole row.
    SetText(Source, {{U""}});
    TParagraph* cell = Source.FirstPar;
    const int widths[] = {100, 155};
    // After this call Source has at least three paragraphs, given text "a", "b" and "c". Copying
    // the first line of the first cell brings in only its row: two cells, "a" and "b".
    Source.CreateTableCWidth(cell, 2, 2, widths);
    Source.InsertTextAt(SourcePar(0), 0, U"a", nullptr);
    Source.InsertTextAt(SourcePar(1), 0, U"b", nullptr);
    Source.InsertTextAt(SourcePar(2), 0, U"c", nullptr);
    E.Clear();
    E.FastAppendText(SourcePar(0), SourcePar(0)->FirstLine);
    // FastAppendText was called directly here, so CopySource is cleared by hand.
    E.CopySource = nullptr;
    ASSERT_EQ(Plain(), (test::TTexts{U"a", U"b"}));
    EXPECT_TRUE(Par(0)->Props.Has(paprIsLeftPar));
    EXPECT_TRUE(Par(1)->Props.Has(paprIsRightPar));
    // The second cell starts after the first: CellStart 100 equals widths[0], and its share is
    // widths[1], 155.
    EXPECT_EQ(E.FindParObjectTable(Par(1))->CellStart, 100);
    EXPECT_EQ(E.FindParObjectTable(Par(1))->CellWidthShare, 155);
}

TEST_F(TCopyTest, AppendingLineByLineWalksTheSource) {
    SetText(Source, {{U"ab", U"cd"}, {U"ef"}});
    // FastAppendActiveLine copies Source's cursor line into E and moves Source's cursor on. Two
    // calls copy "ab" and "cd" into one paragraph, then move CPPar to "ef". The third call returns
    // false and leaves CopySource null.
    Source.CPPar = SourcePar(0);
    Source.CPLine = SourcePar(0)->FirstLine;
    EXPECT_TRUE(E.FastAppendActiveLine(&Source));
    EXPECT_TRUE(E.FastAppendActiveLine(&Source));
    EXPECT_EQ(Source.CPPar, SourcePar(1));
    EXPECT_FALSE(E.FastAppendActiveLine(&Source));
    EXPECT_EQ(E.CopySource, nullptr);
    EXPECT_EQ(Texts(), (test::TTexts{U"ab|cd", U"ef"}));
}

TEST_F(TCopyTest, TablesOfTheSourceBecomeTablesHere) {
    SetText(Source, {{U""}});
    TParagraph* p = Source.FirstPar;
    const int widths[] = {127, 128};
    // Each NewTable call registers a name before its table is built. The six copied table
    // paragraphs must form two groups, four then two, with E-side numbers that resolve to those
    // names through E.TableList.
    Source.NewTable("first", 1, 2, 3);
    Source.CreateTableCWidth(p, 2, 2, widths);
    Source.NewTable("second", 4, 5, 6);
    Source.CreateTableCWidth(p, 2, 1, widths);
    AppendSource();

    std::vector<int> tables;
    for (TParagraph* q = E.FirstPar; q; q = q->Next)
        if (q->Props.Has(paprIsTable))
            tables.push_back(E.FindParObjectTable(q)->TableNumber);
    ASSERT_EQ(tables.size(), 6u);
    EXPECT_EQ(std::set<int>(tables.begin(), tables.begin() + 4).size(), 1u);
    EXPECT_EQ(std::set<int>(tables.begin() + 4, tables.end()).size(), 1u);
    EXPECT_NE(tables[0], tables[4]);
    EXPECT_EQ(E.TableList->GetString(tables[0]), "first");
    EXPECT_EQ(E.TableList->GetString(tables[4]), "second");
}

// An object that copies itself.
class TCopyableObject : public TRteObjectBase {
public:
    explicit TCopyableObject(TComponent* owner = nullptr) : TRteObjectBase(owner) {}
    // A copy owned by the given owner that carries ObjName. The test checks that E receives such a
    // copy, not the source object, and that a second append reuses it by name.
    TRteObjectBase* CreateCopy(TComponent* owner) override {
        auto* copy = new TCopyableObject(owner);
        copy->ObjName = ObjName;
        return copy;
    }
};

// The meaning of ObjectNo depends on the style flag: a footnote number, an object entry number, a
// bookmark label index or an insert-point index. Each must be renumbered into E's lists.
TEST_F(TCopyTest, FootnotesObjectsBookmarksAndFieldsAreCarried) {
    SetText(Source, {{U"fobi"}});
    TFootnote* note = Source.FootnoteAdd(U'*', 1, "the note");
    TAttr a = Source.ActAttr;
    a.Style.Include(afsIsFootnote);
    a.ObjectNo = note->Number;
    SetAttr(0, 0, a);

    auto* obj = new TCopyableObject;
    obj->ObjName = "logo";
    TTextObj* entry = Source.TxtObjAdd(obj);
    entry->WidthTW = 300;
    // An object position needs RteObjectChar as well as the afsIsObject attribute.
    SourcePar(0)->FirstLine->Chars[1] = RteObjectChar;
    a = Source.ActAttr;
    a.Style.Include(afsIsObject);
    a.ObjectNo = entry->Number;
    SetAttr(0, 1, a);

    Source.BookmarkLabels->Add("zero");
    Source.BookmarkLabels->Add("mark");
    a = Source.ActAttr;
    a.Style.Include(afsBookmark);
    // Index 1 is "mark", because "zero" takes index 0.
    a.ObjectNo = 1;
    SetAttr(0, 2, a);

    const int field = Source.InsertPointList->AddCom("City", "", nullptr);
    a = Source.ActAttr;
    a.Style.Include(afsIsInsertpoint);
    a.ObjectNo = std::uint16_t(field);
    SetAttr(0, 3, a);

    // E already holds a field, so "City" cannot keep Source's index. The second append must find
    // it by name and reuse the same index.
    E.InsertPointList->AddCom("Other", "", nullptr);
    AppendSource();
    const TLine* l = Line(0, 0);
    ASSERT_EQ(l->Len, 4);
    TFootnote* copied = E.FootnoteGet(l->Attrs[0].ObjectNo);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Text, "the note");
    TTextObj* copiedEntry = E.TxtObjGet(l->Attrs[1].ObjectNo);
    ASSERT_NE(copiedEntry, nullptr);
    ASSERT_NE(copiedEntry->Obj, nullptr);
    EXPECT_NE(copiedEntry->Obj, obj);
    EXPECT_EQ(copiedEntry->WidthTW, 300);
    EXPECT_EQ(copiedEntry->Obj->RTFEngine, &E);
    EXPECT_EQ((*E.BookmarkLabels)[l->Attrs[2].ObjectNo], "mark");
    EXPECT_EQ(E.InsertPointList->GetString(l->Attrs[3].ObjectNo), "City");

    // A second append shares the object of that name and finds the name again.
    AppendSource();
    EXPECT_EQ(E.TxtObjGet(Line(1, 0)->Attrs[1].ObjectNo)->Obj, copiedEntry->Obj);
    EXPECT_EQ(Line(1, 0)->Attrs[3].ObjectNo, l->Attrs[3].ObjectNo);
}

TEST_F(TCopyTest, HiddenInsertPointsVanishOnAppendButNotOnAssign) {
    SetText(Source, {{U"a!b"}});
    TAttr point = Source.ActAttr;
    point.Style.Include(afsIsInsertpoint);
    SetAttr(0, 1, point);
    // With HideInsertpoints, append drops the insert-point character "!", while Assign keeps it.
    E.HideInsertpoints = true;
    AppendSource();
    EXPECT_EQ(Plain(), test::TTexts{U"ab"});
    E.Assign(&Source);
    EXPECT_EQ(Plain(), test::TTexts{U"a!b"});
}

TEST_F(TCopyTest, AssignCopiesHeaderAndPageTexts) {
    SetText(Source, {{U"body"}, {U"more"}});
    Source.Header()->SetLeftMargin(999);
    // The cursor is moved into the first-page header to insert "head", then set back to the body.
    // The all-pages text created next stays empty, so Assign must skip it and SpecialTextCount is
    // 1.
    Source.WorkOnRange = rteraOnFirstPage;
    Source.SetWorkOnOptions(rteHeader);
    Source.InsertTextAtCP(U"head", Source.ActAttr);
    Source.SetWorkOnOptions(rteBody);
    Source.CreateSpecialText(rteraOnAllPages, false); // empty: not copied

    // Assign replaces E's "old" text and copies the header margin. The cursor ends on the last
    // paragraph, and the Assigning and CopySource states are reset.
    SetText(E, {{U"old"}});
    E.Assign(&Source);
    EXPECT_EQ(Plain(), (test::TTexts{U"body", U"more"}));
    EXPECT_EQ(E.Header()->GetLeftMargin(), 999);
    ASSERT_EQ(E.SpecialTextCount(), 1);
    TRteSpecialTextProperty* head = E.FindSpecialTextRange(rteraOnFirstPage, true);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(test::ParText(head->Paragraphs()), U"head");
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_EQ(Par(1)->ParNumber, 1);
    EXPECT_FALSE(E.Assigning);
    EXPECT_EQ(E.CopySource, nullptr);

    // The load options can leave the source's page and its page texts out.
    E.Header()->LoadOptions = TLoadOptions{loIgnoreHeaderFooter, loIgnorePageSize};
    E.Assign(&Source);
    EXPECT_EQ(E.SpecialTextCount(), 0);
    EXPECT_EQ(E.Header()->GetLeftMargin(), E.Header()->DefaultLeftMargin);
    EXPECT_EQ(Plain(), (test::TTexts{U"body", U"more"}));

    // Both a null source and a plain TTestEngine throw EConvertError; assigning E to itself is a
    // no-op.
    EXPECT_THROW(E.Assign(nullptr), EConvertError);
    test::TTestEngine store;
    EXPECT_THROW(E.Assign(&store), EConvertError);
    E.Assign(&E); // nothing
}

TEST_F(TCopyTest, PageTextsToAndFromOtherEngines) {
    SetText(Source, {{U"foot"}});
    // Source's body becomes E's even-page text under the false flag. AssignFromExtra then
    // overwrites out's "old", leaves out's cursor at its first paragraph and keeps out's store
    // consistent.
    E.AssignToExtra(rteraOnEvenPages, false, &Source);
    TRteSpecialTextProperty* foot = E.FindSpecialTextRange(rteraOnEvenPages, false);
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(test::ParText(foot->Paragraphs()), U"foot");

    TIoTestEngine out;
    SetText(out, {{U"old"}});
    E.AssignFromExtra(rteraOnEvenPages, false, &out);
    EXPECT_EQ(test::Text(out), "foot");
    EXPECT_EQ(out.CPPar, out.FirstPar);
    EXPECT_EQ(test::CheckStore(out), "");

    // A null engine removes that page text.
    E.AssignToExtra(rteraOnEvenPages, false, nullptr);
    EXPECT_EQ(E.FindSpecialTextRange(rteraOnEvenPages, false), nullptr);
}

TEST_F(TCopyTest, LoadExtraFromStreamMakesAPageText) {
    // TextLoadFormat selects the RTF reader. The parsed text, bold attribute included, becomes a
    // first-page special text and not body text, so E stays empty.
    E.TextLoadFormat = "RTF";
    TStringStream rtf("{\\rtf1\\ansi {\\b First} page}");
    E.LoadExtraFromStream(rteraOnFirstPage, true, rtf);
    TRteSpecialTextProperty* head = E.FindSpecialTextRange(rteraOnFirstPage, true);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(test::ParText(head->Paragraphs()), U"First page");
    EXPECT_TRUE(head->Paragraphs()->FirstLine->Attrs[0].Style.Has(afsBold));
    EXPECT_EQ(E.FindSpecialText(0, true, false), head);
    EXPECT_TRUE(E.Empty());
}

} // namespace
} // namespace kx
