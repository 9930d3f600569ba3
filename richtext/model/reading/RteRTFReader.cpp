#include "richtext/model/reading/RteRTFReader.h"

#include "platform/core/AllocationBudget.h"
#include "richtext/model/reading/RteRTFReaderHelpers.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Stream.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Color.h"

#include <QChar>
#include <algorithm>
#include <climits>

namespace kx {

bool RteDontLoadNumbers = false;
bool RteActivateOleSupport = false;
std::string RteOleSupportClassName;
std::function<void(std::string&, char&, bool&)> RteDetectMergeField;

namespace {

constexpr int MaxKeywordLetters = 29;
constexpr int MaxParamDigits = 19;
constexpr int MaxPictureFileName = 255;
// Groups nested deeper than this are counted but keep no saved state, so that a file of braces
// cannot exhaust memory.
constexpr std::size_t MaxGroupStates = 2048;
// Characters after which "\kxrtf0" ends raw RTF-code mode.
constexpr char RtfCodeEnd[] = "\\kxrtf0";
constexpr int RtfCodeEndLength = 7;

bool IsHexDigit(int ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
int HexDigitValue(int ch) {
    if (ch <= '9')
        return ch - '0';
    return (ch | 0x20) - 'a' + 10;
}
bool IsLetter(int ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}
} // namespace

// ---- construction -------------------------------------------------------------------------------------

TRteRtfReader::TRteRtfReader() = default;
TRteRtfReader::~TRteRtfReader() = default;

void TRteRtfReader::CleanUp(TParagraph*) {}
void TRteRtfReader::InitReadUA(int) {}
void TRteRtfReader::ExitReadUA() {}
void TRteRtfReader::ReadUA(int) {}

void TRteRtfReader::ResetState() {
    Depth = 0;
    Rds = rdsNorm;
    Ris = risNorm;
    SkipNextDest = false;
    LastParam = 0;
    RtfCodeMode = false;
    RtfCodeMatch = 0;
    FontMap.fill(0);
    AutoColors.fill(false);
    AutoColors[0] = true;
    TextPrinted = false;
    PendingParProps = false;
    SuppressText = false;
    Capitals = false;
    ParseResult = ecOK;
    PrintHeaderFooter = -1;
    WordwrapInfoMode = -1;
    FStack.clear();
    FUnsavedDepth = 0;
    FFootnoteCount = 0;
    FUnicodeSkip = 1;
    FSkipFallback = 0;
    FHighSurrogate = 0;
    FFontNumber = -1;
    FDefaultFontNumber = 0;
    FAnsiCodePage = 1252;
    FFontCharsets.clear();
    ++FFontGeneration;
    FLeadByte = -1;
    PendingHex.Value = 0;
    PendingHex.Digits = 0;
    FObjHalf = -1;
    FFontEntry = -1;
    FFontEntryCharset = -1;
    FFontEntryName.clear();
    FRed = FGreen = FBlue = 0;
    FColorEntry = 0;
    FPageCount = 0;
    FSectionBreak = nullptr;
    FSectionBreakCounted = false;
    FNestedBreak = false;
    FNestedCellsRead = false;
    FShapeOuter = rdsNorm;
    FShapeTextRead = false;
    FieldInstruction.clear();
    ObjData.clear();
    ObjClass.clear();
    ObjName.clear();
    ObjTime.clear();
    ObjWidth = ObjHeight = 0;
    ObjUpdate = false;
    ClearPicture();

    FPendingCopy = TParagraph{};
    FTabsReset = false;
    FTabKind = tkLeft;
    FRightTabs.clear();
    FBorderFresh = true;
    FBorderSide = 0;
    FBorderBetween = false;
    FTableBorderSeen = false;
    FCellBreak = false;
    FCellBreakLine = nullptr;
    FInTable = false;
    FRow = TRowState{};
    FEarlyEdges.clear();
    FTablesMade = 0;
    FNamedTableId = 0;
    FNamedTableName.clear();
    FTableDefName.clear();
    FTableDefLeft = FTableDefRight = 0;
    ReadStyles.clear();
    FPendingStyle.reset();
    FStyleIndex.clear();
    FStyleGiven.clear();
    FStyleSheetDepth = -1;
    FStyleSheets = 0;
    FStyleName.clear();
    FNumbering = TNumbering{};
    FLists.clear();
    FListOverrides.clear();
    FListCounters.clear();
    FListOverrideRead = false;
    FListOverride = FListOverrideId = 0;
    FListNumber = FListLevel = 0;
    FListTextSeen = false;
    FFieldKind = fkText;
    FFieldTarget.clear();
    FFieldReplace.clear();
    FFieldReplacePos = 0;
    FFieldFirst = true;
    FMergeNumber = 0;
    FInstQuoted = FInstSwitch = false;
    FObjectJustRead = false;
    FInsertPoints.clear();
    FBookmarkName.clear();
    FBookmarkOpen = false;
    FBookmarkNumber = 0;
    FBookmarks.clear();
    FFootnote = nullptr;
    FFootnoteSkipped = 0;
    FSpecialOpen = false;
    FSpecialIsHeader = false;
    FSpecialHF = false;
    FSpecialKind = 0;
    FSpecialFirst = nullptr;
    FBody = TBodyPlace{};
    FSpecialReads.clear();
    FSpecialChains.clear();
    FSection = 0;
    FSectionContinuous = false;
    FTitlePages.clear();
    FGroups.assign(1, TPageGroup{});
    FKindsRead.clear();
    FBreakPar = FEmptyBreak = nullptr;
    FFieldInstAttrTaken = false;
    FFieldObjectLine = nullptr;
    FSkipNextPicture = false;
    FObjectsAdded = 0;
    FObjectDepth = -1;
    FFormatted = false;
    FMergeParText.clear();
}

void TRteRtfReader::ClearPicture() {
    PictureOpen = false;
    Picture = TRteReadPicture{};
    PictureIsObject = false;
    PictureIsBackground = false;
    FPictureDataStart = 0;
    FPicHalf = -1;
    FQuoted = false;
}

// ---- parse ----------------------------------------------------------------------------------------------

int TRteRtfReader::Parse(TStream& stream, TParagraph*& firstPar) {
    if (!Header || !FMemo())
        throw Exception("Wrong Arguments in TRteRTFReader");
    TRteRTFText* memo = FMemo();
    ResetState();
    ErrorCode = 0;
    PendingChar = 0;
    // The names the text already knows, looked up by name for every field and bookmark read.
    for (const TRteListEntry* e = memo->InsertPointList->Items(); e; e = e->Next)
        FInsertPoints.emplace(rtfread::LowerName(e->Name), e->Number);
    for (int i = 0; i < memo->BookmarkLabels->Count(); ++i)
        FBookmarks.emplace(rtfread::LowerName(memo->BookmarkLabels->Get(i)), i);

    TakePageLayout();

    const bool ownStream = !Stream;
    if (ownStream)
        Init(stream);
    const std::int64_t size = Stream->GetSize() - BufferPosition();
    memo->RteGaugeIn(int((std::max<std::int64_t>(size, 0) >> 10) + 1));

    CurAttr.Size = std::uint8_t(DefaultFontSize);
    CurAttr.TextColorNo = 0;
    CurAttr.BKColorNo = 0;

    firstPar = nullptr;
    try {
        LineCapacity = 400;
        const bool given = CurPar != nullptr;
        const int counter = ParCounter;
        StartParagraph(400);
        if (!given) {
            CurPar->Props.Exclude(paprIgnoreParagraphLines);
            CurPar->Props.Exclude(parIsProtected);
            CurPar->Props.Exclude(paprIsMergeCommandStart);
            CurPar->Props.Exclude(paprIsMergeCommandEnd);
            ParCounter = counter;
            CurPar->ParNumber = ParCounter;
        }
        LineCapacity = 60;
        if (CurLine->Capacity < CurLine->Len + 404)
            memo->ReAllocLine(CurLine, CurLine->Len + 404);
        firstPar = CurPar;
        FGroups.front().Start = firstPar;

        ParseResult = ParseLoop();
        // A high surrogate at the end of the text has no pair: it prints as the replacement character.
        if (ParseResult == ecOK)
            ParseResult = UnpairedSurrogate();
        // A header or footer group that the file does not close still becomes its text.
        if (FSpecialOpen)
            SpecialTextEnd();
        // A section end that closes the document begins no page: nothing follows it.
        auto empty = [](const TParagraph* p) {
            return p && p->FirstLine && p->FirstLine->Len == 0 && !p->FirstLine->Next &&
                   !p->Props.Has(paprIsTable);
        };
        if (FSectionBreak && FSectionBreak == CurPar && !CurPar->Next && empty(CurPar))
            TakeBackSectionBreak();
        // Nor does a page break given in an empty paragraph that ends the text, also when the last
        // paragraph mark ends that paragraph, as word processors print it.
        if (FEmptyBreak && FEmptyBreak->Props.Has(paprNewPage) && !CurPar->Next && empty(CurPar) &&
            (FEmptyBreak == CurPar || (FEmptyBreak == CurPar->Prev && empty(FEmptyBreak))))
            TakeBackBreak(FEmptyBreak, true);
        HandOverSpecialTexts();
        FinishParagraphs(firstPar);
        SettleRightTabs();
        // What was read stays in the document, but a cut-off file is reported as not loaded, so
        // that it is never taken for the whole document.
        if (ParseResult == ecEndOfFile)
            ErrorCode = 5;
    } catch (...) {
        if (FSpecialOpen) {
            // The body comes back; the unfinished header or footer text goes.
            TParagraph* chain = FSpecialFirst;
            FSpecialOpen = false;
            FSpecialFirst = nullptr;
            SwapBodyPlace();
            try {
                memo->DestroyPar(chain);
            } catch (...) {
                // freeing never hides the error being reported
            }
        }
        try {
            DropSpecialTexts();
        } catch (...) {
            // freeing never hides the error being reported
        }
        ResetReadBuffer();
        MarkForLayout(firstPar);
        try {
            CleanUp(firstPar);
        } catch (...) {
            // the first error is the one reported
        }
        memo->RteGaugeOut();
        ErrorCode = 5;
        ClearPicture();
        FStack.clear();
        ReadStyles.clear();
        FPendingStyle.reset();
        if (ownStream)
            Stream = nullptr;
        throw;
    }

    CleanUp(firstPar);
    memo->RteGaugeOut();
    ResetReadBuffer();
    FStack.clear();
    ClearPicture();
    ReadStyles.clear();
    FPendingStyle.reset();
    FStyleIndex.clear();
    if (FPageLayoutWriteBack)
        GivePageLayout();
    if (ownStream)
        Stream = nullptr;
    return 0;
}

void TRteRtfReader::TakePageLayout() {
    const TTextHeader& h = *Header;
    PageLayout.Width = h.LayoutWidth;
    PageLayout.Height = h.LayoutHeight;
    PageLayout.Left = h.LeftMargin;
    PageLayout.Right = h.RightMargin;
    PageLayout.Top = h.TopMargin;
    PageLayout.Bottom = h.BottomMargin;
    PageLayout.FacingPages = h.FacingPages;
    PageLayout.DefaultTab = h.DefaultTabstop;
    PageLayout.MarginHeader = h.MarginHeader;
    PageLayout.MarginFooter = h.MarginFooter;
    PageLayout.Landscape = h.Landscape;
    FPageLayoutWriteBack = !InsertMode && !FieldContent && !h.LoadOptions.Has(loIgnorePageSize);
    if (FPageLayoutWriteBack && PageLayout.Landscape) {
        std::swap(PageLayout.Width, PageLayout.Height);
        PageLayout.Landscape = false;
    }
}

void TRteRtfReader::GivePageLayout() {
    TTextHeader& h = *Header;
    h.LayoutWidth = PageLayout.Width;
    h.LayoutHeight = PageLayout.Height;
    h.LeftMargin = PageLayout.Left;
    h.RightMargin = PageLayout.Right;
    h.TopMargin = PageLayout.Top;
    h.BottomMargin = PageLayout.Bottom;
    h.FacingPages = PageLayout.FacingPages;
    h.DefaultTabstop = PageLayout.DefaultTab;
    h.MarginHeader = PageLayout.MarginHeader;
    h.MarginFooter = PageLayout.MarginFooter;
    h.Landscape = PageLayout.Landscape;
}

void TRteRtfReader::MarkForLayout(TParagraph* firstPar) {
    for (TParagraph* p = firstPar; p; p = p->Next) {
        p->Props.Include(paprMustReformat);
        if (p->IndentRight < 0)
            p->IndentRight = 0;
    }
}

void TRteRtfReader::FinishParagraphs(TParagraph* firstPar) {
    CloseRow();
    if (!Header->LoadOptions.Has(loDontLockAttrDifferentToStyle)) {
        LockAttrDifferentToStyle(firstPar);
        for (TParagraph* chain : FSpecialChains)
            LockAttrDifferentToStyle(chain);
    }
    MarkForLayout(firstPar);
    TranslateStyles(firstPar);
    for (TParagraph* chain : FSpecialChains)
        TranslateStyles(chain);
    if (CurPar && !CurPar->Props.Has(paprIsTable))
        DropCellData(CurPar);
    if (PendingParProps && !TextPrinted)
        GivePendingProps(CurPar);
}

ecErrCode TRteRtfReader::ParseLoop() {
    TRteRTFText* memo = FMemo();
    const std::int64_t start = BufferPosition();
    std::int64_t lastReport = start;
    bool started = false;
    if (!InsertMode && !FieldContent && !OpensAsRtf()) {
        // A file of loose groups or plain text is no RTF document: read up to its first closing
        // brace it would print a fragment as if it were the document.
        ErrorCode = NotAnRtfDocument;
        return ecInvalidFile;
    }
    for (;;) {
        if (ErrorCode)
            return ecOK;
        const int ch = ReadChar();
        if (ch < 0)
            // A document whose groups are still open when its bytes end was cut off.
            return started && Depth > 0 ? ecEndOfFile : ecOK;
        if (Rds == rdsPicture && IsHexDigit(ch)) {
            if (PictureOpen)
                AddHexDigit(Picture.Data, FPicHalf, ch);
            continue;
        }
        if (BufferPosition() - lastReport > 65536) {
            lastReport = BufferPosition();
            memo->RteGaugeInc(int((lastReport - start) >> 10));
        }
        if (Depth < 0)
            return ecInvalidFile;
        if (Rds == rdsColorTable && ch == ';') {
            EndColorEntry();
            continue;
        }
        ecErrCode ec = ecOK;
        if (Ris == risBin || Ris == risName) {
            ec = ecParseChar(ch);
        } else if (RtfCodeMode) {
            if (ch == RtfCodeEnd[RtfCodeMatch]) {
                if (++RtfCodeMatch == RtfCodeEndLength) {
                    RtfCodeMode = false;
                    RtfCodeMatch = 0;
                    CurAttr.Style.Exclude(afsIsRTFCode);
                }
                continue;
            }
            for (int i = 0; i < RtfCodeMatch && ec == ecOK; ++i)
                ec = ecParseChar(RtfCodeEnd[i]);
            RtfCodeMatch = 0;
            if (ec == ecOK)
                ec = ecParseChar(ch);
        } else {
            switch (ch) {
            case 0:
                return ecOK;
            case '\\':
                ec = Rds == rdsFldInst ? FieldInstructionEscape() : ecParseRtfKeyword();
                break;
            case '{':
                ec = ecPushRtfState();
                started = true;
                break;
            case '}':
                if ((Rds == rdsPicture || Rds == rdsPictureName || Rds == rdsRteTObject) && PictureOpen &&
                    (Depth <= FPictureDepth || Picture.Data.size() > FPictureDataStart)) {
                    // Every byte read is kept, also the last ones of a picture whose data does not
                    // fill a whole block. The data may stand in a group of its own inside the
                    // picture's group.
                    MakePicture("", Picture.PicWGoal, Picture.PicHGoal);
                    ClearPicture();
                }
                ec = ecPopRtfState();
                if (ec == ecOK && started && Depth == 0)
                    return ecOK;
                break;
            case 9:
                // A tab byte among the text is a tab, as "\tab" is (AbiWord writes them so);
                // dropping it would run the words on either side together.
                if (Ris == risHex)
                    break;
                if (FSkipFallback > 0) {
                    --FSkipFallback;
                    break;
                }
                ec = ecParseChar(9);
                break;
            case 10:
            case 13:
                break;
            default:
                if (Ris == risHex) {
                    if (!IsHexDigit(ch))
                        return ecInvalidFile;
                    PendingHex.Value = PendingHex.Value * 16 + HexDigitValue(ch);
                    if (++PendingHex.Digits == 2) {
                        Ris = risNorm;
                        const int value = PendingHex.Value;
                        PendingHex.Value = 0;
                        PendingHex.Digits = 0;
                        ec = TextByte(value);
                    }
                } else {
                    ec = TextByte(ch);
                }
                break;
            }
        }
        if (ec != ecOK)
            return ec;
    }
}

bool TRteRtfReader::OpensAsRtf() {
    // Blanks and line ends may stand before the document's opening "{\rtf"; they are passed over,
    // the rest is read again by the parse.
    int ch = ReadChar();
    while (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == 8)
        ch = ReadChar();
    if (ch < 0)
        return false;
    UnReadChar();
    const std::int64_t start = BufferPosition();
    bool rtf = true;
    for (const char expected : {'{', '\\', 'r', 't', 'f'})
        if (rtf)
            rtf = ReadChar() == expected;
    if (start >= BufferStart && start - BufferStart <= BufferSize) {
        BufferPos = int(start - BufferStart);
    } else if (Stream) {
        BufferStart = Stream->Seek(start, soBeginning);
        BufferSize = BufferPos = 0;
    }
    return rtf;
}

ecErrCode TRteRtfReader::FieldInstructionEscape() {
    const int next = ReadChar();
    if (next != '\'') {
        if (next >= 0)
            UnReadChar();
        return ecParseRtfKeyword();
    }
    // Field instructions keep "\'" with lower-case digits as one character.
    int value = 0, digits = 0;
    while (digits < 2) {
        const int d = ReadChar();
        if (!((d >= '0' && d <= '9') || (d >= 'a' && d <= 'f'))) {
            if (d >= 0)
                UnReadChar();
            break;
        }
        value = value * 16 + HexDigitValue(d);
        ++digits;
    }
    return TextByte(digits ? value : '\'');
}

// ---- characters ------------------------------------------------------------------------------------------

int TRteRtfReader::CurrentCodePage() const {
    const bool fontTable = Rds == rdsFontTbl;
    const int font = fontTable ? FFontEntryCharset : FFontNumber;
    if (FCodePageCache.Valid && FCodePageCache.FontTable == fontTable && FCodePageCache.Font == font &&
        FCodePageCache.Ansi == FAnsiCodePage && FCodePageCache.Generation == FFontGeneration)
        return FCodePageCache.CodePage;
    int charset = -1;
    if (fontTable) {
        charset = FFontEntryCharset;
    } else {
        auto it = FFontCharsets.find(FFontNumber);
        if (it != FFontCharsets.end())
            charset = it->second;
    }
    // Charset 1 is "the default set": the document's code page.
    const int codePage = charset < 0 || charset == 1 ? FAnsiCodePage : RtfCharsetToCodePage(charset);
    FCodePageCache = {true, fontTable, font, FAnsiCodePage, FFontGeneration, codePage};
    return codePage;
}

ecErrCode TRteRtfReader::TextByte(int byte) {
    if (FSkipFallback > 0) {
        --FSkipFallback;
        return ecOK;
    }
    if (ecErrCode ec = UnpairedSurrogate(); ec != ecOK)
        return ec;
    if (FLeadByte >= 0) {
        const std::string pair{char(FLeadByte), char(byte)};
        FLeadByte = -1;
        const std::u32string text = Utf8ToUtf32(ToUtf8(pair, CodePageToCharsetName(CurrentCodePage())));
        return text.empty() ? ecOK : ecParseChar(int(text[0]));
    }
    int codePage = CurrentCodePage();
    // Symbol fonts address their glyphs by byte in the text only; names and document properties
    // are plain text.
    if (codePage == 0 && Rds != rdsNorm && Rds != rdsField && Rds != rdsHeader && Rds != rdsFooter &&
        Rds != rdsFootnote)
        codePage = FAnsiCodePage;
    if (byte < 0x80 && codePage != 0)
        return ecParseChar(byte);
    const char32_t ch = DecodeCodePageByte(codePage, std::uint8_t(byte));
    if (ch == 0) {
        FLeadByte = byte;
        return ecOK;
    }
    return ecParseChar(int(ch));
}

void TRteRtfReader::AddHexDigit(std::string& data, int& half, int ch) {
    const int v = HexDigitValue(ch);
    if (half < 0) {
        half = v;
        return;
    }
    CheckAllocation("RTF picture", data.size() + 1);
    data.push_back(char(half * 16 + v));
    half = -1;
}

void TRteRtfReader::StoreNarrow(std::string& target, int ch) const {
    if (ch > 0)
        rtfread::AppendUtf8(target, char32_t(ch));
}

namespace {

// Appends a character to a bounded text.
void AppendBounded(std::u32string& target, int ch, std::size_t limit) {
    if (ch > 0 && target.size() < limit)
        target.push_back(char32_t(ch));
}
void AppendBounded(std::string& target, int ch, std::size_t limit) {
    if (ch > 0 && target.size() < limit)
        rtfread::AppendUtf8(target, char32_t(ch));
}

} // namespace

ecErrCode TRteRtfReader::ecParseChar(int ch) {
    if (Ris == risBin)
        return ecOK;
    switch (Rds) {
    case rdsNorm:
    case rdsHeader:
    case rdsFooter:
    case rdsField:
        return ecPrintChar(ch);
    case rdsFontTbl:
        if (ch == ';')
            EndFontEntry();
        else if (!(ch == ' ' && FFontEntryName.empty()) && ch >= 32 && FFontEntryName.size() < 255)
            FFontEntryName.push_back(char32_t(ch));
        return ecOK;
    case rdsPicture:
        if (IsHexDigit(ch) && PictureOpen)
            AddHexDigit(Picture.Data, FPicHalf, ch);
        return ecOK;
    case rdsObjData:
        if (IsHexDigit(ch))
            AddHexDigit(ObjData, FObjHalf, ch);
        return ecOK;
    case rdsPictureName:
        if (ch == '"') {
            FQuoted = !FQuoted;
            Ris = FQuoted ? risName : risNorm;
        } else if (FQuoted && Picture.FileName.size() < MaxPictureFileName) {
            if (ch != '\\' || Picture.FileName.empty() || Picture.FileName.back() != '\\')
                StoreNarrow(Picture.FileName, ch);
        }
        return ecOK;
    case rdsTitle:
        StoreNarrow(Header->Title, ch);
        return ecOK;
    case rdsComment:
        StoreNarrow(Header->Comment, ch);
        return ecOK;
    case rdsSubject:
        StoreNarrow(Header->Subject, ch);
        return ecOK;
    case rdsInitCode:
        StoreNarrow(Header->InitCode, ch);
        return ecOK;
    case rdsDatabases:
        StoreNarrow(Header->Databases, ch);
        return ecOK;
    case rdsObjName:
        StoreNarrow(ObjName, ch);
        return ecOK;
    case rdsObjClass:
        StoreNarrow(ObjClass, ch);
        return ecOK;
    case rdsObjTime:
        StoreNarrow(ObjTime, ch);
        return ecOK;
    case rdsFldInst:
        FieldInstructionChar(ch);
        return ecOK;
    case rdsUA:
        ReadUA(ch);
        return ecOK;
    case rdsStyleSheet:
        AppendBounded(FStyleName, ch, RtfMaxNameLength);
        return ecOK;
    case rdsPNTextA:
        AppendBounded(FNumbering.TextA, ch, 64);
        return ecOK;
    case rdsPNTextB:
        AppendBounded(FNumbering.TextB, ch, 64);
        return ecOK;
    case rdsFootnote:
        FootnoteChar(ch);
        return ecOK;
    case rdsBookmark:
        AppendBounded(FBookmarkName, ch, RtfMaxNameLength);
        return ecOK;
    case rdsRteTable:
        AppendBounded(FTableDefName, ch, RtfMaxNameLength);
        return ecOK;
    case rdsMergePar:
        AppendBounded(FMergeParText, ch, RtfMaxNameLength);
        return ecOK;
    case rdsCellName:
    case rdsCellCommand:
        AppendCellText(ch, Rds == rdsCellCommand);
        return ecOK;
    case rdsListLevelText:
        ListLevelChar(ch);
        return ecOK;
    default:
        // skipped groups and engine object data
        return ecOK;
    }
}

ecErrCode TRteRtfReader::ecPrintChar(int ch) {
    TextPrinted = true;
    if (SuppressText)
        return ecOK;
    switch (Rds) {
    case rdsTitle:
    case rdsComment:
    case rdsSubject:
    case rdsInitCode:
    case rdsDatabases:
        return ecParseChar(ch);
    default:
        break;
    }
    if (ch == 13 || ch == 10 || ch < 1)
        return ecOK;
    if (FNestedBreak && ch != RtfLineBreakCode) {
        FNestedBreak = false;
        if (ecErrCode ec = ParagraphEnd(ipropPar); ec != ecOK)
            return ec;
    }
    if (FListNumber > 0 && !FListTextSeen && ParagraphReached() && CurLine && CurLine->Len == 0 &&
        !CurLine->Prev && CurPar->NumberStyle == 0 && CurPar->NumberLevel == 0)
        ListMark();
    if (ch == RtfLineBreakCode)
        ch = 10;
    FSectionBreak = nullptr;
    FRow.Defining = false;
    FObjectJustRead = false;
    if (Capitals && ch < 0x110000)
        ch = int(QChar::toUpper(char32_t(ch)));
    if (Rds == rdsField)
        return FieldResultChar(char32_t(ch));
    StoreText(char32_t(ch), CurAttr);
    return ecOK;
}

void TRteRtfReader::StoreText(char32_t ch, TAttr attr) {
    if (Header->LoadOptions.Has(loIgnoreFonts))
        attr.Font = std::uint8_t(DefaultFont);
    if (Header->LoadOptions.Has(loIgnoreFontSize))
        attr.Size = std::uint8_t(DefaultSize);
    if (ch == RteObjectChar)
        attr.Style.Include(afsIsObject);
    if (AutomaticText)
        attr.Style.Include(afsAutomatic);
    StoreChar(ch, attr, LineCapacity);
}

ecErrCode TRteRtfReader::UnpairedSurrogate() {
    if (!FHighSurrogate)
        return ecOK;
    FHighSurrogate = 0;
    return ecParseChar(0xFFFD);
}

ecErrCode TRteRtfReader::UnicodeChar(int value) {
    FLeadByte = -1;
    // Negative values stand for the upper half of the 16-bit range; anything else out of range is
    // no character.
    const long long v = value < 0 ? value + 65536LL : value;
    char32_t cp = v < 0 || v > 0x10FFFF ? char32_t(0xFFFD) : char32_t(v);
    ecErrCode ec = ecOK;
    const bool low = cp >= 0xDC00 && cp <= 0xDFFF;
    if (low && FHighSurrogate) {
        cp = 0x10000 + ((FHighSurrogate - 0xD800) << 10) + (cp - 0xDC00);
        FHighSurrogate = 0;
    } else {
        // A high surrogate before anything but a low one, and a low one alone, have no pair.
        ec = UnpairedSurrogate();
        if (low)
            cp = 0xFFFD;
    }
    if (ec == ecOK) {
        if (cp >= 0xD800 && cp <= 0xDBFF)
            FHighSurrogate = cp;
        else
            ec = ecParseChar(int(cp));
    }
    FSkipFallback = FUnicodeSkip;
    return ec;
}

// ---- keywords --------------------------------------------------------------------------------------------

ecErrCode TRteRtfReader::ecParseRtfKeyword() {
    int ch = ReadChar();
    if (ch < 0)
        return ecEndOfFile;
    if (!IsLetter(ch)) {
        const char symbol = char(ch);
        LastParam = 0;
        return ecTranslateKeyword(std::string_view(&symbol, 1), 0, false);
    }
    char name[MaxKeywordLetters + 1];
    int letters = 0;
    while (IsLetter(ch)) {
        if (letters < MaxKeywordLetters)
            name[letters++] = char(ch);
        ch = ReadChar();
    }
    bool negative = false;
    if (ch == '-') {
        negative = true;
        ch = ReadChar();
    }
    int digits = 0;
    long long value = 0;
    while (ch >= '0' && ch <= '9') {
        if (digits < MaxParamDigits) {
            ++digits;
            // Beyond the 32-bit range the value stays at its bound: a number that does not fit is
            // taken as the largest (or smallest) one, which every keyword bounds further, and the
            // document goes on.
            value = std::min(value * 10 + (ch - '0'), 2147483648LL);
        }
        ch = ReadChar();
    }
    if (ch >= 0 && ch != ' ')
        UnReadChar();
    const bool hasParam = digits > 0;
    if (negative)
        value = -value;
    const int param = int(std::clamp<long long>(value, INT_MIN, INT_MAX));
    LastParam = hasParam ? param : 0;
    return ecTranslateKeyword(std::string_view(name, std::size_t(letters)), param, hasParam);
}

ecErrCode TRteRtfReader::ecTranslateKeyword(std::string_view name, int param, bool hasParam) {
    if (FSkipFallback > 0 && name != "'") {
        // A keyword among the fallback characters of "\u" counts as one of them.
        --FSkipFallback;
        return ecOK;
    }
    if (name == "'") {
        Ris = risHex;
        PendingHex.Value = 0;
        PendingHex.Digits = 0;
        return ecOK;
    }
    // Anything but the low half of a pair ends a pending high surrogate.
    if (name != "u" && name != "uc")
        if (ecErrCode ec = UnpairedSurrogate(); ec != ecOK)
            return ec;
    // Escaped braces and the non-breaking blank follow the destination like every other character,
    // so that they do not leak from a skipped group or a table into the body text.
    if (name == "{" || name == "}" || name == "~")
        return ecParseChar(int(RteRtfSpecialChar(name)));

    const TRTFSymbol* sym = RteFindRtfKeyword(name);
    if (!sym) {
        const bool skip = SkipNextDest;
        SkipNextDest = false;
        // A field result marked optional ("{\*\fldrslt", as AbiWord writes it) is the field's
        // visible text, which this reader reads like an unmarked one. A picture given twice, as a
        // shape picture ("{\*\shppict", PNG or JPEG) and as a fallback for readers without shapes
        // ("{\nonshppict", a metafile), is read from the shape picture, as word processors do.
        if (name == "nonshppict" && Rds != rdsSkip) {
            Rds = rdsSkip;
            return ecOK;
        }
        // The fallback of a nested table, for readers without nested tables, repeats its cells.
        if (name == "nonesttables" && FNestedCellsRead && Rds != rdsSkip) {
            Rds = rdsSkip;
            return ecOK;
        }
        if (ecErrCode ec = ShapeKeyword(name); ec != ecWrongArgument)
            return ec;
        if (ecErrCode ec = ListKeyword(name, param); ec != ecWrongArgument)
            return ec;
        if (skip && name != "fldrslt" && name != "shppict")
            Rds = rdsSkip;
        return ApplyPropChange(name, ipropNone, param);
    }
    SkipNextDest = false;
    switch (sym->Kind) {
    case kwdChar:
        return ecParseChar(sym->Index);
    case kwdDest:
        return ecChangeDest(sym->Index, sym->UseDefault ? sym->Default : param);
    case kwdProp:
        return ApplyPropChange(name, sym->Index, sym->UseDefault || !hasParam ? sym->Default : param);
    case kwdSpec:
        return ecParseSpecialKeyword(sym->Index);
    }
    return ecInternError;
}

ecErrCode TRteRtfReader::ReadBinary(int count) {
    std::string* target = nullptr;
    if (Rds == rdsPicture && PictureOpen)
        target = &Picture.Data;
    else if (Rds == rdsObjData)
        target = &ObjData;
    for (int i = 0; i < count; ++i) {
        const int b = ReadChar();
        if (b < 0)
            break;
        if (target) {
            CheckAllocation("RTF binary data", target->size() + 1);
            target->push_back(char(b));
        }
    }
    return ecOK;
}

ecErrCode TRteRtfReader::ecParseSpecialKeyword(int n) {
    // The bytes of "\binN" are consumed in every destination: read as RTF, a brace among them would
    // corrupt the rest of the document.
    if (n == ipfnBin)
        return ReadBinary(std::max(LastParam, 0));
    if (Rds == rdsSkip)
        return ecOK;
    switch (n) {
    case ipfnHex:
        Ris = risHex;
        return ecOK;
    case ipfnSkipDest:
        SkipNextDest = true;
        return ecOK;
    default:
        return ecInternError;
    }
}

ecErrCode TRteRtfReader::ecChangeDest(int n, int param) {
    if (Rds == rdsSkip || Rds == rdsShape)
        return ecOK;
    if (Rds == rdsListTable || Rds == rdsListLevelText) {
        // pictures of picture bullets and the like: nothing of the list tables reaches the text
        Rds = rdsSkip;
        return ecOK;
    }
    const bool rich = FMemo()->IsRich();
    // Fields and pictures inside a footnote would place their text and objects in the body.
    const bool inFootnote = Rds == rdsFootnote || ecInRDSState(rdsFootnote);
    switch (n) {
    case 1:
        Rds = rdsNorm;
        break;
    case 3:
        if (FSkipNextPicture || inFootnote) {
            // the picture that stands for an engine object just read
            FSkipNextPicture = false;
            Rds = rdsSkip;
            break;
        }
        ClearPicture();
        FPictureDepth = Depth;
        PictureOpen = true;
        Rds = rdsPicture;
        break;
    case 4:
        Rds = rdsFontTbl;
        break;
    case 5:
        Rds = rdsColorTable;
        FColorEntry = 0;
        break;
    case 6:
        Rds = Header->Title.empty() ? rdsTitle : rdsSkip;
        break;
    case 7:
        Rds = Header->Comment.empty() ? rdsComment : rdsSkip;
        break;
    case 8:
        Rds = Header->Subject.empty() ? rdsSubject : rdsSkip;
        break;
    case 9:
        // A footnote inside a footnote is no footnote of its own: its text stands in the outer
        // one's text where it was written, and it takes no number.
        if (inFootnote) {
            Rds = rdsFootnote;
            break;
        }
        ++FFootnoteCount;
        Rds = rich && FootnoteStart() ? rdsFootnote : rdsSkip;
        break;
    case 10:
        if (rich && !inFootnote) {
            Rds = rdsField;
            FFieldKind = fkText;
            FFieldTarget.clear();
            FFieldReplace.clear();
            FFieldReplacePos = 0;
            FFieldFirst = true;
        }
        break;
    case 11:
        ClearPicture();
        FPictureDepth = Depth;
        PictureOpen = !inFootnote;
        Rds = rdsPictureName;
        break;
    case 12:
        ClearPicture();
        FPictureDepth = Depth;
        PictureOpen = !inFootnote;
        PictureIsObject = true;
        Rds = rdsPicture;
        break;
    case 13:
        FBookmarkName.clear();
        Rds = rdsBookmark;
        break;
    case 14:
        BookmarkEnd();
        Rds = rdsSkip;
        break;
    case 15:
    case 16:
        SpecialTextStart(n == 15, param);
        break;
    case 17:
        // A text without attributes keeps no fields: their instructions are no text either.
        FieldInstruction.clear();
        FInstQuoted = FInstSwitch = false;
        Rds = rich && !inFootnote ? rdsFldInst : rdsSkip;
        break;
    case 18:
        if (FStyleSheets >= RtfMaxStyleSheets) {
            Rds = rdsSkip;
            break;
        }
        ++FStyleSheets;
        FPendingStyle = std::make_unique<TRteReadStyleDef>();
        FStyleName.clear();
        FStyleSheetDepth = Depth;
        Rds = rdsStyleSheet;
        break;
    case 19:
        StartNumbering(param, false);
        Rds = rdsNorm;
        break;
    case 23:
        // An outline level's numbering is defined for the whole document: no text of its group is
        // the document's.
        StartNumbering(param, true);
        Rds = rdsNumbering;
        break;
    case 20:
        Rds = rdsUA;
        InitReadUA(0);
        break;
    case 21:
        FNumbering.TextA.clear();
        Rds = rdsPNTextA;
        break;
    case 22:
        FNumbering.TextB.clear();
        Rds = rdsPNTextB;
        break;
    case 24:
        FTableDefName.clear();
        FTableDefLeft = FTableDefRight = 0;
        Rds = rdsRteTable;
        break;
    case 25:
        FMergeParText.clear();
        Rds = rdsMergePar;
        break;
    case 26:
        Rds = Header->InitCode.empty() ? rdsInitCode : rdsSkip;
        break;
    case 27:
        Rds = Header->Databases.empty() ? rdsDatabases : rdsSkip;
        break;
    case 28:
        ClearPicture();
        FPictureDepth = Depth;
        PictureOpen = !inFootnote;
        PictureIsBackground = true;
        Picture.Type = rpBMPFile;
        Rds = rdsPicture;
        break;
    case 29:
    case 30:
    case 31:
    case 32:
        if (!RteActivateOleSupport) {
            Rds = rdsSkip;
        } else if (n == 29) {
            ObjData.clear();
            FObjHalf = -1;
            Rds = rdsObjData;
        } else if (n == 30) {
            ObjClass.clear();
            Rds = rdsObjClass;
        } else if (n == 31) {
            ObjName.clear();
            Rds = rdsObjName;
        } else {
            ObjTime.clear();
            Rds = rdsObjTime;
        }
        break;
    case 33:
        Rds = rdsCellName;
        break;
    case 34:
        Rds = rdsCellCommand;
        break;
    default:
        Rds = rdsSkip;
        break;
    }
    return ecOK;
}

// ---- groups ---------------------------------------------------------------------------------------------

ecErrCode TRteRtfReader::ecPushRtfState() {
    FSkipFallback = 0;
    FLeadByte = -1;
    if (FStack.size() >= MaxGroupStates) {
        ++FUnsavedDepth;
    } else {
        FStack.push_back(TSAVE{CurAttr, ParTemplate, Rds, Ris, FUnicodeSkip, FFontNumber, SuppressText,
                               Capitals, FInTable, FTabsReset, FListNumber, FListLevel});
    }
    Ris = risNorm;
    ++Depth;
    return ecOK;
}

ecErrCode TRteRtfReader::ecPopRtfState() {
    FSkipFallback = 0;
    FLeadByte = -1;
    // The "*" marks the destination word of its own group: a group closed before such a word came
    // skips nothing after it.
    SkipNextDest = false;
    if (FUnsavedDepth > 0) {
        --FUnsavedDepth;
        --Depth;
        return ecOK;
    }
    if (FStack.empty())
        return ecInvalidFile;
    if (Rds == rdsFontTbl && FFontEntry >= 0 && !FFontEntryName.empty())
        EndFontEntry(); // an entry without its closing semicolon
    const TRDS closing = Rds;
    if (Rds != FStack.back().Rds) {
        const ecErrCode ec = ecEndGroupAction(Rds);
        if (ec != ecOK)
            return ec;
    }
    if (closing == rdsStyleSheet && FStyleSheetDepth >= 0) {
        if (Depth == FStyleSheetDepth + 1) {
            StyleSheetEntryEnd();
        } else if (Depth <= FStyleSheetDepth) {
            FStyleSheetDepth = -1;
            FPendingStyle.reset();
            FixupStyleReferences();
        }
    }
    if (TextPrinted) {
        // The paragraph properties in force after the last text, for a last paragraph that no
        // text follows.
        FPendingCopy = ParTemplate;
        PendingParProps = true;
        TextPrinted = false;
    }
    const TSAVE& saved = FStack.back();
    const bool wasInTable = FInTable;
    CurAttr = saved.CurAttr;
    ParTemplate = saved.ParTemplate;
    Rds = saved.Rds;
    Ris = saved.Ris;
    FUnicodeSkip = saved.UnicodeSkip;
    FFontNumber = saved.FontNumber;
    SuppressText = saved.SuppressText;
    Capitals = saved.Capitals;
    FInTable = saved.InTable;
    FTabsReset = saved.TabsReset;
    FListNumber = saved.ListNumber;
    FListLevel = saved.ListLevel;
    FStack.pop_back();
    --Depth;
    if (wasInTable && !FInTable)
        EndTableGroup();
    if ((closing == rdsNorm || closing == rdsNumbering) && FNumbering.Pending)
        EndNumbering();
    if (FObjectDepth > Depth)
        FObjectDepth = -1;
    if (CurPar && FTableBorderSeen && FInTable)
        CurPar->Border = TParBorder{};
    if (CurLine && CurLine->Len == 0 && !CurLine->Prev && CurPar) {
        CurPar->Color = ParTemplate.Color;
        CurPar->Shading = ParTemplate.Shading;
        CurPar->NumberStyle = ParTemplate.NumberStyle;
        CurPar->NumberLevel = ParTemplate.NumberLevel;
    }
    return Depth < 0 ? ecInvalidFile : ecOK;
}

ecErrCode TRteRtfReader::ecEndGroupAction(TRDS rds) {
    switch (rds) {
    case rdsField:
        EndField();
        break;
    case rdsFldInst:
        CreateField();
        break;
    case rdsHeader:
    case rdsFooter:
        if (FSpecialOpen)
            SpecialTextEnd();
        break;
    case rdsRteTable:
        FNamedTableId = FMemo()->NewTable(FTableDefName, 0, FTableDefLeft, FTableDefRight);
        FNamedTableName = FTableDefName;
        break;
    case rdsBookmark:
        BookmarkRegister();
        break;
    case rdsFootnote:
        FootnoteEnd();
        break;
    case rdsUA:
        ExitReadUA();
        break;
    default:
        break;
    }
    return ecOK;
}

bool TRteRtfReader::ecInRDSState(TRDS rds) const {
    if (Rds == rds)
        return true;
    for (const TSAVE& s : FStack)
        if (s.Rds == rds)
            return true;
    return false;
}

// ---- tables of the document header -------------------------------------------------------------------

void TRteRtfReader::EndFontEntry() {
    const int n = FFontEntry;
    if (n >= 0) {
        FFontCharsets[n] = FFontEntryCharset;
        ++FFontGeneration;
    }
    std::u32string name = FFontEntryName;
    while (!name.empty() && name.back() == U' ')
        name.pop_back();
    if (n >= 0 && n < 99 && !name.empty() && !Header->LoadOptions.Has(loIgnoreFonts)) {
        const int slot = Header->AddFontNameCharset(Utf32ToUtf8(name), FFontEntryCharset);
        if (slot < RteUsableFonts) {
            FontMap[std::size_t(n)] = slot;
            if (Header->FontCharsets[std::size_t(slot)] < 1 && FFontEntryCharset > 0)
                Header->SetFontCharset(slot, FFontEntryCharset);
            if (n == 0)
                CurAttr.Font = std::uint8_t(slot);
        }
    }
    FFontEntry = -1;
    FFontEntryCharset = -1;
    FFontEntryName.clear();
}

void TRteRtfReader::EndColorEntry() {
    if (FColorEntry < 256) {
        int index = 255;
        if (FRed || FGreen || FBlue) {
            // A full table gives the nearest colour it holds.
            Header->FindMatchingColor(RGB(FRed, FGreen, FBlue), FMemo()->Use256Colors, false, index);
            if (index < 0)
                index = 0;
        } else {
            for (int i = 0; i < RteColorEntries; ++i) {
                const TRteColorEntry& e = Header->ColorTable[std::size_t(i)];
                if (!e.Used && !e.Red && !e.Green && !e.Blue) {
                    index = i;
                    break;
                }
            }
        }
        if (FColorEntry < 255) {
            ColorMap[std::size_t(FColorEntry)] = index;
            if (FRed == 255 && FGreen == 255 && FBlue == 255)
                AutoColors[std::size_t(index)] = true;
            Header->ColorTable[std::size_t(index)].Used = 1;
        }
    }
    if (FColorEntry < 256)
        ++FColorEntry;
    FRed = FGreen = FBlue = 0;
    ColorMap[0] = 0;
}

} // namespace kx
