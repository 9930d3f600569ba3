/*
 * Decodes the DIBs and code-page text found in metafile records, and plays records onto a TCanvas
 * through TPlayer. TPlayer keeps a metafile's device context state (mapping, clip, tools, current
 * position, saved states, object table, open path) in S and the fields beside it. Each drawing
 * call maps logical coordinates through Xf, which applies the world transform, then the page
 * mapping, then the frame-to-destination transform fixed at construction. It then sets the canvas
 * tools with Apply and draws in device pixels. While a path is open, shapes are added to FPath in
 * device coordinates instead, and FillPath or SelectClipPath later draws them or turns them into a
 * clip. The constructor saves the canvas state and sets it to device pixels, and the destructor
 * restores it.
 */
#include "platform/graphics/MetafilePlayer.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/DibFormat.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/MetafilePlayerCore_p.h"

#include <QLoggingCategory>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace kx::metafile {

namespace {

// Device coordinates are kept well inside the integer range of the canvas.
constexpr double MaxCoord = double(1 << 24);
// The object table never grows beyond what a 16-bit index can reach.
constexpr std::size_t MaxObjects = 65536;

// Non-finite values become 0 and the rest are held to ±2^24, so the integer conversions in ToPoint
// and the clip offsets stay in range.
double Clamp(double v) {
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -MaxCoord, MaxCoord);
}

// A square from -2^24 to 2^24 each way, covering the whole clamped coordinate range; it stands for
// "no clip" whenever a missing clip must be combined with a region.
const QRegion& Everything() {
    static const QRegion all(QRect(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25));
    return all;
}

// Codes 1 to 16 index the table and anything else draws as pmCopy; for example 7 gives pmXor and
// 13 gives pmCopy.
TPenMode PenModeOfRop2(int rop2) {
    static constexpr TPenMode modes[16] = {
        pmBlack, pmNotMerge, pmMaskNotPen, pmNotCopy,     pmMaskPenNot, pmNot,         pmXor,   pmNotMask,
        pmMask,  pmNotXor,   pmNop,        pmMergeNotPen, pmCopy,       pmMergePenNot, pmMerge, pmWhite};
    return rop2 >= 1 && rop2 <= 16 ? modes[rop2 - 1] : pmCopy;
}

// ---- DIBs ----

Q_LOGGING_CATEGORY(lcMetafilePictures, "kx.platform.pictures")

// Whether a metafile's picture of this size and depth is one a page may hold (PagePictureLimit);
// one that is not is left out, as a page leaves out such a picture of its own, and the log of
// whoever prints the metafile says so.
bool PageMayHold(const TDibFormat& format, int bits) {
    const std::uint64_t limit = PagePictureLimit();
    // The byte count comes from the DIB's own width, height and depth, so a picture that is too
    // large is refused before any pixel buffer is made.
    if (ImageBytes(format.Width, format.Height, bits) <= limit)
        return true;
    qCWarning(lcMetafilePictures, "A picture of a metafile is not printed: %s",
              PictureTooLargeMessage("DIB", format.Width, format.Height, bits, limit).c_str());
    return false;
}

// The pixels of a DIB as an image, top row first, through plain top-down rows.
QImage ImageOfDib(const TDibFormat& format, std::span<const std::uint8_t> bits, bool* bottomUp) {
    // Three checks come first: the data must fit the format, the page must be allowed such a
    // picture, and a 32-bit image of that size must be allocatable. Any failure yields a null
    // image.
    if (!CheckDibData(format, bits.size()).empty() || !PageMayHold(format, format.RowBitCount()) ||
        !CanAllocateImage(format.Width, format.Height, 32))
        return {};
    // bottomUp is written only after the checks pass, so on failure the caller's value stays as it
    // was.
    if (bottomUp)
        *bottomUp = format.BottomUp;
    BITMAPINFOHEADER h;
    h.biWidth = format.Width;
    // The negative height makes the header describe top-down rows, matching the rows
    // DecodeDibPixels writes below, whatever order the source had.
    h.biHeight = -format.Height;
    h.biBitCount = std::uint16_t(format.RowBitCount());
    h.biXPelsPerMeter = format.XPelsPerMeter;
    h.biYPelsPerMeter = format.YPelsPerMeter;
    std::vector<RGBQUAD> colors;
    // Palette entries become RGBQUADs in blue, green, red order with a zero reserved byte.
    for (QRgb c : format.Colors)
        colors.push_back({std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c)), 0});
    h.biClrUsed = std::uint32_t(colors.size());
    const std::size_t stride = DibRowBytes(format.Width, format.RowBitCount());
    std::vector<std::uint8_t> rows(stride * std::size_t(format.Height));
    if (!DecodeDibPixels(format, bits, rows.data(), std::ptrdiff_t(stride)).empty())
        return {};
    return DibToImage(h, colors.empty() ? nullptr : colors.data(), rows.data());
}

} // namespace

// The header is read from info alone, with the pixels kept apart in bits; any error gives a null
// image.
QImage DecodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, unsigned usage,
                 bool* bottomUp) {
    TDibFormat format;
    if (!ReadDibFormat(info, format, usage, TDibPixels::Apart).empty())
        return {};
    return ImageOfDib(format, bits, bottomUp);
}

// In a packed DIB the pixels follow the header and colour table in the same buffer, starting at
// format.InfoBytes.
QImage DecodePackedDib(std::span<const std::uint8_t> packed, unsigned usage, bool* bottomUp) {
    TDibFormat format;
    if (!ReadDibFormat(packed, format, usage).empty())
        return {};
    return ImageOfDib(format, packed.subspan(format.InfoBytes), bottomUp);
}

