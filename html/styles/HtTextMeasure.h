// How the HTML layout measures text: the one outside facility that line breaking, the width passes
// and text drawing need. Every width of a run of text is asked here, in the run's font. The default
// measures on the canvas itself (unhinted, at the canvas's resolution); an owner of a document may
// put another measure in, e.g. a test with a font of fixed advances.
#pragma once

namespace kx {

class TCanvas;
class TMyFont;

class ThtTextMeasure {
public:
    virtual ~ThtTextMeasure() = default;

    // Width of the first n units of p in the font (its letter spacing included).
    virtual int TextWidth(TCanvas& canvas, const TMyFont& font, const char16_t* p, int n);
    // How many of the first max units of p fit into width pixels in the font; extent gets their
    // width. Widths of growing prefixes never shrink, so the largest count that fits is searched.
    virtual int FitText(TCanvas& canvas, const TMyFont& font, const char16_t* p, int max, int width,
                        int& extent);
    // The widest character of the font (0 when unknown): a line of n characters fits wherever n
    // of these would.
    virtual int MaxCharWidth(const TMyFont& font);

    // The measure of every document that was given none: the canvas's own.
    static ThtTextMeasure& CanvasMeasure();

protected:
    // Makes the font the canvas font unless the canvas already measures with the same face, size,
    // style and letter spacing (realising a font on the canvas is not free).
    static void SelectFont(TCanvas& canvas, const TMyFont& font);
    // The largest count in lo - 1 .. hi whose prefix fits (lo - 1 is taken to fit).
    int SearchFit(TCanvas& canvas, const TMyFont& font, const char16_t* p, int lo, int hi, int width,
                  int& extent);
};

} // namespace kx
