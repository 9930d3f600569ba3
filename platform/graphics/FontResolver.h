// Turns the Windows font family names that documents and settings carry into faces installed
// here, and the characters of the Windows symbol fonts into their Unicode equivalents.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace kx {

// How the characters of a font are to be read.
enum class TSymbolMapping { None, Symbol, Wingdings };

struct TResolvedFace {
    QString Family;                                // the family to ask Qt for
    TSymbolMapping Mapping = TSymbolMapping::None; // characters to map before drawing
};

// The installed face for a Windows family name: the metric-compatible face for the common
// Windows families (Arial, Times New Roman, Courier New, Calibri, Cambria and their kin), an
// installed face of their script for the Chinese, Japanese and Korean families, a Unicode
// fallback face for Symbol and Wingdings, else the name itself, which fontconfig substitutes.
TResolvedFace ResolveFontFace(const std::string& name);

// The Unicode character for a character of a symbol font; characters in the symbol area
// U+F020..U+F0FF count as their low byte. Characters without an equivalent stay as they are.
char32_t MapSymbolChar(TSymbolMapping mapping, char32_t c);
QString MapSymbolText(TSymbolMapping mapping, const QString& text);

// The families installed on this machine, sorted, for font boxes.
std::vector<std::string> InstalledFontFamilies();

} // namespace kx
