/*
 * Gives a Qt program desktop helpers: a nested wait cursor, message boxes that answer with numeric
 * results, raising, finding and centring windows, transparent, disabled and recoloured bitmaps,
 * cell text drawing, command-line splitting and dialog-unit conversion. The screen cursor and the
 * wait depth are file-level state, so SetScreenCursor must be the only code that changes Qt's
 * override cursor, and each StartWait needs its StopWait. Every message box goes through
 * ExecMessageBox, where the OnShowMessageBox hook can answer in place of a shown box. With no
 * window system and no hook, the button used on escape is the answer. The bitmap routines turn
 * bitmaps into QImage, make a mask colour transparent with Masked and draw through DrawMasked.
 * Failures are thrown as EWin32Error, EResNotFound or EAbort.
 */
#include "components/controls/VclUtils.h"

#include "platform/core/Application.h"
#include "platform/core/Arith.h"
#include "platform/core/QtInput.h"
#include "platform/graphics/GdiConstants.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace kx {

// The cursor that StartWait shows. It is read only when the outermost StartWait runs, so a change
// made while waiting shows from the next outermost StartWait on.
TCursor WaitCursor = crHourGlass;

namespace {

// The screen cursor as a program-wide override cursor; at most one of ours is on Qt's stack.
TCursor ScreenCursor = crDefault;
// How deeply StartWait calls are nested. Only the step from 0 to 1 and the step back to 0 touch
// the cursor.
int WaitCount = 0;
// The screen cursor from before the outermost StartWait, put back by the StopWait that ends the
// nesting.
TCursor SavedCursor = crDefault;

} // namespace

TCursor GetScreenCursor() {
    return ScreenCursor;
}

// Keeps exactly one of our entries on Qt's override stack. It pushes only when leaving crDefault,
// changes that entry in place when one non-default cursor replaces another, and pops when
// returning to crDefault. The early return for an unchanged cursor matters, because pushing twice
// would leave an entry that a single restore could not remove.
void SetScreenCursor(TCursor cursor) {
    if (cursor == ScreenCursor)
        return;
    if (cursor == crDefault)
        QGuiApplication::restoreOverrideCursor();
    else if (ScreenCursor == crDefault)
        QGuiApplication::setOverrideCursor(QCursor(CursorShapeOf(cursor)));
    else
        QGuiApplication::changeOverrideCursor(QCursor(CursorShapeOf(cursor)));
    ScreenCursor = cursor;
}

// Example: StartWait, StartWait, StopWait still shows the wait cursor, and the second StopWait
// puts back the cursor that was saved first.
void StartWait() {
    if (WaitCount == 0) {
        SavedCursor = GetScreenCursor();
        SetScreenCursor(WaitCursor);
    }
    ++WaitCount;
}

void StopWait() {
    // A StopWait with no matching StartWait is ignored, so the count never goes negative.
    if (WaitCount <= 0)
        return;
    if (--WaitCount == 0)
        SetScreenCursor(SavedCursor);
}

