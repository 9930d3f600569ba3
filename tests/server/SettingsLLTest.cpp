/*
 * Tests SettingsLL, the list of settings profiles: how one profile streams to fixed bytes, how
 * several read back in order from a file followed by leftover bytes, how FindByName picks among
 * duplicates, how odd or damaged records are read, and which default each field number has. Each
 * test builds a list, by appending SettingsLLEntry objects and setting fields or by feeding bytes
 * through ReadCode, then checks it through the local Profile helper, FieldText and Serialized.
 */
#include "server/SettingsLL.h"

#include "support/TestSupport.h"

#include "RecordStreamHelpers.h"
#include <QDir>

#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace kx;
using kx::test::Bytes;
using kx::test::ReadCode;
using kx::test::ReadFileBytes;
using kx::test::Serialized;
using kx::test::TempDir;
using kx::test::WriteFileBytes;

namespace {

// Walks from First along NextEntry, one step per index, so index 0 gives the first profile; an
// index past the end gives null, because the walk stops once e is null.
SettingsLLEntry* Profile(SettingsLL& list, int index) {
    QLinkEntry* e = list.First();
    while (e && index-- > 0)
        e = e->NextEntry();
    return static_cast<SettingsLLEntry*>(e);
}

// The documented bytes of a profile named "A" collecting from c:\in.
const std::string kProfileA = Bytes({0xF0, 0xF2, 0x01, 0x0B, 0x00, 0x00, 0x00, 0x02, 0x41, 0x01,
                                     0x0D, 0x63, 0x3A, 0x5C, 0x69, 0x6E, 0x01, 0x00, 0xF3, 0xF1});

} // namespace

// The same bytes must come out of Serialized, go back in through ReadCode with code 0, and come
// out again unchanged, so writing and reading agree byte for byte.
TEST(SettingsLL, ProfileStreamsToTheDocumentedBytes) {
    SettingsLL list;
    auto* p = new SettingsLLEntry;
    list.Append(p);
    p->SetField(sfName, "A");
    p->SetField(sfFolder, "c:\\in");
    EXPECT_EQ(Serialized(list), kProfileA);

    SettingsLL back;
    EXPECT_EQ(ReadCode(back, kProfileA), 0);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_STREQ(Profile(back, 0)->FieldText(sfName), "A");
    EXPECT_STREQ(Profile(back, 0)->FieldText(sfFolder), "c:\\in");
    EXPECT_EQ(Serialized(back), kProfileA);
}

TEST(SettingsLL, ProfilesRoundTripThroughTheFileInOrder) {
    TempDir dir;
    const std::string path = dir / "kestrelixpro.dat";
    {
        SettingsLL list;
        for (const char* name : {"first", "second", "third"}) {
            auto* p = new SettingsLLEntry;
            list.Append(p);
            p->SetField(sfName, name);
            p->SetField(sfTifPrinter, "NONE");
            p->SetField(sfHtmlMinLength, "-1");
        }
        Profile(list, 1)->SetField(sfName, "second"); // moves to the end of that profile's fields
        // The appended text stands for what is left of a longer file written over by a shorter
        // one; reading has to stop at the list's end marker.
        WriteFileBytes(path, Serialized(list) + "tail of an older, longer file");
    }
    std::string bytes = ReadFileBytes(path);
    SettingsLL list;
    EXPECT_EQ(ReadCode(list, bytes), 0); // the old tail after F1 is not looked at
    ASSERT_EQ(list.Count(), 3);
    DynString value;
    EXPECT_STREQ(Profile(list, 0)->GetField(sfName, value), "first");
    EXPECT_STREQ(Profile(list, 2)->GetField(sfName, value), "third");
    EXPECT_STREQ(Profile(list, 1)->FieldText(sfTifPrinter), "NONE");
    EXPECT_EQ(DynString(Profile(list, 1)->FieldText(sfHtmlMinLength)).ToInt(), -1);
    // Compares against the file cut just after the first F1 byte, which drops the appended tail.
    EXPECT_EQ(Serialized(list), bytes.substr(0, bytes.find('\xF1') + 1));
}

TEST(SettingsLL, FindByNameTakesTheFirstExactMatch) {
    SettingsLL list;
    // An empty list finds nothing.
    EXPECT_EQ(list.FindByName("Office"), nullptr);
    for (const char* name : {"office", "Office", "Office"}) {
        auto* p = new SettingsLLEntry;
        list.Append(p);
        p->SetField(sfName, name);
    }
    EXPECT_EQ(list.FindByName("office"), Profile(list, 0));
    EXPECT_EQ(list.FindByName("Office"), Profile(list, 1)); // case counts; the first of two wins
    // No trimming: a trailing space or an empty name matches no profile.
    EXPECT_EQ(list.FindByName("Office "), nullptr);
    EXPECT_EQ(list.FindByName(""), nullptr);
}

