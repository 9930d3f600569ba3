/*
 * Binds libtiff, libpng and libjpeg to the program's TStream and its error handling. For TIFF,
 * client procedures turn the library's reads, writes, seeks and mappings into stream calls, a tag
 * extender installed once per process registers the private ASCII tags, and messages are logged or
 * raised as ETiffError. For PNG, errors longjmp back with their text in a TPngIo, and allocations
 * and chunk sizes are capped by the allocation limit. For JPEG, an error manager longjmps to the
 * caller's jump buffer and records where the data ended, while source and destination managers
 * move data through 4096-byte buffers. TagNumbers is shared state: the extender reads it each time
 * a directory is set up.
 */
#include "imaging/CodecBindings_p.h"
#include "platform/core/AllocationBudget.h"

#include "imaging/ImagingError.h"
#include "imaging/TiffPageSizes.h"
#include "platform/core/Stream.h"

#include <QLoggingCategory>
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>

namespace kx {

namespace {
Q_LOGGING_CATEGORY(lcCodecs, "kx.imaging.codecs")
}

// Every library message goes out as a warning in one logging category, prefixed with the library's
// name.
void LogCodecMessage(const char* library, const std::string& text) {
    qCWarning(lcCodecs, "%s: %s", library, text.c_str());
}

// ---- TIFF ----

void RaiseTiffError(const std::string& text) {
    throw ETiffError("ETiffError " + text);
}

namespace {

// Default tag numbers count up from 40000 by index, so index 3 is tag 40003.
std::array<std::uint32_t, CustomTiffTagCount> TagNumbers = [] {
    std::array<std::uint32_t, CustomTiffTagCount> tags{};
    for (int i = 0; i < CustomTiffTagCount; ++i)
        tags[std::size_t(i)] = std::uint32_t(40000 + i);
    return tags;
}();

// Paired with TagNumbers by index.
const char* const TagNames[CustomTiffTagCount] = {
    "UserTag1",  "UserTag2",  "UserTag3",  "UserTag4",  "UserTag5",  "UserTag6",  "UserTag7",
    "UserTag8",  "UserTag9",  "UserTag10", "UserTag11", "UserTag12", "UserTag13", "UserTag14",
    "UserTag15", "UserTag16", "UserTag17", "UserTag18", "UserTag19", "UserTag20"};

// The extender that was set before ours, called after ours so its tags are still registered.
TIFFExtendProc PreviousExtender = nullptr;

// Describes the private tags to every directory the library sets up: variable-length ASCII,
// kept by the library as custom values, changeable after being set.
void TagExtender(TIFF* tiff) {
    TIFFFieldInfo info[CustomTiffTagCount];
    for (int i = 0; i < CustomTiffTagCount; ++i)
        info[i] = TIFFFieldInfo{
            TagNumbers[std::size_t(i)],    TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
            const_cast<char*>(TagNames[i])};
    // Uses TagNumbers as they are now, so SetTiffTagValues affects only directories set up after
    // it.
    TIFFMergeFieldInfo(tiff, info, CustomTiffTagCount);
    if (PreviousExtender)
        PreviousExtender(tiff);
}

// Handles the messages of handles opened with the options below. Text past 511 characters is cut
// off. Returning 1 tells libtiff the message was handled, so the global handler is not called as
// well.
int TiffErrorHandler(TIFF*, void*, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    LogCodecMessage("libtiff", std::string(module ? module : "") + ": " + text);
    return 1;
}

// Catches messages that arise outside any handle opened with our options.
void GlobalTiffHandler(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    LogCodecMessage("libtiff", std::string(module ? module : "") + ": " + text);
}

void InstallTiffExtensions() {
    static std::once_flag once;
    // A second installation would store TagExtender as its own predecessor, and each call would
    // then recurse without end.
    std::call_once(once, [] {
        PreviousExtender = TIFFSetTagExtender(TagExtender);
        TIFFSetErrorHandler(GlobalTiffHandler);
        TIFFSetWarningHandler(GlobalTiffHandler);
    });
}

// The client procedures: the handle is the stream. Nothing may leave them as an exception.
tsize_t TiffRead(thandle_t h, tdata_t buffer, tsize_t size) {
    // A thrown stream error becomes -1, which libtiff takes as a failed read.
    try {
        return tsize_t(static_cast<TStream*>(h)->Read(buffer, size));
    } catch (...) {
        return -1;
    }
}

tsize_t TiffWrite(thandle_t h, tdata_t buffer, tsize_t size) {
    try {
        return tsize_t(static_cast<TStream*>(h)->Write(buffer, size));
    } catch (...) {
        return -1;
    }
}

toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    try {
        TStream* s = static_cast<TStream*>(h);
        // SEEK_SET and any unknown whence count from the beginning.
        const TSeekOrigin origin = whence == SEEK_CUR ? soCurrent : whence == SEEK_END ? soEnd : soBeginning;
        // A TIFF offset beyond the signed range is no place in any stream.
        if (origin == soBeginning && offset > toff_t(INT64_MAX))
            return toff_t(-1);
        const std::int64_t at = s->Seek(std::int64_t(offset), origin);
        // A negative position is reported as toff_t(-1), libtiff's failure value.
        return at < 0 ? toff_t(-1) : toff_t(at);
    } catch (...) {
        return toff_t(-1);
    }
}

// The stream belongs to the caller and stays open after the handle closes.
int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t h) {
    // A size that cannot be read counts as an empty file.
    try {
        return toff_t(static_cast<TStream*>(h)->Size());
    } catch (...) {
        return 0;
    }
}

