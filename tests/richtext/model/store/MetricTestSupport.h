// The store's geometry and vertical layout under test: an engine whose layout level measures with
// fixed metrics, so that every width, height and page break of a case is exact. Every character is
// Advance pixels wide (or its entry in Widths); a font of s points (0: 10) is 2s pixels high with
// its base line four fifths down. Lines are not broken: a test gives each paragraph its lines.
#pragma once

#include "IoTestSupport.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/SpecialText.h"

#include <map>
#include <string>
#include <vector>

namespace kx::test {

class TMetricEngine : public TIoTestEngine {
public:
    void SetGlobalVar(const TAttr& attr) override {
        TRteFontCacheEntry& e = FontCacheEntry();
        e.LineHeight = FontHeight(attr);
        e.Base = e.LineHeight * 4 / 5;
        ++FontsSet;
    }

    static int FontHeight(const TAttr& a) { return 2 * (a.Size != 0 ? a.Size : 10); }
    int Width(char32_t c) const {
        auto it = Widths.find(c);
        return it != Widths.end() ? it->second : Advance;
    }

    // Every character of the paragraph gets its width, height and base line.
    void Measure(TParagraph* p) {
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len && l->HasAttrs(); ++i) {
                TAttr& a = l->Attrs[std::size_t(i)];
                a.Width = std::int16_t(Width(l->Chars[std::size_t(i)]));
                a.Height = std::int16_t(FontHeight(a));
                a.Base = std::int16_t(a.Height * 4 / 5);
            }
    }
    // Measures every paragraph, gives every line its height and places the lines.
    int Layout() {
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            Measure(p);
            for (TLine* l = p->FirstLine; l; l = l->Next)
                LineHeight(p, l);
        }
        return Set_TopOffset(nullptr);
    }

    int Advance = 10;
    std::map<char32_t, int> Widths;
    int FontsSet = 0;
};

class TMetricTest : public TStoreTestOf<TMetricEngine> {
protected:
    void SetUp() override { SetResolution(); }
    // 96 pixels per inch, tab stops where they are set.
    void SetResolution() {
        TTextHeader& h = *E.Header();
        h.XPixelsPerInch = h.YPixelsPerInch = 96;
        h.NoTabRounding = true;
        h.RecalcLayout();
        h.ReCalculateTabs();
    }
    // A page of the given usable height in pixels at 96 dpi (15 twips a pixel), without margins.
    void SetPage(int usablePixels, int topMarginTwips = 0, int bottomMarginTwips = 0) {
        TTextHeader& h = *E.Header();
        h.TopMargin = topMarginTwips;
        h.BottomMargin = bottomMarginTwips;
        h.LayoutHeight = usablePixels * 15 + topMarginTwips + bottomMarginTwips;
        h.RecalcLayout();
    }
    // A standalone paragraph list of one paragraph with lines of the given heights, for a header
    // or footer text.
    TParagraph* TextOfHeight(int pixels) {
        TParagraph* p = nullptr;
        E.NewParagraph(p, 4);
        TLine* l = p->FirstLine;
        E.AppendToLine(p, l, U"h", E.ActAttr);
        l->Height = std::uint16_t(pixels);
        return p;
    }
    void AddSpecialText(TRtePagePropertyRange range, bool header, int pixels) {
        E.CreateSpecialText(range, header)->SetFirstPar(TextOfHeight(pixels));
    }
    // Paragraphs whose lines are all one-character lines of one font size; n lines each. The page
    // stays as it was set; header and footer texts go with the old text.
    void Lines(const std::vector<int>& counts) {
        std::vector<std::vector<std::u32string>> pars;
        for (int n : counts)
            pars.push_back(std::vector<std::u32string>(std::size_t(n), U"x"));
        const TTextHeader& h = *E.Header();
        const int height = h.LayoutHeight, top = h.TopMargin, bottom = h.BottomMargin;
        const int header = h.MarginHeader, footer = h.MarginFooter;
        const bool inMargins = h.PrintHeaderFooterInPageMargins;
        SetText(E, pars);
        TTextHeader& n = *E.Header();
        n.LayoutHeight = height;
        n.TopMargin = top;
        n.BottomMargin = bottom;
        n.MarginHeader = header;
        n.MarginFooter = footer;
        n.PrintHeaderFooterInPageMargins = inMargins;
        SetResolution();
    }
    // The indexes (over the whole text) of the lines that start a page.
    std::vector<int> PageStarts() const {
        std::vector<int> r;
        int i = 0;
        for (TParagraph* p = E.FirstPar; p; p = p->Next)
            for (TLine* l = p->FirstLine; l; l = l->Next, ++i)
                if (l->Flags.Has(listAutoNewPage))
                    r.push_back(i);
        return r;
    }
};

} // namespace kx::test
