// Sequential reading and appending of characters (the store's ReadChar and WriteChar), applying
// chosen parts of an attribute, the text of insert points, paragraph numbering and simple
// paragraph editing at the cursor.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteNumberText.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Capacity of the first line of a paragraph that WriteChar starts.
constexpr int WrittenLineCapacity = 60;
// Room WriteChar adds to a full line.
constexpr int WriteGrowth = 30;

} // namespace

// ---- reading and writing characters ---------------------------------------------------------------------

bool TRteRTFTextIo::ReadChar(TAttr& attr, char32_t& ch, TParagraph*& par) {
    // Without a cursor, reading starts at the first paragraph.
    if (!CPPar || !CPLine) {
        CPPar = FirstPar;
        CPLine = FirstPar->FirstLine;
        CPPos = 0;
    }
    // At the very start of the text, the first paragraph's properties are copied into *par before
    // the first character.
    if (par && CPPar == FirstPar && CPLine == FirstPar->FirstLine && CPPos == 0)
        *par = *FirstPar;
    if (CPPos < 0) {
        CPPos = 0;
    } else {
        // Passes over lines of the same paragraph that are used up, including empty ones.
        while (CPPos >= CPLine->Len && CPLine->Next) {
            CPLine = CPLine->Next;
            CPPos = 0;
        }
    }
    if (CPPos < CPLine->Len) {
        // Lines without per-character attributes report ActAttr.
        attr = CPLine->HasAttrs() ? CPLine->Attrs[std::size_t(CPPos)] : ActAttr;
        ch = CPLine->Chars[std::size_t(CPPos)];
        ++CPPos;
        return true;
    }
    if (CPPar->Next == CPPar) {
        // A damaged link: cut it, so that the next read ends the text.
        CPPar->Next = nullptr;
        throw Exception("Next paragraph error");
    }
    // At the end of the last paragraph, returns false with ch 0.
    if (!CPPar->Next) {
        ch = 0;
        return false;
    }
    CPPar = CPPar->Next;
    CPLine = CPPar->FirstLine;
    CPPos = 0;
    // Entering the next paragraph yields one character first: 12 if that paragraph starts a new
    // page, otherwise 13. par then gets the new paragraph's properties.
    ch = CPPar->Props.Has(paprNewPage) ? 12 : 13;
    if (par)
        *par = *CPPar;
    return true;
}

// Always appends at the end of the text, wherever the cursor was. ch 0 only moves the cursor
// there; 13 and 12 start a new paragraph, 12 with a page break; any other character goes onto the
// last line.
bool TRteRTFTextIo::WriteChar(TAttr& attr, char32_t ch, TParagraph*& par) {
    TParagraph* last = LastParagraph();
    CPPar = last;
    CPLine = Get_LastLine(last);
    CPPos = CPLine->Len;
    if (ch == 0)
        return true;

    if (ch == 13 || ch == 12) {
        TParagraph* p = last;
        NewParagraph(p, WrittenLineCapacity);
        // With par given, the new paragraph copies its layout, cell share data and tabs; without
        // it, NewParagraph's defaults stay.
        if (const TParagraph* t = par) {
            p->IndentFirst = t->IndentFirst;
            p->IndentLeft = t->IndentLeft;
            p->IndentRight = t->IndentRight;
            p->SpaceBefore = t->SpaceBefore;
            p->SpaceAfter = t->SpaceAfter;
            p->SpaceBetween = t->SpaceBetween;
            p->NumberStyle = t->NumberStyle;
            p->NumberLevel = t->NumberLevel;
            p->Color = t->Color;
            p->Shading = t->Shading;
            p->Align = t->Align;
            p->Style = t->Style;
            p->ParID = t->ParID;
            p->Border = t->Border;
            p->Props = t->Props;
            std::memcpy(p->Reserved, t->Reserved, sizeof p->Reserved);
            if (t->Props.Has(paprIsTable))
                if (const TParObjectTable* cell = FindParObjectTable(t)) {
                    TParObjectTable* here = GetParObjectTable(p);
                    here->CellStart = cell->CellStart;
                    here->CellWidthShare = cell->CellWidthShare;
                }
            // Tab slot i of par becomes slot TabMap[i]; slots mapped out of range are dropped.
            p->Tabs = 0;
            for (int i = 0; i < RteTabSlots; ++i)
                if ((t->Tabs & TabBit(i)) && TabMap[std::size_t(i)] >= 0 &&
                    TabMap[std::size_t(i)] < RteTabSlots)
                    p->Tabs |= TabBit(TabMap[std::size_t(i)]);
        }
        p->Props.Include(paprMustReformat);
        if (ch == 12)
            p->Props.Include(paprNewPage);
        else
            p->Props.Exclude(paprNewPage);
        CPPar = p;
        CPLine = p->FirstLine;
        CPPos = 0;
        return true;
    }

    TLine* line = CPLine;
    // A line grows once fewer than three slots are free, leaving room for the character and the 0
    // written after it.
    if (line->Capacity - line->Len < 3) {
        // Lengths are 16-bit: a line that cannot grow further is followed by a new one.
        if (line->Len + WriteGrowth > RteMaxLineCapacity)
            NewLine(line, WriteGrowth);
        else
            ReAllocLine(line, line->Len + WriteGrowth);
    }
    const int n = line->Len;
    line->Chars[std::size_t(n)] = ch;
    line->Chars[std::size_t(n) + 1] = 0;
    if (line->HasAttrs()) {
        TAttr a = attr;
        // Font numbers go through FontMap; unmapped or out-of-range fonts become font 0. The
        // attribute is also stored next to the terminating 0.
        const int font = a.Font < RteFontSlots ? FontMap[a.Font] : 0;
        a.Font = std::uint8_t(font >= 0 && font <= RteUsableFonts ? font : 0);
        line->Attrs[std::size_t(n)] = a;
        line->Attrs[std::size_t(n) + 1] = a;
    }
    line->Len = std::uint16_t(n + 1);
    CPLine = line;
    CPPos = line->Len;
    MarkForReformat(last);
    return true;
}

