#include "components/controls/DateEdit.h"

#include "platform/core/Exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kx;

namespace {

class DateEditTest : public testing::Test {
protected:
    void UseLocale(const char* name) { SetDateSettings(TFormatSettings::FromLocale(QLocale(QString(name)))); }
    void SetUp() override {
        SetCurrentYear(2026);
        UseLocale("en_US");
    }
    void TearDown() override {
        SetCurrentYear(0);
        SetDateSettings(TFormatSettings::System());
    }
};

void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
}

// The column of day 1 in row 1.
int FirstColumn(const TKxCalendar& c) {
    for (int col = 0; col < 7; ++col)
        if (c.DayNum(col, 1) == 1)
            return col;
    return -1;
}

} // namespace

TEST_F(DateEditTest, CalendarLaysOutTheMonthFromTheWeekStart) {
    struct Case {
        int year, month;
        TDayOfWeekName start;
        int firstColumn;
    } cases[] = {
        {2026, 6, Mon, 0}, // 1 June 2026 is a Monday: first column
        {2026, 6, Tue, 6}, // the day before the week start: last column
        {2026, 3, Sun, 0}, // 1 March 2026 is a Sunday
        {2026, 3, Mon, 6}, {2026, 3, Wed, 4},
    };
    TKxCalendar c;
    for (const Case& k : cases) {
        c.SetStartOfWeek(k.start);
        c.SetCalendarDate(EncodeDate(k.year, k.month, 15));
        EXPECT_EQ(FirstColumn(c), k.firstColumn) << k.month << " " << k.start;
        // The last day is followed by empty cells; no day numbers beyond the month.
        int last = 0;
        for (int row = 1; row < 7; ++row)
            for (int col = 0; col < 7; ++col)
                last = std::max(last, c.DayNum(col, row));
        EXPECT_EQ(last, DaysPerMonth(k.year, k.month));
        // The current cell is the calendar's day.
        EXPECT_EQ(c.DayNum(c.Col(), c.Row()), 15);
    }
    // Column width and row height share the client area among 7 cells and 6 grid lines.
    c.resize(216, 111);
    EXPECT_EQ(c.ColWidth(), 30);
    EXPECT_EQ(c.RowHeight(), 15);
}

TEST_F(DateEditTest, CalendarWeekdayNamesFollowTheLocale) {
    TKxCalendar c;
    c.SetStartOfWeek(Mon);
    EXPECT_EQ(c.CellText(0, 0), "Mon");
    EXPECT_EQ(c.CellText(6, 0), "Sun");
    UseLocale("de_DE");
    EXPECT_EQ(QString::fromStdString(c.CellText(0, 0)).left(2), "Mo");
    EXPECT_EQ(QString::fromStdString(c.CellText(6, 0)).left(2), "So");
    c.SetStartOfWeek(Sun);
    EXPECT_EQ(QString::fromStdString(c.CellText(0, 0)).left(2), "So");

    TSelectDateDlg dialog;
    dialog.SetDate(EncodeDate(2026, 3, 5));
    EXPECT_EQ(dialog.TitleLabel->text(), QString::fromUtf8("März, 2026"));
}

