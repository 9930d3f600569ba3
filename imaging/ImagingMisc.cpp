/*
 * Implements the library's small helpers. Progress percentages are computed in 64 bits and
 * reported only when they change. A process-wide nesting counter drives the wait cursor and
 * touches Qt only when a GUI application exists. The rest are clamping, wrapping and rounding
 * arithmetic, unit conversions, and exclusive creation of temporary files by trying names numbered
 * by a counter.
 */
#include "imaging/ImagingMisc.h"

#include "imaging/ImagingError.h"
#include "platform/core/Files.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kx {

void RaiseLZWCompressionNotSupported() {
    throw EImagingError("LZW compression not supported");
}

std::uint8_t DoProgress(const void* sender, const TImagingProgressEvent& onProgress, int position, int min,
                        int max, std::uint8_t lastPercent) {
    if (!onProgress)
        return 0;
    int percent = 0;
    // The difference is taken in 64 bits as well, since max minus a negative min can exceed the
    // int range.
    const std::int64_t range = std::int64_t(max) - min;
    if (range > 0) {
        // 64 bits, so that positions counted in pixels cannot overflow the product.
        const std::int64_t p = (std::int64_t(position) - min) * 100 / range;
        percent = int(std::clamp<std::int64_t>(p, 0, 100));
    }
    // Position 50 of 0..200 gives 25; when lastPercent is already 25 the event is not called.
    if (percent != lastPercent)
        onProgress(sender, std::uint8_t(percent));
    return std::uint8_t(percent);
}

namespace {
int HourglassNesting = 0;

// The cursor is only set for a GUI application; with a plain QCoreApplication or no application at
// all, only the count changes.
bool HasGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace

void BeginHourglass() {
    if (HourglassNesting++ == 0 && HasGuiApplication())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndHourglass() {
    // An unmatched end is ignored, so the count never goes below zero.
    if (HourglassNesting == 0)
        return;
    if (--HourglassNesting == 0 && HasGuiApplication())
        QGuiApplication::restoreOverrideCursor();
}

int HourglassCount() {
    return HourglassNesting;
}

int BoundInteger(int value, int min, int max) {
    if (value < min)
        value = min;
    if (value > max)
        value = max;
    return value;
}

long double BoundFloat(long double value, long double min, long double max) {
    if (value < min)
        value = min;
    if (value > max)
        value = max;
    return value;
}

int IncWrap(int value, int min, int max) {
    // At max it wraps to min, e.g. 3 in 1..3 gives 1.
    return value < max ? value + 1 : min;
}

int DecWrap(int value, int min, int max) {
    return value > min ? value - 1 : max;
}

void SwapIntegers(int& a, int& b) {
    std::swap(a, b);
}

long double RoundFloat(long double value, int digits) {
    char text[64];
    // Digits outside 0..18 are clamped; the rounding is whatever printf's fixed formatting
    // produces, and strtold reads that text back.
    std::snprintf(text, sizeof text, "%40.*Lf", std::clamp(digits, 0, 18), value);
    return std::strtold(text, nullptr);
}

long double Power(long double base, long double exponent) {
    // Computed as exp(exponent times ln base), so it gives real results only for a positive base;
    // e.g. base 2 and exponent 3 give 8, up to rounding.
    return std::exp(exponent * std::log(base));
}

int SafeTrunc(long double value) {
    const long double t = std::trunc(value);
    // The test is negated so that a NaN, which fails both comparisons, also raises.
    if (!(t >= -2147483648.0L && t <= 2147483647.0L))
        throw Exception("EnMisc unit: Error in SafeTrunc.");
    return int(t);
}

std::vector<int> NearestPixels(int count, int size) {
    std::vector<int> at(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        at[std::size_t(i)] = int((2 * std::int64_t(i) + 1) * size / (2 * std::int64_t(count)));
    return at;
}

int Ceiling(long double value) {
    const int t = SafeTrunc(value);
    // Truncation goes toward zero, so only a positive remainder steps up: 2.3 gives 3, while -2.3
    // gives -2.
    return value - t > 0 ? t + 1 : t;
}

int Floor(long double value) {
    const int t = SafeTrunc(value);
    return value - t < 0 ? t - 1 : t;
}

long double InchesToCm(long double inches) {
    return inches * 2.54L;
}

long double CmToInches(long double cm) {
    return cm / 2.54L;
}

int InchesToPixels(long double inches, int dpi) {
    return int(std::nearbyint(inches * dpi));
}

long double PixelsToInches(int pixels, int dpi) {
    return std::nearbyint(static_cast<long double>(pixels) / dpi);
}

int RectWidth(const TRect& rect) {
    return rect.Right - rect.Left + 1;
}

int RectHeight(const TRect& rect) {
    return rect.Bottom - rect.Top + 1;
}

std::string DateToDateStr(TDateTime date, const std::string& format) {
    return FormatDateTime(format, date);
}

std::string TimeToTimeStr(TDateTime time, const std::string& format) {
    return FormatDateTime(format, time);
}

std::string AddBackSlashToPath(const std::string& path) {
    if (path.empty())
        return std::string(1, PathDelim);
    // A trailing ':' also counts as the end of a path, so nothing is added after it.
    if (path.back() == PathDelim || path.back() == ':')
        return path;
    return path + PathDelim;
}

std::string GetTempFileName(const std::string& prefix, const std::string& extension) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        throw Exception("EnMisc.CreateTempFile.GetTempPath failed");
    std::string ext = extension;
    if (!ext.empty() && ext.front() != '.')
        ext.insert(0, ".");
    const std::string base = AddBackSlashToPath(folder.string()) + prefix;
    // Bounded, so that a folder that refuses every new file cannot keep us here.
    for (int counter = 0; counter < 1000000; ++counter) {
        const std::string name = base + std::to_string(counter) + ext;
        // O_EXCL makes the open fail with EEXIST when the name is taken, so the loop moves to the
        // next counter; any other error ends the search.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    throw EInOutError("Cannot create a temporary file in " + folder.string());
}

} // namespace kx