// ---- attributes -----------------------------------------------------------------------------------------

void TRteRTFTextIo::SetThisAttr(TLine* line, TAttr& attr, int changes, const TAttr& source,
                                const char32_t* ch) {
    // Changes attr in place according to the flags in changes, taking values from source. Each
    // explicit font, size or style change also sets its afsParStyle marker, as do colour changes
    // when 256 colours are in use.
    if (changes & rteSetFont) {
        attr.Font = source.Font;
        attr.Style.Include(afsParStyleFont);
    }
    if (changes & rteSetSize) {
        attr.Size = source.Size;
        attr.Style.Include(afsParStyleSize);
    } else if (changes & rteSetSizeInc) {
        // An increase is capped at 255 and a decrease floors at 1; for example, size 10 minus 12
        // gives 1.
        attr.Size = std::uint8_t(std::min(attr.Size + source.Size, 255));
    } else if (changes & rteSetSizeDec) {
        attr.Size = std::uint8_t(attr.Size - source.Size > 0 ? attr.Size - source.Size : 1);
    }
    if (changes & rteSetColor) {
        if (Use256Colors) {
            attr.TextColorNo = source.TextColorNo;
            attr.Style.Include(afsParStyleColor);
        } else {
            // Without 256 colours, both colours share TextColorNo: text in the low four bits,
            // background in the high four.
            attr.TextColorNo = std::uint8_t((attr.TextColorNo & 0xF0) | (source.TextColorNo & 0x0F));
        }
    }
    if (changes & rteSetBKColor) {
        if (Use256Colors) {
            attr.BKColorNo = source.BKColorNo;
            attr.Style.Include(afsParStyleBGColor);
        } else {
            attr.TextColorNo = std::uint8_t((attr.TextColorNo & 0x0F) | (source.TextColorNo & 0xF0));
        }
    }
    if (changes & (rteSetStyleAdd | rteSetStyleRemove)) {
        if (changes & rteSetStyleAdd)
            attr.Style = attr.Style | source.Style;
        if (changes & rteSetStyleRemove)
            attr.Style = attr.Style - source.Style;
        if (source.Style.Has(afsBold))
            attr.Style.Include(afsParStyleBold);
        if (source.Style.Has(afsItalic))
            attr.Style.Include(afsParStyleItalic);
        if (source.Style.Has(afsUnderline))
            attr.Style.Include(afsParStyleUnderline);
    }
    auto copyStyles = [&](std::uint32_t mask) {
        attr.Style.Bits = (attr.Style.Bits & ~mask) | (source.Style.Bits & mask);
    };
    if (changes & rteSetStyleCopy)
        copyStyles(0x9E1F);
    if (changes & rteSetStyleCopyVisible)
        copyStyles(0x861F);
    if (changes & rteSetStyleCopyBasic)
        copyStyles(0x0603);
    // Superscript and subscript exclude each other; superscript, or a footnote mark, wins when
    // both are set.
    if (attr.Style.Has(afsSuper) || attr.Style.Has(afsIsFootnote))
        attr.Style.Exclude(afsSub);
    if (attr.Style.Has(afsSub))
        attr.Style.Exclude(afsSuper);

    // When a character is given, its metrics are measured with the new attribute, and the line's
    // base and height grow to fit it. A hidden character other than a tab gets width 0 unless
    // PrintShowsHidden is set.
    if (ch && !attr.Style.Has(afsIsObject)) {
        SetGlobalVar(attr);
        const TRteFontCacheEntry& font = FontCacheEntry();
        attr.Base = std::int16_t(font.Base);
        attr.Height = std::int16_t(font.LineHeight);
        if (line) {
            line->Base = std::max<std::uint16_t>(line->Base, std::uint16_t(std::max(font.Base, 0)));
            line->Height = std::max<std::uint16_t>(line->Height, std::uint16_t(std::max(font.LineHeight, 0)));
        }
        const bool hidden = attr.Style.Has(afsHidden) && *ch != RteTabChar && !PrintShowsHidden;
        attr.Width = std::int16_t(hidden ? 0 : FontCharWidth(*ch));
    }
    // The object number is copied only to characters that do not reference an object, footnote,
    // insert point or bookmark.
    const TWrtStyles references{afsIsObject, afsIsFootnote, afsIsInsertpoint, afsBookmark};
    if (source.ObjectNo != 0 && !attr.Style.Intersects(references))
        attr.ObjectNo = source.ObjectNo;
    if (SpecialInsertion) {
        attr.ObjectNo = ActAttr.ObjectNo;
        if (attr.Style.Has(afsIsObject)) {
            attr.Width = ActAttr.Style.Has(afsHidden) && !PrintShowsHidden ? 0 : ActAttr.Width;
            attr.Height = ActAttr.Height;
            attr.Base = ActAttr.Height;
        }
    }
}

