/*
 * Tests the DateUtils routines under a chosen locale: format and mask strings built from the
 * locale, parsing of typed dates with two-digit years placed in a century window, and calendar
 * arithmetic on TDateTime values. The fixture pins the current year to 2026, so missing years and
 * the window give fixed results. It puts back the system settings afterwards, so no locale leaks
 * into the next test.
 */
#include "components/controls/DateUtils.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// Runs the routines under a given locale in the year 2026.
class DateUtilsTest : public testing::Test {
protected:
    void UseLocale(const char* name) { SetDateSettings(TFormatSettings::FromLocale(QLocale(QString(name)))); }
    // Missing years and the two-digit window are taken from this pinned year; TearDown sets it
    // back to 0 along with the system settings.
    void SetUp() override { SetCurrentYear(2026); }
    void TearDown() override {
        SetCurrentYear(0);
        SetDateSettings(TFormatSettings::System());
    }
};

} // namespace

// With CenturyOffset 60 and the year 2026, the window starts at 2026 - 60 = 1966. So 66 gives
// 1966, while 05 and 65 land in the 2000s.
TEST_F(DateUtilsTest, TwoDigitYearWindowUnderEnUs) {
    UseLocale("en_US");
    EXPECT_FALSE(FourDigitYear());
    EXPECT_EQ(DefDateFormat(false), "MM/DD/YY");
    EXPECT_EQ(DefDateFormat(true), "MM/DD/YYYY");
    EXPECT_EQ(DefDateMask('_', true), "!99/99/9999;1;_");
    EXPECT_EQ(StrToDateDef("3/5/05", -1), EncodeDate(2005, 3, 5));
    EXPECT_EQ(StrToDateDef("3/5/65", -1), EncodeDate(2065, 3, 5));
    EXPECT_EQ(StrToDateDef("3/5/66", -1), EncodeDate(1966, 3, 5));
    // Spaces around the parts are allowed. A missing year takes the pinned 2026.
    EXPECT_EQ(StrToDateDef(" 3 / 5 ", -1), EncodeDate(2026, 3, 5)); // the year defaults to this one
    EXPECT_EQ(StrToDateFmt("MM/DD/YYYY", "03/05/2005"), EncodeDate(2005, 3, 5));
    EXPECT_EQ(StrToDateFmt("DD MMM YYYY", "05 mar 2005"), EncodeDate(2005, 3, 5));
    // Text left after the date makes the parse fail. The default 10.75 then comes back as 10, its
    // day with the time dropped.
    EXPECT_EQ(StrToDateDef("3/5/2005x", 10.75), 10); // unused text: the default's day
    EXPECT_EQ(StrToDateDef("12345/1/1", 7), 7);
    // CenturyOffset is global. At 0 two-digit years fall in 2000 to 2099. It is set back to 60 so
    // later tests see the window traced above.
    CenturyOffset = 0;
    EXPECT_EQ(ExpandYear(5), 2005);
    EXPECT_EQ(ExpandYear(99), 2099);
    CenturyOffset = 60;
}

// The de_DE format string still uses '/', but the parser accepts the locale's '.' in the text, and
// "5.3." takes the pinned year.
TEST_F(DateUtilsTest, TwoDigitYearWindowUnderDeDe) {
    UseLocale("de_DE");
    EXPECT_EQ(DateSettings().DateSeparator, '.');
    EXPECT_EQ(DefDateFormat(true), "DD/MM/YYYY");
    EXPECT_EQ(DefDateMask(' ', false), "!99/99/99;1; ");
    const std::string format = DefDateFormat(true);
    EXPECT_EQ(StrToDateFmt(format, "5.3.05"), EncodeDate(2005, 3, 5));
    EXPECT_EQ(StrToDateFmt(format, "05.03.2005"), EncodeDate(2005, 3, 5));
    EXPECT_EQ(StrToDateFmt(format, "5.3.70"), EncodeDate(1970, 3, 5));
    EXPECT_EQ(StrToDateFmt(format, ""), NullDate);
    EXPECT_EQ(StrToDateFmt(format, "5.3."), EncodeDate(2026, 3, 5));
    EXPECT_EQ(MonthFromName("m\xC3\xA4r", 3), 3);
    EXPECT_EQ(MonthFromName("", 3), 0);
    // The exact message is checked, including how the bad text is quoted.
    try {
        StrToDateFmt(format, "31.02.2005");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "''31.02.2005'' is not a valid date");
    }
    EXPECT_EQ(FormatLongDate(EncodeDate(2005, 3, 5)).find("2005") != std::string::npos, true);
    EXPECT_EQ(FormatLongDateTime(NullDate), "");
}

// IncMonth and IncYear clip the day to the target month's last day, for example 31 January 2023
// plus one month gives 28 February. IncDate keeps the 0.5 time of day. DaysBetween counts both
// ends, so one date gives 1 and a reversed pair gives 0. DaysInPeriod counts in either order and
// gives 0 for an invalid date. GetDateOrder falls back to day-month-year when the format has no
// letters.
TEST_F(DateUtilsTest, CalendarArithmetic) {
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31), 1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2023, 1, 31), 1), EncodeDate(2023, 2, 28));
    EXPECT_EQ(IncMonth(EncodeDate(2023, 1, 31), -1), EncodeDate(2022, 12, 31));
    EXPECT_EQ(IncMonth(EncodeDate(2023, 1, 15), -13), EncodeDate(2021, 12, 15));
    EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29), 1), EncodeDate(2025, 2, 28));
    EXPECT_DOUBLE_EQ(IncDate(EncodeDate(2023, 1, 1) + 0.5, 2, 1, 0), EncodeDate(2023, 2, 3) + 0.5);
    int days = 0, months = 0, years = 0;
    DateDiff(EncodeDate(2023, 3, 1), EncodeDate(2023, 1, 31), days, months, years);
    EXPECT_EQ(years, 0);
    EXPECT_EQ(months, 1);
    EXPECT_EQ(days, 1);
    EXPECT_DOUBLE_EQ(MonthsBetween(EncodeDate(2023, 1, 1), EncodeDate(2023, 2, 11)), 1.5);
    EXPECT_EQ(DaysBetween(EncodeDate(2023, 1, 1), EncodeDate(2023, 1, 1)), 1);
    EXPECT_EQ(DaysBetween(EncodeDate(2023, 1, 2), EncodeDate(2023, 1, 1)), 0);
    EXPECT_EQ(DaysInPeriod(EncodeDate(2023, 1, 3), EncodeDate(2023, 1, 1)), 3);
    EXPECT_EQ(DaysInPeriod(-700000, EncodeDate(2023, 1, 1)), 0);
    EXPECT_TRUE(ValidDate(EncodeDate(2024, 2, 29)));
    EXPECT_EQ(DaysPerMonth(2000, 2), 29);
    EXPECT_EQ(DaysPerMonth(1900, 2), 28);
    EXPECT_DOUBLE_EQ(IncHour(0.25, -12), 0.75);
    EXPECT_EQ(GetDateOrder("yyyy-mm-dd"), doYMD);
    EXPECT_EQ(GetDateOrder("m/d/y"), doMDY);
    EXPECT_EQ(GetDateOrder("/"), doDMY);
}
