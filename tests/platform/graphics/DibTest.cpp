// Drawing device-independent bitmaps: every supported depth, pixel-exact at 1:1 and 2:1,
// source rectangles counted from the bottom, row bands, and damaged headers.
#include "platform/graphics/Dib.h"
#include "platform/core/AllocationBudget.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kx {
namespace {

// A bottom-up DIB of odd width (so that rows need padding) with a known colour per pixel.
struct TTestDib {
    std::vector<std::uint8_t> Info; // header and colour table
    std::vector<std::uint8_t> Bits;
    int Width, Height, BitCount;

    TTestDib(int width, int height, int bitCount) : Width(width), Height(height), BitCount(bitCount) {
        BITMAPINFOHEADER h;
        h.biWidth = width;
        h.biHeight = height;
        h.biBitCount = std::uint16_t(bitCount);
        // Only 1-, 4- and 8-bit DIBs carry a colour table (2, 16 or 256 entries); 24-bit pixels
        // hold their colours themselves.
        const int colors = bitCount <= 8 ? 1 << bitCount : 0;
        Info.resize(sizeof h + std::size_t(colors) * 4);
        std::memcpy(Info.data(), &h, sizeof h);
        for (int i = 0; i < colors; ++i) {
            // RGBQUAD is blue, green, red, reserved, so entry i is red i*5, green 255-i*11, blue
            // i*37, which is the order Expected rebuilds with qRgb.
            const RGBQUAD q{std::uint8_t(i * 37), std::uint8_t(255 - i * 11), std::uint8_t(i * 5), 0};
            std::memcpy(Info.data() + sizeof h + std::size_t(i) * 4, &q, 4);
        }
        const std::size_t stride = DibRowBytes(width, bitCount);
        EXPECT_EQ(stride % 4, 0u);
        // Each byte starts as 0xEE, so any padding byte that is drawn shows up as a wrong colour
        // instead of matching black or white by chance.
        Bits.assign(stride * std::size_t(height), 0xEE); // padding garbage must not show
        for (int y = 0; y < height; ++y) {
            // Value and Expected use top-down y, while a bottom-up DIB stores the image's last row
            // first: with height 9, y 0 is written at memory row 8.
            std::uint8_t* row = Bits.data() + std::size_t(height - 1 - y) * stride; // bottom-up
            for (int x = 0; x < width; ++x) {
                const int v = Value(x, y);
                switch (bitCount) {
                case 1:
                    // At 1 bit the leftmost pixel is a byte's high bit: x 10 lands in byte 1 under
                    // mask 0x80 >> 2, that is 0x20. The bit is cleared first, so the 0xEE fill
                    // does not leak into it.
                    row[x / 8] = std::uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | (v ? 0x80 >> (x % 8) : 0));
                    break;
                case 4:
                    // At 4 bits an even x takes the high nibble and an odd x the low one; the
                    // other nibble is kept.
                    row[x / 2] =
                        std::uint8_t(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
                    break;
                case 8:
                    row[x] = std::uint8_t(v);
                    break;
                default:
                    // True-colour bytes are blue, green, red, so this pixel should read red 255-v,
                    // green v*3, blue v.
                    row[x * 3] = std::uint8_t(v);
                    row[x * 3 + 1] = std::uint8_t(v * 3);
                    row[x * 3 + 2] = std::uint8_t(255 - v);
                }
            }
        }
    }
    int Value(int x, int y) const {
        const int v = x * 7 + y * 13 + (x * y) % 5;
        // The value is cut to what the depth can index: at x 2, y 1 it is 14+13+2=29, so index 13
        // at 4 bits, 1 at 1 bit and 29 at 8 or 24 bits.
        return BitCount == 24 ? v % 256 : v % (1 << BitCount);
    }
    QRgb Expected(int x, int y) const {
        const int v = Value(x, y);
        if (BitCount == 24)
            return qRgb(255 - v, std::uint8_t(v * 3), v);
        return qRgb(v * 5, 255 - v * 11, std::uint8_t(v * 37));
    }
    const BITMAPINFO* InfoPtr() const { return reinterpret_cast<const BITMAPINFO*>(Info.data()); }
};

struct TImageDevice {
    // The device starts white, so anything drawn outside the expected rectangle shows.
    QImage Image{200, 120, QImage::Format_RGB32};
    TCanvas Canvas;
    TImageDevice() {
        Image.fill(Qt::white);
        Canvas.SetDevice(&Image, 96, 96);
    }
};

// Depth, scale, and whether the allocation limit is only the DIB's own size: then the DIB is
// drawn in bands of a few rows, and a true-colour one never converted whole.
class DibDepth : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(DibDepth, StretchDIBitsIsPixelExact) {
    const auto [bitCount, scale, tight] = GetParam();
    const TTestDib dib(13, 9, bitCount);
    // When tight, the limit equals the DIB's own bit bytes, which leaves no room for a whole
    // converted copy.
    TAllocationLimitScope limit(tight ? dib.Bits.size() : AllocationLimit());
    TImageDevice d;
    // Under COLORONCOLOR each source pixel becomes a scale-by-scale block, which the loop below
    // checks through x / scale and y / scale.
    d.Canvas.SetStretchBltMode(COLORONCOLOR);
    // The call returns the number of source rows drawn, the DIB's 9.
    EXPECT_EQ(StretchDIBits(d.Canvas, 5, 7, 13 * scale, 9 * scale, 0, 0, 13, 9, dib.Bits.data(),
                            dib.InfoPtr(), DIB_RGB_COLORS, SRCCOPY),
              9);
    d.Canvas.Release();
    for (int y = 0; y < 9 * scale; ++y)
        for (int x = 0; x < 13 * scale; ++x)
            ASSERT_EQ(d.Image.pixel(5 + x, 7 + y), dib.Expected(x / scale, y / scale)) << x << "," << y;
    // The pixel just right of the block, the one just below it and the one just left of it stay
    // white, so nothing spills past the destination.
    EXPECT_EQ(d.Image.pixel(5 + 13 * scale, 7), qRgb(255, 255, 255));
    EXPECT_EQ(d.Image.pixel(5, 7 + 9 * scale), qRgb(255, 255, 255));
    EXPECT_EQ(d.Image.pixel(4, 7), qRgb(255, 255, 255));
}

// Four depths, two scales and two limits give 16 cases.
INSTANTIATE_TEST_SUITE_P(BitsAndScale, DibDepth,
                         ::testing::Combine(::testing::Values(1, 4, 8, 24), ::testing::Values(1, 2),
                                            ::testing::Bool()));

TEST(Dib, NegativeSizesMirrorAlsoInBands) {
    const TTestDib dib(13, 9, 24);
    for (const bool tight : {false, true}) {
        SCOPED_TRACE(tight ? "in bands" : "whole");
        TAllocationLimitScope limit(tight ? dib.Bits.size() : AllocationLimit());
        TImageDevice d;
        // Upside down by the destination, left to right by the source.
        EXPECT_EQ(StretchDIBits(d.Canvas, 5, 16, 13, -9, 0, 0, 13, 9, dib.Bits.data(), dib.InfoPtr(),
                                DIB_RGB_COLORS, SRCCOPY),
                  9);
        // A source that starts at x 13 with width -13 reads the columns right to left.
        EXPECT_EQ(StretchDIBits(d.Canvas, 30, 7, 13, 9, 13, 0, -13, 9, dib.Bits.data(), dib.InfoPtr(),
                                DIB_RGB_COLORS, SRCCOPY),
                  9);
        d.Canvas.Release();
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x) {
                // The negative destination height flips the rows, so screen row y shows source row
                // 8-y.
                ASSERT_EQ(d.Image.pixel(5 + x, 7 + y), dib.Expected(x, 8 - y)) << x << "," << y;
                ASSERT_EQ(d.Image.pixel(30 + x, 7 + y), dib.Expected(12 - x, y)) << x << "," << y;
            }
    }
}

