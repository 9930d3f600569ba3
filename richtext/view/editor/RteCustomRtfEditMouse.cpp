// The editor control's mouse: presses that place the cursor and select, moves that extend the
// selection, light hot text and resize table columns, releases and clicks, the word under the
// right button, clicks on embedded objects, and the hit tests behind them. Every application
// handler runs wrapped: a handler that takes the focus away (a dialog) leaves the control ignoring
// the mouse until the next press gives the focus back.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/view/input/RteObjectEnv.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/TextObj.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/editor/RteEditWindow.h"

#include "platform/core/Arith.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QString>

#include <chrono>
#include <cstdlib>

namespace kx {

namespace {

// A press on the selection starts dragging it after this much movement (x and y added).
constexpr int DragThreshold = 6;
// Two object clicks this close together make a double click.
constexpr int ObjectDoubleClickMs = 500;
// How long an object click waits for the second press that makes it an edit.
constexpr int ObjectEditWaitMs = 200;

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsDelimiter(char32_t c) {
    return c < 256 && RteWordDelimiterArray[c];
}

TRteObject* ObjectOfEntry(TTextObj* entry) {
    return entry ? dynamic_cast<TRteObject*>(entry->Obj) : nullptr;
}

} // namespace

int TRteCustomRtfEdit::EngineX(int x) const {
    return Memo()->ScreenToTwip(x);
}

int TRteCustomRtfEdit::EngineY(int y) const {
    return Memo()->ScreenToTwip(y);
}

void TRteCustomRtfEdit::ShowMouseCursor(TCursor cursor) {
    if (FWindow)
        FWindow->SetMouseCursor(cursor);
}

void TRteCustomRtfEdit::SetTextCursor(TCursor cursor) {
    FTextCursor = cursor;
    ShowMouseCursor(cursor);
}

// ---- the wrapping of application handlers -------------------------------------------------------------

void TRteCustomRtfEdit::CallMouseHandler(const std::function<void()>& handler) {
    {
        TValueScope<bool> inEvent(FInEvent, true);
        handler();
    }
    if (FFocusLostInEvent)
        IgnoreAllMouseEvents();
}

void TRteCustomRtfEdit::IgnoreAllMouseEvents() {
    {
        TValueScope<bool> ignore(FIgnoreMouse, true);
        TValueScope<bool> forward(FForwardOnly, true);
        // The mouse input queued meanwhile is swallowed.
        QCoreApplication::processEvents();
    }
    FFocusLostInEvent = false;
    FSelecting = false;
    FDragArmed = false;
    FFocusPending = true;
}

void TRteCustomRtfEdit::DoSetFocus() {
    try {
        if (FWindow && FUpdateCount == 0 && FVisible && Enabled && !FWindow->hasFocus())
            FWindow->setFocus(Qt::MouseFocusReason);
    } catch (...) {
        // A control that cannot take the focus now simply does not get it.
    }
}

// ---- hit tests
// ------------------------------------------------------------------------------------------------

bool TRteCustomRtfEdit::GetLineFromXY(int x, int y, TParagraph*& par, TLine*& line, int& pos) {
    TRteRTFTextInput& m = *Memo();
    par = nullptr;
    line = nullptr;
    pos = 0;
    if (!m.FirstPar)
        return false;
    const int ex = EngineX(x) - m.ScrollX;
    m.Get_Lin_from_Y(par, line, m.ScrollY + EngineY(y), ex);
    if (!par || !line)
        return false;
    pos = m.Get_Cp_from_X(par, line, ex);
    return true;
}

TAttr TRteCustomRtfEdit::GetAttrAtXY(int x, int y) {
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    if (GetLineFromXY(x, y, par, line, pos) && line->HasAttrs() && pos < line->Len)
        return line->Attrs[std::size_t(pos)];
    return Memo()->ActAttr;
}

TTextObj* TRteCustomRtfEdit::TextObjectAtScreenXY(int x, int y) {
    TRteRTFTextInput& m = *Memo();
    auto counts = [&](TTextObj* e) {
        if (!e || !e->Obj)
            return false;
        if (dynamic_cast<TRteObjectField*>(e->Obj) && !m.EditOptions.Has(rteFieldObjectsAsGraphicObjects))
            return false;
        if (auto* object = dynamic_cast<TRteObject*>(e->Obj); object && !object->HitTestable)
            return false;
        // The object knows its entry from now on.
        e->Obj->TextObj = e;
        return true;
    };
    // The objects as last painted, a pixel wider and three higher on each side.
    if (TTextObj* e = FTextObjects->TextObjectAtXY(EngineX(x), EngineY(y)))
        return counts(e) ? e : nullptr;
    // Else the object character under the point.
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    if (!GetLineFromXY(x, y, par, line, pos) || !line->HasAttrs())
        return nullptr;
    for (int i : {pos, pos - 1}) {
        if (i < 0 || i >= line->Len)
            continue;
        const TAttr& a = line->Attrs[std::size_t(i)];
        if (line->Chars[std::size_t(i)] != RteObjectChar || !a.Style.Has(afsIsObject))
            continue;
        const int left = m.Get_X_from_Cp(par, line, i);
        const int right = m.Get_X_from_Cp(par, line, i + 1);
        if (x >= left - 1 && x <= right + 1) {
            TTextObj* e = m.TxtObjGet(a.ObjectNo);
            return counts(e) ? e : nullptr;
        }
    }
    return nullptr;
}

// ---- press
// -----------------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    auto raise = [&] {
        if (OnMouseDown)
            OnMouseDown(this, button, shift, x, y);
    };
    if (FIgnoreMouse)
        return;
    if (FForwardOnly) {
        CallMouseHandler(raise);
        return;
    }
    if (FSwallowNext) {
        FSwallowNext = false;
        return;
    }
    if (FFocusPending) {
        // The press after a handler took the focus away only gives it back.
        FFocusPending = false;
        DoSetFocus();
        return;
    }
    TRteRTFTextInput& m = *Memo();
    FPressPoint = QPoint(x, y);
    FMousePoint = FPressPoint;
    FPressButton = button;
    FPressDouble = shift & ssDouble;

    if (FColumnResizePar) {
        if (SaveChanging()) {
            FColumnResizing = true;
            FResizeX = x;
            FResizeWidth = m.ParBorderRight(FColumnResizePar, true) - m.ParBorderLeft(FColumnResizePar, true);
            m.NewUndolevel();
            // Every cell of the table may change with a column: one undo step takes them all back.
            TParagraph* first = FColumnResizePar;
            while (first->Prev && first->Prev->Props.Has(paprIsTable))
                first = first->Prev;
            for (TParagraph* p = first; p && p->Props.Has(paprIsTable); p = p->Next)
                m.UndoBufferSaveTo(p, rteuReplacePar, rteutChangeTable);
            return;
        }
        FColumnResizePar = nullptr;
        ShowMouseCursor(FTextCursor);
        MouseMove(shift, x, y);
    }
    const int ex = EngineX(x), ey = EngineY(y);

    if (DragAndDropSupport && button == mbLeft && !FReadOnly && OverMarked(x, y)) {
        FDragArmed = true;
        FDragOrigin = QPoint(x, y);
        CallMouseHandler(raise);
        return;
    }
    if (m.EditOptions.Has(rteObjectSelecting) && OnTextObjectMouseDown)
        if (TTextObj* e = TextObjectAtScreenXY(x, y)) {
            FPressObject = e;
            OnTextObjectMouseDown(this, e, ObjectOfEntry(e), button, shift, x, y);
            return;
        }
    if (button != mbLeft) {
        CallMouseHandler(raise);
        if (OnMouseDownRight && !FFocusPending)
            MouseDownRightWord(button, shift, x, y);
        return;
    }
    CallMouseHandler(raise);
    // A handler that took the focus away ends the press here: the release went to the dialog.
    if (FFocusPending)
        return;
    DoSetFocus();
    if (!m.FirstPar)
        return;
    if (!(shift & ssShift)) {
        // A double click selects the word, number or field under it; a click on link text (a
        // double one, or any with OneClickHyperlink) follows the link.
        if ((FPressDouble || OneClickHyperlink) && !FSelecting && select_pos(ex, ey, FPressDouble))
            return;
        if (FCaretDisabled)
            return;
        m.Mark_Selection(nullptr, nullptr, 0, false, true);
        m.c_pos(ex, ey, false, true);
        m.Mark_Selection(m.CPPar, m.CPLine, m.CPPos, false, false);
        m.SelExtending = true;
        FSelecting = true;
        m.c_update();
        m.NewUndolevel();
    } else if (!FCaretDisabled) {
        // Extends from the anchor; without a selection the old cursor is the anchor.
        if (!m.SelPar1 || !m.SelPar2)
            m.Mark_Selection(m.CPPar, m.CPLine, m.CPPos, false, false);
        m.SelExtending = true;
        m.c_pos(ex, ey, true, true);
        FSelecting = true;
        m.UpdateObjectFrame(nullptr);
    }
}

