/*
 * Converts RTF text to plain text and encodes binary data of embedded objects. The converter reads
 * the RTF in one pass and keeps a stack with the skip state of each open group, so that the text
 * of destinations such as font tables, headers or pictures is dropped. Hidden text switched on by
 * \v is left out as well. Two lookup tables for hex digits serve both the \' escapes and the hex
 * decoder. OLE object headers are read from and written to little-endian byte buffers, and two
 * small helpers copy and address attribute arrays.
 */
#include "richtext/model/RteRTFToText.h"

#include "platform/Stream.h"
#include "platform/TextCodec.h"

#include <array>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// Marks 0-9, A-F and a-f; adding 32 to an upper-case ASCII letter gives its lower-case form.
constexpr std::array<bool, 256> MakeIsHex() {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[std::size_t(c)] = true;
    for (int c = 'A'; c <= 'F'; ++c)
        t[std::size_t(c)] = t[std::size_t(c + 32)] = true;
    return t;
}

// Maps hex digits to 0-15; every other byte maps to 0.
constexpr std::array<std::uint8_t, 256> MakeHexValue() {
    std::array<std::uint8_t, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[std::size_t(c)] = std::uint8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[std::size_t(c)] = t[std::size_t(c + 32)] = std::uint8_t(c - 'A' + 10);
    return t;
}

// A control word ends at a blank or control byte, a backslash or a brace.
bool WordEnds(unsigned char c) {
    return c <= ' ' || c == '\\' || c == '{' || c == '}';
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void WriteU32(TStream& s, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    s.WriteBuffer(b, 4);
}

} // namespace

const std::array<bool, 256> FRteT_IsHexChar = MakeIsHex();
const std::array<std::uint8_t, 256> FRteT_HexCharValue = MakeHexValue();

// A \par becomes CR LF and a \line becomes LF. Text from \' escapes is decoded and appended as
// UTF-8, while other bytes are copied unchanged. Hidden text ends only at \pard or \plain, not at
// the end of a group.
std::string ZERozivRTFToANSI(const std::string& rtf) {
    std::string out;
    out.reserve(rtf.size());
    const std::size_t n = rtf.size();
    // Skip state of every enclosing group; a nested group starts with the state of its parent.
    std::vector<bool> outer;
    bool skip = false;
    bool hidden = false;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = std::uint8_t(rtf[i]);
        if (c == '{') {
            // The new group starts with its parent's skip state, which is restored at its closing
            // brace.
            outer.push_back(skip);
            ++i;
            continue;
        }
        if (c == '}') {
            // A closing brace without an open group ends the conversion.
            if (outer.empty())
                break; // the closing brace of the outermost group
            skip = outer.back();
            outer.pop_back();
            ++i;
            continue;
        }
        if (c != '\\') {
            // Control bytes such as line breaks in the RTF source are dropped.
            if (c > 31 && !skip && !hidden)
                out.push_back(char(c));
            ++i;
            continue;
        }
        if (skip) {
            // The escaped character goes with its backslash, so that an escaped brace opens or
            // closes no group.
            i += 2;
            continue;
        }
        ++i;
        if (i < n && rtf[i] == '\'') {
            // Two hex digits must follow the quote, so i + 2 has to be inside the text.
            if (i + 2 >= n)
                break; // cut off by the end of the text
            const unsigned char h1 = std::uint8_t(rtf[i + 1]), h2 = std::uint8_t(rtf[i + 2]);
            // For \'e9 the value is 14 * 16 + 9 = 233. A byte that is not a hex digit counts as 0,
            // and \'00 adds nothing.
            const int value = FRteT_HexCharValue[h1] * 16 + FRteT_HexCharValue[h2];
            if (value != 0 && !hidden) {
                const char32_t ch = DecodeCodePageByte(1252, std::uint8_t(value));
                out += Utf32ToUtf8(std::u32string(1, ch));
            }
            i += 3;
            continue;
        }
        std::size_t j = i;
        while (j < n && !WordEnds(std::uint8_t(rtf[j])))
            ++j;
        const std::string word = rtf.substr(i, j - i);
        // A backslash before \, { or } adds that character. Before a blank it adds nothing, and
        // the blank is then read as text.
        if (word.empty()) {
            if (j < n && (rtf[j] == '\\' || rtf[j] == '{' || rtf[j] == '}')) {
                if (!hidden)
                    out.push_back(rtf[j]);
                ++j;
            }
            i = j;
            continue;
        }
        // One blank after a control word only delimits it and is consumed.
        if (j < n && rtf[j] == ' ')
            ++j;
        i = j;
        if (word == "fonttbl" || word == "*" || word == "footnote" || word == "field" || word == "pict" ||
            word == "footer" || word == "header")
            skip = true;
        else if (word == "par")
            out += "\r\n";
        else if (word == "line")
            out += "\n";
        else if (word == "v")
            hidden = true;
        else if (word == "pard" || word == "plain")
            hidden = false;
    }
    return out;
}

