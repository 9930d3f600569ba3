// What the laid-out and drawn document answers about points and positions: clicks on text, in
// tables and on images, search in both directions, source positions inside tags and the text of
// a selection. Every character is 10 pixels wide.
#include "LayoutSupport.h"
#include "html/document/HtmlTable.h"
#include "html/document/TableBlock.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// The text section of a document that holds the given text, table cells included.
TSection* SectionWith(const TCellBasic& cell, const std::u16string& text) {
    // Depth first through sections, block cells and every cell of every table row; the first
    // section whose buffer holds the text wins, and null means none does.
    for (int i = 0; i < cell.Count(); ++i) {
        TSection* found = nullptr;
        if (auto* s = dynamic_cast<TSection*>(cell[i]); s && s->BuffS.find(text) != std::u16string::npos)
            found = s;
        else if (auto* b = dynamic_cast<TBlock*>(cell[i]))
            found = SectionWith(*b->MyCell, text);
        else if (auto* t = dynamic_cast<ThtmlTable*>(cell[i]))
            for (int r = 0; r < t->Rows.Count() && !found; ++r)
                for (int c = 0; c < t->Rows[r]->Count() && !found; ++c)
                    if (TCellObj* co = (*t->Rows[r])[c]; co && co->Cell)
                        found = SectionWith(*co->Cell, text);
        // A match found inside a block or table ends the search before later items of this cell.
        if (found)
            return found;
    }
    return nullptr;
}

TEST(HitTest, AClickFindsTheCursorPositionBeforeOrAfterTheNearerHalfOfACharacter) {
    TLaidOutDocument doc;
    doc.Layout("<p style=\"text-indent:30px\">abcdef</p>", 400);
    doc.Paint();
    TSection* s = SectionWith(doc.Root, u"abcdef");
    ASSERT_NE(s, nullptr);
    const LineRec& line = *s->Lines[0];
    ASSERT_EQ(line.DrawX, s->DrawX + 30);
    // Two pixels below the line's top, inside the first line.
    const int y = line.DrawY + 2;
    struct Case {
        int x;
        int pos; // -1: nothing found
        bool inText;
        int xr;
    };
    // "c" covers DrawX+20 to +30 with its middle at 25: x+24 gives position 2 with xr at +20, x+26
    // gives 3 with xr at +30.
    const Case cases[] = {
        {s->DrawX - 1, -1, false, 0},                // left of the section
        {s->DrawX + 10, 0, false, line.DrawX},       // left of the indented line
        {line.DrawX + 24, 2, true, line.DrawX + 20}, // before the middle of "c"
        {line.DrawX + 26, 3, true, line.DrawX + 30}, // past it: after "c"
        {line.DrawX + 10 * line.Ln + 5, line.Ln, false, line.DrawX + 10 * line.Ln}, // beyond the text
    };
    for (const Case& c : cases) {
        int xr = 0, yr = 0, ht = 0;
        bool inText = false;
        const int pos = doc.Root.FindCursor(doc.Canvas, c.x, y, xr, yr, ht, inText);
        // Expected positions are counted from the section's StartCurs.
        EXPECT_EQ(pos, c.pos < 0 ? -1 : s->StartCurs + c.pos) << c.x;
        if (c.pos < 0)
            continue;
        EXPECT_EQ(inText, c.inText) << c.x;
        EXPECT_EQ(xr, c.xr) << c.x;
        EXPECT_EQ(ht, line.LineHt);
    }
    // A position maps back to where it is drawn; the end of the document lies 15 pixels beyond.
    int x = 0, cy = 0;
    ASSERT_TRUE(doc.Root.CursorToXY(&doc.Canvas, s->StartCurs + 2, x, cy));
    EXPECT_EQ(x, line.DrawX + 20);
    // The end of the document, Len, maps 15 pixels right of the last character Len-1.
    ASSERT_TRUE(doc.Root.CursorToXY(&doc.Canvas, doc.Root.Len, x, cy));
    int lastX = 0;
    ASSERT_TRUE(doc.Root.CursorToXY(&doc.Canvas, doc.Root.Len - 1, lastX, cy));
    EXPECT_EQ(x, lastX + 15);
}

