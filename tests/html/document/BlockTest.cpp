// Block boxes: vertical margins that collapse, widths with "auto" margins, floats, list markers,
// display none, the page-break rules of printed pages, and the tiles of background pictures.
#include "LayoutSupport.h"
#include "html/document/BackgroundTiles.h"
#include "html/document/TableBlock.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TBlock* FindBlock(TSectionList& root, const std::string& tagClass, int nth = 0) {
    for (TBlock* b : Blocks(root))
        if (b->TagClass == tagClass && nth-- == 0)
            return b;
    return nullptr;
}

TEST(Block, AdjacentVerticalMarginsCollapse) {
    struct TCase {
        int Bottom, Top, Gap;
    } cases[] = {{20, 10, 20}, {-5, 10, 5}, {-5, -10, -10}, {10, 20, 20}, {0, 0, 0}};
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Layout("<div class=a style='margin-bottom:" + std::to_string(c.Bottom) +
                       "px'>one</div><div class=b style='margin-top:" + std::to_string(c.Top) +
                       "px'>two</div>",
                   400);
        TBlock* a = FindBlock(doc.Root, "div.a");
        TBlock* b = FindBlock(doc.Root, "div.b");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->ContentTop - a->ClientContentBot, c.Gap) << c.Bottom << "/" << c.Top;
    }
}

TEST(Block, FirstBlockSharesTheBodyTopMargin) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:8px'><p style='margin-top:16px'>text</p></body>", 400);
    TBlock* body = FindBlock(doc.Root, "body.");
    TBlock* p = FindBlock(doc.Root, "p.");
    ASSERT_TRUE(body && p);
    EXPECT_EQ(p->ContentTop - body->ContentTop, 8);
}

TEST(Block, AutoMarginsAndWidths) {
    struct TCase {
        const char* Style;
        int Width, Left, Right;
    } cases[] = {
        {"", 600, 0, 0},                                                     // auto width fills the width
        {"width:200px; margin-left:auto; margin-right:auto", 200, 200, 200}, // centred
        {"width:200px; margin-left:auto", 200, 400, 0},
        {"width:200px; margin-right:auto; margin-left:50px", 200, 50, 350},
        {"margin-left:auto; margin-right:auto", 600, 0, 0},        // auto margins of an auto width are 0
        {"width:200px; float:left; margin-right:auto", 200, 0, 0}, // a float's auto right margin is 0
        {"width:100%; padding:10px", 580, 0, 0},                   // a percentage leaves room for the padding
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Layout(std::string("<body style='margin:0'><div class=t style='") + c.Style + "'>x</div>", 600);
        TBlock* d = FindBlock(doc.Root, "div.t");
        ASSERT_TRUE(d) << c.Style;
        EXPECT_EQ(d->NewWidth, c.Width) << c.Style;
        EXPECT_EQ(d->MargArray[MI(MarginLeft)], c.Left) << c.Style;
        EXPECT_EQ(d->MargArray[MI(MarginRight)], c.Right) << c.Style;
    }
}

TEST(Block, FloatsLeaveTheFlowAndTextWrapsBesideThem) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'><div class=f style='float:right; width:100px; height:50px'>f</div>"
               "<div class=n>next</div>",
               400);
    TBlock* f = FindBlock(doc.Root, "div.f");
    TBlock* n = FindBlock(doc.Root, "div.n");
    ASSERT_TRUE(f && n);
    EXPECT_EQ(f->SectionHeight, 0);
    EXPECT_EQ(f->ContentLeft, 300);
    EXPECT_EQ(n->ContentTop, f->ContentTop); // the next block starts level with the float
    const auto texts = Texts(*n->MyCell);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->TextWidth, 300); // its text ends where the float starts
    EXPECT_GE(doc.Height, 50);           // the float hangs into the document's height
}

TEST(Block, RelativeOffsets) {
    // An offset that is not given ("auto") leaves the block where the flow puts it; a given one
    // moves the content by that much.
    struct TCase {
        const char* Style;
        int Down, Right;
    } cases[] = {{"position:relative", 0, 0}, {"position:relative; top:10px; left:7px", 10, 7}};
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Layout(std::string("<body style='margin:0'><p style='margin:0'>above</p><div class=r style='") +
                       c.Style + "'>x</div>",
                   400);
        TBlock* r = FindBlock(doc.Root, "div.r");
        ASSERT_TRUE(r) << c.Style;
        EXPECT_EQ(r->TopP, c.Down) << c.Style;
        EXPECT_EQ(r->LeftP, c.Right) << c.Style;
        const auto texts = Texts(*r->MyCell);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->YDraw, r->ContentTop + c.Down) << c.Style;
    }
}

