// The text of the spool file made cheap for the printer's filters. QPdfWriter places every glyph
// by itself ("dx dy Td <glyph> Tj", one line a glyph) in a CID font of two-byte codes; PostScript
// converters then place and show each glyph apart, and their output grows tenfold. Here each run
// of glyphs on one baseline becomes one string: a character spacing that matches the run's usual
// step, and a correction after any glyph that stands elsewhere, so that every glyph keeps its
// place. A TrueType subset of at most 256 glyphs becomes a simple font whose one-byte codes are
// its glyph numbers, with the same glyphs, widths and text for extraction.
#include "platform/core/Convert.h"
#include "platform/printing/SpoolPdf_p.h"
#include "platform/printing/SpoolTextRuns.h"
#include "platform/printing/TrueTypeFont_p.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace kx {

namespace {

// How far to the right of its place a glyph may stand in a string, in text space units
// (QPdfWriter's are device pixels): beyond it, a correction puts the glyph back.
constexpr double PlaceTolerance = 0.005;

std::optional<double> ParseNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Appends a number with at most the decimals, without trailing zeros; gives the value written.
double PutNumber(std::string& out, double value, int decimals) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        out += '0';
        return 0;
    }
    if (std::find(buffer, end, '.') != end) {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
    }
    std::string_view text(buffer, size_t(end - buffer));
    if (text == "-0")
        text = "0";
    out += text;
    return *ParseNumber(text);
}

// Reads a plain decimal number ("-12.5") at pos, moving pos past it; false (pos unchanged) for
// anything else, which the tokens then read.
bool FastNumber(std::string_view s, size_t& pos, double& value) {
    static constexpr double Powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    size_t at = pos;
    const bool negative = at < s.size() && s[at] == '-';
    if (negative)
        ++at;
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; at < s.size(); ++at) {
        const char c = s[at];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + std::uint64_t(c - '0');
            ++digits;
            decimals += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || digits > 15 || decimals > 12)
        return false;
    // Both parts are exact in a double: the quotient is the number correctly rounded.
    value = double(mantissa) / Powers[decimals];
    if (negative)
        value = -value;
    pos = at;
    return true;
}

// Skips the blanks at pos; false when there is none.
bool Blank(std::string_view s, size_t& pos) {
    const size_t start = pos;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\n' || s[pos] == '\r' || s[pos] == '\t'))
        ++pos;
    return pos > start;
}

// The bytes of a hex string "<...>"; none when it is not one.
std::optional<std::string> HexBytes(std::string_view token) {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>')
        return std::nullopt;
    std::string digits;
    for (const char c : token.substr(1, token.size() - 2)) {
        if (HexDigitValue(c) >= 0)
            digits += c;
        else if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return std::nullopt;
    }
    if (digits.size() % 2 == 1)
        digits += '0';
    std::string bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes += char(HexDigitValue(digits[i]) * 16 + HexDigitValue(digits[i + 1]));
    return bytes;
}

void PutHex(std::string& out, unsigned value, int digits) {
    static const char* const hex = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out += hex[(value >> (4 * i)) & 15];
}

// ---- fonts ----

// A Type 0 font of two-byte codes that are its glyph numbers (Identity-H over a CIDFontType2
// with the identity map), as QPdfWriter embeds fonts.
struct TFont {
    long long Number = 0;
    long long Descendant = 0;
    double DefaultWidth = 1000;
    std::map<int, double> Widths; // thousandths of the size, by code
    // Becomes a simple font: a TrueType subset of at most 256 glyphs with text for extraction.
    bool Simple = false;
    int Glyphs = 0, UnitsPerEm = 0;
    std::vector<int> Advances; // the font program's, in font units by glyph
    long long Descriptor = 0, FontFile = 0, CidSet = 0, ToUnicode = 0;
    std::string BaseFont;
    // A simple font's widths as the document steps from glyph to glyph, by code: taken from the
    // first run that shows the glyph before another.
    std::map<int, double> Fitted;
    // A simple font's widths are its fitted or own widths times this factor, and every size it is
    // selected at is divided by it: the glyphs stand where they stood. It makes the first width
    // fitted a whole number, so that a converter that keeps widths in whole thousandths (as
    // Ghostscript does) places a line of such glyphs as one string without corrections.
    double Scale = 1;
    bool ScaleChosen = false;

    // The width before the scale: fitted, or the font program's own for a simple font.
    double BaseWidth(int code) const {
        if (const auto at = Fitted.find(code); at != Fitted.end())
            return at->second;
        if (Simple && code >= 0 && size_t(code) < Advances.size())
            return Advances[size_t(code)] * 1000.0 / UnitsPerEm;
        const auto at = Widths.find(code);
        return at == Widths.end() ? DefaultWidth : at->second;
    }
    double Width(int code) const { return BaseWidth(code) * Scale; }
    // Chooses the scale from the width fitted to the code, once; 1 when the code has none.
    void ChooseScale(int code) {
        if (ScaleChosen || !Simple)
            return;
        ScaleChosen = true;
        const auto at = Fitted.find(code);
        if (at == Fitted.end() || at->second < 1)
            return;
        const double scale = std::round(at->second) / at->second;
        if (std::abs(scale - 1) < 0.005)
            Scale = scale;
    }
    // Takes a step from the glyph to the next as its width when the glyph has none fitted yet and
    // the step is near the font's own width (word spaces of justified text, overlaps and gaps are
    // not widths).
    void Fit(int code, double step) {
        if (!Simple || Fitted.count(code))
            return;
        const double own = BaseWidth(code);
        if (own <= 0 || std::abs(step - own) > own / 20)
            return;
        Fitted[code] = step;
    }
};

