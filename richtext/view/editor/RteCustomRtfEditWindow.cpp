// The editor control's window side: making and losing its window, the window messages, painting
// through the engine, keeping the engine's view in step with the window's size, zoom, the update
// and screen-lock brackets, and the scroll bars.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/input/RteObjectEnv.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace kx {

// Never set in this program: while true, scroll messages are ignored and no change is allowed.
bool Rte_Global_Disable = false;

namespace {
// Whether the process has asked for the printer's metrics once.
bool PrinterQueried = false;
} // namespace

// ---- the window ---------------------------------------------------------------------------------------

void TRteCustomRtfEdit::SetParentWidget(QWidget* parent) {
    // The window keeps the stored geometry after reparenting and is shown only when it also has a
    // parent.
    FParentWidget = parent;
    if (FWindow) {
        FWindow->setParent(parent);
        FWindow->setGeometry(FLeft, FTop, FWidth, FHeight);
        FWindow->setVisible(FVisible && parent);
    }
}

void TRteCustomRtfEdit::SetBounds(int left, int top, int width, int height) {
    FLeft = left;
    FTop = top;
    // Negative sizes clamp to 0; CreateWnd uses these stored bounds.
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    if (FWindow)
        FWindow->setGeometry(FLeft, FTop, FWidth, FHeight);
}

TCreateParams TRteCustomRtfEdit::CreateParams() const {
    TCreateParams p;
    p.Transparent = FTransparent;
    p.AcceptFiles = AcceptFiles;
    p.ClipChildren = true;
    p.TabStop = TabStop;
    // Only bsSingle gives a frame.
    p.Border = FBorderStyle == bsSingle;
    return p;
}

void TRteCustomRtfEdit::HandleNeeded() {
    if (!FWindow)
        CreateWnd();
}

// Without a window nothing is rebuilt: the settings that call this are only stored until
// CreateWnd.
void TRteCustomRtfEdit::RecreateWnd() {
    if (!FWindow)
        return;
    DestroyWnd();
    CreateWnd();
}

void TRteCustomRtfEdit::CreateWnd() {
    if (FWindow)
        return;
    const TCreateParams params = CreateParams();
    TRteEditWindow* w = new TRteEditWindow(this, FParentWidget);
    FWindow = w;
    w->setFrameShape(params.Border ? QFrame::Box : QFrame::NoFrame);
    w->setFocusPolicy(params.TabStop ? Qt::StrongFocus : Qt::ClickFocus);
    w->setAcceptDrops(params.AcceptFiles);
    w->viewport()->setAcceptDrops(params.AcceptFiles);
    w->viewport()->setAutoFillBackground(!params.Transparent);
    w->setAttribute(Qt::WA_TranslucentBackground, params.Transparent);
    // Qt's bar policy is off; DoSetVScrollRange and DoSetHScrollRange show and size the bars
    // through ShowBar and SetBar.
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setGeometry(FLeft, FTop, FWidth, FHeight);
    FVScrollShown = false;
    FZoomUpdatePending = false;
    PrimaryMouseButton = mbLeft;

    TRteRTFTextInput& m = *Memo();
    // The printer is asked at most once per process, and only for WYSIWYG outside design time;
    // PrinterQueried is set before the try, so a failure is not retried.
    if (!PrinterQueried && FWYSIWYG && !Designing()) {
        PrinterQueried = true;
        try {
            RtePrinterOpen();
        } catch (...) {
            // No printer metrics: the view measures on the screen.
        }
    }
    // Without a printer device the engine measures on the screen; FWYSIWYG itself is left as it
    // is.
    if (!RtePrinterHDC)
        m.WYSIWYG = false;
    // Canvas and host are attached before any size, clip or layout call below uses them.
    m.SetCanvas(&w->Canvas());
    m.SetHost(w);
    if (FCaretDisabled && Caret())
        Caret()->SetDisabled(true);
    m.SetScreenHeight(ClientHeight());
    m.SetScreenWidth(ClientWidth());
    // A page without a width takes the window's.
    if (m.Header()->LayoutWidth <= 0)
        m.Header()->SetPageWidth(MulDiv(ClientWidth(), 1440, std::max(m.ScreenPPI, 1)));
    m.ClipRect = TRect{0, 0, ClientWidth(), ClientHeight()};
    m.UpdateClipRect();
    m.SetPaintMode(FWndPaintMode);
    // Under a screen lock only the saved value changes, so UnLockScreen turns output on
    // afterwards.
    if (FLockCount > 0)
        FLockNoOutput = false;
    else
        m.NoOutput = false;
    m.UpdateEditBoxMode();
    // The writing attribute of an empty cursor takes the first character's.
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        TLine* l = p->FirstLine;
        while (l && l->Len == 0)
            l = l->Next;
        if (l) {
            if (l->HasAttrs())
                m.ActAttr = l->Attrs[0];
            break;
        }
    }
    // Plain text gets its font cache and global attribute reset before a full relayout.
    if (MemoryFormat() == fmPlainText) {
        m.ClearFontCache();
        m.SetGlobalVar(m.ActAttr);
        m.ReformatAll();
    }
    UpdateBackground();
    DoSetVScrollRange();
    if (FParentWidget)
        w->setVisible(FVisible);
    if (OnWorkOnTextChanged)
        OnWorkOnTextChanged(this);
}

