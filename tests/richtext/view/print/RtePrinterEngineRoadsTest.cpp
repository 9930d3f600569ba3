// The print engine's roads against a printer wrapper that draws on an image: failures in the
// events, pages onto a canvas, the preprocessor's hooks, and text printed through rectangles.
#include "PrintTestSupport.h"
#include "richtext/view/print/RteCustomPrintPreprocessor.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"
#include "richtext/view/print/RtePrinterWrapper.h"

#include "platform/core/Arith.h"
#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/DeviceMode.h"

#include <QImage>
#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::TTestEdit;

using test::TImageWrapper;

class RtePrintRoads : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = RteTPrinterWrapper;
        RteTPrinterWrapper = &W;
    }
    void TearDown() override { RteTPrinterWrapper = FSaved; }

    static void Load(TTestEdit& e, const std::string& rtf) { test::LoadRtf(e, rtf); }

    TImageWrapper W;

private:
    TRtePrinterWrapper* FSaved = nullptr;
};

const char* TwoPages = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 one\\par two\\par\\page three\\par}";

TEST_F(RtePrintRoads, AFailingEventClosesTheDocumentAndRestoresTheEngine) {
    TTestEdit e;
    Load(e, TwoPages);
    TRteRTFTextInput& m = *e.Memo();
    const TRtePaintMode mode = m.PaintMode;
    e.PrintFooter = [](TComponent*, TCanvas*, int, int, int, int, int page, int) {
        if (page == 1)
            throw std::runtime_error("footer failed");
    };
    EXPECT_THROW(e.Print(), std::runtime_error);
    EXPECT_FALSE(W.Open);
    EXPECT_FALSE(e.PrintEngine()->GetPrinting());
    EXPECT_FALSE(m.Printing);
    EXPECT_FALSE(m.PrintingToDevice);
    EXPECT_FALSE(m.ReformatLock);
    EXPECT_EQ(m.PaintMode, mode);
    EXPECT_EQ(m.Canvas(), nullptr);
    // The engine prints again afterwards.
    e.PrintFooter = nullptr;
    e.Print();
    EXPECT_EQ(W.Docs, 2);
    EXPECT_EQ(W.Pages, 2);
}

// A printer with trays and duplex whose settings the engine may change.
class TTrayWrapper : public TImageWrapper {
public:
    TTrayWrapper() {
        Mode.dmFields = DM_DEFAULTSOURCE | DM_DUPLEX | DM_ORIENTATION;
        Mode.dmDefaultSource = 1;
    }
    void GetPrinter(std::string&, std::string&, std::string&, TDeviceMode*& mode) override { mode = &Mode; }
    TDeviceMode Mode;
};

// Collects what the print engine reports about the document it prints.
class TPrintMessages {
public:
    TPrintMessages() {
        Current = this;
        FPrevious =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (context.category && std::string(context.category) == RtePrintLog().categoryName())
                    Current->Lines.push_back(text.toStdString());
            });
    }
    ~TPrintMessages() {
        qInstallMessageHandler(FPrevious);
        Current = nullptr;
    }
    std::vector<std::string> Lines;

private:
    static inline TPrintMessages* Current = nullptr;
    QtMessageHandler FPrevious = nullptr;
};

TEST_F(RtePrintRoads, PaperBinsAndDuplexOnlyChangeBetweenDocuments) {
    TTrayWrapper trays;
    RteTPrinterWrapper = &trays;
    TTestEdit e;
    Load(e, TwoPages);
    TRtePrinterEngine& engine = *e.PrintEngine();
    engine.KeepPaperSize = true;

    // Outside a document: a duplex change alone is a change the printer gets, the tray stays.
    engine.PrintDuplex = true;
    engine.SelectPaperBin(1);
    EXPECT_EQ(trays.Mode.dmDuplex, DMDUP_VERTICAL);
    EXPECT_EQ(trays.Mode.dmDefaultSource, 1);
    engine.PrintDuplex = false;
    engine.SelectPaperBin(1);
    EXPECT_EQ(trays.Mode.dmDuplex, DMDUP_SIMPLEX);
    EXPECT_FALSE(RteDuplexSwitchedOn);

    // Inside a document: the second page asks for another tray, which one CUPS job cannot give.
    // The document keeps its settings and says so to whoever prints it, once.
    TPrintMessages messages;
    engine.PaperBinFirstPage = 1;
    engine.PaperBinOtherPages = 2;
    e.Print();
    EXPECT_EQ(trays.Pages, 2);
    EXPECT_EQ(trays.Mode.dmDefaultSource, 1);
    ASSERT_EQ(messages.Lines.size(), 1u);
    EXPECT_EQ(messages.Lines[0],
              "Paper bin 2 asked for inside a print document: the document keeps its settings");
}

TEST_F(RtePrintRoads, ALongTextBreaksIntoPagesByHeight) {
    // No page break in the text: the pages come from the lines' heights on the printer's page.
    TTestEdit e;
    std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
    for (int i = 0; i < 200; ++i)
        rtf += "line " + std::to_string(i) + "\\par ";
    Load(e, rtf + "}");
    e.Print();
    EXPECT_EQ(W.Docs, 1);
    EXPECT_GT(W.Pages, 3);
}