TEST_F(DateEditTest, CalendarStepsKeepTheDayWithinTheMonth) {
    TKxCalendar c;
    int changes = 0;
    c.OnChange = [&](QObject*) { ++changes; };
    c.SetCalendarDate(EncodeDate(2026, 3, 31));
    c.NextMonth();
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2026, 4, 30));
    c.PrevYear();
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2025, 4, 30));
    c.SetCalendarDate(EncodeDate(2024, 2, 29));
    c.NextYear();
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2025, 2, 28));
    EXPECT_EQ(changes, 5);

    // Setters ignore values that make no date; a month change limits the day.
    c.SetCalendarDate(EncodeDate(2026, 1, 31));
    c.SetMonth(13);
    c.SetDay(0);
    c.SetDay(32);
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2026, 1, 31));
    c.SetMonth(2);
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2026, 2, 28));
    EXPECT_FALSE(c.UseCurrentDate());

    // Keys: day steps cross month borders.
    c.SetCalendarDate(EncodeDate(2026, 3, 1));
    Key(&c, Qt::Key_Left);
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2026, 2, 28));
    Key(&c, Qt::Key_Plus, "+", Qt::KeypadModifier);
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2026, 3, 1));
    Key(&c, Qt::Key_T, "t");
    EXPECT_EQ(c.CalendarDate(), CutTime(Date()));

    // Only cells that show a day can be selected, and none while read-only.
    c.SetCalendarDate(EncodeDate(2026, 3, 10));
    EXPECT_FALSE(c.SelectCell(0, 1)); // 1 March 2026 sits in the last column (week from Monday)
    EXPECT_TRUE(c.SelectCell(6, 1));
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2026, 3, 1));
    c.SetReadOnly(true);
    EXPECT_FALSE(c.SelectCell(0, 2));
    EXPECT_EQ(c.CalendarDate(), EncodeDate(2026, 3, 1));
}

TEST_F(DateEditTest, TwoDigitYearMaskUnderDayMonthYearLocale) {
    UseLocale("en_GB");
    TDateEdit e;
    e.SetYearDigits(dyTwo);
    EXPECT_EQ(e.GetDateFormat(), "DD/MM/YY");
    EXPECT_EQ(e.GetDateMask(), "!99/99/99;1; ");
    e.SetBlanksChar('_');
    EXPECT_EQ(e.GetDateMask(), "!99/99/99;1;_");
    e.SetDate(EncodeDate(2026, 3, 5));
    EXPECT_EQ(e.text(), "05/03/26");
    EXPECT_EQ(e.GetDate(), EncodeDate(2026, 3, 5));
    // The kept date survives the switch to four digits.
    e.SetYearDigits(dyFour);
    EXPECT_EQ(e.GetDateFormat(), "DD/MM/YYYY");
    EXPECT_EQ(e.text(), "05/03/2026");
    EXPECT_EQ(e.GetDate(), EncodeDate(2026, 3, 5));

    // A German edit writes the locale's separator.
    UseLocale("de_DE");
    TDateEdit g;
    g.SetDate(EncodeDate(2026, 3, 5));
    EXPECT_EQ(g.displayText(), "05.03.26");
    EXPECT_EQ(g.GetDate(), EncodeDate(2026, 3, 5));
}

TEST_F(DateEditTest, EmptyEditAndKeys) {
    TDateEdit e;
    EXPECT_FALSE(e.TextStored());
    EXPECT_EQ(e.GetDate(), NullDate);
    e.DefaultToday = true;
    EXPECT_EQ(e.GetDate(), CutTime(Date()));
    e.DefaultToday = false;
    Key(&e, Qt::Key_Plus, "+", Qt::KeypadModifier);
    EXPECT_EQ(e.GetDate(), CutTime(Date()) + 1);
    Key(&e, Qt::Key_Minus, "-", Qt::KeypadModifier);
    Key(&e, Qt::Key_Minus, "-", Qt::KeypadModifier);
    EXPECT_EQ(e.GetDate(), CutTime(Date()) - 1);
    e.SetDate(EncodeDate(2026, 3, 5));
    Key(&e, Qt::Key_Plus, "+"); // a typed plus is swallowed
    EXPECT_EQ(e.GetDate(), EncodeDate(2026, 3, 5));
    Key(&e, Qt::Key_T, "T");
    EXPECT_EQ(e.GetDate(), CutTime(Date()));

    // An invalid date writes NullDate as empty text.
    e.SetDate(-700000);
    EXPECT_EQ(e.GetDate(), NullDate);
    EXPECT_FALSE(e.TextStored());
}

TEST_F(DateEditTest, CheckValidDateRaisesAndRewrites) {
    TDateEdit e;
    e.SetYearDigits(dyFour);
    e.SetText("02/31/2026");
    EXPECT_THROW(e.CheckValidDate(), EConvertError);
    e.SetText("3 /5 /2026");
    EXPECT_NO_THROW(e.CheckValidDate());
    EXPECT_EQ(e.text(), "03/05/2026");
    e.SetText("");
    EXPECT_NO_THROW(e.CheckValidDate()); // nothing stored, nothing checked
}

