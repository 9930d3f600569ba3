/*
 * Renders GIF frames onto canvases and plays multi-frame images as animations, either on the
 * caller's stack or on a painter thread per animation. A frame composer keeps a full-size buffer:
 * it undoes the previous frame's disposal, draws the next frame into it, and the painter copies
 * that buffer to its target rectangle. Painter threads never touch the canvas or the image
 * directly. Painting and event handlers are handed to the user-interface thread through one
 * process-wide queue, drained by ProcessGIFPainterCalls. The image owns its painters in a list
 * guarded by FPainterLock, and a painter whose thread ends removes and frees itself from that list
 * on the user-interface thread.
 */
#include "imaging/codecs/GifPainter.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>

namespace kx {

namespace {

// Calls that painter threads hand to the user-interface thread.
class TSyncQueue {
public:
    // One queued hand-over; Done and Cancelled are read and written only under the queue's lock,
    // and Owner lets Cancel find a painter's calls.
    struct TCall {
        const TGIFPainter* Owner;
        std::function<void()> Method;
        bool Done = false;
        bool Cancelled = false;
    };

    // Queues a call; with wait, blocks until it ran (true) or was cancelled (false).
    bool Call(const TGIFPainter* owner, std::function<void()> method, bool wait) {
        // The call is shared so that the waiter can still read its flags after Drain or Cancel has
        // taken it off the queue.
        auto call = std::make_shared<TCall>(TCall{owner, std::move(method)});
        {
            std::lock_guard lock(FLock);
            FCalls.push_back(call);
        }
        WakeEventLoop();
        if (!wait)
            return true;
        // A painter that is stopped stops waiting too: the call may be the very one whose code is
        // stopping it.
        std::unique_lock lock(FLock);
        // The predicate is checked under FLock, so a Done set by Drain or a Cancelled set by
        // Cancel is never missed between the check and the wait.
        FDone.wait(lock, [&] { return call->Done || call->Cancelled || owner->Terminated(); });
        return call->Done;
    }

    // Runs queued calls in order, one at a time, releasing the lock while each runs, so a call may
    // queue further calls or cancel a painter without deadlock; it returns once the queue is seen
    // empty.
    void Drain() {
        for (;;) {
            std::shared_ptr<TCall> call;
            {
                std::lock_guard lock(FLock);
                if (FCalls.empty())
                    return;
                call = FCalls.front();
                FCalls.pop_front();
            }
            try {
                call->Method();
            } catch (...) {
                // Painting failures are kept by the painter itself; nothing reaches the event loop.
            }
            {
                std::lock_guard lock(FLock);
                call->Done = true;
            }
            // Waiters for every call share one condition variable, so all are woken and each
            // rechecks its own call.
            FDone.notify_all();
        }
    }

    // Drops the calls of a painter; their waiters return.
    void Cancel(const TGIFPainter* owner) {
        {
            // Cancelled calls are removed before they run, and a waiter for one returns false from
            // Call.
            std::lock_guard lock(FLock);
            for (auto it = FCalls.begin(); it != FCalls.end();) {
                if ((*it)->Owner == owner) {
                    (*it)->Cancelled = true;
                    it = FCalls.erase(it);
                } else {
                    ++it;
                }
            }
        }
        FDone.notify_all();
    }

private:
    // Posts a queued invocation to the application object so that Drain runs later on its thread;
    // with no application object nothing is posted, and the calls wait until ProcessMessages or
    // ProcessGIFPainterCalls drains them.
    static void WakeEventLoop() {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [] { ProcessGIFPainterCalls(); }, Qt::QueuedConnection);
    }

    std::mutex FLock;
    std::condition_variable FDone;
    std::deque<std::shared_ptr<TCall>> FCalls;
};

TSyncQueue& SyncQueue() {
    // A function-local static, so the queue is built on first use and shared by every painter.
    static TSyncQueue queue;
    return queue;
}

// Used by painters whose GIFPainterClock was null when they were built.
TGIFClock& RealClock() {
    static TGIFClock clock;
    return clock;
}

bool OnMainThread() {
    QCoreApplication* application = QCoreApplication::instance();
    // With no application object the calling thread counts as the user-interface thread.
    return application == nullptr || QThread::currentThread() == application->thread();
}

// Lets the caller's messages and the painters' calls run while a loop waits.
void ProcessMessages() {
    // Queued painter calls run first, then Qt events, but events only on the user-interface
    // thread.
    ProcessGIFPainterCalls();
    if (QCoreApplication::instance() != nullptr && OnMainThread())
        QCoreApplication::processEvents();
}

QRect ToQRect(const TRect& r) {
    // TRect holds exclusive right and bottom edges, so the width is Right minus Left.
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

TRect Intersect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not overlap give the default empty TRect instead of an inverted one.
    return r.IsEmpty() ? TRect{} : r;
}

QRgb ColorToQRgb(TColor color) {
    const QColor c = ToQColor(color);
    // The alpha byte is forced to opaque whatever the converted colour carries.
    return c.rgb() | 0xFF000000u;
}

} // namespace

