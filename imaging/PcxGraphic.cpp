/*
 * Reads and writes PCX through the bitmap codecs and keeps the resolution fields of the header.
 * Loading reads them before the codec runs, and saving patches them into the header the codec has
 * just written.
 */
#include "imaging/PcxGraphic.h"

#include "imaging/codecs/GbmBridge.h"
#include "platform/core/Stream.h"

namespace kx {

bool TPcxGraphic::CanRead(TStream& stream) const {
    std::uint8_t h[128];
    const std::int64_t n = stream.Read(h, sizeof h);
    stream.Seek(-n, soCurrent);
    if (n != 128)
        return false;
    const bool version = h[1] == 0 || (h[1] >= 2 && h[1] <= 5);
    const bool bits = h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8;
    return h[0] == 10 && version && h[2] == 1 && bits;
}

void TPcxGraphic::SingleLoadFromStream(TStream& source, int) {
    std::unique_ptr<TMemoryStream> copy;
    TStream& stream = StreamFromStart(source, copy);
    std::uint8_t head[16] = {};
    stream.Read(head, sizeof head);
    // Bytes 12 to 15 hold the horizontal and vertical resolution as little-endian 16-bit values.
    const auto xDpi = std::uint16_t(head[12] | head[13] << 8);
    const auto yDpi = std::uint16_t(head[14] | head[15] << 8);
    stream.SetPosition(0);
    LoadGraphicWithGbm(stream, *this, "File.pcx", "", OnProgress);
    // These are set after the codec has loaded, so the header's values are the ones the graphic
    // ends with.
    SetXDotsPerInch(xDpi);
    SetYDotsPerInch(yDpi);
}

void TPcxGraphic::SaveToStream(TStream& stream) {
    const std::int64_t start = stream.Position();
    SaveGraphicWithGbm(stream, *this, "File.pcx", OnProgress);
    const std::int64_t end = stream.Position();
    auto put16 = [](std::uint8_t* p, int v) {
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
    };
    std::uint8_t dpi[4];
    put16(dpi, GetXDotsPerInch());
    put16(dpi + 2, GetYDotsPerInch());
    // This overwrites what the codec put 12 bytes into this image's header; 300 dpi goes in as
    // 0x2C then 0x01. The position then goes back to the end of the image.
    stream.SetPosition(start + 12);
    stream.WriteBuffer(dpi, 4);
    stream.SetPosition(end);
}

} // namespace kx
