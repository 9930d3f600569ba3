// The characters of an HTML page: the character set it declares (a byte-order mark, a META element
// in either of its two forms, or an XML declaration near its start), and its bytes decoded into code
// points for the HTML reader.
#pragma once

#include <cstddef>
#include <string>

namespace kx {

// The set the page declares, as written ("utf-8", "ISO-8859-1", "UTF-16LE" for a byte-order mark);
// empty when the first RteHTMLCharsetScan bytes declare none.
std::string RteHTMLDeclaredCharset(const std::string& bytes);
constexpr std::size_t RteHTMLCharsetScan = 4096;

// The page up to its first NUL character, decoded: in its declared set through iconv (the labels
// "iso-8859-1", "latin1" and "us-ascii" as Windows-1252, as browsers read them; a set no converter
// knows as Windows-1252); without a declaration as UTF-8 where the bytes are UTF-8 and
// Windows-1252 elsewhere. A byte-order mark is not part of the text. consumed receives the bytes
// taken, the NUL included.
std::u32string RteHTMLDecode(const std::string& bytes, std::size_t& consumed);

} // namespace kx
