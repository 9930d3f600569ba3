// The document store's list of embedded objects (numbering, lookup, anchoring, freeing with the
// destroying event that may keep an object) and its footnotes.
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Arith.h"
#include "platform/core/Component.h"
#include "platform/core/StringList.h"

#include <QPointer>

#include <algorithm>

namespace kx {

namespace {

// Scans every entry and answers one above the highest number, so numbers rise even after deletions
// leave gaps. For example, entries numbered 3 and 7 give 8.
template <class List> std::uint16_t NextNumber(const List& list) {
    int highest = 0;
    for (const auto& e : list)
        highest = std::max<int>(highest, e.Number);
    // Numbers are 16-bit: a full list takes the last number again rather than wrapping to 0.
    return std::uint16_t(std::min(highest + 1, 0xFFFF));
}

} // namespace

// Number 0 never matches and answers end(). Otherwise it answers the first entry with that number.
std::list<TTextObj>::iterator TRteRTFText::FindEntry(int number) {
    if (number == 0)
        return TextObjList.end();
    return std::find_if(TextObjList.begin(), TextObjList.end(),
                        [number](const TTextObj& e) { return e.Number == number; });
}

// Appends an entry, numbers it and takes the object's corner tag flags. A null object is allowed
// and leaves the flags as they are. The pointer stays valid while other entries come and go,
// because std::list keeps its elements in place.
TTextObj* TRteRTFText::TxtObjAdd(TRteObjectBase* obj) {
    TTextObj& e = TextObjList.emplace_back();
    e.Number = NextNumber(TextObjList);
    e.Obj = obj;
    if (obj) {
        e.TagFlag1 = obj->TagCornersRight();
        e.TagFlag2 = obj->TagCornersLeft();
    }
    return &e;
}

TTextObj* TRteRTFText::TxtObjGet(int number) {
    auto it = FindEntry(number);
    return it == TextObjList.end() ? nullptr : &*it;
}

// Compares ObjName case-insensitively and answers the first match in list order. Entries without
// an object are skipped.
TTextObj* TRteRTFText::TxtObjFind(const std::string& name) {
    for (TTextObj& e : TextObjList)
        if (e.Obj && CompareTextIgnoreCase(e.Obj->ObjName, name) == 0)
            return &e;
    return nullptr;
}

TRteObjectBase* TRteRTFText::ObjectFind(const std::string& name) {
    TTextObj* e = TxtObjFind(name);
    return e ? e->Obj : nullptr;
}

// Clears the entry's object and any back references the object holds into this entry. The object
// itself is left alive.
void TRteRTFText::DetachObject(TTextObj& e) {
    TRteObjectBase* obj = e.Obj;
    e.Obj = nullptr;
    if (!obj)
        return;
    // An object that lives on must not write into an entry that may be freed before it.
    if (obj->EntrySlot == &e.Obj)
        obj->EntrySlot = nullptr;
    if (obj->TextObj == &e)
        obj->TextObj = nullptr;
}

// The OnDestroying handler can veto freeing by setting canDestroy to false. The store-level event
// is skipped while the owner component is being destroyed.
void TRteRTFText::DestroyObject(TRteObjectBase* obj) {
    bool canDestroy = true;
    if (obj->OnDestroying)
        obj->OnDestroying(obj, canDestroy);
    if (!canDestroy) {
        // The application keeps the object; it no longer belongs to this text.
        if (obj->RTFEngine == this)
            obj->RTFEngine = nullptr;
        return;
    }
    if (OnTextObjectDestroyEvent && !(FOwner && (FOwner->ComponentState() & csDestroying)))
        OnTextObjectDestroyEvent(FOwner, obj);
    try {
        delete obj;
    } catch (...) {
        // freeing an object never stops the store
    }
}

// Frees the object only when at most one entry shows it. With exactly one entry, that entry is
// detached first. With none, the object is freed directly.
void TRteRTFText::TxtObjDestroy(TRteObjectBase* obj) {
    if (!obj)
        return;
    TTextObj* referring = nullptr;
    int count = 0;
    for (TTextObj& e : TextObjList)
        if (e.Obj == obj) {
            referring = &e;
            ++count;
        }
    if (count > 1)
        return; // shared: still in use by another entry
    // Detaching before freeing leaves no entry pointing at the freed object.
    if (referring)
        DetachObject(*referring);
    DestroyObject(obj);
}

// Answers the iterator after the erased entry, so the walks below can go on erasing. The object is
// looked up again after the erase, so the erased entry no longer counts as a user.
std::list<TTextObj>::iterator TRteRTFText::EraseEntry(std::list<TTextObj>::iterator it) {
    TRteObjectBase* obj = it->Obj;
    DetachObject(*it);
    it = TextObjList.erase(it);
    // An object that another entry still shows stays for that entry.
    if (obj && std::none_of(TextObjList.begin(), TextObjList.end(),
                            [obj](const TTextObj& e) { return e.Obj == obj; }))
        DestroyObject(obj);
    return it;
}

bool TRteRTFText::TxtObjDelete(int number) {
    auto it = FindEntry(number);
    if (it == TextObjList.end())
        return false;
    EraseEntry(it);
    return true;
}

// First step of a mark-and-sweep. Clears Used on the character-anchored entries of the part being
// edited. TxtObjMarkAsUsed then marks the objects still found, and TxtObjDeleteUnused frees the
// rest.
void TRteRTFText::TxtObjDeleteUsedFlag() {
    for (TTextObj& e : TextObjList)
        if (e.Anchor == rteotChar && e.Part == WorkOn)
            e.Used = false;
}

void TRteRTFText::TxtObjMarkAsUsed(int number) {
    if (TTextObj* e = TxtObjGet(number)) {
        e->Part = WorkOn;
        e->Used = true;
    }
}

// Also erases paragraph-anchored entries whose paragraph no longer exists. For example, with 5
// paragraphs an AnchorIndex of 6 goes and 5 stays. An empty store gives n = 0, so every index
// above 0 goes.
void TRteRTFText::TxtObjDeleteUnused() {
    const int n = Empty() ? 0 : GetParCount();
    try {
        for (auto it = TextObjList.begin(); it != TextObjList.end();) {
            const bool unused = (it->Anchor == rteotChar && it->Part == WorkOn && !it->Used) ||
                                (it->Anchor == rteotPar && it->AnchorIndex > n);
            if (!unused) {
                ++it;
                continue;
            }
            it = EraseEntry(it);
        }
    } catch (...) {
        // an error while freeing ends the walk
    }
}

// Erases only the paragraph anchors of the current part at exactly index n. It does not shift the
// others; TxtObjIncAllParobjFromPar does that.
void TRteRTFText::TxtObjDeleteInPar(int n) {
    for (auto it = TextObjList.begin(); it != TextObjList.end();) {
        if (it->Anchor == rteotPar && it->Part == WorkOn && it->AnchorIndex == n)
            it = EraseEntry(it);
        else
            ++it;
    }
}

// For each object, the inner loop detaches every entry that shares it. Later outer iterations then
// meet null and skip, so each object is freed once.
void TRteRTFText::TxtObjDeleteAll() {
    for (TTextObj& e : TextObjList) {
        TRteObjectBase* obj = e.Obj;
        if (!obj)
            continue;
        // An object shared by several entries is freed once.
        for (TTextObj& other : TextObjList)
            if (other.Obj == obj)
                DetachObject(other);
        DestroyObject(obj);
    }
    TextObjList.clear();
}

// Shifts the paragraph anchors at or after n as paragraphs are inserted or removed. For example,
// inserting at 3 moves 3 to 4 and leaves 2.
void TRteRTFText::TxtObjIncAllParobjFromPar(int n, bool insert) {
    for (TTextObj& e : TextObjList)
        if (e.Anchor == rteotPar && e.AnchorIndex >= n)
            e.AnchorIndex += insert ? 1 : -1;
}

// Unset sizes take the object's twips, or 32 without an object. Pixels are then derived at 1440
// twips per inch. For example, 1440 twips at 96 dpi give 96 px.
void TRteRTFText::TxtObjBounds(TTextObj* e) {
    if (!e)
        return;
    if (e->Obj) {
        if (e->WidthTW == 0)
            e->WidthTW = e->Obj->WidthTW;
        if (e->HeightTW == 0)
            e->HeightTW = e->Obj->HeightTW;
    } else {
        if (e->WidthTW == 0)
            e->WidthTW = 32;
        if (e->HeightTW == 0)
            e->HeightTW = 32;
    }
    e->WidthPx = MulDiv(e->WidthTW, FHeader->XPixelsPerInch, 1440);
    e->HeightPx = MulDiv(e->HeightTW, FHeader->YPixelsPerInch, 1440);
}

// Turns the object characters holding this entry's number into a paragraph anchor or a page
// anchor. Character anchors are rejected. The page count rises at each new-page paragraph and each
// automatic break line.
void TRteRTFText::TxtObjConvertType(TTextObj* e, TTextObjType anchor, int index, int x, int y,
                                    TTextObjWrap wrap) {
    if (!e || anchor == rteotChar)
        return;
    int parIndex = 0, page = 0;
    bool attributed = true; // a text without attributes holds no objects: the walk ends there
    for (TParagraph* p = FirstPar; p && attributed; p = p->Next, ++parIndex) {
        if (p->Props.Has(paprNewPage))
            ++page;
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            attributed = l->HasAttrs();
            if (!attributed)
                break;
            if (l->Flags.Has(listAutoNewPage))
                ++page;
            for (int i = 0; i < l->Len; ++i) {
                TAttr& a = l->Attrs[i];
                if (l->Chars[i] != RteObjectChar || !a.Style.Has(afsIsObject) || a.ObjectNo != e->Number)
                    continue;
                e->Anchor = anchor;
                // A paragraph anchor takes the paragraph index, a page anchor the page counted so
                // far. A non-negative index given by the caller overrides both.
                e->AnchorIndex = anchor == rteotPar ? parIndex : page;
                e->Placed = false;
                e->Part = WorkOn;
                e->Used = true;
                if (e->Obj)
                    e->Obj->HideWindow();
                e->XOffset = x;
                e->YOffset = y;
                e->Wrap = wrap;
                if (index >= 0)
                    e->AnchorIndex = index;
                // The character becomes a plain space and loses its object attributes, so the
                // object now lives only in the entry. One reformat runs after the whole walk.
                l->Chars[i] = U' ';
                a.ObjectNo = 0;
                a.Style.Exclude(afsIsObject);
                MarkForReformat(p);
            }
        }
    }
    ReformatText(true);
}

