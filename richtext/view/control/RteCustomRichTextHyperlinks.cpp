// The rich-text control's hyperlinks: addresses typed into the text become links, links are
// enumerated and read at a point, and a link is replaced, given another target or removed. A link
// is its text in the hyperlink style directly followed by its target as hidden text.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/RteTextPos.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include <string_view>

namespace kx {

namespace {

// What ends an address: control characters, blanks and brackets, commas, semicolons and "?".
bool IsUrlDelimiter(char32_t c) {
    // Every code below 32 ends an address.
    if (c < 32)
        return true;
    switch (c) {
    case U' ':
    case U'(':
    case U')':
    case U',':
    case U';':
    case U'?':
    case U'[':
    case U']':
    case U'{':
    case U'}':
        return true;
    default:
        return false;
    }
}

// The offset of a place within its paragraph.
int OffsetInPar(TParagraph* par, TLine* line, int pos) {
    // Adds the lengths of the lines before the given line. When the line is not in the paragraph,
    // all line lengths are added.
    int offset = pos;
    for (TLine* l = par->FirstLine; l && l != line; l = l->Next)
        offset += l->Len;
    return offset;
}

// Yields a default attribute when the offset's line has no attributes or the offset lies past the
// paragraph's characters.
TAttr AttrAt(TParagraph* par, int offset) {
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        if (offset < l->Len)
            return l->HasAttrs() ? l->Attrs[std::size_t(offset)] : TAttr{};
        offset -= l->Len;
    }
    return TAttr{};
}

// The paragraph's end is not counted.
int ParLength(TParagraph* par) {
    int n = 0;
    for (TLine* l = par->FirstLine; l; l = l->Next)
        n += l->Len;
    return n;
}

} // namespace

// ---- addresses typed into the text ------------------------------------------------------------------------

void TRteCustomRichText::DoAfterCompleteWordEvent(char32_t& lastChar) {
    // The base class handles the completed word first. Only the cursor's line is then scanned for
    // addresses.
    TRteCustomRtfEdit::DoAfterCompleteWordEvent(lastChar);
    TRteRTFTextInput& m = *Memo();
    if (m.EditOptions.Has(rteAutoDetectHyperlinks))
        CreateHyperlinkFromURLInPar(m.CPPar, m.CPLine);
}

void TRteCustomRichText::CreateHyperlinkFromURL() {
    // A null line asks for every line of the paragraph.
    for (TParagraph* p = Memo()->FirstPar; p; p = p->Next)
        CreateHyperlinkFromURLInPar(p, nullptr);
}

void TRteCustomRichText::CreateHyperlinkFromURLInPar(TParagraph* par, TLine* line) {
    if (!par)
        return;
    TLine* first = line ? line : par->FirstLine;
    if (!first || !first->HasAttrs())
        return;
    static constexpr std::u32string_view Markers[] = {U"http://", U"www.", U"mailto:", U"@"};
    // Every line by itself: a link never runs on into the next line.
    for (TLine* l = first; l; l = line ? nullptr : l->Next) {
        if (!l->HasAttrs())
            continue;
        // A view over the line's characters; no copy is made.
        const std::u32string_view chars(l->Chars.data(), std::size_t(l->Len));
        bool changed = false;
        for (std::u32string_view marker : Markers) {
            std::size_t from = 0;
            for (std::size_t found; (found = chars.find(marker, from)) != std::u32string_view::npos;) {
                std::size_t start = found;
                // The name before "@" belongs to the address.
                if (marker == U"@")
                    while (start > 0 && !IsUrlDelimiter(chars[start - 1]))
                        --start;
                // An address has a full stop after its start.
                bool dot = false;
                std::size_t end = start + marker.size();
                for (; end < chars.size() && !IsUrlDelimiter(chars[end]); ++end)
                    dot = dot || chars[end] == U'.';
                if (!dot) {
                    // Without a full stop the match is dropped. Example: "a@b" is skipped, and the
                    // search resumes one past the marker.
                    from = found + 1;
                    continue;
                }
                // Only the style bits change. No hidden target is inserted, so the link's target
                // stays empty.
                for (std::size_t i = start; i < end; ++i) {
                    TWrtStyles& style = l->Attrs[i].Style;
                    if (!HasHyperlinkStyle(style)) {
                        SetHyperlinkStyle(style, true);
                        changed = true;
                    }
                }
                // Resumes after the address. found + 1 keeps the loop moving even when the address
                // ends at its own start.
                from = std::max(end, found + 1);
            }
        }
        // Only a line whose styles changed is repainted.
        if (changed)
            Memo()->Paint_line(par, l);
    }
}

