/*
 * Measures and reshapes 1-bit black-and-white images whose rows are packed eight pixels per byte,
 * leftmost pixel in the highest bit, with a 0 bit meaning black. Counting helpers (line, row,
 * column and rectangle black counts) feed everything else: skew estimation, border search, border
 * cleanup and text line and character detection. The whole-image skew estimate tiles the image
 * into blocks, asks the rectangle version for an angle per block, drops isolated angles and
 * averages the rest. The skew-estimating overload of EnDeskewBW detects the angle and then rotates
 * by it. The rotation, quarter-turn and crop functions read only the source, build the result in a
 * separate image and assign it to dest at the end; border cleanup changes the image in place.
 */
#include "imaging/BilevelTools.h"

#include "platform/core/Arith.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kx {

namespace {

constexpr double Pi = 3.1415926535897932385;

// A function-local static, so a clock installed by SetDeskewClock exists from first use; it starts
// empty.
TDeskewClock& Clock() {
    static TDeskewClock clock;
    return clock;
}

// Seconds from the installed clock, or from the steady clock when none is set; only differences
// between two calls are used, so the epoch does not matter.
double ClockSeconds() {
    if (Clock())
        return Clock()();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsBilevel(const TDibGraphic& image) {
    return !image.IsEmpty() && image.ImageFormat() == ifBlackWhite;
}

// Pixel x sits in byte x >> 3 at bit 7 - (x & 7); for x = 10 that is byte 1, bit 5 (mask 0x20),
// and the pixel is black when that bit is 0.
bool BlackAt(const std::uint8_t* row, int x) {
    return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
}

// Writes 1 for white and 0 for black, using the same bit layout as BlackAt.
void SetBit(std::uint8_t* row, int x, bool white) {
    const auto mask = std::uint8_t(0x80 >> (x & 7));
    if (white)
        row[x >> 3] |= mask;
    else
        row[x >> 3] &= std::uint8_t(~mask);
}

bool Inside(const TDibGraphic& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.Width() && y < image.Height();
}

std::string Format(const char* format, double a) {
    char buffer[128];
    // Text longer than 127 characters is cut off by snprintf.
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

// A new black-and-white image with the source's palette and resolution.
void NewLike(const TDibGraphic& source, TDibGraphic& dest, int width, int height) {
    const int xDpi = source.GetXDotsPerInch(), yDpi = source.GetYDotsPerInch();
    dest.NewImage(width, height, ifBlackWhite, source.GetPalettePtr(), 0, 0);
    // The setters take 16-bit values, so resolutions are clamped into that range first.
    dest.SetXDotsPerInch(std::uint16_t(std::clamp(xDpi, 0, 65535)));
    dest.SetYDotsPerInch(std::uint16_t(std::clamp(yDpi, 0, 65535)));
}

// Calls visit(x, y) for every pixel of the line between two points, both ends included.
template <class F> void WalkLine(int x1, int y1, int x2, int y2, F visit) {
    // Bresenham's line walk. For (0,0) to (3,1): dx = 3, dy = 1 and err starts at 2; it visits
    // (0,0), (1,0), (2,1) and (3,1), which is four pixels, matching EnNumPixelsInLine's max(3, 1)
    // + 1.
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx - dy;
    for (;;) {
        visit(x1, y1);
        if (x1 == x2 && y1 == y2)
            break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x1 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y1 += sy;
        }
    }
}

} // namespace

// An empty function makes ClockSeconds fall back to the steady clock.
void SetDeskewClock(TDeskewClock clock) {
    Clock() = std::move(clock);
}

// ---- counting ----

int EnNumPixelsInLine(int x1, int y1, int x2, int y2) {
    // The number of pixels WalkLine visits: the longer of the two spans plus one.
    return std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1;
}

int EnNumBlackPixelsInLineBW(const TDibGraphic& image, int x1, int y1, int x2, int y2) {
    if (!IsBilevel(image))
        return 0;
    int n = 0;
    // Points off the image are walked but never counted, so a line partly outside the image still
    // counts its full length in EnPercentBlackPixelsInLineBW's denominator.
    WalkLine(x1, y1, x2, y2, [&](int x, int y) {
        if (Inside(image, x, y) && BlackAt(image.GetScanLine(y), x))
            ++n;
    });
    return n;
}

int EnNumBlackPixelsInRowBW(const TDibGraphic& image, int row, int x1, int x2) {
    // Both ends are inclusive and are swapped into order and clipped to the image; a range wholly
    // outside the image leaves the loop empty and returns 0.
    if (image.IsEmpty() || row < 0 || row >= image.Height())
        return 0;
    if (x1 > x2)
        std::swap(x1, x2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, image.Width() - 1);
    const std::uint8_t* r = image.GetScanLine(row);
    int n = 0;
    for (int x = x1; x <= x2; ++x)
        n += BlackAt(r, x);
    return n;
}

int EnNumBlackPixelsInColBW(const TDibGraphic& image, int column, int y1, int y2) {
    if (image.IsEmpty() || column < 0 || column >= image.Width())
        return 0;
    if (y1 > y2)
        std::swap(y1, y2);
    y1 = std::max(y1, 0);
    y2 = std::min(y2, image.Height() - 1);
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        n += BlackAt(image.GetScanLine(y), column);
    return n;
}

int EnLeftEdgeBW(const TDibGraphic& image, int x1, int y1, int x2, int y2, double percent) {
    // Scans columns x1 to x2 - 1 and returns the first whose black share over rows y1..y2 exceeds
    // percent, or x2 when none does. The whole-image deskew passes a single row, so rows is 1 and
    // any black pixel gives 100%.
    const int rows = std::abs(y2 - y1) + 1;
    for (int x = x1; x < x2; ++x)
        if (EnNumBlackPixelsInColBW(image, x, y1, y2) * 100.0 / rows > percent)
            return x;
    return x2;
}

int EnRightEdgeBW(const TDibGraphic& image, int x1, int y1, int x2, int y2, double percent) {
    // Mirrors EnLeftEdgeBW from x2 - 1 downward, returning x1 when no column passes.
    const int rows = std::abs(y2 - y1) + 1;
    for (int x = x2 - 1; x >= x1; --x)
        if (EnNumBlackPixelsInColBW(image, x, y1, y2) * 100.0 / rows > percent)
            return x;
    return x1;
}

int EnPercentBlackPixelsBW(const TDibGraphic& image, const TRect& rect, std::int64_t& blackCount,
                           std::int64_t& pixelCount) {
    blackCount = 0;
    pixelCount = 0;
    // The result is in hundredths of a percent over the half-open rect. For a 100 by 100 rect with
    // 250 black pixels it returns 250 * 10000 / 10000 = 250, that is 2.5%.
    if (!IsBilevel(image) || rect.IsEmpty())
        return 0;
    for (int y = rect.Top; y < rect.Bottom; ++y)
        blackCount += EnNumBlackPixelsInRowBW(image, y, rect.Left, rect.Right - 1);
    pixelCount = std::int64_t(rect.Width()) * rect.Height();
    return int(blackCount * 10000 / pixelCount);
}

int EnPercentBlackPixelsBW(const TDibGraphic& image, const TRect& rect) {
    std::int64_t black, count;
    return EnPercentBlackPixelsBW(image, rect, black, count);
}

int EnPercentBlackPixelsInLineBW(const TDibGraphic& image, int x1, int y1, int x2, int y2) {
    // Also in hundredths of a percent; the denominator is at least 1.
    return int(std::int64_t(EnNumBlackPixelsInLineBW(image, x1, y1, x2, y2)) * 10000 /
               EnNumPixelsInLine(x1, y1, x2, y2));
}

// ---- skew ----

double EnDeskewAngleBW(const TDibGraphic& image, const TRect& rect, double) {
    // Tries a fan of slopes: for step k, lines run from row Top + k on the left to row Top + a - k
    // on the right, and a parallel copies of each slope are shifted down by m. The slope whose
    // densest and sparsest lines differ most wins, with ties going to the slope with more lines at
    // those extremes.
    if (!IsBilevel(image))
        return 0;
    const int w = rect.Right - rect.Left;
    const int a = (rect.Bottom - rect.Top) / 2;
    int bestContrast = 2000 - 500, bestCounts = 0;
    bool found = false;
    int bestI = 0, bestR = 0;
    for (int k = 0; k < a; ++k) {
        const int i = rect.Top + k, r = rect.Top + a - k;
        // A line counts as dense only above 2000 (20%) and as sparse only at or below 500 (5%).
        // Any slope with a line above 20% therefore exceeds the starting contrast of 1500 and can
        // be chosen.
        int max = 2000, maxCount = 0, min = 500, minCount = 0;
        for (int m = 0; m < a; ++m) {
            const int t = EnPercentBlackPixelsInLineBW(image, rect.Left, i + m, rect.Right, r + m);
            if (t > max) {
                max = t;
                maxCount = 1;
            } else if (t == max) {
                ++maxCount;
            }
            if (t < min) {
                min = t;
                minCount = 1;
            } else if (t == min) {
                ++minCount;
            }
        }
        // Without a single line dense enough (a blank rectangle) no slope stands out.
        if (maxCount == 0)
            continue;
        if (max - min > bestContrast || (max - min == bestContrast && maxCount + minCount > bestCounts)) {
            bestContrast = max - min;
            bestCounts = maxCount + minCount;
            bestI = i;
            bestR = r;
            found = true;
        }
    }
    if (!found)
        return 0;
    // Rows of rise over the rect's width, in degrees. For example, bestI - bestR = -17 over w =
    // 1000 gives atan2(-17, 1000), about -0.97 degrees.
    return std::atan2(double(bestI - bestR), double(w)) * 180.0 / Pi;
}

double EnDeskewAngleBW(const TDibGraphic& image, double maxAngle, std::string& infoLog,
                       std::string& warningLog) {
    if (!IsBilevel(image))
        return 0;
    const int width = image.Width(), height = image.Height();
    // Blocks are 2.75 inches wide. Their half height is the vertical drift of a 2.75-inch line at
    // maxAngle: at 300 dpi and 5 degrees, tan(5°) * 2.75 * 300 = 72.2, so half = 72 and blocks are
    // 825 by 144.
    int blockWidth = int(Trunc(image.GetXDotsPerInch() * 2.75));
    int half = int(Trunc(std::tan(maxAngle * Pi / 180) * 2.75 * image.GetYDotsPerInch()));
    int blockHeight = 2 * half;
    if (width < blockWidth)
        blockWidth = width;
    if (height < blockHeight) {
        blockHeight = height;
        half = blockHeight / 2;
    }
    // Keeps half even, so the block height stays twice an even half after it has been cut to the
    // image height.
    if (half % 2 != 0) {
        half -= 1;
        blockHeight = 2 * half;
    }
    // Without a resolution or with a tiny angle the blocks would not move on.
    if (blockWidth < 1 || half < 1)
        return 0;

    const double start = ClockSeconds();
    double elapsed = 0;
    std::vector<double> angles;
    bool halted = false;
    // Stops early once at least five angles exist and 0.75 seconds have passed; elapsed is only
    // updated when an angle is accepted.
    auto timeUp = [&] { return angles.size() >= 5 && elapsed >= 0.75; };
    // Blocks advance by their full width across the image and by half their height down it, so
    // vertically they overlap by half.
    for (int x0 = 0; x0 <= width - blockWidth && !halted && angles.size() < 16; x0 += blockWidth) {
        for (int y0 = 0; y0 <= height - blockHeight; y0 += half) {
            const int middle = y0 + half;
            // The block is narrowed to the ink found on its middle row and kept only when that ink
            // spans more than half the block width.
            const int left = EnLeftEdgeBW(image, x0, middle, x0 + blockWidth, middle, 5);
            const int right = EnRightEdgeBW(image, x0, middle, x0 + blockWidth, middle, 5);
            const TRect rect = Rect(left, y0, right, y0 + blockHeight);
            if (right - left > blockWidth / 2) {
                const int share = EnPercentBlackPixelsBW(image, rect);
                // Blocks with 5% or less black (nearly empty) or 85% or more black (solid areas)
                // give no reliable angle.
                if (share > 500 && share < 8500) {
                    const double a = EnDeskewAngleBW(image, rect, maxAngle);
                    if (a > maxAngle || a < -maxAngle) {
                        warningLog += Format("deskew angle %f degrees out of range", a) + "\r\n";
                    } else {
                        angles.push_back(a);
                        char line[160];
                        std::snprintf(line, sizeof line, "angle[%d] = %5.2f  rect (%d,%d),(%d,%d)",
                                      int(angles.size()), a, rect.Left, rect.Top, rect.Right, rect.Bottom);
                        infoLog += std::string(line) + "\r\n";
                        elapsed = ClockSeconds() - start;
                    }
                }
            }
            if (angles.size() >= 16)
                break;
            if (timeUp()) {
                halted = true;
                break;
            }
        }
        if (!halted && timeUp())
            halted = true;
    }
    if (halted)
        infoLog += Format("halted because of time %f", elapsed) + "\r\n";
    const int n = int(angles.size());
    if (n < 2)
        return 0;
    // An angle counts as isolated when fewer than 10% of all n angles lie within 0.5 degrees of
    // it. With n = 10 one close neighbour suffices, since 1/10 is not below 0.1. Isolated angles
    // are set to 100, which the average below leaves out.
    for (int i = 0; i < n; ++i) {
        int near = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && std::fabs(angles[std::size_t(j)] - angles[std::size_t(i)]) < 0.5)
                ++near;
        if (double(near) / n < 0.1) {
            angles[std::size_t(i)] = 100.0;
            char line[120];
            std::snprintf(line, sizeof line, "angle[%d] more than %f degrees from any other", i + 1, 0.5);
            warningLog += std::string(line) + "\r\n";
        }
    }
    double sum = 0;
    int used = 0;
    for (double a : angles)
        if (a < 40.0) {
            sum += a;
            ++used;
        }
    double average = used > 0 ? sum / used : 0;
    infoLog += Format("average angle = %5.2f", average) + "\r\n";
    // The average is clamped to ±maxAngle, and anything within 0.1 degrees of zero counts as no
    // skew.
    average = std::clamp(average, -maxAngle, maxAngle);
    if (average > -0.1 && average < 0.1)
        average = 0;
    return average;
}