std::uint32_t TGIFClock::Now() {
    // Milliseconds from a steady clock, truncated to 32 bits; callers subtract two readings as
    // unsigned values, so a wrap of the counter still gives the right elapsed time.
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

void TGIFClock::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ProcessGIFPainterCalls() {
    SyncQueue().Drain();
}

// ---- drawing a frame ----

TRect TGIFSubImage::ScaleRect(const TRect& rect) const {
    // Maps the frame's place on the logical screen into rect: with a screen 100 wide, rect 200
    // wide and a frame at Left 10 with Width 20, the result runs from rect.Left+20 to
    // rect.Left+60. An unknown screen size places the frame unscaled at its offset.
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    const int sw = FImage != nullptr ? FImage->Width() : Width();
    const int sh = FImage != nullptr ? FImage->Height() : Height();
    if (sw <= 0 || sh <= 0)
        return Bounds(rect.Left + Left(), rect.Top + Top(), Width(), Height());
    return {rect.Left + MulDiv(Left(), w, sw), rect.Top + MulDiv(Top(), h, sh),
            rect.Left + MulDiv(Left() + Width(), w, sw), rect.Top + MulDiv(Top() + Height(), h, sh)};
}

// Pixels whose mask bit is set become fully transparent (0); the loops stop at the smaller of the
// image and mask sizes, so a mask of another size never reads past either.
QImage TGIFSubImage::ToImage(bool doTransparent) {
    TBitmap* bitmap = GetBitmap();
    if (bitmap == nullptr)
        return {};
    QImage image = bitmap->ToImage().convertToFormat(QImage::Format_ARGB32);
    if (doTransparent && FTransparent && HasMask()) {
        const TGIFMask& mask = *FMask;
        for (int y = 0; y < image.height() && y < mask.Height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width() && x < mask.Width; ++x)
                if (mask.Get(x, y))
                    row[x] = 0;
        }
    }
    return image;
}

// A frame wholly on the screen, or a screen of unknown size, goes through StretchDraw; otherwise
// only the on-screen part is copied. For example, a frame at Left -5 with Width 20 on a screen 100
// wide draws source columns 5 to 19 into the destination scaled from screen columns 0 to 15.
void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) {
    if (doTile) {
        StretchDraw(canvas, rect, doTransparent, true);
        return;
    }
    // Only the part of the frame on the logical screen is drawn.
    const int sw = FImage != nullptr ? FImage->Width() : Width();
    const int sh = FImage != nullptr ? FImage->Height() : Height();
    const TRect bounds = BoundsRect();
    const TRect visible = Intersect(bounds, {0, 0, sw, sh});
    if (visible == bounds || sw <= 0 || sh <= 0) {
        StretchDraw(canvas, ScaleRect(rect), doTransparent, false);
        return;
    }
    // A frame entirely off the logical screen draws nothing.
    if (visible.IsEmpty())
        return;
    const QImage image = ToImage(doTransparent);
    if (image.isNull())
        return;
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    const TRect dest{rect.Left + MulDiv(visible.Left, w, sw), rect.Top + MulDiv(visible.Top, h, sh),
                     rect.Left + MulDiv(visible.Right, w, sw), rect.Top + MulDiv(visible.Bottom, h, sh)};
    const QRect source(visible.Left - Left(), visible.Top - Top(), visible.Width(), visible.Height());
    canvas.DrawImage(dest, image, source, SRCCOPY);
}

// Without tiling the whole frame is stretched into rect; with tiling the frame is copied unscaled
// at its offset, repeated every logical-screen width and height until rect's right and bottom
// edges, and at least one pixel apart.
void TGIFSubImage::StretchDraw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) {
    const QImage image = ToImage(doTransparent);
    if (image.isNull())
        return;
    if (!doTile) {
        canvas.DrawImage(rect, image, image.rect(), SRCCOPY);
        return;
    }
    const int sw = std::max(FImage != nullptr ? FImage->Width() : Width(), 1);
    const int sh = std::max(FImage != nullptr ? FImage->Height() : Height(), 1);
    for (int x = rect.Left + Left(); x < rect.Right; x += sw)
        for (int y = rect.Top + Top(); y < rect.Bottom; y += sh)
            canvas.DrawImage(Bounds(x, y, Width(), Height()), image, image.rect(), SRCCOPY);
}

// ---- composition ----

