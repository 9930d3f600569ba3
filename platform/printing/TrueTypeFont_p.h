// The TrueType font programs that the printer's spool file embeds: a subset as QPdfWriter writes
// it (glyphs numbered from 0 in the order of first use, no character map) made usable as a simple
// font whose one-byte codes are the glyph numbers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct TTrueTypeInfo {
    int Glyphs = 0;
    int UnitsPerEm = 0;
    // Each glyph's advance width in font units; empty when the font's metrics do not read.
    std::vector<int> Advances;
};

// The glyph count, units per em and advances of a TrueType font program; none when it is not one.
std::optional<TTrueTypeInfo> ReadTrueType(std::string_view font);

// The font program as a simple font of one-byte codes takes it: a character map in which code c
// (0 to 255) is glyph c, a Macintosh (1, 0) table and a Windows symbol (3, 0) table for the codes
// 0xF000 + c, as a PDF reader looks up the codes of a symbolic TrueType font (a character map the
// font had is replaced); and the advance widths given (font units by glyph) in place of the
// font's, so that the program's metrics are those the document places its glyphs by. None when
// the font is no TrueType font or has more than 256 glyphs.
std::optional<std::string> SimpleFontProgram(std::string_view font, const std::map<int, int>& advances);

} // namespace kx
