#include "richtext/model/objects/RteOPictures.h"

#include "richtext/model/objects/RteObjectRegistry.h"

#include "imaging/JpegGraphic.h"
#include "imaging/codecs/GifImage.h"

#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Metafile.h"

#include "ObjectTestSupport.h"
#include "support/TestSupport.h"

#include <QPageSize>
#include <QPdfWriter>

#include <gtest/gtest.h>

using namespace kx;
using kx::test::FilledImage;
using kx::test::FixturePath;
using kx::test::ShowsQuad;

namespace {

// Paints an object into an image of the size and tells whether the quad shows.
bool PaintsQuad(TRteObject& o, int w = 64, int h = 64, bool paper = false) {
    QImage image = FilledImage(w, h, Qt::gray);
    {
        std::unique_ptr<TCanvas> canvas =
            paper ? std::make_unique<kx::test::TPaperCanvas>(&image) : std::make_unique<TCanvas>(&image);
        o.PaintTo(*canvas, Rect(0, 0, w, h));
    }
    return ShowsQuad(image, QRect(0, 0, w, h));
}

// The data part of an object data stream: what follows the extension field.
void SplitData(const std::string& stream, std::string& ext, std::string& data) {
    const std::size_t end = stream.find("TPF0");
    ASSERT_NE(end, std::string::npos);
    // The component data end with two zero bytes (no more properties, no children).
    const std::size_t extAt = stream.find(std::string("\0\0", 2), end) + 2;
    ext = stream.substr(extAt, 4);
    data = stream.substr(extAt + 4);
}

} // namespace

TEST(RteOPictures, EightFormatsLoadSaveAndPaint) {
    struct TCase {
        const char* Ext;
        const char* Class;
        const char* StoredExt;
        bool KeepsBytes;
    };
    const TCase cases[] = {
        {"gif", "TRteOGifImage", "GIF", false}, {"jpg", "TRteOJpgImage", "JPG", true},
        {"dcx", "TRteODCXImage", "DCX", true},  {"ico", "TRteOICOImage", "ICO", true},
        {"pcx", "TRteOPCXImage", "PCX", true},  {"png", "TRteOPNGImage", "PNG", true},
        {"tga", "TRteOTGAImage", "TGA", true},  {"tif", "TRteOTIFImage", "TIF", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Ext);
        const std::string file = FixturePath(std::string("richtext/quad.") + c.Ext);
        std::unique_ptr<TRteObject> o = RteLoadObjectFromFile(nullptr, file, false);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->ClassName(), c.Class);
        EXPECT_EQ(o->WidthTW, 480);
        EXPECT_EQ(o->HeightTW, 480);
        EXPECT_EQ(o->CurrentExt(), c.StoredExt);
        EXPECT_TRUE(PaintsQuad(*o));
        EXPECT_TRUE(PaintsQuad(*o, 40, 24, true));

        // The object data carry the file as it was read (GIF: encoded again).
        TMemoryStream s;
        o->Save(s);
        std::string ext, data;
        SplitData(kx::test::StreamBytes(s), ext, data);
        EXPECT_EQ(ext, std::string(c.StoredExt) + '\0');
        if (c.KeepsBytes) {
            EXPECT_EQ(data, kx::test::ReadFileBytes(file));
        }
        std::unique_ptr<TRteObject> copy(o->CreateCopy(nullptr));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->ClassName(), c.Class);
        EXPECT_TRUE(PaintsQuad(*copy));

        // In RTF every format is a device-independent bitmap.
        TStringStream rtf;
        auto& image = dynamic_cast<TRteOImage&>(*o);
        image.WriteRTFCode(rtf);
        EXPECT_EQ(rtf.DataString().substr(0, 16), "{\\pict\\dibitmap0");
    }
}

