// Dragging the selection: a press on the selection arms the drag, a move of more than a few pixels
// starts it, the controls under the mouse are asked whether they take it (DoDragOver), and the
// release drops it (DoDragDrop): within one editor a plain drag moves the text and a drag with
// Ctrl held copies it; from another editor the text comes as rich text, from another control as
// plain text.
//
// The drag stays inside the program, as the class library's drag of controls did: the source
// keeps the mouse and hands each move and the release to the editor window under the pointer.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/store/RteReaderRegistry.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/editor/RteEditWindow.h"

#include "platform/core/Stream.h"

#include <QApplication>
#include <QVariant>

namespace kx {

namespace {

bool InTable(const TRteRTFTextInput& m) {
    return m.CPPar && m.CPPar->Props.Has(paprIsTable);
}

// The editor window at a screen point and the point in its view.
TRteEditWindow* EditWindowAt(TRteEditWindow* own, const QPoint& global, QPoint& local) {
    TRteEditWindow* found = nullptr;
    if (own && own->viewport()->rect().contains(own->viewport()->mapFromGlobal(global))) {
        found = own;
    } else {
        for (QWidget* w = QApplication::widgetAt(global); w && !found; w = w->parentWidget())
            found = dynamic_cast<TRteEditWindow*>(w);
    }
    if (found)
        local = found->viewport()->mapFromGlobal(global);
    return found;
}

} // namespace

bool TRteCustomRtfEdit::OverMarked(int x, int y) {
    if (!DragAndDropSupport || !IsSelected())
        return false;
    TRteRTFTextInput& m = *Memo();
    int selPos = 0, selLen = 0;
    if (!m.GetSelPosLen(selPos, selLen) || selLen <= 0)
        return false;
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    if (!GetLineFromXY(x, y, par, line, pos))
        return false;
    // A point right of the line's text is not on it.
    if (pos >= line->Len && x > m.Get_X_from_Cp(par, line, line->Len))
        return false;
    int flat = 0, lineNo = 0, parNo = 0, posInPar = 0;
    m.InternGetPosition(flat, lineNo, parNo, posInPar, par, line, pos);
    return flat >= selPos && flat < selPos + selLen;
}

// ---- the drag
// ------------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::BeginDrag(bool /*immediate*/) {
    FDragArmed = false;
    FDragging = true;
    FDragTarget = nullptr;
    ShowMouseCursor(crDrag);
}

void TRteCustomRtfEdit::DragMoveTo(const QPoint& globalPos, TShiftState shift) {
    if (!FDragging)
        return;
    FLastShift = shift;
    QPoint local;
    TRteEditWindow* w = EditWindowAt(FWindow, globalPos, local);
    if (FDragTarget && FDragTarget != w)
        if (auto* old = dynamic_cast<TRteEditWindow*>(FDragTarget.data())) {
            bool ignored = false;
            old->Control()->DoDragOver(old->Control(), this, -1, -1, dsDragLeave, ignored);
        }
    bool accept = false;
    if (w) {
        TRteCustomRtfEdit* target = w->Control();
        target->DoDragOver(target, this, local.x(), local.y(), FDragTarget == w ? dsDragMove : dsDragEnter,
                           accept);
    }
    FDragTarget = w;
    ShowMouseCursor(accept ? crDrag : crNoDrop);
}

void TRteCustomRtfEdit::EndDrag(const QPoint& globalPos, bool drop) {
    if (!FDragging)
        return;
    FDragging = false;
    QPoint local;
    TRteEditWindow* w = drop ? EditWindowAt(FWindow, globalPos, local) : nullptr;
    FDragTarget = nullptr;
    ShowMouseCursor(FTextCursor);
    if (!w)
        return;
    TRteCustomRtfEdit* target = w->Control();
    bool accept = false;
    target->DoDragOver(target, this, local.x(), local.y(), dsDragMove, accept);
    if (accept)
        target->DoDragDrop(target, this, local.x(), local.y());
}

