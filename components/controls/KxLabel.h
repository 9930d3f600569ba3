// A label that draws its caption twice: first in a shadow colour offset towards one corner, then
// in the font colour; with margins, vertical layout, an optional focus rectangle while its focus
// control has the focus, and mouse-enter and mouse-leave events.
#pragma once

#include "components/controls/VclUtils.h"
#include "platform/graphics/Canvas.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

enum TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// Draws text into rect with the canvas's DrawText, first in shadowColor into rect offset by
// shadowSize towards shadowPos, then in the canvas's text colour into rect itself. rect becomes
// the union of both rectangles (with DT_CALCRECT: the measured size including the shadow). Returns
// the drawn height plus the shadow size, or DrawText's answer when that is 0 or below.
int DrawShadowText(TCanvas& canvas, const QString& text, TRect& rect, unsigned format, uint8_t shadowSize,
                   TColor shadowColor, TShadowPosition shadowPos);

class TKxCustomLabel : public QWidget {
    Q_OBJECT
public:
    explicit TKxCustomLabel(QWidget* parent = nullptr);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value);
    QWidget* FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget* value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor value);
    uint8_t ShadowSize() const { return FShadowSize; }
    void SetShadowSize(uint8_t value);
    TShadowPosition ShadowPos() const { return FShadowPos; }
    void SetShadowPos(TShadowPosition value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);
    bool ShowFocus() const { return FShowFocus; }
    void SetShowFocus(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    int LeftMargin() const { return FLeftMargin; }
    void SetLeftMargin(int value);
    int RightMargin() const { return FRightMargin; }
    void SetRightMargin(int value);
    TFont& Font() { return FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    bool MouseInControl() const { return FMouseInControl; }
    bool FocusedFlag() const { return FFocused; }

    // Resizes the label to its text when AutoSize is on.
    void AdjustBounds();
    // Draws (or with DT_CALCRECT measures) the caption into rect on canvas.
    void DoDrawText(TCanvas& canvas, TRect& rect, unsigned flags);
    // Paints the whole label onto canvas.
    void Paint(TCanvas& canvas);

    std::function<void(QObject*)> OnMouseEnter;
    std::function<void(QObject*)> OnMouseLeave;

protected:
    virtual TColor GetDefaultFontColor() const { return FFont.Color(); }
    virtual std::string GetLabelCaption() const { return FCaption; }
    virtual void MouseEnter();
    virtual void MouseLeave();

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateMouseInControl();
    void FocusChanged(QWidget* now);
    void UpdateShortcut();

    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = true;
    std::string FCaption;
    QPointer<QWidget> FFocusControl;
    TTextLayout FLayout = tlTop;
    TColor FShadowColor = clBtnHighlight;
    uint8_t FShadowSize = 1;
    TShadowPosition FShadowPos = spLeftTop;
    bool FShowAccelChar = true;
    bool FShowFocus = false;
    bool FTransparent = false;
    bool FWordWrap = false;
    int FLeftMargin = 0;
    int FRightMargin = 0;
    TFont FFont;
    TColor FColor = clBtnFace;
    bool FFocused = false;
    bool FMouseInControl = false;
    bool FDragging = false;
    int FShortcutId = 0;
};

class TKxLabel : public TKxCustomLabel {
    Q_OBJECT
public:
    using TKxCustomLabel::TKxCustomLabel;
};

} // namespace kx
