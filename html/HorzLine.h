// The small section kinds of the text flow: the rule of an HR element and a forced page break.
#pragma once

#include "html/SectionBase.h"
#include "html/StyleProps.h"

namespace kx {

class THorzLine : public TSectionBase {
public:
    // Reads SIZE, WIDTH, COLOR, ALIGN and NOSHADE; the width and thickness also go into the
    // element's properties, which the rule's block sizes and places itself by.
    THorzLine(TSectionList* aMasterList, TAttributeList& l, TProperties& prop);
    int VSize = 2; // thickness in pixels
    TColor Color = clNone;
    JustifyType Align = JustifyType::Centered;
    bool NoShade = false;
    int Width = 0;  // after layout
    int Indent = 0; // after layout
};

// A forced page break (the PAGE element); it takes no room.
class TPage : public TSectionBase {
public:
    using TSectionBase::TSectionBase;
};

} // namespace kx
