/*
 * Helpers for reading and writing internet mail: tidying, folding and editing header lines and
 * their parameters, decoding and encoding header encoded words, quoted-printable, base64 and
 * uuencode conversion, file-name cleanup, and conversion between mail date strings and local
 * TDateTime values. DecodeLine7Bit routes each encoded word through DecodeLineBASE64,
 * DecodeLineUUCODE or DecodeQP and then converts runs of words to UTF-8; EncodeLine7Bit uses
 * EncodeQuotedPrintable in header mode. All base64 decoders share DecodeBase64To and one lazily
 * built value table. MailRandom serialises the single shared generator behind a mutex. The date
 * conversions depend on the process's local time zone through localtime_r and mktime.
 */
#include "mail/MailCodecs.h"

#include "platform/core/Convert.h"
#include "platform/core/Stream.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <random>

namespace kx {

namespace {

// Each name takes four bytes, three letters and a comma, so name k starts at offset k * 4;
// DateTimeToMailDate copies three bytes from there and MailDateToDateTime divides a found offset
// by four to get the month back.
const char DayNames[] = "Sun,Mon,Tue,Wed,Thu,Fri,Sat,";
const char MonthNames[] = "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec,";
// The standard base64 alphabet in value order: EncodeBASE64 indexes it with six-bit values and
// TBase64Table inverts it.
const char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string DecodeQP(std::string_view s, bool lowerHex);

// Only the 26 ASCII letters change; every other byte, including the bytes of UTF-8 characters,
// passes through unchanged, so the result does not depend on the locale.
char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = ToUpperAscii(c);
    return r;
}

// Reads a whole decimal number (with optional sign); 0 when the text is empty or not a number.
int ReadInt(std::string_view s) {
    // A text longer than eleven characters, more than a sign and the ten digits any int needs,
    // gives 0 without being converted.
    if (s.empty() || s.size() > 11)
        return 0;
    return StrToIntDef(std::string(s), 0);
}

// Values of base64 characters: 0-63, -2 for the pad mark, -1 outside the alphabet.
struct TBase64Table {
    // Indexed by the unsigned byte value, so bytes above 127 read -1 and never form a negative
    // index.
    signed char Value[256];
    TBase64Table() {
        for (int i = 0; i < 256; ++i)
            Value[i] = -1;
        for (int i = 0; i < 64; ++i)
            Value[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<signed char>(i);
        Value[static_cast<unsigned char>('=')] = -2;
    }
};

// A function-local static, so the table is built once, on first use, and the language makes that
// construction thread-safe.
const TBase64Table& Base64Values() {
    static const TBase64Table table;
    return table;
}

} // namespace

// Decodes base64 text into out and returns the number of bytes written. The caller supplies the
// room: at most three bytes are written per four characters read, which is why callers allocate
// size / 4 * 3 + 3. Characters outside the alphabet, line breaks included, are skipped. A pad mark
// ends only its own group, and characters after it start a new one; a final group of one to three
// characters writes nothing. Example: "TWE=" misses the fast path, its group is 19, 22, 4, -2, so
// bytes is 2 and decoded gives 77 and 97, "Ma".
size_t DecodeBase64To(std::string_view text, char* out) {
    const signed char* values = Base64Values().Value;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    char* const begin = out;
    int group[4] = {0, 0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (i < n) {
        // Whole groups of plain alphabet characters go straight through.
        if (count == 0 && i + 4 <= n) {
            int a = values[p[i]], b = values[p[i + 1]], c = values[p[i + 2]], d = values[p[i + 3]];
            // The -1 and -2 markers are negative, so the OR of the four values is non-negative
            // only when all four are alphabet characters.
            if ((a | b | c | d) >= 0) {
                uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
                *out++ = static_cast<char>(v >> 16);
                *out++ = static_cast<char>(v >> 8);
                *out++ = static_cast<char>(v);
                i += 4;
                continue;
            }
        }
        // Slow path, one character at a time, for groups split by skipped characters or holding a
        // pad mark.
        int v = values[p[i++]];
        if (v == -1)
            continue;
        group[count++] = v;
        if (count < 4)
            continue;
        count = 0;
        // A pad mark in the first or second place gives nothing, in the third one byte, in the fourth two.
        int bytes = (group[0] == -2 || group[1] == -2) ? 0 : group[2] == -2 ? 1 : group[3] == -2 ? 2 : 3;
        int g[4];
        // Pad marks count as zero bits so the arithmetic below stays in range; bytes decides how
        // much of the result is kept.
        for (int k = 0; k < 4; ++k)
            g[k] = group[k] < 0 ? 0 : group[k];
        unsigned char decoded[3] = {static_cast<unsigned char>(g[0] * 4 + g[1] / 16),
                                    static_cast<unsigned char>((g[1] % 16) * 16 + g[2] / 4),
                                    static_cast<unsigned char>((g[2] % 4) * 64 + g[3])};
        for (int k = 0; k < bytes; ++k)
            *out++ = static_cast<char>(decoded[k]);
    }
    return static_cast<size_t>(out - begin);
}

namespace {

// Value of a uuencode character, or -1 outside its table.
int UUValue(unsigned char c) {
    // Both the grave accent and the blank stand for 0; '!' to '_' give 1 to 63.
    if (c == '`' || c == ' ')
        return 0;
    if (c >= '!' && c <= '_')
        return c - 32;
    return -1;
}

// Seconds since the epoch of a value read as universal time.
bool ValueToUnix(TDateTime value, std::time_t& t) {
    // The day count is scaled to seconds and rounded to the nearest whole second; magnitudes of
    // 1e12 seconds or more are refused so the cast to time_t stays in range, and
    // MailDateToDateTime then falls back to the current offset.
    double secs = std::floor((value - 25569.0) * 86400.0 + 0.5);
    if (!(secs > -1e12 && secs < 1e12))
        return false;
    t = static_cast<std::time_t>(secs);
    return true;
}

// Offset of local time from universal time (in seconds) in effect at a universal instant.
long OffsetAtUniversal(std::time_t t) {
    // tm_gmtoff gives the offset, positive east of universal time, including any daylight saving
    // in force at t; if localtime_r fails the offset is taken as 0.
    struct tm tmv {};
    if (!localtime_r(&t, &tmv))
        return 0;
    return tmv.tm_gmtoff;
}

// Offset in effect at a local wall-clock value.
long OffsetAtLocal(TDateTime value) {
    // The wall-clock fields go through mktime with tm_isdst = -1, so the C library decides whether
    // daylight saving applies at that local time; a value whose date decodes to year 0, or that
    // mktime cannot place, uses the offset in effect now instead.
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    if (y == 0)
        return static_cast<long>(std::lround(GetTimeZoneBias() * 86400.0));
    struct tm tmv {};
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    tmv.tm_isdst = -1;
    if (mktime(&tmv) == static_cast<std::time_t>(-1))
        return static_cast<long>(std::lround(GetTimeZoneBias() * 86400.0));
    return tmv.tm_gmtoff;
}

std::mt19937& Generator() {
    // Seeded once, on first call, from the clock mixed with random_device; the generator itself
    // has no lock, so MailRandom is where access is serialised.
    static std::mt19937 gen(static_cast<unsigned>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count() ^ std::random_device{}()));
    return gen;
}

// digits is a minimum width: the value is written in upper-case hex without leading zeros and then
// padded, so 0xAB with 8 gives "000000AB", and a value needing more digits is never cut.
std::string HexUpper(uint32_t v, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    do {
        r.insert(r.begin(), hex[v & 15]);
        v >>= 4;
    } while (v != 0);
    while (static_cast<int>(r.size()) < digits)
        r.insert(r.begin(), '0');
    return r;
}

} // namespace

// Only the blank character is trimmed, on both sides; tabs and line breaks stay.
std::string TrimSpace(std::string_view s) {
    return TrimRightSpace(TrimLeftSpace(s));
}

std::string TrimLeftSpace(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRightSpace(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return std::string(s.substr(0, n));
}

// Fits the left-trimmed text to exactly width characters: a longer text keeps its last width
// characters, so "12345" with width 2 gives "45"; a shorter one is prefixed with pad until long
// enough, and a multi-character pad that overshoots is cut from the left. An empty pad means a
// blank and a negative width counts as 0. Example: "7", 2, "0" gives "07".
std::string PadL(std::string_view s, int width, std::string_view pad) {
    std::string r = TrimLeftSpace(s);
    if (width < 0)
        width = 0;
    if (static_cast<int>(r.size()) > width)
        return r.substr(r.size() - width);
    if (pad.empty())
        pad = " ";
    while (static_cast<int>(r.size()) < width)
        r.insert(0, pad);
    if (static_cast<int>(r.size()) > width)
        r.erase(0, r.size() - width);
    return r;
}

// Returns the index of the entry that is the occurrence-th (counting from 0) to start with text,
// comparing ASCII letters without regard to case, or -1 when there is no such entry or no list. An
// empty text matches every entry, so occurrence 2 then gives index 2.
int SearchStringList(const TStrings* list, std::string_view text, int occurrence) {
    if (!list)
        return -1;
    int found = 0;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string& entry = list->Get(i);
        if (entry.size() < text.size())
            continue;
        bool same = true;
        for (size_t k = 0; k < text.size() && same; ++k)
            same = ToLowerAscii(entry[k]) == ToLowerAscii(text[k]);
        if (same && found++ == occurrence)
            return i;
    }
    return -1;
}

// position is 1-based: the line starting there, with its CR LF, goes to line, and position moves
// to the 1-based start of the next line, or to -1 when the data is used up or position was out of
// range. Example: "ab\r\ncd" from 1 gives "ab\r\n" and position 5; from 5 it gives "cd" and -1.
void DataLine(std::string_view data, std::string& line, int64_t& position) {
    line.clear();
    if (position < 1 || position > static_cast<int64_t>(data.size())) {
        position = -1;
        return;
    }
    size_t start = static_cast<size_t>(position - 1);
    size_t end = data.find("\r\n", start);
    end = (end == std::string_view::npos) ? data.size() : end + 2;
    line.assign(data.substr(start, end - start));
    position = end >= data.size() ? -1 : static_cast<int64_t>(end) + 1;
}

// start is the 0-based offset of the line returned last, negative before the first call; the next
// line begins past the first CR LF at or after it, and its offset replaces start. The line is a
// view without its CR LF. Example: "ab\r\ncd" gives "ab" (start 0), then "cd" (start 4), then end
// is true with start at the buffer size.
void DataLinePChar(std::string_view buffer, int64_t& start, bool& end, std::string_view& line) {
    size_t from;
    if (start < 0) {
        from = 0;
    } else {
        // Past the previous line and its CR LF.
        size_t prevEnd = buffer.find("\r\n", static_cast<size_t>(start));
        from = prevEnd == std::string_view::npos ? buffer.size() : prevEnd + 2;
    }
    end = from >= buffer.size();
    if (end) {
        start = static_cast<int64_t>(buffer.size());
        line = {};
        return;
    }
    size_t stop = buffer.find("\r\n", from);
    if (stop == std::string_view::npos)
        stop = buffer.size();
    start = static_cast<int64_t>(from);
    line = buffer.substr(from, stop - from);
}

bool IsIPAddress(std::string_view s) {
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        std::string_view piece = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
        if (piece.empty())
            return false;
        for (char c : piece)
            if (c < '0' || c > '9')
                return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

namespace {

// A tail from the last dot up to this long is the name's extension, which a cut keeps.
constexpr size_t MaxExtensionBytes = 32;

// How many of the text's first bytes, at most limit, end on a whole UTF-8 character.
size_t Utf8Prefix(std::string_view s, size_t limit) {
    // Steps back from limit while s[n] is a continuation byte (10xxxxxx), so the cut falls before
    // the lead byte of a split character. Example: "a" followed by the two bytes of "é", limit 2:
    // s[2] is a continuation byte, n becomes 1, and only "a" is kept.
    if (s.size() <= limit)
        return s.size();
    size_t n = limit;
    // A character is at most four bytes: three continuation bytes are looked past at most.
    while (n > 0 && limit - n < 3 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

// Shortens a name to at most maxBytes bytes (at least 1), keeping its extension when the last dot
// is not the first byte and the tail from it is at most MaxExtensionBytes long and shorter than
// the limit; otherwise the whole name is cut as one stem. Example: "report-final.pdf" (16 bytes)
// with 10 keeps ".pdf" and cuts the stem to its first 6 bytes, giving "report.pdf".
std::string CutFileName(std::string_view name, size_t maxBytes) {
    maxBytes = std::max<size_t>(maxBytes, 1);
    if (name.size() <= maxBytes)
        return std::string(name);
    // Cut in the name, not in its extension, and between two characters.
    const size_t dot = name.rfind('.');
    const size_t extension = dot != std::string_view::npos && dot > 0 &&
                                     name.size() - dot <= MaxExtensionBytes && name.size() - dot < maxBytes
                                 ? name.size() - dot
                                 : 0;
    const std::string_view stem = name.substr(0, name.size() - extension);
    return std::string(stem.substr(0, Utf8Prefix(stem, maxBytes - extension))) +
           std::string(name.substr(name.size() - extension));
}

// Trimming and cutting come before the replacement loop, which swaps one byte for one, so the
// length stays within MaxFileNameBytes minus LockRoom. Control bytes, DEL and the listed
// punctuation become '_'; bytes above 127 stay, so UTF-8 characters survive.
std::string ValidFileName(std::string_view s) {
    std::string r = CutFileName(TrimSpace(s), MaxFileNameBytes - LockRoom);
    for (char& c : r) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 31 || u == 127 || c == ':' || c == '\\' || c == '/' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|' || c == '\'')
            c = '_';
    }
    // "." and ".." name folders, never a file.
    if (r == "." || r == "..")
        r.assign(r.size(), '_');
    return r;
}

// Rewrites a header line as "Label: value": the label, up to the first colon, gets an upper-case
// first letter and one after each hyphen and lower case elsewhere, with a closing "-ID:" kept as
// "-ID" ("message-id:" becomes "Message-ID:"). In the value, runs of blanks outside double quotes
// shrink to one and quoted parts are copied as they are. Both parts are trimmed and joined by one
// blank, so a line without a colon comes back as its label followed by a blank.
std::string NormalizeLabel(std::string_view line) {
    std::string label;
    size_t i = 0;
    bool colon = false;
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (c == ':') {
            label += c;
            colon = true;
            ++i;
            break;
        }
        // A letter is upper case at the start and after a hyphen; the next test adds the 'd' of
        // "-Id" when a colon follows at once.
        bool upper = label.empty() || label.back() == '-';
        if (!upper && (c == 'd' || c == 'D') && label.size() >= 2 && label[label.size() - 2] == '-' &&
            label.back() == 'I' && i + 1 < line.size() && line[i + 1] == ':')
            upper = true;
        label += upper ? ToUpperAscii(c) : ToLowerAscii(c);
    }
    std::string value;
    if (colon) {
        while (i < line.size()) {
            char c = line[i];
            if (c == '"') {
                size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos) {
                    // An unclosed quote: the rest of the value is kept as it stands.
                    value.append(line.substr(i));
                    break;
                }
                value.append(line.substr(i, close - i + 1));
                i = close + 1;
                continue;
            }
            // Blanks already at the end of the value are dropped before this one is added, so a
            // run of blanks leaves a single blank.
            if (c == ' ') {
                while (!value.empty() && value.back() == ' ')
                    value.pop_back();
            }
            value += c;
            ++i;
        }
    }
    return TrimSpace(label) + " " + TrimSpace(value);
}

namespace {

// Position of the first colon outside double quotes, or npos.
size_t FirstColon(std::string_view line) {
    // A double quote toggles the quoted state, so a colon inside a quoted string is passed over;
    // backslash escapes are not recognised here.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (!quoted && line[i] == ':')
            return i;
    }
    return std::string_view::npos;
}

// Position of the first semicolon outside double quotes at or after from, or the length.
size_t NextSemicolon(std::string_view line, size_t from) {
    bool quoted = false;
    for (size_t i = from; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (!quoted && line[i] == ';')
            return i;
    }
    return line.size();
}

std::string StripQuotePair(std::string r) {
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"')
        r = r.substr(1, r.size() - 2);
    return r;
}

// Where a parameter's value lies in a line that ends with ";": [begin, end), or npos.
struct TParamSpan {
    size_t Begin = std::string::npos;
    size_t End = std::string::npos;
};

} // namespace

