/*
 * Draws box borders on a canvas and keeps the small pictures shared by the image code. DrawBorder
 * takes an outer and an inner rectangle and handles the four sides in the order left, top, right,
 * bottom. It fills each side as a quadrilateral between the two rectangles, or draws a single line
 * when that side is one pixel wide. Dashed and dotted sides are gathered into polylines along the
 * middle of the border. The shared pictures live in one static holder; each is built on first
 * request, and FreeSharedPictures releases them all so that the next request builds them again.
 */
#include "html/HtmlDrawing.h"

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Stream.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kx {

// Packs four per-side values in the order left, top, right, bottom, which is how DrawBorder
// indexes styles, colours and widths.
htBorderStyleArray htStyles(BorderStyleType p0, BorderStyleType p1, BorderStyleType p2, BorderStyleType p3) {
    return {p0, p1, p2, p3};
}

htColorArray htColors(TColor c0, TColor c1, TColor c2, TColor c3) {
    return {c0, c1, c2, c3};
}

namespace {

// Colours of the border: palette-relative like every numeric colour of the engine.
TColor PaletteColor(TColor c) {
    return ColorToRGB(c) | PaletteRelative;
}

// Three quarters of each of red, green and blue.
TColor Darker(TColor c) {
    const TColor rgb = ColorToRGB(c);
    // Each channel is scaled by 0.75 and rounded, so 255 becomes 191 and 100 becomes 75.
    auto part = [](int v) { return static_cast<int>(std::lround(v * 0.75)); };
    return RGB(part(GetRValue(rgb)), part(GetGValue(rgb)), part(GetBValue(rgb))) | PaletteRelative;
}

// The top is raised to no less than -200 and the bottom lowered to no more than 5000, so very tall
// boxes are drawn as if cut to that range.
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

// Side i runs from corner i to corner i+1, wrapping from 3 to 0; the quad goes along the outer
// edge and back along the inner edge. With the corner order of Corners, side 0 is left, 1 top, 2
// right and 3 bottom. For example, i=3 gives outer bottom-right, outer bottom-left, inner
// bottom-left, inner bottom-right.
TQuad SideQuad(const std::array<TPoint, 4>& outer, const std::array<TPoint, 4>& inner, int i) {
    const int j = (i + 1) % 4;
    return {outer[static_cast<std::size_t>(i)], outer[static_cast<std::size_t>(j)],
            inner[static_cast<std::size_t>(j)], inner[static_cast<std::size_t>(i)]};
}

// The pen is cleared so the polygon gets no outline. Pen style and brush style and colour are
// restored afterwards, so the caller's canvas is left as it was.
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
    // Left and top lines run along the outer edge, right and bottom lines along the inner edge.
    // When printing, the top line stops at the inner right and the right line stops at the inner
    // bottom.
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
    // Sides 0 and 1 are left and top. Solid sides do not come here.
    const bool leftTop = side < 2;
    if (style == bssInset)
        return leftTop ? dark : c;
    return leftTop ? c : dark;
}

} // namespace

