// The file routines that stand on the desktop's conventions rather than on plain files: the
// system folders, byte-range locks, the single form of file names, the special folders and
// freedesktop link files.
#include "components/controls/FileUtils.h"

#include "components/controls/VclUtils.h"
#include "platform/core/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

std::string GetWindowsDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return RemoveBackSlash(config);
    return RemoveBackSlash(QDir::homePath().toStdString() + "/.config");
}

std::string GetSystemDir() {
#if defined(__x86_64__)
    const char* multiarch = "/usr/lib/x86_64-linux-gnu";
#elif defined(__aarch64__)
    const char* multiarch = "/usr/lib/aarch64-linux-gnu";
#else
    const char* multiarch = "";
#endif
    return *multiarch && DirExists(multiarch) ? multiarch : "/usr/lib";
}

namespace {

// Open-file-description locks: they belong to the open file, as Windows locks belong to the handle.
int RangeLock(int handle, std::int64_t offset, std::int64_t size, short type) {
    if (offset < 0 || size < 0)
        return EINVAL;
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = size; // a size of 0 would lock to the end of the file, which Windows does not know
    if (size == 0)
        return 0;
    if (type != F_UNLCK) {
        const int mode = ::fcntl(handle, F_GETFL);
        if (mode < 0)
            return errno;
        type = (mode & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    }
    lock.l_type = type;
    return ::fcntl(handle, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

} // namespace

int FileLock(int handle, std::int64_t offset, std::int64_t size) {
    return RangeLock(handle, offset, size, F_WRLCK);
}

int FileUnlock(int handle, std::int64_t offset, std::int64_t size) {
    return RangeLock(handle, offset, size, F_UNLCK);
}

namespace {

// The name's last part when the entry exists (links are not followed), else empty.
std::string ExistingLastPart(const std::string& name) {
    struct stat st {};
    if (name.empty() || ::lstat(name.c_str(), &st) != 0)
        return {};
    return ExtractFileName(RemoveBackSlash(name));
}

// From the end, each prefix that ends before a '/' is looked up and its last part converted; the
// part before the first '/' (empty for an absolute path) stays as it is.
std::string ConvertPath(const std::string& path) {
    std::string rest = path;
    std::string result;
    for (std::size_t slash; (slash = rest.rfind('/')) != std::string::npos;) {
        result = "/" + ExistingLastPart(rest) + result;
        rest.erase(slash);
    }
    return rest + result;
}

} // namespace

std::string ShortToLongFileName(const std::string& name) {
    return ExistingLastPart(name);
}

std::string LongToShortFileName(const std::string& name) {
    return ExistingLastPart(name);
}

std::string ShortToLongPath(const std::string& path) {
    return ConvertPath(path);
}

std::string LongToShortPath(const std::string& path) {
    return ConvertPath(path);
}

std::string SpecialFolderPath(int specialFolder) {
    QString path;
    switch (specialFolder) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
        path = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        break;
    case CSIDL_STARTUP:
        path = QString::fromStdString(GetWindowsDir()) + "/autostart";
        break;
    case CSIDL_PERSONAL:
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case CSIDL_MYMUSIC:
        path = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        break;
    case CSIDL_MYVIDEO:
        path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        break;
    case CSIDL_MYPICTURES:
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        break;
    case CSIDL_FONTS:
        path = QStandardPaths::writableLocation(QStandardPaths::FontsLocation);
        break;
    case CSIDL_APPDATA:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case CSIDL_PROFILE:
        path = QDir::homePath();
        break;
    default:
        break;
    }
    if (path.isEmpty())
        RaiseWin32Error(ENOENT);
    return path.toStdString();
}

namespace {

// A value of a desktop entry: the escapes of the format for the characters that need one.
std::string EntryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The program of an "Exec" entry, quoted as the format asks, with its percent signs doubled.
std::string ExecArgument(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// The target's first icon: a launcher's own, else the name of its file type's icon.
std::string IconOfTarget(const QFileInfo& target) {
    if (target.suffix().compare("desktop", Qt::CaseInsensitive) == 0) {
        const std::string icon =
            TIniFile(target.absoluteFilePath().toStdString()).ReadString("Desktop Entry", "Icon", "");
        if (!icon.empty())
            return icon;
    }
    return QMimeDatabase().mimeTypeForFile(target).iconName().toStdString();
}

} // namespace

void CreateFileLink(const std::string& targetFile, const std::string& displayName, int specialFolder) {
    const std::string folder = SpecialFolderPath(specialFolder);
    if (!QDir().mkpath(QString::fromStdString(folder)))
        RaiseWin32Error(errno ? errno : EACCES);
    const QFileInfo target(QString::fromStdString(targetFile));
    std::string entry = "[Desktop Entry]\n";
    if (target.isFile() && target.isExecutable()) {
        entry += "Type=Application\nExec=" + ExecArgument(target.absoluteFilePath().toStdString()) + "\n";
    } else {
        entry += "Type=Link\nURL=" +
                 QUrl::fromLocalFile(target.absoluteFilePath()).toString(QUrl::FullyEncoded).toStdString() +
                 "\n";
    }
    entry += "Name=" + EntryValue(displayName) + "\n";
    const std::string icon = IconOfTarget(target);
    if (!icon.empty())
        entry += "Icon=" + EntryValue(icon) + "\n";

    // Written whole or not at all.
    QSaveFile file(QString::fromStdString(IncludeTrailingPathDelimiter(folder) + displayName + ".desktop"));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(entry.data(), qint64(entry.size())) != qint64(entry.size()) || !file.commit())
        RaiseWin32Error(errno ? errno : EIO);
}

void DeleteFileLink(const std::string& displayName, int specialFolder) {
    const std::string name =
        IncludeTrailingPathDelimiter(SpecialFolderPath(specialFolder)) + displayName + ".desktop";
    ::unlink(name.c_str());
}

} // namespace kx
