// The embedded controls' state, and the live widget the control host makes for a control shown in a
// window.
#include "richtext/model/objects/EmbeddedControl.h"

#include "platform/graphics/Canvas.h"

#include <algorithm>

namespace kx {

namespace {

// The host shared by every control. SyncWidget reads it only when it must make a widget, so
// changing it affects only widgets made afterwards.
TRteControlHost* Host = nullptr;

// Treats the string as UTF-8, for the canvas text calls below.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

TRteControlHost* RteControlHost() {
    return Host;
}

// Widgets made by an earlier host stay with their controls.
void RteSetControlHost(TRteControlHost* host) {
    Host = host;
}

// ---- the common part -------------------------------------------------------------------------------------

TEmbeddedControl::TEmbeddedControl(TComponent* owner, int width, int height)
    : TComponent(owner), FWidth(width), FHeight(height) {}

// The live widget is owned through FWidget and is destroyed with the control.
TEmbeddedControl::~TEmbeddedControl() = default;

void TEmbeddedControl::SetBounds(int left, int top, int width, int height) {
    // The bounds are stored even without a widget, for painting and for a widget made later. A
    // hidden widget is moved but not shown.
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    if (FWidget)
        FWidget->SetBounds(BoundsRect());
}

void TEmbeddedControl::SetVisible(bool value) {
    // Showing may make the widget. Hiding keeps it and only hides it.
    FVisible = value;
    SyncWidget();
}

void TEmbeddedControl::SetParent(QObject* parent) {
    // A widget lies in the window it was made in: another window needs another widget.
    if (FWidget && parent != FParent.data())
        FWidget.reset();
    // FParent is a QPointer, so a destroyed window reads as nil and SyncWidget then hides instead
    // of making a widget.
    FParent = parent;
    SyncWidget();
}

void TEmbeddedControl::SetFont(const TFont& font) {
    // A widget made later gets FFont from SyncWidget.
    FFont.Assign(font);
    if (FWidget)
        FWidget->SetFont(FFont);
}

void TEmbeddedControl::SetColor(TColor color) {
    FColor = color;
    if (FWidget)
        FWidget->SetColor(color);
}

void TEmbeddedControl::Invalidate() {
    if (FWidget)
        FWidget->Invalidate();
}

void TEmbeddedControl::UpdateWidget() {
    // Without a widget nothing is done. SyncWidget calls Update whenever it shows one, so the
    // state still reaches a later widget.
    if (FWidget)
        FWidget->Update();
}

void TEmbeddedControl::SyncWidget() {
    // A widget that Qt destroyed with its window is made anew.
    if (FWidget && !FWidget->Object())
        FWidget.reset();
    if (!FVisible || !FParent) {
        if (FWidget)
            FWidget->Hide();
        return;
    }
    if (!FWidget) {
        // With no host, or a nil widget from it, the control keeps its state alone. The next
        // SetVisible or SetParent tries again.
        if (!Host || !(FWidget = Host->MakeWidget(*this, FParent.data())))
            return;
        // Font and colour are given only to a new widget here. Later changes reach it through
        // SetFont and SetColor.
        FWidget->SetFont(FFont);
        FWidget->SetColor(FColor);
    }
    FWidget->SetBounds(BoundsRect());
    FWidget->Update();
    FWidget->Show();
}

void TEmbeddedControl::Changed() {
    // Called after the new state is stored, so a handler reads the new value.
    if (OnChange)
        OnChange(this);
}

void TEmbeddedControl::Clicked() {
    if (OnClick)
        OnClick(this);
}

void TEmbeddedControl::PaintControl(TCanvas& canvas) {
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(FColor);
    canvas.Pen.SetColor(clBtnShadow);
    // Drawn at the origin, not at Left and Top, because the canvas is the control's size.
    canvas.Rectangle(0, 0, FWidth, FHeight);
}

// ---- edit ---------------------------------------------------------------------------------------------

TEmbeddedEdit::TEmbeddedEdit(TComponent* owner) : TEmbeddedControl(owner, 121, 21) {}

void TEmbeddedEdit::SetText(const std::string& text) {
    FText = text;
    UpdateWidget();
}

void TEmbeddedEdit::TextEdited(const std::string& text) {
    FText = text;
    Changed();
}

void TEmbeddedEdit::PaintControl(TCanvas& canvas) {
    TEmbeddedControl::PaintControl(canvas);
    canvas.Font.Assign(Font());
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(3, 3, Q(FText));
}

// ---- combo box -----------------------------------------------------------------------------------------

TEmbeddedComboBox::TEmbeddedComboBox(TComponent* owner) : TEmbeddedControl(owner, 145, 21) {}

void TEmbeddedComboBox::SetItems(std::vector<std::string> items) {
    FItems = std::move(items);
    // An index past the new list's end becomes -1, for example index 2 with two new items. FText
    // is kept.
    if (FItemIndex >= int(FItems.size()))
        FItemIndex = -1;
    UpdateWidget();
}

void TEmbeddedComboBox::AddItem(const std::string& item) {
    FItems.push_back(item);
    UpdateWidget();
}

bool TEmbeddedComboBox::AppendToItem(int index, const std::string& text) {
    // Lets a caller stream characters into a chosen item. Index -1 before any item returns false
    // and drops the text.
    if (index < 0 || index >= int(FItems.size()))
        return false;
    FItems[std::size_t(index)] += text;
    UpdateWidget();
    return true;
}

void TEmbeddedComboBox::ClearItems() {
    FItems.clear();
    FItemIndex = -1;
    UpdateWidget();
}

int TEmbeddedComboBox::IndexOfItem(const std::string& item) const {
    // An exact, case-sensitive match; with duplicates the first one wins.
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TEmbeddedComboBox::SetItemIndex(int index) {
    // Indices below -1, or at or past the end, fall to -1; for example, 5 with three items.
    if (index < -1 || index >= int(FItems.size()))
        index = -1;
    FItemIndex = index;
    // An edit field keeps its text when nothing is selected; a drop-down list shows nothing then.
    if (index >= 0)
        FText = FItems[std::size_t(index)];
    else if (FStyle == csDropDownList)
        FText.clear();
    UpdateWidget();
}

void TEmbeddedComboBox::SetText(const std::string& text) {
    FText = text;
    // A drop-down list shows only its items: the text selects one or none.
    if (FStyle == csDropDownList)
        FItemIndex = IndexOfItem(text);
    UpdateWidget();
}

void TEmbeddedComboBox::SetStyle(TComboBoxStyle style) {
    // The owner-draw styles count as not editable. Switching between csDropDown and csSimple keeps
    // the widget.
    const bool editable = style == csDropDown || style == csSimple;
    const bool wasEditable = FStyle == csDropDown || FStyle == csSimple;
    FStyle = style;
    // The edit field comes and goes with the style: the widget is made anew.
    if (QObject* parent = Parent(); Widget() && editable != wasEditable) {
        // Clearing the parent drops the widget, and setting it back makes a new one when the
        // control is visible and a host is installed.
        SetParent(nullptr);
        SetParent(parent);
    }
    UpdateWidget();
}

void TEmbeddedComboBox::ItemPicked(int index, const std::string& text) {
    // The index and text are stored as the widget reports them, without a range check.
    FItemIndex = index;
    FText = text;
    Changed();
}

void TEmbeddedComboBox::TextEdited(const std::string& text) {
    FText = text;
    Changed();
}

void TEmbeddedComboBox::PaintControl(TCanvas& canvas) {
    TEmbeddedControl::PaintControl(canvas);
    canvas.Font.Assign(Font());
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(2, 2, Q(FText));
}

void TRteEmbeddedComboBox::SetBounds(int left, int top, int width, int height) {
    const int own = Height();
    // With a kept height of 21 and a rectangle of 30 at top 100, the box goes to top 109 with
    // height 21. A smaller given height, or a kept height of 0, is taken as it is.
    if (own > 0 && own < height) {
        top += height - own;
        height = own;
    }
    TEmbeddedComboBox::SetBounds(left, top, width, height);
}

// ---- check box ------------------------------------------------------------------------------------------

TEmbeddedCheckBox::TEmbeddedCheckBox(TComponent* owner) : TEmbeddedControl(owner, 97, 17) {}

void TEmbeddedCheckBox::SetCaption(const std::string& caption) {
    FCaption = caption;
    UpdateWidget();
}

void TEmbeddedCheckBox::SetChecked(bool checked) {
    FChecked = checked;
    UpdateWidget();
}

void TEmbeddedCheckBox::SetAlignment(TLeftRight alignment) {
    FAlignment = alignment;
    UpdateWidget();
}

void TEmbeddedCheckBox::CheckClicked(bool checked) {
    // Reports through OnClick, not OnChange.
    FChecked = checked;
    Clicked();
}

void TEmbeddedCheckBox::PaintControl(TCanvas& canvas) {
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(Color());
    canvas.FillRect(Rect(0, 0, Width(), Height()));
    canvas.Pen.SetColor(clBlack);
    canvas.Brush.SetColor(FChecked ? clBlack : clWhite);
    // Right-justified puts the box at x 1 and the caption at x 16. Otherwise, at width 97, the box
    // spans 83..95 and the caption starts at x 1.
    const int b = FAlignment == taRightJustify ? 1 : Width() - 14;
    canvas.Rectangle(b, 1, b + 12, 13);
    canvas.Font.Assign(Font());
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(FAlignment == taRightJustify ? 16 : 1, 1, Q(FCaption));
}

// ---- memo -------------------------------------------------------------------------------------------------

TEmbeddedMemo::TEmbeddedMemo(TComponent* owner) : TEmbeddedControl(owner, 185, 89) {}

std::vector<std::string> TEmbeddedMemo::Lines() const {
    std::vector<std::string> lines;
    std::string line;
    // Example: "a\r\nb\n\nc\r" gives "a", "b", "", "c". An empty text gives no lines.
    for (std::size_t i = 0; i < FText.size(); ++i) {
        const char c = FText[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < FText.size() && FText[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void TEmbeddedMemo::SetLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    // Goes through SetText so that a live widget takes the new text.
    SetText(text);
}

void TEmbeddedMemo::SetText(const std::string& text) {
    FText = text;
    UpdateWidget();
}

void TEmbeddedMemo::AppendText(const std::string& text) {
    // Fed one character at a time when HTML is read, so each call refreshes the widget.
    FText += text;
    UpdateWidget();
}

void TEmbeddedMemo::TextEdited(const std::string& text) {
    FText = text;
    Changed();
}

void TEmbeddedMemo::PaintControl(TCanvas& canvas) {
    TEmbeddedControl::PaintControl(canvas);
    canvas.Font.Assign(Font());
    canvas.Brush.SetStyle(bsClear);
    int y = 2;
    // At least 1, so y always advances.
    const int h = std::max(1, canvas.TextHeight("A"));
    for (const std::string& l : Lines()) {
        // Stops before a line would reach the bottom. With height 89 and line height 13, lines
        // start at 2, 15, 28, 41, 54 and 67, which is six lines.
        if (y + h >= Height())
            break;
        canvas.TextOut(2, y, Q(l));
        y += h;
    }
}

} // namespace kx