// The widths of a CID font's /W array: "c [w1 w2 ...]" and "first last w".
bool ReadWidths(std::string_view array, std::map<int, double>& widths) {
    const std::vector<std::string_view> items = ArrayItems(array);
    for (size_t i = 0; i < items.size();) {
        const auto first = ParseNumber(items[i]);
        if (!first || *first < 0 || *first > 65535 || i + 1 >= items.size())
            return false;
        if (items[i + 1].front() == '[') {
            int code = int(*first);
            for (const std::string_view w : ArrayItems(items[i + 1])) {
                const auto width = ParseNumber(w);
                if (!width)
                    return false;
                widths[code++] = *width;
            }
            i += 2;
        } else {
            const auto last = i + 2 < items.size() ? ParseNumber(items[i + 1]) : std::nullopt;
            const auto width = i + 2 < items.size() ? ParseNumber(items[i + 2]) : std::nullopt;
            if (!last || !width || *last < *first || *last - *first > 65535)
                return false;
            for (int code = int(*first); code <= int(*last); ++code)
                widths[code] = *width;
            i += 3;
        }
    }
    return true;
}

std::optional<long long> RefIn(std::string_view dict, std::string_view key) {
    const auto value = DictValue(dict, key);
    return value ? RefNumber(*value) : std::nullopt;
}

std::optional<TFont> ReadFont(const TSpoolPdf& pdf, long long number) {
    const std::string_view dict = BodyDict(pdf.Body(number));
    if (DictValue(dict, "/Subtype") != "/Type0" || DictValue(dict, "/Encoding") != "/Identity-H")
        return std::nullopt;
    const auto descendants = DictValue(dict, "/DescendantFonts");
    const std::vector<std::string_view> items =
        descendants ? ArrayItems(*descendants) : std::vector<std::string_view>{};
    const auto descendant = items.size() == 1 ? RefNumber(items[0]) : std::nullopt;
    if (!descendant)
        return std::nullopt;
    const std::string_view cid = BodyDict(pdf.Body(*descendant));
    const auto map = DictValue(cid, "/CIDToGIDMap");
    if (DictValue(cid, "/Subtype") != "/CIDFontType2" || (map && *map != "/Identity"))
        return std::nullopt;
    TFont font;
    font.Number = number;
    font.Descendant = *descendant;
    if (const auto dw = DictValue(cid, "/DW")) {
        const auto width = ParseNumber(*dw);
        if (!width)
            return std::nullopt;
        font.DefaultWidth = *width;
    }
    if (const auto w = DictValue(cid, "/W"); w && !ReadWidths(*w, font.Widths))
        return std::nullopt;

    // What a simple font needs: the font program, its descriptor and the text of its codes.
    const auto descriptor = RefIn(cid, "/FontDescriptor");
    const auto toUnicode = RefIn(dict, "/ToUnicode");
    font.ToUnicode = toUnicode.value_or(0);
    if (!descriptor || !toUnicode)
        return font;
    const std::string_view descriptorDict = BodyDict(pdf.Body(*descriptor));
    const auto fontFile = RefIn(descriptorDict, "/FontFile2");
    if (!fontFile)
        return font;
    const auto program = pdf.DecodedStream(*fontFile);
    const auto info = program ? ReadTrueType(*program) : std::nullopt;
    if (!info || info->Glyphs > 256 || info->Advances.size() != size_t(info->Glyphs))
        return font;
    font.Simple = true;
    font.Advances = info->Advances;
    font.Glyphs = info->Glyphs;
    font.UnitsPerEm = info->UnitsPerEm;
    font.Descriptor = *descriptor;
    font.FontFile = *fontFile;
    font.CidSet = RefIn(descriptorDict, "/CIDSet").value_or(0);
    font.BaseFont = std::string(
        DictValue(descriptorDict, "/FontName").value_or(DictValue(dict, "/BaseFont").value_or("")));
    if (font.BaseFont.empty() || font.BaseFont.front() != '/')
        font.Simple = false;
    return font;
}

