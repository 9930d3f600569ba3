/*
 * Keeps a rich-text document as a doubly linked list of paragraphs, each owning a doubly linked
 * list of lines with a character buffer and, in rich mode, a per-character attribute buffer. Every
 * record and buffer is charged against the byte count FStoreBytes through CheckAllocation before
 * memory is taken, and given back as lines, buffers and paragraphs are freed, so the count follows
 * the live store. A cursor (CPPar, CPLine, CPPos) and two selection ends point into the lists;
 * before a line or paragraph is freed, ForgetLine and ForgetParagraph clear any of them that refer
 * to it, and several edits then re-seat the cursor on the first paragraph. The constructor and
 * Clear both end with one empty paragraph, and SetCPPosition dereferences the first paragraph's
 * first line without checking it. Further members switch between plain and rich storage, report
 * progress through a stack of nested gauge ranges, fill status texts and prime the font cache and
 * outline numbering.
 */
#include "richtext/model/store/RteRTFText.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Component.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Files.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace kx {

namespace {

// A zero-filled buffer of n entries; a failed allocation is the platform's out-of-memory error.
template <class T> std::vector<T> ZeroedBuffer(std::size_t n) {
    try {
        // Value-initialised, so for plain types every entry starts at zero.
        return std::vector<T>(n);
    } catch (const std::bad_alloc&) {
        // Turning std::bad_alloc into EOutOfMemory gives callers one platform error to catch for
        // any failed buffer.
        throw EOutOfMemory("Out of memory");
    }
}

// A zero-filled buffer of n entries that begins with the entries of old that fit.
template <class T> std::vector<T> ResizedBuffer(const std::vector<T>& old, std::size_t n) {
    std::vector<T> v = ZeroedBuffer<T>(n);
    // Growing keeps everything and leaves a zero tail; shrinking truncates, e.g. an old size of 10
    // and n of 6 keep only the first 6 entries.
    std::copy_n(old.begin(), std::min(old.size(), n), v.begin());
    return v;
}

// Gives a buffer's memory back (clear alone keeps it).
template <class T> void FreeBuffer(std::vector<T>& v) {
    // Swapping with an empty vector drops the capacity as well as the entries.
    std::vector<T>().swap(v);
}

// Raises n to at least 2 and then to the next even number, capped at RteMaxLineCapacity: 0 gives
// 2, 5 gives 6, 8 stays 8.
int EvenCapacity(int n) {
    if (n < 2)
        n = 2;
    if (n & 1)
        ++n;
    return std::min(n, RteMaxLineCapacity);
}

// The bytes of a line's character and attribute buffers.
std::uint64_t BufferBytes(const TLine& line) {
    // Uses the buffers' real sizes, not Capacity, so a plain line with an empty attribute buffer
    // adds nothing for it.
    return line.Chars.size() * sizeof(char32_t) + line.Attrs.size() * sizeof(TAttr);
}

} // namespace

std::int32_t TRteFontCacheEntry::CharWidth(char32_t c) const {
    // Codes below 257 index the Widths table directly.
    if (c < 257)
        return Widths[c];
    auto it = WideWidths.find(c);
    // Codes without an entry in WideWidths get the width stored for code 32 (the space).
    return it != WideWidths.end() ? it->second : Widths[32];
}

// ---- construction ------------------------------------------------------------------------------------

TRteRTFText::TRteRTFText(TComponent* owner) : FOwner(owner) {
    // The header, lists and attributes must exist before NewParagraph below, which copies ActAttr
    // into the first line and charges the store.
    FHeader = std::make_unique<TTextHeader>();
    TableList = std::make_unique<TRteList>(int(sizeof(TRteTableDefData)));
    InsertPointList = std::make_unique<TRteList>(8);
    NumberStyles = std::make_unique<TRteNumberStyleList>();
    NumberStyles->Clear();
    BackgroundBitmap = std::make_unique<TBitmap>();
    ScreenPPI = 96;

    InsertPointAttr = std::make_unique<TCharacterAttr>(afsIsInsertpoint);
    InsertPointAttr->SetTextColor(clRed);
    HiddenTextAttr = std::make_unique<TCharacterAttr>(afsHidden);
    HiddenTextAttr->SetHidden(true);
    AutomaticTextAttr = std::make_unique<TCharacterAttr>(afsAutomatic);
    HyperlinkTextAttr = std::make_unique<TCharacterAttr>(afsHyperLink);
    HyperlinkTextAttr->SetUnderline(tsTRUE);
    HyperlinkTextAttr->SetUnderlineColor(clBlue);
    ProtectedTextAttr = std::make_unique<TCharacterAttr>(afsProtected);
    BookmarkTextAttr = std::make_unique<TCharacterAttr>(afsBookmark);
    BookmarkTextAttr->SetUnderline(tsTRUE);
    BookmarkTextAttr->SetUnderlineColor(clGreen);
    FieldObjectTextAttr = std::make_unique<TCharacterAttr>(afsIsObject);

    BookmarkLabels = std::make_unique<TStringList>();
    ParStyleNames = std::make_unique<TStringList>();
    ExtendedEngine = true;
    EditOptions = TRteEditOptions{rteObjectDeletion};
    try {
        // A printer query that raises counts the same as having no printer.
        FNoPrinterInstalled = !RteTPrinter || RteTPrinter->Printers().empty();
    } catch (...) {
        FNoPrinterInstalled = true;
    }

    FHeader->UsedUnit = UnitIn;
    FHeader->RichMode = true;
    FHeader->Owner = this;
    // The header calls back into this store when its tabs run full; the store owns the header, so
    // it never outlives the captured pointer.
    FHeader->OnTabsFull = [this] { DoCheckTabs(); };
    ActAttr.Size = std::uint8_t(DefaultFontSize);
    SetMemoryFormat(fmRichText);
    DefaultLineHeight = 16;
    SetFontCache(RteInitFontCacheSize);
    MergeBandHeightTw = 283;
    MergeCommandFontSize = 11;
    MergeCommandIndent = -360;
    Inserting = true;
    TParagraph* par = nullptr;
    // A request of 40 becomes a line capacity of 44, since NewLineCapacity adds 4 to requests
    // above 7.
    NewParagraph(par, 40);
    FirstPar = par;
    CPPar = par;
    CPLine = par->FirstLine;
    CPPos = 0;
    InitOutlineStyles();
    MaxUndoBytes = 1000000;
}

