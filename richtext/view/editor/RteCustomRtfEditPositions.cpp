// The editor control's cursor positions, its body, header and footer texts and whole-document
// measures: thin wrappers over the engine's position model.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteTextPos.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Arith.h"

#include <algorithm>

namespace kx {

int TRteCustomRtfEdit::GetCPPosition() {
    return Memo()->GetCpPosition();
}

// A negative position is clamped to 0, and the character attributes are read again so they match
// the new cursor place. The vertical scroll range is only updated once the window handle exists.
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

// The engine moves the cursor, and GetCharAttr then makes the control's current attributes follow
// it.
void TRteCustomRtfEdit::MovePosition(TRteMoveMode mode, bool extend) {
    Memo()->c_move(mode, extend);
    GetCharAttr();
}

namespace {
// Whether a line starts a page: a manual break before its paragraph, or one the layout made.
bool StartsPage(const TParagraph* p, const TLine* l) {
    return (l == p->FirstLine && p->Props.Has(paprNewPage)) || l->Flags.Has(listAutoNewPage);
}
} // namespace

// All four outputs are zeroed first, so when no line lies under the point the caller gets zeros
// and not stale values.
void TRteCustomRtfEdit::GetPositionFromXY(int x, int y, int& position, int& lineNo, int& parNo, int& offset) {
    TRteRTFTextInput& m = *Memo();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    position = lineNo = parNo = offset = 0;
    // Converts the screen y into a document y in twips: the distance below ViewTop plus the scroll
    // offset. A y equal to ViewTop gives ScrollY, the top of the visible text.
    const int ly = m.ScreenToTwip(y) + m.ScrollY - m.ScreenToTwip(m.ViewTop);
    if (!m.FirstPar || !m.Get_Lin_from_Y(par, line, ly, m.ScreenToTwip(x)) || !par || !line)
        return;
    // Unlike Get_Lin_from_Y, which took x in twips, Get_Cp_from_X takes the screen x unconverted.
    const int pos = m.Get_Cp_from_X(par, line, x);
    m.InternGetPosition(position, lineNo, parNo, offset, par, line, pos);
}

// A negative position, or one the engine cannot resolve, leaves every output at 0.
void TRteCustomRtfEdit::GetXYFromPosition(int& x, int& y, int position, int& lineNo, int& parNo,
                                          int& height) {
    TRteRTFTextInput& m = *Memo();
    x = y = height = lineNo = parNo = 0;
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    if (position < 0 || !m.InternSetPosition(position, 0, 0, 0, par, line, pos) || !par || !line)
        return;
    int flat = 0, offset = 0;
    // Only the line and paragraph numbers are wanted here; the flat position and offset are
    // discarded.
    m.InternGetPosition(flat, lineNo, parNo, offset, par, line, pos);
    TPoint p;
    GetPointFromParLin(par, line, p, pos);
    x = p.X;
    y = p.Y;
    height = m.TwipToScreen(line->Height);
}

// The inverse of the y mapping in GetPositionFromXY: the line top relative to the scroll, in
// screen pixels, shifted down by ViewTop.
void TRteCustomRtfEdit::GetPointFromParLin(TParagraph* par, TLine* line, TPoint& point, int column) {
    point = TPoint{0, 0};
    if (!par || !line)
        return;
    TRteRTFTextInput& m = *Memo();
    point.X = m.Get_X_from_Cp(par, line, column);
    point.Y = m.TwipToScreen(line->Y - m.ScrollY) + m.ViewTop;
}

void TRteCustomRtfEdit::GetLinRect(TParagraph* par, TLine* line, TRect& rect) {
    rect = TRect{};
    if (!par || !line)
        return;
    TRteRTFTextInput& m = *Memo();
    // Top and bottom are the line's Y and Height unconverted, so they stay in the engine's units
    // and are not turned into screen pixels.
    rect.Top = line->Y;
    rect.Bottom = line->Y + line->Height;
    rect.Left = m.ParBorderLeft(par, false);
    rect.Right = m.ParBorderRight(par, false);
}

// Computes the full position and keeps only the line number. GetCPParNr does the same for the
// paragraph number.
int TRteCustomRtfEdit::GetCPLineNr() {
    int position = 0, lineNo = 0, parNo = 0, offset = 0;
    GetPosition(position, lineNo, parNo, offset);
    return lineNo;
}

int TRteCustomRtfEdit::GetCPParNr() {
    int position = 0, lineNo = 0, parNo = 0, offset = 0;
    GetPosition(position, lineNo, parNo, offset);
    return parNo;
}

// Line numbers count from 0 across the whole document, over every line of every paragraph. An n
// past the last line leaves the cursor unchanged.
void TRteCustomRtfEdit::SetCPLineNr(int n) {
    TRteRTFTextInput& m = *Memo();
    int index = 0;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next, ++index)
            if (index == n) {
                m.CPPar = p;
                m.CPLine = l;
                m.CPPos = 0;
                ShowCursor();
                return;
            }
}

