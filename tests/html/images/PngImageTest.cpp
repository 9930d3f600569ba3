// The HTML engine's PNG unit: pixels of every colour type, bit depth and interlace against libpng's,
// the bitmap formats and palettes it makes, its errors and their texts, the chunks it keeps and
// what it writes.
#include "ImageTestSupport.h"

#include "html/images/PngImage.h"
#include "html/images/ZStream.h"
#include "platform/core/AllocationBudget.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kx {
namespace {

using test::MakePng;
using test::PngChunkBytes;
using test::PngHeaderData;

std::unique_ptr<TPNGImage> LoadPng(const std::string& bytes) {
    auto png = std::make_unique<TPNGImage>();
    TStringStream stream(bytes);
    png->LoadFromStream(stream);
    return png;
}

// The message of the unit's error for a load of these bytes, or "" when it loads.
std::string LoadError(const std::string& bytes) {
    try {
        LoadPng(bytes);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

std::string Framed(const std::string& message) {
    return std::string("Portable Network Graphics format handler error\r\n\r\n") + message;
}

TEST(PngImage, PixelsEqualLibpngForEveryKind) {
    struct TCase {
        const char* Name;
        TPixelFormat Format;
        int PaletteSize;
    } cases[] = {
        {"g1", pf1bit, 2},     {"g2", pf4bit, 16},    {"g4", pf4bit, 16},     {"g8", pf8bit, 256},
        {"g16", pf8bit, 256},  {"rgb8", pf24bit, 0},  {"rgb16", pf24bit, 0},  {"p1", pf1bit, 2},
        {"p2", pf4bit, 16},    {"p4", pf4bit, -1},    {"p8", pf8bit, -1},     {"ga8", pf8bit, 256},
        {"ga16", pf8bit, 256}, {"rgba8", pf24bit, 0}, {"rgba16", pf24bit, 0},
    };
    for (const TCase& c : cases) {
        for (const char* suffix : {"", "-i"}) {
            const std::string name = std::string("html/png/") + c.Name + suffix + ".png";
            const std::string bytes = test::ReadFileBytes(test::FixturePath(name));
            auto png = LoadPng(bytes);
            EXPECT_EQ(png->PixelFormat(), c.Format) << name;
            if (c.PaletteSize >= 0) {
                EXPECT_EQ(int(png->Palette().size()), c.PaletteSize) << name;
            }
            const QImage reference = test::LibpngReference(bytes);
            const QImage ours = png->ToImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(ours.size(), reference.size()) << name;
            int wrong = 0;
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x)
                    wrong += (ours.pixel(x, y) & 0xFFFFFF) != (reference.pixel(x, y) & 0xFFFFFF);
            EXPECT_EQ(wrong, 0) << name;
        }
    }
}

// The alpha of every kind of PNG equals libpng's: alpha samples of 8 and 16 bits, a tRNS chunk's
// palette alphas and clear grey or colour (at the samples' full depth), interlaced or not; a
// picture without transparency has none, and neither has one whose tRNS chunk follows its image
// data. The PNG suite's files where it lies, the unit's fixtures, and pictures made here.
TEST(PngImage, AlphaEqualsLibpngsForEveryKind) {
    std::vector<std::pair<std::string, std::string>> files; // name, bytes
    for (const char* name : {"ga8", "ga16", "rgba8", "rgba16", "g1", "p8", "rgb16"})
        for (const char* suffix : {"", "-i"}) {
            const std::string path = std::string("html/png/") + name + suffix + ".png";
            files.emplace_back(path, test::ReadFileBytes(test::FixturePath(path)));
        }
    files.emplace_back("logo-alpha.png", test::ReadFileBytes(test::FixturePath("pictures/logo-alpha.png")));
    // tRNS of a 16-bit grey picture: the clear level 0x1234 and the level 0x12FF beside it.
    files.emplace_back("g16 clear level",
                       MakePng(PngHeaderData(2, 1, 16, 0), PngChunkBytes("tRNS", std::string("\x12\x34", 2)),
                               std::string("\0\x12\x34\x12\xFF", 5)));
    // tRNS of a 2-bit palette picture: entries 0 to 2 of alpha 0, 128 and 255, entry 3 opaque.
    files.emplace_back("p2 alphas", MakePng(PngHeaderData(4, 1, 2, 3),
                                            PngChunkBytes("PLTE", std::string(12, '\x40')) +
                                                PngChunkBytes("tRNS", std::string("\0\x80\xFF", 3)),
                                            std::string("\0\x1B", 2)));
    const std::string corpus = test::CorpusPath("pngsuite");
    if (!corpus.empty())
        for (const auto& entry : std::filesystem::directory_iterator(corpus))
            if (entry.path().extension() == ".png")
                files.emplace_back(entry.path().filename().string(), test::ReadFileBytes(entry.path()));
    int translucent = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        auto png = LoadPng(bytes);
        std::vector<std::uint8_t> ours = png->Alpha();
        const std::vector<std::uint8_t> reference = test::LibpngAlpha(bytes);
        const bool opaque =
            std::all_of(reference.begin(), reference.end(), [](std::uint8_t a) { return a == 255; });
        EXPECT_EQ(ours.empty(), opaque);
        if (ours.empty())
            ours.assign(reference.size(), 255);
        ASSERT_EQ(ours.size(), std::size_t(png->Width()) * std::size_t(png->Height()));
        EXPECT_EQ(ours, reference);
        translucent += !opaque;
    }
    EXPECT_GE(translucent, 8);
    // A tRNS chunk after the image data counts for nothing, as libpng reads it.
    const std::string late = MakePng(PngHeaderData(1, 1, 8, 0), "", std::string("\0\x07", 2));
    std::string lateTrns = late;
    lateTrns.insert(lateTrns.size() - 12, PngChunkBytes("tRNS", std::string("\0\x07", 2)));
    EXPECT_TRUE(LoadPng(lateTrns)->Alpha().empty());
    if (corpus.empty())
        GTEST_SKIP() << "the PNG suite is not there";
}

// Interlaced pictures so small that some passes have no columns or no rows, of every kind: each
// pass's rows land on their own columns only.
TEST(PngImage, SmallInterlacedPicturesEqualLibpng) {
    struct TKind {
        int Depth, ColorType;
    } kinds[] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0}, {8, 2}, {16, 2}, {1, 3},
                 {2, 3}, {4, 3}, {8, 3}, {8, 4}, {16, 4}, {8, 6}, {16, 6}};
    struct TSize {
        int Width, Height;
    } sizes[] = {{1, 1}, {3, 3}, {2, 9}, {9, 2}, {5, 1}};
    unsigned seed = 1;
    for (const TKind& k : kinds)
        for (const TSize& size : sizes) {
            const std::string bytes =
                test::LibpngInterlacedPng(size.Width, size.Height, k.Depth, k.ColorType, ++seed);
            const std::string name = std::to_string(k.Depth) + "-bit type " + std::to_string(k.ColorType) +
                                     " " + std::to_string(size.Width) + "x" + std::to_string(size.Height);
            auto png = LoadPng(bytes);
            const QImage reference = test::LibpngReference(bytes);
            const QImage ours = png->ToImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(ours.size(), reference.size()) << name;
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x)
                    ASSERT_EQ(ours.pixel(x, y) & 0xFFFFFF, reference.pixel(x, y) & 0xFFFFFF)
                        << name << " at " << x << "," << y;
        }
}

