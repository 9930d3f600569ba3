// Copying for a mail merge: a paragraph of another text starts a paragraph here in its format
// (styles, numbering, tab stops and tables mapped into this text), characters are measured against
// the room left and appended with their attributes, objects copied. The running values travel in
// a TRteRTFTextMergeParam.
#include "richtext/view/input/RteInputPlaces_p.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/layout/RteTableRows.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ParProps.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteObjectBase.h"

#include "platform/core/StringList.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kx {

namespace {

// Casting each byte through unsigned char keeps std::tolower defined for bytes above 127, which
// would otherwise reach it as negative values.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

// The paragraph is filled at the cursor and left with the cursor at its last line's end, so the
// following mrgCheckSize and mrgInputChar calls append to it. Read-only text, a missing cursor or
// a missing source ends the call with nothing changed.
void TRteRTFTextInput::mrgInputParagraph(TRteRTFTextMergeParam& param, TParagraph* srcPar,
                                         TRteRTFTextIo* source, TRteMergeParFlags flags,
                                         const TParagraphProperty* property) {
    if (ReadOnly || !CPPar || !srcPar || !source)
        return;
    TParagraph* p = CPPar;
    // A paragraph that the call before asked to continue (mrgContinueLater) is reused instead of a
    // new one. The flag is consumed here and only set again at the end of this call.
    if (!param.ContinuePar)
        NewParagraph(p, 60);
    param.ContinuePar = false;
    p->Attr = srcPar->Attr;
    p->Props = srcPar->Props;
    // The copied new-page property survives only when a break is pending in param or the caller
    // passes mrgNewPage; either way the pending break is used up.
    if (!param.PageBreakPending && !flags.Has(mrgNewPage))
        p->Props.Exclude(paprNewPage);
    param.PageBreakPending = false;
    p->Props.Include(paprMustReformat);
    p->Align = srcPar->Align;
    p->IndentFirst = srcPar->IndentFirst;
    p->IndentLeft = srcPar->IndentLeft;
    p->IndentRight = srcPar->IndentRight;
    p->SpaceBefore = srcPar->SpaceBefore;
    p->SpaceAfter = srcPar->SpaceAfter;
    p->SpaceBetween = srcPar->SpaceBetween;
    p->Color = srcPar->Color;
    p->Shading = srcPar->Shading;
    p->Border = srcPar->Border;
    p->Style = 0;
    // Source styles are 1-based, and an index outside 1..Count leaves the paragraph without a
    // style. Example: source Style 3 reads the name at index 2; found at index 5 here, the
    // paragraph gets Style 6, and an unknown name is appended first.
    if (srcPar->Style > 0 && source->ParStyleNames && srcPar->Style <= source->ParStyleNames->Count()) {
        // Styles are matched by their lower-case names.
        const std::string name = Lower((*source->ParStyleNames)[srcPar->Style - 1]);
        int index = ParStyleNames->IndexOf(name);
        if (index < 0)
            index = ParStyleNames->Add(name);
        p->Style = index + 1;
    }
    p->NumberStyle = 0;
    if (srcPar->NumberStyle != 0 && source->NumberStyles && NumberStyles)
        if (TRteNumberStyleRec* rec = source->NumberStyles->FindStyle(srcPar->NumberStyle))
            p->NumberStyle = NumberStyles->AddStyle(*rec);
    p->NumberLevel = srcPar->NumberLevel;
    // TabMap must be built for this source before the tab bits below are translated through it.
    CreateMapTables(source);
    p->Tabs = 0;
    // Each tab slot set in the source sets the bit of its mapped slot here; negative entries drop
    // that tab. Example: slot 2 set and TabMap[2] == 5 gives bit 5.
    for (int slot = 0; slot < RteTabSlots; ++slot)
        if ((srcPar->Tabs & TabBit(slot)) != 0 && TabMap[std::size_t(slot)] >= 0)
            p->Tabs |= TabBit(TabMap[std::size_t(slot)]);
    // The caller's property is applied after the copy, so it overrides the source's values.
    if (property)
        ApplyPProp(p, *property);
    if (RteIsCell(srcPar)) {
        const TParObjectTable* from = FindParObjectTable(srcPar);
        TParObjectTable* to = GetParObjectTable(p);
        if (from) {
            to->CellWidthShare = from->CellWidthShare;
            to->CellStart = from->CellStart;
            to->CellSpan = from->CellSpan;
            to->CellName = from->CellName;
            to->CellCommand = from->CellCommand;
            to->CellFormat = from->CellFormat;
            to->TableNumber = 0;
            // A source table without a definition in its TableList maps to no table (TableNumber
            // 0) and is tried again on the next cell.
            if (from->TableNumber > 0) {
                // One definition here per table of the source, remembered between calls.
                auto known =
                    std::find_if(MergeTables.begin(), MergeTables.end(),
                                 [&](const TRteMergeTableMap& m) { return m.Source == from->TableNumber; });
                if (known == MergeTables.end()) {
                    std::string name;
                    TRteTableDefData data{};
                    if (source->TableList && source->TableList->Get(name, data.data(), from->TableNumber)) {
                        MergeTables.push_back({from->TableNumber, NewTable(name, data[TblThird],
                                                                           data[TblLeft], data[TblRight])});
                        known = MergeTables.end() - 1;
                    }
                }
                if (known != MergeTables.end()) {
                    to->TableNumber = known->Target;
                    MergeTableCache = known->Target;
                }
            }
        }
    }
    TLine* first = p->FirstLine;
    // The width left for text on the first line. Example: borders 0 and 9000, left indent 500,
    // right indent 300 and numbering 200 leave 8000.
    param.AvailWidth = ParBorderRight(p, false) - ParBorderLeft(p, false) - GetLeftIndent(p, first) -
                       GetRightIndent(p) - GetNumberExtra(p, first);
    param.X = 0;
    param.LineHeight = 0;
    param.NewLineWanted = false;
    param.ContinuePar = flags.Has(mrgContinueLater);
    CPPar = p;
    CPLine = RteLastLine(p);
    CPPos = CPLine->Len;
}

// Measures the item starting at pos in the source line: an object, a tab or a word. It returns
// false only when the line would grow taller than AvailHeight. Out-of-range input returns true
// without measuring.
bool TRteRTFTextInput::mrgCheckSize(TRteRTFTextMergeParam& param, TLine* line, int pos) {
    if (!CPPar || !CPLine || !line || pos < 0 || pos >= line->Len)
        return true;
    const char32_t c = line->Chars[std::size_t(pos)];
    const TAttr a = line->HasAttrs() ? line->Attrs[std::size_t(pos)] : ActAttr;
    const bool aligned = CPPar->Align == paralCenter || CPPar->Align == paralRight;
    int width = 0, height = 0;
    SetGlobalVar(a);
    if (c == RteObjectChar && a.Style.Has(afsIsObject)) {
        width = a.Width;
        height = a.Height;
    } else if (c == RteTabChar && !aligned) {
        width = std::max(GetNextTabPos(CPPar, CPLine, param.X, CPLine->Len) - param.X, 0);
        height = FontCacheEntry().LineHeight;
    } else {
        // A word: up to the next blank or delimiter, measured in its attributes.
        for (int i = pos; i < line->Len; ++i) {
            const char32_t w = line->Chars[std::size_t(i)];
            if (i > pos && (RteIsBlank(w) || RteWordClass(w) == 1))
                break;
            if (line->HasAttrs())
                SetGlobalVar(line->Attrs[std::size_t(i)]);
            width += FontCharWidth(RteIsBlank(w) ? U' ' : w);
            height = std::max(height, FontCacheEntry().LineHeight);
            // A blank or delimiter at pos is measured alone; one met later ends the word without
            // being counted.
            if (RteIsBlank(w) || RteWordClass(w) == 1)
                break;
        }
    }
    param.CharWidth = width;
    param.CharHeight = height;
    // LineHeight keeps the tallest item of the line; it is reset only by a new paragraph or a new
    // line in mrgInputChar.
    param.LineHeight = std::max(param.LineHeight, height);
    if (param.LineHeight > param.AvailHeight)
        return false;
    // The first item of a line (X == 0) is never wrapped, even if wider than the room, so a
    // too-wide word cannot loop on empty lines.
    if (param.X > 0 && param.X + width > param.AvailWidth && !CPPar->Props.Has(paprNoWordWrap))
        param.NewLineWanted = true;
    return true;
}

// Returns the value CalcParExtraSpace writes for the cursor's paragraph, or 0 without one.
int TRteRTFTextInput::mrgExtraSpace() {
    int extra = 0;
    if (CPPar)
        CalcParExtraSpace(CPPar, extra);
    return extra;
}

void TRteRTFTextInput::mrgInputChar(TRteRTFTextIo* source, TRteRTFTextMergeParam& param, const TAttr& attr,
                                    char32_t ch) {
    if (ReadOnly || !CPPar || !CPLine)
        return;
    // A wrap or line break asked for earlier is done before this character, which becomes the
    // first of a new line.
    if (param.NewLineWanted) {
        TLine* l = CPLine;
        NewLine(l, 30);
        CPLine = l;
        CPPos = 0;
        param.X = 0;
        param.LineHeight = 0;
        param.NewLineWanted = false;
    }
    TLine* line = CPLine;
    // The line grows by 30 once fewer than 6 slots are free; the check after it needs room for the
    // character and a terminating 0.
    if (line->Capacity - line->Len < 6)
        ReAllocLine(line, line->Capacity + 30);
    if (line->Len + 1 >= line->Capacity)
        return; // the line cannot grow further
    TAttr a = attr;
    // ObjectNo is cleared first, so a failed copy leaves no reference to the source's object
    // number in this text.
    if (ch == RteObjectChar && a.Style.Has(afsIsObject) && source) {
        // The object is copied into this text under the same size and name.
        a.ObjectNo = 0;
        if (TTextObj* from = source->TxtObjGet(attr.ObjectNo); from && from->Obj)
            if (TRteObjectBase* copy = from->Obj->CreateCopy(Owner())) {
                copy->ObjName = from->Obj->ObjName;
                if (TTextObj* entry = TxtObjAdd(copy)) {
                    entry->WidthTW = from->WidthTW;
                    entry->HeightTW = from->HeightTW;
                    TxtObjBounds(entry);
                    a.ObjectNo = entry->Number;
                }
            }
    }
    const int len = line->Len;
    line->Chars[std::size_t(len)] = ch;
    line->Chars[std::size_t(len + 1)] = 0;
    if (line->HasAttrs())
        line->Attrs[std::size_t(len)] = a;
    line->Len = std::uint16_t(len + 1);
    // Height and baseline only grow, so the line takes the tallest character appended to it.
    line->Height = std::uint16_t(std::max<int>(line->Height, a.Height));
    line->Base = std::uint16_t(std::max<int>(line->Base, a.Base));
    CPPos = line->Len;
    // A width stored in the attribute is used as is; otherwise the character is measured in its
    // font.
    if (a.Width > 0) {
        param.X += a.Width;
    } else {
        SetGlobalVar(a);
        param.X += FontCharWidth(ch);
    }
    // A line break character makes the next character start a new line.
    if (ch == RteLineBreakChar)
        param.NewLineWanted = true;
    CPPar->Props.Include(paprMustReformat);
}

} // namespace kx
