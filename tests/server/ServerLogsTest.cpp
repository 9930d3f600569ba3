#include "server/ServerLogs.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

int CountLines(const std::string& text) {
    int lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

TEST(ServerLogs, ErrorLogAppendsLinesAndNeverThrows) {
    TempDir dir;
    EXPECT_TRUE(AppendErrorLogLine(dir.Path().string(), "File does not exist", "/x/a b.gif"));
    EXPECT_TRUE(AppendErrorLogLine(dir.Path().string() + "/", "SetPtr", "failed"));
    EXPECT_EQ(ReadFileBytes(dir / "kestrelix_errors.err"),
              "File does not exist (/x/a b.gif)\r\nSetPtr (failed)\r\n");
    // A folder that cannot take the log: the line goes to standard error, nothing is thrown.
    EXPECT_FALSE(AppendErrorLogLine(dir / "missing/folder", "lost", "subject"));
}

// Whatever a name holds, it is one line of the log it is written to: a name of a file cannot
// start a line of its own choosing nor send the reader's terminal a command.
TEST(ServerLogs, NamesInLogLinesAreEscaped) {
    TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    const std::string forged = folder + "a.pdf)\r\nForged line (x\x1b]0;title\x07\xFF.PDF";
    const std::string shown = folder + "a.pdf)\\r\\nForged line (x\\x1b]0;title\\x07\\xff.PDF";
    ASSERT_TRUE(AppendErrorLogLine(folder, "Message\nwith a break", forged));
    ASSERT_TRUE(AppendPrintLogLine(folder, forged, folder, 1));
    EXPECT_EQ(ReadFileBytes(dir / "kestrelix_errors.err"), "Message\\nwith a break (" + shown + ")\r\n");
    const std::string log = ReadFileBytes(dir / "print.log");
    ASSERT_EQ(CountLines(log), 1) << log;
    EXPECT_EQ(log.substr(24), " " + shown + "\r\n");
}

// Names a document gives stay readable in a log line: cut in their middle between two
// characters, a data: URL named, a line break escaped.
TEST(ServerLogs, NamesFromDocumentsAreShownAtAReadableLength) {
    const std::string greek = "\xCE\xB1"; // one character, two bytes
    std::string longGreek;
    for (int i = 0; i < 150; ++i)
        longGreek += greek;
    const struct {
        std::string Name;
        std::string Shown;
    } cases[] = {
        {"images/a b.png", "images/a b.png"},
        {std::string(100, 'n'), std::string(100, 'n')},
        {std::string(66, 'h') + std::string(200, 'm') + std::string(33, 't') + ".png",
         std::string(66, 'h') + "\xE2\x80\xA6" + std::string(29, 't') + ".png"},
        {longGreek, longGreek.substr(0, 66 * 2) + "\xE2\x80\xA6" + longGreek.substr(0, 33 * 2)},
        {"data:image/png;base64," + std::string(20000, 'A'), "a data: URL (not shown)"},
        {" DATA:,x", "a data: URL (not shown)"},
        {"datafile.png", "datafile.png"},
        {"two\r\nlines\t.png", "two\\r\\nlines\\t.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogName(c.Name), c.Shown) << c.Name.substr(0, 40);
    EXPECT_EQ(LogName("abcdefghij", 6), "abcd\xE2\x80\xA6j");
}

TEST(ServerLogs, FirstLineCreatesThePrintLog) {
    TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    ASSERT_TRUE(AppendPrintLogLine(folder, folder + "a.PDF", folder, 1));
    const std::string log = ReadFileBytes(dir / "print.log");
    EXPECT_FALSE(std::filesystem::exists(dir / "print.tmp"));
    // "Mon Jan 02 15:04:05 2026 /folder/a.PDF"
    ASSERT_EQ(CountLines(log), 1);
    EXPECT_EQ(log.substr(24), " " + folder + "a.PDF\r\n");
    EXPECT_EQ(log[3], ' ');
    EXPECT_EQ(log[7], ' ');
}

TEST(ServerLogs, StaleTemporaryLogIsRecovered) {
    // A writer that ended half-way left print.tmp: alone, or beside a newer print.log.
    for (bool withLog : {false, true}) {
        TempDir dir;
        const std::string folder = dir.Path().string() + "/";
        WriteFileBytes(dir / "print.tmp", "old line\r\n");
        if (withLog)
            WriteFileBytes(dir / "print.log", "newer line\r\n");
        ASSERT_TRUE(AppendPrintLogLine(folder, "job", folder, 1));
        const std::string log = ReadFileBytes(dir / "print.log");
        EXPECT_NE(log.find("old line\r\n"), std::string::npos) << withLog;
        EXPECT_EQ(withLog, log.find("newer line\r\n") != std::string::npos);
        EXPECT_NE(log.find(" job\r\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "print.tmp"));
    }
}

TEST(ServerLogs, TwoWritersNeverLoseALine) {
    TempDir dir;
    const std::string folder = dir.Path().string() + "/";
    constexpr int perWriter = 200;
    auto writer = [&](const std::string& name) {
        for (int i = 0; i < perWriter; ++i)
            AppendPrintLogLine(folder, name + std::to_string(i), folder, 1);
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    const std::string log = ReadFileBytes(dir / "print.log");
    EXPECT_EQ(CountLines(log), 2 * perWriter);
    std::set<std::string> seen;
    for (size_t start = 0; start < log.size();) {
        const size_t end = log.find("\r\n", start);
        seen.insert(log.substr(start + 25, end - start - 25));
        start = end + 2;
    }
    EXPECT_EQ(seen.size(), size_t(2 * perWriter));
    EXPECT_FALSE(std::filesystem::exists(dir / "kestrelix_errors.err"));
}

} // namespace
} // namespace kx
