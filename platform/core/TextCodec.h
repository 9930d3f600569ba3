// Character sets of the text the program reads and writes. Linux text is UTF-8; "ANSI" text is read as
// UTF-8, and every byte that is not part of a valid UTF-8 sequence is taken as Windows-1252, so that
// legacy files print too. Declared character sets (HTML, mail) and Windows code pages (RTF) go through
// iconv; single-byte code pages are served from cached 256-entry tables.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// UTF-8 text from "ANSI" bytes: valid UTF-8 sequences are kept, every other byte is decoded as
// Windows-1252 (its five unassigned bytes 0x81 0x8D 0x8F 0x90 0x9D become U+0081 ...).
std::string DecodeAnsi(const std::string& bytes);
// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(const std::string& bytes);

// A text taken from a file or a document (a file name, a picture's name, a subject) as a log line
// or a window shows it: it can neither break the line nor send a terminal a command. Control
// characters become visible escapes: "\n", "\r" and "\t", any other below U+0020 and DEL as
// "\xHH", U+0080-U+009F as "\u00HH"; a byte that is not part of valid UTF-8 becomes "\xHH". All
// else, a backslash too, is kept as it is, so that escaping an escaped text changes nothing.
std::string EscapeControls(std::string_view bytes);

// Bytes that are not valid UTF-8 decode as in DecodeAnsi.
std::u32string Utf8ToUtf32(const std::string& text);
// Surrogates and values beyond U+10FFFF become U+FFFD.
std::string Utf32ToUtf8(const std::u32string& text);
std::u16string Utf8ToUtf16(const std::string& text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

// The canonical (iconv) name of a character set name or alias, compared without regard to case and
// punctuation ("ISO_8859-1", "latin1" and "iso8859-1" are one set). Names that no converter knows give
// "WINDOWS-1252".
std::string NormalizeCharsetName(const std::string& charset);

// Bytes in a character set to UTF-8. Bytes a multi-byte set cannot decode become U+FFFD; bytes a
// single-byte set leaves unassigned become the code point of the same number, as in DecodeAnsi.
std::string ToUtf8(const std::string& bytes, const std::string& charset);
// UTF-8 to bytes in a character set; characters the set cannot hold become '?', and `lossless`
// (when given) tells whether every character was kept.
std::string FromUtf8(const std::string& text, const std::string& charset, bool* lossless = nullptr);

// The character set name of a Windows code page (1252 -> "WINDOWS-1252", 65001 -> "UTF-8");
// "WINDOWS-1252" for code pages that have no known set.
std::string CodePageToCharsetName(int codePage);
// The code page of an RTF font character set number; 0 for the symbol set, 1252 for unknown numbers.
int RtfCharsetToCodePage(int fcharset);

// One byte in a code page. Code page 0 (symbol) gives U+F000 + byte for bytes from 0x20, as symbol
// fonts are addressed. In a multi-byte code page a lead byte gives 0: it needs the byte after it
// (decode such pairs with ToUtf8), and a byte that is no character there gives U+FFFD.
char32_t DecodeCodePageByte(int codePage, unsigned char byte);
// Appends the code page's bytes for one code point; false (and nothing appended) when the code page
// has no such character.
bool EncodeCodePageChar(int codePage, char32_t ch, std::string& out);

} // namespace kx
