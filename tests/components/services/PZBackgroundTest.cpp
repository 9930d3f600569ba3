/*
 * Tests the background painter end to end. BMP files are built in memory, loaded into
 * TPZBackground through a rewound TMemoryStream, drawn onto an 8 by 6 RGB32 image through TCanvas,
 * and then checked pixel by pixel. Each TPZBackground is given the shade percentages it wants
 * prepared. Draw takes a target rectangle, a reference rectangle that anchors the pattern, a
 * shade, and a colour to paint when no image exists for that shade. The tests also cover
 * TPZPalette and TPZImageList.
 */
#include "components/services/PZBackground.h"
#include "components/services/PZImageList.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

// Appends the low `bytes` bytes of v, least significant first, as BMP fields are stored; PutLE(s,
// 0x0102, 2) appends 0x02 then 0x01. The shift binds tighter than the mask, so each step takes one
// whole byte.
void PutLE(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(char(v >> (8 * i) & 0xFF));
}

// A 24-bit BMP file, bottom-up, from top-down rows of 0x00RRGGBB pixels.
std::string Bmp24(int w, int h, const std::vector<std::uint32_t>& pixels, int headerSize = 40,
                  std::uint32_t compression = 0) {
    std::string s = "BM";
    PutLE(s, 0, 4);
    PutLE(s, 0, 4);
    // Pixel data starts after the 14-byte file header and the info header: at 54 for the 40-byte
    // header and at 26 for the 12-byte core one.
    PutLE(s, 14 + std::uint32_t(headerSize), 4);
    // The core header holds width and height in 16 bits, so each is written with two bytes.
    if (headerSize == 12) {
        PutLE(s, 12, 4);
        PutLE(s, std::uint32_t(w), 2);
        PutLE(s, std::uint32_t(h), 2);
        PutLE(s, 1, 2);
        PutLE(s, 24, 2);
    } else {
        PutLE(s, 40, 4);
        PutLE(s, std::uint32_t(w), 4);
        PutLE(s, std::uint32_t(h), 4);
        PutLE(s, 1, 2);
        PutLE(s, 24, 2);
        PutLE(s, compression, 4);
        for (int i = 0; i < 5; ++i)
            PutLE(s, 0, 4);
    }
    // Rows are padded to a multiple of four bytes. A 2-pixel row of 6 bytes gets 2 padding bytes,
    // and a 4-pixel row of 12 bytes gets none because of the outer modulo.
    const int pad = (4 - (w * 3) % 4) % 4;
    // A positive height means bottom-up storage, so the last picture row is written first.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            PutLE(s, pixels[size_t(y * w + x)], 3);
        s.append(size_t(pad), '\0');
    }
    return s;
}

// An 8-bit BMP file with its colour table (0x00RRGGBB), bottom-up, from top-down rows of indexes.
std::string Bmp8(int w, int h, const std::vector<std::uint32_t>& colours,
                 const std::vector<std::uint8_t>& pixels) {
    std::string s = "BM";
    PutLE(s, 0, 4);
    PutLE(s, 0, 4);
    // The colour table sits between the info header and the pixels at four bytes per entry, so
    // three colours put the pixels at 66.
    PutLE(s, 14 + 40 + 4 * std::uint32_t(colours.size()), 4);
    PutLE(s, 40, 4);
    PutLE(s, std::uint32_t(w), 4);
    PutLE(s, std::uint32_t(h), 4);
    PutLE(s, 1, 2);
    PutLE(s, 8, 2);
    PutLE(s, 0, 4);
    PutLE(s, 0, 4);
    PutLE(s, 0, 4);
    PutLE(s, 0, 4);
    PutLE(s, std::uint32_t(colours.size()), 4);
    PutLE(s, 0, 4);
    for (std::uint32_t c : colours)
        PutLE(s, c, 4);
    // Each pixel takes one byte, so a 2-pixel row needs 2 padding bytes.
    const int pad = (4 - w % 4) % 4;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            s.push_back(char(pixels[size_t(y * w + x)]));
        s.append(size_t(pad), '\0');
    }
    return s;
}

void Fill(TMemoryStream& stream, const std::string& bytes) {
    // Clears the old contents and rewinds after writing, so the next read starts at the first
    // byte.
    stream.Clear();
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
}

constexpr std::uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, White = 0xFFFFFF;

class Background : public ::testing::Test {
protected:
    Background() : Image(8, 6, QImage::Format_RGB32), Canvas(&Image) { Image.fill(Qt::black); }
    QRgb At(int x, int y) {
        // The canvas is released before the image is read, and the alpha byte is masked off so
        // that results compare with the 0x00RRGGBB constants.
        Canvas.Release();
        return Image.pixel(x, y) & 0xFFFFFF;
    }
    void Load(TPZBackground& background, const std::string& bytes) {
        TMemoryStream stream;
        Fill(stream, bytes);
        background.LoadFromStream(stream);
    }

