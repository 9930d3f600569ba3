/*
 * Checks the picture object end to end: writing it as RTF and reading it back for bitmaps,
 * metafiles and linked files; refusing DIB data whose header does not match its bytes; reading and
 * writing the HTML IMG tag; painting on screen, paper and print canvases; the paint box's cached
 * drawing; and the handle, clipboard and component-data paths. Most tests build a TRteOImage with
 * a null owner and fill it with FillBitmap or a fixture file. The RTF tests then hand WriteRtf's
 * output to ExtractRtfPictures and feed each picture's props and data to RteReadRTFPicture, as the
 * RTF reader does.
 */
#include "richtext/model/objects/RteOImage.h"

#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Metafile.h"

#include "../store/StoreChecker.h"
#include "ObjectTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using kx::test::FilledImage;
using kx::test::WriteRtf;

namespace {

// A bitmap of one colour, 24 bits per pixel.
void FillBitmap(TBitmap& b, int w, int h, TColor color) {
    // At 24 bits each pixel takes 3 bytes, so a 100-pixel row is 300 bytes, which is the
    // wbmwidthbytes300 expected below, and no row padding is needed.
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Canvas().Brush.SetColor(color);
    b.Canvas().FillRect(Rect(0, 0, w, h));
}

} // namespace

TEST(RteOImage, WritesBitmapsAsDeviceIndependentPictures) {
    TRteOImage image(nullptr);
    FillBitmap(image.GetPicture()->Bitmap(), 100, 50, clRed);
    image.SetWidthTW(1500);
    image.SetHeightTW(750);
    const std::string rtf = WriteRtf(image);
    const std::string words =
        "{\\pict\\dibitmap0\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes300\\picw100\\pich50"
        "\\picscalex100\\picscaley100\\picwgoal1500\\pichgoal750\r\n";
    ASSERT_EQ(rtf.substr(0, words.size()), words);
    // The data are hex, two characters per byte: a 40-byte header plus 300 × 50 pixel bytes gives
    // 15040 bytes, so 30080 characters, then the closing brace. There is no palette and no line
    // break inside the data.
    EXPECT_EQ(rtf.size(), words.size() + 2 * (40 + 300 * 50) + 1);
    EXPECT_EQ(rtf.back(), '}');
    // The header starts with its own size as a little-endian 32-bit value, 40 = 0x28.
    EXPECT_EQ(rtf.substr(words.size(), 8), "28000000"); // the BITMAPINFOHEADER follows

    image.SetWidthTW(3000);
    // The goal stays the bitmap's own size, 100 pixels at 15 twips each = 1500, and the scale
    // carries the rest: 3000 / 1500 gives 200, while the height keeps 750 / 750 = 100.
    EXPECT_NE(WriteRtf(image).find("\\picscalex200\\picscaley100"), std::string::npos);

    // Read back as the RTF reader hands it over: the same pixels at the same size.
    const auto pictures = kx::test::ExtractRtfPictures(WriteRtf(image));
    ASSERT_EQ(pictures.size(), 1u);
    TRteOImage back(nullptr);
    RteReadRTFPicture(back, pictures[0].Props, pictures[0].Data);
    EXPECT_EQ(back.GetPicture()->Width(), 100);
    // The width read back is the goal, 1500, not the 3000 that the 200% scale gives.
    EXPECT_EQ(back.WidthTW, 1500);
    EXPECT_EQ(back.HeightTW, 750);
    EXPECT_EQ(back.GetPicture()->Bitmap().Canvas().GetPixel(50, 25), clRed);

    // A picture anchored to its paragraph says where.
    kx::test::TTestEngine engine;
    TTextObj* e = engine.TxtObjAdd(nullptr);
    e->Anchor = rteotPar;
    e->XOffset = 100;
    e->YOffset = 200;
    e->Wrap = rtewrRight;
    image.TextObj = e;
    // The 38 characters end at the start of \dibitmap: the anchor words come before the picture
    // kind, and rtewrRight is written as picwrap2.
    EXPECT_EQ(WriteRtf(image).substr(0, 38), "{\\pict\\ppar\\relx100\\rely200\\picwrap2\\d");
    // The engine is declared after image, so it is destroyed first; clearing the pointer keeps
    // image from holding an entry of a destroyed engine.
    image.TextObj = nullptr;

    TRteOImage empty(nullptr);
    // With no graphic, nothing at all is written, not even an empty pict group.
    EXPECT_EQ(WriteRtf(empty), "");
}