void TRteCustomRtfEdit::DestroyWnd() {
    TRteRTFTextInput& m = *Memo();
    // The paint mode is reset to prWait alone; SetFastMode clears prWait only while a window
    // exists.
    m.PaintMode = TRtePaintMode{prWait};
    m.SetHost(nullptr);
    m.SetCanvas(nullptr);
    if (FLockCount > 0)
        FLockNoOutput = true;
    else
        m.NoOutput = true;
    // The sizing frame outlives the window it was shown on.
    if (FTextObjects)
        FTextObjects->DetachFrame();
    // The window is deleted through its raw pointer and then the member is cleared.
    delete FWindow.data();
    FWindow = nullptr;
}

// Without a window the client sizes are 0.
int TRteCustomRtfEdit::ClientWidth() const {
    return FWindow ? FWindow->viewport()->width() : 0;
}
int TRteCustomRtfEdit::ClientHeight() const {
    return FWindow ? FWindow->viewport()->height() : 0;
}
TCanvas* TRteCustomRtfEdit::ControlCanvas() {
    return FWindow ? &FWindow->Canvas() : nullptr;
}

bool TRteCustomRtfEdit::GetFocused() const {
    return FWindow && FWindow->hasFocus();
}

void TRteCustomRtfEdit::SetFocus() {
    if (FWindow)
        FWindow->setFocus();
}

// ---- update brackets and refreshing ----------------------------------------------------------------------

int TRteCustomRtfEdit::SetFastMode(bool on) {
    TRteRTFTextInput& m = *Memo();
    if (on) {
        // Only the outermost call saves the engine's layout lock and suspend; every call returns
        // the new depth.
        if (FUpdateCount++ == 0) {
            FLockBeforeUpdate = m.LayoutLocked;
            FSuspendedBeforeUpdate = m.LayoutSuspended;
        }
        m.FastMode = true;
        m.PaintMode.Include(prWait);
        m.LayoutLocked = true;
        m.LayoutSuspended = true;
        return FUpdateCount;
    }
    // A closing call without an open bracket changes nothing.
    if (FUpdateCount <= 0)
        return FUpdateCount;
    if (--FUpdateCount > 0)
        return FUpdateCount;
    m.FastMode = false;
    if (FWindow)
        m.PaintMode.Exclude(prWait);
    m.LayoutLocked = FLockBeforeUpdate;
    m.LayoutSuspended = FSuspendedBeforeUpdate;
    // Closing the outermost bracket restores the saved layout state, recomputes the writing
    // attribute and refreshes; e.g. on, on, off returns 1 and restores nothing.
    GetCharAttr();
    Refresh();
    return FUpdateCount;
}

void TRteCustomRtfEdit::LockScreen() {
    TRteRTFTextInput& m = *Memo();
    // Scroll position and output state are saved only on the first lock.
    if (FLockCount++ == 0) {
        FLockScrollX = m.ScrollX;
        FLockScrollY = m.ScrollY;
        FLockNoOutput = m.NoOutput;
        m.NoOutput = true;
    }
}

void TRteCustomRtfEdit::UnLockScreen(bool restore) {
    if (FLockCount <= 0)
        return;
    // Only the outermost unlock acts; restore puts the saved scroll back, and Create/DestroyWnd
    // may have changed FLockNoOutput during the lock.
    if (--FLockCount > 0)
        return;
    TRteRTFTextInput& m = *Memo();
    if (restore) {
        m.ScrollX = FLockScrollX;
        m.ScrollY = FLockScrollY;
        m.SetTopOffset();
    }
    // Output that was off before the lock stays off, with no repaint.
    if (!FLockNoOutput) {
        m.NoOutput = false;
        m.RePaint();
        m.CheckCursor();
    }
}

void TRteCustomRtfEdit::SetNoScreenOutput(bool on) {
    TRteRTFTextInput& m = *Memo();
    // FLockCount is zeroed, so a later UnLockScreen returns at once.
    FLockCount = 0;
    if (on) {
        FNoOutputScrollX = m.ScrollX;
        FNoOutputScrollY = m.ScrollY;
        m.NoOutput = true;
    } else {
        m.ScrollX = FNoOutputScrollX;
        m.ScrollY = FNoOutputScrollY;
        m.SetTopOffset();
        // Output comes back only when a window exists.
        m.NoOutput = !FWindow;
        m.RePaint();
    }
}

