// String routines on byte strings (one byte per character, positions counted from 1): word
// splitting, replacing, wild-card matching, scrambling of stored values and small conversions.
// None keeps state.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// A set of byte values, used as the delimiters of words and fields.
using TCharSet = std::bitset<256>;
// The set of the bytes of chars.
TCharSet MakeCharSet(const std::string& chars);
inline bool InSet(char c, const TCharSet& set) {
    return set.test(static_cast<unsigned char>(c));
}

// Every occurrence of search replaced, left to right; replaced text is never searched again.
std::string ReplaceStr(const std::string& text, const std::string& search, const std::string& replacement);

// Words are the maximal runs of characters that are not delimiters.
int WordCount(const std::string& text, const TCharSet& delimiters);
// 1-based position of word n's first character, 0 when there is no word n.
int WordPosition(int n, const std::string& text, const TCharSet& delimiters);
std::string ExtractWord(int n, const std::string& text, const TCharSet& delimiters);
std::string ExtractWordPos(int n, const std::string& text, const TCharSet& delimiters, int& position);
bool IsWordPresent(const std::string& word, const std::string& text, const TCharSet& delimiters);
// Field n, each single delimiter ending a field (empty fields count).
std::string ExtractDelimited(int n, const std::string& text, const TCharSet& delimiters);
// The characters from position up to the next delimiter; position moves past that delimiter.
std::string ExtractSubstr(const std::string& text, int& position, const TCharSet& delimiters);

// Wild-card match: '*' any run (also empty), '?' one character. The text after a mask's last star
// is compared with the end of the whole input.
bool IsWild(const std::string& input, const std::string& mask, bool ignoreCase);

// Scrambling of stored values: each byte XORed with the key (repeated) and written as two
// lower-case hexadecimal digits; XorDecode reverses it (a pair that is not hexadecimal gives a blank).
std::string XorEncode(const std::string& key, const std::string& text);
std::string XorDecode(const std::string& key, const std::string& text);
std::string XorString(const std::string& key, const std::string& text);

// True when every character of text is in the set (true for an empty text).
bool IsEmptyStr(const std::string& text, const TCharSet& set);
std::string DelChars(const std::string& text, char c);
std::string DelSpace(const std::string& text);
std::string DelBSpace(const std::string& text);
std::string DelESpace(const std::string& text);
std::string DelRSpace(const std::string& text);
// Every run of blanks collapsed to one blank.
std::string DelSpace1(const std::string& text);
std::string Tab2Space(const std::string& text, int count);
std::string MakeStr(char c, int count);
inline std::string MS(char c, int count) {
    return MakeStr(c, count);
}
// Position of the n-th (possibly overlapping) occurrence of sub, 0 when there are fewer.
int NPos(const std::string& sub, const std::string& text, int n);
// Padded on the left (AddChar) or right (AddCharR) with c up to length.
std::string AddChar(char c, const std::string& text, int length);
std::string AddCharR(char c, const std::string& text, int length);
// Padded with blanks: left-justified (LeftStr) or right-justified (RightStr).
std::string LeftStr(const std::string& text, int length);
std::string RightStr(const std::string& text, int length);
std::string CenterStr(const std::string& text, int length);
// Locale comparison of UTF-8 texts: -1, 0 or 1; CompText ignores case.
int CompStr(const std::string& a, const std::string& b);
int CompText(const std::string& a, const std::string& b);
std::string Copy2Symb(const std::string& text, char symbol);
// Returns Copy2Symb; text keeps the rest from the symbol on, leading blanks removed.
std::string Copy2SymbDel(std::string& text, char symbol);
std::string Copy2Space(const std::string& text);
std::string Copy2SpaceDel(std::string& text);
// Lower case with the first letter of every word upper-cased.
std::string AnsiProperCase(const std::string& text, const TCharSet& delimiters);
std::string QuotedString(const std::string& text, char quote);
std::string ExtractQuotedString(const std::string& text, char quote);
// "1234567" -> "1,234,567".
std::string Numb2USA(const std::string& digits);
std::string Dec2Hex(int value, int digits);
inline std::string D2H(int value, int digits) {
    return Dec2Hex(value, digits);
}
// Hexadecimal text to a number, 0 when it does not read.
int Hex2Dec(const std::string& text);
inline int H2D(const std::string& text) {
    return Hex2Dec(text);
}
std::string Dec2Numb(int value, int length, int base);
int Numb2Dec(const std::string& text, int base);
int RomanToInt(const std::string& text);
std::string IntToRoman(int value);
std::string IntToBin(int value, int digits, int group);

// Text in the OEM code page (CP437, the code page of the console and of DOS file names) and back
// to the program's text (UTF-8, legacy bytes read as Windows-1252). Every character stays one
// character; one that CP437 lacks becomes "?".
std::string StrToOem(const std::string& text);
std::string OemToAnsiStr(const std::string& text);

// The argument after a switch among the program's arguments (its name left out). An argument is
// the switch when its text after its first character equals the switch without regard to case,
// and, unless switchChars is empty, that first character is one of them and more follows it. Empty
// when no argument is the switch or it is the last one.
std::string GetCmdLineArg(const std::string& switchName, const TCharSet& switchChars);
// The same over the given arguments.
std::string GetCmdLineArg(const std::string& switchName, const TCharSet& switchChars,
                          const std::vector<std::string>& arguments);

} // namespace kx
