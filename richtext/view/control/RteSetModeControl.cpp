// The attribute facade's properties and how they are applied, its tab stops, borders, numbering,
// table cells and colours.
#include "richtext/view/control/RteSetModeControl.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/control/RteCustomRichText.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// Maps each border line, in TRteBrdLine order left, right, top, bottom, to the bit in a border's
// Kind that makes that line visible.
constexpr TOneBorderType SideBit[] = {BlLeft, BlRight, BlTop, BLBottom}; // by TRteBrdLine

} // namespace

// Picks between two colour layouts: with 256 colours each colour has its own byte, and with 16
// colours two colours share a byte as nibbles.
bool TRteSetModeControl::Use256() const {
    return FEngine->Use256Colors;
}

// ---- applying ------------------------------------------------------------------------------------------

int TRteSetModeControl::EndUpdate() {
    // Extra calls keep the count at 0 instead of going negative. With two nested updates the first
    // EndUpdate returns 1 and applies nothing; the second returns 0 and applies every recorded
    // change at once.
    if (--FUpdateCount <= 0) {
        FUpdateCount = 0;
        ApplyChanges();
    }
    return FUpdateCount;
}

// Every setter records its change here. Inside BeginUpdate/EndUpdate the changes only gather;
// outside an update they are applied at once.
void TRteSetModeControl::ChangePar(TRteChangeParOneTyp change) {
    FParChanges.Include(change);
    ApplyChanges();
}

void TRteSetModeControl::ChangeChar(TAttrWhat change) {
    FCharChanges.Include(change);
    ApplyChanges();
}

void TRteSetModeControl::ApplyChanges() {
    // FApplying stops a nested call while changes are being applied, and without an engine nothing
    // is applied and the recorded changes stay.
    if (FUpdateCount > 0 || FApplying || !FEngine)
        return;
    TRteRTFTextInput& m = *FEngine;
    TValueScope<bool> applying(FApplying, true);
    // Working on copies lets TReset empty the members whatever happens below.
    const TRteChangeParTyp par = FParChanges;
    const TAttrWhatSet chars = FCharChanges;
    // Both sets are emptied, and the next updates forced, on every way out.
    struct TReset {
        TRteSetModeControl& F;
        ~TReset() {
            F.FParChanges = TRteChangeParTyp{};
            F.FCharChanges = TAttrWhatSet{};
            F.FForcePar = F.FForceChar = true;
        }
    } reset{*this};
    bool changed = false;
    if (!par.Empty()) {
        // Protecting a paragraph must not be stopped by its protection.
        TValueScope<bool> unprotected(m.IgnoreProtection, m.IgnoreProtection || par.Has(rtechParProtected));
        // FPendingPar and FBorders carry the values, and par says which of them to take.
        changed = m.ApplyParChanges(FPendingPar, FBorders, par) || changed;
    }
    if (!chars.Empty())
        changed = m.ApplyCharChanges(FPendingAttr, chars) || changed;
    // A new paragraph style with no selection also becomes the writing attribute at the cursor,
    // copied from the current paragraph.
    if (par.Has(rtechStyleNr) && !m.Selected() && m.CPPar)
        m.ActAttr = m.CPPar->Attr;
    if (changed) {
        // Changes to numbering, level or style renumber the whole text before it is reformatted,
        // moved to the top offset and repainted.
        if (par.Intersects(TRteChangeParTyp{rtechNumber, rtechNumberLevel, rtechIncNumberLevel,
                                            rtechDecNumberLevel, rtechStyleNr}))
            m.RenumberText();
        m.ReformatText(true);
        m.Set_TopOffset(nullptr);
        m.RePaint();
    }
    // Whenever anything was requested, even when the engine reported no change, the cached
    // paragraph is reread from the cursor paragraph and the control's paragraph and character
    // views are refreshed.
    if (!par.Empty() || !chars.Empty()) {
        FForcePar = FForceChar = true;
        QuickUpdate(m.CPPar, nullptr);
        ParagraphUpdate(FControl);
        CharUpdate(FControl);
        m.ShowCursor();
    }
}