// An n beyond the last paragraph stops at the last one, and a negative n gives the first. Nothing
// happens only when there are no paragraphs.
void TRteCustomRtfEdit::SetCPParNr(int n) {
    TRteRTFTextInput& m = *Memo();
    TParagraph* p = m.FirstPar;
    for (int i = 0; p && p->Next && i < n; ++i)
        p = p->Next;
    if (!p)
        return;
    m.CPPar = p;
    m.CPLine = p->FirstLine;
    m.CPPos = 0;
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
            position += l->Len;
        }
        ++position; // the paragraph end
    }
    return -1;
}

int TRteCustomRtfEdit::GetCursorCol() const {
    return Memo()->CPPos;
}

// Negative columns are ignored and larger ones are clamped to the line length. The cursor is not
// redrawn here.
void TRteCustomRtfEdit::SetCursorCol(int column) {
    TRteRTFTextInput& m = *Memo();
    if (column < 0 || !m.CPLine)
        return;
    m.CPPos = std::min(column, int(m.CPLine->Len));
}

// Sums the lengths of the lines before the cursor line. With lines of 10 and 8 characters and the
// cursor at column 3 of the second, the result is 13.
int TRteCustomRtfEdit::GetCPosInPar() const {
    const TRteRTFTextInput& m = *Memo();
    if (!m.CPPar)
        return 0;
    int offset = 0;
    for (TLine* l = m.CPPar->FirstLine; l && l != m.CPLine; l = l->Next)
        offset += l->Len;
    return offset + m.CPPos;
}

// Because the walk moves on only while the offset exceeds a line's length, an offset equal to it
// stays at that line's end. With lines of 10 and 8, offset 10 gives column 10 of line one, and 11
// gives column 1 of line two. Overlong offsets clamp to the last line's end.
void TRteCustomRtfEdit::SetCPosInPar(int offset) {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPPar->FirstLine)
        return;
    TLine* l = m.CPPar->FirstLine;
    offset = std::max(offset, 0);
    while (l->Next && offset > int(l->Len)) {
        offset -= l->Len;
        l = l->Next;
    }
    m.CPLine = l;
    m.CPPos = std::min(offset, int(l->Len));
    ShowCursor();
}

int TRteCustomRtfEdit::GetCPXpos() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return 0;
    return m.Get_X_from_Cp(m.CPPar, m.CPLine, m.CPPos);
}

// Uses the same twips-to-screen mapping as GetPointFromParLin, for the cursor line.
int TRteCustomRtfEdit::GetCPYpos() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPLine)
        return 0;
    return m.TwipToScreen(m.CPLine->Y - m.ScrollY) + m.ViewTop;
}

// The cursor x in pixels is measured from the text's left edge and page offset, then turned into
// twips at 1440 per inch using the header's horizontal resolution. For example, 96 px at 96 ppi
// gives 1440. The resolution is kept at least 1 so the division cannot be by zero.
int TRteCustomRtfEdit::GetXPositionTw() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return 0;
    const int x =
        m.TwipToScreen(m.Get_lX_from_Cp(m.CPPar, m.CPLine, m.CPPos)) - m.TextLeft - m.PageLeftOffset;
    return MulDiv(x, 1440, std::max(m.Header()->XPixelsPerInch, 1));
}

// Walks back to the first line of the cursor's page, or to the document's first line when no page
// start is found. The distance from there is returned in twips via the header's vertical
// resolution.
int TRteCustomRtfEdit::GetYPositionTw() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return 0;
    // The top of the page the cursor line is on: its first line.
    TParagraph* p = m.CPPar;
    TLine* l = m.CPLine;
    while (!StartsPage(p, l)) {
        if (l->Prev) {
            l = l->Prev;
        } else if (p->Prev) {
            p = p->Prev;
            l = m.Get_LastLine(p);
        } else {
            break;
        }
    }
    const int d = m.TwipToScreen(m.CPLine->Y - l->Y);
    return MulDiv(d, 1440, std::max(m.Header()->YPixelsPerInch, 1));
}

