// The file routines that a server running as root uses on folders other users can write into:
// nothing is read, written, copied, moved or changed through a symbolic link, a copy or move
// never replaces a file, never shows a part of one, and a failure keeps the source.
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/printing/Printer.h"

#include "../TempMount.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx;
using test::ReadFileBytes;
using test::TempDir;
using test::TempMount;
using test::WriteFileBytes;

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask 07777 keeps
// the permission, set-user, set-group and sticky bits and drops the file-type bits, so results
// compare directly with octal modes such as 0750. If lstat fails, the check marks the test failed
// and the zeroed struct yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Lists only the names directly inside the folder, without recursing. The directory iterator skips
// "." and "..", so an empty folder gives an empty set, which the failure tests use to show that
// nothing was left behind.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

// Builds a read-only victim, two links to it (one in a subfolder, with an upper-case extension), a
// link to a name that does not exist yet, and a plain file for comparison. Every call made through
// a link must fail, mostly with ELOOP, and the victim must keep both its bytes and its mode.
TEST(RegularFiles, NothingIsDoneThroughASymbolicLink) {
    TempDir dir;
    const std::string victim = dir / "victim";
    WriteFileBytes(victim, "secret");
    ASSERT_EQ(::chmod(victim.c_str(), 0444), 0);
    std::filesystem::create_directory(dir.Path() / "archive");
    std::filesystem::create_symlink(victim, dir.Path() / "x.pdf");
    std::filesystem::create_symlink(victim, dir.Path() / "archive" / "x.PDF");
    // This link points at "created", which does not exist, so an O_CREAT that followed the link
    // would bring that file into being; the exists check after the opens proves it was not made.
    std::filesystem::create_symlink(dir / "created", dir.Path() / "dangling.log");
    WriteFileBytes(dir / "plain.pdf", "plain");

    EXPECT_EQ(OpenRegularFile(dir / "x.pdf", O_RDONLY), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(OpenRegularFile(dir / "x.pdf", O_WRONLY | O_APPEND | O_CREAT), -1);
    EXPECT_EQ(OpenRegularFile(dir / "x.pdf", O_WRONLY | O_TRUNC), -1);
    EXPECT_EQ(OpenRegularFile(dir / "dangling.log", O_WRONLY | O_CREAT), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "created"));
    // FileSetAttr gives its error as the return value, so the result is compared with ELOOP itself
    // rather than read from errno.
    EXPECT_EQ(FileSetAttr(dir / "x.pdf", 0), ELOOP);
    // Copy and move report failure by returning an empty path and leave the reason in errno.
    EXPECT_TRUE(CopyRegularFile(dir / "x.pdf", dir / "copy", TNameClash::Replace).empty());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(MoveRegularFile(dir / "x.pdf", dir / "archive/moved", TNameClash::FreeName).empty());
    EXPECT_EQ(errno, ELOOP);
    // With fmNoFollow the stream throws EFOpenError on a link, yet the same flag still reads a
    // regular file normally.
    EXPECT_THROW(TFileStream(dir / "x.pdf", fmOpenRead | fmNoFollow), EFOpenError);
    EXPECT_EQ(TFileStream(dir / "plain.pdf", fmOpenRead | fmNoFollow).ReadString(5), "plain");
    EXPECT_TRUE(IsSymbolicLink(dir / "x.pdf"));
    EXPECT_FALSE(IsRegularFile(dir / "x.pdf"));
    EXPECT_TRUE(IsRegularFile(dir / "plain.pdf"));

    // A link standing at the target name is never written through.
    EXPECT_EQ(CopyRegularFile(dir / "plain.pdf", dir / "archive/x.PDF", TNameClash::FreeName),
              dir / "archive/x (2).PDF");
    // With Replace, the link that stands at the target name is itself replaced by a regular file,
    // which the IsRegularFile check confirms. FreeName instead avoids the name and numbers the
    // copy "x (2).PDF".
    EXPECT_EQ(CopyRegularFile(dir / "plain.pdf", dir / "archive/x.PDF", TNameClash::Replace),
              dir / "archive/x.PDF");
    EXPECT_TRUE(IsRegularFile(dir / "archive/x.PDF"));

    // Confirms that none of the reads, writes, truncations, attribute changes or replacements
    // above reached the file the links pointed to.
    EXPECT_EQ(ReadFileBytes(victim), "secret");
    EXPECT_EQ(ModeOf(victim), 0444u);

    // A pipe is no file to print and must not block the opener.
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0666), 0);
    // The call returns instead of waiting for a writer to open the pipe, and it reports EINVAL
    // rather than ELOOP, marking a path that exists but is not a regular file.
    EXPECT_EQ(OpenRegularFile(dir / "pipe.pdf", O_RDONLY), -1);
    EXPECT_EQ(errno, EINVAL);

    // A search tells links apart and gives the exact modification time.
    std::set<std::string> links;
    TSearchRec rec;
    // FindFirst and FindNext return 0 while an entry is found and fill rec with it. The pattern
    // matches x.pdf, plain.pdf and pipe.pdf in the top folder, but not dangling.log or anything
    // inside archive, so only x.pdf may carry faSymLink.
    for (int found = FindFirst(dir / "*.pdf", 0, rec); found == 0; found = FindNext(rec)) {
        if (rec.Attr & faSymLink)
            links.insert(rec.Name);
        if (rec.Name == "plain.pdf") {
            struct stat st {};
            ASSERT_EQ(::stat((dir / "plain.pdf").c_str(), &st), 0);
            // ModifiedNs is seconds times 10^9 plus nanoseconds. For example, 5 s and 250 ns gives
            // 5000000250. Comparing the full value shows that the search does not round to whole
            // seconds.
            EXPECT_EQ(rec.ModifiedNs, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
        }
    }
    // Releases what FindFirst opened. It is called once, after the loop, whether or not any entry
    // was found.
    FindClose(rec);
    EXPECT_EQ(links, (std::set<std::string>{"x.pdf"}));
}

