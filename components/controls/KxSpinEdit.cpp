/*
 * Holds a number as text in a QLineEdit, as a float, an integer or hex, with one of two button
 * children inside its right edge: a standard up/down strip (TKxUpDown) or a square spin button
 * split along its diagonal (TKxSpinButton). Button clicks and the Up/Down keys all reach Spin.
 * Spin reads the text through GetValue, adds the increment, and writes the result back through
 * SetValue, which clamps it with CheckValue and formats it with FormatValue. RecreateButton builds
 * the child for the current kind, ResizeButton places it, and SetEditRect keeps the text clear of
 * it. TKxSpinButton caches three painted bitmaps and repeats clicks on a timer while held.
 */
#include "components/controls/KxSpinEdit.h"

#include "platform/core/Arith.h"
#include "platform/core/Convert.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kx {

namespace {

// A 6 by 6 arrow, black on white (white is drawn transparent).
void MakeArrow(TBitmap& bitmap, bool up) {
    // The rows draw the up arrow; the down arrow reads them bottom to top (5 - y), which mirrors
    // it vertically.
    static const char* const rows[6] = {"      ", "  ##  ", " #### ", "######", "      ", "      "};
    bitmap.SetSize(6, 6);
    TCanvas& c = bitmap.Canvas();
    c.Brush.SetColor(clWhite);
    c.FillRect(Rect(0, 0, 6, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            if (rows[up ? y : 5 - y][x] == '#')
                c.SetPixel(x, y, clBlack);
}

// Draws the glyph with its transparent colour left out.
void DrawGlyph(TCanvas& canvas, int x, int y, const TBitmap& glyph) {
    if (glyph.Empty())
        return;
    // Transparency is switched on in a local bitmap assigned from the glyph, so the flag is not
    // set on the glyph itself.
    TBitmap copy;
    copy.Assign(glyph);
    copy.SetTransparent(true);
    canvas.Draw(x, y, copy);
}

// Rounds to the nearest 64-bit integer, halves to even; values beyond the range take its ends.
int64_t RoundToInt64(double value) {
    // NaN gives 0. Values at or beyond ±2^63 take the range ends, because converting them to
    // int64_t would be undefined.
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    // nearbyint follows the current rounding mode, so to-nearest is forced for halves to even (2.5
    // → 2, 3.5 → 4). The caller's mode is restored afterwards.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(saved);
    return static_cast<int64_t>(r);
}

// Fixed-point text with `decimals` digits after the separator, from the value's first 15
// significant digits (rounded half away from zero on those digits); scientific notation when the
// integer part needs more than 15 digits.
std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Decimals arrive clamped to 0..255 by SetDecimal; only 18 are produced here.
    if (decimals > 18)
        decimals = 18;
    char buf[64];
    // %.14e yields 15 significant digits. For 123.456 with 2 decimals this is
    // "1.23456000000000e+02": digits "123456000000000", exponent 2, pointPos 3 and keep 5, giving
    // kept "12345". The next digit '6' rounds this up to "12346", which prints as "123.46".
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const bool negative = buf[0] == '-';
    const char* p = buf + (negative ? 1 : 0);
    std::string digits;
    for (; *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    const int exponent = std::atoi(p + 1);
    // An integer part of 16 or more digits needs more digits than the 15 carried, so the general
    // float text is used instead.
    if (exponent >= 15)
        return FloatToStr(value);
    // digits d0 d1 ... with the decimal point after position exponent + 1.
    const int pointPos = exponent + 1;
    const int keep = pointPos + decimals; // digits kept counting from d0
    std::string kept;
    bool roundUp = false;
    // keep is negative when the value lies below the last decimal place. For example, 0.0004 with
    // 2 decimals gives pointPos -3 and keep -1, so nothing is kept and no rounding happens; the
    // result is "0.00".
    if (keep < 0) {
        kept.clear();
    } else {
        kept = digits.substr(0, std::min<size_t>(keep, digits.size()));
        // The sign was stripped, so rounding works on the magnitude, half away from zero.
        if (static_cast<size_t>(keep) < digits.size())
            roundUp = digits[keep] >= '5';
        // When more places are asked for than the 15 digits supply, the missing ones are zeros.
        while (static_cast<int>(kept.size()) < keep)
            kept += '0';
    }
    // Integer string of all kept digits, rounded.
    int intPart = pointPos;
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        // The carry runs through trailing nines. For 9.995 with 2 decimals, kept "999" rounds to
        // "000", a leading '1' is inserted, and intPart becomes 2, giving "10.00". With keep 0,
        // such as 0.006 with 2 decimals, the carry alone yields "1", which prints as "0.01".
        while (i >= 0 && kept[i] == '9') {
            kept[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++kept[i];
        } else {
            kept.insert(kept.begin(), '1');
            ++intPart;
        }
    }
    // Left-pad so that there is at least one integer digit.
    std::string all = kept;
    int integerDigits = intPart;
    if (integerDigits <= 0) {
        // Zeros go in front until the digit string covers the point. For 0.05 with 2 decimals,
        // kept "5" becomes "005" with one integer digit, giving "0.05".
        all.insert(0, std::string(1 - integerDigits, '0'));
        // Only the last `decimals` digits remain after the point.
        integerDigits = static_cast<int>(all.size()) - decimals;
    }
    while (static_cast<int>(all.size()) < integerDigits + decimals)
        all += '0';
    std::string intText = all.substr(0, integerDigits);
    std::string fracText = all.substr(integerDigits, decimals);
    // Leading zeros are stripped but one integer digit is kept.
    size_t nz = intText.find_first_not_of('0');
    intText = nz == std::string::npos ? "0" : intText.substr(nz);
    // A result that prints as zero gets no minus sign, so -0.001 with 2 decimals shows "0.00".
    const bool zero = intText == "0" && fracText.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero) ? "-" : "";
    out += intText;
    if (decimals > 0) {
        out += DecimalSeparator();
        out += fracText;
    }
    return out;
}

// Hex text has no prefix; GetValue adds "$" back when parsing. Integer text goes through the same
// rounding, halves to even.
std::string FormatValue(double value, TValueType type, int decimals) {
    switch (type) {
    case vtFloat:
        return FormatFixed(value, decimals);
    case vtHex:
        return IntToHex(RoundToInt64(value), 1);
    case vtInt:
        break;
    }
    return std::to_string(RoundToInt64(value));
}

// This is the current style's scroll bar width; both the standard strip and GetButtonWidth cap it
// at 15 pixels.
int ScrollBarWidth() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

} // namespace

// ---- TKxSpinButton ------------------------------------------------------------------------------

TKxSpinButton::TKxSpinButton(QWidget* parent) : QWidget(parent) {
    // Starts at 20 by 20 with the built-in arrows as glyphs.
    resize(20, 20);
    MakeArrow(FUpGlyph, true);
    MakeArrow(FDownGlyph, false);
}

TKxSpinButton::~TKxSpinButton() = default;

// A null or empty bitmap restores the built-in arrow.
void TKxSpinButton::SetUpGlyph(const TBitmap* value) {
    if (value != nullptr && !value->Empty())
        FUpGlyph.Assign(*value);
    else
        MakeArrow(FUpGlyph, true);
    GlyphChanged();
}

void TKxSpinButton::SetDownGlyph(const TBitmap* value) {
    if (value != nullptr && !value->Empty())
        FDownGlyph.Assign(*value);
    else
        MakeArrow(FDownGlyph, false);
    GlyphChanged();
}

void TKxSpinButton::GlyphChanged() {
    // FInvalidate makes the next paint rebuild all three cached bitmaps.
    FInvalidate = true;
    update();
}

void TKxSpinButton::SetDown(TSpinButtonState value) {
    if (FDown != value) {
        FDown = value;
        update();
    }
}

// The diagonal from bottom left to top right splits the button, and points below the line y = H -
// (H/W)·x belong to the bottom half. On 20 by 20, (15, 10) lies below the line value 5, so it is
// the bottom half; (2, 10) lies above 18, so it is the top half. A zero width is taken as 1.
TSpinButtonState TKxSpinButton::HalfAt(int x, int y) const {
    const double w = width() > 0 ? width() : 1;
    return y > height() - (height() / w) * x ? sbBottomDown : sbTopDown;
}

void TKxSpinButton::TopClick() {
    if (!OnTopClick)
        return;
    OnTopClick(this);
    if (!FCaptured)
        FDown = sbNotDown;
}

void TKxSpinButton::BottomClick() {
    if (!OnBottomClick)
        return;
    OnBottomClick(this);
    if (!FCaptured)
        FDown = sbNotDown;
}

// The first click fires at once on press. Focus first moves to FFocusControl if that control takes
// tab focus and lacks focus.
void TKxSpinButton::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    FCaptured = true;
    QWidget* focus = FFocusControl;
    if (focus != nullptr && (focus->focusPolicy() & Qt::TabFocus) && focus->isEnabled() && !focus->hasFocus())
        focus->setFocus(Qt::MouseFocusReason);
    // Only a press from the released state starts a click series; otherwise the press only resumes
    // dragging.
    if (FDown == sbNotDown) {
        const QPoint p = event->position().toPoint();
        FLastDown = HalfAt(p.x(), p.y());
        FDown = FLastDown;
        if (FLastDown == sbBottomDown)
            BottomClick();
        else
            TopClick();
        update();
        if (!FRepeatTimer) {
            // The timer is made once, not threaded, and reused by later presses. It gets 400 ms as
            // the pause before repeating.
            FRepeatTimer = std::make_unique<TKxTimer>(nullptr);
            FRepeatTimer->SetThreaded(false);
        }
        FRepeatTimer->SetEnabled(false);
        FRepeatTimer->SetOnTimer([this](TComponent*) { TimerExpired(); });
        FRepeatTimer->SetInterval(400);
        FRepeatTimer->SetEnabled(true);
    }
    FDragging = true;
}

