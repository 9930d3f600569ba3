#include "platform/graphics/DibFormat.h"

#include "platform/core/AllocationBudget.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kx {

namespace {

std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

std::string Number(std::int64_t n) {
    return std::to_string(n);
}

// The standard layout of bit fields whose masks are missing: 5-5-5 for 16 bits, 8-8-8 for 32.
void DefaultMasks(int bitCount, std::uint32_t (&masks)[3]) {
    if (bitCount == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
}

} // namespace

namespace {

// Why run-length data of that many bytes cannot be decoded into rows of rowBits bits; empty when it
// can.
std::string RunsReason(const TDibFormat& f, std::size_t dataBytes, int rowBits) {
    if (!f.RunLength() || (rowBits != 1 && rowBits != 4 && rowBits != 8))
        return "these pixels cannot be decoded as runs into rows of " + Number(rowBits) + " bits";
    return CheckDibData(f, dataBytes);
}

// Run-length rows of 4 or 8 bits, stored bottom-up, into rows of rowBits bits, each index as indexes
// gives it, once RunsReason found nothing against them: rowAt(y) gives the memory of the data's row
// y (counted from the bottom, as the data counts them; asked once for each row the runs reach, in
// their order), blank, or nullptr for a row whose runs are read but not written. Every write stays
// inside the row and the picture, whatever the counts, escapes and deltas say.
template <class TRowAt>
std::string DecodeRuns(const TDibFormat& f, std::span<const std::uint8_t> in, int rowBits,
                       const std::array<std::uint8_t, 256>& indexes, TRowAt&& rowAt,
                       const std::function<void(int)>& rowsDone) {
    const bool four = f.Compression == BI_RLE4;
    const int width = f.Width, height = f.Height;
    const std::string cut = "the run-length data ends inside a run";
    std::size_t i = 0;
    int x = 0, y = 0; // y counts the rows from the bottom, as the data does
    std::uint8_t* row = rowAt(0);
    auto put = [&](int at, unsigned index) {
        const unsigned value = indexes[index & 0xFF];
        switch (rowBits) {
        case 1: {
            const std::uint8_t bit = std::uint8_t(0x80 >> (at & 7));
            std::uint8_t& b = row[at >> 3];
            b = value & 1 ? std::uint8_t(b | bit) : std::uint8_t(b & ~bit);
            break;
        }
        case 4: {
            std::uint8_t& b = row[at >> 1];
            b = (at & 1) ? std::uint8_t((b & 0xF0) | (value & 0x0F)) : std::uint8_t((b & 0x0F) | value << 4);
            break;
        }
        default:
            row[at] = std::uint8_t(value);
            break;
        }
    };
    // Past the row's end nothing is written until the next row: x stops at the width.
    auto right = [&](int n) { x = int(std::min<std::int64_t>(std::int64_t(x) + n, width)); };
    auto up = [&](int n) {
        y = int(std::min<std::int64_t>(std::int64_t(y) + n, height));
        if (y < height)
            row = rowAt(y);
        if (rowsDone)
            rowsDone(y);
    };
    while (y < height) {
        if (i == in.size()) {
            // The data may leave out the escapes that end the last row and the picture; data that ends
            // before the last row is a file cut short.
            if (y == height - 1)
                return {};
            return "the run-length data ends after " + Number(y) + " of " + Number(height) + " rows";
        }
        if (in.size() - i < 2)
            return cut;
        const unsigned count = in[i], value = in[i + 1];
        i += 2;
        if (count > 0) {
            // A coded run: one index (8 bits) or two alternating ones (4 bits).
            const int n = row ? std::min(int(count), width - x) : 0;
            for (int k = 0; k < n; ++k)
                put(x + k, four ? ((k & 1) ? value & 0x0F : value >> 4) : value);
            right(int(count));
            continue;
        }
        switch (value) {
        case 0: // the end of a row: the rest of it stays 0
            x = 0;
            up(1);
            break;
        case 1: // the end of the picture
            if (rowsDone)
                rowsDone(height);
            return {};
        case 2: // a move right and up
            if (in.size() - i < 2)
                return cut;
            right(in[i]);
            if (in[i + 1] > 0)
                up(in[i + 1]);
            i += 2;
            break;
        default: { // indexes as they stand, padded to an even number of bytes
            const std::size_t bytes = four ? (std::size_t(value) + 1) / 2 : value;
            if (in.size() - i < bytes)
                return cut;
            const int n = row ? std::min(int(value), width - x) : 0;
            for (int k = 0; k < n; ++k) {
                const std::uint8_t b = in[i + std::size_t(four ? k / 2 : k)];
                put(x + k, four ? ((k & 1) ? b & 0x0F : b >> 4) : b);
            }
            right(int(value));
            // The padding of the data's last run may be missing.
            i = std::min(i + bytes + (bytes & 1), in.size());
            break;
        }
        }
    }
    return {};
}

} // namespace

std::string DecodeDibRuns(const TDibFormat& f, std::span<const std::uint8_t> in, std::uint8_t* top,
                          std::ptrdiff_t stride, int rowBits, const std::array<std::uint8_t, 256>& indexes,
                          const std::function<void(int)>& rowsDone) {
    if (std::string reason = RunsReason(f, in.size(), rowBits); !reason.empty())
        return reason;
    const std::size_t rowBytes = DibRowBytes(f.Width, rowBits);
    for (int y = 0; y < f.Height; ++y)
        std::memset(top + std::ptrdiff_t(y) * stride, 0, rowBytes);
    const auto rowAt = [&](int y) { return top + std::ptrdiff_t(f.Height - 1 - y) * stride; };
    return DecodeRuns(f, in, rowBits, indexes, rowAt, rowsDone);
}

std::string DecodeDibRunRows(const TDibFormat& f, std::span<const std::uint8_t> in, int rowBits,
                             const std::array<std::uint8_t, 256>& indexes,
                             const std::function<bool(int)>& wanted,
                             const std::function<void(int, const std::uint8_t*)>& onRow) {
    if (std::string reason = RunsReason(f, in.size(), rowBits); !reason.empty())
        return reason;
    std::vector<std::uint8_t> buffer(DibRowBytes(f.Width, rowBits));
    // The data's row in the buffer (counted from the bottom), and whether it is wanted.
    int current = -1;
    bool written = false;
    // Hands on the row in the buffer and the blank ones the runs skipped before the data's row y.
    const auto handOn = [&](int y) {
        if (written)
            onRow(f.Height - 1 - current, buffer.data());
        for (int skipped = current + 1; skipped < y; ++skipped)
            if (wanted(f.Height - 1 - skipped)) {
                std::fill(buffer.begin(), buffer.end(), std::uint8_t(0));
                onRow(f.Height - 1 - skipped, buffer.data());
            }
        current = y;
        written = y < f.Height && wanted(f.Height - 1 - y);
        if (written)
            std::fill(buffer.begin(), buffer.end(), std::uint8_t(0));
    };
    const auto rowAt = [&](int y) -> std::uint8_t* {
        handOn(y);
        return written ? buffer.data() : nullptr;
    };
    std::string reason = DecodeRuns(f, in, rowBits, indexes, rowAt, {});
    if (reason.empty())
        handOn(f.Height);
    return reason;
}

namespace {

// Every index as it stands.
std::array<std::uint8_t, 256> OwnIndexes() {
    std::array<std::uint8_t, 256> indexes{};
    for (std::size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = std::uint8_t(i);
    return indexes;
}

} // namespace

// ---- colour masks ----------------------------------------------------------------------------------------

TColorMasks::TColorMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    const std::uint32_t masks[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        TChannel& c = FChannels[i];
        c.Mask = masks[i];
        if (c.Mask == 0)
            continue;
        c.Shift = std::countr_zero(c.Mask);
        c.Max = c.Mask >> c.Shift;
        if (c.Max <= 0xFFFF) {
            c.Levels.resize(std::size_t(c.Max) + 1);
            for (std::uint32_t v = 0; v <= c.Max; ++v)
                c.Levels[v] = std::uint8_t((std::uint64_t(v) * 255 + c.Max / 2) / c.Max);
        }
    }
}

int TColorMasks::TChannel::operator()(std::uint32_t pixel) const {
    if (Mask == 0)
        return 0;
    const std::uint32_t v = (pixel & Mask) >> Shift;
    return Levels.empty() ? int((std::uint64_t(v) * 255 + Max / 2) / Max) : Levels[v];
}

std::string TColorMasks::Check(std::uint32_t red, std::uint32_t green, std::uint32_t blue, int bitCount) {
    const std::uint32_t masks[3] = {red, green, blue};
    const std::uint32_t pixel = bitCount >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << bitCount) - 1;
    static const char* const names[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t m = masks[i];
        const std::string name = std::string("the ") + names[i] + " mask";
        if (m == 0)
            return name + " is 0";
        if (m & ~pixel)
            return name + " lies beyond the " + Number(bitCount) + " bits of a pixel";
        const std::uint32_t run = m >> std::countr_zero(m);
        if (std::popcount(run) != int(std::bit_width(run)))
            return name + " is not one run of bits";
    }
    if ((red & green) || (red & blue) || (green & blue))
        return "the colour masks overlap";
    return {};
}

