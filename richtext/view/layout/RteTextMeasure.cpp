/*
 * The default measure passes each call straight to the canvas, converting the UTF-32 text to a
 * QString for TextWidth; CanvasMeasure hands every caller one function-local static instance.
 */
#include "richtext/view/layout/RteTextMeasure.h"

#include "platform/graphics/Canvas.h"

#include <QString>

namespace kx {

bool TRteTextMeasure::GetCharWidth(TCanvas& canvas, char32_t first, char32_t last, int* widths) {
    return canvas.GetCharWidth(first, last, widths);
}

bool TRteTextMeasure::GetTextMetrics(TCanvas& canvas, TEXTMETRIC& metrics) {
    return canvas.GetTextMetrics(metrics);
}

int TRteTextMeasure::TextWidth(TCanvas& canvas, std::u32string_view text) {
    return canvas.TextWidth(QString::fromUcs4(text.data(), qsizetype(text.size())));
}

TRteTextMeasure& TRteTextMeasure::CanvasMeasure() {
    static TRteTextMeasure measure;
    return measure;
}

} // namespace kx