// Skipped inside an update bracket; the screen lock is released and the exception rethrown when a
// step throws.
void TRteCustomRtfEdit::RefreshExt(bool keep) {
    if (FUpdateCount > 0)
        return;
    TRteRTFTextInput& m = *Memo();
    LockScreen();
    try {
        const int position = m.GetCpPosition();
        HandleNeeded();
        // A hidden control relays out from the document start and gets its cursor offset back
        // afterwards; a shown one relays out fully unless keep is set.
        const bool shown = FVisible && FWindow && FWindow->isVisible();
        if (shown) {
            if (!keep)
                m.ReformatAll();
        } else {
            m.CPPar = m.FirstPar;
            m.CPLine = m.FirstPar ? m.FirstPar->FirstLine : nullptr;
            m.CPPos = 0;
            m.ReformatAll();
        }
        m.TxtObjCheckProperties();
        m.RenumberText();
        m.ReformatText(false);
        if (shown)
            m.CheckCursor();
        else
            m.SetCPPosition(position);
    } catch (...) {
        UnLockScreen(false);
        throw;
    }
    UnLockScreen(false);
    m.SetTopOffset();
}

void TRteCustomRtfEdit::ReformatAll() {
    // Skipped inside an update bracket and without a window.
    if (FUpdateCount > 0 || !FWindow)
        return;
    TRteRTFTextInput& m = *Memo();
    m.ClearFontCache();
    // The layout measures with the application's current printer: after a change of printer the
    // reference device follows it.
    if (FWYSIWYG && !FNoPrinterInstalled && RteTPrinter) {
        try {
            const std::string current = RteTPrinter->SelectedPrinter();
            if (!current.empty() && current != RtePrinterName)
                RtePrinterOpenName(current);
        } catch (...) {
            // Measuring goes on with the device there is.
        }
    }
    m.ReformatAll();
    m.RePaint();
}

void TRteCustomRtfEdit::Repaint() {
    // Repaints only with a window, no update bracket and no screen lock.
    if (FWindow && FUpdateCount == 0 && FLockCount == 0)
        Memo()->RePaint();
}

void TRteCustomRtfEdit::Invalidate() {
    // Nothing is invalidated while destroying, with the layout locked or without a window; a
    // transparent control also updates its parent.
    if ((ComponentState() & csDestroying) || Memo()->LayoutLocked || !FWindow)
        return;
    if (FTransparent && FWindow->parentWidget())
        FWindow->parentWidget()->update();
    FWindow->viewport()->update();
}

// ---- window messages ----------------------------------------------------------------------------------

void TRteCustomRtfEdit::WMPaint(const TRect* update) {
    if (!FWindow || FUpdateCount > 0)
        return;
    TRteRTFTextInput& m = *Memo();
    // SetTransparent puts BackgroundScrolling back when transparency is turned off.
    if (FTransparent) {
        // The parent shows through: the background stays where it is.
        m.BackgroundScrolling = false;
    }
    // The canvas is released whether or not anything was painted.
    if (!m.LayoutLocked && !m.NoOutput) {
        SetWhileScrollEvent(false);
        if (FVisible || Designing()) {
            m.SetScreenHeight(ClientHeight());
            m.ClipRect = TRect{0, 0, ClientWidth(), ClientHeight()};
            m.UpdateClipRect();
            m.PaintEvent(update);
        }
    }
    FWindow->Canvas().Release();
}

bool TRteCustomRtfEdit::WMEraseBkgnd() {
    TRteRTFTextInput& m = *Memo();
    // True keeps the old pixels; FSuppressErase is a one-shot set by WMSize.
    const bool keep =
        FTransparent || (m.BackgroundBitmap && !m.BackgroundBitmap->Empty()) || m.NoOutput || FSuppressErase;
    FSuppressErase = false;
    return keep;
}

void TRteCustomRtfEdit::WMSize() {
    FSuppressErase = true;
    // Without auto zoom, or with word wrap, the view resizes at once; otherwise one zoom update is
    // posted, and the pending flag blocks more until WMZoomUpdate clears it.
    if (FAutoZoom == rteAutoZoomOff || WordWrap()) {
        ResizeWin();
    } else if (!FZoomUpdatePending && FWindow) {
        FZoomUpdatePending = true;
        FWindow->PostMessage(RteMsgZoomUpdate);
    }
}

