/*
 * Implements the rich-text control that sits over the editing engine reached through Memo(). It
 * links an attribute facade, a finder, a toolbar, rulers, an action list and two outside scroll
 * bars to the control, and undoes those links when it is destroyed or when a linked component is
 * removed. Clearing, loading and saving reset the selected object, hand the work to the engine or
 * the base class, then refresh the focus values and report a change. Outside scroll bars drive the
 * text through their actionTriggered signals, and they are refreshed with their signals blocked
 * whenever the base class recomputes its ranges. The global FLastActiveRTFEdit names the control
 * that last took the focus, and is cleared when that control is destroyed.
 */
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/reading/RteTextReader.h"
#include "richtext/model/services/RteTextFinder.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteStyleCollection.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/control/RteActions.h"
#include "richtext/view/control/RteSetModeControl.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/periphery/RteBasicRuler.h"
#include "richtext/view/periphery/RteCustomToolCtrl.h"
#include "richtext/view/periphery/ZERozivEnviroment.h"

#include "platform/core/Stream.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <algorithm>
#include <filesystem>

namespace kx {

// Set in WMSetFocus and reset by the destructor of the control it names. ActiveRTFEdit and
// AssignedActiveRTFEdit fall back to it when they are given null.
TRteCustomRichText* FLastActiveRTFEdit = nullptr;

// Returns the given control, or the last focused one when edit is null. The result can still be
// null.
TRteCustomRichText* ActiveRTFEdit(TRteCustomRichText* edit) {
    return edit ? edit : FLastActiveRTFEdit;
}

bool AssignedActiveRTFEdit(TRteCustomRichText* edit) {
    return edit || FLastActiveRTFEdit;
}

// The control starts with its own finder, and FFinder points at it until SetFinder replaces it.
// The facade is bound to this control and the engine before AttrUpdateHook is set. That hook
// refreshes the facade from the cursor paragraph and the engine's active attribute.
TRteCustomRichText::TRteCustomRichText(TComponent* owner) : TRteCustomRtfEdit(owner) {
    FOwnedFinder = std::make_unique<TRteTextFinder>();
    FFinder = FOwnedFinder.get();
    // The attribute facade takes every writing attribute the control computes.
    FCurrAttr = std::make_unique<TRteSetModeControl>();
    FCurrAttr->SetControl(this);
    FCurrAttr->SetEngine(Memo());
    AttrUpdateHook = [this] { FCurrAttr->QuickUpdate(Memo()->CPPar, &Memo()->ActAttr); };
    Memo()->Inserting = true;
    // The environment component, when present, gets AfterCreate only after the facade and the hook
    // are in place.
    if (FZERozivEnviroment && FZERozivEnviroment->AfterCreate)
        FZERozivEnviroment->AfterCreate(FZERozivEnviroment, this);
}

TRteCustomRichText::~TRteCustomRichText() {
    // Nothing this teardown does fires the control's events or links it again.
    Destroying();
    // The global must not keep naming a destroyed control, or ActiveRTFEdit would return it.
    if (FLastActiveRTFEdit == this)
        FLastActiveRTFEdit = nullptr;
    DeleteFocusValues();
    // The hook captures this. Clearing it before the facade loses its control keeps later engine
    // calls from reaching this control through the facade.
    AttrUpdateHook = nullptr;
    FCurrAttr->SetControl(nullptr);
    // The rulers forget this control's header (a ruler that shows another control's keeps that).
    for (TRteBasicRulerType* r : {FRuler, FVRuler})
        if (r) {
            if (r->Header == Memo()->Header())
                r->Header = nullptr;
            // Without this the ruler would still hold a free notification aimed at the destroyed
            // control.
            r->RemoveFreeNotification(this);
        }
    FRuler = FVRuler = nullptr;
    FCurrAttr->SetRuler(nullptr);
    FCurrAttr->SetVRuler(nullptr);
    SetActionList(nullptr);
    if (FToolBar) {
        FToolBar->RemoveFreeNotification(this);
        // UseCount counts the controls linked to the toolbar, and SetToolBar adds one per link, so
        // the count is taken back here.
        --FToolBar->UseCount;
        // Only a toolbar whose editor is this control is detached. A shared toolbar showing
        // another control keeps its editor and palette.
        if (FToolBar->Editor == this) {
            FToolBar->SetRTFedit(nullptr);
            FToolBar->SetFPPaletteEntries(nullptr);
        }
    }
    // With null, SetFinder frees an owned finder and leaves FFinder null.
    SetFinder(nullptr);
    UnlinkFindDialogs();
    // This disconnects the actionTriggered lambdas, which capture this. The QPointer tests false
    // when the bar is already gone.
    if (FExternV)
        FExternV->disconnect(this);
    if (FExternH)
        FExternH->disconnect(this);
}

// Acts only on removals. Each link that names the removed component becomes null, and the facade
// is told for the toolbar and the rulers, so no link keeps a pointer to a freed component.
void TRteCustomRichText::Notification(TComponent* component, TOperation operation) {
    TRteCustomRtfEdit::Notification(component, operation);
    if (operation != opRemove || !component)
        return;
    // The scroll bars outside the control are guarded pointers and let go by themselves.
    if (RteStyleCollection() && dynamic_cast<TRteCustomStyleCollection*>(component) == RteStyleCollection())
        SetStyleCollection(nullptr);
    if (component == FToolBar) {
        FToolBar = nullptr;
        FCurrAttr->SetToolBar(nullptr);
    }
    if (component == FActionList)
        SetActionList(nullptr);
    if (component == FRuler) {
        FRuler = nullptr;
        FCurrAttr->SetRuler(nullptr);
    }
    if (component == FVRuler) {
        FVRuler = nullptr;
        FCurrAttr->SetVRuler(nullptr);
    }
}

// ---- the attribute facade and the toolbar's icons --------------------------------------------------------

void TRteCustomRichText::SetCurrAttr(TRteSetModeControl* source) {
    // Copies the source's values into the owned facade. Null is ignored, and so is the facade
    // itself, which avoids assigning the object to itself.
    if (source && source != FCurrAttr.get())
        FCurrAttr->Assign(*source);
}

// Swapping toolbars keeps UseCount balanced: the old toolbar loses its count and free notification
// before the new one gains both.
void TRteCustomRichText::SetToolBar(TRteCustomToolCtrl* toolbar) {
    if (toolbar == FToolBar)
        return;
    if (FToolBar) {
        --FToolBar->UseCount;
        FToolBar->RemoveFreeNotification(this);
    }
    FToolBar = toolbar;
    FCurrAttr->SetToolBar(toolbar);
    // While this control is being destroyed the toolbar is stored but not linked, so no count or
    // notification is left behind.
    if (toolbar && !(ComponentState() & csDestroying)) {
        toolbar->FreeNotification(this);
        toolbar->SetRTFedit(this);
        ++toolbar->UseCount;
    }
}

void TRteCustomRichText::UpdateIcon(int group, int number, bool enabled) {
    // The mask is picked by group / 256, e.g. group 2048 uses mask 8. A group of 4096 or more
    // returns at once, and the toolbar is not told.
    const std::size_t g = std::size_t(group / 256);
    if (g >= DisabledIcons.size())
        return;
    // A number of 0 or less sets the whole mask to 0 when enabled or 0xFFFF when not. Numbers 1 to
    // 31 change the bit TabsRef gives, and 32 or more leave the mask unchanged but still reach the
    // toolbar.
    if (number <= 0)
        DisabledIcons[g] = enabled ? 0 : 0xFFFF;
    else if (number < 32 && enabled)
        DisabledIcons[g] &= ~std::uint32_t(TabsRef[number]);
    else if (number < 32)
        DisabledIcons[g] |= std::uint32_t(TabsRef[number]);
    if (FToolBar)
        FToolBar->EnableIcon(0, group, number, enabled);
}

// The toolbar is told first, for any group. The local checked mask changes only for a group below
// 4096 and a number from 0 to 31. The given state is returned as it came.
bool TRteCustomRichText::UpdateIconCheck(int group, int number, bool checked) {
    if (FToolBar) {
        if (checked)
            FToolBar->SelectIcon(0, group, number);
        else
            FToolBar->DeselectIcon(0, group, number);
    }
    const std::size_t g = std::size_t(group / 256);
    if (g < CheckedIcons.size() && number >= 0 && number < 32) {
        if (checked)
            CheckedIcons[g] |= std::uint32_t(TabsRef[number]);
        else
            CheckedIcons[g] &= ~std::uint32_t(TabsRef[number]);
    }
    return checked;
}

void TRteCustomRichText::SetFinder(TRteTextFinder* finder) {
    if (finder && finder == FFinder)
        return; // already installed: freeing it first would install a freed finder
    // Any owned finder is freed here, so a finder passed in is never owned and a later call cannot
    // free it.
    FOwnedFinder.reset();
    FFinder = finder;
}

// ---- the document's life cycle
// ---------------------------------------------------------------------------------

void TRteCustomRichText::Clear() {
    // The cursor and the selected object are reset before the base class clears the text, so
    // neither is left pointing into the cleared content.
    TRteRTFTextInput& m = *Memo();
    SetCPPosition(0);
    m.SelectedTextObj = nullptr;
    TRteCustomRtfEdit::Clear();
    m.UpdatePageInfo(true);
    // The name is emptied before the template loads. When a template file exists, LoadFromFile
    // records its path as the last file name unless the control is saving to a string.
    SetLastFilename("");
    LoadTemplate();
    if (FZERozivEnviroment && FZERozivEnviroment->OnClear)
        FZERozivEnviroment->OnClear(FZERozivEnviroment, this);
    m.ShowCursor();
    m.UpdateGUI(255);
    if (GetFocused())
        SetFocusValues(false);
    Changed();
    // A cleared control is not modified, and that reset is not reported.
    ResetModified();
}

// An empty name loads nothing. So does a path that is not a regular file, including one whose
// status cannot be read, since the error_code overload reports that instead of throwing.
// LoadFromFile can still throw for a template that fails to load.
void TRteCustomRichText::LoadTemplate() {
    if (TemplateFileName.empty())
        return;
    std::error_code ec;
    if (std::filesystem::is_regular_file(TemplateFileName, ec))
        LoadFromFile(TemplateFileName);
}

// After the load the focus values are refreshed and the vertical range is recomputed. The
// recomputed range also reaches an outside vertical bar.
void TRteCustomRichText::LoadFromStream(TStream& stream) {
    Memo()->SelectedTextObj = nullptr;
    TRteCustomRtfEdit::LoadFromStream(stream);
    SetFocusValues(false);
    Changed();
    DoSetVScrollRange();
}

void TRteCustomRichText::LoadFromStreamWithReader(TStream& stream, TRteCustomTextReader* reader) {
    TRteRTFTextInput& m = *Memo();
    m.SelectedTextObj = nullptr;
    m.LoadFromStreamWithReader(&stream, reader);
    GetCharAttr();
    Changed();
    SetFocusValues(false);
}

bool TRteCustomRichText::LoadFlowTextFromStream(TStream& stream) {
    TRteRTFTextInput& m = *Memo();
    m.SelectedTextObj = nullptr;
    // When present, the shadow edit box takes the engine's state before the new text replaces it.
    if (m.EditBoxShadow)
        m.EditBoxShadow->Assign(&m);
    TRteCustomRtfEdit::LoadFromStream(stream);
    Changed();
    m.RequestSizeTest();
    // The result is the engine's size test, run right after the test is requested.
    return m.TestNowTextSize();
}

void TRteCustomRichText::LoadFromFile(const std::string& name) {
    TRteRTFTextInput& m = *Memo();
    m.SelectedTextObj = nullptr;
    m.LoadFromFile(name);
    // LastError is read at once, before the refresh steps below run. The exception is raised only
    // after the name, attributes, cursor and focus values are updated, so the control is
    // consistent even after a failed load. E.g. error 3 on a.rtf gives "The file a.rtf could not
    // be loaded (error 3)".
    const std::uint8_t error = m.LastError;
    // While saving to a string, the last file name stays as it was.
    if (!SavingToString())
        SetLastFilename(name);
    GetCharAttr();
    m.ShowCursor();
    m.Set_TopOffset(nullptr);
    SetFocusValues(false);
    Changed();
    if (error != 0)
        throw ERteLoadError("The file " + name + " could not be loaded (error " + std::to_string(error) +
                            ")");
}

void TRteCustomRichText::SaveToFile(const std::string& name) {
    Memo()->SaveToFile(name);
    if (!SavingToString())
        SetLastFilename(name);
}

void TRteCustomRichText::SaveSelectionToStream(TStream& stream) {
    TRteRTFTextInput& m = *Memo();
    // Without both ends of a selection, nothing is written to the stream.
    if (!m.SelPar1 || !m.SelPar2)
        return;
    m.SaveSelectionToStream(stream);
}

void TRteCustomRichText::SaveSelectionToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer) {
    TRteRTFTextInput& m = *Memo();
    if (!m.SelPar1 || !m.SelPar2)
        return;
    m.SaveSelectionToStreamWithWriter(stream, writer);
}

