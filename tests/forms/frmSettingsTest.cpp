// The settings dialog: the profile list commands, the general values, the caption translation,
// and the main window's Settings command with the dialog plugged in, up to a printed job.
#include "forms/frmSettings.h"

#include "FormsFixture.h"
#include "components/controls/ComboEdit.h"
#include "components/controls/KxSpinEdit.h"
#include "components/services/KxTimerList.h"
#include "components/services/PZListView.h"
#include "forms/frmSetDet.h"
#include "platform/core/Application.h"
#include "platform/core/Registry.h"
#include "server/LocaleInfo.h"
#include "server/frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace kx {
namespace {

using test::FormsCups;
using test::ServerWorld;
using test::WaitUntil;

class SettingsCups : public FormsCups {
protected:
    SettingsLL Profiles;
    std::unique_ptr<TfrmSettings> Dialog;
    // What the test does in the profile editor; OK unless it says otherwise.
    std::function<int(TfrmSetDet&)> InEditor;
    int EditorRuns = 0;

    void SetUp() override {
        FormsCups::SetUp();
        Dialog = std::make_unique<TfrmSettings>(nullptr);
        Dialog->Dialogs = Dialogs([this](QDialog& d) { return Modal(d); });
        Dialog->SetProfiles(&Profiles);
    }

    int Modal(QDialog& dialog) {
        auto* editor = dynamic_cast<TfrmSetDet*>(&dialog);
        if (!editor)
            return mrCancel;
        ++EditorRuns;
        return InEditor ? InEditor(*editor) : mrCancel;
    }
    // Fills in the name and presses OK, as a user does.
    static int NameAndOk(TfrmSetDet& editor, const std::string& name) {
        editor.edtName->setText(QString::fromStdString(name));
        editor.btnOk->click();
        return editor.result();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < Dialog->lbSettings->count(); ++i)
            lines.push_back(Dialog->lbSettings->item(i)->text().toStdString());
        return lines;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (QLinkEntry* e = Profiles.First(); e; e = e->NextEntry())
            names.push_back(Name(*static_cast<SettingsLLEntry*>(e)));
        return names;
    }
    void Select(const std::string& name) {
        const auto items = Dialog->lbSettings->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        Dialog->lbSettings->setCurrentItem(items[0]);
    }
};