    QImage Image;
    TCanvas Canvas;
    const std::string Tile = Bmp24(2, 2, {Red, Green, Blue, White});
};

TEST_F(Background, DibHeaderCheck) {
    TPZBackground background(nullptr, &Canvas, {100});
    struct Case {
        std::string Bytes;
        const char* Message;
    } cases[] = {
        {Bmp24(2, 2, {Red, Green, Blue, White}, 12), "Invalid bitmap image"}, // the old core header
        {Bmp24(2, 2, {Red, Green, Blue, White}, 40, 1), "Unsupported bitmap image"},
        {Tile.substr(0, 40), "Invalid bitmap image"},
        {Tile.substr(0, Tile.size() - 4), "Invalid bitmap image"}, // rows cut short
    };
    // Each bad file must throw EInvalidGraphic with the expected message and leave no entry;
    // reaching ADD_FAILURE means nothing was thrown.
    for (const Case& c : cases) {
        TMemoryStream stream;
        Fill(stream, c.Bytes);
        try {
            background.LoadFromStream(stream);
            ADD_FAILURE() << c.Message;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(background.Entry(), nullptr);
    }
    // The bitmap class itself reads the core header; the background refuses it all the same.
    TBitmap bitmap;
    bitmap.LoadFromBmp(cases[0].Bytes);
    EXPECT_EQ(bitmap.Width(), 2);

    // A huge size in the header allocates nothing.
    std::string huge = Tile;
    // Bytes 18 to 21 hold the little-endian width of the info header, so these writes make it
    // 0x0FFFFFFF.
    huge[18] = '\xFF';
    huge[19] = '\xFF';
    huge[20] = '\xFF';
    huge[21] = '\x0F';
    EXPECT_THROW(TPZBackgroundBitmap{huge}, EInvalidGraphic);

    // Every load above failed, so Draw has no entry and fills the area with clLime, which reads
    // back as 0x00FF00.
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 100, clLime);
    EXPECT_EQ(At(3, 3), 0x00FF00u); // without image: the solid colour
}

TEST_F(Background, TiledShadedAndOffset) {
    TPZBackground background(nullptr, &Canvas, {100, 60});
    Load(background, Tile);
    ASSERT_NE(background.Entry(), nullptr);
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 100, clBlack);
    // The 2 by 2 tile repeats from the reference origin. Pixel (2, 1) maps to tile (0, 1), which
    // is Blue, and (5, 3) maps to tile (1, 1), which is White.
    EXPECT_EQ(At(0, 0), Red);
    EXPECT_EQ(At(1, 0), Green);
    EXPECT_EQ(At(2, 1), Blue);
    EXPECT_EQ(At(5, 3), White);
    // 60 %: every component scaled.
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 4, 4), 60, clBlack);
    // Red at 60 % is ColMulDiv(255, 60, 100), which is 153. Pixel (3, 3) maps to White, so all
    // three of its components read 153, giving 0x999999.
    EXPECT_EQ(At(0, 0), std::uint32_t(ColMulDiv(255, 60, 100)) << 16);
    EXPECT_EQ(At(3, 3), 0x999999u);
    // The texture moves with an offset.
    background.SetOffset(1, 1);
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 100, clBlack);
    // With offset (1, 1), pixel (0, 0) shows tile (1, 1), White, and pixel (1, 1) shows tile (0,
    // 0), Red.
    EXPECT_EQ(At(0, 0), White);
    EXPECT_EQ(At(1, 1), Red);
    // A shade nobody asked for has no image: the colour.
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 140, clLime);
    EXPECT_EQ(At(4, 4), 0x00FF00u);
}

TEST_F(Background, EightBitShadesStayWithinTheColourTable) {
    constexpr std::uint32_t Dark = 0x780000, Bright = 0xC80000;
    TPZBackground background(nullptr, &Canvas, {100, 60, 140});
    Load(background, Bmp8(2, 1, {Bright, Dark, White}, {0, 1}));
    ASSERT_EQ(background.Entry()->BitCount(), 8);
    // The 2 by 1 reference puts index 0 (Bright) at x 0 and index 1 (Dark) at x 1.
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 2, 1), 100, clBlack);
    EXPECT_EQ(At(0, 0), Bright);
    EXPECT_EQ(At(1, 0), Dark);
    // 60 % of 200 is 120 (the dark red) and of 120 is 72, nearest to the dark red too; 140 % gives
    // 255 and 168, both nearest to the bright red.
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 2, 1), 60, clBlack);
    EXPECT_EQ(At(0, 0), Dark);
    EXPECT_EQ(At(1, 0), Dark);
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 2, 1), 140, clBlack);
    EXPECT_EQ(At(0, 0), Bright);
    EXPECT_EQ(At(1, 0), Bright);
}

