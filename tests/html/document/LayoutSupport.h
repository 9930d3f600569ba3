// Laying out built documents in tests: a text measure in which every character is 10 pixels wide
// (so line breaks do not depend on the fonts installed), a canvas on an image, and helpers that
// find the sections of a laid-out tree.
#pragma once

#include "BuilderSupport.h"
#include "html/document/Block.h"
#include "html/document/Section.h"
#include "html/styles/HtTextMeasure.h"
#include "platform/graphics/Canvas.h"

#include <QImage>
#include <vector>

namespace kx::test {

class TFixedMeasure : public ThtTextMeasure {
public:
    static constexpr int Advance = 10;
    int TextWidth(TCanvas& /*canvas*/, const TMyFont& /*font*/, const char16_t* /*p*/, int n) override {
        return n > 0 ? n * Advance : 0;
    }
    int FitText(TCanvas& /*canvas*/, const TMyFont& /*font*/, const char16_t* /*p*/, int max, int width,
                int& extent) override {
        const int n = width <= 0 ? 0 : std::min(max, width / Advance);
        extent = n * Advance;
        return n;
    }
    int MaxCharWidth(const TMyFont& /*font*/) override { return Advance; }
};

// A document laid out at a width with the fixed measure, drawn onto an image on demand.
struct TLaidOutDocument : TTestDocument {
    TFixedMeasure Measure;
    QImage Image{800, 600, QImage::Format_RGB32};
    TCanvas Canvas{&Image, 96, 96};
    int Height = 0;
    int ScrollWidth = 0;

    TLaidOutDocument() { Root.SetTextMeasure(&Measure); }
    // Builds the page and lays it out at the width.
    void Layout(const std::string& html, int width) {
        Parse(html);
        Root.SetTextMeasure(&Measure);
        Relayout(width);
    }
    void Relayout(int width) {
        // What the root's own layout pass does first: a new pass (tables compute their column
        // widths again) with no table being laid out.
        ++Root.CycleNumber;
        Root.TableNestLevel = 0;
        Root.InLogic2 = false;
        int curs = 0;
        Height = Root.DoLogic(Canvas, 0, width, 0, 0, ScrollWidth, curs);
    }
    // Draws the part of the document from y = top on; the image starts white.
    void Paint(int top = 0) {
        Image.fill(Qt::white);
        Root.YOff = top;
        const TRect r{0, 0, Image.width(), Image.height()};
        Root.Draw(Canvas, r, Image.width(), 0, 0, 0, 0);
        Canvas.Release();
    }
    QRgb Pixel(int x, int y) const { return Image.pixel(x, y) & 0xFFFFFF; }
};

// Every block of the tree in document order (the body first).
inline void CollectBlocks(const TCellBasic& cell, std::vector<TBlock*>& out) {
    for (int i = 0; i < cell.Count(); ++i)
        if (auto* b = dynamic_cast<TBlock*>(cell[i])) {
            out.push_back(b);
            CollectBlocks(*b->MyCell, out);
        }
}

inline std::vector<TBlock*> Blocks(const TCellBasic& cell) {
    std::vector<TBlock*> out;
    CollectBlocks(cell, out);
    return out;
}

// Every text section of the tree in document order.
inline void CollectTexts(const TCellBasic& cell, std::vector<TSection*>& out) {
    for (int i = 0; i < cell.Count(); ++i) {
        if (auto* s = dynamic_cast<TSection*>(cell[i]))
            out.push_back(s);
        else if (auto* b = dynamic_cast<TBlock*>(cell[i]))
            CollectTexts(*b->MyCell, out);
    }
}

inline std::vector<TSection*> Texts(const TCellBasic& cell) {
    std::vector<TSection*> out;
    CollectTexts(cell, out);
    return out;
}

// The text of each line of a section.
inline std::vector<std::u16string> LineTexts(const TSection& s) {
    std::vector<std::u16string> out;
    for (int i = 0; i < s.Lines.Count(); ++i)
        out.push_back(s.BuffS.substr(static_cast<std::size_t>(s.Lines[i]->Start),
                                     static_cast<std::size_t>(s.Lines[i]->Ln)));
    return out;
}

} // namespace kx::test
