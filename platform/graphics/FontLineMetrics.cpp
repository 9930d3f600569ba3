/*
 * Computes a font's ascent, descent and line gap from its hhea and OS/2 tables in font units, then
 * scales them to the font's pixel size. ReadUnitMetrics reads the tables once per family, weight,
 * italic and style hint, behind a process-wide mutex and cache in FontLineMetrics. Each call then
 * multiplies the cached per-em fractions by the pixel size. When the tables give no usable values,
 * Qt's own metrics for the font are returned instead.
 */
#include "platform/graphics/FontLineMetrics.h"

#include <QByteArray>
#include <QFontMetricsF>
#include <QRawFont>
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace kx {

namespace {

// The metrics in font units per em (ascent, descent, gap); all 0 when the tables cannot be read.
struct TUnitMetrics {
    double Ascent = 0, Descent = 0, Gap = 0;
    bool Valid = false;
};

// Reads a big-endian signed 16-bit value, as OpenType tables store it; an offset past the end, as
// with a table that could not be read and came back empty, gives 0.
int Int16At(const QByteArray& table, int offset) {
    if (offset + 2 > table.size())
        return 0;
    return std::int16_t((std::uint8_t(table[offset]) << 8) | std::uint8_t(table[offset + 1]));
}

int UInt16At(const QByteArray& table, int offset) {
    if (offset + 2 > table.size())
        return 0;
    return (std::uint8_t(table[offset]) << 8) | std::uint8_t(table[offset + 1]);
}

TUnitMetrics ReadUnitMetrics(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    TUnitMetrics m;
    const double upem = raw.isValid() ? raw.unitsPerEm() : 0;
    if (upem <= 0)
        return m;
    const QByteArray hhea = raw.fontTable("hhea"), os2 = raw.fontTable("OS/2");
    // The header stores descent below the baseline as a negative number, so negating it makes both
    // ascent and descent positive.
    double ascent = Int16At(hhea, 4), descent = -Int16At(hhea, 6), gap = Int16At(hhea, 8);
    // Reading through offset 76 needs 78 bytes; a shorter OS/2 table leaves the header values as
    // they are.
    if (os2.size() >= 78) {
        const int typoAscent = Int16At(os2, 68), typoDescent = Int16At(os2, 70), typoGap = Int16At(os2, 72);
        if (ascent == 0 && descent == 0) {
            ascent = UInt16At(os2, 74);
            descent = UInt16At(os2, 76);
            gap = 0;
        }
        constexpr int UseTypoMetrics = 1 << 7;
        // Typographic values replace the others only when the flag asks for them and at least one
        // of them is non-zero.
        if ((UInt16At(os2, 62) & UseTypoMetrics) && (typoAscent != 0 || typoDescent != 0)) {
            ascent = typoAscent;
            descent = -typoDescent;
            gap = typoGap;
        }
    }
    // An ascent and descent that sum to zero or less count as unreadable, so the caller falls back
    // to Qt's metrics.
    if (ascent + descent <= 0)
        return m;
    m.Ascent = ascent / upem;
    m.Descent = descent / upem;
    m.Gap = std::max(0.0, gap / upem);
    m.Valid = true;
    return m;
}

} // namespace

TFontLineMetrics FontLineMetrics(const QFont& font) {
    static std::mutex lock;
    // Per-em fractions do not depend on size, so the key leaves the size out and fonts that differ
    // only in size share one entry.
    static std::map<std::tuple<QString, int, bool, int>, TUnitMetrics> cache;
    TUnitMetrics units;
    {
        const std::lock_guard guard(lock);
        const auto key =
            std::make_tuple(font.family(), int(font.weight()), font.italic(), int(font.styleHint()));
        auto it = cache.find(key);
        if (it == cache.end()) {
            QFont unit(font);
            unit.setPixelSize(1000);
            it = cache.emplace(key, ReadUnitMetrics(unit)).first;
        }
        units = it->second;
    }
    if (!units.Valid) {
        const QFontMetricsF m(font);
        return {m.ascent(), m.descent(), std::max(0.0, m.leading())};
    }
    // For example, an ascent of 0.9 em at pixel size 20 gives 18 pixels; without a pixel size,
    // Qt's line height is used as the scale.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : QFontMetricsF(font).height();
    return {units.Ascent * size, units.Descent * size, units.Gap * size};
}

} // namespace kx
