// Playback of enhanced metafile records: 32-bit parameters, explicit object slots, a world
// transform, paths, and coordinates of the reference device that made the file.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/MetafilePlayer.h"
#include "platform/graphics/MetafilePlayerCore_p.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kx {

namespace {

using metafile::TBrushDef;
using metafile::TFontDef;
using metafile::TPenDef;
using metafile::TReader;
using metafile::TRegionDef;

enum : std::uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_ALPHABLEND = 114,
};

constexpr std::uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr unsigned ETO_GLYPH_INDEX = 0x10;
constexpr unsigned ETO_PDY = 0x2000;

// Keeps the low 24 bits of a COLORREF and drops the top byte, so 0x02FF0000 becomes
// TColor(0xFF0000).
TColor ColorRef(std::uint32_t v) {
    return TColor(v & 0xFFFFFF);
}

// Adds to the shared player only the reading of EMF records. Each record is handed over as its own
// bounded reader, and the parameters are decoded into the logical-unit calls of TPlayer, which
// keeps all drawing state.
class TEmfPlayer : public metafile::TPlayer {
public:
    TEmfPlayer(TCanvas& canvas, const TRect& dest, const QRectF& frame, double ppiX, double ppiY)
        : TPlayer(canvas, dest, frame, ppiX, ppiY) {}

    bool Play(const TReader& data, std::size_t handles);

private:
    void Record(std::uint32_t type, const TReader& r);
    std::vector<QPointF> Points(const TReader& r, std::size_t at, std::size_t count, bool small) const;
    void PolyRecord(std::uint32_t type, const TReader& r, bool small);
    void PolyPolyRecord(bool polygon, const TReader& r, bool small);
    bool Transform(const TReader& r, std::size_t at, QTransform& out) const;
    TRegionDef RegionData(const TReader& r, std::size_t at, std::size_t size) const;
    TBrushDef BrushOf(std::uint32_t index) const;
    // The DIB a record carries at those offsets; withAlpha: with the alpha its pixels carry.
    QImage Bitmap(const TReader& r, std::size_t offBmi, std::size_t cbBmi, std::size_t offBits,
                  std::size_t cbBits, unsigned usage, bool* bottomUp = nullptr, bool withAlpha = false) const;
    void TextRecord(const TReader& r, bool wide);
};

// Walks the records in order. It returns true at EMR_EOF, and false at the first size that is
// under 8 bytes, not a multiple of 4, or longer than the bytes left. Without EOF, it succeeds only
// when the last record ends exactly at the end of the data: 100 bytes holding a 96-byte record
// leave 4 bytes, too few for another record header, so pos stays 96 and the result is false.
bool TEmfPlayer::Play(const TReader& data, std::size_t handles) {
    // The table must be sized before any record uses SetObject or SelectObject, because EMF
    // objects name their slots explicitly.
    SetObjectTableSize(handles);
    std::size_t pos = 0;
    while (data.Has(pos, 8)) {
        const std::uint32_t type = data.U32(pos), size = data.U32(pos + 4);
        // Has(pos, 8) already holds, so pos is at most data.Size() and the subtraction cannot
        // wrap.
        if (size < 8 || size % 4 != 0 || size > data.Size() - pos)
            return false; // a size of nothing, or one that runs past the data
        if (type == EMR_EOF)
            return true;
        // The header record passes through here too, because playback starts at offset 0. Its type
        // reaches the default case and draws nothing.
        Record(type, TReader(data.Data() + pos, size));
        pos += size;
    }
    return pos == data.Size();
}

// Reads count points at offset at, as pairs of 16-bit values (small) or 32-bit values. It returns
// an empty vector when the whole run is not inside the record, so callers never get a partial
// list.
std::vector<QPointF> TEmfPlayer::Points(const TReader& r, std::size_t at, std::size_t count,
                                        bool small) const {
    std::vector<QPointF> out;
    const std::size_t each = small ? 4 : 8;
    // Comparing count with Size()/each first means count * each cannot overflow before the range
    // check.
    if (count > r.Size() / each || !r.Has(at, count * each))
        return out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t p = at + i * each;
        if (small)
            out.emplace_back(r.S16(p), r.S16(p + 2));
        else
            out.emplace_back(r.S32(p), r.S32(p + 4));
    }
    return out;
}

