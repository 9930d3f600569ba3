// The text engine's load and save layer: choosing a reader or writer by format name, file
// extension or the first bytes of the data, running it over the document, loading a whole document
// versus inserting at the cursor, files and the "Data" property of component streams.
#include "richtext/model/store/RteRTFTextIo.h"

#include "richtext/model/store/RteCustomRtfEditClass.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/core/StringList.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// A stream that the readers take as it is; any other is first copied into memory.
constexpr std::int64_t DirectParseSize = 600000;
// Bytes scanned for an HTML tag, and the longest tag name that counts.
constexpr int HtmlScanBytes = 2000;
constexpr int HtmlTagChars = 9;
// Reserve given to a memory stream before writing into it.
constexpr std::int64_t WriteReserve = 10000;

bool SameText(const std::string& a, const char* b) {
    return CompareTextIgnoreCase(a, b) == 0;
}

bool IsLeadingBlank(unsigned char c) {
    return c == 32 || c == 10 || c == 13 || c == 9 || c == 8;
}

// Whether the data at the stream's position begins, after blanks and line ends, with "{\rtf".
bool LooksLikeRtf(TStream& stream) {
    // Reads in blocks of 4096 bytes; each read advances the stream, so a block of nothing but
    // blanks just moves on to the next one, and the end of the data gives false.
    unsigned char block[4096];
    for (;;) {
        const std::int64_t start = stream.GetPosition();
        const std::int64_t n = stream.Read(block, sizeof block);
        if (n <= 0)
            return false;
        std::int64_t i = 0;
        while (i < n && IsLeadingBlank(block[i]))
            ++i;
        if (i == n)
            continue;
        // Re-reading from the first non-blank byte lets the mark straddle a block end: a block
        // ending in "{\r" still has all five bytes compared on the second read.
        stream.SetPosition(start + i);
        char mark[5] = {};
        return stream.Read(mark, 5) == 5 && std::memcmp(mark, "{\\rtf", 5) == 0;
    }
}

// Whether the first bytes at the stream's position hold one of the bare tags that mark a page:
// html, b, p, br, title, body or h1, in any letter case. A NUL byte ends the scan.
bool LooksLikeHtml(TStream& stream) {
    static const char* const Tags[] = {"html", "b", "p", "br", "title", "body", "h1"};
    char data[HtmlScanBytes];
    // A negative read count is taken as no data.
    const std::int64_t n = std::max<std::int64_t>(stream.Read(data, HtmlScanBytes), 0);
    std::string tag;
    int k = 0; // 0: outside a tag; else the characters of the tag so far + 1
    for (std::int64_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == 0)
            break;
        if (c == '<' && k == 0) {
            k = 1;
        } else if (k >= 1 && k <= HtmlTagChars && c != '>' && c != 13) {
            tag += c;
            ++k;
        } else if (k > 0 && c == '>') {
            // Compared ignoring case, so "<HTML>" counts as well.
            for (const char* t : Tags)
                if (SameText(tag, t))
                    return true;
            k = 0;
            tag.clear();
        } else {
            k = 0;
            tag.clear();
        }
    }
    return false;
}

// The class the name stands for among the three formats, else the name itself; empty for "AUTO".
std::string FormatClass(const std::string& format, const std::string& rtf, const std::string& html,
                        const std::string& text) {
    // For example "rtf" gives the RTF class, "MyReader" is returned unchanged, and "" or "auto"
    // give empty, which leaves the choice to the caller.
    if (SameText(format, "RTF"))
        return rtf;
    if (SameText(format, "HTML"))
        return html;
    if (SameText(format, "ANSI"))
        return text;
    if (!format.empty() && !SameText(format, "AUTO"))
        return format;
    return {};
}

// The class an upper-case file extension stands for; empty for other extensions.
std::string ExtensionClass(const std::string& ext, const std::string& rtf, const std::string& html,
                           const std::string& text) {
    // The extension includes its dot and must already be upper case, as TFileScope makes it;
    // ".doc" in lower case gives empty.
    if (ext == ".RTF" || ext == ".DOC")
        return rtf;
    if (ext == ".HTM" || ext == ".HTML")
        return html;
    if (ext == ".TXT")
        return text;
    return {};
}

