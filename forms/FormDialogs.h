// The boxes and modal runs of the configuration windows go through one small object, so that a
// test (or an unattended run) can answer them instead of a person.
#pragma once

#include "platform/core/Application.h"
#include "platform/core/DialogResults.h"

#include <QMessageBox>

#include <functional>
#include <string>

class QDialog;

namespace kx {

struct TFormDialogs {
    // Runs the dialog modally and gives its modal result.
    std::function<int(QDialog& dialog)> OnShowModal;
    // A box with an OK button.
    std::function<void(const std::string& text, const std::string& title, QMessageBox::Icon icon)> OnMessage;
    // A Yes/No question; true for Yes.
    std::function<bool(const std::string& text, const std::string& title)> OnConfirm;
    // Opens the help file at the context.
    std::function<void(int context)> OnHelp;

    // Without a handler: QDialog::exec, a modal message box, the help file in the desktop's viewer.
    // Without a display nobody can answer: a dialog ends with Cancel, a message goes to standard
    // error and a question is answered No.
    int ShowModal(QDialog& dialog) const;
    void Message(const std::string& text, const std::string& title,
                 QMessageBox::Icon icon = QMessageBox::Information) const;
    bool Confirm(const std::string& text, const std::string& title) const;
    void Help(int context) const;
};

} // namespace kx
