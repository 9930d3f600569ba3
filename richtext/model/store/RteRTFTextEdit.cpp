// The document store's editing primitives: inserting characters, strings and paragraphs,
// overwriting, deleting characters and ranges, splitting paragraphs and pasting chains of
// paragraphs. The cursor and the selection ends keep pointing at the same characters while lines
// are split, joined and freed.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/ValueScope.h"

#include <algorithm>

namespace kx {

namespace {

// Moves n entries of a line buffer from one index to another; the ranges may overlap.
template <class T> void MoveEntries(std::vector<T>& v, int from, int to, int n) {
    // Nothing moves for a zero or negative count or an empty buffer, so lines without attributes,
    // whose Attrs vector is empty, pass through untouched.
    if (n <= 0 || v.empty())
        return;
    // Moving right copies from the back, so each entry is read before an overlapping write can
    // reach it. For example, from 3 to 4 with n 5 writes index 8 first and index 4 last.
    if (to > from)
        std::copy_backward(v.begin() + from, v.begin() + from + n, v.begin() + to + n);
    else
        std::copy(v.begin() + from, v.begin() + from + n, v.begin() + to);
}

// The characters of line from pos on (with the attribute after them) go into the empty line to,
// which has room for them; line ends at pos.
void MoveTail(TLine* line, int pos, TLine* to) {
    // For example, with Len 10 and pos 4, six characters go and to gets Len 6, while line keeps
    // Len 4. Both lines get a terminator at their new length.
    const int tail = line->Len - pos;
    std::copy_n(line->Chars.begin() + pos, tail, to->Chars.begin());
    // Attributes are copied only when both lines carry them. The count tail + 1 also takes the
    // attribute that follows the last character.
    if (line->HasAttrs() && to->HasAttrs())
        std::copy_n(line->Attrs.begin() + pos, tail + 1, to->Attrs.begin());
    to->Len = std::uint16_t(tail);
    to->Chars[tail] = 0;
    line->Len = std::uint16_t(pos);
    line->Chars[pos] = 0;
}

// Only the length and the first terminator are reset; capacity and attributes stay, so the line
// can be filled again.
void EmptyLine(TLine* l) {
    l->Len = 0;
    if (!l->Chars.empty())
        l->Chars[0] = 0;
}

} // namespace

// ---- marks and lines -----------------------------------------------------------------------------------

std::array<TRteRTFText::TMark, 3> TRteRTFText::Marks() {
    // The cursor comes first, then the two selection ends; every mark loop in this file runs over
    // these three.
    return {TMark{CPPar, CPLine, CPPos}, TMark{SelPar1, SelLine1, SelPos1},
            TMark{SelPar2, SelLine2, SelPos2}};
}

// Only marks strictly after pos move, with their offset rebased onto line to. After a split at 4,
// a mark at 7 ends at 3 + shift; a mark exactly at pos stays at the end of the head.
void TRteRTFText::MoveMarks(TLine* line, int pos, TParagraph* par, TLine* to, int shift) {
    for (TMark m : Marks())
        if (m.Line == line && m.Pos > pos) {
            m.Par = par;
            m.Line = to;
            m.Pos = m.Pos - pos + shift;
        }
}

// Used after lines have moved between paragraphs: each mark on one of par's lines gets par as its
// paragraph and is clamped into its line's length.
void TRteRTFText::RehomeMarks(TParagraph* par) {
    if (!par)
        return;
    for (TLine* l = par->FirstLine; l; l = l->Next)
        for (TMark m : Marks())
            if (m.Line == l) {
                m.Par = par;
                m.Pos = std::clamp(m.Pos, 0, int(l->Len));
            }
}

// t starts as line and, after NewLine, holds the new line that MoveTail fills. A pos beyond the
// length clamps, which leaves an empty tail line. The new line is returned.
TLine* TRteRTFText::SplitLine(TParagraph* par, TLine* line, int pos) {
    pos = std::clamp(pos, 0, int(line->Len));
    TLine* t = line;
    NewLine(t, line->Len - pos);
    MoveTail(line, pos, t);
    MoveMarks(line, pos, par, t, 0);
    MarkForReformat(par);
    return t;
}

// Turns a paragraph offset into a line plus an offset inside it, written back through pos. With
// lines of 5 and 3, pos 5 gives the first line at 5 when endToNext is false, and the second line
// at 0 when it is true. Pos 9 gives nullptr and leaves pos at 1.
TLine* TRteRTFText::LineAt(TParagraph* par, int& pos, bool endToNext) {
    if (!par)
        return nullptr;
    // Negative offsets count as the paragraph start.
    pos = std::max(pos, 0);
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        if (pos < l->Len || (pos == l->Len && !endToNext))
            return l;
        pos -= l->Len;
    }
    return nullptr;
}

