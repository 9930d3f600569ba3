/*
 * Connects the class library's application object to the QApplication. TQtApplication::notify runs
 * every event dispatch inside two layers of try: the inner layer passes an escaping exception to
 * Application()->HandleException, and the outer layer catches a failure of that handler itself and
 * writes it to standard error. TApplication is a single function-local static. Its title starts as
 * the executable's stem, and Initialize requires the instance to be a TQtApplication.
 * ShowException always logs one line and adds a non-modal message box only when Headless is false.
 */
#include "platform/core/Application.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace kx {

TQtApplication::TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            Application()->HandleException(e);
        } catch (...) {
            Application()->HandleException(Exception("Unknown exception"));
        }
    } catch (const std::exception& e) {
        // The exception handler itself failed: the message still reaches the log, the loop goes on.
        std::fprintf(stderr, "Exception in exception handler: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Exception in exception handler\n");
    }
    // An event whose handler threw counts as not handled.
    return false;
}

namespace {

std::string ExecutablePath() {
    std::error_code ec;
    // The path is read from Linux's /proc; on failure it is empty, which also leaves the first
    // title empty.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

} // namespace

TApplication::TApplication() : FTitle(std::filesystem::path(ExecutablePath()).stem().string()) {}

void TApplication::SetTitle(const std::string& value) {
    FTitle = value;
    // Without a GUI application the title is only stored; Initialize applies it later.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setApplicationDisplayName(QString::fromStdString(value));
}

std::string TApplication::ExeName() const {
    return ExecutablePath();
}

void TApplication::Initialize() {
    if (!dynamic_cast<TQtApplication*>(QCoreApplication::instance()))
        throw EInvalidOperation("The application object needs a TQtApplication");
    SetTitle(FTitle);
}

void TApplication::Run() {
    // Calling Terminate before Run stops the loop from ever starting.
    if (FTerminated || !QCoreApplication::instance())
        return;
    QCoreApplication::exec();
    FTerminated = true;
}

void TApplication::Terminate() {
    FTerminated = true;
    // exit makes the exec call in Run return.
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TApplication::HandleException(const std::exception& e) {
    // EAbort is dropped before OnException can see it.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    if (OnException)
        OnException(e);
    else
        ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    std::string message = e.what();
    // A full stop is added after any last byte above '.', so "failed" becomes "failed.", while
    // "done." and "ok!" stay as they are.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';

    std::string line = message;
    // Line breaks are flattened only for the log line; the box shows the original text.
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    if (Headless())
        return;
    auto* box = new QMessageBox(QMessageBox::Critical, QString::fromStdString(FTitle),
                                QString::fromStdString(message), QMessageBox::Ok);
    // The box has no parent and deletes itself when it is closed, so show returns at once.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

TApplication* Application() {
    static TApplication application;
    return &application;
}

bool Headless() {
    // No instance, or a non-widgets core application, counts as headless.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void SystemBeep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

} // namespace kx