TEST_F(Background, CentredAndTransparent) {
    TPZBackground background(nullptr, &Canvas, {100, 60});
    Load(background, Bmp24(2, 2, {Red, Green, Blue, White}));
    background.SetStyle(bsCentered);
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 100, clBlack);
    // The centre of the image at the centre of the reference (4, 3).
    EXPECT_EQ(At(3, 2), Red);
    EXPECT_EQ(At(4, 3), White);
    EXPECT_EQ(At(0, 0), 0u);
    EXPECT_EQ(At(5, 3), 0u);

    // Transparent: the bottom-left colour (Blue) lets the colour through; other shades paint the
    // colour only.
    background.SetStyle(bsTiled);
    background.SetTransparent(true);
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 100, clYellow);
    EXPECT_EQ(At(0, 0), Red);
    // Pixel (0, 1) is tile (0, 1), the Blue key colour, so the yellow shows through as 0xFFFF00.
    EXPECT_EQ(At(0, 1), 0xFFFF00u);
    background.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 60, clYellow);
    EXPECT_EQ(At(0, 0), 0xFFFF00u);
}

TEST_F(Background, IdenticalBitmapsShareOneEntry) {
    // The registry is one shared instance that outlives each test, so counts are compared with the
    // value taken first.
    TPZBackgroundBitmaps& registry = TPZBackgroundBitmaps::Instance();
    const int before = registry.Count();
    // Held in a unique_ptr so it can be destroyed partway through the test.
    auto first = std::make_unique<TPZBackground>(nullptr, &Canvas, std::initializer_list<int>{100, 60, 140});
    TPZBackground second(nullptr, &Canvas, {100});
    Load(*first, Tile);
    Load(second, Tile);
    // Identical bytes load into one shared entry. The registry grows by one and the entry counts
    // both users, while each background keeps its own key.
    EXPECT_EQ(first->Entry(), second.Entry());
    EXPECT_EQ(registry.Count(), before + 1);
    EXPECT_EQ(first->Entry()->RefCount(), 2);
    EXPECT_NE(first->Key(), second.Key());
    first.reset();
    ASSERT_NE(second.Entry(), nullptr);
    // After first is destroyed the entry remains for second, and only the shade that second asked
    // for is present.
    EXPECT_TRUE(second.Entry()->HasShade(100));
    EXPECT_FALSE(second.Entry()->HasShade(60));
    second.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 100, clBlack);
    EXPECT_EQ(At(1, 0), Green);
    // A bitmap assigned through the bitmap class works the same.
    TBitmap bitmap;
    bitmap.LoadFromBmp(Bmp24(1, 1, {Blue}));
    second.SetBitmap(bitmap);
    second.Draw(Rect(0, 0, 8, 6), Rect(0, 0, 8, 6), 100, clBlack);
    // A 1 by 1 tile covers every pixel, so the far corner is Blue. Switching bitmaps leaves the
    // registry count where it was.
    EXPECT_EQ(At(7, 5), Blue);
    EXPECT_EQ(registry.Count(), before + 1);
}

TEST(PZPalette, NearestAndFind) {
    TPZPalette palette;
    for (std::uint32_t c : {0x000000u, 0x808080u, 0xFF0000u, 0x7F7F81u})
        palette.Add(c);
    EXPECT_EQ(palette.Find(0xFF0000), 2);
    EXPECT_EQ(palette.Find(0x123456), -1);
    EXPECT_EQ(palette.NearestIndex(0x7F8080), 1); // ties go to the first
    EXPECT_EQ(palette.NearestIndex(0xF01010), 2);
    // Adds past 256 entries are ignored, so the 304 adds leave 256.
    for (int i = 0; i < 300; ++i)
        palette.Add(0);
    EXPECT_EQ(palette.Count(), 256);
    // 200 at 140 % is 280, which is held at 255; 255 at 60 % is 153.
    EXPECT_EQ(ColMulDiv(200, 140, 100), 255);
    EXPECT_EQ(ColMulDiv(255, 60, 100), 153);
}

TEST(PZImageList, MaskedImagesDrawByIndex) {
    TPZImageList list(3, 3);
    TBitmap bitmap;
    bitmap.LoadFromBmp(Bmp24(3, 3, {Red, Red, White, Red, Red, White, White, White, White}));
    EXPECT_EQ(list.AddMasked(bitmap, clWhite), 0);
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        TCanvas canvas(&image);
        list.Draw(canvas, 1, 1, 0);
        list.Draw(canvas, 0, 0, 5); // outside the list: nothing
    }
    // Drawn at (1, 1), image pixel (0, 0) is Red. Pixel (3, 1) is image pixel (2, 0), which is
    // White and masked, so the black beneath stays.
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, Red);
    EXPECT_EQ(image.pixel(3, 1) & 0xFFFFFF, 0u); // masked out
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);
}

} // namespace
