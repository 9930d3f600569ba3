/*
 * Gives caption lookups from a language file beside the program, with the built-in text as the
 * fallback. Section and key names are upper-cased and CRC-32 hashed, so a lookup compares the
 * checksum first and the text, ignoring case, only when the checksums agree. IndexedIniData::Parse
 * turns LF-ended text into a list of QLSection entries, each holding QLField entries.
 * LocaleInfo::Load builds the help and language file paths from the program's folder, its stem and
 * the language name, then parses the language file. Translate reads that data only while the last
 * Load succeeded.
 */
#include "server/LocaleInfo.h"

#include "platform/core/Files.h"
#include "server/DynString.h"

#include <QLocale>
#include <array>
#include <filesystem>
#include <strings.h>

namespace kx {

namespace {

// Table for the reflected CRC-32 polynomial 0xEDB88320, built at compile time; entry n is byte n
// after eight shift-and-xor steps.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}();

std::string UpperName(std::string_view name) {
    std::string upper(name);
    StrUpper(upper);
    return upper;
}

// The running program's path in the program's directory: the executable's name in ProgramDir().
std::string RunningProgramPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the fixed name "kestrelix" stands in for the executable's
    // name.
    return ProgramDir() + (ec ? std::string("kestrelix") : exe.filename().string());
}

} // namespace

// Starts from all ones and inverts at the end; each byte picks a table entry by the low byte of c
// xor the byte. "123456789" gives CBF43926.
uint32_t NameCRC32(std::string_view name) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : name)
        c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Equal prefixes sort the shorter text first: "ab" against "ABC" compares "ab" with "AB" as equal,
