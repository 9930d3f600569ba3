// The rich-text control's hyperlinks, footnotes and pictures: addresses becoming links as they are
// typed, links read, changed and removed, and footnote and picture marks found by position.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/input/RteObjectEnv.h"

#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/TextObj.h"

#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

class TLinks : public ::testing::Test {
protected:
    void SetUp() override {
        // RteObjectsInit runs first in every SetUp, before the control is sized, parented or given
        // a window.
        RteObjectsInit();
        Parent.resize(620, 320);
        E.SetParentWidget(&Parent);
        E.SetBounds(0, 0, 600, 300);
        // With the ANSI load format, Load's strings arrive as plain characters, so each mask
        // column below matches one character of the loaded text.
        E.SetLoadFormat("ANSI");
        Parent.show();
        // The window must exist before Type sends key events to E.Window(); processEvents then
        // runs the events queued by showing the parent.
        E.HandleNeeded();
        QApplication::processEvents();
    }
    void Load(const std::string& text) {
        E.SetAsString(text);
        // The cursor goes back to the start after each load, so the later SetCPPosition calls
        // always move from a known place.
        E.SetCPPosition(0);
    }
    TLine* FirstLine() { return E.GetFirstPar()->FirstLine; }
    // The first paragraph with '^' under every link character.
    std::string LinkMask() {
        std::string mask;
        for (TLine* l = E.GetFirstPar()->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i)
                mask += l->HasAttrs() && l->Attrs[std::size_t(i)].Style.Has(afsHyperLink) ? '^' : ' ';
        // Trailing spaces are cut so that a line without links yields the empty mask the no-link
        // cases expect.
        while (!mask.empty() && mask.back() == ' ')
            mask.pop_back();
        return mask;
    }
    void Type(const QString& s) {
        // One KeyPress per character, with Qt::Key_unknown and the character itself as the event
        // text, so a trailing space arrives as typed input.
        for (QChar c : s) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(E.Window(), &press);
        }
    }
    TRteRTFTextInput& M() { return *E.Memo(); }

    QWidget Parent;
    TRteRichText E;
};

