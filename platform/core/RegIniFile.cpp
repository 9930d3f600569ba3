/*
 * Maps ini-style calls onto the registry: the object is itself a TRegistry whose key path comes
 * from the file name, and each section is a subkey below that key reached through SectionPath.
 * Every call opens its section in a separate short-lived TRegistry with this object's root, so the
 * object's own open key is never moved by them. Writes create the section on demand and store
 * every value as text; reads accept text and integer values and give the default for anything
 * else.
 */
#include "platform/core/RegIniFile.h"

#include "platform/core/Convert.h"
#include "platform/core/StringList.h"

namespace kx {

namespace {

// Only leading and trailing backslashes go, inner ones stay as separators: "\Software\App\" gives
// "Software\App".
std::string StripSlashes(std::string key) {
    while (!key.empty() && key.front() == '\\')
        key.erase(key.begin());
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

} // namespace

TRegIniFile::TRegIniFile(const std::string& fileName) : TRegIniFile(fileName, true) {}

// The key path gets a leading backslash so it is resolved from the root rather than from any key
// already open.
TRegIniFile::TRegIniFile(const std::string& fileName, bool canCreate)
    : FFileName(fileName), FKeyPath(StripSlashes(fileName)) {
    if (canCreate)
        OpenKey("\\" + FKeyPath, true);
    else
        OpenKeyReadOnly("\\" + FKeyPath);
}

bool TRegIniFile::SwitchRoot(HKEY root, bool canCreate) {
    SetRootKey(root);
    return canCreate ? OpenKey("\\" + FKeyPath, true) : OpenKeyReadOnly("\\" + FKeyPath);
}

// Example: with FKeyPath "Software\App", section "Win" gives "\Software\App\Win" and an empty
// section gives "\Software\App".
std::string TRegIniFile::SectionPath(const std::string& section) const {
    const std::string sub = StripSlashes(section);
    if (sub.empty())
        return "\\" + FKeyPath;
    return FKeyPath.empty() ? "\\" + sub : "\\" + FKeyPath + "\\" + sub;
}

bool TRegIniFile::OpenSection(TRegistry& reg, const std::string& section, bool write) {
    reg.SetRootKey(GetRootKey());
    // Reading opens without creating, so a missing section makes every read give its default.
    return write ? reg.OpenKey(SectionPath(section), true) : reg.OpenKeyReadOnly(SectionPath(section));
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def) {
    TRegistry reg;
    if (!OpenSection(reg, section, false))
        return def;
    // An integer value reads as its decimal text; binary and missing values give def.
    switch (reg.GetDataType(ident)) {
    case rdString:
    case rdExpandString:
        return reg.ReadString(ident);
    case rdInteger:
        return IntToStr(reg.ReadInteger(ident));
    default:
        return def;
    }
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
    TRegistry reg;
    if (!OpenSection(reg, section, true))
        throw ERegistryException("Failed to create key " + SectionPath(section));
    reg.WriteString(ident, value);
}

int TRegIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) {
    TRegistry reg;
    if (!OpenSection(reg, section, false))
        return def;
    switch (reg.GetDataType(ident)) {
    case rdString:
    case rdExpandString:
        return StrToIntDef(reg.ReadString(ident), def);
    case rdInteger:
        return reg.ReadInteger(ident);
    default:
        return def;
    }
}

// Stored as decimal text, not as an integer value; ReadInteger accepts both forms.
void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

void TRegIniFile::ReadSection(const std::string& section, TStrings& strings) {
    strings.Clear();
    TRegistry reg;
    if (OpenSection(reg, section, false))
        reg.GetValueNames(strings);
}

void TRegIniFile::ReadSections(TStrings& strings) {
    strings.Clear();
    TRegistry reg;
    if (OpenSection(reg, "", false))
        reg.GetKeyNames(strings);
}

void TRegIniFile::ReadSectionValues(const std::string& section, TStrings& strings) {
    TStringList names;
    ReadSection(section, names);
    strings.Clear();
    // Each value is read again through ReadString, so binary values appear with an empty text.
    for (int i = 0; i < names.Count(); ++i)
        strings.Add(names[i] + "=" + ReadString(section, names[i], ""));
}

// With an empty section the key named by the file name itself is deleted, subkeys included.
void TRegIniFile::EraseSection(const std::string& section) {
    TRegistry reg;
    reg.SetRootKey(GetRootKey());
    reg.DeleteKey(SectionPath(section));
}

void TRegIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    TRegistry reg;
    if (OpenSection(reg, section, false)) {
        // The read-only open checks that the section exists without creating it; it is reopened
        // writable because DeleteValue refuses a key opened read-only.
        reg.CloseKey();
        reg.OpenKey(SectionPath(section), false);
        reg.DeleteValue(ident);
    }
}

// Unlike TIniFile, a subkey without any values counts as existing.
bool TRegIniFile::SectionExists(const std::string& section) {
    TRegistry reg;
    reg.SetRootKey(GetRootKey());
    return reg.KeyExists(SectionPath(section));
}

bool TRegIniFile::ValueExists(const std::string& section, const std::string& ident) {
    TRegistry reg;
    return OpenSection(reg, section, false) && reg.ValueExists(ident);
}

} // namespace kx
