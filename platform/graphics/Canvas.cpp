/*
 * Implements a GDI-style device context on top of a Qt QPainter. TCanvasPrivate holds the context
 * state: mapping mode, window and viewport origins and extents, clip region, text and background
 * colours and text alignment. Drawing calls turn logical coordinates into device pixels through
 * MapF, Map and DeviceRect, then draw with a painter from Painter(). Painter() begins painting
 * lazily and reapplies the clip only when FClipApplied is false, so every change to the clip must
 * clear that flag. Changes to the font and brush are detected through version counters in
 * SyncTools and RealizeFont. On raster devices, raster operations become composition modes; on
 * other devices, pen modes and raster operations are worked out against white paper, and PDF text
 * may be routed through a TSpoolTextRuns recorder.
 */
#include "platform/graphics/Canvas.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas_p.h"
#include "platform/graphics/FontLineMetrics.h"
#include "platform/graphics/FontResolver.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Graphic.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The Windows dash patterns of one-pixel pens, in pixels.
QList<qreal> DashPattern(TPenStyle style) {
    // The lengths alternate dash and gap, starting with a dash. Qt reads them in pen widths, and
    // MakePen applies them only to one-pixel pens, so here they are pixels. Solid, clear and
    // inside-frame styles give an empty list.
    switch (style) {
    case psDash:
        return {18, 6};
    case psDot:
        return {3, 3};
    case psDashDot:
        return {9, 6, 3, 6};
    case psDashDotDot:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

// The result of a binary raster operation (pen modes) on one colour against a destination.
QRgb PenModeResult(TPenMode mode, QRgb pen, QRgb dst) {
    // Only the RGB bits take part: alpha is dropped on input and forced opaque on output. The
    // negations flip all 32 bits, which is why the return masks to 24. Example: pmXor of pen
    // 0xFF0000 over white 0xFFFFFF gives 0x00FFFF.
    const QRgb p = pen & 0xFFFFFF, d = dst & 0xFFFFFF;
    QRgb r = d;
    switch (mode) {
    case pmBlack:
        r = 0;
        break;
    case pmWhite:
        r = 0xFFFFFF;
        break;
    case pmNop:
        r = d;
        break;
    case pmNot:
        r = ~d;
        break;
    case pmCopy:
        r = p;
        break;
    case pmNotCopy:
        r = ~p;
        break;
    case pmMergePenNot:
        r = p | ~d;
        break;
    case pmMaskPenNot:
        r = p & ~d;
        break;
    case pmMergeNotPen:
        r = ~p | d;
        break;
    case pmMaskNotPen:
        r = ~p & d;
        break;
    case pmMerge:
        r = p | d;
        break;
    case pmNotMerge:
        r = ~(p | d);
        break;
    case pmMask:
        r = p & d;
        break;
    case pmNotMask:
        r = ~(p & d);
        break;
    case pmXor:
        r = p ^ d;
        break;
    case pmNotXor:
        r = ~(p ^ d);
        break;
    }
    return 0xFF000000u | (r & 0xFFFFFF);
}

// The composition of a pen mode on a raster device; the colour to draw with goes to colour.
QPainter::CompositionMode PenComposition(TPenMode mode, QRgb& colour) {
    // Black and white replace the colour and draw normally. pmCopy and unlisted modes fall back to
    // SourceOver and leave the colour as it is. Every other mode maps to the matching Qt raster
    // operation, which raster engines apply bitwise to source and destination.
    switch (mode) {
    case pmBlack:
        colour = 0xFF000000u;
        return QPainter::CompositionMode_SourceOver;
    case pmWhite:
        colour = 0xFFFFFFFFu;
        return QPainter::CompositionMode_SourceOver;
    case pmNot:
        return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
        return QPainter::RasterOp_NotSource;
    case pmMergePenNot:
        return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot:
        return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen:
        return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen:
        return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge:
        return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask:
        return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
        return QPainter::RasterOp_NotSourceXorDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// A ceiling with a small tolerance, so a value a hair above an integer through floating-point
// error is not pushed up. For example, 12.0000001 gives 12, while 12.1 gives 13.
int Ceil(double v) {
    return int(std::ceil(v - 1e-6));
}

// Angle of a point seen from the centre, in degrees counter-clockwise on the device.
double Angle(QPointF centre, QPointF p) {
    // The y difference is negated because device y grows downwards. A point straight above the
    // centre therefore gives 90, and one to its left gives 180, within atan2's range of -180 to
    // 180.
    return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / M_PI;
}

} // namespace

// There is no device yet, so Painter() returns null until SetDevice supplies one.
TCanvas::TCanvas() : CopyMode(cmSrcCopy), FPrivate(std::make_unique<TCanvasPrivate>(*this)) {}

TCanvas::TCanvas(QPaintDevice* device, int pixelsPerInchX, int pixelsPerInchY) : TCanvas() {
    SetDevice(device, pixelsPerInchX, pixelsPerInchY);
}

// A painter still active here would stay bound to the device, so painting is ended before the
// private data goes away.
TCanvas::~TCanvas() {
    if (FPrivate->FPainter.isActive())
        FPrivate->FPainter.end();
}

void TCanvas::SetDevice(QPaintDevice* device, int pixelsPerInchX, int pixelsPerInchY) {
    // Release runs first: it ends a painter on the old device unless that painter is held, and
    // clears the applied-clip flag before the state is reset.
    Release();
    FPrivate->FDevice = device;
    // The resolution falls back from the explicit argument, to the device's logical DPI, to 96. A
    // missing Y resolution copies an explicit X one before asking the device, so SetDevice(d, 300,
    // 0) gives 300 by 300.
    FPrivate->FPpiX = pixelsPerInchX > 0 ? pixelsPerInchX : (device ? device->logicalDpiX() : 96);
    FPrivate->FPpiY = pixelsPerInchY > 0
                          ? pixelsPerInchY
                          : (pixelsPerInchX > 0 ? pixelsPerInchX : (device ? device->logicalDpiY() : 96));
    // Devices that report zero or negative DPI would cause divisions by zero in GetDeviceCaps and
    // the metric mapping modes.
    if (FPrivate->FPpiX <= 0)
        FPrivate->FPpiX = 96;
    if (FPrivate->FPpiY <= 0)
        FPrivate->FPpiY = FPrivate->FPpiX;
    // The whole state goes back to its defaults except the pen position, which survives a device
    // change. Saved states are dropped because they described the old device.
    const TPoint pos = FPrivate->FState.PenPos;
    FPrivate->FState = TCanvasState{};
    FPrivate->FState.PenPos = pos;
    FPrivate->FSaved.clear();
    // Font heights in points are computed against the Y resolution. Zeroing the seen versions
    // makes SyncTools treat any font or brush with a nonzero version as changed. A cache version
    // of 0 is never accepted by RealizeFont, so the font is realised again.
    Font.SetPixelsPerInch(FPrivate->FPpiY);
    FPrivate->FFontSeen = 0;
    FPrivate->FBrushSeen = 0;
    FPrivate->FFont.Version = 0;
}

QPaintDevice* TCanvas::Device() const {
    return FPrivate->FDevice;
}
int TCanvas::PixelsPerInchX() const {
    return FPrivate->FPpiX;
}
int TCanvas::PixelsPerInchY() const {
    return FPrivate->FPpiY;
}
// True only while a painter is active, not merely while a device is set.
bool TCanvas::HandleAllocated() const {
    return FPrivate->FPainter.isActive();
}
// Begins painting if needed and reports whether a painter was obtained; a null device or a failed
// begin() gives false.
bool TCanvas::BeginPaint() {
    return FPrivate->Painter() != nullptr;
}
// A held painter stays active through Release and DeviceImage, so while held, direct image access
// happens with the painter still open.
void TCanvas::HoldPainter(bool hold) {
    FPrivate->FHoldPainter = hold;
}
// Painter and DeviceImage both get the device through this method rather than reading the field
// directly.
QPaintDevice* TCanvas::AcquireDevice() {
    return FPrivate->FDevice;
}

bool TCanvas::IsRasterDevice() const {
    if (FPrivate->FDevice == nullptr)
        return false;
    // Widgets paint through the backing store's raster engine; asking a widget for its engine
    // is deprecated, so the device type answers for widgets, images and pixmaps.
    switch (FPrivate->FDevice->devType()) {
    case QInternal::Widget:
    case QInternal::Image:
    case QInternal::Pixmap:
        return true;
    default:
        break;
    }
    // Other devices, such as printers and PDF writers, are judged by their engine; a device with
    // no engine counts as raster.
    QPaintEngine* engine = FPrivate->FDevice->paintEngine();
    return engine == nullptr || engine->type() == QPaintEngine::Raster;
}

// Answers a subset of GDI capability queries from the device size and resolution; any other index
// gives 0. Example: a page 2480 pixels wide at 300 ppi reports HORZSIZE as lround(2480 × 25.4 /
// 300) = 210 millimetres.
int TCanvas::GetDeviceCaps(int index) const {
    const QSize size = DeviceSize();
    const int w = size.width(), h = size.height();
    switch (index) {
    case TECHNOLOGY:
        return IsRasterDevice() ? DT_RASDISPLAY : DT_RASPRINTER;
    case HORZSIZE:
        return int(std::lround(w * 25.4 / FPrivate->FPpiX));
    case VERTSIZE:
        return int(std::lround(h * 25.4 / FPrivate->FPpiY));
    case HORZRES:
    case PHYSICALWIDTH:
        return w;
    case VERTRES:
    case PHYSICALHEIGHT:
        return h;
    case BITSPIXEL:
        // Devices that report no depth are described as 24-bit.
        return FPrivate->FDevice && FPrivate->FDevice->depth() > 0 ? FPrivate->FDevice->depth() : 24;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DIBTODEV;
    case LOGPIXELSX:
        return FPrivate->FPpiX;
    case LOGPIXELSY:
        return FPrivate->FPpiY;
    default:
        return 0;
    }
}

// Ends painting unless the painter is held and marks the clip as not applied, so the next
// Painter() sets it again. Then it returns the device through ReleaseDevice.
void TCanvas::Release() {
    if (FPrivate->FPainter.isActive() && !FPrivate->FHoldPainter)
        FPrivate->FPainter.end();
    FPrivate->FClipApplied = false;
    ReleaseDevice();
}

// Ends a painter that is not held before handing out the image, so pixels are read and written
// with no painter open on it. Only QImage devices give a result. Pixmaps, widgets and printers
// give null, which GetPixel, SetPixel, FloodFill and CopyRect treat as failure.
QImage* TCanvas::DeviceImage() {
    if (FPrivate->FPainter.isActive() && !FPrivate->FHoldPainter)
        FPrivate->FPainter.end();
    FPrivate->FClipApplied = false;
    QPaintDevice* device = AcquireDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    return static_cast<QImage*>(device);
}

// Returns the shared painter reset to a known baseline: identity transform, SourceOver, no
// antialiasing or smooth scaling, and full opacity. Because every call resets these, a caller may
// change them for one operation.
QPainter* TCanvasPrivate::Painter() {
    if (!FPainter.isActive()) {
        QPaintDevice* device = FCanvas.AcquireDevice();
        if (device == nullptr || !FPainter.begin(device))
            return nullptr;
        FClipApplied = false;
    }
    FPainter.resetTransform();
    FPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    FPainter.setOpacity(1.0);
    // The clip is set again only after a fresh begin() or after a method cleared FClipApplied.
    // With no stored clip, clipping is switched off entirely, so a clip from earlier painting does
    // not linger.
    if (!FClipApplied) {
        if (FState.Clip)
            FPainter.setClipRegion(*FState.Clip);
        else
            FPainter.setClipping(false);
        FClipApplied = true;
    }
    return &FPainter;
}

// The text colour follows the font and the background follows the brush whenever they change,
// as selecting them into a device context does.
void TCanvasPrivate::SyncTools() {
    if (FCanvas.Font.Version() != FFontSeen) {
        FFontSeen = FCanvas.Font.Version();
        FState.TextColor = FCanvas.Font.Color();
    }
    if (FCanvas.Brush.Version() != FBrushSeen) {
        FBrushSeen = FCanvas.Brush.Version();
        FState.BkColor = FCanvas.Brush.Color();
        // A clear brush makes the background transparent; any other style makes it opaque. So an
        // explicit SetBkMode holds only until the brush changes again.
        FState.BkMode = FCanvas.Brush.Style() == bsClear ? TRANSPARENT : OPAQUE;
    }
}

TPoint TCanvas::PenPos() const {
    return FPrivate->FState.PenPos;
}
void TCanvas::SetPenPos(TPoint p) {
    FPrivate->FState.PenPos = p;
}
unsigned TCanvas::GetTextAlign() const {
    return FPrivate->FState.TextAlign;
}
double TCanvas::GetTextAngle() const {
    return FPrivate->FState.TextAngle;
}
int TCanvas::GetTextCharacterExtra() const {
    return FPrivate->FState.CharExtra;
}
int TCanvas::GetStretchBltMode() const {
    return FPrivate->FState.StretchMode;
}
int TCanvas::GetPolyFillMode() const {
    return FPrivate->FState.PolyFillMode;
}

TColor TCanvas::SetTextColor(TColor color) {
    // Syncing first stops a pending font change from later overwriting the colour set here. The
    // previous text colour is returned.
    FPrivate->SyncTools();
    return std::exchange(FPrivate->FState.TextColor, color);
}
TColor TCanvas::GetTextColor() {
    FPrivate->SyncTools();
    return FPrivate->FState.TextColor;
}
TColor TCanvas::SetBkColor(TColor color) {
    FPrivate->SyncTools();
    return std::exchange(FPrivate->FState.BkColor, color);
}
TColor TCanvas::GetBkColor() {
    FPrivate->SyncTools();
    return FPrivate->FState.BkColor;
}
int TCanvas::SetBkMode(int mode) {
    FPrivate->SyncTools();
    // Modes other than TRANSPARENT and OPAQUE are refused with 0 and leave the mode unchanged.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(FPrivate->FState.BkMode, mode);
}
int TCanvas::GetBkMode() {
    FPrivate->SyncTools();
    return FPrivate->FState.BkMode;
}
unsigned TCanvas::SetTextAlign(unsigned align) {
    return std::exchange(FPrivate->FState.TextAlign, align);
}
double TCanvas::SetTextAngle(double degrees) {
    return std::exchange(FPrivate->FState.TextAngle, degrees);
}
int TCanvas::SetTextCharacterExtra(int extra) {
    return std::exchange(FPrivate->FState.CharExtra, extra);
}
int TCanvas::SetStretchBltMode(int mode) {
    // Accepts only BLACKONWHITE through HALFTONE. Of these, only HALFTONE changes drawing in this
    // canvas, by turning on smooth scaling in DrawImage.
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(FPrivate->FState.StretchMode, mode);
}

int TCanvas::SetPolyFillMode(int mode) {
    // ALTERNATE becomes Qt's odd-even fill and WINDING becomes winding fill in Polygon and
    // PolyPolygon.
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return std::exchange(FPrivate->FState.PolyFillMode, mode);
}

// Pushes a copy of the current state, with tool colours synced first, and returns the new stack
// depth. RestoreDC accepts that depth as a positive index. The painter itself is not saved.
int TCanvas::SaveDC() {
    FPrivate->SyncTools();
    FPrivate->FSaved.push_back(FPrivate->FState);
    return int(FPrivate->FSaved.size());
}

bool TCanvas::RestoreDC(int saved) {
    const int count = int(FPrivate->FSaved.size());
    // Positive indices are 1-based absolute levels; negative ones count back from the top. With
    // three saved states, RestoreDC(-1) and RestoreDC(3) both restore the third and leave two,
    // RestoreDC(1) empties the stack, and 0 is refused.
    const int index = saved < 0 ? count + saved : saved - 1;
    if (index < 0 || index >= count)
        return false;
    FPrivate->FState = FPrivate->FSaved[size_t(index)];
    FPrivate->FSaved.resize(size_t(index));
    // The restored clip may differ from the one applied to the painter, so it is marked for
    // reapplying.
    FPrivate->FClipApplied = false;
    return true;
}

// ---- mapping ----

int TCanvas::GetMapMode() const {
    return FPrivate->FState.MapMode;
}
TPoint TCanvas::GetWindowOrg() const {
    return FPrivate->FState.WinOrg;
}
TSize TCanvas::GetWindowExt() const {
    return FPrivate->FState.WinExt;
}
TPoint TCanvas::GetViewportOrg() const {
    return FPrivate->FState.VpOrg;
}
TSize TCanvas::GetViewportExt() const {
    return FPrivate->FState.VpExt;
}

// Returns the previous mode, or 0 for a mode out of range. The metric modes set window extents in
// units per inch and viewport extents in pixels per inch, with y negated so y grows upwards.
// Example: MM_LOMETRIC at 300 ppi maps 254 units to 300 pixels, so 100 units become about 118
// pixels.
int TCanvas::SetMapMode(int mode) {
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    const int old = FPrivate->FState.MapMode;
    FPrivate->FState.MapMode = mode;
    auto metric = [this](int unitsPerInch, bool yUp) {
        FPrivate->FState.WinExt = {unitsPerInch, unitsPerInch};
        FPrivate->FState.VpExt = {FPrivate->FPpiX, yUp ? -FPrivate->FPpiY : FPrivate->FPpiY};
    };
    switch (mode) {
    case MM_TEXT:
        FPrivate->FState.WinExt = {1, 1};
        FPrivate->FState.VpExt = {1, 1};
        break;
    case MM_LOMETRIC:
        metric(254, true);
        break;
    case MM_HIMETRIC:
        metric(2540, true);
        break;
    case MM_LOENGLISH:
        metric(100, true);
        break;
    case MM_HIENGLISH:
        metric(1000, true);
        break;
    case MM_TWIPS:
        metric(1440, true);
        break;
    case MM_ISOTROPIC:
        // Coming from anisotropic mode, the current extents are kept and only equalised.
        if (old != MM_ANISOTROPIC) {
            // Starts from the metric scale, as the low-metric mode has it.
            metric(254, true);
        }
        FPrivate->UpdateScaledMapping();
        break;
    default: // anisotropic keeps the extents of the mode before
        break;
    }
    return old;
}

// In the isotropic mode the viewport extents shrink so that both axes have the same scale.
void TCanvasPrivate::UpdateScaledMapping() {
    // The scales are compared in physical terms: each axis's pixels per unit is multiplied by the
    // other axis's resolution, so unequal X and Y resolutions still give equal physical scales.
    // The larger scale is reduced and keeps its sign. Example at 96 ppi: window 100 by 100 with
    // viewport 200 by -50 gives sx 192 against sy 48, so the viewport x extent becomes 50. Zero
    // window extents return early.
    if (FState.MapMode != MM_ISOTROPIC || FState.WinExt.cx == 0 || FState.WinExt.cy == 0)
        return;
    const double sx = std::abs(double(FState.VpExt.cx) / FState.WinExt.cx) * FPpiY;
    const double sy = std::abs(double(FState.VpExt.cy) / FState.WinExt.cy) * FPpiX;
    if (sx > sy) {
        const double v =
            std::abs(double(FState.VpExt.cy)) * FState.WinExt.cx / FState.WinExt.cy * FPpiX / FPpiY;
        FState.VpExt.cx = int(std::lround(FState.VpExt.cx < 0 ? -v : v));
    } else if (sy > sx) {
        const double v =
            std::abs(double(FState.VpExt.cx)) * FState.WinExt.cy / FState.WinExt.cx * FPpiY / FPpiX;
        FState.VpExt.cy = int(std::lround(FState.VpExt.cy < 0 ? -v : v));
    }
}

bool TCanvas::SetWindowOrgEx(int x, int y, TPoint* old) {
    // Origins are accepted in every mapping mode and always succeed; the old value is written only
    // when a pointer is given.
    if (old)
        *old = FPrivate->FState.WinOrg;
    FPrivate->FState.WinOrg = {x, y};
    return true;
}

bool TCanvas::SetViewportOrgEx(int x, int y, TPoint* old) {
    if (old)
        *old = FPrivate->FState.VpOrg;
    FPrivate->FState.VpOrg = {x, y};
    return true;
}

bool TCanvas::SetWindowExtEx(int x, int y, TSize* old) {
    if (old)
        *old = FPrivate->FState.WinExt;
    // In the fixed modes the call reports success but changes nothing.
    if (FPrivate->FState.MapMode != MM_ISOTROPIC && FPrivate->FState.MapMode != MM_ANISOTROPIC)
        return true; // fixed modes ignore extents
    // Zero extents are refused because ScaleX and ScaleY divide by the window extent.
    if (x == 0 || y == 0)
        return false;
    FPrivate->FState.WinExt = {x, y};
    FPrivate->UpdateScaledMapping();
    return true;
}

bool TCanvas::SetViewportExtEx(int x, int y, TSize* old) {
    if (old)
        *old = FPrivate->FState.VpExt;
    if (FPrivate->FState.MapMode != MM_ISOTROPIC && FPrivate->FState.MapMode != MM_ANISOTROPIC)
        return true;
    if (x == 0 || y == 0)
        return false;
    // The extents are equalised again right after being set, so in isotropic mode the stored
    // viewport extent can differ from the one passed.
    FPrivate->FState.VpExt = {x, y};
    FPrivate->UpdateScaledMapping();
    return true;
}

// Device pixels per logical unit, negative when an axis is flipped; the extent setters refuse zero
// window extents.
double TCanvasPrivate::ScaleX() const {
    return double(FState.VpExt.cx) / FState.WinExt.cx;
}
double TCanvasPrivate::ScaleY() const {
    return double(FState.VpExt.cy) / FState.WinExt.cy;
}

// Subtracts the window origin, scales, then adds the viewport origin. Example in MM_TEXT with
// viewport origin (10, 20): logical (5, 5) maps to (15, 25).
QPointF TCanvasPrivate::MapF(double x, double y) const {
    return {(x - FState.WinOrg.X) * ScaleX() + FState.VpOrg.X,
            (y - FState.WinOrg.Y) * ScaleY() + FState.VpOrg.Y};
}

QPoint TCanvasPrivate::Map(int x, int y) const {
    const QPointF p = MapF(x, y);
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return {int(std::lround(p.x())), int(std::lround(p.y()))};
}

// The same affine mapping as MapF, as a transform: scale first, then a translation of VpOrg minus
// WinOrg times the scale.
QTransform TCanvas::MappingTransform() const {
    const double sx = FPrivate->ScaleX(), sy = FPrivate->ScaleY();
    return QTransform(sx, 0, 0, sy, FPrivate->FState.VpOrg.X - FPrivate->FState.WinOrg.X * sx,
                      FPrivate->FState.VpOrg.Y - FPrivate->FState.WinOrg.Y * sy);
}

// Maps count points in place, rounding each to whole device pixels.
void TCanvas::LPtoDP(TPoint* points, int count) const {
    for (int i = 0; i < count; ++i) {
        const QPoint p = FPrivate->Map(points[i].X, points[i].Y);
        points[i] = {p.x(), p.y()};
    }
}

// The inverse of MapF, rounded to the nearest unit. When the scale is not a whole number, a point
// mapped there and back can land one unit off.
void TCanvas::DPtoLP(TPoint* points, int count) const {
    const double sx = FPrivate->ScaleX(), sy = FPrivate->ScaleY();
    for (int i = 0; i < count; ++i) {
        const double x = (points[i].X - FPrivate->FState.VpOrg.X) / sx + FPrivate->FState.WinOrg.X;
        const double y = (points[i].Y - FPrivate->FState.VpOrg.Y) / sy + FPrivate->FState.WinOrg.Y;
        points[i] = {int(std::lround(x)), int(std::lround(y))};
    }
}

// A logical rectangle in device pixels, ordered; its right and bottom stay excluded.
QRect TCanvasPrivate::DeviceRect(int left, int top, int right, int bottom) const {
    // Both corners are mapped before ordering, so a flipped y axis still gives a positive size.
    // Example: MM_LOMETRIC at 300 ppi maps top 0 and bottom -254 to y 0 and 300, a height of 300.
    const QPoint a = Map(left, top), b = Map(right, bottom);
    const int l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x());
    const int t = std::min(a.y(), b.y()), btm = std::max(a.y(), b.y());
    return QRect(l, t, r - l, btm - t);
}

QSize TCanvas::DeviceSize() const {
    // With no device the size is empty, which empties DeviceBounds and makes GetDeviceCaps report
    // zero dimensions.
    return FPrivate->FDevice ? QSize(FPrivate->FDevice->width(), FPrivate->FDevice->height()) : QSize();
}

QRect TCanvasPrivate::DeviceBounds() const {
    // The whole device in pixels; ExcludeClipRect and GetClipBox start from it when there is no
    // clip.
    return QRect(QPoint(0, 0), FCanvas.DeviceSize());
}

// ---- clipping ----

const std::optional<QRegion>& TCanvas::ClipRegion() const {
    return FPrivate->FState.Clip;
}

namespace {
// Classifies a region into GDI's result kinds: empty, one rectangle, or several rectangles.
int RegionKind(const QRegion& r) {
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
} // namespace

// With no existing clip, the rectangle itself becomes the clip and is not intersected with the
// device bounds. Each call narrows the clip further until SelectClipRgn or RestoreDC replaces it.
int TCanvas::IntersectClipRect(int left, int top, int right, int bottom) {
    const QRegion r(FPrivate->DeviceRect(left, top, right, bottom));
    FPrivate->FState.Clip = FPrivate->FState.Clip ? FPrivate->FState.Clip->intersected(r) : r;
    FPrivate->FClipApplied = false;
    return RegionKind(*FPrivate->FState.Clip);
}

int TCanvas::ExcludeClipRect(int left, int top, int right, int bottom) {
    // With no clip, the exclusion starts from the whole device, so the result is an explicit clip
    // covering the device minus the rectangle.
    const QRegion base = FPrivate->FState.Clip ? *FPrivate->FState.Clip : QRegion(FPrivate->DeviceBounds());
    FPrivate->FState.Clip = base.subtracted(QRegion(FPrivate->DeviceRect(left, top, right, bottom)));
    FPrivate->FClipApplied = false;
    return RegionKind(*FPrivate->FState.Clip);
}

// The region is given in device pixels, not logical units; null removes clipping. With no clip the
// result is SIMPLEREGION, standing for the whole device.
int TCanvas::SelectClipRgn(const QRegion* region) {
    if (region)
        FPrivate->FState.Clip = *region;
    else
        FPrivate->FState.Clip.reset();
    FPrivate->FClipApplied = false;
    return FPrivate->FState.Clip ? RegionKind(*FPrivate->FState.Clip) : SIMPLEREGION;
}

int TCanvas::GetClipBox(TRect& rect) const {
    // Takes the bounding box of the clip, or of the device, back into logical units. Right and
    // bottom come from left + width and top + height, so the last pixel is excluded just as in the
    // rectangles callers pass in.
    const QRect box =
        FPrivate->FState.Clip ? FPrivate->FState.Clip->boundingRect() : FPrivate->DeviceBounds();
    TPoint pts[2] = {{box.left(), box.top()}, {box.left() + box.width(), box.top() + box.height()}};
    DPtoLP(pts, 2);
    // The corners are reordered so Left ≤ Right and Top ≤ Bottom even under a flipped mapping, and
    // the rectangle is written even when the result is NULLREGION.
    rect = {std::min(pts[0].X, pts[1].X), std::min(pts[0].Y, pts[1].Y), std::max(pts[0].X, pts[1].X),
            std::max(pts[0].Y, pts[1].Y)};
    if (box.isEmpty())
        return NULLREGION;
    return FPrivate->FState.Clip ? RegionKind(*FPrivate->FState.Clip) : SIMPLEREGION;
}

TRect TCanvas::ClipRect() const {
    TRect r;
    GetClipBox(r);
    return r;
}

// ---- pens, brushes and shapes ----

// Lines on a raster device cover the pixel right of and below their points; on a vector
// device the same pixel is reached by drawing through its centre.
double TCanvasPrivate::StrokeOffset() const {
    return FCanvas.IsRasterDevice() ? 0.0 : 0.5;
}

// Builds the stroke pen and the composition to use with it. A clear pen or pmNop gives NoPen,
// which callers treat as nothing to stroke. On raster devices the pen mode becomes a composition
// mode. On other devices the mode is applied once against white, so pmXor or pmNotCopy draws the
// inverse of the pen colour.
QPen TCanvasPrivate::MakePen(QPainter::CompositionMode* mode, bool* skip) const {
    *skip = false;
    *mode = QPainter::CompositionMode_SourceOver;
    if (FCanvas.Pen.Style() == psClear || FCanvas.Pen.Mode() == pmNop)
        return Qt::NoPen;
    QRgb colour = ToQColor(FCanvas.Pen.Color()).rgb();
    if (FCanvas.IsRasterDevice())
        *mode = PenComposition(FCanvas.Pen.Mode(), colour);
    else
        colour = PenModeResult(FCanvas.Pen.Mode(), colour, 0xFFFFFFFFu); // on white paper
    // The width is in logical units scaled by the x scale only, and never less than one pixel.
    // Example: width 10 in MM_LOMETRIC at 300 ppi gives lround(10 × 300 / 254) = 12 pixels.
    const int width = std::max(1, int(std::lround(std::abs(FCanvas.Pen.Width() * ScaleX()))));
    QPen pen{QColor::fromRgb(colour), qreal(width)};
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // Dashes are used only by one-pixel pens; wider styled pens draw solid.
    if (width == 1 && FCanvas.Pen.Style() != psSolid && FCanvas.Pen.Style() != psInsideFrame)
        pen.setDashPattern(DashPattern(FCanvas.Pen.Style()));
    return pen;
}

QBrush TCanvasPrivate::MakeBrush() const {
    // A non-empty pattern bitmap overrides both style and colour and tiles as an RGB32 texture
    // without alpha. Hatch styles draw their lines in the brush colour and leave the gaps to the
    // caller.
    const QColor colour = ToQColor(FCanvas.Brush.Color());
    if (FCanvas.Brush.Bitmap() != nullptr && !FCanvas.Brush.Bitmap()->Empty())
        return QBrush(FCanvas.Brush.Bitmap()->ToImage().convertToFormat(QImage::Format_RGB32));
    switch (FCanvas.Brush.Style()) {
    case bsClear:
        return Qt::NoBrush;
    case bsHorizontal:
        return QBrush(colour, Qt::HorPattern);
    case bsVertical:
        return QBrush(colour, Qt::VerPattern);
    case bsFDiagonal:
        return QBrush(colour, Qt::FDiagPattern);
    case bsBDiagonal:
        return QBrush(colour, Qt::BDiagPattern);
    case bsCross:
        return QBrush(colour, Qt::CrossPattern);
    case bsDiagCross:
        return QBrush(colour, Qt::DiagCrossPattern);
    default:
        return QBrush(colour);
    }
}

// Fills (with the brush, hatches on the background colour in opaque mode) and then strokes a
// path given in device coordinates.
void TCanvasPrivate::StrokeAndFill(const QPainterPath& path, bool fill) {
    SyncTools();
    QPainter* p = Painter();
    if (p == nullptr)
        return;
    if (fill && FCanvas.Brush.Style() != bsClear) {
        const QBrush brush = MakeBrush();
        // Hatch brushes leave gaps, so in opaque mode the background colour fills the path first.
        // Solid and texture brushes cover everything and skip this step.
        if (brush.style() != Qt::SolidPattern && brush.style() != Qt::TexturePattern &&
            FState.BkMode == OPAQUE)
            p->fillPath(path, ToQColor(FState.BkColor));
        p->fillPath(path, brush);
    }
    QPainter::CompositionMode mode;
    bool skip;
    const QPen pen = MakePen(&mode, &skip);
    if (skip || pen.style() == Qt::NoPen)
        return;
    // The composition is set only around the stroke, so the fills above always use SourceOver. It
    // is reset afterwards for the next operation on the shared painter.
    p->setCompositionMode(mode);
    p->strokePath(path, pen);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TCanvas::MoveTo(int x, int y) {
    FPrivate->FState.PenPos = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    // The line runs from the current position; the end point becomes the new position even when
    // nothing is drawn.
    const TPoint pts[2] = {FPrivate->FState.PenPos, {x, y}};
    Polyline(pts);
    FPrivate->FState.PenPos = {x, y};
}

void TCanvas::Polyline(std::span<const TPoint> points) {
    // Fewer than two points draw nothing. On raster devices StrokePixelLine steps a one-pixel pen.
    // If it declines (a wider pen or huge coordinates), a Qt path is stroked instead, offset by
    // half a pixel on vector devices.
    if (points.size() < 2)
        return;
    if (IsRasterDevice() && FPrivate->StrokePixelLine(points))
        return;
    const double o = FPrivate->StrokeOffset();
    QPainterPath path;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPoint d = FPrivate->Map(points[i].X, points[i].Y);
        if (i == 0)
            path.moveTo(d.x() + o, d.y() + o);
        else
            path.lineTo(d.x() + o, d.y() + o);
    }
    FPrivate->StrokeAndFill(path, false);
}

namespace {

// n / d rounded to the nearest integer, halves away from zero (d > 0).
std::int64_t RoundDiv(std::int64_t n, std::int64_t d) {
    // Example: RoundDiv(5, 2) is (10 + 2) / 4 = 3 and RoundDiv(-5, 2) is -3; RoundDiv(1, 4) is 6 /
    // 8 = 0.
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

} // namespace

// A one-pixel pen on a raster device steps from pixel to pixel: every segment covers its start
// pixel and never its end pixel, whichever way it runs, and the dashes of a styled pen run on
// from one segment to the next. Only the pixels inside the device are visited, so a line far
// outside costs nothing. False when the pen is wider, or the coordinates too large to step.
bool TCanvasPrivate::StrokePixelLine(std::span<const TPoint> points) {
    QPainter::CompositionMode mode;
    bool skip;
    const QPen pen = MakePen(&mode, &skip);
    // A pen that draws nothing counts as handled, so Polyline does not fall back to a path.
    if (skip || pen.style() == Qt::NoPen)
        return true;
    if (pen.widthF() != 1.0)
        return false;
    // Beyond 2^24 device pixels the work is left to the path stroker. Below that, step index times
    // delta easily fits in 64 bits.
    constexpr int limit = 1 << 24;
    std::vector<QPoint> device;
    device.reserve(points.size());
    for (const TPoint& pt : points) {
        const QPointF f = MapF(pt.X, pt.Y);
        if (std::abs(f.x()) > limit || std::abs(f.y()) > limit)
            return false;
        device.push_back(Map(pt.X, pt.Y));
    }
    // True here as well, so Polyline does not then try a path on a device that gave no painter.
    QPainter* p = Painter();
    if (p == nullptr)
        return true;
    std::vector<int> dashes;
    int period = 0;
    // Only dashed pens carry a pattern. For a solid pen the period stays 0 and every pixel is
    // inked. The lengths from DashPattern are whole pixels at width 1.
    if (pen.style() == Qt::CustomDashLine) {
        for (const qreal length : pen.dashPattern()) {
            dashes.push_back(int(length));
            period += int(length);
        }
    }
    // Whether the pixel at this distance along the whole line falls on a dash.
    auto inked = [&](std::int64_t along) {
        if (period <= 0)
            return true;
        // Example with psDot (3, 3): distances 0 to 2 are inked, 3 to 5 are a gap, and 6 starts
        // over.
        int at = int(along % period);
        for (size_t k = 0; k < dashes.size(); ++k) {
            if (at < dashes[k])
                return k % 2 == 0;
            at -= dashes[k];
        }
        return true;
    };
    const QSize size = FCanvas.DeviceSize();
    const QColor colour = pen.color();
    p->setCompositionMode(mode);
    std::int64_t along = 0;
    for (size_t s = 1; s < device.size(); ++s) {
        const QPoint a = device[s - 1], b = device[s];
        const std::int64_t dx = std::int64_t(b.x()) - a.x(), dy = std::int64_t(b.y()) - a.y();
        // The longer axis is stepped once per pixel and the shorter one interpolated; an exact
        // diagonal steps along x.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const std::int64_t steps = xMajor ? std::abs(dx) : std::abs(dy);
        // A zero-length segment draws nothing and does not advance the dash distance.
        if (steps == 0)
            continue;
        // The major coordinate moves by one per step; only steps that keep it on the device count.
        const std::int64_t major0 = xMajor ? a.x() : a.y();
        const std::int64_t extent = xMajor ? size.width() : size.height();
        const int dir = (xMajor ? dx : dy) > 0 ? 1 : -1;
        // first and last bound the step indices whose major coordinate stays within 0 to extent −
        // 1. Example: a segment from x = -10 to 100 on a device 50 wide gives first 10 and last
        // 59, which is x from 0 to 49: 50 pixels out of 110 steps.
        std::int64_t first = dir > 0 ? -major0 : major0 - extent + 1;
        std::int64_t last = dir > 0 ? extent - 1 - major0 : major0;
        first = std::max<std::int64_t>(first, 0);
        // The largest step index is steps − 1, so a segment never draws its end pixel; the next
        // segment draws it as its start.
        last = std::min<std::int64_t>(last, steps - 1);
        QRect run;
        auto flush = [&] {
            if (!run.isEmpty())
                p->fillRect(run, colour);
            run = QRect();
        };
        for (std::int64_t i = first; i <= last; ++i) {
            // Dash positions count from the start of the whole polyline, so gaps continue across
            // joins; a gap ends the current run.
            if (!inked(along + i)) {
                flush();
                continue;
            }
            // The minor offset is rounded to the nearest pixel, halves away from zero. Example:
            // from (0, 0) to (4, 1), the pixels at x = 0 to 3 get y = 0, 0, 1, 1.
            const std::int64_t minor = RoundDiv(i * (xMajor ? dy : dx), steps);
            const int x = int(xMajor ? a.x() + dir * i : a.x() + minor);
            const int y = int(xMajor ? a.y() + minor : a.y() + dir * i);
            const QRect pixel(x, y, 1, 1);
            // Neighbours along the major direction join into one rectangle.
            if (!run.isEmpty() &&
                ((xMajor && run.top() == y && (x == run.left() - 1 || x == run.right() + 1)) ||
                 (!xMajor && run.left() == x && (y == run.top() - 1 || y == run.bottom() + 1))))
                run |= pixel;
            else {
                flush();
                run = pixel;
            }
        }
        flush();
        // The dash distance advances by the full step count, including steps skipped off the
        // device, so dashes stay in phase.
        along += steps;
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}

void TCanvas::Polygon(std::span<const TPoint> points) {
    // Each vertex is mapped to device pixels and the outline is closed. The fill rule comes from
    // the polygon fill mode.
    if (points.size() < 2)
        return;
    const double o = FPrivate->StrokeOffset();
    QPolygonF poly;
    for (const TPoint& pt : points) {
        const QPoint d = FPrivate->Map(pt.X, pt.Y);
        poly << QPointF(d.x() + o, d.y() + o);
    }
    QPainterPath path;
    path.setFillRule(FPrivate->FState.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    path.addPolygon(poly);
    path.closeSubpath();
    FPrivate->StrokeAndFill(path, true);
}

// counts splits points into consecutive polygons. A negative count, or one that would run past the
// end, stops the walk and keeps the polygons already added. Counts below 2 consume their points
// but add nothing. All polygons share one path, so under odd-even fill, overlaps between them
// cancel.
void TCanvas::PolyPolygon(std::span<const TPoint> points, std::span<const int> counts) {
    const double o = FPrivate->StrokeOffset();
    QPainterPath path;
    path.setFillRule(FPrivate->FState.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    size_t at = 0;
    for (const int count : counts) {
        if (count < 0 || size_t(count) > points.size() - at)
            break;
        if (count >= 2) {
            QPolygonF poly;
            for (size_t i = at; i < at + size_t(count); ++i) {
                const QPoint d = FPrivate->Map(points[i].X, points[i].Y);
                poly << QPointF(d.x() + o, d.y() + o);
            }
            path.addPolygon(poly);
            path.closeSubpath();
        }
        at += size_t(count);
    }
    if (!path.isEmpty())
        FPrivate->StrokeAndFill(path, true);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    // A rectangle with no device area draws nothing. Example on a raster device: Rectangle(0, 0,
    // 10, 10) maps to a 10 by 10 device rectangle, and the path starts at (0, 0) with size 9 by 9.
    const QRect d = FPrivate->DeviceRect(left, top, right, bottom);
    if (d.width() <= 0 || d.height() <= 0)
        return;
    const double o = FPrivate->StrokeOffset();
    // The outline runs through the last pixel inside the right and bottom edges; without a
    // pen the filled area ends one pixel earlier still.
    QPainterPath path;
    path.addRect(QRectF(d.left() + o, d.top() + o, d.width() - 1, d.height() - 1));
    FPrivate->StrokeAndFill(path, true);
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    const QRect d = FPrivate->DeviceRect(left, top, right, bottom);
    if (d.width() <= 0 || d.height() <= 0)
        return;
    const double o = FPrivate->StrokeOffset();
    // The corner ellipse's width and height are halved and scaled to device pixels, then passed to
    // addRoundedRect in its default absolute-size mode.
    const double rx = std::abs(width * FPrivate->ScaleX()) / 2,
                 ry = std::abs(height * FPrivate->ScaleY()) / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(d.left() + o, d.top() + o, d.width() - 1, d.height() - 1), rx, ry);
    FPrivate->StrokeAndFill(path, true);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    const QRect d = FPrivate->DeviceRect(left, top, right, bottom);
    if (d.width() <= 0 || d.height() <= 0)
        return;
    const double o = FPrivate->StrokeOffset();
    QPainterPath path;
    // The ellipse is inscribed in the same reduced box as Rectangle, so the two shapes reach the
    // same outer pixels.
    path.addEllipse(QRectF(d.left() + o, d.top() + o, d.width() - 1, d.height() - 1));
    FPrivate->StrokeAndFill(path, true);
}

namespace {
enum class TArcKind { Arc, Pie, Chord };
}

// Builds the arc from the angles of the two radial points seen from the box centre, so the points
// need not lie on the ellipse. The sweep is forced into (0, 360] counter-clockwise, or [-360, 0)
// when the mapping flips one axis. Start 0 and end 90 give 90; equal points give a full 360.
static QPainterPath ArcPath(const QRectF& box, QPointF start, QPointF end, bool flipped, TArcKind kind) {
    const QPointF c = box.center();
    const double a0 = Angle(c, start);
    double sweep = Angle(c, end) - a0;
    // Counter-clockwise in logical space; a mapping that flips one axis turns it around.
    if (!flipped) {
        while (sweep <= 0)
            sweep += 360;
    } else {
        while (sweep >= 0)
            sweep -= 360;
    }
    QPainterPath path;
    // A pie starts at the centre, so closing it adds the second radius. A chord closes with a
    // straight line between the arc's ends, and a plain arc stays open.
    if (kind == TArcKind::Pie) {
        path.moveTo(c);
        path.arcTo(box, a0, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, a0);
        path.arcTo(box, a0, sweep);
        if (kind == TArcKind::Chord)
            path.closeSubpath();
    }
    return path;
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    // The box corners map as in Rectangle. The radial points go through MapF without rounding and
    // get the same half-pixel offset, so angles are measured from matching positions.
    const QRect d = FPrivate->DeviceRect(x1, y1, x2, y2);
    const double o = FPrivate->StrokeOffset();
    const QRectF box(d.left() + o, d.top() + o, d.width() - 1, d.height() - 1);
    // When exactly one axis is negative, as in the metric modes, counter-clockwise in logical
    // units is clockwise on the device.
    const bool flipped = (FPrivate->ScaleX() < 0) != (FPrivate->ScaleY() < 0);
    FPrivate->StrokeAndFill(ArcPath(box, FPrivate->MapF(x3, y3) + QPointF(o, o),
                                    FPrivate->MapF(x4, y4) + QPointF(o, o), flipped, TArcKind::Arc),
                            false);
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    // The same geometry as Arc, but closed through the centre and filled with the brush.
    const QRect d = FPrivate->DeviceRect(x1, y1, x2, y2);
    const double o = FPrivate->StrokeOffset();
    const QRectF box(d.left() + o, d.top() + o, d.width() - 1, d.height() - 1);
    const bool flipped = (FPrivate->ScaleX() < 0) != (FPrivate->ScaleY() < 0);
    FPrivate->StrokeAndFill(ArcPath(box, FPrivate->MapF(x3, y3) + QPointF(o, o),
                                    FPrivate->MapF(x4, y4) + QPointF(o, o), flipped, TArcKind::Pie),
                            true);
}

void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    // The same geometry as Arc, but closed with a straight line and filled.
    const QRect d = FPrivate->DeviceRect(x1, y1, x2, y2);
    const double o = FPrivate->StrokeOffset();
    const QRectF box(d.left() + o, d.top() + o, d.width() - 1, d.height() - 1);
    const bool flipped = (FPrivate->ScaleX() < 0) != (FPrivate->ScaleY() < 0);
    FPrivate->StrokeAndFill(ArcPath(box, FPrivate->MapF(x3, y3) + QPointF(o, o),
                                    FPrivate->MapF(x4, y4) + QPointF(o, o), flipped, TArcKind::Chord),
                            true);
}

// Fills with the brush and no outline. It covers the whole device rectangle, including the right
// and bottom pixels that Rectangle leaves to its pen.
void TCanvas::FillRect(const TRect& rect) {
    FPrivate->SyncTools();
    const QRect d = FPrivate->DeviceRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
    if (d.isEmpty() || Brush.Style() == bsClear)
        return;
    QPainter* p = FPrivate->Painter();
    if (p == nullptr)
        return;
    const QBrush brush = FPrivate->MakeBrush();
    if (brush.style() != Qt::SolidPattern && brush.style() != Qt::TexturePattern &&
        FPrivate->FState.BkMode == OPAQUE)
        p->fillRect(d, ToQColor(FPrivate->FState.BkColor));
    p->fillRect(d, brush);
}

// Draws a one-pixel frame with the brush, not the pen: four strips along the inner edges of the
// device rectangle, whatever the mapping scale.
void TCanvas::FrameRect(const TRect& rect) {
    FPrivate->SyncTools();
    const QRect d = FPrivate->DeviceRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
    if (d.isEmpty())
        return;
    QPainter* p = FPrivate->Painter();
    if (p == nullptr)
        return;
    const QBrush brush = FPrivate->MakeBrush();
    p->fillRect(QRect(d.left(), d.top(), d.width(), 1), brush);
    p->fillRect(QRect(d.left(), d.bottom(), d.width(), 1), brush);
    p->fillRect(QRect(d.left(), d.top(), 1, d.height()), brush);
    p->fillRect(QRect(d.right(), d.top(), 1, d.height()), brush);
}

// Fills in device pixels with the baseline composition and clip that Painter() leaves; without a
// device it does nothing.
void TCanvasPrivate::FillDeviceRect(const QRectF& rect, const QColor& color) {
    QPainter* p = Painter();
    if (p)
        p->fillRect(rect, color);
}

// ---- fonts and text ----

const TCanvasFontCache& TCanvasPrivate::RealizeFont() {
    // The cache is kept until the font's version changes. A cache version of 0 counts as never
    // realised.
    if (FFont.Version == FCanvas.Font.Version() && FFont.Version != 0)
        return FFont;
    // ResolveFontFace gives the family to request from Qt and the symbol mapping that is stored
    // with the cache.
    const TResolvedFace face = ResolveFontFace(FCanvas.Font.Name());
    QFont q(face.Family);
    // Turning off hinting and kerning keeps pair adjustments out of advances, so a string's width
    // stays close to the sum of its characters' widths as TextOutCore and GetCharWidth measure
    // them.
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    q.setStyleStrategy(QFont::PreferOutline);
    const TFontStyles style = FCanvas.Font.Style();
    q.setWeight((style & fsBold) ? QFont::Bold : QFont::Normal);
    q.setItalic(style & fsItalic);
    q.setUnderline(style & fsUnderline);
    q.setStrikeOut(style & fsStrikeOut);
    if (FCanvas.Font.Pitch() == fpFixed) {
        q.setFixedPitch(true);
        q.setStyleHint(QFont::TypeWriter);
    }
    // Heights follow the GDI sign convention: negative is the em height in pixels, positive is the
    // cell height including internal leading. Example at 96 ppi: height 0 becomes -16, a 16-pixel
    // em.
    int height = FCanvas.Font.Height();
    if (height == 0)
        height = -FCanvas.Font.PixelsPerInch() / 6; // the default height of twelve points
    int pixelSize = -height;
    if (height > 0) {
        // A cell height: the character height is the part of it that the em square takes.
        QFont ref(q);
        ref.setPixelSize(1000);
        const QFontMetricsF m(ref);
        const double cell = m.ascent() + m.descent();
        // Example: if a face's ascent plus descent is 1150 at pixel size 1000, a cell height of 23
        // gives pixel size lround(23 × 1000 / 1150) = 20.
        pixelSize = cell > 0 ? int(std::lround(height * 1000.0 / cell)) : height;
    }
    // The size is never below one pixel, so a tiny or negative result still gives a usable font.
    q.setPixelSize(std::max(1, pixelSize));

    const QFontMetricsF m(q);
    TEXTMETRIC& tm = FFont.Metrics;
    tm = TEXTMETRIC{};
    // The line's pitch is rounded once at the canvas's resolution, as word processors lay lines
    // out: rounding ascent, descent and leading up one by one adds up to a pixel and a half to
    // every line, which over a page of text is lines lost and pages gained. The ascent is the
    // nearest whole pixel; descent and external leading take what makes the cell and the whole
    // line their own rounded heights.
    const TFontLineMetrics line = FontLineMetrics(q);
    const double ascent = line.Ascent, cell = ascent + line.Descent, pitch = cell + line.Gap;
    tm.tmAscent = int(std::lround(ascent));
    tm.tmHeight = std::max(tm.tmAscent, int(std::lround(cell)));
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    // Internal leading is the part of the cell beyond the em size, clamped to zero when a face's
    // ascent and descent fall short of the em.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - q.pixelSize());
    tm.tmExternalLeading = std::max(0, int(std::lround(pitch)) - tm.tmHeight);
    tm.tmAveCharWidth = int(std::lround(m.averageCharWidth()));
    // The widest glyph is rounded up, with Ceil's tolerance keeping exact integers as they are.
    tm.tmMaxCharWidth = Ceil(m.maxWidth());
    tm.tmWeight = (style & fsBold) ? 700 : 400;
    tm.tmItalic = (style & fsItalic) ? 1 : 0;
    tm.tmUnderlined = (style & fsUnderline) ? 1 : 0;
    tm.tmStruckOut = (style & fsStrikeOut) ? 1 : 0;
    // These character-range values are fixed for every face, not read from the font.
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = FCanvas.Font.PixelsPerInch();
    const bool fixed = QFontInfo(q).fixedPitch();
    // As in GDI, the TMPF_FIXED_PITCH bit marks a variable-pitch face, so it is set when QFontInfo
    // reports the realised face as not fixed. The vector and TrueType bits are always set.
    tm.tmPitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE | (fixed ? 0 : TMPF_FIXED_PITCH);
    tm.tmCharSet = FCanvas.Font.Charset();
    // A symbol-mapped face always reports SYMBOL_CHARSET; otherwise DEFAULT_CHARSET is narrowed to
    // ANSI_CHARSET.
    if (face.Mapping != TSymbolMapping::None)
        tm.tmCharSet = SYMBOL_CHARSET;
    else if (tm.tmCharSet == DEFAULT_CHARSET)
        tm.tmCharSet = ANSI_CHARSET;
    FFont.Qt = q;
    FFont.Mapping = int(face.Mapping);
    FFont.Version = FCanvas.Font.Version();
    return FFont;
}

QFont TCanvas::CurrentQFont() {
    return FPrivate->RealizeFont().Qt;
}

QString TCanvasPrivate::PrepareText(const QString& text) {
    // Realises the font if needed and applies its symbol mapping to the text.
    return MapSymbolText(TSymbolMapping(RealizeFont().Mapping), text);
}

// Measures the mapped text with the realised font. The extra spacing is added once per code point,
// not per UTF-16 unit: CharExtra 2 on four characters adds 8.
double TCanvasPrivate::TextAdvance(const QString& text) {
    const TCanvasFontCache& f = RealizeFont();
    const QString t = MapSymbolText(TSymbolMapping(f.Mapping), text);
    double w = QFontMetricsF(f.Qt).horizontalAdvance(t);
    if (FState.CharExtra != 0)
        w += double(FState.CharExtra) * double(t.toUcs4().size());
    return w;
}

int TCanvas::TextWidth(const QString& text) {
    // Rounded once for the whole string, so the result can differ from the sum of GetCharWidth's
    // rounded per-character widths.
    return int(std::lround(FPrivate->TextAdvance(text)));
}

int TCanvas::TextHeight(const QString& text) {
    return TextExtent(text).cy;
}

TSize TCanvas::TextExtent(const QString& text) {
    // The height is the realised cell height whatever the text, so an empty string still has a
    // height.
    return {TextWidth(text), FPrivate->RealizeFont().Metrics.tmHeight};
}

bool TCanvas::GetTextExtentPoint32(const QString& text, TSize& size) {
    size = TextExtent(text);
    return true;
}

bool TCanvas::GetTextMetrics(TEXTMETRIC& metrics) {
    metrics = FPrivate->RealizeFont().Metrics;
    return true;
}

// widths must hold last − first + 1 entries. Each character is mapped as text is, measured alone
// and rounded to the nearest pixel. A reversed range or a null buffer fails.
bool TCanvas::GetCharWidth(char32_t first, char32_t last, int* widths) {
    if (widths == nullptr || last < first)
        return false;
    const TCanvasFontCache& f = FPrivate->RealizeFont();
    const QFontMetricsF m(f.Qt);
    for (char32_t c = first; c <= last; ++c) {
        const char32_t mapped = MapSymbolChar(TSymbolMapping(f.Mapping), c);
        widths[c - first] = int(std::lround(m.horizontalAdvance(QString::fromUcs4(&mapped, 1))));
    }
    return true;
}

// Draws one line of text at a logical reference point by the text alignment; advances are
// per code point in logical units (empty: the font's own).
void TCanvasPrivate::TextOutCore(int x, int y, const QString& rawText, std::span<const double> advances,
                                 bool updatePos) {
    SyncTools();
    const TCanvasFontCache& f = RealizeFont();
    const QString text = MapSymbolText(TSymbolMapping(f.Mapping), rawText);
    const QList<uint> cps = text.toUcs4();
    const QFontMetricsF m(f.Qt);

    // Per-character positions (logical units from the start of the text).
    std::vector<double> pos(size_t(cps.size()) + 1, 0.0);
    // Per-character positions are needed only when advances are given or extra spacing applies.
    // Otherwise only the total width is measured and the text is drawn as one string.
    const bool perChar = !advances.empty() || FState.CharExtra != 0;
    if (perChar) {
        for (qsizetype i = 0; i < cps.size(); ++i) {
            const char32_t c = cps[i];
            // Given advances are used as they are, without CharExtra. Characters past the end of
            // the list fall back to the font's width plus CharExtra. Example: dx {10, 12} on "abc"
            // places b at 10 and c at 22.
            double adv = size_t(i) < advances.size()
                             ? advances[size_t(i)]
                             : m.horizontalAdvance(QString::fromUcs4(&c, 1)) + FState.CharExtra;
            pos[size_t(i) + 1] = pos[size_t(i)] + adv;
        }
    } else {
        pos.back() = m.horizontalAdvance(text);
    }
    const double width = pos.back();

    // With TA_UPDATECP the current position replaces x and y. It moves afterwards only when
    // updatePos is set; DrawText passes false for its pieces.
    const bool useCp = (FState.TextAlign & TA_UPDATECP) != 0;
    const TPoint ref = useCp ? FState.PenPos : TPoint{x, y};
    const QPointF dev = MapF(ref.X, ref.Y);
    const double sx = std::abs(ScaleX()), sy = std::abs(ScaleY());
    // Alignment is resolved in device pixels. Centred text starts half its scaled width left of
    // the reference point, and right-aligned text a whole width left. Top alignment moves the
    // baseline down by the ascent, bottom alignment moves it up by the descent, and baseline
    // alignment leaves it in place.
    const unsigned h = FState.TextAlign & (TA_CENTER | TA_RIGHT);
    const unsigned v = FState.TextAlign & TA_BASELINE;
    double left = dev.x();
    if (h == TA_CENTER)
        left -= width * sx / 2;
    else if (h == TA_RIGHT)
        left -= width * sx;
    double baseline = dev.y();
    if (v == TA_TOP)
        baseline += f.Metrics.tmAscent * sy;
    else if (v == TA_BOTTOM)
        baseline -= f.Metrics.tmDescent * sy;

    if (useCp && updatePos) {
        // The current position moves by the rounded width, negated under a flipped x mapping. Left
        // alignment advances it, right alignment moves it back, and centred alignment leaves it
        // alone.
        const int w = int(std::lround(width)) * (ScaleX() < 0 ? -1 : 1);
        if (h == TA_LEFT)
            FState.PenPos.X += w;
        else if (h == TA_RIGHT)
            FState.PenPos.X -= w;
    }

    QPainter* p = Painter();
    if (p == nullptr)
        return;
    // Escapement rotates about the reference point on the device; the angle is negated because
    // device y points down.
    QTransform turn;
    if (FState.TextAngle != 0) {
        turn.translate(dev.x(), dev.y());
        turn.rotate(-FState.TextAngle);
        turn.translate(-dev.x(), -dev.y());
    }
    // In opaque mode the background cell spans ascent plus descent over the text's width and is
    // rotated with the text.
    if (FState.BkMode == OPAQUE) {
        const QRectF cell(left, baseline - f.Metrics.tmAscent * sy, width * sx, f.Metrics.tmHeight * sy);
        p->setTransform(turn);
        p->fillRect(cell, ToQColor(FState.BkColor));
    }
    p->setRenderHint(QPainter::TextAntialiasing, true);
    // Glyphs are laid out in font units at the origin, baseline at y = 0. This transform scales
    // them by the magnitudes of the mapping scales, without mirroring, and moves them to the
    // aligned position.
    p->setTransform(QTransform(sx, 0, 0, sy, left, baseline) * turn);
    p->setFont(f.Qt);
    p->setPen(ToQColor(FState.TextColor));
    // Glyphs drawn larger than a page (a metafile may stretch its text without bound) are filled
    // as outlines: a raster device would otherwise render each one into a glyph image of that size.
    constexpr double largestCachedGlyph = 2048; // device pixels
    const QPaintEngine* engine = p->paintEngine();
    if (engine && engine->type() == QPaintEngine::Raster &&
        m.height() * std::max(sx, sy) > largestCachedGlyph) {
        QPainterPath outlines;
        // Per-character outlines keep the explicit positions; otherwise Qt lays out the whole
        // string.
        if (perChar) {
            for (qsizetype i = 0; i < cps.size(); ++i) {
                const char32_t c = cps[i];
                outlines.addText(QPointF(pos[size_t(i)], 0), f.Qt, QString::fromUcs4(&c, 1));
            }
        } else {
            outlines.addText(QPointF(0, 0), f.Qt, text);
        }
        p->fillPath(outlines, ToQColor(FState.TextColor));
    } else if (perChar) {
        DrawPlacedText(*p, f.Qt, cps, pos);
    } else {
        p->drawText(QPointF(0, 0), text);
    }
    p->resetTransform();
}

void TCanvasPrivate::DrawPlacedText(QPainter& p, const QFont& font, const QList<uint>& cps,
                                    const std::vector<double>& pos) {
    // Other devices (a recording one, say) are given each character on its own, as they expect.
    const QPaintEngine* engine = p.paintEngine();
    // On raster and PDF engines the characters found in the raw font become a single glyph run
    // with exact positions; other engines get one drawText per character at its position.
    const bool glyphRuns =
        engine && (engine->type() == QPaintEngine::Raster || engine->type() == QPaintEngine::Pdf);
    if (!glyphRuns) {
        for (qsizetype i = 0; i < cps.size(); ++i) {
            const char32_t c = cps[i];
            p.drawText(QPointF(pos[size_t(i)], 0), QString::fromUcs4(&c, 1));
        }
        return;
    }
    // The raw font and whether the PDF writer shows it as text are rebuilt only when the font
    // changes.
    if (FRawFor != font || !FRaw.isValid()) {
        FRaw = QRawFont::fromFont(font);
        FRawFor = font;
        FRawShown = ShownAsText(FRaw);
    }
    // Into the spool file a run goes as its mark and the glyphs new to the font (see
    // TSpoolTextRuns). Lines and stretched glyphs are drawn by the writer from the run's places,
    // and an empty clip shows nothing, so such runs go whole.
    const bool recording = FTextRuns != nullptr && engine->type() == QPaintEngine::Pdf && !font.underline() &&
                           !font.strikeOut() &&
                           (font.stretch() == QFont::AnyStretch || font.stretch() == QFont::Unstretched) &&
                           !(FState.Clip && FState.Clip->isEmpty());
    QList<quint32> glyphs;
    QList<QPointF> places;
    glyphs.reserve(cps.size());
    places.reserve(cps.size());
    // FMarkChars holds the code points of the glyphs found, in the same order as glyphs, for the
    // recorder.
    FMarkChars.clear();
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        QChar units[2];
        const int length = QChar::requiresSurrogates(c) ? 2 : 1;
        if (length == 2) {
            units[0] = QChar(QChar::highSurrogate(c));
            units[1] = QChar(QChar::lowSurrogate(c));
        } else {
            units[0] = QChar(char16_t(c));
        }
        // Room for a glyph a unit: the font takes a surrogate pair as one character, one glyph.
        quint32 glyph[2] = {0, 0};
        int count = length;
        // A character enters the run only when the raw font maps it to exactly one non-zero glyph,
        // 0 being the missing-glyph index. Of the others, spaces are skipped. Characters beyond
        // U+FFFF may be recorded through the fallback face while recording. The rest go to
        // drawText so Qt's font fallback can find them.
        if (FRaw.isValid() && FRaw.glyphIndexesForChars(units, length, glyph, &count) && count == 1 &&
            glyph[0] != 0) {
            glyphs.push_back(glyph[0]);
            places.push_back(QPointF(pos[size_t(i)], 0));
            FMarkChars.push_back(c);
        } else if (c != U' ' && !(length == 2 && recording && DrawStandIn(p, font, c, pos[size_t(i)]))) {
            p.drawText(QPointF(pos[size_t(i)], 0), QString(units, length));
        }
    }
    if (glyphs.isEmpty())
        return;
    // Only fonts the PDF writer shows as text are recorded. When the recorder accepts the run, the
    // glyphs actually drawn are replaced by the mark glyphs in FMark.
    if (recording && FRawShown) {
        FMarkPlaces.clear();
        for (const QPointF& place : places)
            FMarkPlaces.push_back(place.x());
        // The characters go along: the rewrite gives the writer's fonts the text of glyphs that
        // stand for characters beyond U+FFFF, which the writer leaves without.
        if (FTextRuns->Add(font, {glyphs.constData(), size_t(glyphs.size())}, FMarkPlaces, FMark, FMarkChars))
            MarkInstead(glyphs, places);
    }
    QGlyphRun run;
    run.setRawFont(FRaw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(places);
    // The run carries its own underline and strike-out flags, copied from the font.
    run.setUnderline(font.underline());
    run.setStrikeOut(font.strikeOut());
    p.drawGlyphRun(QPointF(0, 0), run);
}

bool TCanvasPrivate::ShownAsText(const QRawFont& raw) {
    // The PDF writer shows the text of a font it may embed; others it fills as outlines.
    const QByteArray os2 = raw.fontTable("OS/2");
    // fsType is the big-endian 16-bit field at offset 8 of the OS/2 table; a table shorter than 10
    // bytes counts as 0. Under OpenType, value 2 means restricted-licence embedding and bit 0x200
    // bitmap-only embedding; either one excludes the font.
    const unsigned fsType = os2.size() >= 10 ? unsigned(std::uint8_t(os2[8])) << 8 | std::uint8_t(os2[9]) : 0;
    return raw.isValid() && fsType != 2 && (fsType & 0x200) == 0;
}

void TCanvasPrivate::MarkInstead(QList<quint32>& glyphs, QList<QPointF>& places) const {
    // Overwrites the run with glyph 0 followed by FMark.Drawn, all placed at (0, FMark.Y). places
    // is resized alongside so both lists stay the same length.
    glyphs.resize(qsizetype(FMark.Drawn.size()) + 1);
    places.resize(glyphs.size());
    glyphs[0] = 0;
    for (size_t i = 0; i < FMark.Drawn.size(); ++i)
        glyphs[qsizetype(i) + 1] = FMark.Drawn[i];
    for (QPointF& place : places)
        place = QPointF(0, FMark.Y);
}

bool TCanvasPrivate::DrawStandIn(QPainter& p, const QFont& font, char32_t c, double x) {
    // The face the painter's fallback finds, as drawing the character alone would.
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Only a single glyph from a single face can be recorded; anything Qt shapes into more is left
    // to drawText.
    if (runs.size() != 1 || runs[0].glyphIndexes().size() != 1 || runs[0].positions().size() != 1)
        return false;
    const QRawFont raw = runs[0].rawFont();
    const std::uint32_t glyph = runs[0].glyphIndexes()[0];
    if (glyph == 0 || !ShownAsText(raw))
        return false;
    // The face told apart from every other by its names and its header (which holds the sum of
    // its file and its dates).
    const QString face = raw.familyName() + QChar(0) + raw.styleName() + QChar(0) +
                         QString::number(raw.weight()) + QChar(0) + QString::number(int(raw.style())) +
                         QChar(0) + QString::fromLatin1(raw.fontTable("head").toHex());
    // The glyph's place is the character's position plus the offset the layout gave it.
    const double place = x + runs[0].positions()[0].x();
    // When the recorder declines, returning false makes DrawPlacedText draw the character with
    // drawText instead.
    if (!FTextRuns->Add(font, {&glyph, 1}, {&place, 1}, FMark, {&c, 1}, face))
        return false;
    QList<quint32> glyphs;
    QList<QPointF> places;
    MarkInstead(glyphs, places);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(places);
    p.drawGlyphRun(QPointF(0, 0), run);
    return true;
}

void TCanvas::RecordTextRuns(TSpoolTextRuns* runs) {
    // Sets the recorder DrawPlacedText feeds on PDF engines; null stops recording.
    FPrivate->FTextRuns = runs;
}

void TCanvas::TextOut(int x, int y, const QString& text) {
    // Draws at x, y by the current alignment with the font's own advances, moving the current
    // position when TA_UPDATECP is set.
    FPrivate->TextOutCore(x, y, text, {}, true);
}

bool TCanvas::ExtTextOut(int x, int y, unsigned options, const TRect* rect, const QString& text,
                         std::span<const int> dx) {
    FPrivate->SyncTools();
    // The opaque rectangle is filled with the background colour before any clipping, however much
    // of it the text covers.
    if (rect && (options & ETO_OPAQUE)) {
        const QRect d = FPrivate->DeviceRect(rect->Left, rect->Top, rect->Right, rect->Bottom);
        FPrivate->FillDeviceRect(d, ToQColor(FPrivate->FState.BkColor));
    }
    // ETO_CLIPPED narrows the clip for this call only; the earlier clip is put back and marked for
    // reapplying.
    std::optional<QRegion> savedClip = FPrivate->FState.Clip;
    if (rect && (options & ETO_CLIPPED)) {
        IntersectClipRect(rect->Left, rect->Top, rect->Right, rect->Bottom);
    }
    // dx gives integer advances in logical units, widened here for TextOutCore; an empty span
    // means the font's own.
    std::vector<double> adv(dx.begin(), dx.end());
    FPrivate->TextOutCore(x, y, text, adv, true);
    if (rect && (options & ETO_CLIPPED)) {
        FPrivate->FState.Clip = savedClip;
        FPrivate->FClipApplied = false;
    }
    return true;
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const QString& text) {
    FPrivate->SyncTools();
    // The rectangle is filled only when the brush is not clear; the text is always clipped to it.
    const unsigned options = ETO_CLIPPED | (Brush.Style() != bsClear ? unsigned(ETO_OPAQUE) : 0u);
    ExtTextOut(x, y, options, &rect, text);
}

namespace {

struct TDrawLine {
    QString Text;
    int Underline = -1; // index of the character under the prefix mark in Text, or -1
};

// Removes prefix marks: "&&" stands for "&", "&x" underlines x.
QString StripPrefix(const QString& text, int& underline) {
    QString out;
    underline = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Example: "Save && &Exit" becomes "Save & Exit" with underline 7, the E. A lone trailing
        // '&' stays as text, and when there are several marks the last one wins.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            if (text[i] != QLatin1Char('&'))
                underline = int(out.size());
        }
        out.append(text[i]);
    }
    return out;
}

// The pieces of a DrawText line: with expanded tabs each piece between tabs starts at the next
// tab stop (every eight average character widths); otherwise the line is one piece.
class TDrawTextPieces {
public:
    // Measures with the canvas's current font. tabWidth must be positive because tab stops divide
    // offsets by it.
    TDrawTextPieces(TCanvas& canvas, bool expandTabs, int tabWidth)
        : FCanvas(canvas), FExpandTabs(expandTabs), FTabWidth(tabWidth) {}

    // Calls piece(offset, text) for each piece in order; returns the width of the line.
    template <class Piece> int Walk(const QString& line, Piece&& piece) const {
        // Tab stops count from the line's start. With tab width 64, a piece ending at 70 puts the
        // next piece at 128, and one ending exactly at 64 also moves to 128.
        if (!FExpandTabs || !line.contains(QLatin1Char('\t'))) {
            piece(0, line);
            return FCanvas.TextWidth(line);
        }
        int offset = 0;
        const QStringList parts = line.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            piece(offset, parts[i]);
            offset += FCanvas.TextWidth(parts[i]);
            if (i + 1 < parts.size())
                offset = (offset / FTabWidth + 1) * FTabWidth;
        }
        return offset;
    }
    int Width(const QString& line) const {
        // The width alone, walking the line with a callback that does nothing.
        return Walk(line, [](int, const QString&) {});
    }

private:
    TCanvas& FCanvas;
    bool FExpandTabs;
    int FTabWidth;
};

// Adds the lines of one paragraph: the paragraph itself, or, with word breaks, as many words
// on each line as fit into maxWidth (a single word wider than that stays whole). Spaces at a
// break are dropped. The prefix underline (an index into the whole text) follows its character.
void BreakParagraph(const QString& para, int paraStart, int underline, bool wordBreak, int maxWidth,
                    const TDrawTextPieces& pieces, std::vector<TDrawLine>& lines) {
    auto push = [&](const QString& s, int start) {
        TDrawLine l{s, -1};
        if (underline >= start && underline < start + int(s.size()))
            l.Underline = underline - start;
        lines.push_back(l);
    };
    // Without word breaking, or when the paragraph already fits, the paragraph becomes one line as
    // it is.
    if (!wordBreak || pieces.Width(para) <= maxWidth) {
        push(para, paraStart);
        return;
    }
    int start = 0;
    const int n = int(para.size());
    while (start < n) {
        int end = start;
        int lastFit = -1;
        while (end < n) {
            // A word here includes the spaces before it, so the candidate line runs from start
            // through the end of the next word.
            int wordEnd = end;
            while (wordEnd < n && para[wordEnd] == QLatin1Char(' '))
                ++wordEnd;
            while (wordEnd < n && para[wordEnd] != QLatin1Char(' '))
                ++wordEnd;
            // The first word is always taken (lastFit < 0), even when too wide; later words are
            // taken only while the whole candidate fits. Example: for "aa bb cc" with room for "aa
            // bb", the first line is "aa bb" and the next starts at "cc" after the skipped space.
            if (pieces.Width(para.mid(start, wordEnd - start)) <= maxWidth || lastFit < 0) {
                lastFit = wordEnd;
                end = wordEnd;
                if (pieces.Width(para.mid(start, wordEnd - start)) > maxWidth)
                    break; // a single word wider than the rectangle stays whole
            } else {
                break;
            }
        }
        int lineEnd = lastFit;
        QString line = para.mid(start, lineEnd - start);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        push(line, paraStart + start);
        start = lineEnd;
        while (start < n && para[start] == QLatin1Char(' '))
            ++start;
    }
}

// The lines of DrawText: one line in single-line mode (line ends become spaces), else one
// paragraph per CR, LF or CR LF, each broken between words when asked.
std::vector<TDrawLine> SplitDrawTextLines(const QString& text, int underline, unsigned format, int maxWidth,
                                          const TDrawTextPieces& pieces) {
    std::vector<TDrawLine> lines;
    if (format & DT_SINGLELINE) {
        QString single = text;
        single.replace(QLatin1String("\r\n"), QLatin1String(" "));
        single.replace(QLatin1Char('\r'), QLatin1Char(' '));
        single.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines.push_back({single, underline});
        return lines;
    }
    const bool wordBreak = (format & DT_WORDBREAK) != 0;
    int start = 0;
    const int n = int(text.size());
    int i = 0;
    while (true) {
        // Each CR, LF or CR LF ends a paragraph. Text that ends with a line break gives a final
        // empty paragraph, and empty text gives one empty line.
        if (i == n || text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
            // The paragraph's start offset lets BreakParagraph place the underline index, which
            // counts from the start of the whole text.
            BreakParagraph(text.mid(start, i - start), start, underline, wordBreak, maxWidth, pieces, lines);
            if (i == n)
                break;
            // Skips the LF of a CR LF pair so it does not start an empty paragraph of its own.
            if (text[i] == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    return lines;
}

// Shortens each line wider than maxWidth until it fits with "..." at its end.
void AddEndEllipses(std::vector<TDrawLine>& lines, int maxWidth, const TDrawTextPieces& pieces) {
    for (TDrawLine& l : lines) {
        if (pieces.Width(l.Text) <= maxWidth)
            continue;
        QString s = l.Text;
        // Characters are dropped one at a time from the end; if even "..." alone is too wide, the
        // line becomes just "...". PaintDrawTextLines draws the underline only when its index
        // still falls inside the shortened text.
        while (!s.isEmpty() && pieces.Width(s + QStringLiteral("...")) > maxWidth)
            s.chop(1);
        l.Text = s + QStringLiteral("...");
    }
}

// The top of the first line: single lines may be centred or bottom-aligned in the rectangle.
int DrawTextTop(const TRect& rect, unsigned format, int textHeight) {
    // Example: 16-pixel text in a rectangle 40 high at top 10 starts at 10 + 12 = 22 when centred.
    // Text that is not single-line always starts at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            return rect.Top + (rect.Height() - textHeight) / 2;
        if (format & DT_BOTTOM)
            return rect.Bottom - textHeight;
    }
    return rect.Top;
}

// Paints the lines from top down, each aligned left, centred or right in the rectangle, with
// the prefix underline one pixel below the baseline.
void PaintDrawTextLines(TCanvasPrivate& canvas, const std::vector<TDrawLine>& lines, const TRect& rect,
                        int top, unsigned format, int lineHeight, const TEXTMETRIC& tm,
                        const TDrawTextPieces& pieces) {
    int y = top;
    for (const TDrawLine& l : lines) {
        const int w = pieces.Width(l.Text);
        int x = rect.Left;
        if (format & DT_CENTER)
            x = rect.Left + (rect.Width() - w) / 2;
        else if (format & DT_RIGHT)
            x = rect.Right - w;
        pieces.Walk(l.Text, [&](int offset, const QString& piece) {
            // Each piece is drawn with the top-left alignment DrawText has set, and without moving
            // the current position.
            canvas.TextOutCore(x + offset, y, piece, {}, false);
        });
        if (l.Underline >= 0 && l.Underline < l.Text.size()) {
            const int ux = x + pieces.Width(l.Text.left(l.Underline));
            const int uw = canvas.FCanvas.TextWidth(l.Text.mid(l.Underline, 1));
            // The underline is one logical unit high, from ascent + 1 to ascent + 2 below the
            // line's top, and at least one device pixel tall.
            const QRect d = canvas.DeviceRect(ux, y + tm.tmAscent + 1, ux + uw, y + tm.tmAscent + 2);
            canvas.FillDeviceRect(QRect(d.left(), d.top(), d.width(), std::max(1, d.height())),
                                  ToQColor(canvas.FState.TextColor));
        }
        y += lineHeight;
    }
}

} // namespace

// Draws or measures text in a rectangle. Prefix marks are removed unless DT_NOPREFIX is set, and
// lines are split and, with DT_WORDBREAK, wrapped at the rectangle's width. DT_CALCRECT only
// measures, setting right and bottom around the widest line and all the lines. Otherwise alignment
// and clip change for the call and are then restored.
int TCanvas::DrawText(const QString& rawText, TRect& rect, unsigned format) {
    FPrivate->SyncTools();
    const TEXTMETRIC tm = FPrivate->RealizeFont().Metrics;
    int underline = -1;
    const QString text = (format & DT_NOPREFIX) ? rawText : StripPrefix(rawText, underline);
    const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    // Tab stops fall every eight average character widths, and at least every eight units.
    const TDrawTextPieces pieces(*this, (format & DT_EXPANDTABS) != 0, 8 * std::max(1, tm.tmAveCharWidth));

    std::vector<TDrawLine> lines = SplitDrawTextLines(text, underline, format, rect.Width(), pieces);
    if (format & DT_END_ELLIPSIS)
        AddEndEllipses(lines, rect.Width(), pieces);
    const int textHeight = lineHeight * int(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const TDrawLine& l : lines)
            widest = std::max(widest, pieces.Width(l.Text));
        rect.Right = rect.Left + widest;
        rect.Bottom = rect.Top + textHeight;
        return textHeight;
    }

    const int top = DrawTextTop(rect, format, textHeight);
    TCanvasState& state = FPrivate->FState;
    const unsigned savedAlign = state.TextAlign;
    // Top-left alignment makes each line's y its top edge for TextOutCore.
    state.TextAlign = TA_TOP | TA_LEFT;
    const std::optional<QRegion> savedClip = state.Clip;
    if (!(format & DT_NOCLIP))
        IntersectClipRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
    PaintDrawTextLines(*FPrivate, lines, rect, top, format, lineHeight, tm, pieces);
    state.TextAlign = savedAlign;
    state.Clip = savedClip;
    FPrivate->FClipApplied = false;
    // Vertically placed text returns the distance from the rectangle's top to the text's bottom. A
    // centred 16-pixel line in a rectangle 40 high returns 12 + 16 = 28.
    if (format & (DT_VCENTER | DT_BOTTOM))
        return top - rect.Top + textHeight;
    return textHeight;
}

// ---- pixels ----

TColor TCanvas::GetPixel(int x, int y) {
    // Works only on image devices, after mapping the point to device pixels. A point outside the
    // image, or any other kind of device, gives CLR_INVALID.
    QImage* image = DeviceImage();
    const QPoint d = FPrivate->Map(x, y);
    if (image == nullptr || !image->valid(d))
        return CLR_INVALID;
    return FromQRgb(image->pixel(d));
}

// Writes straight into the image without the painter, so the stored clip is tested here. Points
// outside the image are ignored.
void TCanvas::SetPixel(int x, int y, TColor color) {
    QImage* image = DeviceImage();
    const QPoint d = FPrivate->Map(x, y);
    if (image == nullptr || !image->valid(d))
        return;
    if (FPrivate->FState.Clip && !FPrivate->FState.Clip->contains(d))
        return;
    image->setPixel(d, ToQColor(color).rgb());
}

// Fills on image devices only, with the brush colour and without its pattern. fsSurface fills the
// area whose colour equals color; the other style fills the area bounded by color. Alpha is
// ignored in comparisons. Other formats are converted to RGB32 in place so rows can be read as
// 32-bit pixels.
bool TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
    FPrivate->SyncTools();
    QImage* image = DeviceImage();
    const QPoint start = FPrivate->Map(x, y);
    if (image == nullptr || !image->valid(start))
        return false;
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32)
        *image = image->convertToFormat(QImage::Format_RGB32);
    const QRgb target = ToQColor(color).rgb() & 0xFFFFFF;
    const QRgb fill = ToQColor(Brush.Color()).rgb();
    const int w = image->width(), h = image->height();
    auto at = [&](int px, int py) -> QRgb {
        return reinterpret_cast<const QRgb*>(image->constScanLine(py))[px];
    };
    // Each pixel is visited once, so the fill ends whatever the colours are.
    std::vector<bool> done(size_t(w) * size_t(h), false);
    auto inside = [&](int px, int py) {
        if (done[size_t(py) * size_t(w) + size_t(px)])
            return false;
        const QRgb c = at(px, py) & 0xFFFFFF;
        // Filled pixels are never inside again, which also stops a surface fill from looping when
        // the fill colour equals the target.
        return style == fsSurface ? c == target : c != target;
    };
    std::vector<QPoint> stack{start};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        int px = p.x();
        const int py = p.y();
        if (!inside(px, py))
            continue;
        // A scan-line fill: each seed extends left, then fills rightwards. On the rows above and
        // below, one seed is pushed at the start of each run of inside pixels met along the way.
        while (px > 0 && inside(px - 1, py))
            --px;
        bool upOpen = false, downOpen = false;
        QRgb* row = reinterpret_cast<QRgb*>(image->scanLine(py));
        for (; px < w && inside(px, py); ++px) {
            row[px] = fill;
            done[size_t(py) * size_t(w) + size_t(px)] = true;
            if (py > 0) {
                const bool in = inside(px, py - 1);
                if (in && !upOpen)
                    stack.push_back({px, py - 1});
                upOpen = in;
            }
            if (py + 1 < h) {
                const bool in = inside(px, py + 1);
                if (in && !downOpen)
                    stack.push_back({px, py + 1});
                downOpen = in;
            }
        }
    }
    // True whenever the start point lies on the image, even when nothing matched.
    return true;
}

