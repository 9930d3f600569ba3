// The table size picker: a small borderless pop-up in which the person drags out the columns and
// rows of a new table on a grid of square cells (one cell is as high as an "A" of the form's
// font), with a button that switches the table's borders, a cancel and an OK button, and a status
// line such as "3 X4". The grid grows while the drag passes its edge. RteCreateTableForm shows it
// beside a toolbar button and inserts the chosen table into a rich-text control.
//
// The form's parts and handlers keep their names, so that a program (or a test) can run it without
// a person: TRteTableSelect::OnShowModal answers in place of the modal run.
#pragma once

#include "platform/core/InputTypes.h"

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPainter;
class QToolButton;

namespace kx {

class TRteCustomRichText;

class TRteTableSelect : public QDialog {
    Q_OBJECT
public:
    explicit TRteTableSelect(QWidget* parent = nullptr);

    // ---- the stored form ----
    QFrame* Panel1 = nullptr;            // left, 31 wide: the three buttons
    QToolButton* ShowBord = nullptr;     // down: the table gets borders
    QToolButton* SpeedButton2 = nullptr; // cancel
    QToolButton* OKButton = nullptr;     // enabled once more than one column is chosen
    QFrame* Panel2 = nullptr;            // the rest, filled by the grid
    QWidget* PaintBox1 = nullptr;
    QLabel* Status = nullptr; // bottom, 21 high: "columns X rows"

    // ---- the choice ----
    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    bool Dragging() const { return FDragging; }
    // Width and height of a grid cell: the text height of "A" on the grid.
    int CellSize() const;

    // ---- handlers ----
    void FormCreate();
    // Paints the grid (the grid's paint handler too); columns and rows below 1 become 1.
    void FormPaint(QPainter& painter);
    void PaintBox1MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void PaintBox1MouseMove(TShiftState shift, int x, int y);
    void PaintBox1MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // OK with two columns or more, else cancel.
    void PaintBox1DblClick();
    // The cancel button (modal result 2) and the OK button (modal result 1).
    void SpeedButton1Click();
    void SpeedButton2Click();

    // Runs the form modally: OnShowModal when set, else exec when a person can answer, else
    // cancel. The modal result.
    int ShowModal();
    static std::function<int(TRteTableSelect& form)> OnShowModal;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Columns and rows under a grid point; the form grows when they reach the grid's edge.
    void TrackMouse(int x, int y);
    // Places the panels in the client area.
    void LayoutParts();

    int FColumns = 0;
    int FRows = 0;
    bool FDragging = false;
};

// The picker below the anchor (or at the mouse without one), kept on the screen; on OK the chosen
// table goes into the editor at the cursor, after a paragraph break when the cursor line holds
// text. Nothing without an editor.
void RteCreateTableForm(QWidget* parent, QWidget* anchor, TRteCustomRichText* editor);

} // namespace kx
