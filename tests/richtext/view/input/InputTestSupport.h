// The fixture of the editing engine's suites: an editing engine laid out on a small image canvas
// at 96 dpi with the fixed-advance font of the paint suites (every character 10 units wide), lines
// broken at 100 units, so that nine characters fit on a line. Places are written "par:line:pos".
#pragma once

#include "../layout/PaintTestSupport.h"

#include "richtext/view/input/RteRTFTextInput.h"

#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

namespace kx::test {

class TInputTest : public ::testing::Test {
protected:
    TInputTest() : Image(1, 1, QImage::Format_RGB32), Canvas(&Image, 96, 96) {
        E.SetTextMeasure(&Measure);
        E.SetCanvas(&Canvas);
        E.WordWrap = true;
        E.LogWidth = 100;
        E.LogHeight = 200;
        E.ScreenWidth = 100;
        E.ScreenHeight = 200;
        E.PaintMode = TRtePaintMode{};
        E.UpdatePageInfo(false);
    }
    void TearDown() override { EXPECT_EQ(CheckStore(E), ""); }

    // One paragraph per entry, laid out, the cursor at the start.
    void Load(const std::vector<std::u32string>& pars) {
        LoadPars(E, pars);
        At(0, 0, 0);
    }
    // Loads an RTF document and lays it out; the cursor at the start.
    void LoadRtf(const std::string& rtf) {
        E.Clear();
        E.TextLoadFormat = "RTF";
        TStringStream s(rtf);
        E.LoadFromStream(s);
        ASSERT_EQ(E.LastError, 0);
        E.ReformatAll();
        At(0, 0, 0);
    }
    std::string SaveRtf() {
        E.TextSaveFormat = "RTF";
        TStringStream s;
        E.SaveToStream(s);
        return s.DataString();
    }
    void At(int par, int line, int pos) {
        E.CPPar = Par(par);
        E.CPLine = Line(par, line);
        E.CPPos = pos;
    }
    // The cursor as "par:line:pos".
    std::string Cursor() const { return Place(E.CPPar, E.CPLine, E.CPPos); }
    std::string Place(TParagraph* par, TLine* line, int pos) const {
        int pi = 0, li = 0;
        for (TParagraph* p = E.FirstPar; p && p != par; p = p->Next)
            ++pi;
        for (TLine* l = par ? par->FirstLine : nullptr; l && l != line; l = l->Next)
            ++li;
        return std::to_string(pi) + ":" + std::to_string(li) + ":" + std::to_string(pos);
    }
    // Anchors a selection at one place and extends it to another.
    void Select(int par1, int line1, int pos1, int par2, int line2, int pos2) {
        E.Mark_Selection(Par(par1), Line(par1, line1), pos1, false, false);
        E.Mark_Selection(Par(par2), Line(par2, line2), pos2, true, false);
    }
    TParagraph* Par(int n) const { return E.GetParagraph(n); }
    TLine* Line(int par, int line) const { return LineOf(E, par, line); }
    std::u32string Lines(int par) const { return ParText(Par(par)); }
    // Every paragraph's lines, paragraphs separated by "/".
    std::u32string Text() const {
        std::u32string s;
        for (TParagraph* p = E.FirstPar; p; p = p->Next) {
            if (p != E.FirstPar)
                s += U'/';
            s += ParText(p);
        }
        return s;
    }
    int ParCount() const { return E.GetParCount(); }

    QImage Image;
    TCanvas Canvas;
    TFixedMeasure Measure;
    TRteRTFTextInput E;
};

} // namespace kx::test
