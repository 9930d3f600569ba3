// GIF files for the tests and benchmarks of what GIF pictures cost: small files of huge pictures
// (frames of one colour throughout, coded as densely as LZW goes) and animations as programs make
// them (ImageMagick's convert and gifsicle), each with a red first frame and blue frames after it,
// so that a printed page tells which frame it shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace kx::test {

struct TBlankGifShape {
    int Width = 0, Height = 0;
    int Frames = 1;       // each of the whole screen
    int TableColours = 2; // of the global table (2, 4, ..., 256): black, white, then grey
    bool Interlaced = false;
};

// A GIF whose frames are of its first colour (black) throughout: each code stands for a run one
// pixel longer than the one before, until the table is full. 8,000 x 8,000 pixels take 44 KB a
// frame. (Interlacing changes only the order of rows, all alike.)
inline std::string BlankGif(const TBlankGifShape& shape) {
    std::string gif = shape.Frames > 1 ? "GIF89a" : "GIF87a";
    const auto le16 = [&gif](int v) {
        gif += char(v & 0xFF);
        gif += char(v >> 8);
    };
    int tableBits = 1;
    while ((1 << tableBits) < shape.TableColours && tableBits < 8)
        ++tableBits;
    le16(shape.Width);
    le16(shape.Height);
    gif += char(0x80 | (tableBits - 1));
    gif += std::string("\0\0", 2);
    for (int i = 0; i < 1 << tableBits; ++i)
        gif += std::string(3, i == 0 ? '\0' : i == 1 ? '\xFF' : '\x80');
    const int codeSize = std::max(tableBits, 2);
    // The image data: as for any frame of one colour, the same for each frame.
    std::string data;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    const auto put = [&](int code, int bits) {
        pending |= std::uint32_t(code) << pendingBits;
        for (pendingBits += bits; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
            data += char(pending & 0xFF);
    };
    const int clear = 1 << codeSize, end = clear + 1;
    int bits = codeSize + 1, next = clear + 2, longest = 0;
    put(clear, bits);
    for (std::int64_t left = std::int64_t(shape.Width) * shape.Height; left > 0;) {
        if (next == 4096) { // the table is full: it starts again
            put(clear, bits);
            bits = codeSize + 1;
            next = clear + 2;
            longest = 0;
        }
        const int run = int(std::min<std::int64_t>(longest + 1, left));
        // A run of one is the colour itself; a longer one the code made after the run before it.
        put(run == 1 ? 0 : clear + run, bits);
        left -= run;
        if (longest > 0 && ++next == 1 << bits && bits < 12)
            ++bits;
        longest = run;
    }
    put(end, bits);
    put(0, 7);
    std::string blocks;
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        blocks += char(block.size());
        blocks += block;
    }
    blocks += '\0';
    for (int f = 0; f < shape.Frames; ++f) {
        if (shape.Frames > 1)
            gif += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8); // a tenth of a second
        gif += ',';
        le16(0);
        le16(0);
        le16(shape.Width);
        le16(shape.Height);
        gif += char(shape.Interlaced ? 0x40 : 0);
        gif += char(codeSize);
        gif += blocks;
    }
    return gif + ';';
}

// Runs a program with its arguments (the program first); 0 when it ended well.
using TRunProgram = std::function<int(const std::vector<std::string>&)>;

struct TAnimationShape {
    int Width = 0, Height = 0;
    int Frames = 0;
    // Each frame after the first a box of 240 x 120 pixels somewhere on the screen, as a screen
    // recorder writes what changed; else each frame the whole screen, as a film turned into a GIF.
    bool Changes = false;
};

// An animation with a red first frame and blue ones after it, made in the folder by ImageMagick's
// convert (the first two frames) and gifsicle (the frames repeated): its bytes, empty when a program
// failed.
inline std::string ToolAnimation(const std::filesystem::path& folder, const TAnimationShape& shape,
                                 const TRunProgram& run) {
    const std::string screen = std::to_string(shape.Width) + "x" + std::to_string(shape.Height);
    const std::string two = (folder / "two.gif").string(), out = (folder / "animation.gif").string();
    std::vector<std::string> args = {"convert", "-size", screen, "xc:red"};
    if (shape.Changes)
        for (int f = 1; f < shape.Frames; ++f)
            args.insert(args.end(), {"(", "-size", "240x120", "xc:blue", "-repage",
                                     screen + "+" + std::to_string(f * 37 % std::max(shape.Width - 240, 1)) +
                                         "+" + std::to_string(f * 23 % std::max(shape.Height - 120, 1)),
                                     ")"});
    else
        args.insert(args.end(), {"-size", screen, "xc:blue"});
    // One global table for every frame, so that gifsicle repeats a frame as it is coded.
    args.insert(args.end(), {"+map", "-delay", "4", "-loop", "0", shape.Changes ? out : two});
    if (run(args) != 0)
        return {};
    if (!shape.Changes) {
        args = {"gifsicle", "--output", out, two, "#0"};
        for (int f = 1; f < shape.Frames; ++f)
            args.push_back("#1");
        if (run(args) != 0)
            return {};
    }
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace kx::test