// Finds the insert point with ObjectNo equal to number, and with character ch when ch is nonzero.
// Returns the run of afsAutomatic characters right after it, which may continue over the following
// lines.
std::string TRteRTFTextIo::ReadInsertpointText(char32_t ch, int number) {
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (!l->HasAttrs())
                return {};
            for (int i = 0; i < l->Len; ++i) {
                const TAttr& a = l->Attrs[std::size_t(i)];
                if (!a.Style.Has(afsIsInsertpoint) || a.ObjectNo != number ||
                    (ch != 0 && l->Chars[std::size_t(i)] != ch))
                    continue;
                // The automatic text right after it, over the lines of its paragraph.
                std::u32string text;
                TLine* line = l;
                int j = i + 1;
                for (;;) {
                    if (j >= line->Len) {
                        line = line->Next;
                        j = 0;
                        if (!line || !line->HasAttrs())
                            break;
                        continue;
                    }
                    if (!line->Attrs[std::size_t(j)].Style.Has(afsAutomatic))
                        break;
                    text += line->Chars[std::size_t(j)];
                    ++j;
                }
                return Utf32ToUtf8(text);
            }
        }
    return {};
}

// ---- numbering ------------------------------------------------------------------------------------------

TRteNumberStyleRec* TRteRTFTextIo::NumberStyleOf(TParagraph* par) {
    // A level from 1 to 9 without a style uses that level's outline style. Otherwise it tries the
    // style stored in NumberStyles, then an outline style whose Style equals NumberStyle, and
    // finally level 1's outline style.
    const int level = par->NumberLevel & 15;
    if (level >= 1 && level <= 9 && par->NumberStyle == 0)
        return &OutlineStyles[std::size_t(level)];
    void* data = nullptr;
    if (par->NumberStyle != 0 && NumberStyles->GetPtr(data, par->NumberStyle) && data)
        return static_cast<TRteNumberStyleRec*>(data);
    for (int i = 1; i <= 9; ++i)
        if (OutlineStyles[std::size_t(i)].Style == par->NumberStyle)
            return &OutlineStyles[std::size_t(i)];
    return &OutlineStyles[1];
}

std::string TRteRTFTextIo::GetNumberText(TParagraph* par) {
    // Sets CurrentNumberStyle as a side effect; it is null for a paragraph without numbering.
    if (!par || (par->NumberStyle == 0 && par->NumberLevel == 0)) {
        CurrentNumberStyle = nullptr;
        return {};
    }
    TRteNumberStyleRec* style = NumberStyleOf(par);
    CurrentNumberStyle = style;
    if (LegalNumbering && (par->NumberLevel & 15) != 0)
        return RteMakeLegalNumberText(par);
    std::string number = RteMakeNumberText(par->Number, TRteNumberStyle(style->Style));
    if (RteMakeNumber)
        RteMakeNumber(Owner(), par, number);
    // TextB goes before the number and TextA after it; strnlen stops at the array's end when a
    // text fills it without a 0.
    return std::string(style->TextB, strnlen(style->TextB, sizeof style->TextB)) + number +
           std::string(style->TextA, strnlen(style->TextA, sizeof style->TextA));
}