// The same estimate with both logs thrown away.
double EnDeskewAngleBW(const TDibGraphic& image, double maxAngle) {
    std::string info, warnings;
    return EnDeskewAngleBW(image, maxAngle, info, warnings);
}

// ---- rotation ----

double EnDeskewBW(const TDibGraphic& source, TDibGraphic& dest, bool resize, TRgb background, double angle,
                  double) {
    // Rotates about the centre by angle degrees and returns that angle. With resize, the result is
    // the bounding box of the four rotated corners: a 1000 by 500 image turned 90 degrees gives x
    // spans of 251..750 and y spans of -250..749, that is 500 by 1000.
    if (!IsBilevel(source))
        return 0;
    const int sw = source.Width(), sh = source.Height();
    const double t = angle * Pi / 180;
    int dw = sw, dh = sh;
    if (resize) {
        const double c = std::cos(t), s = std::sin(t);
        const double cx = sw / 2, cy = sh / 2;
        std::int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool first = true;
        for (const auto& [px, py] :
             {std::pair{0, 0}, std::pair{sw - 1, 0}, std::pair{0, sh - 1}, std::pair{sw - 1, sh - 1}}) {
            const double dx = px - cx, dy = py - cy;
            const std::int64_t x = Round(cx + c * dx - s * dy), y = Round(cy + s * dx + c * dy);
            if (first) {
                minX = maxX = x;
                minY = maxY = y;
                first = false;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        dw = int(maxX - minX + 1);
        dh = int(maxY - minY + 1);
    }
    // Bits 16 to 23 of background equal to 255 select white fill for destination pixels that map
    // outside the source; any other value gives black.
    const bool whiteBackground = ((background >> 16) & 0xFF) == 255;
    TDibGraphic result;
    NewLike(source, result, dw, dh);
    const int csx = sw / 2, csy = sh / 2, cdx = dw / 2, cdy = dh / 2;
    // Each destination pixel is mapped back by the inverse rotation around the centres and takes
    // the nearest source pixel, so the result has no holes.
    const double c = std::cos(-t), s = std::sin(-t);
    for (int y = 0; y < dh; ++y) {
        std::uint8_t* out = result.GetScanLine(y);
        const int dy = y - cdy;
        for (int x = 0; x < dw; ++x) {
            const int dx = x - cdx;
            std::int64_t sx = csx + Round(c * dx - s * dy);
            std::int64_t sy = csy + Round(s * dx + c * dy);
            // Rounding can land exactly one past the last row or column; such pixels take the edge
            // pixel instead of the background.
            if (sx == sw)
                sx = sw - 1;
            if (sy == sh)
                sy = sh - 1;
            bool white = whiteBackground;
            if (sx >= 0 && sy >= 0 && sx < sw && sy < sh)
                white = !BlackAt(source.GetScanLine(int(sy)), int(sx));
            SetBit(out, x, white);
        }
    }
    dest.Assign(result);
    return angle;
}

double EnDeskewBW(const TDibGraphic& source, TDibGraphic& dest, bool resize, double angle, double maxAngle) {
    // Rotates by the given angle with white fill.
    return EnDeskewBW(source, dest, resize, CWhiteRgb, angle, maxAngle);
}

double EnDeskewBW(const TDibGraphic& source, TDibGraphic& dest, bool resize, double maxAngle) {
    // Detects the skew, rotates by it and returns the angle used, 0 when the skew is too small or
    // too uncertain.
    if (!IsBilevel(source))
        return 0;
    const double angle = EnDeskewAngleBW(source, maxAngle);
    return EnDeskewBW(source, dest, resize, CWhiteRgb, angle, maxAngle);
}

namespace {

// Turns with a mapping from source (x, y) to destination (x, y).
template <class F> bool Turn(const TDibGraphic& source, TDibGraphic& dest, bool swapSides, F map) {
    // map receives source x, y, width and height and returns the destination column and row.
    // swapSides makes the result h by w, as a quarter turn needs. Destination row pointers are
    // fetched once, before the pixel loop.
    if (!IsBilevel(source))
        return false;
    const int w = source.Width(), h = source.Height();
    TDibGraphic result;
    NewLike(source, result, swapSides ? h : w, swapSides ? w : h);
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(result.Height()));
    for (int y = 0; y < result.Height(); ++y)
        rows[std::size_t(y)] = result.GetScanLine(y);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = source.GetScanLine(y);
        for (int x = 0; x < w; ++x) {
            const auto [tx, ty] = map(x, y, w, h);
            SetBit(rows[std::size_t(ty)], tx, !BlackAt(in, x));
        }
    }
    dest.Assign(result);
    return true;
}

} // namespace

