// The allocation limit: its arithmetic, its one error, how it is set, and the platform's buffers
// that are sized from data (memory streams, whole-stream reads, bitmaps, metafiles).
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Metafile.h"
#include "support/TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace kx {
namespace {

// AllocationBytes multiplies its factors: the empty product is 1 and {3, 4, 5} gives 60. A zero
// factor gives 0 even beside INT64_MAX, and a product past 64 bits or a negative factor gives
// UnaffordableBytes instead of wrapping.
TEST(AllocationBudget, SizesSaturateInsteadOfOverflowing) {
    EXPECT_EQ(AllocationBytes({}), 1u);
    EXPECT_EQ(AllocationBytes({3, 4, 5}), 60u);
    EXPECT_EQ(AllocationBytes({0, INT64_MAX}), 0u);
    EXPECT_EQ(AllocationBytes({INT64_MAX, 3}), UnaffordableBytes);
    EXPECT_EQ(AllocationBytes({5, -1}), UnaffordableBytes);
    // Rows are padded to four bytes.
    EXPECT_EQ(ImageBytes(1, 1, 1), 4u);
    // 5 pixels of 24 bits make 15 bytes, padded to 16, and two rows give 32.
    EXPECT_EQ(ImageBytes(5, 2, 24), 32u);
    // 33 pixels of 1 bit make 33 bits, so 5 bytes, padded to 8, and three rows give 24.
    EXPECT_EQ(ImageBytes(33, 3, 1), 24u);
    EXPECT_EQ(ImageBytes(-1, 3, 8), UnaffordableBytes);
    EXPECT_EQ(ImageBytes(INT64_MAX, 2, 32), UnaffordableBytes);
    // A row of 2^30 pixels at 4 bytes is 2^32 bytes, and 2^30 rows make 2^62, which still fits in
    // 64 bits, so the exact size comes back.
    EXPECT_EQ(ImageBytes(1 << 30, 1 << 30, 32), std::uint64_t(1) << 62);
}

TEST(AllocationBudget, OneCheckOneErrorAndAScopedLimit) {
    // The limit before the scope is kept so the last check can show that the scope put it back.
    const std::uint64_t before = AllocationLimit();
    {
        TAllocationLimitScope limit(1000);
        EXPECT_EQ(AllocationLimit(), 1000u);
        // A size equal to the limit fits; one byte more does not.
        EXPECT_TRUE(FitsAllocationLimit(1000));
        EXPECT_FALSE(FitsAllocationLimit(1001));
        // 100 pixels at 8 bits already make a multiple of four, so 100 × 10 = 1000 bytes, just at
        // the limit.
        EXPECT_TRUE(CanAllocateImage(100, 10, 8));  // 1000 bytes
        EXPECT_FALSE(CanAllocateImage(101, 10, 8)); // rows of 104 bytes
        EXPECT_NO_THROW(CheckAllocation("table", 1000));
        try {
            CheckImageAllocation("test image", 101, 10, 8);
            FAIL() << "no exception";
        } catch (const EOutOfResources& e) {
            // The error is caught as EOutOfResources, and the cast shows that it is an
            // EAllocationLimit.
            EXPECT_NE(dynamic_cast<const EAllocationLimit*>(&e), nullptr);
            EXPECT_STREQ(e.what(),
                         "Out of memory: test image needs 1040 bytes, more than the limit of 1000 bytes");
        }
        // A saturated size is refused like any other size over the limit.
        EXPECT_THROW(CheckAllocation("table", UnaffordableBytes), EAllocationLimit);
    }
    EXPECT_EQ(AllocationLimit(), before);
}

// The starting limit comes from the environment (a fresh process reads it once).
TEST(AllocationBudget, EnvironmentGivesTheStartingLimit) {
    // The threadsafe style runs the child as a new run of the test binary, so AllocationLimit
    // reads the environment afresh in every case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* Text;
        std::uint64_t Limit;
    } cases[] = {{"12345", 12345}, {"0", DefaultAllocationLimit}, {"12k", DefaultAllocationLimit}};
    for (const auto& c : cases) {
        setenv("KESTRELIX_ALLOCATION_LIMIT", c.Text, 1);
        // The child's exit code carries the comparison back, because the parent cannot see the
        // child's limit.
        EXPECT_EXIT(std::exit(AllocationLimit() == c.Limit ? 0 : 1), ::testing::ExitedWithCode(0), "")
            << c.Text;
    }
    // The variable is removed so that later tests and their children start from the default.
    unsetenv("KESTRELIX_ALLOCATION_LIMIT");
}