// Undoing a row's filter gives back the row that the encoder filtered, for every filter, with
// pixel steps of one and of several bytes.
TEST(PngImage, RowFiltersUndoTheEncodersFilters) {
    TPNGImage png;
    png.SetFilter(EncodeFilterBit(efSub) | EncodeFilterBit(efUp) | EncodeFilterBit(efAverage) |
                  EncodeFilterBit(efPaeth));
    auto* idat = png.Chunks().Find<TChunkIDAT>();
    ASSERT_NE(idat, nullptr);
    std::vector<std::uint8_t> row(23), previous(23);
    unsigned seed = 7;
    for (std::size_t i = 0; i < row.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        row[i] = std::uint8_t(seed >> 16);
        previous[i] = std::uint8_t(seed >> 8);
    }
    for (int offset : {1, 3, 8}) {
        std::array<std::vector<std::uint8_t>, 5> filtered;
        idat->EncodeFilterRow(row.data(), previous.data(), filtered, offset, int(row.size()));
        for (int filter = efNone; filter <= efPaeth; ++filter) {
            std::vector<std::uint8_t> undone = filtered[std::size_t(filter)];
            ASSERT_EQ(undone.size(), row.size()) << filter;
            idat->FilterRow(filter, undone.data(), previous.data(), offset, int(row.size()));
            EXPECT_EQ(undone, row) << "filter " << filter << ", step " << offset;
        }
    }
    std::vector<std::uint8_t> bad = row;
    try {
        idat->FilterRow(5, bad.data(), previous.data(), 1, int(bad.size()));
        FAIL();
    } catch (const EPNGImageException& e) {
        EXPECT_EQ(e.what(), Framed(pngmsg::PNG_ERROR_INVALID_FILTER_TYPE));
    }
}

