// Helpers of the HTML engine's picture tests: PNG and GIF files put together byte by byte, the
// libpng reading of a PNG as the reference for its pixels, and the fixture pictures.
#pragma once

#include "platform/core/Stream.h"

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::test {

// A PNG chunk: length, type, data and CRC.
std::string PngChunkBytes(const std::string& type, const std::string& data);
// The 13 header bytes.
std::string PngHeaderData(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                          int interlace = 0);
// Signature, header, the chunks given, one IDAT of the rows (each with its filter byte)
// compressed, and IEND.
std::string MakePng(const std::string& header, const std::string& chunksBeforeData, const std::string& rows);
// A PNG that libpng writes, Adam7-interlaced, from rows of random samples (a palette image gets a
// palette of 2^bitDepth colours, so every sample is an index in it).
std::string LibpngInterlacedPng(int width, int height, int bitDepth, int colorType, unsigned seed);
// The PNG's pixels as libpng gives them: 8 bits per channel (high bytes), palette and grey expanded
// to RGB, alpha dropped.
QImage LibpngReference(const std::string& bytes);
// The PNG's alpha as libpng gives it, a byte a pixel row by row: its alpha samples (high bytes), or
// its tRNS chunk's palette alphas or clear colour; 255 for every pixel of a picture without.
std::vector<std::uint8_t> LibpngAlpha(const std::string& bytes);

// GIF pieces: header with logical screen and global colour table of `colors` entries (grey ramp
// unless given), graphic control, an image with its pixels LZW-coded, the trailer.
std::string GifHeader(int width, int height, int colors, const std::string& signature = "GIF89a",
                      const std::vector<std::uint32_t>& table = {});
std::string GifControl(int disposal, int delay, bool transparent, int index);
std::string GifImage(int left, int top, int width, int height, const std::vector<std::uint8_t>& pixels,
                     int bitsPerPixel, bool interlaced = false);
std::string GifLoop(int count);

// ImageMagick's -coalesce frames of a fixture GIF (RGBA rows of the screen, frame after frame).
std::vector<QImage> CoalescedFrames(const std::string& fixture, int width, int height);

} // namespace kx::test