// While dragging, the pressed look shows only while the pointer stays inside the button and over
// the half first pressed. Because TimerExpired skips its click whenever FDown is sbNotDown, moving
// off pauses the repeats without stopping the timer.
void TKxSpinButton::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!FDragging)
        return;
    const QPoint p = event->position().toPoint();
    TSpinButtonState now = sbNotDown;
    if (p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height()) {
        const TSpinButtonState half = HalfAt(p.x(), p.y());
        now = half == FLastDown ? half : sbNotDown;
    }
    SetDown(now);
}

void TKxSpinButton::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Clearing FCaptured stops later timer expiries from clicking, even for a release outside the
    // button.
    FCaptured = false;
    if (!FDragging)
        return;
    FDragging = false;
    const QPoint p = event->position().toPoint();
    if (p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height()) {
        FDown = sbNotDown;
        FLastDown = sbNotDown;
        update();
    }
}

// The first expiry switches the interval to 100 ms, so after the 400 ms pause clicks come ten
// times a second. If a click handler throws, the timer is stopped before rethrowing, so the
// failure does not repeat every interval.
void TKxSpinButton::TimerExpired() {
    if (FRepeatTimer)
        FRepeatTimer->SetInterval(100);
    if (FDown == sbNotDown || !FCaptured)
        return;
    try {
        if (FDown == sbBottomDown)
            BottomClick();
        else
            TopClick();
    } catch (...) {
        if (FRepeatTimer)
            FRepeatTimer->SetEnabled(false);
        throw;
    }
}

