#include "components/services/PZListView.h"

#include "components/controls/VclUtils.h" // both headers in one unit

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace kx;

namespace {

QRgb Rgb(TColor color) {
    return ToQColor(color).rgb();
}

// Counts how often the view paints.
class CountingPaintView : public TPZListView {
public:
    int Paints = 0;

protected:
    void Paint() override {
        ++Paints;
        TPZListView::Paint();
    }
};

class ListView : public ::testing::Test {
protected:
    void SetUp() override {
        View.resize(420, 200);
        View.Columns().Add("T", caLeft, 100, csBoth, true);
        View.Columns().Add("File", caLeft, 100, csBoth, true);
        View.Columns().Add("Settings", caLeft, 60, csNone, true);
        View.OnClick = [this](QObject*) { ++Clicks; };
        View.OnDblClick = [this](QObject*) { ++DoubleClicks; };
        View.OnHeaderClick = [this](QObject*) { ++HeaderClicks; };
        View.show();
        QApplication::processEvents();
    }

    void AddRows(int n) {
        for (int i = 0; i < n; ++i)
            View.Items().Add(std::string(1, char('a' + (i * 7) % 26)) + "\tfile" + std::to_string(i) + "\tx");
    }

    QImage Grab() { return View.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    int RowY(int index) const {
        return View.HeaderHeight() + (index - View.TopItem()) * View.ItemHeight() + 5;
    }

    void Mouse(QEvent::Type type, int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                         : type == QEvent::MouseMove        ? Held
                                                                            : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(x, y), View.viewport()->mapToGlobal(QPointF(x, y)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            Held = button;
        if (type == QEvent::MouseButtonRelease)
            Held = Qt::NoButton;
        QApplication::sendEvent(View.viewport(), &event);
    }
    void Click(int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        Mouse(QEvent::MouseButtonPress, x, y, modifiers, button);
        Mouse(QEvent::MouseButtonRelease, x, y, modifiers, button);
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&View, &event);
    }
    std::set<int> Selected() const {
        std::set<int> s;
        for (int i = 0; i < View.Items().Count(); ++i)
            if (View.Items().GetSelected(i))
                s.insert(i);
        return s;
    }

    TPZListView View;
    Qt::MouseButtons Held;
    int Clicks = 0, DoubleClicks = 0, HeaderClicks = 0;
};

// ---- painting -----------------------------------------------------------------------------------

TEST_F(ListView, GeometryFollowsFontAndOptions) {
    EXPECT_EQ(View.ItemHeight(), 18); // an 11-pixel font
    EXPECT_EQ(View.HeaderHeight(), 19);
    EXPECT_EQ(View.GetTotalColumnsWidth(), 263);
    View.SetOptions(loShowIndicators);
    EXPECT_EQ(View.HeaderHeight(), 0);
    EXPECT_EQ(View.GetDetailRect().Top, 0);
    View.Font().SetHeight(-20);
    EXPECT_EQ(View.ItemHeight(), 33);
    View.SetItemHeight(0);
    EXPECT_EQ(View.ItemHeight(), 1);
}

TEST_F(ListView, HeaderRaisedPressedAndIndicatorOnlyWhileSorted) {
    AddRows(3);
    QImage image = Grab();
    // Raised: light left and top edges, shadow inside the right and bottom, black bottom line and
    // the black separator after the column.
    EXPECT_EQ(image.pixel(0, 5), Rgb(clBtnHighlight));
    EXPECT_EQ(image.pixel(5, 0), Rgb(clBtnHighlight));
    EXPECT_EQ(image.pixel(99, 5), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(20, 17), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(20, 18), Rgb(clBlack));
    EXPECT_EQ(image.pixel(100, 5), Rgb(clBlack));
    EXPECT_EQ(image.pixel(50, 3), Rgb(clBtnFace));
    // The filler right of the last column is raised too.
    EXPECT_EQ(image.pixel(300, 0), Rgb(clBtnHighlight));

    const auto indicatorPixels = [](const QImage& img, int dx, int dy) {
        int n = 0;
        for (int y = 1 + dy; y < 17 + dy; ++y)
            for (int x = 70 + dx; x < 98 + dx; ++x)
                n += img.pixel(x, y) == Rgb(clBtnShadow);
        return n;
    };
    EXPECT_EQ(indicatorPixels(image, 0, 0), 0);
    View.SetSorted(true);
    ASSERT_TRUE(View.Sorted());
    EXPECT_GT(indicatorPixels(Grab(), 0, 0), 0);
    View.Items().Add("z");
    EXPECT_FALSE(View.Sorted());
    EXPECT_EQ(indicatorPixels(Grab(), 0, 0), 0);

    // Held down: the shadow runs along the left and top, nothing on the right.
    View.SetSorted(true);
    Mouse(QEvent::MouseButtonPress, 40, 5);
    EXPECT_EQ(View.HeaderDownState(), dsDown);
    image = Grab();
    EXPECT_EQ(image.pixel(0, 5), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(5, 0), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(99, 5), Rgb(clBtnFace));
    EXPECT_EQ(image.pixel(20, 18), Rgb(clBlack));
    // The indicator moved one pixel right and down.
    const QImage raised = [&] {
        Mouse(QEvent::MouseMove, 40, 100); // outside: the look follows the pointer
        EXPECT_EQ(View.HeaderDownState(), dsUp);
        return Grab();
    }();
    for (int y = 1; y < 16; ++y)
        for (int x = 70; x < 97; ++x)
            if (raised.pixel(x, y) == Rgb(clBtnShadow)) {
                EXPECT_EQ(image.pixel(x + 1, y + 1), Rgb(clBtnShadow)) << x << "," << y;
            }
    Mouse(QEvent::MouseButtonRelease, 40, 100);
}

TEST_F(ListView, LongCellsAreShortenedWithinTheirColumn) {
    TCanvas& canvas = View.Canvas();
    canvas.Font = View.Font();
    const QString text = QStringLiteral("a very long file name indeed");
    const QString shortened = ShortenText(canvas, text, 60);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("..."))) << shortened.toStdString();
    EXPECT_LE(canvas.TextWidth(shortened), 60);
    EXPECT_TRUE(text.startsWith(shortened.chopped(3)));
    EXPECT_EQ(ShortenText(canvas, QStringLiteral("short"), 200), QStringLiteral("short"));
    EXPECT_EQ(ShortenText(canvas, QStringLiteral("W"), 1), QStringLiteral("W")); // one character stays
    EXPECT_EQ(ShortenText(canvas, QStringLiteral("WWWW"), 0), QStringLiteral("W"));

