// The shared vocabulary of the rich-text engine: the records of the document store (paragraphs,
// lines and character attributes), the bit sets they carry and the enumerations that the store,
// the readers and writers and the layout half all use.
//
// The records are plain data that the store allocates zero-filled and frees; readers, writers,
// undo and layout walk and change them directly through their links.
#pragma once

#include "platform/core/Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kx {

KX_DECLARE_EXCEPTION(EAbstractError, Exception)

// A set of enumeration members kept in one machine word, bit n for member n.
template <class E, class W> struct TRteSet {
    W Bits = 0;

    constexpr TRteSet() = default;
    constexpr TRteSet(std::initializer_list<E> members) {
        for (E e : members)
            Include(e);
    }
    static constexpr TRteSet FromBits(W bits) {
        TRteSet s;
        s.Bits = bits;
        return s;
    }
    constexpr bool Has(E e) const { return (Bits >> unsigned(e)) & 1u; }
    constexpr void Include(E e) { Bits = W(Bits | (W(1) << unsigned(e))); }
    constexpr void Exclude(E e) { Bits = W(Bits & ~(W(1) << unsigned(e))); }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr bool Intersects(TRteSet o) const { return (Bits & o.Bits) != 0; }
    constexpr TRteSet operator|(TRteSet o) const { return FromBits(W(Bits | o.Bits)); }
    constexpr TRteSet operator&(TRteSet o) const { return FromBits(W(Bits & o.Bits)); }
    constexpr TRteSet operator-(TRteSet o) const { return FromBits(W(Bits & ~o.Bits)); }
    friend constexpr bool operator==(TRteSet, TRteSet) = default;
};

// ---- character attributes --------------------------------------------------------------------------

enum TOneWrtStyle : std::uint8_t {
    afsBold,
    afsItalic,
    afsHyperLink,
    afsSuper,
    afsSub,
    afsProtected,
    afsIsFootnote,
    afsIsInsertpoint,
    afsAutomatic,
    afsUnderline,
    afsStrikeOut,
    afsHidden,
    afsIsRTFCode,
    afsDelete,
    afsUserdefined,
    afsBookmark,
    afsMisSpelled,
    afsIsObject,
    afsHyphen,
    afsWasChecked,
    afsHotStyle,
    afsParStyleBold,
    afsParStyleItalic,
    afsParStyleUnderline,
    afsParStyleFont,
    afsParStyleSize,
    afsParStyleColor,
    afsParStyleBGColor,
    afsDBCSOne,
    afsDBCSTwo,
};
using TWrtStyles = TRteSet<TOneWrtStyle, std::uint32_t>;

// The attribute of one character. Colours: with 256 colours TextColorNo and BKColorNo index the header's
// colour table; with 16 colours TextColorNo holds the text colour (low nibble) and the background colour
// (high nibble) and BKColorNo is ignored.
struct TAttr {
    std::uint8_t Font = 0;        // index into the header's font table
    std::uint8_t Size = 0;        // points; 0 means DefaultFontSize
    std::uint8_t TextColorNo = 0; // text colour (and background in 16-colour mode)
    std::uint8_t BKColorNo = 0;   // background colour, 256-colour mode only
    TWrtStyles Style;
    std::int16_t Width = 0;     // layout
    std::int16_t Height = 0;    // layout
    std::int16_t Base = 0;      // layout
    std::uint16_t ObjectNo = 0; // object, merge field, bookmark or footnote number
};

// Gives dest the look of src: font, size, style and colours; the background colour only with 256
// colours, where it has a byte of its own.
inline void RteCopyCharFormat(TAttr& dest, const TAttr& src, bool use256Colors) {
    dest.Font = src.Font;
    dest.Size = src.Size;
    dest.Style = src.Style;
    dest.TextColorNo = src.TextColorNo;
    if (use256Colors)
        dest.BKColorNo = src.BKColorNo;
}

// Text and background colour of a 16-colour attribute byte.
constexpr int Color16Text(std::uint8_t color) {
    return color & 0x0F;
}
constexpr int Color16Background(std::uint8_t color) {
    return color >> 4;
}

// ---- paragraphs ------------------------------------------------------------------------------------

enum TOneParProp : std::uint8_t {
    paprNewPage,
    parIsProtected,
    paprMustReformat,
    paprMultSpacing,
    paprApplyJustified,
    paprIsSelected,
    paprKeep,
    paprKeepN,
    paprNoWordWrap,
    paprIsRightPar,
    paprIsLeftPar,
    paprIsTable,
    paprIsOutline,
    paprIgnoreParagraphLines,
    paprPreformat,
    paprHasFields,
    paprIsMergeCommandStart,
    paprIsMergeCommandEnd,
    paprHidden,
    paprWasProcessed,
    paprHasDescription,
    paprDeleted,
    paprVertAlCenter,
    paprVertAlBottom,
    paprHasEditCtrls,
    paprNoRTF,
};
using TParPropSet = TRteSet<TOneParProp, std::uint32_t>;

