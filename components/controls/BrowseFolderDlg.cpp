/*
 * Runs a folder or computer chooser as a component and returns the choice in FolderName. Execute
 * builds either a non-native QFileDialog limited to directories or an editable QInputDialog
 * listing known host names, then hands it to Initialize. Both dialogs report each change of
 * selection to SelectionChanged, which keeps FSelection and FOkEnabled current and fires
 * OnSelChanged. The global OnShowBrowseDialog hook can run the prepared dialog in place of exec.
 * BrowseDirectory and BrowseComputer wrap a temporary component for one-call use.
 */
#include "components/controls/BrowseFolderDlg.h"

#include "components/controls/FileUtils.h"
#include "components/controls/VclUtils.h"
#include "platform/core/Application.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHostInfo>
#include <QInputDialog>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace kx {

// Empty unless a program or test sets it; when set, Execute calls it instead of exec and takes its
// answer as the acceptance.
std::function<bool(TBrowseFolderDlg& sender, QDialog& dialog)> OnShowBrowseDialog;

namespace {

// The computers this system knows by name: its own, then those of its hosts file, once each.
QStringList KnownHosts() {
    // The local name comes first; each later name is added only when not already in the list.
    QStringList hosts{QHostInfo::localHostName()};
    QFile file("/etc/hosts");
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            QString line = QString::fromUtf8(file.readLine());
            // Everything after a '#' is dropped; with no '#', indexOf gives -1 and left(-1) keeps
            // the whole line.
            line = line.left(line.indexOf('#'));
            const QStringList words = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            for (qsizetype i = 1; i < words.size(); ++i)
                if (!hosts.contains(words[i]))
                    hosts << words[i];
        }
    }
    return hosts;
}

} // namespace

TBrowseFolderDlg::TBrowseFolderDlg(TComponent* owner) : TComponent(owner) {}

bool TBrowseFolderDlg::Execute() {
    // The unique_ptr owns whichever dialog is built, and files or hosts keeps a typed pointer to
    // it for reading the result after the dialog closes.
    std::unique_ptr<QDialog> dialog;
    QFileDialog* files = nullptr;
    QInputDialog* hosts = nullptr;
    if (BrowseKind == bfComputers) {
        hosts = new QInputDialog(QApplication::activeWindow());
        dialog.reset(hosts);
        hosts->setWindowTitle(QString::fromStdString(DialogText));
        hosts->setLabelText(QString::fromStdString(DialogText));
        hosts->setComboBoxItems(KnownHosts());
        hosts->setComboBoxEditable(true);
        QObject::connect(hosts, &QInputDialog::textValueChanged, this,
                         [this](const QString& text) { SelectionChanged(text); });
    } else {
        files = new QFileDialog(QApplication::activeWindow(), QString::fromStdString(DialogText));
        dialog.reset(files);
        files->setOption(QFileDialog::DontUseNativeDialog);
        files->setFileMode(QFileDialog::Directory);
        files->setOption(QFileDialog::ShowDirsOnly);
        const QString root = DesktopRoot ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                         : QDir::rootPath();
        // Falls back to the home folder when the desktop folder, or the root, does not exist.
        files->setDirectory(QDir(root).exists() ? root : QDir::homePath());
        QObject::connect(files, &QFileDialog::currentChanged, this,
                         [this](const QString& path) { SelectionChanged(path); });
    }
    // FDialog is set only while the dialog can be shown or answered, so Dialog() returns it during
    // OnInitialized, OnSelChanged and the hook.
    FDialog = dialog.get();
    Initialize(*dialog);

    bool accepted = false;
    // With no hook and Headless() true, accepted stays false and Execute returns false without
    // showing anything.
    if (OnShowBrowseDialog)
        accepted = OnShowBrowseDialog(*this, *dialog);
    else if (!Headless())
        accepted = dialog->exec() == QDialog::Accepted;
    FDialog = nullptr;
    if (!accepted)
        return false;
    if (hosts) {
        FolderName = hosts->textValue().toStdString();
    } else {
        const QStringList chosen = files->selectedFiles();
        // The chosen path must still be an existing folder; otherwise the call fails and
        // FolderName keeps its old value.
        if (chosen.isEmpty() || !DirExists(chosen.first().toStdString()))
            return false;
        FolderName = RemoveBackSlash(chosen.first().toStdString());
    }
    // After the dialog closes, SelectionText() reports the accepted name.
    FSelection = FolderName;
    return !FolderName.empty();
}

