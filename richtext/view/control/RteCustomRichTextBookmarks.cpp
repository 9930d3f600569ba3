// The rich-text control's bookmarks: runs of characters with afsBookmark whose object number is the
// index of the bookmark's name in the engine's BookmarkLabels. A run may span paragraph ends; a
// bookmark put at a point is one hidden blank.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteTextPlace_p.h"

#include "richtext/model/store/RteTextPos.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/StringList.h"

#include <cstdint>

namespace kx {

namespace {

// The name's index in the bookmark names, -1 when missing.
int IndexOfName(const TRteRTFTextInput& m, const std::string& name) {
    return m.BookmarkLabels->IndexOf(name);
}

// The name's index, added when missing.
int AddName(TRteRTFTextInput& m, const std::string& name) {
    const int index = IndexOfName(m, name);
    return index >= 0 ? index : m.BookmarkLabels->Add(name);
}

bool InBookmark(const TAttr& a) {
    return a.Style.Has(afsBookmark);
}

// Calls f(attribute or nil for a paragraph end, position) for every character in text order, a
// paragraph end counting one; f returns false to stop.
template <class F> void WalkText(TRteRTFTextInput& m, F f) {
    int position = 0;
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i, ++position) {
                TAttr none;
                if (!f(l->HasAttrs() ? &l->Attrs[std::size_t(i)] : &none, position))
                    return;
            }
        if (!f(nullptr, position++))
            return;
    }
}

} // namespace

// Inserts one blank carrying afsHidden and afsBookmark with the name's index as object number,
// adding the name first if it is new. TRestore puts the writing attribute back when the block
// ends, even on an exception, so RePaint and Changed run with the caller's attribute.
void TRteCustomRichText::InputBookmark(const std::string& name) {
    TRteRTFTextInput& m = *Memo();
    const TAttr before = m.ActAttr;
    {
        struct TRestore {
            TRteRTFTextInput& M;
            const TAttr& Before;
            ~TRestore() { M.ActAttr = Before; }
        } restore{m, before};
        // The index is stored as a 16-bit object number, so the name's position in BookmarkLabels
        // is what ties the characters to the name.
        m.ActAttr.ObjectNo = std::uint16_t(AddName(m, name));
        m.ActAttr.Style = TWrtStyles{afsHidden, afsBookmark};
        TValueScope<bool> special(m.SpecialInsertion, true);
        TValueScope<bool> program(m.ProgrammaticInsert, true);
        m.ExInput(U" ", false);
    }
    m.RePaint();
    Changed();
}

// Refuses when any selected character, or with no selection the character at the cursor, belongs
// to a different bookmark. For an unknown name the index is -1, so every bookmark character counts
// as different.
bool TRteCustomRichText::CanSetAsBookmark(const std::string& name) {
    TRteRTFTextInput& m = *Memo();
    const int index = IndexOfName(m, name);
    auto other = [index](const TAttr& a) { return InBookmark(a) && a.ObjectNo != index; };
    if (m.SelPar1 && m.SelPar2 && m.SelLine1 && m.SelLine2) {
        TRtePlace at{m.SelPar1, m.SelLine1, m.SelPos1}, end{m.SelPar2, m.SelLine2, m.SelPos2};
        // A reversed selection is swapped so the walk always runs forward from its start to its
        // end.
        if (m.SelReversed)
            std::swap(at, end);
        for (; !(at == end);) {
            // Paragraph ends are skipped, since they carry no attribute to test.
            if (!at.AtParEnd() && other(at.Attr()))
                return false;
            if (!at.Next())
                break;
        }
        return true;
    }
    if (m.CPPar && m.CPLine) {
        const TRtePlace at{m.CPPar, m.CPLine, m.CPPos};
        if (!at.AtParEnd() && other(at.Attr()))
            return false;
    }
    return true;
}

bool TRteCustomRichText::SetSelectedTextAsBookmark(const std::string& name) {
    TRteRTFTextInput& m = *Memo();
    // Changed runs on every return, including the refusals.
    struct TAfter {
        TRteCustomRichText& E;
        ~TAfter() { E.Changed(); }
    } after{*this};
    if (!m.SelPar1 || !m.SelPar2)
        return false;
    TAttr mark;
    mark.Style = TWrtStyles{afsBookmark};
    // With an empty name, the bookmark style goes through SetActAttr with awFontStyleSub instead
    // of the awFontStyleAdd used below. No name is looked up or added.
    if (name.empty()) {
        m.SetActAttr(mark, TAttrWhatSet{awFontStyleSub});
        return true;
    }
    // The check comes before AddName, so a refused name is never added to the names.
    if (!CanSetAsBookmark(name))
        return false;
    const TAttr before = m.ActAttr;
    struct TRestore {
        TRteRTFTextInput& M;
        const TAttr& Before;
        ~TRestore() { M.ActAttr = Before; }
    } restore{m, before};
    // In the special-attribute mode the characters take the writing attribute's object number.
    m.ActAttr.ObjectNo = std::uint16_t(AddName(m, name));
    TValueScope<bool> special(m.SpecialInsertion, true);
    m.SetActAttr(mark, TAttrWhatSet{awFontStyleAdd});
    return true;
}

