// Deleting: the selection (within a line, a paragraph, or across paragraphs and tables), the
// characters marked for deletion, and everything from a paragraph on.
//
// Across paragraphs the end paragraph joins the anchor paragraph and the paragraphs between go.
// Tables are never cut apart: a row the selection covers wholly goes with its cells, a row it
// covers only in part stays, with the selected text of its cells removed, so that no cell ever
// joins a paragraph or another row.
#include "richtext/view/input/RteInputPlaces_p.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/layout/RteTableRows.h"

#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/ValueScope.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

// The place of the character before a place; false at the start of the text.
bool PrevChar(TParagraph*& par, TLine*& line, int& pos) {
    while (pos <= 0) {
        if (!RtePrevLine(par, line))
            return false;
        pos = line->Len;
    }
    --pos;
    return true;
}

// Removes the characters [from, to) of a line.
void Cut(TRteRTFTextInput& e, TParagraph* par, TLine* line, int from, int to) {
    // Out-of-range bounds are clamped, and a reversed pair becomes empty. Example: from 5, to 2 on
    // a line of length 4 gives from 4, to 4, so nothing is cut.
    from = std::clamp(from, 0, int(line->Len));
    to = std::clamp(to, from, int(line->Len));
    if (to > from)
        e.SetBufferAt(par, line, from, to - from, nullptr, 0, nullptr);
}

// Empties every line of the paragraph but keeps the lines themselves, then marks the paragraph for
// reformatting.
void EmptyAllLines(TRteRTFTextInput& e, TParagraph* par) {
    for (TLine* l = par->FirstLine; l; l = l->Next)
        Cut(e, par, l, 0, l->Len);
    par->Props.Include(paprMustReformat);
}

// Counts the steps from first to par. If par is never reached, the result is the number of
// paragraphs in the list. Example: first→A→B with par B gives 2.
int IndexOf(const TParagraph* first, const TParagraph* par) {
    int n = 0;
    for (const TParagraph* p = first; p && p != par; p = p->Next)
        ++n;
    return n;
}

} // namespace

bool TRteRTFTextInput::FirstProtected(const TPlace& a, const TPlace& e, TPlace& found) {
    // Both scopes restore their values on every return, so the probing calls below neither raise
    // protection events nor see overwrite mode.
    TValueScope<bool> quiet(NoProtectedChangeEvent, true);
    TValueScope<bool> overwrite(Inserting, false);
    bool testAll = ProtectedProp.Has(ppProtectSelectedTextToo);
    if (!testAll) {
        // The ends of the selection cut into protected text that goes on outside it.
        TPlace last = e;
        const bool hasLast = PrevChar(last.Par, last.Line, last.Pos);
        const bool firstProtected = IsProtected(a.Par, a.Line, a.Pos);
        const bool lastProtected = hasLast && IsProtected(last.Par, last.Line, last.Pos);
        if (firstProtected || lastProtected) {
            TPlace before = a;
            const bool hasBefore = PrevChar(before.Par, before.Line, before.Pos);
            // Despite its name, atEnd is true when a character follows e, that is, when e is not
            // the end of the text.
            const bool atEnd = e.Pos < e.Line->Len || e.Line->Next || e.Par->Next;
            testAll = (hasBefore && IsProtected(before.Par, before.Line, before.Pos)) ||
                      (atEnd && IsProtected(e.Par, e.Line, e.Pos));
        }
    }
    if (!testAll)
        return false;
    TParagraph* p = a.Par;
    TLine* l = a.Line;
    int pos = a.Pos;
    // Walks character by character from a up to e. It returns the first protected place, or false
    // on reaching e or the end of the text.
    for (;;) {
        if (p == e.Par && l == e.Line && pos >= e.Pos)
            return false;
        if (pos < l->Len) {
            if (IsProtected(p, l, pos)) {
                found = {p, l, pos};
                return true;
            }
            ++pos;
            continue;
        }
        // A paragraph made of one empty line has no character to test, so a protected or hidden
        // one is tested at position 0.
        if (l->Len == 0 && !l->Next && !l->Prev &&
            (p->Props.Has(parIsProtected) || p->Props.Has(paprHidden)) && IsProtected(p, l, 0)) {
            found = {p, l, 0};
            return true;
        }
        if (!RteNextLine(p, l))
            return false;
        pos = 0;
    }
}

