/*
 * Each setter stores its value in its own field and, when the font is linked to an engine, also
 * writes it into a copy of the engine's current attribute, which goes back through SetActAttr with
 * a flag naming the one part that changed. Each getter of a linked font reads the current
 * attribute back and refreshes the stored field, so an unlinked font returns what was last set.
 * Colours become indices into the engine's colour table. Without 256 colours, the text colour sits
 * in the low four bits of TextColorNo and the background in the high four. Assign and AssignTo go
 * through these setters and getters, so copying into a linked font changes the engine.
 */
#include "richtext/view/input/RteFont.h"

#include "richtext/view/input/RteRTFTextInput.h"

#include "platform/graphics/GraphicsObjects.h"

namespace kx {

namespace {

// The colour number of a colour in the engine's table (added when new); -1 when it cannot be.
int ColorNumber(TRteRTFTextInput& e, TColor c) {
    // The true argument asks for the colour to be added when it is missing; index stays -1 if
    // FindMatchingColor reports failure.
    int index = -1;
    if (!e.Header()->FindMatchingColor(c, e.Use256Colors, true, index))
        return -1;
    return index;
}

} // namespace

void TRteFont::Clear() {
    Charset = -1;
    // Charset is reset first, so on a linked font SetName enters Arial into the font table with
    // any character set.
    SetName("Arial");
    SetSize(11);
    SetBKColor(RteNoColor);
    SetColor(RteNoColor);
    SetStyle(TWrtStyles{});
}

// ---- setters: a linked font changes the current attribute and the selection --------------------------

void TRteFont::SetName(const std::string& s) {
    FName = s;
    // An empty name is stored but never reaches the font table.
    if (!FEngine || s.empty())
        return;
    TAttr a = FEngine->ActAttr;
    // AddFontNameCharset gives the font's slot number, narrowed to the byte the attribute keeps.
    a.Font = std::uint8_t(FEngine->Header()->AddFontNameCharset(s, Charset));
    FEngine->SetActAttr(a, TAttrWhatSet{awFontNr});
}

void TRteFont::SetSize(int n) {
    FSize = n;
    // Zero or negative sizes are stored but leave the engine alone.
    if (!FEngine || n <= 0)
        return;
    TAttr a = FEngine->ActAttr;
    // The attribute holds the size in one byte, so 300 is stored as 255.
    a.Size = std::uint8_t(std::min(n, 255));
    FEngine->SetActAttr(a, TAttrWhatSet{awFontSize});
}

void TRteFont::SetStyle(TWrtStyles s) {
    FStyle = s;
    if (!FEngine)
        return;
    TAttr a = FEngine->ActAttr;
    a.Style = s;
    FEngine->SetActAttr(a, TAttrWhatSet{awFontStyleReplace});
}

void TRteFont::SetColor(TColor c) {
    FColor = c;
    if (!FEngine || c == RteNoColor)
        return;
    int n = ColorNumber(*FEngine, c);
    // If the colour cannot enter the table, black (value 0) is tried instead; if that fails too,
    // the attribute is left as it is.
    if (n < 0)
        n = ColorNumber(*FEngine, 0); // black
    if (n < 0)
        return;
    TAttr a = FEngine->ActAttr;
    if (FEngine->Use256Colors)
        a.TextColorNo = std::uint8_t(n);
    else
        a.TextColorNo = std::uint8_t((a.TextColorNo & 0xF0) | (n & 0x0F));
    FEngine->SetActAttr(a, TAttrWhatSet{awFontColor});
}

void TRteFont::SetBKColor(TColor c) {
    FBKColor = c;
    if (!FEngine || c == RteNoColor)
        return;
    const int n = ColorNumber(*FEngine, c);
    if (n < 0)
        return;
    TAttr a = FEngine->ActAttr;
    if (FEngine->Use256Colors)
        a.BKColorNo = std::uint8_t(n);
    else
        a.TextColorNo = std::uint8_t((a.TextColorNo & 0x0F) | ((n & 0x0F) << 4));
    FEngine->SetActAttr(a, TAttrWhatSet{awFontBKColor});
}

// ---- getters: a linked font reads the current attribute --------------------------------------------

std::string TRteFont::GetName() {
    if (FEngine) {
        const std::uint8_t f = FEngine->ActAttr.Font;
        // A font slot at or beyond RteFontSlots reads as an empty name.
        FName = f < RteFontSlots ? FEngine->Header()->FontNames[f] : std::string();
    }
    return FName;
}

int TRteFont::GetSize() {
    if (FEngine)
        FSize = FEngine->ActAttr.Size;
    return FSize;
}

TWrtStyles TRteFont::GetStyle() {
    if (FEngine)
        FStyle = FEngine->ActAttr.Style;
    return FStyle;
}

TColor TRteFont::GetColor() {
    if (FEngine) {
        const std::uint8_t c = FEngine->ActAttr.TextColorNo;
        // In 16-colour mode only the low nibble indexes the table; the high nibble is the
        // background.
        FColor = FEngine->GetColorTable(FEngine->Use256Colors ? c : (c & 0x0F));
    }
    return FColor;
}

TColor TRteFont::GetBKColor() {
    if (FEngine) {
        // Without UseBKColor a linked font reports no background, whatever the attribute holds.
        if (!UseBKColor)
            FBKColor = RteNoColor;
        else if (FEngine->Use256Colors)
            FBKColor = FEngine->GetColorTable(FEngine->ActAttr.BKColorNo);
        else
            FBKColor = FEngine->GetColorTable(FEngine->ActAttr.TextColorNo >> 4);
    }
    return FBKColor;
}

// ---- assignment ---------------------------------------------------------------------------------------

void TRteFont::Assign(const TFont& source) {
    // A TFont gives no background, so the background is reset to no colour before the other parts
    // are copied.
    SetBKColor(RteNoColor);
    SetColor(source.Color());
    SetName(source.Name());
    SetSize(source.Size());
    TWrtStyles s;
    const TFontStyles fs = source.Style();
    if (fs & fsBold)
        s.Include(afsBold);
    if (fs & fsItalic)
        s.Include(afsItalic);
    if (fs & fsUnderline)
        s.Include(afsUnderline);
    if (fs & fsStrikeOut)
        s.Include(afsStrikeOut);
    SetStyle(s);
}

void TRteFont::AssignTo(TRteFont& dest) const {
    // The getters refresh cached fields, hence the const_cast; a linked source therefore copies
    // the engine's current attribute, not what was last set on it.
    auto& self = const_cast<TRteFont&>(*this);
    dest.SetStyle(self.GetStyle());
    dest.SetSize(self.GetSize());
    dest.SetName(self.GetName());
    dest.SetColor(self.GetColor());
    dest.SetBKColor(self.GetBKColor());
}

void TRteFont::AssignTo(TFont& dest) const {
    auto& self = const_cast<TRteFont&>(*this);
    dest.SetName(self.GetName());
    dest.SetColor(self.GetColor());
    dest.SetSize(self.GetSize());
    const TWrtStyles s = self.GetStyle();
    TFontStyles fs = 0;
    if (s.Has(afsBold))
        fs |= fsBold;
    if (s.Has(afsItalic))
        fs |= fsItalic;
    if (s.Has(afsUnderline))
        fs |= fsUnderline;
    if (s.Has(afsStrikeOut))
        fs |= fsStrikeOut;
    dest.SetStyle(fs);
}

} // namespace kx
