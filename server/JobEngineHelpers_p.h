// Small helpers of the job engine's sources: a folder with its delimiter, a profile's fields as
// values, and a busy flag held for a scope.
#pragma once

#include "platform/core/Files.h"
#include "server/DynString.h"
#include "server/JobEngine.h"
#include "server/SettingsLL.h"

#include <string>

namespace kx::engine {

inline std::string WithDelim(const std::string& folder) {
    return folder.empty() || folder.back() == PathDelim ? folder : folder + PathDelim;
}

inline int FieldInt(SettingsLLEntry& profile, int field) {
    DynString value;
    profile.GetField(field, value);
    return static_cast<int>(value.ToInt());
}

inline bool FieldBool(SettingsLLEntry& profile, int field) {
    DynString value;
    profile.GetField(field, value);
    return value.ToBool();
}

inline std::string FieldStr(SettingsLLEntry& profile, int field) {
    DynString value;
    profile.GetField(field, value);
    return value.Str();
}

// The Status column of a printed job whose file is still to be moved, and why it is.
inline std::string PrintedStatus(const std::string& reason) {
    return std::string(StatusPrintedPrefix) + (reason.empty() ? "not moved yet" : reason);
}

// The folder of a page's own pictures, beside the page: the pictures an e-mail message's page shows
// ("cid:" parts) wait there, out of the type scans' way, until the page has printed. dir is the
// page's folder, column its name without extension (the page "B.html" locked as "B" + marker).
inline std::string PageFilesFolder(const std::string& dir, const std::string& column) {
    return WithDelim(dir) + "." + column + "_files";
}
// Whether the folder's name is that of a page's own pictures.
inline bool IsPageFilesFolder(const std::string& name) {
    return name.size() > 7 && name[0] == '.' && name.ends_with("_files");
}

// For tests of what a start finds after a crash: with KESTRELIX_END_AT set to "POINT:NAME" the
// server raises the signal KESTRELIX_END_WITH names ("SIGSEGV", "SIGABRT", "SIGTERM", "SIGINT",
// "SIGHUP"; SIGKILL, as a kill ends it, without one) when it reaches the point of the work on the
// file named NAME:
// "work" (a job's file, its work noted), "submitted" (a job's file, a print job of it on record
// before its document goes), "fetched" (a message moved from the profile's mail folder into the
// collection folder, not yet locked), "locked" and "page" (a message as delivered, locked, and its
// page written).
void EndIfAsked(const char* point, const std::string& path);

// Marks a pass's flag for its whole run, on every way out.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~FlagScope() { FFlag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& FFlag;
};

} // namespace kx::engine
