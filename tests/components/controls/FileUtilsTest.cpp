/*
 * Exercises the FileUtils routines on real files in a temporary folder. It covers folder name
 * forms, copies that keep the modification time and report progress, moves within and across file
 * systems, refusal to work through symbolic links, TKxFileOperator batches, recursive clearing,
 * and size and date queries. Two helpers set and read modification times to the nanosecond. That
 * lets the tests confirm that a copy carries the source's time, not the time it was written.
 */
#include "components/controls/FileUtils.h"

#include "components/controls/DateUtils.h"
#include "support/TestSupport.h"

#include <QProgressBar>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace kx;
namespace fs = std::filesystem;

namespace {

// times[0] is the access time and times[1] the modification time. The odd nanosecond count shows
// whether a copy keeps sub-second precision. Like any ASSERT in a void helper, a failure ends only
// the helper.
void SetMTime(const std::string& file, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// If stat fails, the expectation fails and a zeroed time is returned.
struct timespec MTime(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mtim;
}

} // namespace

// NormalDir adds exactly one trailing slash but leaves an empty name empty. RemoveBackSlash strips
// one but keeps the root "/". DirExists is false for a plain file.
TEST(FileUtils, FolderNames) {
    EXPECT_EQ(NormalDir(""), "");
    EXPECT_EQ(NormalDir("/tmp"), "/tmp/");
    EXPECT_EQ(NormalDir("/tmp/"), "/tmp/");
    EXPECT_EQ(NormalDir("/"), "/");
    EXPECT_EQ(NormalDir("c"), "c/");
    EXPECT_EQ(RemoveBackSlash("/"), "/");
    EXPECT_EQ(RemoveBackSlash("/tmp/"), "/tmp");
    EXPECT_EQ(RemoveBackSlash("/tmp"), "/tmp");
    test::TempDir dir;
    test::WriteFileBytes(dir / "f", "x");
    EXPECT_TRUE(DirExists(dir.Path().string()));
    EXPECT_FALSE(DirExists(dir / "f"));
    EXPECT_FALSE(DirExists(dir / "missing"));
    EXPECT_TRUE(ValidFileName("a b.txt"));
    EXPECT_FALSE(ValidFileName("a|b"));
    EXPECT_FALSE(ValidFileName(""));
    EXPECT_EQ(GetTempDir().back(), '/');
}

// The bar's earlier range 0..5 and value 3 are replaced. The maximum becomes the file size, 20000,
// and the value is 0 after the copy.
TEST(FileUtils, CopyFileExKeepsDateAndReportsProgress) {
    test::TempDir dir;
    const std::string content(20000, 'k');
    test::WriteFileBytes(dir / "src.bin", content);
    SetMTime(dir / "src.bin", 1000000000);
    QProgressBar bar;
    bar.setRange(0, 5);
    bar.setValue(3);
    // Into a missing folder: the folder is made.
    CopyFileEx(dir / "src.bin", dir / "sub/deeper/copy.bin", false, false, &bar);
    EXPECT_EQ(test::ReadFileBytes(dir / "sub/deeper/copy.bin"), content);
    EXPECT_EQ(MTime(dir / "sub/deeper/copy.bin").tv_sec, 1000000000);
    EXPECT_EQ(MTime(dir / "sub/deeper/copy.bin").tv_nsec, 123456789);
    EXPECT_EQ(bar.maximum(), 20000);
    EXPECT_EQ(bar.value(), 0); // reset at the end

    // An empty file, and a folder as destination: the file goes in under its own name.
    test::WriteFileBytes(dir / "empty", "");
    SetMTime(dir / "empty", 900000000);
    // An existing folder as destination receives the file under its own name. An empty file still
    // gets its time copied.
    CopyFileEx(dir / "empty", dir / "sub", false, false);
    EXPECT_EQ(test::ReadFileBytes(dir / "sub/empty"), "");
    EXPECT_EQ(MTime(dir / "sub/empty").tv_sec, 900000000);
}

// The third argument lets a read-only target be replaced. Without it EFCreateError is thrown and
// the old content stays. With it the content is replaced and the read-only attribute is cleared.
TEST(FileUtils, CopyFileExOntoReadOnlyTargetAndErrors) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "src", "new");
    test::WriteFileBytes(dir / "target", "old");
    ASSERT_EQ(FileSetAttr(dir / "target", faReadOnly), 0);
    // Without overwrite-read-only a read-only target cannot be created, even for root.
    EXPECT_THROW(CopyFileEx(dir / "src", dir / "target", false, false), EFCreateError);
    EXPECT_EQ(test::ReadFileBytes(dir / "target"), "old");
    CopyFileEx(dir / "src", dir / "target", true, false);
    EXPECT_EQ(test::ReadFileBytes(dir / "target"), "new");
    EXPECT_FALSE(HasAttr(dir / "target", faReadOnly));

    // The open error's message names the missing source.
    try {
        CopyFileEx(dir / "missing", dir / "x", false, false);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + dir / "missing");
    }
    // Copying a file onto itself must not truncate it.
    EXPECT_THROW(CopyFileEx(dir / "src", dir / "src", true, false), EFCreateError);
    EXPECT_EQ(test::ReadFileBytes(dir / "src"), "new");
}

