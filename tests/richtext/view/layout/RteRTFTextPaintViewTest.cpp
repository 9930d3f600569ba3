// Painting lines on the recording canvas: runs and their colours, selection, header and footer
// texts, page gaps, borders, shading, objects and the options that printing leaves out.
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/graphics/Bitmap.h"

#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kx;
using namespace kx::test;

namespace {

class PaintView : public TViewTest {
protected:
    // The runs drawn, as texts.
    std::vector<QString> Texts() {
        std::vector<QString> t;
        for (const auto& r : Device.TextRuns())
            t.push_back(r.Text);
        return t;
    }
    QColor TextColour(const QString& text) {
        const auto r = Device.FindRun(text);
        // An invalid QColor when no run has that text, so a missing run fails the colour checks.
        return r ? r->Color : QColor();
    }
    // Counts recorded ops of one kind in one colour.
    int Count(TPaintOp::TKind kind, const QColor& colour) {
        int n = 0;
        for (const TPaintOp& op : Device.Ops())
            n += op.Kind == kind && op.Color == colour;
        return n;
    }
    // An in-line object standing as the character at pos of paragraph par's first line.
    TTextObj* PutObject(int par, int pos, const std::string& name, int widthTw, int heightTw) {
        // The object, named and sized in twips, goes to TxtObjAdd, which gives its entry the
        // Number used below.
        auto* obj = new TRteObjectBase(nullptr);
        obj->ObjName = name;
        obj->WidthTW = widthTw;
        obj->HeightTW = heightTw;
        TTextObj* e = E.TxtObjAdd(obj);
        TLine* l = Par(par)->FirstLine;
        // The character becomes the object character, and its attribute is flagged as an object
        // and tied to the entry by number.
        l->Chars[std::size_t(pos)] = RteObjectChar;
        l->Attrs[std::size_t(pos)].Style.Include(afsIsObject);
        l->Attrs[std::size_t(pos)].ObjectNo = e->Number;
        return e;
    }
    void OnPaper() {
        // Paints the 200 by 100 area with Printing on; Release hands what the canvas drew to the
        // recording device.
        E.Printing = true;
        Device.Clear();
        E.Paint_lRec(0, 0, 200, 100);
        Canvas.Release();
    }
};

// ---- runs and selection ------------------------------------------------------------------------------

struct TSelectionCase {
    const char* Name;
    // Changes the view after the selection is set and before painting.
    std::function<void(TRteRTFTextPaint&)> Setup;
    bool Highlighted;
};

class SelectionColours : public PaintView, public ::testing::WithParamInterface<TSelectionCase> {};

TEST_P(SelectionColours, SelectedRunsInHighlightColoursOnlyOnScreen) {
    E.HighLightColor = clNavy;
    E.HighLightTextColor = clYellow;
    Load({U"abcdef"});
    // Selects "bc".
    E.SetSelPosLen(1, 2);
    GetParam().Setup(E);
    PaintAll();
    const TLine* l = Line(0, 0);
    // Left edge of "b", where the highlight fill begins.
    const int bx = E.Get_lX_from_Cp(Par(0), Line(0, 0), 1);
    if (GetParam().Highlighted) {
        // The selection splits the line into three runs, the middle one in the highlight text
        // colour on the highlight fill.
        EXPECT_EQ(Texts(), (std::vector<QString>{"a", "bc", "def"}));
        EXPECT_EQ(TextColour("bc"), ToQColor(clYellow));
        EXPECT_EQ(Device.FillAt(bx + 5, l->Y + 5), ToQColor(clNavy));
    } else {
        EXPECT_EQ(Texts(), (std::vector<QString>{"abcdef"}));
        EXPECT_NE(Device.FillAt(bx + 5, l->Y + 5), ToQColor(clNavy));
    }
    // The unselected start is in the window text colour in every case.
    EXPECT_EQ(TextColour("a"), ToQColor(rteClWindowText));
}

// Painting as on paper (prOnlyPaintLine), hiding the selection and ignoring selections each draw
// one plain run.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionColours,
    ::testing::Values(
        TSelectionCase{"Screen", [](TRteRTFTextPaint&) {}, true},
        TSelectionCase{"Paper", [](TRteRTFTextPaint& e) { e.PaintMode.Include(prOnlyPaintLine); }, false},
        TSelectionCase{"HiddenSelection",
                       [](TRteRTFTextPaint& e) { e.ViewOptions.Include(rteHideSelection); }, false},
        TSelectionCase{"SelectionsIgnored",
                       [](TRteRTFTextPaint& e) { e.PaintMode.Include(prIgnoreSelections); }, false}),
    [](const ::testing::TestParamInfo<TSelectionCase>& info) { return std::string(info.param.Name); });