// A null or disabled window gives false and nothing changes. A minimized window is restored only
// when restore is set, the window is visible and it is not maximized. It then takes focus.
bool SwitchToWindow(QWidget* window, bool restore) {
    if (window == nullptr || !window->isEnabled())
        return false;
    window->raise();
    window->activateWindow();
    if (restore && window->isVisible()) {
        if (!window->isMaximized() && window->isMinimized())
            window->showNormal();
        window->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// Returns the text unchanged. Every user-visible text in this file passes through it.
std::string ResStr(const std::string& text) {
    return text;
}

// A code of 0 means success and throws nothing. Any other code is thrown with the system's text
// for that errno value.
void RaiseWin32Error(int code) {
    if (code == 0)
        return;
    throw EWin32Error("Win32 Error.  Code: " + std::to_string(code) + ".\n" + std::strerror(code), code);
}

// Reads errno, so it must run right after the failing call, before anything else can change errno.
void CheckWin32(bool ok) {
    if (!ok)
        RaiseWin32Error(errno);
}

// Draws the rectangle as count equal bands along the direction, with each colour channel stepped
// from start to end by i·(end−start)/(count−1). Example: a width of 100 and 8 colours gives 8
// bands of 12 pixels. Red going from 0 to 255 makes band 3 about 3·255/7 ≈ 109. The last 4 pixels
// are filled with the end colour. For a reversed direction the two colours are swapped and the
// bands are still laid out from the top or left edge.
void GradientFillRect(TCanvas& canvas, const TRect& rect, TColor beginColor, TColor endColor,
                      TFillDirection direction, int colors) {
    const int width = rect.Right - rect.Left;
    const int height = rect.Bottom - rect.Top;
    if (width <= 0 || height <= 0)
        return;
    canvas.Pen.SetStyle(psSolid);
    canvas.Pen.SetMode(pmCopy);
    canvas.Brush.SetStyle(bsSolid);
    if (colors < 2) {
        canvas.Brush.SetColor(beginColor);
        canvas.FillRect(rect);
        return;
    }
    const bool vertical = direction == fdTopToBottom || direction == fdBottomToTop;
    const bool reverse = direction == fdBottomToTop || direction == fdRightToLeft;
    const int size = vertical ? height : width;
    // count never exceeds the size, so each band is at least one pixel whenever the size allows.
    // With a size of 1, count is still 2, the band is 0 and the single pixel is filled by the rest
    // step with the end colour.
    const int count = std::max(2, std::min(colors, size));
    const int band = size / count;
    TColor from = ColorToRGB(beginColor);
    TColor to = ColorToRGB(endColor);
    if (reverse)
        std::swap(from, to);
    auto part = [&](int start, int end, int i) { return start + MulDiv(i, end - start, count - 1); };
    auto fill = [&](int offset, int length, TColor color) {
        canvas.Brush.SetColor(color);
        canvas.FillRect(vertical
                            ? TRect{rect.Left, rect.Top + offset, rect.Right, rect.Top + offset + length}
                            : TRect{rect.Left + offset, rect.Top, rect.Left + offset + length, rect.Bottom});
    };
    if (band > 0) {
        for (int i = 0; i < count; ++i) {
            fill(i * band, band,
                 RGB(part(GetRValue(from), GetRValue(to), i), part(GetGValue(from), GetGValue(to), i),
                     part(GetBValue(from), GetBValue(to), i)));
        }
    }
    if (const int rest = size % count; rest > 0)
        fill(count * band, rest, to);
}

// Each step keeps size−i−1 characters and appends "...", so the first step drops two characters.
// Example: "Hello" tries "Hel...", then "He...", "H...", "...". It stops at the first text that
// fits, or after size steps, which leaves "...". Text that already fits is returned unchanged.
// Lengths count UTF-16 units.
std::string MinimizeText(const std::string& text, TCanvas& canvas, int maxWidth) {
    const QString full = QString::fromStdString(text);
    QString result = full;
    for (qsizetype i = 1; i <= full.size() && canvas.TextWidth(result) > maxWidth; ++i)
        result = full.left(std::max<qsizetype>(0, full.size() - i - 1)) + QStringLiteral("...");
    return result.toStdString();
}

// The average width is the width of all 52 letters, divided with integer division. The height is
// the height of that text.
TPoint GetAveCharSize(TCanvas& canvas) {
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QChar(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QChar(c);
    const TSize extent = canvas.TextExtent(letters);
    return TPoint{extent.cx / 52, extent.cy};
}

// ---- errors and system ----

void ResourceNotFound(const std::string& name) {
    // Every missing resource, named or numbered, ends in this exception.
    throw EResNotFound(ResStr("Resource " + name + " not found"));
}

void ResourceNotFound(int id) {
    ResourceNotFound(std::to_string(id));
}

// The cursor is reset first so the note is not shown under a wait cursor. The box is modeless and
// deletes itself when closed, so EAbort is thrown at once and unwinds the caller's operation while
// the note stays on screen.
void NotImplemented() {
    SetScreenCursor(crDefault);
    const std::string text = ResStr("Function not yet implemented");
    std::cerr << text << '\n';
    if (!Headless()) {
        auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(),
                                    QString::fromStdString(text), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
    throw EAbort("");
}

void* LoadDLL(const std::string& name) {
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
    // rather than on first use. RTLD_LOCAL keeps its symbols out of the global lookup.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        // The code the loader of the original platform gives for a module it cannot find.
        constexpr int errorModNotFound = 126;
        throw EWin32Error("Win32 Error.  Code: " + std::to_string(errorModNotFound) + ".\n" +
                              (reason != nullptr ? reason : ""),
                          errorModNotFound);
    }
    return handle;
}

void FreeDLL(void* handle) {
    if (handle != nullptr)
        dlclose(handle);
}

// The library is loaded only for this call and closed again. The result tells whether the
// DllRegisterServer entry exists and was called, whatever that entry returns.
bool RegisterServer(const std::string& name) {
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    bool found = false;
    if (void* entry = dlsym(handle, "DllRegisterServer"); entry != nullptr) {
        using TRegister = long (*)();
        reinterpret_cast<TRegister>(entry)();
        found = true;
    }
    dlclose(handle);
    return found;
}

void Beep() {
    SystemBeep();
}

// Reads up to three dotted numbers from the start of uname's release string; numbers that are
// missing stay 0. Example: release "6.1.0-13" gives "Windows  6.01.000" after the blanks at both
// ends are trimmed. The empty strings in the format leave two blanks after "Windows".
std::string GetWindowsVersion() {
    int major = 0, minor = 0, build = 0;
    utsname name{};
    if (uname(&name) == 0)
        std::sscanf(name.release, "%d.%d.%d", &major, &minor, &build);
    char text[64];
    std::snprintf(text, sizeof text, "Windows %s %d.%.2d.%.3d %s", "", major, minor, build, "");
    std::string result = text;
    const auto first = result.find_first_not_of(' ');
    const auto last = result.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : result.substr(first, last - first + 1);
}

// ---- message boxes ----

std::function<QAbstractButton*(QMessageBox& box)> OnShowMessageBox;

// The OnShowMessageBox hook takes precedence even with no window system, and its result counts as
// the button clicked. Without a hook and without a display, the result is null, which callers
// treat as closing without a button.
QAbstractButton* ExecMessageBox(QMessageBox& box) {
    if (OnShowMessageBox)
        return OnShowMessageBox(box);
    if (Headless())
        return nullptr;
    box.exec();
    return box.clickedButton();
}

namespace {

// The order of preference for the answer given when a box is closed without choosing a button.
constexpr QMessageBox::StandardButton EscapeOrder[] = {QMessageBox::Cancel, QMessageBox::No,
                                                       QMessageBox::Abort, QMessageBox::Ok};

// The answer when the box closes without a button (or cannot be shown at all).
QMessageBox::StandardButton EscapeOf(QMessageBox::StandardButtons buttons) {
    // Example: Yes|No gives No, Abort|Retry|Ignore gives Abort, and Yes|No|Cancel gives Cancel. A
    // set with none of the four, such as Retry alone, still gives Cancel.
    for (QMessageBox::StandardButton b : EscapeOrder)
        if (buttons & b)
            return b;
    return QMessageBox::Cancel;
}

// Shows the box (or lets the hook answer) and gives the standard button pressed; NoButton for a
// button of the caller's own.
QMessageBox::StandardButton RunBox(QMessageBox& box, QAbstractButton*& clicked) {
    clicked = ExecMessageBox(box);
    if (clicked == nullptr)
        return EscapeOf(box.standardButtons());
    // A button that is not a standard one maps to NoButton here, and ResultOf turns that into 0.
    return box.standardButton(clicked);
}

// Standard buttons become the numeric dialog results. The two "to all" buttons become the mr
// constants, and anything else becomes 0.
int ResultOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::NoToAll:
        return mrNoToAll;
    case QMessageBox::YesToAll:
        return mrYesToAll;
    default:
        return 0;
    }
}

} // namespace

// flags packs the button set in bits 0–3, the icon in bits 4–7 and the index of the default button
// in bits 8–11. Example: 0x104 gives Yes and No with No as the default. A button set or default
// index out of range falls back to entry 0.
int MsgBox(const std::string& caption, const std::string& text, unsigned flags) {
    using SB = QMessageBox::StandardButton;
    static const std::vector<SB> kinds[] = {
        {QMessageBox::Ok},
        {QMessageBox::Ok, QMessageBox::Cancel},
        {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
        {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
        {QMessageBox::Yes, QMessageBox::No},
        {QMessageBox::Retry, QMessageBox::Cancel},
    };
    const unsigned kind = flags & 0xF;
    const std::vector<SB>& buttons = kinds[kind < std::size(kinds) ? kind : 0];
    QMessageBox::StandardButtons set;
    for (SB b : buttons)
        set |= b;
    // With no display and no hook, no box is built and the escape answer is returned at once.
    if (Headless() && !OnShowMessageBox)
        return ResultOf(EscapeOf(set));
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONASTERISK:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), set,
                    QApplication::activeWindow());
    const size_t def = (flags >> 8) & 0xF;
    box.setDefaultButton(buttons[def < buttons.size() ? def : 0]);
    QAbstractButton* clicked = nullptr;
    return ResultOf(RunBox(box, clicked));
}

// Bit b of buttons selects standard[b], so the table's order must follow the button enumeration
// from mbYes to mbHelp. A NoButton entry adds nothing to the set.
int MsgDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    static const QMessageBox::StandardButton standard[] = {
        QMessageBox::Yes,     QMessageBox::No,       QMessageBox::Ok,     QMessageBox::Cancel,
        QMessageBox::Abort,   QMessageBox::Retry,    QMessageBox::Ignore, QMessageBox::NoButton,
        QMessageBox::NoToAll, QMessageBox::YesToAll, QMessageBox::Help};
    QMessageBox::StandardButtons set;
    for (int b = mbYes; b <= mbHelp; ++b)
        if (buttons & (1u << b))
            set |= standard[b];
    if (Headless() && !OnShowMessageBox)
        return ResultOf(EscapeOf(set));
    static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                              QMessageBox::Information, QMessageBox::Question,
                                              QMessageBox::NoIcon};
    static const char* const titles[] = {"Warning", "Error", "Information", "Confirm", nullptr};
    // icons and titles are indexed by the type's value. Any type outside mtWarning..mtCustom is
    // drawn as mtCustom, which has no icon and uses the application's name as its title.
    const int t = type >= mtWarning && type <= mtCustom ? type : mtCustom;
    const QString title = titles[t] != nullptr ? QString::fromStdString(ResStr(titles[t]))
                                               : QApplication::applicationDisplayName();
    QMessageBox box(icons[t], title, QString::fromStdString(text), set, QApplication::activeWindow());
    // The help context is only stored on the box as a property, for the hook or other code to
    // read.
    box.setProperty("HelpContext", helpContext);
    QAbstractButton* all = nullptr;
    if (buttons & (1u << mbAll))
        all = box.addButton(QMessageBox::tr("&All"), QMessageBox::YesRole);
    // The default button is the first present of Ok, Yes and Retry. When none is present, Qt's own
    // choice stands.
    for (QMessageBox::StandardButton def : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Retry})
        if (set & def) {
            box.setDefaultButton(def);
            break;
        }
    QAbstractButton* clicked = nullptr;
    const QMessageBox::StandardButton pressed = RunBox(box, clicked);
    // The custom "All" button is checked before the standard buttons because Qt reports it as
    // NoButton.
    if (all != nullptr && clicked == all)
        return mrAll;
    return ResultOf(pressed);
}

