/*
 * Checks that TRteObjectBase answers with fixed defaults while it has no engine, and that once
 * RTFEngine is set it forwards updates, selection, bound updates and background drawing to that
 * engine. TObjectEngine overrides these engine calls to count them, record them or return marker
 * values. The last test shows that deleting an object clears the pointer its EntrySlot names.
 */
#include "richtext/model/store/RteObjectBase.h"

#include "richtext/model/store/RteRTFText.h"

#include "platform/graphics/Canvas.h"

#include "StoreChecker.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// Records what the objects ask of the engine.
class TObjectEngine : public kx::test::TTestEngine {
public:
    void UpdateObject(TRteObjectBase* o) override {
        ++Updates;
        o->Update(); // a nested request is not passed on again
    }
    void SelectTextObject(TTextObj* entry) override { Selected.push_back(entry); }
    // 11 and 22 are markers that tell which of the two bound calls was forwarded.
    int UpdateObjectBoundScreen(TRteObjectBase*) override { return 11; }
    int UpdateObjectBoundCanvas(TRteObjectBase*) override { return 22; }
    int DrawBackgr(TCanvas& canvas, const TRect& r, int x, int y, TParagraph*, TLine*) override {
        canvas.Brush.SetColor(clRed);
        canvas.FillRect(r);
        BackgroundAt = {x, y};
        return 0;
    }

    int Updates = 0;
    std::vector<TTextObj*> Selected;
    TPoint BackgroundAt;
};

} // namespace

TEST(RteObjectBase, ForwardsToItsEngine) {
    // Without an engine every call falls back to a default, and Update and Select do nothing.
    TRteObjectBase alone(nullptr);
    EXPECT_EQ(alone.GraphicID, -1);
    EXPECT_EQ(alone.ContentsWidth(), 1001);
    EXPECT_EQ(alone.ContentsHeight(), 721);
    EXPECT_EQ(alone.UpdateBoundScreen(), 0);
    EXPECT_EQ(alone.UpdateBoundCanvas(), 0);
    EXPECT_EQ(alone.SavingPath(), "");
    alone.Update();
    alone.Select(true);

    TObjectEngine engine;
    engine.LastFileName = "/srv/in/doc.rtf";
    TRteObjectBase o(nullptr);
    o.RTFEngine = &engine;
    o.TextObj = reinterpret_cast<TTextObj*>(&o); // any entry address will do
    o.Update();
    // The nested Update inside UpdateObject is not forwarded a second time, so the count is 1, and
    // InUpdate is cleared afterwards.
    EXPECT_EQ(engine.Updates, 1);
    EXPECT_FALSE(o.InUpdate);
    o.Select(true);
    o.Select(false);
    // Deselecting passes a null entry.
    EXPECT_EQ(engine.Selected, (std::vector<TTextObj*>{o.TextObj, nullptr}));
    EXPECT_EQ(o.UpdateBoundScreen(), 11);
    EXPECT_EQ(o.UpdateBoundCanvas(), 22);
    o.NoCanvasBounds = true;
    EXPECT_EQ(o.UpdateBoundCanvas(), 0);
    // The directory part of the engine's last file name, with the trailing slash kept.
    EXPECT_EQ(o.SavingPath(), "/srv/in/");
    o.SetFilename("pic.bmp");
    EXPECT_EQ(o.GetFilename(), "pic.bmp");
    EXPECT_EQ(kx::test::CheckStore(engine), "");
}

TEST(RteObjectBase, DrawsItsBackground) {
    TObjectEngine engine;
    TRteObjectBase o(nullptr);
    o.RTFEngine = &engine;
    o.Bounds = Rect(50, 60, 54, 63);
    o.PosX = 7;
    o.PosY = 8;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        TCanvas canvas(&image);
        engine.BackgroundColor = clLime;
        // Without DrawObjectBackground the object fills its own size, 4 by 3 from Bounds, in the
        // engine's background colour, starting at the canvas origin.
        o.DrawBackground(canvas);
        // Release ends painting on the image before its pixels are read.
        canvas.Release();
    }
    EXPECT_EQ(image.pixelColor(3, 2), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(4, 2), QColor(0, 0, 0)); // right edge excluded
    {
        TCanvas canvas(&image);
        engine.DrawObjectBackground = true;
        o.DrawBackground(canvas);
        canvas.Release();
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
    // With DrawObjectBackground the engine's DrawBackgr paints instead and receives PosX and PosY.
    EXPECT_EQ(engine.BackgroundAt, Point(7, 8));
}

TEST(RteObjectBase, TheEntryForgetsAFreedObject) {
    TRteObjectBase* slot = nullptr;
    auto* o = new TRteObjectBase(nullptr);
    slot = o;
    // The destructor writes null into the slot it is given.
    o->EntrySlot = &slot;
    delete o;
    EXPECT_EQ(slot, nullptr);
}
