// The editor control's property surface: the settings it stores or hands on to the engine, the
// special text attributes, and the writing attribute that the next typed character takes.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/services/RteRtfStrings.h"
#include "richtext/model/store/Caret.h"
#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/view/editor/RteEditWindow.h"

#include "platform/core/StringList.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Metafile.h"

#include <algorithm>

namespace kx {

// ---- stored and forwarded settings --------------------------------------------------------------------

void TRteCustomRtfEdit::SetWYSIWYGMode(bool on) {
    // The control's flag is stored before the early return, so it always takes the new value even
    // when the engine already matches and no relayout follows.
    FWYSIWYG = on;
    TRteRTFTextInput& m = *Memo();
    if (m.WYSIWYG == on)
        return;
    m.WYSIWYG = on;
    // The control's ReformatAll returns without work while an update bracket is open or no window
    // exists, so the new measuring may only take effect later; if it throws, the control and the
    // engine fall back to false together and stay in agreement.
    try {
        ReformatAll();
    } catch (...) {
        // The printer's metrics could not be had: the view measures on the screen.
        FWYSIWYG = false;
        m.WYSIWYG = false;
    }
}

void TRteCustomRtfEdit::SetNoBlockMarking(bool on) {
    // Only the change from blocking marks back to allowing them clears the selection, to position
    // 0 with length 0; every other change just stores the flag on both sides.
    if (FNoBlockMarking && !on)
        Memo()->SetSelPosLen(0, 0);
    FNoBlockMarking = on;
    Memo()->NoBlockMarking = on;
}

TCaret* TRteCustomRtfEdit::Caret() const {
    return Memo()->Caret();
}

// The caret is made with each window; the setting outlives the window and applies to the next.
void TRteCustomRtfEdit::SetCaretDisabled(bool on) {
    FCaretDisabled = on;
    // The caret exists only while there is a window; CreateWnd and WMSetFocus read FCaretDisabled
    // again for the next one.
    if (TCaret* c = Caret())
        c->SetDisabled(on);
}

void TRteCustomRtfEdit::SetUse256Colors(bool on) {
    Use256Colors = on;
    Memo()->Use256Colors = on;
}

void TRteCustomRtfEdit::SetViewOptions(TRteViewOptions options) {
    TRteRTFTextInput& m = *Memo();
    // Showing or hiding invisible text is the only option compared here, because it changes what
    // is laid out; any other option change only repaints.
    const bool invisibleChanged =
        options.Has(rteShowInvisibleText) != m.ViewOptions.Has(rteShowInvisibleText);
    m.ViewOptions = options;
    if (invisibleChanged)
        ReformatAll();
    Repaint();
}

void TRteCustomRtfEdit::SetDBCSMode(TRteDBCSMode mode) {
    FDBCSMode = mode;
    // A mode without rtedb_Enabled reaches the engine as a default-constructed set, so none of its
    // other flags take effect there, while FDBCSMode keeps the full value.
    TRteDBCSMode d;
    if (mode.Has(rtedb_Enabled)) {
        d = mode;
    }
    Memo()->DBCSMode = d;
    ReformatAll();
    Repaint();
}

void TRteCustomRtfEdit::SetMaxLength(int n) {
    // Negative limits become 0, and UpdateEditBoxMode lets the engine work out its edit box
    // behaviour again from the new limit.
    Memo()->MaxLength = std::max(n, 0);
    Memo()->UpdateEditBoxMode();
}

void TRteCustomRtfEdit::SetMaxParMustLength(int n) {
    Memo()->MaxParMustLength = std::max(n, 0);
    Memo()->UpdateEditBoxMode();
}

void TRteCustomRtfEdit::SetMaxLineLength(int n) {
    // An unchanged limit returns before the full relayout and repaint.
    n = std::max(n, 0);
    if (n == Memo()->MaxLineChars)
        return;
    Memo()->MaxLineChars = n;
    ReformatAll();
    Repaint();
}

void TRteCustomRtfEdit::SetHideInsertpoints(bool on) {
    if (on == Memo()->HideInsertpoints)
        return;
    Memo()->HideInsertpoints = on;
    // The insert-point style is handed to MarkTextWithAttr before Refresh, the same pairing
    // CharAttrChanged uses when a reformat is wanted.
    Memo()->MarkTextWithAttr(TWrtStyles{afsIsInsertpoint});
    Refresh();
}

void TRteCustomRtfEdit::SetHideAutomatic(bool on) {
    if (on == Memo()->HideAutomatic)
        return;
    Memo()->HideAutomatic = on;
    Memo()->MarkTextWithAttr(TWrtStyles{afsAutomatic});
    Refresh();
}

void TRteCustomRtfEdit::SetBookmarkLabels(const TStringList& labels) {
    Memo()->BookmarkLabels->Assign(labels);
}

void TRteCustomRtfEdit::SetTextFont(TRteFont& font) {
    Memo()->TextFont().Assign(font);
}

void TRteCustomRtfEdit::SetLines(TStrings& lines) {
    // When Changing() refuses, the lines stay as they are.
    if (!Changing())
        return;
    FLines->Assign(lines);
}

TColor TRteCustomRtfEdit::Color() const {
    return Memo()->BackgroundColor;
}

void TRteCustomRtfEdit::SetColor(TColor color) {
    Memo()->BackgroundColor = color;
    Repaint();
}

void TRteCustomRtfEdit::SetColorDesktop(TColor color) {
    Memo()->DeskColor = color;
    Repaint();
}

void TRteCustomRtfEdit::SetVisible(bool on) {
    FVisible = on;
    // At design time NoOutput is left alone; otherwise output is on only when visible, with a
    // handle and no screen lock, e.g. visible with FLockCount 1 still gives NoOutput true.
    if (!Designing())
        Memo()->NoOutput = !on || !HandleAllocated() || FLockCount > 0;
    if (FWindow)
        FWindow->setVisible(on && FParentWidget);
}

void TRteCustomRtfEdit::SetBackgroundImage(const TPicture* picture) {
    // A metafile picture throws before anything changes; a null picture clears the image instead
    // of assigning it.
    if (picture && dynamic_cast<const TMetafile*>(picture->Graphic()))
        throw Exception("Please use only bitmaps");
    if (!picture) {
        ClearBackgroundImage();
        return;
    }
    // Assign copies into the control's picture; BackgroundChange then rebuilds the engine's bitmap
    // from it through UpdateBackground.
    Background()->Assign(*picture);
    BackgroundChange(Background());
}

void TRteCustomRtfEdit::SetBackgroundScrolling(bool on) {
    FBackgroundScrolling = on;
    Memo()->BackgroundScrolling = on;
    Repaint();
}

void TRteCustomRtfEdit::SetSpecialAttr(TCharacterAttr* target, const TCharacterAttr& source) {
    // A null target (no engine attribute) and assigning an attribute to itself are both skipped.
    if (target && target != &source)
        target->Assign(source);
}
// Each of these setters copies into the attribute object its getter returns, so the engine's
// object is kept and only its values change.
void TRteCustomRtfEdit::SetInsertPointAttr(const TCharacterAttr& a) {
    SetSpecialAttr(InsertPointAttr(), a);
}
void TRteCustomRtfEdit::SetHiddenTextAttr(const TCharacterAttr& a) {
    SetSpecialAttr(HiddenTextAttr(), a);
}
void TRteCustomRtfEdit::SetAutomaticTextAttr(const TCharacterAttr& a) {
    SetSpecialAttr(AutomaticTextAttr(), a);
}
void TRteCustomRtfEdit::SetHyperlinkTextAttr(const TCharacterAttr& a) {
    SetSpecialAttr(HyperlinkTextAttr(), a);
}
void TRteCustomRtfEdit::SetProtectedTextAttr(const TCharacterAttr& a) {
    SetSpecialAttr(ProtectedTextAttr(), a);
}
void TRteCustomRtfEdit::SetBookmarkTextAttr(const TCharacterAttr& a) {
    SetSpecialAttr(BookmarkTextAttr(), a);
}
void TRteCustomRtfEdit::SetFieldObjectTextAttr(const TCharacterAttr& a) {
    SetSpecialAttr(FieldObjectTextAttr(), a);
}

void TRteCustomRtfEdit::CharAttrChanged(TWrtStyles style, bool reformat) {
    // Without a handle nothing happens; with reformat the text carrying the style is marked and
    // refreshed, otherwise a repaint is enough.
    if (!HandleAllocated())
        return;
    if (reformat) {
        Memo()->MarkTextWithAttr(style);
        Refresh();
    } else {
        Repaint();
    }
}

// ---- the writing attribute -----------------------------------------------------------------------------

namespace {

// The attribute the cursor stands in, and whether it came from a footnote, insert point or object.
bool AttrAtCursor(TRteRTFTextInput& m, TAttr& result, bool keepBeforeBlanks) {
    TParagraph* par = m.CPPar;
    TLine* line = m.CPLine;
    // CPPos is clamped into 0..Len so every index below stays inside the line.
    const int pos = std::clamp(m.CPPos, 0, int(line->Len));
    const TLine* src = nullptr;
    int index = 0;
    // On an empty line the attribute comes from the last character of the nearest earlier
    // non-empty line in the same paragraph.
    if (line->Len == 0) {
        const TLine* l = line->Prev;
        while (l && l->Len == 0)
            l = l->Prev;
        if (l) {
            src = l;
            index = l->Len - 1;
        } else if (par->Attr.Size != 0) {
            result = par->Attr;
            return false;
        } else {
            // Otherwise earlier paragraphs are searched from their last line backwards; the break
            // leaves the inner loop and the set src ends the outer one.
            for (TParagraph* p = par->Prev; p && !src; p = p->Prev)
                for (TLine* k = m.Get_LastLine(p); k; k = k->Prev)
                    if (k->Len > 0 && k->HasAttrs()) {
                        src = k;
                        index = k->Len - 1;
                        break;
                    }
            if (!src) {
                result = par->Attr;
                return false;
            }
        }
    } else {
        src = line;
        // The character before the cursor is used, or the first one at pos 0; e.g. in "ab cd" with
        // pos 3, index 2 is a blank, so unless blanks keep their attribute index becomes 3 and 'c'
        // is used.
        index = pos > 0 ? pos - 1 : 0;
        const char32_t c = line->Chars[std::size_t(index)];
        if ((c == U'\t' || c == U' ') && pos < line->Len && !keepBeforeBlanks)
            index = pos;
    }
    // A line without an attribute array leaves result as passed in; GetCharAttr passes a copy of
    // ActAttr, so ActAttr then stays as it was.
    if (!src->HasAttrs())
        return false;
    result = src->Attrs[std::size_t(index)];
    const TWrtStyles s = result.Style;
    // True tells GetCharAttr to clear ObjectNo when writing marks are stripped.
    return s.Has(afsIsFootnote) || s.Has(afsIsInsertpoint) || s.Has(afsIsObject);
}

} // namespace

void TRteCustomRtfEdit::GetCharAttr() {
    TRteRTFTextInput& m = *Memo();
    // Skipped inside an update bracket, under the engine's update lock or without a cursor;
    // SetFastMode calls it again when the outermost bracket closes.
    if (FUpdateCount > 0 || m.UpdateLock || !m.CPPar || !m.CPLine)
        return;
    TAttr& act = m.ActAttr;
    // Plain text skips the lookup and only gets the three marks at the end removed.
    if (m.IsRich()) {
        TAttr a = act;
        const bool referenced = AttrAtCursor(m, a, KeepAttrBeforeBlanks);
        const TProtectProps pp = m.ProtectedProp;
        // When the protection properties ask for it, the matching protected-family styles are
        // dropped before the attribute becomes global and active.
        if (pp.Has(ppDontUseAttrOfProtected)) {
            if (pp.Has(ppProtected))
                a.Style.Exclude(afsProtected);
            if (pp.Has(ppIsInsertpoint))
                a.Style.Exclude(afsIsInsertpoint);
            if (pp.Has(ppAutomatic))
                a.Style.Exclude(afsAutomatic);
            if (pp.Has(ppHidden))
                a.Style.Exclude(afsHidden);
        }
        if (m.Canvas())
            m.SetGlobalVar(a);
        act = a;
        // The hook sees the active attribute before the writing marks below are stripped.
        if (AttrUpdateHook)
            AttrUpdateHook();
        if (!KeepWritingMarks) {
            for (TOneWrtStyle s : {afsAutomatic, afsIsInsertpoint, afsIsFootnote, afsIsObject})
                act.Style.Exclude(s);
            // The hidden style is dropped only when a hidden-text attribute exists and reports
            // Hidden().
            if (m.HiddenTextAttr && m.HiddenTextAttr->Hidden())
                act.Style.Exclude(afsHidden);
            if (pp.Has(ppProtected))
                act.Style.Exclude(afsProtected);
            if (referenced)
                act.ObjectNo = 0;
            // At the very end of the document (last line, last paragraph, cursor at or past its
            // end) the bookmark style is dropped as well.
            if (!m.CPLine->Next && !m.CPPar->Next && m.CPPos >= m.CPLine->Len)
                act.Style.Exclude(afsBookmark);
        }
    }
    // These three marks are removed in both rich and plain mode.
    act.Style.Exclude(afsMisSpelled);
    act.Style.Exclude(afsHyphen);
    act.Style.Exclude(afsWasChecked);
}

void TRteCustomRtfEdit::UpdateFontValues() {
    TRteRTFTextInput& m = *Memo();
    const TTextHeader& h = *m.Header();
    const TAttr& a = m.ActAttr;
    // In 16-colour mode only the low four bits count, e.g. TextColorNo 0x2B gives colour 11.
    const int colour = Use256Colors ? a.TextColorNo : (a.TextColorNo & 0x0F);
    TRteFont& f = *FFont;
    // Colour number 0 means the window text colour; any other number is looked up in the colour
    // table.
    f.SetColor(colour == 0 ? rteClWindowText : m.GetColorTable(colour));
    // A font number outside the usable range keeps the font's current name.
    if (a.Font < RteUsableFonts)
        f.SetName(h.FontNames[a.Font]);
    // Size 0 falls back to DefaultFontSize.
    f.SetSize(a.Size ? a.Size : DefaultFontSize);
    TWrtStyles s;
    for (TOneWrtStyle x : {afsBold, afsItalic, afsUnderline, afsStrikeOut})
        if (a.Style.Has(x))
            s.Include(x);
    f.SetStyle(s);
}

void TRteCustomRtfEdit::ApplyFont(TRteFont& font) {
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    TTextHeader& h = *m.Header();
    TAttr a = m.ActAttr;
    const std::string name = font.GetName();
    // A name of a single blank leaves the font number as it is; otherwise the header gives the
    // number for this name and charset.
    if (name != " ")
        a.Font = std::uint8_t(h.AddFontNameCharset(name, font.Charset));
    // Sizes are capped at 255 to fit the byte; zero or negative sizes keep the current one.
    if (font.GetSize() > 0)
        a.Size = std::uint8_t(std::min(font.GetSize(), 255));
    const TWrtStyles fs = font.GetStyle();
    // The four styles are replaced from the font, set or cleared, matching awFontStyleReplace
    // below.
    for (TOneWrtStyle x : {afsBold, afsItalic, afsUnderline, afsStrikeOut}) {
        if (fs.Has(x))
            a.Style.Include(x);
        else
            a.Style.Exclude(x);
    }
    int index = 0;
    const TColor c = font.GetColor();
    // No match, or RteNoColor, keeps the colour; in 16-colour mode the high four bits are kept,
    // e.g. 0x2B with index 5 gives 0x25.
    if (c != RteNoColor && h.FindMatchingColor(c, Use256Colors, false, index))
        a.TextColorNo = std::uint8_t(Use256Colors ? index : ((a.TextColorNo & 0xF0) | (index & 0x0F)));
    m.SetActAttr(a, TAttrWhatSet{awFontNr, awFontSize, awFontStyleReplace, awFontColor});
    Changed();
}

int TRteCustomRtfEdit::GetACharset() const {
    return Memo()->TextFont().Charset;
}

int TRteCustomRtfEdit::GetCurrCharset() const {
    const TRteRTFTextInput& m = *Memo();
    const int font = m.ActAttr.Font;
    // Font numbers outside the slot range report charset 0.
    return font < RteFontSlots ? m.Header()->FontCharsets[std::size_t(font)] : 0;
}

void TRteCustomRtfEdit::WMInputLangChange(int charset) {
    TRteRTFTextInput& m = *Memo();
    if (m.EditOptions.Has(rteDeactivateCharsetSwitching))
        return;
    // The text font's charset always follows; with a handle the active font is renumbered under
    // the same name with the new charset, and an empty name keeps its number.
    m.TextFont().Charset = charset;
    if (HandleAllocated()) {
        TTextHeader& h = *m.Header();
        const int font = m.ActAttr.Font;
        const std::string name = font < RteUsableFonts ? h.FontNames[std::size_t(font)] : std::string();
        if (!name.empty())
            m.ActAttr.Font = std::uint8_t(h.AddFontNameCharset(name, charset));
    }
}

} // namespace kx
