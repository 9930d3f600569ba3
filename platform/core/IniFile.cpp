/*
 * Keeps an ini file in memory as a list of sections, each a list of raw lines, so that comments,
 * blank lines, header spelling and the line-break style survive a rewrite. Each read and write
 * first runs Load, which rereads the file only when its inode, size or modification time differ
 * from what was last read. Each call that alters the lines ends in Save, which writes every line
 * to a fresh temporary file and renames it over the original. FindSection and FindKey match names
 * without regard to case and return the first match, so later duplicate sections or keys are kept
 * in the file but never read.
 */
#include "platform/core/IniFile.h"

#include "platform/core/Files.h"
#include "platform/core/StringList.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs from both ends, so other whitespace such as a form feed stays part
// of names and values; an all-blank text gives an empty string.
std::string Trim(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b) {
    return CompareTextIgnoreCase(a, b) == 0;
}

// A line break inside a name or value would split the line and could forge sections or keys.
std::string OneLine(std::string s) {
    // Each CR and each LF becomes one space, so "a\r\nb" turns into "a  b" with two spaces.
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// Takes everything after the first '=', so a value may itself contain '='; callers pass only key
// lines, which always hold one. Quotes are dropped only when the first and last characters are the
// same quote: "x y" in double quotes gives x y, while a single quote paired with a double quote
// stays as written.
std::string ValueOf(const std::string& line) {
    std::string value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Val as the class library has it: optional blanks and sign, decimal or "$" hexadecimal, the
// whole text, 32 bits (hexadecimal up to $FFFFFFFF, which wraps as Windows does).
bool ParseInteger(const std::string& text, int& result) {
    // Blanks are allowed only before the sign: "-$10" reads as -16 and " 12" as 12, but "12 "
    // fails because the trailing blank is not a digit.
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Text that ends after the sign or prefix, or is empty, is not a number; this is how a missing
    // key falls back to the default in ReadInteger.
    if (i >= text.size())
        return false;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checked after each digit, so the 64-bit accumulator never overflows however long the
        // text is.
        if (value > 0xFFFFFFFFULL)
            return false;
    }
    // Hexadecimal keeps the 32 bits as they are: $FFFFFFFF gives -1, and a minus sign negates the
    // wrapped value, so -$1 also gives -1.
    if (hex) {
        const auto bits = static_cast<int32_t>(static_cast<uint32_t>(value));
        result = negative ? static_cast<int>(0U - static_cast<uint32_t>(bits)) : bits;
        return true;
    }
    if (negative ? value > 0x80000000ULL : value > 0x7FFFFFFFULL)
        return false;
    result = negative ? static_cast<int>(-static_cast<int64_t>(value)) : static_cast<int>(value);
    return true;
}

// The inode, size and modification time in seconds and nanoseconds identify one version of the
// file; a missing file gives four -1s, so two checks of a missing file compare equal.
bool StampOf(const std::string& fileName, int64_t stamp[4]) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        stamp[0] = stamp[1] = stamp[2] = stamp[3] = -1;
        return false;
    }
    stamp[0] = static_cast<int64_t>(st.st_ino);
    stamp[1] = static_cast<int64_t>(st.st_size);
    stamp[2] = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp[3] = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return true;
}

} // namespace

TIniFile::TIniFile(const std::string& fileName) : FFileName(fileName) {}

