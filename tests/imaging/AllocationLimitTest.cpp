// Every image reader asks the allocation limit before it makes the image a file's header asks
// for, and libpng's own buffers count against it too: under a small limit each fails with the
// one out-of-memory error, under the usual one the same file reads.
#include "imaging/ImagingTestSupport.h"

#include "imaging/BitmapGraphic.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PcxGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/PpmGraphic.h"
#include "imaging/TgaGraphic.h"
#include "imaging/TiffCodedReader.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/GifImage.h"
#include "imaging/codecs/Sff.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiConstants.h"
#include "support/PngBomb.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>

namespace kx {
namespace {

// A 64 x 64 file of the reader's format, written by the library itself.
template <class T> std::string WrittenAs(TImageFormat format) {
    T writer;
    writer.Assign(*test::MakePattern(64, 64, format));
    TStringStream out;
    writer.SaveToStream(out);
    return out.DataString();
}

template <class T> void Read(TStream& in) {
    T reader;
    reader.LoadFromStream(in);
}

TEST(AllocationLimit, ImageReadersAskBeforeMakingTheImage) {
    struct TCase {
        const char* Name;
        std::string File;
        std::function<void(TStream&)> Read;
        // The buffer refused: the whole file for BMP, libpng's own first buffer (its inflate
        // window) for PNG, else the image.
        const char* Buffer;
    };
    const TCase cases[] = {
        {"BMP", WrittenAs<TBitmapGraphic>(ifTrueColor), Read<TBitmapGraphic>, "bitmap file"},
        {"PCX", WrittenAs<TPcxGraphic>(ifColor256), Read<TPcxGraphic>, "image"},
        {"Targa", WrittenAs<TTgaGraphic>(ifTrueColor), Read<TTgaGraphic>, "image"},
        {"PPM", WrittenAs<TPpmGraphic>(ifTrueColor), Read<TPpmGraphic>, "image"},
        {"PNG", WrittenAs<TPngGraphic>(ifTrueColor), Read<TPngGraphic>, "PNG buffer"},
        {"JPEG", WrittenAs<TJpegGraphic>(ifTrueColor), Read<TJpegGraphic>, "image"},
        {"TIFF", WrittenAs<TTiffGraphic>(ifTrueColor), Read<TTiffGraphic>, "image"},
        {"GIF", WrittenAs<TGIFImage>(ifColor16), Read<TGIFImage>, "GIF frame"},
    };
    for (const TCase& c : cases) {
        TStringStream whole(c.File);
        ASSERT_NO_THROW(c.Read(whole)) << c.Name;
        TStringStream in(c.File);
        TAllocationLimitScope limit(4000); // a 64 x 64 image at 8 bits or more is larger
        try {
            c.Read(in);
            ADD_FAILURE() << c.Name << ": no exception";
        } catch (const EAllocationLimit& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string("Out of memory: ") + c.Buffer + " needs ", 0),
                      0u)
                << c.Name << ": " << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.Name << ": " << e.what();
        }
    }
}

// A progressive JPEG keeps the coefficients of the whole image while it reads its scans: they
// ask the limit before the library makes them, as the image does.
TEST(AllocationLimit, ProgressiveJpegCoefficientsAskTheLimit) {
    TJpegGraphic writer;
    writer.Assign(*test::MakePattern(64, 64, ifGray256));
    writer.Progressive = true;
    TStringStream out;
    writer.SaveToStream(out);
    TAllocationLimitScope limit(6000); // the image is 4,096 bytes, its coefficients 8,192
    TStringStream in(out.DataString());
    try {
        Read<TJpegGraphic>(in);
        ADD_FAILURE() << "no exception";
    } catch (const EAllocationLimit& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Out of memory: JPEG coefficients needs 8192 bytes", 0), 0u)
            << e.what();
    }
}

// An SFF file of one page, 1,728 pixels wide at 196 lines per inch, of blank lines only.
std::string BlankSffPage(int lines) {
    std::string file = "Sfff" + std::string{1, 0, 0, 0, 1, 0, 20, 0} + std::string(8, '\0');
    std::string header(18, '\0');
    header[0] = char(254);
    header[1] = 16;
    header[2] = 1; // 196 lines per inch: no line doubling
    header[6] = char(1728 & 0xFF);
    header[7] = char(1728 >> 8);
    file += header;
    for (; lines >= 37; lines -= 37)
        file += char(253);
    if (lines > 0)
        file += char(216 + lines);
    return file + std::string{char(254), 0};
}

