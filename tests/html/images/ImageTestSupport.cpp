/*
 * Builds PNG and GIF test files byte by byte, and reads PNGs through libpng to get reference
 * pixels. PngChunkBytes frames each PNG chunk, PngHeaderData gives the IHDR contents, and MakePng
 * joins the chunks around one zlib-compressed IDAT. LibpngInterlacedPng writes a file with libpng
 * into a string, and LibpngPixels reads one from memory through a TMemoryRead cursor; both catch
 * libpng errors with setjmp. The GIF helpers emit single blocks with little-endian fields, which
 * callers concatenate in file order.
 */
#include "ImageTestSupport.h"

#include "imaging/codecs/GifLzw.h"
#include "support/TestSupport.h"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <stdexcept>
#include <zlib.h>

namespace kx::test {

namespace {

// Big-endian bytes, most significant first: 13 becomes the bytes 0, 0, 0, 13.
std::string BE32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Read cursor that libpng's read callback advances. Bytes is not owned and must outlive the read;
// At is the offset of the next unread byte.
struct TMemoryRead {
    const std::string* Bytes;
    std::size_t At = 0;
};

void MemoryRead(png_structp png, png_bytep data, size_t length) {
    auto* r = static_cast<TMemoryRead*>(png_get_io_ptr(png));
    // A read past the end raises png_error, which jumps back to LibpngPixels' setjmp instead of
    // returning, so a truncated file ends as that function's exception.
    if (r->At + length > r->Bytes->size())
        png_error(png, "short");
    std::memcpy(data, r->Bytes->data() + r->At, length);
    r->At += length;
}

} // namespace

std::string PngChunkBytes(const std::string& type, const std::string& data) {
    // The CRC covers the four type bytes and the data but not the length, so type must hold at
    // least four bytes.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    return BE32(std::uint32_t(data.size())) + type + data + BE32(std::uint32_t(crc));
}

std::string PngHeaderData(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                          int interlace) {
    // The compression and filter method bytes are always 0, which gives 13 bytes in all.
    return BE32(width) + BE32(height) + char(bitDepth) + char(colorType) + char(0) + char(0) +
           char(interlace);
}

std::string MakePng(const std::string& header, const std::string& chunksBeforeData, const std::string& rows) {
    // compressBound reserves the worst-case size; compress writes the real size back into size,
    // and resize trims to it.
    uLongf size = compressBound(uLong(rows.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
             uLong(rows.size()));
    packed.resize(size);
    // chunksBeforeData lands between IHDR and IDAT, so PLTE or tRNS must arrive already framed by
    // PngChunkBytes. Each row in rows must already start with its filter byte.
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunkBytes("IHDR", header) + chunksBeforeData +
           PngChunkBytes("IDAT", packed) + PngChunkBytes("IEND", "");
}

namespace {

void MemoryWrite(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void MemoryFlush(png_structp) {}

// Writes with libpng; only plain values live in this frame after setjmp.
bool LibpngWriteInterlaced(std::string* out, int width, int height, int bitDepth, int colorType,
                           png_bytep* rows, png_color* palette, int paletteSize) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, MemoryWrite, MemoryFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only colour type 3 (palette) gets a PLTE chunk.
    if (colorType == 3)
        png_set_PLTE(png, info, palette, paletteSize);
    png_write_info(png, info);
    // With interlace handling, png_write_image takes whole rows and libpng itself spreads them
    // over the seven Adam7 passes.
    png_set_interlace_handling(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string LibpngInterlacedPng(int width, int height, int bitDepth, int colorType, unsigned seed) {
    // Samples per pixel: RGB (2) has 3, grey with alpha (4) has 2, RGBA (6) has 4, and grey (0) or
    // palette (3) has 1.
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    // Rounds the row's bits up to whole bytes: width 9 of 2-bit grey is 18 bits, and (18 + 7) / 8
    // gives 3 bytes.
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(channels * bitDepth) + 7) / 8;
    std::vector<png_byte> pixels(rowBytes * std::size_t(height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Linear congruential step, so the same seed always gives the same picture; each sample
        // takes bits 16 to 23.
        seed = seed * 1103515245u + 12345u;
        pixels[i] = png_byte(seed >> 16);
    }
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = pixels.data() + std::size_t(y) * rowBytes;
    // A palette picture gets 2^bitDepth entries, 16 at depth 4, so every sample is a valid index.
    // Other types get one unused entry.
    std::vector<png_color> palette(std::size_t(1) << (colorType == 3 ? bitDepth : 0));
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {png_byte(i * 37), png_byte(255 - i), png_byte(i * 11)};
    std::string out;
    if (!LibpngWriteInterlaced(&out, width, height, bitDepth, colorType, rows.data(), palette.data(),
                               int(palette.size())))
        throw std::runtime_error("libpng could not write the picture");
    return out;
}

namespace {

// The PNG's pixels as libpng reads them, 8 bits a sample, palette and grey expanded to RGB: with
// alpha (a tRNS chunk's as well, 255 without), four bytes a pixel, else three.
std::vector<png_byte> LibpngPixels(const std::string& bytes, bool withAlpha, int& width, int& height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    TMemoryRead source{&bytes};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng refused the reference file");
    }
    png_set_read_fn(png, &source, MemoryRead);
    png_read_info(png, info);
    // The transforms are set before png_read_update_info so that the width, rows and pixel size
    // read after it reflect them. Stripping 16 bits keeps the high byte. Expanding widens low
    // depths and palettes to 8 bits. The filler adds an alpha of 255 where the file has none, so
    // with alpha every pixel is exactly four bytes.
    png_set_strip_16(png);
    if (!withAlpha)
        png_set_strip_alpha(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (withAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Makes png_read_image combine the interlace passes into whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = int(png_get_image_width(png, info));
    height = int(png_get_image_height(png, info));
    const std::size_t pixelBytes = withAlpha ? 4 : 3;
    std::vector<png_byte> pixels(std::size_t(width) * std::size_t(height) * pixelBytes);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = pixels.data() + std::size_t(y) * std::size_t(width) * pixelBytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

} // namespace

QImage LibpngReference(const std::string& bytes) {
    int width = 0, height = 0;
    const std::vector<png_byte> pixels = LibpngPixels(bytes, false, width, height);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Three bytes a pixel, row after row.
            const png_byte* p = pixels.data() + 3 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return image;
}

std::vector<std::uint8_t> LibpngAlpha(const std::string& bytes) {
    int width = 0, height = 0;
    const std::vector<png_byte> pixels = LibpngPixels(bytes, true, width, height);
    std::vector<std::uint8_t> alpha(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = pixels[4 * i + 3];
    return alpha;
}

std::string GifHeader(int width, int height, int colors, const std::string& signature,
                      const std::vector<std::uint32_t>& table) {
    // bits is the smallest value with 2^(bits+1) >= colors. Five colours give bits 2 and a table
    // of 8 entries; one or two colours give bits 0 and a table of 2.
    int bits = 0;
    while ((1 << (bits + 1)) < colors)
        ++bits;
    std::string s = signature;
    s += char(width & 0xFF);
    s += char(width >> 8);
    s += char(height & 0xFF);
    s += char(height >> 8);
    // Global table flag 0x80 with the table size in the low three bits; the next two bytes set the
    // background index and aspect ratio to 0.
    s += char(colors > 0 ? 0x80 | bits : 0);
    s += char(0);
    s += char(0);
    for (int i = 0; colors > 0 && i < (1 << (bits + 1)); ++i) {
        // Entries not given form a grey ramp: entry 3 is 0x030303.
        const std::uint32_t c = i < int(table.size()) ? table[std::size_t(i)] : std::uint32_t(i * 0x010101);
        s += char(c >> 16);
        s += char(c >> 8);
        s += char(c);
    }
    return s;
}

std::string GifControl(int disposal, int delay, bool transparent, int index) {
    // Graphic control extension: introducer 0x21, label 0xF9, block size 4. The packed byte holds
    // disposal in bits 2 to 4 and the transparency flag in bit 0, so disposal 2 with transparency
    // gives 0x09. Then come the little-endian delay, the index and a zero terminator.
    return std::string("\x21\xF9\x04", 3) + char((disposal << 2) | (transparent ? 1 : 0)) +
           char(delay & 0xFF) + char(delay >> 8) + char(index) + '\0';
}

std::string GifImage(int left, int top, int width, int height, const std::vector<std::uint8_t>& pixels,
                     int bitsPerPixel, bool interlaced) {
    // The image descriptor starts with the separator ',' followed by four little-endian 16-bit
    // fields.
    std::string s(1, ',');
    for (int v : {left, top, width, height}) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    }
    // 0x40 marks interlacing; no local colour table is set.
    s += char(interlaced ? 0x40 : 0);
    TStringStream data;
    EncodeGIFImageData(data, gcLZW, bitsPerPixel, 1 << bitsPerPixel, pixels.data(), interlaced, height,
                       width);
    return s + data.DataString();
}

std::string GifLoop(int count) {
    // Application extension of 11 identifier bytes, then a 3-byte sub-block with id 1, the
    // little-endian count and a zero terminator.
    return std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16) + char(count & 0xFF) + char(count >> 8) + '\0';
}

std::vector<QImage> CoalescedFrames(const std::string& fixture, int width, int height) {
    const std::string bytes = ReadFileBytes(FixturePath(fixture));
    // Each frame takes width × height × 4 bytes; bytes at the end that are too few for a whole
    // frame are ignored. At 3 × 2, a 50-byte file gives two frames of 24 bytes.
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 4;
    std::vector<QImage> frames;
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        QImage frame(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at +
                                (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                // Each pixel is stored as the bytes R, G, B, A.
                frame.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
            }
        frames.push_back(frame);
    }
    return frames;
}

} // namespace kx::test
