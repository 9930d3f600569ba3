// Programmatic cursor moves of the editing level: by character, word, line, page, to the ends of
// the text, the selection or a field, with or without extending the selection.
#include "richtext/view/RteCustomRtfEditPrint.h"
#include "richtext/view/RteRTFTextInput.h"

#include <algorithm>

namespace kx {

namespace {

// A cursor place: a paragraph, a line in it, and a character index in that line.
struct TPlace {
    TParagraph* Par;
    TLine* Line;
    int Pos;
};

// Underscore, ASCII digits and letters, and every code point above 127 count as word characters.
// Blanks and ASCII punctuation therefore separate words.
bool IsWordChar(char32_t c) {
    return c == U'_' || (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           c > 127;
}

// The line before or after one, across paragraphs; false at the ends of the text.
bool PrevLine(TPlace& p) {
    if (p.Line->Prev) {
        p.Line = p.Line->Prev;
        return true;
    }
    if (!p.Par->Prev)
        return false;
    // Stepping back into the previous paragraph lands on its last line. Pos is left alone, so
    // callers must set it; a paragraph without lines gives false.
    p.Par = p.Par->Prev;
    p.Line = p.Par->FirstLine;
    while (p.Line && p.Line->Next)
        p.Line = p.Line->Next;
    return p.Line != nullptr;
}

bool NextLine(TPlace& p) {
    if (p.Line->Next) {
        p.Line = p.Line->Next;
        return true;
    }
    // A following paragraph that has no lines is treated as the end of the text.
    if (!p.Par->Next || !p.Par->Next->FirstLine)
        return false;
    p.Par = p.Par->Next;
    p.Line = p.Par->FirstLine;
    return true;
}

// A character is in a field when its style has the insert-point or automatic mark. An index
// outside the line, or a line without attributes, gives false.
bool InField(const TLine* line, int index) {
    if (!line || index < 0 || index >= line->Length || !line->HasAttrs())
        return false;
    const TWrtStyles s = line->Attrs[std::size_t(index)].Style;
    return s.Has(afsIsInsertpoint) || s.Has(afsAutomatic);
}

} // namespace

// Without a cursor paragraph, a cursor line and a first paragraph, nothing changes and the result
// is false.
bool TRteRTFTextInput::c_move(TRteMoveMode mode, bool extend) {
    if (!CPPar || !CPLine || !FirstPar)
        return false;
    const int oldFlat = GetCpPosition();
    int anchor = oldFlat;
    int selPos = 0, selLen = 0;
    // The anchor is the selection end opposite the cursor. With selection 10 and length 5, a
    // cursor at 10 gives anchor 15, and a cursor anywhere else gives 10. Without a selection the
    // anchor is the old cursor.
    const bool hadSelection = GetSelPosLen(selPos, selLen) && selLen > 0;
    if (hadSelection)
        anchor = oldFlat == selPos ? selPos + selLen : selPos;

    TPlace p{CPPar, CPLine, std::clamp(CPPos, 0, int(CPLine->Length))};
    // The cursor's horizontal coordinate is taken once, so up, down and page moves land in the
    // same column.
    const int x = Get_lX_from_Cp(p.Par, p.Line, p.Pos);
    // Places p on the line found at y, with negative y treated as 0, at the character under x. If
    // no line is found, p stays and the move still counts as done.
    auto toLineAtY = [&](int y) {
        TParagraph* par = nullptr;
        TLine* line = nullptr;
        Get_Lin_from_Y(par, line, std::max(y, 0), x);
        if (par && line) {
            p = {par, line, 0};
            p.Pos = Get_Cp_from_LX(par, line, x);
        }
    };
    // Only the character, line and word cases can clear moved. Every other mode counts as a move
    // even when p ends where it began.
    bool moved = true;
    switch (mode) {
    case rtemLStart:
        p.Pos = 0;
        break;
    case rtemLEnd:
        p.Pos = p.Line->Length;
        break;
    case rtemHome:
        p = {FirstPar, FirstPar->FirstLine, 0};
        break;
    // Goes to the end of the last line of the last paragraph. If that paragraph has no lines, p
    // stays.
    case rtemEnd: {
        TParagraph* last = FirstPar;
        while (last->Next)
            last = last->Next;
        TLine* l = last->FirstLine;
        while (l && l->Next)
            l = l->Next;
        if (l)
            p = {last, l, l->Length};
        break;
    }
    case rtemCLeft:
        moved = RteDecPos(p.Par, p.Line, p.Pos);
        break;
    case rtemCRight:
        moved = RteIncPos(p.Par, p.Line, p.Pos);
        break;
    case rtemCUp:
        moved = PrevLine(p);
        if (moved)
            p.Pos = Get_Cp_from_LX(p.Par, p.Line, x);
        break;
    case rtemCDown:
        moved = NextLine(p);
        if (moved)
            p.Pos = Get_Cp_from_LX(p.Par, p.Line, x);
        break;
    // After the blanks are skipped, q probes one step ahead and p follows only while q is on a
    // word character in the same paragraph. So p stops on the word's first character.
    case rtemWLeft: {
        // Back over blanks and punctuation, then over the word before them.
        moved = RteDecPos(p.Par, p.Line, p.Pos);
        while (moved && !IsWordChar(RteGetChar(p.Line, p.Pos)) && RteDecPos(p.Par, p.Line, p.Pos)) {
        }
        TPlace q = p;
        while (RteDecPos(q.Par, q.Line, q.Pos) && IsWordChar(RteGetChar(q.Line, q.Pos)) && q.Par == p.Par)
            p = q;
        break;
    }
    case rtemWRight: {
        // Over the rest of the word, then over the blanks after it.
        const TParagraph* start = p.Par;
        // The word is crossed only within the starting paragraph. If neither the word nor the
        // blanks after it moved the cursor (for example, on punctuation), one step right is taken
        // instead.
        while (IsWordChar(RteGetChar(p.Line, p.Pos)) && RteIncPos(p.Par, p.Line, p.Pos) && p.Par == start) {
        }
        moved = p.Par != CPPar || p.Line != CPLine || p.Pos != CPPos;
        while (RteGetChar(p.Line, p.Pos) == U' ' || RteGetChar(p.Line, p.Pos) == U'\t') {
            if (!RteIncPos(p.Par, p.Line, p.Pos))
                break;
            moved = true;
        }
        if (!moved)
            moved = RteIncPos(p.Par, p.Line, p.Pos);
        break;
    }
    case rtemPagUp:
        // A page is the view height LogHeight (at least 1), measured from the current line's Y.
        toLineAtY(p.Line->Y - std::max(LogHeight, 1));
        break;
    case rtemPagDown:
        toLineAtY(p.Line->Y + std::max(LogHeight, 1));
        break;
    case rtemTopLine:
        toLineAtY(ScrollY);
        break;
    case rtemBottomLine:
        // The bottom line is the last visible row, ScrollY + LogHeight - 1.
        toLineAtY(ScrollY + std::max(LogHeight - 1, 0));
        break;
    case rtemStartOfSelection:
    case rtemEndOfSelection:
        // Without a selection the call returns false at once. Otherwise SetCPPosition moves the
        // cursor and p is read back from it, so the shared code below keeps that place.
        if (!hadSelection)
            return false;
        SetCPPosition(mode == rtemStartOfSelection ? selPos : selPos + selLen);
        p = {CPPar, CPLine, CPPos};
        break;
    case rtemFieldStart:
        // Field moves stay in the current line: left while the character before is in a field, and
        // right while the character at the cursor is.
        while (p.Pos > 0 && InField(p.Line, p.Pos - 1))
            --p.Pos;
        break;
    case rtemFieldEnd:
        while (p.Pos < p.Line->Length && InField(p.Line, p.Pos))
            ++p.Pos;
        break;
    }
    if (!moved)
        return false;
    CPPar = p.Par;
    CPLine = p.Line;
    // The index is clamped again, because the word and field moves can leave it at any value.
    CPPos = std::clamp(p.Pos, 0, int(p.Line->Length));
    const int now = GetCpPosition();
    // Extending selects from the smaller of anchor and now, over their distance: anchor 15 and now
    // 8 give 8 with length 7. Without extend, an existing selection is removed; otherwise the
    // selection is untouched.
    if (extend) {
        SetSelPosLen(std::min(anchor, now), std::abs(now - anchor));
        SetCPPosition(now);
    } else if (hadSelection) {
        SetSelPosLen(0, 0);
        SetCPPosition(now);
    }
    // The cursor is not shown while printing or when output is off.
    if (!Printing && !NoOutput)
        ShowCursor();
    return true;
}

} // namespace kx