TGIFFrameComposer::TGIFFrameComposer(TGIFImage& image, const QImage& under, QRgb background,
                                     TGIFDrawOptions options)
    : FImage(image), FUnder(under.convertToFormat(QImage::Format_ARGB32)), FBackground(background),
      FOptions(options) {
    // The buffer starts as a copy of what lies under the animation, with no frame painted yet.
    Reset();
}

// Called before the first frame and, with goClearOnLoop, at every return to frame 0; FLast of -1
// makes the next Paint skip disposal.
void TGIFFrameComposer::Reset() {
    FBuffer = FUnder.copy();
    FLast = -1;
    FLastAreas.clear();
}

// Gives the buffer rectangles a frame covers: one rectangle scaled from logical-screen to buffer
// pixels, or nothing when the frame is off the screen or the screen has no size, or with goTile
// one unscaled rectangle per repeat.
std::vector<QRect> TGIFFrameComposer::Areas(TGIFSubImage& frame) const {
    std::vector<QRect> areas;
    const int sw = FImage.Width(), sh = FImage.Height();
    const TRect target{0, 0, FBuffer.width(), FBuffer.height()};
    if (!(FOptions & goTile)) {
        if (sw <= 0 || sh <= 0)
            return areas;
        const TRect visible = Intersect(frame.BoundsRect(), {0, 0, sw, sh});
        if (visible.IsEmpty())
            return areas;
        areas.push_back(
            ToQRect({MulDiv(visible.Left, target.Right, sw), MulDiv(visible.Top, target.Bottom, sh),
                     MulDiv(visible.Right, target.Right, sw), MulDiv(visible.Bottom, target.Bottom, sh)}));
        return areas;
    }
    const int stepX = std::max(sw, 1), stepY = std::max(sh, 1);
    for (int x = frame.Left(); x < target.Right; x += stepX)
        for (int y = frame.Top(); y < target.Bottom; y += stepY)
            areas.push_back(QRect(x, y, frame.Width(), frame.Height()));
    return areas;
}

void TGIFFrameComposer::ClearAreas(const std::vector<QRect>& areas) {
    QPainter painter(&FBuffer);
    // Source mode replaces pixels, alpha included, instead of blending over the frame being
    // removed.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : areas) {
        // With goTransparent the cleared area shows what lay under the animation again; without
        // it, the background colour.
        if (FOptions & goTransparent)
            painter.drawImage(area.topLeft(), FUnder, area);
        else
            painter.fillRect(area, QColor::fromRgba(FBackground));
    }
}

// Composes one frame onto the buffer. The previous frame's disposal is applied first, since
// disposal describes what happens after a frame is shown; an out-of-range index changes nothing.
void TGIFFrameComposer::Paint(int index) {
    if (index < 0 || index >= FImage.Images().Count())
        return;
    if (FLast >= 0) {
        if (FLastDisposal == dmBackground)
            ClearAreas(FLastAreas);
        else if (FLastDisposal == dmPrevious && !FSaved.isNull())
            FBuffer = FSaved;
    }
    TGIFSubImage& frame = *FImage.Images()[index];
    TDisposalMethod disposal = dmNone;
    if (const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension())
        disposal = gce->Disposal();
    // Values 4 to 7 have no meaning; the first frame has no earlier picture to go back to and
    // stays, as other viewers show it.
    if (disposal > dmPrevious || (disposal == dmPrevious && FLast < 0))
        disposal = dmNone;
    // The buffer is saved before this frame is drawn, so the next Paint can restore the picture as
    // it was without it.
    if (disposal == dmPrevious)
        FSaved = FBuffer.copy();
    const std::vector<QRect> areas = Areas(frame);
    if (!frame.Empty() && !areas.empty()) {
        const QImage image = frame.ToImage((FOptions & goTransparent) != 0);
        if (!image.isNull()) {
            const int sw = FImage.Width(), sh = FImage.Height();
            // The source rectangle is the visible part in the frame's own coordinates, matching
            // the single area Areas gave; tiling uses the whole frame.
            const TRect visible =
                (FOptions & goTile) ? frame.BoundsRect() : Intersect(frame.BoundsRect(), {0, 0, sw, sh});
            const QRect source(visible.Left - frame.Left(), visible.Top - frame.Top(), visible.Width(),
                               visible.Height());
            QPainter painter(&FBuffer);
            // Smoothing is turned off so that scaled frames keep hard pixel edges.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            for (const QRect& area : areas)
                painter.drawImage(area, image, source);
        }
    }
    // The disposal and areas are kept even for an empty frame, so the next Paint still disposes of
    // it.
    FLast = index;
    FLastDisposal = disposal;
    FLastAreas = areas;
}

