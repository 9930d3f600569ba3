// Kestrelix Pro: the unattended hot-folder print server.
#include "platform/Application.h"

#include <exception>

int main(int argc, char** argv) {
    kx::TQtApplication qtApp(argc, argv);
    try {
        kx::Application()->Initialize();
        kx::Application()->SetHelpFile("kestrelixpro");
        kx::Application()->SetTitle("Kestrelix Pro");
    } catch (const std::exception& e) {
        kx::Application()->ShowException(e);
        return 1;
    }
    return 0;
}
