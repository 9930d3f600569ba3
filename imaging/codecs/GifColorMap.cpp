/*
 * Keeps a GIF colour table as RGB entries in a vector, with a separate FCapacity that rounds up
 * the count and never exceeds MaxColors. The table is filled by LoadFromStream or one of the
 * Import methods. Each of these first clears it, and all but LoadFromStream then call Changed.
 * SetColor, Add and Delete also call Changed. It is written padded to a power of two. DoOptimize
 * reorders the entries by use through BuildHistogram and MapImages and sets FOptimized, which
 * makes IndexOf search from the front.
 */
#include "imaging/codecs/GifColorMap.h"

#include "platform/core/Stream.h"

#include <algorithm>

namespace kx {

namespace {

// Flag byte written into each entry of ExportPalette.
constexpr std::uint8_t PC_NOCOLLAPSE = 4;

} // namespace

// Frees the storage and resets the capacity and the sorted state without calling Changed.
void TGIFColorMap::Clear() {
    FColors.clear();
    FColors.shrink_to_fit();
    FCapacity = 0;
    FOptimized = false;
}

// Counts up to 16 get 16, and larger ones round up to a multiple of 32, capped at MaxColors.
// Example: 10 gives 16, and 40 gives 64. The capacity never shrinks here.
void TGIFColorMap::SetCapacity(int count) {
    int capacity = count <= 16 ? 16 : (count + 31) / 32 * 32;
    capacity = std::min(capacity, MaxColors);
    if (capacity <= FCapacity)
        return;
    FCapacity = capacity;
    FColors.reserve(std::size_t(capacity));
}

void TGIFColorMap::Grow(int count) {
    if (count > FCapacity)
        SetCapacity(count);
}

// Smallest bit count whose power of two holds every entry, with a floor of 1. Example: 2 colours
// give 1, 3 give 2, and 17 give 5. An empty map gives 0.
int TGIFColorMap::BitsPerPixel() const {
    if (FColors.empty())
        return 0;
    int bits = 1;
    while ((1 << bits) < Count())
        ++bits;
    return bits;
}

// An index out of range only warns and falls back to entry 0. It throws only when the map is
// empty.
TColor TGIFColorMap::GetColor(int index) {
    if (index < 0 || index >= Count()) {
        Warning(gsWarning, gifmsg::sBadColorIndex);
        if (FColors.empty())
            throw GIFException(gifmsg::sEmptyColorMap);
        index = 0;
    }
    return RGB2Color(FColors[std::size_t(index)]);
}

void TGIFColorMap::SetColor(int index, TColor color) {
    if (index < 0 || index >= Count())
        throw GIFException(gifmsg::sBadColorIndex);
    FColors[std::size_t(index)] = Color2RGB(color);
    Changed();
}

// A new entry at the end breaks the by-use order, so FOptimized is cleared.
int TGIFColorMap::Add(TColor color) {
    if (Count() >= MaxColors)
        throw GIFException(gifmsg::sTooManyColors);
    Grow(Count() + 1);
    FColors.push_back(Color2RGB(color));
    FOptimized = false;
    Changed();
    return Count() - 1;
}

// Returns the index of an equal entry if there is one, so duplicates are not added.
int TGIFColorMap::AddUnique(TColor color) {
    const int index = IndexOf(color);
    return index >= 0 ? index : Add(color);
}

void TGIFColorMap::Delete(int index) {
    if (index < 0 || index >= Count())
        throw GIFException(gifmsg::sBadColorIndex);
    FColors.erase(FColors.begin() + index);
    FOptimized = false;
    Changed();
}

// A sorted map is searched from the front, which finds the most used of equal entries. Otherwise
// the search runs from the back and finds the most recently added one.
int TGIFColorMap::IndexOf(TColor color) const {
    const TGIFColor c = Color2RGB(color);
    if (FOptimized) {
        for (int i = 0; i < Count(); ++i)
            if (FColors[std::size_t(i)] == c)
                return i;
    } else {
        for (int i = Count() - 1; i >= 0; --i)
            if (FColors[std::size_t(i)] == c)
                return i;
    }
    return -1;
}

// Writes nothing for an empty map. Otherwise the entries are padded with black to 1 <<
// BitsPerPixel. Example: 5 colours are written as 8 entries, 24 bytes.
void TGIFColorMap::SaveToStream(TStream& stream) const {
    if (FColors.empty())
        return;
    const int padded = 1 << BitsPerPixel();
    std::string bytes(std::size_t(padded) * 3, '\0');
    for (std::size_t i = 0; i < FColors.size(); ++i) {
        bytes[i * 3] = char(FColors[i].Red);
        bytes[i * 3 + 1] = char(FColors[i].Green);
        bytes[i * 3 + 2] = char(FColors[i].Blue);
    }
    stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
}

// The count is clamped to 0..MaxColors before it sizes the read into a fixed buffer. A short read
// throws and leaves the map empty from the Clear.
void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
    Clear();
    count = std::clamp(count, 0, MaxColors);
    SetCapacity(count);
    std::uint8_t bytes[MaxColors * 3];
    if (stream.Read(bytes, count * 3) != count * 3)
        throw GIFException(gifmsg::sOutOfData);
    FColors.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        FColors[std::size_t(i)] = {bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
}

// A null palette or zero entries leaves the map empty. Entries past MaxColors are dropped.
void TGIFColorMap::ImportPalette(const TMaxLogPalette* palette) {
    Clear();
    const int count = palette == nullptr ? 0 : std::min<int>(palette->palNumEntries, MaxColors);
    if (count == 0)
        return;
    SetCapacity(count);
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& e = palette->palPalEntry[std::size_t(i)];
        FColors.push_back({e.peRed, e.peGreen, e.peBlue});
    }
    Changed();
}

