// Date routines over TDateTime: calendar arithmetic, differences, validation and a tolerant
// conversion of text to a date driven by a date format, with the default formats and edit masks
// of the date edit. The locale's formats and names come from the date settings below, which a
// program (or a test) may replace; the current year may be fixed for tests.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

#include <cstdint>
#include <string>

namespace kx {

// The date that stands for "no date".
extern TDateTime NullDate;
// Two-digit years fall into the hundred years starting this many years before the current year.
extern uint8_t CenturyOffset;

enum TDateOrder { doMDY, doDMY, doYMD };
enum TDayOfWeekName { Sun, Mon, Tue, Wed, Thu, Fri, Sat };

// The conventions the routines read (separator, short and long formats, month names); the
// user's locale unless replaced.
const TFormatSettings& DateSettings();
void SetDateSettings(const TFormatSettings& settings);
// The year of the local time, or the fixed year when one is set (0 returns to the clock).
int CurrentYear();
void SetCurrentYear(int year);

// True when the locale's short date format writes the year with four digits.
bool FourDigitYear();

int DaysPerMonth(int year, int month);
TDateTime FirstDayOfNextMonth();
TDateTime FirstDayOfPrevMonth();
TDateTime LastDayOfPrevMonth();
int ExtractDay(TDateTime date);
int ExtractMonth(TDateTime date);
int ExtractYear(TDateTime date);
// Months and years move the calendar date (the day limited to the new month), days are added.
TDateTime IncDate(TDateTime date, int days, int months, int years);
TDateTime IncDay(TDateTime date, int delta);
TDateTime IncMonth(TDateTime date, int delta);
TDateTime IncYear(TDateTime date, int delta);
void DateDiff(TDateTime date1, TDateTime date2, int& days, int& months, int& years);
double MonthsBetween(TDateTime date1, TDateTime date2);
bool ValidDate(TDateTime date);
int DaysInPeriod(TDateTime date1, TDateTime date2);
int DaysBetween(TDateTime date1, TDateTime date2);
TDateTime IncTime(TDateTime time, int hours, int minutes, int seconds, int msecs);
TDateTime IncHour(TDateTime time, int delta);
TDateTime IncMinute(TDateTime time, int delta);
TDateTime IncSecond(TDateTime time, int delta);
TDateTime IncMSec(TDateTime time, int delta);
TDateTime CutTime(TDateTime date);

TDateOrder GetDateOrder(const std::string& format);
// A year below 100 moved into the two-digit-year window.
int ExpandYear(int year);
// The month (1..12) whose long name, cut to length characters, equals name cut likewise
// without regard to case; 0 when none does.
int MonthFromName(const std::string& name, int length);

// Raises EConvertError "''%s'' is not a valid date" when the text is no date; an empty text is NullDate.
TDateTime StrToDateFmt(const std::string& format, const std::string& text);
TDateTime StrToDateDef(const std::string& text, TDateTime defaultValue);
TDateTime StrToDateFmtDef(const std::string& format, const std::string& text, TDateTime defaultValue);

// "DD/MM/YYYY" and its kin in the order of the locale's short date format.
std::string DefDateFormat(bool fourDigitYear);
// The date edit's mask for that format, e.g. "!99/99/9999;1;_".
std::string DefDateMask(char blanksChar, bool fourDigitYear);
std::string FormatLongDate(TDateTime date);
std::string FormatLongDateTime(TDateTime date);

} // namespace kx
