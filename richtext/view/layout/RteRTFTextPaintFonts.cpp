// Character attributes become fonts: the canvas's font, brush and pen for an attribute, the cache of
// measured fonts, attribute changes of the selection, and the colour table.
#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx {

namespace {

// The style bits that make a font of their own in the cache. Underline, strike-out, hidden, RTF
// code, delete, user-defined, misspelled, object, hyphen and was-checked share the entry of the
// same font without them.
constexpr std::uint32_t RteFontCacheStyleMask = 0xCFF081FFu;

// Counts font selections of all engines of the process, for the least-recently-used choice. It is
// 64 bits wide, so that a server that runs for years never wraps it.
std::uint64_t RteFontCacheUseCounter = 0;

// Packs the entry's red, green and blue bytes with RGB; the entry's Used flag plays no part in the
// colour.
TColor EntryColor(const TRteColorEntry& e) {
    return RGB(e.Red, e.Green, e.Blue);
}

// A three-state override of a style.
void ApplyThreeState(TThreeState state, TFontStyles& styles, TFontStyle style) {
    // Only tsTRUE sets the bit and only tsFALSE clears it; tsIgnore or any other value leaves
    // styles as they were.
    if (state == tsTRUE)
        styles = TFontStyles(styles | style);
    else if (state == tsFALSE)
        styles = TFontStyles(styles & ~style);
}

} // namespace

// ---- special styles and the canvas -----------------------------------------------------------------

TCharacterAttr* TRteRTFTextPaint::GetSpecialTextStyle(const TAttr& attr) const {
    const TWrtStyles s = attr.Style;
    TCharacterAttr* style = nullptr;
    // The checks run in a fixed order, so an attribute with several of these bits gets the first
    // match: hidden wins over insert point, which wins over hyperlink, and so on. The field-object
    // style applies only when no bit matched and a field object is being measured.
    if (s.Has(afsHidden))
        style = HiddenTextAttr.get();
    else if (s.Has(afsIsInsertpoint))
        style = InsertPointAttr.get();
    else if (s.Has(afsHyperLink))
        style = HyperlinkTextAttr.get();
    else if (s.Has(afsAutomatic))
        style = AutomaticTextAttr.get();
    else if (s.Has(afsProtected))
        style = ProtectedTextAttr.get();
    else if (s.Has(afsBookmark))
        style = BookmarkTextAttr.get();
    else if (MeasuringFieldObject)
        style = FieldObjectTextAttr.get();
    // When only a line is painted, a special style that does not opt in to printout is dropped,
    // and the text keeps its plain attributes.
    if (style && PaintMode.Has(prOnlyPaintLine) && !style->AlsoUseForPrintout())
        return nullptr;
    return style;
}

