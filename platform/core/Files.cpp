#include "platform/core/Files.h"

#include <QChar>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/magic.h>
#include <random>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace kx {

namespace {

constexpr int ErrorFileNotFound = 2;
constexpr int ErrorPathNotFound = 3;
constexpr int ErrorNoMoreFiles = 18;

// Code points of a UTF-8 name, folded to one case; a byte outside a valid sequence stands for
// itself as U+DC80..U+DCFF.
std::u32string FoldedCodePoints(const std::string& s) {
    std::u32string result;
    result.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xDC00 + b0;
        size_t length = 1;
        if (b0 < 0x80) {
            cp = b0 >= 'A' && b0 <= 'Z' ? b0 + 32 : b0;
        } else {
            size_t n = 0;
            char32_t v = 0;
            char32_t minimum = 0;
            if ((b0 & 0xE0) == 0xC0)
                n = 2, v = b0 & 0x1F, minimum = 0x80;
            else if ((b0 & 0xF0) == 0xE0)
                n = 3, v = b0 & 0x0F, minimum = 0x800;
            else if ((b0 & 0xF8) == 0xF0)
                n = 4, v = b0 & 0x07, minimum = 0x10000;
            bool valid = n != 0 && i + n <= s.size();
            for (size_t k = 1; valid && k < n; ++k) {
                const auto b = static_cast<unsigned char>(s[i + k]);
                valid = (b & 0xC0) == 0x80;
                v = (v << 6) | (b & 0x3F);
            }
            if (valid && v >= minimum && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                cp = QChar::toCaseFolded(v);
                length = n;
            }
        }
        result += cp;
        i += length;
    }
    return result;
}

// DOS date-time (date in the high word, two-second time in the low word) of a time in local
// time; -1 outside the years 1980-2107 that the format holds.
int DosTime(time_t t) {
    struct tm local {};
    if (!localtime_r(&t, &local))
        return -1;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return -1;
    const auto date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    const auto time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return static_cast<int>((date << 16) | time);
}

int AttributesOf(const std::string& name, const struct stat& st) {
    int attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attr |= faArchive;
    else
        attr |= faSysFile;
    if ((st.st_mode & S_IWUSR) == 0)
        attr |= faReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attr |= faHidden;
    return attr;
}

// The file systems on this machine's own disks and memory, whose folder times change with every
// name that comes or goes.
bool LocalFileSystem(long type) {
    switch (static_cast<unsigned long>(type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1: // zfs
    case 0xCA451A4E: // bcachefs
        return true;
    default:
        return false;
    }
}

// stat that follows links, falling back to the link itself when it dangles; link tells whether
// the entry itself is a symbolic link.
bool StatEntry(const std::string& path, struct stat& st, bool* link = nullptr) {
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    const bool isLink = S_ISLNK(st.st_mode);
    if (link)
        *link = isLink;
    if (isLink) {
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0)
            st = target;
    }
    return true;
}

// A new, empty file under a unique short name in the folder of target (short, so that a target
// name near the system's limit still gets one); the name is returned.
int CreateTemporaryBeside(const std::string& target, std::string& tempName) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string base = ExtractFilePath(target) + ".kxtmp-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = base + std::to_string(random() % 1000000000ULL);
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Removes a file and leaves errno as it was, for the caller's report.
void UnlinkKeepingErrno(const std::string& path) {
    const int error = errno;
    ::unlink(path.c_str());
    errno = error;
}

