// Kestrelix Pro: the unattended hot-folder print server.
#include "components/services/OneInstance.h"
#include "platform/Application.h"
#include "server/frmMain.h"

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    kx::TQtApplication qtApp(argc, argv);
    std::unique_ptr<kx::TfrmMain> frmMain;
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
        // The settings dialog and the preview windows are created here once they are part of the build.
        frmMain->show();
        kx::Application()->Run();
    } catch (const std::exception& e) {
        kx::Application()->ShowException(e);
        return 1;
    }
    frmMain.reset();
    kx::TPreviousInstance::Instance().Release();
    return 0;
}
