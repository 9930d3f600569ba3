// Metafile playback from hand-made record streams: the mapping modes, the world transform,
// clipping, text alignment and text decoding, the canvas left as it was found, and damaged
// streams that end playback cleanly with what was drawn so far.
#include "platform/graphics/MetafilePlayer.h"
#include "MetafileRecords.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/MetafilePlayerCore_p.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <cmath>
#include <gtest/gtest.h>

namespace kx {
namespace {

using test::PlayEmfFile;
using test::PlayWmfRecords;
using test::TEmf;
using test::TPlayed;
using test::TWmf;

// Only dark pixels count here (gray below 64, not the 128 that InkBox uses), so anti-aliased edges
// and grey fallbacks never pass for black.
bool Black(const QImage& image, QPoint p) {
    return qGray(image.pixel(p)) < 64;
}

// Builds the bounding box of every pixel darker than gray 128 by uniting 1 x 1 rectangles; with no
// such pixel the QRect stays empty, which the text tests check with isEmpty before reading its
// edges.
QRect InkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// One pixel check: its setup writes the records for either the WMF or the EMF player;
// WmfMappingModes calls only WmfSetup, EmfTransformsAndPageMapping only EmfSetup, and Clipping
// picks WMF whenever WmfSetup is set.
struct TPixelCase {
    const char* Name;
    std::function<void(TWmf&)> WmfSetup; // either this
    std::function<void(TEmf&)> EmfSetup; // or this
    std::vector<QPoint> Black;
    std::vector<QPoint> White;
};

// Every Black point must have gray below 64 and every White point must not; each failure names the
// case and the point.
void CheckPixels(const TPixelCase& c, const QImage& image) {
    for (const QPoint& p : c.Black)
        EXPECT_TRUE(Black(image, p)) << c.Name << ": black expected at " << p.x() << "," << p.y();
    for (const QPoint& p : c.White)
        EXPECT_FALSE(Black(image, p)) << c.Name << ": white expected at " << p.x() << "," << p.y();
}

// ---- mapping ----

TEST(MetafilePlayer, WmfMappingModes) {
    // The WMF parameter words are in record order, so window and viewport records take y before x.
    // With origin (50, 50) and extent 50 mapped onto the 100-pixel frame, the rectangle 60..70
    // lands at (60 - 50) * 2 = 20..40 pixels.
    const std::vector<TPixelCase> cases = {
        {"the window fills the frame",
         [](TWmf& m) { m.Rectangle(10, 10, 30, 30); },
         {},
         {{20, 20}},
         {{35, 35}, {5, 5}}},
        {"window origin and extent",
         [](TWmf& m) {
             m.Rec(0x020B, {50, 50}).Rec(0x020C, {50, 50}).Rectangle(60, 60, 70, 70);
         },
         {},
         {{30, 30}},
         {{45, 45}, {15, 15}}},
        {"viewport extent scales inside the frame",
         [](TWmf& m) {
             m.Rec(0x020E, {50, 50}).Rectangle(40, 40, 80, 80);
         },
         {},
         {{30, 30}},
         {{45, 45}, {15, 15}}},
        {"isotropic keeps the aspect",
         [](TWmf& m) {
             // The window extent is 100 high and 200 wide; isotropic mode takes the smaller scale,
             // 0.5, on both axes, so the square 0..100 becomes 0..50 and both (25, 75) and (75,
             // 25) stay white.
             m.Rec(0x0103, {MM_ISOTROPIC}).Rec(0x020C, {100, 200}).Rectangle(0, 0, 100, 100);
         },
         {},
         {{25, 25}},
         {{25, 75}, {75, 25}}},
        {"anisotropic stretches each axis",
         [](TWmf& m) {
             // Anisotropic mode scales x by 0.5 and y by 1, so the same square becomes 0..50 wide
             // and 0..100 tall: (25, 75) is inside, (75, 25) is not.
             m.Rec(0x0103, {MM_ANISOTROPIC}).Rec(0x020C, {100, 200}).Rectangle(0, 0, 100, 100);
         },
         {},
         {{25, 75}},
         {{75, 25}}},
        {"a negative extent turns the axis",
         [](TWmf& m) {
             // Origin y 100 and extent y -100 map y to 100 - y, so the rectangle 10..30 lands at
             // 70..90 down the page.
             m.Rec(0x020B, {100, 0}).Rec(0x020C, {-100, 100}).Rectangle(10, 10, 30, 30);
         },
         {},
         {{20, 80}},
         {{20, 20}}},
        {"metric mode counts upward",
         [](TWmf& m) { m.Rec(0x0103, {MM_LOMETRIC}).Rectangle(50, -50, 150, -150); },
         {},
         {{40, 40}},
         {{10, 10}, {70, 70}}},
        {"extents set in a fixed mode are ignored",
         [](TWmf& m) {
             // The extent given under MM_TEXT is dropped, so switching to anisotropic keeps the
             // earlier one-to-one extents and the rectangle stays at 10..30.
             m.Rec(0x0103, {MM_TEXT})
                 .Rec(0x020C, {50, 50})
                 .Rec(0x0103, {MM_ANISOTROPIC})
                 .Rectangle(10, 10, 30, 30);
         },
         {},
         {{20, 20}},
         {{50, 50}}},
    };
    // Each case gets a fresh WMF: BlackFill first, then its records; playback must reach the end
    // before the pixels are checked.
    for (const TPixelCase& c : cases) {
        TWmf m;
        m.BlackFill();
        c.WmfSetup(m);
        const TPlayed played = PlayWmfRecords(m.Records());
        EXPECT_TRUE(played.Complete) << c.Name;
        CheckPixels(c, played.Image);
    }
}

// Record 35 sets the world transform and 36 changes it; the last argument of 36 selects identity
// (1), left multiply (2) or right multiply (3).
TEST(MetafilePlayer, EmfTransformsAndPageMapping) {
    // The cosine and sine of 45 degrees, for the rotation cases.
    const double c45 = std::cos(M_PI / 4), s45 = std::sin(M_PI / 4);
    const std::vector<TPixelCase> cases = {
        {"reference device pixels", {}, [](TEmf& m) { m.Rectangle(10, 10, 30, 30); }, {{20, 20}}, {{35, 35}}},
        {"world scale and offset",
         {},
         [](TEmf& m) { m.Transform(35, 2, 0, 0, 2, 10, 10).Rectangle(0, 0, 10, 10); },
         {{25, 25}},
         {{35, 35}, {5, 5}}},
        {"world rotation",
         {},
         [&](TEmf& m) { m.Transform(35, c45, s45, -s45, c45, 50, 50).Rectangle(-20, -20, 20, 20); },
         {{50, 50}, {75, 50}, {50, 25}},
         {{68, 68}, {32, 32}}},
        {"left multiply applies the new transform first",
         {},
         [](TEmf& m) {
             // Under left multiply the scale by 2 acts before the move by 50, so the square 0..10
             // goes to 0..20 and then to 50..70; (60, 10) is inside it.
             m.Transform(35, 1, 0, 0, 1, 50, 0).Transform(36, 2, 0, 0, 2, 0, 0, 2).Rectangle(0, 0, 10, 10);
         },
         {{60, 10}},
         {{30, 10}}},
        {"right multiply applies it last",
         {},
         [](TEmf& m) {
             // Under right multiply the move acts first, so -40..-30 becomes 10..20 and then
             // 20..40 after the scale, putting ink at x = 30 and none at 60.
             m.Transform(35, 1, 0, 0, 1, 50, 0).Transform(36, 2, 0, 0, 2, 0, 0, 3).Rectangle(-40, 0, -30, 10);
         },
         {{30, 10}},
         {{60, 10}}},
        {"identity resets",
         {},
         [](TEmf& m) {
             // Without the identity reset, the scale by 3 would draw the square over 30..90 and
             // blacken (40, 40).
             m.Transform(35, 3, 0, 0, 3, 0, 0).Transform(36, 0, 0, 0, 0, 0, 0, 1).Rectangle(10, 10, 30, 30);
         },
         {{20, 20}},
         {{40, 40}}},
        {"anisotropic window and viewport",
         {},
         [](TEmf& m) {
             // A window of 200 onto a viewport of 100 halves every coordinate: 20..60 becomes
             // 10..30.
             m.Rec(17, {MM_ANISOTROPIC}).Rec(9, {200, 200}).Rec(11, {100, 100}).Rectangle(20, 20, 60, 60);
         },
         {{20, 20}},
         {{35, 35}}},
        {"viewport origin",
         {},
         [](TEmf& m) {
             // The viewport origin moves device coordinates, so the square 0..10 lands at 50..60.
             m.Rec(12, {50, 50}).Rectangle(0, 0, 10, 10);
         },
         {{55, 55}},
         {{5, 5}}},
        {"metric mode counts upward",
         {},
         [](TEmf& m) { m.Rec(17, {MM_HIMETRIC}).Rectangle(500, -500, 1000, -1000); },
         {{30, 30}},
         {{10, 10}, {45, 45}}},
        {"saved transform comes back",
         {},
         [](TEmf& m) {
             // Saving the context before the scale by 3 and restoring it by -1, the newest save,
             // brings back the identity.
             m.Rec(33, {}).Transform(35, 3, 0, 0, 3, 0, 0).Rec(34, {-1}).Rectangle(10, 10, 30, 30);
         },
         {{20, 20}},
         {{40, 40}}},
    };
    // Same loop as for WMF, with the EMF file built as a whole, header included.
    for (const TPixelCase& c : cases) {
        TEmf m;
        m.BlackFill();
        c.EmfSetup(m);
        const TPlayed played = PlayEmfFile(m.File());
        EXPECT_TRUE(played.Complete) << c.Name;
        CheckPixels(c, played.Image);
    }
}

// ---- clipping ----

TEST(MetafilePlayer, Clipping) {
    // The region is created as the next object; the case below selects index 2 as its clip region.
    auto region = [](TWmf& m, int l, int t, int r, int b) {
        // One scan of one span: the region object of the records.
        m.Rec(0x06FF, {0, 6, 0, 0, 22 + 10, 1, 0, l, t, r, b, 2, t, b, l, r, 2});
    };
    const std::vector<TPixelCase> cases = {
        {"intersect",
         [](TWmf& m) {
             // The words are bottom, right, top, left, so this keeps x from 0 to 50 over the full
             // height.
             m.Rec(0x0416, {100, 50, 0, 0}).Rectangle(0, 0, 100, 100);
         },
         {},
         {{25, 50}},
         {{75, 50}}},
        {"exclude",
         [](TWmf& m) {
             m.Rec(0x0415, {60, 60, 40, 40}).Rectangle(0, 0, 100, 100);
         },
         {},
         {{20, 20}},
         {{50, 50}}},
        {"restoring the context restores the clip",
         [](TWmf& m) {
             // Save, clip to 10 x 10, restore the latest save: the clip is gone when the rectangle
             // is filled, so its middle is black.
             m.Rec(0x001E, {}).Rec(0x0416, {10, 10, 0, 0}).Rec(0x0127, {-1}).Rectangle(0, 0, 100, 100);
         },
         {},
         {{50, 50}},
         {}},
        {"clip rectangles follow the mapping",
         [](TWmf& m) {
             // A window extent of 50 doubles every coordinate, so the clip's right edge of 25
             // units lands at 50 pixels.
             m.Rec(0x020C, {50, 50}).Rec(0x0416, {50, 25, 0, 0}).Rectangle(0, 0, 50, 50);
         },
         {},
         {{25, 50}},
         {{75, 50}}},
        {"selected clip region",
         [&](TWmf& m) {
             region(m, 60, 60, 100, 100);
             m.Rec(0x012C, {2}).Rectangle(0, 0, 100, 100);
         },
         {},
         {{80, 80}},
         {{20, 20}}},
        // Turned by 45 degrees about (50, 50), the half-plane left of x = 0 is where x + y < 100;
        // the rectangle is far taller than any page.
        {"a turned clip rectangle far larger than the page",
         {},
         [](TEmf& m) {
             const double c45 = std::cos(M_PI / 4), s45 = std::sin(M_PI / 4);
             // The clip rectangle is set while the turned transform holds; the identity reset
             // afterwards leaves the clip where it was placed.
             m.Transform(35, c45, s45, -s45, c45, 50, 50).Rec(30, {-200000, -200000, 0, 200000});
             m.Transform(36, 0, 0, 0, 0, 0, 0, 1).Rectangle(0, 0, 100, 100);
         },
         {{20, 20}, {45, 45}, {5, 90}},
         {{80, 80}, {55, 55}, {95, 10}}},
        {"emf region replaces the clip, an empty one removes it",
         {},
         [](TEmf& m) {
             // Record 75 with mode 5 copies a one-rectangle region (0, 0, 50, 50) as the clip; a
             // second record with no region data removes the clip, so the later square at 90..100
             // is drawn.
             m.Rec(75, {48, 5, 32, 1, 1, 16, 0, 0, 50, 50, 0, 0, 50, 50}).Rectangle(0, 0, 100, 100);
             m.Rec(75, {0, 5}).Rectangle(90, 90, 100, 100);
         },
         {{25, 25}, {95, 95}},
         {{75, 25}}},
    };
    // A case that sets WmfSetup plays as WMF, any other as EMF; both start with BlackFill.
    for (const TPixelCase& c : cases) {
        TPlayed played;
        if (c.WmfSetup) {
            TWmf m;
            m.BlackFill();
            c.WmfSetup(m);
            played = PlayWmfRecords(m.Records());
        } else {
            TEmf m;
            m.BlackFill();
            c.EmfSetup(m);
            played = PlayEmfFile(m.File());
        }
        EXPECT_TRUE(played.Complete) << c.Name;
        CheckPixels(c, played.Image);
    }
}

// Playback must leave the caller's mapping, clip, font, pen, text colour and alignment as they
// were, even though the records change them and end with a clip still set.
TEST(MetafilePlayer, KeepsTheCanvasAsFound) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The canvas draws on the image at 96 dots per inch in both directions.
    TCanvas canvas(&image, 96, 96);
    // The caller's mapping (ten logical units a pixel) and clip (the left half).
    canvas.SetMapMode(MM_ANISOTROPIC);
    canvas.SetWindowExtEx(1000, 1000);
    canvas.SetViewportExtEx(100, 100);
    canvas.IntersectClipRect(0, 0, 500, 1000);
    canvas.Font.SetName("Courier New");
    canvas.Pen.SetColor(clRed);
    canvas.SetTextColor(clBlue);
    canvas.SetTextAlign(TA_BASELINE);
    // Kept so the clip after playback can be compared with it as a whole.
    const auto clip = canvas.ClipRegion();

