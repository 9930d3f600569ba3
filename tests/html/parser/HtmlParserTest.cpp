// The document builder against the tree it builds: paragraphs, headings, lists, containers,
// preformatted text, form controls, the body element, and the limits that keep any page bounded.
#include "../document/BuilderSupport.h"
#include "html/document/Block.h"
#include "html/document/FormControls.h"
#include "html/document/Section.h"
#include "html/styles/StyleValues.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// The root's first item as the body block; null for an empty root or when that item is not a
// block.
TBlock* BodyOf(TSectionList& root) {
    return root.Count() > 0 ? dynamic_cast<TBlock*>(root[0]) : nullptr;
}

TEST(HtmlParser, BuildsTheTreeThePageDescribes) {
    struct TCase {
        const char* Name;
        const char* Html;
        const char* Tree;
    } cases[] = {
        {"consecutive paragraph tags make one paragraph with the last tag's attributes",
         "<p><p class=x>One  two</p></p>Three", "body\n  p.x\n    text \"One two \"\n  text \"Three \"\n"},
        {"a heading and the text after it", "<h1>Title</h1>After",
         "body\n  h1\n    text \"Title \"\n  text \"After \"\n"},
        {"a heading directly followed by a centre tag is centred; a table ends a heading",
         "<h2><center>Centred</h2><h3>a<table><tr><td>t</table>",
         "body\n  h2\n    text[center] \"Centred \"\n  h3\n    text \"a \"\n  table-block\n    table\n      "
         "row\n"
         "        cell\n          text \"t \"\n"},
        {"a rule stays in its heading; a list ends one", "<h1>a<hr>b</h1><h2>x<ul><li>y</ul>",
         "body\n  h1\n    text \"a \"\n    hr\n      rule\n    text \"b \"\n  h2\n    text \"x \"\n  ul\n"
         "    li ul 1 disc\n      text \"y \"\n"},
        {"list items", "<ul><li>a<li>b</ul>tail",
         "body\n  ul\n    li ul 1 disc\n      text \"a \"\n    li ul 2 disc\n      text \"b \"\n  text "
         "\"tail \"\n"},
        {"a paragraph ends an item that stands alone", "<li>alone<p>para",
         "body\n  li alone 1 disc\n    text \"alone \"\n  p\n    text \"para \"\n"},
        {"in a real list a paragraph stays in the item; START, TYPE and VALUE number the items",
         "<ol type=i start=3><li>x<p>in item<li value=9>y</ol>",
         "body\n  ol\n    li ol 3 lower-roman\n      text \"x \"\n      p\n        text \"in item \"\n"
         "    li ol 9 lower-roman\n      text \"y \"\n"},
        {"nested lists take disc, circle, square and disc again",
         "<ul><li>a<ul><li>b<ul><li>c<ul><li>d</ul></ul></ul></ul>",
         "body\n  ul\n    li ul 1 disc\n      text \"a \"\n      ul\n        li ul 1 circle\n          text "
         "\"b \"\n"
         "          ul\n            li ul 1 square\n              text \"c \"\n              ul\n"
         "                li ul 1 disc\n                  text \"d \"\n"},
        {"definition lists", "<dl><dt>term<dd>def</dl>",
         "body\n  dl\n    li dl 1 none\n      text \"term \"\n    li dl 2 none\n      text \"def \"\n"},
        {"divisions align their text; a centre has no block of its own",
         "<div align=right>r<center>c</center>d</div>e",
         "body\n  div\n    text[right] \"r \"\n    text[center] \"c \"\n    text[right] \"d \"\n  text \"e "
         "\"\n"},
        {"preformatted lines keep their blanks; a CR right after a BR makes no second line end",
         "<pre>a  b\nc<br>\nd</pre>e",
         "body\n  pre\n    pre \"a  b \"\n    pre \"c \"\n    pre \"d \"\n  text \"e \"\n"},
        {"images and panels in preformatted text", "<pre>a<img src=x.gif>b<panel>\nc</pre>",
         "body\n  pre\n    pre \"a[img x.gif]b[panel] \"\n    pre \"c \"\n"},
        {"a paragraph before a PRE ends at it", "<p>x<pre>p1</pre>",
         "body\n  p\n    text \"x \"\n  pre\n    pre \"p1 \"\n"},
        {"line breaks end sections; blanks around them and a final one go", "a <br> b<br>",
         "body\n  text \"a \"\n  text \"b \"\n"},
        {"a section made only of a line break keeps it", "<br>", "body\n  text \"<br>\"\n"},
        {"inside NOBR the first of two blanks goes", "<nobr>x  <b> y</b></nobr>", "body\n  text \"x y \"\n"},
        {"links across font changes and named anchors",
         "<a href=\"u1\">one <b>two</b></a> three <a name=n>anchor</a>",
         "body\n  text \"{u1:one two} three anchor \"\n"},
        {"a blank after a floating image goes; images, image inputs and panels stand in the text",
         "<img src=\"a.gif\" align=left> text<input type=image src=b.png><panel name=p1>",
         "body\n  text \"[img a.gif]text[img b.png][panel] \"\n"},
        {"form controls in a form",
         "<form><select name=s><option>One<option selected>Two</select><input name=q><p>x</form>",
         "body\n  form\n    text \"[ctl combo][ctl edit] \"\n    p\n      text \"x \"\n"},
        {"a select list ends at a paragraph tag, which is kept", "<select><option>A<p>para",
         "body\n  text \"[ctl combo] \"\n  p\n    text \"para \"\n"},
        {"a select list ends at a new input tag, which is kept", "<select size=3><option>A<input>",
         "body\n  text \"[ctl listbox][ctl edit] \"\n"},
        {"text before the body tag is discarded; body margins", "hello<body marginwidth=500>world",
         "body\n  text \"world \"\n"},
        {"a second body tag after content is ignored", "<body><p>one</p><body>two",
         "body\n  p\n    text \"one \"\n  text \"two \"\n"},
        {"an end of paragraph without a start is skipped", "a </p>b", "body\n  text \"a b \"\n"},
        {"a template's content builds nothing, in a paragraph and in preformatted text",
         "<p>a<template><p>x</p></template>b</p><pre>c<template>y</template>d  e\nf</pre>",
         "body\n  p\n    text \"ab \"\n  pre\n    pre \"cd  e \"\n    pre \"f \"\n"},
    };
    // A fresh document for each case, so nothing from one page carries into the next.
    for (const TCase& c : cases) {
        TTestDocument d;
        d.Parse(c.Html);
        EXPECT_EQ(d.Dump(), c.Tree) << c.Name;
    }
}

