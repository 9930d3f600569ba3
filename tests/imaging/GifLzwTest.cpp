// The LZW decoder and both encoders: round trips over code sizes, interlacing and both encoders,
// the exact codes of small frames, damaged data, and output that other GIF readers accept.
#include "GifTestSupport.h"

#include "imaging/ImagingTestSupport.h"
#include "imaging/codecs/GifLzw.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <random>

namespace kx {
namespace {

using test::LoadGif;
using test::TGifBytes;

std::vector<std::uint8_t> Decode(const std::string& data, int width, int height, bool interlaced,
                                 std::vector<std::string>* warnings = nullptr, std::uint8_t fill = 0,
                                 int* rows = nullptr) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height), fill);
    TStringStream stream(data);
    const int decoded = DecodeGIFImageData(stream, pixels.data(), width, height, interlaced,
                                           [&](const void*, TGIFSeverity, const std::string& m) {
                                               if (warnings)
                                                   warnings->push_back(m);
                                           });
    if (rows)
        *rows = decoded;
    return pixels;
}

std::string Encode(TGIFCompression compression, const std::vector<std::uint8_t>& pixels, int bits, int width,
                   int height, bool interlaced) {
    TStringStream stream;
    EncodeGIFImageData(stream, compression, bits, 1 << bits, pixels.data(), interlaced, height, width);
    return stream.DataString();
}

TEST(GifLzw, RoundTripsOverBitsSizesAndInterlacing) {
    std::mt19937 random(5);
    for (int bits = 1; bits <= 8; ++bits)
        for (int height : {1, 2, 3, 5, 8, 9, 17, 40})
            for (bool interlaced : {false, true}) {
                const int width = 1 + int(random() % 70);
                std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height));
                // Runs and noise, so that the table fills and clears.
                for (std::size_t i = 0; i < pixels.size(); ++i)
                    pixels[i] = std::uint8_t((i / (1 + random() % 9) + (random() % 3 == 0 ? random() : 0)) %
                                             (1u << bits));
                for (int encoder = 0; encoder < 2; ++encoder) {
                    const std::string data = encoder == 0
                                                 ? Encode(gcLZW, pixels, bits, width, height, interlaced)
                                                 : Encode(gcRLE, pixels, bits, width, height, interlaced);
                    EXPECT_EQ(std::uint8_t(data[0]), std::max(bits, 2));
                    EXPECT_EQ(data.back(), '\0');
                    EXPECT_EQ(Decode(data, width, height, interlaced), pixels)
                        << "bits " << bits << " height " << height << " encoder " << encoder;
                }
            }
    // A long frame fills the table many times over.
    std::vector<std::uint8_t> big(300 * 200);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = std::uint8_t((i * 7919) % 251 ^ (i / 300));
    EXPECT_EQ(Decode(Encode(gcLZW, big, 8, 300, 200, false), 300, 200, false), big);
    EXPECT_EQ(Decode(Encode(gcRLE, big, 8, 300, 200, false), 300, 200, false), big);
    // The rows the data gave: all of a whole frame; of one cut short (at a sub-block's end, in
    // one), those before the cut.
    for (const bool interlaced : {false, true}) {
        const std::string data = Encode(gcLZW, big, 8, 300, 200, interlaced);
        int rows = -1;
        Decode(data, 300, 200, interlaced, nullptr, 0, &rows);
        EXPECT_EQ(rows, 200);
        for (const std::size_t cut : {std::size_t(1 + 256 * 40), data.size() / 2, data.size() - 6}) {
            Decode(data.substr(0, cut), 300, 200, interlaced, nullptr, 0, &rows);
            EXPECT_LT(rows, 200) << cut;
        }
        Decode(data.substr(0, data.size() - 1), 300, 200, interlaced, nullptr, 0, &rows);
        EXPECT_EQ(rows, 200); // only the terminator is missing
    }
}

TEST(GifLzw, ExactCodesOfSmallFrames) {
    // 1 x 1: clear, the pixel, end at 3 bits, least significant bit first: 0x5C 0x01.
    EXPECT_EQ(Encode(gcLZW, {3}, 2, 1, 1, false), std::string("\x02\x02\x5C\x01\x00", 5));
    // Interlaced height 3 is written in row order 0, 2, 1.
    const std::vector<std::uint8_t> rows = {1, 2, 3};
    const std::string data = Encode(gcLZW, rows, 2, 1, 3, true);
    EXPECT_EQ(Decode(data, 1, 3, false), (std::vector<std::uint8_t>{1, 3, 2}));
    EXPECT_EQ(Decode(data, 1, 3, true), rows);
    // A pixel beyond the colour count.
    TStringStream stream;
    const std::uint8_t bad[2] = {1, 9};
    EXPECT_THROW(EncodeGIFImageData(stream, gcLZW, 2, 4, bad, false, 1, 2), GIFException);
    // Run-length output of a uniform frame uses run codes from the base code up.
    std::vector<std::uint8_t> zeros(100 * 100, 0);
    const std::string rle = Encode(gcRLE, zeros, 2, 100, 100, false);
    EXPECT_LT(rle.size(), 400u);
    EXPECT_EQ(Decode(rle, 100, 100, false), zeros);
}

