/*
 * Draws CSS borders and owns the engine's shared pictures and cursors. DrawBorder clamps both
 * rectangles vertically and builds the corner sets it needs: outer and inner, a midline for
 * groove, ridge, dashed and dotted, and two third-lines for double. It paints pattern gaps with
 * the background, then walks the sides in the order left, top, right, bottom. Solid-like sides
 * become filled quads or one-pixel lines, while runs of alike dashed or dotted sides are gathered
 * into one path that StrokePattern draws. The pictures and the wait stream live in one
 * function-local struct; each is made on its first request and dropped by FreeSharedPictures, and
 * the next request makes it again.
 */
#include "html/styles/HtmlDrawing.h"

#include "html/text/HtmlUtil.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <QBitmap>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kx {

htBorderStyleArray htStyles(BorderStyleType p0, BorderStyleType p1, BorderStyleType p2, BorderStyleType p3) {
    return {p0, p1, p2, p3};
}

htColorArray htColors(TColor c0, TColor c1, TColor c2, TColor c3) {
    return {c0, c1, c2, c3};
}

namespace {

// Colours of the border: palette-relative like every numeric colour of the engine.
TColor PaletteColor(TColor c) {
    // ColorToRGB turns the colour into plain RGB first, so the palette-relative flag is added to a
    // resolved value.
    return ColorToRGB(c) | PaletteRelative;
}

// Three quarters of each of red, green and blue.
TColor Darker(TColor c) {
    const TColor rgb = ColorToRGB(c);
    // Each channel is scaled and rounded on its own: 200 becomes lround(150.0) = 150, and 255
    // becomes lround(191.25) = 191.
    auto part = [](int v) { return static_cast<int>(std::lround(v * 0.75)); };
    return RGB(part(GetRValue(rgb)), part(GetGValue(rgb)), part(GetBValue(rgb))) | PaletteRelative;
}

// Only the vertical edges are limited: the top to at least -200 and the bottom to at most 5000.
// DrawBorder clamps both rectangles this way before it derives the side widths, so those widths
// come from the clamped edges.
TRect ClampVertical(TRect r) {
    r.Top = std::max(r.Top, -200);
    r.Bottom = std::min(r.Bottom, 5000);
    return r;
}

using TQuad = std::array<TPoint, 4>;

// The corners of a rectangle in side order: bottom-left, top-left, top-right, bottom-right.
std::array<TPoint, 4> Corners(const TRect& r) {
    return {TPoint{r.Left, r.Bottom}, TPoint{r.Left, r.Top}, TPoint{r.Right, r.Top},
            TPoint{r.Right, r.Bottom}};
}

// Side i runs from corner i to corner (i+1) mod 4. For side 1 (top) the quad is outer top-left,
// outer top-right, inner top-right, inner top-left: a trapezoid whose slanted ends meet the
// neighbouring sides in mitred corners.
TQuad SideQuad(const std::array<TPoint, 4>& outer, const std::array<TPoint, 4>& inner, int i) {
    const int j = (i + 1) % 4;
    return {outer[static_cast<std::size_t>(i)], outer[static_cast<std::size_t>(j)],
            inner[static_cast<std::size_t>(j)], inner[static_cast<std::size_t>(i)]};
}

// The pen is cleared so the polygon gets no outline. Pen style and brush style and colour are
// restored afterwards, so later fills see the canvas as it was.
void FillQuad(TCanvas& canvas, const TQuad& q, TColor color) {
    const TPenStyle penStyle = canvas.Pen.Style();
    const TBrushStyle brushStyle = canvas.Brush.Style();
    const TColor brushColor = canvas.Brush.Color();
    canvas.Pen.SetStyle(psClear);
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(color);
    canvas.Polygon(q);
    canvas.Brush.SetColor(brushColor);
    canvas.Brush.SetStyle(brushStyle);
    canvas.Pen.SetStyle(penStyle);
}

// A side one pixel wide is drawn as a line.
void OnePixelSide(TCanvas& canvas, const TRect& o, const TRect& in, int side, TColor color, bool print) {
    // Sides are 0 left, 1 top, 2 right and anything else bottom. With print set, the top line
    // stops at the inner right and the right line at the inner bottom; on screen both run to the
    // outer edge.
    const TPen saved = canvas.Pen;
    canvas.Pen.SetStyle(psSolid);
    canvas.Pen.SetWidth(1);
    canvas.Pen.SetColor(color);
    switch (side) {
    case 0:
        canvas.MoveTo(o.Left, o.Top);
        canvas.LineTo(o.Left, in.Bottom);
        break;
    case 1:
        canvas.MoveTo(o.Left, o.Top);
        canvas.LineTo(print ? in.Right : o.Right, o.Top);
        break;
    case 2:
        canvas.MoveTo(in.Right, o.Top);
        canvas.LineTo(in.Right, print ? in.Bottom : o.Bottom);
        break;
    default:
        canvas.MoveTo(o.Left, in.Bottom);
        canvas.LineTo(in.Right, in.Bottom);
        break;
    }
    canvas.Pen = saved;
}

// Inset shading darkens the left and top sides, outset the right and bottom sides.
TColor Shade(BorderStyleType style, int side, TColor c, TColor dark) {
    // Sides 0 and 1 (left, top) count as leftTop. An inset left side gets dark and an inset right
    // side keeps c; every other style, outset included, gets the reverse.
    const bool leftTop = side < 2;
    if (style == bssInset)
        return leftTop ? dark : c;
    return leftTop ? c : dark;
}

// Strokes a dashed or dotted line along a path with a pen of the side's width: the dashes run on
// around corners (a dash that meets a corner bends there with a mitred join), so sides that share
// one path share one pattern. Dashes are three widths long with gaps of two; dots one width with
// gaps of one. The canvas pen must already have the colour.
void StrokePattern(TCanvas& canvas, const std::vector<TPoint>& path, int width, bool dotted) {
    // For width 2, a dashed line gives dashes of 6 and gaps of 4, and a dotted line gives dots of
    // 2 and gaps of 2.
    const double on = dotted ? width : 3.0 * width;
    const double off = dotted ? width : 2.0 * width;
    const TPen saved = canvas.Pen;
    canvas.Pen.SetStyle(psSolid);
    canvas.Pen.SetWidth(width);
    std::vector<TPoint> dash;
    bool drawing = true;
    double left = on; // what remains of the current dash or gap
    // On a closed path the first dash waits: the last one may run on into it around the corner
    // where the path begins.
    const bool closed = path.size() > 2 && path.front() == path.back();
    // Holds the first dash of a closed path until the walk ends, so it can be joined to the last
    // dash.
    std::vector<TPoint> firstDash;
    bool first = true;
    // On a closed path the first dash finished is parked, not drawn; any later dash is drawn only
    // if it has two distinct points. Each flush clears first.
    auto flush = [&] {
        if (first && closed)
            firstDash = dash;
        else if (dash.size() > 1)
            canvas.Polyline(dash);
        first = false;
        dash.clear();
    };
    // A point equal to the last one is skipped, so no zero-length segment enters a dash.
    auto addPoint = [&dash](const TPoint& p) {
        if (dash.empty() || dash.back() != p)
            dash.push_back(p);
    };
    // left carries over from one segment to the next, so the dash and gap pattern runs on across
    // corners instead of restarting at each one.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const double x0 = path[i].X, y0 = path[i].Y;
        const double dx = path[i + 1].X - x0, dy = path[i + 1].Y - y0;
        const double length = std::hypot(dx, dy);
        if (drawing)
            addPoint(path[i]); // a dash running on around the corner bends here
        double at = 0;
        // Each dash or gap boundary that falls inside the segment is interpolated. Example, a
        // dashed line of width 2 on a segment of length 10 with left = 6: the dash ends at 6 and
        // is drawn. The gap of 4 then does not fit strictly (10 - 6 > 4 is false), so left becomes
        // 0, and the next segment starts a dash at its first point.
        while (length - at > left) {
            at += left;
            const TPoint p{static_cast<int>(std::lround(x0 + dx * at / length)),
                           static_cast<int>(std::lround(y0 + dy * at / length))};
            if (drawing) {
                addPoint(p);
                flush();
            } else {
                dash.assign(1, p);
            }
            drawing = !drawing;
            left = drawing ? on : off;
        }
        // Carries into the next segment whatever of the current dash or gap this segment did not
        // use up.
        left -= length - at;
    }
    // If the walk ends inside a dash, that dash reaches the path's end. On a closed path it then
    // takes in the parked first dash, so both are drawn as one polyline bending at the start
    // corner. If the walk ends in a gap, the parked dash is drawn alone.
    if (drawing && !path.empty()) {
        addPoint(path.back());
        if (closed && !first)
            for (const TPoint& p : firstDash)
                addPoint(p);
    } else if (firstDash.size() > 1) {
        canvas.Polyline(firstDash);
    }
    // Clearing first makes the last flush draw the dash rather than park it.
    first = false;
    flush();
    canvas.Pen = saved;
}

} // namespace

