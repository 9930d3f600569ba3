/*
 * Tests DynString, a growable text buffer, and the free file and token helpers beside it. They
 * cover growth by step, appends whose source lies in the buffer itself, and range checks that
 * throw ServerError with code 100. They also cover a scan position that FindNext and NextToken
 * keep and any edit resets, formatted appends checked against snprintf, and file reads, writes,
 * copies and moves with their result codes. Each test builds its own strings and temporary folder,
 * so no state passes between them.
 */
#include "server/DynString.h"

#include "support/TestSupport.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace kx;
using kx::test::ReadFileBytes;
using kx::test::TempDir;
using kx::test::WriteFileBytes;

namespace {

// Yields the code of the ServerError that f throws, or 0 when f returns normally; any other
// exception passes on to the test.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ServerError& e) {
        return e.Code();
    }
    return 0;
}

} // namespace

// Traced growth: an empty buffer starts at 64 with step 64; 100 characters plus the terminator
// need 101, so capacity becomes 64 + 101, and one more character still fits; Clear shrinks back to
// the step.
TEST(DynString, GrowsByStepOrByWhatAnAppendNeeds) {
    DynString s(nullptr, 0);
    EXPECT_EQ(s.Capacity(), 64);
    EXPECT_EQ(s.GrowStep(), 64);
    EXPECT_STREQ(s.Data(), "");
    s.Append(std::string(100, 'x'));
    EXPECT_EQ(s.Capacity(), 165); // 64 + 101
    EXPECT_EQ(s.Length(), 100);
    s.Append("y");
    EXPECT_EQ(s.Capacity(), 165);
    s.Clear();
    EXPECT_EQ(s.Capacity(), 64);
    EXPECT_EQ(s.Length(), 0);

    // A capacity of 4 gives a step of 16, and the growth adds exactly that step: 4 + 16 = 20.
    DynString small("abc", 4);
    EXPECT_EQ(small.GrowStep(), 16);
    small.Append("d"); // 4 bytes free are needed, 1 is left
    EXPECT_EQ(small.Capacity(), 20);
    EXPECT_STREQ(small.Data(), "abcd");
}

// Each call takes a pointer into the buffer it is about to grow or overwrite, so the text must be
// read before the old storage goes: 60 becomes 120, inserting 120 gives 240, and PtrAt(230) names
// the last 10 characters.
TEST(DynString, AppendingItsOwnTextWhileGrowing) {
    DynString s(std::string(60, 'a').c_str());
    s.Append(s.Data());
    EXPECT_EQ(s.Str(), std::string(120, 'a'));
    s.Insert(3, s.Data());
    EXPECT_EQ(s.Length(), 240);
    s.Assign(s.PtrAt(230));
    EXPECT_EQ(s.Str(), std::string(10, 'a'));
}

TEST(DynString, EnsureEndsWithAndToBool) {
    for (auto [in, out] : {std::pair{"/var/in", "/var/in/"}, {"/var/in/", "/var/in/"}, {"", "/"}}) {
        DynString s(in);
        s.EnsureEndsWith('/');
        EXPECT_STREQ(s.Data(), out) << in;
    }
    // The cases show 1, t, T and y-words read as true, while empty text, 0, f and n words and a
    // leading blank read as false.
    for (const char* t : {"1", "t", "T", "yes", "Y", "true"})
        EXPECT_TRUE(DynString(t).ToBool()) << t;
    for (const char* f : {"", "0", "f", "False", "n", "N", " 1"})
        EXPECT_FALSE(DynString(f).ToBool()) << f;
}

// Without the flag the position stops at the match start (7), so the next search finds the same
// match; with it the position moves past the 7-character mark to 14.
TEST(DynString, FindNextMovesTheScanPosition) {
    DynString s("C:\\in\\a_kx@lk_TIFF");
    EXPECT_NE(s.FindNext("_kx@lk_", false), nullptr);
    EXPECT_EQ(s.ScanPos(), 7);
    const char* again = s.FindNext("_kx@lk_", true);
    EXPECT_EQ(again, s.PtrAt(7));
    EXPECT_EQ(s.ScanPos(), 14);
    EXPECT_EQ(s.FindNext("_kx@lk_", false), nullptr);
    EXPECT_EQ(s.ScanPos(), 14); // not found: unchanged

    // Past "ab" the CR LF and LF are skipped too: 2 + 3 = 5.
    DynString lines("ab\r\n\ncd");
    lines.FindNext("ab", true);
    EXPECT_EQ(lines.ScanPos(), 5); // past the match and the line ends after it
    lines.Append("x");             // changing the text ends the scan
    EXPECT_EQ(lines.ScanPos(), 0);
}

