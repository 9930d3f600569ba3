/*
 * Implements the designer-time dialogs for the job list view in Qt. The column editor works on its
 * own TPZColumns that has no view, so adding, deleting, editing and reordering never repaint a
 * live list. Each column is edited through a details dialog whose OK handler checks the name and
 * width and points at the faulty field with a red balloon. The items editor keeps one item per
 * memo line, with a line counter, tab-stop alignment, and loading and saving through TStringList.
 * The property editors copy the caller's data in, run the dialog modally, and copy the result back
 * only on OK.
 */
#include "components/services/PZListEditors.h"

#include "platform/core/StringList.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kx {

namespace {

// Combo indexes are cast straight to TPZColumnAlignment and TPZColumnSort, and the enum values are
// used straight as combo indexes, so these words must stay in enum order.
const char* const AlignmentWords[] = {"Left", "Right"};
const char* const SortWords[] = {"None", "Ascending", "Descending", "Both"};

// Load and Save share this filter; the load dialog also adds the default suffix TXT to a name
// typed without one.
const QString FileFilter = QStringLiteral("Text files (*.TXT *.txt);;Config files (*.SYS *.INI *.sys "
                                          "*.ini);;Batch files (*.BAT *.bat);;All files (*)");

QPushButton* MakeButton(const char* caption, QWidget* parent) {
    return new QPushButton(QString::fromUtf8(caption), parent);
}

} // namespace

// ---- validation balloon -------------------------------------------------------------------------

TPZValidation::TPZValidation(QWidget* form) : QLabel(form), FTimer(new QTimer(this)) {
    // Without auto-fill the red Window colour set below would not be painted behind the text.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::red);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);
    setAlignment(Qt::AlignCenter);
    setText(QStringLiteral("VE"));
    // This is only a starting size; Display resizes the balloon to fit each message.
    resize(25, 21);
    // It stays hidden until Display is called, and the single-shot timer hides it again.
    hide();
    FTimer->setInterval(2000);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &QWidget::hide);
}

void TPZValidation::Display(const std::string& message, QWidget* control) {
    // Stopping the timer first keeps an earlier message's pending timeout from hiding this one
    // early.
    FTimer->stop();
    hide();
    // The balloon is moved to the control's top-level window, so it can float over any control on
    // that form and so mapTo below gives coordinates in its parent's space; with no control it
    // stays where it is.
    QWidget* form = control ? control->window() : parentWidget();
    if (form && parentWidget() != form)
        setParent(form);
    QApplication::beep();
    const QString text = QString::fromStdString(message);
    const QFontMetrics metrics(font());
    // Adds 8 pixels to the text size, which gives a 4-pixel margin on every side.
    resize(metrics.horizontalAdvance(text) + 8, metrics.height() + 8);
    if (control && form) {
        const QPoint at = control->mapTo(form, QPoint(0, 0));
        // For example, a control at y = 10 and a balloon 25 high give top = 10 - 25 - 4 = -19;
        // that is below 4, so the balloon goes 4 pixels under the control instead.
        int top = at.y() - height() - 4;
        if (top < 4)
            top = at.y() + control->height() + 4;
        // The balloon is centred on the control, then clamped to the right and then to the left.
        // Because the left clamp runs last, it wins when the form is narrower than the balloon.
        // For example, with a form 200 wide, a balloon 80 wide and a control centred at x = 190,
        // left = 150 is cut to 200 - 80 - 4 = 116.
        int left = at.x() + control->width() / 2 - width() / 2;
        left = std::min(left, form->width() - width() - 4);
        left = std::max(left, 4);
        move(left, top);
    }
    setText(text);
    show();
    // Raising keeps the balloon above sibling widgets that were created after it.
    raise();
    FTimer->start();
}

// ---- column details -----------------------------------------------------------------------------