// Reading maps the data: a memory stream's block as it is, a file's pages through mmap. (libtiff
// also reads uncompressed tiles far more reliably from mapped data.)
int TiffMap(thandle_t h, tdata_t* base, toff_t* size) {
    try {
        TStream* s = static_cast<TStream*>(h);
        if (auto* memory = dynamic_cast<TMemoryStream*>(s)) {
            // An empty stream is not mapped (returns 0), and libtiff then reads it through
            // TiffRead.
            if (memory->Size() <= 0)
                return 0;
            *base = memory->Memory();
            *size = toff_t(memory->Size());
            return 1;
        }
        if (auto* file = dynamic_cast<TFileStream*>(s)) {
            const std::int64_t length = file->Size();
            if (length <= 0)
                return 0;
            // Maps the whole file, read-only and private, from offset 0. If mapping fails, 0 is
            // returned and reading goes through TiffRead instead.
            void* p = mmap(nullptr, std::size_t(length), PROT_READ, MAP_PRIVATE, file->Handle(), 0);
            if (p == MAP_FAILED)
                return 0;
            *base = p;
            *size = toff_t(length);
            return 1;
        }
    } catch (...) {
    }
    return 0;
}

void TiffUnmap(thandle_t h, tdata_t base, toff_t size) {
    // Only file mappings came from mmap. A memory stream's block belongs to the stream and is left
    // alone.
    if (dynamic_cast<TFileStream*>(static_cast<TStream*>(h)) != nullptr)
        munmap(base, std::size_t(size));
}

} // namespace

void SetTiffTagValues(const std::array<std::uint32_t, CustomTiffTagCount>& tags) {
    // Takes effect for directories the library sets up from now on. Handles already open keep the
    // tags they registered.
    TagNumbers = tags;
}

std::uint32_t CustomTiffTagNumber(int index) {
    // index must lie in 0 to CustomTiffTagCount - 1.
    return TagNumbers[std::size_t(index)];
}

TTiffFile::TTiffFile(TStream& stream, TTiffOpenMode mode) {
    // Installed before opening, because the library sets up the first directory, and with it the
    // custom tags, while it opens.
    InstallTiffExtensions();
    // Freed however the opening ends, a refused page included.
    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> owned(TIFFOpenOptionsAlloc(),
                                                                                 &TIFFOpenOptionsFree);
    TIFFOpenOptions* options = owned.get();
    // No single allocation of the library beyond the allocation limit (strips and tiles of a
    // damaged file).
    TIFFOpenOptionsSetMaxSingleMemAlloc(options,
                                        tmsize_t(std::min<std::uint64_t>(AllocationLimit(), INT64_MAX)));
    // These handlers route this handle's errors and warnings through TiffErrorHandler instead of
    // the global handler.
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffErrorHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffErrorHandler, nullptr);
    // The TIFF starts at the stream's start: every offset in it counts from there.
    stream.SetPosition(0);
    // The library reads the first page's directory as it opens the file.
    if (mode == omRead)
        RefuseTiffPagesWithoutPixels(stream, 1, 1);
    // Any mode other than omRead or omWrite opens for appending.
    const char* modeText = mode == omRead ? "r" : mode == omWrite ? "w" : "a";
    // The stream's address is the client data that every procedure casts back, so the stream must
    // outlive the handle.
    FTiff = TIFFClientOpenExt("", modeText, &stream, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                              TiffMap, TiffUnmap, options);
    // The library has already logged the cause through TiffErrorHandler.
    if (FTiff == nullptr)
        RaiseTiffError("TIFFOpen");
}

