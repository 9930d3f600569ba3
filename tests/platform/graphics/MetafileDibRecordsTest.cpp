// The DIBs that metafile records carry, drawn by both players: every record kind that draws or
// fills with a DIB, with core, OS/2 2.x, Windows, V4 and V5 headers, 1 to 32 bits, masks, colour
// tables of every length; DIBs whose blocks are too small for what their headers claim, which
// draw nothing; and blends with per-pixel alpha of DIBs that have none (a core header read at the
// offsets of a longer one once read far past its record).
#include "MetafileRecords.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Metafile.h"
#include "support/BmpFiles.h"
#include "support/TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kx {
namespace {

using test::PlayEmfFile;
using test::PlayInto;
using test::PlayWmfRecords;
using test::TBmpKind;
using test::TEmf;
using test::TPlayed;
using test::TWmf;

using test::LittleEndian;
std::string Words(std::initializer_list<int> words) {
    std::string s;
    for (int w : words)
        s += LittleEndian(std::uint32_t(w), 2);
    return s;
}
std::string Longs(std::initializer_list<std::int64_t> values) {
    std::string s;
    for (std::int64_t v : values)
        s += LittleEndian(std::uint32_t(v), 4);
    return s;
}

// The picture every DIB holds: 4 x 2 pixels, the top row in the table's order, the bottom row the
// other way round; of 1 bit, red and blue alternating.
QImage Picture(int bitCount) {
    QImage image(4, 2, QImage::Format_Indexed8);
    if (bitCount == 1)
        image.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    else
        image.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)});
    for (int x = 0; x < 4; ++x) {
        image.setPixel(x, 0, uint(bitCount == 1 ? x % 2 : x));
        image.setPixel(x, 1, uint(bitCount == 1 ? (x + 1) % 2 : 3 - x));
    }
    return image;
}

// A DIB as a record holds it: the info block (header, masks, colour table) and the pixels.
struct TDib {
    std::string Info, Bits;
    std::string Packed() const { return Info + Bits; }
};

TDib DibOf(const TBmpKind& kind) {
    const std::string bmp = test::MakeBmp(Picture(kind.BitCount), kind);
    const std::size_t offBits = std::uint8_t(bmp[10]) | std::size_t(std::uint8_t(bmp[11])) << 8;
    return {bmp.substr(14, offBits - 14), bmp.substr(offBits)};
}

// ---- the records ----

// Where a record draws the picture: its top-left corner and the size of one of its pixels there.
struct TPlacement {
    int X, Y, Cell;
};
constexpr TPlacement Scaled{10, 10, 10}; // 40 x 20 at (10, 10)
constexpr TPlacement AsIs{10, 10, 1};    // unscaled at (10, 10)
constexpr TPlacement Tiled{4, 2, 1};     // a brush's pattern tiled from the origin: its second tile

struct TRecordKind {
    const char* Name;
    bool Emf;
    TPlacement At;
    // The metafile drawing the DIB with that record.
    std::function<std::string(const TDib&)> Make;
    bool Alpha = false;      // a blend with per-pixel alpha
    bool Monochrome = false; // a monochrome brush, whose colours are not the DIB's to give
    QRgb Refused = 0xFFFFFF; // what the picture's place shows when the DIB is refused
};

std::string Wmf(const std::function<void(TWmf&)>& records) {
    TWmf m;
    records(m);
    return m.Records();
}
std::string Emf(const std::function<void(TEmf&)>& records) {
    TEmf m;
    records(m);
    return m.File();
}

// An EMF blit record's body drawing the DIB at (10, 10): 40 x 20 when it stretches, else as it is.
std::string EmfBlit(const TDib& d, std::uint32_t rop, bool stretch) {
    return stretch ? test::EmfBlitBody(10, 10, 40, 20, rop, d.Info, d.Bits, QSize(4, 2))
                   : test::EmfBlitBody(10, 10, 4, 2, rop, d.Info, d.Bits);
}

std::string EmfBrush(std::uint32_t type, const TDib& d) {
    const std::int64_t info = std::int64_t(d.Info.size());
    return Emf([&](TEmf& m) {
        m.RecBytes(type, Longs({1, DIB_RGB_COLORS, 32, info, 32 + info, std::int64_t(d.Bits.size())}) +
                             d.Info + d.Bits);
        m.Rec(37, {1}).Rec(37, {int(0x80000008)}); // the brush and the stock null pen
        m.Rectangle(0, 0, 40, 20);
    });
}

