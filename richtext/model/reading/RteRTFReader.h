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

#include "richtext/model/objects/RteReadPicture.h"
#include "richtext/model/reading/RteReadStyleDef.h"
#include "richtext/model/reading/RteRtfKeywords.h"
#include "richtext/model/reading/RteTextReader.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/TextObj.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kx {

class TParSectionObject;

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
    rdsShape,         // a drawing shape's properties: only its text (\shptxt) is read
    rdsListTable,     // the list table and the list override table: no text
    rdsListLevelText, // the text of a list level (\leveltext)
    rdsNumbering,     // an outline numbering definition (\pnseclvl): only its \pntxta and \pntxtb texts
};

// Internal states of the tokeniser.
enum TRIS : std::uint8_t { risNorm, risBin, risHex, risName };

// Switches of the reader (all off unless an application sets them).
extern bool RteDontLoadNumbers;
extern bool RteActivateOleSupport;
extern std::string RteOleSupportClassName;
// May claim a field instruction as a merge field: (text, marker, accepted), all by reference.
extern std::function<void(std::string& text, char& marker, bool& accepted)> RteDetectMergeField;

// Bounds of what one document may make the reader keep.
constexpr int RtfMaxCells = 50;             // cells of a row definition
constexpr int RtfMaxRowTwips = 1000000;     // a row's edges and room, either side of the text area
constexpr int RtfMaxPadTwips = 14400;       // a cell's padding
constexpr int RtfMaxRowHeightTwips = 31680; // a row's height, two pages of letter size
constexpr int RtfMaxStyleDefinitions = 1024;
constexpr int RtfMaxStyleSheets = 8;  // later style sheets are skipped
constexpr int RtfMaxObjects = 10000;  // pictures and objects added by one load
constexpr int RtfMaxNameLength = 255; // bookmark, table, cell and merge texts
// A picture whose shown size is negative or larger than this (a hundred times the height of a
// Letter page) is left out.
constexpr int RtfMaxPictureTwips = 1584000;

// The reader's error code (and the load result) for a document that does not begin as an RTF
// document ("{\rtf").
constexpr std::uint8_t NotAnRtfDocument = 7;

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
    // Called at the end of a picture group with the picture in Picture (and for a file name given
    // by a field); width and height in twips.
    virtual void MakePicture(const std::string& fileName, int width, int height);
    // Called at the end of a field instruction group with the collected instruction.
    virtual void CreateField();
    // Resolves every style definition read over its base chain.
    void FixupStyleReferences();
    // Marks the characters and paragraph values that differ from their paragraph's style.
    void LockAttrDifferentToStyle(TParagraph* firstPar);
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
    bool Capitals = false;     // \caps or \scaps: the text is stored in capitals

    // Page-layout copy, written back to the header at the end of parsing.
    struct TPageLayout {
        int Width = 0, Height = 0;
        int Left = 0, Right = 0, Top = 0, Bottom = 0;
        bool FacingPages = false;
        int DefaultTab = 0;
        int MarginHeader = 0, MarginFooter = 0;
        bool Landscape = false;
    } PageLayout;

    // The picture being read.
    bool PictureOpen = false;
    TRteReadPicture Picture;
    bool PictureIsObject = false;     // an embedded engine object
    bool PictureIsBackground = false; // the text's background bitmap
    // OLE object data and names (read only with RteActivateOleSupport).
    std::string ObjData, ObjClass, ObjName, ObjTime;
    int ObjWidth = 0, ObjHeight = 0;
    bool ObjUpdate = false;
    // The field instruction being read (at most 398 characters).
    std::string FieldInstruction;
    // The style definitions read, in their order.
    std::vector<std::unique_ptr<TRteReadStyleDef>> ReadStyles;

    // For the load layer, which hands them on to the engine after parsing: the header and footer
    // print setting of \kxprheadfoot (-1 when none was read or loPrintHeaderFooterParameter is off),
    // and whether the text carries its line breaks (\kxformatted: -1 not said, 0 no, 1 yes).
    int PrintHeaderFooter = -1;
    int WordwrapInfoMode = -1;

    // Result of the last parse: ecOK, or the code that ended it early.
    ecErrCode ParseResult = ecOK;

    // The code page "\'xx" bytes of the current destination are decoded with.
    int CurrentCodePage() const;