    TWmf m;
    // The records change the text colour and alignment, fill the frame, and leave a 10 x 10 clip
    // set when playback ends.
    m.BlackFill()
        .Rec(0x0209, {0xFF, 0})
        .Rec(0x012E, {TA_RIGHT})
        .Rectangle(0, 0, 100, 100)
        .Rec(0x0416, {10, 10, 0, 0});
    // The destination 200..800 in the caller's logical units is 20..80 pixels, ten units a pixel.
    EXPECT_TRUE(PlayWmf(canvas, Rect(200, 200, 800, 800), m.Records(), Rect(0, 0, 100, 100), 100));

    EXPECT_EQ(canvas.GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(canvas.GetWindowExt(), (TSize{1000, 1000}));
    EXPECT_EQ(canvas.ClipRegion(), clip);
    EXPECT_EQ(canvas.Font.Name(), "Courier New");
    EXPECT_EQ(canvas.Pen.Color(), clRed);
    EXPECT_EQ(canvas.GetTextColor(), clBlue);
    EXPECT_EQ(canvas.GetTextAlign(), unsigned(TA_BASELINE));
    // The pixels are read only after the canvas is released.
    canvas.Release();
    // The frame went into the destination (20..80 pixels), inside the caller's clip.
    EXPECT_TRUE(Black(image, {21, 21}));
    EXPECT_TRUE(Black(image, {25, 75}));
    // (65, 50) lies inside the destination but right of the caller's clip at 500 units, which is
    // 50 pixels.
    EXPECT_FALSE(Black(image, {65, 50}));
    // (15, 15) lies outside the destination, which starts at 20 pixels.
    EXPECT_FALSE(Black(image, {15, 15}));
}

// ---- text ----

TEST(MetafilePlayer, TextAlignment) {
    struct TCase {
        const char* Name;
        unsigned Align;
        std::function<void(const QRect&)> Check;
    };
    // Each case draws an H, 40 units high, at (50, 50) with its alignment and checks where the ink
    // box lies relative to that point.
    const std::vector<TCase> cases = {
        {"top left hangs below and right of the point", TA_TOP | TA_LEFT,
         [](const QRect& ink) {
             EXPECT_GE(ink.top(), 50);
             EXPECT_LT(ink.top(), 62);
             EXPECT_GE(ink.left(), 50);
             EXPECT_LT(ink.left(), 56);
         }},
        {"bottom right ends above and left of it", TA_BOTTOM | TA_RIGHT,
         [](const QRect& ink) {
             EXPECT_LT(ink.bottom(), 50);
             EXPECT_GT(ink.bottom(), 35);
             EXPECT_LT(ink.right(), 50);
             EXPECT_GT(ink.right(), 44);
         }},
        {"baseline centre stands on it", TA_BASELINE | TA_CENTER,
         [](const QRect& ink) {
             EXPECT_NEAR(ink.bottom(), 49, 1);
             EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 50, 2);
         }},
    };
    for (const TCase& c : cases) {
        TWmf m;
        // The font becomes object 0 and is selected; transparent background mode keeps a filled
        // text box from widening the ink box.
        m.Font(-40, 0, "Arial").Rec(0x012D, {0}).Rec(0x0102, {TRANSPARENT}).Rec(0x012E, {int(c.Align)});
        m.TextOut(50, 50, "H");
        const TPlayed played = PlayWmfRecords(m.Records());
        EXPECT_TRUE(played.Complete);
        SCOPED_TRACE(c.Name);
        const QRect ink = InkBox(played.Image);
        ASSERT_FALSE(ink.isEmpty());
        c.Check(ink);
    }

