// The editor control's window side and programming interface beyond the print road: text read
// from a control that never had a window, dropped pictures, the scroll bars of short and very tall
// documents, the wheel, automatic zoom after sizing, programmatic cursor moves, logical paragraphs
// and the Tab key's new table row.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/editor/RteEditWindow.h"

#include "richtext/model/store/Caret.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/TextObj.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

std::string Lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// A control with a shown window of 300 x 200 pixels and a vertical bar when needed.
struct TShownEdit {
    // Parent is declared before E, so it is built first and destroyed last; E is torn down while
    // its parent widget still exists.
    QWidget Parent;
    TRteRichText E;
    // The parent is set before the bounds and the show, HandleNeeded forces the window to exist,
    // and processEvents runs the posted events, so each test starts from a laid-out, visible
    // window.
    TShownEdit() {
        Parent.resize(320, 220);
        E.SetParentWidget(&Parent);
        E.SetBounds(0, 0, 300, 200);
        E.SetScrollBars(TRteCustomRtfEdit::ssVertical);
        E.SetLoadFormat("ANSI");
        Parent.show();
        E.HandleNeeded();
        QApplication::processEvents();
    }
};

TEST(RteEditControl, TextOfAControlThatNeverHadAWindowIsLaidOutFirst) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    // The control is never given a parent or shown, so reading the text must lay the document out
    // without a window.
    TStringStream s("first\r\nsecond");
    e.LoadFromStream(s);
    EXPECT_FALSE(e.HandleAllocated());
    EXPECT_EQ(e.GetTextBuf(), U"first\r\nsecond");
    // 13 is "first" (5) plus CR LF (2) plus "second" (6): the line break is counted as two
    // characters in the text buffer.
    EXPECT_EQ(e.GetTextLen(), 13);
}

TEST(RteEditControl, ADroppedBitmapBecomesAnObjectAtTheCursor) {
    QTemporaryDir dir;
    // The bitmap is written into a temporary directory that is removed when dir goes out of scope
    // at the end of the test.
    const std::string bmp = dir.filePath("picture.bmp").toStdString();
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(bmp), "BMP"));
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("ab");
    e.SetCPPosition(1);
    // The drop is only honoured once AcceptFiles is set.
    e.AcceptFiles = true;
    e.DropFile(bmp);
    TLine* l = e.GetFirstPar()->FirstLine;
    // Three characters: 'a', the object character put in at cursor position 1, then 'b'.
    ASSERT_EQ(l->Len, 3);
    EXPECT_EQ(l->Chars[1], RteObjectChar);
    EXPECT_TRUE(l->Attrs[1].Style.Has(afsIsObject));
    ASSERT_EQ(e.Memo()->TextObjList.size(), 1u);
    // The attribute's ObjectNo ties the character to the single entry in TextObjList.
    EXPECT_EQ(l->Attrs[1].ObjectNo, e.Memo()->TextObjList.front().Number);
    EXPECT_TRUE(e.Modified());
}

