// The bitmap codec module: format table, the BMP, PCX and Targa codecs against hand-made files
// and against netpbm and ImageMagick, and the bridge to TDibGraphic.
#include "imaging/codecs/Gbm.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"
#include "imaging/codecs/GbmBridge.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kx;
using namespace kx::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Add16(Bytes& b, int v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Add32(Bytes& b, std::uint32_t v) {
    Add16(b, int(v & 0xFFFF));
    Add16(b, int(v >> 16));
}

TStringStream StreamOf(const Bytes& b) {
    return TStringStream(std::string(b.begin(), b.end()));
}

// A Windows BMP with a 40-byte header, the given palette entries and pixel bytes.
Bytes MakeBmp(int w, int h, int bits, std::uint32_t compression, int colorsUsed, int paletteEntries,
              const Bytes& pixels) {
    Bytes b = {'B', 'M'};
    const std::uint32_t offBits = 54 + 4 * std::uint32_t(paletteEntries);
    Add32(b, offBits + std::uint32_t(pixels.size()));
    Add32(b, 0);
    Add32(b, offBits);
    Add32(b, 40);
    Add32(b, std::uint32_t(w));
    Add32(b, std::uint32_t(h));
    Add16(b, 1);
    Add16(b, bits);
    Add32(b, compression);
    Add32(b, std::uint32_t(pixels.size()));
    Add32(b, 2835);
    Add32(b, 2835);
    Add32(b, std::uint32_t(colorsUsed));
    Add32(b, 0);
    for (int i = 0; i < paletteEntries; ++i) {
        b.push_back(std::uint8_t(i * 17));  // blue
        b.push_back(std::uint8_t(255 - i)); // green
        b.push_back(std::uint8_t(i));       // red
        b.push_back(0);
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

struct TRead {
    TGbmErr Err = GBM_ERR_OK;
    TGbm Gbm;
    TGbmRgb Palette[256];
    Bytes Data;
};

TRead ReadAll(const Bytes& file, const char* name, const char* options = "") {
    TRead r;
    TStringStream s = StreamOf(file);
    int format = -1;
    EXPECT_EQ(gbm_guess_filetype(name, &format), GBM_ERR_OK);
    r.Err = gbm_read_header(name, &s, format, &r.Gbm, options);
    if (r.Err != GBM_ERR_OK)
        return r;
    if (r.Gbm.bpp <= 8 && (r.Err = gbm_read_palette(&s, format, &r.Gbm, r.Palette)) != GBM_ERR_OK)
        return r;
    r.Data.assign(std::size_t(GbmRowBytes(r.Gbm.w, r.Gbm.bpp) * r.Gbm.h), 0xEE);
    r.Err = gbm_read_data(&s, format, &r.Gbm, r.Data.data(), {}, nullptr);
    return r;
}

// Palette index of pixel x in row y counted from the top, for 4 and 8 bits.
int Index(const TRead& r, int x, int y) {
    const std::uint8_t* row = r.Data.data() + GbmRowBytes(r.Gbm.w, r.Gbm.bpp) * (r.Gbm.h - 1 - y);
    return r.Gbm.bpp == 8 ? row[x] : ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4);
}

} // namespace

TEST(Gbm, GuessesFormatsAndNamesErrors) {
    const struct {
        const char* Name;
        TGbmErr Err;
        int Format;
    } cases[] = {{"File.bmp", 0, 0},     {"scan.Rl8", 0, 0},    {"a.DIB", 0, 0},  {"x.pcc", 0, 1},
                 {"y.PCX", 0, 1},        {"z.afi", 0, 2},       {"z.tga", 0, 2},  {"a.b.vst", 0, 2},
                 {"dir.d\\file", 4, -1}, {"dir.d/file", 4, -1}, {"noext", 4, -1}, {"x.gif", 4, -1},
                 {"x.", 4, -1}};
    for (const auto& c : cases) {
        int format = -1;
        EXPECT_EQ(gbm_guess_filetype(c.Name, &format), c.Err) << c.Name;
        if (c.Err == 0) {
            EXPECT_EQ(format, c.Format) << c.Name;
        }
    }
    int format = 0;
    EXPECT_EQ(gbm_guess_filetype(nullptr, &format), GBM_ERR_BAD_ARG);
    EXPECT_EQ(gbm_read_header("x.bmp", nullptr, 0, nullptr, ""), GBM_ERR_BAD_ARG);

    EXPECT_EQ(gbm_err(0), "ok");
    EXPECT_EQ(gbm_err(5), "bad magic number / signiture block");
    EXPECT_EQ(gbm_err(303), "compression type not uncompressed, RLE4 or RLE8");
    EXPECT_EQ(gbm_err(701), "encoding mode not 1");
    EXPECT_EQ(gbm_err(402), "color map entry size not 24 bits per pixel");
    EXPECT_EQ(gbm_err(999), "general error");
    TGbmFormatInfo info;
    ASSERT_EQ(gbm_query_filetype(1, &info), GBM_ERR_OK);
    EXPECT_EQ(info.ShortName, "PCX");
    EXPECT_EQ(gbm_query_filetype(3, &info), GBM_ERR_BAD_ARG);
}

TEST(GbmBmp, HeaderPaletteAndCompressionChecks) {
    // 8 bits with colours used 0: the full 256-entry palette is read.
    Bytes pixels(4 * 2, 0);
    pixels[0] = 255;
    TRead r = ReadAll(MakeBmp(3, 2, 8, 0, 0, 256, pixels), "f.bmp");
    ASSERT_EQ(r.Err, GBM_ERR_OK);
    EXPECT_EQ(r.Palette[255].r, 255);
    EXPECT_EQ(r.Palette[255].b, std::uint8_t(255 * 17));
    EXPECT_EQ(Index(r, 0, 1), 255);

    // Bit fields are refused; so are bad cbFix, planes and bit counts.
    EXPECT_EQ(ReadAll(MakeBmp(3, 2, 8, 3, 0, 256, pixels), "f.bmp").Err, GBM_ERR_BMP_COMP);
    EXPECT_EQ(ReadAll(MakeBmp(3, 2, 16, 0, 0, 0, pixels), "f.bmp").Err, GBM_ERR_BMP_BITCOUNT);
    Bytes bad = MakeBmp(3, 2, 8, 0, 0, 256, pixels);
    bad[14] = 41;
    EXPECT_EQ(ReadAll(bad, "f.bmp").Err, GBM_ERR_BMP_CBFIX);
    bad = MakeBmp(3, 2, 8, 0, 0, 256, pixels);
    bad[26] = 2;
    EXPECT_EQ(ReadAll(bad, "f.bmp").Err, GBM_ERR_BMP_PLANES);
    bad = MakeBmp(3, 2, 8, 0, 0, 256, pixels);
    bad[0] = 'X';
    EXPECT_EQ(ReadAll(bad, "f.bmp").Err, GBM_ERR_BAD_MAGIC);
    EXPECT_EQ(ReadAll(MakeBmp(0, 2, 8, 0, 0, 256, pixels), "f.bmp").Err, GBM_ERR_NO_PIXELS);
    // A file that ends inside its pixels cannot be read.
    Bytes cut = MakeBmp(3, 2, 8, 0, 0, 256, pixels);
    cut.resize(cut.size() - 2);
    EXPECT_EQ(ReadAll(cut, "f.bmp").Err, GBM_ERR_READ);

    // One bit: the two entries change places unless "inv" is given.
    const Bytes mono = MakeBmp(8, 1, 1, 0, 2, 2, Bytes{0x0F, 0, 0, 0});
    TRead plain = ReadAll(mono, "f.bmp");
    TRead inv = ReadAll(mono, "f.bmp", "inv");
    EXPECT_EQ(plain.Palette[0].g, 254);
    EXPECT_EQ(inv.Palette[0].g, 255);
    EXPECT_EQ(inv.Data[0], 0x0F);
    EXPECT_EQ(ReadAll(mono, "f.bmp", "inv,invb").Data[0], 0xF0);
}

TEST(GbmBmp, RunLengthDecodingStaysInsideTheImage) {
    // RLE8 rows of 5 pixels, 3 rows: a run longer than the row, a literal with padding, a delta
    // past the right edge, end of line, a run on the last row, a delta below the image, end.
    const Bytes rle8 = {9, 7,             // 9 x 7: 5 fit, 4 dropped
                        0, 0,             // end of line
                        0, 3, 1, 2, 3, 0, // literal 1 2 3, padded
                        0, 2, 9, 0,       // delta beyond the row
                        4, 8,             // dropped (x past the row)
                        0, 0,             // end of line
                        3, 5,             // three 5s
                        0, 2, 0, 9,       // delta below the image
                        6, 6, 0, 1};
    TRead r = ReadAll(MakeBmp(5, 3, 8, 1, 0, 256, rle8), "f.bmp");
    ASSERT_EQ(r.Err, GBM_ERR_OK);
    const int expect[3][5] = {{5, 5, 5, 0, 0}, {1, 2, 3, 0, 0}, {7, 7, 7, 7, 7}}; // top row first
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Index(r, x, y), expect[y][x]) << x << "," << y;

    // RLE4: runs of alternating pixels, a literal of three pixels (two bytes, no padding),
    // a literal of 5 pixels (three bytes, padded), end of bitmap.
    const Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 0, 5, 0x67, 0x89, 0xA0, 0, 0, 1};
    TRead r4 = ReadAll(MakeBmp(4, 3, 4, 2, 16, 16, rle4), "f.bmp");
    ASSERT_EQ(r4.Err, GBM_ERR_OK);
    const int expect4[3][4] = {{6, 7, 8, 9}, {3, 4, 5, 0}, {1, 2, 1, 2}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Index(r4, x, y), expect4[y][x]) << x << "," << y;

    // The same file decodes alike in ImageMagick (netpbm refuses runs past the row).
    if (HaveTool("convert")) {
        TempDir dir;
        const Bytes file = MakeBmp(4, 3, 4, 2, 16, 16, rle4);
        WriteFileBytes(dir / "r4.bmp", std::string(file.begin(), file.end()));
        ASSERT_TRUE(Shell("convert " + dir / "r4.bmp" + " -depth 8 PPM:" + dir / "r4.ppm"));
        auto theirs = ReadPnm(dir / "r4.ppm");
        TDibGraphic ours;
        TFileStream s(dir / "r4.bmp", fmOpenRead);
        LoadGraphicWithGbm(s, ours, "File.bmp", "inv", {});
        EXPECT_TRUE(SamePixels(ours, *theirs));
    }
}