TRteRTFText::~TRteRTFText() {
    // The body comes back first, so that every paragraph list has exactly one owner again.
    LeaveSpecialTexts();
    // Page texts and watermarks are freed only after LeaveSpecialTexts has made the body current
    // again.
    FreeSpecialTexts();
    FreeWatermarks();
    UndoBufferClear(nullptr);
    // Frees every paragraph and its lines and gives their bytes back to the store count.
    DestroyPar(FirstPar);
    FirstPar = nullptr;
    // The entries that no text refers to any more go as the text does; the objects of the others
    // (other text parts, paragraph and page anchors) belong to the store as well.
    TxtObjDeleteUsedFlag();
    TxtObjDeleteUnused();
    TxtObjDeleteAll();
}

// ---- slots -------------------------------------------------------------------------------------------

int TRteRTFText::DrawBackgr(TCanvas&, const TRect&, int, int, TParagraph*, TLine*) {
    // By default no background is drawn and 0 is returned.
    return 0;
}

bool TRteRTFText::ReadChar(TAttr&, char32_t&, TParagraph*&) {
    // Calling this on a store that doesn't override it always raises EAbstractError.
    throw EAbstractError("Abstract Error");
}

bool TRteRTFText::WriteChar(TAttr&, char32_t, TParagraph*&) {
    throw EAbstractError("Abstract Error");
}

// These defaults do nothing and return empty results; the formatting and stream members take
// effect only where overridden.
std::string TRteRTFText::GetNumberText(TParagraph*) {
    return {};
}

void TRteRTFText::ReformatText(bool) {}

std::string TRteRTFText::LoadFromStream(TStream&) {
    return {};
}

void TRteRTFText::SaveToStream(TStream&) {}

void TRteRTFText::SaveSelectionToStream(TStream&) {}

void TRteRTFText::Clear() {
    // While the store is busy the call returns without changing anything.
    if (Busy)
        return;
    // Collects the first failure of the main steps so the reset below still runs and the error is
    // raised afterwards.
    std::exception_ptr failure;
    try {
        SetWorkOnOptions(rteBody);
        LeaveSpecialTexts();
        TableList->Clear();
        if (!KeepPageTexts) {
            FreeSpecialTexts();
            // Font names and charsets (-1) are reset only when page texts are not kept, since kept
            // page texts still refer to them.
            for (int i = 0; i < RteFontSlots; ++i) {
                FHeader->FontNames[i].clear();
                FHeader->FontCharsets[i] = -1;
            }
        }
        InsertPointList->Clear();
        NumberStyles->Clear();
        // While restoring, the undo buffer and its listeners are left alone.
        if (!Restoring) {
            UndoBufferClear(nullptr);
            if (UNDOKindChanged)
                UNDOKindChanged(FOwner, rteutNone);
        }
        DestroyPar(FirstPar);
        FirstPar = nullptr;
        // Nothing of the document is left: whatever the count missed is forgotten with it.
        if (!KeepPageTexts && !Restoring)
            FStoreBytes = 0;
        if (!KeepFontCache)
            ClearFontCache();
        InitOutlineStyles();
        // The default attribute is reset to zero except for the current font and the default size.
        DefaultAttr = TAttr{};
        DefaultAttr.Font = ActAttr.Font;
        DefaultAttr.Size = std::uint8_t(DefaultFontSize);
    } catch (...) {
        failure = std::current_exception();
    }

    // These steps run also when one of the steps before failed, so that the store is usable.
    if (FirstPar) {
        // FirstPar is non-null here only when a step before DestroyPar above raised.
        DestroyPar(FirstPar);
        FirstPar = nullptr;
    }
    if (!Restoring) {
        // With kept page texts the font names they use stay; the header's own reset would empty them.
        std::array<std::string, RteFontSlots> keptNames;
        if (KeepPageTexts)
            keptNames = FHeader->FontNames;
        // The header is reset only outside restoring.
        FHeader->Clear();
        if (KeepPageTexts)
            FHeader->FontNames = keptNames;
    }
    BookmarkLabels->Clear();
    TxtObjDeleteAll();
    FootnotesClear();
    // A store that was made plain stays plain after clearing.
    FHeader->RichMode = !PlainCopy;
    FHeader->RemoveAllTabs();
    TParagraph* par = nullptr;
    // The new empty paragraph's line gets a capacity of 104 (request 100 plus 4).
    NewParagraph(par, 100);
    FirstPar = par;
    MarkForReformat(par);
    CPPar = par;
    CPLine = par->FirstLine;
    CPPos = 0;
    SelPar1 = SelPar2 = nullptr;
    SelLine1 = SelLine2 = nullptr;
    SelPos1 = SelPos2 = 0;
    PageCountValid = false;
    PageSections.clear();
    // The store is one empty paragraph before any collected failure is raised again.
    ReformatText(true);
    if (failure)
        std::rethrow_exception(failure);
}

void TRteRTFText::UpdateStatus(TRteStatusItemCont item) {
    // Without a status handler no text is built at all.
    if (!SetStatusString)
        return;
    std::string text;
    switch (item) {
    case stGauge:
        // Shows the innermost gauge range's Factor, rounded, followed by a percent sign; with no
        // open range the text is empty.
        if (!FGauge.empty())
            text = IntToStr(int(Round(FGauge.back().Factor))) + "%";
        break;
    case stInsert:
        text = Inserting ? "INS" : "";
        break;
    case stXPos:
        text = IntToStr(CursorX);
        break;
    case stYPos:
        text = IntToStr(CursorY);
        break;
    case stDate:
        text = DateToStr(Date());
        break;
    case stTime:
        text = TimeToStr(Time());
        break;
    case stPage:
        if (CPLine)
            text = IntToStr(int(CPLine->PageNo) + 1);
        break;
    case stLine:
        if (CPPar)
            text = IntToStr(CPPar->ParNumber + 1);
        break;
    case stFont:
        // A font index outside the header's slots leaves the text empty.
        if (ActAttr.Font < RteFontSlots)
            text = FHeader->FontNames[ActAttr.Font];
        break;
    case stFileName:
        text = LastFileName;
        break;
    case stPathName:
        text = ExtractFilePath(LastFileName);
        break;
    default:
        break;
    }
    // Item kinds not listed above still send an empty text.
    SetStatusString(FOwner, item, text, std::string());
}

// ---- allocation and freeing ------------------------------------------------------------------------

void TRteRTFText::ChargeStore(std::uint64_t bytes) {
    // The check runs before the count rises, so a refused charge leaves FStoreBytes unchanged;
    // FStorePeak keeps the highest count reached.
    CheckAllocation("rich-text store", FStoreBytes + bytes);
    FStoreBytes += bytes;
    FStorePeak = std::max(FStorePeak, FStoreBytes);
}

