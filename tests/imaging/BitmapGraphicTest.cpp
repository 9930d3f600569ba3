// TBitmapGraphic: BMP files through the codecs and the platform's bitmap reader, resolution,
// streams positioned inside a larger stream, and written files that netpbm reads.
#include "imaging/BitmapGraphic.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

TEST(BitmapGraphic, SavesAndLoadsEveryFormatWithResolution) {
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifGray256, ifColor256, ifTrueColor}) {
        auto pattern = MakePattern(19, 7, f);
        TBitmapGraphic image;
        image.Assign(*pattern);
        image.SetXDotsPerInch(300);
        image.SetYDotsPerInch(150);
        TMemoryStream stream;
        stream.WriteString(std::string(500, 'x')); // the file starts inside a larger stream
        image.SaveToStream(stream);
        stream.SetPosition(500);
        TBitmapGraphic back;
        ASSERT_TRUE(back.CanRead(stream));
        EXPECT_EQ(stream.Position(), 500);
        std::vector<int> progress;
        back.OnProgress = [&](const void*, std::uint8_t p) { progress.push_back(p); };
        back.SingleLoadFromStream(stream, 0);
        EXPECT_TRUE(SamePixels(back, image)) << f;
        EXPECT_EQ(back.GetXDotsPerInch(), 300);
        EXPECT_EQ(back.GetYDotsPerInch(), 150);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
    }
    TMemoryStream notBmp;
    notBmp.WriteString("BX");
    notBmp.SetPosition(0);
    EXPECT_FALSE(TBitmapGraphic().CanRead(notBmp));
}

TEST(BitmapGraphic, ReadsToolFilesThroughCodecOrFallback) {
    KX_REQUIRE_TOOLS("ppmtobmp", "bmptopnm", "convert", "pamdepth");
    TempDir dir;
    auto rgb = MakePattern(21, 9, ifTrueColor);
    WritePnm(*rgb, dir / "rgb.ppm");
    // 16 and 32 bits and bit fields: the codec refuses them, the platform's reader takes them.
    const struct {
        const char* Make;
        int MaxDifference;
    } cases[] = {{"convert $IN -define bmp:subtype=RGB555 BMP3:$OUT", 8}, // 5 bits a channel
                 {"convert $IN -alpha on BMP3:$OUT", 0},
                 {"convert $IN -alpha on BMP:$OUT", 0},
                 {"ppmtobmp -windows -bpp 24 $IN > $OUT", 0}};
    for (const auto& c : cases) {
        std::string line = c.Make;
        line.replace(line.find("$IN"), 3, dir / "rgb.ppm");
        line.replace(line.find("$OUT"), 4, dir / "out.bmp");
        ASSERT_TRUE(Shell(line)) << line;
        std::unique_ptr<TBitmapGraphic> image;
        ASSERT_NO_THROW(image = LoadAs<TBitmapGraphic>(dir / "out.bmp", 0)) << line;
        EXPECT_EQ(image->ImageFormat(), ifTrueColor) << line;
        EXPECT_LE(CompareRgb(*image, *rgb).Max, c.MaxDifference) << line;
    }
    // An OS/2 1.x header has no resolution fields: the image has none.
    WritePnm(*MakePattern(21, 9, ifColor16), dir / "c16.ppm");
    ASSERT_TRUE(Shell("ppmtobmp -os2 -bpp 4 " + dir / "c16.ppm" + " > " + dir / "os2.bmp"));
    auto os2 = LoadAs<TBitmapGraphic>(dir / "os2.bmp", 0);
    EXPECT_EQ(os2->GetXDotsPerInch(), 0);
    EXPECT_EQ(os2->ImageFormat(), ifColor16);

    // What is written reads back in netpbm.
    for (TImageFormat f : {ifBlackWhite, ifColor16, ifColor256, ifTrueColor}) {
        TBitmapGraphic image;
        image.Assign(*MakePattern(13, 5, f));
        SaveAs(image, dir / "ours.bmp");
        ASSERT_TRUE(Shell("bmptopnm " + dir / "ours.bmp" + " | pamdepth 255 > " + dir / "back.ppm"));
        EXPECT_TRUE(SamePixels(*ReadPnm(dir / "back.ppm"), image)) << f;
    }

    // A file neither reader takes fails with the platform reader's error.
    TMemoryStream junk;
    junk.WriteString("BM not really a bitmap");
    junk.SetPosition(0);
    TBitmapGraphic bad;
    EXPECT_THROW(bad.SingleLoadFromStream(junk, 0), Exception);
}
