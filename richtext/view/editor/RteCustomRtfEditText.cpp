// The editor control's programmatic text: the writing attribute, typing strings as a program does
// (hidden text kept), replacing the selection, inserting and deleting at the cursor, the word at
// the cursor, paragraph strings, and the hooks through which toolbars and other boxes hand input
// over.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Stream.h"

#include <algorithm>

namespace kx {

namespace {

// Every part of an attribute: what SetWritingMode gives the selection.
const TAttrWhatSet AllAttrParts{awFontNr, awFontSize, awFontColor, awFontBKColor, awFontStyleReplace};

// Only characters below 256 can be delimiters; the rest are looked up nowhere.
bool IsDelimiter(char32_t c) {
    return c < 256 && RteWordDelimiterArray[c];
}

// The caller keeps i below Len, as GetCPWord does with its start < len test.
bool IsInsertPoint(const TLine* line, int i) {
    return line->HasAttrs() && line->Attrs[std::size_t(i)].Style.Has(afsIsInsertpoint);
}

// Restores the engine's program-input mark and repaints with the cursor shown on every way out.
struct TProgramInput {
    TRteRTFTextInput& M;
    // Saved reads M before the constructor body runs, which works because M is declared first and
    // members initialise in declaration order.
    bool Saved = M.ProgrammaticInsert;
    explicit TProgramInput(TRteRTFTextInput& m) : M(m) { M.ProgrammaticInsert = true; }
    TProgramInput(const TProgramInput&) = delete;
    TProgramInput& operator=(const TProgramInput&) = delete;
    ~TProgramInput() { M.ProgrammaticInsert = Saved; }
};

} // namespace

// ---- the writing attribute ----------------------------------------------------------------------------

void TRteCustomRtfEdit::GetWritingMode(TAttr& attr) const {
    attr = Memo()->ActAttr;
}

void TRteCustomRtfEdit::SetWritingMode(const TAttr& attr) {
    TRteRTFTextInput& m = *Memo();
    // Inside an update bracket only ActAttr changes; the selection is not touched and Changing()
    // is not asked.
    if (FUpdateCount > 0) {
        m.ActAttr = attr;
        return;
    }
    if (!Changing())
        return;
    m.ActAttr = attr;
    // All attribute parts go to the selection through SetActAttr.
    m.SetActAttr(attr, AllAttrParts);
    Changed();
}

TAttr TRteCustomRtfEdit::CPAttr() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return m.ActAttr;
    // Reading still marks the cursor paragraph for reformat.
    m.MarkForReformat(m.CPPar);
    if (m.CPPos >= 0 && m.CPPos < m.CPLine->Len && m.CPLine->HasAttrs())
        return m.CPLine->Attrs[std::size_t(m.CPPos)];
    return m.ActAttr;
}

char32_t TRteCustomRtfEdit::CPChar() {
    TRteRTFTextInput& m = *Memo();
    // 13 is returned when there is no cursor or it stands at or past the line's end.
    if (!m.CPPar || !m.CPLine)
        return 13;
    m.MarkForReformat(m.CPPar);
    if (m.CPPos >= 0 && m.CPPos < m.CPLine->Len)
        return m.CPLine->Chars[std::size_t(m.CPPos)];
    return 13;
}

// ---- typing -----------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::InputString(const std::u32string& text) {
    InputChars(text, false);
}

void TRteCustomRtfEdit::InputText(const std::u32string& text) {
    InputChars(text, true);
}

void TRteCustomRtfEdit::InputChars(const std::u32string& text, bool textMode) {
    TRteRTFTextInput& m = *Memo();
    if (FUpdateCount > 0) {
        // A carriage return (13), form feed (12) or, in text mode, DEL (127) makes the text go
        // through ExInput instead of being inserted directly.
        const bool breaks = std::any_of(text.begin(), text.end(), [textMode](char32_t c) {
            return c == 13 || c == 12 || (textMode && c == 127);
        });
        if (!breaks) {
            // Inside an update bracket plain text goes straight in; the bracket's end lays it out.
            if (!m.CPPar || !m.CPLine)
                return;
            // String mode replaces the selection; text mode inserts beside it.
            if (!textMode)
                m.DeleteSelection();
            m.InsertTextAtCP(text, m.ActAttr);
            m.MarkForReformat(m.CPPar);
            return;
        }
        TProgramInput program(m);
        m.ExInput(text, false);
        return;
    }
    if (!Changing())
        return;
    // TAfter is declared before program, so its destructor runs last, after the program-input mark
    // is restored, on every way out.
    struct TAfter {
        TRteCustomRtfEdit& E;
        ~TAfter() {
            E.Changed();
            E.Memo()->RePaint();
            E.Memo()->ShowCursor();
        }
    } after{*this};
    TProgramInput program(m);
    m.input(text);
}

