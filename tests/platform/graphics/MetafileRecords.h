// Hand-made metafiles for the player's tests: record streams of Windows metafiles (16-bit words)
// and enhanced metafiles (a header of a reference device of 100 pixels per inch whose frame is one
// inch square), and playing them onto a white image; an icon drawn as a mask and a picture over it.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/MetafilePlayer.h"
#include "support/BmpFiles.h"

#include <QImage>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

// A Windows metafile: records of 16-bit words, written in the order they are stored.
class TWmf {
public:
    TWmf& Rec(std::uint16_t function, std::vector<int> words) {
        Put32(std::uint32_t(3 + words.size()));
        Put16(function);
        for (int w : words)
            Put16(w);
        return *this;
    }
    // A record whose parameters are bytes (a DIB among them), padded to whole words.
    TWmf& RecBytes(std::uint16_t function, std::string params) {
        if (params.size() % 2)
            params.push_back('\0');
        Put32(std::uint32_t(3 + params.size() / 2));
        Put16(function);
        FRecords += params;
        return *this;
    }
    TWmf& Raw(const std::string& bytes) {
        FRecords += bytes;
        return *this;
    }
    // A black brush and no pen selected, so that rectangles fill exactly their area.
    TWmf& BlackFill() {
        Rec(0x02FC, {0, 0, 0, 0});    // solid black brush: object 0
        Rec(0x02FA, {5, 0, 0, 0, 0}); // null pen: object 1
        Rec(0x012D, {0}).Rec(0x012D, {1});
        return *this;
    }
    TWmf& Rectangle(int l, int t, int r, int b) { return Rec(0x041B, {b, r, t, l}); }
    TWmf& Font(int height, int charset, const std::string& face, int escapement = 0) {
        std::vector<int> w = {height, 0, escapement, escapement, 400, 0, charset << 8, 0, 0};
        std::string f = face;
        f.resize(32, '\0');
        for (std::size_t i = 0; i < f.size(); i += 2)
            w.push_back(std::uint8_t(f[i]) | std::uint8_t(f[i + 1]) << 8);
        return Rec(0x02FB, w);
    }
    TWmf& TextOut(int x, int y, const std::string& text) {
        std::vector<int> w = {int(text.size())};
        std::string t = text;
        if (t.size() % 2)
            t.push_back('\0');
        for (std::size_t i = 0; i < t.size(); i += 2)
            w.push_back(std::uint8_t(t[i]) | std::uint8_t(t[i + 1]) << 8);
        w.push_back(y);
        w.push_back(x);
        return Rec(0x0521, w);
    }
    std::string Records(bool withEof = true) const {
        std::string header;
        auto put16 = [&](int v) { header += char(v & 0xFF), header += char((v >> 8) & 0xFF); };
        const std::size_t words = (18 + FRecords.size() + (withEof ? 6 : 0)) / 2;
        for (int v : {1, 9, 0x300, int(words & 0xFFFF), int(words >> 16), 8, 0, 0, 0})
            put16(v);
        return header + FRecords + (withEof ? std::string("\3\0\0\0\0\0", 6) : std::string());
    }

private:
    void Put16(int v) {
        FRecords += char(v & 0xFF);
        FRecords += char((v >> 8) & 0xFF);
    }
    void Put32(std::uint32_t v) {
        Put16(int(v & 0xFFFF));
        Put16(int(v >> 16));
    }
    std::string FRecords;
};