bool EnRotateBW90(const TDibGraphic& source, TDibGraphic& dest) {
    // Source (x, y) goes to column h - 1 - y, row x, so the top-left pixel ends at the top right:
    // a clockwise quarter turn.
    return Turn(source, dest, true, [](int x, int y, int, int h) { return std::pair{h - 1 - y, x}; });
}

bool EnRotateBW180(const TDibGraphic& source, TDibGraphic& dest) {
    return Turn(source, dest, false, [](int x, int y, int w, int h) {
        return std::pair{w - 1 - x, h - 1 - y};
    });
}

bool EnRotateBW270(const TDibGraphic& source, TDibGraphic& dest) {
    // Source (x, y) goes to column y, row w - 1 - x, so the top-left pixel ends at the bottom
    // left: a counter-clockwise quarter turn.
    return Turn(source, dest, true, [](int x, int y, int w, int) { return std::pair{y, w - 1 - x}; });
}

bool EnCropBW(const TDibGraphic& source, const TRect& rect, TDibGraphic& dest) {
    // rect is half-open and may reach past the image; pixels outside it come out white. An empty
    // or inverted rect raises only after the format check, so a non-bilevel source returns false
    // first.
    if (!IsBilevel(source))
        return false;
    if (rect.Top >= rect.Bottom || rect.Left >= rect.Right)
        throw EImagingError("Invalid crop parameters");
    TDibGraphic result;
    NewLike(source, result, rect.Width(), rect.Height());
    for (int i = 0; i < rect.Height(); ++i) {
        std::uint8_t* out = result.GetScanLine(i);
        const int y = rect.Top + i;
        for (int x = 0; x < rect.Width(); ++x) {
            const int sx = rect.Left + x;
            SetBit(out, x, !(Inside(source, sx, y) && BlackAt(source.GetScanLine(y), sx)));
        }
    }
    dest.Assign(result);
    return true;
}