TEST(DynString, NextTokenAndExtractToken) {
    DynString s("a,b,,c");
    std::vector<std::string> tokens;
    // Adjacent separators yield an empty token, and null marks the end of the text.
    while (const char* t = s.NextToken(','))
        tokens.emplace_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "", "c"}));
    s.EndScan();
    EXPECT_EQ(s.ScanPos(), 0);

    // A token longer than the buffer is cut; the position moves on by what was copied + 1.
    char buf[4];
    int pos = 0;
    EXPECT_STREQ(ExtractToken("ab;cdefg;h", pos, ';', buf, sizeof buf), "ab");
    EXPECT_EQ(pos, 3);
    EXPECT_STREQ(ExtractToken("ab;cdefg;h", pos, ';', buf, sizeof buf), "cde");
    EXPECT_EQ(pos, 7);
    // A position at the end of the text (its length, 10) yields null and leaves the buffer empty.
    pos = 10;
    EXPECT_EQ(ExtractToken("ab;cdefg;h", pos, ';', buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "");
}

TEST(DynString, PositionsAndRanges) {
    DynString s("hello");
    // CharAt answers '\0' past the end instead of throwing, while the positional edits below throw
    // once the position exceeds the length of 5 or is negative.
    EXPECT_EQ(s.CharAt(4), 'o');
    EXPECT_EQ(s.CharAt(5), '\0');
    EXPECT_EQ(s.CharAt(50), '\0');
    EXPECT_EQ(CodeOf([&] { s.PtrAt(6); }), 100);
    EXPECT_EQ(CodeOf([&] { s.PtrAt(-1); }), 100);
    EXPECT_EQ(CodeOf([&] { s.SetCharAt('x', 6); }), 100);
    EXPECT_EQ(CodeOf([&] { s.SetCharAt('x', -1); }), 100);
    EXPECT_EQ(CodeOf([&] { s.Insert(6, "x"); }), 100);
    EXPECT_EQ(CodeOf([&] { s.Truncate(6); }), 100);
    EXPECT_EQ(CodeOf([&] { s.Truncate(-1); }), 100);
    s.SetCharAt('J', 0);
    EXPECT_STREQ(s.Data(), "Jello");

    DynString mid;
    // Ranges are start to end, end excluded; an end past the text, an empty range or a negative
    // start gives empty text.
    EXPECT_STREQ(s.Mid(1, 4, mid), "ell");
    EXPECT_STREQ(s.Mid(1, 6, mid), "");
    EXPECT_STREQ(s.Mid(3, 3, mid), "");
    EXPECT_STREQ(s.Mid(-1, 2, mid), "");
    char buf[3];
    EXPECT_STREQ(s.CopyRange(0, 5, buf, sizeof buf), "Je"); // cut to the buffer

    s.Insert(0, "<");
    s.Insert(s.Length(), ">");
    EXPECT_STREQ(s.Data(), "<Jello>");
    s.Delete(1, 2);
    EXPECT_STREQ(s.Data(), "<llo>");
    // An overlong count is cut at the end of the text, and a start outside the text deletes
    // nothing.
    s.Delete(3, 100);
    EXPECT_STREQ(s.Data(), "<ll");
    s.Delete(10, 1);
    s.Delete(-1, 1);
    EXPECT_STREQ(s.Data(), "<ll");
    s.CutRight(100);
    EXPECT_STREQ(s.Data(), "");

    DynString r("a.b.c");
    r.ReplaceChar('.', '_');
    EXPECT_STREQ(r.Data(), "a_b_c");
    r.RemoveAll('_');
    EXPECT_STREQ(r.Data(), "abc");
    EXPECT_TRUE(r.Equals("abc"));
    EXPECT_FALSE(r.Equals("ABC"));
    EXPECT_TRUE(DynStringEqual(r, DynString("abc")));
}

