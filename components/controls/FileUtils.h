// The library's file and folder routines: folder-name normalisation, the folder browser, shell-style
// file operations (copy, move, delete, rename) on std::filesystem, a buffered copy with progress that
// keeps the file's date, moving across file systems, and recursive folder clearing.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/DateTime.h"
#include "platform/core/Files.h"

#include <cstdint>
#include <string>
#include <vector>

class QObject;

namespace kx {

// The folder with a trailing '/' unless it is empty or already ends in one.
std::string NormalDir(const std::string& name);
// Removes one trailing '/' unless the name is the root "/".
std::string RemoveBackSlash(const std::string& name);
// True when the name is an existing folder (a file gives false).
bool DirExists(const std::string& name);

// The folder-selection dialog (TBrowseFolderDlg), opened on folder; on success folder becomes the
// chosen folder (without a trailing '/'). Returns whether a folder was chosen.
bool BrowseDirectory(std::string& folder, const std::string& dialogText, int helpContext = 0);

enum TFileOperation { foCopy, foDelete, foMove, foRename };

// Operation flags with the shell's values; TFileOperFlags is a set of them.
enum TFileOperFlag : unsigned {
    flMultiDest = 0x1,
    flConfirmMouse = 0x2,
    flSilent = 0x4,
    flRenameOnCollision = 0x8,
    flNoConfirmation = 0x10,
    flAllowUndo = 0x40,
    flFilesOnly = 0x80,
    flSimpleProgress = 0x100,
    flNoConfirmMkDir = 0x200,
    flNoErrorUI = 0x400,
};
using TFileOperFlags = unsigned;

// Copies, moves, deletes or renames the files named in Source (names separated by ";" or "|",
// wild cards allowed in the last part) to Destination. Nothing is asked of a person: an existing
// target is replaced only with flNoConfirmation, gets a free "Copy of" name with
// flRenameOnCollision, and is otherwise kept, the item skipped and Aborted set. Copies keep
// the files' dates; a move across file systems copies and deletes. Deletion is permanent.
class TKxFileOperator : public TComponent {
    Q_OBJECT
public:
    explicit TKxFileOperator(TComponent* owner);

    TFileOperation Operation = foCopy;
    TFileOperFlags Options = flAllowUndo | flNoConfirmMkDir;
    std::string Source;
    std::string Destination;
    std::string ProgressTitle;

    // True when every item was carried out.
    virtual bool Execute();
    // True when an item of the last operation was skipped because its target existed.
    bool Aborted() const { return FAborted; }

private:
    bool Transfer(const std::string& source, const std::string& destination, bool move, bool intoFolder);
    bool FAborted = false;
};

// Copies a regular file to destination (into it, under the file's name, when it is a folder) in
// 8192-byte blocks, reporting progress to a registered progress control, and gives the copy the
// file's mode and date. The copy is written beside the destination and takes its place only when
// complete; nothing is read or written through a symbolic link. A read-only destination is
// replaced only with overwriteReadOnly. With shellDialog the copy goes through TKxFileOperator
// (asking nothing; EAbort when a target is kept). Raises EFOpenError "Cannot open file %s" (also
// for a link or a file that is not a regular one), EFCreateError "Cannot create file %s",
// EWriteError "Stream write error" (a full disk).
void CopyFileEx(const std::string& file, const std::string& destination, bool overwriteReadOnly,
                bool shellDialog, QObject* progress = nullptr);
// Moves a regular file (never a symbolic link) onto destination, replacing what is there: renamed
// within a file system, else copied as CopyFileEx does and the source deleted once the copy is in
// place. A move that fails keeps the source and raises EFCreateError; a missing file moves nothing.
void MoveFile(const std::string& file, const std::string& destination);
void MoveFileEx(const std::string& file, const std::string& destination, bool shellDialog);

// Size of the file, -1 when it does not exist or is a folder.
int64_t GetFileSize(const std::string& file);
// Modification date and time, NullDate when the file is missing.
TDateTime FileDateTime(const std::string& file);
bool HasAttr(const std::string& file, int attr);
// Deletes the files matching the mask; false when none matched or a deletion failed.
bool DeleteFiles(const std::string& mask);
bool DeleteFilesEx(const std::vector<std::string>& masks);
// Empties the folder recursively (removing it too with deleteFolder); false when the folder does
// not exist or anything could not be removed.
bool ClearDir(const std::string& folder, bool deleteFolder);
// The temporary folder, with a trailing '/'.
std::string GetTempDir();
// False for an empty name or one holding < > " [ ] |.
bool ValidFileName(const std::string& name);

// ---- system folders, locks, name forms and links ----

// The folder of the system-wide settings files (the XDG configuration folder of the user,
// $XDG_CONFIG_HOME or ~/.config, where ini files without a folder live) and the folder of the
// system's shared libraries (/usr/lib/<architecture>, else /usr/lib); without a trailing '/'.
std::string GetWindowsDir();
std::string GetSystemDir();

// Locks or unlocks a byte range of an open file descriptor: an exclusive lock on a descriptor open
// for writing, a shared one on a read-only descriptor. The locks belong to the open file (not to
// the process), so two opens of one file exclude each other as two handles do. 0 on success, else
// the system's error number (EAGAIN when another open holds a conflicting lock).
int FileLock(int handle, std::int64_t offset, std::int64_t size);
int FileUnlock(int handle, std::int64_t offset, std::int64_t size);

// File names have one form here: the conversions give the last part of an existing name (empty
// when it does not exist), and the paths the path itself, part by part (a part that does not
// exist becomes empty).
std::string ShortToLongFileName(const std::string& name);
std::string LongToShortFileName(const std::string& name);
std::string ShortToLongPath(const std::string& path);
std::string LongToShortPath(const std::string& path);

// The special folders of the links, by their Windows numbers.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_STARTMENU = 0x000B;
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
// The desktop's folder for a special folder number (desktop, menu of programs, autostart,
// documents, ...); raises EWin32Error for a number without one.
std::string SpecialFolderPath(int specialFolder);
// A link is a freedesktop link file, displayName + ".desktop" in the special folder: a program is
// linked as an application entry that starts it, any other file as a link entry with its URL; its
// icon is the target's (a launcher's own icon, else the icon of the target's file type). Failures
// raise EWin32Error.
void CreateFileLink(const std::string& targetFile, const std::string& displayName, int specialFolder);
// Deletes displayName + ".desktop" in the special folder.
void DeleteFileLink(const std::string& displayName, int specialFolder);

} // namespace kx
