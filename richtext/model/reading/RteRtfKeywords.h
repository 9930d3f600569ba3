// The keyword table of Rich Text Format that the RTF reader and the RTF-to-text converter share:
// every control word and control symbol the engine knows, as a character (tab, line break, braces
// and the special characters such as "\emdash", "\~" and "\bullet", each with its code point), a
// destination change, a property change or a special action; and the one lookup of a name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kx {

// Kinds of keyword-table entries.
enum TRtfKeywordKind : std::int32_t { kwdChar = 1, kwdDest = 2, kwdProp = 3, kwdSpec = 4 };

// Property numbers of the keyword table. Keywords that share a number differ by their fixed value.
enum TRtfProp : std::int32_t {
    ipropNone,
    ipropPlain,
    ipropFont,
    ipropFontSize,
    ipropPard,
    ipropLeftInd,
    ipropRightInd,
    ipropFirstInd,
    ipropSpaceBefore,
    ipropSpaceAfter,
    ipropSpaceBetween,
    ipropPar,
    ipropParID,
    ipropBold,
    ipropHidden,
    ipropUnderline,
    ipropHyperlink,
    ipropTextColor,
    ipropBackColor,
    ipropHighlight,
    ipropItalic,
    ipropJust,
    ipropShadow,
    ipropSuper,
    ipropSub,
    ipropNoSuperSub,
    ipropStrike,
    ipropMultSpacing,
    ipropCols,
    ipropPgnX,
    ipropPgnY,
    ipropPgnFormat,
    ipropPage,
    ipropSect,
    ipropPgnStart,
    ipropFacingp,
    ipropLandscape,
    ipropAnchor,
    ipropRelX,
    ipropRelY,
    ipropPicWrap,
    ipropFootnoteNr,
    ipropSbk,
    ipropTabPos,
    ipropTabKind,
    ipropDefTab,
    ipropRowDef,
    ipropInTable,
    ipropCellX,
    ipropRow,
    ipropCell,
    ipropCellBorder,
    ipropCellMerge,
    ipropKeepN,
    ipropKeep,
    ipropCellBackPattern,
    ipropCellForePattern,
    ipropShading,
    ipropCellShading,
    ipropBackPattern,
    ipropForePattern,
    ipropBorder,
    ipropBorderBetween,
    ipropCellVertAlign,
    ipropBorderWidth,
    ipropBorderSpace,
    ipropRowGap,
    ipropRowLeft,
    ipropRowAlign,
    ipropRowPadLeft,
    ipropRowPadRight,
    ipropRowPadTop,
    ipropRowPadBottom,
    ipropCellPadLeft,
    ipropCellPadRight,
    ipropCellPadTop,
    ipropCellPadBottom,
    ipropRowPadUnitLeft,
    ipropRowPadUnitRight,
    ipropRowPadUnitTop,
    ipropRowPadUnitBottom,
    ipropCellPadUnitLeft,
    ipropCellPadUnitRight,
    ipropCellPadUnitTop,
    ipropCellPadUnitBottom,
    ipropRowHeight,
    ipropCapitals,
    ipropBorderColor,
    ipropPnLevel,
    ipropPnType,
    ipropPnIndent,
    ipropPnFont,
    ipropTableLeft,
    ipropTableRight,
    ipropRed,
    ipropGreen,
    ipropBlue,
    ipropPaperWidth,
    ipropPaperHeight,
    ipropMarginLeft,
    ipropMarginRight,
    ipropMarginTop,
    ipropMarginBottom,
    ipropMarginHeader,
    ipropMarginFooter,
    ipropPicWBitmap,
    ipropPicType,
    ipropPicWMetafile,
    ipropPicW,
    ipropPicH,
    ipropPicWGoal,
    ipropPicHGoal,
    ipropPicScaleX,
    ipropPicScaleY,
    ipropPicBitsPixel,
    ipropPicPlanes,
    ipropPicWidthBytes,
    ipropPicBmpFile,
    ipropObjTag,
    ipropObjWidth,
    ipropObjHeight,
    ipropNumberText,
    ipropNumberStyle,
    ipropStyle,
    ipropAdditive,
    ipropBasedOn,
    ipropNext,
    ipropAutoUpdate,
    ipropStyleHidden,
    ipropCharStyle,
    ipropSectStyle,
    ipropStyleFont,
    ipropCharset,
    ipropOutlineLevel,
    ipropInsertPoint,
    ipropAutomatic,
    ipropRtfCode,
    ipropFormatted,
    ipropParHide,
    ipropParNoWrap,
    ipropParFlag,
    ipropLineInfo,
    ipropLineNewPage,
    ipropCellFrame,
    ipropToc,
    ipropSpecialHF,
    ipropObject,
    ipropResult,
    ipropObjUpdate,
    ipropObjW,
    ipropObjH,
    ipropPrintHeadFoot,
    ipropExpandTw,
    ipropMax,
};

// Special keywords.
enum TRtfSpecial : std::int32_t { ipfnBin = 1, ipfnHex = 2, ipfnSkipDest = 3 };

// One entry of the keyword table.
struct TRTFSymbol {
    const char* Name;
    std::int32_t Default;
    std::uint8_t UseDefault; // 1: the table's value replaces any parameter
    TRtfKeywordKind Kind;
    std::int32_t Index; // character code, destination number, property number or special number
};

// The code the table gives "\line": the reader's line break, not a character.
constexpr int RtfLineBreakCode = 1010;

// The keyword table in its order (its size is the number of entries); the first entry of a name
// wins.
const std::vector<TRTFSymbol>& rgsymRtf();
// The first entry of a name (exact, case-sensitive) in the table or among the keywords outside it;
// nil when none.
const TRTFSymbol* RteFindRtfKeyword(std::string_view name);
// The character a keyword or control symbol stands for ("\emdash", "\bullet", "\~", "\{", "\tab"
// ...): the code point of its character entry; 0 for a name that is no character (and for "\line").
char32_t RteRtfSpecialChar(std::string_view name);

} // namespace kx
