// The job list view: a multi-column list whose rows are TAB-separated texts. This class holds the
// item and column lists, the focus, anchor and first visible row, the sort state and the sorting;
// the item and column lists tell it what to repaint through the virtual Invalidate hooks, and
// BeginUpdate / EndUpdate pairs (nested) defer painting.
#pragma once

#include "components/services/PZListModel.h"

#include <QWidget>

#include <memory>

namespace kx {

class TPZCustomListView : public QWidget {
    Q_OBJECT
public:
    explicit TPZCustomListView(QWidget* parent = nullptr);
    ~TPZCustomListView() override;

    TPZStrings& Items() { return *FItems; }
    const TPZStrings& Items() const { return *FItems; }
    TPZColumns& Columns() { return *FColumns; }
    const TPZColumns& Columns() const { return *FColumns; }
    void SetItems(const TStrings& value) { FItems->Assign(value); }
    void SetColumns(const TPZColumns& value) { FColumns->Assign(value); }

    // The focused row (-1 for none), the fixed end of a range selection and the first visible row.
    int ItemIndex() const { return FItemIndex; }
    virtual void SetItemIndex(int value);
    int AnchorIndex() const { return FAnchorIndex; }
    void SetAnchorIndex(int value) { FAnchorIndex = value; }
    int TopItem() const { return FTopItem; }
    void SetTopItem(int value) { FTopItem = value; }

    // The sort state. Setting any part validates the whole state against the sort column's
    // permission and sorts when it changed and is sorted.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    int SortedColumn() const { return FSortedColumn; }
    void SetSortedColumn(int value);
    TPZListViewSortedDir SortedDirection() const { return FSortedDirection; }
    void SetSortedDirection(TPZListViewSortedDir value);
    void SetSortCriteria(bool sorted, int column, TPZListViewSortedDir direction);
    // Sorts all rows now by the sort column.
    void QuickSort();
    // Compares the rows at two positions (counted from 1): negative, 0 or positive, negated when
    // descending. OnCompareItems decides when assigned, else the parts compare byte by byte.
    virtual int CompareItems(int index1, int index2, int column);
    // Exchanges the rows at two positions (counted from 1), then tells OnSwapItems.
    virtual void SwapItems(int index1, int index2);

    // Nested; painting resumes when the outermost pair ends.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Hooks of the item and column lists: what to repaint and which scroll range to recompute.
    virtual void InvalidateHeader();
    virtual void InvalidateDetail();
    virtual void InvalidateItem(int index);
    virtual void UpdateVScrollRange();
    virtual void UpdateHScrollRange();
    // Paints what is invalid now.
    virtual void UpdateWindow();

    TPZListViewCompareItemsEvent OnCompareItems;
    TPZListViewSwapItemsEvent OnSwapItems;
    TPZListViewSetFontEvent OnSetFont;

private:
    friend class TPZStrings;
    friend class TPZColumns;

    std::unique_ptr<TPZStrings> FItems;
    std::unique_ptr<TPZColumns> FColumns;
    int FItemIndex = -1;
    int FAnchorIndex = 0;
    int FTopItem = 0;
    bool FSorted = false;
    int FSortedColumn = 0;
    TPZListViewSortedDir FSortedDirection = sdAscending;
    int FUpdateCount = 0;
};

// The job list view as forms use it.
class TPZListView : public TPZCustomListView {
    Q_OBJECT
public:
    using TPZCustomListView::TPZCustomListView;
};

} // namespace kx