QRgb TColorMasks::operator()(std::uint32_t pixel) const {
    return qRgb(FChannels[0](pixel), FChannels[1](pixel), FChannels[2](pixel));
}

bool TColorMasks::Standard32() const {
    return FChannels[0].Mask == 0xFF0000 && FChannels[1].Mask == 0xFF00 && FChannels[2].Mask == 0xFF;
}

// ---- the header ------------------------------------------------------------------------------------------

std::string ReadDibFormat(std::span<const std::uint8_t> info, TDibFormat& f, unsigned usage,
                          TDibPixels pixels) {
    f = TDibFormat();
    if (info.size() < 4)
        return "the header is cut short";
    const std::uint32_t headerSize = U32(info, 0);
    const bool core = headerSize == 12;
    // The old core header; OS/2 2.x headers of 16 to 64 bytes, in steps of four below the Windows
    // header's 40; Windows headers of 40 bytes and more.
    if (!core && (headerSize < 16 || (headerSize < 40 && headerSize % 4 != 0)))
        return "a header of " + Number(headerSize) + " bytes is not a bitmap header";
    if (info.size() < headerSize)
        return "the header is cut short";
    // A field the header does not reach is 0.
    auto field = [&](std::size_t at) { return at + 4 <= headerSize ? U32(info, at) : 0; };
    std::size_t colorBytes = 4;
    std::int64_t width = 0, height = 0;
    std::uint32_t colorsUsed = 0;
    if (core) { // 16-bit sizes, three-byte colours
        width = U16(info, 4);
        height = std::int16_t(U16(info, 6));
        f.BitCount = int(U16(info, 10));
        colorBytes = 3;
    } else {
        width = std::int32_t(U32(info, 4));
        height = std::int32_t(U32(info, 8));
        f.BitCount = int(U16(info, 14));
        f.Compression = field(16);
        f.XPelsPerMeter = std::int32_t(field(24));
        f.YPelsPerMeter = std::int32_t(field(28));
        colorsUsed = field(32);
    }
    if (const std::string reason = NoPixelsReason(width, height); !reason.empty())
        return reason;
    if (width < 0)
        return "a picture of " + Number(width) + " x " + Number(height) +
               " pixels cannot be read: its width is negative";
    if (height == INT32_MIN)
        return "a picture of " + Number(width) + " x " + Number(height) +
               " pixels cannot be read: its height is out of range";
    f.Width = std::int32_t(width);
    f.BottomUp = height > 0;
    f.Height = std::int32_t(height < 0 ? -height : height);

    switch (f.BitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return "pictures of " + Number(f.BitCount) + " bits per pixel are not supported";
    }
    const bool runs =
        (f.Compression == BI_RLE8 && f.BitCount == 8) || (f.Compression == BI_RLE4 && f.BitCount == 4);
    const bool fields = f.Compression == BI_BITFIELDS && (f.BitCount == 16 || f.BitCount == 32);
    if (f.Compression != BI_RGB && !runs && !fields)
        return "compression " + Number(f.Compression) + " is not supported for " + Number(f.BitCount) +
               " bits per pixel";
    if (runs && !f.BottomUp)
        return "a top-down picture cannot be coded as runs";

    std::size_t at = headerSize;
    if (fields) {
        const std::size_t maskAt = headerSize >= 52 ? 40 : headerSize;
        if (info.size() >= maskAt + 12) {
            for (int i = 0; i < 3; ++i)
                f.Masks[i] = U32(info, maskAt + std::size_t(i) * 4);
            if (headerSize < 52)
                at += 12;
        } else {
            DefaultMasks(f.BitCount, f.Masks);
        }
        if (const std::string reason = TColorMasks::Check(f.Masks[0], f.Masks[1], f.Masks[2], f.BitCount);
            !reason.empty())
            return reason;
    } else if (f.BitCount == 16 || f.BitCount == 32) {
        DefaultMasks(f.BitCount, f.Masks);
    }

    // The colour table: biClrUsed entries of any bit count (a palette that pictures of more than 8
    // bits carry as a hint), else 2^bits of 8 bits or fewer; a core header always has 2^bits.
    const std::size_t palette = f.BitCount <= 8 ? std::size_t(1) << f.BitCount : 0;
    std::uint64_t entries = core ? palette : colorsUsed != 0 ? colorsUsed : palette;
    const std::size_t entryBytes = usage == DIB_PAL_COLORS ? 2 : colorBytes;
    const std::size_t room = (info.size() - at) / entryBytes;
    // A count of more entries than the bit count uses (of 8 bits or fewer), or, above 8 bits, than the
    // block holds, is a damaged one (such as 3 at 1 bit, or 305,402,420): it says nothing of where the
    // pixels start.
    const bool damagedCount = !core && entries > palette && (palette != 0 || entries > room);
    const std::uint64_t pixelBytes =
        AllocationBytes({std::int64_t(DibRowBytes(f.Width, f.BitCount)), f.Height});
    // The size of the pixel data as the header gives it (biSizeImage): of runs, or of rows with
    // whatever padding their writer put after them. Taken when the block holds it and it holds the
    // rows.
    const std::uint64_t imageSize = core ? 0 : field(20);
    const bool imageSizeFits =
        imageSize != 0 && imageSize <= info.size() - at && (f.RunLength() || imageSize >= pixelBytes);
    if (pixels == TDibPixels::AfterTable && (core || damagedCount) &&
        (imageSizeFits || (f.Compression == BI_RGB && info.size() - at >= pixelBytes))) {
        // A core header names no table length either; some writers put fewer than 2^bits entries
        // before the pixels. A packed DIB ends with its pixel data: its table holds the entries
        // that leave room for the data the header gives, else for the rows, at most those the
        // header counts. A BMP file says where its pixels start, and an enhanced metafile's record
        // where its table ends; the header's image size puts them at the same place.
        entries = std::min<std::uint64_t>(
            entries, (info.size() - at - (imageSizeFits ? imageSize : pixelBytes)) / entryBytes);
    } else if (damagedCount) {
        // The table of a block of its own is the block's; before runs, or pixels cut short, the
        // table holds what the bit count uses.
        entries = pixels == TDibPixels::AfterTable ? palette : std::min<std::uint64_t>(entries, room);
    }
    if (entries > room) {
        if (pixels == TDibPixels::AtEndOfInfo)
            entries = room;
        else
            return "the colour table is cut short";
    }
    if (palette != 0) {
        const std::size_t used = std::min<std::size_t>(std::size_t(entries), palette);
        f.Colors.assign(palette, qRgb(0, 0, 0));
        for (std::size_t i = 0; i < used; ++i) {
            const std::size_t e = at + i * entryBytes;
            if (usage == DIB_PAL_COLORS) {
                // Palette indexes: without the palette, a grey ramp keeps the picture readable.
                const int v = used > 1 ? int(U16(info, e) % used * 255 / (used - 1)) : 0;
                f.Colors[i] = qRgb(v, v, v);
            } else {
                f.Colors[i] = qRgb(info[e + 2], info[e + 1], info[e]);
            }
        }
    }
    f.TableEntries = std::size_t(entries);
    f.InfoBytes = at + f.TableEntries * entryBytes;
    return {};
}