// The second move goes onto an existing file. The fallback copy replaces it and then removes the
// source.
TEST(FileUtils, MoveFileRenamesOrCopies) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "a", "A");
    MoveFile(dir / "a", dir / "b");
    EXPECT_FALSE(FileExists(dir / "a"));
    EXPECT_EQ(test::ReadFileBytes(dir / "b"), "A");
    // Onto an existing file the rename fails; the copy replaces it and the source goes.
    test::WriteFileBytes(dir / "c", "C");
    MoveFile(dir / "b", dir / "c");
    EXPECT_FALSE(FileExists(dir / "b"));
    EXPECT_EQ(test::ReadFileBytes(dir / "c"), "A");
}

// f_fsid tells the two file systems apart, and the test is skipped when they match. A rename
// cannot cross them, so the move must copy, and the modification time must survive that copy.
TEST(FileUtils, MoveAcrossFileSystems) {
    struct statvfs a {
    }, b{};
    if (::statvfs("/dev/shm", &a) != 0 || ::statvfs(fs::temp_directory_path().c_str(), &b) != 0 ||
        a.f_fsid == b.f_fsid)
        GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
    test::TempDir dir;
    // The process id in the name keeps parallel runs from sharing one target.
    const std::string target = "/dev/shm/kx-move-" + std::to_string(::getpid());
    test::WriteFileBytes(dir / "doc", "payload");
    SetMTime(dir / "doc", 1100000000);
    MoveFile(dir / "doc", target);
    EXPECT_FALSE(FileExists(dir / "doc"));
    EXPECT_EQ(test::ReadFileBytes(target), "payload");
    EXPECT_EQ(MTime(target).tv_sec, 1100000000);
    // And back through the shell-style operation.
    MoveFileEx(target, dir / "back", true);
    EXPECT_FALSE(FileExists(target));
    EXPECT_EQ(test::ReadFileBytes(dir / "back"), "payload");
    fs::remove(target);
}

// Copy and move read and write regular files only: a link as source is refused, a link at the
// destination is replaced and what it points to stays as it was; a failed move keeps the source.
TEST(FileUtils, CopyAndMoveNeverGoThroughALink) {
    // The failed move into a missing folder shows that MoveFile creates no folders, unlike
    // CopyFileEx above, and that the source is kept.
    test::TempDir dir;
    test::WriteFileBytes(dir / "victim", "secret");
    ASSERT_EQ(::chmod((dir / "victim").c_str(), 0444), 0);
    test::WriteFileBytes(dir / "job", "job");
    ASSERT_EQ(::chmod((dir / "job").c_str(), 0640), 0);
    fs::create_symlink(dir / "victim", dir.Path() / "link");
    fs::create_symlink(dir / "victim", dir.Path() / "target");

    EXPECT_THROW(CopyFileEx(dir / "link", dir / "copy", true, false), EFOpenError);
    EXPECT_THROW(MoveFile(dir / "link", dir / "moved"), EFCreateError);
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
    CopyFileEx(dir / "job", dir / "target", false, false);
    EXPECT_FALSE(fs::is_symlink(dir.Path() / "target"));
    EXPECT_EQ(test::ReadFileBytes(dir / "target"), "job");
    EXPECT_EQ(fs::status(dir.Path() / "target").permissions(), fs::perms(0640));
    EXPECT_EQ(test::ReadFileBytes(dir / "victim"), "secret");
    EXPECT_EQ(fs::status(dir.Path() / "victim").permissions(), fs::perms(0444));

    EXPECT_THROW(MoveFile(dir / "job", dir / "no/such/folder/job"), EFCreateError);
    EXPECT_EQ(test::ReadFileBytes(dir / "job"), "job");
}

