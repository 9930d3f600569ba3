/*
 * Builds date editing on top of the combo edit in three parts: a popup calendar window with four
 * navigation buttons, a modal date dialog reached through SelectDate, SelectDateStr and PopupDate,
 * and TCustomDateEdit, which turns its text into a TDateTime and back using a masked,
 * locale-dependent format. The edit owns its popup through SetPopup. Each setting that affects the
 * popup (week start, weekends, hints, colour, year digits) is pushed into it again by UpdatePopup.
 * UpdateMask rebuilds the format and mask and rewrites the shown date. DateFormatChanged reruns
 * UpdateMask for every date edit under each top-level window.
 */
#include "components/controls/DateEdit.h"

#include "platform/core/Application.h"
#include "platform/core/Convert.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace kx {

// The starting size of each new popup calendar. The constructor never lets it drop below 180 by
// 120, and CreatePopupCalendar then scales it by the screen's DPI.
QSize PopupCalendarSize(187, 124);

namespace {

// SetupNavButton reads indices from BtnNextMonth upward as forward and gives the first and last
// buttons double arrows.
enum { BtnPrevYear, BtnPrevMonth, BtnNextMonth, BtnNextYear };

// The arrows of the navigation buttons: one or two black triangles on a magenta background.
void MakeArrow(TBitmap& b, bool forward, int count) {
    // Each triangle is 4 columns wide, plus one spare column. With count 2, for example, w is 9.
    // Column i of a triangle covers rows 3-i to 3+i, so it runs from one pixel to seven.
    const int w = 4 * count + 1;
    b.SetSize(w, 7);
    TCanvas& c = b.Canvas();
    c.Brush.SetColor(clFuchsia);
    c.FillRect(Rect(0, 0, w, 7));
    for (int n = 0; n < count; ++n)
        for (int i = 0; i < 4; ++i)
            for (int y = 3 - i; y <= 3 + i; ++y) {
                // forward mirrors each triangle within its 4-column cell.
                const int x = forward ? n * 4 + i : n * 4 + 3 - i;
                c.SetPixel(x, y, clBlack);
            }
    c.Release();
}

void SetupNavButton(TKxTimerSpeedButton* button, int index) {
    TBitmap arrow;
    // Index 0 (previous year), for example, gets a backward arrow with two triangles, and index 2
    // (next month) a forward arrow with one.
    MakeArrow(arrow, index >= BtnNextMonth, index == BtnPrevYear || index == BtnNextYear ? 2 : 1);
    button->SetGlyph(&arrow);
}

// The text before "|" is the tooltip; ShortHint drops the rest.
const char* const DefaultHints[4] = {"Previous Year|", "Previous Month|", "Next Month|", "Next Year|"};

// The hint before the "|" that separates it from the status-line text.
QString ShortHint(const std::string& hint) {
    const std::string::size_type bar = hint.find('|');
    return QString::fromStdString(bar == std::string::npos ? hint : hint.substr(0, bar));
}

// Only non-empty entries replace a default. A null list, or a list shorter than four, leaves the
// remaining buttons with their default hints.
void ApplyHints(TKxTimerSpeedButton* const buttons[4], const TStrings* hints) {
    for (int i = 0; i < 4; ++i)
        if (hints != nullptr && i < hints->Count() && !hints->Strings(i).empty())
            buttons[i]->setToolTip(ShortHint(hints->Strings(i)));
}

QString TitleText(TDateTime date) {
    return QString::fromStdString(FormatDateTime("MMMM, YYYY", date, DateSettings()));
}

// The class library's edit mask with its slashes standing for the locale's date separator.
std::string LocalMask(const std::string& mask) {
    // Any "/" left in the Qt mask becomes the locale's separator, so with "." as the separator
    // every slash turns into a dot.
    std::string qt = TranslateEditMask(mask);
    const char sep = DateSettings().DateSeparator;
    for (char& c : qt)
        if (c == '/')
            c = sep;
    return qt;
}

// Falls back to the primary screen, and to 1024 by 768 when there is no screen at all.
QSize ScreenSize(const QWidget* w) {
    const QScreen* s =
        w != nullptr && w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    return s != nullptr ? s->geometry().size() : QSize(1024, 768);
}

} // namespace

