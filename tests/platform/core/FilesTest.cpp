/*
 * Tests the file-system helpers on real files in temporary folders. They cover name masks,
 * directory search with attribute filters, rename, copy and delete, timestamps packed in the DOS
 * layout, attribute mapping, folder creation and path-string helpers. FindFirst fills a TSearchRec
 * that FindNext advances and FindClose releases. In these tests read-only shows as faReadOnly,
 * plain files carry faArchive, and names starting with a dot are treated as hidden.
 */
#include "platform/core/Files.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;

TEST(Files, MatchesMaskTable) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"x.TIF", "*.tif", true},
        {"X.tif", "*.TIF", true},
        {"x.tiff", "*.tif", false},
        {"x.tiff", "*.tif*", true},
        {"x.tif", "*.tif*", true},
        {"a.b.tif", "*.tif", true},
        {"a.tif.bak", "*.tif", false},
        {"readme", "*.*", true},
        {"a.b.c", "*.*", true},
        {".hidden", "*.*", true},
        {"readme", "*", true},
        {"readme", "*.", true},
        {"read.me", "*.", false},
        {"readme", "readme.*", true},
        {"readme.txt", "readme.*", true},
        {"a.txt", "a?.txt", true},
        {"ab.txt", "a?.txt", true},
        {"abc.txt", "a?.txt", false},
        {"ab", "a??", true},
        {"a", "a??", true},
        {"abcd", "a??", false},
        {"a.b", "???", false},
        {"job1.prn", "job?.prn", true},
        {"job12.prn", "job?.prn", false},
        {"Job12.PRN", "job*.prn", true},
        {"file", "file", true},
        {"file", "FILE", true},
        {"file2", "file", false},
        {"\xC3\x89T\xC3\x89.txt", "\xC3\xA9t\xC3\xA9.*", true},
        {"\xC3\xA9", "?", true},
        {"a\xFF.txt", "a?.txt", true},
        {"a\xFF.txt", "a\xFE.txt", false},
        // A star and a plain tail: the name ends with the tail, whatever its script.
        {"\xC3\xA9t\xC3\xA9.PDF", "*.pdf", true},
        {"X.\xC3\x89T\xC3\x89", "*.\xC3\xA9t\xC3\xA9", true},
        {"a.b.TAR.gz", "*.tar.gz", true},
        {"a.gz", "*.tar.gz", false},
        {"pdf", "*.pdf", false},
        {"xxABC", "*abc", true},
        {"a\xFF.pdf", "*.PDF", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " / " << c.mask;
}

TEST(Files, FindFirstNextWithAttributes) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "b.txt", "12345");
    test::WriteFileBytes(dir / "A.TXT", "1");
    test::WriteFileBytes(dir / "c.dat", "");
    test::WriteFileBytes(dir / ".secret.txt", "x");
    ASSERT_TRUE(CreateDir(dir / "sub.txt"));
    ASSERT_EQ(FileSetAttr(dir / "b.txt", faReadOnly), 0);

    // Collects every name FindFirst and FindNext return for a pattern. A search that found names
    // must end with 18 and one that found none with 2; FindClose runs either way.
    auto find = [&](const std::string& pattern, int attr) {
        std::vector<std::string> names;
        TSearchRec F;
        int result = FindFirst(pattern, attr, F);
        while (result == 0) {
            names.push_back(F.Name);
            result = FindNext(F);
        }
        EXPECT_EQ(result, names.empty() ? 2 : 18);
        FindClose(F);
        return names;
    };
    using V = std::vector<std::string>;
    const std::string folder = IncludeTrailingPathDelimiter(dir.Path().string());
    // Without faHidden the dot-named file is left out. Without faDirectory the folder sub.txt is
    // left out too, although its name matches.
    EXPECT_EQ(find(folder + "*.txt", faAnyFile & ~faDirectory & ~faHidden), (V{"A.TXT", "b.txt"}));
    // Attribute 0 still returns plain and read-only files.
    EXPECT_EQ(find(folder + "*.txt", 0), (V{"A.TXT", "b.txt"}));
    EXPECT_EQ(find(folder + "*.txt", faHidden), (V{".secret.txt", "A.TXT", "b.txt"}));
    // With faDirectory the listing adds . and .. and the matching folder, but .secret.txt still
    // needs faHidden.
    EXPECT_EQ(find(folder + "*.*", faDirectory), (V{".", "..", "A.TXT", "b.txt", "c.dat", "sub.txt"}));
    EXPECT_EQ(find(folder + "*.none", faAnyFile), V{});

    TSearchRec F;
    // A pattern without wildcards also matches regardless of case, and the record reports the name
    // as it is stored.
    ASSERT_EQ(FindFirst(folder + "B.TXT", faAnyFile, F), 0);
    EXPECT_EQ(F.Name, "b.txt");
    EXPECT_EQ(F.Size, 5);
    EXPECT_EQ(F.Attr, faReadOnly | faArchive);
    // Time holds the same packed stamp that FileAge returns.
    EXPECT_EQ(F.Time, FileAge(dir / "b.txt"));
    ASSERT_EQ(FindFirst(folder + "sub.txt", faDirectory, F), 0);
    EXPECT_EQ(F.Attr, faDirectory);
    // A pattern in a missing folder gives 3, and FindNext on that failed record gives 18.
    EXPECT_EQ(FindFirst(dir / "missing/*.*", faAnyFile, F), 3);
    EXPECT_EQ(FindNext(F), 18);
}

