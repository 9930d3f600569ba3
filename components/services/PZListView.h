// The job list view: an owner-drawn multi-column list whose rows are TAB-separated texts. A header
// row of column captions with a sort indicator sits above the rows; each cell is drawn by the draw
// parts (an image and a text). The view holds the item and column lists, the focus, anchor and
// first visible row, the sort state and the sorting; the lists tell it what to repaint through the
// virtual Invalidate hooks, and BeginUpdate / EndUpdate pairs (nested) defer painting and scroll
// range changes to the end of the outermost pair.
//
// Input: clicks select (one row, a Shift range from the anchor, Ctrl toggles), a press on a row of
// a multiple selection collapses it only when no drag follows, the header sorts by click and
// resizes columns by dragging or double-clicking a column edge, and the keyboard moves the focus.
// The scroll bars run on a fixed 0 .. 32767 scale: rows vertically, pixels horizontally.
#pragma once

#include "components/services/LVDrawParts.h"
#include "components/services/PZBackground.h"
#include "components/services/PZImageList.h"
#include "components/services/PZListModel.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>

#include <memory>

class QScrollBar;

namespace kx {

enum TBorderStyle { bsNone, bsSingle };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TDragMode { dmManual, dmAutomatic };

enum TPZListViewOption : unsigned {
    loShowHeader = 0x1,
    loShowIndicators = 0x2,
    loMultiSelect = 0x4,
    loThumbTracking = 0x8,
};
using TPZListViewOptions = unsigned;

enum TPZListViewSelection { seNone, seMove, seOne, seGroup, seMultiple, seRelease };
enum TPZHeaderAction { haSize, haClick };
enum TPZHeaderDownState { dsUp, dsDown };

using TMouseEvent =
    std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(QObject* sender, int& key, TShiftState shift)>;

// The canvas of a widget's paint event: widgets paint through the raster engine of their window.
class TWidgetCanvas : public TCanvas {
public:
    using TCanvas::TCanvas;
    bool IsRasterDevice() const override { return true; }
};

class TPZCustomListView : public QAbstractScrollArea {
    Q_OBJECT
    // Published for the form storage, which keeps a window's sort order.
    Q_PROPERTY(int SortedColumn READ SortedColumn WRITE SetSortedColumn)
    Q_PROPERTY(
        kx::ListViewEnums::TPZListViewSortedDir SortedDirection READ SortedDirection WRITE SetSortedDirection)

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
    int GetItemIndex() const { return FItemIndex; }
    // Selects the row alone and focuses it; values outside -1 .. count - 1 are ignored.
    virtual void SetItemIndex(int value);
    int AnchorIndex() const { return FAnchorIndex; }
    void SetAnchorIndex(int value) { FAnchorIndex = value; }
    int TopItem() const { return FTopItem; }
    virtual void SetTopItem(int value);
    // Changes selection and focus as the kind says, then keeps the focused row visible.
    virtual void SetItemSelection(int index, TPZListViewSelection selection);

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
    bool Updating() const { return FUpdating; }

    // Hooks of the item and column lists: what to repaint and which scroll range to recompute.
    virtual void InvalidateHeader();
    virtual void InvalidateDetail();
    virtual void InvalidateItem(int index);
    virtual void UpdateVScrollRange();
    virtual void UpdateHScrollRange();
    // Paints what is invalid now.
    virtual void UpdateWindow();

    // ---- look ----
    TFont& Font() { return FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TPZBackground& Background() { return *FBackground; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);
    int ItemHeight() const { return FItemHeight; }
    virtual void SetItemHeight(int value);
    int HeaderHeight() const { return FHeaderHeight; }
    TPZListViewOptions Options() const { return FOptions; }
    void SetOptions(TPZListViewOptions value);
    // The picture shown before the first column's text of every row without an image of its own.
    TBitmap& ItemImage() { return *FItemImage; }
    const TBitmap& GetUserBitmap() const { return *FItemImage; }
    void SetUserBitmap(const TBitmap& value) { FItemImage->Assign(value); }
    TPZImageList* UserImageList() const { return FUserImageList; }
    // Not owned.
    void SetUserImageList(TPZImageList* list);
    TPZImageList* DefaultImageList() const { return FDefaultImageList.get(); }
    void CreateDefImageList();
    TPZDrawParts& Parts() { return *FParts; }
    // The canvas the view paints and measures on.
    TCanvas& Canvas();
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode value) { FDragMode = value; }

    // ---- geometry (client coordinates of the rows' window) ----
    TRect GetClientRect() const;
    TRect GetHeaderRect() const;
    TRect GetDetailRect() const;
    int GetHeaderWidth() const { return GetHeaderRect().Width(); }
    int GetHeaderHeight() const { return GetHeaderRect().Height(); }
    int GetDetailWidth() const { return GetDetailRect().Width(); }
    int GetDetailHeight() const { return GetDetailRect().Height(); }
    int GetTotalColumnsWidth() const;
    TRect GetItemRect(int index) const;
    // Whole rows that fit.
    int GetItemsShown() const;
    // The row at a point, -1 for none.
    int ItemAtPos(TPoint point) const;
    int HorzPos() const { return FHorzPos; }

    // Widths from the contents: the widest cell (and caption with includeHeader), at least 16.
    void AutoSizeColumn(int column, bool includeHeader);
    void AutoSizeAll(bool includeHeader);