const std::vector<TRecordKind>& RecordKinds() {
    static const std::vector<TRecordKind> kinds = {
        {"META_STRETCHDIB", false, Scaled,
         [](const TDib& d) {
             return Wmf([&](TWmf& m) {
                 m.RecBytes(0x0F43,
                            Words({0x0020, 0x00CC, DIB_RGB_COLORS, 2, 4, 0, 0, 20, 40, 10, 10}) + d.Packed());
             });
         }},
        {"META_DIBSTRETCHBLT", false, Scaled,
         [](const TDib& d) {
             return Wmf([&](TWmf& m) {
                 m.RecBytes(0x0B41, Words({0x0020, 0x00CC, 2, 4, 0, 0, 20, 40, 10, 10}) + d.Packed());
             });
         }},
        {"META_DIBBITBLT", false, AsIs,
         [](const TDib& d) {
             return Wmf([&](TWmf& m) {
                 m.RecBytes(0x0940, Words({0x0020, 0x00CC, 0, 0, 2, 4, 10, 10}) + d.Packed());
             });
         }},
        {"META_SETDIBTODEV", false, AsIs,
         [](const TDib& d) {
             return Wmf([&](TWmf& m) {
                 m.RecBytes(0x0D33, Words({DIB_RGB_COLORS, 2, 0, 0, 0, 2, 4, 10, 10}) + d.Packed());
             });
         }},
        {"META_DIBCREATEPATTERNBRUSH", false, Tiled,
         [](const TDib& d) {
             return Wmf([&](TWmf& m) {
                 m.Rec(0x02FA, {5, 0, 0, 0, 0}).Rec(0x012D, {0}); // a null pen: object 0
                 m.RecBytes(0x0142, Words({5, DIB_RGB_COLORS}) + d.Packed()).Rec(0x012D, {1});
                 m.Rectangle(0, 0, 40, 20);
             });
         },
         false, false, 0x808080},
        {"EMR_STRETCHDIBITS", true, Scaled,
         [](const TDib& d) {
             const std::int64_t info = std::int64_t(d.Info.size());
             return Emf([&](TEmf& m) {
                 m.RecBytes(81, Longs({0, 0, 99, 99, 10, 10, 0, 0, 4, 2, 80, info, 80 + info,
                                       std::int64_t(d.Bits.size()), DIB_RGB_COLORS, SRCCOPY, 40, 20}) +
                                    d.Info + d.Bits);
             });
         }},
        {"EMR_SETDIBITSTODEVICE", true, AsIs,
         [](const TDib& d) {
             const std::int64_t info = std::int64_t(d.Info.size());
             return Emf([&](TEmf& m) {
                 m.RecBytes(80, Longs({0, 0, 99, 99, 10, 10, 0, 0, 4, 2, 76, info, 76 + info,
                                       std::int64_t(d.Bits.size()), DIB_RGB_COLORS, 0, 2}) +
                                    d.Info + d.Bits);
             });
         }},
        {"EMR_BITBLT", true, AsIs,
         [](const TDib& d) { return Emf([&](TEmf& m) { m.RecBytes(76, EmfBlit(d, SRCCOPY, false)); }); }},
        {"EMR_STRETCHBLT", true, Scaled,
         [](const TDib& d) { return Emf([&](TEmf& m) { m.RecBytes(77, EmfBlit(d, SRCCOPY, true)); }); }},
        {"EMR_ALPHABLEND, constant alpha", true, Scaled,
         [](const TDib& d) { return Emf([&](TEmf& m) { m.RecBytes(114, EmfBlit(d, 0x00FF0000, true)); }); }},
        {"EMR_ALPHABLEND, per-pixel alpha", true, Scaled,
         [](const TDib& d) { return Emf([&](TEmf& m) { m.RecBytes(114, EmfBlit(d, 0x01FF0000, true)); }); },
         true},
        {"EMR_CREATEDIBPATTERNBRUSHPT", true, Tiled, [](const TDib& d) { return EmfBrush(94, d); }, false,
         false, 0x808080},
        {"EMR_CREATEMONOBRUSH", true, Tiled, [](const TDib& d) { return EmfBrush(93, d); }, false, true,
         0x808080},
    };
    return kinds;
}

TPlayed Play(const TRecordKind& record, const TDib& dib) {
    const std::string file = record.Make(dib);
    return record.Emf ? PlayEmfFile(file) : PlayWmfRecords(file);
}

// The colour at the middle of each of the picture's pixels where the record put them, top row first.
std::vector<QRgb> Drawn(const QImage& image, const TPlacement& at) {
    std::vector<QRgb> out;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            out.push_back(image.pixel(at.X + x * at.Cell + at.Cell / 2, at.Y + y * at.Cell + at.Cell / 2) &
                          0xFFFFFF);
    return out;
}

std::vector<QRgb> Expected(int bitCount) {
    const QImage picture = Picture(bitCount);
    std::vector<QRgb> out;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            out.push_back(picture.pixel(x, y) & 0xFFFFFF);
    return out;
}

