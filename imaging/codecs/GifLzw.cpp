/*
 * Reads and writes the LZW-coded image data of GIF frames. Decoding runs from DecodeGIFImageData
 * through TGIFDecoder. The decoder pulls variable-width codes out of length-prefixed sub-blocks,
 * expands them through prefix and suffix tables onto a stack, and hands out pixels one at a time
 * in row or interlace order. TGIFSubImage::Decompress first checks that a large frame's data could
 * describe that many pixels, may step over frames it does not need, and pre-fills the pixel buffer
 * so undecoded rows keep a fill value. Encoding runs from EncodeGIFImageData to either a
 * TLZWEncoder, which finds strings through a hashed table, or a TRLEEncoder, which sends runs of
 * one pixel as codes the decoder's table will hold; both pack codes through TGIFWriter into
 * sub-blocks of up to 255 bytes.
 */
#include "imaging/codecs/GifLzw.h"

#include "imaging/ImageDataCheck.h"
#include "imaging/codecs/GifImage.h"
#include "imaging/codecs/GifModel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace kx {

namespace {

// Codes are at most 12 bits wide, so a table never holds more than 4096 entries.
constexpr int MaxCodes = 4096;
// Depth of the expansion stack; a push beyond it is treated as a circular table.
constexpr int StackSize = MaxCodes + 2;

// Rows of an interlaced frame: four passes with these first rows and steps.
constexpr int PassStart[4] = {0, 4, 2, 1};
// For a 10-row frame the passes visit rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
constexpr int PassStep[4] = {8, 8, 4, 2};

// A stream over a target stream that takes writes only; reading and seeking raise
// "Invalid stream operation".
class TGIFStream : public TStream {
public:
    explicit TGIFStream(TStream& target) : FStream(target) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

protected:
    TStream& FStream;
    // Holds one sub-block as it is written: a length byte followed by up to 255 data bytes.
    std::array<std::uint8_t, 256> FBuffer{};
    int FBufferCount = 1; // the first byte is the length byte
};

// Cuts what is written into data sub-blocks of up to 255 bytes; the destructor writes the rest.
class TGIFWriter : public TGIFStream {
public:
    explicit TGIFWriter(TStream& target) : TGIFStream(target) {}
    ~TGIFWriter() override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void Flush();
    void WriteByte(std::uint8_t b) {
        FPending = true;
        FBuffer[std::size_t(FBufferCount++)] = b;
        // Once 255 data bytes follow the length byte, the block is full and goes out at once, so
        // no block exceeds 255 data bytes.
        if (FBufferCount == 256)
            FlushFull();
    }

private:
    void FlushFull();
    bool FPending = false;
};

// The LZW encoder's string table: 8009 slots of key x 4096 + code.
class THashTable {
public:
    static constexpr int Size = 8009;
    THashTable() { ResetTable(); }
    // All bits set marks an empty slot; FindCode and StoreCode treat any slot at or above
    // 0xFFFFF000 as empty.
    void ResetTable() { FSlots.fill(0xFFFFFFFFu); }
    void StoreCode(std::uint32_t key, int code);
    // The code stored for the key, or -1.
    int FindCode(std::uint32_t key) const;

private:
    // Probe step after a collision: for h > 0 the next slot is 2h modulo Size (h = 100 gives 200,
    // h = 5000 gives 1991), and slot 0 moves to Size - 1.
    static int Next(int h) {
        int n = h == 0 ? -1 : h - (Size - h);
        return n < 0 ? n + Size : n;
    }
    std::array<std::uint32_t, Size> FSlots;
};

class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;
    // Writes the code size byte, the codes in sub-blocks and the terminator.
    void Encode(TStream& stream, int bitsPerPixel, int colorCount, const std::uint8_t* data, bool interlaced,
                int height, int width);

protected:
    // Packs one code at the current width FBitSize; TLZWEncoder overrides it to widen or reset the
    // width after each code.
    virtual void EmitCode(int code);
    // Sets FClearFlag and sends the clear code at the current width, which is the width the
    // decoder expects it at.
    virtual void ClearCodes();
    virtual void EncodePixels() = 0;
    // The next pixel of the walk (rows in interlace order when interlaced); false at the end.
    bool NextPixel();
    int Pixel() const { return *FPixel; }
    void CheckPixel(int pixel) const;

    // Points at the writer local to Encode while Encode runs, and is null otherwise.
    TGIFWriter* FWriter = nullptr;
    int FBitsPerPixel = 0; // the code size byte
    int FInitialBitSize = 0;
    int FBitSize = 0;
    // Largest code the current width can hold.
    int FMaxCode = 0;
    int FClearCode = 0;
    int FEOFCode = 0;
    // First code after clear and end-of-information, the first one a table entry can take.
    int FBaseCode = 0;
    // Bits not yet written, lowest first; FOutputBits counts them.
    std::uint32_t FOutputBucket = 0;
    int FOutputBits = 0;
    // Set by ClearCodes. TLZWEncoder resets it right after the clear code goes out; TRLEEncoder
    // resets it when its next code goes out and reads it to tell that the decoder's table holds no
    // run codes.
    bool FClearFlag = false;
    int FColorCount = 0;
    int FWidth = 0, FHeight = 0;
    bool FInterlace = false;
    const std::uint8_t* FData = nullptr;
    const std::uint8_t* FPixel = nullptr;
    // Pixels left in the current row when interlaced, or in the whole frame otherwise, counting
    // the current pixel.
    std::int64_t FPixelsLeft = 0;
    int FPass = 0, FRow = 0;
};