// Puts the attribute's font, colours, brush and pen on the canvas and records the derived flags in
// CanvasAttrState. A null attr means ActAttr; a null par turns off both the hot style and the
// merge-command size.
void TRteRTFTextPaint::SetCanvasAttr(TAttr* attr, TParagraph* par) {
    // These flags are reset before the canvas check, so they never carry over from the previous
    // attribute, even when there is no canvas.
    CanvasAttrState.SpecialBackground = false;
    CanvasAttrState.HotUnderline = false;
    if (!FCanvas)
        return;
    // The canvas font is about to change, so no cache entry owns it any more; SetGlobalVar and
    // MeasureFont set the entry again afterwards.
    FCanvasFontEntry = -1;
    if (TwipsMode)
        SetThisViewPort(false);
    // a is a reference, so the repair below writes into the caller's attribute or into ActAttr
    // itself.
    TAttr& a = attr ? *attr : ActAttr;
    TCanvas& c = *FCanvas;
    TTextHeader& h = *Header();
    const bool merge =
        par && (par->Props.Has(paprIsMergeCommandStart) || par->Props.Has(paprIsMergeCommandEnd));
    // Number text is measured with no special style at all.
    TCharacterAttr* special = MeasuringNumberText ? nullptr : GetSpecialTextStyle(a);
    // The hot style needs the hot paragraph, a special style whose hot style is active and the
    // afsHotStyle bit, all at once.
    const bool hot =
        special && par && par == HotPar && special->HotStyleIsActive() && a.Style.Has(afsHotStyle);
    // Black text keeps the window's text colour on screen, but stays black on paper.
    const bool paper = Printing || PaintMode.Has(prOnlyPaintLine) || ForeignCanvas;

    // Colours are set before the font index is checked, so even an attribute that is about to be
    // repaired gets its colours on the canvas.
    const TColor fontColor = SetCanvasColors(a, special, hot, paper);

    // The repaired attribute is not put on the canvas in this call; the canvas keeps its previous
    // font name and height.
    if (a.Font >= RteFontSlots) {
        // A font index beyond the table: the attribute is repaired to the plain default.
        a.Font = 0;
        a.Size = 10;
        a.TextColorNo = 0;
        a.BKColorNo = 0;
        a.Style = TWrtStyles{};
        return;
    }

    const std::string& name = h.FontNames[a.Font];
    const int charset = h.FontCharsets[a.Font];
    // The name and charset are only set when they differ. A negative charset in the table means
    // unknown: it accepts any canvas charset and, when set, becomes DEFAULT_CHARSET.
    if (CompareTextIgnoreCase(c.Font.Name(), name) != 0 || (charset >= 0 && charset != c.Font.Charset())) {
        c.Font.SetName(name);
        c.Font.SetCharset(TFontCharset(charset >= 0 ? charset : DEFAULT_CHARSET));
    }

    // The pen starts as the text colour; SetCanvasStyles may replace it with the misspelled or
    // underline colour.
    TColor pen = fontColor;
    const int size = SetCanvasStyles(a, special, hot, paper, merge, pen);
    const bool super = CanvasAttrState.SuperScript, sub = CanvasAttrState.SubScript;

    // Points become device units: size times resolution over 72. For 12 pt at 96 pixels per inch,
    // MulDiv(12, 96, 72) = 16; a superscript makes that 16 * 2 / 3 = 10, and Resizing 150 then
    // gives 15.
    int height = MulDiv(size, TwipsMode ? LayoutRes : h.YPixelsPerInch, 72);
    if ((super || sub) && height > 1)
        height = height * 2 / 3;
    if (Resizing != 100)
        height = MulDiv(height, Resizing, 100);
    // A one-time height is used once and reset to 0, so only this call sees it. Otherwise the
    // height is stored negated and only written when it differs.
    if (OneTimeFontHeight != 0) {
        c.Font.SetHeight(OneTimeFontHeight);
        OneTimeFontHeight = 0;
    } else if (c.Font.Height() != -height) {
        c.Font.SetHeight(-height);
    }
    // FontPixelSize records the computed height even when the one-time height replaced it on the
    // canvas.
    CanvasAttrState.FontPixelSize = height;

    // The highlighted object's font colour overrides every colour chosen above; object number 0
    // never matches.
    if (HighlightedObjectNo != 0 && HighlightedObjectNo == a.ObjectNo)
        c.Font.SetColor(HighlightFieldColor);
    c.Pen.SetColor(pen);
    CanvasAttrState.UnderlineColor = pen;
    // The reference canvas gets the same font, so that measurements on it match what is painted.
    if (FReferenceCanvas)
        FReferenceCanvas->Font.Assign(c.Font);
}