// Returns one full composed picture per non-empty frame, drawn over a transparent background; the
// list is shorter than the frame list by the number of empty frames, and an image without size
// gives none.
std::vector<QImage> CoalesceGIFFrames(TGIFImage& image) {
    std::vector<QImage> frames;
    if (image.Width() <= 0 || image.Height() <= 0)
        return frames;
    QImage under(image.Width(), image.Height(), QImage::Format_ARGB32);
    under.fill(0);
    TGIFFrameComposer composer(image, under, 0, goTransparent);
    for (int i = 0; i < image.Images().Count(); ++i) {
        if (image.Images()[i]->Empty())
            continue;
        composer.Paint(i);
        frames.push_back(composer.Buffer().copy());
    }
    return frames;
}

// ---- the painter ----

TGIFPainter::TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options,
                         TGIFPainter** painterRef)
    : FImage(&image), FCanvas(&canvas), FRect(rect), FOptions(options), FPainterRef(painterRef),
      FClock(GIFPainterClock) {
    // The caller's slot points at this painter from now on; the destructor and DoOnTerminate clear
    // it only while it still does.
    if (FPainterRef != nullptr)
        *FPainterRef = this;
    FSpeed = image.AnimationSpeed();
    FOnPaintBegin = image.OnPaintBegin;
    FOnFramePaint = image.OnFramePaint;
    FOnFramePainted = image.OnFramePainted;
    FOnAnimationLoop = image.OnAnimationLoop;
    FOnPaintEnd = image.OnPaintEnd;
    // FHasEvent tells SetAnimationSpeed whether a thread waits on FSignal that can be woken, or
    // whether the timing must restart.
    FHasEvent = (options & goAsync) && (options & goAnimate) && image.Images().Count() > 1 && FSpeed >= 0;
    FDevice = canvas.Device();

    // What the painter thread needs of the frames, taken now: it never reads the image itself.
    for (int i = 0; i < image.Images().Count(); ++i) {
        TGIFSubImage& frame = *image.Images()[i];
        TFrameInfo info;
        info.Empty = frame.Empty();
        for (int e = 0; e < frame.Extensions().Count(); ++e) {
            TGIFExtension* extension = frame.Extensions()[e];
            // The first loop extension of a frame is kept; a later one is ignored.
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
                if (!info.HasLoop) {
                    info.HasLoop = true;
                    info.Loops = loop->Loops();
                }
            } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
                // Disposal comes from the last control extension found and Delay from the first,
                // unless the frame names its own control extension, whose delay then wins.
                info.Disposal = gce->Disposal();
                if (!info.HasControl) {
                    info.HasControl = true;
                    info.Delay = gce->Delay();
                }
            }
        }
        if (frame.GraphicControlExtension() != nullptr)
            info.Delay = frame.GraphicControlExtension()->Delay();
        FFrames.push_back(info);
    }

    // Background: the image's drawing colour, else the window colour without a global map, else
    // the image's background colour.
    TColor background = image.DrawBackgroundColor();
    if (background == clNone) {
        if (image.ColorMap().Count() == 0)
            background = clWindow;
        else
            background = image.BackgroundColor();
    }
    // What lies under the animation: the target's pixels where it has any.
    QImage under(std::max(rect.Width(), 1), std::max(rect.Height(), 1), QImage::Format_ARGB32);
    under.fill(0);
    // Only raster targets have pixels that can be copied; other devices leave the transparent fill
    // under the animation.
    if (canvas.IsRasterDevice()) {
        TBitmap copy;
        copy.SetPixelFormat(pf32bit);
        copy.SetSize(under.width(), under.height());
        copy.Canvas().CopyRect(Bounds(0, 0, under.width(), under.height()), canvas, rect);
        under = copy.ToImage().convertToFormat(QImage::Format_ARGB32);
    }
    FComposer = std::make_unique<TGIFFrameComposer>(image, under, ColorToQRgb(background), options);
}

// The thread is stopped and joined before the queue is cleared, so no call for this painter can be
// queued after the Cancel.
TGIFPainter::~TGIFPainter() {
    Stop();
    Join();
    SyncQueue().Cancel(this);
    if (FPainterRef != nullptr && *FPainterRef == this)
        *FPainterRef = nullptr;
}

TGIFClock& TGIFPainter::Clock() const {
    // FClock was taken from GIFPainterClock when the painter was built; null means the steady
    // clock.
    return FClock ? *FClock : RealClock();
}

// Synchronous painters run from InternalPaint and do nothing here; an asynchronous painter starts
// its thread on the first call and is only resumed on later ones.
void TGIFPainter::Start() {
    if (!IsAsync())
        return;
    if (!FThread.joinable()) {
        FThread = std::thread([this] { Run(); });
        return;
    }
    Resume();
}

