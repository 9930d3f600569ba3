// The vertical metrics of a font as word processors and browsers lay lines out with them.
#pragma once

#include <QFont>

namespace kx {

// Ascent, descent and the gap between lines of a font, in its pixels.
struct TFontLineMetrics {
    double Ascent = 0, Descent = 0, Gap = 0;
};

// The metrics of a font whose pixel size is set, read from its tables as LibreOffice and Chromium
// read them: the horizontal header's ascender, descender and line gap; the OS/2 table's typographic
// values when the font asks for them; its Windows values when the header has none. Qt itself takes
// the Windows values with the header's gap, which makes the lines of some faces (Carlito, the face
// of Calibri documents) a fifth taller than the peers'. A font without readable tables gives Qt's.
TFontLineMetrics FontLineMetrics(const QFont& font);

} // namespace kx