// The point count is at offset 24 and the points start at 28. For a BEZIERTO record the curve
// starts from the current position.
void TEmfPlayer::PolyRecord(std::uint32_t type, const TReader& r, bool small) {
    const std::vector<QPointF> points = Points(r, 28, r.U32(24), small);
    if (points.empty())
        return;
    switch (type) {
    case EMR_POLYGON:
    case EMR_POLYGON16:
        PolyPolygon({points});
        break;
    case EMR_POLYLINE:
    case EMR_POLYLINE16:
        Polyline(points);
        break;
    case EMR_POLYLINETO:
    case EMR_POLYLINETO16:
        PolylineTo(points);
        break;
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16:
        PolyBezier(points, false);
        break;
    // Only EMR_POLYBEZIERTO reaches here; the 16-bit form has already been mapped onto it by the
    // caller.
    default:
        PolyBezier(points, true);
        break;
    }
}

// The record holds the number of figures at 24, the total number of points at 28, then one count
// per figure, then all the points. The figures are sliced out of the single point list in order.
void TEmfPlayer::PolyPolyRecord(bool polygon, const TReader& r, bool small) {
    const std::size_t polys = r.U32(24), total = r.U32(28);
    // Same guard as in Points: the count table must fit before polys * 4 is used.
    if (polys > r.Size() / 4 || !r.Has(32, polys * 4))
        return;
    const std::vector<QPointF> points = Points(r, 32 + polys * 4, total, small);
    // A short or missing point block leaves points empty, and the mismatch with total stops the
    // record here.
    if (points.size() != total)
        return;
    std::vector<std::vector<QPointF>> all;
    std::size_t at = 0;
    for (std::size_t i = 0; i < polys; ++i) {
        const std::size_t count = r.U32(32 + i * 4);
        // A figure that would run past the total ends the list. The figures already sliced are
        // still drawn, and any points left over are ignored.
        if (count > total - at)
            break;
        all.emplace_back(points.begin() + std::ptrdiff_t(at), points.begin() + std::ptrdiff_t(at + count));
        at += count;
    }
    if (polygon)
        PolyPolygon(all);
    else
        PolyPolyline(all);
}

// Reads six floats as the matrix eM11, eM12, eM21, eM22, eDx, eDy, in the order QTransform's
// constructor takes them. Any value that is not finite, or is larger than 1e9 in magnitude,
// rejects the whole transform.
bool TEmfPlayer::Transform(const TReader& r, std::size_t at, QTransform& out) const {
    double v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = r.F32(at + std::size_t(i) * 4);
        if (!std::isfinite(v[i]) || std::abs(v[i]) > 1e9)
            return false;
    }
    // A short read yields 0, which passes the check above, so the reader's short flag has to be
    // tested separately. The flag is sticky, so an earlier short read on the same record also
    // rejects the transform.
    if (r.IsShort())
        return false;
    out = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

// Decodes region data: a header whose own size is at `at` and whose rectangle count is at at+8,
// followed by 16-byte rectangles given as left, top, right and bottom. Only as many rectangles are
// taken as fit in size; with size 64 and a 32-byte header, that is 2.
TRegionDef TEmfPlayer::RegionData(const TReader& r, std::size_t at, std::size_t size) const {
    TRegionDef region;
    if (!r.Has(at, size) || size < 32)
        return region;
    const std::size_t headerSize = r.U32(at), count = r.U32(at + 8);
    if (headerSize < 32 || headerSize > size)
        return region;
    const std::size_t rectsAt = at + headerSize;
    const std::size_t fit = (size - headerSize) / 16;
    for (std::size_t i = 0; i < std::min(count, fit); ++i) {
        const std::size_t p = rectsAt + i * 16;
        const int l = r.S32(p), t = r.S32(p + 4), rt = r.S32(p + 8), b = r.S32(p + 12);
        // Empty or inverted rectangles are skipped, as are sides of 2^30 or more. The 64-bit
        // subtraction keeps the width test from overflowing. A rectangle with right 10 and left 2
        // becomes QRect(2, t, 8, h), so right and bottom are exclusive.
        if (rt > l && b > t && std::int64_t(rt) - l < (1 << 30) && std::int64_t(b) - t < (1 << 30))
            region.Rects.emplace_back(l, t, rt - l, b - t);
    }
    return region;
}