void DrawBorder(TCanvas& canvas, const TRect& oRectIn, const TRect& iRectIn, const htColorArray& c,
                const htBorderStyleArray& s, TColor bGround, bool print) {
    const TRect o = ClampVertical(oRectIn);
    const TRect in = ClampVertical(iRectIn);
    const auto oc = Corners(o);
    const auto ic = Corners(in);
    // Border widths per side; for example, outer left 10 and inner left 13 give w[0] = 3.
    const std::array<int, 4> w = {in.Left - o.Left, in.Top - o.Top, o.Right - in.Right, o.Bottom - in.Bottom};

    auto has = [&s](std::initializer_list<BorderStyleType> styles) {
        return std::any_of(s.begin(), s.end(), [&](BorderStyleType t) {
            return std::find(styles.begin(), styles.end(), t) != styles.end();
        });
    };
    std::array<TPoint, 4> mc{};
    // Builds the rectangle halfway between outer and inner. Groove and ridge sides split at this
    // rectangle, and dashed and dotted lines run along it.
    if (has({bssGroove, bssRidge, bssDashed, bssDotted})) {
        const TRect m{(o.Left + in.Left) / 2, (o.Top + in.Top) / 2, (o.Right + in.Right) / 2,
                      (o.Bottom + in.Bottom) / 2};
        mc = Corners(m);
    }
    std::array<TPoint, 4> d1{}, d2{};
    if (has({bssDouble})) {
        std::array<int, 4> t{};
        for (std::size_t i = 0; i < 4; ++i)
            t[i] = w[i] / 3 + (w[i] % 3 == 2 ? 1 : 0);
        d1 = Corners(TRect{o.Left + t[0], o.Top + t[1], o.Right - t[2], o.Bottom - t[3]});
        d2 = Corners(TRect{in.Left - t[0], in.Top - t[1], in.Right + t[2], in.Bottom + t[3]});
    }
    // The whole border ring is painted with the background first, so the gaps of dashed, dotted
    // and double sides show bGround. The four rectangles are the top band, the bottom band, and
    // the left and right pieces between them.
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
    // Draws the gathered points as one polyline when there are at least two. A run that started at
    // the left side and reached the bottom is closed back to its first point.
    auto flushPath = [&](int lastSide) {
        if (path.size() > 1) {
            if (pathStart == 0 && lastSide == 3)
                path.push_back(path.front());
            canvas.Polyline(path);
        }
        path.clear();
        pathStart = -1;
    };
    // Dashed and dotted sides change the pen, so it is restored after all sides are drawn.
    const TPen savedPen = canvas.Pen;
    for (int i = 0; i < 4; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const BorderStyleType style = s[k];
        const TColor ci = PaletteColor(c[k]);
        const TColor dark = Darker(c[k]);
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
            // A groove is an inset outer half and an outset inner half; a ridge is the reverse.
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
            // A dashed or dotted side extends the open run only when the previous side has the
            // same style, colour and width. Four matching dotted sides therefore become a single
            // polyline through the middle corners and back to the start.
            const bool continues =
                pathStart >= 0 && i > 0 && s[k - 1] == style && c[k - 1] == c[k] && w[k - 1] == w[k];
            if (!continues) {
                flushPath(i - 1);
                canvas.Pen.SetStyle(style == bssDashed ? psDash : psDot);
                canvas.Pen.SetWidth(std::max(1, w[k]));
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
        // Any other style ends an open run, so a later dashed or dotted side starts a new polyline
        // with its own pen.
        if (style != bssDashed && style != bssDotted)
            flushPath(i - 1);
    }
    // Draws whatever run is still open after the bottom side.
    flushPath(3);
    canvas.Pen = savedPen;
}

// ---------------------------------------------------------------------------------------------
// Shared pictures

namespace {

// Holds the shared pictures; each pointer stays empty until its getter first runs.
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

// Maps each shape character to a colour. '.' and any unknown character give white; only the mask
// tells '.' apart.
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

// Paints the 16×16 shape pixel by pixel into a 32-bit RGB image, then copies it into a bitmap of
// the requested pixel format.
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

// The returned reference stays valid until FreeSharedPictures.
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

// The mask is white where the error shape has '.' and black everywhere else, stored as a 1-bit
// bitmap.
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

// The stream is created empty on first request.
TMemoryStream& WaitStream() {
    TSharedResources& r = Resources();
    if (!r.Wait)
        r.Wait = std::make_unique<TMemoryStream>();
    return *r.Wait;
}

// References handed out earlier no longer refer to live objects after this call; the next getter
// call builds its object again.
void FreeSharedPictures() {
    TSharedResources& r = Resources();
    r.Def.reset();
    r.Error.reset();
    r.ErrorMask.reset();
    r.Wait.reset();
}

} // namespace kx
