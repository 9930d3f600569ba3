// The live Qt widgets of the embedded controls and the input dialog of an object's caption.
#include "richtext/view/editor/RteControlWidgets.h"

#include "richtext/model/objects/EmbeddedControl.h"

#include "platform/core/QtInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace kx {

namespace {

// Widgets exist only in a program with a widget application; an unattended run keeps state only.
bool WidgetsAvailable() {
    // Only a QApplication can host widgets, so the test is a cast of the running application; it
    // is false for a QCoreApplication or QGuiApplication, or when none exists.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The height's magnitude becomes a pixel size, so -12 and 12 both give 12 pixels and 0 gives 1.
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

// What every control's widget shares: its place, font and colour, and the mouse, double-click and
// focus events that go to the control's handlers.
class TControlWidget : public QObject, public TEmbeddedWidget {
public:
    // The filter lets eventFilter see the widget's mouse, double-click and focus-out events before
    // the widget handles them.
    TControlWidget(TEmbeddedControl& control, QWidget* widget) : FControl(control), FWidget(widget) {
        widget->installEventFilter(this);
    }
    // The wrapper owns its widget. When the widget is already gone, the QPointer holds null and
    // the delete does nothing.
    ~TControlWidget() override { delete FWidget.data(); }

    QObject* Object() const override { return FWidget.data(); }
    // Each setter checks FWidget because the QPointer becomes null once the widget is destroyed
    // elsewhere, for example together with its parent.
    void SetBounds(const TRect& r) override {
        if (FWidget)
            FWidget->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    }
    void SetFont(const TFont& font) override {
        if (FWidget)
            FWidget->setFont(ToQFont(font));
    }
    void SetColor(TColor color) override {
        if (!FWidget)
            return;
        QPalette p = FWidget->palette();
        // Only the Base role changes, the background of entry fields; other roles keep their
        // colours.
        p.setColor(QPalette::Base, ToQColor(color));
        FWidget->setPalette(p);
    }
    void Show() override {
        if (FWidget)
            FWidget->show();
    }
    void Hide() override {
        if (FWidget)
            FWidget->hide();
    }
    void Invalidate() override {
        if (FWidget)
            FWidget->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    TEmbeddedControl& FControl;
    QPointer<QWidget> FWidget;
};

bool TControlWidget::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects pass through untouched.
    if (watched != FWidget.data())
        return false;
    TEmbeddedControl& c = FControl;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Coordinates are in the widget's own space and truncated to int before they reach the
        // control's handlers.
        const auto& e = static_cast<const QMouseEvent&>(*event);
        if (c.OnMouseDown)
            c.OnMouseDown(&c, MouseButtonOf(e.button()), ShiftStateOf(e.modifiers(), e.buttons()),
                          int(e.position().x()), int(e.position().y()));
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto& e = static_cast<const QMouseEvent&>(*event);
        if (c.OnMouseUp)
            c.OnMouseUp(&c, MouseButtonOf(e.button()), ShiftStateOf(e.modifiers(), e.buttons()),
                        int(e.position().x()), int(e.position().y()));
        break;
    }
    case QEvent::MouseMove: {
        const auto& e = static_cast<const QMouseEvent&>(*event);
        if (c.OnMouseMove)
            c.OnMouseMove(&c, ShiftStateOf(e.modifiers(), e.buttons()), int(e.position().x()),
                          int(e.position().y()));
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (c.OnDblClick)
            c.OnDblClick(&c);
        break;
    case QEvent::FocusOut:
        if (c.OnExit)
            c.OnExit(&c);
        break;
    default:
        break;
    }
    // The filter never consumes an event: the handlers only observe, and the widget still
    // processes the event as usual.
    return false;
}

class TEditWidget : public TControlWidget {
public:
    TEditWidget(TEmbeddedEdit& edit, QWidget* parent)
        : TControlWidget(edit, new QLineEdit(parent)), FEdit(edit) {
        // textEdited fires only for user edits, not for setText, so Update writing the model's
        // text back does not loop into TextEdited.
        QObject::connect(Line(), &QLineEdit::textEdited, this,
                         [this](const QString& t) { FEdit.TextEdited(t.toStdString()); });
    }
    void Update() override {
        // The text is replaced only when it differs, which keeps the caret in place while the user
        // types.
        if (QLineEdit* w = Line(); w && w->text() != Q(FEdit.Text()))
            w->setText(Q(FEdit.Text()));
    }

private:
    QLineEdit* Line() const { return qobject_cast<QLineEdit*>(FWidget.data()); }

