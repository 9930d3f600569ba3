// The application object of the class library over the process's QApplication: title, help file,
// executable name, the message loop and the display of exceptions that escape event handlers.
#pragma once

#include "platform/core/Exception.h"

#include <QApplication>

#include <exception>
#include <functional>
#include <string>

namespace kx {

// The QApplication every Kestrelix program (and test program) constructs. No exception may leave an
// event handler into Qt's event loop: notify catches whatever escapes, hands it to the application
// object, and the loop goes on.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

class TApplication {
public:
    TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The title names the program in message boxes; it starts as the executable's name without its
    // extension and also becomes the application's display name.
    std::string GetTitle() const { return FTitle; }
    void SetTitle(const std::string& value);
    std::string GetHelpFile() const { return FHelpFile; }
    void SetHelpFile(const std::string& value) { FHelpFile = value; }
    // Full path of the running executable.
    std::string ExeName() const;

    // Prepares the application object; raises EInvalidOperation without a TQtApplication.
    void Initialize();
    // Runs the message loop until Terminate is called.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Handles the events that are waiting and returns.
    void ProcessMessages();

    // OnException when set, otherwise ShowException; EAbort is silent.
    void HandleException(const std::exception& e);
    // Writes the message as one line to standard error and, only when a real display is present,
    // shows it in a non-modal message box titled with the application title. Nothing waits.
    void ShowException(const std::exception& e);

    std::function<void(const std::exception&)> OnException;

private:
    std::string FTitle;
    std::string FHelpFile;
    bool FTerminated = false;
};

// The one application object of the process.
TApplication* Application();

// True when no window of the program reaches a person: there is no widgets application, or it
// runs on the offscreen or minimal platform. Boxes and questions are then not shown.
bool Headless();

// The system's beep, for a failure worth a sound; silent without a widgets application.
void SystemBeep();

} // namespace kx
