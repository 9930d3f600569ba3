// Paragraph changes: indents, spacing, alignment, tab sets and borders of the target paragraphs
// (the selected cells, the selected paragraphs, or the cursor paragraph), a set of changes taken
// from a template paragraph at once, character changes, and the page size.
//
// Values go into the paragraph's narrow fields clamped to their range (indents and spacing 16
// bits, border width and space 8 bits), never wrapped around. Every change saves its paragraphs
// for undo first, and marks the properties it sets as the paragraph's own (its override set).
#include "richtext/view/input/RteInputPlaces_p.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/layout/RteTableRows.h"

#include "richtext/model/store/RteList.h"

#include <algorithm>

namespace kx {

namespace {

// Marks an argument as "leave this value as it is" in every setter below, so -1000 itself can
// never be set as an indent, spacing, border width, space, colour or page value.
constexpr int Keep = -1000;

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t Clamp16(int v) {
    return std::int16_t(std::clamp(v, -32768, 32767));
}

// Saturates to a byte: -5 becomes 0 and 300 becomes 255.
std::uint8_t Clamp8(int v) {
    return std::uint8_t(std::clamp(v, 0, 255));
}

// Any nonzero level byte counts, including bits above the four that ChangeOutlineLevel treats as
// the level.
bool Numbered(const TParagraph* p) {
    return p->NumberStyle != 0 || p->NumberLevel != 0;
}

// The border colours of one paragraph: with 256 colours a byte per side, otherwise left and right
// (top and bottom) in the low and high four bits of one byte.
void SetBorderColor(TParBorder& b, TRteBrdLine side, int color, bool use256) {
    if (use256) {
        // Indexed by the side value, so this order (left, right, top, bottom) must match the order
        // of the side values, as SideBits and the colour loops also assume.
        std::uint8_t* field[] = {&b.ColorLeft, &b.ColorRight, &b.ColorTop, &b.ColorBottom};
        *field[side] = Clamp8(color);
        return;
    }
    // In 16-colour mode only the low four bits are kept, so 18 is stored as 2. Example: a
    // ColorLeft byte of 0xA5 with left colour 3 becomes 0xA3; with right colour 3 it becomes 0x35.
    const int c = color & 0x0F;
    std::uint8_t& byte = side == brdLeft || side == brdRight ? b.ColorLeft : b.ColorTop;
    if (side == brdLeft || side == brdTop)
        byte = std::uint8_t((byte & 0xF0) | c);
    else
        byte = std::uint8_t((byte & 0x0F) | (c << 4));
}

// The border-kind bit for each side, in the same side order as the colour fields above.
const TOneBorderType SideBits[] = {BlLeft, BlRight, BlTop, BLBottom};

void SetParFlag(TParagraph* p, TOneParProp bit, bool on) {
    if (on)
        p->Props.Include(bit);
    else
        p->Props.Exclude(bit);
}

} // namespace

// ---- targets ----------------------------------------------------------------------------------------------

TRteRTFTextInput::TTargets TRteRTFTextInput::TargetKind() {
    // Selected cells take precedence over a text selection, and a selection takes precedence over
    // the cursor paragraph.
    if (SelCellCount > 0)
        return TTargets::Cells;
    if (SelPar1 && SelPar2)
        return TTargets::Selection;
    return TTargets::Cursor;
}

std::vector<TParagraph*> TRteRTFTextInput::Targets(bool withIgnored) {
    std::vector<TParagraph*> list;
    switch (TargetKind()) {
    case TTargets::Cells:
        // Scans the whole paragraph list, so cells come back in document order whatever their
        // selection order.
        for (TParagraph* p = FirstPar; p; p = p->Next)
            if (p->Props.Has(paprIsSelected))
                list.push_back(p);
        break;
    case TTargets::Selection: {
        // The two ends are first put in selection order, then into document order if the end still
        // lies before the start.
        TParagraph* first = SelReversed ? SelPar2 : SelPar1;
        TParagraph* last = SelReversed ? SelPar1 : SelPar2;
        if (RteParBefore(last, first))
            std::swap(first, last);
        // withIgnored only affects a text selection; for a selection the IgnorePar paragraph is
        // left out unless asked for.
        TParagraph* ignored = withIgnored ? nullptr : IgnorePar();
        // Walks forward from the first paragraph, stopping after the last one or at the end of the
        // list.
        for (TParagraph* p = first; p; p = p->Next) {
            if (p != ignored)
                list.push_back(p);
            if (p == last)
                break;
        }
        break;
    }
    case TTargets::Cursor:
        // No cursor paragraph gives an empty list.
        if (CPPar)
            list.push_back(CPPar);
        break;
    }
    return list;
}

// Relays only the cursor paragraph instead of the whole text; numbered paragraphs go through
// InitializePar before reformat_par.
void TRteRTFTextInput::RelayCursorPar() {
    if (!CPPar)
        return;
    if (Numbered(CPPar))
        InitializePar(CPPar);
    reformat_par(CPPar, false);
    Set_TopOffset(nullptr);
}

// ---- indents, spacing, alignment, tabs
// ----------------------------------------------------------------------

void TRteRTFTextInput::Set_ParIndent(bool visibleOnly, int first, int left, int right) {
    // Every setter needs a cursor paragraph, even when it changes cells or a selection.
    if (ReadOnly || !CPPar)
        return;
    auto apply = [&](TParagraph* p) {
        UndoBufferSaveTo(p, rteuSetParIndent, rteutChangeIndent);
        // Values of 65000 and above are ignored like Keep; values between 32768 and 64999 are
        // clamped to 32767. Negative values such as a hanging first indent of -360 are stored as
        // they are.
        if (first != Keep && first < 65000) {
            p->IndentFirst = Clamp16(first);
            p->LocalProps.Include(rteseIndentFirst);
        }
        if (left != Keep && left < 65000) {
            p->IndentLeft = Clamp16(left);
            p->LocalProps.Include(rteseIndentLeft);
        }
        if (right != Keep && right < 65000) {
            p->IndentRight = Clamp16(right);
            p->LocalProps.Include(rteseIndentRight);
        }
        p->Props.Include(paprMustReformat);
    };
    const TTargets kind = TargetKind();
    // Cells get a full reformat, then the cursor is checked and shown again, as the cell layout
    // may have moved it.
    if (kind == TTargets::Cells) {
        for (TParagraph* p : Targets())
            apply(p);
        ReformatText(true);
        RePaint();
        CheckCursor();
        ShowCursor();
    } else if (kind == TTargets::Selection) {
        // Only paragraphs whose first line starts inside the visible band are changed, saved for
        // undo and relaid; the others stay untouched. Example: with ScrollY 1000 and LogHeight
        // 500, Y 1200 is changed and Y 1600 is skipped.
        if (visibleOnly) {
            for (TParagraph* p : Targets()) {
                const int y = p->FirstLine->Y;
                if (y < ScrollY || y > ScrollY + LogHeight)
                    continue;
                apply(p);
                if (Numbered(p))
                    InitializePar(p);
                reformat_par(p, false);
            }
            Set_TopOffset(nullptr);
        } else {
            for (TParagraph* p : Targets())
                apply(p);
            Reformat(true);
        }
        RePaint();
    } else {
        apply(CPPar);
        // A cursor paragraph in a table cell takes a full text reformat instead of the
        // single-paragraph relayout.
        if (RteIsCell(CPPar)) {
            ReformatText(true);
            Set_TopOffset(nullptr);
        } else {
            RelayCursorPar();
        }
        RePaint();
    }
}

// With relative set, before, between and after are deltas added to the current values, and 0 means
// no change. Otherwise they replace the values, and 0 sets zero spacing.
void TRteRTFTextInput::Set_ParSpacing(bool relative, int before, int between, int after, bool multiple) {
    if (ReadOnly || !CPPar)
        return;
    const TTargets kind = TargetKind();
    std::vector<TParagraph*> targets;
    // Keeps each paragraph once, because several selected cells of one row expand to the same row.
    auto add = [&](TParagraph* p) {
        if (std::find(targets.begin(), targets.end(), p) == targets.end())
            targets.push_back(p);
    };
    for (TParagraph* p : Targets()) {
        if (kind != TTargets::Cells && RteIsCell(p)) {
            // A cell changes its whole row.
            for (TParagraph* c = RteRowStart(p);; c = c->Next) {
                add(c);
                if (!c->Props.Has(paprIsLeftPar) || !RteIsCell(c->Next))
                    break;
            }
        } else {
            add(p);
        }
    }
    for (TParagraph* p : targets) {
        UndoBufferSaveTo(p, rteuSetParSpacing, rteutChangeSpacing);
        // Only in absolute mode, with a between value given and the multiple flag actually
        // changing.
        if (!relative && between != Keep && p->Props.Has(paprMultSpacing) != multiple)
            UndoBufferSaveTo(p, rteuReplacePar, rteutChangeSpacing); // the line-spacing flag too
        if (!relative) {
            if (before != Keep) {
                p->SpaceBefore = Clamp16(before);
                p->LocalProps.Include(rteseSpaceBefore);
            }
            if (between != Keep) {
                p->SpaceBetween = Clamp16(between);
                if (multiple)
                    p->Props.Include(paprMultSpacing);
                else
                    p->Props.Exclude(paprMultSpacing);
                p->LocalProps.Include(rteseMultSpaceBetween);
                p->LocalProps.Include(rteseSpaceBetween);
            }
            if (after != Keep) {
                p->SpaceAfter = Clamp16(after);
                p->LocalProps.Include(rteseSpaceAfter);
            }
        } else {
            if (before != 0 && before != Keep) {
                // Deltas are clamped after adding: SpaceBefore 32000 plus 1000 becomes 32767, not
                // a wrapped negative value.
                p->SpaceBefore = Clamp16(p->SpaceBefore + before);
                p->LocalProps.Include(rteseSpaceBefore);
            }
            if (between != 0 && between != Keep) {
                p->SpaceBetween = Clamp16(p->SpaceBetween + between);
                p->LocalProps.Include(rteseSpaceBetween);
            }
            if (after != 0 && after != Keep) {
                p->SpaceAfter = Clamp16(p->SpaceAfter + after);
                p->LocalProps.Include(rteseSpaceAfter);
            }
        }
        p->Props.Include(paprMustReformat);
        // Line heights of the existing lines are recomputed in place; no full reformat is run.
        for (TLine* l = p->FirstLine; l; l = l->Next)
            LineHeight(p, l);
    }
    Set_TopOffset(nullptr);
    RePaint();
    // Only cell targets get the cursor check, as in the other setters.
    if (kind == TTargets::Cells) {
        CheckCursor();
        ShowCursor();
    }
}

void TRteRTFTextInput::Set_ParAlign(TParAlign align) {
    if (ReadOnly || !CPPar)
        return;
    const TTargets kind = TargetKind();
    for (TParagraph* p : Targets()) {
        // Paragraphs that already have the alignment get no undo record and no reformat mark.
        if (p->Align == align)
            continue;
        UndoBufferSaveTo(p, rteuSetParAlignment, rteutChangeAlignment);
        p->Align = align;
        p->LocalProps.Include(rteseAlign);
        p->Props.Include(paprMustReformat);
    }
    // For the cursor paragraph alone, a relayout of that paragraph is enough.
    if (kind == TTargets::Cursor) {
        RelayCursorPar();
        ShowCursor();
        RePaint();
        return;
    }
    ReformatText(true);
    RePaint();
    if (kind == TTargets::Cells) {
        CheckCursor();
        ShowCursor();
    }
}

void TRteRTFTextInput::Set_ParTabs(TTabSet tabs, bool remove) {
    if (ReadOnly || !CPPar)
        return;
    const TTargets kind = TargetKind();
    for (TParagraph* p : Targets()) {
        UndoBufferSaveTo(p, rteuSetParTabs, rteutChangeTabs);
        // Tab stops are a bit set. Example: Tabs 0b0101 with tabs 0b0011 becomes 0b0100 on remove
        // and 0b0111 on add.
        if (remove)
            p->Tabs &= ~tabs;
        else
            p->Tabs |= tabs;
        p->LocalProps.Include(rteseTabs);
        p->Props.Include(paprMustReformat);
    }
    if (kind == TTargets::Cells) {
        ReformatText(true);
        RePaint();
        CheckCursor();
    } else {
        if (kind == TTargets::Selection)
            ReformatText(true);
        else
            RelayCursorPar();
        RePaint();
        // The header's tab set follows the cursor paragraph's tabs after a selection or cursor
        // change, but not after a cell change.
        Header()->TabSet = CPPar->Tabs;
    }
    ShowCursor();
}

// ---- borders -------------------------------------------------------------------------------------------

void TRteRTFTextInput::Set_ParBorder(TBorderTypes kind, int width, int leftColor, int rightColor,
                                     int topColor, int bottomColor, int space) {
    if (ReadOnly || !CPPar)
        return;
    const TTargets targetKind = TargetKind();
    const std::vector<TParagraph*> targets = Targets();
    // Possible when a cell count is set but no paragraph carries paprIsSelected; then nothing is
    // saved or reformatted.
    if (targets.empty())
        return;
    for (TParagraph* p : targets) {
        UndoBufferSaveTo(p, rteuSetParBorder, rteutChangeBorder);
        TParBorder& b = p->Border;
        // The kind is replaced as a whole, while width, space and each colour keep their value
        // when Keep is passed.
        b.Kind = kind;
        if (width != Keep)
            b.Width = Clamp8(width);
        if (space != Keep)
            b.Space = Clamp8(space / 20);
        // In side order, so colors[side] matches the loop index.
        const int colors[] = {leftColor, rightColor, topColor, bottomColor};
        for (int side = brdLeft; side <= brdBottom; ++side)
            if (colors[side] != Keep)
                SetBorderColor(b, TRteBrdLine(side), colors[side], Use256Colors);
        p->LocalProps.Include(rteseBrdLines);
        p->LocalProps.Include(rteseBrdWidth);
        p->LocalProps.Include(rteseBrdColor);
        p->Props.Include(paprMustReformat);
    }
    if (targetKind != TTargets::Cells) {
        // A box ends where the next paragraph's border differs.
        auto differs = [&](const TParagraph* p) { return (p->Border.Kind - TBorderTypes{BlFinish}) != kind; };
        // The paragraph before gets its own undo record, because it was not among the targets
        // saved above.
        TParagraph* before = targets.front()->Prev;
        if (before && before->Border.Kind.Has(BlEnabled) && differs(before)) {
            UndoBufferSaveTo(before, rteuSetParBorder, rteutChangeBorder);
            before->Border.Kind.Include(BlFinish);
            before->Props.Include(paprMustReformat);
        }
        TParagraph* last = targets.back();
        TParagraph* next = last->Next;
        // The last target was already saved in the loop, so closing its box needs no new record;
        // this happens only when the new kind is enabled.
        if (next && next->Border.Kind.Has(BlEnabled) && differs(next) && kind.Has(BlEnabled))
            last->Border.Kind.Include(BlFinish);
    }
    Reformat(false);
    Set_TopOffset(nullptr);
    RePaint();
    if (targetKind == TTargets::Cells) {
        CheckCursor();
        ShowCursor();
    }
}

void TRteRTFTextInput::Set_ParBorderFinish() {
    // Only an enabled border can be closed; the change is repainted without a reformat.
    if (ReadOnly || !CPPar || !CPPar->Border.Kind.Has(BlEnabled))
        return;
    UndoBufferSaveTo(CPPar, rteuSetParBorder, rteutChangeBorder);
    CPPar->Border.Kind.Include(BlFinish);
    RePaint();
}

// ---- a set of changes ----------------------------------------------------------------------------------

int TRteRTFTextInput::TabAfter(int x, TParagraph* par) const {
    // Returns the first stop of the paragraph, in the header's TabOrder sequence, that lies beyond
    // x; slots with position 0 are skipped.
    const TTextHeader& h = *Header();
    for (int i = 0; i < RteTabSlots; ++i) {
        const int slot = h.TabOrder[std::size_t(i)];
        const int pos = h.TabPos[std::size_t(slot)];
        if ((par->Tabs & TabBit(slot)) != 0 && pos != 0 && pos > x)
            return pos;
    }
    // Without a stop beyond x, the next default grid line strictly after x is used. With a grid of
    // 720, x 1000 gives 1440 and x 1440 gives 2160; -1 is returned when there is no grid or the
    // line lies beyond the text width.
    const int grid = h.DefaultTabstop;
    if (grid <= 0)
        return -1;
    const int room = h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin();
    const int next = (x / grid + 1) * grid;
    return room > 0 && next > room ? -1 : next;
}

int TRteRTFTextInput::TabBefore(int x, TParagraph* par) const {
    // Keeps the last stop below x in TabOrder sequence.
    const TTextHeader& h = *Header();
    int last = -1;
    bool any = false;
    for (int i = 0; i < RteTabSlots; ++i) {
        const int slot = h.TabOrder[std::size_t(i)];
        const int pos = h.TabPos[std::size_t(slot)];
        if ((par->Tabs & TabBit(slot)) == 0 || pos == 0)
            continue;
        any = true;
        if (pos < x)
            last = pos;
    }
    // When the paragraph has any stops but none lies below x, -1 is returned and the default grid
    // is not used.
    if (last >= 0 || any)
        return last;
    const int grid = h.DefaultTabstop;
    if (grid <= 0)
        return -1;
    // The 10 steps back from a grid line: with a grid of 720, x 1440 gives 720, x 1000 gives 720,
    // and x 5 gives 0.
    return std::max((x - 10) / grid * grid, 0);
}

void TRteRTFTextInput::ChangeOutlineLevel(TParagraph* p, bool up) {
    // The level is the low four bits; toLevel keeps the high four bits as they are.
    const int level = p->NumberLevel & 0x0F;
    // toLevel takes the left indent for level n from OutlineIndents. From level 2 on, the first
    // line hangs back to the previous level's indent. Example: with indents 360 and 720 for levels
    // 1 and 2, level 2 gives left 720 and first -360, so the first line starts at 360.
    auto toLevel = [&](int n) {
        p->NumberLevel = std::uint8_t((p->NumberLevel & 0xF0) | n);
        // Number style 1 is kept; any other style is replaced by the outline style for the level
        // when NumberStyles exists.
        if (p->NumberStyle != 1 && NumberStyles)
            p->NumberStyle = NumberStyles->AddStyle(OutlineStyles[std::size_t(n)]);
        p->IndentLeft = Clamp16(OutlineIndents[std::size_t(n)]);
        if (n >= 2)
            p->IndentFirst = Clamp16(OutlineIndents[std::size_t(n - 1)] - p->IndentLeft);
        p->LocalProps.Include(rteseNumberLevel);
    };
    const bool numbered = p->NumberStyle != 0 || level != 0;
    const int oldLeft = p->IndentLeft;
    // A styled paragraph below level 9 steps one level up. Otherwise the left indent moves to the
    // next tab, and a numbered paragraph's first line stays where the old left indent was.
    // Example: old left 720 and next tab 1440 give first -720.
    if (up) {
        if (p->NumberStyle != 0 && level < 9) {
            toLevel(level + 1);
        } else {
            const int next = TabAfter(oldLeft, p);
            if (next >= 0) {
                if (numbered)
                    p->IndentFirst = Clamp16(oldLeft - next);
                p->IndentLeft = Clamp16(next);
            } else {
                // Without a further tab, the indent grows by the level's outline indent and the
                // first line hangs by level 1's indent.
                p->IndentLeft = Clamp16(oldLeft + OutlineIndents[std::size_t(level)]);
                p->IndentFirst = Clamp16(-OutlineIndents[1]);
            }
        }
    } else {
        if (p->NumberStyle != 0 && level > 0) {
            toLevel(level - 1);
        } else {
            // A negative result from TabBefore is taken as 0, so the indent can go back to the
            // margin.
            const int previous = std::max(TabBefore(oldLeft, p), 0);
            if (numbered)
                p->IndentFirst = Clamp16(TabBefore(previous, p) - previous);
            p->IndentLeft = Clamp16(previous);
        }
        // Only on the way down: the left indent is kept at 0 or more, and the first line never
        // starts left of the margin. Example: left 720 with first -1000 gives first -720.
        p->IndentLeft = std::max<std::int16_t>(p->IndentLeft, 0);
        p->IndentFirst = std::max<std::int16_t>(p->IndentFirst, std::int16_t(-p->IndentLeft));
    }
    // Both indents become the paragraph's own even when only the level changed.
    p->LocalProps.Include(rteseIndentLeft);
    p->LocalProps.Include(rteseIndentFirst);
}

bool TRteRTFTextInput::ApplyParChanges(const TParagraph& tmpl, const TRteExtParOptions& options,
                                       TRteChangeParTyp changes) {
    // Returns false only when read-only or without a cursor paragraph; otherwise true, even for an
    // empty target list.
    if (ReadOnly || !CPPar)
        return false;
    // What a properties record of undo brings back: indents, spacing, alignment, tabs, border.
    const TRteChangeParTyp restoredByProps{rtechIndentLeft,  rtechIndentRight,     rtechIndentFirst,
                                           rtechSpaceBefore, rtechSpaceBetween,    rtechSpaceAfter,
                                           rtechAlign,       rtechBrdStyle,        rtechBrdWidth,
                                           rtechBrdLines,    rtechBrdLinesVisible, rtechTabs};
    // A change outside the set above adds a whole-paragraph undo record. Example: alignment alone
    // saves only the properties; alignment plus colour saves both records.
    const bool wholeRecord = !(changes - restoredByProps).Empty();
    const TRteChangeParTyp numbering{rtechNumber, rtechNumberLevel, rtechIncNumberLevel, rtechDecNumberLevel};
    const TRteChangeParTyp indents{rtechIndentLeft, rtechIndentRight, rtechIndentFirst};
    // Numbering is redone for numbering changes, or for indent changes that touch a numbered
    // paragraph.
    bool renumber = changes.Intersects(numbering);
    for (TParagraph* p : Targets()) {
        UndoBufferSaveTo(p, rteuSetParProps, rteutChangeAttributes);
        if (wholeRecord)
            UndoBufferSaveTo(p, rteuReplacePar, rteutChangeAttributes);
        if (changes.Intersects(indents) && Numbered(p))
            renumber = true;
        // Numbering runs after formatting, so a level step with template indents in the same set
        // starts from the template's left indent.
        ApplyParFormat(p, tmpl, changes);
        ApplyParNumbering(p, tmpl, changes);
        ApplyParBorder(p, tmpl, options, changes);
        if (OnUpdateParAttr)
            OnUpdateParAttr(Owner(), p);
        // Paragraphs are only marked here; nothing is reformatted or repainted.
        p->Props.Include(paprMustReformat);
    }
    if (renumber)
        RenumberText();
    return true;
}

// Style, indents, identity, visibility, colours, spacing and the keep and protection flags.
void TRteRTFTextInput::ApplyParFormat(TParagraph* p, const TParagraph& tmpl, TRteChangeParTyp changes) {
    TRteStyleElementsPar& own = p->LocalProps;
    if (changes.Has(rtechStyleNr)) {
        // A paragraph with style 0 loses its whole override set before taking the template's
        // style; a styled paragraph keeps its overrides.
        if (p->Style == 0)
            own = TRteStyleElementsPar{};
        p->Style = tmpl.Style;
    }
    if (changes.Has(rtechIndentLeft)) {
        p->IndentLeft = tmpl.IndentLeft;
        own.Include(rteseIndentLeft);
    }
    if (changes.Has(rtechIndentRight)) {
        p->IndentRight = tmpl.IndentRight;
        own.Include(rteseIndentRight);
    }
    if (changes.Has(rtechIndentFirst)) {
        p->IndentFirst = tmpl.IndentFirst;
        own.Include(rteseIndentFirst);
    }
    // The identity, the visibility and the word-wrap, keep and protection flags are not added to
    // the override set.
    if (changes.Has(rtechParID))
        p->ParID = tmpl.ParID;
    // Hide wins when both hide and unhide are given.
    if (changes.Has(rtechHide))
        p->Props.Include(paprHidden);
    else if (changes.Has(rtechUnHide))
        p->Props.Exclude(paprHidden);
    if (changes.Has(rtechParWW))
        SetParFlag(p, paprNoWordWrap, tmpl.Props.Has(paprNoWordWrap));
    if (changes.Has(rtechColor)) {
        p->Color = tmpl.Color;
        own.Include(rteseColor);
        // A colour on a paragraph with shading 0 comes with shading 100; a shading change in the
        // same set is applied next and wins.
        if (p->Shading == 0) {
            p->Shading = 100;
            own.Include(rteseShading);
        }
    }
    if (changes.Has(rtechShading)) {
        p->Shading = tmpl.Shading;
        own.Include(rteseShading);
    }
    if (changes.Has(rtechSpaceBefore)) {
        p->SpaceBefore = tmpl.SpaceBefore;
        own.Include(rteseSpaceBefore);
    }
    if (changes.Has(rtechSpaceBetween)) {
        p->SpaceBetween = tmpl.SpaceBetween;
        own.Include(rteseSpaceBetween);
    }
    if (changes.Has(rtechSpaceAfter)) {
        p->SpaceAfter = tmpl.SpaceAfter;
        own.Include(rteseSpaceAfter);
    }
    if (changes.Has(rtechParKeep))
        SetParFlag(p, paprKeep, tmpl.Props.Has(paprKeep));
    if (changes.Has(rtechParKeepN))
        SetParFlag(p, paprKeepN, tmpl.Props.Has(paprKeepN));
    if (changes.Has(rtechParProtected))
        SetParFlag(p, parIsProtected, tmpl.Props.Has(parIsProtected));
    if (changes.Has(rtechMultSpaceBetween)) {
        SetParFlag(p, paprMultSpacing, tmpl.Props.Has(paprMultSpacing));
        own.Include(rteseMultSpaceBetween);
    }
}

// The numbering style, the outline level and the outline mark.
void TRteRTFTextInput::ApplyParNumbering(TParagraph* p, const TParagraph& tmpl, TRteChangeParTyp changes) {
    TRteStyleElementsPar& own = p->LocalProps;
    // The number style is set before the level step, so ChangeOutlineLevel sees the new style.
    if (changes.Has(rtechNumber)) {
        p->NumberStyle = tmpl.NumberStyle;
        own.Include(rteseNumber);
    }
    // Raising wins over lowering, and both win over setting a level from the template.
    if (changes.Has(rtechIncNumberLevel)) {
        ChangeOutlineLevel(p, true);
    } else if (changes.Has(rtechDecNumberLevel)) {
        ChangeOutlineLevel(p, false);
    } else if (changes.Has(rtechNumberLevel)) {
        p->NumberLevel = tmpl.NumberLevel;
        own.Include(rteseNumberLevel);
    }
    // Setting the outline mark wins over removing it.
    if (changes.Has(rtechSetOutline)) {
        p->Props.Include(paprIsOutline);
        own.Include(rteseIsOutline);
    } else if (changes.Has(rtechDelOutline)) {
        p->Props.Exclude(paprIsOutline);
        own.Include(rteseIsOutline);
    }
}

// Alignment and the border: its style, width, side colours and visible sides.
void TRteRTFTextInput::ApplyParBorder(TParagraph* p, const TParagraph& tmpl, const TRteExtParOptions& options,
                                      TRteChangeParTyp changes) {
    TRteStyleElementsPar& own = p->LocalProps;
    if (changes.Has(rtechAlign)) {
        p->Align = tmpl.Align;
        own.Include(rteseAlign);
    }
    if (changes.Has(rtechVertAlign)) {
        SetParFlag(p, paprVertAlCenter, tmpl.Props.Has(paprVertAlCenter));
        SetParFlag(p, paprVertAlBottom, tmpl.Props.Has(paprVertAlBottom));
    }
    if (changes.Has(rtechBrdStyle)) {
        p->Border.Kind = tmpl.Border.Kind;
        own.Include(rteseBrdLines);
    }
    if (changes.Has(rtechBrdWidth)) {
        p->Border.Width = tmpl.Border.Width;
        own.Include(rteseBrdWidth);
    }
    if (changes.Has(rtechBrdLines)) {
        // In each side's options, bit 1 of Changes asks for its colour and bit 2 for its
        // visibility.
        for (int side = brdLeft; side <= brdBottom; ++side)
            if (options[std::size_t(side)].Changes & 1)
                SetBorderColor(p->Border, TRteBrdLine(side), options[std::size_t(side)].Color, Use256Colors);
        own.Include(rteseBrdColor);
    }
    if (changes.Has(rtechBrdLinesVisible)) {
        for (int side = brdLeft; side <= brdBottom; ++side)
            if (options[std::size_t(side)].Changes & 2) {
                if (options[std::size_t(side)].Visible)
                    p->Border.Kind.Include(SideBits[side]);
                else
                    p->Border.Kind.Exclude(SideBits[side]);
            }
        own.Include(rteseBrdLines);
    }
    // Always recomputed, even when no border part changed: the border is enabled exactly when the
    // box or a side bit is set.
    const bool lines = p->Border.Kind.Intersects(TBorderTypes{BLBox, BlLeft, BlRight, BlTop, BLBottom});
    if (lines)
        p->Border.Kind.Include(BlEnabled);
    else
        p->Border.Kind.Exclude(BlEnabled);
}

bool TRteRTFTextInput::ApplyCharChanges(const TAttr& attr, TAttrWhatSet parts) {
    // Character changes only need a writable text, not a cursor paragraph.
    if (ReadOnly)
        return false;
    SetActAttr(attr, parts);
    return true;
}

// ---- the page
// ----------------------------------------------------------------------------------------------

void TRteRTFTextInput::Set_PageSize(int left, int right, int top, int bottom, int width, int height) {
    if (ReadOnly)
        return;
    TTextHeader& h = *Header();
    h.BeginUpdate();
    // The destructor ends the header update on every exit, including when a setter throws.
    struct TEnd {
        TTextHeader& H;
        ~TEnd() { H.EndUpdate(); }
    } end{h};
    // Size comes before the margins; each value left as Keep stays untouched, and no undo record
    // is made.
    if (width != Keep)
        h.SetPageWidth(width);
    if (height != Keep)
        h.SetPageHeight(height);
    if (left != Keep)
        h.SetLeftMargin(left);
    if (right != Keep)
        h.SetRightMargin(right);
    if (top != Keep)
        h.SetTopMargin(top);
    if (bottom != Keep)
        h.SetBottomMargin(bottom);
}

} // namespace kx