TEST(DynString, AppendFormatNeverOverrunsAndCompacts) {
    // Conversions that a hand-made length estimate does not know.
    auto fmt = [](auto... args) {
        DynString s("x=", 16);
        s.AppendFormat(args...);
        return s.Str();
    };
    char want[512];
    // The widest outputs of octal, hex-float, size and minimum-integer conversions, with the
    // expected text built by snprintf itself.
    std::snprintf(want, sizeof want, "x=%llo|%a|%zu|%lld", ULLONG_MAX, 1e300, SIZE_MAX, LLONG_MIN);
    EXPECT_EQ(fmt("%llo|%a|%zu|%lld", ULLONG_MAX, 1e300, SIZE_MAX, LLONG_MIN), want);
    std::snprintf(want, sizeof want, "x=%f", 1e300);
    EXPECT_EQ(fmt("%f", 1e300), want);
    EXPECT_EQ(fmt("%-30s|", "ab"), "x=ab" + std::string(28, ' ') + "|");

    DynString s;
    s.AppendFormat("%s", std::string(200, 'q').c_str());
    EXPECT_EQ(s.Length(), 200);
    EXPECT_EQ(s.Capacity(), 64 + 201); // compacted to what the text needs
    s.Clear();
    // After Clear, a short format leaves capacity at the step instead of growing.
    s.AppendFormat("%d", 42);
    EXPECT_EQ(s.Capacity(), 64);
    s.AssignInt(-17);
    EXPECT_STREQ(s.Data(), "-17");
    EXPECT_EQ(s.ToInt(), -17);
    EXPECT_DOUBLE_EQ(DynString("2.5").ToFloat(), 2.5);
}

TEST(DynString, NormalizeLinesAndCRLF) {
    // Both CR LF and a lone CR become LF, and a final LF is added when the text lacks one.
    DynString s("a\r\nb\rc");
    EXPECT_EQ(s.NormalizeLines(), 2);
    EXPECT_STREQ(s.Data(), "a\nb\nc\n");
    DynString t("x\n\ny\n");
    EXPECT_EQ(t.NormalizeLines(), 3);
    EXPECT_STREQ(t.Data(), "x\n\ny\n");
    EXPECT_STREQ(DynString("a\rb\n").ToCRLF(), "a\r\nb\r\n");
}

TEST(DynString, ReadAndWriteFiles) {
    TempDir dir;
    DynString empty;
    // Writing empty text fails with -1 and creates no file.
    EXPECT_EQ(empty.WriteFile(dir / "empty.txt"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.txt"));

    WriteFileBytes(dir / "nul.bin", std::string("ab\0cd", 5));
    DynString s;
    // Reading stops at the first NUL unless the second argument is true, which turns each NUL into
    // a blank.
    EXPECT_EQ(s.ReadFile(dir / "nul.bin"), 1);
    EXPECT_STREQ(s.Data(), "ab");
    EXPECT_EQ(s.ReadFile(dir / "nul.bin", true), 1);
    EXPECT_STREQ(s.Data(), "ab cd");
    EXPECT_EQ(s.ReadFile(dir / "missing"), -1);
    EXPECT_EQ(s.ReadFile(dir.Path().string()), -1); // a folder is no file

    DynString line("one\r\n");
    EXPECT_EQ(line.WriteFile(dir / "log.txt"), 1);
    EXPECT_EQ(line.AppendToFile(dir / "log.txt"), 1);
    EXPECT_EQ(ReadFileBytes(dir / "log.txt"), "one\r\none\r\n");
    EXPECT_EQ(line.AppendToFile(dir / "no/such/folder.txt"), -1);
}

TEST(DynString, CopyAndMoveFiles) {
    TempDir dir;
    WriteFileBytes(dir / "src", std::string(3000, 's'));
    WriteFileBytes(dir / "dst", std::string(5000, 'd'));
    // The copy replaces the longer destination wholly: 5000 bytes become 3000.
    EXPECT_EQ(CopyFileBytes(dir / "src", dir / "dst"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "dst"), std::string(3000, 's'));

    // -1 marks a source that cannot be read, -2 a destination that cannot be written.
    EXPECT_EQ(CopyFileBytes(dir / "missing", dir / "x"), -1);
    EXPECT_EQ(CopyFileBytes(dir / "src", dir / "no/such/x"), -2);
    // Copying or moving a file onto itself must not empty or delete it.
    EXPECT_EQ(CopyFileBytes(dir / "src", dir / "src"), -2);
    // The same file named another way still counts as itself.
    EXPECT_EQ(MoveFileByCopy(dir / "src", dir / "./src"), -2);
    EXPECT_EQ(ReadFileBytes(dir / "src"), std::string(3000, 's'));

    // A failed move leaves the source in place.
    EXPECT_EQ(MoveFileByCopy(dir / "src", dir / "no/such/x"), -2);
    EXPECT_TRUE(std::filesystem::exists(dir / "src"));
    EXPECT_EQ(MoveFileByCopy(dir / "src", dir / "moved"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "src"));
    EXPECT_EQ(ReadFileBytes(dir / "moved"), std::string(3000, 's'));
}
