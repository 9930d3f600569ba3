// Rich-text sections for a host that places them on pages: made from a stream, filled to a
// height with the rest flowing into the next section, and prepared for a turned rectangle.
#include "richtext/view/input/RteSectionObjects.h"

#include "richtext/view/input/RteRTFTextInput.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

TEST(RteSectionObjects, ATurnedRectangleExchangesTheLayoutsWidthAndHeight) {
    TStringStream text("one two three");
    std::unique_ptr<TRteRTFTextInput> e(RteFOnCreateRTFObject(nullptr, &text));
    QImage image(400, 300, QImage::Format_RGB32);
    TCanvas canvas(&image, 96, 96);
    struct TCase {
        int Angle, W, H;
    };
    for (const TCase& c : {TCase{0, 200, 80}, TCase{90, 80, 200}, TCase{180, 200, 80}, TCase{270, 80, 200},
                           TCase{450, 80, 200}}) {
        SCOPED_TRACE(c.Angle);
        RteFOnCanvasToRTFObject(e.get(), &canvas, TRect{10, 10, 210, 90}, true, 50, c.Angle);
        EXPECT_EQ(e->LogWidth, c.W);
        EXPECT_EQ(e->LogHeight, c.H);
        EXPECT_EQ(e->Zooming, 100) << "full zoom";
        EXPECT_FALSE(e->PaintMode.Has(prWait));
    }
    // Rendering draws the text into the rectangle.
    image.fill(Qt::white);
    RteFOnRenderRTFObject(e.get(), &canvas, TRect{10, 10, 210, 90}, true, 100, 0);
    canvas.Release();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++dark;
                EXPECT_TRUE(x >= 10 && x < 210 && y >= 10 && y < 90) << x << "," << y;
            }
    EXPECT_GT(dark, 0);
    // Anything but an editing engine is left alone.
    RteFOnCanvasToRTFObject(nullptr, &canvas, TRect{0, 0, 10, 10}, true, 100, 0);
}

TEST(RteSectionObjects, ASectionTakesWhatFitsAndTheRestFlowsOn) {
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + std::to_string(i) + "\n";
    TStringStream text(lines);
    std::unique_ptr<TRteRTFTextInput> e(RteFOnCreateRTFObject(nullptr, nullptr));
    QImage image(300, 400, QImage::Format_RGB32);
    TCanvas canvas(&image, 96, 96);
    RteFOnCanvasToRTFObject(e.get(), &canvas, TRect{0, 0, 300, 100}, true, 100, 0);
    TMemoryStream overflow;
    int height = 0, position = 0;
    const bool more = RteFOnLoadRTFSection(e.get(), &overflow, height, TRteSectionSource(&text), position);
    EXPECT_TRUE(more);
    EXPECT_GT(overflow.Size(), 0);
    EXPECT_GT(height, 0);
    EXPECT_LE(height, 100);
    const int kept = e->GetParCount();
    EXPECT_GT(kept, 1);
    EXPECT_LT(kept, 30);
    EXPECT_GT(position, 0);
    // Everything fits into a tall section.
    std::unique_ptr<TRteRTFTextInput> tall(RteFOnCreateRTFObject(nullptr, nullptr));
    RteFOnCanvasToRTFObject(tall.get(), &canvas, TRect{0, 0, 300, 4000}, true, 100, 0);
    TStringStream again(lines);
    position = 0;
    EXPECT_FALSE(RteFOnLoadRTFSection(tall.get(), nullptr, height, TRteSectionSource(&again), position));
}

} // namespace
} // namespace kx
