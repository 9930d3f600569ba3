/*
 * Implements the library's file routines on top of std::filesystem, POSIX calls and the platform's
 * search and file helpers. TKxFileOperator::Execute splits Source and Destination into name lists
 * and expands wild cards through ExpandSource. It then hands each source to Transfer, which builds
 * the target path, deals with an existing target according to Options, and copies with CopyTree or
 * renames. CopyFileEx and MoveFileEx either go through ShellTransfer, a temporary operator whose
 * failure or skip becomes EAbort, or call the regular-file helpers directly. Progress reaches a
 * registered control and is put back to 0 by ProgressReset on every exit.
 */
#include "components/controls/FileUtils.h"

#include "components/controls/DateUtils.h"
#include "components/controls/ProgressRegistry.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace fs = std::filesystem;

// An empty name stays empty rather than becoming the root; "tmp" gives "tmp/", and "tmp/" is
// returned unchanged.
std::string NormalDir(const std::string& name) {
    if (name.empty() || name.back() == PathDelim)
        return name;
    return name + PathDelim;
}

// The size check keeps "/" intact, and only one delimiter is removed: "/data/" gives "/data", and
// "a//" gives "a/".
std::string RemoveBackSlash(const std::string& name) {
    if (name.size() > 1 && name.back() == PathDelim)
        return name.substr(0, name.size() - 1);
    return name;
}

bool DirExists(const std::string& name) {
    // -1, the missing-name result, is tested first because it has every bit set, faDirectory
    // included.
    const int attr = FileGetAttr(name);
    return attr != -1 && (attr & faDirectory) != 0;
}

// ---- shell-style file operations ----------------------------------------------------------------

