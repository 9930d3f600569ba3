// A paint device that records what is drawn on it instead of making pixels: texts with their
// place, font and colour, filled rectangles with their colour, lines, shapes and images, all in
// device pixels. A TCanvas on it paints as on any device, so that a test can ask what the painter
// drew and in which colours.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

// One record per drawing call; fields a kind does not use keep their defaults, e.g. Family and
// PixelSize are set only for text.
struct TPaintOp {
    enum TKind { TextOp, FillOp, LineOp, ShapeOp, ImageOp };
    TKind Kind = FillOp;
    QRectF Rect; // device pixels; a text's Rect.topLeft() is its base-line start
    QString Text;
    QColor Color; // the pen's colour for text, lines and shapes, the brush's for fills
    QString Family;
    qreal PixelSize = 0;
    Qt::PenStyle PenStyle = Qt::SolidLine;
    // Add sets it only when the pen is neither solid nor absent and has a non-empty dash pattern.
    qreal Dash = 0; // the first dash of a dashed or dotted pen; 0 for a solid one
};

// QPainter reports state changes through updateState before drawing, and the engine keeps the
// latest pen, brush, transform and font so that each draw call maps its geometry into device
// pixels and records it.
class TRecordingEngine : public QPaintEngine {
public:
    // Claiming every feature means QPainter passes transforms, brushes and pens on to this engine
    // instead of emulating them, so they arrive through updateState.
    TRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only the dirty parts are copied; the rest keep their earlier values, so state carries over
    // from one drawing call to the next.
    void updateState(const QPaintEngineState& s) override {
        const DirtyFlags f = s.state();
        if (f & DirtyPen)
            FPen = s.pen();
        if (f & DirtyBrush)
            FBrush = s.brush();
        if (f & DirtyTransform)
            FTransform = s.transform();
        if (f & DirtyFont)
            FFont = s.font();
    }
    // A rectangle drawn with both a brush and a pen yields two records, first the fill and then
    // the outline.
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            const QRectF r = FTransform.mapRect(rects[i]);
            if (FBrush.style() != Qt::NoBrush)
                Add(TPaintOp::FillOp, r, FBrush.color());
            if (FPen.style() != Qt::NoPen)
                Add(TPaintOp::ShapeOp, r, FPen.color());
        }
    }
    // The integer overloads convert their input and forward it, so both paths are recorded
    // identically.
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            const QLineF l = FTransform.map(lines[i]);
            // A line is kept as the normalized rectangle between its end points: its direction is
            // lost, and a horizontal line has zero height.
            Add(TPaintOp::LineOp, QRectF(l.p1(), l.p2()).normalized(), FPen.color());
        }
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    void drawPath(const QPainterPath& path) override {
        // Only the transformed bounding box of the path is kept.
        const QRectF r = FTransform.map(path).boundingRect();
        if (FBrush.style() != Qt::NoBrush)
            Add(TPaintOp::FillOp, r, FBrush.color());
        if (FPen.style() != Qt::NoPen)
            Add(TPaintOp::ShapeOp, r, FPen.color());
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPolygonF poly;
        for (int i = 0; i < count; ++i)
            poly << FTransform.map(points[i]);
        // A polyline is never filled; it is recorded as a single line op over its bounding box.
        if (mode == PolylineMode) {
            Add(TPaintOp::LineOp, poly.boundingRect(), FPen.color());
            return;
        }
        if (FBrush.style() != Qt::NoBrush)
            Add(TPaintOp::FillOp, poly.boundingRect(), FBrush.color());
        if (FPen.style() != Qt::NoPen)
            Add(TPaintOp::ShapeOp, poly.boundingRect(), FPen.color());
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        std::vector<QPointF> f(points, points + count);
        drawPolygon(f.data(), count, mode);
    }
    // Recorded as an outline in the pen's colour, whatever the brush is.
    void drawEllipse(const QRectF& r) override {
        Add(TPaintOp::ShapeOp, FTransform.mapRect(r), FPen.color());
    }
    // Images keep only their target rectangle; their colour stays invalid.
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
        Add(TPaintOp::ImageOp, FTransform.mapRect(r), QColor());
    }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        Add(TPaintOp::ImageOp, FTransform.mapRect(r), QColor());
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        TPaintOp op;
        op.Kind = TPaintOp::TextOp;
        op.Rect = QRectF(FTransform.map(p), QSizeF(0, 0));
        op.Text = item.text();
        op.Color = FPen.color();
        op.Family = item.font().family();
        // With a pixel size the size is scaled by the vertical scale, so 12 px under a 2x
        // transform records 24; otherwise the point size is recorded unscaled.
        op.PixelSize = item.font().pixelSize() > 0 ? item.font().pixelSize() * FTransform.m22()
                                                   : item.font().pointSizeF();
        Ops.push_back(op);
    }

    // Kept in drawing order, which FillAt relies on to find what lies on top.
    std::vector<TPaintOp> Ops;

