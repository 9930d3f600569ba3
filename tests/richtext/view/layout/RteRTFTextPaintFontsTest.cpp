// Attributes to fonts: the canvas's font, colours and special styles, the cache of measured fonts,
// widths from real fonts, and attribute changes of the selection.
#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "PaintTestSupport.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Canvas.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

using namespace kx;
using kx::test::TPaintTest;

namespace {

TAttr Attr(int size, std::initializer_list<TOneWrtStyle> styles = {}) {
    TAttr a;
    a.Size = std::uint8_t(size);
    for (TOneWrtStyle s : styles)
        a.Style.Include(s);
    return a;
}

TColor EntryRGB(TRteRTFTextPaint& e, int i) {
    const TRteColorEntry& c = e.Header()->ColorTable[std::size_t(i)];
    return RGB(c.Red, c.Green, c.Blue);
}

TEST_F(TPaintTest, FontsThatMeasureAlikeShareACacheEntry) {
    Measure.Measured.clear();
    for (TOneWrtStyle s : {afsUnderline, afsStrikeOut, afsMisSpelled, afsWasChecked}) {
        const TAttr a = Attr(10, {s});
        E.SetGlobalVar(a);
    }
    EXPECT_EQ(Measure.Measured.size(), 1u);
    const TAttr bold = Attr(10, {afsBold}), italic = Attr(10, {afsItalic}), larger = Attr(12);
    E.SetGlobalVar(bold);
    E.SetGlobalVar(italic);
    E.SetGlobalVar(larger);
    ASSERT_EQ(Measure.Measured.size(), 4u);
    EXPECT_EQ(Measure.Measured[1].Style, fsBold);
    EXPECT_EQ(Measure.Measured[2].Style, fsItalic);
    EXPECT_EQ(Measure.Measured[3].Height, -16);
    EXPECT_EQ(E.FontCacheUsed, 4);
}

TEST_F(TPaintTest, FullCacheGivesUpTheLeastRecentlyUsedFont) {
    E.SetFontCache(2);
    const TAttr a = Attr(10), b = Attr(11), c = Attr(12);
    Measure.Measured.clear();
    for (const TAttr* x : {&a, &b, &a, &c, &a, &b})
        E.SetGlobalVar(*x);
    // a and b are measured, a is used again, c takes b's place, a is still there, b comes back
    // in the place of c.
    ASSERT_EQ(Measure.Measured.size(), 4u);
    EXPECT_EQ(Measure.Measured[2].Height, -16);
    EXPECT_EQ(Measure.Measured[3].Height, -15);
    EXPECT_EQ(E.FontCacheUsed, 2);

    // With one entry every change of font measures again.
    E.SetFontCache(0);
    EXPECT_EQ(E.FontCacheCount(), 1);
    Measure.Measured.clear();
    for (const TAttr* x : {&a, &b, &a})
        E.SetGlobalVar(*x);
    EXPECT_EQ(Measure.Measured.size(), 3u);
}

TEST_F(TPaintTest, FontHeightFollowsSizeScriptAndResizing) {
    struct TCase {
        TAttr A;
        int Resizing;
        int Height;
    };
    for (const TCase& c : {TCase{Attr(0), 100, -13}, // size 0 is the default 10 points
                           TCase{Attr(10, {afsSuper}), 100, -8}, TCase{Attr(10, {afsIsFootnote}), 100, -8},
                           TCase{Attr(20), 100, -27}, TCase{Attr(10), 200, -26}}) {
        E.Resizing = c.Resizing;
        TAttr a = c.A;
        E.SetCanvasAttr(&a, nullptr);
        EXPECT_EQ(Canvas.Font.Height(), c.Height);
    }
    E.Resizing = 100;
    const TAttr zero = Attr(0);
    E.SetGlobalVar(zero);
    EXPECT_EQ(E.FontCacheEntry().LineHeight, 13);
    EXPECT_EQ(E.FontCacheEntry().Base, 10);
}

TEST_F(TPaintTest, FontBeyondTheTableIsRepaired) {
    TAttr a = Attr(30, {afsBold});
    a.Font = 120;
    a.TextColorNo = 5;
    E.SetCanvasAttr(&a, nullptr);
    EXPECT_EQ(a.Font, 0);
    EXPECT_EQ(a.Size, 10);
    EXPECT_EQ(a.TextColorNo, 0);
    EXPECT_TRUE(a.Style.Empty());
}

TEST_F(TPaintTest, ColoursOfTextAndBackground) {
    // 16 colours: the text colour in the low and the background in the high four bits.
    TAttr a = Attr(10);
    a.TextColorNo = 33;
    E.SetCanvasAttr(&a, nullptr);
    EXPECT_EQ(Canvas.Font.Color(), EntryRGB(E, 1));
    EXPECT_EQ(Canvas.Brush.Color(), EntryRGB(E, 2));
    EXPECT_EQ(Canvas.Brush.Style(), bsSolid);

    E.Use256Colors = true;
    a.TextColorNo = 3;
    a.BKColorNo = 4;
    E.SetCanvasAttr(&a, nullptr);
    EXPECT_EQ(Canvas.Font.Color(), EntryRGB(E, 3));
    EXPECT_EQ(Canvas.Brush.Color(), EntryRGB(E, 4));

    // Black in colour 0 is the window's text colour on screen, black on paper; no background is
    // the control's colour on screen and none on paper.
    const TColor saved = rteClWindowText;
    rteClWindowText = RGB(1, 2, 3);
    a.TextColorNo = 0;
    a.BKColorNo = 0;
    E.SetCanvasAttr(&a, nullptr);
    EXPECT_EQ(Canvas.Font.Color(), RGB(1, 2, 3));
    EXPECT_EQ(Canvas.Brush.Color(), clWindow);
    E.PaintMode.Include(prOnlyPaintLine);
    E.SetCanvasAttr(&a, nullptr);
    EXPECT_EQ(Canvas.Font.Color(), clBlack);
    EXPECT_EQ(Canvas.Brush.Style(), bsClear);
    rteClWindowText = saved;
}

TEST_F(TPaintTest, SpecialStylesOverrideTheAttribute) {
    E.HyperlinkTextAttr->SetBold(tsTRUE);
    TAttr link = Attr(10, {afsHyperLink});
    E.SetCanvasAttr(&link, nullptr);
    EXPECT_EQ(E.GetSpecialTextStyle(link), E.HyperlinkTextAttr.get());
    EXPECT_TRUE(E.CanvasAttrState.Underline);
    EXPECT_EQ(E.CanvasAttrState.UnderlineColor, clBlue);
    EXPECT_EQ(Canvas.Font.Style(), fsBold);
    // A special style that is not for print-outs is not used on paper.
    E.HyperlinkTextAttr->SetAlsoUseForPrintout(false);
    E.PaintMode.Include(prOnlyPaintLine);
    E.SetCanvasAttr(&link, nullptr);
    EXPECT_EQ(E.GetSpecialTextStyle(link), nullptr);
    EXPECT_FALSE(E.CanvasAttrState.Underline);
    EXPECT_EQ(Canvas.Font.Style(), 0);
}

TEST_F(TPaintTest, WidthTableTakesItsFixedReplacements) {
    Measure.Widths = {{U' ', 7}, {U'C', 13}, {U'\'', 8}};
    const TAttr italic = Attr(10, {afsItalic});
    E.SetGlobalVar(italic);
    const TRteFontCacheEntry& e = E.FontCacheEntry();
    EXPECT_EQ(e.Widths[160], 7);  // the non-breaking space is a space
    EXPECT_EQ(e.Widths[128], 13); // as wide as "C"
    EXPECT_EQ(e.Widths[39], 10);  // an italic apostrophe is a quarter wider
}

TEST_F(TPaintTest, AbsoluteFontHeightIsAHundredAndTwentyPercent) {
    E.ViewOptions.Include(rteUseAbsoluteFontHeight);
    const TAttr a = Attr(10);
    E.SetGlobalVar(a);
    EXPECT_EQ(E.FontCacheEntry().LineHeight, 16);
}

TEST_F(TPaintTest, CodePointsBeyondTheTableAreMeasuredOnceInTheirOwnFont) {
    Measure.Widths = {{U'\u4E2D', 20}};
    const TAttr a = Attr(10), b = Attr(20);
    E.SetGlobalVar(a);
    EXPECT_EQ(E.FontCharWidth(U'\u4E2D'), 20);
    EXPECT_EQ(E.FontCacheEntry().WideWidths.count(U'\u4E2D'), 1u);

    // Another font on the canvas meanwhile: the code point is still measured in the entry's font,
    // and the canvas keeps the other one.
    Measure.Widths.clear();
    TAttr other = b;
    E.SetCanvasAttr(&other, nullptr);
    struct TByHeight : kx::test::TFixedMeasure {
        bool GetCharWidth(TCanvas& c, char32_t first, char32_t last, int* widths) override {
            for (char32_t ch = first; ch <= last; ++ch)
                widths[ch - first] = std::abs(c.Font.Height());
            return true;
        }
    } byHeight;
    E.SetTextMeasure(&byHeight);
    E.SetGlobalVar(a);
    E.SetCanvasAttr(&other, nullptr);
    EXPECT_EQ(E.FontCharWidth(U'\u0416'), 13);
    EXPECT_EQ(Canvas.Font.Height(), -27);
    E.SetTextMeasure(&Measure);
}

TEST_F(TPaintTest, MeasuringEventsChangeTheEntry) {
    E.OnMeasureFont = [](TRteRTFTextPaint*, const std::string&, int&, int& height, int&,
                         std::int32_t(&widths)[257], const TEXTMETRIC&) {
        height = 20;
        widths[int('x')] = 3;
    };
    const TAttr a = Attr(10);
    E.SetGlobalVar(a);
    EXPECT_EQ(E.FontCacheEntry().LineHeight, 20);
    EXPECT_EQ(E.FontCacheEntry().Widths[int('x')], 3);

    // A changed entry is never matched again: the font is measured afresh next time.
    E.OnMeasureChar = [](TComponent*, bool& ignore, double& widthMul, double&, const TAttr&) {
        ignore = false;
        widthMul = 2;
    };
    Measure.Measured.clear();
    E.SetGlobalVar(a);
    EXPECT_EQ(E.FontCacheEntry().Widths[int('y')], 20);
    EXPECT_TRUE(E.FontCacheEntry().Modified);
    E.SetGlobalVar(a);
    EXPECT_EQ(Measure.Measured.size(), 1u);
}

TEST_F(TPaintTest, ColourTableAccessors) {
    E.SetColorTable(3, clRed);
    EXPECT_EQ(E.GetColorTable(3), RGB(255, 0, 0));
    const TColor before = EntryRGB(E, 255);
    E.SetColorTable(255, clRed);
    EXPECT_EQ(EntryRGB(E, 255), before);
    EXPECT_EQ(E.GetColorTable(255), 0);
}

TEST_F(TPaintTest, TextStyleChangesTheSelectionAndTheCurrentAttribute) {
    Load({U"aaaa bbbb cccc"});
    E.SelPar1 = E.SelPar2 = Par(0);
    E.SelLine1 = Line(0, 0);
    E.SelPos1 = 5;
    E.SelLine2 = Line(0, 0);
    E.SelPos2 = 9;
    Measure.Widths = {{U'b', 10}};
    Measure.Measured.clear();
    E.TextStyle(TWrtStyles{afsBold}, true);
    const std::u32string text = Lines(0);
    ASSERT_EQ(text, U"aaaa bbbb |cccc");
    EXPECT_FALSE(Line(0, 0)->Attrs[4].Style.Has(afsBold));
    EXPECT_TRUE(Line(0, 0)->Attrs[5].Style.Has(afsBold));
    EXPECT_TRUE(Line(0, 0)->Attrs[8].Style.Has(afsBold));
    EXPECT_FALSE(Line(0, 0)->Attrs[9].Style.Has(afsBold));
    EXPECT_TRUE(E.ActAttr.Style.Has(afsBold));
    bool boldMeasured = false;
    for (const auto& f : Measure.Measured)
        boldMeasured = boldMeasured || f.Style == fsBold;
    EXPECT_TRUE(boldMeasured);
    // The empty set replaces the style by none.
    E.TextStyle(TWrtStyles{}, true);
    EXPECT_FALSE(Line(0, 0)->Attrs[5].Style.Has(afsBold));
}

// Widths of a real font equal Qt's unhinted advances of its face at the canvas's resolution.
class RealFontWidths : public ::testing::TestWithParam<int> {};

TEST_P(RealFontWidths, EqualQtsAdvancesOfLiberationSans) {
    const int ppi = GetParam();
    QImage image(1, 1, QImage::Format_RGB32);
    TCanvas canvas(&image, ppi, ppi);
    TRteRTFTextPaint e;
    e.SetCanvas(&canvas);
    const int font = e.Header()->AddFontName("Arial");
    TAttr a;
    a.Font = std::uint8_t(font);
    a.Size = 10;
    e.SetGlobalVar(a);

    QFont q("Liberation Sans");
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    q.setStyleStrategy(QFont::PreferOutline);
    q.setPixelSize(MulDiv(10, ppi, 72));
    const QFontMetricsF m(q);
    ASSERT_EQ(QFontInfo(q).family(), "Liberation Sans");
    const TRteFontCacheEntry& entry = e.FontCacheEntry();
    for (char32_t c : std::u32string(U"AWiml .,0@")) {
        const int expected = int(std::lround(m.horizontalAdvance(QString::fromUcs4(&c, 1))));
        EXPECT_EQ(entry.Widths[c], expected) << char(c);
    }
    for (char32_t c : std::u32string(U"\u0416\u20AC\u00E9")) {
        const int expected = int(std::lround(m.horizontalAdvance(QString::fromUcs4(&c, 1))));
        EXPECT_EQ(e.FontCharWidth(c), expected) << int(c);
    }
    // The line's pitch is the face's line spacing rounded once (Liberation Sans has the same
    // values in all its tables, so Qt's are the ones word processors read).
    EXPECT_EQ(entry.LineHeight, int(std::lround(m.ascent() + m.descent() + m.leading())));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, RealFontWidths, ::testing::Values(96, 600));

} // namespace

