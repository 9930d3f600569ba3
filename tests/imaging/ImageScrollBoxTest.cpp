/*
 * Drives TImageScrollBox as a shown widget: zoom modes and limits, the true-colour copy it
 * displays, mouse handlers fed with synthetic Qt mouse events (drag scrolling, rubberband
 * selection, quick select, annotations), saving and loading, and read-ahead threads. Colours
 * encodes each pixel's position in its colour (red x, green y, blue x ^ y), so positions can be
 * read back from the shown copy and from screenshots. Threads counts the process's threads, so
 * tests can check that background readers have ended.
 */
#include "imaging/ImageScrollBox.h"

#include "imaging/AnnotationEditing.h"
#include "imaging/Annotations.h"
#include "imaging/TiffGraphic.h"
#include "platform/core/Stream.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace kx {
namespace {

// An A4 fax page at fine resolution (204 x 196 dpi), black text-like stripes on white.
std::unique_ptr<TDibGraphic> FaxPage(int w = 1728, int h = 2292) {
    auto page = std::make_unique<TDibGraphic>();
    page->NewImage(w, h, ifBlackWhite, nullptr, 204, 196);
    // White first, so only the stripes rows (100, 140, 180, ...) get index 0, from column 100 to w
    // - 101.
    page->Fill(CWhiteRgb);
    for (int y = 100; y < h; y += 40)
        for (int x = 100; x < w - 100; ++x)
            page->SetPaletteIndex(x, y, 0);
    return page;
}

std::unique_ptr<TDibGraphic> Colours(int w, int h) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetRGB(x, y, MakeRgb(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y)));
    return image;
}

void Mouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // sendEvent delivers the event synchronously, so its effect can be checked as soon as this
    // returns.
    QMouseEvent e(type, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag with the left button from one point to another on the view's image.
void Drag(TImageScrollBox& box, int x1, int y1, int x2, int y2) {
    QWidget* w = box.ImageControl();
    Mouse(w, QEvent::MouseButtonPress, x1, y1, Qt::LeftButton, Qt::LeftButton);
    // A move at the midpoint comes first, so handlers see movement while the button is held and
    // not only at the end.
    Mouse(w, QEvent::MouseMove, (x1 + x2) / 2, (y1 + y2) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, x2, y2, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, x2, y2, Qt::LeftButton, Qt::NoButton);
}

struct ShownBox {
    TImageScrollBox box;
    ShownBox(int w, int h) {
        // Resized and shown, so the view has its size for zooming, scroll bars and grab().
        box.resize(w, h);
        box.show();
    }
};

void SaveTiff(const TDibGraphic& image, const std::string& path) {
    TTiffGraphic tiff;
    tiff.Assign(image);
    TFileStream out(path, fmCreate);
    tiff.SaveToStream(out);
}

// The threads of the process.
long Threads() {
    // Each entry under /proc/self/task is one thread of the process (Linux only).
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

TEST(ImageScrollBox, ZoomModesOfAPortraitFaxPageInALandscapeView) {
    ShownBox view(800, 600);
    TImageScrollBox& box = view.box;
    box.SetGraphic(*FaxPage());
    // The fit-width case leaves room for the vertical scroll bar, so its zoom uses 800 minus this
    // width.
    const int bar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &box);
    const struct {
        TZoomMode Mode;
        double Zoom;
        bool HBar, VBar;
    } cases[] = {
        {zmOriginalSize, 100, true, true},
        {zmFullPage, 100.0 * 600 / 2292, false, false},
        {zmFitToPage, 100.0 * 600 / 2292, false, false},
        {zmFitWidth, 100.0 * (800 - bar) / 1728, false, true},
        {zmFitHeight, 100.0 * 600 / 2292, false, false},
    };
    for (const auto& c : cases) {
        box.SetZoomMode(c.Mode);
        SCOPED_TRACE(c.Mode);
        EXPECT_NEAR(box.GetZoomPercent(), c.Zoom, 1e-3);
        // The displayed size is truncated, not rounded.
        EXPECT_EQ(box.GetDisplayedGraphic().Width(), int(1728 * double(box.GetZoomPercent()) / 100));
        EXPECT_EQ(box.GetDisplayedGraphic().Height(), int(2292 * double(box.GetZoomPercent()) / 100));
        // The displayed copy is true colour even for a black-and-white source.
        EXPECT_EQ(box.GetDisplayedGraphic().ImageFormat(), ifTrueColor);
        EXPECT_EQ(box.HorzScrollBarVisible(), c.HBar);
        EXPECT_EQ(box.VertScrollBarVisible(), c.VBar);
    }
    // A small image: fitting to the page never enlarges, the full page does.
    box.SetGraphic(*Colours(100, 50));
    box.SetZoomMode(zmFitToPage);
    EXPECT_FLOAT_EQ(box.GetZoomPercent(), 100);
    box.SetZoomMode(zmFullPage);
    // 100 x 50 in 800 x 600: the full page takes the smaller factor, min(800 / 100, 600 / 50) = 8,
    // which is 800%.
    EXPECT_FLOAT_EQ(box.GetZoomPercent(), 800);
}

TEST(ImageScrollBox, ZoomPercentLimitsAndCentring) {
    ShownBox view(400, 300);
    TImageScrollBox& box = view.box;
    // Without a graphic there is nothing to zoom, so the mode stays as it was.
    box.SetZoomPercent(50); // empty: ignored
    EXPECT_EQ(box.GetZoomMode(), zmOriginalSize);
    box.SetGraphic(*Colours(200, 100));
    float reported = 0;
    box.OnZoomChange = [&](TImageScrollBox&, float z) { reported = z; };
    box.SetZoomPercent(0.05f);
    // After 0.05% the mode is still original size.
    EXPECT_EQ(box.GetZoomMode(), zmOriginalSize);
    box.SetZoomPercent(0.2f); // both sides round to 0: one pixel is still shown
    // 0.2% of 200 x 100 is 0.4 x 0.2 pixels, truncated to zero, yet the shown copy is kept at 1 x
    // 1.
    EXPECT_EQ(box.GetDisplayedGraphic().Width(), 1);
    EXPECT_EQ(box.GetDisplayedGraphic().Height(), 1);
    EXPECT_FLOAT_EQ(reported, 0.2f);
    box.SetZoomPercent(50);
    // At 50% the 200 x 100 image shows as 100 x 50 at the origin.
    EXPECT_EQ(box.GetImageRect(), Rect(0, 0, 100, 50));
    box.SetCentered(true);
    // Centred in 400 x 300: left (400 - 100) / 2 = 150, top (300 - 50) / 2 = 125; Bounds takes
    // width and height where Rect takes right and bottom.
    EXPECT_EQ(box.GetImageRect(), Bounds(150, 125, 100, 50));
    EXPECT_EQ(box.ImageControl()->pos(), QPoint(150, 125));
}

TEST(ImageScrollBox, AntiAliasedBlackAndWhitePageIsGrey) {
    ShownBox view(300, 300);
    TImageScrollBox& box = view.box;
    TDibGraphic checker;
    // A one-pixel checkerboard: at 50% each shown pixel covers two black and two white source
    // pixels, so averaging gives mid grey, about 128.
    checker.NewImage(400, 400, ifBlackWhite, nullptr, 200, 200);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            checker.SetPaletteIndex(x, y, (x + y) % 2);
    box.SetGraphic(checker);
    box.SetZoomPercent(50);
    // Without anti-aliasing every shown pixel is black or white.
    const TRgb plain = box.GetDisplayedGraphic().GetRGB(10, 10);
    EXPECT_TRUE(plain == CBlackRgb || plain == CWhiteRgb) << std::hex << plain;
    box.SetAntiAliased(true);
    ASSERT_EQ(box.GetDisplayedGraphic().Width(), 200);
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 10}, {199, 199}}) {
        const TRgb c = box.GetDisplayedGraphic().GetRGB(x, y);
        EXPECT_NEAR(RgbRed(c), 128, 2);
        EXPECT_EQ(RgbRed(c), RgbGreen(c));
        EXPECT_EQ(RgbRed(c), RgbBlue(c));
    }
    // And the screen shows it so.
    const QImage shot = box.grab().toImage();
    const QColor c = shot.pixelColor(20, 20);
    EXPECT_NEAR(c.red(), 128, 2);
    EXPECT_NEAR(c.blue(), 128, 2);
}