// The ToUnicode map of two-byte codes as one of codes of the given bytes (codes beyond them left
// out); none when it is not read. A code whose text is a tab, line or page end (QPdfWriter gives
// the space glyph of a font that maps those characters to it the first of them) reads as a space.
// A code the map gives no text takes its character from beyond (QPdfWriter maps glyphs back to
// characters below U+10000 only). Whether the map reads otherwise than before goes to changed.
std::optional<std::string> RewrittenToUnicode(std::string_view cmap, int codeBytes, bool* changed = nullptr,
                                              const std::map<unsigned, char32_t>* beyond = nullptr) {
    const unsigned lastCode = codeBytes == 1 ? 0xFF : 0xFFFF;
    std::map<unsigned, std::string> text; // code -> UTF-16BE
    auto code = [](std::string_view token) -> std::optional<unsigned> {
        const auto bytes = HexBytes(token);
        if (!bytes || bytes->empty() || bytes->size() > 2)
            return std::nullopt;
        unsigned value = 0;
        for (const char b : *bytes)
            value = value << 8 | std::uint8_t(b);
        return value;
    };
    std::vector<std::string_view> tokens;
    for (size_t pos = SkipPdfSpace(cmap, 0); pos < cmap.size();) {
        const size_t end = SkipPdfToken(cmap, pos);
        if (end <= pos)
            return std::nullopt;
        tokens.push_back(cmap.substr(pos, end - pos));
        pos = SkipPdfSpace(cmap, end);
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "beginbfchar") {
            for (++i; i + 1 < tokens.size() && tokens[i] != "endbfchar"; i += 2) {
                const auto from = code(tokens[i]);
                const auto to = HexBytes(tokens[i + 1]);
                if (!from || !to)
                    return std::nullopt;
                text[*from] = *to;
            }
        } else if (tokens[i] == "beginbfrange") {
            for (++i; i + 2 < tokens.size() && tokens[i] != "endbfrange"; i += 3) {
                const auto low = code(tokens[i]), high = code(tokens[i + 1]);
                if (!low || !high || *high < *low)
                    return std::nullopt;
                if (tokens[i + 2].front() == '[') {
                    const std::vector<std::string_view> targets = ArrayItems(tokens[i + 2]);
                    for (unsigned c = *low; c <= *high && c - *low < targets.size(); ++c) {
                        const auto to = HexBytes(targets[c - *low]);
                        if (!to)
                            return std::nullopt;
                        text[c] = *to;
                    }
                } else {
                    const auto to = HexBytes(tokens[i + 2]);
                    if (!to || to->size() < 2)
                        return std::nullopt;
                    // Each next code stands for the next value of the last unit.
                    const size_t at = to->size() - 2;
                    const unsigned last =
                        unsigned(std::uint8_t((*to)[at])) << 8 | std::uint8_t((*to)[at + 1]);
                    for (unsigned c = *low; c <= *high && c <= lastCode; ++c) {
                        std::string value = *to;
                        const unsigned unit = (last + (c - *low)) & 0xFFFF;
                        value[at] = char(unit >> 8);
                        value[at + 1] = char(unit & 0xFF);
                        text[c] = value;
                    }
                }
            }
        }
    }
    if (beyond != nullptr)
        for (const auto& [c, character] : *beyond) {
            std::string& value = text[c];
            if (!value.empty() || character <= 0xFFFF || character > 0x10FFFF)
                continue;
            const char32_t offset = character - 0x10000;
            const unsigned high = 0xD800 + (offset >> 10), low = 0xDC00 + (offset & 0x3FF);
            value = {char(high >> 8), char(high & 0xFF), char(low >> 8), char(low & 0xFF)};
            if (changed && c <= lastCode)
                *changed = true;
        }
    std::string out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n";
    out += codeBytes == 1 ? "<00> <FF>\n" : "<0000> <FFFF>\n";
    out += "endcodespacerange\n";
    std::vector<std::pair<unsigned, std::string>> entries;
    for (auto& [c, value] : text)
        if (c <= lastCode && !value.empty()) {
            if (value.size() == 2 && value[0] == 0 && value[1] >= 0x09 && value[1] <= 0x0D) {
                value[1] = 0x20;
                if (changed)
                    *changed = true;
            }
            entries.emplace_back(c, value);
        }
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        out += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            out += '<';
            PutHex(out, entries[k].first, 2 * codeBytes);
            out += "> <";
            for (const char b : entries[k].second)
                PutHex(out, std::uint8_t(b), 2);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// What makes a font simple: the Type 0 font's object becomes a TrueType font of one-byte codes,
// the descriptor loses its CID set, the font program gains the character map of its codes and the
// widths the document places its glyphs by, the ToUnicode map takes one-byte codes. Read before
// the pages are rewritten, so that a font that cannot be made simple keeps its two-byte codes.
struct TSimpleFont {
    std::string Program, ToUnicode;
};

std::optional<TSimpleFont> ReadSimple(const TSpoolPdf& pdf, const TFont& font) {
    auto program = pdf.DecodedStream(font.FontFile);
    const auto cmap = pdf.DecodedStream(font.ToUnicode);
    auto byteMap = cmap ? RewrittenToUnicode(*cmap, 1) : std::nullopt;
    if (!program || !byteMap || !SimpleFontProgram(*program, {}))
        return std::nullopt;
    return TSimpleFont{std::move(*program), std::move(*byteMap)};
}

void MakeSimple(TSpoolPdf& pdf, const TFont& font, const TSimpleFont& parts) {
    std::map<int, int> advances;
    for (int c = 0; c < font.Glyphs; ++c)
        advances[c] = int(std::lround(font.Width(c) * font.UnitsPerEm / 1000));
    const auto program = SimpleFontProgram(parts.Program, advances);
    if (!program)
        return; // read before: cannot happen
    std::string simple = "<</Type/Font/Subtype/TrueType/BaseFont" + font.BaseFont + "/FirstChar 0/LastChar " +
                         std::to_string(font.Glyphs - 1) + "/Widths[";
    for (int c = 0; c < font.Glyphs; ++c) {
        if (c > 0)
            simple += ' ';
        PutNumber(simple, font.Width(c), 6);
    }
    simple += "]/FontDescriptor " + std::to_string(font.Descriptor) + " 0 R/ToUnicode " +
              std::to_string(font.ToUnicode) + " 0 R>>";
    // A symbolic font: its codes are looked up in its own character map.
    std::string descriptor = WithEntry(BodyDict(pdf.Body(font.Descriptor)), "/CIDSet", "");
    const auto flags = ParseNumber(DictValue(descriptor, "/Flags").value_or("0"));
    const long long symbolic = (flags ? static_cast<long long>(*flags) : 0) & ~32LL;
    descriptor = WithEntry(descriptor, "/Flags", std::to_string(symbolic | 4));

    pdf.Replace(font.FontFile, FlateStreamBody("/Length1 " + std::to_string(program->size()),
                                               Deflated(*program, Z_DEFAULT_COMPRESSION)));
    pdf.Replace(font.ToUnicode, FlateStreamBody("", Deflated(parts.ToUnicode, Z_DEFAULT_COMPRESSION)));
    pdf.Replace(font.Descriptor, descriptor);
    pdf.Replace(font.Number, simple);
    pdf.Drop(font.Descendant);
    if (font.CidSet != 0)
        pdf.Drop(font.CidSet);
}

