// The editor control's keyboard: the keys that move, delete and switch modes (KeyDown), the
// characters typed (KeyPress), and what they rest on: the change protocol that every user change
// runs through, the selection, and the control's side of undo and redo.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/view/input/RteObjectEnv.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/editor/RteEditWindow.h"

namespace kx {

namespace {

// Virtual-key codes compared against the key passed to KeyDown; every other key falls through to
// the default case and gets no handling of its own there.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;

// Select-all selects from 0 to beyond any text.
constexpr int SelectAllLength = 0xFFFFFF;

// A missing current paragraph counts as outside a table, so with rteNoEditOutsideTable set no edit
// is allowed until the cursor stands in a table paragraph.
bool InTable(const TRteRTFTextInput& m) {
    return m.CPPar && m.CPPar->Props.Has(paprIsTable);
}

} // namespace

// KeyDown's Return, KeyTab, KeyDelete and KeyPress all ask this before they change text.
bool TRteCustomRtfEdit::OutsideTableLocked() const {
    const TRteRTFTextInput& m = *Memo();
    return m.EditOptions.Has(rteNoEditOutsideTable) && !InTable(m);
}

// ---- keys -----------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::KeyDown(int& key, TShiftState shift) {
    // The user's handler runs first; setting key to 0 there stops the control's own handling
    // below.
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    // Kept because KeyPress gets no shift state: it uses this to tell Shift+Enter apart and to
    // ignore Shift with the Ctrl letters.
    FLastKeyShift = shift;
    if (Rte_Global_Disable || !GetFocused() || !FVisible || key == 0)
        return;
    TRteRTFTextInput& m = *Memo();
    const bool withShift = shift & ssShift;
    const bool withCtrl = shift & ssCtrl;
    switch (key) {
    case VK_BACK:
        KeyBackspace(shift);
        break;
    case VK_TAB:
        if (KeyTab(shift))
            key = 0;
        break;
    case VK_RETURN:
        if (OutsideTableLocked())
            break;
        // Only Ctrl+Return is handled here, typing a form feed; a plain Return reaches KeyPress as
        // character 13. The key is cleared only when Changing allowed the edit.
        if (withCtrl && Changing()) {
            m.input(U"\f");
            key = 0;
            Changed();
        }
        break;
    case VK_PRIOR:
    case VK_NEXT:
        // With Ctrl the view scrolls by a page and the cursor stays; without it the cursor moves a
        // page, extending the selection when Shift is held.
        if (withCtrl) {
            m.VNowScroll(key == VK_PRIOR ? scPageUp : scPageDown, 0);
        } else {
            m.c_move(key == VK_PRIOR ? rtemPagUp : rtemPagDown, withShift);
            m.NewUndolevel();
        }
        break;
    case VK_HOME:
    case VK_END:
        // Without Shift the old selection is dropped before the move; with Shift the move extends
        // it.
        if (!withShift)
            HideSelection();
        if (key == VK_HOME)
            m.c_move(withCtrl ? rtemHome : rtemLStart, withShift);
        else
            m.c_move(withCtrl ? rtemEnd : rtemLEnd, withShift);
        m.NewUndolevel();
        // Of the move keys, only Home and End refresh the vertical scroll range afterwards.
        DoSetVScrollRange();
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (!withShift)
            HideSelection();
        if (key == VK_LEFT)
            m.c_move(withCtrl ? rtemWLeft : rtemCLeft, withShift);
        else
            m.c_move(withCtrl ? rtemWRight : rtemCRight, withShift);
        m.NewUndolevel();
        break;
    case VK_UP:
    case VK_DOWN: {
        if (!withShift)
            HideSelection();
        const bool up = key == VK_UP;
        // On the text's first line Shift+Up selects back to the text's start, and on its last line
        // Shift+Down selects to its end, instead of a line move.
        const bool firstLine = m.CPPar == m.FirstPar && m.CPLine == m.FirstPar->FirstLine;
        const bool lastLine = m.CPPar && !m.CPPar->Next && m.CPLine && !m.CPLine->Next;
        if (withShift && up && firstLine)
            m.c_move(rtemHome, true);
        else if (withShift && !up && lastLine)
            m.c_move(rtemEnd, true);
        else
            m.c_move(up ? rtemCUp : rtemCDown, withShift);
        m.NewUndolevel();
        // Only Down reports the cursor's new Y to OnYPosChanged.
        if (!up && m.OnYPosChanged)
            m.OnYPosChanged(this, m.CursorY);
        break;
    }
    case VK_INSERT:
        if (withCtrl) {
            CopyToClipboard();
        } else if (withShift) {
            PasteFromClipboard();
        } else {
            // With rteAlwaysInsert the mode is forced to insert; otherwise each Insert toggles
            // between insert and overwrite.
            m.Inserting = m.EditOptions.Has(rteAlwaysInsert) ? true : !m.Inserting;
            m.CheckCursor();
        }
        break;
    case VK_DELETE:
        KeyDelete(shift);
        break;
    default:
        break;
    }
    // The caret comes back as at the end of painting.
    DoPaintEnd();
}