// A null argument leaves the matching cache as it is.
void TRteSetModeControl::QuickUpdate(const TParagraph* par, const TAttr* attr) {
    if (par)
        FCurrPar = *par;
    if (attr)
        FCurrAttr = *attr;
}

// Every property is set inside one update, so ApplyChanges runs once, from EndUpdate. TEnd calls
// EndUpdate even if a setter throws.
void TRteSetModeControl::Assign(TRteSetModeControl& source) {
    BeginUpdate();
    struct TEnd {
        TRteSetModeControl& F;
        ~TEnd() { F.EndUpdate(); }
    } end{*this};
    SetAlign(source.GetAlign());
    SetBorderProp(source.GetBorderProp());
    SetColor(source.GetColor());
    SetBKColor(source.GetBKColor());
    SetFontName(source.GetFontName());
    SetOutlineLevel(source.GetOutlineLevel());
    SetOutlineStyle(source.GetOutlineStyle());
    SetOutlineMode(source.GetOutlineMode());
    SetSize(source.GetSize());
    SetParColor(source.GetParColor());
    SetIndentLeft(source.GetIndentLeft());
    SetIndentRight(source.GetIndentRight());
    SetIndentFirst(source.GetIndentFirst());
    SetSpaceBefore(source.GetSpaceBefore());
    SetSpaceAfter(source.GetSpaceAfter());
    SetSpaceBetween(source.GetSpaceBetween());
    SetParId(source.GetParId());
    SetMultSpaceBetween(source.GetMultSpaceBetween());
}

// ---- paragraph properties
// ----------------------------------------------------------------------------------

namespace {
// Sets or clears one property bit of a paragraph; the setters use it on the pending paragraph.
void Flag(TParagraph& p, TOneParProp bit, bool on) {
    if (on)
        p.Props.Include(bit);
    else
        p.Props.Exclude(bit);
}
} // namespace

// Twips are stored in 16 bits, so these indent and spacing values must stay within -32768..32767.
void TRteSetModeControl::SetIndentLeft(int twips) {
    FPendingPar.IndentLeft = std::int16_t(twips);
    ChangePar(rtechIndentLeft);
}
void TRteSetModeControl::SetIndentRight(int twips) {
    FPendingPar.IndentRight = std::int16_t(twips);
    ChangePar(rtechIndentRight);
}
void TRteSetModeControl::SetIndentFirst(int twips) {
    FPendingPar.IndentFirst = std::int16_t(twips);
    ChangePar(rtechIndentFirst);
}
void TRteSetModeControl::SetSpaceBefore(int twips) {
    FPendingPar.SpaceBefore = std::int16_t(twips);
    ChangePar(rtechSpaceBefore);
}
void TRteSetModeControl::SetSpaceAfter(int twips) {
    FPendingPar.SpaceAfter = std::int16_t(twips);
    ChangePar(rtechSpaceAfter);
}
void TRteSetModeControl::SetSpaceBetween(int twips) {
    FPendingPar.SpaceBetween = std::int16_t(twips);
    ChangePar(rtechSpaceBetween);
}
void TRteSetModeControl::SetMultSpaceBetween(bool on) {
    Flag(FPendingPar, paprMultSpacing, on);
    ChangePar(rtechMultSpaceBetween);
}
void TRteSetModeControl::SetAlign(TParAlign align) {
    FPendingPar.Align = align;
    ChangePar(rtechAlign);
}

// Vertical alignment exists only for table cells, and other paragraphs read as top. When both
// flags are set, center wins.
TParVertAlign TRteSetModeControl::GetVertAlign() const {
    if (!FCurrPar.Props.Has(paprIsTable))
        return paralVertTop;
    if (FCurrPar.Props.Has(paprVertAlCenter))
        return paralVertCenter;
    return FCurrPar.Props.Has(paprVertAlBottom) ? paralVertBottom : paralVertTop;
}