// ---- TKxTimerSpeedButton ------------------------------------------------------------------------

TKxTimerSpeedButton::TKxTimerSpeedButton(QWidget* parent) : TKxSpeedButton(parent) {
    SetStyle(bsWin31);
    SetAllowTimer(true);
}

// ---- TPopupCalendar -----------------------------------------------------------------------------

TPopupCalendar::TPopupCalendar(TCustomComboEdit* owner) : TPopupWindow(owner) {
    // With autofill on, the clBtnFace window colour is painted behind the children; UpdatePopup
    // later replaces it with the edit's popup colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(clBtnFace));
    setPalette(pal);
    FTopPanel = new QWidget(this);
    for (int i = 0; i < 4; ++i) {
        FButtons[i] = new TKxTimerSpeedButton(FTopPanel);
        FButtons[i]->resize(14, 14);
        FButtons[i]->setToolTip(ShortHint(DefaultHints[i]));
        SetupNavButton(FButtons[i], i);
    }
    // The lambdas only run after construction, when FCalendar exists. Moving the calendar fires
    // its OnChange, which refreshes the title.
    FButtons[BtnPrevYear]->OnClick = [this](QObject*) { FCalendar->PrevYear(); };
    FButtons[BtnPrevMonth]->OnClick = [this](QObject*) { FCalendar->PrevMonth(); };
    FButtons[BtnNextMonth]->OnClick = [this](QObject*) { FCalendar->NextMonth(); };
    FButtons[BtnNextYear]->OnClick = [this](QObject*) { FCalendar->NextYear(); };
    FTitleLabel = new QLabel(FTopPanel);
    FTitleLabel->setAlignment(Qt::AlignCenter);
    // The filters on the title and the calendar let a title double-click jump to today and a click
    // on a day accept the popup.
    FTitleLabel->installEventFilter(this);
    FCalendar = new TLocCalendar(this);
    FCalendar->OnChange = [this](QObject*) { CalendarChange(); };
    FCalendar->installEventFilter(this);
    resize(PopupCalendarSize.expandedTo(QSize(180, 120)));
    // Sets the title for the calendar's starting date.
    CalendarChange();
}

// With the default width of 187, w is 185. The next-month button then sits at 159, the next-year
// button at 172, and the title spans 29 to 156 (127 wide); the calendar fills everything below row
// 19.
void TPopupCalendar::LayoutChildren() {
    const int w = width() - 2;
    FTopPanel->setGeometry(1, 1, w, 18);
    FButtons[BtnPrevYear]->move(0, 2);
    FButtons[BtnPrevMonth]->move(12, 2);
    FButtons[BtnNextMonth]->move(w - 26, 2);
    FButtons[BtnNextYear]->move(w - 13, 2);
    FTitleLabel->setGeometry(29, 1, std::max(0, w - 58), 16);
    FCalendar->setGeometry(1, 19, w, std::max(0, height() - 20));
}

void TPopupCalendar::resizeEvent(QResizeEvent* event) {
    TPopupWindow::resizeEvent(event);
    LayoutChildren();
}

void TPopupCalendar::CalendarChange() {
    FTitleLabel->setText(TitleText(FCalendar->CalendarDate()));
}

QVariant TPopupCalendar::GetValue() {
    return FCalendar->CalendarDate();
}

