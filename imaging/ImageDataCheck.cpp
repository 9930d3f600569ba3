/*
 * Compares the pixel count that an image header claims with the most its data could encode, and
 * words the error for a failed check.
 */
#include "imaging/ImageDataCheck.h"

#include "platform/core/AllocationBudget.h"

#include <algorithm>

namespace kx {

bool DataCanHoldImage(std::int64_t width, std::int64_t height, std::int64_t dataBytes,
                      std::int64_t maxPixelsPerByte) {
    const std::uint64_t pixels = AllocationBytes({width, height});
    // Negative byte counts are taken as 0 here and printed as 0 in the message.
    const std::uint64_t room = AllocationBytes({std::max<std::int64_t>(dataBytes, 0), maxPixelsPerByte});
    return pixels <= room;
}

std::string ImageDataTooShortMessage(const std::string& what, std::int64_t width, std::int64_t height,
                                     std::int64_t dataBytes) {
    return what + " of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels cannot come from " + std::to_string(std::max<std::int64_t>(dataBytes, 0)) +
           " bytes of data: the file is truncated or damaged";
}

} // namespace kx