// ---- content streams ----

enum class TOutcome {
    Done,              // the content is rewritten
    NoRuns,            // uses text state that runs cannot keep: rewrite it glyph by glyph
    Unchanged,         // cannot be read: leave it as it is, and its fonts as they are
    FontUsedOtherwise, // a font to become simple shows text in another way: keep that font
    UnknownFont,       // selects a font that its page does not name
    RunLost            // a run's mark that cannot be put back as the run
};

// The fonts a page names: nullptr for one whose text is not compacted.
using TPageFonts = std::map<std::string, TFont*, std::less<>>;

// What the pages tell of the recorded runs: the code of each glyph that the writer was given
// after a mark, and the character beyond U+FFFF of those codes that stand for one, by font object.
struct TRecordedCodes {
    std::map<long long, std::unordered_map<std::uint16_t, unsigned>> Codes;
    std::map<long long, std::map<unsigned, char32_t>> Beyond;
};

class TContentRewriter {
public:
    TContentRewriter(const TPageFonts& fonts, bool runs, const TSpoolTextRuns* recorded = nullptr,
                     TRecordedCodes* codes = nullptr)
        : FFonts(fonts), FRuns(runs), FRecorded(recorded), FCodes(codes) {}

    TOutcome Run(std::string_view in, std::string& out);
    long long BadFont() const { return FBadFont; }
    // Whether the content had glyphs to rewrite.
    bool Changed() const { return FChanged; }
    // The recorded runs put in place of their marks.
    const std::vector<size_t>& Expanded() const { return FExpanded; }

private:
    struct TGlyph {
        unsigned Code;
        double X;
    };
    bool Operator(std::string_view op, std::string_view text);
    // Reads "dx dy Td <code> Tj" at pos: its end, 0 when the content is written otherwise there.
    size_t GlyphLine(std::string_view in, size_t pos);
    bool Glyph(std::string_view operand);
    // Puts the run whose mark was read in its place.
    bool ExpandRun();
    void FlushRun();
    void SelectFont();
    void SyncLine();
    void ResetSpacing();
    bool Fail(TOutcome outcome) {
        FOutcome = outcome;
        return false;
    }

    const TPageFonts& FFonts;
    bool FRuns;
    std::string* FOut = nullptr;
    std::vector<std::string_view> FOperands;
    TOutcome FOutcome = TOutcome::Done;
    long long FBadFont = 0;
    bool FChanged = false;

    TFont* FFont = nullptr;
    double FSize = 0;
    // In runs, a simple font is selected once its scale is known: its name until then, and the
    // size the rewritten content selects it at.
    std::string_view FPendingFont;
    double FOutSize = 0;
    double FLineX = 0, FLineY = 0;       // the line's start as the original places it
    double FOutLineX = 0, FOutLineY = 0; // ... and as the rewritten content has placed it
    bool FAtLineStart = false;           // the text position is the line's start
    std::optional<double> FSpacing;      // the character spacing in effect, when known
    std::vector<TGlyph> FGlyphs;         // the run: one font, one baseline
    double FRunY = 0;

    const TSpoolTextRuns* FRecorded;
    TRecordedCodes* FCodes;
    double FTextScale = 1; // the text matrix's horizontal scale, by which the writer divides places
    // The run last marked in the text object, and where its mark stood; whether the mark read is
    // that run's again, and how far from the first its glyphs go.
    std::optional<size_t> FTextRun;
    double FTextRunX = 0;
    bool FMarkAgain = false;
    double FMarkOffset = 0;
    // After a mark: its run, and how many of the glyphs drawn after it were read.
    std::optional<size_t> FMarkRun;
    size_t FMarkDrawn = 0;
    std::vector<size_t> FExpanded;
    std::vector<TSpoolTextRuns::TPlacedGlyph> FRunGlyphs;
    std::vector<double> FSteps;
};

