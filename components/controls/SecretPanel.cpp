/*
 * Scrolls text lines through a panel's client area. Each line is rendered once into its own image
 * on the user-interface thread, then a threaded timer advances a scroll counter and builds a frame
 * from those images in an off-screen image while holding FLock. A 16 ms poll on the user-interface
 * thread reads atomic flags: it repaints from the copied frame, or deactivates the panel when a
 * non-cycled run ends. RecalcDrawRect recomputes the frame, glyph and text rectangles after every
 * property, size, font or palette change, and PrepareImage rebuilds the line images only while the
 * panel is active. Activation hides the visible child widgets, and deactivation shows them again.
 */
#include "components/controls/SecretPanel.h"

#include "components/controls/KxTimer.h"
#include "platform/graphics/Canvas.h"

#include <QChildEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace kx {

namespace {

// Decides whether a line is blank. Lines of whitespace only count as empty, both when looking for
// the first line and when looking for the last one.
QString TrimmedLine(const std::string& s) {
    return QString::fromStdString(s).trimmed();
}

} // namespace

TSecretPanel::TSecretPanel(QWidget* parent) : QWidget(parent) {
    resize(185, 41);
    FLines.OnChange = [this](TStrings*) { LinesChanged(); };
    // The glyph's size moves the text rectangle, so an active panel rebuilds everything; an
    // inactive one only repaints.
    FGlyph.OnChange = [this] {
        if (FActive)
            PrepareImage();
        update();
    };
    FTimer = std::make_unique<TKxTimer>(nullptr);
    FTimer->SetEnabled(false);
    FTimer->SetInterval(30);
    // The timer's sync flag is the inverse of AsyncDrawing, and SetAsyncDrawing keeps the two in
    // step.
    FTimer->SetSyncEvent(!FAsyncDrawing);
    FTimer->SetOnTimer([this](TComponent*) { TimerExpired(); });
    // About one frame of the screen: often enough for smooth scrolling, cheap while idle.
    FPollTimer = new QTimer(this);
    FPollTimer->setInterval(16);
    connect(FPollTimer, &QTimer::timeout, this, [this] { Poll(); });
    // Run once here so the layout accessors return rectangles before the first activation.
    RecalcDrawRect();
}

TSecretPanel::~TSecretPanel() {
    // Set first so the SetActive call below skips showing the hidden children. It still runs
    // StopPlay if the panel was active.
    FDestroying = true;
    SetActive(false);
    FLines.OnChange = nullptr;
    FGlyph.OnChange = nullptr;
    // Reset explicitly because FLock and the images are declared after FTimer and would otherwise
    // be destroyed before the timer's thread ends.
    FTimer.reset(); // joins the timer's thread
}

int TSecretPanel::FrameWidth() const {
    // Every bevel that is not bvNone adds a full bevel width, bvSpace included. For example,
    // border 2, bevel width 1 and both bevels set gives 4.
    return FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) +
           (FBevelInner != bvNone ? FBevelWidth : 0);
}