enum TOneBorderType : std::uint8_t {
    BlEnabled,
    BlFinish,
    BlTop,
    BLBottom,
    BlLeft,
    BlRight,
    BLBox,
    BLDouble,
    BLDot,
    BLHair,
    BLBar,
    BlInnerEdge,
    BlOuterEdge,
    BlCenter,
    BlTabLines,
};
using TBorderTypes = TRteSet<TOneBorderType, std::uint16_t>;

enum TParAlign : std::uint8_t { paralLeft, paralCenter, paralRight, paralBlock };

// Paragraph properties set on the paragraph itself rather than taken from its style.
enum TRteStyleElementPar : std::uint8_t {
    rteseIndentLeft,
    rteseIndentRight,
    rteseIndentFirst,
    rteseSpaceBefore,
    rteseMultSpaceBetween,
    rteseSpaceBetween,
    rteseSpaceAfter,
    rteseBrdLines,
    rteseBrdWidth,
    rteseBrdColor,
    rteseAlign,
    rteseColor,
    rteseShading,
    rteseTabs,
    rteseNumber,
    rteseNumberLevel,
    rteseIsOutline,
};
using TRteStyleElementsPar = TRteSet<TRteStyleElementPar, std::uint32_t>;

enum TRteStyleElementChar : std::uint8_t {
    rteseFontBold,
    rteseFontItalic,
    rteseFontUnderline,
    rteseFontFont,
    rteseFontSize,
    rteseFontColor,
    rteseFontBGColor,
};
using TRteStyleElementsChar = TRteSet<TRteStyleElementChar, std::uint8_t>;

// One bit per slot of the header's 64-entry tab table.
using TTabSet = std::uint64_t;
constexpr TTabSet TabBit(int slot) {
    return TTabSet(1) << unsigned(slot);
}

struct TParBorder {
    TBorderTypes Kind;
    std::uint8_t Width = 0;       // twips
    std::uint8_t ColorLeft = 0;   // 16 colours: left (low nibble) and right (high nibble)
    std::uint8_t ColorTop = 0;    // 16 colours: top (low nibble) and bottom (high nibble)
    std::uint8_t ColorRight = 0;  // 256 colours only
    std::uint8_t ColorBottom = 0; // 256 colours only
    std::uint8_t Space = 0;       // points between border and text
};

struct TLine;
class TParObject;

struct TParagraph {
    std::int16_t IndentFirst = 0; // twips, relative to IndentLeft
    std::int16_t IndentLeft = 0;
    std::int16_t IndentRight = 0;
    std::int16_t SpaceBefore = 0;
    std::int16_t SpaceAfter = 0;
    std::int16_t SpaceBetween = 0;
    std::uint8_t NumberStyle = 0; // entry of the numbering-style list, 0 = none
    std::uint8_t NumberLevel = 0; // outline level 1-9, 0 = none
    std::uint8_t Color = 0;       // background colour
    std::uint8_t Shading = 0;     // percent
    TParAlign Align = paralLeft;
    std::int32_t Style = 0;
    std::uint32_t ParID = 0;
    TTabSet Tabs = 0;
    TParBorder Border;
    TParPropSet Props;
    std::uint8_t Reserved[4] = {};
    TLine* FirstLine = nullptr;
    TParagraph* Next = nullptr;
    TParagraph* Prev = nullptr;
    TRteStyleElementsPar LocalProps;
    std::uint16_t Number = 0;
    TParObject* ParObjects = nullptr; // owned
    TAttr Attr;                       // default attribute of the paragraph
    std::int32_t ParNumber = 0;       // index in its text, kept by the layout
    std::uint8_t Extra[4] = {};
};

// ---- lines -----------------------------------------------------------------------------------------

enum TLineFlag : std::uint8_t {
    listMustPaint,
    listAutoNewPage,
    listHypenate,
    listHasObjects,
    listHasWindows,
    listPreformatted,
    listIsSelected,
    listIsInverted,
    listWasProcessed,
    listHasHotStyle,
    listWasChanged,
};
using TLineFlags = TRteSet<TLineFlag, std::uint16_t>;

// One line of a paragraph. Chars holds Capacity code points, NUL-terminated after Len; Attrs,
// in rich memory format, holds Capacity attributes (empty in plain format). The line owns both
// buffers; the store sizes them, so that Len < Capacity <= the size of each.
struct TLine {
    TLine* Next = nullptr;
    TLine* Prev = nullptr;
    std::vector<char32_t> Chars;
    std::vector<TAttr> Attrs;
    std::int32_t Y = 0;
    std::uint16_t Len = 0;
    std::uint16_t Height = 0;
    std::uint16_t Base = 0;
    std::uint16_t JustifyStart = 0;
    std::uint16_t JustifyWidth = 0;
    std::uint16_t JustifyExtra = 0;
    std::uint16_t Capacity = 0;
    std::uint16_t PageNo = 0;
    std::uint16_t SpaceAbove = 0;
    std::uint16_t SpaceBelow = 0;
    std::uint8_t LineReserved[4] = {};
    TLineFlags Flags;

