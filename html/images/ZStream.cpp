/*
 * Wraps zlib's deflate and inflate as streams over another TStream and as one-call buffer
 * routines. Both stream kinds keep a 64 KiB buffer and a z_stream in TZRec, and remember where
 * they last left the other stream, so each call first seeks it back there and the caller may move
 * that stream in between. Compression writes the buffer out whenever it fills and flushes the tail
 * once in Finish, which the destructor calls. Decompression refills the buffer from the source
 * whenever zlib has used it up. Negative zlib results become EZCompressionError or
 * EZDecompressionError through CCheck and DCheck.
 */
#include "html/images/ZStream.h"

#include "platform/core/AllocationBudget.h"

#include <algorithm>
#include <zlib.h>

namespace kx {

namespace {

// The text that every refused Read, Write or Seek throws.
const char* const InvalidOperation = "Invalid ZStream operation!";

// zcDefault, and any value outside the enum, falls through to Z_DEFAULT_COMPRESSION.
int ZLevel(TZCompressionLevel level) {
    switch (level) {
    case zcNone:
        return Z_NO_COMPRESSION;
    case zcFastest:
        return Z_BEST_SPEED;
    case zcMax:
        return Z_BEST_COMPRESSION;
    case zcDefault:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

// A negative result becomes the side's exception; others pass through.
int CCheck(int code) {
    if (code < 0)
        throw EZCompressionError(ZErrorText(code));
    return code;
}

// The decompression side's counterpart of CCheck.
int DCheck(int code) {
    if (code < 0)
        throw EZDecompressionError(ZErrorText(code));
    return code;
}

// zlib's avail counters are 32-bit; every buffer handed over here is smaller.
uInt Avail(std::size_t n) {
    // Clamping is what lets Write and the one-call routines feed or fill a larger count in several
    // pieces.
    return static_cast<uInt>(std::min<std::size_t>(n, 0x7FFFFFFF));
}

} // namespace

// Z_OK and any code not listed give an empty text, so an exception for an unlisted negative code
// carries no message.
std::string ZErrorText(int code) {
    switch (code) {
    case Z_NEED_DICT:
        return "need dictionary";
    case Z_STREAM_END:
        return "stream end";
    case Z_OK:
        return "";
    case Z_ERRNO:
        return "file error";
    case Z_STREAM_ERROR:
        return "stream error";
    case Z_DATA_ERROR:
        return "data error";
    case Z_MEM_ERROR:
        return "insufficient memory";
    case Z_BUF_ERROR:
        return "buffer error";
    case Z_VERSION_ERROR:
        return "incompatible version";
    default:
        return "";
    }
}

// z_stream stays out of the header. The {} zeroes zalloc, zfree and opaque, which makes
// deflateInit and inflateInit use zlib's default allocator.
struct TCustomZStream::TZRec {
    z_stream Z{};
};

// ---------------------------------------------------------------------------------------------
// TCustomZStream

TCustomZStream::TCustomZStream(TStream& stream)
    : FStrm(stream), FStrmPos(stream.Position()), FZRec(std::make_unique<TZRec>()), FBuffer(BufferSize) {}

// Defaulted here, where TZRec is complete, so the unique_ptr can delete it.
TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::DoProgress() {
    if (OnProgress)
        OnProgress(this);
}

// Seeks only when the other stream has moved since this stream last used it.
void TCustomZStream::RestorePosition() {
    if (FStrm.Position() != FStrmPos)
        FStrm.Seek(FStrmPos, soBeginning);
}

// ---------------------------------------------------------------------------------------------
// TZCompressionStream

TZCompressionStream::TZCompressionStream(TStream& dest, TZCompressionLevel compressionLevel)
    : TCustomZStream(dest) {
    // The output buffer is handed to zlib once here. Write and Finish pass it to the destination
    // and reset it each time it fills.
    z_stream& z = FZRec->Z;
    z.next_out = FBuffer.data();
    z.avail_out = BufferSize;
    // A failed init throws from the constructor, so this class's destructor, and with it
    // deflateEnd, never runs for that object.
    CCheck(deflateInit(&z, ZLevel(compressionLevel)));
}

TZCompressionStream::~TZCompressionStream() {
    try {
        Finish();
    } catch (...) {
        // A destination that refuses the last bytes has nobody left to tell.
    }
    // Frees zlib's state whether Finish succeeded or threw.
    deflateEnd(&FZRec->Z);
}

// The flag is set before the work, so a Finish that threw is not repeated by the destructor.
void TZCompressionStream::Finish() {
    if (FFinished)
        return;
    FFinished = true;
    z_stream& z = FZRec->Z;
    RestorePosition();
    // With no input left, Z_FINISH makes deflate emit everything it still holds plus the zlib
    // trailer.
    z.next_in = nullptr;
    z.avail_in = 0;
    // Until deflate reports the end, each pass writes whatever it produced and empties the buffer
    // for the next pass.
    while (CCheck(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
        FStrm.WriteBuffer(FBuffer.data(), BufferSize - z.avail_out);
        z.next_out = FBuffer.data();
        z.avail_out = BufferSize;
    }
    // The last pass's partial buffer. Nothing is written when that pass produced no bytes.
    if (z.avail_out < BufferSize)
        FStrm.WriteBuffer(FBuffer.data(), BufferSize - z.avail_out);
    // Recorded so that a later RestorePosition leaves the destination after the trailer.
    FStrmPos = FStrm.Position();
}

std::int64_t TZCompressionStream::Read(void*, std::int64_t) {
    throw EZCompressionError(InvalidOperation);
}

// Feeds the input in pieces of at most 0x7FFFFFFF bytes. Within a piece, deflate is called until
// it has taken every byte, and each full buffer goes to the destination at once. Output that does
// not fill the buffer waits there for a later Write or for Finish. The whole count is always
// reported as written.
std::int64_t TZCompressionStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    z_stream& z = FZRec->Z;
    RestorePosition();
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
        // For example, a count of 3,000,000,000 is fed as 2,147,483,647 bytes and then
        // 852,516,353.
        const uInt piece = Avail(static_cast<std::size_t>(left));
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = piece;
        while (z.avail_in > 0) {
            CCheck(deflate(&z, Z_NO_FLUSH));
            if (z.avail_out == 0) {
                FStrm.WriteBuffer(FBuffer.data(), BufferSize);
                z.next_out = FBuffer.data();
                z.avail_out = BufferSize;
                // Progress is reported once per full buffer, not once per Write.
                FStrmPos = FStrm.Position();
                DoProgress();
            }
        }
        in += piece;
        left -= piece;
    }
    return count;
}

// total_in counts the bytes accepted so far, so Seek(0, soCurrent) serves as Position.
std::int64_t TZCompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == soCurrent)
        return static_cast<std::int64_t>(FZRec->Z.total_in);
    throw EZCompressionError(InvalidOperation);
}

