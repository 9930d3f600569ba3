// The one reader of device-independent bitmap data: the layout that a DIB's header, colour table
// and bit-field masks give, and the decoding of its pixels into plain rows. It reads every kind a
// BMP file or a metafile record may hold: 1, 4, 8 and 24 bits, 4 and 8 bits coded as runs
// (BI_RLE4, BI_RLE8), 16 bits as 5-5-5 or with bit-field masks, and 32 bits with or without masks;
// bottom-up rows, and top-down ones where the kind allows them. BMP files (TBitmap), the metafile
// player and the imaging library's BMP codec all decode through it.
#pragma once

#include "platform/graphics/Dib.h"

#include <QRgb>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kx {

// Run-length data codes at most 255 pixels in two bytes (about 128 a byte), but its escapes may skip
// pixels (to the end of a row, or right and up) and leave them blank, as encoders do for a picture's
// empty areas. A picture of more pixels than this many for each byte of its data is taken for
// damaged, not for one made almost wholly of skips: eight times what runs hold leaves room for
// rows and areas skipped by escapes, while a few kilobytes of escapes claiming a picture of tens of
// millions of pixels are refused before anything is sized for it.
constexpr std::int64_t RleMaxPixelsPerByte = 1024;

// The three masks of 16- and 32-bit pixels and the 8-bit channels they give.
class TColorMasks {
public:
    TColorMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
    // Why these masks cannot place the colours of pixels of bitCount bits: a mask of 0, one that is
    // not one run of bits or lies beyond the pixel, masks that overlap; empty when they can.
    static std::string Check(std::uint32_t red, std::uint32_t green, std::uint32_t blue, int bitCount);
    // The colour of a pixel; each channel is scaled to 0..255, rounded.
    QRgb operator()(std::uint32_t pixel) const;
    // The masks of 32-bit pixels held as blue, green, red and a spare byte: the pixels as they stand.
    bool Standard32() const;

private:
    struct TChannel {
        std::uint32_t Mask = 0;
        int Shift = 0;
        std::uint32_t Max = 0;
        std::vector<std::uint8_t> Levels; // channel value to 0..255, for channels of up to 16 bits
        int operator()(std::uint32_t pixel) const;
    };
    TChannel FChannels[3];
};

// What a DIB's header and colour table (or masks) say about its pixels.
struct TDibFormat {
    std::int32_t Width = 0;
    std::int32_t Height = 0; // rows; always positive
    bool BottomUp = true;    // the first row of the data is the picture's bottom row
    int BitCount = 0;        // of the data: 1, 4, 8, 16, 24 or 32
    std::uint32_t Compression = BI_RGB;
    std::uint32_t Masks[3] = {}; // red, green, blue of 16- and 32-bit pixels
    std::vector<QRgb> Colors;    // 1, 4 and 8 bits: 2^BitCount entries, black past the file's table
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
    std::size_t InfoBytes = 0;    // the header with its masks and colour table
    std::size_t TableEntries = 0; // the entries of the colour table the info block holds

    // Bits per pixel of the rows the decoder gives: 16-bit pixels become 24-bit ones, the runs the
    // indexes they code; every other kind keeps its bits.
    int RowBitCount() const { return BitCount == 16 ? 24 : BitCount; }
    bool RunLength() const { return Compression == BI_RLE4 || Compression == BI_RLE8; }
};

// Where a DIB's pixels start, which decides how much colour table its info block holds.
enum class TDibPixels {
    // Right after the info block: a packed DIB (a rich-text picture, a Windows metafile's record).
    // The block holds the header, the masks and every colour entry the header counts (biClrUsed,
    // else 2^bits for 8 bits or fewer); a block too short for them is damaged. A core header names
    // no table length, and a damaged count none that can be trusted: their table holds the entries
    // that leave room at the block's end for the pixel data the header's image size gives
    // (biSizeImage: runs, or rows with padding after them), else for the rows (at most the entries
    // the header counts; before runs of no image size, those the bit count uses).
    AfterTable,
    // Where a BMP file's header puts them (bfOffBits): the info block ends there, and a colour table
    // that the header claims longer than the room before the pixels holds the entries that fit.
    AtEndOfInfo,
    // Apart from the info block, which holds the header, the masks and the colour table alone (an
    // enhanced metafile's record gives each its place and size): a block too short for the entries
    // the header counts is damaged, but the table of a damaged count is the block's.
    Apart,
};

