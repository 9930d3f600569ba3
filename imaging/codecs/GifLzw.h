// The compression of GIF frame pixels: variable-length LZW codes packed least significant bit
// first into data sub-blocks. The decoder is bounded (code size, table and expansion stack never
// overflow on damaged data); two encoders write the codes: a true LZW encoder with a hashed string
// table and a run-length encoder whose output every LZW decoder reads.
#pragma once

#include "imaging/codecs/GifTypes.h"
#include "platform/Stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

// Decodes one frame's image data (starting at the code size byte) into pixels, width x height
// bytes that the caller has filled with the fill value. Undecodable rest keeps the fill. Stops
// with the stream after the data's terminator. Code size bytes of 0 or above 11 raise
// "Invalid GIF data".
void DecodeGIFImageData(TStream& stream, std::uint8_t* pixels, int width, int height, bool interlaced,
                        const TGIFWarning& warning);

// A stream over a target stream that takes writes only; reading and seeking raise
// "Invalid stream operation".
class TGIFStream : public TStream {
public:
    explicit TGIFStream(TStream& target) : FStream(target) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void Warning(TGIFSeverity severity, const std::string& message);
    TGIFWarning OnWarning;

protected:
    TStream& FStream;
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
    void ResetTable() { FSlots.fill(0xFFFFFFFFu); }
    void StoreCode(std::uint32_t key, int code);
    // The code stored for the key, or -1.
    int FindCode(std::uint32_t key) const;

private:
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
    TGIFWarning OnWarning;

protected:
    virtual void EmitCode(int code);
    virtual void ClearCodes();
    virtual void EncodePixels() = 0;
    // The next pixel of the walk (rows in interlace order when interlaced); false at the end.
    bool NextPixel();
    int Pixel() const { return *FPixel; }
    void CheckPixel(int pixel) const;

    TGIFWriter* FWriter = nullptr;
    int FBitsPerPixel = 0; // the code size byte
    int FInitialBitSize = 0;
    int FBitSize = 0;
    int FMaxCode = 0;
    int FClearCode = 0;
    int FEOFCode = 0;
    int FBaseCode = 0;
    std::uint32_t FOutputBucket = 0;
    int FOutputBits = 0;
    bool FClearFlag = false;
    int FColorCount = 0;
    int FWidth = 0, FHeight = 0;
    bool FInterlace = false;
    const std::uint8_t* FData = nullptr;
    const std::uint8_t* FPixel = nullptr;
    std::int64_t FPixelsLeft = 0;
    int FPass = 0, FRow = 0;
};

class TLZWEncoder : public TGIFEncoder {
protected:
    void EmitCode(int code) override;
    void ClearCodes() override;
    void EncodePixels() override;

private:
    std::unique_ptr<THashTable> FHashTable;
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

    int FRunPixel = -1;
    int FRunCount = 0;
    int FTablePixel = 0;
    int FTableMax = 0;
    int FOutCount = 0;
    int FOutBump = 0, FOutBumpInit = 0;
    int FOutClear = 0, FOutClearInit = 0;
    int FMaxOut = 0;
};

} // namespace kx