[[noreturn]] void IncorrectClass(const std::string& name) {
    // The message is a string-table text followed by the class name.
    throw Exception(RteString(56537) + name);
}

// Runs the three write steps, stopping at the first that fails.
std::uint8_t WriteAll(TRteCustomTextWriter& writer, TStream& stream) {
    // Zero means success; a nonzero code skips the later steps and is returned narrowed to a byte.
    int result = writer.WriteHeader(stream);
    if (result == 0)
        result = writer.WriteText(stream);
    if (result == 0)
        result = writer.WriteFooter(stream);
    return std::uint8_t(result);
}

} // namespace

std::unique_ptr<TRteCustomTextReader> RteMakeReader(const std::string& name) {
    // Unlike RteCreateReader, this never returns null: an unknown name throws, so callers can use
    // the result at once.
    std::unique_ptr<TRteCustomTextReader> reader = RteCreateReader(name);
    if (!reader)
        IncorrectClass(name);
    return reader;
}

std::unique_ptr<TRteCustomTextWriter> RteMakeWriter(const std::string& name) {
    std::unique_ptr<TRteCustomTextWriter> writer = RteCreateWriter(name);
    if (!writer)
        IncorrectClass(name);
    return writer;
}

// ---- construction -------------------------------------------------------------------------------------

TRteRTFTextIo::TRteRTFTextIo(TComponent* owner) : TRteRTFText(owner) {
    // The cursor starts at position 0 of the first paragraph's first line.
    CPPar = FirstPar;
    CPLine = FirstPar->FirstLine;
    CPPos = 0;
    CellPadding = 25;
    CreateMapTables(nullptr);
}

TRteRTFTextIo::~TRteRTFTextIo() = default;

TParagraph* TRteRTFTextIo::LastParagraph() const {
    TParagraph* p = FirstPar;
    while (p->Next)
        p = p->Next;
    return p;
}

void TRteRTFTextIo::Clear() {
    // While Busy is set, Clear changes nothing at all.
    if (Busy)
        return;
    FCopyTableFrom = -1;
    {
        TValueScope<bool> noGauge(NoGauge, true);
        PrintingPage = false;
        // Cursor and selection are nulled before the base Clear frees the paragraphs, so they
        // never point at freed text, and are then set to the new first paragraph.
        CPPar = nullptr;
        CPLine = nullptr;
        CPPos = 0;
        SelPar1 = SelPar2 = nullptr;
        SelLine1 = SelLine2 = nullptr;
        SelPos1 = SelPos2 = 0;
        // The objects go with the text.
        SelectedObject = nullptr;
        SelectedTextObj = nullptr;
        SelectedObjectNo = 0;
        TRteRTFText::Clear();
        CPPar = FirstPar;
        CPLine = FirstPar->FirstLine;
        CPPos = 0;
    }
    // After the text, the typing attributes go back to their defaults, the first paragraph loses
    // its spacing and the GUI is flagged to refresh attributes, edit state and ruler.
    ActAttr = TAttr{};
    FirstPar->SpaceBefore = 0;
    FirstPar->SpaceAfter = 0;
    PendingGuiFlags |= rteGuiCharAttr | rteGuiParAttr | rteGuiEditState | rteGuiRulerOffset;
}

// ---- loading --------------------------------------------------------------------------------------------