    View.Items().Add("TIFF\ta very long file name that never fits\t");
    const QImage image = Grab();
    const int y0 = View.HeaderHeight(), y1 = y0 + View.ItemHeight();
    int inColumn = 0, beyond = 0;
    for (int y = y0 + 1; y < y1 - 1; ++y) { // inside the focus rectangle
        for (int x = 101; x < 201; ++x)
            inColumn += image.pixel(x, y) != Rgb(clWindow);
        for (int x = 198; x < 262; ++x)
            beyond += image.pixel(x, y) != Rgb(clWindow);
    }
    EXPECT_GT(inColumn, 0);
    EXPECT_EQ(beyond, 0); // 6 pixels of margin before the next column and nothing in it
}

// A file's name with control characters (a delete, an escape, a C1 control, bytes that are not
// UTF-8: a C1 byte, Latin-1 letters) shows them as the log lines show them: the row looks as one
// holding those escapes.
TEST_F(ListView, ControlCharactersInACellShowAsEscapes) {
    for (const char* row : {"PDF\ta\x7f\x1b\t", "PDF\tb\xC2\x9B\t", "PDF\tc\x90\t", "PDF\td\xE9t\xE9\t"})
        View.Items().Add(row);
    const QImage raw = Grab();
    View.Items().Clear();
    for (const char* row : {"PDF\ta\\x7f\\x1b\t", "PDF\tb\\u009b\t", "PDF\tc\\x90\t", "PDF\td\\xe9t\\xe9\t"})
        View.Items().Add(row);
    EXPECT_TRUE(raw == Grab());
}

