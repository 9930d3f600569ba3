/*
 * Tests the stream classes: a memory stream whose size and position follow every write, seek and
 * resize, reads and writes that throw on a short count, file streams that create, append and
 * report open or create failures with the path and system message, and copying from one stream to
 * another. Memory streams are checked through Size and Position after each step. File streams are
 * checked through the bytes read back from disk with the test support helpers.
 */
#include "platform/core/Stream.h"
#include "platform/core/AllocationBudget.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kx;

TEST(Stream, MemoryStreamReadWriteSeekAndSize) {
    TMemoryStream m;
    m.WriteString("hello world");
    EXPECT_EQ(m.Size(), 11);
    EXPECT_EQ(m.Position(), 11);
    m.SetPosition(6);
    // Writing from position 6 overwrites "world", and the extra "!" takes the size from 11 to 12.
    m.WriteString("WORLD!");
    EXPECT_EQ(m.Size(), 12);
    // Seek returns the new position: 12 - 6 gives 6.
    EXPECT_EQ(m.Seek(-6, soEnd), 6);
    EXPECT_EQ(m.ReadString(6), "WORLD!");
    char buffer[4];
    EXPECT_EQ(m.Read(buffer, 4), 0); // at the end
    // Writing past the end grows the stream; shrinking pulls the position back.
    m.SetPosition(20);
    m.WriteString("x");
    EXPECT_EQ(m.Size(), 21);
    // Cutting the size to 3 moves the position, which was 21, back to 3.
    m.SetSize(3);
    EXPECT_EQ(m.Position(), 3);
    m.SetPosition(0);
    EXPECT_EQ(m.ReadString(3), "hel");
    // A negative position neither reads nor writes.
    m.SetPosition(-1);
    EXPECT_EQ(m.Read(buffer, 1), 0);
    EXPECT_EQ(m.Write("a", 1), 0);
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Position(), 0);
}

TEST(Stream, ShortTransfersRaise) {
    TMemoryStream m;
    m.WriteString("abc");
    m.SetPosition(1);
    char buffer[8];
    try {
        // Only 2 bytes remain from position 1, so ReadBuffer throws EReadError for 3 instead of
        // returning the short count that Read gives.
        m.ReadBuffer(buffer, 3);
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    // A length claimed by a file never allocates beyond what the stream holds.
    m.SetPosition(0);
    // The count of 2^50 is checked against the bytes left before any buffer is made, so the call
    // throws rather than trying to reserve that much.
    EXPECT_THROW(m.ReadString(int64_t(1) << 50), EReadError);

    test::TempDir dir;
    test::WriteFileBytes(dir / "r.bin", "xyz");
    TFileStream readOnly(dir / "r.bin", fmOpenRead);
    try {
        // The stream was opened for reading only, so the write fails, and WriteBuffer turns that
        // into EWriteError.
        readOnly.WriteBuffer("q", 1);
        FAIL() << "no exception";
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}

// g++ names the sanitizers by macros, clang++ by features.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KX_SANITIZED 1
#endif
#endif

TEST(Stream, MemoryStreamOutOfMemory) {
#ifdef KX_SANITIZED
    GTEST_SKIP() << "the sanitizers abort on an impossible allocation instead of failing it";
#endif
    // Past the allocation limit the size is refused before anything is asked of the system; this
    // is what happens when the system itself refuses.
    TAllocationLimitScope unlimited(UINT64_MAX);
    TMemoryStream m;
    try {
        // No system can provide INT64_MAX bytes, so the call throws EStreamError, and the size
        // check afterwards shows that the stream stays empty.
        m.SetSize(INT64_MAX);
        FAIL() << "no exception";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Out of memory while expanding memory stream");
    }
    EXPECT_EQ(m.Size(), 0);
}

TEST(Stream, FileStreamCreateOpenAndErrors) {
    test::TempDir dir;
    const std::string name = dir / "data.bin";
    {
        // The five bytes include a NUL, which shows that the string is written by its length.
        // SetSize(4) then cuts off the trailing "\n".
        TFileStream f(name, fmCreate | fmShareDenyWrite);
        f.WriteString(std::string("a\0b\r\n", 5));
        f.SetSize(4);
        EXPECT_EQ(f.Size(), 4);
    }
    EXPECT_EQ(test::ReadFileBytes(name), std::string("a\0b\r", 4));
    {
        TFileStream f(name, fmOpenReadWrite);
        // Appending needs the seek to the end first, because the stream opens at position 0.
        // Reading at position 1 returns the NUL written earlier.
        f.Seek(0, soEnd);
        f.WriteString("Z");
        f.SetPosition(1);
        EXPECT_EQ(f.ReadString(1), std::string(1, '\0'));
    }
    EXPECT_EQ(test::ReadFileBytes(name), std::string("a\0b\rZ", 5));

    const std::string missing = dir / "missing.bin";
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    // A folder is no file.
    EXPECT_THROW(TFileStream(dir.Path().string(), fmOpenRead), EFOpenError);
    // Creating a file in a folder that does not exist raises EFCreateError, not EFOpenError, with
    // its own message.
    const std::string inMissingFolder = dir / "no/such.bin";
    try {
        TFileStream f(inMissingFolder, fmCreate);
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + inMissingFolder + "\". No such file or directory");
    }
}

TEST(Stream, CopyFromAndMemoryStreamFiles) {
    test::TempDir dir;
    std::string big(200000, '\0');
    // The cast keeps the low 8 bits of i*7, and 7 shares no factor with 256, so every run of 256
    // values holds every byte, zero included. For example, i = 37 gives 259 and so byte 3.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    test::WriteFileBytes(dir / "in.bin", big);

    TMemoryStream m;
    m.LoadFromFile(dir / "in.bin");
    EXPECT_EQ(m.Size(), static_cast<int64_t>(big.size()));
    EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), big.size()), big);
    m.SaveToFile(dir / "out.bin");
    EXPECT_EQ(test::ReadFileBytes(dir / "out.bin"), big);

    // Count 0 copies the whole source from its start, wherever its position was.
    TStringStream s;
    m.SetPosition(1000);
    // A count of 0 ignores the position 1000 and copies all 200000 bytes from the start, returning
    // that count.
    EXPECT_EQ(s.CopyFrom(m, 0), static_cast<int64_t>(big.size()));
    EXPECT_EQ(s.DataString(), big);
    // A count copies from the current position.
    TStringStream part;
    m.SetPosition(10);
    EXPECT_EQ(part.CopyFrom(m, 5), 5);
    EXPECT_EQ(part.DataString(), big.substr(10, 5));
    m.SetPosition(m.Size() - 2);
    // From Size() - 2 only 2 bytes remain, so copying 5 raises EReadError.
    EXPECT_THROW(part.CopyFrom(m, 5), EReadError);

    // A string stream made from a string starts at position 0, so appending needs the seek to the
    // end first.
    TStringStream text("abc");
    EXPECT_EQ(text.Position(), 0);
    text.Seek(0, soEnd);
    text.WriteString("def");
    EXPECT_EQ(text.DataString(), "abcdef");
}
