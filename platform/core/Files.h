// Files and folders as the class library and Win32 offer them, on Linux paths: searching a
// folder with a wild-card pattern matched as Windows matches it, renaming that never replaces,
// copying that never shows a half-written file, file ages as DOS date-times, attributes and
// the path helpers. The routines that open, copy, move or change a file work on regular files
// only and never through a symbolic link, so that whoever can write into a folder the program
// works in cannot point it at another file.
#pragma once

#include "platform/core/Exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

constexpr char PathDelim = '/';

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;
// The entry is a symbolic link; its other attributes are those of what it points to.
constexpr int faSymLink = 0x400;

struct TSearchState;

struct TSearchRec {
    int Time = 0;           // DOS date-time of the last modification, local time
    int64_t Size = 0;       // bytes
    int Attr = 0;           // fa... flags
    std::string Name;       // name without folder
    int64_t ModifiedNs = 0; // the last modification in nanoseconds since 1970 (UTC)
    int ExcludeAttr = 0;
    std::shared_ptr<TSearchState> FindHandle; // open search; released by FindClose or with the record
};

// Windows wild-card matching of a file name (no folder) without regard to case: '*' matches any
// run, '?' one character or nothing before a dot or at the end, "*.*" every name, "*." names
// without an extension, and "x.*" also "x".
bool MatchesMask(const std::string& name, const std::string& mask);

// A wild-card pattern read once, for matching many names as MatchesMask does.
class TFileMask {
public:
    explicit TFileMask(const std::string& mask);
    bool Matches(const std::string& name) const;

private:
    enum Kind { Literal, Star, DosStar, DosQm, DosDot };
    struct Token {
        Kind kind;
        char32_t ch;
    };
    std::vector<Token> FTokens;
    // A star and a plain tail ("*.pdf"): the name must end with the tail.
    bool FSuffixOnly = false;
    std::u32string FSuffix;
    bool FAsciiSuffixValid = false;
    std::string FAsciiSuffix; // lower case
};

// Searches the folder of pathPattern for names matching its last part. Entries with hidden,
// system or folder attributes are found only when attr asks for them. Returns 0 when an entry
// was found (in F), else a Windows error code: 2 no matching name, 3 no such folder, 18 no more
// entries (FindNext). Entries come in name order, "." and ".." first.
int FindFirst(const std::string& pathPattern, int attr, TSearchRec& F);
int FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);
// Every name of a folder ("." and ".." left out) in the order a search returns them; false when
// the folder cannot be read. One read of a folder serves any number of patterns.
bool ReadFolderNames(const std::string& folder, std::vector<std::string>& names);
// The record a search gives for one name of a folder, with the search attributes attr; false
// when the entry is gone or its attributes leave it out.
bool GetSearchRec(const std::string& folder, const std::string& name, int attr, TSearchRec& F);

// What tells whether the names in a folder changed: the folder's identity and its modification
// and change times, read before its names are.
struct TFolderStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    friend bool operator==(const TFolderStamp&, const TFolderStamp&) = default;
};
// False when the folder cannot be looked at.
bool ReadFolderStamp(const std::string& folder, TFolderStamp& stamp);
// True when the folder lies on a file system of this machine's own disks or memory, whose folder
// times change with every name that comes or goes; a network file system shows another machine's
// changes late.
bool OnLocalFileSystem(const std::string& folder);

// Renames a file or folder; fails (false) when newName exists, which keeps its content.
bool RenameFile(const std::string& oldName, const std::string& newName);
// Deletes a file; a symbolic link is removed itself, never what it points to.
bool DeleteFile(const std::string& fileName);
// Copies content, permissions and modification time of a regular file (see CopyRegularFile).
// failIfExists refuses an existing target, otherwise it is replaced.
bool CopyFile(const std::string& source, const std::string& target, bool failIfExists);