TEST(RteEditControl, ShortDocumentsHideTheBarAndTallOnesScaleItTo15Bits) {
    TShownEdit s;
    TRteRichText& e = s.E;
    e.SetAsString(Lines(3));
    EXPECT_FALSE(e.Window()->BarVisible(true));
    EXPECT_EQ(e.Memo()->ScrollY, 0);

    // About 60000 pixels of text: the range is shifted down to fit the bar's 15 bits.
    e.SetAsString(Lines(3500));
    // Per the comment above, a document of about 60000 pixels overflows the bar's 15 bits, so a
    // shift is applied and the reported range must lie between 8192 and 32768.
    ASSERT_TRUE(e.Window()->BarVisible(true));
    EXPECT_GT(e.VScrollShift(), 0);
    EXPECT_LE(e.VScrollRange(), 1 << 15);
    EXPECT_GT(e.VScrollRange(), 1 << 13);
    const int textHeight = e.Memo()->TextHeight;
    e.WMVScroll(SB_THUMBTRACK, e.VScrollRange() / 2);
    // A thumb at half the range maps back to half the scrollable height, text height minus client
    // height; the tolerance of 1% of the text height allows for the bits dropped by the shift.
    EXPECT_NEAR(e.Memo()->ScrollY, (textHeight - e.ClientHeight()) / 2, textHeight / 100)
        << "a thumb position is scaled back to the text";
    EXPECT_EQ(e.Window()->verticalScrollBar()->value(), e.VScrollPos());

    // A scroll message while everything is disabled changes nothing.
    const int y = e.Memo()->ScrollY;
    {
        // The global disable flag is set while this block runs; Changing() then answers false, and
        // the page-down message must leave ScrollY untouched.
        TValueScope<bool> off(Rte_Global_Disable, true);
        e.WMVScroll(SB_PAGEDOWN, 0);
        EXPECT_FALSE(e.Changing());
    }
    EXPECT_EQ(e.Memo()->ScrollY, y);

    // The wheel: one line per notch, down and back up.
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(e.Window()->viewport(), &down);
    EXPECT_EQ(e.Memo()->ScrollY, y + 16);
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(e.Window()->viewport(), &up);
    EXPECT_EQ(e.Memo()->ScrollY, y);
}

TEST(RteEditControl, AutomaticZoomFollowsSizingOnceAndAProgramZoomSwitchesItOff) {
    TShownEdit s;
    TRteRichText& e = s.E;
    e.SetAsString(Lines(5));
    e.SetAutoZoom(rteAutoZoomFullPage);
    // The zoom chosen to fit the whole page into the 300 x 200 window, the base that later sizes
    // are compared with.
    const int fitted = e.Zooming();
    EXPECT_EQ(e.AutoZoom(), rteAutoZoomFullPage) << "the automatic zoom does not switch itself off";
    int changes = 0;
    e.OnChangeZooming = [&](TComponent*) { ++changes; };
    // A burst of sizes: one posted zoom update, applied when the event loop comes round.
    for (int h : {300, 320, 340})
        e.SetBounds(0, 0, 300, h);
    // The three size changes are only applied here, when the event loop runs; the larger height
    // must give a larger fitted zoom.
    QApplication::processEvents();
    EXPECT_GT(e.Zooming(), fitted);
    EXPECT_EQ(changes, 0) << "the automatic zoom is not reported as a change";
    // A zoom set by the program turns the automatic zoom off and is the only change counted by
    // OnChangeZooming.
    e.SetZooming(150);
    EXPECT_EQ(e.AutoZoom(), rteAutoZoomOff);
    EXPECT_EQ(changes, 1);
}

TEST(RteEditControl, LayoutModesPlaceThePageAreasAroundTheText) {
    TShownEdit s;
    TRteRichText& e = s.E;
    e.SetAsString(Lines(3));
    auto first = [&] { return e.GetFirstPar()->FirstLine; };
    EXPECT_EQ(first()->SpaceAbove, 0);
    // In layout mode the page's top margin is added as space above the first line, which pushes
    // its Y down; normal mode must put both back to 0.
    e.SetLayoutMode(rtelayLayout);
    EXPECT_GT(first()->SpaceAbove, 0) << "the top margin stands above the first line";
    EXPECT_GT(first()->Y, 0);
    e.SetLayoutMode(rtelayNormal);
    EXPECT_EQ(first()->SpaceAbove, 0);
    EXPECT_EQ(first()->Y, 0);
}