TEST_F(ListView, SelectionAndFocusColours) {
    AddRows(3);
    View.SetItemIndex(1);
    View.setFocus();
    ASSERT_EQ(View.window()->focusWidget(), &View);
    const QImage image = Grab();
    const int x = 150;
    EXPECT_EQ(image.pixel(x, RowY(0)), Rgb(clWindow));
    EXPECT_EQ(image.pixel(x, RowY(1)), Rgb(clHighlight));
    EXPECT_EQ(image.pixel(350, RowY(1)), Rgb(clWindow)); // right of the columns
    // The focus rectangle inverts every other pixel of the selected row's outline.
    const int top = View.HeaderHeight() + View.ItemHeight();
    EXPECT_EQ(image.pixel(0, top), Rgb(clHighlight) ^ 0xFFFFFF);
    EXPECT_EQ(image.pixel(1, top), Rgb(clHighlight));
    EXPECT_EQ(image.pixel(2, top), Rgb(clHighlight) ^ 0xFFFFFF);

    // An empty list with the focus shows the rectangle on the first row's strip.
    View.Items().Clear();
    const QImage empty = Grab();
    EXPECT_EQ(empty.pixel(0, View.HeaderHeight()), Rgb(clWindow) ^ 0xFFFFFF);
    EXPECT_EQ(empty.pixel(1, View.HeaderHeight()), Rgb(clWindow));
    EXPECT_EQ(empty.pixel(200, View.HeaderHeight()), Rgb(clWindow) ^ 0xFFFFFF);
}

TEST_F(ListView, OnSetFontColoursARowsBackground) {
    AddRows(3);
    View.OnSetFont = [](TCanvas* canvas, int index, TPZDrawItemState state) {
        if (index == 2 && !(state & diSelected))
            canvas->Brush.SetColor(clYellow);
    };
    const QImage image = Grab();
    EXPECT_EQ(image.pixel(150, RowY(2)), Rgb(clYellow));
    EXPECT_EQ(image.pixel(150, RowY(1)), Rgb(clWindow));
}

TEST_F(ListView, ItemImageShiftsTheSelectionBar) {
    AddRows(2);
    TBitmap picture;
    picture.SetSize(10, 10);
    picture.Canvas().Brush.SetColor(clRed);
    picture.Canvas().FillRect(Rect(0, 0, 10, 10));
    picture.Canvas().Brush.SetColor(clWhite);
    picture.Canvas().FillRect(Rect(0, 9, 10, 10)); // the bottom-left pixel is the transparent colour
    View.SetUserBitmap(picture);
    ASSERT_NE(View.DefaultImageList(), nullptr);
    EXPECT_EQ(View.Parts().GetWidth(0, 0), 16 + View.Parts().GetItem(1)->GetWidth(0, 0));
    View.SetItemIndex(0);
    const QImage image = Grab();
    const int y = View.HeaderHeight();
    EXPECT_EQ(image.pixel(5, y + 5), Rgb(clRed));        // the image, 3 pixels in
    EXPECT_EQ(image.pixel(1, y + 5), Rgb(clWindow));     // its margin is not selected
    EXPECT_EQ(image.pixel(17, y + 2), Rgb(clHighlight)); // the bar starts after the image
}

TEST_F(ListView, PaintingWaitsForTheOutermostEndUpdate) {
    CountingPaintView view;
    view.resize(300, 200);
    view.Columns().Add("A", caLeft, 100, csBoth, true);
    view.show();
    QApplication::processEvents();
    view.Paints = 0;
    view.BeginUpdate();
    view.BeginUpdate();
    view.Items().Add("one");
    view.Columns().GetItem(0)->SetWidth(120);
    QApplication::processEvents();
    view.EndUpdate();
    QApplication::processEvents();
    EXPECT_EQ(view.Paints, 0);
    EXPECT_TRUE(view.Updating());
    view.EndUpdate();
    QApplication::processEvents();
    EXPECT_FALSE(view.Updating());
    EXPECT_GT(view.Paints, 0);
}