TEST(ImageScrollBox, SetGraphicKeepsItsOwnCopy) {
    ShownBox view(200, 200);
    {
        // The source image is destroyed before the checks, so the box must hold its own copy.
        auto image = Colours(40, 30);
        view.box.SetGraphic(*image);
    }
    EXPECT_EQ(view.box.GetGraphic().Width(), 40);
    EXPECT_EQ(view.box.GetGraphic().GetRGB(5, 7), MakeRgb(5, 7, 5 ^ 7));
    const QImage shot = view.box.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 7), QColor(5, 7, 5 ^ 7));
}

TEST(ImageScrollBox, DragHandlerScrollsOnlyWhenTheImageDoesNotFit) {
    ShownBox view(200, 200);
    TImageScrollBox& box = view.box;
    box.SetGraphic(*Colours(100, 100));
    // A 100 x 100 image fits in the 200 x 200 view, so a drag does not scroll it.
    Drag(box, 50, 50, 20, 30);
    EXPECT_EQ(box.GetHorzPos(), 0);
    box.SetGraphic(*Colours(600, 500));
    QWidget* w = box.ImageControl();
    Mouse(w, QEvent::MouseButtonPress, 50, 50, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(box.GetScreenCursor(), crHandClosed);
    Mouse(w, QEvent::MouseMove, 20, 30, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, 20, 30, Qt::LeftButton, Qt::NoButton);
    // Dragging from (50, 50) to (20, 30) moves the content 30 left and 20 up, so the view starts
    // at image pixel (30, 20), as the screenshot checks.
    EXPECT_EQ(box.GetHorzPos(), 30);
    EXPECT_EQ(box.GetVertPos(), 20);
    EXPECT_EQ(box.GetScreenCursor(), crDefault);
    const QImage shot = box.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(30, 20, 30 ^ 20));
    EXPECT_EQ(shot.pixelColor(100, 150), QColor(130, 170, 130 ^ 170));
}

TEST(Rubberband, HandlesAreFoundInTheirHitOrder) {
    ShownBox view(300, 300);
    view.box.SetGraphic(*Colours(200, 200));
    view.box.SetMouseMode(mmSelect);
    TRubberbandMouseHandler& band = view.box.Rubberband();
    band.SetSelection(Rect(20, 20, 100, 80));
    const struct {
        int X, Y;
        bool Found;
        TGrabHandle Handle;
    } cases[] = {
        {100, 80, true, ghBottomRight}, {20, 20, true, ghTopLeft}, {100, 20, true, ghTopRight},
        {20, 80, true, ghBottomLeft},   {60, 17, true, ghTop},     {60, 83, true, ghBottom},
        {23, 50, true, ghLeft},         {103, 50, true, ghRight},  {24, 50, true, ghInside},
        {60, 16, true, ghInside},       {60, 15, false, ghInside}, {96, 50, false, ghInside},
        {200, 200, false, ghInside},
    };
    for (const auto& c : cases) {
        TGrabHandle h = ghInside;
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
        EXPECT_EQ(band.MouseOnGrabHandle(c.X, c.Y, h), c.Found);
        if (c.Found) {
            EXPECT_EQ(h, c.Handle);
        }
    }
    // On a tiny band the corners overlap: bottom right is tested first.
    band.SetSelection(Rect(10, 10, 14, 14));
    TGrabHandle h = ghInside;
    ASSERT_TRUE(band.MouseOnGrabHandle(12, 12, h));
    EXPECT_EQ(h, ghBottomRight);
    EXPECT_EQ(GrabHandleToCursor(ghTop), crSizeNS);
    EXPECT_EQ(GrabHandleToBandMovement(ghLeft), bmLeftRight);
    EXPECT_THROW(GrabHandleToCursor(TGrabHandle(42)), Exception);
}

