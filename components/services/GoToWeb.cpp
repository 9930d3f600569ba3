/*
 * Finds the desktop's registered browser command and launches an address with it. FindOpenCommand
 * maps the HTML extensions to MIME types and looks each type up in the mimeapps.list files, then
 * in the mimeinfo.cache files, reading the Exec line of the first desktop entry that has one.
 * BrowserPath splits that command into the program, which it returns, and the remaining arguments,
 * which it stores in the shared BrowserParameters. Launch calls BrowserPath again on every launch,
 * fills a TBrowserCommand, and passes it to the replaceable launcher or, when none is set, to the
 * desktop's URL opener.
 */
#include "components/services/GoToWeb.h"

#include "platform/core/Convert.h"
#include "platform/core/IniFile.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kx {

std::string BrowserParameters;

namespace {

// A function-local static: empty until SetBrowserLauncher stores a function, and while it is empty
// Launch falls back to DefaultLaunch.
TBrowserLauncher& Launcher() {
    static TBrowserLauncher launcher;
    return launcher;
}

// Only Target is used here: the desktop chooses the handler for the address, and Program and
// Parameters are ignored.
bool DefaultLaunch(const TBrowserCommand& command) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(command.Target)));
}

std::string Env(const char* name, const std::string& def) {
    const char* value = std::getenv(name);
    // A variable that is unset and one that is set but empty both give the default.
    return value && *value ? value : def;
}

std::string Home() {
    return Env("HOME", "/");
}