void DrawBorder(TCanvas& canvas, const TRect& oRectIn, const TRect& iRectIn, const htColorArray& c,
                const htBorderStyleArray& s, TColor bGround, bool print) {
    const TRect o = ClampVertical(oRectIn);
    const TRect in = ClampVertical(iRectIn);
    const auto oc = Corners(o);
    const auto ic = Corners(in);
    // Widths per side come from the rectangle edges: an outer left of 10 and an inner left of 13
    // give w[0] = 3.
    const std::array<int, 4> w = {in.Left - o.Left, in.Top - o.Top, o.Right - in.Right, o.Bottom - in.Bottom};

    auto has = [&s](std::initializer_list<BorderStyleType> styles) {
        return std::any_of(s.begin(), s.end(), [&](BorderStyleType t) {
            return std::find(styles.begin(), styles.end(), t) != styles.end();
        });
    };
    std::array<TPoint, 4> mc{};
    if (has({bssGroove, bssRidge, bssDashed, bssDotted})) {
        // Midline corners lie halfway between the outer and inner edges, by integer division:
        // edges at 10 and 13 give 11.
        const TRect m{(o.Left + in.Left) / 2, (o.Top + in.Top) / 2, (o.Right + in.Right) / 2,
                      (o.Bottom + in.Bottom) / 2};
        mc = Corners(m);
    }
    std::array<TPoint, 4> d1{}, d2{};
    if (has({bssDouble})) {
        std::array<int, 4> t{};
        // Each line of a double border gets about a third of the side: w = 3 gives 1, w = 4 gives
        // 1, and w = 5 gives 1 + 1 = 2. d1 is inset from the outer rectangle and d2 outset from
        // the inner one, and the band between them is left unpainted.
        for (std::size_t i = 0; i < 4; ++i)
            t[i] = w[i] / 3 + (w[i] % 3 == 2 ? 1 : 0);
        d1 = Corners(TRect{o.Left + t[0], o.Top + t[1], o.Right - t[2], o.Bottom - t[3]});
        d2 = Corners(TRect{in.Left - t[0], in.Top - t[1], in.Right + t[2], in.Bottom + t[3]});
    }
    // Four strips (top and bottom across the full width, left and right between them) are filled
    // before any side is drawn. When any one side is dashed, dotted or double, this fill covers
    // the whole border.
    if (bGround != clNone && has({bssDashed, bssDotted, bssDouble})) {
        const TBrush saved = canvas.Brush;
        canvas.Brush.SetStyle(bsSolid);
        canvas.Brush.SetColor(PaletteColor(bGround));
        canvas.FillRect(TRect{o.Left, o.Top, o.Right, in.Top});
        canvas.FillRect(TRect{o.Left, in.Bottom, o.Right, o.Bottom});
        canvas.FillRect(TRect{o.Left, in.Top, in.Left, in.Bottom});
        canvas.FillRect(TRect{in.Right, in.Top, o.Right, in.Bottom});
        canvas.Brush = saved;
    }

    std::vector<TPoint> path; // the dashed or dotted line being collected
    int pathStart = -1;
    int pathWidth = 1;
    bool pathDotted = false;
    // A path that began at the left side and ends at the bottom side gets its first point again at
    // its end. StrokePattern then treats it as closed and runs the pattern on around the
    // bottom-left corner.
    auto flushPath = [&](int lastSide) {
        if (path.size() > 1) {
            if (pathStart == 0 && lastSide == 3)
                path.push_back(path.front());
            StrokePattern(canvas, path, pathWidth, pathDotted);
        }
        path.clear();
        pathStart = -1;
    };
    // Dashed and dotted sides change the pen colour, so the pen is restored once after all four
    // sides.
    const TPen savedPen = canvas.Pen;
    for (int i = 0; i < 4; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const BorderStyleType style = s[k];
        const TColor ci = PaletteColor(c[k]);
        const TColor dark = Darker(c[k]);
        // A side exactly one pixel wide is drawn as a line rather than a quad.
        const bool onePixel = w[k] == 1;
        switch (style) {
        case bssSolid:
        case bssInset:
        case bssOutset: {
            const TColor col = style == bssSolid ? ci : Shade(style, i, ci, dark);
            if (onePixel)
                OnePixelSide(canvas, o, in, i, col, print);
            else
                FillQuad(canvas, SideQuad(oc, ic, i), col);
            break;
        }
        case bssGroove:
        case bssRidge: {
            // Groove shades its outer half as inset and its inner half as outset, and ridge the
            // reverse. A one-pixel side shows only the outer half's shade.
            const BorderStyleType outer = style == bssGroove ? bssInset : bssOutset;
            const BorderStyleType inner = style == bssGroove ? bssOutset : bssInset;
            if (onePixel) {
                OnePixelSide(canvas, o, in, i, Shade(outer, i, ci, dark), print);
            } else {
                FillQuad(canvas, SideQuad(oc, mc, i), Shade(outer, i, ci, dark));
                FillQuad(canvas, SideQuad(mc, ic, i), Shade(inner, i, ci, dark));
            }
            break;
        }
        case bssDouble:
            if (onePixel) {
                OnePixelSide(canvas, o, in, i, ci, print);
            } else {
                FillQuad(canvas, SideQuad(oc, d1, i), ci);
                FillQuad(canvas, SideQuad(d2, ic, i), ci);
            }
            break;
        case bssDashed:
        case bssDotted: {
            const std::size_t j = static_cast<std::size_t>((i + 1) % 4);
            // A side joins the open path only if the previous side has the same style, colour and
            // width; then only its end midpoint is added. Four alike dotted sides give one path
            // through mc0, mc1, mc2, mc3 and back to mc0.
            const bool continues =
                pathStart >= 0 && i > 0 && s[k - 1] == style && c[k - 1] == c[k] && w[k - 1] == w[k];
            if (!continues) {
                flushPath(i - 1);
                pathDotted = style == bssDotted;
                pathWidth = std::max(1, w[k]);
                canvas.Pen.SetColor(ci);
                pathStart = i;
                path.push_back(mc[k]);
            }
            path.push_back(mc[j]);
            break;
        }
        default:
            break;
        }
        // Any side that is not dashed or dotted ends an open pattern path before the next side is
        // drawn.
        if (style != bssDashed && style != bssDotted)
            flushPath(i - 1);
    }
    flushPath(3);
    canvas.Pen = savedPen;
}

