#include "components/controls/SecretPanel.h"

#include "platform/graphics/Canvas.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kx;

namespace {

// Runs the event loop until done() holds, for at most 30 seconds.
template <class F> bool WaitFor(F done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A panel whose text area is 100 pixels high (a one-pixel lowered bevel and 3 pixels of space).
struct PanelFixture {
    QWidget window;
    TSecretPanel* panel;
    QLabel* child;
    std::atomic<int> workerPaints{0};
    std::thread::id ui = std::this_thread::get_id();

    PanelFixture() {
        window.resize(300, 200);
        panel = new TSecretPanel(&window);
        QFont f = panel->font();
        f.setPixelSize(12);
        panel->setFont(f);
        panel->setGeometry(0, 0, 200, 108);
        child = new QLabel("child", panel);
        panel->OnPaintClient = [this](QObject*, TCanvas& canvas, const TRect& r) {
            if (std::this_thread::get_id() != ui)
                ++workerPaints;
            canvas.FillRect(r);
        };
        window.show();
    }
};

} // namespace

TEST(SecretPanel, VerticalRunEndsAfterItsStepsAndReturnsTheChildren) {
    PanelFixture f;
    TSecretPanel& p = *f.panel;
    p.Lines().SetText("one\ntwo\nthree\n");
    p.SetInterval(1);
    int started = 0, stopped = 0;
    p.OnStartPlay = [&](QObject*) { ++started; };
    p.OnStopPlay = [&](QObject*) { ++stopped; };
    ASSERT_TRUE(f.child->isVisible());
    p.Play();
    EXPECT_TRUE(p.Active());
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(f.child->isVisible());
    EXPECT_EQ(p.TextRect().Height(), 100);
    const QFontMetrics fm(p.font());
    EXPECT_EQ(p.LineHeight(), fm.height() + fm.leading());
    EXPECT_EQ(p.MaxScroll(), 100 + 3 * p.LineHeight());

    ASSERT_TRUE(WaitFor([&] { return !p.Active(); }));
    // One painted step per pixel of the run, then the step that ends it.
    EXPECT_EQ(f.workerPaints.load(), 100 + 3 * p.LineHeight());
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(f.child->isVisible());
    EXPECT_EQ(p.ScrollCount(), 0);
    EXPECT_TRUE(p.TextImage().isNull());
}

// The box round the pixels that differ from the image's bottom-right pixel (the background).
QRect InkBox(const QImage& image) {
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(SecretPanel, StepsPlaceTheRenderedLinesByAlignmentAndStyle) {
    PanelFixture f;
    TSecretPanel& p = *f.panel;
    p.SetInterval(100000); // the steps are run here, one by one
    p.Lines().SetText("WWWW\n");
    for (TAlignment align : {taLeftJustify, taCenter, taRightJustify}) {
        p.SetAlignment(align);
        p.Play();
        // After as many steps as the text area is high, the line has risen to its top.
        for (int i = 0; i < 100; ++i)
            p.TimerExpired();
        const QImage image = p.TextImage();
        ASSERT_FALSE(image.isNull());
        const QRect ink = InkBox(image);
        ASSERT_FALSE(ink.isEmpty()) << align;
        EXPECT_GE(ink.top(), 0);
        EXPECT_LT(ink.bottom(), p.LineHeight()) << align;
        const int w = image.width();
        if (align == taLeftJustify)
            EXPECT_LE(ink.left(), 2);
        else if (align == taRightJustify)
            EXPECT_GE(ink.right(), w - 3);
        else
            EXPECT_NEAR(ink.center().x(), w / 2, 2);
        p.Stop();
    }
    // A lowered text has a highlight copy one pixel further right.
    const auto inkAfterRising = [&] {
        p.Play();
        for (int i = 0; i < 100; ++i)
            p.TimerExpired();
        const QRect ink = InkBox(p.TextImage());
        p.Stop();
        return ink;
    };
    p.SetAlignment(taLeftJustify);
    const QRect plain = inkAfterRising();
    p.SetTextStyle(bvLowered);
    const QRect lowered = inkAfterRising();
    EXPECT_EQ(lowered.left(), plain.left());
    EXPECT_EQ(lowered.right(), plain.right() + 1);
}

TEST(SecretPanel, BlankLinesAndHorizontalMaximum) {
    PanelFixture f;
    TSecretPanel& p = *f.panel;
    p.SetInterval(100000); // no steps: only the prepared state is looked at
    p.Lines().SetText("\n  \nalpha\nthe widest line\n\n");
    p.Play();
    EXPECT_EQ(p.FirstLine(), 2);
    EXPECT_EQ(p.MaxScroll(), 100 + 3 * p.LineHeight()); // the trailing blank line counts
    const QFontMetrics fm(p.font());
    p.SetScrollDirection(sdHorizontal);
    const TRect t = p.TextRect();
    EXPECT_EQ(p.MaxScroll(), fm.horizontalAdvance("the widest line") + t.Width());
    // The two text lines are centred vertically in the text area.
    const int b = 100 - 2 * p.LineHeight();
    EXPECT_EQ(t.Top, 4 + b / 2);
    EXPECT_EQ(t.Bottom, 104 - b / 2);
    p.Stop();
    EXPECT_TRUE(f.child->isVisible());
}

TEST(SecretPanel, GlyphLayoutAndOversizedGlyph) {
    PanelFixture f;
    TSecretPanel& p = *f.panel;
    TBitmap glyph;
    glyph.SetSize(20, 10);
    glyph.Canvas().Brush.SetColor(clRed);
    glyph.Canvas().FillRect(Rect(0, 0, 20, 10));
    glyph.Canvas().Release();
    p.SetGlyph(&glyph);
    // Left: 3 pixels in from the text area, vertically centred; the text starts after it.
    EXPECT_EQ(p.GlyphOrigin(), Point(4 + 3, (4 + 104 - 10) / 2));
    EXPECT_EQ(p.TextRect().Left, 7 + 20 + 1 + 3);
    p.SetGlyphLayout(glGlyphBottom);
    EXPECT_EQ(p.GlyphOrigin(), Point((4 + 196 - 20) / 2, 104 - 10 - 3));
    EXPECT_EQ(p.TextRect().Bottom, 104 - 10 - 3 - 1 - 6);

    // A glyph larger than the panel leaves no room for text; the glyph is still drawn. (Kept
    // small: Qt spreads blending of many rows over a thread pool of its own.)
    p.setGeometry(0, 0, 60, 40);
    glyph.SetSize(80, 50);
    glyph.Canvas().Brush.SetColor(clRed);
    glyph.Canvas().FillRect(Rect(0, 0, 80, 50));
    glyph.Canvas().Release();
    glyph.SetTransparentColor(clFuchsia);
    p.SetGlyphLayout(glGlyphLeft);
    p.SetGlyph(&glyph);
    p.Lines().SetText("text\n");
    p.SetInterval(1);
    p.Play();
    EXPECT_EQ(p.TextRect(), Rect(0, 0, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return !p.Active() || p.ScrollCount() > 0; }));
    const QImage shot = p.grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(f.workerPaints.load(), 0);
}

TEST(SecretPanel, CycledRunKeepsGoingUntilStopped) {
    PanelFixture f;
    TSecretPanel& p = *f.panel;
    p.Lines().SetText("x\n");
    p.setGeometry(0, 0, 60, 20); // a text area 12 pixels high
    p.SetCycled(true);
    p.SetInterval(1);
    p.Play();
    const int max = p.MaxScroll();
    ASSERT_TRUE(WaitFor([&] { return f.workerPaints.load() > 3 * max; }));
    EXPECT_TRUE(p.Active());
    EXPECT_FALSE(f.child->isVisible());
    EXPECT_FALSE(p.TextImage().isNull());
    p.Stop();
    EXPECT_TRUE(f.child->isVisible());
}

TEST(SecretPanel, StoppingWaitsForAStepInProgress) {
    PanelFixture f;
    TSecretPanel& p = *f.panel;
    std::atomic<bool> inStep{false}, stepDone{false};
    p.OnPaintClient = [&](QObject*, TCanvas& canvas, const TRect& r) {
        canvas.FillRect(r);
        if (std::this_thread::get_id() == f.ui || inStep)
            return;
        inStep = true;
        // A slow step: still painting when the user-interface thread asks to stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stepDone = true;
    };
    p.Lines().SetText("slow\n");
    p.SetCycled(true);
    p.SetInterval(1);
    p.Play();
    // Waits without running the event loop, so that nothing but Stop competes for the panel.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!inStep && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(inStep.load());
    p.Stop();
    EXPECT_TRUE(stepDone.load());
    EXPECT_FALSE(p.Active());
}

TEST(SecretPanel, DestroyedWhileRunning) {
    auto window = std::make_unique<QWidget>();
    auto* p = new TSecretPanel(window.get());
    p->Lines().SetText("a\nb\n");
    p->SetCycled(true);
    p->SetInterval(1);
    window->show();
    p->Play();
    ASSERT_TRUE(WaitFor([&] { return p->ScrollCount() > 5; }));
    window.reset();
    // Repaints and stops queued by the timer's thread find no panel.
    QApplication::processEvents();
}
