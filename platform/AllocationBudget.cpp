/*
 * Keeps one process-wide byte limit and checks planned allocation sizes against it. The limit
 * starts from an environment variable when that holds a positive decimal integer, otherwise from
 * DefaultAllocationLimit, and it can be swapped at run time. Sizes are products of non-negative
 * factors, with overflow turned into UnaffordableBytes. Image rows are rounded up to whole 32-bit
 * words. Callers either test sizes with FitsAllocationLimit or CanAllocateImage, or let
 * CheckAllocation throw EAllocationLimit.
 */
#include "platform/AllocationBudget.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kx {

namespace {

std::uint64_t StartingLimit() {
    const char* text = std::getenv("KESTRELIX_ALLOCATION_LIMIT");
    std::uint64_t value = 0;
    if (text != nullptr) {
        const char* end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, value);
        // The whole text must parse and be above 0. "4096" gives 4096, while "4k", " 4096" and "0"
        // fall back to the default.
        if (error == std::errc() && at == end && value > 0)
            return value;
    }
    return DefaultAllocationLimit;
}

std::atomic<std::uint64_t>& Limit() {
    // The environment is read once, on first use.
    static std::atomic<std::uint64_t> limit{StartingLimit()};
    return limit;
}

} // namespace

std::uint64_t AllocationLimit() {
    return Limit().load(std::memory_order_relaxed);
}

std::uint64_t SetAllocationLimit(std::uint64_t bytes) {
    // The previous limit is returned so that a caller can restore it.
    return Limit().exchange(bytes, std::memory_order_relaxed);
}

std::uint64_t AllocationBytes(std::initializer_list<std::int64_t> factors) {
    std::uint64_t product = 1;
    for (const std::int64_t factor : factors) {
        // An empty list gives 1.
        if (factor < 0 || __builtin_mul_overflow(product, std::uint64_t(factor), &product))
            return UnaffordableBytes;
    }
    return product;
}

std::uint64_t ImageBytes(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    const std::uint64_t rowBits = AllocationBytes({width, bitsPerPixel});
    // This guard keeps the rounding below from overflowing.
    if (rowBits == UnaffordableBytes || rowBits > UnaffordableBytes - 31)
        return UnaffordableBytes;
    // Rounds up to whole 32-bit words. For example, width 10 at 24 bits is 240 bits, giving 8
    // words or 32 bytes per row.
    const std::uint64_t rowBytes = (rowBits + 31) / 32 * 4;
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
    if (bytes <= limit)
        return;
    throw EAllocationLimit("Out of memory: " + std::string(what) + " needs " + std::to_string(bytes) +
                           " bytes, more than the limit of " + std::to_string(limit) + " bytes");
}

void CheckImageAllocation(std::string_view what, std::int64_t width, std::int64_t height, int bitsPerPixel) {
    CheckAllocation(what, ImageBytes(width, height, bitsPerPixel));
}

std::string NoPixelsReason(std::int64_t width, std::int64_t height) {
    if (width != 0 && height != 0)
        return {};
    return "The picture has no pixels: " + std::to_string(width) + " x " + std::to_string(height) + ".";
}

} // namespace kx
