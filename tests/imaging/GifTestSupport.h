// Helpers of the GIF tests: GIF files made by ImageMagick and gifsicle, their frames as
// ImageMagick composes them, and images loaded from bytes.
#pragma once

#include "imaging/codecs/GifImage.h"
#include "support/TestSupport.h"

#include <QImage>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {

// Runs an outside tool with a generous time limit (the machine may be busy with parallel tests).
ToolResult RunGifTool(const std::string& program, const std::vector<std::string>& args);

// Loads GIF bytes into a new image; warnings are collected when a list is given.
std::unique_ptr<TGIFImage> LoadGif(const std::string& bytes, std::vector<std::string>* warnings = nullptr);
std::string SaveGif(TGIFImage& image);

// The frames of a GIF file as ImageMagick's -coalesce gives them (RGBA, the screen's size).
std::vector<QImage> MagickCoalesce(const std::string& path);
// Largest channel difference between two RGBA images over the pixels that are opaque in either;
// pixels transparent in exactly one of them count as 255.
int MaxRgbaDifference(const QImage& a, const QImage& b);

// A small true-colour test picture with `colors` distinct colours at most.
QImage TestPicture(int width, int height, int colors);
// Writes an image as PPM (P6).
void WritePpm(const QImage& image, const std::string& path);

// A GIF byte stream built by hand: header, global table, blocks.
struct TGifBytes {
    std::string Data;
    TGifBytes& Header(int width, int height, int globalColors, const std::string& version = "89a");
    TGifBytes& Raw(const std::string& bytes);
    TGifBytes& Byte(int b);
    TGifBytes& Word(int w);
    // Image descriptor, then image data of the given LZW codes (code size byte minCodeSize).
    TGifBytes& Image(int left, int top, int width, int height, const std::vector<int>& codes, int minCodeSize,
                     bool interlaced = false, int localColors = 0);
    TGifBytes& Comment(const std::string& text);
    TGifBytes& Control(int disposal, int delay, bool transparent, int index);
    TGifBytes& Trailer() { return Byte(';'); }
};

// Packs codes least significant bit first with the widths a decoder uses (no table resets
// except at clear codes), as sub-blocks.
std::string PackCodes(const std::vector<int>& codes, int minCodeSize);

} // namespace kx::test