TEST(RteOImage, WritesAndReadsMetafiles) {
    TRteOImage image(nullptr);
    image.GetPicture()->LoadFromFile(kx::test::FixturePath("metafile/drawing.wmf"));
    image.SetWidthTW(1440);
    image.SetHeightTW(720);
    const std::string rtf = WriteRtf(image);
    // For metafiles picw and pich are in hundredths of a millimetre: 2540 is one inch (1440 twips)
    // and 1270 is half an inch (720 twips).
    const std::string words = "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720\r\n";
    ASSERT_EQ(rtf.substr(0, words.size()), words);
    const std::string file = kx::test::ReadFileBytes(kx::test::FixturePath("metafile/drawing.wmf"));
    // The 22-byte placeable header is dropped from the file. The rest goes as hex, two characters
    // per byte, and ends with the closing brace.
    EXPECT_EQ(rtf.size(), words.size() + 2 * (file.size() - 22) + 1);

    // Read back: the sizes follow the mapping mode.
    auto pictures = kx::test::ExtractRtfPictures(rtf);
    ASSERT_EQ(pictures.size(), 1u);
    TRteOImage back(nullptr);
    RteReadRTFPicture(back, pictures[0].Props, pictures[0].Data);
    EXPECT_EQ(back.WidthTW, 1440);
    EXPECT_EQ(back.HeightTW, 720);
    EXPECT_EQ(back.CurrentExt(), "WMF");
    TRtePictureProps props = pictures[0].Props;
    // With mapping mode 1, and then with MM_TWIPS, the width comes out as PicW itself, 96, where
    // the file's own mode above gave 1440.
    props.MapMode = 1;
    props.PicW = 96;
    TRteOImage pixels(nullptr);
    RteReadRTFPicture(pixels, props, pictures[0].Data);
    EXPECT_EQ(pixels.WidthTW, 96);
    // The same object is read into again, so this read replaces the first one.
    props.MapMode = MM_TWIPS;
    RteReadRTFPicture(pixels, props, pictures[0].Data);
    EXPECT_EQ(pixels.WidthTW, 96);

    // An enhanced metafile goes as it is.
    TRteOImage emf(nullptr);
    emf.GetPicture()->LoadFromFile(kx::test::FixturePath("metafile/drawing.emf"));
    const std::string emfRtf = WriteRtf(emf);
    // The EMF keeps its own bytes and is named emfblip, where the WMF above was named wmetafile8.
    EXPECT_EQ(emfRtf.substr(0, 16), "{\\pict\\emfblip\\p");
    pictures = kx::test::ExtractRtfPictures(emfRtf);
    ASSERT_EQ(pictures.size(), 1u);
    TRteOImage emfBack(nullptr);
    RteReadRTFPicture(emfBack, pictures[0].Props, pictures[0].Data);
    EXPECT_EQ(emfBack.CurrentExt(), "EMF");
}

TEST(RteOImage, LinksAreWrittenAsFields) {
    TRteOImage image(nullptr);
    FillBitmap(image.GetPicture()->Bitmap(), 4, 4, clBlue);
    image.FileName = "C:\\pics\\a.bmp";
    const std::string rtf = WriteRtf(image);
    // A file name turns the picture into an INCLUDEPICTURE field, with no pixel data and a leading
    // carriage return. Each backslash of the name comes out as four: doubled for the field, then
    // again for RTF.
    EXPECT_EQ(rtf, "\r{\\field{\\*\\fldinst{INCLUDEPICTURE \"C:\\\\\\\\pics\\\\\\\\a.bmp\" MERGEFORMAT}}}");
    // The global flag makes the writer ignore the file name and embed the pixels; it is reset at
    // once so later writes see the default.
    FRteIgnoreObjStreamNames = true;
    EXPECT_EQ(WriteRtf(image).substr(0, 16), "{\\pict\\dibitmap0");
    FRteIgnoreObjStreamNames = false;

    // A long name is written whole: the field's closing braces always end it.
    image.FileName = std::string(500, 'n') + ".bmp";
    const std::string longRtf = WriteRtf(image);
    EXPECT_NE(longRtf.find(image.FileName), std::string::npos);
    EXPECT_EQ(longRtf.substr(longRtf.size() - 16), "\" MERGEFORMAT}}}");

    // Reading a linked picture names the file and takes the scaled size.
    TRtePictureProps props;
    props.FileName = "pic.png";
    props.PicWGoal = 1000;
    props.PicHGoal = 500;
    props.ScaleX = 50;
    TRteOImage linked(nullptr);
    RteReadRTFPicture(linked, props, "ignored");
    EXPECT_EQ(linked.GetStreamName(), "pic.png");
    // The scaled goal: 1000 × 50 / 100 = 500. ScaleY is left at zero, so the height keeps its goal
    // of 500.
    EXPECT_EQ(linked.WidthTW, 500);
    EXPECT_EQ(linked.HeightTW, 500);
    // A linked picture loads nothing from its data, so the graphic stays null.
    EXPECT_TRUE(linked.GetPicture()->Graphic() == nullptr);
}