void TRteCustomRichText::SaveToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer) {
    Memo()->SaveToStreamWithWriter(stream, writer);
}

void TRteCustomRichText::Loaded() {
    TRteCustomRtfEdit::Loaded();
    // Passing the stored ruler to SetRuler again runs its linking once loading is done.
    // ResetModified comes last, so loading does not leave the control marked modified.
    if (FRuler)
        SetRuler(FRuler);
    if (FZERozivEnviroment && FZERozivEnviroment->OnLoaded)
        FZERozivEnviroment->OnLoaded(FZERozivEnviroment, this);
    ResetModified();
}

std::string TRteCustomRichText::GetLastFilename() const {
    return Memo()->LastFileName;
}

void TRteCustomRichText::SetLastFilename(const std::string& name) {
    TRteRTFTextInput& m = *Memo();
    m.LastFileName = name;
    // Both the file-name and path-name status entries are refreshed. OnChangeLastFilename fires on
    // every call, even when the name is unchanged.
    m.UpdateStatus(stFileName);
    m.UpdateStatus(stPathName);
    if (OnChangeLastFilename)
        OnChangeLastFilename(this);
}

void TRteCustomRichText::Set_PageSize(int left, int right, int top, int bottom, int width, int height) {
    // When Changing() refuses, nothing changes.
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    {
        // Painting is held until the block ends, so the new size, the reformat and the ruler
        // invalidation appear together.
        TValueScope<bool> hold(m.PaintHold, true);
        m.Set_PageSize(left, right, top, bottom, width, height);
        if (!WordWrap())
            m.ReformatAll();
        InvalidateRulers(true, true);
    }
    // The top offset, the repaint and the cursor come after PaintHold is released, so the repaint
    // is not held back.
    m.Set_TopOffset(nullptr);
    Repaint();
    ShowCursor();
    Changed();
}