// Top clears both flags, and each other choice sets exactly one of them.
void TRteSetModeControl::SetVertAlign(TParVertAlign align) {
    Flag(FPendingPar, paprVertAlCenter, align == paralVertCenter);
    Flag(FPendingPar, paprVertAlBottom, align == paralVertBottom);
    ChangePar(rtechVertAlign);
}

// A 16-colour paragraph colour sits in the high nibble, so a stored 0x50 reads as 5.
int TRteSetModeControl::GetParColor() const {
    return Use256() ? FCurrPar.Color : FCurrPar.Color >> 4;
}
void TRteSetModeControl::SetParColor(int colour) {
    // In 16-colour mode colour 5 is stored as 0x50. Only the low nibble is kept, so 0x15 also
    // gives 0x50.
    FPendingPar.Color = std::uint8_t(Use256() ? colour : (colour & 0x0F) << 4);
    ChangePar(rtechColor);
}
void TRteSetModeControl::SetParShading(int percent) {
    // Percentages are held to 0..255: 300 gives 255 and -5 gives 0.
    FPendingPar.Shading = std::uint8_t(std::clamp(percent, 0, 255));
    ChangePar(rtechShading);
}
void TRteSetModeControl::SetParId(std::uint32_t id) {
    FPendingPar.ParID = id;
    ChangePar(rtechParID);
}

std::string TRteSetModeControl::GetStyleName() const {
    // Style 0 means no style and reads as an empty name, as does having no control.
    if (!FControl || FCurrPar.Style == 0)
        return {};
    return FControl->GetStyleNameForNr(FCurrPar.Style);
}
void TRteSetModeControl::SetStyleName(const std::string& name) {
    // An empty name, or no control to look the name up, sets style 0.
    FPendingPar.Style = name.empty() || !FControl ? 0 : FControl->GetStyleNrForName(name);
    ChangePar(rtechStyleNr);
}

void TRteSetModeControl::SetParProtect(bool on) {
    Flag(FPendingPar, parIsProtected, on);
    ChangePar(rtechParProtected);
}
void TRteSetModeControl::SetParKeep(bool on) {
    Flag(FPendingPar, paprKeep, on);
    ChangePar(rtechParKeep);
}
void TRteSetModeControl::SetParKeepNext(bool on) {
    Flag(FPendingPar, paprKeepN, on);
    ChangePar(rtechParKeepN);
}
// No pending value is needed, because the command itself says hide or show.
void TRteSetModeControl::HidePar(bool hide) {
    ChangePar(hide ? rtechHide : rtechUnHide);
}
void TRteSetModeControl::SetNoWordWrapInPar(bool on) {
    Flag(FPendingPar, paprNoWordWrap, on);
    ChangePar(rtechParWW);
}
void TRteSetModeControl::SetOutlineLevel(int level) {
    // Only the low nibble of the level is replaced; the high nibble comes from the current
    // paragraph. For example, current 0x23 with level 5 gives 0x25.
    FPendingPar.NumberLevel = std::uint8_t((FCurrPar.NumberLevel & 0xF0) | (level & 0x0F));
    ChangePar(rtechNumberLevel);
}
// These move the level relative to each paragraph's own, so no value is stored.
void TRteSetModeControl::IncOutlineLevel() {
    ChangePar(rtechIncNumberLevel);
}
void TRteSetModeControl::DecOutlineLevel() {
    ChangePar(rtechDecNumberLevel);
}
void TRteSetModeControl::SetOutlineMode(bool on) {
    ChangePar(on ? rtechSetOutline : rtechDelOutline);
}
void TRteSetModeControl::SetCurrNumberStyle(int style) {
    FPendingPar.NumberStyle = std::uint8_t(style);
    ChangePar(rtechNumber);
}
void TRteSetModeControl::SetLineWidth(int width) {
    // Widths are held to 0..255.
    FPendingPar.Border.Width = std::uint8_t(std::clamp(width, 0, 255));
    ChangePar(rtechBrdWidth);
}
void TRteSetModeControl::SetLineStyle(TBorderTypes style) {
    FPendingPar.Border.Kind = style;
    ChangePar(rtechBrdStyle);
}

