// The private side of TCanvas: the painter on the device, the device context state (mapping,
// clipping, text and background settings, pen position) with its saved copies, and the font
// realised for the current TFont. The helpers here turn logical units into device pixels and
// the canvas's tools into Qt's.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/SpoolTextRuns.h"

#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <vector>

namespace kx {

// What SaveDC keeps and RestoreDC brings back.
struct TCanvasState {
    int MapMode = MM_TEXT;
    TPoint WinOrg{0, 0};
    TSize WinExt{1, 1};
    TPoint VpOrg{0, 0};
    TSize VpExt{1, 1};
    std::optional<QRegion> Clip;
    TColor TextColor = clBlack;
    TColor BkColor = clWhite;
    int BkMode = OPAQUE;
    unsigned TextAlign = TA_TOP | TA_LEFT;
    int CharExtra = 0;
    double TextAngle = 0;
    int StretchMode = BLACKONWHITE;
    int PolyFillMode = ALTERNATE;
    TPoint PenPos{0, 0};
};

// The Qt font and metrics of one version of the canvas's TFont.
struct TCanvasFontCache {
    unsigned Version = 0;
    QFont Qt;
    int Mapping = 0;
    TEXTMETRIC Metrics;
};

class TCanvasPrivate {
public:
    explicit TCanvasPrivate(TCanvas& canvas) : FCanvas(canvas) {}

    // The painter, begun on the device and set to the state's clipping; nullptr when the device
    // cannot be painted on.
    QPainter* Painter();
    // Takes the text colour from a changed font and the background from a changed brush.
    void SyncTools();
    const TCanvasFontCache& RealizeFont();
    QString PrepareText(const QString& text);
    double ScaleX() const;
    double ScaleY() const;
    QPointF MapF(double x, double y) const;
    QPoint Map(int x, int y) const;
    QRect DeviceRect(int left, int top, int right, int bottom) const;
    QRect DeviceBounds() const;
    double StrokeOffset() const;
    QPen MakePen(QPainter::CompositionMode* mode, bool* skip) const;
    QBrush MakeBrush() const;
    void StrokeAndFill(const QPainterPath& path, bool fill);
    bool StrokePixelLine(std::span<const TPoint> points);
    void UpdateScaledMapping();
    void TextOutCore(int x, int y, const QString& text, std::span<const double> advances, bool updatePos);
    // Draws the code points at their own positions (logical units along the base line). On pixels
    // and PDF pages they are one glyph run of the font, shaped once instead of character by
    // character; a code point the font has no glyph for is drawn alone, so that the painter's font
    // fallback finds one.
    void DrawPlacedText(QPainter& p, const QFont& font, const QList<uint>& cps,
                        const std::vector<double>& pos);
    // Whether the PDF writer shows the font's glyphs as text.
    static bool ShownAsText(const QRawFont& raw);
    // The glyphs and places that draw the run last recorded: its mark, then the glyphs new to its font.
    void MarkInstead(QList<quint32>& glyphs, QList<QPointF>& places) const;
    // Records and draws by its mark a character beyond U+FFFF that the font lacks, in the face
    // that stands in for it; false when it cannot be recorded (it is then drawn alone).
    bool DrawStandIn(QPainter& p, const QFont& font, char32_t c, double x);
    double TextAdvance(const QString& text);
    void FillDeviceRect(const QRectF& rect, const QColor& color);

    TCanvas& FCanvas;
    QPaintDevice* FDevice = nullptr;
    QPainter FPainter;
    int FPpiX = 96;
    int FPpiY = 96;
    TCanvasState FState;
    std::vector<TCanvasState> FSaved;
    unsigned FFontSeen = 0;
    unsigned FBrushSeen = 0;
    bool FClipApplied = false;
    bool FHoldPainter = false;
    TCanvasFontCache FFont;
    // The glyphs of the font last drawn with placed characters.
    QFont FRawFor;
    QRawFont FRaw;
    bool FRawShown = false; // the PDF writer shows its glyphs as text
    // Runs drawn into a spool file by their marks; nullptr: every run goes whole.
    TSpoolTextRuns* FTextRuns = nullptr;
    TSpoolTextRuns::TMark FMark;
    std::vector<double> FMarkPlaces;
    std::vector<char32_t> FMarkChars; // the character of each glyph of the run
};

} // namespace kx