// ---- pictures and images ----

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
    // Empty graphics are skipped; others draw at their own width and height with the top-left
    // corner at x, y.
    if (graphic.Empty())
        return;
    graphic.Draw(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) {
    // The graphic decides how to fill the rectangle.
    if (!graphic.Empty())
        graphic.Draw(*this, rect);
}

// Copies from another canvas's image device using this canvas's CopyMode as the raster operation.
// The source rectangle goes through the source's own mapping, and a source that is not an image
// draws nothing.
void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    QImage* src = source.DeviceImage();
    if (src == nullptr)
        return;
    const QRect s =
        source.FPrivate->DeviceRect(sourceRect.Left, sourceRect.Top, sourceRect.Right, sourceRect.Bottom);
    const QImage copy = src->copy(s); // the source may be this very canvas
    DrawImage(dest, copy, copy.rect(), CopyMode);
}

namespace {

// An RGB32 image is returned as it is; other formats are converted.
QImage ToRgb32(const QImage& image) {
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

// A pixel of a picture drawn with a raster operation that combines it with what lies beneath,
// against white paper with transparency: clear where the operation leaves the paper as it is.
QRgb OnPaperPixel(QRgb pixel, std::uint32_t rop) {
    // White is neutral for "and"; black is neutral for "or" and "xor"; "xor" on white inverts.
    const QRgb neutral = rop == SRCAND ? 0xFFFFFF : 0;
    // Example with SRCINVERT: black becomes transparent, white becomes black, and red 0xFF0000
    // becomes cyan 0x00FFFF. With SRCAND only white becomes transparent.
    if ((pixel & 0xFFFFFF) == neutral)
        return 0;
    return rop == SRCINVERT ? 0xFF000000u | (~pixel & 0xFFFFFF) : pixel;
}

// An image carrying out a raster operation against white paper with transparency.
QImage OnPaper(const QImage& image, std::uint32_t rop) {
    // Operations other than the three combining ones and NOTSRCCOPY leave the image unchanged, to
    // be drawn as a plain copy.
    switch (rop) {
    case SRCAND:
    case SRCPAINT:
    case SRCINVERT: {
        QImage out = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < out.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                row[x] = OnPaperPixel(row[x], rop);
        }
        return out;
    }
    case NOTSRCCOPY: {
        QImage out = image.convertToFormat(QImage::Format_RGB32);
        out.invertPixels();
        return out;
    }
    default:
        return image;
    }
}

// A picture drawn through its mask (a mask drawn with "and", then the picture with "xor" or "or")
// against white paper with transparency, at the picture's size: where the mask is white the
// picture alone is drawn on the paper (its black leaves the paper as it is), elsewhere the mask's
// colour combined with the picture's (the picture's own where the mask is black).
QImage ThroughMask(const QImage& mask, const QImage& picture, std::uint32_t rop) {
    // The mask is scaled to the picture's size if they differ, so the two can be read pixel by
    // pixel.
    const QImage m = ToRgb32(mask.size() == picture.size() ? mask : mask.scaled(picture.size()));
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        const QRgb* under = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb paper = under[x] & 0xFFFFFF;
            // Example: where the mask is grey 0x808080 and the picture 0x0000FF, SRCPAINT gives
            // 0x8080FF and SRCINVERT gives 0x80807F.
            row[x] = paper == 0xFFFFFF ? OnPaperPixel(row[x], rop)
                                       : 0xFF000000u | (rop == SRCINVERT ? paper ^ row[x] : paper | row[x]);
        }
    }
    return out;
}

