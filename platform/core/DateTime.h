// Dates and times as the class library keeps them: a TDateTime counts days since 1899-12-30, and its
// fraction is the time of day. Before that day the value is negative, and the fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00). Also the DOS date-time of file stamps, text in the
// user's locale formats and a millisecond tick counter.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

class QLocale;

namespace kx {

using TDateTime = double;

// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// Date plus time of day, honouring the rule for negative dates.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
// Values outside years 1..9999 (and NaN) decode to all zeros.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Local time.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// DOS date-time: the date in the high 16 bits (bits 9-15 year-1980, 5-8 month, 0-4 day), the time in
// the low 16 bits (11-15 hour, 5-10 minute, 0-4 seconds/2). An invalid stamp raises EConvertError.
TDateTime FileDateToDateTime(int dosDateTime);
// 0 for dates outside 1980..2107.
int DateTimeToFileDate(TDateTime value);

// Seconds since 1970-01-01 UTC to and from local time.
TDateTime UnixToDateTime(std::time_t value);
std::time_t DateTimeToUnix(TDateTime value);

// Milliseconds since an arbitrary start, from a steady clock, wrapping at 2^32.
uint32_t GetTickCount();

// The date and time conventions of a locale, with formats in FormatDateTime's notation.
struct TFormatSettings {
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat;
    std::string LongDateFormat;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::string TimeAMString;
    std::string TimePMString;
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames; // Sunday first
    std::array<std::string, 7> LongDayNames;

    static TFormatSettings FromLocale(const QLocale& locale);
    // The user's locale, read once.
    static const TFormatSettings& System();
};

// Format specifiers (case-insensitive): c (short date and long time, the time left out at midnight),
// d dd ddd dddd (day, names), ddddd (short date), dddddd (long date), m mm mmm mmmm (month, names;
// minutes right after an h or hh), yy yyyy, h hh, n nn, s ss, z zzz, t (short time), tt (long time),
// am/pm, a/p (12-hour clock, written in the case given), ampm (the locale's texts), '/' and ':' (the
// locale's separators), and literal text in "..." or '...'.
std::string FormatDateTime(const std::string& format, TDateTime value);
std::string FormatDateTime(const std::string& format, TDateTime value, const QLocale& locale);
std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& settings);

std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);

} // namespace kx