void TIniFile::Load() {
    int64_t stamp[4];
    const bool exists = StampOf(FFileName, stamp);
    if (FLoaded && std::equal(stamp, stamp + 4, FStamp))
        return;
    FSections.clear();
    // The leading section has no header and collects the lines before the first "[...]" line, so
    // leading comments have a place and are written back.
    FSections.push_back(TIniSection{});
    FLineBreak.assign(1, '\n'); // not = "\n": GCC 12 at -O3 warns falsely of overlapping copies
    std::string bytes;
    if (exists) {
        // An unreadable file reads as an empty one, as a missing file does.
        const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char block[65536];
            for (;;) {
                const ssize_t n = ::read(fd, block, sizeof block);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                bytes.append(block, static_cast<size_t>(n));
            }
            ::close(fd);
        }
    }
    // The style comes from the first break alone: a file whose first line ends in CR LF is
    // rewritten with CR LF throughout, any other file with LF.
    const size_t firstBreak = bytes.find_first_of("\r\n");
    if (firstBreak != std::string::npos && bytes.compare(firstBreak, 2, "\r\n") == 0)
        FLineBreak = "\r\n";
    // CR LF, a lone CR and a lone LF each end one line; a final line without a break is still
    // read, and Save adds a break after it.
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t start = i;
        while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
            ++i;
        TIniLine line;
        line.Text = bytes.substr(start, i - start);
        if (i < bytes.size() && bytes[i] == '\r')
            ++i;
        if (i < bytes.size() && bytes[i] == '\n')
            ++i;
        const std::string trimmed = Trim(line.Text);
        // A header is any line whose first non-blank character is '['; the name runs to the first
        // ']' or, without one, to the end, so "[ Main ] ;x" names Main while the whole line is
        // kept for rewriting.
        if (!trimmed.empty() && trimmed[0] == '[') {
            const size_t close = trimmed.find(']');
            TIniSection section;
            section.Name =
                Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            section.HasHeader = true;
            section.HeaderText = line.Text;
            FSections.push_back(std::move(section));
            continue;
        }
        // Lines starting with ';', lines without '=' and lines with nothing before '=' are kept as
        // plain text and are never found as keys.
        if (!trimmed.empty() && trimmed[0] != ';') {
            const size_t equals = trimmed.find('=');
            if (equals != std::string::npos) {
                line.Key = Trim(trimmed.substr(0, equals));
                line.IsKey = !line.Key.empty();
            }
        }
        // Lines go into the most recent section, so a repeated header starts a new section with
        // the same name instead of joining the earlier one.
        FSections.back().Lines.push_back(std::move(line));
    }
    // The stamp taken before reading is stored, so a change made while reading is noticed by the
    // next call.
    std::copy(stamp, stamp + 4, FStamp);
    FLoaded = true;
}

void TIniFile::Save() {
    std::string bytes;
    for (const TIniSection& section : FSections) {
        if (section.HasHeader)
            bytes += section.HeaderText + FLineBreak;
        for (const TIniLine& line : section.Lines)
            bytes += line.Text + FLineBreak;
    }
    // The new contents go to a fresh file beside the old one, which is then replaced in one step.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string base = ExtractFilePath(FFileName) + "." + ExtractFileName(FFileName) + ".kxtmp";
    std::string tempName;
    int fd = -1;
    // O_EXCL makes open fail when the name is taken; up to 100 random names are tried, and any
    // error other than an existing file stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = base + std::to_string(random() % 1000000000ULL);
        fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    bool ok = fd >= 0;
    if (ok) {
        struct stat st {};
        // The temporary file takes the permission bits of the file it replaces; a new file keeps
        // 0666 less the umask.
        if (::stat(FFileName.c_str(), &st) == 0)
            ::fchmod(fd, st.st_mode & 07777);
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A write of zero bytes counts as failure, which ends the loop instead of retrying
            // forever.
            ok = n > 0;
            if (ok)
                done += static_cast<size_t>(n);
        }
        // The data is synced before close and rename, so the renamed file is complete on disk;
        // rename runs only when every earlier step succeeded, and the temporary file is removed
        // otherwise.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(tempName.c_str(), FFileName.c_str()) == 0;
        if (!ok)
            ::unlink(tempName.c_str());
    }
    if (!ok) {
        FLoaded = false; // what is in memory is not what is on disk
        throw EIniFileException("Unable to write to " + FFileName);
    }
    // The stamp is taken from the renamed file, so the next Load sees this object's own write as
    // current and does not reread.
    StampOf(FFileName, FStamp);
}

TIniFile::TIniSection* TIniFile::FindSection(const std::string& section) {
    for (TIniSection& s : FSections)
        if (s.HasHeader && SameName(s.Name, section))
            return &s;
    return nullptr;
}

