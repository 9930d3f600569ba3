/*
 * Checks the spin edit's text formatting per value type, reading back text and clamping it, step
 * events and the modified flag, which keys it accepts, Enter and Escape reaching a dialog, and the
 * inner spin button's halves, repeat timer, error handling and drawing. The key, typing, focus-out
 * and mouse helpers send events synchronously to the widget, so each check sees the result at
 * once.
 */
#include "components/controls/KxSpinEdit.h"

#include "platform/core/Convert.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

// Sends only a KeyPress with no matching release; the tests here assert after the press alone.
void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
}

// Lowercase letters map to Qt::Key_A..Key_Z. Other characters pass their own code, which for
// digits, '.', '-' and uppercase letters is already the Qt key code.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text)
        Key(w, c.unicode() >= 'a' && c.unicode() <= 'z' ? Qt::Key_A + (c.unicode() - 'a') : c.unicode(),
            QString(c));
}

// A FocusOut is how the tests trigger the check the edit performs when it is left.
void Leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

void Mouse(QWidget* w, QEvent::Type type, int x, int y) {
    const QPointF p(x, y);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(KxSpinEdit, ValueTextPerType) {
    // The expected float texts use '.', so the test requires that decimal separator.
    ASSERT_EQ(DecimalSeparator(), '.');
    TKxSpinEdit e;
    EXPECT_EQ(e.Text(), "0");
    struct Case {
        TValueType type;
        double value;
        const char* text;
    };
    // The int cases expect a half to round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and
    // -2.5 gives -2. Hex -1 shows as 16 F digits, a float keeps two decimals (-0.001 shows as
    // "0.00" with no sign), and 1e30 saturates to the largest 64-bit integer.
    const Case cases[] = {
        {vtInt, 2.5, "2"},
        {vtInt, 3.5, "4"},
        {vtInt, -2.5, "-2"},
        {vtHex, 255, "FF"},
        {vtHex, -1, "FFFFFFFFFFFFFFFF"},
        {vtFloat, 1.5, "1.50"},
        {vtFloat, 2.675, "2.68"},
        {vtFloat, -0.001, "0.00"},
        {vtInt, 1e30, "9223372036854775807"},
    };
    for (const Case& c : cases) {
        e.SetValueType(c.type);
        e.SetValue(c.value);
        EXPECT_EQ(e.Text(), c.text) << c.value;
    }
    // Reading back: text that does not convert gives MinValue (truncated for whole numbers).
    e.SetMinValue(1.75);
    e.SetValueType(vtHex);
    e.SetText("ff");
    EXPECT_EQ(e.GetValue(), 255);
    e.SetText("FFFFFFFFFFFFFFFF");
    // Text that does not convert, such as sixteen F digits in hex, 12.7 or 99999999999 as an
    // integer, falls back to MinValue 1.75 truncated to 1; the float type returns 1.75
    // untruncated.
    EXPECT_EQ(e.GetValue(), 1);
    e.SetValueType(vtInt);
    e.SetText("12.7");
    EXPECT_EQ(e.GetValue(), 1);
    e.SetText("99999999999");
    EXPECT_EQ(e.GetValue(), 1);
    e.SetValueType(vtFloat);
    e.SetText("abc");
    EXPECT_EQ(e.GetValue(), 1.75);
}

TEST(KxSpinEdit, ValueTypeChangeRereadsText) {
    TKxSpinEdit e;
    e.SetValueType(vtFloat);
    e.SetIncrement(0.4);
    e.SetText("10");
    // The hex reading of "10" gives 16, and writing 16 back in hex leaves the text unchanged.
    e.SetValueType(vtHex); // read as hexadecimal: 16, written back as 10
    EXPECT_EQ(e.Text(), "10");
    EXPECT_EQ(e.GetValue(), 16);
    EXPECT_EQ(e.Increment(), 1.0); // 0.4 rounds to 0, which becomes 1
    e.SetText("A");
    e.SetValueType(vtInt); // "A" does not read as decimal: MinValue
    EXPECT_EQ(e.Text(), "0");
    e.SetText("12");
    e.SetValueType(vtFloat);
    // Setting one decimal reformats the value 12 to "12.0".
    e.SetDecimal(1);
    EXPECT_EQ(e.Text(), "12.0");
}

TEST(KxSpinEdit, ClampOnWriteAndOnExit) {
    TKxSpinEdit e;
    // Without limits nothing is clamped.
    e.DownClick(nullptr);
    EXPECT_EQ(e.Text(), "-1");
    e.SetMinValue(1);
    e.SetMaxValue(10);
    e.SetValue(25);
    EXPECT_EQ(e.Text(), "10");
    // SetText does not clamp; only leaving the field brings "25" down to 10.
    e.SetText("25");
    Leave(&e);
    EXPECT_EQ(e.Text(), "10");
    // "007" is in range, so leaving keeps it as typed, with no reformatting. Unconvertible text
    // such as "xyz" is also kept, while its value reads as MinValue.
    e.SetText("007");
    Leave(&e);
    EXPECT_EQ(e.Text(), "007");
    e.SetText("xyz");
    Leave(&e);
    EXPECT_EQ(e.Text(), "xyz");
    EXPECT_EQ(e.GetValue(), 1);
    e.SetText("-4");
    Leave(&e);
    EXPECT_EQ(e.Text(), "1");
}

TEST(KxSpinEdit, SpinEventsAndModifiedFlag) {
    TKxSpinEdit e;
    int changes = 0, tops = 0, bottoms = 0;
    e.OnChange = [&](QObject*) { ++changes; };
    e.OnTopClick = [&](QObject*) { ++tops; };
    e.OnBottomClick = [&](QObject*) { ++bottoms; };
    e.SetMinValue(0);
    e.SetMaxValue(2);
    // A real step fires OnChange once and marks the text as modified.
    e.UpClick(nullptr);
    EXPECT_EQ(e.Text(), "1");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(e.isModified());
    e.UpClick(nullptr);
    e.setModified(false);
    changes = 0;
    e.UpClick(nullptr); // at the maximum: nothing changes, but the event fires
    EXPECT_EQ(e.Text(), "2");
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(e.isModified());
    // OnTopClick fires on each of the three up clicks, including the one blocked at the maximum.
    EXPECT_EQ(tops, 3);
    e.DownClick(nullptr);
    EXPECT_EQ(bottoms, 1);
    // Stepping down from 2 to 1 changes the text, so exactly one change is counted.
    EXPECT_EQ(changes, 1);
    // A write by code fires the change once.
    e.SetValue(0);
    EXPECT_EQ(changes, 2);
    // Read-only: only a beep, no step and no event.
    e.setReadOnly(true);
    e.UpClick(nullptr);
    Key(&e, Qt::Key_Up);
    EXPECT_EQ(e.Text(), "0");
    EXPECT_EQ(tops, 3);
}

TEST(KxSpinEdit, KeyFilter) {
    TKxSpinEdit e;
    e.SetText("");
    // An int edit accepts digits and '-' but refuses letters.
    Type(&e, "1a2-");
    EXPECT_EQ(e.Text(), "12-");
    e.SetValueType(vtHex);
    e.SetText("");
    // Hex accepts a-f in either case and refuses g.
    Type(&e, "fFg9");
    EXPECT_EQ(e.Text(), "fF9");
    e.SetValueType(vtFloat);
    e.SetText("");
    // Float accepts a single '.' and a single exponent letter; the second '.' and the final 'E'
    // are refused, leaving "1.52e3".
    Type(&e, "1.5.2e3E");
    EXPECT_EQ(e.Text(), "1.52e3");
    // Arrow keys spin.
    e.SetValueType(vtInt);
    e.SetValue(5);
    Key(&e, Qt::Key_Up);
    EXPECT_EQ(e.Text(), "6");
    Key(&e, Qt::Key_Down);
    Key(&e, Qt::Key_Down);
    EXPECT_EQ(e.Text(), "4");
    // With arrow keys turned off, Up no longer steps the value.
    e.SetArrowKeys(false);
    Key(&e, Qt::Key_Up);
    EXPECT_EQ(e.Text(), "4");
    // Editor switched off: typing, Backspace, Delete and paste are refused; spinning still works.
    e.SetArrowKeys(true);
    e.SetEditorEnabled(false);
    // The caret is moved so that Backspace, and later Delete after home, would each have a
    // character to remove if the editor were on.
    e.end(false);
    Type(&e, "7");
    Key(&e, Qt::Key_Backspace, "\b");
    e.home(false);
    Key(&e, Qt::Key_Delete);
    // "\x16" is the text Ctrl+V carries, so this exercises paste.
    Key(&e, Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_EQ(e.Text(), "4");
    Key(&e, Qt::Key_Up);
    EXPECT_EQ(e.Text(), "5");
}

TEST(KxSpinEdit, EnterAndEscapeReachTheDialog) {
    QDialog dialog;
    auto* edit = new TKxSpinEdit(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    // Enter is expected to reach the dialog's default button, which is why the OK button is made
    // default.
    ok->setDefault(true);
    int clicked = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicked; });
    dialog.show();
    // Return clicks OK once and leaves the edit's text as it was.
    Key(edit, Qt::Key_Return, "\r");
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(edit->Text(), "0");
    bool rejected = false;
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
    // Escape passes through the edit and rejects the dialog.
    Key(edit, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(rejected);
}

TEST(KxSpinEdit, SpinButtonRepeat) {
    TKxSpinEdit e;
    e.resize(80, 24);
    TKxSpinButton* b = e.SpinButton();
    ASSERT_NE(b, nullptr);
    b->resize(20, 20);
    // In a 20x20 button, the point (2, 2) lies in the top half and (18, 18) in the bottom half.
    EXPECT_EQ(b->HalfAt(2, 2), sbTopDown);
    EXPECT_EQ(b->HalfAt(18, 18), sbBottomDown);

    // A press steps once at once, before any timer expiry.
    Mouse(b, QEvent::MouseButtonPress, 3, 3);
    EXPECT_EQ(e.Text(), "1"); // one step at the press
    EXPECT_EQ(b->Down(), sbTopDown);
    ASSERT_NE(b->RepeatTimer(), nullptr);
    EXPECT_TRUE(b->RepeatTimer()->GetEnabled());
    // The first pause is 400 ms; after it the interval becomes 100 ms.
    EXPECT_EQ(b->RepeatTimer()->GetInterval(), 400u);
    b->TimerExpired(); // 400 ms later
    EXPECT_EQ(b->RepeatTimer()->GetInterval(), 100u);
    EXPECT_EQ(e.Text(), "2");
    b->TimerExpired();
    EXPECT_EQ(e.Text(), "3");
    // Dragged off: released look, the repeat idles; back on the other half: still idle.
    Mouse(b, QEvent::MouseMove, 40, 40);
    EXPECT_EQ(b->Down(), sbNotDown);
    b->TimerExpired();
    Mouse(b, QEvent::MouseMove, 18, 18);
    EXPECT_EQ(b->Down(), sbNotDown);
    b->TimerExpired();
    EXPECT_EQ(e.Text(), "3");
    Mouse(b, QEvent::MouseMove, 3, 3);
    EXPECT_EQ(b->Down(), sbTopDown);
    b->TimerExpired();
    EXPECT_EQ(e.Text(), "4");
    Mouse(b, QEvent::MouseButtonRelease, 3, 3);
    EXPECT_EQ(b->Down(), sbNotDown);
    b->TimerExpired(); // later expiries do nothing
    EXPECT_EQ(e.Text(), "4");
    // The lower half steps down.
    Mouse(b, QEvent::MouseButtonPress, 18, 18);
    Mouse(b, QEvent::MouseButtonRelease, 18, 18);
    EXPECT_EQ(e.Text(), "3");
}

TEST(KxSpinEdit, RepeatStopsOnError) {
    TKxSpinButton b;
    b.resize(20, 20);
    int calls = 0;
    // The first call comes from the press and succeeds; the second, from the timer, throws.
    b.OnTopClick = [&](QObject*) {
        if (++calls > 1)
            throw EConvertError("boom");
    };
    Mouse(&b, QEvent::MouseButtonPress, 2, 2);
    // The exception leaves TimerExpired, and the repeat timer must already be disabled by then.
    EXPECT_THROW(b.TimerExpired(), EConvertError);
    EXPECT_FALSE(b.RepeatTimer()->GetEnabled());
}

TEST(KxSpinEdit, StandardButtonKind) {
    TKxSpinEdit e;
    e.resize(80, 24);
    e.SetButtonKind(bkStandard);
    ASSERT_NE(e.UpDown(), nullptr);
    // The standard kind replaces the spin button with an up-down control.
    EXPECT_EQ(e.SpinButton(), nullptr);
    EXPECT_LE(e.GetButtonWidth(), 15);
    e.resize(81, 24);
    const int h = e.UpDown()->height();
    Mouse(e.UpDown(), QEvent::MouseButtonPress, 2, 1);
    Mouse(e.UpDown(), QEvent::MouseButtonRelease, 2, 1);
    EXPECT_EQ(e.Text(), "1");
    // One press and release steps down from 1 to 0, and the second press alone steps again to -1,
    // so a step happens on press.
    Mouse(e.UpDown(), QEvent::MouseButtonPress, 2, h - 1);
    Mouse(e.UpDown(), QEvent::MouseButtonRelease, 2, h - 1);
    Mouse(e.UpDown(), QEvent::MouseButtonPress, 2, h - 1);
    EXPECT_EQ(e.Text(), "-1");
}

TEST(KxSpinEdit, SpinButtonLook) {
    TKxSpinButton b;
    b.resize(20, 20);
    TBitmap up, bottom;
    // Draws the button faces into bitmaps, one in the released state and one with the bottom half
    // pressed.
    b.DrawBitmap(up, sbNotDown);
    b.DrawBitmap(bottom, sbBottomDown);
    const TColor face = ColorToRGB(clBtnFace), frame = ColorToRGB(clWindowFrame);
    EXPECT_EQ(up.Canvas().GetPixel(0, 0), frame);
    EXPECT_EQ(up.Canvas().GetPixel(19, 10), frame);
    // Pixel (10, 9) lies on the diagonal that separates the two halves and is drawn in the frame
    // colour.
    EXPECT_EQ(up.Canvas().GetPixel(10, 9), frame); // the diagonal
    EXPECT_EQ(up.Canvas().GetPixel(1, 5), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(up.Canvas().GetPixel(18, 10), ColorToRGB(clBtnShadow));
    // Pressing the bottom half swaps its shadow edge at (18, 10) for the highlight.
    EXPECT_EQ(bottom.Canvas().GetPixel(18, 10), ColorToRGB(clBtnHighlight));
    // The up arrow's tip row: (round(5 - 3) + 1 .. ) at the arrow's second row.
    EXPECT_EQ(up.Canvas().GetPixel(3 + 2, 3 + 1), clBlack);
    // The corner (3, 3) next to the arrow's tip stays the face colour.
    EXPECT_EQ(up.Canvas().GetPixel(3, 3), face);
}
