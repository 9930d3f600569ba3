// Marking the selection of the editing level: anchoring it, moving its end (a range of characters,
// or a block of table cells when it spans cells), the line marks the painter shows it by, the
// paragraph that paragraph changes skip, and the hot text under the mouse.
#include "richtext/view/input/RteInputPlaces_p.h"
#include "richtext/view/input/RteRTFTextInput.h"

#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/store/CharacterAttr.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

// Keeps the selection as an anchor (SelPar1, SelLine1, SelPos1) and a moving end (SelPar2,
// SelLine2, SelPos2), and shows it by line flags; SelectionMarks is the pair of flags taken off
// lines that leave the selection. Mark_Selection either anchors a new selection after clearing
// every marked line or, in extending mode with an anchor set, hands the new end to
// ExtendSelection. ExtendSelection chooses between a cell block through SelectCells and a run of
// characters whose lines get listIsSelected. SelReversed tells whether the end lies before the
// anchor, and IgnorePar reads the later end through it. ActivateHotStyle moves afsHotStyle to the
// run of special-styled text under the mouse and clears it from the paragraph lit before.
const TLineFlags SelectionMarks{listIsSelected, listIsInverted};

} // namespace

// Anchors, extends or clears the selection. With mode false, or with no anchor yet, every marked
// line is cleared and (par, line, pos) becomes the new anchor; with mode true the place becomes
// the moving end. Example: mode true while SelPar1 is null falls into the anchoring branch, so the
// first extending call starts a selection instead of extending one. A null par ends the call with
// both ends and SelExtending reset.
void TRteRTFTextInput::Mark_Selection(TParagraph* par, TLine* line, int pos, bool mode, bool paint) {
    // With block marking off, only calls with a null par, which clear the selection, get through.
    if (NoBlockMarking && par)
        return;
    SelectionChanged = true;
    if (PaintStartHook)
        PaintStartHook();
    WholeTableSelected = false;
    // Painting needs the paint flag, a normal mode with output and a host to paint on; the
    // selection state changes either way.
    const bool painting = paint && !FastMode && !NoOutput && Host() != nullptr;
    if (!mode) {
        // A new anchor drops a cell block at once; the character marks are cleared below only when
        // an end is set.
        if (SelCellCount > 0) {
            ClearAllSelectionFlags();
            if (painting)
                RePaint();
        }
        SelReversed = false;
    }
    // pos is held within 0..Len of the line, so the end of a line is a valid place.
    if (line)
        pos = std::clamp(pos, 0, int(line->Len));
    try {
        if (mode && SelPar1 && par && line) {
            // Moving to the place the end already holds does nothing, which saves a repaint.
            if (!(line == SelLine2 && pos == SelPos2 && SelPar2))
                ExtendSelection(par, line, pos, painting);
        } else {
            // Marks are taken off every line in the text, as the old selection may lie anywhere.
            if (SelPar1 || SelPar2) {
                for (TParagraph* p = FirstPar; p; p = p->Next)
                    for (TLine* l = p->FirstLine; l; l = l->Next)
                        l->Flags = l->Flags - SelectionMarks;
                SelPar1 = SelPar2 = nullptr;
                SelLine1 = SelLine2 = nullptr;
                SelPos1 = SelPos2 = 0;
                if (painting)
                    RePaint();
            }
            if (par && line) {
                SelPar1 = par;
                SelLine1 = line;
                SelPos1 = pos;
            }
        }
    } catch (...) {
        // On any failure the selection is dropped rather than left half set.
        SelPar1 = SelPar2 = nullptr;
        SelLine1 = SelLine2 = nullptr;
    }
    // Under an update lock the end hook and EditState are left out.
    if (UpdateLock)
        return;
    if (PaintEndHook)
        PaintEndHook();
    if (!par) {
        SelExtending = false;
        SelPar1 = SelPar2 = nullptr;
        SelLine1 = SelLine2 = nullptr;
        SelPos1 = SelPos2 = 0;
    }
    EditState();
}

