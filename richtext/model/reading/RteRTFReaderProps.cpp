// What the RTF reader does with the property keywords: character attributes, paragraph values and
// flags, borders, pattern colours and shading, tab stops, the page and document keywords, and the
// end of a paragraph. Character keywords change CurAttr, which every stored character copies; most
// paragraph keywords change both the current paragraph and ParTemplate, so that the value holds for
// the paragraphs that follow until \pard. While a style sheet entry is read, each keyword also
// records in the entry which element it set.
#include "richtext/model/reading/RteRTFReader.h"

#include "richtext/model/reading/RteRTFReaderHelpers.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Arith.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace kx {

using rtfread::Clamp16;
using rtfread::Clamp8;

namespace {

// The largest page, margin and table measure a document may give, twips (600 cm, more than any
// paper): the layout adds, subtracts and scales these measures in int, which a number near the
// ends of its range would overflow.
constexpr int RtfMaxPageTwips = 340000;

// Any keyword value is held to ±RtfMaxPageTwips. For example, 2000000 becomes 340000, -500000
// becomes -340000, and values inside the range pass unchanged.
int PageTwips(int param) {
    return std::clamp(param, -RtfMaxPageTwips, RtfMaxPageTwips);
}

} // namespace

// True only when there is a current paragraph and the destination is one whose text is broken into
// paragraphs: the body, a field, a header or a footer. Handlers use it to decide whether a keyword
// may touch CurPar or only ParTemplate.
bool TRteRtfReader::ParagraphReached() const {
    return CurPar && (Rds == rdsNorm || Rds == rdsField || Rds == rdsHeader || Rds == rdsFooter);
}

// Outside a style sheet entry this does nothing, so handlers can call it after every value they
// set without checking where they are.
void TRteRtfReader::MarkPar(TRteStyleElementPar element) {
    if (InStyleEntry())
        FPendingStyle->ParElements.Include(element);
}

void TRteRtfReader::MarkChar(TRteStyleElementChar element) {
    if (InStyleEntry())
        FPendingStyle->CharElements.Include(element);
}

// A zero parameter turns the style off (as in \b0) and any other value turns it on. In a style
// entry the element is marked whichever way the value goes.
void TRteRtfReader::SetCharStyle(TOneWrtStyle style, int param, TRteStyleElementChar element) {
    if (param)
        CurAttr.Style.Include(style);
    else
        CurAttr.Style.Exclude(style);
    MarkChar(element);
}

// With templateToo the flag goes through EachPar like the other lasting paragraph values. Without
// it, only the current paragraph changes, and only when one is reached, so the flag does not carry
// to the paragraphs that follow.
void TRteRtfReader::SetParFlag(TOneParProp flag, bool on, bool templateToo) {
    auto set = [&](TParagraph& p) {
        if (on)
            p.Props.Include(flag);
        else
            p.Props.Exclude(flag);
    };
    if (templateToo)
        EachPar(set);
    else if (ParagraphReached())
        set(*CurPar);
}

// Page width minus both margins, worked in long long so that extreme values cannot overflow before
// being clamped back into int. For example, 12240 - 1800 - 1800 gives 8640.
int TRteRtfReader::TextWidth() const {
    // The copy's width is the page as laid out (\paperw is the long side of a landscape page), so
    // it is the width in either orientation.
    const long long width = static_cast<long long>(PageLayout.Width) - PageLayout.Left - PageLayout.Right;
    return int(std::clamp<long long>(width, -2147483647LL, 2147483647LL));
}

// ---- the property dispatcher -------------------------------------------------------------------------

ecErrCode TRteRtfReader::ApplyPropChange(std::string_view name, int prop, int param) {
    // A property number outside the table is refused before any handler can index by it.
    if (prop < 0 || prop >= ipropMax)
        return ecInternError;
    // Any exception from a handler sets ErrorCode to 3 before it is rethrown, so the reader's
    // state records the failure while the caller still sees the exception.
    try {
        // Keywords without an entry in the property table can only be told apart by their name.
        if (prop == ipropNone) {
            // Keywords outside the table that the reading of characters depends on.
            if (name == "u")
                return UnicodeChar(param);
            if (name == "uc")
                FUnicodeSkip = std::max(param, 0);
            else if (name == "ansicpg" && param > 0)
                FAnsiCodePage = param;
            else if (name == "ansi")
                FAnsiCodePage = 1252;
            else if (name == "mac")
                FAnsiCodePage = 10000;
            else if (name == "pc")
                FAnsiCodePage = 437;
            else if (name == "pca")
                FAnsiCodePage = 850;
            else if (name == "deff")
                FDefaultFontNumber = param;
            else if (name == "nestcell")
                NestedCellEnd();
            else if (name == "titlepg" && Rds != rdsSkip && !FSpecialOpen)
                FTitlePages.insert(FSection);
            else if (name == "chpgn" && (Rds == rdsNorm || Rds == rdsHeader || Rds == rdsFooter)) {
                // The page number, as headers and footers of older word processors give it.
                const TFieldKind kind = FFieldKind;
                // \chpgn inserts a PAGE field only in the body, a header or a footer. FFieldKind
                // is saved and restored around ObjectField so that a field being read when the
                // keyword appears keeps its kind.
                ObjectField("PAGE", CurAttr);
                FFieldKind = kind;
            } else if (name == "chftn" && Rds != rdsFootnote)
                // The automatic mark of a footnote: the number that the next footnote gets. Inside the
                // footnote it stands for the footnote's own mark, which the anchor shows already.
                for (char digit : std::to_string(FFootnoteCount + 1))
                    if (ecErrCode ec = ecParseChar(digit); ec != ecOK)
                        return ec;
            // Each name keyword that gets here ends with ecOK, recognised or not. \chftn has
            // already sent its digits through ecParseChar as ordinary text. For example,
            // FFootnoteCount 9 gives "1" then "0", and the first character that fails returns its
            // error code instead.
            return ecOK;
        }
        // A skipped group changes nothing: its keywords belong to what this reader does not read.
        if (Rds == rdsSkip || Rds == rdsShape)
            return ecOK;
        // Keywords inside the list table go only to ListProp, so they never change CurAttr, the
        // paragraphs or the template.
        if (Rds == rdsListTable || Rds == rdsListLevelText) {
            ListProp(prop, param);
            return ecOK;
        }
        // Each handler returns ecWrongArgument for a keyword it does not handle, and the next
        // handler is then tried. DocumentProp comes last and accepts anything left, so unknown
        // properties end as ecOK.
        if (ecErrCode ec = CharacterProp(prop, param); ec != ecWrongArgument)
            return ec;
        if (ecErrCode ec = ParagraphProp(prop, param); ec != ecWrongArgument)
            return ec;
        return DocumentProp(prop, param);
    } catch (...) {
        ErrorCode = 3;
        throw;
    }
}

