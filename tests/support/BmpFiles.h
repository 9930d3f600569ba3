// BMP files of every kind a reader meets, written from a picture for the tests of the readers:
// indexes as they stand or coded as runs of 4 and 8 bits, 16 bits as 5-5-5 or with masks, 32 bits
// with masks; bottom-up or top-down; masks after a 40-byte header or inside a longer one; OS/2
// core and 2.x headers; colour tables of any length before the pixels, whatever the bit count.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::test {

struct TBmpKind {
    const char* Name;
    int BitCount;
    std::uint32_t Compression; // 0 none, 1 runs of 8 bits, 2 runs of 4 bits, 3 bit fields
    std::uint32_t Masks[3] = {};
    bool TopDown = false;
    // 12: the OS/2 core header (16-bit sizes, three-byte colours); 16: the shortest OS/2 2.x header
    // (no field after the bit count); 40; 108 and 124: the masks inside the header.
    std::uint32_t HeaderSize = 40;
    // The header's biClrUsed; -1: the picture's colour count for indexed kinds, else 0.
    std::int64_t ColorsUsed = -1;
    // The colour entries written before the pixels; -1: as many as the header counts (biClrUsed, or
    // 2^bits where it is 0 or absent). Entries past the picture's colours are olive.
    std::int64_t TableEntries = -1;
    // 32 bits: the bits no mask takes are set (an alpha of 255 where the masks are 8-8-8).
    bool SpareBitsSet = false;
    // Bytes of padding after the pixels, which the header's image size (biSizeImage) counts, as
    // writers that pad their pixel data to a whole number of words or more give it.
    std::size_t Padding = 0;
};

// The four kinds a page shows in the printing tests.
inline const TBmpKind BmpRle8{"runs of 8 bits", 8, 1};
inline const TBmpKind BmpRle4{"runs of 4 bits", 4, 2};
inline const TBmpKind Bmp555{"16 bits 5-5-5", 16, 0};
inline const TBmpKind Bmp565{"16 bits with 5-6-5 masks", 16, 3, {0xF800, 0x07E0, 0x001F}};

