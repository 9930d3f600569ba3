// The sorting of the list view: how a requested direction is fitted to a column's permission, and
// the in-place quicksort that the view runs through its compare and exchange operations.
#pragma once

#include "components/services/PZListModel.h"

#include <cstdint>
#include <functional>

namespace kx {

// The direction a column with this permission allows: csNone and csAscending give sdAscending,
// csDescending gives sdDescending, csBoth keeps the requested direction.
TPZListViewSortedDir FitSortDirection(TPZListViewSortedDir requested, TPZColumnSort allowSort);

// Positions count from 1; compare(a, b) answers negative, 0 or positive.
using TListSortCompare = std::function<int(uint32_t position1, uint32_t position2)>;
using TListSortSwap = std::function<void(uint32_t position1, uint32_t position2)>;

// Sorts positions 1 .. count in place with a median-of-three quicksort that gathers the items equal
// to the pivot, recursing on the smaller side only. The order of the compare and swap calls and of
// their arguments is part of the contract: handlers of the view's events see exactly these calls.
// Not stable. With fewer than 2 positions nothing is called.
void ListQuickSort(uint32_t count, const TListSortCompare& compare, const TListSortSwap& swap);

} // namespace kx