// ---- inserting
// ---------------------------------------------------------------------------------------------

void TRteRTFText::InsertTextAtCP(std::u32string_view text, const TAttr& attr) {
    // Nothing is inserted for empty text or when the cursor has no paragraph or line.
    if (text.empty() || !CPPar || !CPLine)
        return;
    TParagraph* par = CPPar;
    TLine* line = CPLine;
    // A cursor inside the line splits it, so the new text goes into a line of its own between the
    // head and the tail.
    if (CPPos < line->Len)
        SplitLine(par, line, CPPos);
    TLine* added = line;
    // The new line is sized for at most RteMaxLineLength characters, but AppendRun is handed the
    // whole text.
    NewLine(added, int(std::min<std::size_t>(text.size(), RteMaxLineLength)));
    if (added->HasAttrs())
        std::fill(added->Attrs.begin(), added->Attrs.end(), attr);
    AppendRun(par, added, text, attr, nullptr);
    // The cursor ends at the end of the line the text went into.
    CPLine = added;
    CPPos = added->Len;
    MarkForReformat(par);
}

void TRteRTFText::InsertTextAt(TParagraph* par, int pos, std::u32string_view text, const TAttr* attr) {
    if (!par || text.empty())
        return;
    // Without an attribute, InsertAttr is used.
    const TAttr& a = attr ? *attr : InsertAttr;
    const int n = int(std::min<std::size_t>(text.size(), RteMaxLineLength));
    TLine* added = nullptr;
    // Position 0 is handled apart: there the new line goes in front of the first line instead of
    // after one.
    if (pos > 0) {
        TLine* line = LineAt(par, pos, false);
        if (!line) {
            // Beyond the paragraph: at its end.
            line = Get_LastLine(par);
            pos = line->Len;
        }
        if (pos < line->Len)
            SplitLine(par, line, pos);
        added = line;
        NewLine(added, n);
    } else {
        NewLine(added, n);
        // Linked in by hand as the new first line, which requires par->FirstLine to be non-null.
        added->Next = par->FirstLine;
        par->FirstLine->Prev = added;
        par->FirstLine = added;
    }
    if (added->HasAttrs())
        std::fill(added->Attrs.begin(), added->Attrs.end(), a);
    AppendRun(par, added, text, a, nullptr);
}

bool TRteRTFText::PutCharAt(TParagraph* par, TLine* line, int pos, char32_t c) {
    if (!par || !line)
        return false;
    // A protected position refuses the character, and so does a covered table cell, with a beep.
    if (IsProtected(par, line, pos))
        return false;
    if (par->Props.Has(paprIsTable)) {
        const TParObjectTable* cell = FindParObjectTable(par);
        if (cell && cell->Covered()) {
            MessageBeep();
            return false;
        }
    }
    // Keeps at least four spare entries for the character, the moved terminator and its attribute.
    // For example, Len 20 with Capacity 23 is reallocated to 30.
    if (line->Capacity < line->Len + 4)
        ReAllocLine(line, line->Len + 10);
    const int len = line->Len;
    pos = std::max(pos, 0);
    // A line holds at most RteMaxLineLength characters; one more does not fit.
    if ((Inserting || pos >= len) && len + 1 >= line->Capacity)
        return false;
    // Inside the text, the character either pushes the rest one place right (Inserting) or
    // overwrites the character at pos, leaving the length unchanged.
    if (pos < len) {
        if (Inserting) {
            // The characters from pos on and the terminator move one place right.
            MoveEntries(line->Chars, pos, pos + 1, len - pos + 1);
            MoveEntries(line->Attrs, pos, pos + 1, len - pos + 1);
        }
        line->Chars[pos] = c;
        if (line->HasAttrs())
            line->Attrs[pos] = ActAttr;
        if (Inserting)
            line->Len = std::uint16_t(len + 1);
    } else {
        // At or beyond the end: appended, so that no hole opens in the text.
        line->Chars[len] = c;
        line->Chars[len + 1] = 0;
        if (line->HasAttrs())
            line->Attrs[len] = ActAttr;
        line->Len = std::uint16_t(len + 1);
    }
    line->Flags.Include(listMustPaint);
    MarkForReformat(par);
    return true;
}