// The value runs from the first unquoted colon to the first unquoted semicolon, trimmed and with
// one surrounding quote pair removed: "Content-Type: text/plain; charset=x" gives "text/plain". A
// line without a colon gives an empty string.
std::string LabelValue(std::string_view line) {
    size_t colon = FirstColon(line);
    if (colon == std::string_view::npos)
        return {};
    size_t end = NextSemicolon(line, colon + 1);
    return StripQuotePair(TrimSpace(line.substr(colon + 1, end - colon - 1)));
}

// Replaces that same span with one blank and the trimmed value, keeping label and parameters: the
// line above with "text/html" becomes "Content-Type: text/html; charset=x". A line without a colon
// comes back unchanged.
std::string WriteLabelValue(std::string_view line, std::string_view value) {
    size_t colon = FirstColon(line);
    if (colon == std::string_view::npos)
        return std::string(line);
    size_t end = NextSemicolon(line, colon + 1);
    return std::string(line.substr(0, colon + 1)) + " " + TrimSpace(value) + std::string(line.substr(end));
}

// Returns the value of the named parameter, matched without regard to case; an absent one gives an
// empty string. A semicolon is added so the last parameter is closed like the others. After the
// first unquoted colon, collected gathers a name until '='; when it matches, every following
// character, quotes included, goes to result until the next unquoted semicolon. Example:
// "Content-Type: text/plain; charset="utf-8"" with "Charset" collects the quoted "utf-8", which
// StripQuotePair turns into utf-8.
std::string LabelParamValue(std::string_view line, std::string_view param) {
    std::string s = TrimSpace(line);
    if (s.empty() || s.back() != ';')
        s += ';';
    std::string wanted = UpperAscii(TrimSpace(param));
    bool quoted = false, inValue = false, matching = false;
    std::string collected, result;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (!inValue) {
                if (c == ':') {
                    inValue = true;
                    collected.clear();
                }
                continue;
            }
            if (c == ';') {
                matching = false;
                collected.clear();
                continue;
            }
            if (c == '=') {
                matching = UpperAscii(TrimSpace(collected)) == wanted;
                collected.clear();
                continue;
            }
        } else if (!inValue) {
            // Quoted text in the label, before the colon, is skipped; quoted text inside the value
            // falls through and is collected.
            continue;
        }
        collected += c;
        if (matching)
            result += c;
    }
    return StripQuotePair(TrimSpace(result));
}

