// Bitmaps: pixel formats and their rows, drawing on indexed bitmaps, BMP files in and out
// (also files written by Qt's own writer), damaged files, transparency and pictures.
#include "platform/graphics/Bitmap.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Dib.h"
#include "support/BmpFiles.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <sstream>

namespace kx {
namespace {

QImage Pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(
                x, y, (x + y) % 3 == 0 ? qRgb(0, 0, 0) : (x % 2 ? qRgb(255, 255, 255) : qRgb(255, 0, 0)));
    return image;
}

TEST(Bitmap, FormatsRoundTripThroughBmp) {
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(f));
        TBitmap b;
        b.SetPixelFormat(f);
        b.AssignImage(Pattern(11, 5));
        const std::string bmp = b.SaveToBmp();
        TBitmap c;
        c.LoadFromBmp(bmp);
        EXPECT_EQ(c.PixelFormat(), f);
        EXPECT_EQ(c.Width(), 11);
        EXPECT_EQ(c.Height(), 5);
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(0, std::memcmp(b.ScanLine(y), c.ScanLine(y), b.BytesPerScanLine()));
        // Qt reads what we write.
        QImage q;
        ASSERT_TRUE(q.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), int(bmp.size()), "BMP"));
        const QImage expected = b.ToImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(q.convertToFormat(QImage::Format_RGB32), expected);
    }
    // One bit and 24 bits keep black, white and red exactly.
    TBitmap t;
    t.SetPixelFormat(pf24bit);
    t.AssignImage(Pattern(11, 5));
    EXPECT_EQ(t.ToImage(), Pattern(11, 5));
    const std::uint8_t* row = t.ScanLine(0); // blue, green, red
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[3 * 1 + 2], 255);
}

TEST(Bitmap, ReadsBmpFilesWrittenByQt) {
    const QImage source = Pattern(9, 7);
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Indexed8, QImage::Format_Mono}) {
        QImage image = source.convertToFormat(format, Qt::ThresholdDither);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "BMP"));
        TMemoryStream stream;
        stream.WriteString(bytes.toStdString());
        stream.SetPosition(0);
        TBitmap b;
        b.LoadFromStream(stream);
        EXPECT_EQ(b.ToImage().convertToFormat(QImage::Format_RGB32),
                  image.convertToFormat(QImage::Format_RGB32));
    }
}

// The pixels of a PPM file (P6, 8 bits) as an image.
QImage ReadPpm(const std::string& bytes) {
    std::istringstream header(bytes);
    std::string magic;
    int w = 0, h = 0, max = 0;
    header >> magic >> w >> h >> max;
    const std::size_t at = std::size_t(header.tellg()) + 1;
    if (magic != "P6" || max != 255 || bytes.size() < at + std::size_t(w) * std::size_t(h) * 3)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* p =
                reinterpret_cast<const std::uint8_t*>(bytes.data()) + at + 3 * (std::size_t(y) * w + x);
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return image;
}

// The largest difference of a channel between two pictures of one size.
int MaxDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// Every kind of BMP reads to the picture it was written from, each channel within the step of its
// mask's bits: runs of 4 and 8 bits, 16 bits as 5-5-5 and with masks, 32 bits with masks, top-down rows
// where the kind allows them, masks inside a longer header. Indexes stay indexes; 16-bit pixels become
// 24-bit ones. ImageMagick, a reader of its own, reads the files alike (but for narrow masks, whose
// channels it does not widen to the full range).
TEST(Bitmap, ReadsEveryBmpKind) {
    const bool imageMagick = test::RunTool("convert", {"-version"}).ExitCode == 0;
    test::TempDir dir;
    const QImage picture = test::BmpTestPicture(37, 23); // an odd width: padded rows, a half byte at the end
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    const struct {
        test::TBmpKind Kind;
        TPixelFormat Format;
        int Step; // of the narrowest channel: half of 255 / (2^bits - 1), rounded up
        bool ImageMagick;
    } cases[] = {
        {test::BmpRle8, pf8bit, 0, true},
        {test::BmpRle4, pf4bit, 0, true},
        {test::Bmp555, pf24bit, 5, true},
        {test::Bmp565, pf24bit, 5, true},
        {{"16 bits, 4-4-4 masks, top-down", 16, 3, {0x0F00, 0x00F0, 0x000F}, true}, pf24bit, 9, false},
        {{"32 bits, masks in the high bytes", 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}}, pf32bit, 0, true},
        {{"32 bits, 10-10-10 masks in a V4 header", 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, false, 108},
         pf32bit,
         1,
         true},
        {{"24 bits, top-down", 24, 0, {}, true}, pf24bit, 0, true},
        {{"4 bits, top-down", 4, 0, {}, true}, pf4bit, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind.Name);
        const std::string bmp = test::MakeBmp(picture, c.Kind);
        TBitmap b;
        ASSERT_NO_THROW(b.LoadFromBmp(bmp));
        EXPECT_EQ(b.PixelFormat(), c.Format);
        const QImage ours = b.ToImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ours.size(), source.size());
        EXPECT_LE(MaxDifference(ours, source), c.Step);
        if (!imageMagick || !c.ImageMagick)
            continue;
        test::WriteFileBytes(dir / "k.bmp", bmp);
        ASSERT_EQ(test::RunTool("convert", {dir / "k.bmp", "-depth", "8", "PPM:" + dir / "k.ppm"}).ExitCode,
                  0);
        const QImage theirs = ReadPpm(test::ReadFileBytes(dir / "k.ppm"));
        ASSERT_EQ(theirs.size(), ours.size());
        EXPECT_LE(MaxDifference(ours, theirs), 1);
    }
}