int TRteRTFTextInput::DeleteSelection() {
    // A text object whose HideWindow throws loses its object in the list, so later passes skip it.
    for (TTextObj& entry : TextObjList) {
        if (!entry.Obj)
            continue;
        try {
            entry.Obj->HideWindow();
        } catch (...) {
            entry.Obj = nullptr;
        }
    }
    struct TFinish {
        TRteRTFTextInput& E;
        // The destructor runs on every return below, so spelling and the edit state are refreshed
        // whatever path the deletion takes.
        ~TFinish() {
            E.ReSpellCheckPar(false);
            E.EditState();
        }
    } finish{*this};
    // A cell selection that is not the whole table only empties the selected cells. Each selected
    // paragraph is saved whole for undo first.
    if (SelCellCount > 0 && !WholeTableSelected) {
        for (TParagraph* p = FirstPar; p; p = p->Next)
            if (p->Props.Has(paprIsSelected))
                UndoBufferSaveTo(p, rteuReplacePar, rteutDeleteSelection);
        if (DeleteCellsHook) {
            DeleteCellsHook();
        } else {
            EmptySelectedParagraphs();
            ClearAllSelectionFlags();
            Mark_Selection(nullptr, nullptr, 0, false, false);
            Reformat(true);
        }
        return 1;
    }
    // The DeletingSelection scope makes a nested call return 0 until this one finishes.
    if (!SelPar1 || !SelPar2 || !SelLine1 || !SelLine2 || DeletingSelection)
        return 0;
    TValueScope<bool> running(DeletingSelection, true);
    TPlace a{SelPar1, SelLine1, std::clamp(SelPos1, 0, int(SelLine1->Len))};
    TPlace e{SelPar2, SelLine2, std::clamp(SelPos2, 0, int(SelLine2->Len))};
    // After the swap, a is the earlier end. SelReversed is cleared because the ends are now in
    // order.
    if (SelReversed || RtePlaceBefore(e.Par, e.Line, e.Pos, a.Par, a.Line, a.Pos))
        std::swap(a, e);
    SelReversed = false;
    if (a.Par == e.Par && a.Line == e.Line && a.Pos == e.Pos) {
        Mark_Selection(nullptr, nullptr, 0, false, false);
        return 0;
    }
    TPlace found{};
    // When protected text lies in the range, nothing is deleted, the cursor moves to the first
    // protected character and 0 is returned.
    if (FirstProtected(a, e, found)) {
        TValueScope<bool> overwrite(Inserting, false);
        IsProtected(found.Par, found.Line, found.Pos); // tells OnProtectedChange once
        CPPar = found.Par;
        CPLine = found.Line;
        CPPos = found.Pos;
        return 0;
    }
    CPPar = a.Par;
    CPLine = a.Line;
    CPPos = a.Pos;
    NumberPars();
    const bool atParStart = a.Line == a.Par->FirstLine && a.Pos == 0;
    // Text objects are removed by paragraph index. The anchor paragraph counts only when the
    // deletion starts at its beginning. Example: anchor index 2 mid-text and end index 5 removes
    // objects of paragraphs 3 to 5. An anchor at index 2 starting at position 0 removes 2 to 5.
    if (a.Par != e.Par || atParStart) {
        const int from = IndexOf(FirstPar, a.Par) + (atParStart ? 0 : 1);
        const int to = IndexOf(FirstPar, e.Par);
        for (int n = from; n <= to; ++n)
            TxtObjDeleteInPar(n);
    }
    if (atParStart)
        a.Par->Attr.Style = TWrtStyles{};
    // The ends are copied: the selection goes before paragraphs are freed.
    SelPar1 = SelPar2 = nullptr;
    SelLine1 = SelLine2 = nullptr;
    SelPos1 = SelPos2 = 0;
    if (a.Par == e.Par)
        DeleteInOneParagraph(a, e);
    else
        DeleteAcrossParagraphs(a, e);
    Mark_Selection(nullptr, nullptr, 0, false, false);
    // Selection flags are cleared on every line of the text, not only on the deleted range.
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            l->Flags = l->Flags - TLineFlags{listIsSelected, listIsInverted};
    if (CPPar)
        CPPar->Props.Include(paprMustReformat);
    if (CPChangedHook)
        CPChangedHook();
    Reformat(true);
    return 1;
}