void TKxSpinButton::changeEvent(QEvent* event) {
    // Switching enabled state forces the cached bitmaps to be redrawn.
    if (event->type() == QEvent::EnabledChange)
        GlyphChanged();
    QWidget::changeEvent(event);
}

// Paints the face, the frame and the diagonal, then bevels whose highlight and shadow colours swap
// for the pressed half. The glyphs are centred in the top-left and bottom-right quarters. On 20 by
// 20 with 6 by 6 glyphs, the up arrow sits at (3, 3), or (4, 4) when the top is pressed, and the
// down arrow sits at (11, 11).
void TKxSpinButton::DrawBitmap(TBitmap& bitmap, TSpinButtonState state) {
    const int W = width();
    const int H = height();
    bitmap.SetSize(W, H);
    TCanvas& c = bitmap.Canvas();
    c.Pen.SetWidth(1);
    c.Brush.SetColor(clBtnFace);
    c.Brush.SetStyle(bsSolid);
    c.FillRect(Rect(0, 0, W, H));

    c.Pen.SetColor(clWindowFrame);
    c.Brush.SetStyle(bsClear);
    c.Rectangle(0, 0, W, H);
    // This diagonal is the same split that HalfAt uses for hit testing.
    c.MoveTo(-1, H);
    c.LineTo(W, -1);

    c.Pen.SetColor(state == sbTopDown ? clBtnShadow : clBtnHighlight);
    c.MoveTo(1, H - 4);
    c.LineTo(1, 1);
    c.LineTo(W - 3, 1);

    c.Pen.SetColor(state == sbTopDown ? clBtnHighlight : clBtnShadow);
    if (state != sbTopDown) {
        c.MoveTo(1, H - 3);
        c.LineTo(W - 2, 0);
    }

    c.Pen.SetColor(state == sbBottomDown ? clBtnHighlight : clBtnShadow);
    c.MoveTo(2, H - 2);
    c.LineTo(W - 2, H - 2);
    c.LineTo(W - 2, 1);

    c.Pen.SetColor(state == sbBottomDown ? clBtnShadow : clBtnHighlight);
    c.MoveTo(2, H - 2);
    c.LineTo(W - 1, 1);
    c.Brush.SetStyle(bsSolid);

    const int d = state == sbTopDown ? 2 : 1;
    const int gw = FUpGlyph.Width(), gh = FUpGlyph.Height();
    DrawGlyph(c, int(Round(W / 4.0 - gw / 2.0)) + d, int(Round(H / 4.0 - gh / 2.0)) + d, FUpGlyph);
    const int dw = FDownGlyph.Width(), dh = FDownGlyph.Height();
    DrawGlyph(c, int(Round(3.0 * W / 4.0 - dw / 2.0)) - 1, int(Round(3.0 * H / 4.0 - dh / 2.0)) - 1,
              FDownGlyph);

    if (state == sbBottomDown) {
        c.Pen.SetColor(clBtnShadow);
        c.MoveTo(3, H - 2);
        c.LineTo(W - 1, 2);
    }
    c.Release();
}