// then 2 < 3 gives -1.
int StrCompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    if (int r = ::strncasecmp(a.data(), b.data(), n); r != 0 && n > 0)
        return r;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void StrUpper(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// ---- QLField, QLSection ----

QLField::QLField(std::string_view name, std::string_view value) : FValue(value) {
    SetName(name);
}

// The name and its CRC are set together so the CRC test in Matches stays valid.
void QLField::SetName(std::string_view name) {
    FName = UpperName(name);
    FCrc = NameCRC32(FName);
}

// The caller must pass an upper-cased name and its NameCRC32, because FCrc hashes the upper-cased
// name; a lower-case argument fails the CRC test even though the text comparison ignores case.
bool QLField::Matches(std::string_view upperName, uint32_t crc) const {
    return crc == FCrc && StrCompareNoCase(FName, upperName) == 0;
}

QLSection::QLSection(std::string_view name) {
    SetName(name);
}

void QLSection::SetName(std::string_view name) {
    FName = UpperName(name);
    FCrc = NameCRC32(FName);
}

bool QLSection::Matches(std::string_view upperName, uint32_t crc) const {
    return crc == FCrc && StrCompareNoCase(FName, upperName) == 0;
}

void QLSection::AddField(std::string_view name, std::string_view value) {
    auto field = std::make_unique<QLField>(name, value);
    FFields.Append(field.get());
    field.release(); // owned by the list
}

// n counts matches from 0: with keys A, B, A and n = 1, the first A lowers n to 0 and the second A
// is returned. A negative n never matches.
QLField* QLSection::FindField(std::string_view upperName, uint32_t crc, int n) const {
    for (QLinkEntry* e = FFields.First(); e; e = e->NextEntry()) {
        auto* field = static_cast<QLField*>(e);
        if (field->Matches(upperName, crc) && n-- == 0)
            return field;
    }
    return nullptr;
}

const char* QLSection::GetValue(std::string_view name, int n) const {
    std::string upper = UpperName(name);
    const QLField* field = FindField(upper, NameCRC32(upper), n);
    // An empty value gives an empty C string, not nullptr.
    return field ? field->Value().c_str() : nullptr;
}

// ---- IndexedIniData ----

void IndexedIniData::Parse(std::string_view text) {
    // Clearing first makes a second Parse replace the sections instead of adding to them.
    Clear();
    const std::string s(text);
    const size_t size = s.size();
    QLSection* current = nullptr;
    size_t i = 0;
    while (i < size) {
        char c = s[i];
        if (c == '\n') {
            ++i;
        } else if (c == '[') {
            size_t close = s.find(']', i + 1);
            // Without a closing "]" the rest of the text is ignored.
            if (close == std::string::npos)
                break;
            auto section = std::make_unique<QLSection>(std::string_view(s).substr(i + 1, close - i - 1));
            current = section.get();
            FSections.Append(current);
            section.release(); // owned by the list
            // For "[Main]\nA=1", close is 5 and i becomes 7, on the "A".
            i = close + 2;     // the character after the "]" goes too
        } else if (current) {
            // The key runs to the next "=", across line ends: a line without "=" merges with
            // the next one into one key.
            size_t eq = s.find('=', i);
            // Without another "=" the rest of the text is ignored.
            if (eq == std::string::npos)
                break;
            // For "A=1\nB=2" at i = 0: eq is 1 and end is 3, giving key "A" and value "1". i then
            // stops on the LF, which the next pass skips.
            size_t end = s.find('\n', eq + 1);
            if (end == std::string::npos)
                end = size;
            current->AddField(std::string_view(s).substr(i, eq - i),
                              std::string_view(s).substr(eq + 1, end - eq - 1));
            i = end;
        } else {
            ++i; // text before the first section
        }
    }
}

// A later section with the same name is never found.
QLSection* IndexedIniData::FindSection(std::string_view name) const {
    std::string upper = UpperName(name);
    uint32_t crc = NameCRC32(upper);
    for (QLinkEntry* e = FSections.First(); e; e = e->NextEntry()) {
        auto* section = static_cast<QLSection*>(e);
        if (section->Matches(upper, crc))
            return section;
    }
    return nullptr;
}

const char* IndexedIniData::GetValue(std::string_view section, std::string_view key, int n) const {
    const QLSection* s = FindSection(section);
    return s ? s->GetValue(key, n) : nullptr;
}

// ---- LocaleInfo ----

LocaleInfo::LocaleInfo(const char* language, std::string programPath) : FProgramPath(std::move(programPath)) {
    if (FProgramPath.empty())
        FProgramPath = RunningProgramPath();
    // The qualified call runs this class's Load even when a subclass overrides it.
    LocaleInfo::Load(language);
}

LocaleInfo::~LocaleInfo() = default;

bool LocaleInfo::Load(const char* language) {
    FLanguageFile.clear();
    FHelpFile.clear();
    FAppDir.clear();
    std::string lang = language && *language ? std::string(language) : GetUserLanguage();

    std::filesystem::path program(FProgramPath);
    FAppDir = program.parent_path().string();
    if (FAppDir.empty() || FAppDir.back() != '/')
        FAppDir += '/';
    const std::string base = FAppDir + program.stem().string();

    // For program "/opt/kx/app" and "German", this tries "/opt/kx/app_German.hlp" and otherwise
    // uses "/opt/kx/app.hlp".
    FHelpFile = base + "_" + lang + ".hlp";
    if (!FileExists(FHelpFile))
        FHelpFile = base + ".hlp";

    FLanguageFile = base + "_" + lang + ".ini";
    DynString text;
    if (text.ReadFile(FLanguageFile) < 0) {
        // Earlier sections stay but are no longer consulted.
        FLanguageFile.clear();
        FLoaded = false;
    } else {
        // Parse splits only on LF, so line ends are normalized first.
        text.NormalizeLines();
        FData.Parse(std::string_view(text.Data(), static_cast<size_t>(text.Length())));
        FLoaded = true;
    }
    return FLoaded;
}

std::string LocaleInfo::Translate(std::string_view section, std::string_view key,
                                  std::string_view defaultText) const {
    // Only the first key of the name counts. A key that is present with an empty value returns "",
    // not the default.
    if (FLoaded)
        if (const char* value = FData.GetValue(section, key, 0))
            return value;
    return std::string(defaultText);
}

std::string LocaleInfo::LanguageName(const QLocale& locale) {
    QLocale::Language language = locale.language();
    if (language == QLocale::AnyLanguage)
        return {};
    if (language == QLocale::C) // the POSIX locale speaks English
        return "English";
    // AnyLanguage gives the empty name; other names are cut to 127 characters.
    return QLocale::languageToString(language).left(127).toStdString();
}

std::string LocaleInfo::GetUserLanguage() {
    return LanguageName(QLocale::system());
}

} // namespace kx