// Replaces replaceLen characters at pos by count characters from data and returns the change in
// length, or 0. For example, with Len 10, pos 3, replaceLen 2 and count 5, the six entries from 5
// (terminator included) move to 8, Len becomes 13 and 3 is returned.
int TRteRTFText::SetBufferAt(TParagraph* par, TLine* line, int pos, int replaceLen, const char32_t* data,
                             int count, const TAttr* attr) {
    if (!line)
        return 0;
    // The paragraph is marked for reformat even when the call then changes nothing.
    MarkForReformat(par);
    if (!data)
        count = 0;
    if (count <= 0 && replaceLen <= 0)
        return 0;
    const int len = line->Len;
    // Clamping pos and replaceLen into the line keeps a replace from running past its end.
    pos = std::clamp(pos, 0, len);
    replaceLen = std::clamp(replaceLen, 0, len - pos);
    count = std::max(count, 0);
    const int tailStart = pos + replaceLen;
    // In 64 bits: a count near the integer limit must not wrap the new length.
    const long long newLength = (long long)len + count - replaceLen;
    // The attribute of the new characters: the given one, else the one that was at pos.
    const TAttr a = attr ? *attr : (line->HasAttrs() ? line->Attrs[pos] : ActAttr);
    auto write = [&] {
        std::copy_n(data, count, line->Chars.begin() + pos);
        if (line->HasAttrs())
            std::fill_n(line->Attrs.begin() + pos, count, a);
    };
    int result = count - replaceLen;
    // With equal lengths the characters are overwritten in place and nothing moves.
    if (count == replaceLen) {
        write();
        result = 0;
    } else if (count == 0 && tailStart == len) {
        line->Len = std::uint16_t(pos);
        line->Chars[pos] = 0;
        result = 0;
    } else {
        if (count > replaceLen) {
            // 16-bit lengths: a line that cannot grow so far is left as it is.
            if (newLength > RteMaxLineLength)
                return 0;
            // A line that grows gets six spare entries: newLength 13 at Capacity 12 reallocates to
            // 19.
            if (line->Capacity < newLength + 1)
                ReAllocLine(line, int(newLength) + 6);
        }
        const int newLen = int(newLength);
        // The tail, with the terminator and the attribute after the last character, moves.
        MoveEntries(line->Chars, tailStart, pos + count, len - tailStart + 1);
        MoveEntries(line->Attrs, tailStart, pos + count, len - tailStart + 1);
        write();
        line->Len = std::uint16_t(newLen);
        line->Chars[newLen] = 0;
    }
    line->Flags.Include(listMustPaint);
    // Marks on this line that now lie past its end are pulled back to it.
    for (TMark m : Marks())
        if (m.Line == line)
            m.Pos = std::min(m.Pos, int(line->Len));
    return result;
}

int TRteRTFText::SetStringAt(TParagraph* par, TLine* line, int pos, int replaceLen,
                             std::u32string_view text) {
    // Sizes beyond the int range are capped before the call.
    return SetBufferAt(par, line, pos, replaceLen, text.data(),
                       int(std::min<std::size_t>(text.size(), 0x7FFFFFFF)), nullptr);
}

// Rewrites only the first line of par; PutPar deletes the other lines before calling it.
void TRteRTFText::ReplaceParText(TParagraph* par, const char32_t* text, int count, const TAttr* attr) {
    TLine* line = par->FirstLine;
    // With the first attribute set to ActAttr, SetBufferAt, given no attr, takes ActAttr for the
    // new characters at position 0.
    if (line->HasAttrs())
        line->Attrs[0] = ActAttr;
    const TAttr fill = attr ? *attr : ActAttr;
    // For example, with count = RteMaxLineLength + 5, the first line gets the maximum and the last
    // 5 characters go to AppendRun.
    const int first = std::min(count, RteMaxLineLength);
    SetBufferAt(par, line, 0, line->Len, text, first, attr);
    if (count > first) {
        // What one line cannot hold goes on in further lines.
        AppendRun(par, line, std::u32string_view(text + first, std::size_t(count - first)), fill, nullptr);
    }
}

