#include "platform/OleAutomation.h"

#include "platform/Convert.h"
#include "platform/Files.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace kx {

std::string FindOfficeProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice")).toStdString();
}

std::unique_ptr<TWordApplication> CreateOleObject(const std::string& className) {
    // Both refusals raise the same message, so a caller cannot tell an unknown class from a
    // missing office program.
    if (!SameText(className, "Word.Application"))
        throw EOleSysError("Invalid class string");
    std::string program = FindOfficeProgram();
    if (program.empty())
        throw EOleSysError("Invalid class string");
    return std::make_unique<TWordApplication>(std::move(program));
}

TWordApplication::TWordApplication(std::string program) : FProgram(std::move(program)) {}

TWordApplication::~TWordApplication() {
    FDocument.clear();
    if (!FProfileDir.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing; a profile that cannot be
        // removed stays behind.
        std::filesystem::remove_all(FProfileDir, ec);
    }
}

std::string TWordApplication::ProfileDir() {
    if (FProfileDir.empty()) {
        // A profile of our own: another office instance of the user (or of another server) must
        // neither take our document over nor hand its own state to us.
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-office-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // copy that then becomes the profile's path.
        if (!::mkdtemp(pattern.data()))
            throw EOleError("Word.Application: cannot create the office profile");
        FProfileDir = pattern;
    }
    return FProfileDir;
}

void TWordApplication::DocumentsOpen(const std::string& path) {
    // Existence and read permission are both checked here, but the file is first read by the
    // office program in PrintOut.
    if (!FileExists(path) || ::access(path.c_str(), R_OK) != 0)
        throw EOleError("Word.Application: cannot open the document " + path);
    FDocument = ExpandFileName(path);
}

void TWordApplication::PrintOut() {
    if (FDocument.empty())
        throw EOleError("Word.Application: no document is open");
    // The office program tells the format by the name's extension first; a name without one (a
    // locked job file) is shown to it through a link with the ".doc" extension.
    const std::string profile = ProfileDir();
    std::string name = ExtractFileName(FDocument);
    // For example "job" becomes "job.doc", while "letter.odt" keeps its name.
    if (ExtractFileExt(name).empty())
        name += ".doc";
    const std::filesystem::path link = std::filesystem::path(profile) / "documents" / name;
    std::error_code ec;
    std::filesystem::create_directories(link.parent_path(), ec);
    // A link left with the same name is removed first, because create_symlink fails on an existing
    // name.
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(FDocument, link, ec);
    // Only create_symlink's result is tested; it sets ec again, and a folder that could not be
    // made shows up as its failure.
    if (ec)
        throw EOleError("Word.Application: cannot open the document " + FDocument);

    QProcess office;
    // UserInstallation takes a file URL, so the profile's "user" folder is given in that form.
    const QString profileUrl = QUrl::fromLocalFile(QString::fromStdString(profile + "/user")).toString();
    office.setProgram(QString::fromStdString(FProgram));
    office.setArguments({QStringLiteral("-env:UserInstallation=") + profileUrl, QStringLiteral("--headless"),
                         QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("-p"),
                         QString::fromStdString(link.string())});
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start();
    if (!office.waitForStarted(30000))
        throw EOleError("Word.Application: the office program did not start");
    // PrintTimeoutMs bounds the whole run; on timeout the process is killed and given 5 seconds to
    // end before the error is raised.
    if (!office.waitForFinished(PrintTimeoutMs)) {
        office.kill();
        office.waitForFinished(5000);
        throw EOleError("Word.Application: printing did not finish");
    }
    // The link is removed before the exit status is checked, so a failed print also leaves none
    // behind.
    std::filesystem::remove(link, ec);
    if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0) {
        // Standard output and error are merged, so the message carries whatever the program wrote
        // on either.
        const std::string output = office.readAll().trimmed().toStdString();
        throw EOleError("Word.Application: printing failed" + (output.empty() ? "" : ": " + output));
    }
}

void TWordApplication::ActiveDocumentClose() {
    if (FDocument.empty())
        throw EOleError("Word.Application: no document is open");
    FDocument.clear();
}

void TWordApplication::Quit() {
    // Only the document is forgotten; the profile stays until destruction and serves the next
    // print.
    FDocument.clear();
}

} // namespace kx
