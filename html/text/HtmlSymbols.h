// The symbols of the HTML parser: every tag, attribute and pseudo symbol the tokenizer reports. Their
// order is part of the behaviour: the document builder dispatches on ranges of these values and symbol
// sets are bit sets over them.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kx {

enum Symb : std::uint8_t {
    HtmlSy,
    TitleSy,
    BodySy,
    HeadSy,
    PSy,
    PEndSy,
    BSy,
    BEndSy,
    ISy,
    IEndSy,
    HtmlEndSy,
    TitleEndSy,
    BodyEndSy,
    HeadEndSy,
    BRSy,
    HeadingSy,
    HeadingEndSy,
    EmSy,
    EmEndSy,
    StrongSy,
    StrongEndSy,
    USy,
    UEndSy,
    HRSy,
    CiteSy,
    VarSy,
    CiteEndSy,
    VarEndSy,
    BaseSy,
    TTSy,
    CodeSy,
    KbdSy,
    SampSy,
    TTEndSy,
    CodeEndSy,
    KbdEndSy,
    SampEndSy,
    OLSy,
    OLEndSy,
    LISy,
    ULSy,
    ULEndSy,
    DirSy,
    DirEndSy,
    MenuSy,
    MenuEndSy,
    DLSy,
    DLEndSy,
    DDSy,
    DTSy,
    AddressSy,
    AddressEndSy,
    BlockQuoteSy,
    BlockQuoteEndSy,
    PreSy,
    PreEndSy,
    ImageSy,
    Centersy,
    CenterEndSy,
    OtherAttribute,
    ASy,
    AEndSy,
    HrefSy,
    NameSy,
    SrcSy,
    AltSy,
    AlignSy,
    OtherChar,
    OtherSy,
    CommandSy,
    TextSy,
    EofSy,
    LinkSy,
    BGColorSy,
    BackgroundSy,
    TableSy,
    TableEndSy,
    TDSy,
    TDEndSy,
    TRSy,
    TREndSy,
    THSy,
    THEndSy,
    ColSpanSy,
    RowSpanSy,
    BorderSy,
    CellPaddingSy,
    CellSpacingSy,
    VAlignSy,
    WidthSy,
    CaptionSy,
    CaptionEndSy,
    StartSy,
    ButtonSy,
    InputSy,
    ValueSy,
    TypeSy,
    CheckBoxSy,
    RadioSy,
    FormSy,
    FormEndSy,
    MethodSy,
    ActionSy,
    CheckedSy,
    SizeSy,
    MaxLengthSy,
    TextAreaSy,
    TextAreaEndSy,
    ColsSy,
    RowsSy,
    SelectSy,
    SelectEndSy,
    OptionSy,
    OptionEndSy,
    SelectedSy,
    MultipleSy,
    FontSy,
    FontEndSy,
    ColorSy,
    FaceSy,
    BaseFontSy,
    TranspSy,
    SubSy,
    SubEndSy,
    SupSy,
    SupEndSy,
    ClearSy,
    IsMapSy,
    BigSy,
    BigEndSy,
    SmallSy,
    SmallEndSy,
    BorderColorSy,
    MapSy,
    MapEndSy,
    AreaSy,
    ShapeSy,
    CoordsSy,
    NoHrefSy,
    UseMapSy,
    HeightSy,
    PlainSy,
    FrameSetSy,
    FrameSetEndSy,
    FrameSy,
    TargetSy,
    NoFramesSy,
    NoFramesEndSy,
    NoResizeSy,
    ScrollingSy,
    PageSy,
    HSpaceSy,
    VSpaceSy,
    ScriptSy,
    ScriptEndSy,
    LanguageSy,
    DivSy,
    DivEndSy,
    SSy,
    SEndSy,
    StrikeSy,
    StrikeEndSy,
    FrameBorderSy,
    MarginWidthSy,
    MarginHeightSy,
    BgSoundSy,
    LoopSy,
    OnClickSy,
    WrapSy,
    NoShadeSy,
    MetaSy,
    HttpEqSy,
    ContentSy,
    EncTypeSy,
    VLinkSy,
    OLinkSy,
    ActiveSy,
    PanelSy,
    NoBrSy,
    NoBrEndSy,
    WbrSy,
    ClassSy,
    IDSy,
    StyleSy,
    StyleEndSy,
    SpanSy,
    SpanEndSy,
    liAloneSy,
    RelSy,
    RevSy,
    NoWrapSy,
    BorderColorLightSy,
    BorderColorDarkSy,
    CharSetSy,
    RatioSy,
    OnFocusSy,
    OnBlurSy,
    OnChangeSy,
    ColSy,
    ColGroupSy,
    ColGroupEndSy,
    TabIndexSy,
    BGPropertiesSy,
    DisabledSy,
    TopMarginSy,
    LeftMarginSy,
    LabelSy,
    LabelEndSy,
    EolSy,
};

constexpr int SymbCount = 209;

// A set of symbols.
class TSymbSet {
public:
    TSymbSet() = default;
    TSymbSet(std::initializer_list<Symb> symbols) {
        for (Symb s : symbols)
            FBits.set(s);
    }
    // The symbols from first to last, both included.
    static TSymbSet Range(Symb first, Symb last) {
        TSymbSet r;
        for (int i = first; i <= last; ++i)
            r.FBits.set(static_cast<std::size_t>(i));
        return r;
    }
    bool Contains(Symb s) const { return FBits.test(s); }
    TSymbSet& Include(Symb s) {
        FBits.set(s);
        return *this;
    }
    TSymbSet& Exclude(Symb s) {
        FBits.reset(s);
        return *this;
    }
    TSymbSet operator+(const TSymbSet& other) const {
        TSymbSet r = *this;
        r.FBits |= other.FBits;
        return r;
    }
    TSymbSet operator-(const TSymbSet& other) const {
        TSymbSet r = *this;
        r.FBits &= ~other.FBits;
        return r;
    }

private:
    std::bitset<SymbCount> FBits;
};

// Number of tags that have an end symbol; they come first in the tag table.
constexpr int TagsWithEnd = 53;

struct TTagEntry {
    const char* Name; // upper case
    Symb Start;
    Symb End; // meaningful for the first TagsWithEnd entries only
};
struct TAttrEntry {
    const char* Name; // upper case
    Symb Symbol;
};

// The tag table (74 entries) and the attribute table (83 entries), in lookup order.
extern const TTagEntry TagTable[74];
extern const TAttrEntry AttributeTable[83];

// Looks up an upper-case tag name: the start symbol, or for an end tag the end symbol; CommandSy when
// the name is unknown or (for an end tag) has no end symbol.
Symb LookupTag(std::string_view upperName, bool endTag);
// The symbol of an upper-case attribute name; OtherAttribute when unknown.
Symb LookupAttribute(std::string_view upperName);

// Lower-case tag name of the first entry whose start symbol is the one given; empty when none.
std::string StartTagName(Symb symbol);
// Lower-case tag name of the first entry with an end symbol that equals the one given; empty when none.
std::string EndTagName(Symb symbol);
// The end symbol of the first entry with an end symbol whose start symbol is the one given; HtmlSy when none.
Symb EndSymbolOf(Symb start);

} // namespace kx
