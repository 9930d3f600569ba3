/*
 * String helpers for splitting text into words by delimiter sets, wildcard matching, padding and
 * trimming spaces, quoting, number bases and Roman numerals, and looking up command-line switches.
 * Positions passed in or returned are 1-based, with 0 for not found, while the scanning inside
 * uses 0-based std::string indices. A character set is a bitset indexed by the unsigned byte
 * value, tested through InSet. Case-insensitive and locale-aware comparisons go through QString
 * and read the bytes as UTF-8.
 */
#include "components/controls/StrUtils.h"

#include "platform/core/Convert.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace kx {

TCharSet MakeCharSet(const std::string& chars) {
    TCharSet set;
    // Indexed by the unsigned byte, so bytes above 127 land in 128..255 and not at negative
    // indices; duplicate characters are harmless.
    for (char c : chars)
        set.set(static_cast<unsigned char>(c));
    return set;
}

std::string ReplaceStr(const std::string& text, const std::string& search, const std::string& replacement) {
    // An empty search returns the text unchanged, which keeps the loop below from never advancing.
    if (search.empty())
        return text;
    std::string result;
    size_t from = 0;
    // Matches do not overlap: replacing "aa" in "aaa" with "b" gives "ba".
    for (size_t found = text.find(search); found != std::string::npos; found = text.find(search, from)) {
        result.append(text, from, found - from);
        result += replacement;
        from = found + search.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

namespace {

// 0-based index of the first character of word n, or npos.
size_t WordStart(int n, const std::string& text, const TCharSet& delimiters) {
    // Words are runs of non-delimiters, and leading or repeated delimiters are skipped. For
    // example, "  a,,b" with ' ' and ',' has word 2 at index 5.
    if (n < 1)
        return std::string::npos;
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && InSet(text[i], delimiters))
            ++i;
        if (i < text.size()) {
            if (++count == n)
                return i;
        }
        while (i < text.size() && !InSet(text[i], delimiters))
            ++i;
    }
    return std::string::npos;
}

} // namespace

int WordCount(const std::string& text, const TCharSet& delimiters) {
    // The same scan as WordStart without a target. Empty text, or text made only of delimiters,
    // gives 0.
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && InSet(text[i], delimiters))
            ++i;
        if (i < text.size())
            ++count;
        while (i < text.size() && !InSet(text[i], delimiters))
            ++i;
    }
    return count;
}

int WordPosition(int n, const std::string& text, const TCharSet& delimiters) {
    const size_t start = WordStart(n, text, delimiters);
    // Converts to 1-based, keeping 0 for n below 1 or beyond the word count.
    return start == std::string::npos ? 0 : static_cast<int>(start) + 1;
}

std::string ExtractWordPos(int n, const std::string& text, const TCharSet& delimiters, int& position) {
    const size_t start = WordStart(n, text, delimiters);
    if (start == std::string::npos) {
        position = 0;
        return {};
    }
    // The same 1-based position WordPosition would return, handed back with the word.
    position = static_cast<int>(start) + 1;
    size_t end = start;
    while (end < text.size() && !InSet(text[end], delimiters))
        ++end;
    return text.substr(start, end - start);
}

std::string ExtractWord(int n, const std::string& text, const TCharSet& delimiters) {
    int position = 0;
    return ExtractWordPos(n, text, delimiters, position);
}

// Compares whole words exactly and case-sensitively, extracting each word again from the start of
// the text.
bool IsWordPresent(const std::string& word, const std::string& text, const TCharSet& delimiters) {
    const int count = WordCount(text, delimiters);
    for (int i = 1; i <= count; ++i) {
        if (ExtractWord(i, text, delimiters) == word)
            return true;
    }
    return false;
}