void TRteRTFText::ChargeStoreInTurn(std::initializer_list<std::uint64_t> parts) {
    // Adds up all parts so a charge that fits is booked in one step.
    std::uint64_t total = 0;
    for (const std::uint64_t bytes : parts)
        total += bytes;
    if (FStoreBytes + total <= AllocationLimit()) {
        FStoreBytes += total;
        FStorePeak = std::max(FStorePeak, FStoreBytes);
        return;
    }
    // Refused: with the error that charging the parts one after the other gives, and nothing of
    // them left counted.
    const std::uint64_t before = FStoreBytes;
    // Replaying the parts one by one raises at the first part that passes the limit, after which
    // the whole count is put back.
    try {
        for (const std::uint64_t bytes : parts)
            ChargeStore(bytes);
    } catch (...) {
        FStoreBytes = before;
        throw;
    }
}

void TRteRTFText::ReleaseStore(std::uint64_t bytes) {
    // Never drops below zero: releasing 50 bytes at a count of 30 leaves 0.
    FStoreBytes -= std::min(bytes, FStoreBytes);
}

// A zeroed record of the pool, counted against the store's limit; a failed allocation is the
// platform's out-of-memory error and leaves the count as it was.
template <class T> T* TRteRTFText::NewRecord(TRteRecordPool& pool) {
    ChargeStore(sizeof(T));
    try {
        // Pool records come zero-filled, and the store charge is booked before the allocation.
        return pool.New<T>();
    } catch (const std::bad_alloc&) {
        ReleaseStore(sizeof(T));
        throw EOutOfMemory("Out of memory");
    }
}

TParagraph* TRteRTFText::MakeNewPar() {
    return NewRecord<TParagraph>(FParPool);
}

TLine* TRteRTFText::MakeNewLine() {
    return NewRecord<TLine>(FLinePool);
}

int TRteRTFText::LineRequestFor(int chars) {
    // NewLineCapacity gives a request n > 7 a capacity of n + 4 and a smaller one 8; a reader fills
    // all but ReaderLineMargin of it.
    if (chars <= NewLineCapacity(0) - ReaderLineMargin)
        return 0;
    return std::max(chars + ReaderLineMargin - 4, 8);
}

template <class Char>
int TRteRTFText::FillLineWith(TLine& line, const Char* chars, int n, const TAttr& attr) {
    // Appends after the current text, taking no more than FillRoom allows; the terminator is
    // written at the new end, one past the last character taken.
    const int start = line.Len;
    const int take = std::min(FillRoom(line), n);
    // No room or a non-positive n copies nothing and returns 0.
    if (take <= 0)
        return 0;
    std::copy_n(chars, take, line.Chars.begin() + start);
    line.Chars[std::size_t(start + take)] = 0;
    // Attributes are written only for lines that carry them; plain lines get characters alone.
    if (line.HasAttrs())
        std::fill_n(line.Attrs.begin() + start, take, attr);
    line.Len = std::uint16_t(start + take);
    return take;
}

int TRteRTFText::FillLine(TLine& line, const std::uint8_t* chars, int n, const TAttr& attr) {
    // Each byte is widened to char32_t by the copy.
    return FillLineWith(line, chars, n, attr);
}

int TRteRTFText::FillLine(TLine& line, const char32_t* chars, int n, const TAttr& attr) {
    return FillLineWith(line, chars, n, attr);
}

void TRteRTFText::MakeNewChars(TLine* line, int n) {
    // Replaces the character buffer with a fresh zeroed one; the old characters are not carried
    // over.
    if (!line)
        return;
    // n is clamped to 0..RteMaxLineCapacity, and Capacity records that clamped value even when the
    // buffer holds one extra entry.
    n = std::clamp(n, 0, RteMaxLineCapacity);
    // One entry even for a capacity of 0, so that the terminator always has a place.
    const std::size_t entries = std::size_t(std::max(n, 1));
    const std::uint64_t old = line->Chars.size() * sizeof(char32_t);
    const std::uint64_t now = entries * sizeof(char32_t);
    // Counted before the buffer is made, given back when it could not be.
    if (now > old)
        ChargeStore(now - old);
    try {
        line->Chars = ZeroedBuffer<char32_t>(entries);
    } catch (...) {
        if (now > old)
            ReleaseStore(now - old);
        throw;
    }
    if (now < old)
        ReleaseStore(old - now);
    line->Capacity = std::uint16_t(n);
}

void TRteRTFText::MakeNewAttrs(TLine* line, int n) {
    if (!line)
        return;
    n = std::clamp(n, 0, RteMaxLineCapacity);
    // The old attribute buffer is released and freed before the new size is charged.
    ReleaseStore(line->Attrs.size() * sizeof(TAttr));
    FreeBuffer(line->Attrs);
    try {
        ChargeStore(std::size_t(std::max(n, 1)) * sizeof(TAttr));
        line->Attrs.resize(std::size_t(std::max(n, 1)));
        line->Capacity = std::uint16_t(n);
    } catch (const std::bad_alloc&) {
        ReleaseStore(std::size_t(std::max(n, 1)) * sizeof(TAttr));
        line->Capacity = 0;
    }
}

void TRteRTFText::NewLine(TLine*& line, int n) {
    // Characters, attributes and the record are charged together so that a refusal leaves nothing
    // half counted.
    const int capacity = NewLineCapacity(n);
    const bool rich = IsRich();
    const std::uint64_t chars = std::uint64_t(capacity) * sizeof(char32_t);
    const std::uint64_t attrs = rich ? std::uint64_t(capacity) * sizeof(TAttr) : 0;
    ChargeStoreInTurn({sizeof(TLine), chars, attrs});
    TLine* l = nullptr;
    try {
        l = FLinePool.New<TLine>();
        l->Chars = ZeroedBuffer<char32_t>(std::size_t(capacity));
        if (rich) {
            l->Attrs = ZeroedBuffer<TAttr>(std::size_t(capacity));
            // Slot 0 carries the typing attribute, the attribute of the end position of an empty
            // line.
            l->Attrs[0] = ActAttr;
        }
    } catch (const std::bad_alloc&) {
        // Whatever was made is dropped and the whole charge given back before the error goes on.
        TRteRecordPool::Delete(l);
        ReleaseStore(sizeof(TLine) + chars + attrs);
        throw EOutOfMemory("Out of memory");
    } catch (...) {
        TRteRecordPool::Delete(l);
        ReleaseStore(sizeof(TLine) + chars + attrs);
        throw;
    }
    l->Capacity = std::uint16_t(capacity);
    // New lines start at DefaultLineHeight until they are formatted.
    l->Height = std::uint16_t(DefaultLineHeight);
    // With a given line the new line is linked right after it; otherwise it stands alone. In both
    // cases line ends up pointing at the new line.
    if (line) {
        l->Prev = line;
        l->Next = line->Next;
        if (line->Next)
            line->Next->Prev = l;
        line->Next = l;
    }
    line = l;
}

