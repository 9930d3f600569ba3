// What reading a PNG costs in memory, measured as the process's peak resident memory: small files
// that compress huge images (bombs) and libpng's own crash files whose 57 bytes declare chunks of
// a gigabyte. A picture within the allocation limit costs its image and little more (16-bit
// samples are never held at full depth, two-bit rows never apart from the image); one beyond it
// fails with the one out-of-memory error before it is made; a crash file fails with little
// memory. The limit is lowered so that the bounds are cheap to check.
#include "CodecTestSupport.h"
#include "bench/PeakMemory.h"
#include "imaging/PngGraphic.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "support/PngBomb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kx {
namespace {

using namespace kx::test;

constexpr std::uint64_t Limit = std::uint64_t(256) << 20;
constexpr long MiB = 1024; // in kilobytes

TEST(PngGraphicMemory, BombsCostTheirImageOrFailWithOutOfMemory) {
    if (!ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    TAllocationLimitScope limit(Limit);
    struct TCase {
        const char* Name;
        TPngBombShape Shape;
        std::int64_t ImageBytes; // 0: beyond the limit
    };
    const TCase cases[] = {
        {"16-bit RGBA 12000 x 12000 (1.1 MB)", {12000, 12000, 16, 6}, 0},
        {"16-bit RGBA 6000 x 6000, cut to 8 bits", {6000, 6000, 16, 6}, 108000000},
        {"grey 10000 x 10000", {10000, 10000, 8, 0}, 100000000},
        {"RGB 6000 x 6000, interlaced", {6000, 6000, 8, 2, true}, 108000000},
        {"2-bit grey 14000 x 14000, interlaced", {14000, 14000, 2, 0, true}, 98000000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string png = PngBomb(c.Shape);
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
            EXPECT_EQ(image.Width(), int(c.Shape.Width));
            EXPECT_EQ(image.GetRGB(int(c.Shape.Width) - 1, int(c.Shape.Height) - 1), CBlackRgb);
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