    bool HasAttrs() const { return !Attrs.empty(); }
};

// Lengths and capacities of a line are 16-bit. The largest capacity a line is given (even, so that
// resizing never rounds past it); a line therefore holds at most RteMaxLineCapacity - 1 characters.
constexpr int RteMaxLineCapacity = 0xFFFE;
constexpr int RteMaxLineLength = RteMaxLineCapacity - 1;

// Characters with a meaning of their own.
constexpr char32_t RteObjectChar = 1;
constexpr char32_t RteTabChar = 9;
constexpr char32_t RteLineBreakChar = 10;

// ---- engine-wide enumerations ------------------------------------------------------------------------

enum TRteMemoryFormat : std::uint8_t { fmRichText, fmPlainText };

enum TRteEditOption : std::uint8_t {
    rteTableResizing,
    rteTableOneCellResizing,
    rteTableColumnResizing,
    rteObjectMoving,
    rteObjectResizingWidth,
    rteObjectResizingHeight,
    rteObjectResizingKeepRatio,
    rteObjectSelecting,
    rteObjectDeletion,
    rteFieldObjectsAsGraphicObjects,
    rteSpreadsheetCursorMovement,
    rteAutoInsertRow,
    rteNoEditOutsideTable,
    rteActivateUndo,
    rteActivateUndoHotkey,
    rteStreamUndoOperation,
    rteActivateRedo,
    rteActivateRedoHotkey,
    rteAlwaysInsert,
    rteDeactivateCharsetSwitching,
    rteMoveCPOnPageUpDown,
    rteAutoDetectHyperlinks,
};
using TRteEditOptions = TRteSet<TRteEditOption, std::uint32_t>;

// How the editor shows its text; the control's ViewOptions, mirrored into the engine, where the
// layout reads some of them (invisible text, absolute font height, vertical centring, tabs in the
// right margin) and the painter the others.
enum TRteViewOption : std::uint8_t {
    rteShowInvisibleText,
    rteUseAbsoluteFontHeight,
    rteCenterLinesVertically,
    rteDontIgnoreTabsInRightMargin,
    rteGrayTables,
    rteShowGridlines,
    rteShowCR,
    rteShowNL,
    rteShowSPC,
    rteShowHardSPC,
    rteShowTAB,
    rteShowPageNRinGap,
    rteHideSelection,
    rteHideObjectFrame,
    rteThinObjectFrames,
    rteUseDoubleBuffer,
    rteUseFullScreenDoubleBuffer,
    rteDrawFineUnderlines,
    rteNoTransparentFloatingObjects,
    rteDontGrayHeaderFooterInLayout,
};
using TRteViewOptions = TRteSet<TRteViewOption, std::uint32_t>;

// The page areas the editor shows around the text (its LayoutMode): margins, header and footer
// space, the gap between pages; bit n of the stored value is member n.
enum TRteLayoutMargin : std::uint8_t {
    rtemaTop,
    rtemaBottom,
    rtemaLeft,
    rtemaRight,
    rtemaHeader,
    rtemaFooter,
    rtemaPageGap,
    rtemaDrawFrame,
    rtemaOnlyManualPBreaks,
};
using TRteLayoutMargins = TRteSet<TRteLayoutMargin, std::uint16_t>;

enum TRteStatusItemCont : std::uint8_t {
    stGauge,
    stHelp,
    stIndex,
    stOutline,
    stStatus,
    stInsert,
    stCaps,
    stNum,
    stXPos,
    stYPos,
    stDate,
    stTime,
    stPage,
    stLine,
    stChanged,
    stFont,
    stStyle,
    stUnit,
    stTxtFmt,
    stName,
    stFileName,
    stPathName,
    stString,
};

enum TRteError : std::uint8_t { rteeMemoryCorrupt, rteeOutOfMemory, rteeTooManyTabs };

enum TRteUndoKind : std::uint8_t {
    rteutNone,
    rteutAny,
    rteutInput,
    rteutDeleteText,
    rteutChangeAttributes,
    rteutChangeIndent,
    rteutChangeSpacing,
    rteutChangeAlignment,
    rteutChangeTabs,
    rteutChangeBorder,
    rteutDeleteSelection,
    rteutDragAndDrop,
    rteutPaste,
    rteutInsertObject,
    rteutChangeObject,
    rteutDeleteObject,
    rteutChangeTable,
    rteutRedo,
};