QImage DecodeDibWithAlpha(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                          unsigned usage) {
    TDibFormat format;
    if (!ReadDibFormat(info, format, usage, TDibPixels::Apart).empty())
        return {};
    // Only a 32-bit DIB with the standard masks has its fourth byte read as alpha here; every
    // other form goes through the ordinary decoder.
    if (format.BitCount != 32 || !TColorMasks(format.Masks[0], format.Masks[1], format.Masks[2]).Standard32())
        return ImageOfDib(format, bits, nullptr);
    const int w = format.Width, h = format.Height;
    if (!CheckDibData(format, bits.size()).empty() || !PageMayHold(format, 32) || !CanAllocateImage(w, h, 32))
        return {};
    const std::size_t stride = DibRowBytes(w, 32);
    QImage alpha(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        // Rows are taken in display order: for a bottom-up DIB, image row y is source row h-1-y,
        // so the top row of a 10-row DIB is source row 9.
        const std::uint8_t* px = bits.data() + std::size_t(format.BottomUp ? h - 1 - y : y) * stride;
        QRgb* out = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < w; ++x, px += 4) {
            // Premultiplied: no channel above its alpha.
            const int a = px[3];
            // Bytes run blue, green, red, alpha. For example, bytes 200, 50, 10, 100 give red 10,
            // green 50, and blue capped at 100.
            out[x] = qRgba(std::min<int>(px[2], a), std::min<int>(px[1], a), std::min<int>(px[0], a), a);
        }
    }
    return alpha;
}

// Decodes byte by byte through the charset's code page. A nonzero byte that the single-byte table
// maps to 0 is taken as a lead byte and decoded together with the next byte. When it is the last
// byte it becomes U+FFFD. A non-empty dx is rewritten to one advance per output character, with a
// pair's two advances summed. For example, bytes A, B, C with dx 5, 6, 7, where A leads a pair,
// give two characters with advances 11 and 7.
QString DecodeCharsetText(std::span<const std::uint8_t> bytes, std::uint8_t charset,
                          std::vector<double>* dx) {
    const int codePage = RtfCharsetToCodePage(charset);
    QString out;
    std::vector<double> advances;
    // An empty dx counts as none and is left untouched.
    const bool haveDx = dx != nullptr && !dx->empty();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char32_t c = DecodeCodePageByte(codePage, bytes[i]);
        double advance = haveDx && i < dx->size() ? (*dx)[i] : 0;
        if (c == 0 && bytes[i] != 0 && i + 1 < bytes.size()) { // a lead byte and its trail byte
            const std::string pair{char(bytes[i]), char(bytes[i + 1])};
            const std::u32string decoded = Utf8ToUtf32(ToUtf8(pair, CodePageToCharsetName(codePage)));
            // A pair that does not decode becomes U+FFFD and still uses up both bytes.
            c = decoded.empty() ? U'\uFFFD' : decoded.front();
            ++i;
            if (haveDx && i < dx->size())
                advance += (*dx)[i];
        } else if (c == 0 && bytes[i] != 0) {
            c = U'\uFFFD';
        }
        out += QString::fromUcs4(&c, 1);
        advances.push_back(advance);
    }
    if (haveDx)
        *dx = std::move(advances);
    return out;
}

// ---- the player ----

TPlayer::TPlayer(TCanvas& canvas, const TRect& dest, const QRectF& frame, double refPpiX, double refPpiY)
    : FCanvas(canvas), FRefPpiX(refPpiX > 0 ? refPpiX : 96), FRefPpiY(refPpiY > 0 ? refPpiY : 96),
      FSavedFont(canvas.Font), FSavedPen(canvas.Pen), FSavedBrush(canvas.Brush) {
    // A zero frame size counts as 1 so the scale stays finite. Example: a frame at (100,100), 1000
    // by 500, into dest (0,0,200,100) scales by 0.2 both ways, and frame point (600,350) lands on
    // (100,50).
    const double fw = frame.width() != 0 ? frame.width() : 1, fh = frame.height() != 0 ? frame.height() : 1;
    QTransform toDest = QTransform::fromTranslate(-frame.x(), -frame.y());
    toDest *= QTransform::fromScale(dest.Width() / fw, dest.Height() / fh);
    toDest *= QTransform::fromTranslate(dest.Left, dest.Top);
    // The canvas's own mapping is composed last, so dest is read in the canvas's logical units and
    // FFrameXf yields device pixels.
    FFrameXf = toDest * canvas.MappingTransform();
    // The canvas's clip at the start is kept; ApplyClip intersects every clip a record selects
    // with it.
    FBaseClip = canvas.ClipRegion();
    // Saved before the mapping is reset, so RestoreDC in the destructor brings back the caller's
    // mapping and clip.
    FCanvasSave = canvas.SaveDC();
    // The canvas works in device pixels while the records play.
    canvas.SetMapMode(MM_TEXT);
    canvas.SetWindowOrgEx(0, 0);
    canvas.SetViewportOrgEx(0, 0);
}

TPlayer::~TPlayer() {
    // Apply changes the canvas tools in place, so they are assigned back from the values taken at
    // construction.
    FCanvas.Font = FSavedFont;
    FCanvas.Pen = FSavedPen;
    FCanvas.Brush = FSavedBrush;
    FCanvas.GetBkMode(); // takes the restored tools in before the saved state comes back
    FCanvas.RestoreDC(FCanvasSave);
}

