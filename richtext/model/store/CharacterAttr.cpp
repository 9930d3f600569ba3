/*
 * Stores the display settings of one special text mark and reports each effective change through
 * OnChange. The style and colour setters go through SetState, SetColor or their own equality
 * check, so storing an unchanged value fires nothing. After a store, Changed passes the owning
 * mark and whether line layout must be redone. The hot (mouse-over) setters, the hot use switches
 * and Assign store values without calling Changed, so OnChange never sees them.
 */
#include "richtext/model/store/CharacterAttr.h"

namespace kx {

TCharacterAttr::TCharacterAttr(TOneWrtStyle mark) : FMark(mark) {}

// OnChange may be unset. The set it receives always holds just this object's own mark.
void TCharacterAttr::Changed(bool needReformat) {
    if (OnChange)
        OnChange(TWrtStyles{FMark}, needReformat);
}

// Bold, Italic, SuperScript and SubScript pass true for needReformat. Underline and StrikeOut pass
// false.
void TCharacterAttr::SetState(TThreeState& field, TThreeState v, bool needReformat) {
    if (field == v)
        return;
    field = v;
    Changed(needReformat);
}

// A colour counts as changed when its use switch was off too: otherwise the default colour (0,
// black) could never be switched on.
void TCharacterAttr::SetColor(TColor& field, bool& use, TColor c) {
    if (field == c && use)
        return;
    field = c;
    use = true;
    // Colour changes never ask for reformatting.
    Changed(false);
}

void TCharacterAttr::SetBold(TThreeState v) {
    SetState(FBold, v, true);
}
void TCharacterAttr::SetItalic(TThreeState v) {
    SetState(FItalic, v, true);
}
void TCharacterAttr::SetUnderline(TThreeState v) {
    SetState(FUnderline, v, false);
}
void TCharacterAttr::SetStrikeOut(TThreeState v) {
    SetState(FStrikeOut, v, false);
}
void TCharacterAttr::SetSuperScript(TThreeState v) {
    SetState(FSuperScript, v, true);
}
void TCharacterAttr::SetSubScript(TThreeState v) {
    SetState(FSubScript, v, true);
}

void TCharacterAttr::SetDoubleUnderline(bool v) {
    if (FDoubleUnderline == v)
        return;
    FDoubleUnderline = v;
    // Switching double underline on writes tsTRUE straight into FUnderline, with no second
    // notification. Switching it off leaves Underline as it was.
    if (v)
        FUnderline = tsTRUE;
    Changed(false);
}

void TCharacterAttr::SetHidden(bool v) {
    if (FHidden == v)
        return;
    FHidden = v;
    // Hiding or showing text always asks for reformatting.
    Changed(true);
}

void TCharacterAttr::SetUnderlineColor(TColor c) {
    SetColor(FUnderlineColor, FUseUnderlineColor, c);
}
void TCharacterAttr::SetTextColor(TColor c) {
    SetColor(FTextColor, FUseTextColor, c);
}
void TCharacterAttr::SetBackgroundColor(TColor c) {
    SetColor(FBackgroundColor, FUseBackgroundColor, c);
}

void TCharacterAttr::SetUseUnderlineColor(bool v) {
    if (FUseUnderlineColor == v)
        return;
    FUseUnderlineColor = v;
    // The underline colour switch is reported only while Underline is tsTRUE. With tsFALSE or
    // tsIgnore it is stored silently.
    if (FUnderline == tsTRUE)
        Changed(false);
}
void TCharacterAttr::SetUseTextColor(bool v) {
    if (FUseTextColor == v)
        return;
    FUseTextColor = v;
    Changed(false);
}
void TCharacterAttr::SetUseBackgroundColor(bool v) {
    if (FUseBackgroundColor == v)
        return;
    FUseBackgroundColor = v;
    Changed(false);
}

// Each hot colour setter also turns the hot style on and never calls Changed. Setting the same
// colour again still re-enables a hot style that SetHotStyleIsActive(false) turned off.
void TCharacterAttr::SetHotUnderlineColor(TColor c) {
    FHotUnderlineColor = c;
    FUseHotUnderlineColor = true;
    FHotStyleIsActive = true;
}
void TCharacterAttr::SetHotBackgroundColor(TColor c) {
    FHotBackgroundColor = c;
    FUseHotBackgroundColor = true;
    FHotStyleIsActive = true;
}
void TCharacterAttr::SetHotTextColor(TColor c) {
    FHotTextColor = c;
    FUseHotTextColor = true;
    FHotStyleIsActive = true;
}

void TCharacterAttr::SetHotEffect(TRteTextEffect e) {
    FHotEffect = e;
    // Popup and outline overwrite any colour given earlier by SetHotEffectColor. A custom effect
    // colour must therefore be set after SetHotEffect.
    if (e == rteeffPopup)
        FHotEffectColor = clBtnFace;
    else if (e == rteeffOutline)
        FHotEffectColor = 65535;
    // Choosing rteeffNone leaves FHotStyleIsActive as it was; it never turns the hot style off.
    if (e != rteeffNone)
        FHotStyleIsActive = true;
}

void TCharacterAttr::Assign(const TCharacterAttr& s) {
    // Self-assignment returns early. No OnChange fires for the copied values, so listeners learn
    // nothing of an Assign.
    if (&s == this)
        return;
    FBold = s.FBold;
    FItalic = s.FItalic;
    FUnderline = s.FUnderline;
    FStrikeOut = s.FStrikeOut;
    FSuperScript = s.FSuperScript;
    FSubScript = s.FSubScript;
    FHidden = s.FHidden;
    FUseUnderlineColor = s.FUseUnderlineColor;
    FUseTextColor = s.FUseTextColor;
    FUseBackgroundColor = s.FUseBackgroundColor;
    FUnderlineColor = s.FUnderlineColor;
    FTextColor = s.FTextColor;
    FBackgroundColor = s.FBackgroundColor;
    FHotUnderlineColor = s.FHotUnderlineColor;
    FUseHotUnderlineColor = s.FUseHotUnderlineColor;
    FHotBackgroundColor = s.FHotBackgroundColor;
    FUseHotBackgroundColor = s.FUseHotBackgroundColor;
    FHotTextColor = s.FHotTextColor;
    FUseHotTextColor = s.FUseHotTextColor;
    FHotUnderline = s.FHotUnderline;
    FHotStyleIsActive = s.FHotStyleIsActive;
    FAlsoUseForPrintout = s.FAlsoUseForPrintout;
}

} // namespace kx
