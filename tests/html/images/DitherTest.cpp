// Colour reduction for palette screens: the display copy for 4- and 8-bit screens, the web palette
// and the nearest colour, Floyd-Steinberg's serpentine rows and error spreading, the remembered
// lookups, the optimised palette and the device-independent writer's refusals.
#include "html/images/Dither.h"
#include "html/images/AnimatedGif.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace dither;
// The unit's own names over the imaging library's of the same name.
using dither::ReduceColors;
using dither::TColorReduction;
using dither::TDitherMode;
using dither::TFastColorLookup;
using dither::TNetscapeColorLookup;
using dither::WebPalette;
using enum dither::TColorReduction;
using enum dither::TDitherMode;

std::unique_ptr<TBitmap> Uniform(int w, int h, QRgb color, TPixelFormat format = pf24bit) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    bitmap->SetSize(w, h);
    bitmap->AssignImage(image);
    return bitmap;
}

TEST(Dither, DisplayCopies) {
    EXPECT_EQ(GetBitmap(nullptr, 8, nullptr), nullptr);
    TBitmap empty;
    EXPECT_EQ(GetBitmap(&empty, 8, nullptr), nullptr);
    htmlgif::TGIFImage notABitmap;
    EXPECT_EQ(GetBitmap(&notABitmap, 8, nullptr), nullptr);

    // A screen-format bitmap is copied as it is.
    auto device = Uniform(3, 2, qRgb(10, 20, 30), pfDevice);
    auto copy = GetBitmap(device.get(), 8, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->PixelFormat(), pfDevice);

    // On a 4-bit screen: the 20 system colours; on an 8-bit screen: the engine's palette.
    auto picture = Uniform(8, 4, qRgb(200, 30, 30));
    auto four = GetBitmap(picture.get(), 4, nullptr);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->PixelFormat(), pf8bit);
    // The 20 system colours lead the colour table; the entries after them are zero.
    ASSERT_EQ(four->Palette().size(), 256u);
    EXPECT_EQ(four->Palette()[13], qRgb(255, 0, 0));
    EXPECT_EQ(four->Palette()[20], qRgb(0, 0, 0));
    EXPECT_EQ(four->Palette()[four->ScanLine(0)[0]], qRgb(255, 0, 0)); // dithered: mostly red
    const auto engine = MakeThePalette(std::vector<QRgb>(256, qRgb(0, 0, 0)));
    auto eight = GetBitmap(picture.get(), 8, engine.get());
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->Palette(), engine->Entries);
    EXPECT_EQ(picture->PixelFormat(), pf24bit); // the source is left alone
}

TEST(Dither, WebPaletteNearestAndFloydSteinberg) {
    const auto web = WebPalette();
    ASSERT_EQ(web->Entries.size(), 216u);
    EXPECT_EQ(web->Entries[36 * 1 + 6 * 2 + 3], qRgb(51, 102, 153));

    // Mid-grey 128 to the web palette by nearest colour: (128 + 3) div 51 = 2 in every channel.
    auto grey = Uniform(5, 3, qRgb(128, 128, 128));
    auto nearest = ReduceColors(*grey, rmNetscape, dmNearest);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(nearest->ScanLine(y)[x], 86);

    // Floyd-Steinberg spreads the error: mid-grey between black and white is about half white.
    TLogPalette blackWhite{{qRgb(0, 0, 0), qRgb(255, 255, 255)}};
    TFastColorLookup lookup(&blackWhite);
    TFloydSteinbergEngine engine(16, lookup);
    int white = 0;
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(engine.Column(), row % 2 == 0 ? 0 : 15); // serpentine: odd rows from the right
        EXPECT_EQ(engine.Direction(), row % 2 == 0 ? 1 : -1);
        for (int i = 0; i < 16; ++i) {
            std::uint8_t r, g, b;
            white += engine.Dither(128, 128, 128, r, g, b);
        }
        engine.NextLine();
    }
    EXPECT_NEAR(white, 128, 4);
}

TEST(Dither, LookupsAndOptimizedPalette) {
    // Two entries of the same 15-bit colour: the first one keeps the slot.
    TLogPalette twins{{qRgb(8, 8, 8), qRgb(9, 9, 9), qRgb(255, 0, 0)}};
    TFastColorLookup fast(&twins);
    std::uint8_t r, g, b;
    EXPECT_EQ(fast.Lookup(9, 9, 9, r, g, b), 0);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(fast.Lookup(250, 10, 10, r, g, b), 2);
    TNetscapeColorLookup netscape;
    EXPECT_EQ(netscape.Lookup(255, 0, 255, r, g, b), 36 * 5 + 5);

    // The optimised palette: system colours around the picture's own.
    auto picture = Uniform(4, 2, qRgb(17, 99, 201));
    auto reduced = ReduceColors(*picture, rmQuantizeWindows, dmNearest);
    ASSERT_EQ(reduced->Palette().size(), 256u);
    EXPECT_EQ(reduced->Palette()[0], qRgb(0, 0, 0));
    EXPECT_EQ(reduced->Palette()[255], qRgb(255, 255, 255));
    EXPECT_EQ(reduced->Palette()[10], qRgb(17, 99, 201));
    EXPECT_EQ(reduced->ScanLine(1)[3], 10);
    // No reduction: a 24-bit copy.
    EXPECT_EQ(ReduceColors(*Uniform(2, 2, qRgb(1, 2, 3), pf8bit), rmNone, dmNearest)->PixelFormat(), pf24bit);
}

TEST(Dither, WriterRefusals) {
    TBitmap empty;
    TDIBWriter none(empty, pf8bit);
    EXPECT_THROW(none.ScanLine(0), GIFException);
    auto picture = Uniform(2, 2, qRgb(1, 2, 3));
    {
        TDIBWriter writer(*picture, pf8bit);
        EXPECT_THROW(writer.ScanLine(2), EInvalidGraphicOperation);
        writer.ScanLine(0)[0] = 7;
    }
    EXPECT_EQ(picture->PixelFormat(), pf8bit);
    EXPECT_EQ(picture->ScanLine(0)[0], 7);
    TDIBWriter wrong(*picture, pf16bit);
    EXPECT_THROW(
        try { wrong.ScanLine(0); } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Invalid pixel format");
            throw;
        },
        GIFException);
}

} // namespace
} // namespace kx