// Walks the paragraphs once, keeping one counter per level. Going deeper resets the deeper
// counters; going back up resets those below the new level; at level 0, a change of style restarts
// the count. A paragraph whose first line is empty repeats the current number. For example,
// nonempty paragraphs at levels 1, 1, 2, 1 get 1, 2, 1, 3.
void TRteRTFTextIo::RenumberText() {
    if (RenumberEvent) {
        RenumberEvent(Owner());
        return;
    }
    if (Busy)
        return;
    std::array<int, 16> counters{};
    std::array<int, 16> lastStyle{};
    int l = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (p->NumberStyle == 0 && p->NumberLevel == 0) {
            // A following numbered paragraph without level starts again at 1.
            lastStyle[std::size_t(l)] = 0;
            continue;
        }
        const int n = p->NumberLevel & 15;
        if (l < n) {
            for (int i = l + 1; i <= n; ++i)
                counters[std::size_t(i)] = 0;
            l = n;
        } else if (n != 0 && n < l) {
            for (int i = n + 1; i <= l; ++i)
                counters[std::size_t(i)] = 0;
            l = n;
        } else if (n == 0 && p->NumberStyle != lastStyle[std::size_t(l)]) {
            counters[std::size_t(l)] = 0;
        }
        if (p->FirstLine && p->FirstLine->Len > 0)
            ++counters[std::size_t(l)];
        p->Number = std::uint16_t(counters[std::size_t(l)]);
        lastStyle[std::size_t(l)] = p->NumberStyle;
    }
}

// ---- paragraph editing at the cursor --------------------------------------------------------------------

bool TRteRTFTextIo::DeleteLine() {
    // Clears the cursor line. If that line holds the whole paragraph, the paragraph is deleted
    // instead and false is returned.
    if (!CPPar || !CPLine)
        return false;
    if (CPLine->Len == GetParLength(CPPar)) {
        DeleteParagraph();
        return false;
    }
    CPLine->Len = 0;
    CPLine->Chars[0] = 0;
    CPPos = 0;
    if (SelLine1 == CPLine)
        SelPos1 = 0;
    if (SelLine2 == CPLine)
        SelPos2 = 0;
    MarkForReformat(CPPar);
    return true;
}

bool TRteRTFTextIo::DeleteParagraph() {
    TParagraph* p = CPPar;
    if (!p)
        return false;
    // A cell is merged into a neighbour by DeleteCell rather than removed; the result tells
    // whether a paragraph followed it.
    if (p->Props.Has(paprIsTable)) {
        const bool hadNext = p->Next != nullptr;
        DeleteCell(p);
        return hadNext;
    }
    bool result = false;
    if (!p->Next && !p->Prev) {
        // The only paragraph: a new empty one takes its place.
        TParagraph* fresh = nullptr;
        NewParagraph(fresh, 40);
        DestroyPar(p);
        FirstPar = fresh;
        CPPar = fresh;
    } else {
        // The cursor goes to the following paragraph, or to the previous one at the end of the
        // text. The result is true only when a following paragraph existed.
        TParagraph* to = p->Next ? p->Next : p->Prev;
        result = p->Next != nullptr;
        FreeParagraph(p);
        CPPar = to;
    }
    CPLine = CPPar->FirstLine;
    CPPos = 0;
    MarkForReformat(CPPar);
    return result;
}

bool TRteRTFTextIo::MoveParagraph(TParagraph* target, bool after) {
    TParagraph* p = CPPar;
    // Cells and the text's only paragraph are never moved.
    if (!p || !target || target == p || (!p->Next && !p->Prev) || p->Props.Has(paprIsTable))
        return false;
    // Only a paragraph of this text, and never into the middle of a table row.
    bool inText = false;
    for (TParagraph* q = FirstPar; q && !inText; q = q->Next)
        inText = q == target;
    if (!inText || (after && target->Props.Has(paprIsLeftPar)) ||
        (!after && target->Props.Has(paprIsRightPar)))
        return false;

    // Unlinks p first, updating FirstPar when p was first, then links it in beside target.
    if (p->Prev)
        p->Prev->Next = p->Next;
    else
        FirstPar = p->Next;
    if (p->Next)
        p->Next->Prev = p->Prev;
    if (after) {
        p->Prev = target;
        p->Next = target->Next;
        if (target->Next)
            target->Next->Prev = p;
        target->Next = p;
    } else {
        p->Next = target;
        p->Prev = target->Prev;
        if (target->Prev)
            target->Prev->Next = p;
        else
            FirstPar = p;
        target->Prev = p;
    }
    CPLine = p->FirstLine;
    CPPos = 0;
    MarkForReformat(p);
    PageCountValid = false;
    return true;
}

} // namespace kx