// Unlike the word functions, every delimiter ends a field, so adjacent delimiters give empty
// fields. For example, in "a,,b" with ',' field 2 is empty and field 3 is "b".
std::string ExtractDelimited(int n, const std::string& text, const TCharSet& delimiters) {
    if (n < 1)
        return {};
    int field = 1;
    std::string result;
    for (char c : text) {
        if (InSet(c, delimiters)) {
            if (++field > n)
                break;
        } else if (field == n) {
            result += c;
        }
    }
    return result;
}

// Reads from a 1-based position up to the next delimiter and leaves position past it, so repeated
// calls walk the fields. For example, "ab,c" from 1 returns "ab" with position 4, then "c" with
// position 5.
std::string ExtractSubstr(const std::string& text, int& position, const TCharSet& delimiters) {
    const int length = static_cast<int>(text.size());
    if (position < 1)
        position = 1;
    std::string result;
    int i = position;
    while (i <= length && !InSet(text[size_t(i - 1)], delimiters))
        result += text[size_t(i++ - 1)];
    // Past the delimiter, or to the end + 1.
    position = i <= length ? i + 1 : length + 1;
    return result;
}

namespace {

// 1-based position of segment in text, '?' in the segment matching any character; 0 when absent.
size_t FindPart(const std::string& segment, const std::string& text) {
    // Without '?' a plain search is enough.
    if (segment.find('?') == std::string::npos) {
        const size_t pos = text.find(segment);
        return pos == std::string::npos ? 0 : pos + 1;
    }
    if (text.size() < segment.size())
        return 0;
    for (size_t start = 0; start + segment.size() <= text.size(); ++start) {
        size_t k = 0;
        while (k < segment.size() && (segment[k] == '?' || segment[k] == text[start + k]))
            ++k;
        if (k == segment.size())
            return start + 1;
    }
    return 0;
}

} // namespace

// '*' matches any run of characters, including none, and '?' matches any one character.
bool IsWild(const std::string& inputText, const std::string& maskText, bool ignoreCase) {
    if (maskText == inputText)
        return true;
    std::string mask = maskText;
    // Runs of stars collapse to one star: "a***b" becomes "a*b".
    for (size_t pos = mask.find("**"); pos != std::string::npos; pos = mask.find("**"))
        mask.erase(pos, 1);
    if (mask == "*")
        return true;
    std::string input = inputText;
    if (ignoreCase) {
        input = AnsiUpperCase(input);
        mask = AnsiUpperCase(mask);
    }
    // After the equal and star-only cases are handled, an empty mask or an empty input cannot
    // match.
    if (mask.empty() || input.empty())
        return false;

    size_t i = 0; // input cursor (0-based)
    size_t j = 0; // mask cursor
    bool result = true;
    while (i < input.size() && j < mask.size()) {
        if (input[i] == mask[j]) {
            ++i;
            ++j;
        } else if (mask[j] == '?') {
            ++i;
            ++j;
        } else if (mask[j] == '*') {
            // When another star follows, the segment between the stars is looked up in the rest of
            // the input. The earliest occurrence is taken, with no backtracking.
            const size_t nextStar = mask.find('*', j + 1);
            if (nextStar == std::string::npos) {
                const std::string segment = mask.substr(j + 1);
                if (segment.empty())
                    return result;
                // The tail after the last star is compared with the end of the whole input.
                if (input.size() < segment.size())
                    return false;
                // For example, mask "*.TXT" against "A.B.TXT" compares ".TXT" with the last four
                // characters.
                const size_t offset = input.size() - segment.size();
                for (size_t k = 0; k < segment.size(); ++k) {
                    if (segment[k] != '?' && segment[k] != input[offset + k])
                        return false;
                }
                return true;
            }
            const std::string segment = mask.substr(j + 1, nextStar - j - 1);
            j = nextStar;
            const size_t found = FindPart(segment, input.substr(i));
            if (found == 0)
                return false;
            i += found - 1 + segment.size();
        } else {
            return false;
        }
    }
    // Leftover input means the mask ran out first. A leftover mask is accepted whenever the mask's
    // last character is a star.
    if (i < input.size())
        return false;
    if (j < mask.size() && mask.back() != '*')
        return false;
    return result;
}

