// Flat positions (every character counted, each paragraph end one more), page queries from the
// page-break marks the vertical layout leaves in the lines, the selection as a buffer and the
// selection of embedded objects.
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include <algorithm>
#include <climits>

namespace kx {

namespace {

// Page starts a line carries: the first line of a paragraph with a manual page break, and a line
// the layout broke the page before. A line can carry both.
int PageStarts(const TParagraph* p, const TLine* l) {
    int n = 0;
    if (l == p->FirstLine && p->Props.Has(paprNewPage))
        ++n;
    if (l->Flags.Has(listAutoNewPage))
        ++n;
    return n;
}

} // namespace

int TRteRTFTextIo::GetCpPosition() {
    int flat = 0, lineNo = 0, parNo = 0, posInPar = 0;
    // The caret's paragraph, line and offset are turned into a flat position, and the line,
    // paragraph and in-paragraph counts are thrown away.
    InternGetPosition(flat, lineNo, parNo, posInPar, CPPar, CPLine, CPPos);
    return flat;
}

void TRteRTFTextIo::InternGetPosition(int& flat, int& lineNo, int& parNo, int& posInPar, TParagraph* par,
                                      TLine* line, int pos) {
    // Each paragraph before the target adds all its line lengths plus one for its end. For
    // example, a first paragraph with lines of 4 and 6, then offset 2 on the second line of a
    // paragraph whose first line is 7, gives flat 4+6+1+7+2 = 20, lineNo 3, parNo 1 and posInPar
    // 9.
    flat = lineNo = parNo = posInPar = 0;
    TParagraph* p = FirstPar;
    for (; p && p != par; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            flat += l->Len;
            ++lineNo;
        }
        ++flat;
        ++parNo;
    }
    // If the paragraph was not found, p is null and flat is the whole text length plus pos.
    if (p) {
        TLine* l = p->FirstLine;
        for (; l && l != line; l = l->Next) {
            flat += l->Len;
            posInPar += l->Len;
            ++lineNo;
        }
        // posInPar gets the offset only when the line was found inside the paragraph, while flat
        // always gets it.
        if (l)
            posInPar += pos;
    }
    flat += pos;
}

void TRteRTFTextIo::GetPosition(int& flat, int& lineNo, int& parNo, int& posInPar) {
    InternGetPosition(flat, lineNo, parNo, posInPar, CPPar, CPLine, CPPos);
}

bool TRteRTFTextIo::InternSetPosition(int flat, int lineNo, int parNo, int posInPar, TParagraph*& par,
                                      TLine*& line, int& pos) {
    TParagraph* lastPar = nullptr;
    TLine* lastLine = nullptr;
    // Only one way of locating is used, tried in this order: flat first, then lineNo, then parNo.
    // A flat and lineNo of 0 fall through to the paragraph lookup.
    if (flat > 0) {
        int before = 0;
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                lastPar = p;
                lastLine = l;
                // The test uses >= so that a flat on a line boundary lands at the end of the
                // earlier line. With a first line of 5, flat 5 gives pos 5 there. Because of the
                // paragraph-end count, flat 6 gives pos 0 on the next paragraph's first line.
                if (before + l->Len >= flat) {
                    par = p;
                    line = l;
                    pos = std::max(flat - before, 0);
                    return true;
                }
                before += l->Len;
            }
            ++before;
        }
    } else if (lineNo > 0) {
        int n = 0;
        for (TParagraph* p = FirstPar; p; p = p->Next)
            for (TLine* l = p->FirstLine; l; l = l->Next, ++n) {
                lastPar = p;
                lastLine = l;
                if (n == lineNo) {
                    par = p;
                    line = l;
                    pos = 0;
                    return true;
                }
            }
    } else if (TParagraph* p = GetParagraph(parNo)) {
        int before = 0;
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            // The last line of the paragraph takes any posInPar past its end, and the clamp puts
            // the offset at that line's end.
            if (posInPar < before + l->Len || !l->Next) {
                par = p;
                line = l;
                pos = std::clamp(posInPar - before, 0, int(l->Len));
                return true;
            }
            before += l->Len;
        }
    }
    // Nothing matched: the end of the last line walked, or of the text.
    if (!lastPar) {
        lastPar = LastParagraph();
        lastLine = Get_LastLine(lastPar);
    }
    par = lastPar;
    line = lastLine;
    pos = lastLine->Len;
    return true;
}