void TRteCustomRtfEdit::MouseDownRightWord(TMouseButton button, TShiftState shift, int x, int y) {
    TRteRTFTextInput& m = *Memo();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    if (!GetLineFromXY(x, y, par, line, pos) || !line->HasAttrs())
        return;
    int start = std::min(pos, int(line->Len));
    while (start > 0 && !IsDelimiter(line->Chars[std::size_t(start - 1)]))
        --start;
    int end = start;
    while (end < line->Len && !IsDelimiter(line->Chars[std::size_t(end)]))
        ++end;
    if (start < end && line->Attrs[std::size_t(start)].Style.Has(afsIsInsertpoint))
        ++start;
    const int len = end - start;
    if (len <= 0)
        return;
    const std::u32string word(line->Chars.data() + start, std::size_t(len));
    const std::string oldText = QString::fromUcs4(word.data(), qsizetype(word.size())).toStdString();
    const TAttr oldAttr = line->Attrs[std::size_t(start)];
    int flat = 0, lineNo = 0, parNo = 0, posInPar = 0;
    m.InternGetPosition(flat, lineNo, parNo, posInPar, par, line, start);
    std::string text = oldText;
    TAttr atr = oldAttr;
    // For hyperlink text the start of the whole link is the control's hyperlink start while the
    // event runs, so that the handler can read the link.
    if (HasHyperlinkStyle(oldAttr.Style)) {
        TParagraph* linkPar = par;
        TLine* linkLine = line;
        int linkPos = start;
        auto linkAt = [this](TLine* l, int p) {
            return l->HasAttrs() && HasHyperlinkStyle(l->Attrs[std::size_t(p)].Style);
        };
        for (;;) {
            if (linkPos > 0 && linkAt(linkLine, linkPos - 1)) {
                --linkPos;
            } else if (linkPos == 0 && linkLine->Prev && linkLine->Prev->Len > 0 &&
                       linkAt(linkLine->Prev, linkLine->Prev->Len - 1)) {
                linkLine = linkLine->Prev;
                linkPos = linkLine->Len - 1;
            } else if (TLine* last = linkPos == 0 && !linkLine->Prev && linkPar->Prev
                                         ? m.Get_LastLine(linkPar->Prev)
                                         : nullptr;
                       last && last->Len > 0 && linkAt(last, last->Len - 1)) {
                // A paragraph end inside the link belongs to it.
                linkPar = linkPar->Prev;
                linkLine = last;
                linkPos = last->Len - 1;
            } else {
                break;
            }
        }
        SetHyperlinkStart(linkPar, linkLine, linkPos);
    }
    struct TForget {
        TRteCustomRtfEdit& E;
        ~TForget() { E.SetHyperlinkStart(nullptr, nullptr, 0); }
    } forget{*this};
    OnMouseDownRight(this, button, shift, x, y, flat, len, text, atr);
    if (text != oldText) {
        SetModified(true);
        if ((m.SelPar1 && m.SelPar1 == par) || (m.SelPar2 && m.SelPar2 == par))
            m.Mark_Selection(nullptr, nullptr, 0, false, false);
        const QString q = QString::fromStdString(text);
        std::u32string replacement;
        for (char32_t c : q.toUcs4())
            replacement += c;
        m.DeleteTextAt(par, posInPar, len);
        m.InsertTextAt(par, posInPar, replacement, &atr);
        m.MarkForReformat(par);
        m.ReformatText(true);
        Repaint();
    } else if (atr.Font != oldAttr.Font || atr.Size != oldAttr.Size ||
               atr.TextColorNo != oldAttr.TextColorNo || atr.BKColorNo != oldAttr.BKColorNo ||
               atr.Style != oldAttr.Style || atr.ObjectNo != oldAttr.ObjectNo) {
        m.ChangeAttrAt(par, posInPar, len, &atr);
        m.MarkForReformat(par);
        m.ReformatText(true);
        Repaint();
    }
}