std::uint64_t BmpPixelOffset(std::uint32_t offBits, std::uint32_t headerSize, std::uint64_t fileSize) {
    return offBits >= 14 + std::uint64_t(headerSize) && offBits <= fileSize ? offBits : 0;
}

std::string CheckDibData(const TDibFormat& f, std::size_t dataBytes) {
    if (f.RunLength()) {
        if (AllocationBytes({f.Width, f.Height}) >
            AllocationBytes({std::int64_t(std::min<std::size_t>(dataBytes, INT64_MAX)), RleMaxPixelsPerByte}))
            return "a picture of " + Number(f.Width) + " x " + Number(f.Height) +
                   " pixels cannot come from " + Number(std::int64_t(dataBytes)) +
                   " bytes of run-length data";
        return {};
    }
    const std::uint64_t need = AllocationBytes({std::int64_t(DibRowBytes(f.Width, f.BitCount)), f.Height});
    if (need > dataBytes)
        return "the pixels are cut short: " + Number(std::int64_t(dataBytes)) + " of " +
               (need == UnaffordableBytes ? std::string("more") : Number(std::int64_t(need))) + " bytes";
    return {};
}

std::string DecodeDibPixels(const TDibFormat& f, std::span<const std::uint8_t> bits, std::uint8_t* top,
                            std::ptrdiff_t stride, const std::function<void(int rowsDone)>& rowsDone) {
    if (std::string reason = CheckDibData(f, bits.size()); !reason.empty())
        return reason;
    if (f.RunLength()) {
        static const std::array<std::uint8_t, 256> own = OwnIndexes();
        return DecodeDibRuns(f, bits, top, stride, f.BitCount, own, rowsDone);
    }
    const TDibRowDecoder decode(f);
    for (int y = 0; y < f.Height; ++y)
        decode(bits.data() + decode.DataRowAt(y), top + std::ptrdiff_t(y) * stride);
    return {};
}

