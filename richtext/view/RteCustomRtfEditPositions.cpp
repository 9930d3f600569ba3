// The editor control's cursor positions, its body, header and footer texts and whole-document
// measures: thin wrappers over the engine's position model.
#include "richtext/view/RteCustomRtfEdit.h"

#include "richtext/model/SpecialText.h"

#include <algorithm>

namespace kx {

// The flat cursor position, counted by the engine over the whole text.
int TRteCustomRtfEdit::GetCPPosition() {
    return Memo()->GetCpPosition();
}

// Negative positions become 0 before the engine moves the cursor. GetCharAttr then refreshes the
// control's attribute display, the cursor is shown, and the vertical scroll range is recomputed
// only once a window handle exists.
void TRteCustomRtfEdit::SetCPPosition(int position) {
    TRteRTFTextInput& m = *Memo();
    m.SetCPPosition(std::max(position, 0));
    GetCharAttr();
    ShowCursor();
    if (HandleAllocated())
        m.DoSetVScrollRange();
}

void TRteCustomRtfEdit::GetPosition(int& position, int& lineNo, int& parNo, int& offset) {
    Memo()->GetPosition(position, lineNo, parNo, offset);
}

void TRteCustomRtfEdit::SetPosition(int position, int lineNo, int parNo, int offset) {
    Memo()->SetPosition(position, lineNo, parNo, offset);
    ShowCursor();
}

int TRteCustomRtfEdit::GetPositionOf(int lineIndex, int offset) {
    if (lineIndex < 0)
        return -1;
    int position = 0, index = 0;
    for (TParagraph* p = Memo()->FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (index++ == lineIndex)
                return position + offset;
            position += l->Length;
        }
        ++position; // the paragraph end
    }
    return -1;
}

int TRteCustomRtfEdit::GetCursorCol() const {
    return Memo()->CPPos;
}

// Only CPPos changes, clamped to the current line's length; the line and paragraph stay. A
// negative column, or no cursor line, leaves everything as it is.
void TRteCustomRtfEdit::SetCursorCol(int column) {
    TRteRTFTextInput& m = *Memo();
    if (column < 0 || !m.CPLine)
        return;
    m.CPPos = std::min(column, int(m.CPLine->Length));
}

// The cursor's offset in its paragraph is the lengths of the lines before the cursor line plus
// CPPos. Without a cursor paragraph it is 0.
int TRteCustomRtfEdit::GetCPosInPar() const {
    const TRteRTFTextInput& m = *Memo();
    if (!m.CPPar)
        return 0;
    int offset = 0;
    for (TLine* l = m.CPPar->FirstLine; l && l != m.CPLine; l = l->Next)
        offset += l->Length;
    return offset + m.CPPos;
}

// Inverse of GetCPosInPar. The loop subtracts line lengths only while the offset is greater than
// the line's length. With lines of 4 and 3, offset 6 lands at 2 on the second line, while offset 4
// stays at the end of the first line. Anything past the paragraph is clamped to the last line's
// length.
void TRteCustomRtfEdit::SetCPosInPar(int offset) {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPPar->FirstLine)
        return;
    TLine* l = m.CPPar->FirstLine;
    offset = std::max(offset, 0);
    while (l->Next && offset > int(l->Length)) {
        offset -= l->Length;
        l = l->Next;
    }
    m.CPLine = l;
    m.CPPos = std::min(offset, int(l->Length));
    ShowCursor();
}

// Only the first Length characters of the line are copied; with no cursor line the result is
// empty.
std::u32string TRteCustomRtfEdit::GetCPLine() const {
    const TLine* l = Memo()->CPLine;
    return l ? std::u32string(l->Chars.data(), std::size_t(l->Length)) : std::u32string();
}

// The paragraph's lines are joined with no separator between them.
std::u32string TRteCustomRtfEdit::GetCPPar() const {
    std::u32string s;
    if (const TParagraph* p = Memo()->CPPar)
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars.data(), std::size_t(l->Length));
    return s;
}

// True only when the cursor is on the last line of the last paragraph; false when either the
// cursor paragraph or the cursor line is null.
bool TRteCustomRtfEdit::GetIsLastLine() const {
    const TRteRTFTextInput& m = *Memo();
    return m.CPPar && !m.CPPar->Next && m.CPLine && !m.CPLine->Next;
}

int TRteCustomRtfEdit::GetPageNumber() {
    return Memo()->GetPageNumber();
}
int TRteCustomRtfEdit::GetLineNumber() {
    return Memo()->GetLineNumber();
}

void TRteCustomRtfEdit::ShowCursor() {
    if (HandleAllocated())
        Memo()->ShowCursor();
}

// ---- body, header and footer texts -----------------------------------------------------------------------

