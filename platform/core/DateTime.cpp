/*
 * Represents a moment as TDateTime, a double whose whole part counts days from 1899-12-30 and
 * whose fraction is the time of day, and converts it to and from calendar fields, the system
 * clocks, DOS file stamps and Unix time. Every decoder goes through SplitDateTime, which rounds to
 * the millisecond and rejects values outside years 1 to 9999; those decode as year 0. Formatting
 * uses TFormatSettings, built from a QLocale by translating Qt format strings into the library's
 * own specifiers; Format walks a format string and may recurse into the settings' own formats.
 */
#include "platform/core/DateTime.h"

#include "platform/core/Exception.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kx {

namespace {

constexpr int64_t MSecsPerDay = 86400000;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Counting the year from March puts the leap day last, so the day of the year needs no leap
    // test. Eras of 400 years, each 146097 days, keep the arithmetic exact for negative years too.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, with 1970-01-01 as day 0 for both, so CivilFromDays(DaysFromCivil(y,
// m, d)) gives back y, m and d.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A TDateTime day number is this absolute day count minus EpochDays; MinDay and MaxDay bound the
// calendar that SplitDateTime accepts.
const int64_t EpochDays = DaysFromCivil(1899, 12, 30);
const int64_t MinDay = DaysFromCivil(1, 1, 1) - EpochDays;
const int64_t MaxDay = DaysFromCivil(9999, 12, 31) - EpochDays;

// A TDateTime as a day number and the milliseconds of that day, rounded to the nearest millisecond
// (a time that rounds up to midnight belongs to the next day). False outside years 1..9999.
bool SplitDateTime(TDateTime value, int64_t& day, int64_t& msec) {
    if (!std::isfinite(value) || std::fabs(value) > double(MaxDay - MinDay + 2)) {
        return false;
    }
    const double whole = std::trunc(value);
    day = int64_t(whole);
    // For negative values the day is truncated toward zero and the absolute fraction is the time,
    // matching ComposeDateTime: -1.25 is day -1 at 06:00.
    msec = std::llround(std::fabs(value - whole) * double(MSecsPerDay));
    // E.g. 0.99999999999 rounds to 86400000 ms and becomes day 1 at 0 ms, so no decoder ever sees
    // hour 24.
    if (msec >= MSecsPerDay) {
        msec -= MSecsPerDay;
        ++day;
    }
    return day >= MinDay && day <= MaxDay;
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

TDateTime EncodeDate(int year, int month, int day) {
    // Also rejects days past the month's end, such as February 29 in a year that IsLeapYear
    // denies.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return double(DaysFromCivil(year, month, day) - EpochDays);
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) {
        throw EConvertError("Invalid argument to time encode");
    }
    // Sums whole milliseconds before the one division, so 12:00:00.000 gives 43200000 / 86400000 =
    // 0.5 exactly.
    return double(((int64_t(hour) * 60 + min) * 60 + sec) * 1000 + msec) / double(MSecsPerDay);
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    // Before day 0 the time still counts forward from the start of the day, which needs
    // subtraction: date -1 and time 0.25 give -1.25.
    return date < 0 ? date - time : date + time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    int64_t dayNumber = 0;
    int64_t msec = 0;
    if (!SplitDateTime(value, dayNumber, msec)) {
        year = month = day = 0;
        return;
    }
    CivilFromDays(dayNumber + EpochDays, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    int64_t dayNumber = 0;
    int64_t ms = 0;
    if (!SplitDateTime(value, dayNumber, ms)) {
        hour = min = sec = msec = 0;
        return;
    }
    // E.g. 45296789 ms gives 12 h, 34 min, 56 s and 789 ms.
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

// Returns 1 for Sunday through 7 for Saturday, or 0 outside the calendar: day 0 gives (0 + 6) % 7
// + 1 = 7, and the added 7 keeps negative day numbers in range.
int DayOfWeek(TDateTime value) {
    int64_t dayNumber = 0;
    int64_t ms = 0;
    if (!SplitDateTime(value, dayNumber, ms)) {
        return 0;
    }
    // Day 0 (1899-12-30) was a Saturday.
    return int(((dayNumber + 6) % 7 + 7) % 7) + 1;
}

namespace {

TDateTime FromLocalTm(const std::tm& tm, int msec) {
    // tm_sec is clamped to 59 because a leap second reported as 60 would make EncodeTime throw.
    return ComposeDateTime(EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                           EncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), msec));
}

} // namespace

TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    // Milliseconds since the epoch are split into whole seconds for localtime_r and a remainder
    // for the time of day.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return FromLocalTm(tm, int(ms % 1000));
}

TDateTime Date() {
    return std::trunc(Now());
}

TDateTime Time() {
    const TDateTime now = Now();
    return now - std::trunc(now);
}

