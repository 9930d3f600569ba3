/*
 * Tests form storage: a TFormStorage bound to a main window writes the window's placement and a
 * list of component properties to a registry-style store when the window closes or is destroyed,
 * and reads them back when it is shown. Each test points XDG_CONFIG_HOME at a temporary directory,
 * so the store the tests write and read lives there. TWindow builds the window and storage the way
 * the main window's constructor does, and Stored reads a value back from the form's key. Further
 * tests cover placement reading, default names, INI quoting, scrambled values, erasing sections,
 * links, check-list states, size limits and line-break escaping.
 */
#include "components/services/FormPlacement.h"

#include "components/controls/KxCheckListBox.h"
#include "components/controls/StrUtils.h"
#include "components/services/AppUtils.h"
#include "platform/core/IniFile.h"
#include "platform/core/RegIniFile.h"
#include "platform/core/Registry.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace kx {

// A list with the sort state that the job list publishes.
class TSortedList : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int SortedColumn READ SortedColumn WRITE SetSortedColumn)
    Q_PROPERTY(TSortDir SortedDirection READ SortedDirection WRITE SetSortedDirection)
public:
    // Q_ENUM lets the property be stored by enumerator name, as the expected "sdDescending" shows.
    enum TSortDir { sdAscending, sdDescending };
    Q_ENUM(TSortDir)
    using QWidget::QWidget;
    int SortedColumn() const { return FColumn; }
    void SetSortedColumn(int v) { FColumn = v; }
    TSortDir SortedDirection() const { return FDir; }
    void SetSortedDirection(TSortDir v) { FDir = v; }

private:
    int FColumn = 0;
    TSortDir FDir = sdAscending;
};

// The main window as far as its storage is concerned.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // The object names form the stored property paths. The geometry reappears as NormPos
    // "100,120,500,420", the right edge being 100+400 and the bottom 120+300.
    TfrmMain() {
        setObjectName("frmMain");
        StopCollecting = new QCheckBox(this);
        StopCollecting->setObjectName("chkStopCollecting");
        StopPrinting = new QCheckBox(this);
        StopPrinting->setObjectName("chkStopPrinting");
        List = new TSortedList(this);
        List->setObjectName("pzlCurrent");
        setGeometry(100, 120, 400, 300);
    }
    // When set, the close event is ignored, which tests that a refused close saves nothing.
    bool RefuseClose = false;
    QCheckBox* StopCollecting;
    QCheckBox* StopPrinting;
    TSortedList* List;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (RefuseClose)
            event->ignore();
    }
};

} // namespace kx

using namespace kx;

namespace {

class FormPlacementTest : public testing::Test {
protected:
    // The old value is kept for TearDown; setenv overwrites any existing value.
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            FOld = old;
        setenv("XDG_CONFIG_HOME", FDir.Path().c_str(), 1);
    }
    // An empty saved value is treated as unset.
    void TearDown() override {
        if (FOld.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
    }

    // A main window with its storage as the main window's constructor sets it up.
    struct TWindow {
        std::unique_ptr<TfrmMain> Form = std::make_unique<TfrmMain>();
        // Members are destroyed in reverse order, so at scope end the storage goes before the
        // form.
        std::unique_ptr<TFormStorage> Storage = std::make_unique<TFormStorage>(nullptr);
        int Saves = 0;
        TWindow() {
            // With no section set, the section defaults to the form's class name, TfrmMain.
            Storage->SetUseRegistry(true);
            Storage->SetIniFileName("kestrelix");
            TStringList props;
            // Each entry is component.property; it is stored with the dot turned into an
            // underscore, as in chkStopPrinting_Checked.
            props.SetCommaText("chkStopCollecting.Checked,chkStopPrinting.Checked,pzlCurrent.SortedColumn,"
                               "pzlCurrent.SortedDirection");
            Storage->SetStoredProps(props);
            Storage->SetForm(Form.get());
            // The lambda captures this, so a TWindow must stay where it was built.
            Storage->OnSavePlacement = [this](TFormPlacement*) { ++Saves; };
        }
    };

    static std::string Stored(const std::string& name) {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("\\Kestrelix\\TfrmMain"))
            return "<no key>";
        if (!reg.ValueExists(name))
            return "<none>";
        EXPECT_EQ(reg.GetDataType(name), rdString) << name;
        return reg.ReadString(name);
    }