void DrawBorder(TCanvas& canvas, const TRect& oRect, const TRect& iRect, const TMarginArray& m,
                TColor bGround, bool print) {
    // Raw values outside bssNone..bssDouble become bssNone, which the side switch passes over
    // without drawing.
    auto style = [&m](int i) {
        const int v = m[MI(i)];
        return v >= bssNone && v <= bssDouble ? static_cast<BorderStyleType>(v) : bssNone;
    };
    // Values are passed in the order left, top, right, bottom, which matches the side indices that
    // Corners and SideQuad use.
    DrawBorder(canvas, oRect, iRect,
               htColors(m[MI(BorderLeftColor)], m[MI(BorderTopColor)], m[MI(BorderRightColor)],
                        m[MI(BorderBottomColor)]),
               htStyles(style(BorderLeftStyle), style(BorderTopStyle), style(BorderRightStyle),
                        style(BorderBottomStyle)),
               bGround, print);
}

// ---------------------------------------------------------------------------------------------
// Shared pictures

namespace {

// The shared pictures and the wait stream, each null until its first request.
struct TSharedResources {
    std::unique_ptr<TBitmap> Def;
    std::unique_ptr<TBitmap> Error;
    std::unique_ptr<TBitmap> ErrorMask;
    std::unique_ptr<TMemoryStream> Wait;
};

TSharedResources& Resources() {
    static TSharedResources r;
    return r;
}

// The error picture's shape: '.' transparent corner, 'g' grey rim, 'y' yellow, 'k' black.
const char* const ErrorShape[16] = {
    "...gggggggggg...", "..gyyyyyyyyyyg..", ".gyyyyyyyyyyyyg.", "gyyyyyykkyyyyyyg",
    "gyyyyyykkyyyyyyg", "gyyyyyykkyyyyyyg", "gyyyyyykkyyyyyyg", "gyyyyyykkyyyyyyg",
    "gyyyyyykkyyyyyyg", "gyyyyyyyyyyyyyyg", "gyyyyyyyyyyyyyyg", "gyyyyyykkyyyyyyg",
    "gyyyyyykkyyyyyyg", ".gyyyyyyyyyyyyg.", "..gyyyyyyyyyyg..", "...gggggggggg...",
};

// The placeholder: a framed page with a small landscape.
const char* const DefShape[16] = {
    "kkkkkkkkkkkkkkkk", "kwwwwwwwwwwwwwwk", "kwwwwwwwwwwyywwk", "kwwwwwwwwwyyyywk",
    "kwwwwwwwwwwyywwk", "kwwwwwwwwwwwwwwk", "kwwwwwgwwwwwwwwk", "kwwwwgggwwwwwwwk",
    "kwwwgggggwwwwwwk", "kwwgggggggwgwwwk", "kwgggggggggggwwk", "kwggggggggggggwk",
    "kbbbbbbbbbbbbbbk", "kbbbbbbbbbbbbbbk", "kwwwwwwwwwwwwwwk", "kkkkkkkkkkkkkkkk",
};

// Unknown letters fall back to white, like 'w' and '.'. Transparency for '.' comes only from the
// separate mask.
QRgb ShapeColor(char c) {
    switch (c) {
    case 'g':
        return qRgb(128, 128, 128);
    case 'y':
        return qRgb(255, 255, 0);
    case 'k':
        return qRgb(0, 0, 0);
    case 'b':
        return qRgb(0, 0, 128);
    case 'w':
    case '.':
    default:
        return qRgb(255, 255, 255);
    }
}

// Each shape row must hold at least 16 characters. The image is drawn as RGB32 and then assigned
// to a bitmap of the requested pixel format.
std::unique_ptr<TBitmap> MakePicture(const char* const shape[16], TPixelFormat format) {
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, ShapeColor(shape[y][x]));
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(format);
    bmp->SetSize(16, 16);
    bmp->AssignImage(image);
    return bmp;
}

} // namespace

