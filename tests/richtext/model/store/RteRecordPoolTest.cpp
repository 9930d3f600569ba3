#include "richtext/model/store/RteRecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace kx;

namespace {

// A record that counts how many of its kind are alive.
struct TCounted {
    static inline int Alive = 0;
    std::uint64_t Value = 0;
    char Room[40] = {};
    TCounted() { ++Alive; }
    ~TCounted() { --Alive; }
};

} // namespace

TEST(RteRecordPool, RecordsComeZeroedAndFreedOnesAreTakenAgain) {
    TRteRecordPool pool(sizeof(TCounted), alignof(TCounted));
    std::vector<TCounted*> records;
    for (int i = 0; i < 300; ++i) {
        records.push_back(pool.New<TCounted>());
        ASSERT_EQ(records.back()->Value, 0u);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(records.back()) % alignof(TCounted), 0u);
        records.back()->Value = std::uint64_t(i) + 1;
    }
    // Freed in the middle, as editing frees lines of a text: the room is handed out again, and
    // the records around it keep their values.
    TCounted* freed = records[150];
    TRteRecordPool::Delete(freed);
    TCounted* again = pool.New<TCounted>();
    EXPECT_EQ(again, freed);
    EXPECT_EQ(again->Value, 0u);
    records[150] = again;
    again->Value = 151;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(records[std::size_t(i)]->Value, std::uint64_t(i) + 1);
    EXPECT_EQ(pool.LiveRecords(), 300);
    EXPECT_EQ(TCounted::Alive, 300);

    // All freed: the blocks go back to the system but one, which the next record comes from.
    const int blocks = pool.BlockCount();
    EXPECT_GT(blocks, 2);
    for (TCounted* r : records)
        TRteRecordPool::Delete(r);
    EXPECT_EQ(TCounted::Alive, 0);
    EXPECT_EQ(pool.LiveRecords(), 0);
    EXPECT_EQ(pool.BlockCount(), 1);
    TRteRecordPool::Delete(pool.New<TCounted>());
    EXPECT_EQ(pool.BlockCount(), 1);
}

// Records move between stores: one may be freed through another pool, or after its own pool is
// gone; its block then goes with the last of its records.
TEST(RteRecordPool, RecordsOutliveTheirPool) {
    std::vector<TCounted*> kept;
    {
        TRteRecordPool pool(sizeof(TCounted), alignof(TCounted));
        for (int i = 0; i < 40; ++i) {
            TCounted* r = pool.New<TCounted>();
            r->Value = std::uint64_t(i);
            if (i % 3 == 0)
                kept.push_back(r);
            else
                TRteRecordPool::Delete(r);
        }
    }
    TRteRecordPool other(sizeof(TCounted), alignof(TCounted));
    TCounted* own = other.New<TCounted>();
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i]->Value, i * 3);
    for (TCounted* r : kept)
        TRteRecordPool::Delete(r);
    TRteRecordPool::Delete(own);
    EXPECT_EQ(TCounted::Alive, 0);
    EXPECT_EQ(other.LiveRecords(), 0);
}
