// Free routines of the document store for readers, writers and objects: a small converter that
// strips RTF markup from a string without building a document, the OLE 1.0 object header found in
// RTF object data, hexadecimal encoding and decoding of byte buffers, and the attribute-array
// helpers used for moves of characters.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kx {

class TStream;

// The OLE 1.0 embedded-object header with empty topic and item names, followed by the size of the
// native data. Stream form, little-endian: Version, Format, ClassNameLen (including the NUL), the
// class name and a NUL, TopicLen, ItemLen, DataSize.
struct TRteRTFOLEHeader {
    std::uint32_t Version = 0;
    std::uint32_t Format = 0;
    std::uint32_t ClassNameLen = 0;
    std::string ClassName;
    std::uint32_t TopicLen = 0;
    std::uint32_t ItemLen = 0;
    std::uint32_t DataSize = 0;
};

// true for the digits and the letters A-F and a-f; the value of such a digit (0-15).
extern const std::array<bool, 256> FRteT_IsHexChar;
extern const std::array<std::uint8_t, 256> FRteT_HexCharValue;

// The plain text of an RTF text, as UTF-8. Control words follow the RTF rule (letters, an optional
// signed number, one blank that only delimits). Left out: the font, colour, style and list tables,
// the document information, pictures, footnotes, headers, footers, field instructions (a field's
// result stays), bookmarks, groups that start with "\*", and hidden text ("\v" up to "\v0",
// "\pard" or "\plain"). "\par" gives CR LF, "\line" LF, "\tab" a tab; the cells of a table row
// are separated by tabs and the row ends with CR LF. "\'xx" bytes are decoded with the code page
// of the current font's character set, else of "\ansicpg" (Windows-1252 by default); "\uN" gives
// its character and passes over the "\ucN" fallback characters.
std::string ZERozivRTFToANSI(const std::string& rtf);

// Reads the header from the `size` bytes at p and returns the position after it; nil when the
// bytes end before the header does (h then holds what was read).
const std::uint8_t* RteLoadOLEHead(TRteRTFOLEHeader& h, const std::uint8_t* p, std::size_t size);
// Writes the header's stream form; the class name is written with its NUL whatever ClassNameLen says.
void RteWriteOLEHead(const TRteRTFOLEHeader& h, TStream& s);

// Writes 2 x count upper-case hexadecimal digits, high nibble first, no terminator.
void RteBinToHex(const std::uint8_t* source, char* dest, int count);
// Decodes pairs of hexadecimal digits from the NUL-terminated source, skipping other characters,
// until max bytes are written; a final single digit is dropped. Returns the number of bytes.
int RteHexToBin2(const char* source, std::uint8_t* dest, int max);

// Copies count attributes (overlapping ranges allowed); nothing for a nil array or count <= 0.
void AttribCopy(TAttr* dest, int destIndex, const TAttr* source, int sourceIndex, int count);
// Address of entry index; nil for a nil array.
TAttr* AttribPtr(TAttr* attrs, int index);

} // namespace kx
