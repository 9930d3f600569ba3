// The footnotes printed at the foot of one page: the lines of the footnotes whose marks the page
// holds, and of those continued from the page before.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <string>
#include <vector>

namespace kx {

// One line of footnote text; the first line of a footnote starts with its mark.
struct TRteFootnoteLine {
    std::u32string Text;
    TAttr Attr;
    int Height = 0; // pixels of the layout
    int Base = 0;
    int MarkY = 0; // Y of the line that holds the footnote's mark, pixels of the layout
};

struct TRteFootnoteArea {
    int Top = 0;  // below the top of the page's text, pixels: where the rule stands
    int Rule = 0; // the room of the rule above the first line, pixels
    std::vector<TRteFootnoteLine> Lines;
};

} // namespace kx