TTiffFile::~TTiffFile() {
    // Also calls TiffUnmap and TiffClose, but the stream itself is left open.
    TIFFClose(FTiff);
}

TStream& TiffStream(TIFF* tiff) {
    return *static_cast<TStream*>(TIFFClientdata(tiff));
}

// Returns 0 when the first directory cannot be read. Afterwards the current directory is the last
// page, so callers must set the directory they want.
int TiffImageCount(TIFF* tiff) {
    if (!TIFFSetDirectory(tiff, 0))
        return 0;
    // A page without pixels is refused at its directory, before the library reads it.
    RefuseTiffPagesWithoutPixels(TiffStream(tiff), 2, INT_MAX);
    // Directory 0 was read above and counts as the first page.
    int count = 1;
    // A directory that is named but cannot be read is damage, not the end of the file: counting
    // only the pages before it would let a cut-off fax pass for a shorter one.
    while (!TIFFLastDirectory(tiff)) {
        if (!TIFFReadDirectory(tiff))
            RaiseTiffError("TIFFReadDirectory: page " + std::to_string(count + 1) + " cannot be read");
        ++count;
    }
    return count;
}

// Short tags go through the variadic call as an int truncated to 16 bits, so 70000 becomes 4464. A
// tag the handle doesn't know leaves ok at 0 and raises an error.
void TIFFSetIntField(TIFF* tiff, std::uint32_t tag, std::uint32_t value) {
    const TIFFField* field = TIFFFieldWithTag(tiff, tag);
    int ok = 0;
    if (field != nullptr) {
        switch (TIFFFieldDataType(field)) {
        case TIFF_SHORT:
        case TIFF_SSHORT:
            ok = TIFFSetField(tiff, tag, int(std::uint16_t(value)));
            break;
        default:
            ok = TIFFSetField(tiff, tag, value);
            break;
        }
    }
    if (!ok)
        RaiseTiffError("TIFFSetIntField: Tag = " + std::to_string(tag));
}

void TIFFSetFloatField(TIFF* tiff, std::uint32_t tag, double value) {
    // The value travels as a double, the type libtiff reads for floating-point tags.
    if (!TIFFSetField(tiff, tag, value))
        RaiseTiffError("TIFFSetFloatField: Tag = " + std::to_string(tag));
}

void TIFFSetPCharField(TIFF* tiff, std::uint32_t tag, const std::string& value) {
    if (!TIFFSetField(tiff, tag, value.c_str()))
        RaiseTiffError("TIFFSetField: Tag = " + std::to_string(tag));
}

void TIFFSetColorMap(TIFF* tiff, const std::uint16_t* red, const std::uint16_t* green,
                     const std::uint16_t* blue) {
    if (!TIFFSetField(tiff, TIFFTAG_COLORMAP, red, green, blue))
        RaiseTiffError("TIFFSetColormap");
}

void TIFFVSetIntField(TIFF* tiff, std::uint32_t tag, int value) {
    // Failures are ignored here, unlike TIFFSetIntField.
    TIFFSetField(tiff, tag, value);
}

std::string TIFFGetStringField(TIFF* tiff, std::uint32_t tag) {
    const char* value = nullptr;
    // An absent tag or a null value gives an empty string.
    if (TIFFGetField(tiff, tag, &value) && value != nullptr)
        return value;
    return {};
}

// ---- PNG ----

void PngErrorFn(png_structp png, png_const_charp message) {
    // Copies the message (cut to the buffer) into the TPngIo, then jumps back to the caller's
    // setjmp, because libpng's error function must not return. Without a TPngIo there is no jump
    // target, so the process aborts.
    auto* io = static_cast<TPngIo*>(png_get_error_ptr(png));
    if (io != nullptr) {
        std::snprintf(io->Message, sizeof io->Message, "%s", message ? message : "");
        png_longjmp(png, 1);
    }
    std::abort(); // without our context there is no place to return to
}

