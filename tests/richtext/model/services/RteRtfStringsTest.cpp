/*
 * Tests a string list that presents each paragraph of the engine as one string, and a storage
 * object that holds its own copy of a document. The TIoTest fixture points the default reader and
 * writer names at recording classes, so LastClassUsed tells which class a load or save created.
 * These tests use it to check that saving through the list always writes plain text, and that
 * loading picks its reader from the content.
 */
#include "richtext/model/services/RteRtfStrings.h"

#include "../store/IoTestSupport.h"
#include "richtext/model/services/RteRtfStorage.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::LastClassUsed;
using test::SetText;
using test::TIoTest;

TEST_F(TIoTest, StringListShowsOneStringPerParagraph) {
    TRteRtfStrings list(&E);
    EXPECT_EQ(list.Count(), 1); // an empty document is one empty paragraph
    EXPECT_EQ(list[0], "");

    // The first paragraph has two lines, "ab" and "c", and the list joins them into the one string
    // "abc".
    SetText(E, {{U"ab", U"c"}, {U"Grüße"}});
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "abc");
    EXPECT_EQ(list[1], "Grüße");
    list.Put(0, "x");
    list.Insert(1, "between");
    list.Insert(0, "top");
    list.Add("end");
    EXPECT_EQ(Plain(), (test::TTexts{U"top", U"x", U"between", U"Grüße", U"end"}));
    list.Delete(3);
    // Text ends every string with a line feed, the last one included.
    EXPECT_EQ(list.Text(), "top\nx\nbetween\nend\n");
    // After the delete there are four strings, indices 0 to 3, so Get(4) is out of range;
    // inserting at 6 lies beyond the end as well.
    EXPECT_THROW(list.Get(4), EStringListError);
    EXPECT_THROW(list.Insert(6, "far"), EStringListError);
    const int reformats = E.ReformatCalls;
    list.BeginUpdate();
    list.EndUpdate();
    // EndUpdate reformats the engine at least once.
    EXPECT_GT(E.ReformatCalls, reformats);
    list.Clear();
    EXPECT_TRUE(E.Empty());
}

TEST_F(TIoTest, StringListSavesPlainTextAndLoadsAutomatically) {
    TRteRtfStrings list(&E);
    SetText(E, {{U"ab"}, {U"cd"}});
    E.TextSaveFormat = "RTF";
    TStringStream out;
    list.SaveToStream(out);
    // TextSaveFormat asks for RTF, but the list still saves with the plain-text writer: CR LF
    // between paragraphs and nothing after the last one.
    EXPECT_EQ(out.DataString(), "ab\r\ncd");
    EXPECT_EQ(LastClassUsed(), "TTestTextW");

    E.TextLoadFormat = "ANSI";
    TStringStream in("{\\rtf1 x}");
    list.LoadFromStream(in);
    // The "{\rtf1" content chooses the RTF reader even though TextLoadFormat says "ANSI", and the
    // setting is put back afterwards.
    EXPECT_EQ(LastClassUsed(), "TTestRtfR");
    EXPECT_EQ(E.TextLoadFormat, "ANSI");
    // A failed load is not passed on.
    E.TextLoadFormat = "TNoSuchReader";
    TStringStream again("x");
    EXPECT_NO_THROW(list.LoadFromStream(again));
}

TEST_F(TIoTest, StorageHoldsADocumentOfItsOwn) {
    TRteRtfStorage storage;
    EXPECT_TRUE(storage.IsEmpty());
    SetText(E, {{U"ab"}});
    storage.SetRtfText(&E);
    EXPECT_FALSE(storage.IsEmpty());
    EXPECT_EQ(test::Text(*storage.GetRtfText()), "ab");
    EXPECT_TRUE(storage.IsPlainText());
    TAttr bold = E.ActAttr;
    bold.Style.Include(afsBold);
    storage.GetRtfText()->ChangeAttrAt(storage.GetRtfText()->FirstPar, 0, 1, &bold);
    // A single bold character is enough to make the stored text no longer plain.
    EXPECT_FALSE(storage.IsPlainText());

    storage.GetRtfText()->TextSaveFormat = "ANSI";
    TStringStream out;
    storage.SaveToStream(out);
    // With ANSI format the storage writes only the text, with no header or footer.
    EXPECT_EQ(out.DataString(), "ab");
    storage.Clear();
    EXPECT_TRUE(storage.IsEmpty());
    TStringStream in("new");
    storage.LoadFromStream(in);
    EXPECT_EQ(test::Text(*storage.GetRtfText()), "new");

    // The published property reads and writes the engine.
    const QVariant v = storage.property("RtfText");
    EXPECT_EQ(v.value<TRteRTFTextIo*>(), storage.GetRtfText());
}

} // namespace
} // namespace kx