void TRteRTFTextIo::SetPosition(int flat, int lineNo, int parNo, int posInPar) {
    InternSetPosition(flat, lineNo, parNo, posInPar, CPPar, CPLine, CPPos);
}

// ---- pages ----------------------------------------------------------------------------------------------

int TRteRTFTextIo::GetPageStart(int n, TParagraph*& par, TLine*& line, int& flat) {
    // Zero or a negative page number gives the start of the text. The return value counts the
    // lines before the page start, and flat counts the characters before it, paragraph ends
    // included.
    par = FirstPar;
    line = FirstPar->FirstLine;
    flat = 0;
    if (n <= 0)
        return 0;
    int pages = 0;
    int lines = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            // A first line that carries a page mark already counts as page 1, so n=1 can stop on
            // it with 0 lines and flat 0.
            pages += PageStarts(p, l);
            if (pages >= n) {
                par = p;
                line = l;
                return lines;
            }
            flat += l->Len;
            if (!l->Next)
                ++flat;
            ++lines;
        }
    // Fewer page starts than n gives null pointers, the total line count and the total flat
    // length.
    par = nullptr;
    line = nullptr;
    return lines;
}

int TRteRTFTextIo::GetPageLength(TParagraph* par, TLine* line) {
    if (!par)
        return 0;
    int n = 0;
    // The starting line is skipped when checking for a page start, so the mark that opens this
    // page does not end it at once.
    bool first = true;
    TLine* l = line ? line : par->FirstLine;
    // When a paragraph runs out, the walk moves to the first line of the next one.
    for (TParagraph* p = par; p; p = p->Next, l = p ? p->FirstLine : nullptr)
        for (; l; l = l->Next, first = false) {
            if (!first && PageStarts(p, l) > 0)
                return n;
            n += l->Len;
            if (!l->Next)
                ++n;
        }
    return n;
}

int TRteRTFTextIo::GetPageNumber() {
    // The page number counts the page starts up to and including the caret line. Text with no
    // marks up to the caret gives 0.
    int page = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            page += PageStarts(p, l);
            if (l == CPLine)
                return page;
        }
    return page;
}

int TRteRTFTextIo::GetLineNumber() {
    // The count goes back to 0 on every line that carries a page start, so the result is the caret
    // line's index within its page.
    int n = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (PageStarts(p, l) > 0)
                n = 0;
            if (l == CPLine)
                return n;
            ++n;
        }
    return n;
}

// ---- selection ------------------------------------------------------------------------------------------

bool TRteRTFTextIo::Selected() const {
    return (SelPar1 && SelPar2) || SelectedObject;
}

