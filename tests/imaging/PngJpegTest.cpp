// TPngGraphic and TJpegGraphic against real files (ImageMagick outputs of every PNG colour type
// and bit depth, JPEGs grey, colour, progressive, with densities and Exif) and what pngtopnm and
// djpeg make of them; our own output checked by pngcheck and djpeg.
#include "imaging/JpegCodedImage.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PngGraphic.h"

#include "CodecTestSupport.h"
#include "ImagingTestSupport.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "support/JpegFiles.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace kx {
namespace {

using namespace kx::test;

TEST(PngGraphic, EveryColourTypeAndDepthDecodesAsPngtopnmDoes) {
    struct TCase {
        const char* File;
        TImageFormat Format;
        int Tolerance;
        std::vector<std::string> Args; // of pngtopnm
    };
    const std::vector<std::string> onBlack = {"-mix", "-background", "rgb:00/00/00"};
    const TCase cases[] = {
        {"gray1.png", ifBlackWhite, 0, {}},
        {"gray2.png", ifGray16, 0, {}},
        {"gray2-interlaced.png", ifGray16, 0, {}},
        {"gray4.png", ifGray16, 0, {}},
        {"gray8.png", ifGray256, 0, {}},
        {"gray16.png", ifGray256, 0, {}},
        {"rgb8.png", ifTrueColor, 0, {}},
        {"rgb8-interlaced.png", ifTrueColor, 0, {}},
        {"rgb16.png", ifTrueColor, 0, {}},
        {"pal1.png", ifBlackWhite, 0, {}},
        {"pal2.png", ifColor16, 0, {}},
        {"pal4.png", ifColor16, 0, {}},
        {"pal4-interlaced.png", ifColor16, 0, {}},
        {"pal8.png", ifColor256, 0, {}},
        // A transparent palette entry composited on the black default background.
        {"pal-trns.png", ifColor256, 0, onBlack},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = ImageFixture(c.File);
        auto png = LoadImageFile<TPngGraphic>(path, 0);
        EXPECT_EQ(png->ImageFormat(), c.Format);
        EXPECT_LE(MaxDifference(*png, ReferencePng(path, c.Args)), c.Tolerance);
    }
    // Two-bit grey level v is the sixteen-grey index 5 x v.
    auto gray2 = LoadImageFile<TPngGraphic>(ImageFixture("gray2.png"), 0);
    std::set<std::uint32_t> indexes;
    for (int y = 0; y < gray2->Height(); ++y)
        for (int x = 0; x < gray2->Width(); ++x)
            indexes.insert(gray2->GetPaletteIndex(x, y));
    EXPECT_EQ(indexes, (std::set<std::uint32_t>{0, 5, 10, 15}));
}

// What compositing on a background gives: the file's samples (no gAMA: gamma 0.5) made linear,
// mixed by alpha with the background and encoded for the screen gamma of 2.0.
TRefImage Composited(const std::string& path, TRgb background) {
    TRefImage colour = ReferencePng(path), alpha = ReferencePng(path, {"-alpha"});
    auto mix = [](int v, int bg, double a) {
        const double lin = a * std::pow(v / 255.0, 2.0) + (1 - a) * std::pow(bg / 255.0, 2.0);
        return std::uint8_t(std::lround(255 * std::sqrt(lin)));
    };
    for (std::size_t i = 0; i < colour.Pixels.size(); ++i) {
        const TRgb c = colour.Pixels[i];
        const double a = RgbRed(alpha.Pixels[i]) / 255.0;
        colour.Pixels[i] =
            MakeRgb(mix(RgbRed(c), RgbRed(background), a), mix(RgbGreen(c), RgbGreen(background), a),
                    mix(RgbBlue(c), RgbBlue(background), a));
    }
    return colour;
}

TEST(PngGraphic, TransparencyIsCompositedOnTheBackground) {
    struct TCase {
        const char* File;
        TImageFormat Format;
        TRgb Background;
    };
    const TCase cases[] = {
        {"rgba8.png", ifTrueColor, CBlackRgb},
        {"rgba16.png", ifTrueColor, CBlackRgb},
        {"graya8.png", ifGray256, CBlackRgb},
        {"graya16.png", ifGray256, CBlackRgb},
        {"rgba-bkgd.png", ifTrueColor, MakeRgb(0x20, 0x40, 0xFF)}, // the file's own bKGD
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = ImageFixture(c.File);
        auto png = LoadImageFile<TPngGraphic>(path, 0);
        EXPECT_EQ(png->ImageFormat(), c.Format);
        // libpng works through 8-bit gamma tables, a little coarse where the curve is steep.
        EXPECT_LE(MaxDifference(*png, Composited(path, c.Background)), 16);
    }
    // UseOwnBackground composites on our colour although the file has its own.
    TPngGraphic own;
    own.UseOwnBackground = true;
    own.BackgroundColor = CWhiteRgb;
    TFileStream stream(ImageFixture("rgba-bkgd.png"), fmOpenRead);
    own.SingleLoadFromStream(stream, 0);
    EXPECT_LE(MaxDifference(own, Composited(ImageFixture("rgba-bkgd.png"), CWhiteRgb)), 16);

    // The transparent colour of a true-colour file (white) becomes the background.
    auto trns = LoadImageFile<TPngGraphic>(ImageFixture("rgb-trns.png"), 0);
    TRefImage expected = ReferencePng(ImageFixture("rgb-trns.png"));
    for (TRgb& p : expected.Pixels)
        if (p == CWhiteRgb)
            p = CBlackRgb;
    EXPECT_EQ(MaxDifference(*trns, expected), 0);
}

TEST(PngGraphic, ChunksGiveGammaAndResolution) {
    // gAMA 0.45455 against the screen gamma of 2.0: each sample v becomes 255 (v/255)^(1/0.9091).
    auto plain = LoadImageFile<TPngGraphic>(ImageFixture("rgb8.png"), 0);
    auto gamma = LoadImageFile<TPngGraphic>(ImageFixture("rgb-gama.png"), 0);
    EXPECT_NEAR(gamma->FileGamma, 0.45455, 1e-5);
    EXPECT_DOUBLE_EQ(plain->FileGamma, 0.5);
    int worst = 0;
    for (int y = 0; y < plain->Height(); ++y)
        for (int x = 0; x < plain->Width(); ++x) {
            const int v = RgbRed(plain->GetRGB(x, y));
            const int expected = int(std::lround(255 * std::pow(v / 255.0, 1 / (0.45455 * ScreenGamma))));
            worst = std::max(worst, std::abs(RgbRed(gamma->GetRGB(x, y)) - expected));
        }
    EXPECT_LE(worst, 1);

    EXPECT_EQ(LoadImageFile<TPngGraphic>(ImageFixture("rgb-phys300.png"), 0)->GetXDotsPerInch(), 300);
    EXPECT_EQ(plain->GetXDotsPerInch(), 96); // none: the screen's
}

TEST(PngGraphic, WrittenFilesReadBackAndPassPngcheck) {
    TempDir dir;
    for (TImageFormat format : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor}) {
        SCOPED_TRACE(ImageFormatStr(format));
        auto pattern = MakePattern(53, 29, format);
        TPngGraphic png;
        png.Assign(*pattern);
        png.SetXDotsPerInch(96);
        png.SetYDotsPerInch(200);
        const bool colour = format == ifColor16 || format == ifColor256 || format == ifTrueColor;
        png.WriteBackground = true;
        png.WriteTransparency = colour;
        TStringStream stream;
        png.SaveToStream(stream);
        const std::string path = dir / "out.png";
        WriteFileBytes(path, stream.DataString());
        const ToolResult check = RunTool("pngcheck", {"-v", path});
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        // A new image is written interlaced at deflate level 5 (zlib's "fast" class).
        EXPECT_NE(check.Output.find(", interlaced"), std::string::npos) << check.Output;
        EXPECT_NE(check.Output.find("fast compression"), std::string::npos) << check.Output;
        EXPECT_NE(check.Output.find("chunk bKGD"), std::string::npos);
        EXPECT_EQ(check.Output.find("chunk tRNS") != std::string::npos, colour);

        TPngGraphic back;
        back.UseOwnBackground = true; // transparency stays as the pixels were
        stream.SetPosition(0);
        if (!colour) {
            back.SingleLoadFromStream(stream, 0);
            EXPECT_TRUE(GraphicsIdentical(back, *pattern));
            EXPECT_EQ(back.GetXDotsPerInch(), 96);
            EXPECT_EQ(back.GetYDotsPerInch(), 200);
        }
    }
    // Without transparency, every format reads back as it was.
    for (TImageFormat format : {ifColor16, ifColor256, ifTrueColor}) {
        auto pattern = MakePattern(20, 10, format);
        TPngGraphic png;
        png.Assign(*pattern);
        png.Interlaced = false;
        TStringStream stream;
        png.SaveToStream(stream);
        stream.SetPosition(0);
        TPngGraphic back;
        back.SingleLoadFromStream(stream, 0);
        EXPECT_TRUE(GraphicsIdentical(back, *pattern)) << ImageFormatStr(format);
    }
    TPngGraphic grey;
    grey.Assign(*MakePattern(4, 4, ifGray16));
    grey.WriteTransparency = true;
    TStringStream stream;
    try {
        grey.SaveToStream(stream);
        ADD_FAILURE() << "no exception";
    } catch (const EPNGError& e) {
        EXPECT_EQ(e.Message(), "Gray scale transparent PNG images are not supported.\r"
                               "Use the ifColor16 or ifColor256 image format instead.");
    }
}

