/*
 * Drives the column and item editor forms by clicking their buttons in code and reading back the
 * edited TPZColumns. ScriptedColumnsEditor overrides ExecuteDetails so that a callback answers the
 * details dialog instead of running it modally. The callback sees the dialog as the editor filled
 * it, may change its fields, and returns whether it was accepted. The details form's validation
 * and the items editor's line count and tab stops are tested directly.
 */
#include "components/services/PZListEditors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// A columns editor whose details dialog is answered by the test.
class ScriptedColumnsEditor : public TPZColumnsEditForm {
public:
    // Must be set before Add or Edit is clicked. It receives the details form and returns true to
    // accept.
    std::function<bool(TPZColumnDetailsForm&)> Answer;

protected:
    bool ExecuteDetails(TPZColumnDetailsForm& details) override { return Answer(details); }
};

TEST(PZListEditors, ColumnsEditorAddsEditsMovesAndDeletes) {
    ScriptedColumnsEditor editor;
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Columns Editor"));
    EXPECT_FALSE(editor.DeleteButton->isEnabled());
    for (const char* name : {"Type", "File", "Path"}) {
        // name is captured by value because the loop variable changes before the next click.
        editor.Answer = [name](TPZColumnDetailsForm& d) {
            EXPECT_EQ(d.WidthEdit->text(), QStringLiteral("100"));
            EXPECT_EQ(d.SortEdit->currentText(), QStringLiteral("Both"));
            EXPECT_EQ(d.ResizeEdit->currentText(), QStringLiteral("True"));
            d.NameEdit->setText(QString::fromLatin1(name));
            return true;
        };
        editor.AddButton->click();
    }
    ASSERT_EQ(editor.Columns().GetCount(), 3);
    // The column just added becomes the current row, and Delete is enabled once a row exists.
    EXPECT_EQ(editor.ColumnsListBox->currentRow(), 2);
    EXPECT_TRUE(editor.DeleteButton->isEnabled());

    editor.Answer = [](TPZColumnDetailsForm& d) {
        EXPECT_EQ(d.NameEdit->text(), QStringLiteral("Path"));
        d.WidthEdit->setText(QStringLiteral("140"));
        // Sort index 0 and alignment index 1 map to csNone and caRight, as the checks below show.
        d.SortEdit->setCurrentIndex(0);
        d.AlignmentEdit->setCurrentIndex(1);
        return true;
    };
    // Edit opens the details for the current row, Path.
    editor.EditButton->click();
    const TPZColumnItem* path = editor.Columns().GetItem(2);
    EXPECT_EQ(path->Width(), 140);
    EXPECT_EQ(path->AllowSort(), csNone);
    EXPECT_EQ(path->Alignment(), caRight);

    // Move up swaps Path with File, and the selection follows Path to row 1.
    editor.MoveUpButton->click();
    EXPECT_EQ(editor.Columns().GetItem(1)->Name(), "Path");
    EXPECT_EQ(editor.ColumnsListBox->currentRow(), 1);
    editor.ColumnsListBox->setCurrentRow(0);
    editor.MoveUpButton->click(); // not beyond the top
    EXPECT_EQ(editor.Columns().GetItem(0)->Name(), "Type");
    editor.ColumnsListBox->setCurrentRow(2);
    editor.DeleteButton->click(); // the last row: the one before is selected
    EXPECT_EQ(editor.Columns().GetCount(), 2);
    EXPECT_EQ(editor.ColumnsListBox->currentRow(), 1);
    // An answer of false leaves the list unchanged.
    editor.Answer = [](TPZColumnDetailsForm&) { return false; };
    editor.AddButton->click();
    EXPECT_EQ(editor.Columns().GetCount(), 2);
}

TEST(PZListEditors, DetailsDialogValidates) {
    TPZColumnDetailsForm details;
    // Shown so that the validation label can report isVisible.
    details.show();
    int accepted = 0;
    QObject::connect(&details, &QDialog::accepted, [&] { ++accepted; });
    details.WidthEdit->setText(QStringLiteral("100"));
    // With no name, the name check fails before the width is looked at.
    details.OKButton->click();
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(details.Validation->isVisible());
    EXPECT_EQ(details.Validation->text(), QStringLiteral("Name must be present"));
    EXPECT_TRUE(details.Validation->Timer()->isActive());
    details.NameEdit->setText(QStringLiteral("File"));
    // Widths below 16, above 1000, non-numeric and empty all give the same message.
    for (const char* width : {"15", "1001", "abc", ""}) {
        details.WidthEdit->setText(QString::fromLatin1(width));
        details.OKButton->click();
        EXPECT_EQ(details.Validation->text(), QStringLiteral("Width must be between 16 and 1000")) << width;
    }
    EXPECT_EQ(accepted, 0);
    // Four characters are enough for 1000, the largest allowed width.
    EXPECT_EQ(details.WidthEdit->maxLength(), 4);
    details.WidthEdit->setText(QStringLiteral("1000"));
    details.OKButton->click();
    EXPECT_EQ(accepted, 1);
}

TEST(PZListEditors, ItemsEditorCountsAndAligns) {
    TPZItemsEditForm editor;
    EXPECT_EQ(editor.LineCount->text(), QStringLiteral("0 lines"));
    // A single line without a trailing newline counts as one and takes the singular.
    editor.SetLines("one\ttwo");
    EXPECT_EQ(editor.LineCount->text(), QStringLiteral("1 line"));
    // The trailing newline adds no line, so two lines are counted.
    editor.SetLines("a\tbb\nlonger first\tc\tlast\n");
    EXPECT_EQ(editor.LineCount->text(), QStringLiteral("2 lines"));
    const std::vector<int> stops = editor.AlignTabStops();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_LT(stops[0], stops[1]);
    const QFontMetrics metrics(editor.Memo->font());
    // The first stop is the width of the longest first field, "longer first", plus three 'A'
    // widths of gap.
    EXPECT_EQ(stops[0], metrics.horizontalAdvance(QStringLiteral("longer firstAAA")));
}

} // namespace
