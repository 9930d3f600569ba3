// Copying the paragraphs of one text engine into another: fonts, colours and tab stops are
// translated between the two headers, and footnotes, embedded objects, bookmarks, insert-point
// names, numbering styles and table definitions are carried along. Assign copies a whole engine;
// the "extra" operations move a header or footer text to or from another engine or a stream.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/StringList.h"
#include "platform/graphics/Color.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace kx {

namespace {

// Longest line an appended paragraph is given at once.
constexpr int AppendLineCapacity = 500;
// Room a target line keeps free.
constexpr int AppendLineReserve = 4;

// Counts the paragraphs before p by following Prev links, so the first paragraph and a null
// pointer both give 0 and the third paragraph gives 2. This index is the AnchorIndex of
// paragraph-anchored objects.
int IndexInChain(const TParagraph* p) {
    int n = 0;
    for (; p && p->Prev; p = p->Prev)
        ++n;
    return n;
}

// Header and footer texts tag their objects with this part, so copies made from or into them stay
// apart from body objects.
TRteWorkOnOptions PartOf(bool isHeader) {
    return isHeader ? rteHeader : rteFooter;
}

} // namespace

// ---- maps -----------------------------------------------------------------------------------------------

void TRteRTFTextIo::CreateMapTables(TRteRTFText* source) {
    // Every map starts as the identity, so slot i maps to i; without a source the function returns
    // here and MapAttr only clamps fonts.
    std::iota(FontMap.begin(), FontMap.end(), 0);
    std::iota(TabMap.begin(), TabMap.end(), 0);
    std::iota(ColorMap.begin(), ColorMap.end(), 0);
    if (!source)
        return;
    const TTextHeader& from = *source->Header();
    TTextHeader& h = *Header();
    // A slot with an empty font name maps to 0; any other slot maps to the index
    // AddFontNameCharset gives for the same name and charset in this header.
    for (int i = 0; i < RteFontSlots; ++i)
        FontMap[std::size_t(i)] =
            from.FontNames[std::size_t(i)].empty()
                ? 0
                : h.AddFontNameCharset(from.FontNames[std::size_t(i)], from.FontCharsets[std::size_t(i)]);
    // A slot without a stop has nothing to map to; its bit is dropped.
    for (int i = 0; i < RteTabSlots; ++i)
        TabMap[std::size_t(i)] = from.TabPos[std::size_t(i)] > 0
                                     ? h.AddTab(from.TabPos[std::size_t(i)], from.TabKinds[std::size_t(i)])
                                     : -1;
    // A colour keeps its identity mapping when the source slot is unused or already holds the same
    // RGB here; otherwise a match found at an index above 0 replaces it, and no match or a match
    // at 0 leaves the identity.
    for (int i = 0; i < RteColorEntries; ++i) {
        const TRteColorEntry& c = from.ColorTable[std::size_t(i)];
        const TRteColorEntry& here = h.ColorTable[std::size_t(i)];
        if (!c.Used || (c.Red == here.Red && c.Green == here.Green && c.Blue == here.Blue))
            continue;
        int index = 0;
        if (h.FindMatchingColor(RGB(c.Red, c.Green, c.Blue), Use256Colors, false, index) && index > 0)
            ColorMap[std::size_t(i)] = index;
    }
}

// Translates one attribute through the maps. A font index beyond the slots, or one mapped below 0
// or above RteUsableFonts, becomes 0; for example Font 3 with FontMap[3] = 7 stays 7 only if 7 <=
// RteUsableFonts. Colours are remapped only when Use256Colors is set.
TAttr TRteRTFTextIo::MapAttr(const TAttr& a) const {
    TAttr m = a;
    const int font = a.Font < RteFontSlots ? FontMap[a.Font] : 0;
    m.Font = std::uint8_t(font >= 0 && font <= RteUsableFonts ? font : 0);
    if (Use256Colors) {
        m.TextColorNo = std::uint8_t(ColorMap[a.TextColorNo]);
        m.BKColorNo = std::uint8_t(ColorMap[a.BKColorNo]);
    }
    return m;
}

// ---- references ----------------------------------------------------------------------------------------