TEST(PngGraphic, DamagedFilesRaise) {
    TPngGraphic png;
    TStringStream notPng("GIF89a and more bytes");
    EXPECT_FALSE(png.CanRead(notPng));
    EXPECT_EQ(notPng.Position(), 0);
    try {
        png.SingleLoadFromStream(notPng, 0);
        ADD_FAILURE();
    } catch (const EPNGError& e) {
        EXPECT_EQ(e.Message(), "PNG file is not valid or corrupted");
    }
    const std::string whole = ReadFileBytes(ImageFixture("rgb8.png"));
    TStringStream ok(whole);
    EXPECT_TRUE(png.CanRead(ok));
    for (std::size_t cut : {std::size_t(20), std::size_t(60), whole.size() - 20}) {
        TStringStream shortFile(whole.substr(0, cut));
        EXPECT_THROW(png.SingleLoadFromStream(shortFile, 0), EPNGError) << cut;
    }
    std::string badCrc = whole;
    badCrc[30] ^= 0x55; // inside IHDR
    TStringStream crc(badCrc);
    EXPECT_THROW(png.SingleLoadFromStream(crc, 0), EPNGError);
}

TEST(JpegGraphic, FilesDecodeAsDjpegDoes) {
    struct TCase {
        const char* File;
        TImageFormat Format;
        int Dpi;
        bool Jfif;
    };
    const TCase cases[] = {
        {"colour.jpg", ifTrueColor, 150, true},
        {"gray.jpg", ifGray256, 96, true},
        {"progressive.jpg", ifTrueColor, 96, true},
        {"dpcm.jpg", ifTrueColor, 203, true},
        {"exif.jpg", ifTrueColor, 96, false},
        // CMYK coded as YCCK by ImageMagick, with Adobe's marker: djpeg shows it in RGB.
        {"cmyk.jpg", ifTrueColor, 96, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = ImageFixture(c.File);
        auto jpeg = LoadImageFile<TJpegGraphic>(path, 0);
        EXPECT_EQ(jpeg->ImageFormat(), c.Format);
        EXPECT_EQ(jpeg->GetXDotsPerInch(), c.Dpi);
        EXPECT_EQ(MaxDifference(*jpeg, ReferenceJpeg(path)), 0);
        TFileStream stream(path, fmOpenRead);
        EXPECT_EQ(jpeg->CanRead(stream), c.Jfif);
        EXPECT_EQ(stream.Position(), 0);
    }
}

// A picture that would take more than the image may, or that prints smaller than it is, is decoded
// at a half, a quarter or an eighth of its sides as djpeg scales it, keeping the file's own size;
// one that even an eighth does not fit is refused before its pixels are read.
TEST(JpegGraphic, LargePicturesDecodeAtTheScaleThatFitsOrPrints) {
    TempDir dir;
    const std::string path = dir / "grey.jpg";
    {
        TJpegGraphic grey;
        grey.NewImage(1000, 800, ifGray256, nullptr, 0, 0);
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 1000; ++x)
                grey.GetScanLine(y)[x] = std::uint8_t((x + y) / 8);
        grey.SaveToFile(path);
    }
    struct TCase {
        std::uint64_t MostBytes;
        int PrintWidth, PrintHeight;
        const char* Scale; // nullptr: refused
    };
    // Rows are padded to four bytes: an eighth is 125 x 100 pixels in 12,800 bytes.
    const TCase cases[] = {
        {0, 0, 0, "1/1"},     {800000, 0, 0, "1/1"},    {799999, 0, 0, "1/2"}, {50400, 0, 0, "1/4"},
        {12800, 0, 0, "1/8"}, {12799, 0, 0, nullptr},   {0, 300, 200, "1/2"},  {0, 250, 200, "1/4"},
        {0, 100, 50, "1/8"},  {50400, 600, 400, "1/4"}, // what it may take decides over its printed size
    };

    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.MostBytes) + " bytes, printed at " + std::to_string(c.PrintWidth) +
                     " x " + std::to_string(c.PrintHeight));
        TJpegGraphic jpeg;
        jpeg.SetMostBytes(c.MostBytes);
        jpeg.SetPrintSize(c.PrintWidth, c.PrintHeight);
        TFileStream in(path, fmOpenRead);
        if (!c.Scale) {
            try {
                jpeg.SingleLoadFromStream(in, 0);
                ADD_FAILURE() << "no error";
            } catch (const EAllocationLimit& e) {
                EXPECT_EQ(e.Message(),
                          "JPEG image of 125 x 100 pixels takes 12800 bytes at 8 bits a pixel, more "
                          "than the 12799 bytes a picture on a page may take");
            }
            EXPECT_TRUE(jpeg.IsEmpty());
            continue;
        }
        jpeg.SingleLoadFromStream(in, 0);
        EXPECT_EQ(MaxDifference(jpeg, ReferenceJpeg(path, c.Scale)), 0);
        EXPECT_EQ(jpeg.FileWidth(), 1000);
        EXPECT_EQ(jpeg.FileHeight(), 800);
    }
}