    // With the current position, text starts there and moves it on.
    TWmf m;
    m.Font(-40, 0, "Arial").Rec(0x012D, {0}).Rec(0x0102, {TRANSPARENT}).Rec(0x012E, {TA_UPDATECP});
    // The move record's words are y 30 and x 5; under TA_UPDATECP both TextOut calls ignore their
    // (90, 90), the first starts at x 5 and the second follows it.
    m.Rec(0x0214, {30, 5}).TextOut(90, 90, "H").TextOut(90, 90, "H");
    const QRect ink = InkBox(PlayWmfRecords(m.Records()).Image);
    EXPECT_GE(ink.left(), 5);
    EXPECT_LT(ink.left(), 12);
    EXPECT_GT(ink.width(), 45); // two letters side by side
    // A bottom above 80 shows the y of 90 given to TextOut was not used.
    EXPECT_LT(ink.bottom(), 80);
}

TEST(MetafilePlayer, EscapementTurnsTheText) {
    // A line turned a quarter counter-clockwise runs upward from its reference point.
    TWmf m;
    // An escapement of 900 tenths of a degree turns the line a quarter; the ink must be over twice
    // as tall as wide and lie above and right of (40, 90).
    m.Font(-20, 0, "Arial", 900).Rec(0x012D, {0}).Rec(0x0102, {TRANSPARENT}).TextOut(40, 90, "HHHH");
    const QRect ink = InkBox(PlayWmfRecords(m.Records()).Image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 2 * ink.width());
    EXPECT_LE(ink.bottom(), 90);
    EXPECT_GE(ink.left(), 40);
}

TEST(MetafilePlayer, EmfTextPlacesCharactersByTheirAdvances) {
    // "II" at (10, 10) with the second letter 60 units after the first.
    TEmf m;
    std::vector<std::int32_t> font = {1, -40, 0, 0, 0, 400, 0, 0, 0, 0};
    // Index, five longs from height to weight, two longs of byte fields, then 16 longs holding the
    // 32 UTF-16 units of the face name.
    font.resize(2 + 5 + 2 + 16 + 0, 0);
    const std::u16string face = u"Arial";
    for (std::size_t i = 0; i < face.size(); i += 2)
        font[7 + i / 2] = std::int32_t(face[i] | (i + 1 < face.size() ? face[i + 1] : 0) << 16);
    m.Rec(82, font).Rec(37, {1}).Rec(18, {TRANSPARENT});
    // bounds, mode, scales, then the text: reference, count, string offset, options, rect, dx offset
    const std::int32_t recordSize = 8 + 16 + 12 + 40;
    // The dx array follows the 4 bytes of "II" at recordSize + 4; its first advance, 60, places
    // the second I 60 units after the first.
    m.Rec(84, {0,  0, 0, 0, 1, 0, 0, 10, 10, 2, recordSize, 0, 0, 0, 0, 0, recordSize + 4, 'I' | 'I' << 16,
               60, 0});
    const TPlayed played = PlayEmfFile(m.File());
    EXPECT_TRUE(played.Complete);
    const QRect ink = InkBox(played.Image);
    // Ink spans the 60-unit advance plus about the width of one I.
    EXPECT_NEAR(ink.width(), 60 + 6, 4);
    EXPECT_FALSE(Black(played.Image, {40, 25}));
}

TEST(MetafilePlayer, TextIsDecodedByTheFontCharset) {
    // Windows-1251 bytes under a Cyrillic font, Windows-1253 under a Greek one, UTF-16 in EMF.
    std::vector<double> dx = {1, 2, 3};
    // Charset 204 decodes as Windows-1251, 161 as Windows-1253 and 0 as Windows-1252; with one
    // character per byte the dx list passed in comes back unchanged.
    EXPECT_EQ(metafile::DecodeCharsetText(std::vector<std::uint8_t>{0xCF, 0xF0, 0xE8}, 204, &dx),
              QString::fromUtf8("При"));
    EXPECT_EQ(metafile::DecodeCharsetText(std::vector<std::uint8_t>{0xE1, 0xE2}, 161, nullptr),
              QString::fromUtf8("αβ"));
    EXPECT_EQ(metafile::DecodeCharsetText(std::vector<std::uint8_t>{0x80, 0xE9}, 0, nullptr),
              QString::fromUtf8("€é"));
    EXPECT_EQ(dx, (std::vector<double>{1, 2, 3}));

    // Printed, the text is there to extract.
    kx::test::TempDir dir;
    const std::string pdf = dir / "text.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        // At 600 dots per inch the 4-inch page is 2400 device units wide, matching the destination
        // below.
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QSizeF(4, 4), QPageSize::Inch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        TCanvas canvas(&writer);
        TWmf m;
        m.Font(-10, 204, "Arial").Rec(0x012D, {0}).TextOut(5, 20, "\xCF\xF0\xE8\xE2\xE5\xF2");
        PlayWmf(canvas, Rect(0, 0, 2400, 2400), m.Records(), Rect(0, 0, 100, 100), 100);
        canvas.Release();
    }
    // The Cyrillic bytes of the WMF text must come out of the PDF as the decoded word.
    const auto text = kx::test::RunTool("pdftotext", {pdf, "-"});
    EXPECT_NE(text.Output.find("Привет"), std::string::npos) << text.Output;
}

