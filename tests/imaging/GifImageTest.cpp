// TGIFImage against real files: GIFs made by ImageMagick and gifsicle decode to the frames that
// ImageMagick's -coalesce gives, and what the image writes is read back by giflib, gifsicle and
// ImageMagick. Also the image class's conversions, caches and options.
#include "GifTestSupport.h"

#include "imaging/DibGraphic.h"
#include "imaging/GifFirstFrame.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/codecs/GifColorReduction.h"
#include "imaging/codecs/GifPainter.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::LoadGif;
using test::MagickCoalesce;
using test::MaxRgbaDifference;
using test::ReadFileBytes;
using test::RunGifTool;
using test::TempDir;

bool HaveTools() {
    return test::HaveTool("convert") && test::HaveTool("gifsicle") && test::HaveTool("gif2rgb");
}

// Builds the varied GIF files of the tests in a folder; returns their paths.
std::vector<std::string> MakeRealGifs(const TempDir& dir) {
    const std::string ppm = dir / "picture.ppm";
    test::WritePpm(test::TestPicture(37, 23, 60), ppm);
    const std::string ppm2 = dir / "picture2.ppm";
    test::WritePpm(test::TestPicture(37, 23, 200).mirrored(true, false), ppm2);
    std::vector<std::pair<std::string, std::vector<std::string>>> convert = {
        {"colors256.gif", {ppm, "-colors", "256"}},
        {"colors2.gif", {ppm, "-colors", "2"}},
        {"colors5.gif", {ppm, "-colors", "5"}},
        {"colors16_interlaced.gif", {ppm, "-colors", "16", "-interlace", "GIF"}},
        {"gray.gif", {ppm, "-colorspace", "gray", "-colors", "100"}},
        {"transparent.gif",
         {"-size", "31x17", "canvas:none", "-fill", "red", "-draw", "rectangle 3,2 20,12", "-fill", "blue",
          "-draw", "circle 25,8 28,8"}},
        {"comment87.gif",
         {ppm, "-colors", "8", "-comment", "made for the tests", "GIF87:" + (dir / "tmp87.gif")}},
        {"animated.gif", {"-delay",     "7",
                          "-dispose",   "none",
                          "-size",      "40x30",
                          "xc:navy",    "-dispose",
                          "background", "-page",
                          "+5+4",       "-size",
                          "12x9",       "canvas:none",
                          "-fill",      "red",
                          "-draw",      "rectangle 0,0 6,8",
                          "-dispose",   "previous",
                          "-page",      "+20+10",
                          "-size",      "10x10",
                          "xc:yellow",  "-dispose",
                          "none",       "-page",
                          "+3+3",       "-size",
                          "6x20",       "xc:green",
                          "-dispose",   "background",
                          "-page",      "+0+0",
                          ppm2,         "-page",
                          "+30+25",     "-size",
                          "9x4",        "xc:white",
                          "-loop",      "3"}},
    };
    std::vector<std::string> paths;
    for (auto& [name, args] : convert) {
        std::string out = dir / name;
        std::vector<std::string> all = args;
        if (name == "comment87.gif") {
            all.back() = "GIF87:" + out;
        } else {
            all.push_back(out);
        }
        if (RunGifTool("convert", all).ExitCode == 0)
            paths.push_back(out);
        else
            ADD_FAILURE() << "convert failed for " << name;
    }
    // gifsicle: local colour maps, interlacing, comments, loop counts and unknown extensions.
    const std::string animated = dir / "animated.gif";
    const std::vector<std::pair<std::string, std::vector<std::string>>> gifsicle = {
        {"gs_local.gif",
         {"--no-warnings", "--change-color", "#000080", "#102030", animated, "--colors", "64"}},
        {"gs_interlaced.gif",
         {"-i", "--comment", "a comment", "--loopcount=0", "--extension", "0x44", "unknown",
          "--app-extension", "KESTRELX1.0", "some data", animated}},
        {"gs_optimized.gif", {"-O2", animated}},
    };
    for (auto& [name, args] : gifsicle) {
        std::string out = dir / name;
        std::vector<std::string> all = args;
        all.insert(all.begin(), {"-o", out});
        if (RunGifTool("gifsicle", all).ExitCode == 0)
            paths.push_back(out);
    }
    return paths;
}