// ---- reading links -------------------------------------------------------------------------------------

void TRteCustomRichText::EnumHyperlinks(const TRteHyperlinkCallback& callback) {
    if (!callback)
        return;
    // The running position counts every character and one more for each paragraph end, as in the
    // footnote searches.
    int position = 0;
    for (TParagraph* p = Memo()->FirstPar; p; p = p->Next) {
        bool inRun = false;
        std::u32string text, url;
        int start = 0, length = 0;
        auto finish = [&] {
            if (inRun)
                callback(text, url, start, length);
            inRun = false;
        };
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i, ++position) {
                const TWrtStyles style = l->HasAttrs() ? l->Attrs[std::size_t(i)].Style : TWrtStyles{};
                const char32_t c = l->Chars[std::size_t(i)];
                if (inRun) {
                    // A hidden character is checked first, so a hidden character carrying the link
                    // style goes to the target.
                    if (style.Has(afsHidden)) {
                        url += c;
                        ++length;
                        continue;
                    }
                    // Link text continues only until the target begins. Link-styled text after a
                    // target ends the run.
                    if (HasHyperlinkStyle(style) && url.empty()) {
                        text += c;
                        ++length;
                        continue;
                    }
                    // The character that ends a run starts none.
                    finish();
                    continue;
                }
                // Example: link text "ab" at positions 10 and 11 followed by the hidden target "u"
                // gives the callback ("ab", "u", 10, 3).
                if (HasHyperlinkStyle(style)) {
                    inRun = true;
                    text.assign(1, c);
                    url.clear();
                    start = position;
                    length = 1;
                }
            }
        // A run never passes a paragraph's end, but it may span the lines inside one paragraph.
        finish();
        ++position; // the paragraph's end
    }
}

bool TRteCustomRichText::ReadHyperLinkFromXY(int x, int y, std::u32string& text, std::u32string& url) {
    TRteRTFTextInput& m = *Memo();
    text.clear();
    url.clear();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    const int ex = m.ScreenToTwip(x), ey = m.ScreenToTwip(y);
    // The engine's line lookup works in document coordinates, hence the scroll offsets.
    if (!m.FirstPar || !m.Get_Lin_from_Y(par, line, m.ScrollY + ey, ex - m.ScrollX) || !par || !line)
        return false;
    const int lx = ex - m.ScrollX;
    int column = 0;
    // Steps right while the next character starts at or left of the point, ending on the character
    // under it.
    while (column < line->Len && m.Get_lX_from_Cp(par, line, column + 1) <= lx)
        ++column;
    // A point past the line's last character, or on unstyled text, reads no link.
    if (column >= line->Len || !line->HasAttrs() ||
        !HasHyperlinkStyle(line->Attrs[std::size_t(column)].Style))
        return false;
    return InternReadHyperlink(column, par, line, text, url);
}

std::u32string TRteCustomRichText::ReadHyperLinkURL(TParagraph* par, TLine* line, int column) {
    std::u32string text, url;
    // Any invalid place, or a place on unstyled text, gives an empty result. InternReadHyperlink's
    // return value is not used.
    if (!line || column < 0 || column >= line->Len || !line->HasAttrs() ||
        !HasHyperlinkStyle(line->Attrs[std::size_t(column)].Style))
        return {};
    InternReadHyperlink(column, par, line, text, url);
    return url;
}

std::u32string TRteCustomRichText::ReadHyperLinkText(TParagraph* par, TLine* line, int column) {
    std::u32string text, url;
    if (!line || column < 0 || column >= line->Len || !line->HasAttrs() ||
        !HasHyperlinkStyle(line->Attrs[std::size_t(column)].Style))
        return {};
    InternReadHyperlink(column, par, line, text, url);
    return text;
}