// Walks back to a page-start line. When any is false, a page start whose bottom reaches the view
// bottom (ScrollY + LogHeight) is passed over, so an earlier page is chosen. The top is in screen
// pixels and includes the line's space above and half the page gap.
void TRteCustomRtfEdit::GetYHFromPage(bool any, int& top, int& height) {
    TRteRTFTextInput& m = *Memo();
    top = height = 0;
    if (!m.CPPar || !m.CPLine)
        return;
    TParagraph* p = m.CPPar;
    TLine* l = m.CPLine;
    const int viewBottom = m.ScrollY + m.LogHeight;
    for (;;) {
        if (StartsPage(p, l) && (any || l->Y + l->Height < viewBottom))
            break;
        if (l->Prev) {
            l = l->Prev;
        } else if (p->Prev) {
            p = p->Prev;
            l = m.Get_LastLine(p);
        } else {
            break;
        }
    }
    top = m.TwipToScreen(l->Y - l->SpaceAbove - m.ScrollY) + m.ViewTop - m.HalfPageGap;
    height = m.Header()->PageHeightPixels;
}

// An unknown page leaves the cursor where it was.
void TRteCustomRtfEdit::SetPageNumber(int page) {
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    GetPageStartParLin(page, par, line);
    if (!par || !line)
        return;
    TRteRTFTextInput& m = *Memo();
    m.CPPar = par;
    m.CPLine = line;
    m.CPPos = 0;
    ShowCursor();
}

int TRteCustomRtfEdit::GetPageStart(int page) {
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int flat = 0;
    Memo()->GetPageStart(page, par, line, flat);
    // A page the engine does not find gives -1 instead of a flat position.
    return par ? flat : -1;
}

void TRteCustomRtfEdit::GetPageStartParLin(int page, TParagraph*& par, TLine*& line) {
    int flat = 0;
    Memo()->GetPageStart(page, par, line, flat);
}

// ---- stepping over characters ----------------------------------------------------------------------------

namespace {
// Runs after each cursor step. It marks the cursor paragraph for reformatting and raises the
// engine's new-paragraph event, with the engine's owner, only when the step changed the paragraph.
void ReportPar(TRteRTFTextInput& m, TParagraph* before) {
    if (m.CPPar)
        m.MarkForReformat(m.CPPar);
    if (m.CPPar != before && m.OnNewParCreatedEvent)
        m.OnNewParCreatedEvent(m.Owner(), m.CPPar);
}
} // namespace

bool TRteCustomRtfEdit::CPMoveNext() {
    TRteRTFTextInput& m = *Memo();
    TParagraph* before = m.CPPar;
    // With no cursor paragraph the step fails. ReportPar still runs, even after a failed step.
    const bool done = m.CPPar && RteIncPos(m.CPPar, m.CPLine, m.CPPos);
    ReportPar(m, before);
    return done;
}

bool TRteCustomRtfEdit::CPMoveBack() {
    TRteRTFTextInput& m = *Memo();
    TParagraph* before = m.CPPar;
    const bool done = m.CPPar && RteDecPos(m.CPPar, m.CPLine, m.CPPos);
    ReportPar(m, before);
    return done;
}

// Goes to the next line, or to the next paragraph's first line, at column 0. On the document's
// last line it returns false without reporting.
bool TRteCustomRtfEdit::CPMoveDownLine() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return false;
    TParagraph* before = m.CPPar;
    if (m.CPLine->Next) {
        m.CPLine = m.CPLine->Next;
    } else if (m.CPPar->Next) {
        m.CPPar = m.CPPar->Next;
        m.CPLine = m.CPPar->FirstLine;
    } else {
        return false;
    }
    m.CPPos = 0;
    ReportPar(m, before);
    return true;
}