bool TRteRTFText::ReAllocLine(TLine* line, int n) {
    if (!line)
        return false;
    // Sizes the line by EvenCapacity, so a need of 9 gives 10 entries.
    const int capacity = EvenCapacity(n);
    const std::uint64_t old = BufferBytes(*line);
    // The old size counts both buffers, the new one counts attributes only in rich mode.
    const std::uint64_t now = std::uint64_t(capacity) * (sizeof(char32_t) + (IsRich() ? sizeof(TAttr) : 0));
    if (now > old)
        ChargeStore(now - old);
    // Both buffers are made before either is replaced, so that a failure leaves the line as it was.
    std::vector<char32_t> chars;
    std::vector<TAttr> attrs;
    try {
        chars = ResizedBuffer(line->Chars, std::size_t(capacity));
        if (IsRich())
            attrs = ResizedBuffer(line->Attrs, std::size_t(capacity));
    } catch (...) {
        if (now > old)
            ReleaseStore(now - old);
        throw;
    }
    line->Chars = std::move(chars);
    // In plain mode attrs stays empty, so the line's attribute buffer is emptied.
    line->Attrs = std::move(attrs);
    if (now < old)
        ReleaseStore(old - now);
    line->Capacity = std::uint16_t(capacity);
    // Len is cut so the terminator still fits: Len 9 with n 7 gives capacity 8, Len 7 and Chars[7]
    // = 0.
    if (line->Len >= capacity)
        line->Len = std::uint16_t(capacity - 1);
    line->Chars[line->Len] = 0;
    return true;
}

void TRteRTFText::NewParagraph(TParagraph*& par, int n) {
    // With a given paragraph the new one copies its formatting and is linked right after it; with
    // none it stands alone.
    TParagraph* p = par;
    TParagraph* np = MakeNewPar();
    if (p) {
        np->IndentFirst = p->IndentFirst;
        np->IndentLeft = p->IndentLeft;
        np->IndentRight = p->IndentRight;
        np->SpaceBefore = p->SpaceBefore;
        np->SpaceBetween = p->SpaceBetween;
        np->SpaceAfter = p->SpaceAfter;
        std::memcpy(np->Reserved, p->Reserved, sizeof np->Reserved);
        np->ParID = p->ParID;
        np->Align = p->Align;
        np->Color = p->Color;
        np->Shading = p->Shading;
        np->Style = p->Style;
        np->Props = p->Props;
        np->NumberStyle = p->NumberStyle;
        np->NumberLevel = p->NumberLevel;
        // A table paragraph's tab stops are not inherited.
        if (!p->Props.Has(paprIsTable))
            np->Tabs = p->Tabs;
        if (np->NumberStyle != 0)
            np->Number = std::uint16_t(p->Number + 1);

        TLine* last = Get_LastLine(p);
        if (last && last->HasAttrs())
            np->Attr = last->Attrs[last->Len > 0 ? last->Len - 1 : 0];

        np->Props.Exclude(paprIsOutline);
        if (np->Props.Has(paprIsMergeCommandStart) || np->Props.Has(paprIsMergeCommandEnd)) {
            np->Props.Exclude(paprIsMergeCommandStart);
            np->Props.Exclude(paprIsMergeCommandEnd);
            np->Color = 0;
        }
        np->Props.Exclude(paprNoWordWrap);
        // A page break belongs to the paragraph that starts the page, not to the ones after it.
        np->Props.Exclude(paprNewPage);
        np->Props.Exclude(paprWasProcessed);

        // The border carries over unless NoBorderInherit is set, which lasts for one call only
        // since it is reset below.
        if (p->Border.Kind.Has(BlEnabled) && !NoBorderInherit) {
            np->Border = p->Border;
            if (p->Border.Kind.Has(BlFinish)) {
                // The flag always marks the last paragraph of a bordered block.
                p->Border.Kind.Exclude(BlFinish);
                MarkForReformat(p);
            }
        }
    }
    NoBorderInherit = false;
    try {
        TLine* line = nullptr;
        NewLine(line, n);
        np->FirstLine = line;
    } catch (...) {
        // If the first line can't be made, the paragraph record is freed and nothing has been
        // linked yet.
        FreeParagraphData(np);
        throw;
    }
    np->Props.Include(paprMustReformat);
    if (p) {
        np->Prev = p;
        np->Next = p->Next;
        if (p->Next)
            p->Next->Prev = np;
        p->Next = np;
    }
    // Any change to the paragraph list invalidates the cached page count used by IsLastPage.
    PageCountValid = false;
    par = np;
}

void TRteRTFText::CopyParData(TParagraph* dest, TParagraph* source, TLine* line, TRteRTFText* engine) {
    if (!dest || dest == source)
        return;
    // Lines are created by engine, so they take engine's typing attribute and rich or plain mode.
    if (!engine)
        engine = this;
    if (source) {
        // Copies the formatting only; properties, style and reserved data of dest stay as they
        // were.
        dest->IndentFirst = source->IndentFirst;
        dest->IndentLeft = source->IndentLeft;
        dest->IndentRight = source->IndentRight;
        dest->SpaceBefore = source->SpaceBefore;
        dest->SpaceAfter = source->SpaceAfter;
        dest->SpaceBetween = source->SpaceBetween;
        dest->ParID = source->ParID;
        dest->Align = source->Align;
        dest->Color = source->Color;
        dest->Shading = source->Shading;
        dest->Tabs = source->Tabs;
        dest->Border = source->Border;
        dest->NumberStyle = source->NumberStyle;
        dest->NumberLevel = source->NumberLevel;
        if (dest->NumberStyle != 0)
            dest->Number = std::uint16_t(source->Number + 1);
    }
    // With a given line only that line is copied, since the loop step below turns to null;
    // otherwise all lines of source are copied.
    TLine* from = line ? line : (source ? source->FirstLine : nullptr);
    if (from) {
        // The copies are made first, so that a failure leaves dest as it was.
        TLine* first = nullptr;
        TLine* last = nullptr;
        try {
            for (TLine* l = from; l; l = line ? nullptr : l->Next) {
                TLine* copy = last;
                // NewLineCapacity leaves room for the copied text and its end slot: Len 3 gives 8
                // entries, Len 20 gives 24.
                engine->NewLine(copy, l->Len);
                if (!first)
                    first = copy;
                last = copy;
                std::copy_n(l->Chars.begin(), l->Len, copy->Chars.begin());
                copy->Len = l->Len;
                copy->Chars[copy->Len] = 0;
                if (copy->HasAttrs()) {
                    if (l->HasAttrs())
                        std::copy_n(l->Attrs.begin(), l->Len + 1, copy->Attrs.begin());
                    else
                        std::fill_n(copy->Attrs.begin(), l->Len + 1, engine->ActAttr);
                }
                copy->Height = l->Height;
                copy->Base = l->Base;
            }
        } catch (...) {
            while (first) {
                TLine* next = first->Next;
                FreeLine(first);
                first = next;
            }
            throw;
        }
        // Every old line of dest is forgotten by cursor and selection before it is freed.
        for (TLine* l = dest->FirstLine; l;) {
            TLine* next = l->Next;
            ForgetLine(l, nullptr);
            FreeLine(l);
            l = next;
        }
        dest->FirstLine = first;
        // If the cursor was lost and a text exists, it moves to the start of dest.
        if (!CPLine && FirstPar) {
            CPPar = dest;
            CPLine = first;
            CPPos = 0;
        }
    }
    MarkForReformat(dest);
}

