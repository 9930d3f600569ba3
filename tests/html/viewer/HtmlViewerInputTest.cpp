// The viewer's mouse, wheel and key handling on a laid-out and drawn document whose characters
// are all 10 pixels wide: link following, selection, words, panning, hover and scrolling.
#include "../document/LayoutSupport.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/core/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

class HtmlViewerInput : public ::testing::Test {
protected:
    // Order matters: the resize comes first so the layout uses the 400-pixel width, and the
    // measure is set before the load so the layout uses it. The paint comes last because At reads
    // the line positions that drawing sets.
    void Load(const std::string& html) {
        Viewer.resize(400, 300);
        Viewer.SectionList().SetTextMeasure(&Measure);
        Viewer.LoadFromString(html);
        Paint();
    }
    // What a paint of the surface does: the drawing places the lines.
    void Paint() { Viewer.PaintPanel->grab(); }
    // The surface point of character i of the first line of the section holding text.
    QPoint At(const std::u16string& text, int i) {
        // Only the first section whose buffer holds the text is used, and only its first line. The
        // point is placed 5 pixels into the character, half of its 10-pixel width, and 3 pixels
        // below the line's top. Subtracting YOff turns the document position into a surface
        // position. For example, with the text at buffer offset 4, i = 1 and DrawX 8, x = 8 + 10 *
        // 5 + 5 = 63.
        for (TSection* s : Texts(Viewer.SectionList()))
            if (const auto at = s->BuffS.find(text); at != std::u16string::npos) {
                const LineRec& line = *s->Lines[0];
                return {line.DrawX + 10 * (static_cast<int>(at) + i) + 5,
                        line.DrawY + 3 - Viewer.SectionList().YOff};
            }
        // If no section holds the text, the test is marked failed but goes on, using (0, 0).
        ADD_FAILURE() << "no such text";
        return {};
    }
    // A press and a release at the same point with no move in between, so the viewer sees a click
    // and not a drag.
    void Click(QPoint p) {
        Viewer.HTMLMouseDown(nullptr, mbLeft, ssLeft, p.x(), p.y());
        Viewer.HTMLMouseUp(nullptr, mbLeft, 0, p.x(), p.y());
    }
    // The 60 filler paragraphs push the "end" anchor far below a 300-pixel view, so following
    // "#end" has to change the scroll position.
    static std::string Long(const std::string& top) {
        std::string html = "<p>" + top + "</p>";
        for (int i = 0; i < 60; ++i)
            html += "<p>filler " + std::to_string(i) + "</p>";
        return html + "<p><a name=end>end</a></p>";
    }

    TFixedMeasure Measure;
    THTMLViewer Viewer;
};

TEST_F(HtmlViewerInput, AClickFollowsALinkButADragThatSelectsDoesNot) {
    Load(Long("<a href=\"#end\">jump down</a> and more"));
    int clicks = 0;
    Viewer.OnHotSpotClick = [&](void*, const std::string& url, bool&) {
        ++clicks;
        EXPECT_EQ(url, "#end");
    };
    // The drag runs from "j" to the "o" of "down", which is inside the link text.
    const QPoint start = At(u"jump", 0);
    const QPoint end = At(u"jump", 6);
    Viewer.HTMLMouseDown(nullptr, mbLeft, ssLeft, start.x(), start.y());
    Viewer.HTMLMouseMove(nullptr, ssLeft, end.x(), end.y());
    Viewer.HTMLMouseUp(nullptr, mbLeft, 0, end.x(), end.y());
    // A press, a move and a release over the link select text instead of firing the hot-spot
    // event.
    EXPECT_EQ(clicks, 0) << "the drag selected text";
    EXPECT_LT(Viewer.SectionList().SelB, Viewer.SectionList().SelE);
    EXPECT_EQ(Viewer.GetScrollPos(), 0);

    // A plain click on the same point follows the link, and the viewer scrolls to the "end"
    // anchor.
    Click(start);
    EXPECT_EQ(clicks, 1);
    EXPECT_GT(Viewer.GetScrollPos(), 0) << "the link was followed";

    // A double click right after following a link selects nothing.
    Viewer.ScrollTo(0);
    // The view is repainted after scrolling back so that At reads the line positions for the top
    // of the document.
    Paint();
    const QPoint onLink = At(u"jump", 1);
    Click(onLink);
    Viewer.HTMLMouseDblClk(0, onLink.x(), onLink.y());
    EXPECT_EQ(Viewer.SectionList().SelB, Viewer.SectionList().SelE);
}