void TRteRTFTextInput::DeleteInOneParagraph(const TPlace& a, const TPlace& e) {
    // Protection was settled by FirstProtected, so the cuts below run without further checks.
    UndoBufferSaveTo(a.Par, rteuReplaceParText, rteutDeleteSelection);
    TValueScope<bool> decided(NoProtectionCheck, true);
    if (a.Line == e.Line) {
        Cut(*this, a.Par, a.Line, a.Pos, e.Pos);
    } else {
        Cut(*this, a.Par, a.Line, a.Pos, a.Line->Len);
        for (TLine* l = a.Line->Next; l && l != e.Line; l = l->Next)
            Cut(*this, a.Par, l, 0, l->Len);
        Cut(*this, a.Par, e.Line, 0, e.Pos);
    }
    CPPar = a.Par;
    CPLine = a.Line;
    CPPos = std::min(a.Pos, int(a.Line->Len));
    a.Par->Props.Include(paprMustReformat);
}

// What deleting across paragraphs does with each paragraph of the range.
struct TRteRTFTextInput::TDeletePlan {
    // Keep keeps a paragraph with part of its text cut. Free unlinks the paragraph and frees it.
    // Empty keeps a table cell with its text removed. Pars and Fate are parallel, in text order
    // from the anchor paragraph to the end paragraph.
    enum TFate { Keep, Free, Empty };
    std::vector<TParagraph*> Pars;
    std::vector<TFate> Fate;
    bool Join = false;       // the end paragraph's rest goes into the anchor paragraph
    bool Everything = false; // the whole text: the anchor paragraph stays, as a plain paragraph
    bool RowsFreed = false;  // whole table rows go
};

void TRteRTFTextInput::DeleteAcrossParagraphs(const TPlace& a, const TPlace& e) {
    // Undo is saved before anything changes. firstKept is found before freeing, while every
    // planned pointer is still valid; before and after lie outside the range.
    const TDeletePlan plan = PlanDeletion(a, e);
    SaveDeletionUndo(plan, a);
    TValueScope<bool> decided(NoProtectionCheck, true);
    CutKeptText(plan, a, e);
    TParagraph* const before = a.Par->Prev;
    TParagraph* const after = e.Par->Next; // outside the range: never freed here
    TParagraph* firstKept = nullptr;
    for (std::size_t i = 0; i < plan.Pars.size() && !firstKept; ++i)
        if (plan.Fate[i] != TDeletePlan::Free)
            firstKept = plan.Pars[i];
    FreeDeletedParagraphs(plan, a, e);
    // The cursor goes to the anchor place if that paragraph is kept. Otherwise it goes to the
    // start of the first surviving paragraph or of the one after the range, and failing both to
    // the end of the paragraph before.
    if (plan.Fate.front() == TDeletePlan::Keep) {
        CPPar = a.Par;
        CPLine = a.Line;
        CPPos = std::min(a.Pos, int(a.Line->Len));
    } else if (firstKept || after) {
        CPPar = firstKept ? firstKept : after;
        CPLine = CPPar->FirstLine;
        CPPos = 0;
    } else if (before) {
        CPPar = before;
        CPLine = RteLastLine(before);
        CPPos = CPLine->Len;
    }
    NumberPars();
}