// Example: 1000 bytes in and 250 out give (1 - 0.25) x 100 = 75. Output larger than the input
// gives a negative rate.
double TZCompressionStream::GetCompressionRate() const {
    const z_stream& z = FZRec->Z;
    if (z.total_in == 0)
        return 0;
    return (1.0 - double(z.total_out) / double(z.total_in)) * 100.0;
}

// ---------------------------------------------------------------------------------------------
// TZDecompressionStream

TZDecompressionStream::TZDecompressionStream(TStream& source) : TCustomZStream(source) {
    // An avail_in of 0 makes the first Read fill the buffer from the source.
    z_stream& z = FZRec->Z;
    z.next_in = FBuffer.data();
    z.avail_in = 0;
    DCheck(inflateInit(&z));
}

TZDecompressionStream::~TZDecompressionStream() {
    inflateEnd(&FZRec->Z);
}

// Inflates straight into the caller's buffer. When zlib has used up the buffered input, up to 64
// KiB more is read from the source; if the source has nothing left, what was produced so far is
// returned. Input read past the end of the compressed data stays unused in the buffer, and the
// source is left after it.
std::int64_t TZDecompressionStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    z_stream& z = FZRec->Z;
    RestorePosition();
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t produced = 0;
    while (produced < count && !FEnded) {
        if (z.avail_in == 0) {
            const std::int64_t got = FStrm.Read(FBuffer.data(), BufferSize);
            if (got <= 0)
                return produced;
            z.next_in = FBuffer.data();
            z.avail_in = static_cast<uInt>(got);
            FStrmPos = FStrm.Position();
            DoProgress();
        }
        const uInt room = Avail(static_cast<std::size_t>(count - produced));
        z.next_out = out + produced;
        z.avail_out = room;
        const int result = DCheck(inflate(&z, Z_NO_FLUSH));
        // The room given minus the room zlib left unused is what this pass produced.
        produced += room - z.avail_out;
        // The end of the compressed data ends the reading, even with input left over; so does a
        // stream that needs a preset dictionary, which no caller has (it would never progress).
        if (result == Z_STREAM_END || result == Z_NEED_DICT)
            FEnded = true;
    }
    return produced;
}

std::int64_t TZDecompressionStream::Write(const void*, std::int64_t) {
    throw EZDecompressionError(InvalidOperation);
}