namespace {

// Both ';' and '|' separate names and empty pieces are dropped, so "a;;b|" yields {"a","b"}; a
// text of separators alone yields an empty list, which Execute treats as failure.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::string current;
    for (char c : text) {
        if (c == ';' || c == '|') {
            if (!current.empty())
                names.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        names.push_back(current);
    return names;
}

// The names a source stands for: wild cards in its last part are expanded.
bool ExpandSource(const std::string& source, bool filesOnly, std::vector<std::string>& out) {
    const std::string name = ExtractFileName(source);
    // A source without '*' or '?' in its last part passes through unchecked even if it is missing;
    // Transfer then returns false for it.
    if (name.find_first_of("*?") == std::string::npos) {
        out.push_back(source);
        return true;
    }
    // out may already hold earlier sources' names, so the count taken here is what tells whether
    // this source matched anything.
    const size_t before = out.size();
    TSearchRec F;
    const int attr = faReadOnly | faHidden | faSysFile | faArchive | (filesOnly ? 0 : faDirectory);
    for (int r = FindFirst(source, attr, F); r == 0; r = FindNext(F)) {
        if (F.Name != "." && F.Name != "..")
            out.push_back(ExtractFilePath(source) + F.Name);
    }
    FindClose(F);
    return out.size() > before;
}

// Copies a file or a folder tree; every file keeps its modification time.
void CopyTree(const fs::path& from, const fs::path& to) {
    // An existing folder at the target is merged into, not replaced, since create_directories
    // accepts existing folders and files overwrite.
    if (fs::is_directory(from)) {
        fs::create_directories(to);
        for (const auto& entry : fs::directory_iterator(from))
            CopyTree(entry.path(), to / entry.path().filename());
        return;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::last_write_time(to, fs::last_write_time(from));
}

fs::path FreeCopyName(const fs::path& target) {
    const std::string name = target.filename().string();
    // Tries "Copy of x", then "Copy (2) of x", "Copy (3) of x" and so on; a dangling link counts
    // as taken because symlink_status is used.
    for (int n = 1;; ++n) {
        const std::string candidate =
            n == 1 ? "Copy of " + name : "Copy (" + std::to_string(n) + ") of " + name;
        const fs::path path = target.parent_path() / candidate;
        if (!fs::exists(fs::symlink_status(path)))
            return path;
    }
}

} // namespace

TKxFileOperator::TKxFileOperator(TComponent* owner) : TComponent(owner) {}

bool TKxFileOperator::Transfer(const std::string& source, const std::string& destination, bool move,
                               bool intoFolder) {
    // Returns true when the item is done or skipped with FAborted set, false when it cannot be
    // done.
    const fs::path from(source);
    if (!fs::exists(fs::symlink_status(from)))
        return false;
    fs::path to(destination);
    // With intoFolder the source keeps its own name inside the destination: "a/x.txt" to "b"
    // becomes "b/x.txt".
    if (intoFolder)
        to /= from.filename();
    const fs::path folder = to.parent_path();
    if (!folder.empty() && !fs::exists(folder)) {
        // A missing parent folder is created only with flNoConfirmMkDir or flNoConfirmation;
        // otherwise the item is skipped and reported as done with FAborted set.
        if ((Options & (flNoConfirmMkDir | flNoConfirmation)) == 0) {
            FAborted = true;
            return true;
        }
        fs::create_directories(folder);
    }
    if (fs::exists(fs::symlink_status(to))) {
        const bool same = fs::equivalent(from, to);
        if (same && move)
            return true;
        // This is checked before the same-file case, so renaming on collision also turns a
        // transfer onto itself into a "Copy of" copy.
        if (Options & flRenameOnCollision) {
            to = FreeCopyName(to);
        } else if (same) {
            return false;
        } else if ((Options & flNoConfirmation) == 0) {
            // Nobody can be asked: the existing target is kept and the item skipped.
            FAborted = true;
            return true;
        } else if (fs::is_directory(to) != fs::is_directory(from)) {
            // A file and a folder never replace each other, even with flNoConfirmation.
            return false;
        }
    }
    if (!move) {
        CopyTree(from, to);
        return true;
    }
    std::error_code error;
    // A rename is tried only when nothing stands at the target; the error code keeps a failure,
    // such as crossing file systems, from throwing.
    if (!fs::exists(fs::symlink_status(to)))
        fs::rename(from, to, error);
    // Success is judged from the file system's state: the target must exist and the source be
    // gone.
    if (fs::exists(fs::symlink_status(to)) && !fs::exists(fs::symlink_status(from)))
        return true;
    // Another file system, or a target to replace: copy, then delete the source.
    CopyTree(from, to);
    // CopyTree throws on failure before this line runs, so the source is removed only after a
    // complete copy.
    fs::remove_all(from);
    return true;
}

bool TKxFileOperator::Execute() {
    // Reset on each run, so Aborted describes only this call.
    FAborted = false;
    const std::vector<std::string> names = SplitNames(Source);
    const std::vector<std::string> targets = SplitNames(Destination);
    if (names.empty())
        return false;
    const bool filesOnly = (Options & flFilesOnly) != 0;
    try {
        bool ok = true;
        switch (Operation) {
        case foDelete: {
            std::vector<std::string> sources;
            for (const std::string& name : names)
                ok = ExpandSource(name, filesOnly, sources) && ok;
            for (const std::string& source : sources) {
                std::error_code error;
                // remove_all returning 0 means nothing was deleted, which counts as failure just
                // as an error does.
                if (fs::remove_all(fs::path(source), error) == 0 || error)
                    ok = false;
            }
            return ok;
        }
        case foRename: {
            if (targets.empty())
                return false;
            for (size_t i = 0; i < names.size(); ++i) {
                // Surplus names reuse the last target; a target without a delimiter is a new name
                // in the source's folder, so "d/a.txt" with "b.txt" becomes "d/b.txt".
                const std::string& target = i < targets.size() ? targets[i] : targets.back();
                const std::string newName =
                    target.find(PathDelim) == std::string::npos ? ExtractFilePath(names[i]) + target : target;
                if (!RenameFile(names[i], newName))
                    ok = false;
            }
            return ok;
        }
        case foCopy:
        case foMove: {
            if (targets.empty())
                return false;
            const bool multi = (Options & flMultiDest) != 0;
            for (size_t i = 0; i < names.size(); ++i) {
                // Running out of targets ends the run with false; items already done stay done.
                if (multi && i >= targets.size())
                    return false;
                const std::string& target = multi ? targets[i] : targets[0];
                std::vector<std::string> sources;
                if (!ExpandSource(names[i], filesOnly, sources)) {
                    ok = false;
                    continue;
                }
                // The target is taken as a folder when it is one, when several names or expanded
                // matches go to it, when a wild card was expanded, or when it ends in a delimiter;
                // only one plain name onto a non-folder copies to that exact name.
                const bool intoFolder =
                    !multi && (DirExists(target) || names.size() > 1 || sources.size() > 1 ||
                               names[i] != sources[0] || target.back() == PathDelim);
                for (const std::string& source : sources)
                    ok = Transfer(source, target, Operation == foMove, intoFolder) && ok;
            }
            return ok;
        }
        }
    } catch (const fs::filesystem_error&) {
        // Any std::filesystem failure ends the whole run with false, keeping items finished before
        // it.
        return false;
    }
    return false;
}

// ---- copy and move ------------------------------------------------------------------------------

namespace {

void ShellTransfer(const std::string& file, const std::string& destination, bool confirm, bool allowUndo,
                   bool move) {
    TKxFileOperator op(nullptr);
    op.Source = file;
    op.Destination = destination;
    // A move within one folder, comparing the folder parts of the expanded paths, is done as a
    // rename: "a/x" to "a/y" renames, "a/x" to "b/y" moves.
    if (!move)
        op.Operation = foCopy;
    else if (ExtractFilePath(ExpandFileName(file)) == ExtractFilePath(ExpandFileName(destination)))
        op.Operation = foRename;
    else
        op.Operation = foMove;
    if (!allowUndo)
        op.Options &= ~flAllowUndo;
    // Without confirm, existing targets are replaced; with it they are kept, Aborted is set and
    // EAbort follows.
    if (!confirm)
        op.Options |= flNoConfirmation;
    // A failed item and a skipped one both raise EAbort and cannot be told apart.
    if (!op.Execute() || op.Aborted())
        throw EAbort("");
}

// Puts the progress control back to 0 whatever happens.
class ProgressReset {
public:
    explicit ProgressReset(QObject* progress) : FProgress(progress) {}
    // Runs on every exit from CopyFileEx, throws included.
    ~ProgressReset() { SetProgressValue(FProgress, 0); }

private:
    QObject* FProgress;
};

} // namespace

void CopyFileEx(const std::string& file, const std::string& destinationName, bool overwriteReadOnly,
                bool shellDialog, QObject* progress) {
    if (shellDialog) {
        ShellTransfer(file, destinationName, !overwriteReadOnly, false, false);
        return;
    }
    std::string destination = destinationName;
    if (DirExists(destination))
        destination = NormalDir(destination) + ExtractFileName(file);

    ProgressReset reset(progress);
    // Only a regular file is copied, and never through a symbolic link.
    struct stat sourceStat {};
    {
        // The handle only lives in this block, long enough to read the source's size and its
        // device and inode for the checks below.
        const TFileHandle source(OpenRegularFile(file, O_RDONLY));
        if (!source.Valid() || ::fstat(source.Get(), &sourceStat) != 0)
            throw EFOpenError("Cannot open file " + file);
    }
    // Progress is counted in bytes, from 0 to the source size, matching the byte counts the copy
    // callback reports.
    SetProgressMax(progress, static_cast<int>(static_cast<uint32_t>(sourceStat.st_size)));
    SetProgressMin(progress, 0);
    SetProgressValue(progress, 0);

    const std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(destination));
    if (!folder.empty())
        ForceDirectories(folder);

    struct stat targetStat {};
    // lstat looks at the destination entry itself; a link there skips these checks because it is
    // replaced.
    if (::lstat(destination.c_str(), &targetStat) == 0 && !S_ISLNK(targetStat.st_mode)) {
        // Equal device and inode mean the destination is the source file itself.
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
            throw EFCreateError("Cannot create file " + destination);
        // A read-only file is replaced only when the caller says so, whoever runs the program.
        if ((targetStat.st_mode & S_IWUSR) == 0 && !overwriteReadOnly)
            throw EFCreateError("Cannot create file " + destination);
    }
    // The copy is made beside the destination and takes its place when complete; a link standing
    // at the destination is replaced, never written through.
    const std::string placed = CopyRegularFile(file, destination, TNameClash::Replace, [&](int64_t copied) {
        SetProgressValue(progress, static_cast<int>(copied));
    });
    if (placed.empty()) {
        // The errno left by the failed copy picks the exception: space, quota, size-limit and I/O
        // errors become a write error, anything else a create error.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO)
            throw EWriteError("Stream write error");
        throw EFCreateError("Cannot create file " + destination);
    }
}

void MoveFile(const std::string& file, const std::string& destinationName) {
    const std::string destination = ExpandFileName(destinationName);
    // After a failed move, lstat separates a missing source, which is ignored, from a real
    // failure.
    if (!MoveRegularFile(file, destination, TNameClash::Replace).empty())
        return;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0)
        return; // nothing to move
    throw EFCreateError("Cannot create file " + destination);
}