// An open file descriptor, closed with the object.
class TFileHandle {
public:
    explicit TFileHandle(int fd = -1) : FFd(fd) {}
    ~TFileHandle();
    TFileHandle(TFileHandle&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    // Closes now; false when closing reported an error (a write that did not reach the disk).
    bool Close();
    // Gives the descriptor to the caller, who closes it.
    int Release() {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

// Opens a regular file with the open flags given (O_RDONLY, O_WRONLY, O_RDWR, O_APPEND, O_CREAT,
// O_TRUNC), never through a symbolic link in the last part of the path and without blocking on
// a pipe. With O_CREAT a missing file is created exclusively (mode 0666 less the umask). Returns
// the descriptor, or -1 with errno: ELOOP for a symbolic link, EINVAL for a folder, pipe or device.
int OpenRegularFile(const std::string& path, int flags);
// The reason of a failed OpenRegularFile (or any errno) as a sentence for a log.
std::string OpenErrorText(int error);
// True when the path names a regular file itself; a symbolic link (to anything) is none.
bool IsRegularFile(const std::string& path);
bool IsSymbolicLink(const std::string& path);
// True when a process is seen to hold the regular file open for writing. Where that cannot be
// seen (another owner's file without the right to look, a file system without leases) the
// answer is false.
bool IsOpenForWriting(const std::string& path);
// For a name a process gives its private files, the prefix, its process id, '-' and more: true
// when the name is of that form and the process that made it no longer exists, so that nobody will
// remove the file.
bool LeftByEndedProcess(const std::string& name, const std::string& prefix);

// What a copy or move does when its target name is taken.
enum class TNameClash {
    Fail,     // nothing is written; the result is empty with errno EEXIST
    FreeName, // the file takes the first free name of "name (2).ext", "name (3).ext", ...
    Replace,  // the target is replaced (a symbolic link there is replaced, never written through)
};
// Copies a regular file, never through a symbolic link, with its content, mode and times: the
// copy is written under a temporary name in the target's folder, synced, and renamed into place
// only when complete, so that the target name never shows a part of the file and a failure (full
// disk, read-only folder, missing folder) leaves nothing behind. Returns the path written, or
// empty with errno set. progress, when given, hears the number of bytes copied after each block.
std::string CopyRegularFile(const std::string& source, const std::string& target, TNameClash clash,
                            const std::function<void(int64_t copied)>& progress = {});
// Moves a regular file: renamed when both names are on one file system, else copied as
// CopyRegularFile does and the source deleted once the copy is in place. Whatever fails, the
// source stays where it was. Returns the path the file has now, or empty with errno set.
std::string MoveRegularFile(const std::string& source, const std::string& target, TNameClash clash);
// The n-th name of a file in a name clash: "name.ext" for 1, "name (n).ext" after that.
std::string NumberedFileName(const std::string& path, int n);
bool FileExists(const std::string& fileName);
bool DirectoryExists(const std::string& directory);
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool ForceDirectories(const std::string& directory);
bool CreateDir(const std::string& directory);
bool RemoveDir(const std::string& directory);
// DOS date-time of the file's last modification in local time; -1 when there is no such file.
int FileAge(const std::string& fileName);
// fa... flags of a file or folder, -1 when it does not exist.
int FileGetAttr(const std::string& fileName);
// Only faReadOnly can change (the owner's write permission) and only of a file or folder itself:
// a symbolic link is not followed (ELOOP). 0 on success, else an errno code.
int FileSetAttr(const std::string& fileName, int attr);

std::string ExtractFilePath(const std::string& fileName);
std::string ExtractFileDir(const std::string& fileName);
std::string ExtractFileName(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName);
std::string ExtractFileDrive(const std::string& fileName);
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string IncludeTrailingBackslash(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
// The absolute path with "." and ".." resolved (symbolic links are kept).
std::string ExpandFileName(const std::string& fileName);
// Linux has no short names: the path itself.
std::string ExtractShortPathName(const std::string& fileName);
std::string GetCurrentDir();
// The program's folder with a trailing '/': $KESTRELIX_HOME when set, else the executable's folder.
std::string ProgramDir();

} // namespace kx