// Renames from into to, or into the first free numbered name of to; the name taken, or empty.
std::string PlaceFile(const std::string& from, const std::string& to, TNameClash clash) {
    if (clash == TNameClash::Replace)
        return ::rename(from.c_str(), to.c_str()) == 0 ? to : std::string();
    if (clash == TNameClash::Fail)
        return RenameFile(from, to) ? to : std::string();
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = NumberedFileName(to, n);
        if (RenameFile(from, candidate))
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

bool WriteAll(int fd, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------- wild cards

namespace {

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

} // namespace

TFileMask::TFileMask(const std::string& mask) {
    // The mask becomes the tokens Windows matches with: '?' one character or none before a dot
    // or at the end; '*' before a dot any run that stays before the name's last dot; a dot
    // before a wild card or at the end a dot or the end of the name.
    const std::u32string m = FoldedCodePoints(mask);
    for (size_t i = 0; i < m.size(); ++i) {
        const char32_t c = m[i];
        const char32_t next = i + 1 < m.size() ? m[i + 1] : 0;
        if (c == '*')
            FTokens.push_back({next == '.' ? DosStar : Star, 0});
        else if (c == '?')
            FTokens.push_back({DosQm, 0});
        else if (c == '.' && (next == '?' || next == '*' || next == 0))
            FTokens.push_back({DosDot, 0});
        else
            FTokens.push_back({Literal, c});
    }
    // The usual pattern, a star and a plain tail ("*.pdf"), takes every name that ends with the
    // tail: the star may take the tail's dot as the name's last dot, and a tail without a dot
    // follows any run.
    FSuffixOnly =
        !m.empty() && m[0] == '*' &&
        std::all_of(FTokens.begin() + 1, FTokens.end(), [](const Token& t) { return t.kind == Literal; });
    if (FSuffixOnly) {
        FSuffix = m.substr(1);
        if (IsAscii(mask))
            for (size_t i = 1; i < mask.size(); ++i)
                FAsciiSuffix += AsciiLower(mask[i]);
        FAsciiSuffixValid = IsAscii(mask);
    }
}

bool TFileMask::Matches(const std::string& name) const {
    if (FSuffixOnly && FAsciiSuffixValid && IsAscii(name)) {
        if (name.size() < FAsciiSuffix.size())
            return false;
        const size_t at = name.size() - FAsciiSuffix.size();
        for (size_t i = 0; i < FAsciiSuffix.size(); ++i)
            if (AsciiLower(name[at + i]) != FAsciiSuffix[i])
                return false;
        return true;
    }
    const std::u32string n = FoldedCodePoints(name);
    if (FSuffixOnly)
        return n.size() >= FSuffix.size() &&
               n.compare(n.size() - FSuffix.size(), FSuffix.size(), FSuffix) == 0;
    const size_t len = n.size();
    const size_t lastDot = n.rfind(U'.');
    // next[i]: the tokens after the current one match n[i..]. Built from the last token back.
    std::vector<char> next(len + 1, 0);
    std::vector<char> cur(len + 1, 0);
    std::vector<char> afterQmRun;
    next[len] = 1;
    for (size_t t = FTokens.size(); t-- > 0;) {
        const Token& token = FTokens[t];
        if (token.kind == DosQm && (t + 1 == FTokens.size() || FTokens[t + 1].kind != DosQm))
            afterQmRun = next;
        switch (token.kind) {
        case Literal:
            for (size_t i = 0; i <= len; ++i)
                cur[i] = i < len && n[i] == token.ch && next[i + 1];
            break;
        case Star: {
            char any = 0;
            for (size_t i = len + 1; i-- > 0;)
                cur[i] = any = static_cast<char>(any || next[i]);
            break;
        }
        case DosStar: {
            // Consumes n[i..k) for k up to the last dot (exclusive of it) when that dot lies ahead.
            char any = 0;
            for (size_t i = len + 1; i-- > 0;) {
                if (lastDot != std::u32string::npos && i == lastDot)
                    any = 0;
                any = static_cast<char>(any || next[i]);
                cur[i] = any;
            }
            break;
        }
        case DosQm:
            for (size_t i = 0; i <= len; ++i)
                cur[i] = (i < len && n[i] != '.') ? next[i + 1] : afterQmRun[i];
            break;
        case DosDot:
            for (size_t i = 0; i <= len; ++i)
                cur[i] = i < len ? (n[i] == '.' && next[i + 1]) : next[i];
            break;
        }
        next.swap(cur);
    }
    return next[0] != 0;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
    return TFileMask(mask).Matches(name);
}

// -------------------------------------------------------------------------------------- searching

struct TSearchState {
    std::string Folder; // with trailing '/' or empty for the current folder
    std::vector<std::string> Names;
    size_t NextIndex = 0;
};

namespace {

// The folder as the system is given it: "." for the current folder.
std::string SystemFolder(const std::string& folder) {
    return folder.empty() ? std::string(".") : folder;
}

// Reads the names of a folder that pass the filter, in search order; false when the folder cannot
// be read.
bool ReadNames(const std::string& folder, const std::function<bool(const std::string&)>& keep,
               std::vector<std::string>& names) {
    names.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(SystemFolder(folder).c_str()), ::closedir);
    if (!dir)
        return false;
    // Each name is folded once for the sort, not once per comparison.
    std::vector<std::pair<std::u32string, std::string>> keyed;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (keep(name))
            keyed.emplace_back(FoldedCodePoints(name), std::move(name));
    }
    auto dots = [](const std::string& n) { return n == "." || n == ".."; };
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const bool dotsA = dots(a.second), dotsB = dots(b.second);
        if (dotsA != dotsB)
            return dotsA;
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    names.reserve(keyed.size());
    for (auto& [key, name] : keyed)
        names.push_back(std::move(name));
    return true;
}

int FindMatchingFile(TSearchRec& F) {
    TSearchState& state = *F.FindHandle;
    while (state.NextIndex < state.Names.size()) {
        const std::string& name = state.Names[state.NextIndex++];
        if (GetSearchRec(state.Folder, name, ~F.ExcludeAttr, F))
            return 0;
    }
    return ErrorNoMoreFiles;
}

} // namespace