void TRteCustomRichText::SetZooming(int value) {
    // An unchanged value returns early and skips refreshing the focus values and the rulers.
    if (value == Zooming())
        return;
    TRteCustomRtfEdit::SetZooming(value);
    SetFocusValues(false);
    Memo()->SetTopOffset();
    InvalidateRulers(true, true);
}

void TRteCustomRichText::SetResizing(int value) {
    if (value == Resizing())
        return;
    TRteCustomRtfEdit::SetResizing(value);
    SetFocusValues(false);
}

void TRteCustomRichText::SetFitToWindowHorz(bool on) {
    // The current state is read back through WordWrap(), and an unchanged state does nothing.
    if (on == WordWrap())
        return;
    TRteCustomRtfEdit::SetFitToWindowHorz(on);
    InvalidateRulers(true, false);
}

void TRteCustomRichText::ResizeWin() {
    TRteCustomRtfEdit::ResizeWin();
    // Only a control in design mode or one with the focus refreshes the shared rulers and toolbar,
    // since those show the focused control.
    if (Designing() || GetFocused()) {
        SetFocusValues(false);
        SetRulerXOffset();
    }
}

// ---- scroll bars outside the control
// -------------------------------------------------------------------------

namespace {
// The scroll code of a bar's action, as the scroll messages carry it; -1 for none.
int CodeOfAction(int action) {
    // Maps Qt slider actions to scroll codes, e.g. SliderPageStepAdd gives SB_PAGEDOWN.
    // SliderNoAction and any other action give -1, which the bar handlers ignore.
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return -1;
    }
}
} // namespace