// from is -2 for the text start, -1 for the cursor, or a position. On success from is the run's
// first position and to is one past its last. Example: x plain, y and z of bookmark 3, w plain,
// from -2: y gives from 1 and to 2, z gives to 3, w stops the walk.
bool TRteCustomRichText::FindNextBookmark(std::string& name, int& from, int& to) {
    TRteRTFTextInput& m = *Memo();
    to = -1;
    int wanted = -1;
    if (!name.empty()) {
        wanted = IndexOfName(m, name);
        if (wanted < 0)
            return false;
    }
    const int start = from == -2 ? 0 : from < 0 ? GetCPPosition() : from;
    // Only an explicit start position skips the run under it, so calling again with the returned
    // from moves to the next bookmark. With -1 the bookmark at the cursor itself is found.
    const bool skipRun = from >= 0;
    int skipping = -1; // the bookmark under the start position, passed over
    bool first = true;
    WalkText(m, [&](const TAttr* a, int position) {
        if (position < start)
            return true;
        // A paragraph end neither ends a bookmark nor belongs to it.
        if (!a)
            return true;
        if (first) {
            first = false;
            if (skipRun && InBookmark(*a))
                skipping = a->ObjectNo;
        }
        if (skipping >= 0) {
            if (InBookmark(*a) && a->ObjectNo == skipping)
                return true;
            skipping = -1;
        }
        const bool match = InBookmark(*a) && (wanted < 0 || a->ObjectNo == wanted);
        // After the first hit, wanted holds that run's number, so only the same bookmark extends
        // the run.
        if (match && (to < 0 || a->ObjectNo == wanted)) {
            if (to < 0) {
                from = position;
                wanted = a->ObjectNo;
                name = wanted < m.BookmarkLabels->Count() ? m.BookmarkLabels->Get(wanted) : "???";
            }
            to = position + 1;
            return true;
        }
        // Another bookmark or plain text ends a found run.
        return to < 0;
    });
    return to >= 0;
}

bool TRteCustomRichText::MoveToBookmark(const std::string& name) {
    // Searches from the cursor first, then once more from the text start, so the search always
    // wraps.
    if (HyperlinkPar())
        SwallowNextMouseEvent(); // the click on the link must not move the cursor away again
    std::string n = name;
    int from = -1, to = -1;
    bool found = FindNextBookmark(n, from, to);
    if (!found) {
        n = name;
        from = -2;
        found = FindNextBookmark(n, from, to);
    }
    if (found)
        SetCPPosition(from);
    return found;
}

bool TRteCustomRichText::SelectBookmark(const std::string& name, bool wrap) {
    std::string n = name;
    int from = -1, to = -1;
    bool found = FindNextBookmark(n, from, to);
    if (!found && wrap) {
        n = name;
        from = -2;
        found = FindNextBookmark(n, from, to);
    }
    // The found run becomes the selection, its length being to minus from.
    if (found)
        SetSelPosLen(from, to - from);
    return found;
}

bool TRteCustomRichText::DeleteBookmarkAtCP() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return false;
    // Clears the whole bookmark run around the cursor, across paragraph ends.
    TRtePlace at{m.CPPar, m.CPLine, m.CPPos};
    if (at.AtParEnd() || !InBookmark(at.Attr()))
        return false;
    const int index = at.Attr().ObjectNo;
    auto ours = [index](const TRtePlace& p) {
        return p.AtParEnd() || (InBookmark(p.Attr()) && p.Attr().ObjectNo == index);
    };
    // Walks back over the run and paragraph ends until a foreign character or the text start.
    while (ours(at) && at.Prev()) {
    }
    // If the walk stopped on a character outside the run, step forward onto the run's first place;
    // at the text start it stays put.
    if (at.AtParEnd() || !InBookmark(at.Attr()) || at.Attr().ObjectNo != index)
        at.Next();
    do {
        if (!ours(at))
            break;
        if (TAttr* a = at.AttrPtr()) {
            a->Style.Exclude(afsBookmark);
            // Only the marks go; the name stays in BookmarkLabels.
            a->ObjectNo = 0;
        }
    } while (at.Next());
    m.RePaint();
    Changed();
    return true;
}

void TRteCustomRichText::BookmarkGetList(TStrings& list) {
    TRteRTFTextInput& m = *Memo();
    // Lists each name once, in order of first appearance. Each name's object pointer marks it as
    // listed, and the address of the static seen only serves as a non-null mark.
    TStringList& labels = *m.BookmarkLabels;
    list.Clear();
    for (int i = 0; i < labels.Count(); ++i)
        labels.PutObject(i, nullptr);
    // The names' objects mark the names already listed; they stay set.
    static char seen;
    WalkText(m, [&](const TAttr* a, int) {
        // Object numbers beyond the names are passed over.
        if (a && InBookmark(*a) && a->ObjectNo < labels.Count() && !labels.Objects(a->ObjectNo)) {
            list.Add(labels.Get(a->ObjectNo));
            labels.PutObject(a->ObjectNo, &seen);
        }
        return true;
    });
}

bool TRteCustomRichText::OverBookmark(int x, int y, int& number, std::string& name) {
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    // Points past the line's characters, or an unresolved point, count as no bookmark.
    if (!GetLineFromXY(x, y, par, line, pos) || !line || pos < 0 || pos >= line->Len)
        return false;
    const TAttr a = RteGetAttr(line, pos);
    if (!InBookmark(a))
        return false;
    number = a.ObjectNo;
    const TStringList& labels = *Memo()->BookmarkLabels;
    // With an object number beyond the names, number is still set but name is left unchanged.
    if (number < labels.Count())
        name = labels.Get(number);
    return true;
}

} // namespace kx
