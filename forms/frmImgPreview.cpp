/*
 * Reads the first image of a queued job's file according to its type word, and shows it in a modal
 * tool window with a scrolling view and a column of zoom radio buttons. Each button's id is its
 * position in ZoomItems, and grpZoomClick turns the checked id into the view's zoom mode. The
 * window placement is kept by a form storage that belongs to a private TComponent rather than to a
 * Qt parent. The storage saves the placement in done and, if it has not been saved by then, in the
 * destructor. PreviewJob loads the image, hands it to the view, runs the window modally, then
 * clears the view.
 */
#include "forms/frmImgPreview.h"

#include "components/services/FormPlacement.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/ImageScrollBox.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/GifImage.h"
#include "imaging/codecs/Sff.h"
#include "platform/core/Component.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <array>

namespace kx {

namespace {

struct TZoomItem {
    const char* Text;
    TZoomMode Mode;
};
// The order sets the button ids: a checked id is the index into this table.
constexpr std::array<TZoomItem, 5> ZoomItems = {{{"To page", zmFitToPage},
                                                 {"Fit width", zmFitWidth},
                                                 {"Fit height", zmFitHeight},
                                                 {"Full page", zmFullPage},
                                                 {"Original", zmOriginalSize}}};
// Item 4, "Original", is checked at start. setChecked emits no idClicked, so the view keeps its
// own zoom mode until the first click or SetZoomItemIndex call.
constexpr int DesignedZoomItem = 4;

// SFF fax files start with this mark; a TIFF job's file may be one.
bool IsSffFile(TStream& stream) {
    char mark[4] = {};
    const int64_t read = stream.Read(mark, 4);
    // The stream is rewound whatever was read, so an image reader that later gets this stream
    // starts at byte 0.
    stream.SetPosition(0);
    // A file shorter than four bytes gives read < 4 and is not taken as SFF.
    return read == 4 && std::string(mark, 4) == "Sfff";
}

template <class T> std::unique_ptr<TDibGraphic> LoadFirstImage(TStream& stream) {
    auto image = std::make_unique<T>();
    image->ImageIndex = 1;
    image->LoadFromStream(stream);
    return image;
}

} // namespace

std::unique_ptr<TDibGraphic> LoadJobImage(const std::string& type, const std::string& lockedPath) {
    // The comparison is exact and case-sensitive: "tif" or "tiff" returns nothing, and the file is
    // never opened.
    if (type != "TIFF" && type != "BMP" && type != "JPG" && type != "PNG" && type != "GIF")
        return nullptr;
    // The file is opened only for a known type, and others may go on using it while it is read.
    TFileStream stream(lockedPath, fmOpenRead | fmShareDenyNone);
    // Only TIFF jobs are checked for the SFF mark. The SFF reader then opens the file by name, not
    // through this stream.
    if (type == "TIFF" && IsSffFile(stream)) {
        TSFFFile sff;
        sff.SetFilename(lockedPath);
        TSFFGraphic* page = sff.GetGraphics(0);
        if (!page)
            throw EImagingError("The fax file holds no page");
        auto image = std::make_unique<TDibGraphic>();
        // The page's bitmap is copied into an image the caller owns, so nothing depends on sff
        // after the return.
        image->Assign(page->GetBitmap());
        return image;
    }
    if (type == "TIFF")
        return LoadFirstImage<TTiffGraphic>(stream);
    if (type == "BMP")
        return LoadFirstImage<TBitmapGraphic>(stream);
    if (type == "JPG")
        return LoadFirstImage<TJpegGraphic>(stream);
    if (type == "PNG")
        return LoadFirstImage<TPngGraphic>(stream);
    // GIF: the first frame as a bitmap, copied into a plain image; nothing animates here.
    TGIFImage gif;
    gif.LoadFromStream(stream);
    TBitmap* bitmap = gif.GetBitmap();
    if (!bitmap)
        throw EImagingError("The GIF file holds no image");
    auto image = std::make_unique<TDibGraphic>();
    image->Assign(*bitmap);
    return image;
}

TfrmImgPreview::TfrmImgPreview(QWidget* parent)
    : QDialog(parent, Qt::Tool), FComponents(std::make_unique<TComponent>(nullptr)) {
    setObjectName(QStringLiteral("frmImgPreview"));
    setWindowTitle(QStringLiteral("Image Preview"));
    setSizeGripEnabled(true);
    resize(640, 480);
    // Centred on the primary screen; with no screen the window keeps the default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* layout = new QHBoxLayout(this);
    ImageScrollBox = new TImageScrollBox(this);
    ImageScrollBox->setObjectName(QStringLiteral("ImageScrollBox"));
    ImageScrollBox->SetAntiAliased(true);
    ImageScrollBox->SetCentered(true);
    layout->addWidget(ImageScrollBox, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    grpZoom = new QGroupBox(QStringLiteral("Zoom"), Panel1);
    grpZoom->setObjectName(QStringLiteral("grpZoom"));
    auto* zoomLayout = new QVBoxLayout(grpZoom);
    FZoomButtons = new QButtonGroup(this);
    for (int i = 0; i < int(ZoomItems.size()); ++i) {
        auto* item = new QRadioButton(QString::fromUtf8(ZoomItems[size_t(i)].Text), grpZoom);
        FZoomButtons->addButton(item, i);
        zoomLayout->addWidget(item);
    }
    FZoomButtons->button(DesignedZoomItem)->setChecked(true);
    // idClicked comes only from user clicks. Code that changes the choice goes through
    // SetZoomItemIndex, which applies the mode itself.
    connect(FZoomButtons, &QButtonGroup::idClicked, this, [this](int) { grpZoomClick(); });
    panelLayout->addWidget(grpZoom);
    panelLayout->addStretch(1);
    layout->addWidget(Panel1);

    // The storage belongs to FComponents, so Qt's deletion of child widgets never destroys it.
    FormStorage1 = new TFormStorage(FComponents.get());
    FormStorage1->SetName("FormStorage1");
    FormStorage1->SetUseRegistry(true);
    FormStorage1->SetIniFileName("kestrelix");
    FormStorage1->SetForm(this);
}

TfrmImgPreview::~TfrmImgPreview() {
    // The storage goes before the window: what it would keep at the window's end, it keeps now.
    if (FormStorage1->GetActive() && FormStorage1->PlacementRestored() && !FormStorage1->PlacementSaved()) {
        try {
            FormStorage1->SaveFormPlacement();
        } catch (const std::exception&) {
            // Losing a preview window's placement is harmless.
        }
    }
    // This runs in the body, before QDialog's destructor deletes the child widgets, so the storage
    // still sees a whole window.
    FComponents.reset();
}

void TfrmImgPreview::done(int result) {
    // The placement is saved only while the window is shown, which is when a modal exec ends here.
    if (FormStorage1->GetActive() && isVisible()) {
        try {
            FormStorage1->SaveFormPlacement();
        } catch (const std::exception&) {
            // Losing a preview window's placement is harmless.
        }
    }
    QDialog::done(result);
}

int TfrmImgPreview::ZoomItemIndex() const {
    // Returns -1 when no button is checked.
    return FZoomButtons->checkedId();
}

QRadioButton* TfrmImgPreview::ZoomItem(int index) const {
    return qobject_cast<QRadioButton*>(FZoomButtons->button(index));
}

void TfrmImgPreview::SetZoomItemIndex(int index) {
    QRadioButton* item = ZoomItem(index);
    // An id that has no button is ignored, and the zoom mode is left as it was.
    if (!item)
        return;
    item->setChecked(true);
    // setChecked emits no idClicked, so the mode is applied here as a click would apply it.
    grpZoomClick();
}

void TfrmImgPreview::grpZoomClick() {
    const int index = ZoomItemIndex();
    // Guards the -1 of "none checked" before indexing ZoomItems.
    if (index >= 0 && index < int(ZoomItems.size()))
        ImageScrollBox->SetZoomMode(ZoomItems[size_t(index)].Mode);
}

bool TfrmImgPreview::PreviewJob(const std::string& type, const std::string& lockedPath) {
    // A load error is thrown through this call, and the window is not shown.
    std::unique_ptr<TDibGraphic> image = LoadJobImage(type, lockedPath);
    if (!image)
        return false;
    ImageScrollBox->SetGraphic(*image);
    // The loaded image is freed before the modal loop, so only the view holds a picture while the
    // window is open.
    image.reset();
    // Blocks until the window closes. done saves the placement on the way out.
    exec();
    // The view's copy goes too; the zoom mode stays for the next preview.
    ImageScrollBox->Clear();
    return true;
}

} // namespace kx