// ---- windows and focus ----

void ActivateWindow(QWidget* window) {
    if (window == nullptr)
        return;
    // SW_SHOW falls through to a plain show, so the window keeps its minimized or maximized state.
    ShowWinNoAnimate(window, SW_SHOW);
    window->raise();
    window->activateWindow();
}

// Returns whether the window was visible before the command, not after it.
bool ShowWinNoAnimate(QWidget* window, int command) {
    if (window == nullptr)
        return false;
    const bool wasVisible = window->isVisible();
    switch (command) {
    case SW_HIDE:
        window->hide();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        window->showNormal();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        window->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        window->showMaximized();
        break;
    case SW_SHOWNOACTIVATE:
    // The no-activate attribute is set only for this one show and then put back, so later shows of
    // the window activate as they did before.
    case SW_SHOWNA: {
        const bool before = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, before);
        break;
    }
    default:
        window->show();
        break;
    }
    return wasVisible;
}

// An empty name or title matches any window, but both empty give null. Names and titles are
// compared without regard to case, and the first match in Qt's top-level order is returned.
QWidget* FindPrevInstance(const std::string& className, const std::string& title) {
    if (className.empty() && title.empty())
        return nullptr;
    const QString cls = QString::fromStdString(className), caption = QString::fromStdString(title);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!cls.isEmpty() &&
            cls.compare(QLatin1String(w->metaObject()->className()), Qt::CaseInsensitive) != 0)
            continue;
        if (!caption.isEmpty() && caption.compare(w->windowTitle(), Qt::CaseInsensitive) != 0)
            continue;
        return w;
    }
    return nullptr;
}

