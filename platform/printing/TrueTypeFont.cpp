/*
 * Reads the table directory of a TrueType font program and rebuilds the program as a simple font
 * of one-byte codes. Tables splits the data into tagged views without copying. ReadTrueType takes
 * the glyph count, units per em and advances from those views. SimpleFontProgram has SetAdvances
 * replace hmtx and hhea with full metrics, swaps in the cmap from ByteCharacterMap, zeroes the
 * head check sum adjustment, sorts the tables by tag, and writes a new directory, the tables
 * padded to four bytes and the font check sum. Every number is big-endian, as the Read, Put and
 * Set helpers handle it.
 */
#include "platform/printing/TrueTypeFont_p.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kx {

namespace {

// Big-endian read of four bytes with no bounds check, so callers check the size first.
std::uint32_t Read32(std::string_view s, size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}

std::uint16_t Read16(std::string_view s, size_t at) {
    return std::uint16_t(std::uint8_t(s[at]) << 8 | std::uint8_t(s[at + 1]));
}

// Appends the low 16 bits big-endian; higher bits of v are dropped.
void Put16(std::string& s, std::uint32_t v) {
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
}

void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
}

// Overwrites four bytes in place, big-endian; used for the check sum adjustment at offset 8 of the
// head table.
void Set32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
}

