// Walking text positions character by character.
#include "richtext/model/store/RteTextPos.h"

#include <algorithm>

namespace kx {

bool RteIncPos(TParagraph*& par, TLine*& line, int& index) {
    if (!par || !line)
        return false;
    if (index + 1 < line->Len) {
        ++index;
        return true;
    }
    // Example: with Len 5, index 4 is the last character. Empty lines after it are skipped, and
    // with no later non-empty line the index becomes the last line's Len, the paragraph's end.
    if (index < line->Len) {
        // From the last character of a line: the next non-empty line, else the paragraph's end.
        for (TLine* n = line->Next; n; n = n->Next)
            if (n->Len > 0) {
                line = n;
                index = 0;
                return true;
            }
        while (line->Next)
            line = line->Next;
        index = line->Len;
        return true;
    }
    if (line->Next) {
        line = line->Next;
        index = 0;
        return true;
    }
    // A following paragraph without lines counts as the end of the text.
    if (!par->Next || !par->Next->FirstLine)
        return false;
    par = par->Next;
    line = par->FirstLine;
    index = 0;
    return true;
}

bool RteDecPos(TParagraph*& par, TLine*& line, int& index) {
    if (!par || !line)
        return false;
    if (index > 0) {
        --index;
        return true;
    }
    // At index 0 the position steps back to the last character of the nearest earlier non-empty
    // line, skipping empty lines, and only then to the previous paragraph's end.
    for (TLine* p = line->Prev; p; p = p->Prev)
        if (p->Len > 0) {
            line = p;
            index = p->Len - 1;
            return true;
        }
    if (!par->Prev)
        return false;
    par = par->Prev;
    line = par->FirstLine;
    while (line && line->Next)
        line = line->Next;
    index = line ? line->Len : 0;
    return line != nullptr;
}

char32_t RteGetChar(const TLine* line, int index) {
    // 13, a carriage return, stands for a paragraph's end as well as any index outside the line.
    if (!line || index < 0 || index >= line->Len)
        return 13;
    return line->Chars[std::size_t(index)];
}

TAttr RteGetAttr(const TLine* line, int index) {
    if (!line || index < 0 || index >= line->Len || !line->HasAttrs())
        return TAttr{};
    return line->Attrs[std::size_t(index)];
}

int RteStrLCatAttr(char32_t* dest, const char32_t* source, TAttr* destAttrs, const TAttr& attr, int max) {
    if (!dest || !source || !destAttrs)
        return 0;
    int n = 0;
    // The existing length is found by scanning for the terminator, capped at max. Copying also
    // stops at max, so the terminator lands at dest[max] at most, which dest must be able to hold.
    while (dest[n] != 0 && n < max)
        ++n;
    for (const char32_t* s = source; *s && n < max; ++s, ++n) {
        dest[n] = *s;
        destAttrs[n] = attr;
    }
    dest[std::min(n, max)] = 0;
    return n;
}

} // namespace kx
