// Painting tables: cell backgrounds and frames, CSS cell borders, the table's raised border, the
// clipping of a cell's content to its box; and copies of tables for printing.
#include "LayoutSupport.h"
#include "TableSupport.h"

#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

constexpr QRgb White = 0xFFFFFF;

// The screen colour of a colour value, as a pixel compares.
QRgb Rgb(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return qRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF) & 0xFFFFFF;
}

// Whether any pixel of the rectangle is darker than mid grey.
bool HasInk(const TLaidOutDocument& doc, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (qGray(doc.Image.pixel(x, y)) < 128)
                return true;
    return false;
}

TEST(TableDraw, CellBackgroundsAndFrames) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'><table border=3 cellspacing=4 cellpadding=6><tr><td bgcolor=#ff0000>aa"
               "<td style='border:1px solid #0000ff'>bb<td></table>",
               400);
    ThtmlTable& t = *FindTable(doc.Root);
    doc.Paint();
    const TCellList& row = *t.Rows[0];
    const int y = t.YDraw;
    const int x0 = t.DrawX;
    const TCellObj& red = *row[0];
    const TCellObj& blue = *row[1];
    // Inside the first cell's padding: its colour; in the spacing before it: the page.
    EXPECT_EQ(doc.Pixel(x0 + 4 + 2, y + 4 + 3), Rgb(0x0000FF));
    EXPECT_EQ(doc.Pixel(x0 + 1, y + 10), White);
    // Its sunken frame: the left edge in the dark colour.
    EXPECT_EQ(doc.Pixel(x0 + 4, y + 10), Rgb(clBtnShadow));
    // The second cell's CSS border: one blue pixel all round.
    const int x1 = x0 + red.Wd;
    EXPECT_EQ(doc.Pixel(x1 + 4, y + 10), Rgb(0xFF0000));
    EXPECT_EQ(doc.Pixel(x1 + blue.Wd - 1, y + 10), Rgb(0xFF0000));
    EXPECT_EQ(doc.Pixel(x1 + 4 + 2, y + 10), White);
    // An empty cell of a bordered table has no frame.
    const int x2 = x1 + blue.Wd;
    EXPECT_FALSE(HasInk(doc, x2 + 4, y + 4, x2 + row[2]->Wd, y + row[2]->Ht));
    // The table's raised border: its left edge in the light colour (silver on a white page).
    TTableBlock* tb = TableBlocks(doc.Root).at(0);
    EXPECT_TRUE(tb->TableBorder);
    EXPECT_EQ(doc.Pixel(tb->MyRect.Left, y + 20), 0xC0C0C0u);
    EXPECT_FALSE(doc.Canvas.ClipRegion()); // every cell gave its clipping back
}

TEST(TableDraw, CellBackgroundImages) {
    // A picture tiles the cell's box; one that fails to load leaves the cell without it.
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(8, 8);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    picture.AssignImage(red);
    for (const bool loads : {true, false}) {
        TLaidOutDocument doc;
        doc.Parse("<body style='margin:0'><table cellspacing=0 cellpadding=0><tr><td background='tile.png' "
                  "width=60 "
                  "height=40></td></table>");
        ThtmlTable& t = *FindTable(doc.Root);
        TCellObj& cell = *(*t.Rows[0])[0];
        ASSERT_TRUE(cell.BGImage);
        if (loads)
            cell.BGImage->Image = &picture; // as the image cache delivers it
        doc.Relayout(400);
        doc.Paint();
        EXPECT_EQ(static_cast<bool>(cell.BGImage), loads);
        EXPECT_EQ(doc.Pixel(t.DrawX + 30, t.YDraw + 20), loads ? 0xFF0000u : White);
        EXPECT_EQ(doc.Pixel(t.DrawX + cell.Wd + 5, t.YDraw + 20), White); // nothing beyond the cell
    }
}

TEST(TableDraw, ContentIsClippedToTheCell) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'><table cellspacing=0 cellpadding=0><tr><td>mmmmmmmmmm</table>", 400);
    ThtmlTable& t = *FindTable(doc.Root);
    TCellObj& cell = *(*t.Rows[0])[0];
    const int bottom = t.YDraw + cell.Ht;
    doc.Paint();
    ASSERT_TRUE(HasInk(doc, 50, t.YDraw, 90, bottom)); // the text reaches beyond x = 50
    cell.Wd = 30;                                      // a narrower box cuts it there
    doc.Paint();
    EXPECT_TRUE(HasInk(doc, 0, t.YDraw, 30, bottom));
    EXPECT_FALSE(HasInk(doc, 30, t.YDraw, 200, bottom));
}

TEST(TableDraw, CopiesForPrinting) {
    for (const bool backgrounds : {false, true}) {
        TLaidOutDocument doc;
        doc.Layout("<table bgcolor=#00ff00 cellspacing=3><caption align=bottom>cap</caption><tr>"
                   "<td bgcolor=#ff0000 colspan=2>a<td rowspan=2>b<tr><td>c<td>d</table>",
                   400);
        TTableAndCaptionBlock* tc = nullptr;
        for (TBlock* b : Blocks(doc.Root))
            if (auto* c = dynamic_cast<TTableAndCaptionBlock*>(b))
                tc = c;
        ASSERT_TRUE(tc);
        const ThtmlTable& original = *tc->TableBlock->Table;

        TLaidOutDocument print;
        print.Root.PrintTableBackground = backgrounds;
        print.Root.Add(tc->Clone(&print.Root));
        auto* copy = dynamic_cast<TTableAndCaptionBlock*>(print.Root[0]);
        ASSERT_TRUE(copy);
        ASSERT_TRUE(copy->TableBlock);
        ASSERT_TRUE(copy->CaptionBlock);
        EXPECT_EQ(copy->MyCell->IndexOf(copy->TableBlock), 0); // the caption is below
        EXPECT_EQ(copy->MyCell->IndexOf(copy->CaptionBlock), 1);
        ThtmlTable& t = *copy->TableBlock->Table;
        ASSERT_NE(&t, &original);
        EXPECT_TRUE(t.Initialized);
        EXPECT_EQ(Grid(t), Grid(original));
        EXPECT_EQ(t.CellSpacing, 3);
        EXPECT_EQ((*t.Rows[0])[0]->Cell->BkGnd, backgrounds);
        EXPECT_EQ(t.BkGnd, backgrounds && original.BkGnd);

        print.Relayout(400);
        EXPECT_EQ(t.TableHeight, original.TableHeight);
        EXPECT_EQ(t.TableWidth, original.TableWidth);
        EXPECT_EQ(t.Heights, original.Heights);
    }
}

} // namespace
} // namespace kx::test
