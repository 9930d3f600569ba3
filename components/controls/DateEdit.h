// The date edit and its calendars: TDateEdit holds a date as masked text in the locale's numeric
// order, with a button that opens a drop-down month calendar (TPopupCalendar) or the modal date
// dialog (TSelectDateDlg); keys give today and step days. SelectDate, SelectDateStr and PopupDate
// show the date dialog for any caller.
#pragma once

#include "components/controls/ComboEdit.h"
#include "components/controls/KxCalendar.h"
#include "components/controls/KxSpeedButton.h"
#include "platform/core/StringList.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;

namespace kx {

// A navigation button of the calendars: old-style face, repeating while held down.
class TKxTimerSpeedButton : public TKxSpeedButton {
    Q_OBJECT
public:
    explicit TKxTimerSpeedButton(QWidget* parent = nullptr);
};

// The drop-down month calendar of a date edit.
class TPopupCalendar : public TPopupWindow {
    Q_OBJECT
public:
    explicit TPopupCalendar(TCustomComboEdit* owner);

    // The calendar date; setting an empty, blank or null value, or text that is no date, shows today.
    QVariant GetValue() override;
    void SetValue(const QVariant& value) override;

    TLocCalendar* Calendar() const { return FCalendar; }
    QLabel* TitleLabel() const { return FTitleLabel; }
    TKxTimerSpeedButton* Button(int index) const { return FButtons[index]; }
    bool FourDigitYear() const { return FFourDigitYear; }
    void SetFourDigitYear(bool value) { FFourDigitYear = value; }
    // Page Up and Page Down step a month (with Ctrl a year); other keys go to the calendar.
    void HandleKey(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CalendarChange();
    void LayoutChildren();

    QWidget* FTopPanel = nullptr;
    TLocCalendar* FCalendar = nullptr;
    QLabel* FTitleLabel = nullptr;
    TKxTimerSpeedButton* FButtons[4] = {};
    bool FFourDigitYear = false;
};

// The size every drop-down calendar takes at least.
extern QSize PopupCalendarSize;

TPopupCalendar* CreatePopupCalendar(TCustomComboEdit* owner, bool rightToLeft = false);
// Week start, weekends and their colour, the four-digit-year flag and the non-empty hints of the
// first four lines (previous year, previous month, next month, next year).
void SetupPopupCalendar(TPopupWindow* popup, TDayOfWeekName startOfWeek, TDaysOfWeek weekends,
                        TColor weekendColor, const TStrings* hints, bool fourDigitYear);

// The modal date dialog.
class TSelectDateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSelectDateDlg(QWidget* parent = nullptr);

    TKxCalendar* Calendar = nullptr;
    QLabel* TitleLabel = nullptr;

    TDateTime GetDate() const { return Calendar->CalendarDate(); }
    // NullDate, and a date the calendar cannot show, become today.
    void SetDate(TDateTime value);
    TKxTimerSpeedButton* Button(int index) const { return FButtons[index]; }

    void PrevYearBtnClick() { Calendar->PrevYear(); }
    void PrevMonthBtnClick() { Calendar->PrevMonth(); }
    void NextMonthBtnClick() { Calendar->NextMonth(); }
    void NextYearBtnClick() { Calendar->NextYear(); }
    void CalendarChange();
    void CalendarDblClick() { accept(); }
    void TopPanelDblClick() { SetDate(Date()); }
    // Page Up and Page Down step a month (Ctrl: a year), Tab a month forward (Shift: back),
    // Enter closes with OK, Escape with Cancel. True when the key was used.
    bool FormKeyDown(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKxTimerSpeedButton* FButtons[4] = {};
};

// Shows the date dialog; on OK date is the chosen date and the result true. Up to four non-empty
// hints name the navigation buttons.
bool SelectDate(TDateTime& date, const std::string& caption, TDayOfWeekName startOfWeek, TDaysOfWeek weekends,
                TColor weekendColor, const TStrings* hints);
// The same for a date as text in the locale's short date format.
bool SelectDateStr(std::string& text, const std::string& caption, TDayOfWeekName startOfWeek,
                   TDaysOfWeek weekends, TColor weekendColor, const TStrings* hints);
// Shows the dialog without border icons next to control (see PopupDatePosition).
bool PopupDate(TDateTime& date, QWidget* control);
// Where PopupDate puts a dialog of size dialog for a control at global origin with that height,
// on a screen of that size: below the control, above it when it would leave the screen, below
// again when above is off the top; right-aligned with the control, left-aligned when that is
// negative.
QPoint PopupDatePosition(QPoint origin, QSize control, QSize dialog, QSize screen);

enum TCalendarStyle { csPopup, csDialog };
enum TYearDigits { dyDefault, dyFour, dyTwo };

// Fires before a chosen date is taken; the handler may change it or refuse it (action false).
using TExecDateDialog = std::function<void(QObject* sender, TDateTime& date, bool& action)>;

class TCustomDateEdit : public TCustomComboEdit {
    Q_OBJECT
public:
    explicit TCustomDateEdit(QWidget* parent = nullptr);
    ~TCustomDateEdit() override;

