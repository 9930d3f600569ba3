/*
 * Routes the module's public calls to per-format routine tables, picked by a format number that
 * indexes a fixed array. Each entry point checks that number and its pointers, and returns
 * GBM_ERR_BAD_ARG before any format code runs. All stream I/O goes through one process-wide set of
 * hooks, held in a function-local static that starts as the stream-based defaults and that
 * gbm_io_setup replaces as a whole. Seek, ReadExact, WriteExact and TAheadReader use whichever
 * hooks are current when called. Error texts come from the shared codes first, then from each
 * format's own table.
 */
#include "imaging/codecs/Gbm.h"

#include "imaging/codecs/GbmFormats_p.h"
#include "platform/core/Stream.h"

#include <cctype>
#include <cstring>

namespace kx {

namespace gbmdetail {

namespace {

// The array's order gives the format numbers (0 BMP, 1 PCX, 2 Targa), and FormatCount must equal
// its length because every lookup trusts that count.
const TFormatRoutines* const Formats[] = {&BmpRoutines, &PcxRoutines, &TgaRoutines};
constexpr int FormatCount = 3;

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

// Lengths are compared first, so "BMP" never matches "BM"; after that each byte is compared
// without regard to case, so "bmp" matches "BMP".
bool SameWord(const char* a, std::size_t n, const char* b) {
    if (std::strlen(b) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// Splits options into words at spaces, tabs and commas and looks for a whole-word match, so
// "inv,invb" holds "invb" but "invbx" does not; a null options string holds nothing.
bool FindWord(const char* options, const char* word) {
    if (options == nullptr)
        return false;
    const char* p = options;
    while (*p) {
        while (*p && IsSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        // Separators at the end leave an empty word, which p > start skips, so an empty search
        // word never matches.
        if (p > start && SameWord(start, std::size_t(p - start), word))
            return true;
    }
    return false;
}

std::int64_t Seek(TStream* stream, std::int64_t offset, int origin) {
    return gbm_io().Seek(stream, offset, origin);
}

// A count of zero or less succeeds without calling the hook; otherwise a short read counts as
// failure.
bool ReadExact(TStream* stream, void* buffer, std::int64_t count) {
    return count <= 0 || gbm_io().Read(stream, buffer, count) == count;
}

bool WriteExact(TStream* stream, const void* buffer, std::int64_t count) {
    return count <= 0 || gbm_io().Write(stream, buffer, count) == count;
}

int TAheadReader::ReadSome() {
    return int(gbm_io().Read(FStream, FBuffer.data(), std::int64_t(FBuffer.size())));
}

// Any number outside 0..FormatCount-1 gives nullptr, which every caller turns into GBM_ERR_BAD_ARG
// or 0.
const TFormatRoutines* FormatAt(int format) {
    return format >= 0 && format < FormatCount ? Formats[format] : nullptr;
}

} // namespace gbmdetail

using namespace gbmdetail;

namespace {

// The static is built on the first call, so the hooks exist whenever any code first asks for them.
TGbmIoHooks& Hooks() {
    static TGbmIoHooks hooks = gbm_default_io();
    return hooks;
}

} // namespace

TGbmIoHooks gbm_default_io() {
    TGbmIoHooks h;
    h.Open = [](const std::string& name) -> TStream* {
        return new TFileStream(name, fmOpenRead | fmShareDenyWrite);
    };
    h.Create = [](const std::string& name) -> TStream* { return new TFileStream(name, fmCreate); };
    h.Close = [](TStream* stream) { delete stream; };
    h.Seek = [](TStream* stream, std::int64_t offset, int origin) {
        // Origins 0 and 1 map to the start and the current position; any other value counts from
        // the end.
        return stream->Seek(offset, origin == 0 ? soBeginning : (origin == 1 ? soCurrent : soEnd));
    };
    h.Read = [](TStream* stream, void* buffer, std::int64_t count) { return stream->Read(buffer, count); };
    h.Write = [](TStream* stream, const void* buffer, std::int64_t count) {
        return stream->Write(buffer, count);
    };
    return h;
}

void gbm_io_setup(const TGbmIoHooks& hooks) {
    // Replaces all six hooks at once, and every later stream call in every format goes through the
    // new set.
    Hooks() = hooks;
}

const TGbmIoHooks& gbm_io() {
    return Hooks();
}

TGbmErr gbm_init() {
    return GBM_ERR_OK;
}

TGbmErr gbm_deinit() {
    return GBM_ERR_OK;
}

int gbm_query_n_filetypes() {
    return FormatCount;
}

TGbmErr gbm_query_filetype(int format, TGbmFormatInfo* info) {
    const TFormatRoutines* f = FormatAt(format);
    if (f == nullptr || info == nullptr)
        return GBM_ERR_BAD_ARG;
    *info = f->Query();
    return GBM_ERR_OK;
}

// Takes the text after the last dot as the extension, so "photo.bmp" gives "bmp", which matches
// BMP's list and returns format 0; a name with no dot gives GBM_ERR_NOT_FOUND.
TGbmErr gbm_guess_filetype(const char* fileName, int* format) {
    if (fileName == nullptr || format == nullptr)
        return GBM_ERR_BAD_ARG;
    const std::string name(fileName);
    const std::size_t dot = name.rfind('.');
    std::string ext;
    if (dot != std::string::npos) {
        const std::size_t slash = name.find_first_of("/\\");
        // The extension counts only when the name has no slash or backslash, or its first one
        // comes before that dot; "dir.d/file" therefore has none.
        if (slash == std::string::npos || slash < dot)
            ext = name.substr(dot + 1);
    }
    if (ext.empty())
        return GBM_ERR_NOT_FOUND;
    for (int i = 0; i < FormatCount; ++i) {
        // Query builds its info anew on each call; the first format whose list holds the extension
        // wins.
        const std::string list = Formats[i]->Query().Extensions;
        if (FindWord(list.c_str(), ext.c_str())) {
            *format = i;
            return GBM_ERR_OK;
        }
    }
    return GBM_ERR_NOT_FOUND;
}

TGbmErr gbm_read_header(const char* fileName, TStream* stream, int format, TGbm* gbm, const char* options) {
    const TFormatRoutines* f = FormatAt(format);
    if (f == nullptr || stream == nullptr || gbm == nullptr)
        return GBM_ERR_BAD_ARG;
    // Formats always get a string for options, never null.
    return f->ReadHeader(fileName, stream, gbm, options ? options : "");
}

// A result of 0 marks a bad argument rather than a real bound.
std::int64_t gbm_max_pixels_per_byte(int format, const TGbm* gbm) {
    const TFormatRoutines* f = FormatAt(format);
    if (f == nullptr || gbm == nullptr)
        return 0;
    return f->MaxPixelsPerByte(gbm);
}

TGbmErr gbm_read_palette(TStream* stream, int format, TGbm* gbm, TGbmRgb* palette) {
    const TFormatRoutines* f = FormatAt(format);
    if (f == nullptr || stream == nullptr || gbm == nullptr || palette == nullptr)
        return GBM_ERR_BAD_ARG;
    return f->ReadPalette(stream, gbm, palette);
}

TGbmErr gbm_read_data(TStream* stream, int format, TGbm* gbm, std::uint8_t* data,
                      const TGbmProgress& progress, void* context) {
    const TFormatRoutines* f = FormatAt(format);
    if (f == nullptr || stream == nullptr || gbm == nullptr || data == nullptr)
        return GBM_ERR_BAD_ARG;
    return f->ReadData(stream, gbm, data, progress, context);
}

TGbmErr gbm_write(const char* fileName, TStream* stream, int format, const TGbm* gbm, const TGbmRgb* palette,
                  const std::uint8_t* data, const char* options, const TGbmProgress& progress,
                  void* context) {
    const TFormatRoutines* f = FormatAt(format);
    if (f == nullptr || stream == nullptr || gbm == nullptr || palette == nullptr || data == nullptr)
        return GBM_ERR_BAD_ARG;
    // Sizes are refused here, before any format writes a byte.
    if (gbm->w <= 0 || gbm->h <= 0)
        return GBM_ERR_BAD_SIZE;
    return f->Write(fileName, stream, gbm, palette, data, options ? options : "", progress, context);
}

// Shared codes are answered here. Any other code goes to each format's Err in turn; a format
// returns nullptr for codes that are not its own, so 301 gives BMP's "bit count not 1, 4, 8 or
// 24", and a code no format knows gives "general error".
std::string gbm_err(TGbmErr code) {
    switch (code) {
    case GBM_ERR_OK:
        return "ok";
    case GBM_ERR_MEM:
        return "out of memory";
    case GBM_ERR_NOT_SUPP:
        return "not supported";
    case GBM_ERR_BAD_OPTION:
        return "bad option(s)";
    case GBM_ERR_NOT_FOUND:
        return "not found";
    case GBM_ERR_BAD_MAGIC:
        return "bad magic number / signiture block";
    case GBM_ERR_BAD_SIZE:
        return "bad bitmap size";
    case GBM_ERR_READ:
        return "can't read file";
    case GBM_ERR_WRITE:
        return "can't write file";
    case GBM_ERR_BAD_ARG:
        return "bad argument to gbm function";
    case GBM_ERR_NO_PIXELS:
        return "no pixels";
    default:
        break;
    }
    for (const TFormatRoutines* f : Formats)
        if (const char* text = f->Err(code))
            return text;
    return "general error";
}

} // namespace kx
