/*
 * Models the rows and columns of the job list view. A row is text whose tab-separated parts are
 * split and joined by the two free functions. TPZStrings owns its rows through unique_ptrs, keeps
 * a count of selected rows, and writes the owning view's item index and sorted flag directly
 * before asking it to repaint or re-range its scroll bars. TPZColumns owns its column items,
 * repaints the view's header and details, and keeps the sorted column by name across inserts,
 * deletes and reorders. It also reads and writes itself as the "Columns" property in binary form
 * notation, with bulk changes wrapped in BeginUpdate and EndUpdate calls that stay balanced even
 * on exceptions.
 */
#include "components/services/PZListModel.h"

#include "components/services/PZListView.h"
#include "platform/core/Convert.h"
#include "platform/core/Stream.h"

#include <utility>

namespace kx {

namespace {

const char* const SListIndexError = "List index out of bounds (%d)";
const char* const ColumnsProperty = "Columns";

// Builds, for example, "List index out of bounds (7)" and throws it as EStringListError.
[[noreturn]] void ListIndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

// ---- rows and parts -----------------------------------------------------------------------------

std::string ItemToItemPart(const std::string& item, int part) {
    // A negative part is never found.
    if (part < 0)
        return std::string();
    size_t start = 0;
    int count = 0;
    // Each pass skips one tab-separated part. For example, with "a\tb\tc", part 1 starts at 2 and
    // ends at the tab at 3, giving "b". Part 2 runs to the end, giving "c". Part 3 reaches the end
    // of the string first and returns empty.
    for (;;) {
        const size_t tab = item.find('\t', start);
        if (count == part)
            return item.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (tab == std::string::npos)
            return std::string();
        start = tab + 1;
        ++count;
    }
}

std::string ItemPartsToItem(const std::vector<TPZItemValue>& parts) {
    std::string result;
    // Every part after the first is preceded by a tab, which mirrors how ItemToItemPart splits the
    // text.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '\t';
        const TPZItemValue& v = parts[i];
        if (const auto* n = std::get_if<int64_t>(&v))
            result += IntToStr(*n);
        else if (const auto* c = std::get_if<char>(&v))
            result += *c;
        else if (const auto* d = std::get_if<double>(&v))
            result += FloatToStr(*d);
        else if (const auto* s = std::get_if<std::string>(&v))
            result += *s;
    }
    return result;
}

// ---- TPZStrings ---------------------------------------------------------------------------------

TPZStrings::TPZStrings(TPZCustomListView* owner) : FOwner(owner) {}

TPZStrings::~TPZStrings() = default;

void TPZStrings::CheckIndex(int index) const {
    // Valid indexes are 0..Count-1.
    if (index < 0 || index >= Count())
        Error(SListIndexError, index);
}

TPZListItem& TPZStrings::Item(int index) {
    CheckIndex(index);
    return *FItems[static_cast<size_t>(index)];
}

const TPZListItem& TPZStrings::Item(int index) const {
    CheckIndex(index);
    return *FItems[static_cast<size_t>(index)];
}

// Structural changes clear the view's sorted flag, repaint all details and update the vertical
// scroll range, because the row count may have changed.
void TPZStrings::ItemsChanged() {
    if (!FOwner)
        return;
    FOwner->FSorted = false;
    FOwner->InvalidateDetail();
    FOwner->UpdateVScrollRange();
}

const std::string& TPZStrings::Get(int index) const {
    return Item(index).Text;
}

void TPZStrings::Put(int index, const std::string& s) {
    // Changing the text can break the sort order, so the view must re-sort; only this row is
    // repainted.
    Item(index).Text = s;
    if (FOwner) {
        FOwner->FSorted = false;
        FOwner->InvalidateItem(index);
    }
}

void* TPZStrings::GetObject(int index) const {
    return Item(index).Data;
}

void TPZStrings::PutObject(int index, void* object) {
    Item(index).Data = object;
    if (FOwner) {
        FOwner->FSorted = false;
        FOwner->InvalidateItem(index);
    }
}

int TPZStrings::Add(const std::string& s) {
    auto item = std::make_unique<TPZListItem>();
    item->Text = s;
    // Appending never shifts existing rows, so the view's item index needs no change here.
    FItems.push_back(std::move(item));
    ItemsChanged();
    return Count() - 1;
}

void TPZStrings::Insert(int index, const std::string& s) {
    // Count itself is allowed here, which appends at the end.
    if (index < 0 || index > Count())
        Error(SListIndexError, index);
    auto item = std::make_unique<TPZListItem>();
    item->Text = s;
    FItems.insert(FItems.begin() + index, std::move(item));
    // The current row moves down with its item. For example, with current row 2, inserting at 1
    // makes it 3.
    if (FOwner && FOwner->FItemIndex >= index)
        ++FOwner->FItemIndex;
    ItemsChanged();
}

void TPZStrings::Delete(int index) {
    // The selection count is adjusted before the item is gone, and Item also rejects a bad index
    // here.
    if (Item(index).Selected)
        --FSelCount;
    FItems.erase(FItems.begin() + index);
    // A current row at or after the deleted one moves up, but never below -1. For example,
    // deleting row 1 with current row 3 gives 2; deleting row 0 with current row 0 gives -1.
    if (FOwner && FOwner->FItemIndex >= index)
        FOwner->FItemIndex = std::max(FOwner->FItemIndex - 1, -1);
    ItemsChanged();
}

void TPZStrings::Clear() {
    FItems.clear();
    FSelCount = 0;
    if (FOwner) {
        // With no rows left, the current row becomes none, and the anchor and top row return to
        // the start.
        FOwner->FItemIndex = -1;
        FOwner->FAnchorIndex = 0;
        FOwner->FTopItem = 0;
    }
    ItemsChanged();
}

void TPZStrings::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
    if (!FOwner)
        return;
    // The current row follows its item to the other position.
    if (FOwner->FItemIndex == index1)
        FOwner->FItemIndex = index2;
    else if (FOwner->FItemIndex == index2)
        FOwner->FItemIndex = index1;
    FOwner->FSorted = false;
    FOwner->InvalidateItem(index1);
    FOwner->InvalidateItem(index2);
}

void TPZStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    // Both indexes are checked against the unchanged size, so after the erase newIndex is still a
    // valid insert position.
    auto item = std::move(FItems[static_cast<size_t>(curIndex)]);
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, std::move(item));
    if (!FOwner)
        return;
    if (FOwner->FItemIndex == curIndex)
        FOwner->FItemIndex = newIndex;
    FOwner->FSorted = false;
    FOwner->InvalidateDetail();
}

int TPZStrings::GetImage(int index) const {
    return Item(index).ImageIndex;
}

void TPZStrings::PutImage(int index, int image) {
    // The image does not touch the sorted flag; only this row is repainted.
    Item(index).ImageIndex = image;
    if (FOwner)
        FOwner->InvalidateItem(index);
}

bool TPZStrings::GetSelected(int index) const {
    return Item(index).Selected;
}

void TPZStrings::PutSelected(int index, bool value) {
    TPZListItem& item = Item(index);
    // An unchanged value returns early, so FSelCount counts only real changes and cannot drift.
    if (item.Selected == value)
        return;
    item.Selected = value;
    FSelCount += value ? 1 : -1;
    if (FOwner)
        FOwner->InvalidateItem(index);
}

bool TPZStrings::GetChecked(int index) const {
    return Item(index).Checked;
}

void TPZStrings::PutChecked(int index, bool value) {
    TPZListItem& item = Item(index);
    if (item.Checked == value)
        return;
    item.Checked = value;
    if (FOwner)
        FOwner->InvalidateItem(index);
}

void TPZStrings::SelectAll() {
    // Each row goes through PutSelected, so the count and each row's repaint stay right.
    for (int i = 0; i < Count(); ++i)
        PutSelected(i, true);
}

void TPZStrings::DeselectAll() {
    for (int i = 0; i < Count(); ++i)
        PutSelected(i, false);
}

