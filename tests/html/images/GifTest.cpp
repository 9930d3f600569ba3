// The HTML engine's GIF decoding and animation: the composed strip against ImageMagick's -coalesce
// frames, loop counts and delays, the numbered errors on damaged files, the limits, and the
// animation's frame steps.
#include "ImageTestSupport.h"

#include "html/images/AnimatedGif.h"
#include "html/images/Gif.h"
#include "platform/core/AllocationBudget.h"
#include "platform/graphics/Bitmap.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace htmlgif;

std::string LoadError(const std::string& bytes) {
    try {
        TGif gif;
        TStringStream stream(bytes);
        gif.LoadFromStream(stream);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

std::string Gif(const std::string& blocks, const std::string& signature = "GIF89a") {
    return test::GifHeader(4, 4, 4, signature) + blocks + ";";
}

const std::vector<std::uint8_t> Pixels16(16, 1);

TEST(HtmlGif, StripMatchesImageMagickCoalesce) {
    struct TCase {
        const char* Name;
        int Width, Height, Frames;
        std::vector<int> Delays;
        int Iterations;
    } cases[] = {
        {"anim", 12, 8, 3, {50, 30, 100}, 2},
        {"disposal", 12, 8, 4, {40, 40, 40, 40}, 0},
        {"interlaced", 13, 11, 1, {30}, 1},
    };
    for (const TCase& c : cases) {
        bool nonAnimated = false;
        auto gif = CreateAGif(test::FixturePath(std::string("html/gif/") + c.Name + ".gif"), nonAnimated);
        ASSERT_NE(gif, nullptr) << c.Name;
        EXPECT_EQ(nonAnimated, c.Frames == 1) << c.Name;
        EXPECT_EQ(gif->NumFrames(), c.Frames) << c.Name;
        EXPECT_EQ(gif->NumIterations(), c.Iterations) << c.Name;
        for (int i = 1; i <= c.Frames; ++i)
            EXPECT_EQ(gif->Frames().GetFrame(i)->frDelay, c.Delays[std::size_t(i - 1)]) << c.Name << " " << i;
        ASSERT_EQ(gif->Strip()->Width(), c.Width * c.Frames);
        ASSERT_EQ(gif->Strip()->Height(), c.Height);

        const auto reference =
            test::CoalescedFrames(std::string("html/gif/") + c.Name + ".rgba", c.Width, c.Height);
        ASSERT_EQ(int(reference.size()), c.Frames) << c.Name;
        const QImage strip = gif->Strip()->ToImage().convertToFormat(QImage::Format_RGB32);
        const bool masked = gif->Strip()->HasMask();
        EXPECT_EQ(masked, gif->IsTransparent());
        const QImage mask =
            masked ? gif->Strip()->Mask()->ToImage().convertToFormat(QImage::Format_RGB32) : QImage();
        int wrong = 0;
        for (int f = 0; f < c.Frames; ++f)
            for (int y = 0; y < c.Height; ++y)
                for (int x = 0; x < c.Width; ++x) {
                    const QRgb want = reference[std::size_t(f)].pixel(x, y);
                    const int sx = f * c.Width + x;
                    const bool transparent = masked && (mask.pixel(sx, y) & 0xFFFFFF) == 0xFFFFFF;
                    if (qAlpha(want) == 0)
                        wrong += !transparent;
                    else
                        wrong += transparent || (strip.pixel(sx, y) & 0xFFFFFF) != (want & 0xFFFFFF);
                }
        EXPECT_EQ(wrong, 0) << c.Name;
    }
}

TEST(HtmlGif, DamagedFilesRaiseNumberedErrors) {
    const std::string image = test::GifImage(0, 0, 4, 4, Pixels16, 2);
    // Image data that opens with a clear code followed by the end code (code size 2: 4 then 5).
    const std::string emptyData = std::string(",\0\0\0\0\4\0\4\0\0\2\1\x2C\0", 14);
    std::string shortBlock = image;
    shortBlock.resize(shortBlock.size() - 3); // cut inside the last data sub-block
    // The 4 x 4 image's data under a descriptor of 8 x 8: a small frame whose data ends early
    // keeps its fill there. A frame of 65,535 x 1,023 from 10 bytes cannot be what they code.
    std::string shortData = image;
    shortData[5] = shortData[7] = 8;
    const std::string hugeFrame(
        "\x2C\0\0\0\0\xFF\xFF\xFF\x03\0\x02\x0A\x8C\x6F\xA0\x70\xCB\xB9\x5A\x44\xB4\x16\0", 23);

    struct TCase {
        std::string Bytes;
        std::string Message;
    } cases[] = {
        {Gif(image, "gif89a"), ""},
        {Gif(image, "GIF87a"), ""},
        {Gif(image, "GIF90a"), "TGif: Invalid GIF Signature Code"},
        {Gif(""), "TGif: No Image Description"},
        {test::GifHeader(4, 4, 4), "TGif: No Image Description"},
        {test::GifHeader(4, 4, 0) + image + ";", "TGif: No Local or Global Color Table for Image"},
        {Gif(image + "\x99"), "TGif: Unknown Graphics Operation Code"},
        {Gif(emptyData), "TGif: Invalid LZW Data Format"},
        {Gif(std::string(",\0\0\0\0\4\0\4\0\0\x0C\1\0\0", 14)), "TGif: Invalid LZW Code Size"},
        {Gif(std::string("\x21\x02\0", 3) + image), "TGif: unknown extension: 0002"},
        {Gif(std::string("\x21\xF9\x05\0\0\0\0\0\0", 9) + image), "TGif: Invalid Extension Block Size"},
        {Gif(std::string("\x21\xF9\x04\0\0\0\0\x07", 8) + image), "TGif: Invalid Extension Block Terminator"},
        {test::GifHeader(4, 4, 4) + shortBlock, "TGif: Unexpected end of file"},
        {test::GifHeader(4, 4, 4) + ",\0\0", "TGif: Unexpected end of file"},
        {std::string("GIF89a\4\0", 8), "TGif: Unexpected end of file"},
        // A screen or a frame without pixels is refused before anything is sized for it.
        {test::GifHeader(0, 4, 4) + image + ";", "TGif: The picture has no pixels: 0 x 4."},
        {test::GifHeader(4, 4, 4) + test::GifImage(0, 0, 4, 0, {}, 2) + ";",
         "TGif: The picture has no pixels: 4 x 0."},
        {Gif(shortData), ""},
        {test::GifHeader(7, 7, 4) + hugeFrame + ";",
         "TGif: GIF frame of 65535 x 1023 pixels cannot come from 10 bytes of data: the file is truncated or "
         "damaged"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LoadError(c.Bytes), c.Message) << c.Message;
    bool nonAnimated = false;
    TStringStream broken(cases[2].Bytes);
    EXPECT_EQ(CreateAGifFromStream(nonAnimated, broken), nullptr);
}

TEST(HtmlGif, FramesAreClippedAndStripsBounded) {
    // A frame that reaches beyond the logical screen is drawn only where the screen is.
    const std::vector<std::uint8_t> ones(36, 2);
    TStringStream clipped(test::GifHeader(4, 4, 4) + test::GifImage(2, 3, 6, 6, ones, 2) + ";");
    bool nonAnimated = false;
    auto gif = CreateAGifFromStream(nonAnimated, clipped);
    ASSERT_NE(gif, nullptr);
    const QImage strip = gif->Strip()->ToImage();
    EXPECT_EQ(strip.pixel(3, 3) & 0xFFFFFF, 0x020202u);
    EXPECT_EQ(strip.pixel(1, 3) & 0xFFFFFF, 0u);

    // A degenerate place for a transparent frame: one to be cleared that lies beyond the screen's
    // right edge on its last row takes no mask byte outside the mask (the sanitizer build reports
    // it).
    const std::string opaqueDot = test::GifImage(0, 0, 1, 1, {1}, 2);
    for (const std::string& bytes : {test::GifHeader(4, 4, 4) + test::GifControl(2, 0, true, 0) +
                                     test::GifImage(9, 3, 1, 1, {1}, 2) + opaqueDot + ";"}) {
        TStringStream stream(bytes);
        auto gif = CreateAGifFromStream(nonAnimated, stream);
        ASSERT_NE(gif, nullptr);
        EXPECT_EQ(gif->Strip()->Width(), gif->Width() * 2);
        EXPECT_TRUE(gif->Strip()->HasMask());
    }

    // Five frames on a 4000 x 4000 screen make a strip of 240,000,000 bytes at 24 bits a pixel;
    // three with transparency one of 192,000,000 at 32 (the mask's byte while it is composed): both
    // beyond the 134,217,728 a picture on a page may take.
    const std::string dot = test::GifImage(0, 0, 1, 1, {1}, 2);
    auto strip25 = [](const std::string& bytes) {
        TGif decoder;
        TStringStream stream(bytes);
        decoder.LoadFromStream(stream);
        std::unique_ptr<TBitmap> mask;
        try {
            decoder.GetStripBitmap(mask);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string();
    };
    std::string five = test::GifHeader(4000, 4000, 4);
    for (int i = 0; i < 5; ++i)
        five += dot;
    EXPECT_EQ(strip25(five + ";"),
              "TGif: Animated GIF of 5 frames side by side of 20000 x 4000 pixels takes "
              "240000000 bytes at 24 bits a pixel, more than the 134217728 bytes a picture "
              "on a page may take");
    std::string three = test::GifHeader(4000, 4000, 4);
    for (int i = 0; i < 3; ++i)
        three += test::GifControl(0, 0, true, 0) + dot;
    EXPECT_EQ(strip25(three + ";"),
              "TGif: Animated GIF of 3 frames side by side of 12000 x 4000 pixels takes "
              "192000000 bytes at 32 bits a pixel, more than the 134217728 bytes a "
              "picture on a page may take");
    // Below those limits the allocation budget still decides.
    TAllocationLimitScope limit(1 << 20);
    EXPECT_NE(strip25(test::GifHeader(4000, 4000, 4) + dot + dot + ";").find("Out of memory"),
              std::string::npos);
}

// A picture of one frame over its whole screen keeps the depth of its colour table (one bit a pixel
// for two colours, else eight, also in rows padded to four bytes), with its colours and a one-bit
// mask for its transparent colour; the first frame of an animation is taken from the composed strip
// in its 24 bits.
TEST(HtmlGif, OneFramePicturesKeepTheDepthOfTheirColourTable) {
    const std::vector<std::uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    const std::vector<std::uint8_t> pixels = {0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0};
    const std::vector<std::uint8_t> four = {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0};
    const std::vector<std::uint8_t> fiveWide = {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 3, 3, 2, 1, 2};
    struct TCase {
        const char* Name;
        std::string Bytes;
        TPixelFormat Format;
        const std::vector<std::uint8_t>& Pixels;
        int Transparent; // index, or -1
        int Width = 4;
    };
    const TCase cases[] = {
        {"two colours",
         test::GifHeader(4, 4, 2, "GIF89a", table) + test::GifImage(0, 0, 4, 4, pixels, 2) + ";", pf1bit,
         pixels, -1},
        {"four colours, one clear",
         test::GifHeader(4, 4, 4, "GIF89a", table) + test::GifControl(0, 0, true, 2) +
             test::GifImage(0, 0, 4, 4, four, 2) + ";",
         pf8bit, four, 2},
        {"four colours, five wide",
         test::GifHeader(5, 3, 4, "GIF89a", table) + test::GifImage(0, 0, 5, 3, fiveWide, 2) + ";", pf8bit,
         fiveWide, -1, 5},
        {"two frames",
         test::GifHeader(4, 4, 2, "GIF89a", table) + test::GifImage(0, 0, 4, 4, pixels, 2) +
             test::GifImage(0, 0, 4, 4, pixels, 2) + ";",
         pf24bit, pixels, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringStream stream(c.Bytes);
        bool nonAnimated = true;
        auto gif = CreateAGifFromStream(nonAnimated, stream);
        ASSERT_NE(gif, nullptr);
        TBitmap* frame = gif->GetMaskedBitmap();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->PixelFormat(), c.Format);
        const QImage image = frame->ToImage().convertToFormat(QImage::Format_RGB32);
        TBitmap* mask = gif->GetMask();
        EXPECT_EQ(mask != nullptr, c.Transparent >= 0);
        const QImage clear = mask ? mask->ToImage().convertToFormat(QImage::Format_RGB32) : QImage();
        ASSERT_EQ(image.width() * image.height(), int(c.Pixels.size()));
        for (int i = 0; i < int(c.Pixels.size()); ++i) {
            const int index = c.Pixels[std::size_t(i)], x = i % c.Width, y = i / c.Width;
            const QRgb expected =
                index == c.Transparent ? qRgb(0, 0, 0) : QRgb(0xFF000000 | table[std::size_t(index)]);
            EXPECT_EQ(image.pixel(x, y), expected) << i;
            if (mask) {
                EXPECT_EQ(qGray(clear.pixel(x, y)) == 255, index == c.Transparent) << i;
            }
        }
    }
}

// Read for its first frame (as a page that is only printed reads it), an animation is that frame
// alone, composed as the strip's first cell, and held in the depth of its colour table: later frames
// are read and checked, never decoded, however many there are.
TEST(HtmlGif, AnAnimationReadForItsFirstFrameIsThatFrameAlone) {
    for (const char* name : {"anim", "disposal"}) {
        SCOPED_TRACE(name);
        bool nonAnimated = false;
        const std::string path = test::FixturePath(std::string("html/gif/") + name + ".gif");
        auto all = CreateAGif(path, nonAnimated);
        auto first = CreateAGif(path, nonAnimated, gfFirstFrame);
        ASSERT_NE(all, nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(nonAnimated);
        EXPECT_EQ(first->NumFrames(), 1);
        EXPECT_EQ(first->Width(), all->Width());
        const QImage want = all->GetMaskedBitmap()->ToImage().convertToFormat(QImage::Format_RGB32);
        const QImage got = first->GetMaskedBitmap()->ToImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(got, want);
        ASSERT_EQ(first->GetMask() != nullptr, all->GetMask() != nullptr);
        if (all->GetMask()) {
            EXPECT_EQ(first->GetMask()->ToImage().convertToFormat(QImage::Format_RGB32),
                      all->GetMask()->ToImage().convertToFormat(QImage::Format_RGB32));
        }
    }

    // Fifty frames of 1000 x 1000 pixels take 50,000,000 bytes a byte a pixel, beyond a limit of
    // 16 MB from the seventeenth on; one frame 1,000,000.
    TAllocationLimitScope limit(16 << 20);
    const std::string frame = test::GifImage(0, 0, 1000, 1000, std::vector<std::uint8_t>(1000000, 1), 2);
    std::string fifty = test::GifHeader(1000, 1000, 4);
    for (int i = 0; i < 50; ++i)
        fifty += frame;
    auto load = [](const std::string& bytes, TGifFrames frames) {
        try {
            TGif gif;
            TStringStream stream(bytes);
            gif.LoadFromStream(stream, frames);
            return "frames " + std::to_string(gif.GetImageCount());
        } catch (const Exception& e) {
            return e.Message();
        }
    };
    EXPECT_EQ(load(fifty + ";", gfFirstFrame), "frames 1");
    EXPECT_EQ(
        load(fifty + ";", gfAllFrames),
        "TGif: Animated GIF of 17 frames up to this one takes 17000000 bytes at 8 bits a pixel, more than "
        "the 16777216 bytes a picture on a page may take");
    // A later frame still has to be there whole: one that the file ends inside (a sub-block cut
    // short), and one that claims more pixels than its data can hold, are refused as before.
    const std::string dot = test::GifImage(0, 0, 1, 1, {1}, 2);
    const std::string head = test::GifHeader(7, 7, 4) + dot;
    const std::string hugeFrame(
        "\x2C\0\0\0\0\xFF\xFF\xFF\x03\0\x02\x0A\x8C\x6F\xA0\x70\xCB\xB9\x5A\x44\xB4\x16\0", 23);
    // A first frame that does not fill its screen is composed on it in 24 bits a pixel: a screen of
    // 8,000 x 8,000 pixels is refused before the frame is decoded.
    EXPECT_EQ(load(test::GifHeader(8000, 8000, 4) + dot + dot + ";", gfFirstFrame),
              "TGif: GIF image of 8000 x 8000 pixels takes 192000000 bytes at 24 bits a pixel, more than the "
              "134217728 bytes a picture on a page may take");
    for (const TGifFrames frames : {gfAllFrames, gfFirstFrame}) {
        EXPECT_EQ(load(head + dot.substr(0, dot.size() - 2), frames), "TGif: Unexpected end of file");
        // A last frame that lacks only its terminator (and the trailer) holds its pixels.
        EXPECT_EQ(load(head + dot.substr(0, dot.size() - 1), frames),
                  frames == gfAllFrames ? "frames 2" : "frames 1");
        EXPECT_EQ(load(head + hugeFrame + ";", frames),
                  "TGif: GIF frame of 65535 x 1023 pixels cannot come from 10 bytes of data: the file is "
                  "truncated or damaged");
    }
}

TEST(HtmlGif, AnimationStepsAndStops) {
    // Two frames of 30 ms, a loop count of 1: played twice, then it rests on the last frame.
    const std::string bytes = test::GifHeader(4, 4, 4) + test::GifLoop(1) + test::GifControl(1, 2, false, 0) +
                              test::GifImage(0, 0, 4, 4, Pixels16, 2) + test::GifControl(2, 0, false, 0) +
                              test::GifImage(0, 0, 4, 4, std::vector<std::uint8_t>(16, 3), 2) + ";";
    TStringStream stream(bytes);
    bool nonAnimated = true;
    auto gif = CreateAGifFromStream(nonAnimated, stream);
    ASSERT_NE(gif, nullptr);
    EXPECT_FALSE(nonAnimated);
    EXPECT_EQ(gif->NumIterations(), 2);
    EXPECT_EQ(gif->CurrentDisposal(), dtToBackground);
    // The checks come at these ticks from the start, which lies 16 ms before the tick count wraps.
    const std::uint32_t start = 0xFFFFFFF0u;
    gif->SetAnimate(true, start);
    const struct {
        std::uint32_t At;
        int Frame;
        bool Animating;
    } checks[] = {
        {10, 1, true},   // the first frame's delay has not passed, before the tick count wraps
        {29, 1, true},   // nor after it
        {30, 2, true},   // it has: the next frame
        {60, 1, true},   // the second pass
        {160, 2, true},  // a late check shows the next frame, not one further on
        {189, 2, true},  // the delay runs from the check that showed the frame
        {190, 2, false}, // the passes are done: it rests on the last frame
        {1000, 2, false},
    };
    for (const auto& check : checks) {
        gif->CheckTime(nullptr, start + check.At);
        EXPECT_EQ(gif->CurrentFrame(), check.Frame) << "at " << check.At << " ms";
        EXPECT_EQ(gif->Animate(), check.Animating) << "at " << check.At << " ms";
    }

    // A copy shares the strip and starts again at frame 1.
    const TGIFImage copy(*gif);
    EXPECT_TRUE(copy.IsCopy());
    EXPECT_EQ(copy.Strip(), gif->Strip());
    EXPECT_EQ(copy.CurrentFrame(), 1);
    gif->SetCurrentFrame(5);
    EXPECT_EQ(gif->CurrentFrame(), 1);
    gif->SetCurrentFrame(0);
    EXPECT_EQ(gif->CurrentFrame(), 2);
    // The first frame as a bitmap of the screen's size; no mask without transparency.
    ASSERT_NE(gif->GetMaskedBitmap(), nullptr);
    EXPECT_EQ(gif->GetMaskedBitmap()->Width(), 4);
    EXPECT_EQ(gif->GetMask(), nullptr);
}

} // namespace
} // namespace kx