TOutcome TContentRewriter::Run(std::string_view in, std::string& out) {
    FOut = &out;
    size_t pos = SkipPdfSpace(in, 0);
    size_t opStart = pos;
    while (pos < in.size()) {
        // Most of a page is glyph lines: read them without the tokens.
        if (FOperands.empty())
            if (const size_t end = GlyphLine(in, pos); end != 0) {
                pos = opStart = SkipPdfSpace(in, end);
                if (FOutcome != TOutcome::Done)
                    return FOutcome;
                continue;
            }
        const size_t end = SkipPdfToken(in, pos);
        if (end <= pos)
            return TOutcome::Unchanged;
        const std::string_view token = in.substr(pos, end - pos);
        const char c = token.front();
        if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}')
            return TOutcome::Unchanged;
        const bool operand = c == '/' || c == '(' || c == '<' || c == '[' || c == '+' || c == '-' ||
                             c == '.' || (c >= '0' && c <= '9') || token == "true" || token == "false" ||
                             token == "null";
        if (operand) {
            FOperands.push_back(token);
        } else {
            if (!Operator(token, in.substr(opStart, end - opStart)))
                return FOutcome;
            FOperands.clear();
            opStart = SkipPdfSpace(in, end);
        }
        pos = SkipPdfSpace(in, end);
    }
    if (!ExpandRun())
        return FOutcome;
    FlushRun();
    SelectFont();
    // Operands without an operator at the end stay there.
    if (opStart < in.size())
        out.append(in.substr(opStart));
    return FOutcome;
}

size_t TContentRewriter::GlyphLine(std::string_view in, size_t pos) {
    double dx = 0, dy = 0;
    if (!FastNumber(in, pos, dx) || !Blank(in, pos) || !FastNumber(in, pos, dy) || !Blank(in, pos) ||
        in.compare(pos, 2, "Td") != 0)
        return 0;
    pos += 2;
    if (!Blank(in, pos) || pos + 6 > in.size() || in[pos] != '<' || in[pos + 5] != '>')
        return 0;
    const std::string_view operand = in.substr(pos, 6);
    pos += 6;
    if (!Blank(in, pos) || in.compare(pos, 2, "Tj") != 0 ||
        (pos + 2 < in.size() && !std::isspace(static_cast<unsigned char>(in[pos + 2]))))
        return 0;
    pos += 2;
    FLineX += dx;
    FLineY += dy;
    FAtLineStart = true;
    if (!Glyph(operand)) {
        FOperands.assign(1, operand);
        const size_t show = size_t(operand.data() - in.data());
        Operator("Tj", in.substr(show, pos - show)); // a failure is in FOutcome
        FOperands.clear();
    }
    return pos;
}

bool TContentRewriter::Glyph(std::string_view operand) {
    if (FFont == nullptr || !FAtLineStart || operand.size() != 6 || operand.front() != '<' ||
        operand.back() != '>')
        return false;
    unsigned code = 0;
    for (size_t i = 1; i < 5; ++i) {
        const int v = HexDigitValue(operand[i]);
        if (v < 0)
            return false;
        code = code << 4 | unsigned(v);
    }
    if (FMarkRun) {
        // A glyph new to the font after a mark: its code, for this run and the later ones.
        const auto drawn = FRecorded->Drawn(*FMarkRun);
        if (FMarkDrawn >= drawn.size())
            return false;
        FCodes->Codes[FFont->Number][drawn[FMarkDrawn]] = code;
        if (const char32_t character = FRecorded->DrawnBeyond(*FMarkRun)[FMarkDrawn]; character != 0)
            FCodes->Beyond[FFont->Number].emplace(code, character);
        ++FMarkDrawn;
        FAtLineStart = false;
        return true;
    }
    if (code == 0 && FRecorded != nullptr && FCodes != nullptr) {
        // A mark stands at its run's height above the base, its text object's first glyph. The
        // writer draws a font it makes bold a second time in the same text object, a little to
        // the side: the run goes there again.
        const double run = FLineY - FRecorded->Base();
        if (run >= 0 && run < double(FRecorded->Count()) && run == std::floor(run)) {
            FMarkRun = size_t(run);
            FMarkDrawn = 0;
            FAtLineStart = false;
            FMarkAgain = FTextRun == FMarkRun;
            if (FMarkAgain) {
                FMarkOffset = FLineX - FTextRunX;
            } else {
                FTextRun = FMarkRun;
                FTextRunX = FLineX;
                FMarkOffset = 0;
            }
            return true;
        }
    }
    // Glyph 0 (.notdef, drawn for a character no font has) is no character of a simple font.
    if (FFont->Simple && (code == 0 || code >= unsigned(FFont->Glyphs)))
        return false;
    FAtLineStart = false;
    FChanged = true;
    if (FRuns) {
        if (!FGlyphs.empty() && FLineY != FRunY)
            FlushRun();
        if (FGlyphs.empty())
            FRunY = FLineY;
        FGlyphs.push_back({code, FLineX});
        return true;
    }
    // Glyph by glyph: the move as it was, the code as the font now takes it.
    SyncLine();
    *FOut += '<';
    PutHex(*FOut, code, FFont->Simple ? 2 : 4);
    *FOut += "> Tj\n";
    return true;
}

// Selects the font that waits for its scale, at its size divided by the scale (1 when none was
// chosen before). Rounded away from 0, so that the glyphs err to the right, as the spacing does.
void TContentRewriter::SelectFont() {
    if (FPendingFont.empty() || FFont == nullptr)
        return;
    FFont->ScaleChosen = true;
    *FOut += FPendingFont;
    *FOut += ' ';
    const double size = FSize / FFont->Scale * 1e6;
    FOutSize = PutNumber(*FOut, (size < 0 ? std::floor(size) : std::ceil(size)) / 1e6, 6);
    *FOut += " Tf\n";
    FPendingFont = {};
}

