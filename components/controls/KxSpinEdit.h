// The numeric edit box of the configuration windows: a single-line edit whose text is the value,
// with spin buttons at its right edge. The text is the only store of the value; every read parses
// it and every write formats it (integer, fixed-point or hexadecimal). Typed characters are
// filtered by value type, the buttons, the arrow keys and auto-repeat step the value, and the
// value is clamped to the range when written and when the user leaves the box.
#pragma once

#include "components/controls/KxTimer.h"
#include "components/controls/VclUtils.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/Bitmap.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace kx {

enum TValueType { vtInt, vtFloat, vtHex };
enum TSpinButtonKind { bkStandard, bkDiagonal };
enum TSpinButtonState { sbNotDown, sbTopDown, sbBottomDown };
enum TUDBtnType { btNext, btPrev };

// A square owner-painted button split by its diagonal (lower-left to upper-right) into an upper
// and a lower half; pressing a half steps once, after 400 ms again, then every 100 ms.
class TKxSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TKxSpinButton(QWidget* parent = nullptr);
    ~TKxSpinButton() override;

    // Copies the bitmap; none (or an empty one) brings back the built-in arrow.
    const TBitmap& UpGlyph() const { return FUpGlyph; }
    void SetUpGlyph(const TBitmap* value);
    const TBitmap& DownGlyph() const { return FDownGlyph; }
    void SetDownGlyph(const TBitmap* value);
    // The control that takes the focus when the button is pressed (cleared when it goes).
    QWidget* FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget* value) { FFocusControl = value; }

    TSpinButtonState Down() const { return FDown; }
    void SetDown(TSpinButtonState value);
    // The repeat timer: none before the first press.
    TKxTimer* RepeatTimer() const { return FRepeatTimer.get(); }
    // One expiry of the repeat timer (the timer calls it; tests call it to stand in for time).
    void TimerExpired();
    // The half that the point lies in: sbBottomDown below the diagonal, else sbTopDown.
    TSpinButtonState HalfAt(int x, int y) const;
    // Draws the look of one state into the bitmap, sized to the button.
    void DrawBitmap(TBitmap& bitmap, TSpinButtonState state);

    TNotifyEvent OnTopClick;
    TNotifyEvent OnBottomClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    virtual void TopClick();
    virtual void BottomClick();

private:
    void GlyphChanged();
    void DrawAllBitmap();

    TBitmap FUpGlyph;
    TBitmap FDownGlyph;
    QPointer<QWidget> FFocusControl;
    TSpinButtonState FDown = sbNotDown;
    TSpinButtonState FLastDown = sbNotDown;
    bool FDragging = false;
    bool FCaptured = false;
    bool FInvalidate = false;
    TBitmap FTopDownBitmap;
    TBitmap FBottomDownBitmap;
    TBitmap FNotDownBitmap;
    std::unique_ptr<TKxTimer> FRepeatTimer;
};

// The standard up-down button pair: the upper half clicks "next", the lower half "previous".
class TKxUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TKxUpDown(QWidget* parent = nullptr);
    ~TKxUpDown() override;

    std::function<void(QObject* sender, TUDBtnType button)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int FPressed = -1; // -1 none, else the TUDBtnType of the pressed half
};

class TKxSpinEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int Alignment READ GetAlignmentInt WRITE SetAlignmentInt)
    Q_PROPERTY(bool ArrowKeys READ ArrowKeys WRITE SetArrowKeys)
    Q_PROPERTY(int ButtonKind READ GetButtonKindInt WRITE SetButtonKindInt)
    Q_PROPERTY(int Decimal READ Decimal WRITE SetDecimal)
    Q_PROPERTY(bool EditorEnabled READ EditorEnabled WRITE SetEditorEnabled)
    Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int ValueType READ GetValueTypeInt WRITE SetValueTypeInt)
    Q_PROPERTY(double Value READ GetValue WRITE SetValue)
public:
    explicit TKxSpinEdit(QWidget* parent = nullptr);
    ~TKxSpinEdit() override;

    // The value of the text: MinValue (its integer part for vtInt and vtHex) when the text does not
    // convert. Not clamped.
    double GetValue() const;
    // Clamps and writes the value as text.
    void SetValue(double value);
    double CheckValue(double value) const;
    int GetAsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool ArrowKeys() const { return FArrowKeys; }
    void SetArrowKeys(bool value);
    TSpinButtonKind GetButtonKind() const { return FButtonKind; }
    void SetButtonKind(TSpinButtonKind value);
    int Decimal() const { return FDecimal; }
    void SetDecimal(int value);
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool value) { FEditorEnabled = value; }
    double Increment() const { return FIncrement; }
    void SetIncrement(double value) { FIncrement = value; }
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double value);
    double MinValue() const { return FMinValue; }
    void SetMinValue(double value);
    TValueType ValueType() const { return FValueType; }
    void SetValueType(TValueType value);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }

    std::string Text() const { return text().toStdString(); }
    void SetText(const std::string& value) { setText(QString::fromStdString(value)); }

    // One step up or down (buttons, arrow keys, repeat).
    virtual void UpClick(QObject* sender);
    virtual void DownClick(QObject* sender);
    // A click of the standard buttons: the box takes the focus (when it is a tab stop), then the
    // next button steps up and the previous one down.
    void UpDownClick(QObject* sender, TUDBtnType button);
    // The typed-character filter.
    virtual bool IsValidChar(char32_t key) const;
    int GetButtonWidth() const;

    // The buttons of the current kind (one of them is null).
    TKxSpinButton* SpinButton() const { return FButton; }
    TKxUpDown* UpDown() const { return FUpDown; }

    TNotifyEvent OnChange;
    TNotifyEvent OnTopClick;
    TNotifyEvent OnBottomClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Passes the change on (OnChange) unless a spin is rewriting the text.
    virtual void Change();

private:
    int GetAlignmentInt() const { return FAlignment; }
    void SetAlignmentInt(int v) { SetAlignment(static_cast<TAlignment>(v)); }
    int GetButtonKindInt() const { return FButtonKind; }
    void SetButtonKindInt(int v) { SetButtonKind(static_cast<TSpinButtonKind>(v)); }
    int GetValueTypeInt() const { return FValueType; }
    void SetValueTypeInt(int v) { SetValueType(static_cast<TValueType>(v)); }
    void Spin(double step, bool up);
    void RecreateButton();
    void ResizeButton();
    void SetEditRect();
    int MinHeight() const;

    TAlignment FAlignment = taLeftJustify;
    bool FArrowKeys = true;
    TSpinButtonKind FButtonKind = bkDiagonal;
    int FDecimal = 2;
    bool FEditorEnabled = true;
    double FIncrement = 1.0;
    double FMaxValue = 0;
    double FMinValue = 0;
    TValueType FValueType = vtInt;
    bool FAutoSelect = true;
    bool FChanging = false;
    QWidget* FBtnWindow = nullptr;
    TKxSpinButton* FButton = nullptr;
    TKxUpDown* FUpDown = nullptr;
};

} // namespace kx
