/*
 * Decides how many bytes a buffer sized from outside data may take, and checks sizes against that
 * limit before anything is allocated. The limit is one process-wide atomic, read from the
 * environment once on first use and changeable at any time. Sizes are first turned into byte
 * counts by AllocationBytes and ImageBytes, which map negative or overflowing sizes to
 * UnaffordableBytes so that they always fail the check. PictureSize reads only a picture header's
 * width and height, so a picture can be checked before it is decoded.
 */
#include "platform/core/AllocationBudget.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kx {

namespace {

// Any text that is not wholly a positive decimal number, such as "12abc", "0" or a value past 64
// bits, falls back to the 1 GiB default.
std::uint64_t StartingLimit() {
    const char* text = std::getenv("KESTRELIX_ALLOCATION_LIMIT");
    std::uint64_t value = 0;
    if (text != nullptr) {
        const char* end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, value);
        if (error == std::errc() && at == end && value > 0)
            return value;
    }
    return DefaultAllocationLimit;
}

std::atomic<std::uint64_t>& Limit() {
    // A function-local static is initialized once, on the first call from any thread, so the
    // environment is read only once.
    static std::atomic<std::uint64_t> limit{StartingLimit()};
    return limit;
}

} // namespace

std::uint64_t AllocationLimit() {
    return Limit().load(std::memory_order_relaxed);
}

std::uint64_t SetAllocationLimit(std::uint64_t bytes) {
    return Limit().exchange(bytes, std::memory_order_relaxed);
}

std::uint64_t AllocationBytes(std::initializer_list<std::int64_t> factors) {
    std::uint64_t product = 1;
    for (const std::int64_t factor : factors) {
        // A negative factor, or a product that wraps, makes the whole size unaffordable. An empty
        // list gives 1.
        if (factor < 0 || __builtin_mul_overflow(product, std::uint64_t(factor), &product))
            return UnaffordableBytes;
    }
    return product;
}

std::uint64_t ImageBytes(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    const std::uint64_t rowBits = AllocationBytes({width, bitsPerPixel});
    // This guard keeps the padding addition below from wrapping.
    if (rowBits == UnaffordableBytes || rowBits > UnaffordableBytes - 31)
        return UnaffordableBytes;
    // Each row is rounded up to a whole number of 32-bit words. For example, 3 pixels at 24 bits
    // make 72 bits, (72 + 31) / 32 * 4 = 12 bytes, and 2 rows then take 24 bytes.
    const std::uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    // The row size is clamped because AllocationBytes takes signed factors. A negative height
    // still makes the result unaffordable.
    return AllocationBytes({std::int64_t(std::min<std::uint64_t>(rowBytes, INT64_MAX)), height});
}

bool FitsAllocationLimit(std::uint64_t bytes) {
    return bytes <= AllocationLimit();
}

bool CanAllocateImage(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    return FitsAllocationLimit(ImageBytes(width, height, bitsPerPixel));
}

void CheckAllocation(std::string_view what, std::uint64_t bytes) {
    const std::uint64_t limit = AllocationLimit();
    // A size exactly equal to the limit is allowed.
    if (bytes <= limit)
        return;
    throw EAllocationLimit("Out of memory: " + std::string(what) + " needs " + std::to_string(bytes) +
                           " bytes, more than the limit of " + std::to_string(limit) + " bytes");
}

void CheckImageAllocation(std::string_view what, std::int64_t width, std::int64_t height, int bitsPerPixel) {
    CheckAllocation(what, ImageBytes(width, height, bitsPerPixel));
}

std::uint64_t PagePictureLimit() {
    return std::min(PagePictureBytes, AllocationLimit());
}

std::string PictureTooLargeMessage(std::string_view what, std::int64_t width, std::int64_t height,
                                   int bitsPerPixel, std::uint64_t mostBytes) {
    const std::uint64_t bytes = ImageBytes(width, height, bitsPerPixel);
    return std::string(what) + " of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels takes " + (bytes == UnaffordableBytes ? std::string("more") : std::to_string(bytes)) +
           " bytes at " + std::to_string(bitsPerPixel) + " bits a pixel, more than the " +
           std::to_string(mostBytes) + " bytes a picture on a page may take";
}

