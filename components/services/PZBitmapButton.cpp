/*
 * Paints the owner-drawn command button on each paint event. The button's canvas is bound to the
 * widget, and a bevel is drawn whose highlight and shadow strips come from the background painter
 * at shades 140 and 60. The rectangle left inside the bevel is filled at shade 100, then an
 * optional dotted focus frame and the caption are drawn. The bevel helpers shrink the rectangle
 * passed to them, so the face fill covers only what the bevel left. Changes to the background or
 * the font reach the widget through their OnChange hooks, which call update().
 */
#include "components/services/PZBitmapButton.h"

#include "platform/core/TextCodec.h"
#include "platform/graphics/GdiConstants.h"

#include <QEvent>
#include <QMouseEvent>

namespace kx {

namespace {

// The canvas of the paint event: the button paints through its window's raster engine.
class TButtonCanvas : public TCanvas {
public:
    bool IsRasterDevice() const override { return true; }
};

} // namespace

TPZBitmapButton::TPZBitmapButton(QWidget* parent)
    : QPushButton(parent), FCanvas(std::make_unique<kx::TButtonCanvas>()) {
    // Qt does not clear the widget before paintEvent; the bevel and the face fill paint the client
    // area themselves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // These are the three shades the paint code asks for: 100 for the face, 60 for shadows and 140
    // for highlights.
    FBackground =
        std::make_unique<TPZBackground>(this, FCanvas.get(), std::initializer_list<int>{100, 60, 140});
    FBackground->OnChange = [this] { update(); };
    FFont.OnChange = [this] { update(); };
}

TPZBitmapButton::~TPZBitmapButton() {
    // The hooks are cleared so that nothing signalled while the members are destroyed after this
    // body calls update() on this button.
    FBackground->OnChange = nullptr;
    FFont.OnChange = nullptr;
}

std::string TPZBitmapButton::Caption() const {
    return text().toStdString();
}

void TPZBitmapButton::SetCaption(const std::string& caption) {
    setText(QString::fromStdString(DecodeAnsi(caption)));
}

void TPZBitmapButton::SetColor(TColor value) {
    if (value == FColor)
        return;
    FColor = value;
    update();
}

void TPZBitmapButton::SetButtonStyle(bool isDefault) {
    if (isDefault == FIsDefault)
        return;
    FIsDefault = isDefault;
    // Unlike update(), repaint() paints at once rather than scheduling a paint.
    repaint();
}

void TPZBitmapButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // An enabled change switches between the normal and the engraved caption, so the face must be
    // painted again.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
}

void TPZBitmapButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press of its own: the button clicks twice.
    if (event->button() == Qt::LeftButton)
        mousePressEvent(event);
    else
        QPushButton::mouseDoubleClickEvent(event);
}

// Passing FClient as the reference lines up the bevel strips' bitmap with the face's. Where no
// image shows, the strip is filled with the given colour.
void TPZBitmapButton::Edge(const TRect& rect, int shade, TColor color) {
    FBackground->Draw(FClient, rect, shade, color);
}

void TPZBitmapButton::Line(int x1, int y1, int x2, int y2) {
    FCanvas->MoveTo(x1, y1);
    FCanvas->LineTo(x2, y2);
}

// Example for an 80x24 button: row 0 and column 0 get the highlight, column 79 and row 23 are
// black, column 78 and row 22 get the shadow, and r becomes (1,1,78,22).
void TPZBitmapButton::DrawRaised(TRect& r) {
    Edge(Rect(r.Left, r.Top, r.Right, r.Top + 1), 140, clBtnHighlight);
    Edge(Rect(r.Left, r.Top, r.Left + 1, r.Bottom), 140, clBtnHighlight);
    FCanvas->Pen.SetColor(clBlack);
    Line(r.Right - 1, r.Top, r.Right - 1, r.Bottom);
    Line(r.Left, r.Bottom - 1, r.Right, r.Bottom - 1);
    Edge(Rect(r.Right - 2, r.Top + 1, r.Right - 1, r.Bottom - 1), 60, clBtnShadow);
    Edge(Rect(r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 1), 60, clBtnShadow);
    r = Rect(r.Left + 1, r.Top + 1, r.Right - 2, r.Bottom - 2);
}

// The outline is pen only, because of the clear brush. The extra black lines make the right and
// bottom edges two pixels thick, and the bevel sits one pixel further in. For an 80x24 button, r
// becomes (2,2,77,21).
void TPZBitmapButton::DrawDefault(TRect& r) {
    FCanvas->Pen.SetColor(clBlack);
    FCanvas->Brush.SetStyle(bsClear);
    FCanvas->Rectangle(r);
    FCanvas->Brush.SetStyle(bsSolid);
    Line(r.Right - 2, r.Top + 1, r.Right - 2, r.Bottom - 1);
    Line(r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 2);
    Edge(Rect(r.Left + 1, r.Top + 1, r.Right - 2, r.Top + 2), 140, clBtnHighlight);
    Edge(Rect(r.Left + 1, r.Top + 2, r.Left + 2, r.Bottom - 2), 140, clBtnHighlight);
    Edge(Rect(r.Right - 3, r.Top + 2, r.Right - 2, r.Bottom - 2), 60, clBtnShadow);
    Edge(Rect(r.Left + 2, r.Bottom - 3, r.Right - 2, r.Bottom - 2), 60, clBtnShadow);
    r = Rect(r.Left + 2, r.Top + 2, r.Right - 3, r.Bottom - 3);
}

