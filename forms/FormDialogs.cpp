/*
 * Each dialog helper in TFormDialogs tries its installed handler first. Without one, a headless
 * run takes a fixed non-interactive answer, and otherwise a real Qt window is shown.
 */
#include "forms/FormDialogs.h"

#include "platform/core/Application.h"
#include "platform/core/Files.h"

#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QUrl>

#include <iostream>

namespace kx {

int TFormDialogs::ShowModal(QDialog& dialog) const {
    if (OnShowModal)
        return OnShowModal(dialog);
    if (Headless())
        return mrCancel;
    const int result = dialog.exec();
    // Any result other than mrOk, including a rejected dialog, is reported as mrCancel.
    return result == mrOk ? mrOk : mrCancel;
}

void TFormDialogs::Message(const std::string& text, const std::string& title, QMessageBox::Icon icon) const {
    if (OnMessage) {
        OnMessage(text, title, icon);
        return;
    }
    if (Headless()) {
        // Printed as "title: text", one line per message.
        std::cerr << title << ": " << text << '\n';
        return;
    }
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

bool TFormDialogs::Confirm(const std::string& text, const std::string& title) const {
    if (OnConfirm)
        return OnConfirm(text, title);
    if (Headless())
        return false;
    // A box without a parent. Closing it without choosing counts as No.
    return QMessageBox::question(nullptr, QString::fromStdString(title), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TFormDialogs::Help(int context) const {
    if (OnHelp) {
        OnHelp(context);
        return;
    }
    // The help file opens at its contents in the desktop's viewer; the context cannot be passed on.
    const std::string help = Application()->GetHelpFile();
    // When no help file is set, or the file does not exist, nothing happens.
    if (!help.empty() && FileExists(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help)));
}

} // namespace kx
