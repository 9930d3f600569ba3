// Loading pictures for the HTML engine: the kind by signature, BMP, JPEG and PNG into bitmaps with
// their transparency and masks, the display preparation, masked drawing and the small file helpers.
#include "html/images/ImageLoad.h"
#include "ImageTestSupport.h"
#include "html/images/AnimatedGif.h"
#include "imaging/JpegGraphic.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/printing/CodedBitmap.h"
#include "support/PngBomb.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <cstring>
#include <gtest/gtest.h>

namespace kx {
namespace {

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
    auto s = std::make_unique<TMemoryStream>();
    s->WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

std::string BmpOf(TPixelFormat format, int w, int h, QRgb color) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    if (format == pf8bit)
        bitmap.SetPalette({qRgb(0, 0, 0), color});
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    image.setPixel(0, h - 1, qRgb(0, 0, 0)); // the lower-left pixel differs
    bitmap.SetSize(w, h);
    bitmap.AssignImage(image);
    TMemoryStream s;
    bitmap.SaveToStream(s);
    return std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size()));
}

// A 4 x 2 palette PNG: entry 5 is green and, when the alpha chunk says so, fully transparent.
std::string PalettePng(bool alphaBeforeData, int colorType = 3) {
    std::string plte;
    for (int i = 0; i < 8; ++i)
        plte += i == 5 ? std::string("\x00\xC0\x00", 3) : std::string(3, char(i * 30));
    std::string alpha(6, '\xFF');
    alpha[5] = 0;
    const std::string rows = std::string("\0\5\1\5\2\0\3\3\5\4", 10);
    if (colorType == 2) {
        std::string rgbRows;
        for (int y = 0; y < 2; ++y) {
            rgbRows += '\0';
            for (int x = 0; x < 4; ++x)
                rgbRows += std::string("\x00\xC0\x00", 3);
        }
        return test::MakePng(test::PngHeaderData(4, 2, 8, 2),
                             test::PngChunkBytes("tRNS", std::string("\0\0\0\xC0\0\0", 6)), rgbRows);
    }
    const std::string chunks = test::PngChunkBytes("PLTE", plte) +
                               (alphaBeforeData ? test::PngChunkBytes("tRNS", alpha) : std::string());
    std::string png = test::MakePng(test::PngHeaderData(4, 2, 8, 3), chunks, rows);
    if (!alphaBeforeData) {
        // The alpha chunk after the image data, before IEND (the last 12 bytes).
        png.insert(png.size() - 12, test::PngChunkBytes("tRNS", alpha));
    }
    return png;
}

