// The rich-text control's selection by line, paragraph, sentence and page, the walks over the
// selected characters and paragraphs, and the changes of the whole text: all font sizes at once and
// characters replaced with style changes.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteTextPlace_p.h"

#include <algorithm>
#include <limits>

namespace kx {

namespace {

using TPlace = TRtePlace;

bool EndsSentence(char32_t c) {
    // 13 is the carriage return that ends a paragraph, so a paragraph end also closes a sentence.
    return c == 13 || c == U'!' || c == U'.' || c == U'?';
}

// The selection's two ends in text order; false without a range selection.
bool SelectionRange(const TRteRTFTextInput& m, TPlace& start, TPlace& end) {
    // If any of the four selection pointers is null there is no range. The positions themselves
    // are not checked.
    if (!m.SelPar1 || !m.SelPar2 || !m.SelLine1 || !m.SelLine2)
        return false;
    start = {m.SelPar1, m.SelLine1, m.SelPos1};
    end = {m.SelPar2, m.SelLine2, m.SelPos2};
    // SelReversed means the first mark lies after the second, so the swap puts start before end.
    if (m.SelReversed)
        std::swap(start, end);
    return true;
}

void Mark(TRteRTFTextInput& m, const TPlace& from, const TPlace& to) {
    // The first call places the anchor at from. The second, with both flags set, marks the far end
    // at to.
    m.Mark_Selection(from.Par, from.Line, from.Pos, false, false);
    m.Mark_Selection(to.Par, to.Line, to.Pos, true, true);
}

// Takes a character out of a line that keeps no attributes.
void RemovePlainChar(TLine* line, int pos) {
    // The copy takes Len - pos characters down one slot, including the slot at Len. For pos 2 and
    // Len 5, slots 3 to 5 move to 2 to 4, and Len becomes 4.
    std::copy(line->Chars.begin() + pos + 1, line->Chars.begin() + line->Len + 1, line->Chars.begin() + pos);
    --line->Len;
}

} // namespace

// ---- selecting
// ----------------------------------------------------------------------------------------------

void TRteCustomRichText::SelectAll() {
    SetSelPosLen(0, 0xFFFFFFF);
}

void TRteCustomRichText::SelectLine() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return;
    // The end position is the line's length, which lies just past its last character.
    Mark(m, {m.CPPar, m.CPLine, 0}, {m.CPPar, m.CPLine, m.CPLine->Len});
}

void TRteCustomRichText::SelectParagraph() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar)
        return;
    TLine* last = m.Get_LastLine(m.CPPar);
    // The selection runs from the first line's start to the end of the last line, so it covers the
    // paragraph over all its lines.
    Mark(m, {m.CPPar, m.CPPar->FirstLine, 0}, {m.CPPar, last, last->Len});
}

void TRteCustomRichText::SelectLogicalParagraph() {
    const int start = CPLogicalParagraphStart();
    // The logical paragraph's start and end are character positions, so their difference is the
    // selection length.
    SetSelPosLen(start, CPLogicalParagraphEnd() - start);
}

void TRteCustomRichText::SelectSentence() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return;
    TPlace start, end;
    TPlace at;
    // With a range selection, the start is kept and the search goes on from just after the
    // selection's end.
    if (SelectionRange(m, start, end)) {
        // The selection grows by the sentence after it.
        at = end;
        at.Next();
    } else {
        // The cursor position is clamped into the line. The walk then goes back until it reaches a
        // sentence end and steps just after it, or stops where Prev stops.
        at = {m.CPPar, m.CPLine, std::clamp(m.CPPos, 0, int(m.CPLine->Len))};
        while (at.Prev())
            if (EndsSentence(at.Char())) {
                at.Next();
                break;
            }
        start = at;
    }
    // The walk goes forward to the first sentence end and stops just after it. For "Hi. Yo!" with
    // the cursor on Y, the backward walk stops after '.', so the start is the space. The forward
    // walk ends past '!', so the selection is " Yo!".
    for (;;) {
        if (EndsSentence(at.Char())) {
            at.Next();
            break;
        }
        if (!at.Next())
            break;
    }
    // The cursor moves to the new end of the selection before it is marked and shown.
    m.CPPar = at.Par;
    m.CPLine = at.Line;
    m.CPPos = at.Pos;
    Mark(m, start, at);
    m.ShowCursor();
}