// ---- borders ----

void EnBorderCleanup(TDibGraphic& image, double maxBorderWidth, TRgb background) {
    if (!IsBilevel(image))
        return;
    const int w = image.Width(), h = image.Height();
    const bool backgroundWhite = ((background >> 16) & 0xFF) == 255;
    // Border depths are maxBorderWidth inches at each axis's resolution, clamped to one less than
    // the image size.
    const int depthX = std::clamp(int(Trunc(image.GetXDotsPerInch() * maxBorderWidth)), 0, w - 1);
    const int depthY = std::clamp(int(Trunc(image.GetYDotsPerInch() * maxBorderWidth)), 0, h - 1);
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[std::size_t(y)] = image.GetScanLine(y);
    // Walks from an edge inward over at most steps pixels, turning border pixels into background
    // and stopping after six background pixels in a row.
    auto walk = [&](int x, int y, int stepX, int stepY, int steps) {
        int run = 0;
        for (int i = 0; i < steps && x >= 0 && y >= 0 && x < w && y < h; ++i, x += stepX, y += stepY) {
            std::uint8_t* row = rows[std::size_t(y)];
            const bool white = !BlackAt(row, x);
            if (white != backgroundWhite) {
                SetBit(row, x, backgroundWhite);
                run = 0;
            } else if (++run >= 6) {
                break;
            }
        }
    };
    for (int x = 0; x < w; ++x) {
        int depth = depthY;
        // Near the left and right ends, the top and bottom walks shrink linearly toward zero
        // across depthX columns, so corners are cleared mostly by the row walks. For example,
        // depthX = 30, depthY = 60 and x = 10 give depth 20.
        if (depthX > 0 && x < depthX)
            depth = depthY * x / depthX;
        else if (depthX > 0 && x >= w - depthX)
            depth = depthY * (w - 1 - x) / depthX;
        walk(x, 0, 0, 1, depth);
        walk(x, h - 1, 0, -1, depth);
    }
    for (int y = 0; y < h; ++y) {
        // The left walk takes one step more than the right one.
        walk(0, y, 1, 0, depthX + 1);
        walk(w - 1, y, -1, 0, depthX);
    }
}