// The header h is reset first, so a failed read leaves defaults. Returns the position after the
// header, or nil when the buffer is too short for any part.
const std::uint8_t* RteLoadOLEHead(TRteRTFOLEHeader& h, const std::uint8_t* p, std::size_t size) {
    h = TRteRTFOLEHeader{};
    if (!p || size < 12)
        return nullptr;
    h.Version = ReadU32(p);
    h.Format = ReadU32(p + 4);
    h.ClassNameLen = ReadU32(p + 8);
    p += 12;
    size -= 12;
    if (h.ClassNameLen > size)
        return nullptr;
    // The name runs to its NUL, at most ClassNameLen bytes; a length of 0 is an empty name.
    const std::size_t len = h.ClassNameLen;
    // For a length of 8 with a NUL at offset 5, the name gets 5 bytes, and p still advances by 8.
    const void* nul = len ? std::memchr(p, 0, len) : nullptr;
    const std::size_t nameLen = nul ? std::size_t(static_cast<const std::uint8_t*>(nul) - p) : len;
    h.ClassName.assign(reinterpret_cast<const char*>(p), nameLen);
    p += len;
    size -= len;
    if (size < 12)
        return nullptr;
    h.TopicLen = ReadU32(p);
    h.ItemLen = ReadU32(p + 4);
    h.DataSize = ReadU32(p + 8);
    return p + 12;
}

// ClassNameLen is written as stored, not derived from the name; the name itself is written with
// its NUL.
void RteWriteOLEHead(const TRteRTFOLEHeader& h, TStream& s) {
    WriteU32(s, h.Version);
    WriteU32(s, h.Format);
    WriteU32(s, h.ClassNameLen);
    s.WriteBuffer(h.ClassName.c_str(), std::int64_t(h.ClassName.size()) + 1);
    WriteU32(s, h.TopicLen);
    WriteU32(s, h.ItemLen);
    WriteU32(s, h.DataSize);
}

// Writes two upper-case digits per byte, so dest needs room for 2 * count characters; no
// terminator is added.
void RteBinToHex(const std::uint8_t* source, char* dest, int count) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        *dest++ = digits[source[i] >> 4];
        *dest++ = digits[source[i] & 15];
    }
}

// Non-hex characters such as line breaks are skipped and digits are paired. For "4 1\r\n42" it
// writes 0x41 and 0x42 and returns 2. It stops at a NUL or after max bytes, and an unpaired last
// digit is dropped.
int RteHexToBin2(const char* source, std::uint8_t* dest, int max) {
    int written = 0;
    int high = -1;
    for (; *source && written < max; ++source) {
        const unsigned char c = std::uint8_t(*source);
        if (!FRteT_IsHexChar[c])
            continue;
        if (high < 0) {
            high = FRteT_HexCharValue[c];
        } else {
            dest[written++] = std::uint8_t(high * 16 + FRteT_HexCharValue[c]);
            high = -1;
        }
    }
    return written;
}

// memmove allows the source and destination ranges to overlap within one array; indexes count
// TAttr elements.
void AttribCopy(TAttr* dest, int destIndex, const TAttr* source, int sourceIndex, int count) {
    if (!dest || !source || count <= 0)
        return;
    std::memmove(static_cast<void*>(dest + destIndex), source + sourceIndex,
                 std::size_t(count) * sizeof(TAttr));
}

// A nil array gives nil for any index.
TAttr* AttribPtr(TAttr* attrs, int index) {
    return attrs ? attrs + index : nullptr;
}

} // namespace kx