void MoveFileEx(const std::string& file, const std::string& destination, bool shellDialog) {
    if (shellDialog)
        ShellTransfer(file, destination, false, false, true);
    else
        MoveFile(file, destination);
}

// ---- other routines -----------------------------------------------------------------------------

int64_t GetFileSize(const std::string& file) {
    struct stat st {};
    // stat follows links, so a link to a file gives the file's size.
    if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

TDateTime FileDateTime(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return NullDate;
    return UnixToDateTime(st.st_mtime);
}

bool HasAttr(const std::string& file, int attr) {
    const int current = FileGetAttr(file);
    // Every bit of attr must be set: faReadOnly | faHidden needs both; a missing file gives false.
    return current != -1 && (current & attr) == attr;
}

bool DeleteFiles(const std::string& mask) {
    const std::string folder = ExtractFilePath(mask);
    std::vector<std::string> names;
    TSearchRec F;
    // Matches are gathered before deletion, and the first failed deletion stops the rest.
    for (int r = FindFirst(mask, faReadOnly | faHidden | faSysFile | faArchive, F); r == 0; r = FindNext(F)) {
        if ((F.Attr & (faDirectory | faVolumeID)) == 0 && F.Name != "." && F.Name != "..")
            names.push_back(F.Name);
    }
    FindClose(F);
    if (names.empty())
        return false;
    for (const std::string& name : names) {
        if (!DeleteFile(folder + name))
            return false;
    }
    return true;
}

bool DeleteFilesEx(const std::vector<std::string>& masks) {
    for (const std::string& mask : masks) {
        // The first mask that matches nothing or fails stops the loop, leaving later masks
        // untouched.
        if (!DeleteFiles(mask))
            return false;
    }
    return true;
}

bool ClearDir(const std::string& folder, bool deleteFolder) {
    if (!DirExists(folder))
        return false;
    const std::string path = NormalDir(folder);
    std::vector<std::pair<std::string, int>> entries;
    TSearchRec F;
    for (int r = FindFirst(path + "*", faAnyFile, F); r == 0; r = FindNext(F)) {
        // Only "." and ".." are left out: names starting with a dot are ordinary hidden files here.
        if (F.Name != "." && F.Name != ".." && (F.Attr & faVolumeID) == 0)
            entries.emplace_back(F.Name, F.Attr);
    }
    FindClose(F);
    bool result = true;
    // Each entry is tried even after a failure, because the call comes before the &&.
    for (const auto& [name, attr] : entries) {
        const std::string full = path + name;
        if (attr & faDirectory) {
            result = ClearDir(full, true) && result;
        } else {
            // Setting faArchive alone clears the read-only bit before deletion.
            if (attr & faReadOnly)
                FileSetAttr(full, faArchive);
            result = DeleteFile(full) && result;
        }
    }
    // The folder itself goes only when all its content was removed.
    if (deleteFolder && result)
        result = RemoveDir(RemoveBackSlash(folder));
    return result;
}

std::string GetTempDir() {
    return NormalDir(QDir::tempPath().toStdString());
}

bool ValidFileName(const std::string& name) {
    // Only these six characters are refused; '/' and other characters pass.
    return !name.empty() && name.find_first_of("<>\"[]|") == std::string::npos;
}

} // namespace kx