void EnBorderCleanup(TDibGraphic& image, double maxBorderWidth) {
    EnBorderCleanup(image, maxBorderWidth, CWhiteRgb);
}

void EnFindBordersBW(const TDibGraphic& image, TRgb background, TRect& rect) {
    rect = Rect(0, 0, image.Width(), image.Height());
    if (!IsBilevel(image))
        return;
    // The border colour is the opposite of the background: black when bits 16 to 23 of background
    // are 255, white otherwise.
    const bool borderBlack = ((background >> 16) & 0xFF) == 255;
    auto borderShare = [&](std::int64_t black, std::int64_t count) {
        const std::int64_t border = borderBlack ? black : count - black;
        // A row or column is border when at least 99% of it has the border colour; with a height
        // of 1000 that means 990 pixels.
        return border * 100 >= count * 99;
    };
    int left = 0, right = image.Width() - 1, top = 0, bottom = image.Height() - 1;
    const int h = image.Height();
    // Columns are peeled first over the full height, then rows only over the columns that remain.
    // The result is half-open.
    while (left <= right && borderShare(EnNumBlackPixelsInColBW(image, left, 0, h - 1), h))
        ++left;
    while (right >= left && borderShare(EnNumBlackPixelsInColBW(image, right, 0, h - 1), h))
        --right;
    if (left > right) {
        // When every column is border, the result is an empty rect at the stopping column.
        rect = Rect(left, 0, left, 0);
        return;
    }
    const int cols = right - left + 1;
    while (top <= bottom && borderShare(EnNumBlackPixelsInRowBW(image, top, left, right), cols))
        ++top;
    while (bottom >= top && borderShare(EnNumBlackPixelsInRowBW(image, bottom, left, right), cols))
        --bottom;
    rect = Rect(left, top, right + 1, bottom + 1);
}