void TRteCustomRichText::DoHyperLinkEvent(const std::string& text, const std::string& stamp, int lineNumber) {
    // The destructor clears the stored link start even when the base class's handler throws.
    struct TForget {
        TRteCustomRichText& E;
        ~TForget() { E.SetHyperlinkStart(nullptr, nullptr, 0); }
    } forget{*this};
    TRteCustomRtfEdit::DoHyperLinkEvent(text, stamp, lineNumber);
}

// ---- changing links ------------------------------------------------------------------------------------

void TRteCustomRichText::HyperlinkPlace(TParagraph*& par, TLine*& line, int& pos, bool& fromCursor) {
    // A stored start is used only when both its paragraph and line are set. Otherwise the cursor's
    // place is used.
    fromCursor = HyperlinkPar() == nullptr || HyperlinkLine() == nullptr;
    if (!fromCursor) {
        par = HyperlinkPar();
        line = HyperlinkLine();
        pos = HyperlinkPos();
        return;
    }
    TRteRTFTextInput& m = *Memo();
    par = m.CPPar;
    line = m.CPLine;
    pos = m.CPPos;
}

void TRteCustomRichText::ReplaceHyperlink(const std::u32string& text, const std::u32string& url,
                                          TWrtStyles add, TWrtStyles remove) {
    TRteRTFTextInput& m = *Memo();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    bool fromCursor = true;
    HyperlinkPlace(par, line, pos, fromCursor);
    // Changed is reported even when there is no place to work on.
    if (!par || !line) {
        Changed();
        return;
    }
    // The link's characters, text and target, from the place on over the paragraph's lines.
    const int offset = OffsetInPar(par, line, pos), length = ParLength(par);
    int count = 0;
    // Counts the characters that are link text or hidden, from the place to the first character
    // that is neither or to the paragraph's end.
    while (offset + count < length) {
        const TWrtStyles s = AttrAt(par, offset + count).Style;
        if (!HasHyperlinkStyle(s) && !s.Has(afsHidden))
            break;
        ++count;
    }
    // The new characters take their attributes from the old link's first character, or from the
    // current attribute when there was none.
    TAttr a = count > 0 ? AttrAt(par, offset) : m.ActAttr;
    if (count > 0)
        m.DeleteTextAt(par, offset, count);
    TAttr target = a;
    target.Style.Include(afsHidden);
    SetHyperlinkStyle(target.Style, false);
    // The target goes in first. Inserting the text at the same offset afterwards puts the text
    // directly before its target.
    m.InsertTextAt(par, offset, url, &target);
    TAttr shown = a;
    SetHyperlinkStyle(shown.Style, true);
    shown.Style.Exclude(afsHidden);
    // remove is applied before add, so a bit present in both ends up set.
    shown.Style.Bits &= ~remove.Bits;
    shown.Style.Bits |= add.Bits;
    m.InsertTextAt(par, offset, text, &shown);
    m.MarkForReformat(par);
    Refresh();
    Changed();
    if (fromCursor)
        SetHyperlinkStart(nullptr, nullptr, 0);
}

void TRteCustomRichText::ModifyThisHyperlink(const std::u32string& text, const std::u32string& url) {
    ReplaceHyperlink(text, url, TWrtStyles{}, TWrtStyles{});
}

void TRteCustomRichText::ModifyThisHyperlinkStyle(const std::u32string& text, const std::u32string& url,
                                                  TWrtStyles add, TWrtStyles remove) {
    ReplaceHyperlink(text, url, add, remove);
}

void TRteCustomRichText::ModifyThisHyperlinkStamp(const std::u32string& url) {
    TRteRTFTextInput& m = *Memo();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    bool fromCursor = true;
    HyperlinkPlace(par, line, pos, fromCursor);
    if (!par || !line) {
        Changed();
        return;
    }
    int offset = OffsetInPar(par, line, pos);
    const int length = ParLength(par);
    // Past the link text to its target.
    while (offset < length) {
        const TWrtStyles s = AttrAt(par, offset).Style;
        if (!HasHyperlinkStyle(s) || s.Has(afsHidden))
            break;
        ++offset;
    }
    int count = 0;
    // The hidden characters from there on are the old target.
    while (offset + count < length && AttrAt(par, offset + count).Style.Has(afsHidden))
        ++count;
    // The new target copies the old target's first attribute, else the character before it, else
    // the current attribute.
    TAttr a = count > 0 ? AttrAt(par, offset) : (offset > 0 ? AttrAt(par, offset - 1) : m.ActAttr);
    if (count > 0)
        m.DeleteTextAt(par, offset, count);
    a.Style.Include(afsHidden);
    SetHyperlinkStyle(a.Style, false);
    // The new target is hidden and carries no link style.
    m.InsertTextAt(par, offset, url, &a);
    m.MarkForReformat(par);
    Refresh();
    Changed();
    if (fromCursor)
        SetHyperlinkStart(nullptr, nullptr, 0);
}

