// What the forms tests read of the preview's image view. The image view's cursor ids clash with the
// controls' cursor constants that the job list brings in, so no test file can include both; the
// view is read in a file of its own.
#pragma once

#include "forms/frmImgPreview.h"

#include <QTimer>

#include <functional>

namespace kx {

struct TPreviewProbe {
    bool FitHeight = false; // the view's zoom mode is "fit height"
    int ImageWidth = 0;
    int DisplayedHeight = 0;
    int ViewHeight = 0; // the whole view, scroll bars included
};
TPreviewProbe ProbePreview(TfrmImgPreview& form);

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