// ---- characters ----------------------------------------------------------------------------------------

ecErrCode TRteRtfReader::CharacterProp(int prop, int param) {
    // Decides how colour numbers are stored. With 256 colours a whole byte holds each colour. With
    // 16 colours the text colour is the low half of TextColorNo and the background colour is its
    // high half.
    const bool use256 = FMemo()->Use256Colors;
    switch (prop) {
    // \plain resets every character attribute and takes font 0 from FontMap. It keeps the bookmark
    // marking while a bookmark is open, so that \plain inside it does not cut the bookmark short.
    // It also returns the font number to \deff and ends suppressed text and capitals.
    case ipropPlain:
        CurAttr = TAttr{};
        CurAttr.Font = std::uint8_t(FontMap[0]);
        if (FBookmarkOpen) {
            CurAttr.Style.Include(afsBookmark);
            CurAttr.ObjectNo = std::uint16_t(FBookmarkNumber);
        }
        FFontNumber = FDefaultFontNumber;
        SuppressText = false;
        Capitals = false;
        return ecOK;
    case ipropCapitals:
        Capitals = param != 0;
        return ecOK;
    // Inside the font table, \f starts a new entry: its charset goes back to -1 and its name is
    // emptied. Elsewhere it selects a font. Only numbers 0 to 98 are looked up in FontMap; any
    // other number still lands in FFontNumber, while CurAttr.Font stays as it was.
    case ipropFont:
        if (Rds == rdsFontTbl) {
            FFontEntry = param;
            FFontEntryCharset = -1;
            FFontEntryName.clear();
        } else {
            FFontNumber = param;
            if (param >= 0 && param < 99)
                CurAttr.Font = std::uint8_t(FontMap[std::size_t(param)]);
            MarkChar(rteseFontFont);
        }
        return ecOK;
    // The charset counts only for the font table entry being read; elsewhere it is dropped.
    case ipropCharset:
        if (Rds == rdsFontTbl)
            FFontEntryCharset = param;
        return ecOK;
    // \fs gives half-points and the size is stored in points. For example, \fs24 gives 12, while
    // \fs0 and \fs1 both give 0 and so fall back to DefaultFontSize. With loIgnoreFontSize the
    // size is unchanged, but the style entry still records the element.
    case ipropFontSize:
        if (!Header->LoadOptions.Has(loIgnoreFontSize))
            CurAttr.Size = param / 2 <= 0 ? std::uint8_t(DefaultFontSize) : Clamp8(param / 2);
        MarkChar(rteseFontSize);
        return ecOK;
    case ipropBold:
        SetCharStyle(afsBold, param, rteseFontBold);
        return ecOK;
    case ipropItalic:
        SetCharStyle(afsItalic, param, rteseFontItalic);
        return ecOK;
    case ipropUnderline:
        SetCharStyle(afsUnderline, param, rteseFontUnderline);
        return ecOK;
    case ipropStrike:
    case ipropHidden:
    case ipropHyperlink:
    case ipropShadow:
    // These five set or clear their style from the parameter just like bold, but they mark nothing
    // in a style sheet entry.
    case ipropSub: {
        const TOneWrtStyle style = prop == ipropStrike   ? afsStrikeOut
                                   : prop == ipropHidden ? afsHidden
                                   : prop == ipropShadow ? afsProtected
                                   : prop == ipropSub    ? afsSub
                                                         : afsHyperLink;
        if (param)
            CurAttr.Style.Include(style);
        else
            CurAttr.Style.Exclude(style);
        return ecOK;
    }
    // Superscript is taken only in the body destination; in every other destination the keyword is
    // ignored.
    case ipropSuper:
        if (Rds == rdsNorm) {
            if (param)
                CurAttr.Style.Include(afsSuper);
            else
                CurAttr.Style.Exclude(afsSuper);
        }
        return ecOK;
    case ipropNoSuperSub:
        CurAttr.Style.Exclude(afsSuper);
        CurAttr.Style.Exclude(afsSub);
        return ecOK;
    // A colour number outside 0 to 255 leaves the colour unchanged but is still marked. In
    // 16-colour mode only the low half changes: for example, TextColorNo 0x3A with a mapped colour
    // of 5 becomes 0x35.
    case ipropTextColor:
        if (param >= 0 && param <= 255) {
            const int c = ColorMap[std::size_t(param)];
            CurAttr.TextColorNo =
                use256 ? std::uint8_t(c) : std::uint8_t((CurAttr.TextColorNo & 0xF0) | (c & 0x0F));
        }
        MarkChar(rteseFontColor);
        return ecOK;
    // Background and highlight share the same storage. In 16-colour mode the mapped colour goes
    // into the high half: for example, 0x35 with a mapped colour of 0x0C becomes 0xC5.
    case ipropBackColor:
    case ipropHighlight:
        if (param >= 0 && param <= 255) {
            const int c = ColorMap[std::size_t(param)];
            if (use256)
                CurAttr.BKColorNo = std::uint8_t(c);
            else
                CurAttr.TextColorNo = std::uint8_t((CurAttr.TextColorNo & 0x0F) | ((c & 0x0F) << 4));
        }
        MarkChar(rteseFontBGColor);
        return ecOK;
    // SuppressText stays on until the next \plain clears it.
    case ipropNumberText:
        SuppressText = true;
        return ecOK;
    // Only parameter 1 enters RTF code mode and restarts RtfCodeMatch. Any other value clears the
    // style but leaves RtfCodeMode as it is.
    case ipropRtfCode:
        if (param == 1) {
            CurAttr.Style.Include(afsIsRTFCode);
            RtfCodeMode = true;
            RtfCodeMatch = 0;
        } else {
            CurAttr.Style.Exclude(afsIsRTFCode);
        }
        return ecOK;
    // An insert point and automatic text exclude each other. A nonzero parameter becomes the
    // object number, clamped to 0 to 65535. Zero clears both the style and the number.
    case ipropInsertPoint:
        if (param == 0) {
            CurAttr.Style.Exclude(afsIsInsertpoint);
            CurAttr.ObjectNo = 0;
        } else {
            CurAttr.Style.Include(afsIsInsertpoint);
            CurAttr.Style.Exclude(afsAutomatic);
            CurAttr.ObjectNo = std::uint16_t(std::clamp(param, 0, 0xFFFF));
        }
        return ecOK;
    case ipropAutomatic:
        if (param) {
            CurAttr.Style.Include(afsAutomatic);
            CurAttr.Style.Exclude(afsIsInsertpoint);
        } else {
            CurAttr.Style.Exclude(afsAutomatic);
        }
        return ecOK;
    // ecWrongArgument tells ApplyPropChange to try the next handler.
    default:
        return ecWrongArgument;
    }
}