TEST(Block, DisplayNoneTakesNoRoomAndDrawsNothing) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'><div class=h style='display:none; background-color:red; width:300px'>"
               "hidden</div><div class=v>seen</div>",
               400);
    TBlock* h = FindBlock(doc.Root, "div.h");
    ASSERT_TRUE(h);
    int mn = -1, mx = -1;
    h->MinMaxWidth(doc.Canvas, mn, mx);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(h->SectionHeight, 0);
    EXPECT_EQ(h->DrawHeight, 0);
    EXPECT_EQ(FindBlock(doc.Root, "div.v")->ContentTop, 0);
    doc.Paint();
    for (int y = 0; y < 40; y += 5)
        EXPECT_NE(doc.Pixel(100, y), 0xFF0000u) << y;
}

TEST(Block, PreferredWidthsCountTheBox) {
    TLaidOutDocument doc;
    doc.Layout("<div class=a style='padding:5px; margin-left:20px'>abc defgh</div>"
               "<div class=b style='width:300px; border:2px solid'>abc</div>",
               800);
    int mn = 0, mx = 0;
    FindBlock(doc.Root, "div.a")->MinMaxWidth(doc.Canvas, mn, mx);
    EXPECT_EQ(mn, 50 + 30); // the longest word, the left margin and both paddings
    EXPECT_EQ(mx, 90 + 30);
    FindBlock(doc.Root, "div.b")->MinMaxWidth(doc.Canvas, mn, mx);
    EXPECT_EQ(mn, 304); // a given width counts for both
    EXPECT_EQ(mx, 304);
}

TEST(Block, ListMarkers) {
    TLaidOutDocument doc;
    std::string ol = "<ol type=i>";
    for (int i = 0; i < 25; ++i)
        ol += "<li>r";
    ol += "</ol><ol type=a>";
    for (int i = 0; i < 27; ++i)
        ol += "<li>a";
    ol += "</ol><ol start=0 type=A><li>z</ol>";
    doc.Layout(ol + "<ul><li>1<ul><li>2<ul><li>3<ul><li>4</ul></ul></ul></ul>", 400);
    std::vector<TBlockLI*> items;
    for (TBlock* b : Blocks(doc.Root))
        if (auto* li = dynamic_cast<TBlockLI*>(b))
            items.push_back(li);
    ASSERT_EQ(items.size(), 25u + 27u + 1u + 4u);
    EXPECT_EQ(items[2]->MarkerText(), u"iii.");
    EXPECT_EQ(items[18]->MarkerText(), u"xix.");
    for (int i = 19; i < 25; ++i)
        EXPECT_EQ(items[static_cast<std::size_t>(i)]->MarkerText(), u"xx.") << i + 1;
    EXPECT_EQ(items[25]->MarkerText(), u"a.");
    EXPECT_EQ(items[25 + 26]->MarkerText(), u"z.");
    EXPECT_EQ(items[52]->MarkerText(), u"0."); // no letter below 1
    EXPECT_EQ(items[53]->ListStyleType, lbDisc);
    EXPECT_EQ(items[54]->ListStyleType, lbCircle);
    EXPECT_EQ(items[55]->ListStyleType, lbSquare);
    EXPECT_EQ(items[56]->ListStyleType, lbDisc);
    EXPECT_EQ(items[53]->MarkerText(), u"");

    // The marker stands on the first line's base line, left of the content.
    TBlockLI* first = items[53];
    const auto texts = Texts(*first->MyCell);
    ASSERT_FALSE(texts.empty());
    const LineRec& line = *texts[0]->Lines[0];
    EXPECT_EQ(first->FirstLineHt, texts[0]->YDraw + line.SpaceBefore + line.LineHt - line.Descent);
    doc.Paint(first->FirstLineHt - 100);
    const int xm = first->ContentLeft;
    const int b = 100;
    EXPECT_EQ(doc.Pixel(xm - 13, b - 4), 0u);        // the disc, in the text colour
    EXPECT_EQ(doc.Pixel(xm - 20, b - 4), 0xFFFFFFu); // nothing further left
    EXPECT_GE(first->ContentLeft - first->MargArray[MI(MarginLeft)], 0);
}