int TRteRTFTextIo::GetSelectionBuf(char32_t* buf, TAttr* attrs, int max) {
    // The empty string is written before the checks, so a caller with no selection still gets a
    // terminated buffer.
    if (buf && max > 0)
        buf[0] = 0;
    if (!SelPar1 || !SelPar2 || !SelLine1 || !SelLine2)
        return 0;
    // When the selection is reversed, the two ends are swapped so the walk always runs forward
    // through the text.
    TParagraph* startPar = SelReversed ? SelPar2 : SelPar1;
    TLine* startLine = SelReversed ? SelLine2 : SelLine1;
    const int startPos = SelReversed ? SelPos2 : SelPos1;
    TParagraph* endPar = SelReversed ? SelPar1 : SelPar2;
    TLine* endLine = SelReversed ? SelLine1 : SelLine2;
    const int endPos = SelReversed ? SelPos1 : SelPos2;

    // A given buffer holds max entries; without buffers the selection is only counted.
    const int limit = buf || attrs ? std::max(max, 0) : INT_MAX;
    int count = 0;
    auto put = [&](char32_t c, const TAttr& a) {
        if (buf)
            buf[count] = c;
        if (attrs)
            attrs[count] = a;
        ++count;
    };
    for (TParagraph* p = startPar; p && count < limit; p = p->Next) {
        TLine* l = p == startPar ? startLine : p->FirstLine;
        int from = p == startPar ? startPos : 0;
        for (; l && count < limit; l = l->Next, from = 0) {
            const bool last = p == endPar && l == endLine;
            const int to = last ? std::min<int>(endPos, l->Len) : l->Len;
            // Zero characters in a line are skipped and do not use up room in the buffer.
            for (int i = std::max(from, 0); i < to && count < limit; ++i)
                if (l->Chars[std::size_t(i)] != 0)
                    put(l->Chars[std::size_t(i)], l->HasAttrs() ? l->Attrs[std::size_t(i)] : ActAttr);
            if (last) {
                // Reaching the end line ends both loops by clearing p.
                p = nullptr;
                break;
            }
        }
        // No paragraph end is added after the end paragraph, after the last paragraph, or once the
        // buffer is full.
        if (!p || p == endPar || !p->Next || count >= limit)
            break;
        // The paragraph end, with the attribute after the paragraph's last character.
        TLine* lastLine = Get_LastLine(p);
        // Character 13 is the carriage return.
        put(13, lastLine->HasAttrs() ? lastLine->Attrs[lastLine->Len] : ActAttr);
    }
    // The terminator is written only if there is room, so a buffer filled to max is left
    // unterminated. The count never includes the terminator.
    if (buf && count < limit)
        buf[count] = 0;
    return count;
}

void TRteRTFTextIo::TxtObjSelect(int number, bool markStart, bool markEnd) {
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (!l->HasAttrs())
                return;
            // Each matching object character is covered by one selection from i to i+1. markStart
            // and markEnd choose which of the two ends is set.
            for (int i = 0; i < l->Len; ++i) {
                const TAttr& a = l->Attrs[std::size_t(i)];
                if (l->Chars[std::size_t(i)] != RteObjectChar || !a.Style.Has(afsIsObject) ||
                    a.ObjectNo != number)
                    continue;
                if (markStart)
                    Mark_Selection(p, l, i, false, true);
                if (markEnd)
                    Mark_Selection(p, l, i + 1, true, true);
            }
        }
}

void TRteRTFTextIo::SelectTextObject(TTextObj* entry) {
    SelectedObjectNo = 0;
    // Selecting an entry first clears the text selection.
    if (entry)
        Mark_Selection(nullptr, nullptr, 0, false, true);
    SelectedObject = nullptr;
    SelectedTextObj = nullptr;
    // Clearing with no entry also removes the object frame.
    if (!entry)
        UpdateObjectFrame(nullptr);
    // Every other selected entry is deselected, its frame is refreshed, and the callback is told
    // with false.
    for (TTextObj& e : TextObjList) {
        if (&e == entry || !e.Selected)
            continue;
        e.Selected = false;
        if (!e.Obj)
            continue;
        // The object's back pointer is set to its entry before the frame is redrawn.
        e.Obj->TextObj = &e;
        UpdateObjectFrame(&e);
        if (OnTextObjectSelect)
            OnTextObjectSelect(Owner(), &e, e.Obj, false);
    }
    // A null entry stops here, with everything deselected.
    if (!entry || entry->Selected)
        return;
    // A field standing in the text is selected as its character.
    if (entry->Obj && entry->Anchor == rteotChar && entry->Obj->inherits("kx::TRteObjectField")) {
        TxtObjSelect(entry->Number, true, true);
        return;
    }
    // Any other entry becomes the selected object, and only an entry with an object gets a frame
    // and a true callback.
    SelectedObject = entry->Obj;
    SelectedTextObj = entry;
    entry->Selected = true;
    SelectedObjectNo = entry->Number;
    if (entry->Obj) {
        entry->Obj->TextObj = entry;
        UpdateObjectFrame(entry);
        if (OnTextObjectSelect)
            OnTextObjectSelect(Owner(), entry, entry->Obj, true);
    }
}

} // namespace kx
