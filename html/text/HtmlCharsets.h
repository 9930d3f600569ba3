// Character sets of HTML text: the charset names that FONT and META name, the font character sets
// and the code pages they stand for, the Japanese conversions to Shift-JIS, and the conversions of
// code-page bytes to UTF-16 and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Markers of the charset table that are no font character set: ISO 8859-2 and EUC-JP.
constexpr int CharsetIso8859_2 = 31;
constexpr int CharsetEucJp = 30;

// The code pages of the Windows conversion calls that are no real code page.
constexpr int CP_ACP = 0;   // the platform's 8-bit text: UTF-8, other bytes as Windows-1252
constexpr int CP_OEMCP = 1; // taken as CP_ACP
constexpr int CP_MACCP = 2; // Macintosh Roman
constexpr int CP_UTF8 = 65001;

// The first entry of the charset table whose name occurs in the lower-cased text gives its value
// (a font character set, or one of the two markers above); false when none occurs.
bool LookupCharsetName(std::string_view text, int& charset);

// The code page that belongs to a font character set; false when the set has none in the table.
bool CharsetToCodePage(int charset, int& codePage);

// ISO-2022-JP bytes to Shift-JIS bytes.
std::string Iso2022JpToShiftJis(std::string_view text);
// EUC-JP to Shift-JIS in place; the length stays the same.
void EucJpToShiftJisInPlace(std::string& text);
// True when the text holds the ISO-2022-JP switch to double-byte mode (ESC $ @ or ESC $ B).
bool HasJisEscape(std::string_view text);

// Bytes in a code page to UTF-16. Code pages CP_ACP, CP_OEMCP and 65001 read UTF-8 and take every
// byte that is not part of a valid sequence as Windows-1252.
std::u16string MultibyteToWideString(int codePage, std::string_view bytes);
// UTF-16 to the bytes of a code page; characters the code page lacks become '?'.
std::string WideStringToMultibyte(int codePage, std::u16string_view text);

// Byte length of the character that starts at `pos` (at least 1, never past the end); 0 at a 0 byte.
int CharByteLength(int codePage, std::string_view bytes, std::size_t pos);
// True for code pages whose characters take one or two bytes.
bool IsDoubleByteCodePage(int codePage);

} // namespace kx