namespace bmpdetail {

inline void Put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A channel of 0..255 as the value of a mask.
inline std::uint32_t Pack(int channel, std::uint32_t mask) {
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const std::uint64_t max = mask >> shift;
    return std::uint32_t((std::uint64_t(channel) * max + 127) / 255) << shift;
}

// One row of indexes as runs: repeats as coded runs, the rest as literal runs of three or more
// (shorter ones as runs of one), the row ended by an end-of-row escape.
inline void RunRow(std::string& out, const std::vector<int>& row, bool four) {
    const std::size_t n = row.size();
    std::size_t x = 0;
    while (x < n) {
        std::size_t same = 1;
        while (x + same < n && same < 255 && row[x + same] == row[x])
            ++same;
        if (same >= 2 || n - x < 3) {
            out.push_back(char(same));
            out.push_back(char(four ? (row[x] << 4 | row[x]) : row[x]));
            x += same;
            continue;
        }
        // A literal run up to the next repeat.
        std::size_t len = 1;
        while (x + len < n && len < 254 && !(x + len + 1 < n && row[x + len] == row[x + len + 1]))
            ++len;
        if (len < 3) {
            out.push_back(1);
            out.push_back(char(four ? (row[x] << 4 | row[x]) : row[x]));
            ++x;
            continue;
        }
        out.push_back(0);
        out.push_back(char(len));
        std::string bytes;
        for (std::size_t i = 0; i < len; ++i) {
            if (!four)
                bytes.push_back(char(row[x + i]));
            else if (i % 2 == 0)
                bytes.push_back(char(row[x + i] << 4));
            else
                bytes.back() = char(bytes.back() | row[x + i]);
        }
        if (bytes.size() % 2)
            bytes.push_back(0);
        out += bytes;
        x += len;
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace bmpdetail

// The BMP file of a picture in that kind. Indexed kinds take the picture's own indexes and colour
// table (Format_Indexed8, at most 16 colours for 4 bits); the others its colours, each channel
// rounded to its mask's bits.
inline std::string MakeBmp(const QImage& picture, const TBmpKind& kind) {
    using namespace bmpdetail;
    const int w = picture.width(), h = picture.height();
    const bool indexed = kind.BitCount <= 8;
    std::uint32_t masks[3] = {kind.Masks[0], kind.Masks[1], kind.Masks[2]};
    if (!indexed && kind.Compression != 3) {
        masks[0] = kind.BitCount == 16 ? 0x7C00 : 0xFF0000;
        masks[1] = kind.BitCount == 16 ? 0x03E0 : 0x00FF00;
        masks[2] = kind.BitCount == 16 ? 0x001F : 0x0000FF;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::string pixels;
    const std::size_t stride = std::size_t((w * kind.BitCount + 31) / 32 * 4);
    for (int r = 0; r < h; ++r) {
        const int y = kind.TopDown ? r : h - 1 - r;
        if (kind.Compression == 1 || kind.Compression == 2) {
            std::vector<int> row;
            for (int x = 0; x < w; ++x)
                row.push_back(picture.pixelIndex(x, y));
            RunRow(pixels, row, kind.Compression == 2);
            continue;
        }
        std::string line;
        for (int x = 0; x < w; ++x) {
            if (indexed) {
                const int index = picture.pixelIndex(x, y);
                if (kind.BitCount == 8)
                    line.push_back(char(index));
                else if (kind.BitCount == 4 && x % 2 == 0)
                    line.push_back(char(index << 4));
                else if (kind.BitCount == 4)
                    line.back() = char(line.back() | index);
                else if (x % 8 == 0)
                    line.push_back(char(index << 7));
                else
                    line.back() = char(line.back() | index << (7 - x % 8));
                continue;
            }
            const QRgb c = rgb.pixel(x, y);
            const std::uint32_t spare =
                kind.SpareBitsSet && kind.BitCount == 32 ? ~(masks[0] | masks[1] | masks[2]) : 0;
            Put(line, Pack(qRed(c), masks[0]) | Pack(qGreen(c), masks[1]) | Pack(qBlue(c), masks[2]) | spare,
                kind.BitCount / 8);
        }
        line.resize(stride, '\0');
        pixels += line;
    }
    if (kind.Compression == 1 || kind.Compression == 2) {
        pixels.back() = 1; // the last end of row ends the picture
    }
    pixels.append(kind.Padding, '\0');

    const bool core = kind.HeaderSize == 12;
    const std::int64_t colorsUsed = kind.ColorsUsed >= 0 ? kind.ColorsUsed
                                    : indexed && !core   ? picture.colorCount()
                                                         : 0;
    const std::int64_t entries = kind.TableEntries >= 0                     ? kind.TableEntries
                                 : colorsUsed != 0 && kind.HeaderSize >= 36 ? colorsUsed
                                 : indexed                                  ? std::int64_t(1) << kind.BitCount
                                                                            : 0;
    std::string info;
    Put(info, kind.HeaderSize, 4);
    if (core) {
        Put(info, std::uint32_t(w), 2);
        Put(info, std::uint32_t(h), 2);
        Put(info, 1, 2);
        Put(info, std::uint32_t(kind.BitCount), 2);
    } else {
        Put(info, std::uint32_t(w), 4);
        Put(info, std::uint32_t(kind.TopDown ? -h : h), 4);
        Put(info, 1, 2);
        Put(info, std::uint32_t(kind.BitCount), 2);
        Put(info, kind.Compression, 4);
        Put(info, std::uint32_t(pixels.size()), 4);
        Put(info, 3780, 4);
        Put(info, 3780, 4);
        Put(info, std::uint32_t(colorsUsed), 4);
        Put(info, 0, 4);
        if (kind.HeaderSize > 40) {
            for (std::uint32_t m : masks)
                Put(info, kind.Compression == 3 ? m : 0, 4);
        }
        info.resize(kind.HeaderSize, '\0');
        if (kind.HeaderSize == 40 && kind.Compression == 3) {
            for (std::uint32_t m : masks)
                Put(info, m, 4);
        }
    }
    for (std::int64_t i = 0; i < entries; ++i) {
        const QRgb c = indexed && i < picture.colorCount() ? picture.color(int(i)) : qRgb(128, 128, 0);
        info.push_back(char(qBlue(c)));
        info.push_back(char(qGreen(c)));
        info.push_back(char(qRed(c)));
        if (!core)
            info.push_back(0);
    }
    std::string file = "BM";
    Put(file, std::uint32_t(14 + info.size() + pixels.size()), 4);
    Put(file, 0, 4);
    Put(file, std::uint32_t(14 + info.size()), 4);
    return file + info + pixels;
}

// A picture of soft colour bands with a few single pixels, in colours (at most 16) of a table:
// rows with long runs and with short ones for the run coders, and no two neighbours far apart.
inline QImage BmpTestPicture(int w, int h, int colors = 16) {
    QImage image(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colors; ++i)
        table << qRgb(40 + 12 * i, 200 - 9 * i, 90 + (i * 37) % 120);
    image.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int index = (x / 6 + y / 5) % colors;
            if ((x + 3 * y) % 17 == 0) // a short run of differing indexes
                index = (index + 1) % colors;
            image.setPixel(x, y, uint(index));
        }
    return image;
}

} // namespace kx::test