TEST_F(SettingsCups, AddingCancelledChangesNothingAndConfirmedAppendsSorted) {
    Dialog->ErrorLogDir->setText("/var/log/kx");
    InEditor = [](TfrmSetDet& editor) {
        editor.edtName->setText("Dropped");
        editor.btnCan->click();
        return editor.result();
    };
    Dialog->btnAdd->click();
    EXPECT_EQ(EditorRuns, 1);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Profiles.Count(), 0);

    // Names that differ only in letter case are two profiles; the list shows them sorted.
    for (const char* name : {"zeta", "Beta", "beta"}) {
        InEditor = [name](TfrmSetDet& editor) { return NameAndOk(editor, name); };
        Dialog->btnAdd->click();
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"zeta", "Beta", "beta"}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Beta", "beta", "zeta"}));
    // A new profile has every field of the editor, with the new-profile values.
    auto fields = FieldsOf(*static_cast<SettingsLLEntry*>(Profiles.First()));
    EXPECT_EQ(fields.size(), 148u);
    EXPECT_EQ(fields[sfFolder], QDir::homePath().toStdString() + "/kestrelix");
    EXPECT_EQ(fields[sfHtmlFileText], "HFile:");
    EXPECT_FALSE(fields[sfTxtFontName].empty());
    // Adding leaves the general error-log folder alone.
    EXPECT_EQ(Dialog->ErrorLogDir->text().toStdString(), "/var/log/kx");
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SettingsCups, UpdateRenamesAndSelectsAndDeleteAsksFirst) {
    for (const char* name : {"Alpha", "Beta"}) {
        InEditor = [name](TfrmSetDet& editor) { return NameAndOk(editor, name); };
        Dialog->btnAdd->click();
    }
    // Nothing selected: a message, no editor.
    Dialog->lbSettings->setCurrentRow(-1);
    EditorRuns = 0;
    Dialog->btnUpd->click();
    Dialog->btnDel->click();
    EXPECT_EQ(EditorRuns, 0);
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1].Text, "Nothing selected!");
    EXPECT_TRUE(Questions.empty());

    // Renaming onto another profile is refused; keeping the own name and renaming are accepted.
    Select("Beta");
    Messages.clear();
    InEditor = [&](TfrmSetDet& editor) {
        EXPECT_EQ(editor.edtName->text().toStdString(), "Beta");
        EXPECT_EQ(Dialog->Editing(), editor.Editing);
        EXPECT_EQ(NameAndOk(editor, "Alpha"), mrNone);
        EXPECT_EQ(NameAndOk(editor, "Beta"), mrOk);
        editor.Control<QCheckBox>("WriteLogEntry")->setChecked(true);
        return NameAndOk(editor, "Gamma");
    };
    Dialog->lbSettingsDblClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Name must be unique!");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(Dialog->lbSettings->currentItem()->text().toStdString(), "Gamma");
    EXPECT_EQ(FieldsOf(*static_cast<SettingsLLEntry*>(Profiles.First()->NextEntry()))[sfPrintLog], "1");
    EXPECT_EQ(Dialog->Editing(), nullptr);

    // Cancel in the editor keeps the profile as it was.
    InEditor = [](TfrmSetDet& editor) {
        editor.edtName->setText("Changed");
        return mrCancel;
    };
    Dialog->btnUpd->click();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Gamma"}));

    // Delete: No keeps the profile, Yes removes it.
    Answer = false;
    Dialog->btnDel->click();
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text, "Remove setting?");
    EXPECT_EQ(Questions[0].Title, "Confirmation");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Gamma"}));
    Answer = true;
    Dialog->btnDel->click();
    EXPECT_EQ(Names(), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(Lines(), std::vector<std::string>{"Alpha"});

    // A line without a profile (changed behind the list's back): update and delete do nothing.
    Dialog->AddSorted("Ghost");
    Select("Ghost");
    EditorRuns = 0;
    Dialog->btnUpd->click();
    Dialog->btnDel->click();
    EXPECT_EQ(EditorRuns, 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Alpha", "Ghost"}));
    EXPECT_EQ(Names(), std::vector<std::string>{"Alpha"});
}

TEST_F(SettingsCups, ExecuteShowsAndReturnsTheGeneralValues) {
    TGeneralSettings values;
    values.ErrorLogDir = "/errors";
    values.PollSecs = 30;
    values.MaxInSpoolers = 4;
    values.Language = "German";
    values.ProfileNames = {"b", "A"};
    Dialog->Dialogs.OnShowModal = [&](QDialog& d) {
        EXPECT_EQ(&d, Dialog.get());
        EXPECT_EQ(Dialog->ErrorLogDir->text().toStdString(), "/errors");
        EXPECT_EQ(Dialog->PollSecs->GetValue(), 30);
        EXPECT_EQ(Dialog->MaxInSpoolers->GetValue(), 4);
        EXPECT_EQ(Dialog->Language->text().toStdString(), "German");
        EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "b"}));
        Dialog->PollSecs->setText("0"); // typed below the range
        Dialog->MaxInSpoolers->setText("12");
        Dialog->Language->setText("");
        Dialog->btnOk->click();
        return Dialog->result();
    };
    ASSERT_TRUE(Dialog->Execute(values, Profiles));
    EXPECT_EQ(values.PollSecs, 1);
    EXPECT_EQ(values.MaxInSpoolers, 12);
    EXPECT_EQ(values.Language, "");
    Dialog->Dialogs.OnShowModal = [&](QDialog&) {
        Dialog->Language->setText("French");
        Dialog->btnCancel->click();
        return Dialog->result();
    };
    EXPECT_FALSE(Dialog->Execute(values, Profiles));
    EXPECT_EQ(values.Language, "");
    // The designed window: About first, version entries listed.
    TfrmSettings fresh(nullptr);
    EXPECT_EQ(fresh.Pages->currentWidget(), fresh.tsAbout);
    EXPECT_GT(fresh.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(fresh.PollSecs->GetValue(), 10);
    EXPECT_EQ(fresh.MaxInSpoolers->GetValue(), 16);
    EXPECT_FALSE(fresh.pnlSecond->isVisibleTo(&fresh));
}