// ---- paragraphs ----------------------------------------------------------------------------------------

ecErrCode TRteRtfReader::ParagraphProp(int prop, int param) {
    // Same chain as in ApplyPropChange: the first handler that knows the property returns its
    // result, and TableProp is the last to try.
    if (ecErrCode ec = ParagraphFormatProp(prop, param); ec != ecWrongArgument)
        return ec;
    if (ecErrCode ec = ParagraphFlagProp(prop, param); ec != ecWrongArgument)
        return ec;
    if (ecErrCode ec = ParagraphBorderProp(prop, param); ec != ecWrongArgument)
        return ec;
    return TableProp(prop, param);
}

// The paragraph's end and its format: the reset, indents, spacing and alignment.
ecErrCode TRteRtfReader::ParagraphFormatProp(int prop, int param) {
    switch (prop) {
    // In the body, the section counter advances before the paragraph ends, so that
    // BeginSectionPages records the new section's number. It receives FBreakPar, which
    // ParagraphEnd sets to the paragraph that carries the page break. When no paragraph was
    // reached, FBreakPar stays null and BeginSectionPages returns at once.
    case ipropSect:
        if (Rds == rdsNorm && !FSpecialOpen) {
            SectionEnd();
            const ecErrCode ec = ParagraphEnd(prop);
            BeginSectionPages(FBreakPar);
            return ec;
        }
        return ParagraphEnd(prop);
    case ipropPar:
    case ipropPage:
    case ipropCell:
        return ParagraphEnd(prop);
    // \pard returns the paragraph and the template to left alignment with no indents, spacing,
    // tabs, colour, shading, numbering or border, and to style 0. Only paprMultSpacing is removed
    // from the flags. It also ends the table until the next \intbl and clears the between-border
    // and list state.
    case ipropPard:
        EachPar([](TParagraph& p) {
            p.Border = TParBorder{};
            p.Align = paralLeft;
            p.Tabs = 0;
            p.IndentFirst = p.IndentLeft = p.IndentRight = 0;
            p.SpaceBefore = p.SpaceAfter = p.SpaceBetween = 0;
            p.Props.Exclude(paprMultSpacing);
            p.Color = 0;
            p.Shading = 0;
            p.NumberStyle = 0;
            p.NumberLevel = 0;
        });
        ParTemplate.Style = 0;
        if (ParagraphReached())
            CurPar->Style = 0;
        FInTable = false;
        FBorderBetween = false;
        FTableBorderSeen = false;
        FListNumber = FListLevel = 0;
        return ecOK;
    // A negative left indent is stored as 0. The right and first-line indents keep their sign, so
    // a hanging first line such as \fi-360 survives.
    case ipropLeftInd:
        EachPar([&](TParagraph& p) { p.IndentLeft = Clamp16(std::max(param, 0)); });
        MarkPar(rteseIndentLeft);
        return ecOK;
    case ipropRightInd:
        EachPar([&](TParagraph& p) { p.IndentRight = Clamp16(param); });
        MarkPar(rteseIndentRight);
        return ecOK;
    case ipropFirstInd:
        EachPar([&](TParagraph& p) { p.IndentFirst = Clamp16(param); });
        MarkPar(rteseIndentFirst);
        return ecOK;
    case ipropSpaceBefore:
        EachPar([&](TParagraph& p) { p.SpaceBefore = Clamp16(param); });
        MarkPar(rteseSpaceBefore);
        return ecOK;
    case ipropSpaceAfter:
        EachPar([&](TParagraph& p) { p.SpaceAfter = Clamp16(param); });
        MarkPar(rteseSpaceAfter);
        return ecOK;
    // A spacing of exactly 1000 is stored as 0. \sl also clears paprMultSpacing, so \slmult must
    // come after \sl to take effect.
    case ipropSpaceBetween:
        EachPar([&](TParagraph& p) {
            p.SpaceBetween = Clamp16(param == 1000 ? 0 : param);
            p.Props.Exclude(paprMultSpacing);
        });
        MarkPar(rteseSpaceBetween);
        return ecOK;
    case ipropMultSpacing:
        SetParFlag(paprMultSpacing, param != 0, true);
        MarkPar(rteseMultSpaceBetween);
        return ecOK;
    // Out-of-range values are clamped: a negative value gives left alignment and anything above 3
    // gives block alignment.
    case ipropJust:
        // The keyword table's values: \ql 0, \qr 1, \qc 2, \qj 3.
        static const TParAlign aligns[] = {paralLeft, paralRight, paralCenter, paralBlock};
        EachPar([&](TParagraph& p) { p.Align = aligns[std::clamp(param, 0, 3)]; });
        MarkPar(rteseAlign);
        return ecOK;
    default:
        return ecWrongArgument;
    }
}

// The paragraph's flags, numbering, style and tab stops.
ecErrCode TRteRtfReader::ParagraphFlagProp(int prop, int param) {
    switch (prop) {
    // \keep is ignored inside a table and otherwise sets the flag on the current paragraph only.
    case ipropKeep:
        if (!FInTable)
            SetParFlag(paprKeep, true, false);
        return ecOK;
    // A negative parameter wraps around in the unsigned paragraph id.
    case ipropParID:
        EachPar([&](TParagraph& p) { p.ParID = std::uint32_t(param); });
        return ecOK;
    // These flags are only switched on here. \pard does not switch them off again.
    case ipropParHide:
        SetParFlag(paprHidden, true, true);
        return ecOK;
    case ipropParNoWrap:
        SetParFlag(paprNoWordWrap, true, true);
        return ecOK;
    case ipropToc:
        SetParFlag(paprIsOutline, true, true);
        MarkPar(rteseIsOutline);
        return ecOK;
    // Values 1 to 4 select the flag, and any other value or a missing paragraph is ignored. Values
    // 3 and 4, the merge command start and end, also go to RteAssignMergePar, but only when that
    // hook is set and merge text has been collected.
    case ipropParFlag: {
        static const TOneParProp flags[] = {paprIgnoreParagraphLines, parIsProtected, paprIsMergeCommandStart,
                                            paprIsMergeCommandEnd};
        if (param < 1 || param > 4 || !ParagraphReached())
            return ecOK;
        CurPar->Props.Include(flags[param - 1]);
        if (param >= 3 && RteAssignMergePar && !FMergeParText.empty())
            RteAssignMergePar(FMemo(), CurPar, FMergeParText);
        return ecOK;
    }
    // With RteDontLoadNumbers the number style is left alone, but the style entry still records
    // the element.
    case ipropNumberStyle:
        if (!RteDontLoadNumbers)
            EachPar([&](TParagraph& p) { p.NumberStyle = Clamp8(param); });
        MarkPar(rteseNumber);
        return ecOK;
    // Inside a style sheet entry, \s names the entry itself. Elsewhere it applies that style to
    // the paragraph.
    case ipropStyle:
        if (InStyleEntry())
            FPendingStyle->Style = param;
        else
            ApplyStyle(param);
        return ecOK;
    // The kind holds only for the next \tx; TabStop sets it back to tkLeft.
    case ipropTabKind:
        FTabKind = TTabKind(std::clamp(param, 0, 3));
        return ecOK;
    case ipropTabPos:
        TabStop(param);
        return ecOK;
    case ipropPnLevel:
    case ipropPnType:
    case ipropPnIndent:
    case ipropPnFont:
        NumberingProp(prop, param);
        return ecOK;
    default:
        return ecWrongArgument;
    }
}

