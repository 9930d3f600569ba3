/*
 * Tone and colour transforms. They cover turning black-and-white pages into anti-aliased grey, 3x3
 * convolutions (sharpen, smooth, edge, emboss), negatives, contrast and brightness through HSL
 * lightness, gamma and grey conversion. Most transforms build a new destination of the source's
 * size and resolution and fill it pixel by pixel, routing a same-object call through
 * ApplyThroughCopy. Negative, contrast and brightness instead work in place in Apply, and their
 * ApplyOnDest copies the source into dest first. RGBToHSL and HSLToRGB are paired: hue -1 marks a
 * grey, which HSLToRGB turns back into a plain grey.
 */
#include "imaging/TransformsTone.h"

#include "platform/core/Arith.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace kx {

namespace {

// Resolutions are clamped into the 16-bit range NewImage takes.
std::uint16_t Dpi(int v) {
    return std::uint16_t(std::clamp(v, 0, 65535));
}

void NewImageAs(const TDibGraphic& source, TDibGraphic& dest, TImageFormat format) {
    dest.NewImage(source.Width(), source.Height(), format, nullptr, Dpi(source.GetXDotsPerInch()),
                  Dpi(source.GetYDotsPerInch()));
}

// Rounds, then clamps into 0..255; 255.6 becomes 255 and -3 becomes 0.
std::uint8_t ToByte(double v) {
    return std::uint8_t(std::clamp<std::int64_t>(Round(v), 0, 255));
}

} // namespace

// ---- anti-aliasing ----

void TAntiAliasTransform::Apply(TDibGraphic& graphic) {
    // Apply changes only black-and-white images and leaves every other format untouched.
    if (graphic.ImageFormat() == ifBlackWhite)
        ApplyThroughCopy(graphic);
}

void TAntiAliasTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (&source == &dest)
        return ApplyThroughCopy(dest);
    BeginProgress();
    // Anything other than black and white is copied unchanged.
    if (source.ImageFormat() != ifBlackWhite) {
        dest.Assign(source);
        EndProgress();
        return;
    }
    const int sw = source.Width(), sh = source.Height();
    // A Width or Height of 0 keeps the source's size.
    const int dw = Width != 0 ? Width : sw, dh = Height != 0 ? Height : sh;
    dest.NewImage(dw, dh, ifGray256, nullptr, Dpi(source.GetXDotsPerInch()), Dpi(source.GetYDotsPerInch()));
    // Each map has one extra entry, so destination column j spans source columns xmap[j] up to
    // xmap[j+1], and row i spans ymap[i] to ymap[i+1]. With sw 8 and dw 4, xmap is 0, 2, 4, 6, 7.
    // Columns stop before their end while rows include theirs.
    std::vector<int> xmap(std::size_t(dw) + 1), ymap(std::size_t(dh) + 1);
    const double xf = double(sw) / dw, yf = double(sh) / dh;
    for (int j = 0; j < dw; ++j)
        xmap[std::size_t(j)] = SafeTrunc(j * xf);
    xmap[std::size_t(dw)] = sw - 1;
    for (int i = 0; i < dh; ++i)
        ymap[std::size_t(i)] = SafeTrunc(i * yf);
    ymap[std::size_t(dh)] = sh - 1;
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(sh));
    for (int y = 0; y < sh; ++y)
        rows[std::size_t(y)] = source.GetScanLine(y);
    for (int i = 0; i < dh; ++i) {
        std::uint8_t* out = dest.GetScanLine(i);
        const int y0 = ymap[std::size_t(i)], y1 = ymap[std::size_t(i) + 1];
        for (int j = 0; j < dw; ++j) {
            const int x0 = xmap[std::size_t(j)], x1 = xmap[std::size_t(j) + 1];
            int n = 0, black = 0;
            for (int y = y0; y <= y1; ++y) {
                const std::uint8_t* row = rows[std::size_t(y)];
                for (int x = x0; x < x1; ++x) {
                    ++n;
                    // A clear bit is counted as black.
                    if (((row[x >> 3] >> (7 - (x & 7))) & 1) == 0)
                        ++black;
                }
            }
            // A cell that is almost all black (fewer than an eighth white) turns fully black, and
            // one with fewer than an eighth black turns fully white. Otherwise the grey is the
            // white share: 16 pixels with 6 black give 10 * 255 / 16 = 159. When enlarging, x0 can
            // equal x1, so n and black are both 0 and the cell turns white with no division.
            int gray;
            if (black == 0)
                gray = 255;
            else if (black == n)
                gray = 0;
            else if (n - black < n / 8)
                gray = 0;
            else if (black < n / 8)
                gray = 255;
            else
                gray = (n - black) * 255 / n;
            out[j] = std::uint8_t(gray);
        }
        Progress(i, 0, dh - 1);
    }
    EndProgress();
}