TEST(PngImage, ErrorsAndTheirTexts) {
    const std::string header = PngHeaderData(2, 2, 8, 0);
    const std::string rows("\0\1\2\0\3\4", 6);
    const std::string good = MakePng(header, "", rows);
    ASSERT_EQ(LoadError(good), "");

    std::string badCrc = good;
    badCrc[8 + 8 + 3] ^= 1; // a byte of the header's width
    std::string badSignature = good;
    badSignature[1] = 'Q';
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    std::string badFilter = MakePng(header, "", std::string("\0\1\2\5\3\4", 6));

    struct TCase {
        std::string Bytes;
        std::string Message;
    } cases[] = {
        {badSignature, Framed(pngmsg::PNG_ERROR_INVALID_HEADER)},
        {"\x89PN", Framed(pngmsg::PNG_ERROR_INVALID_HEADER)},
        {badCrc, Framed(pngmsg::PNG_ERROR_CHUNK_INVALID_CRC)},
        {good.substr(0, good.size() - 20), Framed(pngmsg::PNG_ERROR_CHUNK_INVALID_CRC)},
        {signature + PngChunkBytes("gAMA", std::string("\0\0\xB1\x8F", 4)) + good.substr(8),
         Framed(pngmsg::PNG_ERROR_IHDR_NOT_FIRST)},
        {signature + PngChunkBytes("IHDR", header) + PngChunkBytes("IEND", ""),
         Framed(pngmsg::PNG_ERROR_NO_IDAT)},
        {MakePng(header, PngChunkBytes("QUUX", "x"), rows), Framed(pngmsg::PNG_ERROR_UNKOWN_CRITICAL_CHUNK)},
        {MakePng(PngHeaderData(2, 2, 8, 3), PngChunkBytes("PLTE", "abcd"), rows),
         Framed(pngmsg::PNG_ERROR_INVALID_PLTE)},
        {MakePng(PngHeaderData(2, 2, 8, 3), "", rows), Framed(pngmsg::PNG_ERROR_NO_PALETTE)},
        {MakePng(PngHeaderData(2, 2, 8, 5), "", rows), Framed(pngmsg::PNG_ERROR_INVALID_COLOR_TYPE)},
        {MakePng(PngHeaderData(2, 2, 8, 0, 2), "", rows), Framed(pngmsg::PNG_ERROR_INVALID_INTERLACE)},
        {badFilter, Framed(pngmsg::PNG_ERROR_INVALID_FILTER_TYPE)},
        {MakePng(PngHeaderData(2, 2, 8, 2), PngChunkBytes("tRNS", std::string("\0\1", 2)),
                 std::string(14, '\0')),
         Framed(pngmsg::PNG_ERROR_CHUNK_INVALID_CRC)},
        {signature + PngChunkBytes("IHDR", header) + PngChunkBytes("IDAT", "\x78\x9C\xFF\xFF") +
             PngChunkBytes("IEND", ""),
         "data error"},
        // A picture beyond the allocation limit is refused with its size and the limit.
        {MakePng(PngHeaderData(60000, 60000, 8, 2), "", ""),
         Framed(
             std::string(pngmsg::PNG_ERROR_TOO_LARGE) +
             " PNG image of 60000 x 60000 pixels takes 10800000000 bytes at 24 bits a pixel, more than the "
             "limit of 67108864 bytes")},
        // A picture without pixels is refused at its header, however many rows or columns it
        // claims: nothing is sized for it, and no row is walked.
        {test::ReadFileBytes(test::FixturePath("html/png/width0-4GB-alloc.png")),
         Framed("The picture has no pixels: 0 x 1000000000.")},
        {test::ReadFileBytes(test::FixturePath("html/png/width0-tall-slow.png")),
         Framed("The picture has no pixels: 0 x 15400963.")},
        {MakePng(PngHeaderData(7, 0, 8, 2), "", ""), Framed("The picture has no pixels: 7 x 0.")},
        {MakePng(PngHeaderData(2, 2, 3, 0), "", rows), Framed("Invalid IHDR data")},
        // Bit depths the colour type does not allow: 32 would make rows four times wider than the
        // bitmap's, 0 a grey palette of one entry.
        {test::ReadFileBytes(test::FixturePath("html/png/bad-depth.png")), Framed("Invalid IHDR data")},
        {MakePng(PngHeaderData(2, 2, 0, 0), PngChunkBytes("gAMA", std::string("\0\0\xB1\x8F", 4)), rows),
         Framed("Invalid IHDR data")},
        {MakePng(PngHeaderData(2, 2, 4, 2), "", rows), Framed("Invalid IHDR data")},
    };
    TAllocationLimitScope limit(std::uint64_t(64) << 20);
    for (const TCase& c : cases)
        EXPECT_EQ(LoadError(c.Bytes), c.Message) << c.Message;

    // The chunk list checks its indexes; a chunk of another list is refused.
    TPNGImage png, other;
    EXPECT_THROW(png.Chunks().GetItem(3), EPNGImageException);
    EXPECT_THROW(png.Chunks().Remove(other.Chunks().GetItem(0)), EPNGImageException);
    EXPECT_THROW(ChunkClasses().GetItem(-1), EPNGImageException);
}