// ---- move
// -------------------------------------------------------------------------------------------------------

bool TRteCustomRtfEdit::MouseMoveColumnResize(TShiftState shift, int x, int y) {
    TRteRTFTextInput& m = *Memo();
    if (FColumnResizing && FColumnResizePar) {
        const int width = FResizeWidth + EngineX(x) - EngineX(FResizeX);
        if (width >= 2 * m.ScreenToTwip(m.TwipToScreen(2 * m.CellPadding))) {
            const bool wholeColumn = !(shift & ssCtrl) && !m.EditOptions.Has(rteTableOneCellResizing);
            if (m.Set_CellWidth(FColumnResizePar, width, wholeColumn) != 0) {
                m.ReformatText(true);
                Repaint();
            }
        }
        return true;
    }
    FColumnResizePar = nullptr;
    if (!m.EditOptions.Has(rteTableColumnResizing) && !m.EditOptions.Has(rteTableOneCellResizing))
        return false;
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    if (!GetLineFromXY(x, y, par, line, pos) || !par->Props.Has(paprIsTable))
        return false;
    // The border between this cell and the next, or between the cell before and this one.
    auto onRightBorder = [&](TParagraph* cell) {
        if (!cell || !cell->Props.Has(paprIsLeftPar))
            return false;
        int left = 0, width = 0;
        m.GetParScreenXW(cell, left, width);
        return std::abs(x - (left + width)) <= 2;
    };
    if (!onRightBorder(par)) {
        par = par->Props.Has(paprIsRightPar) ? par->Prev : nullptr;
        if (!onRightBorder(par))
            return false;
    }
    ShowMouseCursor(crHSplit);
    FColumnResizePar = par;
    return true;
}

