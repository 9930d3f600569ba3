/*
 * Copies a style's values onto a paragraph or a character attribute, one element at a time. An
 * element that is not locked is taken from the style when elements holds it, reset when clear is
 * set, and otherwise left as it is. Take handles plain fields, while TakeFlag and TakeStyle handle
 * one bit of a set and leave the other bits alone. For character elements, the attribute's own
 * lock marks, found through RteStyleAttrElementLocking, also lock an element.
 */
#include "richtext/model/reading/RteReadStyleDef.h"

#include "richtext/model/store/RteGlobals.h"

namespace kx {

TRteReadStyleDef::TRteReadStyleDef() = default;

namespace {

// take wins over clear. clear alone resets the target to T{}, which is 0 for numbers, and with
// neither flag the target is unchanged.
template <class T> void Take(bool take, bool clear, T& target, const T& value) {
    if (take)
        target = value;
    else if (clear)
        target = T{};
}

// Taking copies whether the style has the flag, so the flag is set or removed; clearing removes
// it.
void TakeFlag(bool take, bool clear, TParPropSet& target, const TParPropSet& source, TOneParProp flag) {
    if (take ? source.Has(flag) : false)
        target.Include(flag);
    else if (take || clear)
        target.Exclude(flag);
}

// The same as TakeFlag, for a single font-style bit.
void TakeStyle(bool take, bool clear, TWrtStyles& target, const TWrtStyles& source, TOneWrtStyle style) {
    if (take ? source.Has(style) : false)
        target.Include(style);
    else if (take || clear)
        target.Exclude(style);
}

} // namespace

void RteAssignStyleParValues(TParagraph& par, TRteStyleElementsPar locked, const TParagraph& style,
                             TRteStyleElementsPar elements, bool clear) {
    // A locked element never changes, whatever elements and clear say.
    auto wanted = [&](TRteStyleElementPar e) { return !locked.Has(e) && elements.Has(e); };
    auto clearing = [&](TRteStyleElementPar e) { return !locked.Has(e) && clear; };
    auto set = [&](TRteStyleElementPar e, auto& target, const auto& value) {
        Take(wanted(e), clearing(e), target, value);
    };
    set(rteseIndentLeft, par.IndentLeft, style.IndentLeft);
    set(rteseIndentRight, par.IndentRight, style.IndentRight);
    set(rteseIndentFirst, par.IndentFirst, style.IndentFirst);
    set(rteseSpaceBefore, par.SpaceBefore, style.SpaceBefore);
    TakeFlag(wanted(rteseMultSpaceBetween), clearing(rteseMultSpaceBetween), par.Props, style.Props,
             paprMultSpacing);
    set(rteseSpaceBetween, par.SpaceBetween, style.SpaceBetween);
    set(rteseSpaceAfter, par.SpaceAfter, style.SpaceAfter);
    set(rteseBrdLines, par.Border.Kind, style.Border.Kind);
    set(rteseBrdWidth, par.Border.Width, style.Border.Width);
    set(rteseBrdColor, par.Border.ColorLeft, style.Border.ColorLeft);
    set(rteseBrdColor, par.Border.ColorTop, style.Border.ColorTop);
    set(rteseBrdColor, par.Border.ColorRight, style.Border.ColorRight);
    set(rteseBrdColor, par.Border.ColorBottom, style.Border.ColorBottom);
    set(rteseAlign, par.Align, style.Align);
    // The four border colours above all follow the single rteseBrdColor element. Shading is
    // assigned on the next line, after the colour, so when rteseShading is wanted too, the style's
    // own shading replaces the 100 set here.
    if (wanted(rteseColor)) {
        par.Color = style.Color;
        par.Shading = style.Shading == 0 ? 100 : style.Shading;
    } else if (clearing(rteseColor)) {
        par.Color = 0;
        par.Shading = 0;
    }
    set(rteseShading, par.Shading, style.Shading);
    set(rteseTabs, par.Tabs, style.Tabs);
    set(rteseNumber, par.NumberStyle, style.NumberStyle);
    set(rteseNumberLevel, par.NumberLevel, style.NumberLevel);
    TakeFlag(wanted(rteseIsOutline), clearing(rteseIsOutline), par.Props, style.Props, paprIsOutline);
}

void RteAssignStyleAttrValues(TAttr& attr, TRteStyleElementsChar locked, const TAttr& style,
                              TRteStyleElementsChar elements, bool clear) {
    // An element is free when the locked set does not hold it and the attribute does not carry
    // that element's lock mark.
    auto free = [&](TRteStyleElementChar e) {
        return !locked.Has(e) && !attr.Style.Has(RteStyleAttrElementLocking[e]);
    };
    auto wanted = [&](TRteStyleElementChar e) { return free(e) && elements.Has(e); };
    auto clearing = [&](TRteStyleElementChar e) { return free(e) && clear; };
    TakeStyle(wanted(rteseFontBold), clearing(rteseFontBold), attr.Style, style.Style, afsBold);
    TakeStyle(wanted(rteseFontItalic), clearing(rteseFontItalic), attr.Style, style.Style, afsItalic);
    TakeStyle(wanted(rteseFontUnderline), clearing(rteseFontUnderline), attr.Style, style.Style,
              afsUnderline);
    // Font and size pass false for clear, so clear never resets them.
    Take(wanted(rteseFontFont), false, attr.Font, style.Font);
    Take(wanted(rteseFontSize), false, attr.Size, style.Size);
    Take(wanted(rteseFontColor), clearing(rteseFontColor), attr.TextColorNo, style.TextColorNo);
    Take(wanted(rteseFontBGColor), clearing(rteseFontBGColor), attr.BKColorNo, style.BKColorNo);
}

} // namespace kx