TRteObjectBase* TRteRTFTextIo::ObjectFor(const TTextObj& source) {
    // Returns null when the entry has no object. Otherwise it returns an object of this engine
    // with the same name, or a copy owned by Owner() that takes the entry's twip size and is bound
    // to this engine.
    TRteObjectBase* obj = source.Obj;
    if (!obj)
        return nullptr;
    // A named object of this text is shared, unless it is a window control (those are never shared).
    if (!obj->ObjName.empty())
        if (TRteObjectBase* here = ObjectFind(obj->ObjName); here && !here->WindowControlObject)
            return here;
    TRteObjectBase* copy = obj->CreateCopy(Owner());
    if (copy) {
        copy->WidthTW = source.WidthTW;
        copy->HeightTW = source.HeightTW;
        copy->RTFEngine = this;
    }
    return copy;
}

namespace {

// Adds an entry for obj and copies the source entry's size, offsets, wrap, anchor and tag flags;
// callers then overwrite Anchor and AnchorIndex for the new position.
TTextObj* AddEntryLike(TRteRTFText& engine, TRteObjectBase* obj, const TTextObj& source,
                       TRteWorkOnOptions part) {
    TTextObj* e = engine.TxtObjAdd(obj);
    e->WidthTW = source.WidthTW;
    e->HeightTW = source.HeightTW;
    e->WidthPx = source.WidthPx;
    e->HeightPx = source.HeightPx;
    e->XOffset = source.XOffset;
    e->YOffset = source.YOffset;
    e->Wrap = source.Wrap;
    e->Anchor = source.Anchor;
    e->TagFlag1 = source.TagFlag1;
    e->TagFlag2 = source.TagFlag2;
    e->Part = part;
    return e;
}

} // namespace

// Renumbers the reference that an attribute's ObjectNo holds, from the source's lists into this
// engine's, and adds entries where needed. Only the first matching kind is handled, tested in this
// order: footnote, object character, bookmark, insert point.
void TRteRTFTextIo::CarryReference(TAttr& a, char32_t ch) {
    // AppendText calls this only while CopySource is set, and CopySource may be this engine
    // itself.
    TRteRTFTextIo& src = *CopySource;
    if (a.Style.Has(afsIsFootnote)) {
        if (TFootnote* f = src.FootnoteGet(a.ObjectNo)) {
            // The footnote is copied into a value before FootnoteAdd, so the fields read
            // afterwards don't depend on f when source and target are the same engine.
            const TFootnote copy = *f;
            TFootnote* here = FootnoteAdd(copy.Mark, copy.Value, copy.Text);
            here->Buffer = copy.Buffer;
            here->Label = copy.Label;
            here->Extra = copy.Extra;
            a.ObjectNo = here->Number;
        } else {
            // Without a source footnote the character loses the footnote style but keeps its old
            // ObjectNo.
            a.Style.Exclude(afsIsFootnote);
        }
    } else if (ch == RteObjectChar && a.Style.Has(afsIsObject)) {
        if (TTextObj* e = src.TxtObjGet(a.ObjectNo)) {
            // The entry is taken by value for the same reason as the footnote above.
            const TTextObj source = *e;
            TTextObj* here = AddEntryLike(*this, ObjectFor(source), source, WorkOn);
            // Carried objects are always anchored to their character, whatever the source anchor
            // was.
            here->Anchor = rteotChar;
            a.ObjectNo = here->Number;
        } else {
            // No object to carry: the character stays without one.
            a.Style.Exclude(afsIsObject);
            a.ObjectNo = 0;
        }
    } else if (a.Style.Has(afsBookmark)) {
        // Bookmarks are matched by name: an index outside the source labels gives an empty name,
        // an existing label is reused, and a new label is appended; the list index becomes the new
        // ObjectNo.
        const TStringList& names = *src.BookmarkLabels;
        const std::string name = a.ObjectNo < names.Count() ? names[a.ObjectNo] : std::string();
        int index = BookmarkLabels->IndexOf(name);
        if (index < 0)
            index = BookmarkLabels->Add(name);
        a.ObjectNo = std::uint16_t(index);
    } else if (a.Style.Has(afsIsInsertpoint) ||
               (a.Style.Has(afsAutomatic) && !a.Style.Has(afsIsObject) && !HideInsertpoints)) {
        if (const TRteListEntry* e = src.InsertPointList->GetTree(a.ObjectNo)) {
            int number = InsertPointList->FindString(e->Name);
            // FindString gives 0 when the name is absent; the entry is then added with its command
            // and with its data, or null data when that is empty.
            if (number == 0)
                number = InsertPointList->AddCom(e->Name, e->Com, e->Data.empty() ? nullptr : e->Data.data());
            a.ObjectNo = std::uint16_t(number);
        } else {
            // An insert-point number the source doesn't know becomes 0.
            a.ObjectNo = 0;
        }
    }
}

