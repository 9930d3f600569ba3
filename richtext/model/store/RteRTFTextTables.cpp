// The document store's fast appending of paragraphs, text lines and table rows from paragraph
// descriptions, empty table grids, table definitions, the cell data of paragraphs and the checks
// on the header's tab table.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ParProps.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/core/StringList.h"

#include <algorithm>
#include <array>

namespace kx {

namespace {

// The one empty paragraph of an empty text (or of a chain being built), which appending fills.
bool IsOnlyEmptyParagraph(const TParagraph* par) {
    // Any neighbour, any character in the first line or a second line makes the paragraph count as
    // filled, so appending adds a new paragraph instead of reusing it.
    return !par->Prev && !par->Next && par->FirstLine && par->FirstLine->Len == 0 && !par->FirstLine->Next;
}

// Moves from a table cell to the last cell of its row.
TParagraph* LastCellOfRow(TParagraph* par) {
    // Every cell but a row's last carries paprIsLeftPar, so the walk stops on the row's last cell
    // or at the chain's end.
    while (par->Props.Has(paprIsLeftPar) && par->Next)
        par = par->Next;
    return par;
}

// Capacity a line gets for n characters, as NewLine gives it.
int LineRoom(std::size_t n) {
    // The count is capped at RteMaxLineLength; AppendRun carries longer text into further lines.
    return TRteRTFText::NewLineCapacity(int(std::min<std::size_t>(n, RteMaxLineLength)));
}

// The format a description gives without a mask: indents, spacings but the one after, alignment,
// border, colour, shading and id.
void StoreFormat(TParagraph* par, const TParagraphProperty& p) {
    // Each value is narrowed to 16 bits; SpaceAfter, Tabs and the new-page flag are not set here.
    par->IndentFirst = std::int16_t(p.IndentFirst);
    par->IndentLeft = std::int16_t(p.IndentLeft);
    par->IndentRight = std::int16_t(p.IndentRight);
    par->SpaceBefore = std::int16_t(p.SpaceBefore);
    par->SpaceBetween = std::int16_t(p.SpaceBetween);
    par->Align = p.Align;
    par->Border = p.Border;
    par->Color = p.Color;
    par->Shading = p.Shading;
    par->ParID = p.ParID;
}

// The first count code points of a UTF-8 text.
std::string FirstCharacters(const std::string& s, std::size_t count) {
    // Cuts before the lead byte (one not of the form 10xxxxxx) of character count+1: "aé b" with
    // count 2 gives "aé", three bytes. A text of count characters or fewer comes back whole.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && seen++ == count)
            return s.substr(0, i);
    return s;
}

} // namespace

// A field is written only when its mask bit is set. The multiple-spacing and new-page flags
// differ: their bits are the values, and an absent bit clears them. With ppoTabs and ppoTabsList
// both set, the list wins.
void TRteRTFText::ApplyPProp(TParagraph* par, const TParagraphProperty& p) {
    if (!par)
        return;
    const TParPropsOptions m = p.Mask;
    if (m.Has(ppoIndentfirst))
        par->IndentFirst = std::int16_t(p.IndentFirst);
    if (m.Has(ppoIndentleft))
        par->IndentLeft = std::int16_t(p.IndentLeft);
    if (m.Has(ppoIndentright))
        par->IndentRight = std::int16_t(p.IndentRight);
    if (m.Has(ppoSpacebefore))
        par->SpaceBefore = std::int16_t(p.SpaceBefore);
    if (m.Has(ppoSpaceafter))
        par->SpaceAfter = std::int16_t(p.SpaceAfter);
    if (m.Has(ppoSpacebetween))
        par->SpaceBetween = std::int16_t(p.SpaceBetween);
    if (m.Has(ppoMultSpacing))
        par->Props.Include(paprMultSpacing);
    else
        par->Props.Exclude(paprMultSpacing);
    if (m.Has(ppoAlign))
        par->Align = p.Align;
    if (m.Has(ppoBorderType))
        par->Border = p.Border;
    if (m.Has(ppoTabs))
        par->Tabs = p.Tabs;
    if (m.Has(ppoColor))
        par->Color = p.Color;
    if (m.Has(ppoShading))
        par->Shading = p.Shading;
    if (m.Has(ppoNewPage))
        par->Props.Include(paprNewPage);
    else
        par->Props.Exclude(paprNewPage);
    if (m.Has(ppoParProtected)) {
        if (p.ParProtected)
            par->Props.Include(parIsProtected);
        else
            par->Props.Exclude(parIsProtected);
    }
    if (m.Has(ppoTabsList)) {
        // The tab set is rebuilt from the list alone: stops at position zero or below are skipped,
        // and each other stop becomes the bit of its header slot.
        par->Tabs = 0;
        for (int i = 0; i < RteParPropTabs; ++i)
            if (p.TabPos[std::size_t(i)] > 0) {
                // A stop the full tab table cannot take is left out.
                const int slot = FHeader->AddTab(p.TabPos[std::size_t(i)], p.TabKind[std::size_t(i)]);
                if (slot >= 0)
                    par->Tabs |= TabBit(slot);
            }
    }
    if (m.Has(ppoParID))
        par->ParID = p.ParID;
    if (m.Has(ppoCellAlign)) {
        // Both flags are cleared first, so a cell never keeps two; centre wins if both are asked
        // for.
        par->Props.Exclude(paprVertAlCenter);
        par->Props.Exclude(paprVertAlBottom);
        if (p.CellVertCenter)
            par->Props.Include(paprVertAlCenter);
        else if (p.CellVertBottom)
            par->Props.Include(paprVertAlBottom);
    }
}

// An object is sized from its contents unless its size is fixed, registered, and stored in
// p.TextObj, which FillDescriptionLine reads; its text is the one object character. Without an
// object, PText wins over Text.
std::u32string TRteRTFText::DescriptionText(TParProps& p) {
    if (p.Obj) {
        if (!p.Obj->SizeFixed) {
            p.Obj->WidthTW = p.Obj->ContentsWidth();
            p.Obj->HeightTW = p.Obj->ContentsHeight();
        }
        TTextObj* e = TxtObjAdd(p.Obj);
        e->WidthTW = p.Obj->WidthTW;
        e->HeightTW = p.Obj->HeightTW;
        p.TextObj = e;
    }
    if (p.TextObj)
        return std::u32string(1, RteObjectChar);
    return p.PText ? std::u32string(p.PText) : p.Text;
}

void TRteRTFText::FillDescriptionLine(TParagraph* par, const TParProps& p, const std::u32string& text,
                                      bool cell) {
    TLine* line = par->FirstLine;
    if (p.TextObj) {
        // One object character; what follows it is plain text again.
        if (line->HasAttrs()) {
            TAttr a = p.Attr;
            a.ObjectNo = p.TextObj->Number;
            a.Style.Include(afsIsObject);
            line->Attrs[0] = a;
        }
        line->Chars[0] = RteObjectChar;
        line->Chars[1] = 0;
        line->Len = 1;
        return;
    }
    // Per-character attributes are used only for cells with text. Otherwise p.Attr fills every
    // slot but the line's last, which also covers positions after the text.
    const TAttr* perChar = cell && !text.empty() ? p.Attrs : nullptr;
    if (line->HasAttrs() && !perChar)
        std::fill(line->Attrs.begin(), line->Attrs.begin() + (line->Capacity - 1), p.Attr);
    // Text beyond one line's limit goes on in further lines.
    AppendRun(par, line, text, p.Attr, perChar);
}

// Adds a further line at par's end, not a new paragraph. Objects are not turned into their
// character here, and NewPage only ever sets the flag.
void TRteRTFText::FastInputText(TParagraph*& par, TParProps& p) {
    if (!par)
        return;
    const std::u32string text = p.PText ? std::u32string(p.PText) : p.Text;
    if (p.Mask.Has(ppoEnabled))
        ApplyPProp(par, p);
    TLine* line = Get_LastLine(par);
    NewLine(line, int(std::min<std::size_t>(text.size(), RteMaxLineLength)));
    MarkForReformat(par);
    if (p.NewPage)
        par->Props.Include(paprNewPage);
    if (line->HasAttrs())
        std::fill(line->Attrs.begin(), line->Attrs.begin() + (line->Capacity - 1), p.Attr);
    AppendRun(par, line, text, p.Attr, nullptr);
}

// The only, empty paragraph is filled in place. Otherwise a new paragraph follows par, or follows
// the last cell of par's row so the row is not split.
void TRteRTFText::FastAddText(TParagraph*& par, TParProps& p) {
    if (!par)
        return;
    const std::u32string text = DescriptionText(p);
    if (IsOnlyEmptyParagraph(par)) {
        ReAllocLine(par->FirstLine, LineRoom(text.size()));
    } else {
        if (par->Props.Has(paprIsTable))
            par = LastCellOfRow(par);
        NewParagraph(par, int(std::min<std::size_t>(text.size(), RteMaxLineLength)));
    }
    MarkForReformat(par);
    par->Props.Exclude(paprIsRightPar);
    par->Props.Exclude(paprIsLeftPar);
    par->Props.Exclude(paprIsTable);
    if (p.Mask.Has(ppoEnabled)) {
        ApplyPProp(par, p);
    } else {
        // The first paragraph of a chain never gets the new-page flag.
        StoreFormat(par, p);
        par->SpaceAfter = std::int16_t(p.SpaceAfter);
        par->Tabs = p.Tabs;
        if (p.NewPage && par->Prev)
            par->Props.Include(paprNewPage);
        else
            par->Props.Exclude(paprNewPage);
    }
    FillDescriptionLine(par, p, text, false);
}

// Builds one row of n cells from p[0..n-1] and leaves par on its last cell. On every return
// InTableBuild goes back to its former value, which is also the result.
bool TRteRTFText::FastAddTable(TParagraph*& par, int n, TParProps* p) {
    const bool former = InTableBuild;
    struct TRestore {
        bool& Flag;
        bool Former;
        ~TRestore() { Flag = Former; }
    } restore{InTableBuild, former};
    InTableBuild = true;
    if (!par || n <= 0 || !p)
        return former;
    if (par->Props.Has(paprIsTable))
        par = LastCellOfRow(par);
    // Widths are shares of 255; the first description alone decides whether they are equal.
    const bool equalShares = p[0].CellWidth == 0;
    const int share = 255 / n;
    int remainder = 255 % n;
    int start = 0;
    for (int i = 0; i < n; ++i) {
        TParProps& c = p[i];
        std::u32string text = DescriptionText(c);
        if (IsOnlyEmptyParagraph(par)) {
            if (UndoTableBuild)
                UndoBufferSaveTo(par, rteuReplacePar, rteutInput);
            ReAllocLine(par->FirstLine, LineRoom(text.size()));
            // A reused empty cell is never left without a character.
            if (text.empty())
                text.assign(1, U' ');
        } else {
            // Undo deletes a new paragraph again and brings a reused one back to its earlier
            // state.
            const int number = par->ParNumber;
            NewParagraph(par, int(std::min<std::size_t>(text.size(), RteMaxLineLength)));
            par->ParNumber = number + 1;
            if (UndoTableBuild)
                UndoBufferSaveTo(par, rteuDeletePar, rteutInput);
        }
        // Flags are replaced outright. L marks the first cell, L and R the middle ones, R the
        // last, and neither a one-cell row; LastCellOfRow and DeleteTable rely on this.
        par->Props = TParPropSet{paprMustReformat, paprIsTable};
        if (i < n - 1)
            par->Props.Include(paprIsLeftPar);
        if (i > 0)
            par->Props.Include(paprIsRightPar);
        par->Tabs = 0;

        TParObjectTable* cell = GetParObjectTable(par);
        int width;
        // With n = 4 the share is 63 and the remainder 3, so the widths are 64, 64, 64 and 63,
        // summing to 255.
        if (equalShares) {
            // The shares that 255 does not divide evenly go to the first cells, one each.
            width = remainder > 0 ? share + 1 : share;
            if (remainder > 0)
                --remainder;
        } else {
            width = std::clamp(c.CellWidth, 0, 255);
        }
        // Given widths 100 and 100, the last cell becomes 155 unless KeepLastCellWidth is set.
        if (i == n - 1 && !KeepLastCellWidth && start + width < 255)
            width = 255 - start;
        cell->CellStart = std::uint8_t(std::min(start, 255));
        cell->CellWidthShare = std::uint8_t(width);
        start += width;
        cell->CellName = c.CellName;
        cell->CellCommand = c.CellCommand;
        cell->CellFormat = c.CellFormat;
        // Cells join the table added last, so the table is defined before its rows are built.
        cell->TableNumber = TableList->LastNumber();

        if (c.Mask.Has(ppoEnabled)) {
            ApplyPProp(par, c);
        } else {
            StoreFormat(par, c);
            if (c.CellVertCenter)
                par->Props.Include(paprVertAlCenter);
            else if (c.CellVertBottom)
                par->Props.Include(paprVertAlBottom);
        }
        par->Attr = c.Attrs && !text.empty() && !c.TextObj ? c.Attrs[0] : c.Attr;
        FillDescriptionLine(par, c, text, true);
    }
    return former;
}

// Makes rows x n cells starting at par. Each takes par's border plus BlFinish, its spacing before
// and between, and a Y that advances by par's first-line height per row. Widths come from
// widths[i] in every row, or else from 255 / n with no remainder handed out: four columns get 63
// each, 252 in all.
void TRteRTFText::CreateTableCWidth(TParagraph*& par, int n, int rows, const int* widths) {
    if (!par || !par->FirstLine || n <= 0 || rows <= 0)
        return;
    const int share = 255 / n;
    int rowY = par->FirstLine->Y;
    const int rowHeight = par->FirstLine->Height;
    TParBorder border = par->Border;
    border.Kind.Include(BlFinish);
    const std::int16_t spaceBefore = par->SpaceBefore;
    const std::int16_t spaceBetween = par->SpaceBetween;
    UndoBufferSaveTo(par, rteuSetParBorder, rteutInput);
    // Unlike FastAddTable, the flag ends false whatever it was before.
    struct TRestore {
        bool& Flag;
        ~TRestore() { Flag = false; }
    } restore{InTableBuild};
    InTableBuild = true;
    TParagraph* cur = par;
    for (int row = 0; row < rows; ++row) {
        int start = 0;
        for (int i = 0; i < n; ++i) {
            cur->Tabs = 0;
            cur->Props = TParPropSet{paprIsTable};
            if (i < n - 1)
                cur->Props.Include(paprIsLeftPar);
            if (i > 0)
                cur->Props.Include(paprIsRightPar);
            cur->Border = border;
            cur->SpaceBefore = spaceBefore;
            cur->SpaceBetween = spaceBetween;
            TParObjectTable* cell = GetParObjectTable(cur);
            const int width = widths ? std::clamp(widths[i], 0, 255) : share;
            cell->CellWidthShare = std::uint8_t(width);
            cell->CellStart = std::uint8_t(std::min(start, 255));
            start += width;
            cell->TableNumber = TableList->LastNumber();
            cur->FirstLine->Y = rowY;
            MarkForReformat(cur);
            const int number = cur->ParNumber;
            // The paragraph appended after the last cell loses its table flags and becomes par.
            NewParagraph(cur, 20);
            cur->ParNumber = number + 1;
            UndoBufferSaveTo(cur, rteuDeletePar, rteutInput);
        }
        rowY += rowHeight;
    }
    cur->Props.Exclude(paprIsTable);
    cur->Props.Exclude(paprIsRightPar);
    par = cur;
}

// Goes back to the row's first cell, which must be flagged left. It then clears left and right
// flags forward until a paragraph with neither follows, possibly over several rows; paprIsTable
// and the cell objects stay.
void TRteRTFText::DeleteTable(TParagraph*& par) {
    if (!par)
        return;
    while (par->Props.Has(paprIsRightPar) && par->Prev)
        par = par->Prev;
    if (!par->Props.Has(paprIsLeftPar))
        return;
    for (;;) {
        par->Props.Exclude(paprIsLeftPar);
        par->Props.Exclude(paprIsRightPar);
        if (!par->Next)
            break;
        par = par->Next;
        MarkForReformat(par);
        TParagraph* after = par->Next;
        if (!after || !(after->Props.Has(paprIsLeftPar) || after->Props.Has(paprIsRightPar))) {
            // The table's last cell: joined to the cell before it, which just left the row.
            par->Props.Exclude(paprIsLeftPar);
            par->Props.Exclude(paprIsRightPar);
            break;
        }
    }
}

// Other entries are zero. Here third comes before left, while ModifyTable takes it last.
int TRteRTFText::NewTable(const std::string& name, int third, int left, int right) {
    TRteTableDefData data{};
    data[TblLeft] = left;
    data[TblRight] = right;
    data[TblThird] = third;
    return TableList->Add(name, data.data());
}

void TRteRTFText::ModifyTable(int number, const std::string& name, int left, int right, int third) {
    TRteTableDefData data{};
    data[TblLeft] = left;
    data[TblRight] = right;
    data[TblThird] = third;
    // The name is cut to 100 code points.
    TableList->ModifyData(FirstCharacters(name, 100).c_str(), data.data(), number);
}

// Returns the first one in the list, which is the newest since objects are linked at the head; a
// null paragraph gives null.
TParObjectTable* TRteRTFText::FindParObjectTable(const TParagraph* par) {
    for (TParObject* o = par ? par->ParObjects : nullptr; o; o = o->Next)
        if (auto* t = dynamic_cast<TParObjectTable*>(o))
            return t;
    return nullptr;
}

TParSectionObject* TRteRTFText::FindParSection(const TParagraph* par) {
    for (TParObject* o = par ? par->ParObjects : nullptr; o; o = o->Next)
        if (auto* s = dynamic_cast<TParSectionObject*>(o))
            return s;
    return nullptr;
}

// An existing table object is reused, so a paragraph gets at most one here; either way it becomes
// CurrentCellObject.
TParObjectTable* TRteRTFText::GetParObjectTable(TParagraph* par) {
    if (!par)
        return nullptr;
    TParObjectTable* t = FindParObjectTable(par);
    if (!t) {
        t = new TParObjectTable;
        t->Next = par->ParObjects;
        par->ParObjects = t;
    }
    CurrentCellObject = t;
    return t;
}

// Searches only the chain from FirstPar, comparing names without regard to case, and returns the
// first match's paragraph.
TParagraph* TRteRTFText::FindCellName(const std::string& name) const {
    for (TParagraph* p = FirstPar; p; p = p->Next)
        if (const TParObjectTable* t = FindParObjectTable(p);
            t && CompareTextIgnoreCase(t->CellName, name) == 0)
            return p;
    return nullptr;
}

TParBandObject* TRteRTFText::GetParObjectBand(TParagraph* par) const {
    if (!par || !(par->Props.Has(paprIsMergeCommandStart) || par->Props.Has(paprIsMergeCommandEnd)))
        return nullptr;
    for (TParObject* o = par->ParObjects; o; o = o->Next)
        if (auto* b = dynamic_cast<TParBandObject*>(o))
            return b;
    return nullptr;
}

void TRteRTFText::InsertParObject(TParagraph* par, TParObject* obj) {
    if (!par || !obj)
        return;
    obj->Next = par->ParObjects;
    par->ParObjects = obj;
}

// Frees header tab slots that no paragraph uses. Once the union of all paragraphs' tab sets equals
// the filled slots, none can be freed: the error is reported and nothing changes.
void TRteRTFText::DoCheckTabs() {
    TTabSet present = 0;
    for (int i = 0; i < RteTabSlots; ++i)
        if (FHeader->TabPos[std::size_t(i)] != 0)
            present |= TabBit(i);
    // Every text shares the header's tab table: the body (also while a header or footer text is
    // edited) and each header and footer text keep their slots.
    std::vector<TParagraph*> texts{FirstPar, FBodyFirstPar,
                                   FLockedText ? FLockedText->Saved.FirstPar : nullptr};
    for (const auto& s : FSpecialTexts)
        texts.push_back(s->Paragraphs());
    TTabSet used = 0;
    for (TParagraph* first : texts)
        for (TParagraph* p = first; p; p = p->Next) {
            used |= p->Tabs;
            if (used == present) {
                Error(rteeTooManyTabs);
                return;
            }
        }
    // Unused slots lose both position and pixel width before sorting.
    for (int i = 0; i < RteTabSlots; ++i)
        if (!(used & TabBit(i))) {
            FHeader->TabPos[std::size_t(i)] = 0;
            FHeader->TabPixels[std::size_t(i)] = 0;
        }
    FHeader->SortTabs();
    // All slots in use leave no room for another stop.
    if (used == ~TTabSet(0))
        Error(rteeTooManyTabs);
}

// True only on a first line, with exactly one filled header slot that the paragraph uses and that
// is of decimal kind. slot is -1 only when present is 0, which ends the test before TabBit.
bool TRteRTFText::UseAutoTab(TParagraph* par, TLine* line) const {
    if (!par || line != par->FirstLine)
        return false;
    int present = 0, slot = -1;
    for (int i = 0; i < RteTabSlots; ++i)
        if (FHeader->TabPos[std::size_t(i)] != 0) {
            ++present;
            slot = i;
        }
    return present == 1 && (par->Tabs & TabBit(slot)) && FHeader->TabKinds[std::size_t(slot)] == tkDecimal;
}

} // namespace kx
