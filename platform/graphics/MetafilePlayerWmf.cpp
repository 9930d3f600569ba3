// Playback of Windows metafile records. Parameters are 16-bit words, stored in the reverse
// order of the drawing call's arguments.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/MetafilePlayer.h"
#include "platform/graphics/MetafilePlayerCore_p.h"

#include <algorithm>

namespace kx {

namespace {

using metafile::TBrushDef;
using metafile::TFontDef;
using metafile::TPenDef;
using metafile::TReader;
using metafile::TRegionDef;

// Function numbers of the records this player recognises; any other number reaching Record falls
// to its default case and draws nothing.
enum : std::uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_SETBKCOLOR = 0x0201,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_FRAMEREGION = 0x0429,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_ESCAPE = 0x0626,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
    META_CREATEPALETTE = 0x00F7,
};

// Keeps only the low three bytes of a stored colour and drops the top byte, so 0x01FF0000 becomes
// 0xFF0000.
TColor ColorRef(std::uint32_t v) {
    return TColor(v & 0xFFFFFF);
}

// A device-dependent bitmap of the old blit records: rows padded to two bytes, top row first.
QImage DecodeBitmap16(const TReader& p, std::size_t at) {
    // Width, height and row length sit at offsets 2, 4 and 6 of the header, and bits per pixel at
    // byte 9; only 1 and 24 bits are decoded, and anything else gives a null image.
    const int width = p.S16(at + 2), height = p.S16(at + 4), widthBytes = p.S16(at + 6);
    const int bitsPixel = p.U8(at + 9);
    if (p.IsShort() || width <= 0 || height <= 0 || widthBytes <= 0 || (bitsPixel != 1 && bitsPixel != 24))
        return {};
    // Rejects rows too short for their pixels; for example, width 10 at 24 bits needs 240 bits, so
    // a row length of 30 bytes passes and 29 fails. The 64-bit product cannot overflow.
    if (std::int64_t(widthBytes) * 8 < std::int64_t(width) * bitsPixel)
        return {};
    // Pixel rows follow the ten-byte header; an empty result from Bytes ends decoding with a null
    // image.
    const auto bits = p.Bytes(at + 10, std::size_t(widthBytes) * std::size_t(height));
    if (bits.empty())
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bits.data() + std::size_t(y) * std::size_t(widthBytes);
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // In 1-bit rows the top bit of each byte is the leftmost pixel, so x = 9 tests mask
            // 0x40 of byte 1; a set bit becomes white and a clear bit black. 24-bit pixels are
            // stored blue, green, red.
            if (bitsPixel == 1)
                out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
            else
                out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        }
    }
    return image;
}

// Turns each record's parameters into calls on TPlayer, which holds the drawing state S and the
// object table that records create, select and delete by index.
class TWmfPlayer : public metafile::TPlayer {
public:
    TWmfPlayer(TCanvas& canvas, const TRect& dest, const TRect& frame, int unitsPerInch)
        : TPlayer(canvas, dest, QRectF(frame.Left, frame.Top, frame.Width(), frame.Height()), unitsPerInch,
                  unitsPerInch) {
        // The metafile's window fills the frame unless its records say otherwise.
        S.MapMode = MM_ANISOTROPIC;
        // Window and viewport both equal the frame, so logical units map one to one onto frame
        // units until a record changes the mapping; a zero frame side becomes 1 so neither extent
        // is zero.
        S.WinOrg = S.VpOrg = QPointF(frame.Left, frame.Top);
        S.WinExt = S.VpExt =
            QSizeF(frame.Width() != 0 ? frame.Width() : 1, frame.Height() != 0 ? frame.Height() : 1);
    }

    bool Play(std::string_view data);

private:
    // words is the whole record size in 16-bit words, six-byte header included; p covers only the
    // parameters.
    void Record(std::uint16_t function, const TReader& p, std::size_t words);
    std::vector<QPointF> Points(const TReader& p, std::size_t at, std::size_t count) const;
    QString DecodeText(const TReader& p, std::size_t at, std::size_t count, std::vector<double>* dx) const;
    // Null both for an empty or out-of-range slot and for a slot holding some other kind of
    // object.
    const TRegionDef* Region(std::size_t index) const {
        const metafile::TObject* o = Object(index);
        return o ? std::get_if<TRegionDef>(o) : nullptr;
    }
};

