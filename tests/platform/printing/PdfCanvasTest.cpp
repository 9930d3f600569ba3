// The canvas on the printer's PDF device at 600 dpi, read back with poppler: rectangles keep
// their exclusive edges, one inch of twips is one inch, text is placed by its cell and stays
// text, a Wingdings bullet prints as a bullet, and a one-bit DIB stays a one-bit image.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiConstants.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace kx {
namespace {

constexpr int Dpi = 600;

class PdfCanvas : public ::testing::Test {
protected:
    kx::test::TempDir Dir;
    std::string Pdf = Dir / "page.pdf";

    void Write(const std::function<void(TCanvas&)>& draw) {
        QPdfWriter writer(QString::fromStdString(Pdf));
        writer.setResolution(Dpi);
        writer.setPageSize(QPageSize(QSizeF(4, 4), QPageSize::Inch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        TCanvas canvas(&writer);
        ASSERT_EQ(canvas.PixelsPerInchX(), Dpi);
        ASSERT_EQ(canvas.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        draw(canvas);
        canvas.Release();
    }
    // The page rendered at a resolution, in grey.
    QImage Render(int dpi) {
        const std::string prefix = Dir / "render";
        const auto r = kx::test::RunTool(
            "pdftoppm", {"-r", std::to_string(dpi), "-gray", "-singlefile", "-png", Pdf, prefix});
        EXPECT_EQ(r.ExitCode, 0);
        return QImage(QString::fromStdString(prefix + ".png"));
    }
};

QRect InkBox(const QImage& image, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(PdfCanvas, RectanglesAndTwipsKeepTheirSizes) {
    Write([](TCanvas& c) {
        c.Brush.SetColor(clBlack);
        // Pixel-exact at the PDF's own resolution: a 600 x 300 block from (600, 600).
        c.FillRect(Rect(600, 600, 1200, 900));
        c.Rectangle(600, 1200, 1200, 1500);
        c.SetMapMode(MM_ANISOTROPIC);
        c.SetWindowExtEx(1440, 1440);
        c.SetViewportExtEx(Dpi, Dpi);
        c.SetViewportOrgEx(1500, 600);
        c.FillRect(Rect(0, 0, 1440, 1440)); // one inch
    });
    const QImage page = Render(Dpi);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(InkBox(page, QRect(500, 500, 800, 500)), QRect(600, 600, 600, 300));
    const QRect outline = InkBox(page, QRect(500, 1100, 800, 500));
    EXPECT_EQ(outline, QRect(600, 1200, 600, 300));
    EXPECT_EQ(InkBox(page, QRect(1400, 500, 800, 800)), QRect(1500, 600, Dpi, Dpi));
}

TEST_F(PdfCanvas, TextIsPlacedByItsCellAndStaysText) {
    int ascent = 0, width = 0;
    Write([&](TCanvas& c) {
        c.Font.SetName("Arial");
        c.Font.SetSize(12);
        EXPECT_EQ(c.Font.Height(), -100);
        TEXTMETRIC tm;
        c.GetTextMetrics(tm);
        ascent = tm.tmAscent;
        width = c.TextWidth("Kestrelix");
        c.SetBkMode(TRANSPARENT);
        c.TextOut(600, 600, "Kestrelix");
        c.SetTextAlign(TA_BASELINE);
        c.TextOut(600, 1500, "Baseline");
        c.Font.SetName("Wingdings");
        c.SetTextAlign(TA_TOP);
        c.TextOut(600, 2000, QString(QChar(0x6C)));
    });
    const auto text = kx::test::RunTool("pdftotext", {"-layout", Pdf, "-"});
    EXPECT_NE(text.Output.find("Kestrelix"), std::string::npos);
    EXPECT_NE(text.Output.find("\u25CF"), std::string::npos);

    const QImage page = Render(Dpi);
    const QRect k = InkBox(page, QRect(550, 550, 1300, 300));
    ASSERT_FALSE(k.isEmpty());
    EXPECT_NEAR(k.bottom() + 1, 600 + ascent, 3); // "Kestrelix" has no descender
    EXPECT_NEAR(k.left(), 600 + 8, 8);
    EXPECT_NEAR(k.right(), 600 + width, 12);
    const QRect b = InkBox(page, QRect(550, 1300, 1300, 300));
    EXPECT_NEAR(b.bottom() + 1, 1500, 3);
}

TEST_F(PdfCanvas, OneBitDibStaysAOneBitImage) {
    const int w = 64, h = 32;
    std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 8);
    BITMAPINFOHEADER header;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = 1;
    std::memcpy(info.data(), &header, sizeof header);
    const RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(info.data() + sizeof header, colors, sizeof colors);
    std::vector<std::uint8_t> bits(DibRowBytes(w, 1) * h, 0xFF);
    for (int i = 0; i < h; ++i)
        bits[std::size_t(i) * DibRowBytes(w, 1)] = 0x0F; // a black stripe at the left
    Write([&](TCanvas& c) {
        c.SetStretchBltMode(COLORONCOLOR);
        EXPECT_EQ(StretchDIBits(c, 600, 600, w * 10, h * 10, 0, 0, w, h, bits.data(),
                                reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY),
                  h);
    });
    const auto list = kx::test::RunTool("pdfimages", {"-list", Pdf});
    ASSERT_EQ(list.ExitCode, 0);
    // page num type width height color comp bpc ...
    const QRegularExpression line(R"(^\s*1\s+0\s+(\w+)\s+(\d+)\s+(\d+)\s+(\w+)\s+(\d+)\s+(\d+))",
                                  QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromStdString(list.Output));
    ASSERT_TRUE(m.hasMatch()) << list.Output;
    EXPECT_EQ(m.captured(2).toInt(), w);
    EXPECT_EQ(m.captured(3).toInt(), h);
    EXPECT_EQ(m.captured(5).toInt(), 1); // one component
    EXPECT_EQ(m.captured(6).toInt(), 1); // one bit per component
    const QImage page = Render(Dpi);
    // The renderer may spread an image edge over one more pixel.
    const QRect ink = InkBox(page, QRect(500, 500, 900, 500));
    EXPECT_EQ(ink.topLeft(), QPoint(600, 600));
    EXPECT_NEAR(ink.width(), 40, 1);
    EXPECT_NEAR(ink.height(), h * 10, 1);
}

} // namespace
} // namespace kx
