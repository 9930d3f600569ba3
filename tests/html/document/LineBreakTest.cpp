// Line breaking of text sections: where lines break (spaces, hyphens, NOBR, CJK, break-word),
// justification, floats beside the text, line heights with images, pre-formatted text and rules.
#include "LayoutSupport.h"
#include "html/document/HorzLine.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// The single text section of a one-paragraph page laid out at the width.
struct TParagraph : TLaidOutDocument {
    TSection* S = nullptr;
    TParagraph(const std::string& html, int width) {
        Layout("<body style='margin:0'>" + html, width);
        const auto texts = Texts(Root);
        if (!texts.empty())
            S = texts[0];
    }
};

TEST(LineBreak, WhereLinesBreak) {
    struct TCase {
        const char* Html;
        int Width;
        std::vector<std::u16string> Lines;
    } cases[] = {
        // A line that fills the width exactly takes the spaces after it.
        {"aaaa bbbb cccc", 90, {u"aaaa bbbb ", u"cccc "}},
        {"aaaa bbbb", 40, {u"aaaa ", u"bbbb "}},
        // Hyphens and question marks are break opportunities.
        {"aaaa-bbbb", 60, {u"aaaa-", u"bbbb "}},
        {"why?then", 60, {u"why?", u"then "}},
        // CJK text breaks between any two characters.
        {"\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94", 30, {u"一二三", u"四五 "}},
        // A word longer than the line runs past the edge.
        {"aaaaaaaaaa bb", 50, {u"aaaaaaaaaa ", u"bb "}},
        // NOBR text does not break at its spaces.
        {"<nobr>aa bb cc</nobr> dd", 50, {u"aa bb cc ", u"dd "}},
        // With break-word a long word is cut where the width ends.
        {"<div style='word-wrap:break-word'>aaaaaaa</div>", 30, {u"aaa", u"aaa", u"a "}},
    };
    for (const TCase& c : cases) {
        TParagraph p(c.Html, c.Width);
        ASSERT_TRUE(p.S) << c.Html;
        EXPECT_EQ(LineTexts(*p.S), c.Lines) << c.Html;
    }
}

TEST(LineBreak, NobrAndLongWordsWidenTheSection) {
    TParagraph p("<nobr>aaaa bbbb</nobr>", 50);
    EXPECT_EQ(p.S->Lines.Count(), 1);
    EXPECT_EQ(p.ScrollWidth, 90);
    int mn = 0, mx = 0;
    p.S->MinMaxWidth(p.Canvas, mn, mx);
    EXPECT_EQ(mn, 90);

    TParagraph bw("<div style='word-wrap:break-word'>aaaaaaa bb</div>", 30);
    bw.S->MinMaxWidth(bw.Canvas, mn, mx);
    EXPECT_EQ(mn, 10); // the widest single character
    EXPECT_EQ(mx, 100);
}

TEST(LineBreak, Justification) {
    // Centred and right-aligned lines are placed by their width without trailing spaces.
    TParagraph c("<p align=center style='margin:0'>ab cd</p>", 100);
    EXPECT_EQ(c.S->Lines[0]->LineIndent, (100 - 50) / 2);
    TParagraph r("<p align=right style='margin:0'>ab cd</p>", 100);
    EXPECT_EQ(r.S->Lines[0]->LineIndent, 100 - 50);

    // A fully justified paragraph spreads the rest over the spaces, except on its last line.
    TParagraph j("<p style='text-align:justify; margin:0'>aa bb cc dd ee</p>", 100);
    ASSERT_EQ(j.S->Lines.Count(), 2);
    const LineRec& first = *j.S->Lines[0];
    EXPECT_EQ(LineTexts(*j.S)[0], u"aa bb cc ");
    EXPECT_EQ(first.Spaces, 2); // the last character (a space) is not widened
    EXPECT_EQ(first.Extra, 100 - 80);
    EXPECT_EQ(j.S->Lines[1]->Extra, 0);
    EXPECT_EQ(j.S->Lines[1]->Spaces, 0);
}

