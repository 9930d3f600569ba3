/*
 * Tests the conversions between text and numbers. StrToInt and StrToInt64 accept leading blanks, a
 * sign, and hexadecimal written with "$" or "0x". They refuse trailing text and values out of
 * range, either by throwing EConvertError with a fixed message or by returning the fallback of the
 * Def form. Float parsing and FloatToStr take the decimal separator as an argument. The remaining
 * tests cover ASCII-only and full case mapping, comparison without case, trimming and quoting.
 */
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

TEST(Convert, StrToIntAcceptsTheClassLibraryForms) {
    struct Case {
        const char* text;
        int value;
    };
    // "$FFFFFFFF" is 2^32 - 1, which taken as a signed 32-bit value is -1. Leading zeros and
    // leading blanks are accepted.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"   7", 7},
        {"007", 7},
        {"$1F", 31},
        {"$ff", 255},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1}, // hexadecimal wraps into the signed range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(Convert, StrToIntRejectsWithTheClassLibraryText) {
    // "2147483648" is one past INT32_MAX, "$100000000" needs 33 bits, and "0x" has no digits. "12
    // " shows that trailing blanks are refused, unlike leading ones.
    const char* bad[] = {"",    " ",          "+",           "-",          "$",
                         "0x",  "12 ",        "1 2",         "1.0",        "abc",
                         "12a", "2147483648", "-2147483649", "$100000000", "99999999999999999999",
                         "--1"};
    for (const char* text : bad) {
        // The Def form returns the fallback instead of throwing.
        EXPECT_EQ(StrToIntDef(text, -7), -7) << text;
    }
    try {
        StrToInt("12x");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
    }
}

TEST(Convert, Int64AndHex) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    // Sixty-four-bit hexadecimal wraps in the same way, to -1.
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    // One past INT64_MAX gives the fallback.
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
    EXPECT_THROW(StrToInt64("x"), EConvertError);

    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(int64_t(1) << 40), "1099511627776");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The digit count is a minimum: 0x1234 asked for two digits still shows all four.
    EXPECT_EQ(IntToHex(0x1234, 2), "1234");
    EXPECT_EQ(IntToHex(0, 0), "0");
    // A negative int is shown as its 32-bit two's complement, and an int64 as 16 digits.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t(-1), 2), "FFFFFFFFFFFFFFFF");
}

TEST(Convert, StrToFloatUsesTheGivenDecimalSeparator) {
    EXPECT_DOUBLE_EQ(StrToFloat("1.5", '.'), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat(" -1,25 ", ','), -1.25);
    EXPECT_DOUBLE_EQ(StrToFloat("2,5E3", ','), 2500);
    EXPECT_DOUBLE_EQ(StrToFloat("1e-2", '.'), 0.01);
    EXPECT_DOUBLE_EQ(StrToFloat("5.", '.'), 5);
    EXPECT_DOUBLE_EQ(StrToFloat(".5", '.'), 0.5);
    EXPECT_DOUBLE_EQ(StrToFloat("1e-400", '.'), 0);
    // With ',' as the separator, "1.5" is refused. "1e400" overflows and is refused, while
    // "1e-400" above underflows to 0 and is accepted. Hexadecimal and a doubled sign are refused
    // too.
    const char* bad[] = {"", ".", "1.5", "1,5,5", "1e", "1e+", "abc", "1 5", "1e400", "0x10", "+-1"};
    for (const char* text : bad) {
        EXPECT_EQ(StrToFloatDef(text, -9, ','), -9) << text;
    }
    try {
        StrToFloat("1.5", ',');
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1.5' is not a valid floating point value");
    }
}

TEST(Convert, FloatToStrShowsFifteenDigitsAtMost) {
    struct Case {
        double value;
        const char* text;
    };
    // 1/3 is cut to 15 significant digits. 123456789012345 has 15 digits and stays fixed, but 1e15
    // needs 16 and switches to exponent form. 0.0001 stays fixed while 0.00001 becomes 1E-5.
    // 6.666…E-8 rounds its fifteenth digit up to 7.
    const Case cases[] = {
        {0, "0"},
        {1.5, "1,5"},
        {-2.25, "-2,25"},
        {100, "100"},
        {0.1, "0,1"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {1.0 / 3, "0,333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1,5E20"},
        {2.0 / 3 * 1e-7, "6,66666666666667E-8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.value, ','), c.text) << c.value;
    }
    // A value written and read back with the same separator is unchanged.
    EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(1234.5678, '.'), '.'), 1234.5678);
}

TEST(Convert, CaseAndCompare) {
    // UpperCase changes only ASCII letters and leaves the two-byte é alone.
    EXPECT_EQ(UpperCase("abc-\xC3\xA9z"), "ABC-\xC3\xA9Z"); // only ASCII letters change
    EXPECT_EQ(LowerCase("ABC-Z"), "abc-z");
    // AnsiUpperCase maps the whole text, so ß becomes "SS" and the result is longer than the
    // input.
    EXPECT_EQ(AnsiUpperCase("stra\xC3\x9F"
                            "e \xC3\xA9t\xC3\xA9"),
              "STRASSE \xC3\x89T\xC3\x89");
    EXPECT_EQ(AnsiLowerCase("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");

    // CompareText ignores case, and a shorter prefix sorts first.
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("abc", "abd"), 0);
    EXPECT_GT(CompareText("B", "a"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_GT(CompareText("abc", "AB"), 0);
    EXPECT_GT(CompareText("_", "a"), 0); // letters fold to upper case, which sort before '_'
    EXPECT_TRUE(SameText("Printer.INI", "printer.ini"));
    EXPECT_FALSE(SameText("a", "ab"));
}

TEST(Convert, TrimAndQuotes) {
    // Tabs, line breaks and the 0x01 control byte are trimmed along with spaces.
    EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
    EXPECT_EQ(TrimLeft("  x "), "x ");
    EXPECT_EQ(TrimRight("  x \n"), "  x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xC3\xA9"), "\xC3\xA9"); // bytes above 0x7F stay

    // A quote inside the text is doubled.
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");

    // The quoted part is read up to its closing quote, doubled quotes become one, and src is moved
    // past it.
    std::string_view src = "'it''s' rest";
    EXPECT_EQ(AnsiExtractQuotedStr(src, '\''), "it's");
    EXPECT_EQ(src, " rest");
    // When src does not start with the quote, the result is empty and src is left as it was.
    EXPECT_EQ(AnsiExtractQuotedStr(src, '\''), ""); // does not start with the quote
    EXPECT_EQ(src, " rest");
    src = "\"open";
    // With no closing quote, the rest of the text is taken and src is left empty.
    EXPECT_EQ(AnsiExtractQuotedStr(src, '"'), "open");
    EXPECT_TRUE(src.empty());
}

} // namespace
} // namespace kx