// Moves the rewritten content's line start to the original's.
void TContentRewriter::SyncLine() {
    if (FOutLineX == FLineX && FOutLineY == FLineY)
        return;
    FOutLineX += PutNumber(*FOut, FLineX - FOutLineX, 4);
    *FOut += ' ';
    FOutLineY += PutNumber(*FOut, FLineY - FOutLineY, 4);
    *FOut += " Td\n";
}

// The character spacing back to 0, as text shown otherwise and later text objects take it.
void TContentRewriter::ResetSpacing() {
    if (FSpacing != 0.0)
        *FOut += "0 Tc\n";
    FSpacing = 0.0;
}

bool TContentRewriter::ExpandRun() {
    if (!FMarkRun)
        return true;
    const size_t run = *FMarkRun;
    FMarkRun.reset();
    FRecorded->Read(run, FRunGlyphs);
    const auto codes = FCodes->Codes.find(FFont->Number);
    if (FMarkDrawn != FRecorded->Drawn(run).size() || codes == FCodes->Codes.end())
        return Fail(TOutcome::RunLost);
    FlushRun();
    // The run stands on the base line of its text object, where the mark's height counts from.
    const double lineX = FLineX, lineY = FLineY;
    const double baseY = FLineY - double(FRecorded->Base() + run);
    for (const TSpoolTextRuns::TPlacedGlyph& glyph : FRunGlyphs) {
        const auto code = codes->second.find(glyph.Glyph);
        if (code == codes->second.end() ||
            (FFont->Simple && (code->second == 0 || code->second >= unsigned(FFont->Glyphs))))
            return Fail(TOutcome::RunLost);
        const double x = FMarkOffset + glyph.X / FTextScale;
        if (FRuns) {
            if (FGlyphs.empty())
                FRunY = baseY;
            FGlyphs.push_back({code->second, x});
        } else {
            FLineX = x;
            FLineY = baseY;
            SyncLine();
            *FOut += '<';
            PutHex(*FOut, code->second, FFont->Simple ? 2 : 4);
            *FOut += "> Tj\n";
        }
    }
    FlushRun();
    FLineX = lineX;
    FLineY = lineY;
    FChanged = true;
    if (!FMarkAgain)
        FExpanded.push_back(run);
    return true;
}

void TContentRewriter::FlushRun() {
    if (FGlyphs.empty())
        return;
    // The run starts a line of its own; the original's line start stays where its last glyph's
    // move went, and the next move counts from there.
    const double lineX = FLineX, lineY = FLineY;
    FLineX = FGlyphs.front().X;
    FLineY = FRunY;
    SyncLine();
    FLineX = lineX;
    FLineY = lineY;

    TFont& font = *FFont;
    if (FSize != 0)
        for (size_t i = 0; i + 1 < FGlyphs.size(); ++i)
            font.Fit(int(FGlyphs[i].Code), (FGlyphs[i + 1].X - FGlyphs[i].X) / (FSize / 1000));
    for (size_t i = 0; i < FGlyphs.size() && !font.ScaleChosen; ++i)
        if (font.Fitted.count(int(FGlyphs[i].Code)))
            font.ChooseScale(int(FGlyphs[i].Code));
    SelectFont();
    const double scale = FOutSize / 1000;
    // The spacing: the step beyond the glyphs' widths that most of them take.
    if (FGlyphs.size() > 1) {
        std::vector<double>& steps = FSteps;
        steps.clear();
        for (size_t i = 0; i + 1 < FGlyphs.size(); ++i)
            steps.push_back(
                std::round((FGlyphs[i + 1].X - FGlyphs[i].X - font.Width(int(FGlyphs[i].Code)) * scale) *
                           1e6) /
                1e6);
        // Most lines step evenly: then that is the step.
        const bool even =
            std::adjacent_find(steps.begin(), steps.end(), std::not_equal_to<>()) == steps.end();
        if (!even)
            std::sort(steps.begin(), steps.end());
        double best = steps.front();
        size_t bestCount = 0;
        for (size_t i = 0; i < steps.size() && !even;) {
            size_t k = i;
            while (k < steps.size() && steps[k] == steps[i])
                ++k;
            if (k - i > bestCount)
                best = steps[i], bestCount = k - i;
            i = k;
        }
        // A spacing far below the tolerance is none. Else it errs a little to the right, beyond
        // what the widths' last decimal may take away: a glyph that the original puts exactly on
        // a pixel's edge must not fall into the pixel before.
        if (std::abs(best) < PlaceTolerance / 100)
            best = 0;
        else
            best = std::ceil((best + std::abs(scale) * 5e-5 + 1e-6) * 1e6) / 1e6;
        if (!FSpacing || std::abs(*FSpacing - best) > 1e-9) {
            FSpacing = PutNumber(*FOut, best, 6);
            *FOut += " Tc\n";
        }
    }
    const double spacing = FSpacing.value_or(0);
    const int digits = font.Simple ? 2 : 4;
    std::string shown = "<";
    bool corrected = false;
    double at = FOutLineX; // where a reader puts the glyph
    for (size_t i = 0; i < FGlyphs.size(); ++i) {
        if (i > 0) {
            at += font.Width(int(FGlyphs[i - 1].Code)) * scale + spacing;
            const double off = FGlyphs[i].X - at;
            // A glyph may stand a little to the right of its place, never to the left: a glyph
            // on a pixel's edge then stays in its pixel.
            if ((off > 1e-7 || off < -PlaceTolerance) && scale != 0) {
                shown += "> ";
                // Rounded so that the glyph errs to the right, as the spacing does.
                const double correction = -off / scale;
                at -= PutNumber(shown,
                                scale > 0 ? std::floor(correction * 1000) / 1000
                                          : std::ceil(correction * 1000) / 1000,
                                3) *
                      scale;
                shown += " <";
                corrected = true;
            }
        }
        PutHex(shown, FGlyphs[i].Code, digits);
    }
    shown += '>';
    if (corrected)
        *FOut += '[' + shown + "] TJ\n";
    else
        *FOut += shown + " Tj\n";
    FGlyphs.clear();
}