void TRteCustomRtfEdit::MouseMove(TShiftState shift, int x, int y) {
    TRteRTFTextInput& m = *Memo();
    FMousePoint = QPoint(x, y);
    FLastShift = shift;
    auto raise = [&] {
        if (OnMouseMove)
            OnMouseMove(this, shift, x, y);
    };
    if (FIgnoreMouse)
        return;
    if (FForwardOnly) {
        CallMouseHandler(raise);
        return;
    }
    if (FLayoutMode == rtelayLayout || FLayoutMode == rtelayFullLayout) {
        // Left of the page or right of its right edge only the arrow shows.
        const int pageLeft = m.TextLeft + m.PageLeftOffset - m.TwipToScreen(m.Header()->GetLeftMargin());
        const int pageRight = pageLeft + MulDiv(m.Header()->GetPageWidth(), m.ScreenPPI, 1440) + 3;
        FOutsidePage = x < pageLeft - 3 || x > pageRight;
        if (FOutsidePage) {
            ShowMouseCursor(crArrow);
            CallMouseHandler(raise);
            return;
        }
    }
    TTextObj* object = m.EditOptions.Has(rteObjectSelecting) ? TextObjectAtScreenXY(x, y) : nullptr;
    if (object && OnTextObjectMouseMove)
        OnTextObjectMouseMove(this, object, ObjectOfEntry(object), mbLeft, shift, x, y);
    if (MouseMoveColumnResize(shift, x, y))
        return;
    if (FDragArmed && std::abs(x - FDragOrigin.x()) + std::abs(y - FDragOrigin.y()) > DragThreshold) {
        BeginDrag(true);
        return;
    }
    CallMouseHandler(raise);
    SetWhileScrollEvent(false);
    if (FIgnoreMouse || FFocusPending)
        return;
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    const bool onText = GetLineFromXY(x, y, par, line, pos);
    if (onText)
        m.ActivateHotStyle(par, line, pos);
    if (FSelecting)
        m.c_pos(EngineX(x), EngineY(y), true, true);
    // The cursor's shape.
    const bool hyperlink = onText && line->HasAttrs() && pos < line->Len &&
                           HasHyperlinkStyle(line->Attrs[std::size_t(pos)].Style);
    if (DragAndDropSupport && !FSelecting && OverMarked(x, y))
        ShowMouseCursor(crArrow);
    else if (hyperlink && HyperLinkCursor != crDefault)
        ShowMouseCursor(HyperLinkCursor);
    else if (object) {
        TRteObject* o = ObjectOfEntry(object);
        ShowMouseCursor(o && o->GetCursor() != crDefault ? o->GetCursor() : TextObjectCursor);
    } else {
        ShowMouseCursor(FTextCursor);
    }
}