// A minimized window is restored first, because ActivateWindow's plain show would leave it
// minimized.
bool ActivatePrevInstance(const std::string& className, const std::string& title) {
    QWidget* found = FindPrevInstance(className, title);
    if (found == nullptr)
        return false;
    if (found->isMinimized())
        found->showNormal();
    ActivateWindow(found);
    return true;
}

// True only while one of this application's windows is active.
bool IsForegroundTask() {
    return QApplication::activeWindow() != nullptr;
}

// Drops events of this type that are still queued for the object. Events already delivered or sent
// directly are unaffected.
void KillMessage(QObject* window, QEvent::Type message) {
    if (window != nullptr)
        QCoreApplication::removePostedEvents(window, int(message));
}

namespace {

// Without a primary screen this gives an empty rectangle. An empty work area falls back to the
// full screen geometry.
QRect PrimaryScreenRect(bool workArea) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    const QRect area = workArea ? screen->availableGeometry() : screen->geometry();
    return area.isEmpty() ? screen->geometry() : area;
}

// Top-left that centres size in area, pushed back so that it lies on the area.
QPoint CentreIn(const QRect& area, const QSize& size) {
    // Example: an area of 1920×1080 at the origin and a size of 800×600 give (560, 240). A window
    // 2000 wide gives x = −40, and the pushes bring it back to the area's left edge, 0. So an
    // oversized window is aligned to the top-left corner instead.
    int x = area.left() + (area.width() - size.width()) / 2;
    int y = area.top() + (area.height() - size.height()) / 2;
    x = std::min(x, area.left() + area.width() - size.width());
    y = std::min(y, area.top() + area.height() - size.height());
    return {std::max(x, area.left()), std::max(y, area.top())};
}

} // namespace

void CenterWindow(QWidget* window) {
    if (window == nullptr)
        return;
    // The full screen and the frame size are used, so the window's title bar is included when
    // centring.
    window->move(CentreIn(PrimaryScreenRect(false), window->frameGeometry().size()));
}

void CenterControl(QWidget* control) {
    if (control == nullptr)
        return;
    // A child is centred within its parent's size and clamped at 0, so a child larger than its
    // parent starts at the parent's corner.
    if (!control->isWindow() && control->parentWidget() != nullptr) {
        const QSize parent = control->parentWidget()->size();
        control->move(std::max(0, (parent.width() - control->width()) / 2),
                      std::max(0, (parent.height() - control->height()) / 2));
    } else {
        CenterWindow(control);
    }
}

TRect ScreenWorkArea() {
    const QRect r = PrimaryScreenRect(true);
    // The Qt rectangle is converted through left, top, width and height, so Right and Bottom are
    // one past the last pixel.
    return Bounds(r.left(), r.top(), r.width(), r.height());
}

std::string WindowClassName(QWidget* window) {
    if (window == nullptr)
        return {};
    // The meta-object class name, cut to 255 characters.
    return std::string(window->metaObject()->className()).substr(0, 255);
}

// A positive delay runs a nested event loop until the timer fires, so other events, including user
// input, are handled during the wait. Zero or less only handles the events already pending.
void Delay(int milliseconds) {
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TCursor DefineCursor(const std::string& name) {
    ResourceNotFound(name);
}

// ---- bitmaps ----

namespace {

// The alpha channel is forced to fully opaque so colours compare equal whatever alpha ToQColor
// gives.
QRgb Rgb(TColor color) {
    return ToQColor(color).rgb() | 0xFF000000u;
}

// A copy of the image in which every pixel of the mask colour is transparent.
QImage Masked(const QImage& image, TColor mask) {
    // The source alpha is discarded. A pixel whose RGB equals the mask becomes fully transparent,
    // and every other pixel is made fully opaque.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = Rgb(mask) & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = (row[x] & 0xFFFFFF) == key ? 0u : (row[x] | 0xFF000000u);
    }
    return out;
}

// Draws part of an image into a destination rectangle (negative sizes mirror) with the mask colour
// transparent; colour-on-colour stretching picks whole source pixels.
void DrawMasked(TCanvas& dest, const TRect& destRect, const QImage& image, const QRect& source, TColor mask) {
    const QImage part = Masked(image.copy(source), mask);
    // The canvas's stretch mode is saved and restored so the caller's setting survives the draw.
    const int mode = dest.SetStretchBltMode(COLORONCOLOR);
    dest.DrawImage(destRect, part, part.rect(), SRCCOPY);
    dest.SetStretchBltMode(mode);
}

} // namespace