// Sets the named parameter, matched without regard to case: an existing one keeps its name and
// gets the trimmed value in place of everything up to its next unquoted semicolon; otherwise ";
// name=value" is appended. The value is not quoted here. The semicolon added for the scan is
// removed again in both branches, so "Content-Type: text/plain" with "charset" and "utf-8" gives
// "Content-Type: text/plain; charset=utf-8".
std::string WriteLabelParamValue(std::string_view line, std::string_view param, std::string_view value) {
    std::string s = TrimSpace(line);
    if (s.empty() || s.back() != ';')
        s += ';';
    std::string wanted = UpperAscii(TrimSpace(param));
    bool quoted = false, inValue = false;
    size_t nameStart = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (!inValue) {
            if (c == ':') {
                inValue = true;
                nameStart = i + 1;
            }
            continue;
        }
        if (c == ';') {
            nameStart = i + 1;
        } else if (c == '=') {
            if (UpperAscii(TrimSpace(std::string_view(s).substr(nameStart, i - nameStart))) == wanted) {
                size_t end = NextSemicolon(s, i + 1);
                std::string r = s.substr(0, i + 1) + TrimSpace(value) + s.substr(end);
                r.pop_back(); // the final ";"
                return r;
            }
            nameStart = i + 1;
        }
    }
    s.pop_back();
    return s + "; " + TrimSpace(param) + "=" + TrimSpace(value);
}

