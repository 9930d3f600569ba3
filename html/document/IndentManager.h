// The record of floating areas at the left and right edges of the cell being laid out, with the
// operations through which floating images, panels and blocks add to it.
#pragma once

#include "html/styles/StyleProps.h"
#include "html/text/HtmlUtil.h"

namespace kx {

class TFloatingObj;

class IndentManager : public IndentManagerBasic {
public:
    int Width = 0;     // width of the layout area
    int ClipWidth = 0; // preformatted text is clipped to this width when drawn

    // Records a floating object placed at y (nothing for objects that do not float).
    void Update(int y, TFloatingObj* obj);
    // Records a floating block: edge x, from y for h pixels.
    void UpdateBlock(int y, int x, int h, AlignmentType align);
    // The space above y that clears the floats the setting names: one below their lowest bottom.
    int GetClearSpace(ClearAttrType clear, int y) const;
};

} // namespace kx