TDateTime FileDateToDateTime(int dosDateTime) {
    // The date sits in the high 16 bits (years since 1980 in bits 9-15, month in 5-8, day in 0-4)
    // and the time in the low 16 (hour 11-15, minute 5-10, halved seconds 0-4); invalid fields,
    // such as month 0 in a zero stamp, make EncodeDate or EncodeTime throw.
    const uint32_t stamp = uint32_t(dosDateTime);
    const uint32_t date = stamp >> 16;
    const uint32_t time = stamp & 0xFFFF;
    return EncodeDate(int(date >> 9) + 1980, int((date >> 5) & 15), int(date & 31)) +
           EncodeTime(int(time >> 11), int((time >> 5) & 63), int(time & 31) * 2, 0);
}

int DateTimeToFileDate(TDateTime value) {
    int year, month, day, hour, min, sec, msec;
    DecodeDate(value, year, month, day);
    // Seven bits of year cover 1980 to 2107; other dates, including the year 0 that DecodeDate
    // reports for invalid values, yield 0. Odd seconds drop to the even value the format can hold.
    if (year < 1980 || year > 2107) {
        return 0;
    }
    DecodeTime(value, hour, min, sec, msec);
    const uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(month) << 5 | uint32_t(day);
    const uint32_t time = uint32_t(hour) << 11 | uint32_t(min) << 5 | uint32_t(sec / 2);
    return int(date << 16 | time);
}

TDateTime UnixToDateTime(std::time_t value) {
    std::tm tm{};
    // The result is local time, so one Unix value decodes to different TDateTimes under different
    // time zones.
    if (localtime_r(&value, &tm) == nullptr) {
        throw EConvertError("Invalid argument to date encode");
    }
    return FromLocalTm(tm, 0);
}