// Any value that cannot be read as a date falls back to today: an invalid or null variant, a
// double equal to NullDate, text made only of spaces and separators, or text that fails to parse.
// Text is parsed with the short format for the popup's year-digit setting.
void TPopupCalendar::SetValue(const QVariant& value) {
    TDateTime date = Date();
    if (value.isValid() && !value.isNull()) {
        if (value.typeId() == QMetaType::Double) {
            date = value.toDouble() == NullDate ? Date() : value.toDouble();
        } else {
            std::string text = value.toString().toStdString();
            std::string stripped;
            for (char c : text)
                if (c != ' ' && c != DateSettings().DateSeparator)
                    stripped += c;
            if (!stripped.empty()) {
                const std::string format = DefDateFormat(FFourDigitYear);
                date = StrToDateFmtDef(format, text, Date());
                if (date == NullDate)
                    date = Date();
            }
        }
    }
    FCalendar->SetCalendarDate(date);
}

// PageUp and PageDown change the month, or the year with Ctrl; every other key goes to the
// calendar as a new key event. The event is always accepted, so the caller does not handle it
// again.
void TPopupCalendar::HandleKey(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_PageUp) {
        ctrl ? FCalendar->PrevYear() : FCalendar->PrevMonth();
    } else if (event->key() == Qt::Key_PageDown) {
        ctrl ? FCalendar->NextYear() : FCalendar->NextMonth();
    } else {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(FCalendar, &copy);
    }
    event->accept();
}

void TPopupCalendar::keyPressEvent(QKeyEvent* event) {
    HandleKey(event);
}

bool TPopupCalendar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FTitleLabel && event->type() == QEvent::MouseButtonDblClick) {
        FCalendar->SetCalendarDate(Date());
        return true;
    }
    // A release closes up and accepts only for an unshifted left click on a cell with row 1 or
    // more and a non-zero DayNum; any other release is passed on.
    if (watched == FCalendar && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        int col = 0, row = 0;
        if (mouse->button() == Qt::LeftButton && !(mouse->modifiers() & Qt::ShiftModifier) &&
            FCalendar->MouseToCell(mouse->position().toPoint(), col, row) && row >= 1 &&
            FCalendar->DayNum(col, row) != 0) {
            CloseUp(true);
            return true;
        }
    }
    return TPopupWindow::eventFilter(watched, event);
}

TPopupCalendar* CreatePopupCalendar(TCustomComboEdit* owner, bool rightToLeft) {
    auto* popup = new TPopupCalendar(owner);
    popup->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The DPI is truncated to an integer before scaling. At 144 DPI, for example, 187 by 124
    // becomes 280 by 186.
    const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
    if (dpi > 0 && static_cast<int>(dpi) != 96)
        popup->resize(popup->width() * static_cast<int>(dpi) / 96,
                      popup->height() * static_cast<int>(dpi) / 96);
    return popup;
}

void SetupPopupCalendar(TPopupWindow* popup, TDayOfWeekName startOfWeek, TDaysOfWeek weekends,
                        TColor weekendColor, const TStrings* hints, bool fourDigitYear) {
    // A popup of another kind is left untouched.
    auto* calendar = dynamic_cast<TPopupCalendar*>(popup);
    if (calendar == nullptr)
        return;
    calendar->Calendar()->SetStartOfWeek(startOfWeek);
    calendar->Calendar()->SetWeekends(weekends);
    calendar->Calendar()->SetWeekendColor(weekendColor);
    calendar->SetFourDigitYear(fourDigitYear);
    TKxTimerSpeedButton* buttons[4];
    for (int i = 0; i < 4; ++i)
        buttons[i] = calendar->Button(i);
    ApplyHints(buttons, hints);
}

// ---- TSelectDateDlg -----------------------------------------------------------------------------

