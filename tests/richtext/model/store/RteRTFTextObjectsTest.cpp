/*
 * Tests the engine's lists of embedded objects and footnotes: entry numbers, lookups, freeing,
 * anchors, sizes and property checks. TCountedObject adds one to a counter outside itself when
 * destroyed and counts its hiding, so a test can see which objects the engine freed. TextObjects
 * writes object characters straight into lines, without reformatting, and reads back the entry
 * numbers in list order. Entries and their objects are made with TxtObjAdd; most tests then rely
 * on the engine to free those objects.
 */
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Component.h"

#include "StoreTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace kx::test;

namespace {

// An embedded object that reports its end and its hiding into counters the test keeps.
class TCountedObject : public TRteObjectBase {
public:
    // destroyed points at a counter that outlives the object; null means nothing is counted.
    TCountedObject(int* destroyed, const std::string& name = {})
        : TRteObjectBase(nullptr), Destroyed(destroyed) {
        ObjName = name;
    }
    ~TCountedObject() override {
        if (Destroyed)
            ++*Destroyed;
    }
    // TxtObjConvertType hides the object once when it leaves its character anchor.
    void HideWindow() override { ++Hidden; }

    int* Destroyed;
    int Hidden = 0;
};

class TextObjects : public TStoreTest {
protected:
    // Puts an object character for entry number into paragraph par at pos (replacing a character).
    void PlaceObject(int par, int pos, int number) {
        TLine* l = Par(par)->FirstLine;
        l->Chars[pos] = RteObjectChar;
        l->Attrs[pos].Style.Include(afsIsObject);
        l->Attrs[pos].ObjectNo = std::uint16_t(number);
    }

    std::vector<int> Numbers() const {
        std::vector<int> r;
        for (const TTextObj& e : E.TextObjList)
            r.push_back(e.Number);
        return r;
    }

    int Destroyed = 0;
};

} // namespace

// Entry numbers start at 1.
TEST_F(TextObjects, NumbersAndLookups) {
    auto* a = new TCountedObject(&Destroyed, "Logo");
    TTextObj* first = E.TxtObjAdd(a);
    E.TxtObjAdd(nullptr);
    E.TxtObjAdd(nullptr);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(E.TxtObjDelete(2));
    E.TxtObjAdd(nullptr);
    // The freed number 2 is not given again: the new entry gets 4.
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 3, 4}));
    EXPECT_FALSE(E.TxtObjDelete(2));
    EXPECT_FALSE(E.TxtObjDelete(0));
    EXPECT_EQ(E.TxtObjGet(0), nullptr);
    EXPECT_EQ(E.TxtObjGet(1), first);
    // Names are matched without regard to case.
    EXPECT_EQ(E.TxtObjFind("LOGO"), first);
    EXPECT_EQ(E.ObjectFind("logo"), a);
    EXPECT_EQ(E.TxtObjFind("other"), nullptr);
    EXPECT_EQ(E.ObjectFind("other"), nullptr);

    a->GraphicID = 7;
    a->DataWritten = true;
    // Afterwards the graphic ID is -1 and the written mark is cleared.
    E.TxtObjClearGraphicIDs();
    E.TxtObjInitWriting();
    EXPECT_EQ(a->GraphicID, -1);
    EXPECT_FALSE(a->DataWritten);

    // Footnotes count the same way.
    for (int i = 0; i < 3; ++i)
        E.FootnoteAdd(U'*', i, "note " + std::to_string(i));
    EXPECT_TRUE(E.FootnoteDelete(2));
    EXPECT_EQ(E.FootnoteAdd(U'a', 9, "last")->Number, 4);
    EXPECT_EQ(E.FootnoteGet(3)->Text, "note 2");
    EXPECT_EQ(E.FootnoteGet(2), nullptr);
    EXPECT_EQ(E.FootnoteGet(0), nullptr);
    EXPECT_FALSE(E.FootnoteDelete(0));
    EXPECT_FALSE(E.FootnoteDelete(2));
    E.FootnotesClear();
    EXPECT_TRUE(E.FootnoteList.empty());
}