// An index with the high bit set names a stock brush. Values 0 to 4 select a solid colour from the
// table, white first and black last; any other stock value gives a null brush. A slot that is
// empty or holds something other than a brush also gives a null brush.
TBrushDef TEmfPlayer::BrushOf(std::uint32_t index) const {
    if (index & 0x80000000u) {
        static constexpr TColor colors[5] = {clWhite, TColor(0xC0C0C0), TColor(0x808080), TColor(0x404040),
                                             clBlack};
        const std::uint32_t n = index & 0x7FFFFFFF;
        if (n <= 4)
            return TBrushDef{metafile::BS_SOLID, colors[n], 0, nullptr};
        return TBrushDef{metafile::BS_NULL, clWhite, 0, nullptr};
    }
    if (const metafile::TObject* o = Object(index))
        if (const auto* brush = std::get_if<TBrushDef>(o))
            return *brush;
    return TBrushDef{metafile::BS_NULL, clWhite, 0, nullptr};
}

QImage TEmfPlayer::Bitmap(const TReader& r, std::size_t offBmi, std::size_t cbBmi, std::size_t offBits,
                          std::size_t cbBits, unsigned usage, bool* bottomUp, bool withAlpha) const {
    // Header, masks and colour table must lie inside cbBmi bytes, the pixels inside cbBits: the DIB
    // reader refuses a DIB whose header claims more than they hold.
    const auto info = r.Bytes(offBmi, cbBmi);
    // Bytes returns an empty span when a count is 0 or the range leaves the record. Either case
    // gives a null image.
    const auto bits = r.Bytes(offBits, cbBits);
    if (info.empty() || bits.empty())
        return {};
    // Any usage other than DIB_PAL_COLORS is treated as DIB_RGB_COLORS.
    usage = usage == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    // The alpha path does not report row order. Callers that ask for alpha pass no bottomUp.
    if (withAlpha)
        return metafile::DecodeDibWithAlpha(info, bits, usage);
    return metafile::DecodeDib(info, bits, usage, bottomUp);
}