// NumberedFileName leaves the name unchanged for 1. From 2 onwards it puts " (n)" before the last
// extension only, so "x.tar.gz" with 3 becomes "x.tar (3).gz". A name with no dot, or whose only
// dot comes first, gets the suffix at the end.
TEST(RegularFiles, CopiesAndMovesTakeAFreeNameAndKeepTheMode) {
    const struct {
        const char* path;
        int n;
        const char* expected;
    } names[] = {
        {"/a/name.PDF", 1, "/a/name.PDF"},     {"/a/name.PDF", 2, "/a/name (2).PDF"},
        {"/a/x.tar.gz", 3, "/a/x.tar (3).gz"}, {"/a/noext", 2, "/a/noext (2)"},
        {"/a/.hidden", 2, "/a/.hidden (2)"},
    };
    for (const auto& c : names)
        EXPECT_EQ(NumberedFileName(c.path, c.n), c.expected);

    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "archive");
    WriteFileBytes(dir / "archive/name.PDF", "archived before");
    // Each round moves a fresh name.PDF into archive, where that name is already taken. FreeName
    // picks the first free number, so the first round lands at "name (2).PDF" and the second at
    // "name (3).PDF", while the file archived beforehand is never replaced.
    for (const char* content : {"first", "second"}) {
        WriteFileBytes(dir / "name.PDF", content);
        // 04750 sets the set-user bit on the source, so the later copy can show that this bit is
        // dropped while 0750 survives.
        ASSERT_EQ(::chmod((dir / "name.PDF").c_str(), 04750), 0);
        const std::string moved =
            MoveRegularFile(dir / "name.PDF", dir / "archive/name.PDF", TNameClash::FreeName);
        EXPECT_EQ(ReadFileBytes(moved), content);
    }
    EXPECT_EQ(Names(dir / "archive"), (std::set<std::string>{"name.PDF", "name (2).PDF", "name (3).PDF"}));
    EXPECT_EQ(ReadFileBytes(dir / "archive/name.PDF"), "archived before");

    // A copy keeps the permissions, but never a set-user or set-group bit.
    EXPECT_EQ(ModeOf(CopyRegularFile(dir / "archive/name (2).PDF", dir / "copy", TNameClash::Fail)), 0750u);
    // With Fail, an existing target makes the copy return an empty path with EEXIST. The copy made
    // just before, which holds "first" from name (2).PDF, is left as it was.
    EXPECT_TRUE(CopyRegularFile(dir / "archive/name.PDF", dir / "copy", TNameClash::Fail).empty());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(dir / "copy"), "first");

    // A name near the system's limit still gets its temporary copy.
    const std::string longName(250, 'n');
    // 250 bytes leaves only five bytes below the common 255-byte name limit, so any temporary name
    // much longer than the name would not fit. The copy must still end at the exact target name.
    WriteFileBytes(dir / longName, "long");
    EXPECT_EQ(CopyRegularFile(dir / longName, dir / ("archive/" + longName), TNameClash::Fail),
              dir / ("archive/" + longName));
}