std::string Hex(const std::vector<QRgb>& colors) {
    std::string s;
    char buf[8];
    for (QRgb c : colors) {
        std::snprintf(buf, sizeof buf, "%06X ", c);
        s += buf;
    }
    return s;
}

constexpr std::uint32_t Masks565[3] = {0xF800, 0x07E0, 0x001F};

// Every record draws the DIB's own pixels, whatever its header, bit count, masks and colour table; a
// blend with per-pixel alpha takes the alpha that 32-bit pixels hold.
TEST(MetafileDibRecords, EveryRecordDrawsEveryKindOfDibAsItsPixels) {
    const struct {
        TBmpKind Kind;
        bool Transparent = false; // its pixels' alpha is 0: a blend with per-pixel alpha leaves the page
    } dibs[] = {
        {{"core header, 1 bit", 1, 0, {}, false, 12}},
        {{"core header, 4 bits", 4, 0, {}, false, 12}},
        {{"core header, 8 bits", 8, 0, {}, false, 12}},
        {{"core header, 24 bits", 24, 0, {}, false, 12}},
        {{"OS/2 2.x header of 16 bytes, 1 bit", 1, 0, {}, false, 16}},
        {{"OS/2 2.x header of 16 bytes, 8 bits", 8, 0, {}, false, 16}},
        {{"OS/2 2.x header of 16 bytes, 24 bits", 24, 0, {}, false, 16}},
        {{"1 bit", 1, 0}},
        {{"4 bits, 4 colours used", 4, 0}},
        {{"8 bits, all 256 colours", 8, 0, {}, false, 40, 0}},
        {{"8 bits, 300 colours used: the first 256 are the colours", 8, 0, {}, false, 40, 300}},
        {{"16 bits 5-5-5", 16, 0}},
        {{"16 bits, 5-6-5 masks", 16, 3, {Masks565[0], Masks565[1], Masks565[2]}}},
        {{"16 bits 5-5-5 with a colour table of 2", 16, 0, {}, false, 40, 2}},
        {{"24 bits with a colour table of 2", 24, 0, {}, false, 40, 2}},
        {{"24 bits, biClrUsed 305,402,420: a damaged count", 24, 0, {}, false, 40, 305402420, 0}},
        {{"8 bits, biClrUsed 305,402,420: a damaged count", 8, 0, {}, false, 40, 305402420, 256}},
        {{"8 bits, biClrUsed 305,402,420 before 252 entries", 8, 0, {}, false, 40, 305402420, 252}},
        {{"1 bit, biClrUsed 3: a damaged count", 1, 0, {}, false, 40, 3, 2}},
        {{"4 bits, biClrUsed 20: a damaged count", 4, 0, {}, false, 40, 20, 16}},
        {{"8 bits, biClrUsed 1,000: a damaged count", 8, 0, {}, false, 40, 1000, 256}},
        // A damaged count before a short table: the header's image size says where the pixels start.
        {{"runs of 8 bits, biClrUsed 1,000 before 4 entries", 8, 1, {}, false, 40, 1000, 4}},
        {{"runs of 4 bits, biClrUsed 20 before 4 entries", 4, 2, {}, false, 40, 20, 4}},
        {{"8 bits, biClrUsed 1,000 before 4 entries, padded pixels", 8, 0, {}, false, 40, 1000, 4, false, 4}},
        {{"24 bits, top-down", 24, 0, {}, true}},
        {{"32 bits with an opaque alpha byte", 32, 0, {}, false, 40, -1, -1, true}},
        {{"32 bits whose alpha is 0", 32, 0}, true},
        {{"32 bits, masks in the high bytes", 32, 3, {0xFF000000, 0xFF0000, 0xFF00}}},
        {{"32 bits with a colour table of 3", 32, 0, {}, false, 40, 3, -1, true}},
        {{"V4 header, 16 bits, 5-6-5 masks inside",
          16,
          3,
          {Masks565[0], Masks565[1], Masks565[2]},
          false,
          108}},
        {{"V4 header, 4 bits", 4, 0, {}, false, 108}},
        {{"V5 header, 8 bits", 8, 0, {}, false, 124}},
        {{"V5 header, 24 bits with a colour table of 3", 24, 0, {}, false, 124, 3}},
        {{"V5 header, 32 bits, 8-8-8 masks and opaque alpha",
          32,
          3,
          {0xFF0000, 0xFF00, 0xFF},
          false,
          124,
          -1,
          -1,
          true}},
    };
    for (const TRecordKind& record : RecordKinds()) {
        for (const auto& d : dibs) {
            if (record.Monochrome)
                continue;
            SCOPED_TRACE(std::string(record.Name) + ", " + d.Kind.Name);
            const TPlayed played = Play(record, DibOf(d.Kind));
            EXPECT_TRUE(played.Complete);
            EXPECT_EQ(Hex(Drawn(played.Image, record.At)),
                      Hex(record.Alpha && d.Transparent ? std::vector<QRgb>(8, 0xFFFFFF)
                                                        : Expected(d.Kind.BitCount)));
        }
    }
}

