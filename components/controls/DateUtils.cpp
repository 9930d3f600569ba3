/*
 * Date helpers for the date edits: the format settings in use (the system's or an override), the
 * current year (real or fixed), calendar arithmetic on TDateTime day numbers, and reading dates
 * typed in a format. TextToDate first lays the text over the format character by character, and
 * only when that fails scans numbers split by the locale's date separator. Two-digit years are
 * expanded through CenturyOffset and CurrentYear. DefDateFormat and DefDateMask take only the day,
 * month and year order from the locale's short date format.
 */
#include "components/controls/DateUtils.h"

#include "platform/core/Convert.h"

#include <QLocale>
#include <QString>

#include <cctype>
#include <cmath>
#include <memory>

namespace kx {

// The value meaning "no date": TextToDate gives it for empty text, and FormatLongDateTime writes
// nothing for it.
TDateTime NullDate = 0;
// Two-digit years fall in the hundred years that start this many years before the current year;
// see ExpandYear.
uint8_t CenturyOffset = 60;

namespace {

// The single override; it stays null until SetDateSettings is called, and DateSettings falls back
// to the system settings while it is null.
std::unique_ptr<TFormatSettings>& SettingsOverride() {
    static std::unique_ptr<TFormatSettings> settings;
    return settings;
}

// When non-zero, CurrentYear returns this instead of today's year.
int FixedYear = 0;

// The format with its quotes removed; letters of quoted text become blanks, so that each character
// of the format still stands over one character of a text written in it.
std::string PlainFormat(const std::string& format) {
    std::string result;
    char quote = 0;
    for (char c : format) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                result += std::isalpha(static_cast<unsigned char>(c)) ? ' ' : c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            result += c;
        }
    }
    return result;
}

// Truncation is toward zero, so a negative value keeps a negative fraction.
double Frac(double value) {
    return value - std::trunc(value);
}

} // namespace

const TFormatSettings& DateSettings() {
    const auto& override = SettingsOverride();
    return override ? *override : TFormatSettings::System();
}

// Replaces any earlier override with a copy of settings.
void SetDateSettings(const TFormatSettings& settings) {
    SettingsOverride() = std::make_unique<TFormatSettings>(settings);
}

int CurrentYear() {
    if (FixedYear != 0)
        return FixedYear;
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return year;
}

void SetCurrentYear(int year) {
    FixedYear = year;
}

// Case-insensitive, so a format such as dd.MM.yyyy counts.
bool FourDigitYear() {
    return UpperCase(DateSettings().ShortDateFormat).find("YYYY") != std::string::npos;
}

// Gives 0 for a month outside 1..12, which makes IsValidDate reject any day in it.
int DaysPerMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

TDateTime FirstDayOfNextMonth() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return month == 12 ? EncodeDate(year + 1, 1, 1) : EncodeDate(year, month + 1, 1);
}

TDateTime FirstDayOfPrevMonth() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return month == 1 ? EncodeDate(year - 1, 12, 1) : EncodeDate(year, month - 1, 1);
}

// The day before the first of the current month, so the last day of February when today is in
// March.
TDateTime LastDayOfPrevMonth() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return EncodeDate(year, month, 1) - 1;
}

int ExtractDay(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return day;
}

int ExtractMonth(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return month;
}

int ExtractYear(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return year;
}

// months is split into whole years and a remainder; C++ division truncates toward zero. Example:
// January with months = -14 gives years -1 and month -1, which wraps to November of one more year
// back. The day is clamped, so the 31st of January plus one month gives the 29th of February in a
// leap year. The time of day is kept.
TDateTime IncDate(TDateTime date, int days, int months, int years) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    if (year == 0)
        return date + days; // not a calendar date: only the days can be added
    year += years + months / 12;
    month += months % 12;
    if (month < 1) {
        month += 12;
        --year;
    } else if (month > 12) {
        month -= 12;
        ++year;
    }
    if (year < 1 || year > 9999)
        return date + days;
    day = std::min(day, DaysPerMonth(year, month));
    return EncodeDate(year, month, day) + days + Frac(date);
}

TDateTime IncDay(TDateTime date, int delta) {
    return date + delta;
}