void TKxSpinButton::DrawAllBitmap() {
    DrawBitmap(FTopDownBitmap, sbTopDown);
    DrawBitmap(FBottomDownBitmap, sbBottomDown);
    DrawBitmap(FNotDownBitmap, sbNotDown);
}

void TKxSpinButton::paintEvent(QPaintEvent*) {
    // The three bitmaps are only rebuilt after a resize or invalidation; otherwise painting just
    // copies the one for FDown.
    if (FNotDownBitmap.Width() != width() || FNotDownBitmap.Height() != height() || FInvalidate) {
        DrawAllBitmap();
        FInvalidate = false;
    }
    // A disabled button ends any drag.
    if (!isEnabled())
        FDragging = false;
    TCanvas canvas(this);
    switch (FDown) {
    case sbTopDown:
        canvas.Draw(0, 0, FTopDownBitmap);
        break;
    case sbBottomDown:
        canvas.Draw(0, 0, FBottomDownBitmap);
        break;
    case sbNotDown:
        canvas.Draw(0, 0, FNotDownBitmap);
        break;
    }
}

// ---- TKxUpDown ----------------------------------------------------------------------------------

TKxUpDown::TKxUpDown(QWidget* parent) : QWidget(parent) {}

TKxUpDown::~TKxUpDown() {
    OnClick = nullptr;
}

// Painted into a fresh bitmap on each paint. The top half is btNext and the bottom half is btPrev,
// and the pressed half swaps its bevel colours.
void TKxUpDown::paintEvent(QPaintEvent*) {
    TBitmap image;
    const int W = width(), H = height(), half = H / 2;
    image.SetSize(W, H);
    TCanvas& c = image.Canvas();
    for (int part = 0; part < 2; ++part) {
        const TRect r = part == 0 ? Rect(0, 0, W, half) : Rect(0, half, W, H);
        const bool down = FPressed == (part == 0 ? btNext : btPrev);
        c.Brush.SetColor(clBtnFace);
        c.FillRect(r);
        c.Pen.SetColor(down ? clBtnShadow : clBtnHighlight);
        c.MoveTo(r.Left, r.Bottom - 1);
        c.LineTo(r.Left, r.Top);
        c.LineTo(r.Right - 1, r.Top);
        c.Pen.SetColor(down ? clBtnHighlight : clBtnShadow);
        c.LineTo(r.Right - 1, r.Bottom - 1);
        c.LineTo(r.Left, r.Bottom - 1);
        // A small arrow in the middle of the half.
        const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
        c.Pen.SetColor(isEnabled() ? clBtnText : clGrayText);
        // Each arrow is three lines of 1, 3 and 5 pixels. The top arrow widens downward so it
        // points up, and the bottom arrow is its mirror image.
        for (int i = 0; i < 3; ++i) {
            const int y = part == 0 ? cy - 1 + i : cy + 1 - i;
            c.MoveTo(cx - i, y);
            c.LineTo(cx + i + 1, y);
        }
    }
    c.Release();
    TCanvas screen(this);
    screen.Draw(0, 0, image);
}

