/*
 * Checks the day-number calendar, where a TDateTime holds days since 1899-12-30 in its whole part
 * and the fraction of a day in its fractional part. The tests cover encoding and decoding,
 * weekdays, packed file stamps, Unix seconds under a pinned time zone, the clock readers,
 * locale-aware formatting and the millisecond tick. Each test stands alone. Only
 * UnixTimesInLocalTime changes process state: it sets TZ and restores it before it reads the live
 * clock.
 */
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace kx {
namespace {

TEST(DateTime, EncodeDateKnownDays) {
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2. The range runs from year 1 at -693593 to
    // 9999-12-31 at 2958465.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    EXPECT_EQ(EncodeDate(2024, 3, 1) - EncodeDate(2024, 2, 28), 2);
    EXPECT_EQ(EncodeDate(1900, 3, 1) - EncodeDate(1900, 2, 28), 1); // 1900 was no leap year
    // The time part is milliseconds over 86400000. Six hours are 21600000 ms, which is a quarter
    // of a day.
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), (86400000.0 - 1) / 86400000.0);
}

TEST(DateTime, DecodeReversesEncodeOverTheWholeCalendar) {
    // A step of 37 days reaches every month and both signs of day number without decoding all of
    // the roughly 3.65 million days.
    for (int day = -693593; day <= 2958465; day += 37) {
        int y, m, d;
        DecodeDate(day, y, m, d);
        ASSERT_EQ(EncodeDate(y, m, d), day) << y << "-" << m << "-" << d;
    }
    // A step of 86399*7 = 604793 ms lands on uneven hours, minutes, seconds and milliseconds. Each
    // count is split into parts to build the time, and the decoded parts must rebuild the same
    // count.
    for (int ms = 0; ms < 86400000; ms += 86399 * 7) {
        const TDateTime value =
            EncodeDate(2023, 6, 15) + EncodeTime(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        int h, n, s, z;
        DecodeTime(value, h, n, s, z);
        ASSERT_EQ(((h * 60 + n) * 60 + s) * 1000 + z, ms);
    }
}

TEST(DateTime, NegativeValuesCountTheTimeForward) {
    int y, m, d, h, n, s, z;
    // -1.25 is day -1 (1899-12-29) plus 0.25 of a day. For negative values the fraction still
    // counts forward from that day's midnight, so the hour is 6, not 18.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    EXPECT_DOUBLE_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)), -1.25);
    EXPECT_DOUBLE_EQ(ComposeDateTime(EncodeDate(2000, 1, 1), EncodeTime(6, 0, 0, 0)), 36526.25);

    // A time that rounds up to midnight belongs to the next day, for negative days too.
    DecodeDate(-1.9999999999, y, m, d);
    // 0.9999999999 of a day is 86399999.99 ms, which rounds to a full day. Both date and time
    // therefore move to the next midnight, and day -1 becomes 1899-12-30 at 00:00:00.000.
    DecodeTime(-1.9999999999, h, n, s, z);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
    EXPECT_EQ(h + n + s + z, 0);
    // The same rounding applies to a positive day: 2000-01-01 just before midnight decodes as the
    // 2nd.
    DecodeDate(36526.9999999999, y, m, d);
    EXPECT_EQ(d, 2);

    // A NaN, or a day number far past year 9999, decodes to all zeros instead of throwing.
    DecodeDate(std::nan(""), y, m, d);
    EXPECT_EQ(y + m + d, 0);
    DecodeDate(1e12, y, m, d);
    EXPECT_EQ(y + m + d, 0);
}

TEST(DateTime, EncodeRejectsInvalidParts) {
    // Each entry breaks one rule: a February too long for its year, a month outside 1..12, a day
    // outside its month, or a year outside 1..9999.
    const int badDates[][3] = {{2023, 2, 29}, {2024, 2, 30}, {2024, 13, 1}, {2024, 0, 1},
                               {2024, 4, 31}, {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& bad : badDates) {
        EXPECT_THROW(EncodeDate(bad[0], bad[1], bad[2]), EConvertError)
            << bad[0] << "-" << bad[1] << "-" << bad[2];
    }
    // 2000 is divisible by 400, so it is a leap year although it is a century year.
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    const int badTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& bad : badTimes) {
        EXPECT_THROW(EncodeTime(bad[0], bad[1], bad[2], bad[3]), EConvertError);
    }
    // These message checks only run if the call throws. The loops above already require that it
    // does.
    try {
        EncodeDate(2023, 2, 29);
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
    try {
        EncodeTime(25, 0, 0, 0);
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid argument to time encode");
    }
}

TEST(DateTime, DayOfWeekAndLeapYears) {
    // DayOfWeek numbers Sunday as 1 through Saturday as 7.
    EXPECT_EQ(DayOfWeek(0), 7);                      // 1899-12-30, Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1); // Sunday
    // The time fraction is ignored. 2024-03-05 is a Tuesday, so the result is 3.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5) + 0.9), 3);
    // 400 Gregorian years are 146097 days, a whole number of weeks. So 1600-01-01 falls on the
    // same weekday as 2000-01-01.
    EXPECT_EQ(DayOfWeek(EncodeDate(1600, 1, 1)), 7);   // 400 years before a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1); // negative day numbers
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
}

TEST(DateTime, DosFileDates) {
    // The high word packs (year-1980)<<9 | month<<5 | day, and the low word packs hour<<11 |
    // minute<<5 | seconds/2. So 0x0021 is year offset 0, month 1, day 1.
    EXPECT_EQ(FileDateToDateTime(0x00210000), EncodeDate(1980, 1, 1));
    const TDateTime stamp = EncodeDate(2023, 6, 15) + EncodeTime(13, 45, 59, 500);
    const int dos = DateTimeToFileDate(stamp);
    // The date word is year offset 2023-1980 = 43, month 6, day 15.
    EXPECT_EQ(uint32_t(dos) >> 16, uint32_t(43 << 9 | 6 << 5 | 15));
    // 59 seconds are stored in two-second units as 29, and the 500 ms are dropped. Decoding
    // therefore gives 13:45:58.
    EXPECT_EQ(uint32_t(dos) & 0xFFFF, uint32_t(13 << 11 | 45 << 5 | 29));
    EXPECT_DOUBLE_EQ(FileDateToDateTime(dos), EncodeDate(2023, 6, 15) + EncodeTime(13, 45, 58, 0));
    // The top year of the field: bit 31 set, negative as an int.
    const TDateTime last = EncodeDate(2107, 12, 31) + EncodeTime(23, 59, 58, 0);
    // 2107 is 1980+127, the largest 7-bit year offset, so it sets the top bit of the packed int.
    EXPECT_LT(DateTimeToFileDate(last), 0);
    EXPECT_DOUBLE_EQ(FileDateToDateTime(DateTimeToFileDate(last)), last);

    // Dates outside 1980..2107 cannot be packed and give 0.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(2108, 1, 1)), 0);
    EXPECT_THROW(FileDateToDateTime(0), EConvertError);                       // month 0
    EXPECT_THROW(FileDateToDateTime(0x00210000 | 30), EConvertError);         // 60 seconds
    EXPECT_THROW(FileDateToDateTime(0x00210000 | (24 << 11)), EConvertError); // hour 24
}

TEST(DateTime, UnixTimesInLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // Berlin is UTC+1 in winter and UTC+2 in summer. Epoch 0 is therefore 01:00 local, and
    // 1688824800 (14:00 UTC on 2023-07-08) is 16:00 local.
    setenv("TZ", "Europe/Berlin", 1);
    // tzset makes the C library read TZ again; without it the new setting would not be used.
    tzset();
    EXPECT_DOUBLE_EQ(UnixToDateTime(0), EncodeDate(1970, 1, 1) + EncodeTime(1, 0, 0, 0));
    EXPECT_DOUBLE_EQ(UnixToDateTime(1688824800), EncodeDate(2023, 7, 8) + EncodeTime(16, 0, 0, 0)); // summer
    EXPECT_EQ(DateTimeToUnix(EncodeDate(2023, 7, 8) + EncodeTime(16, 0, 0, 0)), 1688824800);
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // TZ is restored before the live clock is read, so those checks and later tests run in the
    // machine's own zone.
    tzset();

    // Now lies between the system's seconds read before and after it, however long that took (a
    // second either side for the clocks' different grains).
    const std::time_t before = std::time(nullptr);
    const TDateTime now = Now();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now, UnixToDateTime(before - 1));
    EXPECT_LE(now, UnixToDateTime(after + 2));
    // Date() is the whole-day part of the current moment and Time() only its fraction, so Time()
    // lies in [0, 1).
    EXPECT_EQ(Date(), std::trunc(now));
    EXPECT_GE(Time(), 0);
    EXPECT_LT(Time(), 1);
}

TEST(DateTime, FormatDateTimeSpecifiers) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45); // a Tuesday
    struct Case {
        const char* format;
        const char* text;
    };
    // The value is Tuesday 2024-03-05 14:07:09.045. The rows show several rules: m and mm mean
    // minutes right after h or hh and months elsewhere, and letters ignore case. am/pm keeps the
    // case as written and switches to a 12-hour clock, while ampm uses the locale's markers.
    // Quoted text is copied, an unclosed quote runs to the end, and an empty format acts as c.
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
        {"d/m/yy", "5/3/24"},
        {"dd.mm.yyyy", "05.03.2024"},
        {"YYYY MMM DD", "2024 Mar 05"},
        {"h:m:s", "14:7:9"}, // m after h is the minute
        {"hh:mm", "14:07"},
        {"hh mm dd mm", "14 07 05 03"},
        {"mmm mmmm", "Mar March"},
        {"ddd dddd", "Tue Tuesday"},
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"h a/p", "2 p"},
        {"hh ampm", "02 PM"},
        {"z", "45"},
        {"\"day\" d 'at' h", "day 5 at 14"},
        {"'open", "open"},
        {"yyyy#x", "2024#x"},
        {"ddddd", "3/5/24"},
        {"dddddd", "Tuesday, March 5, 2024"},
        {"t", "2:07 PM"},
        {"tt", "2:07:09 PM"},
        {"c", "3/5/24 2:07:09 PM"},
        {"", "3/5/24 2:07:09 PM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.format, value, us), c.text) << c.format;
    }
    // For a value with no time part, c prints only the date.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), us), "3/5/24");
    // The 12-hour clock shows both hour 0 and hour 12 as 12, with the matching marker.
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 30, 0, 0), us), "12:30 am");
    EXPECT_EQ(FormatDateTime("h:nn a/p", EncodeTime(12, 0, 0, 0), us), "12:00 p");
    EXPECT_EQ(FormatDateTime("yy", EncodeDate(2005, 1, 1), us), "05");

    const QLocale de(QLocale::German, QLocale::Germany);
    // Month names, day names and the c layout all come from the QLocale passed in.
    EXPECT_EQ(FormatDateTime("dddd, d. mmmm yyyy", value, de), "Dienstag, 5. M\xC3\xA4rz 2024");
    EXPECT_EQ(FormatDateTime("c", value, de), "05.03.24 14:07:09");
    EXPECT_EQ(FormatDateTime("d/m", value, de), "5.3"); // '/' is the locale's date separator
}

TEST(DateTime, TickCountAdvances) {
    // The tick counts the milliseconds of a steady clock read around it.
    const auto start = std::chrono::steady_clock::now();
    // Unsigned subtraction stays correct even if the 32-bit counter wraps between the two reads.
    const uint32_t first = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint32_t elapsed = GetTickCount() - first; // wrap-safe difference
    const auto around =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The lower bound allows 5 ms less than the 30 ms sleep, for clock grain. The upper bound
    // allows 1 ms more than the steady-clock span measured around both reads.
    EXPECT_GE(elapsed, 25u);
    EXPECT_LE(elapsed, uint32_t(around.count()) + 1);
}

} // namespace
} // namespace kx