void TRteCustomRichText::SelectPages(int first, int last) {
    Memo()->SetSelectedPages(first, last);
    Repaint();
}

void TRteCustomRichText::UnselectLastSpace() {
    TRteRTFTextInput& m = *Memo();
    // Only forward selections are trimmed.
    if (!m.SelPar1 || !m.SelPar2 || !m.SelLine2 || m.SelReversed)
        return;
    // Characters coded 32 or below are trailing spaces and control characters. The loop stops at
    // position 1, so at least one character stays selected on the last line.
    while (m.SelPos2 > 1 && m.SelPos2 <= m.SelLine2->Len &&
           m.SelLine2->Chars[std::size_t(m.SelPos2 - 1)] <= 32)
        --m.SelPos2;
    m.RePaint();
}

// ---- walking the selection ------------------------------------------------------------------------------

int TRteCustomRichText::CallForCurrentChars(const std::string& text, int value,
                                            const TRteCallForCharEvent& callback) {
    TRteRTFTextInput& m = *Memo();
    // Without a callback, nothing is called and 0 is returned.
    if (!callback)
        return 0;
    int calls = 0;
    auto call = [&](TParagraph* p, TLine* l, int i) {
        callback(this, text, value, p, l, i, &l->Chars[std::size_t(i)],
                 l->HasAttrs() ? &l->Attrs[std::size_t(i)] : nullptr);
        ++calls;
    };
    TPlace start, end;
    // Selected cells win over a text selection. Every character of every selected cell paragraph
    // is visited, line by line.
    if (m.SelectedCellCount > 0) {
        for (TParagraph* p = m.FirstPar; p; p = p->Next)
            if (p->Props.Has(paprIsSelected))
                for (TLine* l = p->FirstLine; l; l = l->Next)
                    for (int i = 0; i < l->Len; ++i)
                        call(p, l, i);
    } else if (SelectionRange(m, start, end)) {
        // The walk goes from start up to, but not including, end. Places at a line's end (Pos
        // equal to Len) are stepped over without a call.
        for (TPlace at = start; at.Par != end.Par || at.Line != end.Line || at.Pos < end.Pos;) {
            if (at.Pos < at.Line->Len)
                call(at.Par, at.Line, at.Pos);
            if (!at.Next())
                break;
        }
    } else {
        // With neither cells nor a range, the callback runs once with null paragraph, line and
        // character, and gets the input attribute ActAttr to work on.
        callback(this, text, value, nullptr, nullptr, 0, nullptr, &m.ActAttr);
        ++calls;
    }
    return calls;
}

int TRteCustomRichText::CallForCurrentParagraphs(const std::string& text, int value,
                                                 const TRteCallForParEvent& callback) {
    TRteRTFTextInput& m = *Memo();
    if (!callback)
        return 0;
    int calls = 0;
    TPlace start, end;
    if (m.SelectedCellCount > 0) {
        for (TParagraph* p = m.FirstPar; p; p = p->Next)
            if (p->Props.Has(paprIsSelected)) {
                callback(this, text, value, p);
                ++calls;
            }
    } else if (SelectionRange(m, start, end)) {
        // Every paragraph from the start's to the end's is visited, both included, following Next.
        for (TParagraph* p = start.Par; p; p = p->Next) {
            callback(this, text, value, p);
            ++calls;
            if (p == end.Par)
                break;
        }
    } else if (m.CPPar) {
        // Without a selection only the cursor paragraph is visited, and with no cursor paragraph
        // none is.
        callback(this, text, value, m.CPPar);
        ++calls;
    }
    return calls;
}

// ---- changing the whole text ------------------------------------------------------------------------------

