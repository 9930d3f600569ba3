// The rich-text control's fields (insert points with their field text, edit fields, field objects)
// and bookmarks: made, read, found, selected and deleted.
#include "../periphery/DialogTestSupport.h"

#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteList.h"

#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// The expected strings show a '|' where one paragraph ends and the next begins.
std::string Text(TRteCustomRichText& e) {
    return test::Pars(e);
}

std::string Selected(TRteCustomRichText& e) {
    return Utf32ToUtf8(e.GetSelTextBuf());
}

void Load(TRteRichText& e, const std::string& text) {
    e.SetLoadFormat("ANSI");
    e.SetAsString(text);
    e.Refresh();
}

// "Dear #Smith, from #Berlin|to #Smith" where # are insert points of the fields name and city.
void LoadLetter(TRteRichText& e) {
    Load(e, "");
    e.InputText(U"Dear ");
    // The insert point '#' is typed with its field text Smith; the third field reuses the name, so
    // GetFields lists two names.
    e.InputField(U'#', U"Smith", "name");
    e.InputText(U", from ");
    // The command upper is stored with the field while its text stays Berlin, as ReadFieldText
    // shows.
    e.InputFieldCommand(U'#', U"Berlin", "city", "upper");
    e.InputText(U"\rto ");
    e.InputField(U'#', U"Smith", "name");
    ASSERT_EQ(Text(e), "Dear #Smith, from #Berlin|to #Smith");
}

TEST(RteRichTextFields, FieldsAreMadeAndReadByNameAndNumber) {
    TRteRichText e;
    LoadLetter(e);
    TRteRTFTextInput& m = *e.Memo();
    // Field numbers are indexes in InsertPointList; both must be above 0.
    const int name = m.InsertPointList->FindString("name");
    const int city = m.InsertPointList->FindString("city");
    ASSERT_GT(name, 0);
    ASSERT_GT(city, 0);
    EXPECT_EQ(e.GetFieldName(city), "city");
    EXPECT_EQ(e.ReadFieldCommand(city), "upper");
    EXPECT_EQ(e.GetFieldName(99), "");
    EXPECT_EQ(e.ReadFieldText("city"), "Berlin");
    EXPECT_EQ(e.ReadFieldText("country"), "") << "a name not in the field list";
    EXPECT_EQ(e.ReadInsertpointText(U'#', name), "Smith");

    TStringList list;
    list.Add("old");
    // GetFields clears the list, then adds each name once with its number in the object slot, read
    // back through reinterpret_cast.
    e.GetFields(list);
    ASSERT_EQ(list.Count(), 2) << "each name once, the list cleared first";
    EXPECT_EQ(list.Strings(0), "name");
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(list.Objects(0)), name);
    EXPECT_EQ(list.Strings(1), "city");

    // Neither a number nor a name: the engine's error, nothing typed.
    try {
        e.InputField(U'#', U"", "");
        FAIL() << "a field without a number or a name";
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), "Insertpoint not defined. Provide tag or fieldname");
    }
    EXPECT_EQ(Text(e), "Dear #Smith, from #Berlin|to #Smith");

    // Refused: nothing is typed.
    e.SetReadOnly(true);
    e.InputInsertpoint(U'#', name, U"x");
    EXPECT_EQ(Text(e), "Dear #Smith, from #Berlin|to #Smith");
}

TEST(RteRichTextFields, FieldsAreFoundFromTheCursorAndBeforeAPlace) {
    TRteRichText e;
    LoadLetter(e);
    TRteRTFTextInput& m = *e.Memo();
    // With true the city field is found; from 30, past it, false finds nothing (485).
    EXPECT_TRUE(e.MoveToField("city", true));
    // 18 is the city field's '#': "Dear #Smith, from " holds 18 characters.
    EXPECT_EQ(e.GetCPPosition(), 18);
    e.SetCPPosition(7);
    EXPECT_TRUE(e.MoveToField("name", false));
    // From 7, inside the first name field, that field is passed over: the first paragraph's 25
    // characters and its end take 0 to 25, "to " runs 26 to 28, so the '#' is 29.
    EXPECT_EQ(e.GetCPPosition(), 29) << "the next one from the cursor, in the next paragraph";
    // Searching again from 29 either fails or stays on 29.
    EXPECT_FALSE(e.MoveToField("name", false) && e.GetCPPosition() != 29);
    e.SetCPPosition(30);
    EXPECT_FALSE(e.MoveToField("city", false));
    EXPECT_FALSE(e.MoveToField("nobody", true));

    std::string name, text;
    e.SetCPPosition(21); // in "Berlin"
    // 21 is the r of Berlin; the name and the field text come back without the '#'.
    ASSERT_TRUE(e.ReadFieldAtCP(name, text));
    EXPECT_EQ(name, "city");
    EXPECT_EQ(text, "Berlin");
    e.SetCPPosition(2);
    EXPECT_FALSE(e.ReadFieldAtCP(name, text));

    TParagraph* second = m.FirstPar->Next;
    // At 16 the nearest field before is name; at 18, the city '#' itself, city counts; at 4 no
    // field comes before.
    EXPECT_EQ(e.GetPreviousFieldName(m.FirstPar, m.FirstPar->FirstLine, 16), "name");
    EXPECT_EQ(e.GetPreviousFieldName(m.FirstPar, m.FirstPar->FirstLine, 18), "city");
    EXPECT_EQ(e.GetPreviousFieldName(second, second->FirstLine, 1), "city")
        << "back into the paragraph before";
    EXPECT_EQ(e.GetPreviousFieldName(m.FirstPar, m.FirstPar->FirstLine, 4), "");
}