// Inserts a paragraph holding text at index n, then reformats the whole text.
void TRteRTFText::InsertPar(int n, const char32_t* text, int count, const TAttr* attr) {
    // A null text counts as empty.
    count = text ? std::max(count, 0) : 0;
    if (!FirstPar)
        return;
    // At index 0 of a non-empty text the new paragraph goes in front and becomes FirstPar; this
    // path returns without calling ReformatText.
    if (n == 0 && !Empty()) {
        TParagraph* p = nullptr;
        NewParagraph(p, std::min(count, RteMaxLineLength));
        TLine* line = p->FirstLine;
        AppendRun(p, line, std::u32string_view(text, std::size_t(count)), attr ? *attr : ActAttr, nullptr);
        p->Next = FirstPar;
        FirstPar->Prev = p;
        FirstPar = p;
        PageCountValid = false;
        return;
    }
    // An index past the end falls back to the last paragraph.
    TParagraph* p = GetParagraph(n);
    if (!p)
        p = GetParagraph(Count_Par(FirstPar, nullptr) - 1);
    // An empty first paragraph is reused; otherwise NewParagraph leaves a fresh paragraph in p,
    // which receives the text.
    if (!(p == FirstPar && p->FirstLine->Len == 0))
        NewParagraph(p, std::min(count, RteMaxLineLength));
    TLine* line = p->FirstLine;
    if (line->HasAttrs())
        line->Attrs[0] = ActAttr;
    // The first part is capped by the room left in the first line; the rest gets a line of its own
    // through NewLine and AppendRun.
    const int first = std::min(count, RteMaxLineLength - line->Len);
    SetBufferAt(p, line, 0, 0, text, first, attr);
    if (count > first) {
        TLine* more = line;
        NewLine(more, count - first);
        AppendRun(p, more, std::u32string_view(text + first, std::size_t(count - first)),
                  attr ? *attr : ActAttr, nullptr);
    }
    MarkForReformat(p);
    ReformatText(true);
}

// Replaces the text of paragraph n, or of the last paragraph when n is past the end, keeping its
// paragraph format.
void TRteRTFText::PutPar(int n, const char32_t* text, int count, const TAttr* attr) {
    count = text ? std::max(count, 0) : 0;
    TParagraph* p = GetParagraph(n);
    if (!p)
        p = GetParagraph(Count_Par(FirstPar, nullptr) - 1);
    if (!p)
        return;
    TLine* first = p->FirstLine;
    // The marks on the lines that go stay in the paragraph.
    for (TLine* l = first->Next; l; l = l->Next)
        for (TMark m : Marks())
            if (m.Line == l) {
                m.Line = first;
                m.Pos = 0;
            }
    // Every line but the first is deleted before the first one's text is replaced.
    while (first->Next)
        DelLine(p, first->Next);
    ReplaceParText(p, text, count, attr);
    // Clamps the marks that were moved to offset 0 of the first line, and any others, into its new
    // length.
    RehomeMarks(p);
    ReformatText(true);
}

// ---- deleting -------------------------------------------------------------------------------------------

void TRteRTFText::DeleteTextAt(TParagraph* par, int pos, int count) {
    // Deletes count characters from offset pos of par by emptying whole lines; the emptied lines
    // stay linked in the paragraph.
    if (!par || count < 1)
        return;
    pos = std::max(pos, 0);
    const int len = GetParLength(par);
    // An offset at or beyond the paragraph's end deletes nothing.
    if (pos >= len)
        return;
    // Summed in 64 bits, so pos + count cannot overflow; the range ends at the paragraph length.
    const int end = int(std::min<long long>((long long)pos + count, len));
    // Split so that every line lies wholly inside or outside the deleted range.
    for (int at : {pos, end}) {
        int i = at;
        // With endToNext false, an offset at a line end finds that line, and the split at i == Len
        // is skipped, so no empty line is made. With lines of 5 and 5 and pos 7, the second line
        // is split at 2.
        TLine* l = LineAt(par, i, false);
        if (l && i > 0 && i < l->Len)
            SplitLine(par, l, i);
    }
    // offset is the paragraph offset of l's start. length is read before l is emptied, so the
    // offsets of later lines stay right.
    int offset = 0;
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        const int length = l->Len;
        if (offset >= pos && offset + length <= end && length > 0) {
            EmptyLine(l);
            for (TMark m : Marks())
                if (m.Line == l)
                    m.Pos = 0;
        }
        offset += length;
    }
    MarkForReformat(par);
}

