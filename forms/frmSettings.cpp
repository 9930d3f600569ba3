/*
 * Runs the program's settings dialog, with four tabs: About, Version, General and Settings List.
 * Execute loads the general values and the profile names into the controls, shows the dialog
 * modally and copies the controls back only on OK. While it runs, the Add, Update and Delete
 * buttons each build a fresh profile editor through NewEditor and change the profile list
 * directly. FProfiles is set only for the length of Execute, and FEditing only while Update's
 * editor is open. AddSorted keeps the list box in case-insensitive order.
 */
#include "forms/frmSettings.h"

#include "components/controls/KxSpinEdit.h"
#include "components/services/FormPlacement.h"
#include "components/services/GoToWeb.h"
#include "components/services/VersionInfo.h"
#include "forms/frmSetDet.h"
#include "platform/core/Application.h"
#include "platform/core/Component.h"
#include "server/DynString.h"
#include "server/JobEngine.h"
#include "server/LocaleInfo.h"
#include "server/SettingsLL.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

// Translation section for every caption of this dialog; the key is each widget's object name, or
// "Caption" for the window title.
constexpr const char* Section = "frmSettings";

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A label that answers a click, for the links of the About page.
class TLinkLabel : public QLabel {
public:
    // The object name is set here because TranslateCaptions and the Control lookups find widgets
    // by it.
    TLinkLabel(const char* name, const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), FOnClick(std::move(onClick)) {
        setObjectName(QString::fromLatin1(name));
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }

protected:
    // Fires only when the left button is released inside the label, so dragging off the label
    // before letting go cancels the click; a label built without a callback does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && FOnClick)
            FOnClick();
    }

private:
    std::function<void()> FOnClick;
};

} // namespace

// BuildControls must run first: TranslateCaptions reads the captions and object names of the built
// widgets. FComponents owns the form storage, the link launchers and the version reader created
// here.
TfrmSettings::TfrmSettings(const LocaleInfo* translator, QWidget* parent)
    : QDialog(parent), FTranslator(translator), FComponents(std::make_unique<TComponent>(nullptr)) {
    BuildControls();
    GeneralSettings = new TFormStorage(FComponents.get());
    GeneralSettings->SetUseRegistry(true);
    GeneralSettings->SetIniFileName("kestrelix");
    GeneralSettings->SetForm(this);
    FEditing = nullptr;
    TranslateCaptions();
    Pages->setCurrentWidget(tsAbout);
}

TfrmSettings::~TfrmSettings() {
    // The owned components are released in the body, before the other members and before the
    // QDialog base deletes the child widgets.
    FComponents.reset();
}