TEST(RteOPictures, OwnAndOtherExtensions) {
    kx::test::TempDir dir;
    // A ".jpeg" file loads as JPEG and is kept as "JPG".
    const std::string jpeg = dir / "photo.jpeg";
    kx::test::WriteFileBytes(jpeg, kx::test::ReadFileBytes(FixturePath("richtext/quad.jpg")));
    std::unique_ptr<TRteObject> o = RteLoadObjectFromFile(nullptr, jpeg, false);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->StoredExt, "jpeg");
    EXPECT_EQ(o->CurrentExt(), "JPG");
    std::unique_ptr<TGraphic> owner;
    const void* data = nullptr;
    int size = 0;
    EXPECT_TRUE(o->GetHandle(owner, data, size));
    EXPECT_EQ(size, int(kx::test::ReadFileBytes(FixturePath("richtext/quad.jpg")).size()));
    EXPECT_EQ(std::string(static_cast<const char*>(data), 2), "\xFF\xD8");

    // A bitmap given to a PNG object loads as a bitmap and keeps no bytes.
    TRteOPNGImage png(nullptr);
    png.LoadFromFile(FixturePath("richtext/quad.png"));
    EXPECT_TRUE(png.HasBytes());
    TBitmap bitmap;
    bitmap.SetSize(3, 3);
    TStringStream bmp(bitmap.SaveToBmp());
    png.StoredExt = "BMP";
    png.LoadFromStream(bmp);
    EXPECT_FALSE(png.HasBytes());
    EXPECT_EQ(png.CurrentExt(), "BMP");
    EXPECT_EQ(png.GetPicture()->Width(), 3);

    // ".tiff" is not the TIFF object's own extension: the picture stays empty.
    const std::string tiff = dir / "scan.tiff";
    kx::test::WriteFileBytes(tiff, kx::test::ReadFileBytes(FixturePath("richtext/quad.tif")));
    TRteOTIFImage tif(nullptr);
    tif.LoadFromFile(tiff);
    EXPECT_EQ(tif.CurrentExt(), "");

    // A damaged file raises from the decoder, and the object stays usable.
    TRteOPNGImage damaged(nullptr);
    TStringStream junk("\x89PNG\r\n\x1a\n-not-a-png");
    damaged.StoredExt = "PNG";
    EXPECT_THROW(damaged.LoadFromStream(junk), Exception);
    EXPECT_FALSE(PaintsQuad(damaged));

    // JPEG pictures in grey when asked.
    RteLoadJPEGAsGrayscale = true;
    TRteOJpgImage grey(nullptr);
    grey.LoadFromFile(FixturePath("richtext/quad.jpg"));
    RteLoadJPEGAsGrayscale = false;
    const QRgb p = grey.GetPicture()->Bitmap().ToImage().pixel(8, 8);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
}

TEST(RteOPictures, HtmlPictureFiles) {
    RteObjectsInit();
    kx::test::TempDir dir;
    const std::string path = IncludeTrailingPathDelimiter(dir.Path().string());
    auto exported = [&](TRteOImage& image) {
        image.HTMLFileName.clear();
        image.PrepareHTMLCode(path);
        EXPECT_TRUE(FileExists(image.HTMLFileName)) << image.HTMLFileName;
        return UpperCase(ExtractFileExt(image.HTMLFileName));
    };
    TRteOPNGImage png(nullptr);
    png.LoadFromFile(FixturePath("richtext/quad.png"));
    EXPECT_EQ(exported(png), ".JPG");
    TJpegGraphic jpeg;
    jpeg.LoadFromFile(png.HTMLFileName);
    EXPECT_EQ(jpeg.GetWidth(), 32);

    // A JPEG picture writes its file as it stands: its pixels may be a reduction, or a stand-in.
    TRteOJpgImage own(nullptr);
    own.LoadFromFile(FixturePath("richtext/quad.jpg"));
    EXPECT_EQ(exported(own), ".JPG");
    EXPECT_EQ(kx::test::ReadFileBytes(own.HTMLFileName),
              kx::test::ReadFileBytes(FixturePath("richtext/quad.jpg")));

    TRteOGifImage gif(nullptr);
    gif.LoadFromFile(FixturePath("richtext/quad.gif"));
    EXPECT_EQ(exported(gif), ".GIF");
    TGIFImage back;
    back.LoadFromFile(gif.HTMLFileName);
    EXPECT_EQ(back.Width(), 32);

    TRteOImage meta(nullptr);
    meta.LoadFromFile(FixturePath("metafile/drawing.wmf"));
    EXPECT_EQ(exported(meta), ".GIF");

    // Without the hooks the picture is written as it is, under a new name each time.
    const TRteHTMLCreateImageHook hooks = RteGLHTMLCreateImageEvent;
    RteGLHTMLCreateImageEvent = nullptr;
    EXPECT_EQ(exported(png), ".BMP");
    const std::string first = png.HTMLFileName;
    EXPECT_EQ(exported(meta), ".WMF");
    EXPECT_EQ(exported(png), ".BMP");
    EXPECT_NE(png.HTMLFileName, first);
    RteGLHTMLCreateImageEvent = hooks;
}

