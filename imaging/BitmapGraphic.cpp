#include "imaging/BitmapGraphic.h"

#include "imaging/codecs/GbmBridge.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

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