// Shading, pattern colours and borders of the paragraph or the cell.
ecErrCode TRteRtfReader::ParagraphBorderProp(int prop, int param) {
    switch (prop) {
    // The cell keyword's flag plays no part in Shading: whether the value goes to a cell or to the
    // paragraph depends only on FInTable.
    case ipropShading:
    case ipropCellShading:
        Shading(param, prop == ipropCellShading);
        return ecOK;
    // The first flag is true for both background keywords and the second for both cell keywords.
    // PatternColor does not use the cell flag.
    case ipropBackPattern:
    case ipropForePattern:
    case ipropCellBackPattern:
    case ipropCellForePattern:
        PatternColor(param, prop == ipropBackPattern || prop == ipropCellBackPattern,
                     prop == ipropCellBackPattern || prop == ipropCellForePattern);
        return ecOK;
    case ipropBorder:
    case ipropCellBorder:
        Border(param);
        return ecOK;
    // Lasts until \pard. While it is set, a border value of 0 draws a box rather than four
    // separate sides.
    case ipropBorderBetween:
        FBorderBetween = true;
        return ecOK;
    // Inside a table only the cell's border gets the width. Outside, the paragraph and the
    // template get it too.
    case ipropBorderWidth:
        BorderTarget().Width = Clamp8(param);
        if (!FInTable)
            EachPar([&](TParagraph& p) { p.Border.Width = Clamp8(param); });
        MarkPar(rteseBrdWidth);
        return ecOK;
    // The value is divided by 20: for example, 80 twips gives 4, and anything below 20 gives 0.
    case ipropBorderSpace:
        BorderTarget().Space = Clamp8(param / 20);
        if (!FInTable)
            EachPar([&](TParagraph& p) { p.Border.Space = Clamp8(param / 20); });
        return ecOK;
    case ipropBorderColor:
        BorderColor(param);
        return ecOK;
    default:
        return ecWrongArgument;
    }
}

// Rows, cells and the engine's own table groups.
ecErrCode TRteRtfReader::TableProp(int prop, int param) {
    switch (prop) {
    case ipropRowDef:
        RowDefinition();
        return ecOK;
    case ipropInTable:
        InTableMark();
        return ecOK;
    // The cell's right edge is held to the page limits before CellEdge places it.
    case ipropCellX:
        CellEdge(PageTwips(param));
        return ecOK;
    // After an explicit \row, the next row is no longer treated as a continuation of a row that
    // wrapped.
    case ipropRow:
        RowEnd();
        FRow.Wrapped = false;
        return ecOK;
    case ipropCellMerge:
        MergeCell();
        return ecOK;
    // A negative gap is stored as 0. When the row belongs to one of the engine's tables, that
    // table is updated with the new gap at once.
    case ipropRowGap:
        if (FInTable) {
            FRow.TrGaph = std::max(PageTwips(param), 0);
            if (FRow.TableId)
                FMemo()->ModifyTable(FRow.TableId, FRow.TableName, FRow.TrLeft, FRow.FreeWidth, FRow.TrGaph);
        }
        return ecOK;
    case ipropRowLeft:
        // A row may start left of the text area, as Word's rows do by their gap.
        if (FInTable)
            FRow.TrLeft = PageTwips(param);
        return ecOK;
    case ipropRowAlign:
        if (FInTable)
            FRow.Align = std::clamp(param, 0, 2);
        return ecOK;
    // The index is the keyword's offset from its Left member. This relies on the Left, Right, Top
    // and Bottom keywords following one another in the enum, in the same order as the Twips array.
    case ipropRowPadLeft:
    case ipropRowPadRight:
    case ipropRowPadTop:
    case ipropRowPadBottom:
        if (FInTable)
            FRow.Pad.Twips[std::size_t(prop - ipropRowPadLeft)] = std::clamp(param, 0, RtfMaxPadTwips);
        return ecOK;
    // Ignored is true only for unit 0; every other unit lets the padding value count.
    case ipropRowPadUnitLeft:
    case ipropRowPadUnitRight:
    case ipropRowPadUnitTop:
    case ipropRowPadUnitBottom:
        // Unit 0 says the value is not to be used (3 is twips).
        if (FInTable)
            FRow.Pad.Ignored[std::size_t(prop - ipropRowPadUnitLeft)] = param == 0;
        return ecOK;
    // Cell padding is taken only while the row is still being defined, and it goes to the cell
    // currently being defined.
    case ipropCellPadLeft:
    case ipropCellPadRight:
    case ipropCellPadTop:
    case ipropCellPadBottom:
        if (FInTable && FRow.Defining)
            DefinedCell().Pad.Twips[std::size_t(prop - ipropCellPadLeft)] =
                std::clamp(param, 0, RtfMaxPadTwips);
        return ecOK;
    case ipropCellPadUnitLeft:
    case ipropCellPadUnitRight:
    case ipropCellPadUnitTop:
    case ipropCellPadUnitBottom:
        if (FInTable && FRow.Defining)
            DefinedCell().Pad.Ignored[std::size_t(prop - ipropCellPadUnitLeft)] = param == 0;
        return ecOK;
    case ipropRowHeight:
        if (FInTable)
            FRow.Height = std::clamp(param, -RtfMaxRowHeightTwips, RtfMaxRowHeightTwips);
        return ecOK;
    // While the row is being defined the alignment goes to the defined cell; afterwards it goes to
    // the cell being filled. Values are clamped to 0 to 2.
    case ipropCellVertAlign:
        if (FInTable)
            (FRow.Defining ? DefinedCell() : FilledCell()).VertAlign = std::uint8_t(std::clamp(param, 0, 2));
        return ecOK;
    // Table edges are read only inside the engine's own table group.
    case ipropTableLeft:
        if (Rds == rdsRteTable)
            FTableDefLeft = PageTwips(param);
        return ecOK;
    case ipropTableRight:
        if (Rds == rdsRteTable)
            FTableDefRight = PageTwips(param);
        return ecOK;
    // The cell format is ignored when no paragraph is reached or the paragraph has no table
    // object.
    case ipropCellFrame:
        if (TParObjectTable* cell = ParagraphReached() ? TRteRTFText::FindParObjectTable(CurPar) : nullptr)
            cell->CellFormat = std::uint32_t(param);
        return ecOK;
    default:
        return ecWrongArgument;
    }
}