TEST(RteOPictures, PicturesOfLibreOfficeAndPandocPaint) {
    // LibreOffice writes each picture twice: PNG or JPEG, and a metafile for older readers; pandoc
    // writes PNG and JPEG. Every one of them shows the four squares at its shown size.
    struct TCase {
        const char* File;
        std::vector<TRtePictureKind> Kinds;
        std::vector<int> Widths; // twips
        std::vector<int> Heights;
    };
    const TCase cases[] = {
        {"richtext/pictures-libreoffice.rtf",
         {rtepkPNGBlip, rtepkWMetafile, rtepkJPEGBlip, rtepkWMetafile},
         {1440, 1440, 960, 960},
         {1440, 1440, 720, 720}},
        {"richtext/pictures-pandoc.rtf", {rtepkPNGBlip, rtepkJPEGBlip}, {1440, 960}, {1440, 720}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const auto pictures = kx::test::ExtractRtfPictures(kx::test::ReadFileBytes(FixturePath(c.File)));
        ASSERT_EQ(pictures.size(), c.Kinds.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(i);
            const TRtePictureProps& p = pictures[i].Props;
            EXPECT_EQ(p.Kind, c.Kinds[i]);
            std::unique_ptr<TRteObject> o = RteCreatePictureObject(p, pictures[i].Data);
            ASSERT_TRUE(o);
            // The shown size is the goal size scaled, as the reader gives it to the object.
            const int w = p.ScaleX ? p.PicWGoal * p.ScaleX / 100 : p.PicWGoal;
            const int h = p.ScaleY ? p.PicHGoal * p.ScaleY / 100 : p.PicHGoal;
            EXPECT_EQ(w, c.Widths[i]);
            EXPECT_EQ(h, c.Heights[i]);
            const int pw = w * 96 / 1440, ph = h * 96 / 1440;
            EXPECT_TRUE(PaintsQuad(*o, pw, ph));
            EXPECT_TRUE(PaintsQuad(*o, pw * 2, ph * 2, true));
        }
    }
    // The class of each kind.
    TRtePictureProps png;
    png.Kind = rtepkPNGBlip;
    EXPECT_EQ(RteCreatePictureObject(png, "")->ClassName(), "TRteOPNGImage");
    png.Kind = rtepkEMFBlip;
    EXPECT_EQ(RteCreatePictureObject(png, "")->ClassName(), "TRteOImage");
    png.Kind = rtepkDIBitmap;
    EXPECT_EQ(RteCreatePictureObject(png, "")->ClassName(), "TRteOImage");
    png.FileName = "c:\\pics\\logo.gif";
    std::unique_ptr<TRteObject> linked = RteCreatePictureObject(png, "");
    EXPECT_EQ(linked->ClassName(), "TRteOGifImage");
    EXPECT_EQ(linked->GetStreamName(), "c:\\pics\\logo.gif");
}

TEST(RteOPictures, PrintOnThePrintersPdfDevice) {
    // The printer's device: each format printed one inch wide at 600 dpi, read back with poppler.
    kx::test::TempDir dir;
    const std::string pdf = dir / "page.pdf";
    const char* formats[] = {"gif", "jpg", "dcx", "ico", "pcx", "png", "tga", "tif"};
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QSizeF(8, 2), QPageSize::Inch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        TCanvas canvas(&writer);
        ASSERT_EQ(canvas.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        int x = 0;
        for (const char* f : formats) {
            std::unique_ptr<TRteObject> o =
                RteLoadObjectFromFile(nullptr, FixturePath(std::string("richtext/quad.") + f), false);
            ASSERT_TRUE(o);
            o->PaintTo(canvas, Rect(x, 0, x + 600, 600));
            x += 600;
        }
        canvas.Release();
    }
    const std::string prefix = dir / "render";
    ASSERT_EQ(kx::test::RunTool("pdftoppm", {"-r", "60", "-singlefile", "-png", pdf, prefix}).ExitCode, 0);
    const QImage page(QString::fromStdString(prefix + ".png"));
    ASSERT_EQ(page.width(), 480);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(ShowsQuad(page, QRect(i * 60, 0, 60, 60))) << formats[i];
}