TPZColumnDetailsForm::TPZColumnDetailsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Column Properties"));
    PropertiesGroup = new QGroupBox(QStringLiteral("&Properties"), this);
    NameEdit = new QLineEdit(PropertiesGroup);
    AlignmentEdit = new QComboBox(PropertiesGroup);
    for (const char* w : AlignmentWords)
        AlignmentEdit->addItem(QString::fromLatin1(w));
    WidthEdit = new QLineEdit(PropertiesGroup);
    // Four characters allow up to 9999; OKButtonClick narrows the width to 16..1000.
    WidthEdit->setMaxLength(4);
    SortEdit = new QComboBox(PropertiesGroup);
    for (const char* w : SortWords)
        SortEdit->addItem(QString::fromLatin1(w));
    ResizeEdit = new QComboBox(PropertiesGroup);
    ResizeEdit->addItem(QStringLiteral("False"));
    ResizeEdit->addItem(QStringLiteral("True"));
    auto* grid = new QGridLayout(PropertiesGroup);
    const std::pair<const char*, QWidget*> rows[] = {{"Name", NameEdit},
                                                     {"Alignment", AlignmentEdit},
                                                     {"Width", WidthEdit},
                                                     {"Sort", SortEdit},
                                                     {"Resize", ResizeEdit}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), PropertiesGroup), row, 0);
        grid->addWidget(edit, row++, 1);
    }
    OKButton = MakeButton("OK", this);
    CancelButton = MakeButton("Cancel", this);
    // As the default button, OK also responds to Enter and so goes through the same validation.
    OKButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PropertiesGroup);
    layout->addLayout(buttons);
    Validation = new TPZValidation(this);
    // OK is routed through OKButtonClick rather than accept, so the dialog cannot close with an
    // invalid name or width.
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TPZColumnDetailsForm::OKButtonClick() {
    if (NameEdit->text().isEmpty()) {
        Validation->Display("Name must be present", NameEdit);
        return;
    }
    bool ok = false;
    // Trimming lets " 120 " pass. An empty or non-numeric text leaves ok false and is rejected
    // like an out-of-range number.
    const int width = WidthEdit->text().trimmed().toInt(&ok);
    if (!ok || width < 16 || width > 1000) {
        Validation->Display("Width must be between 16 and 1000", WidthEdit);
        return;
    }
    accept();
}

// ---- columns editor -----------------------------------------------------------------------------

TPZColumnsEditForm::TPZColumnsEditForm(QWidget* parent)
    : QDialog(parent), FColumns(std::make_unique<TPZColumns>(nullptr)) {
    // FColumns was built with a null view, so Changed, GetCurrentColumn and SetCurrentColumn do
    // nothing here and edits affect only this copy.
    setWindowTitle(QStringLiteral("Columns Editor"));
    ColumnsGroup = new QGroupBox(QStringLiteral("&Columns"), this);
    ColumnsListBox = new QListWidget(ColumnsGroup);
    auto* groupLayout = new QVBoxLayout(ColumnsGroup);
    groupLayout->addWidget(ColumnsListBox);
    AddButton = MakeButton("&Add", this);
    DeleteButton = MakeButton("&Delete", this);
    EditButton = MakeButton("&Edit", this);
    MoveUpButton = MakeButton("Move &Up", this);
    MoveDownButton = MakeButton("Move D&own", this);
    OKButton = MakeButton("OK", this);
    CancelButton = MakeButton("Cancel", this);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {AddButton, DeleteButton, EditButton, MoveUpButton, MoveDownButton})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(OKButton);
    side->addWidget(CancelButton);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ColumnsGroup);
    layout->addLayout(side);

    connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditButtonClick(); });
    connect(MoveUpButton, &QPushButton::clicked, this, [this] { MoveUpButtonClick(); });
    connect(MoveDownButton, &QPushButton::clicked, this, [this] { MoveDownButtonClick(); });
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Changing the selection enables or disables the buttons that need a selected row.
    connect(ColumnsListBox, &QListWidget::currentRowChanged, this, [this] { EnableButtons(); });
    connect(ColumnsListBox, &QListWidget::itemDoubleClicked, this, [this] { EditButtonClick(); });
    // Starting with no row selected leaves Delete, Edit and both Move buttons disabled.
    Sync(-1);
}

TPZColumnsEditForm::~TPZColumnsEditForm() = default;

void TPZColumnsEditForm::EnableButtons() {
    // MoveUp stays enabled on the first row and MoveDown on the last; their handlers ignore those
    // cases.
    const bool selected = ColumnsListBox->currentRow() >= 0;
    for (QPushButton* b : {DeleteButton, EditButton, MoveUpButton, MoveDownButton})
        b->setEnabled(selected);
}

void TPZColumnsEditForm::Sync(int index) {
    // List rows must match FColumns indexes one to one, because every handler uses currentRow as
    // the column index.
    ColumnsListBox->clear();
    for (int i = 0; i < FColumns->GetCount(); ++i)
        ColumnsListBox->addItem(QString::fromStdString(FColumns->GetItem(i)->Name()));
    // An index of -1 clears the selection, and EnableButtons then disables the row buttons.
    ColumnsListBox->setCurrentRow(index);
    EnableButtons();
}

