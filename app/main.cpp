// Kestrelix Pro: the unattended hot-folder print server.
#include "components/services/OneInstance.h"
#include "forms/frmImgPreview.h"
#include "forms/frmRTFPreview.h"
#include "forms/frmSettings.h"
#include "platform/Application.h"
#include "server/frmMain.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    kx::TQtApplication qtApp(argc, argv);
    // The server lives on while its window is hidden in the tray: closing a dialog or a preview
    // must never end it. Only the main window's Close command does.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<kx::TfrmMain> frmMain;
    std::unique_ptr<kx::TfrmSettings> frmSettings;
    std::unique_ptr<kx::TfrmImgPreview> frmImgPreview;
    std::unique_ptr<kx::TfrmRTFPreview> frmRTFPreview;
    try {
        kx::Application()->Initialize();
        // A second start must leave the running server's files alone: it only asks the running
        // instance to show itself, before anything of its own is built.
        if (kx::PreviousInstanceFound()) {
            kx::TOneInstance::HandOver();
            return 0;
        }
        kx::Application()->SetHelpFile("kestrelixpro");
        kx::Application()->SetTitle("Kestrelix Pro");
        frmMain = std::make_unique<kx::TfrmMain>();
        // The settings dialog edits the main window's values and profiles through its Settings command.
        frmSettings = std::make_unique<kx::TfrmSettings>(&frmMain->Translator());
        frmMain->OnEditSettings = [&frmSettings](kx::TGeneralSettings& values, kx::SettingsLL& profiles) {
            return frmSettings->Execute(values, profiles);
        };
        // A double click on a queued image job shows its picture, on a text or RTF job its text;
        // other types show nothing.
        frmImgPreview = std::make_unique<kx::TfrmImgPreview>();
        frmRTFPreview = std::make_unique<kx::TfrmRTFPreview>();
        frmMain->OnPreview = [&frmImgPreview, &frmRTFPreview](const std::string& type,
                                                              const std::string& lockedPath) {
            if (!frmImgPreview->PreviewJob(type, lockedPath))
                frmRTFPreview->PreviewJob(type, lockedPath);
        };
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