TEST(HitTest, TablesAnswerFromTheCellUnderThePointAndNothingBetweenCells) {
    TLaidOutDocument doc;
    // Two cells with 10 pixels of spacing between them.
    doc.Layout("<table cellspacing=10 border=0><tr><td>aaa</td><td>bbb</td></tr></table>", 600);
    doc.Paint();
    TSection* first = SectionWith(doc.Root, u"aaa");
    TSection* second = SectionWith(doc.Root, u"bbb");
    ASSERT_TRUE(first && second);
    const LineRec& line = *second->Lines[0];
    const int y = line.DrawY + 2;
    int xr = 0, yr = 0, ht = 0;
    bool inText = false;
    // x+14 lies before the middle of the second "b" (15), giving StartCurs+1; +4 in the first cell
    // gives its StartCurs.
    EXPECT_EQ(doc.Root.FindCursor(doc.Canvas, line.DrawX + 14, y, xr, yr, ht, inText), second->StartCurs + 1);
    EXPECT_EQ(doc.Root.FindCursor(doc.Canvas, first->Lines[0]->DrawX + 4, y, xr, yr, ht, inText),
              first->StartCurs);
    // The spacing left of the second cell belongs to no cell.
    ThtmlTable* table = nullptr;
    for (TBlock* b : Blocks(doc.Root))
        if (auto* tb = dynamic_cast<TTableBlock*>(b))
            table = tb->Table;
    ASSERT_NE(table, nullptr);
    // Half the spacing past the first column lands in the gap before the second cell.
    const int spacing = table->DrawX + table->Widths[0] + table->CellSpacing / 2;
    ASSERT_LT(spacing, line.DrawX);
    EXPECT_EQ(doc.Root.FindCursor(doc.Canvas, spacing, y, xr, yr, ht, inText), -1);
}

TEST(HitTest, LinksTitlesAndServerSideMapsAreFoundUnderThePoint) {
    TempDir dir;
    QImage picture(50, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString(dir / "map.png"));
    TLaidOutDocument doc;
    // The host joins "map.png" to the folder the picture was saved in.
    doc.Host.Folder = dir.Path().string();
    doc.Layout("<p><a href=\"next.htm\" title=\"Next page\">go on</a> plain</p>"
               "<p><a href=\"map.cgi\"><img src=\"map.png\" ismap border=0></a></p>",
               400);
    doc.Paint();
    TSection* text = SectionWith(doc.Root, u"go on");
    ASSERT_NE(text, nullptr);
    const LineRec& line = *text->Lines[0];
    std::unique_ptr<TUrlTarget> url;
    TImageFormControlObj* control = nullptr;
    std::string title;
    // x+15 falls on "o" of "go on", inside the link with its TITLE.
    TguResultSet r = doc.Root.GetURL(doc.Canvas, line.DrawX + 15, line.DrawY + 2, url, control, title);
    ASSERT_TRUE(r & guUrl);
    EXPECT_EQ(url->Url, "next.htm");
    EXPECT_TRUE(r & guTitle);
    EXPECT_EQ(title, "Next page");
    EXPECT_EQ(doc.Root.ActiveLink, text->Fonts.GetFontObjAt(0));
    title.clear();
    // "go on " is 6 characters, 60 pixels, so x+75 falls on "plain", outside the link.
    EXPECT_EQ(doc.Root.GetURL(doc.Canvas, line.DrawX + 75, line.DrawY + 2, url, control, title), 0u)
        << "plain text";

    TSection* withImage = nullptr;
    for (TSection* s : Texts(doc.Root))
        if (s->Images.Count() > 0)
            withImage = s;
    ASSERT_NE(withImage, nullptr);
    const TFloatingObj& image = *withImage->Images[0];
    // A point 5 right of and 6 below the image's corner; ISMAP appends it to the link as "?5,6".
    r = doc.Root.GetURL(doc.Canvas, image.DrawXX + 5, image.DrawYY + 6, url, control, title);
    ASSERT_TRUE(r & guUrl);
    EXPECT_EQ(url->Url, "map.cgi?5,6");
}

