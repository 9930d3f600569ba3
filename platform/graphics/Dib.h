// Device-independent bitmaps: a header, a colour table and rows of pixels, bottom-up unless
// the height is negative, each row padded to a multiple of four bytes. StretchDIBits and
// SetDIBitsToDevice draw them on a canvas.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

namespace kx {

class TCanvas;

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};

// The header followed in memory by the colour table (biSize bytes after the header's start).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };
enum : unsigned { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

// Bytes of one row of a DIB (padded to four bytes); 0 for impossible sizes.
std::size_t DibRowBytes(std::int64_t width, int bitCount);
// Number of colour table entries that follow the header.
int DibColorCount(const BITMAPINFOHEADER& header);
// The colour table of a BITMAPINFO (its entries follow the header's biSize bytes).
const RGBQUAD* DibColors(const BITMAPINFO* info);

// Decodes the rows of a DIB into an image, top row first, for the source rectangle given in
// top-down image coordinates. One-bit DIBs give Format_Mono, four- and eight-bit DIBs give
// Format_Indexed8 (so that they stay indexed on the printer), others Format_RGB32. bits
// points at the first row in memory. A null image means an unsupported or damaged DIB.
QImage DibToImage(const BITMAPINFOHEADER& header, const RGBQUAD* colors, const void* bits,
                  const QRect& source = QRect());

// Draws the source rectangle of a DIB stretched into the destination rectangle (logical
// units) with the canvas's stretch mode and the raster operation. For a bottom-up DIB the
// source origin is counted from its bottom row. Returns the number of rows drawn, 0 on error.
int StretchDIBits(TCanvas& canvas, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, unsigned usage,
                  std::uint32_t rop);

// Draws DIB rows unscaled. bits holds lines startScan..startScan+lines-1 of the DIB (counted
// from the bottom for a bottom-up DIB); (xSrc, ySrc) is the lower-left corner of the source
// rectangle for a bottom-up DIB. Returns the number of rows drawn, 0 on error.
int SetDIBitsToDevice(TCanvas& canvas, int xDest, int yDest, unsigned width, unsigned height, int xSrc,
                      int ySrc, unsigned startScan, unsigned lines, const void* bits, const BITMAPINFO* info,
                      unsigned usage);

} // namespace kx