void TKxUpDown::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // The upper half means btNext and the lower half means btPrev. OnClick fires once per press,
    // with no auto-repeat.
    FPressed = event->position().y() < height() / 2 ? btNext : btPrev;
    update();
    if (OnClick)
        OnClick(this, static_cast<TUDBtnType>(FPressed));
}

void TKxUpDown::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Any button's release clears the pressed look.
    FPressed = -1;
    update();
}

// ---- TKxSpinEdit --------------------------------------------------------------------------------

TKxSpinEdit::TKxSpinEdit(QWidget* parent) : QLineEdit(parent) {
    setText("0");
    // Typing and setText both reach Change, so OnChange follows every text change unless FChanging
    // is set.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    RecreateButton();
    ResizeButton();
    SetEditRect();
}

TKxSpinEdit::~TKxSpinEdit() {
    // From here on FChanging keeps OnChange from firing.
    FChanging = true;
    delete FBtnWindow;
    delete FUpDown;
}

double TKxSpinEdit::GetValue() const {
    const std::string t = Text();
    try {
        switch (FValueType) {
        case vtFloat:
            return StrToFloat(t);
        case vtHex:
            // Hex text is parsed with a "$" prefix.
            return StrToInt("$" + t);
        case vtInt:
            return StrToInt(t);
        }
    } catch (const std::exception&) {
    }
    // Text that does not parse reads as FMinValue, truncated for integer and hex types; for
    // example, empty text with a minimum of 1.7 reads as 1.
    return FValueType == vtFloat ? FMinValue : std::trunc(FMinValue);
}

double TKxSpinEdit::CheckValue(double value) const {
    if (FMaxValue == FMinValue)
        return value;
    if (value < FMinValue)
        return FMinValue;
    if (value > FMaxValue)
        return FMaxValue;
    return value;
}

void TKxSpinEdit::SetValue(double value) {
    const QString t = QString::fromStdString(FormatValue(CheckValue(value), FValueType, FDecimal));
    // Writing the same text again changes nothing (and keeps the modified flag).
    if (t != text())
        setText(t);
}

