#include "server/LinkList.h"

#include "RecordStreamHelpers.h"
#include <functional>

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kx;
using kx::test::Bytes;
using kx::test::ReadCode;
using kx::test::Serialized;

namespace {

// An entry that writes one record of tag 1 holding its name and a NUL, and reads it back.
struct NameEntry : QLinkEntry {
    explicit NameEntry(std::string name = {}) : Name(std::move(name)) { ++Alive; }
    ~NameEntry() override { --Alive; }
    void Write() override { WriteRecord(1, Name.c_str(), static_cast<int32_t>(Name.size() + 1)); }
    void Read() override {
        uint8_t tag;
        const uint8_t* data;
        int32_t length;
        while (ReadRecord(tag, data, length)) {
            if (tag != 1)
                throw ServerError(ServerError::Malformed);
            Name.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        }
    }
    std::string Name;
    static inline int Alive = 0;
};

struct NameList : QLinkList {
    NameList() : QLinkList(false, true) {}
    void ReadEntry() override {
        auto* e = new NameEntry;
        Append(e);
        e->Read();
    }
};

std::vector<std::string> Names(QLinkList& list) {
    std::vector<std::string> names;
    for (QLinkEntry* e = list.First(); e; e = e->NextEntry())
        names.push_back(static_cast<NameEntry*>(e)->Name);
    return names;
}

} // namespace

TEST(QLinkList, EmptyListStreamsAsThreeMarkers) {
    NameList list;
    EXPECT_EQ(Serialized(list), Bytes({0xF0, 0xF2, 0xF1}));
    list.Append(new NameEntry("x"));
    EXPECT_EQ(ReadCode(list, Bytes({0xF0, 0xF2, 0xF1})), 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(QLinkList, EntriesStreamAsRecordsAndReadBack) {
    NameList list;
    list.Append(new NameEntry("A"));
    list.Append(new NameEntry("A"));
    std::string bytes = Serialized(list);
    EXPECT_EQ(bytes, Bytes({0xF0, 0xF2, 1, 2, 0, 0, 0, 0x41, 0, 0xF3, 1, 2, 0, 0, 0, 0x41, 0, 0xF3, 0xF1}));

    NameList back;
    // Records the header reader leaves, stray markers and whatever follows the end are skipped.
    std::string withExtras = Bytes({0xF0, 7, 1, 0, 0, 0, 0x55, 0xF2}) + bytes.substr(2) + "old tail";
    EXPECT_EQ(ReadCode(back, withExtras), 0);
    EXPECT_EQ(Names(back), (std::vector<std::string>{std::string("A\0", 2), std::string("A\0", 2)}));
}

TEST(QLinkList, MalformedStreamsFailWithOne) {
    const std::vector<std::string> bad = {
        "",
        Bytes({0xF2, 0xF1}),                                        // no start marker
        Bytes({0xF0, 0xF1}),                                        // end before the header end
        Bytes({0xF0, 0xF2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xF3, 0xF1}), // negative length
        Bytes({0xF0, 0xF2, 1, 0xFF, 0xFF, 0xFF, 0x7F, 0xF3, 0xF1}), // length far past the end
        Bytes({0xF0, 0xF2, 1, 3, 0, 0, 0, 0x41, 0, 0xF3}),          // record runs to the end
        Bytes({0xF0, 0xF2, 1, 2, 0}),                               // cut inside a record header
        Bytes({0xF0, 0xF2, 1, 2, 0, 0, 0, 0x41, 0, 0xF3}),          // no end marker
        Bytes({0xF0, 0xF2, 1, 2, 0, 0, 0, 0x41, 0, 0xF1}),          // end before the entry end
        Bytes({0xF0, 0xF2, 2, 1, 0, 0, 0, 0x41, 0xF3, 0xF1}),       // record the entry rejects
        Bytes({0xF0, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xF2, 0xF1}),    // bad header record
    };
    for (const std::string& b : bad) {
        NameList list;
        EXPECT_EQ(ReadCode(list, b), 1) << testing::PrintToString(b);
    }
    QLinkList base; // the base list cannot read entries
    EXPECT_EQ(ReadCode(base, Bytes({0xF0, 0xF2, 1, 0, 0, 0, 0, 0xF3, 0xF1})), 1);
}

TEST(QLinkList, EntriesReadBeforeDamageStay) {
    NameList list;
    std::string bytes =
        Bytes({0xF0, 0xF2, 1, 2, 0, 0, 0, 'a', 0, 0xF3, 1, 2, 0, 0, 0, 'b', 0, 0xF3, 1, 9, 0, 0, 0});
    EXPECT_EQ(ReadCode(list, bytes), 1);
    ASSERT_EQ(list.Count(), 3); // the third entry was appended before its record failed
    EXPECT_EQ(static_cast<NameEntry*>(list.First())->Name, std::string("a\0", 2));
}

TEST(QLinkList, CursorSurvivesRemoval) {
    NameList list;
    auto* a = new NameEntry("a");
    auto* b = new NameEntry("b");
    auto* c = new NameEntry("c");
    auto* d = new NameEntry("d");
    for (auto* e : {a, b, c, d})
        list.Append(e);
    list.Rewind();
    list.Next();
    list.Next();
    EXPECT_EQ(list.Next(), c);
    list.RemoveFrom(b, true); // takes b, c and d; the cursor falls back to a
    EXPECT_EQ(list.Count(), 1);
    auto* e = new NameEntry("e");
    list.Append(e);
    EXPECT_EQ(list.Next(), e);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);

    // Removing the entry under the cursor inside a loop continues with its successor.
    list.Append(new NameEntry("f"));
    std::vector<std::string> seen;
    list.Rewind();
    while (QLinkEntry* x = list.Next()) {
        seen.push_back(static_cast<NameEntry*>(x)->Name);
        list.Remove(x, true);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "e", "f"}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(QLinkList, MembershipAndOwnership) {
    int before = NameEntry::Alive;
    {
        NameList one, two;
        auto* a = new NameEntry("a");
        one.Append(a);
        EXPECT_THROW(two.Remove(a, true), ServerError);
        EXPECT_THROW(two.Append(a), ServerError); // already in a list
        one.Remove(a, false);
        EXPECT_EQ(a->Owner(), nullptr);
        two.Append(a);
        EXPECT_EQ(two.Count(), 1);
        delete a; // an entry unlinks itself
        EXPECT_EQ(two.Count(), 0);
        one.Append(new NameEntry("b"));
        one.Append(new NameEntry("c"));
    }
    EXPECT_EQ(NameEntry::Alive, before); // the list destroyed its entries

    NameEntry kept("k");
    {
        QLinkList notOwning(false, false);
        notOwning.Append(&kept);
    }
    EXPECT_EQ(kept.Owner(), nullptr);
}

TEST(QLinkList, ReserveGrowsByAQuarterOrByWhatIsNeeded) {
    QLinkList list;
    for (int i = 0; i < 3; ++i)
        list.WriteByte(0xF0);
    EXPECT_EQ(list.Capacity(), 3);
    list.Reserve(10);
    EXPECT_EQ(list.Capacity(), 13);       // 3 * 125 / 100 = 3, plus 10
    list.WriteRecord(1, "0123456789", 8); // needs 16 of 13
    EXPECT_EQ(list.Capacity(), 16);       // 13 * 125 / 100
}
