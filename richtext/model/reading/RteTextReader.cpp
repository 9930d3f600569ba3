#include "richtext/model/reading/RteTextReader.h"

#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>

namespace kx {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// A line keeps its buffer at a paragraph's end unless more than this many characters, and more
// than a quarter of its capacity, stay unused: a copy for every line costs more than the few bytes
// it would give back.
constexpr int LineSlackKept = 8;

// A byte the plain reader stores as the character it is, with nothing else to do: no paragraph end,
// no form feed, no start of a UTF-8 sequence, no NUL.
constexpr bool IsPlainAscii(int b) {
    return b >= 1 && b < 0x80 && b != 10 && b != 12 && b != 13;
}

// Eight bytes at a time: each function gives the high bit of every byte that stops a run. A byte
// above a stopping one may be flagged too, so only the lowest flag tells a place.
constexpr std::uint64_t EachByte = 0x0101010101010101u;
constexpr std::uint64_t HighBits = 0x8080808080808080u;

constexpr std::uint64_t ZeroBytes(std::uint64_t v) {
    return (v - EachByte) & ~v & HighBits;
}
constexpr std::uint64_t BytesOf(std::uint64_t v, std::uint8_t b) {
    return ZeroBytes(v ^ (EachByte * b));
}
// CR, LF, form feed and NUL: the bytes that end a paragraph or the text.
constexpr std::uint64_t ParagraphEnds(std::uint64_t v) {
    return ZeroBytes(v) | BytesOf(v, 10) | BytesOf(v, 12) | BytesOf(v, 13);
}
// The bytes that are not plain ASCII.
constexpr std::uint64_t NotPlainAscii(std::uint64_t v) {
    return ParagraphEnds(v) | (v & HighBits);
}

// The number of bytes from p (at most n) before the first that `stops` flags.
template <class Stops> int RunLength(const std::uint8_t* p, int n, Stops stops) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t v;
            std::memcpy(&v, p + i, sizeof v);
            if (const std::uint64_t flags = stops(v))
                return i + std::countr_zero(flags) / 8;
        }
    }
    while (i < n && !(stops(std::uint64_t(p[i])) & 0x80))
        ++i;
    return i;
}

// Gauge steps are kibibytes, so that streams beyond 2 GB still fit the gauge's integer steps.
constexpr int GaugeShift = 10;
constexpr std::int64_t GaugeReportBytes = 64 * 1024;

} // namespace

TRteTextReader::TRteTextReader() {
    EscapeChar = 92;
    Header = nullptr;
    CurPar = nullptr;
    ErrorCode = 0;
    LineCapacity = 60;
}

void TRteTextReader::Init(TStream& stream) {
    Stream = &stream;
    for (int i = 0; i < 255; ++i)
        ColorMap[std::size_t(i)] = 0;
    BufferSize = 0;
    BufferPos = 0;
    BufferStart = stream.GetPosition();
}

bool TRteTextReader::FillBuffer() {
    if (!Stream)
        return false;
    BufferStart = Stream->GetPosition();
    FPlainUntil = 0;
    const std::int64_t n = Stream->Read(ReadBuffer.data(), ReadBufferSize);
    BufferSize = n > 0 ? int(n) : 0;
    BufferPos = 0;
    return BufferSize > 0;
}

void TRteTextReader::UnReadChar() {
    if (BufferPos > 0) {
        --BufferPos;
        return;
    }
    // The byte before the buffer: read it again from the stream with the next fill.
    if (!Stream || BufferStart <= 0)
        return;
    BufferStart = Stream->Seek(BufferStart - 1, soBeginning);
    BufferSize = 0;
    BufferPos = 0;
}

void TRteTextReader::ResetReadBuffer() {
    if (Stream && BufferSize > 0)
        Stream->Seek(BufferStart + BufferPos, soBeginning);
    if (Stream)
        BufferStart = Stream->GetPosition();
    BufferSize = 0;
    BufferPos = 0;
}

std::uint8_t TRteTextReader::BufferToHex(const char* p) {
    return std::uint8_t(HexValue(p[0]) * 16 + HexValue(p[1]));
}

void TRteTextReader::StartParagraph(int capacity) {
    TRteRTFText* memo = FMemo();
    if (!CurPar) {
        TParagraph* p = nullptr;
        memo->NewParagraph(p, capacity);
        TParagraph copy = ParTemplate;
        copy.FirstLine = p->FirstLine;
        copy.Next = nullptr;
        copy.Prev = nullptr;
        copy.ParObjects = nullptr;
        *p = copy;
        ParCounter = 0;
        p->ParNumber = 0;
        CurPar = p;
    }
    // A paragraph handed over by the load layer is continued after what it already holds.
    CurLine = CurPar->FirstLine;
    ParCount = 0;
    while (CurLine->Next) {
        ParCount += CurLine->Len;
        CurLine = CurLine->Next;
    }
    LineCount = CurLine->Len;
    ParCount += LineCount;
}