class TLZWEncoder : public TGIFEncoder {
protected:
    void EmitCode(int code) override;
    void ClearCodes() override;
    void EncodePixels() override;

private:
    // Built afresh in EncodePixels and released when EncodePixels returns.
    std::unique_ptr<THashTable> FHashTable;
    // Next code the table will assign; it starts at FClearCode + 2 after each clear.
    int FFreeEntry = 0;
};

class TRLEEncoder : public TGIFEncoder {
protected:
    void EncodePixels() override;

private:
    void Output(int code);
    void DidClear();
    void ClearCodesRLE();
    void MaxOutClear();
    void ResetOutClear();
    void FlushFromClear(int count);
    void FlushClearOrRepeat(int count);
    void FlushWithTable(int count);
    void FlushRun();
    static int ComputeTriangleCount(int count, int nrepcodes);

    // -1 matches no pixel, so the first pixel always starts a new run.
    int FRunPixel = -1;
    int FRunCount = 0;
    int FTablePixel = 0;
    // Longest run, in pixels, that has a code in the decoder's table since the last clear; 0 right
    // after a clear.
    int FTableMax = 0;
    int FOutCount = 0;
    // Code counts at which the decoder widens its codes, mirrored so that FBitSize changes at the
    // same code.
    int FOutBump = 0, FOutBumpInit = 0;
    // Code count at which a clear is sent. It is raised to FMaxOut while table run codes are in
    // use and restored afterwards.
    int FOutClear = 0, FOutClearInit = 0;
    // The most codes sent between clears: MaxCodes - 1 - FBaseCode, which is 3837 for 8-bit
    // pixels.
    int FMaxOut = 0;
};

class TGIFDecoder {
public:
    TGIFDecoder(TStream& stream, int codeSize, const TGIFWarning& warning)
        : FStream(stream), FWarning(warning), FMinCodeSize(codeSize) {
        // Kept so that sub-block lengths can be clamped to what the stream still holds.
        FStreamSize = stream.Size();
        FClearCode = 1 << codeSize;
        FEndCode = FClearCode + 1;
        // Codes start one bit wider than the code size: size 8 gives clear 256, end 257, first
        // free code 258, and 9-bit codes up to the limit 512.
        FCodeSize = codeSize + 1;
        FLimit = FClearCode * 2;
        FNextFree = FClearCode + 2;
    }

    // The next pixel, or a negative value when the data has no more.
    int ReadPixel() {
        // Pixels of an expanded string are popped one per call; a new code is read only when the
        // stack is empty.
        if (FStackPointer > 0)
            return FStack[--FStackPointer];
        return Expand();
    }

    // Skips the sub-blocks that are left, so that the stream stands after the terminator.
    void SkipRest() {
        // FDataEnded is set first, so GetCode stops reading and a second call does nothing.
        if (FDataEnded)
            return;
        FDataEnded = true;
        FZeroBlock = true;
        for (;;) {
            std::uint8_t length = 0;
            if (FStream.Read(&length, 1) != 1 || length == 0)
                return;
            FStream.Seek(length, soCurrent);
        }
    }

private:
    void Warn(const char* message) {
        if (FWarning)
            FWarning(nullptr, gsWarning, message);
    }

    int GetCode() {
        // The first call yields a synthetic clear code, so Expand sets up its tables before the
        // first real code.
        if (FFresh) {
            FFresh = false;
            return FClearCode;
        }
        // Codes are packed lowest bit first; bytes are added above the bits already held until a
        // whole code is there.
        while (FBits < FCodeSize) {
            if (FBlockPos < FBlockLength) {
                FBucket |= std::uint32_t(FBlock[FBlockPos++]) << FBits;
                FBits += 8;
                continue;
            }
            // After the terminator or SkipRest no further block is read, so a code cut short there
            // is reported and ends the data.
            if (FDataEnded) {
                Warn(gifmsg::sDecodeTooFewBits);
                return -1;
            }
            std::uint8_t length = 0;
            if (FStream.Read(&length, 1) != 1)
                return -1;
            if (length == 0) {
                FZeroBlock = true;
                FDataEnded = true;
                return -1;
            }
            // A length byte larger than what the stream still holds is cut down, with a warning,
            // and the short block is decoded.
            const std::int64_t left = FStreamSize - FStream.Position();
            int count = length;
            if (count > left) {
                Warn(gifmsg::sOutOfData);
                count = int(std::max<std::int64_t>(left, 0));
            }
            if (FStream.Read(FBlock, count) != count)
                throw GIFException(gifmsg::sOutOfData);
            FBlockPos = 0;
            FBlockLength = count;
            if (count == 0)
                return -1;
        }
        // Takes the low FCodeSize bits (mask 0x1FF for 9-bit codes) and shifts the rest down for
        // the next code.
        const int code = int(FBucket & ((1u << FCodeSize) - 1));
        FBucket >>= FCodeSize;
        FBits -= FCodeSize;
        return code;
    }

