// A place of the text for the rich-text control's walks: (paragraph, line, index), where the index
// equals the last line's length at a paragraph's end and the character there reads as a carriage
// return with a zeroed attribute.
#pragma once

#include "richtext/model/store/RteTextPos.h"

namespace kx {

struct TRtePlace {
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;

    bool AtParEnd() const { return Pos >= Line->Len; }
    char32_t Char() const { return RteGetChar(Line, Pos); }
    TAttr Attr() const { return RteGetAttr(Line, Pos); }
    // A pointer to the character's attribute; nil at a paragraph's end or without attributes.
    TAttr* AttrPtr() const {
        return Pos < Line->Len && Line->HasAttrs() ? &Line->Attrs[std::size_t(Pos)] : nullptr;
    }
    bool Next() { return RteIncPos(Par, Line, Pos); }
    bool Prev() { return RteDecPos(Par, Line, Pos); }
    bool operator==(const TRtePlace&) const = default;
};

} // namespace kx
