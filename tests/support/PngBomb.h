// PNG files of black pixels that compress a large image into little data, as deflate packs
// zeros densest (about 1,000 to one): a picture of 12,000 x 12,000 16-bit RGBA pixels is a file
// of 1.1 MB. For the tests of what reading and printing such files costs.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

namespace kx::test {

// What a bomb's header says: size, bit depth, colour type (0 grey, 2 RGB, 3 palette, 4 grey with
// alpha, 6 RGBA) and interlacing; the data of a PLTE chunk (a palette picture's colours, black and
// white when none is given) and of a tRNS chunk (none when empty) before the image data.
struct TPngBombShape {
    std::uint32_t Width = 0, Height = 0;
    int Depth = 8, ColorType = 0;
    bool Interlaced = false;
    std::string Palette = {};
    std::string Transparency = {};
};

// A PNG of black (zero) pixels: every row filter 0 and zero samples, as deflate packs densest.
inline std::string PngBomb(const TPngBombShape& shape) {
    const auto& [width, height, depth, colorType, interlaced, palette, transparency] = shape;
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    // The rows of each Adam7 pass (or of the whole image), each with its filter byte.
    struct TPass {
        std::uint32_t X0, Y0, DX, DY;
    };
    const TPass whole[] = {{0, 0, 1, 1}};
    const TPass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t left = 0;
    for (const TPass& p : interlaced ? std::span<const TPass>(adam7) : std::span<const TPass>(whole)) {
        const std::uint64_t w = width > p.X0 ? (width - p.X0 + p.DX - 1) / p.DX : 0;
        const std::uint64_t h = height > p.Y0 ? (height - p.Y0 + p.DY - 1) / p.DY : 0;
        if (w > 0)
            left += h * (1 + (w * std::uint64_t(channels * depth) + 7) / 8);
    }
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15, 9, Z_RLE); // as dense as level 9 on zeros, and faster
    const std::string zeros(1 << 20, '\0');
    std::string packed, out(1 << 16, '\0');
    int flush = Z_NO_FLUSH;
    do {
        const std::uint64_t n = std::min<std::uint64_t>(left, zeros.size());
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = uInt(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            packed.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    std::string png = "\x89PNG\r\n\x1A\n";
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string body = std::string(type, 4) + data;
        png += be32(std::uint32_t(data.size())) + body +
               be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    chunk("IHDR",
          be32(width) + be32(height) + std::string{char(depth), char(colorType), 0, 0, char(interlaced)});
    if (colorType == 3)
        chunk("PLTE", palette.empty() ? std::string("\0\0\0\xFF\xFF\xFF", 6) : palette);
    if (!transparency.empty())
        chunk("tRNS", transparency);
    chunk("IDAT", packed);
    chunk("IEND", "");
    return png;
}

} // namespace kx::test
