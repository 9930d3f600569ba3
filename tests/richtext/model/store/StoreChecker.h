// Structure checks of the rich-text document store, run after every test that changes a store, and
// a small layout level that fills the slots the store calls, as the real layout level will.
#pragma once

#include "richtext/model/store/RteRTFText.h"

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kx::test {

// Every fault of the paragraph and line structure, one per line; empty when the store is sound:
// links both ways, at least one paragraph and one line each, lengths within capacity, terminators,
// attribute buffers as the memory format says, a cursor inside the text, and table rows whose
// cells link left and right.
inline std::string CheckStore(const TRteRTFText& store) {
    std::ostringstream out;
    constexpr int limit = 1000000; // no endless walk over a damaged list
    const bool rich = store.IsRich();
    const TParagraph* first = store.FirstPar;
    if (!first)
        return "no first paragraph\n";
    if (first->Prev)
        out << "first paragraph has a predecessor\n";
    bool cursorPar = false, cursorLine = false;
    int pi = 0;
    for (const TParagraph* p = first; p; p = p->Next, ++pi) {
        if (pi > limit)
            return out.str() + "paragraph list does not end\n";
        if (p->Next && p->Next->Prev != p)
            out << "paragraph " << pi << ": next does not link back\n";
        if (!p->FirstLine) {
            out << "paragraph " << pi << ": no line\n";
            continue;
        }
        if (p->FirstLine->Prev)
            out << "paragraph " << pi << ": first line has a predecessor\n";
        if (p == store.CPPar)
            cursorPar = true;
        int li = 0;
        for (const TLine* l = p->FirstLine; l; l = l->Next, ++li) {
            if (li > limit)
                return out.str() + "line list does not end\n";
            const std::string where =
                "paragraph " + std::to_string(pi) + " line " + std::to_string(li) + ": ";
            if (l->Next && l->Next->Prev != l)
                out << where << "next does not link back\n";
            if (l->Len >= l->Capacity)
                out << where << "length " << l->Len << " not below capacity " << l->Capacity << "\n";
            if (l->Chars.size() < l->Capacity || l->Chars.empty())
                out << where << "character buffer smaller than the capacity\n";
            else if (l->Len < l->Capacity && l->Chars[l->Len] != 0)
                out << where << "not terminated\n";
            if (rich && l->Attrs.size() < l->Capacity)
                out << where << "attribute buffer smaller than the capacity in rich format\n";
            if (!rich && l->HasAttrs())
                out << where << "attributes in plain format\n";
            for (int i = 0; i < l->Len && i < int(l->Chars.size()); ++i)
                if (l->Chars[i] == 0) {
                    out << where << "NUL inside the text at " << i << "\n";
                    break;
                }
            if (l == store.CPLine) {
                cursorLine = p == store.CPPar;
                if (store.CPPos < 0 || store.CPPos > l->Len)
                    out << "cursor position " << store.CPPos << " outside its line\n";
            }
        }
    }
    if (!cursorPar || !cursorLine)
        out << "cursor is not inside the text\n";

    // A table row is a chain of cells: a cell open to the right is followed by a cell open to the
    // left, and the other way round; nothing outside a table is part of a row.
    pi = 0;
    for (const TParagraph* p = first; p && pi <= limit; p = p->Next, ++pi) {
        const bool table = p->Props.Has(paprIsTable);
        if (!table && (p->Props.Has(paprIsLeftPar) || p->Props.Has(paprIsRightPar)))
            out << "paragraph " << pi << ": row links outside a table\n";
        if (table && p->Props.Has(paprIsLeftPar) &&
            !(p->Next && p->Next->Props.Has(paprIsTable) && p->Next->Props.Has(paprIsRightPar)))
            out << "paragraph " << pi << ": row goes on to the right without a cell there\n";
        if (table && p->Props.Has(paprIsRightPar) &&
            !(p->Prev && p->Prev->Props.Has(paprIsTable) && p->Prev->Props.Has(paprIsLeftPar)))
            out << "paragraph " << pi << ": row goes on to the left without a cell there\n";
    }

    // Selection ends, when set, lie inside the text.
    auto inText = [first](const TParagraph* par, const TLine* line, int pos) {
        for (const TParagraph* p = first; p; p = p->Next)
            if (p == par)
                for (const TLine* l = p->FirstLine; l; l = l->Next)
                    if (l == line)
                        return pos >= 0 && pos <= l->Len;
        return false;
    };
    if (store.SelPar1 && !inText(store.SelPar1, store.SelLine1, store.SelPos1))
        out << "first selection end is not inside the text\n";
    if (store.SelPar2 && !inText(store.SelPar2, store.SelLine2, store.SelPos2))
        out << "second selection end is not inside the text\n";

    // Object entries and footnotes carry unique numbers from 1; footnotes past the 65535th number
    // round again, each round unique.
    std::set<int> numbers;
    for (const TTextObj& e : store.TextObjList)
        if (e.Number == 0 || !numbers.insert(e.Number).second)
            out << "text object number " << e.Number << " is 0 or taken twice\n";
    numbers.clear();
    std::size_t inRound = 0;
    for (const TFootnote& f : store.FootnoteList) {
        if (inRound++ == 0xFFFF) {
            numbers.clear();
            inRound = 1;
        }
        if (f.Number == 0 || !numbers.insert(f.Number).second)
            out << "footnote number " << f.Number << " is 0 or taken twice\n";
    }
    return out.str();
}

// The part of the layout level the store relies on: ReformatText lays out every marked paragraph
// (here: clears the mark) and numbers the paragraphs. Base is the store or a level above it.
template <class Base> class TTestLevel : public Base {
public:
    using Base::Base;
    using Base::FirstPar;

    void ReformatText(bool /*all*/) override {
        ++ReformatCalls;
        int n = 0;
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            p->Props.Exclude(paprMustReformat);
            p->ParNumber = n++;
        }
    }

    int ReformatCalls = 0;
};
using TTestEngine = TTestLevel<TRteRTFText>;