// All four side colours are marked as changed with bit 1 of Changes. Border style and width are
// recorded with the lines, so one apply takes the whole record.
void TRteSetModeControl::SetBorderProp(const TParBorder& border) {
    FPendingPar.Border = border;
    // The record's colours, side by side, as the border array gives them to the engine.
    const bool all = Use256();
    // In 16-colour mode ColorLeft packs left in its low nibble and right in its high one, and
    // ColorTop packs top and bottom the same way: ColorLeft 0x52 gives left 2 and right 5.
    const int colours[4] = {
        all ? border.ColorLeft : border.ColorLeft & 0x0F, all ? border.ColorRight : border.ColorLeft >> 4,
        all ? border.ColorTop : border.ColorTop & 0x0F, all ? border.ColorBottom : border.ColorTop >> 4};
    // FillBorders loads the visibility of the current paragraph's lines first, and this record
    // leaves that visibility as it is.
    FillBorders();
    for (int side = brdLeft; side <= brdBottom; ++side) {
        FBorders[std::size_t(side)].Color = colours[side];
        FBorders[std::size_t(side)].Changes |= 1;
    }
    FParChanges.Include(rtechBrdStyle);
    FParChanges.Include(rtechBrdWidth);
    ChangePar(rtechBrdLines);
}

// The per-side table is built once from the current paragraph, with its change bits cleared. Later
// calls reuse it while FBordersValid stays set, so edits made by the line setters are kept.
void TRteSetModeControl::FillBorders() {
    if (FBordersValid)
        return;
    const TParBorder& b = FCurrPar.Border;
    const bool all = Use256();
    const int colours[4] = {all ? b.ColorLeft : b.ColorLeft & 0x0F, all ? b.ColorRight : b.ColorLeft >> 4,
                            all ? b.ColorTop : b.ColorTop & 0x0F, all ? b.ColorBottom : b.ColorTop >> 4};
    for (int side = brdLeft; side <= brdBottom; ++side) {
        TRteBrdLineOption& o = FBorders[std::size_t(side)];
        o.Color = colours[side];
        o.Visible = b.Kind.Has(SideBit[side]);
        o.Changes = 0;
    }
    FBordersValid = true;
}

bool TRteSetModeControl::GetLineVisible(TRteBrdLine line) {
    FillBorders();
    return FBorders[std::size_t(line)].Visible;
}
void TRteSetModeControl::SetLineVisible(TRteBrdLine line, bool visible) {
    FillBorders();
    FBorders[std::size_t(line)].Visible = visible;
    // Bit 2 of Changes marks a visibility change; bit 1 marks a colour change, as in SetLineColor.
    FBorders[std::size_t(line)].Changes |= 2;
    ChangePar(rtechBrdLinesVisible);
}
int TRteSetModeControl::GetLineColor(TRteBrdLine line) {
    FillBorders();
    return FBorders[std::size_t(line)].Color;
}
void TRteSetModeControl::SetLineColor(TRteBrdLine line, int colour) {
    FillBorders();
    FBorders[std::size_t(line)].Color = colour;
    FBorders[std::size_t(line)].Changes |= 1;
    ChangePar(rtechBrdLines);
}

// ---- character properties --------------------------------------------------------------------------------