TEST(RteRichTextFields, AFieldIsSelectedOrDeletedWhole) {
    TRteRichText e;
    LoadLetter(e);
    e.SetCPPosition(8); // the "i" of "Smith"
    // The whole field, '#' included, is selected from a position inside its text.
    ASSERT_TRUE(e.SelectFieldAtCP());
    EXPECT_EQ(Selected(e), "#Smith");
    EXPECT_EQ(e.GetCPPosition(), 8) << "the cursor stays";
    EXPECT_FALSE(e.SelectFieldAtCP()) << "not with a selection";
    e.HideSelection();
    e.SetCPPosition(2);
    // With the selection gone, 2 lies outside every field: nothing to select or delete.
    EXPECT_FALSE(e.SelectFieldAtCP());
    EXPECT_FALSE(e.DeleteFieldAtCP());

    e.SetCPPosition(20);
    // 20 is in Berlin: all of #Berlin goes, while the text around it and the paragraph stay.
    ASSERT_TRUE(e.DeleteFieldAtCP());
    EXPECT_EQ(Text(e), "Dear #Smith, from |to #Smith");

    // All fields: the field text stays as plain text, the insert points go.
    e.DeleteFields();
    EXPECT_EQ(Text(e), "Dear Smith, from |to Smith");
    // No character of each paragraph's first line keeps afsAutomatic once the fields are gone.
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next)
        for (int i = 0; i < p->FirstLine->Len; ++i)
            EXPECT_FALSE(p->FirstLine->Attrs[std::size_t(i)].Style.Has(afsAutomatic));
}

TEST(RteRichTextFields, AnEditFieldIsSelectedBetweenItsMarks) {
    TRteRichText e;
    Load(e, "ab");
    e.SetCPPosition(1);
    // The field goes in at 1 as a start mark, xyz and an end mark, with xyz left selected.
    e.InputEditField("edit", U"xyz", true);
    const std::u32string s =
        U"a" + std::u32string(1, RteEditFieldStart) + U"xyz" + std::u32string(1, RteEditFieldEnd) + U"b";
    EXPECT_EQ(Text(e), Utf32ToUtf8(s));
    EXPECT_EQ(Selected(e), "xyz");
    EXPECT_EQ(e.GetCPPosition(), 2) << "at the field text's start";

    e.HideSelection();
    e.SetCPPosition(3);
    // From 3, the y of xyz, the whole field is selected: substr(1, 5) is the start mark, xyz and
    // the end mark.
    ASSERT_TRUE(e.SelectFieldAtCP());
    EXPECT_EQ(Selected(e), Utf32ToUtf8(s.substr(1, 5))) << "both marks included";
}

TEST(RteRichTextFields, FieldObjectsAreEmbeddedInLine) {
    TRteRichText e;
    Load(e, "p");
    e.SetCPPosition(1);
    // Three objects follow p at 1, 2 and 3; each is one RteObjectChar whose ObjectNo finds its
    // entry, anchored as a character.
    e.InputTextField(rteNumPages);
    e.InputTagField("Tag", "code", true, false);
    e.InputTagField("Box", "b", false, false);
    TRteRTFTextInput& m = *e.Memo();
    const TLine* l = m.FirstPar->FirstLine;
    ASSERT_EQ(l->Len, 4);
    std::vector<TRteObjectBase*> objects;
    for (int i = 1; i < 4; ++i) {
        const TAttr& a = l->Attrs[std::size_t(i)];
        ASSERT_EQ(l->Chars[std::size_t(i)], RteObjectChar);
        ASSERT_TRUE(a.Style.Has(afsIsObject));
        TTextObj* entry = m.TxtObjGet(a.ObjectNo);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Anchor, rteotChar);
        objects.push_back(entry->Obj);
    }
    auto* pages = dynamic_cast<TRteObjectField*>(objects[0]);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->GetFieldName(), "NUMPAGES");
    auto* tag = dynamic_cast<TRteTagField*>(objects[1]);
    ASSERT_NE(tag, nullptr);
    // The tag's code comes back in angle brackets.
    EXPECT_EQ(tag->GetCode(), "<code>");
    // Typed with true, false the tag gets corners right, back colour and frame colour; with false,
    // false (577) rtefoBox is set.
    EXPECT_EQ(tag->GetBoxOpt(), TRteTagField::TRteObjectFieldFrameOpt(TRteTagField::rtefoCornersRight |
                                                                      TRteTagField::rtefoBackColor |
                                                                      TRteTagField::rtefoFrameColor));
    auto* box = dynamic_cast<TRteTagField*>(objects[2]);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->GetBoxOpt().testFlag(TRteTagField::rtefoBox));
}