// Each line is one carriage return through ExInput; Changing() is not asked here.
void TRteCustomRtfEdit::InputLines(int count) {
    TRteRTFTextInput& m = *Memo();
    {
        TProgramInput program(m);
        for (int i = 0; i < count; ++i)
            m.ExInput(U"\r", false);
    }
    m.RePaint();
    m.ShowCursor();
}

void TRteCustomRtfEdit::SetSelText(const std::u32string& text) {
    TRteRTFTextInput& m = *Memo();
    if (!Changing())
        return;
    struct TAfter {
        TRteCustomRtfEdit& E;
        ~TAfter() {
            E.Changed();
            E.Memo()->RePaint();
        }
    } after{*this};
    // Empty text only clears the selection; TAfter still notifies and repaints.
    if (text.empty()) {
        ClearSelection();
        return;
    }
    // The new text takes the attribute of the first selected character. Any length is taken: the
    // text is typed, not copied into a fixed buffer.
    int pos = m.GetCpPosition(), len = 0;
    TAttr attr = m.ActAttr;
    // The first selected character in document order is chosen: with SelReversed the second end.
    if (m.GetSelPosLen(pos, len) && len > 0) {
        TParagraph* p = m.SelReversed ? m.SelPar2 : m.SelPar1;
        TLine* l = m.SelReversed ? m.SelLine2 : m.SelLine1;
        const int i = m.SelReversed ? m.SelPos2 : m.SelPos1;
        if (p && l && l->HasAttrs() && i >= 0 && i < l->Len)
            attr = l->Attrs[std::size_t(i)];
        m.DeleteSelection();
        m.SetCPPosition(pos);
    }
    m.ActAttr = attr;
    {
        TProgramInput program(m);
        m.ExInput(text, false);
    }
    // The typed text ends selected, e.g. pos 10 and 4 characters typed give a cursor at 14 and the
    // selection (10, 4).
    const int end = m.GetCpPosition();
    m.SetSelPosLen(pos, end - pos);
}

void TRteCustomRtfEdit::InsertTextAtCP(const std::u32string& text, const TAttr* attr) {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return;
    // A null attribute means the current writing attribute.
    m.InsertTextAtCP(text, attr ? *attr : m.ActAttr);
}

void TRteCustomRtfEdit::DeleteTextAtCP(int count) {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || count <= 0)
        return;
    // GetCPosInPar gives the cursor's offset in its paragraph; counts of zero or less do nothing.
    m.DeleteTextAt(m.CPPar, GetCPosInPar(), count);
}

void TRteCustomRtfEdit::DeleteParagraphText() {
    TRteRTFTextInput& m = *Memo();
    TParagraph* p = m.CPPar;
    if (!p)
        return;
    // Each line is emptied in place: Len 0 and a 0 first character, the storage kept; the cursor
    // goes to the paragraph's start.
    for (TLine* l = p->FirstLine; l; l = l->Next) {
        l->Len = 0;
        if (!l->Chars.empty())
            l->Chars[0] = 0;
    }
    m.CPLine = p->FirstLine;
    m.CPPos = 0;
    m.MarkForReformat(p);
    // Inside an update bracket the layout is left for the bracket's end.
    if (FUpdateCount > 0)
        return;
    m.ReformatText(true);
    m.RePaint();
    m.ShowCursor();
}

void TRteCustomRtfEdit::DeleteMarkedCharInPar() {
    TRteRTFTextInput& m = *Memo();
    if (m.CPPar)
        m.DeleteMarkedChar(m.CPPar);
}

void TRteCustomRtfEdit::DeleteMarkedCharInAllPar() {
    TRteRTFTextInput& m = *Memo();
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        m.DeleteMarkedChar(p);
}

bool TRteCustomRtfEdit::ReadChar(TAttr& attr, char32_t& ch, TParagraph*& par) {
    return Memo()->ReadChar(attr, ch, par);
}

