// The store's undo list and redo stack: records made before a paragraph changes (a standalone copy
// of the paragraph, some of its format fields, or the whole text as RTF), grouped by undo level and
// taken back level by level; redo keeps whole-text backups. Both lists are bounded by MaxUndoBytes
// of backups each, the newest backup always kept.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/RteUndo.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/DateTime.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <new>

namespace kx {

namespace {

// A whole-text backup younger than this takes no further record (typing after a large operation).
constexpr std::uint32_t UndoBackupQuietMs = 500;

// A failed allocation becomes EOutOfMemory, so the callers' catch blocks handle it like any other
// failure while recording.
template <class T> T* NewUndoRecord() {
    T* r = new (std::nothrow) T();
    if (!r)
        throw EOutOfMemory("Out of memory");
    return r;
}

// A record with no backup adds nothing to the sums.
std::int64_t BackupSize(const std::unique_ptr<TMemoryStream>& s) {
    return s ? s->GetSize() : 0;
}

} // namespace

// Ticks are unsigned 32-bit milliseconds, so now minus an earlier tick stays right across a wrap.
std::uint32_t TRteRTFText::UndoNow() const {
    return UndoClock ? UndoClock() : GetTickCount();
}

int TRteRTFText::CursorPosInPar() const {
    if (!CPPar)
        return 0;
    int pos = 0;
    for (TLine* l = CPPar->FirstLine; l && l != CPLine; l = l->Next)
        pos += l->Len;
    return pos + CPPos;
}

// The inverse of CursorPosInPar; a paragraph number past the end means the last paragraph. A
// position equal to a line's length stays at that line's end: with lines of 10 and 7, 10 stays on
// the first and 13 becomes 3 on the second.
void TRteRTFText::PlaceCursor(int n, int pos) {
    TParagraph* p = FirstPar;
    if (!p)
        return;
    for (int i = 0; i < n && p->Next; ++i)
        p = p->Next;
    TLine* l = p->FirstLine;
    pos = std::max(pos, 0);
    while (l->Next && pos > l->Len) {
        pos -= l->Len;
        l = l->Next;
    }
    CPPar = p;
    CPLine = l;
    CPPos = std::min(pos, int(l->Len));
}

// ---- snapshots -------------------------------------------------------------------------------------------

TParagraph* TRteRTFText::UndoSnapshot(TParagraph* par) {
    // The copy takes every field, then drops links, objects and lines so it shares none of them
    // with the live paragraph. Its text goes into fresh lines, with ActAttr for lines without
    // attributes. A failure destroys the half-made copy before rethrowing.
    TParagraph* s = MakeNewPar();
    *s = *par;
    s->Next = nullptr;
    s->Prev = nullptr;
    s->ParObjects = nullptr;
    s->FirstLine = nullptr;
    try {
        TLine* line = nullptr;
        NewLine(line, GetParLength(par));
        s->FirstLine = line;
        const TLine* last = nullptr;
        for (const TLine* l = par->FirstLine; l; l = l->Next) {
            last = l;
            if (l->Len > 0)
                AppendRun(s, line, std::u32string_view(l->Chars.data(), l->Len), ActAttr,
                          l->HasAttrs() ? l->Attrs.data() : nullptr);
        }
        // The place after the last character keeps the attribute typing would go on with.
        if (line->HasAttrs() && last && last->HasAttrs())
            line->Attrs[line->Len] = last->Attrs[last->Len];
    } catch (...) {
        DestroyPar(s);
        throw;
    }
    // The objects now live in the copy as well: the layout must find them again.
    for (const TLine* l = par->FirstLine; l; l = l->Next) {
        if (!l->HasAttrs())
            continue;
        for (int i = 0; i < l->Len; ++i)
            if (l->Attrs[std::size_t(i)].Style.Has(afsIsObject))
                if (TTextObj* e = TxtObjGet(l->Attrs[std::size_t(i)].ObjectNo)) {
                    e->Placed = false;
                    if (e->Obj)
                        e->Obj->HideWindow();
                }
    }
    return s;
}

// Frees target's lines, un-placing their objects and calling ForgetLine before FreeLine, then
// moves the snapshot's chain in. Nulling the snapshot's pointer leaves the lines with one owner.
void TRteRTFText::ReplaceLinesFromSnapshot(TParagraph* target, TParagraph* snapshot) {
    for (TLine* l = target->FirstLine; l;) {
        TLine* next = l->Next;
        if (l->HasAttrs())
            for (int i = 0; i < l->Len; ++i)
                if (l->Attrs[std::size_t(i)].Style.Has(afsIsObject))
                    if (TTextObj* e = TxtObjGet(l->Attrs[std::size_t(i)].ObjectNo)) {
                        e->Placed = false;
                        if (e->Obj)
                            e->Obj->HideWindow();
                    }
        ForgetLine(l, nullptr);
        FreeLine(l);
        l = next;
    }
    target->FirstLine = snapshot->FirstLine;
    snapshot->FirstLine = nullptr;
    MarkForReformat(target);
}

// The snapshot goes first; a backup stream goes with the record.
void TRteRTFText::FreeUndoRecord(TRteUndoList* r) {
    if (!r)
        return;
    DestroyPar(r->Snapshot);
    r->Snapshot = nullptr;
    delete r;
}

// ---- recording -------------------------------------------------------------------------------------------

TRteUndoKind TRteRTFText::GetUndoKind() const {
    return UndoList ? UndoList->UndoKind : rteutNone;
}

// Raises the level only when the newest record already has it, so repeated calls with nothing
// recorded between them skip no level: at 3 with a level-3 record it becomes 4, and a second call
// keeps 4.
void TRteRTFText::NewUndolevel() {
    if (UndoList && UndoList->Level >= UndoLevel)
        ++UndoLevel;
}

// Records only while the body is edited and outside an undo stream, and any recording not made for
// redo empties the redo stack. In stream mode every type but text replacement, indent and
// alignment becomes a whole-text reload; outside stream mode, reload requests are dropped.
void TRteRTFText::UndoBufferSaveTo(TParagraph* par, TRteUndoType type, TRteUndoKind kind) {
    if (WorkOn != rteBody || InUndoStream)
        return;
    if (kind != rteutRedo)
        RedoBufferClear(nullptr);
    if (EditOptions.Has(rteStreamUndoOperation)) {
        if (type != rteuReplaceParText && type != rteuSetParIndent && type != rteuSetParAlignment)
            type = rteuReLoadText;
    } else if (type == rteuReLoadText) {
        return;
    }
    const TRteUndoKind before = GetUndoKind();

    if (par && UndoLock <= 0 && EditOptions.Has(rteActivateUndo)) {
        TRteUndoList* newest = UndoList;
        // Within 500 ms of a whole-text backup nothing is recorded, unless a group is starting.
        const bool quiet = !UndoGrouping && newest && newest->UndoType == rteuReLoadText &&
                           UndoNow() - newest->Tick < UndoBackupQuietMs;
        if (!quiet) {
            // A repeat of the same type on the same paragraph and level keeps the first record,
            // which holds the earliest state; inserts and deletes always get their own.
            const bool reuse = newest && newest->UndoType == type && newest->Level == UndoLevel &&
                               newest->ParNumber == par->ParNumber && type != rteuDeletePar &&
                               type != rteuInsertPar;
            if (!reuse) {
                TRteUndoList* r = NewUndoRecord<TRteUndoList>();
                r->Level = UndoLevel;
                r->UndoType = type;
                r->ParNumber = par->ParNumber;
                // Records made while a table is built keep the cursor fields they were created
                // with.
                if (!InTableBuild) {
                    r->CursorPar = CPPar ? CPPar->ParNumber : 0;
                    r->CursorPos = CursorPosInPar();
                    r->TopOffset = TopOffset;
                }
                // The record is pushed before its backup is made, so TrimUndoBackups counts it as
                // the newest and keeps it.
                r->Next = UndoList;
                UndoList = r;
                try {
                    switch (type) {
                    case rteuReplacePar:
                    case rteuReplaceParText:
                        r->Snapshot = UndoSnapshot(par);
                        break;
                    case rteuInsertPar:
                        // Holds the predecessor's number, or -1 for the first paragraph; undo
                        // inserts after it.
                        r->ParNumber = par->Prev ? par->Prev->ParNumber : -1;
                        r->Snapshot = UndoSnapshot(par);
                        break;
                    case rteuReLoadText:
                        BackupText(r->Backup);
                        TrimUndoBackups();
                        r->Tick = UndoNow();
                        break;
                    default:
                        break;
                    }
                } catch (...) {
                    // A record that could not save its state would wipe or garble the text when
                    // undone: it goes.
                    UndoList = r->Next;
                    FreeUndoRecord(r);
                    throw;
                }
                // A field record saves only what its type restores; rteuSetParProps saves all five
                // groups.
                if (type == rteuSetParIndent || type == rteuSetParProps) {
                    r->IndentFirst = par->IndentFirst;
                    r->IndentLeft = par->IndentLeft;
                    r->IndentRight = par->IndentRight;
                }
                if (type == rteuSetParSpacing || type == rteuSetParProps) {
                    r->SpaceBefore = par->SpaceBefore;
                    r->SpaceAfter = par->SpaceAfter;
                    r->SpaceBetween = par->SpaceBetween;
                }
                if (type == rteuSetParAlignment || type == rteuSetParProps)
                    r->Align = par->Align;
                if (type == rteuSetParBorder || type == rteuSetParProps)
                    r->Border = par->Border;
                if (type == rteuSetParTabs || type == rteuSetParProps)
                    r->Tabs = par->Tabs;
                // Cell geometry is saved for table snapshots, since restoring one reapplies it.
                if (r->Snapshot && r->Snapshot->Props.Has(paprIsTable))
                    if (const TParObjectTable* cell = FindParObjectTable(par)) {
                        r->CellWidth = cell->CellWidthShare;
                        r->CellStart = cell->CellStart;
                        r->CellTable = cell->TableNumber;
                    }
            }
            UndoList->UndoKind = kind;
        }
    }
    // The callback fires only when the newest record's kind changed, as with the first record into
    // an empty list.
    if (UNDOKindChanged && GetUndoKind() != before)
        UNDOKindChanged(FOwner, GetUndoKind());
}

// Sums backups newest first and cuts at the first older record that pushes the sum over
// MaxUndoBytes, dropping it and everything older; the newest is never dropped. With a 10 MB bound
// and backups of 4, 5 and 3 MB, the third goes.
void TRteRTFText::TrimUndoBackups() {
    if (!UndoList)
        return;
    std::int64_t sum = BackupSize(UndoList->Backup);
    for (TRteUndoList* r = UndoList->Next; r; r = r->Next) {
        sum += BackupSize(r->Backup);
        if (sum > MaxUndoBytes) {
            UndoBufferClear(r);
            return;
        }
    }
}

// UndoGrouping lifts the 500 ms rule, so a group always tries to take its backup, and a failure is
// swallowed. InUndoStream then blocks recording until UndoStreamEnd, so the group undoes as one
// reload.
void TRteRTFText::UndoStreamStart(TRteUndoKind kind) {
    if (!EditOptions.Has(rteStreamUndoOperation))
        return;
    UndoGrouping = true;
    try {
        UndoBufferSaveTo(CPPar, rteuReLoadText, kind);
    } catch (...) {
        // The group starts all the same; only its backup is missing.
    }
    InUndoStream = true;
    UndoGrouping = false;
}

void TRteRTFText::UndoStreamEnd() {
    InUndoStream = false;
}

void TRteRTFText::UndoBufferClear(TRteUndoList* list) {
    // Clearing from the head empties everything, resets the level and empties redo. Otherwise the
    // list is cut before list, freeing it and older records; a record not in the list frees
    // nothing.
    if (!list || list == UndoList) {
        TRteUndoList* r = UndoList;
        UndoList = nullptr;
        while (r) {
            TRteUndoList* next = r->Next;
            FreeUndoRecord(r);
            r = next;
        }
        UndoLevel = 0;
        RedoBufferClear(nullptr);
        return;
    }
    for (TRteUndoList* r = UndoList; r; r = r->Next)
        if (r->Next == list) {
            r->Next = nullptr;
            while (list) {
                TRteUndoList* next = list->Next;
                FreeUndoRecord(list);
                list = next;
            }
            return;
        }
}

// ---- undoing ---------------------------------------------------------------------------------------------

void TRteRTFText::UndoBufferRestoreFrom() {
    // The selection is dropped because paragraphs may be replaced. Records of the newest level are
    // restored newest first; one that throws is freed and the exception passes on, leaving the
    // level partly undone with the rest still listed.
    if (WorkOn != rteBody || !UndoList)
        return;
    const TRteUndoKind before = GetUndoKind();
    SelPar1 = SelPar2 = nullptr;
    SelLine1 = SelLine2 = nullptr;
    SelPos1 = SelPos2 = 0;
    // One redo backup for the whole level: redo brings back the text as it was before this undo,
    // not a state between two of its records.
    RedoSave();
    const int level = UndoList->Level;
    while (UndoList && UndoList->Level == level) {
        TRteUndoList* r = UndoList;
        UndoList = r->Next;
        r->Next = nullptr;
        try {
            RestoreUndoRecord(*r);
        } catch (...) {
            FreeUndoRecord(r);
            throw;
        }
        FreeUndoRecord(r);
    }
    ReformatText(true);
    if (UNDOKindChanged && GetUndoKind() != before)
        UNDOKindChanged(FOwner, GetUndoKind());
}

void TRteRTFText::RestoreUndoRecord(TRteUndoList& r) {
    TParagraph* target = r.ParNumber >= 0 ? GetParagraph(r.ParNumber) : nullptr;
    // Copies every snapshot field except the lines, links and objects, which stay the paragraph's
    // own. It then moves the snapshot's lines in and reapplies the saved cell geometry.
    auto takeRecord = [&](TParagraph* p) {
        TParagraph keep = *p;
        *p = *r.Snapshot;
        p->FirstLine = keep.FirstLine;
        p->Next = keep.Next;
        p->Prev = keep.Prev;
        p->ParObjects = keep.ParObjects;
        ReplaceLinesFromSnapshot(p, r.Snapshot);
        if (r.Snapshot->Props.Has(paprIsTable)) {
            TParObjectTable* cell = GetParObjectTable(p);
            cell->CellWidthShare = r.CellWidth;
            cell->CellStart = r.CellStart;
            cell->TableNumber = r.CellTable;
        }
    };
    switch (r.UndoType) {
    case rteuReplacePar:
        if (target && r.Snapshot)
            takeRecord(target);
        break;
    case rteuReplaceParText:
        if (target && r.Snapshot)
            ReplaceLinesFromSnapshot(target, r.Snapshot);
        break;
    case rteuSetParIndent:
    case rteuSetParSpacing:
    case rteuSetParAlignment:
    case rteuSetParBorder:
    case rteuSetParTabs:
    case rteuSetParProps:
        if (!target)
            break;
        if (r.UndoType == rteuSetParIndent || r.UndoType == rteuSetParProps) {
            target->IndentFirst = r.IndentFirst;
            target->IndentLeft = r.IndentLeft;
            target->IndentRight = r.IndentRight;
        }
        if (r.UndoType == rteuSetParSpacing || r.UndoType == rteuSetParProps) {
            target->SpaceBefore = r.SpaceBefore;
            target->SpaceAfter = r.SpaceAfter;
            target->SpaceBetween = r.SpaceBetween;
        }
        if (r.UndoType == rteuSetParAlignment || r.UndoType == rteuSetParProps)
            target->Align = r.Align;
        if (r.UndoType == rteuSetParBorder || r.UndoType == rteuSetParProps)
            target->Border = r.Border;
        if (r.UndoType == rteuSetParTabs || r.UndoType == rteuSetParProps)
            target->Tabs = r.Tabs;
        MarkForReformat(target);
        break;
    case rteuDeletePar:
        // A paragraph added during the undone step is removed, unless it is the text's only
        // paragraph.
        if (target && (target != FirstPar || target->Next))
            FreeParagraph(target);
        break;
    case rteuInsertPar: {
        if (!r.Snapshot)
            break;
        // The paragraph comes back after its predecessor; without one it becomes the first. A
        // text that has grown shorter takes it at its end rather than losing it.
        TParagraph* after = target;
        if (!after && r.ParNumber >= 0)
            for (after = FirstPar; after && after->Next;)
                after = after->Next;
        TParagraph* p = after;
        // The paragraph before keeps its border as it is: the new one takes the saved record anyway.
        NoBorderInherit = true;
        NewParagraph(p, 0);
        if (!after) {
            p->Next = FirstPar;
            if (FirstPar)
                FirstPar->Prev = p;
            FirstPar = p;
        }
        takeRecord(p);
        break;
    }
    case rteuReLoadText: {
        TValueScope<bool> restoring(Restoring, true);
        RestoreText(r.Backup.get());
        break;
    }
    default:
        break;
    }
    // Each record places the cursor, so the oldest record of the level has the last word.
    PlaceCursor(r.CursorPar, r.CursorPos);
    TopOffset = r.TopOffset;
}

// ---- redo ------------------------------------------------------------------------------------------------

void TRteRTFText::RedoSave() {
    // The record is pushed first and popped again if the backup fails; older backups are trimmed
    // afterwards.
    if (!EditOptions.Has(rteActivateRedo))
        return;
    TRteRedoStack* r = NewUndoRecord<TRteRedoStack>();
    r->Next = RedoList;
    RedoList = r;
    try {
        BackupText(r->Backup);
    } catch (...) {
        RedoList = r->Next;
        delete r;
        throw;
    }
    r->CursorPos = CursorPosInPar();
    r->CursorPar = CPPar ? CPPar->ParNumber : 0;
    r->TopOffset = TopOffset;
    TrimRedoBackups();
}

// Uses the same bound and cut as TrimUndoBackups.
void TRteRTFText::TrimRedoBackups() {
    if (!RedoList)
        return;
    std::int64_t sum = BackupSize(RedoList->Backup);
    for (TRteRedoStack* r = RedoList->Next; r; r = r->Next) {
        sum += BackupSize(r->Backup);
        if (sum > MaxUndoBytes) {
            RedoBufferClear(r);
            return;
        }
    }
}

void TRteRTFText::RedoRestore() {
    if (!RedoList)
        return;
    // Kind rteutRedo keeps UndoBufferSaveTo from emptying the stack being read; the whole-text
    // record is kept only in stream mode.
    NewUndolevel();
    UndoBufferSaveTo(CPPar, rteuReLoadText, rteutRedo);
    TRteRedoStack* r = RedoList;
    {
        TValueScope<bool> restoring(Restoring, true);
        RestoreText(r->Backup.get());
    }
    r->Backup.reset();
    PlaceCursor(r->CursorPar, r->CursorPos);
    // The restore may have cleared the stack; the record is popped only when it is still there.
    if (RedoList == r) {
        RedoList = r->Next;
        delete r;
    }
}

// Cuts the stack at record, as UndoBufferClear cuts the undo list; a record not in the stack frees
// nothing.
void TRteRTFText::RedoBufferClear(TRteRedoStack* record) {
    TRteRedoStack* r = nullptr;
    if (!record || record == RedoList) {
        r = RedoList;
        RedoList = nullptr;
    } else {
        for (TRteRedoStack* p = RedoList; p; p = p->Next)
            if (p->Next == record) {
                p->Next = nullptr;
                r = record;
                break;
            }
    }
    while (r) {
        TRteRedoStack* next = r->Next;
        delete r;
        r = next;
    }
}

// ---- whole-text backups ----------------------------------------------------------------------------------

void TRteRTFText::BackupText(std::unique_ptr<TMemoryStream>& s) {
    // An existing stream is emptied and reused; SavingForUndo is set only while saving.
    if (s)
        s->Clear();
    else
        s = std::make_unique<TMemoryStream>();
    TValueScope<bool> saving(SavingForUndo, true);
    SaveToStream(*s);
}

void TRteRTFText::RestoreText(TMemoryStream* s) {
    // The backups hold the body: the header and footer texts stay as they are.
    TValueScope<bool> keepPages(KeepPageTexts, true);
    // The body is cleared even when no stream is given, which leaves it empty.
    Clear();
    if (s) {
        s->SetPosition(0);
        LoadFromStream(*s);
    }
}

} // namespace kx
