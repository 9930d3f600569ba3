/*
 * Two list boxes keep a horizontal scroll range as wide as their widest item. TTextListBox
 * re-measures its items whenever its model changes and sets the range on its scroll bar.
 * TKxCustomListBox keeps its items, selection, top row and scroll state in a TWindow held by FWnd.
 * Its shape-changing setters destroy and recreate that window through DestroyWnd and CreateWnd,
 * and the items, top index and current index are carried across in FSaveItems. TKxListBoxStrings
 * routes every TStrings call to the list box's primitives. Painting walks the rows from Top
 * through ItemRect and CNDrawItem, and FMaxItemWidth feeds the window's Extent through
 * SetHorizontalExtent.
 */
#include "components/controls/KxListBox.h"

#include "platform/core/Exception.h"
#include "platform/graphics/GdiConstants.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Text width with tabs expanded to multiples of tabStop pixels.
int TabbedWidth(const QFontMetrics& fm, const QString& text, int tabStop) {
    // A tab stop of zero or less means tabs are not expanded, and the text is measured as it is.
    if (tabStop <= 0)
        return fm.horizontalAdvance(text);
    int w = 0;
    const QStringList parts = text.split('\t');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        w += fm.horizontalAdvance(parts[i]);
        // Each tab rounds the running width up to the next stop, strictly past it. With tabStop
        // 32, a width of 40 becomes 64, and a width of 32 also becomes 64. A trailing tab leaves
        // an empty last part, so it still advances.
        if (i + 1 < parts.size())
            w = (w / tabStop + 1) * tabStop;
    }
    // Only the low 16 bits of the total are kept.
    return w & 0xFFFF;
}

// Returns negative, zero or positive, as QString::compare does, after converting both strings from
// std::string.
int CompareNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

[[noreturn]] void IndexError(int index) {
    // CheckIndex reports every bad index through this exception, with the index in the message.
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

// ---- TTextListBox -------------------------------------------------------------------------------

TTextListBox::TTextListBox(QWidget* parent) : QListWidget(parent) {
    // New rows can only widen the list, so only they are measured and the current maximum is kept.
    // For example, FMaxWidth 120 plus new rows of 90 and 150 gives 150.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                int extent = FMaxWidth;
                for (int i = first; i <= last; ++i)
                    extent = std::max(extent, GetItemWidth(i));
                SetExtent(extent);
            });
    // After removals, resets or edits the widest item may be gone or narrower, so every row is
    // measured again.
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { ResetExtent(); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { ResetExtent(); });
    connect(model(), &QAbstractItemModel::dataChanged, this, [this] { ResetExtent(); });
}

TTextListBox::~TTextListBox() {
    // The model resets while the widget is taken apart; nothing is measured then.
    disconnect(model(), nullptr, this, nullptr);
}

int TTextListBox::GetItemWidth(int index) const {
    const QListWidgetItem* it = item(index);
    // A missing item counts as width 0. The trailing "x" adds one character of margin.
    return it == nullptr ? 0 : fontMetrics().horizontalAdvance(it->text() + "x");
}

void TTextListBox::SetExtent(int extent) {
    FMaxWidth = extent;
    // The range is the part that does not fit, never negative. An extent of 300 in a 200-pixel
    // viewport gives 0..100.
    horizontalScrollBar()->setRange(0, std::max(0, extent - viewport()->width()));
}

void TTextListBox::ResetExtent() {
    // A removed item may have been the widest: the view goes fully left and the extent is measured again.
    horizontalScrollBar()->setValue(0);
    int extent = 0;
    for (int i = 0; i < count(); ++i)
        extent = std::max(extent, GetItemWidth(i));
    SetExtent(extent);
}

void TTextListBox::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    // A new font changes every item's width.
    if (event->type() == QEvent::FontChange)
        ResetExtent();
}

// ---- TKxListBoxStrings --------------------------------------------------------------------------

int TKxListBoxStrings::Count() const {
    return FListBox->GetItemCount();
}

const std::string& TKxListBoxStrings::Get(int index) const {
    // The text is copied into FText, so the returned reference stays valid only until the next Get
    // on this object.
    FText = FListBox->GetItemText(index);
    return FText;
}