// The text colour (returned) and the brush of the character's background.
TColor TRteRTFTextPaint::SetCanvasColors(const TAttr& a, TCharacterAttr* special, bool hot, bool paper) {
    TCanvas& c = *FCanvas;
    TTextHeader& h = *Header();
    // In 16-colour mode the low four bits pick the text colour: colour byte 0x2B gives text index
    // 11 and, below, background index 2.
    const int textIndex = Use256Colors ? a.TextColorNo : (a.TextColorNo & 0x0F);
    // The entry is marked as used as soon as an attribute puts it on the canvas.
    h.ColorTable[std::size_t(textIndex)].Used = 1;
    TColor fontColor = EntryColor(h.ColorTable[std::size_t(textIndex)]);
    // Only entry 0, and only when it is black, becomes the window's text colour, and only on
    // screen.
    if (textIndex == 0 && fontColor == clBlack && !paper)
        fontColor = rteClWindowText;
    if (special) {
        if (hot && special->UseHotTextColor())
            fontColor = special->HotTextColor();
        else if (special->UseTextColor())
            fontColor = special->TextColor();
    }
    c.Font.SetColor(fontColor);

    // In 16-colour mode the background is the high four bits of the colour byte.
    const int backIndex = Use256Colors ? a.BKColorNo : (a.TextColorNo >> 4);
    // Background index 0 means no background of its own: painting on paper or of a single line
    // leaves the brush clear, otherwise the view's colour is used, or white with
    // prIgnoreDefaultBKColor.
    if (backIndex != 0) {
        h.ColorTable[std::size_t(backIndex)].Used = 1;
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(EntryColor(h.ColorTable[std::size_t(backIndex)]));
    } else if (PaintMode.Has(prUsePaper) || PaintMode.Has(prOnlyPaintLine)) {
        c.Brush.SetStyle(bsClear);
    } else {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(PaintMode.Has(prIgnoreDefaultBKColor) ? clWhite : Color());
    }
    // A special background replaces any of the above and is flagged in CanvasAttrState, so the
    // caller can tell it from the text's own.
    if (special) {
        const bool useHot = hot && special->UseHotBackgroundColor();
        if (useHot || special->UseBackgroundColor()) {
            c.Brush.SetStyle(bsSolid);
            c.Brush.SetColor(useHot ? special->HotBackgroundColor() : special->BackgroundColor());
            CanvasAttrState.SpecialBackground = true;
        }
    }
    return fontColor;
}

// The font styles, underline, super- and subscript (into CanvasAttrState) and the pen of the
// underline; the font size in points.
int TRteRTFTextPaint::SetCanvasStyles(const TAttr& a, TCharacterAttr* special, bool hot, bool paper,
                                      bool merge, TColor& pen) {
    TCanvas& c = *FCanvas;
    // Underline is never put into the font's style: it is reported through CanvasAttrState and
    // drawn with the pen's colour.
    TFontStyles styles = 0;
    bool underline = false, doubleUnderline = false, super = false, sub = false;
    int size;
    CanvasAttrState.MisSpelled = false;
    // Merge-command paragraphs get MergeCommandFontSize and no styles; every underline and script
    // flag stays false.
    if (merge) {
        size = MergeCommandFontSize;
    } else {
        const TWrtStyles s = a.Style;
        if (s.Has(afsBold))
            styles |= fsBold;
        if (s.Has(afsItalic))
            styles |= fsItalic;
        if (s.Has(afsStrikeOut))
            styles |= fsStrikeOut;
        underline = s.Has(afsUnderline);
        // A footnote counts as superscript, and superscript wins over subscript.
        super = s.Has(afsIsFootnote) || s.Has(afsSuper);
        sub = !super && s.Has(afsSub);
        // The misspelled mark is only shown on screen; on paper the pen keeps the text colour.
        if (s.Has(afsMisSpelled) && !paper) {
            CanvasAttrState.MisSpelled = true;
            pen = rteMisspelledTextColor;
        }
        if (special) {
            ApplyThreeState(special->Bold(), styles, fsBold);
            ApplyThreeState(special->Italic(), styles, fsItalic);
            ApplyThreeState(special->StrikeOut(), styles, fsStrikeOut);
            // The hot style has its own underline setting, read instead of the normal one.
            const TThreeState u = hot ? special->HotUnderline() : special->Underline();
            if (u == tsTRUE)
                underline = true;
            else if (u == tsFALSE)
                underline = false;
            // HotUnderline is set only when the hot underline is explicitly on, not when it was
            // inherited from the attribute.
            CanvasAttrState.HotUnderline = hot && u == tsTRUE;
            // Double underline needs underline in the end, whatever the special style says.
            doubleUnderline = underline && special->DoubleUnderline();
            if (special->SuperScript() != tsIgnore)
                super = special->SuperScript() == tsTRUE;
            if (special->SubScript() != tsIgnore)
                sub = special->SubScript() == tsTRUE;
            // A special style may turn both scripts on; superscript is kept.
            if (super && sub)
                sub = false;
            if (hot && special->UseHotUnderlineColor())
                pen = special->HotUnderlineColor();
            else if (special->UseUnderlineColor())
                pen = special->UnderlineColor();
        }
        // Size 0 means the view's default size.
        size = a.Size != 0 ? a.Size : DefaultFontSize;
    }
    c.Font.SetStyle(styles);
    CanvasAttrState.Underline = underline;
    CanvasAttrState.DoubleUnderline = doubleUnderline;
    CanvasAttrState.SuperScript = super;
    CanvasAttrState.SubScript = sub;
    return size;
}

