// Exact integer and rounding helpers with the results that Win32 and the class library give, so that
// sizes, positions and scale factors come out the same to the pixel wherever the program computes them.
#pragma once

#include <cstdint>

namespace kx {

// a * b / c with a 64-bit intermediate product, rounded half away from zero.
// Returns -1 when c is 0 or when the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);

// Nearest integer; halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Values beyond the 64-bit range saturate; NaN gives 0.
int64_t Round(double value);

// Integer part, toward zero. Values beyond the 64-bit range saturate; NaN gives 0.
int64_t Trunc(double value);

} // namespace kx
