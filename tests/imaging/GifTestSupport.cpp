/*
 * Builds GIF bytes by hand and reads GIF frames for the tests. TGifBytes appends header, extension
 * and image blocks to one string in call order, with PackCodes turning LZW code lists into
 * length-prefixed sub-blocks; LoadGif and SaveGif pass bytes through a TGIFImage by way of a
 * string stream. MagickCoalesce asks ImageMagick's identify for the screen size, then takes
 * convert's coalesced raw RGBA output and splits it into frames of that size. MaxRgbaDifference
 * compares such frames with a two-level view of alpha, and TestPicture and WritePpm make and write
 * true-colour inputs.
 */
#include "GifTestSupport.h"

#include "imaging/ImagingTestSupport.h"
#include "platform/core/Stream.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>

namespace kx::test {

ToolResult RunGifTool(const std::string& program, const std::vector<std::string>& args) {
    // Every GIF tool call goes through here, so the time limit is set in one place.
    return RunTool(program, args, 600000);
}

std::unique_ptr<TGIFImage> LoadGif(const std::string& bytes, std::vector<std::string>* warnings) {
    auto image = std::make_unique<TGIFImage>();
    if (warnings != nullptr)
        image->OnWarning = [warnings](const void*, TGIFSeverity, const std::string& m) {
            warnings->push_back(m);
        };
    TStringStream stream(bytes);
    image->LoadFromStream(stream);
    return image;
}

std::string SaveGif(TGIFImage& image) {
    TStringStream stream;
    image.SaveToStream(stream);
    return stream.DataString();
}

std::vector<QImage> MagickCoalesce(const std::string& path) {
    std::vector<QImage> frames;
    // %W %H prints the page (canvas) size once per frame; sscanf reads only the first line, which
    // is the size every coalesced frame has.
    const ToolResult size = RunGifTool("identify", {"-format", "%W %H\n", path});
    int w = 0, h = 0;
    // Any failure, or a size that is zero or negative, gives an empty list rather than an error.
    if (size.ExitCode != 0 || std::sscanf(size.Output.c_str(), "%d %d", &w, &h) != 2 || w <= 0 || h <= 0)
        return frames;
    // rgba:- writes the coalesced frames as raw 8-bit RGBA bytes to standard output, back to back.
    const ToolResult raw = RunGifTool("convert", {path, "-coalesce", "-depth", "8", "rgba:-"});
    if (raw.ExitCode != 0)
        return frames;
    // A 2 x 2 screen gives 2 * 2 * 4 = 16 bytes per frame.
    const std::size_t frameBytes = std::size_t(w) * std::size_t(h) * 4;
    // Only whole frames are taken: with 16 bytes per frame, 40 bytes of output make two frames and
    // the last 8 bytes are dropped.
    for (std::size_t at = 0; at + frameBytes <= raw.Output.size(); at += frameBytes) {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(
                    raw.Output.data() + at + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4);
                image.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
            }
        frames.push_back(image);
    }
    return frames;
}

int MaxRgbaDifference(const QImage& a, const QImage& b) {
    // 1000 is above any channel difference (at most 255), so a size mismatch fails any threshold.
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Alpha of 128 or more counts as opaque; alpha is otherwise not compared.
            const bool pa = qAlpha(p) >= 128, qa = qAlpha(q) >= 128;
            // Colours of pixels transparent in both images are ignored.
            if (!pa && !qa)
                continue;
            if (pa != qa)
                return 255;
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

QImage TestPicture(int width, int height, int colors) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // colors must be above zero, since it is a modulus. For x = 4, y = 3 and 8 colours: k
            // = (1 * 7 + 1 * 13 + 12 % 5) % 8 = 22 % 8 = 6, giving the colour (222, 54, 162).
            const int k = ((x / 3) * 7 + (y / 2) * 13 + (x * y) % 5) % colors;
            image.setPixel(x, y, qRgb((k * 37) % 256, (k * 91 + 20) % 256, (k * 53 + 100) % 256));
        }
    return image;
}

void WritePpm(const QImage& image, const std::string& path) {
    // Binary PPM: this header, then three bytes per pixel row by row; alpha is dropped.
    std::string out =
        "P6\n" + std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n255\n";
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out += char(qRed(p));
            out += char(qGreen(p));
            out += char(qBlue(p));
        }
    WriteFileBytes(path, out);
}