// ---- the font cache --------------------------------------------------------------------------------

TRteRTFTextPaint::TMeasureDevice TRteRTFTextPaint::MeasureDevice() const {
    // Order matters: a reference canvas always wins; without WYSIWYG or a printer handle the
    // canvas measures itself; a printer canvas with a handle measures at the canvas's resolution,
    // otherwise at its own.
    if (FReferenceCanvas)
        return TMeasureDevice::Reference;
    if (!WYSIWYG || !RtePrinterHDC)
        return TMeasureDevice::Canvas;
    return FRtePrinterCanvasHasHandle ? TMeasureDevice::Printer : TMeasureDevice::PrinterScaled;
}

// Puts the canvas font on the printer's reference canvas: at the canvas's resolution, or scaled to
// the printer's own resolution.
TCanvas* TRteRTFTextPaint::PrepareMeasureCanvas(TMeasureDevice device) {
    switch (device) {
    case TMeasureDevice::Reference:
        return FReferenceCanvas;
    case TMeasureDevice::Canvas:
        return FCanvas;
    case TMeasureDevice::Printer: {
        TCanvas* p = RtePrinterCanvas();
        // The resolution is set before Assign, so the height copied from the canvas font keeps its
        // meaning on the printer canvas.
        p->Font.SetPixelsPerInch(FCanvas->Font.PixelsPerInch());
        p->Font.Assign(FCanvas->Font);
        return p;
    }
    case TMeasureDevice::PrinterScaled: {
        TCanvas* p = RtePrinterCanvas();
        const TFont& f = FCanvas->Font;
        p->Font.SetPixelsPerInch(PrinterCanvasPY);
        p->Font.SetName(f.Name());
        // Only bold and italic are carried over; they are the styles that change widths.
        p->Font.SetStyle(TFontStyles(f.Style() & (fsBold | fsItalic)));
        p->Font.SetCharset(f.Charset());
        // The height is scaled to the printer: -16 at 96 pixels per inch with a 600 pixel printer
        // gives MulDiv(-16, 600, 96) = -100. The max keeps a zero resolution from dividing by
        // zero.
        p->Font.SetHeight(MulDiv(f.Height(), PrinterCanvasPY, std::max(Header()->YPixelsPerInch, 1)));
        return p;
    }
    }
    return FCanvas;
}

// Fills widths[0] to widths[last - first], in the canvas's pixels; the caller provides that many
// entries. It returns false only when there is no canvas to measure on.
bool TRteRTFTextPaint::MeasureWidths(char32_t first, char32_t last, int* widths) {
    const TMeasureDevice device = MeasureDevice();
    TCanvas* canvas = PrepareMeasureCanvas(device);
    if (!canvas)
        return false;
    TRteTextMeasure& m = TextMeasure();
    // For 0 to 255 the count is 256.
    const int count = int(last - first + 1);
    const int xres = Header()->XPixelsPerInch;
    bool ok = m.GetCharWidth(*canvas, first, last, widths);
    if (!ok) {
        // One character at a time; the NUL character has no width.
        for (int i = 0; i < count; ++i) {
            const char32_t ch = first + char32_t(i);
            widths[i] = ch == 0 ? 0 : m.TextWidth(*canvas, std::u32string_view(&ch, 1));
            // Printer widths are brought back to the canvas's resolution plus one: 50 printer
            // pixels at 600 with 96 on screen give MulDiv(50, 96, 600) + 1 = 9.
            if (device == TMeasureDevice::PrinterScaled)
                widths[i] = MulDiv(widths[i], xres, std::max(PrinterCanvasPX, 1)) + 1;
        }
        return true;
    }
    // Reference widths are scaled by the width factor, which applies only when it is positive and
    // not 1: 10 with factor 1.2 becomes 12.
    if (device == TMeasureDevice::Reference && FReferenceWidthFactor > 0 && FReferenceWidthFactor != 1.0)
        for (int i = 0; i < count; ++i)
            widths[i] = int(Round(widths[i] * FReferenceWidthFactor));
    if (device == TMeasureDevice::PrinterScaled)
        for (int i = 0; i < count; ++i)
            widths[i] = MulDiv(widths[i], xres, std::max(PrinterCanvasPX, 1));
    return true;
}