// "one two three four" with "two" in bookmark A and "four" in bookmark B.
void LoadMarked(TRteRichText& e) {
    Load(e, "one two three four");
    // Positions 4 to 6 hold two and 14 to 17 hold four.
    e.SetSelPosLen(4, 3);
    ASSERT_TRUE(e.SetSelectedTextAsBookmark("A"));
    e.SetSelPosLen(14, 4);
    ASSERT_TRUE(e.SetSelectedTextAsBookmark("B"));
    e.HideSelection();
}

TEST(RteRichTextBookmarks, SelectedTextBecomesABookmarkUnlessItOverlapsAnother) {
    TRteRichText e;
    LoadMarked(e);
    TRteRTFTextInput& m = *e.Memo();
    const TLine* l = m.FirstPar->FirstLine;
    for (int i = 0; i < l->Len; ++i) {
        const TAttr& a = l->Attrs[std::size_t(i)];
        const bool inA = i >= 4 && i < 7, inB = i >= 14;
        EXPECT_EQ(a.Style.Has(afsBookmark), inA || inB) << i;
        if (inA || inB) {
            // ObjectNo holds the bookmark's place in the label list: A, made first, is 0 and B is
            // 1.
            EXPECT_EQ(a.ObjectNo, inA ? 0 : 1) << i;
        }
    }
    EXPECT_FALSE(m.ActAttr.Style.Has(afsBookmark)) << "the writing attribute does not carry it on";

    // A selection over A's text cannot become C; A again is allowed.
    e.SetSelPosLen(2, 4);
    EXPECT_FALSE(e.CanSetAsBookmark("C"));
    EXPECT_FALSE(e.SetSelectedTextAsBookmark("C"));
    EXPECT_TRUE(e.CanSetAsBookmark("A"));
    e.HideSelection();
    // With no selection the check is at the cursor: 5 is inside A, so B is refused; 0 lies outside
    // any bookmark.
    e.SetCPPosition(5);
    EXPECT_FALSE(e.CanSetAsBookmark("B"));
    e.SetCPPosition(0);
    EXPECT_TRUE(e.CanSetAsBookmark("B"));
    EXPECT_FALSE(e.SetSelectedTextAsBookmark("C")) << "no selection";

    // An empty name takes the mark off the selected characters.
    e.SetSelPosLen(14, 2);
    EXPECT_TRUE(e.SetSelectedTextAsBookmark(""));
    l = m.FirstPar->FirstLine;
    EXPECT_FALSE(l->Attrs[14].Style.Has(afsBookmark));
    EXPECT_TRUE(l->Attrs[16].Style.Has(afsBookmark));
}

TEST(RteRichTextBookmarks, BookmarksAreFoundSelectedAndListed) {
    TRteRichText e;
    LoadMarked(e);
    std::string name;
    int from = -2, to = 0;
    // A's span comes back as 4 to 7, one past its last character.
    ASSERT_TRUE(e.FindNextBookmark(name, from, to));
    EXPECT_EQ(name, "A");
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 7);
    // From a position inside A, A is passed over.
    name.clear();
    from = 5;
    ASSERT_TRUE(e.FindNextBookmark(name, from, to));
    EXPECT_EQ(name, "B");
    EXPECT_EQ(from, 14);
    EXPECT_EQ(to, 18);
    name = "C";
    from = -2;
    EXPECT_FALSE(e.FindNextBookmark(name, from, to)) << "a name not in the list";
    EXPECT_EQ(to, -1);

    // A bookmark before the cursor: only with wrap.
    e.SetCPPosition(10);
    // The cursor at 10 lies after A's 4 to 7, and without wrap the search does not go back.
    EXPECT_FALSE(e.SelectBookmark("A", false));
    ASSERT_TRUE(e.SelectBookmark("A", true));
    EXPECT_EQ(Selected(e), "two");
    e.HideSelection();
    e.SetCPPosition(10);
    ASSERT_TRUE(e.MoveToBookmark("A"));
    EXPECT_EQ(e.GetCPPosition(), 4);

    TStringList list;
    list.Add("stale");
    // The list is cleared first: stale goes and A and B come back.
    e.BookmarkGetList(list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), "A");
    EXPECT_EQ(list.Strings(1), "B");

    // Deleted at the cursor: the characters lose the mark, the name stays in the list.
    e.SetCPPosition(15);
    ASSERT_TRUE(e.DeleteBookmarkAtCP());
    // The mark is gone at 15, so a second delete finds nothing.
    EXPECT_FALSE(e.DeleteBookmarkAtCP());
    e.BookmarkGetList(list);
    // The list shows only names still in the text, 1 now, while BookmarkLabels still holds 2.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(e.BookmarkLabels()->Count(), 2);
}