void TfrmSettings::BuildControls() {
    setObjectName(QStringLiteral("frmSettings"));
    // The server runs on with its main window hidden: closing this dialog must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(395, 360);
    auto* outer = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    outer->addWidget(Pages);
    // Each tab's object name ("tsAbout", "tsGeneral", ...) later serves as its translation key.
    auto page = [this](QWidget*& w, const char* name, const char* caption) {
        w = new QWidget(Pages);
        w->setObjectName(QString::fromLatin1(name));
        Pages->addTab(w, QString::fromLatin1(caption));
    };
    page(tsAbout, "tsAbout", "About");
    page(tsVersion, "tsVersion", "Version");
    page(tsGeneral, "tsGeneral", "General");
    page(tsSettings, "tsSettings", "Settings List");

    // About: the program's name and the links of the browser-launch components.
    GoToWeb1 = new TGoToWeb(FComponents.get());
    GoToWeb2 = new TGoToWeb(FComponents.get());
    {
        auto* lay = new QVBoxLayout(tsAbout);
        auto* name = new QLabel(QStringLiteral("Kestrelix Pro"), tsAbout);
        QFont big = name->font();
        // Doubles the label's default point size, e.g. 9 pt becomes 18 pt.
        big.setPointSize(big.pointSize() * 2);
        big.setBold(true);
        name->setFont(big);
        lay->addWidget(name, 0, Qt::AlignCenter);
        lay->addWidget(
            new TLinkLabel("Label12", QStringLiteral("Web page"), tsAbout, [this] { Label12Click(); }), 0,
            Qt::AlignCenter);
        lay->addWidget(
            new TLinkLabel("Label13", QStringLiteral("E-mail"), tsAbout, [this] { Label13Click(); }), 0,
            Qt::AlignCenter);
        pnlSecond = new QWidget(tsAbout);
        pnlSecond->setObjectName(QStringLiteral("pnlSecond"));
        auto* second = new QVBoxLayout(pnlSecond);
        auto* image = new TLinkLabel("Image2", QString(), pnlSecond, [this] { Image2Click(); });
        image->setPixmap(QApplication::windowIcon().pixmap(32, 32));
        second->addWidget(image, 0, Qt::AlignCenter);
        second->addWidget(
            new TLinkLabel("Label1", QStringLiteral("Web page"), pnlSecond, [this] { Label1Click(); }), 0,
            Qt::AlignCenter);
        second->addWidget(
            new TLinkLabel("Label2", QStringLiteral("E-mail"), pnlSecond, [this] { Label2Click(); }), 0,
            Qt::AlignCenter);
        // The second panel is built with its links and then kept hidden.
        pnlSecond->hide();
        lay->addWidget(pnlSecond);
        lay->addStretch();
    }

    // Version: the program's version block.
    {
        auto* lay = new QVBoxLayout(tsVersion);
        ListView1 = new QTreeWidget(tsVersion);
        ListView1->setObjectName(QStringLiteral("ListView1"));
        lay->addWidget(ListView1);
        using V = TdfsVersionInfoResource;
        VersionInfo = new V(FComponents.get());
        // Each predefined field is one bit; OR-ing them restricts the list view to these six
        // fields.
        VersionInfo->SetShowResource(V::PreDefBit(V::pdCompanyName) | V::PreDefBit(V::pdFileDescription) |
                                     V::PreDefBit(V::pdFileVersion) | V::PreDefBit(V::pdLegalCopyright) |
                                     V::PreDefBit(V::pdComments) | V::PreDefBit(V::pdBuildFlags));
        VersionInfo->SetVersionListView(ListView1);
        // As a window's loading finishes: the program's version block is read and shown.
        VersionInfo->Loaded();
        VersionInfo->PopulateControls();
    }

    // General.
    {
        auto* grid = new QGridLayout(tsGeneral);
        auto label = [this, grid](QLabel*& l, const char* name, const char* caption, int row) {
            l = new QLabel(QString::fromLatin1(caption), tsGeneral);
            l->setObjectName(QString::fromLatin1(name));
            grid->addWidget(l, row, 0);
        };
        label(lblPollSecs, "lblPollSecs", "Poll Seconds", 0);
        PollSecs = new TKxSpinEdit(tsGeneral);
        PollSecs->setObjectName(QStringLiteral("PollSecs"));
        // The minimum of 1 keeps the poll interval above zero; 10 stands only until Execute loads
        // the stored value.
        PollSecs->SetMinValue(1);
        PollSecs->SetMaxValue(2419200); // 28 days
        PollSecs->SetValue(10);
        grid->addWidget(PollSecs, 0, 1);
        label(lblErrorLogDir, "lblErrorLogDir", "Error log in", 1);
        // Default folder under the user's home, e.g. "~/kestrelix" expands to the home path
        // followed by "/kestrelix"; Execute replaces it.
        ErrorLogDir = new QLineEdit(Q(ExpandHome("~/kestrelix")), tsGeneral);
        ErrorLogDir->setObjectName(QStringLiteral("ErrorLogDir"));
        grid->addWidget(ErrorLogDir, 1, 1);
        label(lblMaxInSpoolers, "lblMaxInSpoolers", "Maximum files allowed in spoolers", 2);
        MaxInSpoolers = new TKxSpinEdit(tsGeneral);
        MaxInSpoolers->setObjectName(QStringLiteral("MaxInSpoolers"));
        // 0 to 10000 files, with 16 as the value before Execute loads the stored one.
        MaxInSpoolers->SetMinValue(0);
        MaxInSpoolers->SetMaxValue(10000);
        MaxInSpoolers->SetValue(16);
        grid->addWidget(MaxInSpoolers, 2, 1);
        label(lblLanguage, "lblLanguage", "Language", 3);
        Language = new QLineEdit(tsGeneral);
        Language->setObjectName(QStringLiteral("Language"));
        grid->addWidget(Language, 3, 1);
        // An empty stretching fifth row keeps the four label rows packed at the top.
        grid->setRowStretch(4, 1);
    }

    // Settings list.
    {
        auto* lay = new QHBoxLayout(tsSettings);
        lbSettings = new QListWidget(tsSettings);
        lbSettings->setObjectName(QStringLiteral("lbSettings"));
        lay->addWidget(lbSettings);
        auto* buttons = new QVBoxLayout;
        auto button = [&](QPushButton*& b, const char* name, const char* caption) {
            b = new QPushButton(QString::fromLatin1(caption), tsSettings);
            b->setObjectName(QString::fromLatin1(name));
            // With auto-default off, Enter in the dialog reaches the OK button instead of
            // whichever list button has focus.
            b->setAutoDefault(false);
            buttons->addWidget(b);
        };
        button(btnAdd, "btnAdd", "Add");
        button(btnUpd, "btnUpd", "Update");
        button(btnDel, "btnDel", "Delete");
        buttons->addStretch();
        lay->addLayout(buttons);
        connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
        connect(btnUpd, &QPushButton::clicked, this, [this] { btnUpdClick(); });
        connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
        connect(lbSettings, &QListWidget::itemDoubleClicked, this, [this] { lbSettingsDblClick(); });
    }

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto button = [&](QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        bottom->addWidget(b);
    };
    button(btnOk, "btnOk", "&Ok");
    button(btnCancel, "btnCancel", "&Cancel");
    button(btnHelp, "btnHelp", "&Help");
    btnOk->setDefault(true);
    outer->addLayout(bottom);
    // Execute compares the ShowModal result with mrOk, so these codes must match the ones Dialogs
    // returns.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
}

