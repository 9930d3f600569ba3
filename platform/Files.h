// Files and folders as the class library and Win32 offer them, on Linux paths: searching a
// folder with a wild-card pattern matched as Windows matches it, renaming that never replaces,
// copying that never shows a half-written file, file ages as DOS date-times, attributes and
// the path helpers.
#pragma once

#include "platform/Exception.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

constexpr char PathDelim = '/';

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

struct TSearchState;

struct TSearchRec {
    int Time = 0;     // DOS date-time of the last modification, local time
    int64_t Size = 0; // bytes
    int Attr = 0;     // fa... flags
    std::string Name; // name without folder
    int ExcludeAttr = 0;
    std::shared_ptr<TSearchState> FindHandle; // open search; released by FindClose or with the record
};

// Windows wild-card matching of a file name (no folder) without regard to case: '*' matches any
// run, '?' one character or nothing before a dot or at the end, "*.*" every name, "*." names
// without an extension, and "x.*" also "x".
bool MatchesMask(const std::string& name, const std::string& mask);

// Searches the folder of pathPattern for names matching its last part. Entries with hidden,
// system or folder attributes are found only when attr asks for them. Returns 0 when an entry
// was found (in F), else a Windows error code: 2 no matching name, 3 no such folder, 18 no more
// entries (FindNext). Entries come in name order, "." and ".." first.
int FindFirst(const std::string& pathPattern, int attr, TSearchRec& F);
int FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);

// Renames a file or folder; fails (false) when newName exists, which keeps its content.
bool RenameFile(const std::string& oldName, const std::string& newName);
bool DeleteFile(const std::string& fileName);
// Copies content, permissions and modification time. The copy is written under a temporary
// name in the target's folder and renamed when complete. failIfExists refuses an existing target.
bool CopyFile(const std::string& source, const std::string& target, bool failIfExists);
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
// Only faReadOnly can change (the owner's write permission). 0 on success, else an errno code.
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