void PngWarningFn(png_structp, png_const_charp message) {
    // IgnorePNGWarnings silences every libpng warning.
    if (!IgnorePNGWarnings)
        LogCodecMessage("libpng", message ? message : "");
}

void PngReadFn(png_structp png, png_bytep data, png_size_t length) {
    auto* io = static_cast<TPngIo*>(png_get_io_ptr(png));
    bool ok = false;
    try {
        // A short read is a failure, the same as an exception. png_error does not return.
        ok = io->Stream->Read(data, std::int64_t(length)) == std::int64_t(length);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        png_error(png, "Read Error");
}

void PngWriteFn(png_structp png, png_bytep data, png_size_t length) {
    auto* io = static_cast<TPngIo*>(png_get_io_ptr(png));
    bool ok = false;
    try {
        ok = io->Stream->Write(data, std::int64_t(length)) == std::int64_t(length);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        png_error(png, "Write Error");
}

// Nothing to flush here, since PngWriteFn hands each block straight to the stream.
void PngFlushFn(png_structp) {}

namespace {

png_voidp PngMalloc(png_structp png, png_alloc_size_t size) {
    // Refusing a block makes libpng raise its out-of-memory error. The largest refused size is
    // kept in the TPngIo so the caller can report it.
    if (!FitsAllocationLimit(size)) {
        if (auto* io = static_cast<TPngIo*>(png_get_mem_ptr(png)))
            io->RefusedBytes = std::max<std::uint64_t>(io->RefusedBytes, size);
        return nullptr;
    }
    return std::malloc(size);
}

void PngFree(png_structp, png_voidp block) {
    std::free(block);
}

// The ancillary chunks libpng knows that no image class reads: skipped as unknown chunks are,
// without a buffer for their data. Each name is followed by its zero byte.
constexpr char UnreadPngChunks[] =
    "cHRM\0eXIf\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sBIT\0sCAL\0sPLT\0sTER\0tEXt\0tIME\0zTXt";
// Each name is four letters plus a zero byte, and the literal's own terminating zero completes the
// last one. That gives 14 names in 70 bytes, so the count is 70 / 5 = 14.
constexpr int UnreadPngChunkCount = int(sizeof UnreadPngChunks / 5);
static_assert(sizeof UnreadPngChunks % 5 == 0);

} // namespace

png_structp CreatePngReadStruct(TPngIo& io) {
    // The same TPngIo serves as error pointer and memory pointer, which lets PngErrorFn and
    // PngMalloc both reach it.
    return png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &io, PngErrorFn, PngWarningFn, &io, PngMalloc,
                                    PngFree);
}

void LimitPngReading(png_structp png, std::int64_t dataBytes) {
    // Width and height are allowed up to the PNG format's maximum, so only the chunk limit below
    // bounds sizes.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // A chunk cannot be longer than the data that holds it. For a 1000-byte file with a larger
    // allocation limit, chunks are capped at 1000 bytes, and at least 1 byte is always allowed.
    const std::uint64_t chunkMax = std::min<std::uint64_t>(
        std::uint64_t(std::max<std::int64_t>(dataBytes, 1)), std::max<std::uint64_t>(AllocationLimit(), 1));
    png_set_chunk_malloc_max(png, png_alloc_size_t(chunkMax));
    // The listed chunks are never kept, so libpng does not buffer their data.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER,
                                reinterpret_cast<png_const_bytep>(UnreadPngChunks), UnreadPngChunkCount);
}

// ---- JPEG ----

namespace {

void JpegErrorExit(j_common_ptr info) {
    // The formatted text goes into err->Message before the jump, for the caller to report.
    auto* err = reinterpret_cast<TJpegErrorManager*>(info->err);
    (*info->err->format_message)(info, err->Message);
    // A frame without pixels is named as every reader names it.
    if (info->err->msg_code == JERR_EMPTY_IMAGE && info->is_decompressor) {
        const auto* d = reinterpret_cast<j_decompress_ptr>(info);
        const std::string reason = NoPixelsReason(d->image_width, d->image_height);
        if (!reason.empty())
            std::snprintf(err->Message, sizeof err->Message, "%s", reason.c_str());
    }
    // Jumps to the caller's setjmp, because libjpeg's error_exit must not return.
    std::longjmp(err->Jump, 1);
}

void JpegOutputMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    LogCodecMessage("libjpeg", text);
}

