// The window of the rich-text editor control: a scroll area whose events the control answers as
// the window messages it was written for (paint, size, scroll bars, wheel, keys, focus, dropped
// files, keyboard-layout changes and its two private posted messages). It is the text engine's
// host: the engine marks rectangles here and paints them only inside this window's paint event,
// on the window's canvas. The window draws the caret itself, over what the engine painted.
#pragma once

#include "richtext/view/layout/RteViewHost.h"

#include "platform/core/Cursors.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/Canvas.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <functional>
#include <memory>

class QScrollBar;

namespace kx {

class TRteCustomRtfEdit;

// The control's two private messages, posted to its own window.
constexpr int RteWmUser = 0x400;
constexpr int RteMsgUpdateRequest = RteWmUser + 5; // 1029: deferred update of the user interface
constexpr int RteMsgZoomUpdate = RteWmUser + 6;    // 1030: the automatic zoom after sizing

// The Windows scroll codes the scroll messages carry (SB_LINEUP ... SB_ENDSCROLL).
enum TRteWinScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

class TRteEditWindow : public QAbstractScrollArea, public TRteViewHost {
public:
    TRteEditWindow(TRteCustomRtfEdit* control, QWidget* parent);
    ~TRteEditWindow() override;

    // The canvas the engine draws on: the view port, painted only inside its paint event.
    TCanvas& Canvas() { return *FCanvas; }
    // Posts one of the control's private messages to this window.
    void PostMessage(int message);
    // Sets a scroll bar without reporting the change back as a scroll message.
    void SetBar(bool vertical, int minimum, int maximum, int page, int position);
    void ShowBar(bool vertical, bool show);
    bool BarVisible(bool vertical) const;
    TRteCustomRtfEdit* Control() const { return FControl; }
    // The mouse cursor over the view.
    void SetMouseCursor(TCursor cursor);
    // Whether the caret is shown now (made, shown and focused).
    bool CaretShown() const { return FCaretMade && FCaretShown; }
    QRect CaretRect() const { return FCaretRect; }

    // ---- the engine's host ------------------------------------------------------------------------
    bool HandleAllocated() const override { return true; }
    bool Focused() const override { return hasFocus(); }
    void CreateCaret(int width, int height) override;
    void DestroyCaret() override;
    void ShowCaret() override;
    void SetCaretPos(int x, int y) override;
    TRect ClientRect() const override;
    bool IsVisible() const override { return isVisible(); }
    void InvalidateRect(const TRect& rect) override;
    void ScrollWindow(int dx, int dy, const TRect& clip) override;
    void SetScrollRange(bool vertical, int range, int position, int page) override;
    void PostGuiUpdate() override;
    void SetClientSize(int width, int height) override;
    // The boxes that text flows between, as the control's events name them.
    TRteRTFTextPaint* PreviousBox() override;
    TRteRTFTextPaint* NextBox() override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BarAction(bool vertical, int action);
    // Runs a handler of the control; an exception goes to the application object, never into
    // the event loop.
    void Guarded(const std::function<void()>& handler);
    void UpdateCaretArea();

    TRteCustomRtfEdit* FControl;
    std::unique_ptr<TCanvas> FCanvas;
    QTimer FBlink;
    bool FBlinkOn = true;
    bool FCaretMade = false;
    bool FCaretShown = false;
    QRect FCaretRect;
    int FSettingBars = 0;      // bars are being set by the control: their signals are not scroll messages
    bool FPressedHere = false; // the last press was in this view: its release is a click
};

} // namespace kx
