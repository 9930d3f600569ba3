// The folder browser as a component: a folder dialog of the desktop's file dialog (folders only),
// or, for computers, a choice among the host names this system knows (its hosts file and its own
// name), since a desktop has no network neighbourhood to browse. A help button opens the
// application's help file when a help context is given.
//
// Nothing waits for a person where nobody can answer: OnShowBrowseDialog, when set, runs the
// prepared dialog instead (tests answer through it); without it, no dialog is shown where there
// is no display, and Execute answers false.
#pragma once

#include "platform/core/Component.h"

#include <QPointer>

#include <functional>
#include <string>

#include <QDialog>

namespace kx {

enum TBrowseKind { bfFolders, bfComputers };
enum TDialogPosition { dpDefault, dpScreenCenter };

class TBrowseFolderDlg : public TComponent {
    Q_OBJECT
public:
    explicit TBrowseFolderDlg(TComponent* owner);

    TBrowseKind BrowseKind = bfFolders;
    // Folders are browsed from the user's desktop folder, else from the root of the file system.
    bool DesktopRoot = true;
    // Shown as the dialog's title.
    std::string DialogText;
    // In: the folder (or computer) selected when the dialog opens; out: the one chosen.
    std::string FolderName;
    // Non-zero: the dialog gets a Help button, which opens the application's help file.
    int HelpContext = 0;
    TDialogPosition Position = dpScreenCenter;
    std::function<void(TComponent* sender)> OnInitialized;
    std::function<void(TComponent* sender)> OnSelChanged;

    // Runs the dialog; true when a folder (or computer) was chosen, which is then in FolderName.
    virtual bool Execute();

    // The current selection while the dialog is open, the chosen item afterwards.
    const std::string& SelectionText() const { return FSelection; }
    // The dialog while it is open, else none.
    QDialog* Dialog() const { return FDialog; }
    // Whether the current selection can be taken (an existing folder, or a host name).
    bool OkEnabled() const { return FOkEnabled; }

private:
    void Initialize(QDialog& dialog);
    void SelectionChanged(const QString& selection);
    void HelpClicked();

    std::string FSelection;
    QPointer<QDialog> FDialog;
    bool FOkEnabled = false;
};

// Runs the prepared dialog of a TBrowseFolderDlg and answers whether it was accepted.
extern std::function<bool(TBrowseFolderDlg& sender, QDialog& dialog)> OnShowBrowseDialog;

// A computer chosen from the host names this system knows; on success computerName is the name.
bool BrowseComputer(std::string& computerName, const std::string& dialogText, int helpContext = 0);

} // namespace kx
