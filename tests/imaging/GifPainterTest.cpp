// Drawing and animation: frame placement, loops and delays on a simulated clock, and painter
// threads that start, hand their drawing to this thread and stop cleanly.
#include "imaging/codecs/GifPainter.h"

#include "GifTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

namespace kx {
namespace {

using test::LoadGif;
using test::TGifBytes;

class TFakeClock : public TGIFClock {
public:
    std::uint32_t Now() override { return FNow; }
    void Sleep(std::uint32_t ms) override { FNow += ms; }
    bool Simulated() const override { return true; }
    std::atomic<std::uint32_t> FNow = 1000;
};

struct TClockScope {
    std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
    TClockScope() { GIFPainterClock = Clock; }
    ~TClockScope() { GIFPainterClock.reset(); }
};

// Three 2 x 2 frames with the given delays; a loop extension on frame 0 when loops >= 0.
std::unique_ptr<TGIFImage> Animation(const std::vector<int>& delays, int loops) {
    TGifBytes gif;
    gif.Header(2, 2, 4);
    if (loops >= 0)
        gif.Raw("!\xFF\x0BNETSCAPE2.0\x03\x01").Word(loops).Byte(0);
    for (std::size_t i = 0; i < delays.size(); ++i)
        gif.Control(1, delays[i], false, 0)
            .Image(0, 0, 2, 2, {4, int(i % 4), int(i % 4), int(i % 4), int(i % 4), 5}, 2);
    gif.Trailer();
    return LoadGif(gif.Data);
}

// Runs the painters' hand-overs until done holds, for as long as frames keep coming; false when
// no frame came for as long as only a hang takes.
bool PaintUntil(const std::function<bool()>& done, const std::atomic<int>& frames) {
    return test::WaitWhileChanging(
        done, [&] { return std::to_string(frames.load()); }, test::ServerStillMs, ProcessGIFPainterCalls,
        std::chrono::milliseconds(2));
}

TEST(GifPainter, FramePlacementAndSingleFrames) {
    TGifBytes gif;
    std::vector<int> codes = {4};
    for (int i = 0; i < 100; ++i)
        codes.push_back(i < 50 ? 1 : 2);
    codes.push_back(5);
    gif.Header(100, 100, 4).Control(0, 0, true, 2).Image(5, 5, 10, 10, codes, 2).Trailer();
    auto image = LoadGif(gif.Data);
    TGIFSubImage* frame = image->Images()[0];
    EXPECT_EQ(frame->ScaleRect(Rect(0, 0, 200, 200)), Rect(10, 10, 30, 30));

    // Drawn directly, with the transparent lower half showing what was there.
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(200, 200);
    target.Canvas().Brush.SetColor(clWhite);
    target.Canvas().FillRect(Rect(0, 0, 200, 200));
    image->Draw(target.Canvas(), Rect(0, 0, 200, 200));
    EXPECT_EQ(image->PainterCount(), 0);
    const QImage shown = target.ToImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, qRgb(40, 90, 235) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(29, 29) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(9, 9) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(GifPainter, LoopsAndDelaysOnASimulatedClock) {
    struct TCase {
        std::vector<int> Delays;
        int Loops;
        int Speed;
        TGIFDrawOptions Extra;
        std::vector<std::uint32_t> Times; // when each frame is painted, from the start
    };
    const TGIFDrawOptions sync = goAnimate | goLoop | goTransparent;
    const std::vector<TCase> cases = {
        // Delays 0 and 1 become 10 and 3 hundredths; 2000 is lowered to 1000; count 2 gives two passes.
        {{0, 1, 2000}, 2, 100, 0, {12, 132, 168, 12168, 12288, 12324}},
        // Count 0 is a single pass when painting synchronously, as is no loop extension.
        {{5, 5, 5}, 0, 100, 0, {12, 72, 132}},
        {{5, 5, 5}, -1, 100, 0, {12, 72, 132}},
        // Twice the speed halves the waits; speed 0 waits 12 seconds per frame.
        {{10, 10}, -1, 200, 0, {6, 66}},
        {{10, 10}, -1, 0, 0, {12000, 24000}},
        // Looping continuously ignores the count (stopped by the handler after six frames).
        {{5, 5}, 1, 100, goLoopContinously, {12, 72, 132, 192, 252, 312}},
    };
    for (const TCase& c : cases) {
        TClockScope clock;
        auto image = Animation(c.Delays, c.Loops);
        image->SetAnimationSpeed(c.Speed);
        std::vector<std::uint32_t> times;
        int loops = 0;
        image->OnFramePaint = [&](TGIFPainter& painter) {
            times.push_back(clock.Clock->Now() - 1000);
            if (times.size() == 6)
                painter.Stop();
        };
        image->OnAnimationLoop = [&](TGIFPainter&) { ++loops; };
        TBitmap target;
        target.SetSize(2, 2);
        EXPECT_EQ(image->Paint(target.Canvas(), Rect(0, 0, 2, 2), sync | c.Extra), nullptr);
        EXPECT_EQ(times, c.Times) << "loops " << c.Loops << " speed " << c.Speed;
        EXPECT_EQ(image->PainterCount(), 0);
    }
}

// A hand-over that takes longer than the frame's delay (a busy user-interface thread) makes the
// next frame overdue: it is painted at once, and the animation goes on.
TEST(GifPainter, AnOverdueFrameIsPaintedAtOnce) {
    TClockScope clock;
    auto image = Animation({1, 1, 1}, 0);
    std::atomic<int> painted{0};
    image->OnFramePainted = [&](TGIFPainter&) {
        ++painted;
        clock.Clock->FNow += 5000;
    };
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(2, 2);
    ASSERT_NE(image->Paint(target.Canvas(), Rect(0, 0, 2, 2), GIFImageDefaultDrawOptions), nullptr);
    EXPECT_TRUE(PaintUntil([&] { return painted >= 5; }, painted))
        << "the animation stopped after " << painted << " frames; painters left: " << image->PainterCount();
    image->PaintStop();
    EXPECT_EQ(image->PainterCount(), 0);
}

TEST(GifPainter, ThreadsHandOverDrawingAndStopCleanly) {
    auto image = Animation({1, 1, 1}, 0);
    std::atomic<int> painted{0};
    image->OnFramePainted = [&](TGIFPainter&) { ++painted; };
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(2, 2);
    image->Draw(target.Canvas(), Rect(0, 0, 2, 2));
    image->Draw(target.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(image->PainterCount(), 1); // drawing again does not start a second painter
    ASSERT_NE(image->Painter(), nullptr);
    EXPECT_TRUE(PaintUntil([&] { return painted >= 5; }, painted))
        << "the animation stopped after " << painted << " frames; painters left: " << image->PainterCount();
    EXPECT_TRUE(image->HasCachedBitmap());

    // Paused, resumed, then stopped while the thread waits for a hand-over nobody runs. The pause
    // only gives the thread the frame's delay to get there; a stop that comes sooner finds it in
    // the delay's wait, which it must end as well.
    image->PaintPause();
    image->PaintResume();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    image->PaintStop();
    EXPECT_EQ(image->PainterCount(), 0);
    EXPECT_EQ(image->Painter(), nullptr);

    // Several painters on one image, freed with it once each has painted and while they run.
    std::set<const TGIFPainter*> seen;
    image->OnFramePainted = [&](TGIFPainter& painter) {
        ++painted;
        seen.insert(&painter);
    };
    for (int i = 0; i < 3; ++i) {
        TGIFPainter* painter = image->Paint(target.Canvas(), Rect(0, 0, 2, 2), GIFImageDefaultDrawOptions);
        ASSERT_NE(painter, nullptr);
    }
    EXPECT_EQ(image->PainterCount(), 3);
    EXPECT_TRUE(PaintUntil([&] { return seen.size() == 3; }, painted))
        << seen.size() << " of the painters painted; painters left: " << image->PainterCount();
    EXPECT_EQ(image->PainterCount(), 3);
    image.reset();
    ProcessGIFPainterCalls();

    // A handler that stops every painter of its image from inside the hand-over.
    auto stopping = Animation({1, 1}, 0);
    TGIFImage* raw = stopping.get();
    std::atomic<int> frames{0};
    stopping->OnFramePainted = [&](TGIFPainter&) {
        if (++frames == 3)
            raw->PaintStop();
    };
    ASSERT_NE(stopping->Paint(target.Canvas(), Rect(0, 0, 2, 2), GIFImageDefaultDrawOptions), nullptr);
    EXPECT_TRUE(PaintUntil([&] { return stopping->PainterCount() == 0; }, frames))
        << "still painting after " << frames << " frames";
    EXPECT_EQ(stopping->PainterCount(), 0);
    EXPECT_EQ(frames.load(), 3);
}

} // namespace
} // namespace kx
