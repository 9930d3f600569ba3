// Disabled image-list drawing, turned fonts, merged forms, frame edges and the screen.
#include "components/controls/VclUtils.h"

#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QFrame>
#include <QMdiArea>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kx {
namespace {

// An 8 x 8 transparent image with an opaque green square over 2..5 is drawn at the canvas origin.
// Its opaque pixels take the shadow colour (blue). With the highlight on, a copy one pixel down
// and right is drawn first in red, so (6, 6) is red only then. An index with no image leaves the
// canvas white.
TEST(VclUtilsScreen, DisabledImageIsASilhouetteWithItsHighlight) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            image.setPixel(x, y, qRgb(0, 200, 0));
    const std::vector<QImage> images{image};
    const struct {
        int index;
        bool highlight;
        TColor at33, at66, at11; // the silhouette, the highlight's bottom-right corner, outside
    } cases[] = {
        {0, true, clBlue, clRed, clWhite},
        {0, false, clBlue, clWhite, clWhite},
        {1, true, clWhite, clWhite, clWhite}, // no such image
    };
    for (const auto& c : cases) {
        TBitmap bitmap;
        bitmap.SetSize(10, 10);
        TCanvas& canvas = bitmap.Canvas();
        canvas.Brush.SetColor(clWhite);
        canvas.FillRect(TRect{0, 0, 10, 10});
        canvas.Brush.SetColor(clYellow);
        ImageListDrawDisabled(images, canvas, 0, 0, c.index, clRed, clBlue, c.highlight);
        // Every case expects the caller's brush colour to come back unchanged after drawing.
        EXPECT_EQ(canvas.Brush.Color(), clYellow);
        EXPECT_EQ(canvas.GetPixel(3, 3), c.at33) << c.index << c.highlight;
        EXPECT_EQ(canvas.GetPixel(6, 6), c.at66) << c.index << c.highlight;
        EXPECT_EQ(canvas.GetPixel(1, 1), c.at11) << c.index << c.highlight;
    }
}

// Escapement is in tenths of a degree, so 90 gives 900. The face name "Default" becomes the
// application font's family, while style and height carry over. SelectRotatedFont then sets the
// canvas text angle in whole degrees.
TEST(VclUtilsScreen, RotatedFontTurnsTheCanvasText) {
    TFont font;
    font.SetName("Default");
    font.SetStyle(fsBold | fsItalic);
    font.SetHeight(-20);
    const TRotatedFont turned = CreateRotatedFont(font, 90);
    EXPECT_EQ(turned.Escapement, 900);
    EXPECT_EQ(turned.Font.Name(), QGuiApplication::font().family().toStdString());
    EXPECT_EQ(turned.Font.Style(), fsBold | fsItalic);
    EXPECT_EQ(turned.Font.Height(), -20);
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    SelectRotatedFont(bitmap.Canvas(), turned);
    EXPECT_EQ(bitmap.Canvas().GetTextAngle(), 90.0);
    EXPECT_EQ(bitmap.Canvas().Font.Height(), -20);
}