// An earlier bar is disconnected first, so only one bar drives VNowScroll.
void TRteCustomRichText::SetVScroll(QScrollBar* bar) {
    if (FExternV)
        FExternV->disconnect(this);
    FExternV = bar;
    if (!bar)
        return;
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
        const int code = CodeOfAction(action);
        // When actionTriggered fires, Qt has already moved sliderPosition for the action, so a
        // drag passes the dragged position.
        if (code >= 0)
            VNowScroll(code, bar->sliderPosition());
    });
    // The placeholder range and value are set with signals blocked, so the setup scrolls nothing.
    // DoSetVScrollRange sets the real range later.
    const QSignalBlocker block(bar);
    bar->setRange(0, 10000);
    bar->setValue(0);
}

void TRteCustomRichText::SetHScroll(QScrollBar* bar) {
    if (FExternH)
        FExternH->disconnect(this);
    FExternH = bar;
    if (!bar)
        return;
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
        const int code = CodeOfAction(action);
        if (code >= 0)
            HNowScroll(code, bar->sliderPosition());
    });
    const QSignalBlocker block(bar);
    bar->setRange(0, 10000);
    bar->setValue(0);
}

void TRteCustomRichText::VNowScroll(int code, int position) {
    TRteRTFTextInput& m = *Memo();
    // A bar step is 2^VScrollShift twips. Position 100 with shift 4 is 1600 twips, which outside
    // twips mode at 96 PPI becomes 1600 * 96 / 1440 = 106 pixels. The long long math keeps large
    // positions from overflowing before the scaling.
    const long long twips = static_cast<long long>(position) << VScrollShift();
    m.VNowScroll(TScrollCode(code), m.TwipsMode ? int(twips) : int(twips * m.ScreenPPI / 1440));
    // The vertical ruler follows the new position.
    UpdateVPosition();
}