TEST_F(DateEditTest, PopupAcceptsTheCalendarDate) {
    TDateEdit e;
    e.show();
    ASSERT_EQ(e.CalendarStyle(), csPopup);
    auto* popup = dynamic_cast<TPopupCalendar*>(e.Popup());
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->width(), 180);
    e.SetDate(EncodeDate(2026, 3, 31));
    e.DoClick();
    ASSERT_TRUE(e.GetPopupVisible());
    EXPECT_EQ(popup->Calendar()->CalendarDate(), EncodeDate(2026, 3, 31));
    // Page Down on the edit goes to the calendar while it is shown.
    Key(&e, Qt::Key_PageDown);
    EXPECT_EQ(popup->Calendar()->CalendarDate(), EncodeDate(2026, 4, 30));
    EXPECT_EQ(popup->TitleLabel()->text(), "April, 2026");
    popup->CloseUp(true);
    EXPECT_FALSE(e.GetPopupVisible());
    EXPECT_EQ(e.GetDate(), EncodeDate(2026, 4, 30));

    // The accept handler may change or refuse the date.
    e.OnAcceptDate = [](QObject*, TDateTime& d, bool& action) {
        action = ExtractMonth(d) != 5;
        d = d + 1;
    };
    e.DoClick();
    popup->Calendar()->NextMonth(); // 30 May: refused
    popup->CloseUp(true);
    EXPECT_EQ(e.GetDate(), EncodeDate(2026, 4, 30));
    e.DoClick();
    popup->Calendar()->PrevMonth(); // 30 March: taken as the 31st
    popup->CloseUp(true);
    EXPECT_EQ(e.GetDate(), EncodeDate(2026, 3, 31));

    e.SetCalendarStyle(csDialog);
    EXPECT_EQ(e.Popup(), nullptr);
}

TEST_F(DateEditTest, DateDialogStepsAndReturnsTheDate) {
    TStringList hints;
    hints.SetText("Back a year\n\nOn a month\n");
    TDateTime d = EncodeDate(2026, 1, 31);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TSelectDateDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Pick");
        EXPECT_EQ(dialog->Button(0)->toolTip(), "Back a year");
        EXPECT_EQ(dialog->Button(1)->toolTip(), "Previous Month"); // an empty hint keeps the default
        Key(dialog->Calendar, Qt::Key_Tab);                        // a month on
        Key(dialog->Calendar, Qt::Key_PageDown, {}, Qt::ControlModifier);
        Key(dialog->Calendar, Qt::Key_Return);
    });
    ASSERT_TRUE(SelectDate(d, "Pick", Mon, DayBit(Sat) | DayBit(Sun), clRed, &hints));
    EXPECT_EQ(d, EncodeDate(2027, 2, 28));

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TSelectDateDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Key(dialog->Calendar, Qt::Key_Escape);
    });
    EXPECT_FALSE(SelectDate(d, "", Mon, 0, clRed, nullptr));
    EXPECT_EQ(d, EncodeDate(2027, 2, 28));
}

TEST_F(DateEditTest, PopupDatePlacesTheDialogBesideTheControl) {
    const QSize screen(800, 600), dialog(222, 154), control(100, 20);
    struct Case {
        QPoint origin;
        QPoint expected;
    } cases[] = {
        {{300, 100}, {178, 119}}, // below, right-aligned
        {{300, 500}, {178, 347}}, // no room below: above
        {{50, 100}, {50, 119}},   // right-aligned would be negative: left-aligned
    };
    for (const Case& k : cases)
        EXPECT_EQ(PopupDatePosition(k.origin, control, dialog, screen), k.expected);
    // Too tall for either side: below again.
    EXPECT_EQ(PopupDatePosition({300, 100}, control, QSize(222, 560), screen), QPoint(178, 119));
}