TEST(GbmPcx, RunsPlanesAndTrailer) {
    // Writing: a run of 63 equal bytes is 255, value; a single byte of 200 is 193, 200.
    TDibGraphic image;
    image.NewImage(64, 1, ifColor256, nullptr, 0, 0);
    for (int x = 0; x < 63; ++x)
        image.SetPaletteIndex(x, 0, 7);
    image.SetPaletteIndex(63, 0, 200);
    TMemoryStream out;
    SaveGraphicWithGbm(out, image, "File.pcx", {});
    const auto* bytes = static_cast<const std::uint8_t*>(out.Memory());
    ASSERT_EQ(out.Size(), 128 + 4 + 769);
    EXPECT_EQ(bytes[128], 255);
    EXPECT_EQ(bytes[129], 7);
    EXPECT_EQ(bytes[130], 193);
    EXPECT_EQ(bytes[131], 200);
    EXPECT_EQ(bytes[132], 12);

    // Without the trailer's marker the palette cannot be read.
    Bytes file(static_cast<const std::uint8_t*>(out.Memory()), bytes + out.Size());
    file[132] = 11;
    EXPECT_EQ(ReadAll(file, "f.pcx").Err, GBM_ERR_PCX_BAD_TRAILER);

    // Four planes of one bit: plane k gives bit k of the pixel.
    Bytes pcx(128, 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 1;
    pcx[8] = 7; // xmax: 8 pixels
    pcx[65] = 4;
    pcx[66] = 2; // two bytes per plane line
    for (int i = 0; i < 16; ++i)
        pcx[16 + 3 * i] = std::uint8_t(i * 10);
    const Bytes planes = {0x80, 0, 0x00, 0, 0x81, 0, 0x01, 0};
    for (std::uint8_t b : planes) {
        pcx.push_back(0xC1);
        pcx.push_back(b);
    }
    TRead r = ReadAll(pcx, "f.pcx");
    ASSERT_EQ(r.Err, GBM_ERR_OK);
    EXPECT_EQ(r.Gbm.bpp, 4);
    EXPECT_EQ(Index(r, 0, 0), 5);
    EXPECT_EQ(Index(r, 7, 0), 12);
    EXPECT_EQ(Index(r, 3, 0), 0);
    EXPECT_EQ(r.Palette[5].r, 50);

    // A run that reaches past the line goes on in the next one; "trunc" drops it.
    Bytes runs(128, 0);
    runs[0] = 10;
    runs[1] = 5;
    runs[2] = 1;
    runs[3] = 8;
    runs[8] = 1; // 2 x 2 pixels
    runs[10] = 1;
    runs[65] = 1;
    runs[66] = 2;
    const Bytes data = {0xC3, 9, 4, 0xC1, 6};
    runs.insert(runs.end(), data.begin(), data.end());
    runs.push_back(12);
    runs.resize(runs.size() + 768, 0);
    TRead carry = ReadAll(runs, "f.pcx");
    ASSERT_EQ(carry.Err, GBM_ERR_OK);
    EXPECT_EQ(Index(carry, 0, 1), 9);
    EXPECT_EQ(Index(carry, 1, 1), 4);
    TRead trunc = ReadAll(runs, "f.pcx", "trunc");
    ASSERT_EQ(trunc.Err, GBM_ERR_OK);
    EXPECT_EQ(Index(trunc, 0, 1), 4);
    EXPECT_EQ(Index(trunc, 1, 1), 6);

    // Bad headers.
    Bytes bad = runs;
    bad[1] = 4;
    EXPECT_EQ(ReadAll(bad, "f.pcx").Err, GBM_ERR_PCX_BAD_VERSION);
    bad = runs;
    bad[2] = 0;
    EXPECT_EQ(ReadAll(bad, "f.pcx").Err, GBM_ERR_PCX_BAD_ENCMODE);
    // Only the five layouts the decoder knows pass, not pairs whose bits x 10 + planes give the
    // same number (2 bits in 21 planes once passed for 4 bits in one and wrote past the image).
    const int badBitsAndPlanes[][2] = {{8, 2},  {1, 2},  {2, 21}, {0, 11}, {3, 11},
                                       {0, 14}, {1, 31}, {7, 11}, {7, 13}, {8, 4}};
    for (const auto& [bits, planes] : badBitsAndPlanes) {
        bad = runs;
        bad[3] = std::uint8_t(bits);
        bad[65] = std::uint8_t(planes);
        EXPECT_EQ(ReadAll(bad, "f.pcx").Err, GBM_ERR_PCX_BAD_BITS)
            << bits << " bits in " << planes << " planes";
    }
}

TEST(GbmTga, TypesDepthsAndBoundedColourMap) {
    auto header = [](int idLength, int mapType, int type, int origin, int length, int entry, int w, int h,
                     int depth, int descriptor) {
        Bytes b = {std::uint8_t(idLength), std::uint8_t(mapType), std::uint8_t(type)};
        Add16(b, origin);
        Add16(b, length);
        b.push_back(std::uint8_t(entry));
        Add16(b, 0);
        Add16(b, 0);
        Add16(b, w);
        Add16(b, h);
        b.push_back(std::uint8_t(depth));
        b.push_back(std::uint8_t(descriptor));
        return b;
    };
    EXPECT_EQ(ReadAll(header(0, 1, 1, 0, 2, 16, 1, 1, 8, 0), "f.tga").Err, GBM_ERR_TGA_BAD_PAL);
    EXPECT_EQ(ReadAll(header(0, 0, 2, 0, 0, 0, 1, 1, 8, 0), "f.tga").Err, GBM_ERR_TGA_BAD_BPP);
    EXPECT_EQ(ReadAll(header(0, 0, 4, 0, 0, 0, 1, 1, 8, 0), "f.tga").Err, GBM_ERR_TGA_BAD_TYPE);
    EXPECT_EQ(ReadAll(header(0, 0, 2, 0, 0, 0, 0, 1, 24, 0), "f.tga").Err, GBM_ERR_NO_PIXELS);

    // Type 10, 32 bits, bottom-up: alpha dropped; a repeat packet that runs past the image is cut.
    Bytes t = header(2, 0, 10, 0, 0, 0, 2, 2, 32, 8);
    t.push_back('i');
    t.push_back('d');
    const Bytes packets = {0x81, 1, 2, 3, 99, 0x83, 4, 5, 6, 77};
    t.insert(t.end(), packets.begin(), packets.end());
    TRead r = ReadAll(t, "f.tga");
    ASSERT_EQ(r.Err, GBM_ERR_OK);
    ASSERT_EQ(r.Gbm.bpp, 24);
    const std::uint8_t expectBottom[6] = {1, 2, 3, 1, 2, 3};
    const std::uint8_t expectTop[6] = {4, 5, 6, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(r.Data.data(), expectBottom, 6));
    EXPECT_EQ(0, std::memcmp(r.Data.data() + 8, expectTop, 6));
    // A file that ends early cannot be read.
    t.resize(t.size() - 5);
    EXPECT_EQ(ReadAll(t, "f.tga").Err, GBM_ERR_READ);

    // A colour map whose origin plus length passes 256 fills up to entry 255 only.
    Bytes m = header(0, 1, 1, 250, 10, 24, 1, 1, 8, 0);
    for (int i = 0; i < 10; ++i) {
        m.push_back(std::uint8_t(i)); // blue
        m.push_back(0);
        m.push_back(std::uint8_t(100 + i)); // red
    }
    m.push_back(255);
    TRead mapped = ReadAll(m, "f.tga");
    ASSERT_EQ(mapped.Err, GBM_ERR_OK);
    EXPECT_EQ(mapped.Palette[250].r, 100);
    EXPECT_EQ(mapped.Palette[255].b, 5);
    EXPECT_EQ(mapped.Palette[249].r, 0);
    EXPECT_EQ(mapped.Data[0], 255);

    // Writing: 8-bit images refuse depth options; 24-bit ones take one of them.
    TGbm gbm;
    gbm.w = 1;
    gbm.h = 1;
    gbm.bpp = 8;
    TGbmRgb pal[256] = {};
    std::uint8_t px[4] = {};
    TMemoryStream s;
    EXPECT_EQ(gbm_write("x.tga", &s, 2, &gbm, pal, px, "16", {}, nullptr), GBM_ERR_BAD_OPTION);
    gbm.bpp = 24;
    EXPECT_EQ(gbm_write("x.tga", &s, 2, &gbm, pal, px, "16,32", {}, nullptr), GBM_ERR_BAD_OPTION);
    EXPECT_EQ(gbm_write("x.tga", &s, 2, &gbm, pal, px, "yup ydown", {}, nullptr), GBM_ERR_BAD_OPTION);
}

TEST(GbmBridge, FormatsOfLoadedAndSavedImages) {
    // A 24-bit PCX becomes true colour at the screen's resolution.
    auto image = MakePattern(17, 5, ifTrueColor);
    TMemoryStream pcx;
    SaveGraphicWithGbm(pcx, *image, "File.pcx", {});
    pcx.SetPosition(0);
    TDibGraphic loaded;
    std::vector<int> reports;
    LoadGraphicWithGbm(pcx, loaded, "File.pcx", "",
                       [&](const void*, std::uint8_t p) { reports.push_back(p); });
    EXPECT_EQ(loaded.ImageFormat(), ifTrueColor);
    EXPECT_EQ(loaded.GetXDotsPerInch(), 96);
    EXPECT_TRUE(SamePixels(loaded, *image));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);

    // 16 greys are written as a 4-bit PCX with the grey palette.
    auto grey = MakePattern(9, 4, ifGray16);
    TMemoryStream g;
    SaveGraphicWithGbm(g, *grey, "File.pcx", {});
    const auto* b = static_cast<const std::uint8_t*>(g.Memory());
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(b[16 + 3 * 15], 255);
    EXPECT_EQ(b[16 + 3 * 1], 17);
    g.SetPosition(0);
    LoadGraphicWithGbm(g, loaded, "File.pcx", "", {});
    EXPECT_EQ(loaded.ImageFormat(), ifColor16);
    EXPECT_TRUE(SamePixels(loaded, *grey));

    TMemoryStream empty;
    try {
        LoadGraphicWithGbm(empty, loaded, "File.xyz", "", {});
        FAIL();
    } catch (const EGbmError& e) {
        EXPECT_EQ(e.Message(), "gbm_guess_filetype failed.");
    }
    try {
        LoadGraphicWithGbm(empty, loaded, "File.tga", "", {});
        FAIL();
    } catch (const EGbmError& e) {
        EXPECT_EQ(e.Message(), "gbm_read_header failed.");
    }
}