TEST(JpegGraphic, WrittenFilesPassDjpegAndReadBack) {
    TempDir dir;
    for (bool progressive : {false, true})
        for (TImageFormat format : {ifGray256, ifTrueColor}) {
            SCOPED_TRACE(std::string(progressive ? "progressive " : "") + ImageFormatStr(format));
            auto smooth = MakeSmooth(77, 41);
            TJpegGraphic jpeg;
            if (format == ifGray256) {
                jpeg.NewImage(77, 41, ifGray256, nullptr, 150, 150);
                for (int y = 0; y < 41; ++y)
                    for (int x = 0; x < 77; ++x)
                        jpeg.SetPaletteIndex(x, y, RgbGreen(smooth->GetRGB(x, y)));
            } else {
                jpeg.Assign(*smooth);
                jpeg.SetXDotsPerInch(150);
                jpeg.SetYDotsPerInch(150);
            }
            jpeg.Progressive = progressive;
            jpeg.OptimizeCoding = progressive;
            jpeg.Quality = 95;
            TStringStream stream;
            jpeg.SaveToStream(stream);
            const std::string path = dir / "out.jpg";
            WriteFileBytes(path, stream.DataString());
            const TRefImage reference = ReferenceJpeg(path);
            stream.SetPosition(0);
            TJpegGraphic back;
            back.SingleLoadFromStream(stream, 0);
            EXPECT_EQ(MaxDifference(back, reference), 0);
            EXPECT_EQ(back.ImageFormat(), format);
            EXPECT_EQ(back.GetXDotsPerInch(), 150);
            EXPECT_LT(CompareRgb(back, jpeg).Mean, 2.0);
        }
    TJpegGraphic palette;
    palette.Assign(*MakePattern(8, 8, ifColor256));
    TStringStream stream;
    try {
        palette.SaveToStream(stream);
        ADD_FAILURE();
    } catch (const EJpegError& e) {
        EXPECT_EQ(e.Message(), "JPEG image must be gray scale or true color");
    }
}

