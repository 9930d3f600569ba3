// Conversion of style values into what the layout uses: lengths in pixels, the margin, padding and
// border arrays of blocks, table cells and inline objects, alignments, url() references, and the font
// class that carries the realised font's metrics.
#pragma once

#include "html/styles/StyleProps.h"
#include "platform/graphics/GraphicsObjects.h"

#include <string>

namespace kx {

class TCanvas;

// A font with the metrics of the realised face (pixels), the colour behind its text and the extra
// space between characters.
class TMyFont : public TFont {
public:
    TMyFont() = default;
    TMyFont(const TMyFont& other) = default;
    TMyFont& operator=(const TMyFont& other) = default;
    void Assign(const TMyFont& source) { *this = source; }
    void Assign(const TFont& source) { TFont::operator=(source); }
    // Sets the canvas font to this font and the canvas's inter-character spacing to CharExtra.
    void AssignToCanvas(TCanvas& canvas) const;

    TColor bgColor = 0;
    int tmHeight = 0;
    int tmDescent = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmCharset = 0;
    int CharExtra = 0;
};

// Font sizes of FONT SIZE=1..7 (index 1..7), in points, for a base size.
struct TFontSizeTables {
    double FontSizePoints[8] = {};
    double PreFontSizePoints[8] = {};
    void InitializeFontSizes(double size);
};

// A CSS length in pixels; `def` for units it does not know.
int LengthConv(const std::string& s, bool relative, int base, int emSize, int exSize, int def);
// The margin range of a block in pixels; autoCount counts the "auto" horizontal margins and width.
void ConvMargArray(const TVMarginArray& m, int baseWidth, int baseHeight, int emSize, int exSize,
                   BorderStyleType bStyle, int& autoCount, TMarginArray& m1);
// The vertical margins; a flag tells that a margin is the default paragraph spacing.
void ConvVertMargins(const TVMarginArray& m, int baseHeight, int emSize, int exSize, TMarginArray& m1,
                     bool& topAuto, bool& bottomAuto);
// The paddings of a table cell; -1 means not set and a percentage comes out negative.
void ConvMargArrayForCellPadding(const TVMarginArray& m, int emSize, int exSize, TMarginArray& m1);
// Margins, border widths, width and height of an inline object.
void ConvInlineMargArray(const TVMarginArray& m, int baseWidth, int baseHeight, int emSize, int exSize,
                         TMarginArray& m1);
AlignmentType AlignmentFromString(const std::string& s);
// The reference inside url( ), without quotes; empty for anything else.
std::string ReadURL(const TPropValue& v);

} // namespace kx