TEST(RteOImage, PictureHeadersThatDoNotFitLeaveThePictureEmpty) {
    TRteOImage image(nullptr);
    FillBitmap(image.GetPicture()->Bitmap(), 8, 8, clGreen);
    const auto pictures = kx::test::ExtractRtfPictures(WriteRtf(image));
    ASSERT_EQ(pictures.size(), 1u);
    const std::string dib = pictures[0].Data;

    // The lambda gives every read 1 bit per pixel and optional picture sizes, and returns a fresh
    // object so no earlier state can leak into a read.
    auto read = [](TRtePictureKind kind, const std::string& data, int w = 0, int h = 0) {
        TRtePictureProps p;
        p.Kind = kind;
        p.PicW = w;
        p.PicH = h;
        p.BitsPerPixel = 1;
        auto o = std::make_unique<TRteOImage>(nullptr);
        RteReadRTFPicture(*o, p, data);
        return o;
    };
    EXPECT_EQ(read(rtepkDIBitmap, dib)->GetPicture()->Width(), 8);
    // Writes v as four little-endian bytes at offset at of a copy of the good DIB.
    auto patch = [&](std::size_t at, std::uint32_t v) {
        std::string d = dib;
        for (int i = 0; i < 4; ++i)
            d[at + std::size_t(i)] = char(v >> (8 * i));
        return d;
    };
    // The offsets are fields of the 40-byte BITMAPINFOHEADER; the last entry is one byte short of
    // a whole header.
    const std::string damaged[] = {
        dib.substr(0, dib.size() - 1), // rows cut short
        patch(4, 0x7FFFFFFF),          // a huge width
        patch(8, 0x80000000),          // a huge negative height
        patch(0, 0x7FFFFFFF),          // a header longer than the data
        patch(14, 7),                  // seven bits per pixel (with the planes word)
        patch(16, 1),                  // run-length compressed
        std::string(39, '\0'),
    };
    for (const std::string& d : damaged) {
        auto o = read(rtepkDIBitmap, d);
        // A rejected picture may either have no graphic or an empty one; both count as left empty.
        EXPECT_TRUE(o->GetPicture()->Graphic() == nullptr || o->GetPicture()->Graphic()->Empty());
    }
    // Cut anywhere, no picture kind reads past its data.
    for (TRtePictureKind kind : {rtepkDIBitmap, rtepkWBitmap, rtepkWMetafile, rtepkBMPFile, rtepkPNGBlip})
        for (std::size_t n = 0; n < dib.size(); n += 7)
            read(kind, dib.substr(0, n), 8, 8);
    // A device bitmap: the rows as they are, checked against the data.
    const std::string mono(2 * 3, '\xF0');
    // A 1-bit row of 8 pixels is one byte, padded to two, so 3 rows need 6 bytes. 0xF0 sets the
    // left four pixels, which read as white, and leaves the right four black.
    auto ddb = read(rtepkWBitmap, mono, 8, 3);
    ASSERT_EQ(ddb->GetPicture()->Width(), 8);
    EXPECT_EQ(ddb->GetPicture()->Bitmap().Canvas().GetPixel(0, 0), clWhite);
    EXPECT_EQ(ddb->GetPicture()->Bitmap().Canvas().GetPixel(7, 2), clBlack);
    // Four rows would need 8 bytes but only 6 are given, so no graphic is made.
    EXPECT_EQ(read(rtepkWBitmap, mono, 8, 4)->GetPicture()->Graphic(), nullptr);
}

