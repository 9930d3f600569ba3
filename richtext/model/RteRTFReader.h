// The reader of Rich Text Format: it tokenises the byte stream, keeps a stack of group states,
// routes characters to the destination in force (body text, font table, colour table, picture
// data, field instruction, style sheet, document properties ...), looks every control word up in
// the keyword table and dispatches it as a character, a destination change, a property change or a
// special action.
//
// Text is stored as code points: "\'xx" bytes are decoded through the code page of the current
// font's character set (else the document's "\ansicpg"), "\uN" stores its code point and skips the
// "\ucN" fallback characters that follow it.
#pragma once

#include "richtext/model/RteTextReader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kx {

// Results of the parsing steps; any value but ecOK ends parsing.
enum ecErrCode : int {
    ecOK = 0,
    ecUserBreak = 1,
    ecInvalidFile = 2,
    ecInternError = 3,
    ecNoChangeAllowed = 4,
    ecEndOfFile = 5,
    ecWrongArgument = 6,
};

// Destinations: where the characters of a group go.
enum TRDS : std::uint8_t {
    rdsNorm,
    rdsSkip,
    rdsFontTbl,
    rdsColorTable,
    rdsPicture,
    rdsPictureName,
    rdsTitle,
    rdsComment,
    rdsSubject,
    rdsFootnote,
    rdsUA,
    rdsField,
    rdsFldInst,
    rdsBookmark,
    rdsRteTObject,
    rdsHeader,
    rdsFooter,
    rdsStyleSheet,
    rdsPNTextA,
    rdsPNTextB,
    rdsRteTable,
    rdsMergePar,
    rdsInitCode,
    rdsDatabases,
    rdsObjData,
    rdsObjName,
    rdsObjClass,
    rdsObjTime,
    rdsCellName,
    rdsCellCommand,
};

// Internal states of the tokeniser.
enum TRIS : std::uint8_t { risNorm, risBin, risHex, risName };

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
    ipropSpecialChar,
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

// The keyword table in its order; the first entry of a name wins.
const std::vector<TRTFSymbol>& RteRtfKeywords();
// The first entry of a name (exact, case-sensitive); nil when none.
const TRTFSymbol* RteFindRtfKeyword(std::string_view name);

// Switches of the reader (all off unless an application sets them).
extern bool RteDontLoadNumbers;
extern bool RteActivateOleSupport;
extern std::string RteOleSupportClassName;
// May claim a field instruction as a merge field: (text, marker, accepted), all by reference.
extern std::function<void(std::string& text, char& marker, bool& accepted)> RteDetectMergeField;

class TRteRtfReader : public TRteTextReader {
public:
    TRteRtfReader();
    ~TRteRtfReader() override;
    std::string ClassName() const override { return "TRteRtfReader"; }

    int Parse(TStream& stream, TParagraph*& firstPar) override;

    // The parsing steps.
    virtual ecErrCode ApplyPropChange(std::string_view name, int prop, int param);
    virtual void CleanUp(TParagraph* firstPar);
    virtual void InitReadUA(int n);
    virtual void ExitReadUA();
    virtual void ReadUA(int ch);
    virtual ecErrCode ecPushRtfState();
    virtual ecErrCode ecPopRtfState();
    virtual ecErrCode ecParseRtfKeyword();
    virtual ecErrCode ecParseChar(int ch);
    virtual ecErrCode ecTranslateKeyword(std::string_view name, int param, bool hasParam);
    virtual ecErrCode ecPrintChar(int ch);
    virtual ecErrCode ecEndGroupAction(TRDS rds);
    virtual ecErrCode ecChangeDest(int n, int param);
    virtual ecErrCode ecParseSpecialKeyword(int n);
    // Called at the end of a picture group with the collected data in PictureData (and for a file
    // name given by a field); width and height in twips.
    virtual void MakePicture(const std::string& fileName, int width, int height);
    // Called at the end of a field instruction group with the collected instruction.
    virtual void CreateField();
    // true when any open group has that destination.
    bool ecInRDSState(TRDS rds) const;