// Files made by netpbm and ImageMagick decode to what those tools decode them to.
TEST(GbmTools, DecodesFilesOfNetpbmAndImageMagick) {
    KX_REQUIRE_TOOLS("ppmtobmp", "bmptopnm", "ppmtopcx", "pcxtoppm", "ppmtotga", "tgatoppm", "pamdepth",
                     "convert");
    TempDir dir;
    WritePnm(*MakePattern(37, 23, ifColor16), dir / "c16.ppm");
    WritePnm(*MakePattern(41, 19, ifColor256), dir / "c256.ppm");
    WritePnm(*MakePattern(33, 21, ifTrueColor), dir / "rgb.ppm");
    WritePnm(*MakePattern(45, 13, ifBlackWhite), dir / "bw.pbm");
    WritePnm(*MakePattern(29, 11, ifGray256), dir / "grey.pgm");
    const struct {
        const char* Make; // shell line: $D is the folder, output to $D/out.EXT
        const char* Ext;
        int Bits;
    } cases[] = {
        {"ppmtobmp -os2 -bpp 1 $D/bw.pbm", "bmp", 1},
        {"ppmtobmp -os2 -bpp 4 $D/c16.ppm", "bmp", 4},
        {"ppmtobmp -os2 -bpp 8 $D/c256.ppm", "bmp", 8},
        {"ppmtobmp -os2 -bpp 24 $D/rgb.ppm", "bmp", 24},
        {"ppmtobmp -windows -bpp 1 $D/bw.pbm", "bmp", 1},
        {"ppmtobmp -windows -bpp 4 $D/c16.ppm", "bmp", 4},
        {"ppmtobmp -windows -bpp 8 $D/c256.ppm", "bmp", 8},
        {"ppmtobmp -windows -bpp 24 $D/rgb.ppm", "bmp", 24},
        {"convert $D/c256.ppm -type Palette -compress RLE BMP3:-", "bmp", 8},
        {"convert $D/c16.ppm -type Palette -compress RLE BMP3:-", "bmp", 8},
        {"ppmtopcx $D/bw.pbm", "pcx", 1},
        {"ppmtopcx -planes 4 $D/c16.ppm", "pcx", 4},
        {"ppmtopcx -packed $D/c16.ppm", "pcx", 4},
        {"ppmtopcx -8bit $D/c16.ppm", "pcx", 8},
        {"ppmtopcx -8bit $D/c256.ppm", "pcx", 8},
        {"ppmtopcx -24bit $D/rgb.ppm", "pcx", 24},
        {"ppmtotga -cmap $D/c256.ppm", "tga", 8},
        {"ppmtotga -cmap -norle $D/c256.ppm", "tga", 8},
        {"ppmtotga -rgb $D/rgb.ppm", "tga", 24},
        {"ppmtotga -rgb -norle $D/rgb.ppm", "tga", 24},
        {"ppmtotga -mono $D/grey.pgm", "tga", 8},
        {"convert $D/rgb.ppm -compress RLE TGA:-", "tga", 24},
        {"convert $D/c256.ppm -type Palette -compress RLE TGA:-", "tga", 8},
        {"convert $D/rgb.ppm -depth 5 TGA:-", "tga", 24},
        {"convert $D/rgb.ppm -alpha on TGA:-", "tga", 24},
        {"convert $D/rgb.ppm -alpha on -compress RLE TGA:-", "tga", 24},
        {"convert $D/grey.pgm -compress RLE TGA:-", "tga", 8},
    };
    for (const auto& c : cases) {
        std::string line = c.Make;
        for (std::size_t p; (p = line.find("$D")) != std::string::npos;)
            line.replace(p, 2, dir.Path().string());
        const std::string file = dir / (std::string("out.") + c.Ext);
        ASSERT_TRUE(Shell(line + " > " + file)) << line;
        // The reference decode is netpbm's, but for ImageMagick's RLE8 files, whose runs reach into
        // the row padding, which netpbm refuses.
        std::string decode =
            (c.Ext[0] == 'b' ? "bmptopnm " : (c.Ext[0] == 'p' ? "pcxtoppm " : "tgatoppm ")) + file;
        if (line.rfind("convert", 0) == 0 && c.Ext[0] == 'b')
            decode = "convert " + file + " -depth 8 PPM:-";
        ASSERT_TRUE(Shell(decode + " | pamdepth 255 > " + dir / "ref.ppm")) << line;
        auto reference = ReadPnm(dir / "ref.ppm");
        TDibGraphic ours;
        TFileStream s(file, fmOpenRead);
        ASSERT_NO_THROW(LoadGraphicWithGbm(s, ours, std::string("File.") + c.Ext, "inv", {})) << line;
        EXPECT_EQ(GetBitDepth(ours.ImageFormat()), c.Bits) << line;
        if (std::string(line).find("-depth 5") != std::string::npos) {
            // netpbm scales 5-bit channels to 255; the codec multiplies them by 8.
            EXPECT_LE(CompareRgb(ours, *reference).Max, 7) << line;
        } else {
            EXPECT_TRUE(SamePixels(ours, *reference)) << line;
        }
    }
}