// Runs that pass the end of their row or of the picture are cut there; what the runs skip is index 0.
TEST(Bitmap, RunsPastTheRowOrThePictureAreCut) {
    // 5 x 3 pixels: a run longer than the row, a literal with padding, a move beyond the row, the end
    // of a row, a run on the last row, a move below the picture, then runs that are never reached.
    const std::string runs = {9, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 9, 0,
                              4, 8, 0, 0, 3, 5, 0, 2, 0, 9, 6, 6, 0, 1};
    const std::string file = test::MakeBmp(test::BmpTestPicture(5, 3), test::BmpRle8);
    const std::size_t offBits = std::uint8_t(file[10]);
    TBitmap b;
    b.LoadFromBmp(file.substr(0, offBits) + runs);
    const int expect[3][5] = {{5, 5, 5, 0, 0}, {1, 2, 3, 0, 0}, {7, 7, 7, 7, 7}}; // top row first
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(b.ScanLine(y)[x], expect[y][x]) << x << ", " << y;
}

// Only files that are truly damaged are refused, each with its reason; nothing is sized for them.
TEST(Bitmap, DamagedBmpFilesAreRefused) {
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(8, 8);
    const std::string good = b.SaveToBmp();
    auto with = [](std::string s, std::size_t at, std::uint32_t value, int bytes) {
        std::string field;
        for (int i = 0; i < bytes; ++i)
            field.push_back(char((value >> (8 * i)) & 0xFF));
        return s.replace(at, field.size(), field);
    };
    const QImage picture = test::BmpTestPicture(16, 12);
    const std::string rle = test::MakeBmp(picture, test::BmpRle8);
    const std::size_t rleStart = std::uint8_t(rle[10]) | std::uint8_t(rle[11]) << 8;
    const std::string masks = test::MakeBmp(picture, test::Bmp565);
    const std::size_t maskAt = 14 + 40;
    const struct {
        std::string File;
        const char* Reason;
    } cases[] = {
        {"", "does not start with a bitmap header"},
        {"BM", "does not start with a bitmap header"},
        {std::string("XY") + good.substr(2), "does not start with a bitmap header"},
        {good.substr(0, good.size() - 1), "the pixels are cut short: 63 of 64 bytes"},
        {with(good, 14 + 4, 0x7FFFFFFF, 4), "the pixels are cut short"},
        {with(good, 14 + 4, std::uint32_t(-127), 4),
         "a picture of -127 x 8 pixels cannot be read: its width is negative"},
        {with(good, 14 + 8, 0x80000000, 4),
         "a picture of 8 x -2147483648 pixels cannot be read: its height is out of range"},
        {with(good, 14 + 14, 2, 2), "2 bits per pixel are not supported"},
        {with(good, 14 + 16, 4, 4), "compression 4 is not supported"},
        {good.substr(0, 14 + 40 + 100), "the colour table is cut short"},
        {with(good, 14, 1000000, 4), "the header is cut short"},
        // Runs: cut inside a run, ending before the last row, on top-down rows, and far too few for
        // the picture's size.
        {rle.substr(0, rle.size() - 9), "the run-length data ends inside a run"},
        {rle.substr(0, rleStart + 10), "the run-length data ends after"},
        {with(rle, 14 + 8, std::uint32_t(-12), 4), "a top-down picture cannot be coded as runs"},
        {with(with(rle, 14 + 4, 100000, 4), 14 + 8, 100000, 4), "cannot come from"},
        // Masks of 0, overlapping, not one run of bits, beyond the pixel's 16 bits.
        {with(masks, maskAt + 4, 0, 4), "the green mask is 0"},
        {with(masks, maskAt + 4, 0x0FE0, 4), "the colour masks overlap"},
        {with(masks, maskAt + 8, 0x0015, 4), "the blue mask is not one run of bits"},
        {with(masks, maskAt, 0x1F800, 4), "the red mask lies beyond the 16 bits of a pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason);
        TBitmap t;
        try {
            t.LoadFromBmp(c.File);
            ADD_FAILURE() << "read";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
        EXPECT_TRUE(t.Empty());
    }
}

// Run-length files read whatever their runs and escapes, but for data that claims far more pixels
// than it can hold: ImageMagick's runs of large uniform areas, a picture whose empty rows are only
// end-of-row escapes, and real pictures coded as runs read as ImageMagick reads them;
// 16 KB of end-of-row escapes claiming 8,000 x 8,000 pixels, and deltas skipping 255 rows in four
// bytes, are refused before anything is sized for them.
TEST(Bitmap, RunLengthFilesReadUnlessTheirDataCannotHoldThePicture) {
    test::TempDir dir;
    // 2,000 x 2,000 pixels: ten rows of runs, every other row only an end-of-row escape.
    std::string sparse = test::MakeBmp(test::BmpTestPicture(2000, 1), test::BmpRle8);
    std::size_t offBits = std::uint8_t(sparse[10]) | std::size_t(std::uint8_t(sparse[11])) << 8;
    const std::string row = sparse.substr(offBits, sparse.size() - offBits - 2);
    std::string runs;
    for (int y = 0; y < 2000; ++y)
        runs += y % 200 == 0 ? row + std::string(2, '\0') : std::string(2, '\0');
    runs += std::string("\0\1", 2);
    sparse = sparse.substr(0, offBits) + runs;
    sparse.replace(22, 4, std::string("\xD0\x07\0\0", 4)); // 2,000 rows
    // 8,000 x 8,000 pixels in deltas of 255 rows.
    std::string deltas =
        test::ReadFileBytes(test::FixturePath("imaging/rle8-sparse-8000x8000.bmp")).substr(0, 62);
    for (int y = 0; y < 8000; y += 255)
        deltas += std::string("\0\2\0\xFF", 4);
    const struct {
        const char* Name;
        std::string File;
        const char* Refused; // the reason, or nullptr when the file reads
    } cases[] = {
        {"ten rows drawn, the others end-of-row escapes", sparse, nullptr},
        {"16 KB of end-of-row escapes",
         test::ReadFileBytes(test::FixturePath("imaging/rle8-sparse-8000x8000.bmp")),
         "a picture of 8000 x 8000 pixels cannot come from 16002 bytes of run-length data"},
        {"deltas of 255 rows", deltas,
         "a picture of 8000 x 8000 pixels cannot come from 128 bytes of run-length data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap b;
        if (c.Refused == nullptr) {
            EXPECT_NO_THROW(b.LoadFromBmp(c.File));
            continue;
        }
        try {
            b.LoadFromBmp(c.File);
            ADD_FAILURE() << "read";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find(c.Refused), std::string::npos) << e.what();
        }
    }
    // Files of ImageMagick's run coder: uniform areas 8,000 pixels wide, its own sample pictures (a
    // photograph, a drawing with text), and, where they lie beside the project, pictures of
    // libtiff's and the PNG suite's test files.
    if (test::RunTool("convert", {"-version"}).ExitCode != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    std::vector<std::pair<std::string, std::vector<std::string>>> made = {
        {"uniform.bmp",
         {"-size", "8000x800", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 7000,300"}},
        {"rose.bmp", {"rose:"}},
        {"logo.bmp", {"logo:"}},
        {"netscape.bmp", {"netscape:"}},
    };
    for (const char* corpus :
         {"libtiff/palette-1c-8b.bmp", "libtiff/rgb-3c-8b.bmp", "libtiff/minisblack-1c-8b.tiff",
          "libtiff/palette-1c-4b.tiff", "pngsuite/basn3p08.png", "pngsuite/basn0g01.png"}) {
        const std::string path = test::CorpusPath(corpus);
        if (!path.empty())
            made.push_back({std::filesystem::path(path).stem().string() + ".bmp", {path}});
    }
    int read = 0;
    for (const auto& [name, source] : made) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = source;
        for (const char* a : {"-background", "white", "-flatten", "-type", "Palette", "-compress", "RLE"})
            args.push_back(a);
        args.push_back("BMP3:" + dir / name);
        if (test::RunTool("convert", args).ExitCode != 0)
            continue;
        const std::string file = test::ReadFileBytes(dir / name);
        if (file.size() < 34 || (file[30] != 1 && file[30] != 2))
            continue; // ImageMagick chose not to code it as runs
        TBitmap b;
        ASSERT_NO_THROW(b.LoadFromBmp(file));
        ASSERT_EQ(test::RunTool("convert", {dir / name, "-depth", "8", "PPM:" + dir / "theirs.ppm"}).ExitCode,
                  0);
        const QImage theirs = ReadPpm(test::ReadFileBytes(dir / "theirs.ppm"));
        EXPECT_EQ(MaxDifference(b.ToImage().convertToFormat(QImage::Format_RGB32), theirs), 0);
        ++read;
    }
    EXPECT_GE(read, 3);
}

TEST(Bitmap, CanvasOnIndexedBitmapsWritesPaletteIndexes) {
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(20, 10);
    EXPECT_EQ(b.Canvas().GetPixel(3, 3), clWhite); // new pixels are white
    b.Canvas().Brush.SetColor(clRed);
    b.Canvas().FillRect(Rect(0, 0, 10, 10));
    const std::uint8_t* row = b.ScanLine(5);
    EXPECT_EQ(b.Palette()[row[0]], qRgb(255, 0, 0));
    EXPECT_EQ(b.Palette()[row[15]], qRgb(255, 255, 255));
    EXPECT_THROW(b.ScanLine(10), EInvalidGraphicOperation);
    EXPECT_THROW(b.SetPixelFormat(pf16bit), EInvalidGraphicOperation);

    b.SetMonochrome(true);
    EXPECT_EQ(b.PixelFormat(), pf1bit);
    EXPECT_EQ(b.Canvas().GetPixel(15, 5), clWhite);
    b.Canvas().Pen.SetColor(clBlack);
    b.Canvas().MoveTo(0, 9);
    b.Canvas().LineTo(20, 9);
    EXPECT_EQ(b.ScanLine(9)[0], 0x00);
    EXPECT_EQ(b.ScanLine(8)[1], 0x3F); // red went to its nearest, black; white stayed
}

// Resizing works in the bitmap's own format: kept pixels keep their exact bits (indexes too, even
// where two palette entries have one colour), new pixels are white, bits after a row's last pixel
// stay zero.
TEST(Bitmap, ResizingKeepsPixelsAsTheyAreAndMakesNewOnesWhite) {
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(f));
        TBitmap b;
        b.SetPixelFormat(f);
        b.AssignImage(Pattern(11, 5));
        const QImage before = b.ToImage().convertToFormat(QImage::Format_RGB32);
        const std::vector<QRgb> palette = b.Palette();
        int keptWidth = 11, keptHeight = 5;
        for (const auto& [w, h] : {std::pair{13, 7}, std::pair{6, 3}, std::pair{17, 2}}) {
            b.SetSize(w, h);
            keptWidth = std::min(keptWidth, w);
            keptHeight = std::min(keptHeight, h);
            EXPECT_EQ(b.Palette(), palette);
            const QImage after = b.ToImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(after.pixel(x, y),
                              x < keptWidth && y < keptHeight ? before.pixel(x, y) : qRgb(255, 255, 255))
                        << w << " x " << h << " at " << x << ", " << y;
        }
        b.SetSize(0, 0);
        EXPECT_TRUE(b.Empty());
    }
    // One bit: the padding after pixel 13 of a new white row stays clear.
    TBitmap mono;
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(13, 2);
    EXPECT_EQ(mono.ScanLine(1)[0], 0xFF);
    EXPECT_EQ(mono.ScanLine(1)[1], 0xF8);
    EXPECT_EQ(mono.ScanLine(1)[2], 0x00);

    TBitmap twins;
    twins.SetPixelFormat(pf8bit);
    std::vector<QRgb> palette(256, qRgb(255, 255, 255));
    palette[3] = palette[7] = qRgb(255, 0, 0);
    twins.SetPalette(palette);
    twins.SetSize(4, 1);
    twins.ScanLine(0)[1] = 7;
    twins.SetSize(8, 2);
    EXPECT_EQ(twins.ScanLine(0)[1], 7);
    EXPECT_EQ(twins.ScanLine(1)[5], 0); // the first white entry
}

// The budget is asked for the bytes a bitmap really takes: a bitmap without columns takes none
// however many rows it has, and at the limit a row more is refused.
TEST(Bitmap, TheBudgetCountsTheBytesABitmapTakes) {
    TAllocationLimitScope limit(1200);
    for (TPixelFormat f : {pf1bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(f));
        TBitmap b;
        b.SetPixelFormat(f);
        b.SetSize(0, 100000);
        EXPECT_EQ(b.BytesPerScanLine(), 0u);
        EXPECT_TRUE(b.Empty());
        b.SetSize(1, 300); // four bytes a row, whatever the format
        EXPECT_EQ(b.BytesPerScanLine() * std::size_t(b.Height()), 1200u);
        // Refused, the bitmap keeps its size and its bits.
        b.ScanLine(299)[0] = 7;
        EXPECT_THROW(b.SetSize(1, 301), EAllocationLimit);
        EXPECT_EQ(b.Height(), 300);
        EXPECT_EQ(b.ScanLine(299)[0], 7);
    }
    // So does a bitmap whose new format would take more than the limit.
    TBitmap mono;
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(32, 300);
    mono.ScanLine(299)[3] = 7;
    EXPECT_THROW(mono.SetPixelFormat(pf32bit), EAllocationLimit);
    EXPECT_EQ(mono.PixelFormat(), pf1bit);
    EXPECT_EQ(mono.ScanLine(299)[3], 7);
}

// A change of format maps colours straight from one layout to the other.
TEST(Bitmap, FormatChangesKeepColoursWithoutLosingIndexedOnes) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.AssignImage(Pattern(11, 5));
    const QImage colours = b.ToImage();
    b.SetPixelFormat(pf8bit); // black, white and red are in the default palette
    EXPECT_EQ(b.ToImage().convertToFormat(QImage::Format_RGB32), colours);
    b.SetPixelFormat(pf32bit);
    EXPECT_EQ(b.ToImage(), colours);
    b.SetPixelFormat(pf1bit); // red goes to its nearest, black
    b.SetPixelFormat(pf4bit);
    const QImage mono = b.ToImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(mono.pixel(x, y),
                      colours.pixel(x, y) == qRgb(255, 255, 255) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
}

TEST(Bitmap, TransparentBitmapsLeaveTheBackground) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(4, 4);
    b.Canvas().Brush.SetColor(clLime);
    b.Canvas().FillRect(Rect(0, 0, 4, 4));
    b.Canvas().SetPixel(1, 1, clBlue);
    b.SetTransparent(true);
    EXPECT_EQ(b.TransparentColor(), clLime); // the bottom-left pixel

    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::red);
    TCanvas c(&target, 96, 96);
    c.StretchDraw(Rect(0, 0, 8, 8), b);
    c.Release();
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(9, 9), qRgb(255, 0, 0));
}

TEST(Picture, LoadsByExtensionAndCopiesGraphics) {
    kx::test::TempDir dir;
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.AssignImage(Pattern(6, 3));
    b.SaveToFile(dir / "p.BMP");

    TPicture picture;
    picture.LoadFromFile(dir / "p.BMP");
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 6);
    EXPECT_EQ(picture.Bitmap().ToImage(), Pattern(6, 3));
    EXPECT_THROW(picture.LoadFromFile(dir / "p.xyz"), EInvalidGraphic);

    TPicture copy;
    copy.Assign(picture);
    EXPECT_NE(copy.Graphic(), picture.Graphic());
    EXPECT_EQ(copy.Bitmap().ToImage(), Pattern(6, 3));

    struct TOther : TBitmap {
        const char* ClassName() const override { return "TOther"; }
    };
    TPicture::RegisterFileFormat<TOther>("oth", "Other pictures");
    EXPECT_TRUE(TPicture::FindGraphicClass(".OTH"));
    TPicture::UnregisterGraphicClass(typeid(TOther));
    EXPECT_FALSE(TPicture::FindGraphicClass("oth"));
}

} // namespace
} // namespace kx