// DIBs whose blocks are too small for what their headers claim draw nothing (a brush falls back to
// grey), in whichever record they come; nothing reads past the record.
TEST(MetafileDibRecords, DibsTooSmallForTheirHeadersDrawNothing) {
    auto with = [](TDib d, std::size_t at, std::uint32_t value) {
        d.Info.replace(at, 4, LittleEndian(value, 4));
        return d;
    };
    const TDib pal8 = DibOf({"8 bits", 8, 0, {}, false, 40, 16});
    const TDib rgb24 = DibOf({"24 bits, table of 2", 24, 0, {}, false, 40, 2});
    const TDib core1 = DibOf({"core, 1 bit", 1, 0, {}, false, 12});
    const TDib v5 = DibOf({"V5, 32 bits", 32, 3, {0xFF0000, 0xFF00, 0xFF}, false, 124, -1, -1, true});
    const struct {
        const char* Name;
        TDib Dib;
    } cases[] = {
        {"a colour table of 256 entries in a block holding 16", with(pal8, 32, 256)},
        {"a 40-byte header in a block of 24 bytes", {pal8.Info.substr(0, 24), pal8.Bits}},
        {"a V5 header cut to 100 bytes", {v5.Info.substr(0, 100), v5.Bits}},
        {"a core header's table cut short", {core1.Info.substr(0, 15), core1.Bits}},
        {"pixels four bytes short", {rgb24.Info, rgb24.Bits.substr(0, rgb24.Bits.size() - 4)}},
        {"32-bit pixels one row short", {v5.Info, v5.Bits.substr(16)}},
        {"no pixels", {pal8.Info, ""}},
        {"2 bits per pixel", with(pal8, 12, 0x00020001)},
        {"a header of 20000 x 20000 pixels", with(with(rgb24, 4, 20000), 8, 20000)},
    };
    // A core header names no table length: where a record gives the header's block on its own (EMF),
    // a table cut short is damaged; where the pixels follow in one block (WMF), the table holds the
    // entries before them, and the colours it lacks are black.
    const TDib coreShort = {core1.Info.substr(0, 15), core1.Bits};
    TDib coreBlack = core1;
    coreBlack.Info.replace(15, 3, std::string(3, '\0'));
    for (const TRecordKind& record : RecordKinds()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(record.Name) + ", " + c.Name);
            const TPlayed played = Play(record, c.Dib);
            if (!record.Emf && c.Dib.Info == coreShort.Info)
                EXPECT_EQ(Hex(Drawn(played.Image, record.At)),
                          Hex(Drawn(Play(record, coreBlack).Image, record.At)));
            else
                EXPECT_EQ(Hex(Drawn(played.Image, record.At)), Hex(std::vector<QRgb>(8, record.Refused)));
        }
    }
}

// The files of a blend with per-pixel alpha whose DIB has a core header (8 x 2, 16 x 16 and 1024 x
// 1024 pixels; the largest ended the server) and one of 4,096 x 4,096 pixels of 1 bit, read once as
// 64 MB from its 2 MB: each plays to its end and draws its picture, opaque.
TEST(MetafileDibRecords, BlendsOfCoreHeaderDibsDrawTheirPixels) {
    for (const char* name : {"alphablend-coreheader-8x2.emf", "alphablend-coreheader-16x16.emf",
                             "alphablend-coreheader-1024.emf"}) {
        SCOPED_TRACE(name);
        TMetafile metafile;
        metafile.LoadFromFile(test::FixturePath(std::string("metafile/") + name));
        const TPlayed played =
            PlayInto([&](TCanvas& c, const TRect& dest) { return metafile.Play(c, dest); });
        EXPECT_TRUE(played.Complete);
        int ink = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ink += qGray(played.Image.pixel(x, y)) < 128;
        EXPECT_GT(ink, 0);
    }
    const TPlayed board = PlayEmfFile(test::AlphaBlendCoreBoardEmf(4096));
    EXPECT_TRUE(board.Complete);
    // Four by four squares of 25 pixels, dark red where column and row add up to an even number.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(board.Image.pixel(x * 25 + 12, y * 25 + 12) & 0xFFFFFF, (x + y) % 2 ? 0u : 0x200000u)
                << x << ", " << y;
}

} // namespace
} // namespace kx