TEST_F(SettingsCups, TranslatedCaptions) {
    test::WriteFileBytes(World->Home() + "/kestrelixpro_Test.ini",
                         "[frmSettings]\nCaption=Einstellungen\ntsGeneral=Allgemein\nbtnAdd=Neu\n"
                         "lblPollSecs=Sekunden\ntxtRemoveSetting=Entfernen?\n"
                         "[frmMain]\ntxtNothingSelected=Nichts!\n");
    LocaleInfo german("Test", World->Home() + "/kestrelixpro");
    TfrmSettings dialog(&german);
    dialog.Dialogs = Dialogs();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Einstellungen");
    EXPECT_EQ(dialog.Pages->tabText(2).toStdString(), "Allgemein");
    EXPECT_EQ(dialog.Pages->tabText(3).toStdString(), "Settings List");
    EXPECT_EQ(dialog.btnAdd->text().toStdString(), "Neu");
    EXPECT_EQ(dialog.btnUpd->text().toStdString(), "Update");
    EXPECT_EQ(dialog.lblPollSecs->text().toStdString(), "Sekunden");
    dialog.btnUpd->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Nichts!");
    dialog.AddSorted("x");
    dialog.lbSettings->setCurrentRow(0);
    Answer = false;
    dialog.btnDel->click();
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text, "Entfernen?");
}

// The server's main window hides itself after the start; closing a configuration dialog must not
// count as closing the program's last window.
TEST_F(SettingsCups, ClosingTheDialogsLeavesTheProgramRunning) {
    int lastClosed = 0;
    const auto connection =
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&lastClosed] { ++lastClosed; });
    TfrmSetDet editor(nullptr);
    // The last-window check runs inside the event loop only.
    QTimer::singleShot(0, [&] {
        for (QDialog* dialog : std::initializer_list<QDialog*>{Dialog.get(), &editor}) {
            dialog->show();
            QApplication::processEvents();
            dialog->close();
            QApplication::processEvents();
        }
        QApplication::exit(0);
    });
    QApplication::exec();
    QObject::disconnect(connection);
    EXPECT_EQ(lastClosed, 0);
}

// The main window with the dialog plugged in as the program does it.
class MainSettingsCups : public FormsCups {
protected:
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmSettings> Settings;
    std::function<void()> InSettings;
    std::function<int(TfrmSetDet&)> InEditor;

    void Start() {
        Main = std::make_unique<TfrmMain>();
        Settings = std::make_unique<TfrmSettings>(&Main->Translator());
        // The dialogs are shown while the test acts in them, as a modal run shows them.
        Settings->Dialogs = Dialogs([this](QDialog& d) {
            d.show();
            int result = mrCancel;
            if (auto* editor = dynamic_cast<TfrmSetDet*>(&d)) {
                result = InEditor ? InEditor(*editor) : mrCancel;
            } else {
                InSettings();
                result = Settings->result();
            }
            d.hide();
            return result;
        });
        Main->OnEditSettings = [this](TGeneralSettings& values, SettingsLL& profiles) {
            return Settings->Execute(values, profiles);
        };
    }
    void TearDown() override {
        Settings.reset();
        Main.reset();
    }
    std::vector<std::string> ProfileNamesOnDisk() {
        SettingsLL list;
        const std::string data = test::ReadFileBytes(World->ProfileFile());
        list.Deserialize(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()), true);
        std::vector<std::string> names;
        for (QLinkEntry* e = list.First(); e; e = e->NextEntry())
            names.push_back(Name(*static_cast<SettingsLLEntry*>(e)));
        return names;
    }
};

