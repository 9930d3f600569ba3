// The profile editor: one printing profile in a modal dialog, with the name, the collection folder,
// the job-file and print-log switches and one page per file type. The settings dialog fills it
// (from a profile or with a new profile's values), shows it and writes it back on OK; the editor
// itself translates its captions, lists the printers, keeps dependent controls enabled or
// disabled, explains job files and checks the name and the e-mail folder before it closes.
#pragma once

#include "forms/FormDialogs.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kx {

class LocaleInfo;
class SettingsLL;
class SettingsLLEntry;
class TComponent;
class TDirectoryEdit;
class TFontComboBox;
class TFormStorage;
class TKxSpinEdit;
class TRadioGroup;
struct TSetDetField;

class TfrmSetDet : public QDialog {
    Q_OBJECT
public:
    // Builds the window, translates its captions (translator may be null: the designed texts
    // stay), shows the e-mail page, lists "NONE" and the installed printers after "default" in
    // every printer box and points its form storage at "kestrelix".
    explicit TfrmSetDet(const LocaleInfo* translator, QWidget* parent = nullptr);
    ~TfrmSetDet() override;

    // The control of that object name, nullptr when there is none of that type.
    template <class T> T* Control(const char* name) const { return findChild<T*>(QString::fromLatin1(name)); }

    // ---- filling and writing (the field map) ----
    // Fills every control from the profile's fields, in the fill order; the dependent rules run as
    // the controls change.
    void FillFromEntry(SettingsLLEntry& entry);
    // Writes every control into its field, in the write order (fields 1 and 33 are never written).
    void WriteToEntry(SettingsLLEntry& entry) const;
    // The values of a new profile. False when the font box lists no font (the font stays empty).
    bool SetNewProfileDefaults();
    // One field's text as this editor would write it.
    std::string FieldValue(const TSetDetField& field) const;
    void SetFieldValue(const TSetDetField& field, const std::string& value);

    // ---- event handlers ----
    void btnHelpClick();
    void btnOkClick();
    // Escape and the window's close button end the dialog with Cancel.
    void reject() override;
    void chkLimitPagesClick();
    void ScaleToFaxClick();
    void chkEMailClick();
    void EmlUseSpecificDirClick();
    // The paper-size rule of one type prefix ("Tif", "Rtf", "Txt", "Bmp", ...): the width and
    // height are editable while the type's own paper size is on. Each type's box has its handler.
    void PaperSizeClick(const std::string& prefix);
    void TifPaperSizeClick() { PaperSizeClick("Tif"); }
    void RtfPaperSizeClick() { PaperSizeClick("Rtf"); }
    void TxtPaperSizeClick() { PaperSizeClick("Txt"); }
    void BmpPaperSizeClick() { PaperSizeClick("Bmp"); }
    void JpgPaperSizeClick() { PaperSizeClick("Jpg"); }
    void GifPaperSizeClick() { PaperSizeClick("Gif"); }
    void PngPaperSizeClick() { PaperSizeClick("Png"); }
    void WmfPaperSizeClick() { PaperSizeClick("Wmf"); }
    void HTMLPaperSizeClick() { PaperSizeClick("HTML"); }
    void UseJobsClick();
    void TxtPrinterChange();

    // For the uniqueness check on OK: the profile list and the profile being edited (skipped).
    SettingsLL* Profiles = nullptr;
    SettingsLLEntry* Editing = nullptr;
    TFormDialogs Dialogs;

    // ---- controls the rules and the settings dialog use ----
    QLineEdit* edtName = nullptr;
    TDirectoryEdit* Path = nullptr;
    QCheckBox* UseJobs = nullptr;
    QCheckBox* WriteLogEntry = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCan = nullptr;
    QTabWidget* SettingPages = nullptr;
    QCheckBox* chkEMail = nullptr;
    QTabWidget* pgEml = nullptr;
    QRadioButton* EmlUseCollectionDir = nullptr;
    QRadioButton* EmlUseSpecificDir = nullptr;
    TDirectoryEdit* EmlSpecificDir = nullptr;
    QCheckBox* chkLimitPages = nullptr;
    TKxSpinEdit* TifLimitPages = nullptr;
    QCheckBox* ScaleToFax = nullptr;
    TKxSpinEdit* TifScaleAbsWidth = nullptr;
    TKxSpinEdit* TifScaleXdpi = nullptr;
    TKxSpinEdit* TifScaleYdpi = nullptr;
    QComboBox* TifSkipPages = nullptr;
    QComboBox* TxtPrinter = nullptr;
    TFontComboBox* TxtFontName = nullptr;
    TFormStorage* FormStorage() const { return FFormStorage; }

    static constexpr const char* JobFileExplanation =
        "A job file is a text file with a .job extension which is placed into your collection folder.\n"
        "It specifies the order in which other existing files are processed.\n"
        "The format is:\n"
        "\n"
        "abc.txt\n"
        "def.tif\n"
        "ghi.jpg\n"
        "\n"
        "The job file is deleted after processing the other files that it specifies.\n"
        "The use of job files and email/html printing are mutually exclusive - you cannot use both!";

private:
    void BuildControls();
    void TranslateCaptions();
    void FillPrinterBoxes();
    std::string Tr(const char* section, const std::string& key, const std::string& defaultText) const;

    const LocaleInfo* FTranslator;
    std::unique_ptr<TComponent> FComponents; // owner of the form storage
    TFormStorage* FFormStorage = nullptr;
};

// "~/" at the start of a path stands for the user's home folder.
std::string ExpandHome(const std::string& path);

} // namespace kx
