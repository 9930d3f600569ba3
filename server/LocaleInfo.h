// Caption translation. LocaleInfo chooses the language, finds the language file and the help file
// beside the program and answers lookups by section and key with the built-in text as default.
// IndexedIniData holds the parsed language file: sections of "key=value" lines, names matched
// without regard to case through a CRC-32 of the upper-cased name.
#pragma once

#include "server/LinkList.h"

#include <cstdint>
#include <string>
#include <string_view>

class QLocale;

namespace kx {

// The standard reflected CRC-32 (as zlib's) of the bytes of a name.
uint32_t NameCRC32(std::string_view name);
// Case-insensitive comparison (0 when equal) and in-place upper-casing, both byte-wise ASCII.
int StrCompareNoCase(std::string_view a, std::string_view b);
void StrUpper(std::string& text);

class QLField : public QLinkEntry {
public:
    QLField(std::string_view name, std::string_view value);
    void SetName(std::string_view name);
    bool Matches(std::string_view upperName, uint32_t crc) const;
    const std::string& Name() const { return FName; }
    const std::string& Value() const { return FValue; }

private:
    std::string FName; // upper-cased
    std::string FValue;
    uint32_t FCrc = 0;
};

class QLSection : public QLinkEntry {
public:
    explicit QLSection(std::string_view name);
    void SetName(std::string_view name);
    bool Matches(std::string_view upperName, uint32_t crc) const;
    void AddField(std::string_view name, std::string_view value);
    // The n-th (from 0) key of the name.
    QLField* FindField(std::string_view upperName, uint32_t crc, int n) const;
    const char* GetValue(std::string_view name, int n) const;
    const std::string& Name() const { return FName; }
    int Count() const { return FFields.Count(); }

private:
    QLinkList FFields{false, true};
    std::string FName; // upper-cased
    uint32_t FCrc = 0;
};

class IndexedIniData {
public:
    // Replaces all sections by those of the text (line ends already LF).
    void Parse(std::string_view text);
    // The first section of the name.
    QLSection* FindSection(std::string_view name) const;
    // The n-th (from 0) key of the name in the first section of that name; nullptr when absent.
    const char* GetValue(std::string_view section, std::string_view key, int n) const;
    void Clear() { FSections.Clear(true); }
    int Count() const { return FSections.Count(); }

private:
    QLinkList FSections{false, true};
};

class LocaleInfo {
public:
    // language: nullptr or empty for the user's language. programPath: the program's own path,
    // whose folder and base name name the language and help files; empty for the running program
    // (base name of the executable in the program's directory).
    explicit LocaleInfo(const char* language = nullptr, std::string programPath = {});
    virtual ~LocaleInfo();
    LocaleInfo(const LocaleInfo&) = delete;
    LocaleInfo& operator=(const LocaleInfo&) = delete;

    // Finds the help file and reads the language file "<dir><base>_<language>.ini"; returns
    // whether the language file was read.
    virtual bool Load(const char* language);
    // The language file's value for the section and key, else the default text.
    std::string Translate(std::string_view section, std::string_view key, std::string_view defaultText) const;

    // The English name of the user's language ("English", "German", ...); empty when unknown.
    static std::string GetUserLanguage();
    static std::string LanguageName(const QLocale& locale);

    const std::string& GetAppDir() const { return FAppDir; }
    const std::string& GetHelpFile() const { return FHelpFile; }
    const std::string& GetLanguageFile() const { return FLanguageFile; }
    bool Loaded() const { return FLoaded; }
    const IndexedIniData& Data() const { return FData; }

private:
    IndexedIniData FData;
    std::string FLanguageFile;
    std::string FHelpFile;
    std::string FAppDir; // ends in '/'
    std::string FProgramPath;
    bool FLoaded = false;
};

} // namespace kx