bool ReadFolderNames(const std::string& folder, std::vector<std::string>& names) {
    return ReadNames(
        folder, [](const std::string& n) { return n != "." && n != ".."; }, names);
}

bool GetSearchRec(const std::string& folder, const std::string& name, int attr, TSearchRec& F) {
    constexpr int faSpecial = faHidden | faSysFile | faVolumeID | faDirectory;
    struct stat st {};
    bool link = false;
    const std::string dir = folder.empty() || folder.back() == PathDelim ? folder : folder + PathDelim;
    if (!StatEntry((dir.empty() ? std::string("./") : dir) + name, st, &link))
        return false; // gone since the folder was read
    const int found = AttributesOf(name, st) | (link ? faSymLink : 0);
    if ((found & ~attr & faSpecial) != 0)
        return false;
    F.Name = name;
    F.Attr = found;
    F.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    F.Time = DosTime(st.st_mtime);
    F.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

int FindFirst(const std::string& pathPattern, int attr, TSearchRec& F) {
    FindClose(F);
    constexpr int faSpecial = faHidden | faSysFile | faVolumeID | faDirectory;
    F.ExcludeAttr = ~attr & faSpecial;
    auto state = std::make_shared<TSearchState>();
    state->Folder = ExtractFilePath(pathPattern);
    const TFileMask mask(ExtractFileName(pathPattern));
    if (!ReadNames(
            state->Folder, [&](const std::string& name) { return mask.Matches(name); }, state->Names))
        return ErrorPathNotFound;
    F.FindHandle = std::move(state);
    const int result = FindMatchingFile(F);
    if (result != 0) {
        FindClose(F);
        return ErrorFileNotFound;
    }
    return 0;
}

int FindNext(TSearchRec& F) {
    if (!F.FindHandle)
        return ErrorNoMoreFiles;
    return FindMatchingFile(F);
}

void FindClose(TSearchRec& F) {
    F.FindHandle.reset();
}

bool ReadFolderStamp(const std::string& folder, TFolderStamp& stamp) {
    struct stat st {};
    if (::stat(SystemFolder(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    stamp.Device = static_cast<uint64_t>(st.st_dev);
    stamp.Inode = static_cast<uint64_t>(st.st_ino);
    stamp.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ChangedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool OnLocalFileSystem(const std::string& folder) {
    struct statfs fs {};
    return ::statfs(SystemFolder(folder).c_str(), &fs) == 0 && LocalFileSystem(fs.f_type);
}

// ------------------------------------------------------------------------------ files and folders

bool RenameFile(const std::string& oldName, const std::string& newName) {
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // The file system cannot rename without replacing: a hard link fails on an existing name.
    if (::link(oldName.c_str(), newName.c_str()) == 0)
        return ::unlink(oldName.c_str()) == 0;
    if (errno == EEXIST)
        return false;
    // Folders (and file systems without hard links): check first, then rename.
    struct stat st {};
    if (::lstat(newName.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT)
        return false;
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

bool DeleteFile(const std::string& fileName) {
    return ::unlink(fileName.c_str()) == 0;
}

bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    return !CopyRegularFile(source, target, failIfExists ? TNameClash::Fail : TNameClash::Replace).empty();
}

// ------------------------------------------------------------------------------- regular files

TFileHandle::~TFileHandle() {
    if (FFd >= 0)
        ::close(FFd);
}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
    if (this != &other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = other.FFd;
        other.FFd = -1;
    }
    return *this;
}

bool TFileHandle::Close() {
    if (FFd < 0)
        return true;
    const int fd = FFd;
    FFd = -1;
    return ::close(fd) == 0;
}

int OpenRegularFile(const std::string& path, int flags) {
    // Truncation waits until the file is known to be a regular one.
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    if (flags & O_CREAT) {
        fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        fd = ::open(path.c_str(), base);
    if (fd < 0)
        return -1;
    TFileHandle handle(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0)
        return -1;
    return handle.Release();
}

std::string OpenErrorText(int error) {
    if (error == ELOOP)
        return "It is a symbolic link.";
    if (error == EINVAL)
        return "It is not a regular file.";
    return std::strerror(error);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool LeftByEndedProcess(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash || dash > 9)
        return false;
    const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool IsOpenForWriting(const std::string& path) {
    // A read lease is refused (EAGAIN) while any process holds the file open for writing. The
    // lease is given back at once; should a writer open the file in between, the kernel tells
    // this process with SIGIO, which must not end it.
    static const bool prepared = [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGIO, SIG_IGN);
        return true;
    }();
    (void)prepared;
    const TFileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid())
        return false;
    if (::fcntl(file.Get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(file.Get(), F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

std::string NumberedFileName(const std::string& path, int n) {
    if (n <= 1)
        return path;
    const std::string folder = ExtractFilePath(path);
    const std::string name = ExtractFileName(path);
    // A leading dot starts a hidden name, not an extension.
    const size_t dot = name.rfind('.');
    const size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return folder + name.substr(0, at) + " (" + std::to_string(n) + ")" + name.substr(at);
}

std::string CopyRegularFile(const std::string& source, const std::string& target, TNameClash clash,
                            const std::function<void(int64_t copied)>& progress) {
    const TFileHandle in(OpenRegularFile(source, O_RDONLY));
    struct stat st {};
    if (!in.Valid() || ::fstat(in.Get(), &st) != 0)
        return {};
    struct stat existing {};
    if (clash == TNameClash::Fail && ::lstat(target.c_str(), &existing) == 0) {
        errno = EEXIST;
        return {};
    }
    std::string tempName;
    TFileHandle out(CreateTemporaryBeside(target, tempName));
    if (!out.Valid())
        return {};
    bool ok = true;
    std::vector<char> block(progress ? 8192 : 256 * 1024);
    int64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.Get(), block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!WriteAll(out.Get(), block.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
        copied += n;
        if (progress)
            progress(copied);
    }
    if (ok) {
        // The copy belongs to the source's owner, as a renamed file would; set-user and
        // set-group bits never pass to a copy that another user's process made.
        if (::geteuid() == 0)
            (void)::fchown(out.Get(), st.st_uid, st.st_gid);
        ::fchmod(out.Get(), st.st_mode & 0777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.Get(), times);
        ok = ::fsync(out.Get()) == 0;
    }
    ok = out.Close() && ok;
    std::string placed;
    if (ok)
        placed = PlaceFile(tempName, target, clash);
    if (placed.empty())
        UnlinkKeepingErrno(tempName);
    return placed;
}

std::string MoveRegularFile(const std::string& source, const std::string& target, TNameClash clash) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
        return {};
    }
    if (std::string placed = PlaceFile(source, target, clash); !placed.empty() || errno != EXDEV)
        return placed;
    std::string copied = CopyRegularFile(source, target, clash);
    if (copied.empty())
        return {};
    if (::unlink(source.c_str()) != 0) {
        // The file would be in two places: the copy goes, the source stays.
        UnlinkKeepingErrno(copied);
        return {};
    }
    return copied;
}

bool FileExists(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& directory) {
    struct stat st {};
    return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& directory) {
    const std::string dir = ExcludeTrailingPathDelimiter(directory);
    if (dir.empty())
        throw Exception("Unable to create directory");
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return DirectoryExists(dir);
}

bool CreateDir(const std::string& directory) {
    return ::mkdir(directory.c_str(), 0777) == 0;
}

bool RemoveDir(const std::string& directory) {
    return ::rmdir(directory.c_str()) == 0;
}

int FileAge(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return DosTime(st.st_mtime);
}

int FileGetAttr(const std::string& fileName) {
    struct stat st {};
    if (!StatEntry(fileName, st))
        return -1;
    return AttributesOf(ExtractFileName(ExcludeTrailingPathDelimiter(fileName)), st);
}

int FileSetAttr(const std::string& fileName, int attr) {
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    const mode_t mode = (attr & faReadOnly) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
    // Should the name become a link meanwhile, the change is refused rather than passed on.
    if (::fchmodat(AT_FDCWD, fileName.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == EOPNOTSUPP ? ELOOP : errno;
    return 0;
}

// ----------------------------------------------------------------------------------------- paths

std::string ExtractFilePath(const std::string& fileName) {
    const size_t p = fileName.rfind(PathDelim);
    return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

std::string ExtractFileDir(const std::string& fileName) {
    const size_t p = fileName.rfind(PathDelim);
    if (p == std::string::npos)
        return {};
    // The delimiter goes unless it is the root or follows another one.
    if (p > 0 && fileName[p - 1] != PathDelim)
        return fileName.substr(0, p);
    return fileName.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& fileName) {
    const size_t p = fileName.rfind(PathDelim);
    return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
    const size_t p = fileName.find_last_of(std::string(".") + PathDelim);
    if (p == std::string::npos || fileName[p] != '.')
        return {};
    return fileName.substr(p);
}

std::string ExtractFileDrive(const std::string&) {
    return {};
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    size_t p = fileName.find_last_of(std::string(".") + PathDelim);
    if (p == std::string::npos || fileName[p] != '.')
        p = fileName.size();
    return fileName.substr(0, p) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    if (!path.empty() && path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

std::string IncludeTrailingBackslash(const std::string& path) {
    return IncludeTrailingPathDelimiter(path);
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    if (!path.empty() && path.back() == PathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

std::string ExpandFileName(const std::string& fileName) {
    if (fileName.empty())
        return {};
    std::filesystem::path path(fileName);
    if (path.is_relative())
        path = std::filesystem::path(GetCurrentDir()) / path;
    std::string result = path.lexically_normal().string();
    // "/a/.." normalises to "/" but "/a/b/.." to "/a/": keep a trailing delimiter only when asked for.
    if (result.size() > 1 && result.back() == PathDelim && fileName.back() != PathDelim)
        result.pop_back();
    return result;
}

std::string ExtractShortPathName(const std::string& fileName) {
    return fileName;
}

std::string GetCurrentDir() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

std::string ProgramDir() {
    if (const char* home = std::getenv("KESTRELIX_HOME"); home && *home)
        return IncludeTrailingPathDelimiter(home);
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return IncludeTrailingPathDelimiter(GetCurrentDir());
    return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

} // namespace kx
