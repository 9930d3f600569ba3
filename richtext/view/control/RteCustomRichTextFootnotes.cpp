// The rich-text control's footnotes (inserting, finding by identifier, number or text, listing)
// and the searches for footnote marks and object characters by position.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/RteTextPos.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "platform/core/StringList.h"

#include <QString>

namespace kx {

namespace {

// A place of the text; Pos equals the line's length at the paragraph's end.
struct TPlace {
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;

    bool AtParEnd() const { return Pos >= Line->Len; }
    TAttr Attr() const { return RteGetAttr(Line, Pos); }
    char32_t Char() const { return RteGetChar(Line, Pos); }
};

// The place of a position; false past the text's end.
bool PlaceAt(TRteRTFTextIo& m, int position, TPlace& place) {
    int before = 0;
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            const int room = l->Len + (l->Next ? 0 : 1);
            if (position < before + room) {
                place = TPlace{p, l, position - before};
                return true;
            }
            before += l->Len;
        }
        ++before;
    }
    return false;
}

// The inverse of PlaceAt, counted the same way. When the place's line is not in the text, it
// returns the count past the text's last paragraph end.
int PositionOf(TRteRTFTextIo& m, const TPlace& place) {
    int before = 0;
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (l == place.Line)
                return before + place.Pos;
            before += l->Len;
        }
        ++before;
    }
    return before;
}

// The paragraph's end has no character or attribute of its own, so it is never a mark.
bool IsFootnoteMark(const TPlace& p) {
    return !p.AtParEnd() && p.Attr().Style.Has(afsIsFootnote);
}

bool IsObjectMark(const TPlace& p) {
    // An object mark needs both the object character and the object style.
    return !p.AtParEnd() && p.Char() == RteObjectChar && p.Attr().Style.Has(afsIsObject);
}

} // namespace

// ---- footnotes -------------------------------------------------------------------------------------------

int TRteCustomRichText::FootNoteInsert(char32_t ch, int number, const std::string& text) {
    // Returns the footnote's Number, or 0 when SetFootnote gives no footnote.
    TFootnote* footnote = Memo()->SetFootnote(ch, number, text);
    Changed();
    return footnote ? footnote->Number : 0;
}

TFootnote* TRteCustomRichText::FootNoteGet(int& id, int& number, std::string& text) {
    const QString wanted = QString::fromStdString(text);
    for (TFootnote& f : Memo()->FootnoteList) {
        // Criteria are tried in order: a nonzero id matches Number, else a nonzero number matches
        // Value, else the text is compared case-insensitively. The first match in list order wins
        // and fills all three in-out arguments.
        const bool match = id != 0 ? f.Number == id
                           : number != 0
                               ? f.Value == number
                               : QString::fromStdString(f.Text).compare(wanted, Qt::CaseInsensitive) == 0;
        if (!match)
            continue;
        id = f.Number;
        number = f.Value;
        text = f.Text;
        return &f;
    }
    return nullptr;
}

TFootnote* TRteCustomRichText::FootNoteAtCP() {
    TRteRTFTextInput& m = *Memo();
    // Without a cursor paragraph and line there is nothing to look at.
    if (!m.CPPar || !m.CPLine)
        return nullptr;
    TPlace p{m.CPPar, m.CPLine, m.CPPos};
    // At a line's end the next line's first character counts.
    if (p.Pos >= p.Line->Len && !RteIncPos(p.Par, p.Line, p.Pos))
        return nullptr;
    if (!IsFootnoteMark(p))
        return nullptr;
    // ObjectNo 0 links the mark to no footnote.
    const int id = p.Attr().ObjectNo;
    return id != 0 ? m.FootnoteGet(id) : nullptr;
}

void TRteCustomRichText::FootnoteGetList(TStrings& list, bool withNumbers, bool withCharacter) {
    TRteRTFTextInput& m = *Memo();
    for (TParagraph* par = m.FirstPar; par; par = par->Next)
        for (TLine* l = par->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i) {
                const TPlace p{par, l, i};
                if (!IsFootnoteMark(p))
                    continue;
                TFootnote* f = m.FootnoteGet(p.Attr().ObjectNo);
                // Marks whose footnote is gone are left out of the list.
                if (!f)
                    continue;
                std::string line;
                if (withNumbers)
                    line += std::to_string(f->Value) + ") ";
                if (withCharacter) {
                    const char32_t c = p.Char();
                    line += QString::fromUcs4(&c, 1).toStdString();
                }
                line += f->Text;
                // The footnote's Number travels as the entry's object, cast to a pointer.
                list.AddObject(line, reinterpret_cast<void*>(std::intptr_t(f->Number)));
            }
}

bool TRteCustomRichText::FootnoteFindNext(int& id, int& position) {
    return FindMark(TSearchKind::Footnote, TSearchWay::Next, id, position);
}

bool TRteCustomRichText::FootnoteFindPrior(int& id, int& position) {
    return FindMark(TSearchKind::Footnote, TSearchWay::Prior, id, position);
}

// ---- searching marks -------------------------------------------------------------------------------------

bool TRteCustomRichText::FindMark(TSearchKind kind, TSearchWay way, int& id, int& position) {
    TRteRTFTextInput& m = *Memo();
    // A negative position means the search starts at the cursor.
    if (position < 0)
        position = m.GetCpPosition();
    TPlace p;
    if (!PlaceAt(m, position, p))
        return false;
    // at follows each step, so it holds the last position reached even when no mark is found.
    int at = position;
    auto step = [&](bool forward) {
        // Fails at either end of the text, and then the search stops.
        if (!(forward ? RteIncPos(p.Par, p.Line, p.Pos) : RteDecPos(p.Par, p.Line, p.Pos)))
            return false;
        at += forward ? 1 : -1;
        return true;
    };
    auto matches = [&] {
        const bool mark = kind == TSearchKind::Footnote ? IsFootnoteMark(p) : IsObjectMark(p);
        // An id of 0 accepts any mark of the kind.
        return mark && (id == 0 || p.Attr().ObjectNo == id);
    };
    bool more = true;
    if (way == TSearchWay::Next) {
        // The start itself is passed over, except at the very start of the text (footnotes) or
        // of a line (objects).
        const bool skip = kind == TSearchKind::Footnote ? position != 0 : p.Pos != 0;
        if (skip)
            more = step(true);
    } else if (way == TSearchWay::Prior && p.Pos != 0) {
        // At the start of a line a prior search examines the start place itself first.
        more = step(false);
    }
    // TSearchWay::At examines only the start place. Next and Prior step until a match or the
    // text's end.
    for (; more; more = way == TSearchWay::At ? false : step(way == TSearchWay::Next)) {
        if (!matches())
            continue;
        id = p.Attr().ObjectNo;
        // The position is recounted from the place, which is the same value as at.
        position = PositionOf(m, p);
        return true;
    }
    // The position moved with the characters examined.
    position = at;
    return false;
}

} // namespace kx