TEST_F(RtePrintRoads, PagesOntoACanvas) {
    TTestEdit e;
    Load(e, TwoPages);
    QImage img(400, 400, QImage::Format_RGB32);
    TCanvas c(&img, 96, 96);
    TRteRTFTextInput& m = *e.Memo();
    m.SetCanvas(&c);
    m.SetScreenResMode(rm1440);
    TRtePrinterEngine& p = *e.PrintEngine();
    const TTextHeader& h = *m.Header();

    // Zoom 0 without stretching paints at 100 percent; the text goes on after page 1 only.
    EXPECT_TRUE(e.PrintPageOnCanvas(&c, TRect{0, 0, 400, 400}, 0, TRtePrintPageMode{ppmUseBorders}));
    EXPECT_EQ(e.PrintPageZoom, 100);
    EXPECT_EQ(e.PrintPageRect.Right, MulDiv(h.GetPageWidth(), 96, 1440));
    EXPECT_FALSE(e.PrintPageOnCanvas(&c, TRect{0, 0, 400, 400}, 1, TRtePrintPageMode{ppmUseBorders}));
    EXPECT_FALSE(e.PrintPageOnCanvas(&c, TRect{0, 0, 400, 400}, 5, TRtePrintPageMode{ppmUseBorders}));

    // Stretched both ways into a rectangle half as high as the page needs: the height decides.
    const int pageH = MulDiv(h.GetPageHeight(), 96, 1440);
    p.PrintPageOnCanvas(&c, TRect{0, 0, 2000, pageH / 2}, 0,
                        TRtePrintPageMode{ppmUseBorders, ppmStretchWidth, ppmStretchHeight}, 0);
    EXPECT_NEAR(p.Zoom, 50, 1);

    // Events fire only when asked for.
    int headers = 0;
    e.PrintHeader = [&](TComponent*, TCanvas*, int, int, int, int, int, int) { ++headers; };
    e.PrintPageOnCanvas(&c, TRect{0, 0, 400, 400}, 0, TRtePrintPageMode{ppmUseBorders});
    EXPECT_EQ(headers, 0);
    e.PrintPageOnCanvas(&c, TRect{0, 0, 400, 400}, 0, TRtePrintPageMode{ppmUseBorders, ppmUseEvents});
    EXPECT_EQ(headers, 1);
    // The engine is as it was.
    EXPECT_EQ(m.Canvas(), &c);
    EXPECT_FALSE(m.Printing);
    c.Release();
}

class TRecordingPreprocessor : public TRteCustomPrintPreprocessor {
public:
    using TRteCustomPrintPreprocessor::TRteCustomPrintPreprocessor;
    void BeforePrintLine(int, int& y, TParagraph*, TLine*) override {
        Lines.push_back(y);
        y += Shift;
    }
    void AfterPrintLine(int, int&, TParagraph*, TLine*) override {}
    void AfterPrintLastLine(int, int, TParagraph*, TLine*) override { ++LastLines; }
    void BeforePrintPage(int page) override { PagesSeen.push_back(page); }
    void AfterPrintPage(int) override {}
    void BeforeAfterApplyPageBreaks(TRteRTFText*, bool before) override { Breaks += before ? 1 : 0; }
    std::vector<int> Lines, PagesSeen;
    int Shift = 0, LastLines = 0, Breaks = 0;
};

TEST_F(RtePrintRoads, PreprocessorHooksAndMovedLines) {
    TTestEdit a, b;
    Load(a, TwoPages);
    Load(b, TwoPages);
    TRecordingPreprocessor pre;
    pre.SetEditBox(&a);
    pre.Shift = 100;
    a.Print();
    EXPECT_EQ(pre.PagesSeen, (std::vector<int>{0, 1}));
    EXPECT_EQ(pre.LastLines, 2);
    EXPECT_GT(pre.Breaks, 0);
    ASSERT_EQ(pre.Lines.size(), 4u); // with the empty paragraph after the last mark
    // Moving the first line moves the second with it.
    EXPECT_EQ(pre.Lines[1] - pre.Lines[0], 100 + a.Memo()->FirstPar->FirstLine->Height);
    EXPECT_EQ(pre.BodyTop, MulDiv(a.Memo()->Header()->GetTopMargin(), 100, 1440));

    // Attached to a second control, it leaves the first.
    pre.SetEditBox(&b);
    EXPECT_EQ(a.PrintEngine()->Preprocessor, nullptr);
    EXPECT_EQ(b.PrintEngine()->Preprocessor, &pre);
    pre.Lines.clear();
    a.Print();
    EXPECT_TRUE(pre.Lines.empty());
}

TEST_F(RtePrintRoads, TextThroughRectanglesAndWords) {
    TTestEdit e;
    std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
    for (int i = 0; i < 30; ++i)
        rtf += "line " + std::to_string(i) + "\\par ";
    Load(e, rtf + "}");
    QImage img(300, 300, QImage::Format_RGB32);
    TCanvas c(&img, 96, 96);
    // Each call prints what fits into 100 pixels and says where to go on.
    int start = 0, calls = 0, total = 0;
    do {
        const int next = e.Print_xywh(&c, 0, 0, 250, 100, start, rtePrintCalc);
        ASSERT_TRUE(next == 0 || next > start);
        total += (next == 0 ? 31 : next) - start;
        start = next;
    } while (start != 0 && ++calls < 100);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(total, 31); // every line once, the empty last paragraph included
    EXPECT_EQ(e.Print_xywh(&c, 0, 0, 250, 100, 500, rteNormalPrint), 0);

    // Words: whole words only, also before punctuation and after an opening parenthesis.
    TTestEdit w;
    Load(w, "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 word. (word words\\par}");
    TAttr bold;
    bold.Style.Include(afsBold);
    w.ChangeAttrOfWord(U"WORD", bold, TWhatToChange{wtcAddStyle});
    TLine* l = w.Memo()->FirstPar->FirstLine;
    auto boldAt = [&](int i) { return l->Attrs[std::size_t(i)].Style.Has(afsBold); };
    EXPECT_TRUE(boldAt(0));
    EXPECT_TRUE(boldAt(7));
    EXPECT_FALSE(boldAt(12));
    c.Release();
}

} // namespace
} // namespace kx