void TRteCustomRichText::HNowScroll(int code, int position) {
    TRteRTFTextInput& m = *Memo();
    m.HNowScroll(TScrollCode(code), m.ScreenToTwip(position));
}

bool TRteCustomRichText::DoSetHScrollRange() {
    // Until the window handle exists nothing is computed and false is returned.
    if (!HandleAllocated())
        return false;
    const bool result = TRteCustomRtfEdit::DoSetHScrollRange();
    // A negative range leaves the outside bar as it is. Otherwise the bar gets the range, a step
    // of 16, a page equal to the logical width in pixels (at least 1) and the position. Signals
    // are blocked, so this does not feed back into HNowScroll.
    if (FExternH && HScrollRange() >= 0) {
        try {
            const QSignalBlocker block(FExternH.data());
            FExternH->setMaximum(HScrollRange());
            FExternH->setSingleStep(16);
            FExternH->setPageStep(std::max(Memo()->TwipToScreen(Memo()->LogWidth), 1));
            FExternH->setValue(HScrollPos());
            FExternH->update();
        } catch (...) {
            // A bar outside the control never stops the control.
        }
    }
    return result;
}

bool TRteCustomRichText::DoSetVScrollRange() {
    if (!HandleAllocated())
        return false;
    const bool result = TRteCustomRtfEdit::DoSetVScrollRange();
    if (FExternV && VScrollRange() >= 0) {
        try {
            const QSignalBlocker block(FExternV.data());
            FExternV->setMaximum(VScrollRange());
            // The single step is a sixteenth of the page and at least 1, e.g. a page of 800 steps
            // by 50. The value is capped at the range.
            FExternV->setSingleStep(std::max(VScrollPage() / 16, 1));
            FExternV->setPageStep(VScrollPage());
            FExternV->setValue(std::min(VScrollPos(), VScrollRange()));
        } catch (...) {
            // A bar outside the control never stops the control.
        }
    }
    return result;
}

// ---- messages and keys -----------------------------------------------------------------------------------

void TRteCustomRichText::WMSetFocus() {
    TRteCustomRtfEdit::WMSetFocus();
    // A control being destroyed never becomes the last active control, so the global is not left
    // naming it.
    if (!(ComponentState() & csDestroying)) {
        FLastActiveRTFEdit = this;
        SetFocusValues(false);
    }
}

void TRteCustomRichText::WMMove() {
    if (Designing() || GetFocused()) {
        SetFocusValues(false);
        SetRulerXOffset();
    }
}

void TRteCustomRichText::WMVScroll(int code, int position) {
    TRteCustomRtfEdit::WMVScroll(code, position);
    UpdateVPosition();
}