namespace {

// Measuring on the printer's reference device: at the canvas's resolution while the device has its
// canvas, else at the printer's own resolution scaled back to the layout's.
TEST_F(TPaintTest, WysiwygMeasuresOnThePrintersReferenceDevice) {
    QImage printerImage(1, 1, QImage::Format_RGB32);
    QPaintDevice* const savedHdc = RtePrinterHDC;
    const bool savedHandle = FRtePrinterCanvasHasHandle;
    const int savedPX = PrinterCanvasPX, savedPY = PrinterCanvasPY;
    RtePrinterCanvas()->SetDevice(&printerImage, 600, 600);
    RtePrinterHDC = &printerImage;
    PrinterCanvasPX = PrinterCanvasPY = 600;
    E.WYSIWYG = true;

    FRtePrinterCanvasHasHandle = true;
    E.ClearFontCache();
    Measure.Measured.clear();
    const TAttr a = Attr(10);
    E.SetGlobalVar(a);
    ASSERT_EQ(Measure.Measured.size(), 1u);
    EXPECT_EQ(Measure.Measured[0].Height, -13);
    EXPECT_EQ(E.FontCacheEntry().Widths[int('a')], 10);

    FRtePrinterCanvasHasHandle = false;
    E.ClearFontCache();
    Measure.Measured.clear();
    E.SetGlobalVar(a);
    ASSERT_EQ(Measure.Measured.size(), 1u);
    EXPECT_EQ(Measure.Measured[0].Height, -81);        // 13 pixels at 600 dpi
    EXPECT_EQ(E.FontCacheEntry().Widths[int('a')], 2); // 10 printer pixels at 96 dpi
    EXPECT_EQ(E.FontCacheEntry().LineHeight, 13);

    RtePrinterCanvas()->SetDevice(nullptr);
    RtePrinterHDC = savedHdc;
    FRtePrinterCanvasHasHandle = savedHandle;
    PrinterCanvasPX = savedPX;
    PrinterCanvasPY = savedPY;
}

} // namespace
