// The window controls that form objects in a rich-text document wrap: a one-line edit, a combo
// box, a check box and a multi-line memo. Each keeps its state (text, items, check mark, lines,
// bounds, font, colour) itself, so that a document with form objects loads, saves, paints and
// prints without any window; a live Qt widget is made only while the control is shown in an
// editor window, and what the user types there comes back into the control's state.
#pragma once

#include "platform/Color.h"
#include "platform/Component.h"
#include "platform/Geometry.h"
#include "platform/GraphicsObjects.h"
#include "platform/InputTypes.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kx {

class TCanvas;

using TRteMouseEvent =
    std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TRteMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;

// The enumerations of the controls and shapes, known to the meta-object system so that the
// component stream writes them by name.
struct TRteControlTypes {
    Q_GADGET
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)
    enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
    Q_ENUM(TComboBoxStyle)
    enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
    Q_ENUM(TShapeType)
};
using TAlignment = TRteControlTypes::TAlignment;
using TLeftRight = TAlignment;
using TComboBoxStyle = TRteControlTypes::TComboBoxStyle;
using TShapeType = TRteControlTypes::TShapeType;
using enum TRteControlTypes::TAlignment;
using enum TRteControlTypes::TComboBoxStyle;
using enum TRteControlTypes::TShapeType;

class TEmbeddedControl : public TComponent {
    Q_OBJECT
public:
    TEmbeddedControl(TComponent* owner, int width, int height);
    ~TEmbeddedControl() override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TRect BoundsRect() const { return Rect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
    virtual void SetBounds(int left, int top, int width, int height);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // The window the control lies in; nil while it lies in none.
    QWidget* Parent() const { return FParent; }
    void SetParent(QWidget* parent);
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& font);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    // Asks the live widget to repaint.
    void Invalidate();
    // Draws the control's face into a canvas of the control's size, as the control would paint
    // itself.
    virtual void PaintControl(TCanvas& canvas);
    // The live widget, while the control is shown in a window.
    QWidget* Widget() const { return FWidget.data(); }

    // The object the control belongs to.
    QObject* TagObject = nullptr;
    TNotifyEvent OnExit;
    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TRteMouseEvent OnMouseDown;
    TRteMouseMoveEvent OnMouseMove;
    TRteMouseEvent OnMouseUp;

protected:
    // Makes the live widget in a window.
    virtual QWidget* CreateWidget(QWidget* parent) = 0;
    // Gives the live widget the control's state.
    virtual void UpdateWidget() {}
    void Changed();
    void Clicked();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncWidget();

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    QPointer<QWidget> FParent;
    TFont FFont;
    TColor FColor = clWindow;
    QPointer<QWidget> FWidget;
};

class TEmbeddedEdit : public TEmbeddedControl {
    Q_OBJECT
public:
    explicit TEmbeddedEdit(TComponent* owner);
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);
    void PaintControl(TCanvas& canvas) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void UpdateWidget() override;

private:
    std::string FText;
};

class TEmbeddedComboBox : public TEmbeddedControl {
    Q_OBJECT
public:
    explicit TEmbeddedComboBox(TComponent* owner);
    const std::vector<std::string>& Items() const { return FItems; }
    void SetItems(std::vector<std::string> items);
    void AddItem(const std::string& item);
    // Appends text to an item; false when there is no such item.
    bool AppendToItem(int index, const std::string& text);
    void ClearItems();
    int IndexOfItem(const std::string& item) const;
    int ItemIndex() const { return FItemIndex; }
    // The text becomes the item's; -1 (or an index out of range) clears the selection, and the
    // text too in a drop-down list.
    void SetItemIndex(int index);
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle style);
    void PaintControl(TCanvas& canvas) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void UpdateWidget() override;

private:
    std::vector<std::string> FItems;
    int FItemIndex = -1;
    std::string FText;
    TComboBoxStyle FStyle = csDropDown;
};

// The combo box of a form object: it keeps its own height and sits at the bottom of the
// rectangle it is given.
class TRteEmbeddedComboBox : public TEmbeddedComboBox {
    Q_OBJECT
public:
    using TEmbeddedComboBox::TEmbeddedComboBox;
    void SetBounds(int left, int top, int width, int height) override;
};

class TEmbeddedCheckBox : public TEmbeddedControl {
    Q_OBJECT
public:
    explicit TEmbeddedCheckBox(TComponent* owner);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    bool Checked() const { return FChecked; }
    void SetChecked(bool checked);
    TLeftRight Alignment() const { return FAlignment; }
    void SetAlignment(TLeftRight alignment);
    void PaintControl(TCanvas& canvas) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void UpdateWidget() override;

private:
    std::string FCaption;
    bool FChecked = false;
    TLeftRight FAlignment = taRightJustify;
};

class TEmbeddedMemo : public TEmbeddedControl {
    Q_OBJECT
public:
    explicit TEmbeddedMemo(TComponent* owner);
    // The lines of the text, split at CR LF, a lone CR or a lone LF; a line end at the very end
    // makes no empty last line.
    std::vector<std::string> Lines() const;
    // The lines joined, each followed by CR LF.
    void SetLines(const std::vector<std::string>& lines);
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);
    void AppendText(const std::string& text);
    void PaintControl(TCanvas& canvas) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void UpdateWidget() override;

private:
    std::string FText;
};

} // namespace kx