TEST(LineBreak, LineHeightsWithImagesAndLineHeight) {
    // CSS line-height shares the extra space above and below the text.
    TParagraph lh("<p style='line-height:30px; margin:0'>text</p>", 200);
    const LineRec& l = *lh.S->Lines[0];
    EXPECT_EQ(l.SpaceBefore + l.LineHt + l.SpaceAfter, 30);
    EXPECT_EQ(l.SpaceBefore, (30 - l.LineHt) / 2);

    // An image aligned to the top of a line 40 high: the space after the text covers the rest.
    TParagraph img("text<img width=30 height=40 align=top>", 300);
    const LineRec& li = *img.S->Lines[0];
    EXPECT_EQ(li.SpaceAfter, 40 - li.LineHt);
    // A line that is only the image has no text height.
    TParagraph only("<img width=30 height=40 align=top>", 300);
    EXPECT_EQ(only.S->Lines[0]->LineHt, 0);
    EXPECT_EQ(only.S->Lines[0]->SpaceAfter, 40);
}

TEST(LineBreak, FloatsBesideTheText) {
    // A left float at the start of the text is placed at once; the text runs beside it.
    TParagraph a("<img width=100 height=30 hspace=0 align=left>aaaa bbbb cccc", 200);
    ASSERT_GE(a.S->Lines.Count(), 1);
    EXPECT_EQ(a.S->Lines[0]->LineIndent, 100);
    EXPECT_EQ(a.S->Lines[0]->DrawWidth, 100);
    EXPECT_GE(a.S->DrawHeight, 30);

    // A float wider than the room left beside text already on the line waits for the next line.
    TParagraph b("aaaa bbbb cccc <img width=150 height=30 hspace=0 align=left>dd eeee ffff", 200);
    ASSERT_GE(b.S->Lines.Count(), 2);
    EXPECT_EQ(b.S->Lines[0]->LineIndent, 0);
    EXPECT_EQ(b.S->Lines[1]->LineIndent, 150);

    // A float wider than the whole width is placed anyway, on a line of its own.
    TParagraph w("<img width=500 height=30 hspace=0 align=left>", 200);
    EXPECT_EQ(w.S->Lines.Count(), 1);
    EXPECT_GE(w.S->DrawHeight, 30);

    // No room at all beside two floats: a spacer line reaches down to where the text fits.
    TParagraph s(
        "<img width=100 height=30 hspace=0 align=left><img width=100 height=50 hspace=0 align=right>aa", 200);
    ASSERT_GE(s.S->Lines.Count(), 2);
    const LineRec& spacer = *s.S->Lines[s.S->Lines.Count() - 2];
    EXPECT_EQ(spacer.Ln, 0);
    const LineRec& text = *s.S->Lines[s.S->Lines.Count() - 1];
    EXPECT_EQ(LineTexts(*s.S).back(), u"aa ");
    EXPECT_EQ(text.LineIndent, 0);
}

TEST(LineBreak, PreformattedTextAndRules) {
    TParagraph pre("<pre>aaaa bbbb cccc dddd</pre>", 50);
    ASSERT_TRUE(pre.S);
    EXPECT_TRUE(dynamic_cast<TPreFormated*>(pre.S));
    EXPECT_EQ(pre.S->Lines.Count(), 1);
    int mn = 0, mx = 0;
    pre.S->MinMaxWidth(pre.Canvas, mn, mx);
    EXPECT_EQ(mx, 200); // the text with its final space
    EXPECT_EQ(mn, 200);

    TLaidOutDocument doc;
    doc.Layout("<body style='margin:0'><hr size=30 width=150% noshade><hr width=50% size=5 align=left>", 400);
    std::vector<THorzLine*> rules;
    std::vector<THRBlock*> holders;
    for (TBlock* b : Blocks(doc.Root))
        if (auto* h = dynamic_cast<THRBlock*>(b)) {
            holders.push_back(h);
            rules.push_back(h->MyHRule);
        }
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0]->VSize, 2);   // SIZE 30 is out of range
    EXPECT_EQ(rules[0]->Width, 400); // WIDTH 150% is ignored
    EXPECT_EQ(rules[1]->Width, 200);
    EXPECT_EQ(rules[1]->VSize, 5);
    EXPECT_EQ(holders[1]->MargArray[MI(MarginLeft)], 0); // left-aligned

    // The rule without colour is a sunken frame; NOSHADE draws it black.
    doc.Paint();
    const int y = rules[0]->YDraw;
    EXPECT_EQ(doc.Pixel(10, y), 0u);
    EXPECT_EQ(doc.Pixel(10, y + 1), 0u);
}

} // namespace
} // namespace kx::test
