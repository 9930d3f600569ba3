/*
 * Tests the list boxes' horizontal extent, column and tab widths, rebuilding on sort, index errors
 * and item geometry. The extent is expected to be the advance of the widest item plus one "x". It
 * must follow adds, deletes and clearing, be 0 with columns, and come from the item width event
 * for owner-drawn items. The plain text list box is checked against the same extent rule.
 */
#include "components/controls/KxListBox.h"

#include "platform/core/Exception.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace kx;

TEST(KxListBox, ExtentFollowsTheWidestItem) {
    TKxCustomListBox box;
    const QFontMetrics fm(box.font());
    EXPECT_EQ(box.HorizontalExtent(), 0);
    const std::string longItem(80, 'W');
    box.Items().Add("short");
    box.Items().Add(longItem);
    box.Items().Add("medium text");
    // The extent is the width of the widest item plus the advance of "x".
    EXPECT_EQ(box.HorizontalExtent(), fm.horizontalAdvance(QString::fromStdString(longItem) + "x"));
    EXPECT_GT(box.HorizontalExtent(), box.width()); // a horizontal scroll range appears
    box.ScrollHorizontally(40);
    EXPECT_EQ(box.HorizontalPosition(), 40);
    // Deleting the widest item scrolls fully left and measures the rest again.
    box.Items().Delete(1);
    // Deleting the widest item scrolls back from 40 to 0, and the rest is measured again, so
    // "medium text" becomes the widest.
    EXPECT_EQ(box.HorizontalPosition(), 0);
    EXPECT_EQ(box.HorizontalExtent(), fm.horizontalAdvance("medium textx"));
    // A narrower item leaves the extent alone; clearing resets it.
    box.Items().Delete(0);
    EXPECT_EQ(box.HorizontalExtent(), fm.horizontalAdvance("medium textx"));
    box.Clear();
    EXPECT_EQ(box.HorizontalExtent(), 0);

    // With columns there is no extent; the item width event answers for owner-drawn items.
    box.Items().Add(longItem);
    box.SetColumns(2);
    // Setting columns turns the extent off.
    EXPECT_EQ(box.HorizontalExtent(), 0);
    box.SetColumns(0);
    box.SetStyle(lbOwnerDrawFixed);
    box.SetOnDrawItem([](QWidget*, int, const TRect&, TOwnerDrawState) {});
    box.SetOnGetItemWidth([](QWidget*, int, int& w) { w = 333; });
    // For owner-drawn items the width comes from OnGetItemWidth, so the handler's 333 becomes the
    // extent.
    EXPECT_EQ(box.HorizontalExtent(), 333);

    // The plain list box keeps the same rule.
    TTextListBox text;
    text.addItem("a");
    text.addItem(QString::fromStdString(longItem));
    EXPECT_EQ(text.HorizontalExtent(),
              text.fontMetrics().horizontalAdvance(QString::fromStdString(longItem) + "x"));
    // takeItem hands the item back to the caller, which deletes it; the extent then shrinks to "a"
    // plus "x".
    delete text.takeItem(1);
    EXPECT_EQ(text.HorizontalExtent(), text.fontMetrics().horizontalAdvance("ax"));
}

TEST(KxListBox, ColumnsAndTabWidths) {
    TKxCustomListBox box;
    box.resize(200, 100);
    struct Case {
        int columns, width;
    } cases[] = {{2, 99}, {3, 66}, {1, 198}, {0, 0}};
    for (const Case& k : cases) {
        box.SetColumns(k.columns);
        // The expected widths are 198 divided by the column count: 2 gives 99 and 3 gives 66, and
        // 0 columns gives 0.
        EXPECT_EQ(box.ColumnWidth(), k.width) << k.columns;
    }
    // A negative tab width is clamped to 0.
    box.SetTabWidth(-4);
    EXPECT_EQ(box.TabWidth(), 0);
    // A tab stop of tab width / 4 average digit widths.
    box.SetTabWidth(8);
    box.Items().Add("a\tb");
    const QFontMetrics fm(box.font());
    // The stop is tab width / 4 average digit widths, rounded: with an advance of 7 for "0", 7 * 8
    // * 0.25 = 14.
    const int stop = static_cast<int>(std::lround(fm.horizontalAdvance('0') * 8 * 0.25));
    EXPECT_EQ(box.HorizontalExtent(), stop + fm.horizontalAdvance("bx"));
}

TEST(KxListBox, RecreationKeepsItemsTopIndexAndSelection) {
    TKxCustomListBox box;
    int dummy[3];
    for (const char* s : {"delta", "alpha", "charlie", "bravo"})
        box.Items().Add(s);
    box.Items().PutObject(1, &dummy[1]);
    box.SetItemIndex(2);
    box.SetTopIndex(1);
    // Sorting rebuilds the list; the objects move with their strings, and the item and top indexes
    // are restored.
    box.SetSorted(true);
    ASSERT_EQ(box.Items().Count(), 4);
    EXPECT_EQ(box.Items()[0], "alpha");
    EXPECT_EQ(box.Items()[3], "delta");
    EXPECT_EQ(box.Items().Objects(0), &dummy[1]);
    EXPECT_EQ(box.ItemIndex(), 2);
    EXPECT_EQ(box.TopIndex(), 1);
    // New items take their sorted places.
    box.Items().Add("Beta");
    // "Beta" comes before "bravo", so the sort ignores case; a case-sensitive order would put it
    // at index 0.
    EXPECT_EQ(box.Items()[1], "Beta");
}

TEST(KxListBox, IndexErrorsAndGeometry) {
    TKxCustomListBox box;
    EXPECT_THROW(box.Items()[0], EStringListError);
    box.Items().Add("one");
    box.Items().Add("two");
    try {
        box.Items().Delete(5);
        FAIL();
    } catch (const EStringListError& e) {
        // The message includes the bad index.
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    EXPECT_THROW(box.Selected(-1), EStringListError);
    const int h = box.ItemHeight();
    EXPECT_EQ(box.ItemRect(1).Top, h);
    // One past the last item still gives a rectangle below it; indexes beyond that give an empty
    // one.
    EXPECT_EQ(box.ItemRect(2).Top, 2 * h); // one past the last: below it
    EXPECT_TRUE(box.ItemRect(3).IsEmpty());
    EXPECT_EQ(box.ItemAtPos(QPoint(5, h + 1), true), 1);
    // With the second argument true, a point below the items gives -1; with false it gives the
    // item count, 2; a negative x gives -1 either way.
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 3 * h), true), -1);
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 3 * h), false), 2);
    EXPECT_EQ(box.ItemAtPos(QPoint(-1, 1), false), -1);
    box.SetMultiSelect(true);
    box.SetSelected(0, true);
    box.SetSelected(1, true);
    EXPECT_EQ(box.SelCount(), 2);
    box.SetItemHeight(-3);
    // A negative item height is ignored, and the previous height stays.
    EXPECT_EQ(box.ItemHeight(), h);
}