// The fixed metric modes turn logical units into reference pixels, with y pointing up. For
// example, MM_LOMETRIC at 96 ppi gives sx = 96/254 ≈ 0.378 and sy ≈ -0.378. The scalable modes
// divide viewport extent by window extent, and MM_TEXT or any other mode keeps a scale of 1.
QTransform TPlayer::PageXf() const {
    double sx = 1, sy = 1;
    auto metric = [&](double unitsPerInch) {
        sx = FRefPpiX / unitsPerInch;
        sy = -FRefPpiY / unitsPerInch;
    };
    switch (S.MapMode) {
    case MM_LOMETRIC:
        metric(254);
        break;
    case MM_HIMETRIC:
        metric(2540);
        break;
    case MM_LOENGLISH:
        metric(100);
        break;
    case MM_HIENGLISH:
        metric(1000);
        break;
    case MM_TWIPS:
        metric(1440);
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        sx = S.VpExt.width() / S.WinExt.width();
        sy = S.VpExt.height() / S.WinExt.height();
        if (S.MapMode == MM_ISOTROPIC) {
            // Both axes take the smaller scale, keeping their directions.
            const double s = std::min(std::abs(sx), std::abs(sy));
            // For example, sx 2 and sy -0.5 both become magnitude 0.5, giving 0.5 and -0.5.
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    default:
        break;
    }
    // The translation makes WinOrg land on VpOrg: x' = VpOrg.x + (x - WinOrg.x)·sx.
    return QTransform(sx, 0, 0, sy, S.VpOrg.x() - S.WinOrg.x() * sx, S.VpOrg.y() - S.WinOrg.y() * sy);
}

QTransform TPlayer::Xf() const {
    // QTransform products apply left to right, so a point goes through the world transform first,
    // then the page mapping, then the frame transform.
    return S.World * PageXf() * FFrameXf;
}

// Used by DeviceRegion for reference regions; it skips the world transform and page mapping.
QTransform TPlayer::RefXf() const {
    return FFrameXf;
}

// The square root of the determinant's magnitude, which is the geometric mean of the two axis
// scales. For example, scales 4 and 1 give a pen scale of 2.
double TPlayer::LineScale() const {
    const QTransform x = Xf();
    return std::sqrt(std::abs(x.m11() * x.m22() - x.m12() * x.m21()));
}

// True when the mapping has no rotation or shear, so rectangles stay rectangles and the canvas's
// own rectangle calls can be used.
bool TPlayer::AxisAligned() const {
    const QTransform x = Xf();
    return x.m12() == 0 && x.m21() == 0;
}

// Clamps, then rounds halves away from zero: (2.5, -1.5) becomes (3, -2).
TPoint TPlayer::ToPoint(const QPointF& p) {
    return {int(std::lround(Clamp(p.x()))), int(std::lround(Clamp(p.y())))};
}

// Maps two opposite corners and orders them, so a mapping that flips an axis still gives a
// positive width and height.
QRect TPlayer::DeviceBox(double l, double t, double r, double b) const {
    const QTransform x = Xf();
    const TPoint a = ToPoint(x.map(QPointF(l, t))), c = ToPoint(x.map(QPointF(r, b)));
    const int left = std::min(a.X, c.X), right = std::max(a.X, c.X);
    const int top = std::min(a.Y, c.Y), bottom = std::max(a.Y, c.Y);
    return QRect(left, top, right - left, bottom - top);
}

// Each point is rounded to whole pixels, as the canvas will receive it.
QPolygonF TPlayer::DevicePolygon(const std::vector<QPointF>& points) const {
    const QTransform x = Xf();
    QPolygonF out;
    out.reserve(qsizetype(points.size()));
    for (const QPointF& p : points) {
        const TPoint d = ToPoint(x.map(p));
        out << QPointF(d.X, d.Y);
    }
    return out;
}

// ---- mapping ----

void TPlayer::SetMapMode(int mode) {
    // Modes outside MM_TEXT..MM_ANISOTROPIC are ignored and the current mode stays.
    if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC)
        S.MapMode = mode;
}

// Extents only count in the scalable modes, and a zero extent is refused, as the device
// context has it.
void TPlayer::SetWindowExt(double cx, double cy) {
    if ((S.MapMode == MM_ISOTROPIC || S.MapMode == MM_ANISOTROPIC) && cx != 0 && cy != 0)
        S.WinExt = {cx, cy};
}

void TPlayer::SetViewportExt(double cx, double cy) {
    if ((S.MapMode == MM_ISOTROPIC || S.MapMode == MM_ANISOTROPIC) && cx != 0 && cy != 0)
        S.VpExt = {cx, cy};
}

// A zero denominator is ignored. Otherwise scaling goes through SetWindowExt, so it is also
// ignored outside the scalable modes or when it would give a zero extent.
void TPlayer::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom != 0 && yDenom != 0)
        SetWindowExt(S.WinExt.width() * xNum / xDenom, S.WinExt.height() * yNum / yDenom);
}

void TPlayer::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom != 0 && yDenom != 0)
        SetViewportExt(S.VpExt.width() * xNum / xDenom, S.VpExt.height() * yNum / yDenom);
}

int TPlayer::SaveDC() {
    if (FSaved.size() < 4096) // nested saves beyond this are ignored rather than piled up
        FSaved.push_back(S);
    // The returned count is the level that a positive RestoreDC argument names.
    return int(FSaved.size());
}

// A positive argument names a level counted from 1, and a negative one counts back from the top.
// With three saved states, -1 restores the third and 2 restores the second; both drop the restored
// state and everything above it. Out-of-range levels are ignored. The clip is reapplied because
// the restored state may hold a different one.
void TPlayer::RestoreDC(int which) {
    const int count = int(FSaved.size());
    const int index = which < 0 ? count + which : which - 1;
    if (index < 0 || index >= count)
        return;
    S = FSaved[std::size_t(index)];
    FSaved.resize(std::size_t(index));
    ApplyClip();
}

// ---- objects ----

void TPlayer::SetObjectTableSize(std::size_t size) {
    // Every slot starts empty; a declared size above 65536 is cut to 65536.
    FObjects.assign(std::min(size, MaxObjects), std::nullopt);
}

// Fills the lowest empty slot, so indexes freed by DeleteObject are reused, and grows the table
// only when none is free; false when the table is full.
bool TPlayer::AddObject(TObject object) {
    for (auto& slot : FObjects)
        if (!slot) {
            slot = std::move(object);
            return true;
        }
    // A table declared too small grows, up to what an index can reach.
    if (FObjects.size() >= MaxObjects)
        return false;
    FObjects.push_back(std::move(object));
    return true;
}

// Puts an object at an index named by a record, growing the table to reach it; indexes of 65536 or
// more are ignored.
void TPlayer::SetObject(std::size_t index, TObject object) {
    if (index >= MaxObjects)
        return;
    if (index >= FObjects.size())
        FObjects.resize(index + 1);
    FObjects[index] = std::move(object);
}

void TPlayer::DeleteObject(std::size_t index) {
    if (index < FObjects.size())
        FObjects[index].reset();
}

// Returns nullptr for an index past the table or an empty slot, so selecting a deleted object does
// nothing.
const TObject* TPlayer::Object(std::size_t index) const {
    if (index >= FObjects.size() || !FObjects[index])
        return nullptr;
    return &*FObjects[index];
}