    // ---- state ------------------------------------------------------------------------------------------
    int Depth = 0;
    TRDS Rds = rdsNorm;
    TRIS Ris = risNorm;
    bool SkipNextDest = false;
    int LastParam = 0;
    bool RtfCodeMode = false;
    int RtfCodeMatch = 0;
    std::array<int, 99> FontMap{};
    std::array<bool, 256> AutoColors{};
    bool TextPrinted = false;
    bool PendingParProps = false;
    bool SuppressText = false; // after \kxnr until \plain

    // Page-layout copy, written back to the header at the end of parsing.
    struct TPageLayout {
        int Width = 0, Height = 0;
        int Left = 0, Right = 0, Top = 0, Bottom = 0;
        bool FacingPages = false;
        int DefaultTab = 0;
        int MarginHeader = 0, MarginFooter = 0;
        bool Landscape = false;
    } PageLayout;

    // Picture being read: its bytes, pending half byte and the values the picture keywords set.
    bool PictureOpen = false;
    std::string PictureData;
    std::string PictureFileName;
    bool PictureIsObject = false;     // an embedded engine object
    bool PictureIsBackground = false; // the text's background bitmap
    int PicWGoal = 0, PicHGoal = 0, PicW = 0, PicH = 0, PicScaleX = 0, PicScaleY = 0;
    // OLE object data and names (read only with RteActivateOleSupport).
    std::string ObjData, ObjClass, ObjName, ObjTime;
    // The field instruction being read (at most 398 characters).
    std::string FieldInstruction;

    // Result of the last parse: ecOK, or the code that ended it early.
    ecErrCode ParseResult = ecOK;

    // The code page "\'xx" bytes of the current destination are decoded with.
    int CurrentCodePage() const;

private:
    struct TSave {
        TAttr CurAttr;
        TParagraph ParTemplate;
        TRDS Rds;
        TRIS Ris;
        int UnicodeSkip; // \ucN
        int FontNumber;  // RTF number of the current font, -1 for none
        bool SuppressText;
    };

    void ResetState();
    ecErrCode ParseLoop();
    ecErrCode TextByte(int byte);
    static void AddHexDigit(std::string& data, int& half, int ch);
    void ClearPicture();
    ecErrCode ParagraphEnd(int prop);
    void GiveTemplate(TParagraph* par) const;
    void EndFontEntry();
    void EndColorEntry();
    ecErrCode UnicodeChar(int value);
    ecErrCode ReadBinary(int count);
    void SetCharStyle(TOneWrtStyle style, int param);
    void StoreNarrow(std::string& target, int ch) const;

    std::vector<TSave> FStack;
    int FUnsavedDepth = 0;  // groups opened beyond the stack limit
    int FFootnoteCount = 0; // footnotes begun so far
    int FUnicodeSkip = 1;   // fallback characters after \uN
    int FSkipFallback = 0;  // fallback characters still to skip
    char32_t FHighSurrogate = 0;
    int FFontNumber = -1;
    int FDefaultFontNumber = 0;
    int FAnsiCodePage = 1252;
    std::unordered_map<int, int> FFontCharsets; // RTF font number -> \fcharset
    int FFontGeneration = 0;                    // counts changes of FFontCharsets
    struct TCodePageCache {
        bool Valid = false;
        bool FontTable = false;
        int Font = 0, Ansi = 0, Generation = 0, CodePage = 0;
    };
    mutable TCodePageCache FCodePageCache;
    int FLeadByte = -1; // lead byte of a double-byte character
    int FHexValue = 0, FHexDigits = 0;
    int FPicHalf = -1; // pending high half of a picture byte
    int FObjHalf = -1;
    bool FQuoted = false; // inside a quoted picture file name
    // Font table entry being read.
    int FFontEntry = -1, FFontEntryCharset = -1;
    std::u32string FFontEntryName;
    // Colour table entry being read.
    int FRed = 0, FGreen = 0, FBlue = 0, FColorEntry = 0;
    bool FPageLayoutWriteBack = false;
};

} // namespace kx