TEST(RteEditControl, MovePositionGoesWhereTheModeSays) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("one two\r\nthree");
    // Refresh lays the lines out so that the up and down moves have line positions to work from.
    e.Refresh();
    struct Case {
        int from;
        TRteMoveMode mode;
        bool extend;
        int to, selLen;
    };
    for (const Case& c :
         {Case{5, rtemHome, false, 0, 0}, Case{0, rtemEnd, false, 13, 0}, Case{0, rtemWRight, false, 4, 0},
          Case{6, rtemWLeft, false, 4, 0}, Case{0, rtemLEnd, false, 7, 0}, Case{3, rtemLStart, false, 0, 0},
          Case{2, rtemCRight, true, 3, 1}, Case{7, rtemCRight, false, 8, 0}, Case{8, rtemCLeft, false, 7, 0},
          Case{0, rtemCDown, false, 8, 0}, Case{9, rtemCUp, false, 1, 0}}) {
        // The selection is reset before each case so that the extended selection of an earlier
        // case cannot carry over.
        e.Memo()->SetSelPosLen(0, 0);
        e.SetCPPosition(c.from);
        e.MovePosition(c.mode, c.extend);
        // The paragraph break counts as one position: "one two" takes 0 to 7 and "three" starts at
        // 8, so End gives 13, CRight from 7 gives 8, CDown from 0 gives 8 and CUp from 9 gives 1.
        EXPECT_EQ(e.GetCPPosition(), c.to) << int(c.mode) << " from " << c.from;
        int pos = 0, len = 0;
        e.Memo()->GetSelPosLen(pos, len);
        EXPECT_EQ(len, c.selLen) << int(c.mode);
    }
}

TEST(RteEditControl, LogicalParagraphsStartAfterAnEmptyParagraph) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("a\r\n\r\nb\r\n\r\n  c\r\nd");
    // Paragraph starts: a 0, empty 2, b 3, empty 5, "  c" 6, d 10; the text ends at 11.
    e.SetCPPosition(11);
    EXPECT_EQ(e.CPLogicalParagraphStart(), 6);
    EXPECT_EQ(e.CPLogicalParagraphEnd(), 11);
    e.SetCPPosition(3);
    EXPECT_EQ(e.CPLogicalParagraphStart(), 3);
    EXPECT_EQ(e.CPLogicalParagraphEnd(), 6);
    {
        // Counted only where the paragraph begins with two blanks: "b" no longer starts one.
        TValueScope<bool> spaces(RteLogicalParagraphStartWithSpaces, true);
        // With the two-blank rule switched on, the empty paragraph before "b" no longer starts a
        // logical paragraph, so the search from 3 reaches back to 0.
        EXPECT_EQ(e.CPLogicalParagraphStart(), 0);
        EXPECT_EQ(e.CPLogicalParagraphEnd(), 6);
    }
}

TEST(RteEditControl, TabInTheLastCellOfTheLastRowAddsARow) {
    TRteRichText e;
    e.SetLoadFormat("RTF");
    e.SetAsString("{\\rtf1 \\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row}");
    auto count = [&] {
        int n = 0;
        for (TParagraph* p = e.GetFirstPar(); p; p = p->Next)
            ++n;
        return n;
    };
    const int before = count();
    TParagraph* last = e.GetFirstPar();
    // Walks to the last table paragraph, which must be the right-hand paragraph that ends the row,
    // so the cursor sits in the last cell of the last row.
    while (last->Next && last->Next->Props.Has(paprIsTable))
        last = last->Next;
    ASSERT_TRUE(last->Props.Has(paprIsRightPar));
    e.SetActivePar(last);
    // 9 is the Tab key code; KeyDown takes it by reference and sets it to 0 once the key is
    // consumed.
    int key = 9;
    e.KeyDown(key, ssShift);
    EXPECT_EQ(count(), before) << "Shift+Tab is not taken";
    e.KeyDown(key, 0);
    EXPECT_EQ(count(), before) << "only with rteAutoInsertRow";
    TRteEditOptions o = e.EditOptions();
    // rteAutoInsertRow lets Tab add the row; rteStreamUndoOperation is switched on together with
    // it before the Undo check below.
    o.Include(rteAutoInsertRow);
    o.Include(rteStreamUndoOperation);
    e.SetEditOptions(o);
    e.KeyDown(key, 0);
    EXPECT_EQ(key, 0) << "the key is consumed";
    // Two more paragraphs, one for each of the row's two cells.
    EXPECT_EQ(count(), before + 2);
    EXPECT_EQ(e.GetTableRowNumber(), 1) << "the cursor goes into the new row";
    for (TParagraph* c = last; c && c->Props.Has(paprIsTable); c = c->Prev)
        EXPECT_FALSE(c->Border.Kind.Has(BLBottom)) << "the old row no longer closes the table";
    e.Undo();
    EXPECT_EQ(count(), before) << "the new row is one undo step";
}