TEST_F(ListView, AutoSizeColumnTakesTheWidestCellOrCaption) {
    View.Items().Add("x\tshort");
    View.Items().Add("x\ta much longer file name");
    TCanvas& canvas = View.Canvas();
    canvas.Font = View.Font();
    View.AutoSizeColumn(1, false);
    EXPECT_EQ(View.Columns().GetItem(1)->Width(),
              canvas.TextWidth(QStringLiteral("a much longer file name")) + 12);
    View.Items().Clear();
    View.AutoSizeColumn(1, false);
    EXPECT_EQ(View.Columns().GetItem(1)->Width(), 16); // 12, raised to the minimum
    View.AutoSizeColumn(2, true);
    TEXTMETRIC tm;
    canvas.GetTextMetrics(tm);
    int k = tm.tmAscent - tm.tmDescent + 18;
    if (k % 2 == 0)
        ++k;
    EXPECT_EQ(View.Columns().GetItem(2)->Width(), canvas.TextWidth(QStringLiteral("Settings")) + k);
    View.AutoSizeColumn(7, true); // ignored
}

// ---- selection and mouse ------------------------------------------------------------------------

TEST_F(ListView, ClickShiftAndCtrlRanges) {
    View.SetOptions(View.Options() | loMultiSelect);
    AddRows(9);
    Click(150, RowY(2));
    EXPECT_EQ(Selected(), std::set<int>({2}));
    EXPECT_EQ(Clicks, 1);
    Click(150, RowY(5), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::set<int>({2, 3, 4, 5}));
    EXPECT_EQ(View.ItemIndex(), 5);
    EXPECT_EQ(View.AnchorIndex(), 2);
    Click(150, RowY(0), Qt::ShiftModifier); // the anchor stays: the range flips over it
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2}));
    Click(150, RowY(7), Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2, 7}));
    EXPECT_EQ(View.AnchorIndex(), 7);
    Click(150, RowY(7), Qt::ControlModifier); // toggles off
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2}));
    Click(150, RowY(4), Qt::ShiftModifier | Qt::ControlModifier); // no kind: nothing
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2}));
    EXPECT_EQ(Clicks, 6);
    // A right click changes nothing and is no click.
    Click(150, RowY(8), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2}));
    EXPECT_EQ(Clicks, 6);
    // Below the last row: nothing.
    Click(150, 190);
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2}));
}

TEST_F(ListView, WithoutMultiSelectOnlyPlainClicksSelect) {
    AddRows(6);
    Click(150, RowY(1));
    Click(150, RowY(4), Qt::ShiftModifier);
    Click(150, RowY(3), Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::set<int>({1}));
    EXPECT_EQ(View.ItemIndex(), 1);
    EXPECT_EQ(Clicks, 3);
}

TEST_F(ListView, MultiSelectionCollapsesOnReleaseWithoutDrag) {
    View.SetOptions(View.Options() | loMultiSelect);
    View.SetDragMode(dmAutomatic);
    AddRows(6);
    Click(150, RowY(1));
    Click(150, RowY(4), Qt::ShiftModifier);
    ASSERT_EQ(Selected(), std::set<int>({1, 2, 3, 4}));

    Mouse(QEvent::MouseButtonPress, 150, RowY(3));
    EXPECT_EQ(Selected(), std::set<int>({1, 2, 3, 4})); // kept while the button is down
    EXPECT_EQ(View.ItemIndex(), 3);
    Mouse(QEvent::MouseButtonRelease, 150, RowY(3));
    EXPECT_EQ(Selected(), std::set<int>({3}));

    // A drag that reached a target keeps the whole selection.
    Click(150, RowY(5), Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonPress, 150, RowY(4));
    View.DragOver();
    Mouse(QEvent::MouseButtonRelease, 150, RowY(4));
    EXPECT_EQ(Selected(), std::set<int>({3, 4, 5}));

    // Without automatic dragging the press itself collapses the selection, whatever an earlier drag saw.
    View.SetDragMode(dmManual);
    Mouse(QEvent::MouseButtonPress, 150, RowY(5));
    EXPECT_EQ(Selected(), std::set<int>({5}));
    Mouse(QEvent::MouseButtonRelease, 150, RowY(5));
}