TSelectDateDlg::TSelectDateDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowSystemMenuHint) {
    setWindowTitle("Select a Date");
    setFixedSize(222, 154);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(clBtnFace));
    setPalette(pal);
    auto* top = new QWidget(this);
    top->setGeometry(0, 0, 222, 22);
    top->installEventFilter(this);
    static const int xs[4] = {3, 18, 188, 203};
    for (int i = 0; i < 4; ++i) {
        FButtons[i] = new TKxTimerSpeedButton(top);
        FButtons[i]->setGeometry(xs[i], 3, 16, 16);
        FButtons[i]->setToolTip(ShortHint(DefaultHints[i]));
        SetupNavButton(FButtons[i], i);
    }
    FButtons[BtnPrevYear]->OnClick = [this](QObject*) { PrevYearBtnClick(); };
    FButtons[BtnPrevMonth]->OnClick = [this](QObject*) { PrevMonthBtnClick(); };
    FButtons[BtnNextMonth]->OnClick = [this](QObject*) { NextMonthBtnClick(); };
    FButtons[BtnNextYear]->OnClick = [this](QObject*) { NextYearBtnClick(); };
    TitleLabel = new QLabel(top);
    TitleLabel->setGeometry(35, 3, 152, 16);
    TitleLabel->setAlignment(Qt::AlignCenter);
    TitleLabel->setStyleSheet("color: blue; font-weight: bold;");
    TitleLabel->installEventFilter(this);
    Calendar = new TKxCalendar(this);
    Calendar->setGeometry(0, 22, 222, 154 - 22 - 21);
    Calendar->OnChange = [this](QObject*) { CalendarChange(); };
    Calendar->OnDblClick = [this](QObject*) { CalendarDblClick(); };
    Calendar->installEventFilter(this);
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(0, 154 - 21, 112, 21);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(112, 154 - 21, 111, 21);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Calendar->setFocus();
    CalendarChange();
}

void TSelectDateDlg::SetDate(TDateTime value) {
    // NullDate and invalid dates both show today instead.
    if (value == NullDate || !ValidDate(value))
        value = Date();
    Calendar->SetCalendarDate(value);
}

void TSelectDateDlg::CalendarChange() {
    TitleLabel->setText(TitleText(Calendar->CalendarDate()));
}

// Returns true for keys it consumed. Tab and Backtab step the month instead of moving focus;
// Return accepts the dialog and Escape rejects it.
bool TSelectDateDlg::FormKeyDown(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageUp:
        ctrl ? Calendar->PrevYear() : Calendar->PrevMonth();
        return true;
    case Qt::Key_PageDown:
        ctrl ? Calendar->NextYear() : Calendar->NextMonth();
        return true;
    case Qt::Key_Tab:
        (event->modifiers() & Qt::ShiftModifier) ? Calendar->PrevMonth() : Calendar->NextMonth();
        return true;
    case Qt::Key_Backtab:
        Calendar->PrevMonth();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

// The filter sits on the top strip, the title and the calendar. Keys from any of them go to
// FormKeyDown, and a double-click anywhere except the calendar calls TopPanelDblClick.
bool TSelectDateDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::MouseButtonDblClick && watched != Calendar) {
        TopPanelDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// Scales by the screen's DPI, then centres on the screen size. On a 1920 by 1080 screen, for
// example, a 222 by 154 dialog is moved to 849, 463.
void ScaleAndCenter(QDialog& dialog) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInch()) : 96;
    if (dpi > 0 && dpi != 96)
        dialog.setFixedSize(dialog.width() * dpi / 96, dialog.height() * dpi / 96);
    const QSize s = ScreenSize(&dialog);
    dialog.move((s.width() - dialog.width()) / 2, (s.height() - dialog.height()) / 2);
}

void SetupDialog(TSelectDateDlg& dialog, TDateTime date, TDayOfWeekName startOfWeek, TDaysOfWeek weekends,
                 TColor weekendColor, const TStrings* hints) {
    dialog.Calendar->SetStartOfWeek(startOfWeek);
    dialog.Calendar->SetWeekends(weekends);
    dialog.Calendar->SetWeekendColor(weekendColor);
    dialog.SetDate(date);
    TKxTimerSpeedButton* buttons[4];
    for (int i = 0; i < 4; ++i)
        buttons[i] = dialog.Button(i);
    ApplyHints(buttons, hints);
}

} // namespace