TRteRTFTextInput::TDeletePlan TRteRTFTextInput::PlanDeletion(const TPlace& a, const TPlace& e) const {
    TDeletePlan plan;
    std::vector<TParagraph*>& pars = plan.Pars;
    // Expects e.Par to follow a.Par in the list, since the walk stops only on reaching it.
    for (TParagraph* p = a.Par;; p = p->Next) {
        pars.push_back(p);
        if (p == e.Par)
            break;
    }
    auto startsBefore = [&](TParagraph* p) { return p != a.Par || (a.Line == p->FirstLine && a.Pos == 0); };
    auto endsAfter = [&](TParagraph* p) {
        TLine* last = RteLastLine(p);
        return p != e.Par || (e.Line == last && e.Pos >= last->Len);
    };
    auto inRange = [&](TParagraph* p) { return std::find(pars.begin(), pars.end(), p) != pars.end(); };
    std::vector<TDeletePlan::TFate>& fate = plan.Fate;
    fate.assign(pars.size(), TDeletePlan::Keep);
    for (std::size_t i = 0; i < pars.size(); ++i) {
        TParagraph* p = pars[i];
        // A row goes only if its first and last cells are in range and wholly covered. Otherwise
        // the end cells keep their remaining text and the cells between are emptied, so rows are
        // never merged.
        if (RteIsCell(p)) {
            TParagraph* first = RteRowStart(p);
            TParagraph* last = RteRowEnd(p);
            const bool wholeRow = inRange(first) && inRange(last) && startsBefore(first) && endsAfter(last);
            fate[i] = wholeRow ? TDeletePlan::Free
                               : (p == a.Par || p == e.Par ? TDeletePlan::Keep : TDeletePlan::Empty);
            plan.RowsFreed = plan.RowsFreed || wholeRow;
        } else {
            fate[i] = p == a.Par || p == e.Par ? TDeletePlan::Keep : TDeletePlan::Free;
        }
    }
    auto freed = [](TDeletePlan::TFate f) { return f == TDeletePlan::Free; };
    // With only two paragraphs, the range between the ends is empty, so all_of is true and they
    // join. Example: plain P1, P2, P3 give Keep, Free, Keep, which becomes Keep, Free, Free.
    plan.Join =
        !RteIsCell(a.Par) && !RteIsCell(e.Par) && std::all_of(fate.begin() + 1, fate.end() - 1, freed);
    if (plan.Join)
        fate.back() = TDeletePlan::Free; // its rest goes into the anchor paragraph
    // Never the whole text: the anchor paragraph stays, as a plain paragraph.
    plan.Everything = !a.Par->Prev && !e.Par->Next && std::all_of(fate.begin(), fate.end(), freed);
    if (plan.Everything)
        fate.front() = TDeletePlan::Keep;
    return plan;
}

// Undo: the anchor's format, every paragraph kept, then every paragraph freed from the last back,
// so that undoing puts them back in text order before the kept ones are restored.
void TRteRTFTextInput::SaveDeletionUndo(const TDeletePlan& plan, const TPlace& a) {
    // The anchor's format is saved on its own because CutKeptText may overwrite it with the end
    // paragraph's.
    UndoBufferSaveTo(a.Par, rteuSetParIndent, rteutDeleteSelection);
    UndoBufferSaveTo(a.Par, rteuSetParSpacing, rteutDeleteSelection);
    UndoBufferSaveTo(a.Par, rteuSetParAlignment, rteutDeleteSelection);
    UndoBufferSaveTo(a.Par, rteuSetParBorder, rteutDeleteSelection);
    for (std::size_t i = 0; i < plan.Pars.size(); ++i)
        if (plan.Fate[i] != TDeletePlan::Free)
            UndoBufferSaveTo(plan.Pars[i], rteuReplacePar, rteutDeleteSelection);
    for (std::size_t i = plan.Pars.size(); i-- > 0;)
        if (plan.Fate[i] == TDeletePlan::Free)
            UndoBufferSaveTo(plan.Pars[i], rteuInsertPar, rteutDeleteSelection);
}