TEST_F(ListView, DoubleClickFiresAndKeepsTheSelection) {
    AddRows(5);
    Click(150, RowY(1));
    Mouse(QEvent::MouseButtonPress, 150, RowY(3));
    Mouse(QEvent::MouseButtonRelease, 150, RowY(3));
    ASSERT_EQ(Selected(), std::set<int>({3}));
    const int clicks = Clicks;
    Mouse(QEvent::MouseButtonDblClick, 150, RowY(3));
    Mouse(QEvent::MouseButtonRelease, 150, RowY(3));
    EXPECT_EQ(DoubleClicks, 1);
    EXPECT_EQ(Clicks, clicks);
    EXPECT_EQ(Selected(), std::set<int>({3}));
}

// ---- header -------------------------------------------------------------------------------------

TEST_F(ListView, HeaderClicksSortAndToggleTheDirection) {
    View.Items().Add("c\t2");
    View.Items().Add("a\t3");
    View.Items().Add("b\t1");
    Click(150, 5); // "File"
    EXPECT_TRUE(View.Sorted());
    EXPECT_EQ(View.SortedColumn(), 1);
    EXPECT_EQ(View.SortedDirection(), sdAscending);
    EXPECT_EQ(View.Items().Text(), "b\t1\nc\t2\na\t3\n");
    EXPECT_EQ(HeaderClicks, 1);
    Click(150, 5);
    EXPECT_EQ(View.SortedDirection(), sdDescending);
    EXPECT_EQ(View.Items().Text(), "a\t3\nc\t2\nb\t1\n");
    Click(40, 5); // another column: sorted in the current direction
    EXPECT_EQ(View.SortedColumn(), 0);
    EXPECT_EQ(View.SortedDirection(), sdDescending);
    EXPECT_EQ(View.Items().Text(), "c\t2\nb\t1\na\t3\n");

    // A column that does not sort is neither pressed nor clicked.
    Mouse(QEvent::MouseButtonPress, 230, 5);
    EXPECT_EQ(View.PressedColumn(), -1);
    EXPECT_EQ(View.HeaderDownState(), dsUp);
    Mouse(QEvent::MouseButtonRelease, 230, 5);
    EXPECT_EQ(View.SortedColumn(), 0);
    EXPECT_EQ(HeaderClicks, 3);

    // Released outside the pressed column: no sort, but the header click still fires.
    Mouse(QEvent::MouseButtonPress, 150, 5);
    Mouse(QEvent::MouseButtonRelease, 40, 5);
    EXPECT_EQ(View.SortedColumn(), 0);
    EXPECT_EQ(HeaderClicks, 4);
}

