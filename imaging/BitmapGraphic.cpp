#include "imaging/BitmapGraphic.h"

#include "imaging/codecs/GbmBridge.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/DibFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kx {

namespace {

std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Dots per inch of a pixels-per-metre value; 0 (no resolution) when it is none or out of range.
std::uint16_t DpiOf(std::int32_t pelsPerMeter) {
    if (pelsPerMeter <= 0)
        return 0;
    const std::int64_t dpi = Round(pelsPerMeter * 0.0254);
    return dpi > 65535 ? 0 : std::uint16_t(dpi);
}

// Where a BMP file at a stream's start keeps its pixels and what its header says of them.
struct TBmpLayout {
    TDibFormat Format;
    std::uint64_t PixelsAt = 0;
    std::uint64_t DataBytes = 0; // from the pixels to the file's end
    std::uint32_t HeaderSize = 0;
    int HeldBits = 0;                        // as TBmpPictureShape::Bits
    std::array<std::uint8_t, 256> Indexes{}; // each index of run-length data as it is held
};

// Reads the layout as the platform's reader and the bitmap codec read it; false where only a load
// tells what the file holds.
bool ReadLayout(TStream& stream, TBmpLayout& layout) {
    const std::int64_t fileSize = stream.Size();
    std::uint8_t head[18] = {};
    stream.SetPosition(0);
    if (stream.Read(head, sizeof head) != sizeof head || head[0] != 'B' || head[1] != 'M')
        return false;
    const std::uint32_t headerSize = Get32(head + 14);
    layout.HeaderSize = headerSize;
    layout.PixelsAt =
        BmpPixelOffset(Get32(head + 10), headerSize, std::uint64_t(std::max<std::int64_t>(fileSize, 0)));
    // The longest header is 124 bytes; the reader looks no further than the masks and 256 colour
    // entries after it.
    if (layout.PixelsAt == 0 || headerSize > 1024)
        return false;
    std::vector<std::uint8_t> info(
        std::min<std::uint64_t>(layout.PixelsAt - 14, std::uint64_t(headerSize) + 12 + 4 * 256));
    stream.SetPosition(14);
    if (stream.Read(info.data(), std::int64_t(info.size())) != std::int64_t(info.size()) ||
        !ReadDibFormat(info, layout.Format, DIB_RGB_COLORS, TDibPixels::AtEndOfInfo).empty())
        return false;
    layout.DataBytes = std::uint64_t(fileSize) - layout.PixelsAt;
    layout.HeldBits = std::min(RunTableBits(layout.Format, layout.Indexes), 24);
    return true;
}

} // namespace

bool TBitmapGraphic::ReadShape(TStream& source, TBmpPictureShape& shape) {
    const std::int64_t position = source.Position();
    std::unique_ptr<TMemoryStream> copy;
    TStream& stream = StreamFromStart(source, copy);
    TBmpLayout layout;
    const bool read = ReadLayout(stream, layout);
    source.SetPosition(position);
    if (!read)
        return false;
    const TDibFormat& f = layout.Format;
    shape.Width = f.Width;
    shape.Height = f.Height;
    shape.Bits = layout.HeldBits;
    // As a load reads the resolution: from headers that hold both its fields.
    shape.XDpi = layout.HeaderSize >= 32 ? DpiOf(f.XPelsPerMeter) : 0;
    shape.YDpi = layout.HeaderSize >= 32 ? DpiOf(f.YPelsPerMeter) : 0;
    return true;
}