    void Push(std::uint8_t value) {
        if (FStackPointer >= StackSize)
            throw GIFException(gifmsg::sDecodeCircular);
        FStack[FStackPointer++] = value;
    }

    // Returns the next pixel and leaves the rest of its string on the stack. Returns -1 when the
    // data runs out, -2 at the end code, and -3 for a string code straight after a clear.
    int Expand() {
        int code = GetCode();
        while (code >= 0) {
            if (code == FClearCode) {
                // Codes below the clear code stand for themselves; every code above it is emptied.
                for (int i = 0; i < FClearCode; ++i) {
                    FPrefix[i] = 0;
                    FSuffix[i] = std::uint8_t(i);
                }
                std::memset(FPrefix + FClearCode, 0, sizeof(FPrefix[0]) * std::size_t(MaxCodes - FClearCode));
                std::memset(FSuffix + FClearCode, 0, std::size_t(MaxCodes - FClearCode));
                FCodeSize = FMinCodeSize + 1;
                FLimit = FClearCode * 2;
                FNextFree = FClearCode + 2;
                FStackPointer = 0;
                // Repeated clears are passed over; the code after them must be a literal.
                do
                    code = GetCode();
                while (code == FClearCode);
                // An end code goes round the loop to the end-code branch; a negative code leaves
                // the loop and is returned.
                if (code < 0 || code == FEndCode)
                    continue;
                if (code > FClearCode) // a string code with an empty table: the data is damaged
                    return -3;
                // A literal is its own one-pixel string, so it is returned directly and becomes
                // the prefix of the next entry.
                FFirstCode = FPreviousCode = code;
                return code;
            }
            if (code == FEndCode) {
                SkipRest();
                return -2;
            }
            const int incoming = code;
            // A code not yet in the table is the previous string plus that string's first pixel.
            // That pixel is pushed first so it comes out last.
            if (code >= FNextFree) {
                Push(std::uint8_t(FFirstCode));
                code = FPreviousCode;
            }
            // Walks the prefix chain and pushes suffixes, so the string comes off the stack in
            // order; a code that is its own prefix is rejected.
            while (code >= FClearCode) {
                Push(FSuffix[code]);
                if (FPrefix[code] == code)
                    throw GIFException(gifmsg::sDecodeCircular);
                code = FPrefix[code];
            }
            FFirstCode = FSuffix[code];
            Push(std::uint8_t(FFirstCode));
            // The new entry is the previous string plus this string's first pixel; once the table
            // is full, no more entries are added.
            if (FNextFree < MaxCodes) {
                FPrefix[FNextFree] = std::uint16_t(FPreviousCode);
                FSuffix[FNextFree] = std::uint8_t(FFirstCode);
                ++FNextFree;
                // Reaching the limit widens codes by one bit, up to 12: at 9 bits the limit 512
                // becomes 1024.
                if (FNextFree >= FLimit && FLimit < MaxCodes) {
                    FLimit *= 2;
                    ++FCodeSize;
                }
            }
            // The code as read, not the last step of the walk, becomes the prefix of the next
            // entry.
            FPreviousCode = incoming;
            return FStack[--FStackPointer];
        }
        return code;
    }

    TStream& FStream;
    const TGIFWarning& FWarning;
    std::int64_t FStreamSize = 0;
    int FMinCodeSize;
    int FClearCode, FEndCode, FCodeSize, FLimit, FNextFree;
    int FFirstCode = 0, FPreviousCode = 0;
    std::uint16_t FPrefix[MaxCodes] = {};
    std::uint8_t FSuffix[MaxCodes] = {};
    std::uint8_t FStack[StackSize] = {};
    int FStackPointer = 0;
    std::uint32_t FBucket = 0;
    int FBits = 0;
    std::uint8_t FBlock[255] = {};
    int FBlockPos = 0, FBlockLength = 0;
    bool FDataEnded = false, FZeroBlock = false, FFresh = true;
};

} // namespace