// Reads a BITMAPINFO: a core header (12 bytes, three-byte colours), an OS/2 2.x header (16 to 64
// bytes; the fields it does not reach are 0) or a Windows header of 40 bytes and more, then the
// masks of bit fields (inside a longer header or after a 40-byte one) and the colour table (usage
// DIB_PAL_COLORS: palette indexes, shown as a grey ramp). Every bit count may carry a table of
// biClrUsed entries: the pixels follow it; for 8 bits or fewer the first 2^bits entries are the
// colours (without biClrUsed all 2^bits of them), and entries the table lacks are black. A biClrUsed
// over 2^bits (of 8 bits or fewer), or above 8 bits beyond what the block holds, is a damaged count,
// for every reader alike: the table is then where the pixels' place (see TDibPixels) puts its end.
// Bit fields whose masks the block does not hold take the standard layout of their bit count
// (5-5-5, 8-8-8). Gives the reason the pixels cannot be decoded (the picture's size, an unknown bit
// count or compression, runs with top-down rows, bad masks, a cut colour table); empty when they can.
std::string ReadDibFormat(std::span<const std::uint8_t> info, TDibFormat& format,
                          unsigned usage = DIB_RGB_COLORS, TDibPixels pixels = TDibPixels::AfterTable);

// Where the pixels of a BMP file start: at its bfOffBits when that lies past the file header and
// the info header and inside the file; 0 when it does not, and the DIB is then read as a packed one.
std::uint64_t BmpPixelOffset(std::uint32_t offBits, std::uint32_t headerSize, std::uint64_t fileSize);

// Whether pixel data of that many bytes can hold the picture: the rows of uncompressed data, or,
// for runs, at most RleMaxPixelsPerByte pixels a byte. Gives the reason, empty when it can; checked
// before anything is sized for the picture.
std::string CheckDibData(const TDibFormat& format, std::size_t dataBytes);

// Decodes the pixel data into format.Height rows of format.RowBitCount() bits, each
// DibRowBytes(width, RowBitCount()) bytes long: the picture's top row at top, the next at top +
// stride (a negative stride fills bottom-up memory). Runs that pass the end of a row or of the
// picture are cut there, and pixels the runs skip are index 0; data that ends inside a run, or
// before the runs reach the last row, is refused. Gives the reason the data cannot be decoded,
// empty when it was. rowsDone, when given, hears the progress of run-length data.
std::string DecodeDibPixels(const TDibFormat& format, std::span<const std::uint8_t> bits, std::uint8_t* top,
                            std::ptrdiff_t stride, const std::function<void(int rowsDone)>& rowsDone = {});
// Decodes run-length data as DecodeDibPixels does, into rows of rowBits bits a pixel (1, 4 or 8),
// each index of the data written as indexes gives it: a picture whose colour table holds fewer
// colours than its data's bits can name, held in the bits of its table. Gives the reason the data
// cannot be decoded (also data that is not run-length), empty when it was.
std::string DecodeDibRuns(const TDibFormat& format, std::span<const std::uint8_t> bits, std::uint8_t* top,
                          std::ptrdiff_t stride, int rowBits, const std::array<std::uint8_t, 256>& indexes,
                          const std::function<void(int rowsDone)>& rowsDone = {});
// Decodes run-length data as DecodeDibRuns does, a row at a time into a row of its own, for a
// picture too large to be held whole: each row that wanted asks for (its number counted from the
// picture's top) is handed to onRow once it is complete, in the order of the data (the bottom row
// first), a row the runs skip as index 0. The runs of other rows are read but not written. Gives the
// reason the data cannot be decoded, empty when it was (the rows handed on before it make no
// picture).
std::string DecodeDibRunRows(const TDibFormat& format, std::span<const std::uint8_t> bits, int rowBits,
                             const std::array<std::uint8_t, 256>& indexes,
                             const std::function<bool(int row)>& wanted,
                             const std::function<void(int row, const std::uint8_t* pixels)>& onRow);

// The bits the indexes of a run-length picture can be held in, and the index each index of its data
// is held as (indexes): those of a colour table of two entries in one bit a pixel, of sixteen in four
// (the depth of its table, as a GIF's picture is held), when every index past the table, which is
// black, has a black of the table to go to; else the data's own bits, each index as it stands.
int RunTableBits(const TDibFormat& format, std::array<std::uint8_t, 256>& indexes);

// The rows of uncompressed pixel data decoded one at a time, each as DecodeDibPixels decodes it, for a
// picture too large to be held whole, whose rows are read as they are needed.
class TDibRowDecoder {
public:
    explicit TDibRowDecoder(const TDibFormat& format);
    // The bytes of one row of the data.
    std::size_t DataRowBytes() const { return FInBytes; }
    // Where the picture's row y (counted from its top) starts in the data.
    std::uint64_t DataRowAt(int y) const;
    // One row of the data into a row of format.RowBitCount() bits (DibRowBytes(width, RowBitCount())
    // bytes).
    void operator()(const std::uint8_t* in, std::uint8_t* out) const;

private:
    int FWidth, FHeight, FBitCount, FOutBits;
    bool FBottomUp;
    std::size_t FInBytes, FOutBytes;
    TColorMasks FMasks;
    bool FMasked; // 16 bits, or 32 bits in another layout than blue, green, red and a spare byte
};

} // namespace kx
