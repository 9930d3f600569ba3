/*
 * Reads and writes DCX files: a 32-bit magic, then a table of little-endian 32-bit page offsets
 * that ends with a 0 entry, then one PCX page at each offset. Loading finds a page's byte range
 * from its table entry and the next one, copies those bytes into a memory stream and hands that to
 * the PCX loader as its only page. Saving writes the magic, a table reserved for TableEntries
 * entries and the PCX page behind it. Appending overwrites the table's terminating 0 with the
 * stream's size and writes the new page at that end.
 */
#include "imaging/DcxGraphic.h"

#include "platform/core/Stream.h"

#include <vector>

namespace kx {

namespace {

// Any malformed or truncated header ends up here, including short reads in ReadEntry.
[[noreturn]] void Invalid() {
    throw EDcxError("The DCX file header is not valid");
}

// Reads four bytes as little-endian; fewer than four is a broken header, not a read error.
std::uint32_t ReadEntry(TStream& stream) {
    std::uint8_t b[4];
    if (stream.Read(b, 4) != 4)
        Invalid();
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

void WriteEntry(TStream& stream, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    stream.WriteBuffer(b, 4);
}

} // namespace

// Seeks back by exactly the bytes read, so the position is unchanged even when fewer than four
// came.
bool TDcxGraphic::CanRead(TStream& stream) const {
    std::uint8_t b[4];
    const std::int64_t n = stream.Read(b, 4);
    stream.Seek(-n, soCurrent);
    return n == 4 && (std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                      std::uint32_t(b[3]) << 24) == Magic;
}

void TDcxGraphic::CheckHeader(TStream& stream) {
    if (ReadEntry(stream) != Magic)
        Invalid();
}

// Counts entries up to the 0 terminator; a table that runs off the end of the stream raises
// EDcxError.
int TDcxGraphic::GetImageCount(TStream& stream) {
    CheckHeader(stream);
    int count = 0;
    while (ReadEntry(stream) != 0)
        ++count;
    return count;
}

// Expects the stream just past the magic. For page 2 it reads entries 1 and 2 (offset = entry 2),
// then entry 3 as the end; a following 0 means the page runs to the stream's end.
void TDcxGraphic::GetPcxStream(TStream& stream, TStream& target, int index) {
    std::uint32_t offset = 0;
    for (int i = 0; i < index; ++i) {
        offset = ReadEntry(stream);
        if (offset == 0)
            Invalid();
    }
    const std::uint32_t next = ReadEntry(stream);
    const std::int64_t size = stream.Size();
    const std::int64_t end = next == 0 ? size : std::int64_t(next);
    // An end past the stream or not beyond the start rejects empty, backwards and out-of-range
    // pages.
    if (end > size || end <= std::int64_t(offset))
        Invalid();
    stream.SetPosition(offset);
    if (target.CopyFrom(stream, end - offset) != end - offset)
        Invalid();
}

void TDcxGraphic::SingleLoadFromStream(TStream& stream, int index) {
    CheckHeader(stream);
    TMemoryStream page;
    try {
        GetPcxStream(stream, page, index < 1 ? 1 : index);
    } catch (const EReadError&) {
        Invalid();
    }
    page.SetPosition(0);
    TPcxGraphic::SingleLoadFromStream(page, 1);
}

void TDcxGraphic::SaveToStream(TStream& stream) {
    WriteEntry(stream, Magic);
    // The first page starts right after the reserved table: 4 * (1024 + 1) = 4100, the magic plus
    // 1,024 entries.
    WriteEntry(stream, 4 * (TableEntries + 1));
    // Entries 2 to 1024, all zero: the 0 after the first entry terminates the table.
    const std::vector<std::uint8_t> zeros(4 * (TableEntries - 1), 0);
    stream.WriteBuffer(zeros.data(), std::int64_t(zeros.size()));
    TPcxGraphic::SaveToStream(stream);
}

void TDcxGraphic::AddImageInHeader(TStream& stream) {
    const std::int64_t newOffset = stream.Size();
    stream.SetPosition(0);
    CheckHeader(stream);
    const std::uint32_t first = ReadEntry(stream);
    // A table with no first page gives no bound on the table's size, so it is refused.
    if (first == 0)
        Invalid();
    std::uint32_t entry = first;
    while (entry != 0)
        entry = ReadEntry(stream);
    const std::int64_t zeroAt = stream.Position() - 4;
    // The new entry and the 0 behind it must both stay in front of the first page.
    if (zeroAt + 4 >= std::int64_t(first) || newOffset > 0xFFFFFFFF)
        throw EDcxError("The DCX file header is full");
    stream.SetPosition(zeroAt);
    WriteEntry(stream, std::uint32_t(newOffset));
    WriteEntry(stream, 0);
}

void TDcxGraphic::AppendToStream(TStream& stream) {
    // An empty stream has no table to extend, so a whole new file is written instead.
    if (stream.Size() == 0) {
        SaveToStream(stream);
        return;
    }
    AddImageInHeader(stream);
    stream.Seek(0, soEnd);
    TPcxGraphic::SaveToStream(stream);
}

} // namespace kx