void TRteCustomRtfEdit::WMZoomUpdate() {
    if (FAutoZoom == rteAutoZoomWidth)
        ApplyAutoZoom(true, false);
    else if (FAutoZoom == rteAutoZoomFullPage)
        ApplyAutoZoom(true, true);
    FZoomUpdatePending = false;
}

void TRteCustomRtfEdit::WMSetFocus() {
    if (!FWindow || Designing() || !Enabled)
        return;
    TRteRTFTextInput& m = *Memo();
    if (!m.Empty())
        m.CheckCursor();
    // A caret the program disabled stays away when the control takes the focus.
    if (TCaret* c = Caret(); c && !FCaretDisabled) {
        c->SetDisabled(false);
        c->SetActive(true);
    }
    m.EditState();
    DoEditState();
}

void TRteCustomRtfEdit::WMKillFocus() {
    if (TCaret* c = Caret())
        c->SetActive(false);
    // Focus lost while forwarding or inside an event is only recorded.
    if (FForwardOnly || FInEvent)
        FFocusLostInEvent = true;
}

void TRteCustomRtfEdit::WMSetText(const std::string& text) {
    if (FWindow)
        SetTextBuf(text);
}

void TRteCustomRtfEdit::WMDropFiles(const std::vector<std::string>& files, int x, int y) {
    if (!AcceptFiles || files.empty())
        return;
    TRteRTFTextInput& m = *Memo();
    // The cursor moves to the drop point, converted to twips, and only the first file is dropped.
    m.c_pos(m.ScreenToTwip(x), m.ScreenToTwip(y), false, false);
    DropFile(files.front());
}

void TRteCustomRtfEdit::SetWhileScrollEvent(bool on) {
    if (FWhileScrollEvent == on)
        return;
    FWhileScrollEvent = on;
    // A horizontal bar hide deferred by DoSetHScrollRange during a scroll event happens here;
    // WMPaint ends the scroll event.
    if (!on && FDeferredHHide) {
        FDeferredHHide = false;
        if (FWindow)
            FWindow->ShowBar(false, false);
    }
}

void TRteCustomRtfEdit::WMHScroll(int code, int position) {
    if (Rte_Global_Disable)
        return;
    SetWhileScrollEvent(true);
    // The scroll-event flag is set even for codes outside the accepted range.
    if (code < SB_LINEUP || code > SB_ENDSCROLL)
        return;
    TRteRTFTextInput& m = *Memo();
    // The bar position is converted only when there is a range; otherwise 0 is passed.
    m.HNowScroll(TScrollCode(code), FHScrollRange > 0 ? m.ScreenToTwip(position) : 0);
    if (m.OnXPosChanged)
        m.OnXPosChanged(this, m.CursorX);
}

void TRteCustomRtfEdit::WMVScroll(int code, int position) {
    if (Rte_Global_Disable)
        return;
    SetWhileScrollEvent(true);
    if (code < SB_LINEUP || code > SB_ENDSCROLL)
        return;
    TRteRTFTextInput& m = *Memo();
    int pos = 0;
    if (FVScrollRange > 0) {
        // The bar counts screen twips scaled down by the shift; the engine counts its own units.
        const long long twips = static_cast<long long>(position) << FVScrollShift;
        pos = m.TwipsMode ? int(twips) : int(twips * m.ScreenPPI / 1440);
    }
    m.VNowScroll(TScrollCode(code), pos);
    if (m.OnYPosChanged)
        m.OnYPosChanged(this, m.CursorY);
}

void TRteCustomRtfEdit::CMEnter(bool leftButtonDown) {
    // A press of the left button keeps the click's cursor instead of selecting everything.
    if (SelectOnEntry && !leftButtonDown)
        Memo()->SetSelPosLen(0, 0xFFFFFFF);
}

void TRteCustomRtfEdit::CMMouseLeave() {
    TRteRTFTextInput& m = *Memo();
    if (m.HotPar)
        m.ActivateHotStyle(nullptr, nullptr, 0);
}

void TRteCustomRtfEdit::CNCommand(int notification) {
    // EN_CHANGE
    if (notification == 768 && !FChangeNotifyBlocked)
        Changed();
}

bool TRteCustomRtfEdit::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // A handler returning true consumes the wheel; otherwise one line is scrolled and false is
    // returned anyway.
    if (OnMouseWheelDown && OnMouseWheelDown(shift, mousePos))
        return true;
    TRteRTFTextInput& m = *Memo();
    m.VNowScroll(scLineDown, 0);
    UpdateVPosition();
    if (m.OnYPosChanged)
        m.OnYPosChanged(this, m.CursorY);
    return false;
}

bool TRteCustomRtfEdit::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (OnMouseWheelUp && OnMouseWheelUp(shift, mousePos))
        return true;
    TRteRTFTextInput& m = *Memo();
    m.VNowScroll(scLineUp, 0);
    UpdateVPosition();
    if (m.OnYPosChanged)
        m.OnYPosChanged(this, m.CursorY);
    return false;
}