// ---- paragraph format ------------------------------------------------------------------------------------

void TRteRTFTextIo::CopyParagraphFormat(TParagraph* dest, const TParagraph* src, int cellStart) {
    const bool cell = src->Props.Has(paprIsTable);
    dest->Attr = MapAttr(src->Attr);
    dest->Align = src->Align;
    dest->IndentLeft = src->IndentLeft;
    dest->IndentFirst = src->IndentFirst;
    dest->IndentRight = src->IndentRight;
    dest->SpaceBefore = src->SpaceBefore;
    dest->SpaceBetween = src->SpaceBetween;
    // Table cells lose their space after.
    dest->SpaceAfter = cell ? 0 : src->SpaceAfter;
    if (cell && CopySource) {
        TParObjectTable* here = GetParObjectTable(dest);
        // CellStart is 8-bit, so the start is clamped to 0..255; for example 300 is stored as 255.
        here->CellStart = std::uint8_t(std::clamp(cellStart, 0, 255));
        if (const TParObjectTable* there = FindParObjectTable(src)) {
            here->CellWidthShare = there->CellWidthShare;
            here->CellSpan = there->CellSpan;
            here->CellReserved = there->CellReserved;
            here->CellName = there->CellName;
            here->CellCommand = there->CellCommand;
            here->CellFormat = there->CellFormat;
            here->RowHeight = there->RowHeight;
            here->SpaceBelowText = there->SpaceBelowText;
            // All cells of one source table share one new definition.
            if (there->TableNumber == 0) {
                here->TableNumber = 0;
            } else if (there->TableNumber == FCopyTableFrom) {
                here->TableNumber = FCopyTableTo;
            } else {
                std::string name;
                // The buffer is zero-filled, and at most the smaller of the list's DataSize, the
                // buffer size and the entry's own data size is copied into it; any bytes left over
                // stay zero.
                std::array<std::uint8_t, sizeof(TRteTableDefData)> data{};
                const int size = std::min<int>(CopySource->TableList->DataSize(), int(data.size()));
                const TRteListEntry* def = CopySource->TableList->GetTree(there->TableNumber);
                if (def) {
                    std::copy_n(def->Data.begin(), std::min<std::size_t>(def->Data.size(), std::size_t(size)),
                                data.begin());
                    here->TableNumber = TableList->AddCom(def->Name, def->Com, data.data());
                } else {
                    // A missing definition gives table 0, and that result is also remembered for
                    // the cells that follow.
                    here->TableNumber = 0;
                }
                FCopyTableFrom = there->TableNumber;
                FCopyTableTo = here->TableNumber;
            }
        }
    }
    // A number style of 0 means no numbering; any other style is re-added here from the source's
    // definition.
    if (CopySource && src->NumberStyle != 0)
        dest->NumberStyle = NumberStyles->AddStyle(*CopySource->NumberStyles->FindStyle(src->NumberStyle));
    else
        dest->NumberStyle = 0;
    dest->NumberLevel = src->NumberLevel;
    dest->Style = src->Style;
    dest->Shading = src->Shading;
    // The paragraph number is cleared here; Assign renumbers when it finishes.
    dest->Number = 0;
    // Shading colour is always mapped, but border colours only when Use256Colors is set.
    dest->Color = std::uint8_t(ColorMap[src->Color]);
    dest->Border = src->Border;
    if (Use256Colors) {
        dest->Border.ColorLeft = std::uint8_t(ColorMap[src->Border.ColorLeft]);
        dest->Border.ColorTop = std::uint8_t(ColorMap[src->Border.ColorTop]);
        dest->Border.ColorRight = std::uint8_t(ColorMap[src->Border.ColorRight]);
        dest->Border.ColorBottom = std::uint8_t(ColorMap[src->Border.ColorBottom]);
    }
    // The tab bitmask is rebuilt through TabMap. Source bit 2 with TabMap[2] = 5 sets bit 5, and a
    // slot mapped to -1 because it had no stop is dropped.
    dest->Tabs = 0;
    for (int i = 0; i < RteTabSlots; ++i) {
        const int slot = TabMap[std::size_t(i)];
        if ((src->Tabs & TabBit(i)) && slot >= 0 && slot < RteTabSlots)
            dest->Tabs |= TabBit(slot);
    }
    // The target's own new-page flag is kept, because the whole property set is overwritten next.
    const bool newPage = dest->Props.Has(paprNewPage);
    dest->Props = src->Props;
    if (newPage)
        dest->Props.Include(paprNewPage);
    // A non-negative AppendParID overrides every copied paragraph ID, and protection follows
    // AppendProtected rather than the source.
    dest->ParID = AppendParID >= 0 ? std::uint32_t(AppendParID) : src->ParID;
    if (AppendProtected)
        dest->Props.Include(parIsProtected);
    else
        dest->Props.Exclude(parIsProtected);
    dest->Props.Include(paprMustReformat);
}