// Folds a header into lines of at most 72 characters where possible. Every line-end form (CR, LF,
// CR LF, LF CR) first becomes one CR LF and trailing line ends are dropped. A long line breaks at
// the last blank, comma or semicolon at or before position 72 that is outside quotes and not
// before bound; the continuation starts with CR LF and a tab, a blank at the break is dropped, a
// comma or semicolon stays on the first part. A line with no such place is kept whole. Every
// output line ends in CR LF; empty input gives an empty string.
std::string WrapHeader(std::string_view header) {
    // Line ends made CR LF throughout.
    std::string text;
    text.reserve(header.size() + 16);
    for (size_t i = 0; i < header.size(); ++i) {
        char c = header[i];
        if (c == '\r') {
            text += "\r\n";
            if (i + 1 < header.size() && header[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            text += "\r\n";
            if (i + 1 < header.size() && header[i + 1] == '\r')
                ++i;
        } else {
            text += c;
        }
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);

    std::string out;
    if (text.empty())
        return out;
    out.reserve(text.size() + text.size() / 32 + 2);
    size_t start = 0;
    while (start <= text.size()) {
        size_t stop = text.find("\r\n", start);
        if (stop == std::string::npos)
            stop = text.size();
        std::string_view line = std::string_view(text).substr(start, stop - start);
        while (true) {
            if (line.size() <= 72) {
                out.append(line);
                out += "\r\n";
                break;
            }
            // Lower bound of the break (1-based positions).
            size_t bound;
            // bound keeps the break out of the label: for "Subject: ..." the colon at index 7
            // gives 10, the first character of the value, so a label and its colon never stand
            // alone. An input line that already begins with a tab is not broken before position
            // 36.
            if (line[0] == '\t') {
                bound = 36;
            } else {
                size_t colon = line.find(": ");
                bound = colon == std::string_view::npos ? 2 : colon + 1 + 2;
            }
            size_t brk = 0;
            char quote = 0;
            // The scan runs from the end backwards, so a quote met first is a closing one and
            // everything back to its opening partner is skipped; no break falls inside a double-
            // or single-quoted stretch found this way.
            for (size_t pos = line.size(); pos >= bound && pos >= 1; --pos) {
                char c = line[pos - 1];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                    continue;
                }
                if (c == '"' || c == '\'') {
                    quote = c;
                    continue;
                }
                if (pos <= 72 && (c == ' ' || c == ',' || c == ';')) {
                    brk = pos;
                    break;
                }
            }
            if (brk == 0) {
                out.append(line);
                out += "\r\n";
                break;
            }
            char c = line[brk - 1];
            out.append(line.substr(0, c == ' ' ? brk - 1 : brk));
            out += "\r\n\t";
            line = line.substr(brk);
        }
        // Leaves after the last line; otherwise start moves past the CR LF that ended this one.
        if (stop >= text.size())
            break;
        start = stop + 2;
    }
    return out;
}

// Decodes the encoded words ("=?charset?X?text?=") of a header value to UTF-8. X is B for base64,
// U for uuencode, anything else Q, in which '_' means a blank; base64 and uuencode results are cut
// at their first NUL byte. Plain text around the words is kept, blanks between two words are
// dropped, and adjacent words in one character set (compared without regard to case) are converted
// as one run. Example: "=?ISO-8859-1?Q?Caf=E9?=" gives the bytes "Caf" and E9, converted from
// ISO-8859-1 to "Café". An empty charset keeps the bytes unconverted.
std::string DecodeLine7Bit(std::string_view text) {
    std::string s = TrimSpace(text);
    std::string out;
    // Decoded bytes of a run of adjacent words in one character set, converted together so that a
    // character split across two words stays whole.
    std::string runCharset, runBytes;
    auto flush = [&] {
        if (!runBytes.empty())
            out += runCharset.empty() ? runBytes : ToUtf8(runBytes, runCharset);
        runBytes.clear();
        runCharset.clear();
    };
    size_t done = 0;        // everything before this is in out (or in the run)
    bool afterWord = false; // the text at done directly follows an encoded word
    while (true) {
        size_t p = s.find("=?", done);
        if (p == std::string::npos)
            break;
        size_t q1 = s.find('?', p + 2);
        if (q1 == std::string::npos)
            break;
        size_t e = s.find("?=", q1 + 1);
        if (e == std::string::npos)
            break;
        // A Q-encoded text may begin with "=", which makes the first "?=" a false end.
        size_t next = s.find('?', e + 1);
        // In "=?utf-8?Q?=3D?=" the first "?=" found is the one after "Q", so e moves on to the
        // next '?' that is followed by '='.
        if (next != std::string::npos && next + 1 < s.size() && s[next + 1] == '=')
            e = next;
        if (!(p < q1 && q1 < e))
            break;
        std::string charset = s.substr(p + 2, q1 - p - 2);
        std::string_view inner = std::string_view(s).substr(q1 + 1, e - q1 - 1);
        char kind = 'Q';
        if (inner.size() >= 2 && inner[1] == '?') {
            char letter = ToUpperAscii(inner[0]);
            if (letter == 'B' || letter == 'U')
                kind = letter;
        }
        std::string_view data = inner.size() > 2 ? inner.substr(2) : std::string_view();
        std::string decoded;
        if (kind == 'B') {
            DecodeLineBASE64(data, decoded);
            decoded = decoded.substr(0, decoded.find('\0'));
        } else if (kind == 'U') {
            DecodeLineUUCODE(data, decoded);
            decoded = decoded.substr(0, decoded.find('\0'));
        } else {
            std::string q(data);
            for (char& c : q)
                if (c == '_')
                    c = ' ';
            decoded = DecodeQP(q, true);
        }
        // Blanks between two encoded words are not part of the text.
        std::string_view between = std::string_view(s).substr(done, p - done);
        bool onlyBlanks = between.find_first_not_of(" \t") == std::string_view::npos;
        // Text before the first word, and text between words that holds more than blanks, is
        // copied after the pending run is flushed, so the order stays.
        if (!(afterWord && onlyBlanks)) {
            flush();
            out.append(between);
        }
        // A language suffix ("utf-8*en") is not part of the set's name.
        charset = charset.substr(0, charset.find('*'));
        if (UpperAscii(charset) != UpperAscii(runCharset))
            flush();
        runCharset = charset;
        runBytes += decoded;
        done = e + 2;
        afterWord = true;
    }
    flush();
    out.append(std::string_view(s).substr(done));
    return out;
}

// Text of bytes 32 to 127 only comes back unchanged. Otherwise the UTF-8 text is converted to
// charset (utf-8 when empty); if that loses characters, the UTF-8 bytes are used and named
// instead. The bytes become one Q-encoded word, however long, with blanks written as "=20": "Café"
// with "iso-8859-1" gives "=?iso-8859-1?Q?Caf=E9?=".
std::string EncodeLine7Bit(std::string_view s, std::string_view charset) {
    bool plain = true;
    for (unsigned char c : s)
        if (c < 32 || c > 127)
            plain = false;
    if (plain)
        return std::string(s);
    std::string set(charset.empty() ? std::string_view("utf-8") : charset);
    bool lossless = false;
    std::string bytes = FromUtf8(std::string(s), set, &lossless);
    if (!lossless) {
        set = "utf-8";
        bytes.assign(s);
    }
    return "=?" + set + "?Q?" + EncodeQuotedPrintable(bytes, true) + "?=";
}

namespace {

// Quoted-printable decoding; lowerHex also takes lower-case digits (encoded words as some
// mailers write them).
std::string DecodeQP(std::string_view s, bool lowerHex) {
    // "=XY" with two hex digits becomes that byte; a soft line break, "=" before CR LF, LF CR, CR
    // or LF, is removed; any other "=" stays, except one at the very end, which is dropped. Input
    // is read from pending first and then from s, and avail, peek and consume treat the two as one
    // sequence.
    auto isHex = [lowerHex](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (lowerHex && c >= 'a' && c <= 'f');
    };
    auto hexValue = [](char c) { return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' : c - 'A') + 10; };
    std::string out;
    out.reserve(s.size());
    // Bytes written below this mark came from escapes and are never scanned again.
    size_t protectedEnd = 0;
    // Characters given back for a second look after a soft line break was removed.
    std::string pending;
    size_t i = 0;
    auto avail = [&] { return pending.size() + (s.size() - i); };
    auto peek = [&](size_t k) { return k < pending.size() ? pending[k] : s[i + k - pending.size()]; };
    auto consume = [&](size_t n) {
        size_t a = std::min(n, pending.size());
        pending.erase(0, a);
        i += n - a;
    };
    while (avail() > 0) {
        if (pending.empty()) {
            // Fast path: copy the literal run up to the next "=".
            size_t eq = s.find('=', i);
            size_t stop = eq == std::string_view::npos ? s.size() : eq;
            out.append(s.substr(i, stop - i));
            i = stop;
            if (i >= s.size())
                break;
        }
        char c = peek(0);
        if (c != '=') {
            out += c;
            consume(1);
            continue;
        }
        size_t left = avail();
        if (left == 1) { // a "=" at the very end is removed
            consume(1);
            continue;
        }
        if (left == 2) { // a "=" followed by one character stays
            out += '=';
            consume(1);
            continue;
        }
        char a = peek(1), b = peek(2);
        if (isHex(a) && isHex(b)) {
            out += static_cast<char>(hexValue(a) * 16 + hexValue(b));
            consume(3);
            // Decoded bytes are marked so they are never given back to pending: an escaped "="
            // must not start a new escape.
            protectedEnd = out.size();
            continue;
        }
        size_t brk = 0;
        if ((a == '\r' && b == '\n') || (a == '\n' && b == '\r'))
            brk = 3;
        else if (a == '\r' || a == '\n')
            brk = 2;
        if (brk == 0) {
            out += '=';
            consume(1);
            continue;
        }
        // After a soft break, up to brk bytes at the end of out that did not come from escapes go
        // back to pending to be scanned again. Example: "=4=\r\n1": "=4" is first copied as text;
        // after the break it returns to pending, and "=4" with the "1" that follows becomes byte
        // 0x41, "A".
        consume(brk);
        // Look again at the characters just before the break: an escape it split is joined now.
        size_t back = std::min(brk, out.size() - protectedEnd);
        pending.insert(0, out, out.size() - back, back);
        out.resize(out.size() - back);
    }
    return out;
}

} // namespace

// Body decoding: only upper-case hex digits form escapes, so "=3d" stays as text.
std::string DecodeQuotedPrintable(std::string_view s) {
    return DecodeQP(s, false);
}

// Escapes bytes above 127 and '=' as "=XY" with upper-case digits. Header mode also escapes every
// byte up to 32, blanks included, and '"', '_' and '?', so the result can sit inside an encoded
// word: "a b" gives "a=20b". Body mode lets line breaks through, escapes a blank or tab only
// before a line end or at the end of the text, and adds a soft break "=\r\n" once the column,
// counting an escape as three, reaches 72; a CR resets the column.
std::string EncodeQuotedPrintable(std::string_view s, bool headerMode) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() + s.size() / 8 + 8);
    int column = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool escape = c > 127 || c == '=';
        if (headerMode) {
            escape = escape || c <= 32 || c == '"' || c == '_' || c == '?';
        } else if (c == ' ' || c == '\t') {
            // Blanks at the end of a line would be lost in transport.
            escape = i + 1 == s.size() || s[i + 1] == '\r' || s[i + 1] == '\n';
        }
        if (escape) {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
            column += 3;
        } else {
            out += static_cast<char>(c);
            ++column;
        }
        if (c == '\r')
            column = 0;
        if (!headerMode && column >= 72) {
            out += "=\r\n";
            column = 0;
        }
    }
    return out;
}

