/*
 * Tests the model behind TPZListView: tab-separated item strings, the TPZStrings item list and the
 * TPZColumns column list. CountingView overrides the view's invalidate and scroll-range hooks to
 * record requests rather than paint. Each test can then check that edits keep the focus, anchor,
 * top item, selection, sort flag and sort column in step, and that they ask for the right
 * repaints. The last tests write and read the stored form of the columns, including damaged input.
 */
#include "components/services/PZListModel.h"
#include "components/services/PZListView.h"

#include "platform/core/Stream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kx;

namespace {

// A view that counts what the lists ask it to repaint.
class CountingView : public TPZListView {
public:
    // Each hook only counts or records the index, so nothing is painted.
    void InvalidateHeader() override { ++Header; }
    void InvalidateDetail() override { ++Detail; }
    void InvalidateItem(int index) override { Painted.push_back(index); }
    void UpdateVScrollRange() override { ++VRange; }
    void UpdateHScrollRange() override { ++HRange; }
    // Clears the counters between phases so that each check sees only the calls after it.
    void Reset() {
        Header = Detail = VRange = HRange = 0;
        Painted.clear();
    }

    int Header = 0, Detail = 0, VRange = 0, HRange = 0;
    std::vector<int> Painted;
};

void AddJobColumns(TPZColumns& columns) {
    columns.Add("Type", caLeft, 55, csBoth, true);
    columns.Add("File", caLeft, 100, csBoth, true);
    columns.Add("Path", caLeft, 140, csBoth, true);
    columns.Add("Settings", caLeft, 60, csNone, true);
    columns.Add("Status", caLeft, 70, csBoth, true);
    columns.Add("Date / time", caLeft, 120, csBoth, true);
}

std::vector<std::string> ColumnNames(const TPZColumns& columns) {
    std::vector<std::string> names;
    for (int i = 0; i < columns.GetCount(); ++i)
        names.push_back(columns[i]->Name());
    return names;
}

TEST(PZListModel, ItemToItemPart) {
    struct Case {
        const char* Item;
        int Part;
        const char* Expected;
    };
    const Case cases[] = {
        {"a\tb\tc", 0, "a"}, {"a\tb\tc", 1, "b"}, {"a\tb\tc", 2, "c"}, {"a\tb\tc", 3, ""},
        {"a\tb\tc", -1, ""}, {"", 0, ""},         {"", 1, ""},         {"a\t", 0, "a"},
        {"a\t", 1, ""},      {"a\t", 2, ""},      {"abc", 0, "abc"},   {"\t\tx", 2, "x"},
    };
    // Parts are numbered from 0. A negative or too large index, or an empty field, gives an empty
    // string.
    for (const Case& c : cases)
        EXPECT_EQ(ItemToItemPart(c.Item, c.Part), c.Expected) << c.Item << " part " << c.Part;
}

TEST(PZListModel, ItemPartsToItem) {
    // Each part is written as text and the parts are joined with tabs. An empty variant and an
    // empty string both give an empty field, so the result ends in two tabs.
    EXPECT_EQ(ItemPartsToItem({int64_t{-12}, 'x', 1.5, std::string("TIFF"), std::monostate{}, std::string()}),
              "-12\tx\t1.5\tTIFF\t\t");
    EXPECT_EQ(ItemPartsToItem({}), "");
    // The empty middle field keeps "c" as part 2.
    EXPECT_EQ(ItemToItemPart(ItemPartsToItem({std::string("a"), std::monostate{}, std::string("c")}), 2),
              "c");
}

TEST(PZListModel, ItemChangesAdjustFocusAndSortState) {
    CountingView view;
    AddJobColumns(view.Columns());
    TPZStrings& items = view.Items();
    for (const char* s : {"b", "a", "c"})
        items.Add(s);
    // Setting Sorted sorts the existing items at once.
    view.SetSorted(true);
    ASSERT_TRUE(view.Sorted());
    EXPECT_EQ(items.Text(), "a\nb\nc\n");

    view.Reset();
    // Add appends at the end even on a sorted list and clears the sorted flag. It asks for one
    // detail repaint and one vertical range update.
    EXPECT_EQ(items.Add("0"), 3);
    EXPECT_FALSE(view.Sorted()); // not re-sorted: the new row stays last
    EXPECT_EQ(items[3], "0");
    EXPECT_EQ(view.Detail, 1);
    EXPECT_EQ(view.VRange, 1);

    view.SetItemIndex(1);
    // Inserting before the focused row moves the focus down by one; inserting after it leaves the
    // focus where it is.
    items.Insert(1, "x"); // before the focus
    EXPECT_EQ(view.ItemIndex(), 2);
    items.Insert(3, "y"); // after it
    EXPECT_EQ(view.ItemIndex(), 2);
    // Deleting the focused row moves the focus to the row before it.
    items.Delete(2); // the focused row: focus moves to the one before
    EXPECT_EQ(view.ItemIndex(), 1);
    items.Move(0, 3); // across the focus, not the focused row
    EXPECT_EQ(view.ItemIndex(), 1);
    // Moving or exchanging the focused row carries the focus with it: Move(1, 0) puts it at 0, and
    // Exchange(0, 2) then puts it at 2.
    items.Move(1, 0);
    EXPECT_EQ(view.ItemIndex(), 0);
    items.Exchange(0, 2);
    EXPECT_EQ(view.ItemIndex(), 2);
    view.SetItemIndex(0);
    items.Delete(0);
    // With row 0 focused there is no row before it, so the focus becomes -1.
    EXPECT_EQ(view.ItemIndex(), -1);

    view.SetSorted(true);
    view.Reset();
    // Changing only the image keeps the sorted flag, while changing the text clears it. Each
    // change repaints row 0 once.
    items.PutImage(0, 3); // an image does not break the order
    EXPECT_TRUE(view.Sorted());
    EXPECT_EQ(items.GetImage(0), 3);
    items.Put(0, "z");
    EXPECT_FALSE(view.Sorted());
    EXPECT_EQ(view.Painted, std::vector<int>({0, 0}));

    // An index past the end, or a negative insert index, throws EStringListError.
    EXPECT_THROW(items.Get(99), EStringListError);
    EXPECT_THROW(items.Insert(-1, "q"), EStringListError);
    view.SetAnchorIndex(2);
    view.SetTopItem(1);
    view.SetItemIndex(1);
    // Clear resets the focus to -1 and the anchor and top item to 0.
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(view.ItemIndex(), -1);
    EXPECT_EQ(view.AnchorIndex(), 0);
    EXPECT_EQ(view.TopItem(), 0);
}

TEST(PZListModel, SelectionCheckedAndData) {
    CountingView view;
    TPZStrings& items = view.Items();
    for (const char* s : {"a", "b", "c"})
        items.Add(s);
    view.Reset();
    items.PutSelected(1, true);
    // Setting the same value again neither repaints nor changes the count.
    items.PutSelected(1, true); // no change: no repaint, same count
    EXPECT_EQ(items.SelCount(), 1);
    EXPECT_EQ(view.Painted, std::vector<int>{1});
    items.SelectAll();
    EXPECT_EQ(items.SelCount(), 3);
    // Deleting a selected row also removes it from the selection count.
    items.Delete(0);
    EXPECT_EQ(items.SelCount(), 2);
    items.DeselectAll();
    EXPECT_EQ(items.SelCount(), 0);

    items.PutChecked(0, true);
    EXPECT_TRUE(items.GetChecked(0));
    int data = 7;
    // The stored pointer comes back unchanged, and a row given no image reports -1.
    items.PutObject(1, &data);
    EXPECT_EQ(items.GetObject(1), &data);
    EXPECT_EQ(items.GetImage(1), -1);

    // TStrings update pairs suspend the view's painting.
    items.BeginUpdate();
    // Nested BeginUpdate calls reach the view as one: its count is 1 after two calls and back to 0
    // after both EndUpdate calls.
    items.BeginUpdate();
    EXPECT_EQ(view.UpdateCount(), 1);
    items.EndUpdate();
    items.EndUpdate();
    EXPECT_EQ(view.UpdateCount(), 0);
}

TEST(PZListModel, ColumnsKeepTheSortColumnByName) {
    CountingView view;
    TPZColumns& columns = view.Columns();
    AddJobColumns(columns);
    // IndexOf ignores case and gives -1 for a name that is not present.
    EXPECT_EQ(columns.IndexOf("date / TIME"), 5);
    EXPECT_EQ(columns.IndexOf("Dates"), -1);

    view.SetSortedColumn(2); // "Path"
    // The sort column follows its name. After the exchange Path is at 0, after the move it is at
    // 4, and the insert before it shifts it to 5.
    columns.Exchange(2, 0);
    EXPECT_EQ(view.SortedColumn(), 0);
    columns.Move(0, 4);
    EXPECT_EQ(columns.GetCurrentColumn(), "Path");
    EXPECT_EQ(view.SortedColumn(), 4);
    columns.Insert(0, "Extra", caRight, 30, csBoth, false);
    EXPECT_EQ(view.SortedColumn(), 5);
    // Deleting the sort column, Path at index 5, falls back to column 0.
    columns.Delete(5); // the sort column goes: column 0 takes over
    EXPECT_EQ(view.SortedColumn(), 0);
    EXPECT_THROW(columns.Delete(42), EListError);

    view.SetSortedColumn(2);
    view.SetSortedDirection(sdDescending);
    TPZColumns other(nullptr);
    other.Add("File", caLeft, 10, csBoth, true);
    other.Add("Type", caLeft, 10, csBoth, true);
    ASSERT_EQ(columns.GetCurrentColumn(), "Type");
    // Assign replaces the columns but keeps the sort column by name: Type was current, and it is
    // index 1 in the new list.
    columns.Assign(other);
    EXPECT_EQ(ColumnNames(columns), std::vector<std::string>({"File", "Type"}));
    EXPECT_EQ(view.SortedColumn(), 1);

    // With no columns left, the sort column returns to 0 and the direction to ascending.
    columns.Clear();
    EXPECT_EQ(view.SortedColumn(), 0);
    EXPECT_EQ(view.SortedDirection(), sdAscending);
}

TEST(PZListModel, ColumnSetters) {
    CountingView view;
    const int i = view.Columns().Add("Type", caLeft, 5, csBoth, true);
    TPZColumnItem* column = view.Columns()[i];
    EXPECT_EQ(column->Width(), 5);
    view.Reset();
    column->SetWidth(5);
    EXPECT_EQ(column->Width(), 5); // unchanged value: nothing happens
    // SetWidth raises 6 to 16 and updates the horizontal range once, while Add kept its width of 5
    // unchanged.
    column->SetWidth(6);
    EXPECT_EQ(column->Width(), 16);
    EXPECT_EQ(view.HRange, 1);
    column->SetName("type");
    column->SetAlignment(caRight);
    // The header count covers every change made since the Reset.
    EXPECT_EQ(view.Header, 3);
    EXPECT_EQ(column->Name(), "type");
    EXPECT_EQ(column->Alignment(), caRight);
}

// The stored form of the six job-list columns.
TEST(PZListModel, ColumnsStreamRoundTrip) {
    TPZColumns columns(nullptr);
    TStringStream empty;
    // With no columns nothing is written, not even the property name.
    columns.WriteProperties(empty);
    EXPECT_EQ(empty.DataString(), ""); // no columns, no property

    AddJobColumns(columns);
    columns.GetItem(1)->SetAlignment(caRight);
    columns.GetItem(2)->SetAllowSort(csDescending);
    columns.GetItem(3)->SetAllowResize(false);
    TStringStream stream;
    columns.WriteProperties(stream);
    const std::string bytes = stream.DataString();
    // Builds one text value as the writer stores it: a tag byte, a one-byte length, then the
    // characters.
    auto value = [](const std::string& s) { return std::string(1, '\x06') + char(s.size()) + s; };
    // The layout is the name Columns with its length byte, then a byte opening the list, then for
    // each column its name, alignment word, width as text and sort word, followed by one byte for
    // the resize flag. Consecutive columns have no separator between them.
    const std::string head = std::string(1, '\x07') + "Columns" + '\x01' + value("Type") + value("Left") +
                             value("55") + value("Both") + '\x09' + value("File") + value("Right");
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // A zero byte ends the list.
    EXPECT_EQ(bytes.back(), '\0');

    // Position 8 skips the length byte and the seven letters of Columns.
    stream.SetPosition(8); // past the property name
    TPZColumns read(nullptr);
    // This column is replaced by the read, as the count of 6 below shows.
    read.Add("old", caLeft, 1, csNone, false);
    // A different property name is refused and leaves the stream in place, since the next call
    // reads the same bytes.
    EXPECT_FALSE(read.ReadProperty("Items", stream));
    EXPECT_TRUE(read.ReadProperty("Columns", stream));
    ASSERT_EQ(read.GetCount(), 6);
    EXPECT_EQ(ColumnNames(read), ColumnNames(columns));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(read[i]->Alignment(), columns[i]->Alignment());
        EXPECT_EQ(read[i]->Width(), columns[i]->Width());
        EXPECT_EQ(read[i]->AllowSort(), columns[i]->AllowSort());
        EXPECT_EQ(read[i]->AllowResize(), columns[i]->AllowResize());
    }
    EXPECT_EQ(read[1]->Alignment(), caRight);
    EXPECT_EQ(read[2]->AllowSort(), csDescending);
    EXPECT_FALSE(read[3]->AllowResize());
    // Reading consumes the whole stream, the end byte included.
    EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(PZListModel, DamagedColumnsStream) {
    auto value = [](const std::string& s) { return std::string(1, '\x06') + char(s.size()) + s; };
    // The same layout as the written form but without the property name, which ReadData does not
    // take.
    const std::string good = "\x01" + value("A") + value("Middle") + value("12") + value("Sideways") +
                             "\x09" + std::string(1, '\0');
    {
        // Middle and Sideways are not known words, so they read as caLeft and csNone.
        TStringStream stream(good); // unknown words read as the first choice
        TPZColumns columns(nullptr);
        columns.ReadData(stream);
        ASSERT_EQ(columns.GetCount(), 1);
        EXPECT_EQ(columns[0]->Alignment(), caLeft);
        EXPECT_EQ(columns[0]->AllowSort(), csNone);
        EXPECT_EQ(columns[0]->Width(), 12);
    }
    struct Case {
        std::string Bytes;
        bool Conversion; // EConvertError rather than EReadError
    };
    const Case cases[] = {
        {"\x01" + value("A") + value("Left") + value("wide") + value("Both") + "\x09" + std::string(1, '\0'),
         true},
        {good.substr(0, good.size() - 3), false}, // cut short
        {"\x01\x0c\xff\xff\xff\x7f", false},      // a length past the end
        {"\x06\x01x", false},                     // no list
        {"\x01" + value("A") + value("Left") + value("1") + value("Both") + "\x02", false}, // not a boolean
    };
    // A width that is not a number raises EConvertError; every structural fault raises EReadError.
    for (const Case& c : cases) {
        TStringStream stream(c.Bytes);
        TPZColumns columns(nullptr);
        if (c.Conversion)
            EXPECT_THROW(columns.ReadData(stream), EConvertError);
        else
            EXPECT_THROW(columns.ReadData(stream), EReadError);
    }
}

} // namespace
