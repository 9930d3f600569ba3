/*
 * Maps upper-case tag and attribute names to parser symbols, and symbols back to names, by linear
 * search over two fixed tables. The tag table lists the 53 tags that have an end symbol first and
 * the rest after them, each of those with EofSy in its end column. Every function that reads end
 * symbols stops at TagsWithEnd, so that filler is never matched or returned. Names compare
 * exactly, so callers upper-case them first, and the reverse lookups lower-case the table name
 * they return.
 */
#include "html/text/HtmlSymbols.h"

#include <string_view>

namespace kx {

// Order matters here: each search returns the first match, and an entry's index decides whether it
// has an end symbol. Entries 0 to 52 pair a start symbol with an end symbol. From LI on, the end
// column holds EofSy only as filler.
const TTagEntry TagTable[74] = {
    {"HTML", HtmlSy, HtmlEndSy},
    {"TITLE", TitleSy, TitleEndSy},
    {"BODY", BodySy, BodyEndSy},
    {"HEAD", HeadSy, HeadEndSy},
    {"B", BSy, BEndSy},
    {"I", ISy, IEndSy},
    {"H", HeadingSy, HeadingEndSy},
    {"EM", EmSy, EmEndSy},
    {"STRONG", StrongSy, StrongEndSy},
    {"U", USy, UEndSy},
    {"CITE", CiteSy, CiteEndSy},
    {"VAR", VarSy, VarEndSy},
    {"TT", TTSy, TTEndSy},
    {"CODE", CodeSy, CodeEndSy},
    {"KBD", KbdSy, KbdEndSy},
    {"SAMP", SampSy, SampEndSy},
    {"OL", OLSy, OLEndSy},
    {"UL", ULSy, ULEndSy},
    {"DIR", DirSy, DirEndSy},
    {"MENU", MenuSy, MenuEndSy},
    {"DL", DLSy, DLEndSy},
    {"A", ASy, AEndSy},
    {"ADDRESS", AddressSy, AddressEndSy},
    {"BLOCKQUOTE", BlockQuoteSy, BlockQuoteEndSy},
    {"PRE", PreSy, PreEndSy},
    {"CENTER", Centersy, CenterEndSy},
    {"TABLE", TableSy, TableEndSy},
    {"TD", TDSy, TDEndSy},
    {"TH", THSy, THEndSy},
    {"CAPTION", CaptionSy, CaptionEndSy},
    {"FORM", FormSy, FormEndSy},
    {"TEXTAREA", TextAreaSy, TextAreaEndSy},
    {"SELECT", SelectSy, SelectEndSy},
    {"OPTION", OptionSy, OptionEndSy},
    {"FONT", FontSy, FontEndSy},
    {"SUB", SubSy, SubEndSy},
    {"SUP", SupSy, SupEndSy},
    {"BIG", BigSy, BigEndSy},
    {"SMALL", SmallSy, SmallEndSy},
    {"P", PSy, PEndSy},
    {"MAP", MapSy, MapEndSy},
    {"FRAMESET", FrameSetSy, FrameSetEndSy},
    {"NOFRAMES", NoFramesSy, NoFramesEndSy},
    {"SCRIPT", ScriptSy, ScriptEndSy},
    {"DIV", DivSy, DivEndSy},
    {"S", SSy, SEndSy},
    {"STRIKE", StrikeSy, StrikeEndSy},
    {"TR", TRSy, TREndSy},
    {"NOBR", NoBrSy, NoBrEndSy},
    {"STYLE", StyleSy, StyleEndSy},
    {"SPAN", SpanSy, SpanEndSy},
    {"COLGROUP", ColGroupSy, ColGroupEndSy},
    {"LABEL", LabelSy, LabelEndSy},
    {"LI", LISy, EofSy},
    {"BR", BRSy, EofSy},
    {"HR", HRSy, EofSy},
    {"DD", DDSy, EofSy},
    {"DT", DTSy, EofSy},
    {"IMG", ImageSy, EofSy},
    {"BASE", BaseSy, EofSy},
    {"BUTTON", ButtonSy, EofSy},
    {"INPUT", InputSy, EofSy},
    {"SELECTED", SelectedSy, EofSy},
    {"BASEFONT", BaseFontSy, EofSy},
    {"AREA", AreaSy, EofSy},
    {"FRAME", FrameSy, EofSy},
    {"PAGE", PageSy, EofSy},
    {"BGSOUND", BgSoundSy, EofSy},
    {"WRAP", WrapSy, EofSy},
    {"META", MetaSy, EofSy},
    {"PANEL", PanelSy, EofSy},
    {"WBR", WbrSy, EofSy},
    {"LINK", LinkSy, EofSy},
    {"COL", ColSy, EofSy},
};

// Scanned from the front, so the first matching entry decides. VALUE appears twice with the same
// symbol, so either hit gives ValueSy. Several symbols are shared with tags (LinkSy, StyleSy,
// TitleSy, SpanSy, LabelSy, WrapSy, SelectedSy).
const TAttrEntry AttributeTable[83] = {
    {"HREF", HrefSy},
    {"NAME", NameSy},
    {"SRC", SrcSy},
    {"ALT", AltSy},
    {"ALIGN", AlignSy},
    {"TEXT", TextSy},
    {"BGCOLOR", BGColorSy},
    {"LINK", LinkSy},
    {"BACKGROUND", BackgroundSy},
    {"COLSPAN", ColSpanSy},
    {"ROWSPAN", RowSpanSy},
    {"BORDER", BorderSy},
    {"CELLPADDING", CellPaddingSy},
    {"CELLSPACING", CellSpacingSy},
    {"VALIGN", VAlignSy},
    {"WIDTH", WidthSy},
    {"START", StartSy},
    {"VALUE", ValueSy},
    {"TYPE", TypeSy},
    {"CHECKBOX", CheckBoxSy},
    {"RADIO", RadioSy},
    {"METHOD", MethodSy},
    {"ACTION", ActionSy},
    {"CHECKED", CheckedSy},
    {"SIZE", SizeSy},
    {"MAXLENGTH", MaxLengthSy},
    {"COLS", ColsSy},
    {"ROWS", RowsSy},
    {"MULTIPLE", MultipleSy},
    {"VALUE", ValueSy},
    {"SELECTED", SelectedSy},
    {"FACE", FaceSy},
    {"COLOR", ColorSy},
    {"TRANSP", TranspSy},
    {"CLEAR", ClearSy},
    {"ISMAP", IsMapSy},
    {"BORDERCOLOR", BorderColorSy},
    {"USEMAP", UseMapSy},
    {"SHAPE", ShapeSy},
    {"COORDS", CoordsSy},
    {"NOHREF", NoHrefSy},
    {"HEIGHT", HeightSy},
    {"PLAIN", PlainSy},
    {"TARGET", TargetSy},
    {"NORESIZE", NoResizeSy},
    {"SCROLLING", ScrollingSy},
    {"HSPACE", HSpaceSy},
    {"LANGUAGE", LanguageSy},
    {"FRAMEBORDER", FrameBorderSy},
    {"MARGINWIDTH", MarginWidthSy},
    {"MARGINHEIGHT", MarginHeightSy},
    {"LOOP", LoopSy},
    {"ONCLICK", OnClickSy},
    {"WRAP", WrapSy},
    {"NOSHADE", NoShadeSy},
    {"HTTP-EQUIV", HttpEqSy},
    {"CONTENT", ContentSy},
    {"ENCTYPE", EncTypeSy},
    {"VLINK", VLinkSy},
    {"OLINK", OLinkSy},
    {"ACTIVE", ActiveSy},
    {"VSPACE", VSpaceSy},
    {"CLASS", ClassSy},
    {"ID", IDSy},
    {"STYLE", StyleSy},
    {"REL", RelSy},
    {"REV", RevSy},
    {"NOWRAP", NoWrapSy},
    {"BORDERCOLORLIGHT", BorderColorLightSy},
    {"BORDERCOLORDARK", BorderColorDarkSy},
    {"CHARSET", CharSetSy},
    {"RATIO", RatioSy},
    {"TITLE", TitleSy},
    {"ONFOCUS", OnFocusSy},
    {"ONBLUR", OnBlurSy},
    {"ONCHANGE", OnChangeSy},
    {"SPAN", SpanSy},
    {"TABINDEX", TabIndexSy},
    {"BGPROPERTIES", BGPropertiesSy},
    {"DISABLED", DisabledSy},
    {"TOPMARGIN", TopMarginSy},
    {"LEFTMARGIN", LeftMarginSy},
    {"LABEL", LabelSy},
};

namespace {

// Changes only A to Z and leaves every other byte as it is. It gives StartTagName and EndTagName
// their lower-case output.
std::string LowerAscii(const char* s) {
    std::string r(s);
    for (char& ch : r)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return r;
}

} // namespace

// Example: "P" gives PSy as a start tag and PEndSy as an end tag. "BR" as an end tag sits at index
// 54, past TagsWithEnd, so it gives CommandSy just like an unknown name. The match is exact, so
// "br" is unknown.
Symb LookupTag(std::string_view upperName, bool endTag) {
    for (int i = 0; i < 74; ++i) {
        if (upperName == TagTable[i].Name) {
            if (!endTag)
                return TagTable[i].Start;
            // The index check keeps the EofSy filler of the later entries from being returned as
            // an end symbol.
            return i < TagsWithEnd ? TagTable[i].End : CommandSy;
        }
    }
    return CommandSy;
}

// The name must already be upper case. An unmatched name falls through to OtherAttribute.
Symb LookupAttribute(std::string_view upperName) {
    for (const TAttrEntry& e : AttributeTable)
        if (upperName == e.Name)
            return e.Symbol;
    return OtherAttribute;
}

// Searches all 74 entries, because every tag has a start symbol. For example, ImageSy gives "img".
std::string StartTagName(Symb symbol) {
    for (const TTagEntry& e : TagTable)
        if (e.Start == symbol)
            return LowerAscii(e.Name);
    return {};
}

// Limited to the first TagsWithEnd entries, so EofSy yields an empty string rather than "li", the
// name of the first entry that holds EofSy as filler.
std::string EndTagName(Symb symbol) {
    for (int i = 0; i < TagsWithEnd; ++i)
        if (TagTable[i].End == symbol)
            return LowerAscii(TagTable[i].Name);
    return {};
}

// For example, TableSy gives TableEndSy. LISy lies past the limit, so it gives HtmlSy, the value
// that also stands for "none".
Symb EndSymbolOf(Symb start) {
    for (int i = 0; i < TagsWithEnd; ++i)
        if (TagTable[i].Start == start)
            return TagTable[i].End;
    return HtmlSy;
}

} // namespace kx
