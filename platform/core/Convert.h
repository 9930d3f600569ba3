// Conversions between numbers and text and the small string helpers of the class library, with its
// rules and its error texts, so that values read from settings, profiles and file names behave as the
// rest of the program expects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Decimal with an optional sign, or hexadecimal with a "$", "0x" or "x" prefix after the sign.
// Leading blanks are skipped; anything else (trailing blanks too) is an error. Hexadecimal takes
// the full unsigned width and wraps ("$FFFFFFFF" is -1). Raises EConvertError
// "'%s' is not a valid integer value".
int StrToInt(const std::string& s);
int StrToIntDef(const std::string& s, int defaultValue);
int64_t StrToInt64(const std::string& s);
int64_t StrToInt64Def(const std::string& s, int64_t defaultValue);

std::string IntToStr(int value);
std::string IntToStr(int64_t value);
// Upper-case hexadecimal, zero-padded to at least `digits`; negative values in two's complement.
std::string IntToHex(int value, int digits);
std::string IntToHex(int64_t value, int digits);
// The value of a hexadecimal digit (either case); -1 for another character.
int HexDigitValue(char c);

// The decimal separator of the user's locale (the first character of the locale's decimal point).
char DecimalSeparator();

// Optional sign, digits with at most one decimal separator, optional exponent ("E" or "e", sign,
// digits); blanks around the number are allowed. Only the given separator marks the fraction.
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const std::string& s);
double StrToFloat(const std::string& s, char decimalSeparator);
double StrToFloatDef(const std::string& s, double defaultValue);
double StrToFloatDef(const std::string& s, double defaultValue, char decimalSeparator);
// At most 15 significant digits, without trailing zeros; scientific ("1.5E20", "1E-5") when the
// exponent is outside what fixed notation shows well.
std::string FloatToStr(double value);
std::string FloatToStr(double value, char decimalSeparator);

// ASCII letters only, as the class library's plain variants.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
// Every letter of the UTF-8 text.
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);

// Compares with ASCII letters folded to upper case; <0, 0 or >0.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);

// Remove characters <= ' ' (blanks and control characters) from both ends, the start or the end.
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

// Encloses in quote characters, doubling each quote inside.
std::string QuotedStr(const std::string& s);
std::string AnsiQuotedStr(const std::string& s, char quote);
// When `src` starts with `quote`, returns the quoted text with doubled quotes made single and moves
// `src` past the closing quote (to the end when there is none). Otherwise returns "" and leaves
// `src` as it is.
std::string AnsiExtractQuotedStr(std::string_view& src, char quote);

} // namespace kx
