// Private to the mail merge: the walk over a merge field's old contents, shared by the merge and by
// the contents object that the merge hands to the application.
#pragma once

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteTypes.h"

namespace kx::merge {

// The characters after an insert point that belong to its field: those marked afsAutomatic, over
// line ends; or, up to the field-end character, over line and paragraph ends. Visit gets each
// character with its attribute and where it stands, and whether it begins a new paragraph;
// returning false stops. Answers where the contents end (exclusive).
struct TContentsEnd {
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;
};

template <class F>
TContentsEnd WalkOldContents(TParagraph* par, TLine* line, int pos, bool toFieldEnd, F&& visit) {
    TContentsEnd end{par, line, pos};
    bool newPar = false;
    while (par && line) {
        if (pos >= line->Len) {
            if (line->Next) {
                line = line->Next;
                pos = 0;
                continue;
            }
            if (!toFieldEnd || !par->Next)
                break;
            par = par->Next;
            line = par->FirstLine;
            pos = 0;
            newPar = true;
            continue;
        }
        const char32_t ch = line->Chars[std::size_t(pos)];
        const TAttr* a = line->HasAttrs() ? &line->Attrs[std::size_t(pos)] : nullptr;
        if (toFieldEnd ? ch == RteEditFieldEnd : !(a && a->Style.Has(afsAutomatic)))
            break;
        if (!visit(ch, a, newPar))
            break;
        newPar = false;
        ++pos;
        end = {par, line, pos};
    }
    return end;
}

} // namespace kx::merge
