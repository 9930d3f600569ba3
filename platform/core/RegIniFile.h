// The registry-backed ini object of the class library: a key of the registry (below a root key)
// used like an ini file. Each section is a subkey of the key, every value is a text value (an
// integer as its decimal text, a boolean as "0" or "1"), and erasing a section deletes its subkey.
#pragma once

#include "platform/core/Registry.h"

#include <string>

namespace kx {

class TStrings;

class TRegIniFile : public TRegistry {
public:
    // Opens the key (relative to the current user's root), creating it.
    explicit TRegIniFile(const std::string& fileName);
    // Opens the key, creating it only when canCreate is set.
    TRegIniFile(const std::string& fileName, bool canCreate);

    // The key's name as given.
    const std::string& FileName() const { return FFileName; }
    // Moves to another root key and opens the key there (creating it when asked); false when the
    // key does not exist there and may not be made. Reads then give their defaults.
    bool SwitchRoot(HKEY root, bool canCreate);

    // An empty section names the key itself; a value of another type reads as the default.
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    // Text values are read as decimal numbers (anything else gives the default); integer values as they are.
    int ReadInteger(const std::string& section, const std::string& ident, int def);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    bool ReadBool(const std::string& section, const std::string& ident, bool def);
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    // Value names of a section / subkey names of the key / "name=value" lines of a section.
    void ReadSection(const std::string& section, TStrings& strings);
    void ReadSections(TStrings& strings);
    void ReadSectionValues(const std::string& section, TStrings& strings);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& ident);
    bool SectionExists(const std::string& section);
    bool ValueExists(const std::string& section, const std::string& ident);

private:
    // Opens the section's key in a registry object of the same root: for reading or writing.
    bool OpenSection(TRegistry& reg, const std::string& section, bool write);
    std::string SectionPath(const std::string& section) const;

    std::string FFileName;
    std::string FKeyPath; // absolute path below the root key, without a leading "\"
};

} // namespace kx