// Sets the moving end and chooses the kind of selection: a block of cells when SelectCells accepts
// the two paragraphs, otherwise a character range whose lines from the earlier end to the later
// one carry listIsSelected.
void TRteRTFTextInput::ExtendSelection(TParagraph* par, TLine* line, int pos, bool painting) {
    SelPar2 = par;
    SelLine2 = line;
    SelPos2 = pos;
    // Both ends in one paragraph covering all of it: a whole cell.
    auto wholePar = [&] {
        if (SelPar1 != par)
            return false;
        TLine* last = RteLastLine(par);
        const bool anchorAtStart = SelLine1 == par->FirstLine && SelPos1 == 0;
        const bool endAtStart = line == par->FirstLine && pos == 0;
        // Example: anchor at position 0 of the first line and end at or past Len of the last line,
        // or the same the other way round.
        return (anchorAtStart && line == last && pos >= last->Len) ||
               (endAtStart && SelLine1 == last && SelPos1 >= last->Len);
    };
    const int cellsBefore = SelCellCount;
    // Cells are tried only when the ends lie in different paragraphs or one paragraph is covered
    // whole; a false from SelectCells falls through to a character range.
    if ((par != SelPar1 || wholePar()) && SelectCells(SelPar1, par)) {
        // A cell block is shown without line marks, so every line loses them.
        for (TParagraph* p = FirstPar; p; p = p->Next)
            for (TLine* l = p->FirstLine; l; l = l->Next)
                l->Flags = l->Flags - SelectionMarks;
        SelReversed = RtePlaceBefore(par, line, pos, SelPar1, SelLine1, SelPos1);
        // Repaints when the block changed size or still exists, as the cell highlight is not
        // painted line by line here.
        if (painting && (SelCellCount != cellsBefore || SelCellCount > 0))
            RePaint();
        return;
    }
    if (cellsBefore > 0 && painting)
        RePaint(); // a cell selection became a character selection
    SelReversed = RtePlaceBefore(par, line, pos, SelPar1, SelLine1, SelPos1);
    // first and last are the earlier and later end lines in text order, so the walk below meets
    // first before last.
    TLine* first = SelReversed ? SelLine2 : SelLine1;
    TLine* last = SelReversed ? SelLine1 : SelLine2;
    // The end lines lose listIsInverted before they are marked selected.
    SelLine1->Flags.Exclude(listIsInverted);
    SelLine2->Flags.Exclude(listIsInverted);
    // One pass over every line in text order; when first and last are the same line the state goes
    // Before, Inside and After on that one line.
    enum { Before, Inside, After } state = Before;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (l == first)
                state = Inside;
            if (state == Inside) {
                const bool was = l->Flags.Has(listIsSelected);
                l->Flags.Include(listIsSelected);
                // Lines already selected in the middle are not repainted; the end lines always
                // are, as their selected part may have moved.
                if (painting && (!was || l == first || l == last))
                    Paint_line(p, l);
            } else if (l->Flags.Intersects(SelectionMarks)) {
                l->Flags = l->Flags - SelectionMarks;
                if (painting)
                    Paint_line(p, l);
            }
            if (l == last)
                state = After;
        }
}

// Gives the paragraph of the later end of a selection spanning paragraphs when that end stands at
// its very start, so none of its characters is selected; otherwise null. Example: anchor in
// paragraph A and end at position 0 of paragraph B's first line gives B.
TParagraph* TRteRTFTextInput::IgnorePar() {
    if (!SelPar1 || !SelPar2 || SelPar1 == SelPar2)
        return nullptr;
    // SelReversed decides which stored end is the later one.
    TParagraph* endPar = SelReversed ? SelPar1 : SelPar2;
    TLine* endLine = SelReversed ? SelLine1 : SelLine2;
    const int endPos = SelReversed ? SelPos1 : SelPos2;
    return endLine == endPar->FirstLine && endPos == 0 ? endPar : nullptr;
}

// ---- hot text ---------------------------------------------------------------------------------------------