std::string TRteRTFTextIo::ReaderClassFor(TStream& stream) {
    const TDefaultReaderWriter& d = DefaultReaderWriter;
    std::string name;
    // The extension counts only when TextLoadFormat is "AUTO". Example: ".TXT" gives the text
    // reader without looking at the data; ".XYZ" gives empty, then FormatClass("AUTO") gives empty
    // too, and the data is examined.
    if (!FileExtension.empty() && SameText(TextLoadFormat, "AUTO"))
        name = ExtensionClass(FileExtension, d.RTFReader, d.HTMLReader, d.TextReader);
    if (name.empty())
        name = FormatClass(TextLoadFormat, d.RTFReader, d.HTMLReader, d.TextReader);
    if (!name.empty())
        return name;
    const std::int64_t start = stream.GetPosition();
    // RTF is tested before HTML. The position is restored after each test, so the chosen reader
    // starts at the same byte the caller left.
    const bool rtf = LooksLikeRtf(stream);
    stream.SetPosition(start);
    if (rtf)
        return d.RTFReader;
    const bool html = LooksLikeHtml(stream);
    stream.SetPosition(start);
    return html ? d.HTMLReader : d.TextReader;
}

std::string TRteRTFTextIo::LoadFromStream(TStream& stream) {
    // LastError starts at 5 and stays so unless a reader finishes. On success it becomes the
    // reader's own ErrorCode.
    LastError = 5;
    const std::string name = ReaderClassFor(stream);
    // An unknown class reaches the caller before anything changed.
    TRteClass cls = RteFindClass(name);
    try {
        std::unique_ptr<TRtePersistent> object = cls->Create();
        auto* reader = dynamic_cast<TRteCustomTextReader*>(object.get());
        // A class that exists but is no reader throws here; the catch-all below turns that into
        // LastError 5.
        if (!reader)
            IncorrectClass(name);
        LoadFromStreamWithReader(&stream, reader);
        LastError = reader->ErrorCode;
    } catch (const EAllocationLimit&) {
        // A document larger than the allocation limit is not the file's fault: the caller learns
        // why in the limit's own words.
        LastError = 5;
        throw;
    } catch (...) {
        // The load failed; the caller learns it from LastError.
        LastError = 5;
    }
    // The result is always empty; success or failure shows only in LastError and in the exceptions
    // that pass through.
    return {};
}

void TRteRTFTextIo::LoadFromStreamWithReader(TStream* stream, TRteCustomTextReader* reader) {
    if (reader) {
        // The settings go to the reader before the null checks, so a reader is set up even when
        // the stream is null.
        reader->HTMLFilePath = HTMLFilePath;
        reader->HTMLStoreComment = HTMLStoreComment;
        reader->DefaultFont = ActAttr.Font;
        reader->DefaultSize = ActAttr.Size;
        reader->DropMode = DropMode;
        reader->SetMemo(this);
    }
    // 6 remains if the stream or reader is null, or if the load throws.
    LastError = 6;
    PrintingPage = false;
    if (!stream || !reader)
        return;
    // A cursor left null, as after Clear, is put at the document's start, because the loading
    // steps work from CPPar.
    if (!CPPar || !CPLine) {
        CPPar = FirstPar;
        CPLine = FirstPar->FirstLine;
        CPPos = 0;
    }
    RteGaugeReset();
    // The gauge gets 100 steps. FinishLoad adds the last 50 and closes it, and the catch closes it
    // on failure.
    RteGaugeIn(100);
    RteGaugeRestrictSub(50);
    const TAttr savedAttr = ActAttr;

    reader->Header = Header();
    reader->CurAttr = ActAttr;
    // An empty document is replaced by the stream's text; otherwise the text is inserted at the
    // cursor.
    const bool whole = Empty();
    try {
        if (whole)
            LoadWholeDocument(*stream, *reader);
        else
            InsertAtCursor(*stream, *reader);
        if (IsRich())
            ActAttr = savedAttr;
        FinishLoad(whole);
    } catch (...) {
        if (whole)
            Clear();
        LastError = 6;
        RteGaugeOut();
        throw;
    }
}

void TRteRTFTextIo::LoadWholeDocument(TStream& stream, TRteCustomTextReader& reader) {
    TTextHeader& h = *Header();
    // Without 256 colours, entries 1 to 15 lose their used mark before the reader runs; entry 0
    // keeps its mark.
    if (!Use256Colors)
        for (int i = 1; i < 16; ++i)
            h.ColorTable[std::size_t(i)].Used = 0;
    {
        // Layout stays locked while the reader builds the paragraphs. Page info is updated only
        // after the lock is released.
        TValueScope<bool> locked(LayoutLocked, true);
        LoadLockedDocument(stream, reader);
    }
    h.UpdatePageInfo();
}