// ---- convolution ----

void TConvolutionTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (&source == &dest)
        return ApplyThroughCopy(dest);
    Convolve(source, dest);
}

void TConvolutionTransform::Convolve(const TDibGraphic& source, TDibGraphic& dest) {
    BeginProgress();
    const int w = source.Width(), h = source.Height();
    // An image under 3 pixels in either dimension has no interior pixel for the 3x3 window, so it
    // is copied unchanged.
    if (w < 3 || h < 3) {
        dest.Assign(source);
        EndProgress();
        return;
    }
    NewImageAs(source, dest, ifTrueColor);
    // This guards the division below and leaves the member changed.
    if (Divisor == 0)
        Divisor = 1;
    // The source as colours, once.
    std::vector<TRgb> rgb(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb[std::size_t(y) * std::size_t(w) + std::size_t(x)] = source.GetRGB(x, y);
    auto at = [&](int x, int y) { return rgb[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
    // Border rows and columns are copied as they are, since the window would reach outside the
    // image.
    for (int x = 0; x < w; ++x) {
        dest.SetRGB(x, 0, at(x, 0));
        dest.SetRGB(x, h - 1, at(x, h - 1));
    }
    for (int y = 0; y < h; ++y) {
        dest.SetRGB(0, y, at(0, y));
        dest.SetRGB(w - 1, y, at(w - 1, y));
    }
    for (int y = 1; y <= h - 2; ++y) {
        std::uint8_t* out = dest.GetScanLine(y);
        for (int x = 1; x <= w - 2; ++x) {
            int sum[3] = {0, 0, 0};
            int k = 0;
            // The kernel is read row by row from the top-left, so Kernel[4] is the centre pixel.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx, ++k) {
                    const TRgb p = at(x + dx, y + dy);
                    sum[0] += Kernel[std::size_t(k)] * RgbRed(p);
                    sum[1] += Kernel[std::size_t(k)] * RgbGreen(p);
                    sum[2] += Kernel[std::size_t(k)] * RgbBlue(p);
                }
            std::uint8_t c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = sum[i] < 0 ? 0 : std::uint8_t(std::clamp(sum[i] / Divisor, 0, 255));
            SetPixelBc24(out, x, MakeRgb(c[0], c[1], c[2]));
        }
        Progress(y, 1, h - 2);
    }
    EndProgress();
}

// The neighbours sum to -12; the centre and divisor are set in ApplyOnDest from Strength.
TSharpenTransform::TSharpenTransform() {
    Kernel = {-1, -2, -1, -2, 0, -2, -1, -2, -1};
}

void TSharpenTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (&source == &dest)
        return ApplyThroughCopy(dest);
    // Strength 100 gives a = 0 and Strength 0 gives a = 25. The divisor a + 3 equals the kernel's
    // total (-12 + a + 15), so flat areas keep their colour, and a smaller a sharpens harder:
    // centre 15 with divisor 3 at full strength.
    const int a = int(Round((100.0 - Strength) / 4.0));
    Kernel[4] = std::int8_t(a + 15);
    Divisor = std::int8_t(a + 3);
    Convolve(source, dest);
}

// The neighbours sum to 12; the centre and divisor come from Strength in ApplyOnDest.
TSmoothTransform::TSmoothTransform() {
    Kernel = {1, 2, 1, 2, 0, 2, 1, 2, 1};
}

void TSmoothTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (&source == &dest)
        return ApplyThroughCopy(dest);
    // The divisor a + 27 equals the kernel's total (12 + a + 15), so flat areas keep their colour.
    // Full strength uses centre 15 with divisor 27, and Strength 0 uses centre 40 with divisor 52.
    const int a = int(Round((100.0 - Strength) / 4.0));
    Kernel[4] = std::int8_t(a + 15);
    Divisor = std::int8_t(a + 27);
    Convolve(source, dest);
}