TEST(GifLzw, DamagedDataIsBounded) {
    // Codes: clear, 1, then the code equal to the next free one (string plus first character).
    std::vector<std::string> warnings;
    EXPECT_EQ(Decode("\x02" + test::PackCodes({4, 1, 6, 5}, 2) + '\0', 3, 1, false),
              (std::vector<std::uint8_t>{1, 1, 1}));

    // The data ends before the end code: the rest keeps the fill, with an under-run warning.
    const std::string cut = std::string("\x03") + test::PackCodes({8, 1, 2, 3}, 3) + '\0';
    EXPECT_EQ(Decode(cut, 5, 1, false, &warnings, 7), (std::vector<std::uint8_t>{1, 2, 3, 7, 7}));
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Decoder bit buffer under-run"), warnings.end());

    // A sub-block longer than the stream is cut with a warning.
    warnings.clear();
    Decode(std::string("\x02\x09\x8C", 3), 2, 2, false, &warnings);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Premature end of data"), warnings.end());

    // Code size bytes above 11 (and 0) are refused.
    EXPECT_THROW(Decode(std::string("\x0C\x01\x00\x00", 4), 1, 1, false), GIFException);
    EXPECT_THROW(Decode(std::string("\x00\x01\x00\x00", 4), 1, 1, false), GIFException);

    // A full table keeps decoding 12-bit codes without new entries.
    std::vector<int> codes = {0x100};
    for (int i = 0; i < 5000; ++i)
        codes.push_back(i % 7);
    codes.push_back(0x101);
    std::vector<std::uint8_t> expected(5000);
    for (int i = 0; i < 5000; ++i)
        expected[std::size_t(i)] = std::uint8_t(i % 7);
    EXPECT_EQ(Decode(std::string("\x08") + test::PackCodes(codes, 8) + '\0', 5000, 1, false), expected);

    // Random garbage never crashes nor loops.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string data(1, char(2 + random() % 7));
        for (int b = 0; b < 20; ++b) {
            const int n = int(random() % 256);
            data += char(n);
            for (int k = 0; k < n; ++k)
                data += char(random());
        }
        try {
            Decode(data, 61, 47, round % 2 == 0);
        } catch (const GIFException&) {
        }
    }
}

TEST(GifLzw, ExtraCodesDoNotHideTheNextFrame) {
    // The first frame's data holds more codes than pixels; the second frame is still read.
    TGifBytes gif;
    gif.Header(2, 1, 2).Image(0, 0, 1, 1, {4, 1, 0, 1, 0, 5}, 2).Image(1, 0, 1, 1, {4, 0, 5}, 2).Trailer();
    std::vector<std::string> warnings;
    auto image = LoadGif(gif.Data, &warnings);
    ASSERT_EQ(image->Images().Count(), 2);
    EXPECT_EQ(image->Images()[1]->Pixels(0, 0), 0);
    EXPECT_TRUE(warnings.empty());
}

TEST(GifLzw, RunLengthAndLzwOutputReadByGiflib) {
    if (!test::HaveTool("gif2rgb") || !test::HaveTool("convert"))
        GTEST_SKIP() << "gif2rgb and convert are needed";
    test::TempDir dir;
    for (TGIFCompression compression : {gcLZW, gcRLE}) {
        TGIFImage image;
        image.SetCompression(compression);
        image.SetColorReduction(rmQuantize);
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.AssignImage(test::TestPicture(64, 48, 40));
        image.Assign(bitmap);
        const std::string path = dir / "rgb.gif";
        test::WriteFileBytes(path, test::SaveGif(image));
        ASSERT_EQ(test::RunGifTool("gif2rgb", {"-1", "-o", dir / "out.rgb", path}).ExitCode, 0);
        const std::string rgb = test::ReadFileBytes(dir / "out.rgb");
        ASSERT_EQ(rgb.size(), 64u * 48u * 3u);
        TGIFSubImage* frame = image.Images()[0];
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const TGIFColor c = frame->ColorMap().Data(frame->Pixels(x, y));
                const std::size_t at = (std::size_t(y) * 64 + std::size_t(x)) * 3;
                ASSERT_EQ(std::uint8_t(rgb[at]), c.Red);
                ASSERT_EQ(std::uint8_t(rgb[at + 2]), c.Blue);
            }
    }
}

} // namespace
} // namespace kx