TEST(PngImage, PalettesAndTransparency) {
    // A two-bit palette image of three entries: a four-bit bitmap whose 16 entries repeat 0-3,
    // entry 3 black; each two-bit sample v becomes the pixel 5 v.
    auto pal2 = LoadPng(MakePng(PngHeaderData(4, 1, 2, 3),
                                PngChunkBytes("PLTE", std::string("\xFF\0\0\0\xFF\0\0\0\xFF", 9)),
                                std::string("\0\x1B", 2)));
    ASSERT_EQ(pal2->PixelFormat(), pf4bit);
    ASSERT_EQ(pal2->Palette().size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pal2->Palette()[std::size_t(i)], pal2->Palette()[std::size_t(i % 4)]);
    EXPECT_EQ(pal2->Palette()[3], qRgb(0, 0, 0));
    EXPECT_EQ(pal2->ScanLine(0)[0], 0x05);
    EXPECT_EQ(pal2->ScanLine(0)[1], 0xAF);

    // An RGB image's tRNS chunk gives the transparent colour from the samples' reduced values.
    auto rgb =
        LoadPng(MakePng(PngHeaderData(1, 1, 8, 2),
                        PngChunkBytes("tRNS", std::string("\0\xC8\0\x64\0\x32", 6)), std::string(4, '\0')));
    EXPECT_TRUE(rgb->Transparent());
    EXPECT_EQ(rgb->TransparentColor(), RGB(200, 100, 50));
    // A palette image's tRNS chunk leaves the bitmap alone; a palette beyond 256 entries is cut.
    std::string bigPalette;
    for (int i = 0; i < 300; ++i)
        bigPalette += std::string{char(i), char(i), char(i)};
    auto pal8 = LoadPng(MakePng(PngHeaderData(1, 1, 8, 3),
                                PngChunkBytes("PLTE", bigPalette) + PngChunkBytes("tRNS", "\xFF\0"),
                                std::string("\0\x07", 2)));
    EXPECT_FALSE(pal8->Transparent());
    EXPECT_EQ(pal8->Palette().size(), 256u);
    EXPECT_EQ(pal8->ToImage().pixel(0, 0) & 0xFFFFFF, 0x070707u);
}