void TBrowseFolderDlg::Initialize(QDialog& dialog) {
    if (Position == dpScreenCenter)
        CenterWindow(&dialog);
    // The dialog opens on FolderName when that names a computer or an existing folder.
    const QString start = QString::fromStdString(FolderName);
    if (auto* hosts = qobject_cast<QInputDialog*>(&dialog)) {
        if (!start.isEmpty())
            hosts->setTextValue(start);
        // SelectionChanged runs once with the starting text so OkEnabled and SelectionText are
        // valid before OnInitialized fires.
        SelectionChanged(hosts->textValue());
    } else if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
        if (!start.isEmpty() && DirExists(FolderName)) {
            // The dialog opens in the parent of FolderName with FolderName itself selected.
            files->setDirectory(QFileInfo(start).absolutePath());
            files->selectFile(start);
            SelectionChanged(start);
        } else {
            SelectionChanged(files->directory().absolutePath());
        }
    }
    if (HelpContext != 0) {
        auto* help = new QPushButton(QString::fromStdString(ResStr("&Help")), &dialog);
        help->setObjectName("HelpButton");
        QObject::connect(help, &QPushButton::clicked, this, [this] { HelpClicked(); });
        // The button goes into the dialog's button box when one is found, else at the end of its
        // layout.
        if (auto* box = dialog.findChild<QDialogButtonBox*>())
            box->addButton(help, QDialogButtonBox::HelpRole);
        else if (dialog.layout())
            dialog.layout()->addWidget(help);
    }
    if (OnInitialized)
        OnInitialized(this);
}

void TBrowseFolderDlg::SelectionChanged(const QString& selection) {
    FSelection = selection.toStdString();
    if (BrowseKind == bfComputers) {
        FOkEnabled = !selection.trimmed().isEmpty();
    } else {
        // Only an existing folder can be taken; anything else empties the selection.
        FOkEnabled = DirExists(FSelection);
        if (!FOkEnabled)
            FSelection.clear();
    }
    if (OnSelChanged)
        OnSelChanged(this);
}

void TBrowseFolderDlg::HelpClicked() {
    // The help viewer has no topics to jump to: the help file opens as a whole.
    const std::string help = Application()->GetHelpFile();
    // Nothing opens unless a help context is set and the application's help file name is non-empty
    // and exists.
    if (HelpContext != 0 && !help.empty() && QFile::exists(QString::fromStdString(help)))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help)));
}

namespace {

// Runs a browser of the kind on name; on success name becomes the chosen folder or computer.
bool Browse(TBrowseKind kind, std::string& name, const std::string& dialogText, int helpContext) {
    // A temporary component with no owner; name is changed only when Execute succeeds.
    TBrowseFolderDlg dialog(nullptr);
    dialog.BrowseKind = kind;
    dialog.DialogText = dialogText;
    dialog.FolderName = name;
    dialog.HelpContext = helpContext;
    if (!dialog.Execute())
        return false;
    name = dialog.FolderName;
    return true;
}

} // namespace

bool BrowseDirectory(std::string& folder, const std::string& dialogText, int helpContext) {
    return Browse(bfFolders, folder, dialogText, helpContext);
}

bool BrowseComputer(std::string& computerName, const std::string& dialogText, int helpContext) {
    return Browse(bfComputers, computerName, dialogText, helpContext);
}

} // namespace kx
