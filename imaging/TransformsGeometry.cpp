/*
 * Geometric transforms from one TDibGraphic into another: flips, rotations, shear, crop and row
 * doubling. Each ApplyOnDest first sends an image that is its own destination through
 * ApplyThroughCopy. The transforms then wrap their work in BeginProgress and EndProgress, size the
 * destination with NewImageLike, and fill it while reporting Progress per row or column. Pixels
 * move in three ways: whole rows by memcpy where the layout is unchanged, stored values through
 * the format's get and set functions where pixels change place, and RGB colours where shear blends
 * neighbours.
 */
#include "imaging/TransformsGeometry.h"

#include "platform/core/Arith.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace kx {

namespace {

// Copies one pixel value as stored (a colour or a palette index).
struct TPixelCopier {
    // The functions are chosen once from the source's format, so formats narrower than a byte per
    // pixel still move one pixel at a time.
    TGetPixelFunc Get;
    TSetPixelFunc Set;
    explicit TPixelCopier(const TDibGraphic& g)
        : Get(CGetPixelArray[g.ImageFormat()]), Set(CSetPixelArray[g.ImageFormat()]) {}
};

// Where the image is its own destination, work through a copy of it.
bool Same(const TDibGraphic& source, const TDibGraphic& dest) {
    // Writing the result into its own source would overwrite pixels not yet read, so every
    // ApplyOnDest checks this first.
    return &source == &dest;
}

} // namespace

// ---- flips ----

void TFlipHorizontalTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (Same(source, dest))
        return ApplyThroughCopy(dest);
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    // An image of zero or one column mirrors to itself, so it is copied as is.
    if (w < 2) {
        dest.Assign(source);
    } else {
        NewImageLike(source, dest, w, h);
        const TPixelCopier px(source);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = source.GetScanLine(y);
            std::uint8_t* out = dest.GetScanLine(y);
            for (int x = 0; x < w; ++x)
                px.Set(out, w - 1 - x, px.Get(in, x));
            Progress(y, 0, h - 1);
        }
    }
    EndProgress();
}

void TFlipVerticalTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (Same(source, dest))
        return ApplyThroughCopy(dest);
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    if (h < 2) {
        dest.Assign(source);
    } else {
        NewImageLike(source, dest, w, h);
        // Rows are moved whole: the same pixels as column by column, much faster.
        for (int y = 0; y < h; ++y) {
            std::memcpy(dest.GetScanLine(h - 1 - y), source.GetScanLine(y), std::size_t(source.RowBytes()));
            Progress(y, 0, h - 1);
        }
    }
    EndProgress();
}

// ---- rotation ----

void TRotateTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (Same(source, dest))
        return ApplyThroughCopy(dest);
    // NaN or infinity would make every mapping below meaningless, so they are refused before the
    // destination is touched.
    if (!std::isfinite(Angle))
        throw EImagingError("Invalid rotation angle");
    // An angle within 0.005 of a whole number of degrees counts as that number.
    std::int64_t e = -1;
    // Very large angles skip the snap, which keeps Round in range, and fall through to
    // RotateArbitrary.
    if (std::fabs(Angle) < 1e9) {
        const std::int64_t whole = Round(Angle);
        if (std::fabs(double(whole) - double(RoundFloat(Angle, 3))) < 0.005) {
            // C++ % keeps the sign of its left side, hence the loop: -90 gives 270, while -450
            // gives -90 and then 270.
            e = (whole + 360) % 360;
            while (e < 0)
                e += 360;
        }
    }
    // Snapped multiples of 90 are exact pixel moves. Any other angle, including one too large to
    // snap, is resampled.
    if (e == 0) {
        BeginProgress();
        dest.Assign(source);
        EndProgress();
    } else if (e == 90) {
        Rotate90(source, dest);
    } else if (e == 180) {
        Rotate180(source, dest);
    } else if (e == 270) {
        Rotate270(source, dest);
    } else {
        RotateArbitrary(source, dest);
    }
}

void TRotateTransform::Rotate90(const TDibGraphic& source, TDibGraphic& dest) {
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    // Width and height swap: a 200 × 100 image becomes 100 × 200.
    NewImageLike(source, dest, h, w);
    const TPixelCopier px(source);
    // The destination rows are fetched once, since source column x becomes destination row x.
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        rows[std::size_t(x)] = dest.GetScanLine(x);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = source.GetScanLine(y);
        for (int x = 0; x < w; ++x)
            px.Set(rows[std::size_t(x)], h - 1 - y, px.Get(in, x));
        Progress(y, 0, h - 1);
    }
    EndProgress();
}

void TRotateTransform::Rotate180(const TDibGraphic& source, TDibGraphic& dest) {
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    NewImageLike(source, dest, w, h);
    const TPixelCopier px(source);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = source.GetScanLine(y);
        std::uint8_t* out = dest.GetScanLine(h - 1 - y);
        for (int x = 0; x < w; ++x)
            px.Set(out, w - 1 - x, px.Get(in, x));
        Progress(y, 0, h - 1);
    }
    EndProgress();
}