// date is left unchanged when the dialog is cancelled. An empty caption keeps the dialog's own
// title.
bool SelectDate(TDateTime& date, const std::string& caption, TDayOfWeekName startOfWeek, TDaysOfWeek weekends,
                TColor weekendColor, const TStrings* hints) {
    TSelectDateDlg dialog;
    ScaleAndCenter(dialog);
    if (!caption.empty())
        dialog.setWindowTitle(QString::fromStdString(caption));
    SetupDialog(dialog, date, startOfWeek, weekends, weekendColor, hints);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    date = dialog.GetDate();
    return true;
}

// The text is read with the short date format, falling back to today. It is rewritten in that same
// format only when the dialog is accepted.
bool SelectDateStr(std::string& text, const std::string& caption, TDayOfWeekName startOfWeek,
                   TDaysOfWeek weekends, TColor weekendColor, const TStrings* hints) {
    const std::string& format = DateSettings().ShortDateFormat;
    TDateTime date = StrToDateFmtDef(format, text, Date());
    if (date == NullDate)
        date = Date();
    if (!SelectDate(date, caption, startOfWeek, weekends, weekendColor, hints))
        return false;
    text = FormatDateTime(format, date, DateSettings());
    return true;
}

// Places the dialog below the control, right edges aligned. For example, with origin 100, 700, a
// 150 by 21 control, a 222 by 154 dialog and a 1024 by 768 screen, y = 720 would run past the
// bottom, so y becomes 547, and x = 28. A negative y puts the dialog back below the control, and a
// negative x aligns left edges instead.
QPoint PopupDatePosition(QPoint origin, QSize control, QSize dialog, QSize screen) {
    int y = origin.y() + control.height() - 1;
    if (y + dialog.height() > screen.height())
        y = origin.y() - dialog.height() + 1;
    if (y < 0)
        y = origin.y() + control.height() - 1;
    int x = origin.x() + control.width() - dialog.width();
    if (x < 0)
        x = origin.x();
    return {x, y};
}

bool PopupDate(TDateTime& date, QWidget* control) {
    TSelectDateDlg dialog;
    // Unlike SelectDate, the dialog is neither DPI-scaled nor centred here; it is placed against
    // the control when one is given.
    dialog.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint);
    if (control != nullptr)
        dialog.move(PopupDatePosition(control->mapToGlobal(QPoint(0, 0)), control->size(), dialog.size(),
                                      ScreenSize(control)));
    dialog.SetDate(date);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    date = dialog.GetDate();
    return true;
}

// ---- TCustomDateEdit ----------------------------------------------------------------------------

TCustomDateEdit::TCustomDateEdit(QWidget* parent) : TCustomComboEdit(parent) {
    // Two glyphs, matching the normal and disabled images in GetDefaultBitmap.
    FDefNumGlyphs = 2;
    // Keeps the hint list at four entries, one per navigation button, and reapplies it to the
    // popup after every change.
    FCalendarHints.OnChange = [this](TStrings*) {
        while (FCalendarHints.Count() > 4)
            FCalendarHints.Delete(4);
        UpdatePopup();
    };
    SetGlyphKind(gkDefault);
    SetPopup(CreatePopupCalendar(this, layoutDirection() == Qt::RightToLeft));
    UpdateMask();
}

TCustomDateEdit::~TCustomDateEdit() {
    // Cleared so that changes to FCalendarHints while the edit is being destroyed no longer call
    // back into it.
    FCalendarHints.OnChange = nullptr;
}