// Asks the measure canvas which charset the font maps to when DEFAULT_CHARSET is requested, and
// stores it in the header so that later measurements skip the probe.
void TRteRTFTextPaint::ProbeCharset(int font) {
    TTextHeader& h = *Header();
    TCanvas& c = *FCanvas;
    c.Font.SetName(h.FontNames[std::size_t(font)]);
    c.Font.SetHeight(10);
    c.Font.SetStyle(0);
    c.Font.SetCharset(DEFAULT_CHARSET);
    TEXTMETRIC tm;
    if (TextMeasure().GetTextMetrics(c, tm))
        h.SetFontCharset(font, tm.tmCharSet);
    // The next SetCanvasAttr sets the font's name again.
    c.Font.SetName("Arial");
}

// Fills cache slot with the attribute's charset, widths, line height and base. It leaves the
// attribute's font on the canvas and records the slot as its owner; attr.Font % RteFontSlots keeps
// the index inside the tables.
void TRteRTFTextPaint::MeasureFont(int slot, const TAttr& attr) {
    TRteFontCacheEntry& e = FontCacheAt(slot);
    TTextHeader& h = *Header();
    // The charset is probed once per font: a negative entry means not probed yet, and a font with
    // no name is not probed.
    if (h.FontCharsets[attr.Font % RteFontSlots] < 0 && !h.FontNames[attr.Font % RteFontSlots].empty())
        ProbeCharset(attr.Font % RteFontSlots);
    e.Charset = h.FontCharsets[attr.Font % RteFontSlots];

    // A copy, because SetCanvasAttr may repair the attribute it gets.
    TAttr a = attr;
    SetCanvasAttr(&a, nullptr);
    // The list grows to the whole cache's size at once, so later slots index it directly.
    if (std::size_t(slot) >= FEntryFonts.size())
        FEntryFonts.resize(std::size_t(FontCacheCount()));
    FEntryFonts[std::size_t(slot)] = FCanvas->Font;
    FCanvasFontEntry = slot;

    int widths[256] = {};
    MeasureWidths(0, 255, widths);
    std::copy(std::begin(widths), std::end(widths), e.Widths);
    // Entry 256 repeats entry 255, so FontCharWidth's table lookup, which takes codes up to 256,
    // never reads an unset width.
    e.Widths[256] = e.Widths[255];

    const TMeasureDevice device = MeasureDevice();
    TEXTMETRIC tm;
    int height = 0, base = 0;
    // The metrics come from the same device as the widths, so height and widths share one scale.
    const bool haveMetrics = TextMeasure().GetTextMetrics(*PrepareMeasureCanvas(device), tm);
    // The metafile case returns before the event and the other adjustments below: with an "A" 11
    // wide, the line height is 11 and the base 11 * 2 / 5 = 4.
    if (!haveMetrics && device == TMeasureDevice::Canvas && DeviceTechnology == DT_METAFILE) {
        // A metafile canvas that cannot tell its font's metrics: they are estimated from "A".
        e.LineHeight = e.Widths[int('A')];
        e.Base = e.LineHeight * 2 / 5;
        e.Widths[128] = e.Widths[67];
        return;
    }
    switch (device) {
    case TMeasureDevice::Reference: {
        // Only the reference device leaves external leading out of the base.
        const double factor = FReferenceHeightFactor > 0 ? FReferenceHeightFactor : 1.0;
        height = int(Round((tm.tmHeight + tm.tmExternalLeading) * factor));
        base = int(Round(tm.tmAscent * factor));
        break;
    }
    case TMeasureDevice::PrinterScaled: {
        const int py = std::max(PrinterCanvasPY, 1);
        // Printer metrics are scaled back to the screen: 100 printer pixels at 600 with 96 on
        // screen give 16.
        height = MulDiv(tm.tmHeight + tm.tmExternalLeading, h.YPixelsPerInch, py);
        base = MulDiv(tm.tmAscent + tm.tmExternalLeading, h.YPixelsPerInch, py);
        break;
    }
    default:
        height = tm.tmHeight + tm.tmExternalLeading;
        base = tm.tmAscent + tm.tmExternalLeading;
        break;
    }
    if (ViewOptions.Has(rteUseAbsoluteFontHeight)) {
        // 120 percent of the point size, whatever the font's own metrics.
        const int size = attr.Size != 0 ? attr.Size : DefaultFontSize;
        // Size × 24 / 1440 inches is 1.2 × size / 72: 10 pt at 96 pixels per inch gives
        // MulDiv(240, 96, 1440) = 16. The base keeps the font's value.
        height = MulDiv(size * 24, h.YPixelsPerInch, 1440);
    }
    if (attr.Style.Has(afsItalic))
        e.Widths[39] = e.Widths[39] * 5 / 4;
    e.Widths[160] = e.Widths[32];
    // The event may change the height, base, widths and charset; a changed charset is written back
    // to the header, so the next probe check finds it known.
    if (OnMeasureFont) {
        int charset = e.Charset;
        OnMeasureFont(this, h.FontNames[attr.Font % RteFontSlots], charset, height, base, e.Widths, tm);
        if (charset != e.Charset) {
            e.Charset = charset;
            h.SetFontCharset(attr.Font % RteFontSlots, charset);
        }
    }
    e.LineHeight = height;
    e.Base = base;
    // Entry 128 is set after the event, so it replaces whatever the event put there.
    e.Widths[128] = e.Widths[67];
}

