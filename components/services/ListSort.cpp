#include "components/services/ListSort.h"

namespace kx {

TPZListViewSortedDir FitSortDirection(TPZListViewSortedDir requested, TPZColumnSort allowSort) {
    if (requested == sdAscending && (allowSort == csNone || allowSort == csDescending))
        requested = sdDescending;
    if (requested == sdDescending && (allowSort == csNone || allowSort == csAscending))
        requested = sdAscending;
    return requested;
}

namespace {

// Sorts the n positions l .. l + n - 1.
void QSort(uint32_t l, uint32_t n, const TListSortCompare& compare, const TListSortSwap& swap) {
    for (;;) {
        if (n <= 2) {
            if (n == 2 && compare(l, l + 1) > 0)
                swap(l, l + 1);
            return;
        }
        uint32_t r = l + n - 1;
        const uint32_t m = l + n / 2;
        // The median of the first, middle and last item becomes the pivot at l.
        if (compare(m, r) > 0)
            swap(m, r);
        if (compare(m, l) > 0)
            swap(m, l);
        else if (compare(l, r) > 0)
            swap(l, r);
        if (n == 3) {
            swap(m, l);
            return;
        }

        // Partition: items equal to the pivot gather behind it at l + 1 .. e - 1, smaller ones
        // follow up to i - 1, greater ones from i on.
        uint32_t e = l + 1;
        uint32_t i = l + 1;
        bool scanned = false;
        do {
            int c = compare(i, l);
            while (c <= 0) {
                if (c == 0) {
                    swap(i, e);
                    ++e;
                }
                if (i >= r) {
                    scanned = true;
                    break;
                }
                ++i;
                c = compare(i, l);
            }
            if (scanned)
                break;
            // The item at i is greater than the pivot: find one from the right to exchange it with.
            while (i < r) {
                const int c2 = compare(l, r);
                if (c2 < 0) {
                    --r;
                    continue;
                }
                swap(i, r);
                if (c2 != 0) {
                    ++i;
                    --r;
                }
                break;
            }
        } while (i < r);
        if (compare(i, l) <= 0)
            ++i;

        // Move the pivot and its equals between the smaller and the greater items.
        uint32_t j = l;
        uint32_t k = i - 1;
        while (j < e && k >= e) {
            swap(j, k);
            ++j;
            --k;
        }
        const uint32_t less = i - e;
        const uint32_t greater = n + l - i;
        if (less > greater) {
            QSort(i, greater, compare, swap);
            n = less;
        } else {
            QSort(l, less, compare, swap);
            l = i;
            n = greater;
        }
    }
}

} // namespace

void ListQuickSort(uint32_t count, const TListSortCompare& compare, const TListSortSwap& swap) {
    if (count < 2)
        return;
    QSort(1, count, compare, swap);
}

} // namespace kx