const TBitmap* TCustomDateEdit::GetDefaultBitmap(bool& destroyNeeded) {
    // Two 14 by 12 glyphs: a small calendar sheet, normal and disabled.
    auto* b = new TBitmap();
    b->SetSize(28, 12);
    TCanvas& c = b->Canvas();
    c.Brush.SetColor(clFuchsia);
    c.FillRect(Rect(0, 0, 28, 12));
    for (int g = 0; g < 2; ++g) {
        const TColor ink = g == 0 ? clBlack : clGray;
        const int x0 = g * 14 + 1;
        c.Brush.SetColor(g == 0 ? clWhite : clSilver);
        c.FillRect(Rect(x0, 1, x0 + 12, 11));
        c.Brush.SetColor(g == 0 ? clMaroon : clGray);
        c.FillRect(Rect(x0, 1, x0 + 12, 3));
        c.Brush.SetColor(ink);
        c.FrameRect(Rect(x0, 1, x0 + 12, 11));
        for (int y = 4; y < 10; y += 2)
            for (int x = x0 + 2; x < x0 + 11; x += 2)
                c.SetPixel(x, y, ink);
    }
    c.Release();
    // The caller must free the bitmap.
    destroyNeeded = true;
    return b;
}

// Without a fixed setting of two or four digits, the year follows the global FourDigitYear.
bool TCustomDateEdit::FourDigitYear() const {
    switch (FYearDigits) {
    case dyFour:
        return true;
    case dyTwo:
        return false;
    default:
        return kx::FourDigitYear();
    }
}

std::string TCustomDateEdit::GetDateMask() const {
    return DefDateMask(FBlanksChar, FourDigitYear());
}

// The date is read in the old format before the format changes, then written back in the new one
// by SetDate. For example, switching to four-digit years rewrites the shown year.
void TCustomDateEdit::UpdateMask() {
    const TDateTime kept = GetDate();
    const std::string oldFormat = FDateFormat;
    FDateFormat = DefDateFormat(FourDigitYear());
    const std::string mask = GetDateMask();
    if (mask != EditMask() || FDateFormat != oldFormat) {
        SetEditMask({});
        // Setting FCreating also makes Change skip notification, so swapping the mask never
        // reports an edit.
        FCreating = true; // no change notification while the mask is swapped
        SetEditMask(mask);
        setInputMask(QString::fromStdString(LocalMask(mask)));
        FCreating = false;
    }
    UpdatePopup();
    SetDate(kept);
}

void TCustomDateEdit::UpdatePopup() {
    if (Popup() != nullptr) {
        SetupPopupCalendar(Popup(), FStartOfWeek, FWeekends, FWeekendColor, &FCalendarHints, FourDigitYear());
        QPalette pal = Popup()->palette();
        pal.setColor(QPalette::Window, ToQColor(FPopupColor));
        Popup()->setPalette(pal);
    }
}

// Text counts as empty when it holds only spaces, the blanks character, the locale separator or
// "/", as a mask with no digits typed shows it.
bool TCustomDateEdit::TextStored() const {
    const char sep = DateSettings().DateSeparator;
    for (QChar ch : displayText()) {
        const char c = ch.toLatin1();
        if (c != ' ' && c != FBlanksChar && c != sep && c != '/')
            return true;
    }
    return false;
}

// With no text or unparsable text, the result is today with its time cut off when DefaultToday is
// set, and NullDate otherwise.
TDateTime TCustomDateEdit::GetDate() const {
    const TDateTime fallback = DefaultToday ? CutTime(kx::Date()) : NullDate;
    if (!TextStored())
        return fallback;
    try {
        const TDateTime d = StrToDateFmt(FDateFormat, text().toStdString());
        return d == NullDate ? fallback : d;
    } catch (const EConvertError&) {
        return fallback;
    }
}

// Invalid or null values become the same fallback GetDate uses. A NullDate result clears the text,
// and the modified flag is set only when the date read back differs from the date before.
void TCustomDateEdit::SetDate(TDateTime value) {
    const TDateTime before = GetDate();
    if (!ValidDate(value) || value == NullDate)
        value = DefaultToday ? CutTime(kx::Date()) : NullDate;
    if (value == NullDate)
        setText(QString());
    else
        setText(QString::fromStdString(FormatDateTime(FDateFormat, value, DateSettings())));
    setModified(GetDate() != before);
}