void TGIFPainter::Stop() {
    // FTerminated is set first so that any Call waiting in the queue for this painter stops
    // waiting.
    FTerminated = true;
    SyncQueue().Cancel(this);
    {
        std::lock_guard lock(FLock);
        // FEvent ends a timed wait and clearing FSuspended ends a pause, so the thread reaches its
        // next check of FTerminated.
        FEvent = true;
        FSuspended = false;
    }
    FSignal.notify_all();
    SyncQueue().Cancel(this);
}

void TGIFPainter::Restart() {
    // Execute's loops break on FRestart and its outer loop starts the animation again from frame
    // 0.
    FRestart = true;
    Resume();
}

void TGIFPainter::Suspend() {
    std::lock_guard lock(FLock);
    FSuspended = true;
}

void TGIFPainter::Resume() {
    {
        std::lock_guard lock(FLock);
        FSuspended = false;
    }
    FSignal.notify_all();
}

void TGIFPainter::SetAnimationSpeed(int speed) {
    // The speed is a percentage from 0 to 1000; 0 makes an asynchronous painter wait until woken
    // and a synchronous one wait the maximum delay.
    speed = std::clamp(speed, 0, 1000);
    if (speed == FSpeed)
        return;
    FSpeed = speed;
    // A waiting thread is woken so that it recomputes its wait at the new speed.
    if (FHasEvent) {
        {
            std::lock_guard lock(FLock);
            FEvent = true;
        }
        FSignal.notify_all();
    } else {
        FRestart = true;
    }
}

void TGIFPainter::SetActiveImage(int index) {
    // Out-of-range indexes are ignored.
    if (index >= 0 && index < int(FFrames.size()))
        FActiveImage = index;
}

std::string TGIFPainter::ExceptionMessage() const {
    std::lock_guard lock(FLock);
    return FException;
}

void TGIFPainter::Join() {
    // Joining from the painter's own thread is skipped, since std::thread::join cannot wait for
    // the calling thread.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TGIFPainter::Run() {
    // FFinished is set only after Execute returns, whether it ended normally or through an
    // exception it caught.
    Execute();
    FFinished = true;
    // Unlink from the image on its thread, which joins this thread there.
    SyncQueue().Call(
        this, [this] { DoOnTerminate(); }, false);
}

bool TGIFPainter::DoSynchronize(const std::function<void()>& method) {
    // Once stopped, nothing more is handed over, and false tells the caller so.
    if (FTerminated)
        return false;
    if (!IsAsync()) {
        method();
        return true;
    }
    return SyncQueue().Call(
        this,
        [this, method] {
            // FTerminated is checked again because Stop may come between queueing and running.
            if (!FTerminated)
                method();
        },
        true);
}

void TGIFPainter::Notify(const TGIFPainterNotifyEvent& handler) {
    // The handler is copied into the call: it may free this painter while it runs.
    if (handler)
        DoSynchronize([this, handler] { handler(*this); });
}

// Waits up to ms milliseconds, or with a negative ms until FEvent or Stop; returns whether an
// event or stop was seen. A simulated clock sleeps the whole time instead and only then looks at
// the flags.
bool TGIFPainter::WaitEvent(std::int64_t ms) {
    std::unique_lock lock(FLock);
    auto signalled = [&] { return FEvent || FTerminated; };
    bool set;
    if (Clock().Simulated() && ms >= 0) {
        lock.unlock();
        Clock().Sleep(std::uint32_t(ms));
        lock.lock();
        set = signalled();
    } else if (ms < 0) {
        FSignal.wait(lock, signalled);
        set = true;
    } else {
        set = FSignal.wait_for(lock, std::chrono::milliseconds(ms), signalled);
    }
    // The event is consumed here, so one SetAnimationSpeed or Stop wakes one wait.
    FEvent = false;
    // A paused painter waits here until it is resumed or stopped.
    FSignal.wait(lock, [&] { return !FSuspended || FTerminated; });
    return set;
}

void TGIFPainter::SleepSynchronous(std::int64_t ms) {
    // At least one slice is run, so even a zero wait lets messages through.
    ms = std::max<std::int64_t>(ms, 1);
    while (ms > 0 && !FTerminated && !FRestart) {
        const std::uint32_t before = Clock().Now();
        // Slices are at most 100 milliseconds: a wait of 250 sleeps about 100, 100 and 50,
        // handling messages after each, so the caller stays responsive and Stop or Restart is seen
        // within one slice.
        Clock().Sleep(std::uint32_t(std::min<std::int64_t>(ms, 100)));
        ms -= std::int64_t(std::uint32_t(Clock().Now() - before));
        ProcessMessages();
    }
}

