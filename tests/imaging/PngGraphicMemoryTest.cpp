// What reading a PNG costs in memory, measured as the process's peak resident memory: small files
// that compress huge images (bombs) and libpng's own crash files whose 57 bytes declare chunks of
// a gigabyte. A picture within the allocation limit costs its image and little more (16-bit
// samples are never held at full depth, two-bit rows never apart from the image); one beyond it
// fails with the one out-of-memory error before it is made; a crash file fails with little
// memory. The limit is lowered so that the bounds are cheap to check.
#include "CodecTestSupport.h"
#include "bench/PeakMemory.h"
#include "imaging/PngGraphic.h"
#include "platform/AllocationBudget.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <span>

namespace kx {
namespace {

using namespace kx::test;

constexpr std::uint64_t Limit = std::uint64_t(256) << 20;
constexpr long MiB = 1024; // in kilobytes

std::string Be32(std::uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
    const std::string body = std::string(type, 4) + data;
    png += Be32(std::uint32_t(data.size())) + body +
           Be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG of black (zero) pixels: every row filter 0 and zero samples, as deflate packs densest.
std::string PngBomb(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                    bool interlaced = false) {
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    // The rows of each Adam7 pass (or of the whole image), each with its filter byte.
    struct TPass {
        std::uint32_t X0, Y0, DX, DY;
    };
    const TPass whole[] = {{0, 0, 1, 1}};
    const TPass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t left = 0;
    for (const TPass& p : interlaced ? std::span<const TPass>(adam7) : std::span<const TPass>(whole)) {
        const std::uint64_t w = width > p.X0 ? (width - p.X0 + p.DX - 1) / p.DX : 0;
        const std::uint64_t h = height > p.Y0 ? (height - p.Y0 + p.DY - 1) / p.DY : 0;
        if (w > 0)
            left += h * (1 + (w * std::uint64_t(channels * depth) + 7) / 8);
    }
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15, 9, Z_RLE); // as dense as level 9 on zeros, and faster
    const std::string zeros(1 << 20, '\0');
    std::string packed, out(1 << 16, '\0');
    int flush = Z_NO_FLUSH;
    do {
        const std::uint64_t n = std::min<std::uint64_t>(left, zeros.size());
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = uInt(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            packed.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1A\n";
    PutChunk(png, "IHDR",
             Be32(width) + Be32(height) +
                 std::string{char(depth), char(colorType), 0, 0, char(interlaced ? 1 : 0)});
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    return png;
}

TEST(PngGraphicMemory, BombsCostTheirImageOrFailWithOutOfMemory) {
    if (!ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    TAllocationLimitScope limit(Limit);
    struct TCase {
        const char* Name;
        std::uint32_t Width, Height;
        int Depth, ColorType;
        bool Interlaced;
        std::int64_t ImageBytes; // 0: beyond the limit
    };
    const TCase cases[] = {
        {"16-bit RGBA 12000 x 12000 (1.1 MB)", 12000, 12000, 16, 6, false, 0},
        {"16-bit RGBA 6000 x 6000, cut to 8 bits", 6000, 6000, 16, 6, false, 108000000},
        {"grey 10000 x 10000", 10000, 10000, 8, 0, false, 100000000},
        {"RGB 6000 x 6000, interlaced", 6000, 6000, 8, 2, true, 108000000},
        {"2-bit grey 14000 x 14000, interlaced", 14000, 14000, 2, 0, true, 98000000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string png = PngBomb(c.Width, c.Height, c.Depth, c.ColorType, c.Interlaced);
        EXPECT_LT(png.size(), 1500000u);
        // From memory, as the rich-text engine reads an embedded picture.
        TPngGraphic image;
        TMemoryStream in;
        in.WriteBuffer(png.data(), std::int64_t(png.size()));
        in.SetPosition(0);
        ResetPeak();
        const long start = PeakKb();
        try {
            image.SingleLoadFromStream(in, 0);
            EXPECT_NE(c.ImageBytes, 0) << "read beyond the limit";
            EXPECT_EQ(image.Width(), int(c.Width));
            EXPECT_EQ(image.GetRGB(int(c.Width) - 1, int(c.Height) - 1), CBlackRgb);
        } catch (const EAllocationLimit& e) {
            EXPECT_EQ(c.ImageBytes, 0) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("Out of memory: image needs ", 0), 0u) << e.what();
        }
        const long added = PeakKb() - start;
        // The image itself, libpng's rows and tables, nothing of the picture's size besides.
        EXPECT_LT(added, c.ImageBytes / 1024 + 16 * MiB);
        EXPECT_LT(added, long(2 * Limit / 1024));
    }
}

// libpng's crash files: each declares a chunk of about a gigabyte in 57 bytes (or an IDAT as
// large). The chunks no image needs are skipped unread; the rest are refused at their length.
TEST(PngGraphicMemory, CrashFilesFailWithLittleMemory) {
    const std::string folder = CorpusPath("pngbad");
    if (folder.empty())
        GTEST_SKIP() << "the corpus of damaged PNGs is not there";
    if (!ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("huge_", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        ++seen;
        TPngGraphic image;
        TFileStream in(entry.path().string(), fmOpenRead);
        ResetPeak();
        const long start = PeakKb();
        EXPECT_THROW(image.SingleLoadFromStream(in, 0), Exception);
        EXPECT_LT(PeakKb() - start, 50 * MiB);
    }
    EXPECT_GE(seen, 6);
}

} // namespace
} // namespace kx