void TRteCustomRichText::WMUpdateRequest() {
    TRteCustomRtfEdit::WMUpdateRequest();
    // The deferred update of the user interface: UpdateGUI takes what the engine asked for.
    UpdateGUI(Memo()->PendingGuiFlags);
}

void TRteCustomRichText::KeyDown(int& key, TShiftState shift) {
    constexpr int VK_TAB = 9;
    TRteRTFTextInput& m = *Memo();
    TParagraph* p = m.CPPar;
    // A row is added only for a plain Tab with rteAutoInsertRow set, when the cursor paragraph is
    // a row's last cell (right but not left) and the next paragraph is missing or outside a table,
    // which is the table's last row.
    if (m.EditOptions.Has(rteAutoInsertRow) && key == VK_TAB && (shift & (ssShift | ssCtrl | ssAlt)) == 0 &&
        p && p->Props.Has(paprIsRightPar) && !p->Props.Has(paprIsLeftPar) &&
        (!p->Next || !p->Next->Props.Has(paprIsTable))) {
        // The key is zeroed, so the base class does not handle this Tab as well.
        key = 0;
        if (InsertRow()) {
            // The row that was the last one loses its bottom border: the new row continues it.
            // The cursor stands in the new row; the cells before it are the old row's.
            for (TParagraph* c = m.CPPar ? m.CPPar->Prev : nullptr; c && c->Props.Has(paprIsTable);
                 c = c->Prev) {
                // Walks back from the paragraph before the cursor, clearing bottom borders. It
                // stops after the first cell that is not a right cell, or at a paragraph outside a
                // table.
                c->Border.Kind.Exclude(BLBottom);
                if (!c->Props.Has(paprIsRightPar))
                    break;
            }
            // Borders changed outside the cursor's row, so the whole text is reformatted and
            // repainted.
            m.ReformatAll();
            m.RePaint();
        }
    }
    TRteCustomRtfEdit::KeyDown(key, shift);
}

void TRteCustomRichText::ProcessEvents() {
    // FForwardOnly is held true for the duration of processEvents.
    TValueScope<bool> forward(FForwardOnly, true);
    QCoreApplication::processEvents();
}

// ---- paragraph and line access ---------------------------------------------------------------------------

TParagraph* TRteCustomRichText::GetFirstPar() const {
    return Memo()->FirstPar;
}
TParagraph* TRteCustomRichText::GetActivePar() const {
    return Memo()->CPPar;
}

void TRteCustomRichText::SetActivePar(TParagraph* par) {
    TRteRTFTextInput& m = *Memo();
    // Null selects the first paragraph, and an empty document leaves the cursor as it was. The
    // cursor goes to column 0 of the paragraph's first line.
    if (!par)
        par = m.FirstPar;
    if (!par)
        return;
    m.CPPar = par;
    m.CPLine = par->FirstLine;
    m.CPPos = 0;
}

TLine* TRteCustomRichText::GetActiveLine() const {
    return Memo()->CPLine;
}

void TRteCustomRichText::SetActiveLine(TLine* line) {
    TRteRTFTextInput& m = *Memo();
    if (!m.FirstPar)
        return;
    // A null line goes to the first paragraph's first line and keeps the column. A line the walk
    // finds keeps the column clipped to its length, so column 12 on a 5-character line becomes 5.
    // A line not in the document changes nothing.
    if (!line) {
        m.CPPar = m.FirstPar;
        m.CPLine = m.FirstPar->FirstLine;
        return;
    }
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            if (l == line) {
                m.CPPar = p;
                m.CPLine = l;
                m.CPPos = std::min(m.CPPos, int(l->Len));
                return;
            }
}

int TRteCustomRichText::GetCPParNr() {
    TParagraph* p = Memo()->CPPar;
    // Moves back to the first cell of the cursor's row, then counts every paragraph from there to
    // the start that is not a right cell. For A followed by a row of cells L and R with the cursor
    // on R, it walks back to L and counts L and A, giving 2.
    while (p && p->Props.Has(paprIsRightPar) && p->Prev)
        p = p->Prev;
    int n = 0;
    for (; p; p = p->Prev)
        if (!p->Props.Has(paprIsRightPar))
            ++n;
    return n;
}