// What an undo record restores.
enum TRteUndoType : std::uint8_t {
    rteuNone,
    rteuReplacePar,
    rteuReplaceParText,
    rteuSetParIndent,
    rteuSetParSpacing,
    rteuSetParAlignment,
    rteuSetParBorder,
    rteuSetParTabs,
    rteuDeletePar,
    rteuInsertPar,
    rteuSetParProps,
    rteuReLoadText,
};

enum TRteWorkOnOptions : std::uint8_t { rteBody, rteHeader, rteFooter };

enum TRteNumberStyle : std::uint8_t { rte_none, rte_bullet, rte_lg_a, rte_a, rte_lg_i, rte_i, rte_1 };

enum TRtePagePropertyRange : std::uint8_t {
    rteraOnAllPages,
    rteraOnOddPages,
    rteraOnEvenPages,
    rteraOnFirstPage,
    rteraOnLastPage,
    rteraNotOnFirstAndLastPages,
    rteraIgnored,
    // Every page but the first: a document's running text when its first page has texts of its
    // own and it gives none of this kind.
    rteraNotOnFirstPage,
};

enum TThreeState : std::uint8_t { tsIgnore, tsTRUE, tsFALSE };

// On which pages header and footer texts take their room (and print).
enum TRtePrintHeaderFooter : std::uint8_t {
    rterNever,
    rterOnAllPages,
    rterNotOnFirstPage,
    rterOnlyOnFirstPage
};

// Which text counts as protected against editing.
enum TProtectProp : std::uint8_t {
    ppProtected,
    ppHidden,
    ppIsInsertpoint,
    ppAutomatic,
    ppIsInvisible,
    ppParProtected,
    ppProtectSelectedTextToo,
    ppDontCopyProtectedAttribute,
    ppDontUseAttrOfProtected,
    ppNoEditAfterProtection,
    ppInsertBetweenProtectedPar,
    ppAllExceptForEditFields,
};
using TProtectProps = TRteSet<TProtectProp, std::uint16_t>;

// The parts of an attribute that an attribute change applies.
enum TAttrWhat : std::uint8_t {
    awFontNr,
    awFontSize,
    awFontIncSize,
    awFontDecSize,
    awFontColor,
    awFontBKColor,
    awFontStyleAdd,
    awFontStyleReplace,
    awFontStyleReplaceNormal,
    awSetStandardFontStyle,
    awFontStyleSub,
    awWidth,
    awHeight,
};
using TAttrWhatSet = TRteSet<TAttrWhat, std::uint16_t>;

// The attributes shared by the characters and paragraphs of a selection, for the editor's
// toolbar: the values of the first character and paragraph, and a flag for every value that some
// other character or paragraph of the selection does not share.
struct TRteBlockAttribute {
    std::int32_t Font = 0;
    std::int32_t Size = 0;
    std::int32_t Color = 0;
    std::uint32_t Style = 0;
    std::int32_t BKColor = 0;
    std::int32_t IndentFirst = 0, IndentLeft = 0, IndentRight = 0;
    std::int32_t SpaceBefore = 0, SpaceAfter = 0, SpaceBetween = 0;
    std::uint8_t Align = 0;
    std::int32_t ParColor = 0;
    std::int32_t ParShading = 0;
    std::uint32_t StyleOn = 0;  // styles set on at least one character
    std::uint32_t StyleOff = 0; // styles set on no character
    bool StyleDiffers = false, FontDiffers = false, SizeDiffers = false, ColorDiffers = false,
         BKColorDiffers = false, AlignDiffers = false, IndentFirstDiffers = false, IndentLeftDiffers = false,
         IndentRightDiffers = false, SpaceBeforeDiffers = false, SpaceAfterDiffers = false,
         SpaceBetweenDiffers = false, ParColorDiffers = false, ParShadingDiffers = false;
};

// A numbering style: type, font, indent and the texts before and after the number (up to 29 bytes
// of UTF-8 each, NUL-terminated and zero-filled). The record has no padding, so that records
// compare byte for byte.
struct TRteNumberStyleRec {
    std::uint8_t Style = rte_none; // TRteNumberStyle
    std::uint8_t Font = 0;
    std::int16_t Indent = 0; // twips
    char TextB[30] = {};
    char TextA[30] = {};
};
static_assert(sizeof(TRteNumberStyleRec) == 64);

// Stores a text into one of the record's text fields, cut to 29 bytes and zero-filled.
void RteSetNumberText(char (&field)[30], const char* text);

// The data block of a table definition in the table list: the table's left and right indents in
// twips and a third value, each in its slot.
using TRteTableDefData = std::array<std::int32_t, 3>;
enum TRteTableDefSlot : std::size_t { TblLeft = 0, TblRight = 1, TblThird = 2 };

} // namespace kx
