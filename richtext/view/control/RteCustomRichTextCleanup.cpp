// The rich-text control's clean-up at the end of the text: blank paragraphs and trailing blanks, and
// paragraphs that hold nothing but fields and blanks (what a merge leaves of empty fields). A
// table's last cell is never taken away: a paragraph that follows a table stays, emptied.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/layout/RteTableRows.h"

#include <tuple>

namespace kx {

namespace {

// Blank: a code up to 32 that is not the object character.
bool IsBlank(char32_t c) {
    return c <= 32 && c != RteObjectChar;
}

bool IsBlankAt(const TLine* line, int i, bool insertPointsBlank) {
    if (IsBlank(line->Chars[std::size_t(i)]))
        return true;
    return insertPointsBlank && line->HasAttrs() && line->Attrs[std::size_t(i)].Style.Has(afsIsInsertpoint);
}

bool AllBlank(const TParagraph* par, bool insertPointsBlank) {
    for (const TLine* l = par->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Len; ++i)
            if (!IsBlankAt(l, i, insertPointsBlank))
                return false;
    return true;
}

// At least one insert point and otherwise only blanks; lines without attributes are not looked at.
bool OnlyEmptyFields(const TParagraph* par) {
    bool field = false;
    for (const TLine* l = par->FirstLine; l; l = l->Next) {
        if (!l->HasAttrs())
            continue;
        for (int i = 0; i < l->Len; ++i) {
            if (l->Attrs[std::size_t(i)].Style.Has(afsIsInsertpoint))
                field = true;
            else if (!IsBlank(l->Chars[std::size_t(i)]))
                return false;
        }
    }
    return field;
}

// Empties every line of the paragraph; a cursor in it goes to its start.
void EmptyParagraph(TRteRTFTextInput& m, TParagraph* par) {
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        l->Len = 0;
        l->Chars[0] = 0;
    }
    if (m.CPPar == par) {
        m.CPLine = par->FirstLine;
        m.CPPos = 0;
    }
    if (m.SelPar1 == par || m.SelPar2 == par)
        m.Mark_Selection(nullptr, nullptr, 0, false, false);
    m.MarkForReformat(par);
    m.ReformatPar(par);
}

// Unlinks and frees the paragraph; a cursor in it goes to the end of the paragraph before.
void RemoveParagraph(TRteRTFTextInput& m, TParagraph* par) {
    TParagraph* before = par->Prev;
    if (m.CPPar == par) {
        m.CPPar = before;
        m.CPLine = m.Get_LastLine(before);
        m.CPPos = m.CPLine->Len;
    }
    if (m.SelPar1 == par || m.SelPar2 == par)
        m.Mark_Selection(nullptr, nullptr, 0, false, false);
    m.FreeParagraph(par);
    m.MarkForReformat(before);
}

} // namespace

bool TRteCustomRichText::DeleteTrailingSpace(bool insertPointsBlank) {
    TRteRTFTextInput& m = *Memo();
    if (!m.FirstPar)
        return false;
    const TParagraph* cursorPar = m.CPPar;
    const TLine* cursorLine = m.CPLine;
    const int cursorPos = m.CPPos;
    bool removed = false;

    TParagraph* p = m.FirstPar;
    while (p->Next)
        p = p->Next;
    while (p->Prev && !RteIsCell(p) && AllBlank(p, insertPointsBlank)) {
        if (RteIsCell(p->Prev)) {
            // The paragraph after a table stays, emptied.
            removed = removed || p->FirstLine->Next || p->FirstLine->Len > 0;
            EmptyParagraph(m, p);
            break;
        }
        TParagraph* before = p->Prev;
        RemoveParagraph(m, p);
        removed = true;
        p = before;
    }

    // The last line with text ends after its last non-blank character.
    bool cut = false;
    for (TLine* l = m.Get_LastLine(p); l; l = l->Prev) {
        int last = l->Len - 1;
        while (last >= 0 && IsBlankAt(l, last, insertPointsBlank))
            --last;
        if (last < 0)
            continue;
        if (last + 1 < l->Len) {
            l->Len = std::uint16_t(last + 1);
            l->Chars[std::size_t(last + 1)] = 0;
            if (m.CPLine == l && m.CPPos > l->Len)
                m.CPPos = l->Len;
            for (auto [line, pos] : {std::tie(m.SelLine1, m.SelPos1), std::tie(m.SelLine2, m.SelPos2)})
                if (line == l && pos > l->Len)
                    pos = l->Len;
            cut = removed = true;
        }
        break;
    }
    if (cut) {
        m.MarkForReformat(p);
        m.ReformatPar(p);
    }
    if (removed) {
        m.Set_TopOffset(nullptr);
        Invalidate();
        if (m.CPPar != cursorPar || m.CPLine != cursorLine || m.CPPos != cursorPos)
            ShowCursor();
    }
    Changed();
    return removed;
}

void TRteCustomRichText::DeleteParWithEmptyFields() {
    TRteRTFTextInput& m = *Memo();
    if (!m.FirstPar)
        return;
    const TParagraph* cursorPar = m.CPPar;
    const TLine* cursorLine = m.CPLine;
    const int cursorPos = m.CPPos;
    bool changed = false;

    TParagraph* p = m.FirstPar;
    while (p->Next)
        p = p->Next;
    while (p && p->Prev && !RteIsCell(p)) {
        TParagraph* before = p->Prev;
        if (OnlyEmptyFields(p)) {
            if (!p->Next && RteIsCell(before))
                EmptyParagraph(m, p);
            else
                RemoveParagraph(m, p);
            changed = true;
        }
        p = before;
    }
    if (changed) {
        m.ReformatText(true);
        m.Set_TopOffset(nullptr);
        Invalidate();
        if (m.CPPar != cursorPar || m.CPLine != cursorLine || m.CPPos != cursorPos)
            ShowCursor();
    }
    Changed();
}

} // namespace kx
