// Walking places of the text for the editing engine: the line before or after a line across
// paragraphs, the order of two places, the word class of a character and the field markers of a
// line. Private to the editing engine's sources.
#pragma once

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteTypes.h"

namespace kx {

// The line before a line, across paragraphs (to the last line of the paragraph before); false at
// the start of the text.
inline bool RtePrevLine(TParagraph*& par, TLine*& line) {
    if (line->Prev) {
        line = line->Prev;
        return true;
    }
    if (!par->Prev || !par->Prev->FirstLine)
        return false;
    par = par->Prev;
    line = par->FirstLine;
    while (line->Next)
        line = line->Next;
    return true;
}

// The line after a line, across paragraphs; false at the end of the text.
inline bool RteNextLine(TParagraph*& par, TLine*& line) {
    if (line->Next) {
        line = line->Next;
        return true;
    }
    if (!par->Next || !par->Next->FirstLine)
        return false;
    par = par->Next;
    line = par->FirstLine;
    return true;
}

inline TLine* RteLastLine(TParagraph* par) {
    TLine* l = par->FirstLine;
    while (l && l->Next)
        l = l->Next;
    return l;
}

inline TParagraph* RteLastPar(TParagraph* first) {
    TParagraph* p = first;
    while (p && p->Next)
        p = p->Next;
    return p;
}

// Whether paragraph a comes before paragraph b in the text (false when equal). Both directions
// are walked at once, so that the walk is as long as their distance.
inline bool RteParBefore(TParagraph* a, TParagraph* b) {
    if (a == b)
        return false;
    for (TParagraph *f = a, *r = a; f || r;) {
        if (f && (f = f->Next) == b)
            return true;
        if (r && (r = r->Prev) == b)
            return false;
    }
    return false;
}

// Whether the place (p1, l1, pos1) lies before (p2, l2, pos2) in the text.
inline bool RtePlaceBefore(TParagraph* p1, TLine* l1, int pos1, TParagraph* p2, TLine* l2, int pos2) {
    if (p1 != p2)
        return RteParBefore(p1, p2);
    if (l1 == l2)
        return pos1 < pos2;
    for (TLine* l = l1; l; l = l->Next)
        if (l == l2)
            return true;
    return false;
}

inline char32_t RteCharAt(const TLine* line, int pos) {
    return line && pos >= 0 && pos < line->Len ? line->Chars[std::size_t(pos)] : 0;
}

inline bool RteIsBlank(char32_t c) {
    return c == U' ' || c == U'\t';
}

// The word class of a character: 1 for the delimiters of RteWordDelimiterArray (every code below
// 0x41 but the digits), 0 for digits, letters and everything from 0x41 on.
inline int RteWordClass(char32_t c) {
    return c < 256 && RteWordDelimiterArray[c] ? 1 : 0;
}

// Whether the character at the position is a field marker that counts: the line must carry
// attributes (a text in plain memory format has no reachable fields).
inline bool RteIsFieldChar(const TLine* line, int pos, char32_t marker) {
    return line && line->HasAttrs() && pos >= 0 && pos < line->Len && line->Chars[std::size_t(pos)] == marker;
}

} // namespace kx