// Copies the layout values, not ParID or Style. Of the flags, only paprMultSpacing is copied.
// Inside a table the paragraph keeps its own right indent.
void TRteRtfReader::GiveTemplate(TParagraph* par, const TParagraph& values) const {
    par->Align = values.Align;
    par->IndentFirst = values.IndentFirst;
    par->IndentLeft = values.IndentLeft;
    if (!FInTable)
        par->IndentRight = values.IndentRight;
    par->SpaceBefore = values.SpaceBefore;
    par->SpaceAfter = values.SpaceAfter;
    par->SpaceBetween = values.SpaceBetween;
    if (values.Props.Has(paprMultSpacing))
        par->Props.Include(paprMultSpacing);
    else
        par->Props.Exclude(paprMultSpacing);
    par->Color = values.Color;
    par->Shading = values.Shading;
    par->NumberStyle = values.NumberStyle;
    par->NumberLevel = values.NumberLevel;
    par->Tabs = values.Tabs;
    par->Border = values.Border;
}

// ParagraphEnd first clears FBreakPar. Only the page-break paths set it again, so callers can tell
// whether this end placed a break.
ecErrCode TRteRtfReader::ParagraphEnd(int prop) {
    TextPrinted = true;
    FNestedBreak = false;
    FBreakPar = nullptr;
    // In a footnote, the paragraph end becomes a space in the footnote text.
    if (Rds == rdsFootnote) {
        FootnoteChar(' ');
        return ecOK;
    }
    // Only text destinations are broken into paragraphs; the others keep their text elsewhere.
    if (!ParagraphReached())
        return ecOK;
    // A page or section break on a paragraph with no text puts the break flag on that paragraph
    // instead of starting an empty one.
    const bool pageBreak = prop == ipropPage || prop == ipropSect;
    if (pageBreak && CurPar->FirstLine->Len == 0 && !CurPar->FirstLine->Next) {
        ++FPageCount;
        TParagraph* target = CurPar;
        // In a table the target steps back one paragraph per finished cell, so that the break
        // lands where the row starts. For example, CellsDone 2 means two steps back.
        if (FInTable)
            for (int i = 0; i < FRow.CellsDone && target->Prev; ++i)
                target = target->Prev;
        // If the target already had a break, no section break is recorded, so that taking one back
        // later cannot remove the earlier break. The break is counted because FPageCount was
        // raised on this path.
        const bool broken = target->Props.Has(paprNewPage);
        target->Props.Include(paprNewPage);
        FSectionBreak = prop == ipropSect && !broken ? target : nullptr;
        FSectionBreakCounted = true;
        FBreakPar = target;
        if (!FSpecialOpen)
            FEmptyBreak = target;
        return ecOK;
    }
    // Any paragraph end with text also ends the definition of the row.
    FRow.Defining = false;
    // A merged cell counts down its Merge value and keeps its text in the same paragraph.
    if (prop == ipropCell) {
        TCellDef& cell = FilledCell();
        if (cell.Merge > 0) {
            // the text of a merged cell continues in the same paragraph
            --cell.Merge;
            return ecOK;
        }
        // For example, with three columns, a fourth \cell first ends the row and marks the next
        // one as wrapped.
        if (FRow.CellsDone >= RowColumns()) {
            // A cell beyond the row's columns: the row ends, and its cells go on in the next one.
            RowEnd();
            FRow.Wrapped = true;
        }
        CellEnd();
    } else if (prop == ipropPar && FInTable) {
        const ecErrCode ec = ecPrintChar(RtfLineBreakCode);
        // The cell's text goes on in a new line; the values in force now are those of the cell's
        // paragraph if nothing follows before \cell, also when a group closes in between (as pandoc
        // writes its cells).
        FCellBreak = true;
        FCellBreakTemplate = ParTemplate;
        FCellBreakLine = CurLine;
        FCellBreakLength = CurLine->Len;
        return ec;
    }

    TRteRTFText* memo = FMemo();
    // Outside tables, a paragraph that is not a table paragraph loses any cell data it had.
    if (!FInTable && prop != ipropCell && !CurPar->Props.Has(paprIsTable))
        DropCellData(CurPar);
    TParagraph values = ParTemplate;
    // The snapshot is used only when the line and its length are unchanged since the \par. Its
    // colour, shading and border are not taken; those still come from ParTemplate.
    if (prop == ipropCell && FCellBreak && CurLine == FCellBreakLine && CurLine->Len == FCellBreakLength) {
        const TParagraph& kept = FCellBreakTemplate;
        values.Align = kept.Align;
        values.IndentFirst = kept.IndentFirst;
        values.IndentLeft = kept.IndentLeft;
        values.IndentRight = kept.IndentRight;
        values.SpaceBefore = kept.SpaceBefore;
        values.SpaceAfter = kept.SpaceAfter;
        values.SpaceBetween = kept.SpaceBetween;
        values.Props = kept.Props;
        values.Tabs = kept.Tabs;
        values.Style = kept.Style;
        values.NumberStyle = kept.NumberStyle;
        values.NumberLevel = kept.NumberLevel;
    }
    FCellBreak = false;
    // The ended paragraph takes the values in force at its end, so keywords given after its text
    // still apply to it.
    GiveTemplate(CurPar, values);
    if (prop == ipropCell)
        PadCell();
    CurPar->Style = values.Style;
    if (FInTable)
        memo->GetParObjectTable(CurPar)->TableNumber = FRow.TableId;
    // ReallocParagraph runs before the ended paragraph takes the current character attributes.
    ReallocParagraph();
    CurPar->Attr = CurAttr;

    // Outside tables the named table ends, so the next table starts without its id.
    if (!FInTable && prop != ipropCell)
        FNamedTableId = 0; // a named table lasts while its rows follow one another
    TParagraph* p = CurPar;
    try {
        // The new paragraph's border comes from the row state below; the ended one keeps its own.
        memo->NoBorderInherit = true;
        memo->NewParagraph(p, LineCapacity);
    } catch (...) {
        ErrorCode = 3;
        throw;
    }
    // The new paragraph starts with paprMustReformat as its only flag, then takes the template
    // values.
    p->Props = TParPropSet{paprMustReformat};
    GiveTemplate(p, ParTemplate);
    p->Style = ParTemplate.Style;
    // GiveTemplate skips the right indent inside a table, so it is set here to make the new
    // paragraph take the template's value in every case.
    p->IndentRight = ParTemplate.IndentRight;
    // The border comes from the row's cell at CellIndex, clamped into the cells array. It replaces
    // the border that GiveTemplate copied.
    p->Border = FRow.Cells[std::size_t(std::clamp(FRow.CellIndex, 0, RtfMaxCells - 1))].Border;
    p->ParNumber = ++ParCounter;
    p->Attr = CurAttr;
    if (AutomaticText)
        p->Attr.Style.Include(afsAutomatic);
    // On this path the ended paragraph had text, so the page break goes on the new paragraph
    // instead.
    if (pageBreak) {
        p->Props.Include(paprNewPage);
        FBreakPar = p;
    }
    // Not counted, because FPageCount was not raised on this path; TakeBackBreak then leaves the
    // count alone.
    FSectionBreak = prop == ipropSect ? p : nullptr;
    FSectionBreakCounted = false;
    EnterParagraph(p);
    // The first border keyword of the new paragraph starts from no sides, and its first \tx clears
    // the tab stops it inherited.
    FBorderFresh = true;
    FTabsReset = false;
    FListTextSeen = false;
    return ecOK;
}

