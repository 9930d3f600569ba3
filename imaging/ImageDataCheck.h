// A header can claim any image size; the data that follows it cannot hold more pixels than its
// coding packs into each byte. Each reader checks the size it is about to allocate against the
// data it has (and against the allocation limit) before it makes the image, so that a tiny
// damaged file fails at once instead of making a huge page.
#pragma once

#include "platform/core/AllocationBudget.h"

#include <cstdint>
#include <string>

namespace kx {

// The densest packing of the codings the readers meet, as pixels (or bytes) per byte of data.
// Deflate turns one byte into at most 1,032.
constexpr std::int64_t DeflateMaxBytesPerByte = 1032;
// An LZW code of a TIFF strip (at least nine bits) stands for at most 4,096 bytes, the longest
// string its table holds.
constexpr std::int64_t LzwMaxBytesPerByte = 4096 * 8 / 9 + 1;
// No Modified Huffman code (group 3 fax, one-dimensional) carries more pixels for its length
// than white 1664 in six bits.
constexpr std::int64_t ModifiedHuffmanMaxPixelsPerBit = 278;
// Huffman-coded JPEG data needs at least one bit for each 8 x 8 block of a component, at most 512
// pixels a byte; eight times that leaves room for arithmetic coding of blank areas.
constexpr std::int64_t JpegMaxPixelsPerByte = 4096;

// Whether dataBytes of data can describe width x height pixels in a coding that packs at most
// maxPixelsPerByte pixels into one byte.
bool DataCanHoldImage(std::int64_t width, std::int64_t height, std::int64_t dataBytes,
                      std::int64_t maxPixelsPerByte);

// "<what> of W x H pixels cannot come from N bytes of data: the file is truncated or damaged".
std::string ImageDataTooShortMessage(const std::string& what, std::int64_t width, std::int64_t height,
                                     std::int64_t dataBytes);

// Raises E with ImageDataTooShortMessage when the data cannot hold the image.
template <class E>
void CheckImageData(const std::string& what, std::int64_t width, std::int64_t height, std::int64_t dataBytes,
                    std::int64_t maxPixelsPerByte) {
    if (!DataCanHoldImage(width, height, dataBytes, maxPixelsPerByte))
        throw E(ImageDataTooShortMessage(what, width, height, dataBytes));
}

} // namespace kx
