// The attribute facade following the cursor: the paragraph update (tab set, ruler, the toolbar's
// paragraph icons and boxes) and the character update (style icons and font boxes), each firing
// the control's event when something visible changed.
#include "richtext/view/control/RteSetModeControl.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/periphery/RteBasicRuler.h"
#include "richtext/view/periphery/RteCustomToolCtrl.h"

namespace kx {

namespace {

// The format of a paragraph record: everything before its lines.
bool SameFormat(const TParagraph& a, const TParagraph& b) {
    return a.IndentFirst == b.IndentFirst && a.IndentLeft == b.IndentLeft && a.IndentRight == b.IndentRight &&
           a.SpaceBefore == b.SpaceBefore && a.SpaceAfter == b.SpaceAfter &&
           a.SpaceBetween == b.SpaceBetween && a.NumberStyle == b.NumberStyle &&
           a.NumberLevel == b.NumberLevel && a.Color == b.Color && a.Shading == b.Shading &&
           a.Align == b.Align && a.Style == b.Style && a.ParID == b.ParID && a.Tabs == b.Tabs &&
           a.Border.Kind == b.Border.Kind && a.Border.Width == b.Border.Width &&
           a.Border.ColorLeft == b.Border.ColorLeft && a.Border.ColorTop == b.Border.ColorTop &&
           a.Border.ColorRight == b.Border.ColorRight && a.Border.ColorBottom == b.Border.ColorBottom &&
           a.Border.Space == b.Border.Space && a.Props == b.Props;
}

// True while the control's component state carries csDestroying; both updates return early then,
// so neither the toolbar nor the events are touched during teardown.
bool Destroying(const TRteCustomRichText* c) {
    return (c->ComponentState() & csDestroying) != 0;
}

} // namespace

// Without a linked control the icon state is simply not passed on.
void TRteSetModeControl::IconCheck(int group, int number, bool checked) {
    if (FControl)
        FControl->UpdateIconCheck(group, number, checked);
}

void TRteSetModeControl::IconEnable(int group, int number, bool enabled) {
    if (FControl)
        FControl->UpdateIcon(group, number, enabled);
}

// Kind numbers the toolbar's boxes; with no toolbar linked nothing is shown.
void TRteSetModeControl::Selection(int kind, const std::string& text, int value) {
    if (FToolBar)
        FToolBar->UpdateSelection(kind, text, value);
}

// ---- the paragraph
// -----------------------------------------------------------------------------------------

void TRteSetModeControl::ParagraphUpdate(TComponent* /*sender*/) {
    if (!FEngine || !FEngine->CPPar || !FControl || Destroying(FControl))
        return;
    TRteRTFTextInput& m = *FEngine;
    TParagraph* cursor = m.CPPar;
    // A copy, so FCurrPar and FShownPar hold values of their own rather than pointing into the
    // engine's record.
    const TParagraph par = *cursor;
    const bool inCell = par.Props.Has(paprIsTable);
    // A full update is forced by ForceUpdate or by moving into or out of a table cell.
    bool forced = FForcePar || inCell != FLastParWasCell;
    // The engine's changed-table flag is cleared here, so it forces exactly one update.
    if (inCell && m.CellTableChanged) {
        forced = true;
        m.CellTableChanged = false;
    }
    // SameFormat ignores ParNumber, so inside a cell moving to another paragraph with an identical
    // format still counts as a change.
    if (!forced && (!inCell || par.ParNumber == FShownPar.ParNumber) &&
        par.Props.Has(paprIsOutline) == FShownPar.Props.Has(paprIsOutline) && SameFormat(par, FShownPar))
        return;

    // Pending changes and cached borders and tabs referred to the previous paragraph; they are
    // dropped, and the flags mark them to be rebuilt.
    FCurrPar = FShownPar = par;
    FPendingPar = TParagraph{};
    FBorders = TRteExtParOptions{};
    FParChanges = TRteChangeParTyp{};
    FBordersValid = false;
    FTabsValid = false;

    // The ruler shows the cursor paragraph's tab stops.
    TTextHeader& h = *m.Header();
    // The header's TabSet follows the paragraph's tabs; in a cell, reaching a different paragraph
    // record repaints the ruler even when the tabs are equal.
    if (par.Tabs != h.TabSet || (inCell && cursor != FCachedCellPar)) {
        h.TabSet = par.Tabs;
        if (FRuler)
            FRuler->Invalidate();
    }
    FCachedCellPar = inCell ? cursor : nullptr;
    FShownTabs = par.Tabs;

    // While the engine prints, the toolbar is left alone.
    if (!m.Printing) {
        UpdateParagraphIcons(inCell);
        Selection(10, std::string(), GetParColor());
        Selection(11, std::string(), int(par.Align));
        Selection(12, GetStyleName(), par.Style);
    }

    if (FRuler && !m.Printing) {
        int x = 0, w = 0;
        // The new position is compared with the ruler's old ParLeft and ParWidth before they are
        // overwritten, so the order of these steps matters.
        m.GetParScreenXW(cursor, x, w);
        if (x != FRuler->ParLeft || w != FRuler->ParWidth || forced)
            FRuler->Invalidate();
        FRuler->ParLeft = x;
        FRuler->ParWidth = w;
        const TParObjectTable* cell = inCell ? TRteRTFText::FindParObjectTable(cursor) : nullptr;
        // Table number 0 is passed outside a cell or when no table object is found.
        FRuler->SetIndent(par.IndentFirst, par.IndentLeft, par.IndentRight, cell ? cell->TableNumber : 0);
        if (cell)
            FRuler->CellWidth = cell->CellWidthShare;
        // A requested repaint is consumed once, and only when a ruler exists and the engine is not
        // printing.
        if (RulerRefreshPending) {
            RulerRefreshPending = false;
            FRuler->Invalidate();
        }
    }

    FForcePar = false;
    // Kept for the comparison on the next call.
    FLastParWasCell = inCell;
    // The event fires last, after the ruler and toolbar hold the new values, with the facade as
    // its argument.
    if (FControl->OnParagraphAttrChange)
        FControl->OnParagraphAttrChange(FControl, this);
}

void TRteSetModeControl::UpdateParagraphIcons(bool inCell) {
    const TParagraph& p = FCurrPar;
    IconCheck(512, 1, p.Align == paralLeft);
    IconCheck(512, 4, p.Align == paralCenter);
    IconCheck(512, 2, p.Align == paralRight);
    IconCheck(512, 3, p.Align == paralBlock);
    IconCheck(1792, 1, p.Props.Has(parIsProtected));
    IconCheck(1792, 2, p.Props.Has(paprKeep));
    const TBorderTypes k = p.Border.Kind;
    const bool on = k.Has(BlEnabled);
    IconCheck(2048, 3, on && k.Has(BlLeft));
    IconCheck(2048, 4, on && k.Has(BlTop));
    IconCheck(2048, 6, on && k.Has(BlRight));
    IconCheck(2048, 5, on && k.Has(BLBottom));
    // Icons 16 and 17 are down only when all four sides are set and borders are enabled.
    const bool box = on && k.Has(BlTop) && k.Has(BLBottom) && k.Has(BlLeft) && k.Has(BlRight);
    IconCheck(2048, 16, box);
    IconCheck(2048, 17, box);
    // Icon 1 is enabled only outside a cell; the listed icons only inside one.
    IconEnable(2048, 1, !inCell);
    for (int icon : {7, 8, 9, 10, 11, 12, 14, 15, 16})
        IconEnable(2048, icon, inCell);
    // Numbered is shown when a number style is set without bullets, or when the level is nonzero;
    // e.g. NumberStyle 0 and NumberLevel 0x12 give level 2, so icon 2 is down.
    const bool bullets = p.NumberStyle != 0 && GetOutlineStyle() == rte_bullet;
    IconCheck(2304, 1, bullets);
    IconCheck(2304, 2, !bullets && (p.NumberStyle != 0 || (p.NumberLevel & 0x0F) != 0));
}

// ---- the writing attribute
// ---------------------------------------------------------------------------------

void TRteSetModeControl::CharUpdate(TComponent* /*sender*/) {
    // The character update also needs the control's window handle.
    if (!FEngine || !FEngine->CPPar || !FControl || Destroying(FControl) || !FControl->HandleAllocated())
        return;
    TRteRTFTextInput& m = *FEngine;
    const TAttr a = m.ActAttr;
    // Runs before the comparison, so the cell-dependent border icons follow the cursor even when
    // the attribute itself is unchanged.
    if (!m.Printing) {
        const bool inCell = m.CPPar->Props.Has(paprIsTable);
        IconEnable(2048, 1, !inCell);
        for (int icon : {7, 8, 9, 10, 11, 12, 14, 15, 16})
            IconEnable(2048, icon, inCell);
    }
    const TAttr& c = FShownAttr;
    // Only these fields are compared; a change in any other attribute field does not trigger an
    // update.
    if (!FForceChar && a.Style == c.Style && a.Size == c.Size && a.Font == c.Font &&
        a.TextColorNo == c.TextColorNo && a.BKColorNo == c.BKColorNo && a.ObjectNo == c.ObjectNo)
        return;
    FCurrAttr = FShownAttr = a;
    FPendingAttr = TAttr{};
    FCharChanges = TAttrWhatSet{};
    if (!m.Printing) {
        UpdateCharIcons();
        Selection(1, GetFontName(), a.Font);
        Selection(2, std::string(), GetSize());
        Selection(3, std::string(), GetColor());
        Selection(4, std::string(), GetBKColor());
    }
    // Set even while printing.
    FControl->HiddenTextState = a.Style.Has(afsHidden);
    FForceChar = false;
    if (FControl->OnCharacterAttrChange)
        FControl->OnCharacterAttrChange(FControl, this);
}

void TRteSetModeControl::UpdateCharIcons() {
    const TWrtStyles s = FCurrAttr.Style;
    // The plain-text icon is down when none of the styles it stands against is set.
    const TWrtStyles marks{afsBold,      afsItalic,    afsHyperLink, afsSuper, afsSub,
                           afsProtected, afsUnderline, afsStrikeOut, afsHidden};
    // A reported selection keeps the plain icon up; e.g. a style of afsSuper alone lifts icon 1
    // and presses icon 7.
    IconCheck(256, 1, !s.Intersects(marks) && !FSelected);
    IconCheck(256, 2, s.Has(afsBold));
    IconCheck(256, 3, s.Has(afsItalic));
    IconCheck(256, 4, s.Has(afsUnderline));
    IconCheck(256, 5, s.Has(afsHyperLink));
    IconCheck(256, 6, s.Has(afsStrikeOut));
    IconCheck(256, 7, s.Has(afsSuper));
    IconCheck(256, 8, s.Has(afsSub));
    IconCheck(256, 9, s.Has(afsHidden));
    IconCheck(256, 11, s.Has(afsProtected));
}

} // namespace kx