// Makes the cache entry for the attribute current: the current entry is tried first, then every
// used entry; on a miss a free slot or the least recently used one is filled and measured.
void TRteRTFTextPaint::SetGlobalVar(const TAttr& attr) {
    TAttr a = attr;
    // Attributes that differ only in bits outside the mask share one entry, since they draw with
    // the same font.
    const std::uint32_t key = a.Style.Bits & RteFontCacheStyleMask;
    // The counter grows on every call, hits included, so LastUse orders the entries by their
    // latest selection.
    const std::uint64_t use = ++RteFontCacheUseCounter;
    const int resolution = Header()->XPixelsPerInch;
    auto matches = [&](const TRteFontCacheEntry& e) {
        return e.Font == a.Font && e.Size == a.Size && e.StyleKey == key && e.Resolution == resolution &&
               !e.Modified;
    };

    int found = -1;
    if (FontCacheUsed > 0 && matches(FontCacheEntry())) {
        found = FontCacheCurrent;
    } else {
        int leastUsed = 0;
        std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
        // On ties the first entry with the lowest LastUse goes; a match ends the scan, and
        // leastUsed is then not needed.
        for (int i = 0; i < FontCacheUsed; ++i) {
            const TRteFontCacheEntry& e = FontCacheAt(i);
            if (matches(e)) {
                found = i;
                break;
            }
            if (e.LastUse < least) {
                least = e.LastUse;
                leastUsed = i;
            }
        }
        if (found < 0) {
            int slot;
            if (FontCacheUsed < FontCacheCount())
                slot = FontCacheUsed++;
            else
                slot = leastUsed; // the cache is full: the least recently used entry goes
            FontCacheCurrent = slot;
            TRteFontCacheEntry& e = FontCacheAt(slot);
            // The slot starts from a fresh entry; without a canvas its widths and heights stay at
            // their fresh values.
            e = TRteFontCacheEntry{};
            e.Font = a.Font;
            e.Size = a.Size;
            e.StyleKey = key;
            e.Resolution = resolution;
            e.LastUse = use;
            if (FCanvas)
                MeasureFont(slot, a);
            ApplyMeasureCharEvent(e, a);
            // The new entry returns here, as MeasureFont has already put the font on the canvas.
            return;
        }
    }
    FontCacheCurrent = found;
    FontCacheAt(found).LastUse = use;
    // A hit still sets the canvas, as it may hold another entry's font.
    SetCanvasAttr(&a, nullptr);
    if (FCanvas)
        FCanvasFontEntry = found;
    ApplyMeasureCharEvent(FontCacheAt(found), a);
}

// The handler must set ignore to false for its factors to apply: heightMul 1.5 turns a line height
// of 16 into 24. Only widths 0 to 255 are scaled.
void TRteRTFTextPaint::ApplyMeasureCharEvent(TRteFontCacheEntry& e, const TAttr& a) {
    if (!OnMeasureChar)
        return;
    bool ignore = true;
    double widthMul = 1.0, heightMul = 1.0;
    OnMeasureChar(Owner(), ignore, widthMul, heightMul, a);
    if (ignore)
        return;
    e.LineHeight = int(Round(e.LineHeight * heightMul));
    e.Base = int(Round(e.Base * heightMul));
    if (widthMul != 1.0)
        for (int i = 0; i < 256; ++i)
            e.Widths[i] = int(Round(e.Widths[i] * widthMul));
    e.Modified = true;
}

