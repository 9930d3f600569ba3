// The fixture of the paint layer's suites: an engine on a small image canvas at 96 dpi whose text is
// measured with a font of fixed advances, so that every width and break of a case is exact, and
// which records the fonts it was asked to measure.
#pragma once

#include "../../model/store/StoreChecker.h"

#include "richtext/model/store/RteList.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace kx::test {

// Replaces the text by one paragraph per entry (each a single line as loaded) and lays it out.
inline void LoadPars(TRteRTFTextPaint& e, const std::vector<std::u32string>& pars) {
    std::vector<std::vector<std::u32string>> lines;
    for (const std::u32string& p : pars)
        lines.push_back({p});
    SetText(e, lines);
    e.ReformatAll();
}

// The arabic number style "n." whose number box is indent twips wide.
inline int AddNumberStyle(TRteRTFTextPaint& e, int indent) {
    TRteNumberStyleRec style;
    style.Style = rte_1;
    style.Indent = indent;
    RteSetNumberText(style.TextA, ".");
    return e.NumberStyles->AddStyle(style);
}

// Every code point is Advance units wide (or its entry in Widths); the font's height is its
// character height, four fifths of it above the base line.
class TFixedMeasure : public TRteTextMeasure {
public:
    struct TFontSeen {
        std::string Name;
        int Height;
        TFontStyles Style;
    };

    bool GetCharWidth(TCanvas& canvas, char32_t first, char32_t last, int* widths) override {
        if (first == 0)
            Measured.push_back({canvas.Font.Name(), canvas.Font.Height(), canvas.Font.Style()});
        for (char32_t c = first; c <= last; ++c)
            widths[c - first] = Width(c);
        return true;
    }
    bool GetTextMetrics(TCanvas& canvas, TEXTMETRIC& tm) override {
        const int h = std::abs(canvas.Font.Height());
        tm = TEXTMETRIC{};
        tm.tmHeight = h;
        tm.tmAscent = h * 4 / 5;
        tm.tmDescent = h - tm.tmAscent;
        tm.tmCharSet = canvas.Font.Charset();
        return true;
    }
    int TextWidth(TCanvas&, std::u32string_view text) override {
        int w = 0;
        for (char32_t c : text)
            w += Width(c);
        return w;
    }
    int Width(char32_t c) const {
        auto it = Widths.find(c);
        return it != Widths.end() ? it->second : Advance;
    }

    int Advance = 10;
    std::map<char32_t, int> Widths;
    std::vector<TFontSeen> Measured; // one entry per font measured
};

class TPaintTest : public ::testing::Test {
protected:
    TPaintTest() : Image(1, 1, QImage::Format_RGB32), Canvas(&Image, 96, 96) {
        E.SetTextMeasure(&Measure);
        E.SetCanvas(&Canvas);
        SetWidth(100);
    }
    void TearDown() override { EXPECT_EQ(CheckStore(E), ""); }

    // Lines are broken at a width of w logical units.
    void SetWidth(int w) {
        E.WordWrap = true;
        E.LogWidth = w;
        E.UpdatePageInfo(false);
    }
    // Replaces the text by one paragraph per entry (each a single line as loaded) and lays it out.
    void Load(const std::vector<std::u32string>& pars) { LoadPars(E, pars); }
    TParagraph* Par(int n) const { return E.GetParagraph(n); }
    TLine* Line(int par, int line) const { return LineOf(E, par, line); }
    // The paragraph's lines, "|" between them.
    std::u32string Lines(int par) const { return ParText(Par(par)); }
    // Applies styles to count characters of a paragraph's first line from pos.
    void Style(int par, int pos, int count, std::initializer_list<TOneWrtStyle> styles) {
        TLine* l = Par(par)->FirstLine;
        for (int i = pos; i < pos + count; ++i)
            for (TOneWrtStyle s : styles)
                l->Attrs[std::size_t(i)].Style.Include(s);
    }

    QImage Image;
    TCanvas Canvas;
    TFixedMeasure Measure;
    TRteRTFTextPaint E;
};

} // namespace kx::test