TEdgeTransform::TEdgeTransform() {
    // The weights sum to 0, so flat areas become black and only changes show.
    Kernel = {1, 1, 1, 1, -8, 1, 1, 1, 1};
    Divisor = 1;
}

TEmbossTransform::TEmbossTransform() {
    // The weights sum to 1, so flat areas keep their colour.
    Kernel = {-1, -1, 0, -1, 1, 1, 0, 1, 1};
    Divisor = 1;
}

// ---- negative ----

void TNegativeTransform::Apply(TDibGraphic& graphic) {
    // An empty graphic is left as it is, with no progress events.
    if (graphic.IsEmpty())
        return;
    BeginProgress();
    const int w = graphic.Width(), h = graphic.Height();
    const std::size_t bytes = std::size_t(graphic.RowBytes());
    switch (graphic.ImageFormat()) {
    case ifBlackWhite:
    case ifGray16:
    case ifGray256:
        // Inverting every bit turns index n into its complement, 1 - n, 15 - n or 255 - n.
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = graphic.GetScanLine(y);
            for (std::size_t i = 0; i < bytes; ++i)
                row[i] = std::uint8_t(~row[i]);
            Progress(y, 0, h - 1);
        }
        break;
    case ifColor16:
    case ifColor256:
        ApplyToPaletteDib(graphic);
        break;
    case ifTrueColor:
        // Only the w*3 pixel bytes are inverted; any row padding keeps its value.
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = graphic.GetScanLine(y);
            for (int x = 0; x < w * 3; ++x)
                row[x] = std::uint8_t(255 - row[x]);
            Progress(y, 0, h - 1);
        }
        break;
    }
    EndProgress();
}

// A palette image keeps every pixel's index; its palette is inverted instead.
void TNegativeTransform::ApplyToPaletteDib(TDibGraphic& graphic) {
    const int w = graphic.Width(), h = graphic.Height();
    const std::size_t bytes = std::size_t(graphic.RowBytes());
    // The pixel bytes, padding included, are saved because NewImage replaces the bits.
    const std::vector<std::uint8_t> pixels(graphic.Bits(), graphic.Bits() + bytes * std::size_t(h));
    TMaxLogPalette palette = *graphic.GetPalettePtr();
    for (int i = 0; i < palette.palNumEntries; ++i) {
        TPaletteEntry& e = palette.palPalEntry[std::size_t(i)];
        e.peRed = std::uint8_t(255 - e.peRed);
        e.peGreen = std::uint8_t(255 - e.peGreen);
        e.peBlue = std::uint8_t(255 - e.peBlue);
    }
    // The old header is kept so its pixels-per-metre values can be put back after NewImage, which
    // takes only whole dots per inch.
    const BITMAPINFOHEADER old = graphic.GetBitmapInfoHeader();
    graphic.NewImage(w, h, graphic.ImageFormat(), &palette, Dpi(graphic.GetXDotsPerInch()),
                     Dpi(graphic.GetYDotsPerInch()));
    std::memcpy(graphic.Bits(), pixels.data(), pixels.size());
    // The resolution exactly as it was, none included.
    graphic.FInfo.bmiHeader.biXPelsPerMeter = old.biXPelsPerMeter;
    graphic.FInfo.bmiHeader.biYPelsPerMeter = old.biYPelsPerMeter;
}

void TNegativeTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    // The graphic is copied into dest, which is then changed in place.
    dest.Assign(source);
    Apply(dest);
}

// ---- hue, saturation, lightness ----