// Callers hold FLock, except the constructor, which runs before the timer is enabled. FPaintRect
// is the client area minus the frame, and FTxtRect also loses a 3-pixel margin and the glyph's
// side.
void TSecretPanel::RecalcDrawRect() {
    const int w = FrameWidth();
    const TRect client = Rect(0, 0, width(), height());
    FPaintRect = Rect(client.Left + w, client.Top + w, client.Right - w, client.Bottom - w);
    // Example: the default 185×41 panel with one lowered outer bevel of width 1 gives w = 1 and t
    // = (4, 4, 181, 37).
    TRect t = Rect(client.Left + w + 3, client.Top + w + 3, client.Right - w - 3, client.Bottom - w - 3);
    const int gw = FGlyph.Empty() ? 0 : FGlyph.Width(), gh = FGlyph.Empty() ? 0 : FGlyph.Height();
    TPoint g;
    switch (FGlyphLayout) {
    case glGlyphLeft:
    case glGlyphRight:
        // Centred vertically, but never above t.Top, so a glyph taller than the text area hangs
        // from the top.
        g.Y = std::max((t.Top + t.Bottom - gh) / 2, t.Top);
        if (FGlyphLayout == glGlyphLeft) {
            g.X = t.Left;
            if (gw > 0) {
                g.X += 3;
                // The text starts after the glyph, then another frame width, then 3 pixels of gap.
                t.Left = g.X + gw + w + 3;
            }
        } else {
            g.X = t.Right - gw;
            if (gw > 0) {
                // Clamped so a glyph wider than the text area still starts at t.Left.
                g.X = std::max(g.X - 3, t.Left);
                t.Right = g.X - w - 3;
            }
        }
        break;
    case glGlyphTop:
    case glGlyphBottom:
        g.X = std::max((t.Left + t.Right - gw) / 2, t.Left);
        if (FGlyphLayout == glGlyphTop) {
            g.Y = t.Top;
            if (gh > 0) {
                g.Y += 3;
                // Top and bottom layouts leave a 6-pixel gap between the glyph and the text
                // instead of 3.
                t.Top = gh + g.Y + w + 6;
            }
        } else {
            g.Y = t.Bottom - gh;
            if (gh > 0) {
                g.Y = std::max(g.Y - 3, t.Top);
                t.Bottom = g.Y - w - 6;
            }
        }
        break;
    }
    // Horizontal scrolling shows all lines at once, so the block from FFirstLine to the last
    // non-blank line is centred vertically.
    if (FDirection == sdHorizontal) {
        int last = -1;
        for (int i = FLines.Count() - 1; i >= 0; --i)
            if (!TrimmedLine(FLines[i]).isEmpty()) {
                last = i;
                break;
            }
        // Example: a 33-pixel-high area with two lines of height 15 gives b = 3, so the top moves
        // down 1 and the bottom up 1.
        const int b = t.Height() - (last - FFirstLine + 1) * FLineHeight;
        if (b > 0) {
            t.Top += b / 2;
            t.Bottom -= b / 2;
        }
    }
    // An inverted text rectangle collapses to zero size, which PaintText and paintEvent treat as
    // nothing to draw.
    if (t.Left >= t.Right || t.Top >= t.Bottom)
        t = Rect(0, 0, 0, 0);
    FTxtRect = t;
    FGlyphOrigin = g;
}

void TSecretPanel::PrepareImage() {
    // Holds the lock for the whole rebuild, so a step never sees the line vectors half filled.
    std::lock_guard<std::mutex> lock(FLock);
    if (!FMemoryImage)
        FMemoryImage = std::make_unique<QImage>();
    // Starts past the end, so a list of blank lines only yields no line images at all.
    FFirstLine = FLines.Count();
    for (int i = 0; i < FLines.Count(); ++i)
        if (!TrimmedLine(FLines[i]).isEmpty()) {
            FFirstLine = i;
            break;
        }
    const QFontMetrics fm(font());
    // Kept as a full integer: large fonts have lines higher than 255 pixels.
    FLineHeight = fm.height() + fm.leading() + (FTextStyle != bvNone ? 1 : 0);
    // Called after FLineHeight is set, because the horizontal centring uses it.
    RecalcDrawRect();
    // The lines are rendered here, on the user-interface thread, so that the timer's steps only
    // move pixels. Each image leaves one pixel on every side for the raised or lowered copy.
    FLineImages.clear();
    FLineWidths.clear();
    const QColor textColor = palette().color(QPalette::WindowText);
    const QColor highlight = ToQColor(ColorToRGB(clBtnHighlight));
    constexpr int flags =
        Qt::TextSingleLine | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
    int widest = 0;
    for (int i = FFirstLine; i < FLines.Count(); ++i) {
        // Each line is cut to its first 255 characters before it is measured and drawn.
        const QString text = QString::fromStdString(FLines[i]).left(255);
        const int width = fm.size(flags, text).width();
        widest = std::max(widest, width);
        FLineWidths.push_back(width);
        QImage line;
        // Blank or zero-width lines get a null image that PaintText skips. They still take a slot,
        // so indices stay aligned with FLineWidths and the row offsets.
        if (width > 0 && !text.trimmed().isEmpty()) {
            line = QImage(width + 2, FLineHeight + 2, QImage::Format_ARGB32_Premultiplied);
            line.fill(Qt::transparent);
            QPainter painter(&line);
            painter.setFont(font());
            const QRect r(1, 1, width, FLineHeight);
            if (FTextStyle == bvLowered || FTextStyle == bvRaised) {
                // Lowered puts the highlight copy one pixel down and right, raised puts it one
                // pixel up and left. The image's one-pixel margin keeps either copy inside.
                const int d = FTextStyle == bvLowered ? 1 : -1;
                painter.setPen(highlight);
                painter.drawText(r.translated(d, d), flags, text);
            }
            painter.setPen(textColor);
            painter.drawText(r, flags, text);
        }
        FLineImages.push_back(std::move(line));
    }
    // The range lets the text enter and leave completely. For example, vertically three lines of
    // 16 in a 33-high area give 33 + 48 = 81 steps.
    if (FDirection == sdHorizontal)
        FMaxScroll = widest + FTxtRect.Width();
    else
        FMaxScroll = FTxtRect.Height() + (FLines.Count() - FFirstLine) * FLineHeight;
    *FMemoryImage =
        QImage(std::max(1, FTxtRect.Width()), std::max(1, FTxtRect.Height()), QImage::Format_RGB32);
    // The image is at least 1×1, so it exists even when the text rectangle is empty.
    FMemoryImage->fill(ToQColor(FColor));
    // Read here so the timer's thread uses a plain flag instead of querying the widget.
    FStepRightToLeft = layoutDirection() == Qt::RightToLeft;
}

