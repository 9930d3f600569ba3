/*
 * Draws a caption with a shadow copy offset behind it, and keeps the widget sized to its text. The
 * setters store a value and then, as the value requires, re-register the mnemonic shortcut,
 * re-measure through AdjustBounds and repaint. Painting and measuring share DoDrawText, which
 * turns the font, the enabled state and the shadow settings into one DrawShadowText call;
 * AdjustBounds measures on a 96-dpi off-screen image. An application-wide focus connection tracks
 * FocusControl for the focus frame, and the mouse and enable handlers keep FMouseInControl in step
 * with OnMouseEnter and OnMouseLeave.
 */
#include "components/controls/KxLabel.h"

#include "platform/graphics/GdiConstants.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcutEvent>

namespace kx {

int DrawShadowText(TCanvas& canvas, const QString& text, TRect& rect, unsigned format, uint8_t shadowSize,
                   TColor shadowColor, TShadowPosition shadowPos) {
    const int s = shadowSize;
    TRect shadow = rect;
    // The offset's sign depends on the corner. With size 2, spLeftTop shifts the shadow by
    // (-2,-2), and spRightBottom shifts it by (+2,+2).
    const int dx = shadowPos == spLeftTop || shadowPos == spLeftBottom ? -s : s;
    const int dy = shadowPos == spLeftTop || shadowPos == spRightTop ? -s : s;
    shadow.Left += dx;
    shadow.Right += dx;
    shadow.Top += dy;
    shadow.Bottom += dy;
    // The colour that SetTextColor hands back is restored, so the main text uses the canvas's own
    // colour.
    const TColor textColor = canvas.SetTextColor(shadowColor);
    canvas.DrawText(text, shadow, format);
    canvas.SetTextColor(textColor);
    const int result = canvas.DrawText(text, rect, format);
    rect = Rect(std::min(rect.Left, shadow.Left), std::min(rect.Top, shadow.Top),
                std::max(rect.Right, shadow.Right), std::max(rect.Bottom, shadow.Bottom));
    return result > 0 ? result + s : result;
}

TKxCustomLabel::TKxCustomLabel(QWidget* parent) : QWidget(parent) {
    resize(65, 17);
    // The label fills its own background unless it is transparent, so it is marked as painting
    // opaquely.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // A font change re-measures the label and repaints it.
    FFont.OnChange = [this] {
        AdjustBounds();
        update();
    };
    // The connection is application-wide, so focus moving anywhere updates the focus frame state.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void TKxCustomLabel::SetAlignment(TAlignment value) {
    if (value == FAlignment)
        return;
    FAlignment = value;
    update();
}

void TKxCustomLabel::SetAutoSize(bool value) {
    if (value == FAutoSize)
        return;
    FAutoSize = value;
    AdjustBounds();
}

void TKxCustomLabel::SetCaption(const std::string& value) {
    if (value == FCaption)
        return;
    FCaption = value;
    // A new caption can carry a different mnemonic, so the shortcut is registered again.
    UpdateShortcut();
    AdjustBounds();
    update();
}

void TKxCustomLabel::SetFocusControl(QWidget* value) {
    if (value == FFocusControl)
        return;
    FFocusControl = value; // a QPointer: cleared when the control is destroyed
    if (FShowFocus)
        update();
}

void TKxCustomLabel::SetLayout(TTextLayout value) {
    if (value == FLayout)
        return;
    FLayout = value;
    update();
}

void TKxCustomLabel::SetShadowColor(TColor value) {
    if (value == FShadowColor)
        return;
    FShadowColor = value;
    update();
}

void TKxCustomLabel::SetShadowSize(uint8_t value) {
    if (value == FShadowSize)
        return;
    FShadowSize = value;
    AdjustBounds();
    update();
}

void TKxCustomLabel::SetShadowPos(TShadowPosition value) {
    if (value == FShadowPos)
        return;
    FShadowPos = value;
    update();
}

void TKxCustomLabel::SetShowAccelChar(bool value) {
    if (value == FShowAccelChar)
        return;
    FShowAccelChar = value;
    UpdateShortcut();
    update();
}

void TKxCustomLabel::SetShowFocus(bool value) {
    if (value == FShowFocus)
        return;
    FShowFocus = value;
    update();
}

void TKxCustomLabel::SetTransparent(bool value) {
    if (value == FTransparent)
        return;
    FTransparent = value;
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void TKxCustomLabel::SetWordWrap(bool value) {
    if (value == FWordWrap)
        return;
    FWordWrap = value;
    AdjustBounds();
    update();
}

void TKxCustomLabel::SetLeftMargin(int value) {
    // Negative margins are clamped to 0.
    FLeftMargin = std::max(0, value);
    AdjustBounds();
    update();
}

void TKxCustomLabel::SetRightMargin(int value) {
    FRightMargin = std::max(0, value);
    AdjustBounds();
    update();
}

void TKxCustomLabel::SetColor(TColor value) {
    FColor = value;
    update();
}

void TKxCustomLabel::DoDrawText(TCanvas& canvas, TRect& rect, unsigned flags) {
    QString text = QString::fromStdString(GetLabelCaption());
    // While measuring, an empty caption or a lone "&" is measured as a single space, so the
    // measurement has text in it.
    if ((flags & DT_CALCRECT) && (text.isEmpty() || (FShowAccelChar && text == "&")))
        text += ' ';
    // With accelerator characters off, "&" is drawn literally.
    if (!FShowAccelChar)
        flags |= DT_NOPREFIX;
    canvas.Font.Assign(FFont);
    canvas.Font.SetColor(GetDefaultFontColor());
    canvas.SetBkMode(TRANSPARENT);
    TShadowPosition pos = FShadowPos;
    uint8_t size = FShadowSize;
    TColor shadow = FShadowColor;
    // Disabled text is gray with a highlight-coloured shadow. A shadow size of 0 becomes a 1-pixel
    // shadow towards the right bottom.
    if (!isEnabled()) {
        canvas.Font.SetColor(clGrayText);
        shadow = clBtnHighlight;
        if (size == 0) {
            // The engraved look of disabled text.
            pos = spRightBottom;
            size = 1;
        }
    }
    DrawShadowText(canvas, text, rect, flags, size, ColorToRGB(shadow), pos);
}

void TKxCustomLabel::Paint(TCanvas& canvas) {
    // A label that is disabled while the button is down stops counting as dragging.
    if (!isEnabled())
        FDragging = false;
    if (!FTransparent) {
        canvas.Brush.SetColor(FColor);
        canvas.FillRect(Rect(0, 0, width(), height()));
    }
    // The text area sits inside both margins, with 1 more pixel on each side.
    TRect rect = Rect(FLeftMargin + 1, 0, width() - FRightMargin - 1, height());
    unsigned flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0u);
    flags |= FAlignment == taRightJustify ? DT_RIGHT : FAlignment == taCenter ? DT_CENTER : DT_LEFT;
    // For centre and bottom layouts the text is measured first and then moved down. For example,
    // height 40 with a measured bottom of 16 gives a shift of 24: bottom layout moves the rect
    // down 24, centre layout moves it down 12.
    if (FLayout != tlTop) {
        TRect calc = rect;
        DoDrawText(canvas, calc, flags | DT_CALCRECT);
        rect.Left = FLeftMargin + 1;
        rect.Right = width() - FRightMargin - 1;
        const int shift = height() - calc.Bottom;
        rect.Top += FLayout == tlBottom ? shift : shift / 2;
        rect.Bottom += FLayout == tlBottom ? shift : shift / 2;
    }
    DoDrawText(canvas, rect, flags);
    // The frame appears only when ShowFocus is on, a focus control exists and that control has the
    // focus. It is drawn with the brush set to the label colour.
    if (FShowFocus && FFocusControl && FFocused) {
        canvas.Brush.SetColor(FColor);
        canvas.FrameRect(Rect(rect.Left - 1, rect.Top, rect.Right + 1, rect.Bottom));
    }
}

void TKxCustomLabel::paintEvent(QPaintEvent*) {
    TCanvas canvas(this);
    Paint(canvas);
}

void TKxCustomLabel::AdjustBounds() {
    if (!FAutoSize)
        return;
    // Measuring uses its own image, so no shown window is needed.
    QImage screen(1, 1, QImage::Format_RGB32);
    screen.setDotsPerMeterX(3780); // 96 dots per inch, the screen's resolution for layout
    screen.setDotsPerMeterY(3780);
    TCanvas canvas(&screen, 96, 96);
    // The height starts at 0; DT_CALCRECT fills in the text's measured size.
    TRect rect = Rect(FLeftMargin + 1, 0, width() - FRightMargin - 1, 0);
    DoDrawText(canvas, rect, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0u));
    // The new width is the text width plus both margins plus the two 1-pixel insets.
    const int w = rect.Width() + FLeftMargin + FRightMargin + 2;
    const int h = rect.Height();
    int x = this->x();
    TAlignment align = FAlignment;
    // In right-to-left layout, left and right alignment swap; centre alignment stays.
    if (layoutDirection() == Qt::RightToLeft && align != taCenter)
        align = align == taLeftJustify ? taRightJustify : taLeftJustify;
    // Right alignment keeps the right edge in place. For example, a label at x 100 and width 80
    // that shrinks to width 50 moves to x 130.
    if (align == taRightJustify)
        x += width() - w;
    setGeometry(x, y(), w, h);
}