bool TRteCustomRichText::ChangeFontSize(int delta, int& smallest) {
    TRteRTFTextInput& m = *Memo();
    // Because smallest starts at the input attribute's size, it never reports more than that size.
    smallest = m.ActAttr.Size;
    bool possible = true;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; l->HasAttrs() && i < l->Len; ++i) {
                const int size = l->Attrs[std::size_t(i)].Size;
                // A size of 0 stands for the default size, which no change touches.
                if (size == 0)
                    continue;
                smallest = std::min(smallest, size);
                // Only printable characters (code above 32) can block the change, because a new
                // size must stay within 1 to 255. For example, size 3 with delta -4 gives -1, so
                // nothing changes and false is returned.
                if (l->Chars[std::size_t(i)] > 32 && (size + delta < 1 || size + delta > 255))
                    possible = false;
            }
    // A blocked change, a delta of 0 or a refused change leaves the text untouched. Then smallest
    // reports the current smallest size.
    if (possible && delta != 0 && Changing()) {
        int newSmallest = std::numeric_limits<int>::max();
        auto change = [&](std::uint8_t& size) {
            // Characters that could not block the change are clamped into 1 to 255 instead.
            size = std::uint8_t(std::clamp(size + delta, 1, 255));
            newSmallest = std::min<int>(newSmallest, size);
        };
        for (TParagraph* p = m.FirstPar; p; p = p->Next) {
            for (TLine* l = p->FirstLine; l; l = l->Next)
                for (int i = 0; l->HasAttrs() && i < l->Len; ++i) {
                    TAttr& a = l->Attrs[std::size_t(i)];
                    // Every character above code 8 is resized, spaces included. Characters coded 8
                    // or below keep their size.
                    if (a.Size != 0 && l->Chars[std::size_t(i)] > 8)
                        change(a.Size);
                }
            // The paragraph's own attribute size changes too, and every paragraph is marked for
            // reformatting.
            if (p->Attr.Size != 0)
                change(p->Attr.Size);
            m.MarkForReformat(p);
        }
        // If no size was changed, smallest keeps the value from the first pass.
        if (newSmallest != std::numeric_limits<int>::max())
            smallest = newSmallest;
        Refresh();
    }
    Changed();
    return possible;
}

void TRteCustomRichText::ReplaceCharacters(char32_t find1, char32_t replace1, char32_t find2,
                                           char32_t replace2, TWrtStyles onlyStyles, TWrtStyles addStyles,
                                           TWrtStyles removeStyles) {
    TRteRTFTextInput& m = *Memo();
    if (!Changing())
        return;
    SetCPPosition(0);
    bool changed = false, marked = false;
    // A find1 of 0 skips the whole walk. find2 is only tested when find1 does not match.
    for (TParagraph* p = m.FirstPar; p && find1 != 0; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i) {
                char32_t& c = l->Chars[std::size_t(i)];
                TAttr* a = l->HasAttrs() ? &l->Attrs[std::size_t(i)] : nullptr;
                const TWrtStyles styles = a ? a->Style : TWrtStyles{};
                // A non-empty onlyStyles limits the change to characters that carry all of those
                // styles. Characters without attributes carry none, so they are skipped.
                if (!onlyStyles.Empty() && (styles & onlyStyles) != onlyStyles)
                    continue;
                char32_t replacement;
                if (c == find1)
                    replacement = replace1;
                else if (c == find2)
                    replacement = replace2;
                else
                    continue;
                changed = true;
                m.MarkForReformat(p);
                if (a)
                    a->Style = (a->Style | addStyles) - removeStyles;
                // A replacement of 0 deletes the character. Characters with attributes are flagged
                // afsDelete and removed together afterwards. Plain characters are removed at once,
                // and i steps back so the character that moves into slot i is tested too.
                if (replacement != 0) {
                    c = replacement;
                } else if (a) {
                    a->Style.Include(afsDelete);
                    marked = true;
                } else {
                    RemovePlainChar(l, i--);
                }
            }
    if (marked)
        DeleteMarkedCharInAllPar();
    SetCPPosition(std::numeric_limits<int>::max() / 2);
    Refresh();
    if (changed)
        Changed();
}

} // namespace kx