std::int64_t TZDecompressionStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    z_stream& z = FZRec->Z;
    const auto done = [&] { return static_cast<std::int64_t>(z.total_out); };
    // Restarting resets zlib, drops any buffered input and rereads the source from its position 0,
    // not from the position where this stream was created.
    if (offset == 0 && origin == soBeginning) {
        DCheck(inflateReset(&z));
        z.next_in = FBuffer.data();
        z.avail_in = 0;
        FEnded = false;
        FStrm.Seek(0, soBeginning);
        FStrmPos = 0;
        return 0;
    }
    // A forward seek becomes a count of bytes to skip: soCurrent with a non-negative offset, or
    // soBeginning past what has been produced. Every other form is refused, including soEnd and
    // backward seeks. Seek(0, soCurrent) skips nothing and gives the position. Example: with 100
    // bytes produced, Seek(250, soBeginning) skips 150.
    std::int64_t skip = -1;
    if (origin == soCurrent && offset >= 0)
        skip = offset;
    else if (origin == soBeginning && offset > done())
        skip = offset - done();
    if (skip < 0)
        throw EZDecompressionError(InvalidOperation);
    std::vector<std::uint8_t> discard(4096);
    while (skip > 0) {
        const std::int64_t piece = std::min<std::int64_t>(skip, 4096);
        const std::int64_t got = Read(discard.data(), piece);
        // The compressed data or the source has ended, so the result falls short of the position
        // asked for.
        if (got <= 0)
            break;
        skip -= got;
    }
    return done();
}

// ---------------------------------------------------------------------------------------------
// One-call routines

void ZCompress(const void* inBuffer, int inBytes, std::vector<std::uint8_t>& outBuffer, int& outBytes,
               TZCompressionLevel level) {
    // The output starts at the input size plus a tenth plus 12, rounded up to a multiple of 256,
    // and grows by 256 whenever deflate runs out of room. Example: 1000 input bytes give (1000 +
    // 100 + 12 + 255) / 256 * 256 = 1280.
    outBytes = 0;
    outBuffer.clear();
    // A negative count is treated as empty input.
    inBytes = std::max(inBytes, 0);
    std::size_t size = (std::size_t(inBytes) + std::size_t(inBytes) / 10 + 12 + 255) / 256 * 256;
    outBuffer.resize(size);
    z_stream z{};
    z.next_in = static_cast<Bytef*>(const_cast<void*>(inBuffer));
    z.avail_in = static_cast<uInt>(inBytes);
    z.next_out = outBuffer.data();
    z.avail_out = Avail(size);
    try {
        CCheck(deflateInit(&z, ZLevel(level)));
        while (CCheck(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
            size += 256;
            outBuffer.resize(size);
            // resize may move the data, so the write position is rebuilt from total_out.
            z.next_out = outBuffer.data() + z.total_out;
            z.avail_out = 256;
        }
    } catch (...) {
        deflateEnd(&z);
        outBuffer.clear();
        throw;
    }
    CCheck(deflateEnd(&z));
    outBytes = static_cast<int>(z.total_out);
    outBuffer.resize(std::size_t(outBytes));
}

void ZDecompress(const void* inBuffer, int inBytes, std::vector<std::uint8_t>& outBuffer, int& outBytes,
                 int outEstimate) {
    outBytes = 0;
    outBuffer.clear();
    inBytes = std::max(inBytes, 0);
    // The growth step is the input size rounded up to a multiple of 256, and at least 256; without
    // an estimate it is also the first size. Example: 300 input bytes give a step of 512.
    const std::size_t step = std::max<std::size_t>((std::size_t(inBytes) + 255) / 256 * 256, 256);
    std::size_t size = outEstimate > 0 ? std::size_t(outEstimate) : step;
    z_stream z{};
    try {
        // Each size is checked against the allocation budget before the vector grows to it.
        CheckAllocation("decompressed data", size);
        outBuffer.resize(size);
        z.next_in = static_cast<Bytef*>(const_cast<void*>(inBuffer));
        z.avail_in = static_cast<uInt>(inBytes);
        z.next_out = outBuffer.data();
        z.avail_out = Avail(size);
        DCheck(inflateInit(&z));
        for (;;) {
            const int result = DCheck(inflate(&z, Z_NO_FLUSH));
            if (result == Z_STREAM_END)
                break;
            // Data that needs a preset dictionary can never be completed here.
            if (result == Z_NEED_DICT)
                throw EZDecompressionError(ZErrorText(Z_DATA_ERROR));
            // Any other result means inflate stopped before the end of the data, so the output
            // grows by one step and inflation resumes at total_out.
            size += step;
            CheckAllocation("decompressed data", size);
            outBuffer.resize(size);
            z.next_out = outBuffer.data() + z.total_out;
            z.avail_out = Avail(step);
        }
    } catch (...) {
        inflateEnd(&z);
        outBuffer.clear();
        throw;
    }
    DCheck(inflateEnd(&z));
    outBytes = static_cast<int>(z.total_out);
    outBuffer.resize(std::size_t(outBytes));
}

// The compressed bytes as a std::string, which may contain zero bytes.
std::string ZCompressStr(const std::string& s, TZCompressionLevel level) {
    std::vector<std::uint8_t> out;
    int n = 0;
    ZCompress(s.data(), static_cast<int>(s.size()), out, n, level);
    return std::string(out.begin(), out.end());
}

// Errors from ZDecompress reach the caller unchanged.
std::string ZDecompressStr(const std::string& s) {
    std::vector<std::uint8_t> out;
    int n = 0;
    ZDecompress(s.data(), static_cast<int>(s.size()), out, n);
    return std::string(out.begin(), out.end());
}

} // namespace kx