// Decodes an EMR_EXTTEXTOUTA/W record. The reference point is at 36, the character count at 44,
// the string offset at 48, the options at 52, the rectangle at 56 to 68 and the advance offset at
// 72.
void TEmfPlayer::TextRecord(const TReader& r, bool wide) {
    const double x = r.S32(36), y = r.S32(40);
    const std::size_t count = r.U32(44), offString = r.U32(48), offDx = r.U32(72);
    const unsigned options = r.U32(52);
    const QRectF rect(QPointF(r.S32(56), r.S32(60)), QPointF(r.S32(64), r.S32(68)));
    // Glyph-index text is skipped, since its values are not characters. count > Size() both
    // rejects impossible counts and keeps count * 2 from overflowing.
    if (r.IsShort() || (options & ETO_GLYPH_INDEX) || count > r.Size())
        return;
    const auto bytes = r.Bytes(offString, count * (wide ? 2 : 1));
    // A zero count is allowed through, so an empty string can still paint the opaque rectangle.
    if (bytes.empty() && count > 0)
        return;
    // Advances: one per character unit, or an x and y pair each with ETO_PDY.
    std::vector<double> dx;
    // With ETO_PDY, only the x advance of each pair is read. The whole table has to be present,
    // otherwise no advances are used at all.
    const std::size_t stride = (options & ETO_PDY) ? 8 : 4;
    if (offDx != 0 && count > 0 && r.Has(offDx, count * stride))
        for (std::size_t i = 0; i < count; ++i)
            dx.push_back(r.S32(offDx + i * stride));
    QString text;
    if (wide) {
        std::vector<double> perPoint;
        for (std::size_t i = 0; i < count; ++i) {
            char16_t unit = char16_t(bytes[i * 2] | bytes[i * 2 + 1] << 8);
            // A high surrogate followed by a low surrogate becomes one code point, and their two
            // advances are summed. The units D83D and DE00 with dx {10, 0} give one character with
            // advance 10.
            const bool pair = QChar::isHighSurrogate(unit) && i + 1 < count &&
                              QChar::isLowSurrogate(char16_t(bytes[i * 2 + 2] | bytes[i * 2 + 3] << 8));
            text += QChar(unit);
            double advance = i < dx.size() ? dx[i] : 0;
            if (pair) {
                ++i;
                text += QChar(char16_t(bytes[i * 2] | bytes[i * 2 + 1] << 8));
                advance += i < dx.size() ? dx[i] : 0;
            }
            perPoint.push_back(advance);
        }
        // Advances are replaced only if the record had them. An empty dx tells Text to use the
        // font's own spacing.
        if (!dx.empty())
            dx = std::move(perPoint);
    } else {
        // Narrow text is converted with the selected font's charset, and its per-byte advances are
        // regrouped per code point there.
        text = metafile::DecodeCharsetText(bytes, S.Font.Charset, &dx);
    }
    // The rectangle counts only when ETO_OPAQUE or ETO_CLIPPED asks for it; otherwise Text gets
    // null.
    const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    Text(x, y, text, dx, options, hasRect ? &rect : nullptr);
}

