/*
 * Builds reference images from netpbm, libtiff and libjpeg command-line tools as flat RGB arrays,
 * so codec tests can compare decoded images against them. Tool output in binary PNM goes through
 * ParsePnm, while TIFF output is read with libtiff directly. Problems are reported as non-fatal
 * test failures and an empty or pixel-less image is returned. MaxDifference then turns a size
 * mismatch into a result of 256, which no tolerance accepts.
 */
#include "CodecTestSupport.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace kx::test {

std::string ImageFixture(const std::string& name) {
    return FixturePath("imaging/" + name);
}

TRefImage ParsePnm(const std::string& data) {
    TRefImage image;
    std::size_t pos = 0;
    // Skips whitespace and comments running to the end of the line, then returns the next run of
    // non-space bytes.
    auto token = [&] {
        while (pos < data.size() &&
               (std::isspace(static_cast<unsigned char>(data[pos])) || data[pos] == '#')) {
            if (data[pos] == '#')
                while (pos < data.size() && data[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        std::string t;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos])))
            t += data[pos++];
        return t;
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6") {
        ADD_FAILURE() << "not a binary PNM: " << magic;
        return image;
    }
    image.Width = std::stoi(token());
    image.Height = std::stoi(token());
    // P4 has no maxval field, so 1 is used in its place.
    const int maxval = magic == "P4" ? 1 : std::stoi(token());
    // Steps over the single whitespace byte that ends the header; the samples begin right after
    // it.
    ++pos;
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data()) + pos;
    const std::size_t count = std::size_t(image.Width) * std::size_t(image.Height);
    const int channels = magic == "P6" ? 3 : 1;
    const int sampleBytes = maxval > 255 ? 2 : 1;
    // P4 rows are padded to whole bytes: a width of 13 takes 2 bytes a row.
    const std::size_t need = magic == "P4" ? std::size_t((image.Width + 7) / 8) * std::size_t(image.Height)
                                           : count * std::size_t(channels * sampleBytes);
    // On short data the size is set but Pixels stays empty.
    if (data.size() - pos < need) {
        ADD_FAILURE() << "short PNM";
        return image;
    }
    image.Pixels.resize(count);
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(image.Width) + std::size_t(x);
            if (magic == "P4") {
                // Bits are read most significant first, and a set bit means black.
                const bool black =
                    p[std::size_t(y) * std::size_t((image.Width + 7) / 8) + std::size_t(x / 8)] &
                    (0x80 >> (x % 8));
                image.Pixels[i] = black ? CBlackRgb : CWhiteRgb;
                continue;
            }
            std::uint8_t c[3];
            for (int k = 0; k < channels; ++k) {
                const std::uint8_t* s =
                    p + (i * std::size_t(channels) + std::size_t(k)) * std::size_t(sampleBytes);
                // Two-byte samples are big-endian.
                int v = sampleBytes == 2 ? (s[0] << 8 | s[1]) : s[0];
                // Other maxvals are scaled to 0..255: with maxval 15, a value of 7 becomes 119.
                // For 65535 the high byte is kept.
                if (maxval != 255 && maxval != 65535)
                    v = v * 255 / maxval;
                else if (maxval == 65535)
                    v >>= 8;
                c[k] = std::uint8_t(v);
            }
            image.Pixels[i] = channels == 1 ? MakeRgb(c[0], c[0], c[0]) : MakeRgb(c[0], c[1], c[2]);
        }
    return image;
}

// Pages are numbered from 1. tiff2rgba writes an uncompressed copy without alpha, so each row
// holds 3 bytes a pixel. A missing file or page gives an empty image.
TRefImage ReferenceTiffPage(const std::string& path, int page) {
    TempDir dir;
    const std::string out = dir / "rgb.tif";
    const ToolResult r = RunTool("tiff2rgba", {"-c", "none", "-n", path, out});
    EXPECT_EQ(r.ExitCode, 0) << "tiff2rgba " << path;
    TRefImage image;
    TIFF* tif = TIFFOpen(out.c_str(), "r");
    if (tif == nullptr)
        return image;
    // TIFFSetDirectory counts directories from 0.
    if (TIFFSetDirectory(tif, tdir_t(page - 1))) {
        std::uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        image.Width = int(w);
        image.Height = int(h);
        image.Pixels.resize(std::size_t(w) * h);
        std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tif)));
        for (std::uint32_t y = 0; y < h; ++y) {
            TIFFReadScanline(tif, row.data(), y, 0);
            for (std::uint32_t x = 0; x < w; ++x)
                image.Pixels[std::size_t(y) * w + x] = MakeRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
    }
    TIFFClose(tif);
    return image;
}

TRefImage ReferencePng(const std::string& path, const std::vector<std::string>& args) {
    // The extra options go before the file name.
    std::vector<std::string> all = args;
    all.push_back(path);
    const ToolResult r = RunTool("pngtopnm", all);
    EXPECT_EQ(r.ExitCode, 0) << "pngtopnm " << path;
    return ParsePnm(r.Output);
}

TRefImage ReferenceJpeg(const std::string& path, const std::string& scale) {
    const ToolResult r = RunTool("djpeg", {"-pnm", "-scale", scale, path});
    EXPECT_EQ(r.ExitCode, 0) << "djpeg " << path;
    return ParsePnm(r.Output);
}

// Returns an empty string when no path is set or the path is not a directory. The error_code
// overload keeps the check from throwing.
std::string CorpusFolder(const std::string& name) {
    const std::string folder = test::CorpusPath(name);
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) ? folder : std::string();
}

int MaxDifference(const TDibGraphic& image, const TRefImage& reference) {
    // 256 exceeds any channel difference of 0 to 255, so a size mismatch fails every tolerance.
    if (image.Width() != reference.Width || image.Height() != reference.Height)
        return 256;
    int worst = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const TRgb a = image.GetRGB(x, y), b = reference.At(x, y);
            worst = std::max({worst, std::abs(RgbRed(a) - RgbRed(b)), std::abs(RgbGreen(a) - RgbGreen(b)),
                              std::abs(RgbBlue(a) - RgbBlue(b))});
        }
    return worst;
}

} // namespace kx::test