// Gives paragraph dstIndex of part dst a copy of every object anchored to paragraph srcIndex of
// part src in the source.
void TRteRTFTextIo::CopyParObjects(int srcIndex, int dstIndex, TRteWorkOnOptions src, TRteWorkOnOptions dst) {
    // Collected first: copying within one engine adds to the list being read.
    std::vector<TTextObj> anchored;
    for (const TTextObj& e : CopySource->TextObjList)
        if (e.Anchor == rteotPar && e.Part == src && e.AnchorIndex == srcIndex)
            anchored.push_back(e);
    for (const TTextObj& e : anchored) {
        TTextObj* here = AddEntryLike(*this, ObjectFor(e), e, dst);
        here->Anchor = rteotPar;
        here->AnchorIndex = dstIndex;
    }
}

// ---- appending -----------------------------------------------------------------------------------------

void TRteRTFTextIo::FastAppendText(TParagraph* par, TLine* line) {
    // Without a copy source the text is read as body text.
    AppendText(par, line, CopySource ? CopySource->WorkOn : rteBody, WorkOn);
}

// Appends source paragraphs, starting at par, to the end of this engine. With no line the chain
// runs to its end. The first line of a cell that is not a right part starts row mode, which
// continues while cells are left parts. Any other line copies just that line.
void TRteRTFTextIo::AppendText(TParagraph* par, TLine* line, TRteWorkOnOptions srcPart,
                               TRteWorkOnOptions dstPart) {
    if (!par)
        return;
    // The maps are rebuilt on each call; they stay the identity when there is no source.
    CreateMapTables(CopySource);
    const bool rowMode =
        line && par->Props.Has(paprIsTable) && !par->Props.Has(paprIsRightPar) && line == par->FirstLine;
    const bool oneLine = line && !rowMode;
    // The walk ends with the source's last paragraph as it is now, also when the source is this text.
    TParagraph* sourceLast = par;
    while (sourceLast->Next)
        sourceLast = sourceLast->Next;
    // Object anchors are only traced when the source has paragraph-anchored objects in srcPart,
    // because IndexInChain walks the whole chain.
    const bool parObjects =
        CopySource &&
        std::any_of(CopySource->TextObjList.begin(), CopySource->TextObjList.end(),
                    [srcPart](const TTextObj& e) { return e.Anchor == rteotPar && e.Part == srcPart; });

    // Sizes a new line for n characters, capped at 496: lineRoom(10) is 10 and lineRoom(600) is
    // 496.
    auto lineRoom = [](int n) {
        return std::min(n + AppendLineReserve, AppendLineCapacity) - AppendLineReserve;
    };
    TParagraph* sp = par;
    const int firstLength = oneLine ? line->Len : GetParLength(sp);
    TParagraph* tp = LastParagraph();
    TLine* tl = nullptr;
    // A line other than the first continues the last target paragraph on a new line. A new
    // paragraph is started when the last one is a cell, holds text, has several lines, or
    // AppendNewParagraph asks for one. Otherwise the empty paragraph is reused and its first line
    // is grown.
    if (line && line != par->FirstLine) {
        tl = Get_LastLine(tp);
        NewLine(tl, lineRoom(firstLength));
    } else if (tp->Props.Has(paprIsTable) || GetParLength(tp) > 0 || tp->FirstLine->Next ||
               AppendNewParagraph) {
        // A table cell is never filled: its row would lose it.
        NoBorderInherit = true;
        NewParagraph(tp, lineRoom(firstLength));
        tl = tp->FirstLine;
    } else {
        tl = tp->FirstLine;
        // With firstLength 30 the line needs a capacity of 34, and the capacity never grows past
        // 500.
        if (tl->Capacity < std::min(firstLength + AppendLineReserve, AppendLineCapacity))
            ReAllocLine(tl, std::min(firstLength + AppendLineReserve, AppendLineCapacity));
    }
    int srcIndex = parObjects ? IndexInChain(sp) : 0;
    int dstIndex = parObjects ? IndexInChain(tp) : 0;

    for (;;) {
        // left counts the characters still to copy; it sizes each new line, and skipped characters
        // lower it too, because continue still runs the loop's decrement.
        int left = oneLine ? line->Len : GetParLength(sp);
        // lastAttr starts from the attribute in the terminator slot of the target line, or ActAttr
        // when the line has no attributes.
        TAttr lastAttr = tl->HasAttrs() ? tl->Attrs[tl->Len] : ActAttr;
        for (TLine* sl = oneLine ? line : sp->FirstLine; sl; sl = oneLine ? nullptr : sl->Next)
            for (int i = 0; i < sl->Len; ++i, --left) {
                const char32_t c = sl->Chars[std::size_t(i)];
                // Source lines without attributes take ActAttr and carry no references.
                TAttr a = ActAttr;
                if (sl->HasAttrs()) {
                    const TAttr& from = sl->Attrs[std::size_t(i)];
                    // Hidden insert points are dropped from the text, except during Assign.
                    if (from.Style.Has(afsIsInsertpoint) && HideInsertpoints && !Assigning)
                        continue;
                    a = MapAttr(from);
                    if (CopySource)
                        CarryReference(a, c);
                }
                // A line is closed when one more character would leave fewer than
                // AppendLineReserve slots free. With capacity 14 and length 10, 10+1+4 = 15 > 14
                // starts a new line. The full line first gets its terminator and trailing
                // attribute.
                if (tl->Len + 1 + AppendLineReserve > tl->Capacity) {
                    tl->Chars[tl->Len] = 0;
                    if (tl->HasAttrs())
                        tl->Attrs[tl->Len] = lastAttr;
                    NewLine(tl, lineRoom(left));
                }
                tl->Chars[tl->Len] = c;
                if (tl->HasAttrs())
                    tl->Attrs[tl->Len] = a;
                tl->Len = std::uint16_t(tl->Len + 1);
                lastAttr = a;
            }
        // Every finished paragraph's last line is terminated the same way.
        tl->Chars[tl->Len] = 0;
        if (tl->HasAttrs())
            tl->Attrs[tl->Len] = lastAttr;

        // A right part's cell starts where the previous target cell ends: start 20 with width
        // share 30 gives 50. Every other paragraph gives 0.
        int cellStart = 0;
        if (sp->Props.Has(paprIsRightPar) && tp->Prev)
            if (const TParObjectTable* prevCell = FindParObjectTable(tp->Prev))
                cellStart = prevCell->CellStart + prevCell->CellWidthShare;
        // The format is copied after the text, so the cell start can be read from the cell already
        // in place.
        CopyParagraphFormat(tp, sp, cellStart);
        if (parObjects)
            CopyParObjects(srcIndex, dstIndex, srcPart, dstPart);
        // A whole copy keeps where its sections begin their pages, so that it prints their texts.
        if (const TParSectionObject* mark = Assigning ? FindParSection(sp) : nullptr;
            mark && !FindParSection(tp)) {
            auto* copy = new TParSectionObject;
            copy->Section = mark->Section;
            copy->TitlePage = mark->TitlePage;
            InsertParObject(tp, copy);
        }

        if (oneLine) {
            // A copied line that isn't its paragraph's last marks the target paragraph with
            // paprApplyJustified.
            if (line->Next)
                tp->Props.Include(paprApplyJustified);
            break;
        }
        // The walk ends at the fixed last paragraph, at the end of the chain, or in row mode at
        // the first cell that is not a left part.
        const bool more = sp != sourceLast && sp->Next && (!rowMode || sp->Props.Has(paprIsLeftPar));
        if (!more)
            break;
        sp = sp->Next;
        ++srcIndex;
        NoBorderInherit = true;
        NewParagraph(tp, lineRoom(GetParLength(sp)));
        ++dstIndex;
        tl = tp->FirstLine;
    }
    // The cursor is left at the end of the last target paragraph.
    TxtObjCheckProperties();
    CPPar = tp;
    CPLine = Get_LastLine(tp);
    CPPos = CPLine->Len;
}

