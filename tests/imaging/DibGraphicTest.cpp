/*
 * Tests TDibGraphic, an image held as a bottom-up DIB with a header, a palette and a resolution.
 * They cover how NewImage fills these, how impossible sizes are refused, the library's error
 * texts, where pixels sit in memory, nearest-colour lookup against palettes, drawing and canvas
 * painting, assigning from graphics, bitmaps and packed DIBs, and loading several images as
 * frames. Each test builds its own graphic, and the only shared data is AllFormats.
 */
#include "imaging/DibGraphic.h"

#include "ImagingTestSupport.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>
#include <random>

using namespace kx;

namespace {

// Runs f and returns the message of the EImagingError it throws, or a fixed text when nothing is
// thrown; any other exception leaves the test and fails it.
template <class F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const EImagingError& e) {
        return e.Message();
    }
    return "(no EImagingError)";
}

// The six image formats; the drawing test loops over each of them.
const TImageFormat AllFormats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor};

} // namespace

TEST(DibGraphic, NewImageFillsHeaderPaletteAndResolution) {
    TDibGraphic g;
    EXPECT_TRUE(g.Empty());
    // Zero dots per inch here gives the default of 96, as the checks below show.
    g.NewImage(10, 4, ifGray16, nullptr, 0, 0);
    ASSERT_FALSE(g.Empty());
    const BITMAPINFOHEADER& h = g.GetBitmapInfoHeader();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biBitCount, 4);
    EXPECT_EQ(h.biClrUsed, 16u);
    // Ten 4-bit pixels are 5 bytes, padded to a 4-byte boundary as 8, so four rows are 32 bytes.
    EXPECT_EQ(h.biSizeImage, 4u * 8u);
    ASSERT_EQ(g.GetPalettePtr()->palNumEntries, 16);
    for (int i = 0; i < 16; ++i) {
        // The 16 grey levels step by 17, from 0 up to 255.
        EXPECT_EQ(g.GetPalettePtr()->palPalEntry[std::size_t(i)].peGreen, i * 17);
        EXPECT_EQ(g.GetBitmapInfo()->bmiColors[0].rgbBlue, 0);
    }
    EXPECT_EQ(g.GetXDotsPerInch(), 96);
    EXPECT_EQ(g.GetYDotsPerInch(), 96);

    g.SetXDotsPerInch(300);
    g.SetYDotsPerInch(200);
    // The header keeps pixels per metre: 300 / 0.0254 = 11811.02, truncated to 11811, and 200 dpi
    // gives 7874.
    EXPECT_EQ(h.biXPelsPerMeter, 11811);
    EXPECT_EQ(h.biYPelsPerMeter, 7874);
    EXPECT_EQ(g.GetXDotsPerInch(), 300);
    EXPECT_EQ(g.GetYDotsPerInch(), 200);
    // Setting zero afterwards keeps zero, unlike the 96 NewImage puts in place of zero.
    g.SetXDotsPerInch(0);
    EXPECT_EQ(g.GetXDotsPerInch(), 0);

    // 1728 one-bit pixels are 216 bytes, already a multiple of four, so no padding is added.
    g.NewImage(1728, 2, ifBlackWhite, nullptr, 204, 98);
    EXPECT_EQ(g.RowBytes(), 216);
    // Five true-colour pixels take 15 bytes, padded to 16; true colour carries no palette.
    g.NewImage(5, 2, ifTrueColor, nullptr, 0, 0);
    EXPECT_EQ(g.RowBytes(), 16);
    EXPECT_EQ(g.GetPalettePtr()->palNumEntries, 0);
    EXPECT_EQ(g.GetBitmapInfoHeader().biClrUsed, 0u);
}