TEST_F(TextObjects, DestroyingRespectsSharingAndTheVeto) {
    TComponent owner(nullptr);
    // Made with an owner, which the destroy event passes as the sender.
    TTestEngine store(&owner);
    std::vector<std::pair<TComponent*, TRteObjectBase*>> told;
    store.OnTextObjectDestroyEvent = [&](TComponent* sender, TRteObjectBase* o) {
        told.emplace_back(sender, o);
    };

    // Shared by two entries: nothing happens.
    auto* shared = new TCountedObject(&Destroyed);
    TTextObj* e1 = store.TxtObjAdd(shared);
    TTextObj* e2 = store.TxtObjAdd(shared);
    // An object held by two entries is not destroyed.
    store.TxtObjDestroy(shared);
    EXPECT_EQ(Destroyed, 0);
    EXPECT_EQ(e1->Obj, shared);
    EXPECT_EQ(e2->Obj, shared);
    // Deleting one entry leaves the object to the other; deleting the last frees it.
    EXPECT_TRUE(store.TxtObjDelete(e1->Number));
    EXPECT_EQ(Destroyed, 0);
    EXPECT_TRUE(store.TxtObjDelete(e2->Number));
    // The last entry frees the object and fires the destroy event once.
    EXPECT_EQ(Destroyed, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, &owner);
    EXPECT_EQ(told[0].second, shared);

    // The object's destroying event keeps it: the entry lets go and nothing points back.
    auto kept = std::make_unique<TCountedObject>(&Destroyed);
    // The veto leaves the object alive; the engine must still cut every link between it and the
    // entry.
    kept->OnDestroying = [](TRteObjectBase*, bool& canDestroy) { canDestroy = false; };
    kept->RTFEngine = &store;
    TTextObj* e3 = store.TxtObjAdd(kept.get());
    kept->EntrySlot = &e3->Obj;
    kept->TextObj = e3;
    store.TxtObjDestroy(kept.get());
    EXPECT_EQ(Destroyed, 1);
    EXPECT_EQ(e3->Obj, nullptr);
    EXPECT_EQ(kept->EntrySlot, nullptr);
    EXPECT_EQ(kept->TextObj, nullptr);
    EXPECT_EQ(kept->RTFEngine, nullptr);
    store.TxtObjDelete(e3->Number);
    kept.reset(); // freed by its keeper after the entry went: no write into freed memory
    EXPECT_EQ(Destroyed, 2);
    store.TxtObjDestroy(nullptr);
    EXPECT_EQ(CheckStore(store), "");
}

TEST_F(TextObjects, UnusedEntriesGoWithTheirObjects) {
    SetText(E, {{U"a"}, {U"b"}, {U"c"}});
    struct Entry {
        TTextObjType Anchor;
        TRteWorkOnOptions Part;
        bool Used;
        int Index;
        bool Stays;
    };
    const std::vector<Entry> entries = {
        {rteotChar, rteBody, true, 0, true},    // found by the layout
        {rteotChar, rteBody, false, 0, false},  // its character is gone
        {rteotChar, rteHeader, false, 0, true}, // another text part
        {rteotPar, rteBody, false, 3, true},    // on the paragraph count
        {rteotPar, rteBody, false, 4, false},   // beyond the text
        {rteotPage, rteBody, false, 9, true},   // pages are not counted here
    };
    for (const Entry& x : entries) {
        TTextObj* e = E.TxtObjAdd(new TCountedObject(&Destroyed));
        e->Anchor = x.Anchor;
        e->Part = x.Part;
        e->Used = x.Used;
        e->AnchorIndex = x.Index;
    }
    E.TxtObjDeleteUnused();
    // Entries 2 and 5 go and their objects are freed.
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 3, 4, 6}));
    EXPECT_EQ(Destroyed, 2);

    E.TxtObjDeleteUsedFlag();
    EXPECT_FALSE(E.TxtObjGet(1)->Used);
    EXPECT_FALSE(E.TxtObjGet(3)->Used); // set by hand above; the header's entry stays as it was
    E.TxtObjMarkAsUsed(1);
    EXPECT_TRUE(E.TxtObjGet(1)->Used);

    // Paragraph anchors follow inserted and deleted paragraphs.
    E.TxtObjIncAllParobjFromPar(3, true);
    EXPECT_EQ(E.TxtObjGet(4)->AnchorIndex, 4);
    EXPECT_EQ(E.TxtObjGet(6)->AnchorIndex, 9); // a page anchor is not a paragraph anchor
    // Deleting at paragraph 2 moves them down: entry 4 back to 3.
    E.TxtObjIncAllParobjFromPar(2, false);
    EXPECT_EQ(E.TxtObjGet(4)->AnchorIndex, 3);
    // Removes entry 4, anchored at paragraph 3, and frees its object.
    E.TxtObjDeleteInPar(3);
    EXPECT_EQ(E.TxtObjGet(4), nullptr);
    EXPECT_EQ(Destroyed, 3);

    // The three remaining objects are freed, making 6.
    E.TxtObjDeleteAll();
    EXPECT_TRUE(E.TextObjList.empty());
    EXPECT_EQ(Destroyed, 6);
}