void TRteCustomRichText::SetCPParNr(int n) {
    TParagraph* p = Memo()->FirstPar;
    // Walks forward, counting down only on paragraphs that are not right cells. A large n stops at
    // the last paragraph, and n of 1 or less stays on the first.
    while (p && p->Next && n > 1) {
        p = p->Next;
        if (!p->Props.Has(paprIsRightPar))
            --n;
    }
    SetActivePar(p);
    ShowCursor();
}

bool TRteCustomRichText::Eof() const {
    return Memo()->Eof();
}
bool TRteCustomRichText::Bof() const {
    return Memo()->Bof();
}
int TRteCustomRichText::TextBounds(TRect& rect) {
    return Memo()->GetTextBounds(rect);
}

void TRteCustomRichText::GetLineYH(TParagraph* par, TLine* line, int& top, int& height, int& offset) {
    TRteRTFTextInput& m = *Memo();
    top = height = 0;
    // The offset is always set. With neither a line nor a paragraph with lines, top and height
    // stay 0. For a paragraph, line heights are summed in twips and converted once.
    offset = m.TwipToScreen(m.ScrollY);
    if (line) {
        top = m.TwipToScreen(line->Y);
        height = m.TwipToScreen(line->Height);
    } else if (par && par->FirstLine) {
        top = m.TwipToScreen(par->FirstLine->Y);
        int h = 0;
        for (TLine* l = par->FirstLine; l; l = l->Next)
            h += l->Height;
        height = m.TwipToScreen(h);
    }
}

void TRteCustomRichText::ScrollToPosition(int pos, int x, int y) {
    TRteRTFTextInput& m = *Memo();
    // A negative position counts as 0. ScrollY puts the cursor line y pixels below the top and
    // never goes below 0. ScrollX is x in twips less the cursor's x, never above 0.
    m.SetCPPosition(std::max(pos, 0));
    if (!m.CPPar || !m.CPLine)
        return;
    m.ScrollY = std::max(m.CPLine->Y - m.ScreenToTwip(y), 0);
    m.ScrollX = std::min(m.ScreenToTwip(x) - m.Get_lX_from_Cp(m.CPPar, m.CPLine, m.CPPos), 0);
    Repaint();
}

void TRteCustomRichText::SkipEmptyLines() {
    TRteRTFTextInput& m = *Memo();
    // Steps past paragraphs made of one empty line, but never past the last paragraph.
    while (m.CPPar && m.CPPar->Next && m.CPPar->FirstLine && !m.CPPar->FirstLine->Next &&
           m.CPPar->FirstLine->Len == 0) {
        m.CPPar = m.CPPar->Next;
        m.CPLine = m.CPPar->FirstLine;
        m.CPPos = 0;
    }
}

void TRteCustomRichText::DeleteLeadingSpace() {
    TRteRTFTextInput& m = *Memo();
    const int remembered = m.GetCpPosition();
    // Counts the characters with codes up to 32 from the start, plus one for each paragraph end
    // passed while all is blank (the last paragraph's end is not counted), then deletes that many
    // as a selection.
    BeginUpdate();
    struct TEnd {
        TRteCustomRichText& C;
        int& Position;
        // The guard ends the update and places the cursor on every exit, including the early
        // return and an exception.
        ~TEnd() {
            C.Memo()->SetCPPosition(std::max(Position, 0));
            C.EndUpdate();
        }
    };
    int position = remembered;
    // position is held by reference, so the guard applies the value set last, e.g. a cursor at 10
    // with 4 leading blanks ends at 6.
    TEnd end{*this, position};
    int count = 0;
    bool blank = true;
    for (TParagraph* p = m.FirstPar; p && blank; p = p->Next) {
        for (TLine* l = p->FirstLine; l && blank; l = l->Next)
            for (int i = 0; i < l->Len && blank; ++i)
                if (l->Chars[std::size_t(i)] <= 32)
                    ++count;
                else
                    blank = false;
        if (blank && p->Next)
            ++count; // the paragraph's end
    }
    // With nothing to remove, the guard puts the cursor back where it was.
    if (count == 0)
        return;
    m.SetSelPosLen(0, count);
    ClearSelection();
    // A cursor among the removed characters goes to the start, never before it.
    position = remembered >= count ? remembered - count : 0;
}

} // namespace kx