// A failed NewImage leaves the graphic empty, even though it held a 3 x 3 image before.
TEST(DibGraphic, RefusesImpossibleSizesAndStaysEmpty) {
    TDibGraphic g;
    g.NewImage(3, 3, ifGray256, nullptr, 0, 0);
    EXPECT_THROW(g.NewImage(0, 5, ifTrueColor, nullptr, 0, 0), EOutOfResources);
    EXPECT_TRUE(g.Empty());
    // 2^20 x 2^20 pixels at three bytes each is about 3 TB, more than can be allocated.
    EXPECT_THROW(g.NewImage(1 << 20, 1 << 20, ifTrueColor, nullptr, 0, 0), EOutOfResources);
    EXPECT_TRUE(g.Empty());
    // Format 9 is none of the six formats, so it is refused as an imaging error, not as a
    // resources error.
    EXPECT_THROW(g.NewImage(4, 4, TImageFormat(9), nullptr, 0, 0), EImagingError);
}

// The texts are compared verbatim, so any change to a library message must be made here too.
TEST(DibGraphic, MessagesOfTheLibrary) {
    TDibGraphic g;
    g.NewImage(4, 4, ifTrueColor, nullptr, 0, 0);
    EXPECT_EQ(ErrorOf([&] { g.GetPaletteIndex(0, 0); }), "The image does not have a palette");
    EXPECT_EQ(ErrorOf([&] { g.SetPaletteIndex(0, 0, 1); }), "The image does not have a palette");
    EXPECT_EQ(ErrorOf([&] { g.SetWidth(10); }), "Dimensions must be change with the NewImage method");
    EXPECT_EQ(ErrorOf([&] { g.SetHeight(10); }), "Dimensions must be change with the NewImage method");
    EXPECT_EQ(ErrorOf([&] { g.GetFrame(0); }), "Frame 0 does not exist");
    TMemoryStream s;
    EXPECT_EQ(ErrorOf([&] { g.AppendToStream(s); }),
              "The TDibGraphic format does not support multiple images");
    EXPECT_EQ(ErrorOf([&] { GetBitDepth(TImageFormat(7)); }), "Internal error: Invalid image format");
    EXPECT_EQ(ErrorOf([&] { BitCountToImageFormat(16); }), "Unsupported bit count");
    EXPECT_EQ(ErrorOf([&] { TDibGraphic().AsDib(); }), "Graphic is empty");
    EXPECT_EQ(ImageFormatStr(ifGray16), "16 shades of gray");
    EXPECT_EQ(ImageFormatStr(ifTrueColor), "True color");
}

// Three rows of 10 one-bit pixels; row 0 is stored last, at offset 2 * RowBytes.
TEST(DibGraphic, PixelLayoutIsBottomUpDib) {
    TDibGraphic g;
    g.NewImage(10, 3, ifBlackWhite, nullptr, 0, 0);
    // Pixel 1 is bit 6 of the first byte (most significant bit first), so the byte is 0x40; pixel
    // 9 is bit 6 of the next byte.
    g.SetPaletteIndex(1, 0, 1);
    g.SetPaletteIndex(9, 0, 7);                  // any value above 0 sets the bit
    EXPECT_EQ(g.Bits()[2 * g.RowBytes()], 0x40); // row 0 is the last row in memory
    EXPECT_EQ(g.Bits()[2 * g.RowBytes() + 1], 0x40);
    EXPECT_EQ(g.GetRGB(1, 0), CWhiteRgb);
    EXPECT_EQ(g.GetRGB(0, 0), CBlackRgb);

    // With two rows, row 1 comes first in memory; pixel 0 takes the high nibble and pixel 1 the
    // low one, giving 0xA5.
    g.NewImage(3, 2, ifColor16, nullptr, 0, 0);
    g.SetPaletteIndex(0, 1, 0xA);
    g.SetPaletteIndex(1, 1, 0x5);
    EXPECT_EQ(g.Bits()[0], 0xA5);

    // Row 1 is first in memory and pixel 1 starts at byte 3, stored blue, green, red: 0x56, 0x34,
    // 0x12.
    g.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    g.SetRGB(1, 1, 0x123456);
    EXPECT_EQ(g.Bits()[3], 0x56); // blue, green, red
    EXPECT_EQ(g.Bits()[5], 0x12);
    EXPECT_EQ(g.GetRGB(1, 1), 0x123456u);
    g.Fill(0xABCDEF);
    EXPECT_EQ(g.GetRGB(0, 0), 0xABCDEFu);
    EXPECT_EQ(g.GetRGB(1, 1), 0xABCDEFu);
}