TEST(HitTest, SearchRunsBothWaysAndSkipsBlocksThatAreNotDisplayed) {
    TLaidOutDocument doc;
    doc.Layout("<p>Alpha beta ABCabc</p><div style=\"display:none\"><p>hidden abc</p></div><p>last abc</p>",
               800);
    TSection* s = SectionWith(doc.Root, u"Alpha");
    TSection* last = SectionWith(doc.Root, u"last");
    ASSERT_TRUE(s && last);
    // "Alpha beta " is 11 characters, so "ABC" starts at offset 11 and "abc" at 14.
    const int abc = s->StartCurs + 11; // "ABCabc" starts here
    // With false the search ignores case and stops at "ABC"; with true it needs "abc" and goes 3
    // further.
    EXPECT_EQ(doc.Root.FindString(0, u"abc", false), abc);
    EXPECT_EQ(doc.Root.FindString(0, u"abc", true), abc + 3);
    EXPECT_EQ(doc.Root.FindString(abc + 4, u"abc", false), last->StartCurs + 5)
        << "the hidden block is skipped";
    // Backwards from inside the second "abc": only a match that ends before the start counts.
    EXPECT_EQ(doc.Root.FindStringR(abc + 5, u"abc", false), abc);
    EXPECT_EQ(doc.Root.FindStringR(abc + 2, u"abc", false), -1);
    EXPECT_EQ(doc.Root.FindStringR(doc.Root.Len, u"abc", false), last->StartCurs + 5);
}

TEST(HitTest, SourcePositionsInsideATagMapToTheNeighbouringCharacters) {
    TLaidOutDocument doc;
    const std::string html = "<p>ab<b>cd</b></p>";
    doc.Layout(html, 400);
    // In "<p>ab<b>cd</b></p>" the tag starts at 5, so tag is 6, b is 4 and c is 8.
    const int tag = static_cast<int>(html.find("<b>")) + 1; // inside "<b>"
    const int b = static_cast<int>(html.find("ab")) + 1;
    const int c = static_cast<int>(html.find("cd"));
    TSection* s = SectionWith(doc.Root, u"abcd");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(doc.Root.FindDocPos(tag, true), s->StartCurs + 1) << "the last character before the tag";
    EXPECT_EQ(doc.Root.FindDocPos(tag, false), s->StartCurs + 2) << "the first one after it";
    EXPECT_EQ(doc.Root.FindSourcePos(s->StartCurs + 1), b);
    EXPECT_EQ(doc.Root.FindSourcePos(s->StartCurs + 2), c);
}

TEST(HitTest, ASelectionOverTwoParagraphsCopiesLineEndsForTheSectionAndTheParagraph) {
    TLaidOutDocument doc;
    doc.Layout("<p>one</p><p>two</p>", 400);
    TSection* two = SectionWith(doc.Root, u"two");
    ASSERT_NE(two, nullptr);
    doc.Root.SelB = 0;
    // From the start to the end of "two".
    doc.Root.SelE = two->StartCurs + 3;
    // The paragraph's text keeps the space that ends its section.
    EXPECT_EQ(doc.Root.CopyToClipboardA(100), u"one \r\n\r\ntwo");
    char16_t buffer[64];
    // The buffer takes 64 characters, ample for the 11 of this selection.
    doc.Root.GetSelTextBuf(buffer, 64);
    EXPECT_EQ(std::u16string(buffer), u"one \r\n\r\ntwo");
    // An empty selection copies nothing and returns 0, leaving a terminating zero at the start.
    doc.Root.SelB = doc.Root.SelE = 2;
    EXPECT_EQ(doc.Root.GetSelTextBuf(buffer, 64), 0);
    EXPECT_EQ(buffer[0], 0);
}

} // namespace
} // namespace kx::test
