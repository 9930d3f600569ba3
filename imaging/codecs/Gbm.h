// The bitmap codec module: BMP, PCX and Targa behind one table-driven interface. A format is
// chosen by a file name's extension; each format has a header reader, a palette reader, a pixel
// reader, a writer and its own error texts. Pixels are exchanged in the DIB layout (rows
// bottom-up, each padded to four bytes; 1, 4 and 8 bits are palette indexes packed most
// significant bits first; 24 bits are blue, green, red), so that the codecs read straight into
// and write straight from an image's pixel memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class TStream;

// Error codes of the module; the formats add their own (BMP 300-304, PCX 700-703, Targa 400-402).
using TGbmErr = int;
constexpr TGbmErr GBM_ERR_OK = 0;
constexpr TGbmErr GBM_ERR_MEM = 1;
constexpr TGbmErr GBM_ERR_NOT_SUPP = 2;
constexpr TGbmErr GBM_ERR_BAD_OPTION = 3;
constexpr TGbmErr GBM_ERR_NOT_FOUND = 4;
constexpr TGbmErr GBM_ERR_BAD_MAGIC = 5;
constexpr TGbmErr GBM_ERR_BAD_SIZE = 6;
constexpr TGbmErr GBM_ERR_READ = 7;
constexpr TGbmErr GBM_ERR_WRITE = 8;
constexpr TGbmErr GBM_ERR_BAD_ARG = 9;
// The header gives a width or a height of 0 (kept in w and h): a picture without pixels.
constexpr TGbmErr GBM_ERR_NO_PIXELS = 10;

constexpr TGbmErr GBM_ERR_BMP_PLANES = 300;
constexpr TGbmErr GBM_ERR_BMP_BITCOUNT = 301;
constexpr TGbmErr GBM_ERR_BMP_CBFIX = 302;
constexpr TGbmErr GBM_ERR_BMP_COMP = 303;
constexpr TGbmErr GBM_ERR_BMP_OFFSET = 304;
// Run-length data that ends inside a run or before the last row.
constexpr TGbmErr GBM_ERR_BMP_RLE = 305;
constexpr TGbmErr GBM_ERR_PCX_BAD_VERSION = 700;
constexpr TGbmErr GBM_ERR_PCX_BAD_ENCMODE = 701;
constexpr TGbmErr GBM_ERR_PCX_BAD_BITS = 702;
constexpr TGbmErr GBM_ERR_PCX_BAD_TRAILER = 703;
constexpr TGbmErr GBM_ERR_TGA_BAD_BPP = 400;
constexpr TGbmErr GBM_ERR_TGA_BAD_TYPE = 401;
constexpr TGbmErr GBM_ERR_TGA_BAD_PAL = 402;

// The image header exchanged with the codecs. The header reader leaves format details in the
// private area for the pixel reader.
struct TGbm {
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t bpp = 0; // 1, 4, 8 or 24
    std::uint8_t priv[2000] = {};
};

struct TGbmRgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// Bytes of one row in the exchanged layout.
inline std::int64_t GbmRowBytes(std::int64_t width, int bpp) {
    return (width * bpp + 31) / 32 * 4;
}

// Read/write flags of a format, per bit count.
constexpr int GBM_FT_R1 = 0x0001, GBM_FT_R4 = 0x0002, GBM_FT_R8 = 0x0004, GBM_FT_R24 = 0x0008;
constexpr int GBM_FT_W1 = 0x0100, GBM_FT_W4 = 0x0200, GBM_FT_W8 = 0x0400, GBM_FT_W24 = 0x0800;

struct TGbmFormatInfo {
    std::string ShortName;
    std::string LongName;
    std::string Extensions; // blank-separated, upper case
    int Flags = 0;
};

// Progress of a pixel reader or writer: a whole percentage, reported only when it changes.
using TGbmProgress = std::function<void(int percent, void* context)>;

// The six I/O hooks through which the codecs reach their streams. Open and create make a file
// stream (create truncates); the others work on any stream.
struct TGbmIoHooks {
    std::function<TStream*(const std::string& fileName)> Open;
    std::function<TStream*(const std::string& fileName)> Create;
    std::function<void(TStream* stream)> Close;
    // origin: 0 start, 1 current, 2 end; the new position or -1.
    std::function<std::int64_t(TStream* stream, std::int64_t offset, int origin)> Seek;
    std::function<std::int64_t(TStream* stream, void* buffer, std::int64_t count)> Read;
    std::function<std::int64_t(TStream* stream, const void* buffer, std::int64_t count)> Write;
};

// The stream-based defaults.
TGbmIoHooks gbm_default_io();
// Replaces all six hooks (the module's I/O is process-wide).
void gbm_io_setup(const TGbmIoHooks& hooks);
const TGbmIoHooks& gbm_io();

TGbmErr gbm_init();
TGbmErr gbm_deinit();
int gbm_query_n_filetypes();
TGbmErr gbm_query_filetype(int format, TGbmFormatInfo* info);
// The format whose extension list holds the name's extension (whole words, any case).
TGbmErr gbm_guess_filetype(const char* fileName, int* format);
TGbmErr gbm_read_header(const char* fileName, TStream* stream, int format, TGbm* gbm, const char* options);
TGbmErr gbm_read_palette(TStream* stream, int format, TGbm* gbm, TGbmRgb* palette);
// data holds h rows of GbmRowBytes(w, bpp) bytes.
TGbmErr gbm_read_data(TStream* stream, int format, TGbm* gbm, std::uint8_t* data,
                      const TGbmProgress& progress, void* context);
TGbmErr gbm_write(const char* fileName, TStream* stream, int format, const TGbm* gbm, const TGbmRgb* palette,
                  const std::uint8_t* data, const char* options, const TGbmProgress& progress, void* context);
// The text of an error code.
std::string gbm_err(TGbmErr code);
// The most pixels one byte of pixel data can describe in the image whose header was read (a
// header can claim any size; the data that follows cannot hold more); 0 for a bad argument.
std::int64_t gbm_max_pixels_per_byte(int format, const TGbm* gbm);

} // namespace kx
