// Editing dialogs for the job list view's columns and items, as a form designer offers them, and
// the small red balloon that tells the user what is wrong with a value. The running server never
// opens them.
#pragma once

#include "components/services/PZListModel.h"

#include <QDialog>
#include <QLabel>

#include <memory>
#include <string>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kx {

// A red panel with white bold text that shows a message at a control for two seconds.
class TPZValidation : public QLabel {
    Q_OBJECT
public:
    explicit TPZValidation(QWidget* form);
    // Shows the message 4 pixels above the control (below it when there is no room above),
    // centred on it and kept 4 pixels inside the form; hides itself after 2 seconds.
    void Display(const std::string& message, QWidget* control);
    QTimer* Timer() const { return FTimer; }

private:
    QTimer* FTimer;
};

// The properties of one column.
class TPZColumnDetailsForm : public QDialog {
    Q_OBJECT
public:
    explicit TPZColumnDetailsForm(QWidget* parent = nullptr);

    QGroupBox* PropertiesGroup;
    QLineEdit* NameEdit;
    QComboBox* AlignmentEdit; // "Left", "Right"
    QLineEdit* WidthEdit;     // at most 4 characters
    QComboBox* SortEdit;      // "None", "Ascending", "Descending", "Both"
    QComboBox* ResizeEdit;    // "False", "True"
    QPushButton* OKButton;
    QPushButton* CancelButton;
    TPZValidation* Validation;

    // Closes with OK only for a name and a width from 16 to 1000; otherwise shows what is wrong.
    void OKButtonClick();
};

// The column list editor: works on a copy of the columns.
class TPZColumnsEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TPZColumnsEditForm(QWidget* parent = nullptr);
    ~TPZColumnsEditForm() override;

    TPZColumns& Columns() { return *FColumns; }
    // Refills the list with the column names and selects row index (-1 for none).
    void Sync(int index);

    void AddButtonClick();
    void DeleteButtonClick();
    void EditButtonClick();
    void MoveUpButtonClick();
    void MoveDownButtonClick();

    // Shows the editor on a new empty column list.
    static void Test();

    QGroupBox* ColumnsGroup;
    QListWidget* ColumnsListBox;
    QPushButton* AddButton;
    QPushButton* DeleteButton;
    QPushButton* EditButton;
    QPushButton* MoveUpButton;
    QPushButton* MoveDownButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    // Runs the details dialog; true on OK.
    virtual bool ExecuteDetails(TPZColumnDetailsForm& details);

private:
    void EnableButtons();
    std::unique_ptr<TPZColumns> FColumns;
};

// The item list editor: one item per line of the memo.
class TPZItemsEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TPZItemsEditForm(QWidget* parent = nullptr);

    // "%d %s" with "line" for one line and "lines" otherwise.
    void UpdateLineCount();
    std::string Lines() const;
    void SetLines(const std::string& text);
    // Tab stops so that the TAB-separated parts of all lines line up (at most 49 columns); the
    // stops in pixels.
    std::vector<int> AlignTabStops();
    void LoadBtnClick();
    void SaveBtnClick();

    QPlainTextEdit* Memo;
    QLabel* LineCount;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* LoadBtn;
    QPushButton* SaveBtn;
    QPushButton* HelpBtn;
    QPushButton* AlignBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string FLastLoaded;
};

// The property editors: show the dialog modally on a copy and take the result on OK.
struct TPZColumnsProperty {
    static bool Edit(TPZColumns& columns, QWidget* parent = nullptr);
};
struct TPZItemListProperty {
    static bool Edit(TStrings& items, QWidget* parent = nullptr);
};

} // namespace kx