// ---- over and drop
// -------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::DoDragOver(TComponent* /*sender*/, TComponent* source, int x, int y, TDragState state,
                                   bool& accept) {
    TRteRTFTextInput& m = *Memo();
    accept = false;
    if (DragAndDropSupport && state != dsDragLeave && !FReadOnly && Changing() &&
        m.c_pos(EngineX(x), EngineY(y), false, true))
        accept = !m.IsProtected(m.CPPar, m.CPLine, m.CPPos);
    if (OnDragOver)
        OnDragOver(this, source, x, y, state, accept);
    FDragAccepted = accept;
}

void TRteCustomRtfEdit::DoDragDrop(TComponent* /*sender*/, TComponent* source, int x, int y) {
    TRteRTFTextInput& m = *Memo();
    m.c_pos(EngineX(x), EngineY(y), false, false);
    if (m.SaveForUNDO)
        m.SaveForUNDO(this);
    const TDefaultReaderWriter& d = DefaultReaderWriter;
    auto* editor = dynamic_cast<TRteCustomRtfEdit*>(source);
    bool handled = false, refused = false;
    if (editor == this && DragAndDropSupport && IsSelected()) {
        handled = true;
        bool doIt = true;
        if (OnBeforeCopyEvent)
            OnBeforeCopyEvent(this, doIt);
        int selPos = 0, selLen = 0;
        m.GetSelPosLen(selPos, selLen);
        const int drop = m.GetCpPosition();
        const bool copy = FLastShift & ssCtrl;
        // A move into the moved text itself leaves everything where it is.
        if (!doIt || m.IsProtected(m.CPPar, m.CPLine, m.CPPos) ||
            (!copy && drop > selPos && drop < selPos + selLen)) {
            refused = true;
        } else {
            TParagraph* first = m.SelReversed ? m.SelPar2 : m.SelPar1;
            const bool fromTable = first && first->Props.Has(paprIsTable);
            m.NewUndolevel();
            TMemoryStream stream;
            {
                // Table cells dropped outside a table come as plain paragraphs.
                m.SetCPPosition(drop);
                const bool asText = fromTable && !InTable(m);
                TValueScope<std::string> format(m.TextSaveFormat, std::string(asText ? "ANSI" : "RTF"));
                m.SaveSelectionToStream(stream);
                const char zero = 0;
                stream.Write(&zero, 1);
                if (copy) {
                    m.Mark_Selection(nullptr, nullptr, 0, false, false);
                    m.SetCPPosition(drop);
                } else {
                    TValueScope<bool> inEngine(FKeyInEngine, true);
                    m.DeleteSelection();
                    m.SetCPPosition(drop > selPos ? drop - selLen : drop);
                }
                ReadAtCursor(stream, asText ? d.TextReader : d.RTFReader, rteutDragAndDrop);
            }
        }
    } else if (editor && editor != this && DragAndDropSupport && Changing()) {
        handled = true;
        bool doIt = true;
        if (editor->OnBeforeCopyEvent)
            editor->OnBeforeCopyEvent(editor, doIt);
        if (!doIt) {
            refused = true;
        } else {
            TMemoryStream stream;
            editor->SaveSelectionAsRtf(stream);
            const char zero = 0;
            stream.Write(&zero, 1);
            editor->HideSelection();
            m.NewUndolevel();
            ReadAtCursor(stream, d.RTFReader, rteutDragAndDrop);
        }
    } else if (source && !editor && DragAndDropSupport && Changing()) {
        // Another control gives its text.
        QVariant text = source->property("text");
        if (!text.isValid())
            text = source->property("Text");
        handled = true;
        const QByteArray bytes = text.toString().toUtf8();
        if (!bytes.isEmpty()) {
            TMemoryStream stream;
            stream.Write(bytes.constData(), bytes.size());
            const char zero = 0;
            stream.Write(&zero, 1);
            m.NewUndolevel();
            ReadAtCursor(stream, d.TextReader, rteutDragAndDrop);
        }
    }
    if (!handled && OnDragDrop)
        OnDragDrop(this, source, x, y);
    if (refused)
        return;
    if (editor)
        editor->FDragging = false;
    FDragAccepted = false;
    m.Set_TopOffset(nullptr);
    Repaint();
    Changed();
    m.ShowCursor();
}

} // namespace kx