TEST(Rubberband, DrawingMovingAndResizingWithTheMouse) {
    ShownBox view(300, 300);
    TImageScrollBox& box = view.box;
    box.SetGraphic(*Colours(200, 200));
    box.SetMouseMode(mmSelect);
    TRubberbandMouseHandler& band = box.Rubberband();
    // Set to -1, so a missing call of the change handler shows.
    TRect reported{-1, -1, -1, -1};
    box.OnRubberbandChange = [&](const TRect& r) { reported = r; };

    Drag(box, 50, 50, 50, 50); // a click draws nothing
    EXPECT_FALSE(band.BandShown());

    Drag(box, 100, 80, 20, 20); // drawn backwards, normalised on release
    TRect r;
    band.GetSelection(r);
    EXPECT_EQ(r, Rect(20, 20, 100, 80));
    EXPECT_EQ(reported, Rect(20, 20, 100, 80));

    // Pressing on the bottom-right corner (100, 80) moves only that corner.
    Drag(box, 100, 80, 120, 90); // bottom-right handle
    band.GetSelection(r);
    EXPECT_EQ(r, Rect(20, 20, 120, 90));
    Drag(box, 20, 20, 10, 5); // top-left handle
    band.GetSelection(r);
    EXPECT_EQ(r, Rect(10, 5, 120, 90));
    Drag(box, 60, 5, 70, 40); // top edge: only the top moves
    band.GetSelection(r);
    EXPECT_EQ(r, Rect(10, 40, 120, 90));

    // Moved 360 left, the band stops at the image's left edge and keeps its width: 10..120 becomes
    // 0..110.
    Drag(box, 60, 60, -300, 60); // inside: moves to the left edge and keeps its size
    band.GetSelection(r);
    EXPECT_EQ(r, Rect(0, 40, 110, 90));

    // The band is painted over the image.
    const QImage shot = box.grab().toImage();
    // Counts pixels on the band's top row that no longer show the image's colour; more than 20
    // means the frame is drawn.
    int changed = 0;
    for (int x = 1; x < 110; ++x)
        changed += shot.pixelColor(x, 40) != QColor(x, 40, x ^ 40);
    EXPECT_GT(changed, 20);

    Drag(box, 150, 150, 150, 150); // a click outside drops the band
    EXPECT_FALSE(band.BandShown());
    // Dropping the band reports an empty rectangle.
    EXPECT_EQ(reported, TRect{});
    EXPECT_THROW(band.GetSelection(r), ERubberbandError);
}

TEST(Rubberband, ExtractAndCropUseImagePixels) {
    ShownBox view(300, 300);
    TImageScrollBox& box = view.box;
    box.SetGraphic(*Colours(200, 100));
    // Cropping needs the selection handler; in the default drag mode it throws.
    EXPECT_THROW(box.CropToSelection(), EImagingError); // drag handler active
    box.SetMouseMode(mmSelect);
    box.SetZoomPercent(50);
    TRubberbandMouseHandler& band = box.Rubberband();
    TDibGraphic cut;
    try {
        box.ExtractSelection(&cut);
        FAIL();
    } catch (const ERubberbandError& e) {
        EXPECT_STREQ(e.what(), "A region is not selected");
    }
    band.SetSelection(Rect(10, 5, 11, 6)); // one shown pixel at 50% is two source pixels
    TRect source;
    band.GetSourceSelection(source);
    // At 50% each shown pixel is 2 x 2 source pixels: (10, 5)-(11, 6) becomes (20, 10)-(22, 12).
    EXPECT_EQ(source, Rect(20, 10, 22, 12));

    band.SetSelection(Rect(10, 5, 30, 25));
    try {
        box.ExtractSelection(nullptr);
        FAIL();
    } catch (const ERubberbandError& e) {
        EXPECT_STREQ(e.what(), "Graphic not assigned!");
    }
    box.ExtractSelection(&cut);
    // A shown 20 x 20 selection at 50% is 40 x 40 source pixels from (20, 10), so its last pixel
    // is (59, 49).
    ASSERT_EQ(cut.Width(), 40);
    ASSERT_EQ(cut.Height(), 40);
    EXPECT_EQ(cut.GetRGB(0, 0), MakeRgb(20, 10, 20 ^ 10));
    EXPECT_EQ(cut.GetRGB(39, 39), MakeRgb(59, 49, 59 ^ 49));

    box.CropToSelection();
    EXPECT_EQ(box.GetGraphic().Width(), 40);
    // The crop becomes the graphic: its (3, 4) is source pixel (23, 14); the band is dropped with
    // it.
    EXPECT_EQ(box.GetGraphic().GetRGB(3, 4), MakeRgb(23, 14, 23 ^ 14));
    EXPECT_FALSE(band.BandShown());
}