TEST_F(HtmlViewerInput, ADoubleClickSelectsTheWordOfWordCharacters) {
    Load("<p>abc-def caf\xC3\xA9s x</p>");
    struct Case {
        int at; // character under the mouse
        std::u16string word;
    };
    // Index 3 is the "-", which is not a word character, so no word is found there. Index 11 is a
    // non-ASCII letter and still belongs to the word around it.
    const Case cases[] = {{1, u"abc"}, {5, u"def"}, {9, u"caf\u00e9s"}, {11, u"caf\u00e9s"}, {3, u""}};
    for (const Case& c : cases) {
        const QPoint p = At(u"abc", c.at);
        int st = 0, en = 0;
        std::u16string word;
        EXPECT_EQ(Viewer.GetWordAtCursor(p.x(), p.y(), st, en, word), !c.word.empty()) << c.at;
        EXPECT_EQ(word, c.word) << c.at;
        // Where there is no word, the double click is skipped, since there is no selection to
        // check.
        if (c.word.empty())
            continue;
        Viewer.HTMLMouseDblClk(0, p.x(), p.y());
        // GetWordAtCursor gives st as one before the word's first character, so the selection
        // starts at st + 1. For "abc", en - st is 4 while the word has 3 characters.
        EXPECT_EQ(Viewer.SectionList().SelB, st + 1);
        EXPECT_EQ(Viewer.SectionList().SelE, en);
        EXPECT_EQ(en - st - 1, static_cast<int>(c.word.size()));
    }
}

// With selection turned off, neither the drag nor the double click may select text, yet
// OnMouseDouble still fires once for the left button.
TEST_F(HtmlViewerInput, WithNoSelectNothingIsSelectedButTheDoubleClickEventFires) {
    Load("<p>some words to select</p>");
    Viewer.SetNoSelect(true);
    int doubles = 0;
    Viewer.OnMouseDouble = [&](void*, TMouseButton button, TShiftState, int, int) {
        EXPECT_EQ(button, mbLeft);
        ++doubles;
    };
    const QPoint a = At(u"some", 0), b = At(u"some", 12);
    Viewer.HTMLMouseDown(nullptr, mbLeft, ssLeft, a.x(), a.y());
    Viewer.HTMLMouseMove(nullptr, ssLeft, b.x(), b.y());
    Viewer.HTMLMouseUp(nullptr, mbLeft, 0, b.x(), b.y());
    // SelB >= SelE means the range is empty.
    EXPECT_GE(Viewer.SectionList().SelB, Viewer.SectionList().SelE);
    Viewer.HTMLMouseDblClk(0, a.x(), a.y());
    EXPECT_GE(Viewer.SectionList().SelB, Viewer.SectionList().SelE);
    EXPECT_EQ(doubles, 1);
}

TEST_F(HtmlViewerInput, HoverReportsTheLinkUnderTheMouseOnceAndRightClicksTellTheWord) {
    Load("<p><a href=\"next.htm\">next page</a> plain words</p>");
    std::vector<std::string> covered;
    Viewer.OnHotSpotCovered = [&](void*, const std::string& url) { covered.push_back(url); };
    // Two moves within the same link report it only once; leaving it reports an empty URL.
    Viewer.HTMLMouseMove(nullptr, 0, At(u"next", 1).x(), At(u"next", 1).y());
    Viewer.HTMLMouseMove(nullptr, 0, At(u"next", 2).x(), At(u"next", 2).y());
    // The hover timer runs only while the mouse is over a link; it stops once the mouse is on
    // plain text.
    EXPECT_TRUE(Viewer.HoverTimer()->isActive());
    Viewer.HTMLMouseMove(nullptr, 0, At(u"plain", 1).x(), At(u"plain", 1).y());
    EXPECT_EQ(covered, (std::vector<std::string>{"next.htm", ""}));
    EXPECT_FALSE(Viewer.HoverTimer()->isActive());

    TRightClickParameters seen;
    Viewer.OnRightClick = [&](void*, TRightClickParameters& p) { seen = p; };
    // Character 6 of "next page" is the "a" of "page", so the right click reports the link's URL
    // and that word, with no image.
    const QPoint p = At(u"next", 6);
    Viewer.HTMLMouseUp(nullptr, mbRight, 0, p.x(), p.y());
    EXPECT_EQ(seen.URL, "next.htm");
    EXPECT_EQ(seen.ClickWord, u"page");
    EXPECT_EQ(seen.Image, nullptr);
}