// Copies the source's current line, or its whole row when that line starts a table cell, then
// moves the source cursor on. The result is false when nothing could be copied, or when there was
// no further line; the cursor then stays on the line just copied and CPPos is not reset.
bool TRteRTFTextIo::FastAppendActiveLine(TRteRTFTextIo* source) {
    if (!source || !source->CPPar)
        return false;
    TParagraph* p = source->CPPar;
    // With no current line, the copy starts at the paragraph's first line.
    TLine* l = source->CPLine ? source->CPLine : p->FirstLine;
    {
        // CopySource points at source while the line is appended.
        TValueScope<TRteRTFTextIo*> copying(CopySource, source);
        FastAppendText(p, l);
    }
    // The source's cursor moves on; a row copied as a whole is passed as a whole.
    if (p->Props.Has(paprIsTable) && l == p->FirstLine) {
        while (p->Props.Has(paprIsLeftPar) && p->Next)
            p = p->Next;
        l = Get_LastLine(p);
    }
    if (l->Next) {
        l = l->Next;
    } else if (p->Next) {
        p = p->Next;
        l = p->FirstLine;
    } else {
        source->CPPar = p;
        source->CPLine = l;
        return false;
    }
    source->CPPar = p;
    source->CPLine = l;
    source->CPPos = 0;
    return true;
}

