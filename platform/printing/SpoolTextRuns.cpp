#include "platform/printing/SpoolTextRuns.h"

#include "platform/core/AllocationBudget.h"
#include "platform/printing/SpoolPdf_p.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace kx {

namespace {

// The writer keeps places as fixed-point numbers of 26 integer bits (with the sign), in 1/64 units:
// below 2^25 units either way.
constexpr double PlaceLimit = double(1 << 25);
// Marks stand at heights from the base up, in whole units of the painter: base and run number
// stay below 2^23.
constexpr std::uint32_t MarkRange = 1u << 22;
// The runs' bytes come in blocks of a megabyte.
constexpr unsigned BlockBits = 20;
constexpr std::uint64_t BlockSize = std::uint64_t(1) << BlockBits;

} // namespace

TSpoolTextRuns::TSpoolTextRuns() {
    // A height no other text of the document stands at by chance.
    FBase = MarkRange + std::uint32_t(std::random_device{}() % MarkRange);
}

bool TSpoolTextRuns::Add(const QFont& font, std::span<const std::uint32_t> glyphs,
                         std::span<const double> places, TMark& mark, std::span<const char32_t> chars,
                         const QString& face) {
    if (glyphs.empty() || glyphs.size() != places.size() ||
        (!chars.empty() && chars.size() != glyphs.size()) || FRuns.size() >= MarkRange ||
        glyphs.size() > UINT32_MAX)
        return false;
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i] == 0 || glyphs[i] > UINT16_MAX || !(std::abs(places[i]) < PlaceLimit))
            return false;
    // The runs are one buffer within the allocation limit (a glyph takes at most 3 bytes for its
    // number and 5 for its step); beyond it, runs go whole.
    if (!FitsAllocationLimit(FBytes + 8 * std::uint64_t(glyphs.size())))
        return false;
    if (!face.isEmpty()) {
        FLastSeen = nullptr;
    } else if (FLastSeen == nullptr || !(FLastFont == font)) {
        FLastSeen = &FSeen[font.key()];
        FLastFont = font;
    }
    std::vector<bool>& seen = face.isEmpty() ? *FLastSeen : FSeen[font.key() + QChar(0) + face];
    TRun run;
    run.First = FBytes;
    run.Count = std::uint32_t(glyphs.size());
    run.DrawnFirst = std::uint32_t(FDrawn.size());
    mark.Drawn.clear();
    std::int64_t last = 0, lastStep = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const std::uint32_t glyph = glyphs[i];
        // Cut toward 0, as the writer cuts places.
        const std::int64_t place = std::int64_t(places[i] * 64);
        const std::int64_t change = place - last - lastStep;
        lastStep = place - last;
        last = place;
        Put(glyph);
        Put(change < 0 ? (std::uint64_t(-change) << 1) - 1 : std::uint64_t(change) << 1);
        if (seen.size() <= glyph)
            seen.resize(glyph + 1);
        if (!seen[glyph]) {
            seen[glyph] = true;
            FDrawn.push_back(std::uint16_t(glyph));
            FDrawnBeyond.push_back(!chars.empty() && chars[i] > 0xFFFF && chars[i] <= 0x10FFFF ? chars[i]
                                                                                               : 0);
            mark.Drawn.push_back(glyph);
        }
    }
    run.Drawn = std::uint32_t(mark.Drawn.size());
    mark.Y = -double(FBase + FRuns.size());
    FRuns.push_back(run);
    return true;
}

void TSpoolTextRuns::Put(std::uint64_t value) {
    do {
        if (FOpen.size() == BlockSize) {
            // A full block is packed: text repeats its glyphs and steps, and takes a few times less.
            TBlock block;
            block.Data = Deflated({reinterpret_cast<const char*>(FOpen.data()), FOpen.size()}, Z_BEST_SPEED);
            block.Data.shrink_to_fit();
            block.Packed = !block.Data.empty();
            if (!block.Packed)
                block.Data.assign(reinterpret_cast<const char*>(FOpen.data()), FOpen.size());
            FBlocks.push_back(std::move(block));
            FOpen.clear();
            FReading = nullptr;
        }
        if (FOpen.capacity() < BlockSize)
            FOpen.reserve(BlockSize);
        FOpen.push_back(std::uint8_t(value & 0x7F) | (value > 0x7F ? 0x80 : 0));
        ++FBytes;
        value >>= 7;
    } while (value != 0);
}

const std::uint8_t* TSpoolTextRuns::Block(std::uint64_t index) const {
    if (index == FBlocks.size())
        return FOpen.data();
    const TBlock& block = FBlocks[index];
    if (!block.Packed)
        return reinterpret_cast<const std::uint8_t*>(block.Data.data());
    // Two blocks unpacked at a time: a run may begin in one and end in the next.
    for (TUnpacked& unpacked : FUnpacked)
        if (unpacked.Index == index)
            return unpacked.Bytes.data();
    TUnpacked& unpacked = FUnpacked[FNextUnpacked];
    FNextUnpacked = (FNextUnpacked + 1) % FUnpacked.size();
    unpacked.Bytes.resize(BlockSize);
    uLongf size = uLongf(BlockSize);
    if (uncompress(unpacked.Bytes.data(), &size, reinterpret_cast<const Bytef*>(block.Data.data()),
                   uLong(block.Data.size())) != Z_OK ||
        size != BlockSize)
        std::fill(unpacked.Bytes.begin(), unpacked.Bytes.end(), 0); // cannot happen: read as nothing
    unpacked.Index = index;
    return unpacked.Bytes.data();
}

std::uint64_t TSpoolTextRuns::Get(std::uint64_t& at) const {
    std::uint64_t value = 0;
    for (unsigned shift = 0; at < FBytes && shift < 64; shift += 7) {
        if (FReading == nullptr || at >> BlockBits != FReadingIndex) {
            FReadingIndex = at >> BlockBits;
            FReading = Block(FReadingIndex);
        }
        const std::uint8_t byte = FReading[at & (BlockSize - 1)];
        ++at;
        value |= std::uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}

void TSpoolTextRuns::Clear() {
    FRuns.clear();
    FRuns.shrink_to_fit();
    FBlocks.clear();
    FOpen.clear();
    FOpen.shrink_to_fit();
    for (TUnpacked& unpacked : FUnpacked)
        unpacked = {};
    FReading = nullptr;
    FBytes = 0;
    FDrawn.clear();
    FDrawnBeyond.clear();
    FSeen.clear();
    FLastSeen = nullptr;
}

void TSpoolTextRuns::Read(size_t run, std::vector<TPlacedGlyph>& glyphs) const {
    const TRun& r = FRuns.at(run);
    glyphs.resize(r.Count);
    std::uint64_t at = r.First;
    std::int64_t place = 0, step = 0;
    for (TPlacedGlyph& glyph : glyphs) {
        glyph.Glyph = std::uint16_t(Get(at));
        const std::uint64_t change = Get(at);
        step += (change & 1) ? -std::int64_t((change + 1) >> 1) : std::int64_t(change >> 1);
        place += step;
        glyph.X = double(place) / 64;
    }
}

std::span<const std::uint16_t> TSpoolTextRuns::Drawn(size_t run) const {
    const TRun& r = FRuns.at(run);
    return {FDrawn.data() + r.DrawnFirst, r.Drawn};
}

std::span<const char32_t> TSpoolTextRuns::DrawnBeyond(size_t run) const {
    const TRun& r = FRuns.at(run);
    return {FDrawnBeyond.data() + r.DrawnFirst, r.Drawn};
}

} // namespace kx