// The text each kept paragraph loses; a joining end paragraph that starts the deletion at its
// start gives the anchor paragraph its format.
void TRteRTFTextInput::CutKeptText(const TDeletePlan& plan, const TPlace& a, const TPlace& e) {
    // When both ends sit at paragraph starts, all of the anchor's text goes and the end
    // paragraph's text remains, so the joined paragraph takes the end paragraph's format.
    const bool takeOver =
        plan.Join && a.Line == a.Par->FirstLine && a.Pos == 0 && e.Line == e.Par->FirstLine && e.Pos == 0;
    if (takeOver) {
        TParagraph& to = *a.Par;
        const TParagraph& from = *e.Par;
        to.IndentFirst = from.IndentFirst;
        to.IndentLeft = from.IndentLeft;
        to.IndentRight = from.IndentRight;
        to.SpaceBefore = from.SpaceBefore;
        to.SpaceAfter = from.SpaceAfter;
        to.SpaceBetween = from.SpaceBetween;
        to.Border = from.Border;
        to.Align = from.Align;
        to.NumberStyle = from.NumberStyle;
        to.NumberLevel = from.NumberLevel;
        to.Style = from.Style;
        to.Color = from.Color;
        to.Shading = from.Shading;
        to.Tabs = from.Tabs;
    }
    for (std::size_t i = 0; i < plan.Pars.size(); ++i) {
        TParagraph* p = plan.Pars[i];
        const TDeletePlan::TFate fate = plan.Fate[i];
        // The anchor loses everything from a onward, and the end paragraph loses everything before
        // e. A joining end paragraph is cut even though it is marked Free, because its lines move
        // to the anchor.
        if (p == a.Par && fate == TDeletePlan::Keep) {
            Cut(*this, p, a.Line, a.Pos, a.Line->Len);
            for (TLine* l = a.Line->Next; l; l = l->Next)
                Cut(*this, p, l, 0, l->Len);
            p->Props.Include(paprMustReformat);
        } else if (p == e.Par && (fate == TDeletePlan::Keep || plan.Join)) {
            for (TLine* l = p->FirstLine; l && l != e.Line; l = l->Next)
                Cut(*this, p, l, 0, l->Len);
            Cut(*this, p, e.Line, 0, e.Pos);
            p->Props.Include(paprMustReformat);
        } else if (fate == TDeletePlan::Empty) {
            EmptyAllLines(*this, p);
        }
    }
    // When everything goes and the anchor is a cell, the anchor's extra data, table flags and
    // border are removed, so it remains as a plain paragraph.
    if (plan.Everything && RteIsCell(a.Par)) {
        FreeParagraphExtraData(a.Par);
        a.Par->Props = a.Par->Props - TParPropSet{paprIsTable, paprIsLeftPar, paprIsRightPar, paprIsSelected};
        a.Par->Border = TParBorder{};
    }
}