// Without an owner this does nothing; otherwise the view's BeginUpdate and EndUpdate calls must be
// paired by the caller.
void TPZStrings::SetUpdateState(bool updating) {
    if (!FOwner)
        return;
    if (updating)
        FOwner->BeginUpdate();
    else
        FOwner->EndUpdate();
}

// ---- TPZColumnItem ------------------------------------------------------------------------------

TPZColumnItem::TPZColumnItem(TPZColumns* columns, std::string name, TPZColumnAlignment alignment, int width,
                             TPZColumnSort allowSort, bool allowResize)
    : FColumns(columns), FName(std::move(name)), FAlignment(alignment), FWidth(width), FAllowSort(allowSort),
      FAllowResize(allowResize) {}

TPZCustomListView* TPZColumnItem::View() const {
    // This is null when the column belongs to no collection or its collection has no view.
    return FColumns ? FColumns->View() : nullptr;
}

void TPZColumnItem::SetName(const std::string& value) {
    if (value == FName)
        return;
    FName = value;
    if (TPZCustomListView* view = View())
        view->InvalidateHeader();
}

void TPZColumnItem::SetAlignment(TPZColumnAlignment value) {
    if (value == FAlignment)
        return;
    FAlignment = value;
    if (TPZCustomListView* view = View()) {
        view->InvalidateHeader();
        view->InvalidateDetail();
    }
}

void TPZColumnItem::SetWidth(int value) {
    if (value == FWidth)
        return;
    // Widths below 16 are stored as 16. The equality check runs first, so a too-small value still
    // clamps and repaints.
    if (value < 16)
        value = 16;
    FWidth = value;
    if (TPZCustomListView* view = View()) {
        view->InvalidateHeader();
        view->InvalidateDetail();
        view->UpdateHScrollRange();
    }
}

void TPZColumnItem::SetAllowSort(TPZColumnSort value) {
    if (value == FAllowSort)
        return;
    FAllowSort = value;
    // Reapplying the current sort settings lets the view react to the column's new sort
    // permission.
    if (TPZCustomListView* view = View())
        view->SetSortCriteria(view->Sorted(), view->SortedColumn(), view->SortedDirection());
}

// ---- TPZColumns ---------------------------------------------------------------------------------

TPZColumns::TPZColumns(TPZCustomListView* view) : FView(view) {}

TPZColumns::~TPZColumns() = default;

void TPZColumns::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount())
        ListIndexError(index);
}

// Pass true when the total column width may change (Add, Insert, Delete, Clear). Reordering keeps
// the sum the same, so it passes false.
void TPZColumns::Changed(bool scrollRange) {
    if (!FView)
        return;
    FView->InvalidateHeader();
    FView->InvalidateDetail();
    if (scrollRange)
        FView->UpdateHScrollRange();
}

int TPZColumns::Add(const std::string& name, TPZColumnAlignment alignment, int width, TPZColumnSort allowSort,
                    bool allowResize) {
    FItems.push_back(std::make_unique<TPZColumnItem>(this, name, alignment, width, allowSort, allowResize));
    Changed(true);
    return GetCount() - 1;
}

void TPZColumns::Insert(int index, const std::string& name, TPZColumnAlignment alignment, int width,
                        TPZColumnSort allowSort, bool allowResize) {
    if (index < 0 || index > GetCount())
        ListIndexError(index);
    // The sorted column is saved by name and restored after the list shifts. For example, if it
    // was "Size" at index 1, inserting at 0 makes it index 2.
    const std::string current = GetCurrentColumn();
    FItems.insert(FItems.begin() + index,
                  std::make_unique<TPZColumnItem>(this, name, alignment, width, allowSort, allowResize));
    if (FView)
        SetCurrentColumn(current);
    Changed(true);
}

void TPZColumns::Delete(int index) {
    CheckIndex(index);
    // If the sorted column itself is deleted, its name is no longer found and sorting falls back
    // to column 0.
    const std::string current = GetCurrentColumn();
    FItems.erase(FItems.begin() + index);
    if (FView)
        SetCurrentColumn(current);
    Changed(true);
}

