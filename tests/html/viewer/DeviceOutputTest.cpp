// The viewer's pictures and bitmaps of its document: sizes, the height limit, paged pictures, and
// the picture printer's page list.
#include "html/viewer/HtmlViewer.h"
#include "platform/graphics/Bitmap.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

std::string Paragraphs(int n) {
    std::string html;
    for (int i = 0; i < n; ++i)
        html += "<p>Paragraph number " + std::to_string(i) + " with some words in it</p>";
    return html;
}

// How many pixels of a picture replayed on white are dark.
int DarkPixels(const QPicture& picture, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawPicture(0, 0, picture);
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

TEST(DeviceOutput, PicturesAndBitmapsShowTheDocumentUpToTheHeightLimit) {
    THTMLViewer viewer;
    viewer.SetDefBackground(clWhite);
    viewer.LoadFromString(Paragraphs(3));
    auto picture = viewer.MakeMetaFile(0, 400, 400, 4000);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->boundingRect(), QRect(0, 0, 400, 4000));
    EXPECT_GT(DarkPixels(*picture, QSize(400, 300)), 100) << "the text is drawn";
    EXPECT_THROW(viewer.MakeMetaFile(0, 400, 400, 4001), EExcessiveSizeError);
    try {
        viewer.MakeBitmap(0, 400, 400, 4001);
        FAIL() << "no error";
    } catch (const EExcessiveSizeError& e) {
        EXPECT_STREQ(e.what(), "Vertical Height exceeds 4000");
    }
    auto bitmap = viewer.MakeBitmap(0, 400, 400, 200);
    ASSERT_NE(bitmap, nullptr);
    const QImage image = bitmap->ToImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);

    THTMLViewer empty;
    EXPECT_EQ(empty.MakeMetaFile(0, 400, 400, 100), nullptr);
    EXPECT_EQ(empty.MakeBitmap(0, 400, 400, 100), nullptr);
}

TEST(DeviceOutput, TheDocumentSizeFollowsTheWidthAndPagesFollowTheHeight) {
    THTMLViewer viewer;
    viewer.SetDefBackground(clWhite);
    viewer.LoadFromString(Paragraphs(40));
    EXPECT_EQ(viewer.FullDisplaySize(0), QSize(0, 0));
    const QSize wide = viewer.FullDisplaySize(800);
    const QSize narrow = viewer.FullDisplaySize(150);
    EXPECT_GT(narrow.height(), wide.height()) << "lines wrap at the narrow width";
    EXPECT_LE(wide.width(), 800);

    const auto pages = viewer.MakePagedMetaFiles(800, 300);
    // Pages end at whole lines, so there may be one more than the height needs.
    const int least = (wide.height() + 299) / 300;
    EXPECT_GE(static_cast<int>(pages.size()), least);
    EXPECT_LE(static_cast<int>(pages.size()), least + 1);
    for (const auto& page : pages)
        EXPECT_GT(DarkPixels(*page, QSize(800, 300)), 50);

    viewer.LoadFromString(Paragraphs(1));
    EXPECT_EQ(viewer.MakePagedMetaFiles(800, 300).size(), 1u) << "a short document is one page";
}

} // namespace
} // namespace kx::test