TEST_F(ListView, ColumnEdgesResizeByDragAndAutoSizeByDoubleClick) {
    View.Items().Add("x\tshort");
    // Dragging the edge of "T" (at x = 100) by 50 pixels.
    Mouse(QEvent::MouseMove, 99, 5);
    EXPECT_EQ(View.viewport()->cursor().shape(), Qt::SplitHCursor);
    Mouse(QEvent::MouseButtonPress, 99, 5);
    Mouse(QEvent::MouseMove, 149, 5);
    EXPECT_TRUE(View.SizingLineVisible());
    EXPECT_EQ(View.SizingLineX(), 150);
    const QImage line = Grab();
    EXPECT_EQ(line.pixel(150, 100), Rgb(clWindow) ^ 0xFFFFFF); // the inverted line across the rows
    Mouse(QEvent::MouseButtonRelease, 149, 5);
    EXPECT_EQ(View.Columns().GetItem(0)->Width(), 150);
    EXPECT_FALSE(View.SizingLineVisible());
    EXPECT_EQ(HeaderClicks, 0);
    EXPECT_FALSE(View.Sorted());

    // Dragged far to the left: never narrower than 16 pixels.
    Mouse(QEvent::MouseMove, 150, 5);
    Mouse(QEvent::MouseButtonPress, 150, 5);
    Mouse(QEvent::MouseMove, -80, 5);
    EXPECT_EQ(View.SizingLineX(), 16);
    Mouse(QEvent::MouseButtonRelease, -80, 5);
    EXPECT_EQ(View.Columns().GetItem(0)->Width(), 16);

    // A double click on the edge of "File" (at x = 16 + 1 + 100) sizes it to its contents.
    const int edge = 117;
    Mouse(QEvent::MouseMove, edge, 5);
    Mouse(QEvent::MouseButtonPress, edge, 5);
    Mouse(QEvent::MouseButtonRelease, edge, 5);
    EXPECT_EQ(View.Columns().GetItem(1)->Width(), 100);
    Mouse(QEvent::MouseButtonDblClick, edge, 5);
    Mouse(QEvent::MouseButtonRelease, edge, 5);
    TCanvas& canvas = View.Canvas();
    canvas.Font = View.Font();
    TEXTMETRIC tm;
    canvas.GetTextMetrics(tm);
    int k = tm.tmAscent - tm.tmDescent + 18;
    if (k % 2 == 0)
        ++k;
    const int expected = std::max(canvas.TextWidth(QStringLiteral("short")) + 12,
                                  std::max(12, canvas.TextWidth(QStringLiteral("File")) + k));
    EXPECT_EQ(View.Columns().GetItem(1)->Width(), expected);

    // A column that may not be resized gives no edge.
    View.Columns().GetItem(0)->SetAllowResize(false);
    Mouse(QEvent::MouseMove, 16, 5);
    EXPECT_NE(View.viewport()->cursor().shape(), Qt::SplitHCursor);
}

// ---- keyboard -----------------------------------------------------------------------------------

TEST_F(ListView, KeyboardMovesFocusAndSelection) {
    Key(Qt::Key_Home); // empty list: nothing, no click
    EXPECT_EQ(Clicks, 0);
    EXPECT_EQ(View.ItemIndex(), -1);

    View.SetOptions(View.Options() | loMultiSelect);
    AddRows(30);
    Key(Qt::Key_Down);
    EXPECT_EQ(View.ItemIndex(), 0);
    EXPECT_EQ(Selected(), std::set<int>({0}));
    EXPECT_EQ(Clicks, 1);
    Key(Qt::Key_Up); // already at the top: no change, no click
    EXPECT_EQ(Clicks, 1);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2}));
    EXPECT_EQ(View.AnchorIndex(), 0);
    Key(Qt::Key_Down, Qt::ControlModifier); // focus moves, selection stays
    EXPECT_EQ(View.ItemIndex(), 3);
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2}));
    Key(Qt::Key_Space, Qt::ControlModifier); // toggles the focused row
    EXPECT_EQ(Selected(), std::set<int>({0, 1, 2, 3}));
    Key(Qt::Key_End);
    EXPECT_EQ(View.ItemIndex(), 29);
    EXPECT_EQ(Selected(), std::set<int>({29}));
    const int shown = View.GetItemsShown();
    EXPECT_EQ(View.TopItem(), 30 - shown); // the focused row on the last whole row
    Key(Qt::Key_PageUp);
    EXPECT_EQ(View.ItemIndex(), 29 - shown);
    Key(Qt::Key_Home);
    EXPECT_EQ(View.ItemIndex(), 0);
    EXPECT_EQ(View.TopItem(), 0);

    // Left and right scroll by 8 pixels.
    View.resize(150, 200);
    Key(Qt::Key_Right);
    EXPECT_EQ(View.HorzPos(), 8);
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    EXPECT_EQ(View.HorzPos(), 0);
}

