// List boxes that keep their horizontal scroll range equal to the widest item, so that long items
// can be scrolled into view: TTextListBox, a thin QListWidget, and TKxCustomListBox, a list box of
// its own with owner drawing, item width reporting, grey selection while unfocused, columns and
// tab stops. TKxCustomListBox keeps its items in a list-box "window" that it can destroy and
// create again (a change of Sorted, Style and the like does so); the items, the top index and the
// selected item survive that.
#pragma once

#include "components/controls/VclUtils.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Canvas.h"

#include <QListWidget>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TKxCustomListBox;

// The widest item of a QListWidget sets its horizontal scroll range.
class TTextListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TTextListBox(QWidget* parent = nullptr);
    ~TTextListBox() override;
    int HorizontalExtent() const { return FMaxWidth; }
    // The item's text followed by "x", measured in the list's font.
    int GetItemWidth(int index) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ResetExtent();
    void SetExtent(int extent);
    int FMaxWidth = 0;
};

// The item list of a TKxCustomListBox: every operation goes to the list box's window.
class TKxListBoxStrings : public TStrings {
public:
    explicit TKxListBoxStrings(TKxCustomListBox* listBox) : FListBox(listBox) {}
    int Count() const override;
    const std::string& Get(int index) const override;
    void Put(int index, const std::string& s) override;
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    void Insert(int index, const std::string& s) override;
    int Add(const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override;

protected:
    void SetUpdateState(bool updating) override;
    TKxCustomListBox* FListBox;

private:
    mutable std::string FText;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
enum TBorderStyle { bsNone, bsSingle };
using TOwnerDrawState = unsigned;
constexpr TOwnerDrawState odSelected = 0x1, odFocused = 0x10, odDisabled = 0x4;

using TDrawItemEvent =
    std::function<void(QWidget* control, int index, const TRect& rect, TOwnerDrawState state)>;
using TMeasureItemEvent = std::function<void(QWidget* control, int index, int& height)>;
using TGetItemWidthEvent = std::function<void(QWidget* control, int index, int& width)>;

class TKxCustomListBox : public QWidget {
    Q_OBJECT
public:
    explicit TKxCustomListBox(QWidget* parent = nullptr);
    ~TKxCustomListBox() override;

    TStrings& Items() { return ItemList(); }
    // Copies the lines and their objects.
    virtual void SetItems(const TStrings& value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    int Columns() const { return FColumns; }
    void SetColumns(int value);
    // Width of one column: (width + columns - 3) div columns; 0 without columns.
    int ColumnWidth() const;
    int ItemHeight() const { return GetItemHeight(); }
    void SetItemHeight(int value);
    TListBoxStyle Style() const { return FStyle; }
    void SetStyle(TListBoxStyle value);
    bool IntegralHeight() const { return FIntegralHeight; }
    void SetIntegralHeight(bool value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    bool ExtendedSelect() const { return FExtendedSelect; }
    void SetExtendedSelect(bool value);
    int TabWidth() const { return FTabWidth; }
    // Negative values store 0.
    void SetTabWidth(int value);
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value);
    bool GraySelection() const { return FGraySelection; }
    void SetGraySelection(bool value);
    const TDrawItemEvent& OnDrawItem() const { return FOnDrawItem; }
    void SetOnDrawItem(TDrawItemEvent value);
    const TGetItemWidthEvent& OnGetItemWidth() const { return FOnGetItemWidth; }
    void SetOnGetItemWidth(TGetItemWidthEvent value);
    TMeasureItemEvent OnMeasureItem;
    std::function<void(QObject*)> OnClick;
    std::function<void(QObject*)> OnDblClick;

    int ItemIndex() const;
    void SetItemIndex(int value);
    int TopIndex() const;
    void SetTopIndex(int value);
    int SelCount() const;
    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    void Clear() { ItemList().Clear(); }
    // -1 outside the client area; the item under the point, else -1 (existing only) or Count.
    int ItemAtPos(QPoint pos, bool existing) const;
    TRect ItemRect(int index) const;
    // The horizontal scroll range kept for the widest item.
    int HorizontalExtent() const;
    int HorizontalPosition() const;
    // Scrolls the view sideways (0: fully left).
    void ScrollHorizontally(int position);
    TCanvas& Canvas() { return FCanvas; }

    // The window: destroyed and created again when a property that shapes it changes.
    bool HandleAllocated() const { return FWnd != nullptr; }
    void RecreateWnd();

    // The list-box primitives the item list uses.
    virtual int GetItemCount() const;
    virtual const std::string& GetItemText(int index) const;
    virtual int AddString(const std::string& s);
    virtual int InsertString(int index, const std::string& s);
    virtual intptr_t GetItemData(int index) const;
    virtual void SetItemData(int index, intptr_t data);
    virtual void DeleteString(int index);
    virtual void ResetContent();
    // Moves items with their data, as the window keeps them.
    void ExchangeItems(int index1, int index2);
    void MoveItem(int curIndex, int newIndex);

protected:
    // The list behind Items, made on its first use: a TKxListBoxStrings that talks to the window.
    virtual std::unique_ptr<TStrings> CreateItemList();
    TStrings& ItemList();
    virtual void CreateWnd();
    virtual void DestroyWnd();
    virtual int GetItemHeight() const;
    virtual int GetItemWidth(int index);
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);
    // Owner drawing of one item, as the window asks for it.
    virtual void CNDrawItem(int index, const TRect& rect, TOwnerDrawState state);
    void ResetHorizontalExtent();
    void SetHorizontalExtent();
    bool AutoScrollEffective() const { return FAutoScroll && FColumns == 0; }
    // The item height the window uses for every item (owner-draw fixed and standard styles).
    void SetWindowItemHeight(int height);
    bool HasItemHeight() const;
    void InvalidateItem(int index);
    void CheckIndex(int index) const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

    std::unique_ptr<TStrings> FItems;
    TCanvas FCanvas;

private:
    struct TWindow;
    int RowHeight(int index) const;
    void Changed();

    TBorderStyle FBorderStyle = bsSingle;
    int FColumns = 0;
    int FItemHeight = 16;
    TListBoxStyle FStyle = lbStandard;
    bool FIntegralHeight = false;
    bool FMultiSelect = false;
    bool FSorted = false;
    bool FExtendedSelect = true;
    int FTabWidth = 0;
    bool FAutoScroll = true;
    bool FGraySelection = false;
    int FMaxItemWidth = 0;
    TDrawItemEvent FOnDrawItem;
    TGetItemWidthEvent FOnGetItemWidth;
    std::unique_ptr<TWindow> FWnd;
    std::unique_ptr<TStringList> FSaveItems;
    int FSaveTopIndex = 0;
    int FSaveItemIndex = -1;
};

} // namespace kx
