// The HTML reader: blanks, entities, paragraphs, headings, font sizes, lists, tables with spans and
// widths, links, rules, comments, objects, the title, character sets, and the bounds it keeps on
// pages made to exhaust it.
#include "richtext/model/reading/RteHTMLReader.h"

#include "HtmlTestSupport.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/reading/RteHTMLCharset.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/writing/RteHTMLWriter.h"

#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::Has;
using test::THtmlTest;

// Rows are looked up by whole name, so "justifiedx" finds nothing, and "TD" is found only when the
// second argument is true. The table is full at forty-two rows, so even a copy refuses a
// forty-third row by throwing Exception.
TEST(HtmlTagTable, HoldsExactlyFortyTwoRowsAndRefusesMore) {
    const TRteHTSymTable& t = rgsymHT();
    ASSERT_EQ(t.Count(), 42);
    EXPECT_EQ(t.Find("justified", false)->P1, 3);
    EXPECT_EQ(t.Find("h8", false)->P2, 8);
    EXPECT_EQ(t.Find("TD", true)->P2, 1);
    EXPECT_EQ(t.Find("TD", false), nullptr);
    EXPECT_EQ(t.Find("justifiedx", false), nullptr);
    TRteHTSymTable copy = t;
    EXPECT_THROW(copy.Add("x", htdDefs, 0, 0), Exception);
}

// Reading skips leading blanks, ignores a sign and stops at the first character that is not a
// digit. With no digit first it returns the given default: "  12 34" gives 12, "-2" gives 2 and
// "none" gives 7.
TEST(HtmlReadInteger, TakesTheDigitsUpToTheFirstBlank) {
    EXPECT_EQ(TRteHTMLReader::ReadInteger("50%", 1), 50);
    EXPECT_EQ(TRteHTMLReader::ReadInteger("-2", 1), 2);
    EXPECT_EQ(TRteHTMLReader::ReadInteger("  12 34", 1), 12);
    EXPECT_EQ(TRteHTMLReader::ReadInteger("none", 7), 7);
    // Fourteen nines do not wrap around; the value is held at 1000000000.
    EXPECT_EQ(TRteHTMLReader::ReadInteger("99999999999999", 1), 1000000000);
}

// A reader made with no header or engine must throw before reading any text. FAIL catches a Parse
// that returns instead.
TEST(HtmlReader, RefusesToReadWithoutAHeaderOrEngine) {
    TRteHTMLReader reader;
    TStringStream s("<p>x");
    TParagraph* first = nullptr;
    try {
        reader.Parse(s, first);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Wrong Arguments");
    }
}

// Runs of blanks, tabs and line ends shrink to one blank, and leading ones vanish.
TEST_F(THtmlTest, BlanksCollapseAndABlankBeforeBoldIsStoredBeforeIt) {
    Load("<p>   one \t\r\n  two <b>three</b> four<i> five</i></p>");
    EXPECT_EQ(Visible(), "one two three four five");
    const auto chars = CharsOf(0);
    // "two " : the blank before <b> is not bold; "three" is.
    EXPECT_FALSE(chars[7].Attr.Style.Has(afsBold));
    EXPECT_TRUE(chars[8].Attr.Style.Has(afsBold));
    EXPECT_EQ(test::TextWith(E.FirstPar, afsBold), "three");
    // The blank inside <i> belongs to the italic run, so that run starts with " five".
    EXPECT_EQ(test::TextWith(E.FirstPar, afsItalic), " five");
}

// Inside <p>, a line end (LF or CRLF) reads as a blank. Inside <pre>, each line end closes a
// paragraph and double blanks stay.
TEST_F(THtmlTest, LinesOfALinuxFileAreSeparatedByBlanksAndEndPreformattedLines) {
    Load("<p>one\ntwo\r\nthree</p><pre>\na  b\nc\r\nd</pre>");
    ASSERT_GE(ParCount(), 4);
    EXPECT_EQ(test::Paragraphs(E)[0], "one two three");
    const std::vector<std::string> pars = test::Paragraphs(E);
    // std::find lets the check ignore how many empty paragraphs surround the preformatted lines.
    EXPECT_NE(std::find(pars.begin(), pars.end(), "a  b"), pars.end());
    EXPECT_NE(std::find(pars.begin(), pars.end(), "c"), pars.end());
    EXPECT_NE(std::find(pars.begin(), pars.end(), "d"), pars.end());
}