TEST(RteEditControl, CaretAndBackgroundSettingsReachTheWindowWhenItIsMade) {
    QWidget parent;
    parent.resize(320, 220);
    TRteRichText e;
    // Both caret and background are set before the window exists, and must still be in force once
    // HandleNeeded creates it.
    e.SetCaretDisabled(true);
    // The form's picture changed directly: the engine's background follows.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(4, 4);
    e.BackgroundImage()->SetGraphic(std::move(bitmap));
    e.SetParentWidget(&parent);
    e.SetBounds(0, 0, 300, 200);
    parent.show();
    e.HandleNeeded();
    QApplication::processEvents();
    ASSERT_NE(e.Memo()->BackgroundBitmap, nullptr);
    EXPECT_FALSE(e.Memo()->BackgroundBitmap->Empty());
    e.WMSetFocus();
    EXPECT_TRUE(e.CaretDisabled());
    EXPECT_TRUE(e.Caret()->GetDisabled()) << "taking the focus does not bring a disabled caret back";
    EXPECT_FALSE(e.Window()->CaretShown());

    // The cast selects the TGraphic pointer overload; clearing the picture must leave the engine
    // with no bitmap or an empty one.
    e.BackgroundImage()->SetGraphic(static_cast<const TGraphic*>(nullptr));
    EXPECT_TRUE(!e.Memo()->BackgroundBitmap || e.Memo()->BackgroundBitmap->Empty());
}

// Two printers whose measuring devices differ in resolution; the selection is the application's.
class TTwoPrinters : public TRtePrinterSource {
public:
    std::vector<std::string> Printers() override { return {"near", "far"}; }
    std::string SelectedPrinter() override { return Selected; }
    void SelectPrinter(const std::string& name) override { Selected = name; }
    std::unique_ptr<QPaintDevice> CreateDevice(int& ppiX, int& ppiY, int& technology) override {
        // "near" measures at 300 pixels per inch and any other selection at 600, so the printer in
        // use can be read from PrinterCanvasPX.
        ppiX = ppiY = Selected == "near" ? 300 : 600;
        technology = 2;
        // A 1 x 1 image is used as the measuring device.
        return std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
    }
    std::string Selected = "near";
};

TEST(RteEditControl, ReformattingMeasuresWithTheApplicationsCurrentPrinter) {
    TTwoPrinters printers;
    // The printer source is replaced by the two fake printers for the length of this test.
    TValueScope<TRtePrinterSource*> source(RteTPrinter, &printers);
    RtePrinterOpenName("near");
    ASSERT_EQ(RtePrinterName, "near");
    {
        // The control lives in its own block, so it is destroyed before RtePrinterClose runs.
        TShownEdit s;
        s.E.SetAsString(Lines(3));
        printers.Selected = "far";
        s.E.ReformatAll();
        EXPECT_EQ(RtePrinterName, "far");
        EXPECT_EQ(PrinterCanvasPX, 600);
        // With WYSIWYG mode off, reformatting is expected to leave the printer named "far" in
        // place even though the selection is "near" again.
        s.E.SetWYSIWYGMode(false);
        printers.Selected = "near";
        s.E.ReformatAll();
        EXPECT_EQ(RtePrinterName, "far") << "without printer metrics the device stays";
    }
    RtePrinterClose();
}

} // namespace
} // namespace kx