TEST(GifImage, RealFilesDecodeToMagickFramesAndRoundTrip) {
    if (!HaveTools())
        GTEST_SKIP() << "convert, gifsicle and gif2rgb are needed";
    TempDir dir;
    const std::vector<std::string> paths = MakeRealGifs(dir);
    ASSERT_GE(paths.size(), 10u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::vector<std::string> warnings;
        auto image = LoadGif(ReadFileBytes(path), &warnings);
        const std::vector<QImage> expected = MagickCoalesce(path);
        const std::vector<QImage> ours = CoalesceGIFFrames(*image);
        ASSERT_EQ(ours.size(), expected.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(MaxRgbaDifference(ours[i], expected[i]), 0) << "frame " << i;

        // Written back with both encoders, the file reads the same in every reader.
        for (TGIFCompression compression : {gcLZW, gcRLE}) {
            image->SetCompression(compression);
            const std::string out = dir / "out.gif";
            test::WriteFileBytes(out, test::SaveGif(*image));
            const std::vector<QImage> again = MagickCoalesce(out);
            ASSERT_EQ(again.size(), expected.size());
            for (std::size_t i = 0; i < again.size(); ++i)
                EXPECT_EQ(MaxRgbaDifference(again[i], expected[i]), 0) << "frame " << i;
            EXPECT_EQ(RunGifTool("gifsicle", {"--info", out}).ExitCode, 0);
            EXPECT_EQ(RunGifTool("gif2rgb", {"-1", "-o", dir / "out.rgb", out}).ExitCode, 0);
            auto reread = LoadGif(ReadFileBytes(out));
            EXPECT_EQ(reread->Images().Count(), image->Images().Count());
        }
    }
}

TEST(GifImage, KeepsCommentsLoopsAndUnknownExtensions) {
    if (!HaveTools())
        GTEST_SKIP() << "convert and gifsicle are needed";
    TempDir dir;
    const std::string path = dir / "ext.gif";
    ASSERT_EQ(RunGifTool("convert", {"-size", "8x8", "xc:red", "-size", "8x8", "xc:blue", dir / "two.gif"})
                  .ExitCode,
              0);
    ASSERT_EQ(RunGifTool("gifsicle", {"-o", path, "--comment", "first", "--loopcount=5", "--app-extension",
                                      "KESTRELX1.0", "payload", dir / "two.gif"})
                  .ExitCode,
              0);
    auto image = LoadGif(ReadFileBytes(path));
    const std::string saved = test::SaveGif(*image);
    test::WriteFileBytes(dir / "saved.gif", saved);
    const std::string info = RunGifTool("gifsicle", {"--xinfo", dir / "saved.gif"}).Output;
    EXPECT_NE(info.find("loop count 5"), std::string::npos) << info;
    EXPECT_NE(info.find("first"), std::string::npos) << info;
    EXPECT_NE(info.find("KESTRELX1.0"), std::string::npos) << info;
    EXPECT_EQ(saved.substr(0, 6), "GIF89a");
}

TEST(GifImage, PrintPathDrawsTheFirstFrameIntoARasterImage) {
    test::TGifBytes gif;
    // Two frames of 4 x 2 over a 4 x 2 screen; frame 0 has a transparent index 1.
    gif.Header(4, 2, 4).Control(0, 10, true, 1);
    gif.Image(0, 0, 4, 2, {4, 0, 1, 2, 3, 0, 1, 2, 3, 5}, 2);
    gif.Control(0, 10, false, 0).Image(0, 0, 4, 2, {4, 3, 3, 3, 3, 3, 3, 3, 3, 5}, 2).Trailer();
    auto image = LoadGif(gif.Data);
    ASSERT_EQ(image->Images().Count(), 2);
    for (int round = 0; round < 2; ++round) {
        TDibGraphic dib;
        dib.Assign(*image);
        ASSERT_EQ(dib.Width(), 4);
        ASSERT_EQ(dib.ImageFormat(), ifTrueColor);
        // Colour i of the table is (i*40, i*90, 255 - i*20); index 1 is transparent and shows black.
        EXPECT_EQ(dib.GetRGB(0, 0), MakeRgb(0, 0, 255));
        EXPECT_EQ(dib.GetRGB(1, 0), CBlackRgb);
        EXPECT_EQ(dib.GetRGB(2, 0), MakeRgb(80, 180, 215));
        EXPECT_EQ(dib.GetRGB(3, 1), MakeRgb(120, 14, 195));
    }
    EXPECT_TRUE(image->GetTransparent());
    image.reset(); // stops the animation the drawing started
}

// The first frame of a GIF file as ImageMagick puts it on its screen over white (RGB).
QImage MagickFirstFrameOnWhite(const std::string& path) {
    const test::ToolResult size = RunGifTool("identify", {"-format", "%W %H\n", path + "[0]"});
    int w = 0, h = 0;
    if (size.ExitCode != 0 || std::sscanf(size.Output.c_str(), "%d %d", &w, &h) != 2)
        return {};
    const std::string rgb =
        RunGifTool("convert", {path + "[0]", "-background", "white", "-flatten", "-depth", "8", "rgb:-"})
            .Output;
    if (rgb.size() != std::size_t(w) * std::size_t(h) * 3)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) +
                            (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3;
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return image;
}

// What an image job prints of a GIF: its first frame on white in the depth its colours need, as
// ImageMagick shows that frame on its screen, and sampled to fewer pixels each the nearest one.
TEST(GifImage, TheFirstFrameOfAnImageJobIsItsScreenOnWhiteInTheDepthOfItsColours) {
    if (!HaveTools())
        GTEST_SKIP() << "convert, gifsicle and gif2rgb are needed";
    TempDir dir;
    MakeRealGifs(dir);
    // A first frame of 12 x 9 on a screen of 40 x 30; and one of all 256 colours of its table,
    // none white, on a larger screen: only 24 bits hold white beside them.
    const std::string corner = dir / "corner.gif";
    ASSERT_EQ(RunGifTool("convert", {"-page", "40x30+5+4", "-size", "12x9", "xc:red", "-page", "+0+0",
                                     "-size", "40x30", "xc:navy", "-loop", "0", corner})
                  .ExitCode,
              0);
    test::TGifBytes full;
    std::vector<int> codes = {256};
    for (int i = 0; i < 256; ++i)
        codes.push_back(i);
    codes.push_back(257);
    full.Header(20, 20, 256).Image(2, 2, 16, 16, codes, 8).Trailer();
    const std::string allColours = dir / "all-colours.gif";
    test::WriteFileBytes(allColours, full.Data);
    struct TCase {
        std::string Path;
        TImageFormat Format;
    };
    const std::vector<TCase> cases = {
        {dir / "colors256.gif", ifColor256},
        {dir / "colors2.gif", ifBlackWhite},
        {dir / "colors5.gif", ifColor16},
        {dir / "colors16_interlaced.gif", ifColor16},
        // Red, blue and, at the transparent index, the paper.
        {dir / "transparent.gif", ifColor16},
        {dir / "animated.gif", ifBlackWhite},
        {dir / "gs_local.gif", ifColor16},
        {corner, ifBlackWhite},
        {allColours, ifTrueColor},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        const QImage expected = MagickFirstFrameOnWhite(c.Path);
        ASSERT_FALSE(expected.isNull());
        auto image = std::make_unique<TGIFImage>();
        image->DecodeFirstFrameOnly = true;
        TStringStream stream(ReadFileBytes(c.Path));
        image->LoadFromStream(stream);
        image->CheckWhole();
        TDibGraphic dib;
        GifFirstFrame(*image, dib, image->Width(), image->Height());
        EXPECT_EQ(int(dib.ImageFormat()), int(c.Format));
        ASSERT_EQ(dib.Width(), expected.width());
        ASSERT_EQ(dib.Height(), expected.height());
        int wrong = 0;
        for (int y = 0; y < dib.Height(); ++y)
            for (int x = 0; x < dib.Width(); ++x)
                wrong += dib.GetRGB(x, y) != (expected.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(wrong, 0);

        // Half as many pixels a side: each the one nearest to its centre, over the same inches.
        TDibGraphic half;
        const int w = (image->Width() + 1) / 2, h = (image->Height() + 1) / 2;
        GifFirstFrame(*image, half, w, h);
        ASSERT_EQ(half.Width(), w);
        wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += half.GetRGB(x, y) != (expected.pixel((2 * x + 1) * expected.width() / (2 * w),
                                                              (2 * y + 1) * expected.height() / (2 * h)) &
                                               0xFFFFFF);
        EXPECT_EQ(wrong, 0);
        EXPECT_NEAR(double(half.Width()) / half.GetXDotsPerInch(),
                    double(dib.Width()) / dib.GetXDotsPerInch(), 0.05);
    }
}

// Decoding the first frame only, the later frames hold no pixels, yet one that the file ends
// inside still makes the file one cut short.
TEST(GifImage, LaterFramesOfAFirstFrameLoadAreSteppedOverAndJudgedAsDecodedOnes) {
    test::TGifBytes gif;
    gif.Header(4, 2, 4).Image(0, 0, 4, 2, {4, 0, 1, 2, 3, 0, 1, 2, 3, 5}, 2);
    const std::size_t second = gif.Data.size();
    gif.Image(0, 0, 4, 2, {4, 3, 3, 3, 3, 3, 3, 3, 3, 5}, 2).Trailer();
    const auto load = [](const std::string& bytes, bool firstOnly) {
        auto image = std::make_unique<TGIFImage>();
        image->DecodeFirstFrameOnly = firstOnly;
        TStringStream stream(bytes);
        image->LoadFromStream(stream);
        return image;
    };
    auto first = load(gif.Data, true);
    ASSERT_EQ(first->Images().Count(), 2);
    EXPECT_EQ(first->Images()[0]->DataSize(), 8u);
    EXPECT_EQ(first->Images()[1]->DataSize(), 0u);
    EXPECT_NO_THROW(first->CheckWhole());
    // Cut inside the second frame's data block, and after it before its terminator: a frame stepped
    // over is judged as a decoded one is, short of rows or lacking only what follows its pixels.
    const auto outcome = [&load](const std::string& bytes, bool firstOnly) {
        try {
            load(bytes, firstOnly)->CheckWhole();
            return std::string("whole");
        } catch (const GIFException& e) {
            return std::string(e.what());
        }
    };
    const std::size_t block = second + 10 + 1;
    EXPECT_EQ(outcome(gif.Data.substr(0, block + 2), true),
              "GIF data ends after 0 of 2 rows of frame 2: the file is truncated or damaged");
    EXPECT_EQ(outcome(gif.Data.substr(0, gif.Data.size() - 2), true), "whole");
    for (const std::size_t cut : {block + 2, gif.Data.size() - 2}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(outcome(gif.Data.substr(0, cut), true), outcome(gif.Data.substr(0, cut), false));
    }
}

TEST(GifImage, BitmapsOfTheImage) {
    test::TGifBytes gif;
    // A 100 x 100 screen whose first frame is 10 x 10 at (5, 5).
    std::vector<int> codes = {4};
    for (int i = 0; i < 100; ++i)
        codes.push_back(i % 4 == 0 ? 4 - 4 + 2 : 2);
    codes.push_back(5);
    gif.Header(100, 100, 4).Image(5, 5, 10, 10, codes, 2).Trailer();
    auto image = LoadGif(gif.Data);
    TBitmap* bitmap = image->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 100);
    const QImage shown = bitmap->ToImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, qRgb(80, 180, 215) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(14, 14) & 0xFFFFFF, qRgb(80, 180, 215) & 0xFFFFFF);

    // A frame covering the screen gives its own 8-bit bitmap.
    test::TGifBytes full;
    full.Header(2, 1, 2).Image(0, 0, 2, 1, {4, 1, 0, 5}, 2).Trailer();
    auto fullImage = LoadGif(full.Data);
    ASSERT_NE(fullImage->GetBitmap(), nullptr);
    EXPECT_EQ(fullImage->GetBitmap()->PixelFormat(), pf8bit);
    EXPECT_EQ(fullImage->GetBitmap()->ScanLine(0)[0], 1);

    TGIFImage empty;
    EXPECT_EQ(empty.GetBitmap(), nullptr);
    EXPECT_TRUE(empty.GetEmpty());

    // Neither a global nor a local table.
    test::TGifBytes none;
    none.Header(2, 1, 0).Image(0, 0, 2, 1, {4, 1, 0, 5}, 2).Trailer();
    auto noTable = LoadGif(none.Data);
    try {
        noTable->GetPalette();
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }
}