// Maps the common source raster operations to Qt's raster composition modes; anything else,
// SRCCOPY included, draws with SourceOver.
QPainter::CompositionMode RopComposition(std::uint32_t rop) {
    switch (rop) {
    case SRCPAINT:
        return QPainter::RasterOp_SourceOrDestination;
    case SRCAND:
        return QPainter::RasterOp_SourceAndDestination;
    case SRCINVERT:
        return QPainter::RasterOp_SourceXorDestination;
    case SRCERASE:
        return QPainter::RasterOp_SourceAndNotDestination;
    case NOTSRCCOPY:
        return QPainter::RasterOp_NotSource;
    case NOTSRCERASE:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case MERGEPAINT:
        return QPainter::RasterOp_NotSourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace

// Draws part of an image into a logical rectangle with a GDI raster operation. The two corners are
// mapped separately, so a mapped right before left, or bottom above top, draws the image mirrored.
// Raster devices apply the operation as a composition mode. Other devices get an image worked out
// against white paper.
void TCanvas::DrawImage(const TRect& dest, const QImage& image, const QRect& source, std::uint32_t rop) {
    FPrivate->SyncTools();
    const QPoint a = FPrivate->Map(dest.Left, dest.Top), b = FPrivate->Map(dest.Right, dest.Bottom);
    const QRect d(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                  std::abs(b.y() - a.y()));
    if (d.isEmpty())
        return;
    const bool mirrorX = b.x() < a.x(), mirrorY = b.y() < a.y();
    QPainter* p = FPrivate->Painter();
    if (p == nullptr)
        return;
    const bool raster = IsRasterDevice();

    // Operations without a source.
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY || rop == PATINVERT ||
        rop == PATPAINT) {
        // These operations use only the brush or the destination, so the image is not read. On
        // non-raster devices DSTINVERT draws nothing and PATINVERT becomes a plain brush fill.
        if (rop == BLACKNESS)
            p->fillRect(d, Qt::black);
        else if (rop == WHITENESS)
            p->fillRect(d, Qt::white);
        else if (rop == DSTINVERT) {
            if (raster) {
                p->setCompositionMode(QPainter::RasterOp_NotDestination);
                p->fillRect(d, Qt::black);
            }
        } else {
            if (raster && rop == PATINVERT)
                p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p->fillRect(d, FPrivate->MakeBrush());
        }
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }

    // The source is clipped to the image; when they do not overlap, nothing is drawn.
    const QRect src = source.intersected(image.rect());
    if (src.isEmpty())
        return;
    // The whole image is shared, not copied: a picture may be large.
    QImage part = src == image.rect() ? image : image.copy(src);
    // MERGECOPY ands each pixel with the brush colour, then carries on as a plain copy.
    if (rop == MERGECOPY) {
        part = ToRgb32(part);
        const QRgb pat = ToQColor(Brush.Color()).rgb();
        for (int y = 0; y < part.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                row[x] &= pat;
        }
        rop = SRCCOPY;
    }
    const bool halftone = FPrivate->FState.StretchMode == HALFTONE;
    if (raster) {
        // Images without alpha become RGB32 for the raster operations. Images with alpha are
        // blended with SourceOver, and the raster operation is not applied to them.
        if (!part.hasAlphaChannel())
            part = ToRgb32(part);
        const QRect visible =
            d.intersected(QRect(0, 0, FPrivate->FDevice->width(), FPrivate->FDevice->height()));
        if (visible.isEmpty())
            return;
        if (visible != d && part.size() != d.size()) {
            // A destination that reaches past the device is scaled by the painter, which only
            // computes the pixels that land on the device: a copy at the destination's size could
            // be any size a file asks for (a few pixels blitted onto terabytes).
            if (mirrorX || mirrorY)
                part = part.mirrored(mirrorX, mirrorY);
            p->save();
            p->setClipRect(visible, Qt::IntersectClip);
            p->setRenderHint(QPainter::SmoothPixmapTransform, halftone);
            p->setCompositionMode(part.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver
                                                         : RopComposition(rop));
            p->drawImage(QRectF(d), part);
            p->restore();
            return;
        }
        // Otherwise the part is scaled in memory to exactly the destination size, smoothly only in
        // HALFTONE mode, mirrored if needed, and drawn at its own size.
        if (part.size() != d.size())
            part = part.scaled(d.size(), Qt::IgnoreAspectRatio,
                               halftone ? Qt::SmoothTransformation : Qt::FastTransformation);
        if (mirrorX || mirrorY)
            part = part.mirrored(mirrorX, mirrorY);
        p->setCompositionMode(part.hasAlphaChannel() ? QPainter::CompositionMode_SourceOver
                                                     : RopComposition(rop));
        p->drawImage(d.topLeft(), part);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        part = OnPaper(part, rop);
        if (mirrorX || mirrorY)
            part = part.mirrored(mirrorX, mirrorY);
        if (QImage standIn = PictureStandIn(part); !standIn.isNull())
            part = std::move(standIn);
        p->setRenderHint(QPainter::SmoothPixmapTransform, halftone);
        // A picture the device does not code itself keeps its pixels too: never coded as JPEG
        // (which loses them, and takes no side over 65,500 pixels).
        p->setRenderHint(QPainter::LosslessImageRendering, true);
        p->setPen(Qt::black); // one-bit images are drawn with the pen colour for their ink
        p->drawImage(QRectF(d), part);
    }
}

void TCanvas::DrawMaskedImage(const TRect& dest, const QImage& mask, const QRect& maskSource,
                              const QImage& image, const QRect& source, std::uint32_t rop) {
    const QRect m = maskSource.intersected(mask.rect()), p = source.intersected(image.rect());
    // On a raster device, with an operation other than SRCINVERT or SRCPAINT, or with an empty
    // part, the mask is drawn with SRCAND and then the image with rop. Otherwise both are merged
    // by ThroughMask and drawn as a single copy.
    if (IsRasterDevice() || (rop != SRCINVERT && rop != SRCPAINT) || m.isEmpty() || p.isEmpty()) {
        DrawImage(dest, mask, maskSource, SRCAND);
        DrawImage(dest, image, source, rop);
        return;
    }
    const QImage through = ThroughMask(mask.copy(m), image.copy(p), rop);
    DrawImage(dest, through, through.rect(), SRCCOPY);
}

bool TCanvas::DrawCodedImage(const TRect&, const TCodedImage&) {
    // Always reports that the coded image was not drawn by this canvas.
    return false;
}

bool TCanvas::DrawPictureRows(const TRect&, const TPictureRows&, const TPictureRows*) {
    // Always reports that the rows were not drawn by this canvas.
    return false;
}

QImage TCanvas::PictureStandIn(const QImage&) {
    return {};
}

} // namespace kx