// Pens, brushes and fonts replace the tool in S and reach the canvas at the next Apply. A region
// becomes the clip at once, mapped through the current transform.
void TPlayer::SelectObject(std::size_t index) {
    const TObject* o = Object(index);
    if (o == nullptr)
        return;
    if (const auto* pen = std::get_if<TPenDef>(o))
        S.Pen = *pen;
    else if (const auto* brush = std::get_if<TBrushDef>(o))
        S.Brush = *brush;
    else if (const auto* font = std::get_if<TFontDef>(o))
        S.Font = *font;
    else if (const auto* region = std::get_if<TRegionDef>(o)) {
        const QRegion r = DeviceRegion(*region, false);
        SelectClipRegion(&r, RGN_COPY);
    }
}

// The top bit is ignored. 0–4 give solid brushes from the table (2 is 0x808080), 5 a null brush,
// and 6–8 pens (6 white, 7 black, 8 null). 10–17 except 15 give fonts, with a fixed-pitch face for
// 10, 11 and 16 and a variable-pitch face for the others. 9, 15 and anything above 17 change
// nothing.
void TPlayer::SelectStockObject(std::uint32_t stock) {
    const std::uint32_t n = stock & 0x7FFFFFFF;
    static constexpr TColor brushColors[5] = {clWhite, TColor(0xC0C0C0), TColor(0x808080), TColor(0x404040),
                                              clBlack};
    if (n <= 4) {
        S.Brush = TBrushDef{BS_SOLID, brushColors[n], 0, nullptr};
    } else if (n == 5) {
        S.Brush = TBrushDef{BS_NULL, clWhite, 0, nullptr};
    } else if (n >= 6 && n <= 8) {
        S.Pen = TPenDef{n == 8 ? PS_NULL : PS_SOLID, 0, n == 6 ? clWhite : clBlack, true};
    } else if (n >= 10 && n <= 17 && n != 15) {
        TFontDef font;
        const bool fixed = n == 10 || n == 11 || n == 16;
        font.Face = fixed ? "Courier New" : "Arial";
        font.PitchAndFamily = fixed ? 1 : 2;
        S.Font = font;
    }
}

// ---- clipping ----

// Qt makes a region of a polygon only when the polygon spans at most 100,000 rows: of a taller one
// it makes an empty region and loses the memory it took for its edges. And a slanted edge costs a
// rectangle for every row. A polygon is therefore cut to the rows of the device and as many above
// and below it (so that a region moved by up to a device's height still holds what lands on it);
// nothing outside them is ever drawn.
QRegion TPlayer::PolygonRegion(const QPolygonF& polygon, Qt::FillRule rule) const {
    // Clamped to 1..33000, so the band spans at most 99,000 rows. A device 1000 rows high gives a
    // band from -1000 to 2000. A polygon wholly inside it is converted directly; any other is
    // first intersected with the band.
    const double height = std::clamp<double>(FCanvas.GetDeviceCaps(VERTRES), 1, 33000);
    const QRectF band(-MaxCoord, -height, 2 * MaxCoord, 3 * height);
    const QRectF bounds = polygon.boundingRect();
    if (bounds.top() >= band.top() && bounds.bottom() <= band.bottom())
        return QRegion(polygon.toPolygon(), rule);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    path.setFillRule(rule);
    QPainterPath rows;
    rows.addRect(band);
    QRegion region;
    for (const QPolygonF& part : path.intersected(rows).toFillPolygons())
        region |= QRegion(part.toPolygon(), Qt::OddEvenFill);
    return region;
}

// Each rectangle is mapped on its own. Under an axis-aligned mapping it becomes a device
// rectangle, and all of these are set in one setRects call. Otherwise it becomes a mapped polygon
// region.
QRegion TPlayer::DeviceRegion(const TRegionDef& region, bool reference) const {
    const QTransform x = reference ? RefXf() : Xf();
    QList<QRect> rects;
    QRegion out;
    for (const QRect& r : region.Rects) {
        const QRectF d = x.mapRect(QRectF(r.x(), r.y(), r.width(), r.height()));
        const TPoint a = ToPoint(d.topLeft()), b = ToPoint(d.bottomRight());
        if (x.m12() == 0 && x.m21() == 0)
            rects << QRect(a.X, a.Y, b.X - a.X, b.Y - a.Y);
        else
            out += PolygonRegion(x.map(QPolygonF(QRectF(r))));
    }
    if (!rects.isEmpty()) {
        QRegion fromRects;
        fromRects.setRects(rects.constData(), int(rects.size()));
        out += fromRects;
    }
    return out;
}

// The canvas clip is the metafile's clip (or everything when there is none) intersected with the
// clip the canvas had at the start; with neither, the canvas clip is removed.
void TPlayer::ApplyClip() {
    DrawHeldMask(); // under the clipping it was recorded with
    if (!S.Clip && !FBaseClip) {
        FCanvas.SelectClipRgn(nullptr);
        return;
    }
    QRegion eff = S.Clip ? *S.Clip : Everything();
    if (FBaseClip)
        eff &= *FBaseClip;
    FCanvas.SelectClipRgn(&eff);
}

// Under rotation or shear the rectangle is mapped as a four-point polygon region instead of a box.
void TPlayer::IntersectClipRect(double l, double t, double r, double b) {
    const QRegion region = AxisAligned() ? QRegion(DeviceBox(l, t, r, b))
                                         : PolygonRegion(DevicePolygon({{l, t}, {r, t}, {r, b}, {l, b}}));
    SelectClipRegion(&region, RGN_AND);
}

void TPlayer::ExcludeClipRect(double l, double t, double r, double b) {
    const QRegion region = AxisAligned() ? QRegion(DeviceBox(l, t, r, b))
                                         : PolygonRegion(DevicePolygon({{l, t}, {r, t}, {r, b}, {l, b}}));
    SelectClipRegion(&region, RGN_DIFF);
}