TEST(Dib, SourceRectangleOfABottomUpDibCountsFromTheBottom) {
    const TTestDib dib(13, 9, 8);
    TImageDevice d;
    // Source (2, 1) 4 x 3: rows 1..3 from the bottom, i.e. top-down rows 5..7.
    StretchDIBits(d.Canvas, 0, 0, 4, 3, 2, 1, 4, 3, dib.Bits.data(), dib.InfoPtr(), DIB_RGB_COLORS, SRCCOPY);
    d.Canvas.Release();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(d.Image.pixel(x, y), dib.Expected(2 + x, 5 + y));
}

TEST(Dib, SetDIBitsToDeviceDrawsRowBands) {
    const TTestDib dib(13, 9, 24);
    TImageDevice d;
    const std::size_t stride = DibRowBytes(13, 24);
    // Two bands: scans 0..3 (the bottom four rows) and scans 4..8.
    EXPECT_EQ(SetDIBitsToDevice(d.Canvas, 10, 10, 13, 9, 0, 0, 0, 4, dib.Bits.data(), dib.InfoPtr(),
                                DIB_RGB_COLORS),
              4);
    // Scans are counted from the bottom in memory order, so the second band's bits begin four
    // strides in, with start scan 4 and five scans.
    EXPECT_EQ(SetDIBitsToDevice(d.Canvas, 10, 10, 13, 9, 0, 0, 4, 5, dib.Bits.data() + 4 * stride,
                                dib.InfoPtr(), DIB_RGB_COLORS),
              5);
    d.Canvas.Release();
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(d.Image.pixel(10 + x, 10 + y), dib.Expected(x, y)) << x << "," << y;
}