// ---- text lines and characters ----

namespace {

// Lengths of alternating dark and light stretches along rows or columns, with a look-ahead of
// three: a band ends when the next three are light and takes in up to two more that still hold
// black pixels; a gap ends when the next three are dark, after its last entirely white one.
class TStretches {
public:
    // count positions; dark says a position passes the density threshold, and inked says it holds
    // any black pixel. Positions past the end read as light and never as dark.
    TStretches(int count, std::function<bool(int)> dark, std::function<bool(int)> inked)
        : FCount(count), FDark(std::move(dark)), FInked(std::move(inked)) {}

    int Band(int& pos) {
        const int start = pos;
        // A band needs three light positions in a row to end, so one or two faint rows inside a
        // text line do not split it.
        while (pos < FCount && !(Light(pos) && Light(pos + 1) && Light(pos + 2)))
            ++pos;
        for (int extra = 0; pos > start && extra < 2 && pos < FCount && FInked(pos); ++extra)
            ++pos;
        return pos - start;
    }
    int Gap(int& pos) {
        const int start = pos;
        int lastWhite = -1;
        while (pos < FCount && !(Dark(pos) && Dark(pos + 1) && Dark(pos + 2))) {
            if (!FInked(pos))
                lastWhite = pos;
            ++pos;
        }
        // When a dark run ended the gap, the gap is cut back to just after its last wholly white
        // position, leaving faint inked rows to the next band; a gap reaching the end keeps
        // everything.
        if (pos < FCount && lastWhite >= start)
            pos = lastWhite + 1;
        return pos - start;
    }

private:
    bool Dark(int i) const { return i < FCount && FDark(i); }
    bool Light(int i) const { return i >= FCount || !FDark(i); }
    int FCount;
    std::function<bool(int)> FDark, FInked;
};

} // namespace