void TKxListBoxStrings::Put(int index, const std::string& s) {
    // The object is read before Delete, because deleting the item drops its data.
    void* object = GetObject(index);
    // The current index is read first, because DeleteString sets it to -1 when the selected item
    // is removed.
    const int selected = FListBox->ItemIndex();
    Delete(index);
    InsertObject(index, s, object);
    if (selected == index)
        FListBox->SetItemIndex(index);
}

void* TKxListBoxStrings::GetObject(int index) const {
    // The object pointer is kept as the item's intptr_t data.
    return reinterpret_cast<void*>(FListBox->GetItemData(index));
}

void TKxListBoxStrings::PutObject(int index, void* object) {
    FListBox->SetItemData(index, reinterpret_cast<intptr_t>(object));
}

int TKxListBoxStrings::Add(const std::string& s) {
    const int index = FListBox->AddString(s);
    // AddString returns -1 only when no window exists, and that becomes EOutOfResources.
    if (index < 0)
        throw EOutOfResources(ResStr("Unable to insert a line"));
    return index;
}

void TKxListBoxStrings::Insert(int index, const std::string& s) {
    // InsertString appends on an out-of-range index, so only a missing window gives a negative
    // result.
    if (FListBox->InsertString(index, s) < 0)
        throw EOutOfResources(ResStr("Unable to insert a line"));
}

void TKxListBoxStrings::Delete(int index) {
    FListBox->DeleteString(index);
}

void TKxListBoxStrings::Clear() {
    FListBox->ResetContent();
}

void TKxListBoxStrings::Exchange(int index1, int index2) {
    FListBox->ExchangeItems(index1, index2);
}

void TKxListBoxStrings::Move(int curIndex, int newIndex) {
    FListBox->MoveItem(curIndex, newIndex);
}

void TKxListBoxStrings::SetUpdateState(bool updating) {
    // While updating, painting is off. Ending the update repaints once.
    FListBox->setUpdatesEnabled(!updating);
    if (!updating)
        FListBox->update();
}

// ---- TKxCustomListBox ---------------------------------------------------------------------------

// The list-box window: its items with their data, selection, top index and scroll ranges.
struct TKxCustomListBox::TWindow {
    // Height is the row's pixel height, read by RowHeight. It comes from the window's ItemHeight
    // or from MeasureItem.
    struct TItem {
        std::string Text;
        intptr_t Data = 0;
        bool Selected = false;
        int Height = 16;
    };
    std::vector<TItem> Items;
    // -1 means no current item.
    int CurSel = -1;
    // Index of the first painted row.
    int Top = 0;
    // Width of the widest item while auto scroll is effective, else 0.
    int Extent = 0;
    // Horizontal pixel offset, kept between 0 and Extent minus the widget width.
    int HPos = 0;
    int ItemHeight = 16;
    bool Sorted = false;
    bool MultiSelect = false;
};

TKxCustomListBox::TKxCustomListBox(QWidget* parent) : QWidget(parent) {
    resize(121, 97);
    setFocusPolicy(Qt::StrongFocus);
    // A window exists from construction. FSaveItems is empty then, so nothing is restored.
    CreateWnd();
}

TKxCustomListBox::~TKxCustomListBox() = default;

std::unique_ptr<TStrings> TKxCustomListBox::CreateItemList() {
    return std::make_unique<TKxListBoxStrings>(this);
}

TStrings& TKxCustomListBox::ItemList() {
    if (!FItems)
        FItems = CreateItemList();
    return *FItems;
}

void TKxCustomListBox::CheckIndex(int index) const {
    // Without a window every index is rejected.
    if (!FWnd || index < 0 || index >= static_cast<int>(FWnd->Items.size()))
        IndexError(index);
}

void TKxCustomListBox::CreateWnd() {
    FWnd = std::make_unique<TWindow>();
    FWnd->Sorted = FSorted;
    FWnd->MultiSelect = FMultiSelect;
    FWnd->ItemHeight = FItemHeight;
    // The standard style uses the font height and ignores FItemHeight.
    if (FStyle == lbStandard)
        FWnd->ItemHeight = QFontMetrics(font()).height();
    if (FSaveItems) {
        // The saved list is moved out first, so FSaveItems is empty after the restore. Items go
        // back before the top and current index, because SetTopIndex and SetItemIndex ignore
        // values outside the current count.
        std::unique_ptr<TStringList> saved = std::move(FSaveItems);
        ItemList().Assign(*saved);
        SetTopIndex(FSaveTopIndex);
        SetItemIndex(FSaveItemIndex);
    }
    // The restored items are measured again for the new window.
    ResetHorizontalExtent();
    update();
}

