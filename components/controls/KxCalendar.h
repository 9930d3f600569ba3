// The month calendar grid: one month as 7 columns by 7 rows, row 0 holding the locale's short
// weekday names from the first day of the week, the days of the month below. TKxCalendar is the
// grid of the date dialog; TLocCalendar the borderless, unfocusable grid of the date edit's
// drop-down, which frames today's cell.
#pragma once

#include "components/controls/DateUtils.h"
#include "platform/core/DateTime.h"
#include "platform/graphics/Color.h"

#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>

namespace kx {

class TCanvas;

// A set of weekdays, one bit per TDayOfWeekName (bit Sun = 1 << Sun ...).
using TDaysOfWeek = unsigned;
constexpr TDaysOfWeek DayBit(TDayOfWeekName day) {
    return 1u << day;
}

class TKxCalendar : public QWidget {
    Q_OBJECT
public:
    explicit TKxCalendar(QWidget* parent = nullptr);

    TDateTime CalendarDate() const { return FDate; }
    // A different date updates the grid and fires OnChange.
    void SetCalendarDate(TDateTime value);
    int Day() const { return ExtractDay(FDate); }
    int Month() const { return ExtractMonth(FDate); }
    int Year() const { return ExtractYear(FDate); }
    // Values below 1, months above 12 and days beyond the month are ignored; a month or year
    // change limits the day to the new month. Turns UseCurrentDate off and fires OnChange.
    void SetDay(int value);
    void SetMonth(int value);
    void SetYear(int value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    TDayOfWeekName StartOfWeek() const { return FStartOfWeek; }
    void SetStartOfWeek(TDayOfWeekName value);
    bool UseCurrentDate() const { return FUseCurrentDate; }
    // On: the calendar shows today.
    void SetUseCurrentDate(bool value);
    TColor WeekendColor() const { return FWeekendColor; }
    void SetWeekendColor(TColor value);
    TDaysOfWeek Weekends() const { return FWeekends; }
    void SetWeekends(TDaysOfWeek value);

    // Month and year steps keep the day, limited to the target month (29 February becomes the
    // 28th before a year step).
    void NextMonth() { ChangeMonth(1); }
    void PrevMonth() { ChangeMonth(-1); }
    void NextYear() { ChangeYear(1); }
    void PrevYear() { ChangeYear(-1); }
    void ChangeMonth(int delta);
    void ChangeYear(int delta);

    // The grid: text and day number of a cell (0 when the cell shows no day), current cell.
    std::string CellText(int col, int row) const;
    int DayNum(int col, int row) const;
    int Col() const { return FCol; }
    int Row() const { return FRow; }
    // Selects the cell when allowed (only cells with a day, only when not read-only); a selected
    // cell becomes the calendar's day.
    bool SelectCell(int col, int row);
    // Six grid lines share the client area with the seven cells of each direction.
    int ColWidth() const { return std::max(0, (width() - 6 * GridLineWidth()) / 7); }
    int RowHeight() const { return std::max(0, (height() - 6 * GridLineWidth()) / 7); }
    int GridLineWidth() const { return 1; }
    // The cell at a point of the control, false outside the grid.
    bool MouseToCell(QPoint p, int& col, int& row) const;
    QRect CellRect(int col, int row) const;

    std::function<void(QObject*)> OnChange;
    std::function<void(QObject*)> OnDblClick;

protected:
    virtual void Change();
    virtual void DrawCell(TCanvas& canvas, int col, int row, const QRect& rect, bool selected);
    void UpdateCalendar();
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    bool FFramed = true;

private:
    void ChangeDate(TDateTime value);

    TDateTime FDate = 0;
    bool FReadOnly = false;
    TDayOfWeekName FStartOfWeek = Mon;
    bool FUseCurrentDate = true;
    TColor FWeekendColor = clRed;
    TDaysOfWeek FWeekends = DayBit(Sun);
    int FMonthOffset = 0;
    bool FUpdating = false;
    int FCol = 0, FRow = 1;
};

// The borderless grid of the drop-down calendar: never takes the focus, starts on today with
// UseCurrentDate off and frames today's cell.
class TLocCalendar : public TKxCalendar {
    Q_OBJECT
public:
    explicit TLocCalendar(QWidget* parent = nullptr);

protected:
    void DrawCell(TCanvas& canvas, int col, int row, const QRect& rect, bool selected) override;
};

} // namespace kx
