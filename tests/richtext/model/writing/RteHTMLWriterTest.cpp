// The HTML writer: the head with its base font, entities, blanks, character elements, links, lists,
// tables and line breaks; its output read back by the HTML reader with only the losses the format
// has; its pages checked by xmllint; and real pages (LibreOffice's export, documentation, a mail
// body) read, written and read again.
#include "richtext/model/writing/RteHTMLWriter.h"

#include "../reading/HtmlTestSupport.h"
#include "richtext/model/reading/RteHTMLReader.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Files.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace kx {
namespace {

using test::Has;
using test::SetText;
using test::THtmlTest;

// Gives count characters of paragraph n from pos the styles.
void Style(TRteRTFText& e, int n, int pos, int count, std::initializer_list<TOneWrtStyle> styles) {
    // Only the first line's Attrs are touched, so pos to pos + count must lie within that line.
    TLine* l = e.GetParagraph(n)->FirstLine;
    for (int i = pos; i < pos + count; ++i)
        for (TOneWrtStyle s : styles)
            l->Attrs[std::size_t(i)].Style.Include(s);
}

// The body of a page: from "<BODY>" on.
std::string Body(const std::string& html) {
    // When "<BODY>\r\n" is missing, for example with soOnlyHTMLBody, the whole page is returned;
    // otherwise the 8 characters of the tag and its line end are skipped.
    const std::size_t at = html.find("<BODY>\r\n");
    return at == std::string::npos ? html : html.substr(at + 8);
}

TEST_F(THtmlTest, TheHeadStatesTheBaseFont) {
    SetText(E, {{U"a"}});
    TTextHeader& h = *E.Header();
    h.FontNames[0] = "Arial";
    h.ColorTable[0] = {0, 0, 0, 1};
    // Characters of size 10 give a BASEFONT SIZE of "2".
    E.FirstPar->FirstLine->Attrs[0].Size = 10;
    EXPECT_TRUE(
        Save().starts_with("<HTML><HEAD>\r\n<BASEFONT FACE=\"Arial\" SIZE=\"2\" COLOR=\"#000000\">\r\n"
                           "</HEAD>\r\n<BODY>\r\n"))
        << Save();
    // Characters of size 0 give a base font without a size.
    E.FirstPar->FirstLine->Attrs[0].Size = 0;
    EXPECT_TRUE(Has(Save(), "<BASEFONT FACE=\"Arial\" COLOR=\"#000000\">\r\n"));
    // soNoBasefontTag moves the face and size from the head into a FONT element around the text.
    E.Header()->HTMLStoreOptions.Include(soNoBasefontTag);
    const std::string page = Save();
    EXPECT_FALSE(Has(page, "BASEFONT"));
    EXPECT_TRUE(Has(page, "<FONT FACE=\"Arial\" SIZE=2>a</FONT>"));
    EXPECT_TRUE(page.ends_with("</BODY></HTML>"));
}

TEST_F(THtmlTest, OnlyTheBodyWithSoOnlyHTMLBody) {
    SetText(E, {{U"a"}, {U"b"}});
    E.Header()->HTMLStoreOptions.Include(soOnlyHTMLBody);
    EXPECT_EQ(Save(), "<div>a</div>\r\n<div>b</div>\r\n");
}

TEST_F(THtmlTest, CharactersAreWrittenAsEntitiesOrReferences) {
    // Named entities are used where HTML has them (é, –) and numeric references otherwise: € is
    // written as &#8364;, the tab as &#9; and the emoji as its code point, &#128512;.
    SetText(E, {{U"<&/\u00e9> \"x\" \u20ac\u2013\t\U0001F600"}});
    const std::string body = Body(Save());
    EXPECT_TRUE(Has(body, "&lt;&amp;/&eacute;&gt; &quot;x&quot; &#8364;&ndash;&#9;&#128512;")) << body;
    // The page is ASCII.
    for (unsigned char c : Save())
        ASSERT_LT(c, 0x80);
}

TEST_F(THtmlTest, RunsOfBlanksKeepTheirWidth) {
    SetText(E, {{U"a   b c"}});
    // Of three blanks, the first two become &nbsp; and the last stays a blank, so HTML does not
    // collapse them; a single blank is left as it is.
    EXPECT_TRUE(Has(Body(Save()), "a&nbsp;&nbsp; b c"));
}

TEST_F(THtmlTest, CharacterElementsOpenAndCloseAroundTheirRun) {
    SetText(E, {{U"plain bold rest"}});
    // Bold and italic nest inside each other, and each run closes its elements before the blank
    // that follows it.
    Style(E, 0, 6, 4, {afsBold, afsItalic});
    Style(E, 0, 11, 4, {afsStrikeOut, afsSuper});
    EXPECT_TRUE(Has(Body(Save()), "plain <b><i>bold</i></b> <s><sup>rest</sup></s>"));
}

TEST_F(THtmlTest, LinksWriteTheirTargetAndTheirText) {
    SetText(E, {{U"see sitehttp://x.org/?a=1&b=\"2\" now"}, {U"plain link"}});
    Style(E, 0, 4, 4, {afsHyperLink});
    Style(E, 0, 8, 23, {afsHidden});
    Style(E, 1, 6, 4, {afsHyperLink});
    const std::string body = Body(Save());
    EXPECT_TRUE(Has(body, "see <A HREF=\"http://x.org/?a=1&amp;b=&quot;2&quot;\">site</A> now")) << body;
    // Without a hidden target the text is the target.
    EXPECT_TRUE(Has(body, "plain <A HREF=\"link\">link</A>")) << body;
}

TEST_F(THtmlTest, AnAnchorAfterALinkStandsOutsideIt) {
    SetText(E, {{U"sitetarget here"}});
    Style(E, 0, 0, 4, {afsHyperLink});
    // Characters 4 to 9 hold the link's hidden target "target"; the bookmark on "here" must become
    // an anchor of its own, after the link's closing tag.
    Style(E, 0, 4, 6, {afsHidden});
    E.BookmarkLabels->Add("mark");
    Style(E, 0, 11, 4, {afsBookmark});
    const std::string body = Body(Save());
    EXPECT_TRUE(Has(body, "<A HREF=\"target\">site</A> <a NAME=\"mark\">here</a>")) << body;
    // Reading the page back must restore both the bookmark run and the hidden target.
    Load(Save());
    EXPECT_EQ(test::TextWith(E.FirstPar, afsBookmark), "here");
    EXPECT_EQ(test::TextWith(E.FirstPar, afsHidden), "target");
}

TEST_F(THtmlTest, NumberedParagraphsBecomeListItems) {
    SetText(E, {{U"one"}, {U"two"}, {U"after"}});
    TRteNumberStyleRec bullet{};
    bullet.Style = rte_bullet;
    const std::uint8_t style = E.NumberStyles->AddStyle(bullet);
    E.GetParagraph(0)->NumberStyle = style;
    E.GetParagraph(1)->NumberStyle = style;
    // Two bulleted paragraphs become a ul that closes before the unnumbered paragraph.
    EXPECT_TRUE(Has(Body(Save()), "<ul><li>one</li>\r\n<li>two</li>\r\n</ul>\r\n<div>after")) << Body(Save());
    // With no number style but level 2, the writer uses an ol of upper-case letters.
    E.GetParagraph(0)->NumberStyle = E.GetParagraph(1)->NumberStyle = 0;
    E.GetParagraph(0)->NumberLevel = E.GetParagraph(1)->NumberLevel = 2; // upper-case letters
    EXPECT_TRUE(Has(Body(Save()), "<ol TYPE=A><li>one</li>\r\n<li>two</li>\r\n</ol>\r\n")) << Body(Save());
}

TEST_F(THtmlTest, ATwoByTwoTableWithoutOffsets) {
    // Loading a table lets the reader build the cell objects that the widths below are set on.
    Load("<table><tr><td>a<td>b<tr><td>c<td>d</table>after");
    const int first = FirstCell();
    ASSERT_GE(first, 0);
    // Shares of 128 and 127 both come out as 50 percent.
    for (int row = 0; row < 2; ++row) {
        // The first cell of each row gets a share of 128 and the second starts at 128. With 255 as
        // the full width (see the next test's 100 percent), 128/255 is 50.2 percent and 127/255 is
        // 49.8, and both round to 50.
        Cell(first + 2 * row)->CellWidthShare = 128;
        Cell(first + 2 * row + 1)->CellStart = 128;
    }
    const std::string body = Body(Save());
    EXPECT_TRUE(Has(body, "<div align=\"center\">\r\n<table BORDER=\"0\" width = \"100%\"><tr>"
                          "<td WIDTH=50%>a</td>\r\n<td WIDTH=50%>b</td>\r\n</tr>\r\n"
                          "<tr><td WIDTH=50%>c</td>\r\n<td WIDTH=50%>d</td>\r\n</tr>\r\n</table></div>\r\n"))
        << body;
}

TEST_F(THtmlTest, TablesOfOneCellPerRowWriteARowPerCell) {
    SetText(E, {{U"a"}, {U"b"}, {U"after"}});
    for (int i = 0; i < 2; ++i) {
        // Marking each paragraph as a table cell with the full share of 255 makes each of them a
        // row of its own.
        E.GetParagraph(i)->Props.Include(paprIsTable);
        E.GetParObjectTable(E.GetParagraph(i))->CellWidthShare = 255;
    }
    const std::string body = Body(Save());
    EXPECT_TRUE(Has(body, "<tr><td WIDTH=100%>a</td>\r\n</tr>\r\n<tr><td WIDTH=100%>b</td>\r\n</tr>\r\n"
                          "</table></div>\r\n<div>after"))
        << body;
}

TEST_F(THtmlTest, HardLineBreaksEndEveryLine) {
    SetText(E, {{U"one ", U"two"}, {U"three"}});
    // soHardLineBreaks puts a <br> after every line, the last line of a paragraph included.
    E.Header()->StoreOptions.Include(soHardLineBreaks);
    EXPECT_TRUE(Has(Body(Save()), "one <br>\r\ntwo<br>\r\n")) << Body(Save());
}

TEST_F(THtmlTest, TheTitleIsEscapedAndReadBack) {
    SetText(E, {{U"a"}});
    E.Header()->Title = "Q&A <draft>";
    const std::string page = Save();
    // The title is escaped on the way out and unescaped on the way back in.
    EXPECT_TRUE(Has(page, "<title>Q&amp;A &lt;draft&gt;</title>"));
    Load(page);
    EXPECT_EQ(E.Header()->Title, "Q&A <draft>");
    EXPECT_EQ(test::Paragraphs(E)[0], "a");
}

TEST_F(THtmlTest, TheBodyNamesTheBackgroundWhenItIsSaved) {
    SetText(E, {{U"a"}});
    EXPECT_TRUE(Has(Save(), "</HEAD>\r\n<BODY>\r\n"));
    E.BackgroundSaveToFile = true;
    E.BackgroundColor = clRed;
    // A standard colour is written by its name. Any other colour is written as its value in
    // hexadecimal with "$", red byte lowest as RGB packs it.
    EXPECT_TRUE(Has(Save(), "<BODY BGCOLOR=\"Red\">\r\n"));
    E.BackgroundColor = RGB(1, 2, 3);
    EXPECT_TRUE(Has(Save(), "<BODY BGCOLOR=\"$00030201\">\r\n"));
    E.BackgroundPath = "paper.bmp";
    // A background path takes the place of the colour.
    EXPECT_TRUE(Has(Save(), "<BODY background=\"paper.bmp\">\r\n"));
}

TEST_F(THtmlTest, CommentsKeptAsFootnotesAreWrittenBack) {
    // The comment is kept through reading and written back word for word, tag included.
    Load("<p>a<!-- keep <b> this --> b</p>");
    EXPECT_TRUE(Has(Save(), "a<!-- keep <b> this --> b")) << Save();
}

TEST_F(THtmlTest, ATemplateReadWithTagFieldsIsWrittenAsItWasRead) {
    // Comments are read as fields, and soOnlyFieldTags writes only the field tags. The line end
    // between the two parts comes back as a blank.
    E.HTMLStoreComment = shcField;
    const std::string page = "<x-card id=\"7\">Dear &name;,</x-card>\r\n<!-- sign --><x-sig>Bob</x-sig>";
    Load(page);
    E.Header()->HTMLStoreOptions.Include(soOnlyFieldTags);
    EXPECT_EQ(Save(), "<x-card id=\"7\">Dear &name;,</x-card> <!-- sign --><x-sig>Bob</x-sig>");
}

TEST_F(THtmlTest, SymbolReplacementsReplaceTheCharactersOfTheirFont) {
    SetText(E, {{U"x\uf0b7y"}});
    E.Header()->FontNames[0] = "Arial";
    const int symbol = E.Header()->AddFontNameCharset("Symbol", 2);
    E.FirstPar->FirstLine->Attrs[1].Font = std::uint8_t(symbol);
    // The replacement is registered globally for characters 0xF0B7 of the Symbol font.
    RteAddHTSymReplacement("Symbol", 0xF0B7, "&bull;");
    const std::string body = Body(Save());
    // The global table is reset before any check can fail, so later tests start without the
    // replacement.
    RteHTSymReplacements.clear();
    RteHTSymReplacementsUsed = false;
    EXPECT_TRUE(Has(body, "x<FONT SIZE=2>&bull;</FONT>y")) << body;
}

// ---- round trips ------------------------------------------------------------------------------------------

// What a page holds, one line per paragraph: its text (hidden characters in brackets, the
// non-breaking blank as a blank), its character marks, sizes and colours, and its block properties.
std::vector<std::string> Describe(const TRteRTFText& e) {
    std::vector<std::string> out;
    const TTextHeader& h = *e.Header();
    for (const TParagraph* p = e.FirstPar; p; p = p->Next) {
        std::ostringstream s;
        s << "align " << int(p->Align) << " numbered " << (p->NumberStyle || p->NumberLevel) << " cell "
          << p->Props.Has(paprIsTable) << p->Props.Has(paprIsLeftPar) << p->Props.Has(paprIsRightPar) << ": ";
        for (const test::TCharAt& c : test::Chars(p)) {
            // The non-breaking blank is written as a plain blank, so "&nbsp;" read back compares
            // equal to a blank.
            const char32_t ch = c.Ch == 0xA0 ? U' ' : c.Ch;
            // Strike-out is left out of the compared styles because the format loses it.
            const TWrtStyles keep{afsBold, afsItalic,    afsUnderline, afsSuper,
                                  afsSub,  afsHyperLink, afsHidden};
            // The colour number is mapped through Color16Text and then the table, so equal RGB
            // values compare equal even when their slot numbers differ.
            const TRteColorEntry& rgb = h.ColorTable[std::size_t(Color16Text(c.Attr.TextColorNo))];
            s << Utf32ToUtf8(std::u32string(1, ch)) << "{" << (c.Attr.Style & keep).Bits << ","
              << int(c.Attr.Size) << "," << int(rgb.Red) << "." << int(rgb.Green) << "." << int(rgb.Blue)
              << "}";
        }
        out.push_back(s.str());
    }
    return out;
}

// What a written page cannot keep: empty paragraphs and cells come back holding one non-breaking
// blank (the written "&nbsp;"), and a page that ends with a block's end tag ends with an empty
// paragraph.
void DropFormatLosses(std::vector<std::string>& lines) {
    for (std::string& l : lines)
        if (l.ends_with(":  {0,10,0.0.0}"))
            l.resize(l.size() - 13);
    // Trailing empty paragraphs are dropped, but one line is always kept.
    while (lines.size() > 1 && lines.back().ends_with(": "))
        lines.pop_back();
}

std::string ReadFile(const std::string& path) {
    return test::ReadFileBytes(path);
}

TEST_F(THtmlTest, WrittenPagesReadBackTheSame) {
    const char* pages[] = {
        ("<p>Plain <b>bold <i>both</i></b> <u>under</u> x<sup>2</sup> H<sub>2</sub>O</p>"
         "<p align=center>centred</p><p align=right>right</p>"),
        "<p>a <font color=red>red</font> and <font size=5>big</font> text</p>",
        "<p>see <a href=\"http://example.org/a?b=1&amp;c=2\">the site</a> now</p>",
        "<ul><li>one<li>two</ul><p>between</p><ol><li>first<li>second</ol><p>after</p>",
        "<table border=1><tr><td>a<td>b<tr><td>c<td>d</table><p>after</p>",
        "<table><tr><td width=30%>narrow<td>wide</tr><tr><td>x<td>y</tr></table>",
        "<p>&lt;tag&gt; &amp; &eacute;t&eacute; &euro;5 &ndash; 1/2 caf\xC3\xA9</p>",
        "<p>one<br>two</p><hr><p>three</p>",
    };
    for (const char* page : pages) {
        // Size 10 is set before each load so that the blank which an empty paragraph reads back
        // matches what DropFormatLosses cuts off.
        E.ActAttr.Size = 10;
        Load(page);
        std::vector<std::string> first = Describe(E);
        const std::string written = Save();
        Load(written);
        std::vector<std::string> second = Describe(E);
        DropFormatLosses(first);
        DropFormatLosses(second);
        // Both descriptions lose the same things, so what remains must be equal; the source page
        // and the written page go into any failure message.
        EXPECT_EQ(first, second) << page << "\n" << written;
    }
}

TEST_F(THtmlTest, StrikeOutAndTheSpanBackgroundAreTheLossesOfTheFormat) {
    E.Use256Colors = true;
    SetText(E, {{U"a  x b"}});
    Style(E, 0, 0, 1, {afsStrikeOut});
    int yellow = 0;
    E.Header()->FindMatchingColor(RGB(255, 255, 0), true, false, yellow);
    // Attribute 5 is the "b", which gets the yellow background.
    E.FirstPar->FirstLine->Attrs[5].BKColorNo = std::uint8_t(yellow);
    const std::string page = Save();
    EXPECT_TRUE(Has(page, "<s>a</s>"));
    EXPECT_TRUE(Has(page, "<span style=\"background-color:#FFFF00; color:#000000;\">b</SPAN>")) << page;
    Load(page);
    const auto chars = CharsOf(0);
    EXPECT_FALSE(chars[0].Attr.Style.Has(afsStrikeOut));
    // Of the written "&nbsp; " pair, the first blank comes back non-breaking.
    EXPECT_EQ(chars[1].Ch, U'\u00a0'); // two blanks: a non-breaking one and a blank
    EXPECT_EQ(chars[2].Ch, U' ');
    // The FONT element's BGCOLOR carries the background.
    const TRteColorEntry& back = E.Header()->ColorTable[chars.back().Attr.BKColorNo];
    EXPECT_EQ((std::array<int, 3>{back.Red, back.Green, back.Blue}), (std::array<int, 3>{255, 255, 0}));
}

// The ASCII letters and digits of a text.
std::string Alnum(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c))
            out += char(c);
    return out;
}