// Deletes the character at pos, which must lie inside the line. An embedded object at that
// position is marked as not placed and its window is hidden.
void TRteRTFText::RemoveChar(TParagraph* par, TLine* line, int pos) {
    if (line->HasAttrs() && line->Attrs[pos].Style.Has(afsIsObject)) {
        if (TTextObj* e = TxtObjGet(line->Attrs[pos].ObjectNo)) {
            e->Placed = false;
            if (e->Obj)
                e->Obj->HideWindow();
        }
    }
    const int len = line->Len;
    // Shifts the characters after pos and the terminator one place left: len - pos entries
    // starting at pos + 1.
    MoveEntries(line->Chars, pos + 1, pos, len - pos);
    MoveEntries(line->Attrs, pos + 1, pos, len - pos);
    line->Len = std::uint16_t(len - 1);
    line->Chars[len - 1] = 0;
    // Marks after pos move one place left along with the text.
    for (TMark m : Marks())
        if (m.Line == line && m.Pos > pos)
            --m.Pos;
    MarkForReformat(par);
}

// Appends the next line of the same paragraph to line and deletes it; line->Next must exist.
void TRteRTFText::JoinNextLine(TParagraph* par, TLine* line) {
    TLine* next = line->Next;
    const int need = line->Len + next->Len;
    // Grows the line to need + 30 when fewer than six spare entries remain. If it still cannot
    // hold both lines and a terminator, nothing is joined.
    if (line->Capacity < need + 6)
        ReAllocLine(line, need + 30);
    if (line->Capacity < need + 1)
        return; // does not fit into one line
    // A protected first character stays: the whole line is appended and nothing deleted.
    if (next->Len > 0 && !IsProtected(par, next, 0))
        RemoveChar(par, next, 0);
    const int len = line->Len;
    std::copy_n(next->Chars.begin(), next->Len, line->Chars.begin() + len);
    if (line->HasAttrs() && next->HasAttrs())
        std::copy_n(next->Attrs.begin(), next->Len + 1, line->Attrs.begin() + len);
    // Marks on the joined line move by line's old length: with len 4, a mark at 2 ends at 6.
    for (TMark m : Marks())
        if (m.Line == next) {
            m.Par = par;
            m.Line = line;
            m.Pos += len;
        }
    line->Len = std::uint16_t(len + next->Len);
    line->Chars[line->Len] = 0;
    DelLine(par, next);
}

// Table cells never join with what follows, and there must be a next paragraph to join.
bool TRteRTFText::CanJoinNextParagraph(const TParagraph* par) {
    return par && par->Next && !par->Props.Has(paprIsTable);
}

// Appends the next paragraph's lines to par and frees the next paragraph. Par takes over its
// format when the next paragraph is a table cell, or when par was a single empty line deleted at
// 0.
void TRteRTFText::JoinNextParagraph(TParagraph* par, TLine* line, int pos) {
    if (!CanJoinNextParagraph(par))
        return;
    TParagraph* next = par->Next;
    const bool wasEmpty = pos == 0 && line == par->FirstLine && !line->Next && line->Len == 0;
    const bool cell = next->Props.Has(paprIsTable);
    if (cell || wasEmpty) {
        par->NumberStyle = next->NumberStyle;
        par->Style = next->Style;
        par->Align = next->Align;
        par->Props = next->Props;
        par->Shading = next->Shading;
        par->Color = next->Color;
        par->Border = next->Border;
        par->Tabs = next->Tabs;
        par->SpaceBefore = next->SpaceBefore;
        par->SpaceBetween = next->SpaceBetween;
        par->SpaceAfter = next->SpaceAfter;
        // A cell's indents are not taken over.
        if (!cell) {
            par->IndentFirst = next->IndentFirst;
            par->IndentLeft = next->IndentLeft;
            par->IndentRight = next->IndentRight;
        }
    }
    // The paragraph objects of next move over only when par has none.
    if (!par->ParObjects) {
        par->ParObjects = next->ParObjects;
        next->ParObjects = nullptr;
    }
    AppendParagraph(par, next);
}

// Links next's lines after par's last line and unlinks next from the paragraph chain.
// next->FirstLine is cleared so that next no longer points at the moved lines when its data is
// freed.
void TRteRTFText::AppendParagraph(TParagraph* par, TParagraph* next) {
    TLine* last = Get_LastLine(par);
    last->Next = next->FirstLine;
    next->FirstLine->Prev = last;
    next->FirstLine = nullptr;
    par->Next = next->Next;
    if (next->Next)
        next->Next->Prev = par;
    RehomeMarks(par);
    FreeParagraphData(next);
    PageCountValid = false;
}