// The section number stops at INT_MAX instead of overflowing. Whether the section is continuous is
// decided again by a later \sbk.
void TRteRtfReader::SectionEnd() {
    if (FSection < INT_MAX)
        ++FSection;
    FSectionContinuous = false;
}

// FGroups must hold at least one group, because back() is read below.
void TRteRtfReader::BeginSectionPages(TParagraph* at) {
    // Only a document read whole has header and footer texts for its sections.
    if (!at || InsertMode || FieldContent || Header->LoadOptions.Has(loIgnoreHeaderFooter))
        return;
    auto mark = [this](TParagraph* p) {
        auto* m = new TParSectionObject;
        FMemo()->InsertParObject(p, m);
        return m;
    };
    TPageGroup& current = FGroups.back();
    // The special reads are walked from the end only while they belong to the old section, so only
    // the trailing run is moved to the new section.
    if (at == current.Start && at == CurPar && at->FirstLine && at->FirstLine->Len == 0 &&
        !at->FirstLine->Next) {
        // The section before printed nothing: the one that begins here takes its place, and its
        // texts as texts it takes over from before.
        for (auto r = FSpecialReads.rbegin(); r != FSpecialReads.rend() && r->Group == current.Section; ++r)
            r->Group = FSection;
        current.Section = FSection;
        if (!current.Mark)
            current.Mark = mark(at);
        current.Mark->Section = FSection;
        return;
    }
    // Otherwise a new mark and a new page group begin at the break paragraph.
    TParSectionObject* m = mark(at);
    m->Section = FSection;
    FGroups.push_back({FSection, at, m});
}

// Only a recorded section break outside special texts can be taken back.
void TRteRtfReader::TakeBackSectionBreak() {
    if (!FSectionBreak || FSpecialOpen)
        return;
    TakeBackBreak(FSectionBreak, FSectionBreakCounted);
    FSectionBreak = nullptr;
}

// The page count drops only when the break was counted where it was set. The first group is never
// removed, because the size must be above 1.
void TRteRtfReader::TakeBackBreak(TParagraph* par, bool counted) {
    par->Props.Exclude(paprNewPage);
    if (counted)
        --FPageCount;
    if (FGroups.size() > 1 && FGroups.back().Start == par) {
        // The section goes on on the pages of the one before: its mark goes, and its texts count as
        // those of a section that begins no page.
        const TPageGroup gone = FGroups.back();
        FGroups.pop_back();
        // The mark is unlinked from the paragraph's object chain through a pointer to each link,
        // so that the first link is handled the same way as the others, and then the mark is
        // deleted.
        for (TParObject** link = &gone.Start->ParObjects; *link; link = &(*link)->Next)
            if (*link == gone.Mark) {
                *link = gone.Mark->Next;
                delete gone.Mark;
                break;
            }
        for (auto r = FSpecialReads.rbegin(); r != FSpecialReads.rend() && r->Group == gone.Section; ++r) {
            r->Group = FGroups.back().Section;
            r->Continuous = true;
        }
    }
}

// ---- borders, shading and pattern colours --------------------------------------------------------------

TParBorder& TRteRtfReader::BorderTarget() {
    if (FInTable)
        return (FRow.Defining ? DefinedCell() : FilledCell()).Border;
    return ParagraphReached() ? CurPar->Border : ParTemplate.Border;
}

// The first border keyword after a paragraph starts from no sides; later ones add to what is
// there. For example, 1 then 5 gives Enabled, Top and Double. Value 11 leaves only Enabled.
// Unknown values just add Enabled.
void TRteRtfReader::Border(int value) {
    if (DropMode)
        return;
    TParBorder& target = BorderTarget();
    TBorderTypes kind = FBorderFresh ? TBorderTypes{} : target.Kind;
    FBorderFresh = false;
    kind.Include(BlEnabled);
    switch (value) {
    case 0:
        if (FBorderBetween) {
            kind.Include(BLBox);
        } else {
            kind.Include(BlTop);
            kind.Include(BLBottom);
            kind.Include(BlLeft);
            kind.Include(BlRight);
        }
        // FBorderSide remembers the last side named, for BorderColor; 5 stands for all four sides.
        // Values 5 to 11 leave it unchanged.
        FBorderSide = 5;
        break;
    case 1:
        kind.Include(BlTop);
        FBorderSide = 1;
        break;
    case 2:
        kind.Include(BlLeft);
        FBorderSide = 2;
        break;
    case 3:
        kind.Include(BLBottom);
        FBorderSide = 3;
        break;
    case 4:
        kind.Include(BlRight);
        FBorderSide = 4;
        break;
    case 5:
        kind.Include(BLDouble);
        break;
    case 6:
        kind.Include(BLDot);
        break;
    case 9:
        kind.Include(BlTabLines);
        break;
    case 10:
        kind.Include(BLHair);
        kind.Include(BlTabLines);
        break;
    case 11:
        kind = TBorderTypes{BlEnabled};
        break;
    default:
        break;
    }
    // Inside a table the cell's border gets BlFinish and the row is noted as having a border.
    // Outside, the paragraph and the template get the kinds.
    if (FInTable) {
        kind.Include(BlFinish);
        target.Kind = kind;
        FTableBorderSeen = true;
    } else {
        EachPar([&](TParagraph& p) { p.Border.Kind = kind; });
    }
    MarkPar(rteseBrdLines);
}

