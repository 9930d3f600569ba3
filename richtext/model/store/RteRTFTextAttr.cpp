// The document store's character attributes (setting, changing, comparing, collecting those of a
// selection), its protection rules, and the text handed out as a buffer or word by word.
#include "richtext/model/store/RteRTFText.h"

#include <algorithm>

namespace kx {

namespace {

// The marks of a style that say what a character is, without those that only format it.
TWrtStyles ProtectionStyle(TWrtStyles s) {
    return s - TWrtStyles{afsBold, afsItalic, afsHyperLink, afsSuper, afsSub, afsUnderline, afsStrikeOut};
}

// Moves to the next line of the text, in the paragraph or at the start of the next one; false at
// the end of the text.
bool NextLine(TParagraph*& par, TLine*& line) {
    if (line->Next) {
        line = line->Next;
        return true;
    }
    if (!par->Next)
        return false;
    par = par->Next;
    line = par->FirstLine;
    return true;
}

// The styles StyleOff starts with: every plain character style and mark, not the style-lock bits.
constexpr std::uint32_t BlockStyleBits = 0x000FFFFFu | (1u << afsDBCSOne) | (1u << afsDBCSTwo);

} // namespace

// The second argument is ignored and the whole attribute is replaced; ActAttr is what GetBuf and
// GetBlockAttr fall back on where a line keeps no attributes.
void TRteRTFText::SetActAttr(const TAttr& attr, TAttrWhatSet) {
    ActAttr = attr;
}

// The position may lie past Len, up to Capacity, and is then measured as a space. Width, Height
// and Base from attr are overwritten from the font cache entry, with a tab measured as a space.
// Nothing is set while ExtendedEngine is on.
void TRteRTFText::SetCharAttr(TLine* line, int pos, const TAttr& attr, TAttrWhatSet) {
    if (!line || !line->HasAttrs() || pos < 0 || pos >= line->Capacity || ExtendedEngine)
        return;
    const TRteFontCacheEntry& cache = FontCacheEntry();
    TAttr& a = line->Attrs[pos];
    a = attr;
    const char32_t c = pos < line->Len ? line->Chars[pos] : U' ';
    a.Width = std::int16_t(cache.CharWidth(c == RteTabChar ? U' ' : c));
    a.Height = std::int16_t(cache.LineHeight);
    a.Base = std::int16_t(cache.Base);
}

// count counts characters only; each line's slot at index Len also takes the attribute but uses up
// no count. Example: Len 3, pos 1, count 4 sets indexes 1 and 2 (counted), 3 (not counted), then 0
// and 1 of the next line. A negative count sets nothing but still marks the paragraph.
void TRteRTFText::ChangeAttrAt(TParagraph* par, int pos, int count, const TAttr* attr) {
    if (count == 0 || !attr || !par)
        return;
    TLine* line = LineAt(par, pos, true);
    if (!line || !line->HasAttrs())
        return;
    // A negative start is read as the line's first character.
    int i = std::max(pos, 0);
    while (count > 0) {
        if (i > line->Len) {
            line = line->Next;
            i = 0;
            if (!line || !line->HasAttrs())
                break;
            continue;
        }
        TAttr& a = line->Attrs[i];
        const std::uint8_t size = a.Size;
        a = *attr;
        // An attribute with size 0 keeps each character's own size.
        if (attr->Size == 0)
            a.Size = size;
        // The place after the last character takes the attribute too, without counting.
        if (i < line->Len)
            --count;
        ++i;
    }
    MarkForReformat(par);
}

// Compares every attributed character with the first one found; lines without attributes are
// skipped, so an empty or unattributed text counts as plain.
bool TRteRTFText::IsPlainText() const {
    const TAttr* first = nullptr;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (!l->HasAttrs())
                continue;
            for (int i = 0; i < l->Len; ++i) {
                const TAttr& a = l->Attrs[i];
                if (!first) {
                    first = &a;
                    continue;
                }
                if (a.Style != first->Style || a.TextColorNo != first->TextColorNo || a.Font != first->Font)
                    return false;
                if (Use256Colors && a.BKColorNo != first->BKColorNo)
                    return false;
                // A size of 0 on either side matches any size.
                if (a.Size != 0 && first->Size != 0 && a.Size != first->Size)
                    return false;
            }
        }
    return true;
}

