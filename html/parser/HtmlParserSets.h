// The symbol sets of the builder's handlers: which symbols each kind of element hands to the
// inline handler.
#pragma once

#include "html/text/HtmlSymbols.h"

namespace kx {

// Text, font tags, links, images, panels, form controls and line-break control: what every flow
// of text accepts.
inline const TSymbSet& TextFlowSymbols() {
    static const TSymbSet set = [] {
        TSymbSet s{TextSy,        BRSy,     ImageSy, ASy,       AEndSy,     InputSy,   TextAreaSy,
                   TextAreaEndSy, SelectSy, FontSy,  FontEndSy, BaseFontSy, PanelSy,   NoBrSy,
                   NoBrEndSy,     WbrSy,    SpanSy,  SpanEndSy, LabelSy,    LabelEndSy};
        return s + TSymbSet::Range(BSy, IEndSy) + TSymbSet::Range(EmSy, UEndSy) +
               TSymbSet::Range(CiteSy, VarEndSy) + TSymbSet::Range(TTSy, SampEndSy) +
               TSymbSet::Range(SubSy, SupEndSy) + TSymbSet::Range(BigSy, SmallEndSy) +
               TSymbSet::Range(SSy, StrikeEndSy);
    }();
    return set;
}

// What the body loop and a list outside its items hand to the inline handler.
inline const TSymbSet& BodyInlineSymbols() {
    static const TSymbSet set =
        TextFlowSymbols() +
        TSymbSet{HRSy, HeadingSy, HeadingEndSy, PreSy, HrefSy, NameSy, TableSy, MapSy, PageSy, ScriptSy};
    return set;
}

// What a heading accepts.
inline const TSymbSet& HeadingContentSymbols() {
    static const TSymbSet set = TextFlowSymbols() + TSymbSet{HRSy, ScriptSy, ScriptEndSy};
    return set;
}

// What a paragraph accepts (CommandSy is skipped, the rest goes to the inline handler).
inline const TSymbSet& ParagraphContentSymbols() {
    static const TSymbSet set = TextFlowSymbols() + TSymbSet{CommandSy, MapSy, PageSy, ScriptSy, ScriptEndSy};
    return set;
}

// What a list item hands to the inline handler.
inline const TSymbSet& ItemContentSymbols() {
    static const TSymbSet set = TextFlowSymbols() + TSymbSet{HeadingSy, MapSy, PageSy, ScriptSy, ScriptEndSy};
    return set;
}

// Font tags: they open an element that changes the font of the text and close it again; PRE
// accepts these.
inline const TSymbSet& FontTagStarts() {
    static const TSymbSet set{BSy,   ISy,   EmSy,    StrongSy, USy,      CiteSy, VarSy,  SubSy,
                              SupSy, BigSy, SmallSy, SSy,      StrikeSy, SpanSy, LabelSy};
    return set;
}
inline const TSymbSet& FontTagEnds() {
    static const TSymbSet set{BEndSy,     IEndSy,   EmEndSy,     StrongEndSy, UEndSy,
                              CiteEndSy,  VarEndSy, SubEndSy,    SupEndSy,    BigEndSy,
                              SmallEndSy, SEndSy,   StrikeEndSy, SpanEndSy,   LabelEndSy};
    return set;
}
// The teletype tags, font tags outside PRE only.
inline const TSymbSet& TeletypeStarts() {
    static const TSymbSet set{TTSy, CodeSy, KbdSy, SampSy};
    return set;
}
inline const TSymbSet& TeletypeEnds() {
    static const TSymbSet set{TTEndSy, CodeEndSy, KbdEndSy, SampEndSy};
    return set;
}

} // namespace kx