TEST(Rubberband, ZoomToSelectionFillsTheView) {
    ShownBox view(300, 300);
    TImageScrollBox& box = view.box;
    box.SetGraphic(*Colours(200, 100));
    box.SetMouseMode(mmSelect);
    EXPECT_THROW(box.ZoomToSelection(), ERubberbandError);
    box.Rubberband().SetSelection(Rect(20, 10, 69, 59));
    box.ZoomToSelection();
    EXPECT_FLOAT_EQ(box.GetZoomPercent(), 600);
    // The view scrolls to the selection's top-left at the new zoom: 20 * 6 = 120 and 10 * 6 = 60.
    EXPECT_EQ(box.GetHorzPos(), 120);
    EXPECT_EQ(box.GetVertPos(), 60);
    EXPECT_FALSE(box.Rubberband().BandShown());
}

TEST(Rubberband, CenteredViewIgnoresPressesAndResizeDropsTheBand) {
    ShownBox view(300, 300);
    TImageScrollBox& box = view.box;
    box.SetGraphic(*Colours(100, 100));
    box.SetMouseMode(mmSelect);
    TRubberbandMouseHandler& band = box.Rubberband();
    band.SetSelection(Rect(10, 10, 50, 50));
    box.SetZoomPercent(200); // a zoom keeps the band, scaled
    TRect r;
    band.GetSelection(r);
    // At 200% the band (10, 10, 50, 50) is scaled to (20, 20, 100, 100).
    EXPECT_EQ(r, Rect(20, 20, 100, 100));
    box.SetCentered(true);
    EXPECT_FALSE(band.BandShown());
    // In a centred view a drag draws no new band.
    Drag(box, 10, 10, 60, 60);
    EXPECT_FALSE(band.BandShown());
}

TEST(ImageScrollBox, QuickSelectCropsTheShownCopy) {
    ShownBox view(300, 300);
    TImageScrollBox& box = view.box;
    box.SetGraphic(*Colours(200, 200));
    box.SetMouseMode(mmQuickSelect);
    TRect got;
    int w = 0;
    TRgb first = 0;
    box.OnQuickSelect = [&](TImageScrollBox&, TDibGraphic& g, const TRect& r) {
        got = r;
        w = g.Width();
        first = g.GetRGB(0, 0);
    };
    Drag(box, 60, 50, 10, 20);
    // The drag from (60, 50) to (10, 20) is reported normalised; at 100% the handed copy is 50
    // wide and starts at image pixel (10, 20).
    EXPECT_EQ(got, Rect(10, 20, 60, 50));
    EXPECT_EQ(w, 50);
    EXPECT_EQ(first, MakeRgb(10, 20, 10 ^ 20));
}

TEST(ImageScrollBox, SavingAndLoadingKeepAnnotationsInTheTiff) {
    test::TempDir dir;
    ShownBox view(300, 300);
    TImageScrollBox& box = view.box;
    box.SetGraphic(*Colours(300, 250));
    box.SetMouseMode(mmAnnotate);
    box.AddNote();
    box.AddRectangle();
    const std::string stored = box.GetAnnotations();
    // Two annotations were added, so the stored text begins with this prefix.
    ASSERT_EQ(stored.substr(0, 6), "(2)(1)");
    box.SaveToFile(dir / "page.tif");
    // No image class is registered for .xyz, so saving throws.
    EXPECT_THROW(box.SaveToFile(dir / "page.xyz"), EImagingError);

    ShownBox other(300, 300);
    other.box.LoadFromFile(dir / "page.tif");
    EXPECT_EQ(other.box.GetAnnotations(), stored);
    EXPECT_EQ(other.box.GetFileName(), dir / "page.tif");
    EXPECT_EQ(other.box.GetGraphic().GetRGB(7, 9), MakeRgb(7, 9, 7 ^ 9));
    // The annotation handler takes them up when switched on.
    other.box.SetMouseMode(mmAnnotate);
    // Switching to annotate mode installs the handler, whose editor takes up the two loaded
    // annotations.
    auto* handler = dynamic_cast<TAnnotationMouseHandler*>(other.box.GetMouseHandler());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->Editor().GetCount(), 2);
    // A failing load leaves an empty image.
    test::WriteFileBytes(dir / "bad.tif", "II*\0garbage");
    // The load of a damaged TIFF throws, and the box is left with an empty graphic.
    EXPECT_ANY_THROW(other.box.LoadFromFile(dir / "bad.tif"));
    EXPECT_TRUE(other.box.GetGraphic().IsEmpty());
}