// Each unchecked object gets the handler once. The handler may replace or free it. PropsChecked
// stays false when the handler asks to be called again.
void TRteRTFText::TxtObjCheckProperties() {
    for (TTextObj& e : TextObjList) {
        TRteObjectBase* obj = e.Obj;
        if (!obj || obj->PropsChecked)
            continue;
        // The handler may free the object: the guard tells whether it still exists afterwards, and
        // the entry slot lets the object's destructor clear the entry.
        QPointer<TRteObjectBase> alive(obj);
        // The object's previous TextObj is restored after the call if the handler left the pointer
        // on this entry.
        TTextObj* former = obj->TextObj;
        obj->EntrySlot = &e.Obj;
        obj->TextObj = &e;
        // Clears the object's entry slot when the scope ends, also when the handler throws. It
        // does so only if the object still exists and the slot still points at this entry.
        struct TRelease {
            QPointer<TRteObjectBase>& Alive;
            TTextObj& Entry;
            ~TRelease() {
                if (Alive && Alive->EntrySlot == &Entry.Obj)
                    Alive->EntrySlot = nullptr;
            }
        } release{alive, e};
        bool callAgain = false;
        if (OnTextObjectCheckProperties) {
            TRteObjectBase* sender = obj;
            OnTextObjectCheckProperties(sender, callAgain);
            // The entry takes whatever object the handler left in sender, including null.
            e.Obj = sender;
        }
        if (e.Obj)
            e.Obj->PropsChecked = !callAgain;
        if (alive && alive->TextObj == &e)
            alive->TextObj = former;
    }
}