// A null region matters only with RGN_COPY, where it removes the clip. A missing clip counts as
// everything for AND, XOR and DIFF. RGN_OR with no clip leaves playback unclipped, since
// everything united with more is still everything. Unknown modes change nothing and do not reapply
// the clip.
void TPlayer::SelectClipRegion(const QRegion* region, int mode) {
    if (region == nullptr) {
        if (mode == RGN_COPY) {
            S.Clip.reset();
            ApplyClip();
        }
        return;
    }
    const QRegion current = S.Clip ? *S.Clip : Everything();
    switch (mode) {
    case RGN_AND:
        S.Clip = current & *region;
        break;
    case RGN_OR:
        if (S.Clip)
            S.Clip = current | *region;
        break;
    case RGN_XOR:
        S.Clip = current ^ *region;
        break;
    case RGN_DIFF:
        S.Clip = current - *region;
        break;
    case RGN_COPY:
        S.Clip = *region;
        break;
    default:
        return;
    }
    ApplyClip();
}

// The offset is mapped as a vector (the difference of two mapped points), so origins do not shift
// it; under a scale of 2, an offset of (5,0) moves the clip 10 pixels.
void TPlayer::OffsetClip(double dx, double dy) {
    if (!S.Clip)
        return;
    const QTransform x = Xf();
    const QPointF d = x.map(QPointF(dx, dy)) - x.map(QPointF(0, 0));
    S.Clip->translate(int(std::lround(Clamp(d.x()))), int(std::lround(Clamp(d.y()))));
    ApplyClip();
}

// ---- tools ----

void TPlayer::Apply() {
    DrawHeldMask(); // with the tools it was recorded with
    TPen& pen = FCanvas.Pen;
    static constexpr TPenStyle styles[7] = {psSolid,      psDash,  psDot,        psDashDot,
                                            psDashDotDot, psClear, psInsideFrame};
    const int style = S.Pen.Style & PS_STYLE_MASK;
    // Styles above PS_INSIDEFRAME draw solid.
    pen.SetStyle(style <= PS_INSIDEFRAME ? styles[style] : psSolid);
    int width = 1;
    // Cosmetic pens and width 0 draw one pixel wide. Other widths are scaled by LineScale and held
    // to 1..10000, so width 3 at scale 2.5 gives 8 (7.5 rounded).
    if (!S.Pen.Cosmetic && S.Pen.Width > 0)
        width = int(std::clamp(std::lround(S.Pen.Width * LineScale()), 1L, 10000L));
    pen.SetWidth(width);
    pen.SetColor(S.Pen.Color);
    pen.SetMode(PenModeOfRop2(S.Rop2));

    TBrush& brush = FCanvas.Brush;
    brush.SetColor(S.Brush.Color);
    TBitmap* pattern = nullptr;
    switch (S.Brush.Style) {
    case BS_NULL:
        brush.SetStyle(bsClear);
        break;
    case BS_HATCHED: {
        static constexpr TBrushStyle hatches[6] = {bsHorizontal, bsVertical, bsFDiagonal,
                                                   bsBDiagonal,  bsCross,    bsDiagCross};
        brush.SetStyle(S.Brush.Hatch >= 0 && S.Brush.Hatch < 6 ? hatches[S.Brush.Hatch] : bsSolid);
        break;
    }
    default:
        brush.SetStyle(bsSolid);
        pattern = S.Brush.Pattern.get();
        break;
    }
    FAppliedPattern = S.Brush.Pattern; // kept alive while the canvas points at it
    brush.SetBitmap(pattern);

    TFont& font = FCanvas.Font;
    const QTransform x = Xf();
    // The font height follows the length of the mapped y unit vector. Height -12 at scale 1.5
    // gives -18, and any nonzero height keeps its sign and at least 1 pixel.
    const double scale = std::hypot(x.m21(), x.m22());
    int height = 0;
    if (S.Font.Height != 0) {
        const double h = std::min(std::abs(S.Font.Height) * scale, 100000.0);
        height = std::max(1, int(std::lround(h))) * (S.Font.Height < 0 ? -1 : 1);
    }
    font.SetName(S.Font.Face.empty() ? std::string("Arial") : S.Font.Face);
    font.SetHeight(height);
    font.SetStyle(TFontStyles((S.Font.Weight >= 600 ? fsBold : 0) | (S.Font.Italic ? fsItalic : 0) |
                              (S.Font.Underline ? fsUnderline : 0) | (S.Font.StrikeOut ? fsStrikeOut : 0)));
    font.SetCharset(S.Font.Charset);
    const int pitch = S.Font.PitchAndFamily & 3;
    font.SetPitch(pitch == 1 ? fpFixed : pitch == 2 ? fpVariable : fpDefault);
    font.SetColor(S.TextColor);

    // Device context values last: the canvas takes colours from new tools.
    FCanvas.SetTextColor(S.TextColor);
    FCanvas.SetBkColor(S.BkColor);
    FCanvas.SetBkMode(S.BkMode);
    FCanvas.SetTextAlign(S.TextAlign);
    FCanvas.SetPolyFillMode(S.PolyFill);
    FCanvas.SetStretchBltMode(S.StretchMode);
    FCanvas.SetTextCharacterExtra(int(std::lround(Clamp(S.CharExtra * std::hypot(x.m11(), x.m12())))));
    // The world transform's rotation is added to the escapement, which is in tenths of a degree;
    // escapement 450 with no world rotation gives 45 degrees.
    const double turn = std::atan2(-S.World.m12(), S.World.m11()) * 180 / M_PI;
    FCanvas.SetTextAngle(S.Font.Escapement / 10.0 + turn);
}

// ---- drawing ----

void TPlayer::StrokePolygons(const QList<QPolygonF>& polygons) {
    for (const QPolygonF& poly : polygons) {
        std::vector<TPoint> pts;
        pts.reserve(std::size_t(poly.size()));
        for (const QPointF& p : poly)
            pts.push_back(ToPoint(p));
        FCanvas.Polyline(pts);
    }
}

// All polygons go to one PolyPolygon call with their point counts, so overlapping figures combine
// under the canvas's fill mode.
void TPlayer::FillPolygons(const QList<QPolygonF>& polygons) {
    std::vector<TPoint> pts;
    std::vector<int> counts;
    for (const QPolygonF& poly : polygons) {
        counts.push_back(int(poly.size()));
        for (const QPointF& p : poly)
            pts.push_back(ToPoint(p));
    }
    FCanvas.PolyPolygon(pts, counts);
}

