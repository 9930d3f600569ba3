/*
 * Builds a palette for an image. Every pixel, read as RGB row by row, is counted in a 32768-entry
 * histogram keyed by its 15-bit colour. The colours seen more often than a threshold become
 * candidates. When there are more candidates than palette entries, a greedy pass picks them one at
 * a time. ReadRgbRow and the 15-bit conversions are the pieces GetOptimizedPalette builds on.
 */
#include "imaging/Quantizer.h"

#include <algorithm>
#include <vector>

namespace kx {

// Keeps the top five bits of each channel. For example, (200, 100, 50) gives 25 | 12 << 5 | 6 <<
// 10 = 6553.
std::uint16_t Rgb24ToRgb15(TRgb rgb) {
    return std::uint16_t((RgbRed(rgb) >> 3) | (RgbGreen(rgb) >> 3) << 5 | (RgbBlue(rgb) >> 3) << 10);
}

// The three low bits of each channel come back as zero, so 255 returns as 248 and white becomes
// (248, 248, 248).
TRgb Rgb15ToRgb24(std::uint16_t index) {
    return MakeRgb(std::uint8_t((index & 0x1F) << 3), std::uint8_t(((index >> 5) & 0x1F) << 3),
                   std::uint8_t(((index >> 10) & 0x1F) << 3));
}

void ReadRgbRow(const TDibGraphic& graphic, int y, TRgb* out) {
    const std::uint8_t* row = graphic.GetScanLine(y);
    const int w = graphic.Width();
    const TGetPixelFunc get = CGetPixelArray[graphic.ImageFormat()];
    if (graphic.ImageFormat() == ifTrueColor) {
        for (int x = 0; x < w; ++x)
            out[x] = GetPixelBc24(row, x);
        return;
    }
    // Formats other than true colour are looked up through the palette, so the graphic must have
    // one; the pixel value is masked to a byte before indexing.
    const TMaxLogPalette& p = *graphic.GetPalettePtr();
    for (int x = 0; x < w; ++x) {
        const TPaletteEntry& e = p.palPalEntry[get(row, x) & 0xFF];
        out[x] = MakeRgb(e.peRed, e.peGreen, e.peBlue);
    }
}

namespace {

// Squared RGB distance. It is at most 3 × 255² = 195075, so it fits an int.
int Distance(TRgb a, TRgb b) {
    const int dr = RgbRed(a) - RgbRed(b), dg = RgbGreen(a) - RgbGreen(b), db = RgbBlue(a) - RgbBlue(b);
    return dr * dr + dg * dg + db * db;
}

// More distinct colours raise the count a colour needs to become a candidate; for example, 3000
// distinct colours give 10.
int ThresholdFor(int distinct) {
    if (distinct < 1250)
        return 2;
    if (distinct < 2500)
        return 5;
    if (distinct < 5000)
        return 10;
    if (distinct < 10000)
        return 15;
    return 20;
}

} // namespace

void GetOptimizedPalette(const TDibGraphic& graphic, TMaxLogPalette& palette, int colors,
                         const TImagingProgressEvent& onProgress, std::uint8_t& lastPercent) {
    colors = std::clamp(colors, 0, 256);
    std::vector<std::uint16_t> histogram(32768, 0);
    int distinct = 0;
    std::vector<TRgb> row(std::size_t(std::max(graphic.Width(), 0)));
    for (int y = 0; y < graphic.Height(); ++y) {
        ReadRgbRow(graphic, y, row.data());
        for (const TRgb c : row) {
            std::uint16_t& n = histogram[Rgb24ToRgb15(c)];
            // A count stops at 65535 instead of wrapping to 0, which would make the colour count
            // as distinct a second time.
            if (n < 65535 && ++n == 1)
                ++distinct;
        }
    }
    // Colours seen more often than the threshold. When none is, the threshold comes down until
    // some are, so that an image of rare colours still gets its own colours and not all black.
    static constexpr int Lower[] = {20, 15, 10, 5, 2, 0};
    std::vector<TRgb> candidates;
    int threshold = ThresholdFor(distinct);
    for (;;) {
        for (int i = 0; i < 32768; ++i)
            if (histogram[std::size_t(i)] > threshold)
                candidates.push_back(Rgb15ToRgb24(std::uint16_t(i)));
        if (!candidates.empty() || threshold == 0)
            break;
        // Steps down to the next lower value, for example from 10 to 5, then 2, then 0. At 0 every
        // colour present qualifies, and an image without pixels ends there with no candidates.
        threshold = *std::find_if(std::begin(Lower), std::end(Lower), [&](int t) { return t < threshold; });
    }

    // With no more candidates than entries, or colors 0, the candidates are taken as they are, in
    // order of 15-bit index.
    if (int(candidates.size()) > colors && colors > 0) {
        constexpr std::int64_t Far = std::int64_t(1) << 30;
        const std::size_t count = candidates.size();
        // Each remaining candidate's closeness to the chosen ones: the sum of 2^30 div distance,
        // or exactly 2^30 once it equals a chosen colour.
        std::vector<std::int64_t> score(count, 0);
        std::vector<bool> fixed(count, false);
        for (int k = 0; k < colors; ++k) {
            lastPercent = DoProgress(nullptr, onProgress, k, 0, colors, lastPercent);
            std::size_t pick = std::size_t(k);
            if (k == 0) {
                // The first pick is the candidate nearest white; on a tie, the earliest in
                // candidate order wins.
                int best = Distance(candidates[0], CWhiteRgb);
                for (std::size_t i = 1; i < count; ++i) {
                    const int d = Distance(candidates[i], CWhiteRgb);
                    if (d < best) {
                        best = d;
                        pick = i;
                    }
                }
            } else {
                // The lowest score is the candidate least close to everything chosen so far. A
                // candidate at distance 64 from one chosen colour scores 2^24, one at 65536 only
                // 16384. Scores that have reached 2^30 are never picked here, and if all have, the
                // candidate already at k is taken.
                std::int64_t best = Far;
                for (std::size_t i = std::size_t(k); i < count; ++i)
                    if (score[i] < best) {
                        best = score[i];
                        pick = i;
                    }
            }
            // Move the chosen one to the front, the others keeping their order.
            std::rotate(candidates.begin() + k, candidates.begin() + std::ptrdiff_t(pick),
                        candidates.begin() + std::ptrdiff_t(pick) + 1);
            std::rotate(score.begin() + k, score.begin() + std::ptrdiff_t(pick),
                        score.begin() + std::ptrdiff_t(pick) + 1);
            {
                const bool f = fixed[pick];
                // The flag follows its candidate to position k, just as the two rotations moved
                // its colour and score.
                fixed.erase(fixed.begin() + std::ptrdiff_t(pick));
                fixed.insert(fixed.begin() + k, f);
            }
            const TRgb chosen = candidates[std::size_t(k)];
            // Only candidates after k are scored; the chosen ones keep their positions.
            for (std::size_t i = std::size_t(k) + 1; i < count; ++i) {
                if (fixed[i])
                    continue;
                const int d = Distance(candidates[i], chosen);
                if (d == 0) {
                    score[i] = Far;
                    fixed[i] = true;
                } else {
                    score[i] += Far / d;
                }
            }
        }
    }

    // Clearing first leaves every entry past the last candidate black. The entry count is colors
    // even when fewer colours were found.
    palette = TMaxLogPalette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = std::uint16_t(colors);
    for (int i = 0; i < colors && i < int(candidates.size()); ++i) {
        const TRgb c = candidates[std::size_t(i)];
        palette.palPalEntry[std::size_t(i)] = {RgbRed(c), RgbGreen(c), RgbBlue(c), 0};
    }
}

} // namespace kx
