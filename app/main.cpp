// Kestrelix Pro: the unattended hot-folder print server.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestrelix Pro");
    return 0;
}