// The 2-pixel box frame makes the container's inside 296 x 196 at (2, 2). Each aligned form fills
// or hugs that inside edge and follows it after the resize to 400 x 300. For alRight that gives
// 300 - 2 - 100 = 198 before and 298 after. alNone keeps its own geometry, shifted by the frame
// from (10, 20) to (12, 22).
TEST(VclUtilsScreen, MergedFormsAreChildrenKeptAtTheirEdge) {
    QFrame container;
    container.setFrameStyle(QFrame::Box | QFrame::Plain);
    container.setLineWidth(2);
    container.resize(300, 200);
    const struct {
        TAlign align;
        QRect before, after; // in a container of 300 x 200, then of 400 x 300
    } cases[] = {
        {alClient, {2, 2, 296, 196}, {2, 2, 396, 296}},    {alTop, {2, 2, 296, 50}, {2, 2, 396, 50}},
        {alBottom, {2, 148, 296, 50}, {2, 248, 396, 50}},  {alLeft, {2, 2, 100, 196}, {2, 2, 100, 296}},
        {alRight, {198, 2, 100, 196}, {298, 2, 100, 296}}, {alNone, {12, 22, 100, 50}, {12, 22, 100, 50}},
    };
    for (const auto& c : cases) {
        container.resize(300, 200);
        auto form = std::make_unique<QWidget>();
        form->setGeometry(10, 20, 100, 50);
        MergeForm(&container, form.get(), c.align, true);
        EXPECT_EQ(form->parentWidget(), &container);
        EXPECT_FALSE(form->isWindow());
        EXPECT_FALSE(form->isHidden());
        EXPECT_EQ(form->geometry(), c.before) << c.align;
        container.resize(400, 300);
        // Posted events are flushed first; then a resize event is sent straight to the container,
        // so the form's placement is updated before its geometry is read.
        QApplication::sendPostedEvents();
        QResizeEvent resize(QSize(400, 300), QSize(300, 200));
        QApplication::sendEvent(&container, &resize);
        EXPECT_EQ(form->geometry(), c.after) << c.align;
        // Detaching the form keeps the container free of earlier forms when the next case starts.
        form->setParent(nullptr);
    }
    auto hidden = std::make_unique<QWidget>();
    // Passing false merges the form without showing it.
    MergeForm(&container, hidden.get(), alClient, false);
    EXPECT_TRUE(hidden->isHidden());

    QMdiArea area;
    // The edge switch toggles the area's frame between none and a sunken one, and a null area is
    // accepted without effect.
    ShowMDIClientEdge(&area, false);
    EXPECT_EQ(area.frameShape(), QFrame::NoFrame);
    ShowMDIClientEdge(&area, true);
    EXPECT_EQ(area.frameShadow(), QFrame::Sunken);
    EXPECT_NE(area.frameShape(), QFrame::NoFrame);
    ShowMDIClientEdge(nullptr, true);
}

// The canvas draws into a picture the size of the primary screen, and SetOrigin shifts drawing so
// that (0, 0) lands at (10, 20). After Release the picture is kept, and a second CreateHandle
// reuses it. FreeHandle drops it.
TEST(VclUtilsScreen, ScreenCanvasDrawsIntoAPictureOfTheScreen) {
    TScreenCanvas canvas;
    ASSERT_TRUE(canvas.CreateHandle());
    EXPECT_EQ(canvas.Picture().size(), QGuiApplication::primaryScreen()->geometry().size());
    canvas.SetOrigin(10, 20);
    canvas.SetPixel(0, 0, clRed);
    canvas.Release();
    EXPECT_EQ(QColor(canvas.Picture().pixel(10, 20)), QColor(Qt::red));
    EXPECT_TRUE(canvas.CreateHandle()); // kept, not taken again
    EXPECT_EQ(QColor(canvas.Picture().pixel(10, 20)), QColor(Qt::red));
    canvas.FreeHandle();
    EXPECT_TRUE(canvas.Picture().isNull());
}

// Counts the top-level widgets named "InvertOverlay", the windows through which inversions show.
int Overlays() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "InvertOverlay")
            ++n;
    return n;
}

// Each inversion adds one overlay, and repeating it with the same arguments takes that overlay
// away again. Two distinct ones give a count of 2, and undoing each returns to 0. The corners (10,
// 10) and (60, 40) give a 50 x 30 overlay.
TEST(VclUtilsScreen, InvertingTwiceTakesTheInversionAway) {
    PaintInverseRect(TPoint{10, 10}, TPoint{60, 40});
    ASSERT_EQ(Overlays(), 1);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "InvertOverlay") {
            EXPECT_EQ(w->geometry(), QRect(10, 10, 50, 30));
        }
    }
    DrawInvertFrame(TRect{0, 0, 100, 80}, 3);
    EXPECT_EQ(Overlays(), 2);
    PaintInverseRect(TPoint{10, 10}, TPoint{60, 40});
    EXPECT_EQ(Overlays(), 1);
    DrawInvertFrame(TRect{0, 0, 100, 80}, 3);
    EXPECT_EQ(Overlays(), 0);
}

} // namespace
} // namespace kx
