// How one special kind of text (insert points, hidden text, hyperlinks, bookmarks, ...) is shown:
// style overrides, colours and the "hot" variant used while the mouse is over the text. The
// document store owns one set per special mark; OnChange reports every change that matters.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/graphics/Color.h"

#include <functional>

namespace kx {

// rteeffPopup and rteeffOutline each make SetHotEffect store a fixed effect colour; rteeffNone
// leaves the colour unchanged.
enum TRteTextEffect : std::uint8_t { rteeffNone, rteeffPopup, rteeffOutline };

// Copy construction and assignment are deleted. Values pass between two existing sets only through
// Assign.
class TCharacterAttr {
public:
    // (marks of the changed set, whether the text must be laid out again)
    using TChangeEvent = std::function<void(TWrtStyles marks, bool needReformat)>;

    // The mark is fixed here: no setter changes it, and every OnChange call reports it.
    explicit TCharacterAttr(TOneWrtStyle mark);
    TCharacterAttr(const TCharacterAttr&) = delete;
    TCharacterAttr& operator=(const TCharacterAttr&) = delete;

    TOneWrtStyle Mark() const { return FMark; }
    // Copies everything but DoubleUnderline, the hot effect with its colour, the mark and the event.
    void Assign(const TCharacterAttr& source);

    TThreeState Bold() const { return FBold; }
    void SetBold(TThreeState v);
    TThreeState Italic() const { return FItalic; }
    void SetItalic(TThreeState v);
    bool DoubleUnderline() const { return FDoubleUnderline; }
    void SetDoubleUnderline(bool v);
    TThreeState Underline() const { return FUnderline; }
    void SetUnderline(TThreeState v);
    TThreeState StrikeOut() const { return FStrikeOut; }
    void SetStrikeOut(TThreeState v);
    TThreeState SuperScript() const { return FSuperScript; }
    void SetSuperScript(TThreeState v);
    TThreeState SubScript() const { return FSubScript; }
    void SetSubScript(TThreeState v);
    bool Hidden() const { return FHidden; }
    void SetHidden(bool v);

    TColor UnderlineColor() const { return FUnderlineColor; }
    void SetUnderlineColor(TColor c);
    TColor TextColor() const { return FTextColor; }
    void SetTextColor(TColor c);
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor c);
    bool UseUnderlineColor() const { return FUseUnderlineColor; }
    void SetUseUnderlineColor(bool v);
    bool UseTextColor() const { return FUseTextColor; }
    void SetUseTextColor(bool v);
    bool UseBackgroundColor() const { return FUseBackgroundColor; }
    void SetUseBackgroundColor(bool v);

    TColor HotUnderlineColor() const { return FHotUnderlineColor; }
    void SetHotUnderlineColor(TColor c);
    bool UseHotUnderlineColor() const { return FUseHotUnderlineColor; }
    // The inline hot setters (use switches, HotUnderline, HotStyleIsActive, AlsoUseForPrintout,
    // HotEffectColor) only store their value. None of them fires OnChange.
    void SetUseHotUnderlineColor(bool v) { FUseHotUnderlineColor = v; }
    TColor HotBackgroundColor() const { return FHotBackgroundColor; }
    void SetHotBackgroundColor(TColor c);
    bool UseHotBackgroundColor() const { return FUseHotBackgroundColor; }
    void SetUseHotBackgroundColor(bool v) { FUseHotBackgroundColor = v; }
    TColor HotTextColor() const { return FHotTextColor; }
    void SetHotTextColor(TColor c);
    bool UseHotTextColor() const { return FUseHotTextColor; }
    void SetUseHotTextColor(bool v) { FUseHotTextColor = v; }
    TThreeState HotUnderline() const { return FHotUnderline; }
    void SetHotUnderline(TThreeState v) { FHotUnderline = v; }
    TRteTextEffect HotEffect() const { return FHotEffect; }
    void SetHotEffect(TRteTextEffect e);
    bool HotStyleIsActive() const { return FHotStyleIsActive; }
    // Passing false turns the hot style off until a hot colour setter, or SetHotEffect with an
    // effect other than rteeffNone, turns it back on.
    void SetHotStyleIsActive(bool v) { FHotStyleIsActive = v; }
    bool AlsoUseForPrintout() const { return FAlsoUseForPrintout; }
    void SetAlsoUseForPrintout(bool v) { FAlsoUseForPrintout = v; }
    TColor HotEffectColor() const { return FHotEffectColor; }
    // Overwritten by SetHotEffect whenever the effect becomes popup or outline.
    void SetHotEffectColor(TColor c) { FHotEffectColor = c; }

    // Optional. It is called synchronously after the new value is stored, so a listener reading
    // this object sees the new state.
    TChangeEvent OnChange;

private:
    void Changed(bool needReformat);
    void SetState(TThreeState& field, TThreeState v, bool needReformat);
    void SetColor(TColor& field, bool& use, TColor c);

    TOneWrtStyle FMark;
    // tsIgnore is the starting state of every three-state style, FHotUnderline included.
    TThreeState FBold = tsIgnore, FItalic = tsIgnore, FUnderline = tsIgnore, FStrikeOut = tsIgnore;
    TThreeState FSuperScript = tsIgnore, FSubScript = tsIgnore, FHotUnderline = tsIgnore;
    bool FDoubleUnderline = false, FHidden = false;
    // Colours start at 0 with their use switches off. The first Set*Color call, even with 0, turns
    // the matching switch on.
    TColor FUnderlineColor = 0, FTextColor = 0, FBackgroundColor = 0;
    bool FUseUnderlineColor = false, FUseTextColor = false, FUseBackgroundColor = false;
    TColor FHotUnderlineColor = 0, FHotBackgroundColor = 0, FHotTextColor = 0, FHotEffectColor = 0;
    bool FUseHotUnderlineColor = false, FUseHotBackgroundColor = false, FUseHotTextColor = false;
    TRteTextEffect FHotEffect = rteeffNone;
    bool FHotStyleIsActive = false;
    // The only flag of the class that starts out true.
    bool FAlsoUseForPrintout = true;
};

} // namespace kx
