// Ini files as Windows keeps them: "[Section]" lines followed by "key=value" lines, names
// matched without regard to case. The file is read when first needed (and again when it
// changed on disk); every change rewrites it through a temporary file renamed over it, so a
// crash leaves either the old or the new file, never a damaged one.
#pragma once

#include "platform/core/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TStrings;

class TIniFile {
public:
    explicit TIniFile(const std::string& fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;
    virtual ~TIniFile() = default;

    const std::string& FileName() const { return FFileName; }

    // The value as written after '=', trimmed of blanks and of one pair of surrounding quotes;
    // the default when the section or key is missing.
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    // Decimal or "$"/"0x" hexadecimal within 32 bits; the default for anything else.
    int ReadInteger(const std::string& section, const std::string& ident, int def);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    bool ReadBool(const std::string& section, const std::string& ident, bool def);
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    // Key names of a section / section names / "key=value" lines of a section, into strings.
    void ReadSection(const std::string& section, TStrings& strings);
    void ReadSections(TStrings& strings);
    void ReadSectionValues(const std::string& section, TStrings& strings);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& ident);
    // A section exists when it holds at least one key.
    bool SectionExists(const std::string& section);
    bool ValueExists(const std::string& section, const std::string& ident);
    // Every change is on disk when its call returns; nothing is left to write.
    void UpdateFile() {}

private:
    struct TIniLine {
        std::string Text; // the line as in the file, without its line end
        std::string Key;  // trimmed name of a key line
        bool IsKey = false;
    };
    struct TIniSection {
        std::string Name;       // empty for the lines before the first section
        bool HasHeader = false; // false only for those lines
        std::string HeaderText; // the "[Name]" line as in the file
        std::vector<TIniLine> Lines;
    };

    void Load();
    void Save();
    TIniSection* FindSection(const std::string& section);
    TIniLine* FindKey(TIniSection& section, const std::string& ident);

    std::string FFileName;
    std::vector<TIniSection> FSections;
    std::string FLineBreak = "\n";
    // What the loaded contents were read from, to notice changes made by others.
    bool FLoaded = false;
    int64_t FStamp[4] = {0, 0, 0, 0};
};

} // namespace kx