void TRteRTFText::FreeLine(TLine* line) {
    // Gives back both buffers and the record; the caller must already have unlinked the line and
    // cleared references to it.
    if (!line)
        return;
    ReleaseStore(BufferBytes(*line) + sizeof(TLine));
    TRteRecordPool::Delete(line);
}

void TRteRTFText::DestroyLineData(TLine* line) {
    if (!line)
        return;
    // Keeps the line record and only empties its buffers, giving their bytes back.
    ReleaseStore(BufferBytes(*line));
    FreeBuffer(line->Chars);
    FreeBuffer(line->Attrs);
    line->Capacity = 0;
    line->Len = 0;
}

void TRteRTFText::FreeParagraphExtraData(TParagraph* par) {
    if (!par)
        return;
    TParObject* o = par->ParObjects;
    // The list is detached first so the paragraph never points at deleted objects.
    par->ParObjects = nullptr;
    while (o) {
        TParObject* next = o->Next;
        // A deleted object can't stay the current cell object.
        if (o == CurrentCellObject)
            CurrentCellObject = nullptr;
        delete o;
        o = next;
    }
}

void TRteRTFText::FreeParagraphData(TParagraph*& par) {
    if (!par)
        return;
    try {
        // Only the paragraph's objects and record go here; its lines must have been freed before.
        FreeParagraphExtraData(par);
    } catch (...) {
        // freeing always completes
    }
    ReleaseStore(sizeof(TParagraph));
    TRteRecordPool::Delete(par);
    par = nullptr;
}

void TRteRTFText::FreeParagraph(TParagraph*& par) {
    if (!par)
        return;
    TParagraph* p = par;
    // Unlinks the paragraph, moves FirstPar on if needed, frees its lines and record, and hands
    // back the following paragraph through par.
    TParagraph* next = p->Next;
    if (p->Prev)
        p->Prev->Next = next;
    if (next)
        next->Prev = p->Prev;
    if (FirstPar == p)
        FirstPar = next;
    for (TLine* l = p->FirstLine; l;) {
        TLine* n = l->Next;
        ForgetLine(l, p);
        FreeLine(l);
        l = n;
    }
    ForgetParagraph(p);
    FreeParagraphData(p);
    PageCountValid = false;
    par = next;
}

void TRteRTFText::DestroyPar(TParagraph* par) {
    if (!par)
        return;
    // Frees par and every paragraph after it, cutting the list just before par.
    if (par->Prev)
        par->Prev->Next = nullptr;
    if (FirstPar == par)
        FirstPar = nullptr;
    while (par) {
        TParagraph* next = par->Next;
        try {
            for (TLine* l = par->FirstLine; l;) {
                TLine* n = l->Next;
                FreeLine(l);
                l = n;
            }
            par->FirstLine = nullptr;
            // Forgetting the paragraph also clears a cursor or selection end on any of its lines.
            ForgetParagraph(par);
            FreeParagraphData(par);
        } catch (...) {
            // clearing a damaged text still finishes
        }
        par = next;
    }
    PageCountValid = false;
}

void TRteRTFText::ForgetParagraph(TParagraph* par) {
    // The cursor is cleared completely, not moved elsewhere.
    if (CPPar == par) {
        CPPar = nullptr;
        CPLine = nullptr;
        CPPos = 0;
    }
    if (SelPar1 == par) {
        SelPar1 = nullptr;
        SelLine1 = nullptr;
    }
    if (SelPar2 == par) {
        SelPar2 = nullptr;
        SelLine2 = nullptr;
    }
}

void TRteRTFText::ForgetLine(TLine* line, TParagraph* par) {
    // A cursor on this line loses its paragraph too, which also clears any selection end in that
    // paragraph.
    if (CPLine == line)
        ForgetParagraph(CPPar);
    if (SelLine1 == line) {
        SelPar1 = nullptr;
        SelLine1 = nullptr;
    }
    if (SelLine2 == line) {
        SelPar2 = nullptr;
        SelLine2 = nullptr;
    }
    if (par)
        ForgetParagraph(par);
}

void TRteRTFText::DelLine(TParagraph* par, TLine* line) {
    if (!par || !line)
        return;
    if (line->Prev) {
        // A following line of its paragraph.
        line->Prev->Next = line->Next;
        if (line->Next)
            line->Next->Prev = line->Prev;
        ForgetLine(line, nullptr);
        FreeLine(line);
        MarkForReformat(par);
    } else if (par->Prev) {
        // The first line of a later paragraph: the remaining lines join the previous paragraph.
        TParagraph* prev = par->Prev;
        TLine* rest = line->Next;
        if (rest) {
            TLine* last = Get_LastLine(prev);
            last->Next = rest;
            rest->Prev = last;
        }
        // The cursor and selection ends on the surviving lines move with them to prev; one on the
        // deleted line is cleared by ForgetLine.
        if (CPPar == par && CPLine != line) {
            CPPar = prev;
        }
        if (SelPar1 == par && SelLine1 != line)
            SelPar1 = prev;
        if (SelPar2 == par && SelLine2 != line)
            SelPar2 = prev;
        ForgetLine(line, nullptr);
        par->FirstLine = nullptr;
        FreeLine(line);
        prev->Next = par->Next;
        if (par->Next)
            par->Next->Prev = prev;
        ForgetParagraph(par);
        FreeParagraphData(par);
        MarkForReformat(prev);
    } else if (line->Next) {
        // The first line of the first paragraph, followed by another line.
        par->FirstLine = line->Next;
        line->Next->Prev = nullptr;
        ForgetLine(line, nullptr);
        FreeLine(line);
        MarkForReformat(par);
    } else if (par->Next) {
        // The only line of the first paragraph: the next paragraph comes first.
        TParagraph* next = par->Next;
        next->Prev = nullptr;
        if (FirstPar == par)
            FirstPar = next;
        // ForgetLine with par clears every cursor and selection reference to the removed
        // paragraph.
        ForgetLine(line, par);
        FreeLine(line);
        par->FirstLine = nullptr;
        FreeParagraphData(par);
        MarkForReformat(next);
    } else {
        // The only line of the only paragraph stays, emptied.
        line->Len = 0;
        if (!line->Chars.empty())
            line->Chars[0] = 0;
        MarkForReformat(par);
        if (CPLine == line)
            CPPos = 0;
    }
    // A cursor cleared by any of the cases above restarts at the start of the text.
    if (!CPPar && FirstPar) {
        CPPar = FirstPar;
        CPLine = FirstPar->FirstLine;
        CPPos = 0;
    }
    PageCountValid = false;
}

