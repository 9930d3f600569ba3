// The table size picker: the grid's columns and rows under the mouse, the status line, the form
// growing while the drag passes its edge, and the table that the chosen size inserts.
#include "../periphery/DialogTestSupport.h"

#include "richtext/view/control/RteTableSelect.h"

#include "platform/core/DialogResults.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kx {
namespace {

// Paints the grid and returns the picture.
QImage Paint(TRteTableSelect& form) {
    // The image matches the paint box and starts white, so only cells the painter fills take the
    // highlight colour the checks below look for.
    QImage image(form.PaintBox1->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // FormPaint also settles the choice: the first test reads one column and the status text only
    // after this call.
    form.FormPaint(painter);
    return image;
}

TEST(RteTableSelect, AClickInTheFirstCellsUpperLeftShowsOneByOne) {
    TRteTableSelect form;
    // A new picker is 149 by 119 pixels, with borders ticked and OK disabled until a size is
    // chosen.
    EXPECT_EQ(form.size(), QSize(149, 119));
    EXPECT_TRUE(form.ShowBord->isChecked());
    EXPECT_FALSE(form.OKButton->isEnabled());
    const int c = form.CellSize();
    ASSERT_GT(c, 4);
    // A press a quarter cell in from the corner lies in the first cell, yet the columns and rows
    // stay 0 until the grid is painted.
    form.PaintBox1MouseDown(mbLeft, ssLeft, c / 4, c / 4);
    EXPECT_EQ(form.Columns(), 0);
    EXPECT_EQ(form.Rows(), 0);
    EXPECT_TRUE(form.Dragging());
    // Painting turns the pending press into a 1 by 1 choice and writes it as columns, " X", rows.
    const QImage image = Paint(form);
    EXPECT_EQ(form.Status->text(), "1 X1");
    EXPECT_EQ(form.Columns(), 1);
    // One column still leaves OK disabled; the next test enables it only with three columns.
    EXPECT_FALSE(form.OKButton->isEnabled());
    // One highlighted cell.
    const QColor highlight = form.PaintBox1->palette().color(QPalette::Highlight);
    // The centre of the first cell is highlighted, while the centres of the cell to its right and
    // the cell below it are not.
    EXPECT_EQ(image.pixelColor(c / 2, c / 2), highlight);
    EXPECT_NE(image.pixelColor(c + c / 2, c / 2), highlight);
    EXPECT_NE(image.pixelColor(c / 2, c + c / 2), highlight);
    form.PaintBox1MouseUp(mbLeft, 0, 0, 0);
    EXPECT_FALSE(form.Dragging());
}

TEST(RteTableSelect, TheChoiceFollowsTheDragAndTheFormGrowsPastItsEdge) {
    TRteTableSelect form;
    const int c = form.CellSize();
    // A press at (3c, 2c) gives 3 columns and 2 rows at once, with no painting needed.
    form.PaintBox1MouseDown(mbLeft, ssLeft, 3 * c, 2 * c);
    EXPECT_EQ(form.Columns(), 3);
    EXPECT_EQ(form.Rows(), 2);
    EXPECT_TRUE(form.OKButton->isEnabled());
    Paint(form);
    EXPECT_EQ(form.Status->text(), "3 X2");

    // Each move that reaches the grid's right edge widens the form by a cell and two pixels.
    const QSize start = form.size();
    // The paint box widens with the form, so each move one cell past its current right edge is
    // past the edge again; after three moves the width is start + 3 * (c + 2).
    for (int step = 1; step <= 3; ++step) {
        form.PaintBox1MouseMove(ssLeft, form.PaintBox1->width() + c, 2 * c);
        EXPECT_EQ(form.width(), start.width() + step * (c + 2));
        EXPECT_EQ(form.height(), start.height());
    }
    // Past the bottom edge only the height grows, by the same c + 2.
    form.PaintBox1MouseMove(ssLeft, 2 * c, form.PaintBox1->height() + c);
    EXPECT_EQ(form.height(), start.height() + c + 2);

    // Back to one column: OK is disabled again. Without the button held nothing is tracked.
    form.PaintBox1MouseMove(ssLeft, c, c);
    EXPECT_FALSE(form.OKButton->isEnabled());
    form.PaintBox1MouseUp(mbLeft, 0, c, c);
    // A shift state of 0 means no button is held, so the move to (4c, 4c) leaves the one column.
    form.PaintBox1MouseMove(0, 4 * c, 4 * c);
    EXPECT_EQ(form.Columns(), 1);
}

TEST(RteTableSelect, DoubleClickAndButtonsEndTheForm) {
    TRteTableSelect narrow;
    // A press at (c, c) counts as one column, so the double click cancels; at (2c, c) it accepts.
    narrow.PaintBox1MouseDown(mbLeft, ssLeft, narrow.CellSize(), narrow.CellSize());
    narrow.PaintBox1DblClick();
    EXPECT_EQ(narrow.result(), mrCancel);

    TRteTableSelect wide;
    wide.PaintBox1MouseDown(mbLeft, ssLeft, 2 * wide.CellSize(), wide.CellSize());
    wide.PaintBox1DblClick();
    EXPECT_EQ(wide.result(), mrOk);

    TRteTableSelect buttons;
    // SpeedButton2 cancels; after a two-column press, OK accepts.
    buttons.SpeedButton2->click();
    EXPECT_EQ(buttons.result(), mrCancel);
    buttons.PaintBox1MouseDown(mbLeft, ssLeft, 2 * buttons.CellSize(), buttons.CellSize());
    buttons.OKButton->click();
    EXPECT_EQ(buttons.result(), mrOk);
}

TEST(RteTableSelect, TheChosenTableGoesAfterANewParagraphWhenTheLineHoldsText) {
    struct TCase {
        const char* Text;
        bool Borders;
        int Result;
        const char* Pars; // table cells shown as "#"
    } cases[] = {
        // The table follows the new (empty) paragraph; an empty paragraph follows the table.
        {"abc", true, mrOk, "abc||#|#|#|#|#|#|"},
        {"", false, mrOk, "|#|#|#|#|#|#|"},
        {"abc", true, mrCancel, "abc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TRteRichText e;
        test::LoadText(e, c.Text);
        e.SetCPPosition(int(std::string(c.Text).size()));
        // The hook stands in for the modal run: it picks 3 by 2, sets the border box and returns
        // the case's result. It captures the case by reference, so it is cleared right after the
        // call.
        TRteTableSelect::OnShowModal = [&](TRteTableSelect& form) {
            const int cell = form.CellSize();
            form.PaintBox1MouseDown(mbLeft, ssLeft, 3 * cell, 2 * cell);
            form.ShowBord->setChecked(c.Borders);
            return c.Result;
        };
        RteCreateTableForm(nullptr, nullptr, &e);
        TRteTableSelect::OnShowModal = nullptr;
        std::string shown;
        bool borders = false;
        // Each table cell shows as "#", so the six "#" of the OK cases are the 3 by 2 cells.
        for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next) {
            if (p->Props.Has(paprIsTable)) {
                shown += "#";
                borders = borders || p->Border.Kind.Has(BlEnabled);
            } else {
                for (TLine* l = p->FirstLine; l; l = l->Next)
                    shown += std::string(l->Chars.begin(), l->Chars.begin() + l->Len);
            }
            if (p->Next)
                shown += "|";
        }
        EXPECT_EQ(shown, c.Pars);
        // Borders are checked only when the table was inserted.
        if (c.Result == mrOk) {
            EXPECT_EQ(borders, c.Borders);
        }
    }
    // With no editor the call returns without showing the form.
    RteCreateTableForm(nullptr, nullptr, nullptr); // no editor: nothing
}

TEST(RteTableSelect, ThePickerOpensBelowItsAnchorAndStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct TCase {
        QPoint Anchor;
        QPoint Expected;
    } cases[] = {
        {{screen.x() + 10, screen.y() + 20}, {screen.x() + 10, screen.y() + 20 + 15}},
        // At the screen's bottom right the form moves left and up.
        {{screen.right() - 5, screen.bottom() - 5}, {screen.right() + 1 - 149, screen.bottom() + 1 - 119}},
    };
    for (const TCase& c : cases) {
        QWidget anchor;
        anchor.setGeometry(QRect(c.Anchor, QSize(30, 15)));
        TRteRichText e;
        QPoint at;
        // The hook reads the form's position as it would be shown, then cancels.
        TRteTableSelect::OnShowModal = [&](TRteTableSelect& form) {
            at = form.pos();
            return int(mrCancel);
        };
        RteCreateTableForm(nullptr, &anchor, &e);
        TRteTableSelect::OnShowModal = nullptr;
        EXPECT_EQ(at, c.Expected);
    }
}

} // namespace
} // namespace kx