// Recreates what lies behind the control: the parent's background for the control's area, then
// each visible sibling that overlaps it. Only siblings listed before the control in the parent's
// children are drawn. The loop stops at the control itself, so siblings after it are left out.
void CopyParentImage(QWidget* control, TCanvas& canvas) {
    QWidget* parent = control != nullptr ? control->parentWidget() : nullptr;
    if (parent == nullptr)
        return;
    const QRect bounds = control->geometry();
    if (bounds.isEmpty())
        return;
    // What the parent and the siblings leave unpainted stays as the canvas has it.
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    parent->render(&image, QPoint(), QRegion(bounds), QWidget::DrawWindowBackground);
    for (QObject* object : parent->children()) {
        if (object == control)
            break;
        auto* sibling = qobject_cast<QWidget*>(object);
        if (sibling == nullptr || sibling->isWindow() || sibling->isHidden() ||
            !sibling->geometry().intersects(bounds))
            continue;
        // The sibling is placed at its offset from the control's top-left, which can be negative.
        sibling->render(&image, sibling->pos() - bounds.topLeft(), QRegion(),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    canvas.DrawImage(Rect(0, 0, bounds.width(), bounds.height()), image, image.rect(), SRCCOPY);
}

// Copies the source region into a working bitmap first, so the source and destination canvases may
// be the same.
void StretchBltTransparent(TCanvas& dest, int x, int y, int width, int height, TCanvas& source, int srcX,
                           int srcY, int srcWidth, int srcHeight, TColor maskColor) {
    if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return;
    // A negative source size mirrors, as a negative destination size does.
    if (srcWidth < 0) {
        // Example: srcX 10 with srcWidth −4 becomes srcX 6 with srcWidth 4. The destination x 0
        // with width 20 becomes x 20 with width −20, so the copy is drawn mirrored.
        srcX += srcWidth;
        srcWidth = -srcWidth;
        x += width;
        width = -width;
    }
    if (srcHeight < 0) {
        srcY += srcHeight;
        srcHeight = -srcHeight;
        y += height;
        height = -height;
    }
    TBitmap work;
    work.SetSize(srcWidth, srcHeight);
    work.Canvas().CopyMode = cmSrcCopy;
    work.Canvas().CopyRect(Bounds(0, 0, srcWidth, srcHeight), source,
                           Bounds(srcX, srcY, srcWidth, srcHeight));
    const QImage image = work.ToImage();
    DrawMasked(dest, Bounds(x, y, width, height), image, image.rect(), maskColor);
}

void DrawTransparentBitmap(TCanvas& dest, TBitmap& bitmap, int x, int y, TColor maskColor) {
    const QImage image = bitmap.ToImage();
    DrawMasked(dest, Bounds(x, y, image.width(), image.height()), image, image.rect(), maskColor);
}

// Widths or heights below 1 take the bitmap's size, and an empty source rectangle means the whole
// bitmap. clNone draws opaquely with the destination's CopyMode. Otherwise a monochrome bitmap
// keys out white, and clDefault keys out the colour of the bottom-left pixel.
void StretchBitmapRectTransparent(TCanvas& dest, int x, int y, int width, int height, const TRect& srcRect,
                                  TBitmap& bitmap, TColor transparentColor) {
    if (bitmap.Empty())
        return;
    if (width < 1)
        width = bitmap.Width();
    if (height < 1)
        height = bitmap.Height();
    TRect src = srcRect;
    if (src.Width() < 1 || src.Height() < 1)
        src = Rect(0, 0, bitmap.Width(), bitmap.Height());
    const QImage image = bitmap.ToImage();
    const QRect source(src.Left, src.Top, src.Width(), src.Height());
    const TRect target = Bounds(x, y, width, height);
    if (transparentColor == clNone) {
        const int mode = dest.SetStretchBltMode(bitmap.Monochrome() ? BLACKONWHITE : COLORONCOLOR);
        dest.DrawImage(target, image, source, dest.CopyMode);
        dest.SetStretchBltMode(mode);
        return;
    }
    TColor mask = transparentColor;
    if (bitmap.Monochrome())
        mask = clWhite;
    else if (mask == clDefault)
        mask = FromQRgb(image.pixel(0, image.height() - 1));
    DrawMasked(dest, target, image, source, mask);
}

void DrawBitmapRectTransparent(TCanvas& dest, int x, int y, const TRect& srcRect, TBitmap& bitmap,
                               TColor transparentColor) {
    // The source rectangle's own size is the target size, so nothing is stretched.
    StretchBitmapRectTransparent(dest, x, y, srcRect.Width(), srcRect.Height(), srcRect, bitmap,
                                 transparentColor);
}

void DrawBitmapTransparent(TCanvas& dest, int x, int y, TBitmap& bitmap, TColor transparentColor) {
    // Rect(0,0,0,0) selects the whole bitmap.
    StretchBitmapRectTransparent(dest, x, y, bitmap.Width(), bitmap.Height(), Rect(0, 0, 0, 0), bitmap,
                                 transparentColor);
}

// Fills a new bitmap of the same size with newColor, then draws the original over it with oldColor
// transparent, so exactly the oldColor pixels show newColor. The caller owns the result.
std::unique_ptr<TBitmap> ChangeBitmapColor(TBitmap& bitmap, TColor oldColor, TColor newColor) {
    auto result = std::make_unique<TBitmap>();
    result->SetSize(bitmap.Width(), bitmap.Height());
    TCanvas& c = result->Canvas();
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(newColor);
    c.FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
    if (!bitmap.Empty()) {
        const QImage image = bitmap.ToImage();
        DrawMasked(c, Rect(0, 0, image.width(), image.height()), image, image.rect(), oldColor);
    }
    // The canvas is released only after the drawing is finished.
    c.Release();
    return result;
}

// Pixels of the outline colour form a mask. It is painted once at (1,1) in the highlight colour
// and then at (0,0) in the shadow colour, so the shadow covers the highlight where the two
// overlap. Every other pixel is backColor. An empty source gives an empty bitmap of the same size.
std::unique_ptr<TBitmap> CreateDisabledBitmapEx(TBitmap& source, TColor outlineColor, TColor backColor,
                                                TColor highlightColor, TColor shadowColor,
                                                bool drawHighlight) {
    auto result = std::make_unique<TBitmap>();
    const int w = source.Width(), h = source.Height();
    result->SetSize(w, h);
    if (w <= 0 || h <= 0)
        return result;
    // The mask: exactly the pixels of the outline colour.
    const QImage src = source.ToImage().convertToFormat(QImage::Format_RGB32);
    const QRgb outline = Rgb(outlineColor) & 0xFFFFFF;
    std::vector<bool> mask(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x)
            mask[size_t(y) * size_t(w) + size_t(x)] = (row[x] & 0xFFFFFF) == outline;
    }
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Rgb(backColor));
    // Shifts the mask by (dx, dy). Rows and columns before the shift receive nothing, so a shift
    // of 1 leaves row 0 and column 0 uncovered.
    auto paint = [&](int dx, int dy, QRgb colour) {
        for (int y = std::max(0, dy); y < h; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = std::max(0, dx); x < w; ++x)
                if (mask[size_t(y - dy) * size_t(w) + size_t(x - dx)])
                    row[x] = colour;
        }
    };
    if (drawHighlight)
        paint(1, 1, Rgb(highlightColor));
    paint(0, 0, Rgb(shadowColor));
    result->AssignImage(out);
    return result;
}

