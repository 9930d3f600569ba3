#include "platform/core/Arith.h"

#include <cmath>
#include <limits>

namespace kx {

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    int64_t product = int64_t(a) * int64_t(b);
    int64_t divisor = c;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Adding half the divisor in the direction of the sign rounds half away from zero; the
    // product stays below 2^62, so neither step can overflow.
    const int64_t half = divisor / 2;
    const int64_t result = (product >= 0 ? product + half : product - half) / divisor;
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min()) {
        return -1;
    }
    return int(result);
}

namespace {

// Converts an integral-valued double to int64_t without undefined behaviour at the edges.
int64_t SaturateToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value < -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return int64_t(value);
}

} // namespace

int64_t Round(double value) {
    if (std::isnan(value) || std::isinf(value)) {
        return SaturateToInt64(value);
    }
    // Round to nearest with ties to even, independent of the current floating-point rounding mode.
    double whole = std::floor(value);
    const double diff = value - whole;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    return SaturateToInt64(whole);
}

int64_t Trunc(double value) {
    return SaturateToInt64(std::trunc(value));
}

} // namespace kx