// ---- real pages -------------------------------------------------------------------------------------------

// xmllint's complaints about a page that are errors of its structure (tags not closed or closed
// out of order, elements where they cannot stand), not about tags and attributes HTML 4 left out.
std::string StructureErrors(const std::string& page) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "page.html", page);
    // sh -c passes the path as $0, and 2>&1 brings xmllint's messages into the captured output.
    const std::string out =
        test::RunTool("sh", {"-c", "xmllint --html --noout \"$0\" 2>&1", dir / "page.html"}).Output;
    std::istringstream lines(out);
    std::string errors;
    for (std::string line; std::getline(lines, line);)
        if (Has(line, "error") && !Has(line, "invalid") && !Has(line, "Tag basefont"))
            errors += line + "\n";
    return errors;
}

const char* const RealPages[] = {
    "report-libreoffice.html",
    "mail-outlook.html",
};

std::vector<std::string> RealPagePaths() {
    std::vector<std::string> paths;
    for (const char* name : RealPages)
        paths.push_back(test::FixturePath("richtext/" + std::string(name)));
    // The system documentation pages are used only when they are installed, so how many pages run
    // depends on the machine.
    for (const char* doc : {"/usr/share/doc/debian-reference-common/docs/ch01.en.html",
                            "/usr/share/doc/debian-reference-common/docs/ch04.en.html",
                            "/usr/share/doc/base-passwd/users-and-groups.html"})
        if (FileExists(doc))
            paths.push_back(doc);
    return paths;
}