// ---- whole engines, header and footer texts ------------------------------------------------------------

void TRteRTFTextIo::AppendPageText(TRteRTFTextIo* source, TParagraph* first, TRteWorkOnOptions part) {
    // Appends the chain starting at first, tagging its anchored objects as part, for
    // AssignFromExtra.
    TValueScope<TRteRTFTextIo*> copying(CopySource, source);
    AppendText(first, nullptr, part, WorkOn);
}

void TRteRTFTextIo::Assign(TRteRTFText* source) {
    // Assigning an engine to itself does nothing. The engine is cleared before the checks, so a
    // null or wrongly typed source leaves it empty and then throws.
    if (source == this)
        return;
    Clear();
    if (!source)
        throw EConvertError("Cannot assign a nil to a TRteRTFTextIo");
    auto* src = dynamic_cast<TRteRTFTextIo*>(source);
    if (!src)
        throw EConvertError("Invalid class typecast");
    TValueScope<bool> noGauge(NoGauge, true);
    // Runs when Assign leaves, normally or by exception. It clears the copy state, reformats while
    // swallowing errors so any earlier exception is the one that propagates, and numbers the
    // paragraphs 0, 1, 2 in order.
    struct TFinish {
        TRteRTFTextIo& E;
        ~TFinish() {
            E.Assigning = false;
            E.CopySource = nullptr;
            try {
                E.ReformatText(true);
            } catch (...) {
                // the copy's own error is the one reported
            }
            int n = 0;
            for (TParagraph* p = E.FirstPar; p; p = p->Next)
                p->ParNumber = n++;
        }
    } finish{*this};
    // Assigning keeps hidden insert points and enables the copying of section marks in AppendText.
    Assigning = true;
    CopySource = src;
    TTextHeader& h = *Header();
    // The options are read from this header before h.Assign, so the target's own options decide
    // both checks.
    const TLoadOptions options = h.LoadOptions;
    if (!options.Has(loIgnorePageSize))
        h.Assign(*src->Header());
    // The whole insert-point list is copied first, so CarryReference finds every name and adds no
    // duplicates.
    InsertPointList->Assign(*src->InsertPointList);
    h.ReCalculateTabs();
    AppendText(src->FirstPar, nullptr, src->WorkOn, WorkOn);
    if (!options.Has(loIgnoreHeaderFooter)) {
        // Header and footer texts are replaced entirely, and empty source texts are skipped.
        FreeSpecialTexts();
        for (int i = 0; i < src->SpecialTextCount(); ++i) {
            TRteSpecialTextProperty* from = src->GetSpecialText(i);
            if (from->GetEmpty())
                continue;
            TRteSpecialTextProperty* to = AddSpecialText();
            to->Range = from->Range;
            to->IsHeader = from->IsHeader;
            to->Section = from->Section;
            // Built in the text's own paragraph chain, which the store works on meanwhile.
            to->SetWorkOnText(true);
            try {
                AppendText(from->Paragraphs(), nullptr, PartOf(from->IsHeader), PartOf(from->IsHeader));
            } catch (...) {
                to->SetWorkOnText(false);
                throw;
            }
            to->SetWorkOnText(false);
        }
    }
    CPPar = LastParagraph();
    CPLine = Get_LastLine(CPPar);
    CPPos = CPLine->Len;
    // CopySource still holds src at this point, so the maps used here are still the source's
    // translation.
    FirstPar->Attr = MapAttr(src->FirstPar->Attr);
    UpdatePageInfo(false);
}