void TRteRTFTextIo::LoadLockedDocument(TStream& stream, TRteCustomTextReader& reader) {
    TTextHeader& h = *Header();
    FootnotesClear();
    // A paste keeps the document's title, subject and comment. So does a restore from undo, since
    // RestoreText sets Pasting.
    if (!Pasting) {
        h.Title.clear();
        h.Subject.clear();
        h.Comment.clear();
    }
    // Unlike an insert, the reader fills the document itself starting at the cursor paragraph, and
    // uses a copy of that paragraph as the template for new ones.
    reader.ParTemplate = *CPPar;
    reader.CurPar = CPPar;
    reader.ParCounter = 0;
    reader.InsertMode = Pasting;

    TParagraph* first = nullptr;
    // Example: a 10 KB file stream is copied into memory; a 1 MB file stream or any memory stream
    // is parsed in place.
    if (dynamic_cast<TMemoryStream*>(&stream) || stream.GetSize() > DirectParseSize) {
        reader.Parse(stream, first);
    } else {
        // Small streams of other kinds are read from memory.
        TMemoryStream copy;
        const std::int64_t start = stream.GetPosition();
        copy.CopyFrom(stream, 0);
        // Offsets in the copy are used as offsets in the original. Parsing starts at the caller's
        // position, and the original is left where the reader stopped, on failure too.
        copy.SetPosition(start);
        try {
            reader.Parse(copy, first);
        } catch (...) {
            stream.SetPosition(copy.GetPosition());
            throw;
        }
        stream.SetPosition(copy.GetPosition());
    }
    // The reader works on the cursor paragraph and may replace it.
    while (FirstPar->Prev)
        FirstPar = FirstPar->Prev;
    // If the reader left no cursor paragraph, the cursor goes to the first one.
    if (!CPPar) {
        CPPar = FirstPar;
        CPLine = FirstPar->FirstLine;
    }

    if (BeforePasteEvent) {
        bool doIt = true;
        // The handler gets the cursor paragraph and can veto by clearing doIt, which empties the
        // whole document again.
        BeforePasteEvent(Owner(), doIt, CPPar);
        if (!doIt)
            Clear();
    }
    h.RecalcLayout();
    CPPos = 0;
    if (SaveForUNDO)
        SaveForUNDO(Owner());
    // KeepCursorAfterLoad works once: it is reset here. Otherwise the cursor goes after the last
    // character of the last line.
    if (KeepCursorAfterLoad) {
        KeepCursorAfterLoad = false;
    } else {
        CPPar = LastParagraph();
        CPLine = Get_LastLine(CPPar);
        CPPos = CPLine->Len;
    }
}