std::vector<std::string> SplitDirs(const std::string& text) {
    std::vector<std::string> dirs;
    size_t start = 0;
    // The test uses "<=" so the last segment is still read; an empty segment, as in "a::b", is
    // skipped.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            dirs.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

// The folders that hold desktop entries, most important first.
std::vector<std::string> ApplicationDirs() {
    std::vector<std::string> dirs{Env("XDG_DATA_HOME", Home() + "/.local/share") + "/applications"};
    for (const std::string& d : SplitDirs(Env("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
        dirs.push_back(d + "/applications");
    return dirs;
}

// The mimeapps.list files, most important first.
std::vector<std::string> MimeAppsLists() {
    std::vector<std::string> files{Env("XDG_CONFIG_HOME", Home() + "/.config") + "/mimeapps.list"};
    for (const std::string& d : SplitDirs(Env("XDG_CONFIG_DIRS", "/etc/xdg")))
        files.push_back(d + "/mimeapps.list");
    for (const std::string& d : ApplicationDirs())
        files.push_back(d + "/mimeapps.list");
    return files;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // The error_code overload gives false for a missing or unreadable path instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

// The Exec line of a desktop entry, found in the application folders; empty when none. The value
// is taken as written: its quotes belong to the command line.
std::string DesktopExec(const std::string& id) {
    // An id containing a folder separator is rejected, so only names directly inside the
    // application folders are read.
    if (id.empty() || id.find('/') != std::string::npos)
        return "";
    for (const std::string& dir : ApplicationDirs()) {
        const std::string path = dir + "/" + id;
        if (!Exists(path))
            continue;
        std::ifstream file(path);
        std::string line;
        bool inEntry = false;
        while (std::getline(file, line)) {
            line = Trim(line);
            if (!line.empty() && line.front() == '[') {
                // Only keys inside the [Desktop Entry] group count, so an Exec in any other group,
                // such as an action group, is ignored.
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            const size_t eq = line.find('=');
            if (inEntry && eq != std::string::npos && Trim(line.substr(0, eq)) == "Exec")
                return Trim(line.substr(eq + 1));
        }
        // The first folder that holds the file decides: when it has no Exec line the result is
        // empty, and later folders are not searched.
        return "";
    }
    return "";
}

// The first entry of a ";"-separated list of desktop entries that has a command.
std::string FirstExec(const std::string& list) {
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        // An empty segment, as in "a;;b", gives an empty id, which DesktopExec rejects, so the
        // scan moves on.
        const std::string exec = DesktopExec(Trim(list.substr(start, end - start)));
        if (!exec.empty())
            return exec;
        start = end + 1;
    }
    return "";
}

std::string CommandForMime(const std::string& mime) {
    for (const std::string& file : MimeAppsLists()) {
        if (!Exists(file))
            continue;
        TIniFile list(file);
        // The files are read from most to least important, and the first file whose default entry
        // has a command wins.
        const std::string exec = FirstExec(list.ReadString("Default Applications", mime, ""));
        if (!exec.empty())
            return exec;
    }
    // No default: the first application the desktop lists for the type.
    for (const std::string& dir : ApplicationDirs()) {
        const std::string cache = dir + "/mimeinfo.cache";
        if (!Exists(cache))
            continue;
        TIniFile list(cache);
        const std::string exec = FirstExec(list.ReadString("MIME Cache", mime, ""));
        if (!exec.empty())
            return exec;
    }
    return "";
}

// Every placeholder from "%" up to the next blank removed (the blank stays).
std::string RemovePlaceholders(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // The scan stops on the blank or at the end, so "%U" at the end of the text leaves
            // nothing. For example "--new-window %U x" becomes "--new-window  x".
            while (i < text.size() && text[i] != ' ')
                ++i;
            if (i < text.size())
                out += ' ';
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

TBrowserLauncher SetBrowserLauncher(TBrowserLauncher launcher) {
    // The stored launcher is moved out before the new one is moved in, so the caller can put the
    // old one back later.
    TBrowserLauncher former = std::move(Launcher());
    Launcher() = std::move(launcher);
    return former;
}

std::string FindOpenCommand() {
    const QMimeDatabase db;
    std::vector<std::string> seen;
    for (const char* ext : {".htm", ".html", ".shtml", ".shtm"}) {
        const QMimeType type = db.mimeTypeForFile(QString("page") + ext, QMimeDatabase::MatchExtension);
        // Every one of them is an HTML page, also where the desktop's type list does not know it.
        const std::string mime =
            !type.isValid() || type.isDefault() ? "text/html" : type.name().toStdString();
        // Several of these extensions usually map to "text/html", and each MIME type is looked up
        // only once.
        if (std::find(seen.begin(), seen.end(), mime) != seen.end())
            continue;
        seen.push_back(mime);
        const std::string command = CommandForMime(mime);
        if (!command.empty())
            return command;
    }
    return "";
}

TGoToWeb::TGoToWeb(TComponent* owner) : TComponent(owner) {}

std::string TGoToWeb::BrowserPath() {
    std::string command = Trim(FindOpenCommand());
    if (command.empty())
        return "";
    // The program is the command's first word (a quoted one may hold blanks).
    size_t end;
    // When the command starts with a quote, the program runs to the closing quote, or to the end
    // if none. For example, with "/opt/a b/run" --new %u the program is "/opt/a b/run", and the
    // rest is " --new %u".
    if (command[0] == '"') {
        end = command.find('"', 1);
        end = end == std::string::npos ? command.size() : end + 1;
    } else {
        end = command.find(' ');
        if (end == std::string::npos)
            end = command.size();
    }
    std::string rest = command.substr(end);
    command.erase(end);
    // Continuing that example: params becomes "--new %u" with its quotes removed, then "--new "
    // once the placeholders are stripped, and "--new" after trimming. A command of just "firefox
    // %u" leaves BrowserParameters empty.
    if (!Trim(rest).empty()) {
        std::string params = Trim(rest);
        params.erase(std::remove(params.begin(), params.end(), '"'), params.end());
        if (!params.empty())
            params = RemovePlaceholders(params);
        BrowserParameters = Trim(params);
    } else {
        BrowserParameters.clear();
    }
    // The quotes are removed only after the split, so a quoted program keeps its blanks: /opt/a
    // b/run.
    command.erase(std::remove(command.begin(), command.end(), '"'), command.end());
    return command;
}

bool TGoToWeb::IsAnyBrowser() {
    const std::string path = BrowserPath();
    if (path.empty())
        return false;
    // A program given with a folder must exist as a regular file; a bare name is searched for on
    // the PATH.
    if (path.find('/') != std::string::npos)
        return Exists(path);
    return !QStandardPaths::findExecutable(QString::fromStdString(path)).isEmpty();
}

int TGoToWeb::GwToSw(TBrowserState state) {
    return state == gwMaximized ? 3 : 1;
}

bool TGoToWeb::Launch(const std::string& target) {
    const std::string path = BrowserPath();
    if (path.empty())
        return false;
    TBrowserCommand command;
    command.Program = path;
    command.Parameters = BrowserParameters;
    command.Target = target;
    // Built even when the parameters are empty, in which case the text starts with a blank.
    command.Arguments = BrowserParameters + " " + target;
    command.ShowCmd = GwToSw(FBrowserState);
    try {
        // Any std::exception thrown by a launcher becomes a false result; other exception types
        // are not caught here.
        return Launcher() ? Launcher()(command) : DefaultLaunch(command);
    } catch (const std::exception&) {
        return false;
    }
}

bool TGoToWeb::Execute() {
    return Launch(FUrl);
}

bool TGoToWeb::SendEMail() {
    // The address and subject are joined as written, with no escaping.
    return Launch("mailto:" + FEMail + "?subject=" + FEMailSubject);
}

} // namespace kx