// Alt+Backspace undoes and Alt+Shift+Backspace redoes when their hotkey options are set; Ctrl
// alone deletes the word left of the cursor; every other combination sends a backspace to the
// engine. All of it runs between Changing and Changed.
void TRteCustomRtfEdit::KeyBackspace(TShiftState shift) {
    TRteRTFTextInput& m = *Memo();
    if (!Changing())
        return;
    // While set, a Changing call made by the engine during this key returns true without taking
    // another edit-box snapshot.
    TValueScope<bool> inEngine(FKeyInEngine, true);
    const bool withShift = shift & ssShift, withCtrl = shift & ssCtrl, withAlt = shift & ssAlt;
    if (m.EditOptions.Has(rteActivateUndoHotkey) && withAlt && !withShift) {
        Undo();
    } else if (m.EditOptions.Has(rteActivateRedoHotkey) && withAlt && withShift) {
        Redo();
    } else if (!withCtrl || withShift) {
        m.input(U"\b");
    } else {
        // The word left of the cursor.
        m.Mark_Selection(m.CPPar, m.CPLine, m.CPPos, false, false);
        m.c_wordleft(1, true, true);
        m.DeleteSelection();
        m.ShowCursor();
    }
    Changed();
}

bool TRteCustomRtfEdit::KeyTab(TShiftState shift) {
    TRteRTFTextInput& m = *Memo();
    // Only Shift, Ctrl and Alt count. A true result makes KeyDown clear the key.
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    auto typeTab = [&] {
        if (!Changing())
            return;
        m.input(U"\t");
        Changed();
    };
    // In spreadsheet mode inside a table, Ctrl+Tab types a tab and Tab or Shift+Tab moves to the
    // start of the next or previous paragraph; at the first or last one nothing moves, but the key
    // is still consumed.
    if (m.EditOptions.Has(rteSpreadsheetCursorMovement) && InTable(m)) {
        if (mods == ssCtrl) {
            typeTab();
            return true;
        }
        TParagraph* to = mods == ssShift ? m.CPPar->Prev : m.CPPar->Next;
        if (to) {
            HideSelection();
            m.CPPar = to;
            m.CPLine = to->FirstLine;
            m.CPPos = 0;
            m.NewUndolevel();
            m.ShowCursor();
        }
        return true;
    }
    if (OutsideTableLocked())
        return true;
    // Outside that mode Shift+Tab and Ctrl+Tab only raise their events, a plain Tab types a tab,
    // and Tab with Alt alone does nothing.
    if (mods & ssShift) {
        if (ShiftTabPressed)
            ShiftTabPressed(this);
    } else if (mods & ssCtrl) {
        if (CtrlTabPressed)
            CtrlTabPressed(this);
    } else if (mods == 0) {
        typeTab();
    }
    return false;
}

void TRteCustomRtfEdit::KeyDelete(TShiftState shift) {
    TRteRTFTextInput& m = *Memo();
    if (OutsideTableLocked() || !Changing())
        return;
    // The snapshot for the edit-box limits is taken: the engine's own Changing takes none.
    FSkipNextSnapshot = true;
    TValueScope<bool> inEngine(FKeyInEngine, true);
    const bool withShift = shift & ssShift, withCtrl = shift & ssCtrl;
    try {
        // A selected object takes precedence over the modifiers when rteObjectDeletion is set.
        if (m.SelectedObjectNo != 0 && m.EditOptions.Has(rteObjectDeletion)) {
            // The object selected as an object goes with every character that shows it.
            FTextObjects->DeleteSelected();
            m.ShowCursor();
        } else if (withCtrl && !withShift) {
            // The word right of the cursor.
            m.Mark_Selection(m.CPPar, m.CPLine, m.CPPos, false, false);
            m.c_wordright(1, true, true);
            m.DeleteSelection();
            m.ShowCursor();
        } else if (withShift) {
            CutToClipboard();
        } else {
            // A plain Delete goes to the engine as character 127.
            m.input(U"\x7f");
        }
    } catch (...) {
        // The skip flag is cleared on every exit, a throw included, and Changed still runs before
        // the exception goes on.
        FSkipNextSnapshot = false;
        Changed();
        throw;
    }
    FSkipNextSnapshot = false;
    Changed();
    // The anchor of the next Shift move is where the cursor now stands.
    m.Mark_Selection(m.CPPar, m.CPLine, m.CPPos, false, false);
}

