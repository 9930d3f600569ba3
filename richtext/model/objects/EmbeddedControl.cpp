#include "richtext/model/objects/EmbeddedControl.h"

#include "platform/Canvas.h"
#include "platform/QtInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// Widgets exist only in a program with a widget application; an unattended run keeps state only.
bool WidgetsAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QFont ToQFont(const TFont& font) {
    QFont f(QString::fromStdString(font.Name()));
    f.setPixelSize(std::max(1, std::abs(font.Height())));
    f.setBold(font.Style() & fsBold);
    f.setItalic(font.Style() & fsItalic);
    f.setUnderline(font.Style() & fsUnderline);
    f.setStrikeOut(font.Style() & fsStrikeOut);
    return f;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// ---- the common part -------------------------------------------------------------------------------------

TEmbeddedControl::TEmbeddedControl(TComponent* owner, int width, int height)
    : TComponent(owner), FWidth(width), FHeight(height) {}

TEmbeddedControl::~TEmbeddedControl() {
    delete FWidget.data();
}

void TEmbeddedControl::SetBounds(int left, int top, int width, int height) {
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    if (FWidget)
        FWidget->setGeometry(left, top, width, height);
}

void TEmbeddedControl::SetVisible(bool value) {
    FVisible = value;
    SyncWidget();
}

void TEmbeddedControl::SetParent(QWidget* parent) {
    FParent = parent;
    if (FWidget && FWidget->parentWidget() != parent) {
        delete FWidget.data();
        FWidget = nullptr;
    }
    SyncWidget();
}

void TEmbeddedControl::SetFont(const TFont& font) {
    FFont.Assign(font);
    if (FWidget)
        FWidget->setFont(ToQFont(FFont));
}

void TEmbeddedControl::SetColor(TColor color) {
    FColor = color;
    if (FWidget) {
        QPalette p = FWidget->palette();
        p.setColor(QPalette::Base, ToQColor(color));
        FWidget->setPalette(p);
    }
}

void TEmbeddedControl::Invalidate() {
    if (FWidget)
        FWidget->update();
}

void TEmbeddedControl::SyncWidget() {
    if (!FVisible || !FParent) {
        if (FWidget)
            FWidget->hide();
        return;
    }
    if (!FWidget) {
        if (!WidgetsAvailable())
            return;
        FWidget = CreateWidget(FParent);
        FWidget->installEventFilter(this);
        FWidget->setFont(ToQFont(FFont));
        SetColor(FColor);
    }
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
    UpdateWidget();
    FWidget->show();
}

void TEmbeddedControl::Changed() {
    if (OnChange)
        OnChange(this);
}

void TEmbeddedControl::Clicked() {
    if (OnClick)
        OnClick(this);
}

bool TEmbeddedControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FWidget.data())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto& e = static_cast<const QMouseEvent&>(*event);
        if (OnMouseDown)
            OnMouseDown(this, MouseButtonOf(e.button()), ShiftStateOf(e.modifiers(), e.buttons()),
                        int(e.position().x()), int(e.position().y()));
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto& e = static_cast<const QMouseEvent&>(*event);
        if (OnMouseUp)
            OnMouseUp(this, MouseButtonOf(e.button()), ShiftStateOf(e.modifiers(), e.buttons()),
                      int(e.position().x()), int(e.position().y()));
        break;
    }
    case QEvent::MouseMove: {
        const auto& e = static_cast<const QMouseEvent&>(*event);
        if (OnMouseMove)
            OnMouseMove(this, ShiftStateOf(e.modifiers(), e.buttons()), int(e.position().x()),
                        int(e.position().y()));
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case QEvent::FocusOut:
        if (OnExit)
            OnExit(this);
        break;
    default:
        break;
    }
    return false;
}

void TEmbeddedControl::PaintControl(TCanvas& canvas) {
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(FColor);
    canvas.Pen.SetColor(clBtnShadow);
    canvas.Rectangle(0, 0, FWidth, FHeight);
}

// ---- edit ---------------------------------------------------------------------------------------------

TEmbeddedEdit::TEmbeddedEdit(TComponent* owner) : TEmbeddedControl(owner, 121, 21) {}

void TEmbeddedEdit::SetText(const std::string& text) {
    FText = text;
    UpdateWidget();
}

void TEmbeddedEdit::PaintControl(TCanvas& canvas) {
    TEmbeddedControl::PaintControl(canvas);
    canvas.Font.Assign(Font());
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(3, 3, Q(FText));
}

QWidget* TEmbeddedEdit::CreateWidget(QWidget* parent) {
    auto* w = new QLineEdit(parent);
    QObject::connect(w, &QLineEdit::textEdited, this, [this](const QString& t) {
        FText = t.toStdString();
        Changed();
    });
    return w;
}

void TEmbeddedEdit::UpdateWidget() {
    if (auto* w = qobject_cast<QLineEdit*>(Widget()); w && w->text() != Q(FText))
        w->setText(Q(FText));
}

// ---- combo box -----------------------------------------------------------------------------------------

TEmbeddedComboBox::TEmbeddedComboBox(TComponent* owner) : TEmbeddedControl(owner, 145, 21) {}

