// The string helpers: tokens, name and value lists, number conversion and repeated replace.
#include "imaging/StringHelpers.h"

#include <gtest/gtest.h>

using namespace kx;

TEST(StringHelpers, TokensAndLists) {
    std::string text = "  a b ;c;";
    // EnStrGetNextToken returns the text before the first delimiter with its spaces trimmed, and
    // leaves in the string what follows that delimiter: "  a b ;c;" gives "a b" and leaves "c;".
    EXPECT_EQ(EnStrGetNextToken(text, ";"), "a b");
    EXPECT_EQ(text, "c;");
    EXPECT_EQ(EnStrGetNextToken(text, ";"), "c");
    EXPECT_EQ(text, "");
    // With no delimiter present the whole rest is the token and the string empties; the tab, the
    // spaces and the control byte \x01 are trimmed along with it.
    text = "\t last \x01";
    EXPECT_EQ(EnStrGetNextToken(text, "::"), "last");
    EXPECT_EQ(text, "");

    // Keys match without regard to case and the last matching pair wins, so "A" finds a=3.
    EXPECT_EQ(EnStrGetValue("a=1;b=2;a=3", "A", ";", "=", "d"), "3");
    // A key that is present with no "=" yields an empty value, while a missing key yields the
    // default.
    EXPECT_EQ(EnStrGetValue("a;b=2", "a", ";", "=", "d"), "");
    EXPECT_EQ(EnStrGetValue("a;b=2", "c", ";", "=", "d"), "d");
    EXPECT_EQ(EnStrGetValue("x = some value ;y=2", "x", ";", "=", ""), "some value");

    // Positions count from 1 after trimming, and 0 means not found; matching is case-sensitive, so
    // "B" is not found.
    EXPECT_EQ(EnStrPosInList("a;b;c", ";", " b "), 2);
    EXPECT_EQ(EnStrPosInList("a;b;c", ";", "B"), 0);
    EXPECT_EQ(EnStrPosInList("", ";", "a"), 0);
    // The added item is trimmed, and an item that is blank after trimming leaves the list as it
    // was.
    EXPECT_EQ(EnStrAddToList("", ";", "  x "), "x");
    EXPECT_EQ(EnStrAddToList("a", ";", "   "), "a");
    EXPECT_EQ(EnStrAddToList("a", ";", " b"), "a;b");
    EXPECT_EQ(EnStrAddToListUnique("a;b", ";", "b", true), "a;b");
    EXPECT_EQ(EnStrAddToListUnique("a;b", ";", "b", false), "a;b;b");

    EXPECT_TRUE(EnIsDigit('7'));
    EXPECT_FALSE(EnIsDigit('a'));
    EXPECT_TRUE(EnIsAlpha('z'));
    // Only ASCII letters count, so the byte 0xE9 is not alpha.
    EXPECT_FALSE(EnIsAlpha('\xE9'));
}

TEST(StringHelpers, NumbersAndReplace) {
    EXPECT_DOUBLE_EQ(double(EnStrToFloatDef("2.5", 7)), 2.5);
    // Unparsable text and empty text both give the default.
    EXPECT_DOUBLE_EQ(double(EnStrToFloatDef("abc", 7)), 7);
    EXPECT_DOUBLE_EQ(double(EnStrToFloatDef("", -1)), -1);

    const struct {
        const char* Text;
        const char* Old;
        const char* New;
        const char* Result;
    } cases[] = {
        {"aabb", "ab", "", ""},                                // each replacement makes the next occurrence
        {"a-b-c", "-", "+", "a+b+c"}, {"abc", "", "x", "abc"}, // an empty old text changes nothing
        {"xax", "a", "aa", "xaax"},                            // the new text holds the old: ends behind it
        {"aaa", "a", "ba", "bababa"}, {"aaaa", "aa", "a", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnStrReplace(c.Text, c.Old, c.New), c.Result) << c.Text << " " << c.Old << " " << c.New;
}