// The first character gives the byte count n (0 to 63), and out always gets exactly n bytes:
// characters beyond them are decoded and dropped, missing ones leave zero bytes. A line of count
// 45 is read from at most 60 characters. Any character outside the table throws EMailError.
// Example: "#0V%T": '#' gives 3, and the values 16, 54, 5, 52 make the bits 01000011 01100001
// 01110100, "Cat".
int DecodeLineUUCODE(std::string_view line, std::string& out) {
    out.clear();
    if (line.empty())
        return 0;
    int n = UUValue(static_cast<unsigned char>(line[0]));
    if (n < 0)
        throw EMailError("UUCODE message format error");
    std::string_view chars = line.substr(1);
    if (n == 45 && chars.size() > 60)
        chars = chars.substr(0, 60);
    // The output is sized from the count, never from the characters present.
    out.assign(static_cast<size_t>(n), '\0');
    uint32_t acc = 0;
    int bits = 0;
    size_t pos = 0;
    for (unsigned char c : chars) {
        int v = UUValue(c);
        if (v < 0)
            throw EMailError("UUCODE message format error");
        // acc keeps shifting left and wraps, but only its lowest bits are read, so the wrap does
        // not change the bytes.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (pos < out.size())
                out[pos] = static_cast<char>((acc >> bits) & 0xFF);
            ++pos;
        }
    }
    return n;
}

