/*
 * Tests of ListQuickSort, a sort driven only by compare and swap callbacks over positions 1 to n.
 * The tests record the exact call sequence for small inputs and check that every position stays in
 * range. They then test FitSortDirection, which fits a requested direction to a column's sort
 * permission. Last come TPZListView's sort state: which column and direction it accepts, when it
 * sorts again, how compare failures are handled, and a large run whose mirror, kept through
 * OnSwapItems, follows every exchange.
 */
#include "components/services/ListSort.h"
#include "components/services/PZListView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Sorts a vector of numbers at positions 1 .. n and records every call as "C(a,b)" or "S(a,b)".
struct Recorder {
    explicit Recorder(std::vector<int> values) : Values(std::move(values)) {}

    std::string Run() {
        const auto n = static_cast<uint32_t>(Values.size());
        ListQuickSort(
            n,
            [&](uint32_t a, uint32_t b) {
                // ASSERT_TRUE inside Check returns only from Check; an out-of-range position is
                // still reported as a failure, and the sort goes on.
                Check(a, n);
                Check(b, n);
                Calls += "C(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                ++Compares;
                // Positions are 1-based, so index a-1 is used; the result is a three-way -1, 0 or
                // 1.
                return Values[a - 1] < Values[b - 1] ? -1 : Values[a - 1] > Values[b - 1] ? 1 : 0;
            },
            [&](uint32_t a, uint32_t b) {
                Check(a, n);
                Check(b, n);
                Calls += "S(" + std::to_string(a) + "," + std::to_string(b) + ") ";
                ++Swaps;
                std::swap(Values[a - 1], Values[b - 1]);
            });
        return Calls;
    }
    static void Check(uint32_t p, uint32_t n) { ASSERT_TRUE(p >= 1 && p <= n) << p << " of " << n; }

    std::vector<int> Values;
    std::string Calls;
    int Compares = 0;
    int Swaps = 0;
};

TEST(ListSort, CallSequenceOfSmallInputs) {
    struct Case {
        std::vector<int> Values;
        const char* Calls;
    };
    // Each string fixes the exact order of the calls. Swaps such as S(2,2) name the same position
    // twice, so a swap callback must handle a equal to b.
    const Case cases[] = {
        {{}, ""},
        {{1}, ""},
        {{1, 2}, "C(1,2) "},
        {{2, 1}, "C(1,2) S(1,2) "},
        {{3, 2, 1}, "C(2,3) S(2,3) C(2,1) C(1,3) S(1,3) S(2,1) "},
        {{1, 2, 3}, "C(2,3) C(2,1) S(2,1) S(2,1) "},
        {{4, 3, 2, 1},
         "C(3,4) S(3,4) C(3,1) C(1,4) S(1,4) C(2,1) C(1,4) C(1,3) S(2,3) C(3,1) S(1,2) C(3,4) "},
        {{2, 3, 2, 2, 5},
         "C(3,5) C(3,1) C(1,5) C(2,1) C(1,5) C(1,4) S(2,4) C(2,1) S(2,2) C(3,1) S(3,3) C(4,1) C(4,1) "
         "C(4,5) "},
        {{1, 1, 1, 1}, "C(3,4) C(3,1) C(1,4) C(2,1) S(2,2) C(3,1) S(3,3) C(4,1) S(4,4) C(4,1) "},
    };
    for (const Case& c : cases) {
        Recorder r(c.Values);
        EXPECT_EQ(r.Run(), c.Calls);
        EXPECT_TRUE(std::is_sorted(r.Values.begin(), r.Values.end()));
    }
}

// Every input of up to 7 items drawn from 3 values, and random longer ones, end up sorted with
// every position inside the list; three items never need more than four exchanges.
TEST(ListSort, SortsEveryShape) {
    // All 3^n inputs of length n: shape is read in base 3 with the lowest digit first, so for n=3
    // shape 5 gives 2,1,0.
    for (int n = 0; n <= 7; ++n) {
        int shapes = 1;
        for (int i = 0; i < n; ++i)
            shapes *= 3;
        for (int shape = 0; shape < shapes; ++shape) {
            std::vector<int> values;
            for (int i = 0, s = shape; i < n; ++i, s /= 3)
                values.push_back(s % 3);
            Recorder r(values);
            r.Run();
            std::sort(values.begin(), values.end());
            ASSERT_EQ(r.Values, values) << "n " << n << " shape " << shape;
            if (n == 3) {
                // For three items the sort makes at most four swaps; for two items it makes
                // exactly one compare.
                EXPECT_LE(r.Swaps, 4);
            }
            if (n == 2) {
                EXPECT_EQ(r.Compares, 1);
            }
        }
    }
    // The fixed seed makes the rounds repeatable: lengths run from 0 to 299, and values from 0 to
    // range-1.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<int> values(random() % 300);
        const int range = 1 + static_cast<int>(random() % 50);
        for (int& v : values)
            v = static_cast<int>(random() % static_cast<unsigned>(range));
        Recorder r(values);
        r.Run();
        std::sort(values.begin(), values.end());
        ASSERT_EQ(r.Values, values) << "round " << round;
    }
}