void TBitmapGraphic::SampledLoadFromStream(TStream& source, int width, int height) {
    FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, 0, 0, 100, FLastPercent);
    std::unique_ptr<TMemoryStream> copy;
    TStream& stream = StreamFromStart(source, copy);
    const auto invalid = [](const std::string& reason) {
        throw EInvalidGraphic("Bitmap image is not valid: " + reason);
    };
    TBmpLayout layout;
    if (!ReadLayout(stream, layout))
        invalid("its header cannot be read");
    const TDibFormat& f = layout.Format;
    // The picture is sized only once the file is known to hold its pixels.
    if (std::string reason =
            CheckDibData(f, std::size_t(std::min<std::uint64_t>(layout.DataBytes, SIZE_MAX)));
        !reason.empty())
        invalid(reason);
    width = std::clamp(width, 1, f.Width);
    height = std::clamp(height, 1, f.Height);
    const int bits = layout.HeldBits;
    TMaxLogPalette palette;
    if (bits <= 8) {
        palette.palVersion = 0x0300;
        palette.palNumEntries = std::uint16_t(1 << bits);
        for (int i = 0; i < palette.palNumEntries; ++i) {
            const QRgb c = f.Colors[std::size_t(i)];
            palette.palPalEntry[std::size_t(i)] = {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)),
                                                   std::uint8_t(qBlue(c)), 0};
        }
    }
    const TImageFormat format = BitCountToImageFormat(bits);
    NewImage(width, height, format, bits <= 8 ? &palette : nullptr, 0, 0);

    // Each row of the picture (counted from its top) that the image shows, in order, and the file's
    // pixel nearest to each of the image's columns.
    const std::vector<int> rows = NearestPixels(height, f.Height), columns = NearestPixels(width, f.Width);
    const TSetPixelFunc setPixel = CSetPixelArray[format];
    // A decoded row of the file into the image's row y: indexes as they are held, colours of 24 bits
    // (of 32, the first three bytes).
    const int rowBits = f.RunLength() ? bits : f.RowBitCount();
    // One row of the file at a time, at its own width.
    CheckImageAllocation("BMP row", f.Width, 1, rowBits);
    const auto sample = [&](const std::uint8_t* pixels, int y) {
        std::uint8_t* out = GetScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int at = columns[std::size_t(x)];
            std::uint32_t value = 0;
            switch (rowBits) {
            case 1:
                value = GetPixelBc1(pixels, at);
                break;
            case 4:
                value = GetPixelBc4(pixels, at);
                break;
            case 8:
                value = GetPixelBc8(pixels, at);
                break;
            default: {
                const std::uint8_t* p = pixels + std::size_t(at) * std::size_t(rowBits / 8);
                value = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
                break;
            }
            }
            setPixel(out, x, value);
        }
    };
    const auto imageRow = [&rows](int row) {
        const auto at = std::lower_bound(rows.begin(), rows.end(), row);
        return at != rows.end() && *at == row ? int(at - rows.begin()) : -1;
    };

    if (f.RunLength()) {
        CheckAllocation("BMP run-length data", layout.DataBytes);
        std::vector<std::uint8_t> runs(std::size_t(layout.DataBytes));
        stream.SetPosition(std::int64_t(layout.PixelsAt));
        stream.ReadBuffer(runs.data(), std::int64_t(runs.size()));
        FLastPercent = DoProgress(this, OnProgress, 5, 0, 100, FLastPercent);
        const std::string reason = DecodeDibRunRows(
            f, runs, bits, layout.Indexes, [&](int row) { return imageRow(row) >= 0; },
            [&](int row, const std::uint8_t* pixels) { sample(pixels, imageRow(row)); });
        if (!reason.empty()) {
            Clear();
            invalid(reason);
        }
    } else {
        const TDibRowDecoder decode(f);
        std::vector<std::uint8_t> in(decode.DataRowBytes()), row(DibRowBytes(f.Width, f.RowBitCount()));
        // In the order of the file's rows.
        for (int i = 0; i < height; ++i) {
            const int y = f.BottomUp ? height - 1 - i : i;
            stream.SetPosition(std::int64_t(layout.PixelsAt + decode.DataRowAt(rows[std::size_t(y)])));
            stream.ReadBuffer(in.data(), std::int64_t(in.size()));
            decode(in.data(), row.data());
            sample(row.data(), y);
            FLastPercent = DoProgress(this, OnProgress, i + 1, 0, height, FLastPercent);
        }
    }
    Changed();
    FLastPercent = DoProgress(this, OnProgress, 100, 0, 100, FLastPercent);
}

bool TBitmapGraphic::CanRead(TStream& stream) const {
    char sig[2];
    const std::int64_t n = stream.Read(sig, 2);
    stream.Seek(-n, soCurrent);
    return n == 2 && sig[0] == 'B' && sig[1] == 'M';
}

void TBitmapGraphic::SingleLoadFromStream(TStream& source, int) {
    FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, 0, 0, 100, FLastPercent);
    std::unique_ptr<TMemoryStream> copy;
    TStream& stream = StreamFromStart(source, copy);
    // The resolution fields exist only in headers of 32 bytes and more (not in OS/2 1.x ones).
    std::uint8_t head[46] = {};
    const std::int64_t got = stream.Read(head, sizeof head);
    std::int32_t xPels = 0, yPels = 0;
    if (got >= 46 && head[0] == 'B' && head[1] == 'M' && Get32(head + 14) >= 32) {
        xPels = std::int32_t(Get32(head + 38));
        yPels = std::int32_t(Get32(head + 42));
    }
    // A picture without pixels (also the first of a bitmap array) is refused at its header, before
    // any of the readers below sizes anything for it.
    const std::int64_t first = got >= 2 && head[0] == 'B' && head[1] == 'A' ? 14 : 0;
    std::int64_t width = 0, height = 0;
    if (got > first && PictureSize(head + first, std::size_t(got - first), width, height))
        if (const std::string reason = NoPixelsReason(width, height); !reason.empty())
            throw EInvalidGraphic(reason);
    stream.SetPosition(0);
    try {
        LoadGraphicWithGbm(stream, *this, "File.bmp", "inv", OnProgress);
    } catch (const std::exception&) {
        stream.SetPosition(0);
        TBitmap bitmap;
        bitmap.LoadFromStream(stream);
        FLastPercent = DoProgress(this, OnProgress, 5, 0, 100, FLastPercent);
        Assign(bitmap);
        FLastPercent = DoProgress(this, OnProgress, 95, 0, 100, FLastPercent);
    }
    SetXDotsPerInch(DpiOf(xPels));
    SetYDotsPerInch(DpiOf(yPels));
    FLastPercent = DoProgress(this, OnProgress, 100, 0, 100, FLastPercent);
}

void TBitmapGraphic::SaveToStream(TStream& stream) {
    FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, 0, 0, 100, FLastPercent);
    const std::string dib = AsDib();
    const std::uint32_t colorBytes = GetBitmapInfoHeader().biClrUsed * 4;
    std::uint8_t head[14] = {'B', 'M'};
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            head[at + i] = std::uint8_t(v >> (8 * i));
    };
    put32(2, std::uint32_t(14 + dib.size()));
    put32(10, 14 + 40 + colorBytes);
    stream.WriteBuffer(head, sizeof head);
    FLastPercent = DoProgress(this, OnProgress, 5, 0, 100, FLastPercent);
    stream.WriteBuffer(dib.data(), std::int64_t(40 + colorBytes));
    FLastPercent = DoProgress(this, OnProgress, 10, 0, 100, FLastPercent);
    stream.WriteBuffer(dib.data() + 40 + colorBytes, std::int64_t(dib.size() - 40 - colorBytes));
    FLastPercent = DoProgress(this, OnProgress, 100, 0, 100, FLastPercent);
}

} // namespace kx
