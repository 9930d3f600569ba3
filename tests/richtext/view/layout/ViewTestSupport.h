// The fixture of the view's suites: an engine whose canvas is a recording device (200 x 100 pixels
// at 96 dpi) and whose window is a recording host, text measured with the fixed-advance font of
// the paint suites (every character 10 units wide; a 10-point font is 13 units high).
#pragma once

#include "PaintTestSupport.h"
#include "RecordingCanvas.h"

#include "richtext/view/layout/RteViewHost.h"

#include <QColor>
#include <vector>

namespace kx::test {

// Records what the view asks of its window.
class TRecordingHost : public TRteViewHost {
public:
    struct TScroll {
        int Dx, Dy;
        TRect Clip;
    };
    struct TRange {
        bool Vertical;
        int Range, Position, Page;
    };

    TRect ClientRect() const override { return Client; }
    bool HandleAllocated() const override { return true; }
    bool Focused() const override { return true; }
    void CreateCaret(int w, int h) override { CaretSize = {w, h}; }
    void ShowCaret() override { CaretShown = true; }
    void DestroyCaret() override { CaretShown = false; }
    void SetCaretPos(int x, int y) override { CaretPos = {x, y}; }
    void InvalidateRect(const TRect& r) override { Invalidated.push_back(r); }
    void ScrollWindow(int dx, int dy, const TRect& clip) override { Scrolls.push_back({dx, dy, clip}); }
    void SetScrollRange(bool vertical, int range, int position, int page) override {
        Ranges.push_back({vertical, range, position, page});
    }
    void PostGuiUpdate() override { ++GuiPosts; }
    void SetClientSize(int w, int h) override {
        Client.Right = Client.Left + w;
        Client.Bottom = Client.Top + h;
    }
    TRteRTFTextPaint* PreviousBox() override { return Previous; }
    TRteRTFTextPaint* NextBox() override { return Next; }

    void Reset() {
        Invalidated.clear();
        Scrolls.clear();
        Ranges.clear();
        GuiPosts = 0;
    }

    TRect Client{0, 0, 200, 100};
    std::vector<TRect> Invalidated;
    std::vector<TScroll> Scrolls;
    std::vector<TRange> Ranges;
    int GuiPosts = 0;
    TSize CaretSize;
    TPoint CaretPos;
    bool CaretShown = false;
    TRteRTFTextPaint* Previous = nullptr;
    TRteRTFTextPaint* Next = nullptr;
};

class TViewTest : public ::testing::Test {
protected:
    TViewTest() : Device(200, 100), Canvas(&Device, 96, 96) {
        E.SetTextMeasure(&Measure);
        E.SetCanvas(&Canvas);
        SetView(200, 100);
        E.SetHost(&Host);
    }
    void TearDown() override { EXPECT_EQ(CheckStore(E), ""); }

    // A view of w x h pixels whose lines break at its width.
    void SetView(int w, int h) {
        Host.Client = TRect{0, 0, w, h};
        E.ScreenWidth = w;
        E.ScreenHeight = h;
        E.LogWidth = w;
        E.LogHeight = h;
        E.WordWrap = true;
        E.UpdatePageInfo(false);
    }
    // One paragraph per entry, laid out.
    void Load(const std::vector<std::u32string>& pars) {
        LoadPars(E, pars);
        E.CPPar = E.FirstPar;
        E.CPLine = E.FirstPar->FirstLine;
        E.CPPos = 0;
    }
    TParagraph* Par(int n) const { return E.GetParagraph(n); }
    TLine* Line(int par, int line) const { return LineOf(E, par, line); }
    // Paints the whole view as the host's paint event does, on an empty record.
    void PaintAll() {
        Device.Clear();
        E.PaintEvent(nullptr);
        Canvas.Release();
    }

    TRecordingDevice Device;
    TCanvas Canvas;
    TFixedMeasure Measure;
    TRecordingHost Host; // outlives the engine, which keeps a caret on it
    TRteRTFTextPaint E;
};

} // namespace kx::test