TEST(Dib, RasterOperationsCombineWithTheDevice) {
    const TTestDib dib(13, 9, 24);
    TImageDevice d;
    // A non-white, mixed background makes AND and XOR give results that differ from a plain copy.
    d.Image.fill(qRgb(0x0F, 0xF0, 0x3C));
    StretchDIBits(d.Canvas, 0, 0, 13, 9, 0, 0, 13, 9, dib.Bits.data(), dib.InfoPtr(), DIB_RGB_COLORS, SRCAND);
    StretchDIBits(d.Canvas, 20, 0, 13, 9, 0, 0, 13, 9, dib.Bits.data(), dib.InfoPtr(), DIB_RGB_COLORS,
                  SRCINVERT);
    d.Canvas.Release();
    EXPECT_EQ(d.Image.pixel(3, 4), qRgb(0x0F, 0xF0, 0x3C) & dib.Expected(3, 4));
    // Only RGB is compared, because XOR of two opaque alpha bytes (0xFF ^ 0xFF) leaves alpha 0.
    EXPECT_EQ(d.Image.pixel(23, 4) & 0xFFFFFF, (qRgb(0x0F, 0xF0, 0x3C) ^ dib.Expected(3, 4)) & 0xFFFFFF);
}

TEST(Dib, UnsupportedOrDamagedHeadersDrawNothing) {
    TTestDib dib(13, 9, 8);
    TImageDevice d;
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.Info.data());
    const struct {
        int Width, Height, BitCount;
        std::uint32_t Compression;
    } cases[] = {{0, 9, 8, BI_RGB},
                 {13, 9, 16, BI_RGB},
                 {13, 9, 8, BI_RLE8},
                 {1 << 30, 9, 8, BI_RGB},
                 {13, 9, 7, BI_RGB}};
    for (const auto& k : cases) {
        h->biWidth = k.Width;
        h->biHeight = k.Height;
        h->biBitCount = std::uint16_t(k.BitCount);
        h->biCompression = k.Compression;
        EXPECT_EQ(StretchDIBits(d.Canvas, 0, 0, 13, 9, 0, 0, 13, 9, dib.Bits.data(), dib.InfoPtr(),
                                DIB_RGB_COLORS, SRCCOPY),
                  0);
    }
    *h = BITMAPINFOHEADER{};
    h->biWidth = 13;
    h->biHeight = 9;
    h->biBitCount = 8;
    // A source rectangle outside the DIB.
    EXPECT_EQ(StretchDIBits(d.Canvas, 0, 0, 13, 9, 5, 5, 13, 9, dib.Bits.data(), dib.InfoPtr(),
                            DIB_RGB_COLORS, SRCCOPY),
              0);
    d.Canvas.Release();
    // No call drew anything, so the corner is still white.
    EXPECT_EQ(d.Image.pixel(0, 0), qRgb(255, 255, 255));
}

} // namespace
} // namespace kx
