// A panel that, while active, hides its child controls and scrolls lines of text through its
// client area, upwards or sideways, optionally with a glyph beside the text, a raised or lowered
// text effect and endless cycling; when it stops, the children come back.
//
// The scroll steps run on a threaded timer. With AsyncDrawing (the default) each step paints into
// an off-screen image on the timer's thread, under the panel's image lock; deactivation takes the
// same lock, so it waits for a step in progress. The timer's thread never calls into Qt's event
// system or its font machinery: the lines are rendered into images on the user-interface thread
// when the run is prepared, so a step only paints the background and blits those images, and the
// user-interface thread polls two flags (a new frame, the run's end) to repaint or to stop.
#pragma once

#include "components/controls/VclUtils.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kx {

class TCanvas;
class TKxTimer;

enum TScrollDirection { sdVertical, sdHorizontal };
enum TGlyphLayout { glGlyphLeft, glGlyphRight, glGlyphTop, glGlyphBottom };
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

// Paints the background of a rectangle of the panel; may run on the timer's thread.
using TPanelDrawEvent = std::function<void(QObject* sender, TCanvas& canvas, const TRect& rect)>;

class TSecretPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSecretPanel(QWidget* parent = nullptr);
    ~TSecretPanel() override;

    bool Active() const { return FActive; }
    void SetActive(bool value);
    void Play() { SetActive(true); }
    void Stop() { SetActive(false); }

    bool AsyncDrawing() const { return FAsyncDrawing; }
    void SetAsyncDrawing(bool value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool Cycled() const { return FCycled; }
    void SetCycled(bool value);
    const TBitmap& Glyph() const { return FGlyph; }
    void SetGlyph(const TBitmap* value);
    TGlyphLayout GlyphLayout() const { return FGlyphLayout; }
    void SetGlyphLayout(TGlyphLayout value);
    unsigned Interval() const;
    void SetInterval(unsigned value);
    TStrings& Lines() { return FLines; }
    void SetLines(const TStrings& value) { FLines.Assign(value); }
    TScrollDirection ScrollDirection() const { return FDirection; }
    void SetScrollDirection(TScrollDirection value);
    TPanelBevel TextStyle() const { return FTextStyle; }
    void SetTextStyle(TPanelBevel value);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    // The panel's font; call FontChanged after changing it while active.
    QFont TextFont() const { return font(); }

    TPanelDrawEvent OnPaintClient;
    std::function<void(QObject*)> OnStartPlay;
    std::function<void(QObject*)> OnStopPlay;

    // The state of the scrolling, for callers that show progress.
    int ScrollCount() const;
    int MaxScroll() const;
    int LineHeight() const;
    int FirstLine() const;
    TRect TextRect() const;
    TPoint GlyphOrigin() const;
    // A copy of the off-screen image as last painted (null while inactive).
    QImage TextImage() const;

    // One scroll step, as the timer runs it.
    virtual void TimerExpired();

protected:
    virtual void PaintClient(TCanvas& canvas, const TRect& rect);
    virtual void StartPlay();
    virtual void StopPlay();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void RecalcDrawRect();
    void PrepareImage();
    // The layout again: the whole preparation while active.
    void Relayout();
    void LinesChanged();
    void PaintText();
    void PaintGlyph(TCanvas& canvas);
    // Runs on the user-interface thread while active: repaints a new frame, ends a finished run.
    void Poll();
    int FrameWidth() const;

    bool FActive = false;
    bool FAsyncDrawing = true;
    TAlignment FAlignment = taCenter;
    bool FCycled = false;
    TBitmap FGlyph;
    TGlyphLayout FGlyphLayout = glGlyphLeft;
    TStringList FLines;
    TScrollDirection FDirection = sdVertical;
    TPanelBevel FTextStyle = bvNone;
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvLowered;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TColor FColor = clBtnFace;
    bool FDestroying = false;
    std::vector<QPointer<QWidget>> FHiddenList;
    std::unique_ptr<TKxTimer> FTimer;

    QTimer* FPollTimer = nullptr;

    // Guarded by FLock: everything a step reads or writes.
    mutable std::mutex FLock;
    int FScrollCnt = 0;
    int FMaxScroll = 0;
    int FLineHeight = 1;
    int FFirstLine = 0;
    TRect FTxtRect;
    TRect FPaintRect;
    TPoint FGlyphOrigin;
    std::unique_ptr<QImage> FMemoryImage;
    QImage FShownImage;
    // The lines from the first non-blank one, each rendered with its text effect and a margin
    // of one pixel, and the width of its text.
    std::vector<QImage> FLineImages;
    std::vector<int> FLineWidths;
    bool FStepRightToLeft = false;
    bool FStopPending = false;
    std::atomic<bool> FHasWindow{false};
    std::atomic<bool> FFrameReady{false};
    std::atomic<bool> FRunEnded{false};
};

} // namespace kx