bool TPZColumnsEditForm::ExecuteDetails(TPZColumnDetailsForm& details) {
    // This is the one point that runs the details dialog; the handlers read its widgets only after
    // it returns true.
    return details.exec() == QDialog::Accepted;
}

void TPZColumnsEditForm::AddButtonClick() {
    TPZColumnDetailsForm details(this);
    // A new column defaults to Left, width 100, sort Both (index 3) and resizable (index 1).
    details.AlignmentEdit->setCurrentIndex(0);
    details.WidthEdit->setText(QStringLiteral("100"));
    details.SortEdit->setCurrentIndex(3);
    details.ResizeEdit->setCurrentIndex(1);
    if (!ExecuteDetails(details))
        return;
    // The combo indexes are cast straight to the enums, and the width passed OKButtonClick's
    // 16..1000 check before this point.
    FColumns->Add(
        details.NameEdit->text().toStdString(), TPZColumnAlignment(details.AlignmentEdit->currentIndex()),
        details.WidthEdit->text().trimmed().toInt(), TPZColumnSort(details.SortEdit->currentIndex()),
        details.ResizeEdit->currentText() == QStringLiteral("True"));
    // Selects the row just appended, which is always the last one.
    Sync(FColumns->GetCount() - 1);
}

void TPZColumnsEditForm::DeleteButtonClick() {
    const int index = ColumnsListBox->currentRow();
    if (index < 0 || index >= FColumns->GetCount())
        return;
    FColumns->Delete(index);
    // For example, deleting row 2 of 3 leaves 2 columns and selects row 1. Deleting the only
    // column gives min(0, -1) = -1, so nothing is selected.
    Sync(std::min(index, FColumns->GetCount() - 1));
}

void TPZColumnsEditForm::EditButtonClick() {
    const int index = ColumnsListBox->currentRow();
    if (index < 0 || index >= FColumns->GetCount())
        return;
    TPZColumnItem* column = FColumns->GetItem(index);
    TPZColumnDetailsForm details(this);
    details.NameEdit->setText(QString::fromStdString(column->Name()));
    // The enum values serve directly as combo indexes, which relies on AlignmentWords and
    // SortWords being in enum order.
    details.AlignmentEdit->setCurrentIndex(column->Alignment());
    details.WidthEdit->setText(QString::number(column->Width()));
    details.SortEdit->setCurrentIndex(column->AllowSort());
    details.ResizeEdit->setCurrentIndex(column->AllowResize() ? 1 : 0);
    if (!ExecuteDetails(details))
        return;
    // Each setter returns early when its value is unchanged. Because this copy has no view,
    // nothing is repainted here.
    column->SetName(details.NameEdit->text().toStdString());
    column->SetAlignment(TPZColumnAlignment(details.AlignmentEdit->currentIndex()));
    column->SetWidth(details.WidthEdit->text().trimmed().toInt());
    column->SetAllowSort(TPZColumnSort(details.SortEdit->currentIndex()));
    column->SetAllowResize(details.ResizeEdit->currentIndex() == 1);
    Sync(index);
}

void TPZColumnsEditForm::MoveUpButtonClick() {
    const int index = ColumnsListBox->currentRow();
    // Row 0 has nowhere to go up; the upper bound also rejects a stale row.
    if (index <= 0 || index >= FColumns->GetCount())
        return;
    FColumns->Exchange(index, index - 1);
    Sync(index - 1);
}

void TPZColumnsEditForm::MoveDownButtonClick() {
    const int index = ColumnsListBox->currentRow();
    // The last row (Count - 1) cannot move down, so index + 1 always stays in range.
    if (index < 0 || index >= FColumns->GetCount() - 1)
        return;
    FColumns->Exchange(index, index + 1);
    Sync(index + 1);
}

void TPZColumnsEditForm::Test() {
    // Runs a modal editor on a fresh, empty column list, with no owning view and no result taken.
    TPZColumnsEditForm form;
    form.exec();
}

// ---- items editor -------------------------------------------------------------------------------