private:
    // The state saved when a group opens, restored when it closes (newest last).
    struct TSAVE {
        TAttr CurAttr;
        TParagraph ParTemplate;
        TRDS Rds;
        TRIS Ris;
        int UnicodeSkip; // \ucN
        int FontNumber;  // RTF number of the current font, -1 for none
        bool SuppressText;
        bool Capitals;
        bool InTable;
        bool TabsReset; // the first \tx of the paragraph has emptied its tab set
        int ListNumber; // \ls and \ilvl of the paragraph
        int ListLevel;
    };

    // The padding a row or a cell gives its four sides (left, right, top, bottom), in twips; a side
    // with no value, or whose unit keyword says to ignore it (0), has none.
    struct TPadding {
        std::array<int, 4> Twips{-1, -1, -1, -1};
        std::array<bool, 4> Ignored{};
        int Side(int side) const { return Ignored[std::size_t(side)] ? -1 : Twips[std::size_t(side)]; }
    };

    // One cell of the row definition being read.
    struct TCellDef {
        TParBorder Border;
        std::uint8_t Color = 0;
        std::uint8_t Shading = 0;
        std::uint8_t VertAlign = 0; // 0 top, 1 centre, 2 bottom
        int Merge = 0;              // further \cell marks the cell absorbs
        TPadding Pad;               // the row's padding on a side without its own
    };
    struct TRowState {
        int TableId = 0;
        std::string TableName;
        int CellCount = 0;
        std::array<int, RtfMaxCells + 1> Edges{}; // right edges in twips, 1-based
        int LargestEdge = 0;
        int TrLeft = 0, TrGaph = 0;
        int Align = 0;  // \trql 0, \trqc 1, \trqr 2
        TPadding Pad;   // \trgaph on the left and right without a value
        int Height = 0; // \trrh: at least this tall, or exactly -Height when negative
        std::array<TCellDef, RtfMaxCells> Cells{};
        int CellIndex = 0;  // the cell being filled
        int ShareGiven = 0; // 255ths of the row given to the cells filled so far
        int CellsDone = 0;
        int FreeWidth = 0;
        bool Open = false;              // recorded in the table list at its end
        bool Defining = false;          // between \trowd and the row's first text
        TParagraph* LastCell = nullptr; // the cell paragraph ended last
        int Shared = 0;                 // cells given their widths by ShareRow
        bool Wrapped = false;           // cells beyond the row's columns went on in a row of their own
        bool Ended = false;             // \row was read, and no cell of a next row yet
        bool Borrowed = false;          // the edges are those given before \trowd
    };

    // The numbering definition being read (\pn, \pnseclvl).
    struct TNumbering {
        bool Pending = false;
        bool Outline = false;
        int Level = 0;
        TRteNumberStyleRec Rec;
        std::string TextA, TextB;
    };

    // What becomes of a field's result: visible text, hyperlink text, merge-field text, the text of a
    // private field, or nothing.
    enum TFieldKind : std::uint8_t { fkText, fkHyperlink, fkMerge, fkPrivate, fkDrop };

    // A text read; which pages it prints on is known when the whole document is read (\facingp and
    // \titlepg may follow it).
    struct TSpecialRead {
        TParagraph* First = nullptr; // owned until it is handed over
        bool IsHeader = false;
        char Kind = 0;
        bool Continuous = false; // read in a section that goes on on the page of the one before
        int Group = 0;           // the section that began the pages it was read on
    };
    // A section that begins pages: its number, the body paragraph its pages begin at and the mark
    // that paragraph carries (none for the document's beginning).
    struct TPageGroup {
        int Section = 0;
        TParagraph* Start = nullptr;
        TParSectionObject* Mark = nullptr;
    };

    // One level of a list of the list table: its number format (\levelnfc: 0 decimal, 1 and 2
    // upper and lower roman, 3 and 4 upper and lower letters, 22 two digits, 23 bullet, 255 none),
    // the number it starts at, what follows the mark (0 tab, 1 blank, 2 nothing), its font slot
    // (-1 none) and its text: the length, then the characters, where 0-8 stand for the number of
    // that level.
    struct TListLevel {
        int Format = 0;
        int Start = 1;
        int Follow = 0;
        int Font = -1;
        std::u32string Text;
    };
    struct TListDef {
        int Id = 0;
        std::vector<TListLevel> Levels;
    };

    // Where the body text stood while a header or footer text is read.
    struct TBodyPlace {
        TParagraph* CurPar = nullptr;
        TLine* CurLine = nullptr;
        int LineCount = 0, ParCount = 0, ParCounter = 0;
        char32_t PendingChar = 0;
        bool TextPrinted = false, PendingParProps = false;
        TParagraph PendingCopy;
        TRowState Row;
        std::vector<int> EarlyEdges;
        bool InTable = false;
    };

    void ResetState();
    // The header's page layout into the copy the keywords change, and (unless the load keeps the
    // page) back at the end.
    void TakePageLayout();
    void GivePageLayout();
    ecErrCode ParseLoop();
    // A backslash in a field instruction: a keyword, or "\'" kept as a character there.
    ecErrCode FieldInstructionEscape();
    // Whether the bytes ahead, after blanks and line ends, open an RTF document ("{\rtf"); reads
    // the blanks and line ends only.
    bool OpensAsRtf();
    // The keywords of drawing shapes (\shp, \shpinst, \shptxt, \shprslt) and drawing objects (\do,
    // \dptxbxtext); ecWrongArgument for any other name.
    ecErrCode ShapeKeyword(std::string_view name);
    // The end of a nested table's cell (\nestcell): the outer cell's text goes on in a new line.
    void NestedCellEnd();
    ecErrCode TextByte(int byte);
    static void AddHexDigit(std::string& data, int& half, int ch);
    void ClearPicture();
    void EndFontEntry();
    void EndColorEntry();
    ecErrCode UnicodeChar(int value);
    // A high surrogate that no low one follows: the replacement character U+FFFD.
    ecErrCode UnpairedSurrogate();
    ecErrCode ReadBinary(int count);
    void StoreNarrow(std::string& target, int ch) const;
    // Stores one character of text with an attribute in the current line.
    void StoreText(char32_t ch, TAttr attr);
    // Whether paragraph keywords reach the current paragraph (text destinations) or only the template.
    bool ParagraphReached() const;
    // Calls f with the template and, when it is reached, the current paragraph.
    template <class F> void EachPar(F&& f) {
        f(ParTemplate);
        if (ParagraphReached())
            f(*CurPar);
    }
    // Whether a style sheet entry is being read.
    bool InStyleEntry() const { return FStyleSheetDepth >= 0 && Depth > FStyleSheetDepth && FPendingStyle; }
    void FinishParagraphs(TParagraph* firstPar);
    // Marks the paragraphs for layout; a negative right indent becomes 0.
    static void MarkForLayout(TParagraph* firstPar);

    // lists (RteRTFReaderLists.cpp)
    // The keywords of the list table, the list override table and the list paragraphs;
    // ecWrongArgument for any other name.
    ecErrCode ListKeyword(std::string_view name, int param);
    // A property keyword inside the list table: a level's font; the rest change nothing there.
    void ListProp(int prop, int param);
    void ListLevelChar(int ch);
    // Before a list paragraph's first character, unless the paragraph gave its own (\listtext):
    // the mark its list level makes.
    void ListMark();

    // properties (RteRTFReaderProps.cpp)
    ecErrCode CharacterProp(int prop, int param);
    // The paragraph properties, in the steps below; ecWrongArgument for any other property.
    ecErrCode ParagraphProp(int prop, int param);
    ecErrCode ParagraphFormatProp(int prop, int param);
    ecErrCode ParagraphFlagProp(int prop, int param);
    ecErrCode ParagraphBorderProp(int prop, int param);
    ecErrCode TableProp(int prop, int param);
    ecErrCode DocumentProp(int prop, int param);
    void SetCharStyle(TOneWrtStyle style, int param, TRteStyleElementChar element);
    void SetParFlag(TOneParProp flag, bool on, bool templateToo);
    void MarkPar(TRteStyleElementPar element);
    void MarkChar(TRteStyleElementChar element);
    void GiveTemplate(TParagraph* par, const TParagraph& values) const;
    ecErrCode ParagraphEnd(int prop);
    void Border(int value);
    void BorderColor(int n);
    TParBorder& BorderTarget();
    void PatternColor(int n, bool background, bool cell);
    void Shading(int n, bool cell);
    void TabStop(int pos);
    // Right tabs at the right margin, placed against the document's page once it is known.
    void SettleRightTabs();
    int TextWidth() const;

    // tables (RteRTFReaderTables.cpp)
    // \trowd: a new row, or the row being read defined again before its \row.
    void RowDefinition();
    // Records the row in the table list; when it ended (a new row, the end of its text), its last
    // cell is closed to the right, also without \row.
    void CloseRow(bool ended = true);
    void PadCell();
    void RecordRow();
    enum TPadSide { padLeft, padRight, padTop, padBottom };
    // The padding of a cell's side: its own, else the row's, else \trgaph on the left and right;
    // at the top and bottom the largest of the row's and its cells' (it holds for the whole row).
    int RowPadding(int cell, TPadSide side) const;
    void CellEdge(int edge);
    // A row of cells read without \trowd gets a table of its own.
    void OpenRowTable();
    // The edges given before the row's \trowd become the row's, until it gives its own.
    void BorrowEarlyEdges();
    // The columns a row has: its defined cells, or, for a row that defines none, as many as leave
    // each a readable width. Cells beyond them go on in a row of their own below.
    int RowColumns() const;
    // Gives the cells of a row that defines no edges equal shares of the text's width.
    void ShareRow();
    void MergeCell();
    void InTableMark();
    void RowEnd();
    void CellEnd();
    void EndTableGroup();
    TCellDef& DefinedCell();
    TCellDef& FilledCell();
    void AppendCellText(int ch, bool command);
    void DropCellData(TParagraph* par);

    // styles and numbering (RteRTFReaderStyles.cpp)
    void StyleSheetEntryEnd();
    void ApplyStyle(int n);
    const TRteReadStyleDef* FindStyle(int number) const;
    void TranslateStyles(TParagraph* firstPar);
    void StartNumbering(int level, bool outline);
    void NumberingProp(int prop, int param);
    void EndNumbering();

    // fields, bookmarks, footnotes, headers and footers (RteRTFReaderFields.cpp)
    void FieldInstructionChar(int ch);
    // The kinds of field that CreateField makes something of in the text.
    void SymbolField(const std::string& inst);
    void IncludePictureField(const std::string& inst);
    // A field object of the instruction's type in the text, in the given look.
    void ObjectField(const std::string& inst, const TAttr& attr);
    ecErrCode FieldResultChar(char32_t ch);
    // The field object just stored takes the look of its result's first character.
    void GiveFieldObjectResultLook();
    void EndField();
    int InsertPointNumber(const std::string& name);
    void BookmarkStart();
    void BookmarkEnd();
    void BookmarkRegister();
    bool FootnoteStart();
    void FootnoteChar(int ch);
    void FootnoteEnd();
    void SpecialTextStart(bool isHeader, int kind);
    void SpecialTextEnd();
    // Keeps a text read for the end of the document, in the place of one it replaces.
    void KeepSpecialRead(TSpecialRead read);
    // Gives the texts read to the store for the pages the document's settings give them.
    void HandOverSpecialTexts();
    // Frees the texts read and not handed over (a load that fails).
    void DropSpecialTexts();
    // A section ends (\sect) in the body; the next one begins.
    void SectionEnd();
    // The page break of the last section end is taken back: its section goes on on the same page.
    void TakeBackSectionBreak();
    // The page break before the paragraph is taken back (counted: it was counted as a page of its
    // own); a section whose pages began there begins none.
    void TakeBackBreak(TParagraph* par, bool counted);
    // The section that just began begins its pages at paragraph at (nil: it begins none).
    void BeginSectionPages(TParagraph* at);
    // Exchanges the place where text goes with the one kept aside in FBody.
    void SwapBodyPlace();
    void GivePendingProps(TParagraph* last);

    // pictures and formatted text (RteRTFReaderPictures.cpp)
    void PictureProp(int prop, int param);
    void ObjectProp(int prop, int param);
    void AddObject(TRteObjectBase* obj, bool shared, int width, int height, const TRteReadPicture& picture);
    // The destination the current picture or field stands in: the first one that is not a picture's.
    TRDS TextDestination() const;
    void FormattedProp(int prop, int param);

    std::vector<TSAVE> FStack;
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
    // Value and digit count of a "\\'" being read.
    struct {
        int Value = 0, Digits = 0;
    } PendingHex;
    int FPicHalf = -1; // pending high half of a picture byte
    int FObjHalf = -1;
    bool FQuoted = false; // inside a quoted picture file name
    // Font table entry being read.
    int FFontEntry = -1, FFontEntryCharset = -1;
    std::u32string FFontEntryName;
    // Colour table entry being read.
    int FRed = 0, FGreen = 0, FBlue = 0, FColorEntry = 0;
    bool FPageLayoutWriteBack = false;
    int FPageCount = 0;
    // The paragraph that the last section end (\sect) began on a new page, until text follows: a
    // continuous section (\sbknone) takes the page break back. Counted: the break was counted as a
    // page of its own.
    TParagraph* FSectionBreak = nullptr;
    bool FSectionBreakCounted = false;
    // The paragraph the last paragraph end began a new page at, nil when it began none.
    TParagraph* FBreakPar = nullptr;
    // The last paragraph that a page break or section end began on a new page while it was empty.
    TParagraph* FEmptyBreak = nullptr;
    // Nested tables: a nested cell ended in this line (its text goes on in a new line of the outer
    // cell before the next character); whether nested cells were read (their fallback text is then
    // no part of the document).
    bool FNestedBreak = false;
    bool FNestedCellsRead = false;
    // Drawing shapes: the destination the shape stands in, and whether its text was read (the
    // shape's result group is then skipped: it repeats the text for readers without shapes).
    TRDS FShapeOuter = rdsNorm;
    bool FShapeTextRead = false;

    // paragraphs
    TParagraph FPendingCopy; // the template as a group closed after text
    bool FTabsReset = false;
    TTabKind FTabKind = tkLeft;
    std::vector<std::pair<int, int>> FRightTabs; // slot and position of each right tab read
    bool FBorderFresh = true;                    // the next border keyword starts from an empty set
    int FBorderSide = 0;                         // last side keyword: 1 top, 2 left, 3 bottom, 4 right, 5 all
    bool FBorderBetween = false;
    bool FTableBorderSeen = false;
    // The last \par in a cell: the values then in force, and where the cell's text stood after it.
    bool FCellBreak = false;
    TParagraph FCellBreakTemplate;
    TLine* FCellBreakLine = nullptr;
    int FCellBreakLength = 0;

    // tables
    bool FInTable = false;
    TRowState FRow;
    int FCellPadLeft = 0, FCellPadRight = 0; // the padding of the cell that ends
    TCellDef FScratchCell;
    std::vector<int> FEarlyEdges; // \cellx given before the row's \trowd
    int FTablesMade = 0;
    int FNamedTableId = 0; // made by a \kxtable group for the next \trowd
    std::string FNamedTableName;
    std::string FTableDefName;
    int FTableDefLeft = 0, FTableDefRight = 0;

    // styles
    std::unique_ptr<TRteReadStyleDef> FPendingStyle;
    std::unordered_map<int, std::size_t> FStyleIndex; // style number -> first definition
    std::vector<bool> FStyleGiven;                    // per definition: it named its number
    int FStyleSheetDepth = -1;                        // depth of the open style sheet group
    int FStyleSheets = 0;
    std::u32string FStyleName;

    // numbering
    TNumbering FNumbering;

    // lists
    std::vector<TListDef> FLists;
    std::unordered_map<int, int> FListOverrides;               // \ls -> \listid
    std::unordered_map<int, std::array<int, 9>> FListCounters; // \ls -> the numbers so far
    bool FListOverrideRead = false; // in the list override table, else in the list table
    int FListOverride = 0;          // \ls of the override being read
    int FListOverrideId = 0;
    int FListNumber = 0;        // \ls of the paragraph, 0 for none
    int FListLevel = 0;         // \ilvl
    bool FListTextSeen = false; // the paragraph's own mark (\listtext) was read, or its mark made

    // fields
    TFieldKind FFieldKind = fkText;
    std::u32string FFieldTarget;
    std::u32string FFieldReplace;
    std::size_t FFieldReplacePos = 0;
    bool FFieldFirst = true;
    int FMergeNumber = 0;
    bool FInstQuoted = false, FInstSwitch = false;
    bool FObjectJustRead = false;
    std::unordered_map<std::string, int> FInsertPoints; // lower-case name -> number
    // The look of the instruction's first character, which a field object takes, and the field
    // object's character until the result's first character gives it the result's look.
    TAttr FFieldInstAttr;
    bool FFieldInstAttrTaken = false;
    TLine* FFieldObjectLine = nullptr;
    int FFieldObjectIndex = 0;

    // bookmarks
    std::u32string FBookmarkName;
    bool FBookmarkOpen = false;
    int FBookmarkNumber = 0;
    std::unordered_map<std::string, int> FBookmarks; // lower-case name -> index

    // footnotes
    TFootnote* FFootnote = nullptr;
    int FFootnoteSkipped = 0;

    // header and footer texts
    bool FSpecialOpen = false;
    bool FSpecialIsHeader = false;
    bool FSpecialHF = false;             // \kxspecialhf: left and right texts mean inner pages and last page
    char FSpecialKind = 0;               // the letter after the destination's name: 0, 'f', 'l' or 'r'
    TParagraph* FSpecialFirst = nullptr; // the chain being read, owned until it is handed over
    TBodyPlace FBody;
    std::vector<TSpecialRead> FSpecialReads;
    std::vector<TParagraph*> FSpecialChains; // chains handed over in this parse
    // Sections of the body: the one being read (counted from 0 at each \sect), whether it goes on on
    // the page of the one before (\sbknone), and those with a first page of their own (\titlepg).
    int FSection = 0;
    bool FSectionContinuous = false;
    std::unordered_set<int> FTitlePages;
    // The sections that began pages so far, the current one last; the kinds of texts read so far
    // (header or footer, and the letter of the destination).
    std::vector<TPageGroup> FGroups;
    std::set<std::pair<bool, char>> FKindsRead;

    // pictures and objects
    bool FSkipNextPicture = false;
    int FPictureDepth = 0;             // depth of the group the picture began in
    std::size_t FPictureDataStart = 0; // bytes of the picture data that the file did not give
    int FObjectsAdded = 0;
    int FObjectDepth = -1; // depth of an open \object group
    bool FFormatted = false;
    std::string FMergeParText;
};

} // namespace kx