TEST(GifImage, BitmapsBecomeFrames) {
    // A true-colour bitmap with the defaults: web colours only.
    TBitmap truecolor;
    truecolor.SetPixelFormat(pf24bit);
    truecolor.AssignImage(test::TestPicture(20, 10, 300));
    TGIFImage web;
    web.Assign(truecolor);
    ASSERT_EQ(web.Images().Count(), 1);
    const TGIFColorMap& map = web.Images()[0]->ColorMap();
    ASSERT_GT(map.Count(), 0);
    for (int i = 0; i < map.Count(); ++i) {
        EXPECT_EQ(map.Data(i).Red % 51, 0);
        EXPECT_EQ(map.Data(i).Blue % 51, 0);
    }
    EXPECT_EQ(web.Width(), 20);

    // Without reduction more than 256 colours overflow the table.
    TGIFImage exact;
    exact.SetColorReduction(rmNone);
    QImage many(20, 20, QImage::Format_RGB32);
    for (int i = 0; i < 400; ++i)
        many.setPixel(i % 20, i / 20, qRgb(i % 256, i / 256, 7));
    TBitmap manyBitmap;
    manyBitmap.SetPixelFormat(pf24bit);
    manyBitmap.AssignImage(many);
    EXPECT_THROW(exact.Assign(manyBitmap), GIFException);
    EXPECT_EQ(exact.Images().Count(), 0);

    // A 4-bit bitmap keeps its palette and pixels.
    TBitmap four;
    four.SetPixelFormat(pf4bit);
    four.SetSize(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* row = four.ScanLine(y);
            const int v = (x + y * 5) % 16;
            row[x >> 1] = std::uint8_t((x & 1) ? (row[x >> 1] & 0xF0) | v : (row[x >> 1] & 0x0F) | (v << 4));
        }
    TGIFImage kept;
    kept.Assign(four);
    EXPECT_EQ(kept.Images()[0]->ColorMap().Count(), 16);
    EXPECT_EQ(kept.Images()[0]->Pixels(4, 2), 14);
    EXPECT_EQ(kept.Images()[0]->Pixels(1, 0), 1);

    // A transparent bitmap: the transparent colour becomes a transparent index.
    TBitmap holes;
    holes.SetPixelFormat(pf24bit);
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    picture.setPixel(2, 1, qRgb(0, 255, 0));
    holes.AssignImage(picture);
    holes.SetTransparentColor(RGB(0, 255, 0));
    holes.SetTransparent(true);
    TGIFImage transparent;
    transparent.Assign(holes);
    TGIFSubImage* frame = transparent.Images()[0];
    ASSERT_TRUE(frame->Transparent());
    EXPECT_EQ(frame->Pixels(2, 1), frame->TransparentIndex());
    EXPECT_NE(frame->Pixels(0, 0), frame->TransparentIndex());
    EXPECT_TRUE(transparent.GetTransparent());
}