void TGIFPainter::DoPaintFrame(int index) {
    if (FImage == nullptr || FTerminated)
        return;
    // With goValidateCanvas, a canvas whose device changed since construction stops the painter
    // instead of drawing onto another device.
    if ((FOptions & goValidateCanvas) && FCanvas->Device() != FDevice) {
        Stop();
        return;
    }
    FActiveImage = index;
    if ((FOptions & goClearOnLoop) && index == 0)
        FComposer->Reset();
    FComposer->Paint(index);
    const QImage& buffer = FComposer->Buffer();
    FCanvas->DrawImage(FRect, buffer, buffer.rect(), SRCCOPY);
    FStarted = true;
    // When the target is the image's own cached bitmap, the image is told so that whatever shows
    // that bitmap repaints.
    if (FImage->FBitmap && FCanvas == &FImage->FBitmap->Canvas())
        FImage->NotifyChanged();
}

// Runs on the user-interface thread once Execute ends. Under the image's lock it clears the
// caller's slot, takes this painter out of the image's list and clears the image's current
// painter.
void TGIFPainter::DoOnTerminate() {
    TGIFImage* image = FImage;
    if (image == nullptr)
        return;
    std::unique_ptr<TGIFPainter> owned;
    {
        std::lock_guard lock(image->FPainterLock);
        if (FPainterRef != nullptr && *FPainterRef == this)
            *FPainterRef = nullptr;
        auto& painters = image->FPainters;
        for (auto it = painters.begin(); it != painters.end(); ++it)
            if (it->get() == this) {
                owned = std::move(*it);
                painters.erase(it);
                break;
            }
        if (image->FPainter == this)
            image->FPainter = nullptr;
    }
    // FImage is cleared before the painter is freed, so nothing of it refers to the image any
    // more.
    FImage = nullptr;
    // The list held this painter: it is freed (its ended thread joined) as the call returns, and
    // nothing of it is touched after that.
    owned.reset();
}

void TGIFPainter::Execute() {
    const bool async = IsAsync();
    try {
        // The outer loop runs once, and again each time Restart or a synchronous speed change sets
        // FRestart.
        FRestart = true;
        while (FRestart && !FTerminated) {
            FActiveImage = 0;
            Notify(FOnPaintBegin);
            FStarted = false;
            FRestart = false;
            // Without a loop extension loopCount stays 1, so the frames play once unless
            // goLoopContinously is set.
            int loopCount = 1, loopStart = 0;
            bool loopSeen = false;
            // An asynchronous painter starts without waiting, since InternalPaint already drew
            // frame 0; a synchronous one waits one delay unit.
            int delay = async ? 0 : 1;
            std::uint32_t lastTime = Clock().Now();
            std::int64_t lastWait = 0;
            while (loopCount != 0 || (FOptions & goLoopContinously)) {
                if (FTerminated || FRestart)
                    break;
                // Later passes start at the frame that carried the loop extension.
                FActiveImage = loopStart;
                if (FStarted)
                    Notify(FOnAnimationLoop);
                do {
                    const int index = FActiveImage;
                    // A pass ends at the last frame, at an empty frame, or when the painter is
                    // stopped or restarted.
                    if (index < 0 || index >= int(FFrames.size()) || FTerminated || FRestart ||
                        FFrames[std::size_t(index)].Empty)
                        break;
                    const TFrameInfo& frame = FFrames[std::size_t(index)];
                    if (delay < 1) {
                        std::this_thread::yield();
                    } else {
                        const std::uint32_t now = Clock().Now();
                        const int speed = FSpeed;
                        std::int64_t wait;
                        if (speed < 1) {
                            // Speed 0 waits until woken when asynchronous, otherwise the maximum
                            // delay.
                            wait = async ? -1 : std::int64_t(GIFMaximumDelay) * GIFDelayExp;
                        } else {
                            // spent is the time taken beyond the previous planned wait, and half
                            // of it is taken off this wait: a wait of 100 that took 140 makes the
                            // next wait 20 shorter.
                            const std::int64_t spent = std::int64_t(std::uint32_t(now - lastTime)) - lastWait;
                            const std::int64_t value = std::int64_t(delay) * GIFDelayExp - spent / 2;
                            if (value < std::numeric_limits<int>::min() ||
                                value > std::numeric_limits<int>::max()) {
                                wait = std::int64_t(GIFMaximumDelay) * GIFDelayExp;
                                lastWait = 0;
                            } else {
                                // A frame already overdue (the hand-over took longer than
                                // its delay) is painted at once; a negative wait would be
                                // taken for "until told", and the animation would stop.
                                wait = std::max(MulDiv(int(value), 100, speed), 0);
                            }
                        }
                        lastWait = std::max<std::int64_t>(wait, 0);
                        lastTime = now;
                        if (async) {
                            // A zero wait paints at once without waiting.
                            if (wait > 0 || speed == 0 || wait < 0)
                                if (WaitEvent(wait)) {
                                    lastWait = 0;
                                    lastTime = Clock().Now();
                                }
                        } else {
                            SleepSynchronous(wait);
                        }
                    }
                    if (FTerminated)
                        break;
                    Notify(FOnFramePaint);
                    if (FTerminated)
                        break;
                    if (frame.HasLoop && !loopSeen) {
                        loopSeen = true;
                        // Asynchronously, Loops 0 or goLoopContinously gives -1, which never
                        // counts down and plays for ever; otherwise the extension's count is used,
                        // and only the first extension seen in this run counts.
                        loopCount =
                            async && (frame.Loops == 0 || (FOptions & goLoopContinously)) ? -1 : frame.Loops;
                        loopStart = index;
                    }
                    // Painting always runs on the user-interface thread, so the composer and
                    // canvas are used by one thread only.
                    DoSynchronize([this, index] { DoPaintFrame(index); });
                    if (FTerminated)
                        break;
                    // The next frame's wait comes from this frame's delay: the default when it has
                    // none, at least the minimum, and for synchronous painting at most the
                    // maximum.
                    delay = GIFDefaultDelay;
                    if (frame.HasControl && frame.Delay > 0) {
                        delay = std::max(frame.Delay, GIFMinimumDelay);
                        if (!async)
                            delay = std::min(delay, GIFMaximumDelay);
                    }
                    // A handler that moved FActiveImage keeps its choice; otherwise the next frame
                    // follows.
                    const int remembered = FActiveImage;
                    Notify(FOnFramePainted);
                    if (FTerminated)
                        break;
                    if (FActiveImage == remembered)
                        FActiveImage = remembered + 1;
                } while (FOptions & goAnimate);
                if (loopCount > 0)
                    --loopCount;
                // Without both goAnimate and goLoop a single pass is played.
                if (!((FOptions & goAnimate) && (FOptions & goLoop)))
                    break;
            }
        }
        // -1 marks that no frame is active any more before the end handler runs.
        FActiveImage = -1;
        Notify(FOnPaintEnd);
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(FLock);
            FException = e.what();
        }
        // An exception ends the painter; only a synchronous painter warns the image, since it runs
        // on the caller's thread.
        FTerminated = true;
        if (FImage != nullptr && !async)
            FImage->Warning(this, gsError, e.what());
    }
}