void TRteRTFTextIo::InsertAtCursor(TStream& stream, TRteCustomTextReader& reader) {
    // Deleting the selection first makes the insert replace the selected text.
    DeleteSelection();
    reader.ParTemplate = *CPPar;
    // A null CurPar makes the reader build a separate chain of paragraphs, numbered on from the
    // cursor paragraph, without touching the document.
    reader.CurPar = nullptr;
    reader.ParCounter = CPPar->ParNumber;
    reader.InsertMode = true;
    TParagraph* chain = nullptr;
    try {
        reader.Parse(stream, chain);
    } catch (...) {
        // What the reader made so far stands alone and goes; the document stays as it was.
        DestroyPar(chain);
        throw;
    }
    if (!chain)
        return;
    // At a protected cursor position the chain is dropped without calling BeforePasteEvent. The
    // handler can also veto, with the chain as its argument.
    bool doIt = !IsProtected(CPPar, CPLine, CPPos);
    if (doIt && BeforePasteEvent)
        BeforePasteEvent(Owner(), doIt, chain);
    if (!doIt) {
        DestroyPar(chain);
        return;
    }
    // Each Preserve flag makes every inserted paragraph take that format from the paragraph at the
    // cursor, replacing what the reader gave it.
    for (TParagraph* p = chain; p; p = p->Next) {
        if (PreserveBorders)
            p->Border = CPPar->Border;
        if (PreserveShading) {
            p->Shading = CPPar->Shading;
            p->Color = CPPar->Color;
        }
        if (PreserveIndents) {
            p->IndentFirst = CPPar->IndentFirst;
            p->IndentLeft = CPPar->IndentLeft;
            p->IndentRight = CPPar->IndentRight;
        }
    }
    if (InsertUndoKind == rteutNone) {
        InsertParAt(CPPar, CPLine, CPPos, chain);
        return;
    }
    const TRteUndoKind kind = InsertUndoKind;
    TParagraph* former = CPPar;
    // The cursor paragraph is recorded as replaced before the insert. Afterwards, every paragraph
    // from it up to, but not including, the new cursor paragraph is recorded for deletion, under
    // the same undo kind.
    UndoBufferSaveTo(former, rteuReplacePar, kind);
    InsertParAt(CPPar, CPLine, CPPos, chain);
    Set_TopOffset(nullptr);
    for (TParagraph* p = former; p && p != CPPar; p = p->Next)
        UndoBufferSaveTo(p, rteuDeletePar, kind);
}

void TRteRTFTextIo::FinishLoad(bool wholeDocument) {
    // These 50 gauge steps complete the 100 set up in LoadFromStreamWithReader.
    RteGaugeInc(50);
    TxtObjCheckProperties();
    RenumberText();
    if (wholeDocument)
        ReformatAll();
    else
        ReformatText(true);
    bool spaced = false;
    // After the first pass, the paragraphs with multiple spacing are marked and formatted once
    // more. That second pass runs only if at least one such paragraph exists.
    for (TParagraph* p = FirstPar; p; p = p->Next)
        if (p->Props.Has(paprMultSpacing)) {
            MarkForReformat(p);
            spaced = true;
        }
    if (spaced)
        ReformatText(true);
    Set_TopOffset(nullptr);
    RteGaugeOut();
}

// ---- undo backups ---------------------------------------------------------------------------------------

void TRteRTFTextIo::BackupText(std::unique_ptr<TMemoryStream>& s) {
    // Undo snapshots are always RTF, whatever TextSaveFormat the user chose.
    TValueScope<std::string> format(TextSaveFormat, std::string("RTF"));
    TRteRTFText::BackupText(s);
}

void TRteRTFTextIo::RestoreText(TMemoryStream* s) {
    TValueScope<std::string> format(TextLoadFormat, std::string("RTF"));
    // Pasting is held true for the restore, so the reader runs in insert mode and the title,
    // subject and comment survive.
    TValueScope<bool> pasting(Pasting, true);
    TRteRTFText::RestoreText(s);
}

// ---- saving ---------------------------------------------------------------------------------------------

std::string TRteRTFTextIo::WriterClassFor(const std::string& format, bool useExtension, TSaveKind kind) {
    const TDefaultReaderWriter& d = DefaultReaderWriter;
    std::string name;
    // Only whole-document and selection saves pass useExtension; a section save uses its explicit
    // format alone.
    if (useExtension && !FileExtension.empty() && SameText(format, "AUTO"))
        name = ExtensionClass(FileExtension, d.RTFWriter, d.HTMLWriter, d.TextWriter);
    if (name.empty())
        name = FormatClass(format, d.RTFWriter, d.HTMLWriter, d.TextWriter);
    if (!name.empty())
        return name;
    // Plain text is chosen for a non-rich document, or for an empty one without a header or
    // footer. Example: a rich, empty document with no header or footer whose options ask for all
    // styles without forbidding the style table, and which has a style collection, is still
    // written as RTF.
    bool plain = !IsRich() || (Empty() && !HasHeaderOrFooter());
    if (plain && kind == TSaveKind::Document && IsRich()) {
        // A style collection to be written makes even an empty document RTF.
        const TStoreOptions& o = Header()->StoreOptions;
        if (o.Has(soAllStylesInCollection) && !o.Has(soNoStyleTable) && HasStyleCollection())
            plain = false;
    }
    return plain ? d.TextWriter : d.RTFWriter;
}