// Draws a device path with the current tools: filled without the pen, then stroked.
void TPlayer::DrawDevicePath(const QPainterPath& path, bool fill, bool stroke) {
    Apply();
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    if (fill && S.Brush.Style != BS_NULL) {
        // The pen is cleared for the fill so the outline is drawn once, by the stroke; its style
        // is restored afterwards.
        const TPenStyle style = FCanvas.Pen.Style();
        FCanvas.Pen.SetStyle(psClear);
        FillPolygons(polygons);
        FCanvas.Pen.SetStyle(style);
    }
    if (stroke && (S.Pen.Style & PS_STYLE_MASK) != PS_NULL)
        StrokePolygons(polygons);
}

QPainterPath TPlayer::ShapePath(const QPainterPath& logical) const {
    return Xf().map(logical);
}

// In an open path this starts a new figure at the mapped point.
void TPlayer::MoveTo(double x, double y) {
    S.Pos = {x, y};
    if (FPathOpen)
        FPath.moveTo(Xf().map(S.Pos));
}

void TPlayer::LineTo(double x, double y) {
    PolylineTo({{x, y}});
}

// Inside a path even a single point starts a figure; outside one, fewer than two points draw
// nothing.
void TPlayer::Polyline(const std::vector<QPointF>& points) {
    if (points.empty())
        return;
    if (FPathOpen) {
        const QTransform x = Xf();
        FPath.moveTo(x.map(points.front()));
        for (std::size_t i = 1; i < points.size(); ++i)
            FPath.lineTo(x.map(points[i]));
        return;
    }
    if (points.size() < 2)
        return;
    Apply();
    const QPolygonF poly = DevicePolygon(points);
    StrokePolygons({poly});
}

// Lines run from the current position through every point, and an empty path first gets a move to
// the current position. Either way, the last point becomes the current position.
void TPlayer::PolylineTo(const std::vector<QPointF>& points) {
    if (points.empty())
        return;
    if (FPathOpen) {
        const QTransform x = Xf();
        if (FPath.elementCount() == 0)
            FPath.moveTo(x.map(S.Pos));
        for (const QPointF& p : points)
            FPath.lineTo(x.map(p));
    } else {
        std::vector<QPointF> all{S.Pos};
        all.insert(all.end(), points.begin(), points.end());
        Apply();
        StrokePolygons({DevicePolygon(all)});
    }
    S.Pos = points.back();
}

// Inside a path each non-empty polygon is added as a closed figure; outside one, all are filled
// and outlined in a single PolyPolygon call.
void TPlayer::PolyPolygon(const std::vector<std::vector<QPointF>>& polygons) {
    if (FPathOpen) {
        for (const auto& poly : polygons) {
            if (poly.empty())
                continue;
            FPath.addPolygon(Xf().map(QPolygonF(QList<QPointF>(poly.begin(), poly.end()))));
            FPath.closeSubpath();
        }
        return;
    }
    Apply();
    std::vector<TPoint> pts;
    std::vector<int> counts;
    for (const auto& poly : polygons) {
        const QPolygonF d = DevicePolygon(poly);
        counts.push_back(int(d.size()));
        for (const QPointF& p : d)
            pts.push_back(ToPoint(p));
    }
    FCanvas.PolyPolygon(pts, counts);
}

void TPlayer::PolyPolyline(const std::vector<std::vector<QPointF>>& lines) {
    for (const auto& line : lines)
        Polyline(line);
}

// The points are a start point followed by groups of three, and points left over after the last
// full group are ignored; 7 points give two curves. With fromCurrent the current position is the
// start, and the last given point becomes the new current position.
void TPlayer::PolyBezier(const std::vector<QPointF>& points, bool fromCurrent) {
    std::vector<QPointF> pts = points;
    if (fromCurrent)
        pts.insert(pts.begin(), S.Pos);
    if (pts.size() < 4)
        return;
    const QTransform x = Xf();
    QPainterPath curve;
    curve.moveTo(x.map(pts[0]));
    for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
        curve.cubicTo(x.map(pts[i]), x.map(pts[i + 1]), x.map(pts[i + 2]));
    if (fromCurrent)
        S.Pos = pts.back();
    if (FPathOpen) {
        // connectPath joins the curve to the open figure instead of starting a new one.
        if (fromCurrent && FPath.elementCount() > 0)
            FPath.connectPath(curve);
        else
            FPath.addPath(curve);
        return;
    }
    DrawDevicePath(curve, false, true);
}

// Axis-aligned mappings use the canvas's own rectangle; otherwise the four mapped corners are
// drawn as a polygon.
void TPlayer::Rectangle(double l, double t, double r, double b) {
    if (FPathOpen) {
        FPath.addPolygon(Xf().map(QPolygonF(QRectF(QPointF(l, t), QPointF(r, b)))));
        FPath.closeSubpath();
        return;
    }
    Apply();
    if (AxisAligned()) {
        const QRect d = DeviceBox(l, t, r, b);
        FCanvas.Rectangle(d.left(), d.top(), d.left() + d.width(), d.top() + d.height());
    } else {
        FCanvas.Polygon(std::vector<TPoint>{ToPoint(Dev(l, t)), ToPoint(Dev(r, t)), ToPoint(Dev(r, b)),
                                            ToPoint(Dev(l, b))});
    }
}

// w and h are the corner ellipse's full width and height, so the path gets half of each as radii,
// while the canvas gets them scaled by the axis scales.
void TPlayer::RoundRect(double l, double t, double r, double b, double w, double h) {
    QPainterPath logical;
    logical.addRoundedRect(QRectF(QPointF(l, t), QPointF(r, b)).normalized(), std::abs(w) / 2,
                           std::abs(h) / 2);
    if (FPathOpen) {
        FPath.addPath(ShapePath(logical));
        return;
    }
    Apply();
    if (AxisAligned()) {
        const QRect d = DeviceBox(l, t, r, b);
        const QTransform x = Xf();
        FCanvas.RoundRect(d.left(), d.top(), d.left() + d.width(), d.top() + d.height(),
                          int(std::lround(Clamp(std::abs(w * x.m11())))),
                          int(std::lround(Clamp(std::abs(h * x.m22())))));
    } else {
        DrawDevicePath(ShapePath(logical), true, true);
    }
}

