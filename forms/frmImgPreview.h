// The image preview: a modal window that shows the picture of a queued image job before it is
// printed, in a zooming view with a choice of five zoom modes. It is built once at start-up and
// reused: the zoom chosen in one preview stays for the next, and the window's placement is kept in
// the registry store.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QButtonGroup;
class QGroupBox;
class QRadioButton;

namespace kx {

class TComponent;
class TDibGraphic;
class TFormStorage;
class TImageScrollBox;

// The first image of a queued job's locked file, read as its type word says: "TIFF" (a TIFF file,
// or an SFF fax file, which TIFF jobs may carry), "BMP", "JPG", "PNG" or "GIF" (copied into a plain
// image). None for every other type. A file the imaging library cannot read raises its error.
std::unique_ptr<TDibGraphic> LoadJobImage(const std::string& type, const std::string& lockedPath);

class TfrmImgPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImgPreview(QWidget* parent = nullptr);
    ~TfrmImgPreview() override;

    // ---- controls (named as their objectName) ----
    TImageScrollBox* ImageScrollBox = nullptr;
    QWidget* Panel1 = nullptr;
    // "To page", "Fit width", "Fit height", "Full page", "Original"; "Original" at first.
    QGroupBox* grpZoom = nullptr;
    TFormStorage* FormStorage1 = nullptr;

    // The chosen zoom item (0 .. 4).
    int ZoomItemIndex() const;
    // Chooses a zoom item as a click on it does.
    void SetZoomItemIndex(int index);
    QRadioButton* ZoomItem(int index) const;
    // Gives the view the zoom mode of the chosen item.
    void grpZoomClick();

    // Shows the picture of a queued job modally and frees it when the window closes; false (and
    // nothing shown) for a type without a picture.
    bool PreviewJob(const std::string& type, const std::string& lockedPath);

    // Closing a modal window ends here, not in a close event: the placement is kept here.
    void done(int result) override;

private:
    std::unique_ptr<TComponent> FComponents; // owner of the form storage
    QButtonGroup* FZoomButtons = nullptr;
};

} // namespace kx