void TSecretPanel::Relayout() {
    if (FActive) {
        PrepareImage();
    } else {
        std::lock_guard<std::mutex> lock(FLock);
        // When inactive only the rectangles change, taken under the lock like every other write to
        // them.
        RecalcDrawRect();
    }
}

void TSecretPanel::SetActive(bool value) {
    if (value == FActive)
        return;
    if (value) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Reset before the timer starts, so the first step begins at scroll 0 with no leftover
            // stop, frame or end flags.
            FScrollCnt = 0;
            FStopPending = false;
            FFrameReady = false;
            FRunEnded = false;
            FActive = true;
        }
        // If preparing or starting fails, the panel goes back to inactive and the exception
        // propagates. The children have not been hidden yet at that point.
        try {
            PrepareImage();
            FTimer->SetEnabled(true);
            FPollTimer->start();
            StartPlay();
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(FLock);
                FActive = false;
            }
            FTimer->SetEnabled(false);
            FPollTimer->stop();
            throw;
        }
    } else {
        {
            // Waits here for a painting step in progress.
            std::lock_guard<std::mutex> lock(FLock);
            // The images are freed under the lock, so a step that gets the lock afterwards sees
            // FActive false and returns before touching them.
            FActive = false;
            FScrollCnt = 0;
            FMemoryImage.reset();
            FShownImage = QImage();
            FLineImages.clear();
            FLineWidths.clear();
        }
        FTimer->SetEnabled(false);
        FPollTimer->stop();
        // Runs on every deactivation, including the one the destructor makes and the one Poll
        // makes when a run ends.
        StopPlay();
    }
    if (!FDestroying) {
        if (value) {
            // Only children visible right now are recorded, so children that were already hidden
            // stay hidden after Stop. QPointer entries become null if a child is deleted
            // meanwhile.
            for (QObject* child : children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (w != nullptr && !w->isHidden()) {
                    FHiddenList.emplace_back(w);
                    w->hide();
                }
            }
        } else {
            for (const QPointer<QWidget>& w : FHiddenList)
                if (w) {
                    w->show();
                    w->update();
                }
            FHiddenList.clear();
        }
    }
    update();
}

void TSecretPanel::StartPlay() {
    if (OnStartPlay)
        OnStartPlay(this);
}

void TSecretPanel::StopPlay() {
    if (OnStopPlay)
        OnStopPlay(this);
}

void TSecretPanel::LinesChanged() {
    // An inactive panel prepares nothing; the next activation reads the lines afresh. An active
    // one restarts its run from scroll 0.
    if (!FActive)
        return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FScrollCnt = 0;
    }
    PrepareImage();
}

void TSecretPanel::SetAsyncDrawing(bool value) {
    // Not under FLock; the setting only reaches the timer through its sync flag.
    FAsyncDrawing = value;
    FTimer->SetSyncEvent(!value);
}

void TSecretPanel::SetAlignment(TAlignment value) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FAlignment = value;
    }
    update();
}

void TSecretPanel::SetCycled(bool value) {
    // Under the lock because TimerExpired reads FCycled on the timer's thread.
    std::lock_guard<std::mutex> lock(FLock);
    FCycled = value;
}

void TSecretPanel::SetGlyph(const TBitmap* value) {
    if (value != nullptr)
        FGlyph.Assign(*value);
    else
        FGlyph.SetSize(0, 0);
    Relayout();
    update();
}

void TSecretPanel::SetGlyphLayout(TGlyphLayout value) {
    if (value == FGlyphLayout)
        return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FGlyphLayout = value;
    }
    Relayout();
    update();
}

unsigned TSecretPanel::Interval() const {
    return FTimer->GetInterval();
}

void TSecretPanel::SetInterval(unsigned value) {
    FTimer->SetInterval(value);
}