// ---- release and clicks
// -------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TRteRTFTextInput& m = *Memo();
    auto raise = [&] {
        if (OnMouseUp)
            OnMouseUp(this, button, shift, x, y);
    };
    if (FIgnoreMouse)
        return;
    if (FForwardOnly) {
        CallMouseHandler(raise);
        return;
    }
    FMousePoint = QPoint(x, y);
    if (FColumnResizing) {
        FColumnResizing = false;
        FColumnResizePar = nullptr;
        RulerRepaintRequested = true;
        ShowMouseCursor(FTextCursor);
        Changed();
    }
    if (m.EditOptions.Has(rteObjectSelecting) && OnTextObjectMouseUp)
        if (TTextObj* e = TextObjectAtScreenXY(x, y))
            OnTextObjectMouseUp(this, e, ObjectOfEntry(e), button, shift, x, y);
    if (FDragArmed) {
        // A press on the selection that never became a drag is reported now.
        FDragArmed = false;
        const QPoint p = FPressPoint;
        CallMouseHandler([&] {
            if (OnMouseDown)
                OnMouseDown(this, FPressButton, shift, p.x(), p.y());
        });
        if (FFocusPending)
            return;
    }
    CallMouseHandler(raise);
    if (FFocusPending || button != mbLeft || !m.FirstPar)
        return;
    FSelecting = false;
    if (QPoint(x, y) == FPressPoint && !(shift & ssShift))
        HideSelection();
    if (!FCaretDisabled && !(shift & ssShift))
        m.c_pos(EngineX(x), EngineY(y), false, true);
    m.SelExtending = false;
}

void TRteCustomRtfEdit::Click() {
    if (FIgnoreMouse || FFocusPending)
        return;
    if (Memo()->EditOptions.Has(rteObjectSelecting))
        if (TTextObj* e = TextObjectAtScreenXY(FMousePoint.x(), FMousePoint.y())) {
            ObjectClick(e);
            return;
        }
    CallMouseHandler([&] {
        if (OnClick)
            OnClick(this);
    });
}

void TRteCustomRtfEdit::ObjectClick(TTextObj* entry) {
    TRteObject* object = ObjectOfEntry(entry);
    bool edit = false;
    if (FOnTextObjectEdit && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        // A second press within a moment makes the click an edit.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < ObjectEditWaitMs && !edit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            edit = QGuiApplication::mouseButtons() & Qt::LeftButton;
        }
        if (edit)
            FSwallowNext = true;
    }
    if (edit) {
        FOnTextObjectEdit(this, entry, object, true);
    } else if (OnTextObjectClick) {
        bool ignore = false;
        OnTextObjectClick(this, entry, object, ignore);
        if (ignore)
            return;
    }
    const std::int64_t now = NowMs();
    const bool doubleClick = edit || now - FLastObjectClick < ObjectDoubleClickMs;
    FLastObjectClick = now;
    try {
        if (object) {
            if (doubleClick)
                object->DblClick();
            else
                object->Click();
        }
        if (FOnTextObjectSelect)
            FOnTextObjectSelect(this, entry, entry ? entry->Obj : nullptr, true);
    } catch (...) {
        // An embedded object's own click handling does not take the editor down.
    }
}

void TRteCustomRtfEdit::DblClick() {
    if (FIgnoreMouse)
        return;
    CallMouseHandler([&] {
        if (OnDblClick)
            OnDblClick(this);
    });
}

} // namespace kx
