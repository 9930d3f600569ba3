// The rich-text preview: a modal window that shows a queued text or RTF job read-only in the
// rich-text control, as a page view that scrolls and zooms. It is built once at start-up and
// reused; its placement is kept in the registry store.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

namespace kx {

class TComponent;
class TFormStorage;
class TRteRichText;

class TfrmRTFPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRTFPreview(QWidget* parent = nullptr);
    ~TfrmRTFPreview() override;

    // ---- controls (named as their objectName) ----
    TRteRichText* RteRichText = nullptr;
    TFormStorage* FormStorage1 = nullptr;

    // Loads the locked file of a queued "RTF" or "TXT" job (read-only, others may go on reading
    // and writing it) with the load format "AUTO" and shows it modally; false (and nothing shown)
    // for every other type. A file the control cannot load raises its load error.
    bool PreviewJob(const std::string& type, const std::string& lockedPath);
    // The file's text into the control, replacing what it showed.
    void LoadJobFile(const std::string& lockedPath);

    // Closing a modal window ends here, not in a close event: the placement is kept here.
    void done(int result) override;

private:
    std::unique_ptr<TComponent> FComponents; // owner of the control and the form storage
};

} // namespace kx
