// TTiffGraphic against real files (Ghostscript fax pages, tiffcp and ImageMagick outputs) and
// tiff2rgba's reading of them; writing and appending checked by reading back and by tiffinfo.
#include "imaging/TiffGraphic.h"

#include "CodecTestSupport.h"
#include "ImagingTestSupport.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace kx {
namespace {

using namespace kx::test;

// One multi-page fax fixture, the number of pages it holds, and what its first page must report.
struct TFaxCase {
    const char* File;
    int Pages;
    TTiffCompression Compression; // of the first page
    int XDpi, YDpi;               // of the first page
};

// Each page of each fax file must come out as one-bit pixels, 1728 wide, with no pixel differing
// from ReferenceTiffPage's decoding of the same page.
TEST(TiffGraphic, FaxPagesDecodeAsTiff2rgbaDoes) {
    const TFaxCase cases[] = {
        {"fax-g4-fine.tif", 2, tcGroup4, 204, 196},
        {"fax-g3-normal.tif", 2, tcGroup3_1d, 204, 98},
        {"fax-g32d-fine.tif", 2, tcGroup3_2d, 204, 196},
        {"fax-crle-normal.tif", 2, tcGroup3_1d, 204, 98},
        {"fax-joined.tif", 8, tcGroup4, 204, 196},
        // A page whose pixels count from black: white where the coding's black runs are.
        {"fax-g4-minisblack.tif", 1, tcGroup4, 204, 196},
    };
    for (const TFaxCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = ImageFixture(c.File);
        TFileStream stream(path, fmOpenRead);
        TTiffGraphic tiff;
        // GetImageCount reads through the stream, so the position is set back before each page is
        // loaded.
        ASSERT_EQ(tiff.GetImageCount(stream), c.Pages);
        for (int page = 1; page <= c.Pages; ++page) {
            SCOPED_TRACE(page);
            stream.SetPosition(0);
            // Pages are numbered from 1.
            tiff.SingleLoadFromStream(stream, page);
            EXPECT_EQ(tiff.ImageFormat(), ifBlackWhite);
            EXPECT_EQ(tiff.Width(), 1728);
            if (page == 1) {
                EXPECT_EQ(tiff.Compression(), c.Compression);
                EXPECT_EQ(tiff.GetXDotsPerInch(), c.XDpi);
                EXPECT_EQ(tiff.GetYDotsPerInch(), c.YDpi);
            }
            // Later pages are checked only for their pixels; compression and resolution are
            // compared on page 1 alone.
            EXPECT_EQ(MaxDifference(tiff, ReferenceTiffPage(path, page)), 0);
        }
    }
}

TEST(TiffGraphic, ColourAndGreyFilesDecodeAsTiff2rgbaDoes) {
    struct TCase {
        const char* File;
        TImageFormat Format;
        TTiffCompression Compression;
        // The largest per-pixel difference allowed against the reference; gray16.tif, which reads
        // as 256 grey levels, is allowed one level.
        int Tolerance;
    };
    const TCase cases[] = {
        {"rgb-none.tif", ifTrueColor, tcNone, 0},    {"rgb-packbits.tif", ifTrueColor, tcPackbits, 0},
        {"rgb-deflate.tif", ifTrueColor, tcZLib, 0}, {"rgb-jpeg.tif", ifTrueColor, tcJPEG, 0},
        {"rgb-tiled.tif", ifTrueColor, tcNone, 0},   {"rgb-planar.tif", ifTrueColor, tcNone, 0},
        {"gray4.tif", ifGray16, tcNone, 0},          {"gray16.tif", ifGray256, tcNone, 1},
        {"gray8-cm.tif", ifGray256, tcNone, 0},      {"palette.tif", ifColor16, tcNone, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = ImageFixture(c.File);
        auto tiff = LoadImageFile<TTiffGraphic>(path);
        EXPECT_EQ(tiff->ImageFormat(), c.Format);
        EXPECT_EQ(tiff->Compression(), c.Compression);
        EXPECT_LE(MaxDifference(*tiff, ReferenceTiffPage(path, 1)), c.Tolerance);
    }
    // Resolution in centimetres: 80 dots per cm is 203 dpi.
    EXPECT_EQ(LoadImageFile<TTiffGraphic>(ImageFixture("gray8-cm.tif"))->GetXDotsPerInch(), 203);
}

// LZW, which scanners and fax programs write every day, reads like any other coding and is
// written back as deflate: libtiff's own sample, a file of another tool, and pages libtiff writes
// here.
TEST(TiffGraphic, LzwPagesReadAsTiff2rgbaReadsThem) {
    TempDir dir;
    std::vector<std::string> files = {ImageFixture("rgb-lzw.tif")};
    // Two pages written here with libtiff's own LZW coder, one of 1-bit and one of 8-bit grey,
    // both 64 × 40 in strips of 8 rows.
    for (int bits : {1, 8}) {
        const std::string path = dir / ("lzw-" + std::to_string(bits) + ".tif");
        ::TIFF* out = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        const int width = 64, height = 40;
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 8);
        // Bytes per row: 64 × 1 / 8 = 8 for 1-bit rows and 64 × 8 / 8 = 64 for 8-bit rows.
        std::vector<std::uint8_t> row(std::size_t(width * bits / 8));
        for (int y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < row.size(); ++x)
                row[x] = bits == 8 ? std::uint8_t(x * 4 + std::size_t(y))
                                   : ((x + std::size_t(y)) % 3 ? 0xF0 : 0x0F);
            // TIFFWriteScanline returns 1 on success; rows must be written in order because the
            // strips are compressed.
            ASSERT_EQ(TIFFWriteScanline(out, row.data(), std::uint32_t(y), 0), 1);
        }
        TIFFClose(out);
        files.push_back(path);
    }
    const std::string sample = CorpusPath("libtiff/quad-lzw-compat.tiff");
    // CorpusPath gives an empty path when the sample is absent, and only the other files are
    // checked then.
    if (!sample.empty())
        files.push_back(sample);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        auto tiff = LoadImageFile<TTiffGraphic>(path);
        // A page read from LZW reports deflate as its compression, the coding a later save uses.
        EXPECT_EQ(tiff->Compression(), tcZLib);
        EXPECT_EQ(MaxDifference(*tiff, ReferenceTiffPage(path, 1)), 0);
    }
    // The skip is reported only after the present files were checked, so their results still
    // count.
    if (sample.empty())
        GTEST_SKIP() << "libtiff's sample quad-lzw-compat.tiff is not there";
}