TEST_F(TLinks, AddressesInALineBecomeLinks) {
    struct TCase {
        const char* Text;
        const char* Mask;
    };
    const TCase cases[] = {
        {"see www.kx.org now", "    ^^^^^^^^^^"},
        {"see www.kx now", ""},                       // no full stop after the marker's name
        {"to ab.c@host now", "   ^^^^^^^^^"},         // a full stop before "@"
        {"to abc@host.org now", "   ^^^^^^^^^^^^"},   // or after it
        {"to abc@host now", ""},                      // none at all
        {"go http://kx.org?q=1", "   ^^^^^^^^^^^^^"}, // "?" ends the link
        {"(mailto:a@b.c)", " ^^^^^^^^^^^^"},
        {"x.y@z and www.a.b", "^^^^^     ^^^^^^^"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        Load(c.Text);
        E.CreateHyperlinkFromURL();
        EXPECT_EQ(LinkMask(), c.Mask);
    }
}

TEST_F(TLinks, ACompletedWordIsCheckedForAnAddressWhenAskedFor) {
    Load("");
    // The text is typed, not loaded, so any link could only come from checking a word as it
    // completes; the trailing space ends the word.
    Type("www.kx.org ");
    EXPECT_EQ(LinkMask(), "") << "only with rteAutoDetectHyperlinks";
    TRteEditOptions o = E.EditOptions();
    o.Include(rteAutoDetectHyperlinks);
    E.SetEditOptions(o);
    Load("");
    Type("www.kx.org www.kx ");
    EXPECT_EQ(LinkMask(), "^^^^^^^^^^");
}

TEST_F(TLinks, LinksAreEnumeratedReadAndChanged) {
    Load("");
    E.InputText(U"a ");
    E.InputHyperlink(U"one", U"http://one.org");
    E.InputText(U" b ");
    E.InputHyperlink(U"two", U"http://two.org");
    struct TLink {
        std::u32string Text, Url;
        int Position, Length;
        bool operator==(const TLink&) const = default;
    };
    auto links = [&] {
        std::vector<TLink> out;
        E.EnumHyperlinks([&](const std::u32string& t, const std::u32string& u, int p, int n) {
            out.push_back({t, u, p, n});
        });
        return out;
    };
    EXPECT_EQ(links(),
              (std::vector<TLink>{{U"one", U"http://one.org", 2, 17}, {U"two", U"http://two.org", 22, 17}}));
    // The reads take a paragraph, a line and a position: 3 lies inside the first link and 23
    // inside the second.
    EXPECT_EQ(E.ReadHyperLinkURL(E.GetFirstPar(), FirstLine(), 3), U"http://one.org");
    EXPECT_EQ(E.ReadHyperLinkText(E.GetFirstPar(), FirstLine(), 23), U"two");
    EXPECT_EQ(E.ReadHyperLinkURL(E.GetFirstPar(), FirstLine(), 0), U"") << "plain text";

    // At the cursor on link text: another text and target.
    E.SetCPPosition(2);
    EXPECT_TRUE(E.ModifyHyperlink(U"uno", U"http://uno.org"));
    EXPECT_EQ(links().front(), (TLink{U"uno", U"http://uno.org", 2, 17}));
    E.SetCPPosition(23);
    EXPECT_TRUE(E.ModifyHyperlinkStamp(U"http://2.org"));
    EXPECT_EQ(links().back(), (TLink{U"two", U"http://2.org", 22, 15}));
    E.SetCPPosition(0);
    EXPECT_FALSE(E.ModifyHyperlink(U"x", U"y")) << "the cursor is not on a link";

    // Removing a link keeps its text as plain text and drops its target.
    E.SetCPPosition(3);
    // Afterwards "a uno b " is 8 characters of plain text, so the remaining link starts at 8 and
    // position 9, used below, lies inside it.
    E.DeleteHyperlink(false);
    EXPECT_EQ(links().size(), 1u);
    EXPECT_EQ(E.GetTextBuf().substr(0, 10), U"a uno b tw");
    // With deleteText its text goes too.
    E.SetCPPosition(9);
    E.DeleteHyperlink(true);
    EXPECT_TRUE(links().empty());
    EXPECT_EQ(E.GetTextBuf().substr(0, 8), U"a uno b ");
}

TEST_F(TLinks, FootnotesAreFoundOneAfterTheOther) {
    Load("abc def ghi");
    std::vector<int> ids;
    // Marks go in at 1, 6 and 11 of "abc def ghi", each with a running number and the text "note
    // N".
    for (int position : {1, 6, 11}) {
        E.SetCPPosition(position);
        ids.push_back(E.FootNoteInsert(U'*', int(ids.size()) + 1, "note " + std::to_string(ids.size() + 1)));
    }
    // A zero result would mean no mark went in, and every check that follows would be meaningless.
    ASSERT_NE(ids[0], 0);
    // Marks at 1, 6 and 11 (each mark shifts the text after it).
    int id = 0, position = 0;
    std::vector<int> found;
    // An id of 0 matches any mark; it is reset after each hit so the next search is not tied to
    // the last identifier, and each search moves past the returned position, so the loop ends
    // after three hits.
    while (E.FootnoteFindNext(id, position)) {
        found.push_back(position);
        id = 0;
    }
    EXPECT_EQ(found, (std::vector<int>{1, 6, 11}));
    // Backwards from the end, and by identifier.
    id = 0;
    position = 14;
    ASSERT_TRUE(E.FootnoteFindPrior(id, position));
    EXPECT_EQ(position, 11);
    EXPECT_EQ(id, ids[2]);
    // A non-zero id looks for that identifier only; the ids[0] mark sits at 1, before position 5,
    // so the forward search fails and the backward search finds it.
    id = ids[0];
    position = 5;
    EXPECT_FALSE(E.FootnoteFindNext(id, position)) << "that mark lies behind";
    id = ids[0];
    position = 5;
    EXPECT_TRUE(E.FootnoteFindPrior(id, position));
    EXPECT_EQ(position, 1);

    int gid = 0, number = 0;
    std::string text = "NOTE 2";
    // The lookup text differs in case from the stored "note 2", yet the mark is found and the
    // stored text is written back into text.
    ASSERT_TRUE(E.FootNoteGet(gid, number, text));
    EXPECT_EQ(gid, ids[1]);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(text, "note 2");
    E.SetCPPosition(6);
    ASSERT_TRUE(E.FootNoteAtCP());
    EXPECT_EQ(E.FootNoteAtCP()->Number, ids[1]);

    TStringList list;
    list.Add("kept");
    // The existing entry stays; each footnote adds a line made of its number, ")", a space, the
    // mark character and its text, with its identifier as the entry's object.
    E.FootnoteGetList(list, true, true);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Get(0), "kept");
    EXPECT_EQ(list.Get(1), "1) *note 1");
    EXPECT_EQ(list.GetObject(3), reinterpret_cast<void*>(std::intptr_t(ids[2])));
}

