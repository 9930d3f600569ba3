// Typing: characters inserted (or overwritten) at the cursor with the current attribute, and the
// control keys Backspace (8), form feed (12), Enter (13) and Delete (127). Every change saves the
// paragraphs it touches for undo first. A run of characters typed in one call is laid out once, at
// its end.
#include "richtext/view/input/RteInputPlaces_p.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/layout/RteTableRows.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ValueScope.h"

#include <algorithm>

namespace kx {

namespace {

// Turns typed text into edits at the cursor: input and ExInput run SetChar, which walks the
// characters and hands each to TypeChar or to the handlers of the control keys, merging their
// refresh needs by std::max so the larger value wins. Flags shared across one call, such as
// FLayoutPending, RenumberPending and FPageBreakTyped, let SetChar lay out, renumber and scroll
// once at the end. Before changing, handlers fire SaveForUNDO through FireSaveForUndo and then lay
// out the touched paragraphs with InitializePar and reformat_par. Numbered, ParHeight and
// IsMergeCommand are small tests the handlers share.
bool Numbered(const TParagraph* p) {
    return p->NumberStyle != 0 || p->NumberLevel != 0;
}

int ParHeight(const TParagraph* p) {
    int h = 0;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
        h += l->Height;
    return h;
}

bool IsMergeCommand(const TParagraph* p) {
    return p && (p->Props.Has(paprIsMergeCommandStart) || p->Props.Has(paprIsMergeCommandEnd));
}

} // namespace

// ---- entry points -------------------------------------------------------------------------------------

void TRteRTFTextInput::input(const std::u32string& text) {
    // A single character is painted at once; longer text is left for the caller to paint.
    ExInput(text, text.size() == 1);
}

void TRteRTFTextInput::ExInput(const std::u32string& text, bool repaint) {
    if (ReadOnly || DeletingSelection)
        return;
    TValueScope<bool> busy(InputBusy, true);
    if (PaintStartHook)
        PaintStartHook();
    TDoRefresh r = refreshNone;
    // SetChar runs only with a text and a cursor; RenumberPending is cleared so only this call's
    // changes ask for renumbering.
    if (FirstPar && CPPar && CPLine) {
        RenumberPending = false;
        r = SetChar(text);
    }
    // Painting waits under an update lock and while a double-byte lead is pending, as the
    // character is not complete yet.
    if (repaint && !UpdateLock && !DBCSLeadPending) {
        if (r == refreshAll || RenumberPending)
            RePaint();
        else if (r == refreshSomeLin || r == refreshPar)
            PaintCursorPar(r);
        ShowCursor();
    }
    if (!UpdateLock)
        GetCharAttr();
    if (PaintEndHook)
        PaintEndHook();
}

// refreshPar paints every line of the cursor paragraph; any other value paints only the lines
// flagged listMustPaint and clears the flag.
void TRteRTFTextInput::PaintCursorPar(TDoRefresh r) {
    if (!CPPar)
        return;
    for (TLine* l = CPPar->FirstLine; l; l = l->Next)
        if (r == refreshPar || l->Flags.Has(listMustPaint)) {
            Paint_line(CPPar, l);
            l->Flags.Exclude(listMustPaint);
        }
}

TDoRefresh TRteRTFTextInput::SetChar(const std::u32string& text) {
    TValueScope<bool> typing(Typing, true);
    SelExtending = false;
    // Typing anything but an object character closes the object frame.
    if (text.empty() || text[0] != RteObjectChar)
        UpdateObjectFrame(nullptr);
    // Outside SetFootnote and SetInsertPoint, which set FInsertingSpecial, typed text never
    // continues an insert point or object.
    if (!FInsertingSpecial) {
        ActAttr.Style.Exclude(afsIsInsertpoint);
        ActAttr.Style.Exclude(afsIsObject);
    }
    UncheckAtCursor();
    FPageBreakTyped = false;
    FLayoutPending = false;
    bool pageStartBefore = false;
    // With page margins set, a cursor paragraph holding an automatic page start gets its top
    // offset recalculated at the end.
    if (!LayoutMargins.Empty() && CPPar)
        for (const TLine* l = CPPar->FirstLine; l; l = l->Next)
            pageStartBefore = pageStartBefore || l->Flags.Has(listAutoNewPage);
    TDoRefresh r = refreshNone;
    try {
        // The text counts only up to its first NUL.
        const std::size_t n = std::find(text.begin(), text.end(), U'\0') - text.begin();
        for (std::size_t i = 0; i < n; ++i) {
            const char32_t ch = text[i];
            if (DBCSMode.Has(rtedb_Enabled)) {
                bool lead = false;
                DBCSIsDBCSLeadByte(lead, ch, ActAttr, -1);
                DBCSLeadPending = lead;
            }
            // Example: with IgnoreLFAfterCR, in a, CR, LF, b the LF at index 2 follows CR and is
            // skipped; IgnoreLF skips every line break.
            if (ch == RteLineBreakChar && (IgnoreLF || (IgnoreLFAfterCR && i > 0 && text[i - 1] == 13)))
                continue;
            if (!MayEnter(ch))
                continue;
            // more tells TypeChar to leave layout for later; a following CR counts as no more, so
            // the text before an Enter is laid out first.
            const bool more = i + 1 < n && text[i + 1] != 13;
            bool stop = false;
            const bool textStart = CPPar == FirstPar && CPLine == FirstPar->FirstLine && CPPos == 0;
            switch (ch) {
            case 8:
                r = std::max(r, TypeBackspace(stop));
                UncheckAtCursor();
                break;
            case 127:
                r = std::max(r, TypeDelete(stop));
                UncheckAtCursor();
                break;
            case 12:
                r = std::max(r, TypeFormFeed());
                break;
            case 13:
                // Enter at the very start of the text still inserts a paragraph before, even in a
                // cell.
                if (RteIsCell(CPPar) && !textStart) {
                    // A cell never splits into paragraphs: Enter breaks the line.
                    FireSaveForUndo();
                    r = TypeChar(RteLineBreakChar, more, r);
                } else {
                    r = std::max(r, TypeEnter(false, stop));
                }
                break;
            default:
                r = TypeChar(ch, more, r);
                break;
            }
            // stop drops the rest of the text, for example at an edit field border.
            if (stop)
                break;
        }
    } catch (...) {
        // Whatever failed, the cursor stands somewhere valid.
        CPPar = FirstPar;
        CPLine = FirstPar ? FirstPar->FirstLine : nullptr;
        CPPos = 0;
        // FInsertingSpecial is cleared too, so the next typing is ordinary, and the layout and
        // renumbering below are skipped.
        FInsertingSpecial = false;
        return r;
    }
    if (FLayoutPending && CPPar) {
        // The last character of a run was refused: the run is laid out all the same.
        FLayoutPending = false;
        InitializePar(CPPar);
        reformat_par(CPPar, false);
        Set_TopOffset(nullptr);
        r = refreshAll;
    }
    // Renumbering happens once for the whole text.
    if (RenumberPending)
        RenumberText();
    // A page break scrolls: top offset, cursor and scroll range are refreshed and the whole view
    // repaints.
    if (FPageBreakTyped) {
        FPageBreakTyped = false;
        Set_TopOffset(nullptr);
        ShowCursor();
        if (VScrollRangeHook)
            VScrollRangeHook();
        return refreshAll;
    }
    if (pageStartBefore)
        Set_TopOffset(nullptr);
    if (CPLine)
        CPLine->Flags.Include(listMustPaint);
    // Any typing paints at least the cursor line.
    return std::max(r, refreshSomeLin);
}

// Fires SaveForUNDO only when a selection exists or the cursor paragraph differs from the last one
// saved. Example: three characters typed in one paragraph fire it once; moving to another
// paragraph and typing fires it again.
void TRteRTFTextInput::FireSaveForUndo() {
    if (!SaveForUNDO)
        return;
    if ((SelPar1 && SelPar2) || CPPar != SaveForUndoPar) {
        SaveForUndoPar = CPPar;
        SaveForUNDO(Owner());
    }
}

// Clears afsWasChecked on the characters on both sides of the cursor, each index checked against
// the attribute array.
void TRteRTFTextInput::UncheckAtCursor() {
    if (!CPLine || !CPLine->HasAttrs())
        return;
    for (int i : {CPPos - 1, CPPos})
        if (i >= 0 && i < int(CPLine->Attrs.size()))
            CPLine->Attrs[std::size_t(i)].Style.Exclude(afsWasChecked);
}

// ParNumber becomes the 0-based place of each paragraph in the list; it is run again after
// paragraphs are added or removed.
void TRteRTFTextInput::NumberPars() {
    int n = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        p->ParNumber = n++;
}

// Either both ends of a character selection are set or a cell block is selected.
bool TRteRTFTextInput::SelectionExists() const {
    return (SelPar1 && SelPar2 && SelLine1 && SelLine2) || SelCellCount > 0;
}

// ---- ordinary characters -------------------------------------------------------------------------------

TDoRefresh TRteRTFTextInput::TypeChar(char32_t ch, bool more, TDoRefresh r) {
    FireSaveForUndo();
    // The cursor paragraph's text is saved before any selection goes; after DeleteSelection the
    // cursor may be gone, and then nothing is typed.
    UndoBufferSaveTo(CPPar, rteuReplaceParText, rteutInput);
    if (SelectionExists() && DeleteSelection())
        r = refreshAll;
    if (!CPPar || !CPLine)
        return r;
    CPPos = std::clamp(CPPos, 0, int(CPLine->Len));
    // heightBefore lets a change of paragraph height force a full repaint below.
    const int heightBefore = ParHeight(CPPar);
    // Typing into an empty first line of a numbered paragraph asks for renumbering.
    if (CPPos == 0 && CPLine->Len == 0 && Numbered(CPPar))
        RenumberPending = true;
    // The paragraph is marked for reformat even when the character is dropped below.
    CPPar->Props.Include(paprMustReformat);
    if (ActAttr.Style.Has(afsHidden) && !ProgrammaticInsert && !FInsertingSpecial)
        return r; // hidden text is never typed
    const bool ok = PutCharAt(CPPar, CPLine, CPPos, ch);
    if (!ok || more) {
        // Stepped over a protected place, or more characters follow: laid out at the run's end.
        CPPos = std::min(CPPos + 1, int(CPLine->Len));
        // Only a stored character leaves layout pending; a refused one does not.
        if (ok)
            FLayoutPending = true;
        return r;
    }
    FLayoutPending = false;
    // At the end of the line c_right moves the cursor on, possibly onto the next line.
    if (CPPos < CPLine->Len)
        ++CPPos;
    else
        c_right(1, false, false);
    // A change of horizontal scroll during layout also needs a full repaint.
    const int scrollX = ScrollX;
    InitializePar(CPPar);
    reformat_par(CPPar, false);
    if (CPLine)
        LineHeight(CPPar, CPLine);
    // A new height or a line break moves the lines below, so everything repaints.
    if (ParHeight(CPPar) != heightBefore || ch == RteLineBreakChar) {
        Set_TopOffset(nullptr);
        r = refreshAll;
    }
    if (ScrollX != scrollX)
        r = refreshAll;
    if (r != refreshAll) {
        r = std::max(r, refreshSomeLin);
        if (CPLine)
            CPLine->Flags.Include(listMustPaint);
    }
    return r;
}

// Stores one character with the given attribute at the cursor and leaves ActAttr as it was; it
// fires no SaveForUNDO and lays out only when its line grows past 300 characters. A CR is stored
// as a line break, and the attribute applies only on lines with attributes.
void TRteRTFTextInput::PutAttrChar(char32_t ch, const TAttr& attr) {
    if (!CPPar || !CPLine)
        return;
    UndoBufferSaveTo(CPPar, rteuReplaceParText, rteutInput);
    if (ch == 13)
        ch = RteLineBreakChar;
    const TAttr saved = ActAttr;
    if (CPLine->HasAttrs())
        ActAttr = attr;
    const bool ok = PutCharAt(CPPar, CPLine, std::min(CPPos, int(CPLine->Len)), ch);
    ActAttr = saved;
    if (!ok)
        return;
    // The cursor advances only for a stored character, and never past the line end.
    CPPos = std::min(CPPos + 1, int(CPLine->Len));
    if (CPLine->Len > 300)
        reformat_par(CPPar, false);
    CPPar->Props.Include(paprMustReformat);
}

// ---- Enter and form feed ----------------------------------------------------------------------------------

TDoRefresh TRteRTFTextInput::TypeEnter(bool formFeed, bool& stop) {
    FireSaveForUndo();
    TDoRefresh r = refreshNone;
    if (SelectionExists() && DeleteSelection())
        r = refreshAll;
    if (!CPPar || !CPLine)
        return r;
    if (Numbered(CPPar))
        RenumberPending = true;
    // At the very start of the text a paragraph goes before the first one, with the first
    // paragraph's attribute; anywhere else the paragraph splits.
    const bool textStart = CPPar == FirstPar && CPLine == FirstPar->FirstLine && CPPos == 0;
    if (textStart)
        ActAttr = FirstPar->Attr;
    if (textStart)
        EnterAtTextStart();
    else if (!EnterSplit(formFeed))
        return r;
    r = refreshAll;
    // An empty cursor line takes the current attribute.
    if (CPLine && CPLine->Len == 0 && CPLine->HasAttrs())
        CPLine->Attrs[0] = ActAttr;
    // When TestNowTextSize reports true, the rest of the typed text is dropped.
    if (TestNowTextSize())
        stop = true;
    return r;
}

void TRteRTFTextInput::EnterAtTextStart() {
    // Protection checks stay off if they were, and go off when ppInsertBetweenProtectedPar allows
    // inserting.
    TValueScope<bool> suspend(NoProtectionCheck,
                              NoProtectionCheck || ProtectedProp.Has(ppInsertBetweenProtectedPar));
    TParagraph* old = FirstPar;
    UndoBufferSaveTo(old, rteuDeletePar, rteutInput);
    TParagraph* p = nullptr;
    NewParagraph(p, 0);
    p->Props.Include(paprMustReformat);
    // The new paragraph is linked before the old first one and becomes FirstPar.
    p->Next = old;
    old->Prev = p;
    FirstPar = p;
    TxtObjIncAllParobjFromPar(0, true);
    // A style from the hook replaces the attribute; indents, spacing and tabs then come from the
    // old first paragraph, spacing after only when it is no cell.
    if (StyleParHook && HasStyleCollection()) {
        StyleParHook(p);
        if (p->Style != 0)
            ActAttr = p->Attr;
    }
    p->Attr = ActAttr;
    if (p->FirstLine->HasAttrs())
        p->FirstLine->Attrs[0] = ActAttr;
    p->IndentFirst = old->IndentFirst;
    p->IndentLeft = old->IndentLeft;
    p->IndentRight = old->IndentRight;
    p->SpaceBefore = old->SpaceBefore;
    p->SpaceBetween = old->SpaceBetween;
    if (!RteIsCell(old))
        p->SpaceAfter = old->SpaceAfter;
    p->Tabs = old->Tabs;
    // Before a merge command the new paragraph takes none of its protection, colour, shading or ID
    // and is aligned left.
    if (IsMergeCommand(old)) {
        p->Props.Exclude(parIsProtected);
        p->Align = paralLeft;
        p->Color = 0;
        p->Shading = 0;
        p->ParID = 0;
    } else {
        p->Align = old->Align;
        p->ParID = old->ParID;
    }
    NumberPars();
    // The cursor stays at the start of the old paragraph, which now comes second.
    CPPar = old;
    CPLine = old->FirstLine;
    CPPos = 0;
    for (TParagraph* q : {p, old}) {
        InitializePar(q);
        reformat_par(q, false);
    }
    Set_TopOffset(nullptr);
    if (OnNewParCreatedEvent)
        OnNewParCreatedEvent(Owner(), p);
}

bool TRteRTFTextInput::EnterSplit(bool formFeed) {
    TParagraph* par = CPPar;
    TLine* line = CPLine;
    int pos = std::min(CPPos, int(line->Len));
    UndoBufferSaveTo(par, rteuReplacePar, rteutInput);
    if (pos == 0 && line == par->FirstLine)
        ActAttr = par->Attr;
    const bool mergeCommand = IsMergeCommand(par);
    // A merge command paragraph splits with protection checks off.
    TValueScope<bool> suspend(NoProtectionCheck, NoProtectionCheck || mergeCommand);
    if (mergeCommand && RteIsCell(par->Prev)) {
        // A merge command after a table: the split happens at the end of that cell.
        par = par->Prev;
        line = RteLastLine(par);
        pos = line->Len;
        UndoBufferSaveTo(par, rteuReplacePar, rteutInput);
    }
    // index is the place of par in the list, counted before the split, so the object call below
    // starts at the new paragraph's place.
    int index = 0;
    for (TParagraph* p = FirstPar; p && p != par; p = p->Next)
        ++index;
    // If the paragraph cannot break, nothing after this changes.
    if (!BreakParagraphAt(par, line, pos))
        return false;
    TParagraph* second = par->Next;
    TxtObjIncAllParobjFromPar(index + 1, true);
    UndoBufferSaveTo(par, rteuDeletePar, rteutInput);
    NumberPars();
    InitializePar(par);
    reformat_par(par, false);
    CPPar = second;
    CPLine = second->FirstLine;
    CPPos = 0;
    if (CPLine->Len == 0 && CPLine->HasAttrs())
        CPLine->Attrs[0] = ActAttr;
    // The new paragraph gets a page break only from a form feed; otherwise any it had is cleared.
    if (formFeed)
        second->Props.Include(paprNewPage);
    else
        second->Props.Exclude(paprNewPage);
    // Only an empty new paragraph, from Enter at the end, takes a style from the hook.
    if (!second->FirstLine->Next && second->FirstLine->Len == 0 && StyleParHook && HasStyleCollection()) {
        StyleParHook(second);
        if (second->Style != 0)
            ActAttr = second->Attr;
    }
    // The part after a merge command loses protection, colour, shading, ID and border, and is
    // aligned left.
    if (mergeCommand) {
        second->Props.Exclude(parIsProtected);
        second->Align = paralLeft;
        second->Color = 0;
        second->Shading = 0;
        second->ParID = 0;
        second->Border = TParBorder{};
    }
    // CursorX is reset for the cursor at the new paragraph's start.
    CursorX = 0;
    ReformatParagraphsWithGraphics(par);
    for (TParagraph* q : {par, second}) {
        InitializePar(q);
        reformat_par(q, false);
    }
    Set_TopOffset(nullptr);
    if (OnNewParCreatedEvent)
        OnNewParCreatedEvent(Owner(), second);
    return true;
}

// In a cell a form feed toggles the page break of the row's first cell instead of splitting, so a
// second one takes it away again.
TDoRefresh TRteRTFTextInput::TypeFormFeed() {
    if (RteIsCell(CPPar)) {
        // A page break before a table row belongs to the row's first cell.
        TParagraph* first = RteRowStart(CPPar);
        UndoBufferSaveTo(first, rteuReplacePar, rteutInput);
        if (first->Props.Has(paprNewPage))
            first->Props.Exclude(paprNewPage);
        else
            first->Props.Include(paprNewPage);
        RePaint();
        return refreshAll;
    }
    // Example: a form feed at the start of the first paragraph types a plain space, and the split
    // after it leaves the space in the first paragraph and gives the rest the page break.
    if (CPPos == 0 && CPLine == CPPar->FirstLine && (CPPar->Props.Has(paprNewPage) || CPPar == FirstPar)) {
        // The break needs a paragraph before it: a blank one is typed first.
        const TAttr saved = ActAttr;
        // The space is typed without styles and colours, and the old attribute comes back after.
        ActAttr.Style = TWrtStyles{};
        ActAttr.TextColorNo = 0;
        ActAttr.BKColorNo = 0;
        TypeChar(U' ', false, refreshNone);
        ActAttr = saved;
    }
    bool stop = false;
    TypeEnter(true, stop);
    // FPageBreakTyped makes SetChar scroll and repaint everything at the end.
    FPageBreakTyped = true;
    return refreshAll;
}

// ---- Backspace and Delete -------------------------------------------------------------------------------

TDoRefresh TRteRTFTextInput::TypeBackspace(bool& stop) {
    FireSaveForUndo();
    if (SelectionExists())
        return DeleteSelection() ? refreshAll : refreshNone;
    // In an edit area the cursor never backs over the start mark of a field.
    if (EditAreaMode() && CPPos > 0 && RteIsFieldChar(CPLine, CPPos - 1, RteEditFieldStart)) {
        stop = true;
        return refreshNone;
    }
    // Inside a line Backspace steps left and deletes forward, so both keys share TypeDelete.
    if (CPPos > 0) {
        --CPPos;
        return TypeDelete(stop);
    }
    // On the first line of the text an edit box may be left instead; the hook returning true stops
    // the typing.
    if (EditBoxModes.Has(rteemCheckCursorMovement) && CPPar == FirstPar && CPLine == FirstPar->FirstLine &&
        EditBoxLeaveHook && EditBoxLeaveHook(1, 8)) {
        stop = true;
        return refreshNone;
    }
    const bool firstLine = CPLine == CPPar->FirstLine;
    // Applies only when there is no paragraph before or the one before has text on its first line.
    if (firstLine && !CPLine->Next && CPLine->Len == 0 && Numbered(CPPar) &&
        (!CPPar->Prev || (CPPar->Prev->FirstLine && CPPar->Prev->FirstLine->Len > 0))) {
        // Backspace on an empty numbered paragraph only takes its number away.
        UndoBufferSaveTo(CPPar, rteuReplacePar, rteutDeleteText);
        CPPar->NumberStyle = 0;
        CPPar->NumberLevel = 0;
        CPPar->Props.Include(paprMustReformat);
        RenumberPending = true;
        InitializePar(CPPar);
        reformat_par(CPPar, false);
        Set_TopOffset(nullptr);
        return refreshAll;
    }
    if (!firstLine) {
        // The start of a wrapped line: the break character of the line before goes.
        CPLine = CPLine->Prev;
        CPPos = CPLine->Len;
        // The cursor moves to the end of the line before even when its last character is protected
        // and stays.
        if (CPPos > 0 && !IsProtectedNoEvent(CPPar, CPLine, CPPos - 1)) {
            UndoBufferSaveTo(CPPar, rteuReplaceParText, rteutDeleteText);
            --CPPos;
            TValueScope<bool> deleting(NoProtectionCheck, true);
            DeleteCharAt(CPPar, CPLine, CPPos);
        }
        InitializePar(CPPar);
        reformat_par(CPPar, false);
        Set_TopOffset(nullptr);
        return refreshAll;
    }
    // On the first line of a paragraph that is no cell, Backspace joins it to the paragraph before
    // by deleting forward from its end; a hidden paragraph or a cell before blocks it.
    if (!RteIsCell(CPPar) && CPPar->Prev) {
        TParagraph* prev = CPPar->Prev;
        if (prev->Props.Has(paprHidden) || RteIsCell(prev))
            return refreshNone;
        CPPar = prev;
        CPLine = RteLastLine(prev);
        CPPos = CPLine->Len;
        return TypeDelete(stop);
    }
    // At the start of the first paragraph only its page break can go.
    if (CPPar == FirstPar && CPPar->Props.Has(paprNewPage)) {
        UndoBufferSaveTo(CPPar, rteuReplacePar, rteutDeleteText);
        CPPar->Props.Exclude(paprNewPage);
        Paint_line(CPPar, CPLine);
        Set_TopOffset(nullptr);
        return refreshAll;
    }
    return refreshNone; // the start of a table cell or of the text
}

// Asks IsProtected without firing the protected-change event and as in overwrite mode; both flags
// come back when the scopes end.
bool TRteRTFTextInput::IsProtectedNoEvent(TParagraph* par, TLine* line, int pos) {
    TValueScope<bool> quiet(NoProtectedChangeEvent, true);
    TValueScope<bool> overwrite(Inserting, false);
    return IsProtected(par, line, pos);
}

TDoRefresh TRteRTFTextInput::TypeDelete(bool& stop) {
    // A selected object is deleted whole when the options allow it, and the rest of the typing
    // stops.
    if (SelectedObjectNo != 0 && EditOptions.Has(rteObjectDeletion)) {
        TxtObjDelete(SelectedObjectNo);
        SelectedObjectNo = 0;
        RePaint();
        stop = true;
        return refreshAll;
    }
    FireSaveForUndo();
    if (SelectionExists())
        return DeleteSelection() ? refreshAll : refreshNone;
    // The cursor is held within the line before the edge tests.
    CPPos = std::clamp(CPPos, 0, int(CPLine->Len));
    // The end mark of an edit field is never deleted.
    if (EditAreaMode() && RteIsFieldChar(CPLine, CPPos, RteEditFieldEnd)) {
        stop = true;
        return refreshNone;
    }
    const bool atParEnd = !CPLine->Next && CPPos >= CPLine->Len;
    if (atParEnd && CPPar->Next && CPPar->Next->Props.Has(paprHidden)) {
        // The paragraph cannot join the hidden one after it, and the first character of the next
        // visible one is not what the key is meant for: nothing happens.
        return refreshNone;
    }
    // A line with text loses one character; an empty line either resets the last paragraph of the
    // text or goes.
    if (CPLine->Len > 0)
        return DeleteInLine();
    if (!CPLine->Next && !CPPar->Next)
        return ResetLastParagraph();
    return DeleteEmptyLine();
}

TDoRefresh TRteRTFTextInput::DeleteInLine() {
    const bool atParEnd = !CPLine->Next && CPPos >= CPLine->Len;
    // At the paragraph end Delete joins the next paragraph to this one.
    if (atParEnd) {
        // At the end of a table cell (or of the text) nothing joins: nothing is recorded either.
        if (!CanJoinNextParagraph(CPPar))
            return refreshNone;
        // A next paragraph protected at its start blocks the join.
        if (IsProtectedNoEvent(CPPar->Next, CPPar->Next->FirstLine, 0))
            return refreshNone;
        // Joining: the cursor paragraph may take the next one's format, so its whole record is kept.
        UndoBufferSaveTo(CPPar, rteuReplacePar, rteutDeleteText);
        UndoBufferSaveTo(CPPar->Next, rteuInsertPar, rteutDeleteText);
    } else {
        UndoBufferSaveTo(CPPar, rteuReplaceParText, rteutDeleteText);
    }
    // Example: with the cursor on the second half of a double-byte pair, marked afsDBCSTwo, CPPos
    // moves back one so the pair goes from its first half.
    if (CPPos > 0 && CPPos < CPLine->Len && CPLine->HasAttrs() &&
        CPLine->Attrs[std::size_t(CPPos)].Style.Has(afsDBCSTwo))
        --CPPos; // a double-byte pair goes from its first half
    const int heightBefore = CPLine->Height;
    // cursorLine and heightBefore detect layout that moved the cursor or changed its line's
    // height.
    TLine* cursorLine = CPLine;
    DeleteCharAt(CPPar, CPLine, CPPos);
    if (atParEnd)
        NumberPars();
    // A paragraph left empty takes the current attribute.
    if (CPPar->FirstLine->Len == 0 && !CPPar->FirstLine->Next)
        CPPar->Attr = ActAttr;
    InitializePar(CPPar);
    reformat_par(CPPar, false);
    Set_TopOffset(nullptr);
    TDoRefresh r = refreshSomeLin;
    // Centred or bottom aligned paragraphs move all their lines when one changes, and a join
    // shifts the text below, so these repaint everything.
    if (!CPLine || CPLine != cursorLine || CPLine->Height != heightBefore ||
        CPPar->Props.Has(paprVertAlCenter) || CPPar->Props.Has(paprVertAlBottom) || atParEnd)
        r = refreshAll;
    else
        CPLine->Flags.Include(listMustPaint);
    GetCharAttr();
    if (CPChangedHook)
        CPChangedHook();
    return r;
}

// Deletes an empty line that is not the last of the text: inside the paragraph the line goes; as
// its last line the next paragraph joins in.
TDoRefresh TRteRTFTextInput::DeleteEmptyLine() {
    if (Numbered(CPPar))
        RenumberPending = true;
    const bool lastLine = !CPLine->Next;
    int index = 0;
    for (TParagraph* p = FirstPar; p && p != CPPar; p = p->Next)
        ++index;
    if (lastLine) {
        // An empty table cell neither goes nor takes the next paragraph in: nothing changes.
        if (!CanJoinNextParagraph(CPPar))
            return refreshNone;
        if (IsProtectedNoEvent(CPPar->Next, CPPar->Next->FirstLine, 0))
            return refreshNone;
        UndoBufferSaveTo(CPPar->Next, rteuInsertPar, rteutDeleteText);
        UndoBufferSaveTo(CPPar, rteuReplacePar, rteutDeleteText);
    } else {
        UndoBufferSaveTo(CPPar, rteuReplaceParText, rteutDeleteText);
    }
    DeleteCharAt(CPPar, CPLine, CPPos);
    if (lastLine) {
        // After a join the objects from the removed paragraph's place on are updated and the
        // paragraphs renumbered.
        TxtObjIncAllParobjFromPar(index + 1, false);
        NumberPars();
    }
    if (CPPar) {
        InitializePar(CPPar);
        reformat_par(CPPar, false);
    }
    Set_TopOffset(nullptr);
    GetCharAttr();
    UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
    if (CursorMovedHook)
        CursorMovedHook(this);
    if (CPChangedHook)
        CPChangedHook();
    return refreshAll;
}

// Delete on the empty last line of the last paragraph has nothing to delete, so the paragraph's
// formatting goes instead: extra data, border, shading, colour, numbering and tabs, and Props keep
// only paprMustReformat, dropping any page break or protection.
TDoRefresh TRteRTFTextInput::ResetLastParagraph() {
    TParagraph* p = CPPar;
    UndoBufferSaveTo(p, rteuReplacePar, rteutDeleteText);
    FreeParagraphExtraData(p);
    p->Border = TParBorder{};
    p->Shading = 0;
    p->Color = 0;
    p->NumberStyle = 0;
    p->NumberLevel = 0;
    p->Tabs = 0;
    p->Props = TParPropSet{paprMustReformat};
    if (OnUpdateParAttr)
        OnUpdateParAttr(Owner(), p);
    InitializePar(p);
    reformat_par(p, false);
    Set_TopOffset(nullptr);
    GetCharAttr();
    UpdateGUI(rteGuiCharAttr | rteGuiParAttr);
    if (CursorMovedHook)
        CursorMovedHook(this);
    if (CPChangedHook)
        CPChangedHook();
    return refreshAll;
}

// Deletes count characters at the cursor with no undo record and no layout, stopping if the cursor
// is lost; true when any deletion succeeded.
bool TRteRTFTextInput::DeleteChar(int count) {
    bool any = false;
    for (int i = 0; i < count && CPPar && CPLine; ++i)
        any = DeleteCharAt(CPPar, CPLine, CPPos) || any;
    return any;
}

// ---- edit fields ----------------------------------------------------------------------------------------

bool TRteRTFTextInput::MayEnter(char32_t ch) {
    // Outside edit area mode every character may be typed.
    if (!EditAreaMode())
        return true;
    // Field start and end marks are never typed, and nothing is typed with the cursor outside an
    // edit area.
    if (ch == RteEditFieldStart || ch == RteEditFieldEnd)
        return false;
    if (c_InEditArea() == 0)
        return false;
    // Allowing a character in a tagged field also changes ActAttr: the typed text becomes
    // automatic text carrying the field's tag.
    if (EditFieldTag != 0) {
        // Typed text belongs to the field.
        ActAttr.Style.Include(afsAutomatic);
        ActAttr.ObjectNo = EditFieldTag;
    }
    return true;
}

} // namespace kx
