// TCanvas: the drawing surface of every painting routine, over QPainter on any paint device
// (a widget, a QImage, the printer's PDF device). It keeps the rules the drawing code was
// written for: rectangles exclude their right and bottom edges, a pen of width 0 or 1 is one
// device pixel wide, text is placed by the top-left of its cell unless the text alignment
// says otherwise, the text background is transparent or opaque, and the window/viewport
// mapping modes turn logical units into device pixels.
#pragma once

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/GraphicsObjects.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPaintDevice;

namespace kx {

class TGraphic;

// Text alignment (SetTextAlign).
enum : unsigned {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

// Background modes (SetBkMode).
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// ExtTextOut options.
enum : unsigned { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };

// DrawText formats.
enum : unsigned {
    DT_TOP = 0,
    DT_LEFT = 0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_EXTERNALLEADING = 0x200,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};

// Mapping modes (SetMapMode).
enum : int {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};

// Raster operations of CopyRect, StretchDIBits and friends; the copy modes are the same values.
using TCopyMode = std::uint32_t;
enum : std::uint32_t {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226,
    PATCOPY = 0x00F00021,
    PATPAINT = 0x00FB0A09,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
};
constexpr TCopyMode cmSrcCopy = SRCCOPY, cmSrcPaint = SRCPAINT, cmSrcAnd = SRCAND, cmSrcInvert = SRCINVERT,
                    cmSrcErase = SRCERASE, cmNotSrcCopy = NOTSRCCOPY, cmNotSrcErase = NOTSRCERASE,
                    cmMergeCopy = MERGECOPY, cmMergePaint = MERGEPAINT, cmPatCopy = PATCOPY,
                    cmPatPaint = PATPAINT, cmPatInvert = PATINVERT, cmDstInvert = DSTINVERT,
                    cmBlackness = BLACKNESS, cmWhiteness = WHITENESS;

// Stretch modes (SetStretchBltMode).
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };

// GetDeviceCaps indexes and answers.
enum : int {
    TECHNOLOGY = 2,
    HORZSIZE = 4,
    VERTSIZE = 6,
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    NUMCOLORS = 24,
    RASTERCAPS = 38,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    PHYSICALWIDTH = 110,
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113,
};
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_METAFILE = 5 };
enum : int {
    RC_BITBLT = 0x1,
    RC_PALETTE = 0x100,
    RC_DIBTODEV = 0x200,
    RC_STRETCHBLT = 0x800,
    RC_STRETCHDIB = 0x2000
};

// Polygon fill modes (SetPolyFillMode).
enum : int { ALTERNATE = 1, WINDING = 2 };

// Region answers of the clipping calls.
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

enum TFillStyle { fsSurface, fsBorder };

// Text metrics flags.
enum : std::uint8_t { TMPF_FIXED_PITCH = 0x1, TMPF_VECTOR = 0x2, TMPF_TRUETYPE = 0x4 };

struct TEXTMETRIC {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmWeight = 0;
    int tmOverhang = 0;
    int tmDigitizedAspectX = 0;
    int tmDigitizedAspectY = 0;
    char32_t tmFirstChar = 0;
    char32_t tmLastChar = 0;
    char32_t tmDefaultChar = 0;
    char32_t tmBreakChar = 0;
    std::uint8_t tmItalic = 0;
    std::uint8_t tmUnderlined = 0;
    std::uint8_t tmStruckOut = 0;
    // TMPF_FIXED_PITCH is set for a variable-pitch font, as the flag has always meant.
    std::uint8_t tmPitchAndFamily = 0;
    std::uint8_t tmCharSet = 0;
};

class TCanvas {
public:
    TCanvas();
    // A canvas on a device; a resolution of 0 takes the device's own.
    explicit TCanvas(QPaintDevice* device, int pixelsPerInchX = 0, int pixelsPerInchY = 0);
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Device and resolution. Setting a device ends painting on the old one and resets the
    // mapping, clipping and alignment; the font takes the new resolution.
    void SetDevice(QPaintDevice* device, int pixelsPerInchX = 0, int pixelsPerInchY = 0);
    QPaintDevice* Device() const { return FDevice; }
    int PixelsPerInchX() const { return FPpiX; }
    int PixelsPerInchY() const { return FPpiY; }
    // True for devices whose pixels can be read and combined (images, widgets); false for
    // the PDF device of the printer.
    virtual bool IsRasterDevice() const;
    virtual int GetDeviceCaps(int index) const;
    // Ends the painter, so that everything drawn is in the device; drawing goes on afterwards.
    void Release();
    bool HandleAllocated() const { return FPainter.isActive(); }
    // Starts painting on the device now; false when the device cannot be painted on.
    bool BeginPaint() { return Painter() != nullptr; }
    void Lock() {}
    void Unlock() {}

    // Drawing tools.
    TFont Font;
    TPen Pen;
    TBrush Brush;
    TCopyMode CopyMode = cmSrcCopy;

    TPoint PenPos() const { return FState.PenPos; }
    void SetPenPos(TPoint p) { FState.PenPos = p; }