// Dispatches one record by type. Parameters start at offset 8, after the type and size. A field
// beyond the record reads as 0, so a truncated record acts on zeros unless the case checks for
// that.
void TEmfPlayer::Record(std::uint32_t type, const TReader& r) {
    switch (type) {
    case EMR_SETWINDOWEXTEX:
        SetWindowExt(r.S32(8), r.S32(12));
        break;
    case EMR_SETWINDOWORGEX:
        SetWindowOrg(r.S32(8), r.S32(12));
        break;
    case EMR_SETVIEWPORTEXTEX:
        SetViewportExt(r.S32(8), r.S32(12));
        break;
    case EMR_SETVIEWPORTORGEX:
        SetViewportOrg(r.S32(8), r.S32(12));
        break;
    case EMR_SCALEVIEWPORTEXTEX:
        ScaleViewportExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20));
        break;
    case EMR_SCALEWINDOWEXTEX:
        ScaleWindowExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20));
        break;
    case EMR_SETMAPMODE:
        SetMapMode(int(r.U32(8)));
        break;
    case EMR_SETBKMODE:
        // Values other than the two modes are ignored, and the previous mode stays.
        if (r.U32(8) == TRANSPARENT || r.U32(8) == OPAQUE)
            S.BkMode = int(r.U32(8));
        break;
    case EMR_SETPOLYFILLMODE:
        if (r.U32(8) == ALTERNATE || r.U32(8) == WINDING)
            S.PolyFill = int(r.U32(8));
        break;
    case EMR_SETROP2:
        // Only the low byte is kept as the binary raster operation.
        S.Rop2 = int(r.U32(8) & 0xFF);
        break;
    case EMR_SETSTRETCHBLTMODE:
        if (r.U32(8) >= BLACKONWHITE && r.U32(8) <= HALFTONE)
            S.StretchMode = int(r.U32(8));
        break;
    case EMR_SETTEXTALIGN:
        // Only the bits in this mask survive; any other alignment flags in the record are dropped.
        S.TextAlign = r.U32(8) & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
        break;
    case EMR_SETTEXTCOLOR:
        S.TextColor = ColorRef(r.U32(8));
        break;
    case EMR_SETBKCOLOR:
        S.BkColor = ColorRef(r.U32(8));
        break;
    case EMR_SAVEDC:
        SaveDC();
        break;
    case EMR_RESTOREDC:
        RestoreDC(r.S32(8));
        break;
    case EMR_SETWORLDTRANSFORM: {
        QTransform x;
        if (Transform(r, 8, x))
            S.World = x;
        break;
    }
    case EMR_MODIFYWORLDTRANSFORM: {
        QTransform x;
        const std::uint32_t mode = r.U32(32);
        // Mode 1 resets to identity without reading a matrix. Modes 2 to 4 need a readable matrix,
        // and any other mode leaves World as it was.
        if (mode == 1)
            S.World = QTransform();
        else if (!Transform(r, 8, x))
            break;
        else if (mode == 2)
            S.World = x * S.World; // the new transform applies first
        else if (mode == 3)
            S.World = S.World * x;
        else if (mode == 4)
            S.World = x;
        break;
    }

    case EMR_CREATEPEN: {
        TPenDef pen;
        pen.Style = int(r.U32(12));
        pen.Width = r.S32(16);
        // A width of zero or less makes the pen one device pixel wide.
        pen.Cosmetic = pen.Width <= 0;
        pen.Color = ColorRef(r.U32(24));
        SetObject(r.U32(8), pen);
        break;
    }
    case EMR_EXTCREATEPEN: {
        TPenDef pen;
        const std::uint32_t style = r.U32(28);
        pen.Style = int(style & metafile::PS_STYLE_MASK);
        pen.Cosmetic = !(style & metafile::PS_GEOMETRIC);
        // Widths above this bound become 0, which TPenDef treats as one device pixel.
        pen.Width = r.U32(32) > 0x7FFFFFF ? 0 : double(r.U32(32));
        pen.Color = ColorRef(r.U32(40));
        // A pen whose brush style field is BS_NULL draws nothing, so it gets the null style.
        if (r.U32(36) == metafile::BS_NULL)
            pen.Style = metafile::PS_NULL;
        SetObject(r.U32(8), pen);
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        TBrushDef brush;
        brush.Style = int(r.U32(12));
        brush.Color = ColorRef(r.U32(16));
        brush.Hatch = int(r.U32(20));
        // Pattern styles cannot be built from this record alone, so any style other than solid,
        // null or hatched falls back to solid in the record's colour.
        if (brush.Style != metafile::BS_SOLID && brush.Style != metafile::BS_NULL &&
            brush.Style != metafile::BS_HATCHED)
            brush.Style = metafile::BS_SOLID;
        SetObject(r.U32(8), brush);
        break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        TBrushDef brush;
        const QImage image = Bitmap(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), r.U32(12));
        // A DIB that fails to decode still fills the slot: the brush stays solid, with colour
        // 0x808080 and no pattern. Later selects of that slot still find a brush.
        if (!image.isNull()) {
            brush.Pattern = std::make_shared<TBitmap>();
            brush.Pattern->AssignImage(image);
        } else {
            brush.Color = TColor(0x808080);
        }
        SetObject(r.U32(8), brush);
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        TFontDef font;
        font.Height = r.S32(12);
        font.Escapement = r.S32(20);
        font.Weight = r.S32(28);
        font.Italic = r.U8(32) != 0;
        font.Underline = r.U8(33) != 0;
        font.StrikeOut = r.U8(34) != 0;
        font.Charset = r.U8(35);
        font.PitchAndFamily = r.U8(39);
        std::u16string face;
        // The face is read as at most 32 UTF-16 units, ending at the first zero or at the end of
        // the record.
        for (std::size_t i = 0; i < 32 && r.Has(40 + i * 2, 2); ++i) {
            const char16_t c = char16_t(r.U16(40 + i * 2));
            if (c == 0)
                break;
            face.push_back(c);
        }
        font.Face = QString::fromStdU16String(face).toStdString();
        // Escapements beyond 36000 tenths, that is 3600 degrees either way, are treated as 0.
        if (font.Escapement < -36000 || font.Escapement > 36000)
            font.Escapement = 0;
        SetObject(r.U32(8), font);
        break;
    }
    case EMR_CREATEPALETTE:
        SetObject(r.U32(8), metafile::TPaletteDef{});
        break;
    case EMR_SELECTOBJECT: {
        const std::uint32_t index = r.U32(8);
        // The high bit marks a stock object, which is never kept in the table.
        if (index & 0x80000000u)
            SelectStockObject(index);
        else
            SelectObject(index);
        break;
    }
    case EMR_DELETEOBJECT:
        DeleteObject(r.U32(8));
        break;

    case EMR_INTERSECTCLIPRECT:
        IntersectClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20));
        break;
    case EMR_EXCLUDECLIPRECT:
        ExcludeClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20));
        break;
    case EMR_OFFSETCLIPRGN:
        OffsetClip(r.S32(8), r.S32(12));
        break;
    case EMR_EXTSELECTCLIPRGN: {
        const std::size_t size = r.U32(8);
        const int mode = int(r.U32(12));
        // A size of 0 carries no region. A null pointer goes to SelectClipRegion together with the
        // mode.
        if (size == 0) {
            SelectClipRegion(nullptr, mode);
        } else {
            // Clip regions are mapped as reference-device units (true).
            const QRegion region = DeviceRegion(RegionData(r, 16, size), true);
            SelectClipRegion(&region, mode);
        }
        break;
    }
    case EMR_SELECTCLIPPATH:
        SelectClipPath(int(r.U32(8)));
        break;

    case EMR_MOVETOEX:
        MoveTo(r.S32(8), r.S32(12));
        break;
    case EMR_LINETO:
        LineTo(r.S32(8), r.S32(12));
        break;
    case EMR_SETPIXELV:
        SetPixel(r.S32(8), r.S32(12), ColorRef(r.U32(16)));
        break;
    case EMR_RECTANGLE:
        Rectangle(r.S32(8), r.S32(12), r.S32(16), r.S32(20));
        break;
    case EMR_ELLIPSE:
        Ellipse(r.S32(8), r.S32(12), r.S32(16), r.S32(20));
        break;
    case EMR_ROUNDRECT:
        RoundRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20), r.S32(24), r.S32(28));
        break;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: {
        if (!r.Has(8, 32))
            break;
        const TArcKind kind = type == EMR_ARC     ? TArcKind::Arc
                              : type == EMR_CHORD ? TArcKind::Chord
                              : type == EMR_PIE   ? TArcKind::Pie
                                                  : TArcKind::ArcTo;
        ArcShape(kind, r.S32(8), r.S32(12), r.S32(16), r.S32(20), r.S32(24), r.S32(28), r.S32(32), r.S32(36));
        break;
    }
    case EMR_ANGLEARC:
        // The radius is clamped to 2^30, so a huge unsigned value cannot reach the geometry.
        AngleArc(r.S32(8), r.S32(12), std::min<double>(r.U32(16), 1 << 30), r.F32(20), r.F32(24));
        break;
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIERTO:
        PolyRecord(type, r, false);
        break;
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYLINETO16:
    case EMR_POLYBEZIER16:
    case EMR_POLYBEZIERTO16:
        // Each 16-bit type sits a fixed 83 above its 32-bit form: POLYGON16 (86) becomes POLYGON
        // (3), and POLYBEZIERTO16 (88) becomes POLYBEZIERTO (5). PolyRecord's switch therefore
        // only sees the 32-bit types.
        PolyRecord(type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER), r, true);
        break;
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE:
        PolyPolyRecord(type == EMR_POLYPOLYGON, r, false);
        break;
    case EMR_POLYPOLYGON16:
    case EMR_POLYPOLYLINE16:
        PolyPolyRecord(type == EMR_POLYPOLYGON16, r, true);
        break;

    case EMR_BEGINPATH:
        BeginPath();
        break;
    case EMR_ENDPATH:
        EndPath();
        break;
    case EMR_CLOSEFIGURE:
        CloseFigure();
        break;
    case EMR_ABORTPATH:
        AbortPath();
        break;
    case EMR_FILLPATH:
        FillPath(true, false);
        break;
    case EMR_STROKEPATH:
        FillPath(false, true);
        break;
    case EMR_STROKEANDFILLPATH:
        FillPath(true, true);
        break;

    case EMR_FILLRGN:
        // These regions are passed with reference false, so DeviceRegion maps them through the
        // logical mapping rather than the reference-device one used for clipping.
        FillRegion(DeviceRegion(RegionData(r, 32, r.U32(24)), false), BrushOf(r.U32(28)));
        break;
    case EMR_FRAMERGN:
        FrameRegion(DeviceRegion(RegionData(r, 40, r.U32(24)), false), BrushOf(r.U32(28)), r.S32(32),
                    r.S32(36));
        break;
    case EMR_PAINTRGN:
        FillRegion(DeviceRegion(RegionData(r, 28, r.U32(24)), false), S.Brush);
        break;
    case EMR_INVERTRGN:
        InvertRegion(DeviceRegion(RegionData(r, 28, r.U32(24)), false));
        break;

    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
        TextRecord(r, type == EMR_EXTTEXTOUTW);
        break;

    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND: {
        const int xDest = r.S32(24), yDest = r.S32(28), cxDest = r.S32(32), cyDest = r.S32(36);
        const std::uint32_t rop = r.U32(40);
        const int xSrc = r.S32(44), ySrc = r.S32(48);
        // BITBLT copies without stretching, so its source size is the destination size. The
        // stretch and blend records carry their own source size at 100 and 104.
        const int cxSrc = type == EMR_BITBLT ? cxDest : r.S32(100);
        const int cySrc = type == EMR_BITBLT ? cyDest : r.S32(104);
        if (r.U32(88) == 0) { // no source bitmap: a pattern operation
            // Only BITBLT draws a pattern without a source; the stretch and blend records draw
            // nothing in that case.
            if (type == EMR_BITBLT)
                PatBlt(xDest, yDest, cxDest, cyDest, rop);
            break;
        }
        // A blend with per-pixel alpha (AC_SRC_ALPHA) takes the alpha of the source's pixels.
        const bool perPixel = type == EMR_ALPHABLEND && ((rop >> 24) & 0xFF) == 1;
        QImage image = Bitmap(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80), nullptr, perPixel);
        if (type == EMR_ALPHABLEND) {
            // The source (premultiplied where it has alpha) times the constant alpha.
            const int constant = (rop >> 16) & 0xFF;
            // The image is painted with opacity constant/255 into a transparent premultiplied
            // copy. A constant of 128 leaves about half of each pixel's coverage, and 255 skips
            // the step.
            if (constant < 255 && !image.isNull()) {
                QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
                faded.fill(Qt::transparent);
                QPainter painter(&faded);
                painter.setOpacity(constant / 255.0);
                painter.drawImage(0, 0, image);
                painter.end();
                image = faded;
            }
            // The blend's field is not a raster operation, so the already-faded image is drawn as
            // a plain copy.
            Blit(xDest, yDest, cxDest, cyDest, image, xSrc, ySrc, cxSrc, cySrc, SRCCOPY);
        } else {
            Blit(xDest, yDest, cxDest, cyDest, image, xSrc, ySrc, cxSrc, cySrc, rop);
        }
        break;
    }
    case EMR_STRETCHDIBITS: {
        const int xDest = r.S32(24), yDest = r.S32(28), xSrc = r.S32(32), ySrc = r.S32(36);
        const int cxSrc = r.S32(40), cySrc = r.S32(44);
        const std::uint32_t rop = r.U32(68);
        const int cxDest = r.S32(72), cyDest = r.S32(76);
        // A zero header size means there is no bitmap, so the destination is painted with the
        // pattern operation instead.
        if (r.U32(52) == 0) {
            PatBlt(xDest, yDest, cxDest, cyDest, rop);
            break;
        }
        bool bottomUp = true;
        const QImage image = Bitmap(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64), &bottomUp);
        // The source origin of a bottom-up DIB is its lower-left corner.
        const std::int64_t top = bottomUp ? std::int64_t(image.height()) - ySrc - cySrc : ySrc;
        // Tops of 2^24 or more in magnitude are skipped, which also keeps the conversion to int in
        // range.
        if (std::abs(top) < (1 << 24))
            Blit(xDest, yDest, cxDest, cyDest, image, xSrc, int(top), cxSrc, cySrc, rop);
        break;
    }
    case EMR_SETDIBITSTODEVICE: {
        const int xDest = r.S32(24), yDest = r.S32(28), xSrc = r.S32(32), ySrc = r.S32(36);
        const int cx = r.S32(40), cy = r.S32(44);
        bool bottomUp = true;
        // Unlike STRETCHDIBITS, there is no empty-header shortcut here. Source and destination
        // have the same size and are copied with SRCCOPY.
        const QImage image = Bitmap(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64), &bottomUp);
        const std::int64_t top = bottomUp ? std::int64_t(image.height()) - ySrc - cy : ySrc;
        if (std::abs(top) < (1 << 24))
            Blit(xDest, yDest, cx, cy, image, xSrc, int(top), cx, cy, SRCCOPY);
        break;
    }
    default:
        break; // comments, palettes, colour management and records this player does not draw
    }
}

} // namespace