// ---- damaged streams ----

TEST(MetafilePlayer, DamagedWmfEndsCleanlyWithWhatWasDrawn) {
    struct TCase {
        const char* Name;
        std::function<void(TWmf&)> Damage;
        bool Complete;
        bool WithEof;
    };
    // A WMF record header is a size in 16-bit words and then a function number; each case damages
    // or abuses that after a drawn square.
    const std::vector<TCase> cases = {
        {"a record cut short", [](TWmf& m) { m.Raw(std::string("\x07\0\0\0\x1B\x04\x10\0", 8)); }, false,
         false},
        {"a record of size zero",
         [](TWmf& m) { m.Raw(std::string("\0\0\0\0\x1B\x04", 6)).Rectangle(60, 60, 90, 90); }, false, true},
        {"a size past the end",
         [](TWmf& m) { m.Raw(std::string("\xFF\xFF\0\0\x1B\x04", 6)).Rectangle(60, 60, 90, 90); }, false,
         true},
        {"object indexes out of range",
         [](TWmf& m) { m.Rec(0x012D, {500}).Rec(0x01F0, {9000}).Rec(0x012C, {77}); }, true, true},
        {"an absurd bitmap",
         [](TWmf& m) {
             // STRETCHDIB of a 60000 x 60000 true-colour DIB carrying ten bytes of pixels.
             m.Rec(0x0F43, {0x20, 0xCC,
                            0,    100,
                            100,  0,
                            0,    100,
                            100,  0,
                            0,    40,
                            0,    int(60000 & 0xFFFF),
                            0,    int(60000 & 0xFFFF),
                            0,    1,
                            24,   0,
                            0,    0,
                            0,    0,
                            0,    0,
                            0,    0,
                            0,    0,
                            0,    0,
                            0,    0,
                            0,    0,
                            0});
         },
         true, true},
        {"point and text counts beyond their records",
         [](TWmf& m) {
             // Polygon, poly-polygon, text and extended text records whose counts exceed their
             // data are skipped without reading past them.
             m.Rec(0x0324, {30000, 1, 2})
                 .Rec(0x0538, {5000, 1})
                 .Rec(0x0521, {9000, 0x4141})
                 .Rec(0x0A32, {0, 0, 800, 6});
         },
         true, true},
    };
    for (const TCase& c : cases) {
        TWmf m;
        m.BlackFill().Rectangle(10, 10, 30, 30);
        c.Damage(m);
        // The cut-short case is played without the end record, so its truncated record is the last
        // thing in the stream.
        const TPlayed played = PlayWmfRecords(m.Records(c.WithEof));
        EXPECT_EQ(played.Complete, c.Complete) << c.Name;
        EXPECT_TRUE(Black(played.Image, {20, 20})) << c.Name;  // drawn before the damage
        // (75, 75) stays white: either playback stopped or the damaged record drew nothing.
        EXPECT_FALSE(Black(played.Image, {75, 75})) << c.Name; // nothing after it
    }
}