    // ---- scrolling: 0 .. 32767 scroll bars ----
    virtual void SetVertScrollRange();
    virtual void SetVertScrollPos(int value);
    virtual void SetHorzScrollRange();
    virtual void SetHorzScrollPos(int value);
    int VertPage() const { return FVertPage; }
    int HorzPage() const { return FHorzPage; }
    // Other scroll bars that show the view's position (nullptr: the view's own).
    void SetVertHandle(QScrollBar* bar);
    void SetHorzHandle(QScrollBar* bar);
    QScrollBar* GetVertHandle() const;
    QScrollBar* GetHorzHandle() const;
    // The scroll requests of the bars.
    enum TScrollCode {
        sbLineUp,
        sbLineDown,
        sbPageUp,
        sbPageDown,
        sbThumbPosition,
        sbThumbTrack,
        sbTop,
        sbBottom,
        sbEndScroll
    };
    void VertScroll(TScrollCode code, int position = 0);
    void HorzScroll(TScrollCode code, int position = 0);

    // ---- input ----
    virtual void DetailMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void HeaderMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void BackgroundMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DetailMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void HeaderMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DetailMouseMove(TShiftState shift, int x, int y);
    virtual void HeaderMouseMove(TShiftState shift, int x, int y);
    // The whole dispatch of one event, as the window's events call it.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);
    // key is a Qt::Key.
    void KeyDown(int& key, TShiftState shift);
    void GetColumnUnderMouse(int x, int y, TRect& rect, int& column) const;
    int HeaderBoundsCheck(int x) const;
    void DrawSizingLine(int x);
    void SetHeaderDownState(TPZHeaderDownState value);
    TPZHeaderDownState HeaderDownState() const { return FHeaderDown; }
    int PressedColumn() const { return FPressedColumn; }
    int SizingColumn() const { return FSizingColumn; }
    bool SizingLineVisible() const { return FSizingLineVisible; }
    int SizingLineX() const { return FSizingLineX; }
    int ReleaseIndex() const { return FReleaseIndex; }
    // Drag support: a drag started from the rows; a drag target reports a drag-over; a drag that
    // ends without one is cancelled and finishes the selection of the press.
    void BeginDrag(bool immediate);
    bool Dragging() const { return FDragging; }
    void DragOver();
    void DragCanceled();

    TPZListViewCompareItemsEvent OnCompareItems;
    TPZListViewSwapItemsEvent OnSwapItems;
    TPZListViewSetFontEvent OnSetFont;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnHeaderClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;

protected:
    virtual void InitParts();
    virtual void Paint();
    virtual void PaintHeader();
    virtual void PaintDetail();
    virtual void DrawBackground(int index, TRect rect, TPZDrawItemState state);
    virtual void DrawFocus(int index, TRect rect, TPZDrawItemState state);
    virtual void SetUpdateState(bool value);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TPZStrings;
    friend class TPZColumns;
    friend class TLVImagePart;

    void Invalidate(const TRect& rect);
    void FontChanged();
    void UpdateHeaderHeight();
    bool ShowFocus() const;
    int ImageWidth(int index);
    void UpdateHeaderAction(int x, int y);
    void DrawRaised(TRect r, const std::string& text, TPZColumnAlignment alignment, bool indicator);
    void DrawPressed(TRect r, const std::string& text, TPZColumnAlignment alignment, bool indicator);
    void DrawIndicator(TRect& r, bool show, TPZListViewSortedDir direction);
    void DrawHeaderLabel(const std::string& text, TRect r, TPZColumnAlignment alignment);
    void SetBar(QScrollBar* bar, int maximum, int page, int position);
    void ConnectBar(QScrollBar* bar, bool vertical);
    void BarAction(QScrollBar* bar, bool vertical, int action);
    void TakeFocusForScroll();
    void ReleaseAfterPress();

    std::unique_ptr<TPZStrings> FItems;
    std::unique_ptr<TPZColumns> FColumns;
    int FItemIndex = -1;
    int FAnchorIndex = 0;
    int FTopItem = 0;
    bool FSorted = false;
    int FSortedColumn = 0;
    TPZListViewSortedDir FSortedDirection = sdAscending;
    int FUpdateCount = 0;

    TWidgetCanvas FCanvas;
    QImage FMeasureDevice;
    bool FPainting = false;
    TFont FFont;
    TColor FColor = clWindow;
    std::unique_ptr<TPZBackground> FBackground;
    TBorderStyle FBorderStyle = bsSingle;
    TScrollStyle FScrollBars = ssBoth;
    int FItemHeight = 0;
    int FHeaderHeight = 0;
    TPZListViewOptions FOptions = loShowHeader | loShowIndicators | loThumbTracking;
    std::unique_ptr<TBitmap> FItemImage;
    std::unique_ptr<TPZImageList> FDefaultImageList;
    TPZImageList* FUserImageList = nullptr;
    std::unique_ptr<TPZDrawParts> FParts;
    TDragMode FDragMode = dmManual;

    bool FUpdating = false;
    bool FDetailPending = false;
    bool FHeaderPending = false;
    bool FVertRangePending = false;
    bool FHorzRangePending = false;
    QRegion FInvalid;

    int FHorzPos = 0;
    int FVertPage = 0;
    int FHorzPage = 0;
    QScrollBar* FVertHandle = nullptr;
    QScrollBar* FHorzHandle = nullptr;
    bool FSettingBar = false;

    int FReleaseIndex = -1;
    bool FDragOverSeen = false;
    bool FDragging = false;
    TPoint FMousePos;
    TPZHeaderAction FHeaderAction = haClick;
    int FSizingColumn = -1;
    int FEdgeOffset = 0;
    int FSizingStart = 0;
    int FSizingLineX = 0;
    bool FSizingLineVisible = false;
    bool FHeaderCapture = false;
    int FPressedColumn = -1;
    TRect FPressedRect;
    TPZHeaderDownState FHeaderDown = dsUp;
};

// The job list view as forms use it.
class TPZListView : public TPZCustomListView {
    Q_OBJECT
public:
    using TPZCustomListView::TPZCustomListView;
};

} // namespace kx