TEST(Files, RenameNeverReplaces) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "a", "from a");
    test::WriteFileBytes(dir / "b", "keep b");
    // RenameFile refuses a target that exists and leaves both files as they were.
    EXPECT_FALSE(RenameFile(dir / "a", dir / "b"));
    EXPECT_EQ(test::ReadFileBytes(dir / "b"), "keep b");
    EXPECT_TRUE(FileExists(dir / "a"));
    EXPECT_TRUE(RenameFile(dir / "a", dir / "c"));
    EXPECT_FALSE(FileExists(dir / "a"));
    EXPECT_EQ(test::ReadFileBytes(dir / "c"), "from a");
    EXPECT_FALSE(RenameFile(dir / "missing", dir / "d"));
    ASSERT_TRUE(CreateDir(dir / "folder"));
    // Folders can be renamed as well.
    EXPECT_TRUE(RenameFile(dir / "folder", dir / "folder2"));
    EXPECT_TRUE(DirectoryExists(dir / "folder2"));

    EXPECT_TRUE(DeleteFile(dir / "c"));
    EXPECT_FALSE(DeleteFile(dir / "c"));
    // DeleteFile refuses a folder, while RemoveDir removes an empty one.
    EXPECT_FALSE(DeleteFile(dir / "folder2"));
    EXPECT_TRUE(RemoveDir(dir / "folder2"));
}

TEST(Files, CopyFileKeepsTargetWholeAndLeavesNoTemporaries) {
    test::TempDir dir;
    const std::string content(300000, 'k');
    test::WriteFileBytes(dir / "src", content);
    // The source gets a fixed old modification time, so a copied timestamp can be told apart from
    // the time of copying.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src").c_str(), times, 0), 0);
    test::WriteFileBytes(dir / "dst", "old");

    // With the third argument true, an existing target is left untouched and the call fails.
    EXPECT_FALSE(CopyFile(dir / "src", dir / "dst", true));
    EXPECT_EQ(test::ReadFileBytes(dir / "dst"), "old");
    EXPECT_TRUE(CopyFile(dir / "src", dir / "dst", false));
    EXPECT_EQ(test::ReadFileBytes(dir / "dst"), content);
    // The copy takes over the source's modification time.
    EXPECT_EQ(FileAge(dir / "dst"), FileAge(dir / "src"));
    EXPECT_TRUE(CopyFile(dir / "src", dir / "new", true));
    EXPECT_FALSE(CopyFile(dir / "missing", dir / "x", false));
    // A target inside a missing folder makes the copy fail.
    EXPECT_FALSE(CopyFile(dir / "src", dir / "no/such/folder", false));

    // Only the three real files may remain, so none of the copies left a partial or temporary file
    // behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"src", "dst", "new"}));
}