namespace {

char KeyByte(const std::string& key, size_t i) {
    // The key repeats cyclically over the text.
    return key.empty() ? char(0) : key[i % key.size()];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Each byte is combined with the key byte at the same position and written as two lowercase hex
// digits, so the output is twice the text's length.
std::string XorEncode(const std::string& key, const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i] ^ KeyByte(key, i));
        result += digits[b >> 4];
        result += digits[b & 0xF];
    }
    return result;
}

std::string XorDecode(const std::string& key, const std::string& text) {
    std::string result;
    // An odd trailing character is ignored, and a pair with a non-hex digit becomes a space before
    // it is combined with the key.
    const size_t pairs = text.size() / 2;
    result.reserve(pairs);
    for (size_t i = 0; i < pairs; ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        const char b = hi < 0 || lo < 0 ? ' ' : static_cast<char>(hi * 16 + lo);
        result += static_cast<char>(b ^ KeyByte(key, i));
    }
    return result;
}

std::string XorString(const std::string& key, const std::string& text) {
    // Keeps at most 255 bytes and returns raw bytes, not hex.
    std::string result = text.substr(0, 255);
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<char>(result[i] ^ KeyByte(key, i));
    return result;
}

// True for empty text, since it has no character outside the set.
bool IsEmptyStr(const std::string& text, const TCharSet& set) {
    for (char c : text) {
        if (!InSet(c, set))
            return false;
    }
    return true;
}

std::string DelChars(const std::string& text, char c) {
    std::string result;
    for (char ch : text) {
        if (ch != c)
            result += ch;
    }
    return result;
}

std::string DelSpace(const std::string& text) {
    return DelChars(text, ' ');
}

// Only the space character counts here and in DelESpace; tabs and other whitespace are kept.
std::string DelBSpace(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string DelESpace(const std::string& text) {
    const size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string DelRSpace(const std::string& text) {
    return DelBSpace(DelESpace(text));
}

// Collapses each run of spaces to a single space; single leading and trailing spaces stay.
std::string DelSpace1(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == ' ' && !result.empty() && result.back() == ' ')
            continue;
        result += c;
    }
    return result;
}

std::string Tab2Space(const std::string& text, int count) {
    return ReplaceStr(text, "\t", MakeStr(' ', count));
}

std::string MakeStr(char c, int count) {
    return count > 0 ? std::string(size_t(count), c) : std::string();
}

// The search resumes one byte after each hit, so occurrences may overlap: the second "aa" in "aaa"
// is at 2.
int NPos(const std::string& sub, const std::string& text, int n) {
    if (sub.empty() || n < 1)
        return 0;
    size_t from = 0;
    for (int found = 0;;) {
        const size_t pos = text.find(sub, from);
        if (pos == std::string::npos)
            return 0;
        if (++found == n)
            return static_cast<int>(pos) + 1;
        from = pos + 1;
    }
}

// Pads on the left up to length. Text already that long or longer is returned whole, never cut.
std::string AddChar(char c, const std::string& text, int length) {
    const int missing = length - static_cast<int>(text.size());
    return missing > 0 ? MakeStr(c, missing) + text : text;
}

std::string AddCharR(char c, const std::string& text, int length) {
    const int missing = length - static_cast<int>(text.size());
    return missing > 0 ? text + MakeStr(c, missing) : text;
}

std::string LeftStr(const std::string& text, int length) {
    return AddCharR(' ', text, length);
}

std::string RightStr(const std::string& text, int length) {
    return AddChar(' ', text, length);
}

std::string CenterStr(const std::string& text, int length) {
    const int size = static_cast<int>(text.size());
    if (size >= length)
        return text;
    // The left padding is length/2 - size/2 and the rest goes on the right. For example, "ab" in 7
    // gets 3 - 1 = 2 spaces before and 3 after.
    return AddCharR(' ', MakeStr(' ', length / 2 - size / 2) + text, length);
}