// Sum of big-endian 32-bit words, wrapping modulo 2^32; a tail shorter than four bytes counts as
// padded with zeros, so a table sums the same as its padded copy. Example: bytes 01 02 03 04 05
// give 0x01020304 + 0x05000000 = 0x06020304.
std::uint32_t CheckSum(std::string_view data) {
    std::uint32_t sum = 0;
    for (size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < data.size() ? std::uint8_t(data[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// Data is a view into the font or into a buffer the caller owns, not a copy.
struct TTable {
    std::string Tag;
    std::string_view Data;
};

// The tables of a font program; none when its directory does not fit the data.
std::optional<std::vector<TTable>> Tables(std::string_view font) {
    if (font.size() < 12)
        return std::nullopt;
    const std::uint32_t version = Read32(font, 0);
    if (version != 0x00010000u && version != 0x74727565u) // 1.0 or "true"
        return std::nullopt;
    const size_t count = Read16(font, 4);
    // Each directory entry has 16 bytes: tag, check sum (not read here), offset and length.
    if (count == 0 || 12 + 16 * count > font.size())
        return std::nullopt;
    std::vector<TTable> tables;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 12 + 16 * i;
        const size_t offset = Read32(font, entry + 8), length = Read32(font, entry + 12);
        // Length is compared with the room left after offset, so offset + length cannot overflow;
        // one table reaching past the data rejects the whole font.
        if (offset > font.size() || length > font.size() - offset)
            return std::nullopt;
        tables.push_back({std::string(font.substr(entry, 4)), font.substr(offset, length)});
    }
    return tables;
}

// A character map of one-byte codes: format 0 for (1, 0), format 4 for (3, 0) with the codes
// 0xF000 to 0xF0FF, each code the glyph of its low byte (0 beyond the last glyph).
std::string ByteCharacterMap(int glyphs) {
    // Format 0 header: format, length 262 (six header bytes and 256 glyph bytes) and language,
    // then one glyph byte per code.
    std::string format0;
    Put16(format0, 0);
    Put16(format0, 262);
    Put16(format0, 0);
    for (int c = 0; c < 256; ++c)
        format0 += char(c < glyphs ? c : 0);

    // Two segments: 0xF000-0xF0FF as glyph code - 0xF000, and the closing 0xFFFF.
    const int last = std::min(glyphs, 256) - 1;
    std::string format4;
    Put16(format4, 4);
    // Length 32: 14 header bytes, then end codes, a reserved word, start codes, deltas and range
    // offsets, two bytes for each of the two segments.
    Put16(format4, 16 + 2 * 4 * 2);
    Put16(format4, 0);
    Put16(format4, 4); // segments x 2
    Put16(format4, 4); // search range
    Put16(format4, 1); // entry selector
    Put16(format4, 0); // range shift
    Put16(format4, 0xF000u + std::uint32_t(last));
    Put16(format4, 0xFFFF);
    Put16(format4, 0); // reserved
    Put16(format4, 0xF000);
    Put16(format4, 0xFFFF);
    Put16(format4, 0x1000); // delta: 0xF000 + c + 0x1000 = c (modulo 65536)
    // The closing 0xFFFF segment gets delta 1, so 0xFFFF maps to glyph 0; both range offsets are
    // 0, so the deltas apply directly.
    Put16(format4, 1);
    Put16(format4, 0);
    Put16(format4, 0);

    std::string table;
    Put16(table, 0); // version
    // Two encoding records of eight bytes each; subtable offsets count from the table's start, 20
    // for format 0 and 20 + 262 for format 4.
    Put16(table, 2);
    Put16(table, 1), Put16(table, 0), Put32(table, 4 + 2 * 8);
    Put16(table, 3), Put16(table, 0), Put32(table, 4 + 2 * 8 + std::uint32_t(format0.size()));
    return table + format0 + format4;
}

} // namespace

std::optional<TTrueTypeInfo> ReadTrueType(std::string_view font) {
    const auto tables = Tables(font);
    if (!tables)
        return std::nullopt;
    TTrueTypeInfo info;
    for (const TTable& table : *tables) {
        if (table.Tag == "maxp" && table.Data.size() >= 6)
            info.Glyphs = Read16(table.Data, 4);
        if (table.Tag == "head" && table.Data.size() >= 20)
            info.UnitsPerEm = Read16(table.Data, 18);
    }
    // A font without a usable maxp or head table, or with fewer than 16 units per em, counts as no
    // TrueType font.
    if (info.Glyphs < 1 || info.UnitsPerEm < 16)
        return std::nullopt;
    std::string_view hhea, hmtx;
    for (const TTable& table : *tables) {
        if (table.Tag == "hhea")
            hhea = table.Data;
        if (table.Tag == "hmtx")
            hmtx = table.Data;
    }
    // The last of the full metrics holds the advance of every glyph after it.
    const int metrics = hhea.size() >= 36 ? Read16(hhea, 34) : 0;
    // Example: 2 metrics and 4 glyphs read the advances of entries 0, 1, 1, 1. When hhea or hmtx
    // is missing or short, Advances stays empty and the info is still returned.
    if (metrics >= 1 && metrics <= info.Glyphs && hmtx.size() >= size_t(metrics) * 4)
        for (int g = 0; g < info.Glyphs; ++g)
            info.Advances.push_back(Read16(hmtx, size_t(std::min(g, metrics - 1)) * 4));
    return info;
}

namespace {

// The hhea and hmtx tables with every glyph's metrics in full and the advances given.
bool SetAdvances(std::vector<TTable>& tables, int glyphs, const std::map<int, int>& advances,
                 std::string& hhea, std::string& hmtx) {
    TTable* hheaTable = nullptr;
    TTable* hmtxTable = nullptr;
    for (TTable& table : tables) {
        if (table.Tag == "hhea")
            hheaTable = &table;
        if (table.Tag == "hmtx")
            hmtxTable = &table;
    }
    if (hheaTable == nullptr || hmtxTable == nullptr || hheaTable->Data.size() < 36)
        return false;
    const int metrics = Read16(hheaTable->Data, 34);
    const std::string_view old = hmtxTable->Data;
    // hmtx must hold the full entries (advance, side bearing) and one side bearing per further
    // glyph: for 2 metrics and 4 glyphs that is 2 * 4 + 2 * 2 = 12 bytes.
    if (metrics < 1 || metrics > glyphs || old.size() < size_t(metrics) * 4 + size_t(glyphs - metrics) * 2)
        return false;
    hmtx.clear();
    std::uint32_t widest = 0;
    for (int g = 0; g < glyphs; ++g) {
        // A glyph past the full entries keeps the last full advance and takes its own side bearing
        // from the trailing list.
        std::uint32_t advance = Read16(old, size_t(std::min(g, metrics - 1)) * 4);
        const std::uint32_t side = g < metrics ? Read16(old, size_t(g) * 4 + 2)
                                               : Read16(old, size_t(metrics) * 4 + size_t(g - metrics) * 2);
        // A given advance outside 0 to 0xFFFF is ignored, and the font's own advance is kept.
        if (const auto at = advances.find(g); at != advances.end() && at->second >= 0 && at->second <= 0xFFFF)
            advance = std::uint32_t(at->second);
        widest = std::max(widest, advance);
        Put16(hmtx, advance);
        Put16(hmtx, side);
    }
    hhea.assign(hheaTable->Data);
    // Offset 10 of hhea is the widest advance, recomputed over the new widths; offset 34 is the
    // count of full metrics, which is now every glyph.
    hhea[10] = char(widest >> 8), hhea[11] = char(widest & 0xFF);
    hhea[34] = char(glyphs >> 8), hhea[35] = char(glyphs & 0xFF);
    // From here the tables view hhea and hmtx, so the caller's strings must outlive the tables.
    hheaTable->Data = hhea;
    hmtxTable->Data = hmtx;
    return true;
}

} // namespace

std::optional<std::string> SimpleFontProgram(std::string_view font, const std::map<int, int>& advances) {
    auto tables = Tables(font);
    const auto info = ReadTrueType(font);
    // The one-byte codes reach glyph 255 at most, so a font with more glyphs is refused.
    if (!tables || !info || info->Glyphs > 256)
        return std::nullopt;
    const int glyphs = info->Glyphs;
    // hhea, hmtx, head and cmap are owned here and viewed by *tables until out is written.
    std::string hhea, hmtx;
    if (!SetAdvances(*tables, glyphs, advances, hhea, hmtx))
        return std::nullopt;
    const std::string cmap = ByteCharacterMap(glyphs);
    // The head table counts with its check sum adjustment 0.
    std::string head;
    for (TTable& table : *tables)
        if (table.Tag == "head" && table.Data.size() >= 12) {
            head.assign(table.Data);
            Set32(head, 8, 0);
            table.Data = head;
        }
    // Any cmap the font had is dropped before the new one is added, so exactly one remains.
    std::erase_if(*tables, [](const TTable& table) { return table.Tag == "cmap"; });
    tables->push_back({"cmap", cmap});
    std::sort(tables->begin(), tables->end(), [](const TTable& a, const TTable& b) { return a.Tag < b.Tag; });

    const std::uint32_t count = std::uint32_t(tables->size());
    // power becomes the largest power of two not above count: 10 tables give power 8 and selector
    // 3, so search range 128 and range shift 160 - 128 = 32.
    std::uint32_t power = 1, selector = 0;
    while (power * 2 <= count)
        power *= 2, ++selector;
    std::string out;
    Put32(out, 0x00010000u);
    Put16(out, count);
    Put16(out, power * 16);
    Put16(out, selector);
    Put16(out, count * 16 - power * 16);
    size_t offset = 12 + 16 * size_t(count);
    size_t headAt = 0;
    for (const TTable& table : *tables) {
        out += table.Tag;
        Put32(out, CheckSum(table.Data));
        Put32(out, std::uint32_t(offset));
        Put32(out, std::uint32_t(table.Data.size()));
        // Offsets advance by each length rounded up to four, matching the zero padding written
        // below.
        offset += (table.Data.size() + 3) & ~size_t(3);
    }
    for (const TTable& table : *tables) {
        if (table.Tag == "head")
            headAt = out.size();
        out += table.Data;
        out.append((4 - table.Data.size() % 4) % 4, '\0');
    }
    // The whole font's check sum, as the head table keeps it.
    if (headAt != 0 && out.size() >= headAt + 12) {
        // The field is zeroed again before the whole output is summed, then set to the constant
        // minus that sum; the head table's directory check sum was taken with the field at 0.
        Set32(out, headAt + 8, 0);
        Set32(out, headAt + 8, 0xB1B0AFBAu - CheckSum(out));
    }
    return out;
}

} // namespace kx