TEST(ListSort, FitSortDirection) {
    // Ascending-only and descending-only columns force their own direction, csNone yields
    // ascending, and csBoth keeps the requested one.
    EXPECT_EQ(FitSortDirection(sdDescending, csAscending), sdAscending);
    EXPECT_EQ(FitSortDirection(sdAscending, csDescending), sdDescending);
    EXPECT_EQ(FitSortDirection(sdDescending, csNone), sdAscending);
    EXPECT_EQ(FitSortDirection(sdAscending, csNone), sdAscending);
    EXPECT_EQ(FitSortDirection(sdDescending, csBoth), sdDescending);
    EXPECT_EQ(FitSortDirection(sdAscending, csBoth), sdAscending);
}

class ListViewSort : public ::testing::Test {
protected:
    void SetUp() override {
        // Columns 0 to 3 each carry one permission: both, ascending only, descending only, none.
        View.Columns().Add("Key", caLeft, 50, csBoth, true);
        View.Columns().Add("Up", caLeft, 50, csAscending, true);
        View.Columns().Add("Down", caLeft, 50, csDescending, true);
        View.Columns().Add("Fixed", caLeft, 50, csNone, true);
    }
    void AddRows(std::initializer_list<const char*> rows) {
        for (const char* r : rows)
            View.Items().Add(r);
    }
    // Collects part `part` of every row; the rows here put tabs between parts.
    std::vector<std::string> Column(int part) {
        std::vector<std::string> out;
        for (int i = 0; i < View.Items().Count(); ++i)
            out.push_back(ItemToItemPart(View.Items()[i], part));
        return out;
    }

    TPZListView View;
};

TEST_F(ListViewSort, DirectionAndColumnObeyThePermission) {
    AddRows({"b\t2", "a\t1", "c\t3"});
    // Descending is asked for on an ascending-only column, so it is turned into ascending.
    View.SetSortCriteria(true, 1, sdDescending);
    EXPECT_EQ(View.SortedColumn(), 1);
    EXPECT_EQ(View.SortedDirection(), sdAscending);
    EXPECT_TRUE(View.Sorted());
    View.SetSortCriteria(true, 2, sdAscending);
    EXPECT_EQ(View.SortedDirection(), sdDescending);

    // A column that allows no sorting is refused, so column 2 stays the sort column.
    View.SetSortCriteria(true, 3, sdAscending); // not sortable: the sort column stays
    EXPECT_EQ(View.SortedColumn(), 2);
    View.SetSortCriteria(true, 9, sdAscending); // out of range: ignored
    EXPECT_EQ(View.SortedColumn(), 2);

    // A column whose permission changes to none takes the sorted state away.
    View.Columns()[2]->SetAllowSort(csNone);
    EXPECT_FALSE(View.Sorted());
    View.SetSorted(true);
    EXPECT_FALSE(View.Sorted());
}

TEST_F(ListViewSort, SortsOnlyWhenTheStateChanges) {
    AddRows({"c", "a", "b"});
    int compares = 0;
    View.OnCompareItems = [&](int i1, int i2, int column) {
        ++compares;
        const std::string a = ItemToItemPart(View.Items()[i1], column);
        const std::string b = ItemToItemPart(View.Items()[i2], column);
        return a < b ? -1 : a > b ? 1 : 0;
    };
    View.SetSorted(true);
    const int first = compares;
    EXPECT_GT(first, 0);
    // The state asked for is the current one, so neither call sorts again.
    View.SetSorted(true);
    View.SetSortCriteria(true, 0, sdAscending);
    EXPECT_EQ(compares, first); // same state: no second sort
    // Adding a row clears the sorted state.
    View.Items().Add("0");
    EXPECT_FALSE(View.Sorted());
    View.SetSorted(true);
    EXPECT_GT(compares, first);
    EXPECT_EQ(Column(0), std::vector<std::string>({"0", "a", "b", "c"}));

    // The handler's answer is negated for descending order.
    View.SetSortedDirection(sdDescending);
    EXPECT_EQ(Column(0), std::vector<std::string>({"c", "b", "a", "0"}));
}

