/*
 * Lets the user pick a table's column and row counts by dragging over a grid in a small pop-up
 * dialog; RteCreateTableForm then inserts that table into an editor. The private grid widget
 * passes its paint and mouse events straight to the form's handlers. TrackMouse turns a grid point
 * into counts, grows the dialog when the choice reaches the grid's edge, and repaints. FormPaint
 * fills the chosen block and draws the cell lines. The buttons and a double click end the modal
 * run with mrOk or mrCancel, and ShowModal lets the static OnShowModal answer instead.
 * RteCreateTableForm reads Columns, Rows and ShowBord only after mrOk.
 */
#include "richtext/view/control/RteTableSelect.h"

#include "richtext/view/control/RteCustomRichText.h"

#include "platform/core/Application.h"
#include "platform/core/DialogResults.h"
#include "platform/core/QtInput.h"

#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

namespace kx {

// When this callback is set, ShowModal returns its result and never runs exec, so a caller can
// drive the form without a person.
std::function<int(TRteTableSelect& form)> TRteTableSelect::OnShowModal;

namespace {

// These are the client size, the button panel's width, the status line's height and the side of
// each square button, in pixels. The constructor and LayoutParts split the client area by them.
constexpr int ClientWidth = 149;
constexpr int ClientHeight = 119;
constexpr int Panel1Width = 31;
constexpr int StatusHeight = 21;
constexpr int ButtonSize = 25;

// The grid: its painting and mouse input go to the form's handlers.
class TTableGrid : public QWidget {
public:
    // With mouse tracking off, Qt sends move events only while a button is held.
    // PaintBox1MouseMove also ignores them unless FDragging is set.
    TTableGrid(TRteTableSelect& form, QWidget* parent) : QWidget(parent), FForm(form) {
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FForm.FormPaint(painter);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Positions are in the grid's own coordinates, rounded to whole pixels, which is what
        // TrackMouse divides by the cell size.
        const QPoint p = e->position().toPoint();
        FForm.PaintBox1MouseDown(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()),
                                 p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        FForm.PaintBox1MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        FForm.PaintBox1MouseUp(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(),
                               p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { FForm.PaintBox1DblClick(); }

private:
    TRteTableSelect& FForm;
};

// Makes a square tool button of fixed size with a text glyph and a tooltip; the caller places it.
QToolButton* SpeedButton(QWidget* parent, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setFixedSize(ButtonSize, ButtonSize);
    return b;
}

} // namespace

TRteTableSelect::TRteTableSelect(QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setWindowTitle("New table");
    setFont(QFont("MS Sans Serif", 8));
    Panel1 = new QFrame(this);
    ShowBord = SpeedButton(Panel1, "#", "Borders");
    ShowBord->setCheckable(true);
    // Borders start switched on; the checked state is read only after OK.
    ShowBord->setChecked(true);
    SpeedButton2 = SpeedButton(Panel1, QString(QChar(0x2715)), "Cancel");
    OKButton = SpeedButton(Panel1, QString(QChar(0x2713)), "OK");
    // OK stays disabled until TrackMouse sees more than one column.
    OKButton->setEnabled(false);
    // The buttons are stacked with a 2-pixel gap: with ButtonSize 25 their tops are at 3, 30 and
    // 57.
    ShowBord->move(3, 3);
    SpeedButton2->move(3, 3 + ButtonSize + 2);
    OKButton->move(3, 3 + 2 * (ButtonSize + 2));
    Panel2 = new QFrame(this);
    PaintBox1 = new TTableGrid(*this, Panel2);
    Status = new QLabel(this);
    Status->setFrameShape(QFrame::Panel);
    Status->setFrameShadow(QFrame::Sunken);
    // The cancel button SpeedButton2 calls SpeedButton1Click, and OK calls SpeedButton2Click; the
    // results follow the buttons, not the names.
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(OKButton, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    // A hidden widget gets its resize event only when shown, so LayoutParts places the parts here
    // at once.
    resize(ClientWidth, ClientHeight);
    LayoutParts();
    FormCreate();
}

void TRteTableSelect::FormCreate() {
    for (QToolButton* b : {ShowBord, SpeedButton2, OKButton})
        b->setAutoRaise(true);
}

// The cell side is the line height of the grid's font. It is kept at least 1, so the divisions in
// TrackMouse and the loop steps in FormPaint never use zero.
int TRteTableSelect::CellSize() const {
    return std::max(QFontMetrics(PaintBox1->font()).height(), 1);
}

void TRteTableSelect::LayoutParts() {
    const int w = width(), h = height();
    // Status takes the bottom strip, Panel1 the left strip above it, and Panel2 the rest. With the
    // 149 by 119 client area, Panel2 is 118 by 98. Sizes that would be negative become 0.
    Status->setGeometry(0, h - StatusHeight, w, StatusHeight);
    Panel1->setGeometry(0, 0, Panel1Width, h - StatusHeight);
    Panel2->setGeometry(Panel1Width, 0, std::max(w - Panel1Width, 0), std::max(h - StatusHeight, 0));
    PaintBox1->setGeometry(0, 0, Panel2->width(), Panel2->height());
}

void TRteTableSelect::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutParts();
}

void TRteTableSelect::FormPaint(QPainter& painter) {
    // Counts of 0, the start state or a point in the top-left half cell, are raised to 1 in the
    // fields themselves, so Columns and Rows read at least 1 after a paint.
    FColumns = std::max(FColumns, 1);
    FRows = std::max(FRows, 1);
    // For example, 3 columns and 4 rows show "3 X4".
    Status->setText(QString::number(FColumns) + " X" + QString::number(FRows));
    const int c = CellSize();
    const QPalette& palette = PaintBox1->palette();
    // The chosen block, columns by rows cells from the top-left corner, is filled before the lines
    // are drawn over it.
    painter.fillRect(QRect(0, 0, c * FColumns, c * FRows), palette.color(QPalette::Highlight));
    painter.setPen(palette.color(QPalette::Dark));
    const int w = PaintBox1->width(), h = PaintBox1->height();
    // Lines go every c pixels across the whole grid, so the unchosen cells stay visible too.
    for (int x = 0; x < w; x += c)
        painter.drawLine(x, 0, x, h);
    for (int y = 0; y < h; y += c)
        painter.drawLine(0, y, w, y);
}

void TRteTableSelect::TrackMouse(int x, int y) {
    const int c = CellSize();
    // Adding half a cell rounds to the nearest cell boundary. With c = 16, x = 40 gives (40 + 8) /
    // 16 = 3 columns, and x = 39 gives 2.
    const int columns = (x + c / 2) / c;
    const int rows = (y + c / 2) / c;
    // An unchanged choice skips the growth check and the repaint.
    if (columns == FColumns && rows == FRows)
        return;
    FColumns = columns;
    FRows = rows;
    int grow = 0, growDown = 0;
    // When the block reaches the grid's right or bottom edge, the dialog grows by one cell plus 2
    // pixels that way so the drag can go on. LayoutParts then enlarges the grid.
    if (c * FColumns >= PaintBox1->width())
        grow = c + 2;
    if (c * FRows >= PaintBox1->height())
        growDown = c + 2;
    if (grow || growDown) {
        resize(width() + grow, height() + growDown);
        LayoutParts();
    }
    PaintBox1->update();
    // This is the same two-column rule that the double click uses.
    OKButton->setEnabled(FColumns > 1);
}

void TRteTableSelect::PaintBox1MouseDown(TMouseButton /*button*/, TShiftState /*shift*/, int x, int y) {
    TrackMouse(x, y);
    // Moves are followed only between this press and the release.
    FDragging = true;
}

void TRteTableSelect::PaintBox1MouseMove(TShiftState /*shift*/, int x, int y) {
    if (FDragging)
        TrackMouse(x, y);
}

void TRteTableSelect::PaintBox1MouseUp(TMouseButton /*button*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {
    FDragging = false;
}

void TRteTableSelect::PaintBox1DblClick() {
    if (FColumns >= 2)
        SpeedButton2Click();
    else
        SpeedButton1Click();
}

void TRteTableSelect::SpeedButton1Click() {
    done(mrCancel);
}

void TRteTableSelect::SpeedButton2Click() {
    done(mrOk);
}

// The callback takes precedence; when Headless() is true the result is mrCancel and nothing is
// shown.
int TRteTableSelect::ShowModal() {
    if (OnShowModal)
        return OnShowModal(*this);
    if (Headless())
        return mrCancel;
    return exec();
}

void RteCreateTableForm(QWidget* parent, QWidget* anchor, TRteCustomRichText* editor) {
    // A nil editor returns before any form is made.
    if (!editor)
        return;
    TRteTableSelect form(parent);
    // The form's top-left goes to the anchor's bottom-left corner in global coordinates, or to the
    // mouse without an anchor.
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    // Uses the screen under the point, else the primary screen; with neither, the point is used as
    // it is.
    if (const QScreen* screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at)
                                                              : QGuiApplication::primaryScreen()) {
        // Left or up, so that the whole form stays on the screen.
        const QRect room = screen->availableGeometry();
        // The clamp keeps the right edge inside the available area and the left edge not left of
        // it. With an area from x 0 to 1920 and a form 149 wide, x = 1850 becomes 1771.
        at.setX(std::max(std::min(at.x(), room.x() + room.width() - form.width()), room.x()));
        at.setY(std::max(std::min(at.y(), room.y() + room.height() - form.height()), room.y()));
    }
    form.move(at);
    // Any other result, the headless cancel included, leaves the editor untouched.
    if (form.ShowModal() != mrOk)
        return;
    TRteRTFTextInput& m = *editor->Memo();
    if (m.CPLine && m.CPLine->Len > 0)
        editor->InputText(U"\r");
    // The destructor of end pairs BeginUpdate with EndUpdate, so EndUpdate runs even when
    // InputText or AddTable throws.
    editor->BeginUpdate();
    struct TEnd {
        TRteCustomRichText& E;
        ~TEnd() { E.EndUpdate(); }
    } end{*editor};
    // A break followed by CPMoveBack leaves the cursor before the new paragraph end, and the table
    // is added there.
    editor->InputText(U"\r");
    editor->CPMoveBack();
    editor->AddTable(form.Columns(), form.Rows(), form.ShowBord->isChecked());
}

} // namespace kx