TEST_F(TextObjects, ConversionToAParagraphOrPageAnchor) {
    SetText(E, {{U"ab"}, {U"cdX"}, {U"ef"}});
    // Paragraph 2 starts the second page, which is page index 1.
    Par(2)->Props.Include(paprNewPage);
    auto* obj = new TCountedObject(&Destroyed);
    TTextObj* e = E.TxtObjAdd(obj);
    e->Placed = true;
    PlaceObject(1, 2, e->Number);
    const int calls = E.ReformatCalls;

    E.TxtObjConvertType(e, rteotChar, -1, 1, 2, rtewrLeft); // a character anchor converts nothing
    EXPECT_EQ(Line(1, 0)->Chars[2], RteObjectChar);

    // With index -1 the paragraph is taken from the object's character: paragraph 1; offsets and
    // wrap are taken over, and the character becomes a blank.
    E.TxtObjConvertType(e, rteotPar, -1, 100, 200, rtewrRight);
    EXPECT_EQ(Plain(), (std::vector<std::u32string>{U"ab", U"cd ", U"ef"}));
    const TAttr& a = Line(1, 0)->Attrs[2];
    EXPECT_FALSE(a.Style.Has(afsIsObject));
    EXPECT_EQ(a.ObjectNo, 0);
    EXPECT_EQ(E.TxtObjGet(1), e); // the entry stays
    EXPECT_EQ(e->Anchor, rteotPar);
    EXPECT_EQ(e->AnchorIndex, 1);
    EXPECT_FALSE(e->Placed);
    EXPECT_TRUE(e->Used);
    EXPECT_EQ(e->XOffset, 100);
    EXPECT_EQ(e->YOffset, 200);
    EXPECT_EQ(e->Wrap, rtewrRight);
    EXPECT_EQ(obj->Hidden, 1);
    EXPECT_GT(E.ReformatCalls, calls);

    // A page anchor counts the pages; a given index wins.
    TTextObj* f = E.TxtObjAdd(nullptr);
    PlaceObject(2, 1, f->Number);
    // f stands in paragraph 2, on page index 1.
    E.TxtObjConvertType(f, rteotPage, -1, 0, 0, rtewrNone);
    EXPECT_EQ(f->AnchorIndex, 1);
    TTextObj* g = E.TxtObjAdd(nullptr);
    PlaceObject(0, 0, g->Number);
    E.TxtObjConvertType(g, rteotPage, 5, 0, 0, rtewrNone);
    EXPECT_EQ(g->AnchorIndex, 5);
}

