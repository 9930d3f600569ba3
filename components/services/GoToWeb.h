// Opening a web address, or a "mailto:" address with a subject, with the desktop's browser.
// The browser is the desktop's default handler of HTML files: its registered command line is
// split into the program and its own arguments (placeholders such as "%u" removed), and the
// address is handed to the desktop's default handler. Launching goes through a replaceable
// function, so that the command can be checked without starting anything.
#pragma once

#include "platform/core/Component.h"

#include <functional>
#include <string>

namespace kx {

// What a launch would run: the browser program and its own arguments as registered, the target
// address, the argument text as the browser gets it (parameters, a blank, the target) and the
// show command (3 maximised, 1 normal).
struct TBrowserCommand {
    std::string Program;
    std::string Parameters;
    std::string Target;
    std::string Arguments;
    int ShowCmd = 1;
};
using TBrowserLauncher = std::function<bool(const TBrowserCommand& command)>;
// Replaces the launcher (none puts back the default, which opens the target with the desktop's
// default handler); returns the former one.
TBrowserLauncher SetBrowserLauncher(TBrowserLauncher launcher);

// The arguments of the browser's registered command, set by every BrowserPath that finds one.
extern std::string BrowserParameters;

// The command line that the desktop registers for opening HTML files (".htm", ".html", ".shtml",
// ".shtm" in this order): the default application of the file's MIME type in the mimeapps.list
// files, else the first application that the desktop's MIME cache lists; empty when none.
std::string FindOpenCommand();

class TGoToWeb : public TComponent {
    Q_OBJECT
public:
    enum TBrowserState { gwMaximized, gwNormal };
    Q_ENUM(TBrowserState)

private:
    Q_PROPERTY(QString Url READ UrlProp WRITE SetUrlProp)
    Q_PROPERTY(QString EMail READ EMailProp WRITE SetEMailProp)
    Q_PROPERTY(QString EMailSubject READ EMailSubjectProp WRITE SetEMailSubjectProp)
    Q_PROPERTY(TBrowserState BrowserState READ GetBrowserState WRITE SetBrowserState)

public:
    explicit TGoToWeb(TComponent* owner);

    const std::string& GetUrl() const { return FUrl; }
    void SetUrl(const std::string& value) { FUrl = value; }
    const std::string& GetEMail() const { return FEMail; }
    void SetEMail(const std::string& value) { FEMail = value; }
    const std::string& GetEMailSubject() const { return FEMailSubject; }
    void SetEMailSubject(const std::string& value) { FEMailSubject = value; }
    TBrowserState GetBrowserState() const { return FBrowserState; }
    void SetBrowserState(TBrowserState value) { FBrowserState = value; }

    // The browser program (empty when none is registered); sets BrowserParameters.
    static std::string BrowserPath();
    // The program named by BrowserPath exists (searched on the PATH when it has no folder).
    static bool IsAnyBrowser();
    // Opens Url / "mailto:" EMail "?subject=" EMailSubject; false when no browser is registered
    // or the launch failed.
    bool Execute();
    bool SendEMail();
    // gwMaximized 3, gwNormal 1.
    static int GwToSw(TBrowserState state);

private:
    bool Launch(const std::string& target);
    QString UrlProp() const { return QString::fromStdString(FUrl); }
    void SetUrlProp(const QString& v) { FUrl = v.toStdString(); }
    QString EMailProp() const { return QString::fromStdString(FEMail); }
    void SetEMailProp(const QString& v) { FEMail = v.toStdString(); }
    QString EMailSubjectProp() const { return QString::fromStdString(FEMailSubject); }
    void SetEMailSubjectProp(const QString& v) { FEMailSubject = v.toStdString(); }

    std::string FUrl;
    std::string FEMail;
    std::string FEMailSubject;
    TBrowserState FBrowserState = gwMaximized;
};

} // namespace kx