TEST(GifImage, OptionsAndCopies) {
    TGIFImage image;
    EXPECT_THROW(image.SetReductionBits(2), GIFException);
    image.SetReductionBits(3);
    image.SetAnimationSpeed(5000);
    EXPECT_EQ(image.AnimationSpeed(), 1000);
    EXPECT_EQ(image.DrawOptions(), GIFImageDefaultDrawOptions);
    EXPECT_FALSE(image.DoDither()); // goAutoDither on a true-colour screen

    test::TGifBytes gif;
    gif.Header(3, 1, 4).Comment("c").Image(0, 0, 3, 1, {4, 1, 2, 3, 5}, 2).Comment("tail").Trailer();
    auto source = LoadGif(gif.Data);
    source->SetAnimationSpeed(50);
    source->OnWarning = [](const void*, TGIFSeverity, const std::string&) {};
    image.Assign(*source);
    EXPECT_EQ(image.AnimationSpeed(), 1000);
    EXPECT_EQ(image.ReductionBits(), 3);
    EXPECT_FALSE(image.OnWarning);
    ASSERT_EQ(image.Images().Count(), 2);
    EXPECT_EQ(image.Images()[1]->Extensions().Count(), 1); // the closing comment is kept
    EXPECT_EQ(test::SaveGif(image), test::SaveGif(*source));

    TBitmap bitmap;
    image.AssignTo(bitmap);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_TRUE(TPicture::FindGraphicClass("gif") != nullptr);
}