bool TRteCustomRtfEdit::WriteChar(TAttr& attr, char32_t ch, TParagraph*& par) {
    return Memo()->WriteChar(attr, ch, par);
}

void TRteCustomRtfEdit::_SetFocusAndInput(bool atEnd, int position, char32_t ch) {
    TRteRTFTextInput& m = *Memo();
    // Focus is taken only when position is 0 or the cursor goes to the end.
    if (position == 0 || atEnd)
        SetFocus();
    SetCPPosition(atEnd ? 0xFFFFFF : position);
    // A backspace (8) on an empty text stops after moving; a character of 0 only moves the cursor.
    if (ch == 8 && m.Empty())
        return;
    if (ch != 0)
        InputString(std::u32string(1, ch));
}

void TRteCustomRtfEdit::_SaveRectToStream(const TRect& /*rect*/, TStream& stream, bool clear) {
    TRteRTFTextInput& m = *Memo();
    {
        // SavingToFile is true only during the save; the rectangle is not used.
        TValueScope<bool> saving(m.SavingToFile, true);
        m.SaveToStream(stream);
    }
    if (clear)
        Clear();
}

// ---- words -----------------------------------------------------------------------------------------------

std::u32string TRteCustomRtfEdit::GetCPWord() {
    TRteRTFTextInput& m = *Memo();
    TLine* line = m.CPLine;
    FWordStart = 0;
    FWordAfterDelimiter = false;
    if (!line)
        return {};
    const int len = line->Len;
    const int cursor = std::clamp(m.CPPos, 0, len);
    // Back to the first delimiter; a cursor on a delimiter (or at the line's end) first steps
    // back one.
    int start = cursor;
    // e.g. "foo bar" with the cursor at 7 steps back to 6, then to 4, giving "bar"; the cursor at
    // 3, on the blank, steps to 2, then to 0, giving "foo".
    if (start > 0 && (start == len || IsDelimiter(line->Chars[std::size_t(start)])))
        --start;
    while (start > 0 && !IsDelimiter(line->Chars[std::size_t(start - 1)]))
        --start;
    FWordAfterDelimiter = start > 0;
    // An insert point at the word's start is skipped.
    if (start < len && IsInsertPoint(line, start))
        ++start;
    FWordStart = start;
    int end = start;
    // While completing a word it ends at the cursor, not at the next delimiter.
    const int limit = FCompletingWord ? cursor : len;
    while (end < limit && !IsDelimiter(line->Chars[std::size_t(end)]))
        ++end;
    if (end <= start)
        return {};
    return std::u32string(line->Chars.begin() + start, line->Chars.begin() + end);
}

void TRteCustomRtfEdit::SetCPWord(const std::u32string& word) {
    TRteRTFTextInput& m = *Memo();
    const std::u32string old = GetCPWord();
    if (old == word || !m.CPLine)
        return;
    // GetCPWord above set FWordStart and FWordAfterDelimiter; the cursor goes to the word start
    // and one DEL is sent per old character, plus one when the word is cleared after a delimiter.
    m.CPPos = FWordStart;
    int count = int(old.size());
    if (FWordAfterDelimiter && word.empty())
        ++count;
    for (int i = 0; i < count; ++i)
        m.ExInput(std::u32string(1, char32_t(127)), false);
    if (!word.empty())
        m.ExInput(word, true);
}

// ---- paragraph strings ----------------------------------------------------------------------------------

void TRteCustomRtfEdit::InsertParText(int index, const std::u32string& text) {
    TRteRTFTextInput& m = *Memo();
    // Both paragraph setters call the engine's ReformatAll directly, not the control's, which
    // skips the FUpdateCount and window checks; InsertPar gets the writing attribute, PutPar a
    // null attribute.
    m.InsertPar(index, text.data(), int(text.size()), &m.ActAttr);
    m.ReformatAll();
}

void TRteCustomRtfEdit::PutParText(int index, const std::u32string& text) {
    TRteRTFTextInput& m = *Memo();
    m.PutPar(index, text.data(), int(text.size()), nullptr);
    m.ReformatAll();
}

int TRteCustomRtfEdit::GetParText(int index, char32_t* buffer, int size) {
    return Memo()->GetPar(index, buffer, size);
}

} // namespace kx