// With fill, b is reset and loaded from the character at the caret or selection start and from its
// paragraph. For a selection, each character up to the end then sets the Differs flags against
// those values. StyleOn gathers bits set in any character, and StyleOff keeps only the bits set in
// none. Without fill the comparison runs against whatever b already holds.
void TRteRTFText::GetBlockAttr(TRteBlockAttribute& b, bool fill) {
    // All four selection ends must be set, otherwise only the caret is read.
    const bool selection = SelPar1 && SelPar2 && SelLine1 && SelLine2;
    TParagraph* par = CPPar;
    TLine* line = CPLine;
    int pos = CPPos;
    TParagraph* endPar = nullptr;
    TLine* endLine = nullptr;
    int endPos = 0;
    if (selection) {
        // A reversed selection has its second end first in the text, so the ends are swapped to
        // walk forward.
        par = SelReversed ? SelPar2 : SelPar1;
        line = SelReversed ? SelLine2 : SelLine1;
        pos = SelReversed ? SelPos2 : SelPos1;
        endPar = SelReversed ? SelPar1 : SelPar2;
        endLine = SelReversed ? SelLine1 : SelLine2;
        endPos = SelReversed ? SelPos1 : SelPos2;
    }
    if (!par || !line)
        return;

    // Colours as the colour mode reads them: 16 colours keep the background in the high nibble.
    auto textColor = [this](const TAttr& a) {
        // Example in 16 colours: TextColorNo 0x3A gives text colour 0x0A and background 0x30.
        return Use256Colors ? int(a.TextColorNo) : int(a.TextColorNo & 0x0F);
    };
    auto backColor = [this](const TAttr& a) {
        return Use256Colors ? int(a.BKColorNo) : int(a.TextColorNo & 0xF0);
    };

    if (fill) {
        b = TRteBlockAttribute{};
        b.StyleOn = 0;
        b.StyleOff = BlockStyleBits;
        // pos may equal Len because each attributed line keeps a slot after its last character.
        const bool atChar = line->HasAttrs() && line->Len > 0 && pos >= 0 && pos <= line->Len;
        const TAttr& a = atChar ? line->Attrs[pos] : ActAttr;
        b.Font = a.Font;
        b.Size = a.Size;
        b.Style = a.Style.Bits;
        b.Color = textColor(a);
        b.BKColor = backColor(a);
        if (atChar)
            RteCopyCharFormat(ActAttr, a, Use256Colors);
        b.IndentFirst = par->IndentFirst;
        b.IndentLeft = par->IndentLeft;
        b.IndentRight = par->IndentRight;
        b.SpaceBefore = par->SpaceBefore;
        b.SpaceAfter = par->SpaceAfter;
        b.SpaceBetween = par->SpaceBetween;
        b.Align = par->Align;
        b.ParColor = par->Color;
        b.ParShading = par->Shading;
    }
    if (!selection)
        return;

    TParagraph* comparedPar = nullptr;
    int i = std::max(pos, 0);
    while (par && line) {
        // The end position itself is not included.
        if (par == endPar && line == endLine && i >= endPos)
            break;
        // Paragraph fields are compared once, on first reaching each paragraph.
        if (par != comparedPar) {
            comparedPar = par;
            b.IndentFirstDiffers |= par->IndentFirst != b.IndentFirst;
            b.IndentLeftDiffers |= par->IndentLeft != b.IndentLeft;
            b.IndentRightDiffers |= par->IndentRight != b.IndentRight;
            b.SpaceBeforeDiffers |= par->SpaceBefore != b.SpaceBefore;
            b.SpaceAfterDiffers |= par->SpaceAfter != b.SpaceAfter;
            b.SpaceBetweenDiffers |= par->SpaceBetween != b.SpaceBetween;
            b.AlignDiffers |= par->Align != b.Align;
            b.ParColorDiffers |= par->Color != b.ParColor;
            b.ParShadingDiffers |= par->Shading != b.ParShading;
        }
        // Characters on lines without attributes are stepped over without touching any flag.
        if (i < line->Len) {
            if (line->HasAttrs()) {
                const TAttr& a = line->Attrs[i];
                b.StyleOn |= a.Style.Bits;
                b.StyleOff &= ~a.Style.Bits;
                b.FontDiffers |= a.Font != b.Font;
                b.StyleDiffers |= a.Style.Bits != b.Style;
                b.SizeDiffers |= a.Size != b.Size;
                b.ColorDiffers |= textColor(a) != b.Color;
                b.BKColorDiffers |= backColor(a) != b.BKColor;
            }
            ++i;
        } else if (NextLine(par, line)) {
            i = 0;
        } else {
            break;
        }
    }
}