TEST_F(PaintView, RunsAreDrawnWithTheAdvancesTheCursorUses) {
    // A justified line: its widened spaces must put every character where the caret puts it.
    SetView(95, 100);
    Load({U"aa bb cc dd ee"});
    Par(0)->Align = paralBlock;
    E.ReformatAll();
    // A nonzero JustifyWidth shows the line was justified, so the comparison below has widened
    // spaces to test.
    ASSERT_NE(Line(0, 0)->JustifyWidth, 0);
    PaintAll();
    std::vector<int> expected, drawn;
    TLine* l = Line(0, 0);
    // Where the cursor logic puts each non-space character.
    for (int i = 0; i < l->Len; ++i)
        if (l->Chars[std::size_t(i)] != U' ')
            expected.push_back(E.Get_lX_from_Cp(Par(0), l, i));
    // Left edges of the text ops on the first line, skipping lone spaces.
    for (const TPaintOp& op : Device.Ops())
        if (op.Kind == TPaintOp::TextOp && op.Text != " " && op.Rect.top() < l->Y + l->Height)
            drawn.push_back(int(op.Rect.left()));
    EXPECT_EQ(drawn, expected);
}

TEST_F(PaintView, SixteenColourBytesHoldTextAndBackground) {
    // Without 256 colours a colour byte packs two palette indices of four bits each.
    E.Use256Colors = false;
    Load({U"ab", U"cd"});
    // 33 is 0x21: text colour 1 in the low four bits, background 2 in the high.
    Line(0, 0)->Attrs[0].TextColorNo = 33; // text colour 1 on background 2
    Line(0, 0)->Attrs[1].TextColorNo = 33;
    Par(1)->Color = 17; // a shading byte of 16 or more takes its high four bits
    Par(1)->Shading = 100;
    PaintAll();
    EXPECT_EQ(TextColour("ab"), ToQColor(E.GetColorTable(1)));
    EXPECT_EQ(Device.FillAt(5, Line(0, 0)->Y + 5), ToQColor(E.GetColorTable(2)));
    // Full shading fills the paragraph's width, here at x 150 beyond its text, with colour 1 from
    // 17 = 0x11.
    EXPECT_EQ(Device.FillAt(150, Line(1, 0)->Y + 5), ToQColor(E.GetColorTable(1)));
}

struct TUnderlineCase {
    const char* Name;
    std::function<void(TRteRTFTextPaint&, TAttr&)> Setup;
    int Lines;     // lines drawn under the run
    int Thickness; // of each
    bool Dotted;
};

class Underlines : public PaintView, public ::testing::WithParamInterface<TUnderlineCase> {};

