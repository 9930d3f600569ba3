/*
 * Checks a glyph helper and a speed button by their visible results. For the glyph helper, it
 * checks how a bitmap strip's size sets the image count, how each button state maps to an image,
 * and how image lists are shared in a global cache that disappears with its last user. For the
 * speed button, it checks that the button mirrors a QAction, clicks only on a release inside it,
 * latches exclusively within a group, repeats while held, ends a dialog with its modal result and
 * paints a framed face. The local Mouse and Strip helpers supply synthetic input and coloured
 * strips, and a last test pins down where canvas lines start and stop.
 */
#include "components/controls/KxSpeedButton.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <gtest/gtest.h>

#include <memory>

using namespace kx;

namespace {

// Delivers the event synchronously with sendEvent, so every assertion that follows already sees
// its effect. Press and move report the left button as held; a release reports no buttons.
void Mouse(QWidget* w, QEvent::Type type, int x, int y) {
    const QPointF p(x, y);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The global position is derived from the widget's own mapping, so the event is consistent
    // wherever the widget sits on screen.
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A glyph strip of `count` square images, each filled with its own colour on a magenta corner.
std::unique_ptr<TBitmap> Strip(int width, int height, std::initializer_list<TColor> colours = {}) {
    // The caller owns the returned bitmap; tests pass only the raw pointer to SetGlyph while
    // keeping the unique_ptr alive for as long as the glyph may read it.
    auto owned = std::make_unique<TBitmap>();
    TBitmap& b = *owned;
    b.SetSize(width, height);
    // The whole strip is filled with magenta first, so every pixel outside a coloured square stays
    // magenta; the later tests expect those pixels to come out transparent.
    b.Canvas().Brush.SetColor(RGB(255, 0, 255));
    b.Canvas().FillRect(Rect(0, 0, width, height));
    int i = 0;
    for (TColor c : colours) {
        b.Canvas().Brush.SetColor(c);
        // Square i spans columns i*height to (i+1)*height, inset by 2 pixels on each side. For
        // example, height 16 and i = 1 give Rect(18, 2, 30, 14). An empty colour list leaves a
        // plain magenta strip.
        b.Canvas().FillRect(Rect(i * height + 2, 2, i * height + height - 2, height - 2));
        ++i;
    }
    return owned;
}

} // namespace

// The expected counts are width/height for 64x16 (4) and 32x16 (2). A single image is expected
// both when the width is not a multiple of the height (14x12) and when it holds six squares
// (96x16).
TEST(KxButtonGlyph, ImageCountFromSize) {
    struct Case {
        int w, h, glyphs;
    };
    for (const Case& c : {Case{64, 16, 4}, Case{14, 12, 1}, Case{96, 16, 1}, Case{32, 16, 2}}) {
        TKxButtonGlyph g;
        const auto b = Strip(c.w, c.h);
        g.SetGlyph(b.get());
        // The streamed size names the case that failed inside the loop.
        EXPECT_EQ(g.NumGlyphs(), c.glyphs) << c.w << "x" << c.h;
    }
}

TEST(KxButtonGlyph, StateImages) {
    TKxButtonGlyph one;
    const auto single = Strip(16, 16, {clBlack});
    one.SetGlyph(single.get());
    // A one-image strip has no separate down picture, so up and down must resolve to the same list
    // index.
    const int up = one.CreateButtonGlyph(rbsUp);
    EXPECT_EQ(one.CreateButtonGlyph(rbsDown), up);
    // The disabled look is generated as a new image in the list rather than reused.
    const int disabled = one.CreateButtonGlyph(rbsDisabled);
    EXPECT_NE(disabled, up);
    const QImage& dis = one.GlyphList()->Image(disabled);
    // Pixel (5, 5) lies inside the black square, which the disabled image recolours to
    // clBtnShadow. Masking to 24 bits ignores alpha in the comparison.
    EXPECT_EQ(dis.pixel(5, 5) & 0xFFFFFF, ToQColor(clBtnShadow).rgb() & 0xFFFFFF);
    EXPECT_EQ(qAlpha(dis.pixel(0, 0)), 0); // the face around it is transparent
    // Inactive: grey of each colour.
    TKxButtonGlyph red;
    const auto redBmp = Strip(16, 16, {clRed});
    red.SetGlyph(redBmp.get());
    const int in = red.CreateButtonGlyph(rbsInactive);
    const QRgb grey = red.GlyphList()->Image(in).pixel(5, 5);
    // A pure red of 255 is expected to become 255 * 77 / 256 = 76 in integer arithmetic. Equal red
    // and blue confirm the result is a grey.
    EXPECT_EQ(qRed(grey), 255 * 77 / 256);
    EXPECT_EQ(qRed(grey), qBlue(grey));
    EXPECT_EQ(qAlpha(red.GlyphList()->Image(in).pixel(0, 0)), 0);

    TKxButtonGlyph three;
    const auto strip = Strip(48, 16, {clRed, clLime, clBlue});
    three.SetGlyph(strip.get());
    ASSERT_EQ(three.NumGlyphs(), 3);
    const int down = three.CreateButtonGlyph(rbsDown);
    // With three images, the down state is expected to show the third square (blue) at its centre
    // (8, 8), and the disabled state the second (lime).
    EXPECT_EQ(three.GlyphList()->Image(down).pixel(8, 8) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(three.GlyphList()->Image(three.CreateButtonGlyph(rbsDisabled)).pixel(8, 8) & 0xFFFFFF,
              0x00FF00u);
}

TEST(KxButtonGlyph, SharedListsFreedWithLastUser) {
    // The test needs the global cache absent before it starts, so no other glyph helper may still
    // be alive at this point.
    ASSERT_EQ(GlyphCache(), nullptr);
    const auto b = Strip(16, 16, {clRed});
    const auto other = Strip(20, 20, {clRed});
    {
        auto a = std::make_unique<TKxButtonGlyph>();
        auto c = std::make_unique<TKxButtonGlyph>();
        auto d = std::make_unique<TKxButtonGlyph>();
        a->SetGlyph(b.get());
        c->SetGlyph(b.get());
        d->SetGlyph(other.get());
        a->CreateButtonGlyph(rbsUp);
        c->CreateButtonGlyph(rbsUp);
        d->CreateButtonGlyph(rbsUp);
        ASSERT_NE(GlyphCache(), nullptr);
        // The two helpers given the same strip share one list; the helper given the 20x20 strip
        // gets another, which makes two lists in the cache.
        EXPECT_EQ(a->GlyphList(), c->GlyphList());
        EXPECT_NE(a->GlyphList(), d->GlyphList());
        EXPECT_EQ(GlyphCache()->ListCount(), 2);
        // The shared list holds two entries because each helper adds its own up image, even from
        // the same bitmap.
        EXPECT_EQ(a->GlyphList()->Count(), 2);
        // Dropping the only user of the 20x20 list removes that list from the cache.
        d.reset();
        EXPECT_EQ(GlyphCache()->ListCount(), 1);
        a.reset();
        // Freeing one of the two sharers removes only its entry; the list survives for the
        // remaining user.
        EXPECT_EQ(c->GlyphList()->Count(), 1);
        // A freed slot is reused.
        TKxButtonGlyph e;
        e.SetGlyph(b.get());
        // The slot freed by a is handed out again, so the new image lands at index 0.
        EXPECT_EQ(e.CreateButtonGlyph(rbsUp), 0);
    }
    // Once the last helper is gone, the cache itself is released.
    EXPECT_EQ(GlyphCache(), nullptr);
}

// Pixels of a colour in a bitmap.
int CountPixels(TBitmap& b, TColor colour) {
    // Compares against ColorToRGB of the colour, so system colours such as clBtnFace count by
    // their resolved RGB.
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += b.Canvas().GetPixel(x, y) == ColorToRGB(colour);
    return n;
}

TEST(KxButtonGlyph, FacesFromAnImageList) {
    // A red 8 x 8 square in a 12 x 12 image whose magenta border is masked out.
    TGlyphList images(12, 12);
    QImage square(12, 12, QImage::Format_RGB32);
    square.fill(qRgb(255, 0, 255));
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            square.setPixel(x, y, qRgb(255, 0, 0));
    // Magenta is given as the mask colour, so the 2-pixel border of the square becomes transparent
    // in the list image.
    const int at = images.AddMasked(square, RGB(255, 0, 255));

    TKxButtonGlyph g;
    // Up and down are expected to resolve to the same image taken from the external list.
    EXPECT_EQ(g.CreateImageGlyph(rbsDown, images, at), g.CreateImageGlyph(rbsUp, images, at));
    // Each call draws onto a fresh 30x30 bitmap pre-filled with clBtnFace, with an empty caption
    // and top layout, so only glyph pixels can differ from the face.
    auto face = [&](TKxButtonState state, int index) {
        auto b = std::make_unique<TBitmap>();
        b->SetSize(30, 30);
        b->Canvas().Brush.SetColor(clBtnFace);
        b->Canvas().FillRect(Rect(0, 0, 30, 30));
        g.DrawEx(b->Canvas(), Rect(0, 0, 30, 30), "", blGlyphTop, -1, -1, false, state, 0, &images, index);
        return b;
    };
    // The unmasked red square is 8 x 8 = 64 pixels, and the remaining 900 - 64 = 836 must keep the
    // face colour.
    EXPECT_EQ(CountPixels(*face(rbsUp, at), clRed), 64);
    EXPECT_EQ(CountPixels(*face(rbsUp, at), clBtnFace), 900 - 64) << "the masked border shows the face";
    const auto inactive = face(rbsInactive, at);
    EXPECT_EQ(CountPixels(*inactive, clRed), 0);
    // RGB(76, 76, 76) is the same 255 * 77 / 256 grey that the state-image test derived from pure
    // red.
    EXPECT_EQ(CountPixels(*inactive, RGB(76, 76, 76)), 64) << "red greyed by its brightness";
    const auto disabled = face(rbsDisabled, at);
    EXPECT_EQ(CountPixels(*disabled, clRed), 0);
    EXPECT_EQ(CountPixels(*disabled, clBtnShadow), 64);
    // at + 1 is one past the only image added, so the whole 900-pixel face must stay untouched.
    EXPECT_EQ(CountPixels(*face(rbsUp, at + 1), clBtnFace), 900) << "an index the list lacks draws nothing";
}

TEST(KxSpeedButton, FollowsItsAction) {
    QWidget parent;
    auto* b = new TKxSpeedButton(&parent);
    // A group index and AllowAllUp are needed so that the action's checked state can latch the
    // button down and then release it again.
    b->SetGroupIndex(1);
    b->SetAllowAllUp(true);
    QAction action("Go");
    action.setCheckable(true);
    action.setChecked(true);
    action.setToolTip("tip");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    action.setIcon(QIcon(red));
    b->SetAction(&action);
    EXPECT_EQ(b->Caption(), "Go");
    EXPECT_EQ(b->toolTip(), "tip");
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->Glyph().Width(), 16);
    // A glyph taken from the action's icon is expected to use clFuchsia as its transparent colour.
    EXPECT_EQ(b->ButtonGlyph().TransparentColor(), clFuchsia);

    action.setChecked(false);
    EXPECT_FALSE(b->Down());
    action.setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    action.setEnabled(true);
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    // With no OnClick handler, Click forwards to the action and fires its triggered signal once.
    b->Click();
    EXPECT_EQ(triggered, 1);
    b->OnClick = [](QObject*) {};
    b->Click();
    EXPECT_EQ(triggered, 1) << "an OnClick handler takes the click instead";
    // After the action is detached, later changes to its text no longer reach the caption.
    b->SetAction(nullptr);
    action.setText("Stop");
    EXPECT_EQ(b->Caption(), "Go");
}

TEST(KxSpeedButton, UngroupedClickOnlyWhenReleasedInside) {
    TKxSpeedButton b;
    int clicks = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    Mouse(&b, QEvent::MouseButtonPress, 5, 5);
    EXPECT_EQ(b.State(), rbsDown);
    // Dragging outside while the button is held shows the up state, and the release there produces
    // no click.
    Mouse(&b, QEvent::MouseMove, 50, 5);
    EXPECT_EQ(b.State(), rbsUp);
    Mouse(&b, QEvent::MouseButtonRelease, 50, 5);
    EXPECT_EQ(clicks, 0);
    Mouse(&b, QEvent::MouseButtonPress, 5, 5);
    Mouse(&b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b.State(), rbsUp);
    // An ungrouped button has nothing to latch into, so SetDown(true) leaves Down false.
    b.SetDown(true); // no group: never down
    EXPECT_FALSE(b.Down());
}

TEST(KxSpeedButton, Groups) {
    QWidget parent;
    auto* a = new TKxSpeedButton(&parent);
    auto* b = new TKxSpeedButton(&parent);
    auto* other = new TKxSpeedButton(&parent);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    other->SetGroupIndex(2);
    // The button in group 2 stays down throughout, showing that latching in group 1 does not
    // affect other groups.
    other->SetDown(true);
    a->SetDown(true);
    // A latched button in a group reports rbsExclusive rather than rbsDown.
    EXPECT_EQ(a->State(), rbsExclusive);
    Mouse(b, QEvent::MouseButtonPress, 5, 5);
    Mouse(b, QEvent::MouseButtonRelease, 5, 5);
    // Clicking b latches it and releases a, which belongs to the same group.
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), rbsUp);
    EXPECT_TRUE(other->Down());
    // Without AllowAllUp a click on the down button keeps it down (and still clicks).
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    Mouse(b, QEvent::MouseButtonPress, 5, 5);
    Mouse(b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(clicks, 1);
    // AllowAllUp spreads through the group and lets it go up.
    a->SetAllowAllUp(true);
    EXPECT_TRUE(b->AllowAllUp());
    EXPECT_FALSE(other->AllowAllUp());
    // With AllowAllUp on, clicking the latched b releases it, leaving the whole group up.
    Mouse(b, QEvent::MouseButtonPress, 5, 5);
    Mouse(b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(a->Down());
    // A click by code on a grouped button toggles it.
    a->ButtonClick();
    EXPECT_TRUE(a->Down());
}

TEST(KxSpeedButton, Repeat) {
    TKxSpeedButton b;
    int clicks = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    // With the timer allowed, a press starts repeating instead of clicking at once.
    b.SetAllowTimer(true);
    Mouse(&b, QEvent::MouseButtonPress, 5, 5);
    EXPECT_EQ(clicks, 0);
    ASSERT_NE(b.RepeatTimer(), nullptr);
    // The first pause is 500 ms; after the first expiry the interval drops to 100 ms for the
    // following repeats.
    EXPECT_EQ(b.RepeatTimer()->GetInterval(), 500u);
    b.TimerExpired(); // after 500 ms
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b.RepeatTimer()->GetInterval(), 100u);
    b.TimerExpired();
    EXPECT_EQ(clicks, 2);
    Mouse(&b, QEvent::MouseMove, 60, 5); // outside: the repeat rests
    b.TimerExpired();
    EXPECT_EQ(clicks, 2);
    Mouse(&b, QEvent::MouseMove, 5, 5);
    // Releasing inside the button adds the normal click on top of the two repeats, for a total of
    // 3, and stops the timer.
    Mouse(&b, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(b.RepeatTimer()->GetEnabled());
    b.SetAllowTimer(false);
    // Disallowing the timer destroys it rather than just disabling it.
    EXPECT_EQ(b.RepeatTimer(), nullptr);

    // Real time, short pauses: the Qt timer drives the same expiries.
    b.SetAllowTimer(true);
    // Short pauses (30 ms initially, then 10 ms) keep the real-time part fast.
    b.SetInitPause(30);
    b.SetRepeatInterval(10);
    clicks = 0;
    Mouse(&b, QEvent::MouseButtonPress, 5, 5);
    QElapsedTimer t;
    t.start();
    // Loops until three repeats arrive or the time limit from the test support runs out, pumping
    // events so the Qt timer can fire.
    while (clicks < 3 && t.elapsed() < kx::test::ServerStillMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    Mouse(&b, QEvent::MouseButtonRelease, 5, 5);
    // The release adds one click after at least three repeats, hence at least 4.
    EXPECT_GE(clicks, 4);
}

TEST(KxSpeedButton, ModalResultEndsDialog) {
    QDialog dialog;
    auto* b = new TKxSpeedButton(&dialog);
    b->SetModalResult(QDialog::Accepted);
    bool clicked = false;
    b->OnClick = [&](QObject*) { clicked = true; };
    // ButtonClick runs OnClick and then sets the parent dialog's result from the button's modal
    // result.
    b->ButtonClick();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(KxSpeedButton, FaceLook) {
    TKxSpeedButton b;
    b.resize(25, 25);
    const auto glyph = Strip(16, 16, {clRed});
    b.SetGlyph(glyph.get());
    TBitmap face;
    b.PaintFace(face);
    // The raised frame has a highlight at the top-left corner, a window-frame outer edge at the
    // bottom-right and a shadow just inside it.
    EXPECT_EQ(face.Canvas().GetPixel(0, 0), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(face.Canvas().GetPixel(24, 24), ColorToRGB(clWindowFrame));
    EXPECT_EQ(face.Canvas().GetPixel(23, 23), ColorToRGB(clBtnShadow));
    // Glyph centred in the 19-pixel face inside the frame, at (4, 4).
    EXPECT_EQ(face.Canvas().GetPixel(12, 12), clRed);
    // Pixel (4, 4) is the glyph's own corner, inside Strip's magenta margin.
    EXPECT_EQ(face.Canvas().GetPixel(4, 4), ColorToRGB(clBtnFace)); // magenta is transparent
    // Latched in a group: sunken frame and a check pattern.
    QWidget parent;
    auto* g = new TKxSpeedButton(&parent);
    g->resize(25, 25);
    g->SetGroupIndex(1);
    g->SetDown(true);
    g->PaintFace(face);
    // Once latched, the frame is sunken, so the top-left corner takes the window-frame colour.
    EXPECT_EQ(face.Canvas().GetPixel(0, 0), ColorToRGB(clWindowFrame));
    // Neighbouring pixels inside a latched face differ because of the check pattern.
    EXPECT_NE(face.Canvas().GetPixel(3, 3), face.Canvas().GetPixel(4, 3));
}

TEST(ButtonFrameLines, StartDrawnEndLeftOutInEveryDirection) {
    TBitmap b;
    b.SetSize(10, 10);
    TCanvas& c = b.Canvas();
    c.Brush.SetColor(clWhite);
    c.FillRect(Rect(0, 0, 10, 10));
    c.Pen.SetColor(clBlack);
    // LineTo colours every pixel from the pen position up to, but not including, the target point,
    // then leaves the pen at the target; the checks below confirm this for leftward, upward and
    // diagonal lines.
    c.MoveTo(5, 5);
    c.LineTo(1, 5); // leftwards: 5..2
    c.MoveTo(8, 8);
    c.LineTo(8, 6); // upwards: 8..7
    c.MoveTo(0, 9);
    c.LineTo(3, 6); // diagonal up-right: (0,9) (1,8) (2,7)
    EXPECT_EQ(c.PenPos(), Point(3, 6));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(c.GetPixel(x, 5) == clBlack, x >= 2 && x <= 5) << x;
    EXPECT_EQ(c.GetPixel(8, 8), clBlack);
    EXPECT_EQ(c.GetPixel(8, 7), clBlack);
    // The upward line's end point (8, 6) must stay white.
    EXPECT_EQ(c.GetPixel(8, 6), clWhite);
    EXPECT_EQ(c.GetPixel(2, 7), clBlack);
    EXPECT_EQ(c.GetPixel(3, 6), clWhite);
}