std::string PackCodes(const std::vector<int>& codes, int minCodeSize) {
    std::string bytes;
    std::uint32_t bucket = 0;
    int bits = 0;
    // Codes below clear are pixel indices; clear + 1 is not treated specially here.
    const int clear = 1 << minCodeSize;
    int width = minCodeSize + 1, next = clear + 2;
    bool first = true;
    for (int code : codes) {
        // Bits are packed least significant first at the current width; whole bytes leave the
        // bucket at once.
        bucket |= std::uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes += char(bucket & 0xFF);
            bucket >>= 8;
            bits -= 8;
        }
        // A clear code is written at the width in use, then the width and table count start over.
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        // The first code after a clear adds no table entry, as a decoder has no previous code to
        // extend.
        if (first) {
            first = false;
            continue;
        }
        // At 4096 entries the count and the width (12) stay fixed until the next clear code.
        if (next < 4096) {
            ++next;
            // The width grows when the count of entries reaches 1 << width. With minCodeSize 2
            // (clear 4, width 3, next 6): the second code after the clear makes next 7, the third
            // makes it 8, so codes from the fourth on are 4 bits wide.
            if (next == (1 << width) && width < 12)
                ++width;
        }
    }
    // The leftover bits go out in one last byte, padded with zero bits.
    if (bits > 0)
        bytes += char(bucket & 0xFF);
    std::string blocks;
    // Sub-blocks hold at most 255 bytes each, after a length byte: 300 bytes become a 255-byte
    // block and a 45-byte block. The zero terminator is added by Image.
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, bytes.size() - at);
        blocks += char(n);
        blocks += bytes.substr(at, n);
    }
    return blocks;
}

TGifBytes& TGifBytes::Header(int width, int height, int globalColors, const std::string& version) {
    Data += "GIF" + version;
    Word(width);
    Word(height);
    int bits = 0;
    // bits is the smallest with 2 << bits >= globalColors: 4 colours give bits 1 (table of 4), 5
    // give bits 2 (table of 8).
    while ((2 << bits) < globalColors)
        ++bits;
    // 0x80 marks a global table, 0x70 sets the colour resolution bits and the low bits give the
    // table's size.
    Byte(globalColors > 0 ? 0x80 | 0x70 | bits : 0);
    Byte(0);
    Byte(0);
    // The table is filled to its full power-of-two size. Entry 1 is (40, 90, 255 - 20) = (40, 90,
    // 235), the colour the drawing test expects for code 1.
    for (int i = 0; i < (globalColors > 0 ? (2 << bits) : 0); ++i) {
        Byte(i * 40 % 256);
        Byte(i * 90 % 256);
        Byte(255 - i * 20 % 256);
    }
    return *this;
}

TGifBytes& TGifBytes::Raw(const std::string& bytes) {
    Data += bytes;
    return *this;
}

TGifBytes& TGifBytes::Byte(int b) {
    Data += char(b);
    return *this;
}

TGifBytes& TGifBytes::Word(int w) {
    // Little-endian 16 bits: 300 gives 0x2C then 0x01; higher bits are dropped.
    Byte(w & 0xFF);
    return Byte((w >> 8) & 0xFF);
}

TGifBytes& TGifBytes::Image(int left, int top, int width, int height, const std::vector<int>& codes,
                            int minCodeSize, bool interlaced, int localColors) {
    Byte(',');
    Word(left);
    Word(top);
    Word(width);
    Word(height);
    int bits = 0;
    while ((2 << bits) < localColors)
        ++bits;
    // 0x80 with the size bits marks a local table; 0x40 marks interlaced rows.
    Byte((localColors > 0 ? 0x80 | bits : 0) | (interlaced ? 0x40 : 0));
    for (int i = 0; i < (localColors > 0 ? (2 << bits) : 0); ++i) {
        // Local colours differ from the global formula, so a test can tell which table a pixel
        // used.
        Byte(255 - i);
        Byte(i);
        Byte(i * 3 % 256);
    }
    Byte(minCodeSize);
    Data += PackCodes(codes, minCodeSize);
    // A zero-length block ends the image data.
    return Byte(0);
}

TGifBytes& TGifBytes::Comment(const std::string& text) {
    // A comment extension, cut into sub-blocks like image data; empty text gives only the
    // terminator.
    Byte('!');
    Byte(0xFE);
    for (std::size_t at = 0; at < text.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, text.size() - at);
        Byte(int(n));
        Data += text.substr(at, n);
    }
    return Byte(0);
}

TGifBytes& TGifBytes::Control(int disposal, int delay, bool transparent, int index) {
    // Graphic control extension with a 4-byte body.
    Raw("!\xF9\x04");
    // Disposal sits in bits 2 and up, the transparency flag in bit 0.
    Byte((disposal << 2) | (transparent ? 1 : 0));
    // The delay is in hundredths of a second, followed by the transparent colour index and the
    // block terminator.
    Word(delay);
    Byte(index);
    return Byte(0);
}

} // namespace kx::test