// Codes below 257 come from the table; larger ones are measured once per entry and kept in
// WideWidths. Without a canvas or any entry the width of entry 32 is returned and not kept.
int TRteRTFTextPaint::FontCharWidth(char32_t c) {
    TRteFontCacheEntry& e = FontCacheEntry();
    if (c < 257)
        return e.Widths[c];
    if (auto it = e.WideWidths.find(c); it != e.WideWidths.end())
        return it->second;
    // A code point beyond the table is measured once, in the entry's own font.
    if (!FCanvas || FontCacheUsed == 0)
        return e.Widths[32];
    int width = e.Widths[32];
    // When another entry's font is on the canvas, this entry's font is put there for the
    // measurement and the canvas font is restored afterwards.
    if (FCanvasFontEntry == FontCacheCurrent) {
        MeasureWidths(c, c, &width);
    } else if (std::size_t(FontCacheCurrent) < FEntryFonts.size()) {
        const TFont saved = FCanvas->Font;
        FCanvas->Font = FEntryFonts[std::size_t(FontCacheCurrent)];
        MeasureWidths(c, c, &width);
        FCanvas->Font = saved;
    }
    // The width is kept even when no measurement was possible, so such a code keeps the width of
    // entry 32 until the cache is cleared.
    e.WideWidths.emplace(c, width);
    return width;
}

void TRteRTFTextPaint::ClearFontCache() {
    TRteRTFText::ClearFontCache();
    // The entry fonts and the canvas owner go too, so no slot refers to a font of the old cache.
    FEntryFonts.clear();
    FCanvasFontEntry = -1;
}

// ---- attribute changes -----------------------------------------------------------------------------

void TRteRTFTextPaint::ApplyParts(TLine* line, TAttr& attr, TAttrWhatSet parts, const TAttr& src,
                                  const char32_t* ch) {
    // The store's change set has the bits of the parts up to the style removal.
    SetThisAttr(line, attr, int(parts.Bits & 0x07FF), src, ch);
    // Width and height are not part of SetThisAttr's bits and are copied here.
    if (parts.Has(awWidth))
        attr.Width = src.Width;
    if (parts.Has(awHeight))
        attr.Height = src.Height;
}

void TRteRTFTextPaint::SetCharAttr(TLine* line, int index, const TAttr& attr, TAttrWhatSet parts) {
    // The index is checked against the line's capacity, not its length; without attributes on the
    // line the change goes to ActAttr.
    if (line && line->HasAttrs() && index >= 0 && index < line->Capacity)
        ApplyParts(line, line->Attrs[std::size_t(index)], parts, attr, &line->Chars[std::size_t(index)]);
    else
        ApplyParts(nullptr, ActAttr, parts, attr, nullptr);
}