int TRteSetModeControl::GetFontNr() const {
    // The character getters read the engine's current attribute, not the pending one, so they show
    // what was last applied.
    return FEngine->ActAttr.Font;
}
void TRteSetModeControl::SetFontNr(int font) {
    // Out-of-range numbers are clamped: -1 becomes 0, and RteUsableFonts becomes RteUsableFonts -
    // 1.
    FPendingAttr.Font = std::uint8_t(std::clamp(font, 0, RteUsableFonts - 1));
    ChangeChar(awFontNr);
}
std::string TRteSetModeControl::GetFontName() const {
    const int font = FEngine->ActAttr.Font;
    // A number beyond the usable fonts reads as an empty name.
    return font < RteUsableFonts ? FEngine->Header()->FontNames[std::size_t(font)] : std::string();
}
void TRteSetModeControl::SetFontName(const std::string& name) {
    // The name is added to the header with charset -1, and the returned number goes through
    // SetFontNr's clamping.
    SetFontNr(FEngine->Header()->AddFontNameCharset(name, -1));
}
int TRteSetModeControl::GetSize() const {
    const int size = FEngine->ActAttr.Size;
    // Size 0 reads as DefaultFontSize.
    return size == 0 ? DefaultFontSize : size;
}
void TRteSetModeControl::SetSize(int size) {
    FPendingAttr.Size = std::uint8_t(std::clamp(size, 0, 255));
    ChangeChar(awFontSize);
}
void TRteSetModeControl::IncSize(int n) {
    // Size carries the step here; the command makes it an increase, or in DecSize a decrease,
    // instead of a new size.
    FPendingAttr.Size = std::uint8_t(std::clamp(n, 0, 255));
    ChangeChar(awFontIncSize);
}
void TRteSetModeControl::DecSize(int n) {
    FPendingAttr.Size = std::uint8_t(std::clamp(n, 0, 255));
    ChangeChar(awFontDecSize);
}
int TRteSetModeControl::GetColor() const {
    const int c = FEngine->ActAttr.TextColorNo;
    return Use256() ? c : c & 0x0F;
}
void TRteSetModeControl::SetColor(int colour) {
    // In 16-colour mode the pending background nibble is kept: pending 0x3A with colour 5 gives
    // 0x35.
    if (Use256())
        FPendingAttr.TextColorNo = std::uint8_t(colour);
    else
        FPendingAttr.TextColorNo = std::uint8_t((FPendingAttr.TextColorNo & 0xF0) | (colour & 0x0F));
    ChangeChar(awFontColor);
}
int TRteSetModeControl::GetBKColor() const {
    const TAttr& a = FEngine->ActAttr;
    // With 16 colours the background is the high nibble of the text-colour byte.
    return Use256() ? a.BKColorNo : a.TextColorNo >> 4;
}
void TRteSetModeControl::SetBKColor(int colour) {
    if (Use256())
        FPendingAttr.BKColorNo = std::uint8_t(colour);
    else
        FPendingAttr.TextColorNo = std::uint8_t((FPendingAttr.TextColorNo & 0x0F) | ((colour & 0x0F) << 4));
    ChangeChar(awFontBKColor);
}
TWrtStyles TRteSetModeControl::GetStyle() const {
    return FEngine->ActAttr.Style;
}
void TRteSetModeControl::SetStyle(TWrtStyles style) {
    // The three style setters share one field, and the command decides whether the set replaces,
    // adds to or subtracts from the styles.
    FPendingAttr.Style = style;
    ChangeChar(awFontStyleReplace);
}
void TRteSetModeControl::AddStyle(TWrtStyles style) {
    FPendingAttr.Style = style;
    ChangeChar(awFontStyleAdd);
}
void TRteSetModeControl::DeleteStyle(TWrtStyles style) {
    FPendingAttr.Style = style;
    ChangeChar(awFontStyleSub);
}
void TRteSetModeControl::SetFontStyle(TFontStyles styles) {
    // Only bold, italic, underline and strike-out are carried over; any other font style is
    // dropped.
    TWrtStyles s;
    if (styles & fsBold)
        s.Include(afsBold);
    if (styles & fsItalic)
        s.Include(afsItalic);
    if (styles & fsUnderline)
        s.Include(afsUnderline);
    if (styles & fsStrikeOut)
        s.Include(afsStrikeOut);
    FPendingAttr.Style = s;
    ChangeChar(awSetStandardFontStyle);
}
void TRteSetModeControl::SetFontCharset(const std::string& name, int charset) {
    TTextHeader& h = *FEngine->Header();
    // The name is added with the charset, and the charset is then set on the font number that
    // comes back.
    h.SetFontCharset(h.AddFontNameCharset(name, charset), charset);
}

// ---- tab stops
// ----------------------------------------------------------------------------------------------