int RunTableBits(const TDibFormat& f, std::array<std::uint8_t, 256>& indexes) {
    indexes = OwnIndexes();
    if (!f.RunLength())
        return f.RowBitCount();
    const std::size_t entries = f.TableEntries;
    for (const int bits : {1, 4}) {
        const std::size_t room = std::size_t(1) << bits;
        if (bits >= f.BitCount || entries > room)
            continue;
        // The entry after the table is black already; a full table needs a black of its own.
        std::size_t black = entries;
        for (std::size_t i = 0; entries == room && i < entries && black == entries; ++i)
            if (qRed(f.Colors[i]) == 0 && qGreen(f.Colors[i]) == 0 && qBlue(f.Colors[i]) == 0)
                black = i;
        if (black == room)
            continue;
        for (std::size_t i = entries; i < indexes.size(); ++i)
            indexes[i] = std::uint8_t(black);
        return bits;
    }
    return f.BitCount;
}

// ---- rows one at a time ----------------------------------------------------------------------------------

TDibRowDecoder::TDibRowDecoder(const TDibFormat& f)
    : FWidth(f.Width), FHeight(f.Height), FBitCount(f.BitCount), FOutBits(f.RowBitCount()),
      FBottomUp(f.BottomUp), FInBytes(DibRowBytes(f.Width, f.BitCount)),
      FOutBytes(DibRowBytes(f.Width, f.RowBitCount())), FMasks(f.Masks[0], f.Masks[1], f.Masks[2]),
      FMasked(f.BitCount == 16 || (f.BitCount == 32 && !FMasks.Standard32())) {}

std::uint64_t TDibRowDecoder::DataRowAt(int y) const {
    return std::uint64_t(FBottomUp ? FHeight - 1 - y : y) * FInBytes;
}

void TDibRowDecoder::operator()(const std::uint8_t* in, std::uint8_t* out) const {
    if (!FMasked) {
        // 1, 4, 8 and 24 bits, and 32 bits in the standard layout, as they stand.
        std::memcpy(out, in, FInBytes);
        return;
    }
    // 16- and 32-bit pixels placed by their masks, as 24-bit (blue, green, red) or 32-bit rows.
    const int pixelBytes = FBitCount / 8, outPixel = FOutBits / 8;
    std::memset(out, 0, FOutBytes);
    for (int x = 0; x < FWidth; ++x, in += pixelBytes, out += outPixel) {
        std::uint32_t v = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8;
        if (pixelBytes == 4)
            v |= std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
        const QRgb c = FMasks(v);
        out[0] = std::uint8_t(qBlue(c));
        out[1] = std::uint8_t(qGreen(c));
        out[2] = std::uint8_t(qRed(c));
        if (outPixel == 4)
            out[3] = 0xFF;
    }
}

} // namespace kx