TEST(PngImage, ChunksKeptAsRead) {
    // Two IDAT chunks are one data stream; ancillary chunks the unit does not know stay plain.
    const std::string rows("\0\x10\x20\0\x30\x40", 6);
    std::string whole = MakePng(PngHeaderData(2, 2, 8, 0), "", rows);
    const std::size_t idat = whole.find("IDAT") - 4;
    const std::uint32_t length = std::uint32_t(std::uint8_t(whole[idat + 3]));
    const std::string data = whole.substr(idat + 8, length);
    const std::string split = whole.substr(0, idat) + PngChunkBytes("prVt", "private") +
                              PngChunkBytes("tIME", std::string("\x07\xE8\x02\x1D\x0C\x1E\x00", 7)) +
                              PngChunkBytes("IDAT", data.substr(0, 3)) +
                              PngChunkBytes("IDAT", data.substr(3)) + PngChunkBytes("IEND", "");
    auto png = LoadPng(split);
    EXPECT_EQ(png->ToImage().pixel(1, 1) & 0xFF, 0x40u);
    const TChunkList& chunks = png->Chunks();
    ASSERT_EQ(chunks.Count(), 5); // IHDR, prVt, tIME, IDAT, IEND
    const TChunk& unknown = *chunks.GetItem(1);
    EXPECT_EQ(typeid(unknown), typeid(TChunk));
    EXPECT_EQ(chunks.GetItem(3)->GetSize(), int(data.size()));
    const auto* time = dynamic_cast<const TChunkTIME*>(chunks.GetItem(2));
    ASSERT_NE(time, nullptr);
    int year = 0, month = 0, day = 0;
    DecodeDate(time->GetDateTime(), year, month, day);
    EXPECT_EQ(year * 10000 + month * 100 + day, 20240229);

    // A date that does not exist raises the tIME error; nothing waits for a person.
    TChunkTIME bad(nullptr);
    bad.SetBytes(std::string("\x07\xE7\x02\x1D\x0C\x1E\x00", 7));
    EXPECT_THROW(bad.GetDateTime(), EPNGImageException);

    // Compressed texts come back whole, however well they compress.
    TChunkZTXT text(nullptr);
    const std::string long_text(5000, 'q');
    text.SetValue(0, "Comment");
    text.SetValue(1, long_text);
    EXPECT_EQ(text.GetValue(0), "Comment");
    EXPECT_EQ(text.GetValue(1), long_text);
    TChunkTEXT plain(nullptr);
    plain.SetValue(1, "text");
    plain.SetValue(0, "Title");
    EXPECT_EQ(plain.GetValue(0), "Title");
    EXPECT_EQ(plain.GetValue(1), "text");
}

