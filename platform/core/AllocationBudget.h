// One limit for every buffer whose size comes from a file (or from a stream, a network reply or
// any other data the program does not control): a header that claims a huge image, a length
// field, a whole file read into memory. Each such size goes through CheckAllocation (or the
// image form, CheckImageAllocation) before the buffer is made, so that a damaged or hostile file
// fails its job with one error instead of exhausting the machine.
//
// The limit is per buffer and process-wide: 1 GiB unless the environment variable
// KESTRELIX_ALLOCATION_LIMIT gives another number of bytes at start, or SetAllocationLimit
// changes it (tests and fuzz targets lower it). Sizes that a file contradicts (a length beyond
// the data that is there) remain the format's own error; the budget only answers whether a
// size is affordable.
#pragma once

#include "platform/core/Exception.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kx {

// A buffer sized from data would exceed the allocation limit: "Out of memory: <what> needs N
// bytes, more than the limit of M bytes".
KX_DECLARE_EXCEPTION(EAllocationLimit, EOutOfResources)

constexpr std::uint64_t DefaultAllocationLimit = std::uint64_t(1) << 30;
// What a size that does not fit in 64 bits (or is negative) counts as.
constexpr std::uint64_t UnaffordableBytes = UINT64_MAX;

// The limit in bytes for one buffer.
std::uint64_t AllocationLimit();
// Sets the limit; gives the one before.
std::uint64_t SetAllocationLimit(std::uint64_t bytes);

// The product of sizes (counts, widths, bytes per item); UnaffordableBytes when a factor is
// negative or the product overflows.
std::uint64_t AllocationBytes(std::initializer_list<std::int64_t> factors);
// Bytes of a raster of width x height pixels at bitsPerPixel, rows padded to four bytes as
// device-independent bitmaps have them; UnaffordableBytes for negative sizes or an overflow.
std::uint64_t ImageBytes(std::int64_t width, std::int64_t height, int bitsPerPixel);

// Whether a buffer of this many bytes is within the limit.
bool FitsAllocationLimit(std::uint64_t bytes);
// Whether a raster of width x height pixels at bitsPerPixel is within the limit.
bool CanAllocateImage(std::int64_t width, std::int64_t height, int bitsPerPixel);

// Raises EAllocationLimit when a buffer of this many bytes would exceed the limit; what names
// the buffer in the message ("TIFF strip", "GIF frame", ...).
void CheckAllocation(std::string_view what, std::uint64_t bytes);
// The same for a raster of width x height pixels at bitsPerPixel.
void CheckImageAllocation(std::string_view what, std::int64_t width, std::int64_t height, int bitsPerPixel);

// The most one picture of an HTML page, an e-mail message or an RTF document may take in the depth it
// is held in: 128 MB, or the allocation limit when that is lower. A page prints a picture at little
// more than that (the picture, and a copy of it on its way to the printer's coder), so that no
// picture takes the server past a few hundred megabytes. Every reader of such pictures checks it at
// the picture's header, before anything is decoded.
constexpr std::uint64_t PagePictureBytes = std::uint64_t(128) << 20;
std::uint64_t PagePictureLimit();
// "<what> of W x H pixels takes N bytes at B bits a pixel, more than the M bytes a picture on a
// page may take".
std::string PictureTooLargeMessage(std::string_view what, std::int64_t width, std::int64_t height,
                                   int bitsPerPixel, std::uint64_t mostBytes);
// Raises EAllocationLimit with PictureTooLargeMessage when a picture of width x height pixels takes
// more than mostBytes at bitsPerPixel (0: no limit of its own).
void CheckPictureBytes(std::string_view what, std::int64_t width, std::int64_t height, int bitsPerPixel,
                       std::uint64_t mostBytes);

// A picture whose width or height is 0 holds no pixel: every decoder refuses it at its header,
// before anything is sized for it, with this reason ("The picture has no pixels: 0 x 1000."); empty
// when the picture has both sizes.
std::string NoPixelsReason(std::int64_t width, std::int64_t height);
// The width and height that a picture's header gives (PNG, GIF, BMP, JPEG), read without decoding
// anything; false for other bytes and for a header that ends before its size.
bool PictureSize(const void* start, std::size_t size, std::int64_t& width, std::int64_t& height);

// Sets the limit for its own lifetime and puts the one before back (tests).
class TAllocationLimitScope {
public:
    explicit TAllocationLimitScope(std::uint64_t bytes) : FPrevious(SetAllocationLimit(bytes)) {}
    ~TAllocationLimitScope() { SetAllocationLimit(FPrevious); }
    TAllocationLimitScope(const TAllocationLimitScope&) = delete;
    TAllocationLimitScope& operator=(const TAllocationLimitScope&) = delete;

private:
    std::uint64_t FPrevious;
};

} // namespace kx