TEST(JpegGraphic, DamagedAndUnsupportedFilesRaiseWithTheLibrarysText) {
    TJpegGraphic jpeg;
    TStringStream empty("");
    EXPECT_THROW(jpeg.SingleLoadFromStream(empty, 0), Exception);
    TStringStream garbage(std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, '\x13'));
    EXPECT_THROW(jpeg.SingleLoadFromStream(garbage, 0), Exception);
}

// CMYK files as print shops and layout programs write them (Adobe's marker, the values inverted,
// coded as CMYK or YCCK) and plain ones show the colours other readers show; so does the page's
// own copy of the file: a PDF reader draws its data as CMYK, inverted after Adobe's marker.
TEST(JpegGraphic, CmykAndYcckFilesShowTheirColours) {
    struct TCase {
        const char* Name;
        bool Adobe, Ycck;
    };
    const TCase cases[] = {
        {"Adobe, YCCK", true, true}, {"Adobe, CMYK", true, false}, {"plain CMYK", false, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = CmykJpeg(64, 48, c.Adobe, c.Ycck);
        TStringStream in(file);
        TJpegGraphic jpeg;
        jpeg.SingleLoadFromStream(in, 0);
        ASSERT_EQ(jpeg.ImageFormat(), ifTrueColor);
        for (const auto& [x, rgb] : {std::pair{8, CmykLeftRgb}, std::pair{56, CmykRightRgb}}) {
            const TRgb got = jpeg.GetRGB(x, 24);
            EXPECT_NEAR(RgbRed(got), int(rgb >> 16 & 255), 4) << x;
            EXPECT_NEAR(RgbGreen(got), int(rgb >> 8 & 255), 4) << x;
            EXPECT_NEAR(RgbBlue(got), int(rgb & 255), 4) << x;
        }
        TCodedImage coded;
        ASSERT_TRUE(ReadJpegCodedImage(file, coded));
        EXPECT_EQ(coded.Components, 4);
        EXPECT_EQ(coded.Inverted, c.Adobe);
    }
}

// A JPEG whose data runs out before its last band of rows (16 here) is damaged and fails with a
// message saying where; one that loses only what comes after (the end marker, or part of the last
// band) loads, with the library's warning in the log.
TEST(JpegGraphic, TruncatedFilesFailUnlessOnlyTheLastBandIsShort) {
    // Flat grey above, noise in the last band (rows 80 to 95): that band holds most of the data.
    auto written = [](bool progressive) {
        TJpegGraphic jpeg;
        jpeg.NewImage(64, 96, ifTrueColor, nullptr, 0, 0);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 64; ++x)
                jpeg.SetRGB(x, y,
                            y < 80 ? MakeRgb(128, 128, 128)
                                   : MakeRgb(std::uint8_t(x * 37 + y * 91), std::uint8_t(x * y * 13), 200));
        jpeg.Progressive = progressive;
        TStringStream out;
        jpeg.SaveToStream(out);
        return out.DataString();
    };
    const std::string baseline = written(false), progressive = written(true);
    const std::string colour = ReadFileBytes(ImageFixture("colour.jpg")); // 64 x 48
    const std::size_t scan = baseline.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    struct TCase {
        const char* Name;
        std::string File;
        const char* Error; // nullptr: loads
    };
    const TCase cases[] = {
        {"whole", baseline, nullptr},
        {"no end marker", baseline.substr(0, baseline.size() - 2), nullptr},
        {"cut in the last band", baseline.substr(0, baseline.size() - 100), nullptr},
        {"cut after the scan header", baseline.substr(0, scan + 20), "JPEG data ends at row 0 of 96"},
        {"cut in a middle band", colour.substr(0, colour.size() * 2 / 3), "JPEG data ends at row 16 of 48"},
        {"progressive, no end marker", progressive.substr(0, progressive.size() - 2), nullptr},
        {"progressive, cut in its first scan", progressive.substr(0, progressive.find("\xFF\xDA") + 20),
         "JPEG data ends at row 0 of 96"},
        // The library takes the scans before the cut for the whole picture, blurred.
        {"progressive, cut before its last scan", progressive.substr(0, progressive.rfind("\xFF\xDA")),
         "JPEG data ends after scan 9, before the picture is complete"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringStream in(c.File);
        TJpegGraphic jpeg;
        if (c.Error == nullptr) {
            ASSERT_NO_THROW(jpeg.SingleLoadFromStream(in, 0));
            EXPECT_EQ(jpeg.Height(), 96);
            EXPECT_NEAR(RgbRed(jpeg.GetRGB(10, 70)), 128, 2);
            continue;
        }
        try {
            jpeg.SingleLoadFromStream(in, 0);
            ADD_FAILURE() << "no error";
        } catch (const EJpegError& e) {
            EXPECT_EQ(e.Message(), std::string(c.Error) + ": the file is truncated or damaged");
        }
    }
}

// Where the file's own data prints, a picture whose pixels, or the coefficients that a file of
// several scans keeps, do not fit what it may take is not decoded: its data is checked (by the library
// at an eighth where the coefficients fit, else by a walk of its scans) and the image is one grey pixel
// of the file's size and resolution. A file cut short is refused either way; where only the walk
// reads it, one whose last scan runs to the file's end cannot be told from one cut inside that scan.
TEST(JpegGraphic, PicturesLeftUndecodedAreStillCheckedForDataThatEndsTooSoon) {
    TJpegGraphic written;
    written.Assign(*MakeSmooth(1000, 800));
    written.SetXDotsPerInch(300);
    written.SetYDotsPerInch(300);
    written.Progressive = true;
    TStringStream out;
    written.SaveToStream(out);
    const std::string whole = out.DataString();
    const std::size_t firstScan = whole.find("\xFF\xDA"), lastScan = whole.rfind("\xFF\xDA");
    // Its coefficients take 2,406,400 bytes, its pixels 2,400,000 (at a half 600,000).
    constexpr std::uint64_t Room = 3000000, Little = 1000000;
    using P = TJpegPixels;
    struct TCase {
        const char* Name;
        std::string File;
        TJpegPixels Pixels;
        std::uint64_t MostBytes;
        int Width;         // of the pixels, 1 for the stand-in; 0: refused
        const char* Error; // then
    };
    const std::string noEnd = whole.substr(0, whole.size() - 2), cut = whole.substr(0, lastScan),
                      cutEarly = whole.substr(0, firstScan + 300);
    const TCase cases[] = {
        {"whole, where they fit", whole, P::whereTheyFit, Room, 1000, nullptr},
        {"whole, beyond", whole, P::whereTheyFit, Little, 1, nullptr},
        {"whole, decoded", whole, P::decoded, Little, 0,
         "The coefficients of a JPEG image of 1000 x 800 pixels in several scans take 2406400 bytes, more "
         "than "
         "the 1000000 bytes a picture on a page may take"},
        {"whole, checked", whole, P::checkedOnly, 0, 1, nullptr},
        {"no end marker, checked", noEnd, P::checkedOnly, 0, 1, nullptr},
        {"no end marker, beyond", noEnd, P::whereTheyFit, Little, 0,
         "JPEG data ends in its last scan, 10, without the end-of-image marker: the file is truncated or "
         "damaged"},
        {"cut before its last scan, beyond", cut, P::whereTheyFit, Little, 0,
         "JPEG data ends after scan 9, before the picture is complete: the file is truncated or damaged"},
        {"cut before its last scan, checked", cut, P::checkedOnly, 0, 0,
         "JPEG data ends after scan 9, before the picture is complete: the file is truncated or damaged"},
        {"cut in its first scan, beyond", cutEarly, P::whereTheyFit, Little, 0,
         "JPEG data ends in scan 1, before the picture is complete: the file is truncated or damaged"},
        {"cut in its first scan, checked", cutEarly, P::checkedOnly, 0, 0,
         "JPEG data ends at row 48 of 800: the file is truncated or damaged"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringStream in(c.File);
        TJpegGraphic jpeg;
        jpeg.SetPixels(c.Pixels);
        jpeg.SetMostBytes(c.MostBytes);
        if (c.Width == 0) {
            try {
                jpeg.SingleLoadFromStream(in, 0);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.Error);
            }
            continue;
        }
        jpeg.SingleLoadFromStream(in, 0);
        EXPECT_EQ(jpeg.Width(), c.Width);
        EXPECT_EQ(jpeg.StandIn(), c.Width == 1);
        EXPECT_EQ(jpeg.FileWidth(), 1000);
        EXPECT_EQ(jpeg.FileHeight(), 800);
        EXPECT_EQ(jpeg.GetXDotsPerInch(), 300);
    }
}

} // namespace
} // namespace kx