// All four inner sides get the shadow, so the face looks sunk. For an 80x24 button, r becomes
// (2,2,78,22).
void TPZBitmapButton::DrawPressed(TRect& r) {
    FCanvas->Pen.SetColor(clBlack);
    FCanvas->Brush.SetStyle(bsClear);
    FCanvas->Rectangle(r);
    FCanvas->Brush.SetStyle(bsSolid);
    Edge(Rect(r.Left + 1, r.Top + 1, r.Right - 2, r.Top + 2), 60, clBtnShadow);
    Edge(Rect(r.Right - 2, r.Top + 1, r.Right - 1, r.Bottom - 2), 60, clBtnShadow);
    Edge(Rect(r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 1), 60, clBtnShadow);
    Edge(Rect(r.Left + 1, r.Top + 1, r.Left + 2, r.Bottom - 2), 60, clBtnShadow);
    r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
}

void TPZBitmapButton::paintEvent(QPaintEvent*) {
    TCanvas& c = *FCanvas;
    c.SetDevice(this);
    try {
        const bool pressed = isDown();
        const bool focused = hasFocus();
        const int p = pressed ? 1 : 0;
        // A pressed button moves its bitmap one pixel down and right.
        FBackground->SetOffset(p, p); // the texture moves with the face
        FClient = Rect(0, 0, width(), height());
        TRect r = FClient;
        if (pressed)
            DrawPressed(r);
        else if (FIsDefault || isDefault() || focused)
            DrawDefault(r);
        else
            DrawRaised(r);
        // This fills the face left inside the bevel.
        FBackground->Draw(FClient, r, 100, FColor);
        if (focused) {
            // A focus rectangle 4 pixels inside the edge: every other pixel inverted.
            const TRect f = Rect(FClient.Left + 4, FClient.Top + 4, FClient.Right - 4, FClient.Bottom - 4);
            // The frame is first drawn in the face colour, then the dots are inverted over it.
            c.Brush.SetColor(FColor);
            c.FrameRect(f);
            // The guard keeps a zero or negative size from building an empty QImage.
            if (!f.IsEmpty()) {
                QImage dots(f.Width(), f.Height(), QImage::Format_RGB32);
                // Pixels left black are unchanged by SRCINVERT. The white pixels at even x+y on
                // the border are inverted, so (0,0) flips, (1,0) does not, and so on.
                dots.fill(0xFF000000u);
                for (int x = 0; x < f.Width(); ++x)
                    for (int y : {0, f.Height() - 1})
                        if ((x + y) % 2 == 0)
                            dots.setPixel(x, y, 0xFFFFFFFFu);
                for (int y = 0; y < f.Height(); ++y)
                    for (int x : {0, f.Width() - 1})
                        if ((x + y) % 2 == 0)
                            dots.setPixel(x, y, 0xFFFFFFFFu);
                c.DrawImage(f, dots, dots.rect(), SRCINVERT);
            }
        }
        // A pressed caption moves one pixel down and right, with the face.
        TRect caption = pressed
                            ? Rect(FClient.Left + 2, FClient.Top + 2, FClient.Right - 1, FClient.Bottom - 1)
                            : Rect(FClient.Left + 1, FClient.Top + 1, FClient.Right - 2, FClient.Bottom - 2);
        // The clear brush keeps DrawText from filling behind the text, so the face shows through.
        // The brush is restored after the caption.
        c.Brush.SetStyle(bsClear);
        c.Font = FFont;
        const unsigned format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        if (isEnabled()) {
            c.Font.SetColor(clBtnText);
            c.DrawText(text(), caption, format);
        } else {
            // Engraved: a light copy one pixel down and right, the dark one in place.
            const bool bitmap = !FBackground->Bitmap().Empty();
            TRect moved = Rect(caption.Left + 1, caption.Top + 1, caption.Right + 1, caption.Bottom + 1);
            // Over a bitmap, fixed light and dark grays replace the system highlight and shadow
            // colours.
            c.Font.SetColor(bitmap ? TColor(0xC0C0C0) : clBtnHighlight);
            c.DrawText(text(), moved, format);
            c.Font.SetColor(bitmap ? TColor(0x808080) : clBtnShadow);
            c.DrawText(text(), caption, format);
        }
        c.Brush.SetStyle(bsSolid);
    } catch (...) {
        // The canvas is detached from the widget before the exception propagates, as on the normal
        // path.
        c.SetDevice(nullptr);
        throw;
    }
    c.SetDevice(nullptr);
}

} // namespace kx