bool EnTextLineDetectionBW(const TDibGraphic& image, const TRect& area, double rowPercent,
                           double columnPercent, TRect& lineRect, int& verticalOffset,
                           int& horizontalOffset) {
    verticalOffset = 0;
    horizontalOffset = 0;
    lineRect = Rect(area.Left, area.Top, area.Left, area.Top);
    if (!IsBilevel(image) || area.IsEmpty())
        return false;
    int left = area.Left, right = area.Right - 1;
    // Blank columns are trimmed from both sides first, so row densities are measured only across
    // the ink's width.
    while (left <= right && EnNumBlackPixelsInColBW(image, left, area.Top, area.Bottom - 1) == 0)
        ++left;
    while (right >= left && EnNumBlackPixelsInColBW(image, right, area.Top, area.Bottom - 1) == 0)
        --right;
    if (left > right)
        return false;
    const int cols = right - left + 1;
    auto rowBlack = [&](int i) { return EnNumBlackPixelsInRowBW(image, area.Top + i, left, right); };
    TStretches rows(
        area.Height(), [&](int i) { return rowBlack(i) * 100.0 / cols > rowPercent; },
        [&](int i) { return rowBlack(i) > 0; });
    // The area's rows are split from the top as band, gap, band, gap, band; one of the first two
    // bands becomes the line.
    int pos = 0;
    const int band1 = rows.Band(pos);
    const int gap1 = rows.Gap(pos);
    const int band2 = rows.Band(pos);
    const int gap2 = rows.Gap(pos);
    const int band3 = rows.Band(pos);
    int lineTop = 0, lineHeight = 0, d = 0;
    // A leading gap makes band2 the line. For example, gap1 = 10, band2 = 20, gap2 = 6 and band3 =
    // 12 give lineTop 10, height 20 and d = (12 + 10 + 6) / 2 - 10 = 4.
    if (band1 == 0) {
        if (band2 == 0)
            return false;
        lineTop = gap1;
        lineHeight = band2;
        if (gap2 == 0)
            d = -(gap1 / 2);
        else if (band3 != 0)
            d = (band3 + gap1 + gap2) / 2 - gap1;
        else
            d = (gap1 + gap2) / 2 - gap1;
    } else if (band2 == 0) {
        lineTop = 0;
        lineHeight = band1;
        d = gap1 / 2;
    } else if (gap2 != 0) {
        lineTop = band1 + gap1;
        lineHeight = band2;
        d = band3 != 0 ? (band3 + band1 + gap1 + gap2) / 2 - band1 - gap1 : (gap1 + gap2) / 2 - gap1 - band1;
    } else if (band2 < band1) {
        lineTop = 0;
        lineHeight = band1;
        d = band2 + gap1 / 2;
    } else {
        lineTop = band1 + gap1;
        lineHeight = band2;
        d = -band1 - gap1 / 2;
    }
    verticalOffset = d;
    const int top = area.Top + lineTop, bottom = top + lineHeight;
    const int lineRows = std::max(lineHeight, 1);
    auto columnDark = [&](int x) {
        return EnNumBlackPixelsInColBW(image, x, top, bottom - 1) * 100.0 / lineRows > columnPercent;
    };
    int lineLeft = left, lineRight = right + 1;
    while (lineLeft < lineRight && !columnDark(lineLeft))
        ++lineLeft;
    while (lineRight > lineLeft && !columnDark(lineRight - 1))
        --lineRight;
    lineRect = Rect(lineLeft, top, lineRight, bottom);
    if (lineRight > lineLeft)
        horizontalOffset = ((area.Right - area.Left) - (lineRight - lineLeft)) / 2 - (lineLeft - area.Left);
    return true;
}