void TRteRtfReader::BorderColor(int n) {
    // Colour numbers beyond the colour table are ignored.
    if (DropMode || n < 0 || n > 255)
        return;
    const int c = ColorMap[std::size_t(n)];
    auto paint = [&](TParBorder& b) {
        if (FMemo()->Use256Colors) {
            const auto v = std::uint8_t(c);
            switch (FBorderSide) {
            case 1:
                b.ColorTop = v;
                break;
            case 2:
                b.ColorLeft = v;
                break;
            case 3:
                b.ColorBottom = v;
                break;
            case 4:
                b.ColorRight = v;
                break;
            case 5:
                b.ColorTop = b.ColorLeft = b.ColorBottom = b.ColorRight = v;
                break;
            default:
                break;
            }
            return;
        }
        // With 16 colours two sides share a byte: top and bottom are the low and high halves of
        // ColorTop, left and right those of ColorLeft. For example, side 5 with a mapped colour of
        // 0x0B gives 0xBB in both bytes.
        const int low = c & 0x0F;
        const bool top = FBorderSide == 1 || FBorderSide == 5, bottom = FBorderSide == 3 || FBorderSide == 5;
        const bool left = FBorderSide == 2 || FBorderSide == 5, right = FBorderSide == 4 || FBorderSide == 5;
        if (top)
            b.ColorTop = std::uint8_t((b.ColorTop & 0xF0) | low);
        if (bottom)
            b.ColorTop = std::uint8_t((b.ColorTop & 0x0F) | (low << 4));
        if (left)
            b.ColorLeft = std::uint8_t((b.ColorLeft & 0xF0) | low);
        if (right)
            b.ColorLeft = std::uint8_t((b.ColorLeft & 0x0F) | (low << 4));
    };
    if (FInTable)
        paint(BorderTarget());
    else
        EachPar([&](TParagraph& p) { paint(p.Border); });
    MarkPar(rteseBrdColor);
}

// The stored value is 100 minus the parameter divided by 100, clamped to 0 to 100. For example,
// 2500 gives 75, 10000 gives 0, and a negative value gives 100. Outside a table the paragraph
// colour is also cleared.
void TRteRtfReader::Shading(int n, bool /*cellKeyword*/) {
    const auto shading = std::uint8_t(std::clamp(100 - n / 100, 0, 100));
    if (FInTable) {
        (FRow.Defining ? DefinedCell() : FilledCell()).Shading = shading;
    } else {
        EachPar([&](TParagraph& p) {
            p.Shading = shading;
            p.Color = 0;
        });
    }
    MarkPar(rteseShading);
}

void TRteRtfReader::PatternColor(int n, bool background, bool /*cellKeyword*/) {
    // Colour numbers beyond the colour table are ignored.
    if (n < 0 || n > 255)
        return;
    const bool use256 = FMemo()->Use256Colors;
    // With 16 colours the colour map already holds indices of the 16-colour table.
    const int m = ColorMap[std::size_t(n)];
    // With 16 colours, a cell background sets the high half and clears the low half, while a
    // foreground keeps the high half. With 256 colours the colour is replaced only when AutoColors
    // holds for the stored one.
    if (FInTable) {
        std::uint8_t& color = (FRow.Defining ? DefinedCell() : FilledCell()).Color;
        if (use256) {
            if (AutoColors[color])
                color = std::uint8_t(m);
        } else if (background) {
            color = std::uint8_t((m & 0x0F) << 4);
        } else {
            color = std::uint8_t((color & 0xF0) | (m & 0x0F));
        }
    } else {
        TParagraph& par = ParagraphReached() ? *CurPar : ParTemplate;
        if (use256) {
            if (AutoColors[par.Color])
                par.Color = std::uint8_t(m);
        } else if (background) {
            par.Color = std::uint8_t((par.Color & 0x0F) | ((m & 0x0F) << 4));
        } else {
            par.Color = std::uint8_t((par.Color & 0xF0) | (m & 0x0F));
        }
        // A paragraph with no shading gets 100 once a foreground colour or a nonzero background is
        // set. The template then copies both values, so following paragraphs keep them even when
        // only CurPar was changed.
        if (par.Shading == 0 && (!background || par.Color != 0))
            par.Shading = 100;
        ParTemplate.Color = par.Color;
        ParTemplate.Shading = par.Shading;
    }
    MarkPar(rteseColor);
}

// ---- tab stops -----------------------------------------------------------------------------------------

void TRteRtfReader::TabStop(int pos) {
    // The first \tx of a paragraph clears the inherited stops, so a paragraph's list of stops
    // replaces those before it instead of adding to them.
    if (!FTabsReset) {
        FTabsReset = true;
        EachPar([](TParagraph& p) { p.Tabs = 0; });
    }
    const int width = TextWidth();
    // For example, with a width of 8640, a right tab at 8600 is within 57, so it moves to 8616 and
    // tab rounding is switched off.
    if (FTabKind == tkRight && std::llabs(static_cast<long long>(pos) - width) <= 57) {
        // A right tab at the right margin stays there, whatever the rounding of tab positions.
        pos = width - 24;
        Header->NoTabRounding = true;
    }
    // A negative slot is not recorded. Each right-tab slot is recorded once, up to RteTabSlots, so
    // that SettleRightTabs can move it when the page size is known.
    const int slot = Header->AddTab(pos, FTabKind);
    if (slot >= 0 && FTabKind == tkRight && FRightTabs.size() < std::size_t(RteTabSlots) &&
        std::none_of(FRightTabs.begin(), FRightTabs.end(),
                     [&](const auto& tab) { return tab.first == slot; }))
        FRightTabs.push_back({slot, pos});
    // The header's TabSet bits are OR-ed into the template, and the current paragraph takes the
    // result.
    ParTemplate.Tabs |= Header->TabSet;
    if (ParagraphReached())
        CurPar->Tabs = ParTemplate.Tabs;
    FTabKind = tkLeft;
    MarkPar(rteseTabs);
}