TEST(DibGraphic, NearestColourIsFoundAndCached) {
    TDibGraphic g;
    g.NewImage(2, 1, ifColor16, nullptr, 0, 0);
    // SetRGB on a palette image stores the index of the nearest entry.
    g.SetRGB(0, 0, 0xFF0000);
    EXPECT_EQ(g.GetPaletteIndex(0, 0), 4u); // 0xAA0000 beats 0xFF5555

    TMaxLogPalette p;
    SetColor16Palette(p);
    TRgbToPaletteConverter c(&p);
    // The first lookup is a miss that fills the cache; the same colour asked again is a hit.
    EXPECT_EQ(c.GetIndex(0xFF0000), 4);
    EXPECT_EQ(c.GetIndex(0xFF0000), 4);
    EXPECT_EQ(c.Hits(), 1u);
    EXPECT_EQ(c.Misses(), 1u);
}

// The converter's pruned search must give exactly what a search of every entry gives: the
// smallest squared distance, the lowest index among equals.
TEST(DibGraphic, NearestColourMatchesFullSearch) {
    // A fixed seed keeps the 5000 colours per palette the same on every run.
    std::mt19937 random(7);
    TMaxLogPalette palettes[3];
    SetColor256Palette(palettes[0]);
    SetGray256Palette(palettes[1]);
    palettes[2].palNumEntries = 200;
    // Values come from {0, 85, 170, 255}: 64 possible colours over 200 entries, so duplicate
    // entries are certain.
    for (int i = 0; i < 200; ++i) // coarse values, so that ties are common
        palettes[2].palPalEntry[std::size_t(i)] = {std::uint8_t(random() % 4 * 85),
                                                   std::uint8_t(random() % 4 * 85),
                                                   std::uint8_t(random() % 4 * 85), 0};
    for (const TMaxLogPalette& p : palettes) {
        TRgbToPaletteConverter c(&p);
        for (int n = 0; n < 5000; ++n) {
            const TRgb rgb = random() & 0xFFFFFF;
            int best = 0, bestDist = 1 << 30;
            for (int i = 0; i < p.palNumEntries; ++i) {
                const auto& e = p.palPalEntry[std::size_t(i)];
                const int dr = e.peRed - RgbRed(rgb), dg = e.peGreen - RgbGreen(rgb),
                          db = e.peBlue - RgbBlue(rgb);
                const int d = dr * dr + dg * dg + db * db;
                // The strict comparison keeps the first index among equal distances, which the
                // converter must match.
                if (d < bestDist) {
                    bestDist = d;
                    best = i;
                }
            }
            ASSERT_EQ(c.GetIndex(rgb), best) << std::hex << rgb;
        }
    }
}

TEST(DibGraphic, StandardPalettes) {
    TMaxLogPalette p;
    SetColor256Palette(p);
    EXPECT_EQ(p.palNumEntries, 256);
    // 0x0300 is the palette version value that is checked.
    EXPECT_EQ(p.palVersion, 0x0300);
    EXPECT_EQ(MakeRgb(p.palPalEntry[4].peRed, p.palPalEntry[4].peGreen, p.palPalEntry[4].peBlue), 0xAA0000u);
    EXPECT_EQ(p.palPalEntry[31].peRed, 255); // the grey ramp ends in white
    EXPECT_EQ(MakeRgb(p.palPalEntry[32].peRed, p.palPalEntry[32].peGreen, p.palPalEntry[32].peBlue),
              0x0000FFu);
    EXPECT_EQ(MakeRgb(p.palPalEntry[40].peRed, p.palPalEntry[40].peGreen, p.palPalEntry[40].peBlue),
              0xFF0000u);
    // The last eight entries of the 256-colour palette have no red and no blue.
    for (int i = 248; i < 256; ++i)
        EXPECT_EQ(p.palPalEntry[std::size_t(i)].peRed + p.palPalEntry[std::size_t(i)].peBlue, 0);
    SetBWPalette(p);
    EXPECT_EQ(p.palNumEntries, 2);
    EXPECT_EQ(p.palPalEntry[1].peGreen, 255);
}

