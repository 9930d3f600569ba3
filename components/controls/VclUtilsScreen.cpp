// Routines around windows that are merged into others, frames, and the screen.
#include "components/controls/VclUtils.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <map>
#include <memory>
#include <tuple>

namespace kx {

namespace {

// Keeps a merged form at its edge of the container (or filling it) as the container changes size.
class TAlignKeeper : public QObject {
public:
    // Parented to the form, the keeper is deleted with it; it watches the container and places the
    // form at once.
    TAlignKeeper(QWidget* form, QWidget* container, TAlign align)
        : QObject(form), FForm(form), FContainer(container), FAlign(align) {
        container->installEventFilter(this);
        Apply();
    }

    void Apply() {
        const QRect client = FContainer->contentsRect();
        const int w = FForm->width(), h = FForm->height();
        switch (FAlign) {
        case alTop:
            FForm->setGeometry(client.left(), client.top(), client.width(), h);
            break;
        case alBottom:
            // QRect's bottom() is inclusive, hence the +1: in a client starting at 0 and 100 high,
            // bottom() is 99 and a form 20 high lands at y 80.
            FForm->setGeometry(client.left(), client.bottom() + 1 - h, client.width(), h);
            break;
        case alLeft:
            FForm->setGeometry(client.left(), client.top(), w, client.height());
            break;
        case alRight:
            FForm->setGeometry(client.right() + 1 - w, client.top(), w, client.height());
            break;
        case alClient:
            FForm->setGeometry(client);
            break;
        case alNone:
            break;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only while the form is still inside this container does a resize move it; returning
        // false lets the container handle the resize as usual.
        if (watched == FContainer && event->type() == QEvent::Resize && FForm->parentWidget() == FContainer)
            Apply();
        return false;
    }

private:
    QWidget* FForm;
    QWidget* FContainer;
    TAlign FAlign;
};

} // namespace

void MergeForm(QWidget* container, QWidget* form, TAlign align, bool show) {
    if (container == nullptr || form == nullptr)
        return;
    // Earlier keepers are deleted so that only the newest alignment acts on the form.
    form->hide();
    for (auto* keeper : form->findChildren<TAlignKeeper*>(Qt::FindDirectChildrenOnly))
        delete keeper;
    // Read before reparenting; with alNone the form keeps this offset, moved inside the
    // container's frame.
    const QPoint position = form->pos();
    // A child widget has no window of its own, hence no frame and no title-bar buttons.
    form->setParent(container, Qt::Widget);
    if (align != alNone)
        new TAlignKeeper(form, container, align);
    else
        form->move(position + container->contentsRect().topLeft());
    form->setVisible(show);
}

void ShowMDIClientEdge(QFrame* client, bool show) {
    if (client == nullptr)
        return;
    const bool has = client->frameShape() != QFrame::NoFrame;
    if (has == show)
        return;
    client->setFrameStyle(show ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

// ---- the screen ----

TScreenCanvas::~TScreenCanvas() {
    FreeHandle();
}

bool TScreenCanvas::CreateHandle() {
    // An existing picture is reused, so repeated calls keep the first snapshot until FreeHandle.
    if (!FPicture.isNull())
        return true;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    // Window id 0 grabs the whole primary screen; RGB32 gives drawing one fixed pixel format.
    FPicture = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (FPicture.isNull()) {
        // A screen that cannot be read still has its size: the picture starts black.
        FPicture = QImage(screen->geometry().size(), QImage::Format_RGB32);
        FPicture.fill(Qt::black);
    }
    SetDevice(&FPicture);
    return true;
}

void TScreenCanvas::FreeHandle() {
    if (FPicture.isNull())
        return;
    // The device is detached before the picture it draws on is released.
    SetDevice(nullptr);
    FPicture = QImage();
}

void TScreenCanvas::SetOrigin(int x, int y) {
    SetWindowOrgEx(-x, -y);
}

namespace {

// A window above everything that shows a picture and lets every input through.
class TInvertOverlay : public QWidget {
public:
    TInvertOverlay(const QRect& rect, QImage picture)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput),
          FPicture(std::move(picture)) {
        setObjectName("InvertOverlay");
        // With a translucent background and Source composition, the picture's alpha is copied as
        // is, so its transparent pixels show the screen beneath.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(rect);
        // Creating an overlay is enough to put it on screen, and deleting it takes it off.
        show();
    }
    const QImage& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, FPicture);
    }

private:
    QImage FPicture;
};

using TOverlayKey = std::tuple<int, int, int, int, int>;

std::map<TOverlayKey, std::unique_ptr<TInvertOverlay>>& Overlays() {
    // The map owns the overlays; erasing an entry deletes its window and removes the drawing.
    static std::map<TOverlayKey, std::unique_ptr<TInvertOverlay>> overlays;
    return overlays;
}

// The screen's pixels of the rectangle, inverted; black where the screen cannot be read.
QImage InvertedScreen(const QRect& rect) {
    QImage picture;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        picture = screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
    // A failed or cropped grab is replaced with white so that, once inverted, it turns black.
    if (picture.size() != rect.size()) {
        picture = QImage(rect.size(), QImage::Format_ARGB32);
        picture.fill(Qt::white);
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    picture.invertPixels(QImage::InvertRgb);
    return picture;
}

// Shows the picture over the rectangle, or takes it away when the same drawing was made before.
void Toggle(const QRect& rect, int kind, const std::function<QImage()>& picture) {
    // Overlays are windows, so nothing is drawn without a GUI application or for an empty
    // rectangle.
    if (rect.isEmpty() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    const TOverlayKey key{rect.x(), rect.y(), rect.width(), rect.height(), kind};
    auto& overlays = Overlays();
    // Drawing the same rectangle and kind again removes the overlay, the way inverting twice
    // restores the screen; kind keeps plain rectangles and frames of each width apart.
    if (const auto it = overlays.find(key); it != overlays.end()) {
        overlays.erase(it);
        return;
    }
    // The picture callback runs only here, so removing an overlay never grabs the screen.
    overlays.emplace(key, std::make_unique<TInvertOverlay>(rect, picture()));
}

} // namespace

void PaintInverseRect(const TPoint& topLeft, const TPoint& bottomRight) {
    // bottomRight is exclusive while QRect's corners are inclusive, hence the -1; normalized()
    // accepts the corners in either order, and (10,10) to (20,15) gives a 10×5 rectangle.
    const QRect rect =
        QRect(QPoint(topLeft.X, topLeft.Y), QPoint(bottomRight.X - 1, bottomRight.Y - 1)).normalized();
    Toggle(rect, 0, [&] { return InvertedScreen(rect); });
}

void DrawInvertFrame(const TRect& rect, int width) {
    const QRect area(rect.Left, rect.Top, rect.Width(), rect.Height());
    // Kind 0 is the plain rectangle, so frames start at 1; a negative width counts as 0 and gives
    // a fully transparent overlay.
    Toggle(area, 1 + std::max(width, 0), [&] {
        // Focus frames are dotted: every other pixel of each frame is inverted, the inside is clear.
        const QImage inverted = InvertedScreen(area);
        QImage picture(area.size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int i = 0; i < width; ++i) {
            // Ring i lies i pixels in from every edge; once opposite edges cross, a small area has
            // no room for more rings.
            const int left = i, top = i, right = area.width() - 1 - i, bottom = area.height() - 1 - i;
            if (right < left || bottom < top)
                break;
            auto dot = [&](int x, int y) {
                // Parity is taken in area coordinates, so the dots of neighbouring rings form one
                // checkerboard.
                if ((x + y) % 2 == 0)
                    picture.setPixel(x, y, inverted.pixel(x, y));
            };
            for (int x = left; x <= right; ++x) {
                dot(x, top);
                dot(x, bottom);
            }
            for (int y = top; y <= bottom; ++y) {
                dot(left, y);
                dot(right, y);
            }
        }
        return picture;
    });
}

} // namespace kx