bool TRteCustomRichText::ModifyHyperlink(const std::u32string& text, const std::u32string& url) {
    // Only the cursor's attribute decides whether there is a link to change.
    const bool onLink = HasHyperlinkStyle(CPAttr().Style);
    if (onLink) {
        // Clearing the stored start makes HyperlinkPlace fall back to the cursor.
        SetHyperlinkStart(nullptr, nullptr, 0);
        ModifyThisHyperlink(text, url);
    }
    // Changed is reported in both cases. The result tells whether a link was changed.
    Changed();
    return onLink;
}

bool TRteCustomRichText::ModifyHyperlinkStamp(const std::u32string& url) {
    const bool onLink = HasHyperlinkStyle(CPAttr().Style);
    if (onLink) {
        SetHyperlinkStart(nullptr, nullptr, 0);
        ModifyThisHyperlinkStamp(url);
    }
    Changed();
    return onLink;
}

bool TRteCustomRichText::ModifyHyperlinkStyle(const std::u32string& text, const std::u32string& url,
                                              TWrtStyles add, TWrtStyles remove) {
    const bool onLink = HasHyperlinkStyle(CPAttr().Style);
    if (onLink) {
        SetHyperlinkStart(nullptr, nullptr, 0);
        ModifyThisHyperlinkStyle(text, url, add, remove);
    }
    Changed();
    return onLink;
}

void TRteCustomRichText::DeleteHyperlink(bool deleteText) {
    TRteRTFTextInput& m = *Memo();
    TParagraph* par = m.CPPar;
    TLine* line = m.CPLine;
    int pos = m.CPPos;
    // Link text and hidden target characters both count as part of the link.
    auto marked = [this](TLine* l, int i) {
        if (!l || i >= l->Len || !l->HasAttrs())
            return false;
        const TWrtStyles s = l->Attrs[std::size_t(i)].Style;
        return HasHyperlinkStyle(s) || s.Has(afsHidden);
    };
    if (!par || !marked(line, pos))
        return;
    // Back to the first character of the link.
    for (;;) {
        TParagraph* p = par;
        TLine* l = line;
        int i = pos;
        // Stops at the text's start, at the paragraph's start or at the first unmarked character.
        if (!RteDecPos(p, l, i) || p != par || !marked(l, i))
            break;
        line = l;
        pos = i;
    }
    TAttr* a = nullptr;
    auto at = [&]() -> TAttr* {
        return line && pos < line->Len && line->HasAttrs() ? &line->Attrs[std::size_t(pos)] : nullptr;
    };
    // Stops at the end of the cursor's paragraph.
    auto next = [&] { return RteIncPos(par, line, pos) && par == m.CPPar && pos < line->Len; };
    // The link text loses its style (and goes when asked), its target goes.
    bool more = true;
    // The visible text loses the link style, and is marked for deletion only when deleteText is
    // set.
    while (more && (a = at()) && HasHyperlinkStyle(a->Style) && !a->Style.Has(afsHidden)) {
        SetHyperlinkStyle(a->Style, false);
        if (deleteText)
            a->Style.Include(afsDelete);
        more = next();
    }
    // Every hidden character that follows is the target and is always marked for deletion.
    while (more && (a = at()) && a->Style.Has(afsHidden)) {
        a->Style.Exclude(afsHidden);
        SetHyperlinkStyle(a->Style, false);
        a->Style.Include(afsDelete);
        more = next();
    }
    // The characters marked above are removed from the paragraph in one pass.
    DeleteMarkedCharInPar();
}

} // namespace kx