void TPlayer::Ellipse(double l, double t, double r, double b) {
    QPainterPath logical;
    logical.addEllipse(QRectF(QPointF(l, t), QPointF(r, b)).normalized());
    if (FPathOpen) {
        FPath.addPath(ShapePath(logical));
        return;
    }
    Apply();
    if (AxisAligned()) {
        const QRect d = DeviceBox(l, t, r, b);
        FCanvas.Ellipse(d.left(), d.top(), d.left() + d.width(), d.top() + d.height());
    } else {
        DrawDevicePath(ShapePath(logical), true, true);
    }
}

void TPlayer::ArcShape(TArcKind kind, double l, double t, double r, double b, double xs, double ys, double xe,
                       double ye) {
    const QRectF box = QRectF(QPointF(l, t), QPointF(r, b)).normalized();
    // An empty box draws nothing and leaves the current position as it was.
    if (box.isEmpty())
        return;
    const QPointF c = box.center();
    // Angles as seen on a y-down plane, counter-clockwise from the start point to the end point.
    const double a0 = std::atan2(-(ys - c.y()), xs - c.x()) * 180 / M_PI;
    double sweep = std::atan2(-(ye - c.y()), xe - c.x()) * 180 / M_PI - a0;
    // A sweep of 0 or less gains 360, so equal start and end points give a full circle; a start at
    // 90° and an end at 0° give a sweep of 270.
    while (sweep <= 0)
        sweep += 360;
    QPainterPath logical;
    if (kind == TArcKind::Pie) {
        // Starting at the centre makes the arc begin with one radius, and closing the figure draws
        // the other.
        logical.moveTo(c);
        logical.arcTo(box, a0, sweep);
        logical.closeSubpath();
    } else {
        logical.arcMoveTo(box, a0);
        // ArcTo draws a line from the current position to the arc's start, and the arc's end
        // becomes the new current position.
        if (kind == TArcKind::ArcTo) {
            const QPointF start = logical.currentPosition();
            logical = QPainterPath();
            logical.moveTo(S.Pos);
            logical.lineTo(start);
        }
        logical.arcTo(box, a0, sweep);
        if (kind == TArcKind::Chord)
            logical.closeSubpath();
    }
    if (kind == TArcKind::ArcTo)
        S.Pos = logical.currentPosition();
    const QPainterPath device = ShapePath(logical);
    if (FPathOpen) {
        if (kind == TArcKind::ArcTo && FPath.elementCount() > 0)
            FPath.connectPath(device);
        else
            FPath.addPath(device);
        return;
    }
    const bool filled = kind == TArcKind::Pie || kind == TArcKind::Chord;
    DrawDevicePath(device, filled, true);
}

// Non-finite angles and sweeps beyond 100 turns are dropped. As with ArcTo, a line runs from the
// current position to the arc's start, and the arc's end becomes the current position. In a path
// the arc is always connected to the open figure.
void TPlayer::AngleArc(double x, double y, double radius, double start, double sweep) {
    if (!std::isfinite(start) || !std::isfinite(sweep) || std::abs(sweep) > 36000)
        return;
    const QRectF box(x - radius, y - radius, 2 * radius, 2 * radius);
    QPainterPath logical;
    logical.arcMoveTo(box, start);
    const QPointF first = logical.currentPosition();
    logical = QPainterPath();
    logical.moveTo(S.Pos);
    logical.lineTo(first);
    logical.arcTo(box, start, sweep);
    S.Pos = logical.currentPosition();
    const QPainterPath device = ShapePath(logical);
    if (FPathOpen) {
        FPath.connectPath(device);
        return;
    }
    DrawDevicePath(device, false, true);
}

// The brush is swapped in only for this fill and restored afterwards. The region's rectangles are
// drawn as device pixels.
void TPlayer::FillRegion(const QRegion& region, const TBrushDef& brushDef) {
    if (FPathOpen)
        return;
    const TBrushDef saved = S.Brush;
    S.Brush = brushDef;
    Apply();
    for (const QRect& r : region)
        FCanvas.FillRect(Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
    S.Brush = saved;
}

// The frame is the region minus the points that stay inside it when shifted by the frame width
// each way. For example, a 10×10 square framed 2 wide and 1 high loses an inner 6×8 part and keeps
// the ring.
void TPlayer::FrameRegion(const QRegion& region, const TBrushDef& brushDef, double w, double h) {
    if (FPathOpen)
        return;
    const QTransform x = Xf();
    const int fw = std::max(1, int(std::lround(Clamp(std::abs(w * x.m11())))));
    const int fh = std::max(1, int(std::lround(Clamp(std::abs(h * x.m22())))));
    const QRegion inner = region.translated(fw, 0) & region.translated(-fw, 0) & region.translated(0, fh) &
                          region.translated(0, -fh);
    FillRegion(region - inner, brushDef);
}

void TPlayer::InvertRegion(const QRegion& region) {
    if (FPathOpen)
        return;
    Apply();
    for (const QRect& r : region)
        FCanvas.DrawImage(Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()), QImage(),
                          QRect(), DSTINVERT);
}

// Non-raster devices get a one-pixel filled rectangle with a temporary solid brush instead of a
// pixel write.
void TPlayer::SetPixel(double x, double y, TColor color) {
    if (FPathOpen)
        return;
    const TPoint d = ToPoint(Dev(x, y));
    if (FCanvas.IsRasterDevice()) {
        FCanvas.SetPixel(d.X, d.Y, color);
    } else {
        const TBrushDef saved = S.Brush;
        S.Brush = TBrushDef{BS_SOLID, color, 0, nullptr};
        Apply();
        FCanvas.FillRect(Rect(d.X, d.Y, d.X + 1, d.Y + 1));
        S.Brush = saved;
    }
}