// Drawn at its own size, every format gives exactly its pixels' colours.
TEST(DibGraphic, DrawsPixelIdenticalAtOwnSize) {
    for (TImageFormat format : AllFormats) {
        SCOPED_TRACE(ImageFormatStr(format));
        auto image = test::MakePattern(37, 19, format);
        bool afterDraw = false;
        // The hook must run during AssignTo; afterDraw records that it did.
        image->OnAfterDraw = [&](TDibGraphic&) { afterDraw = true; };
        TBitmap bitmap;
        image->AssignTo(bitmap);
        EXPECT_TRUE(afterDraw);
        ASSERT_EQ(bitmap.Width(), 37);
        // Every format, palette ones included, comes out as a 24-bit bitmap.
        ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
        const QImage drawn = bitmap.ToImage();
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(drawn.pixel(x, y) & 0xFFFFFF, image->GetRGB(x, y)) << x << "," << y;
    }
}

TEST(DibGraphic, CanvasDrawsIntoTheImage) {
    TDibGraphic g;
    g.NewImage(20, 10, ifColor16, nullptr, 0, 0);
    // The canvas colour is in blue-green-red order, so 0x0000FF is pure red, which maps to entry 4
    // (0xAA0000).
    g.Canvas().Brush.SetColor(TColor(0x0000FF)); // red in the canvas's blue-green-red order
    g.Canvas().FillRect(Rect(5, 2, 10, 6));
    EXPECT_EQ(g.GetPaletteIndex(5, 2), 4u); // nearest palette entry
    EXPECT_EQ(g.GetPaletteIndex(9, 5), 4u);
    // FillRect excludes its right and bottom edges: column 10 and row 6 stay index 0.
    EXPECT_EQ(g.GetPaletteIndex(10, 5), 0u);
    EXPECT_EQ(g.GetPaletteIndex(5, 6), 0u);
    g.Canvas().FillRect(Rect(0, 0, 1, 1));
    TDibGraphic copy;
    // Assign must pick up pixels painted through the canvas, not only those already in the bits.
    copy.Assign(g); // what is drawn counts in a copy too
    EXPECT_EQ(copy.GetPaletteIndex(0, 0), 4u);
}

TEST(DibGraphic, CanvasBeyondTheAllocationLimitFailsTheDrawing) {
    TDibGraphic g;
    g.NewImage(64, 64, ifGray256, nullptr, 0, 0); // 4,096 bytes; painted as 16,384
    // The limit holds for the rest of the test; painting needs 16,384 bytes, more than its 8,000.
    TAllocationLimitScope limit(8000);
    g.Canvas().Brush.SetColor(TColor(0xFFFFFF));
    EXPECT_THROW(g.Canvas().FillRect(Rect(0, 0, 64, 64)), EAllocationLimit);
}