void TRteRTFText::TxtObjClearGraphicIDs() {
    for (TTextObj& e : TextObjList)
        if (e.Obj)
            e.Obj->GraphicID = -1;
}

void TRteRTFText::TxtObjInitWriting() {
    for (TTextObj& e : TextObjList)
        if (e.Obj)
            e.Obj->DataWritten = false;
}

// ---- footnotes ---------------------------------------------------------------------------------------

namespace {

// The bytes a footnote takes, as the store counts them.
std::uint64_t FootnoteBytes(const TFootnote& f) {
    // Struct size plus the text's bytes plus four bytes per char32_t of Buffer.
    return sizeof(TFootnote) + f.Text.size() + f.Buffer.size() * sizeof(char32_t);
}

} // namespace

TFootnote* TRteRTFText::FootnoteAdd(char32_t mark, int value, const std::string& text) {
    // Footnotes are added at the list's end with rising numbers, so the last one holds the highest;
    // after 65535 the numbers start again from 1 (see TFootnote).
    const int last = FootnoteList.empty() ? 0 : FootnoteList.back().Number;
    // Empty list gives 1, last 5 gives 6, last 0xFFFF gives 1.
    const std::uint16_t number = std::uint16_t(last >= 0xFFFF ? 1 : last + 1);
    // Charges the struct size and the text bytes only.
    ChargeStore(sizeof(TFootnote) + text.size());
    TFootnote& f = FootnoteList.emplace_back();
    f.Mark = mark;
    f.Value = value;
    f.Number = number;
    f.Text = text;
    return &f;
}

TFootnote* TRteRTFText::FootnoteGet(int number) {
    if (number == 0)
        return nullptr;
    for (TFootnote& f : FootnoteList)
        if (f.Number == number)
            return &f;
    return nullptr;
}

bool TRteRTFText::FootnoteDelete(int number) {
    if (number == 0)
        return false;
    auto it = std::find_if(FootnoteList.begin(), FootnoteList.end(),
                           [number](const TFootnote& f) { return f.Number == number; });
    if (it == FootnoteList.end())
        return false;
    // Releases the full count from FootnoteBytes, including the buffer.
    ReleaseStore(FootnoteBytes(*it));
    FootnoteList.erase(it);
    return true;
}

void TRteRTFText::FootnotesClear() {
    for (const TFootnote& f : FootnoteList)
        ReleaseStore(FootnoteBytes(f));
    FootnoteList.clear();
}

// Forwards directly to ChargeStore, so text bytes added later count against the same store.
void TRteRTFText::ChargeFootnoteText(std::uint64_t bytes) {
    ChargeStore(bytes);
}

} // namespace kx
