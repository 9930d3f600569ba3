/*
 * Converts between numbers and text with hand-written parsers and formatters, and supplies ASCII
 * case folding, trimming and quoting helpers. Integer text goes through ParseInteger, and float
 * text through ParseFloat, which rebuilds the number in "C" form for std::from_chars; the throwing
 * and Def variants differ only in what they do on failure. Only DecimalSeparator consults the
 * system locale, and the float routines also take the separator as an argument so callers can fix
 * it.
 */
#include "platform/core/Convert.h"

#include "platform/core/Exception.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kx {

namespace {

// Parses an integer of `bits` width (32 or 64). Decimal values must lie in the signed range;
// hexadecimal values may use the whole unsigned range and wrap into the signed type.
bool ParseInteger(const std::string& s, int bits, int64_t& result) {
    // Only spaces are skipped; a tab, or a blank after the sign or after the digits, makes the
    // text invalid.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // An empty string, or a sign or prefix with no digits after it, is invalid.
    if (i >= s.size()) {
        return false;
    }
    const uint64_t unsignedLimit = bits == 64 ? UINT64_MAX : 0xFFFFFFFFull;
    const uint64_t signedLimit = bits == 64 ? uint64_t(INT64_MAX) : uint64_t(INT32_MAX);
    // A negative decimal is allowed one more in magnitude, so "-2147483648" fits 32 bits while
    // "2147483648" does not; hexadecimal takes the whole unsigned width.
    const uint64_t limit = hex ? unsignedLimit : signedLimit + (negative ? 1 : 0);
    const unsigned base = hex ? 16 : 10;
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = unsigned(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = unsigned(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = unsigned(c - 'A' + 10);
        } else {
            return false;
        }
        // A digit that would push value past limit is rejected before multiplying, so the 64-bit
        // accumulator never wraps. With limit 2147483647 and value 214748364, digit 7 passes and
        // digit 8 fails.
        if (value > (limit - digit) / base) {
            return false;
        }
        value = value * base + digit;
    }
    // Negation is done in unsigned two's complement, and the cast below keeps the low 32 bits for
    // int, so "$FFFFFFFF" and "-$1" both give -1.
    if (negative) {
        value = ~value + 1;
    }
    result = bits == 64 ? int64_t(value) : int64_t(int32_t(uint32_t(value)));
    return true;
}

[[noreturn]] void InvalidInteger(const std::string& s) {
    throw EConvertError("'" + s + "' is not a valid integer value");
}

// Position of the first significant digit of a "C" number relative to the decimal point
// (1 for "1.5", 0 for "0.5", -1 for "0.05"), exponent included.
long DecimalMagnitude(const std::string& text) {
    const size_t e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const long exponent = e == std::string::npos ? 0 : std::strtol(text.c_str() + e + 1, nullptr, 10);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    if (first == std::string::npos) {
        return 0;
    }
    const long position = first < point ? long(point - first) : -long(first - point - 1);
    return position + exponent;
}

// Trailing spaces are cut as well. Digits and at most one separator are copied, with the separator
// turned into '.', so "1,5" with ',' becomes "1.5"; a second separator ends the digit run and
// fails the check that all text was used.
bool ParseFloat(const std::string& s, char separator, double& result) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && s[begin] == ' ') {
        ++begin;
    }
    while (end > begin && s[end - 1] == ' ') {
        --end;
    }
    // Rebuild the number in the "C" form that from_chars reads, checking the shape on the way.
    std::string text;
    size_t i = begin;
    bool negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int digits = 0;
    bool fraction = false;
    for (; i < end; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            text += c;
            ++digits;
        } else if (c == separator && !fraction) {
            text += '.';
            fraction = true;
        } else {
            break;
        }
    }
    // One digit anywhere suffices, so with ',' as separator ",5" reads as 0.5 and "5," as 5, while
    // a lone separator is rejected.
    if (digits == 0) {
        return false;
    }
    if (i < end && (s[i] == 'e' || s[i] == 'E')) {
        text += 'e';
        ++i;
        if (i < end && (s[i] == '+' || s[i] == '-')) {
            text += s[i];
            ++i;
        }
        int exponentDigits = 0;
        for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i) {
            text += s[i];
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    if (i != end) {
        return false;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        if (ec != std::errc::result_out_of_range) {
            return false;
        }
        // Out of range: a value too large to hold is an error, one too small is zero. The decimal
        // magnitude tells which.
        if (DecimalMagnitude(text) > 0) {
            return false;
        }
        value = 0;
    }
    // from_chars only ever sees the unsigned text, so the sign is applied here.
    result = negative ? -value : value;
    return true;
}

