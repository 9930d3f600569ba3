#include "html/styles/HtTextMeasure.h"

#include "html/styles/StyleValues.h"
#include "html/text/HtmlUtil.h"
#include "platform/graphics/Canvas.h"

#include <QFontMetricsF>
#include <QString>
#include <algorithm>

namespace kx {

void ThtTextMeasure::SelectFont(TCanvas& canvas, const TMyFont& font) {
    const TFont& c = canvas.Font;
    if (c.Name() == font.Name() && c.Height() == font.Height() && c.Style() == font.Style() &&
        c.Charset() == font.Charset() && c.Pitch() == font.Pitch() &&
        c.PixelsPerInch() == font.PixelsPerInch() && canvas.GetTextCharacterExtra() == font.CharExtra)
        return;
    font.AssignToCanvas(canvas);
}

int ThtTextMeasure::TextWidth(TCanvas& canvas, const TMyFont& font, const char16_t* p, int n) {
    if (n <= 0)
        return 0;
    SelectFont(canvas, font);
    return canvas.TextWidth(QString::fromUtf16(p, n));
}

int ThtTextMeasure::FitText(TCanvas& canvas, const TMyFont& font, const char16_t* p, int max, int width,
                            int& extent) {
    extent = 0;
    if (width <= 0 || max <= 0)
        return 0;
    return SearchFit(canvas, font, p, 1, max, width, extent);
}

int ThtTextMeasure::MaxCharWidth(const TMyFont& font) {
    return font.tmMaxCharWidth > 0 ? font.tmMaxCharWidth + std::max(0, font.CharExtra) : 0;
}

int ThtTextMeasure::SearchFit(TCanvas& canvas, const TMyFont& font, const char16_t* p, int lo, int hi,
                              int width, int& extent) {
    return LargestFittingCount(lo, hi, width, extent, [&](int n) { return TextWidth(canvas, font, p, n); });
}

namespace {

// The canvas's own measure. Fitting starts from an estimate summed from the characters' advances
// and then checks it against the width of the whole prefix, which is what counts (the canvas
// rounds the width of a run once, not per character): a long run costs a few measurements, not
// a halving search over the run.
class TCanvasMeasure : public ThtTextMeasure {
public:
    int FitText(TCanvas& canvas, const TMyFont& font, const char16_t* p, int max, int width,
                int& extent) override {
        extent = 0;
        if (width <= 0 || max <= 0)
            return 0;
        SelectFont(canvas, font);
        const QFontMetricsF m(canvas.CurrentQFont());
        const double extra = canvas.GetTextCharacterExtra();
        double sum = 0;
        int guess = 0;
        while (guess < max) {
            const double a = m.horizontalAdvance(QChar(p[guess])) + extra;
            if (sum + a > width + 0.5)
                break;
            sum += a;
            ++guess;
        }
        constexpr int steps = 4;
        int n = std::clamp(guess, 1, max);
        int w = TextWidth(canvas, font, p, n);
        if (w <= width) {
            // Grow while the next prefix still fits; far off, search the rest.
            extent = w;
            for (int k = n + 1; k <= max; ++k) {
                if (k > n + steps)
                    return SearchFit(canvas, font, p, k - 1, max, width, extent);
                w = TextWidth(canvas, font, p, k);
                if (w > width)
                    return k - 1;
                extent = w;
            }
            return max;
        }
        // Shrink a little; a poor estimate (a symbol font, shaping) falls back to the search.
        for (int k = n - 1; k >= 1; --k) {
            if (k < n - steps)
                return SearchFit(canvas, font, p, 1, k + 1, width, extent);
            w = TextWidth(canvas, font, p, k);
            if (w <= width) {
                extent = w;
                return k;
            }
        }
        return 0;
    }
};

} // namespace

ThtTextMeasure& ThtTextMeasure::CanvasMeasure() {
    static TCanvasMeasure measure;
    return measure;
}

} // namespace kx
