// Small services of the imaging library: progress reporting, the busy cursor, numeric and unit
// helpers, and unique temporary file names.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

// Progress of a load, save or transform: the sender and a percentage from 0 to 100.
using TImagingProgressEvent = std::function<void(const void* sender, std::uint8_t percentProgress)>;

// "No percentage reported yet": differs from every real percentage, so the next report fires.
constexpr std::uint8_t NoPercent = 255;

// Reports (position - min) * 100 / (max - min), bounded to 0..100 (0 when max <= min), through
// the event when it differs from lastPercent, and returns it; callers keep the result as the
// next lastPercent so that the event fires only when the whole percentage changes. Without an
// event nothing is reported and 0 comes back.
std::uint8_t DoProgress(const void* sender, const TImagingProgressEvent& onProgress, int position, int min,
                        int max, std::uint8_t lastPercent);

// Nesting busy cursor: the first begin shows the hourglass, the last end restores the cursor.
void BeginHourglass();
void EndHourglass();
int HourglassCount();

inline int MinInteger(int a, int b) {
    return a < b ? a : b;
}
inline int MaxInteger(int a, int b) {
    return a > b ? a : b;
}
inline long double MinFloat(long double a, long double b) {
    return a < b ? a : b;
}
inline long double MaxFloat(long double a, long double b) {
    return a > b ? a : b;
}
int BoundInteger(int value, int min, int max);
long double BoundFloat(long double value, long double min, long double max);
int IncWrap(int value, int min, int max);
int DecWrap(int value, int min, int max);
void SwapIntegers(int& a, int& b);
inline bool IsOdd(int value) {
    return (value & 1) != 0;
}
inline bool AreFlagsSet(unsigned value, unsigned flags) {
    return (value & flags) == flags;
}
// The value with the given number of decimals (as formatted and read back).
long double RoundFloat(long double value, int digits);
long double Power(long double base, long double exponent);
// Integer part as a 32-bit integer; values outside its range (or not numbers) raise Exception
// "EnMisc unit: Error in SafeTrunc.".
int SafeTrunc(long double value);
int Ceiling(long double value);
int Floor(long double value);

// For each of count pixels over a side of size pixels, the pixel of the side nearest to its centre
// (a picture sampled to fewer pixels, none blended).
std::vector<int> NearestPixels(int count, int size);

long double InchesToCm(long double inches);
long double CmToInches(long double cm);
int InchesToPixels(long double inches, int dpi);
long double PixelsToInches(int pixels, int dpi);
// Width and height of a rectangle whose right and bottom edges are inside it.
int RectWidth(const TRect& rect);
int RectHeight(const TRect& rect);

std::string DateToDateStr(TDateTime date, const std::string& format);
std::string TimeToTimeStr(TDateTime time, const std::string& format);

// The path with a trailing path delimiter ("/" for an empty path).
std::string AddBackSlashToPath(const std::string& path);

// A new file in the temporary folder named prefix, a counter from 0 upwards and the extension
// ("." added in front when missing). The file is created empty and exclusively, so no other
// process can take the name between this call and the caller's use of it.
std::string GetTempFileName(const std::string& prefix, const std::string& extension);

} // namespace kx
