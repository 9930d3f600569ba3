// TCanvas: the drawing surface of every painting routine, over QPainter on any paint device
// (a widget, a QImage, the printer's PDF device). It keeps the rules the drawing code was
// written for: rectangles exclude their right and bottom edges, a pen of width 0 or 1 is one
// device pixel wide, text is placed by the top-left of its cell unless the text alignment
// says otherwise, the text background is transparent or opaque, and the window/viewport
// mapping modes turn logical units into device pixels.
#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"
#include "platform/printing/CodedImage.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class QPaintDevice;

namespace kx {

class TGraphic;
class TCanvasPrivate;
struct TPictureRows;
class TSpoolTextRuns;

// The copy modes (raster operations; cmSrcCopy and the others are in GdiConstants.h).
using TCopyMode = std::uint32_t;

enum TFillStyle { fsSurface, fsBorder };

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
    QPaintDevice* Device() const;
    int PixelsPerInchX() const;
    int PixelsPerInchY() const;
    // True for devices whose pixels can be read and combined (images, widgets); false for
    // the PDF device of the printer.
    virtual bool IsRasterDevice() const;
    virtual int GetDeviceCaps(int index) const;
    // Ends the painter, so that everything drawn is in the device; drawing goes on afterwards.
    void Release();
    bool HandleAllocated() const;
    // Starts painting on the device now; false when the device cannot be painted on.
    bool BeginPaint();
    void Lock() {}
    void Unlock() {}

    // Drawing tools.
    TFont Font;
    TPen Pen;
    TBrush Brush;
    TCopyMode CopyMode; // cmSrcCopy until set

    TPoint PenPos() const;
    void SetPenPos(TPoint p);

    // Device context state, as the drawing calls of the same names set it.
    TColor SetTextColor(TColor color);
    TColor GetTextColor();
    TColor SetBkColor(TColor color);
    TColor GetBkColor();
    int SetBkMode(int mode);
    int GetBkMode();
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const;
    // Text lines turned about their reference point by this angle in degrees, counter-clockwise
    // on the device, as a font's escapement turns them.
    double SetTextAngle(double degrees);
    double GetTextAngle() const;
    int SetTextCharacterExtra(int extra);
    int GetTextCharacterExtra() const;
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    // How polygons that cross themselves or each other are filled: ALTERNATE (even-odd) or WINDING.
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const;
    int SaveDC();
    bool RestoreDC(int saved); // a negative value counts back from the last save

    // Mapping.
    int SetMapMode(int mode);
    int GetMapMode() const;
    bool SetWindowOrgEx(int x, int y, TPoint* old = nullptr);
    bool SetWindowExtEx(int x, int y, TSize* old = nullptr);
    bool SetViewportOrgEx(int x, int y, TPoint* old = nullptr);
    bool SetViewportExtEx(int x, int y, TSize* old = nullptr);
    TPoint GetWindowOrg() const;
    TSize GetWindowExt() const;
    TPoint GetViewportOrg() const;
    TSize GetViewportExt() const;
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
    const std::optional<QRegion>& ClipRegion() const;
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
    // Draws a mask with SRCAND and then an image with rop (SRCINVERT or SRCPAINT), both into dest,
    // as icons are drawn. On a device that cannot combine pixels the image is drawn through the
    // mask against white paper: what lies beneath shows where the mask is white (and the image
    // black), elsewhere the image's colour; the mask is stretched to the image's source size.
    void DrawMaskedImage(const TRect& dest, const QImage& mask, const QRect& maskSource, const QImage& image,
                         const QRect& source, std::uint32_t rop);
    // Draws image data already coded as a PDF file holds it (a JPEG file) into a logical
    // rectangle on a device that keeps such data as it stands (the printer's spool file); false,
    // drawing nothing, on other devices and into a mirrored rectangle, where the caller draws the
    // decoded picture instead.
    virtual bool DrawCodedImage(const TRect& rect, const TCodedImage& image);
    // Draws a picture from its own rows (1, 2, 4, 8 or 24 bits a pixel, as the printer's coder reads
    // them), through its alpha when one is given (see FlateCodedPixels), into a logical rectangle on
    // a device that codes pictures itself (the printer's spool file): the rows are read as they
    // stand, never converted or copied whole, and coded once for every drawing of the same pixels
    // in a document. False, drawing nothing, on other devices and into a mirrored rectangle, where
    // the caller draws the picture otherwise.
    virtual bool DrawPictureRows(const TRect& rect, const TPictureRows& picture, const TPictureRows* alpha);
    // Text placed character by character goes into a PDF device as marks that the runs keep
    // (the printer's spool file, which puts the runs in place of the marks); nullptr ends it.
    void RecordTextRuns(TSpoolTextRuns* runs);

protected:
    // While held, Release keeps the painter running: a document device (the printer's PDF
    // file) would end its document when the painter ends.
    void HoldPainter(bool hold);
    // The device to paint on; a bitmap's canvas prepares its pixels here.
    virtual QPaintDevice* AcquireDevice();
    // Called when painting ends; a bitmap's canvas takes its pixels back here.
    virtual void ReleaseDevice() {}
    // Size of the device in pixels.
    virtual QSize DeviceSize() const;
    // A device that codes pictures on its own (the printer's spool file, whose pictures go
    // through the image jobs' coder, their alpha as a stencil or a soft mask) takes a picture drawn on it
    // here and gives back the image to draw in its place; a null image lets the painter take the picture as
    // it is.
    virtual QImage PictureStandIn(const QImage& picture);
    // The device as an image (painting ended), or nullptr.
    QImage* DeviceImage();

private:
    // The painter, the device context state and the font cache; the canvas's own affair.
    friend class TCanvasPrivate;
    std::unique_ptr<TCanvasPrivate> FPrivate;
};

} // namespace kx