TEST_F(TextObjects, BoundsFillMissingSizes) {
    E.Header()->XPixelsPerInch = 96;
    E.Header()->YPixelsPerInch = 192;
    TTextObj* none = E.TxtObjAdd(nullptr);
    // An entry without object gets 32 by 32 twips; pixels are twips times pixels per inch over
    // 1440, rounded.
    E.TxtObjBounds(none);
    EXPECT_EQ(none->WidthTW, 32);
    EXPECT_EQ(none->HeightTW, 32);
    EXPECT_EQ(none->WidthPx, 2);  // 32 * 96 / 1440, rounded
    EXPECT_EQ(none->HeightPx, 4); // 32 * 192 / 1440

    auto* obj = new TCountedObject(&Destroyed);
    obj->WidthTW = 1440;
    obj->HeightTW = 720;
    TTextObj* sized = E.TxtObjAdd(obj);
    sized->HeightTW = 2880; // a size of its own is kept
    E.TxtObjBounds(sized);
    EXPECT_EQ(sized->WidthTW, 1440);
    EXPECT_EQ(sized->HeightTW, 2880);
    // 1440 * 96 / 1440 = 96 and 2880 * 192 / 1440 = 384.
    EXPECT_EQ(sized->WidthPx, 96);
    EXPECT_EQ(sized->HeightPx, 384);
    // A null entry is accepted.
    E.TxtObjBounds(nullptr);
}

TEST_F(TextObjects, PropertyCheckMayReplaceTheObject) {
    auto* old = new TCountedObject(&Destroyed);
    auto* other = new TCountedObject(&Destroyed);
    TTextObj* e1 = E.TxtObjAdd(old);
    TTextObj* e2 = E.TxtObjAdd(other);
    // Only compared as an address, never read.
    TTextObj* formerRef = reinterpret_cast<TTextObj*>(&Destroyed); // any address
    other->TextObj = formerRef;
    TCountedObject* replacement = nullptr;
    int calls = 0;
    // The handler may replace the object through the reference; callAgain leaves it unchecked.
    E.OnTextObjectCheckProperties = [&](TRteObjectBase*& sender, bool& callAgain) {
        ++calls;
        EXPECT_NE(sender->EntrySlot, nullptr);
        if (sender == old) {
            EXPECT_EQ(sender->TextObj, e1);
            delete sender; // its destructor clears the entry through the slot
            EXPECT_EQ(e1->Obj, nullptr);
            replacement = new TCountedObject(&Destroyed);
            sender = replacement;
        } else {
            EXPECT_EQ(sender->TextObj, e2);
            callAgain = true;
        }
    };
    E.TxtObjCheckProperties();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(e1->Obj, replacement);
    EXPECT_TRUE(replacement->PropsChecked);
    EXPECT_FALSE(other->PropsChecked); // asks to be asked again
    // The engine sets TextObj and EntrySlot only for the call, then restores TextObj and clears
    // the slot.
    EXPECT_EQ(other->TextObj, formerRef);
    EXPECT_EQ(other->EntrySlot, nullptr);
    E.TxtObjCheckProperties();
    EXPECT_EQ(calls, 3); // only the one that asked again

    // Without a handler every object counts as checked.
    E.OnTextObjectCheckProperties = nullptr;
    E.TxtObjCheckProperties();
    EXPECT_TRUE(other->PropsChecked);
}

TEST_F(TextObjects, ClearAndTheStoreFreeEveryObject) {
    {
        // Destroying the store frees the objects of every anchor type and part; the footnote adds
        // nothing to the counter.
        TTestEngine store;
        SetText(store, {{U"ab"}, {U"c"}});
        for (TTextObjType anchor : {rteotChar, rteotPar, rteotPage}) {
            TTextObj* e = store.TxtObjAdd(new TCountedObject(&Destroyed));
            e->Anchor = anchor;
        }
        store.TxtObjAdd(new TCountedObject(&Destroyed))->Part = rteFooter;
        store.FootnoteAdd(U'1', 0, "note");
    }
    EXPECT_EQ(Destroyed, 4);

    E.TxtObjAdd(new TCountedObject(&Destroyed));
    E.FootnoteAdd(U'1', 0, "note");
    // Clear frees the object and empties both lists.
    E.Clear();
    EXPECT_EQ(Destroyed, 5);
    EXPECT_TRUE(E.TextObjList.empty());
    EXPECT_TRUE(E.FootnoteList.empty());
}
