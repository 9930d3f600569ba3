// Drawing of text sections: where a printed page ends between lines, the colours of printed and
// selected text, super- and subscripts, and the pieces of inline borders over several lines.
#include "LayoutSupport.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TSection* OnlyText(TLaidOutDocument& doc) {
    const auto texts = Texts(doc.Root);
    return texts.empty() ? nullptr : texts[0];
}

// Prints the page that starts at top and is pageHeight high; returns where the page ends.
int PrintPage(TLaidOutDocument& doc, int top, int pageHeight) {
    doc.Root.Printing = true;
    doc.Root.YOff = top;
    doc.Root.PageBottom = top + pageHeight;
    doc.Root.FirstPageItem = true;
    doc.Image.fill(Qt::white);
    doc.Root.Draw(doc.Canvas, TRect{0, 0, doc.Image.width(), pageHeight}, doc.Image.width(), 0, 0, 0, 0);
    doc.Canvas.Release();
    return doc.Root.PageBottom;
}

TEST(TextDraw, PrintedPageEndsAboveACutLine) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'>aaaa bbbb cccc dddd eeee", 50);
    TSection* s = OnlyText(doc);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->Lines.Count(), 5);
    const int lineHeight = s->Lines[0]->LineImgHt;
    // A page that ends inside the third line ends above it; the next page starts with it.
    const int pageHeight = 2 * lineHeight + lineHeight / 2;
    EXPECT_EQ(PrintPage(doc, 0, pageHeight), 2 * lineHeight);
    EXPECT_EQ(PrintPage(doc, 2 * lineHeight, pageHeight), 4 * lineHeight);
    // A line taller than the page is printed cut rather than moved.
    EXPECT_EQ(PrintPage(doc, 0, lineHeight / 2), lineHeight / 2);
}

// The darkest pixel of the image: the colour of fully covered glyph pixels.
QRgb Darkest(const QImage& image) {
    QRgb best = 0xFFFFFF;
    int bestSum = 3 * 255 + 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int sum = qRed(p) + qGreen(p) + qBlue(p);
            if (sum < bestSum) {
                bestSum = sum;
                best = p & 0xFFFFFF;
            }
        }
    return best;
}

TEST(TextDraw, PrintedTextColours) {
    struct TCase {
        const char* Color;
        QRgb Printed;
    } cases[] = {
        {"#FFFFFF", 0xA0A0A0}, // white text would vanish on paper
        {"#FFFFE0", 0xA0A0A0}, // so would pale yellow
        {"#E0D0FF", 0xE0D0FF}, // pale blue with green below E0 stays
        {"#102030", 0x102030},
    };
    for (const TCase& c : cases) {
        TLaidOutDocument doc;
        doc.Image = QImage(200, 80, QImage::Format_RGB32);
        doc.Layout(std::string("<body style='margin:0'><b style='font-size:40px; color:") + c.Color +
                       "'>MW</b>",
                   200);
        PrintPage(doc, 0, 80);
        EXPECT_EQ(Darkest(doc.Image), c.Printed) << c.Color;
    }
}

TEST(TextDraw, SelectedTextIsInverse) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'><span style='font-size:30px'>MM MM</span>", 400);
    TSection* s = OnlyText(doc);
    ASSERT_TRUE(s);
    doc.Root.SelB = s->StartCurs + 3;
    doc.Root.SelE = s->StartCurs + 5;
    doc.Paint();
    const LineRec& line = *s->Lines[0];
    const int top = line.SpaceBefore + 1;    // the top of the font box: the leading, no ink
    EXPECT_EQ(doc.Pixel(5, top), 0xFFFFFFu); // unselected: transparent on white
    EXPECT_EQ(doc.Pixel(35, top), 0u);       // selected: on the font colour
    // the text itself is drawn in the inverse of the font colour
    QImage selected = doc.Image.copy(31, line.SpaceBefore, 18, line.LineHt);
    int white = 0;
    for (int y = 0; y < selected.height(); ++y)
        for (int x = 0; x < selected.width(); ++x)
            white += (selected.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(white, 20);
}

TEST(TextDraw, ScriptsAreRaisedAndLowered) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'><a href=n>x</a><a href=p><sup>x</sup></a><a href=b><sub>x</sub></a>",
               400);
    TSection* s = OnlyText(doc);
    ASSERT_TRUE(s);
    std::map<std::string, TRect> boxes;
    doc.Root.IsCopy = true;
    doc.Root.LinkDrawnEvent = [&](void*, const std::string& url, const std::string&, const TRect& r) {
        boxes[url] = r;
    };
    doc.Paint();
    ASSERT_EQ(boxes.size(), 3u);
    const LineRec& line = *s->Lines[0];
    const int baseline = line.SpaceBefore + line.LineHt - line.Descent;
    int runIndex = 0;
    const TFontObj* normal = s->Fonts.GetFontObjAt(0, runIndex);
    const TFontObj* sup = s->Fonts.GetFontObjAt(1, runIndex);
    const TFontObj* sub = s->Fonts.GetFontObjAt(2, runIndex);
    EXPECT_EQ(boxes["n"].Bottom, baseline + normal->Descent);
    EXPECT_EQ(boxes["p"].Bottom, baseline + sup->Descent - sup->FontHeight / 3);
    EXPECT_EQ(boxes["b"].Bottom, baseline + sub->Descent + sub->Descent / 2 + 1);
    EXPECT_EQ(boxes["n"].Bottom - boxes["n"].Top, normal->FontHeight);
    EXPECT_EQ(boxes["p"].Left, boxes["n"].Right - 1); // runs follow each other
}

TEST(TextDraw, InlineBorderOverTwoLines) {
    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'>aa <span style='border:3px solid red'>bbbb cccc</span> dd", 90);
    TSection* s = OnlyText(doc);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->Lines.Count(), 2);
    // The element covers "bbbb cccc" (document positions 3 to 12).
    ASSERT_EQ(doc.Root.InlineList.Count(), 1);
    doc.Root.InlineList[0]->StartB = 3;
    doc.Root.InlineList[0]->EndB = 12;
    doc.Root.InlineList.NeedsConverting = false;
    doc.Paint();
    ASSERT_TRUE(s->Lines[0]->BorderList && s->Lines[1]->BorderList);
    const BorderRec& first = *(*s->Lines[0]->BorderList)[0];
    const BorderRec& second = *(*s->Lines[1]->BorderList)[0];
    EXPECT_FALSE(first.OpenStart);
    EXPECT_TRUE(first.OpenEnd);
    EXPECT_TRUE(second.OpenStart);
    EXPECT_FALSE(second.OpenEnd);
    // The left border only on the first piece, the right border only on the last.
    EXPECT_EQ(first.MargArray[MI(BorderLeftWidth)], 3);
    EXPECT_EQ(first.MargArray[MI(BorderRightWidth)], 0);
    EXPECT_EQ(second.MargArray[MI(BorderLeftWidth)], 0);
    EXPECT_EQ(second.MargArray[MI(BorderRightWidth)], 3);
    EXPECT_EQ(first.BRect.Left, 30);
    const int y = (first.BRect.Top + first.BRect.Bottom) / 2;
    EXPECT_EQ(doc.Pixel(28, y), 0xFF0000u);                    // the left border of the first piece
    EXPECT_EQ(doc.Pixel(first.BRect.Right + 1, y), 0xFFFFFFu); // no right border on the first piece
    EXPECT_EQ(second.BRect.Right, 40);
    EXPECT_EQ(doc.Pixel(41, (second.BRect.Top + second.BRect.Bottom) / 2), 0xFF0000u);
}

} // namespace
} // namespace kx::test