void TCustomDateEdit::ApplyDate(TDateTime value) {
    SetDate(value);
    selectAll();
}

// Parses strictly. On success the text is rewritten through SetDate, with FFormatting set to keep
// Change quiet. On failure the flag is reset, focus returns to the edit when it can take it, and
// the error is rethrown to the caller.
void TCustomDateEdit::CheckValidDate() {
    if (!TextStored())
        return;
    try {
        FFormatting = true;
        const TDateTime d = StrToDateFmt(FDateFormat, text().toStdString());
        SetDate(d);
        FFormatting = false;
    } catch (...) {
        FFormatting = false;
        if (isEnabled() && isVisible())
            setFocus(Qt::OtherFocusReason);
        throw;
    }
}

// Change is kept quiet both while CheckValidDate formats the text and while FCreating is set.
void TCustomDateEdit::Change() {
    if (!FFormatting && !FCreating)
        TCustomComboEdit::Change();
}

void TCustomDateEdit::SetBlanksChar(char value) {
    // Control characters become spaces; setting the current character again does nothing.
    if (value < 32)
        value = ' ';
    if (value == FBlanksChar)
        return;
    FBlanksChar = value;
    UpdateMask();
}

void TCustomDateEdit::SetCalendarHints(const TStrings& value) {
    FCalendarHints.Assign(value);
}

void TCustomDateEdit::SetPopupColor(TColor value) {
    FPopupColor = value;
    UpdatePopup();
}

void TCustomDateEdit::SetCalendarStyle(TCalendarStyle value) {
    if (value == FCalendarStyle)
        return;
    FCalendarStyle = value;
    // For the dialog style, the popup is detached from the edit before it is deleted, so the edit
    // never refers to a freed window. Any other style gets a new popup calendar with the current
    // settings.
    if (value == csDialog) {
        TPopupWindow* old = Popup();
        SetPopup(nullptr);
        delete old;
    } else {
        SetPopup(CreatePopupCalendar(this, layoutDirection() == Qt::RightToLeft));
        UpdatePopup();
    }
}

void TCustomDateEdit::SetStartOfWeek(TDayOfWeekName value) {
    FStartOfWeek = value;
    UpdatePopup();
}

void TCustomDateEdit::SetWeekends(TDaysOfWeek value) {
    FWeekends = value;
    UpdatePopup();
}

void TCustomDateEdit::SetWeekendColor(TColor value) {
    FWeekendColor = value;
    UpdatePopup();
}

void TCustomDateEdit::SetYearDigits(TYearDigits value) {
    if (value == FYearDigits)
        return;
    FYearDigits = value;
    UpdateMask();
}

// For the dialog style, OnButtonClick runs first and then the modal dialog opens. OnAcceptDate may
// change the date or veto it by clearing action; the date is applied only if action is still true.
void TCustomDateEdit::ButtonClick() {
    if (FCalendarStyle != csDialog) {
        TCustomComboEdit::ButtonClick();
        return;
    }
    if (OnButtonClick)
        OnButtonClick(this);
    TDateTime d = GetDate();
    bool action = SelectDate(d, DialogTitle, FStartOfWeek, FWeekends, FWeekendColor, &FCalendarHints);
    if (isEnabled() && isVisible())
        setFocus(Qt::OtherFocusReason);
    if (action && OnAcceptDate)
        OnAcceptDate(this, d, action);
    if (action) {
        SetDate(d);
        if (hasFocus())
            selectAll();
    }
}

void TCustomDateEdit::SetPopupValue(const QVariant& value) {
    if (Popup() == nullptr)
        return;
    // Text that does not parse opens the calendar at today.
    const TDateTime d = StrToDateFmtDef(FDateFormat, value.toString().toStdString(), kx::Date());
    Popup()->SetValue(d == NullDate ? kx::Date() : d);
}