void RGBToHSL(TRgb rgb, float& h, float& s, float& l) {
    // Lightness is (max + min) / 510, in 0..1. A grey (max equals min) keeps hue -1 and saturation
    // 0. Hue is worked out in sixths and then divided by 6: pure red gives 5 + 1 = 6, so a hue of
    // 1, and pure green gives 1 + 1 = 2, so 1/3.
    const int r = RgbRed(rgb), g = RgbGreen(rgb), b = RgbBlue(rgb);
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    h = -1;
    s = 0;
    l = float(mx + mn) / 510.0f;
    if (mx == mn)
        return;
    const float M = float(mx) / 255.0f, m = float(mn) / 255.0f, d = M - m;
    s = l <= 0.5f ? d / (M + m) : d / (2.0f - M - m);
    const float rr = (M - float(r) / 255.0f) / d, gg = (M - float(g) / 255.0f) / d,
                bb = (M - float(b) / 255.0f) / d;
    if (r == mx)
        h = g == mn ? 5.0f + bb : 1.0f - gg;
    else if (g == mx)
        h = b == mn ? 1.0f + rr : 3.0f - bb;
    else
        h = r == mn ? 3.0f + gg : 5.0f - rr;
    h /= 6.0f;
}

void HSLToRGB(float h, float s, float l, TRgb& rgb) {
    // v is the largest channel and m = 2l - v the smallest. The sextant decides which channel
    // takes each, and f moves the middle channel between them.
    const float v = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    if (s == 0.0f || h == -1.0f) {
        // The grey is rounded to the nearest byte.
        const auto c = std::uint8_t(std::clamp(SafeTrunc(l * 255.0f + 0.5f), 0, 255));
        rgb = MakeRgb(c, c, c);
        return;
    }
    const float hh = 6.0f * h;
    // Sextants 0 and 6 (a hue of exactly 1, as pure red gives) both fall to the default case, red
    // being the largest channel.
    const int sextant = SafeTrunc(hh);
    const float f = hh - float(sextant), m = 2.0f * l - v;
    const float mid1 = m + (v - m) * f, mid2 = v - (v - m) * f;
    float r, g, b;
    switch (sextant) {
    case 1:
        r = mid2, g = v, b = m;
        break;
    case 2:
        r = m, g = v, b = mid1;
        break;
    case 3:
        r = m, g = mid2, b = v;
        break;
    case 4:
        r = mid1, g = m, b = v;
        break;
    case 5:
        r = v, g = m, b = mid2;
        break;
    default:
        r = v, g = mid1, b = m;
        break;
    }
    rgb = MakeRgb(ToByte(r * 255.0), ToByte(g * 255.0), ToByte(b * 255.0));
}

namespace {

// Changes the lightness of every pixel in place, keeping hue and saturation.
template <class F>
void ChangeLightness(TDibGraphic& graphic, F newLightness, const std::function<void(int)>& row) {
    for (int y = 0; y < graphic.Height(); ++y) {
        for (int x = 0; x < graphic.Width(); ++x) {
            float h, s, l;
            RGBToHSL(graphic.GetRGB(x, y), h, s, l);
            TRgb rgb;
            HSLToRGB(h, s, std::clamp(newLightness(l), 0.0f, 1.0f), rgb);
            graphic.SetRGB(x, y, rgb);
        }
        row(y);
    }
}

} // namespace

// ---- contrast and brightness ----

void TContrastTransform::SetFactor(int value) {
    Factor = std::clamp(value, 0, 100);
}

void TContrastTransform::Apply(TDibGraphic& graphic) {
    BeginProgress();
    // k runs from -20 to 20, with negative values when Increase is false.
    const float k = (Increase ? 1.0f : -1.0f) * float(Factor) / 5.0f;
    ChangeLightness(
        graphic,
        [k](float l) {
            // The curve (sin((l - 0.5) pi) + 1) / 2 is 0, 0.5 and 1 at lightness 0, 0.5 and 1, and
            // is steeper in the middle; lightness moves k/2 of the way toward it. At l = 0.25 the
            // curve is 0.146, so Factor 10 (k = 2) gives exactly 0.146. Factor 100 overshoots to
            // -0.79, which is clamped to 0.
            return l + ((std::sin((l - 0.5f) * std::numbers::pi_v<float>) + 1.0f) * 0.5f - l) * k * 0.5f;
        },
        [&](int y) { Progress(y, 0, graphic.Height() - 1); });
    EndProgress();
}

void TContrastTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    dest.Assign(source);
    Apply(dest);
}

void TBrightnessTransform::SetPercent(double value) {
    Percent = std::clamp(value, -100.0, 100.0);
}

void TBrightnessTransform::Apply(TDibGraphic& graphic) {
    BeginProgress();
    // Percent 50 adds 0.5, lifting a lightness of 0.3 to 0.8.
    const float add = float(Percent / 100.0);
    ChangeLightness(
        graphic, [add](float l) { return l + add; }, [&](int y) { Progress(y, 0, graphic.Height() - 1); });
    EndProgress();
}

void TBrightnessTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    dest.Assign(source);
    Apply(dest);
}

// ---- gamma ----

void TGammaTransform::SetGamma(double value) {
    Gamma = std::clamp(value, 0.1, 7.0);
}

void TGammaTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (&source == &dest)
        return ApplyThroughCopy(dest);
    BeginProgress();
    std::uint8_t table[256];
    // Each channel value is looked up in a table built once. With gamma 2, 64 maps to sqrt(0.251)
    // * 255 = 127.8, which rounds to 128.
    table[0] = 0;
    for (int i = 1; i < 256; ++i)
        table[i] = ToByte(std::pow(i / 255.0, 1.0 / Gamma) * 255.0);
    // The result is always true colour, whatever the source's format.
    NewImageAs(source, dest, ifTrueColor);
    const int w = source.Width(), h = source.Height();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = dest.GetScanLine(y);
        for (int x = 0; x < w; ++x) {
            const TRgb p = source.GetRGB(x, y);
            SetPixelBc24(out, x, MakeRgb(table[RgbRed(p)], table[RgbGreen(p)], table[RgbBlue(p)]));
        }
        Progress(y, 0, h - 1);
    }
    EndProgress();
}

// ---- grey ----

void TConvertToGrayTransform::SetRedFactor(double value) {
    RedFactor = std::clamp(value, 0.0, 1.0);
}
void TConvertToGrayTransform::SetGreenFactor(double value) {
    GreenFactor = std::clamp(value, 0.0, 1.0);
}
void TConvertToGrayTransform::SetBlueFactor(double value) {
    BlueFactor = std::clamp(value, 0.0, 1.0);
}

void TConvertToGrayTransform::SetGrayFormat(TImageFormat format) {
    // Only the two grey formats are accepted.
    if (format != ifGray16 && format != ifGray256)
        throw EImagingError("Not a gray scale image format");
    GrayFormat = format;
}

void TConvertToGrayTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    if (&source == &dest)
        return ApplyThroughCopy(dest);
    BeginProgress();
    NewImageAs(source, dest, GrayFormat);
    // Factors are taken in thousandths and the sum is divided by 1000. With 0.299 for red, pure
    // red gives 299 * 255 / 1000 = 76. Factors that add up to more than 1 can go past 255, which
    // the clamp catches.
    const std::int64_t fr = Round(1000 * RedFactor), fg = Round(1000 * GreenFactor),
                       fb = Round(1000 * BlueFactor);
    const int w = source.Width(), h = source.Height();
    const bool direct = dest.ImageFormat() == ifGray256;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = dest.GetScanLine(y);
        for (int x = 0; x < w; ++x) {
            const TRgb p = source.GetRGB(x, y);
            const auto gray = std::uint8_t(std::clamp<std::int64_t>(
                (fr * RgbRed(p) + fg * RgbGreen(p) + fb * RgbBlue(p)) / 1000, 0, 255));
            if (direct)
                out[x] = gray; // the standard grey palette's entry n is grey n
            else
                dest.SetRGB(x, y, MakeRgb(gray, gray, gray));
        }
        Progress(y, 0, h - 1);
    }
    EndProgress();
}

} // namespace kx