void TKxCustomListBox::DestroyWnd() {
    // Only text, data, top index and current index are saved. Row heights are rebuilt as
    // InsertString runs again, and multi-select flags are not kept. An empty window saves nothing.
    if (FWnd && !FWnd->Items.empty()) {
        FSaveItems = std::make_unique<TStringList>();
        for (int i = 0; i < GetItemCount(); ++i)
            FSaveItems->AddObject(GetItemText(i), reinterpret_cast<void*>(GetItemData(i)));
        FSaveTopIndex = TopIndex();
        FSaveItemIndex = ItemIndex();
    }
    FWnd.reset();
}

void TKxCustomListBox::RecreateWnd() {
    // Destroying first is what fills FSaveItems for CreateWnd to restore.
    DestroyWnd();
    CreateWnd();
}

void TKxCustomListBox::SetItems(const TStrings& value) {
    ItemList().Assign(value);
}

int TKxCustomListBox::GetItemCount() const {
    return FWnd ? static_cast<int>(FWnd->Items.size()) : 0;
}

const std::string& TKxCustomListBox::GetItemText(int index) const {
    CheckIndex(index);
    return FWnd->Items[index].Text;
}

int TKxCustomListBox::AddString(const std::string& s) {
    if (!FWnd)
        return -1;
    int index = static_cast<int>(FWnd->Items.size());
    // upper_bound expects the items to be in case-insensitive order already. Equal-ignoring-case
    // text goes after its matches: adding "banana" to "apple", "Banana" lands at index 2.
    if (FWnd->Sorted)
        index = static_cast<int>(std::upper_bound(FWnd->Items.begin(), FWnd->Items.end(), s,
                                                  [](const std::string& v, const TWindow::TItem& item) {
                                                      return CompareNoCase(v, item.Text) < 0;
                                                  }) -
                                 FWnd->Items.begin());
    return InsertString(index, s);
}

int TKxCustomListBox::InsertString(int index, const std::string& s) {
    if (!FWnd)
        return -1;
    const int count = static_cast<int>(FWnd->Items.size());
    // An out-of-range index appends instead of failing.
    if (index < 0 || index > count)
        index = count;
    TWindow::TItem item{s, 0, false, FWnd->ItemHeight};
    FWnd->Items.insert(FWnd->Items.begin() + index, item);
    // The current index follows its item. With CurSel 3, an insert at 2 or 3 makes it 4.
    if (FWnd->CurSel >= index)
        ++FWnd->CurSel;
    // For the variable style, OnMeasureItem may change the height, starting from FItemHeight.
    if (FStyle == lbOwnerDrawVariable) {
        int h = FItemHeight;
        MeasureItem(index, h);
        FWnd->Items[index].Height = h;
    }
    // Inserting can only widen the list, so the maximum only grows here.
    if (AutoScrollEffective()) {
        const int w = GetItemWidth(index);
        if (w > FMaxItemWidth)
            FMaxItemWidth = w;
        SetHorizontalExtent();
    }
    update();
    return index;
}

intptr_t TKxCustomListBox::GetItemData(int index) const {
    CheckIndex(index);
    return FWnd->Items[index].Data;
}

void TKxCustomListBox::SetItemData(int index, intptr_t data) {
    CheckIndex(index);
    FWnd->Items[index].Data = data;
}

void TKxCustomListBox::DeleteString(int index) {
    CheckIndex(index);
    // The width is taken before erasing, since GetItemWidth reads the item's text. Reaching
    // FMaxItemWidth means this item may have been the widest.
    const bool widest = AutoScrollEffective() && GetItemWidth(index) >= FMaxItemWidth;
    FWnd->Items.erase(FWnd->Items.begin() + index);
    // Deleting the current item clears the selection, and a current item below it moves up by one.
    if (FWnd->CurSel == index)
        FWnd->CurSel = -1;
    else if (FWnd->CurSel > index)
        --FWnd->CurSel;
    // Keeps Top on an existing row, or 0 for an empty list.
    FWnd->Top = std::clamp(FWnd->Top, 0, std::max(0, GetItemCount() - 1));
    if (widest) {
        ScrollHorizontally(0);
        ResetHorizontalExtent();
    }
    update();
}

