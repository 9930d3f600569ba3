/*
 * Shows a queued RTF or plain-text job read-only in a rich-text control, inside a modal tool
 * window. The control belongs to a private TComponent. Its window is set into the dialog's layout
 * once the control has a parent and a handle. PreviewJob accepts only "RTF" and "TXT", loads the
 * locked file through LoadJobFile, and runs the window modally. The window placement is saved in
 * done and, if it has not been saved by then, in the destructor, as in the image preview.
 */
#include "forms/frmRTFPreview.h"

#include "components/services/FormPlacement.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/view/control/RteCustomRichText.h"

#include "platform/core/Component.h"
#include "platform/core/Stream.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kx {

TfrmRTFPreview::TfrmRTFPreview(QWidget* parent)
    : QDialog(parent, Qt::Tool), FComponents(std::make_unique<TComponent>(nullptr)) {
    setObjectName(QStringLiteral("frmRTFPreview"));
    setWindowTitle(QStringLiteral("RTF/TXT Preview"));
    setSizeGripEnabled(true);
    resize(720, 560);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The control belongs to FComponents, not to Qt, so it lives as long as this dialog.
    RteRichText = new TRteRichText(FComponents.get());
    RteRichText->SetName("RteRichText");
    TRteRichText& e = *RteRichText;
    e.SetReadOnly(true);
    e.SetWYSIWYGMode(true);
    e.SetLayoutMode(rtelayNormal);
    e.SetAutoZoom(rteAutoZoomOff);
    e.SetZooming(100);
    e.SetLoadFormat("AUTO");
    e.SetSaveFormat("AUTO");
    e.SetScrollBars(TRteCustomRtfEdit::ssBoth);
    e.SetYOffset(141);
    e.SetColorDesktop(clBtnShadow);
    // The header's default and current page values get the same numbers, so both describe one page
    // layout.
    TTextHeader& h = *e.GetHeader();
    h.DefaultPageWidth = 12240;
    h.DefaultPageHeight = 15840;
    h.DefaultTopMargin = h.DefaultBottomMargin = 1440;
    h.DefaultLeftMargin = h.DefaultRightMargin = 1880;
    h.DefaultMarginHeader = h.DefaultMarginFooter = 720;
    h.DefaultLandscape = false;
    h.SetPageWidth(12240);
    h.SetPageHeight(15840);
    h.SetTopMargin(1440);
    h.SetBottomMargin(1440);
    h.SetLeftMargin(1880);
    h.SetRightMargin(1880);
    h.SetMarginHeader(720);
    h.SetMarginFooter(720);
    h.SetLandscape(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order matters: parent widget first, then the handle, then the control's window goes into
    // the layout.
    e.SetParentWidget(this);
    e.HandleNeeded();
    layout->addWidget(e.Window());

    FormStorage1 = new TFormStorage(FComponents.get());
    FormStorage1->SetName("FormStorage1");
    FormStorage1->SetUseRegistry(true);
    FormStorage1->SetIniFileName("kestrelix");
    FormStorage1->SetForm(this);
}

TfrmRTFPreview::~TfrmRTFPreview() {
    // The storage goes before the window: what it would keep at the window's end, it keeps now.
    if (FormStorage1->GetActive() && FormStorage1->PlacementRestored() && !FormStorage1->PlacementSaved()) {
        try {
            FormStorage1->SaveFormPlacement();
        } catch (const std::exception&) {
            // Losing a preview window's placement is harmless.
        }
    }
    // This runs in the body, before QDialog's destructor, so the storage and the control go while
    // the window still exists.
    FComponents.reset();
}

void TfrmRTFPreview::done(int result) {
    // The placement is saved only while the window is visible, which is when exec ends here.
    if (FormStorage1->GetActive() && isVisible()) {
        try {
            FormStorage1->SaveFormPlacement();
        } catch (const std::exception&) {
            // Losing a preview window's placement is harmless.
        }
    }
    QDialog::done(result);
}

void TfrmRTFPreview::LoadJobFile(const std::string& lockedPath) {
    TFileStream stream(lockedPath, fmOpenRead | fmShareDenyNone);
    TRteRichText& e = *RteRichText;
    // The control is reused between previews, so the last job's text is cleared and the load
    // format reset each time.
    e.Clear();
    e.SetLoadFormat("AUTO");
    // The locked name carries no usable extension: the text itself tells RTF from plain text.
    e.LoadFromStream(stream);
    e.Refresh();
    // The view goes back to the top, so a new file does not open at the last file's scroll
    // position.
    e.SetTopOffset(0);
}

bool TfrmRTFPreview::PreviewJob(const std::string& type, const std::string& lockedPath) {
    // The type match is exact and case-sensitive. Any other type shows nothing and leaves the
    // control's last text in place.
    if (type != "RTF" && type != "TXT")
        return false;
    LoadJobFile(lockedPath);
    // The loaded text stays in the control after the window closes, until the next LoadJobFile.
    exec();
    return true;
}

} // namespace kx
