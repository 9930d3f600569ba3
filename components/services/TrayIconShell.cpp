// The shell functions of the notification-area unit: the about box, icon extraction and starting
// programs and documents.
#include "components/services/TrayIcon.h"

#include "components/controls/VclUtils.h"
#include "platform/core/Application.h"
#include "platform/core/Files.h"
#include "platform/core/IniFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>

#include <cstring>
#include <fstream>

namespace kx {

// Each state maps to its own show-command number. esNormal, and any value outside the enum, fall
// through to 1.
int ExecStateShowCommand(TExecState state) {
    switch (state) {
    case esMinimized:
        return 6;
    case esMaximized:
        return 3;
    case esHidden:
        return 0;
    case esNormal:
        break;
    }
    return 1;
}

void WinAbout(const std::string& appName, const std::string& stuff) {
    // The owner may be null when no window is active, in which case the box has no parent.
    QWidget* owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString("About " + appName),
                    QString::fromStdString(appName + "\n" + stuff), QMessageBox::Ok, owner);
    QIcon icon = QApplication::windowIcon();
    // When the application has no window icon, the style's information icon is used instead.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    box.setIconPixmap(icon.pixmap(32, 32));
    ExecMessageBox(box);
}

namespace {

// An ELF file (a program or a shared library), or any file the user may run.
bool IsProgramOrLibrary(const QFileInfo& info) {
    // Directories and missing paths are rejected before the file is opened.
    if (!info.isFile())
        return false;
    std::ifstream in(info.absoluteFilePath().toStdString(), std::ios::binary);
    char magic[4] = {};
    // A file shorter than four bytes fails the gcount test and then counts only if it carries the
    // executable bit.
    in.read(magic, 4);
    return (in.gcount() == 4 && std::memcmp(magic,
                                            "\x7F"
                                            "ELF",
                                            4) == 0) ||
           info.isExecutable();
}

std::unique_ptr<TIcon> IconOf(const QImage& image) {
    // A null image gives nullptr rather than an empty icon, so callers can test the result.
    if (image.isNull())
        return nullptr;
    auto icon = std::make_unique<TIcon>();
    icon->SetImage(image);
    return icon;
}

std::unique_ptr<TIcon> IconOf(const QIcon& icon) {
    if (icon.isNull())
        return nullptr;
    // The icon is rendered at 32 by 32 pixels before conversion.
    return IconOf(icon.pixmap(32, 32).toImage());
}

} // namespace

std::unique_ptr<TIcon> IconExtract(const std::string& fileName, int index) {
    // Only the first 255 characters of the name are used. A negative index, or a path that is not
    // a regular file, returns nullptr.
    const QString name = QString::fromStdString(fileName.substr(0, 255));
    const QFileInfo info(name);
    if (!info.isFile() || index < 0)
        return nullptr;
    // The suffix matches in any case, so ".DESKTOP" is also read as a launcher.
    if (info.suffix().compare("desktop", Qt::CaseInsensitive) == 0) {
        // A launcher names its icon: a picture file, or a name in the desktop's icon theme.
        const std::string entry = TIniFile(name.toStdString()).ReadString("Desktop Entry", "Icon", "");
        // A launcher has exactly one icon, so any index above 0 gives nullptr.
        if (entry.empty() || index > 0)
            return nullptr;
        const QString icon = QString::fromStdString(entry);
        // An absolute path is loaded as a picture file. Any other name is looked up in the icon
        // theme.
        return QFileInfo(icon).isAbsolute() ? IconOf(QImage(icon)) : IconOf(QIcon::fromTheme(icon));
    }
    QImageReader reader(name);
    if (reader.canRead()) {
        // Index 0 reads the current image without jumping. A higher index must lie below the image
        // count, and the jump must succeed.
        if (index > 0 && (index >= reader.imageCount() || !reader.jumpToImage(index)))
            return nullptr;
        return IconOf(reader.read());
    }
    if (IsProgramOrLibrary(info)) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        // A program has one icon: the MIME type's theme icon, falling back to the generic icon
        // name. Only index 0 returns it.
        return index > 0
                   ? nullptr
                   : IconOf(QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName())));
    }
    // Any other file throws EResNotFound instead of returning nullptr.
    throw EResNotFound("File specified is not an executable file, dynamic-link library, or icon file");
}

namespace {

struct TLaunch {
    QString Program;
    QStringList Arguments;
    QString Folder;
    int Error = 0; // the shell's error number when the file cannot be started
};

// What opening the file means: the program itself, or the desktop's opener with the file.
TLaunch LaunchOf(const std::string& fileName, const std::string& params, const std::string& startDir) {
    TLaunch launch;
    const QString name = QString::fromStdString(fileName);
    launch.Folder = QString::fromStdString(startDir);
    // An empty start folder skips the check. QProcess then runs in the calling process's working
    // directory.
    if (!startDir.empty() && !QFileInfo(launch.Folder).isDir()) {
        launch.Error = 3; // the path is not found
        return launch;
    }
    QString program = name;
    // A bare name is searched on PATH. A name containing a slash is used as given.
    if (!name.contains('/'))
        program = QStandardPaths::findExecutable(name);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.exists()) {
        launch.Error = 2; // the file is not found
        return launch;
    }
    // Executable regular files run directly, with params split into arguments shell-style.
    if (info.isFile() && info.isExecutable()) {
        launch.Program = info.absoluteFilePath();
        launch.Arguments = QProcess::splitCommand(QString::fromStdString(params));
    } else {
        launch.Program = QStandardPaths::findExecutable("xdg-open");
        launch.Arguments = {info.absoluteFilePath()};
        if (launch.Program.isEmpty())
            launch.Error = 31; // no program is associated with the file
    }
    return launch;
}

} // namespace

int FileExecute(const std::string& fileName, const std::string& params, const std::string& startDir,
                TExecState) {
    const TLaunch launch = LaunchOf(fileName, params, startDir);
    if (launch.Error)
        return launch.Error;
    // LaunchOf errors pass through unchanged. A detached start then yields 33 on success and 5 on
    // failure.
    return QProcess::startDetached(launch.Program, launch.Arguments, launch.Folder) ? 33 : 5;
}

int FileExecuteWait(const std::string& fileName, const std::string& params, const std::string& startDir,
                    TExecState) {
    const TLaunch launch = LaunchOf(fileName, params, startDir);
    // Every failure here, whether a LaunchOf error or a failed start, collapses to -1.
    if (launch.Error)
        return -1;
    auto* process = new QProcess();
    process->setProgram(launch.Program);
    process->setArguments(launch.Arguments);
    process->setWorkingDirectory(launch.Folder);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return -1;
    }
    // Keeps the application responsive by processing its messages, then waiting 10 ms, each round.
    // The loop ends when the program exits or the application is terminated.
    while (process->state() != QProcess::NotRunning && !Application()->Terminated()) {
        Application()->ProcessMessages();
        process->waitForFinished(10);
    }
    // Returns 259 while the program is still running.
    if (process->state() != QProcess::NotRunning) {
        // The application ends first: the program runs on, its process object freed when it ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return 259;
    }
    // A crash yields -1. A normal exit yields the program's own exit code.
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    delete process;
    return code;
}

} // namespace kx
