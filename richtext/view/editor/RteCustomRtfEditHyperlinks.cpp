// The editor control's hyperlinks and click selection. A hyperlink lives in the text itself: its
// visible text carries the hyperlink style, and its target follows directly as hidden text. A
// double click (or, with OneClickHyperlink, a click) on link text follows the link; elsewhere it
// selects the unit under the mouse: an object, a protected run, a field, a word or a number.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteTextPos.h"
#include "richtext/model/store/TextObj.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/TextCodec.h"

#include <algorithm>

namespace kx {

namespace {

// A place of the text: (paragraph, line, index); the index equals the line's length at a
// paragraph's end.
struct TPlace {
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;

    bool AtParEnd() const { return Pos >= Line->Len; }
    char32_t Char() const { return RteGetChar(Line, Pos); }
    TAttr Attr() const { return RteGetAttr(Line, Pos); }
    bool Next() { return RteIncPos(Par, Line, Pos); }
    bool Prev() { return RteDecPos(Par, Line, Pos); }
};

bool IsDelimiter(char32_t c) {
    return c < 256 && RteWordDelimiterArray[c];
}

bool IsBlank(char32_t c) {
    return c == U' ' || c == U'\t';
}

// The line's number over the whole text.
int LineNumberOf(const TRteRTFTextInput& m, const TLine* line) {
    int n = 0;
    for (const TParagraph* p = m.FirstPar; p; p = p->Next)
        for (const TLine* l = p->FirstLine; l; l = l->Next, ++n)
            if (l == line)
                return n;
    return 0;
}

} // namespace

// ---- writing and reading links --------------------------------------------------------------------------

void TRteCustomRtfEdit::InputHyperlink(const std::u32string& text, const std::u32string& target) {
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    struct TAfter {
        TRteCustomRtfEdit& E;
        ~TAfter() {
            E.Memo()->ActAttr.Style.Exclude(afsHidden);
            E.Changed();
            E.Memo()->RePaint();
            E.Memo()->ShowCursor();
        }
    } after{*this};
    TValueScope<bool> program(m.ProgrammaticInsert, true);
    // Typing recomputes the writing attribute from the text; each part sets it again.
    TAttr a = m.ActAttr;
    SetHyperlinkStyle(a.Style, true);
    a.Style.Exclude(afsHidden);
    m.ActAttr = a;
    m.ExInput(text, false);
    SetHyperlinkStyle(a.Style, false);
    a.Style.Include(afsHidden);
    m.ActAttr = a;
    m.ExInput(target, false);
    a.Style.Exclude(afsHidden);
    m.ActAttr = a;
}

bool TRteCustomRtfEdit::ReadHyperlink(std::u32string& text, std::u32string& target) {
    TRteRTFTextInput& m = *Memo();
    return InternReadHyperlink(m.CPPos, m.CPPar, m.CPLine, text, target);
}

bool TRteCustomRtfEdit::InternReadHyperlink(int position, TParagraph* par, TLine* line, std::u32string& text,
                                            std::u32string& target) {
    text.clear();
    target.clear();
    if (!par || !line || position < 0 || position >= line->Len)
        return false;
    auto isLink = [this](const TPlace& p) {
        if (p.AtParEnd())
            return false;
        const TWrtStyles s = p.Attr().Style;
        return HasHyperlinkStyle(s) && !s.Has(afsHidden);
    };
    TPlace at{par, line, position};
    if (!isLink(at))
        return false;
    // Back to the link's first character, over paragraph ends inside the link.
    TPlace start = at;
    for (TPlace q = at; q.Prev();) {
        if (q.AtParEnd())
            continue;
        if (!isLink(q))
            break;
        start = q;
    }
    // Forward over the link text; a paragraph end inside it counts only when text follows.
    TPlace q = start;
    int pendingBreaks = 0;
    bool more = true;
    while (more) {
        if (q.AtParEnd()) {
            ++pendingBreaks;
        } else if (isLink(q)) {
            text.append(std::size_t(pendingBreaks), U'\r');
            pendingBreaks = 0;
            text += q.Char();
        } else {
            break;
        }
        more = q.Next();
    }
    TRteRTFTextInput& m = *Memo();
    FHyperlinkPar = start.Par;
    FHyperlinkLine = start.Line;
    FHyperlinkPos = start.Pos;
    const int ref = start.Attr().ObjectNo;
    if (ref != 0)
        FHyperlinkRef = ref;
    FHyperlinkPoint = TPoint{m.Get_X_from_Cp(start.Par, start.Line, start.Pos),
                             m.TwipToScreen(start.Line->Y - m.ScrollY) + m.ViewTop};
    // The target follows the link text directly, within its paragraph.
    if (more && pendingBreaks == 0)
        for (; !q.AtParEnd() && q.Attr().Style.Has(afsHidden) && !isLink(q); q.Next())
            target += q.Char();
    return true;
}

void TRteCustomRtfEdit::SetHyperlinkStart(TParagraph* par, TLine* line, int pos) {
    FHyperlinkPar = par;
    FHyperlinkLine = line;
    FHyperlinkPos = pos;
}

// ---- the click selection ----------------------------------------------------------------------------------

bool TRteCustomRtfEdit::select_pos(int x, int y, bool doubleClick) {
    TRteRTFTextInput& m = *Memo();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    if (!m.FirstPar || !m.Get_Lin_from_Y(par, line, m.ScrollY + y, x - m.ScrollX) || !par || !line)
        return false;
    // The character whose box holds the point; the line's length behind its end.
    const int lx = x - m.ScrollX;
    int pos = 0;
    while (pos < line->Len && m.Get_lX_from_Cp(par, line, pos + 1) <= lx)
        ++pos;
    const bool behindEnd = pos >= line->Len;
    const bool onLink =
        !behindEnd && line->HasAttrs() && HasHyperlinkStyle(line->Attrs[std::size_t(pos)].Style);

    // An object under the point: a live control is put on its rectangle and shown, anything
    // else is selected.
    if (!m.SelExtending && !onLink)
        for (const TRteObjectRect& r : m.ObjectRects) {
            if (!r.Obj || x < r.X || x >= r.X + r.Width || y < r.Y || y >= r.Y + r.Height)
                continue;
            try {
                if (auto* object = dynamic_cast<TRteObject*>(r.Obj->Obj); object && object->GetControl()) {
                    object->SetBounds(m.TwipToScreen(r.X), m.TwipToScreen(r.Y), m.TwipToScreen(r.Width),
                                      m.TwipToScreen(r.Height));
                    object->ShowObject();
                } else {
                    m.SelectTextObject(r.Obj);
                }
            } catch (...) {
                FLastTextObject = nullptr;
            }
            return true;
        }

    // Behind the line's end the mouse code starts selecting as for any click.
    if (behindEnd)
        return false;

    if (onLink) {
        std::u32string text, target;
        InternReadHyperlink(pos, par, line, text, target);
        DoHyperLinkEvent(Utf32ToUtf8(text), Utf32ToUtf8(target), LineNumberOf(m, line));
        return true;
    }

    if (NoBlockMarking() || !doubleClick || (m.EditAreaMode() && m.c_PosInEditArea(par, line, pos) == 0)) {
        // A plain click: the cursor goes to the point; the mouse code captures the mouse and
        // starts selecting.
        m.SelectTextObject(nullptr);
        m.c_pos(x, y, m.SelExtending, true);
        return false;
    }
    SelectUnitAt(par, line, pos);
    // The release must not count as a click at the press point, which would drop the selection.
    ShiftPressPoint(10);
    return true;
}

void TRteCustomRtfEdit::SelectUnitAt(TParagraph* par, TLine* line, int pos) {
    TRteRTFTextInput& m = *Memo();
    const TWrtStyles styles = line->HasAttrs() ? line->Attrs[std::size_t(pos)].Style : TWrtStyles{};
    const char32_t c = line->Chars[std::size_t(pos)];
    const int len = line->Len;
    int from = pos, to = pos + 1;
    auto styleAt = [&](int i) { return line->HasAttrs() ? line->Attrs[std::size_t(i)].Style : TWrtStyles{}; };

    if (c == RteObjectChar && styles.Has(afsIsObject)) {
        // The object character alone.
    } else if (styles.Has(afsProtected)) {
        // The protected run between blanks or tabs.
        while (from > 0 && styleAt(from - 1).Has(afsProtected) &&
               !IsBlank(line->Chars[std::size_t(from - 1)]))
            --from;
        while (to < len && styleAt(to).Has(afsProtected) && !IsBlank(line->Chars[std::size_t(to)]))
            ++to;
    } else if (styles.Has(afsIsInsertpoint) || styles.Has(afsAutomatic)) {
        // The field: its insert point and all of its automatic text.
        const int ref = line->Attrs[std::size_t(pos)].ObjectNo;
        auto sameField = [&](int i) {
            const TWrtStyles s = styleAt(i);
            return line->Attrs[std::size_t(i)].ObjectNo == ref &&
                   (s.Has(afsIsInsertpoint) || s.Has(afsAutomatic));
        };
        while (from > 0 && !styleAt(from).Has(afsIsInsertpoint) && sameField(from - 1))
            --from;
        while (to < len && styleAt(to).Has(afsAutomatic) && sameField(to))
            ++to;
    } else if (c < U'0' || c > U'9') {
        // The word between delimiters and one blank after it.
        while (from > 0 && !IsDelimiter(line->Chars[std::size_t(from - 1)]))
            --from;
        if (IsDelimiter(c)) {
            to = pos + 1;
        } else {
            while (to < len && !IsDelimiter(line->Chars[std::size_t(to)]))
                ++to;
            if (to < len && line->Chars[std::size_t(to)] == U' ')
                ++to;
        }
    } else {
        // A number: back to a blank or tab; forward up to a blank, tab or one of "\";!?:", where a
        // point or comma ends it only before its first digit.
        while (from > 0 && !IsBlank(line->Chars[std::size_t(from - 1)]))
            --from;
        bool digitSeen = false;
        to = from;
        while (to < len) {
            const char32_t d = line->Chars[std::size_t(to)];
            if (IsBlank(d) || d == U'"' || d == U';' || d == U'!' || d == U'?' || d == U':')
                break;
            if ((d == U'.' || d == U',') && !digitSeen)
                break;
            if (d >= U'0' && d <= U'9')
                digitSeen = true;
            ++to;
        }
        to = std::max(to, pos + 1);
    }
    m.Mark_Selection(par, line, from, false, false);
    m.Mark_Selection(par, line, to, true, true);
    m.CPPar = par;
    m.CPLine = line;
    m.CPPos = to;
    m.ShowCursor();
}

} // namespace kx