TDateTime IncMonth(TDateTime date, int delta) {
    return IncDate(date, 0, delta, 0);
}

TDateTime IncYear(TDateTime date, int delta) {
    return IncDate(date, 0, 0, delta);
}

// Order of the arguments does not matter. A borrowed month adds the length of the earlier date's
// month. Example: the 31st of January to the 1st of March in a common year: months 2, then d2 < d1
// adds 31 days and leaves 1 month, 1 day.
void DateDiff(TDateTime date1, TDateTime date2, int& days, int& months, int& years) {
    if (date1 > date2)
        std::swap(date1, date2);
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    DecodeDate(date1, y1, m1, d1);
    DecodeDate(date2, y2, m2, d2);
    years = y2 - y1;
    months = 0;
    days = 0;
    if (m2 < m1) {
        months += 12;
        --years;
    }
    months += m2 - m1;
    if (d2 < d1) {
        days += DaysPerMonth(y1, m1);
        // Borrowing from zero months takes a year. Example: the 20th of a month to the 10th of the
        // same month next year gives 0 years, 11 months.
        if (months == 0) {
            --years;
            months = 11;
        } else {
            --months;
        }
    }
    days += d2 - d1;
}

// Leftover days are rounded to quarters: 2–6 add 0.25, 7–14 add 0.5, 15–20 add 0.75, 21 or more a
// whole month. Example: 1 year, 2 months and 9 days give 14.5.
double MonthsBetween(TDateTime date1, TDateTime date2) {
    int days = 0, months = 0, years = 0;
    DateDiff(date1, date2, days, months, years);
    double result = years * 12.0 + months;
    if (days >= 21)
        result += 1;
    else if (days >= 15)
        result += 0.75;
    else if (days >= 7)
        result += 0.5;
    else if (days >= 2)
        result += 0.25;
    return result;
}

bool ValidDate(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysPerMonth(year, month);
}

// Counts both ends, in either order, so equal days give 1. Gives 0 when either date is not a valid
// calendar date.
int DaysInPeriod(TDateTime date1, TDateTime date2) {
    if (!ValidDate(date1) || !ValidDate(date2))
        return 0;
    return static_cast<int>(std::abs(std::trunc(date2) - std::trunc(date1))) + 1;
}

// Counts both ends from date1 to date2; when date2 lies before date1, the result is clamped to 0.
int DaysBetween(TDateTime date1, TDateTime date2) {
    const double result = std::trunc(date2) - std::trunc(date1) + 1;
    return result < 0 ? 0 : static_cast<int>(result);
}

// Whole days from the hours are added apart, and the rest as a fraction of the 86,400,000 ms in a
// day. A negative result gets one day added, once only.
TDateTime IncTime(TDateTime time, int hours, int minutes, int seconds, int msecs) {
    TDateTime result = time + hours / 24 +
                       ((hours % 24) * 3600000.0 + minutes * 60000.0 + seconds * 1000.0 + msecs) / 86400000.0;
    if (result < 0)
        result += 1;
    return result;
}

TDateTime IncHour(TDateTime time, int delta) {
    return IncTime(time, delta, 0, 0, 0);
}

TDateTime IncMinute(TDateTime time, int delta) {
    return IncTime(time, 0, delta, 0, 0);
}

TDateTime IncSecond(TDateTime time, int delta) {
    return IncTime(time, 0, 0, delta, 0);
}

TDateTime IncMSec(TDateTime time, int delta) {
    return IncTime(time, 0, 0, 0, delta);
}

TDateTime CutTime(TDateTime date) {
    return std::trunc(date);
}

// The first date letter of the unquoted format decides, with E counted as a year letter; a format
// with none of these letters gives doDMY. Example: yyyy-MM-dd gives doYMD.
TDateOrder GetDateOrder(const std::string& format) {
    for (char c : PlainFormat(format)) {
        switch (c) {
        case 'D':
        case 'd':
            return doDMY;
        case 'E':
        case 'e':
        case 'Y':
        case 'y':
            return doYMD;
        case 'M':
        case 'm':
            return doMDY;
        default:
            break;
        }
    }
    return doDMY;
}