// Source lists several files separated by ';' or uses a wildcard. Execute returns true even when
// Aborted() reports that an existing target was kept. flNoConfirmation lets the batch replace
// targets.
TEST(FileUtils, FileOperator) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "one.txt", "1");
    test::WriteFileBytes(dir / "two.txt", "2");
    ASSERT_TRUE(CreateDir(dir / "out"));
    TKxFileOperator op(nullptr);
    op.Source = dir / "one.txt" + ";" + dir / "two.txt";
    op.Destination = dir / "out";
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(op.Aborted());
    EXPECT_EQ(test::ReadFileBytes(dir / "out/one.txt"), "1");
    EXPECT_EQ(test::ReadFileBytes(dir / "out/two.txt"), "2");

    // An existing target is kept unless replacing is allowed.
    test::WriteFileBytes(dir / "one.txt", "new");
    op.Source = dir / "*.txt";
    EXPECT_TRUE(op.Execute());
    EXPECT_TRUE(op.Aborted());
    EXPECT_EQ(test::ReadFileBytes(dir / "out/one.txt"), "1");
    op.Options |= flNoConfirmation;
    EXPECT_TRUE(op.Execute());
    EXPECT_EQ(test::ReadFileBytes(dir / "out/one.txt"), "new");
    // With the fourth argument true, an existing target throws EAbort unless the third argument is
    // also true.
    EXPECT_THROW(CopyFileEx(dir / "one.txt", dir / "out/one.txt", false, true), EAbort);
    CopyFileEx(dir / "one.txt", dir / "out/one.txt", true, true);

    // Options is assigned here, not combined, so flNoConfirmation is dropped. A collision then
    // writes "Copy of one.txt" instead of replacing the target.
    op.Options = flRenameOnCollision;
    op.Source = dir / "one.txt";
    EXPECT_TRUE(op.Execute());
    EXPECT_EQ(test::ReadFileBytes(dir / "out/Copy of one.txt"), "new");

    // For foRename, Destination is a bare name, placed in the source's folder.
    op.Operation = foRename;
    op.Source = dir / "out/two.txt";
    op.Destination = "three.txt";
    EXPECT_TRUE(op.Execute());
    EXPECT_TRUE(FileExists(dir / "out/three.txt"));

    op.Operation = foDelete;
    op.Source = dir / "out";
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(DirExists(dir / "out"));
}

// ClearDir(false) empties the folder, including hidden files and read-only files in nested
// folders, and keeps the folder itself. ClearDir(true) also removes the folder and returns false
// once it is gone. DeleteFiles returns false when the pattern matches nothing, and DeleteFilesEx
// with an empty list returns true.
TEST(FileUtils, ClearDirAndDeleteFiles) {
    test::TempDir dir;
    const std::string root = dir / "root";
    ASSERT_TRUE(ForceDirectories(root + "/a/b"));
    test::WriteFileBytes(root + "/x.tmp", "");
    test::WriteFileBytes(root + "/.hidden", "");
    test::WriteFileBytes(root + "/a/b/ro", "");
    ASSERT_EQ(FileSetAttr(root + "/a/b/ro", faReadOnly), 0);
    test::WriteFileBytes(dir / "k1.log", "");
    test::WriteFileBytes(dir / "k2.log", "");
    EXPECT_TRUE(DeleteFiles(dir / "*.log"));
    EXPECT_FALSE(FileExists(dir / "k1.log"));
    EXPECT_FALSE(DeleteFiles(dir / "*.log")); // nothing matched
    EXPECT_TRUE(DeleteFilesEx({}));

    EXPECT_TRUE(ClearDir(root, false));
    EXPECT_TRUE(DirExists(root));
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_TRUE(ClearDir(root, true));
    EXPECT_FALSE(DirExists(root));
    EXPECT_FALSE(ClearDir(root, true));
}

// GetFileSize gives -1 for a folder or a missing file. FileDateTime gives NullDate for a missing
// file and turns back into the same Unix seconds for an existing one.
TEST(FileUtils, SizesAndDates) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "f", "12345");
    SetMTime(dir / "f", 1000000000);
    EXPECT_EQ(GetFileSize(dir / "f"), 5);
    EXPECT_EQ(GetFileSize(dir.Path().string()), -1);
    EXPECT_EQ(GetFileSize(dir / "missing"), -1);
    EXPECT_EQ(FileDateTime(dir / "missing"), NullDate);
    EXPECT_EQ(DateTimeToUnix(FileDateTime(dir / "f")), 1000000000);
}