bool TContentRewriter::Operator(std::string_view op, std::string_view text) {
    if (!ExpandRun())
        return false;
    if (op == "Td" && FOperands.size() == 2) {
        const auto dx = ParseNumber(FOperands[0]), dy = ParseNumber(FOperands[1]);
        if (!dx || !dy)
            return Fail(TOutcome::Unchanged);
        FLineX += *dx;
        FLineY += *dy;
        FAtLineStart = true;
        return true;
    }
    if (op == "Tj" && FOperands.size() == 1 && Glyph(FOperands[0]))
        return true;
    FlushRun();
    // A font waiting for its scale passes the text matrix and colours, never the end of a text
    // object or of a saved state.
    if (!(op == "Tm" || op == "cm" || op == "cs" || op == "CS" || op == "sc" || op == "SC" || op == "scn" ||
          op == "SCN" || op == "g" || op == "G" || op == "rg" || op == "RG" || op == "k" || op == "K"))
        SelectFont();
    if (op == "BI" || op == "ID" || op == "EI")
        return Fail(TOutcome::Unchanged); // inline images: binary data that the tokens do not cover
    const bool shows = op == "Tj" || op == "TJ" || op == "'" || op == "\"";
    if (shows && FFont != nullptr && FFont->Simple) {
        FBadFont = FFont->Number;
        return Fail(TOutcome::FontUsedOtherwise);
    }
    if (FRuns && (op == "'" || op == "\"" || op == "Tc" || op == "Tw" || op == "Tz" || op == "Ts" ||
                  op == "TL" || op == "TD" || op == "T*"))
        return Fail(TOutcome::NoRuns);
    // What follows counts from the line's start where the original has it.
    if (!FRuns || shows)
        SyncLine();
    if (FRuns && shows)
        ResetSpacing();
    if (shows || op == "TD" || op == "T*")
        FAtLineStart = op == "TD" || op == "T*";
    if (op == "BT") {
        FTextScale = 1;
        FTextRun.reset();
        FFont = nullptr;
        FSize = 0;
        FLineX = FLineY = FOutLineX = FOutLineY = 0;
        FAtLineStart = true;
        // The text state holds across text objects; runs reset their spacing before each end.
        if (FRuns)
            FSpacing = 0.0;
    } else if (op == "ET") {
        if (FRuns)
            ResetSpacing();
        FFont = nullptr;
    } else if (op == "Tm") {
        FLineX = FLineY = FOutLineX = FOutLineY = 0;
        FAtLineStart = true;
        const auto scale = FOperands.size() == 6 ? ParseNumber(FOperands[0]) : std::nullopt;
        FTextScale = scale && *scale != 0 ? *scale : 1;
    } else if (op == "Tf") {
        FFont = nullptr;
        const auto found = FOperands.size() == 2 ? FFonts.find(FOperands[0]) : FFonts.end();
        if (found == FFonts.end())
            return Fail(TOutcome::UnknownFont);
        const auto size = ParseNumber(FOperands[1]);
        if (size) {
            FFont = found->second;
            FSize = FOutSize = *size;
            if (FRuns && FFont != nullptr && FFont->Simple) {
                FPendingFont = FOperands[0];
                if (FFont->ScaleChosen)
                    SelectFont();
                return true;
            }
        }
    }
    *FOut += text;
    *FOut += '\n';
    return true;
}

// ---- pages ----

// A page's content stream and the fonts its resources name.
struct TPage {
    long long Contents = 0;
    std::map<std::string, long long, std::less<>> Fonts;
};

std::string_view Resolved(const TSpoolPdf& pdf, std::string_view value) {
    if (const auto ref = RefNumber(value))
        return BodyDict(pdf.Body(*ref));
    return value;
}

// The fonts that a dictionary's resources name, and whether it has resources.
bool ResourceFonts(const TSpoolPdf& pdf, std::string_view dict,
                   std::map<std::string, long long, std::less<>>& fonts) {
    const auto resources = DictValue(dict, "/Resources");
    if (!resources)
        return false;
    if (const auto fontDict = DictValue(Resolved(pdf, *resources), "/Font"))
        for (const auto& [name, value] : DictEntries(Resolved(pdf, *fontDict)))
            if (const auto ref = RefNumber(value))
                fonts[std::string(name)] = *ref;
    return true;
}

} // namespace