// Deletes forward at pos: the character there, else the join with the next line, else the join
// with the next paragraph. It returns true whether or not anything changed.
bool TRteRTFText::DeleteCharAt(TParagraph* par, TLine* line, int pos) {
    if (!par || !line)
        return true;
    {
        // TValueScope sets Inserting to false while protection is checked.
        TValueScope<bool> overwrite(Inserting, false);
        if (IsProtected(par, line, pos))
            return true;
    }
    pos = std::max(pos, 0);
    if (pos == 0 && line == par->FirstLine && !line->Next && line->Len == 0 && par->Prev && par->Next &&
        !par->Props.Has(paprIsTable)) {
        // An empty paragraph between two others goes; the cursor moves on to the next one.
        TParagraph* next = par->Next;
        // Every mark in the removed paragraph moves to the first line of the next one, clamped to
        // that line's length.
        for (TMark m : Marks())
            if (m.Par == par) {
                m.Par = next;
                m.Line = next->FirstLine;
                m.Pos = std::min(m.Pos, int(next->FirstLine->Len));
            }
        TParagraph* p = par;
        FreeParagraph(p);
        MarkForReformat(next);
        return true;
    }
    // For example, pos 3 in a line of 5 removes one character. Pos 5 joins the next line of the
    // paragraph, or the next paragraph when the line is the last one.
    if (pos < line->Len)
        RemoveChar(par, line, pos);
    else if (line->Next)
        JoinNextLine(par, line);
    else
        JoinNextParagraph(par, line, pos);
    MarkForReformat(par);
    return true;
}

// Deletes from (par1, line1, start) to (par2, line2, end). A null par1 means the start of the text
// and a null par2 means its end.
void TRteRTFText::DeleteSection(TParagraph* par1, TParagraph* par2, TLine* line1, TLine* line2, int start,
                                int end) {
    if (!FirstPar)
        return;
    if (!par1) {
        par1 = FirstPar;
        line1 = par1->FirstLine;
        start = 0;
    }
    if (!par2) {
        par2 = GetParagraph(Count_Par(FirstPar, nullptr) - 1);
        line2 = Get_LastLine(par2);
        end = line2->Len;
    }
    // Only a range that runs forward through the text is deleted.
    auto holds = [](TParagraph* p, TLine* line) {
        for (TLine* l = p->FirstLine; l; l = l->Next)
            if (l == line)
                return true;
        return false;
    };
    // par2 must be reachable from par1 going forward.
    TParagraph* p = par1;
    while (p && p != par2)
        p = p->Next;
    if (!p || !line1 || !line2 || !holds(par1, line1) || !holds(par2, line2))
        return;
    if (par1 == par2) {
        bool lineOrder = false;
        // Within one paragraph, line2 must be line1 or come after it.
        for (TLine* l = line1; l && !lineOrder; l = l->Next)
            lineOrder = l == line2;
        if (!lineOrder)
            return;
    }

    // The cursor keeps its absolute position, also when an error passes.
    struct TRestore {
        TRteRTFText& Store;
        int Position;
        // Runs on every return from here on, including the early return of the one-line case.
        ~TRestore() {
            Store.SetCPPosition(Position);
            Store.MarkForReformat(Store.CPPar);
        }
    } restore{*this, GetCPPosition()};
    // BulkDelete stays true while the deletes below run.
    TValueScope<bool> bulk(BulkDelete, true);
    start = std::clamp(start, 0, int(line1->Len));
    end = std::clamp(end, 0, int(line2->Len));
    if (line1 == line2) {
        // Deleting end - start times at start removes the characters one after another: start 2
        // and end 5 removes three characters at 2.
        for (int k = start; k < end; ++k)
            DeleteCharAt(par1, line1, start);
        return;
    }
    // Paragraphs that lie wholly between the ends are freed one at a time.
    while (par1 != par2 && par1->Next != par2) {
        TParagraph* between = par1->Next;
        FreeParagraph(between);
    }
    // par2's lines join par1, so line2 follows line1 inside one paragraph.
    if (par1 != par2)
        AppendParagraph(par1, par2);
    // line1 is cut at start, whole lines in between are emptied, and then end characters are
    // deleted from line2's start.
    line1->Len = std::uint16_t(start);
    line1->Chars[start] = 0;
    for (TLine* l = line1->Next; l && l != line2; l = l->Next)
        EmptyLine(l);
    RehomeMarks(par1);
    for (int k = 0; k < end; ++k)
        DeleteCharAt(par1, line2, 0);
    MarkForReformat(par1);
}