void TRotateTransform::Rotate270(const TDibGraphic& source, TDibGraphic& dest) {
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    NewImageLike(source, dest, h, w);
    const TPixelCopier px(source);
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        rows[std::size_t(x)] = dest.GetScanLine(w - 1 - x);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = source.GetScanLine(y);
        for (int x = 0; x < w; ++x)
            px.Set(rows[std::size_t(x)], y, px.Get(in, x));
        Progress(y, 0, h - 1);
    }
    EndProgress();
}

// Nearest neighbour by inverse mapping around the centres of source and destination. Rounding
// is to the nearest integer, halves to even (the floating point unit's own rounding).
void TRotateTransform::RotateArbitrary(const TDibGraphic& source, TDibGraphic& dest) {
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    const double theta = Angle * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // These are integer centres; for an even size the centre is the higher of the two middle
    // pixels (100 wide gives 50).
    const int cx = w / 2, cy = h / 2;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    const int corners[4][2] = {{0, 0}, {0, h - 1}, {w - 1, h - 1}, {w - 1, 0}};
    // The four corners, turned forward about the centre, give the destination's bounding box.
    // Example: 100 × 50 at 45 degrees with centre (50, 25) maps the corners to x -2..102 and y
    // -28..77, giving a 105 × 106 destination.
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0] - cx, y = corners[i][1] - cy;
        const int X = int(std::nearbyint(x * c - y * s + cx));
        const int Y = int(std::nearbyint(x * s + y * c + cy));
        if (i == 0 || X < minX)
            minX = X;
        if (i == 0 || X > maxX)
            maxX = X;
        if (i == 0 || Y < minY)
            minY = Y;
        if (i == 0 || Y > maxY)
            maxY = Y;
    }
    const int dw = maxX - minX + 1, dh = maxY - minY + 1;
    NewImageLike(source, dest, dw, dh);
    // Each destination pixel is turned back about this centre with sx = (x - ncx) cos + (y - ncy)
    // sin + cx and sy = -(x - ncx) sin + (y - ncy) cos + cy. It then takes the nearest source
    // pixel.
    const int ncx = dw / 2, ncy = dh / 2;

    const TPixelCopier px(source);
    // Pixels that map outside the source get the background: as a colour for true colour, and
    // otherwise converted to an index of the destination's palette.
    std::uint32_t background = BackgroundColor & 0xFFFFFF;
    if (source.ImageFormat() != ifTrueColor)
        background = std::uint32_t(TRgbToPaletteConverter(dest.GetPalettePtr()).GetIndex(background));
    // The column terms of both source coordinates, once per column.
    std::vector<double> colX(static_cast<std::size_t>(dw)), colY(static_cast<std::size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        colX[std::size_t(x)] = (x - ncx) * c;
        colY[std::size_t(x)] = -(x - ncx) * s;
    }
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[std::size_t(y)] = source.GetScanLine(y);
    for (int y = 0; y < dh; ++y) {
        const double rowX = (y - ncy) * s, rowY = (y - ncy) * c;
        std::uint8_t* out = dest.GetScanLine(y);
        for (int x = 0; x < dw; ++x) {
            int sx = int(std::nearbyint(colX[std::size_t(x)] + rowX + cx));
            int sy = int(std::nearbyint(colY[std::size_t(x)] + rowY + cy));
            // Rounding can give exactly w or h on the source's far edge. That one value is pulled
            // back to the last column or row instead of getting background.
            if (sx == w)
                sx = w - 1;
            if (sy == h)
                sy = h - 1;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                px.Set(out, x, px.Get(rows[std::size_t(sy)], sx));
            else
                px.Set(out, x, background);
        }
        Progress(y, 0, dh - 1);
    }
    EndProgress();
}

// ---- shear ----

void TShearTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (Same(source, dest))
        return ApplyThroughCopy(dest);
    if (Horizontal)
        ShearX(source, dest);
    else
        ShearY(source, dest);
}

namespace {

// Spreads one line of pixels (count of them, read by get) over the destination line from
// position start, each pixel giving the fraction f of itself to the next position. The carry left
// after the last pixel goes to the position after it.
template <class Get, class Put> void ShearLine(int count, int start, double f, Get get, Put put) {
    int carry[3] = {0, 0, 0};
    auto store = [&](int pos, const int v[3]) {
        put(pos, MakeRgb(std::uint8_t(std::clamp(v[0], 0, 255)), std::uint8_t(std::clamp(v[1], 0, 255)),
                         std::uint8_t(std::clamp(v[2], 0, 255))));
    };
    for (int i = 0; i < count; ++i) {
        const TRgb p = get(i);
        const int ch[3] = {RgbRed(p), RgbGreen(p), RgbBlue(p)};
        int value[3], part[3];
        for (int k = 0; k < 3; ++k) {
            // Truncation keeps the shares whole. With f = 0.25 and red 201, part is 50: the pixel
            // keeps 151 plus the carry from the one before, and 50 goes on to the next position.
            part[k] = int(ch[k] * f);
            value[k] = ch[k] - part[k] + carry[k];
        }
        store(start + i, value);
        for (int k = 0; k < 3; ++k)
            carry[k] = part[k];
    }
    store(start + count, carry);
}

} // namespace