void CheckPictureBytes(std::string_view what, std::int64_t width, std::int64_t height, int bitsPerPixel,
                       std::uint64_t mostBytes) {
    // A mostBytes of 0 turns this check off.
    if (mostBytes != 0 && ImageBytes(width, height, bitsPerPixel) > mostBytes)
        throw EAllocationLimit(PictureTooLargeMessage(what, width, height, bitsPerPixel, mostBytes));
}

std::string NoPixelsReason(std::int64_t width, std::int64_t height) {
    // Only a zero size is reported here; negative sizes are left to the byte checks.
    if (width != 0 && height != 0)
        return {};
    return "The picture has no pixels: " + std::to_string(width) + " x " + std::to_string(height) + ".";
}

bool PictureSize(const void* start, std::size_t size, std::int64_t& width, std::int64_t& height) {
    const auto* b = static_cast<const std::uint8_t*>(start);
    // These readers do no bounds checks: each format's branch checks size before calling them.
    const auto le16 = [b](std::size_t at) { return std::int64_t(b[at]) | std::int64_t(b[at + 1]) << 8; };
    const auto be16 = [b](std::size_t at) { return std::int64_t(b[at]) << 8 | std::int64_t(b[at + 1]); };
    const auto le32 = [b](std::size_t at) {
        // Going through int32_t sign-extends the field, so a negative BMP height survives to be
        // made positive below.
        return std::int64_t(std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                                         std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24));
    };
    const auto starts = [&](std::string_view signature) {
        return size >= signature.size() && std::memcmp(b, signature.data(), signature.size()) == 0;
    };
    if (starts("\x89PNG")) {
        // The header chunk comes first: its length and type, then width and height.
        if (size < 24 || std::memcmp(b + 12, "IHDR", 4) != 0)
            return false;
        width = std::int64_t(b[16]) << 24 | std::int64_t(b[17]) << 16 | std::int64_t(b[18]) << 8 | b[19];
        height = std::int64_t(b[20]) << 24 | std::int64_t(b[21]) << 16 | std::int64_t(b[22]) << 8 | b[23];
        return true;
    }
    if (starts("GIF8")) {
        // The logical screen.
        if (size < 10)
            return false;
        width = le16(6);
        height = le16(8);
        return true;
    }
    if (starts("BM")) {
        // The info header after the 14-byte file header: an old core header has 16-bit sizes.
        if (size < 26)
            return false;
        // The info header's own size field tells the two layouts apart.
        if (le32(14) == 12) {
            width = le16(18);
            height = le16(20);
        } else {
            width = le32(18);
            height = std::abs(le32(22));
        }
        return true;
    }
    if (starts("\xFF\xD8")) {
        // The frame header (SOF0 to SOF15 but DHT, JPG and DAC), found from marker to marker.
        for (std::size_t at = 2; at + 4 <= size;) {
            // Anything other than a marker byte here means the segment chain is broken.
            if (b[at] != 0xFF)
                return false;
            const std::uint8_t marker = b[at + 1];
            if (marker == 0xFF) {
                ++at; // fill byte
                continue;
            }
            // These markers have no length field, so only the two marker bytes are skipped.
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;
                continue;
            }
            // Reaching the end of the image or the scan data before a frame header means no size
            // is found.
            if (marker == 0xD9 || marker == 0xDA)
                return false;
            const std::size_t length = std::size_t(be16(at + 2));
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                // The frame header holds a precision byte at offset 4, then the height and width,
                // so 9 bytes are needed.
                if (at + 9 > size)
                    return false;
                height = be16(at + 5);
                width = be16(at + 7);
                return true;
            }
            // The length counts its own two bytes but not the marker's.
            at += 2 + length;
        }
    }
    return false;
}

} // namespace kx
