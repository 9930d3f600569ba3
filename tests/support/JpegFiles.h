// JPEG files made in the tests by real coders: photographs coded by cjpeg (baseline or
// progressive, at full-resolution or camera colour), large grey pictures coded by libjpeg row by
// row, and CMYK files coded by libjpeg as Adobe's programs write them (inverted, as CMYK or YCCK)
// or plain. For the tests of what reading and printing such files costs and shows.
#pragma once

#include "support/TestSupport.h"

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kx::test {

// Codes rows that row(y, buffer) fills (components bytes a pixel) with libjpeg into memory.
inline std::string LibjpegFile(int width, int height, int components, J_COLOR_SPACE in, J_COLOR_SPACE coded,
                               bool adobeMarker, int quality,
                               const std::function<void(int, std::uint8_t*)>& row) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = in;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, coded);
    info.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> buffer(std::size_t(width) * std::size_t(components));
    for (int y = 0; y < height; ++y) {
        row(y, buffer.data());
        JSAMPROW r = buffer.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<const char*>(data), size);
    std::free(data);
    return file;
}

// A grey picture of soft stripes and a little grain, about 18 MB for 32,000 x 32,000 pixels,
// baseline (jpegtran -progressive makes a progressive one of it).
inline std::string GreyJpeg(int width, int height) {
    return LibjpegFile(
        width, height, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, false, 75, [width](int y, std::uint8_t* row) {
            for (int x = 0; x < width; ++x)
                row[x] = std::uint8_t(96 + (((x / 64) ^ (y / 64)) & 1) * 64 + ((x * 7 + y * 13) % 5));
        });
}

// The colours of the CMYK test pictures: the left half red, the right half green, as RGB.
struct TCmykHalves {
    std::uint8_t Left[4], Right[4]; // C, M, Y, K as a printer's inks (0 none)
};
constexpr TCmykHalves CmykRedGreen{{0, 255, 255, 0}, {213, 0, 170, 63}};
constexpr std::uint32_t CmykLeftRgb = 0xFF0000, CmykRightRgb = 0x1FC040;

// A CMYK picture of the two halves, coded as CMYK or YCCK; with an Adobe marker its values are
// inverted (0 full ink), as Adobe's programs write them.
inline std::string CmykJpeg(int width, int height, bool adobe, bool ycck) {
    return LibjpegFile(width, height, 4, JCS_CMYK, ycck ? JCS_YCCK : JCS_CMYK, adobe, 95,
                       [width, adobe](int, std::uint8_t* row) {
                           for (int x = 0; x < width; ++x)
                               for (int i = 0; i < 4; ++i) {
                                   const std::uint8_t ink =
                                       x < width / 2 ? CmykRedGreen.Left[i] : CmykRedGreen.Right[i];
                                   row[4 * x + i] = adobe ? std::uint8_t(255 - ink) : ink;
                               }
                       });
}

// A photograph of width x height pixels coded by cjpeg at quality 90: a landscape of smooth light
// with the grain of a camera (levels up or down by up to grain), at full-resolution colour ("1x1")
// or camera colour ("2x2"), baseline or progressive (cjpeg's own scans). The pixels pass through a
// file in dir.
inline std::string CjpegPhoto(const std::string& dir, int width, int height, bool progressive,
                              const std::string& sampling, int grain = 1) {
    const std::string ppm = dir + "/photo.ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        std::vector<char> row(std::size_t(width) * 3);
        std::uint32_t seed = 12345;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 16) % (2 * grain + 1) - grain;
                const int sky = y * 255 / height, hill = (x * 3 + y * 5) / 16 % 256;
                row[3 * std::size_t(x)] = char(std::clamp(80 + sky / 2 + noise, 0, 255));
                row[3 * std::size_t(x) + 1] = char(std::clamp(60 + hill / 2 + noise, 0, 255));
                row[3 * std::size_t(x) + 2] = char(std::clamp(200 - sky / 2 + noise, 0, 255));
            }
            out.write(row.data(), std::streamsize(row.size()));
        }
    }
    std::vector<std::string> args = {"-quality", "90", "-sample", sampling};
    if (progressive)
        args.push_back("-progressive");
    args.push_back(ppm);
    std::string jpeg = RunTool("cjpeg", args).Output;
    std::remove(ppm.c_str());
    return jpeg;
}

} // namespace kx::test