void TRteRTFText::AppendToLine(TParagraph* par, TLine*& line, std::u32string_view text, const TAttr& attr) {
    AppendRun(par, line, text, attr, nullptr);
}

void TRteRTFText::AppendRun(TParagraph* par, TLine*& line, std::u32string_view text, const TAttr& attr,
                            const TAttr* attrs) {
    if (!line)
        return;
    // Text longer than RteMaxLineLength is split over new lines of the same paragraph, and line is
    // left at the last one written.
    std::size_t done = 0;
    while (done < text.size()) {
        const int room = RteMaxLineLength - line->Len;
        const int left = int(std::min<std::size_t>(text.size() - done, std::size_t(RteMaxLineLength)));
        if (room <= 0) {
            // The line is full: the text goes on in a further line of the same paragraph.
            NewLine(line, left);
            continue;
        }
        const int take = std::min(room, left);
        const int need = line->Len + take + 1;
        // E.g. Len 3 plus 5 characters needs 9 entries; a capacity of 8 is too small, so
        // ReAllocLine grows it to 10. A rich store also adds attributes to a line that lacks them.
        if (need > line->Capacity || (IsRich() && !line->HasAttrs()))
            ReAllocLine(line, need);
        std::copy_n(text.begin() + std::ptrdiff_t(done), take, line->Chars.begin() + line->Len);
        if (line->HasAttrs()) {
            if (attrs) {
                std::copy_n(attrs + done, take, line->Attrs.begin() + line->Len);
                // The place after the last character carries the attribute typing would go on with.
                line->Attrs[line->Len + take] = attrs[done + std::size_t(take) - 1];
            } else {
                // take + 1 entries so the end position carries the same attribute.
                std::fill_n(line->Attrs.begin() + line->Len, take + 1, attr);
            }
        }
        line->Len = std::uint16_t(line->Len + take);
        line->Chars[line->Len] = 0;
        // The line is flagged for painting and the paragraph for reformatting.
        line->Flags.Include(listMustPaint);
        done += std::size_t(take);
    }
    MarkForReformat(par);
}

void TRteRTFText::MarkForReformat(TParagraph* par) {
    if (par)
        par->Props.Include(paprMustReformat);
}

// ---- positions and counts --------------------------------------------------------------------------

int TRteRTFText::GetCPPosition() const {
    // Counts characters from the start, with one position for each paragraph end: paragraphs of 5
    // and 3 characters with the cursor at 2 in the second give 5 + 1 + 2 = 8.
    int pos = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (p == CPPar) {
            for (TLine* l = p->FirstLine; l && l != CPLine; l = l->Next)
                pos += l->Len;
            return pos + CPPos;
        }
        pos += GetParLength(p) + 1;
    }
    // If CPPar is not in the list, the total of all positions is returned.
    return pos;
}

void TRteRTFText::SetCPPosition(int n) {
    // Inverse of GetCPPosition: 8 in the same text passes the 5 characters plus the paragraph end
    // and stops at position 2 of the second paragraph.
    if (!FirstPar)
        return;
    int rest = std::max(n, 0);
    TParagraph* par = FirstPar;
    TLine* line = par->FirstLine;
    while (true) {
        if (line->Len >= rest)
            break;
        if (line->Next) {
            rest -= line->Len;
            line = line->Next;
        } else if (par->Next) {
            rest -= line->Len + 1;
            par = par->Next;
            line = par->FirstLine;
        } else {
            // A position past the end lands at the end of the last line.
            rest = line->Len; // beyond the end: the end of the last line
            break;
        }
    }
    // A position at a soft line end belongs to the next line.
    if (rest == line->Len && line->Next) {
        line = line->Next;
        rest = 0;
    }
    CPPar = par;
    CPLine = line;
    CPPos = rest;
}

bool TRteRTFText::Eof() const {
    return CPPar && CPLine && !CPPar->Next && !CPLine->Next && CPPos >= CPLine->Len;
}

bool TRteRTFText::Bof() const {
    return CPPar && CPLine && !CPPar->Prev && CPLine == CPPar->FirstLine && CPPos == 0;
}

void TRteRTFText::UnReadChar() {
    if (!CPPar || !CPLine)
        return;
    // Within a line the cursor steps back by one.
    if (CPPos > 0) {
        --CPPos;
    } else if (CPLine->Prev) {
        CPLine = CPLine->Prev;
        // Since the end of a soft line is the start of the next, stepping back lands on the
        // previous line's last character.
        CPPos = std::max(0, CPLine->Len - 1);
    } else if (CPPar->Prev) {
        CPPar = CPPar->Prev;
        CPLine = Get_LastLine(CPPar);
        // At a paragraph start the cursor goes to the end of the previous paragraph, crossing its
        // end position.
        CPPos = CPLine->Len;
    }
}

int TRteRTFText::Count_Par(TParagraph* from, TParagraph* to) const {
    // Counts from from up to and including to; a null or unreachable to counts to the end of the
    // list.
    int n = 0;
    for (TParagraph* p = from; p; p = p->Next) {
        ++n;
        if (p == to)
            break;
    }
    return n;
}

int TRteRTFText::Count_Char(TParagraph* par) const {
    // Counts characters from par to the end without the paragraph ends.
    int n = 0;
    for (TParagraph* p = par; p; p = p->Next)
        n += GetParLength(p);
    return n;
}

TLine* TRteRTFText::Get_LastLine(TParagraph* par) const {
    if (!par)
        return nullptr;
    TLine* l = par->FirstLine;
    while (l && l->Next)
        l = l->Next;
    return l;
}

int TRteRTFText::GetParLength(TParagraph* par) const {
    if (!par)
        return 0;
    int n = 0;
    for (TLine* l = par->FirstLine; l; l = l->Next)
        n += l->Len;
    return n;
}

