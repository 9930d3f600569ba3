// PANEL elements: their sizes from percentages and the window's natural size, their spacing, and
// their printed look with and without the application's print event; and the Tab key that keeps a
// radio button from being checked while focus moves.
#include "LayoutSupport.h"
#include "html/document/FormControlWindows.h"
#include "html/document/PanelObj.h"
#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// The panels' windows live on the surface, which outlives the document.
struct TPanelDocument {
    // Declared before Doc, so C++ destroys the surface after the document's panels are gone.
    QWidget Surface;
    TLaidOutDocument Doc;
    TSectionList& Root = Doc.Root;
    // Set in the constructor, so the surface is in place before any Layout call.
    TPanelDocument() { Root.PPanel = &Surface; }
    void Layout(const std::string& html, int width) { Doc.Layout(html, width); }
    // The index must be below PanelList's size.
    TPanelObj* Panel(int i) { return Root.PanelList[static_cast<std::size_t>(i)]; }
};

TEST(Panel, SizesFollowPercentagesAndTheNaturalProportions) {
    TPanelDocument doc;
    // Only the panel named big is resized, to 60 by 30. With HTML height 15 its width follows
    // those proportions: 60 / 30 × 15 = 30.
    doc.Root.PanelCreateEvent = [](void*, const std::string& name, const std::string&, const std::string&,
                                   ThvPanel* panel) {
        if (name == "big")
            panel->resize(60, 30);
    };
    // The body's margins leave 600 pixels of the 620 for the line.
    doc.Layout("<panel width=\"50%\"><panel height=\"0%\" width=40><panel height=0 width=40>"
               "<panel name=big height=15><panel align=left><panel hspace=7 align=right>",
               620);
    // Only the first four panels are checked for size. The first is 50% of the 600-pixel line,
    // which gives 300.
    const struct { int width, height; } sizes[] = {{300, 200}, {40, 20}, {40, 1}, {30, 15}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(doc.Panel(i)->ImageWidth, sizes[i].width) << i;
        EXPECT_EQ(doc.Panel(i)->ImageHeight, sizes[i].height) << i;
        EXPECT_EQ(doc.Panel(i)->Panel->size(), QSize(sizes[i].width, sizes[i].height)) << i;
    }
    // An inline panel gets no side spacing. A floating panel without HSPACE gets 3 on each side,
    // and HSPACE replaces that.
    EXPECT_EQ(doc.Panel(0)->HSpaceL, 0) << "inline";
    EXPECT_EQ(doc.Panel(4)->HSpaceL, 3) << "floating";
    EXPECT_EQ(doc.Panel(4)->HSpaceR, 3);
    EXPECT_EQ(doc.Panel(5)->HSpaceL, 7);
}

TEST(Panel, APrintedPanelShowsItsBoxOrWhatTheApplicationPaints) {
    // The first pass draws the panel's own box. The second pass installs a print handler that
    // fills the bitmap red.
    for (const bool event : {false, true}) {
        TPanelDocument doc;
        if (event)
            doc.Root.PanelPrintEvent = [](void*, ThvPanel*, TBitmap& bitmap) {
                QImage red(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
                red.fill(Qt::red);
                bitmap.AssignImage(red);
            };
        doc.Layout("<p><panel width=200 height=100 alt=\"words\"></p>", 700);
        // A printing copy of the root is laid out again at the same width and drawn in place of
        // the screen document.
        TSectionList copy(doc.Root);
        copy.Printing = true;
        int sw = 0, curs = 0;
        copy.DoLogic(doc.Doc.Canvas, 0, 700, 0, 0, sw, curs);
        doc.Doc.Image.fill(Qt::white);
        copy.Draw(doc.Doc.Canvas, TRect{0, 0, 800, 600}, 800, 0, 0, 0, 0);
        doc.Doc.Canvas.Release();
        const TPanelObj* printed = nullptr;
        // The last panel object among the copy's text-section images is the printed one.
        for (TSection* section : Texts(copy))
            for (int i = 0; i < section->Images.Count(); ++i)
                if (auto* panel = dynamic_cast<TPanelObj*>(section->Images[i]))
                    printed = panel;
        ASSERT_NE(printed, nullptr);
        const TPanelObj& p = *printed;
        const int x = p.DrawXX, y = p.DrawYY;
        if (event) {
            // The point 100 across and 50 down is the centre of the 200 by 100 box.
            EXPECT_EQ(doc.Doc.Pixel(x + 100, y + 50), 0xFF0000u);
        } else {
            EXPECT_EQ(doc.Doc.Pixel(x, y + 50), 0x000000u) << "a black frame";
            EXPECT_EQ(doc.Doc.Pixel(x + 5, y + 50), 0xFFFFFFu) << "in the panel's white";
            int dark = 0; // the ALT text inside, 15 pixels in
            for (int yy = y + 15; yy < y + 40; ++yy)
                for (int xx = x + 15; xx < x + 100; ++xx)
                    dark += qGray(doc.Doc.Image.pixel(xx, yy)) < 128;
            // More than 10 dark pixels shows that some text was drawn, whatever the font.
            EXPECT_GT(dark, 10);
        }
    }
}

TEST(Panel, HoldingTabKeepsARadioButtonFromBeingChecked) {
    QWidget parent;
    TFormRadioButton radio(&parent);
    int clicks = 0;
    radio.OnClick = [&] { ++clicks; };
    QKeyEvent tabDown(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The Tab key press goes to the parent. While it is held, SetChecked leaves the button
    // unchecked.
    QApplication::sendEvent(&parent, &tabDown);
    radio.SetChecked(true);
    EXPECT_FALSE(radio.GetChecked());
    QKeyEvent tabUp(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(&parent, &tabUp);
    // After the release, SetChecked checks the button and fires OnClick exactly once.
    radio.SetChecked(true);
    EXPECT_TRUE(radio.GetChecked());
    EXPECT_TRUE(radio.isChecked());
    EXPECT_EQ(clicks, 1);
    radio.click(); // a click on a checked button leaves it checked
    EXPECT_TRUE(radio.GetChecked());
}

} // namespace
} // namespace kx::test