// Decodes one frame's image data at the stream position into pixels, width bytes per row, and
// returns the number of whole rows filled; rows past a short read keep what the buffer held.
int DecodeGIFImageData(TStream& stream, std::uint8_t* pixels, int width, int height, bool interlaced,
                       const TGIFWarning& warning) {
    if (width <= 0 || height <= 0)
        height = 0; // no rows to decode: the data is only stepped over
    std::uint8_t codeSize = 0;
    if (stream.Read(&codeSize, 1) != 1)
        return 0;
    // Only code sizes 1 to 11 are accepted; 12 would make the first codes 13 bits wide.
    if (codeSize == 0 || codeSize > 11)
        throw GIFException(gifmsg::sInvalidData);
    auto decoder = std::make_unique<TGIFDecoder>(stream, codeSize, warning);
    int rows = 0;
    // Fills one row; at the first negative value it stops and returns false, and that row is not
    // counted.
    auto decodeRow = [&](int y) {
        std::uint8_t* row = pixels + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const int v = decoder->ReadPixel();
            if (v < 0)
                return false;
            row[x] = std::uint8_t(v);
        }
        ++rows;
        return true;
    };
    try {
        // With no width, no pixel is read; only the code size byte and the sub-blocks are consumed
        // further down.
        bool more = width > 0;
        if (interlaced) {
            for (int pass = 0; pass < 4 && more; ++pass)
                for (int y = PassStart[pass]; y < height && more; y += PassStep[pass])
                    more = decodeRow(y);
        } else {
            for (int y = 0; y < height && more; ++y)
                more = decodeRow(y);
        }
    } catch (...) {
        // One more read is tried and any error it raises is dropped, so the exception rethrown is
        // the first one.
        try {
            decoder->ReadPixel();
        } catch (...) {
        }
        throw;
    }
    // One more call meets the end code when the data holds exactly the frame; whatever the data
    // holds beyond is skipped, so that the next block is read from its start.
    decoder->ReadPixel();
    decoder->SkipRest();
    return rows;
}

// ---- frame data ----

namespace {

// Frames up to this many pixels are made whatever their data holds: a damaged frame keeps the
// fill where its data ends.
constexpr std::int64_t AnyDataFramePixels = std::int64_t(1) << 22;

// The most pixels that bytes of LZW data with this minimum code size can describe: each code adds
// at most one pixel to the longest string of the table, codes widen from codeSize + 1 to 12 bits
// as the table fills (counted here as late as a decoder could), and a full table stops growing.
std::int64_t MaxLzwPixels(std::int64_t bytes, int codeSize) {
    // Example: one byte with code size 2 has 3-bit codes, holds two whole codes and gives at most
    // 1 + 2 = 3 pixels.
    std::int64_t bits = bytes * 8, pixels = 0, longest = 1;
    int width = codeSize + 1, next = (1 << codeSize) + 2;
    while (bits >= width) {
        // Once next passes MaxCodes the table stops growing, so each remaining code adds at most
        // the current longest string.
        if (next > MaxCodes)
            return pixels + bits / width * longest;
        bits -= width;
        pixels += longest;
        ++longest;
        if (++next > (1 << width) && width < 12)
            ++width;
    }
    return pixels;
}

// The bytes of the data sub-blocks that follow the code size byte at the stream's position; the
// position is left as it was.
std::int64_t SubBlockBytes(TStream& stream) {
    const std::int64_t start = stream.Position(), size = stream.Size();
    std::int64_t at = start + 1, bytes = 0;
    for (;;) {
        std::uint8_t length = 0;
        // Reads move the stream, so every step sets the position explicitly and the start is
        // restored at the end.
        stream.SetPosition(at);
        if (at >= size || stream.Read(&length, 1) != 1 || length == 0)
            break;
        // A block that runs past the end of the stream counts only the bytes that are there.
        bytes += std::min<std::int64_t>(length, size - at - 1);
        at += 1 + length;
    }
    stream.SetPosition(start);
    return bytes;
}

// Steps over the code size byte and the data sub-blocks at the stream's position: true when they
// end with their terminator, false when the stream ends first (the stream is then at its end).
bool StepOverSubBlocks(TStream& stream) {
    const std::int64_t size = stream.Size();
    std::uint8_t codeSize = 0;
    if (stream.Read(&codeSize, 1) != 1)
        return false;
    for (;;) {
        std::uint8_t length = 0;
        if (stream.Read(&length, 1) != 1)
            return false;
        if (length == 0)
            return true;
        // A block longer than what is left sends the position to the end, so the caller finds the
        // stream used up.
        if (stream.Position() + length > size) {
            stream.SetPosition(size);
            return false;
        }
        stream.Seek(length, soCurrent);
    }
}

} // namespace

// Frames up to AnyDataFramePixels always pass; larger ones pass only if bytes of data at this code
// size could produce width x height pixels. The code size is clamped so that a byte which decoding
// rejects still gives a bound.
bool LzwDataCanFillFrame(std::int64_t width, std::int64_t height, std::int64_t bytes, int codeSize) {
    const std::int64_t pixels = width * height;
    return pixels <= AnyDataFramePixels || pixels <= MaxLzwPixels(bytes, std::clamp<int>(codeSize, 1, 11));
}