namespace {

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

int CompStr(const std::string& a, const std::string& b) {
    // A locale-aware comparison reduced to -1, 0 or 1.
    return Sign(QString::localeAwareCompare(QString::fromUtf8(a), QString::fromUtf8(b)));
}

int CompText(const std::string& a, const std::string& b) {
    return Sign(QString::localeAwareCompare(QString::fromUtf8(a).toCaseFolded(),
                                            QString::fromUtf8(b).toCaseFolded()));
}

std::string Copy2Symb(const std::string& text, char symbol) {
    const size_t pos = text.find(symbol);
    return pos == std::string::npos ? text : text.substr(0, pos);
}

// Removes the returned part from text together with the leading spaces of the rest; the symbol
// stays unless it is a space. For example, "ab:cd" with ':' returns "ab" and leaves ":cd".
std::string Copy2SymbDel(std::string& text, char symbol) {
    std::string result = Copy2Symb(text, symbol);
    text = DelBSpace(text.substr(result.size()));
    return result;
}

std::string Copy2Space(const std::string& text) {
    return Copy2Symb(text, ' ');
}

std::string Copy2SpaceDel(std::string& text) {
    return Copy2SymbDel(text, ' ');
}

std::string AnsiProperCase(const std::string& text, const TCharSet& delimiters) {
    // Works on code points so that letters outside ASCII change case too.
    QString s = QString::fromUtf8(text).toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // Only characters below 256 can be delimiters, tested by their code as a byte.
        const bool delimiter = c.unicode() < 256 && InSet(static_cast<char>(c.unicode()), delimiters);
        if (delimiter) {
            wordStart = true;
        } else if (wordStart) {
            s[i] = c.toUpper();
            wordStart = false;
        }
    }
    return s.toStdString();
}

// Doubles every quote inside, so it's with ' becomes 'it''s'.
std::string QuotedString(const std::string& text, char quote) {
    std::string result(1, quote);
    for (char c : text) {
        result += c;
        if (c == quote)
            result += c;
    }
    result += quote;
    return result;
}

// Reverses QuotedString: a doubled quote gives one quote, and a single quote ends the result,
// dropping the rest. Text that does not start with the quote is returned unchanged.
std::string ExtractQuotedString(const std::string& text, char quote) {
    if (text.empty() || text[0] != quote)
        return text;
    std::string result;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                result += quote;
                ++i;
                continue;
            }
            break;
        }
        result += text[i];
    }
    return result;
}

std::string Numb2USA(const std::string& digits) {
    std::string result;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes before each group of three counted from the right: "1234567" gives
        // "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            result += ',';
        result += digits[i];
    }
    return result;
}

std::string Dec2Hex(int value, int digits) {
    return IntToHex(value, digits);
}

int Hex2Dec(const std::string& text) {
    // Adds '$' unless it is already present, so StrToIntDef reads the text as hex; 0 is the
    // default passed for text it cannot convert.
    return StrToIntDef(text.find('$') == std::string::npos ? "$" + text : text, 0);
}

std::string Dec2Numb(int value, int length, int base) {
    if (base < 2 || base > 36)
        return {};
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // A negative value is converted as its 32-bit unsigned pattern. For example, 255 in base 16
    // with length 4 gives "00FF".
    auto n = static_cast<uint32_t>(value);
    std::string result;
    do {
        result.insert(result.begin(), digits[n % uint32_t(base)]);
        n /= uint32_t(base);
    } while (n != 0);
    return AddChar('0', result, length);
}

int Numb2Dec(const std::string& text, int base) {
    uint32_t result = 0;
    for (char c : UpperCase(text)) {
        const int code = static_cast<unsigned char>(c);
        // Codes up to 64 subtract 48, so '0'..'9' give 0..9; higher codes subtract 55, so 'A'
        // gives 10. For example, "FF" in base 16 gives 15*16+15 = 255, and the arithmetic wraps as
        // unsigned 32-bit.
        const int digit = code <= 64 ? code - 48 : code - 55;
        result = result * uint32_t(base) + uint32_t(digit);
    }
    return static_cast<int>(result);
}

