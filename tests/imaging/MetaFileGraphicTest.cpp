// TMetaFileGraphic: metafiles played over the background colour, and saved images that play
// back as they were.
#include "imaging/MetaFileGraphic.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Writes the low byte first, so 0x300 becomes 0x00, 0x03.
void Add16(std::string& s, int v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

// A placeable WMF of 100 x 50 logical units at 96 per inch with one black rectangle.
std::string PlaceableWmf() {
    std::string body;
    Add16(body, 1);
    Add16(body, 9);
    Add16(body, 0x300);
    std::string records;
    // CreateBrushIndirect (solid black), SelectObject 0, Rectangle(10, 10, 30, 20), EOF.
    const int brush[] = {7, 0, 0x02FC, 0, 0, 0, 0};
    const int select[] = {4, 0, 0x012D, 0};
    // The rectangle's coordinates are stored last to first: 20, 30, 10, 10 for (10, 10, 30, 20).
    const int rect[] = {7, 0, 0x041B, 20, 30, 10, 10};
    const int eof[] = {3, 0, 0};
    for (int v : brush)
        Add16(records, v);
    for (int v : select)
        Add16(records, v);
    for (int v : rect)
        Add16(records, v);
    for (int v : eof)
        Add16(records, v);
    // Size of the whole metafile in words: an 18-byte header plus 42 bytes of records gives 30. It
    // is stored as low and high halves.
    const int words = (18 + int(records.size())) / 2;
    Add16(body, words & 0xFFFF);
    Add16(body, words >> 16);
    Add16(body, 1); // objects
    Add16(body, 7); // largest record, in words
    Add16(body, 0);
    Add16(body, 0); // unused
    body += records;
    std::string file = "\xD7\xCD\xC6\x9A";
    Add16(file, 0);
    Add16(file, 0);
    Add16(file, 0);
    Add16(file, 100);
    Add16(file, 50);
    Add16(file, 96);
    file += std::string(4, '\0');
    // The check word is the XOR of the ten 16-bit words in the first 20 bytes. Appended, it
    // completes a 22-byte header.
    int check = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        check ^= (unsigned char)file[i] | (unsigned char)file[i + 1] << 8;
    Add16(file, check);
    return file + body;
}

} // namespace

TEST(MetaFileGraphic, PlaysMetafilesOverTheBackground) {
    TStringStream wmf(PlaceableWmf());
    TMetaFileGraphic image;
    ASSERT_TRUE(image.CanRead(wmf));
    // The background must be set before loading, because the area the rectangle leaves uncovered
    // is filled with it.
    image.BackgroundColor = MakeRgb(0, 255, 0);
    image.SingleLoadFromStream(wmf, 0);
    EXPECT_EQ(image.ImageFormat(), ifTrueColor);
    EXPECT_EQ(image.Width(), 100);
    EXPECT_EQ(image.Height(), 50);
    // (20, 15) lies inside the rectangle and (60, 40) outside it.
    EXPECT_EQ(image.GetRGB(20, 15), CBlackRgb);
    EXPECT_EQ(image.GetRGB(60, 40), MakeRgb(0, 255, 0));
    TStringStream other("BM not a metafile");
    // Data without the metafile signature is refused by CanRead.
    EXPECT_FALSE(image.CanRead(other));
}

TEST(MetaFileGraphic, SavedImagesPlayBack) {
    for (TImageFormat f : {ifBlackWhite, ifColor16, ifColor256, ifTrueColor}) {
        TMetaFileGraphic image;
        image.Assign(*MakePattern(37, 21, f));
        TMemoryStream stream;
        image.SaveToStream(stream);
        // Saving leaves the position at the end, so the stream is rewound before CanRead and
        // loading.
        stream.SetPosition(0);
        TMetaFileGraphic back;
        ASSERT_TRUE(back.CanRead(stream));
        back.SingleLoadFromStream(stream, 0);
        // Each of the four formats must play back pixel for pixel.
        EXPECT_TRUE(SamePixels(back, image)) << f;
    }
}