// Splits the text at CR LF and writes the decoded bytes of every line with a non-zero count to the
// emptied stream. A line such as "begin ..." or "end" starts with a character outside the table
// and throws EMailError, so the text must hold only encoded lines; whenever the call returns, it
// returns true.
bool DecodeUUCODE(std::string_view text, TMemoryStream& stream) {
    stream.Clear();
    std::string bytes;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find("\r\n", start);
        if (stop == std::string_view::npos)
            stop = text.size();
        std::string_view line = text.substr(start, stop - start);
        if (!line.empty() && DecodeLineUUCODE(line, bytes) > 0)
            stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        start = stop + 2;
    }
    return true;
}

int DecodeLineBASE64(std::string_view line, std::string& out) {
    // Room for three bytes per four characters plus one group, as DecodeBase64To needs; the string
    // is then shrunk to the count written.
    out.assign(line.size() / 4 * 3 + 3, '\0');
    out.resize(DecodeBase64To(line, out.data()));
    return static_cast<int>(out.size());
}

std::string DecodeBASE64(std::string_view text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    out.resize(DecodeBase64To(text, out.data()));
    return out;
}

int64_t DecodeBASE64(std::string_view text, TMemoryStream& stream) {
    stream.Clear();
    // The stream is grown to the worst-case size, filled in place through Memory(), shrunk to the
    // bytes written and rewound, so the caller reads it from the start.
    stream.SetSize(static_cast<int64_t>(text.size() / 4 * 3 + 3));
    stream.SetSize(static_cast<int64_t>(DecodeBase64To(text, static_cast<char*>(stream.Memory()))));
    stream.SetPosition(0);
    return stream.Size();
}

