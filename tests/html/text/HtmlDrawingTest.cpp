// Image maps, the drawing helpers of form controls and borders, palettes, the metafile image, the
// selection text collectors and the UTF-16 string helpers.
#include "html/styles/HtmlDrawing.h"
#include "html/document/ImageMap.h"
#include "html/document/RaisedRect.h"
#include "html/document/SectionList.h"
#include "html/text/HtmlUtil.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace kx {
namespace {

// Builds the attribute list of an AREA element with the given shape and coordinates. It always has
// HREF and TARGET, and gets NOHREF as well when noHref is set.
std::unique_ptr<TAttributeList> AreaAttributes(const std::string& shape, const std::string& coords,
                                               bool noHref = false) {
    auto list = std::make_unique<TAttributeList>();
    TAttributeList& l = *list;
    l.Add(std::make_unique<TAttribute>(ShapeSy, 0, "SHAPE", shape));
    l.Add(std::make_unique<TAttribute>(CoordsSy, 0, "COORDS", coords));
    l.Add(std::make_unique<TAttribute>(HrefSy, 0, "HREF", "target.html"));
    if (noHref)
        l.Add(std::make_unique<TAttribute>(NoHrefSy, 0, "NOHREF", ""));
    l.Add(std::make_unique<TAttribute>(TargetSy, 0, "TARGET", "frame"));
    return list;
}

TEST(MapItem, AreasHitByShape) {
    struct TCase {
        const char* Shape;
        const char* Coords;
        int X, Y;
        bool Hit;
    } cases[] = {
        {"rect", "0,0,9,9", 9, 9, true},
        {"rect", "0,0,9,9", 10, 5, false},
        {"RECTANGLE", "0, 0, 9, 9", 0, 0, true},
        {"circle", "20,20,5", 20, 20, true},
        {"circ", "20 20 5", 25, 20, true},
        {"circ", "20,20,5", 26, 20, false},
        {"poly", "0,0,10,0,0,10", 1, 1, true},
        {"polygon", "0,0,10,0,0,10", 8, 8, false},
        {"poly", "0,0,10,0,0,10,99", 2, 2, true}, // an odd last number is no point
        {"rect", "2147483647,0,-2147483648,5", 100, 2, true},
    };
    // Each case uses a fresh map with one area, which must be accepted, and then tests one point.
    // Rectangle edges are inside, so 9,9 hits and 10 misses. The circle of radius 5 reaches 25 but
    // not 26. The triangle holds 1,1 but not 8,8. Corners given in reverse order still form a
    // rectangle that holds 100,2.
    for (const TCase& c : cases) {
        TMapItem map;
        map.AddArea(*AreaAttributes(c.Shape, c.Coords));
        ASSERT_EQ(map.AreaCount(), 1) << c.Shape << " " << c.Coords;
        std::unique_ptr<TUrlTarget> target;
        std::string title;
        EXPECT_EQ(map.GetURL(c.X, c.Y, target, title), c.Hit) << c.Shape << " " << c.Coords;
        if (c.Hit) {
            EXPECT_EQ(target->Url, "target.html");
            EXPECT_EQ(target->Target, "frame");
        }
    }

    // Too few numbers for the shape: no area. An area without a reference hides what lies below it.
    TMapItem map;
    // A rect with three numbers, a circ with two and a poly with two points are all refused.
    map.AddArea(*AreaAttributes("rect", "1 2 3"));
    map.AddArea(*AreaAttributes("circ", "5,5"));
    map.AddArea(*AreaAttributes("poly", "1,2,3,4"));
    EXPECT_EQ(map.AreaCount(), 0);
    // The NOHREF area covers 0..5 and the other area 0..50. So 2,2 gives false although the larger
    // area holds it, and 20,20 lies only in the larger one.
    map.AddArea(*AreaAttributes("rect", "0,0,5,5", true));
    map.AddArea(*AreaAttributes("rect", "0,0,50,50"));
    std::unique_ptr<TUrlTarget> target;
    std::string title;
    EXPECT_FALSE(map.GetURL(2, 2, target, title));
    EXPECT_TRUE(map.GetURL(20, 20, target, title));
}

// Releases the canvas before the image is read, so the drawing done so far is in the image. The
// checks below go on drawing on the same canvas afterwards. The alpha byte is masked off.
QRgb Pixel(TCanvas& canvas, QImage& image, int x, int y) {
    canvas.Release();
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST(DrawingHelpers, FramesAndBorders) {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image, 96, 96);
    TSectionList root;

    // An inset border of grey draws left and top at three quarters of its brightness.
    DrawBorder(canvas, Rect(0, 0, 40, 40), Rect(5, 5, 35, 35), htColors(clGray, clGray, clGray, clGray),
               htStyles(bssInset, bssInset, bssInset, bssInset), clNone, false);
    EXPECT_EQ(Pixel(canvas, image, 2, 20), qRgb(96, 96, 96) & 0xFFFFFF);
    EXPECT_EQ(Pixel(canvas, image, 20, 2), qRgb(96, 96, 96) & 0xFFFFFF);
    // Right and bottom keep the full 128.
    EXPECT_EQ(Pixel(canvas, image, 37, 20), qRgb(128, 128, 128) & 0xFFFFFF);
    EXPECT_EQ(Pixel(canvas, image, 20, 20), qRgb(255, 255, 255) & 0xFFFFFF);

    // A one-pixel solid border is four lines.
    image.fill(Qt::white);
    DrawBorder(canvas, Rect(0, 0, 10, 10), Rect(1, 1, 9, 9), htColors(clRed, clRed, clRed, clRed),
               htStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone, false);
    for (auto [x, y] : {std::pair{0, 5}, {5, 0}, {9, 5}, {5, 9}})
        EXPECT_EQ(Pixel(canvas, image, x, y), qRgb(255, 0, 0) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(Pixel(canvas, image, 5, 5), qRgb(255, 255, 255) & 0xFFFFFF);

    // A raised one-pixel frame: light left and top, dark right and bottom.
    image.fill(Qt::black);
    // A one-pixel frame is drawn on the rectangle's own edges, so 10 and 30 lie on it.
    RaisedRectColor(root, canvas, 10, 10, 30, 30, clWhite, clBlue, true, 1);
    EXPECT_EQ(Pixel(canvas, image, 10, 20), qRgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_EQ(Pixel(canvas, image, 20, 10), qRgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_EQ(Pixel(canvas, image, 30, 20), qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(Pixel(canvas, image, 20, 30), qRgb(0, 0, 255) & 0xFFFFFF);
    // Wider frames are borders outside the rectangle.
    RaisedRectColor(root, canvas, 10, 10, 30, 30, clWhite, clBlue, false, 4);
    // With raised false and width 4 the two colours swap sides and sit outside the rectangle: blue
    // at 8 on the left, white at 32 on the right.
    EXPECT_EQ(Pixel(canvas, image, 8, 20), qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(Pixel(canvas, image, 32, 20), qRgb(255, 255, 255) & 0xFFFFFF);

    // A form control's frame is white inside; FillRectWhite keeps the brush.
    image.fill(Qt::black);
    canvas.Brush.SetColor(clRed);
    FormControlRect(canvas, 0, 0, 40, 20, false, false, false);
    EXPECT_EQ(Pixel(canvas, image, 20, 10), qRgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_NE(Pixel(canvas, image, 0, 10), qRgb(255, 255, 255) & 0xFFFFFF);
    image.fill(Qt::black);
    FillRectWhite(canvas, 40, 40, 50, 50);
    EXPECT_EQ(Pixel(canvas, image, 45, 45), qRgb(255, 255, 255) & 0xFFFFFF);
    // 50,50 stays black, so the right and bottom edges lie outside the filled area.
    EXPECT_EQ(Pixel(canvas, image, 50, 50), 0u);
    EXPECT_EQ(canvas.Brush.Color(), clRed);
}

TEST(DrawingHelpers, SharedPicturesAndPalettes) {
    // Default and error bitmaps are 16 pixels in size, and WaitStream hands back the same object
    // on every call.
    EXPECT_EQ(DefBitMap().Width(), 16);
    EXPECT_EQ(ErrorBitMap().Height(), 16);
    EXPECT_TRUE(ErrorBitmapMask().Monochrome());
    EXPECT_EQ(&WaitStream(), &WaitStream());
    EXPECT_EQ(HtmlCursor(LinkCursor).shape(), Qt::PointingHandCursor);
    for (TCursor slot : {UpDownCursor, UpOnlyCursor, DownOnlyCursor}) {
        const QCursor cursor = HtmlCursor(slot);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.bitmap().size(), QSize(16, 16));
    }
    // The up-only and down-only cursors differ in where their arrow is.
    EXPECT_NE(HtmlCursor(UpOnlyCursor).bitmap().toImage(), HtmlCursor(DownOnlyCursor).bitmap().toImage());

    // Given 256 copies of one colour, entries up to 9 keep it and a colour cube starts at 10:
    // entry 10 is 55,55,55 and entry 11 steps red to 115. The cube ends at 224, a grey ramp starts
    // at 225 with 135, and entry 245 holds 255,255,254.
    const auto pal = MakeThePalette(std::vector<QRgb>(256, qRgb(1, 2, 3)));
    ASSERT_EQ(pal->Entries.size(), 256u);
    EXPECT_EQ(pal->Entries[9], qRgb(1, 2, 3)); // the system's first entries stay
    EXPECT_EQ(pal->Entries[10], qRgb(55, 55, 55));
    EXPECT_EQ(pal->Entries[11], qRgb(115, 55, 55));
    EXPECT_EQ(pal->Entries[224], qRgb(235, 255, 255)); // the cube without white
    EXPECT_EQ(pal->Entries[225], qRgb(135, 135, 135));
    EXPECT_EQ(pal->Entries[245], qRgb(255, 255, 254));
    // On a screen of more than 8 bits there is no palette to select.
    EXPECT_EQ(ColorBits(), 24);
    EXPECT_EQ(ThePalette(), nullptr);
    EXPECT_EQ(CopyPalette(pal.get()), nullptr);
}

TEST(DrawingHelpers, MetafileAsBitmapAndMask) {
    ThtMetaFile meta;
    // Loads the fixture metafile. Bitmap and mask are then built at the metafile's width and
    // height.
    TFileStream file(test::FixturePath("metafile/drawing.wmf"), fmOpenRead);
    meta.LoadFromStream(file);
    TBitmap* bitmap = meta.GetBitmap();
    TBitmap* mask = meta.GetMask();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(bitmap, meta.GetBitmap()); // made once
    EXPECT_EQ(bitmap->Width(), meta.Width());
    EXPECT_EQ(mask->Height(), meta.Height());
    EXPECT_TRUE(mask->Monochrome());
}

TEST(SelectionCollectors, CountCopyAndClipboard) {
    const std::u16string text = u"a\u0002b\u0004c\bd";
    SelTextCount count;
    count.AddText(text.data(), static_cast<int>(text.size()));
    count.AddTextCR(u"x", 1);
    EXPECT_EQ(count.Terminate(), 4 + 1 + 3);

    char16_t buffer[4] = {9, 9, 9, 9};
    // Four slots hold three letters and the closing zero, so d does not fit, and Terminate reports
    // 4.
    SelTextBuf buf(buffer, 4);
    buf.AddText(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(buf.Terminate(), 4);
    EXPECT_EQ(std::u16string(buffer), u"abc");

    ClipBuffer clip(20);
    clip.AddText(text.data(), static_cast<int>(text.size()));
    // Terminate reports one more than the four letters kept, and it puts the text on the system
    // clipboard.
    EXPECT_EQ(clip.Terminate(), 5);
    EXPECT_EQ(clip.Text(), u"abcd");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abcd"));
}

TEST(WideHelpers, ZeroTerminatedSearch) {
    const char16_t* s = u"abcabc";
    // StrLenW counts up to the zero and reads null as empty.
    EXPECT_EQ(StrLenW(s), 6);
    EXPECT_EQ(StrLenW(nullptr), 0);
    EXPECT_EQ(StrPosW(s, u"ca"), s + 2);
    // An empty pattern, or a pattern longer than the text, finds nothing.
    EXPECT_EQ(StrPosW(s, u""), nullptr);
    EXPECT_EQ(StrPosW(u"ab", u"abc"), nullptr);
    EXPECT_EQ(StrScanW(s, u'b'), s + 1);
    // Scanning for 0 stops on the terminator, at s + 6.
    EXPECT_EQ(StrScanW(s, 0), s + 6);
    // StrRScanW returns the last b, at index 4.
    EXPECT_EQ(StrRScanW(s, u'b'), s + 4);
    EXPECT_EQ(StrRScanW(s, u'z'), nullptr);
    TByteSet set;
    set.set('a');
    EXPECT_TRUE(InSet(u'a', set));
    EXPECT_FALSE(InSet(u'\u0161', set));

    // A block of 70000 bytes comes back with Global set and its last byte zero.
    auto block = Allocate(70000);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->Global);
    EXPECT_EQ(static_cast<unsigned char*>(block->Ptr)[69999], 0);
    DeAllocate(std::move(block));
    // A negative size returns null.
    EXPECT_EQ(Allocate(-1), nullptr);
}

} // namespace
} // namespace kx