int TKxSpinEdit::GetAsInteger() const {
    // Truncates toward zero (3.9 → 3, -3.9 → -3), then saturates to the int range.
    const double v = std::trunc(GetValue());
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

void TKxSpinEdit::SetAlignment(TAlignment value) {
    FAlignment = value;
    Qt::Alignment a = Qt::AlignLeft;
    if (value == taRightJustify)
        a = Qt::AlignRight;
    else if (value == taCenter)
        a = Qt::AlignHCenter;
    setAlignment(a | Qt::AlignVCenter);
}

void TKxSpinEdit::SetArrowKeys(bool value) {
    FArrowKeys = value;
    ResizeButton();
}

void TKxSpinEdit::SetButtonKind(TSpinButtonKind value) {
    const TSpinButtonKind old = GetButtonKind();
    FButtonKind = value;
    if (GetButtonKind() != old) {
        RecreateButton();
        ResizeButton();
        SetEditRect();
    }
}

void TKxSpinEdit::SetDecimal(int value) {
    // After a change of places, the current value is rewritten with the new number of places.
    value = std::clamp(value, 0, 255);
    if (value != FDecimal) {
        FDecimal = value;
        SetValue(GetValue());
    }
}

void TKxSpinEdit::SetMaxValue(double value) {
    // Setting a bound neither clamps nor rewrites the current text; focusOutEvent or the next
    // SetValue does.
    FMaxValue = value;
}

void TKxSpinEdit::SetMinValue(double value) {
    FMinValue = value;
}

void TKxSpinEdit::SetValueType(TValueType value) {
    if (value == FValueType)
        return;
    FValueType = value;
    // The text is re-read under the new type before being rewritten in it.
    SetValue(GetValue());
    if (FValueType == vtInt || FValueType == vtHex) {
        // Integer and hex types step by whole numbers: 2.5 rounds to 2, and 0.5 rounds to 0, which
        // becomes 1.
        FIncrement = static_cast<double>(RoundToInt64(FIncrement));
        if (FIncrement == 0)
            FIncrement = 1.0;
    }
}

void TKxSpinEdit::Change() {
    if (!FChanging && OnChange)
        OnChange(this);
}

void TKxSpinEdit::Spin(double step, bool up) {
    // A read-only edit only beeps.
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    const QString before = text();
    FChanging = true;
    try {
        SetValue(GetValue() + step);
    } catch (...) {
        FChanging = false;
        throw;
    }
    FChanging = false;
    // The comparison ignores case, so only a real change of value marks the edit modified and
    // fires OnChange, once per spin. OnTopClick or OnBottomClick fires after every spin, even one
    // stopped at a limit.
    if (before.compare(text(), Qt::CaseInsensitive) != 0) {
        setModified(true);
        Change();
    }
    if (up) {
        if (OnTopClick)
            OnTopClick(this);
    } else if (OnBottomClick) {
        OnBottomClick(this);
    }
}

void TKxSpinEdit::UpClick(QObject*) {
    Spin(FIncrement, true);
}

void TKxSpinEdit::DownClick(QObject*) {
    Spin(-FIncrement, false);
}

bool TKxSpinEdit::IsValidChar(char32_t key) const {
    // With the editor off, backspace and every printable character are refused; other control
    // characters pass.
    if (!FEditorEnabled && (key == 8 || key >= 32))
        return false;
    if (key < 32)
        return true;
    // Signs and digits pass anywhere in the text. A float allows one separator and one exponent
    // letter, and hex allows the letters A to F.
    if (key == '+' || key == '-' || (key >= '0' && key <= '9'))
        return true;
    const std::string t = Text();
    if (FValueType == vtFloat) {
        if (key == static_cast<unsigned char>(DecimalSeparator()) &&
            t.find(DecimalSeparator()) == std::string::npos)
            return true;
        if ((key == 'e' || key == 'E') && UpperCase(t).find('E') == std::string::npos)
            return true;
    } else if (FValueType == vtHex) {
        if ((key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f'))
            return true;
    }
    return false;
}

void TKxSpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Arrow keys spin.
    if (FArrowKeys && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (key == Qt::Key_Up)
            UpClick(this);
        else
            DownClick(this);
        event->accept();
        return;
    }
    const bool editing = FEditorEnabled && !isReadOnly();
    // Pasted or cut text passes only while editing, and it is not checked character by character.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) {
        if (editing)
            QLineEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    }
    // Deleting keys are no typed characters, but with the editor switched off they must not
    // change the text either.
    if (!FEditorEnabled &&
        (key == Qt::Key_Delete || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
         event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord) ||
         event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine))) {
        QApplication::beep();
        event->accept();
        return;
    }
    // The typed character.
    char32_t ch = 0;
    if (key == Qt::Key_Backspace)
        ch = 8;
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        ch = 13;
    else if (key == Qt::Key_Escape)
        ch = 27;
    else if (!event->text().isEmpty())
        ch = event->text().toUcs4().value(0);
    if (ch != 0 && !IsValidChar(ch)) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (ch == 13) {
        // The edit's own handling, then the dialog's default button.
        QLineEdit::keyPressEvent(event);
        event->ignore();
        return;
    }
    if (ch == 27) {
        // Escape is never handed to the edit.
        event->ignore(); // the dialog's cancel button
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TKxSpinEdit::focusInEvent(QFocusEvent* event) {
    // Only keyboard focus selects all, so a click keeps its caret position.
    if (FAutoSelect && event->reason() != Qt::MouseFocusReason)
        selectAll();
    QLineEdit::focusInEvent(event);
}

void TKxSpinEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only an out-of-range value is rewritten, clamped to the bounds. Text in range, or text that
    // does not parse, stays as typed.
    const double v = GetValue();
    if (CheckValue(v) != v)
        SetValue(v);
}

