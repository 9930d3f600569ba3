#include "components/controls/KxLabel.h"
#include "platform/graphics/GdiConstants.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// The bounding box of the pixels of one colour.
QRect PixelsOf(const QImage& image, TColor color) {
    const QRgb want = ToQColor(ColorToRGB(color)).rgb();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == want)
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage Blank(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

} // namespace

TEST(KxLabel, ShadowTextOffsetsTowardsItsCorner) {
    struct Case {
        TShadowPosition pos;
        int dx, dy;
    } cases[] = {{spLeftTop, -3, -3}, {spLeftBottom, -3, 3}, {spRightBottom, 3, 3}, {spRightTop, 3, -3}};
    for (const Case& k : cases) {
        QImage image = Blank(80, 50);
        TRect r = Rect(20, 15, 60, 40);
        {
            TCanvas canvas(&image);
            canvas.Font.SetHeight(-16);
            canvas.Font.SetColor(clBlack);
            canvas.SetBkMode(TRANSPARENT);
            const int h = DrawShadowText(canvas, "W", r, DT_LEFT, 3, clRed, k.pos);
            EXPECT_EQ(h, canvas.TextHeight("W") + 3);
        }
        // The rectangle grows by the shadow on its side.
        EXPECT_EQ(r, Rect(20 + std::min(0, k.dx), 15 + std::min(0, k.dy), 60 + std::max(0, k.dx),
                          40 + std::max(0, k.dy)));
        const QRect text = PixelsOf(image, clBlack), shadow = PixelsOf(image, clRed);
        ASSERT_FALSE(text.isEmpty());
        ASSERT_FALSE(shadow.isEmpty());
        // The shadow is drawn first and partly covered, so compare the outer edges on its side.
        if (k.dx > 0)
            EXPECT_EQ(shadow.right(), text.right() + k.dx);
        else
            EXPECT_EQ(shadow.left(), text.left() + k.dx);
        if (k.dy > 0)
            EXPECT_EQ(shadow.bottom(), text.bottom() + k.dy);
        else
            EXPECT_EQ(shadow.top(), text.top() + k.dy);
    }
}

TEST(KxLabel, DisabledLabelIsEngraved) {
    // Painted enabled and disabled with shadow size 0: the disabled text gets a 1-pixel shadow to
    // the right and bottom in the highlight colour, under text in the grey-text colour.
    QRect boxes[2];
    QImage images[2];
    for (int disabled = 0; disabled < 2; ++disabled) {
        TKxLabel label;
        label.SetAutoSize(false);
        label.resize(60, 30);
        label.SetCaption("Wide");
        label.Font().SetHeight(-16);
        label.SetShadowSize(0);
        label.setEnabled(disabled == 0);
        images[disabled] = Blank(60, 30);
        {
            TCanvas canvas(&images[disabled]);
            label.Paint(canvas);
        }
        const QRgb face = ToQColor(ColorToRGB(clBtnFace)).rgb();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                if (images[disabled].pixel(x, y) != face)
                    boxes[disabled] |= QRect(x, y, 1, 1);
    }
    ASSERT_FALSE(boxes[0].isEmpty());
    EXPECT_EQ(boxes[1].topLeft(), boxes[0].topLeft());
    EXPECT_EQ(boxes[1].bottomRight(), boxes[0].bottomRight() + QPoint(1, 1));
    EXPECT_FALSE(PixelsOf(images[1], clGrayText).isEmpty());
    EXPECT_FALSE(PixelsOf(images[1], clBtnHighlight).isEmpty());
    EXPECT_TRUE(PixelsOf(images[0], clGrayText).isEmpty());
}

TEST(KxLabel, AutoSizeMeasuresTextShadowAndMargins) {
    TKxLabel label;
    label.Font().SetHeight(-13);
    QImage probe = Blank(4, 4);
    TCanvas canvas(&probe);
    canvas.Font.SetHeight(-13);
    const int lineHeight = canvas.TextHeight(" ");

    // "&" alone is an accelerator mark with nothing to show: one line is measured anyway.
    label.SetShadowSize(0);
    label.SetCaption("&");
    EXPECT_EQ(label.height(), lineHeight);

    label.SetCaption("Shadowed");
    const int w0 = label.width(), h0 = label.height();
    EXPECT_EQ(w0, canvas.TextWidth("Shadowed") + 2);
    label.SetShadowPos(spRightBottom);
    label.SetShadowSize(2);
    EXPECT_EQ(label.width(), w0 + 2);
    EXPECT_EQ(label.height(), h0 + 2);
    label.SetLeftMargin(5);
    label.SetRightMargin(-3); // margins are never negative
    EXPECT_EQ(label.RightMargin(), 0);
    EXPECT_EQ(label.width(), w0 + 2 + 5);

    // A right-aligned label keeps its right edge as its caption grows.
    TKxLabel right;
    right.SetAlignment(taRightJustify);
    right.move(200, 10);
    right.SetCaption("ab");
    const int edge = right.x() + right.width();
    right.SetCaption("a much longer caption");
    EXPECT_GT(right.width(), 40);
    EXPECT_EQ(right.x() + right.width(), edge);
    EXPECT_EQ(right.y(), 10);
}

TEST(KxLabel, FocusControlIsClearedWhenDestroyed) {
    TKxLabel label;
    auto* edit = new QWidget;
    label.SetFocusControl(edit);
    EXPECT_EQ(label.FocusControl(), edit);
    delete edit;
    EXPECT_EQ(label.FocusControl(), nullptr);
}
