// The glue between the image classes and the codec libraries (libtiff, libpng, libjpeg): each
// library reads and writes through our streams, its errors come back as results or as our
// exceptions, and its warnings go to the log (an unattended server never waits on a message box).
//
// libpng and libjpeg report fatal errors through callbacks that must not return; they leave the C
// code with longjmp to a point that the image class set up, never with a C++ exception, and the
// image class then raises its own exception with the library's message.
#pragma once

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace kx {

class TStream;

// Writes a codec library's warning (or error text) to the log.
void LogCodecMessage(const char* library, const std::string& text);

// ---- TIFF ----

enum TTiffOpenMode { omRead, omWrite, omAppend };

// Raises ETiffError "ETiffError " + text.
[[noreturn]] void RaiseTiffError(const std::string& text);

// The numbers of the twenty private ASCII tags (40000 to 40019 unless replaced). Replacing them
// applies to TIFFs opened afterwards.
constexpr int CustomTiffTagCount = 20;
void SetTiffTagValues(const std::array<std::uint32_t, CustomTiffTagCount>& tags);
std::uint32_t CustomTiffTagNumber(int index); // index 0..19

// An open TIFF over a stream, closed with the object. The stream must outlive it. Opening
// installs the private-tag extension first; a failure raises ETiffError "TIFFOpen".
class TTiffFile {
public:
    TTiffFile(TStream& stream, TTiffOpenMode mode);
    ~TTiffFile();
    TTiffFile(const TTiffFile&) = delete;
    TTiffFile& operator=(const TTiffFile&) = delete;

    TIFF* Handle() const { return FTiff; }
    operator TIFF*() const { return FTiff; }

private:
    TIFF* FTiff = nullptr;
};

// The stream a TIFF opened by TTiffFile reads.
TStream& TiffStream(TIFF* tiff);

// The number of directories. A further directory that is named but cannot be read (cut off,
// damaged, or a loop of directories) raises ETiffError.
int TiffImageCount(TIFF* tiff);

// Field setters that raise ETiffError when the library refuses the value: "TIFFSetIntField: Tag = N",
// "TIFFSetFloatField: Tag = N", "TIFFSetField: Tag = N" and "TIFFSetColormap".
void TIFFSetIntField(TIFF* tiff, std::uint32_t tag, std::uint32_t value);
void TIFFSetFloatField(TIFF* tiff, std::uint32_t tag, double value);
void TIFFSetPCharField(TIFF* tiff, std::uint32_t tag, const std::string& value);
void TIFFSetColorMap(TIFF* tiff, const std::uint16_t* red, const std::uint16_t* green,
                     const std::uint16_t* blue);
// Sets a pseudo-tag (a coder setting) without checking the result.
void TIFFVSetIntField(TIFF* tiff, std::uint32_t tag, int value);
// A text field, or empty when the directory has none.
std::string TIFFGetStringField(TIFF* tiff, std::uint32_t tag);

// ---- PNG ----

// When set, libpng's warnings are dropped instead of logged.
inline bool IgnorePNGWarnings = false;

// What the libpng callbacks share with the code that drives the library. The driving code sets
// up the jump point with setjmp(png_jmpbuf(png)); on a library error the message is kept here,
// and a buffer of the library's that the allocation limit refused is noted in RefusedBytes.
struct TPngIo {
    TStream* Stream = nullptr;
    char Message[256] = {};
    std::uint64_t RefusedBytes = 0;
};
// Error and warning callbacks for png_create_read_struct / png_create_write_struct (the error
// pointer is the TPngIo).
void PngErrorFn(png_structp png, png_const_charp message);
void PngWarningFn(png_structp png, png_const_charp message);
// A read structure whose every buffer counts against the allocation limit: libpng's own
// allocations (rows, chunks, inflate state) go through a routine that refuses any single one
// beyond it, as if the memory had run out. The io is error, memory and stream pointer; nullptr
// when the structure cannot be made.
png_structp CreatePngReadStruct(TPngIo& io);
// Limits for reading the file that follows, of dataBytes bytes: no chunk is read into a buffer
// larger than the data that is left (a header may claim any length), the ancillary chunks that
// an image class never looks at (text, suggested palettes, calibrations, profiles, times) are
// skipped unread, and the image's size is left to the allocation limit instead of libpng's own
// caps on width and height.
void LimitPngReading(png_structp png, std::int64_t dataBytes);
// Stream callbacks for png_set_read_fn / png_set_write_fn (the io pointer is the TPngIo). A short
// read, or a write that the stream does not take whole, is a libpng error.
void PngReadFn(png_structp png, png_bytep data, png_size_t length);
void PngWriteFn(png_structp png, png_bytep data, png_size_t length);
void PngFlushFn(png_structp png);

// ---- JPEG ----

// The error manager of our JPEG objects: the library's standard routines, except that a fatal
// error jumps back to Jump with the formatted message in Message, and warnings are counted and
// logged. A decompression also notes where its compressed data ran out (the file ended, or a
// marker other than a restart marker came in the middle of the data, after which the library
// makes up the rest of the image): DataEndBand is the band of rows (the library's iMCU row) it
// was reading then, -1 while the data lasts.
struct TJpegErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX] = {};
    int DataEndBand = -1;
};

// A decompression / compression object with its error manager, destroyed with the object. The
// driving code calls setjmp(Error.Jump) before its first library call.
struct TJpegDecompress {
    TJpegDecompress();
    ~TJpegDecompress();
    TJpegDecompress(const TJpegDecompress&) = delete;
    TJpegDecompress& operator=(const TJpegDecompress&) = delete;
    TJpegErrorManager Error;
    jpeg_decompress_struct Info;
};
struct TJpegCompress {
    TJpegCompress();
    ~TJpegCompress();
    TJpegCompress(const TJpegCompress&) = delete;
    TJpegCompress& operator=(const TJpegCompress&) = delete;
    TJpegErrorManager Error;
    jpeg_compress_struct Info;
};

// The library's file source and destination with the file replaced by a stream: 4,096-byte
// buffers, the source refilled by stream reads (a premature end gives the library's end-of-image
// marker and a warning), the destination writing full buffers and the rest at the end. A short
// write is the library's write error. The managers live in the object's pool.
void jpeg_stream_src(j_decompress_ptr info, TStream& stream);
void jpeg_stream_dest(j_compress_ptr info, TStream& stream);

// Image size, output components, density unit and densities and the file's colour space.
void jpeg_get_info(j_decompress_ptr info, int& width, int& height, int& components, int& densityUnit,
                   int& xDensity, int& yDensity, J_COLOR_SPACE& colorSpace);
// Size, input components and colour space; the library's defaults; density; quality with
// baseline-compatible tables; progressive mode; optimised coding.
void jpeg_set_info(j_compress_ptr info, int width, int height, int components, int densityUnit, int xDensity,
                   int yDensity, J_COLOR_SPACE colorSpace, int quality, bool progressive, bool optimize);

} // namespace kx