void TKxCustomListBox::ResetContent() {
    if (!FWnd)
        return;
    // With auto scroll effective the extent drops to zero along with the items.
    if (AutoScrollEffective()) {
        FMaxItemWidth = 0;
        SetHorizontalExtent();
    }
    ScrollHorizontally(0);
    FWnd->Items.clear();
    FWnd->CurSel = -1;
    FWnd->Top = 0;
    update();
}

void TKxCustomListBox::ExchangeItems(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    // Text, data, selection flag and height move with the items. CurSel stays on the index.
    std::swap(FWnd->Items[index1], FWnd->Items[index2]);
    update();
}

void TKxCustomListBox::MoveItem(int curIndex, int newIndex) {
    // Equal indexes return before any check, even when out of range.
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    // The item is copied before erase. newIndex counts positions after the removal: moving 1 to 3
    // in five items puts it at final index 3.
    TWindow::TItem item = FWnd->Items[curIndex];
    FWnd->Items.erase(FWnd->Items.begin() + curIndex);
    FWnd->Items.insert(FWnd->Items.begin() + newIndex, item);
    update();
}

int TKxCustomListBox::GetItemWidth(int index) {
    // A reported width is used only for non-standard styles with both the width and the draw
    // handlers set.
    if (FStyle != lbStandard && FOnGetItemWidth && FOnDrawItem) {
        int width = 0;
        FOnGetItemWidth(this, index, width);
        return width;
    }
    const QFontMetrics fm(font());
    const QString text = QString::fromStdString(GetItemText(index)) + "x";
    if (FTabWidth == 0)
        return fm.horizontalAdvance(text);
    // A tab stop is FTabWidth quarters of the width of '0', rounded. With '0' at 8 pixels and
    // FTabWidth 8, stops fall every 16 pixels.
    const int stop = static_cast<int>(std::lround(fm.horizontalAdvance('0') * FTabWidth * 0.25));
    return TabbedWidth(fm, text, stop);
}

void TKxCustomListBox::ResetHorizontalExtent() {
    FMaxItemWidth = 0;
    // Without effective auto scroll the maximum stays 0.
    if (AutoScrollEffective())
        for (int i = 0; i < GetItemCount(); ++i)
            FMaxItemWidth = std::max(FMaxItemWidth, GetItemWidth(i));
    SetHorizontalExtent();
}

void TKxCustomListBox::SetHorizontalExtent() {
    if (FWnd)
        FWnd->Extent = AutoScrollEffective() ? FMaxItemWidth : 0;
}

int TKxCustomListBox::HorizontalExtent() const {
    return FWnd ? FWnd->Extent : 0;
}

int TKxCustomListBox::HorizontalPosition() const {
    return FWnd ? FWnd->HPos : 0;
}

void TKxCustomListBox::ScrollHorizontally(int position) {
    if (FWnd) {
        // With an extent of 500 and a width of 200, the position is clamped to 0..300.
        FWnd->HPos = std::clamp(position, 0, std::max(0, FWnd->Extent - width()));
        update();
    }
}

int TKxCustomListBox::ColumnWidth() const {
    // With a width of 121 and 2 columns this gives (121 + 2 - 3) / 2 = 60.
    return FColumns > 0 ? (width() + FColumns - 3) / FColumns : 0;
}

bool TKxCustomListBox::HasItemHeight() const {
    return FWnd != nullptr;
}

void TKxCustomListBox::SetWindowItemHeight(int height) {
    if (!FWnd)
        return;
    FWnd->ItemHeight = height;
    // Every row takes the new height, including rows measured earlier by MeasureItem.
    for (auto& item : FWnd->Items)
        item.Height = height;
    update();
}

int TKxCustomListBox::GetItemHeight() const {
    // The standard style reports the window's font-based height. Other styles report the stored
    // value.
    if (FWnd && FStyle == lbStandard)
        return FWnd->ItemHeight;
    return FItemHeight;
}

void TKxCustomListBox::SetItemHeight(int value) {
    // Zero, negative and unchanged values are ignored. Recreating lets the window take the new
    // height.
    if (value > 0 && value != FItemHeight) {
        FItemHeight = value;
        RecreateWnd();
    }
}