// ---- scrolling ----------------------------------------------------------------------------------

TEST_F(ListView, ScrollBarsRunOnTheFixedRange) {
    AddRows(100);
    const int shown = View.GetItemsShown();
    ASSERT_GT(shown, 2);
    QScrollBar* bar = View.verticalScrollBar();
    EXPECT_EQ(View.VertPage(), int(std::lround(double(shown) / 100 * 32767)));
    EXPECT_EQ(bar->maximum(), 32767 - View.VertPage());
    EXPECT_EQ(bar->value(), 0);

    View.VertScroll(TPZCustomListView::sbLineDown);
    EXPECT_EQ(View.TopItem(), 1);
    View.VertScroll(TPZCustomListView::sbPageDown);
    EXPECT_EQ(View.TopItem(), 1 + shown);
    View.VertScroll(TPZCustomListView::sbBottom);
    EXPECT_EQ(View.TopItem(), 100 - shown);
    EXPECT_EQ(bar->value(), 32767 - View.VertPage()); // the thumb ends at 32767 minus the page
    View.VertScroll(TPZCustomListView::sbThumbPosition, 0);
    EXPECT_EQ(View.TopItem(), 0);
    const int middle = (32767 - View.VertPage()) / 3;
    const int track = int(std::nearbyint(double(100 - shown) * middle / (32767 - View.VertPage())));
    View.VertScroll(TPZCustomListView::sbThumbTrack, middle);
    EXPECT_EQ(View.TopItem(), track);
    View.SetOptions(View.Options() & ~loThumbTracking);
    View.VertScroll(TPZCustomListView::sbThumbTrack, 0); // ignored without thumb tracking
    EXPECT_EQ(View.TopItem(), track);

    // The bar's own arrows and page areas go through the same requests.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(View.TopItem(), track - 1);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(View.TopItem(), 0);
    EXPECT_EQ(bar->value(), 0);

    // Selecting a row below keeps it visible.
    View.SetItemIndex(50);
    EXPECT_EQ(View.TopItem(), 50 - shown + 1);
    // Rows painted after scrolling show the rows from TopItem on.
    EXPECT_EQ(View.ItemAtPos({150, View.HeaderHeight()}), 50 - shown + 1);

    // A list that fits has no range.
    View.Items().Clear();
    AddRows(2);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(View.TopItem(), 0);
}

TEST_F(ListView, HorizontalScrollingInPixels) {
    View.resize(200, 200);
    AddRows(3);
    const int width = View.GetClientRect().Width();
    const int total = View.GetTotalColumnsWidth();
    ASSERT_LT(width, total);
    QScrollBar* bar = View.horizontalScrollBar();
    EXPECT_EQ(View.HorzPage(), int(std::lround(double(width) / total * 32767)));
    View.HorzScroll(TPZCustomListView::sbBottom);
    EXPECT_EQ(View.HorzPos(), total - width);
    EXPECT_EQ(bar->value(), 32767 - View.HorzPage());
    View.HorzScroll(TPZCustomListView::sbLineUp);
    EXPECT_EQ(View.HorzPos(), total - width - 8);
    // Header cells move with the rows.
    TRect cell;
    int column = -1;
    View.GetColumnUnderMouse(150 - View.HorzPos(), 5, cell, column);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(cell.Left, 101 - View.HorzPos());
    View.HorzScroll(TPZCustomListView::sbTop);
    EXPECT_EQ(View.HorzPos(), 0);
}

TEST_F(ListView, UpdatesDeferScrollRanges) {
    View.BeginUpdate();
    AddRows(100);
    EXPECT_EQ(View.verticalScrollBar()->maximum(), 0);
    View.EndUpdate();
    EXPECT_EQ(View.verticalScrollBar()->maximum(), 32767 - View.VertPage());
}

} // namespace
