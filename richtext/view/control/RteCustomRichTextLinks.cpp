// The rich-text control's companions: the horizontal and vertical ruler, the toolbar and the
// action list. The links are made by the setters; the focus values bind them to the control that
// took the focus last, so that several controls can share them; the deferred update of the user
// interface keeps the toolbar's icons, the actions and the rulers in step with the text.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/view/control/RteActions.h"
#include "richtext/view/control/RteSetModeControl.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/periphery/RteBasicRuler.h"
#include "richtext/view/periphery/RteCustomToolCtrl.h"

#include "platform/core/Arith.h"

#include <QAbstractScrollArea>

namespace kx {

namespace {

bool Going(const TComponent* c) {
    return (c->ComponentState() & csDestroying) != 0;
}

} // namespace

// ---- links ---------------------------------------------------------------------------------------------

void TRteCustomRichText::LinkRuler(TRteBasicRulerType* ruler, TRteCustomRichText* editor) {
    // The ruler's Editor names the control that linked it last, so that a control going away
    // releases only a ruler that is still its own.
    ruler->Editor = editor;
    ruler->SetRtfEdit(editor);
}

void TRteCustomRichText::ShowIndentOnRuler() {
    TParagraph* p = Memo()->CPPar;
    if (!FRuler || !p)
        return;
    const TParObjectTable* cell = p->Props.Has(paprIsTable) ? TRteRTFText::FindParObjectTable(p) : nullptr;
    FRuler->SetIndent(p->IndentFirst, p->IndentLeft, p->IndentRight, cell ? cell->TableNumber : 0);
}

void TRteCustomRichText::SetRuler(TRteBasicRulerType* ruler) {
    if (FRuler && FRuler != ruler && FRuler != FVRuler)
        FRuler->RemoveFreeNotification(this);
    FRuler = ruler;
    FCurrAttr->SetRuler(ruler);
    if (!ruler || Going(this))
        return;
    TRteRTFTextInput& m = *Memo();
    ruler->FreeNotification(this);
    LinkRuler(ruler, this);
    ruler->Header = m.Header();
    ruler->UpdateIntervall();
    // A table cell's stops are not shown on the ruler.
    TParagraph* p = m.CPPar;
    m.Header()->TabSet = p && !p->Props.Has(paprIsTable) ? p->Tabs : 0;
    SetRulerXOffset();
    ShowIndentOnRuler();
}

void TRteCustomRichText::SetVRuler(TRteBasicRulerType* ruler) {
    if (FVRuler && FVRuler != ruler && FVRuler != FRuler)
        FVRuler->RemoveFreeNotification(this);
    FVRuler = ruler;
    FCurrAttr->SetVRuler(ruler);
    if (!ruler || Going(this))
        return;
    ruler->FreeNotification(this);
    LinkRuler(ruler, this);
    ruler->Header = Memo()->Header();
}

void TRteCustomRichText::SetActionList(TCustomActionList* list) {
    if (FActionList && FActionList != list)
        FActionList->RemoveFreeNotification(this);
    FActionList = list;
    if (list)
        list->FreeNotification(this);
}

void TRteCustomRichText::InvalidateRulers(bool horizontal, bool vertical) {
    if (horizontal && FRuler)
        FRuler->Invalidate();
    if (vertical && FVRuler)
        FVRuler->Invalidate();
}

// ---- the focus values ------------------------------------------------------------------------------------

void TRteCustomRichText::SetFocusValues(bool always) {
    TRteCustomRtfEdit::SetFocusValues(always);
    if (Going(this))
        return;
    TRteRTFTextInput& m = *Memo();
    TTextHeader& h = *m.Header();
    FLastActiveRTFEdit = this;
    FCurrAttr->ForceUpdate();

    if (FActionList && !Going(FActionList))
        for (int i = 0; i < FActionList->ActionCount(); ++i)
            if (auto* a = dynamic_cast<TZERozivBasicCustomAction*>(FActionList->Actions(i)))
                a->SetRtfEdit(this);

    if (FRuler && !Going(FRuler) && m.CPPar) {
        LinkRuler(FRuler, this);
        h.TabSet = m.CPPar->Tabs;
        FRuler->Header = &h;
        FRuler->TextAreaLeft = m.ViewLeft;
        FRuler->PageWidth = MulDiv(h.LayoutWidth, m.ScreenPPI * m.Zooming, 144000);
        int x = 0, w = 0;
        m.GetParScreenXW(m.CPPar, x, w);
        const bool moved = x != FRuler->ParLeft || w != FRuler->ParWidth;
        FRuler->ParLeft = x;
        FRuler->ParWidth = w;
        SetRulerXOffset();
        FRuler->SetResolution(m.ScreenPPI);
        ShowIndentOnRuler();
        FCurrAttr->ParagraphUpdate(this);
        if (RulerRepaintRequested || FCurrAttr->RulerRefreshPending) {
            FRuler->Invalidate();
            RulerRepaintRequested = false;
            FCurrAttr->RulerRefreshPending = false;
        } else if (moved) {
            FRuler->Repaint();
        }
    }

    if (FVRuler && !Going(FVRuler)) {
        FVRuler->Editor = this;
        FVRuler->Header = &h;
        FVRuler->SetResolution(m.ScreenPPI);
        FVRuler->VMark1 = FVRuler->VMark2 = 0;
    }

    if (FToolBar && !Going(FToolBar)) {
        FToolBar->SetRTFedit(this);
        FToolBar->SetFPPaletteEntries(h.ColorTable.data());
    }

    FCurrAttr->CharUpdate(this);
    FCurrAttr->ParagraphUpdate(this);

    // The shared find and replace dialogs report to this control.
    LinkFindDialogs();

    if (m.UNDOKindChanged)
        m.UNDOKindChanged(this, m.GetUndoKind());
}

void TRteCustomRichText::DeleteFocusValues() {
    TRteCustomRtfEdit::DeleteFocusValues();
    for (TRteBasicRulerType* r : {FVRuler, FRuler})
        if (r && r->Editor == this) {
            r->Header = nullptr;
            LinkRuler(r, nullptr);
        }
    if (FToolBar && FToolBar->Editor == this) {
        FToolBar->SetRTFedit(nullptr);
        FToolBar->SetFPPaletteEntries(nullptr);
    }
    // The shared dialogs stop reporting here.
    UnlinkFindDialogs();
}

TPoint TRteCustomRichText::ClientOrigin() const {
    if (TRteEditWindow* w = Window()) {
        const QPoint p = w->viewport()->mapToGlobal(QPoint(0, 0));
        return TPoint{p.x(), p.y()};
    }
    return TPoint{0, 0};
}

void TRteCustomRichText::SetRulerXOffset() {
    if (Going(this))
        return;
    TRteRTFTextInput& m = *Memo();
    if (FRuler) {
        const TPoint control = ClientOrigin();
        const TPoint ruler = FRuler->ClientOrigin();
        FRuler->SetXOffset(control.X - ruler.X + m.TwipToScreen(m.ScrollX) + m.TextLeft);
    }
    if (FVRuler)
        FVRuler->VMark1 = FVRuler->VMark2 = 0;
}

void TRteCustomRichText::UpdateVPosition() {
    if (!FVRuler)
        return;
    TRteRTFTextInput& m = *Memo();
    if (LayoutMode() == rtelayLayout || LayoutMode() == rtelayFullLayout) {
        int top = 0, height = 0;
        GetYHFromPage(false, top, height);
        // The top comes in view pixels already; the page height in the engine's units.
        if (m.TwipsMode)
            height = m.TwipToScreen(height);
        FVRuler->SetVPageStart(top, top + height);
    } else {
        FVRuler->SetVPageStart(0, m.ScreenHeight);
    }
}

// ---- the icons' state ------------------------------------------------------------------------------------

bool TRteCustomRichText::WholeTextSelected() {
    TRteRTFTextInput& m = *Memo();
    if (!m.SelPar1 || !m.SelPar2 || !m.SelLine1)
        return false;
    if (!m.SelLine2) {
        // An end still open is completed to the end of its paragraph.
        m.SelLine2 = m.Get_LastLine(m.SelPar2);
        m.SelPos2 = m.SelLine2 ? m.SelLine2->Len : 0;
        if (!m.SelLine2)
            return false;
    }
    const bool reversed = m.SelReversed;
    TParagraph* firstPar = reversed ? m.SelPar2 : m.SelPar1;
    TLine* firstLine = reversed ? m.SelLine2 : m.SelLine1;
    const int firstPos = reversed ? m.SelPos2 : m.SelPos1;
    TParagraph* lastPar = reversed ? m.SelPar1 : m.SelPar2;
    TLine* lastLine = reversed ? m.SelLine1 : m.SelLine2;
    const int lastPos = reversed ? m.SelPos1 : m.SelPos2;
    return firstPar == m.FirstPar && firstLine == m.FirstPar->FirstLine && firstPos == 0 && !lastPar->Next &&
           lastLine == m.Get_LastLine(lastPar) && lastPos >= lastLine->Len;
}

void TRteCustomRichText::DoEditStateEvent(bool selected, bool canPaste) {
    if (FUpdateCount > 0 || !FCurrAttr)
        return;
    TRteCustomRtfEdit::DoEditStateEvent(selected, canPaste);
    FCurrAttr->SetSelected(selected);
    if (!FToolBar && !FActionList)
        return;
    UpdateIcon(768, 3, canPaste);
    UpdateIcon(768, 2, selected);
    UpdateIcon(768, 5, selected);
    UpdateIcon(768, 1, selected);
    UpdateIconCheck(768, 4, WholeTextSelected());
}

void TRteCustomRichText::UpdateActions() {
    if (!FActionList || Going(FActionList))
        return;
    for (int i = 0; i < FActionList->ActionCount(); ++i)
        if (auto* a = dynamic_cast<TZERozivBasicCustomAction*>(FActionList->Actions(i)))
            a->Update();
}

void TRteCustomRichText::UpdateGUI(int /*kinds*/) {
    if (Going(this))
        return;
    // What the engine asked for since the last update. The flags are taken before the work, so
    // that a change made while the update runs is not lost but asks for an update of its own.
    const int kinds = Memo()->TakeGuiUpdate();
    UpdateIconCheck(1280, 3, AutoZoom() == rteAutoZoomWidth);
    UpdateIconCheck(1280, 4, AutoZoom() == rteAutoZoomFullPage);
    if (kinds & rteGuiCharAttr)
        FCurrAttr->CharUpdate(this);
    if (kinds & rteGuiParAttr)
        FCurrAttr->ParagraphUpdate(this);
    if (kinds & rteGuiRulerOffset)
        SetRulerXOffset();
    if (kinds & rteGuiEditState)
        DoEditState();
    UpdateActions();
    UpdateVPosition();
}

// ---- what a ruler calls ----------------------------------------------------------------------------------

void TRteCustomRichText::FocusFromRuler() {
    if (GetFocused() || !Visible() || !Enabled)
        return;
    try {
        SetFocus();
    } catch (...) {
        // A ruler's call goes on without the focus.
    }
}

void TRteCustomRichText::OnRulerSelection(TComponent* /*sender*/, TRteSelNr& selection,
                                          const std::string& /*text*/, int /*value*/) {
    FocusFromRuler();
    if (FUpdateCount > 0 || !GetFocused())
        return;
    selection = rtetNone;
    Memo()->ShowCursor();
}

void TRteCustomRichText::OnTabChange(TComponent* /*sender*/, int value, TTabSet tabs) {
    FocusFromRuler();
    if (!GetFocused() || !Changing())
        return;
    Memo()->Set_ParTabs(tabs, value != 0);
    Memo()->ShowCursor();
    Changed();
}

} // namespace kx