// Without OnAcceptDate the value is always accepted. Otherwise the handler gets the value as a
// date (a double directly, or text parsed with the edit's format) and may change it or refuse it;
// an accepted date replaces value.
bool TCustomDateEdit::AcceptPopup(QVariant& value) {
    bool action = true;
    if (OnAcceptDate) {
        TDateTime d = NullDate;
        if (value.isValid() && !value.isNull())
            d = value.typeId() == QMetaType::Double
                    ? value.toDouble()
                    : StrToDateFmtDef(FDateFormat, value.toString().toStdString(),
                                      DefaultToday ? kx::Date() : NullDate);
        OnAcceptDate(this, d, action);
        if (action)
            value = d;
    }
    return action;
}

// A double is used directly; non-empty text that fails to parse gives NullDate, which SetDate
// turns into its fallback. OnChange fires only when SetDate marked the text modified, that is,
// when the date really changed.
void TCustomDateEdit::AcceptValue(const QVariant& value) {
    TDateTime d = NullDate;
    if (value.typeId() == QMetaType::Double)
        d = value.toDouble();
    else if (!value.toString().isEmpty())
        d = StrToDateFmtDef(FDateFormat, value.toString().toStdString(), NullDate);
    SetDate(d);
    if (isModified() && OnChange)
        OnChange(this);
}

void TCustomDateEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const QString text = event->text();
    auto* popup = dynamic_cast<TPopupCalendar*>(Popup());
    // While the popup calendar is shown, navigation keys, "+", "-" and "t" go to it rather than to
    // the text.
    if (GetPopupVisible() && popup != nullptr &&
        (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left || key == Qt::Key_Right ||
         key == Qt::Key_Up || key == Qt::Key_Down ||
         (keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus)) || text == "+" || text == "-" ||
         text == "t" || text == "T")) {
        popup->HandleKey(event);
        return;
    }
    const bool noShift = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (DirectInput() && noShift && keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
        // Keypad + or - with no modifiers moves one day from the shown date, or from today when
        // the text is empty, and selects the result.
        const TDateTime shown = TextStored() ? GetDate() : CutTime(kx::Date());
        ApplyDate(shown + (key == Qt::Key_Plus ? 1 : -1));
        event->accept();
        return;
    }
    // Other "+" and "-" characters are swallowed rather than typed when direct input is on.
    if (DirectInput() && (text == "+" || text == "-")) {
        event->accept();
        return;
    }
    if (DirectInput() && (text == "t" || text == "T")) {
        ApplyDate(kx::Date());
        event->accept();
        return;
    }
    TCustomComboEdit::keyPressEvent(event);
}

void TCustomDateEdit::focusOutEvent(QFocusEvent* event) {
    TCustomComboEdit::focusOutEvent(event);
    // Parse errors from CheckValidDate are handed to the application's exception handler, so they
    // do not escape the focus event; CheckValidDate has already moved focus back.
    if (CheckOnExit) {
        try {
            CheckValidDate();
        } catch (const std::exception& e) {
            Application()->HandleException(e);
        }
    }
}

void TCustomDateEdit::changeEvent(QEvent* event) {
    TCustomComboEdit::changeEvent(event);
    // A locale change can alter the separator and the short format, so the mask and the shown text
    // are rebuilt.
    if (event->type() == QEvent::LocaleChange)
        UpdateMask();
}

TDateEdit::TDateEdit(QWidget* parent) : TCustomDateEdit(parent) {}

// Rebuilds the mask and the shown date of every date edit found under each top-level widget, for
// use after the global date settings change.
void DateFormatChanged() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (TCustomDateEdit* edit : top->findChildren<TCustomDateEdit*>())
            edit->UpdateMask();
}

} // namespace kx
