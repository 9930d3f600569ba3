// One entry of an RTF style sheet as the RTF reader read it: its numbers and flags, its name, the
// paragraph values and character attribute it sets with the elements it sets them for, and the
// values resolved over the chain of styles it is based on.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <string>

namespace kx {

class TRteReadStyleDef {
public:
    TRteReadStyleDef();

    int CharStyle = -1; // \cs
    int Style = -1;     // \s; -1 when not given
    int SectStyle = -1; // \ds
    int Type = 0;       // 0 paragraph, 1 character, 2 section style
    int FnValue = 0;    // \fn
    bool Additive = false, AutoUpdate = false, Hidden = false;
    int BasedOn = -1, Next = -1; // style numbers; -1 when not given
    std::string Name;            // at most 60 characters

    // The style's own values, for the elements it sets.
    TParagraph Par;
    TAttr Attr;
    TRteStyleElementsPar ParElements;
    TRteStyleElementsChar CharElements;

    bool Visited = false;
    // Its own values over those of its base chain (FixupStyleReferences).
    TParagraph ResolvedPar;
    TAttr ResolvedAttr;
    TRteStyleElementsPar ResolvedParElements;
    TRteStyleElementsChar ResolvedCharElements;
};

// Gives the paragraph the style's value of every element that locked does not hold: the style's
// own value for an element in elements, else (with clear) 0. A colour without shading shows with
// shading 100.
void RteAssignStyleParValues(TParagraph& par, TRteStyleElementsPar locked, const TParagraph& style,
                             TRteStyleElementsPar elements, bool clear);
// The same for a character attribute; an element is locked when the attribute carries its lock
// mark. clear resets bold, italic, underline and the two colours, never font and size.
void RteAssignStyleAttrValues(TAttr& attr, TRteStyleElementsChar locked, const TAttr& style,
                              TRteStyleElementsChar elements, bool clear);

} // namespace kx