TEST(ImageScrollBox, AFailedSaveLeavesTheExistingFileAsItWas) {
    test::TempDir dir;
    TImageScrollBox box;
    box.SetGraphic(*Colours(40, 30));
    const std::string old = "an existing file that must survive";
    for (const char* name : {"keep.xyz", "keep.tif"}) {
        test::WriteFileBytes(dir / name, old);
        ::chmod((dir / name).c_str(), 0640);
    }
    // An extension no image class is registered for.
    EXPECT_THROW(box.SaveToFile(dir / "keep.xyz"), EImagingError);
    // A save that fails half-way.
    box.OnBeforeSave = [](TImageScrollBox&, TDibGraphic&) { throw EImagingError("disk full"); };
    EXPECT_THROW(box.SaveToFile(dir / "keep.tif"), EImagingError);
    for (const char* name : {"keep.xyz", "keep.tif"})
        EXPECT_EQ(test::ReadFileBytes(dir / name), old) << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}),
              2); // no temporary file left

    // A complete save replaces the file and keeps its permissions.
    box.OnBeforeSave = nullptr;
    box.SaveToFile(dir / "keep.tif");
    TTiffGraphic tiff;
    tiff.LoadFromFile(dir / "keep.tif");
    EXPECT_EQ(tiff.Width(), 40);
    EXPECT_EQ(std::filesystem::status(dir / "keep.tif").permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(box.GetFileName(), dir / "keep.tif");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(ImageScrollBox, ReadAheadDeliversTheLatestFile) {
    test::TempDir dir;
    SaveTiff(*Colours(64, 48), dir / "a.tif");
    SaveTiff(*FaxPage(), dir / "b.tif");
    test::WriteFileBytes(dir / "damaged.tif", "not a picture");
    ShownBox view(200, 200);
    TImageScrollBox& box = view.box;

    // Missing and unreadable files read nothing ahead: once the reading thread has ended, no
    // image waits.
    const long before = Threads();
    for (const char* name : {"missing.tif", "damaged.tif"}) {
        box.SetReadAheadFileName(dir / name);
        // The reading thread must end for each file, bringing the thread count back to its earlier
        // value.
        ASSERT_TRUE(test::WaitUntil([&] { return Threads() == before; }))
            << "the read-ahead of " << name << " never ended";
        EXPECT_FALSE(box.ReadAheadReady()) << name;
    }
    // A file of no known kind starts no thread.
    box.SetReadAheadFileName(dir / "c.unknown");
    // Checked at once: no thread was started that could end later.
    EXPECT_EQ(Threads(), before);
    EXPECT_FALSE(box.ReadAheadReady());

    // Two read-aheads in a row: the first one's image never lands.
    box.SetReadAheadFileName(dir / "b.tif");
    // The second read-ahead replaces the first; only a.tif's image may land.
    box.SetReadAheadFileName(dir / "a.tif");
    ASSERT_TRUE(test::WaitUntil([&] { return box.ReadAheadReady(); }))
        << "the read-ahead of a.tif never ended";
    // Loading the file read ahead takes its image and clears the read-ahead name and ready flag.
    box.LoadFromFile(dir / "a.tif");
    EXPECT_EQ(box.GetGraphic().Width(), 64);
    EXPECT_EQ(box.GetReadAheadFileName(), "");
    EXPECT_FALSE(box.ReadAheadReady());

    // Asked for before the thread is done, the file is read directly.
    box.SetReadAheadFileName(dir / "b.tif");
    // b.tif is asked for straight away, before its reader can be done, and is read directly.
    box.LoadFromFile(dir / "b.tif");
    EXPECT_EQ(box.GetGraphic().Width(), 1728);
}

TEST(ImageScrollBox, DestroyingTheBoxWhileReadingAheadIsSafe) {
    test::TempDir dir;
    SaveTiff(*FaxPage(), dir / "page.tif");
    // The box's loaders end with the box, finished or not: freed at once, or a little later (a
    // moment that only varies where the reading stands).
    const long before = Threads();
    for (int i = 0; i < 4; ++i) {
        auto box = std::make_unique<TImageScrollBox>();
        box->SetReadAheadFileName(dir / "page.tif");
        box->SetReadAheadFileName(dir / "page.tif");
        // Odd rounds wait 5 or 15 ms before destroying the box, so destruction meets the reading
        // at different stages.
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
        box.reset();
        // Checked right after destruction: no reading thread may outlive the box.
        EXPECT_EQ(Threads(), before) << i;
    }
}

} // namespace
} // namespace kx
