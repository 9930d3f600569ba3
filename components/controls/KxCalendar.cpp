/*
 * FDate, with its time cut off, holds the shown date. ChangeDate routes every date change through
 * UpdateCalendar, which rebuilds the grid, and then fires OnChange. UpdateCalendar computes
 * FMonthOffset, the shift between a cell's position and its day number, and moves the current cell
 * to the day while FUpdating is set, so SelectCell only moves the cursor. Clicks reach SelectCell
 * and keys reach SetCalendarDate. Painting fills the control with the shadow colour and draws 49
 * cells whose gaps form the grid lines.
 */
#include "components/controls/KxCalendar.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

namespace kx {

TKxCalendar::TKxCalendar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    resize(200, 140);
    FDate = CutTime(Date());
    // Places the current cell on today before the first paint.
    UpdateCalendar();
}

void TKxCalendar::ChangeDate(TDateTime value) {
    value = CutTime(value);
    // An equal date returns early, so setting the same date again fires no OnChange.
    if (value == FDate)
        return;
    FDate = value;
    UpdateCalendar();
    Change();
}

void TKxCalendar::Change() {
    if (OnChange)
        OnChange(this);
}

void TKxCalendar::SetCalendarDate(TDateTime value) {
    if (!ValidDate(value))
        return;
    ChangeDate(value);
}

void TKxCalendar::SetDay(int value) {
    if (value < 1 || value > DaysPerMonth(Year(), Month()))
        return;
    FUseCurrentDate = false;
    ChangeDate(EncodeDate(Year(), Month(), value));
}

void TKxCalendar::SetMonth(int value) {
    if (value < 1 || value > 12)
        return;
    FUseCurrentDate = false;
    // The day is limited to the new month: 31 January with month 2 in a year without a leap day
    // gives 28 February.
    ChangeDate(EncodeDate(Year(), value, std::min(Day(), DaysPerMonth(Year(), value))));
}

void TKxCalendar::SetYear(int value) {
    if (value < 1 || value > 9999)
        return;
    FUseCurrentDate = false;
    ChangeDate(EncodeDate(value, Month(), std::min(Day(), DaysPerMonth(value, Month()))));
}

void TKxCalendar::SetStartOfWeek(TDayOfWeekName value) {
    if (value == FStartOfWeek)
        return;
    FStartOfWeek = value;
    UpdateCalendar();
}

void TKxCalendar::SetUseCurrentDate(bool value) {
    if (value == FUseCurrentDate)
        return;
    FUseCurrentDate = value;
    // Turning the flag off keeps the shown date; only turning it on jumps to today.
    if (value)
        ChangeDate(Date());
}

void TKxCalendar::SetWeekendColor(TColor value) {
    if (value == FWeekendColor)
        return;
    FWeekendColor = value;
    update();
}

void TKxCalendar::SetWeekends(TDaysOfWeek value) {
    if (value == FWeekends)
        return;
    FWeekends = value;
    update();
}

void TKxCalendar::ChangeMonth(int delta) {
    // IncMonth limits the day to the target month (31 March -> 30 April).
    FUseCurrentDate = false;
    ChangeDate(IncMonth(FDate, delta));
}

void TKxCalendar::ChangeYear(int delta) {
    TDateTime d = FDate;
    if (Month() == 2 && Day() == 29)
        d = EncodeDate(Year(), 2, 28);
    FUseCurrentDate = false;
    ChangeDate(IncYear(d, delta));
}

void TKxCalendar::UpdateCalendar() {
    {
        const int first = DayOfWeek(EncodeDate(Year(), Month(), 1)); // Sunday = 1
        const int a = (first - static_cast<int>(FStartOfWeek) + 7) % 7;
        // DayNum gives col + FMonthOffset in row 1, so this puts day 1 in column a - 1, or in
        // column 6 when a is 0. Example: a = 3 gives offset -1 and day 1 in column 2, and day 10
        // gives cell 11, so column 4, row 2.
        FMonthOffset = a == 0 ? -5 : 2 - a;
        const int cell = Day() - FMonthOffset; // c + 7r - 7
        // FUpdating lets SelectCell move the cursor despite ReadOnly and stops it calling
        // ChangeDate, which would lead back here.
        FUpdating = true;
        SelectCell(cell % 7, cell / 7 + 1);
        FUpdating = false;
    }
    update();
}

int TKxCalendar::DayNum(int col, int row) const {
    if (row < 1 || row > 6 || col < 0 || col > 6)
        return 0;
    const int day = col + FMonthOffset + 7 * row - 7;
    // Cells before the 1st or past the month's last day are blank (0).
    return day >= 1 && day <= DaysPerMonth(Year(), Month()) ? day : 0;
}

std::string TKxCalendar::CellText(int col, int row) const {
    if (row == 0) {
        if (col < 0 || col > 6)
            return {};
        return DateSettings().ShortDayNames[(static_cast<int>(FStartOfWeek) + col) % 7];
    }
    const int day = DayNum(col, row);
    return day == 0 ? std::string() : std::to_string(day);
}

