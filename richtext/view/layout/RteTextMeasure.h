// How the paint layer measures text: the one outside facility that layout needs. Everything the
// layout knows of a font (the advance of each code point, its height and base line, the width of a
// number text) is asked here, of the canvas font as the paint layer has set it. The default
// measures on the canvas itself, unhinted at the canvas's resolution; an owner may put another
// measure in, e.g. a test with a font of fixed advances.
#pragma once

#include <string_view>

namespace kx {

class TCanvas;
struct TEXTMETRIC;

class TRteTextMeasure {
public:
    virtual ~TRteTextMeasure() = default;

    // Advance widths, in the canvas's logical units, of the code points first..last in the canvas
    // font, into widths (last - first + 1 entries); false when the font cannot be measured.
    virtual bool GetCharWidth(TCanvas& canvas, char32_t first, char32_t last, int* widths);
    // Height, ascent, descent and leading of the canvas font; false when it cannot be measured.
    virtual bool GetTextMetrics(TCanvas& canvas, TEXTMETRIC& metrics);
    // Advance width of a text in the canvas font.
    virtual int TextWidth(TCanvas& canvas, std::u32string_view text);

    // The measure of every engine that was given none: the canvas's own.
    static TRteTextMeasure& CanvasMeasure();
};

} // namespace kx