// ---- caret coupling ---------------------------------------------------------------------------------------

bool TRteCustomRtfEdit::DoPaintStart() {
    // Returns whether the caret was active, and hides it while painting if the control has focus.
    if (!FWindow)
        return false;
    TCaret* c = Caret();
    const bool active = c && c->GetActive();
    if (c && GetFocused())
        c->SetActive(false);
    return active;
}

void TRteCustomRtfEdit::DoPaintEnd() {
    TRteRTFTextInput& m = *Memo();
    if (!FWindow || m.InPaintEvent())
        return;
    TCaret* c = Caret();
    if (!c)
        return;
    int pos = 0, len = 0;
    // The caret comes back only with focus and no selection, and not from inside the engine's
    // paint event.
    const bool selected = m.GetSelPosLen(pos, len) && len > 0;
    if (GetFocused() && !selected)
        c->SetActive(true);
}

void TRteCustomRtfEdit::DoCPChanged() {
    TRteRTFTextInput& m = *Memo();
    TCaret* c = Caret();
    if (!FWindow || !c)
        return;
    c->SetPos(m.CursorX + m.ScrollX, m.CursorY - m.ScrollY, m.CursorWidth, m.CursorHeight);
}

// ---- sizing and zoom
// ---------------------------------------------------------------------------------------

void TRteCustomRtfEdit::ResizeWin() {
    // FResizing blocks re-entry while this runs and is restored on every exit.
    if (FResizing || !FWindow)
        return;
    TValueScope<bool> guard(FResizing, true);
    TRteRTFTextInput& m = *Memo();
    {
        // DeferTopOffset is true only for the sizing steps; SetTopOffset runs after it is
        // restored.
        TValueScope<bool> resizing(m.DeferTopOffset, true);
        m.SetScreenHeight(ClientHeight());
        m.SetScreenWidth(ClientWidth());
        m.ClipRect = TRect{0, 0, ClientWidth(), ClientHeight()};
        m.UpdateClipRect();
        if (FTransparent && m.BackgroundBitmap) {
            m.BackgroundBitmap->SetSize(ClientWidth(), ClientHeight());
            Repaint();
        }
        if (WordWrap() && m.ScreenWidth != ClientWidth())
            m.SetScreenWidth(ClientWidth());
    }
    m.SetTopOffset();
    DoSetVScrollRange();
}

void TRteCustomRtfEdit::ApplyAutoZoom(bool width, bool height) {
    TRteRTFTextInput& m = *Memo();
    const TTextHeader& h = *m.Header();
    const bool pageLayout = FLayoutMode == rtelayLayout || FLayoutMode == rtelayFullLayout;
    const int ppi = std::max(m.ScreenPPI, 1);
    // e.g. client 800, text 8640 twips at 96 PPI gives 576 pixels, plus extra 50 with an XOffset
    // of 20, so 800*100/626 = 127.
    const int extra = 2 * XOffset() + 10;
    auto zoomFor = [&](int client, int twips) {
        const int pixels = MulDiv(twips, ppi, 1440) + extra;
        return pixels > 0 ? client * 100 / pixels : 100;
    };
    const int textW = pageLayout ? h.LayoutWidth : h.LayoutWidth - h.GetLeftMargin() - h.GetRightMargin();
    const int textH = pageLayout ? h.LayoutHeight : h.LayoutHeight - h.GetTopMargin() - h.GetBottomMargin();
    const int zw = zoomFor(ClientWidth(), textW);
    const int zh = zoomFor(ClientHeight(), textH);
    // With FZoomByAuto set, SetZooming keeps FAutoZoom and does not fire OnChangeZooming.
    TValueScope<bool> byAuto(FZoomByAuto, true);
    if (width && height) {
        // Full page takes the smaller zoom so both width and height fit.
        SetZooming(std::min(zw, zh));
    } else if (width) {
        m.ScrollX = 0;
        SetZooming(zw);
    } else if (height) {
        // Text shorter than one page is scrolled to the top before zooming.
        if (m.GetAllTextHeight() < MulDiv(h.GetPageHeight(), ppi, 1440))
            SetTopOffset(0);
        SetZooming(zh);
    }
    m.CheckCursor();
    ShowCursor();
}