bool TKxCalendar::SelectCell(int col, int row) {
    // ReadOnly blocks only user selection, never the cursor moves made by UpdateCalendar.
    if ((!FUpdating && FReadOnly) || DayNum(col, row) == 0)
        return false;
    FCol = col;
    FRow = row;
    if (!FUpdating) {
        FUseCurrentDate = false;
        ChangeDate(EncodeDate(Year(), Month(), DayNum(col, row)));
    }
    update();
    return true;
}

QRect TKxCalendar::CellRect(int col, int row) const {
    const int step = GridLineWidth();
    // Each step is a cell plus one grid line: width 215 gives ColWidth 29, so column 2 starts at x
    // 60.
    return QRect(col * (ColWidth() + step), row * (RowHeight() + step), ColWidth(), RowHeight());
}

bool TKxCalendar::MouseToCell(QPoint p, int& col, int& row) const {
    if (ColWidth() <= 0 || RowHeight() <= 0 || p.x() < 0 || p.y() < 0)
        return false;
    // A point on a grid line counts as the cell to its left or above. col and row are written even
    // when false is returned.
    col = p.x() / (ColWidth() + GridLineWidth());
    row = p.y() / (RowHeight() + GridLineWidth());
    return col < 7 && row < 7;
}

void TKxCalendar::DrawCell(TCanvas& canvas, int col, int row, const QRect& rect, bool selected) {
    // QRect's right and bottom are inclusive, so 1 is added for an exclusive TRect.
    const TRect r = Rect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
    canvas.Brush.SetColor(row == 0 ? clBtnFace : selected ? clHighlight : clWindow);
    canvas.FillRect(r);
    TColor color = row == 0 ? clBtnText : selected ? clHighlightText : clWindowText;
    const auto weekday = static_cast<TDayOfWeekName>((static_cast<int>(FStartOfWeek) + col) % 7);
    // The weekend colour also tints the header's weekday names, but never a selected cell.
    if ((FWeekends & DayBit(weekday)) && !selected)
        color = FWeekendColor;
    canvas.Font.SetColor(color);
    canvas.SetBkMode(TRANSPARENT);
    const QString text = QString::fromStdString(CellText(col, row));
    canvas.TextOut((r.Left + r.Right - canvas.TextWidth(text)) / 2,
                   (r.Top + r.Bottom - canvas.TextHeight(text)) / 2, text);
}

void TKxCalendar::paintEvent(QPaintEvent*) {
    TCanvas canvas(this);
    canvas.Font.SetHeight(-std::max(8, RowHeight() * 2 / 3));
    canvas.Brush.SetColor(clBtnShadow);
    canvas.FillRect(Rect(0, 0, width(), height()));
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 7; ++col)
            DrawCell(canvas, col, row, CellRect(col, row), row == FRow && col == FCol);
}

void TKxCalendar::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ShiftModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Keys go through SetCalendarDate, which ReadOnly does not block; Up and Down step a week.
    if (key == Qt::Key_Left || (keypad && key == Qt::Key_Minus)) {
        SetCalendarDate(FDate - 1);
    } else if (key == Qt::Key_Right || (keypad && key == Qt::Key_Plus)) {
        SetCalendarDate(FDate + 1);
    } else if (key == Qt::Key_T) {
        SetCalendarDate(Date());
    } else if (key == Qt::Key_Up) {
        SetCalendarDate(FDate - 7);
    } else if (key == Qt::Key_Down) {
        SetCalendarDate(FDate + 7);
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TKxCalendar::mousePressEvent(QMouseEvent* event) {
    int col = 0, row = 0;
    if (event->button() == Qt::LeftButton && MouseToCell(event->position().toPoint(), col, row))
        SelectCell(col, row);
    // The base handler still runs after a selection.
    QWidget::mousePressEvent(event);
}

void TKxCalendar::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

// ---- TLocCalendar -------------------------------------------------------------------------------

TLocCalendar::TLocCalendar(QWidget* parent) : TKxCalendar(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    FFramed = false;
    SetCalendarDate(Date());
    // Called in this order, the calendar shows today with the flag off, because turning the flag
    // off leaves the date alone.
    SetUseCurrentDate(false);
}

void TLocCalendar::DrawCell(TCanvas& canvas, int col, int row, const QRect& rect, bool selected) {
    TKxCalendar::DrawCell(canvas, col, row, rect, selected);
    // Today is read on every draw, so the frame follows the clock across midnight.
    const TDateTime today = CutTime(Date());
    if (row > 0 && DayNum(col, row) == ExtractDay(today) && Month() == ExtractMonth(today) &&
        Year() == ExtractYear(today)) {
        // A sunken frame: shadow at the top and left, highlight at the bottom and right.
        const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
        canvas.Pen.SetColor(clBtnShadow);
        canvas.MoveTo(l, b);
        canvas.LineTo(l, t);
        canvas.LineTo(r, t);
        canvas.Pen.SetColor(clBtnHighlight);
        canvas.LineTo(r, b);
        canvas.LineTo(l, b);
    }
}

} // namespace kx