TEST_F(HtmlViewerInput, PanningStartsWithTheMiddleButtonAndAnyKeyEndsIt) {
    Load(Long("top"));
    // A middle press and release with no movement leaves panning on until something ends it.
    Viewer.HTMLMouseDown(nullptr, mbMiddle, ssMiddle, 100, 100);
    Viewer.HTMLMouseUp(nullptr, mbMiddle, 0, 100, 100);
    EXPECT_TRUE(Viewer.Panning()) << "a middle click without moving keeps panning on";
    // A move of 10 pixels from where panning started is too small to start scrolling; a move of 25
    // pixels is enough.
    Viewer.HTMLMouseMove(nullptr, 0, 100, 110);
    EXPECT_FALSE(Viewer.AutoScrolling());
    Viewer.HTMLMouseMove(nullptr, 0, 100, 125);
    EXPECT_TRUE(Viewer.AutoScrolling()) << "more than 20 pixels from the start";
    // Any key ends both panning and automatic scrolling.
    Viewer.KeyDown(Qt::Key_A, 0);
    EXPECT_FALSE(Viewer.Panning());
    EXPECT_FALSE(Viewer.AutoScrolling());
    QCoreApplication::processEvents(); // the posted loop finds nothing to do
    EXPECT_EQ(Viewer.GetScrollPos(), 0);

    // With htNoWheelMouse set, a middle press no longer starts panning.
    Viewer.SetOptions(Viewer.htOptions() | htOpt(htNoWheelMouse));
    Viewer.HTMLMouseDown(nullptr, mbMiddle, ssMiddle, 100, 100);
    EXPECT_FALSE(Viewer.Panning()) << "no panning without the wheel mouse";
}

TEST_F(HtmlViewerInput, AnErrorInAHandlerGoesToTheApplicationNotIntoTheEventLoop) {
    Load("<p><a href=\"missing.htm\">broken link</a></p>");
    std::vector<std::string> errors;
    // Exceptions that reach the application are collected here, so the test can count them.
    Application()->OnException = [&](const std::exception& e) { errors.push_back(e.what()); };
    const QPoint p = At(u"broken", 1);
    // The link names a file that is not there: the load that the click starts fails.
    QMouseEvent press(QEvent::MouseButtonPress, p, Viewer.PaintPanel->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, Viewer.PaintPanel->mapToGlobal(p), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewer.PaintPanel, &press);
    QCoreApplication::sendEvent(Viewer.PaintPanel, &release);
    // The handler is cleared before the vector it captures by reference goes out of scope.
    Application()->OnException = nullptr;
    ASSERT_EQ(errors.size(), 1u);
    // rfind with a start position of 0 only matches at index 0, so this checks the message prefix.
    EXPECT_EQ(errors[0].rfind("Can't locate file: ", 0), 0u) << errors[0];
}

TEST_F(HtmlViewerInput, TheWheelAndTheKeysScroll) {
    Load(Long("top"));
    // The number of lines per wheel notch is a system setting and differs between machines.
    const int lines = QApplication::wheelScrollLines();
    int wheels = 0;
    Viewer.OnMouseWheel = [&](void*, TShiftState, int, QPoint, bool&) { ++wheels; };
    // A delta of -120 is one notch toward the end of the document. Each line is 16 pixels, so with
    // 3 lines the scroll is 48; a setting of 0 or less gives 60.
    EXPECT_TRUE(Viewer.DoMouseWheel(0, -120, QPoint(10, 10)));
    EXPECT_EQ(Viewer.GetScrollPos(), lines > 0 ? 16 * lines : 60);
    // With htNoWheelMouse set, DoMouseWheel returns false and does not scroll, but OnMouseWheel
    // still fires, so the count reaches 2.
    Viewer.SetOptions(Viewer.htOptions() | htOpt(htNoWheelMouse));
    EXPECT_FALSE(Viewer.DoMouseWheel(0, -120, QPoint(10, 10)));
    EXPECT_EQ(Viewer.GetScrollPos(), lines > 0 ? 16 * lines : 60) << "only the event fires";
    EXPECT_EQ(wheels, 2);

    Viewer.ScrollTo(0);
    const int range = Viewer.GetScrollBarRange();
    const int page = Viewer.VScrollBar->LargeChange;
    // Each expected position follows from the one before it. Down adds 16, PageDown adds a page,
    // and Up takes 16 off again, leaving exactly a page. End goes to the range, where PageDown
    // stays; Home goes to 0, where Up stays.
    const std::pair<int, int> keys[] = {
        {Qt::Key_Down, 16},   {Qt::Key_PageDown, 16 + page}, {Qt::Key_Up, page},
        {Qt::Key_End, range}, {Qt::Key_PageDown, range},     {Qt::Key_Home, 0},
        {Qt::Key_Up, 0}};
    for (auto [key, expected] : keys) {
        Viewer.KeyDown(key, 0);
        EXPECT_EQ(Viewer.GetScrollPos(), expected) << key;
    }
    // With Ctrl held, Down does not scroll.
    Viewer.KeyDown(Qt::Key_Down, ssCtrl);
    EXPECT_EQ(Viewer.GetScrollPos(), 0) << "keys with Ctrl are not the viewer's";
}

} // namespace
} // namespace kx::test