TEST_F(TLinks, PicturesAreInsertedByTagAndFoundByPosition) {
    Load("ab cd");
    // id starts non-zero to show that a failed search leaves it unchanged.
    int id = 5, position = 0;
    TGraphic* graphic = nullptr;
    EXPECT_FALSE(E.PicFindNext(id, position, graphic));
    EXPECT_EQ(id, 5) << "nothing found leaves the identifier";

    TBitmap bitmap;
    bitmap.SetSize(96, 48);
    E.SetCPPosition(2);
    // Tag 3 registers the object as "_TAG3" in TextObjects; the expected height of 360 equals 720
    // × 48 / 96, the given 720 scaled by the bitmap's height over its width.
    const int first = E.PicTagInsert(bitmap, 3, 720, -1);
    E.SetCPPosition(5);
    const int second = E.PicInsert(bitmap, 300, 300);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(M().TxtObjGet(first)->HeightTW, 360);
    EXPECT_EQ(E.TextObjects()->FindName("_TAG3"), M().TxtObjGet(first)->Obj);

    id = 0;
    position = 0;
    ASSERT_TRUE(E.PicFindNext(id, position, graphic));
    EXPECT_EQ(id, first);
    EXPECT_EQ(position, 2);
    // Searching by the second id from position 0 skips the first picture and reports position 5.
    id = second;
    position = 0;
    ASSERT_TRUE(E.PicFindNext(id, position, graphic));
    EXPECT_EQ(position, 5);
    id = 0;
    // PicAt reuses the position left by the previous search; position 3 holds no picture.
    EXPECT_TRUE(E.PicAt(id, position, graphic));
    EXPECT_EQ(id, second);
    position = 3;
    EXPECT_FALSE(E.PicAt(id, position, graphic));

    // PicGetObj and PicExchangeObj address the picture by its tag 3; tag 4 was never used.
    ASSERT_TRUE(E.PicGetObj(3, graphic));
    ASSERT_TRUE(graphic);
    EXPECT_EQ(graphic->Width(), 96);
    TBitmap other;
    other.SetSize(10, 20);
    EXPECT_TRUE(E.PicExchangeObj(3, 0, other));
    ASSERT_TRUE(E.PicGetObj(3, graphic));
    EXPECT_EQ(graphic->Height(), 20);
    EXPECT_FALSE(E.PicGetObj(4, graphic));

    // PicBounds changes the size of a known id only; 99 was never returned by an insert.
    EXPECT_TRUE(E.PicBounds(second, 0, 1000, 500));
    EXPECT_EQ(M().TxtObjGet(second)->WidthTW, 1000);
    EXPECT_FALSE(E.PicBounds(99, 0, 1000, 500));
    // Once read-only, inserts are refused: PicInsert returns 0 and InsertGraphicObject returns
    // nullptr.
    E.SetReadOnly(true);
    EXPECT_EQ(E.PicInsert(bitmap, 300, 300), 0);
    EXPECT_EQ(E.InsertGraphicObject("TRteOHorzLine", 0, 0), nullptr);
}

} // namespace
} // namespace kx