// ---- the image's drawing ----

void TGIFImage::DrawCachedBitmap(TCanvas& canvas, const TRect& rect) {
    // With goTile the cached bitmap is drawn at the image's own size, repeated across rect from
    // its top-left corner.
    if (!FBitmap)
        return;
    if (FDrawOptions & goTile) {
        const int w = std::max(Width(), 1), h = std::max(Height(), 1);
        for (int x = rect.Left; x < rect.Right; x += w)
            for (int y = rect.Top; y < rect.Bottom; y += h)
                canvas.StretchDraw(Bounds(x, y, Width(), Height()), *FBitmap);
        return;
    }
    canvas.StretchDraw(rect, *FBitmap);
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    // FDrawing stops re-entry from a repaint caused while drawing; the local guard clears it again
    // on every return.
    if (FDrawing || FImages.Count() == 0)
        return;
    FDrawing = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FDrawing};
    const bool transparent = (FDrawOptions & goTransparent) != 0, tile = (FDrawOptions & goTile) != 0;
    // A single frame, or drawing without goAnimate, shows only the first frame.
    if (FImages.Count() == 1 || !(FDrawOptions & goAnimate)) {
        FImages[0]->Draw(canvas, rect, transparent, tile);
        return;
    }
    const bool direct = (FDrawOptions & goDirectDraw) != 0;
    if (!FBitmap || direct) {
        std::unique_lock lock(FPainterLock);
        // A new painter is started only when none is current or it draws to another canvas or
        // rectangle; otherwise the cached bitmap it keeps updated is drawn.
        if (FPainter == nullptr || FPainter->Canvas() != &canvas || !(FPainter->Rect() == rect)) {
            lock.unlock();
            StopDraw();
            TCanvas* target = &canvas;
            TRect targetRect = rect;
            if (!direct) {
                // The animation plays in a true-colour copy of the screen that starts as what the
                // caller shows, so that frames with colours of their own keep them.
                auto bitmap = std::make_unique<TBitmap>();
                bitmap->SetPixelFormat(pf24bit);
                bitmap->SetSize(std::max(Width(), 1), std::max(Height(), 1));
                targetRect = Rect(0, 0, bitmap->Width(), bitmap->Height());
                bitmap->Canvas().CopyRect(targetRect, canvas, rect);
                bitmap->OnChange = [this] { Changed(); };
                FBitmap = std::move(bitmap);
                target = &FBitmap->Canvas();
            }
            // The painter becomes the image's current one, so the next Draw with the same canvas
            // and rectangle reuses it.
            TGIFPainter* painter = InternalPaint(nullptr, *target, targetRect, FDrawOptions, true);
            if (painter != nullptr)
                painter->Start();
            // With goDirectDraw the painter draws onto the caller's canvas itself, so there is no
            // cached bitmap to copy.
            if (direct)
                return;
        }
    }
    DrawCachedBitmap(canvas, rect);
}