// A group 4 fax page of two white rows, the width given.
std::string FaxTiff(int width) {
    TTiffGraphic page;
    page.NewImage(width, 2, ifBlackWhite, nullptr, 204, 196);
    page.Fill(CWhiteRgb);
    page.SetCompression(tcGroup4);
    TStringStream out;
    page.SaveToStream(out);
    return out.DataString();
}

// A BMP of one bit per pixel, the size given, every pixel 0.
std::string BilevelBmp(int width, int height) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf1bit);
    bitmap.SetSize(width, height);
    return bitmap.SaveToBmp();
}

// The bytes with some of them replaced from `at` on.
std::string Patched(std::string bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
    for (const std::uint8_t v : values)
        bytes.at(at++) = char(v);
    return bytes;
}

// Every image reader refuses a picture whose header gives it a width or a height of 0, whatever
// the other size: with the one reason, before it sizes anything for the picture.
TEST(AllocationLimit, ImageReadersRefuseAPictureWithoutPixels) {
    const std::string jpeg = WrittenAs<TJpegGraphic>(ifTrueColor);
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    const std::string tiff = WrittenAs<TTiffGraphic>(ifTrueColor);
    ASSERT_EQ(tiff.substr(0, 2), "II");
    const auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | std::uint8_t(tiff.at(at + std::size_t(i)));
        return v;
    };
    // The TIFF with the first directory's width (256) or length (257) 0, a short or a long.
    const auto tiffWith0 = [&](std::uint32_t tag) {
        std::string file = tiff;
        const std::size_t ifd = le(4, 4);
        for (std::uint32_t i = 0; i < le(ifd, 2); ++i)
            if (const std::size_t entry = ifd + 2 + 12 * i; le(entry, 2) == tag)
                file = Patched(file, entry + 8, {0, 0, 0, 0});
        return file;
    };
    const std::string ppm = WrittenAs<TPpmGraphic>(ifTrueColor);
    const auto ppmSized = [&](const char* size) {
        std::string file = ppm;
        return file.replace(file.find("64 64"), 5, size);
    };
    const std::string bmp = WrittenAs<TBitmapGraphic>(ifTrueColor);
    const std::string pcx = WrittenAs<TPcxGraphic>(ifColor256);
    const std::string tga = WrittenAs<TTgaGraphic>(ifTrueColor);
    const std::string png = WrittenAs<TPngGraphic>(ifTrueColor);
    const std::string gif = WrittenAs<TGIFImage>(ifColor16);
    test::TempDir dir;
    std::string sff = BlankSffPage(10);
    sff[20 + 6] = sff[20 + 7] = 0; // the page's line length
    test::WriteFileBytes(dir / "width0.sff", sff);
    // The GIF reader keeps a file of frames without a screen (one of extensions only); its picture
    // is refused when it is made.
    const auto readGif = [](TStream& in) {
        TGIFImage file;
        file.LoadFromStream(in);
        TDibGraphic picture;
        picture.Assign(file);
    };
    struct TCase {
        const char* Name;
        std::string File;
        std::function<void(TStream&)> Read;
        const char* Size; // as the reason gives it
    };
    const TCase cases[] = {
        {"BMP", Patched(bmp, 18, {0, 0, 0, 0}), Read<TBitmapGraphic>, "0 x 64"},
        {"BMP", Patched(bmp, 22, {0, 0, 0, 0}), Read<TBitmapGraphic>, "64 x 0"},
        // PCX gives the first and the last column and row: a last one before the first.
        {"PCX", Patched(Patched(pcx, 4, {1, 0}), 8, {0, 0}), Read<TPcxGraphic>, "0 x 64"},
        {"PCX", Patched(Patched(pcx, 6, {1, 0}), 10, {0, 0}), Read<TPcxGraphic>, "64 x 0"},
        {"Targa", Patched(tga, 12, {0, 0}), Read<TTgaGraphic>, "0 x 64"},
        {"Targa", Patched(tga, 14, {0, 0}), Read<TTgaGraphic>, "64 x 0"},
        {"PPM", ppmSized("0 64"), Read<TPpmGraphic>, "0 x 64"},
        {"PPM", ppmSized("64 0"), Read<TPpmGraphic>, "64 x 0"},
        {"PNG", test::ReadFileBytes(test::FixturePath("html/png/width0-4GB-alloc.png")), Read<TPngGraphic>,
         "0 x 1000000000"},
        {"PNG", Patched(png, 20, {0, 0, 0, 0}), Read<TPngGraphic>, "64 x 0"},
        {"JPEG", Patched(jpeg, frame + 7, {0, 0}), Read<TJpegGraphic>, "0 x 64"},
        {"JPEG", Patched(jpeg, frame + 5, {0, 0}), Read<TJpegGraphic>, "64 x 0"},
        {"TIFF", tiffWith0(256), Read<TTiffGraphic>, "0 x 64"},
        {"TIFF", tiffWith0(257), Read<TTiffGraphic>, "64 x 0"},
        {"GIF", Patched(gif, 6, {0, 0}), readGif, "0 x 64"},
        {"GIF", Patched(gif, 8, {0, 0}), readGif, "64 x 0"},
    };
    for (const TCase& c : cases) {
        TStringStream in(c.File);
        try {
            c.Read(in);
            ADD_FAILURE() << c.Name << " " << c.Size << ": no exception";
        } catch (const EAllocationLimit& e) {
            ADD_FAILURE() << c.Name << ": sized before it was refused: " << e.what();
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "The picture has no pixels: " + std::string(c.Size) + ".")
                << c.Name;
        }
    }
    // A fax page's lines are as long as its header says.
    try {
        TSFFFile file;
        file.SetFilename(dir / "width0.sff");
        file.GetGraphics(0);
        ADD_FAILURE() << "SFF: no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The picture has no pixels: its lines are 0 pixels long.");
    }
}

