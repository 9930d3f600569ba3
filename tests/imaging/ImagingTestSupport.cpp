/*
 * Builds test images with no randomness, moves them to and from binary PNM files, finds and runs
 * command-line image tools, and measures pixel differences. A typical round trip makes an image
 * with MakePattern or MakeSmooth, writes it with WritePnm, has a tool convert it, reads the tool's
 * output back through RunImageTool and ReadPnm, and compares the result with CompareRgb or a pixel
 * test. Assertion macros inside the readers record failures without stopping the caller.
 */
#include "ImagingTestSupport.h"

#include "support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace kx::test {

std::unique_ptr<TDibGraphic> MakePattern(int width, int height, TImageFormat format) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, format, nullptr, 200, 100);
    // Only palette formats need the entry count. For true colour it stays 0 and is never used as a
    // modulus.
    const int colors = format == ifTrueColor ? 0 : image->GetPalettePtr()->palNumEntries;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The byte casts wrap, so x * 37 at x = 7 gives 259 and is stored as 3.
            if (format == ifTrueColor)
                image->SetRGB(x, y,
                              MakeRgb(std::uint8_t(x * 37 + y * 11), std::uint8_t(x * 5 + y * 23),
                                      std::uint8_t((x ^ y) * 13)));
            else if (format == ifBlackWhite)
                image->SetPaletteIndex(x, y, ((x / (1 + y % 3)) + y / 2) % 2);
            else
                image->SetPaletteIndex(x, y, std::uint32_t((x * 7 + y * 3 + x * y) % colors));
        }
    return image;
}

std::unique_ptr<TDibGraphic> MakeSmooth(int width, int height) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            // A soft bump equal to 1 at u = 0.35, v = 0.4 that falls off with distance; 0.3 away
            // it is exp(-1.62), about 0.2.
            const double disc = std::exp(-((u - 0.35) * (u - 0.35) + (v - 0.4) * (v - 0.4)) * 18);
            const double r = 40 + 180 * u * (1 - disc) + 30 * disc;
            const double g = 60 + 120 * v + 60 * disc;
            const double b = 200 - 150 * u * v + 40 * std::sin(6 * u + 3 * v);
            // Each channel is clamped to 0..255 before it is cut to a byte.
            image->SetRGB(x, y,
                          MakeRgb(std::uint8_t(std::clamp(r, 0.0, 255.0)),
                                  std::uint8_t(std::clamp(g, 0.0, 255.0)),
                                  std::uint8_t(std::clamp(b, 0.0, 255.0))));
        }
    return image;
}

void WritePnm(const TDibGraphic& image, const std::string& path) {
    const int w = image.Width(), h = image.Height();
    std::string out;
    if (image.ImageFormat() == ifBlackWhite) {
        // In PBM 1 is black; in our images bit 0 is palette entry 0.
        out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        for (int y = 0; y < h; ++y) {
            // PBM rows are padded to whole bytes, with the first pixel in the high bit; a width of
            // 10 takes 2 bytes, and x = 9 sets mask 0x40 in byte 1.
            std::string row(std::size_t((w + 7) / 8), '\0');
            for (int x = 0; x < w; ++x)
                if (image.GetRGB(x, y) == CBlackRgb)
                    row[std::size_t(x / 8)] = char(row[std::size_t(x / 8)] | (0x80 >> (x % 8)));
            out += row;
        }
    } else if (image.ImageFormat() == ifGray256) {
        out = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out += char(RgbRed(image.GetRGB(x, y)));
    } else {
        out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // P6 stores red, green and blue, one byte each, in that order.
                const TRgb c = image.GetRGB(x, y);
                out += char(RgbRed(c));
                out += char(RgbGreen(c));
                out += char(RgbBlue(c));
            }
    }
    WriteFileBytes(path, out);
}

std::unique_ptr<TDibGraphic> ReadPnm(const std::string& path) {
    const std::string data = ReadFileBytes(path);
    std::size_t pos = 0;
    // Skips white space and '#' comments up to the end of their line, then returns the next run of
    // non-space characters. At the end of the data it returns an empty string.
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
    const int w = std::stoi(token()), h = std::stoi(token());
    // P4 has no maximum value in its header, so 1 stands in for it in the check below.
    const int maxval = magic == "P4" ? 1 : std::stoi(token());
    ++pos; // the single white-space character before the pixels
    EXPECT_TRUE(maxval == 1 || maxval == 255) << path;
    auto image = std::make_unique<TDibGraphic>();
    // Pixel bytes are read without any check against the data's length.
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data()) + pos;
    if (magic == "P4") {
        image->NewImage(w, h, ifBlackWhite, nullptr, 0, 0);
        const int rowBytes = (w + 7) / 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPaletteIndex(x, y, (p[y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? 0 : 1);
    } else if (magic == "P5") {
        image->NewImage(w, h, ifGray256, nullptr, 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPaletteIndex(x, y, p[y * w + x]);
    } else {
        // Any other magic is recorded as a failure, but the data is still read as P6.
        EXPECT_EQ(magic, "P6") << path;
        image->NewImage(w, h, ifTrueColor, nullptr, 0, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The offset is computed in size_t; for w = 4, pixel (1, 2) starts at (2 * 4 + 1)
                // * 3 = 27.
                const std::uint8_t* q = p + (std::size_t(y) * w + x) * 3;
                image->SetRGB(x, y, MakeRgb(q[0], q[1], q[2]));
            }
    }
    return image;
}

bool HaveTool(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH searches nothing and gives false. Empty entries are skipped, and the file only
    // has to exist, not be runnable.
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / program))
            return true;
    return false;
}

std::unique_ptr<TDibGraphic> RunImageTool(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& output) {
    const ToolResult result = RunTool(program, args);
    // A non-zero exit is recorded as a failure, but the output is still read if it exists.
    EXPECT_EQ(result.ExitCode, 0) << program;
    if (!std::filesystem::exists(output))
        return nullptr;
    return ReadPnm(output);
}

TDifference CompareRgb(const TDibGraphic& a, const TDibGraphic& b) {
    TDifference d;
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        // 256 is above any possible channel difference of 255, so any tolerance test fails on
        // images of different sizes. Mean stays 0.
        d.Max = 256;
        return d;
    }
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TRgb p = a.GetRGB(x, y), q = b.GetRGB(x, y);
            for (int shift : {0, 8, 16}) {
                // The shifts of 0, 8 and 16 pick out the three low bytes of TRgb, one channel
                // each.
                const int diff = std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
                d.Max = std::max(d.Max, diff);
                sum += diff;
            }
        }
    // The mean is taken over every channel of every pixel; a 2 x 1 image with one channel off by 6
    // gives 6 / 6 = 1.
    d.Mean = sum / (3.0 * a.Width() * a.Height());
    return d;
}

} // namespace kx::test