void TGIFSubImage::Decompress(TStream& stream) {
    // A frame larger than its data can describe is damaged, not a page of fill.
    if (std::int64_t(Width()) * Height() > AnyDataFramePixels) {
        const std::int64_t start = stream.Position();
        std::uint8_t codeSize = 0;
        const bool hasCodeSize = stream.Read(&codeSize, 1) == 1;
        stream.SetPosition(start);
        // Without a code size byte the data counts as empty, and 0 bytes fail any frame above the
        // limit.
        const std::int64_t bytes = hasCodeSize ? SubBlockBytes(stream) : 0;
        if (!LzwDataCanFillFrame(Width(), Height(), bytes, codeSize))
            throw GIFException(ImageDataTooShortMessage("GIF frame", Width(), Height(), bytes));
    }
    // When only the first frame is wanted and one is already held, later frames are stepped over
    // without being decoded.
    const bool stepOver = FImage != nullptr && FImage->DecodeFirstFrameOnly && FImage->Images().Count() > 0;
    if (stepOver) {
        const std::int64_t start = stream.Position();
        if (StepOverSubBlocks(stream)) {
            FreeImage();
            FSteppedOver = true;
            return;
        }
        // The file ends inside the frame's data: only its rows tell whether it lacks pixels or only
        // its terminator, so it is decoded, and its pixels dropped.
        stream.SetPosition(start);
    }
    NewImage();
    if (!FData.empty()) {
        // Rows the data does not reach keep this fill: the transparent index when the frame has
        // one, otherwise 0.
        const std::uint8_t fill = FTransparent ? std::uint8_t(TransparentIndex()) : 0;
        std::fill(FData.begin(), FData.end(), fill);
    }
    TGIFWarning warning;
    if (FImage != nullptr)
        warning = [this](const void*, TGIFSeverity severity, const std::string& message) {
            Warning(severity, message);
        };
    if (FData.empty()) {
        // A frame without pixels still has its image data to step over.
        std::uint8_t dummy = 0;
        // A width of 0 makes the decoder read no pixels but still consume the code size byte and
        // every sub-block.
        DecodeGIFImageData(stream, &dummy, 0, 0, false, warning);
        return;
    }
    FRowsRead = DecodeGIFImageData(stream, FData.data(), Width(), Height(), Interlaced(), warning);
    if (stepOver) {
        // The row count is saved before FreeImage and put back afterwards, so a stepped-over frame
        // still reports how many rows its data held.
        const int rows = FRowsRead;
        FreeImage();
        FSteppedOver = true;
        FRowsRead = rows;
    }
}

void TGIFSubImage::Compress(TStream& stream) {
    int colors, bits;
    const int imageBits = FImage != nullptr ? FImage->BitsPerPixel() : 8;
    // A color map sets the color count and bits; without one, the image's bits per pixel (8 with
    // no image), clamped to 0..8, give 2^bits colors.
    if (FColorMap.Count() > 0) {
        colors = FColorMap.Count();
        bits = FColorMap.BitsPerPixel();
    } else {
        bits = imageBits;
        colors = 1 << std::clamp(bits, 0, 8);
    }
    // Run-length coding is used only when the owning image asks for gcRLE; anything else is coded
    // with LZW.
    const TGIFCompression compression = FImage != nullptr && FImage->Compression() == gcRLE ? gcRLE : gcLZW;
    EncodeGIFImageData(stream, compression, bits, colors, FData.empty() ? nullptr : FData.data(),
                       Interlaced(), Height(), Width());
}

// ---- sub-block streams ----

std::int64_t TGIFStream::Read(void*, std::int64_t) {
    // The base stream supports no operation; TGIFWriter overrides only Write.
    throw Exception(gifmsg::sInvalidStream);
}

std::int64_t TGIFStream::Write(const void*, std::int64_t) {
    throw Exception(gifmsg::sInvalidStream);
}

std::int64_t TGIFStream::Seek(std::int64_t, TSeekOrigin) {
    throw Exception(gifmsg::sInvalidStream);
}

TGIFWriter::~TGIFWriter() {
    try {
        // Sends the last, partial block, so bytes written are not lost when the writer goes out of
        // scope.
        Flush();
    } catch (...) {
        // A failing target has already reported through the write that failed.
    }
}

std::int64_t TGIFWriter::Write(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::int64_t i = 0; i < count; ++i)
        WriteByte(bytes[i]);
    return count;
}

void TGIFWriter::FlushFull() {
    // A full block has the length byte 255 followed by its 255 data bytes.
    FBuffer[0] = 255;
    FStream.WriteBuffer(FBuffer.data(), 256);
    FBufferCount = 1;
}

void TGIFWriter::Flush() {
    // A partial block carries its own length; with nothing buffered no block is written, since a
    // zero length would read as the terminator.
    if (FBufferCount > 1) {
        FBuffer[0] = std::uint8_t(FBufferCount - 1);
        FStream.WriteBuffer(FBuffer.data(), FBufferCount);
        FBufferCount = 1;
    }
    FPending = false;
}

// ---- hash table ----

void THashTable::StoreCode(std::uint32_t key, int code) {
    // Hashes the key and probes to a free slot. The slot holds the key above bit 12 and the 12-bit
    // code below it.
    int h = int(((key >> 4) ^ key) % Size);
    while (FSlots[std::size_t(h)] < 0xFFFFF000u)
        h = Next(h);
    FSlots[std::size_t(h)] = (key << 12) | std::uint32_t(code & 0xFFF);
}