TPZItemsEditForm::TPZItemsEditForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Items editor"));
    Memo = new QPlainTextEdit(this);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LineCount = new QLabel(QStringLiteral("0 lines"), this);
    OkBtn = MakeButton("&OK", this);
    CancelBtn = MakeButton("Cancel", this);
    LoadBtn = MakeButton("&Load...", this);
    SaveBtn = MakeButton("&Save...", this);
    HelpBtn = MakeButton("&Help", this);
    AlignBtn = MakeButton("&Align", this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {LoadBtn, SaveBtn, AlignBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {OkBtn, CancelBtn, HelpBtn})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LineCount);
    layout->addWidget(Memo);
    layout->addLayout(buttons);
    // The filter turns Escape inside the memo into Cancel, as eventFilter shows.
    Memo->installEventFilter(this);

    // Every edit recounts the lines, so the label always reflects the memo.
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] { UpdateLineCount(); });
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(AlignBtn, &QPushButton::clicked, this, [this] { AlignTabStops(); });
}

std::string TPZItemsEditForm::Lines() const {
    return Memo->toPlainText().toStdString();
}

void TPZItemsEditForm::SetLines(const std::string& text) {
    Memo->setPlainText(QString::fromStdString(text));
    UpdateLineCount();
}

void TPZItemsEditForm::UpdateLineCount() {
    TStringList lines;
    // The count comes from splitting the text with TStringList, the same way the property editor
    // turns the memo back into items.
    lines.SetText(Lines());
    const int n = lines.Count();
    LineCount->setText(
        QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
}

std::vector<int> TPZItemsEditForm::AlignTabStops() {
    const QFontMetrics metrics(Memo->font());
    std::vector<int> widths;
    const QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        // Only the first 49 tab-separated parts of a line are measured. Each width includes "AAA"
        // as padding, so neighbouring columns get a gap.
        for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), 49); ++i) {
            const int w = metrics.horizontalAdvance(parts[i] + QStringLiteral("AAA"));
            if (size_t(i) >= widths.size())
                widths.push_back(w);
            else
                widths[size_t(i)] = std::max(widths[size_t(i)], w);
        }
    }
    // The stops are cumulative. For example, column widths of 60 and 90 give stops at 60 and 150
    // pixels.
    std::vector<int> stops;
    int sum = 0;
    QList<QTextOption::Tab> tabs;
    for (int w : widths) {
        sum += w;
        stops.push_back(sum);
        tabs.append(QTextOption::Tab(sum, QTextOption::LeftTab));
    }
    // The stops go into the document's default text option, so they apply to every line of the
    // memo at once.
    QTextOption option = Memo->document()->defaultTextOption();
    option.setTabs(tabs);
    Memo->document()->setDefaultTextOption(option);
    return stops;
}

void TPZItemsEditForm::LoadBtnClick() {
    QFileDialog dialog(this, QStringLiteral("Load string list"));
    dialog.setNameFilter(FileFilter);
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The chosen name is kept so that Save proposes it.
    FLastLoaded = dialog.selectedFiles().front().toStdString();
    TStringList lines;
    lines.LoadFromFile(FLastLoaded);
    // SetLines also updates the line counter.
    SetLines(lines.Text());
}

void TPZItemsEditForm::SaveBtnClick() {
    QFileDialog dialog(this, QStringLiteral("Save string list"));
    dialog.setNameFilter(FileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(QString::fromStdString(FLastLoaded));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    TStringList lines;
    // The memo text is split into lines through TStringList, the same way the property editor
    // builds the items.
    lines.SetText(Lines());
    lines.SaveToFile(dialog.selectedFiles().front().toStdString());
}

bool TPZItemsEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Clicking Cancel takes the same reject path as a mouse click, and returning true keeps
        // the memo from seeing the key.
        CancelBtn->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- property editors ---------------------------------------------------------------------------

bool TPZColumnsProperty::Edit(TPZColumns& columns, QWidget* parent) {
    TPZColumnsEditForm form(parent);
    // Assign copies the caller's columns into the form's view-less copy.
    form.Columns().Assign(columns);
    // The constructor synced while the copy was still empty, so the list must be refilled after
    // Assign.
    form.Sync(-1);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Only OK writes back; on Cancel the caller's columns stay untouched.
    columns.Assign(form.Columns());
    return true;
}

bool TPZItemListProperty::Edit(TStrings& items, QWidget* parent) {
    TPZItemsEditForm form(parent);
    form.SetLines(items.Text());
    // Focus goes to the memo, so typing starts there and Escape is caught by the filter.
    form.Memo->setFocus();
    if (form.exec() != QDialog::Accepted)
        return false;
    items.SetText(form.Lines());
    return true;
}

} // namespace kx