TEST_F(THtmlTest, RealPagesLoadAndTheirTextComesThrough) {
    for (const std::string& path : RealPagePaths()) {
        Load(ReadFile(path));
        // After loading, the store must still pass its own consistency check.
        EXPECT_EQ(test::CheckStore(E), "") << path;
        // Every word that xmllint finds in the page's body is in the text, in order.
        const std::string expected =
            test::RunTool("xmllint", {"--html", "--xpath", "string(/html/body)", path}).Output;
        // xmllint joins the texts of neighbouring elements without a blank: the letters and digits
        // are compared.
        const std::string want = Alnum(expected), got = Alnum(Visible());
        // Requiring more than 100 characters stops an empty or failed xmllint run from passing as
        // a match.
        ASSERT_GT(want.size(), 100u) << path;
        EXPECT_EQ(got, want) << path;
    }
}

TEST_F(THtmlTest, RealPagesWrittenAgainHaveNoStructureErrorsAndReadBack) {
    for (const std::string& path : RealPagePaths()) {
        E.ActAttr.Size = 10;
        Load(ReadFile(path));
        // Whitespace is normalized because writing and reading again may change blanks and line
        // breaks.
        const std::string text = test::NormalizeSpace(Visible());
        const std::string page = Save();
        EXPECT_EQ(StructureErrors(page), "") << path;
        Load(page);
        EXPECT_EQ(test::NormalizeSpace(Visible()), text) << path;
    }
}

TEST_F(THtmlTest, TheMailBodyIsReadInItsCharacterSet) {
    Load(ReadFile(test::FixturePath("richtext/mail-outlook.html")));
    const std::string text = Visible();
    // The umlaut, the non-breaking blank before the euro sign, the eszett and the en dash must all
    // come through the page's charset as UTF-8.
    EXPECT_TRUE(Has(text, "Hallo Herr M\xC3\xBCller,")) << text;
    EXPECT_TRUE(Has(text, "120,00\xC2\xA0\xE2\x82\xAC")) << text;
    EXPECT_TRUE(Has(text, "Gr\xC3\xBC\xC3\x9F"
                          "en\nAnna Schmidt \xE2\x80\x93 anna@example.com"))
        << text;
    // The class names in the page's style sheet must not leak into the text.
    EXPECT_FALSE(Has(text, "MsoNormal"));
    int cells = 0;
    for (TParagraph* p = E.FirstPar; p; p = p->Next)
        cells += p->Props.Has(paprIsTable);
    EXPECT_EQ(cells, 4);
}

} // namespace
} // namespace kx