// Marks for reformatting each paragraph that holds a character carrying one of the asked-for field
// marks. Returns false without work while Busy is set, and TDone clears Busy on every way out.
bool TRteRTFText::MarkTextWithAttr(TWrtStyles styles) {
    if (!IsRich() || Busy)
        return false;
    Busy = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{Busy};
    bool marked = false;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        bool hit = false;
        // A paragraph's scan stops at its first line without attributes.
        for (TLine* l = p->FirstLine; l && l->HasAttrs() && !hit; l = l->Next)
            for (int i = 0; i < l->Len && !hit; ++i) {
                const TAttr& a = l->Attrs[i];
                for (TOneWrtStyle s : {afsIsInsertpoint, afsAutomatic, afsHyperLink, afsHidden})
                    hit |= a.Style.Has(s) && styles.Has(s);
                // An object matches when MarkObjectFilter is 0 or equals its ObjectNo.
                hit |= a.Style.Has(afsIsObject) && styles.Has(afsIsObject) &&
                       (MarkObjectFilter == 0 || MarkObjectFilter == a.ObjectNo);
            }
        if (hit) {
            MarkForReformat(p);
            marked = true;
        }
    }
    return marked;
}

void TRteRTFText::TellProtected(TParagraph* par, TLine* line, int pos, bool wholePar) {
    // The slot may move the place; the caller's place stays as it is.
    ProtectedChange(par, line, pos, wholePar);
}

// A set OnProtectionQuery replaces every rule below.
bool TRteRTFText::IsProtected(TParagraph* par, TLine* line, int pos) {
    if (OnProtectionQuery)
        return OnProtectionQuery(par, line, pos);
    const bool afterProtection = ProtectedProp.Has(ppNoEditAfterProtection);
    // A protected place at a line's end hands the decision on to the next position; the walk
    // ends at the text's end or at the first position that decides.
    for (;;) {
        if (!par || !line)
            return false;
        // At the very end of the text nothing is protected unless editing after protection is
        // forbidden.
        if (!par->Next && !line->Next && pos >= line->Len && !afterProtection)
            return false;
        if (NoProtectionCheck)
            return false;
        pos = std::clamp(pos, 0, int(line->Len));
        // Inserting at the end of a paragraph's last line stays possible between protected
        // paragraphs.
        if (ProtectedProp.Has(ppInsertBetweenProtectedPar) && !line->Next && pos == line->Len)
            return false;
        if ((par->Props.Has(parIsProtected) && ProtectedProp.Has(ppParProtected) && !IgnoreProtection) ||
            (par->Props.Has(paprHidden) && !HiddenParsEditable)) {
            TellProtected(par, line, pos, true);
            return true;
        }
        if (!line->HasAttrs() || IgnoreProtection)
            return false;
        // When editing after protection is forbidden, at a line's end the character before
        // decides. Example: Len 5, pos 5 tests index 4; otherwise the slot at index Len is tested.
        const int tested = pos == line->Len && line->Len > 0 && afterProtection ? pos - 1 : pos;
        const TAttr& a = line->Attrs[tested];
        const bool isProtected = (ProtectedProp.Has(ppProtected) && a.Style.Has(afsProtected)) ||
                                 (ProtectedProp.Has(ppIsInsertpoint) && a.Style.Has(afsIsInsertpoint) &&
                                  !(Inserting && !ProtectInsertpointsAlways)) ||
                                 (ProtectedProp.Has(ppAutomatic) && a.Style.Has(afsAutomatic)) ||
                                 (ProtectedProp.Has(ppHidden) && a.Style.Has(afsHidden)) ||
                                 (ProtectedProp.Has(ppIsInvisible) && a.Width == 0) ||
                                 (a.Style.Has(afsIsObject) && !EditOptions.Has(rteObjectDeletion));
        if (!isProtected)
            return false;
        if (!NoProtectedChangeEvent)
            TellProtected(par, line, pos, false);
        // Only a protected end slot, with afterProtection off, passes the decision to position 0
        // of the next line.
        if (tested < line->Len || afterProtection || !NextLine(par, line))
            return true;
        pos = 0;
    }
}