[[noreturn]] void InvalidFloat(const std::string& s) {
    throw EConvertError("'" + s + "' is not a valid floating point value");
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool IsTrimmed(char c) {
    // The unsigned cast keeps bytes of UTF-8 sequences (0x80 and above) from counting as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

int StrToInt(const std::string& s) {
    int64_t value = 0;
    if (!ParseInteger(s, 32, value)) {
        InvalidInteger(s);
    }
    return int(value);
}

int StrToIntDef(const std::string& s, int defaultValue) {
    int64_t value = 0;
    return ParseInteger(s, 32, value) ? int(value) : defaultValue;
}

int64_t StrToInt64(const std::string& s) {
    int64_t value = 0;
    if (!ParseInteger(s, 64, value)) {
        InvalidInteger(s);
    }
    return value;
}

int64_t StrToInt64Def(const std::string& s, int64_t defaultValue) {
    int64_t value = 0;
    return ParseInteger(s, 64, value) ? value : defaultValue;
}

std::string IntToStr(int value) {
    return std::to_string(value);
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

namespace {

// At least one digit is produced, so 0 gives "0". The padding width is capped at 16, and a width
// below the digit count never cuts digits.
std::string HexDigits(uint64_t value, int digits) {
    static const char table[] = "0123456789ABCDEF";
    std::string result;
    do {
        result.insert(result.begin(), table[value & 15]);
        value >>= 4;
    } while (value != 0);
    if (digits > 16) {
        digits = 16;
    }
    if (int(result.size()) < digits) {
        result.insert(0, size_t(digits) - result.size(), '0');
    }
    return result;
}

} // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The cast to uint32_t prints negative ints in 32 bits: -1 gives "FFFFFFFF", not sixteen F's.
std::string IntToHex(int value, int digits) {
    return HexDigits(uint32_t(value), digits);
}

std::string IntToHex(int64_t value, int digits) {
    return HexDigits(uint64_t(value), digits);
}

// Falls back to '.' when the locale's decimal point is empty or not ASCII, because the parsers
// work on single bytes.
char DecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.isEmpty() || point.at(0).unicode() >= 0x80) {
        return '.';
    }
    return char(point.at(0).unicode());
}

double StrToFloat(const std::string& s) {
    return StrToFloat(s, DecimalSeparator());
}

double StrToFloat(const std::string& s, char decimalSeparator) {
    double value = 0;
    if (!ParseFloat(s, decimalSeparator, value)) {
        InvalidFloat(s);
    }
    return value;
}

double StrToFloatDef(const std::string& s, double defaultValue) {
    return StrToFloatDef(s, defaultValue, DecimalSeparator());
}

double StrToFloatDef(const std::string& s, double defaultValue, char decimalSeparator) {
    double value = 0;
    return ParseFloat(s, decimalSeparator, value) ? value : defaultValue;
}

std::string FloatToStr(double value) {
    return FloatToStr(value, DecimalSeparator());
}

std::string FloatToStr(double value, char decimalSeparator) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (value == 0) {
        return "0";
    }
    // 15 significant digits: d.dddddddddddddde+XXX
    char buffer[64];
    // "%.14e" gives one digit before the point and fourteen after, 15 significant digits rounded
    // by the C library; the loop drops the point and keeps them as one digit string.
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string mantissa;
    const char* p = buffer;
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            mantissa += *p;
        }
    }
    const int exponent = std::atoi(p + 1); // value = d.ddd * 10^exponent
    while (mantissa.size() > 1 && mantissa.back() == '0') {
        mantissa.pop_back();
    }
    std::string result = value < 0 ? "-" : "";
    // Worked cases: 1234.5 gives mantissa "12345", exponent 3, pointPos 4, hence "1234",
    // separator, "5"; 100 gives "1" plus two zeros; 0.0001 gives pointPos -3 and "0.0001"; 0.00001
    // gives pointPos -4 and "1E-5"; 1e20 gives pointPos 21 and "1E20".
    const int pointPos = exponent + 1; // digits before the decimal point
    if (pointPos > 15 || pointPos < -3) {
        result += mantissa[0];
        if (mantissa.size() > 1) {
            result += decimalSeparator;
            result.append(mantissa, 1);
        }
        result += 'E';
        result += std::to_string(exponent);
    } else if (pointPos <= 0) {
        result += '0';
        result += decimalSeparator;
        result.append(size_t(-pointPos), '0');
        result += mantissa;
    } else if (size_t(pointPos) >= mantissa.size()) {
        result += mantissa;
        result.append(size_t(pointPos) - mantissa.size(), '0');
    } else {
        result.append(mantissa, 0, size_t(pointPos));
        result += decimalSeparator;
        result.append(mantissa, size_t(pointPos));
    }
    return result;
}