void TRteSetModeControl::FillTabs() {
    // The list of the paragraph's tab slots is rebuilt only after ApplyTabs clears FTabsValid.
    if (FTabsValid)
        return;
    const TTextHeader& h = *FEngine->Header();
    FTabCount = 0;
    // Slots are taken in the header's TabOrder and kept when they are in range, have a nonzero
    // position and are set in the paragraph's Tabs mask. FTabs[0] is then the first such slot in
    // that order.
    for (int i = 0; i < RteTabSlots; ++i) {
        const int slot = h.TabOrder[std::size_t(i)];
        if (slot >= 0 && slot < RteTabSlots && h.TabPos[std::size_t(slot)] != 0 &&
            (FCurrPar.Tabs & TabBit(slot)))
            FTabs[std::size_t(FTabCount++)] = slot;
    }
    FTabsValid = true;
}

int TRteSetModeControl::GetTabCount() {
    FillTabs();
    return FTabCount;
}
int TRteSetModeControl::GetTabPosition(int n) {
    FillTabs();
    // Tabs are counted from 1, so 0 or a number past the count reads as position 0.
    if (n < 1 || n > FTabCount)
        return 0;
    return FEngine->Header()->TabPos[std::size_t(FTabs[std::size_t(n - 1)])];
}
TTabKind TRteSetModeControl::GetTabKind(int n) {
    FillTabs();
    // A number out of range reads as tkAll.
    if (n < 1 || n > FTabCount)
        return tkAll;
    return FEngine->Header()->TabKinds[std::size_t(FTabs[std::size_t(n - 1)])];
}

void TRteSetModeControl::ApplyTabs(bool remove, bool always) {
    TRteRTFTextInput& m = *FEngine;
    // The header's TabSet mask names the slots to set or remove. An empty mask skips the engine
    // call unless always is given.
    if (always || m.Header()->TabSet != 0)
        m.Set_ParTabs(m.Header()->TabSet, remove);
    // The cached paragraph is then reread and the tab list rebuilt, so the getters see the new
    // stops.
    FForcePar = true;
    FTabsValid = false;
    QuickUpdate(m.CPPar, nullptr);
    FillTabs();
}

void TRteSetModeControl::AddTab(int position, TTabKind kind) {
    // tkAll is never stored as a kind; it becomes a left tab.
    FEngine->Header()->AddTab(position, kind == tkAll ? tkLeft : kind);
    ApplyTabs(false, false);
}

void TRteSetModeControl::DeleteTab(int position, TTabKind kind) {
    TTextHeader& h = *FEngine->Header();
    const int slot = h.FindTab(position, kind);
    // When no tab is found TabSet is 0, so ApplyTabs skips the engine call.
    h.TabSet = slot >= 0 ? TabBit(slot) : 0;
    ApplyTabs(true, false);
}

void TRteSetModeControl::ClearAllTabs() {
    // With always set, the removal runs whatever value AllTabs leaves in TabSet.
    FEngine->Header()->AllTabs();
    ApplyTabs(true, true);
}

// ---- numbering
// ------------------------------------------------------------------------------------------------

int TRteSetModeControl::AddNumberStyle(TRteNumberStyle type, const std::string& textBefore,
                                       const std::string& textAfter, int font, int indent) {
    // The font is held to 0..255 and the indent kept in 16 bits. The result is the number that the
    // engine's style list gives the record.
    TRteNumberStyleRec r;
    r.Style = type;
    r.Font = std::uint8_t(std::clamp(font, 0, 255));
    r.Indent = std::int16_t(indent);
    RteSetNumberText(r.TextB, textBefore.c_str());
    RteSetNumberText(r.TextA, textAfter.c_str());
    return FEngine->NumberStyles->AddStyle(r);
}

void TRteSetModeControl::SetNumberStyle(TRteNumberStyle type, const std::string& textBefore,
                                        const std::string& textAfter, int font, int indent) {
    // Indent 0 takes the engine's MergeCommandIndent without its sign, so -360 gives 360.
    if (indent == 0)
        indent = std::abs(FEngine->MergeCommandIndent);
    FPendingPar.NumberStyle = std::uint8_t(AddNumberStyle(type, textBefore, textAfter, font, indent));
    ChangePar(rtechNumber);
}

