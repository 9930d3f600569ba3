// zlib's deflate and inflate behind streams and one-call routines: the PNG unit reads nothing through
// them (libpng inflates the image data) but writes its image data and compressed text chunks through
// a compression stream, and reads compressed text back through a decompression stream. The data is
// the zlib format (RFC 1950 around RFC 1951 deflate data).
#pragma once

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

// A negative zlib result ("stream error", "data error", ...) or a refused stream operation
// ("Invalid ZStream operation!").
KX_DECLARE_EXCEPTION(EZLibError, Exception)
KX_DECLARE_EXCEPTION(EZCompressionError, EZLibError)
KX_DECLARE_EXCEPTION(EZDecompressionError, EZLibError)

// The text of a zlib result: "file error", "stream error", "data error", "insufficient memory",
// "buffer error", "incompatible version", and "need dictionary", "stream end" and "" for 2, 1, 0.
std::string ZErrorText(int code);

class TCustomZStream : public TStream {
public:
    ~TCustomZStream() override;
    TCustomZStream(const TCustomZStream&) = delete;
    TCustomZStream& operator=(const TCustomZStream&) = delete;

    // Called with the stream as sender each time a buffer's worth went to or came from the
    // other stream.
    std::function<void(TCustomZStream* sender)> OnProgress;

protected:
    explicit TCustomZStream(TStream& stream);
    void DoProgress();
    // Puts the other stream back where this stream last left it.
    void RestorePosition();

    static constexpr int BufferSize = 65536;
    TStream& FStrm;
    std::int64_t FStrmPos;
    struct TZRec;
    std::unique_ptr<TZRec> FZRec;
    std::vector<std::uint8_t> FBuffer;
};

// Everything written is compressed into the destination stream; the destructor finishes the data.
class TZCompressionStream : public TCustomZStream {
public:
    TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel = zcDefault);
    ~TZCompressionStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override; // refused
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Only Seek(0, soCurrent), which gives the number of bytes taken in.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Percent saved: (1 - out / in) x 100; 0 before anything was written.
    double GetCompressionRate() const;
    double CompressionRate() const { return GetCompressionRate(); }

private:
    void Finish();
    bool FFinished = false;
};

// Reads the source stream's compressed data and gives it back decompressed.
class TZDecompressionStream : public TCustomZStream {
public:
    explicit TZDecompressionStream(TStream& source);
    ~TZDecompressionStream() override;

    // Fewer bytes than asked when the source or the compressed data ends.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override; // refused
    // Seek(0, soBeginning) starts again; forward seeks read and discard; the result is the number
    // of bytes produced.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

private:
    bool FEnded = false; // the compressed data has ended
};

// Compresses inBytes bytes into outBuffer; outBytes is its size.
void ZCompress(const void* inBuffer, int inBytes, std::vector<std::uint8_t>& outBuffer, int& outBytes,
               TZCompressionLevel level = zcDefault);
// Decompresses a whole zlib stream; outEstimate (0: none) sizes the first buffer. The output is
// bounded by the allocation budget.
void ZDecompress(const void* inBuffer, int inBytes, std::vector<std::uint8_t>& outBuffer, int& outBytes,
                 int outEstimate = 0);
std::string ZCompressStr(const std::string& s, TZCompressionLevel level = zcDefault);
std::string ZDecompressStr(const std::string& s);

} // namespace kx