// The fields of a page of 16-bit grey and alpha of that kind, its samples in planes of their own
// or side by side.
void SetGreyAlphaFields(::TIFF* out, std::uint32_t w, std::uint32_t h, std::uint16_t alpha,
                        std::uint16_t planar, std::uint16_t compression) {
    // Two samples per pixel, the second declared as an extra sample of the given alpha kind; the
    // caller sets tile or strip layout afterwards.
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 2);
    TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
}

// A page of 16-bit grey and alpha written again with each sample in a plane of its own, in tiles of
// 16 x 16 pixels or in strips of 8 rows (tiffcp does not separate samples of 16 bits).
void WriteInPlanes(const std::string& from, const std::string& to, bool tiled) {
    ::TIFF* in = TIFFOpen(from.c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::uint32_t w = 0, h = 0;
    std::uint16_t count = 0, *kinds = nullptr;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
    // The source must carry the extra-samples field; its first kind, associated or not, is copied
    // to the new page.
    ASSERT_TRUE(TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &count, &kinds));
    const std::uint16_t kind = kinds[0];
    // Scanlines of a contiguous page interleave grey and alpha, so pixel (x, y) holds grey at (y ×
    // w + x) × 2 and alpha one element after it.
    std::vector<std::uint16_t> pixels(std::size_t(w) * h * 2);
    for (std::uint32_t y = 0; y < h; ++y)
        ASSERT_EQ(TIFFReadScanline(in, pixels.data() + std::size_t(y) * w * 2, y, 0), 1);
    TIFFClose(in);
    ::TIFF* out = TIFFOpen(to.c_str(), "w");
    ASSERT_NE(out, nullptr);
    SetGreyAlphaFields(out, w, h, kind, PLANARCONFIG_SEPARATE, COMPRESSION_ADOBE_DEFLATE);
    // Tiles are 16 × 16; a strip spans the full width and 8 rows.
    const std::uint32_t across = tiled ? 16 : w, down = tiled ? 16 : 8;
    if (tiled) {
        TIFFSetField(out, TIFFTAG_TILEWIDTH, across);
        TIFFSetField(out, TIFFTAG_TILELENGTH, down);
    } else {
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, down);
    }
    // With separate planes, all blocks of plane 0 are written before any of plane 1;
    // TIFFComputeTile and TIFFComputeStrip take the plane to pick the right block number.
    for (std::uint16_t plane = 0; plane < 2; ++plane)
        for (std::uint32_t y0 = 0; y0 < h; y0 += down)
            for (std::uint32_t x0 = 0; x0 < w; x0 += across) {
                // A tile keeps its size past the page's edges; a strip ends with the page.
                const std::uint32_t rows = tiled ? down : std::min(down, h - y0);
                // The block starts zeroed, so the parts of a tile past the right or bottom edge
                // are written as zeros.
                std::vector<std::uint16_t> block(std::size_t(across) * rows);
                for (std::uint32_t y = y0; y < std::min(y0 + rows, h); ++y)
                    for (std::uint32_t x = x0; x < std::min(x0 + across, w); ++x)
                        block[std::size_t(y - y0) * across + (x - x0)] =
                            pixels[(std::size_t(y) * w + x) * 2 + plane];
                // Byte count of one block: 16-bit samples, two bytes per element; the encoded
                // writes return that count on success.
                const tmsize_t bytes = tmsize_t(block.size() * 2);
                ASSERT_EQ(
                    tiled ? TIFFWriteEncodedTile(out, TIFFComputeTile(out, x0, y0, 0, plane), block.data(),
                                                 bytes)
                          : TIFFWriteEncodedStrip(out, TIFFComputeStrip(out, y0, plane), block.data(), bytes),
                    bytes);
            }
    TIFFClose(out);
}

