// The buffered reader base of every reader of the engine and, used by itself, the reader of plain
// ("ANSI") text: a byte stream becomes paragraphs and lines of the document store, each character
// carrying the reader's current attribute. Plain text is read as UTF-8; a byte that is not part of a
// valid UTF-8 sequence is taken as Windows-1252. CR LF, a lone CR and a lone LF each end a paragraph.
#pragma once

#include "richtext/model/store/RteReaderRegistry.h"

#include <array>

namespace kx {

class TRteTextReader : public TRteCustomTextReader {
public:
    TRteTextReader();
    std::string ClassName() const override { return "TRteTextReader"; }

    void ParseEscapeCode(int ch) override;
    bool ParseChar(int ch) override;
    void PrintChar(int ch) override;
    void PrintAChar(char32_t ch) override;
    void Init(TStream& stream) override;
    int Parse(TStream& stream, TParagraph*& firstPar) override;

    // The next byte (0-255), or -1 at the end of the stream.
    int ReadChar() {
        if (BufferPos >= BufferSize && !FillBuffer())
            return -1;
        return ReadBuffer[std::size_t(BufferPos++)];
    }
    // Steps back one byte.
    void UnReadChar();
    // Stream position of the next byte to be read.
    std::int64_t BufferPosition() const { return BufferStart + BufferPos; }
    // Positions the stream right after the last byte consumed and empties the buffer.
    void ResetReadBuffer();
    // The value of the two hexadecimal digits at p; a character that is no digit counts as 0.
    static std::uint8_t BufferToHex(const char* p);

    // Starts a new paragraph after the current one.
    void NewParagraph();
    // Continues reading at the start of the paragraph's first line.
    void EnterParagraph(TParagraph* par);
    // Shrinks the lines of the current paragraph that hold much less than their capacity to their
    // length + 2; a line with little room to spare keeps its buffer.
    void ReallocParagraph();

    // Capacity asked for the first line of each new paragraph.
    int LineCapacity = 60;
    // A character waiting to be stored before the next one; 0 when none.
    char32_t PendingChar = 0;
    // RTF colour number to colour-table index (used by the RTF reader).
    std::array<int, 256> ColorMap{};

protected:
    // The store's current paragraph for a new parse: the given one, or a new one from ParTemplate.
    void StartParagraph(int capacity);
    // Stores one code point in the current line with the given attribute, opening a further line of
    // `nextLineCapacity` characters when the current one is full.
    void StoreChar(char32_t ch, const TAttr& attr, int nextLineCapacity);
    // A plain-text character starting with byte `first`: a whole UTF-8 sequence, else the byte as
    // Windows-1252.
    char32_t ReadAnsiChar(int first);

private:
    bool FillBuffer();
    // The capacity to ask for a line that takes the rest of the current paragraph, when the plain
    // reader sees where that paragraph ends: no more than `capacity`, enough for every character
    // up to the paragraph's end.
    int CapacityForRest(int capacity);
    // The plain reader's way with a run of plain ASCII bytes that starts with `first` (already
    // read): stored as ParseChar would store them, the rest of the run straight from the buffer
    // while the current line has room.
    void StoreAsciiRun(int first);

    bool FLastWasCR = false;
    // Set while the plain reader itself parses (not a subclass): each byte then gives at most one
    // character, so the bytes up to the next paragraph end bound the characters still to come, and
    // plain ASCII bytes are stored without the per-byte calls.
    bool FSizesLinesAhead = false;
    // The buffer holds plain ASCII bytes from the read position up to here (when it is beyond it):
    // what sizing a line ahead found, so that storing them needs no second look.
    int FPlainUntil = 0;
};

} // namespace kx
