// CSS borders in their nine styles, compared with reviewed reference pictures (written afresh with
// KX_WRITE_REFERENCES=1 set, to be looked at before they are committed), and the limits of the
// border routine.
#include "html/styles/HtmlDrawing.h"
#include "platform/graphics/Canvas.h"

#include "support/TestSupport.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kx {
namespace {

// A box of 64 x 40 with sides of different widths, each side in its own colour, on white with a
// yellow gap colour.
QImage BorderPicture(BorderStyleType style, int width) {
    QImage image(80, 56, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        TCanvas canvas(&image, 96, 96);
        const TRect outer{8, 8, 72, 48};
        const TRect inner{outer.Left + width, outer.Top + width, outer.Right - width, outer.Bottom - width};
        DrawBorder(canvas, outer, inner, htColors(0x00C08040, 0x00C08040, 0x00C08040, 0x00C08040),
                   htStyles(style, style, style, style), clYellow, false);
        canvas.Release();
    }
    return image;
}

TEST(Border, NineStylesMatchTheReferencePictures) {
    const char* const names[] = {"none",  "solid",  "inset",  "outset", "groove",
                                 "ridge", "dashed", "dotted", "double"};
    const bool write = std::getenv("KX_WRITE_REFERENCES") != nullptr;
    for (int s = bssNone; s <= bssDouble; ++s)
        for (int width : {1, 6}) {
            const QImage picture = BorderPicture(static_cast<BorderStyleType>(s), width);
            const std::string path = test::FixturePath("html/borders/" + std::string(names[s]) + "-" +
                                                       std::to_string(width) + ".png");
            if (write) {
                ASSERT_TRUE(picture.save(QString::fromStdString(path)));
                continue;
            }
            QImage reference(QString::fromStdString(path));
            ASSERT_FALSE(reference.isNull()) << path;
            reference = reference.convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(reference.size(), picture.size()) << path;
            int differing = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    differing += (picture.pixel(x, y) & 0xFFFFFF) != (reference.pixel(x, y) & 0xFFFFFF);
            EXPECT_EQ(differing, 0) << path;
        }
}

TEST(Border, LimitsAndShading) {
    // A box reaching far down is drawn as if its bottom were at 5000: its bottom side is not on a
    // picture that ends above that, its left side is.
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image, 96, 96);
    DrawBorder(canvas, TRect{0, 0, 30, 20000}, TRect{4, 4, 26, 19996}, htColors(clRed, clRed, clRed, clRed),
               htStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone, false);
    canvas.Release();
    EXPECT_EQ(image.pixel(1, 30) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(15, 30) & 0xFFFFFF, 0xFFFFFFu);

    // Ridge: outer half raised (light left), inner half sunken (dark left).
    image.fill(Qt::white);
    DrawBorder(canvas, TRect{0, 0, 40, 40}, TRect{8, 8, 32, 32}, htColors(clGray, clGray, clGray, clGray),
               htStyles(bssRidge, bssRidge, bssRidge, bssRidge), clNone, false);
    canvas.Release();
    EXPECT_EQ(image.pixel(1, 20) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(image.pixel(6, 20) & 0xFFFFFF, 0x606060u);
    EXPECT_EQ(image.pixel(38, 20) & 0xFFFFFF, 0x606060u);
    EXPECT_EQ(image.pixel(33, 20) & 0xFFFFFF, 0x808080u);
}

} // namespace
} // namespace kx