TEST(RteOImage, HtmlTags) {
    kx::test::TFakeHtmlReader reader;
    reader.Params = {{"SRC", "\"pic.gif\""}, {"WIDTH", "200"}, {"HEIGHT", "\"100\""}, {"ALT", "\"A cat\""}};
    kx::test::TObjectEngine engine;
    auto* image = new TRteOImage(nullptr);
    TTextObj* e = engine.TxtObjAdd(image);
    image->TextObj = e;
    image->RTFEngine = &engine;
    // Quotes are stripped from attribute values. 200 pixels at 15 twips each gives 3000 twips, and
    // "100" gives 1500.
    EXPECT_FALSE(image->ReadHTMLCodeStart("img", reader));
    EXPECT_EQ(image->FileName, "pic.gif");
    EXPECT_EQ(image->GetStreamName(), "pic.gif");
    EXPECT_EQ(image->WidthTW, 3000);
    EXPECT_EQ(image->HeightTW, 1500);
    EXPECT_EQ(e->Description, "A cat");
    EXPECT_FALSE(image->ReadHTMLCodeStart("P", reader));

    image->FileName = "/out/img/pic.gif";
    TStringStream html;
    // The SRC is written relative to the "/out/" folder, and the width goes back from 3000 twips
    // to 200 pixels.
    image->WriteHTMLCode(html, "/out/");
    EXPECT_EQ(html.DataString(), "<IMG SRC=\"img/pic.gif\" WIDTH=\"200\" HEIGHT=\"100\" ALT=\"A cat\">");

    // Anchored near the right edge of the text, the picture aligns right.
    engine.Header()->SetPageWidth(12240);
    engine.Header()->SetLeftMargin(1440);
    engine.Header()->SetRightMargin(1440);
    e->Anchor = rteotPar;
    e->XOffset = 6000;
    TStringStream right;
    image->WriteHTMLCode(right, "/out/");
    EXPECT_NE(right.DataString().find(" ALIGN=\"right\">"), std::string::npos);
    e->XOffset = 100;
    TStringStream left;
    image->WriteHTMLCode(left, "/out/");
    EXPECT_NE(left.DataString().find(" ALIGN=\"left\">"), std::string::npos);

    // Without a file name and without picture files nothing is written.
    TRteOImage nameless(nullptr);
    nameless.RTFEngine = &engine;
    nameless.TextObj = e;
    // With no file name and image files turned off, the writer has nothing to point SRC at and
    // writes nothing.
    engine.HTMLCreateImages = rteciDontCreateImages;
    TStringStream none;
    nameless.WriteHTMLCode(none, "/out/");
    EXPECT_EQ(none.DataString(), "");
    // The editor's event names the file.
    engine.HTMLCreateImages = rteciCreateImageEvent;
    // The event gets the folder, so the name becomes "/out/made.png", which is then written
    // relative as "made.png".
    engine.OnHTMLCreateImageEvent = [](TComponent*, TRteObjectBase*, const std::string& path,
                                       std::string& name, TGraphic*) { name = path + "made.png"; };
    nameless.WriteHTMLCode(none, "/out/");
    EXPECT_EQ(none.DataString(),
              "<IMG SRC=\"made.png\" WIDTH=\"96\" HEIGHT=\"48\" ALT=\"A cat\" ALIGN=\"left\">");
    nameless.TextObj = nullptr;
}