// A page anyone may drop into a collection folder can give numbers at the ends of int: they lay out
// and draw as the largest lengths the layout takes.
TEST(Block, NumbersAtTheEndsOfIntLayOut) {
    const char* const pages[] = {
        "<table width=2147483647 border=2147483647 cellpadding=2147483647 cellspacing=2147483647><tr>"
        "<td width=2147483647 colspan=2147483647 rowspan=2147483647>a</td></tr></table>",
        "<img width=2147483647 height=2147483647 hspace=2147483647 vspace=2147483647 border=2147483647>",
        "<div style='margin-left:2147483647px;padding:99999999999px;width:2147483647px;"
        "font-size:2147483647px;text-indent:-2147483648px'>css</div>",
        "<p style='margin-top:2147483647px'>a</p><p style='margin-bottom:-2147483648px'>b</p>",
        "<ol start=2147483647><li>a<li value=-2147483648>b<li>c</ol>",
        "<div style='float:left;width:2147483647px'>f</div><div style='left:2147483647px;position:relative'>"
        "g</div>",
    };
    for (const char* page : pages) {
        TLaidOutDocument doc;
        doc.Layout(page, 400);
        EXPECT_GT(doc.Height, 0) << page;
        doc.Paint();
    }
}

TEST(Block, PrintedPageBreakRules) {
    // A block that asks for a break before it, at the top of a page: the page is not ended empty.
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'><p style='margin:0'>one</p>"
               "<div class=b style='page-break-before:always; margin:0'>two</div>",
               400);
    TBlock* b = FindBlock(doc.Root, "div.b");
    ASSERT_TRUE(b);
    doc.Root.Printing = true;
    const int pageHeight = 100;
    auto printPage = [&](int top) {
        doc.Root.YOff = top;
        doc.Root.PageBottom = top + pageHeight;
        doc.Root.FirstPageItem = true;
        doc.Image.fill(Qt::white);
        doc.Root.Draw(doc.Canvas, TRect{0, 0, 400, pageHeight}, 400, 0, 0, 0, 0);
        doc.Canvas.Release();
        return doc.Root.PageBottom;
    };
    EXPECT_EQ(printPage(0), b->YDraw);                     // the first page ends above the block
    EXPECT_EQ(printPage(b->YDraw), b->YDraw + pageHeight); // on its own page it is drawn: no empty page

    // A table block starting low on a page moves to the next page when it fits on one.
    TLaidOutDocument tdoc;
    tdoc.Layout("<table><tr><td>cell</td></tr></table>", 400);
    TTableBlock* table = nullptr;
    for (TBlock* blk : Blocks(tdoc.Root))
        if (auto* t = dynamic_cast<TTableBlock*>(blk))
            table = t;
    ASSERT_TRUE(table);
    tdoc.Root.Printing = true;
    struct TCase {
        int Y, Height, PageBottom;
    } cases[] = {
        {70, 50, 70},   // 70 % down, shorter than a page: the page ends above it
        {70, 150, 100}, // taller than a page: it starts where it is
        {50, 80, 100},  // in the upper two thirds: it starts where it is
    };
    for (const TCase& c : cases) {
        table->YDraw = c.Y;
        table->SectionHeight = c.Height;
        table->DrawHeight = c.Height;
        tdoc.Root.YOff = 0;
        tdoc.Root.PageBottom = pageHeight;
        table->Draw1(tdoc.Canvas, TRect{0, 0, 400, pageHeight}, *tdoc.Root.IMgr, 0, 0, 0);
        EXPECT_EQ(tdoc.Root.PageBottom, c.PageBottom) << c.Y << " " << c.Height;
    }
}

// A background picture's tiles let what lies beneath show through as much as their mask's grey
// levels say: clear, half and opaque.
TEST(Block, BackgroundTilesKeepPartTransparency) {
    TBitmap tiles;
    tiles.SetPixelFormat(pf24bit);
    QImage red(3, 1, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    tiles.SetSize(3, 1);
    tiles.AssignImage(red);
    TBitmap mask;
    std::vector<QRgb> grey;
    for (int v = 0; v < 256; ++v)
        grey.push_back(qRgb(v, v, v));
    mask.SetPixelFormat(pf8bit);
    mask.SetPalette(grey);
    QImage levels(3, 1, QImage::Format_Grayscale8);
    levels.scanLine(0)[0] = 255;
    levels.scanLine(0)[1] = 128;
    levels.scanLine(0)[2] = 0;
    mask.SetSize(3, 1);
    mask.AssignImage(levels);
    const QImage band = TileBand(tiles, &mask, false, 0, 1);
    EXPECT_EQ(qAlpha(band.pixel(0, 0)), 0);
    EXPECT_EQ(band.pixel(1, 0), qRgba(255, 0, 0, 127));
    EXPECT_EQ(band.pixel(2, 0), qRgb(255, 0, 0));
}

} // namespace
} // namespace kx::test