int TKxSpinEdit::MinHeight() const {
    // Font height plus 4 pixels and 1 more.
    return fontMetrics().height() + 4 * 1 + 1;
}

void TKxSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    if (height() < MinHeight()) {
        // The resize re-enters resizeEvent, and that call places the button.
        resize(width(), MinHeight());
        return;
    }
    ResizeButton();
    SetEditRect();
}

void TKxSpinEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        if (height() < MinHeight())
            resize(width(), MinHeight());
        SetEditRect();
    } else if (event->type() == QEvent::EnabledChange) {
        // The child button follows the edit's enabled state.
        if (FUpDown != nullptr) {
            FUpDown->setEnabled(isEnabled());
            ResizeButton();
        } else if (FButton != nullptr) {
            FButton->setEnabled(isEnabled());
        }
    }
}

int TKxSpinEdit::GetButtonWidth() const {
    if (FUpDown != nullptr)
        return FUpDown->width();
    if (FButton != nullptr)
        return FButton->width();
    // Without a child button, this is the width the standard strip would take.
    return std::min(ScrollBarWidth(), 15);
}

void TKxSpinEdit::UpDownClick(QObject* sender, TUDBtnType button) {
    // Focus moves to the edit before the spin.
    if ((focusPolicy() & Qt::TabFocus) && isEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    if (button == btNext)
        UpClick(sender);
    else
        DownClick(sender);
}

void TKxSpinEdit::RecreateButton() {
    // Deleting FBtnWindow also deletes FButton, its child, so only the pointer is cleared.
    delete FBtnWindow;
    FBtnWindow = nullptr;
    FButton = nullptr;
    delete FUpDown;
    FUpDown = nullptr;
    if (GetButtonKind() == bkStandard) {
        FUpDown = new TKxUpDown(this);
        FUpDown->resize(std::min(ScrollBarWidth(), 15), height());
        FUpDown->OnClick = [this](QObject* sender, TUDBtnType button) { UpDownClick(sender, button); };
        FUpDown->setEnabled(isEnabled());
        FUpDown->show();
    } else {
        // The spin button sits in its own window with an arrow cursor, so it does not show the
        // edit's text cursor. SetFocusControl makes a press give focus back to the edit.
        FBtnWindow = new QWidget(this);
        FBtnWindow->setCursor(Qt::ArrowCursor);
        FBtnWindow->resize(height(), height());
        FButton = new TKxSpinButton(FBtnWindow);
        FButton->SetFocusControl(this);
        FButton->OnTopClick = [this](QObject* sender) { UpClick(sender); };
        FButton->OnBottomClick = [this](QObject* sender) { DownClick(sender); };
        FButton->setEnabled(isEnabled());
        FBtnWindow->show();
        FButton->show();
    }
}

void TKxSpinEdit::ResizeButton() {
    const int W = width(), H = height();
    const int frame = hasFrame() ? 2 : 0;
    if (FUpDown != nullptr) {
        const int bw = std::min(ScrollBarWidth(), 15);
        // The strip runs down the right edge inside the 2-pixel frame.
        FUpDown->setGeometry(W - frame - bw, frame, bw, std::max(0, H - 2 * frame));
    } else if (FBtnWindow != nullptr) {
        // Inside the sunken frame: one pixel into the frame's inner edge on top and at the right.
        if (hasFrame())
            FBtnWindow->setGeometry(W - H + 1, 1, std::max(0, H - 3), std::max(0, H - 3));
        else
            FBtnWindow->setGeometry(W - H, 0, H, H);
        // For example, with W 100 and H 21 and a frame, the window is 18 by 18 at (80, 1), and the
        // button fills it.
        FButton->setGeometry(0, 0, FBtnWindow->width(), FBtnWindow->height());
    }
}

void TKxSpinEdit::SetEditRect() {
    // The right text margin is the button width plus 2, so text never runs under the button.
    setTextMargins(0, 0, GetButtonWidth() + 2, 0);
}

} // namespace kx