std::string EncodeBASE64(std::string_view data) {
    std::string out;
    // Output lines are 76 characters, 19 groups from 57 input bytes, each ending in CR LF, the
    // last line included; empty input gives an empty string. The reserve counts four characters
    // per started group of three bytes plus a CR LF per line.
    out.reserve((data.size() + 2) / 3 * 4 + (data.size() / 57 + 1) * 2);
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size();
    int column = 0;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += Base64Alphabet[(v >> 18) & 63];
        out += Base64Alphabet[(v >> 12) & 63];
        out += Base64Alphabet[(v >> 6) & 63];
        out += Base64Alphabet[v & 63];
        column += 4;
        if (column == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    if (n - i == 2) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        out += Base64Alphabet[(v >> 18) & 63];
        out += Base64Alphabet[(v >> 12) & 63];
        out += Base64Alphabet[(v >> 6) & 63];
        out += '=';
        column += 4;
    } else if (n - i == 1) {
        uint32_t v = uint32_t(p[i]) << 16;
        out += Base64Alphabet[(v >> 18) & 63];
        out += Base64Alphabet[(v >> 12) & 63];
        out += "==";
        column += 4;
    }
    if (column > 0)
        out += "\r\n";
    return out;
}

int64_t EncodeBASE64(TStream& destination, TStream& source) {
    // Empties destination and reads source from its start, so earlier positions of either stream
    // play no part; returns the encoded size.
    destination.SetSize(0);
    destination.SetPosition(0);
    source.SetPosition(0);
    // Whole blocks of 40 output lines at a time.
    const int64_t block = 57 * 40 * 16;
    std::string buffer;
    while (true) {
        // The block size is a multiple of 57, so each full block ends on a complete 76-character
        // line with no padding, and the encoded blocks joined equal one encoding of the whole
        // source.
        buffer.resize(static_cast<size_t>(block));
        int64_t got = source.Read(buffer.data(), block);
        if (got <= 0)
            break;
        buffer.resize(static_cast<size_t>(got));
        destination.WriteString(EncodeBASE64(buffer));
        if (got < block)
            break;
    }
    return destination.Size();
}

uint32_t MailRandom() {
    // The mutex serialises every draw from the one shared generator, which Generator itself does
    // not lock.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<uint32_t>(Generator()());
}