void TRteCustomRtfEdit::SetAutoZoom(TRteAutoZoom zoom) {
    if (zoom == FAutoZoom)
        return;
    FAutoZoom = zoom;
    {
        // While zooming, a WMSize posts no further zoom update; the flag is restored afterwards.
        TValueScope<bool> pending(FZoomUpdatePending, true);
        if (zoom == rteAutoZoomWidth)
            ApplyAutoZoom(true, false);
        else if (zoom == rteAutoZoomFullPage)
            ApplyAutoZoom(true, true);
    }
    // OnChangeZooming fires here because the SetZooming inside ApplyAutoZoom suppressed it.
    UpdateGUI(0);
    if (OnChangeZooming)
        OnChangeZooming(this);
}

int TRteCustomRtfEdit::Zooming() const {
    return Memo()->Zooming;
}

void TRteCustomRtfEdit::SetZooming(int value) {
    // e.g. 0 becomes 100, 5 becomes 10 and 250 stays.
    if (value < 1)
        value = 100;
    else if (value < 10)
        value = 10;
    if (value == Zooming())
        return;
    TRteRTFTextInput& m = *Memo();
    m.UpdateObjectFrame(nullptr);
    m.SelectedTextObj = nullptr;
    // A zoom set by hand turns auto zoom off.
    if (!FZoomByAuto)
        FAutoZoom = rteAutoZoomOff;
    if (m.GetScreenResMode() == rmNormal)
        m.ClearFontCache();
    if (FWindow) {
        LockScreen();
        // Zooming out resets a negative horizontal scroll to 0.
        if (value < m.Zooming && m.ScrollX < 0)
            m.ScrollX = 0;
        // The scroll range is worked out again after SetTopOffset has placed the view.
        m.SetZooming(value);
        UnLockScreen(false);
        DoSetVScrollRange();
        SetFocusValues(false);
        ShowCursor();
        m.SetTopOffset();
        DoSetVScrollRange();
        ShowCursor();
        if (m.OnXPosChanged)
            m.OnXPosChanged(this, m.CursorX);
        if (m.OnYPosChanged)
            m.OnYPosChanged(this, m.CursorY);
        Repaint();
    } else {
        // Without a window the value is only stored.
        m.Zooming = value;
    }
    if (OnChangeZooming && !FZoomByAuto)
        OnChangeZooming(this);
}

int TRteCustomRtfEdit::Resizing() const {
    return Memo()->Resizing;
}

void TRteCustomRtfEdit::SetResizing(int value) {
    // Zero or less becomes 100, and 1 to 9 become 10.
    if (value <= 0)
        value = 100;
    else if (value < 10)
        value = 10;
    if (value == Resizing())
        return;
    TRteRTFTextInput& m = *Memo();
    if (FWindow) {
        m.SetResizing(value);
        DoSetVScrollRange();
        ShowCursor();
    } else {
        m.Resizing = value;
    }
    Repaint();
}

void TRteCustomRtfEdit::SetScreenResMode(TRteScreenResMode mode) {
    TRteRTFTextInput& m = *Memo();
    if (mode == m.GetScreenResMode())
        return;
    LockScreen();
    m.SetScreenResMode(mode);
    m.ClearFontCache();
    // The cursor is clamped to its line's length.
    if (m.CPPar && m.CPLine)
        m.CPPos = std::clamp(m.CPPos, 0, int(m.CPLine->Len));
    if (mode == rmNormal && WordWrap()) {
        // Width 1 first, so the ResizeWin that follows sets the client width from a different
        // value.
        m.SetScreenWidth(1);
        ResizeWin();
    } else {
        m.UpdatePageInfo(true);
    }
    UnLockScreen(false);
    ShowCursor();
    Repaint();
}

void TRteCustomRtfEdit::SetLayoutMode(TRteLayoutMode mode) {
    TRteLayoutMargins margins;
    switch (mode) {
    case rtelayNormal:
        break;
    case rtelayPageGap:
        margins = {rtemaPageGap};
        break;
    case rtelayLayout:
        margins = {rtemaTop, rtemaBottom, rtemaLeft, rtemaRight, rtemaDrawFrame};
        break;
    case rtelayFullLayout:
        margins = {rtemaTop, rtemaBottom, rtemaLeft, rtemaRight, rtemaHeader, rtemaFooter, rtemaDrawFrame};
        break;
    case rtelayShowManualPageBreaks:
        margins = {rtemaPageGap, rtemaOnlyManualPBreaks};
        break;
    // An unknown mode falls back to normal, with no margins.
    default:
        mode = rtelayNormal;
    }
    FLayoutMode = mode;
    TRteRTFTextInput& m = *Memo();
    m.LayoutMargins = margins;
    // The page areas are placed by the vertical layout: the lines are broken again only when the
    // text width changed with them.
    m.UpdatePageInfo(false);
    m.SetTopOffset();
    Repaint();
}