void TRteSetModeControl::SetOutlineStyle(TRteNumberStyle style) {
    // rte_none clears the numbering with style 0 and creates no style record.
    if (style == rte_none) {
        FPendingPar.NumberStyle = 0;
        ChangePar(rtechNumber);
        return;
    }
    std::string before, after;
    int font = 0;
    // A bullet is BulletChar, encoded as UTF-8, placed before the number in BulletFont, which is
    // added to the header. The letter styles get a closing parenthesis after the number, and all
    // others a full stop.
    if (style == rte_bullet) {
        before = Utf32ToUtf8(std::u32string(1, BulletChar));
        font = FEngine->Header()->AddFontName(BulletFont);
    } else if (style == rte_lg_a || style == rte_a) {
        after = ")";
    } else {
        after = ".";
    }
    SetNumberStyle(style, before, after, font, 0);
}

TRteNumberStyle TRteSetModeControl::GetOutlineStyle() const {
    if (FCurrPar.NumberStyle == 0)
        return rte_none;
    // Number 0 means no numbering; any other number reads the style type from the engine's list
    // record.
    return TRteNumberStyle(FEngine->NumberStyles->FindStyle(FCurrPar.NumberStyle)->Style);
}

TRteNumberStyleRec TRteSetModeControl::GetNumberStyle(int n) const {
    return *FEngine->NumberStyles->FindStyle(n);
}

TRteNumberStyleRec TRteSetModeControl::GetOutlineStyles(int level) const {
    // Levels are clamped to 1..9, so 0 reads level 1 and 12 reads level 9.
    return FEngine->OutlineStyles[std::size_t(std::clamp(level, 1, 9))];
}

// ---- tables
// ---------------------------------------------------------------------------------------------------

namespace {
const TParObjectTable* CellOf(const TRteRTFTextInput& m) {
    // Only a paragraph marked as a table yields a cell object. Otherwise the result is null, and
    // the getters return an empty string or 0.
    return m.CPPar && m.CPPar->Props.Has(paprIsTable) ? TRteRTFText::FindParObjectTable(m.CPPar) : nullptr;
}
} // namespace

std::string TRteSetModeControl::GetCellName() const {
    const TParObjectTable* c = CellOf(*FEngine);
    return c ? c->CellName : std::string();
}
void TRteSetModeControl::SetCellName(const std::string& name) {
    // The flag chooses which of name, command and format the engine takes, and the other arguments
    // are left empty.
    FEngine->Set_CellProp(name, std::string(), 0, TRteSetCellProp{rtescSetName});
}
std::string TRteSetModeControl::GetCellCommand() const {
    const TParObjectTable* c = CellOf(*FEngine);
    return c ? c->CellCommand : std::string();
}
void TRteSetModeControl::SetCellCommand(const std::string& command) {
    FEngine->Set_CellProp(std::string(), command, 0, TRteSetCellProp{rtescSetCom});
}
std::uint32_t TRteSetModeControl::GetCellFormat() const {
    const TParObjectTable* c = CellOf(*FEngine);
    return c ? c->CellFormat : 0;
}
void TRteSetModeControl::SetCellFormat(std::uint32_t format) {
    FEngine->Set_CellProp(std::string(), std::string(), format, TRteSetCellProp{rtescSetFormat});
}
void TRteSetModeControl::SetTableLeftRight(int left, int right) {
    FEngine->Set_TableLeftRight(false, left, right);
}

bool TRteSetModeControl::GetTableLeftRight(int& left, int& right) const {
    // Both outputs are zeroed first, so a false result leaves them at 0.
    left = right = 0;
    const TParObjectTable* c = CellOf(*FEngine);
    TRteTableDefData data{};
    std::string name;
    // This fails when the cursor is not in a cell, when the cell has table number 0, or when the
    // table list has no entry for that number.
    if (!c || c->TableNumber == 0 || !FEngine->TableList->Get(name, data.data(), c->TableNumber))
        return false;
    left = data[TblLeft];
    right = data[TblRight];
    return true;
}