    test::TempDir FDir;
    std::string FOld;
};

} // namespace

TEST_F(FormPlacementTest, AWindowNeverShownWritesNothing) {
    {
        TWindow w;
        EXPECT_EQ(w.Storage->GetIniSection(), "TfrmMain");
        w.Form->close();
        // A window closed without ever being shown saves nothing and leaves no store file behind.
        EXPECT_EQ(w.Saves, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(RegistryStorePath()));
}

TEST_F(FormPlacementTest, ClosingSavesOnceAndShowingRestores) {
    {
        TWindow w;
        w.Form->show();
        // Showing marks the placement as restored even when nothing has been stored yet.
        EXPECT_TRUE(w.Storage->PlacementRestored());
        w.Form->StopPrinting->setChecked(true);
        w.Form->List->SetSortedColumn(2);
        w.Form->List->SetSortedDirection(TSortedList::sdDescending);
        w.Form->close();
        EXPECT_EQ(w.Saves, 1);
        w.Form.reset(); // destruction after a close does not save again
        EXPECT_EQ(w.Saves, 1);
    }
    // Booleans are stored as True and False, the version defaults to 0, NormPos is written both
    // plain and tagged with the screen size, and MinMaxPos holds -1 throughout.
    EXPECT_EQ(Stored("FormVersion"), "0");
    EXPECT_EQ(Stored("chkStopCollecting_Checked"), "False");
    EXPECT_EQ(Stored("chkStopPrinting_Checked"), "True");
    EXPECT_EQ(Stored("pzlCurrent_SortedColumn"), "2");
    EXPECT_EQ(Stored("pzlCurrent_SortedDirection"), "sdDescending");
    EXPECT_EQ(Stored("Visible"), "0");
    EXPECT_EQ(Stored("ShowCmd"), "1");
    EXPECT_EQ(Stored("NormPos"), "100,120,500,420");
    EXPECT_EQ(Stored("NormPos" + ScreenSizeTag()), "100,120,500,420");
    EXPECT_EQ(Stored("MinMaxPos"), "-1,-1,-1,-1");

    // A new window gets it all back when shown, and again each time it is shown after a hide.
    TWindow w;
    // Moved before showing, to prove showing puts back the stored 100,120,400,300.
    w.Form->setGeometry(0, 0, 200, 100);
    w.Form->show();
    EXPECT_TRUE(w.Form->StopPrinting->isChecked());
    EXPECT_FALSE(w.Form->StopCollecting->isChecked());
    EXPECT_EQ(w.Form->List->SortedColumn(), 2);
    EXPECT_EQ(w.Form->List->SortedDirection(), TSortedList::sdDescending);
    EXPECT_EQ(w.Form->geometry(), QRect(100, 120, 400, 300));
    w.Form->StopPrinting->setChecked(false);
    w.Form->List->SetSortedColumn(0);
    // Hiding and showing again restores once more, undoing the changes just made.
    w.Form->hide();
    w.Form->show();
    EXPECT_TRUE(w.Form->StopPrinting->isChecked());
    EXPECT_EQ(w.Form->List->SortedColumn(), 2);
}

TEST_F(FormPlacementTest, ARefusedCloseSavesNothingAndDestructionSavesOnce) {
    {
        TWindow w;
        w.Form->show();
        // With the close refused nothing is saved; the later destruction saves once, with the
        // newest state and Visible "1", since the window was still shown.
        w.Form->RefuseClose = true;
        w.Form->close();
        EXPECT_EQ(w.Saves, 0);
        w.Form->List->SetSortedColumn(4);
        w.Form.reset();
        EXPECT_EQ(w.Saves, 1);
    }
    EXPECT_EQ(Stored("Visible"), "1");
    EXPECT_EQ(Stored("pzlCurrent_SortedColumn"), "4");
}

TEST_F(FormPlacementTest, AnOlderVersionRestoresNothingButAllowsTheNextSave) {
    {
        TWindow w;
        w.Form->show();
        w.Form->StopCollecting->setChecked(true);
        w.Form->close();
    }
    TWindow w;
    // The stored version is 0 and this is 1, so nothing is restored and OnRestorePlacement never
    // runs. The placement still counts as restored, so closing saves and writes version 1.
    w.Storage->SetVersion(1);
    int restores = 0;
    w.Storage->OnRestorePlacement = [&](TFormPlacement*) { ++restores; };
    w.Form->show();
    EXPECT_EQ(restores, 0);
    EXPECT_FALSE(w.Form->StopCollecting->isChecked());
    EXPECT_TRUE(w.Storage->PlacementRestored());
    w.Form->close();
    EXPECT_EQ(w.Saves, 1);
    EXPECT_EQ(Stored("FormVersion"), "1");
}

TEST_F(FormPlacementTest, AnotherScreenRestoresOnlyTheState) {
    struct Case {
        const char* Name;
        int PixelsPerInch;
        std::string NormName;
    };
    // In both cases the stored position is ignored: in one it is tagged with another screen size,
    // in the other it was written at 24 more pixels per inch.
    const Case cases[] = {
        {"tagged with another screen size", ScreenPixelsPerInch(), "NormPos(1x1)"},
        {"written at another resolution", ScreenPixelsPerInch() + 24, "NormPos"},
    };
    for (const Case& c : cases) {
        {
            TRegIniFile reg("kestrelix");
            // Erased first so that one case's values cannot carry into the next.
            reg.EraseSection("TfrmMain");
            reg.WriteString("TfrmMain", "ShowCmd", "3");
            reg.WriteInteger("TfrmMain", "PixelsPerInch", c.PixelsPerInch);
            reg.WriteString("TfrmMain", c.NormName, "10,20,300,400");
        }
        TWindow w;
        w.Form->show();
        EXPECT_EQ(w.Form->geometry().topLeft(), QPoint(100, 120)) << c.Name;
        // The position stays at the constructor's 100,120, yet the stored ShowCmd still maximises
        // the window.
        EXPECT_TRUE(w.Form->windowState() & Qt::WindowMaximized) << c.Name;
    }
}

TEST_F(FormPlacementTest, PlacementRecordReadingRules) {
    QWidget form;
    form.setGeometry(50, 60, 200, 100);
    TRegIniFile reg("kestrelix");
    // The record has a non-number and no fourth field.
    reg.WriteString("S", "NormPos", "10,20,abc");
    ReadFormPlacementReg(&form, reg, "S", false, true);
    // Only left and top are taken, and the current right (50+200=250) and bottom (60+100=160) are
    // kept, giving a width of 240 and a height of 140.
    EXPECT_EQ(form.geometry(), QRect(10, 20, 240, 140)); // the current right and bottom

    // A window that cannot be resized keeps its size.
    form.setFixedSize(200, 100);
    // The 999 values are ignored because the window has a fixed size.
    reg.WriteString("S", "NormPos", "30,40,999,999");
    ReadFormPlacementReg(&form, reg, "S", true, true);
    EXPECT_EQ(form.geometry(), QRect(30, 40, 200, 100));

    // Minimised: recorded as normal now; the window is minimised once the events run.
    reg.WriteString("S", "ShowCmd", "2");
    form.show();
    // The minimised state is applied on a later event turn, not during the read.
    ReadFormPlacementReg(&form, reg, "S", true, false);
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_TRUE(form.windowState() & Qt::WindowMinimized);
}

TEST_F(FormPlacementTest, DefaultNames) {
    TfrmMain form;
    QObject printSet(&form);
    printSet.setObjectName("PrintSet");
    // A form gives its class name; a child widget gives the class name and object name joined
    // directly; a plain QObject child puts a dot between them; null gives an empty string.
    EXPECT_EQ(GetDefaultSection(&form), "TfrmMain");
    EXPECT_EQ(GetDefaultSection(form.StopPrinting), "TfrmMainchkStopPrinting");
    EXPECT_EQ(GetDefaultSection(&printSet), "TfrmMain.PrintSet");
    EXPECT_EQ(GetDefaultSection(nullptr), "");
    EXPECT_EQ(GetDefaultIniRegKey().rfind("Software\\", 0), 0u);
    EXPECT_EQ(GetDefaultIniName().substr(GetDefaultIniName().size() - 4), ".INI");

    TFormPlacement placement(nullptr);
    // With the registry in use and no file name, the file name falls back to the default registry
    // key.
    placement.SetUseRegistry(true);
    EXPECT_EQ(placement.GetIniFileName(), GetDefaultIniRegKey());
}

TEST_F(FormPlacementTest, IniFilesKeepQuotedValues) {
    TIniFile ini(FDir / "test.ini");
    // A value wrapped in quotes is written inside double quotes, so the quotes survive a read; a
    // quote inside a value is kept as it is.
    IniWriteString(&ini, "S", "Single", "'abc'");
    IniWriteString(&ini, "S", "Double", "\"abc\"");
    IniWriteString(&ini, "S", "Plain", "a'b");
    EXPECT_EQ(IniReadString(&ini, "S", "Single", ""), "'abc'");
    EXPECT_EQ(IniReadString(&ini, "S", "Double", ""), "\"abc\"");
    EXPECT_EQ(IniReadString(&ini, "S", "Plain", ""), "a'b");
    EXPECT_NE(test::ReadFileBytes(FDir / "test.ini").find("Single=\"'abc'\""), std::string::npos);
    // An empty ini object makes the read return the default.
    EXPECT_EQ(IniReadString(TIniObject(), "S", "Single", "def"), "def");
}

TEST_F(FormPlacementTest, StoredValuesAndTheirScrambling) {
    TWindow w;
    EXPECT_TRUE(w.Storage->GetStoredValue("Missing").isNull());
    w.Storage->SetStoredValue("Secret", QString("pa55"));
    // The lookup ignores case, and a key string makes the value stored scrambled with XorEncode.
    w.Storage->StoredValues().GetValue("secret")->SetKeyString("key");
    w.Storage->SetStoredValue("Plain", 12);
    // The item made by Add stays in the list although naming it throws, which is why Delete(2)
    // removes that item.
    EXPECT_THROW(w.Storage->StoredValues().Add()->SetName("PLAIN"), EStringListError);
    w.Storage->StoredValues().Delete(2);
    w.Form->show();
    w.Form->close();
    EXPECT_EQ(Stored("Secret"), XorEncode("key", "pa55"));
    EXPECT_EQ(Stored("Plain"), "12");

    TWindow again;
    // The entry and its key must exist before showing, so the restore can unscramble the value.
    again.Storage->SetStoredValue("Secret", QVariant());
    again.Storage->StoredValues().GetValue("Secret")->SetKeyString("key");
    again.Form->show();
    EXPECT_EQ(again.Storage->GetStoredValue("Secret").toString(), "pa55");
}

TEST_F(FormPlacementTest, EraseSectionsTakesSubsectionsOnlyWhenNothingIsOpen) {
    TWindow w;
    {
        TRegIniFile reg("kestrelix");
        for (const char* s : {"TfrmMain", "TfrmMain.Memo1_Lines", "TfrmMainOther"})
            reg.WriteString(s, "V", "1");
    }
    w.Form->show();
    // Erasing while the save holds the storage open does nothing. The later call removes the
    // form's section and its dotted subsection, but keeps TfrmMainOther.
    w.Storage->OnSavePlacement = [](TFormPlacement* p) { p->EraseSections(); };
    w.Form->close(); // erasing while the save holds the storage open does nothing
    EXPECT_EQ(Stored("V"), "1");
    w.Storage->EraseSections();
    TRegIniFile reg("kestrelix");
    TStringList sections;
    reg.ReadSections(sections);
    EXPECT_EQ(sections.CommaText(), "TfrmMainOther");
}

TEST_F(FormPlacementTest, LinksAndRemovedComponents) {
    TWindow w;
    TIniLink link;
    std::string seen;
    link.SaveNotify = [&](TIniLink* l) {
        // SaveNotify runs while the storage is open, so the link's object has a registry and can
        // write through it.
        seen += "save:" + std::string(l->GetIniObject().Reg ? "open" : "closed");
        IniWriteString(l->GetIniObject(), "Linked", "Value", "x");
    };
    link.LoadNotify = [&](TIniLink*) { seen += " load"; };
    link.SetStorage(w.Storage.get());
    EXPECT_EQ(link.GetRootSection(), "");
    // Deleting a component drops its entry, so four stored properties become three and its value
    // is never written.
    delete w.Form->StopCollecting; // its entry goes with it
    EXPECT_EQ(w.Storage->StoredProps().Count(), 3);
    w.Form->show();
    w.Form->close();
    EXPECT_EQ(seen, " loadsave:open");
    EXPECT_EQ(Stored("chkStopCollecting_Checked"), "<none>");
    link.SetStorage(nullptr);
    // Once detached, the link holds no registry.
    EXPECT_EQ(link.GetIniObject().Reg, nullptr);
}

TEST_F(FormPlacementTest, CheckListBoxStatesGoWithTheStorage) {
    const auto makeList = [](QWidget* form, const char* name) {
        auto* list = new TKxCheckListBox(form);
        list->setObjectName(name);
        for (const char* item : {"Fax", "Mail", "Image"})
            list->Items().Add(item);
        return list;
    };
    const auto read = [](const std::string& ident) {
        TRegIniFile reg("kestrelix");
        // The list's section is the storage section, a backslash, then the list's default section.
        return reg.ReadInteger("Main\\TfrmMainclbKinds", ident, -1);
    };
    {
        TWindow w;
        w.Storage->SetIniSection("Main");
        TKxCheckListBox* list = makeList(w.Form.get(), "clbKinds");
        // A list with an empty name is expected to keep nothing.
        TKxCheckListBox* unnamed = makeList(w.Form.get(), "");
        list->SetIniStorage(w.Storage.get());
        unnamed->SetIniStorage(w.Storage.get());
        w.Form->show();
        list->SetState(0, cbChecked);
        list->SetState(2, cbGrayed);
        unnamed->SetState(1, cbChecked);
        w.Form->close();
        EXPECT_EQ(read("Count"), 3);
        EXPECT_EQ(read("Item0"), cbChecked);
        EXPECT_EQ(read("Item1"), cbUnchecked);
        EXPECT_EQ(read("Item2"), cbGrayed);
        TRegIniFile reg("kestrelix");
        EXPECT_EQ(reg.ReadInteger("Main\\TfrmMain", "Count", -1), -1)
            << "a list without a name keeps nothing";
    }
    TWindow w;
    w.Storage->SetIniSection("Main");
    TKxCheckListBox* list = makeList(w.Form.get(), "clbKinds");
    list->SetIniStorage(w.Storage.get());
    EXPECT_EQ(list->IniStorage(), w.Storage.get());
    w.Form->show(); // restores the states
    EXPECT_EQ(list->State(0), cbChecked);
    EXPECT_EQ(list->State(1), cbUnchecked);
    EXPECT_EQ(list->State(2), cbGrayed);
    // The storage going first leaves the list without one.
    w.Storage.reset();
    EXPECT_EQ(list->IniStorage(), nullptr);
}

TEST_F(FormPlacementTest, LimitsAndResizePrevention) {
    TWindow w;
    w.Form->setMinimumSize(300, 200);
    // The tracking limit raises the minimum width from 300 to 350, and the height keeps 200.
    w.Storage->MinMaxInfo().SetMinTrackWidth(350);
    EXPECT_EQ(w.Form->minimumSize(), QSize(350, 200));
    w.Storage->SetPreventResize(true);
    // Preventing resizing sets the minimum and the maximum size equal.
    EXPECT_EQ(w.Form->minimumSize(), w.Form->maximumSize());
    w.Storage->SetPreventResize(false);
    w.Storage->MinMaxInfo().SetMinTrackWidth(0);
    EXPECT_EQ(w.Form->minimumSize(), QSize(300, 200)); // the window's own limits come back
}

TEST(AppUtils, IniLineBreaks) {
    // Each line-break form, \r\n, \n\r, \n or \r, becomes a literal \n, and reading converts \n
    // back to \r\n.
    EXPECT_EQ(StrToIniStr("a\r\nb\n\rc\nd\re"), "a\\nb\\nc\\nd\\ne");
    EXPECT_EQ(IniStrToStr("a\\nb"), "a\r\nb");
    // 3000 line breaks throw while 2048 pass; each break becomes two characters, so 2048 breaks
    // make 4096.
    EXPECT_THROW(StrToIniStr(std::string(3000, '\n')), Exception);
    EXPECT_NO_THROW(StrToIniStr(std::string(2048, '\n')));
}

#include "FormPlacementTest.moc"