void TRteRtfReader::SettleRightTabs() {
    // A style sheet stands before the page size: its right tabs were placed against the page the
    // text had before. Against the document's own page, one at the right margin stays inside it
    // (a stop beyond the text's edge is no stop, and the text after it would run on).
    if (!FPageLayoutWriteBack)
        return;
    // A stop is skipped if its slot no longer holds a right tab, if it lies more than 57 from the
    // edge, if it is already at width - 24, or if the width is too small. Pixels are recomputed at
    // 1440 twips per inch: for example, 8616 at 96 pixels per inch gives about 574.
    const int width = TextWidth();
    bool moved = false;
    for (const auto& [slot, pos] : FRightTabs) {
        const std::size_t i = std::size_t(slot);
        if (Header->TabKinds[i] != tkRight || std::llabs(static_cast<long long>(pos) - width) > 57 ||
            Header->TabPos[i] == width - 24 || width <= 24)
            continue;
        Header->TabPos[i] = width - 24;
        Header->TabPixels[i] = MulDiv(width - 24, Header->XPixelsPerInch, 1440);
        moved = true;
    }
    // The list is emptied only after a settle pass, and the tabs are sorted again only if one
    // moved.
    FRightTabs.clear();
    if (moved)
        Header->SortTabs();
}

// ---- page and document keywords --------------------------------------------------------------------

ecErrCode TRteRtfReader::DocumentProp(int prop, int param) {
    // The sizes of the page-layout copy, by keyword.
    static constexpr std::pair<TRtfProp, int TPageLayout::*> sizes[] = {
        {ipropPaperWidth, &TPageLayout::Width},
        {ipropPaperHeight, &TPageLayout::Height},
        {ipropMarginLeft, &TPageLayout::Left},
        {ipropMarginRight, &TPageLayout::Right},
        {ipropMarginTop, &TPageLayout::Top},
        {ipropMarginBottom, &TPageLayout::Bottom},
        {ipropMarginHeader, &TPageLayout::MarginHeader},
        {ipropMarginFooter, &TPageLayout::MarginFooter},
    };
    // Each page size or margin is clamped by PageTwips into its member of the layout copy.
    for (const auto& [keyword, field] : sizes)
        if (prop == keyword) {
            PageLayout.*field = PageTwips(param);
            return ecOK;
        }
    switch (prop) {
    case ipropLandscape:
        PageLayout.Landscape = param != 0;
        return ecOK;
    case ipropFacingp:
        PageLayout.FacingPages = param != 0;
        return ecOK;
    // The default tab is kept unclamped, and only outside field content unless the load options
    // ignore it.
    case ipropDefTab:
        if (!FieldContent && !Header->LoadOptions.Has(loIgnoreDefaultTabstop))
            PageLayout.DefaultTab = param;
        return ecOK;
    case ipropSpecialHF:
        FSpecialHF = true;
        return ecOK;
    // \sbk0 takes back the break that \sect placed. FSectionBreak is cleared in every case, so a
    // later \sbk cannot take the same break back again.
    case ipropSbk:
        // The kind of break that begins the section: a continuous one stays on the page of the
        // section before it; the others break the page as the section end did.
        if (param == 0)
            TakeBackSectionBreak();
        FSectionBreak = nullptr;
        if (!FSpecialOpen)
            FSectionContinuous = param == 0;
        return ecOK;
    // The parameter is taken only when the load option asks for it.
    case ipropPrintHeadFoot:
        if (Header->LoadOptions.Has(loPrintHeaderFooterParameter))
            PrintHeaderFooter = param;
        return ecOK;
    // Components count only inside the colour table, and only while the entry number is below 256.
    case ipropRed:
    case ipropGreen:
    case ipropBlue:
        if (Rds == rdsColorTable && FColorEntry < 256)
            (prop == ipropRed ? FRed : prop == ipropGreen ? FGreen : FBlue) = Clamp8(param);
        return ecOK;
    // The footnote number is ignored when no footnote is open.
    case ipropFootnoteNr:
        if (FFootnote)
            FFootnote->Value = param;
        return ecOK;
    case ipropAdditive:
    case ipropBasedOn:
    case ipropNext:
    case ipropAutoUpdate:
    case ipropStyleHidden:
    case ipropCharStyle:
    case ipropSectStyle:
    case ipropStyleFont:
        // These keywords change only the style sheet entry being read; outside an entry they are
        // dropped. The character-style keyword sets Type 1, the section-style keyword Type 2, and
        // ipropStyleFont lands in FnValue.
        if (InStyleEntry()) {
            TRteReadStyleDef& d = *FPendingStyle;
            switch (prop) {
            case ipropAdditive:
                d.Additive = true;
                break;
            case ipropBasedOn:
                d.BasedOn = param;
                break;
            case ipropNext:
                d.Next = param;
                break;
            case ipropAutoUpdate:
                d.AutoUpdate = true;
                break;
            case ipropStyleHidden:
                d.Hidden = true;
                break;
            case ipropCharStyle:
                d.CharStyle = param;
                d.Type = 1;
                break;
            case ipropSectStyle:
                d.SectStyle = param;
                d.Type = 2;
                break;
            default:
                d.FnValue = param;
                break;
            }
        }
        return ecOK;
    // Picture and frame keywords are all handled by PictureProp.
    case ipropPicWBitmap:
    case ipropPicType:
    case ipropPicWMetafile:
    case ipropPicW:
    case ipropPicH:
    case ipropPicWGoal:
    case ipropPicHGoal:
    case ipropPicScaleX:
    case ipropPicScaleY:
    case ipropPicBitsPixel:
    case ipropPicPlanes:
    case ipropPicWidthBytes:
    case ipropPicBmpFile:
    case ipropAnchor:
    case ipropRelX:
    case ipropRelY:
    case ipropPicWrap:
    case ipropObjTag:
    case ipropObjWidth:
    case ipropObjHeight:
        PictureProp(prop, param);
        return ecOK;
    // Object keywords go to ObjectProp, and the engine's formatting keywords go to FormattedProp
    // below.
    case ipropObject:
    case ipropResult:
    case ipropObjUpdate:
    case ipropObjW:
    case ipropObjH:
        ObjectProp(prop, param);
        return ecOK;
    case ipropFormatted:
    case ipropLineInfo:
    case ipropLineNewPage:
        FormattedProp(prop, param);
        return ecOK;
    default:
        // \cols, \pgnx, \pgny, \pgnstart, the page number formats, the section breaks, \keepn,
        // \kxkeepn, \outlinelevel and \expndtw have no effect.
        return ecOK;
    }
}

} // namespace kx