int THashTable::FindCode(std::uint32_t key) const {
    int h = int(((key >> 4) ^ key) % Size);
    for (;;) {
        const std::uint32_t slot = FSlots[std::size_t(h)];
        // An empty slot ends the probe with -1; otherwise the key stored above the code bits must
        // match.
        if (slot >= 0xFFFFF000u)
            return -1;
        if ((slot >> 12) == key)
            return int(slot & 0xFFF);
        h = Next(h);
    }
}

// ---- encoders ----

void TGIFEncoder::Encode(TStream& stream, int bitsPerPixel, int colorCount, const std::uint8_t* data,
                         bool interlaced, int height, int width) {
    // 1-bit images are written with code size 2, as GIF decoders expect.
    FBitsPerPixel = std::clamp(bitsPerPixel, 2, 8);
    const std::uint8_t codeSize = std::uint8_t(FBitsPerPixel);
    stream.WriteBuffer(&codeSize, 1);
    FInitialBitSize = FBitsPerPixel + 1;
    FBitSize = FInitialBitSize;
    // With 8-bit pixels this gives clear 256, end 257, first table code 258, and 9-bit codes up to
    // 511.
    FMaxCode = (1 << FBitSize) - 1;
    FClearCode = 1 << FBitsPerPixel;
    FEOFCode = FClearCode + 1;
    FBaseCode = FClearCode + 2;
    FOutputBucket = 0;
    FOutputBits = 0;
    FClearFlag = false;
    FColorCount = colorCount;
    FWidth = width;
    FHeight = height;
    FInterlace = interlaced;
    FData = data;
    FPixel = data;
    // An interlaced walk counts down one row at a time and NextPixel picks the next row; otherwise
    // the whole frame is one walk.
    FPixelsLeft = interlaced ? std::int64_t(width) : std::int64_t(width) * height;
    FPass = 0;
    FRow = 0;
    {
        // The writer's destructor flushes the last partial sub-block when this scope ends, before
        // the terminator below is written.
        TGIFWriter writer(stream);
        FWriter = &writer;
        try {
            // With no pixels, only the end code is sent, at the initial width.
            if (data != nullptr && width > 0 && height > 0)
                EncodePixels();
            EmitCode(FEOFCode);
        } catch (...) {
            // Without this, FWriter would point at the destroyed local writer.
            FWriter = nullptr;
            throw;
        }
        FWriter = nullptr;
    }
    const std::uint8_t terminator = 0;
    stream.WriteBuffer(&terminator, 1);
}

void TGIFEncoder::EmitCode(int code) {
    // The new code goes above the pending bits: 3 pending bits and a 9-bit code make 12 bits, of
    // which one byte goes out and 4 bits stay.
    if (FOutputBits > 0)
        FOutputBucket = (std::uint32_t(code) << FOutputBits) | (FOutputBucket & ((1u << FOutputBits) - 1));
    else
        FOutputBucket = std::uint32_t(code);
    FOutputBits += FBitSize;
    while (FOutputBits >= 8) {
        FWriter->WriteByte(std::uint8_t(FOutputBucket));
        FOutputBucket >>= 8;
        FOutputBits -= 8;
    }
    // The end code pushes out the last bits in a final byte, padded with zeros above them.
    if (code == FEOFCode) {
        while (FOutputBits > 0) {
            FWriter->WriteByte(std::uint8_t(FOutputBucket));
            FOutputBucket >>= 8;
            FOutputBits -= 8;
        }
        FOutputBits = 0;
    }
}

void TGIFEncoder::ClearCodes() {
    FClearFlag = true;
    EmitCode(FClearCode);
}

bool TGIFEncoder::NextPixel() {
    if (--FPixelsLeft >= 1) {
        ++FPixel;
        return true;
    }
    if (!FInterlace)
        return false;
    FPixelsLeft = FWidth;
    FRow += PassStep[FPass];
    // Past the bottom of the frame the walk moves to the next pass's first row; a frame of 3 rows
    // is walked as rows 0, 2, 1.
    while (FRow >= FHeight && FPass < 3) {
        ++FPass;
        FRow = PassStart[FPass];
    }
    if (FRow >= FHeight)
        return false;
    FPixel = FData + std::size_t(FRow) * std::size_t(FWidth);
    return true;
}

void TGIFEncoder::CheckPixel(int pixel) const {
    // Pixels must index the color table; a value at or past colorCount stops encoding with an
    // exception.
    if (pixel >= FColorCount)
        throw GIFException(gifmsg::sInvalidColor);
}

