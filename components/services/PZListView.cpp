#include "components/services/PZListView.h"

#include "components/services/ListSort.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kx {

TPZCustomListView::TPZCustomListView(QWidget* parent)
    : QWidget(parent), FItems(std::make_unique<TPZStrings>(this)),
      FColumns(std::make_unique<TPZColumns>(this)) {}

TPZCustomListView::~TPZCustomListView() = default;

void TPZCustomListView::SetItemIndex(int value) {
    if (value < -1 || value >= FItems->Count())
        value = -1;
    if (value == FItemIndex)
        return;
    const int old = FItemIndex;
    FItemIndex = value;
    if (old >= 0)
        InvalidateItem(old);
    if (value >= 0)
        InvalidateItem(value);
}

// ---- painting hooks -----------------------------------------------------------------------------

void TPZCustomListView::BeginUpdate() {
    ++FUpdateCount;
}

void TPZCustomListView::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        update();
}

void TPZCustomListView::InvalidateHeader() {
    if (FUpdateCount == 0)
        update();
}

void TPZCustomListView::InvalidateDetail() {
    if (FUpdateCount == 0)
        update();
}

void TPZCustomListView::InvalidateItem(int) {
    if (FUpdateCount == 0)
        update();
}

void TPZCustomListView::UpdateVScrollRange() {}

void TPZCustomListView::UpdateHScrollRange() {}

void TPZCustomListView::UpdateWindow() {
    if (FUpdateCount == 0)
        repaint();
}

// ---- sorting ------------------------------------------------------------------------------------

void TPZCustomListView::SetSorted(bool value) {
    SetSortCriteria(value, FSortedColumn, FSortedDirection);
}

void TPZCustomListView::SetSortedColumn(int value) {
    SetSortCriteria(FSorted, value, FSortedDirection);
}

void TPZCustomListView::SetSortedDirection(TPZListViewSortedDir value) {
    SetSortCriteria(FSorted, FSortedColumn, value);
}

void TPZCustomListView::SetSortCriteria(bool sorted, int column, TPZListViewSortedDir direction) {
    const int count = FColumns->GetCount();
    if (count == 0)
        return;
    bool changed = false;
    // A column that does not allow sorting never becomes the sort column this way.
    if (column >= 0 && column < count && column != FSortedColumn &&
        FColumns->GetItem(column)->AllowSort() != csNone) {
        FSortedColumn = column;
        changed = true;
    }
    // A sort column left out of range by a change of the columns allows nothing.
    const TPZColumnSort allow =
        FSortedColumn >= 0 && FSortedColumn < count ? FColumns->GetItem(FSortedColumn)->AllowSort() : csNone;
    direction = FitSortDirection(direction, allow);
    if (direction != FSortedDirection) {
        FSortedDirection = direction;
        changed = true;
    }
    if (sorted && allow == csNone)
        sorted = false;
    if (sorted != FSorted) {
        FSorted = sorted;
        changed = true;
    }
    if (!changed)
        return;
    InvalidateHeader();
    UpdateWindow();
    if (FSorted) {
        BeginUpdate();
        try {
            QuickSort();
        } catch (...) {
            // A sort that failed half way leaves the rows in no known order.
            FSorted = false;
            EndUpdate();
            throw;
        }
        EndUpdate();
        FSorted = true;
    }
}

void TPZCustomListView::QuickSort() {
    const int count = FItems->Count();
    if (count < 2)
        return;
    BeginUpdate();
    try {
        ListQuickSort(
            static_cast<uint32_t>(count),
            [this](uint32_t a, uint32_t b) {
                return CompareItems(static_cast<int>(a), static_cast<int>(b), FSortedColumn);
            },
            [this](uint32_t a, uint32_t b) { SwapItems(static_cast<int>(a), static_cast<int>(b)); });
    } catch (...) {
        FSorted = false;
        EndUpdate();
        throw;
    }
    EndUpdate();
    FSorted = true;
}

int TPZCustomListView::CompareItems(int index1, int index2, int column) {
    int d;
    if (OnCompareItems) {
        d = OnCompareItems(index1 - 1, index2 - 1, column);
    } else {
        // Byte by byte as unsigned codes; a prefix is the smaller text.
        const std::string a = ItemToItemPart(FItems->Get(index1 - 1), column);
        const std::string b = ItemToItemPart(FItems->Get(index2 - 1), column);
        const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        d = c < 0 ? -1 : c > 0 ? 1 : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    // Negating INT_MIN would overflow; it is as negative as a result can be.
    if (FSortedDirection == sdDescending)
        return d == INT_MIN ? INT_MAX : -d;
    return d;
}

void TPZCustomListView::SwapItems(int index1, int index2) {
    FItems->Exchange(index1 - 1, index2 - 1);
    if (OnSwapItems)
        OnSwapItems(index1 - 1, index2 - 1);
}

} // namespace kx