void TRteRTFTextIo::SaveWith(const std::string& className,
                             const std::function<std::uint8_t(TRteCustomTextWriter*)>& save) {
    // An unknown class throws here, leaving LastError at the 5 the caller preset. The writer is
    // destroyed when SaveWith returns.
    std::unique_ptr<TRteCustomTextWriter> writer = RteMakeWriter(className);
    writer->Init();
    LastError = save(writer.get());
}

TRteCustomStyleCollection* TRteRTFTextIo::GetStyleCollection() const {
    const auto* control = qobject_cast<const TRteCustomRtfEditClass*>(Owner());
    // Null when the owner is not that edit control.
    return control ? control->RteStyleCollection() : nullptr;
}

void TRteRTFTextIo::SaveToStream(TStream& stream) {
    LastError = 5;
    SaveWith(WriterClassFor(TextSaveFormat, true, TSaveKind::Document),
             [&](TRteCustomTextWriter* w) { return SaveToStreamWithWriter(stream, w); });
}

void TRteRTFTextIo::SaveSelectionToStream(TStream& stream) {
    LastError = 5;
    // A selected object without a selection range is saved as its one character.
    const bool objectOnly = (!SelPar1 || !SelPar2) && SelectedObjectNo != 0;
    if (objectOnly)
        TxtObjSelect(SelectedObjectNo, true, true);
    SaveWith(WriterClassFor(TextSaveFormat, true, TSaveKind::Selection),
             [&](TRteCustomTextWriter* w) { return SaveSelectionToStreamWithWriter(stream, w); });
    if (objectOnly)
        Mark_Selection(nullptr, nullptr, 0, false, true);
}

void TRteRTFTextIo::SaveSectionToStream(const std::string& format, TParagraph* firstPar, TParagraph* lastPar,
                                        TLine* firstLine, TLine* lastLine, int firstPos, int lastPos,
                                        TStream& stream) {
    LastError = 5;
    SaveWith(WriterClassFor(format, false, TSaveKind::Section), [&](TRteCustomTextWriter* w) {
        return SaveSectionToStreamWithWriter(firstPar, lastPar, firstLine, lastLine, firstPos, lastPos,
                                             stream, w);
    });
}

void TRteRTFTextIo::GiveWriterSettings(TRteCustomTextWriter& writer) {
    writer.WriteBitmapMode = WriteBitmapMode;
    writer.DontCopyProtected = CopyDontCopyProtected;
    writer.CellSelection = CopyCellSelection;
    writer.ForClipboard = CopyForClipboard;
    writer.HTMLFilePath = HTMLFilePath;
    // By default the range covers the whole document: it starts at the first paragraph, and null
    // ends mean no set end.
    writer.StartPar = FirstPar;
    writer.StartLine = nullptr;
    writer.StartPos = 0;
    writer.EndPar = nullptr;
    writer.EndLine = nullptr;
    writer.EndPos = 0;
    writer.SetMemo(this);
    // File saves always set NoNullChar; other saves only when the store options ask for it.
    writer.NoNullChar = SavingToFile || Header()->StoreOptions.Has(soNoNULLChar);
}

