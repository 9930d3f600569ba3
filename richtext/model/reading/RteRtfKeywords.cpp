// The keyword table of Rich Text Format and its lookup.
#include "richtext/model/reading/RteRtfKeywords.h"

#include <iterator>
#include <string_view>
#include <unordered_map>

namespace kx {

namespace {

// The helpers fill TRTFSymbol in field order: name, value, flag, kind, index. In C the index is
// the character code, so through RteRtfSpecialChar "emdash" gives 0x2014 and "~" gives 0xA0.
constexpr TRTFSymbol C(const char* name, int code) {
    return {name, 0, 0, kwdChar, code};
}
// A destination keyword with its number, and with value and flag both 0.
constexpr TRTFSymbol D(const char* name, int dest) {
    return {name, 0, 0, kwdDest, dest};
}
// A destination with a value and flag 1. The four header keywords share destination 15 and the
// four footer keywords share 16; within each group the entries differ only in this value.
constexpr TRTFSymbol DV(const char* name, int dest, int value) {
    return {name, value, 1, kwdDest, dest};
}
// Value 0 and flag 0, so nothing fixed is stored and the keyword's own number is what matters.
constexpr TRTFSymbol P(const char* name, TRtfProp prop) {
    return {name, 0, 0, kwdProp, prop};
}
// A property with the value used when the keyword has no parameter.
constexpr TRTFSymbol PD(const char* name, TRtfProp prop, int value) {
    // The flag stays 0, as in P. For example, "fs" stores 24 and "b", "i", "ul" and "v" store 1.
    return {name, value, 0, kwdProp, prop};
}
// A property whose fixed value replaces any parameter.
constexpr TRTFSymbol PU(const char* name, TRtfProp prop, int value) {
    // Flag 1. Several keywords share one property and differ only in this value, such as "ql",
    // "qr", "qc" and "qj" for ipropJust, or the "brdr" words for ipropBorder.
    return {name, value, 1, kwdProp, prop};
}
// A keyword handled by a special routine, with value and flag both 0. Only "'", "bin" and "*" use
// it, with ipfnHex, ipfnBin and ipfnSkipDest.
constexpr TRTFSymbol S(const char* name, TRtfSpecial n) {
    return {name, 0, 0, kwdSpec, n};
}

// The keyword table, in its order.
const TRTFSymbol KeywordTable[] = {
    P("plain", ipropPlain),
    P("f", ipropFont),
    // Without a number, RTF's default size: 24 half-points.
    PD("fs", ipropFontSize, 24),
    PU("pard", ipropPard, 0),
    P("li", ipropLeftInd),
    P("ri", ipropRightInd),
    P("fi", ipropFirstInd),
    P("sb", ipropSpaceBefore),
    P("sa", ipropSpaceAfter),
    P("sl", ipropSpaceBetween),
    P("par", ipropPar),
    P("kxparid", ipropParID),
    PD("b", ipropBold, 1),
    PD("v", ipropHidden, 1),
    PD("ul", ipropUnderline, 1),
    PU("ulnone", ipropUnderline, 0),
    PD("uldb", ipropHyperlink, 1),
    P("cf", ipropTextColor),
    P("cb", ipropBackColor),
    P("highlight", ipropHighlight),
    PD("i", ipropItalic, 1),
    S("'", ipfnHex),
    C("tab", 9),
    C("kxtab", 9),
    C("line", RtfLineBreakCode),
    PU("qc", ipropJust, 2),
    PU("ql", ipropJust, 0),
    PU("qr", ipropJust, 1),
    PU("qj", ipropJust, 3),
    D("bkmkstart", 13),
    D("bkmkend", 14),
    PD("shad", ipropShadow, 1),
    PD("super", ipropSuper, 1),
    PD("sub", ipropSub, 1),
    PD("nosupersub", ipropNoSuperSub, 1),
    PD("strike", ipropStrike, 1),
    P("slmult", ipropMultSpacing),
    PD("cols", ipropCols, 1),
    P("pgnx", ipropPgnX),
    P("pgny", ipropPgnY),
    PU("pgndec", ipropPgnFormat, 1),
    PU("pgnucrm", ipropPgnFormat, 2),
    PU("pgnlcrm", ipropPgnFormat, 3),
    PU("pgnucltr", ipropPgnFormat, 4),
    PU("pgnlcltr", ipropPgnFormat, 5),
    P("page", ipropPage),
    P("sect", ipropSect),
    PU("pgnstart", ipropPgnStart, 1),
    PU("facingp", ipropFacingp, 1),
    PU("landscape", ipropLandscape, 1),
    // A backslash before a line end ends the paragraph as "\par" does (TextEdit ends every
    // paragraph so).
    P("\n", ipropPar),
    P("\r", ipropPar),
    C("tab", 9),
    C("ldblquote", 0x201C),
    C("rdblquote", 0x201D),
    S("bin", ipfnBin),
    S("*", ipfnSkipDest),
    D("footnote", 9),
    D("field", 10),
    D("fldinst", 17),
    D("pict", 3),
    D("picfile", 11),
    D("zeroziv", 12),
    PU("ppar", ipropAnchor, 1),
    PU("ppag", ipropAnchor, 2),
    P("relx", ipropRelX),
    P("rely", ipropRelY),
    P("picwrap", ipropPicWrap),
    DV("footer", 16, 0),
    DV("footerf", 16, 102),
    DV("footerl", 16, 108),
    DV("footerr", 16, 114),
    P("kxfnnr", ipropFootnoteNr),
    PU("sbknone", ipropSbk, 0),
    PU("sbkcol", ipropSbk, 1),
    PU("sbkeven", ipropSbk, 2),
    PU("sbkodd", ipropSbk, 3),
    PU("sbkpage", ipropSbk, 4),
    D("pict", 2),
    D("printim", 2),
    D("rxe", 2),
    D("tc", 2),
    D("title", 6),
    P("tx", ipropTabPos),
    PD("tqr", ipropTabKind, 1),
    PD("tqc", ipropTabKind, 2),
    PD("tqdec", ipropTabKind, 3),
    PD("deftab", ipropDefTab, 720),
    P("trowd", ipropRowDef),
    P("intbl", ipropInTable),
    P("cellx", ipropCellX),
    P("row", ipropRow),
    P("cell", ipropCell),
    PU("clbrdrt", ipropCellBorder, 1),
    PU("clbrdrl", ipropCellBorder, 2),
    PU("clbrdrb", ipropCellBorder, 3),
    PU("clbrdrr", ipropCellBorder, 4),
    P("clmrg", ipropCellMerge),
    PU("keepn", ipropKeepN, 0),
    PU("kxkeepn", ipropKeepN, 1),
    PU("keep", ipropKeep, 1),
    P("clcbpat", ipropCellBackPattern),
    P("clcfpat", ipropCellForePattern),
    P("shading", ipropShading),
    P("clshdng", ipropCellShading),
    P("cbpat", ipropBackPattern),
    P("cfpat", ipropForePattern),
    PU("box", ipropBorder, 0),
    PU("brdrbtw", ipropBorderBetween, 0),
    PU("brdrt", ipropBorder, 1),
    PU("brdrl", ipropBorder, 2),
    PU("brdrb", ipropBorder, 3),
    PU("brdrr", ipropBorder, 4),
    PU("brdrdb", ipropBorder, 5),
    PU("brdrdot", ipropBorder, 6),
    PU("brdrtablin", ipropBorder, 9),
    PU("brdrhair", ipropBorder, 10),
    PU("brdrnone", ipropBorder, 11),
    PU("clvertalc", ipropCellVertAlign, 1),
    PU("clvertalb", ipropCellVertAlign, 2),
    P("brdrw", ipropBorderWidth),
    P("brsp", ipropBorderSpace),
    P("trgaph", ipropRowGap),
    P("trleft", ipropRowLeft),
    P("brdrcf", ipropBorderColor),
    D("pntext", 2),
    D("pntxta", 21),
    D("pntxtb", 22),
    D("pn", 19),
    D("pnseclvl", 23),
    P("pnlvl", ipropPnLevel),
    PU("pnlvlblt", ipropPnType, 1),
    PU("pndec", ipropPnType, 2),
    PU("pnucltr", ipropPnType, 3),
    PU("pnlcltr", ipropPnType, 4),
    PU("pnucrm", ipropPnType, 5),
    PU("pnlcrm", ipropPnType, 6),
    P("pnindent", ipropPnIndent),
    P("pnf", ipropPnFont),
    C("{", 123),
    C("}", 125),
    C("\\", 92),
    D("kxtable", 24),
    P("tblleft", ipropTableLeft),
    P("tblright", ipropTableRight),
    D("colortbl", 5),
    P("red", ipropRed),
    P("green", ipropGreen),
    P("blue", ipropBlue),
    PD("paperw", ipropPaperWidth, 12240),
    PD("paperh", ipropPaperHeight, 15840),
    PD("margl", ipropMarginLeft, 1800),
    PD("margr", ipropMarginRight, 1800),
    PD("margt", ipropMarginTop, 1440),
    PD("margb", ipropMarginBottom, 1440),
    PD("margh", ipropMarginHeader, 254),
    PD("margf", ipropMarginFooter, 254),
    PD("pgwsxn", ipropPaperWidth, 12240),
    PD("pghsxn", ipropPaperHeight, 15840),
    PD("marglsxn", ipropMarginLeft, 1800),
    PD("margrsxn", ipropMarginRight, 1800),
    PD("margtsxn", ipropMarginTop, 1440),
    PD("margbsxn", ipropMarginBottom, 1440),
    D("fonttbl", 4),
    P("wbitmap", ipropPicWBitmap),
    PU("dibitmap", ipropPicType, 0),
    PU("pngblip", ipropPicType, 1),
    PU("jpegblip", ipropPicType, 2),
    PU("emfblip", ipropPicType, 3),
    P("wmetafile", ipropPicWMetafile),
    P("picw", ipropPicW),
    P("pich", ipropPicH),
    P("picwgoal", ipropPicWGoal),
    P("pichgoal", ipropPicHGoal),
    PD("picscalex", ipropPicScaleX, 100),
    PD("picscaley", ipropPicScaleY, 100),
    P("wbmbitspixel", ipropPicBitsPixel),
    PU("wbmplanes", ipropPicPlanes, 1),
    P("wbmwidthbytes", ipropPicWidthBytes),
    P("wbmpfile", ipropPicBmpFile),
    P("kxobjtag", ipropObjTag),
    P("kxobjw", ipropObjWidth),
    P("kxobjh", ipropObjHeight),
    C("bullet", 0x2022),
    C("~", 0xA0),
    C("lquote", 0x2018),
    C("rquote", 0x2019),
    C("endash", 0x2013),
    C("emdash", 0x2014),
    C("_", 0x2011),
    C("enspace", 0x2002),
    C("emspace", 0x2003),
    P("kxnr", ipropNumberText),
    P("kxsnr", ipropNumberStyle),
    P("s", ipropStyle),
    D("stylesheet", 18),
    P("additive", ipropAdditive),
    P("sbasedon", ipropBasedOn),
    P("snext", ipropNext),
    P("autoupd", ipropAutoUpdate),
    P("shidden", ipropStyleHidden),
    P("cs", ipropCharStyle),
    P("ds", ipropSectStyle),
    P("fn", ipropStyleFont),
    P("fcharset", ipropCharset),
    P("outlinelevel", ipropOutlineLevel),
    D("author", 2),
    D("buptim", 2),
    D("comment", 7),
    D("creatim", 2),
    D("doccomm", 2),
    D("subject", 8),
    D("kxinitcode", 26),
    D("kxdatabases", 27),
    D("private1", 2),
    D("revtim", 2),
    D("ftncn", 2),
    D("ftnsep", 2),
    D("ftnsepc", 2),
    DV("header", 15, 0),
    DV("headerf", 15, 102),
    DV("headerl", 15, 108),
    DV("headerr", 15, 114),
    D("info", 2),
    D("keywords", 2),
    D("operator", 2),
    P("inspnt", ipropInsertPoint),
    PD("inaut", ipropAutomatic, 1),
    PD("kxrtf", ipropRtfCode, 1),
    P("kxformatted", ipropFormatted),
    PU("kxparhide", ipropParHide, 1),
    PU("kxparnowwrap", ipropParNoWrap, 1),
    PU("kxnoparlines", ipropParFlag, 1),
    PU("kxparprot", ipropParFlag, 2),
    PU("kxmergestart", ipropParFlag, 3),
    PU("kxmergeend", ipropParFlag, 4),
    D("kxmergepar", 25),
    D("kxbackbmp", 28),
    P("kxlin", ipropLineInfo),
    P("kxnpage", ipropLineNewPage),
    D("kxcellname", 33),
    P("kxcellfrm", ipropCellFrame),
    D("kxcellcom", 34),
    P("toc", ipropToc),
    P("kxspecialhf", ipropSpecialHF),
    P("object", ipropObject),
    P("result", ipropResult),
    PU("objupdate", ipropObjUpdate, 1),
    D("objdata", 29),
    D("objclass", 30),
    D("objname", 31),
    D("objtime", 32),
    P("objw", ipropObjW),
    P("objh", ipropObjH),
    P("kxprheadfoot", ipropPrintHeadFoot),
    P("expndtw", ipropExpandTw),
};
// The table must hold exactly 256 entries, duplicates included, so adding or removing an entry
// without a matching change fails the build.
static_assert(sizeof(KeywordTable) / sizeof(KeywordTable[0]) == 256);

// Keywords word processors write that the table lacks. The header and footer distances of a section
// set the same values as "margh" and "margf"; a page break before a paragraph, written among its
// properties before its text, breaks the page as "page" does at a paragraph's start; and three more
// special characters; the alignment, padding and height of table rows; and capitals.
const TRTFSymbol ExtraKeywords[] = {
    // Table rows' alignment, padding and height. Word writes a cell's left padding as \clpadt (and
    // its top one as \clpadl), and readers follow it; each padding's unit keyword goes with the
    // padding keyword of the same letter.
    PU("trql", ipropRowAlign, 0),
    PU("trqc", ipropRowAlign, 1),
    PU("trqr", ipropRowAlign, 2),
    P("trpaddl", ipropRowPadLeft),
    P("trpaddr", ipropRowPadRight),
    P("trpaddt", ipropRowPadTop),
    P("trpaddb", ipropRowPadBottom),
    P("clpadt", ipropCellPadLeft),
    P("clpadr", ipropCellPadRight),
    P("clpadl", ipropCellPadTop),
    P("clpadb", ipropCellPadBottom),
    P("trpaddfl", ipropRowPadUnitLeft),
    P("trpaddfr", ipropRowPadUnitRight),
    P("trpaddft", ipropRowPadUnitTop),
    P("trpaddfb", ipropRowPadUnitBottom),
    P("clpadft", ipropCellPadUnitLeft),
    P("clpadfr", ipropCellPadUnitRight),
    P("clpadfl", ipropCellPadUnitTop),
    P("clpadfb", ipropCellPadUnitBottom),
    P("trrh", ipropRowHeight),
    // Capitals and small capitals, both printed as capitals.
    PD("caps", ipropCapitals, 1),
    PD("scaps", ipropCapitals, 1),
    PD("headery", ipropMarginHeader, 720),
    PD("footery", ipropMarginFooter, 720),
    P("pagebb", ipropPage),
    C("qmspace", 0x2005),
    C("zwj", 0x200D),
    C("zwnj", 0x200C),
};

} // namespace

// A copy of KeywordTable in table order, built on the first call and never changed after that, so
// pointers into it stay valid. It keeps the duplicate entries and does not contain ExtraKeywords.
const std::vector<TRTFSymbol>& rgsymRtf() {
    static const std::vector<TRTFSymbol> table(std::begin(KeywordTable), std::end(KeywordTable));
    return table;
}

const TRTFSymbol* RteFindRtfKeyword(std::string_view name) {
    // A hash over the table and the keywords outside it that keeps the first entry of every name.
    static const auto index = [] {
        std::unordered_map<std::string_view, const TRTFSymbol*> m;
        m.reserve(rgsymRtf().size() * 2);
        // emplace never replaces an existing key, so the first entry of a name wins. "pict" finds
        // the destination-3 entry and "tab" finds its first entry; the later duplicates can be
        // reached only through rgsymRtf.
        for (const TRTFSymbol& s : rgsymRtf())
            m.emplace(s.Name, &s);
        // The extras are added after the table, so a name found in both would resolve to the
        // table's entry.
        for (const TRTFSymbol& s : ExtraKeywords)
            m.emplace(s.Name, &s);
        return m;
    }();
    // The match is exact and case-sensitive, and an unknown name gives nullptr.
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// Returns 0 for an unknown name, for a keyword that is not a character and for the line-break
// entry, so 0 means no character. For example, "emdash" gives 0x2014, while "par" and "line" both
// give 0. TRtfToText handles "line" itself before it calls this.
char32_t RteRtfSpecialChar(std::string_view name) {
    const TRTFSymbol* s = RteFindRtfKeyword(name);
    return s && s->Kind == kwdChar && s->Index != RtfLineBreakCode ? char32_t(s->Index) : 0;
}

} // namespace kx