void TShearTransform::ShearX(const TDibGraphic& source, TDibGraphic& dest) {
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    // Rows move by -sin(Angle) pixels per row, and the destination widens by the whole shift of
    // the last row, truncated.
    const double t = -std::sin(Angle * std::numbers::pi / 180.0);
    const int skew = SafeTrunc(std::fabs(h * t));
    NewImageLike(source, dest, w + skew, h);
    // With a negative t, lower rows move left, so every row starts right by the full skew.
    // Example: h = 100 and Angle = 30 give t = -0.5 and an offset of 50. Row 0 has s = -0.25 and
    // starts at 49 with f = 0.75; row 99 has s = -49.75 and starts at 0 with f = 0.25.
    const int offset = t < 0 ? skew : 0;
    const int dw = dest.Width();
    for (int y = 0; y < h; ++y) {
        // The row's shift is taken at its middle: the whole pixels go into si, and the remainder
        // in 0..1 becomes the blend fraction.
        const double s = (y + 0.5) * t;
        const int si = Floor(s);
        ShearLine(
            w, offset + si, s - si, [&](int x) { return source.GetRGB(x, y); },
            [&](int pos, TRgb c) {
                // Shares that fall outside the widened row are dropped.
                if (pos >= 0 && pos < dw)
                    dest.SetRGB(pos, y, c);
            });
        Progress(y, 0, h - 1);
    }
    EndProgress();
}

void TShearTransform::ShearY(const TDibGraphic& source, TDibGraphic& dest) {
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    // Columns shift by tan(Angle / 2) per column, unlike the -sin(Angle) per row of ShearX, and
    // the destination grows in height instead.
    const double t = std::tan(Angle * std::numbers::pi / 180.0 / 2.0);
    const int skew = SafeTrunc(std::fabs(w * t));
    NewImageLike(source, dest, w, h + skew);
    const int offset = t < 0 ? skew : 0;
    const int dh = dest.Height();
    for (int x = 0; x < w; ++x) {
        const double s = (x + 0.5) * t;
        const int si = Floor(s);
        ShearLine(
            h, offset + si, s - si, [&](int y) { return source.GetRGB(x, y); },
            [&](int pos, TRgb c) {
                if (pos >= 0 && pos < dh)
                    dest.SetRGB(x, pos, c);
            });
        Progress(x, 0, w - 1);
    }
    EndProgress();
}

// ---- crop ----

void TCropTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (Same(source, dest))
        return ApplyThroughCopy(dest);
    const int w = source.Width(), h = source.Height();
    // These are 64-bit so that w - Right cannot overflow for any int Right.
    std::int64_t left = Left, top = Top, right, bottom;
    // Extract mode takes Right and Bottom as the rectangle's exclusive end. Otherwise they are
    // margins from the right and bottom edges.
    if (CropMode == cmExtractRect) {
        right = Right;
        bottom = Bottom;
    } else {
        right = std::int64_t(w) - Right;
        bottom = std::int64_t(h) - Bottom;
    }
    // A rectangle that is empty, or does not start inside the image, would read outside it.
    if (bottom <= top || left >= right || left < 0 || top < 0 || left >= w || top >= h)
        throw EImagingError("Invalid crop parameters");
    // A rectangle running past the image is cut to it. With w = 100 and Left = 10, Right = 200 in
    // extract mode gives 90 columns, and Right = 20 as a margin gives 70.
    const int cw = int(std::min<std::int64_t>(right - left, w - left));
    const int ch = int(std::min<std::int64_t>(bottom - top, h - top));
    BeginProgress();
    NewImageLike(source, dest, cw, ch);
    const TPixelCopier px(source);
    const int bits = GetBitDepth(source.ImageFormat());
    for (int y = 0; y < ch; ++y) {
        const std::uint8_t* in = source.GetScanLine(int(top) + y);
        std::uint8_t* out = dest.GetScanLine(y);
        // Whole-byte formats copy the row's span at once. Narrower pixels share bytes, so they are
        // copied one by one.
        if (bits >= 8)
            std::memcpy(out, in + std::size_t(left) * std::size_t(bits / 8),
                        std::size_t(cw) * std::size_t(bits / 8));
        else
            for (int x = 0; x < cw; ++x)
                px.Set(out, x, px.Get(in, x + int(left)));
        Progress(y, 0, ch - 1);
    }
    EndProgress();
}

// ---- low-resolution fax ----

void TLowResFaxTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (Same(source, dest))
        return ApplyThroughCopy(dest);
    BeginProgress();
    const int h = source.Height();
    // Each source row is written twice, so a 100-row image becomes 200 rows of the same width.
    NewImageLike(source, dest, source.Width(), 2 * h);
    const std::size_t bytes = std::size_t(source.RowBytes());
    for (int i = 0; i < h; ++i) {
        const std::uint8_t* in = source.GetScanLine(i);
        std::memcpy(dest.GetScanLine(2 * i), in, bytes);
        std::memcpy(dest.GetScanLine(2 * i + 1), in, bytes);
        Progress(i + 1, 0, h - 1);
    }
    EndProgress();
}

} // namespace kx