void TKxCustomLabel::UpdateShortcut() {
    // The old shortcut is released first, so at most one is grabbed at a time.
    if (FShortcutId != 0) {
        releaseShortcut(FShortcutId);
        FShortcutId = 0;
    }
    if (!FShowAccelChar)
        return;
    // A caption such as "&Name" gives Alt+N; a caption without a mnemonic gives an empty sequence,
    // and nothing is grabbed.
    const QKeySequence key = QKeySequence::mnemonic(QString::fromStdString(FCaption));
    if (!key.isEmpty())
        FShortcutId = grabShortcut(key);
}

bool TKxCustomLabel::event(QEvent* e) {
    // The label consumes its own shortcut even when it does not move the focus.
    if (e->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(e)->shortcutId() == FShortcutId) {
        if (FFocusControl && isEnabled() && FShowAccelChar && FFocusControl->isEnabled() &&
            FFocusControl->focusPolicy() != Qt::NoFocus)
            FFocusControl->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QWidget::event(e);
}

void TKxCustomLabel::FocusChanged(QWidget* now) {
    const bool focused = now != nullptr && now == FFocusControl;
    if (focused == FFocused)
        return;
    FFocused = focused;
    if (FShowFocus)
        update();
}

void TKxCustomLabel::MouseEnter() {
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TKxCustomLabel::MouseLeave() {
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TKxCustomLabel::UpdateMouseInControl() {
    // The mouse counts as inside only while the label is enabled, the widget under the cursor is
    // this label, and some window is active.
    const bool inside = isEnabled() && QApplication::widgetAt(QCursor::pos()) == this &&
                        QApplication::activeWindow() != nullptr;
    if (inside == FMouseInControl)
        return;
    FMouseInControl = inside;
    inside ? MouseEnter() : MouseLeave();
}

void TKxCustomLabel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The flag ensures OnMouseEnter fires only once per entry.
    if (!FMouseInControl && isEnabled()) {
        FMouseInControl = true;
        MouseEnter();
    }
}

void TKxCustomLabel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Leaving during a left-button drag keeps the in-control state; the release then recomputes
    // it.
    if (FMouseInControl && isEnabled() && !FDragging) {
        FMouseInControl = false;
        MouseLeave();
    }
}

void TKxCustomLabel::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // A right click checks again whether the cursor is still inside the label.
    if (event->button() == Qt::LeftButton && isEnabled())
        FDragging = true;
    else if (event->button() == Qt::RightButton)
        UpdateMouseInControl();
}

void TKxCustomLabel::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Every release recomputes the state, which also ends a deferred leave after a drag.
    if (event->button() == Qt::LeftButton)
        FDragging = false;
    UpdateMouseInControl();
}

void TKxCustomLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Disabling a label that the mouse is over fires OnMouseLeave through the recomputation.
    if (event->type() == QEvent::EnabledChange)
        UpdateMouseInControl();
}

} // namespace kx