int TKxCustomListBox::RowHeight(int index) const {
    return FWnd->Items[index].Height;
}

// Each of these setters recreates the window only when the value really changes.
#define KX_RECREATING_SETTER(Name, Type, Field)                                                              \
    void TKxCustomListBox::Set##Name(Type value) {                                                           \
        if (value != Field) {                                                                                \
            Field = value;                                                                                   \
            RecreateWnd();                                                                                   \
        }                                                                                                    \
    }
KX_RECREATING_SETTER(BorderStyle, TBorderStyle, FBorderStyle)
KX_RECREATING_SETTER(ExtendedSelect, bool, FExtendedSelect)
KX_RECREATING_SETTER(IntegralHeight, bool, FIntegralHeight)
KX_RECREATING_SETTER(MultiSelect, bool, FMultiSelect)
KX_RECREATING_SETTER(Sorted, bool, FSorted)
KX_RECREATING_SETTER(Style, TListBoxStyle, FStyle)
#undef KX_RECREATING_SETTER

void TKxCustomListBox::SetTabWidth(int value) {
    // Values are clamped at 0 before the comparison, so -5 on a width of 0 changes nothing.
    value = std::max(0, value);
    if (value != FTabWidth) {
        FTabWidth = value;
        RecreateWnd();
    }
}

void TKxCustomListBox::SetColumns(int value) {
    if (value == FColumns)
        return;
    // Switching between zero and non-zero columns recreates the window, because
    // AutoScrollEffective and thus the extent depend on FColumns being 0. A change between two
    // non-zero counts only repaints.
    const bool widthOnly = FColumns != 0 && value != 0;
    FColumns = value;
    if (widthOnly)
        update();
    else
        RecreateWnd();
}

void TKxCustomListBox::SetAutoScroll(bool value) {
    if (value == FAutoScroll)
        return;
    FAutoScroll = value;
    // The view returns to the left before the extent is recomputed. Turning auto scroll off leaves
    // it at 0.
    ScrollHorizontally(0);
    ResetHorizontalExtent();
}

void TKxCustomListBox::SetGraySelection(bool value) {
    if (value == FGraySelection)
        return;
    FGraySelection = value;
    // Grey selection is drawn only without focus, so a focused list needs no repaint.
    if (!hasFocus())
        update();
}

void TKxCustomListBox::SetOnDrawItem(TDrawItemEvent value) {
    // Only a change between set and unset re-measures. Replacing one handler with another does
    // not.
    const bool changed = static_cast<bool>(value) != static_cast<bool>(FOnDrawItem);
    FOnDrawItem = std::move(value);
    if (changed) {
        ScrollHorizontally(0);
        ResetHorizontalExtent();
    }
}

void TKxCustomListBox::SetOnGetItemWidth(TGetItemWidthEvent value) {
    const bool changed = static_cast<bool>(value) != static_cast<bool>(FOnGetItemWidth);
    FOnGetItemWidth = std::move(value);
    if (changed) {
        ScrollHorizontally(0);
        ResetHorizontalExtent();
    }
}

int TKxCustomListBox::ItemIndex() const {
    return FWnd ? FWnd->CurSel : -1;
}

void TKxCustomListBox::SetItemIndex(int value) {
    // The comparison uses the raw value: with no selection, 99 passes this test, becomes -1 and
    // still rewrites the flags.
    if (!FWnd || value == ItemIndex())
        return;
    // In single-select mode the Selected flags are rewritten to mirror CurSel. In multi-select
    // mode they are left alone.
    FWnd->CurSel = value >= 0 && value < GetItemCount() ? value : -1;
    if (!FMultiSelect)
        for (int i = 0; i < GetItemCount(); ++i)
            FWnd->Items[i].Selected = i == FWnd->CurSel;
    update();
}

int TKxCustomListBox::TopIndex() const {
    return FWnd ? FWnd->Top : 0;
}

void TKxCustomListBox::SetTopIndex(int value) {
    // Out-of-range values are ignored without an error.
    if (FWnd && value != TopIndex() && value >= 0 && value < GetItemCount()) {
        FWnd->Top = value;
        update();
    }
}