// The bytes of the paragraph and line records and the line buffers of a store's text: with what
// else the store counts (unchanged by its text), what StoreBytes gives.
inline std::uint64_t HeldBytes(const TRteRTFText& store) {
    std::uint64_t n = 0;
    for (const TParagraph* p = store.FirstPar; p; p = p->Next) {
        n += sizeof(TParagraph);
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            n += sizeof(TLine) + l->Chars.size() * sizeof(char32_t) + l->Attrs.size() * sizeof(TAttr);
    }
    return n;
}

// Replaces the text by paragraphs made of lines: {{"ab", "cd"}, {"ef"}} is a paragraph of two
// lines followed by one of one line. Every character gets the store's current attribute.
inline void SetText(TRteRTFText& store, const std::vector<std::vector<std::u32string>>& pars) {
    store.Clear();
    TParagraph* par = store.FirstPar;
    for (std::size_t i = 0; i < pars.size(); ++i) {
        if (i > 0)
            store.NewParagraph(par, 10);
        TLine* line = par->FirstLine;
        for (std::size_t j = 0; j < pars[i].size(); ++j) {
            if (j > 0)
                store.NewLine(line, int(pars[i][j].size()));
            store.AppendToLine(par, line, pars[i][j], store.ActAttr);
        }
    }
    store.CPPar = store.FirstPar;
    store.CPLine = store.FirstPar->FirstLine;
    store.CPPos = 0;
}

// Line n (from 0) of paragraph par (from 0); nil when there is none.
inline TLine* LineOf(const TRteRTFText& store, int par, int n) {
    TParagraph* p = store.GetParagraph(par);
    TLine* l = p ? p->FirstLine : nullptr;
    while (l && n-- > 0)
        l = l->Next;
    return l;
}

// The text of a paragraph line by line, "|" between lines.
inline std::u32string ParText(const TParagraph* p) {
    std::u32string s;
    for (const TLine* l = p->FirstLine; l; l = l->Next) {
        if (l != p->FirstLine)
            s += U'|';
        s.append(l->Chars.data(), l->Len);
    }
    return s;
}

} // namespace kx::test