std::string TfrmSettings::Tr(const char* section, const std::string& key,
                             const std::string& defaultText) const {
    // Without a translator, the designed text comes back unchanged.
    return FTranslator ? FTranslator->Translate(section, key, defaultText) : defaultText;
}

void TfrmSettings::TranslateCaptions() {
    // The current text is passed as the default, so any key the translator lacks keeps the
    // designed caption.
    setWindowTitle(Q(Tr(Section, "Caption", windowTitle().toStdString())));
    for (QWidget* page : {tsAbout, tsVersion, tsGeneral, tsSettings}) {
        const int i = Pages->indexOf(page);
        Pages->setTabText(i,
                          Q(Tr(Section, page->objectName().toStdString(), Pages->tabText(i).toStdString())));
    }
    for (QPushButton* b : {btnAdd, btnUpd, btnDel, btnHelp, btnOk, btnCancel})
        b->setText(Q(Tr(Section, b->objectName().toStdString(), b->text().toStdString())));
    for (QLabel* l : {lblPollSecs, lblErrorLogDir, lblMaxInSpoolers, lblLanguage})
        l->setText(Q(Tr(Section, l->objectName().toStdString(), l->text().toStdString())));
}

void TfrmSettings::reject() {
    // Routes Escape and the title-bar close through the same code as the Cancel button.
    done(mrCancel);
}

// Values are written back only on OK, so Cancel leaves them untouched. Profiles added, updated or
// deleted meanwhile are already changed in the list object, and Cancel does not undo them.
bool TfrmSettings::Execute(TGeneralSettings& values, SettingsLL& profiles) {
    FProfiles = &profiles;
    FEditing = nullptr;
    ErrorLogDir->setText(Q(values.ErrorLogDir));
    PollSecs->SetValue(values.PollSecs);
    MaxInSpoolers->SetValue(values.MaxInSpoolers);
    Language->setText(Q(values.Language));
    lbSettings->clear();
    for (const std::string& name : values.ProfileNames)
        AddSorted(name);
    const bool ok = Dialogs.ShowModal(*this) == mrOk;
    // Clearing FProfiles makes btnAddClick a no-op and makes FindProfile return nullptr outside a
    // run.
    FProfiles = nullptr;
    if (!ok)
        return false;
    values.ErrorLogDir = ErrorLogDir->text().toStdString();
    // A value typed outside the range is taken at the range's edge, never as a poll of 0 seconds.
    values.PollSecs = PollSecs->CheckValue(PollSecs->GetValue());
    values.MaxInSpoolers = MaxInSpoolers->CheckValue(MaxInSpoolers->GetValue());
    values.Language = Language->text().toStdString();
    // Names are rebuilt in list-box order, which AddSorted keeps sorted.
    values.ProfileNames.clear();
    for (int i = 0; i < lbSettings->count(); ++i)
        values.ProfileNames.push_back(lbSettings->item(i)->text().toStdString());
    return true;
}

