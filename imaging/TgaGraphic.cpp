/*
 * Recognises Targa files by their 18-byte header and hands loading and saving to the codec bridge,
 * passing it a name ending in .tga. Only one image is ever read.
 */
#include "imaging/TgaGraphic.h"

#include "imaging/codecs/GbmBridge.h"
#include "platform/core/Stream.h"

namespace kx {

bool TTgaGraphic::CanRead(TStream& stream) const {
    std::uint8_t h[18];
    const std::int64_t n = stream.Read(h, sizeof h);
    stream.Seek(-n, soCurrent);
    if (n != 18)
        return false;
    // Header bytes 2, 7 and 16 are the image type, colour-map entry size and pixel depth. Types 1
    // and 9 are colour-mapped, 2 and 10 true colour, 3 and 11 grey; the second of each pair is
    // run-length coded.
    const int type = h[2], entrySize = h[7], depth = h[16];
    switch (type) {
    case 1:
    case 9:
        return depth == 8 && entrySize == 24;
    case 2:
    case 10:
        return depth == 16 || depth == 24 || depth == 32;
    case 3:
    case 11:
        return depth == 8;
    default:
        return false;
    }
}

void TTgaGraphic::LoadFromStream(TStream& stream) {
    SingleLoadFromStream(stream, 1);
}

void TTgaGraphic::SingleLoadFromStream(TStream& source, int) {
    std::unique_ptr<TMemoryStream> copy;
    // Any copy StreamFromStart makes is held in copy for the whole load; either way, the codec
    // reads from position 0.
    TStream& stream = StreamFromStart(source, copy);
    stream.SetPosition(0);
    LoadGraphicWithGbm(stream, *this, "File.tga", "", OnProgress);
}

void TTgaGraphic::SaveToStream(TStream& stream) {
    const TImageFormat f = ImageFormat();
    if (f != ifGray256 && f != ifColor256 && f != ifTrueColor)
        throw ETgaError("TARGA image must be true color or 8 bit with palette");
    SaveGraphicWithGbm(stream, *this, "File.tga", OnProgress);
}

} // namespace kx
