// The application utilities that the program does not call: forms by class, multiple-document
// children, grid column widths, unique file names, broadcasts and task-bar entries.
#include "components/services/AppUtils.h"

#include "platform/core/Exception.h"
#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

using test::TempDir;

// Forms made through FindOrCreateForm and friends are freed by the test.
struct FreeForms {
    // The test owns the forms the utilities create and deletes each one when the holder goes out
    // of scope.
    std::vector<QWidget*> Forms;
    ~FreeForms() {
        for (QWidget* f : Forms)
            delete f;
    }
};

TEST(AppUtilsForms, FormsAreFoundByClassAndCaptionOrMade) {
    FreeForms made;
    // QInputDialog derives from QDialog, which the lookups below rely on.
    const TFormClass dialogs = FormClass<QDialog>();
    const TFormClass inputs = FormClass<QInputDialog>();
    EXPECT_EQ(FindForm(inputs), nullptr);
    QWidget* first = FindOrCreateForm(inputs, "First", false);
    made.Forms.push_back(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "First");
    // The same caption returns the existing form, and an empty caption matches any form of the
    // class.
    EXPECT_EQ(FindOrCreateForm(inputs, "First", false), first);
    EXPECT_EQ(FindOrCreateForm(inputs, "", false), first);
    // A caption no existing form has makes a new form.
    QWidget* second = FindOrCreateForm(inputs, "Second", false);
    made.Forms.push_back(second);
    EXPECT_NE(second, first);
    // A form of a derived class counts as one of its base class.
    QWidget* found = FindForm(dialogs);
    // Either form is accepted, since the test does not fix which one the search meets first.
    EXPECT_TRUE(found == first || found == second);
    second->showMinimized();
    // FindShowForm also brings a minimised form back to normal.
    EXPECT_EQ(FindShowForm(inputs, "Second"), second);
    EXPECT_FALSE(second->isMinimized());

    QWidget* reference = nullptr;
    // A null reference is filled with the new form; a later call with it set returns that same
    // form.
    QWidget* made1 = InstantiateForm(inputs, reference);
    made.Forms.push_back(made1);
    EXPECT_EQ(reference, made1);
    EXPECT_EQ(InstantiateForm(inputs, reference), made1);
}

TEST(AppUtilsForms, ShowDialogIsTrueForOkAndYes) {
    const TFormClass dialogs = FormClass<QDialog>();
    // ShowDialog is expected true for the answers 1 and 6 and false for 2 and 7.
    for (const auto& [answer, expected] : {std::pair{1, true}, {6, true}, {2, false}, {7, false}}) {
        // Structured bindings cannot be captured directly in C++17, so answer is copied through an
        // init-capture.
        OnShowModalForm = [answer = answer](QWidget& form) {
            EXPECT_NE(qobject_cast<QDialog*>(&form), nullptr);
            return answer;
        };
        EXPECT_EQ(ShowDialog(dialogs), expected) << answer;
    }
    OnShowModalForm = nullptr;
    // With no modal hook set, ShowDialog returns false.
    EXPECT_FALSE(ShowDialog(dialogs)); // nobody to answer
}

TEST(AppUtilsForms, MultipleDocumentChildrenAreSavedAndRestored) {
    TempDir dir;
    // Restoring creates children by class name, so both classes must be registered first.
    RegisterFormClass(FormClass<QLabel>());
    RegisterFormClass(FormClass<QPlainTextEdit>());
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    area->addSubWindow(new QLabel("one"))->show();
    area->addSubWindow(new QPlainTextEdit)->show();
    TIniFile ini(dir / "mdi.ini");
    // Each child is written as ItemN holding its widget's class name, plus a Count.
    SaveMDIChildren(&main, ini);
    EXPECT_EQ(ini.ReadInteger("MDI Children", "Count", 0), 2);
    EXPECT_EQ(ini.ReadString("MDI Children", "Item0", ""), "QLabel");
    EXPECT_EQ(ini.ReadString("MDI Children", "Item1", ""), "QPlainTextEdit");

    // Closing and deleting every subwindow lets the restore start from an empty area.
    area->closeAllSubWindows();
    for (QMdiSubWindow* w : area->subWindowList())
        delete w;
    ASSERT_TRUE(area->subWindowList().empty());
    RestoreMDIChildren(&main, ini);
    // Creation order makes visible that restoring goes from the last item to the first.
    const QList<QMdiSubWindow*> children = area->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(children.size(), 2);
    // The last item first.
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(children[0]->widget()), nullptr);
    EXPECT_NE(qobject_cast<QLabel*>(children[1]->widget()), nullptr);

    // An unknown class name stops the restore with EClassNotFound.
    ini.WriteString("MDI Children", "Item0", "TNoSuchForm");
    EXPECT_THROW(RestoreMDIChildren(&main, ini), EClassNotFound);
    QWidget plain;
    try {
        // A window with no MDI area cannot save its children and throws EInvalidOperation with
        // this message.
        SaveMDIChildren(&plain, ini);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Cannot create form. No MDI forms are currently active");
    }
}