// Crossing into the previous paragraph lands on its last line, and the column is reset to 0 as
// with every line step.
bool TRteCustomRtfEdit::CPMoveUpLine() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return false;
    TParagraph* before = m.CPPar;
    if (m.CPLine->Prev) {
        m.CPLine = m.CPLine->Prev;
    } else if (m.CPPar->Prev) {
        m.CPPar = m.CPPar->Prev;
        m.CPLine = m.Get_LastLine(m.CPPar);
    } else {
        return false;
    }
    m.CPPos = 0;
    ReportPar(m, before);
    return true;
}

bool TRteCustomRtfEdit::CPMoveDownPar() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPPar->Next)
        return false;
    TParagraph* before = m.CPPar;
    m.CPPar = m.CPPar->Next;
    m.CPLine = m.CPPar->FirstLine;
    m.CPPos = 0;
    ReportPar(m, before);
    return true;
}

bool TRteCustomRtfEdit::CPMoveUpPar() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPPar->Prev)
        return false;
    TParagraph* before = m.CPPar;
    m.CPPar = m.CPPar->Prev;
    // Stepping up a paragraph lands on its first line, not its last.
    m.CPLine = m.CPPar->FirstLine;
    m.CPPos = 0;
    ReportPar(m, before);
    return true;
}

std::u32string TRteCustomRtfEdit::GetCPLine() const {
    const TLine* l = Memo()->CPLine;
    return l ? std::u32string(l->Chars.data(), std::size_t(l->Len)) : std::u32string();
}

// The paragraph's lines are joined with no separator, since line breaks made by wrapping are not
// characters.
std::u32string TRteCustomRtfEdit::GetCPPar() const {
    std::u32string s;
    if (const TParagraph* p = Memo()->CPPar)
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars.data(), std::size_t(l->Len));
    return s;
}

// The cursor line is replaced by its offset within the paragraph. The cursor fields are left as
// they were.
void TRteCustomRtfEdit::SetCPLine(const std::u32string& text) {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return;
    int offset = 0;
    for (TLine* l = m.CPPar->FirstLine; l && l != m.CPLine; l = l->Next)
        offset += l->Len;
    m.SetStringAt(m.CPPar, m.CPLine, offset, m.CPLine->Len, text);
}

void TRteCustomRtfEdit::SetCPPar(const std::u32string& text) {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPPar->FirstLine)
        return;
    // The paragraph's length is the sum of its lines, with no paragraph end counted.
    int length = 0;
    for (TLine* l = m.CPPar->FirstLine; l; l = l->Next)
        length += l->Len;
    m.CPLine = m.CPPar->FirstLine;
    m.CPPos = 0;
    // The whole paragraph's text goes, and the new text takes its place from the start.
    m.SetStringAt(m.CPPar, m.CPLine, 0, length, text);
}

namespace {
// Any code point up to and including the space counts, so tabs and character 10 do too.
bool IsBlankOrControl(char32_t c) {
    return c <= U' ';
}

// Whether the paragraph starts a logical paragraph (see CPLogicalParagraphStart).
bool StartsLogicalPar(const TParagraph* p) {
    // The first paragraph always starts one, and a paragraph after one holding any character never
    // does. After an empty paragraph, RteLogicalParagraphStartWithSpaces further demands that the
    // first line begin with two blanks.
    if (!p->Prev)
        return true;
    for (const TLine* l = p->Prev->FirstLine; l; l = l->Next)
        if (l->Len > 0)
            return false;
    if (!RteLogicalParagraphStartWithSpaces)
        return true;
    const TLine* l = p->FirstLine;
    return l && l->Len >= 2 && IsBlankOrControl(l->Chars[0]) && IsBlankOrControl(l->Chars[1]);
}

// Gives the flat position of the target's first character, counting one per paragraph end. With
// nullptr it sums the whole document.
int ParStart(const TRteRTFTextInput& m, const TParagraph* target) {
    int position = 0;
    for (const TParagraph* p = m.FirstPar; p && p != target; p = p->Next) {
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            position += l->Len;
        ++position;
    }
    return position;
}
} // namespace

int TRteCustomRtfEdit::CPLogicalParagraphStart() {
    TRteRTFTextInput& m = *Memo();
    TParagraph* p = m.CPPar;
    if (!p)
        return 0;
    // The loop ends because StartsLogicalPar is true for the first paragraph.
    while (!StartsLogicalPar(p))
        p = p->Prev;
    return ParStart(m, p);
}