TEST(DibGraphic, AssignCopiesImageAndResolution) {
    auto source = test::MakePattern(9, 7, ifColor256);
    source->SetXDotsPerInch(0);
    TDibGraphic copy;
    copy.Assign(*source);
    EXPECT_TRUE(GraphicsIdentical(*source, copy));
    EXPECT_EQ(copy.ImageFormat(), ifColor256);
    // MakePattern's vertical resolution is 100, as the next check shows, so only the horizontal
    // one was cleared.
    EXPECT_EQ(copy.GetXDotsPerInch(), 0); // none stays none
    EXPECT_EQ(copy.GetYDotsPerInch(), 100);
    copy.Assign(TDibGraphic());
    EXPECT_TRUE(copy.Empty());
    copy.Assign(*source);
    // Assigning either an empty graphic or nullptr empties the target.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

TEST(DibGraphic, AssignFromBitmapAndPackedDib) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf8bit);
    // The entries are ARGB, so entry 1 reads back as 0x102030.
    bitmap.SetPalette({0xFF000000u, 0xFF102030u, 0xFFFFFFFFu});
    bitmap.SetSize(6, 3);
    bitmap.ScanLine(1)[4] = 1;
    TDibGraphic g;
    g.Assign(bitmap);
    EXPECT_EQ(g.ImageFormat(), ifColor256);
    EXPECT_EQ(g.GetRGB(4, 1), 0x102030u);

    auto source = test::MakePattern(11, 5, ifColor16);
    // The packed DIB round trip keeps the format and the 200 dpi resolution.
    const std::string dib = source->AsDib();
    TDibGraphic back;
    back.AssignFromDib(dib.data(), dib.size());
    EXPECT_TRUE(GraphicsIdentical(*source, back));
    EXPECT_EQ(back.ImageFormat(), ifColor16);
    EXPECT_EQ(back.GetXDotsPerInch(), 200);
    // A length of zero, one shorter than the 40-byte header, or one byte short of the whole DIB is
    // rejected as invalid.
    for (std::size_t cut : {std::size_t(0), std::size_t(20), dib.size() - 1}) {
        TDibGraphic bad;
        EXPECT_EQ(ErrorOf([&] { bad.AssignFromDib(dib.data(), cut); }), "Invalid HDIB") << cut;
    }
}

namespace {

// A format with three images in a stream: each image is one byte, its grey level.
class TThreeGreys : public TDibGraphic {
public:
    const char* ClassName() const override { return "TThreeGreys"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override { return std::make_unique<TThreeGreys>(); }
    // The image count is the number of bytes in the stream.
    int GetImageCount(TStream& stream) override { return int(stream.Size()); }
    void SingleLoadFromStream(TStream& stream, int index) override {
        // The seek is relative to the current position, so index 1 reads the byte where the stream
        // stands.
        stream.Seek(index - 1, soCurrent);
        std::uint8_t v = 0;
        stream.ReadBuffer(&v, 1);
        NewImage(2, 2, ifGray256, nullptr, 0, 0);
        Fill(MakeRgb(v, v, v));
    }
};

} // namespace

TEST(DibGraphic, MultiLoadMakesFrames) {
    TMemoryStream stream;
    // Three bytes make three frames with the grey levels 0x10, 0x20 and 0x30.
    stream.WriteString(std::string("\x10\x20\x30", 3));
    stream.SetPosition(0);
    TThreeGreys g;
    g.SetMultiLoad(true);
    g.LoadFromStream(stream);
    ASSERT_EQ(g.GetFrameCount(), 3);
    // Frames are numbered from 1, and the graphic shows the current frame.
    EXPECT_EQ(g.CurrentFrame(), 1);
    EXPECT_EQ(g.GetRGB(0, 0), 0x101010u);
    EXPECT_EQ(g.GetFrame(3).GetRGB(1, 1), 0x303030u);
    g.SetCurrentFrame(2);
    EXPECT_EQ(g.GetRGB(0, 0), 0x202020u);
    g.AnimateTimer();
    EXPECT_EQ(g.CurrentFrame(), 3);
    // AnimateTimer moves to the next frame and wraps from the last one back to frame 1.
    g.AnimateTimer();
    EXPECT_EQ(g.CurrentFrame(), 1);
    EXPECT_EQ(ErrorOf([&] { g.SetCurrentFrame(4); }), "Frame 4 does not exist");

    // One image in the stream: an ordinary load of ImageIndex.
    TMemoryStream one;
    // With a single image in the stream, MultiLoad turns itself off and no frames are made.
    one.WriteString("\x40");
    one.SetPosition(0);
    TThreeGreys single;
    single.SetMultiLoad(true);
    single.LoadFromStream(one);
    EXPECT_FALSE(single.MultiLoad());
    EXPECT_EQ(single.GetFrameCount(), 0);
    EXPECT_EQ(single.GetRGB(0, 0), 0x404040u);
}
