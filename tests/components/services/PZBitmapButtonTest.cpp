/*
 * Checks TPZBitmapButton's painting by grabbing the 75 by 25 widget into an RGB32 image, then
 * reading single pixels or counting colours in a box. The tests cover the raised, default and
 * pressed bevels, the focus rectangle, the engraved caption when disabled, and a bitmap face with
 * lighter and darker edges. They also check that a double click emits clicked twice.
 */
#include "components/services/PZBitmapButton.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Converts through ToQColor and gives an opaque QRgb that can be compared with grabbed pixels.
QRgb Rgb(TColor color) {
    return ToQColor(color).rgb();
}

class BitmapButton : public ::testing::Test {
protected:
    void SetUp() override {
        Button.resize(75, 25);
        Button.SetCaption("&Pause File");
    }
    // RGB32 makes every pixel opaque, so pixels compare equal with qRgb and Rgb values.
    QImage Grab() { return Button.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Counts pixels exactly equal to colour in the half-open box from (x0, y0) to (x1, y1).
    int Count(const QImage& image, QRgb colour, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    TPZBitmapButton Button;
};

TEST_F(BitmapButton, ThreeBevels) {
    QImage image = Grab();
    // Raised: light top and left, black right and bottom lines, shadow inside them.
    EXPECT_EQ(image.pixel(10, 0), Rgb(clBtnHighlight));
    EXPECT_EQ(image.pixel(0, 10), Rgb(clBtnHighlight));
    EXPECT_EQ(image.pixel(74, 10), Rgb(clBlack));
    EXPECT_EQ(image.pixel(10, 24), Rgb(clBlack));
    EXPECT_EQ(image.pixel(73, 10), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(10, 23), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(3, 3), Rgb(clBtnFace));

    // Default: a black outline, black lines inside the right and bottom, then light and dark edges.
    Button.SetButtonStyle(true);
    image = Grab();
    EXPECT_EQ(image.pixel(10, 0), Rgb(clBlack));
    EXPECT_EQ(image.pixel(0, 10), Rgb(clBlack));
    EXPECT_EQ(image.pixel(10, 1), Rgb(clBtnHighlight));
    EXPECT_EQ(image.pixel(1, 10), Rgb(clBtnHighlight));
    EXPECT_EQ(image.pixel(73, 10), Rgb(clBlack));
    EXPECT_EQ(image.pixel(72, 10), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(10, 22), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(3, 3), Rgb(clBtnFace));
    // The default style is turned off again so that the pressed check sees the plain button.
    Button.SetButtonStyle(false);

    // Pressed: a black outline and shadow on all four inner sides.
    Button.setDown(true);
    image = Grab();
    EXPECT_EQ(image.pixel(10, 0), Rgb(clBlack));
    EXPECT_EQ(image.pixel(74, 10), Rgb(clBlack));
    EXPECT_EQ(image.pixel(10, 1), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(1, 10), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(73, 10), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(10, 23), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(2, 2), Rgb(clBtnFace));
}

TEST_F(BitmapButton, FocusRectangleFourPixelsIn) {
    // The button must be shown and active to take focus, and processEvents lets the focus change
    // arrive before it is checked.
    Button.show();
    Button.activateWindow();
    Button.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Button.hasFocus());
    const QImage image = Grab();
    EXPECT_EQ(image.pixel(10, 0), Rgb(clBlack)); // the default bevel
    // The focus rectangle inverts the face, so its pixels read as the face colour XOR 0xFFFFFF.
    // Pixel (5, 4) keeps the plain face, so the line is not solid.
    EXPECT_EQ(image.pixel(4, 4), Rgb(clBtnFace) ^ 0xFFFFFF);
    EXPECT_EQ(image.pixel(5, 4), Rgb(clBtnFace));
    EXPECT_EQ(image.pixel(70, 4), Rgb(clBtnFace) ^ 0xFFFFFF);
}

TEST_F(BitmapButton, EngravedDisabledCaption) {
    const QImage enabled = Grab();
    // The box from (4, 4) to (71, 21) lies inside the focus rectangle and holds the caption.
    EXPECT_GT(Count(enabled, Rgb(clBtnText), 4, 4, 71, 21), 0);
    Button.setEnabled(false);
    const QImage disabled = Grab();
    EXPECT_EQ(Count(disabled, Rgb(clBtnText), 4, 4, 71, 21), 0);
    EXPECT_GT(Count(disabled, Rgb(clBtnShadow), 4, 4, 71, 21), 0);
    EXPECT_GT(Count(disabled, Rgb(clBtnHighlight), 4, 4, 71, 21), 0);

    // With a bitmap the fixed greys are used.
    TBitmap bitmap;
    // A solid 4 by 4 tile with blue at 160 makes the edge shades easy to work out: 160 at 140 % is
    // 224 and at 60 % is 96.
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(4, 4);
    bitmap.Canvas().Brush.SetColor(RGB(0, 0, 160));
    bitmap.Canvas().FillRect(Rect(0, 0, 4, 4));
    Button.SetBitmap(bitmap);
    const QImage textured = Grab();
    EXPECT_EQ(textured.pixel(3, 3), qRgb(0, 0, 160));  // the face from the bitmap
    EXPECT_EQ(textured.pixel(10, 0), qRgb(0, 0, 224)); // the light edge at 140 %
    EXPECT_EQ(textured.pixel(73, 10), qRgb(0, 0, 96)); // the dark edge at 60 %
    // The button is still disabled here, so the caption is engraved in the fixed greys 0x80 and
    // 0xC0 instead of the system shadow and highlight.
    EXPECT_GT(Count(textured, qRgb(0x80, 0x80, 0x80), 4, 4, 71, 21), 0);
    EXPECT_GT(Count(textured, qRgb(0xC0, 0xC0, 0xC0), 4, 4, 71, 21), 0);
}

TEST_F(BitmapButton, DoubleClickClicksTwice) {
    int clicks = 0;
    QObject::connect(&Button, &QPushButton::clicked, [&] { ++clicks; });
    // Sends a synthetic mouse event straight to the button. The buttons argument is the state
    // after the event, so releases pass NoButton.
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(10, 10), Button.mapToGlobal(QPointF(10, 10)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&Button, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // The double click arrives as its own event type and counts as a second press, so the two
    // releases yield two clicks.
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(clicks, 2);
}

} // namespace