void TGIFColorMap::ImportColorMap(const TGIFColor* colors, int count) {
    Clear();
    count = std::min(count, MaxColors);
    if (count <= 0 || colors == nullptr)
        return;
    SetCapacity(count);
    FColors.assign(colors, colors + count);
    Changed();
}

void TGIFColorMap::ImportColorTable(const RGBQUAD* table, int count) {
    Clear();
    count = std::min(count, MaxColors);
    if (count <= 0 || table == nullptr)
        return;
    SetCapacity(count);
    for (int i = 0; i < count; ++i)
        FColors.push_back({table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue});
    Changed();
}

void TGIFColorMap::ImportDIBColors(const std::vector<QRgb>& table) {
    Clear();
    const int count = std::min<int>(int(table.size()), MaxColors);
    if (count == 0)
        return;
    SetCapacity(count);
    for (int i = 0; i < count; ++i) {
        const QRgb c = table[std::size_t(i)];
        FColors.push_back({std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))});
    }
    Changed();
}

// Returns nullptr for an empty map. Otherwise one entry is written per colour, each with
// PC_NOCOLLAPSE as its flag.
std::unique_ptr<TMaxLogPalette> TGIFColorMap::ExportPalette() const {
    if (FColors.empty())
        return nullptr;
    auto palette = std::make_unique<TMaxLogPalette>();
    palette->palVersion = 0x0300;
    palette->palNumEntries = std::uint16_t(FColors.size());
    for (std::size_t i = 0; i < FColors.size(); ++i)
        palette->palPalEntry[i] = {FColors[i].Red, FColors[i].Green, FColors[i].Blue, PC_NOCOLLAPSE};
    return palette;
}

// Self-assignment returns early, so Changed is not called.
void TGIFColorMap::Assign(const TGIFColorMap& source) {
    if (&source == this)
        return;
    FColors = source.FColors;
    FCapacity = source.FCapacity;
    FOptimized = source.FOptimized;
    Changed();
}

// Warnings are ignored in this class.
void TGIFColorMap::Warning(TGIFSeverity, const std::string&) {}

TGIFColor TGIFColorMap::Color2RGB(TColor color) {
    return {std::uint8_t(GetRValue(color)), std::uint8_t(GetGValue(color)), std::uint8_t(GetBValue(color))};
}

TColor TGIFColorMap::RGB2Color(const TGIFColor& color) {
    return RGB(color.Red, color.Green, color.Blue);
}

// Returns false with fewer than 2 entries. Otherwise it counts each entry's use, orders the
// entries by decreasing count, remaps the images, then drops the entries nobody uses.
bool TGIFColorMap::DoOptimize() {
    if (Count() <= 1)
        return false;
    FOptimized = true;
    std::vector<std::int64_t> counts(FColors.size(), 0);
    BuildHistogram(counts);
    // The entries sorted by decreasing use; equal counts keep their order, so a map that is
    // already in order stays as it is.
    std::vector<TUsageCount> usage(FColors.size());
    for (std::size_t i = 0; i < usage.size(); ++i)
        usage[i] = {counts[i], int(i)};
    std::stable_sort(usage.begin(), usage.end(),
                     [](const TUsageCount& a, const TUsageCount& b) { return a.Count > b.Count; });
    bool inOrder = true;
    for (std::size_t k = 0; k < usage.size(); ++k)
        inOrder = inOrder && usage[k].Index == int(k);
    // An already ordered map returns here unchanged, which keeps any unused entries at its end.
    if (inOrder)
        return true;
    // map[old] = new. Example: counts 0, 5, 2 give the order 1, 2, 0, so map is {2, 0, 1}. Entry 0
    // goes last and is then cut, because its count is 0.
    std::vector<int> map(FColors.size());
    for (std::size_t k = 0; k < usage.size(); ++k)
        map[std::size_t(usage[k].Index)] = int(k);
    MapImages(map);
    std::vector<TGIFColor> sorted(FColors.size());
    std::size_t used = FColors.size();
    for (std::size_t k = 0; k < usage.size(); ++k) {
        sorted[k] = FColors[std::size_t(usage[k].Index)];
        if (used == FColors.size() && usage[k].Count == 0)
            used = k;
    }
    sorted.resize(used);
    FColors = std::move(sorted);
    Changed();
    return true;
}

} // namespace kx