void TRteCustomRtfEdit::KeyPress(char32_t& key) {
    if (OnKeyPress)
        OnKeyPress(this, key);
    if (Rte_Global_Disable || key == 0 || OutsideTableLocked() || !GetFocused() || !FVisible)
        return;
    // With Shift held, Ctrl+A, C, V and X do nothing at all.
    const bool withShift = FLastKeyShift & ssShift;
    TRteRTFTextInput& m = *Memo();
    switch (key) {
    // SelectAllLength lies beyond any text, so the selection runs from 0 to the end.
    case 1: // Ctrl+A
        if (!withShift) {
            m.SetSelPosLen(0, SelectAllLength);
            Repaint();
            key = 0;
        }
        break;
    case 3: // Ctrl+C
        if (!withShift) {
            CopyToClipboard();
            key = 0;
        }
        break;
    case 22: // Ctrl+V
        if (!withShift) {
            if (Changing()) {
                PasteFromClipboard();
                Changed();
            }
            key = 0;
        }
        break;
    case 24: // Ctrl+X
        if (!withShift) {
            if (Changing()) {
                CutToClipboard();
                Repaint();
                Changed();
            }
            key = 0;
        }
        break;
    // Ctrl+Y and Ctrl+Z act only with their hotkey options and leave the key unchanged.
    case 25: // Ctrl+Y
        if (m.EditOptions.Has(rteActivateRedoHotkey))
            Redo();
        break;
    case 26: // Ctrl+Z
        if (m.EditOptions.Has(rteActivateUndoHotkey))
            Undo();
        break;
    case 27: // Escape
        HideSelection();
        Repaint();
        break;
    default:
        TypeCharacter(key, withShift);
        break;
    }
}

void TRteCustomRtfEdit::TypeCharacter(char32_t key, bool shiftHeld) {
    TRteRTFTextInput& m = *Memo();
    // Control codes other than 13, and 127, are never typed, so Ctrl letters not handled in
    // KeyPress end here.
    if ((key < 32 && key != 13) || key == 127)
        return;
    if (!m.MayTypeCharacter(key, 0) || !Changing())
        return;
    // A word delimiter, such as a space, first raises AfterCompleteWordEvent; the handler gets a
    // copy, so the typed key stays as it is.
    if (key < 256 && RteWordDelimiterArray[key]) {
        char32_t last = key;
        DoAfterCompleteWordEvent(last);
    }
    // The character buffer of the typeahead path is never filled: typeahead stays off.
    if (key == 13 && shiftHeld)
        key = RteLineBreakChar;
    if (key == 13)
        m.NewUndolevel();
    // Typed text is never hidden.
    m.ActAttr.Style.Exclude(afsHidden);
    m.ExInput(std::u32string(1, key), true);
    Changed();
}

void TRteCustomRtfEdit::DoAfterCompleteWordEvent(char32_t& lastChar) {
    if (!AfterCompleteWordEvent)
        return;
    // FCompletingWord is true only while the handler runs and is restored when the scope ends.
    TValueScope<bool> completing(FCompletingWord, true);
    AfterCompleteWordEvent(this, lastChar);
}

// ---- the change protocol ----------------------------------------------------------------------------------

bool TRteCustomRtfEdit::Changing() {
    // The checks run in order: global disable or read-only refuse; without an edit-box shadow
    // every change passes; a pending skip or a key already in the engine passes without a
    // snapshot; then the height limit may refuse; otherwise the state is saved first.
    if (Rte_Global_Disable || FReadOnly)
        return false;
    SetWhileScrollEvent(false);
    TRteRTFTextInput& m = *Memo();
    if (!m.EditBoxShadow)
        return true;
    if (FSkipNextSnapshot) {
        // The key that runs already took the snapshot.
        FSkipNextSnapshot = false;
        return true;
    }
    if (FKeyInEngine)
        return true;
    // With rteemLimitTextHeight a change is refused once the text is more than 4 taller than the
    // client area: with a client height of 200, 205 refuses and 204 still passes.
    if (FEditBoxModes.Has(rteemLimitTextHeight) && FWindow && m.GetTextHeight() > ClientHeight() + 4)
        return false;
    m.SaveEditBoxState();
    return true;
}