void TRteRTFTextInput::ActivateHotStyle(TParagraph* par, TLine* line, int pos) {
    try {
        // Takes afsHotStyle off the paragraph's characters outside [from, to) of its text (all when
        // from is negative) and puts it on those inside; repaints the lines that changed.
        TAttr* recordedAttr = nullptr;
        TLine* recordedLine = nullptr;
        bool recorded = false;
        auto mark = [&](TParagraph* p, int from, int to, bool record) {
            bool changed = false;
            int index = 0;
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                bool lineChanged = false, lineHot = false;
                // index counts characters over the whole paragraph; a line without attributes adds
                // its length below instead, so from and to stay aligned with the paragraph text.
                for (int i = 0; l->HasAttrs() && i < l->Len; ++i, ++index) {
                    TAttr& a = l->Attrs[std::size_t(i)];
                    const bool hot = index >= from && index < to;
                    if (a.Style.Has(afsHotStyle) != hot) {
                        if (hot)
                            a.Style.Include(afsHotStyle);
                        else
                            a.Style.Exclude(afsHotStyle);
                        lineChanged = true;
                    }
                    lineHot = lineHot || hot;
                }
                if (!l->HasAttrs())
                    index += l->Len;
                // listHasHotStyle follows whether any character of the line is lit after the pass.
                if (lineHot)
                    l->Flags.Include(listHasHotStyle);
                else
                    l->Flags.Exclude(listHasHotStyle);
                if (lineChanged) {
                    // With record set, PaintStartHook runs once before the first repainted line,
                    // and recorded lets the activate hook fire at the end.
                    if (record && !recorded) {
                        if (PaintStartHook)
                            PaintStartHook();
                        recorded = true;
                    }
                    changed = true;
                    Paint_line(p, l);
                }
            }
            return changed;
        };
        // Leaving a lit paragraph clears it first, but only if it is still in the paragraph list,
        // as the pointer may no longer name a paragraph of the text; the deactivate hook fires
        // only if some character changed.
        if (HotPar && HotPar != par) {
            TParagraph* old = HotPar;
            HotPar = nullptr;
            HotStyle = -1;
            if (ParagraphInText(old) && mark(old, -1, -1, false) && DeactivateHotStyleHook)
                DeactivateHotStyleHook();
        }
        if (!par || !line) {
            HotPar = nullptr;
            HotStyle = -1;
            return;
        }
        TCharacterAttr* special = nullptr;
        TAttr attr;
        bool isObject = false;
        pos = std::clamp(pos, 0, int(line->Len));
        if (line->HasAttrs()) {
            attr = line->Attrs[std::size_t(pos)];
            // An object counts only with the object character, the object style and a nonzero
            // object number together.
            isObject = pos < line->Len && line->Chars[std::size_t(pos)] == RteObjectChar &&
                       attr.Style.Has(afsIsObject) && attr.ObjectNo != 0;
            if (isObject) {
                // The object learns its place in the layout; a field object also becomes the
                // highlighted one.
                if (TTextObj* e = TxtObjGet(attr.ObjectNo)) {
                    e->LayoutPar = par;
                    e->LayoutLine = line;
                    e->LayoutIndex = std::uint32_t(pos);
                    if (dynamic_cast<TRteObjectField*>(e->Obj))
                        HighlightedObjectNo = attr.ObjectNo;
                }
            }
            special = GetSpecialTextStyle(attr);
        }
        if (special && special->HotStyleIsActive()) {
            HotPar = par;
            HotStyle = int(special->Mark());
            // The run of the style and object number around the place, over the paragraph's lines.
            std::vector<const TAttr*> attrs;
            int at = 0;
            for (TLine* l = par->FirstLine; l; l = l->Next) {
                if (l == line)
                    at = int(attrs.size()) + pos;
                for (int i = 0; i < l->Len; ++i)
                    attrs.push_back(l->HasAttrs() ? &l->Attrs[std::size_t(i)] : nullptr);
            }
            auto same = [&](int i) {
                return attrs[std::size_t(i)] && GetSpecialTextStyle(*attrs[std::size_t(i)]) == special &&
                       attrs[std::size_t(i)]->ObjectNo == attr.ObjectNo;
            };
            // Example: special characters at flat indices 2..5 and at 3 give from 2 and to 6; an
            // object lights only its own character, and a place off the run gives an empty range
            // that clears the paragraph.
            int from = at, to = at;
            if (at < int(attrs.size()) && same(at)) {
                to = at + 1;
                if (!isObject) {
                    while (from > 0 && same(from - 1))
                        --from;
                    while (to < int(attrs.size()) && same(to))
                        ++to;
                }
            }
            // The activate hook gets the attribute at the place only when this marking changed
            // some character.
            if (mark(par, from, to, true)) {
                recordedAttr = &line->Attrs[std::size_t(pos)];
                recordedLine = line;
            }
        } else {
            // The place is not hot: the hook fires only if this paragraph was the lit one, and any
            // hot characters on it are cleared.
            const bool wasLit = HotPar != nullptr;
            HotPar = nullptr;
            HotStyle = -1;
            if (wasLit && DeactivateHotStyleHook)
                DeactivateHotStyleHook();
            mark(par, -1, -1, false);
        }
        if (recorded && recordedAttr && ActivateHotStyleHook)
            ActivateHotStyleHook(recordedAttr, par, recordedLine, pos);
    } catch (...) {
        // The mouse only lights text: nothing of it may stop the control.
    }
}

// Linear search of the paragraph list from FirstPar.
bool TRteRTFTextInput::ParagraphInText(const TParagraph* par) const {
    for (const TParagraph* p = FirstPar; p; p = p->Next)
        if (p == par)
            return true;
    return false;
}

} // namespace kx
