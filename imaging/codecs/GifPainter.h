// Drawing GIF frames and playing animations. A frame composer lays the frames one after another
// over what lay under the animation, with their disposal methods, as a pure function of the
// frames; printing draws its first frame directly. TGIFPainter steps through the frames with
// their delays and loop count, on a thread of its own (goAsync) or inside the caller's call. All
// drawing and all notifications run on the user-interface thread: the painter thread hands them
// over through a queue of calls that the thread's event loop, and every loop that waits for a
// painter, drains. Stopping is cooperative; no thread is ever killed.
#pragma once

#include "imaging/codecs/GifImage.h"

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kx {

// Timing of animations (writable): milliseconds per hundredth of a second of frame delay, the
// delay of a frame without one, and the smallest and largest delays in hundredths.
inline int GIFDelayExp = 12;
inline int GIFDefaultDelay = 10;
inline int GIFMinimumDelay = 3;
inline int GIFMaximumDelay = 1000;

// The clock of the painters; tests replace it to run animations without waiting.
class TGIFClock {
public:
    virtual ~TGIFClock() = default;
    // Milliseconds on a steady clock.
    virtual std::uint32_t Now();
    virtual void Sleep(std::uint32_t ms);
    // True for a clock that stands in for time: waits only advance it.
    virtual bool Simulated() const { return false; }
};
// nullptr uses the real clock.
inline std::shared_ptr<TGIFClock> GIFPainterClock;

// Runs the calls that painter threads queued for the user-interface thread. Waiting loops call it;
// with a running Qt event loop it also runs by itself.
void ProcessGIFPainterCalls();

// Lays the frames of an image over a background at the size of a target rectangle.
class TGIFFrameComposer {
public:
    // under: what lies under the animation (the target's size; alpha 0 where nothing does);
    // background: the colour of cleared areas when goTransparent is not set.
    TGIFFrameComposer(TGIFImage& image, const QImage& under, QRgb background, TGIFDrawOptions options);
    // Back to what lay under the animation.
    void Reset();
    // Undoes the last frame as its disposal method says, then draws frame index over the result.
    void Paint(int index);
    const QImage& Buffer() const { return FBuffer; }

private:
    std::vector<QRect> Areas(TGIFSubImage& frame) const;
    void ClearAreas(const std::vector<QRect>& areas);

    TGIFImage& FImage;
    QImage FUnder;
    QImage FBuffer;
    QImage FSaved;
    QRgb FBackground;
    TGIFDrawOptions FOptions;
    int FLast = -1;
    TDisposalMethod FLastDisposal = dmNone;
    std::vector<QRect> FLastAreas;
};

// The frames of an image composed as a viewer shows them one after another: frame i as it is
// seen after frames 0..i, at the logical screen's size, transparent (alpha 0) where no frame has
// drawn. Areas of frames disposed to the background become transparent again.
std::vector<QImage> CoalesceGIFFrames(TGIFImage& image);

class TGIFPainter {
public:
    TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options,
                TGIFPainter** painterRef = nullptr);
    ~TGIFPainter();
    TGIFPainter(const TGIFPainter&) = delete;
    TGIFPainter& operator=(const TGIFPainter&) = delete;

    // With goAsync starts (or resumes) the thread; otherwise nothing.
    void Start();
    // Asks the painter to end: interrupts waits and resumes a paused thread.
    void Stop();
    void Restart();
    void Suspend();
    void Resume();
    void SetAnimationSpeed(int speed);
    int AnimationSpeed() const { return FSpeed; }
    int ActiveImage() const { return FActiveImage; }
    // Taken only for an index of a frame.
    void SetActiveImage(int index);
    bool Terminated() const { return FTerminated; }
    bool Started() const { return FStarted; }
    bool Finished() const { return FFinished; }
    bool IsAsync() const { return (FOptions & goAsync) != 0; }
    TGIFImage* Image() const { return FImage; }
    TCanvas* Canvas() const { return FCanvas; }
    const TRect& Rect() const { return FRect; }
    TGIFDrawOptions Options() const { return FOptions; }
    // The message of an exception that ended the painting, empty when none did.
    std::string ExceptionMessage() const;

    // The animation loop (on the painter's thread with goAsync).
    void Execute();
    // Draws a frame on the target now, on the calling (user-interface) thread: the frame is laid
    // over the buffer of what the animation shows (after the previous frame's disposal) and the
    // buffer goes to the target, so that frames that restore what lay under them can.
    void DoPaintFrame(int index);
    // The painting has ended: the caller's reference to the painter is cleared when it still
    // names it, the painter leaves its image's list, which frees it, and forgets the image. On the
    // user-interface thread.
    void DoOnTerminate();

private:
    friend class TGIFImage;
    struct TFrameInfo {
        bool Empty = true;
        bool HasControl = false;
        int Delay = 0;
        TDisposalMethod Disposal = dmNoDisposal;
        bool HasLoop = false;
        int Loops = 0;
    };
    void Run();
    bool DoSynchronize(const std::function<void()>& method);
    void Notify(const TGIFPainterNotifyEvent& handler);
    // Waits ms milliseconds (negative: for ever) or until the event is set; true when it was.
    bool WaitEvent(std::int64_t ms);
    void SleepSynchronous(std::int64_t ms);
    TGIFClock& Clock() const;
    void Join();

    TGIFImage* FImage;
    TCanvas* FCanvas;
    TRect FRect;
    TGIFDrawOptions FOptions;
    TGIFPainter** FPainterRef;
    std::vector<TFrameInfo> FFrames;
    std::unique_ptr<TGIFFrameComposer> FComposer;
    std::shared_ptr<TGIFClock> FClock;
    QPaintDevice* FDevice = nullptr;

    std::atomic<int> FSpeed{100};
    std::atomic<int> FActiveImage{-1};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FRestart{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};

    mutable std::mutex FLock;
    std::condition_variable FSignal;
    bool FEvent = false;
    bool FHasEvent = false;
    bool FSuspended = false;
    std::string FException;
    std::thread FThread;

    TGIFPainterNotifyEvent FOnPaintBegin, FOnFramePaint, FOnFramePainted, FOnAnimationLoop, FOnPaintEnd;
};

} // namespace kx
