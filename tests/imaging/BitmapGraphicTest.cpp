// TBitmapGraphic: BMP files through the codecs and the platform's bitmap reader, resolution,
// streams positioned inside a larger stream, written files that netpbm reads, and pictures read a
// row at a time with fewer pixels.
#include "imaging/BitmapGraphic.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"
#include "imaging/ImagingMisc.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "support/BmpFiles.h"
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
    // 16 and 32 bits and bit fields: the codec refuses them, the platform's reader takes them; 24
    // bits behind ImageMagick's 124-byte header: the codec's.
    const struct {
        const char* Make;
        int MaxDifference;
    } cases[] = {{"convert $IN -define bmp:subtype=RGB555 BMP3:$OUT", 8}, // 5 bits a channel
                 {"convert $IN -alpha on BMP3:$OUT", 0},
                 {"convert $IN -alpha on BMP:$OUT", 0},
                 {"convert $IN BMP:$OUT", 0},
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

// A picture too large to be held whole is read a row at a time with fewer pixels: for every kind of
// BMP, the header tells the size and the bits a load holds it in, a sampled load at its own size
// holds what a load holds (runs that skip rows and pass the picture's end too), and one of fewer
// pixels the load's pixel nearest to each of its own. A file cut short is refused with the reason a
// load gives.
TEST(BitmapGraphic, SampledLoadsHoldTheNearestOfTheLoadsPixels) {
    const QImage picture = BmpTestPicture(37, 23), twoColours = BmpTestPicture(37, 23, 2);
    // 5 x 5 pixels: a run longer than the row, a literal, a move right and up over a row, the end
    // of the picture two rows early.
    const std::string moves = {9, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 2, 4, 8, 0, 1};
    const std::string small = MakeBmp(BmpTestPicture(5, 5), BmpRle8);
    const struct {
        const char* Name;
        std::string File;
        int Bits; // as a load holds it
    } cases[] = {
        {"1 bit", MakeBmp(twoColours, {"", 1, 0}), 1},
        {"4 bits, top-down", MakeBmp(picture, {"", 4, 0, {}, true}), 4},
        {"8 bits", MakeBmp(picture, {"", 8, 0}), 8},
        {"runs of 8 bits", MakeBmp(picture, BmpRle8), 8},
        {"runs of 4 bits", MakeBmp(picture, BmpRle4), 4},
        {"runs of 8 bits, two colours", MakeBmp(twoColours, BmpRle8), 4},
        {"runs of 8 bits, two colours, a 124-byte header", MakeBmp(twoColours, {"", 8, 1, {}, false, 124}),
         4},
        {"runs of 4 bits, a 108-byte header", MakeBmp(picture, {"", 4, 2, {}, false, 108}), 4},
        {"8 bits, a 124-byte header", MakeBmp(picture, {"", 8, 0, {}, false, 124}), 8},
        {"runs that skip rows", small.substr(0, std::uint8_t(small[10])) + moves, 8},
        {"16 bits 5-5-5", MakeBmp(picture, Bmp555), 24},
        {"16 bits 5-6-5", MakeBmp(picture, Bmp565), 24},
        {"24 bits, top-down", MakeBmp(picture, {"", 24, 0, {}, true}), 24},
        {"32 bits", MakeBmp(picture, {"", 32, 0}), 24},
        {"32 bits, masks in the high bytes",
         MakeBmp(picture, {"", 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}}), 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream file;
        file.WriteString(c.File);
        file.SetPosition(0);
        TBmpPictureShape shape;
        ASSERT_TRUE(TBitmapGraphic::ReadShape(file, shape));
        EXPECT_EQ(file.Position(), 0);
        TBitmapGraphic whole;
        whole.SingleLoadFromStream(file, 0);
        EXPECT_EQ(shape.Width, whole.Width());
        EXPECT_EQ(shape.Height, whole.Height());
        EXPECT_EQ(shape.Bits, c.Bits);
        EXPECT_EQ(GetBitDepth(whole.ImageFormat()), c.Bits);
        EXPECT_EQ(shape.XDpi, whole.GetXDotsPerInch());
        const struct {
            int Width, Height;
        } sizes[] = {{whole.Width(), whole.Height()}, {whole.Width() / 3 + 1, whole.Height() / 2 + 1}};
        for (const auto& size : sizes) {
            SCOPED_TRACE(size.Width);
            file.SetPosition(0);
            TBitmapGraphic sampled;
            sampled.SampledLoadFromStream(file, size.Width, size.Height);
            ASSERT_EQ(sampled.Width(), size.Width);
            ASSERT_EQ(sampled.Height(), size.Height);
            EXPECT_EQ(sampled.ImageFormat(), whole.ImageFormat());
            const std::vector<int> columns = NearestPixels(size.Width, whole.Width()),
                                   rows = NearestPixels(size.Height, whole.Height());
            for (int y = 0; y < size.Height; ++y)
                for (int x = 0; x < size.Width; ++x)
                    ASSERT_EQ(sampled.GetRGB(x, y),
                              whole.GetRGB(columns[std::size_t(x)], rows[std::size_t(y)]))
                        << x << ", " << y;
        }
    }

    const std::string runs = MakeBmp(picture, BmpRle8), rows = MakeBmp(picture, {"", 8, 0});
    for (const std::string& cut : {runs.substr(0, runs.size() - 9), rows.substr(0, rows.size() - 1)}) {
        TMemoryStream file;
        file.WriteString(cut);
        file.SetPosition(0);
        std::string loaded;
        try {
            TBitmapGraphic().SingleLoadFromStream(file, 0);
        } catch (const EInvalidGraphic& e) {
            loaded = e.what();
        }
        ASSERT_NE(loaded, "");
        file.SetPosition(0);
        TBitmapGraphic sampled;
        try {
            sampled.SampledLoadFromStream(file, 10, 10);
            ADD_FAILURE() << "read: " << loaded;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.what(), loaded);
        }
        EXPECT_TRUE(sampled.IsEmpty());
    }

    // The one row it decodes at a time stays within the allocation budget: a picture of one row of
    // 2,000,000 pixels in 16 KB of runs, sampled to 100 pixels, under a limit of 1 MB.
    std::string wide = MakeBmp(BmpTestPicture(2, 1), BmpRle8);
    wide = wide.substr(0, std::uint8_t(wide[10]));
    wide.replace(18, 4, std::string("\x80\x84\x1E\0", 4));
    for (int i = 0; i < 8000; ++i)
        wide += std::string("\xFF\1", 2);
    wide += std::string("\0\1", 2);
    TMemoryStream file;
    file.WriteString(wide);
    file.SetPosition(0);
    TAllocationLimitScope limit(1 << 20);
    TBitmapGraphic sampled;
    EXPECT_THROW(sampled.SampledLoadFromStream(file, 100, 1), EAllocationLimit);
}