// Sizes that the bitmaps, the image class, libpng, the fax readers and the drawing of bitmaps
// once refused with limits of their own (65,536, 1,000,000 or 1,048,576 pixels a side, 32,768
// lines a fax page) are made when the allocation limit allows them, and refused with the one
// out-of-memory error when it does not.
TEST(AllocationLimit, IsTheOnlyLimitOnPictureSizes) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "long.sff", BlankSffPage(40000));
    const std::string bmp = BilevelBmp(70000, 2), tiff = FaxTiff((1 << 20) + 8);
    struct TCase {
        const char* Name;
        std::function<int()> Make; // the size made
        int Size;
        const char* Refused; // the buffer named when the limit is too small; nullptr: no error
    };
    const TCase cases[] = {
        {"bitmap 70,000 pixels wide",
         [] {
             TBitmap b;
             b.SetPixelFormat(pf1bit);
             b.SetSize(70000, 8);
             return b.Width();
         },
         70000, "bitmap"},
        {"BMP file 70,000 pixels wide",
         [&] {
             TBitmap b;
             b.LoadFromBmp(bmp);
             return b.Width();
         },
         70000, "bitmap"},
        {"image 1,048,577 pixels wide",
         [] {
             TDibGraphic g;
             g.NewImage((1 << 20) + 1, 2, ifBlackWhite, nullptr, 0, 0);
             return g.Width();
         },
         (1 << 20) + 1, "image"},
        {"PNG 1,000,001 pixels wide",
         [] {
             TStringStream in(test::PngBomb({1000001, 2, 1, 0}));
             TPngGraphic png;
             png.LoadFromStream(in);
             return png.Width();
         },
         1000001, "PNG buffer"},
        {"SFF page of 40,000 lines",
         [&] {
             TSFFFile file;
             file.SetFilename(dir / "long.sff");
             return file.GetGraphics(0)->GetBitmap().Height();
         },
         40000, "SFF page"},
        {"fax page 1,048,584 pixels wide, as coded",
         [&] {
             TStringStream in(tiff);
             TTiffCodedReader reader(in);
             TTiffCodedPage page;
             return reader.ReadPage(1, page) ? page.Image.Width : 0;
         },
         (1 << 20) + 8, nullptr},
        {"DIB of 70,000 x 2 pixels drawn",
         [] {
             struct {
                 BITMAPINFOHEADER Header;
                 RGBQUAD Colors[2];
             } dib{};
             dib.Header.biWidth = 70000;
             dib.Header.biHeight = 2;
             dib.Header.biBitCount = 1;
             std::vector<std::uint8_t> bits(DibRowBytes(70000, 1) * 2 + 8, 0);
             QImage device(100, 10, QImage::Format_RGB32);
             TCanvas canvas;
             canvas.SetDevice(&device, 96, 96);
             return StretchDIBits(canvas, 0, 0, 100, 2, 0, 0, 70000, 2, bits.data(),
                                  reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY);
         },
         2, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Make(), c.Size);
        TAllocationLimitScope limit(16000); // each needs more
        if (c.Refused == nullptr) {
            EXPECT_EQ(c.Make(), 0);
            continue;
        }
        try {
            c.Make();
            ADD_FAILURE() << "no exception";
        } catch (const EAllocationLimit& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string("Out of memory: ") + c.Refused + " needs ", 0),
                      0u)
                << e.what();
        }
    }
}

} // namespace
} // namespace kx