// Checks the header, derives the reference device's resolution and the picture frame, then plays
// every record through one TEmfPlayer. It returns false on a bad header or a bad record size.
bool PlayEmf(TCanvas& canvas, const TRect& dest, std::string_view data) {
    const TReader header(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    const std::uint32_t headerSize = header.U32(4);
    // The short flag catches data too small to hold these fields, whose reads would otherwise be
    // 0.
    if (header.U32(0) != EMR_HEADER || header.U32(40) != EmfSignature || headerSize < 88 || header.IsShort())
        return false;
    // The reference device: its pixels per inch, from its size in pixels and millimetres
    // (micrometres where the header has them).
    double ppiX = 96, ppiY = 96;
    const double devX = header.S32(72), devY = header.S32(76);
    double mmX = header.S32(80), mmY = header.S32(84);
    // The micrometre sizes replace the millimetre ones only if the header is long enough to hold
    // them and both are positive.
    if (headerSize >= 108 && header.S32(100) > 0 && header.S32(104) > 0) {
        mmX = header.S32(100) / 1000.0;
        mmY = header.S32(104) / 1000.0;
    }
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
        // Pixels per inch is the device size in pixels times 25.4 over its size in millimetres.
        // 1920 pixels over 508 mm gives 96; any missing or non-positive size keeps 96.
        ppiX = devX * 25.4 / mmX;
        ppiY = devY * 25.4 / mmY;
    }
    // The frame is kept in hundredths of a millimetre.
    const double l = header.S32(24), t = header.S32(28), r = header.S32(32), b = header.S32(36);
    // Hundredths of a millimetre become reference pixels through ppi / 2540. At 96 ppi, a frame
    // 2540 units wide is 96 pixels wide.
    const QRectF frame(l * ppiX / 2540, t * ppiY / 2540, (r - l) * ppiX / 2540, (b - t) * ppiY / 2540);
    TEmfPlayer player(canvas, dest, frame, ppiX, ppiY);
    // The object table size comes from the header's 16-bit handle count.
    const bool played = player.Play(header, header.U16(56));
    // Called after Play whatever it returns, so a mask still held when playback stops early, or at
    // EOF, is drawn as recorded.
    player.DrawHeldMask();
    return played;
}

} // namespace kx