// Files written by the codecs read back in netpbm as the images they came from.
TEST(GbmTools, WrittenFilesReadBackInNetpbm) {
    KX_REQUIRE_TOOLS("bmptopnm", "pcxtoppm", "tgatoppm", "pamdepth");
    TempDir dir;
    const struct {
        TImageFormat Format;
        const char* Name;
        const char* Options;
        const char* Tool;
    } cases[] = {
        {ifBlackWhite, "File.pcx", "", "pcxtoppm"},     {ifColor16, "File.pcx", "", "pcxtoppm"},
        {ifColor256, "File.pcx", "", "pcxtoppm"},       {ifTrueColor, "File.pcx", "", "pcxtoppm"},
        {ifColor256, "File.tga", "", "tgatoppm"},       {ifTrueColor, "File.tga", "", "tgatoppm"},
        {ifTrueColor, "File.tga", "ydown", "tgatoppm"}, {ifColor16, "File.bmp", "", "bmptopnm"},
        {ifColor256, "File.bmp", "1.1", "bmptopnm"},    {ifTrueColor, "File.bmp", "win", "bmptopnm"},
    };
    for (const auto& c : cases) {
        auto image = MakePattern(23, 7, c.Format);
        TGbm gbm;
        gbm.w = image->Width();
        gbm.h = image->Height();
        gbm.bpp = GetBitDepth(c.Format);
        TGbmRgb pal[256] = {};
        for (int i = 0; i < image->GetPalettePtr()->palNumEntries; ++i) {
            const auto& e = image->GetPalettePtr()->palPalEntry[std::size_t(i)];
            pal[i] = {e.peRed, e.peGreen, e.peBlue};
        }
        int format = 0;
        ASSERT_EQ(gbm_guess_filetype(c.Name, &format), 0);
        const std::string file = dir / "written";
        {
            TFileStream s(file, fmCreate);
            ASSERT_EQ(gbm_write(c.Name, &s, format, &gbm, pal, image->Bits(), c.Options, {}, nullptr), 0)
                << c.Name;
        }
        ASSERT_TRUE(Shell(std::string(c.Tool) + " " + file + " > " + dir / "back.pnm"))
            << c.Name << c.Options;
        ASSERT_TRUE(Shell("pamdepth 255 " + dir / "back.pnm" + " > " + dir / "back.ppm"));
        EXPECT_TRUE(SamePixels(*ReadPnm(dir / "back.ppm"), *image))
            << c.Name << " " << c.Options << " " << c.Format;
    }
}