void TPlayer::Text(double x, double y, const QString& text, const std::vector<double>& dx, unsigned options,
                   const QRectF* rect) {
    if (FPathOpen)
        return;
    Apply();
    const QTransform xf = Xf();
    const TPoint ref = ToPoint(xf.map(QPointF(x, y)));
    const double along = std::hypot(xf.m11(), xf.m12()) * (xf.m11() < 0 ? -1 : 1);
    std::vector<int> devDx;
    if (!dx.empty()) {
        // Advances are summed in logical units and each running position is rounded, so rounding
        // errors do not pile up. For example, three advances of 1.4 at scale 1 give positions 1,
        // 3, 4 and device advances 1, 2, 1.
        double sum = 0;
        long before = 0;
        devDx.reserve(dx.size());
        for (const double d : dx) {
            sum += d;
            const long now = std::lround(Clamp(sum * along));
            devDx.push_back(int(now - before));
            before = now;
        }
    }
    TRect box;
    if (rect) {
        const QRect d = DeviceBox(rect->left(), rect->top(), rect->right(), rect->bottom());
        box = Rect(d.left(), d.top(), d.left() + d.width(), d.top() + d.height());
    }
    // The canvas's pen position is set from the current position before the text and read back
    // through the inverse mapping afterwards; a singular mapping leaves the current position as it
    // was.
    const bool useCp = (S.TextAlign & TA_UPDATECP) != 0;
    if (useCp)
        FCanvas.SetPenPos(ToPoint(xf.map(S.Pos)));
    // Only ETO_OPAQUE and ETO_CLIPPED are passed to the canvas.
    FCanvas.ExtTextOut(ref.X, ref.Y, options & (ETO_OPAQUE | ETO_CLIPPED), rect ? &box : nullptr, text,
                       devDx);
    if (useCp) {
        bool invertible = false;
        const QTransform back = xf.inverted(&invertible);
        if (invertible)
            S.Pos = back.map(QPointF(FCanvas.PenPos().X, FCanvas.PenPos().Y));
    }
}

void TPlayer::Image(double x, double y, double w, double h, const QImage& image, const QRect& source,
                    std::uint32_t rop) {
    if (FPathOpen)
        return;
    const TPoint a = ToPoint(Dev(x, y)), b = ToPoint(Dev(x + w, y + h));
    const TRect dest = Rect(a.X, a.Y, b.X, b.Y);
    // A picture drawn with "xor" or "or" over the very rectangle of the mask before it.
    if (FMask && FMask->Dest == dest && (rop == SRCINVERT || rop == SRCPAINT)) {
        const THeldMask mask = std::move(*FMask);
        FMask.reset();
        Apply();
        FCanvas.DrawMaskedImage(dest, mask.Image, mask.Source, image, source, rop);
        return;
    }
    Apply();
    // On a non-raster device a SRCAND image is held as a mask instead of being drawn. Any later
    // Apply or ApplyClip draws it as plain SRCAND first, unless the next image is SRCINVERT or
    // SRCPAINT over the same rectangle.
    if (rop == SRCAND && !FCanvas.IsRasterDevice()) {
        FMask = THeldMask{dest, image, source};
        return;
    }
    FCanvas.DrawImage(dest, image, source, rop);
}

void TPlayer::DrawHeldMask() {
    if (!FMask)
        return;
    const THeldMask mask = std::move(*FMask);
    FMask.reset();
    FCanvas.DrawImage(mask.Dest, mask.Image, mask.Source, SRCAND);
}

// A null image, a zero source size, or a source value beyond 2^24 draws nothing. A negative source
// size is made positive by moving the source origin and flipping the destination to match: sx 10
// with sw -4 becomes sx 6 with sw 4, x moves to x+w and w is negated.
void TPlayer::Blit(double x, double y, double w, double h, const QImage& image, int sx, int sy, int sw,
                   int sh, std::uint32_t rop) {
    constexpr int limit = 1 << 24;
    if (image.isNull() || sw == 0 || sh == 0 || std::abs(sx) > limit || std::abs(sy) > limit ||
        std::abs(sw) > limit || std::abs(sh) > limit)
        return;
    if (sw < 0) {
        sx += sw;
        sw = -sw;
        x += w;
        w = -w;
    }
    if (sh < 0) {
        sy += sh;
        sh = -sh;
        y += h;
        h = -h;
    }
    Image(x, y, w, h, image, QRect(sx, sy, sw, sh), rop);
}

void TPlayer::PatBlt(double x, double y, double w, double h, std::uint32_t rop) {
    if (FPathOpen)
        return;
    switch (rop) {
    case PATCOPY:
    case PATINVERT:
    case PATPAINT:
    case BLACKNESS:
    case WHITENESS:
    case DSTINVERT:
        break;
    default:
        return; // operations that keep the destination, or need a source that is not there
    }
    Apply();
    const TPoint a = ToPoint(Dev(x, y)), b = ToPoint(Dev(x + w, y + h));
    // The corners are ordered, so a negative width or height still gives a proper rectangle.
    FCanvas.DrawImage(Rect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)),
                      QImage(), QRect(), rop);
}

// ---- paths ----

void TPlayer::BeginPath() {
    // Any unfinished path is discarded.
    FPath = QPainterPath();
    FPathOpen = true;
}

void TPlayer::AbortPath() {
    FPath = QPainterPath();
    FPathOpen = false;
}

void TPlayer::CloseFigure() {
    if (FPathOpen)
        FPath.closeSubpath();
}

// The path is closed and taken even when empty. Its shapes were mapped to device coordinates as
// they were added, so mapping changes after they were added do not move them.
void TPlayer::FillPath(bool fill, bool stroke) {
    FPathOpen = false;
    const QPainterPath path = FPath;
    FPath = QPainterPath();
    if (path.isEmpty())
        return;
    DrawDevicePath(path, fill, stroke);
}

void TPlayer::SelectClipPath(int mode) {
    FPathOpen = false;
    QPainterPath path = FPath;
    FPath = QPainterPath();
    // Even-odd filling is the exclusive-or of the figures; winding fills their union.
    QRegion region;
    // Each figure becomes a region on its own under the current fill mode; the combined region is
    // then applied with mode like any other clip.
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        const QRegion figure = PolygonRegion(poly, S.PolyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        if (S.PolyFill == WINDING)
            region |= figure;
        else
            region ^= figure;
    }
    SelectClipRegion(&region, mode);
}

} // namespace kx::metafile
