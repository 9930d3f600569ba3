// TGIFColorMap: a colour table of a GIF file (the global table of the header or the local table
// of a frame). Up to 256 entries of red, green and blue; written padded to a power-of-two size;
// converted to and from logical palettes and DIB colour tables. Its owner hears of every change
// so that cached palettes and bitmaps are dropped.
#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/codecs/GifTypes.h"
#include "platform/graphics/Color.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class TStream;

class TGIFColorMap {
public:
    static constexpr int MaxColors = 256;

    TGIFColorMap() = default;
    virtual ~TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;

    // No entries, no capacity, not optimised (the owner is not told).
    void Clear();
    int Count() const { return int(FColors.size()); }
    int Capacity() const { return FCapacity; }
    // Asks for room for count entries: 16 up to 16, else count rounded up to 32, at most 256.
    // A smaller capacity than the current one changes nothing.
    void SetCapacity(int count);
    // Smallest b >= 1 with 2^b >= Count (0 for an empty map).
    int BitsPerPixel() const;
    bool Optimized() const { return FOptimized; }
    void SetOptimized(bool value) { FOptimized = value; }

    // An index outside the map warns "Invalid color index" and answers entry 0; an empty map
    // then raises "Color table is empty".
    TColor GetColor(int index);
    // An index outside the map raises "Invalid color index".
    void SetColor(int index, TColor color);
    TColor operator[](int index) { return GetColor(index); }
    // Raw entries; callers check the index.
    const TGIFColor& Data(int index) const { return FColors[std::size_t(index)]; }
    TGIFColor& Data(int index) { return FColors[std::size_t(index)]; }
    const std::vector<TGIFColor>& Colors() const { return FColors; }

    // Appends; the 257th colour raises "Color table overflow".
    int Add(TColor color);
    // The index of an equal entry, else Add.
    int AddUnique(TColor color);
    void Delete(int index);
    // Optimised maps are searched from the front, others from the back; -1 when none matches.
    int IndexOf(TColor color) const;

    // Count x 3 bytes, then black entries up to 2^BitsPerPixel; nothing for an empty map.
    void SaveToStream(TStream& stream) const;
    // Clears, then reads count entries ("Premature end of data" when short).
    void LoadFromStream(TStream& stream, int count);

    // Up to 256 entries of a logical palette; none leaves the map empty without a change notice.
    void ImportPalette(const TMaxLogPalette* palette);
    void ImportColorMap(const TGIFColor* colors, int count);
    // Windows RGBQUAD entries (blue, green, red, reserved).
    void ImportColorTable(const RGBQUAD* table, int count);
    // The colour table of an indexed bitmap (at most 256 entries).
    void ImportDIBColors(const std::vector<QRgb>& table);
    // A new palette of Count entries flagged PC_NOCOLLAPSE; nullptr for an empty map.
    std::unique_ptr<TMaxLogPalette> ExportPalette() const;

    // Copies entries, count, capacity and the optimised flag.
    void Assign(const TGIFColorMap& source);

    // One entry of a map's histogram: how often the entry at Index is used.
    struct TUsageCount {
        std::int64_t Count = 0;
        int Index = 0;
    };
    // Sorts the map by decreasing use and drops unused colours; false for maps of 0 or 1 entry.
    bool DoOptimize();
    virtual bool Optimize() { return DoOptimize(); }

    static TGIFColor Color2RGB(TColor color);
    static TColor RGB2Color(const TGIFColor& color);

    // Called after every change of the entries.
    virtual void Changed() {}
    virtual void Warning(TGIFSeverity severity, const std::string& message);
    // Use counts of each entry by the frames that draw with this map (counts has Count cells).
    virtual void BuildHistogram(std::vector<std::int64_t>& counts) { (void)counts; }
    // Replaces every pixel of those frames by map[pixel] (and their transparent indexes).
    virtual void MapImages(const std::vector<int>& map) { (void)map; }

private:
    void Grow(int count);

    std::vector<TGIFColor> FColors;
    int FCapacity = 0;
    bool FOptimized = false;
};

} // namespace kx
