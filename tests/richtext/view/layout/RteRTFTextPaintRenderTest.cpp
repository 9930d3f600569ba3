// A real page: an RTF file that LibreOffice wrote, read by the engine's reader, laid out at 96 dpi
// with real fonts and painted as paper onto a page image. With KX_RENDER_DIR set, the image is
// saved there as <name>.png, to be set beside LibreOffice's own rendering of the file.
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

using namespace kx;

namespace {

// Page 1 of an RTF file as the engine paints it on paper, 96 dpi.
QImage RenderFirstPage(const std::string& fixture) {
    TRteRTFTextPaint e;
    TTextHeader& h = *e.Header();
    TFileStream file(test::FixturePath(fixture), fmOpenRead);
    e.TextLoadFormat = "RTF";
    e.LoadFromStream(file);
    const int width = MulDiv(h.GetPageWidth(), 96, 1440), height = MulDiv(h.GetPageHeight(), 96, 1440);
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        TCanvas canvas(&page, 96, 96);
        e.Printing = true; // laid out and painted as the printer has it: no view offsets
        e.SetCanvas(&canvas);
        e.WordWrap = false;
        e.ScreenWidth = e.LogWidth = width;
        e.ScreenHeight = e.LogHeight = height;
        e.PaintMode = TRtePaintMode{prOnlyPaintLine, prIgnoreHeight, prIgnoreSelections, prUsePaper};
        e.UpdatePageInfo(true);
        e.ReformatAll();
        // The page's origin lies at its margins.
        canvas.SetViewportOrgEx(MulDiv(h.GetLeftMargin(), 96, 1440), MulDiv(h.GetTopMargin(), 96, 1440));
        e.Paint_lRec(0, 0, width, height);
        canvas.Release();
    }
    if (const char* dir = std::getenv("KX_RENDER_DIR")) {
        std::string name = fixture.substr(fixture.find_last_of('/') + 1);
        page.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    }
    return page;
}

// The box of the pixels that are not white.
QRect InkBox(const QImage& page) {
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST(RenderedPage, LibreOfficeLetterWhereLibreOfficePutsIt) {
    const QImage page = RenderFirstPage("richtext/letter-libreoffice.rtf");
    ASSERT_EQ(page.size(), QSize(794, 1123)); // A4
    const QRect ink = InkBox(page);
    ASSERT_FALSE(ink.isNull());
    // LibreOffice's own rendering of the file at 96 dpi (soffice --convert-to pdf, pdftoppm -r 96)
    // has its ink from (75, 59) down to 250: the text starts at the left margin (1134 twips, 76
    // pixels), the title's top lies where the page's top margin and the space before the heading
    // put it, and the last line ends where LibreOffice's does.
    EXPECT_NEAR(ink.left(), 75, 3);
    EXPECT_NEAR(ink.top(), 59, 4);
    EXPECT_NEAR(ink.bottom(), 250, 12);
}

} // namespace