// Removes paragraph n, moving the cursor off it first. When it is the only paragraph, its lines
// are emptied instead.
void TRteRTFText::DeletePar(int n) {
    TParagraph* p = GetParagraph(n);
    if (!p)
        return;
    if (CPPar == p) {
        TParagraph* to = p->Next ? p->Next : p->Prev;
        if (!to) {
            for (TLine* l = p->FirstLine; l; l = l->Next)
                EmptyLine(l);
            RehomeMarks(p);
            return;
        }
        CPPar = to;
        CPLine = to->FirstLine;
        CPPos = 0;
    }
    // Lines are deleted from the last one backwards, and the first line goes last.
    for (TLine* last = Get_LastLine(p); last != p->FirstLine; last = Get_LastLine(p))
        DelLine(p, last);
    DelLine(p, p->FirstLine);
}

// ---- splitting and pasting -----------------------------------------------------------------------------

bool TRteRTFText::BreakParagraphAt(TParagraph* par, TLine* line, int pos) {
    // Splits par at pos: the text from pos on, and any lines after it, go into the paragraph that
    // NewParagraph leaves in np. Returns false for missing input or a protected position.
    if (!par || !line)
        return false;
    if (IsProtected(par, line, pos))
        return false;
    pos = std::clamp(pos, 0, int(line->Len));
    // The afsWasChecked flag is cleared on the attributes either side of the break, which are 0
    // and 1 when pos is 0.
    if (line->HasAttrs())
        for (int i : {pos == 0 ? 0 : pos - 1, pos == 0 ? 1 : pos})
            if (i < line->Capacity)
                line->Attrs[i].Style.Exclude(afsWasChecked);
    // Set when the break falls at the very end of the paragraph and the next paragraph, if any,
    // has no enabled border.
    NoBorderInherit =
        !line->Next && pos == line->Len && (!par->Next || !par->Next->Border.Kind.Has(BlEnabled));
    const int tail = line->Len - pos;
    TParagraph* np = par;
    // The new paragraph's first line gets room for the tail plus 30 entries.
    NewParagraph(np, tail + 30);
    TLine* first = np->FirstLine;
    MoveTail(line, pos, first);
    // Lines after the split line move along with the tail.
    if (line->Next) {
        first->Next = line->Next;
        line->Next->Prev = first;
        line->Next = nullptr;
    }
    // Marks after pos follow the tail into np; RehomeMarks then gives np to the marks riding on
    // the moved lines.
    MoveMarks(line, pos, np, first, 0);
    RehomeMarks(np);
    MarkForReformat(par);
    MarkForReformat(np);
    return true;
}

// Pastes the chain of paragraphs at (par, line, pos) and returns through these the position after
// the pasted text. A null chain is refused.
bool TRteRTFText::InsertParAt(TParagraph*& par, TLine*& line, int& pos, TParagraph* chain) {
    if (!chain)
        return false;
    chain->Prev = nullptr;
    if (!par) {
        // An empty text: the chain becomes the text.
        DestroyPar(FirstPar);
        // Into an empty text the chain becomes the text, and the cursor goes to its start.
        FirstPar = chain;
        for (TParagraph* p = chain; p; p = p->Next)
            MarkForReformat(p);
        par = chain;
        line = chain->FirstLine;
        pos = 0;
        CPPar = par;
        CPLine = line;
        CPPos = 0;
        PageCountValid = false;
        return true;
    }
    // A null line means the paragraph start, and pos is clamped into the line.
    if (!line)
        line = par->FirstLine;
    pos = std::clamp(pos, 0, int(line->Len));

    // A table cell keeps the whole paste; elsewhere the chain is spliced in as paragraphs.
    if (par->Props.Has(paprIsTable))
        return InsertParIntoCell(par, line, pos, chain);
    return InsertParBetween(par, line, pos, chain);
}

