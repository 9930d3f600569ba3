// The data of the job list view: rows ("items") are byte strings whose columns ("parts") are
// separated by TAB characters, kept in the item list TPZStrings; the header's columns are kept in
// the column list TPZColumns, which a stored form description holds as its "Columns" property.
//
// Both lists belong to a list view (TPZCustomListView) and tell it what to repaint and which of its
// focus and sort state to adjust; without a view they are plain lists.
#pragma once

#include "components/controls/VclUtils.h"
#include "platform/core/Exception.h"
#include "platform/core/StringList.h"

#include <QFlags>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kx {

class TCanvas;
class TStream;
class TPZCustomListView;

enum TPZColumnAlignment { caLeft, caRight };
enum TPZColumnSort { csNone, csAscending, csDescending, csBoth };
// The sort direction carries its names in the meta-object system, so that the form storage can
// keep a list's direction as "sdAscending" or "sdDescending".
namespace ListViewEnums {
Q_NAMESPACE
enum TPZListViewSortedDir { sdAscending, sdDescending };
Q_ENUM_NS(TPZListViewSortedDir)
} // namespace ListViewEnums
using ListViewEnums::sdAscending;
using ListViewEnums::sdDescending;
using ListViewEnums::TPZListViewSortedDir;

enum TPZDrawItemStateFlag { diSelected = 0x1, diFocused = 0x2 };
Q_DECLARE_FLAGS(TPZDrawItemState, TPZDrawItemStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPZDrawItemState)

// Events that carry item positions receive item indexes counted from 0.
using TPZListViewCompareItemsEvent = std::function<int(int index1, int index2, int column)>;
using TPZListViewSwapItemsEvent = std::function<void(int index1, int index2)>;
using TPZListViewSetFontEvent = std::function<void(TCanvas* canvas, int index, TPZDrawItemState state)>;

// Part number `part` (from 0) of a row: the text between the part-th and the (part+1)-th TAB. A
// negative part or one the row does not have reads as the empty text.
std::string ItemToItemPart(const std::string& item, int part);

// A value of a row under construction. std::monostate stands for every kind of value that has no
// text form here (booleans, pointers, objects ...); it gives an empty part.
using TPZItemValue = std::variant<std::monostate, int64_t, char, double, std::string>;
// The values as text joined with one TAB between neighbours: integers in decimal, a character as
// itself, a floating-point number in the general form, texts as they are.
std::string ItemPartsToItem(const std::vector<TPZItemValue>& parts);

// Min and Max of two integers come from the shared utility routines, so that both headers can
// be included together.

// One row of the item list.
struct TPZListItem {
    std::string Text;
    bool Selected = false;
    void* Data = nullptr; // attached by the caller; never owned
    int ImageIndex = -1;  // index into the view's image list, -1 for none
    bool Checked = false; // stored and reported only
};

// The item list of a list view (its Items). Index errors raise EStringListError.
class TPZStrings : public TStrings {
public:
    // The owning view may be null (a list of its own).
    explicit TPZStrings(TPZCustomListView* owner);
    ~TPZStrings() override;

    TPZCustomListView* Owner() const { return FOwner; }

    int Count() const override { return static_cast<int>(FItems.size()); }
    const std::string& Get(int index) const override;
    const std::string& GetStringAtPos(int index) const { return Get(index); }
    void Put(int index, const std::string& s) override;
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    int Add(const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override;

    int GetImage(int index) const;
    void PutImage(int index, int image);
    bool GetSelected(int index) const;
    void PutSelected(int index, bool value);
    bool GetChecked(int index) const;
    void PutChecked(int index, bool value);
    void SelectAll();
    void DeselectAll();
    int SelCount() const { return FSelCount; }

protected:
    // The outermost BeginUpdate / EndUpdate suspends and resumes the view's painting.
    void SetUpdateState(bool updating) override;

private:
    void CheckIndex(int index) const;
    TPZListItem& Item(int index);
    const TPZListItem& Item(int index) const;
    void ItemsChanged(); // clears the sort state and repaints the rows

    TPZCustomListView* FOwner;
    std::vector<std::unique_ptr<TPZListItem>> FItems;
    int FSelCount = 0;
};

class TPZColumns;

// One column of the header.
class TPZColumnItem {
public:
    TPZColumnItem(TPZColumns* columns, std::string name, TPZColumnAlignment alignment, int width,
                  TPZColumnSort allowSort, bool allowResize);

    TPZCustomListView* View() const;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& value);
    TPZColumnAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TPZColumnAlignment value);
    // Pixels, without the separator line that follows every column.
    int Width() const { return FWidth; }
    // At least 16 pixels.
    void SetWidth(int value);
    TPZColumnSort AllowSort() const { return FAllowSort; }
    // The view's sort state is made to obey the new permission.
    void SetAllowSort(TPZColumnSort value);
    bool AllowResize() const { return FAllowResize; }
    void SetAllowResize(bool value) { FAllowResize = value; }

private:
    TPZColumns* FColumns;
    std::string FName;
    TPZColumnAlignment FAlignment;
    int FWidth;
    TPZColumnSort FAllowSort;
    bool FAllowResize;
};

// The column list of a list view (its Columns). Changes of order keep the sort column by name.
class TPZColumns {
public:
    explicit TPZColumns(TPZCustomListView* view);
    TPZColumns(const TPZColumns&) = delete;
    TPZColumns& operator=(const TPZColumns&) = delete;
    ~TPZColumns();

    TPZCustomListView* View() const { return FView; }

    // The width is stored as given (the 16-pixel minimum of SetWidth does not apply).
    int Add(const std::string& name, TPZColumnAlignment alignment, int width, TPZColumnSort allowSort,
            bool allowResize);
    void Insert(int index, const std::string& name, TPZColumnAlignment alignment, int width,
                TPZColumnSort allowSort, bool allowResize);
    void Delete(int index);
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    // Frees all columns; the view's sort column becomes 0 and its direction ascending.
    void Clear();
    void Assign(const TPZColumns& source);
    // First column whose name equals `name`, comparing the letters a-z without regard to case.
    int IndexOf(const std::string& name) const;
    TPZColumnItem* GetItem(int index) const;
    TPZColumnItem* operator[](int index) const { return GetItem(index); }
    int GetCount() const { return static_cast<int>(FItems.size()); }

    // The name of the view's sort column, or empty; setting it selects that column (0 when not
    // found) and re-checks the sort state.
    std::string GetCurrentColumn() const;
    void SetCurrentColumn(const std::string& name);

    void BeginUpdate();
    void EndUpdate();

    // The "Columns" property of a stored form description: the property name, then a value list of
    // five values per column (name, "Left"/"Right", width as decimal text, "None"/"Ascending"/
    // "Descending"/"Both", AllowResize as a boolean). Nothing is written without columns.
    void WriteProperties(TStream& stream) const;
    // Reads the property value when `name` is "Columns" and returns true; other names are not ours.
    bool ReadProperty(const std::string& name, TStream& stream);
    // The value list alone.
    void WriteData(TStream& stream) const;
    // Clears the list and adds the stored columns. A width that is not a number raises
    // EConvertError; a damaged value list raises EReadError.
    void ReadData(TStream& stream);

private:
    friend class TPZColumnItem;
    void CheckIndex(int index) const;
    void Changed(bool scrollRange); // repaints header and detail

    TPZCustomListView* FView;
    std::vector<std::unique_ptr<TPZColumnItem>> FItems;
};

} // namespace kx
