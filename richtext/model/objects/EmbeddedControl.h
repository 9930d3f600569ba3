// The window controls that form objects in a rich-text document wrap: a one-line edit, a combo
// box, a check box and a multi-line memo. Each keeps its state (text, items, check mark, lines,
// bounds, font, colour) itself, so that a document with form objects loads, saves, paints and
// prints without any window. A live widget is made only while the control is shown in an editor
// window, by the control host that the rich-text view installs; what the user types there comes back
// into the control's state.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TCanvas;
class TEmbeddedControl;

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

// The live widget of a control, made by the control host. It shows the control's state; what the user
// does in it reaches the control through the control's events and its TextEdited, ItemPicked and
// CheckClicked calls.
class TEmbeddedWidget {
public:
    virtual ~TEmbeddedWidget() = default;
    // The widget as a Qt object; nil once Qt has destroyed it with its window.
    virtual QObject* Object() const = 0;
    virtual void SetBounds(const TRect& bounds) = 0;
    virtual void SetFont(const TFont& font) = 0;
    virtual void SetColor(TColor color) = 0;
    // Takes the control's state: text, items, check mark, lines.
    virtual void Update() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Asks the widget to repaint.
    virtual void Invalidate() = 0;
};

// What the embedded objects ask of a screen: live widgets for their controls and a line of text from
// the user at the editor. The rich-text view installs its host when it makes an editor; without one
// the controls keep their state only and nothing is asked.
class TRteControlHost {
public:
    // A live widget for the control in the window (the engine's editor window); nil when no widget
    // can be shown.
    virtual std::unique_ptr<TEmbeddedWidget> MakeWidget(TEmbeddedControl& control, QObject* window) = 0;
    // Asks for a line of text, offering text; false (text unchanged) when nobody answered.
    virtual bool AskText(QObject* window, const std::string& caption, const std::string& prompt,
                         std::string& text) = 0;

protected:
    ~TRteControlHost() = default;
};

// The host in force, nil for none.
TRteControlHost* RteControlHost();
void RteSetControlHost(TRteControlHost* host);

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
    // The window the control lies in (the engine's editor window); nil while it lies in none.
    QObject* Parent() const { return FParent; }
    void SetParent(QObject* parent);
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& font);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    // Asks the live widget to repaint.
    void Invalidate();
    // Draws the control's face into a canvas of the control's size, as the control would paint
    // itself.
    virtual void PaintControl(TCanvas& canvas);
    // The live widget (a QWidget the control host made), while the control is shown in a window.
    QObject* Widget() const { return FWidget ? FWidget->Object() : nullptr; }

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
    // Gives the live widget the control's state.
    void UpdateWidget();
    void Changed();
    void Clicked();

private:
    void SyncWidget();

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    QPointer<QObject> FParent;
    TFont FFont;
    TColor FColor = clWindow;
    std::unique_ptr<TEmbeddedWidget> FWidget;
};

class TEmbeddedEdit : public TEmbeddedControl {
    Q_OBJECT
public:
    explicit TEmbeddedEdit(TComponent* owner);
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);
    void PaintControl(TCanvas& canvas) override;
    // What the user typed into the live widget: the text, told through OnChange.
    void TextEdited(const std::string& text);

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
    // What the user did in the live widget: picked an item (its text comes along) or typed into the
    // edit field; each is told through OnChange.
    void ItemPicked(int index, const std::string& text);
    void TextEdited(const std::string& text);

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
    // The user clicked the live widget: the check mark, told through OnClick.
    void CheckClicked(bool checked);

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
    // What the user typed into the live widget: the whole text, told through OnChange.
    void TextEdited(const std::string& text);

private:
    std::string FText;
};

} // namespace kx