// The paragraphs that go, from the last back; a joined end paragraph goes after them, its lines
// following the anchor paragraph's.
void TRteRTFTextInput::FreeDeletedParagraphs(const TDeletePlan& plan, const TPlace& a, const TPlace& e) {
    const int firstIndex = IndexOf(FirstPar, a.Par);
    // The walk goes backwards, so the earlier entries of Pars are still linked when their turn
    // comes. Each call passes firstIndex + i + 1, one past the freed paragraph's index.
    for (std::size_t i = plan.Pars.size(); i-- > 0;) {
        if (plan.Fate[i] != TDeletePlan::Free || (plan.Join && i + 1 == plan.Pars.size()))
            continue;
        TParagraph* p = plan.Pars[i];
        if (HotPar == p)
            HotPar = nullptr;
        FreeParagraph(p);
        TxtObjIncAllParobjFromPar(firstIndex + int(i) + 1, false);
    }
    if (plan.Join) {
        // The end paragraph's lines are spliced after the anchor's last line. The end paragraph is
        // then unlinked, and its FirstLine is cleared so it no longer refers to the moved lines
        // before its data is freed.
        TParagraph* end = e.Par;
        TLine* last = RteLastLine(a.Par);
        TLine* moved = end->FirstLine;
        last->Next = moved;
        moved->Prev = last;
        end->FirstLine = nullptr;
        a.Par->Next = end->Next;
        if (end->Next)
            end->Next->Prev = a.Par;
        end->Next = end->Prev = nullptr;
        if (HotPar == end)
            HotPar = nullptr;
        FreeParagraphData(end);
        PageCountValid = false;
        TxtObjIncAllParobjFromPar(firstIndex + 2, false);
    }
    // A join that freed whole rows drops the anchor's border.
    if (plan.Join && plan.RowsFreed)
        a.Par->Border = TParBorder{};
}

void TRteRTFTextInput::DeleteMarkedChar(TParagraph* par) {
    if (!par || !par->FirstLine)
        return;
    // Only the first line is checked for attributes. Without them, nothing is removed and the
    // paragraph is just marked for reformatting.
    if (!par->FirstLine->HasAttrs()) {
        par->Props.Include(paprMustReformat);
        return;
    }
    // Compacts each line in place, with kept trailing i. Example: "abcd" with b and c marked for
    // deletion leaves "ad", length 2, with a terminator at index 2.
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        int kept = 0;
        for (int i = 0; i < l->Len; ++i) {
            if (l->HasAttrs() && l->Attrs[std::size_t(i)].Style.Has(afsDelete))
                continue;
            l->Chars[std::size_t(kept)] = l->Chars[std::size_t(i)];
            if (l->HasAttrs())
                l->Attrs[std::size_t(kept)] = l->Attrs[std::size_t(i)];
            ++kept;
        }
        if (kept != l->Len) {
            l->Len = std::uint16_t(kept);
            l->Chars[std::size_t(kept)] = 0;
            // Cursor and selection positions on a shortened line are pulled back to its new
            // length.
            if (CPLine == l)
                CPPos = std::min(CPPos, kept);
            if (SelLine1 == l)
                SelPos1 = std::min(SelPos1, kept);
            if (SelLine2 == l)
                SelPos2 = std::min(SelPos2, kept);
        }
    }
    par->Props.Include(paprMustReformat);
}

void TRteRTFTextInput::DeleteFromPar(TParagraph* par) {
    if (!par)
        return;
    // A paragraph not found in this text's list is ignored.
    bool inText = false;
    for (TParagraph* p = FirstPar; p && !inText; p = p->Next)
        inText = p == par;
    if (!inText)
        return;
    Mark_Selection(nullptr, nullptr, 0, false, false);
    par->Border = TParBorder{};
    par->Color = 0;
    par->Shading = 0;
    // Expects par to have a first line. All lines but the first are deleted and the first is
    // emptied, so the paragraph survives as a single empty line.
    while (par->FirstLine->Next)
        DelLine(par, par->FirstLine->Next);
    Cut(*this, par, par->FirstLine, 0, par->FirstLine->Len);
    CPPar = par;
    CPLine = par->FirstLine;
    CPPos = 0;
    // Every paragraph after par is freed, so par becomes the last paragraph of the text.
    while (par->Next) {
        TParagraph* next = par->Next;
        if (HotPar == next)
            HotPar = nullptr;
        FreeParagraph(next);
    }
    par->Props.Include(paprMustReformat);
    NumberPars();
}

} // namespace kx
