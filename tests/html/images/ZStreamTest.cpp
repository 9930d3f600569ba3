// The compression streams and one-call routines over zlib: round trips, the streams' counts and
// refused operations, and zlib's errors with their texts.
#include "html/images/ZStream.h"
#include "platform/core/AllocationBudget.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace kx {
namespace {

std::string Sample(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += char('a' + (i * 7 + i / 13) % 26);
    return s;
}

TEST(ZStream, OneCallRoutinesRoundTrip) {
    // Nothing in still gives a complete zlib stream of a few bytes.
    const std::string empty = ZCompressStr("");
    EXPECT_GT(empty.size(), 0u);
    EXPECT_LT(empty.size(), 16u);
    EXPECT_EQ(ZDecompressStr(empty), "");

    // Data of 1000 bytes whose compressed form is shorter than the first buffer grows to fit.
    const std::string text = Sample(1000);
    for (TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
        std::vector<std::uint8_t> packed, unpacked;
        int packedBytes = 0, unpackedBytes = 0;
        ZCompress(text.data(), int(text.size()), packed, packedBytes, level);
        EXPECT_EQ(std::size_t(packedBytes), packed.size());
        ZDecompress(packed.data(), packedBytes, unpacked, unpackedBytes, 0);
        EXPECT_EQ(unpackedBytes, 1000);
        EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);
    }
}

TEST(ZStream, ErrorsCarryZlibTexts) {
    std::string packed = ZCompressStr(Sample(500));
    EXPECT_THROW(
        try { ZDecompressStr(packed.substr(0, packed.size() / 2)); } catch (const EZDecompressionError& e) {
            EXPECT_STREQ(e.what(), "buffer error");
            throw;
        },
        EZDecompressionError);
    packed[0] = 0x7F; // not a zlib header
    EXPECT_THROW(
        try { ZDecompressStr(packed); } catch (const EZDecompressionError& e) {
            EXPECT_STREQ(e.what(), "data error");
            throw;
        },
        EZDecompressionError);
    EXPECT_EQ(ZErrorText(Z_VERSION_ERROR), "incompatible version");
    EXPECT_EQ(ZErrorText(Z_NEED_DICT), "need dictionary");

    // A small input that inflates to far more than the budget stops at the budget.
    TAllocationLimitScope limit(1 << 16);
    const std::string bomb = ZCompressStr(std::string(1 << 20, '\0'));
    EXPECT_THROW(ZDecompressStr(bomb), EAllocationLimit);
}

TEST(ZStream, CompressionStreamWritesWholeData) {
    const std::string text = Sample(200000);
    TStringStream out;
    out.WriteString("head");
    {
        TZCompressionStream z(out, zcMax);
        int progress = 0;
        z.OnProgress = [&](TCustomZStream* sender) {
            EXPECT_EQ(sender, &z);
            ++progress;
        };
        z.WriteString(text.substr(0, 1000));
        EXPECT_EQ(z.Seek(0, soCurrent), 1000);
        z.WriteString(text.substr(1000));
        EXPECT_EQ(z.Seek(0, soCurrent), 200000);
        EXPECT_GT(z.CompressionRate(), 50.0);
        char c;
        EXPECT_THROW(z.Read(&c, 1), EZCompressionError);
        EXPECT_THROW(z.Seek(1, soCurrent), EZCompressionError);
        // Someone else moving the destination does not tear the data.
        out.SetPosition(0);
    }
    const std::string all = out.DataString();
    EXPECT_EQ(all.substr(0, 4), "head");
    EXPECT_EQ(ZDecompressStr(all.substr(4)), text);
}

TEST(ZStream, DecompressionStreamCountsAndSeeks) {
    TStringStream small(ZCompressStr("abcd"));
    TZDecompressionStream z(small);
    char buffer[10] = {};
    EXPECT_EQ(z.Read(buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(z.Seek(0, soCurrent), 4);
    EXPECT_THROW(
        try { z.Seek(-1, soCurrent); } catch (const EZDecompressionError& e) {
            EXPECT_STREQ(e.what(), "Invalid ZStream operation!");
            throw;
        },
        EZDecompressionError);
    EXPECT_THROW(z.Seek(4, soBeginning), EZDecompressionError);
    EXPECT_THROW(z.Write(buffer, 1), EZDecompressionError);
    EXPECT_EQ(z.Seek(0, soBeginning), 0);
    EXPECT_EQ(z.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");

    // Forward seeks read and discard; a seek past the end stops at the end.
    const std::string text = Sample(10000);
    TStringStream big(ZCompressStr(text));
    TZDecompressionStream d(big);
    EXPECT_EQ(d.Seek(6000, soBeginning), 6000);
    EXPECT_EQ(d.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), text.substr(6000, 3));
    EXPECT_EQ(d.Seek(100000, soCurrent), 10000);

    // Data after the end of the compressed stream is not read as more output.
    TStringStream trailing(ZCompressStr("xyz") + "garbage");
    TZDecompressionStream t(trailing);
    EXPECT_EQ(t.Read(buffer, 10), 3);
    EXPECT_EQ(t.Read(buffer, 10), 0);
}

} // namespace
} // namespace kx