TEST(RteOImage, PaintsOnScreenAndPaper) {
    TRteOImage image(nullptr);
    FillBitmap(image.GetPicture()->Bitmap(), 4, 4, clBlue);
    // The 4×4 bitmap is stretched over a 20×20 rectangle, so pixel (20,20) falls inside it and
    // pixel (5,5) outside it.
    const TRect r = Rect(10, 10, 30, 30);

    QImage screen = FilledImage(40, 40, Qt::red);
    {
        TCanvas c(&screen);
        image.PaintTo(c, r);
    }
    EXPECT_EQ(screen.pixel(20, 20), qRgb(0, 0, 255));
    EXPECT_EQ(screen.pixel(5, 5), qRgb(255, 0, 0));
    // DIBPainted is set only by the paper path below, not by screen painting.
    EXPECT_FALSE(image.DIBPainted);

    QImage paper = FilledImage(40, 40, Qt::red);
    {
        kx::test::TPaperCanvas c(&paper);
        image.PaintTo(c, r);
    }
    EXPECT_EQ(paper.pixel(20, 20), qRgb(0, 0, 255));
    EXPECT_TRUE(image.DIBPainted);

    // Transparent: on screen the bottom-right pixel's colour lets the background through, on
    // paper white does.
    TBitmap& b = image.GetPicture()->Bitmap();
    b.Canvas().Brush.SetColor(clWhite);
    // Columns 2 and 3 turn white, so the bottom-right pixel (3,3), which sets the transparent
    // colour, is white. Screen x 27 maps to bitmap column (27 − 10) × 4 / 20 = 3.
    b.Canvas().FillRect(Rect(2, 0, 4, 4));
    image.Transparent = true;
    QImage tScreen = FilledImage(40, 40, Qt::red);
    {
        TCanvas c(&tScreen);
        image.PaintTo(c, r);
    }
    EXPECT_EQ(image.GetTransparentColor(), clWhite);
    EXPECT_EQ(tScreen.pixel(12, 20), qRgb(0, 0, 255));
    EXPECT_EQ(tScreen.pixel(27, 20), qRgb(255, 0, 0));
    QImage tPaper = FilledImage(40, 40, Qt::red);
    {
        kx::test::TPaperCanvas c(&tPaper);
        image.PaintTo(c, r);
    }
    EXPECT_EQ(tPaper.pixel(27, 20), qRgb(255, 0, 0));
    EXPECT_EQ(tPaper.pixel(12, 20), qRgb(0, 0, 0)); // blue and red
    // The print engine prints pictures opaque.
    kx::test::TObjectEngine engine;
    // With the engine printing a page, the transparency is ignored and the white half covers the
    // red.
    engine.PrintingPage = true;
    image.RTFEngine = &engine;
    QImage printed = FilledImage(40, 40, Qt::red);
    {
        kx::test::TPaperCanvas c(&printed);
        image.PaintTo(c, r);
    }
    EXPECT_EQ(printed.pixel(27, 20), qRgb(255, 255, 255));
    // Cleared so the later paints run without the engine.
    image.RTFEngine = nullptr;

    // A metafile is painted through a bitmap of the rectangle's size.
    TRteOImage meta(nullptr);
    meta.GetPicture()->LoadFromFile(kx::test::FixturePath("metafile/drawing.wmf"));
    QImage drawn = FilledImage(200, 150, Qt::red);
    {
        TCanvas c(&drawn);
        meta.PaintTo(c, Rect(0, 0, 200, 150));
    }
    EXPECT_NE(drawn.pixel(100, 75), qRgb(255, 0, 0));
    // On paper its records play straight onto the page, on white and inside the rectangle only.
    QImage onPaper = FilledImage(300, 200, Qt::red);
    {
        kx::test::TPaperCanvas c(&onPaper);
        meta.PaintTo(c, Rect(50, 25, 250, 175));
    }
    EXPECT_TRUE(meta.DIBPainted);
    // Counts changed pixels outside the rectangle, which must be none, and white pixels inside,
    // which must be more than a quarter of 200 × 150 = 7500.
    int outside = 0, white = 0;
    for (int y = 0; y < onPaper.height(); ++y)
        for (int x = 0; x < onPaper.width(); ++x) {
            const bool inside = x >= 50 && x < 250 && y >= 25 && y < 175;
            outside += !inside && onPaper.pixel(x, y) != qRgb(255, 0, 0);
            white += inside && onPaper.pixel(x, y) == qRgb(255, 255, 255);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(white, 200 * 150 / 4);
}

TEST(RteOImage, WithoutPictureABoxWithItsName) {
    TRteOImage image(nullptr);
    QImage box = FilledImage(80, 30, Qt::red);
    {
        TCanvas c(&box);
        image.PaintTo(c, Rect(0, 0, 80, 30));
    }
    // With no picture, the rectangle is filled with clWindow, and the name is drawn in dark text.
    EXPECT_EQ(box.pixel(78, 28), ToQColor(clWindow).rgb());
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            dark += qGray(box.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10); // "<Graphic>"
}

TEST(RteOImage, PaintBoxPaintsOnceUntilRefreshed) {
    class TBoxEngine : public kx::test::TTestEngine {
    public:
        // The bounds set here give the paint box its 12×6 bitmap, which the width check below
        // relies on.
        int UpdateObjectBoundScreen(TRteObjectBase* o) override {
            o->ScreenBounds = Rect(0, 0, 12, 6);
            return 1;
        }
    } engine;
    TRteOPaintBox box(nullptr);
    box.RTFEngine = &engine;
    int painted = 0;
    box.OnPaint = [&](QObject*) {
        ++painted;
        EXPECT_TRUE(box.InPaintEvent);
        box.GetCanvas().Brush.SetColor(clGreen);
        box.GetCanvas().FillRect(Rect(0, 0, 12, 6));
    };
    QImage target = FilledImage(12, 6);
    TCanvas c(&target);
    box.PaintTo(c, Rect(0, 0, 12, 6));
    // The second paint reuses the drawing made by the first, so OnPaint runs only once.
    box.PaintTo(c, Rect(0, 0, 12, 6));
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(box.GetPicture()->Width(), 12);
    EXPECT_FALSE(box.InPaintEvent);
    // Refresh throws away the cached drawing, so the next paint calls OnPaint again.
    box.Refresh();
    box.PaintTo(c, Rect(0, 0, 12, 6));
    EXPECT_EQ(painted, 2);
    // The canvas is released before target is read, so its painting is in the image.
    c.Release();
    EXPECT_EQ(target.pixel(6, 3), ToQColor(clGreen).rgb());
}

TEST(RteOImage, PicturesOfThePictureObject) {
    TRteOImage image(nullptr);
    EXPECT_EQ(image.ContentsWidth(), 1001);
    EXPECT_EQ(image.CurrentExt(), "");
    TBitmap bitmap;
    FillBitmap(bitmap, 48, 24, clYellow);
    image.Assign(bitmap);
    // 48 × 15 = 720 and 24 × 15 = 360 twips.
    EXPECT_EQ(image.ContentsWidth(), 720);
    EXPECT_EQ(image.ContentsHeight(), 360);
    EXPECT_EQ(image.CurrentExt(), "BMP");
    EXPECT_EQ(image.GetFilter(), "Graphic Files (*.BMP,*.WMF)|*.BMP;*.WMF");

    std::unique_ptr<TGraphic> owner;
    const void* data = nullptr;
    int size = -1;
    // A bitmap picture is handed out directly: no owner is created and no byte data comes with it.
    EXPECT_EQ(image.GetHandle(owner, data, size), &image.GetPicture()->Bitmap());
    EXPECT_FALSE(owner);
    EXPECT_EQ(size, 0);
    int format = 0, palette = 1;
    // A 40-byte header plus 48 × 24 pixels at 3 bytes each; a 144-byte row needs no padding.
    EXPECT_EQ(image.CopyDataToClipboard(format, palette).size(), 40u + 48 * 24 * 3);
    EXPECT_EQ(format, CF_DIB);

    TRteOImage meta(nullptr);
    meta.GetPicture()->LoadFromFile(kx::test::FixturePath("metafile/drawing.wmf"));
    // A metafile has no bitmap of its own, so one is drawn into a new owned bitmap, here 96 pixels
    // wide.
    TBitmap* handle = meta.GetHandle(owner, data, size);
    ASSERT_TRUE(owner);
    EXPECT_EQ(handle, owner.get());
    EXPECT_EQ(handle->Width(), 96);

    // The picture travels in the component data only while the object goes to the clipboard.
    TMemoryStream s;
    image.SaveData(s);
    // The flag adds the pixels to the component data; it is reset so later saves leave them out.
    image.CopyingToClipboard = true;
    TMemoryStream withPicture;
    image.SaveData(withPicture);
    image.CopyingToClipboard = false;
    EXPECT_GT(withPicture.Size(), s.Size() + 48 * 24 * 3);
    TRteOImage back(nullptr);
    // The stream is rewound, because LoadData reads from the current position.
    withPicture.SetPosition(0);
    back.LoadData(withPicture);
    EXPECT_EQ(back.GetPicture()->Width(), 48);
}
