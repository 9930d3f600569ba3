// The window classes of form controls: the check box and radio button windows, which want the
// arrow keys for the form's key handler (radio buttons keep their own checked state and are
// grouped by the form, not by the platform), and the bridge that hands a window's focus, mouse
// and key events to its control.
#pragma once

#include "platform/core/InputTypes.h"

#include <QCheckBox>
#include <QRadioButton>
#include <functional>

namespace kx {

class TFont;
class TFormControlObj;

// The platform font of a logical font at the screen's resolution.
QFont WindowFont(const TFont& font);

class TFormCheckBox : public QCheckBox {
public:
    explicit TFormCheckBox(QWidget* parent);
    // The arrow keys (and every other key) as the form's key handler wants them.
    std::function<void(int key, TShiftState shift)> OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TFormRadioButton : public QRadioButton {
public:
    explicit TFormRadioButton(QWidget* parent);
    // Its own checked flag, not the window's state.
    bool GetChecked() const { return FChecked; }
    // Ignored while the Tab key is held down (tabbing into a group checks nothing) and when
    // unchanged; otherwise the flag, the tab stop and the check mark follow, and checking reports
    // a change and clicks (unless clicks are disabled).
    void SetChecked(bool value);
    // Shows the flag in the window.
    void CreateWnd();
    bool ClicksDisabled = false;
    std::function<void()> OnChange;
    std::function<void()> OnClick;
    std::function<void(int key, TShiftState shift)> OnKeyDown;
    // The Tab key is down somewhere in the program.
    static bool TabKeyDown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A click checks the button (it never unchecks it).
    void nextCheckState() override;

private:
    bool FChecked = false;
};

// Watches a control's window (and its viewport) for focus, mouse and key events.
class TControlEvents : public QObject {
public:
    explicit TControlEvents(TFormControlObj& owner, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFormControlObj& FOwner;
};

} // namespace kx