// Example: with current year 2030 and offset 60 the pivot is 1970. Year 5 becomes 1905, then 2005
// because it is below the pivot; 75 becomes 1975. So two-digit years land in 1970..2069. With
// offset 0 they stay in the current year's century.
int ExpandYear(int year) {
    if (year >= 100)
        return year;
    const int pivot = CurrentYear() - CenturyOffset;
    year += pivot / 100 * 100;
    if (CenturyOffset > 0 && year < pivot)
        year += 100;
    return year;
}

// Compares the first length characters case-insensitively with the long month names, in month
// order. So with English names the prefix Ju matches June before July. Gives 0 for no match, empty
// name or length below 1.
int MonthFromName(const std::string& name, int length) {
    if (name.empty() || length < 1)
        return 0;
    const QString wanted = QString::fromUtf8(name).left(length);
    const auto& names = DateSettings().LongMonthNames;
    for (int m = 1; m <= 12; ++m) {
        const QString month = QString::fromUtf8(names[size_t(m - 1)]).left(length);
        if (month.compare(wanted, Qt::CaseInsensitive) == 0)
            return m;
    }
    return 0;
}

namespace {

// Missing means the letter is not in the format or only blanks lie under it; Invalid means the
// characters there are no number.
enum class Part { Missing, Invalid, Ok };

// At most nine digits, so value * 10 cannot overflow an int; any non-digit fails.
bool ReadNumber(const std::string& digits, int& value) {
    if (digits.empty() || digits.size() > 9)
        return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The non-blank characters of text lying under the run of the (upper-case) letter that starts at
// start in the upper-cased format.
std::string Collect(const std::string& format, const std::string& text, size_t start, char upper) {
    std::string result;
    for (size_t i = start; i < format.size() && format[i] == upper; ++i) {
        if (i < text.size() && text[i] != ' ')
            result += text[i];
    }
    return result;
}

Part NumberUnder(const std::string& upperFormat, const std::string& text, char letter, int& value) {
    // Only the first run of the letter in the format is read.
    const size_t start = upperFormat.find(letter);
    if (start == std::string::npos)
        return Part::Missing;
    const std::string digits = Collect(upperFormat, text, start, letter);
    if (digits.empty())
        return Part::Missing;
    return ReadNumber(digits, value) ? Part::Ok : Part::Invalid;
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysPerMonth(year, month);
}

// The text laid over the format character by character.
bool DateByPosition(const std::string& format, const std::string& text, TDateTime& date) {
    // A run of three or more M means a month name; the whole typed name must be a prefix of one. A
    // missing day becomes 1 and a missing year the current year. Example: 05/03/24 under DD/MM/YY
    // gives day 5, month 3, year 24 expanded by ExpandYear.
    if (text.size() > format.size())
        return false;
    const std::string upper = UpperCase(format);
    int month = 0;
    const size_t names = upper.find("MMM");
    if (names != std::string::npos) {
        size_t start = names;
        while (start > 0 && upper[start - 1] == 'M')
            --start;
        const std::string name = Collect(upper, text, start, 'M');
        if (name.empty())
            return false;
        month = MonthFromName(name, static_cast<int>(QString::fromUtf8(name).size()));
        if (month == 0)
            return false;
    } else if (NumberUnder(upper, text, 'M', month) != Part::Ok) {
        return false;
    }
    int day = 1;
    if (NumberUnder(upper, text, 'D', day) == Part::Invalid)
        return false;
    int year = CurrentYear();
    switch (NumberUnder(upper, text, 'Y', year)) {
    case Part::Invalid:
        return false;
    case Part::Ok:
        year = ExpandYear(year);
        break;
    case Part::Missing:
        year = CurrentYear();
        break;
    }
    if (!IsValidDate(year, month, day))
        return false;
    date = EncodeDate(year, month, day);
    return true;
}

// Reads unsigned numbers and single characters, skipping blanks before each.
class Scanner {
public:
    explicit Scanner(const std::string& text) : FText(text) {}
    void SkipBlanks() {
        while (FPos < FText.size() && FText[FPos] == ' ')
            ++FPos;
    }
    bool Number(int& value) {
        SkipBlanks();
        const size_t start = FPos;
        value = 0;
        // Reading stops once the value reaches 1000, so a fifth digit is left over and fails the
        // AtEnd check.
        while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9' && value < 1000)
            value = value * 10 + (FText[FPos++] - '0');
        return FPos > start;
    }
    bool Char(char c) {
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return FPos >= FText.size(); }

private:
    const std::string& FText;
    size_t FPos = 0;
};

// Numbers separated by the locale's date separator, in the format's order.
bool DateByScanning(const std::string& format, const std::string& text, TDateTime& date) {
    const char separator = DateSettings().DateSeparator;
    Scanner scan(text);
    int n1 = 0, n2 = 0, n3 = 0;
    if (!scan.Number(n1) || !scan.Char(separator) || !scan.Number(n2))
        return false;
    int year = 0, month = 0, day = 0;
    const TDateOrder order = GetDateOrder(format);
    if (scan.Char(separator) && scan.Number(n3)) {
        switch (order) {
        case doMDY:
            month = n1, day = n2, year = n3;
            break;
        case doDMY:
            day = n1, month = n2, year = n3;
            break;
        case doYMD:
            year = n1, month = n2, day = n3;
            break;
        }
        year = ExpandYear(year);
        scan.Char(separator);
    } else {
        // Two numbers, perhaps with a trailing separator (already taken).
        year = CurrentYear();
        if (order == doDMY)
            day = n1, month = n2;
        else
            month = n1, day = n2;
    }
    scan.SkipBlanks();
    if (!scan.AtEnd() || !IsValidDate(year, month, day))
        return false;
    date = EncodeDate(year, month, day);
    return true;
}

// Empty text succeeds with NullDate. Otherwise the positional reading is tried first and the scan
// is used only when it fails.
bool TextToDate(const std::string& format, const std::string& text, TDateTime& date) {
    if (text.empty()) {
        date = NullDate;
        return true;
    }
    const std::string plain = PlainFormat(format);
    return DateByPosition(plain, text, date) || DateByScanning(plain, text, date);
}

} // namespace

// Throws EConvertError with the text quoted when it is no date.
TDateTime StrToDateFmt(const std::string& format, const std::string& text) {
    TDateTime date = 0;
    if (!TextToDate(format, text, date))
        throw EConvertError("''" + text + "'' is not a valid date");
    return date;
}

// The default is returned without its time of day.
TDateTime StrToDateFmtDef(const std::string& format, const std::string& text, TDateTime defaultValue) {
    TDateTime date = 0;
    return TextToDate(format, text, date) ? date : std::trunc(defaultValue);
}

TDateTime StrToDateDef(const std::string& text, TDateTime defaultValue) {
    return StrToDateFmtDef(DateSettings().ShortDateFormat, text, defaultValue);
}

// Only the order comes from the locale; the separator is always a slash.
std::string DefDateFormat(bool fourDigitYear) {
    switch (GetDateOrder(DateSettings().ShortDateFormat)) {
    case doMDY:
        return fourDigitYear ? "MM/DD/YYYY" : "MM/DD/YY";
    case doYMD:
        return fourDigitYear ? "YYYY/MM/DD" : "YY/MM/DD";
    case doDMY:
    default:
        return fourDigitYear ? "DD/MM/YYYY" : "DD/MM/YY";
    }
}

// MDY and DMY share one mask, since both are two digits, two digits, year. The blank character
// ends the mask text.
std::string DefDateMask(char blanksChar, bool fourDigitYear) {
    std::string mask;
    if (GetDateOrder(DateSettings().ShortDateFormat) == doYMD)
        mask = fourDigitYear ? "!9999/99/99;1;" : "!99/99/99;1;";
    else
        mask = fourDigitYear ? "!99/99/9999;1;" : "!99/99/99;1;";
    return mask + blanksChar;
}

std::string FormatLongDate(TDateTime date) {
    const TFormatSettings& settings = DateSettings();
    // Trailing blanks of the formatted long date are removed.
    std::string text = FormatDateTime(settings.LongDateFormat, date, settings);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string FormatLongDateTime(TDateTime date) {
    if (date == NullDate)
        return {};
    return FormatLongDate(date) + FormatDateTime(" tt", date, DateSettings());
}

} // namespace kx
