#include "platform/graphics/Dib.h"

#include "platform/core/AllocationBudget.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/DibFormat.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// A DIB that no buffer of the program could hold is damaged; its rows are not looked at.
bool Supported(const BITMAPINFOHEADER& h) {
    const std::int64_t w = h.biWidth, ht = std::abs(std::int64_t(h.biHeight));
    if (w <= 0 || ht <= 0 || ht > INT32_MAX || !CanAllocateImage(w, ht, h.biBitCount))
        return false;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        return h.biCompression == BI_RGB;
    case 32:
        return h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
    default:
        return false;
    }
}

// Bits per pixel of the image DibToImage makes of a DIB.
int ImageDepth(const BITMAPINFOHEADER& h) {
    return h.biBitCount == 1 ? 1 : h.biBitCount <= 8 ? 8 : 32;
}

// A large picture is drawn in bands of rows of at most this many bytes at 32 bits a pixel (the
// form a printer's output engine may convert any band into), so that drawing it never holds a
// second copy of the whole.
constexpr std::uint64_t DrawBandBytes = std::uint64_t(32) << 20;

QRgb ColorOf(const RGBQUAD* colors, int count, int index) {
    if (colors == nullptr || index >= count)
        return 0xFF000000u;
    const RGBQUAD& q = colors[index];
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

} // namespace

std::size_t DibRowBytes(std::int64_t width, int bitCount) {
    if (width <= 0 || bitCount <= 0)
        return 0;
    return std::size_t(((width * bitCount + 31) / 32) * 4);
}

int DibColorCount(const BITMAPINFOHEADER& header) {
    if (header.biBitCount > 8)
        return header.biCompression == BI_BITFIELDS ? 3 : 0; // the three masks
    const int full = 1 << header.biBitCount;
    if (header.biClrUsed == 0 || header.biClrUsed > std::uint32_t(full))
        return full;
    return int(header.biClrUsed);
}

const RGBQUAD* DibColors(const BITMAPINFO* info) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(info) +
                                            info->bmiHeader.biSize);
}

QImage DibToImage(const BITMAPINFOHEADER& h, const RGBQUAD* colors, const void* bits, const QRect& sourceIn) {
    if (!Supported(h) || bits == nullptr)
        return {};
    const int width = h.biWidth;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool bottomUp = h.biHeight > 0;
    const QRect source =
        (sourceIn.isNull() ? QRect(0, 0, width, height) : sourceIn).intersected(QRect(0, 0, width, height));
    if (source.isEmpty() || !CanAllocateImage(source.width(), source.height(), ImageDepth(h)))
        return {};
    const std::size_t stride = DibRowBytes(width, h.biBitCount);
    const auto* base = static_cast<const std::uint8_t*>(bits);
    auto rowOf = [&](int y) { return base + std::size_t(bottomUp ? height - 1 - y : y) * stride; };
    const int colorCount = h.biBitCount <= 8 ? DibColorCount(h) : 0;
    const int sx = source.x(), sw = source.width();

    QImage out;
    if (h.biBitCount == 1) {
        out = QImage(source.size(), QImage::Format_Mono);
        out.setColorTable({ColorOf(colors, colorCount, 0), ColorOf(colors, colorCount, 1)});
        for (int y = 0; y < source.height(); ++y) {
            const std::uint8_t* in = rowOf(source.y() + y);
            std::uint8_t* o = out.scanLine(y);
            if (sx == 0) {
                std::memcpy(o, in, std::size_t((sw + 7) / 8));
            } else {
                std::memset(o, 0, std::size_t((sw + 7) / 8));
                for (int x = 0; x < sw; ++x) {
                    const int sxx = sx + x;
                    if (in[sxx >> 3] & (0x80 >> (sxx & 7)))
                        o[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
                }
            }
        }
    } else if (h.biBitCount == 4 || h.biBitCount == 8) {
        out = QImage(source.size(), QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < (1 << h.biBitCount); ++i)
            table << ColorOf(colors, colorCount, i);
        out.setColorTable(table);
        for (int y = 0; y < source.height(); ++y) {
            const std::uint8_t* in = rowOf(source.y() + y);
            std::uint8_t* o = out.scanLine(y);
            if (h.biBitCount == 8) {
                std::memcpy(o, in + sx, std::size_t(sw));
                continue;
            }
            for (int x = 0; x < sw; ++x) {
                const int sxx = sx + x;
                o[x] = (sxx & 1) ? (in[sxx >> 1] & 0x0F) : (in[sxx >> 1] >> 4);
            }
        }
    } else {
        out = QImage(source.size(), QImage::Format_RGB32);
        std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
        if (h.biCompression == BI_BITFIELDS && colors != nullptr)
            std::memcpy(masks, colors, sizeof masks);
        const TColorMasks colorOf(masks[0], masks[1], masks[2]);
        const bool standard = colorOf.Standard32();
        for (int y = 0; y < source.height(); ++y) {
            const std::uint8_t* in = rowOf(source.y() + y);
            QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < sw; ++x) {
                if (h.biBitCount == 24) {
                    const std::uint8_t* p = in + std::size_t(sx + x) * 3;
                    o[x] = qRgb(p[2], p[1], p[0]);
                } else {
                    std::uint32_t v;
                    std::memcpy(&v, in + std::size_t(sx + x) * 4, 4);
                    o[x] = standard ? (0xFF000000u | (v & 0xFFFFFF)) : colorOf(v);
                }
            }
        }
    }
    if (h.biXPelsPerMeter > 0 && h.biYPelsPerMeter > 0) {
        out.setDotsPerMeterX(h.biXPelsPerMeter);
        out.setDotsPerMeterY(h.biYPelsPerMeter);
    }
    return out;
}