std::string UpperCase(const std::string& s) {
    std::string result = s;
    for (char& c : result) {
        c = UpperAscii(c);
    }
    return result;
}

std::string LowerCase(const std::string& s) {
    std::string result = s;
    for (char& c : result) {
        c = LowerAscii(c);
    }
    return result;
}

// Round-trips through QString, so letters outside ASCII are mapped too, and the result may differ
// in byte length from the input.
std::string AnsiUpperCase(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toUpper().toStdString();
}

std::string AnsiLowerCase(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().toStdString();
}

// Returns the difference of the first differing upper-cased bytes, otherwise compares lengths:
// "abc" against "ABD" gives 'C' - 'D' = -1, and "ab" against "abc" gives -1.
int CompareText(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = static_cast<unsigned char>(UpperAscii(a[i]));
        const int cb = static_cast<unsigned char>(UpperAscii(b[i]));
        if (ca != cb) {
            return ca - cb;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string Trim(const std::string& s) {
    return TrimLeft(TrimRight(s));
}

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i])) {
        ++i;
    }
    return s.substr(i);
}

std::string TrimRight(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1])) {
        --n;
    }
    return s.substr(0, n);
}

std::string QuotedStr(const std::string& s) {
    return AnsiQuotedStr(s, '\'');
}

// E.g. it's with quote '\'' becomes 'it''s'.
std::string AnsiQuotedStr(const std::string& s, char quote) {
    std::string result;
    result.reserve(s.size() + 2);
    result += quote;
    for (char c : s) {
        result += c;
        if (c == quote) {
            result += quote;
        }
    }
    result += quote;
    return result;
}

// E.g. src 'it''s' rest yields it's and leaves " rest" in src; without a closing quote everything
// after the opening quote is returned and src becomes empty.
std::string AnsiExtractQuotedStr(std::string_view& src, char quote) {
    if (src.empty() || src.front() != quote) {
        return {};
    }
    std::string result;
    size_t i = 1;
    while (i < src.size()) {
        if (src[i] == quote) {
            if (i + 1 < src.size() && src[i + 1] == quote) {
                result += quote;
                i += 2;
                continue;
            }
            ++i; // past the closing quote
            src.remove_prefix(i);
            return result;
        }
        result += src[i];
        ++i;
    }
    src.remove_prefix(src.size());
    return result;
}

} // namespace kx