void TPZColumns::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    const std::string current = GetCurrentColumn();
    std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
    if (FView)
        SetCurrentColumn(current);
    Changed(false);
}

void TPZColumns::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    const std::string current = GetCurrentColumn();
    auto item = std::move(FItems[static_cast<size_t>(curIndex)]);
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, std::move(item));
    if (FView)
        SetCurrentColumn(current);
    Changed(false);
}

void TPZColumns::Clear() {
    FItems.clear();
    if (FView) {
        // With no columns, the sort returns to column 0 ascending.
        FView->FSortedColumn = 0;
        FView->FSortedDirection = sdAscending;
    }
    Changed(true);
}

void TPZColumns::Assign(const TPZColumns& source) {
    if (&source == this)
        return;
    // The name must be saved before Clear resets the sorted column to 0; it is restored after
    // EndUpdate.
    const std::string current = GetCurrentColumn();
    BeginUpdate();
    // The catch keeps BeginUpdate and EndUpdate balanced if Clear or Add throws, and then
    // rethrows.
    try {
        Clear();
        for (const auto& c : source.FItems)
            Add(c->Name(), c->Alignment(), c->Width(), c->AllowSort(), c->AllowResize());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    if (FView)
        SetCurrentColumn(current);
}

int TPZColumns::IndexOf(const std::string& name) const {
    // Only ASCII letters are folded, so the comparison ignores case for A-Z only. With duplicate
    // names the first match wins.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (int i = 0; i < GetCount(); ++i) {
        const std::string& n = FItems[static_cast<size_t>(i)]->Name();
        if (n.size() != name.size())
            continue;
        bool same = true;
        for (size_t j = 0; same && j < n.size(); ++j)
            same = lower(n[j]) == lower(name[j]);
        if (same)
            return i;
    }
    return -1;
}

TPZColumnItem* TPZColumns::GetItem(int index) const {
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].get();
}

std::string TPZColumns::GetCurrentColumn() const {
    if (!FView)
        return std::string();
    // This is empty when there is no view or the sorted column index is outside the list.
    const int column = FView->SortedColumn();
    if (column < 0 || column >= GetCount())
        return std::string();
    return FItems[static_cast<size_t>(column)]->Name();
}

void TPZColumns::SetCurrentColumn(const std::string& name) {
    if (!FView)
        return;
    const int index = IndexOf(name);
    // An unknown or empty name selects column 0.
    FView->FSortedColumn = index < 0 ? 0 : index;
    FView->SetSortCriteria(FView->Sorted(), FView->SortedColumn(), FView->SortedDirection());
}

void TPZColumns::BeginUpdate() {
    if (FView)
        FView->BeginUpdate();
}

void TPZColumns::EndUpdate() {
    if (FView)
        FView->EndUpdate();
}

// ---- the "Columns" property in a stored form description ----------------------------------------
//
// Values are written in the binary form notation: a type byte, then the value. Strings of up to 255
// bytes carry a length byte, longer ones a 32-bit little-endian length.