TParagraph* TRteRTFText::GetParagraph(int n) const {
    // n counts from 0; a negative or too large n gives null.
    if (n < 0)
        return nullptr;
    TParagraph* p = FirstPar;
    while (p && n-- > 0)
        p = p->Next;
    return p;
}

int TRteRTFText::GetParLen(int n) const {
    return GetParLength(GetParagraph(n));
}

// A text of one paragraph whose first line is empty counts as empty.
static bool IsEmptyText(const TParagraph* first) {
    // Only the first line is looked at, so such a paragraph counts as empty even if later lines
    // hold text; Empty below also requires a single line.
    return !first || (!first->Next && (!first->FirstLine || first->FirstLine->Len == 0));
}

int TRteRTFText::GetParCount() const {
    if (IsEmptyText(FirstPar))
        return 0;
    return Count_Par(FirstPar, nullptr);
}

int TRteRTFText::GetLineCount() const {
    if (IsEmptyText(FirstPar))
        return 0;
    int n = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            ++n;
    return n;
}

int TRteRTFText::GetWordCount() const {
    if (IsEmptyText(FirstPar))
        return 0;
    int words = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        bool inWord = false;
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i) {
                // A code above 64 counts as part of a word; runs carry across soft line breaks but
                // not across paragraphs, e.g. codes 70, 70, 32, 70 make 2 words.
                const bool wordChar = l->Chars[i] > 64;
                if (wordChar && !inWord)
                    ++words;
                inWord = wordChar;
            }
    }
    return words;
}

int TRteRTFText::GetPageCount() const {
    if (IsEmptyText(FirstPar))
        return 0;
    // One page, plus one for each forced page break and each automatic one, plus any positive
    // TrailingNotePages.
    int pages = 1;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (p->Props.Has(paprNewPage))
            ++pages;
        for (TLine* l = p->FirstLine; l; l = l->Next)
            if (l->Flags.Has(listAutoNewPage))
                ++pages;
    }
    return pages + std::max(TrailingNotePages, 0);
}

bool TRteRTFText::IsLastPage(int page) {
    // The count is computed once and reused until an edit sets PageCountValid to false; page
    // counts from 0.
    if (!PageCountValid) {
        CachedPageCount = GetPageCount();
        PageCountValid = true;
    }
    return page == CachedPageCount - 1;
}

bool TRteRTFText::Empty() const {
    return !FirstPar || (!FirstPar->Next && FirstPar->FirstLine && !FirstPar->FirstLine->Next &&
                         FirstPar->FirstLine->Len == 0);
}

int TRteRTFText::GetPar(int n, char32_t* buf, int max) const {
    TParagraph* p = GetParagraph(n);
    if (!p || !buf || max <= 0)
        return 0;
    // Leaves room for the terminator: max 10 copies at most 8 characters and writes buf[8] = 0,
    // and max 1 writes only buf[0].
    const int limit = std::max(0, max - 2);
    int copied = 0;
    for (TLine* l = p->FirstLine; l && copied < limit; l = l->Next) {
        const int take = std::min<int>(l->Len, limit - copied);
        std::copy_n(l->Chars.begin(), take, buf + copied);
        copied += take;
    }
    buf[copied] = 0;
    return copied;
}

int TRteRTFText::GetTextAt(TParagraph* par, int pos, int count, char32_t* buf) const {
    if (!par || !buf || count <= 0)
        return 0;
    // pos is an offset into the whole paragraph, skipping whole lines first; buf must hold count +
    // 1 entries.
    pos = std::max(pos, 0);
    int copied = 0;
    for (TLine* l = par->FirstLine; l && copied < count; l = l->Next) {
        if (pos >= l->Len) {
            pos -= l->Len;
            continue;
        }
        const int take = std::min(l->Len - pos, count - copied);
        std::copy_n(l->Chars.begin() + pos, take, buf + copied);
        copied += take;
        pos = 0;
    }
    buf[copied] = 0;
    return copied;
}

// ---- memory format ---------------------------------------------------------------------------------

void TRteRTFText::SetMemoryFormat(TRteMemoryFormat format) {
    // Formats other than these two are ignored.
    if (format == fmRichText)
        Make_RichText();
    else if (format == fmPlainText)
        Make_PlainText();
}

bool TRteRTFText::Make_RichText() {
    // In rich mode, or while busy, only the flags are set and no buffers are made.
    if (IsRich() || Busy) {
        FHeader->RichMode = true;
        PlainCopy = false;
        PlainFallback = false;
        return true;
    }
    if (ActAttr.Size == 0)
        ActAttr.Size = std::uint8_t(DefaultFontSize);
    const TRteFontCacheEntry* cache = FFontCache.empty() ? nullptr : &FontCacheEntry();
    // Every buffer is made before any line takes one: out of memory, the text stays plain as it was.
    std::vector<std::vector<TAttr>> buffers;
    std::uint64_t bytes = 0;
    try {
        for (TParagraph* p = FirstPar; p; p = p->Next)
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                // Each line gets at least one entry, and the running total is checked against the
                // limit before each buffer.
                bytes += std::max<std::size_t>(l->Capacity, 1) * sizeof(TAttr);
                CheckAllocation("rich-text store", FStoreBytes + bytes);
                std::vector<TAttr>& attrs = buffers.emplace_back(std::max<std::size_t>(l->Capacity, 1));
                // Positions 0..Len get ActAttr, with widths from the current font cache entry when
                // there is one.
                for (int i = 0; i <= l->Len && i < l->Capacity; ++i) {
                    attrs[std::size_t(i)] = ActAttr;
                    if (cache)
                        attrs[std::size_t(i)].Width =
                            std::int16_t(cache->CharWidth(l->Chars[std::size_t(i)]));
                }
            }
    } catch (const std::bad_alloc&) {
        // A refused allocation marks the plain fallback and returns false, with nothing charged
        // and no line changed.
        PlainFallback = true;
        return false;
    } catch (const EAllocationLimit&) {
        PlainFallback = true;
        return false;
    }
    // The total was already checked in the loop, so it is booked directly.
    FStoreBytes += bytes;
    FStorePeak = std::max(FStorePeak, FStoreBytes);
    std::size_t next = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            l->Attrs = std::move(buffers[next++]);
            // Line heights and bases are taken from ActAttr until reformatting sets them again.
            l->Height = std::uint16_t(ActAttr.Height);
            l->Base = std::uint16_t(ActAttr.Base);
        }
    for (TParagraph* p = FirstPar; p; p = p->Next)
        MarkForReformat(p);
    FHeader->RichMode = true;
    PlainCopy = false;
    PlainFallback = false;
    ReformatText(true);
    return true;
}