// Pages with alpha, associated (premultiplied) or not, of 8 and 16 bits, colour and grey, read as
// ImageMagick flattens them on white: their clear parts are the paper's white, not black. Made by
// ImageMagick from a picture with a clear corner, some in tiles of 16 x 16 pixels (which leave part
// of a tile past the right and bottom edges), some with their samples in planes by tiffcp or libtiff.
TEST(TiffGraphic, PagesWithAlphaReadOnWhite) {
    // An ImageMagick option set, and the file name under the temporary directory.
    struct TCase {
        const char* Name;
        std::vector<std::string> Options;
    };
    const TCase cases[] = {
        {"associated", {"-define", "tiff:alpha=associated"}},
        {"unassociated", {"-define", "tiff:alpha=unassociated"}},
        {"sixteen", {"-depth", "16", "-define", "tiff:alpha=associated"}},
        {"grey", {"-colorspace", "gray", "-define", "tiff:alpha=unassociated"}},
        {"grey16", {"-colorspace", "gray", "-depth", "16", "-define", "tiff:alpha=associated"}},
        {"grey16unassociated", {"-colorspace", "gray", "-depth", "16", "-define", "tiff:alpha=unassociated"}},
        {"grey8tiled",
         {"-type", "GrayscaleMatte", "-depth", "8", "-define", "tiff:alpha=associated", "-define",
          "tiff:tile-geometry=16x16"}},
        {"grey8tiledunassociated",
         {"-type", "GrayscaleMatte", "-depth", "8", "-define", "tiff:alpha=unassociated", "-define",
          "tiff:tile-geometry=16x16"}},
        {"grey16tiled",
         {"-type", "GrayscaleMatte", "-depth", "16", "-define", "tiff:alpha=associated", "-define",
          "tiff:tile-geometry=16x16"}},
        {"grey16tiledunassociated",
         {"-type", "GrayscaleMatte", "-depth", "16", "-define", "tiff:alpha=unassociated", "-define",
          "tiff:tile-geometry=16x16"}},
    };
    TempDir dir;
    // Each file, and the one ImageMagick reads the same picture from (it takes a grey picture's
    // alpha plane for colour).
    std::vector<std::pair<std::string, std::string>> files;
    for (const TCase& c : cases) {
        const std::string tif = dir / (std::string(c.Name) + ".tif");
        // convert reads the PNG, applies the options and writes the TIFF named last.
        std::vector<std::string> args = {FixturePath("pictures/logo-alpha.png")};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.push_back(tif);
        ASSERT_EQ(RunTool("convert", args).ExitCode, 0) << c.Name;
        // Each pair is the file this reader loads and the file ImageMagick flattens as its
        // reference; for these files the two are the same.
        files.emplace_back(tif, tif);
    }
    // Colour and grey with their alpha in planes of their own.
    for (const char* name : {"unassociated", "grey"}) {
        const std::string contiguous = dir / (std::string(name) + ".tif"),
                          planes = dir / (std::string(name) + "-planes.tif");
        // tiffcp's -p separate rewrites the contiguous file with each sample in a plane of its
        // own.
        ASSERT_EQ(RunTool("tiffcp", {"-p", "separate", contiguous, planes}).ExitCode, 0);
        // The reference is the contiguous original, because ImageMagick takes the alpha plane of a
        // separate grey page for colour.
        files.emplace_back(planes, contiguous);
    }
    // 16-bit grey and alpha in planes, in tiles and in strips.
    for (const char* name : {"grey16", "grey16unassociated"})
        for (bool tiled : {true, false}) {
            const std::string contiguous = dir / (std::string(name) + ".tif"),
                              planes = dir / (std::string(name) + (tiled ? "-tiled" : "") + "-planes.tif");
            // WriteInPlanes asserts internally, so a failure inside it stops that helper but not
            // this loop.
            WriteInPlanes(contiguous, planes, tiled);
            files.emplace_back(planes, contiguous);
        }
    for (const auto& [tif, same] : files) {
        SCOPED_TRACE(tif);
        // ImageMagick composes the picture on a white background and writes a PPM to its standard
        // output.
        const ToolResult flat = RunTool("convert", {same, "-background", "white", "-flatten", "ppm:-"});
        ASSERT_EQ(flat.ExitCode, 0);
        auto tiff = LoadImageFile<TTiffGraphic>(tif);
        // One level of difference per sample is allowed, for rounding in the alpha blending.
        EXPECT_LE(MaxDifference(*tiff, ParsePnm(flat.Output)), 1);
        // The picture's corner is clear.
        EXPECT_EQ(tiff->GetRGB(0, 0), CWhiteRgb);
    }
}

