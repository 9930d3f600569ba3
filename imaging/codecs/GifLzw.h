// The compression of GIF frame pixels: variable-length LZW codes packed least significant bit
// first into data sub-blocks. The decoder is bounded (code size, table and expansion stack never
// overflow on damaged data); two encoders write the codes: a true LZW encoder with a hashed string
// table and a run-length encoder whose output every LZW decoder reads.
#pragma once

#include "imaging/codecs/GifTypes.h"
#include "platform/core/Stream.h"

#include <cstdint>

namespace kx {

// Decodes one frame's image data (starting at the code size byte) into pixels, width x height
// bytes that the caller has filled with the fill value. Undecodable rest keeps the fill. Stops
// with the stream after the data's terminator. Code size bytes of 0 or above 11 raise
// "Invalid GIF data". Returns the rows decoded in full, in the order the data gives them (an
// interlaced frame's passes): the height when the data held the whole frame, fewer when it ended
// early (a file cut short).
int DecodeGIFImageData(TStream& stream, std::uint8_t* pixels, int width, int height, bool interlaced,
                       const TGIFWarning& warning);

// Whether bytes of LZW data (the sub-blocks' bytes) with this minimum code size can describe a
// frame of width x height pixels. Frames of up to 4 Mpx pass whatever their data holds: a damaged
// small frame keeps the fill where its data ends, a larger one is refused before it is made.
bool LzwDataCanFillFrame(std::int64_t width, std::int64_t height, std::int64_t bytes, int codeSize);

// Encodes one frame's pixels (width x height bytes, rows in order) as image data: the code size
// byte (bitsPerPixel, at least 2), the codes in sub-blocks and the terminator. gcLZW writes true
// LZW codes, gcRLE run-length codes. Interlaced frames are written in the four passes' row order.
// A pixel of colorCount or more raises "Invalid Color Index".
void EncodeGIFImageData(TStream& stream, TGIFCompression compression, int bitsPerPixel, int colorCount,
                        const std::uint8_t* data, bool interlaced, int height, int width);

} // namespace kx
