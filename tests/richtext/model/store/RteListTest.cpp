/*
 * Exercises TRteList, a doubly linked list of numbered entries that may carry a name, a command
 * and a fixed-size data block, and TRteNumberStyleList, which is built on it. New entries go to
 * the front, so scans from Items() meet the newest first. Numbers continue from the highest number
 * present. Forward and Backward walk the Next and Prev links, so each test can check that
 * inserting, deleting and pruning keep both directions in step.
 */
#include "richtext/model/store/RteList.h"

#include "platform/core/StringList.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace kx;

namespace {

// The numbers from the front to the end and from the end back, which must mirror each other.
std::vector<int> Forward(const TRteList& l) {
    std::vector<int> r;
    for (TRteListEntry* e = l.Items(); e; e = e->Next)
        r.push_back(e->Number);
    return r;
}
// Walks to the last entry, then back along Prev, inserting each number at the front, so a
// consistent list yields the same order as Forward.
std::vector<int> Backward(const TRteList& l) {
    TRteListEntry* e = l.Items();
    while (e && e->Next)
        e = e->Next;
    std::vector<int> r;
    for (; e; e = e->Prev)
        r.insert(r.begin(), e->Number);
    return r;
}

} // namespace

TEST(RteList, NumbersFollowTheHighestEntry) {
    TRteList l(0);
    EXPECT_EQ(l.Add("a", nullptr), 1);
    EXPECT_EQ(l.Add("b", nullptr), 2);
    l.Delete(2);
    // With only 1 left, the next number is 2 again; after 1 is deleted the highest is 2, so d gets
    // 3.
    EXPECT_EQ(l.Add("c", nullptr), 2);
    l.Delete(1);
    EXPECT_EQ(l.Add("d", nullptr), 3);
    EXPECT_EQ(Forward(l), (std::vector<int>{3, 2}));
    EXPECT_EQ(Backward(l), Forward(l));
    // With NoAdd set, Add returns the highest number, 3, without adding anything, so the count
    // stays 2.
    l.NoAdd = true;
    EXPECT_EQ(l.Add("e", nullptr), 3);
    EXPECT_EQ(l.Count(), 2);
    l.NoAdd = false;
    l.Clear();
    EXPECT_EQ(l.LastNumber(), 0);
    EXPECT_EQ(l.Add("f", nullptr), 1);
}

TEST(RteList, DataBlocksDeduplicateByBytes) {
    // The constructor argument is the size in bytes of each entry's data block; 0 means no blocks.
    TRteList l(8);
    const std::uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    EXPECT_EQ(l.AddData("x", a), 1);
    EXPECT_EQ(l.AddData("y", b), 2);
    // These are the same eight bytes as a, so the existing number 1 comes back and the name z is
    // not stored.
    EXPECT_EQ(l.AddData("z", a), 1);
    EXPECT_EQ(l.Count(), 2);
    std::string name;
    std::uint8_t out[8] = {};
    ASSERT_TRUE(l.Get(name, out, 2));
    EXPECT_EQ(name, "y");
    EXPECT_EQ(std::memcmp(out, b, 8), 0);
    // There is no entry 7, so Get fails.
    EXPECT_FALSE(l.Get(name, out, 7));
    b[7] = 42;
    EXPECT_TRUE(l.ModifyData("renamed", b, 2));
    // Number 9 does not exist, so ModifyData fails even with a null name.
    EXPECT_FALSE(l.ModifyData(nullptr, b, 9));
    void* data = nullptr;
    ASSERT_TRUE(l.GetPtr(data, 2));
    // GetPtr points at the stored block, which now holds the bytes that ModifyData copied in from
    // b.
    EXPECT_EQ(static_cast<std::uint8_t*>(data)[7], 42);
    EXPECT_EQ(l.GetString(2), "renamed");
    // The data event sees every block before it goes.
    int destroyed = 0;
    l.OnDestroyData = [&](void* d) {
        EXPECT_NE(d, nullptr);
        ++destroyed;
    };
    l.Clear();
    EXPECT_EQ(destroyed, 2);
    // Without data blocks the event is not called.
    TRteList plain(0);
    plain.OnDestroyData = [&](void*) { ++destroyed; };
    plain.Add("a", nullptr);
    plain.Clear();
    EXPECT_EQ(destroyed, 2);
}