TEST(HtmlParser, BodyAttributesSetMarginsColoursAndBackground) {
    TTestDocument d;
    d.Parse("<body marginwidth=500 topmargin=-3 bgcolor=#102030 background=bg.gif>x");
    TBlock* body = BodyOf(d.Root);
    ASSERT_NE(body, nullptr);
    // A marginwidth of 500 comes out as 200 on both the left and right sides.
    EXPECT_EQ(body->MargArrayO[MI(MarginLeft)].AsInt(), 200);
    EXPECT_EQ(body->MargArrayO[MI(MarginRight)].AsInt(), 200);
    // The negative topmargin is raised to 0.
    EXPECT_EQ(body->MargArrayO[MI(MarginTop)].AsInt(), 0);
    // bgcolor sets the root's background and background sets its image name; the mask keeps the 24
    // colour bits.
    EXPECT_EQ(d.Root.Background & 0xFFFFFF, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(d.Root.BackgroundName, "bg.gif");

    // Inside a table the body tag is ignored.
    d.Parse("<table><tr><td><body bgcolor=red>x</table>");
    // The second parse reuses the document, so the white here also shows that the previous page's
    // background does not survive a new parse.
    EXPECT_EQ(d.Root.Background & 0xFFFFFF, clWhite);
}

// FONT SIZE is added to BASEFONT and held to 1..7; these cases read as 8 pt for size 1, 12 for 3
// and 36 for 7. Inside PRE, size 7 gives 30 pt.
TEST(HtmlParser, FontSizesAreRelativeToTheBaseFont) {
    struct TCase {
        const char* Html;
        double Points;
    } cases[] = {
        {"<basefont size=5><font size=+2>x</font>", 36},
        {"<basefont size=5><font size=-9>x</font>", 8},
        {"<font size=3>x</font>", 12},
        {"<font size=9>x</font>", 36},
        {"<pre><font size=7>x</font></pre>", 30},
    };
    for (const TCase& c : cases) {
        TTestDocument d;
        d.Parse(c.Html);
        // The run of the x: its font's height in pixels at 96 per inch.
        const TSection* s = nullptr;
        // A stack-driven search through every cell and nested block for the first section
        // containing x.
        std::vector<const TCellBasic*> cells{&d.Root};
        while (!cells.empty() && !s) {
            const TCellBasic* cell = cells.back();
            cells.pop_back();
            for (int i = 0; i < cell->Count() && !s; ++i) {
                if (const auto* sec = dynamic_cast<const TSection*>((*cell)[i]);
                    sec && sec->BuffS.find(u'x') != std::u16string::npos)
                    s = sec;
                else if (const auto* b = dynamic_cast<const TBlock*>((*cell)[i]))
                    cells.push_back(b->MyCell.get());
            }
        }
        ASSERT_NE(s, nullptr) << c.Html;
        const int pos = static_cast<int>(s->BuffS.find(u'x'));
        int oh = 0;
        // A height is the negative pixel size: 36 pt is 36*96/72 = 48 px, so -48; 8 pt gives
        // 10.67, rounded to 11, so -11.
        EXPECT_EQ(s->Fonts.GetFontAt(pos, oh)->Height(), -static_cast<int>(std::lround(c.Points * 96 / 72)))
            << c.Html;
    }
}

// At 400 links the page keeps its keyboard stops; at 401 TooManyLinks is set. LinkList still holds
// every link either way.
TEST(HtmlParser, TooManyLinksGiveNoKeyboardStops) {
    for (int links : {400, 401}) {
        std::string html;
        for (int i = 0; i < links; ++i)
            html += "<a href=x" + std::to_string(i) + ">l</a> ";
        TTestDocument d;
        d.Parse(html);
        EXPECT_EQ(d.Root.TooManyLinks, links > 400) << links;
        EXPECT_EQ(static_cast<int>(d.Root.LinkList.size()), links);
    }
}

// Form building: "postal" is read as post. Option text is trimmed and is its value when there is
// none. TEXTAREA keeps its tags as text, decodes the entity and turns LF into CRLF.
TEST(HtmlParser, FormControlsKeepTheirContent) {
    TTestDocument d;
    d.Parse(
        "<form action=go method=postal><select name=s><option>  One <option selected value=2>Two"
        "</select><textarea name=t rows=3 wrap=hard>line1\n<b>x</b> &amp;</textarea>"
        "<input type=checkbox name=c checked><input type=hidden name=h value=v></form><input name=outside>");
    ASSERT_EQ(d.Root.htmlFormList.Count(), 2);
    ThtmlForm& form = *d.Root.htmlFormList[0];
    EXPECT_EQ(form.Method, "post");
    EXPECT_EQ(form.Action, "go");
    ASSERT_EQ(form.ControlList.Count(), 4);
    auto* select = dynamic_cast<TComboFormControlObj*>(form.ControlList[0]);
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->TheOptions.Count(), 2);
    EXPECT_EQ(select->TheOptions.Strings(0), "One");
    EXPECT_EQ(select->TheOptions.GetValue(0), "One");
    EXPECT_EQ(select->TheOptions.GetValue(1), "2");
    EXPECT_EQ(select->ItemIndex(), 1);
    auto* area = dynamic_cast<TTextAreaFormControlObj*>(form.ControlList[1]);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->TheText, "line1\r\n<b>x</b> &");
    EXPECT_EQ(area->Rows, 3);
    EXPECT_EQ(area->Wrap, TTextAreaFormControlObj::wrHard);
    // The hidden input is the only control left out of this count.
    EXPECT_EQ(form.NonHiddenCount, 3);
    const auto lines = form.GetFormSubmission();
    ASSERT_EQ(lines->Count(), 4);
    // Submission follows control order. The select sends its selected option's value, and a
    // checked box with no value sends "on".
    EXPECT_EQ((*lines)[0], "s=2");
    EXPECT_EQ((*lines)[1], "t=line1\r\n<b>x</b> &");
    EXPECT_EQ((*lines)[2], "c=on");
    EXPECT_EQ((*lines)[3], "h=v");
    // A control outside every form has an implicit form.
    EXPECT_EQ(d.Root.htmlFormList[1]->ControlList.Count(), 1);
    // All five controls, across both forms.
    EXPECT_EQ(d.Root.FormControlList.size(), 5u);
}