void TLZWEncoder::EmitCode(int code) {
    TGIFEncoder::EmitCode(code);
    // The width grows after sending: with 8-bit pixels, once code 511 is assigned, the next code
    // still goes out at 9 bits and later ones at 10. At 12 bits FMaxCode becomes 4096, which
    // FFreeEntry never passes.
    if (FFreeEntry > FMaxCode || FClearFlag) {
        if (FClearFlag) {
            // The clear code has just gone out at the old width; the codes after it start again at
            // the initial width.
            FBitSize = FInitialBitSize;
            FMaxCode = (1 << FBitSize) - 1;
            FClearFlag = false;
        } else {
            ++FBitSize;
            FMaxCode = FBitSize >= 12 ? MaxCodes : (1 << FBitSize) - 1;
        }
    }
}

void TLZWEncoder::ClearCodes() {
    TGIFEncoder::ClearCodes();
    FHashTable->ResetTable();
    FFreeEntry = FClearCode + 2;
}

void TLZWEncoder::EncodePixels() {
    // freeTable releases the table however EncodePixels leaves, exceptions included.
    FHashTable = std::make_unique<THashTable>();
    struct TFree {
        std::unique_ptr<THashTable>& Table;
        ~TFree() { Table.reset(); }
    } freeTable{FHashTable};
    // A clear opens the code stream, so the decoder starts from an empty table.
    ClearCodes();
    int prefix = Pixel();
    CheckPixel(prefix);
    while (NextPixel()) {
        const int pixel = Pixel();
        CheckPixel(pixel);
        // Key of the current string's code and the next pixel: prefix 300 and pixel 7 give 76807.
        const std::uint32_t key = std::uint32_t(prefix) * 256 + std::uint32_t(pixel);
        const int code = FHashTable->FindCode(key);
        if (code >= 0) {
            prefix = code;
            continue;
        }
        EmitCode(prefix);
        prefix = pixel;
        // At code 4095 a clear is sent instead of a new entry, and strings start over.
        if (FFreeEntry >= MaxCodes - 1)
            ClearCodes();
        else
            FHashTable->StoreCode(key, FFreeEntry++);
    }
    // The string still open at the end is sent before the end code that Encode adds.
    EmitCode(prefix);
}

// The run-length encoder emits literal pixels and the codes that a decoder's table assigns to
// runs of one pixel, counting the codes the decoder adds so that widths and clears stay in step.

void TRLEEncoder::DidClear() {
    // FTableMax drops to 0 because the decoder's table no longer holds run codes.
    FOutBump = FOutBumpInit;
    FOutClear = FOutClearInit;
    FOutCount = 0;
    FTableMax = 0;
}

void TRLEEncoder::ClearCodesRLE() {
    DidClear();
    TGIFEncoder::ClearCodes();
    FBitSize = FInitialBitSize;
}

// After a clear, the decoder's first code adds no entry and each later one adds one. With 8-bit
// pixels its next free code reaches 512 after 255 codes, so FOutBump starts at 255 and then grows
// by 512, 1024 and so on.
void TRLEEncoder::Output(int code) {
    FClearFlag = false;
    EmitCode(code);
    ++FOutCount;
    if (FOutCount == FOutBump) {
        FOutBump += 1 << FBitSize;
        ++FBitSize;
    }
    if (FOutCount == FOutClear)
        ClearCodesRLE();
}

void TRLEEncoder::MaxOutClear() {
    // While table run codes are in use, clears are held off until FMaxOut codes have gone out.
    FOutClear = FMaxOut;
}

void TRLEEncoder::ResetOutClear() {
    FOutClear = FOutClearInit;
    // Back to the normal threshold; if it has already been passed, a clear is sent now.
    if (FOutCount >= FOutClear)
        ClearCodesRLE();
}

// Counts the codes needed to send count pixels of one value from an empty table, as runs of 1, 2,
// 3 ... pixels that restart after nrepcodes codes. Both 10 pixels (1+2+3+4) and 7 pixels (1+2+3+1)
// take 4 codes.
int TRLEEncoder::ComputeTriangleCount(int count, int nrepcodes) {
    // Integer square root by Newton's method, started from a power of two at or above the root.
    auto isqrt = [](unsigned x) -> unsigned {
        if (x < 2)
            return x;
        unsigned v = x, groups = 0;
        while (v) {
            ++groups;
            v >>= 2;
        }
        unsigned r = 1u << groups;
        for (int guard = 0; guard < 64; ++guard) {
            const unsigned next = (x / r + r) / 2;
            if (next == r || next == r + 1)
                return r;
            r = next;
        }
        return r;
    };
    int cost = 0;
    const int per = nrepcodes * (nrepcodes + 1) / 2;
    while (count >= per) {
        cost += nrepcodes;
        count -= per;
    }
    if (count > 0) {
        std::int64_t n = isqrt(unsigned(count));
        // Adjusts to the least n with n(n+1)/2 >= count; for count 10, isqrt gives 3 and n ends at
        // 4.
        while (n * (n + 1) >= 2 * std::int64_t(count))
            --n;
        while (n * (n + 1) < 2 * std::int64_t(count))
            ++n;
        cost += int(n);
    }
    return cost;
}