// The window point in the middle of character i of paragraph n.
TPoint PointOf(TRteCustomRtfEdit& e, int n, int i) {
    TRteRTFTextInput& m = *e.Memo();
    TParagraph* p = m.GetParagraph(n);
    TLine* l = p->FirstLine;
    // x is midway between the left edges of characters i and i + 1; y is one pixel into the line;
    // both are moved by the scroll offsets.
    const int x = (m.Get_lX_from_Cp(p, l, i) + m.Get_lX_from_Cp(p, l, i + 1)) / 2;
    return TPoint{x + m.ScrollX, l->Y - m.ScrollY + 1};
}

TEST(RteRichTextBookmarks, TheMouseFindsBookmarksAndALinksHandlerMovesToThem) {
    TRteRichText e;
    LoadMarked(e);
    int number = -1;
    std::string name;
    TPoint p = PointOf(e, 0, 15);
    ASSERT_TRUE(e.OverBookmark(p.X, p.Y, number, name));
    // 15 is the o of four, inside B, number 1.
    EXPECT_EQ(number, 1);
    EXPECT_EQ(name, "B");
    p = PointOf(e, 0, 9);
    EXPECT_FALSE(e.OverBookmark(p.X, p.Y, number, name));

    // Called from a link's handler, the press that follows is not taken as a click elsewhere.
    TRteRTFTextInput& m = *e.Memo();
    // A set hyperlink start stands for a call made from a link's handler.
    e.SetHyperlinkStart(m.FirstPar, m.FirstPar->FirstLine, 0);
    ASSERT_TRUE(e.MoveToBookmark("B"));
    EXPECT_EQ(e.GetCPPosition(), 14);
    p = PointOf(e, 0, 1);
    // Position 1 is far from 14, so a press that moved the cursor would show.
    e.MouseDown(mbLeft, 0, p.X, p.Y);
    EXPECT_EQ(e.GetCPPosition(), 14) << "the press is swallowed";
    e.MouseUp(mbLeft, 0, p.X, p.Y);
    e.SetCPPosition(14);
    // nullptr clears the link start, so the next press is handled normally.
    e.SetHyperlinkStart(nullptr, nullptr, 0);
    ASSERT_TRUE(e.MoveToBookmark("B"));
    e.MouseDown(mbLeft, 0, p.X, p.Y);
    EXPECT_NE(e.GetCPPosition(), 14) << "without a link's handler the press places the cursor";
    e.MouseUp(mbLeft, 0, p.X, p.Y);
}

TEST(RteRichTextBookmarks, ABookmarkAtAPointIsOneHiddenBlank) {
    TRteRichText e;
    Load(e, "ab");
    e.SetCPPosition(1);
    TRteRTFTextInput& m = *e.Memo();
    m.ActAttr.Style.Include(afsItalic);
    const TAttr before = m.ActAttr;
    // Typed with italic set: the writing attribute keeps the same style and object number
    // afterwards.
    e.InputBookmark("here");
    EXPECT_EQ(m.ActAttr.Style, before.Style);
    EXPECT_EQ(m.ActAttr.ObjectNo, before.ObjectNo);
    const TLine* l = m.FirstPar->FirstLine;
    ASSERT_EQ(l->Len, 3);
    EXPECT_EQ(l->Chars[1], U' ');
    // The point bookmark is a blank at 1, hidden and marked, with object number 0 for the first
    // label.
    EXPECT_EQ(l->Attrs[1].Style, (TWrtStyles{afsHidden, afsBookmark}));
    EXPECT_EQ(l->Attrs[1].ObjectNo, 0);
    std::string name;
    int from = -2, to = 0;
    ASSERT_TRUE(e.FindNextBookmark(name, from, to));
    EXPECT_EQ(name, "here");
    EXPECT_EQ(from, 1);
}

} // namespace
} // namespace kx