TTextCompaction CompactText(TSpoolPdf& pdf, const TSpoolTextRuns* recorded) {
    std::vector<TPage> pages;
    std::set<long long> fontsElsewhere; // fonts that resources other than a page's name
    std::set<long long> contents;
    for (const long long number : pdf.Numbers()) {
        const std::string_view dict = BodyDict(pdf.Body(number));
        std::map<std::string, long long, std::less<>> fonts;
        if (dict.empty() || !ResourceFonts(pdf, dict, fonts))
            continue;
        const auto pageContents = DictValue(dict, "/Contents");
        const auto ref = pageContents ? RefNumber(*pageContents) : std::nullopt;
        if (DictValue(dict, "/Type") == "/Page" && ref && contents.insert(*ref).second)
            pages.push_back({*ref, std::move(fonts)});
        else
            for (const auto& [name, font] : fonts)
                fontsElsewhere.insert(font);
    }

    std::map<long long, TFont> fonts;
    std::map<long long, TSimpleFont> simple;
    for (const TPage& page : pages)
        for (const auto& [name, number] : page.Fonts)
            if (!fonts.count(number))
                if (auto font = ReadFont(pdf, number)) {
                    if (font->Simple && !fontsElsewhere.count(number))
                        if (auto parts = ReadSimple(pdf, *font))
                            simple.emplace(number, std::move(*parts));
                    font->Simple = simple.count(number) > 0;
                    fonts.emplace(number, std::move(*font));
                }

    // Rewrites every page; when a font turns out to be used in another way, it is kept as it is
    // and the pages are rewritten again.
    std::map<long long, std::string> rewritten; // content stream -> its new body
    TRecordedCodes codes;
    std::vector<bool> expanded;
    for (size_t attempt = 0; attempt <= fonts.size() + 1; ++attempt) {
        rewritten.clear();
        expanded.assign(recorded ? recorded->Count() : 0, false);
        for (auto& [number, font] : fonts) {
            font.Fitted.clear();
            font.Scale = 1;
            font.ScaleChosen = false;
        }
        bool again = false;
        for (const TPage& page : pages) {
            TPageFonts named;
            for (const auto& [name, number] : page.Fonts) {
                const auto at = fonts.find(number);
                named[name] = at == fonts.end() ? nullptr : &at->second;
            }
            const auto content = pdf.DecodedStream(page.Contents);
            TOutcome outcome = TOutcome::Unchanged;
            std::string out;
            bool changed = false;
            for (const bool runs : {true, false}) {
                if (!content)
                    break;
                out.clear();
                out.reserve(content->size() / 4);
                TContentRewriter rewriter(named, runs, recorded, &codes);
                outcome = rewriter.Run(*content, out);
                changed = rewriter.Changed();
                if (outcome == TOutcome::RunLost)
                    return TTextCompaction::RunsMissing;
                if (outcome == TOutcome::Done)
                    for (const size_t run : rewriter.Expanded()) {
                        // Each mark stands once in the file.
                        if (expanded[run])
                            return TTextCompaction::RunsMissing;
                        expanded[run] = true;
                    }
                if (outcome == TOutcome::FontUsedOtherwise)
                    fonts.at(rewriter.BadFont()).Simple = false;
                if (outcome != TOutcome::NoRuns)
                    break;
            }
            if (outcome == TOutcome::Done) {
                if (changed)
                    rewritten[page.Contents] = FlateStreamBody("", Deflated(out, Z_BEST_SPEED));
                continue;
            }
            if (outcome == TOutcome::FontUsedOtherwise) {
                again = true; // without that font
                break;
            }
            // A page left as it is keeps its fonts as they are; one that selects a font it does
            // not name keeps every font.
            for (auto& [number, font] : fonts) {
                // A plain reference: clang++ 14 cannot capture a structured binding.
                const auto& key = number;
                const bool named = std::any_of(page.Fonts.begin(), page.Fonts.end(),
                                               [&](const auto& entry) { return entry.second == key; });
                if (font.Simple && (named || outcome == TOutcome::UnknownFont))
                    font.Simple = false, again = true;
            }
            if (again)
                break;
        }
        if (!again)
            break;
    }
    // A run that did not go back in place of its mark would be missing from the paper.
    if (std::find(expanded.begin(), expanded.end(), false) != expanded.end())
        return TTextCompaction::RunsMissing;
    for (auto& [number, body] : rewritten)
        pdf.Replace(number, std::move(body));
    bool maps = false; // a ToUnicode map rewritten
    for (auto& [number, font] : fonts) {
        const auto beyondAt = codes.Beyond.find(number);
        const auto* beyond = beyondAt == codes.Beyond.end() ? nullptr : &beyondAt->second;
        if (font.Simple) {
            TSimpleFont& parts = simple.at(number);
            if (beyond != nullptr)
                if (const auto cmap = pdf.DecodedStream(font.ToUnicode))
                    if (auto map = RewrittenToUnicode(*cmap, 1, nullptr, beyond))
                        parts.ToUnicode = std::move(*map);
            MakeSimple(pdf, font, parts);
        } else if (font.ToUnicode != 0) {
            // A font that keeps its two-byte codes keeps its map, unless a blank reads as a tab or
            // a glyph beyond U+FFFF has no text.
            bool changed = false;
            const auto cmap = pdf.DecodedStream(font.ToUnicode);
            const auto map = cmap ? RewrittenToUnicode(*cmap, 2, &changed, beyond) : std::nullopt;
            if (map && changed) {
                pdf.Replace(font.ToUnicode, FlateStreamBody("", Deflated(*map, Z_DEFAULT_COMPRESSION)));
                maps = true;
            }
        }
    }
    return rewritten.empty() && !maps ? TTextCompaction::Unchanged : TTextCompaction::Changed;
}

} // namespace kx
