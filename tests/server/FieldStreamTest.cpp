/*
 * Tests IDFieldSeparatorStream, which writes each field as its number in one byte, then the value,
 * then a 0x01 separator, and parses that text back. Each test checks the written bytes, the parse
 * count, and the fields the stream yields in order.
 */
#include "server/FieldStream.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace kx;

namespace {

// Rewinds first, so the list always starts at the first field even after an earlier loop stopped
// partway.
std::vector<std::pair<int, std::string>> Fields(FieldStream& fs) {
    std::vector<std::pair<int, std::string>> out;
    DynString value;
    int number = 0;
    fs.Rewind();
    while (fs.NextField(number, value))
        out.emplace_back(number, value.Str());
    return out;
}

std::string Written(FieldStream& fs) {
    DynString text;
    fs.Write(text);
    return text.Str();
}

} // namespace

TEST(IDFieldSeparatorStream, WritesNumberValueSeparator) {
    IDFieldSeparatorStream fs(true);
    fs.SetField(2, "Fax");
    fs.SetField(13, "c:\\in");
    std::string text = Written(fs);
    // The literal is split because a \x escape swallows every following hex digit; "\x02Fa" would
    // be one escape.
    EXPECT_EQ(text, "\x02"
                    "Fax\x01\x0D"
                    "c:\\in\x01");
    IDFieldSeparatorStream back(true);
    // Parse returns the number of fields read, here 2.
    EXPECT_EQ(back.Parse(text), 2);
    EXPECT_EQ(Fields(back), Fields(fs));

    fs.SetKeepTrailing(false);
    // Without the trailing separator the text is one byte shorter: the last 0x01 is dropped.
    EXPECT_EQ(Written(fs), text.substr(0, text.size() - 1));
}

TEST(IDFieldSeparatorStream, ParsesTheEdgesOfTheText) {
    struct Case {
        std::string Text;
        std::vector<std::pair<int, std::string>> Want;
    };
    // The NUL case is built with an explicit length of 10 so the NUL stays inside the string;
    // parsing stops there and field 4 is never read.
    const std::vector<Case> cases = {
        {"", {}},
        {"\x02"
         "A\x01\x03"
         "B",
         {{2, "A"}, {3, "B"}}}, // no final separator
        {"\x01\x01\x02"
         "A\x01\x01",
         {{2, "A"}}}, // empty pieces name no field
        {"\x02\x01", {{2, ""}}},
        {std::string("\x02"
                     "A\x01\x03"
                     "B\0\x04"
                     "C\x01",
                     10),
         {{2, "A"}, {3, "B"}}},                                // the text ends at its NUL
        {"\x05x\x01\x06y\x01\x05z\x01", {{6, "y"}, {5, "z"}}}, // a repeated number keeps the last value
        {"\xFF\xFE\x01", {{255, "\xFE"}}},
    };
    for (const Case& c : cases) {
        IDFieldSeparatorStream fs(true);
        EXPECT_EQ(fs.Parse(c.Text), static_cast<int>(c.Want.size())) << testing::PrintToString(c.Text);
        EXPECT_EQ(Fields(fs), c.Want) << testing::PrintToString(c.Text);
    }
}

TEST(IDFieldSeparatorStream, SettingAFieldMovesItToTheEnd) {
    IDFieldSeparatorStream fs(true);
    fs.SetField(13, "a");
    fs.SetField(2, "n");
    fs.SetField(13, "b");
    EXPECT_EQ(Fields(fs), (std::vector<std::pair<int, std::string>>{{2, "n"}, {13, "b"}}));
    DynString found;
    EXPECT_STREQ(fs.GetField(13, found), "b"); // the replacement, not the removed field
    fs.SetField(300, "wide");                  // numbers beyond a byte are kept too
    EXPECT_STREQ(fs.GetField(300, found), "wide");
    // Parse replaces the current fields, so 13 and 300 are gone afterwards.
    fs.Parse("\x02p\x01");
    EXPECT_STREQ(fs.GetField(13, found), "");
    EXPECT_STREQ(fs.GetField(2, found), "p");
    EXPECT_STREQ(fs.GetField(300, found), "");
    // Rebuilds fs to exactly fields 2 and 13 for the loop below.
    fs.SetField(13, "a");
    fs.SetField(2, "n");
    fs.SetField(13, "b");

    // With false, a repeated number is kept twice instead of replaced.
    IDFieldSeparatorStream many(false);
    many.SetField(13, "a");
    many.SetField(13, "b");
    EXPECT_EQ(many.Count(), 2);
    DynString value("stale");
    EXPECT_STREQ(many.GetField(13, value), "a"); // the first one
    // The value held "stale"; a missing number still yields an empty string.
    EXPECT_STREQ(many.GetField(99, value), "");

    // Looking fields up inside a loop over them does not disturb the loop.
    int visited = 0, number = 0;
    fs.Rewind();
    // FindField inside the loop leaves the NextField position alone, so exactly 2 fields are
    // visited.
    while (fs.NextField(number, value)) {
        ++visited;
        EXPECT_NE(fs.FindField(2), nullptr);
    }
    EXPECT_EQ(visited, 2);
}