// What was read of a GIF cut short holds no whole picture to print. Cut anywhere before its first
// image (inside the header, the screen, the colour tables, the control, application and comment
// extensions or the image's descriptor) it holds no image; cut inside the image's data, rows are
// missing. One that lacks only its trailer holds its whole picture, and so does a whole one.
TEST(GifImage, GifsCutShortHoldNoWholePicture) {
    test::TGifBytes gif;
    gif.Header(4, 4, 2)
        .Control(0, 0, true, 1)
        .Raw(std::string("!\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    gif.Comment("a comment");
    const std::size_t image = gif.Data.size();
    std::vector<int> codes = {4};
    codes.insert(codes.end(), 16, 1);
    codes.push_back(5);
    gif.Image(0, 0, 4, 4, codes, 2, false, 2);
    const std::size_t pixels = image + 10 + 6 + 1; // the descriptor, its colour table, the code size
    const std::size_t end = gif.Data.size();
    gif.Trailer();

    auto check = [](const std::string& bytes) {
        try {
            LoadGif(bytes)->CheckWhole();
        } catch (const GIFException& e) {
            return std::string(e.what());
        }
        return std::string("whole");
    };
    const std::string rows = "rows of frame 1: the file is truncated or damaged";
    for (std::size_t cut = 0; cut < end; ++cut) {
        const std::string said = check(gif.Data.substr(0, cut));
        if (cut < image + 10) {
            // Cut inside a block before the frame's size is known, the reading ends at the block.
            EXPECT_TRUE(said == "The GIF file holds no image" || said == "Premature end of data")
                << "cut at " << cut << ": " << said;
        } else if (cut < pixels) {
            EXPECT_TRUE(said == "Premature end of data" || said.find(rows) != std::string::npos)
                << "cut at " << cut << ": " << said;
        } else if (said != "whole") { // (the last codes may hold no pixel)
            EXPECT_NE(said.find(rows), std::string::npos) << "cut at " << cut << ": " << said;
        }
    }
    // Between the blocks before the image, what was read is sound and holds no image.
    for (const std::size_t cut : {std::size_t(19), std::size_t(27), std::size_t(46), image})
        EXPECT_EQ(check(gif.Data.substr(0, cut)), "The GIF file holds no image") << "cut at " << cut;
    EXPECT_NE(check(gif.Data.substr(0, pixels)).find("ends after 0 of 4 rows"), std::string::npos);
    EXPECT_EQ(check(gif.Data.substr(0, end)), "whole");
    EXPECT_EQ(check(gif.Data), "whole");
}

} // namespace
} // namespace kx