int TKxCustomListBox::SelCount() const {
    // Single-select lists report -1, not a count.
    if (!FWnd || !FMultiSelect)
        return -1;
    return static_cast<int>(std::count_if(FWnd->Items.begin(), FWnd->Items.end(),
                                          [](const TWindow::TItem& i) { return i.Selected; }));
}

bool TKxCustomListBox::Selected(int index) const {
    CheckIndex(index);
    return FMultiSelect ? FWnd->Items[index].Selected : FWnd->CurSel == index;
}

void TKxCustomListBox::SetSelected(int index, bool value) {
    // In single-select mode, clearing an item other than the current one does nothing.
    if (FMultiSelect) {
        CheckIndex(index);
        FWnd->Items[index].Selected = value;
        update();
    } else if (value) {
        SetItemIndex(index);
    } else if (ItemIndex() == index) {
        SetItemIndex(-1);
    }
}

TRect TKxCustomListBox::ItemRect(int index) const {
    const int count = GetItemCount();
    // The index equal to Count names the slot just past the last item. Other out-of-range indexes
    // give an empty rectangle.
    if (!FWnd || index < 0 || index > count || (index == count && count == 0 && index != 0))
        return {};
    if (index == count && count > 0) {
        // The slot past the end is the last row shifted down by its own height. A last row at
        // 32..48 gives 48..64.
        TRect r = ItemRect(count - 1);
        const int h = r.Height();
        return Rect(r.Left, r.Top + h, r.Right, r.Bottom + h);
    }
    if (count == 0)
        return Rect(0, 0, width(), GetItemHeight());
    if (FColumns > 0) {
        // Items fill columns top to bottom from Top. The rows per column come from the widget
        // height, at least 1.
        const int h = GetItemHeight(), perColumn = std::max(1, height() / std::max(1, h));
        const int rel = index - FWnd->Top;
        // Floor division keeps items above Top in earlier columns. With 5 rows, rel -1 gives
        // column -1, row 4, and rel -6 gives column -2, row 4.
        const int col = rel >= 0 ? rel / perColumn : -1 - (-rel - 1) / perColumn;
        const int row = rel - col * perColumn;
        const int cw = ColumnWidth();
        return Bounds(col * cw, row * h, cw, h);
    }
    int y = 0;
    // Rows are summed from Top with their own heights. Items above Top get negative y.
    if (index >= FWnd->Top)
        for (int i = FWnd->Top; i < index; ++i)
            y += RowHeight(i);
    else
        for (int i = index; i < FWnd->Top; ++i)
            y -= RowHeight(i);
    // The row is shifted left by HPos and reaches across the whole extent. With width 200, extent
    // 500 and HPos 100, it spans -100..400.
    return Rect(-FWnd->HPos, y, width() - FWnd->HPos + std::max(0, FWnd->Extent - width()),
                y + RowHeight(index));
}

int TKxCustomListBox::ItemAtPos(QPoint pos, bool existing) const {
    if (!rect().contains(pos))
        return -1;
    const int count = GetItemCount();
    // In column mode the scan does not stop early, because a later item can sit in a column to the
    // right.
    for (int i = TopIndex(); i < count; ++i) {
        const TRect r = ItemRect(i);
        if (pos.y() >= r.Top && pos.y() < r.Bottom &&
            (FColumns == 0 || (pos.x() >= r.Left && pos.x() < r.Right)))
            return i;
        // A single column ends once a row starts below the widget.
        if (FColumns == 0 && r.Top >= height())
            break;
    }
    // Without existing, empty space below the items maps to Count.
    return existing ? -1 : count;
}

void TKxCustomListBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem)
        OnMeasureItem(this, index, height);
}

void TKxCustomListBox::CNDrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    // Colours are reset for every item, so one item's state does not carry into the next.
    FCanvas.Font.SetColor(FromQColor(palette().color(QPalette::Text)));
    FCanvas.Brush.SetColor(clWindow);
    if (state & odSelected) {
        FCanvas.Brush.SetColor(clHighlight);
        FCanvas.Font.SetColor(clHighlightText);
        // When unfocused with grey selection, the font falls back to button text if it would
        // vanish on the grey brush.
        if (FGraySelection && !hasFocus()) {
            FCanvas.Brush.SetColor(clBtnFace);
            if (FCanvas.Font.Color() == FCanvas.Brush.Color())
                FCanvas.Font.SetColor(clBtnText);
        }
    }
    // A negative index gets only the background.
    if (index < 0)
        FCanvas.FillRect(rect);
    else
        DrawItem(index, rect, state);
    // The focus frame is drawn after the item, so it stays on top.
    if (state & odFocused) {
        FCanvas.Brush.SetColor(clBlack);
        FCanvas.FrameRect(rect);
    }
}

void TKxCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    // A draw handler replaces the default painting, fill included.
    if (FOnDrawItem) {
        FOnDrawItem(this, index, rect, state);
        return;
    }
    FCanvas.FillRect(rect);
    if (index < GetItemCount()) {
        // Text is centred on the height of "Wy" and never starts above the row. A row at 0..20
        // with 14-pixel text gives y = 3.
        const int y = std::max(rect.Top, (rect.Top + rect.Bottom - FCanvas.TextHeight("Wy")) / 2);
        FCanvas.SetBkMode(TRANSPARENT);
        TRect r = Rect(rect.Left + 2, y, rect.Right, rect.Bottom);
        FCanvas.DrawText(QString::fromStdString(GetItemText(index)), r,
                         DT_SINGLELINE | DT_NOPREFIX | (FTabWidth != 0 ? DT_EXPANDTABS : 0u));
    }
}

void TKxCustomListBox::InvalidateItem(int index) {
    const TRect r = ItemRect(index);
    update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TKxCustomListBox::paintEvent(QPaintEvent*) {
    FCanvas.SetDevice(this);
    FCanvas.Font.SetName(font().family().toStdString());
    FCanvas.Brush.SetColor(clWindow);
    FCanvas.FillRect(Rect(0, 0, width(), height()));
    if (FWnd) {
        // Rows are painted from Top until one starts past the bottom or right edge.
        for (int i = FWnd->Top; i < GetItemCount(); ++i) {
            const TRect r = ItemRect(i);
            if (r.Top >= height() || r.Left >= width())
                break;
            TOwnerDrawState state = 0;
            if (Selected(i))
                state |= odSelected;
            // The focus mark goes on the current item, or on row 0 when nothing is current.
            if (hasFocus() && i == std::max(0, FWnd->CurSel))
                state |= odFocused;
            CNDrawItem(i, r, state);
        }
    }
    FCanvas.SetDevice(nullptr);
}

void TKxCustomListBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void TKxCustomListBox::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Passing true means clicks below the last item are ignored.
    const int index = ItemAtPos(event->position().toPoint(), true);
    if (index < 0)
        return;
    if (FMultiSelect) {
        // In multi-select mode a click toggles only this item's flag and sets CurSel directly.
        // SetItemIndex is bypassed, so other flags stay.
        FWnd->Items[index].Selected = !FWnd->Items[index].Selected;
        FWnd->CurSel = index;
        update();
    } else {
        SetItemIndex(index);
    }
    // OnClick fires for every left click on an item, even when the selection is unchanged.
    Changed();
}

void TKxCustomListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

void TKxCustomListBox::keyPressEvent(QKeyEvent* event) {
    const int count = GetItemCount();
    int index = ItemIndex();
    switch (event->key()) {
    case Qt::Key_Up:
        // With no current item (-1), both Up and Down select row 0.
        index = std::max(0, index - 1);
        break;
    case Qt::Key_Down:
        index = std::min(count - 1, index + 1);
        break;
    case Qt::Key_Home:
        index = 0;
        break;
    case Qt::Key_End:
        index = count - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // On an empty list Down and End give -1, so this check blocks them. OnClick fires only when
    // the index really moves.
    if (count > 0 && index != ItemIndex()) {
        SetItemIndex(index);
        Changed();
    }
    event->accept();
}

void TKxCustomListBox::Changed() {
    if (OnClick)
        OnClick(this);
}

void TKxCustomListBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Focus changes repaint here only for grey selection with more than one selected item.
    if (FGraySelection && FMultiSelect && SelCount() > 1)
        update();
}

void TKxCustomListBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (FGraySelection && FMultiSelect && SelCount() > 1)
        update();
}

void TKxCustomListBox::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // In the standard style the row height follows the new font before widths are measured
        // again.
        if (FStyle == lbStandard)
            SetWindowItemHeight(QFontMetrics(font()).height());
        ResetHorizontalExtent();
    }
}

} // namespace kx