TEST_F(MainSettingsCups, OkStoresValuesAndProfilesClearsJobsAndUnlocksCancelUndoes) {
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("Old", in);
    profile[sfTxtPrinter] = "default";
    World->WriteSettings();
    World->WriteProfiles({profile});
    Start();
    test::DropFile(in + "/a.txt", "x");
    Main->CollectJobs(false);
    ASSERT_EQ(Main->pzlCurrent->Items().Count(), 1);

    // Cancel: the profile added in the dialog is gone again, the job stays.
    InEditor = [](TfrmSetDet& editor) {
        editor.edtName->setText("Dropped");
        editor.btnOk->click();
        return editor.result();
    };
    InSettings = [this] {
        Settings->btnAdd->click();
        EXPECT_EQ(Main->Profiles().Count(), 2);
        Settings->btnCancel->click();
    };
    Main->btnSettingsClick();
    EXPECT_EQ(Main->Profiles().Count(), 1);
    EXPECT_EQ(ProfileNamesOnDisk(), std::vector<std::string>{"Old"});
    EXPECT_EQ(Main->pzlCurrent->Items().Count(), 1);

    // OK: values to the registry, profiles to the file, job list cleared, locked files queued
    // again under the new profiles.
    InEditor = [](TfrmSetDet& editor) {
        editor.edtName->setText("New");
        editor.btnOk->click();
        return editor.result();
    };
    InSettings = [this] {
        EXPECT_EQ(Settings->lbSettings->count(), 1);
        Settings->PollSecs->SetValue(7);
        Settings->MaxInSpoolers->SetValue(3);
        Settings->btnAdd->click();
        Settings->btnOk->click();
    };
    Main->btnSettingsClick();
    EXPECT_EQ(ProfileNamesOnDisk(), (std::vector<std::string>{"Old", "New"}));
    EXPECT_EQ(Main->Profiles().Count(), 2);
    EXPECT_EQ(Main->pzlCurrent->Items().Count(), 1);
    EXPECT_EQ(test::FilesIn(in), std::vector<std::string>{"a_kx@lk_TXT"});
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", false));
    EXPECT_EQ(reg.ReadInteger("PollSecs"), 7);
    EXPECT_EQ(reg.ReadInteger("MaxInSpoolers"), 3);
    EXPECT_EQ(reg.ReadString("ErrorPath"), World->Errors());
    EXPECT_EQ(Main->tmrMonitorFolders->GetInterval(), 7000);
}

// A new user's whole path: open Settings, add a profile for a folder and a printer, OK, drop a
// PDF into the folder, and the server prints it on that printer by itself.
TEST_F(MainSettingsCups, NewProfileFromTheDialogPrintsADroppedPdf) {
    test::TestPrinter printer("kx-walk");
    const std::string in = World->Folder("hot");
    World->WriteSettings();
    Start();
    Main->Engine().Waits = {0, 60, 1};
    Main->show();
    InEditor = [&](TfrmSetDet& editor) {
        editor.edtName->setText("Walk");
        editor.Path->setText(QString::fromStdString(in));
        editor.SettingPages->setCurrentIndex(editor.SettingPages->count() - 1);
        auto* pdf = editor.Control<QComboBox>("PDFPrinter");
        pdf->setCurrentIndex(pdf->findText(QString::fromStdString(printer.Name())));
        test::FormsCups::Click(editor.btnOk);
        return editor.result();
    };
    InSettings = [this] {
        Settings->Pages->setCurrentWidget(Settings->tsSettings);
        test::FormsCups::Click(Settings->btnAdd);
        test::FormsCups::Click(Settings->btnOk);
    };
    test::FormsCups::Click(Main->btnSettings);
    ASSERT_EQ(ProfileNamesOnDisk(), std::vector<std::string>{"Walk"});

    // A PostScript page made into a PDF by Ghostscript.
    test::TempDir tmp;
    test::WriteFileBytes(tmp / "page.ps",
                         "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (Walked through) show "
                         "showpage\n");
    ASSERT_EQ(test::RunTool("gs", {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", tmp / "page.pdf",
                                   tmp / "page.ps"})
                  .ExitCode,
              0);
    std::filesystem::copy_file(tmp / "page.pdf", in + "/dropped.pdf");

    // The timers collect and print it; the printer's output holds the page.
    const auto outputDir = std::filesystem::path(printer.OutputPath(0)).parent_path();
    auto outputs = [&] {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(outputDir))
            if (e.path().extension() == ".pdf")
                files.push_back(e.path().string());
        return files;
    };
    // For as long as the work goes on.
    const auto working = [&](const std::function<bool()>& condition) {
        return test::WaitWhileChanging(
            condition,
            [&] {
                return World->WorkMark({in, outputDir});
            },
            test::ServerStillMs, [] { Application()->ProcessMessages(); });
    };
    ASSERT_TRUE(working([&] { return !outputs().empty(); })) << World->ErrorLog();
    EXPECT_TRUE(
        working([&] { return ReadPdfText(outputs().front()).find("Walked through") != std::string::npos; }));
    EXPECT_TRUE(working([&] { return test::FilesIn(in).empty(); })) << World->ErrorLog();
}

} // namespace
} // namespace kx