// The library's own message routine: counts warnings and passes messages on to output_message.
void StandardEmitMessage(j_common_ptr info, int level) {
    // Captures the library's default emit_message once, through a temporary manager, so
    // JpegEmitMessage can hand on to it.
    static const auto standard = [] {
        jpeg_error_mgr manager;
        return jpeg_std_error(&manager)->emit_message;
    }();
    standard(info, level);
}

void JpegEmitMessage(j_common_ptr info, int level) {
    auto* err = reinterpret_cast<TJpegErrorManager*>(info->err);
    const int code = info->err->msg_code;
    // A warning (level below 0) about a premature end or an unexpected marker records the iMCU row
    // where good data ends. Only the first such row is kept, since DataEndBand starts below 0. A
    // restart marker met as a marker is normal and is not taken as the end.
    if (level < 0 && err->DataEndBand < 0 && info->is_decompressor &&
        (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        auto* d = reinterpret_cast<j_decompress_ptr>(info);
        const bool restart = d->unread_marker >= JPEG_RST0 && d->unread_marker <= JPEG_RST0 + 7;
        if (code == JWRN_JPEG_EOF || !restart)
            err->DataEndBand = int(d->input_iMCU_row);
    }
    StandardEmitMessage(info, level);
}

void InitErrorManager(TJpegErrorManager& error) {
    // jpeg_std_error fills in every default first, so the three overrides must come after it.
    jpeg_std_error(&error.Pub);
    error.Pub.error_exit = JpegErrorExit;
    error.Pub.output_message = JpegOutputMessage;
    error.Pub.emit_message = JpegEmitMessage;
}

constexpr std::size_t JpegBufferSize = 4096;

// Pub comes first, so info->src can be cast back to the whole struct.
struct TStreamSource {
    jpeg_source_mgr Pub;
    TStream* Stream;
    JOCTET* Buffer;
    bool StartOfFile;
};

void SourceInit(j_decompress_ptr info) {
    reinterpret_cast<TStreamSource*>(info->src)->StartOfFile = true;
}

boolean SourceFill(j_decompress_ptr info) {
    auto* src = reinterpret_cast<TStreamSource*>(info->src);
    std::int64_t count = -1;
    try {
        // A thrown read error becomes -1 and ends decoding with JERR_FILE_READ.
        count = src->Stream->Read(src->Buffer, JpegBufferSize);
    } catch (...) {
        count = -1;
    }
    if (count < 0)
        ERREXIT(info, JERR_FILE_READ);
    if (count == 0) {
        // No bytes at all at the start means there is no JPEG; an empty stream later means a
        // truncated one.
        if (src->StartOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        // The warning lets JpegEmitMessage record where the data stopped.
        WARNMS(info, JWRN_JPEG_EOF);
        // A fake end-of-image marker ends a truncated file.
        src->Buffer[0] = JOCTET(0xFF);
        src->Buffer[1] = JOCTET(JPEG_EOI);
        count = 2;
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = std::size_t(count);
    src->StartOfFile = false;
    return TRUE;
}

void SourceSkip(j_decompress_ptr info, long count) {
    auto* src = reinterpret_cast<TStreamSource*>(info->src);
    if (count <= 0)
        return;
    // Each refill yields at least 2 bytes (a fake EOI at the end of the stream), so the loop
    // always moves forward.
    while (count > long(src->Pub.bytes_in_buffer)) {
        count -= long(src->Pub.bytes_in_buffer);
        SourceFill(info);
    }
    src->Pub.next_input_byte += count;
    src->Pub.bytes_in_buffer -= std::size_t(count);
}

void SourceTerm(j_decompress_ptr) {}

struct TStreamDest {
    jpeg_destination_mgr Pub;
    TStream* Stream;
    JOCTET* Buffer;
};

bool WriteAll(TStream* stream, const void* data, std::size_t count) {
    try {
        return stream->Write(data, std::int64_t(count)) == std::int64_t(count);
    } catch (...) {
        return false;
    }
}

void DestInit(j_compress_ptr info) {
    auto* dest = reinterpret_cast<TStreamDest*>(info->dest);
    dest->Pub.next_output_byte = dest->Buffer;
    dest->Pub.free_in_buffer = JpegBufferSize;
}

// The library calls this only when the buffer is full, so the whole buffer is written.
boolean DestEmpty(j_compress_ptr info) {
    auto* dest = reinterpret_cast<TStreamDest*>(info->dest);
    if (!WriteAll(dest->Stream, dest->Buffer, JpegBufferSize))
        ERREXIT(info, JERR_FILE_WRITE);
    dest->Pub.next_output_byte = dest->Buffer;
    dest->Pub.free_in_buffer = JpegBufferSize;
    return TRUE;
}

void DestTerm(j_compress_ptr info) {
    auto* dest = reinterpret_cast<TStreamDest*>(info->dest);
    // The part of the buffer not yet written, flushed once compression finishes.
    const std::size_t count = JpegBufferSize - dest->Pub.free_in_buffer;
    if (count > 0 && !WriteAll(dest->Stream, dest->Buffer, count))
        ERREXIT(info, JERR_FILE_WRITE);
}

} // namespace

TJpegDecompress::TJpegDecompress() {
    // err must be set before jpeg_create_*, which reports its own errors through it.
    std::memset(&Info, 0, sizeof Info);
    InitErrorManager(Error);
    Info.err = &Error.Pub;
    jpeg_create_decompress(&Info);
}

TJpegDecompress::~TJpegDecompress() {
    jpeg_destroy_decompress(&Info);
}

TJpegCompress::TJpegCompress() {
    std::memset(&Info, 0, sizeof Info);
    InitErrorManager(Error);
    Info.err = &Error.Pub;
    jpeg_create_compress(&Info);
}

TJpegCompress::~TJpegCompress() {
    jpeg_destroy_compress(&Info);
}

void jpeg_stream_src(j_decompress_ptr info, TStream& stream) {
    // Comes from the permanent pool, so jpeg_destroy frees it. The stream must outlive the
    // decompressor.
    auto* src = static_cast<TStreamSource*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(TStreamSource)));
    src->Buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, JpegBufferSize));
    src->Stream = &stream;
    src->StartOfFile = true;
    src->Pub.init_source = SourceInit;
    src->Pub.fill_input_buffer = SourceFill;
    src->Pub.skip_input_data = SourceSkip;
    src->Pub.resync_to_restart = jpeg_resync_to_restart;
    src->Pub.term_source = SourceTerm;
    src->Pub.bytes_in_buffer = 0;
    src->Pub.next_input_byte = nullptr;
    info->src = &src->Pub;
}