bool TRteCustomRtfEdit::SaveChanging() {
    return Changing();
}

// The event fires only on a real change of the flag; a handler that sets Modified again changes
// the field but raises no second event.
void TRteCustomRtfEdit::SetModified(bool on) {
    if (on == FModified)
        return;
    FModified = on;
    if (OnChangeModified && !FInModifiedEvent) {
        TValueScope<bool> guard(FInModifiedEvent, true);
        OnChangeModified(this);
    }
}

// Every user change ends here: Modified becomes true, its event firing only on the first change,
// while OnChange fires each time.
void TRteCustomRtfEdit::Changed() {
    SetModified(true);
    if (OnChange)
        OnChange(this);
}

// ---- selection
// ----------------------------------------------------------------------------------------------

bool TRteCustomRtfEdit::IsSelected() const {
    const TRteRTFTextInput& m = *Memo();
    // A selection needs both ends; one end alone does not count.
    return m.SelPar1 && m.SelPar2;
}

void TRteCustomRtfEdit::HideSelection() {
    TRteRTFTextInput& m = *Memo();
    // A cell selection without paragraph ends is cleared as well.
    if (m.SelPar1 || m.SelPar2 || m.SelCellCount > 0)
        m.Mark_Selection(nullptr, nullptr, 0, false, true);
}

bool TRteCustomRtfEdit::GetSelPosLen(int& pos, int& len) {
    return Memo()->GetSelPosLen(pos, len);
}

void TRteCustomRtfEdit::SetSelPosLen(int pos, int len) {
    Memo()->SetSelPosLen(pos, len);
}

int TRteCustomRtfEdit::SelStart() {
    int pos = 0, len = 0;
    // Without a selection SelStart is the cursor's position and SelLength is 0.
    if (!Memo()->GetSelPosLen(pos, len))
        return Memo()->GetCpPosition();
    return pos;
}

int TRteCustomRtfEdit::SelLength() {
    int pos = 0, len = 0;
    return Memo()->GetSelPosLen(pos, len) ? len : 0;
}

void TRteCustomRtfEdit::SetSelStart(int pos) {
    Memo()->SetSelPos(pos);
}

void TRteCustomRtfEdit::SetSelLength(int len) {
    // A length of 0 or less removes the selection instead of being passed on.
    if (len <= 0)
        HideSelection();
    else
        Memo()->SetSelLen(len);
}

// ---- undo and redo
// ------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::Undo() {
    TRteRTFTextInput& m = *Memo();
    // Undo and Redo run outside Changing and Changed, so neither marks the text as modified nor
    // raises OnChange.
    m.UpdateObjectFrame(nullptr);
    m.UndoBufferRestoreFrom();
    m.Mark_Selection(nullptr, nullptr, 0, false, false);
    m.Set_TopOffset(nullptr);
    Repaint();
    m.ShowCursor();
    SetFocus();
}

void TRteCustomRtfEdit::Redo() {
    TRteRTFTextInput& m = *Memo();
    m.UpdateObjectFrame(nullptr);
    m.RedoRestore();
    m.Mark_Selection(nullptr, nullptr, 0, false, false);
    m.Set_TopOffset(nullptr);
    m.ShowCursor();
    SetFocus();
    Repaint();
}

// Calls nest: each on raises the lock and empties the buffer; each off lowers it, and an off at
// zero is ignored.
void TRteCustomRtfEdit::SuspendUndo(bool on) {
    TRteRTFTextInput& m = *Memo();
    if (on) {
        ++m.UndoLock;
        ClearUNDOBuffer();
    } else if (m.UndoLock > 0) {
        --m.UndoLock;
    }
}

void TRteCustomRtfEdit::ClearUNDOBuffer() {
    TRteRTFTextInput& m = *Memo();
    m.UndoBufferClear(nullptr);
    // Listeners are told that no undo step remains, with Owner() as sender rather than the
    // control.
    if (m.UNDOKindChanged)
        m.UNDOKindChanged(Owner(), rteutNone);
}

} // namespace kx