namespace {

// One character from start on: its left and right end, or false.
bool NextCharacter(const TDibGraphic& image, const TRect& line, double columnPercent, int start,
                   int& charLeft, int& charRight) {
    const int height = line.Height();
    // The window scales with the line height: at height 20 a character may start at most 14
    // columns after start, and its right end is sought from 6 to 28 columns past its left.
    const double typical = 0.7 * height, minWidth = 0.3 * height, maxWidth = 1.4 * height;
    auto share = [&](int x) {
        return x < line.Right ? EnNumBlackPixelsInColBW(image, x, line.Top, line.Bottom - 1) * 100.0 / height
                              : 0.0;
    };
    auto dark = [&](int x) { return share(x) > columnPercent; };
    int x = start;
    // A character starts at the first two adjacent columns above columnPercent; columns at or past
    // line.Right count as empty.
    while (x < line.Right && !(dark(x) && dark(x + 1)))
        ++x;
    if (x >= line.Right || x - start > typical)
        return false;
    charLeft = x;
    const int from = std::min(line.Right - 1, int(charLeft + minWidth));
    const int to = std::min(line.Right - 1, int(charLeft + maxWidth));
    int end = to;
    double lowest = 1e9;
    for (int c = from; c <= to; ++c) {
        const double s = share(c);
        if (s < lowest || (s == lowest && lowest > 0 && c > 0 && share(c - 1) != s)) {
            // The lowest share, and among equal ones the first column of the last run of them.
            if (!(lowest == 0 && s == 0))
                end = c;
            lowest = s;
        }
    }
    // Slides the end left while the column before it is no darker, so the end lands at the foot of
    // the valley rather than deep inside it.
    while (end > charLeft + 1 && share(end - 1) <= share(end))
        --end;
    charRight = end;
    return true;
}

} // namespace

bool EnTextCharDetectionBW(const TDibGraphic& image, const TRect& lineRect, double, double columnPercent,
                           TRect& charRect, int& nextLeft) {
    const int height = lineRect.Height();
    // Lines of 8 rows or fewer are rejected. nextLeft is both input and output: on failure it
    // moves on by 0.7 of the line height so a caller's loop keeps advancing, and on success it
    // becomes the character's right end.
    if (!IsBilevel(image) || height <= 8)
        return false;
    int left1 = 0, right1 = 0;
    if (!NextCharacter(image, lineRect, columnPercent, nextLeft, left1, right1)) {
        nextLeft += int(0.7 * height);
        return false;
    }
    charRect = Rect(left1, lineRect.Top, right1, lineRect.Bottom);
    nextLeft = right1;
    int left2 = 0, right2 = 0;
    if (NextCharacter(image, lineRect, columnPercent, right1, left2, right2)) {
        const int w1 = right1 - left1, w2 = right2 - left2;
        // Joins the next piece to this one when the gap is at most a tenth of the height, the
        // second piece is under 0.56 height, and either piece is under 0.3 height or both together
        // stay under 1.4 height. At height 20 that means a gap of 2 columns or less and a second
        // piece under 11.2 columns wide.
        const bool close = left2 - right1 <= 0.1 * height;
        const bool narrowSecond = w2 < 0.56 * height;
        const bool narrow = w1 < 0.3 * height || w2 < 0.3 * height || right2 - left1 < 1.4 * height;
        if (close && narrowSecond && narrow) {
            charRect.Right = right2;
            nextLeft = right2;
        }
    }
    return true;
}

} // namespace kx