private:
    void Add(TPaintOp::TKind kind, const QRectF& r, const QColor& c) {
        TPaintOp op;
        op.Kind = kind;
        op.Rect = r;
        op.Color = c;
        // The pen's style is recorded on every op, fills included.
        op.PenStyle = FPen.style();
        if (FPen.style() != Qt::SolidLine && FPen.style() != Qt::NoPen && !FPen.dashPattern().isEmpty())
            op.Dash = FPen.dashPattern().first();
        Ops.push_back(op);
    }

    QPen FPen;
    QBrush FBrush;
    QTransform FTransform;
    QFont FFont;
};

class TRecordingDevice : public QPaintDevice {
public:
    TRecordingDevice(int width, int height) : FWidth(width), FHeight(height) {}
    ~TRecordingDevice() override = default;

    // The engine is mutable because Qt asks for it through this const method.
    QPaintEngine* paintEngine() const override { return &FEngine; }
    std::vector<TPaintOp>& Ops() { return FEngine.Ops; }

    // The texts drawn, character by character joined into runs: the texts that follow each other
    // on one base line in one colour become one.
    struct TTextRun {
        QString Text;
        QColor Color;
        QString Family;
        qreal X = 0, Y = 0;
    };
    // Non-text ops are skipped without ending a run. A new text joins the last run when colour and
    // family match, the base lines differ by under half a pixel and its x is not left of the run's
    // start: "ab" at x 10 followed by "c" at x 30 gives "abc" at x 10, while "c" at x 5 starts a
    // new run.
    std::vector<TTextRun> TextRuns() const {
        std::vector<TTextRun> runs;
        for (const TPaintOp& op : FEngine.Ops) {
            if (op.Kind != TPaintOp::TextOp)
                continue;
            const qreal x = op.Rect.left(), y = op.Rect.top();
            if (!runs.empty() && runs.back().Color == op.Color && std::abs(runs.back().Y - y) < 0.5 &&
                runs.back().Family == op.Family && x >= runs.back().X) {
                runs.back().Text += op.Text;
                continue;
            }
            runs.push_back({op.Text, op.Color, op.Family, x, y});
        }
        return runs;
    }
    // The first run that holds the text.
    std::optional<TTextRun> FindRun(const QString& text) const {
        // The runs are rebuilt on every call, and a run matches when the text occurs anywhere in
        // it.
        for (const TTextRun& r : TextRuns())
            if (r.Text.contains(text))
                return r;
        return std::nullopt;
    }
    // The colour of the last fill that covers the point, or an invalid colour.
    QColor FillAt(qreal x, qreal y) const {
        // Searching from the end returns the latest fill, which is the one painted on top of the
        // others.
        for (auto it = FEngine.Ops.rbegin(); it != FEngine.Ops.rend(); ++it)
            if (it->Kind == TPaintOp::FillOp && it->Rect.contains(QPointF(x, y)))
                return it->Color;
        return QColor();
    }
    void Clear() { FEngine.Ops.clear(); }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return FWidth;
        case PdmHeight:
            return FHeight;
        case PdmWidthMM:
            // Millimetres at 96 dpi: pixels × 25.4 / 96, so 960 pixels give 254 mm, with integer
            // division truncating.
            return FWidth * 254 / 960;
        case PdmHeightMM:
            return FHeight * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // With a ratio of 1 the scaled ratio equals Qt's scale factor itself.
            return int(devicePixelRatioFScale());
        default:
            // Any other metric is reported as 0.
            return 0;
        }
    }

private:
    int FWidth, FHeight;
    mutable TRecordingEngine FEngine;
};

} // namespace kx::test