std::uint8_t TRteRTFTextIo::SaveToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer) {
    if (!writer)
        return 5;
    GiveWriterSettings(*writer);
    writer->HideInsertpoints = HideInsertpoints;
    writer->TextIsEmpty = Empty();
    // Init runs again here, after the settings, because this path is also entered directly, as
    // from WriteData.
    writer->Init();
    if (writer->CalcDefaults || Use256Colors)
        CalculateDefaultFontsAndCheckColors(writer);

    // A memory stream gets a reserve, so that it does not grow byte by byte, and is cut right after
    // the written text afterwards (also when the writer fails).
    struct TTrim {
        TMemoryStream* Memory;
        ~TTrim() {
            if (Memory)
                Memory->SetSize(Memory->GetPosition());
        }
    } trim{dynamic_cast<TMemoryStream*>(&stream)};
    if (trim.Memory)
        trim.Memory->SetSize(trim.Memory->GetSize() + WriteReserve);

    return WriteAll(*writer, stream);
}

std::uint8_t TRteRTFTextIo::SaveSectionToStreamWithWriter(TParagraph* firstPar, TParagraph* lastPar,
                                                          TLine* firstLine, TLine* lastLine, int firstPos,
                                                          int lastPos, TStream& stream,
                                                          TRteCustomTextWriter* writer) {
    if (!writer)
        return 5;
    GiveWriterSettings(*writer);
    // With both paragraphs null the defaults from GiveWriterSettings save the whole document. A
    // missing start means the document's start, and a missing end means after the last character
    // of the last paragraph. A line and position count only when their paragraph is given.
    if (firstPar || lastPar) {
        if (!firstPar) {
            firstPar = FirstPar;
            firstLine = FirstPar->FirstLine;
            firstPos = 0;
        }
        if (!lastPar) {
            lastPar = LastParagraph();
            lastLine = Get_LastLine(lastPar);
            lastPos = lastLine->Len;
        }
        writer->StartPar = firstPar;
        writer->StartLine = firstLine;
        writer->StartPos = firstPos;
        writer->EndPar = lastPar;
        writer->EndLine = lastLine;
        writer->EndPos = lastPos;
    }
    return WriteAll(*writer, stream);
}

std::uint8_t TRteRTFTextIo::SaveSelectionToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer) {
    // With no selection nothing is written, the writer is left unset, and 0 is returned as
    // success.
    if (!SelPar1 || !SelPar2)
        return 0;
    // A reversed selection is handed over with its ends swapped, so the writer always gets the
    // earlier end first.
    if (SelReversed)
        return SaveSectionToStreamWithWriter(SelPar2, SelPar1, SelLine2, SelLine1, SelPos2, SelPos1, stream,
                                             writer);
    return SaveSectionToStreamWithWriter(SelPar1, SelPar2, SelLine1, SelLine2, SelPos1, SelPos2, stream,
                                         writer);
}

void TRteRTFTextIo::CalculateDefaultFontsAndCheckColors(TRteCustomTextWriter* writer) {
    std::array<int, 256> fonts{};
    std::array<int, 256> sizes{};
    TTextHeader& h = *Header();
    // With 256 colours every used mark is cleared first, then rebuilt from borders, shading and
    // character colours.
    if (Use256Colors)
        for (TRteColorEntry& e : h.ColorTable)
            e.Used = 0;
    auto walk = [&](TParagraph* first) {
        for (TParagraph* p = first; p; p = p->Next) {
            if (Use256Colors) {
                for (std::uint8_t c :
                     {p->Border.ColorLeft, p->Border.ColorTop, p->Border.ColorRight, p->Border.ColorBottom})
                    h.ColorTable[c].Used = 1;
                if (p->Shading != 0)
                    h.ColorTable[p->Color].Used = 1;
            }
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                // Lines without attribute arrays add nothing to the counts.
                if (!l->HasAttrs())
                    continue;
                for (int i = 0; i < l->Len; ++i) {
                    const TAttr& a = l->Attrs[std::size_t(i)];
                    ++fonts[a.Font];
                    ++sizes[a.Size];
                    if (Use256Colors) {
                        h.ColorTable[a.TextColorNo].Used = 1;
                        h.ColorTable[a.BKColorNo].Used = 1;
                    }
                }
            }
        }
    };
    walk(FirstPar);
    // Special texts are walked too, except one whose paragraphs are the main text, which would
    // otherwise be counted twice.
    for (int i = 0; i < SpecialTextCount(); ++i)
        if (TParagraph* p = GetSpecialText(i)->Paragraphs(); p != FirstPar)
            walk(p);
    if (!writer || !writer->CalcDefaults)
        return;
    // The most used value; of equal counts the lower value.
    auto most = [](const std::array<int, 256>& counts) {
        // Strict greater-than keeps the first of equal counts. Example: fonts 0 and 3 with 4 uses
        // each give 0; with no characters at all, both defaults are 0.
        int best = 0;
        for (int i = 1; i < 256; ++i)
            if (counts[std::size_t(i)] > counts[std::size_t(best)])
                best = i;
        return best;
    };
    writer->DefaultFont = most(fonts);
    writer->DefaultSize = most(sizes);
}