// An enhanced metafile: the header describes a reference device of 100 pixels per inch, and
// the frame is one inch square.
class TEmf {
public:
    TEmf& Rec(std::uint32_t type, std::vector<std::int32_t> values) {
        Put(type);
        Put(std::uint32_t(8 + values.size() * 4));
        for (auto v : values)
            Put(std::uint32_t(v));
        ++FCount;
        return *this;
    }
    // A record whose body (after its type and size) is bytes, padded to whole double words.
    TEmf& RecBytes(std::uint32_t type, std::string body) {
        body.resize((body.size() + 3) / 4 * 4, '\0');
        Put(type);
        Put(std::uint32_t(8 + body.size()));
        FRecords += body;
        ++FCount;
        return *this;
    }
    TEmf& Raw(const std::string& bytes) {
        FRecords += bytes;
        return *this;
    }
    TEmf& BlackFill() {
        Rec(39, {1, 0, 0, 0}); // solid black brush in slot 1
        Rec(37, {1});
        Rec(37, {int(0x80000008)}); // the stock null pen
        return *this;
    }
    TEmf& Rectangle(int l, int t, int r, int b) { return Rec(43, {l, t, r, b}); }
    TEmf& Transform(int type, double m11, double m12, double m21, double m22, double dx, double dy,
                    int mode = -1) {
        std::vector<std::int32_t> v;
        for (double d : {m11, m12, m21, m22, dx, dy}) {
            const float f = float(d);
            std::int32_t bits;
            std::memcpy(&bits, &f, 4);
            v.push_back(bits);
        }
        if (mode >= 0)
            v.push_back(mode);
        return Rec(std::uint32_t(type), v);
    }
    std::string File() const {
        TEmf header;
        header.Rec(1, {0, 0,          99, 99, 0, 0, 2540, 2540, 0x464D4520, 0x10000,
                       0, FCount + 2, 4,  0,  0, 0, 1000, 1000, 254,        254});
        std::string out = header.FRecords + FRecords;
        TEmf eof;
        eof.Rec(14, {0, 0x10, 20});
        out += eof.FRecords;
        const std::uint32_t size = std::uint32_t(out.size());
        std::memcpy(out.data() + 48, &size, 4);
        return out;
    }

private:
    void Put(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            FRecords += char((v >> (8 * i)) & 0xFF);
    }
    std::string FRecords;
    std::int32_t FCount = 0;
};

struct TPlayed {
    QImage Image;
    bool Complete = false;
};

inline TPlayed PlayInto(const std::function<bool(TCanvas&, const TRect&)>& play, QSize size = {100, 100}) {
    TPlayed out;
    out.Image = QImage(size, QImage::Format_RGB32);
    out.Image.fill(Qt::white);
    TCanvas canvas(&out.Image, 96, 96);
    out.Complete = play(canvas, Rect(0, 0, size.width(), size.height()));
    canvas.Release();
    return out;
}

inline TPlayed PlayWmfRecords(const std::string& records, const TRect& frame = Rect(0, 0, 100, 100),
                              int inch = 100) {
    return PlayInto([&](TCanvas& c, const TRect& dest) { return PlayWmf(c, dest, records, frame, inch); });
}

inline TPlayed PlayEmfFile(const std::string& file) {
    return PlayInto([&](TCanvas& c, const TRect& dest) { return PlayEmf(c, dest, file); });
}

// Little-endian bytes of a value.
inline std::string LittleEndian(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
}

// The body (after type and size) of an EMF blit record that carries a DIB (EMR_BITBLT; with the
// source's size, EMR_STRETCHBLT and EMR_ALPHABLEND): the destination (x, y, cx, cy), the raster
// operation or blend, an identity transform, the DIB's offsets and sizes, then the DIB's info block
// and pixels.
inline std::string EmfBlitBody(int x, int y, int cx, int cy, std::uint32_t rop, const std::string& info,
                               const std::string& bits, std::optional<QSize> source = std::nullopt) {
    const std::uint32_t fixed = source ? 108 : 100;
    std::string body;
    for (std::int64_t v : {0, 0, 99, 99, x, y, cx, cy})
        body += LittleEndian(std::uint32_t(v), 4);
    body += LittleEndian(rop, 4) + LittleEndian(0, 4) + LittleEndian(0, 4);
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        body += LittleEndian(v, 4);
    }
    for (std::size_t v : {std::size_t(0xFFFFFF), std::size_t(0), std::size_t(fixed), info.size(),
                          fixed + info.size(), bits.size()})
        body += LittleEndian(std::uint32_t(v), 4);
    if (source)
        body += LittleEndian(std::uint32_t(source->width()), 4) +
                LittleEndian(std::uint32_t(source->height()), 4);
    return body + info + bits;
}