TEST(HtmlParser, PlainTextIsOneCharacterPerByte) {
    TTestDocument d;
    // Plain text is not decoded: each byte becomes one character, so the two UTF-8 bytes show in
    // the dump as two characters. The entity stays literal, CRLF and LF each end a line, and the
    // final newline leaves an empty line.
    d.Parser.ParseTextString("caf\xC3\xA9 &amp;\r\nsecond\n", d.Root);
    EXPECT_EQ(d.Dump(), "body\n  pre \"caf\xC3\x83\xC2\xA9 &amp; \"\n  pre \"second \"\n  pre \" \"\n");
}

// A FONT end tag inside PRE closes only fonts opened within the PRE; the red one opened before it
// stays open after the PRE ends.
TEST(HtmlParser, FontEndInPreNeverRemovesAFontOpenedBeforeIt) {
    TTestDocument d;
    d.Parse("<font color=red><pre><b>x</font>y</pre>z");
    // After the PRE the red font is still open: z is red.
    const auto* s = dynamic_cast<const TSection*>(BodyOf(d.Root)->MyCell->Last());
    ASSERT_NE(s, nullptr);
    int oh = 0;
    EXPECT_EQ(s->Fonts.GetFontAt(0, oh)->Color() & 0xFFFFFF, clRed);
}