TEST(RteList, LookupsByNameAndNumber) {
    TRteList l(0);
    l.AddCom("First", "SUM(A1)", nullptr);
    l.AddTagCom(7, "Seven", "cmd7", nullptr);
    // An empty name still takes a number, 8, after tag 7, so the second "first" gets 9.
    l.Add("", nullptr);
    l.AddCom("first", "newer", nullptr);
    // Scans meet the newest entry first.
    EXPECT_EQ(l.FindString("FIRST"), 9);
    EXPECT_EQ(l.FindString("none"), 0);
    std::string name = "SEVEN";
    int number = 0;
    // Find matches regardless of case and hands back the stored spelling along with the number.
    ASSERT_TRUE(l.Find(name, nullptr, number));
    EXPECT_EQ(name, "Seven");
    EXPECT_EQ(number, 7);
    std::string com;
    ASSERT_TRUE(l.Get(1, name, com));
    EXPECT_EQ(com, "SUM(A1)");
    // Commands are given out only while merge fields are in use.
    EXPECT_EQ(l.GetCom(7), "");
    FRteT_UseMergeFields = true;
    EXPECT_EQ(l.GetCom(7), "cmd7");
    // A suspended entry hides both its command and its name until the flag is cleared.
    l.SetSuspended(7);
    EXPECT_EQ(l.GetCom(7), "");
    EXPECT_EQ(l.GetString(7), "");
    l.ClearSuspendedFlag();
    EXPECT_EQ(l.GetString(7), "Seven");
    l.ModifyCom(7, "other");
    EXPECT_EQ(l.GetCom(7), "other");
    FRteT_UseMergeFields = false;
    l.ModifyString(7, "Renamed");
    EXPECT_EQ(l.GetString(7), "Renamed");
    EXPECT_EQ(l.GetTree(99), nullptr);

    TStringList names;
    names.Add("stale");
    // The list is emptied first, so "stale" goes; the empty name is left out, and the entries come
    // newest first, each with its number in Objects.
    l.GetStringList(names);
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names[0], "first");
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(names.Objects(0)), 9);
    EXPECT_EQ(names[1], "Renamed");
    EXPECT_EQ(names[2], "First");
}

TEST(RteList, DeleteUnusedKeepsTheLinks) {
    TRteList l(4);
    for (int i = 1; i <= 6; ++i) {
        const std::int32_t v = i;
        l.AddTag(i, "e", &v);
    }
    l.AddTag(5, "second five", nullptr);
    // Clears every used flag; only number 5 is then marked, and both entries with that number
    // survive DeleteUnused.
    l.DeleteUsedFlags();
    l.SetUsedFlag(5);
    l.DeleteUnused();
    EXPECT_EQ(Forward(l), (std::vector<int>{5, 5}));
    EXPECT_EQ(Backward(l), Forward(l));
    // The new head must not keep a Prev link to a freed entry.
    EXPECT_EQ(l.Items()->Prev, nullptr);

    TRteList copy(0);
    copy.Assign(l);
    EXPECT_EQ(copy.DataSize(), 4);
    EXPECT_EQ(copy.GetString(5), "second five");
    EXPECT_EQ(Forward(copy), Forward(l));
    // Assign copies the entries and the data size but not the used flags.
    EXPECT_FALSE(copy.Items()->Used);
}

TEST(RteNumberStyleList, StylesByRecord) {
    TRteNumberStyleList l;
    EXPECT_EQ(l.DataSize(), int(sizeof(TRteNumberStyleRec)));
    // Even an empty list hands back a record for an unknown number, with the field values shown.
    TRteNumberStyleRec* blank = l.FindStyle(13);
    EXPECT_EQ(blank->Style, 3);
    EXPECT_EQ(blank->Indent, 0);
    EXPECT_EQ(blank->TextB[0], 0);

    TRteNumberStyleRec bullet;
    bullet.Style = rte_bullet;
    RteSetNumberText(bullet.TextB, "l");
    bullet.Font = 4;
    TRteNumberStyleRec roman;
    roman.Style = rte_lg_i;
    RteSetNumberText(roman.TextA, ".");
    EXPECT_EQ(l.AddStyle(bullet), 1);
    EXPECT_EQ(l.AddStyle(roman), 2);
    // An identical record is found again instead of being added a second time.
    EXPECT_EQ(l.AddStyle(bullet), 1);
    EXPECT_EQ(l.FindNumberStyle(rte_lg_i), 2);
    // Returns 0 when no record has that style.
    EXPECT_EQ(l.FindNumberStyle(rte_1), 0);
    EXPECT_EQ(l.FindStyle(1)->Font, 4);
    EXPECT_EQ(std::string(l.FindStyle(1)->TextB), "l");

    // Texts are cut to 29 bytes without splitting a character.
    TRteNumberStyleRec longText;
    // The 28 letters and digits fit; the two-byte UTF-8 character after them would make 30 bytes,
    // more than 29, so it is dropped whole along with the rest.
    RteSetNumberText(longText.TextB, "abcdefghijklmnopqrstuvwxyz12\xC3\xA9xyz");
    EXPECT_EQ(std::string(longText.TextB), "abcdefghijklmnopqrstuvwxyz12");
}