void TRteCustomRtfEdit::SetWorkOnText(TRteWorkOnOptions option) {
    // Switching to the text already being edited does nothing and fires no event.
    TRteRTFTextInput& m = *Memo();
    if (option == m.WorkOn)
        return;
    m.SetWorkOnOptions(option);
    // Only a return to the body resets the top offset before the repaint.
    if (option == rteBody)
        m.SetTopOffset();
    Repaint();
    ShowCursor();
    if (OnWorkOnTextChanged)
        OnWorkOnTextChanged(this);
}

// The range is changed while the body is the working text. If a header or footer was being edited,
// the engine switches to the body, sets the range, and then switches back to the same kind of text
// under the new range. The change event fires only in that case, and the screen stays locked
// throughout.
void TRteCustomRtfEdit::SetHeaderFooterTextRange(TRtePagePropertyRange range) {
    TRteRTFTextInput& m = *Memo();
    if (range == m.WorkOnRange)
        return;
    LockScreen();
    const TRteWorkOnOptions was = m.WorkOn;
    if (was != rteBody)
        m.SetWorkOnOptions(rteBody);
    m.WorkOnRange = range;
    if (was != rteBody) {
        m.SetWorkOnOptions(was);
        if (OnWorkOnTextChanged)
            OnWorkOnTextChanged(this);
    }
    UnLockScreen(true);
}

// Header and footer streams always use the current WorkOnRange; the bool passed on selects header
// (true) or footer (false).
void TRteCustomRtfEdit::LoadHeaderFromStream(TStream& stream) {
    Memo()->LoadExtraFromStream(Memo()->WorkOnRange, true, stream);
}
void TRteCustomRtfEdit::LoadFooterFromStream(TStream& stream) {
    Memo()->LoadExtraFromStream(Memo()->WorkOnRange, false, stream);
}
void TRteCustomRtfEdit::SaveHeaderToStream(TStream& stream) {
    Memo()->SaveExtraToStream(Memo()->WorkOnRange, true, stream);
}
void TRteCustomRtfEdit::SaveFooterToStream(TStream& stream) {
    Memo()->SaveExtraToStream(Memo()->WorkOnRange, false, stream);
}

namespace {
// Guards only the AssignToHeader and AssignToFooter calls below. Reading a header or footer out
// with AssignHeaderTo or AssignFooterTo works from any working text.
void RequireBody(const TRteRTFTextInput& m) {
    if (m.WorkOn != rteBody)
        throw Exception("Currently not editing the text body!");
}
} // namespace

void TRteCustomRtfEdit::AssignToHeader(TRteRTFTextIo* text) {
    RequireBody(*Memo());
    Memo()->AssignToExtra(Memo()->WorkOnRange, true, text);
}
void TRteCustomRtfEdit::AssignToFooter(TRteRTFTextIo* text) {
    RequireBody(*Memo());
    Memo()->AssignToExtra(Memo()->WorkOnRange, false, text);
}
void TRteCustomRtfEdit::AssignHeaderTo(TRteRTFTextIo* text) {
    Memo()->AssignFromExtra(Memo()->WorkOnRange, true, text);
}
void TRteCustomRtfEdit::AssignFooterTo(TRteRTFTextIo* text) {
    Memo()->AssignFromExtra(Memo()->WorkOnRange, false, text);
}

// True when the engine holds a special text of that kind for that range.
bool TRteCustomRtfEdit::CheckForHeaderFooter(bool header, TRtePagePropertyRange range) const {
    return Memo()->FindSpecialTextRange(range, header) != nullptr;
}
bool TRteCustomRtfEdit::CheckForHeader(TRtePagePropertyRange range) const {
    return CheckForHeaderFooter(true, range);
}
bool TRteCustomRtfEdit::CheckForFooter(TRtePagePropertyRange range) const {
    return CheckForHeaderFooter(false, range);
}

// Frees every header and footer text. The immediate reformat runs only when a window exists and
// FUpdateCount is 0.
void TRteCustomRtfEdit::ClearHeaderFooter() {
    Memo()->FreeSpecialTexts();
    if (HandleAllocated() && FUpdateCount == 0)
        Memo()->ReformatAll();
}

// ---- whole-document measures
// --------------------------------------------------------------------------------

int TRteCustomRtfEdit::GetVertTextSize() const {
    return Memo()->GetAllTextHeight();
}

// Finds the longest paragraph by adding up its line lengths, with paragraph ends not counted. A
// text without paragraphs gives 0.
int TRteCustomRtfEdit::GetMaxParLength() const {
    int most = 0;
    for (TParagraph* p = Memo()->FirstPar; p; p = p->Next) {
        int n = 0;
        for (TLine* l = p->FirstLine; l; l = l->Next)
            n += l->Length;
        most = std::max(most, n);
    }
    return most;
}

// Counts as empty only when the body is empty and no header or footer text exists.
bool TRteCustomRtfEdit::IsEmpty() const {
    return Memo()->Empty() && Memo()->SpecialTextCount() == 0;
}

// Either the memory format or the engine's own check of the content is enough to count as plain
// text.
bool TRteCustomRtfEdit::IsPlainText() const {
    return MemoryFormat() == fmPlainText || Memo()->IsPlainText();
}

} // namespace kx