void TRteSetModeControl::MergeTable(const std::string& name, int left, int right) {
    FEngine->Set_SameTableForCells(name, left, right);
}

void TRteSetModeControl::SetCellBorders(TThreeState left, TThreeState top, TThreeState right,
                                        TThreeState bottom, TThreeState inner) {
    FEngine->SetCellBorders(left, top, right, bottom, inner);
}

bool TRteSetModeControl::SplitTable() {
    TRteRTFTextInput& m = *FEngine;
    TParagraph* p = m.CPPar;
    // Returns false when the cursor is not in a table.
    if (!p || !p->Props.Has(paprIsTable))
        return false;
    // Steps back to the first cell of the row; the loop below then moves forward over the cells
    // joined by paprIsLeftPar.
    while (p->Props.Has(paprIsRightPar) && p->Prev)
        p = p->Prev;
    // Every bordered cell of the row gets its bottom line.
    for (;;) {
        // Only cells with enabled borders and a top line get the bottom line.
        if (p->Border.Kind.Has(BlEnabled) && p->Border.Kind.Has(BlTop)) {
            p->Border.Kind.Include(BLBottom);
            p->Props.Include(paprMustReformat);
        }
        if (!p->Props.Has(paprIsLeftPar) || !p->Next)
            break;
        p = p->Next;
    }
    // Returns false on the last row, and the bottom lines added above stay.
    if (!p->Next || !p->Next->Props.Has(paprIsTable))
        return false;
    // An empty paragraph without borders between the row and the rest of the table.
    {
        // NoBorderInherit is raised while the paragraph is made.
        TValueScope<bool> noBorder(m.NoBorderInherit, true);
        m.NewParagraph(p, 8);
    }
    p->Props = TParPropSet{paprMustReformat};
    p->Border = TParBorder{};
    p->Tabs = 0;
    // The cursor is put at the start of p's first line.
    m.CPPar = p;
    m.CPLine = p->FirstLine;
    m.CPPos = 0;
    // Without a control the view is not refreshed here.
    if (FControl)
        FControl->Refresh();
    return true;
}

// ---- whole text and colours
// --------------------------------------------------------------------------------

void TRteSetModeControl::ClearAttributes(int font, int size, int styleNumber) {
    TRteRTFTextInput& m = *FEngine;
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        // A negative style number clears every paragraph; otherwise only paragraphs of that style
        // are cleared. Every paragraph is marked for reformatting either way.
        if (styleNumber < 0 || p->Style == styleNumber) {
            for (TLine* l = p->FirstLine; l; l = l->Next)
                for (int i = 0; i < l->Len && l->HasAttrs(); ++i) {
                    TAttr& a = l->Attrs[std::size_t(i)];
                    // Font and size take the given values, while styles, colours and the
                    // paragraph's formatting below go back to zero or left alignment.
                    a.Font = std::uint8_t(font);
                    a.Size = std::uint8_t(size);
                    a.Style = TWrtStyles{};
                    a.TextColorNo = 0;
                    a.BKColorNo = 0;
                }
            p->IndentFirst = p->IndentLeft = p->IndentRight = 0;
            p->SpaceBefore = p->SpaceAfter = p->SpaceBetween = 0;
            p->Border = TParBorder{};
            p->Color = 0;
            p->Shading = 0;
            p->NumberStyle = 0;
            p->NumberLevel = 0;
            p->Align = paralLeft;
        }
        p->Props.Include(paprMustReformat);
    }
}

TColor TRteSetModeControl::NrToColor(int index) const {
    return FEngine->GetColorTable(index);
}

int TRteSetModeControl::ColorToNr(TColor colour, bool fail) {
    int index = -1;
    // Returns -1 when no table colour matches, unless fail is set, in which case EInvalidRteColor
    // is thrown.
    if (!FEngine->Header()->FindMatchingColor(colour, FEngine->Use256Colors, false, index) && fail)
        throw EInvalidRteColor(RteString(56534));
    return index;
}

} // namespace kx