int StretchDIBits(TCanvas& canvas, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, unsigned usage,
                  std::uint32_t rop) {
    if (info == nullptr || bits == nullptr || usage != DIB_RGB_COLORS || !Supported(info->bmiHeader))
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Negative source sizes mirror like negative destination sizes.
    bool mirrorX = false, mirrorY = false;
    if (srcWidth < 0) {
        xSrc += srcWidth;
        srcWidth = -srcWidth;
        mirrorX = true;
    }
    if (srcHeight < 0) {
        ySrc += srcHeight;
        srcHeight = -srcHeight;
        mirrorY = true;
    }
    const int top = h.biHeight > 0 ? height - ySrc - srcHeight : ySrc;
    const QRect source(xSrc, top, srcWidth, srcHeight);
    if (!QRect(0, 0, h.biWidth, height).contains(source))
        return 0;
    // A mirrored source is the same as a mirrored destination.
    std::int64_t left = xDest, width = destWidth, top64 = yDest, tall = destHeight;
    if (mirrorX) {
        left += width;
        width = -width;
    }
    if (mirrorY) {
        top64 += tall;
        tall = -tall;
    }
    // Bands of source rows of at most DrawBandBytes each, each drawn on the destination's rows in
    // proportion, but never more bands than destination rows, so that none falls between two
    // rows. Under a lower allocation limit a band is also within the limit once converted.
    const std::uint64_t rowBytes = std::max<std::uint64_t>(ImageBytes(srcWidth, 1, 32), 1);
    const std::int64_t rows = std::max<std::int64_t>(std::abs(tall), 1);
    const std::int64_t bandRows =
        std::max({std::int64_t(std::min(DrawBandBytes, AllocationLimit()) / rowBytes), std::int64_t(1),
                  (srcHeight + rows - 1) / rows});
    const RGBQUAD* colors = DibColors(info);
    for (std::int64_t from = 0; from < srcHeight; from += bandRows) {
        const std::int64_t to = std::min<std::int64_t>(srcHeight, from + bandRows);
        const QImage image =
            DibToImage(h, colors, bits, QRect(source.x(), source.y() + int(from), srcWidth, int(to - from)));
        if (image.isNull())
            return int(from);
        canvas.DrawImage(Rect(int(left), int(top64 + tall * from / srcHeight), int(left + width),
                              int(top64 + tall * to / srcHeight)),
                         image, image.rect(), rop);
    }
    return srcHeight;
}

int SetDIBitsToDevice(TCanvas& canvas, int xDest, int yDest, unsigned width, unsigned height, int xSrc,
                      int ySrc, unsigned startScan, unsigned lines, const void* bits, const BITMAPINFO* info,
                      unsigned usage) {
    if (info == nullptr || bits == nullptr || usage != DIB_RGB_COLORS || lines == 0 || width == 0 ||
        height == 0)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Counts beyond the int range of the coordinates are no rows of any DIB.
    if (!Supported(h) || width > unsigned(INT32_MAX) || height > unsigned(INT32_MAX) ||
        std::uint64_t(startScan) + lines > std::uint64_t(INT32_MAX))
        return 0;
    const bool bottomUp = h.biHeight > 0;
    // The band of lines in memory as a DIB of its own.
    BITMAPINFOHEADER band = h;
    band.biHeight = bottomUp ? int(lines) : -int(lines);
    // Source rows wanted, as scan numbers counted the DIB's own way.
    const int first = bottomUp ? ySrc : ySrc;
    const int last = first + int(height); // exclusive
    const int from = std::max(first, int(startScan));
    const int to = std::min(last, int(startScan + lines));
    if (from >= to)
        return 0;
    // Rows of the band (top-down inside the band image) and where they go.
    int bandTop, destTop;
    if (bottomUp) {
        bandTop = int(startScan + lines) - to; // highest scan is the band's top row
        destTop = yDest + (last - to);
    } else {
        bandTop = from - int(startScan);
        destTop = yDest + (from - first);
    }
    const QRect source(xSrc, bandTop, int(width), to - from);
    QImage image = DibToImage(band, DibColors(info), bits, source);
    if (image.isNull())
        return 0;
    canvas.DrawImage(Bounds(xDest, destTop, image.width(), image.height()), image, image.rect(), SRCCOPY);
    return int(lines);
}

} // namespace kx