TEST(ImageLoad, KindOfImageBySignature) {
    const struct {
        std::string bytes;
        std::uint8_t kind;
    } cases[] = {
        {"GIF89a", ImageKindGif89},   {"GIF87a", ImageKindGif},      {"GIF8", ImageKindGif},
        {"BM\x36\0\0", ImageKindBmp}, {"\x89PNG\r\n", ImageKindPng}, {"\xFF\xD8\xFF\xE0", ImageKindJpeg},
        {"<html>", ImageKindNone},    {"", ImageKindNone},           {"GIF", ImageKindNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOfImage(c.bytes.data(), c.bytes.size()), c.kind) << c.bytes;
}

TEST(ImageLoad, RefusesShortStreamsAndGifs) {
    Transparency t = NotTransp;
    std::unique_ptr<TBitmap> mask;
    EXPECT_EQ(GetImageAndMaskFromStream(nullptr, t, mask), nullptr);
    const std::string bmp = BmpOf(pf24bit, 3, 3, qRgb(9, 9, 9));
    auto nineteen = StreamOf(bmp.substr(0, 19));
    EXPECT_EQ(GetImageAndMaskFromStream(nineteen.get(), t, mask), nullptr);
    // Twenty bytes of a BMP header are tried (and fail to decode: nothing escapes).
    auto twenty = StreamOf(bmp.substr(0, 20));
    EXPECT_EQ(GetImageAndMaskFromStream(twenty.get(), t, mask), nullptr);
    auto gif = StreamOf(test::GifHeader(2, 2, 2) + test::GifImage(0, 0, 2, 2, {0, 1, 1, 0}, 1) + ";");
    EXPECT_EQ(GetImageAndMaskFromStream(gif.get(), t, mask), nullptr);
    EXPECT_EQ(mask, nullptr);
    auto garbage = StreamOf("\x89PNG\r\n\x1A\n" + std::string(40, 'x'));
    EXPECT_EQ(GetImageAndMaskFromStream(garbage.get(), t, mask), nullptr);
}

TEST(ImageLoad, JpegIsNeverTransparent) {
    auto jpeg = StreamOf(test::ReadFileBytes(test::FixturePath("html/small.jpg")));
    Transparency t = LLCorner;
    std::unique_ptr<TBitmap> mask;
    auto bitmap = GetImageAndMaskFromStream(jpeg.get(), t, mask);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(t, NotTransp);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(bitmap->Width(), 24);
    const QImage image = bitmap->ToImage();
    EXPECT_LT(qRed(image.pixel(2, 8)), 60);   // navy on the left
    EXPECT_GT(qRed(image.pixel(20, 8)), 200); // orange on the right
}

TEST(ImageLoad, PngTransparencyGivesAMask) {
    auto png = StreamOf(PalettePng(true));
    Transparency t = NotTransp;
    std::unique_ptr<TBitmap> mask;
    auto bitmap = GetImageAndMaskFromStream(png.get(), t, mask);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(t, TPng);
    const QImage picture = bitmap->ToImage(), m = mask->ToImage().convertToFormat(QImage::Format_RGB32);
    // Entry 5 stands at (0,0), (2,0) and (2,1): white in the mask, black in the picture.
    for (const QPoint p : {QPoint(0, 0), QPoint(2, 0), QPoint(2, 1)}) {
        EXPECT_EQ(m.pixel(p) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(picture.pixel(p) & 0xFFFFFF, 0u);
    }
    EXPECT_EQ(m.pixel(1, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(picture.pixel(3, 0) & 0xFFFFFF, qRgb(60, 60, 60) & 0xFFFFFF);

    // An alpha chunk after the image data gives no TPng.
    auto late = StreamOf(PalettePng(false));
    Transparency none = NotTransp;
    ASSERT_NE(GetImageAndMaskFromStream(late.get(), none, mask), nullptr);
    EXPECT_EQ(none, NotTransp);
    EXPECT_EQ(mask, nullptr);

    // An RGB picture all of its clear colour: every pixel white in the mask.
    auto key = StreamOf(PalettePng(true, 2));
    t = NotTransp;
    ASSERT_NE(GetImageAndMaskFromStream(key.get(), t, mask), nullptr);
    EXPECT_EQ(t, TPng);
    ASSERT_NE(mask, nullptr);
    const QImage keyMask = mask->ToImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(keyMask.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
}

// A picture with soft edges keeps them: its mask holds how clear each pixel is, and the picture
// drawn through it on white is the picture composited on white by Qt's own PNG reader.
TEST(ImageLoad, PngAlphaGivesAGreyMask) {
    const std::string bytes = test::ReadFileBytes(test::FixturePath("pictures/logo-alpha.png"));
    auto png = StreamOf(bytes);
    Transparency t = NotTransp;
    std::unique_ptr<TBitmap> mask;
    auto bitmap = GetImageAndMaskFromStream(png.get(), t, mask);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(t, TPng);
    EXPECT_EQ(mask->PixelFormat(), pf8bit);
    QImage drawn(40, 30, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        TCanvas canvas(&drawn, 96, 96);
        FinishTransparentBitmap(canvas, *bitmap, *mask, 0, 0, 40, 30);
    }
    QImage expected(40, 30, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, QImage::fromData(QByteArray::fromStdString(bytes), "PNG"));
    }
    int most = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(most, 1);
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(ImageLoad, BmpDisplayPreparationAndCornerMask) {
    auto deep = StreamOf(BmpOf(pf24bit, 5, 4, qRgb(200, 100, 50)));
    Transparency t = NotTransp;
    std::unique_ptr<TBitmap> mask;
    auto bitmap = GetImageAndMaskFromStream(deep.get(), t, mask);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), pf24bit); // returned as loaded on a true-colour screen
    EXPECT_EQ(mask, nullptr);

    auto shallow = StreamOf(BmpOf(pf8bit, 5, 4, qRgb(200, 100, 50)));
    t = LLCorner;
    bitmap = GetImageAndMaskFromStream(shallow.get(), t, mask);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), pf8bit); // kept in its own depth
    ASSERT_NE(mask, nullptr);
    const QImage m = mask->ToImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(m.pixel(0, 3) & 0xFFFFFF, 0xFFFFFFu); // the lower-left colour is transparent
    EXPECT_EQ(m.pixel(2, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(bitmap->ToImage().pixel(2, 1) & 0xFFFFFF, qRgb(200, 100, 50) & 0xFFFFFF);
}

// A PNG is held in its own depth, as the page keeps it: a one-bit picture of 16,000 x 16,000
// pixels in 32 MB (as a screen bitmap it took 1 GB). One whose bitmap a page cannot hold is refused
// at its header, before anything is made for it; a picture with transparency counts its alpha.
// The picture of the bytes as a page holds it; nullptr when it is refused, which it is to be (with
// that reason) when a refusal is given.
std::unique_ptr<TBitmap> HeldOrRefused(const std::string& bytes, const char* refusal,
                                       std::unique_ptr<TBitmap>* heldMask = nullptr) {
    auto stream = StreamOf(bytes);
    Transparency t = NotTransp;
    std::unique_ptr<TBitmap> mask;
    std::string failure;
    auto bitmap = GetImageAndMaskFromStream(stream.get(), t, mask, &failure);
    if (refusal) {
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(failure, refusal);
        return nullptr;
    }
    EXPECT_NE(bitmap, nullptr) << failure;
    if (heldMask)
        *heldMask = std::move(mask);
    return bitmap;
}

TEST(ImageLoad, PngIsHeldInItsOwnDepthWithinWhatAPageHolds) {
    struct TCase {
        test::TPngBombShape Shape;
        TPixelFormat Format; // when held
        const char* Refusal; // when refused
        int MaskBits = 0;    // of the mask a picture with transparency has
    };
    const TCase cases[] = {
        {{16000, 16000, 1, 0}, pf1bit, nullptr},
        // One bit a pixel as far as a BMP of one bit goes (128 MB), then refused with its size.
        {{32768, 32768, 1, 0}, pf1bit, nullptr},
        {{40000, 40000, 1, 0},
         pf1bit,
         "PNG image of 40000 x 40000 pixels takes 200000000 bytes at 1 bits a pixel, more than the 134217728 "
         "bytes a picture on a page may take"},
        // A picture with transparency in its own depth too, every pixel clear: its mask a bit a pixel.
        {{5000, 5000, 8, 4}, pf8bit, nullptr, 1},
        {{5000, 5000, 8, 6}, pf24bit, nullptr, 1},
        {{4000, 4000, 4, 0}, pf4bit, nullptr},
        {{8000, 8000, 8, 0}, pf8bit, nullptr},
        {{4000, 4000, 8, 2}, pf24bit, nullptr},
        {{16000, 16000, 8, 0},
         pf8bit,
         "PNG image of 16000 x 16000 pixels takes 256000000 bytes at 8 bits a pixel, more than the 134217728 "
         "bytes a picture on a page may take"},
        // A picture with transparency counts 40 bits a pixel.
        {{5500, 5500, 8, 6},
         pf24bit,
         "PNG image with transparency of 5500 x 5500 pixels takes 151250000 bytes at 40 bits a pixel, more "
         "than the 134217728 bytes a picture on a page may take"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Shape.Width) + " x " + std::to_string(c.Shape.Height) + " type " +
                     std::to_string(c.Shape.ColorType) + " depth " + std::to_string(c.Shape.Depth));
        std::unique_ptr<TBitmap> mask;
        const auto bitmap = HeldOrRefused(test::PngBomb(c.Shape), c.Refusal, &mask);
        if (!bitmap)
            continue;
        EXPECT_EQ(bitmap->PixelFormat(), c.Format);
        EXPECT_EQ(bitmap->Width(), int(c.Shape.Width));
        ASSERT_EQ(mask != nullptr, c.MaskBits != 0);
        if (mask) {
            EXPECT_EQ(mask->PixelFormat(), c.MaskBits == 1 ? pf1bit : pf8bit);
        }
    }
}

// A JPEG larger than a page holds is decoded at the largest of a half, a quarter or an eighth of
// its sides that fits, in its own depth, and keeps its own size for the page's layout and its own
// data for the printer. Where even an eighth does not fit, its pixels are a stand-in of one grey
// pixel beside that data; one whose data a PDF cannot hold as it stands (arithmetic coding) is
// refused then. The limit is lowered to keep the pictures small.
TEST(ImageLoad, JpegBeyondWhatAPageHoldsIsDecodedAtTheScaleThatFits) {
    // Flat, or in soft steps that leave the data a size a real picture's could be.
    const auto jpegOf = [](int width, int height, TImageFormat format, bool steps = false) {
        TJpegGraphic jpeg;
        jpeg.NewImage(width, height, format, nullptr, 0, 0);
        std::memset(jpeg.Bits(), 90, std::size_t(jpeg.RowBytes()) * std::size_t(height));
        for (int y = 0; steps && y < height; ++y)
            for (int x = 0; x < jpeg.RowBytes(); ++x)
                jpeg.GetScanLine(y)[x] = std::uint8_t(x / 24 + y / 8);
        TStringStream file;
        jpeg.SaveToStream(file);
        return file.DataString();
    };
    const test::TempDir dir;
    const auto arithmetic = [&dir](const std::string& jpeg) {
        test::WriteFileBytes(dir / "in.jpg", jpeg);
        return test::RunTool("jpegtran", {"-arithmetic", dir / "in.jpg"}).Output;
    };
    struct TCase {
        std::string File;
        int Width, Height; // held
        TPixelFormat Format;
        const char* Refusal;
    };
    const TCase cases[] = {
        {jpegOf(1000, 800, ifGray256), 1000, 800, pf8bit, nullptr},
        {jpegOf(2000, 1600, ifGray256), 1000, 800, pf8bit, nullptr},
        {jpegOf(4000, 4000, ifTrueColor), 500, 500, pf24bit, nullptr},
        {jpegOf(8000, 8000, ifTrueColor), 1, 1, pf24bit, nullptr},
        {arithmetic(jpegOf(4800, 4800, ifTrueColor, true)), 0, 0, pf24bit,
         "JPEG image of 600 x 600 pixels takes 1080000 bytes at 24 bits a pixel, more than the 1048576 bytes "
         "a "
         "picture on a page may take"},
    };
    TAllocationLimitScope limit(std::uint64_t(1) << 20);
    for (const TCase& c : cases) {
        const auto bitmap = HeldOrRefused(c.File, c.Refusal);
        if (!bitmap)
            continue;
        EXPECT_EQ(bitmap->Width(), c.Width);
        EXPECT_EQ(bitmap->Height(), c.Height);
        EXPECT_EQ(bitmap->PixelFormat(), c.Format);
        std::int64_t width = 0, height = 0;
        ASSERT_TRUE(PictureSize(c.File.data(), c.File.size(), width, height));
        EXPECT_EQ(PictureWidth(*bitmap), width);
        EXPECT_EQ(PictureHeight(*bitmap), height);
        const auto* coded = dynamic_cast<const TCodedBitmap*>(bitmap.get());
        ASSERT_NE(coded, nullptr);
        EXPECT_EQ(coded->Coded().Data, c.File);
    }
}

TEST(ImageLoad, FinishTransparentBitmapShowsTheDestinationThroughTheMask) {
    TBitmap image;
    QImage red(2, 1, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    image.SetSize(2, 1);
    image.AssignImage(red);
    auto mask = GetImageMask(image, true, RGB(255, 0, 0));
    ASSERT_NE(mask, nullptr);
    QImage m(2, 1, QImage::Format_RGB32);
    m.setPixel(0, 0, qRgb(255, 255, 255)); // left transparent
    m.setPixel(1, 0, qRgb(0, 0, 0));
    mask->AssignImage(m);

    QImage target(8, 4, QImage::Format_RGB32);
    target.fill(qRgb(0, 0, 255));
    {
        TCanvas canvas(&target, 96, 96);
        FinishTransparentBitmap(canvas, image, *mask, 0, 0, 8, 4); // stretched four times
    }
    EXPECT_EQ(target.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(6, 2), qRgb(255, 0, 0));

    QImage mono(8, 4, QImage::Format_Mono);
    mono.fill(1);
    {
        TCanvas canvas(&mono, 96, 96);
        FinishTransparentBitmap(canvas, image, *mask, 0, 0, 8, 4);
    }
    EXPECT_EQ(mono.pixelIndex(6, 2), 1); // nothing drawn on a monochrome device
}

TEST(ImageLoad, FilesAndTransparentGif) {
    const test::TempDir dir;
    auto write = [&](const std::string& name, const std::string& bytes) {
        test::WriteFileBytes(dir / name, bytes);
        return dir / name;
    };
    Transparency t = NotTransp;
    std::unique_ptr<TBitmap> mask;
    EXPECT_EQ(GetImageAndMaskFromFile(dir / "none.png", t, mask), nullptr);
    EXPECT_NE(GetImageAndMaskFromFile(write("p.png", PalettePng(true)), t, mask), nullptr);
    EXPECT_EQ(t, TPng);

    // A GIF89 whose control block follows the global table names entry 2 transparent.
    const std::string gifBytes =
        test::GifHeader(2, 2, 4, "GIF89a", {0x000000, 0x112233, 0x445566, 0xFFFFFF}) +
        test::GifControl(0, 0, true, 2) + test::GifImage(0, 0, 2, 2, {0, 1, 2, 3}, 2) + ";";
    const std::string gif = write("t.gif", gifBytes);
    TColor color = 0;
    ASSERT_TRUE(TransparentGIF(gif, color));
    EXPECT_EQ(color, RGB(0x44, 0x55, 0x66));
    std::string gif87 = gifBytes;
    gif87[4] = '7';
    EXPECT_FALSE(TransparentGIF(write("o.gif", gif87), color));
    EXPECT_FALSE(TransparentGIF(dir / "none.gif", color));

    auto first = GetImageFromFile(gif);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 2);
    EXPECT_EQ(first->ToImage().pixel(1, 0) & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(GetImageFromFile(dir / "none.gif"), nullptr);
}

TEST(ImageLoad, DibHeaderAndRows) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    image.setPixel(0, 0, qRgb(10, 20, 30)); // top-left
    bitmap.SetSize(3, 2);
    bitmap.AssignImage(image);
    TDib dib(nullptr, bitmap);
    const BITMAPINFOHEADER& h = dib.Info()->bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biSizeImage, 12u * 2); // rows of 9 bytes padded to 12
    EXPECT_EQ(dib.InfoSize(), 40u);
    // Bottom-up rows: the top row comes second, blue first.
    EXPECT_EQ(dib.Bits()[12], 30);
    EXPECT_EQ(dib.Bits()[14], 10);
    auto back = dib.CreateDIBmp();
    EXPECT_EQ(back->ToImage().pixel(0, 0) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
}

} // namespace
} // namespace kx