// The header must be type 1 or 2 and at least nine words long, and its word at byte 10 sizes the
// object table. The method returns true at an end record, false on a bad header or record size,
// and otherwise true only if the last record ends exactly at the end of the data.
bool TWmfPlayer::Play(std::string_view data) {
    const TReader header(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    const std::uint16_t type = header.U16(0), headerWords = header.U16(2);
    if (header.IsShort() || (type != 1 && type != 2) || headerWords < 9)
        return false;
    SetObjectTableSize(header.U16(10));
    // Records start right after the header; for example, nine header words put the first record at
    // byte 18.
    std::size_t pos = std::size_t(headerWords) * 2;
    // Six bytes is the smallest readable record header; a tail of one to five bytes leaves the
    // loop and makes the result false.
    while (pos + 6 <= data.size()) {
        const TReader r(reinterpret_cast<const std::uint8_t*>(data.data()) + pos, data.size() - pos);
        const std::uint32_t words = r.U32(0);
        const std::uint16_t function = r.U16(4);
        if (function == META_EOF)
            return true;
        // Fewer than three words cannot hold the header. Dividing the remaining bytes, rather than
        // doubling words, keeps the comparison free of overflow.
        if (words < 3 || words > (data.size() - pos) / 2)
            return false; // a size of nothing, or one that runs past the data
        const std::size_t bytes = std::size_t(words) * 2;
        Record(function, TReader(r.Data() + 6, bytes - 6), words);
        pos += bytes;
    }
    return pos == data.size();
}

// Each point is a signed x and y, four bytes in all; if any is missing the result is empty, so
// callers compare its size with count.
std::vector<QPointF> TWmfPlayer::Points(const TReader& p, std::size_t at, std::size_t count) const {
    std::vector<QPointF> out;
    if (!p.Has(at, count * 4))
        return out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.emplace_back(p.S16(at + i * 4), p.S16(at + i * 4 + 2));
    return out;
}

QString TWmfPlayer::DecodeText(const TReader& p, std::size_t at, std::size_t count,
                               std::vector<double>* dx) const {
    // Bytes are decoded with the charset of the font selected now, so a font selection before a
    // text record changes how its bytes read; dx, when given, goes to the decoder with them.
    const auto bytes = p.Bytes(at, count);
    return metafile::DecodeCharsetText(bytes, S.Font.Charset, dx);
}

void TWmfPlayer::Record(std::uint16_t function, const TReader& p, std::size_t words) {
    // Blit records without a bitmap have exactly as many parameter words as the high byte of
    // their function number says.
    const bool noBitmap = words == std::size_t(function >> 8) + 3;
    // For example, META_BITBLT is 0x0922, so a record of 9 + 3 = 12 words carries no bitmap and is
    // drawn as a pattern fill.
    switch (function) {
    case META_SAVEDC:
        SaveDC();
        break;
    case META_RESTOREDC:
        RestoreDC(p.S16(0));
        break;
    case META_SETBKCOLOR:
        S.BkColor = ColorRef(p.U32(0));
        break;
    case META_SETTEXTCOLOR:
        S.TextColor = ColorRef(p.U32(0));
        break;
    case META_SETBKMODE:
        // Any other mode is ignored, leaving the previous one in force.
        if (p.U16(0) == TRANSPARENT || p.U16(0) == OPAQUE)
            S.BkMode = p.U16(0);
        break;
    case META_SETMAPMODE:
        SetMapMode(p.U16(0));
        break;
    case META_SETROP2:
        S.Rop2 = p.U16(0);
        break;
    case META_SETPOLYFILLMODE:
        if (p.U16(0) == ALTERNATE || p.U16(0) == WINDING)
            S.PolyFill = p.U16(0);
        break;
    case META_SETSTRETCHBLTMODE:
        // Values outside this range leave the previous stretch mode in force.
        if (p.U16(0) >= BLACKONWHITE && p.U16(0) <= HALFTONE)
            S.StretchMode = p.U16(0);
        break;
    case META_SETTEXTCHAREXTRA:
        S.CharExtra = p.S16(0);
        break;
    case META_SETTEXTALIGN:
        // Only the current-position, centring and baseline bits are kept; all other alignment bits
        // are dropped.
        S.TextAlign = p.U16(0) & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
        break;
    case META_SETWINDOWORG:
        // Parameters are stored in reverse, so y is at byte 0 and x at byte 2.
        SetWindowOrg(p.S16(2), p.S16(0));
        break;
    case META_SETWINDOWEXT:
        SetWindowExt(p.S16(2), p.S16(0));
        break;
    case META_SETVIEWPORTORG:
        SetViewportOrg(p.S16(2), p.S16(0));
        break;
    case META_SETVIEWPORTEXT:
        SetViewportExt(p.S16(2), p.S16(0));
        break;
    case META_OFFSETWINDOWORG:
        // Offset records add their values to the current origin, in logical units.
        SetWindowOrg(S.WinOrg.x() + p.S16(2), S.WinOrg.y() + p.S16(0));
        break;
    case META_OFFSETVIEWPORTORG:
        SetViewportOrg(S.VpOrg.x() + p.S16(2), S.VpOrg.y() + p.S16(0));
        break;
    case META_SCALEWINDOWEXT:
        // Stored last-first, the four values reach the call in argument order: x numerator, x
        // denominator, y numerator, y denominator.
        ScaleWindowExt(p.S16(6), p.S16(4), p.S16(2), p.S16(0));
        break;
    case META_SCALEVIEWPORTEXT:
        ScaleViewportExt(p.S16(6), p.S16(4), p.S16(2), p.S16(0));
        break;

    case META_CREATEPENINDIRECT: {
        TPenDef pen;
        // Style at byte 0 and width at byte 2; the word at byte 4 is not read, and the colour
        // starts at byte 6.
        pen.Style = p.U16(0);
        pen.Width = p.S16(2);
        pen.Cosmetic = pen.Width <= 0; // no width: one device pixel
        pen.Color = ColorRef(p.U32(6));
        AddObject(pen);
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        TBrushDef brush;
        brush.Style = p.U16(0);
        brush.Color = ColorRef(p.U32(2));
        brush.Hatch = p.U16(6);
        // Any other style, pattern styles included, becomes a solid brush of the stored colour.
        if (brush.Style != metafile::BS_SOLID && brush.Style != metafile::BS_NULL &&
            brush.Style != metafile::BS_HATCHED)
            brush.Style = metafile::BS_SOLID;
        AddObject(brush);
        break;
    }
    case META_CREATEFONTINDIRECT: {
        TFontDef font;
        // The words at bytes 2 and 6 are not read; the byte fields start at 10, and the face name
        // begins at 18.
        font.Height = p.S16(0);
        font.Escapement = p.S16(4);
        font.Weight = p.S16(8);
        font.Italic = p.U8(10) != 0;
        font.Underline = p.U8(11) != 0;
        font.StrikeOut = p.U8(12) != 0;
        font.Charset = p.U8(13);
        font.PitchAndFamily = p.U8(17);
        std::string face;
        // The face name is at most 32 bytes and stops early at a zero byte or the end of the data.
        for (std::size_t i = 18; i < 18 + 32 && p.Has(i, 1) && p.U8(i) != 0; ++i)
            face.push_back(char(p.U8(i)));
        font.Face = face;
        AddObject(font);
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        TBrushDef brush;
        // Usage is the word at byte 2, and the packed DIB starts at byte 4; the min keeps the
        // length from wrapping when fewer than four bytes remain.
        const QImage image =
            metafile::DecodePackedDib(p.Bytes(4, p.Size() - std::min<std::size_t>(4, p.Size())),
                                      p.U16(2) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS);
        if (!image.isNull()) {
            brush.Pattern = std::make_shared<TBitmap>();
            brush.Pattern->AssignImage(image);
        } else {
            // An undecodable pattern still yields a brush, in a fixed plain colour, so that the
            // object indexes of later records keep lining up.
            brush.Color = TColor(0x808080);
        }
        AddObject(brush);
        break;
    }
    case META_CREATEPATTERNBRUSH: {
        TBrushDef brush;
        // The old bitmap layout starts right at the parameters.
        const QImage image = DecodeBitmap16(p, 0);
        if (!image.isNull()) {
            brush.Pattern = std::make_shared<TBitmap>();
            brush.Pattern->AssignImage(image);
        } else {
            brush.Color = TColor(0x808080);
        }
        AddObject(brush);
        break;
    }
    case META_CREATEPALETTE:
        // A palette gets a table slot, though nothing of it is read, so that later object indexes
        // stay aligned.
        AddObject(metafile::TPaletteDef{});
        break;
    case META_CREATEREGION: {
        TRegionDef region;
        // The scan count is at byte 10, the bounding box at 14 to 20, and the scans from 22.
        const int scans = p.S16(10);
        std::size_t at = 22;
        for (int i = 0; i < scans && p.Has(at, 6); ++i) {
            // Each scan holds a count, a top, a bottom, count words of left and right pairs, and a
            // trailing count word; a scan with count 2 takes 6 + 4 + 2 = 12 bytes.
            const std::size_t count = p.U16(at);
            const int top = p.S16(at + 2), bottom = p.S16(at + 4);
            // Reading stops at the first scan that runs past the data, and the rectangles already
            // read are kept.
            if (!p.Has(at + 6, count * 2 + 2))
                break;
            for (std::size_t k = 0; k + 1 < count; k += 2) {
                const int left = p.S16(at + 6 + k * 2), right = p.S16(at + 8 + k * 2);
                // Empty or inverted spans are skipped.
                if (right > left && bottom > top)
                    region.Rects.emplace_back(left, top, right - left, bottom - top);
            }
            at += 6 + count * 2 + 2;
        }
        // With no scans, the bounding box alone forms the region.
        if (scans == 0) {
            const int l = p.S16(14), t = p.S16(16), r = p.S16(18), b = p.S16(20);
            if (r > l && b > t)
                region.Rects.emplace_back(l, t, r - l, b - t);
        }
        AddObject(std::move(region));
        break;
    }
    case META_SELECTOBJECT:
        SelectObject(p.U16(0));
        break;
    case META_DELETEOBJECT:
        DeleteObject(p.U16(0));
        break;
    case META_SELECTCLIPREGION:
        // An index that is not a region clears the clip.
        if (const TRegionDef* region = Region(p.U16(0))) {
            const QRegion r = DeviceRegion(*region, false);
            SelectClipRegion(&r, metafile::RGN_COPY);
        } else {
            SelectClipRegion(nullptr, metafile::RGN_COPY);
        }
        break;
    case META_FILLREGION:
        // The region index is at byte 0 and the brush index at 2; nothing is drawn unless both
        // slots hold the right kinds.
        if (const TRegionDef* region = Region(p.U16(0)))
            if (const metafile::TObject* o = Object(p.U16(2)))
                if (const auto* brush = std::get_if<TBrushDef>(o))
                    FillRegion(DeviceRegion(*region, false), *brush);
        break;
    case META_PAINTREGION:
        if (const TRegionDef* region = Region(p.U16(0)))
            FillRegion(DeviceRegion(*region, false), S.Brush);
        break;
    case META_FRAMEREGION:
        if (const TRegionDef* region = Region(p.U16(0)))
            if (const metafile::TObject* o = Object(p.U16(2)))
                if (const auto* brush = std::get_if<TBrushDef>(o))
                    FrameRegion(DeviceRegion(*region, false), *brush, p.S16(6), p.S16(4));
        break;
    case META_INVERTREGION:
        if (const TRegionDef* region = Region(p.U16(0)))
            InvertRegion(DeviceRegion(*region, false));
        break;
    case META_INTERSECTCLIPRECT:
        // Left, top, right, bottom in call order, read from the last word back.
        IntersectClipRect(p.S16(6), p.S16(4), p.S16(2), p.S16(0));
        break;
    case META_EXCLUDECLIPRECT:
        ExcludeClipRect(p.S16(6), p.S16(4), p.S16(2), p.S16(0));
        break;
    case META_OFFSETCLIPRGN:
        OffsetClip(p.S16(2), p.S16(0));
        break;

    case META_MOVETO:
        MoveTo(p.S16(2), p.S16(0));
        break;
    case META_LINETO:
        LineTo(p.S16(2), p.S16(0));
        break;
    case META_RECTANGLE:
        Rectangle(p.S16(6), p.S16(4), p.S16(2), p.S16(0));
        break;
    case META_ELLIPSE:
        Ellipse(p.S16(6), p.S16(4), p.S16(2), p.S16(0));
        break;
    case META_ROUNDRECT:
        // The corner sizes are stored first and so are passed last.
        RoundRect(p.S16(10), p.S16(8), p.S16(6), p.S16(4), p.S16(2), p.S16(0));
        break;
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        // All eight words must be present, or the record draws nothing.
        if (!p.Has(0, 16))
            break;
        const TArcKind kind = function == META_ARC   ? TArcKind::Arc
                              : function == META_PIE ? TArcKind::Pie
                                                     : TArcKind::Chord;
        // The bounding box first, then the start and end points.
        ArcShape(kind, p.S16(14), p.S16(12), p.S16(10), p.S16(8), p.S16(6), p.S16(4), p.S16(2), p.S16(0));
        break;
    }
    case META_POLYGON:
    case META_POLYLINE: {
        // The point count is at byte 0 and the points from byte 2. A polygon goes through
        // PolyPolygon as a single polygon.
        const std::vector<QPointF> points = Points(p, 2, p.U16(0));
        if (function == META_POLYGON)
            PolyPolygon({points});
        else
            Polyline(points);
        break;
    }
    case META_POLYPOLYGON: {
        const std::size_t polys = p.U16(0);
        if (!p.Has(2, polys * 2))
            break;
        std::vector<std::vector<QPointF>> all;
        // Points follow the array of counts; for example, polygons of 3 and 4 points have their
        // counts at bytes 2 and 4, the first polygon at 6 and the second at 6 + 12 = 18.
        std::size_t at = 2 + polys * 2;
        for (std::size_t i = 0; i < polys; ++i) {
            const std::size_t count = p.U16(2 + i * 2);
            std::vector<QPointF> points = Points(p, at, count);
            // Stops at the first polygon whose points run past the data; the polygons already read
            // are still drawn.
            if (points.size() != count)
                break;
            all.push_back(std::move(points));
            at += count * 4;
        }
        PolyPolygon(all);
        break;
    }
    case META_SETPIXEL:
        // The colour takes the first two words, then y at byte 4 and x at byte 6.
        SetPixel(p.S16(6), p.S16(4), ColorRef(p.U32(0)));
        break;
    case META_TEXTOUT: {
        const std::size_t count = p.U16(0);
        // The string is padded to an even length; for example, count 5 gives after = 2 + 6 = 8,
        // with y at 8 and x at 10.
        const std::size_t after = 2 + ((count + 1) & ~std::size_t(1));
        if (!p.Has(after, 4))
            break;
        Text(p.S16(after + 2), p.S16(after), DecodeText(p, 2, count, nullptr), {}, 0, nullptr);
        break;
    }
    case META_EXTTEXTOUT: {
        const int y = p.S16(0), x = p.S16(2);
        const std::size_t count = p.U16(4);
        const unsigned options = p.U16(6);
        std::size_t at = 8;
        QRectF rect;
        // The clipping or opaque rectangle is stored only when one of these two flags is set.
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (hasRect) {
            rect = QRectF(QPointF(p.S16(8), p.S16(10)), QPointF(p.S16(12), p.S16(14)));
            at += 8;
        }
        if (p.IsShort() || !p.Has(at, count))
            break;
        std::vector<double> dx;
        // Spacing values follow the padded string; for example, count 3 pads to 4 bytes. If they
        // are absent, dx stays empty.
        const std::size_t dxAt = at + ((count + 1) & ~std::size_t(1));
        if (count > 0 && p.Has(dxAt, count * 2))
            for (std::size_t i = 0; i < count; ++i)
                dx.push_back(p.S16(dxAt + i * 2));
        const QString text = DecodeText(p, at, count, &dx);
        Text(x, y, text, dx, options, hasRect ? &rect : nullptr);
        break;
    }
    case META_PATBLT:
        // The raster operation takes the first two words, then height, width, y and x.
        PatBlt(p.S16(10), p.S16(8), p.S16(6), p.S16(4), p.U32(0));
        break;
    case META_DIBBITBLT:
    case META_BITBLT: {
        const std::uint32_t rop = p.U32(0);
        // Without a bitmap, only the destination rectangle and the raster operation matter, and
        // they become a pattern fill.
        if (noBitmap) {
            PatBlt(p.S16(16), p.S16(14), p.S16(12), p.S16(10), rop);
            break;
        }
        const int ySrc = p.S16(4), xSrc = p.S16(6), h = p.S16(8), w = p.S16(10), yDest = p.S16(12),
                  xDest = p.S16(14);
        // META_BITBLT carries the old bitmap layout at byte 16; the DIB form carries a packed DIB
        // there, always read as RGB colours.
        const QImage image =
            function == META_BITBLT
                ? DecodeBitmap16(p, 16)
                : metafile::DecodePackedDib(p.Bytes(16, p.Size() - std::min<std::size_t>(16, p.Size())),
                                            DIB_RGB_COLORS);
        // Source and destination share one size, so nothing is stretched.
        Blit(xDest, yDest, w, h, image, xSrc, ySrc, w, h, rop);
        break;
    }
    case META_DIBSTRETCHBLT:
    case META_STRETCHBLT: {
        const std::uint32_t rop = p.U32(0);
        const int srcH = p.S16(4), srcW = p.S16(6), ySrc = p.S16(8), xSrc = p.S16(10);
        if (noBitmap) {
            // The pattern-fill form has its destination rectangle at bytes 14 to 20.
            PatBlt(p.S16(20), p.S16(18), p.S16(16), p.S16(14), rop);
            break;
        }
        const int destH = p.S16(12), destW = p.S16(14), yDest = p.S16(16), xDest = p.S16(18);
        const QImage image =
            function == META_STRETCHBLT
                ? DecodeBitmap16(p, 20)
                : metafile::DecodePackedDib(p.Bytes(20, p.Size() - std::min<std::size_t>(20, p.Size())),
                                            DIB_RGB_COLORS);
        // The source rectangle is scaled to the destination size.
        Blit(xDest, yDest, destW, destH, image, xSrc, ySrc, srcW, srcH, rop);
        break;
    }
    case META_STRETCHDIB: {
        const std::uint32_t rop = p.U32(0);
        // Usage, the word at byte 4, is handed to the DIB decoder.
        const unsigned usage = p.U16(4);
        const int srcH = p.S16(6), srcW = p.S16(8), ySrc = p.S16(10), xSrc = p.S16(12), destH = p.S16(14),
                  destW = p.S16(16), yDest = p.S16(18), xDest = p.S16(20);
        bool bottomUp = true;
        const QImage image = metafile::DecodePackedDib(
            p.Bytes(22, p.Size() - std::min<std::size_t>(22, p.Size())), usage, &bottomUp);
        // The source origin of a bottom-up DIB is its lower-left corner.
        const int top = bottomUp ? image.height() - ySrc - srcH : ySrc;
        // For example, an image 100 rows high with ySrc 10 and srcH 20 starts its source at row
        // 100 - 10 - 20 = 70 from the top.
        Blit(xDest, yDest, destW, destH, image, xSrc, top, srcW, srcH, rop);
        break;
    }
    case META_SETDIBTODEV: {
        const unsigned usage = p.U16(0);
        // The words at bytes 2 and 4 are not read, and the whole DIB from byte 18 is decoded.
        const int ySrc = p.S16(6), xSrc = p.S16(8), h = p.S16(10), w = p.S16(12), yDest = p.S16(14),
                  xDest = p.S16(16);
        bool bottomUp = true;
        const QImage image = metafile::DecodePackedDib(
            p.Bytes(18, p.Size() - std::min<std::size_t>(18, p.Size())), usage, &bottomUp);
        const int top = bottomUp ? image.height() - ySrc - h : ySrc;
        // This record has no raster operation, so a plain copy is used.
        Blit(xDest, yDest, w, h, image, xSrc, top, w, h, SRCCOPY);
        break;
    }
    case META_ESCAPE:
    default:
        break; // printer escapes, palettes and records this player does not draw
    }
}

} // namespace

bool PlayWmf(TCanvas& canvas, const TRect& dest, std::string_view records, const TRect& frame,
             int unitsPerInch) {
    // A units-per-inch value of zero or less becomes 1440.
    TWmfPlayer player(canvas, dest, frame, unitsPerInch > 0 ? unitsPerInch : 1440);
    const bool played = player.Play(records);
    // Runs whether or not playback finished, so it also follows a stop at a bad record; the result
    // reports playback alone.
    player.DrawHeldMask();
    return played;
}

} // namespace kx