// Inserts after every item that compares equal or lower, ignoring case, so a duplicate lands after
// its twin. Example: with "alpha", "Beta", "delta" in the list, inserting "beta" passes "alpha"
// and "Beta" (compare 0) and stops before "delta", at row 2, which is returned.
int TfrmSettings::AddSorted(const std::string& name) {
    const QString text = Q(name);
    int row = 0;
    while (row < lbSettings->count() && lbSettings->item(row)->text().compare(text, Qt::CaseInsensitive) <= 0)
        ++row;
    lbSettings->insertItem(row, text);
    return row;
}

// FEditing must already be set: the editor's OK check compares the name against Profiles and skips
// Editing, so a null Editing checks against every profile. The editor is parented to this dialog.
std::unique_ptr<TfrmSetDet> TfrmSettings::NewEditor() {
    auto editor = std::make_unique<TfrmSetDet>(FTranslator, this);
    editor->Dialogs = Dialogs;
    editor->Profiles = FProfiles;
    editor->Editing = FEditing;
    return editor;
}

SettingsLLEntry* TfrmSettings::FindProfile(const std::string& name) const {
    return FProfiles ? FProfiles->FindByName(name) : nullptr;
}

bool TfrmSettings::SelectedName(std::string& name) {
    QListWidgetItem* item = lbSettings->currentItem();
    // A current item that is not selected also counts as nothing selected, and the message is
    // titled with the application's title.
    if (!item || !item->isSelected()) {
        Dialogs.Message(Tr("frmMain", "txtNothingSelected", "Nothing selected!"), Application()->GetTitle());
        return false;
    }
    name = item->text().toStdString();
    return true;
}

void TfrmSettings::DialogToEntry(SettingsLLEntry& entry, const TfrmSetDet& editor) {
    editor.WriteToEntry(entry);
}

void TfrmSettings::btnAddClick() {
    if (!FProfiles)
        return;
    // No profile is skipped, so the new name must differ from every existing one.
    FEditing = nullptr;
    std::unique_ptr<TfrmSetDet> editor = NewEditor();
    // A false result only warns that the font box is empty; the editor still opens with no font.
    if (!editor->SetNewProfileDefaults())
        Dialogs.Message("No fonts for current printer!", "Warning", QMessageBox::Warning);
    if (Dialogs.ShowModal(*editor) == mrOk) {
        auto entry = std::make_unique<SettingsLLEntry>();
        DialogToEntry(*entry, *editor);
        // The name is read before ownership of the entry passes to the profile list through
        // release().
        const std::string name = editor->edtName->text().toStdString();
        FProfiles->Append(entry.release());
        AddSorted(name);
    }
}

void TfrmSettings::btnUpdClick() {
    std::string name;
    if (!SelectedName(name))
        return;
    SettingsLLEntry* profile = FindProfile(name);
    if (!profile)
        return;
    FEditing = profile;
    // The guard clears FEditing on every return, including Cancel, so a later Add never skips this
    // profile by mistake.
    struct Done {
        SettingsLLEntry*& editing;
        ~Done() { editing = nullptr; }
    } done{FEditing};
    std::unique_ptr<TfrmSetDet> editor = NewEditor();
    editor->FillFromEntry(*profile);
    if (Dialogs.ShowModal(*editor) != mrOk)
        return;
    DialogToEntry(*profile, *editor);
    // The old row is removed and the name reinserted because a rename can change its sorted place;
    // the new row is then selected.
    delete lbSettings->takeItem(lbSettings->currentRow());
    const int row = AddSorted(editor->edtName->text().toStdString());
    lbSettings->setCurrentRow(row);
}

void TfrmSettings::btnDelClick() {
    std::string name;
    if (!SelectedName(name))
        return;
    // The user confirms before the profile is looked up; if the name is no longer found, the list
    // item stays.
    if (!Dialogs.Confirm(Tr(Section, "txtRemoveSetting", "Remove setting?"), "Confirmation"))
        return;
    SettingsLLEntry* profile = FindProfile(name);
    if (!profile)
        return;
    FProfiles->Remove(profile, true);
    delete lbSettings->takeItem(lbSettings->currentRow());
}

void TfrmSettings::btnHelpClick() {
    Dialogs.Help(100);
}

// Opens the web page of the first launcher; Label13 sends e-mail through the same one.
void TfrmSettings::Label12Click() {
    GoToWeb1->Execute();
}

void TfrmSettings::Label13Click() {
    GoToWeb1->SendEMail();
}

// Label1 and Label2 use the second launcher, in the same way as Label12 and Label13.
void TfrmSettings::Label1Click() {
    GoToWeb2->Execute();
}

void TfrmSettings::Label2Click() {
    GoToWeb2->SendEMail();
}

} // namespace kx