std::unique_ptr<TBitmap> CreateDisabledBitmap(TBitmap& source, TColor outlineColor) {
    return CreateDisabledBitmapEx(source, outlineColor, clBtnFace, clBtnHighlight, clBtnShadow, true);
}

// Cells are numbered row by row. Example: index 5 with 4 columns is column 1, row 1. Cell sizes
// use integer division, so leftover pixels at the right and bottom are never copied. Other
// graphics are drawn shifted onto a silver background.
void AssignBitmapCell(TGraphic& source, TBitmap& dest, int columns, int rows, int index) {
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    index = std::max(0, index);
    const int cw = source.Width() / columns, ch = source.Height() / rows;
    const int left = (index % columns) * cw, top = (index / columns) * ch;
    dest.SetSize(cw, ch);
    TCanvas& c = dest.Canvas();
    if (auto* bitmap = dynamic_cast<TBitmap*>(&source)) {
        const QImage image = bitmap->ToImage();
        c.DrawImage(Rect(0, 0, cw, ch), image, QRect(left, top, cw, ch), SRCCOPY);
        dest.SetTransparentColor(bitmap->TransparentColor());
    } else {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(clSilver);
        c.FillRect(Rect(0, 0, cw, ch));
        source.Draw(c, Bounds(-left, -top, source.Width(), source.Height()));
    }
    c.Release();
    dest.SetTransparent(source.Transparent());
}

// Uses the icon's first available size, or 32×32 when it lists none. The background colour fills
// the bitmap under the icon and becomes its transparent colour.
std::unique_ptr<TBitmap> CreateBitmapFromIcon(const QIcon& icon, TColor backColor) {
    const QList<QSize> sizes = icon.availableSizes();
    const QSize size = sizes.isEmpty() ? QSize(32, 32) : sizes.front();
    auto result = std::make_unique<TBitmap>();
    result->SetSize(size.width(), size.height());
    TCanvas& c = result->Canvas();
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(backColor);
    c.FillRect(Rect(0, 0, size.width(), size.height()));
    if (!icon.isNull()) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        c.DrawImage(Rect(0, 0, size.width(), size.height()), image, image.rect(), SRCCOPY);
    }
    c.Release();
    result->SetTransparentColor(backColor);
    result->SetTransparent(true);
    return result;
}

QIcon CreateIconFromBitmap(TBitmap& bitmap, TColor transparentColor) {
    if (bitmap.Empty())
        return {};
    // clDefault takes the bitmap's own transparent colour.
    const TColor mask = transparentColor == clDefault ? bitmap.TransparentColor() : transparentColor;
    return QIcon(QPixmap::fromImage(Masked(bitmap.ToImage(), mask)));
}

// An 8×8 checkerboard: pixels where x and y have the same parity, including (0,0), get color2, and
// the others get color1.
std::unique_ptr<TBitmap> CreateTwoColorsBrushPattern(TColor color1, TColor color2) {
    QImage image(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, (x % 2) == (y % 2) ? Rgb(color2) : Rgb(color1));
    auto result = std::make_unique<TBitmap>();
    result->SetSize(8, 8);
    result->AssignImage(image);
    return result;
}