// Skips when TempMount gives a non-empty reason, because the small, read-only and second file
// systems below all have to be mounted.
TEST(RegularFiles, AFailedMoveKeepsTheSourceAndLeavesNothingBehind) {
    if (const std::string why = TempMount::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    const std::string content(200 * 1024, 'p');
    const std::string source = dir / "job.PDF";
    WriteFileBytes(source, content);
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);

    // The target folder does not exist, so the move fails, and the source must still hold all of
    // its bytes.
    EXPECT_TRUE(MoveRegularFile(source, dir / "missing/job.PDF", TNameClash::FreeName).empty());
    EXPECT_EQ(ReadFileBytes(source), content);

    // A move to another file system cannot be a rename, so the data has to be written there. When
    // space runs out, errno must be ENOSPC, and no partial or temporary file may remain in the
    // mount.
    TempMount full = TempMount::Tmpfs(64);
    ASSERT_TRUE(full.Mounted());
    EXPECT_TRUE(MoveRegularFile(source, full / "job.PDF", TNameClash::FreeName).empty());
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(ReadFileBytes(source), content);
    EXPECT_TRUE(Names(full.Path()).empty());

    TempDir target;
    // Writes through the read-only view fail. Listing the folder underneath, rather than the view,
    // proves that nothing arrived.
    TempMount readOnly = TempMount::ReadOnlyView(target.Path().string());
    ASSERT_TRUE(readOnly.Mounted());
    EXPECT_TRUE(MoveRegularFile(source, readOnly / "job.PDF", TNameClash::FreeName).empty());
    EXPECT_EQ(ReadFileBytes(source), content);
    EXPECT_TRUE(Names(target.Path().string()).empty());

    // Across file systems the file arrives whole, with its mode and date, and the source goes.
    TempMount other = TempMount::Tmpfs(1024);
    ASSERT_TRUE(other.Mounted());
    // The age is taken before the move, so the target is compared with the source's original date
    // and not with a date set by the copy.
    const int age = FileAge(source);
    EXPECT_EQ(MoveRegularFile(source, other / "job.PDF", TNameClash::FreeName), other / "job.PDF");
    EXPECT_FALSE(FileExists(source));
    EXPECT_EQ(ReadFileBytes(other / "job.PDF"), content);
    EXPECT_EQ(ModeOf(other / "job.PDF"), 0640u);
    EXPECT_EQ(FileAge(other / "job.PDF"), age);
}

// While the writer handle is open, IsOpenForWriting is true, and a reader opened beside it does
// not change that. After both handles close at the end of the scope it is false, and a missing
// file gives false rather than an error.
TEST(RegularFiles, AFileOpenForWritingIsSeen) {
    TempDir dir;
    WriteFileBytes(dir / "growing.pdf", "%PDF-");
    {
        TFileHandle writer(::open((dir / "growing.pdf").c_str(), O_WRONLY | O_APPEND));
        ASSERT_TRUE(writer.Valid());
        EXPECT_TRUE(IsOpenForWriting(dir / "growing.pdf"));
        TFileHandle reader(::open((dir / "growing.pdf").c_str(), O_RDONLY));
        EXPECT_TRUE(IsOpenForWriting(dir / "growing.pdf"));
    }
    EXPECT_FALSE(IsOpenForWriting(dir / "growing.pdf"));
    EXPECT_FALSE(IsOpenForWriting(dir / "missing.pdf"));
}

// Forks a child that exits at once and reaps it, so its pid names a process that is gone. A spool
// name holding that pid must be removed, one holding this process's pid must be kept, and one
// whose pid field is not a number must be left alone.
TEST(SpoolFiles, OnlyTheFilesOfProcessesThatAreGoneAreRemoved) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string folder = QDir::tempPath().toStdString() + "/";
    const std::string stale = folder + "kx-spool-" + std::to_string(child) + "-test01.pdf";
    const std::string live = folder + "kx-spool-" + std::to_string(::getpid()) + "-test01.pdf";
    const std::string foreign = folder + "kx-spool-notapid-test01.pdf";
    for (const std::string& path : {stale, live, foreign})
        WriteFileBytes(path, "%PDF-");
    // The count is checked as at least one because other stale spool files may already lie in the
    // shared temp folder.
    EXPECT_GE(RemoveStaleSpoolFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    // The kept files are removed by hand, since the test wrote them into the shared temp folder.
    std::filesystem::remove(live);
    std::filesystem::remove(foreign);
}
