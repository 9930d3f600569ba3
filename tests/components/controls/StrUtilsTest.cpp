/*
 * Checks the string helpers by what they return for small inputs. It covers replacement that never
 * rescans its own output, word and field extraction over a set of delimiter characters, and
 * wildcard masks. It also covers a reversible hex-encoded XOR, number, Roman and base conversions,
 * code-page conversion and command-line switch lookup. Each test stands alone, with its delimiter
 * sets built by MakeCharSet.
 */
#include "components/controls/StrUtils.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kx;

// The scan finds "aa" at the start and emits "b". It then resumes after the match, where the lone
// last "a" cannot match, so the result is "ba" and not "bb". An empty search text leaves the input
// unchanged.
TEST(StrUtils, ReplaceStrDoesNotRescanReplacedText) {
    EXPECT_EQ(ReplaceStr("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceStr("abc", "", "x"), "abc");
    // The replacement holds the search text: the scan goes on after it and terminates.
    EXPECT_EQ(ReplaceStr("a.b.c", ".", ".."), "a..b..c");
    EXPECT_EQ(ReplaceStr("1,5", ",", "."), "1.5");
    // An empty replacement deletes every occurrence.
    EXPECT_EQ(ReplaceStr("xx", "x", ""), "");
}

// Words are runs of characters outside the set, so leading, trailing or repeated delimiters never
// make empty words. Indexes count from 1, and 0 or an index past the last word gives an empty
// string.
TEST(StrUtils, WordsAndFields) {
    const TCharSet blankComma = MakeCharSet(" ,");
    EXPECT_EQ(WordCount("", blankComma), 0);
    EXPECT_EQ(WordCount(" ,, ", blankComma), 0);
    EXPECT_EQ(WordCount(" a,,b ", blankComma), 2);
    EXPECT_EQ(ExtractWord(1, " a,,b ", blankComma), "a");
    EXPECT_EQ(ExtractWord(2, " a,,b ", blankComma), "b");
    EXPECT_EQ(ExtractWord(3, " a,,b ", blankComma), "");
    EXPECT_EQ(ExtractWord(0, " a,,b ", blankComma), "");
    // WordPosition is 1-based too: in " a,,b " the second word "b" is the fifth character, and
    // index 0 gives 0.
    EXPECT_EQ(WordPosition(2, " a,,b ", blankComma), 5);
    EXPECT_EQ(WordPosition(0, " a,,b ", blankComma), 0);
    // pos starts at -1, so the check below shows that ExtractWordPos writes 0 when the word does
    // not exist.
    int pos = -1;
    EXPECT_EQ(ExtractWordPos(9, "a b", blankComma, pos), "");
    EXPECT_EQ(pos, 0);

    // Brackets join blank and comma, so a bracketed list splits into its bare numbers.
    // IsWordPresent matches whole words only, so "2" is not found inside "20".
    const TCharSet list = MakeCharSet(" ,[]");
    EXPECT_EQ(WordCount("[10, 20,30]", list), 3);
    EXPECT_EQ(ExtractWord(3, "[10, 20,30]", list), "30");
    EXPECT_TRUE(IsWordPresent("20", "[10, 20,30]", list));
    EXPECT_FALSE(IsWordPresent("2", "[10, 20,30]", list));

    // Unlike ExtractWord, ExtractDelimited counts every delimiter: "a,,b" has an empty second
    // field and "b" as its third.
    const TCharSet comma = MakeCharSet(",");
    EXPECT_EQ(ExtractDelimited(2, "a,,b", comma), "");
    EXPECT_EQ(ExtractDelimited(3, "a,,b", comma), "b");
    // ExtractSubstr reads from a 1-based position up to the next delimiter and moves the position
    // past it. From 1 it takes "ab" and sets 4, just after the comma. From 4 it takes "cd" and
    // sets 6, one past the end of the five characters.
    int p = 1;
    EXPECT_EQ(ExtractSubstr("ab,cd", p, comma), "ab");
    EXPECT_EQ(p, 4);
    EXPECT_EQ(ExtractSubstr("ab,cd", p, comma), "cd");
    EXPECT_EQ(p, 6);
}

// Each row holds input, mask, whether case is ignored and the expected match. "*" spans any run
// including an empty one, "?" exactly one character, and an empty mask matches only empty input.
TEST(StrUtils, IsWildTable) {
    struct Case {
        const char* input;
        const char* mask;
        bool ignoreCase;
        bool match;
    };
    // Any other mask character matches only itself, so "." and "\\" are literal and "TfrmMainX"
    // fails "TfrmMain.*". Trace of "a*c?" on "abcd": "a" matches, "*" takes "b", "c" matches and
    // "?" takes "d".
    const Case cases[] = {
        {"", "*", false, true},
        {"anything", "*", false, true},
        {"x", "**", false, true},
        {"", "", false, true},
        {"a", "", false, false},
        {"", "a", false, false},
        {"TfrmMain.pzlCurrent", "TfrmMain.*", false, true},
        {"TfrmMainX", "TfrmMain.*", false, false},
        {"TfrmMain\\Sub", "TfrmMain\\*", false, true},
        {"abc", "A?C", false, false},
        {"abc", "A?C", true, true},
        {"abc", "ab*bc", false, true}, // the tail is compared with the end of the whole input
        {"abxcd", "a*x*d", false, true},
        {"abxcd", "a*y*d", false, false},
        {"ab", "a?", false, true},
        {"abc", "a?", false, false},
        {"a", "a?", false, false},
        {"abcd", "a*c?", false, true},
        {"abcd", "a*d", false, true},
        {"abcd", "a*c", false, false},
        {"a*c", "a*c", false, true},
        {"xyz.tif", "*.tif", false, true},
        {"xyz.TIF", "*.tif", false, false},
        {"xyz.TIF", "*.tif", true, true},
        {"abc", "*b*", false, true},
        {"abc", "*?b*", false, true},
        {"abc", "*x*", false, false},
    };
    // The streamed input and mask name the failing row in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(IsWild(c.input, c.mask, c.ignoreCase), c.match) << c.input << " / " << c.mask;
}

// Encoding yields two lowercase hex digits per input byte, and decoding with the same key gives
// back the bytes. The loop checks this for every byte value and for several keys, one of them
// holding a zero byte.
TEST(StrUtils, XorRoundTrip) {
    EXPECT_EQ(XorEncode("", "AZ"), "415a");
    EXPECT_EQ(XorDecode("", "415a"), "AZ");
    EXPECT_EQ(XorDecode("", "415"), "A"); // an odd last digit is ignored
    EXPECT_EQ(XorDecode("", "zz41"), " A");
    // Builds the string holding each byte value from 0 to 255 once, in order.
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i)
            s += static_cast<char>(i);
        return s;
    }();
    // std::string("\0\xff", 2) keeps both bytes; a plain literal would stop at the zero.
    for (const std::string& key : std::vector<std::string>{"", "k", "Secret key", std::string("\0\xff", 2)}) {
        const std::string encoded = XorEncode(key, all);
        EXPECT_EQ(encoded.size(), all.size() * 2);
        EXPECT_EQ(encoded.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(XorDecode(key, encoded), all) << key;
    }
    // For the same text, the key "k" gives a different encoding than the empty key.
    EXPECT_NE(XorEncode("k", "abc"), XorEncode("", "abc"));
    // XorString applied twice with one key gives back the text, with no hex step involved.
    EXPECT_EQ(XorString("k", XorString("k", "text")), "text");
}

// Numb2USA groups digits in threes from the right. CenterStr puts the odd extra space on the
// right: 5 - 2 = 3 spaces become 1 on the left and 2 on the right. RomanToInt accepts lowercase
// and a leading minus, and returns 0 when a letter is not a numeral.
TEST(StrUtils, MechanicalRoutines) {
    EXPECT_EQ(Numb2USA("123"), "123");
    EXPECT_EQ(Numb2USA("1234567"), "1,234,567");
    EXPECT_EQ(CenterStr("ab", 5), " ab  ");
    EXPECT_EQ(RomanToInt("MCMXCIV"), 1994);
    EXPECT_EQ(RomanToInt("-x"), -10);
    EXPECT_EQ(RomanToInt("XIZ"), 0);
    EXPECT_EQ(IntToRoman(1994), "MCMXCIV");
    EXPECT_EQ(IntToRoman(0), "");
    // IntToBin pads 5 to eight binary digits and puts a blank before each group of four, including
    // the first. Dec2Numb pads to the width in the given base with uppercase digits, and 0 at
    // width 0 still prints one digit.
    EXPECT_EQ(IntToBin(5, 8, 4), " 0000 0101");
    EXPECT_EQ(Dec2Numb(255, 4, 16), "00FF");
    EXPECT_EQ(Dec2Numb(0, 0, 2), "0");
    EXPECT_EQ(Numb2Dec("ff", 16), 255);
    EXPECT_EQ(Hex2Dec("1F"), 31);
    EXPECT_EQ(Hex2Dec("zz"), 0);
    EXPECT_EQ(Dec2Hex(255, 4), "00FF");
    // NPos counts overlapping occurrences. "aa" occurs in "aaaa" at 1, 2 and 3, so the third is at
    // 3 and there is no fourth.
    EXPECT_EQ(NPos("aa", "aaaa", 3), 3);
    EXPECT_EQ(NPos("aa", "aaaa", 4), 0);
    EXPECT_EQ(DelSpace1("a   b  c"), "a b c");
    EXPECT_EQ(DelRSpace("  a b  "), "a b");
    EXPECT_EQ(Tab2Space("a\tb", 2), "a  b");
    EXPECT_EQ(MakeStr('x', -1), "");
    EXPECT_EQ(AddChar('0', "7", 3), "007");
    EXPECT_EQ(AddCharR('0', "1234", 3), "1234");
    // Copy2SymbDel returns the text before the symbol and leaves the symbol and the rest in the
    // variable. Copy2SpaceDel also removes the whole run of spaces.
    std::string rest = "key = value";
    EXPECT_EQ(Copy2SymbDel(rest, '='), "key ");
    EXPECT_EQ(rest, "= value");
    rest = "first  second";
    EXPECT_EQ(Copy2SpaceDel(rest), "first");
    EXPECT_EQ(rest, "second");
    // QuotedString doubles each inner quote character and wraps the result; ExtractQuotedString
    // undoes both steps.
    EXPECT_EQ(QuotedString("it's", '\''), "'it''s'");
    EXPECT_EQ(ExtractQuotedString("'it''s'", '\''), "it's");
    EXPECT_EQ(AnsiProperCase("hELLO wORLD", MakeCharSet(" ")), "Hello World");
    EXPECT_TRUE(IsEmptyStr("  ", MakeCharSet(" ")));
    EXPECT_EQ(CompText("abc", "ABC"), 0);
    EXPECT_EQ(CompStr("a", "b"), -1);
}

TEST(StrUtils, OemCodePage) {
    // Letters and a box-drawing line have their CP437 bytes; the euro sign has none.
    EXPECT_EQ(StrToOem("Äüé─x"), "\x8E\x81\x82\xC4x");
    // The reverse conversion turns those bytes back into the same UTF-8 text.
    EXPECT_EQ(OemToAnsiStr("\x8E\x81\x82\xC4x"), "Äüé─x");
    EXPECT_EQ(StrToOem("5 €"), "5 ?");
    // A byte that is not UTF-8 is Windows-1252 text.
    EXPECT_EQ(StrToOem("\xC4"), "\x8E");
}

// A switch matches without regard to case after one of the switch characters, and its value is the
// next argument. A switch that is last, empty or absent gives an empty string.
TEST(StrUtils, GetCmdLineArg) {
    const std::vector<std::string> args{"-Profile", "Inbox", "/log", "x.txt", "-", "last", "-end"};
    const TCharSet switchChars = MakeCharSet("-/");
    struct Case {
        const char* Switch;
        TCharSet Chars;
        const char* Expected;
    };
    // With only "-" as a switch character "/log" is not a switch, while the last case expects an
    // empty set to still find it.
    for (const Case& c :
         {Case{"profile", switchChars, "Inbox"}, Case{"LOG", switchChars, "x.txt"},
          Case{"end", switchChars, ""}, Case{"", switchChars, ""}, Case{"nothing", switchChars, ""},
          Case{"log", MakeCharSet("-"), ""}, Case{"log", TCharSet(), "x.txt"}})
        EXPECT_EQ(GetCmdLineArg(c.Switch, c.Chars, args), c.Expected) << c.Switch;
}