std::time_t DateTimeToUnix(TDateTime value) {
    int year, month, day, hour, min, sec, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    // tm_isdst -1 leaves daylight-saving time for mktime to determine; milliseconds are dropped,
    // and mktime's -1 failure value is returned as it is.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

uint32_t GetTickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The steady clock's milliseconds are cut to 32 bits, so the count wraps about every 49.7
    // days; compare ticks by unsigned difference.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

namespace {

bool IsAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Appends literal text to a format so that FormatDateTime copies it as it stands.
void AppendLiteral(std::string& out, const QString& literal) {
    // Blanks pass bare, a double quote goes inside single quotes, and every other character goes
    // inside double quotes, so a literal letter such as d is never read as a day specifier.
    for (const QChar c : literal) {
        if (c == QLatin1Char(' ')) {
            out += ' ';
        } else if (c == QLatin1Char('"')) {
            out += "'\"'";
        } else {
            out += '"';
            out += QString(c).toStdString();
            out += '"';
        }
    }
}

// Turns a Qt date/time format into FormatDateTime's notation.
std::string ConvertQtFormat(const QString& qt) {
    // Literal text is gathered and flushed only before the next token. E.g. Qt "dd.MM.yyyy"
    // becomes dd, a quoted ".", mm, a quoted ".", yyyy; and "h:mm AP" becomes h, a quoted ":", nn,
    // a blank, ampm.
    std::string out;
    QString literal;
    const qsizetype n = qt.size();
    qsizetype i = 0;
    auto flush = [&] {
        AppendLiteral(out, literal);
        literal.clear();
    };
    while (i < n) {
        const QChar c = qt[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text; '' inside or outside quotes is one quote.
            ++i;
            if (i < n && qt[i] == QLatin1Char('\'')) {
                literal += QLatin1Char('\'');
                ++i;
                continue;
            }
            while (i < n) {
                if (qt[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && qt[i + 1] == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += qt[i++];
            }
            continue;
        }
        if (!IsAsciiLetter(c)) {
            literal += c;
            ++i;
            continue;
        }
        // The length of the run of one letter picks the token width: Qt's M (month) maps to m, its
        // m (minute) to n, and both h and H to h, because the 12-hour clock is decided by the ampm
        // token in the result.
        qsizetype count = 1;
        while (i + count < n && qt[i + count] == c) {
            ++count;
        }
        const char letter = char(c.unicode());
        std::string token;
        switch (letter) {
        case 'd':
            token = std::string(size_t(std::min<qsizetype>(count, 4)), 'd');
            break;
        case 'M':
            token = std::string(size_t(std::min<qsizetype>(count, 4)), 'm');
            break;
        case 'y':
            token = count <= 2 ? "yy" : "yyyy";
            break;
        case 'h':
        case 'H':
            token = count == 1 ? "h" : "hh";
            break;
        case 'm':
            token = count == 1 ? "n" : "nn";
            break;
        case 's':
            token = count == 1 ? "s" : "ss";
            break;
        case 'z':
            token = count == 1 ? "z" : "zzz";
            break;
        case 'a':
        case 'A':
            token = "ampm";
            // Qt's AP or ap is one marker, so the p is consumed with it; a lone A or a yields the
            // same ampm token.
            if (i + 1 < n && (qt[i + 1] == QLatin1Char('p') || qt[i + 1] == QLatin1Char('P'))) {
                count = 2;
            } else {
                count = 1;
            }
            break;
        case 't':
            // Time-zone names have no place in the program's texts; drop the blank before them.
            while (!literal.isEmpty() && literal.back() == QLatin1Char(' ')) {
                literal.chop(1);
            }
            break;
        default:
            // Letters without a mapping stay literal text, quoted later by AppendLiteral, so they
            // print as written.
            literal += QString(count, c);
            break;
        }
        if (!token.empty()) {
            flush();
            out += token;
        }
        i += count;
    }
    while (!literal.isEmpty() && literal.back() == QLatin1Char(' ')) {
        literal.chop(1);
    }
    flush();
    return out;
}

// The first character that separates the fields of a Qt format.
char SeparatorOf(const QString& qt, char fallback) {
    // E.g. "dd.MM.yyyy" gives '.'; only ASCII is taken because the separator fields are single
    // chars.
    for (const QChar c : qt) {
        if (!IsAsciiLetter(c) && c != QLatin1Char(' ') && c != QLatin1Char('\'') && c.unicode() < 0x80) {
            return char(c.unicode());
        }
    }
    return fallback;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale) {
    TFormatSettings s;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    s.DateSeparator = SeparatorOf(shortDate, '/');
    s.TimeSeparator = SeparatorOf(shortTime, ':');
    s.ShortDateFormat = ConvertQtFormat(shortDate);
    s.LongDateFormat = ConvertQtFormat(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = ConvertQtFormat(shortTime);
    s.LongTimeFormat = ConvertQtFormat(locale.timeFormat(QLocale::LongFormat));
    s.TimeAMString = locale.amText().toStdString();
    s.TimePMString = locale.pmText().toStdString();
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames[size_t(m - 1)] = locale.monthName(m, QLocale::ShortFormat).toStdString();
        s.LongMonthNames[size_t(m - 1)] = locale.monthName(m, QLocale::LongFormat).toStdString();
    }
    for (int d = 0; d < 7; ++d) {
        // Index 0 is Sunday, matching DayOfWeek's 1 for Sunday after the - 1 that Format applies.
        const int qtDay = d == 0 ? 7 : d; // Qt counts from Monday = 1
        s.ShortDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::ShortFormat).toStdString();
        s.LongDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::LongFormat).toStdString();
    }
    return s;
}

const TFormatSettings& TFormatSettings::System() {
    // Built once on the first call; later changes of the system locale are not picked up.
    static const TFormatSettings settings = FromLocale(QLocale::system());
    return settings;
}

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(const std::string& s, size_t pos, const char* word) {
    for (size_t k = 0; word[k] != 0; ++k) {
        if (pos + k >= s.size() || UpperAscii(s[pos + k]) != UpperAscii(word[k])) {
            return false;
        }
    }
    return true;
}

// True when the format (outside quoted text) asks for the 12-hour clock.
bool UsesAmPm(const std::string& format) {
    // Quoted spans are skipped, so a literal "am/pm" inside quotes does not switch the clock; an
    // unclosed quote ends the search with false.
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '"' || c == '\'') {
            const size_t close = format.find(c, i + 1);
            if (close == std::string::npos) {
                return false;
            }
            i = close;
        } else if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
                   StartsWithNoCase(format, i, "ampm")) {
            return true;
        }
    }
    return false;
}