TEST_F(ListViewSort, ByteOrderEventsAndFocus) {
    // The expected order compares raw bytes: the empty row comes first, uppercase comes before
    // lowercase, and the row with high bytes comes last. The focused row "b" is followed to its
    // new place.
    AddRows({"b", "B", "\xc3\xa9", "", "ab", "a"});
    View.SetItemIndex(0); // "b"
    std::vector<std::pair<int, int>> swaps;
    View.OnSwapItems = [&](int i1, int i2) { swaps.emplace_back(i1, i2); };
    View.SetSorted(true);
    EXPECT_EQ(Column(0), std::vector<std::string>({"", "B", "a", "ab", "b", "\xc3\xa9"}));
    EXPECT_EQ(View.Items()[View.ItemIndex()], "b");
    ASSERT_FALSE(swaps.empty());
    for (auto [a, b] : swaps) {
        EXPECT_TRUE(a >= 0 && a < 6 && b >= 0 && b < 6);
    }

    // Fewer than two rows: QuickSort leaves the state alone, SetSortCriteria still marks it sorted.
    View.Items().Clear();
    View.Items().Add("x");
    View.QuickSort();
    EXPECT_FALSE(View.Sorted());
    View.SetSorted(true);
    EXPECT_TRUE(View.Sorted());
}

TEST_F(ListViewSort, FailingCompareLeavesTheListUnsorted) {
    AddRows({"c", "a", "b", "d"});
    // The exception reaches the caller. The list stays unsorted, and the update count returns to
    // 0, so no BeginUpdate is left open.
    View.OnCompareItems = [](int, int, int) -> int { throw EConvertError("bad date"); };
    EXPECT_THROW(View.SetSorted(true), EConvertError);
    EXPECT_FALSE(View.Sorted());
    EXPECT_EQ(View.UpdateCount(), 0);
}

// Fifty thousand job rows with many equal keys, sorted by a middle column both ways; a mirror
// kept through OnSwapItems follows every exchange.
TEST_F(ListViewSort, FiftyThousandRows) {
    std::mt19937 random(42);
    std::vector<int> mirror;
    // The update bracket wraps the fifty thousand adds.
    View.Items().BeginUpdate();
    for (int i = 0; i < 50000; ++i) {
        const int key = static_cast<int>(random() % 5000);
        char text[64];
        // The zero-padded key makes string order match numeric order. fileN records each row's
        // index before sorting.
        std::snprintf(text, sizeof text, "TIFF\tfile%d\t%05d\tp", i, key);
        View.Items().Add(text);
        mirror.push_back(i);
    }
    View.Items().EndUpdate();
    View.OnSwapItems = [&](int a, int b) {
        std::swap(mirror[static_cast<size_t>(a)], mirror[static_cast<size_t>(b)]);
    };
    // After these two inserts the columns line up with the row parts, so column 2 holds the key.
    View.Columns().Insert(0, "T", caLeft, 10, csBoth, true); // the key is part 2 of the rows
    View.Columns().Insert(0, "F", caLeft, 10, csBoth, true);
    View.SetSortCriteria(true, 2, sdAscending);
    ASSERT_TRUE(View.Sorted());
    auto keys = Column(2);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Every 997th row is checked: the mirror, moved through every swap, must still name the row's
    // original index.
    for (int i = 0; i < 50000; i += 997)
        EXPECT_EQ(ItemToItemPart(View.Items()[i], 1),
                  "file" + std::to_string(mirror[static_cast<size_t>(i)]));

    View.SetSortedDirection(sdDescending);
    keys = Column(2);
    EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend()));
    // Sorting a copy of the mirror must give 0 to 49999 exactly, so the swaps only reordered rows
    // and never lost or doubled one.
    std::vector<int> seen = mirror;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 50000; ++i)
        ASSERT_EQ(seen[static_cast<size_t>(i)], i);
}

} // namespace