int TRteTextReader::Parse(TStream& stream, TParagraph*& firstPar) {
    PendingChar = 0;
    ErrorCode = 0;
    FLastWasCR = false;
    FPlainUntil = 0;
    // Only the plain reader itself: a subclass gives bytes meanings of its own.
    FSizesLinesAhead = typeid(*this) == typeid(TRteTextReader);
    if (!Header || !FMemo())
        throw Exception("Wrong Arguments");
    if (!Stream)
        Init(stream);
    if (AutomaticText)
        CurAttr.Style.Include(afsAutomatic);
    TRteRTFText* memo = FMemo();
    bool gaugeOpen = false;
    try {
        StartParagraph(LineCapacity);
        firstPar = CurPar;
        CurPar->Props.Include(paprMustReformat);

        const std::int64_t start = BufferPosition();
        const std::int64_t size = Stream->GetSize();
        memo->RteGaugeIn(int((size >> GaugeShift) + 1));
        gaugeOpen = true;
        std::int64_t lastReport = start;
        for (;;) {
            const int ch = ReadChar();
            if (ch < 1)
                break;
            if (BufferPosition() - lastReport > GaugeReportBytes) {
                lastReport = BufferPosition();
                memo->RteGaugeInc(int((lastReport - start) >> GaugeShift));
            }
            if (FSizesLinesAhead && IsPlainAscii(ch) && PendingChar == 0)
                StoreAsciiRun(ch);
            else if (ParseChar(ch))
                break;
        }
        ResetReadBuffer();
        memo->RteGaugeOut();
    } catch (...) {
        ErrorCode = 3;
        if (gaugeOpen)
            memo->RteGaugeOut();
        throw;
    }
    return 0;
}

char32_t TRteTextReader::ReadAnsiChar(int first) {
    int need = 0;
    char32_t cp = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        need = 1;
        cp = char32_t(first & 0x1F);
    } else if (first >= 0xE0 && first <= 0xEF) {
        need = 2;
        cp = char32_t(first & 0x0F);
    } else if (first >= 0xF0 && first <= 0xF4) {
        need = 3;
        cp = char32_t(first & 0x07);
    } else {
        return DecodeCodePageByte(1252, std::uint8_t(first));
    }
    int taken = 0;
    bool ok = true;
    for (int i = 0; i < need; ++i) {
        const int b = ReadChar();
        if (b < 0) {
            ok = false;
            break;
        }
        ++taken;
        bool valid = (b & 0xC0) == 0x80;
        if (valid && i == 0) {
            // No overlong forms, no surrogates, nothing beyond U+10FFFF.
            if (first == 0xE0)
                valid = b >= 0xA0;
            else if (first == 0xED)
                valid = b < 0xA0;
            else if (first == 0xF0)
                valid = b >= 0x90;
            else if (first == 0xF4)
                valid = b < 0x90;
        }
        if (!valid) {
            ok = false;
            break;
        }
        cp = (cp << 6) | char32_t(b & 0x3F);
    }
    if (ok)
        return cp;
    for (int i = 0; i < taken; ++i)
        UnReadChar();
    return DecodeCodePageByte(1252, std::uint8_t(first));
}

bool TRteTextReader::ParseChar(int ch) {
    try {
        if (ch == 12) {
            if (Header->LoadOptions.Has(loANSIFormfeedCode)) {
                if (CurLine->Prev || CurLine->Len > 0)
                    NewParagraph();
                CurPar->Props.Include(paprNewPage);
            }
            if (ClassName() == "TRteTextReader") {
                NewParagraph();
                CurPar->Props.Include(paprNewPage);
            }
        } else if (ch == 13) {
            // Set first, so that the paragraph's size is looked for after the LF of a CR LF pair.
            FLastWasCR = true;
            NewParagraph();
            return false;
        } else if (ch == 10) {
            // A line feed ends a paragraph unless it completes a CR LF pair.
            if (!FLastWasCR)
                NewParagraph();
            FLastWasCR = false;
            return false;
        }
        FLastWasCR = false;
        if (ch == EscapeChar)
            ParseEscapeCode(ch);
        else
            PrintChar(ch >= 0x80 ? int(ReadAnsiChar(ch)) : ch);
    } catch (...) {
        ErrorCode = 5;
        throw;
    }
    return false;
}