// Returns null for a synchronous painter, which has already played and been freed by the time
// InternalPaint returns.
TGIFPainter* TGIFImage::Paint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options) {
    TGIFPainter* painter = InternalPaint(nullptr, canvas, rect, options);
    if (painter != nullptr)
        painter->Start();
    return painter;
}

TGIFPainter* TGIFImage::InternalPaint(TGIFPainter** painterRef, TCanvas& canvas, const TRect& rect,
                                      TGIFDrawOptions options, bool asCurrent) {
    if (painterRef != nullptr)
        *painterRef = nullptr;
    // Nothing is painted for an image without frames or an empty or inverted rectangle.
    if (FImages.Count() == 0 || rect.Left >= rect.Right || rect.Top >= rect.Bottom)
        return nullptr;
    // One frame cannot animate, so it is painted synchronously once.
    if (FImages.Count() == 1)
        options &= TGIFDrawOptions(~(goAsync | goAnimate));
    auto owned = std::make_unique<TGIFPainter>(*this, canvas, rect, options, painterRef);
    TGIFPainter* painter = owned.get();
    // The first frame is drawn at once, on this thread: what is printed or first shown never
    // depends on a thread.
    painter->DoPaintFrame(0);
    {
        std::lock_guard lock(FPainterLock);
        FPainters.push_back(std::move(owned));
        if (asCurrent)
            FPainter = painter;
    }
    // An asynchronous painter stays in the list until its thread ends and DoOnTerminate removes
    // it.
    if (painter->IsAsync())
        return painter;
    // A synchronous painter plays the whole animation here, then is removed and freed, so null is
    // returned.
    painter->Execute();
    painter->DoOnTerminate();
    return nullptr;
}

int TGIFImage::PainterCount() const {
    std::lock_guard lock(FPainterLock);
    return int(FPainters.size());
}

void TGIFImage::PaintStart() {
    std::lock_guard lock(FPainterLock);
    // Start resumes painters whose thread is already running, so this also serves as resume.
    for (auto& painter : FPainters)
        painter->Start();
}

void TGIFImage::PaintResume() {
    PaintStart();
}

void TGIFImage::PaintPause() {
    std::lock_guard lock(FPainterLock);
    for (auto& painter : FPainters)
        painter->Suspend();
}

void TGIFImage::PaintRestart() {
    std::lock_guard lock(FPainterLock);
    for (auto& painter : FPainters)
        painter->Restart();
}

// Every painter is stopped, last first; the asynchronous ones are moved out of the list under the
// lock and joined only after it is released.
void TGIFImage::PaintStop() {
    std::vector<std::unique_ptr<TGIFPainter>> stopped;
    {
        std::lock_guard lock(FPainterLock);
        for (auto it = FPainters.rbegin(); it != FPainters.rend(); ++it)
            (*it)->Stop();
        // Synchronous painters run on the caller's stack and end by themselves once stopped.
        for (auto it = FPainters.begin(); it != FPainters.end();) {
            if ((*it)->IsAsync()) {
                stopped.push_back(std::move(*it));
                it = FPainters.erase(it);
            } else {
                ++it;
            }
        }
        if (FPainter != nullptr && FPainter->IsAsync())
            FPainter = nullptr;
    }
    // The threads end at their next wait or hand-over; their queued calls are dropped.
    for (auto& painter : stopped) {
        painter->Join();
        // FImage is cleared so that any of the painter's code still reached does not touch the
        // image.
        painter->FImage = nullptr;
        painter.reset();
    }
    // The cached bitmap goes too, so the next Draw copies the screen afresh.
    FBitmap.reset();
}

// Stops only the current painter; an asynchronous one is taken out of the list, joined and freed
// here, and a synchronous one just loses its place as current.
void TGIFImage::StopDraw() {
    std::unique_ptr<TGIFPainter> stopped;
    {
        std::lock_guard lock(FPainterLock);
        if (FPainter != nullptr) {
            FPainter->Stop();
            if (FPainter->IsAsync())
                for (auto it = FPainters.begin(); it != FPainters.end(); ++it)
                    if (it->get() == FPainter) {
                        stopped = std::move(*it);
                        FPainters.erase(it);
                        break;
                    }
            FPainter = nullptr;
        }
    }
    if (stopped) {
        stopped->Join();
        stopped->FImage = nullptr;
    }
    stopped.reset();
    FBitmap.reset();
}

} // namespace kx
