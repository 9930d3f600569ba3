// Runs the image preview modally inside a test.
#pragma once

#include "forms/frmImgPreview.h"

#include <QTimer>

#include <functional>

namespace kx {

// Runs the window's modal loop: whileOpen runs inside it, then the window closes. opened tells
// whether the window was shown modally.
inline void WhileModal(TfrmImgPreview& form, const std::function<void()>& whileOpen, bool& opened) {
    opened = false;
    QTimer::singleShot(0, &form, [&form, whileOpen, &opened] {
        opened = form.isVisible() && form.isModal();
        whileOpen();
        form.done(QDialog::Accepted);
    });
}

} // namespace kx
