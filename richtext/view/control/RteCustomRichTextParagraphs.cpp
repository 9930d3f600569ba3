// The rich-text control's paragraph formats: alignment, spacing, indents, borders, shading and
// numbering, applied by the editing engine to the cursor paragraph, the selection or the selected
// cells, each only when the control allows a change and reported as one.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteSetModeControl.h"

#include "platform/core/Arith.h"

namespace kx {

namespace {

TRteNumberStyle NumberStyleFor(TParNumberStyle style) {
    switch (style) {
    case pnsBullet:
        return rte_bullet;
    case pnsDigit:
        return rte_1;
    case pnsLgLetter:
        return rte_lg_a;
    case pnsLetter:
        return rte_a;
    case pnsLgRoman:
        return rte_lg_i;
    case pnsRoman:
        return rte_i;
    case pnsNone:
    case pnsFinish:
        break;
    }
    return rte_none;
}

} // namespace

void TRteCustomRichText::Set_ParAlign(TParAlign align) {
    if (!Changing())
        return;
    Memo()->Set_ParAlign(align);
    ShowCursor();
    Changed();
}

void TRteCustomRichText::Set_ParSpacing(int before, int between, int after) {
    if (!Changing())
        return;
    Memo()->Set_ParSpacing(false, before, between, after, false);
    ShowCursor();
    Changed();
}

void TRteCustomRichText::Change_ParSpacing(int before, int between, int after) {
    if (!Changing())
        return;
    Memo()->Set_ParSpacing(true, before, between, after, false);
    ShowCursor();
    Changed();
}

void TRteCustomRichText::Set_ParIndent(int first, int left, int right) {
    if (!Changing())
        return;
    Memo()->Set_ParIndent(false, first, left, right);
    ShowCursor();
    Changed();
}

void TRteCustomRichText::Set_ParMargin(int first, int left, int right) {
    Set_ParIndent(first, left, right);
}

void TRteCustomRichText::Set_ParBorder(TBorderTypes borders, int width, int colour, int distance) {
    if (!Changing())
        return;
    if (!borders.Empty())
        borders.Include(BlEnabled);
    Memo()->Set_ParBorder(borders, width * 20, colour, colour, colour, colour, MulDiv(distance, 254, 10));
    Changed();
}

void TRteCustomRichText::Set_ParBorderFinish() {
    if (!Changing())
        return;
    Memo()->Set_ParBorderFinish();
    Changed();
}

void TRteCustomRichText::Set_ParShading(int shading, int colour) {
    if (!Changing())
        return;
    FCurrAttr->BeginUpdate();
    FCurrAttr->SetParColor(colour);
    FCurrAttr->SetParShading(shading);
    FCurrAttr->EndUpdate();
    Changed();
}

void TRteCustomRichText::Set_ParNumber(TParNumberStyle style, int level) {
    if (!Changing())
        return;
    FCurrAttr->BeginUpdate();
    FCurrAttr->SetOutlineStyle(NumberStyleFor(style));
    // Outline levels run from 0 to 8; a negative level counts from the same cycle.
    FCurrAttr->SetOutlineLevel(((level % 9) + 9) % 9);
    FCurrAttr->EndUpdate();
    Changed();
    ShowCursor();
}

} // namespace kx