    TEmbeddedEdit& FEdit;
};

class TComboWidget : public TControlWidget {
public:
    TComboWidget(TEmbeddedComboBox& combo, QWidget* parent)
        : TControlWidget(combo, new QComboBox(parent)), FCombo(combo) {
        QComboBox* w = Box();
        // Only csDropDown and csSimple get an editable field; any other style gives a pick-only
        // list.
        w->setEditable(combo.Style() == csDropDown || combo.Style() == csSimple);
        QObject::connect(w, &QComboBox::currentIndexChanged, this, [this, w](int i) {
            // A pick is reported only when its index differs from the control's own. During Update
            // the blocker keeps the signal from firing at all.
            if (i == FCombo.ItemIndex() || w->signalsBlocked())
                return;
            FCombo.ItemPicked(i, w->currentText().toStdString());
        });
        // Typing into the edit field; a picked item changes the text without it.
        if (QLineEdit* edit = w->lineEdit())
            QObject::connect(edit, &QLineEdit::textEdited, this,
                             [this](const QString& t) { FCombo.TextEdited(t.toStdString()); });
    }
    void Update() override {
        QComboBox* w = Box();
        if (!w)
            return;
        // While the list is rebuilt, the blocker stops the index and text signals, so clearing and
        // refilling send no picks or edits back to the control.
        const QSignalBlocker block(w);
        w->clear();
        for (const std::string& item : FCombo.Items())
            w->addItem(Q(item));
        // An ItemIndex of -1 leaves no item current.
        w->setCurrentIndex(FCombo.ItemIndex());
        if (w->isEditable())
            w->setEditText(Q(FCombo.Text()));
    }

private:
    QComboBox* Box() const { return qobject_cast<QComboBox*>(FWidget.data()); }

    TEmbeddedComboBox& FCombo;
};

class TCheckWidget : public TControlWidget {
public:
    TCheckWidget(TEmbeddedCheckBox& check, QWidget* parent)
        : TControlWidget(check, new QCheckBox(parent)), FCheck(check) {
        // clicked fires for user clicks, not for setChecked, so Update does not reach
        // CheckClicked.
        QObject::connect(Box(), &QCheckBox::clicked, this,
                         [this](bool checked) { FCheck.CheckClicked(checked); });
    }
    void Update() override {
        QCheckBox* w = Box();
        if (!w)
            return;
        const QSignalBlocker block(w);
        w->setText(Q(FCheck.Caption()));
        w->setChecked(FCheck.Checked());
        // A left-justified alignment runs the widget right to left, which puts the caption left of
        // the box.
        w->setLayoutDirection(FCheck.Alignment() == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    }

private:
    QCheckBox* Box() const { return qobject_cast<QCheckBox*>(FWidget.data()); }

    TEmbeddedCheckBox& FCheck;
};

class TMemoWidget : public TControlWidget {
public:
    TMemoWidget(TEmbeddedMemo& memo, QWidget* parent)
        : TControlWidget(memo, new QPlainTextEdit(parent)), FMemo(memo) {
        QPlainTextEdit* w = Edit();
        // textChanged also fires on setPlainText; blocking signals during Update keeps the model's
        // own text from coming back as an edit.
        QObject::connect(w, &QPlainTextEdit::textChanged, this, [this, w]() {
            if (!w->signalsBlocked())
                FMemo.TextEdited(w->toPlainText().toStdString());
        });
    }
    void Update() override {
        QPlainTextEdit* w = Edit();
        if (!w)
            return;
        const QSignalBlocker block(w);
        // Lines are joined with newlines. setPlainText, which resets the caret and the undo
        // history, runs only when the text differs.
        std::vector<std::string> lines = FMemo.Lines();
        QString text;
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\n" : "") + Q(lines[i]);
        if (w->toPlainText() != text)
            w->setPlainText(text);
    }

private:
    QPlainTextEdit* Edit() const { return qobject_cast<QPlainTextEdit*>(FWidget.data()); }

    TEmbeddedMemo& FMemo;
};

class TQtControlHost : public TRteControlHost {
public:
    // A nil or non-widget window, or no widget application, gives no widget, and the control keeps
    // only its state. Each control class is tried in turn and the first match wins; a control of
    // none of the four kinds also gives nullptr.
    std::unique_ptr<TEmbeddedWidget> MakeWidget(TEmbeddedControl& control, QObject* window) override {
        auto* parent = qobject_cast<QWidget*>(window);
        if (!parent || !WidgetsAvailable())
            return nullptr;
        if (auto* edit = dynamic_cast<TEmbeddedEdit*>(&control))
            return std::make_unique<TEditWidget>(*edit, parent);
        if (auto* combo = dynamic_cast<TEmbeddedComboBox*>(&control))
            return std::make_unique<TComboWidget>(*combo, parent);
        if (auto* check = dynamic_cast<TEmbeddedCheckBox*>(&control))
            return std::make_unique<TCheckWidget>(*check, parent);
        if (auto* memo = dynamic_cast<TEmbeddedMemo*>(&control))
            return std::make_unique<TMemoWidget>(*memo, parent);
        return nullptr;
    }

    // text goes in as the dialog's start value. It is overwritten, and true returned, only when
    // the dialog is accepted.
    bool AskText(QObject* window, const std::string& caption, const std::string& prompt,
                 std::string& text) override {
        // Only where a user sits at the editor: an unattended run has no widgets.
        if (!WidgetsAvailable())
            return false;
        bool ok = false;
        const QString value = QInputDialog::getText(qobject_cast<QWidget*>(window), Q(caption), Q(prompt),
                                                    QLineEdit::Normal, Q(text), &ok);
        if (ok)
            text = value.toStdString();
        return ok;
    }
};

} // namespace

// host is a function-local static that lives to program end, so the pointer handed over stays
// valid. call_once registers it only once, even under repeated or concurrent calls.
void RteInstallControlWidgets() {
    static TQtControlHost host;
    static std::once_flag once;
    std::call_once(once, [] { RteSetControlHost(&host); });
}

} // namespace kx