// The rectangle is converted to device coordinates so the hatch lines up with device pixels. A
// pixel is black when (x + y) mod 4 is 3, so device pixel (1,2) is black. ANDing leaves the other
// pixels unchanged and turns the black ones black.
void ShadeRect(TCanvas& canvas, const TRect& rect) {
    TPoint corners[2] = {rect.TopLeft(), rect.BottomRight()};
    canvas.LPtoDP(corners, 2);
    const int left = std::min(corners[0].X, corners[1].X), top = std::min(corners[0].Y, corners[1].Y);
    const int w = std::abs(corners[1].X - corners[0].X), h = std::abs(corners[1].Y - corners[0].Y);
    if (w == 0 || h == 0)
        return;
    // The hatch stays put on the device whatever the rectangle, as a brush pattern does.
    QImage pattern(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(pattern.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = (((left + x + top + y) % 4 + 4) % 4) == 3 ? 0xFF000000u : 0xFFFFFFFFu;
    }
    canvas.DrawImage(rect, pattern, pattern.rect(), SRCAND);
}

// ---- text ----

namespace {

// Grows to the largest cell ever drawn through it; freed when the program ends.
TBitmap& ScratchBitmap(int width, int height) {
    // One bitmap shared by every call. It only grows, so a large cell keeps its memory until the
    // program ends.
    static TBitmap scratch;
    if (width > scratch.Width() || height > scratch.Height())
        scratch.SetSize(std::max(width, scratch.Width()), std::max(height, scratch.Height()));
    return scratch;
}

// A format bit that WriteText adds for right-to-left reading order.
constexpr unsigned DT_RTLREADING = 0x20000;

} // namespace

void WriteText(TCanvas& canvas, const TRect& rect, int dx, int dy, const std::string& text,
               TAlignment alignment, bool wordWrap, bool rightToLeft) {
    const QString s = QString::fromStdString(text);
    const int w = rect.Width(), h = rect.Height();
    // Wrapped text and text containing a carriage return are drawn off-screen with DrawText, then
    // copied over the whole rectangle, so the brush colour replaces the cell's background. Other
    // text is drawn in one line with TextRect, clipped to the rectangle.
    if (wordWrap || s.contains(QLatin1Char('\r'))) {
        if (w <= 0 || h <= 0)
            return;
        static const unsigned flags[3] = {DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX,
                                          DT_RIGHT | DT_EXPANDTABS | DT_NOPREFIX,
                                          DT_CENTER | DT_EXPANDTABS | DT_NOPREFIX};
        // Indexed by alignment in the order left, right, centre.
        unsigned format = flags[alignment];
        if (wordWrap)
            format |= DT_WORDBREAK;
        if (rightToLeft)
            format |= DT_RTLREADING;
        TBitmap& scratch = ScratchBitmap(w, h);
        TCanvas& c = scratch.Canvas();
        c.Font.Assign(canvas.Font);
        c.Brush.Assign(canvas.Brush);
        c.Brush.SetStyle(bsSolid);
        c.FillRect(Rect(0, 0, w, h));
        c.SetBkMode(TRANSPARENT);
        TRect area = Rect(dx, dy, w - 1, h - 1);
        c.DrawText(s, area, format);
        canvas.CopyRect(rect, c, Rect(0, 0, w, h));
        return;
    }
    int x = rect.Left + dx;
    if (alignment == taRightJustify)
        x = rect.Right - canvas.TextWidth(s) - 3;
    else if (alignment == taCenter)
        x = rect.Left + w / 2 - canvas.TextWidth(s) / 2;
    canvas.TextRect(rect, x, rect.Top + dy, s);
}

// The text is always 2 pixels in from the left. Vertically it is 2 pixels down, or centred with at
// least 1, or at the bottom with at least 2. Example: a height of 20 and a text height of 14 give
// 3 when centred and 6 at the bottom.
void DrawCellTextEx(TCanvas& canvas, const TRect& rect, const std::string& text, TAlignment alignment,
                    TVertAlignment vertAlignment, bool wordWrap, bool rightToLeft) {
    int dy = 2;
    if (vertAlignment == vaCenter)
        dy = std::max(1, (rect.Height() - canvas.TextHeight("W")) / 2);
    else if (vertAlignment == vaBottomJustify)
        dy = std::max(2, rect.Height() - canvas.TextHeight("W"));
    WriteText(canvas, rect, 2, dy, text, alignment, wordWrap, rightToLeft);
}

void DrawCellText(TCanvas& canvas, const TRect& rect, const std::string& text, TAlignment alignment,
                  TVertAlignment vertAlignment, bool rightToLeft) {
    // Only centred text wraps.
    DrawCellTextEx(canvas, rect, text, alignment, vertAlignment, alignment == taCenter, rightToLeft);
}

void DrawCellBitmap(TCanvas& canvas, const TRect& rect, TGraphic& graphic) {
    // A graphic larger than the cell gets negative offsets and spills over equally on both sides.
    canvas.Draw(rect.Left + (rect.Width() - graphic.Width()) / 2,
                rect.Top + (rect.Height() - graphic.Height()) / 2, graphic);
}

// ---- strings and geometry ----

std::string DropT(const std::string& s) {
    // "TForm" becomes "Form". A lone "T" is kept, because the rest would be empty.
    if (s.size() > 1 && (s[0] == 'T' || s[0] == 't'))
        return s.substr(1);
    return s;
}

// The whole text is lower-cased before its first character is upper-cased. Example: "hELLO wORLD"
// gives "Hello world".
std::string AnsiUpperFirstChar(const std::string& s) {
    QString q = QString::fromStdString(s).toLower();
    if (!q.isEmpty()) {
        // The first character may be a surrogate pair.
        const qsizetype n = q.at(0).isHighSurrogate() && q.size() > 1 ? 2 : 1;
        q = q.left(n).toUpper() + q.mid(n);
    }
    return q.toStdString();
}

namespace {

// The next argument of a command line from position at: runs of characters 1 to 32 separate
// arguments, a double quote runs to the next one (the quotes are not copied), a pair of double
// quotes before an argument is skipped. At most 255 characters are kept.
std::string NextArgument(const std::string& line, size_t& at) {
    // Example: in  `""abc "d e"f` the blanks and the leading pair of quotes are skipped, the first
    // call gives abc and the next gives `d ef`.
    auto blank = [&](size_t i) { return i < line.size() && static_cast<unsigned char>(line[i]) <= ' '; };
    for (;;) {
        while (blank(at))
            ++at;
        if (at + 1 < line.size() && line[at] == '"' && line[at + 1] == '"')
            at += 2;
        else
            break;
    }
    std::string arg;
    auto keep = [&](char c) {
        if (arg.size() < 255)
            arg += c;
    };
    while (at < line.size() && !blank(at)) {
        if (line[at] == '"') {
            ++at;
            while (at < line.size() && line[at] != '"')
                keep(line[at++]);
            // An unclosed quote runs to the end of the line.
            if (at < line.size())
                ++at;
        } else {
            keep(line[at++]);
        }
    }
    return arg;
}

} // namespace

// The arguments after the program are joined with single blanks. Any argument containing a blank
// is put back in double quotes. Tabs and other control characters do not cause quoting.
void SplitCommandLine(const std::string& line, std::string& exe, std::string& params) {
    size_t at = 0;
    exe = NextArgument(line, at);
    params.clear();
    for (;;) {
        std::string arg = NextArgument(line, at);
        // The loop ends on an empty argument found at the end of the line.
        if (arg.empty() && at >= line.size())
            break;
        if (arg.find(' ') != std::string::npos)
            arg = '"' + arg + '"';
        if (!params.empty())
            params += ' ';
        params += arg;
    }
}

// An unset variable and an empty value both give an empty string. Values are cut to 2048 bytes.
std::string GetEnvVar(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::string(value).substr(0, 2048) : std::string();
}

bool CompareMem(const void* a, const void* b, std::size_t size) {
    // With a size of 0 the pointers are never read, so null pointers are allowed.
    return size == 0 || std::memcmp(a, b, size) == 0;
}

bool PointInPolyRgn(const TPoint& p, std::span<const TPoint> points) {
    QPolygon polygon;
    for (const TPoint& pt : points)
        polygon << QPoint(pt.X, pt.Y);
    // Fewer than 3 points never contain anything. The winding rule counts areas where the outline
    // overlaps itself as inside.
    return polygon.size() > 2 && polygon.containsPoint(QPoint(p.X, p.Y), Qt::WindingFill);
}

namespace {

// The base units of dialog layout: the average width of the letters and the height of the
// application's font.
QSize DialogBaseUnits() {
    // Measured again on every call. Both values are at least 1, so the pixel-to-unit conversions
    // never divide by zero.
    const QFontMetrics metrics(QApplication::font());
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QChar(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QChar(c);
    return {std::max(1, metrics.horizontalAdvance(letters) / 52), std::max(1, metrics.height())};
}

} // namespace

int DialogUnitsToPixelsX(int units) {
    // Horizontal dialog units are quarters of the base width. Example: a base of 7 turns 100 units
    // into 175 pixels, and 175 pixels back into 100 units. Results are cut to 16 bits.
    return std::int16_t(units * DialogBaseUnits().width() / 4);
}
int DialogUnitsToPixelsY(int units) {
    // Vertical dialog units are eighths of the base height.
    return std::int16_t(units * DialogBaseUnits().height() / 8);
}
int PixelsToDialogUnitsX(int pixels) {
    return std::int16_t(pixels * 4 / DialogBaseUnits().width());
}
int PixelsToDialogUnitsY(int pixels) {
    return std::int16_t(pixels * 8 / DialogBaseUnits().height());
}

// ---- image lists and turned fonts ----

void ImageListDrawDisabled(std::span<const QImage> images, TCanvas& canvas, int x, int y, int index,
                           TColor highlightColor, TColor grayColor, bool drawHighlight) {
    // An index outside the list or a null image draws nothing.
    if (index < 0 || std::size_t(index) >= images.size() || images[std::size_t(index)].isNull())
        return;
    const QImage image = images[std::size_t(index)].convertToFormat(QImage::Format_ARGB32);
    const TColor brush = canvas.Brush.Color();
    // The silhouette (the image's opaque pixels) painted in one colour; the rest is a key colour
    // that the masked drawing leaves out.
    auto paint = [&](int px, int py, TColor color) {
        const QRgb rgb = ToQColor(color).rgb();
        // Flipping the lowest blue bit makes a key colour that always differs from the fill
        // colour, so only the silhouette is drawn.
        const QRgb key = rgb ^ 0x000001;
        QImage silhouette(image.size(), QImage::Format_RGB32);
        for (int row = 0; row < image.height(); ++row) {
            const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            QRgb* out = reinterpret_cast<QRgb*>(silhouette.scanLine(row));
            for (int col = 0; col < image.width(); ++col)
                out[col] = qAlpha(in[col]) > 0 ? rgb : key;
        }
        DrawMasked(canvas, Bounds(px, py, image.width(), image.height()), silhouette, silhouette.rect(),
                   FromQRgb(key));
    };
    // The highlight goes one pixel down and right first, and the gray silhouette is drawn over it.
    if (drawHighlight)
        paint(x + 1, y + 1, highlightColor);
    paint(x, y, grayColor);
    // The canvas's brush colour is put back after drawing.
    canvas.Brush.SetColor(brush);
}

TRotatedFont CreateRotatedFont(const TFont& font, int angle) {
    TRotatedFont result;
    result.Font.Assign(font);
    // A font named "Default" is given the application's actual font family.
    if (font.Name() == "Default")
        result.Font.SetName(QGuiApplication::font().family().toStdString());
    // The angle in degrees is stored in tenths. Example: 45 becomes 450.
    result.Escapement = angle * 10;
    return result;
}

void SelectRotatedFont(TCanvas& canvas, const TRotatedFont& font) {
    canvas.Font.Assign(font.Font);
    // Tenths are turned back into degrees. Example: 450 becomes 45.0.
    canvas.SetTextAngle(font.Escapement / 10.0);
}

} // namespace kx