TEST(SettingsLL, OddRecordsInsideAProfile) {
    SettingsLL list;
    // A record holding only the NUL: a profile whose every field is empty.
    EXPECT_EQ(ReadCode(list, Bytes({0xF0, 0xF2, 1, 1, 0, 0, 0, 0, 0xF3, 0xF1})), 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_STREQ(Profile(list, 0)->FieldText(sfName), "");
    // An empty field reads as false.
    EXPECT_FALSE(DynString(Profile(list, 0)->FieldText(sfPrintLog)).ToBool());

    // Two records: the last one wins. A record without its NUL ends at the record's end.
    EXPECT_EQ(
        ReadCode(list, Bytes({0xF0, 0xF2, 1, 3, 0, 0, 0, 2, 'A', 0, 1, 2, 0, 0, 0, 2, 'B', 0xF3, 0xF1})), 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_STREQ(Profile(list, 0)->FieldText(sfName), "B");
}

TEST(SettingsLL, DamagedFileKeepsTheProfilesReadBefore) {
    // good is kProfileA without its final byte, so each case below continues after the first
    // profile has ended, just where the list's end marker would be.
    std::string good = kProfileA.substr(0, kProfileA.size() - 1);
    struct Case {
        std::string Bytes;
        int Kept;
    };
    // Where the damage is inside a record that follows the first profile, Kept is 2: the profile
    // being read when the damage is met stays in the list. With no end marker only the first is
    // kept.
    const std::vector<Case> cases = {
        {good + Bytes({2, 1, 0, 0, 0, 0, 0xF3, 0xF1}), 2},               // a record of another tag
        {good + Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 0xF3, 0xF1}), 2},      // a negative length
        {good + Bytes({1, 0x00, 0x00, 0x00, 0x01, 'x', 0xF3, 0xF1}), 2}, // an over-long record
        {good, 1},                                                       // no end marker
        {Bytes({0xF0, 0xF1}), 0},
        {"not a profile file", 0},
    };
    for (const Case& c : cases) {
        SettingsLL list;
        // Every damaged input returns code 1, whatever the profiles read before it.
        EXPECT_EQ(ReadCode(list, c.Bytes), 1) << testing::PrintToString(c.Bytes);
        EXPECT_EQ(list.Count(), c.Kept) << testing::PrintToString(c.Bytes);
        if (c.Kept > 0) {
            EXPECT_STREQ(Profile(list, 0)->FieldText(sfName), "A");
        }
    }
}

TEST(SettingsLL, EveryFieldHasItsDefault) {
    std::map<int, std::string> want;
    // Gives consecutive field numbers from first, so group(3, ten values) fills fields 3 to 12.
    auto group = [&](int first, std::initializer_list<const char*> values) {
        for (const char* v : values)
            want[first++] = v;
    };
    group(3, {"", "", "", "0", "0", "none", "5", "0", "100", "100"});
    // The default folder follows the home directory of the user running the test.
    want[13] = QDir::homePath().toStdString() + "/kestrelix";
    group(14, {"default", "default", "default", "0", "0", "0", "0", "210", "297", "210", "297", "210", "297",
               "1", "1"});
    group(30, {"10", "0", "0"});
    group(34, {"0", "*.tif", "*.rtf", "*.txt", "0", "0", "0", "0", "0", "0", "1728", "204", "196"});
    group(47, {"210", "297", "1", "", "0", "default", "*.bmp"});
    group(54, {"210", "297", "1", "", "0", "default", "*.jpg"});
    group(61, {"210", "297", "1", "", "0", "default", "*.gif"});
    group(68, {"210", "297", "1", "", "0", "default", "*.png"});
    group(75, {"210", "297", "1", "", "0", "default", "*.htm?"});
    group(82, {"100", "100", "0", "100", "100", "0", "100", "100", "0", "100", "100", "0"});
    group(94, {"210", "297", "1", "", "0", "default", "*.wmf", "100", "100", "0"});
    group(104, {"1", "1", "1", "1", "1", "1", "1", "1", "1"});
    group(113, {"0", "", "*.eml", "0", "", "Page:", "10", "10", "10", "10", "<FONT face=Arial><FONT size=2>",
                "</FONT></FONT>", ""});
    group(126, {"0", "0", "0",      "0", "0",  "0",  "0",  "0",  "default", "default", "",  "", "0",
                "0", "0", "HFile:", "0", "50", "45", "45", "50", "-1",      "0",       "0", "0"});
    ASSERT_EQ(want.size(), 146u); // 2 to 150 without the name, the font name and the unused 33

    // Numbers outside the map, 0 to 2, 29, 33 and 151, must have no default at all, not an empty
    // one; the rest must match exactly.
    for (int n = 0; n <= 151; ++n) {
        auto got = SettingsFieldDefault(n);
        auto it = want.find(n);
        if (it == want.end())
            EXPECT_FALSE(got.has_value()) << n;
        else
            EXPECT_EQ(got.value_or("<none>"), it->second) << n;
    }
}