int TRteCustomRtfEdit::CPLogicalParagraphEnd() {
    TRteRTFTextInput& m = *Memo();
    TParagraph* p = m.CPPar;
    if (!p)
        return 0;
    // Returns the flat start of the next paragraph that begins a logical paragraph.
    for (p = p->Next; p; p = p->Next)
        if (StartsLogicalPar(p))
            return ParStart(m, p);
    // The end of the text: after the last character, before the last paragraph end.
    return std::max(ParStart(m, nullptr) - 1, 0);
}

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
    // Choosing the current area returns early, with no repaint or event. The object frame and
    // selected object are cleared before switching, and the top offset is reset only when
    // returning to the body.
    TRteRTFTextInput& m = *Memo();
    if (option == m.WorkOn)
        return;
    m.UpdateObjectFrame(nullptr);
    m.SelectedTextObj = nullptr;
    m.SetWorkOnOptions(option);
    if (option == rteBody)
        m.SetTopOffset();
    Repaint();
    ShowCursor();
    if (OnWorkOnTextChanged)
        OnWorkOnTextChanged(this);
}

void TRteCustomRtfEdit::SetHeaderFooterTextRange(TRtePagePropertyRange range) {
    TRteRTFTextInput& m = *Memo();
    if (range == m.WorkOnRange)
        return;
    LockScreen();
    const TRteWorkOnOptions was = m.WorkOn;
    // While in a header or footer, the engine goes to the body, changes the range, and re-enters
    // the same area, so the area is reopened under the new range. The event fires only then, and
    // the screen stays locked throughout.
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

// These four act on the current WorkOnRange, with true selecting the header and false the footer.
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
// Assigning into a header or footer is allowed only while the body is edited. Reading out of them
// has no such check.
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

bool TRteCustomRtfEdit::CheckForHeaderFooter(bool header, TRtePagePropertyRange range) const {
    return Memo()->FindSpecialTextRange(range, header) != nullptr;
}
bool TRteCustomRtfEdit::CheckForHeader(TRtePagePropertyRange range) const {
    return CheckForHeaderFooter(true, range);
}
bool TRteCustomRtfEdit::CheckForFooter(TRtePagePropertyRange range) const {
    return CheckForHeaderFooter(false, range);
}

// Reformatting is skipped without a window handle or while updates are pending (FUpdateCount above
// 0).
void TRteCustomRtfEdit::ClearHeaderFooter() {
    Memo()->FreeSpecialTexts();
    if (HandleAllocated() && FUpdateCount == 0)
        Memo()->ReformatAll();
}

// The outputs default to the current area and range. The result is false unless the body is being
// edited and a line lies under the point.
bool TRteCustomRtfEdit::GetTextAreaOfXY(int x, int y, TRtePagePropertyRange& range, TRteWorkOnOptions& area) {
    TRteRTFTextInput& m = *Memo();
    area = m.WorkOn;
    range = m.WorkOnRange;
    if (m.WorkOn != rteBody || !m.FirstPar)
        return false;
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    const int ly = m.ScreenToTwip(y) + m.ScrollY - m.ScreenToTwip(m.ViewTop);
    m.Get_Lin_from_Y(par, line, ly, m.ScreenToTwip(x));
    if (!par || !line)
        return false;
    // Header space lies above a page's first line, footer space below its last one.
    const bool header = StartsPage(par, line) && ly < line->Y - line->SpaceAbove + line->SpaceAbove / 2 &&
                        line->SpaceAbove > 0 && ly < line->Y;
    bool footer = false;
    // A footer hit lies below the line's bottom, where the line has space below and is the
    // document's last line or the last before a page start.
    if (!header && ly > line->Y + line->Height) {
        TLine* next = line->Next ? line->Next : (par->Next ? par->Next->FirstLine : nullptr);
        TParagraph* nextPar = line->Next ? par : par->Next;
        footer = line->SpaceBelow > 0 && (!next || StartsPage(nextPar, next));
    }
    if (!header && !footer)
        return false;
    area = header ? rteHeader : rteFooter;
    // Page numbers start at 0 here. Page 0 maps to the first-page range, and an odd index such as
    // 1, the second page, maps to even pages.
    const int page = line->PageNo;
    if (page == 0)
        range = rteraOnFirstPage;
    else if (page % 2 == 1)
        range = rteraOnEvenPages;
    else
        range = rteraOnOddPages;
    // When no header or footer exists for that range, the all-pages one is assumed.
    if (!m.FindSpecialTextRange(range, header))
        range = rteraOnAllPages;
    return true;
}

// ---- whole-document measures
// --------------------------------------------------------------------------------

int TRteCustomRtfEdit::CountLines() const {
    return Memo()->GetLineCount();
}
int TRteCustomRtfEdit::CountWords() const {
    return Memo()->GetWordCount();
}
int TRteCustomRtfEdit::CountPages() const {
    return Memo()->GetPageCount();
}

int TRteCustomRtfEdit::GetVertTextSize() const {
    return Memo()->GetAllTextHeight();
}

// Paragraph ends are not counted, only the characters of the lines.
int TRteCustomRtfEdit::GetMaxParLength() const {
    int most = 0;
    for (TParagraph* p = Memo()->FirstPar; p; p = p->Next) {
        int n = 0;
        for (TLine* l = p->FirstLine; l; l = l->Next)
            n += l->Len;
        most = std::max(most, n);
    }
    return most;
}

// Tables and paragraphs awaiting reformatting are skipped. The indent goes from twips to pixels:
// 720 twips at 96 ppi gives 48 px. Character 10 starts a new segment at the indent, and the widest
// segment wins.
int TRteCustomRtfEdit::GetMaxParWidth() {
    TRteRTFTextInput& m = *Memo();
    const int ppi = std::max(m.Header()->XPixelsPerInch, 1);
    int widest = 0;
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        if (p->Props.Has(paprIsTable) || p->Props.Has(paprMustReformat))
            continue;
        const int indent = MulDiv(p->IndentLeft + p->IndentFirst, ppi, 1440);
        int width = indent;
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i) {
                if (l->Chars[std::size_t(i)] == 10) {
                    widest = std::max(widest, width);
                    width = indent;
                } else if (l->HasAttrs()) {
                    width += m.TwipToScreen(l->Attrs[std::size_t(i)].Width);
                }
            }
        widest = std::max(widest, width);
    }
    return widest;
}