// Replaces the header or footer text for range with the source's body, or deletes that text when
// source is null. CreateSpecialText is called in both cases, so the null case finds the entry it
// got back and removes it.
void TRteRTFTextIo::AssignToExtra(TRtePagePropertyRange range, bool isHeader, TRteRTFTextIo* source) {
    TValueScope<bool> noGauge(NoGauge, true);
    TValueScope<bool> assigning(Assigning, true);
    TRteSpecialTextProperty* text = CreateSpecialText(range, isHeader);
    text->Clear();
    if (source) {
        text->SetWorkOnText(true);
        try {
            TValueScope<TRteRTFTextIo*> copying(CopySource, source);
            AppendText(source->FirstPar, nullptr, source->WorkOn, PartOf(isHeader));
        } catch (...) {
            text->SetWorkOnText(false);
            throw;
        }
        text->SetWorkOnText(false);
    } else {
        for (int i = 0; i < SpecialTextCount(); ++i)
            if (GetSpecialText(i) == text) {
                DeleteSpecialText(i);
                break;
            }
    }
    ReformatText(true);
}

// Fills target with a copy of this engine's header and of its header or footer text for range,
// with the cursor at its start. Without such a text, the target keeps only the copied header.
void TRteRTFTextIo::AssignFromExtra(TRtePagePropertyRange range, bool isHeader, TRteRTFTextIo* target) {
    if (!target || target == this)
        return;
    target->Clear();
    target->Header()->Assign(*Header());
    if (TRteSpecialTextProperty* text = FindSpecialTextRange(range, isHeader)) {
        target->AppendPageText(this, text->Paragraphs(), PartOf(isHeader));
        target->CPPar = target->FirstPar;
        target->CPLine = target->FirstPar->FirstLine;
        target->CPPos = 0;
    }
    target->ReformatText(true);
}

// The text is moved into a temporary engine that uses this engine's save format, and written out
// from there.
void TRteRTFTextIo::SaveExtraToStream(TRtePagePropertyRange range, bool isHeader, TStream& stream) {
    TRteRTFTextIo text(nullptr);
    text.TextSaveFormat = TextSaveFormat;
    AssignFromExtra(range, isHeader, &text);
    text.SaveToStream(stream);
}

// The stream is loaded into a temporary engine in this engine's load format, which then replaces
// the header or footer text for range.
void TRteRTFTextIo::LoadExtraFromStream(TRtePagePropertyRange range, bool isHeader, TStream& stream) {
    TRteRTFTextIo text(nullptr);
    text.TextLoadFormat = TextLoadFormat;
    text.LoadFromStream(stream);
    AssignToExtra(range, isHeader, &text);
}

} // namespace kx