TEST(TiffGraphic, RefusesWhatItCannotRead) {
    // Runs the load, fails if it does not throw, and otherwise compares the exception's text with
    // the expected message.
    auto expectMessage = [](const std::function<void()>& load, const std::string& message) {
        try {
            load();
            ADD_FAILURE() << "no exception, expected " << message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    };
    // A page beyond the last is an error, not another page.
    EXPECT_THROW(LoadImageFile<TTiffGraphic>(ImageFixture("fax-g4-fine.tif"), 3), ETiffError);
    EXPECT_THROW(LoadImageFile<TTiffGraphic>(ImageFixture("fax-g4-fine.tif"), 0), ETiffError);
    TStringStream notTiff("not a TIFF file at all");
    TTiffGraphic tiff;
    // Counting and loading both report the failed open with the same message.
    expectMessage([&] { tiff.GetImageCount(notTiff); }, "ETiffError TIFFOpen");
    expectMessage([&] { tiff.SingleLoadFromStream(notTiff, 1); }, "ETiffError TIFFOpen");

    // Pixel data overwritten with zero bytes (the directories kept): each reader that fails raises
    // its own error, the RGBA reader that JPEG pages go through included; the Group 4 decoder takes
    // the broken lines as warnings and gives the page at its size.
    const struct {
        const char* file;
        // Expected message, or null when the load must succeed.
        const char* error; // null: the page reads at its size
    } damagedFiles[] = {
        {"fax-g3-normal.tif", "ETiffError TIFFReadScanline"},
        {"fax-g4-fine.tif", nullptr},
        {"rgb-packbits.tif", "ETiffError TIFFReadEncodedStrip"},
        {"rgb-jpeg.tif", "ETiffError TIFFReadRGBAImage"},
    };
    // A tiled page of 16-bit grey and alpha whose last tile holds half its data: a file cut short
    // while it was written, its directory kept.
    {
        TempDir dir;
        const std::string path = dir / "cut-tile.tif";
        ::TIFF* out = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // 16-bit grey plus 16-bit alpha is 4 bytes a pixel, so an uncompressed 16 × 16 tile is
        // 1,024 bytes and a 32 × 32 page is four tiles.
        SetGreyAlphaFields(out, 32, 32, EXTRASAMPLE_ASSOCALPHA, PLANARCONFIG_CONTIG, COMPRESSION_NONE);
        TIFFSetField(out, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(out, TIFFTAG_TILELENGTH, 16);
        std::vector<std::uint8_t> tile(16 * 16 * 4, 0x80);
        // Tile 3, the one at 16, 16, gets only 512 of its 1,024 bytes; TIFFWriteRawTile writes the
        // bytes as given, without checking them against the tile size.
        for (std::uint32_t t = 0; t < 4; ++t)
            ASSERT_GT(TIFFWriteRawTile(out, t, tile.data(), tmsize_t(t == 3 ? tile.size() / 2 : tile.size())),
                      0);
        TIFFClose(out);
        // The file is read back into memory so the load goes through the stream path.
        TStringStream cut(ReadFileBytes(path));
        TTiffGraphic g;
        expectMessage([&] { g.SingleLoadFromStream(cut, 1); },
                      "ETiffError TIFFReadEncodedTile: the tile at 16, 16 cannot be read: the file is "
                      "truncated or damaged");
    }

    for (const auto& d : damagedFiles) {
        SCOPED_TRACE(d.file);
        std::string bytes = ReadFileBytes(ImageFixture(d.file));
        // Bytes 4 to 7 of the header hold the offset of the first directory.
        std::uint32_t firstDir = 0;
        std::memcpy(&firstDir, bytes.data() + 4, 4);
        // The data lies between the header and a directory at the end, or after one at the start.
        const std::size_t from = firstDir == 8 ? std::min<std::size_t>(bytes.size(), 400) : 8;
        const std::size_t to = firstDir == 8 ? bytes.size() : firstDir;
        for (std::size_t i = from; i < to; ++i)
            bytes[i] = 0;
        TStringStream damaged(bytes);
        TTiffGraphic g;
        if (d.error) {
            expectMessage([&] { g.SingleLoadFromStream(damaged, 1); }, d.error);
        } else {
            g.SingleLoadFromStream(damaged, 1);
            // Only the fax file is expected to load here, so the 48-pixel width applies only to a
            // non-fax entry that is given a null error.
            EXPECT_EQ(g.Width(), std::string(d.file).rfind("fax", 0) == 0 ? 1728 : 48);
        }
    }
}

TEST(TiffGraphic, CanReadAndCompressionRules) {
    TTiffGraphic tiff;
    // "II*\0" is the little-endian mark with 42 and "MM\0*" the big-endian one; "II\0*" mixes the
    // two byte orders and is refused, and two bytes are too short.
    for (const auto& [bytes, yes] :
         std::vector<std::pair<std::string, bool>>{{std::string("II*\0rest", 8), true},
                                                   {std::string("MM\0*rest", 8), true},
                                                   {std::string("II\0*rest", 8), false},
                                                   {"II", false}}) {
        TStringStream s(bytes);
        s.SetPosition(0);
        EXPECT_EQ(tiff.CanRead(s), yes) << bytes;
        // CanRead leaves the stream position where it found it, so a later load starts at the
        // header.
        EXPECT_EQ(s.Position(), 0);
    }

    tiff.NewImage(8, 8, ifBlackWhite, nullptr, 0, 0);
    // NewImage sets a default compression by format: Group 4 for one-bit pages and PackBits for
    // palette pages.
    EXPECT_EQ(tiff.Compression(), tcGroup4);
    try {
        tiff.SetCompression(tcJPEG);
        ADD_FAILURE() << "no exception";
    } catch (const EImagingError& e) {
        EXPECT_EQ(e.Message(), "JPEG compression not supported with Black and white images");
    }
    tiff.NewImage(8, 8, ifColor256, nullptr, 0, 0);
    EXPECT_EQ(tiff.Compression(), tcPackbits);
    // Palette pages refuse Group 3 2D and JPEG but take deflate; only the true-colour page accepts
    // JPEG.
    EXPECT_THROW(tiff.SetCompression(tcGroup3_2d), EImagingError);
    EXPECT_THROW(tiff.SetCompression(tcJPEG), EImagingError);
    tiff.SetCompression(tcZLib);
    tiff.NewImage(8, 8, ifTrueColor, nullptr, 0, 0);
    tiff.SetCompression(tcJPEG);

    // Rows per strip are clamped: 0 becomes 1 and 10,000 becomes 4,096.
    tiff.SetRowsPerStrip(0);
    EXPECT_EQ(tiff.RowsPerStrip(), 1);
    tiff.SetRowsPerStrip(10000);
    EXPECT_EQ(tiff.RowsPerStrip(), 4096);
    // Index 0 and index 20 give null and index 19 gives a tag; index 3 is used below.
    EXPECT_EQ(tiff.GetCustomTiffTag(0), nullptr);
    EXPECT_EQ(tiff.GetCustomTiffTag(20), nullptr);
    EXPECT_NE(tiff.GetCustomTiffTag(19), nullptr);
}

// Reads a field of the first directory of a TIFF held in memory.
template <class... A> bool ReadField(const std::string& bytes, std::uint32_t tag, A... out) {
    TempDir dir;
    const std::string path = dir / "f.tif";
    WriteFileBytes(path, bytes);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return false;
    const bool ok = TIFFGetField(tif, tag, out...) != 0;
    TIFFClose(tif);
    return ok;
}

TEST(TiffGraphic, WrittenPagesReadBackAndPassTiffinfo) {
    struct TCase {
        TImageFormat Format;
        TTiffCompression Compression;
        // One-bit pages written with fax coding store white as 0, while uncompressed and deflate
        // one-bit pages store black as 0.
        int Photometric;
        // 0 requires identical pixels; otherwise the mean RGB difference must stay below a quarter
        // of it, 10 for grey JPEG and 20 for colour JPEG.
        int Tolerance;
    };
    const TCase cases[] = {
        {ifBlackWhite, tcGroup4, PHOTOMETRIC_MINISWHITE, 0},
        {ifBlackWhite, tcGroup3_1d, PHOTOMETRIC_MINISWHITE, 0},
        {ifBlackWhite, tcGroup3_2d, PHOTOMETRIC_MINISWHITE, 0},
        {ifBlackWhite, tcNone, PHOTOMETRIC_MINISBLACK, 0},
        {ifBlackWhite, tcZLib, PHOTOMETRIC_MINISBLACK, 0},
        {ifGray16, tcPackbits, PHOTOMETRIC_MINISBLACK, 0},
        {ifGray256, tcJPEG, PHOTOMETRIC_MINISBLACK, 40},
        {ifColor16, tcZLib, PHOTOMETRIC_PALETTE, 0},
        {ifColor256, tcNone, PHOTOMETRIC_PALETTE, 0},
        {ifTrueColor, tcPackbits, PHOTOMETRIC_RGB, 0},
        {ifTrueColor, tcJPEG, PHOTOMETRIC_RGB, 80},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(TiffCompressionStr(c.Compression) + " " + ImageFormatStr(c.Format));
        auto pattern = MakePattern(61, 37, c.Format);
        TTiffGraphic tiff;
        tiff.Assign(*pattern);
        tiff.SetXDotsPerInch(204);
        tiff.SetYDotsPerInch(98);
        tiff.SetCompression(c.Compression);
        tiff.JpegQuality = 90;
        tiff.SetAnnotationTag("annotations here");
        // Custom tag 3 has to be marked for writing, or its value is not stored.
        tiff.GetCustomTiffTag(3)->Write = true;
        tiff.GetCustomTiffTag(3)->Value = "user tag 4";
        tiff.PageName = "page one";
        TStringStream stream;
        tiff.SaveToStream(stream);

        const std::string path = dir / "out.tif";
        stream.SaveToFile(path);
        EXPECT_EQ(RunTool("tiffinfo", {path}).ExitCode, 0);
        const std::string dump = RunTool("tiffdump", {path}).Output;
        // The dump must show the ASCII fields 40000 and 40003, the library name as Software, and a
        // DateTime of 20 characters whose value begins with "20".
        EXPECT_NE(dump.find("40000 (0x9c40) ASCII"), std::string::npos) << dump;
        EXPECT_NE(dump.find("40003 (0x9c43) ASCII"), std::string::npos);
        EXPECT_NE(dump.find("Kestrelix Image Library"), std::string::npos);
        EXPECT_NE(dump.find("DateTime (306) ASCII (2) 20<"), std::string::npos);
        // Preset to 99 so a field that was never filled in cannot pass.
        std::uint16_t photometric = 99;
        ASSERT_TRUE(ReadField(stream.DataString(), TIFFTAG_PHOTOMETRIC, &photometric));
        EXPECT_EQ(photometric, c.Photometric);

        TTiffGraphic back;
        // The reader fills a custom tag only when it is marked for reading.
        back.GetCustomTiffTag(3)->Read = true;
        stream.SetPosition(0);
        back.SingleLoadFromStream(stream, 1);
        EXPECT_EQ(back.ImageFormat(), c.Format);
        EXPECT_EQ(back.Compression(), c.Compression);
        EXPECT_EQ(back.GetXDotsPerInch(), 204);
        EXPECT_EQ(back.GetYDotsPerInch(), 98);
        EXPECT_EQ(back.GetAnnotationTag(), "annotations here");
        EXPECT_EQ(back.GetCustomTiffTag(3)->Value, "user tag 4");
        EXPECT_EQ(back.PageName, "page one");
        EXPECT_EQ(back.Software, "Kestrelix Image Library");
        if (c.Tolerance == 0)
            EXPECT_TRUE(GraphicsIdentical(back, *pattern));
        else
            EXPECT_LT(CompareRgb(back, *pattern).Mean, c.Tolerance / 4.0);
    }
}

TEST(TiffGraphic, ColourMapReadsBackUnchanged) {
    TTiffGraphic tiff;
    tiff.Assign(*MakePattern(16, 16, ifColor256));
    TStringStream stream;
    tiff.SaveToStream(stream);
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    TempDir dir;
    WriteFileBytes(dir / "p.tif", stream.DataString());
    TIFF* tif = TIFFOpen((dir / "p.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue));
    // The cast reaches GetPalettePtr on the base class.
    const TMaxLogPalette* palette = static_cast<const TDibGraphic&>(tiff).GetPalettePtr();
    for (int i = 0; i < palette->palNumEntries; ++i) {
        // The map stores 16-bit levels, each 8-bit palette value times 257, so 255 becomes 65535.
        EXPECT_EQ(red[i], palette->palPalEntry[std::size_t(i)].peRed * 257) << i;
        EXPECT_EQ(blue[i], palette->palPalEntry[std::size_t(i)].peBlue * 257) << i;
    }
    TIFFClose(tif);
    stream.SetPosition(0);
    TTiffGraphic back;
    back.SingleLoadFromStream(stream, 1);
    EXPECT_TRUE(GraphicsIdentical(back, tiff));
}

TEST(TiffGraphic, AppendingAddsPagesAndSavingMidStreamKeepsWhatIsBefore) {
    TMemoryStream stream;
    std::vector<std::unique_ptr<TDibGraphic>> pages;
    const TImageFormat formats[] = {ifBlackWhite, ifTrueColor, ifGray256};
    for (int i = 0; i < 3; ++i) {
        pages.push_back(MakePattern(40 + i, 30 + i, formats[i]));
        TTiffGraphic tiff;
        tiff.Assign(*pages.back());
        // Each append adds a page, and a fresh reader then counts one page more.
        tiff.AppendToStream(stream);
        TTiffGraphic counter;
        EXPECT_EQ(counter.GetImageCount(stream), i + 1);
    }
    for (int i = 0; i < 3; ++i) {
        TTiffGraphic back;
        stream.SetPosition(0);
        back.SingleLoadFromStream(stream, i + 1);
        EXPECT_TRUE(GraphicsIdentical(back, *pages[std::size_t(i)])) << i;
    }

    // A TIFF written behind 100 other bytes is complete in itself, and reads from there.
    TStringStream mixed(std::string(100, 'x'));
    mixed.SetPosition(100);
    TTiffGraphic tiff;
    tiff.Assign(*pages[1]);
    tiff.SaveToStream(mixed);
    const std::string bytes = mixed.DataString();
    // Those leading bytes stay untouched.
    EXPECT_EQ(bytes.substr(0, 100), std::string(100, 'x'));
    TStringStream alone(bytes.substr(100));
    TTiffGraphic counter;
    // Cut loose from the prefix, the written part still counts as a TIFF of one page, so its
    // offsets count from its own start.
    EXPECT_EQ(counter.GetImageCount(alone), 1);
    mixed.SetPosition(100);
    TTiffGraphic back;
    // Loading from position 100 gives back the page that was saved.
    back.SingleLoadFromStream(mixed, 1);
    EXPECT_TRUE(GraphicsIdentical(back, *pages[1]));
}

TEST(TiffGraphic, PageCountRefusesAFurtherDirectoryThatCannotBeRead) {
    TMemoryStream stream;
    for (int i = 0; i < 2; ++i) {
        TTiffGraphic tiff;
        tiff.Assign(*MakePattern(40, 30, ifBlackWhite));
        tiff.AppendToStream(stream);
    }
    // The two-page file is copied out of memory to be damaged in two ways.
    std::string bytes(static_cast<const char*>(stream.Memory()), std::size_t(stream.Size()));
    // The first directory's link to the second (little-endian file).
    std::uint32_t first = 0, second = 0;
    std::uint16_t entries = 0;
    std::memcpy(&first, bytes.data() + 4, 4);
    std::memcpy(&entries, bytes.data() + first, 2);
    // A directory is a 2-byte entry count, 12 bytes per entry, then the 4-byte offset of the next
    // one: with 10 entries the link lies at first + 122.
    const std::size_t link = first + 2 + 12 * std::size_t(entries);
    std::memcpy(&second, bytes.data() + link, 4);
    ASSERT_GT(second, 0u);
    std::string looped = bytes;
    std::memcpy(looped.data() + link, &first, 4); // the first directory names itself next
    // One copy ends one byte into the second directory; the other links the first directory to
    // itself. Counting must throw for both.
    for (const std::string& damaged : {bytes.substr(0, second + 1), looped}) {
        TStringStream file(damaged);
        TTiffGraphic counter;
        EXPECT_THROW(counter.GetImageCount(file), ETiffError);
        // The first page itself still reads.
        file.SetPosition(0);
        // A damaged later directory does not stop page 1 from loading.
        EXPECT_NO_THROW(counter.SingleLoadFromStream(file, 1));
    }
    TStringStream whole(bytes);
    TTiffGraphic counter;
    // The undamaged file still counts its two pages.
    EXPECT_EQ(counter.GetImageCount(whole), 2);
}

TEST(TiffGraphic, ReportsProgressFromZeroToHundred) {
    auto tiff = std::make_unique<TTiffGraphic>();
    std::vector<int> seen;
    tiff->OnProgress = [&](const void*, std::uint8_t percent) { seen.push_back(percent); };
    TFileStream stream(ImageFixture("fax-g4-fine.tif"), fmOpenRead);
    // Page 2 of the two-page fax file is loaded.
    tiff->SingleLoadFromStream(stream, 2);
    // Progress needs at least a start, one step and an end, and never goes backwards.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

} // namespace
} // namespace kx