TEST(MetafilePlayer, DamagedEmfEndsCleanlyWithWhatWasDrawn) {
    struct TCase {
        const char* Name;
        std::function<void(TEmf&)> Damage;
        bool Complete;
    };
    // EMF records start with a 32-bit type and then a 32-bit size in bytes; both size cases use
    // type 43 and end playback early.
    const std::vector<TCase> cases = {
        {"a size that is no multiple of four",
         [](TEmf& m) { m.Raw(std::string("\x2B\0\0\0\x0A\0\0\0\0\0", 10)); }, false},
        {"a size past the end", [](TEmf& m) { m.Raw(std::string("\x2B\0\0\0\0\0\0\x10", 8)); }, false},
        {"object slots far out of range",
         [](TEmf& m) {
             // Creating a brush in slot 1,000,000,000, selecting slot 0x7FFFFFFF and deleting slot
             // -5 are skipped; playback completes.
             m.Rec(39, {1000000000, 0, 0, 0}).Rec(37, {0x7FFFFFFF}).Rec(40, {-5});
         },
         true},
        {"bitmap offsets outside the record",
         [](TEmf& m) {
             // A stretch-DIBits record whose header offset and pixel size point far outside it
             // draws nothing.
             m.Rec(81, {0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 0x7FFFFFF0, 40, 80, 4000000, 0, SRCCOPY, 90, 90});
         },
         true},
        {"a region claiming more rectangles than it has",
         [](TEmf& m) {
             // A region header claims 100,000,000 rectangles while the record holds none.
             m.Rec(75, {32, 5, 32, 1, 100000000, 16, 0, 0, 10, 10});
         },
         true},
        {"point counts beyond the record",
         [](TEmf& m) {
             // A 16-bit polygon claiming 0x3FFFFFFF points, then a poly-polygon claiming seven
             // polygons, with almost no data behind them.
             m.Rec(86, {0, 0, 0, 0, 0x3FFFFFFF, 1}).Rec(8, {0, 0, 0, 0, 7, 7});
         },
         true},
    };
    for (const TCase& c : cases) {
        TEmf m;
        m.BlackFill().Rectangle(10, 10, 30, 30);
        c.Damage(m);
        const TPlayed played = PlayEmfFile(m.File());
        EXPECT_EQ(played.Complete, c.Complete) << c.Name;
        EXPECT_TRUE(Black(played.Image, {20, 20})) << c.Name;
        EXPECT_FALSE(Black(played.Image, {75, 75})) << c.Name;
    }
}

} // namespace
} // namespace kx