// Thousands of unclosed openings of each kind must not throw, must keep the text at the end, and
// must leave PropStack empty once the parse is over.
TEST(HtmlParser, DeepAndUnclosedNestingStaysBounded) {
    struct TCase {
        std::string Open;
        int Count;
    } cases[] = {{"<ul><li>", 20000}, {"<div>", 20000},  {"<blockquote>", 20000},  {"<center>", 20000},
                 {"<b>", 100000},     {"<form>", 20000}, {"<table><tr><td>", 5000}};
    for (const TCase& c : cases) {
        std::string html;
        for (int i = 0; i < c.Count; ++i)
            html += c.Open;
        html += "end";
        TTestDocument d;
        ASSERT_NO_THROW(d.Parse(html)) << c.Open;
        EXPECT_NE(d.Dump().find("end"), std::string::npos) << c.Open;
        EXPECT_EQ(d.Parser.PropStack.Count(), 0);
    }
}

// A handler run during a parse cannot change the document. Clear is ignored and a nested
// ParseHTMLString throws EParseError, so the outer parse finishes its own tree.
TEST(HtmlParser, ACallbackCannotStartAnotherParseOrClearTheDocument) {
    TTestDocument d;
    bool refused = false;
    d.Parse("<meta name=a content=b>text", {}, {},
            [&](void*, const std::string&, const std::string&, const std::string&) {
                d.Root.Clear(); // nothing: the document is being built
                try {
                    d.Parser.ParseHTMLString("<p>nested", d.Root);
                } catch (const EParseError&) {
                    refused = true;
                }
            });
    EXPECT_TRUE(refused);
    EXPECT_EQ(d.Dump(), "body\n  text \"text \"\n");
}

// An unclosed comment stops the parse, but the table, cell and paragraph built before it stay. The
// text after the B tag does not appear.
TEST(HtmlParser, ParseErrorsKeepTheDocumentBuiltSoFar) {
    TTestDocument d;
    d.Parse("<table><tr><td>cell<p>para <b>lost<!-- never closed");
    EXPECT_EQ(d.Dump(), "body\n  table-block\n    table\n      row\n        cell\n          text \"cell \"\n"
                        "          p\n            text \"para \"\n");
}

} // namespace
} // namespace kx::test
