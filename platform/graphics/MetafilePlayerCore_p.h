// The device context that metafile records play against: mapping (window, viewport, world
// transform), selected objects, the object table, clipping and the drawing calls, carried out
// on a canvas in device pixels. The WMF and EMF players read their records and call in here.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Geometry.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kx {

class TBitmap;

namespace metafile {

// Bounded little-endian reading of a record's bytes: reads past the end give 0 and mark the
// reader as short.
class TReader {
public:
    TReader() = default;
    TReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    std::size_t Size() const { return FSize; }
    const std::uint8_t* Data() const { return FData; }
    bool Has(std::size_t offset, std::size_t count) const {
        return offset <= FSize && count <= FSize - offset;
    }
    std::uint8_t U8(std::size_t at) const { return Has(at, 1) ? FData[at] : Short(); }
    std::uint16_t U16(std::size_t at) const {
        return Has(at, 2) ? std::uint16_t(FData[at] | FData[at + 1] << 8) : Short();
    }
    std::int16_t S16(std::size_t at) const { return std::int16_t(U16(at)); }
    std::uint32_t U32(std::size_t at) const {
        if (!Has(at, 4))
            return Short();
        return std::uint32_t(FData[at]) | std::uint32_t(FData[at + 1]) << 8 |
               std::uint32_t(FData[at + 2]) << 16 | std::uint32_t(FData[at + 3]) << 24;
    }
    std::int32_t S32(std::size_t at) const { return std::int32_t(U32(at)); }
    float F32(std::size_t at) const {
        const std::uint32_t v = U32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // The bytes [offset, offset + count), or an empty span when they are not all there.
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t count) const {
        return Has(offset, count) ? std::span<const std::uint8_t>(FData + offset, count)
                                  : std::span<const std::uint8_t>();
    }
    bool IsShort() const { return FShort; }

private:
    std::uint8_t Short() const {
        FShort = true;
        return 0;
    }
    const std::uint8_t* FData = nullptr;
    std::size_t FSize = 0;
    mutable bool FShort = false;
};

// A DIB held in a record, decoded into an image (top row first); null when damaged,
// unsupported or larger than the bytes that carry it. usage is DIB_RGB_COLORS or
// DIB_PAL_COLORS; bottomUp tells how the rows were stored.
QImage DecodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, unsigned usage,
                 bool* bottomUp = nullptr);
// Same, for a packed DIB (header, colour table and bits in one block).
QImage DecodePackedDib(std::span<const std::uint8_t> packed, unsigned usage, bool* bottomUp = nullptr);
// A DIB whose pixels carry alpha, as a blend with per-pixel alpha takes them: 32-bit pixels of blue,
// green, red and alpha, premultiplied, become an image with that alpha; a DIB of any other kind has
// no alpha in its data and is decoded as DecodeDib decodes it, opaque.
QImage DecodeDibWithAlpha(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits,
                          unsigned usage);

// Windows text of a font's character set to Unicode; dx (per byte, may be empty) becomes one
// advance per code point.
QString DecodeCharsetText(std::span<const std::uint8_t> bytes, std::uint8_t charset, std::vector<double>* dx);

enum : int {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
    PS_STYLE_MASK = 0xF,
    PS_GEOMETRIC = 0x10000,
};
enum : int {
    BS_SOLID = 0,
    BS_NULL = 1,
    BS_HATCHED = 2,
    BS_PATTERN = 3,
    BS_DIBPATTERN = 5,
    BS_DIBPATTERNPT = 6
};
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

struct TPenDef {
    int Style = PS_SOLID;
    double Width = 0; // logical units; 0 is one device pixel
    TColor Color = clBlack;
    bool Cosmetic = true;
};

struct TBrushDef {
    int Style = BS_SOLID;
    TColor Color = clWhite;
    int Hatch = 0;
    std::shared_ptr<TBitmap> Pattern;
};

struct TFontDef {
    int Height = 0;
    int Escapement = 0; // tenths of a degree
    int Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::uint8_t Charset = 1;
    std::uint8_t PitchAndFamily = 0;
    std::string Face = "Arial";
};

// A region made in logical units (WMF) or reference device units (EMF).
struct TRegionDef {
    std::vector<QRect> Rects;
};

struct TPaletteDef {};

using TObject = std::variant<TPenDef, TBrushDef, TFontDef, TRegionDef, TPaletteDef>;

class TPlayer {
public:
    // Plays into dest (logical units of the canvas). frame is the picture's rectangle in
    // reference units, which refPpiX/Y give per inch.
    TPlayer(TCanvas& canvas, const TRect& dest, const QRectF& frame, double refPpiX, double refPpiY);
    ~TPlayer();
    TPlayer(const TPlayer&) = delete;
    TPlayer& operator=(const TPlayer&) = delete;

    struct TState {
        int MapMode = MM_TEXT;
        QPointF WinOrg{0, 0};
        QSizeF WinExt{1, 1};
        QPointF VpOrg{0, 0};
        QSizeF VpExt{1, 1};
        QTransform World;
        std::optional<QRegion> Clip; // device pixels
        TColor TextColor = clBlack;
        TColor BkColor = clWhite;
        int BkMode = OPAQUE;
        unsigned TextAlign = TA_TOP | TA_LEFT;
        int PolyFill = ALTERNATE;
        int Rop2 = 13; // copy pen
        int StretchMode = BLACKONWHITE;
        int CharExtra = 0;
        QPointF Pos{0, 0}; // current position, logical
        TPenDef Pen;
        TBrushDef Brush;
        TFontDef Font;
    };
    TState S;