// After a clear, code FBaseCode + n - 2 stands for a run of n pixels, since each code not yet in
// the table repeats the previous string plus one pixel. A run of 8 goes out as the pixel,
// FBaseCode, FBaseCode + 1 and FBaseCode (1 + 2 + 3 + 2).
void TRLEEncoder::FlushFromClear(int count) {
    MaxOutClear();
    FTablePixel = FRunPixel;
    int n = 1;
    while (count > 0) {
        if (n == 1) {
            FTableMax = 1;
            Output(FRunPixel);
            --count;
        } else if (count >= n) {
            FTableMax = n;
            Output(FBaseCode + n - 2);
            count -= n;
        } else {
            ++FTableMax;
            // The last part uses a code already known for its length; the entry the decoder adds
            // for it is one pixel longer than the longest so far.
            Output(count == 1 ? FRunPixel : FBaseCode + count - 2);
            count = 0;
        }
        // A clear inside Output resets FOutCount, so the runs restart from a single pixel.
        n = FOutCount == 0 ? 1 : n + 1;
    }
    ResetOutClear();
}

void TRLEEncoder::FlushClearOrRepeat(int count) {
    // Compares count literals with a clear plus triangle codes: 10 pixels cost 1 + 4 = 5 codes
    // instead of 10, while 3 pixels cost 1 + 2 = 3 and go out as literals.
    if (1 + ComputeTriangleCount(count, FMaxOut) < count) {
        ClearCodesRLE();
        FlushFromClear(count);
        return;
    }
    for (; count > 0; --count)
        Output(FRunPixel);
}

void TRLEEncoder::FlushWithTable(int count) {
    // Sends repeats of the longest table code plus one code for the remainder. With FTableMax 5
    // and 12 pixels that is FBaseCode + 3 twice and FBaseCode, 3 codes against 1 + 5 for starting
    // over.
    int repmax = count / FTableMax;
    int leftover = count % FTableMax;
    int repleft = leftover > 0 ? 1 : 0;
    // If the repeats would pass FMaxOut codes, only those that fit are counted, and the rest is
    // costed as a clear plus triangle codes.
    if (FOutCount + repmax + repleft > FMaxOut) {
        repmax = FMaxOut - FOutCount;
        leftover = count - repmax * FTableMax;
        repleft = 1 + ComputeTriangleCount(leftover, FMaxOut);
    }
    if (1 + ComputeTriangleCount(count, FMaxOut) < repmax + repleft) {
        ClearCodesRLE();
        FlushFromClear(count);
        return;
    }
    MaxOutClear();
    for (; repmax > 0; --repmax)
        Output(FBaseCode + FTableMax - 2);
    if (leftover > 0) {
        // A clear sent during the repeats emptied the table, so the remainder is built up again
        // from scratch.
        if (FClearFlag)
            FlushFromClear(leftover);
        else
            Output(leftover == 1 ? FRunPixel : FBaseCode + leftover - 2);
    }
    ResetOutClear();
}

void TRLEEncoder::FlushRun() {
    // The table state decides: a single pixel is a literal, a fresh table builds run codes, a
    // table with codes for this pixel reuses them, and otherwise clearing is weighed against
    // literals.
    if (FRunCount == 1)
        Output(FRunPixel);
    else if (FClearFlag)
        FlushFromClear(FRunCount);
    else if (FTableMax > 1 && FTablePixel == FRunPixel)
        FlushWithTable(FRunCount);
    else
        FlushClearOrRepeat(FRunCount);
}

void TRLEEncoder::EncodePixels() {
    // With 8-bit pixels: widen after 255 codes, clear after 254 codes outside table runs (after 9
    // for code sizes up to 3), and send at most 3837 codes between clears.
    FOutBumpInit = FClearCode - 1;
    FOutClearInit = FBitsPerPixel > 3 ? FClearCode - 2 : 9;
    FMaxOut = MaxCodes - 1 - FBaseCode;
    ClearCodesRLE();
    FRunPixel = -1;
    FRunCount = 0;
    bool more = true;
    while (more) {
        const int pixel = Pixel();
        CheckPixel(pixel);
        // A differing pixel ends the current run, which is sent before the new run begins.
        if (FRunCount > 0 && pixel != FRunPixel) {
            FlushRun();
            FRunCount = 0;
        }
        if (pixel == FRunPixel) {
            ++FRunCount;
        } else {
            FRunPixel = pixel;
            FRunCount = 1;
        }
        more = NextPixel();
    }
    if (FRunCount > 0)
        FlushRun();
}

// Chooses the encoder by compression; Encode writes the code size byte, the coded sub-blocks and
// the terminator.
void EncodeGIFImageData(TStream& stream, TGIFCompression compression, int bitsPerPixel, int colorCount,
                        const std::uint8_t* data, bool interlaced, int height, int width) {
    std::unique_ptr<TGIFEncoder> encoder;
    if (compression == gcRLE)
        encoder = std::make_unique<TRLEEncoder>();
    else
        encoder = std::make_unique<TLZWEncoder>();
    encoder->Encode(stream, bitsPerPixel, colorCount, data, interlaced, height, width);
}

} // namespace kx