TEST(AppUtilsForms, GridColumnWidthsKeepTheirsWhenMissing) {
    TempDir dir;
    QWidget form;
    auto* grid = new QTableWidget(2, 3, &form);
    // The object name takes part in the section GetDefaultSection gives the grid.
    grid->setObjectName("grdJobs");
    const int widths[] = {80, 90, 100};
    for (int i = 0; i < 3; ++i)
        grid->setColumnWidth(i, widths[i]);
    TIniFile ini(dir / "grid.ini");
    SaveGridLayout(grid, ini);
    const std::string section = GetDefaultSection(grid);
    EXPECT_EQ(ini.ReadInteger(section, "Item2", 0), 100);
    for (int i = 0; i < 3; ++i)
        grid->setColumnWidth(i, 40);
    // Column 1's entry is removed, so it keeps 40 while columns 0 and 2 get back 80 and 100.
    ini.DeleteKey(section, "Item1");
    RestoreGridLayout(grid, ini);
    EXPECT_EQ(grid->columnWidth(0), 80);
    EXPECT_EQ(grid->columnWidth(1), 40);
    EXPECT_EQ(grid->columnWidth(2), 100);
}

TEST(AppUtilsForms, UniqueFileNamesInAFolder) {
    TempDir dir;
    // Files that already exist force the numbering past the numbers taken.
    for (const char* name : {"scan0.tif", "scan1.tif", "page000.png", "100%_0"})
        test::WriteFileBytes(dir / name, "x");
    // scan0 and scan1 exist, so scan2; page000 exists, so page001; %% is a literal percent; %3d
    // pads the number with spaces.
    const struct {
        const char* mask;
        const char* name;
    } cases[] = {{"scan%d.tif", "scan2.tif"},
                 {"page%.3d.png", "page001.png"},
                 {"100%%_%d", "100%_1"},
                 {"new%3d", "new  0"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetUniqueFileNameInDir(dir.Path().string(), c.mask), c.name) << c.mask;
    // Rejected masks: no integer conversion, a string conversion, two conversions, %n, a lone
    // trailing % and an oversized width.
    for (const char* bad : {"plain", "%s", "a%db%d", "%n%d", "50%", "%1234d"})
        EXPECT_THROW(GetUniqueFileNameInDir(dir.Path().string(), bad), EConvertError) << bad;
}

TEST(AppUtilsForms, BroadcastReachesEveryFormAndTaskbarEntries) {
    const auto type = static_cast<QEvent::Type>(QEvent::User + 77);
    // Counts broadcast events of one type and checks their parameters; returning false lets each
    // event go on.
    struct Counter : QObject {
        QEvent::Type Type;
        int Seen = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == Type) {
                // The cast holds because events of this type arrive here as TBroadcastEvent from
                // AppBroadcast.
                auto* b = static_cast<TBroadcastEvent*>(e);
                EXPECT_EQ(b->WParam, 3);
                EXPECT_EQ(b->LParam, 4);
                ++Seen;
            }
            return false;
        }
    } counter;
    counter.Type = type;
    QWidget one, two;
    one.installEventFilter(&counter);
    two.installEventFilter(&counter);
    AppBroadcast(type, 3, 4);
    // Each of the two top-level widgets gets the broadcast exactly once.
    EXPECT_EQ(counter.Seen, 2);

    one.show();
    two.show();
    AppTaskbarIcons(true);
    // Exactly one of the two becomes a tool window, without the test fixing which, and both stay
    // visible.
    EXPECT_EQ(int(one.windowType() == Qt::Tool) + int(two.windowType() == Qt::Tool), 1);
    EXPECT_TRUE(one.isVisible());
    EXPECT_TRUE(two.isVisible());
    // Turning the entries off returns both widgets to plain windows.
    AppTaskbarIcons(false);
    EXPECT_EQ(one.windowType(), Qt::Window);
    EXPECT_EQ(two.windowType(), Qt::Window);
}

} // namespace
} // namespace kx