// Every buffer of the platform that data sizes is refused beyond the limit, before it is made.
TEST(AllocationBudget, PlatformBuffersSizedFromDataAreChecked) {
    // Each case below asks for 5000 bytes, which is over this 4096-byte limit.
    TAllocationLimitScope limit(4096);
    const std::string big(5000, 'x');
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"memory stream", [] { TMemoryStream().SetSize(5000); }},
        {"memory stream", [&] { TMemoryStream().WriteString(big); }},
        {"stream data",
         [&] {
             // Building the 5000-byte source needs more room, so the limit is raised while it is
             // made and lowered to 4096 only before the read that must be refused.
             TAllocationLimitScope roomForTheSource(8192);
             TStringStream s(big);
             SetAllocationLimit(4096);
             s.ReadString(5000);
         }},
        {"bitmap", [] { TBitmap().SetSize(100, 100); }},
        {"bitmap file",
         [&] {
             TAllocationLimitScope roomForTheSource(8192);
             // The "BM" prefix makes the stream start like a bitmap file, so the load goes on to
             // size its pixels.
             TStringStream s("BM" + big);
             SetAllocationLimit(4096);
             TBitmap().LoadFromStream(s);
         }},
        {"metafile",
         [&] {
             TAllocationLimitScope roomForTheSource(8192);
             TStringStream s(big);
             SetAllocationLimit(4096);
             TMetafile().LoadFromStream(s);
         }},
    };
    for (const auto& [what, run] : cases) {
        try {
            run();
            ADD_FAILURE() << what << ": no exception";
        } catch (const EAllocationLimit& e) {
            // The message must begin with the case's own wording, so each buffer names itself in
            // the error.
            EXPECT_EQ(std::string(e.what()).find(std::string("Out of memory: ") + what + " needs "), 0u)
                << e.what();
        }
    }
    // A buffer exactly at the limit is still allowed.
    TMemoryStream within;
    within.SetSize(4096);
    EXPECT_EQ(within.Size(), 4096);
}

// The size a picture's header claims, read without decoding: what tells a picture without pixels
// before anything is sized for it.
TEST(AllocationBudget, PictureSizeFromTheHeader) {
    // Qt decodes the same JPEG, and its width and height become the expected header values.
    const std::string jpeg = test::ReadFileBytes(test::FixturePath("html/small.jpg"));
    const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()));
    ASSERT_FALSE(decoded.isNull());
    TBitmap bitmap;
    // A 5 × 3 bitmap saved as BMP gives a header whose size is known.
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(5, 3);
    const struct {
        const char* Kind;
        std::string Bytes;
        bool Known;
        std::int64_t Width, Height;
    } cases[] = {
        {"png", test::ReadFileBytes(test::FixturePath("html/png/rgb8.png")), true, 13, 11},
        {"png without pixels", test::ReadFileBytes(test::FixturePath("html/png/width0-4GB-alloc.png")), true,
         0, 1000000000},
        {"gif", std::string("GIF89a\x07\0\0\0\0\0\0", 13), true, 7, 0},
        {"bmp", bitmap.SaveToBmp(), true, 5, 3},
        {"jpeg", jpeg, true, decoded.width(), decoded.height()},
        {"jpeg without its frame", jpeg.substr(0, 20), false, 0, 0},
        {"png cut short", std::string("\x89PNG\r\n\x1A\n", 8), false, 0, 0},
        {"text", "<html>", false, 0, 0},
    };
    // A header that claims a zero side still counts as known, as the PNG claiming 0 × 1000000000
    // shows. Headers cut short and text are unknown, and for those the outputs are not checked.
    for (const auto& c : cases) {
        std::int64_t width = -1, height = -1;
        EXPECT_EQ(PictureSize(c.Bytes.data(), c.Bytes.size(), width, height), c.Known) << c.Kind;
        if (c.Known) {
            EXPECT_EQ(width, c.Width) << c.Kind;
            EXPECT_EQ(height, c.Height) << c.Kind;
        }
    }
    // NoPixelsReason gives a message only when a side is zero, and is empty otherwise.
    EXPECT_EQ(NoPixelsReason(0, 1000000000), "The picture has no pixels: 0 x 1000000000.");
    EXPECT_EQ(NoPixelsReason(3, 4), "");
}

} // namespace
} // namespace kx