    // Device context state, as the drawing calls of the same names set it.
    TColor SetTextColor(TColor color);
    TColor GetTextColor();
    TColor SetBkColor(TColor color);
    TColor GetBkColor();
    int SetBkMode(int mode);
    int GetBkMode();
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const { return FState.TextAlign; }
    // Text lines turned about their reference point by this angle in degrees, counter-clockwise
    // on the device, as a font's escapement turns them.
    double SetTextAngle(double degrees);
    double GetTextAngle() const { return FState.TextAngle; }
    int SetTextCharacterExtra(int extra);
    int GetTextCharacterExtra() const { return FState.CharExtra; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return FState.StretchMode; }
    // How polygons that cross themselves or each other are filled: ALTERNATE (even-odd) or WINDING.
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return FState.PolyFillMode; }
    int SaveDC();
    bool RestoreDC(int saved); // a negative value counts back from the last save

    // Mapping.
    int SetMapMode(int mode);
    int GetMapMode() const { return FState.MapMode; }
    bool SetWindowOrgEx(int x, int y, TPoint* old = nullptr);
    bool SetWindowExtEx(int x, int y, TSize* old = nullptr);
    bool SetViewportOrgEx(int x, int y, TPoint* old = nullptr);
    bool SetViewportExtEx(int x, int y, TSize* old = nullptr);
    TPoint GetWindowOrg() const { return FState.WinOrg; }
    TSize GetWindowExt() const { return FState.WinExt; }
    TPoint GetViewportOrg() const { return FState.VpOrg; }
    TSize GetViewportExt() const { return FState.VpExt; }
    void LPtoDP(TPoint* points, int count) const;
    void DPtoLP(TPoint* points, int count) const;
    // The logical-to-device mapping as a transform.
    QTransform MappingTransform() const;

    // Clipping; regions are in device pixels, rectangles in logical units.
    int IntersectClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int SelectClipRgn(const QRegion* region); // nullptr removes the clipping
    int GetClipBox(TRect& rect) const;
    // The clipping region in device pixels; empty when nothing is clipped.
    const std::optional<QRegion>& ClipRegion() const { return FState.Clip; }
    TRect ClipRect() const;

    // Lines and shapes.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(std::span<const TPoint> points);
    void Polygon(std::span<const TPoint> points);
    // Several polygons filled as one shape (holes by the fill mode); counts gives the number of
    // points of each, in order.
    void PolyPolygon(std::span<const TPoint> points, std::span<const int> counts);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int left, int top, int right, int bottom, int width, int height);
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);

    // Text.
    void TextOut(int x, int y, const QString& text);
    // Draws text with per-character advances (one per code point, logical units) when dx
    // is not empty, filling and/or clipping to rect when the options say so.
    bool ExtTextOut(int x, int y, unsigned options, const TRect* rect, const QString& text,
                    std::span<const int> dx = {});
    void TextRect(const TRect& rect, int x, int y, const QString& text);
    // Draws formatted text into rect; with DT_CALCRECT only measures and adjusts rect.
    // Returns the height of the text.
    int DrawText(const QString& text, TRect& rect, unsigned format);
    int TextWidth(const QString& text);
    int TextHeight(const QString& text);
    TSize TextExtent(const QString& text);
    bool GetTextExtentPoint32(const QString& text, TSize& size);
    bool GetTextMetrics(TEXTMETRIC& metrics);
    // Advance widths of the characters first..last into widths (last - first + 1 entries).
    bool GetCharWidth(char32_t first, char32_t last, int* widths);
    // The Qt font that stands for Font on this canvas (size in logical units).
    QFont CurrentQFont();

    // Pixels (raster devices only).
    TColor GetPixel(int x, int y);
    void SetPixel(int x, int y, TColor color);
    bool FloodFill(int x, int y, TColor color, TFillStyle style);

    // Pictures and images.
    void Draw(int x, int y, TGraphic& graphic);
    void StretchDraw(const TRect& rect, TGraphic& graphic);
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    // Draws the source part of an image into a logical rectangle with a raster operation.
    // Negative sizes of dest mirror the image. On a device that cannot combine pixels the
    // operation is carried out against white paper through a transparent image.
    void DrawImage(const TRect& dest, const QImage& image, const QRect& source, std::uint32_t rop);

protected:
    // While held, Release keeps the painter running: a document device (the printer's PDF
    // file) would end its document when the painter ends.
    void HoldPainter(bool hold) { FHoldPainter = hold; }
    // The device to paint on; a bitmap's canvas prepares its pixels here.
    virtual QPaintDevice* AcquireDevice() { return FDevice; }
    // Called when painting ends; a bitmap's canvas takes its pixels back here.
    virtual void ReleaseDevice() {}
    // Size of the device in pixels.
    virtual QSize DeviceSize() const;
    // The device as an image (painting ended), or nullptr.
    QImage* DeviceImage();

private:
    struct TState {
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
    struct TFontCache {
        unsigned Version = 0;
        QFont Qt;
        int Mapping = 0;
        TEXTMETRIC Metrics;
    };

    QPainter* Painter();
    void SyncTools();
    const TFontCache& RealizeFont();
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
    double TextAdvance(const QString& text);
    void FillDeviceRect(const QRectF& rect, const QColor& color);

    QPaintDevice* FDevice = nullptr;
    QPainter FPainter;
    int FPpiX = 96;
    int FPpiY = 96;
    TState FState;
    std::vector<TState> FSaved;
    unsigned FFontSeen = 0;
    unsigned FBrushSeen = 0;
    bool FClipApplied = false;
    bool FHoldPainter = false;
    TFontCache FFont;
};

} // namespace kx