int TRteCustomRtfEdit::GetMaxCharHeight() const {
    int most = 0;
    for (TParagraph* p = Memo()->FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            if (l->HasAttrs())
                for (int i = 0; i < l->Len; ++i)
                    most = std::max(most, int(l->Attrs[std::size_t(i)].Height));
    return most;
}

// Characters of zero width or with no positive height are ignored. With none left the result is 0.
int TRteCustomRtfEdit::GetMinCharHeight() const {
    int least = 0;
    for (TParagraph* p = Memo()->FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            if (l->HasAttrs())
                for (int i = 0; i < l->Len; ++i) {
                    const TAttr& a = l->Attrs[std::size_t(i)];
                    if (a.Width != 0 && a.Height > 0 && (least == 0 || a.Height < least))
                        least = a.Height;
                }
    return least;
}

// Any indent, spacing, non-left alignment, tabs, numbering, colour, shading, style or border on
// any paragraph makes the text not plain.
bool TRteCustomRtfEdit::IsPlainParProps() const {
    for (const TParagraph* p = Memo()->FirstPar; p; p = p->Next) {
        if (p->IndentFirst || p->IndentLeft || p->IndentRight || p->SpaceBefore || p->SpaceAfter ||
            p->SpaceBetween || p->Align != paralLeft || p->Tabs || p->NumberStyle || p->NumberLevel ||
            p->Color || p->Shading || p->Style)
            return false;
        if (!p->Border.Kind.Empty())
            return false;
    }
    return true;
}

void TRteCustomRtfEdit::RecalcText() {
    Memo()->RecalcText();
}

void TRteCustomRtfEdit::RefreshFields() {
    TRteRTFTextInput& m = *Memo();
    // Reformatting and repainting happen only when the engine reports that it marked some
    // characters.
    if (m.MarkTextWithAttr(TWrtStyles{afsIsInsertpoint, afsAutomatic})) {
        m.ReformatText(false);
        Repaint();
    }
}

// The body must be empty and there must be no special texts.
bool TRteCustomRtfEdit::IsEmpty() const {
    return Memo()->Empty() && Memo()->SpecialTextCount() == 0;
}

bool TRteCustomRtfEdit::IsPlainText() const {
    return MemoryFormat() == fmPlainText || Memo()->IsPlainText();
}

} // namespace kx
