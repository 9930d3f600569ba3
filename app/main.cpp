// Kestrelix Pro: the unattended hot-folder print server.
#include "components/services/OneInstance.h"
#include "forms/frmSettings.h"
#include "platform/Application.h"
#include "server/frmMain.h"

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    kx::TQtApplication qtApp(argc, argv);
    std::unique_ptr<kx::TfrmMain> frmMain;
    std::unique_ptr<kx::TfrmSettings> frmSettings;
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
        // The preview windows are created here once they are part of the build.
        frmMain->show();
        kx::Application()->Run();
    } catch (const std::exception& e) {
        kx::Application()->ShowException(e);
        return 1;
    }
    frmSettings.reset();
    frmMain.reset();
    kx::TPreviousInstance::Instance().Release();
    return 0;
}
