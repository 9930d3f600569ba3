// The settings dialog: the general settings (poll interval, error-log folder, spooler limit,
// language) and the list of profiles, which it adds, updates and deletes in the main window's
// profile list at once through the profile editor. The main window stores or reloads everything
// when the dialog closes (OK or Cancel).
#pragma once

#include "forms/FormDialogs.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace kx {

class LocaleInfo;
class SettingsLL;
class SettingsLLEntry;
class TComponent;
class TFormStorage;
class TGoToWeb;
class TKxSpinEdit;
class TdfsVersionInfoResource;
class TfrmSetDet;
struct TGeneralSettings;

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    // translator: the main window's caption translator (null: the designed texts stay).
    explicit TfrmSettings(const LocaleInfo* translator, QWidget* parent = nullptr);
    ~TfrmSettings() override;

    // The main window's side of the dialog: shows the values and the profile names, lets the
    // dialog edit the profile list, and on OK gives the edited values back. True for OK.
    bool Execute(TGeneralSettings& values, SettingsLL& profiles);

    // ---- event handlers ----
    void btnAddClick();
    void btnUpdClick();
    void lbSettingsDblClick() { btnUpdClick(); }
    void btnDelClick();
    void btnHelpClick();
    // Escape and the window's close button end the dialog with Cancel.
    void reject() override;
    void Label12Click(); // the first web page
    void Image2Click() { Label12Click(); }
    void Label13Click(); // mail to the first address
    void Label1Click();  // the second web page
    void Label2Click();  // mail to the second address

    // Copies every control of the editor into the profile.
    static void DialogToEntry(SettingsLLEntry& entry, const TfrmSetDet& editor);
    // The profile list the dialog edits (set by Execute), and the profile whose editor is open.
    SettingsLL* Profiles() const { return FProfiles; }
    void SetProfiles(SettingsLL* profiles) { FProfiles = profiles; }
    SettingsLLEntry* Editing() const { return FEditing; }
    // Adds a name to the list box at its sorted place (letter case ignored) and returns its row.
    int AddSorted(const std::string& name);

    TFormDialogs Dialogs; // also handed to every profile editor

    // ---- controls ----
    QTabWidget* Pages = nullptr;
    QWidget* tsAbout = nullptr;
    QWidget* tsVersion = nullptr;
    QWidget* tsGeneral = nullptr;
    QWidget* tsSettings = nullptr;
    QTreeWidget* ListView1 = nullptr;
    TKxSpinEdit* PollSecs = nullptr;
    QLineEdit* ErrorLogDir = nullptr;
    TKxSpinEdit* MaxInSpoolers = nullptr;
    QLineEdit* Language = nullptr;
    QListWidget* lbSettings = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnUpd = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QLabel* lblPollSecs = nullptr;
    QLabel* lblErrorLogDir = nullptr;
    QLabel* lblMaxInSpoolers = nullptr;
    QLabel* lblLanguage = nullptr;
    QWidget* pnlSecond = nullptr; // the normally hidden second pair of links
    TGoToWeb* GoToWeb1 = nullptr;
    TGoToWeb* GoToWeb2 = nullptr;
    TdfsVersionInfoResource* VersionInfo = nullptr;
    TFormStorage* GeneralSettings = nullptr;

private:
    void BuildControls();
    void TranslateCaptions();
    std::string Tr(const char* section, const std::string& key, const std::string& defaultText) const;
    std::unique_ptr<TfrmSetDet> NewEditor();
    // The first profile whose name equals the text exactly, or null.
    SettingsLLEntry* FindProfile(const std::string& name) const;
    // The selected line's text; false (after "Nothing selected!") when none is selected.
    bool SelectedName(std::string& name);

    const LocaleInfo* FTranslator;
    std::unique_ptr<TComponent> FComponents; // owner of the non-visual components
    SettingsLL* FProfiles = nullptr;
    SettingsLLEntry* FEditing = nullptr;
};

} // namespace kx