// The expected texts are UTF-8 bytes. Named, decimal and hexadecimal references (with either case
// of x) give their characters. An unknown name, &#0; and &#abc; give nothing, and an ampersand
// followed by a blank stays as text. A code past the last Unicode code point (1114112 is 0x110000)
// gives U+FFFD.
TEST_F(THtmlTest, EntitiesGiveTheirCharacters) {
    const struct {
        const char* Html;
        const char* Text;
    } cases[] = {
        {"a&nbsp;b", "a\xC2\xA0"
                     "b"},
        {"&#65;", "A"},
        {"&#x41;&#X42;", "AB"},
        {"&frasl;", "/"},
        {"&eacute;&Eacute;", "\xC3\xA9\xC3\x89"},
        {"&lt;&gt;&amp;&quot;", "<>&\""},
        {"&ndash;&mdash;", "\xE2\x80\x93\xE2\x80\x94"},
        {"&euro;&hellip;&rsquo;", "\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\x99"},
        {"&#150;", "\xE2\x80\x93"}, // 150 is Windows-1252's en dash
        {"a&foo;b", "ab"},
        {"&#0;&#abc;x", "x"},
        {"AT&T and Q & A", "AT&T and Q & A"},
        {"&#1114112;", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Each case is loaded afresh inside its own paragraph, and the streamed input names the
        // case that fails.
        Load(std::string("<p>") + c.Html + "</p>");
        EXPECT_EQ(Visible(), c.Text) << c.Html;
    }
}

// With shcField, every tag, entity and comment the reader does not know becomes a TRteTagField
// object, shown in the text as \x01. The code keeps the source as written. The tag is the name,
// with "/" for a closing tag, "!--" for a comment and the whole reference for an entity.
TEST_F(THtmlTest, UnknownTagsAndEntitiesBecomeTagFieldsWithShcField) {
    E.HTMLStoreComment = shcField;
    Load("<p>a<span class=x>b</span>&foo;c<!-- note --></p>");
    EXPECT_EQ(Visible(), "a\x01"
                         "b\x01\x01"
                         "c\x01");
    std::vector<std::string> codes, tags;
    for (TTextObj& e : E.TextObjList)
        if (auto* f = dynamic_cast<TRteTagField*>(e.Obj)) {
            codes.push_back(f->GetCode());
            tags.push_back(f->GetTag());
        }
    EXPECT_EQ(codes, (std::vector<std::string>{"<span class=x>", "</span>", "&foo;", "<!-- note -->"}));
    EXPECT_EQ(tags, (std::vector<std::string>{"span", "/span", "&foo;", "!--"}));
    // The closing tag loses its right corners, the opening one its left corners.
    auto* open = dynamic_cast<TRteTagField*>(E.TextObjList.front().Obj);
    EXPECT_FALSE(open->GetBoxOpt().testFlag(TRteTagField::rtefoCornersLeft));
    EXPECT_TRUE(open->GetBoxOpt().testFlag(TRteTagField::rtefoCornersRight));
}

// The input gives three paragraphs: "one", "two" (opened by the centred <p>) and "threefour".
TEST_F(THtmlTest, ParagraphsSpacingAndAlignment) {
    Load("<p>one<p align=center>two<p align=bogus>three<justified>four");
    ASSERT_EQ(ParCount(), 3);
    const TParagraph* p = E.FirstPar;
    // The first <p> comes while the line is empty: no new paragraph, but its spacing.
    EXPECT_EQ(p->SpaceBefore, 144);
    EXPECT_EQ(p->SpaceAfter, 144);
    EXPECT_EQ(p->Next->Align, paralCenter);
    // The third paragraph holds both the bogus align value and <justified>, and it ends with block
    // alignment. As "threefour" shows, <justified> starts no paragraph of its own.
    EXPECT_EQ(p->Next->Next->Align, paralBlock);
    EXPECT_EQ(Visible(), "one\ntwo\nthreefour");
}

// Blanks on both sides of "=" split "size" and "7" into two attributes. A blank after the value,
// or a tab or line end between attributes, does not split them.
TEST_F(THtmlTest, AttributesWithBlanksAroundTheirEqualsSignHaveNoValue) {
    E.ActAttr.Size = 10;
    Load("<font size = 7>a</font><font   size=7 >b</font><a\thref=\"x\"\n>c</a>");
    const auto chars = CharsOf(0);
    // "size" is there without its value: the default, the smallest size.
    EXPECT_EQ(chars[0].Attr.Size, 8);
    // size=7 is read as 36 points.
    EXPECT_EQ(chars[1].Attr.Size, 36);
    EXPECT_TRUE(chars[2].Attr.Style.Has(afsHyperLink));
}

// Relative sizes count from the class of the text's current size.
TEST_F(THtmlTest, FontSizesAreReadFromTheBaseClass) {
    E.ActAttr.Size = 10; // class 2
    Load("<font size=+1>a</font><font size=9>b</font><font size=0>c</font><font size=-1>d</font>"
         "<small>e</small>f");
    std::vector<int> sizes;
    for (const auto& c : CharsOf(0))
        sizes.push_back(c.Attr.Size);
    // Worked through: +1 moves class 2 up to 12 points. 9 gives 36, the same as size=7. 0 and -1
    // both give 8, and <small> gives 8. "f", after </small>, is back at 10.
    EXPECT_EQ(sizes, (std::vector<int>{12, 36, 8, 8, 8, 10}));
    // A text at 11 points reads on at 12, one at size 0 (the default size) at its class's size.
    E.ActAttr.Size = 11;
    Load("x");
    EXPECT_EQ(CharsOf(0)[0].Attr.Size, 12);
    E.ActAttr.Size = 0;
    Load("x");
    // A size of 0 goes through the default size's class and back to points, so it equals the round
    // trip of DefaultFontSize.
    EXPECT_EQ(CharsOf(0)[0].Attr.Size, RteHTMLReadPoints(RteHTMLFontSize(DefaultFontSize)));
}

// Font faces enter the header's font table by full name and colours enter its colour table;
// characters hold only indexes into them. The name navy is read as 0, 0, 128.
TEST_F(THtmlTest, FontFaceAndColoursGoIntoTheTables) {
    E.Use256Colors = true;
    Load("<font face=courier color=#FF0000 bgcolor=navy>a</font><font color=nosuch>b</font>");
    const auto chars = CharsOf(0);
    const TTextHeader& h = *E.Header();
    EXPECT_EQ(h.FontNames[chars[0].Attr.Font], "Courier New");
    const TRteColorEntry& text = h.ColorTable[chars[0].Attr.TextColorNo];
    EXPECT_EQ((std::array<int, 3>{text.Red, text.Green, text.Blue}), (std::array<int, 3>{255, 0, 0}));
    const TRteColorEntry& back = h.ColorTable[chars[0].Attr.BKColorNo];
    EXPECT_EQ((std::array<int, 3>{back.Red, back.Green, back.Blue}), (std::array<int, 3>{0, 0, 128}));
    EXPECT_EQ(chars[1].Attr.TextColorNo, chars[0].Attr.TextColorNo == 0 ? 1 : 0); // unknown name: unchanged
}

// The h1 row gives centring, a space of 200 before and a size of 22 points.
TEST_F(THtmlTest, HeadingsTakeTheirRowAndStyleName) {
    Load("<h1>Title</h1>after<h2 align=right>Two</h2><h8>Eight</h8>");
    const TParagraph* h1 = E.FirstPar;
    EXPECT_EQ(h1->Align, paralCenter);
    EXPECT_EQ(h1->SpaceBefore, 200);
    EXPECT_EQ(CharsOf(0)[0].Attr.Size, 22);
    // The text after the end tag stays in the heading's paragraph, with the former attribute.
    EXPECT_EQ(test::Paragraphs(E)[0], "Titleafter");
    // Index 5 is the "a" of "after", which keeps the size the text had before <h1>.
    EXPECT_NE(CharsOf(0)[5].Attr.Size, 22);
    const TParagraph* h2 = h1->Next;
    EXPECT_EQ(h2->Align, paralRight);
    // align=right on <h2> overrides the row's alignment, and the h2 text is bold.
    EXPECT_TRUE(CharsOf(1)[0].Attr.Style.Has(afsBold));
    // h8 has no row of its own: it takes the last one, and keeps its style name.
    const TParagraph* h8 = h2->Next;
    EXPECT_EQ(CharsOf(2)[0].Attr.Size, 10);
    const TStringList& names = *E.ParStyleNames;
    // Style counts from one, so a paragraph's style name sits at Style - 1 in ParStyleNames. h8
    // keeps its own name although it takes the last row's format.
    EXPECT_EQ(names.Get(h1->Style - 1), "h1");
    EXPECT_EQ(names.Get(h8->Style - 1), "h8");
}

// The <ul> items share one bullet number style at level 0, with an indent of 576 twips rounded by
// the header. The <ol type=A> item has no number style; its outline level picks an rte_lg_a style.
TEST_F(THtmlTest, ListsNumberAndIndentTheirItems) {
    Load("<ul><li>one<li>two</ul><ol type=A><li>x</ol>after");
    ASSERT_GE(ParCount(), 4);
    const TParagraph* one = E.FirstPar;
    EXPECT_NE(one->NumberStyle, 0);
    EXPECT_EQ(one->NumberLevel, 0);
    TRteNumberStyleRec style{};
    std::string name;
    ASSERT_TRUE(E.NumberStyles->Get(name, &style, one->NumberStyle));
    EXPECT_EQ(style.Style, rte_bullet);
    EXPECT_EQ(one->IndentLeft, E.Header()->RoundTwips(576));
    EXPECT_EQ(one->Next->NumberStyle, one->NumberStyle);
    const TParagraph* x = one->Next->Next;
    EXPECT_EQ(x->NumberStyle, 0);
    EXPECT_EQ(E.OutlineStyles[x->NumberLevel].Style, rte_lg_a);
    const TParagraph* after = x->Next;
    EXPECT_EQ(test::ParText(after), U"after");
    // OR-ing the two fields checks that both are zero in one comparison.
    EXPECT_EQ(after->NumberStyle | after->NumberLevel, 0);
    EXPECT_EQ(after->IndentLeft, 0);
}

// Forty nested lists, each with an item, stop indenting at the fifteenth level: 15 * 576 = 8640
// twips before rounding.
TEST_F(THtmlTest, ListNestingStopsAtFifteenLevels) {
    std::string html;
    for (int i = 0; i < 40; ++i)
        html += "<ul><li>x";
    Load(html);
    int deepest = 0;
    for (TParagraph* p = E.FirstPar; p; p = p->Next)
        deepest = std::max<int>(deepest, p->IndentLeft);
    EXPECT_EQ(deepest, E.Header()->RoundTwips(15 * 576));
}

// The second row has one cell, so the reader adds an empty fourth cell to complete it.
TEST_F(THtmlTest, TwoByTwoTableWithoutBorder) {
    Load("<table border=0><tr><td>a<td>b<tr><td>c</table>");
    const int first = FirstCell();
    ASSERT_GE(first, 0);
    ASSERT_GE(ParCount(), first + 5);
    const char32_t* texts[] = {U"a", U"b", U"c", U""};
    // 255 shared by two cells gives 127 each by integer division, so the right cells start at 127.
    const int starts[] = {0, 127, 0, 127};
    for (int i = 0; i < 4; ++i) {
        const TParagraph* p = E.GetParagraph(first + i);
        EXPECT_EQ(test::ParText(p), texts[i]);
        EXPECT_TRUE(p->Props.Has(paprIsTable)) << i;
        // A left cell is joined to the cell on its right and a right cell to the one on its left,
        // so the flags alternate with i.
        EXPECT_EQ(p->Props.Has(paprIsLeftPar), i % 2 == 0) << i;
        EXPECT_EQ(p->Props.Has(paprIsRightPar), i % 2 == 1) << i;
        EXPECT_FALSE(p->Border.Kind.Has(BlEnabled));
        EXPECT_EQ(Cell(first + i)->CellWidthShare, 127);
        EXPECT_EQ(Cell(first + i)->CellStart, starts[i]);
    }
    // The paragraph after the fourth cell lies outside the table.
    EXPECT_FALSE(E.GetParagraph(first + 4)->Props.Has(paprIsTable));
}

TEST_F(THtmlTest, AWidthInPercentSharesTheRowWithTheOtherCells) {
    Load("<table><tr><td width=30%>a<td>b</tr></table>");
    const int first = FirstCell();
    ASSERT_GE(first, 0);
    EXPECT_EQ(Cell(first)->CellWidthShare, 96);
    // The second cell starts where the first ends and takes the rest of the row: 255 - 96 = 159.
    EXPECT_EQ(Cell(first + 1)->CellStart, 96);
    EXPECT_EQ(Cell(first + 1)->CellWidthShare, 159);
    // A width in pixels without a text width to measure it against keeps the shares.
    E.Header()->TextWidthPixels = 0;
    Load("<table><tr><td width=300>a<td>b</tr></table>");
    EXPECT_EQ(Cell(FirstCell())->CellWidthShare + Cell(FirstCell() + 1)->CellWidthShare, 255);
}

// For rowspan=2, the upper nibble of CellSpan holds 1, the number of rows the cell covers below
// its own.
TEST_F(THtmlTest, SpansCoverCellsAndStayWithinTheirNibbles) {
    Load("<table border=1><tr><td rowspan=2>a<td>b<tr><td>c</table>");
    const int first = FirstCell();
    ASSERT_GE(first, 0);
    EXPECT_EQ(Cell(first)->CellSpan >> 4, 1);
    // Enabled, top, left and right; the store moves the finish mark on to the next bordered cell.
    const TBorderTypes spanned = E.GetParagraph(first)->Border.Kind;
    EXPECT_TRUE(spanned.Has(BlEnabled) && spanned.Has(BlTop) && spanned.Has(BlLeft) && spanned.Has(BlRight));
    EXPECT_FALSE(spanned.Has(BLBottom));
    // Row two: the covered first cell, then c.
    EXPECT_TRUE(Cell(first + 2)->Covered());
    EXPECT_EQ(test::ParText(E.GetParagraph(first + 3)), U"c");

    // Spans of 999 must be held within their nibbles, and no cell may reach past twice the row's
    // 255.
    Load("<table><tr><td colspan=999 rowspan=999>a<td>b<tr><td>c<td>d</table>");
    for (TParagraph* p = E.FirstPar; p; p = p->Next)
        if (const TParObjectTable* c = TRteRTFText::FindParObjectTable(p)) {
            EXPECT_LE(c->CellSpan & 15, 15);
            // An upper nibble above 14 is allowed only on a covered cell.
            EXPECT_TRUE((c->CellSpan >> 4) <= 14 || c->Covered());
            EXPECT_LE(int(c->CellStart) + c->CellWidthShare, 255 + 255);
        }
}

// Three hundred cells make at most 302 paragraphs: one per cell and at most two more.
TEST_F(THtmlTest, ATableOfManyColumnsOrRowsStaysBounded) {
    std::string wide = "<table><tr>";
    for (int i = 0; i < 300; ++i)
        wide += "<td>x";
    Load(wide + "</table>");
    EXPECT_LE(ParCount(), 302);
    // Empty rows of a wide table: the cells made to complete them are bounded by the page's size.
    std::string rows = "<table><tr><td colspan=101>a";
    for (int i = 0; i < 2000; ++i)
        rows += "<tr><td>";
    Load(rows + "</table>");
    // The page has a first row 101 cells wide and then 2000 one-cell rows. The paragraph count
    // must stay within twice the page's length plus 4096, not 101 cells for every row.
    EXPECT_LE(ParCount(), int(2 * rows.size() + 4096));
}

// The table rows of the document as "[a|b][c|]": a row runs from a cell not joined to the left
// through the cells joined to it; a line break in a cell shows as "/".
std::string Rows(const TParagraph* first) {
    std::string out;
    for (const TParagraph* p = first; p; p = p->Next) {
        // Paragraphs outside tables add nothing, so text around the tables is left out.
        if (!p->Props.Has(paprIsTable))
            continue;
        // A cell joined from its left continues the open row with "|"; any other cell opens a row
        // with "[".
        out += p->Props.Has(paprIsRightPar) ? "|" : "[";
        for (char32_t c : test::ParText(p))
            out += c == RteLineBreakChar ? '/' : char(c);
        // A cell not joined to its right ends its row.
        if (!p->Props.Has(paprIsLeftPar))
            out += "]";
    }
    return out;
}

TEST_F(THtmlTest, EveryCellStaysInItsRow) {
    const struct {
        const char* Page;
        const char* Rows;
    } cases[] = {
        // A break at the end of a cell's text: the next cell is a cell of its own.
        {"<table><tr><td>x<br>y<td>z</table>", "[x/y|z]"},
        {"<table><tr><td>a<br><td>b<tr><td>c<br></td><td>d</table>", "[a/|b][c/|d]"},
        {"<table><td><br><tr><td colspan=3", "[/||]"},
        // A break before the table leaves the text before it out of the first cell.
        {"<p>q<br><table><tr><td>x<td>z</table>", "[x|z]"},
        // A table the page never closes: its last row gets its cells.
        {"<table><tr><td>a<td>b<tr><td>c", "[a|b][c|]"},
        {"<table><td colspan=3><tr><th><td>", "[||]"},
        // A HEAD inside a table: where text is ignored, no cell is made and none is changed.
        {"<table><td>a<td>b<th>c<head></table", "[a|b|c]"},
        {"<table><td><td><head></table></head><table><td>x", "[|]"},
        // Row spans in a table of one column: its cells join no row.
        {"<table><td rowspan=6>a<tr><td rowspan=3>b<tr><td>c", ""},
    };
    // Each page is read on its own, and its rows are compared in the form Rows writes them.
    for (const auto& c : cases) {
        Load(c.Page);
        EXPECT_EQ(Rows(E.FirstPar), c.Rows) << c.Page;
        // CheckStore returns an empty string when the store holds together after the page.
        EXPECT_EQ(test::CheckStore(E), "") << c.Page;
    }
}

// Each pair makes one rule object and, under the default comment setting, one comment footnote.
// Reading MaxObjects + 100 pairs shows that each list stops at its limit.
TEST_F(THtmlTest, APageMakesABoundedNumberOfObjectsAndNotes) {
    std::string page;
    for (int i = 0; i < TRteHTMLReader::MaxObjects + 100; ++i)
        page += "<hr><!---->";
    Load(page);
    EXPECT_EQ(int(E.TextObjList.size()), TRteHTMLReader::MaxObjects);
    EXPECT_EQ(int(E.FootnoteList.size()), TRteHTMLReader::MaxFootnotes);
}

// Only the inner table's two cells become table paragraphs; the outer table's text stays as
// ordinary text.
TEST_F(THtmlTest, TablesHoldingTablesAreNotBuiltButTheirInnerTablesAre) {
    Load("<table><tr><td>outer<table><tr><td>a<td>b</table></table>");
    int cells = 0;
    for (TParagraph* p = E.FirstPar; p; p = p->Next)
        cells += p->Props.Has(paprIsTable);
    EXPECT_EQ(cells, 2);
    EXPECT_TRUE(Has(Visible(), "outer"));
}

// The link's target follows its text as hidden characters, with &amp; decoded. Visible leaves
// hidden text out, so it shows only "site". The named anchor gives the bookmark label "top" and
// marks "here" with afsBookmark.
TEST_F(THtmlTest, LinksReadAsVisibleTextFollowedByTheHiddenTarget) {
    Load("see <a href=\"http://example.com/?a=1&amp;b=2\">site</a> now <a name=top>here</a>.");
    const auto chars = CharsOf(0);
    std::u32string link, hidden;
    for (const auto& c : chars) {
        if (c.Attr.Style.Has(afsHyperLink))
            link += c.Ch;
        if (c.Attr.Style.Has(afsHidden))
            hidden += c.Ch;
    }
    EXPECT_EQ(link, U"site");
    EXPECT_EQ(hidden, U"http://example.com/?a=1&b=2");
    EXPECT_EQ(Visible(), "see site now here.");
    EXPECT_EQ(E.BookmarkLabels->Get(test::Chars(E.FirstPar).back().Attr.ObjectNo), "top");
    EXPECT_EQ(test::TextWith(E.FirstPar, afsBookmark), "here");
}

// Every object is a horizontal line: the plain rule is 40 twips high and size=3 gives 60.
TEST_F(THtmlTest, RulesAreLineObjectsAndTheNextTagIsReadNormally) {
    Load("<hr><hr size=3><b>x</b><br/>y");
    std::vector<int> heights;
    for (TTextObj& e : E.TextObjList) {
        ASSERT_NE(dynamic_cast<TRteOHorzLine*>(e.Obj), nullptr);
        heights.push_back(e.HeightTW);
    }
    EXPECT_EQ(heights, (std::vector<int>{40, 60}));
    EXPECT_EQ(test::TextWith(E.FirstPar, afsBold), "x");
    // Each rule shows as \x01 and <br/> as a line end. The tag right after a rule is read as bold,
    // not swallowed by the rule.
    EXPECT_EQ(Visible(), "\x01\x01x\ny");
}

// The inner "<!--" keeps the first "-->" from closing the comment, so one note holds everything up
// to the second one.
TEST_F(THtmlTest, NestedCommentsAreOneCommentKeptAsSettingsSay) {
    const std::string html = "a<!-- a <!-- b --> c -->b";
    Load(html);
    // By default the note is a footnote shown as "!" where the comment stood.
    EXPECT_EQ(Visible(), "a!b");
    ASSERT_EQ(E.FootnoteList.size(), 1u);
    EXPECT_EQ(Utf32ToUtf8(E.FootnoteList.front().Buffer), "<!-- a <!-- b --> c -->");
    EXPECT_EQ(E.FootnoteList.front().Mark, U'!');

    // shcHiddenFootnote keeps the footnote but shows no mark.
    E.HTMLStoreComment = shcHiddenFootnote;
    Load(html);
    EXPECT_EQ(Visible(), "ab");
    EXPECT_EQ(E.FootnoteList.size(), 1u);

    // shcOFF drops the comment entirely.
    E.HTMLStoreComment = shcOFF;
    Load(html);
    EXPECT_EQ(Visible(), "ab");
    EXPECT_TRUE(E.FootnoteList.empty());
}

// Entities in the title are decoded. Head content such as style rules and loose text stays out of
// the body text, and so does text after </html>.
TEST_F(THtmlTest, TheTitleIsReadAndTheHeadKeptOutOfTheText) {
    Load("<html><head><title>Report &amp; Co</title><style>p {}</style>junk</head>"
         "<body>text</body></html>after the end");
    EXPECT_EQ(E.Header()->Title, "Report & Co");
    EXPECT_EQ(Visible(), "text");
}

// Neither the over-long unknown tag with its attribute nor the DOCTYPE declaration leaves anything
// in the text.
TEST_F(THtmlTest, LongTagNamesAreCutAndUnknownTagsDropped) {
    Load("a<abcdefghijklmnopqrstuvwxyz x=1>b<!DOCTYPE html>c");
    EXPECT_EQ(Visible(), "abc");
}

// The extension maps to a class name the registry cannot make, so the picture gives no object and
// no \x01.
TEST_F(THtmlTest, AnImageWhoseClassCannotBeMadeLeavesNothing) {
    RteORegisterFileExt("TNoSuchObjectClass", ".zzq");
    Load("a<img src=\"pic.zzq\">b");
    EXPECT_EQ(Visible(), "ab");
    EXPECT_TRUE(E.TextObjList.empty());
}

// Each form control becomes one object of its own class, and value=v becomes the edit's Text.
TEST_F(THtmlTest, FormTagsBecomeObjectsThatReadTheirOwnTags) {
    Load("<input name=n value=v><textarea name=t rows=2 cols=10>line one\nline two</textarea>"
         "<select name=s><option>red<option>green</select>x");
    ASSERT_EQ(E.TextObjList.size(), 3u);
    auto it = E.TextObjList.begin();
    EXPECT_EQ(it->Obj->metaObject()->className(), std::string("kx::TRteOEdit"));
    EXPECT_EQ(static_cast<TRteObject*>(it->Obj)->Text, "v");
    ++it;
    EXPECT_EQ(it->Obj->metaObject()->className(), std::string("kx::TRteOMemo"));
    ++it;
    EXPECT_EQ(it->Obj->metaObject()->className(), std::string("kx::TRteOComboBox"));
    // The objects' own texts do not reach the document.
    EXPECT_EQ(Visible(), "\x01\x01\x01x");
}

// The body colour is ignored until BackgroundLoadFromFile is set.
TEST_F(THtmlTest, TheBodyBackgroundColourIsTakenWhenAsked) {
    Load("<body bgcolor=#102030>x");
    EXPECT_EQ(E.BackgroundColor, clWhite);
    E.BackgroundLoadFromFile = true;
    Load("<body bgcolor=#102030>x");
    EXPECT_EQ(E.BackgroundColor, RGB(0x10, 0x20, 0x30));
    // A background picture: the request event answers, the picture is copied, a note is kept.
    int asked = 0;
    E.OnHTMLBitmapRequest = [&](TComponent*, const std::string& src, std::unique_ptr<TGraphic>& bitmap) {
        ++asked;
        EXPECT_EQ(src, "back.bmp");
        auto b = std::make_unique<TBitmap>();
        b->SetSize(4, 3);
        bitmap = std::move(b);
    };
    // shcHiddenFootnote keeps the background's note out of the visible text, so only "x" shows.
    E.HTMLStoreComment = shcHiddenFootnote;
    Load("<body background=\"back.bmp\">x");
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(E.BackgroundBitmap);
    EXPECT_EQ(E.BackgroundBitmap->Width(), 4);
    EXPECT_EQ(E.BackgroundPath, "back.bmp");
    EXPECT_EQ(E.BackgroundKeep, 1);
    ASSERT_EQ(E.FootnoteList.size(), 1u);
    EXPECT_EQ(Visible(), "x");
}

// Declared names come from a meta charset, a Content-Type content value or an XML encoding. A
// byte-order mark names UTF-8 or UTF-16LE and is dropped from the text.
TEST(HtmlCharset, DeclaredSetsDecodeTheText) {
    const struct {
        std::string Bytes;
        const char* Declared;
        std::u32string Text;
    } cases[] = {
        {"<meta charset=\"iso-8859-1\"><p>\xE9\x80", "iso-8859-1",
         U"<meta charset=\"iso-8859-1\"><p>\u00e9\u20ac"},
        {"<META http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\xC4", "windows-1251",
         U"<META http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\u0414"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\xA4", "ISO-8859-15",
         U"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\u20ac"},
        {"<p>caf\xC3\xA9 \xE9", "", U"<p>caf\u00e9 \u00e9"},
        {"\xEF\xBB\xBFx", "UTF-8", U"x"},
        {std::string("\xFF\xFEx\0y\0", 6), "UTF-16LE", U"xy"},
        {"<meta charset=nosuchset>\xE9", "nosuchset", U"<meta charset=nosuchset>\u00e9"},
        {std::string("ab\0cd", 5), "", U"ab"},
    };
    // With no declaration, valid UTF-8 decodes as UTF-8 and a stray \xE9 reads as U+00E9. An
    // unknown declared name is still reported, and its text is read the same way. A NUL byte ends
    // the text.
    for (const auto& c : cases) {
        EXPECT_EQ(RteHTMLDeclaredCharset(c.Bytes), c.Declared) << c.Bytes;
        // The count of consumed bytes is filled in by the call but not checked here.
        std::size_t consumed = 0;
        EXPECT_EQ(RteHTMLDecode(c.Bytes, consumed), c.Text) << c.Bytes;
    }
}

// The page declares koi8-r in a meta tag inside its head, and the body's bytes are read in that
// set; the expected text is written in UTF-8.
TEST_F(THtmlTest, APageIsReadInItsDeclaredSet) {
    Load("<html><head><meta charset=\"koi8-r\"></head><body>\xF0\xD2\xC9\xD7\xC5\xD4</body>");
    EXPECT_EQ(Visible(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

// Each cut or stray-tag page must load, and the store left behind must pass CheckStore.
TEST_F(THtmlTest, TruncatedAndGarbledPagesEndWithoutHarm) {
    const char* pages[] = {
        "<",
        "<p",
        "<table><tr><td colspan=",
        "<!--",
        "<a href=\"x",
        "&",
        "&#",
        "<table><tr>",
        "</table>",
        "</tr></td></ul></ol></div></a></h1></font></pre>",
        "<ul><li><ol><li>",
        "<td>a<td>b",
        "<select><option>a",
        "<textarea>abc",
        "<img src=",
        "<table border><tr><td rowspan=3>a",
    };
    for (const char* page : pages) {
        Load(page);
        EXPECT_EQ(test::CheckStore(E), "") << page;
    }
}

} // namespace
} // namespace kx