    // The text read with the display format; NullDate (today with DefaultToday) when it is none.
    TDateTime GetDate() const;
    // An invalid date or NullDate becomes today with DefaultToday, else NullDate (empty text).
    void SetDate(TDateTime value);
    TDateTime Date() const { return GetDate(); }
    // Reads the text strictly (EConvertError when it is no date) and writes it back formatted;
    // on an error the edit takes the focus again.
    void CheckValidDate();
    // SetDate and select all.
    virtual void ApplyDate(TDateTime value);
    // Takes the current format and mask (after a change of the locale or of YearDigits).
    virtual void UpdateMask();
    std::string GetDateMask() const;
    bool FourDigitYear() const;
    // The display format, e.g. "DD/MM/YYYY".
    const std::string& GetDateFormat() const { return FDateFormat; }
    // True when the text holds more than blanks and date separators.
    bool TextStored() const;

    char BlanksChar() const { return FBlanksChar; }
    void SetBlanksChar(char value);
    const TStrings& CalendarHints() const { return FCalendarHints; }
    // At most four lines are kept.
    void SetCalendarHints(const TStrings& value);
    bool CheckOnExit = false;
    bool DefaultToday = false;
    std::string DialogTitle = "Select a Date";
    TAlignment PopupAlign() const { return FPopupAlign == epaRight ? taRightJustify : taLeftJustify; }
    TColor PopupColor() const { return FPopupColor; }
    void SetPopupColor(TColor value);
    TCalendarStyle CalendarStyle() const { return FCalendarStyle; }
    void SetCalendarStyle(TCalendarStyle value);
    TDayOfWeekName StartOfWeek() const { return FStartOfWeek; }
    void SetStartOfWeek(TDayOfWeekName value);
    TDaysOfWeek Weekends() const { return FWeekends; }
    void SetWeekends(TDaysOfWeek value);
    TColor WeekendColor() const { return FWeekendColor; }
    void SetWeekendColor(TColor value);
    TYearDigits YearDigits() const { return FYearDigits; }
    void SetYearDigits(TYearDigits value);

    TExecDateDialog OnAcceptDate;

protected:
    const TBitmap* GetDefaultBitmap(bool& destroyNeeded) override;
    void ButtonClick() override;
    bool AcceptPopup(QVariant& value) override;
    void AcceptValue(const QVariant& value) override;
    void SetPopupValue(const QVariant& value) override;
    void Change() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdatePopup();

    std::string FDateFormat;
    bool FFormatting = false;
    char FBlanksChar = ' ';
    TStringList FCalendarHints;
    TColor FPopupColor = clBtnFace;
    TCalendarStyle FCalendarStyle = csPopup;
    TDayOfWeekName FStartOfWeek = Mon;
    TDaysOfWeek FWeekends = DayBit(Sun);
    TColor FWeekendColor = clRed;
    TYearDigits FYearDigits = dyDefault;
};

class TDateEdit : public TCustomDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);
};

// Runs UpdateMask on every date edit of every top-level window.
void DateFormatChanged();

} // namespace kx