std::string GenerateBoundary() {
    // "boundary" and eight upper-case hex digits of one 32-bit draw, such as "boundary0001F3A2".
    return "boundary" + HexUpper(MailRandom(), 8);
}

double GetTimeZoneBias() {
    // The current offset of local time from universal time as a fraction of a day, positive east:
    // an offset of +02:00 gives 7200 / 86400, about 0.0833.
    std::time_t now = std::time(nullptr);
    return static_cast<double>(OffsetAtUniversal(now)) / 86400.0;
}

// Reads a mail date into local time; 0 means the text could not be read. The text is split at
// blanks, slashes and colons into fields 0 to 7: day name, day, month, year, hour, minute, second
// and zone. A text starting with a digit has no day name and begins at field 1, and a blank after
// the minute jumps to the zone field when seconds are missing. Two-digit years 50 to 99 fall in
// the 1900s, 0 to 49 in the 2000s.
TDateTime MailDateToDateTime(std::string_view s) {
    if (s.empty())
        return 0;
    std::string fields[8];
    int field = (s[0] >= '0' && s[0] <= '9') ? 1 : 0;
    for (char c : s) {
        if (c == ' ' || c == '/' || c == ':') {
            if (field == 5 && c == ' ')
                field = 7;
            else
                ++field;
            if (field > 7)
                break;
            continue;
        }
        fields[field] += c;
    }
    int day = ReadInt(fields[1]);
    int month;
    if (!fields[2].empty() && !(fields[2][0] >= '0' && fields[2][0] <= '9')) {
        // Each name takes four bytes of MonthNames, so the offset of a found name divided by four,
        // plus one, is its month: "Mar" at offset 8 gives position 9 and month 3.
        size_t pos = std::string_view(MonthNames).find(fields[2]);
        int position = pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
        month = (position - 1) / 4 + 1;
    } else {
        month = ReadInt(fields[2]);
    }
    int year = ReadInt(fields[3]);
    if (year >= 0 && year < 100)
        year += year >= 50 ? 1900 : 2000;
    if (month == 0 || year == 0)
        return 0;
    double zone = 0;
    std::string z = TrimSpace(fields[7]);
    // Only a five-character "+hhmm" or "-hhmm" zone is read; "GMT", zone names or no zone leave
    // the value as universal time. "+0130" gives 1/24 + 30/1440 = 0.0625 of a day, subtracted
    // below.
    if (fields[7] != "GMT" && z.size() == 5) {
        int sign = z[0] == '+' ? 1 : (z[0] == '-' ? -1 : 0);
        int zh = ReadInt(z.substr(1, 2));
        int zm = ReadInt(z.substr(3, 2));
        // Zone hours above 23 or minutes above 59 make the whole date unreadable.
        if (zh < 0 || zh > 23 || zm < 0 || zm > 59)
            return 0;
        zone = sign * (zh / 24.0 + zm / 1440.0);
    }
    TDateTime value;
    try {
        // EncodeDate rejects impossible day, month and year combinations with EConvertError, which
        // becomes the result 0.
        value = EncodeDate(year, month, day);
    } catch (const EConvertError&) {
        return 0;
    }
    // Hour, minute and second are added as fractions of a day; missing or unreadable fields count
    // as 0.
    value += ReadInt(fields[4]) / 24.0 + ReadInt(fields[5]) / 1440.0 + ReadInt(fields[6]) / 86400.0;
    value -= zone;
    // Universal time to local time, with the offset in effect at that instant.
    std::time_t t;
    // The universal value is shifted by the local offset in effect at that instant, so a summer
    // date gets the summer offset even when read in winter; a value outside the ValueToUnix range
    // uses the current offset.
    long offset = ValueToUnix(value, t) ? OffsetAtUniversal(t) : std::lround(GetTimeZoneBias() * 86400.0);
    return value + static_cast<double>(offset) / 86400.0;
}

// Writes "Day, DD Mon YYYY hh:mm:ss zone" for a local value; a value outside the calendar is
// replaced by 0 first, and milliseconds are dropped. DayOfWeek's value 1 selects "Sun", the first
// name, through (dow - 1) * 4. The zone is the local offset at that wall-clock time in minutes: 0
// gives "GMT", and -16200 seconds gives -270 minutes, written "-0430".
std::string DateTimeToMailDate(TDateTime value) {
    int y, mo, d, h, mi, sec, ms;
    DecodeDate(value, y, mo, d);
    if (y == 0) { // outside the calendar
        value = 0;
        DecodeDate(value, y, mo, d);
    }
    DecodeTime(value, h, mi, sec, ms);
    int dow = DayOfWeek(value);
    std::string r(DayNames + (dow - 1) * 4, 3);
    r += ", " + PadL(std::to_string(d), 2, "0") + " ";
    r.append(MonthNames + (mo - 1) * 4, 3);
    r += " " + PadL(std::to_string(y), 4, "0") + " ";
    r += PadL(std::to_string(h), 2, "0") + ":" + PadL(std::to_string(mi), 2, "0") + ":" +
         PadL(std::to_string(sec), 2, "0") + " ";
    long offset = OffsetAtLocal(value) / 60;
    if (offset == 0) {
        r += "GMT";
    } else {
        r += offset > 0 ? "+" : "-";
        long a = offset < 0 ? -offset : offset;
        r += PadL(std::to_string(a / 60), 2, "0") + PadL(std::to_string(a % 60), 2, "0");
    }
    return r;
}

} // namespace kx
