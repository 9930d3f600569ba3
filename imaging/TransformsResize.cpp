/*
 * Resizes an image either through the drawing device's stretch or by separable filtered
 * resampling. TResizeTransform::ApplyOnDest remakes the destination at the new size with the
 * source's resolution. It then picks one of three paths: StretchNearest copies the nearest source
 * pixel itself, StretchDIBits lets the device stretch or halftone, or ResampleImage filters.
 * ResampleImage works in two passes. It first widens every source row into a true-colour work
 * image using per-column weight lists from Contributors, then mixes work rows into each
 * destination row using per-row lists. Progress runs from 0 to 100 through the optional callback.
 */
#include "imaging/TransformsResize.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace kx {

namespace {

// Weight falls linearly from 1 at distance 0 to 0 at distance 1; a distance of 0.25 gives 0.75.
float TriangleFilter(float x) {
    x = std::fabs(x);
    return x < 1.0f ? 1.0f - x : 0.0f;
}

// The cubic 2|x|^3 - 3|x|^2 + 1 is flat at both 0 and 1; x = 0.5 gives (1 - 3) * 0.25 + 1 = 0.5.
float HermiteFilter(float x) {
    x = std::fabs(x);
    return x < 1.0f ? (2.0f * x - 3.0f) * x * x + 1.0f : 0.0f;
}

// The two quadratic pieces meet at 0.5, where both give 0.5 (0.75 - 0.25, and 0.5 * 1 * 1).
float BellFilter(float x) {
    x = std::fabs(x);
    if (x < 0.5f)
        return 0.75f - x * x;
    if (x < 1.5f) {
        x -= 1.5f;
        return 0.5f * x * x;
    }
    return 0.0f;
}

// The cubic B-spline is 2/3 at 0, and both pieces give 1/6 at distance 1.
float BSplineFilter(float x) {
    x = std::fabs(x);
    if (x < 1.0f)
        return 0.5f * x * x * x - x * x + 2.0f / 3.0f;
    if (x < 2.0f) {
        x = 2.0f - x;
        return x * x * x / 6.0f;
    }
    return 0.0f;
}

// The normalised sinc sin(pi x)/(pi x) is given as 1 at 0, so there is no division by zero.
float SinC(float x) {
    if (x == 0.0f)
        return 1.0f;
    x *= std::numbers::pi_v<float>;
    return std::sin(x) / x;
}

// A sinc windowed by a three times wider sinc, zero at every whole nonzero distance below 3.
float Lanczos3Filter(float x) {
    x = std::fabs(x);
    return x < 3.0f ? SinC(x) * SinC(x / 3.0f) : 0.0f;
}

// Gives 8/9 at 0, and both pieces give 1/18 at distance 1; the second piece dips below 0, so sums
// can leave 0..255.
float MitchellFilter(float x) {
    x = std::fabs(x);
    const float xx = x * x;
    if (x < 1.0f)
        return (7.0f * x * xx - 12.0f * xx + 16.0f / 3.0f) / 6.0f;
    if (x < 2.0f)
        return (-(7.0f / 3.0f) * x * xx + 12.0f * xx - 20.0f * x + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

// Ordered like TInterpolationFilter; each support is the distance at and beyond which its function
// returns 0.
const TFilterInfo Filters[6] = {{TriangleFilter, 1.0f}, {HermiteFilter, 1.0f},  {BellFilter, 1.5f},
                                {BSplineFilter, 2.0f},  {Lanczos3Filter, 3.0f}, {MitchellFilter, 2.0f}};

// One source pixel's share in a destination pixel's sum.
struct TContributor {
    int Pixel;
    float Weight;
};

// The weights of every destination position over the source positions (0..srcSize-1), the
// borders mirrored.
std::vector<std::vector<TContributor>> Contributors(int destSize, int srcSize, TFilterFunction filter,
                                                    float support) {
    // Maps end to end, so the first and last destination pixels sit on the first and last source
    // pixels: 5 source to 3 destination gives scale 2/4 = 0.5 and centres 0, 2, 4. A one-pixel
    // source uses destSize/1 instead, since srcSize - 1 would be 0.
    const float scale =
        srcSize == 1 ? float(destSize) / float(srcSize) : float(destSize - 1) / float(srcSize - 1);
    std::vector<std::vector<TContributor>> lists(static_cast<std::size_t>(destSize));
    const bool shrink = scale < 1.0f;
    // When shrinking, the filter is widened by 1/scale so each destination pixel covers every
    // source pixel it replaces; a triangle at scale 0.5 reaches 2 source pixels to either side.
    const float radius = shrink ? support / scale : support;
    for (int i = 0; i < destSize; ++i) {
        std::vector<TContributor>& list = lists[std::size_t(i)];
        const float centre = float(i) / scale;
        list.reserve(std::size_t(SafeTrunc(2 * radius + 1)));
        // Every whole position within radius of the centre is tried; positions with weight 0 are
        // dropped below.
        const int first = Floor(centre - radius), last = Ceiling(centre + radius);
        for (int j = first; j <= last; ++j) {
            const float weight =
                shrink ? filter((centre - float(j)) * scale) * scale : filter(centre - float(j));
            if (weight == 0.0f)
                continue;
            // Positions past an edge are reflected back into the image. With srcSize 4, -1 becomes
            // 1, 4 becomes 3 and 5 becomes 2.
            int n = j < 0 ? -j : (j >= srcSize ? 2 * srcSize - 1 - j : j);
            if (n < 0 || n >= srcSize)
                continue; // outside even when mirrored: no weight
            list.push_back({n, weight});
        }
        // The weights of a shrinking filter sampled at whole positions do not add up to 1 (a
        // triangle at 5/8 size gives 1.09), which would lighten or darken the whole image: they
        // are scaled to a sum of 1.
        float sum = 0;
        for (const TContributor& c : list)
            sum += c.Weight;
        // A list whose weights sum to 0 is left as it is, rather than divided by zero.
        if (sum != 0.0f && sum != 1.0f)
            for (TContributor& c : list)
                c.Weight /= sum;
    }
    return lists;
}

// Filters with negative lobes can push a sum outside 0..255, so the value is clamped first and
// then rounded to the nearest integer.
std::uint8_t Clamp255(float v) {
    if (v > 255.0f)
        return 255;
    if (v < 0.0f)
        return 0;
    return std::uint8_t(std::nearbyint(v));
}

// Stretching pixel by pixel as the device does it without smoothing: each destination pixel
// takes the source pixel under its centre, stored values (palette indexes) copied as they are.
void StretchNearest(const TDibGraphic& source, TDibGraphic& dest) {
    // Each destination pixel's centre maps to source index (2x+1)*sw/(2*dw); with sw 3 and dw 2,
    // columns 0 and 1 take source columns 0 and 2. The 64-bit products keep large sizes from
    // overflowing.
    const int sw = source.Width(), sh = source.Height(), dw = dest.Width(), dh = dest.Height();
    std::vector<int> columns(static_cast<std::size_t>(dw));
    for (int x = 0; x < dw; ++x)
        columns[std::size_t(x)] = int((std::int64_t(2 * x + 1) * sw) / (2 * std::int64_t(dw)));
    const TGetPixelFunc get = CGetPixelArray[source.ImageFormat()];
    const TSetPixelFunc set = CSetPixelArray[source.ImageFormat()];
    int previous = -1;
    for (int y = 0; y < dh; ++y) {
        const int sy = int((std::int64_t(2 * y + 1) * sh) / (2 * std::int64_t(dh)));
        std::uint8_t* out = dest.GetScanLine(y);
        // Consecutive destination rows that land on the same source row copy the row just written;
        // row 0 never does, since previous starts at -1.
        if (sy == previous) {
            std::memcpy(out, dest.GetScanLine(y - 1), std::size_t(dest.RowBytes()));
            continue;
        }
        previous = sy;
        const std::uint8_t* in = source.GetScanLine(sy);
        // One-bit rows are packed with the high bit first, so the row is cleared and only the set
        // bits are copied.
        if (source.ImageFormat() == ifBlackWhite) {
            std::memset(out, 0, std::size_t(dest.RowBytes()));
            for (int x = 0; x < dw; ++x) {
                const int sx = columns[std::size_t(x)];
                if ((in[sx >> 3] >> (7 - (sx & 7))) & 1)
                    out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            }
        } else {
            // This path runs only when dest has the source's format and palette, so raw values
            // such as palette indexes keep their meaning.
            for (int x = 0; x < dw; ++x)
                set(out, x, get(in, columns[std::size_t(x)]));
        }
    }
}

} // namespace

const TFilterInfo& FilterInfo(TInterpolationFilter filter) {
    // Values outside the enumeration are clamped into 0..5 and so get the triangle or the Mitchell
    // filter.
    return Filters[std::clamp(int(filter), 0, 5)];
}

void ResampleImage(const TDibGraphic& source, TDibGraphic& dest, TFilterFunction filter, float support,
                   const std::function<void(int position, int max)>& progress) {
    const int sw = source.Width(), sh = source.Height(), dw = dest.Width(), dh = dest.Height();
    if (sw < 1 || sh < 1)
        throw EImagingError("Source graphic too small");
    // A destination of width or height 1 would make Contributors' scale 0, and it divides by that
    // scale.
    if (dw < 2 || dh < 2)
        throw EImagingError("Destination graphic too small");
    // Lets the passes report without checking for an empty callback each time.
    auto report = [&](int position, int max) {
        if (progress)
            progress(position, max);
    };
    // Source rows widened to the destination's width.
    TDibGraphic work;
    // The work image has the destination's width, the source's height and always three bytes per
    // pixel, which the second pass relies on.
    work.NewImage(dw, sh, ifTrueColor, nullptr, 0, 0);

    report(0, 100);
    // Progress: 0 to 20 while column weights are built, 20 to 40 across the horizontal pass, 60
    // once row weights exist, and 60 to 100 across the vertical pass.
    auto columns = Contributors(dw, sw, filter, support);
    report(20, 100);
    const bool trueColorSource = source.ImageFormat() == ifTrueColor;
    std::vector<std::uint8_t> rgbRow;
    for (int y = 0; y < sh; ++y) {
        const std::uint8_t* in;
        // True-colour rows are read in place; any other format is first converted through GetRGB
        // into a row with the same three-byte layout.
        if (trueColorSource) {
            in = source.GetScanLine(y);
        } else {
            rgbRow.resize(std::size_t(sw) * 3);
            for (int x = 0; x < sw; ++x)
                SetPixelBc24(rgbRow.data(), x, source.GetRGB(x, y));
            in = rgbRow.data();
        }
        std::uint8_t* out = work.GetScanLine(y);
        for (int i = 0; i < dw; ++i) {
            float b = 0, g = 0, r = 0;
            for (const TContributor& c : columns[std::size_t(i)]) {
                const std::uint8_t* p = in + std::size_t(c.Pixel) * 3;
                b += c.Weight * p[0];
                g += c.Weight * p[1];
                r += c.Weight * p[2];
            }
            out[i * 3] = Clamp255(b);
            out[i * 3 + 1] = Clamp255(g);
            out[i * 3 + 2] = Clamp255(r);
        }
        report(20 + 20 * (y + 1) / sh, 100);
    }
    // The column lists are freed before the row lists are built.
    columns.clear();

    const auto rows = Contributors(dh, sh, filter, support);
    report(60, 100);
    const bool trueColorDest = dest.ImageFormat() == ifTrueColor;
    std::vector<const std::uint8_t*> workRows(static_cast<std::size_t>(sh));
    for (int y = 0; y < sh; ++y)
        workRows[std::size_t(y)] = work.GetScanLine(y);
    // Row by row rather than column by column: each pixel's sum runs over the same weights in
    // the same order, and the memory is read in its own order.
    std::vector<float> sums(std::size_t(dw) * 3);
    for (int y = 0; y < dh; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (const TContributor& c : rows[std::size_t(y)]) {
            const std::uint8_t* in = workRows[std::size_t(c.Pixel)];
            const float wgt = c.Weight;
            // The whole row is summed as one run of channel bytes, since the work image has no
            // per-pixel format to decode.
            for (std::size_t k = 0; k < sums.size(); ++k)
                sums[k] += wgt * in[k];
        }
        if (trueColorDest) {
            std::uint8_t* out = dest.GetScanLine(y);
            for (std::size_t k = 0; k < sums.size(); ++k)
                out[k] = Clamp255(sums[k]);
        } else {
            // The sums are kept in the row's byte order (blue, green, red), so they are swapped
            // into MakeRgb's red, green, blue order.
            for (int x = 0; x < dw; ++x)
                dest.SetRGB(x, y,
                            MakeRgb(Clamp255(sums[std::size_t(x) * 3 + 2]),
                                    Clamp255(sums[std::size_t(x) * 3 + 1]),
                                    Clamp255(sums[std::size_t(x) * 3])));
        }
        report(60 + 40 * (y + 1) / dh, 100);
    }
}

void TResizeTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (&source == &dest)
        return ApplyThroughCopy(dest);
    if (Width <= 0 || Height <= 0)
        throw EImagingError("Invalid resize parameters");
    BeginProgress();
    const TImageFormat format = ChangeFormat ? ImageFormat : source.ImageFormat();
    // The source palette is passed on only when the format stays the same and has a palette;
    // otherwise NewImage receives nullptr.
    const TMaxLogPalette* palette =
        format == source.ImageFormat() && format != ifTrueColor ? source.GetPalettePtr() : nullptr;
    // Resolutions are clamped into the 16-bit range NewImage takes.
    auto dpi = [](int v) { return std::uint16_t(std::clamp(v, 0, 65535)); };
    dest.NewImage(Width, Height, format, palette, dpi(source.GetXDotsPerInch()),
                  dpi(source.GetYDotsPerInch()));
    if (!Interpolate) {
        Progress(50, 0, 100);
        // Device halftoning is used for true-colour sources above 1024 pixels; a 32 by 32 image is
        // not smoothed, while 33 by 32 is.
        const bool smooth =
            std::int64_t(source.Width()) * source.Height() > 1024 && source.ImageFormat() == ifTrueColor;
        // A format change goes through the device, which converts while it stretches.
        if (!smooth && format == source.ImageFormat()) {
            StretchNearest(source, dest);
            EndProgress();
            return;
        }
        TCanvas& canvas = dest.Canvas();
        // HALFTONE averages the source pixels; COLORONCOLOR keeps one and drops the rest.
        canvas.SetStretchBltMode(smooth ? HALFTONE : COLORONCOLOR);
        StretchDIBits(canvas, 0, 0, Width, Height, 0, 0, source.Width(), source.Height(), source.Bits(),
                      source.GetBitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
        canvas.Release();
    } else {
        // The filter setting chooses both the function and its support.
        const TFilterInfo& f = FilterInfo(Filter);
        ResampleImage(source, dest, f.Function, f.Support,
                      [this](int position, int max) { Progress(position, 0, max); });
    }
    EndProgress();
}

} // namespace kx
