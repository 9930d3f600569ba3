/*
 * Checks MulDiv, Round and Trunc against tables of inputs and results. MulDiv computes a × b / c
 * without losing the product's high bits and rounds halves away from zero. It returns -1 when the
 * divisor is zero or the result does not fit in 32 bits. Round sends halves to the even neighbour
 * and Trunc cuts toward zero. Both saturate at the int64 limits and give 0 for NaN.
 */
#include "platform/core/Arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kx {
namespace {

TEST(Arith, MulDivRoundsHalfAwayFromZeroAndFailsAsWin32) {
    struct Case {
        int a, b, c, expected;
    };
    // For example, 10 × 3 = 30 and 30 / 4 = 7.5, which rounds to 8. 100000 × 100000 is 10^10,
    // which needs more than 32 bits, but the quotient 100000 fits. INT32_MAX × INT32_MAX /
    // INT32_MAX needs a 62-bit product. 1440 × 96 = 138240, and 138240 / 72 = 1920 exactly.
    const Case cases[] = {
        {10, 3, 4, 8},                    // 7.5 -> 8
        {-10, 3, 4, -8},                  // -7.5 -> -8
        {10, -3, 4, -8},                  //
        {10, 3, -4, -8},                  //
        {-10, -3, -4, -8},                //
        {-10, -3, 4, 8},                  //
        {5, 1, 2, 3},                     // 2.5 -> 3 (not to even)
        {7, 1, 3, 2},                     // 2.33 -> 2
        {8, 1, 3, 3},                     // 2.67 -> 3
        {-7, 1, 3, -2},                   //
        {0, 5, 7, 0},                     //
        {100000, 100000, 100000, 100000}, // product beyond 32 bits
        {2000000000, 2, 4, 1000000000},   //
        {1, 2, 0, -1},                    // zero divisor
        {0, 0, 0, -1},                    //
        {2000000000, 2, 1, -1},           // result beyond 32 bits
        {-2000000000, 2, 1, -1},
        {INT32_MIN, 1, -1, -1}, // 2^31 does not fit either
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {1440, 96, 72, 1920}, // typical twips/pixel scaling
    };
    // On failure the message shows the three operands of the failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

TEST(Arith, RoundGoesToEvenAndTruncTowardZero) {
    struct Case {
        double value;
        int64_t round, trunc;
    };
    // 2.5 goes to 2 and 3.5 to 4, the even neighbours. 2.5000001 lies past the half and gives 3.
    // 0.49999999999999994 is the largest double below 0.5: adding 0.5 to it in double arithmetic
    // gives exactly 1.0, yet Round must return 0. 1e15 + 0.5 is an exact half and goes to the even
    // 1e15. 1e300 saturates instead of overflowing.
    const Case cases[] = {
        {0.5, 0, 0},
        {1.5, 2, 1},
        {2.5, 2, 2},
        {3.5, 4, 3},
        {-0.5, 0, 0},
        {-1.5, -2, -1},
        {-2.5, -2, -2},
        {2.4999999, 2, 2},
        {2.5000001, 3, 2},
        {-2.7, -3, -2},
        {0.49999999999999994, 0, 0},
        {4503599627370497.0, 4503599627370497, 4503599627370497}, // 2^52 + 1, no fraction left
        {1e15 + 0.5, 1000000000000000, 1000000000000000},
        {-1e15 - 0.5, -1000000000000000, -1000000000000000},
        {1e300, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()},
        {std::nan(""), 0, 0},
    };
    // Each value is checked with both functions, so a wrong result from either one names the
    // input.
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.value), c.round) << c.value;
        EXPECT_EQ(Trunc(c.value), c.trunc) << c.value;
    }
}

} // namespace
} // namespace kx