std::string Padded(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

struct TDateParts {
    int Year, Month, Day, Hour, Min, Sec, MSec, DayOfWeek;
};

void Format(std::string& out, const std::string& format, const TDateParts& p, const TFormatSettings& fs,
            int depth) {
    if (depth > 2) {
        return; // locale formats never nest deeper; stops a format that names itself
    }
    const bool twelveHour = UsesAmPm(format);
    char last = 0; // the previous specifier, for 'm' after 'h'
    size_t i = 0;
    const size_t n = format.size();
    auto run = [&](char upper) {
        size_t count = 0;
        while (i + count < n && UpperAscii(format[i + count]) == upper) {
            ++count;
        }
        i += count;
        return count;
    };
    while (i < n) {
        const char c = format[i];
        const char up = UpperAscii(c);
        switch (up) {
        case '"':
        case '\'': {
            const size_t close = format.find(c, i + 1);
            const size_t end = close == std::string::npos ? n : close;
            // Quoted text is copied without its quotes; an unclosed quote copies to the end of the
            // format.
            out.append(format, i + 1, end - i - 1);
            i = close == std::string::npos ? n : close + 1;
            continue;
        }
        case 'C':
            ++i;
            Format(out, fs.ShortDateFormat, p, fs, depth + 1);
            // The time is appended only when it is not exactly midnight; milliseconds are ignored
            // for that test.
            if (p.Hour != 0 || p.Min != 0 || p.Sec != 0) {
                out += ' ';
                Format(out, fs.LongTimeFormat, p, fs, depth + 1);
            }
            break;
        case 'D': {
            // d and dd give the day, ddd and dddd the day name, ddddd the short date and six or
            // more the long date.
            const size_t count = run('D');
            if (count == 1) {
                out += std::to_string(p.Day);
            } else if (count == 2) {
                out += Padded(p.Day, 2);
            } else if (count == 3) {
                out += fs.ShortDayNames[size_t(p.DayOfWeek - 1)];
            } else if (count == 4) {
                out += fs.LongDayNames[size_t(p.DayOfWeek - 1)];
            } else if (count == 5) {
                Format(out, fs.ShortDateFormat, p, fs, depth + 1);
            } else {
                Format(out, fs.LongDateFormat, p, fs, depth + 1);
            }
            break;
        }
        case 'M': {
            const size_t count = run('M');
            // An m right after an h specifier means minutes. Literals and separators leave last
            // unchanged because they use continue, so "hh:mm" and "h mm" both print minutes, while
            // "mmm" after h stays a month name.
            if (last == 'H' && count <= 2) {
                out += count == 1 ? std::to_string(p.Min) : Padded(p.Min, 2);
            } else if (count == 1) {
                out += std::to_string(p.Month);
            } else if (count == 2) {
                out += Padded(p.Month, 2);
            } else if (count == 3) {
                out += fs.ShortMonthNames[size_t(p.Month - 1)];
            } else {
                out += fs.LongMonthNames[size_t(p.Month - 1)];
            }
            break;
        }
        case 'Y':
            // Year 905 prints "05" with yy and "0905" with yyyy.
            out += run('Y') <= 2 ? Padded(p.Year % 100, 2) : Padded(p.Year, 4);
            break;
        case 'H': {
            int hour = p.Hour;
            // 12-hour clock: hour 0 becomes 12 and 13 becomes 1.
            if (twelveHour) {
                hour %= 12;
                if (hour == 0) {
                    hour = 12;
                }
            }
            out += run('H') == 1 ? std::to_string(hour) : Padded(hour, 2);
            break;
        }
        case 'N':
            out += run('N') == 1 ? std::to_string(p.Min) : Padded(p.Min, 2);
            break;
        case 'S':
            out += run('S') == 1 ? std::to_string(p.Sec) : Padded(p.Sec, 2);
            break;
        case 'Z':
            out += run('Z') == 1 ? std::to_string(p.MSec) : Padded(p.MSec, 3);
            break;
        case 'T':
            Format(out, run('T') == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, depth + 1);
            break;
        case 'A': {
            const bool pm = p.Hour >= 12;
            if (StartsWithNoCase(format, i, "am/pm")) {
                // am/pm copies letters from the format itself, keeping their case: "AM/PM" prints
                // "PM" in the afternoon, while "am/pm" prints "pm".
                out.append(format, pm ? i + 3 : i, 2);
                i += 5;
            } else if (StartsWithNoCase(format, i, "a/p")) {
                out += format[pm ? i + 2 : i];
                i += 3;
            } else if (StartsWithNoCase(format, i, "ampm")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
                continue;
            }
            break;
        }
        case '/':
            out += fs.DateSeparator;
            ++i;
            continue;
        case ':':
            out += fs.TimeSeparator;
            ++i;
            continue;
        default:
            out += c;
            ++i;
            continue;
        }
        last = up;
    }
}

} // namespace

std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& settings) {
    TDateParts p{};
    DecodeDate(value, p.Year, p.Month, p.Day);
    // Year 0 is DecodeDate's signal for a value outside years 1 to 9999; an empty format then
    // means "c".
    if (p.Year == 0) {
        return {}; // outside the calendar
    }
    DecodeTime(value, p.Hour, p.Min, p.Sec, p.MSec);
    p.DayOfWeek = DayOfWeek(value);
    std::string out;
    Format(out, format.empty() ? std::string("c") : format, p, settings, 0);
    return out;
}

std::string FormatDateTime(const std::string& format, TDateTime value, const QLocale& locale) {
    return FormatDateTime(format, value, TFormatSettings::FromLocale(locale));
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
    return FormatDateTime(format, value, TFormatSettings::System());
}

std::string DateTimeToStr(TDateTime value) {
    return FormatDateTime("c", value);
}

std::string DateToStr(TDateTime value) {
    return FormatDateTime("ddddd", value);
}

std::string TimeToStr(TDateTime value) {
    return FormatDateTime("tt", value);
}

} // namespace kx