// With wholePar, the first line's text is reported with tag 0. Otherwise it walks back from pos to
// the start of the run with the same protection marks. It then collects at most 254 characters
// forward, and OnProtectedChange receives them with the field's object number.
void TRteRTFText::ProtectedChange(TParagraph*& par, TLine*& line, int& pos, bool wholePar) {
    if (!OnProtectedChange || !par || !line)
        return;
    if (wholePar) {
        const TLine* first = par->FirstLine;
        OnProtectedChange(this, first ? std::u32string(first->Chars.data(), first->Len) : std::u32string(),
                          0);
        return;
    }
    if (!line->HasAttrs())
        return;
    const std::vector<TAttr>& attrs = line->Attrs;
    pos = std::clamp(pos, 0, int(line->Len));
    TWrtStyles s = ProtectionStyle(attrs[pos].Style);
    // When the run starts the line, pos ends at -1 and the increment below brings it to 0.
    while (pos >= 0 && ProtectionStyle(attrs[pos].Style) == s)
        --pos;
    // An insert point followed by its automatic text is one field: the run starts at the point.
    if (s.Has(afsAutomatic) && pos >= 0 && attrs[pos].Style.Has(afsIsInsertpoint)) {
        s.Include(afsIsInsertpoint);
        s.Exclude(afsAutomatic);
    } else {
        ++pos;
    }
    const TAttr& first = attrs[pos];
    const int tag =
        first.Style.Has(afsIsInsertpoint) || first.Style.Has(afsAutomatic) ? int(first.ObjectNo) : 0;
    std::u32string text;
    while (pos < line->Len && text.size() < 254) {
        const TWrtStyles style = attrs[pos].Style;
        if (ProtectionStyle(style) != s && !(s.Has(afsIsInsertpoint) && style.Has(afsAutomatic)))
            break;
        text += line->Chars[pos];
        if (style.Has(afsAutomatic)) {
            // The field's text goes on in the automatic style.
            s.Exclude(afsIsInsertpoint);
            s.Include(afsAutomatic);
        }
        ++pos;
    }
    OnProtectedChange(this, text, tag);
}

// With neither buffer given, only the count is returned, with no limit. Zero-width characters are
// left out.
int TRteRTFText::GetBuf(char32_t* buf, TAttr* attrs, int max) {
    if (!FirstPar || Empty())
        return 0;
    if (!buf && !attrs)
        max = 0x0FFFFFFF;
    // Pending reformats run first so that the widths read below are current.
    if (WindowExists())
        for (TParagraph* p = FirstPar; p; p = p->Next)
            if (p->Props.Has(paprMustReformat)) {
                ReformatText(true);
                break;
            }
    int count = 0;
    // Every entry is written below max: a buffer of max entries is never overrun.
    auto put = [&](char32_t c, const TAttr& a) {
        if (count >= max)
            return;
        if (buf)
            buf[count] = c;
        if (attrs)
            attrs[count] = a;
        ++count;
    };
    for (TParagraph* p = FirstPar; p && count < max; p = p->Next) {
        for (TLine* l = p->FirstLine; l && count < max; l = l->Next)
            for (int i = 0; i < l->Len && count < max; ++i) {
                if (l->HasAttrs() && l->Attrs[i].Width == 0)
                    continue;
                put(l->Chars[i], l->HasAttrs() ? l->Attrs[i] : ActAttr);
            }
        // No break follows the last paragraph or a hidden one.
        if (!p->Next || p->Props.Has(paprHidden))
            continue;
        TLine* last = Get_LastLine(p);
        // The break takes the attribute in the slot after the last line's final character.
        const TAttr& endAttr = last && last->HasAttrs() ? last->Attrs[last->Len] : ActAttr;
        // With attributes wanted a break is the single '\r', otherwise "\r\n".
        if (attrs) {
            put(U'\r', endAttr);
        } else {
            put(U'\r', endAttr);
            put(U'\n', endAttr);
        }
    }
    // The terminating 0 is written only if room is left and is not part of the count.
    if (buf && count < max)
        buf[count] = 0;
    return count;
}

// Hands each word of the text to OnGetNextWord, splitting at characters up to the space and at
// those OnCheckPunctation reports. A handler that returns false stops the walk.
void TRteRTFText::EnumWords() {
    if (!OnGetNextWord)
        return;
    // The first line that holds a character above the blanks.
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    for (TParagraph* p = FirstPar; p && !line; p = p->Next)
        for (TLine* l = p->FirstLine; l && !line; l = l->Next)
            if (std::any_of(l->Chars.begin(), l->Chars.begin() + l->Len,
                            [](char32_t c) { return c > U' '; })) {
                par = p;
                line = l;
            }
    if (!line)
        return;
    // The caret is set to the start of each line as it is scanned, so the handler can read where
    // the word lies.
    CPPar = par;
    CPLine = line;
    CPPos = 0;

    std::u32string word;
    // Set from the start, so that a text that begins with a separator still has its words told.
    bool goOn = true;
    auto handOver = [&] {
        if (word.empty())
            return;
        // The handler's answer decides whether the walk goes on.
        goOn = OnGetNextWord(word);
        word.clear();
    };
    while (goOn) {
        for (int i = 0; i < line->Len && goOn; ++i) {
            const char32_t c = line->Chars[i];
            if (c > U' ' && !(OnCheckPunctation && OnCheckPunctation(c))) {
                word += c;
                goOn = true;
            } else {
                handOver();
            }
        }
        if (!goOn)
            break;
        handOver(); // the end of a line ends a word
        if (!goOn)
            break;
        // The walk ends after the text's last line.
        if (!NextLine(par, line))
            break;
        CPPar = par;
        CPLine = line;
        CPPos = 0;
    }
}

} // namespace kx