void TRteRTFText::Make_PlainText() {
    const TRteFontCacheEntry* cache = FFontCache.empty() ? nullptr : &FontCacheEntry();
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            // Every attribute buffer is released and freed; heights come from the current font
            // cache entry when there is one.
            ReleaseStore(l->Attrs.size() * sizeof(TAttr));
            FreeBuffer(l->Attrs);
            if (cache) {
                l->Height = std::uint16_t(cache->LineHeight);
                l->Base = std::uint16_t(cache->Base);
            }
        }
        MarkForReformat(p);
    }
    FHeader->RichMode = false;
    PlainCopy = true;
    PlainFallback = false;
    ReformatText(true);
}

// ---- gauge, status, errors ----------------------------------------------------------------------------

void TRteRTFText::GaugeEvent(int value) {
    if (!SetGaugeValueEvent)
        return;
    // No progress is reported while the owner is still loading.
    if (FOwner && (FOwner->ComponentState() & csLoading))
        return;
    SetGaugeValueEvent(FOwner, value);
}

int TRteRTFText::RteGaugeIn(int steps) {
    // Opens a nested progress range and returns its granularity, or -1 when progress is off.
    if (NoGauge || !SetGaugeValueEvent)
        return -1;
    TRteRtfGaugeStack r;
    r.Steps = steps;
    r.LastStep = 0;
    r.Restrict = 100;
    if (FGauge.empty()) {
        r.Value = 0;
        r.EndValue = 100;
    } else {
        const TRteRtfGaugeStack& outer = FGauge.back();
        r.Value = outer.Value;
        // An outer range of 20..80 restricted to 50 gives this range 20..50.
        if (outer.Restrict <= 0)
            r.EndValue = r.Value;
        else if (outer.Restrict < 100)
            r.EndValue = r.Value + (outer.EndValue - r.Value) * outer.Restrict / 100;
        else
            r.EndValue = outer.EndValue;
    }
    if (steps > 0) {
        // 200 steps over 0..100 give Factor 0.5 and granularity 2.
        r.Factor = float(r.EndValue - r.Value) / float(steps);
        r.Granularity = r.Factor > 0 ? std::max(1, int(Round(1.0 / r.Factor))) : 1;
    } else {
        r.Factor = 0;
        // Without steps the range never moves its value.
        r.Granularity = -1;
    }
    FGauge.push_back(r);
    return r.Granularity;
}

void TRteRTFText::RteGaugeInc(int step) {
    if (NoGauge || !SetGaugeValueEvent || FGauge.empty())
        return;
    TRteRtfGaugeStack& r = FGauge.back();
    const int d = step - r.LastStep;
    // Steps below the granularity are skipped without updating LastStep, so they add up: with
    // granularity 2, step 1 is ignored and step 2 moves the value by 1.
    if (d < r.Granularity)
        return;
    if (r.Value < r.EndValue) {
        // Never past the end of the range, however the steps are rounded.
        const int value = std::min(r.EndValue, r.Value + int(Round(double(d) * r.Factor)));
        if (value != r.Value) {
            r.Value = value;
            GaugeEvent(value);
        }
    }
    r.LastStep = step;
}

void TRteRTFText::RteGaugeOut() {
    if (NoGauge || !SetGaugeValueEvent || FGauge.empty())
        return;
    // Closing a range reports its end value; closing the outermost one then reports 0.
    const int end = FGauge.back().EndValue;
    FGauge.pop_back();
    GaugeEvent(end);
    if (FGauge.empty())
        GaugeEvent(0);
}

void TRteRTFText::RteGaugeReset() {
    if (NoGauge || !SetGaugeValueEvent)
        return;
    // Drops every open range and reports 0.
    FGauge.clear();
    GaugeEvent(0);
}

void TRteRTFText::RteGaugeRestrictSub(int percent) {
    if (NoGauge || !SetGaugeValueEvent || FGauge.empty())
        return;
    // The restriction applies to the innermost range and shapes the next range opened inside it.
    FGauge.back().Restrict = percent;
}

void TRteRTFText::Error(TRteError e) {
    try {
        if (OnError)
            OnError(FOwner, e);
    } catch (...) {
        // reporting an error never raises
    }
}

// ---- font cache and units ----------------------------------------------------------------------------

void TRteRTFText::SetFontCache(int n) {
    // At least one entry is kept, and only entry 0 is reset below.
    FFontCache.assign(std::size_t(std::max(n, 1)), TRteFontCacheEntry{});
    ClearFontCache();
}

void TRteRTFText::ClearFontCache() {
    if (FFontCache.empty())
        FFontCache.resize(1);
    FontCacheCurrent = 0;
    TRteFontCacheEntry& e = FFontCache[0];
    e = TRteFontCacheEntry{};
    // Every width starts at 16 and the heights come from ScreenToTwip, so they follow twips mode.
    std::fill(std::begin(e.Widths), std::end(e.Widths), 16);
    e.LineHeight = ScreenToTwip(16);
    e.Base = ScreenToTwip(14);
    FontCacheUsed = 0;
}

int TRteRTFText::ScreenToTwip(int n) const {
    // In twips mode, with ScreenPPI 96, 16 becomes 16 * TwipsRes / 96.
    return TwipsMode ? MulDiv(n, TwipsRes, ScreenPPI) : n;
}

int TRteRTFText::TwipToScreen(int n) const {
    return TwipsMode ? MulDiv(n, ScreenPPI, TwipsRes) : n;
}

void TRteRTFText::InitOutlineStyles() {
    struct TLevel {
        TRteNumberStyle Type;
        const char* Before;
        const char* After;
    };
    // For levels 1 to 9: the number style and the texts put before and after the number.
    static constexpr TLevel Levels[9] = {
        {rte_lg_i, "", "."}, {rte_lg_a, "", "."}, {rte_1, "", "."},  {rte_a, "", ")"},  {rte_1, "(", ")"},
        {rte_a, "(", ")"},   {rte_i, "(", ")"},   {rte_a, "(", ")"}, {rte_1, "(", ")"},
    };
    // Slot 0 holds no style; levels 1..9 get an indent of 720 each and a start offset of (level -
    // 1) * 720, e.g. level 3 starts at 1440.
    OutlineIndents[0] = 0;
    for (int i = 1; i <= 9; ++i) {
        TRteNumberStyleRec& r = OutlineStyles[std::size_t(i)];
        r = TRteNumberStyleRec{};
        r.Indent = 720;
        OutlineIndents[std::size_t(i)] = (i - 1) * 720;
        r.Style = Levels[i - 1].Type;
        RteSetNumberText(r.TextB, Levels[i - 1].Before);
        RteSetNumberText(r.TextA, Levels[i - 1].After);
    }
}

} // namespace kx