    // Logical units to the canvas's device pixels.
    QTransform Xf() const;
    // Reference device units (EMF regions) to device pixels.
    QTransform RefXf() const;
    QPointF Dev(double x, double y) const { return Xf().map(QPointF(x, y)); }

    // Mapping records.
    void SetMapMode(int mode);
    void SetWindowOrg(double x, double y) { S.WinOrg = {x, y}; }
    void SetWindowExt(double cx, double cy);
    void SetViewportOrg(double x, double y) { S.VpOrg = {x, y}; }
    void SetViewportExt(double cx, double cy);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    int SaveDC();
    void RestoreDC(int which);

    // Objects.
    void SetObjectTableSize(std::size_t size);
    // Puts an object into the lowest free slot (WMF); false when the table is full.
    bool AddObject(TObject object);
    // Puts an object into a given slot (EMF).
    void SetObject(std::size_t index, TObject object);
    void DeleteObject(std::size_t index);
    void SelectObject(std::size_t index);
    void SelectStockObject(std::uint32_t stock);

    // Clipping; rectangles are logical, regions as made.
    void IntersectClipRect(double l, double t, double r, double b);
    void ExcludeClipRect(double l, double t, double r, double b);
    void SelectClipRegion(const QRegion* deviceRegion, int mode);
    void OffsetClip(double dx, double dy);
    QRegion DeviceRegion(const TRegionDef& region, bool reference) const;
    // The region of a polygon in device pixels, cut to the rows around the device.
    QRegion PolygonRegion(const QPolygonF& polygon, Qt::FillRule rule = Qt::OddEvenFill) const;
    const TObject* Object(std::size_t index) const;

    // Drawing; coordinates are logical.
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void Polyline(const std::vector<QPointF>& points);
    void PolylineTo(const std::vector<QPointF>& points);
    void PolyPolygon(const std::vector<std::vector<QPointF>>& polygons);
    void PolyPolyline(const std::vector<std::vector<QPointF>>& lines);
    void PolyBezier(const std::vector<QPointF>& points, bool fromCurrent);
    void Rectangle(double l, double t, double r, double b);
    void RoundRect(double l, double t, double r, double b, double w, double h);
    void Ellipse(double l, double t, double r, double b);
    enum class TArcKind { Arc, ArcTo, Pie, Chord };
    void ArcShape(TArcKind kind, double l, double t, double r, double b, double xs, double ys, double xe,
                  double ye);
    void AngleArc(double x, double y, double radius, double start, double sweep);
    void FillRegion(const QRegion& deviceRegion, const TBrushDef& brush);
    void FrameRegion(const QRegion& deviceRegion, const TBrushDef& brush, double w, double h);
    void InvertRegion(const QRegion& deviceRegion);
    void SetPixel(double x, double y, TColor color);
    // Text at a logical point; dx holds logical advances per code point (may be empty).
    void Text(double x, double y, const QString& text, const std::vector<double>& dx, unsigned options,
              const QRectF* rect);
    // An image drawn into a logical rectangle (x, y, w, h); source in image pixels.
    void Image(double x, double y, double w, double h, const QImage& image, const QRect& source,
               std::uint32_t rop);
    // The source rectangle (top-down image pixels; negative sizes mirror) stretched into a
    // logical rectangle.
    void Blit(double x, double y, double w, double h, const QImage& image, int sx, int sy, int sw, int sh,
              std::uint32_t rop);
    void PatBlt(double x, double y, double w, double h, std::uint32_t rop);
    // Draws the mask held for a picture that may follow (see FMask), if any, as it was recorded;
    // the players call it when their records end.
    void DrawHeldMask();

    // Paths.
    void BeginPath();
    void EndPath() { FPathOpen = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath(bool fill, bool stroke);
    void SelectClipPath(int mode);

private:
    QTransform PageXf() const;
    double LineScale() const;
    void Apply();
    void ApplyClip();
    bool AxisAligned() const;
    static TPoint ToPoint(const QPointF& p);
    QRect DeviceBox(double l, double t, double r, double b) const;
    QPolygonF DevicePolygon(const std::vector<QPointF>& points) const;
    void DrawDevicePath(const QPainterPath& path, bool fill, bool stroke);
    void StrokePolygons(const QList<QPolygonF>& polygons);
    void FillPolygons(const QList<QPolygonF>& polygons);
    QPainterPath ShapePath(const QPainterPath& logical) const;

    TCanvas& FCanvas;
    // A picture drawn with SRCAND on a device that cannot combine pixels (a mask, as icons are
    // drawn), held until the next drawing shows whether a picture is drawn through it over the same
    // device rectangle. The canvas keeps the state the mask was recorded in until it is drawn.
    struct THeldMask {
        TRect Dest;
        QImage Image;
        QRect Source;
    };
    std::optional<THeldMask> FMask;
    QTransform FFrameXf; // reference units to device pixels
    double FRefPpiX, FRefPpiY;
    int FCanvasSave = 0;
    std::optional<QRegion> FBaseClip;
    TFont FSavedFont;
    TPen FSavedPen;
    TBrush FSavedBrush;
    std::vector<TState> FSaved;
    std::vector<std::optional<TObject>> FObjects;
    std::shared_ptr<TBitmap> FAppliedPattern;
    // The path being recorded (device pixels).
    bool FPathOpen = false;
    QPainterPath FPath;
};

} // namespace metafile
} // namespace kx