TIniFile::TIniLine* TIniFile::FindKey(TIniSection& section, const std::string& ident) {
    for (TIniLine& line : section.Lines)
        if (line.IsKey && SameName(line.Key, ident))
            return &line;
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& def) {
    Load();
    TIniSection* s = FindSection(section);
    TIniLine* line = s ? FindKey(*s, Trim(ident)) : nullptr;
    return line ? ValueOf(line->Text) : def;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    Load();
    const std::string name = Trim(OneLine(section));
    const std::string key = Trim(OneLine(ident));
    TIniSection* s = FindSection(name);
    // A missing section is appended at the end of the file, after one empty line when the last
    // line is not already blank.
    if (!s) {
        TIniSection& last = FSections.back();
        if (!last.Lines.empty() && !Trim(last.Lines.back().Text).empty())
            last.Lines.push_back(TIniLine{});
        TIniSection added;
        added.Name = name;
        added.HasHeader = true;
        added.HeaderText = "[" + name + "]";
        FSections.push_back(std::move(added));
        s = &FSections.back();
    }
    if (TIniLine* line = FindKey(*s, key)) {
        // An existing key keeps its spelling and position; the whole line is rewritten as
        // Key=value, dropping any blanks or quotes it had.
        line->Text = line->Key + "=" + OneLine(value);
    } else {
        // After the section's last line that is not blank, so that blank separators stay last.
        size_t at = s->Lines.size();
        // Example: lines a=1, b=2, blank, blank give at = 2, so the new key lands right after b=2.
        while (at > 0 && Trim(s->Lines[at - 1].Text).empty())
            --at;
        s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(at),
                        TIniLine{key + "=" + OneLine(value), key, true});
    }
    Save();
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) {
    int value = 0;
    // A missing key reads as an empty text, which ParseInteger rejects, so it gives def like any
    // non-numeric text.
    return ParseInteger(ReadString(section, ident, std::string()), value) ? value : def;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::ReadSection(const std::string& section, TStrings& strings) {
    Load();
    TStringsUpdate update(strings);
    strings.Clear();
    if (TIniSection* s = FindSection(section))
        for (const TIniLine& line : s->Lines)
            if (line.IsKey)
                strings.Add(line.Key);
}

void TIniFile::ReadSections(TStrings& strings) {
    Load();
    TStringsUpdate update(strings);
    strings.Clear();
    // Names already listed, compared without regard to case, so a section repeated in the file is
    // listed once with its first spelling.
    std::vector<std::string> seen;
    for (const TIniSection& s : FSections) {
        if (!s.HasHeader)
            continue;
        bool known = false;
        for (const std::string& name : seen)
            known = known || SameName(name, s.Name);
        if (!known) {
            seen.push_back(s.Name);
            strings.Add(s.Name);
        }
    }
}

void TIniFile::ReadSectionValues(const std::string& section, TStrings& strings) {
    Load();
    TStringsUpdate update(strings);
    strings.Clear();
    if (TIniSection* s = FindSection(section))
        for (const TIniLine& line : s->Lines)
            if (line.IsKey)
                strings.Add(line.Key + "=" + ValueOf(line.Text));
}

void TIniFile::EraseSection(const std::string& section) {
    Load();
    const auto count = FSections.size();
    // Removes every headed section with the name, duplicates included, and saves only when one was
    // removed.
    std::erase_if(FSections, [&](const TIniSection& s) { return s.HasHeader && SameName(s.Name, section); });
    if (FSections.size() != count)
        Save();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    Load();
    TIniSection* s = FindSection(section);
    if (!s)
        return;
    // Only the first matching key of the first matching section goes; nothing is saved when no key
    // matched.
    for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it)
        if (it->IsKey && SameName(it->Key, Trim(ident))) {
            s->Lines.erase(it);
            Save();
            return;
        }
}

bool TIniFile::SectionExists(const std::string& section) {
    Load();
    const TIniSection* s = FindSection(section);
    if (!s)
        return false;
    // A header alone is not enough; the first section of that name must hold a key line.
    for (const TIniLine& line : s->Lines)
        if (line.IsKey)
            return true;
    return false;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) {
    Load();
    TIniSection* s = FindSection(section);
    return s && FindKey(*s, Trim(ident));
}

} // namespace kx