void jpeg_stream_dest(j_compress_ptr info, TStream& stream) {
    auto* dest = static_cast<TStreamDest*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info),
                                                                     JPOOL_PERMANENT, sizeof(TStreamDest)));
    dest->Buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, JpegBufferSize));
    dest->Stream = &stream;
    dest->Pub.init_destination = DestInit;
    dest->Pub.empty_output_buffer = DestEmpty;
    dest->Pub.term_destination = DestTerm;
    info->dest = &dest->Pub;
}

// The output dimensions and components are valid only after jpeg_start_decompress or
// jpeg_calc_output_dimensions.
void jpeg_get_info(j_decompress_ptr info, int& width, int& height, int& components, int& densityUnit,
                   int& xDensity, int& yDensity, J_COLOR_SPACE& colorSpace) {
    width = int(info->output_width);
    height = int(info->output_height);
    components = info->output_components;
    densityUnit = info->density_unit;
    xDensity = info->X_density;
    yDensity = info->Y_density;
    colorSpace = info->jpeg_color_space;
}

void jpeg_set_info(j_compress_ptr info, int width, int height, int components, int densityUnit, int xDensity,
                   int yDensity, J_COLOR_SPACE colorSpace, int quality, bool progressive, bool optimize) {
    info->image_width = JDIMENSION(width);
    info->image_height = JDIMENSION(height);
    info->input_components = components;
    info->in_color_space = colorSpace;
    // jpeg_set_defaults needs in_color_space and resets density and quality, so the colour space
    // goes before it and density and quality after. The TRUE in jpeg_set_quality keeps
    // quantization values within baseline's 8 bits.
    jpeg_set_defaults(info);
    info->density_unit = UINT8(densityUnit);
    info->X_density = UINT16(xDensity);
    info->Y_density = UINT16(yDensity);
    jpeg_set_quality(info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(info);
    info->optimize_coding = optimize ? TRUE : FALSE;
}

} // namespace kx