void TRteTextReader::ParseEscapeCode(int ch) {
    PrintChar(ch);
}

int TRteTextReader::CapacityForRest(int capacity) {
    if (!FSizesLinesAhead)
        return capacity;
    // The bytes up to the next byte that ends the paragraph or the text (CR, LF, form feed, NUL);
    // the LF of a CR LF pair does not end the paragraph the CR began.
    int pos = BufferPos;
    if (FLastWasCR && pos < BufferSize && ReadBuffer[std::size_t(pos)] == 10)
        ++pos;
    const int first = pos;
    const int limit = std::min(BufferSize, first + capacity);
    // Plain ASCII bytes, as a rule all of them: they are stored without a second look.
    pos += RunLength(ReadBuffer.data() + first, limit - first, NotPlainAscii);
    FPlainUntil = pos;
    if (pos < limit && !(ParagraphEnds(ReadBuffer[std::size_t(pos)]) & 0x80))
        pos += RunLength(ReadBuffer.data() + pos, limit - pos, ParagraphEnds);
    if (pos == first + capacity)
        return capacity;
    // The buffer ends before the paragraph does, unless the text ends there too.
    if (pos == BufferSize && (!Stream || Stream->GetPosition() < Stream->GetSize()))
        return capacity;
    // The characters still to come: no more than those bytes, and the one in hand (the form feed
    // that began the paragraph, or the character that begins a further line).
    return std::min(capacity, TRteRTFText::LineRequestFor(pos - first + 1));
}

void TRteTextReader::StoreChar(char32_t ch, const TAttr& attr, int nextLineCapacity) {
    if (TRteRTFText::FillRoom(*CurLine) == 0) {
        try {
            // The character in hand is stored in the new line too.
            FMemo()->NewLine(CurLine, CapacityForRest(nextLineCapacity));
        } catch (...) {
            ErrorCode = 5;
            throw;
        }
        CurPar->Props.Include(paprMustReformat);
        LineCount = 0;
    }
    TRteRTFText::FillLine(*CurLine, &ch, 1, attr);
    ++LineCount;
    ++ParCount;
}

void TRteTextReader::StoreAsciiRun(int first) {
    FLastWasCR = false;
    StoreChar(char32_t(first), CurAttr, 200);
    // The bytes that follow in the buffer, as many as the line takes: each is one character.
    const int room = TRteRTFText::FillRoom(*CurLine);
    const std::uint8_t* run = ReadBuffer.data() + BufferPos;
    const int most = std::min(room, BufferSize - BufferPos);
    const int known = std::clamp(FPlainUntil - BufferPos, 0, most);
    const int n = TRteRTFText::FillLine(*CurLine, run,
                                        known + RunLength(run + known, most - known, NotPlainAscii), CurAttr);
    BufferPos += n;
    LineCount += n;
    ParCount += n;
}

void TRteTextReader::PrintChar(int ch) {
    if (PendingChar) {
        const char32_t pending = PendingChar;
        PendingChar = 0;
        StoreChar(pending, CurAttr, 200);
    }
    if (ch == 13 || ch == 10 || ch < 1)
        return;
    StoreChar(char32_t(ch), CurAttr, 200);
}

void TRteTextReader::PrintAChar(char32_t ch) {
    if (PendingChar) {
        const char32_t pending = PendingChar;
        PendingChar = 0;
        StoreChar(pending, CurAttr, 200);
    }
    if (ch == 0)
        return;
    StoreChar(ch, CurAttr, 200);
}

void TRteTextReader::ReallocParagraph() {
    TRteRTFText* memo = FMemo();
    for (TLine* line = CurPar ? CurPar->FirstLine : nullptr; line; line = line->Next) {
        const int spare = line->Capacity - (line->Len + 2);
        if (spare > LineSlackKept && spare * 4 > line->Capacity)
            memo->ReAllocLine(line, line->Len + 2);
    }
}

void TRteTextReader::NewParagraph() {
    ReallocParagraph();
    TParagraph* p = CurPar;
    try {
        FMemo()->NewParagraph(p, CapacityForRest(LineCapacity > 0 ? LineCapacity : 6));
    } catch (...) {
        ErrorCode = 3;
        throw;
    }
    p->ParNumber = ++ParCounter;
    p->Props.Include(paprMustReformat);
    p->Props.Exclude(paprNewPage);
    EnterParagraph(p);
}

void TRteTextReader::EnterParagraph(TParagraph* par) {
    CurPar = par;
    CurLine = par->FirstLine;
    LineCount = 0;
    ParCount = 0;
    PendingChar = 0;
}

} // namespace kx