TBitmap& DefBitMap() {
    TSharedResources& r = Resources();
    if (!r.Def)
        r.Def = MakePicture(DefShape, pf4bit);
    return *r.Def;
}

TBitmap& ErrorBitMap() {
    TSharedResources& r = Resources();
    if (!r.Error)
        r.Error = MakePicture(ErrorShape, pf4bit);
    return *r.Error;
}

TBitmap& ErrorBitmapMask() {
    TSharedResources& r = Resources();
    if (!r.ErrorMask) {
        QImage image(16, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                image.setPixel(x, y, ErrorShape[y][x] == '.' ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        r.ErrorMask = std::make_unique<TBitmap>();
        r.ErrorMask->SetPixelFormat(pf1bit);
        r.ErrorMask->SetSize(16, 16);
        r.ErrorMask->AssignImage(image);
    }
    return *r.ErrorMask;
}

// Gives back the same object on every call until it is freed, which is the identity the header
// says callers depend on.
TMemoryStream& WaitStream() {
    TSharedResources& r = Resources();
    if (!r.Wait)
        r.Wait = std::make_unique<TMemoryStream>();
    return *r.Wait;
}

// References returned earlier by these functions are no longer valid after this call.
void FreeSharedPictures() {
    TSharedResources& r = Resources();
    r.Def.reset();
    r.Error.reset();
    r.ErrorMask.reset();
    r.Wait.reset();
}

void FinalizeHtmlResources() {
    FreeThePalette();
    FreeSharedPictures();
}

// ---------------------------------------------------------------------------------------------
// Cursors

namespace {

// The scrolling cursors: 'k' black, 'w' white, '.' transparent; a dot in the middle with arrows
// up, down or both.
const char* const UpArrow[8] = {
    ".......kk.......", "......kwwk......", ".....kwwwwk.....", "....kwwwwwwk....",
    "...kkkkwwkkkk...", "......kwwk......", "......kwwk......", "......kkkk......",
};
const char* const Middle[] = {".......kk.......", "......kwwk......", ".......kk......."};

// UpArrow's first six rows fill rows 0 to 5, and the dot fills rows 6 to 8. The down arrow mirrors
// the same six rows, putting row y at 15 - y, so it fills rows 10 to 15. The hot spot at (8, 7) is
// the dot's middle row.
QCursor ScrollCursor(bool up, bool down) {
    std::vector<std::string> rows(16, std::string(16, '.'));
    if (up)
        for (int y = 0; y < 6; ++y)
            rows[static_cast<std::size_t>(y)] = UpArrow[y];
    for (int y = 0; y < 3; ++y)
        rows[static_cast<std::size_t>(6 + y)] = Middle[y];
    if (down)
        for (int y = 0; y < 6; ++y)
            rows[static_cast<std::size_t>(15 - y)] = UpArrow[y];
    QImage shape(16, 16, QImage::Format_Mono), mask(16, 16, QImage::Format_Mono);
    shape.fill(0);
    mask.fill(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // The shape bit is set only for 'k', and the mask bit for anything but '.'. Under
            // QCursor's bitmap and mask rules, 'k' shows black, 'w' white, and '.' lets the screen
            // show through.
            shape.setPixel(x, y, c == 'k' ? 1 : 0);
            mask.setPixel(x, y, c == '.' ? 0 : 1);
        }
    return QCursor(QBitmap::fromImage(shape), QBitmap::fromImage(mask), 8, 7);
}

} // namespace

// Link and text slots use Qt's standard shapes; only the three scrolling slots are built from the
// letter grids.
QCursor HtmlCursor(TCursor slot) {
    switch (slot) {
    case LinkCursor:
        return QCursor(Qt::PointingHandCursor);
    case TextCursor:
        return QCursor(Qt::IBeamCursor);
    case UpDownCursor:
        return ScrollCursor(true, true);
    case UpOnlyCursor:
        return ScrollCursor(true, false);
    case DownOnlyCursor:
        return ScrollCursor(false, true);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace kx
