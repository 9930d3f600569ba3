// Kestrelix Pro: the unattended hot-folder print server.
#include "components/services/OneInstance.h"
#include "forms/frmImgPreview.h"
#include "forms/frmRTFPreview.h"
#include "forms/frmSettings.h"
#include "platform/core/Application.h"
#include "platform/core/Files.h"
#include "platform/core/StopSignals.h"
#include "server/CrashNote.h"
#include "server/JobEngine.h"
#include "server/ServerLogs.h"
#include "server/frmMain.h"

#include <QApplication>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>

namespace {

// Started with its standard input, output or error closed (as a careless service manager starts
// it), the program's first files would take their numbers: its stop pipe would become its
// standard output, so that a byte written there stops the server, and a warning on its standard
// error would land in a file of its own. Each one closed is opened on /dev/null before anything
// else; the lowest free number is the one that is closed.
void OpenClosedStandardFiles() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", O_RDWR);
}

} // namespace

int main(int argc, char** argv) {
    OpenClosedStandardFiles();
    // A crash notes the file in work in the job journal; a stop signal ends the server through its
    // event loop once the work in progress was stopped or finished, as the Close command does (a
    // stop during the start-up too, once the loop runs).
    kx::CrashNote::Install();
    kx::TStopSignals::Catch();
    kx::TQtApplication qtApp(argc, argv);
    const kx::TStopSignals stopSignals([] { kx::Application()->Terminate(); });
    // The server lives on while its window is hidden in the tray: closing a dialog or a preview
    // must never end it. Only the main window's Close command does.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<kx::TfrmMain> frmMain;
    std::unique_ptr<kx::TfrmSettings> frmSettings;
    std::unique_ptr<kx::TfrmImgPreview> frmImgPreview;
    std::unique_ptr<kx::TfrmRTFPreview> frmRTFPreview;
    try {
        kx::Application()->Initialize();
        // One server serves a user. A second start must leave the running server's files alone:
        // it only asks the running instance to show itself, before anything of its own is built.
        // As it serves nothing, it says so, on its terminal and in its error log, naming the
        // server that runs.
        const auto say = [](const std::string& message, const std::string& subject) {
            std::fprintf(stderr, "%s\n", kx::ErrorLogLine(message, subject).c_str());
            kx::AppendErrorLogLine(kx::JobEngine::StoredErrorLogFolder(), message, subject);
        };
        kx::TPreviousInstance& previous = kx::TPreviousInstance::Instance();
        if (kx::PreviousInstanceFound()) {
            const std::string holder = previous.Holder();
            say("Another server runs for this user" + (holder.empty() ? std::string() : " (" + holder + ")") +
                    ": this start hands over to it and ends",
                kx::ProgramDir());
            kx::TOneInstance::HandOver();
            return 0;
        }
        // A lock that cannot be taken finds no other server: this one serves, and says why the lock
        // does not keep a second server of the user away.
        if (!previous.LockFailure().empty())
            say("The lock that keeps one server a user cannot be taken (" + previous.LockFailure() +
                    "): this start serves without it",
                previous.LockPath());
        kx::Application()->SetHelpFile("kestrelixpro");
        kx::Application()->SetTitle("Kestrelix Pro");
        frmMain = std::make_unique<kx::TfrmMain>();
        // The dialogs and previews are built when first asked for: none of them is needed to
        // collect and print, and building them (fonts, the preview's printer) would delay the
        // first job.
        // The settings dialog edits the main window's values and profiles through its Settings command.
        frmMain->OnEditSettings = [&frmSettings, &frmMain](kx::TGeneralSettings& values,
                                                           kx::SettingsLL& profiles) {
            if (!frmSettings)
                frmSettings = std::make_unique<kx::TfrmSettings>(&frmMain->Translator());
            return frmSettings->Execute(values, profiles);
        };
        // A double click on a queued image job shows its picture, on a text or RTF job its text;
        // other types show nothing.
        frmMain->OnPreview = [&frmImgPreview, &frmRTFPreview](const std::string& type,
                                                              const std::string& lockedPath) {
            if (!frmImgPreview)
                frmImgPreview = std::make_unique<kx::TfrmImgPreview>();
            if (frmImgPreview->PreviewJob(type, lockedPath))
                return;
            if (!frmRTFPreview)
                frmRTFPreview = std::make_unique<kx::TfrmRTFPreview>();
            frmRTFPreview->PreviewJob(type, lockedPath);
        };
        // Without a desktop (the offscreen or minimal platform) no screen shows the window: it is
        // shown, so that it restores its stored values as ever, but never painted into a buffer
        // that nothing reads.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
            frmMain->setAttribute(Qt::WA_DontShowOnScreen);
            frmMain->setUpdatesEnabled(false);
        }
        frmMain->show();
        kx::Application()->Run();
    } catch (const std::exception& e) {
        kx::Application()->ShowException(e);
        return 1;
    }
    frmRTFPreview.reset();
    frmImgPreview.reset();
    frmSettings.reset();
    frmMain.reset();
    kx::TPreviousInstance::Instance().Release();
    return 0;
}