namespace {

int RomanValue(char c) {
    switch (c) {
    case 'C':
    case 'c':
        return 100;
    case 'D':
    case 'd':
        return 500;
    case 'I':
    case 'i':
        return 1;
    case 'L':
    case 'l':
        return 50;
    case 'M':
    case 'm':
        return 1000;
    case 'V':
    case 'v':
        return 5;
    case 'X':
    case 'x':
        return 10;
    default:
        return 0;
    }
}

} // namespace

// Any character that is not a Roman digit makes the result 0. A pair whose second value is larger
// counts as the difference, so "XIV" is 10 + (5 - 1) = 14 and "-IX" is -9.
int RomanToInt(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    int result = 0;
    while (i < text.size()) {
        const int value = RomanValue(text[i]);
        if (value == 0)
            return 0;
        const int next = i + 1 < text.size() ? RomanValue(text[i + 1]) : 0;
        if (i + 1 < text.size() && next == 0)
            return 0;
        if (next > value) {
            result += next - value;
            i += 2;
        } else {
            result += value;
            ++i;
        }
    }
    return negative ? -result : result;
}

std::string IntToRoman(int value) {
    // Zero and negative values give an empty string.
    if (value <= 0)
        return {};
    static const struct {
        int value;
        const char* text;
    } table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                 {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    std::string result;
    // Greedy over the table, subtractive pairs included: 1994 gives M, CM, XC, IV, that is
    // "MCMXCIV".
    for (const auto& entry : table) {
        while (value >= entry.value) {
            result += entry.text;
            value -= entry.value;
        }
    }
    return result;
}

std::string IntToBin(int value, int digits, int group) {
    // Prints the low digits bits, clamped to 0..32, most significant first. With group >= 1 a
    // space comes before each bit whose rank is a multiple of group, so 5 with 8 digits and group
    // 4 gives " 0000 0101".
    const int count = digits < 0 ? 0 : digits > 32 ? 32 : digits;
    const auto bits = static_cast<uint32_t>(value);
    std::string result;
    for (int rank = count; rank >= 1; --rank) {
        if (group >= 1 && rank % group == 0)
            result += ' ';
        result += (bits >> (rank - 1)) & 1 ? '1' : '0';
    }
    return result;
}

std::string StrToOem(const std::string& text) {
    // The text goes through DecodeAnsi and is then converted into the CP437 code page.
    return FromUtf8(DecodeAnsi(text), "CP437");
}

std::string OemToAnsiStr(const std::string& text) {
    return ToUtf8(text, "CP437");
}

// Returns the argument after the first matching switch, or an empty string when the switch is
// absent or comes last. The first character is always dropped before the case-insensitive
// comparison, and with a non-empty switchChars that character must be one of them, followed by at
// least one more.
std::string GetCmdLineArg(const std::string& switchName, const TCharSet& switchChars,
                          const std::vector<std::string>& arguments) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg.empty())
            continue;
        if (switchChars.any() && (!InSet(arg[0], switchChars) || arg.size() < 2))
            continue;
        if (CompareTextIgnoreCase(std::string_view(arg).substr(1), switchName) == 0)
            return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    }
    return {};
}

std::string GetCmdLineArg(const std::string& switchName, const TCharSet& switchChars) {
    std::vector<std::string> arguments;
    if (QCoreApplication::instance() != nullptr) {
        const QStringList all = QCoreApplication::arguments();
        // Index 0, the program's own path, is left out.
        for (qsizetype i = 1; i < all.size(); ++i)
            arguments.push_back(all[i].toStdString());
    }
    return GetCmdLineArg(switchName, switchChars, arguments);
}

} // namespace kx
