/*
 * Converts an image to the transform's ImageFormat. ApplyOnDest settles the target palette (chosen
 * from the image by the quantizer, the caller's, or the standard one), makes a blank destination
 * with the source's size and resolution, and fills it either by Floyd-Steinberg diffusion through
 * a nearest-colour converter or by letting the canvas copy the pixels across. Palette persists
 * between calls, and progress runs on one scale across quantizing and diffusing.
 */
#include "imaging/FormatConversion.h"

#include "imaging/Quantizer.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>

namespace kx {

void TImageFormatTransform::Apply(TDibGraphic& graphic) {
    if (graphic.ImageFormat() != ImageFormat)
        ApplyThroughCopy(graphic);
}

void TImageFormatTransform::QuantizeProgress(std::uint8_t percent) {
    FLastPercent = DoProgress(this, OnProgress, percent, 0, Dither ? 200 : 99, FLastPercent);
}

void TImageFormatTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
    // Converting in place goes through a copy, since the destination's NewImage would discard the
    // source's pixels.
    if (&source == &dest)
        return ApplyThroughCopy(dest);
    BeginProgress();
    const TMaxLogPalette* palette = nullptr;
    if (ImageFormat == ifColor16 || ImageFormat == ifColor256) {
        const int colors = ImageFormat == ifColor16 ? 16 : 256;
        if (OptimizePalette) {
            std::uint8_t quantizerPercent = NoPercent;
            GetOptimizedPalette(
                source, Palette, colors,
                [this](const void*, std::uint8_t percent) { QuantizeProgress(percent); }, quantizerPercent);
        } else if (Palette.palNumEntries == 0) {
            Palette = *StandardPalette(ImageFormat);
        }
        palette = &Palette;
    }
    // NewImage takes 16-bit resolutions, so larger values are held at 65535; a source without a
    // resolution passes 0, which makes NewImage take the screen's.
    auto dpi = [](int v) { return std::uint16_t(std::clamp(v, 0, 65535)); };
    dest.NewImage(source.Width(), source.Height(), ImageFormat, palette, dpi(source.GetXDotsPerInch()),
                  dpi(source.GetYDotsPerInch()));
    if (Dither && ImageFormat != ifTrueColor) {
        Diffuse(source, dest);
    } else {
        // Without diffusion the canvas draws the source one to one, and paletted targets then keep
        // the nearest palette entry of each pixel.
        TCanvas& canvas = dest.Canvas();
        canvas.SetStretchBltMode(COLORONCOLOR);
        StretchDIBits(canvas, 0, 0, source.Width(), source.Height(), 0, 0, source.Width(), source.Height(),
                      source.Bits(), source.GetBitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
        canvas.Release();
    }
    EndProgress();
}

// Floyd-Steinberg error diffusion: the error of each pixel goes 7/16 to the right, 3/16, 5/16
// and 1/16 to the row below; the first and last pixel of a row keep theirs. The errors carried
// to the next row are signed, so that darkening errors count as much as lightening ones.
void TImageFormatTransform::Diffuse(const TDibGraphic& source, TDibGraphic& dest) {
    const int w = source.Width(), h = source.Height();
    const std::size_t n = std::size_t(w);
    // value holds the current row, already carrying the error passed down from the row above and
    // the right-hand shares from within the row; error collects what goes to the next row.
    std::vector<int> value[3], error[3];
    for (int c = 0; c < 3; ++c) {
        value[c].assign(n, 0);
        error[c].assign(n, 0);
    }
    std::vector<TRgb> row(n);
    TRgbToPaletteConverter nearest(dest.GetPalettePtr());
    const TMaxLogPalette& palette = *dest.GetPalettePtr();
    const TSetPixelFunc set = CSetPixelArray[dest.ImageFormat()];
    // Stores the nearest palette colour of value x; gives the colour stored.
    auto put = [&](std::uint8_t* out, int x) {
        const TRgb c = MakeRgb(std::uint8_t(value[0][std::size_t(x)]), std::uint8_t(value[1][std::size_t(x)]),
                               std::uint8_t(value[2][std::size_t(x)]));
        const int index = nearest.GetIndex(c);
        set(out, x, std::uint32_t(index));
        return palette.palPalEntry[std::size_t(index)];
    };
    for (int y = 0; y < h; ++y) {
        ReadRgbRow(source, y, row.data());
        for (std::size_t x = 0; x < n; ++x) {
            const TRgb p = row[x];
            const int ch[3] = {RgbRed(p), RgbGreen(p), RgbBlue(p)};
            for (int c = 0; c < 3; ++c) {
                // Taking the carried error resets it, so the slot can collect for the following
                // row.
                value[c][x] = std::clamp(error[c][x] + ch[c], 0, 255);
                error[c][x] = 0;
            }
        }
        std::uint8_t* out = dest.GetScanLine(y);
        put(out, 0);
        for (int x = 1; x <= w - 2; ++x) {
            const TPaletteEntry& stored = put(out, x);
            const int s[3] = {stored.peRed, stored.peGreen, stored.peBlue};
            const std::size_t i = std::size_t(x);
            for (int c = 0; c < 3; ++c) {
                // Integer division truncates toward zero: e = 32 gives 14, 6, 10 and 2, all of it,
                // while e = -5 gives -2, 0, -1 and 0, so small errors partly vanish.
                const int e = value[c][i] - s[c];
                value[c][i + 1] = std::clamp(value[c][i + 1] + 7 * e / 16, 0, 255);
                error[c][i - 1] += 3 * e / 16;
                error[c][i] += 5 * e / 16;
                error[c][i + 1] += e / 16;
            }
        }
        if (w > 1)
            put(out, w - 1);
        // After the quantizer the rows fill the second half of the scale.
        if (OptimizePalette)
            Progress(h - 1 + y, 0, 2 * (h - 1));
        else
            Progress(y, 0, h - 1);
    }
}

} // namespace kx