void TSecretPanel::SetScrollDirection(TScrollDirection value) {
    if (value == FDirection)
        return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FDirection = value;
        // Scroll positions in one direction mean nothing in the other, so the run restarts.
        FScrollCnt = 0;
    }
    Relayout();
    update();
}

void TSecretPanel::SetTextStyle(TPanelBevel value) {
    if (value == FTextStyle)
        return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FTextStyle = value;
    }
    Relayout();
    update();
}

void TSecretPanel::SetBevelInner(TPanelBevel value) {
    FBevelInner = value;
    Relayout();
    update();
}

void TSecretPanel::SetBevelOuter(TPanelBevel value) {
    FBevelOuter = value;
    Relayout();
    update();
}

void TSecretPanel::SetBevelWidth(int value) {
    // Values below 1 are raised to 1.
    FBevelWidth = std::max(1, value);
    Relayout();
    update();
}

void TSecretPanel::SetBorderWidth(int value) {
    // Negative widths become 0.
    FBorderWidth = std::max(0, value);
    Relayout();
    update();
}

void TSecretPanel::SetColor(TColor value) {
    FColor = value;
    // While active this rebuilds the off-screen image filled with the new colour.
    Relayout();
    update();
}

int TSecretPanel::ScrollCount() const {
    // Each accessor takes FLock, so it returns a value consistent with the last step.
    std::lock_guard<std::mutex> lock(FLock);
    return FScrollCnt;
}

int TSecretPanel::MaxScroll() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FMaxScroll;
}

int TSecretPanel::LineHeight() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FLineHeight;
}

int TSecretPanel::FirstLine() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FFirstLine;
}

TRect TSecretPanel::TextRect() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FTxtRect;
}

TPoint TSecretPanel::GlyphOrigin() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FGlyphOrigin;
}

QImage TSecretPanel::TextImage() const {
    std::lock_guard<std::mutex> lock(FLock);
    // A deep copy, so the caller's image shares no data with the one the timer's thread replaces.
    return FShownImage.copy();
}

void TSecretPanel::PaintClient(TCanvas& canvas, const TRect& rect) {
    if (OnPaintClient)
        OnPaintClient(this, canvas, rect);
    else
        canvas.FillRect(rect);
}

void TSecretPanel::TimerExpired() {
    std::lock_guard<std::mutex> lock(FLock);
    // FStopPending keeps later steps idle after a run ends, until the next activation clears it.
    if (!FActive || FStopPending)
        return;
    // Advances one pixel per step up to FMaxScroll. It wraps to 0 when cycled, and otherwise flags
    // the end once without painting.
    if (FScrollCnt < FMaxScroll) {
        ++FScrollCnt;
    } else if (FCycled) {
        FScrollCnt = 0;
    } else {
        // The run is over: the user-interface thread stops the panel when it polls next.
        FStopPending = true;
        FRunEnded = true;
        return;
    }
    if (FMemoryImage)
        PaintText();
}

// Paints the background and the lines at the current scroll position into the off-screen image
// and hands a copy to the widget. Runs with the image lock held, on the timer's thread unless
// AsyncDrawing is off.
void TSecretPanel::PaintText() {
    // No frame is built without line images, a text area and a shown window. FHasWindow is atomic
    // because show and hide events set it on the user-interface thread.
    if (FLineImages.empty() || FTxtRect.IsEmpty() || !FHasWindow)
        return;
    QImage& image = *FMemoryImage;
    const int W = image.width(), H = image.height();
    {
        // The canvas is scoped so it finishes before QPainter opens the same image. The window
        // origin maps FTxtRect's panel coordinates onto the image's (0, 0).
        TCanvas canvas(&image, 96, 96);
        canvas.Brush.SetColor(ColorToRGB(FColor));
        canvas.SetWindowOrgEx(FTxtRect.Left, FTxtRect.Top);
        PaintClient(canvas, FTxtRect);
    }
    QRect r;
    if (FDirection == sdVertical) {
        // The first row starts at the image bottom and rises one pixel per step: at FScrollCnt 0
        // it lies just below view, and at FScrollCnt H it reaches the top.
        r = QRect(0, H - FScrollCnt, W, FLineHeight);
    } else if (!FStepRightToLeft) {
        // The row starts at the right edge and is as wide as the widest line. For example, W 177
        // and widest 100 give FMaxScroll 277, so the row moves from x 177 to x -100, fully out on
        // the left.
        const int left = W - FScrollCnt;
        r = QRect(left, 0, std::max(0, FMaxScroll - W), FLineHeight);
    } else {
        // The mirror of the case above: the row's right edge is FScrollCnt, so the text enters
        // from the left. With the same numbers, left = FScrollCnt - 100.
        const int right = FScrollCnt, left = right + W - FMaxScroll;
        r = QRect(left, 0, std::max(0, right - left), FLineHeight);
    }
    QPainter painter(&image);
    // Each line moves the row down by FLineHeight, and the loop stops at the first row below the
    // image.
    for (size_t i = 0; i < FLineImages.size() && r.top() < H; ++i, r.translate(0, FLineHeight)) {
        const QImage& line = FLineImages[i];
        // Skips null images from blank lines and rows still entirely above the image.
        if (line.isNull() || r.top() + r.height() <= 0)
            continue;
        const int w = FLineWidths[i];
        const int x = FAlignment == taLeftJustify    ? r.left()
                      : FAlignment == taRightJustify ? r.left() + r.width() - w
                                                     : r.left() + (r.width() - w) / 2;
        // Moved back by one pixel for the margin each line image carries.
        painter.drawImage(x - 1, r.top() - 1, line);
    }
    // The blank line after the text only moves the rectangle on: nothing to draw.
    painter.end();
    // The widget paints this copy, and FFrameReady tells Poll to schedule that repaint.
    FShownImage = image.copy();
    FFrameReady = true;
}