namespace {

// These are the type bytes this format uses; a vaNull byte ends the column list.
enum : uint8_t {
    vaNull = 0, // ends a list
    vaList = 1,
    vaString = 6,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
    vaUTF8String = 20,
};

void WriteByte(TStream& stream, uint8_t b) {
    stream.WriteBuffer(&b, 1);
}

void WriteStringValue(TStream& stream, const std::string& s) {
    if (s.size() <= 255) {
        WriteByte(stream, vaString);
        WriteByte(stream, static_cast<uint8_t>(s.size()));
    } else {
        WriteByte(stream, vaLString);
        const uint32_t n = static_cast<uint32_t>(s.size());
        // The length is written low byte first. For example, a 300-byte string gives the bytes 44,
        // 1, 0, 0.
        const uint8_t le[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                               static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
        stream.WriteBuffer(le, 4);
    }
    stream.WriteString(s);
}

uint8_t ReadByte(TStream& stream) {
    uint8_t b = 0;
    stream.ReadBuffer(&b, 1);
    return b;
}

// A length read from the stream is trusted only as far as the stream has bytes left.
std::string ReadBytes(TStream& stream, int64_t count) {
    // A length larger than the bytes left throws before any read, so a corrupt length cannot cause
    // an oversized read.
    if (count > stream.Size() - stream.Position())
        throw EReadError("Stream read error");
    return stream.ReadString(count);
}

std::string ReadStringValue(TStream& stream) {
    switch (ReadByte(stream)) {
    case vaString:
        return ReadBytes(stream, ReadByte(stream));
    case vaLString:
    // A UTF-8 string is laid out like a long string, and its bytes are kept as they are.
    case vaUTF8String: {
        uint8_t le[4];
        stream.ReadBuffer(le, 4);
        // The top byte is widened to uint32 first, because shifting a promoted int left by 24
        // could overflow when that byte is 128 or more.
        const uint32_t n = le[0] | (le[1] << 8) | (le[2] << 16) | (uint32_t{le[3]} << 24);
        return ReadBytes(stream, n);
    }
    default:
        throw EReadError("Invalid property value");
    }
}

bool ReadBoolValue(TStream& stream) {
    switch (ReadByte(stream)) {
    case vaFalse:
        return false;
    case vaTrue:
        return true;
    default:
        throw EReadError("Invalid property value");
    }
}

// WriteData indexes these with enum values and ReadData matches words against them, so they must
// stay in enum order.
const char* const AlignmentWords[] = {"Left", "Right"};
const char* const SortWords[] = {"None", "Ascending", "Descending", "Both"};

} // namespace

void TPZColumns::WriteData(TStream& stream) const {
    // Each column is written as a name, an alignment word, a width as text, a sort word and a
    // boolean, in that order; ReadData expects the same order.
    WriteByte(stream, vaList);
    for (const auto& c : FItems) {
        WriteStringValue(stream, c->Name());
        WriteStringValue(stream, AlignmentWords[c->Alignment()]);
        WriteStringValue(stream, IntToStr(c->Width()));
        WriteStringValue(stream, SortWords[c->AllowSort()]);
        WriteByte(stream, c->AllowResize() ? vaTrue : vaFalse);
    }
    WriteByte(stream, vaNull);
}

void TPZColumns::ReadData(TStream& stream) {
    if (ReadByte(stream) != vaList)
        throw EReadError("Invalid property value");
    BeginUpdate();
    try {
        Clear();
        for (;;) {
            // This peeks one byte for the list end and rewinds when it is not vaNull, so the first
            // string value is read whole.
            const int64_t at = stream.Position();
            if (ReadByte(stream) == vaNull)
                break;
            stream.SetPosition(at);
            const std::string name = ReadStringValue(stream);
            // Words other than the ones written read as the first choice.
            const TPZColumnAlignment alignment = ReadStringValue(stream) == "Right" ? caRight : caLeft;
            const int width = StrToInt(ReadStringValue(stream));
            const std::string sortWord = ReadStringValue(stream);
            TPZColumnSort allowSort = csNone;
            // An unknown sort word stays csNone.
            for (int s = csNone; s <= csBoth; ++s)
                if (sortWord == SortWords[s])
                    allowSort = static_cast<TPZColumnSort>(s);
            const bool allowResize = ReadBoolValue(stream);
            Add(name, alignment, width, allowSort, allowResize);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TPZColumns::WriteProperties(TStream& stream) const {
    // An empty column list writes nothing at all, so the property is missing from the stream
    // rather than empty.
    if (FItems.empty())
        return;
    const std::string name = ColumnsProperty;
    // The property name is written as a length byte and its bytes, with no type byte, followed by
    // the list.
    WriteByte(stream, static_cast<uint8_t>(name.size()));
    stream.WriteString(name);
    WriteData(stream);
}

bool TPZColumns::ReadProperty(const std::string& name, TStream& stream) {
    // Any other property name returns false and leaves the stream untouched.
    if (!SameText(name, ColumnsProperty))
        return false;
    ReadData(stream);
    return true;
}

} // namespace kx