void TEmbeddedComboBox::SetItems(std::vector<std::string> items) {
    FItems = std::move(items);
    if (FItemIndex >= int(FItems.size()))
        FItemIndex = -1;
    UpdateWidget();
}

void TEmbeddedComboBox::AddItem(const std::string& item) {
    FItems.push_back(item);
    UpdateWidget();
}

bool TEmbeddedComboBox::AppendToItem(int index, const std::string& text) {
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
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TEmbeddedComboBox::SetItemIndex(int index) {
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
    const bool editable = style == csDropDown || style == csSimple;
    const bool wasEditable = FStyle == csDropDown || FStyle == csSimple;
    FStyle = style;
    // The edit field comes and goes with the style: the widget is made anew.
    if (QWidget* parent = Parent(); Widget() && editable != wasEditable) {
        SetParent(nullptr);
        SetParent(parent);
    }
    UpdateWidget();
}

void TEmbeddedComboBox::PaintControl(TCanvas& canvas) {
    TEmbeddedControl::PaintControl(canvas);
    canvas.Font.Assign(Font());
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(2, 2, Q(FText));
}

QWidget* TEmbeddedComboBox::CreateWidget(QWidget* parent) {
    auto* w = new QComboBox(parent);
    w->setEditable(FStyle == csDropDown || FStyle == csSimple);
    QObject::connect(w, &QComboBox::currentIndexChanged, this, [this, w](int i) {
        if (i == FItemIndex || w->signalsBlocked())
            return;
        FItemIndex = i;
        FText = w->currentText().toStdString();
        Changed();
    });
    // Typing into the edit field; a picked item changes the text without it.
    if (QLineEdit* edit = w->lineEdit())
        QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) {
            FText = t.toStdString();
            Changed();
        });
    return w;
}

void TEmbeddedComboBox::UpdateWidget() {
    auto* w = qobject_cast<QComboBox*>(Widget());
    if (!w)
        return;
    const QSignalBlocker block(w);
    w->clear();
    for (const std::string& item : FItems)
        w->addItem(Q(item));
    w->setCurrentIndex(FItemIndex);
    if (w->isEditable())
        w->setEditText(Q(FText));
}

void TRteEmbeddedComboBox::SetBounds(int left, int top, int width, int height) {
    const int own = Height();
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

void TEmbeddedCheckBox::PaintControl(TCanvas& canvas) {
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(Color());
    canvas.FillRect(Rect(0, 0, Width(), Height()));
    canvas.Pen.SetColor(clBlack);
    canvas.Brush.SetColor(FChecked ? clBlack : clWhite);
    const int b = FAlignment == taRightJustify ? 1 : Width() - 14;
    canvas.Rectangle(b, 1, b + 12, 13);
    canvas.Font.Assign(Font());
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(FAlignment == taRightJustify ? 16 : 1, 1, Q(FCaption));
}

QWidget* TEmbeddedCheckBox::CreateWidget(QWidget* parent) {
    auto* w = new QCheckBox(parent);
    QObject::connect(w, &QCheckBox::clicked, this, [this](bool checked) {
        FChecked = checked;
        Clicked();
    });
    return w;
}

void TEmbeddedCheckBox::UpdateWidget() {
    auto* w = qobject_cast<QCheckBox*>(Widget());
    if (!w)
        return;
    const QSignalBlocker block(w);
    w->setText(Q(FCaption));
    w->setChecked(FChecked);
    w->setLayoutDirection(FAlignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---- memo -------------------------------------------------------------------------------------------------

TEmbeddedMemo::TEmbeddedMemo(TComponent* owner) : TEmbeddedControl(owner, 185, 89) {}

std::vector<std::string> TEmbeddedMemo::Lines() const {
    std::vector<std::string> lines;
    std::string line;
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
    SetText(text);
}

void TEmbeddedMemo::SetText(const std::string& text) {
    FText = text;
    UpdateWidget();
}

void TEmbeddedMemo::AppendText(const std::string& text) {
    FText += text;
    UpdateWidget();
}

void TEmbeddedMemo::PaintControl(TCanvas& canvas) {
    TEmbeddedControl::PaintControl(canvas);
    canvas.Font.Assign(Font());
    canvas.Brush.SetStyle(bsClear);
    int y = 2;
    const int h = std::max(1, canvas.TextHeight("A"));
    for (const std::string& l : Lines()) {
        if (y + h >= Height())
            break;
        canvas.TextOut(2, y, Q(l));
        y += h;
    }
}

QWidget* TEmbeddedMemo::CreateWidget(QWidget* parent) {
    auto* w = new QPlainTextEdit(parent);
    QObject::connect(w, &QPlainTextEdit::textChanged, this, [this, w]() {
        if (w->signalsBlocked())
            return;
        FText = w->toPlainText().toStdString();
        Changed();
    });
    return w;
}

void TEmbeddedMemo::UpdateWidget() {
    auto* w = qobject_cast<QPlainTextEdit*>(Widget());
    if (!w)
        return;
    const QSignalBlocker block(w);
    std::vector<std::string> lines = Lines();
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + Q(lines[i]);
    if (w->toPlainText() != text)
        w->setPlainText(text);
}

} // namespace kx