// A cell selection changes every selected paragraph; a text selection changes the characters
// between its ends; without either only ActAttr changes. Paragraphs marked paprNoRTF are skipped
// in cell selections and get no undo step in text selections.
void TRteRTFTextPaint::SetActAttr(const TAttr& attr, TAttrWhatSet parts) {
    if (SelCellCount > 0) {
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            if (!p->Props.Has(paprIsSelected) || p->Props.Has(paprNoRTF))
                continue;
            // Each paragraph's old text is saved for undo before its first change.
            UndoBufferSaveTo(p, rteuReplaceParText, rteutChangeAttributes);
            for (TLine* l = p->FirstLine; l; l = l->Next)
                for (int i = 0; i < l->Len; ++i)
                    SetCharAttr(l, i, attr, parts);
            // An empty paragraph takes the change in its own attribute, which typing there then
            // uses.
            if (p->FirstLine && !p->FirstLine->Next && p->FirstLine->Len == 0)
                ApplyParts(nullptr, p->Attr, parts, attr, nullptr);
            p->Props.Include(paprMustReformat);
        }
        ApplyParts(nullptr, ActAttr, parts, attr, nullptr);
        ReformatText(true);
        RePaint();
        CheckCursor();
        ShowCursor();
        return;
    }

    if (SelPar1 && SelPar2 && SelLine2 && SelLine2->HasAttrs()) {
        // From the selection's start to its other end, in text order.
        TParagraph* par = SelReversed ? SelPar2 : SelPar1;
        TLine* line = SelReversed ? SelLine2 : SelLine1;
        int pos = SelReversed ? SelPos2 : SelPos1;
        TParagraph* endPar = SelReversed ? SelPar1 : SelPar2;
        TLine* endLine = SelReversed ? SelLine1 : SelLine2;
        const int endPos = SelReversed ? SelPos1 : SelPos2;
        TParagraph* saved = nullptr;
        while (par && line) {
            if (par != saved) {
                saved = par;
                if (!par->Props.Has(paprNoRTF)) {
                    UndoBufferSaveTo(par, rteuReplaceParText, rteutChangeAttributes);
                    par->Props.Include(paprMustReformat);
                }
            }
            const bool last = line == endLine;
            // The end line stops at endPos, clamped to the line's length: endPos 7 on a line of
            // length 5 gives 5.
            const int to = std::min<int>(last ? endPos : line->Len, line->Len);
            for (int i = std::clamp(pos, 0, int(line->Len)); i < to; ++i)
                SetCharAttr(line, i, attr, parts);
            if (last)
                break;
            pos = 0;
            if (line->Next) {
                line = line->Next;
            } else {
                // A paragraph whose last line was passed before the end line also takes the change
                // in its own attribute.
                ApplyParts(nullptr, par->Attr, parts, attr, nullptr);
                if (par == endPar)
                    break;
                par = par->Next;
                line = par ? par->FirstLine : nullptr;
            }
        }
        ApplyParts(nullptr, ActAttr, parts, attr, nullptr);
        ReformatText(true);
        RePaint();
        CheckCursor();
        ShowCursor();
    } else {
        ApplyParts(nullptr, ActAttr, parts, attr, nullptr);
    }

    // With the cursor in an empty paragraph, that paragraph takes the new current attribute.
    if (CPPar && CPPar->FirstLine && !CPPar->FirstLine->Next && CPPar->FirstLine->Len == 0)
        CPPar->Attr = ActAttr;
    TestNowTextSize();
    if (PaintMode.Has(prWait) || LayoutSuspended)
        return;
    c_update();
    // The font cache is moved to the new attribute before plain text is broken again, because
    // plain text has a single font.
    SetGlobalVar(ActAttr);
    if (!IsRich())
        ReformatAll();
    UpdateGUI(3);
    if (!IsRich())
        RePaint();
}

// Adds or removes style bits in the selection or current attribute; an empty style replaces all
// style bits. AttrLock ignores every call.
void TRteRTFTextPaint::TextStyle(TWrtStyles style, bool on) {
    if (AttrLock)
        return;
    // The hook fires once for each change of cursor paragraph, not on every call.
    if (CPPar != FLastTextStylePar) {
        FLastTextStylePar = CPPar;
        if (ParChangeHook)
            ParChangeHook();
    }
    TAttr a;
    a.Style = style;
    if (style.Empty())
        SetActAttr(a, TAttrWhatSet{awFontStyleReplace});
    else
        SetActAttr(a, TAttrWhatSet{on ? awFontStyleAdd : awFontStyleSub});
    Set_TopOffset(nullptr);
    // The cursor's x is recomputed, as the new style changes the widths before it.
    if (CPPar && CPLine)
        CursorX = Get_X_from_Cp(CPPar, CPLine, CPPos);
    RePaint();
    ShowCursor();
}

void TRteRTFTextPaint::SetColorTable(int index, TColor color) {
    // Only entries 0 to 254 can be set; ColorToRGB turns a system colour into its current RGB
    // value first.
    if (index < 0 || index > 254)
        return;
    const TColor rgb = ColorToRGB(color);
    TRteColorEntry& e = Header()->ColorTable[std::size_t(index)];
    e.Red = std::uint8_t(GetRValue(rgb));
    e.Green = std::uint8_t(GetGValue(rgb));
    e.Blue = std::uint8_t(GetBValue(rgb));
}

TColor TRteRTFTextPaint::GetColorTable(int index) const {
    // An index out of range reads as colour 0.
    if (index < 0 || index > 254)
        return 0;
    return EntryColor(Header()->ColorTable[std::size_t(index)]);
}

} // namespace kx