// ---- files ----------------------------------------------------------------------------------------------

namespace {

// The file state of a load or save, set for its duration: the extension the format choice sees and,
// when none is set, the file's folder as the HTML path.
class TFileScope {
public:
    TFileScope(TRteRTFTextIo& e, const std::string& fileName) : FEngine(e) {
        // The HTML path is set only when none was set, and only then cleared on exit. The
        // extension is always cleared on exit.
        FSetPath = e.HTMLFilePath.empty();
        if (FSetPath)
            e.HTMLFilePath = ExtractFilePath(fileName);
        e.FileExtension = UpperCase(ExtractFileExt(fileName));
    }
    TFileScope(const TFileScope&) = delete;
    TFileScope& operator=(const TFileScope&) = delete;
    ~TFileScope() {
        FEngine.FileExtension.clear();
        if (FSetPath)
            FEngine.HTMLFilePath.clear();
    }

private:
    TRteRTFTextIo& FEngine;
    bool FSetPath = false;
};

} // namespace

void TRteRTFTextIo::LoadFromFile(const std::string& fileName) {
    TFileScope scope(*this, fileName);
    // LastFilePath keeps the file's folder after the load, unlike the scoped values.
    LastFilePath = ExtractFilePath(fileName);
    // The file is opened after the scope is set and closed before the scope ends. Others may read
    // the file meanwhile, but not write it.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TRteRTFTextIo::SaveToFile(const std::string& fileName) {
    TFileScope scope(*this, fileName);
    struct TSaving {
        TRteRTFTextIo& E;
        // These run on every exit, including an exception from the save.
        ~TSaving() {
            E.SavingToFile = false;
            E.SaveFileName.clear();
        }
    } saving{*this};
    SaveFileName = fileName;
    // SavingToFile makes GiveWriterSettings turn on NoNullChar.
    SavingToFile = true;
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---- the "Data" property -------------------------------------------------------------------------------

void TRteRTFTextIo::DefineProperties(const TRteDefineBinaryProperty& define) {
    if (!define)
        return;
    define(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, !Empty());
}

void TRteRTFTextIo::WriteData(TStream& stream) {
    std::unique_ptr<TRteCustomTextWriter> writer = RteMakeWriter(DefaultReaderWriter.RTFWriter);
    // The writer's result is dropped and LastError is not touched; four zero bytes follow the text
    // in every case.
    SaveToStreamWithWriter(stream, writer.get());
    const std::uint32_t end = 0;
    stream.WriteBuffer(&end, sizeof end);
}

void TRteRTFTextIo::ReadData(TStream& stream) {
    ReadingFormData = true;
    try {
        // Clear runs first, so the stored text comes into a cleared document. LayoutLocked stays
        // set across the whole load, FinishLoad's reformatting included.
        Clear();
        std::unique_ptr<TRteCustomTextReader> reader = RteMakeReader(DefaultReaderWriter.RTFReader);
        TValueScope<bool> locked(LayoutLocked, true);
        LoadFromStreamWithReader(&stream, reader.get());
    } catch (...) {
        // On failure the document is cleared again and the flag reset before the exception goes
        // on.
        Clear();
        ReadingFormData = false;
        throw;
    }
    ReadingFormData = false;
}

} // namespace kx