// An EMF whose one record is a blend with per-pixel alpha (EMR_ALPHABLEND with AC_SRC_ALPHA) of a
// DIB of side x side pixels of 1 bit with a core header, over the whole frame: four by four squares,
// dark red (32, 0, 0) where column and row add up to an even number, else black. Its colour table's
// bytes are those of a 32-bit uncompressed picture where a 40-byte header has its bit count and
// compression, as a DIB read at the wrong offsets takes them.
inline std::string AlphaBlendCoreBoardEmf(int side) {
    std::string info = LittleEndian(12, 4) + LittleEndian(std::uint32_t(side), 2) +
                       LittleEndian(std::uint32_t(side), 2) + LittleEndian(1, 2) + LittleEndian(1, 2);
    info += std::string("\0\0\x20", 3) + std::string(3, '\0') + std::string(2, '\0'); // two entries, padding
    const std::size_t stride = std::size_t(side + 31) / 32 * 4, square = std::size_t(side) / 4;
    std::string bits(stride * std::size_t(side), '\0');
    for (int row = 0; row < side; ++row) { // bottom-up
        const std::size_t y = std::size_t(side - 1 - row);
        for (std::size_t x = 0; x < std::size_t(side); ++x)
            if ((x / square + y / square) % 2)
                bits[std::size_t(row) * stride + x / 8] |= char(0x80 >> (x % 8));
    }
    TEmf m;
    m.RecBytes(114, EmfBlitBody(0, 0, 100, 100, 0x01FF0000, info, bits, QSize(side, side)));
    return m.File();
}

// ---- an icon: a mask drawn with "and", then the picture with "xor" or "or" ----

// A 16 x 16 page icon: the mask black on the page (columns 3 to 12, rows 1 to 14), white round it;
// the picture white inside the page (columns 4 to 11, rows 2 to 13), black elsewhere. A screen shows
// a white page with a black outline, what lies beneath round it.
inline bool MaskBlack(int x, int y) {
    return x >= 3 && x <= 12 && y >= 1 && y <= 14;
}
inline bool PictureWhite(int x, int y) {
    return x >= 4 && x <= 11 && y >= 2 && y <= 13;
}

// The info block and the pixels of a DIB of the mask (1 bit) or the picture (24 bits).
inline std::pair<std::string, std::string> IconDib(bool mask) {
    QImage image(16, 16, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, mask ? !MaskBlack(x, y) : PictureWhite(x, y));
    const std::string bmp =
        test::MakeBmp(image, mask ? test::TBmpKind{"mask", 1, 0} : test::TBmpKind{"picture", 24, 0});
    const std::size_t offBits = std::uint8_t(bmp[10]) | std::size_t(std::uint8_t(bmp[11])) << 8;
    return {bmp.substr(14, offBits - 14), bmp.substr(offBits)};
}

inline constexpr std::uint32_t SrcAnd = 0x008800C6, SrcInvert = 0x00660046, SrcPaint = 0x00EE0086;

// A Windows metafile of 16 x 16 units drawing the mask at maskX (none when maskX < 0) and then the
// picture at 0 with a raster operation, both 16 x 16, by META_DIBSTRETCHBLT records.
inline std::string IconWmf(int maskX, std::uint32_t rop) {
    test::TWmf m;
    m.Rec(0x020B, {0, 0}).Rec(0x020C, {16, 16}); // the window: origin and extent
    auto blit = [&m](int x, std::uint32_t op, bool mask) {
        const auto [info, bits] = IconDib(mask);
        std::string params = LittleEndian(op, 4);
        for (int v : {16, 16, 0, 0, 16, 16, 0, x})
            params += LittleEndian(std::uint32_t(v), 2);
        m.RecBytes(0x0B41, params + info + bits);
    };
    if (maskX >= 0)
        blit(maskX, SrcAnd, true);
    blit(0, rop, false);
    return m.Records();
}

// The same pair as an enhanced metafile (EMR_STRETCHBLT records over its whole frame).
inline std::string IconEmf() {
    test::TEmf m;
    for (const bool mask : {true, false}) {
        const auto [info, bits] = IconDib(mask);
        m.RecBytes(77,
                   test::EmfBlitBody(0, 0, 100, 100, mask ? SrcAnd : SrcInvert, info, bits, QSize(16, 16)));
    }
    return m.File();
}

} // namespace kx::test
