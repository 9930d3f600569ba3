// Drawing on image devices at screen and printer resolution: the rules of rectangles, lines,
// text placement and background, text metrics, formatted text, raster operations, mapping
// modes and clipping.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

namespace kx {
namespace {

// An image device at a resolution, filled white, with its canvas.
struct TImageDevice {
    QImage Image;
    std::unique_ptr<TCanvas> Canvas;
    explicit TImageDevice(int ppi, int width = 400, int height = 300)
        : Image(width, height, QImage::Format_RGB32) {
        Image.fill(Qt::white);
        const int dpm = int(ppi / 0.0254 + 0.5);
        Image.setDotsPerMeterX(dpm);
        Image.setDotsPerMeterY(dpm);
        Canvas = std::make_unique<TCanvas>(&Image, ppi, ppi);
    }
    const QImage& Done() {
        Canvas->Release();
        return Image;
    }
};

bool Dark(QRgb c) {
    return qGray(c) < 128;
}

// The box around every pixel darker than middle grey, or an empty rectangle.
QRect InkBox(const QImage& image, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Dark(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

class CanvasAtResolution : public ::testing::TestWithParam<int> {};

TEST_P(CanvasAtResolution, RectanglesAndLinesExcludeRightAndBottomEdges) {
    TImageDevice d(GetParam());
    TCanvas& c = *d.Canvas;
    c.Brush.SetColor(clRed);
    c.Rectangle(10, 10, 20, 30);
    c.Pen.SetStyle(psClear);
    c.Rectangle(50, 10, 60, 30); // without a pen the filled area is one pixel smaller
    c.Brush.SetColor(clBlue);
    c.FillRect(Rect(100, 10, 110, 30));
    c.Pen.SetStyle(psSolid);
    c.Pen.SetWidth(0);
    c.MoveTo(150, 10);
    c.LineTo(160, 10);
    const QImage& img = d.Done();

    EXPECT_EQ(img.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(19, 29), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(15, 20), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(15, 30), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(50, 10), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(58, 28), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(59, 20), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(109, 29), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(110, 29), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(109, 30), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(150, 10), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(159, 10), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(160, 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(155, 11), qRgb(255, 255, 255)); // one device pixel wide
    EXPECT_EQ(c.PenPos(), Point(160, 10));
}

TEST_P(CanvasAtResolution, TextIsPlacedByCellTopOrBaseline) {
    TImageDevice d(GetParam());
    TCanvas& c = *d.Canvas;
    c.Font.SetName("Arial");
    c.Font.SetHeight(-40);
    c.Brush.SetStyle(bsClear);
    TEXTMETRIC tm;
    ASSERT_TRUE(c.GetTextMetrics(tm));
    c.TextOut(10, 20, "H");
    c.SetTextAlign(TA_BASELINE);
    c.TextOut(100, 200, "H");
    const QImage& img = d.Done();

    const QRect top = InkBox(img, QRect(0, 0, 90, 150));
    const QRect base = InkBox(img, QRect(90, 100, 100, 150));
    ASSERT_FALSE(top.isEmpty());
    ASSERT_FALSE(base.isEmpty());
    // "H" stands on the base line: its lowest ink row is just above it.
    EXPECT_NEAR(top.bottom() + 1, 20 + tm.tmAscent, 1);
    EXPECT_NEAR(base.bottom() + 1, 200, 1);
    EXPECT_GE(top.top(), 20);
    EXPECT_NEAR(top.left(), 10 + 3, 3);
}

TEST_P(CanvasAtResolution, OpaqueTextFillsItsCellTransparentTextDoesNot) {
    TImageDevice d(GetParam());
    TCanvas& c = *d.Canvas;
    c.Font.SetName("Arial");
    c.Font.SetHeight(-20);
    c.Brush.SetColor(clYellow);
    const TSize ext = c.TextExtent("Hi");
    c.TextOut(10, 10, "Hi");
    c.SetBkMode(TRANSPARENT);
    c.TextOut(10, 100, "Hi");
    const QImage& img = d.Done();

    EXPECT_EQ(img.pixel(10, 10), qRgb(255, 255, 0));
    EXPECT_EQ(img.pixel(10 + ext.cx - 1, 10 + ext.cy - 1), qRgb(255, 255, 0));
    EXPECT_EQ(img.pixel(10 + ext.cx + 1, 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(10, 10 + ext.cy + 1), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(10, 100), qRgb(255, 255, 255));
    EXPECT_FALSE(InkBox(img, QRect(0, 95, 100, 40)).isEmpty());
}

TEST_P(CanvasAtResolution, XorPenDrawnTwiceRestoresThePixels) {
    TImageDevice d(GetParam());
    TCanvas& c = *d.Canvas;
    c.Brush.SetColor(clTeal);
    c.FillRect(Rect(0, 0, 200, 100));
    c.Release();
    const QImage before = d.Image.copy();
    c.Pen.SetMode(pmXor);
    c.Pen.SetColor(clYellow);
    c.Brush.SetStyle(bsClear);
    for (int i = 0; i < 2; ++i) {
        c.MoveTo(5, 5);
        c.LineTo(190, 90);
        c.Rectangle(20, 20, 150, 80);
    }
    EXPECT_EQ(d.Done(), before);
    c.Pen.SetMode(pmNot);
    c.MoveTo(5, 50);
    c.LineTo(100, 50);
    EXPECT_EQ(d.Done().pixel(50, 50), qRgb(255, 127, 127)); // inverted teal
}

TEST_P(CanvasAtResolution, AnisotropicTwipsMapOneInchToItsPixels) {
    const int ppi = GetParam();
    TImageDevice d(ppi, ppi + 40, ppi + 40);
    TCanvas& c = *d.Canvas;
    c.SetMapMode(MM_ANISOTROPIC);
    c.SetWindowExtEx(1440, 1440);
    c.SetViewportExtEx(ppi, ppi);
    c.SetViewportOrgEx(10, 10);
    c.Brush.SetColor(clBlack);
    c.FillRect(Rect(0, 0, 1440, 1440));
    TPoint p{1440, 720};
    c.LPtoDP(&p, 1);
    EXPECT_EQ(p, Point(10 + ppi, 10 + ppi / 2));
    const QRect ink = InkBox(d.Done(), d.Image.rect());
    EXPECT_EQ(ink, QRect(10, 10, ppi, ppi));
}

TEST_P(CanvasAtResolution, ClippingLimitsDrawing) {
    TImageDevice d(GetParam());
    TCanvas& c = *d.Canvas;
    c.IntersectClipRect(10, 10, 50, 50);
    c.ExcludeClipRect(20, 20, 30, 30);
    c.Brush.SetColor(clBlack);
    c.FillRect(Rect(0, 0, 100, 100));
    EXPECT_EQ(c.ClipRect(), Rect(10, 10, 50, 50));
    const int saved = c.SaveDC();
    c.SelectClipRgn(nullptr);
    c.RestoreDC(saved);
    c.Brush.SetColor(clRed);
    c.FillRect(Rect(60, 60, 70, 70)); // still clipped away after the restore
    const QImage& img = d.Done();
    EXPECT_EQ(InkBox(img, img.rect()), QRect(10, 10, 40, 40));
    EXPECT_EQ(img.pixel(25, 25), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(65, 65), qRgb(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Dpi, CanvasAtResolution, ::testing::Values(96, 600));

// The dark pixels of an image, in reading order.
std::vector<QPoint> InkPixels(const QImage& image) {
    std::vector<QPoint> ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Dark(image.pixel(x, y)))
                ink.push_back({x, y});
    return ink;
}

// A one-pixel line covers its start pixel and never its end pixel, in every direction: the
// four axis directions, the four diagonals and steeper and flatter slopes both ways.
TEST(CanvasLines, OnePixelLinesDrawTheStartAndLeaveOutTheEnd) {
    const struct {
        int dx, dy;
    } cases[] = {{6, 0},  {-6, 0}, {0, 6},   {0, -6}, {5, 5},  {-5, -5}, {5, -5},
                 {-5, 5}, {7, 3},  {-7, -3}, {3, -7}, {-3, 7}, {1, 0},   {0, -1}};
    for (const auto& c : cases) {
        for (const int width : {0, 1}) {
            TImageDevice d(96, 30, 30);
            d.Canvas->Pen.SetWidth(width);
            d.Canvas->MoveTo(15, 15);
            d.Canvas->LineTo(15 + c.dx, 15 + c.dy);
            const QImage& img = d.Done();
            const std::vector<QPoint> ink = InkPixels(img);
            SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " width " << width);
            EXPECT_TRUE(Dark(img.pixel(15, 15)));
            EXPECT_FALSE(Dark(img.pixel(15 + c.dx, 15 + c.dy)));
            EXPECT_EQ(int(ink.size()), std::max(std::abs(c.dx), std::abs(c.dy)));
            // Every pixel lies on the segment within half a pixel across it.
            for (const QPoint& p : ink) {
                const double cross = std::abs(double(p.x() - 15) * c.dy - double(p.y() - 15) * c.dx);
                EXPECT_LE(cross / std::hypot(c.dx, c.dy), 0.5 + 1e-9) << p.x() << "," << p.y();
            }
        }
    }
}

TEST(CanvasLines, PolylinesDashesAndLinesFromFarOutside) {
    TImageDevice d(96, 40, 40);
    TCanvas& c = *d.Canvas;
    // A closed frame drawn backwards: each corner once, the end pixel (the start) by the first side.
    const TPoint frame[] = {{30, 30}, {10, 30}, {10, 10}, {30, 10}, {30, 30}};
    c.Pen.SetMode(pmXor);
    c.Pen.SetColor(clWhite);
    c.Polyline(frame);
    {
        const std::vector<QPoint> ink = InkPixels(d.Done());
        EXPECT_EQ(ink.size(), 80u);
        EXPECT_EQ(ink.front(), QPoint(10, 10));
        EXPECT_EQ(ink.back(), QPoint(30, 30));
    }
    c.Polyline(frame); // the same pixels again: all white once more
    EXPECT_TRUE(InkPixels(d.Done()).empty());

    // Dots of three pixels run on from one segment into the next.
    c.Pen.SetMode(pmCopy);
    c.Pen.SetColor(clBlack);
    c.Pen.SetStyle(psDot);
    const TPoint bend[] = {{0, 2}, {4, 2}, {4, 10}};
    c.Polyline(bend);
    const QImage& img = d.Done();
    const bool dots[] = {Dark(img.pixel(0, 2)), Dark(img.pixel(2, 2)), Dark(img.pixel(3, 2)),
                         Dark(img.pixel(4, 3)), Dark(img.pixel(4, 4)), Dark(img.pixel(4, 5))};
    EXPECT_TRUE(dots[0] && dots[1] && !dots[2] && !dots[3] && dots[4] && dots[5]);

    // A line from far outside the device costs nothing beyond the device and lands on the
    // same pixels as the part inside.
    TImageDevice far(96, 40, 40);
    far.Canvas->MoveTo(-10000000, 5);
    far.Canvas->LineTo(25, 5);
    far.Canvas->MoveTo(39, 1000000);
    far.Canvas->LineTo(39, -1000000);
    const std::vector<QPoint> ink = InkPixels(far.Done());
    EXPECT_EQ(ink.size(), 25u + 40u);
    EXPECT_EQ(ink[0], QPoint(39, 0));
    EXPECT_TRUE(Dark(far.Image.pixel(0, 5)));
    EXPECT_TRUE(Dark(far.Image.pixel(24, 5)));
    EXPECT_FALSE(Dark(far.Image.pixel(25, 5)));
}

TEST(CanvasText, MetricsOfTheLiberationFacesMatchTheDrawnText) {
    struct TCase {
        const char* Face;
        int Points;
        int Ppi;
    };
    const TCase cases[] = {{"Liberation Sans", 8, 96},   {"Liberation Serif", 12, 96},
                           {"Liberation Mono", 24, 96},  {"Liberation Sans", 10, 600},
                           {"Liberation Serif", 9, 600}, {"Liberation Mono", 12, 600}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(std::string(k.Face) + " " + std::to_string(k.Points) + "pt at " + std::to_string(k.Ppi));
        TImageDevice d(k.Ppi, 1600, 400);
        TCanvas& c = *d.Canvas;
        c.Font.SetName(k.Face);
        c.Font.SetSize(k.Points);
        EXPECT_EQ(c.Font.Height(), -(k.Points * k.Ppi + 36) / 72);
        TEXTMETRIC tm;
        c.GetTextMetrics(tm);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.Font.Height());
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        const bool mono = std::string(k.Face) == "Liberation Mono";
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, mono);
        if (mono) {
            EXPECT_EQ(c.TextWidth("iiii"), c.TextWidth("MMMM"));
        }

        c.Brush.SetStyle(bsClear);
        const QString sample = QString::fromUtf8("ÁÉgjpqy|");
        c.TextOut(5, 5, sample);
        const QRect ink = InkBox(d.Done(), d.Image.rect());
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.top(), 5);
        EXPECT_LE(ink.bottom(), 5 + tm.tmHeight - 1);
        EXPECT_LE(ink.right(), 5 + c.TextWidth(sample) + 1);
        // Heights of text cells of a second font size follow the metrics too.
        int w[3];
        ASSERT_TRUE(c.GetCharWidth('a', 'c', w));
        EXPECT_EQ(w[0], c.TextWidth("a"));
    }
}

TEST(CanvasText, LinePitchIsRoundedOnceAsWordProcessorsAndBrowsersDo) {
    // The pitch of a line (height and external leading) is the font's line spacing rounded once:
    // 12 pt Liberation Serif at 600 pixels per inch is LibreOffice's 13.80 pt line (115 pixels, not
    // the 116 of ascent, descent and leading each rounded up), and 16 px Liberation Serif on a
    // 96 pixels-per-inch page is Chromium's 18 px line (not 20).
    struct TCase {
        const char* Face;
        int Ppi, Pixels, Pitch;
    } cases[] = {
        {"Liberation Serif", 600, 100, 115}, {"Times New Roman", 600, 100, 115},
        {"Liberation Sans", 600, 100, 115},  {"Liberation Serif", 96, 16, 18},
        {"Liberation Sans", 96, 16, 18},     {"Liberation Serif", 1440, 240, 276},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(std::string(k.Face) + " " + std::to_string(k.Pixels) + " px");
        TImageDevice d(k.Ppi, 400, 400);
        TCanvas& c = *d.Canvas;
        c.Font.SetName(k.Face);
        c.Font.SetHeight(-k.Pixels);
        TEXTMETRIC tm;
        ASSERT_TRUE(c.GetTextMetrics(tm));
        EXPECT_EQ(tm.tmHeight + tm.tmExternalLeading, k.Pitch);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GE(tm.tmExternalLeading, 0);
    }
}

TEST(CanvasText, PositiveHeightIsTheCellHeight) {
    TImageDevice d(96);
    d.Canvas->Font.SetName("Arial");
    d.Canvas->Font.SetHeight(40);
    TEXTMETRIC tm;
    d.Canvas->GetTextMetrics(tm);
    EXPECT_NEAR(tm.tmHeight, 40, 1);
    d.Canvas->Font.SetHeight(-40);
    d.Canvas->GetTextMetrics(tm);
    EXPECT_GT(tm.tmHeight, 40);
}

TEST(CanvasText, ExtTextOutHonoursTheAdvances) {
    TImageDevice d(96);
    TCanvas& c = *d.Canvas;
    c.Font.SetName("Arial");
    c.Font.SetHeight(-30);
    c.SetBkMode(TRANSPARENT);
    const int dx[] = {40, 40, 40};
    c.ExtTextOut(10, 10, 0, nullptr, "III", dx);
    // Clipped and opaque: nothing outside the rectangle, the rectangle filled.
    const TRect r = Rect(10, 100, 30, 140);
    c.SetBkColor(clLime);
    c.ExtTextOut(10, 100, ETO_CLIPPED | ETO_OPAQUE, &r, "WWWW");
    const QImage& img = d.Done();
    std::vector<int> starts;
    for (int x = 0; x < 200; ++x) {
        const bool ink = !InkBox(img, QRect(x, 10, 1, 40)).isEmpty();
        const bool before = x > 0 && !InkBox(img, QRect(x - 1, 10, 1, 40)).isEmpty();
        if (ink && !before)
            starts.push_back(x);
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1] - starts[0], 40);
    EXPECT_EQ(starts[2] - starts[1], 40);
    EXPECT_EQ(img.pixel(29, 139), qRgb(0, 255, 0));
    EXPECT_TRUE(InkBox(img, QRect(30, 95, 200, 50)).isEmpty());
    EXPECT_EQ(img.pixel(31, 110), qRgb(255, 255, 255));
}

// A mapping may stretch text without bound (a metafile chooses its own): glyphs larger than a page
// still draw, as outlines, without asking for memory in proportion to their size.
TEST(CanvasText, StretchedTextDrawsWithinBoundedMemory) {
    auto peakKb = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return long(usage.ru_maxrss);
    };
    {
        // 30 units of text stretched 100 times: 3000-pixel letters, partly on the image.
        TImageDevice d(96, 3000, 3000);
        TCanvas& c = *d.Canvas;
        c.SetMapMode(MM_ANISOTROPIC);
        c.SetWindowExtEx(1, 1);
        c.SetViewportExtEx(100, 100);
        c.Font.SetName("Arial");
        c.Font.SetHeight(-30);
        c.SetBkMode(TRANSPARENT);
        c.TextOut(0, 0, "W");
        EXPECT_FALSE(InkBox(d.Done(), d.Image.rect()).isEmpty());
    }
    const long before = peakKb();
    for (const bool placed : {false, true}) {
        TImageDevice d(96);
        TCanvas& c = *d.Canvas;
        c.SetMapMode(MM_ANISOTROPIC);
        c.SetWindowExtEx(1, 1);
        c.SetViewportExtEx(100000, 100000);
        c.Font.SetName("Arial");
        c.Font.SetHeight(-30);
        const int dx[] = {40, 40};
        if (placed)
            c.ExtTextOut(0, 0, 0, nullptr, "Wg", dx);
        else
            c.TextOut(0, 0, "Wg");
        d.Done();
    }
    EXPECT_LT(peakKb() - before, 256 * 1024);
}

TEST(CanvasText, UpdateCurrentPositionAdvancesThePen) {
    TImageDevice d(96);
    TCanvas& c = *d.Canvas;
    c.Font.SetName("Arial");
    c.SetTextAlign(TA_UPDATECP);
    c.MoveTo(10, 10);
    c.TextOut(0, 0, "abc");
    EXPECT_EQ(c.PenPos(), Point(10 + c.TextWidth("abc"), 10));
}

TEST(CanvasText, DrawTextBreaksWordsAndCalculatesTheRectangle) {
    TImageDevice d(96, 400, 300);
    TCanvas& c = *d.Canvas;
    c.Font.SetName("Arial");
    c.Font.SetHeight(-16);
    TEXTMETRIC tm;
    c.GetTextMetrics(tm);
    const QString text = "one two three four five six";
    const int width = c.TextWidth("one two three") + 2;

    TRect calc = Rect(10, 10, 10 + width, 10);
    const int h = c.DrawText(text, calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(h, 2 * tm.tmHeight);
    EXPECT_EQ(calc.Bottom, 10 + 2 * tm.tmHeight);
    EXPECT_EQ(calc.Right, 10 + c.TextWidth("one two three"));

    TRect single = Rect(0, 0, 5, 5);
    c.DrawText("a&&b &c", single, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(single.Right, c.TextWidth("a&b c"));
    c.DrawText("a&&b &c", single, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(single.Right, c.TextWidth("a&&b &c"));

    c.Brush.SetStyle(bsClear);
    TRect r = Rect(10, 10, 10 + width, 200);
    c.DrawText(text, r, DT_WORDBREAK);
    TRect e = Rect(10, 250, 60, 290);
    c.DrawText("a long line that does not fit", e, DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER);
    TRect centre = Rect(200, 100, 400, 140);
    c.DrawText("mid", centre, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const QImage& img = d.Done();
    const QRect ink = InkBox(img, QRect(0, 0, 200, 240));
    EXPECT_LE(ink.right(), 10 + width);
    EXPECT_GT(ink.bottom(), 10 + tm.tmHeight); // the second line is drawn
    EXPECT_LT(ink.bottom(), 10 + 2 * tm.tmHeight);
    EXPECT_LT(InkBox(img, QRect(0, 240, 200, 60)).right(), 60);
    const QRect mid = InkBox(img, QRect(200, 100, 200, 40));
    EXPECT_NEAR((mid.left() + mid.right()) / 2, 300, 3);
    EXPECT_NEAR((mid.top() + mid.bottom()) / 2, 120, 4);
}

TEST(CanvasText, DrawTextExpandsTabsAndUnderlinesThePrefixCharacter) {
    TImageDevice d(96, 400, 100);
    TCanvas& c = *d.Canvas;
    c.Font.SetName("Arial");
    c.Font.SetHeight(-16);
    c.Brush.SetStyle(bsClear);
    TEXTMETRIC tm;
    c.GetTextMetrics(tm);
    const int tab = 8 * tm.tmAveCharWidth;

    // Tab stops every eight average character widths; without expansion a tab is measured as text.
    TRect calc = Rect(0, 0, 300, 0);
    c.DrawText("ab\tc\td", calc, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    EXPECT_EQ(calc.Right, 2 * tab + c.TextWidth("d"));
    calc = Rect(0, 0, 300, 0);
    c.DrawText("ab\tc", calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.Right, c.TextWidth("ab\tc"));

    TRect tabs = Rect(10, 10, 390, 40);
    c.DrawText("I\tI", tabs, DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
    TRect prefix = Rect(10, 50, 390, 90);
    c.DrawText("H&H", prefix, DT_SINGLELINE);
    const QImage& img = d.Done();
    // The second piece starts at the first tab stop.
    const QRect second = InkBox(img, QRect(10 + tab / 2, 10, 200, 30));
    EXPECT_NEAR(second.left(), 10 + tab, 3);
    // The underline runs under the second H only, one pixel below the baseline.
    const int underlineRow = 50 + tm.tmAscent + 1;
    const QRect line = InkBox(img, QRect(0, underlineRow, 400, 1));
    EXPECT_NEAR(line.left(), 10 + c.TextWidth("H"), 1);
    EXPECT_NEAR(line.right(), 10 + 2 * c.TextWidth("H") - 1, 1);
}

TEST(CanvasPixels, PixelsAndFloodFill) {
    TImageDevice d(96, 60, 60);
    TCanvas& c = *d.Canvas;
    c.Brush.SetStyle(bsClear);
    c.Rectangle(10, 10, 40, 40);
    c.Brush.SetColor(clRed);
    EXPECT_TRUE(c.FloodFill(20, 20, clBlack, fsBorder));
    EXPECT_EQ(c.GetPixel(20, 20), clRed);
    EXPECT_EQ(c.GetPixel(5, 5), clWhite);
    EXPECT_EQ(c.GetPixel(10, 20), clBlack);
    c.SetPixel(1, 1, clBlue);
    EXPECT_EQ(c.GetPixel(1, 1), clBlue);
    EXPECT_EQ(c.GetPixel(100, 1), CLR_INVALID);
    c.Brush.SetColor(clLime);
    EXPECT_TRUE(c.FloodFill(5, 5, clWhite, fsSurface));
    EXPECT_EQ(c.GetPixel(59, 59), clLime);
    EXPECT_EQ(c.GetPixel(20, 20), clRed);
}

// A picture blitted onto a destination far larger than the device (as a damaged metafile asks)
// draws the part that lands on the device, without a scaled copy of terabytes.
TEST(CanvasPixels, ABlitFarBeyondTheDeviceDrawsWhatLandsOnIt) {
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 0, 255));
    const int far = 400000; // 800,000 pixels square: 2.5 TB at 32 bits
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "upright");
        TImageDevice device(96, 100, 100);
        const TRect dest =
            mirrored ? Rect(50 + far, -far, 50 - far, far) : Rect(50 - far, -far, 50 + far, far);
        device.Canvas->DrawImage(dest, picture, picture.rect(), SRCCOPY);
        const QImage& image = device.Done();
        EXPECT_EQ(image.pixel(25, 50), mirrored ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(75, 50), mirrored ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
}

TEST(CanvasColor, SystemColorsHeadlessAreTheWindowsDefaults) {
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
}

} // namespace
} // namespace kx