void TRteCustomRtfEdit::SetXOffset(int value) {
    TRteRTFTextInput& m = *Memo();
    // Left and right bases always take the same value.
    if (value == m.TextLeftBase && value == m.TextRightBase)
        return;
    m.TextLeftBase = m.TextRightBase = value;
    m.UpdatePageInfo(false);
    Repaint();
}

int TRteCustomRtfEdit::YOffset() const {
    // The header stores twice the offset, e.g. SetYOffset(120) gives PageGap 240 and YOffset 120.
    return Memo()->Header()->PageGap / 2;
}

void TRteCustomRtfEdit::SetYOffset(int value) {
    TTextHeader& h = *Memo()->Header();
    if (h.PageGap == value * 2)
        return;
    h.PageGap = value * 2;
    ReformatAll();
}

void TRteCustomRtfEdit::SetTopOffset(int value) {
    value = std::max(value, 0);
    TRteRTFTextInput& m = *Memo();
    if (m.Canvas())
        m.Canvas()->SelectClipRgn(nullptr);
    // Offsets are screen pixels: in twips mode ScrollY is converted before the difference is
    // scrolled.
    const int now = m.TwipsMode ? m.TwipToScreen(m.ScrollY) : m.ScrollY;
    if (value > now)
        m.scroll_up(value - now);
    else if (value < now)
        m.scroll_down(now - value);
    FStoredScrollY = m.TwipsMode ? m.TwipToScreen(m.ScrollY) : m.ScrollY;
}

void TRteCustomRtfEdit::SetLeftOffset(int value) {
    value = std::max(value, 0);
    TRteRTFTextInput& m = *Memo();
    // The horizontal offset is the negated ScrollX, e.g. ScrollX -30 gives 30, and a value of 50
    // scrolls left by 20.
    const int now = -(m.TwipsMode ? m.TwipToScreen(m.ScrollX) : m.ScrollX);
    if (value > now)
        m.scroll_left(value - now);
    else if (value < now)
        m.scroll_right(now - value);
    FStoredScrollX = -(m.TwipsMode ? m.TwipToScreen(m.ScrollX) : m.ScrollX);
}

bool TRteCustomRtfEdit::WordWrap() const {
    return Memo()->WordWrap;
}

void TRteCustomRtfEdit::SetFitToWindowHorz(bool on) {
    TRteRTFTextInput& m = *Memo();
    m.SetFitToWindowHorz(on);
    // rteemLimitTextWidth mirrors the setting in the modes handed to the engine.
    if (on)
        FEditBoxModes.Include(rteemLimitTextWidth);
    else
        FEditBoxModes.Exclude(rteemLimitTextWidth);
    m.EditBoxModes = FEditBoxModes;
    if (GetFocused())
        SetFocusValues(true);
    Repaint();
}

void TRteCustomRtfEdit::SetEditBoxModes(TRteEditBoxModes modes) {
    const TRteEditBoxModes old = FEditBoxModes;
    // Limit-height and check-flow exclude each other: the newly added one wins, and with neither
    // new both are kept as given.
    if (modes.Has(rteemLimitTextHeight) && !old.Has(rteemLimitTextHeight))
        modes.Exclude(rteemCheckTextFlow);
    else if (modes.Has(rteemCheckTextFlow) && !old.Has(rteemCheckTextFlow))
        modes.Exclude(rteemLimitTextHeight);
    FEditBoxModes = modes;
    TRteRTFTextInput& m = *Memo();
    m.EditBoxModes = modes;
    // Word wrap follows rteemLimitTextWidth.
    if (modes.Has(rteemLimitTextWidth) != m.WordWrap)
        m.SetFitToWindowHorz(modes.Has(rteemLimitTextWidth));
    m.UpdateEditBoxMode();
    if (modes.Has(rteemLimitTextHeight)) {
        // Limited height removes the vertical bar: ssVertical, and any bars under word wrap,
        // become ssNone; ssBoth without wrap becomes ssHorizontal.
        if (FScrollBars == ssVertical || (FScrollBars != ssNone && m.WordWrap))
            SetScrollBars(ssNone);
        else if (FScrollBars == ssBoth)
            SetScrollBars(ssHorizontal);
    }
}

// ---- settings that make the window anew
// -----------------------------------------------------------------------

void TRteCustomRtfEdit::SetTransparent(bool on) {
    if (on == FTransparent)
        return;
    FTransparent = on;
    // CreateParams is read only at creation, so transparency needs a new window.
    RecreateWnd();
    UpdateBackground();
    DoSetVScrollRange();
    // Turning transparency off restores the BackgroundScrolling that WMPaint forced off.
    if (!on)
        Memo()->BackgroundScrolling = FBackgroundScrolling;
}

void TRteCustomRtfEdit::SetScrollBars(TScrollStyle bars) {
    if (bars == FScrollBars)
        return;
    FScrollBars = bars;
    RecreateWnd();
    DoSetHScrollRange();
    DoSetVScrollRange();
}

