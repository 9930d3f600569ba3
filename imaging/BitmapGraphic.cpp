#include "imaging/BitmapGraphic.h"

#include "imaging/codecs/GbmBridge.h"
#include "platform/AllocationBudget.h"
#include "platform/Arith.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"

#include <cstdlib>
#include <cstring>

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

// The platform's bitmap reader takes no 16-bit files and no bit-field masks inside the longer
// (V4, V5) headers: such files are handed to the image as a packed DIB of a 40-byte header, the
// colour table or the three masks, and the pixels.
void LoadAsPackedDib(TStream& stream, TDibGraphic& graphic) {
    auto invalid = [] { throw EInvalidGraphic("Bitmap image is not valid"); };
    const std::int64_t size = stream.Size();
    if (size < 54)
        invalid();
    CheckAllocation("bitmap file", std::uint64_t(size));
    stream.SetPosition(0);
    const std::string s = stream.ReadString(size);
    const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::uint32_t offBits = Get32(b + 10), infoSize = Get32(b + 14);
    if (b[0] != 'B' || b[1] != 'M' || infoSize < 40 || infoSize > std::uint32_t(size) - 14 || offBits > size)
        invalid();
    std::string dib = s.substr(14, 40);
    dib[0] = 40;
    const int bits = b[28] | b[29] << 8;
    const std::uint32_t compression = Get32(b + 30);
    std::string masks;
    if (bits <= 8) {
        std::uint32_t count = Get32(b + 46);
        if (count == 0 || count > (1u << bits))
            count = 1u << bits;
        dib.append(s, 14 + std::size_t(infoSize), std::size_t(count) * 4);
    } else if (compression == 3) {
        if (infoSize >= 52)
            masks.assign(s, 54, 12);
        else if (14 + infoSize + 12 <= offBits)
            masks.assign(s, 14 + std::size_t(infoSize), 12);
        dib[16] = 0; // without masks: the default layout of the bit count
    }
    if (bits == 16) {
        // Sixteen bits are widened to 24 here: 5-5-5 unless masks say otherwise.
        std::uint32_t m[3] = {0x7C00, 0x03E0, 0x001F};
        if (masks.size() == 12)
            for (int i = 0; i < 3; ++i)
                m[i] = Get32(reinterpret_cast<const std::uint8_t*>(masks.data()) + 4 * i);
        const std::int64_t width = std::int32_t(Get32(b + 18));
        const std::int64_t height = std::abs(std::int64_t(std::int32_t(Get32(b + 22))));
        const std::int64_t inRow = (width * 16 + 31) / 32 * 4, outRow = (width * 24 + 31) / 32 * 4;
        if (width <= 0 || height <= 0 || width > 65536 || height > 65536 || offBits + inRow * height > size)
            invalid();
        dib[14] = 24;
        std::string rows(std::size_t(outRow * height), '\0');
        auto channel = [](std::uint32_t v, std::uint32_t mask) {
            if (mask == 0)
                return 0u;
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const std::uint32_t max = mask >> shift;
            return (((v & mask) >> shift) * 255 + max / 2) / max;
        };
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < width; ++x) {
                const std::uint8_t* p = b + offBits + y * inRow + 2 * x;
                const std::uint32_t v = std::uint32_t(p[0] | p[1] << 8);
                char* o = rows.data() + y * outRow + 3 * x;
                o[0] = char(channel(v, m[2]));
                o[1] = char(channel(v, m[1]));
                o[2] = char(channel(v, m[0]));
            }
        dib += rows;
        graphic.AssignFromDib(dib.data(), dib.size());
        return;
    }
    if (masks.size() == 12) {
        dib[16] = 3;
        dib += masks;
    }
    dib.append(s, offBits, std::string::npos);
    graphic.AssignFromDib(dib.data(), dib.size());
}

} // namespace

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
        try {
            bitmap.LoadFromStream(stream);
        } catch (const EInvalidGraphic&) {
            LoadAsPackedDib(stream, *this);
        }
        FLastPercent = DoProgress(this, OnProgress, 5, 0, 100, FLastPercent);
        if (!bitmap.Empty())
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