void TSecretPanel::Poll() {
    // exchange clears each flag as it reads it, so a run end causes one Stop and a frame one
    // update. A run end skips the repaint because SetActive repaints anyway.
    if (FRunEnded.exchange(false)) {
        Stop();
        return;
    }
    if (FFrameReady.exchange(false))
        update();
}

void TSecretPanel::PaintGlyph(TCanvas& canvas) {
    if (FGlyph.Empty())
        return;
    // Recomputes the layout before drawing, so callers must hold FLock.
    RecalcDrawRect();
    DrawBitmapTransparent(canvas, FGlyphOrigin.X, FGlyphOrigin.Y, FGlyph, FGlyph.TransparentColor());
}

// Paints the frame from the outside in, each pass shrinking r: outer bevel, border in FColor,
// inner bevel, then the client background clipped to what remains.
void TSecretPanel::paintEvent(QPaintEvent*) {
    TRect r = Rect(0, 0, width(), height());
    {
        TCanvas canvas(this);
        auto bevel = [&](TPanelBevel kind) {
            if (kind == bvNone)
                return;
            // A lowered bevel is shadowed top-left and highlighted bottom-right, a raised one the
            // opposite way. Each pass draws one ring one pixel wide.
            const TColor topLeft = kind == bvLowered ? clBtnShadow : clBtnHighlight;
            const TColor bottomRight = kind == bvLowered ? clBtnHighlight : clBtnShadow;
            for (int i = 0; i < FBevelWidth; ++i) {
                canvas.Brush.SetColor(topLeft);
                canvas.FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1));
                canvas.FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom));
                canvas.Brush.SetColor(bottomRight);
                canvas.FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
                canvas.FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
                r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
            }
        };
        bevel(FBevelOuter);
        canvas.Brush.SetColor(FColor);
        for (int i = 0; i < FBorderWidth; ++i) {
            canvas.FrameRect(r);
            r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        }
        bevel(FBevelInner);
        canvas.IntersectClipRect(r.Left, r.Top, r.Right, r.Bottom);
        canvas.Brush.SetColor(FColor);
        PaintClient(canvas, r);
        if (FActive) {
            std::lock_guard<std::mutex> lock(FLock);
            PaintGlyph(canvas);
        }
    }
    if (!FActive)
        return;
    // Opened only after the TCanvas scope has ended on the same widget.
    QPainter painter(this);
    // Held while drawing so the timer's thread cannot replace FShownImage partway through.
    std::lock_guard<std::mutex> lock(FLock);
    if (!FShownImage.isNull() && !FTxtRect.IsEmpty())
        painter.drawImage(FTxtRect.Left, FTxtRect.Top, FShownImage);
}

void TSecretPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
    update();
}

void TSecretPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Font and palette changes alter the line height and the colours already drawn into the line
    // images, so an active panel rebuilds them.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) && FActive)
        PrepareImage();
}

void TSecretPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // PaintText builds frames only while this is true.
    FHasWindow = true;
}

void TSecretPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FHasWindow = false;
}

void TSecretPanel::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // A removed child leaves FHiddenList, so Stop does not show a widget that has moved to another
    // parent.
    if (event->type() == QEvent::ChildRemoved)
        std::erase_if(FHiddenList, [&](const QPointer<QWidget>& w) { return w == event->child(); });
}

} // namespace kx