void TRteCustomRtfEdit::SetHideSelection(bool on) {
    if (on == FHideSelection)
        return;
    FHideSelection = on;
    RecreateWnd();
}

void TRteCustomRtfEdit::SetBorderStyle(TBorderStyle style) {
    if (style == FBorderStyle)
        return;
    FBorderStyle = style;
    RecreateWnd();
}

void TRteCustomRtfEdit::SetAcceptFiles(bool on) {
    if (on == AcceptFiles)
        return;
    AcceptFiles = on;
    RecreateWnd();
}

// ---- background
// --------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::UpdateBackground() {
    TRteRTFTextInput& m = *Memo();
    if (FTransparent) {
        m.PaintMode.Include(prTransparent);
        return;
    }
    m.PaintMode.Exclude(prTransparent);
    TGraphic* g = Background()->Graphic();
    // Only a non-empty bitmap becomes the engine background, as a copy; otherwise a non-empty
    // engine bitmap is replaced by an empty one.
    if (g && dynamic_cast<TBitmap*>(g) && !g->Empty()) {
        m.BackgroundBitmap = std::make_unique<TBitmap>();
        m.BackgroundBitmap->Assign(*static_cast<TBitmap*>(g));
        m.BackgroundScrolling = FBackgroundScrolling;
    } else if (m.BackgroundBitmap && !m.BackgroundBitmap->Empty()) {
        m.BackgroundBitmap = std::make_unique<TBitmap>();
    }
}

void TRteCustomRtfEdit::ClearBackgroundImage() {
    // The engine is handed an empty bitmap, not a null one.
    if (Background()->Graphic())
        Background()->SetGraphic(static_cast<const TGraphic*>(nullptr));
    Memo()->BackgroundBitmap = std::make_unique<TBitmap>();
    Repaint();
}

void TRteCustomRtfEdit::BackgroundChange(TPicture*) {
    UpdateBackground();
    Repaint();
}

// ---- scroll bars
// ---------------------------------------------------------------------------------------------

bool TRteCustomRtfEdit::DoSetVScrollRange() {
    TRteRTFTextInput& m = *Memo();
    // No range is worked out without a window, with the layout locked or under a screen lock;
    // false is returned then.
    if (!FWindow || m.LayoutLocked || FLockCount > 0)
        return false;
    const TRteScrollRange r = m.CalcVScrollRange();
    FVScrollShift = r.Shift;
    FVScrollRange = r.Range;
    FVScrollPos = r.Position;
    FVScrollPage = r.Page;
    bool changed = false;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
        // Without a range the view is scrolled back to the top, and without word wrap the screen
        // width follows the client.
        const bool need = r.Range > 0;
        if (need) {
            SetScrollBarSize(false, r.Range, r.Position, r.Page);
        } else {
            if (!WordWrap())
                m.SetScreenWidth(ClientWidth());
            if (m.ScrollY > 0) {
                m.ScrollY = 0;
                Repaint();
            }
        }
        FWindow->ShowBar(true, need);
        // The result tells whether the vertical bar's visibility changed.
        changed = need != FVScrollShown;
        FVScrollShown = need;
    }
    // Under word wrap the screen width follows the client width in every case.
    if (WordWrap() && ClientWidth() != m.ScreenWidth)
        m.SetScreenWidth(ClientWidth());
    return changed;
}

bool TRteCustomRtfEdit::DoSetHScrollRange() {
    TRteRTFTextInput& m = *Memo();
    if (!FWindow || m.LayoutLocked || FLockCount > 0)
        return false;
    const TRteScrollRange r = m.CalcHScrollRange();
    FHScrollRange = r.Range;
    FHScrollPos = r.Position;
    if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) {
        // The horizontal bar shows only without word wrap and with a range; a hide during a scroll
        // event waits for SetWhileScrollEvent.
        if (!WordWrap() && r.Range > 0) {
            SetScrollBarSize(true, r.Range, r.Position, r.Page);
            FDeferredHHide = false;
            FWindow->ShowBar(false, true);
        } else if (FWhileScrollEvent) {
            FDeferredHHide = true;
        } else {
            FWindow->ShowBar(false, false);
        }
    }
    return true;
}

void TRteCustomRtfEdit::SetScrollBarSize(bool horizontal, int range, int position, int page) {
    if (!FWindow || Memo()->NoOutput)
        return;
    // The first argument is true for the vertical bar; the range is at least 0 and the page at
    // least 1, e.g. range -5 with page 0 gives 0 and 1.
    FWindow->SetBar(!horizontal, 0, std::max(range, 0), std::max(page, 1), position);
}

} // namespace kx