TEST_P(Underlines, UnderTheRun) {
    SetView(200, 100);
    Load({U"abc"});
    for (int i = 0; i < 3; ++i) {
        TAttr& a = Line(0, 0)->Attrs[std::size_t(i)];
        a.Size = 40; // 53 units high: a single underline is 5 thick, a double one 2
        GetParam().Setup(E, a);
    }
    E.ReformatAll();
    PaintAll();
    const TLine* l = Line(0, 0);
    int lines = 0;
    for (const TPaintOp& op : Device.Ops()) {
        // Under the run: the second line of a double underline lies two pen widths above the first.
        const bool below = op.Rect.top() > l->Y + l->Base - 5 && op.Rect.bottom() <= l->Y + l->Height &&
                           op.Rect.width() >= 29 && op.Color != QColor(Qt::white);
        // Only fills and shapes count as underlines.
        if (!below || (op.Kind != TPaintOp::FillOp && op.Kind != TPaintOp::ShapeOp))
            continue;
        ++lines;
        // Dotted lines are checked for a dash pattern instead of a height.
        if (GetParam().Dotted)
            EXPECT_GT(op.Dash, 0);
        else
            EXPECT_EQ(int(op.Rect.height()), GetParam().Thickness);
    }
    EXPECT_EQ(lines, GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Underlines,
    ::testing::Values(TUnderlineCase{"Single",
                                     [](TRteRTFTextPaint&, TAttr& a) { a.Style.Include(afsUnderline); }, 1, 5,
                                     false},
                      TUnderlineCase{"Fine",
                                     [](TRteRTFTextPaint& e, TAttr& a) {
                                         e.ViewOptions.Include(rteDrawFineUnderlines);
                                         a.Style.Include(afsUnderline);
                                     },
                                     1, 1, false},
                      TUnderlineCase{"Double",
                                     [](TRteRTFTextPaint& e, TAttr& a) {
                                         a.Style.Include(afsBookmark);
                                         e.BookmarkTextAttr->SetUnderline(tsTRUE);
                                         e.BookmarkTextAttr->SetDoubleUnderline(true);
                                     },
                                     2, 2, false},
                      TUnderlineCase{"HyperlinkDotted",
                                     [](TRteRTFTextPaint& e, TAttr& a) {
                                         // Dotted as a pen one pixel wide; a wider one draws solid, as GDI's
                                         // do.
                                         e.ViewOptions.Include(rteDrawFineUnderlines);
                                         a.Style.Include(afsHyperLink);
                                         e.HyperlinkTextAttr->SetUnderline(tsTRUE);
                                     },
                                     1, 0, true},
                      TUnderlineCase{"None", [](TRteRTFTextPaint&, TAttr&) {}, 0, 0, false}),
    [](const ::testing::TestParamInfo<TUnderlineCase>& info) { return std::string(info.param.Name); });

TEST_F(PaintView, ParagraphEndsAndSoftBreaksShowTheirMarks) {
    E.ViewOptions.Include(rteShowCR);
    Load({U"ab"});
    // Finds the paragraph mark, U+00B6, drawn as its own text op.
    auto markAt = [this]() -> int {
        for (const TPaintOp& op : Device.Ops())
            if (op.Kind == TPaintOp::TextOp && op.Text == QString(QChar(0xB6)))
                return int(op.Rect.left());
        return -1;
    };
    PaintAll();
    // The mark stands right after the text, at position 2.
    EXPECT_EQ(markAt(), E.Get_lX_from_Cp(Par(0), Line(0, 0), 2));
    E.ViewOptions.Exclude(rteShowCR);
    PaintAll();
    EXPECT_EQ(markAt(), -1);
}

TEST_F(PaintView, NumberDrawnInItsBoxBeforeTheText) {
    Load({U"item"});
    // 360 twips at 15 per pixel is 24 pixels.
    Par(0)->NumberStyle = AddNumberStyle(E, 360); // 24 pixels
    Par(0)->Number = 7;
    E.ReformatAll();
    PaintAll();
    // The number and the text share a base line and a colour, so they join into one recorded run:
    // their places are those of their first characters.
    auto xOf = [&](const QString& ch) {
        for (const TPaintOp& op : Device.Ops())
            if (op.Kind == TPaintOp::TextOp && op.Text.startsWith(ch))
                return int(op.Rect.left());
        return -1;
    };
    ASSERT_TRUE(Device.FindRun("7.item").has_value());
    const int text = E.Get_lX_from_Cp(Par(0), Line(0, 0), 0);
    // The number starts GetNumberExtra pixels left of the text.
    EXPECT_EQ(xOf("7"), text - E.GetNumberExtra(Par(0), Line(0, 0)));
    EXPECT_EQ(xOf("i"), text);
}

// ---- outside a paint event ---------------------------------------------------------------------------

TEST_F(PaintView, OutsideAPaintEventLinesAndTheViewAreOnlyMarked) {
    Load({U"one", U"two"});
    Host.Reset();
    Device.Clear();
    // Outside the paint event Paint_line only invalidates the line's band across the 200-wide
    // client.
    E.Paint_line(Par(1), Line(1, 0));
    const TLine* l = Line(1, 0);
    ASSERT_EQ(Host.Invalidated.size(), 1u);
    EXPECT_EQ(Host.Invalidated[0], (TRect{0, l->Y, 200, l->Y + l->Height}));
    // RePaint invalidates the whole client.
    E.RePaint();
    ASSERT_EQ(Host.Invalidated.size(), 2u);
    EXPECT_EQ(Host.Invalidated[1], Host.Client);
    Canvas.Release();
    // Releasing the canvas shows nothing was drawn by either call.
    EXPECT_TRUE(Device.Ops().empty());
    // The paint event paints.
    PaintAll();
    EXPECT_EQ(Texts(), (std::vector<QString>{"one", "two"}));
}

// ---- header and footer ---------------------------------------------------------------------------------

class HeaderFooter : public PaintView {
protected:
    void SetUp() override {
        Load({U"body"});
        E.SetColorTable(3, clRed); // after Load: clearing the text resets the colours
        // A header for all pages; its text goes into a new paragraph, added with the red
        // attribute.
        TRteSpecialTextProperty* s = E.CreateSpecialText(rteraOnAllPages, true);
        TParagraph* p = nullptr;
        E.NewParagraph(p, 4);
        TLine* l = p->FirstLine;
        TAttr red = E.ActAttr;
        red.TextColorNo = 3;
        E.AppendToLine(p, l, U"Head", red);
        s->SetFirstPar(p);
        // The header area is laid out above the page; word wrap is off so the page's width holds.
        E.LayoutMargins = TRteLayoutMargins{rtemaHeader};
        E.WordWrap = false;
        E.UpdatePageInfo(false);
        // The page's first line with the header area above it.
        Line(0, 0)->Y = 30;
        Line(0, 0)->SpaceAbove = 30;
    }
};

TEST_F(HeaderFooter, GreyOnScreenUnlessAskedOtherwise) {
    PaintAll();
    // On screen header text is grey, 0x808080, whatever its own colour.
    EXPECT_EQ(TextColour("Head"), ToQColor(0x808080));
    EXPECT_EQ(TextColour("body"), ToQColor(rteClWindowText));
    const auto head = Device.FindRun("Head");
    ASSERT_TRUE(head.has_value());
    EXPECT_LT(head->Y, 30); // above the first body line
    // With this option the header keeps the red of colour 3.
    E.ViewOptions.Include(rteDontGrayHeaderFooterInLayout);
    PaintAll();
    EXPECT_EQ(TextColour("Head"), ToQColor(clRed));
}

TEST_F(HeaderFooter, InTheirOwnColoursOnPaper) {
    // The print road paints the header's lines with the header mark raised.
    E.Printing = true;
    // With both flags the header paragraph is painted in its own colour.
    E.HeaderFooterPainting = true;
    // The first paragraph of the header found at index 0.
    TParagraph* p = E.FindSpecialText(0, true, true)->Paragraphs();
    Device.Clear();
    E.Paint_line(p, p->FirstLine);
    Canvas.Release();
    EXPECT_EQ(TextColour("Head"), ToQColor(clRed));
}

TEST_F(HeaderFooter, NotOnTheFirstPageWhenSoAsked) {
    // The view shows the first page, so no header is drawn.
    E.PrintHeaderFooter = rterNotOnFirstPage;
    PaintAll();
    EXPECT_FALSE(Device.FindRun("Head").has_value());
}

// ---- page gaps ---------------------------------------------------------------------------------------

struct TGapCase {
    const char* Name;
    // Manual sets paprNewPage on the second paragraph, Automatic listAutoNewPage on its line;
    // OnlyManual hides automatic breaks.
    bool Manual, Automatic, OnlyManual;
    int Style; // 0 none, 1 dotted, 2 dashed, 3 solid
};

class PageGaps : public PaintView, public ::testing::WithParamInterface<TGapCase> {};

TEST_P(PageGaps, LineStyleByKindOfBreak) {
    const TGapCase& c = GetParam();
    Load({U"one", U"two"});
    E.LayoutMargins = TRteLayoutMargins{rtemaPageGap};
    if (c.OnlyManual)
        E.LayoutMargins.Include(rtemaOnlyManualPBreaks);
    TLine* last = Line(0, 0);
    // The first line's 20 units below form the gap, and the second line is moved down to leave
    // room for it.
    last->SpaceBelow = 20;
    Line(1, 0)->Y += 20;
    if (c.Manual)
        Par(1)->Props.Include(paprNewPage);
    if (c.Automatic)
        Line(1, 0)->Flags.Include(listAutoNewPage);
    PaintAll();
    // The gap's middle, where its line is drawn.
    const int mid = last->Y + last->Height + 10;
    int dotted = 0, dashed = 0, solid = 0;
    for (const TPaintOp& op : Device.Ops()) {
        // Only ops at most 1 off the middle and at least 100 wide count.
        if (std::abs(op.Rect.top() - mid) > 1 || op.Rect.width() < 100)
            continue;
        // Dashes shorter than 10 count as dotted, longer ones as dashed.
        if (op.Kind == TPaintOp::ShapeOp && op.Dash > 0)
            (op.Dash < 10 ? dotted : dashed) += 1;
        else if (op.Kind == TPaintOp::FillOp && op.Color == ToQColor(rteClWindowText) &&
                 op.Rect.height() <= 1)
            ++solid;
    }
    EXPECT_EQ(dotted, c.Style == 1 ? 1 : 0);
    EXPECT_EQ(dashed, c.Style == 2 ? 1 : 0);
    EXPECT_EQ(solid, c.Style == 3 ? 1 : 0);
}

// A manual break is dashed; an automatic one dotted, or hidden when only manual ones show; the
// text's end solid.
INSTANTIATE_TEST_SUITE_P(Cases, PageGaps,
                         ::testing::Values(TGapCase{"Manual", true, false, false, 2},
                                           TGapCase{"Automatic", false, true, false, 1},
                                           TGapCase{"AutomaticWhenOnlyManualShown", false, true, true, 0},
                                           TGapCase{"ManualWhenOnlyManualShown", true, false, true, 2},
                                           TGapCase{"EndOfText", false, false, false, 3}),
                         [](const ::testing::TestParamInfo<TGapCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(PaintView, PageNumberInTheGapRightAligned) {
    Load({U"one", U"two"});
    E.LayoutMargins = TRteLayoutMargins{rtemaPageGap};
    E.ViewOptions.Include(rteShowPageNRinGap);
    Line(0, 0)->SpaceBelow = 20;
    Line(1, 0)->Flags.Include(listAutoNewPage);
    PaintAll();
    // The page number, with a leading space, stands right-aligned just inside the client's
    // 200-unit right edge.
    const auto number = Device.FindRun(" 1");
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->Text, " 1");
    EXPECT_EQ(number->Family, "Liberation Sans");
    EXPECT_GT(number->X, 180);
    EXPECT_LT(number->X, 200);
    // The gap line stops before the number.
    for (const TPaintOp& op : Device.Ops())
        if (op.Kind == TPaintOp::ShapeOp && op.Dash > 0) {
            EXPECT_LE(op.Rect.right(), number->X + 1);
        }

    // The event replaces the gap text; page counts from 0.
    E.OnPageGapText = [](TComponent*, int page, std::string& text) {
        text = "page " + std::to_string(page + 1);
    };
    PaintAll();
    EXPECT_TRUE(Device.FindRun("page 1").has_value());
}

TEST_F(PaintView, DeskAroundThePageWithItsEdge) {
    E.DeskColor = clGray;
    // The page starts 20 units in; the desk fills what lies left of it.
    E.TextLeftBase = 20;
    E.WordWrap = false;
    Load({U"one"});
    E.LayoutMargins = TRteLayoutMargins{rtemaLeft, rtemaRight, rtemaDrawFrame};
    E.UpdatePageInfo(false);
    PaintAll();
    EXPECT_EQ(Device.FillAt(5, 5), ToQColor(clGray));
    // The frame's line is drawn at 19, just left of the page.
    EXPECT_EQ(Device.FillAt(19, 5), ToQColor(rteClWindowText)); // the page's left edge
    // Inside the page, the window colour.
    EXPECT_EQ(Device.FillAt(25, 5), ToQColor(ColorToRGB(clWindow)));
}

TEST_F(PaintView, OverAPictureARunIsComposedInTheSharedBufferWhenAsked) {
    // An 8 by 8 yellow tile.
    E.BackgroundBitmap = std::make_unique<TBitmap>();
    E.BackgroundBitmap->SetSize(8, 8);
    E.BackgroundBitmap->Canvas().Brush.SetColor(clYellow);
    E.BackgroundBitmap->Canvas().FillRect(TRect{0, 0, 8, 8});
    Load({U"ink"});
    const int runLeft = E.Get_lX_from_Cp(Par(0), Line(0, 0), 0);
    const int runRight = E.Get_lX_from_Cp(Par(0), Line(0, 0), 3);
    auto runTexts = [&] {
        int n = 0;
        for (const TPaintOp& op : Device.Ops())
            n += op.Kind == TPaintOp::TextOp;
        return n;
    };
    auto runCopies = [&] {
        int n = 0;
        for (const TPaintOp& op : Device.Ops())
            n += op.Kind == TPaintOp::ImageOp &&
                 op.Rect.toRect() == QRect(runLeft, 0, runRight - runLeft, Line(0, 0)->Height);
        return n;
    };

    // Without the switch the picture is tiled under the run and the text drawn over it.
    PaintAll();
    EXPECT_GT(runTexts(), 0);
    EXPECT_EQ(runCopies(), 0);

    // With it the run reaches the view as one copy of the bitmap, which holds the picture and the ink.
    E.ViewOptions.Include(rteUseDoubleBuffer);
    PaintAll();
    EXPECT_EQ(runTexts(), 0);
    EXPECT_EQ(runCopies(), 1);
    // The run's part of the shared buffer: yellow pixels are picture, any others ink.
    const QImage composed = RteDoubleBuffer().ToImage().copy(0, 0, runRight - runLeft, Line(0, 0)->Height);
    int picture = 0, ink = 0;
    for (int py = 0; py < composed.height(); ++py)
        for (int px = 0; px < composed.width(); ++px)
            (composed.pixelColor(px, py) == QColor(Qt::yellow) ? picture : ink)++;
    EXPECT_GT(picture, 0);
    EXPECT_GT(ink, 0);
}

// ---- what printing leaves out -------------------------------------------------------------------------

struct TIgnoreCase {
    const char* Name;
    TRtePrintOption Option;
};

class PrintOptions : public PaintView, public ::testing::WithParamInterface<TIgnoreCase> {
protected:
    // A bordered, shaded paragraph with an object, in colours that tell them apart.
    void SetUp() override {
        Load({U"a b"});
        E.SetColorTable(3, clLime);
        E.SetColorTable(4, clRed);
        // A box border, 30 twips wide, in colour 4 (red).
        Par(0)->Border.Kind = TBorderTypes{BlEnabled, BLBox};
        Par(0)->Border.Width = 30;
        Par(0)->Border.ColorLeft = Par(0)->Border.ColorTop = Par(0)->Border.ColorRight =
            Par(0)->Border.ColorBottom = 4;
        // With 256 colours Par.Color is a palette index, 3 (lime).
        E.Use256Colors = true;
        Par(0)->Color = 3;
        Par(0)->Shading = 100;
        // An unnamed object of 20 × 10 pixels, whose box is drawn in black.
        PutObject(0, 1, "", 300, 150);
        E.ReformatAll();
    }
};

TEST_P(PrintOptions, LeaveTheirPartOut) {
    const TRtePrintOption option = GetParam().Option;
    // Whether the part the option names appears in the recording.
    auto drawn = [&] {
        switch (option) {
        case rteIgnoreBorders:
            return Count(TPaintOp::FillOp, ToQColor(clRed)) > 0;
        case rteIgnoreShading:
            return Count(TPaintOp::FillOp, ToQColor(clLime)) > 0;
        case rteIgnoreGraphics:
            return Count(TPaintOp::ShapeOp, ToQColor(clBlack)) > 0; // the object's box
        default:
            return !Texts().empty();
        }
    };
    // Drawn first without the option, then left out with it.
    OnPaper();
    EXPECT_TRUE(drawn());
    E.PrintOptions.Include(option);
    OnPaper();
    EXPECT_FALSE(drawn());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintOptions,
    ::testing::Values(TIgnoreCase{"Borders", rteIgnoreBorders}, TIgnoreCase{"Shading", rteIgnoreShading},
                      TIgnoreCase{"Graphics", rteIgnoreGraphics}, TIgnoreCase{"Text", rteIgnoreText}),
    [](const ::testing::TestParamInfo<TIgnoreCase>& info) { return std::string(info.param.Name); });

TEST_F(PaintView, OnScreenTheOptionsOfPrintingDoNotApply) {
    Load({U"ab"});
    E.SetColorTable(4, clRed);
    E.Use256Colors = true;
    Par(0)->Border.Kind = TBorderTypes{BlEnabled, BLBox};
    Par(0)->Border.ColorLeft = 4;
    // Both options are set, yet on screen the border and the text are still drawn.
    E.PrintOptions = TRtePrintOptions{rteIgnoreBorders, rteIgnoreText};
    PaintAll();
    EXPECT_GT(Count(TPaintOp::FillOp, ToQColor(clRed)), 0);
    EXPECT_FALSE(Texts().empty());
}

// ---- objects -----------------------------------------------------------------------------------------

TEST_F(PaintView, AnObjectThatCannotPaintItselfShowsAPlaceholder) {
    // The '?' in each line becomes an object: one named, one with no name.
    Load({U"a?b", U"c?d"});
    PutObject(0, 1, "Chart", 600, 300);
    PutObject(1, 1, "", 600, 300);
    E.ReformatAll();
    PaintAll();
    // Its name inside a frame...
    EXPECT_TRUE(Device.FindRun("Chart").has_value());
    const int x = E.Get_lX_from_Cp(Par(0), Line(0, 0), 1);
    int frames = 0, crosses = 0;
    for (const TPaintOp& op : Device.Ops()) {
        // The frame starts at the object's x and is about 40 wide (600 twips).
        if (op.Kind == TPaintOp::ShapeOp && int(op.Rect.left()) == x && int(op.Rect.width()) >= 39)
            ++frames;
        // Black shapes at least 30 × 15 on the second line: the box and its two diagonals.
        if (op.Kind == TPaintOp::ShapeOp && op.Rect.top() >= Line(1, 0)->Y - 5 && op.Rect.width() > 30 &&
            op.Rect.height() > 15 && op.Color == ToQColor(clBlack))
            ++crosses;
    }
    EXPECT_GE(frames, 1);
    // ... and without a name a black box crossed twice.
    EXPECT_EQ(crosses, 3);
}

TEST_F(PaintView, ThirtyOneObjectsKeepThirtyRectangles) {
    // 320 wide fits all 31 ten-pixel objects on one line.
    SetView(320, 100);
    Load({std::u32string(31, U'x')});
    std::vector<TTextObj*> objects;
    for (int i = 0; i < 31; ++i)
        objects.push_back(PutObject(0, i, "o", 150, 150));
    E.ReformatAll();
    PaintAll();
    // Painting 31 objects leaves 30 entries, the first object's in front.
    ASSERT_EQ(E.ObjectRects.size(), 30u);
    EXPECT_EQ(E.ObjectRects.front().Obj, objects.front());
    EXPECT_EQ(E.ObjectRects.back().Obj, objects.back()); // the 30th entry was overwritten
    // An object painted again keeps its entry.
    E.StretchDraw(TRect{0, 0, 10, 10}, TRect{0, 0, 10, 10}, 10, 10, objects.front());
    EXPECT_EQ(E.ObjectRects.size(), 30u);
    EXPECT_EQ(E.ObjectRects.front().X, 0);
}

TEST_F(PaintView, PositionedObjectsAtTheirAnchor) {
    Load({U"one", U"two"});
    auto* obj = new TRteObjectBase(nullptr);
    obj->ObjName = "Pic";
    obj->WidthTW = 900;
    obj->HeightTW = 450;
    TTextObj* e = E.TxtObjAdd(obj);
    // Anchored to paragraph 1 without text wrap, offset 100 right and 10 down.
    e->Anchor = rteotPar;
    e->Wrap = rtewrNone;
    e->AnchorIndex = 1;
    e->XOffset = 1500; // 100 pixels
    e->YOffset = 150;  // 10 pixels
    // Used marks the object for painting.
    e->Used = true;
    PaintAll();
    const auto name = Device.FindRun("Pic");
    ASSERT_TRUE(name.has_value());
    EXPECT_GE(name->X, 100);
    EXPECT_GT(name->Y, Line(1, 0)->Y + 10);
}

} // namespace