TEST(PngImage, DataThatEndsBeforeItsRowsGivesOnlyTheRowsItHolds) {
    // Rows the data gives whole make the picture; the rows it does not reach are no part of it.
    auto partial = LoadPng(MakePng(PngHeaderData(2, 3, 8, 0), "", std::string("\0\x50\x60", 3)));
    ASSERT_EQ(partial->Height(), 1);
    EXPECT_EQ(partial->Width(), 2);
    EXPECT_EQ(partial->ToImage().pixel(1, 0) & 0xFF, 0x60u);

    // An interlaced picture of 2 x 4 whose data ends in its last pass (rows 1 and 3) before row 3:
    // rows 0 to 2 are whole. Ending in an earlier pass leaves no row whole.
    const std::string passes("\0\x10"       // pass 1: row 0, column 0
                             "\0\x30"       // pass 5: row 2, column 0
                             "\0\x11\0\x31" // pass 6: rows 0 and 2, column 1
                             "\0\x20\x21",  // pass 7: row 1
                             11);
    auto interlaced = LoadPng(MakePng(PngHeaderData(2, 4, 8, 0, 1), "", passes));
    ASSERT_EQ(interlaced->Height(), 3);
    const QImage rows = interlaced->ToImage();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(rows.pixel(x, y) & 0xFF, 0x10u * unsigned(y + 1) + unsigned(x)) << x << "," << y;

    // Data that cannot fill the rows its header claims is refused before anything is sized for
    // them (a few bytes once made a page of millions of empty rows, seconds of work each); so is
    // data that ends before its first row is whole.
    TAllocationLimitScope limit(std::uint64_t(64) << 20);
    const struct TCase {
        std::string Bytes;
        const char* Size;
    } refused[] = {
        {MakePng(PngHeaderData(5, 1507331, 8, 2), "", ""), "5 x 1507331"},
        {MakePng(PngHeaderData(1048589, 11, 8, 2), "", ""), "1048589 x 11"},
        {MakePng(PngHeaderData(2000, 2000, 16, 6, 1), "", std::string(4000, '\0')), "2000 x 2000"},
        {MakePng(PngHeaderData(2, 4, 8, 0, 1), "", passes.substr(0, 6)), "2 x 4"},
        {MakePng(PngHeaderData(4, 3, 8, 2), "", std::string(5, '\0')), "4 x 3"},
    };
    for (const TCase& c : refused) {
        const std::string error = LoadError(c.Bytes);
        EXPECT_NE(error.find(std::string("PNG image of ") + c.Size + " pixels cannot come from "),
                  std::string::npos)
            << error;
    }
}

TEST(PngImage, GammaTables) {
    TChunkGAMA gamma(nullptr);
    gamma.SetValue(45455); // 1/2.2: about no correction
    for (int i : {0, 64, 128, 255})
        EXPECT_NEAR(gamma.DecodeTable()[std::size_t(i)], i, 1);
    gamma.SetValue(100000);
    EXPECT_EQ(gamma.DecodeTable()[128], 186); // (128/255)^(1/2.2) x 255
    gamma.SetValue(0);                        // no division by zero: shown as it is
    EXPECT_EQ(gamma.DecodeTable()[77], 77);
}

TEST(PngImage, SavesWhatItReads) {
    for (const char* name : {"html/png/p4.png", "html/png/rgb8.png", "html/png/g8.png"}) {
        auto png = LoadPng(test::ReadFileBytes(test::FixturePath(name)));
        const QImage before = png->ToImage();
        png->Chunks().Add<TChunkTEXT>()->SetValue(1, "not written");
        TStringStream out;
        png->SaveToStream(out);
        const std::string saved = out.DataString();
        EXPECT_EQ(saved.find("tEXt"), std::string::npos) << name;
        auto again = LoadPng(saved);
        EXPECT_EQ(again->ToImage().convertToFormat(QImage::Format_RGB32),
                  before.convertToFormat(QImage::Format_RGB32))
            << name;
        EXPECT_NO_THROW(test::LibpngReference(saved)) << name;
    }
    // With only the None filter every row starts with filter byte 0.
    auto png = LoadPng(test::ReadFileBytes(test::FixturePath("html/png/rgb8.png")));
    png->SetFilter(0);
    EXPECT_EQ(png->Filter(), EncodeFilterBit(efNone));
    TStringStream out;
    png->SaveToStream(out);
    const std::string saved = out.DataString();
    const std::size_t idat = saved.find("IDAT");
    const std::uint32_t length = std::uint32_t(std::uint8_t(saved[idat - 4])) << 24 |
                                 std::uint32_t(std::uint8_t(saved[idat - 3])) << 16 |
                                 std::uint32_t(std::uint8_t(saved[idat - 2])) << 8 |
                                 std::uint8_t(saved[idat - 1]);
    const std::string raw = ZDecompressStr(saved.substr(idat + 4, length));
    ASSERT_EQ(raw.size(), std::size_t(11 * (1 + 13 * 3)));
    for (int y = 0; y < 11; ++y)
        EXPECT_EQ(raw[std::size_t(y * 40)], '\0');
}

} // namespace
} // namespace kx