bool TRteRTFText::InsertParIntoCell(TParagraph* par, TLine*& line, int& pos, TParagraph* chain) {
    // All pasted text stays in the one cell, the paragraphs separated by line breaks.
    if (pos == 0 && GetParLength(par) == 0) {
        // An empty cell pasted into at 0 takes the first pasted paragraph's indents, spacing,
        // tabs, colour and shading.
        par->IndentFirst = chain->IndentFirst;
        par->IndentLeft = chain->IndentLeft;
        par->IndentRight = chain->IndentRight;
        par->SpaceBefore = chain->SpaceBefore;
        par->SpaceAfter = chain->SpaceAfter;
        par->SpaceBetween = chain->SpaceBetween;
        par->Tabs = chain->Tabs;
        par->Color = chain->Color;
        par->Shading = chain->Shading;
    }
    // The cell's line is split at pos. The pasted lines go between head and tail, and the tail
    // becomes the returned position.
    TLine* tail = SplitLine(par, line, pos);
    TLine* cur = line;
    int previousLength = -1;
    for (TParagraph* c = chain; c;) {
        const int length = GetParLength(c);
        // A line break character separates two non-empty pasted paragraphs and takes the attribute
        // of the character before it.
        if (previousLength > 0 && length > 0) {
            const TAttr before = cur->HasAttrs() ? cur->Attrs[cur->Len > 0 ? cur->Len - 1 : 0] : ActAttr;
            AppendRun(par, cur, std::u32string_view(&RteLineBreakChar, 1), before, nullptr);
        }
        TLine* last = Get_LastLine(c);
        // c's lines are spliced in after cur, and cur moves on to c's last line.
        c->FirstLine->Prev = cur;
        last->Next = cur->Next;
        if (cur->Next)
            cur->Next->Prev = last;
        cur->Next = c->FirstLine;
        cur = last;
        // c no longer points at its lines when its data is freed.
        c->FirstLine = nullptr;
        previousLength = length;
        TParagraph* next = c->Next;
        FreeParagraphData(c);
        c = next;
    }
    RehomeMarks(par);
    MarkForReformat(par);
    line = tail;
    pos = 0;
    return true;
}

// Splices the chain in so that the first pasted paragraph continues the head of par and the later
// ones follow as paragraphs of their own. The tail of the split line ends the last one.
bool TRteRTFText::InsertParBetween(TParagraph*& par, TLine*& line, int& pos, TParagraph* chain) {
    TParagraph* target = par;
    // A table chain pasted into a non-empty paragraph first breaks it, so the paste goes to the
    // start of the second part.
    if (chain->Props.Has(paprIsTable) && GetParLength(target) > 0 && BreakParagraphAt(target, line, pos)) {
        target = target->Next;
        line = target->FirstLine;
        pos = 0;
    }
    // Both flags are taken before the split changes the lines.
    const bool atTextEnd = !target->Next && !line->Next && pos == line->Len;
    const bool atStart = pos == 0 && line == target->FirstLine;
    // The tail is unlinked here and attached again behind the last pasted paragraph.
    TLine* tail = SplitLine(target, line, pos);
    line->Next = nullptr;
    tail->Prev = nullptr;

    // The first chain paragraph's lines follow the head of the split line.
    line->Next = chain->FirstLine;
    chain->FirstLine->Prev = line;
    chain->FirstLine = nullptr;
    // A copy of the target's format before the paste, given below to the last paragraph.
    const TParagraph former = *target;
    if (atStart) {
        // The target takes the pasted paragraph's whole format.
        TParagraph taken = *chain;
        // Pasting at the very start keeps the target's lines, links and objects and takes every
        // other field from the chain's first paragraph.
        taken.FirstLine = target->FirstLine;
        taken.Next = target->Next;
        taken.Prev = target->Prev;
        taken.ParObjects = target->ParObjects;
        *target = taken;
        if (!target->ParObjects) {
            target->ParObjects = chain->ParObjects;
            chain->ParObjects = nullptr;
        }
    }
    TParagraph* last = target;
    if (TParagraph* second = chain->Next) {
        last = second;
        while (last->Next)
            last = last->Next;
        TParagraph* after = target->Next;
        target->Next = second;
        second->Prev = target;
        last->Next = after;
        if (after)
            after->Prev = last;
        if (atStart && !atTextEnd) {
            // The rest of the target's text keeps the target's own format.
            last->Tabs = former.Tabs;
            last->IndentFirst = former.IndentFirst;
            last->IndentLeft = former.IndentLeft;
            last->IndentRight = former.IndentRight;
            last->SpaceBefore = former.SpaceBefore;
            last->SpaceAfter = former.SpaceAfter;
            last->SpaceBetween = former.SpaceBetween;
            last->Color = former.Color;
            last->Shading = former.Shading;
        }
    }
    // The split line's tail is attached after the last line of the last pasted paragraph.
    TLine* end = Get_LastLine(last);
    end->Next = tail;
    tail->Prev = end;
    chain->Next = nullptr;
    FreeParagraphData(chain);
    // Runs from target to last, both included.
    for (TParagraph* p = target;; p = p->Next) {
        RehomeMarks(p);
        MarkForReformat(p);
        if (p == last)
            break;
    }
    PageCountValid = false;
    // par becomes the last paragraph and the position becomes the start of the tail.
    par = last;
    line = tail;
    pos = 0;
    return true;
}

} // namespace kx