TEST(Files, FileAgeAttributesAndExistence) {
    test::TempDir dir;
    const std::string name = dir / "f.txt";
    test::WriteFileBytes(name, "x");
    // tm_isdst = -1 lets mktime decide daylight saving for this local date, so the stamp reads
    // back as 13:45:31 local.
    struct tm local {};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 6; // July
    local.tm_mday = 14;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 31;
    local.tm_isdst = -1;
    const time_t t = mktime(&local);
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    const int age = FileAge(name);
    // The high word packs the date and the low word the time, in the same layout
    // DateTimeToFileDate uses.
    const auto date = static_cast<unsigned>(age) >> 16;
    const auto time = static_cast<unsigned>(age) & 0xFFFF;
    EXPECT_EQ(date, ((2021u - 1980u) << 9) | (7u << 5) | 14u);
    // 31 seconds are stored in two-second units as 15.
    EXPECT_EQ(time, (13u << 11) | (45u << 5) | 15u);
    EXPECT_EQ(FileAge(dir / "missing"), -1);
    // FileAge gives -1 for a folder, just as for a missing path.
    EXPECT_EQ(FileAge(dir.Path().string()), -1);

    EXPECT_TRUE(FileExists(name));
    // FileExists is false for a folder, and DirectoryExists is false for a file.
    EXPECT_FALSE(FileExists(dir.Path().string()));
    EXPECT_TRUE(DirectoryExists(dir.Path().string()));
    EXPECT_FALSE(DirectoryExists(name));

    // Setting faReadOnly and then clearing it round-trips through FileGetAttr, and FileSetAttr
    // returns 0 on success.
    EXPECT_EQ(FileGetAttr(name), faArchive);
    EXPECT_EQ(FileSetAttr(name, faReadOnly | faArchive), 0);
    EXPECT_EQ(FileGetAttr(name), faReadOnly | faArchive);
    EXPECT_EQ(FileSetAttr(name, faArchive), 0);
    EXPECT_EQ(FileGetAttr(name), faArchive);
    EXPECT_EQ(FileGetAttr(dir.Path().string()), faDirectory);
    EXPECT_EQ(FileGetAttr(dir / "missing"), -1);
    EXPECT_NE(FileSetAttr(dir / "missing", 0), 0);

    // ForceDirectories creates every missing level and accepts a trailing slash. It succeeds on a
    // folder that already exists, fails below a file and throws on an empty path.
    EXPECT_TRUE(ForceDirectories(dir / "a/b/c/"));
    EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
    EXPECT_TRUE(ForceDirectories(dir / "a/b"));
    EXPECT_FALSE(ForceDirectories(name + "/sub"));
    EXPECT_THROW(ForceDirectories(""), Exception);
    // CreateDir fails on a folder that exists, and RemoveDir fails on one that is not empty.
    EXPECT_FALSE(CreateDir(dir / "a"));
    EXPECT_FALSE(RemoveDir(dir / "a"));
}

TEST(Files, PathHelpers) {
    // ExtractFilePath keeps the trailing slash; ExtractFileDir drops it except at the root.
    EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(ExtractFilePath("c.txt"), "");
    EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(ExtractFileDir("/c.txt"), "/");
    EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(ExtractFileName("/a/b/"), "");
    // The extension starts at the last dot after the last slash, so the dot in b.d is ignored.
    EXPECT_EQ(ExtractFileExt("/a/b.d/c.tar.gz"), ".gz");
    EXPECT_EQ(ExtractFileExt("/a/b.d/c"), "");
    EXPECT_EQ(ExtractFileExt("C:\\x.y\\z"), ".y\\z"); // backslashes are plain characters
    EXPECT_EQ(ExtractFileDrive("/a/b"), "");
    EXPECT_EQ(ChangeFileExt("/a.b/c.txt", ".bak"), "/a.b/c.bak");
    EXPECT_EQ(ChangeFileExt("/a.b/c", ".bak"), "/a.b/c.bak");
    EXPECT_EQ(ChangeFileExt("c.txt", ""), "c");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingBackslash("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");
    // ExpandFileName resolves . and .., keeps a trailing slash, and joins a relative path onto the
    // current folder.
    EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
    EXPECT_EQ(ExpandFileName("/a/b/"), "/a/b/");
    EXPECT_EQ(ExpandFileName("x/../y"), GetCurrentDir() + "/y");
    // Short path names come back unchanged.
    EXPECT_EQ(ExtractShortPathName("/Long Folder/name.text"), "/Long Folder/name.text");
    EXPECT_EQ(PathDelim, '/');
}

TEST(Files, ProgramDirFollowsKestrelixHome) {
    // The variable is saved first and put back at the end only if it was set, because the test
    // unsets it partway through.
    const char* old = std::getenv("KESTRELIX_HOME");
    const std::string saved = old ? old : "";
    ::setenv("KESTRELIX_HOME", "/opt/kx", 1);
    // When the variable is set, ProgramDir returns its value with a trailing slash.
    EXPECT_EQ(ProgramDir(), "/opt/kx/");
    ::unsetenv("KESTRELIX_HOME");
    const std::string dir = ProgramDir();
    EXPECT_EQ(dir.back(), '/');
    // When the variable is unset, ProgramDir is the folder of the running test program, which
    // contains kx_test_platform.
    EXPECT_TRUE(FileExists(dir + "kx_test_platform"));
    if (old)
        ::setenv("KESTRELIX_HOME", saved.c_str(), 1);
}
