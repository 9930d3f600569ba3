/*
 * Checks the style machinery of the HTML view: stylesheet text is parsed into a list of rules
 * keyed by selector, and each element opened on a property stack inherits from the entry below it
 * and then combines the rules that match it. The value helpers turn property strings into colours,
 * lengths, margin arrays, fonts and background positions. TDoc follows the order a document
 * builder uses: it initialises the list with default fonts and colours, parses any sheet, and
 * pushes a base entry copied from the default properties, so that every opened element has a
 * parent. Open and Close must pair like the element nesting they stand for.
 */
#include "html/styles/CssParser.h"
#include "html/styles/StyleList.h"
#include "html/styles/StyleProps.h"
#include "html/styles/StyleValues.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Colours keep red in the low byte, as RGB() does, so Blue is 0xFF0000 and Red 0x0000FF. The tests
// below show Black as the default text colour, and Blue, Purple and Red as the link, visited and
// hover colours.
constexpr TColor Black = 0, Blue = 0xFF0000, Purple = 0x800080, Red = 0x0000FF;

// A document's style state as the builder keeps it: the style list and the property stack.
struct TDoc {
    // Rules stored under their selector keys; Rule() looks them up by exact key.
    TStyleList Styles;
    // One TProperties per open element; the entry at index 0 is the base entry pushed by the
    // constructor.
    TPropStack Stack;
    explicit TDoc(const std::string& css = "", const std::string& linkPath = "", bool fromLink = false) {
        Styles.Initialize("Times New Roman", "Courier New", 12, Black, Blue, Purple, Red, true, ANSI_CHARSET,
                          5, 10);
        // The sheet is parsed before the base entry is copied from DefProp, so the base entry sees
        // the list as the sheet left it.
        if (!css.empty())
            Parse(css, linkPath, fromLink);
        auto base = std::make_unique<TProperties>(&Stack);
        base->CopyDefault(*Styles.DefProp);
        Stack.Add(std::move(base));
    }
    // Feeds the text to DoStyle one character at a time: the first character goes in through ch,
    // and the lambda supplies the rest, then 0 once the text runs out. The returned ch is the
    // character DoStyle stopped on: 0 at the end of the text, or '<' where a STYLE end tag cut it
    // short.
    char Parse(const std::string& css, const std::string& linkPath = "", bool fromLink = false) {
        // Starts at 1 because css[0] has already been handed over in ch.
        std::size_t pos = 1;
        char ch = css.empty() ? 0 : css[0];
        DoStyle(
            Styles, ch, [&]() -> char { return pos < css.size() ? css[pos++] : 0; }, linkPath, fromLink);
        return ch;
    }
    // Pushes a new element. It inherits from the current top, goes onto the stack, and only then
    // combines the rules for its tag, class, id and pseudo class plus an optional style attribute.
    // Combine therefore runs with the element already in place above its ancestors, which is what
    // contextual rules such as "div p" need. The returned reference belongs to an object the stack
    // owns.
    TProperties& Open(const std::string& tag, const std::string& cls = "", const std::string& id = "",
                      const std::string& pseudo = "", TProperties* attr = nullptr) {
        auto p = std::make_unique<TProperties>(&Stack);
        TProperties* raw = p.get();
        raw->Inherit(*Stack.Last());
        Stack.Add(std::move(p));
        raw->Combine(Styles, tag, cls, id, pseudo, "", attr);
        return *raw;
    }
    // Pops the top entry; a reference that Open returned for it must not be used afterwards.
    void Close() { Stack.Delete(Stack.Count() - 1); }
    // Returns the rule stored under the key, or null when IndexOf finds none.
    TProperties* Rule(const std::string& key) {
        const int i = Styles.IndexOf(key);
        return i < 0 ? nullptr : Styles.Objects(i);
    }
};

TEST(StyleCascade, ContextualRules) {
    TDoc doc("div p {color: red} .x {font-weight: bold; color: blue} p.x {color: green}");
    // pre has no top margin of its own, so it reads IntNull.
    EXPECT_EQ(doc.Open("pre").Props[MarginTop].Int(), IntNull);
    EXPECT_EQ(doc.Open("p").Props[MarginTop].Int(), 0); // "p 11pre"
    doc.Close();
    doc.Close();
    // A p directly under the base gets AutoParagraph as its top margin, where the p inside pre
    // above got 0 from its contextual rule.
    EXPECT_EQ(doc.Open("p").Props[MarginTop].Int(), AutoParagraph);
    // Without a div above it, the "div p" rule does not apply, and the colour stays the inherited
    // Black.
    EXPECT_EQ(doc.Stack.Last()->Props[Color].Int(), Black);
    doc.Close();

    TProperties& div = doc.Open("div");
    EXPECT_EQ(div.Props[Color].Int(), Black);
    doc.Open("span");
    EXPECT_EQ(doc.Open("p").Props[Color].Int(), Red); // two levels below the div
    doc.Close();
    doc.Close();
    doc.Close();

    // p.x gets its bold from the .x rule and its colour from the more specific p.x rule.
    TProperties& px = doc.Open("p", "x");
    EXPECT_EQ(px.Props[FontWeight].Text(), "bold");
    EXPECT_EQ(px.Props[Color].Int(), 0x008000 | PaletteRelative * 0); // green by name: no flag
    doc.Close();
    TColor blue = 0;
    // A class rule applies to any tag. The expected value is Blue only when ColorFromString
    // accepts the name "blue".
    EXPECT_EQ(doc.Open("span", "x").Props[Color].Int(), ColorFromString("blue", false, blue) ? Blue : 0);
}

TEST(StyleCascade, FontSizesAndInheritance) {
    TDoc doc(
        "body {font-size: 10pt} .big {font-size: 150%} .larger {font-size: larger} .px {font-size: 16px}");
    doc.Open("body");
    // body is 10pt, so 150% gives 15.
    EXPECT_DOUBLE_EQ(doc.Open("span", "big").Props[FontSize].Double(), 15);
    doc.Close();
    // larger takes the 10pt parent up by a factor of 1.25, giving 12.5.
    EXPECT_DOUBLE_EQ(doc.Open("span", "larger").Props[FontSize].Double(), 12.5);
    doc.Close();
    // 16px reads as 12 points, 16 * 72 / 96 at the 96 pixels per inch the tests use.
    EXPECT_DOUBLE_EQ(doc.Open("span", "px").Props[FontSize].Double(), 12);
    doc.Close();
    // h1 comes out at 24 points even inside the 10pt body.
    EXPECT_DOUBLE_EQ(doc.Open("h1").Props[FontSize].Double(), 24);
    doc.Close();

    TProperties attr;
    ParsePropertyStr("margin-left: 20px", attr);
    // attr acts as the span's style attribute.
    doc.Open("span", "", "", "", &attr);
    EXPECT_EQ(doc.Open("b").Props[MarginLeft].Text(), "20px"); // a span hands on its margins
    doc.Close();
    doc.Close();
    doc.Open("div", "", "", "", &attr);
    // A div does not hand on its margin-left, so the b inside it reads IntNull.
    EXPECT_EQ(doc.Open("b").Props[MarginLeft].Int(), IntNull);
}

TEST(StyleCascade, StyleAttributeAndPresentationalAttributes) {
    TDoc doc("p {color: red}");
    TProperties attr;
    ParsePropertyStr("color: nonsense; font-size: 12pt", attr);
    TProperties& p = doc.Open("p", "", "", "", &attr);
    EXPECT_EQ(p.Props[Color].Int(), 0); // no colour in a style attribute makes the text black
    EXPECT_DOUBLE_EQ(p.Props[FontSize].Double(), 12);
    p.Assign(TPropValue(int(Blue)), Color); // an HTML attribute does not beat a rule
    EXPECT_EQ(p.Props[Color].Int(), 0);
    // No rule sets text-align for p, so this Assign takes effect.
    p.Assign(TPropValue("center"), TextAlign);
    EXPECT_EQ(p.Props[TextAlign].Text(), "center");

    doc.Parse("p {color: nonsense}"); // in a sheet a bad colour changes nothing
    EXPECT_EQ(doc.Rule("p")->Props[Color].Int(), Red);

    TProperties t;
    t.AddPropertyByName("text-transform", "capitalize");
    // capitalize reads back as txNone; uppercase maps to txUpper.
    EXPECT_EQ(t.GetTextTransform(), txNone);
    t.AddPropertyByName("text-transform", "uppercase");
    EXPECT_EQ(t.GetTextTransform(), txUpper);
    // An unknown property name is accepted without an error and does not disturb the calls that
    // follow.
    t.AddPropertyByName("no-such-thing", "1");
    t.AddPropertyByName("visibility", "hidden");
    EXPECT_EQ(t.GetVisibility(), viHidden);
}

TEST(StyleCascade, LinkFonts) {
    TDoc doc("a:visited {color: green} a:hover {font-weight: bold} :visited {font-style: italic}");
    // Opening an a with the pseudo class "link" fills FIArray with one font per state: link,
    // visited, hover over a link and hover over a visited link.
    TProperties& a = doc.Open("a", "", "", "link");
    ASSERT_TRUE(a.InLink);
    ASSERT_TRUE(a.FIArray);
    const auto& f = a.FIArray->Ar;
    // The link font takes the list's Blue with the PaletteRelative flag and is underlined.
    EXPECT_EQ(f[LFont].Color, Blue | PaletteRelative);
    EXPECT_TRUE(f[LFont].Style & fsUnderline);
    // a:visited green, set by name, carries no palette flag; the tagless :visited rule adds
    // italic.
    EXPECT_EQ(f[VFont].Color, 0x008000);
    EXPECT_TRUE(f[VFont].Style & fsItalic);
    // No rule colours a:hover, so the hover colour Red from Initialize is used, and a:hover adds
    // bold.
    EXPECT_EQ(f[HLFont].Color, Red | PaletteRelative);
    EXPECT_TRUE(f[HLFont].Style & fsBold);
    // The italic from :visited stays out of the hover-over-link font.
    EXPECT_FALSE(f[HLFont].Style & fsItalic);
    EXPECT_TRUE(f[HVFont].Style & fsBold); // visited under the mouse: link, visited, then hover rules
    EXPECT_TRUE(f[HVFont].Style & fsItalic);
    EXPECT_EQ(doc.Stack.Count(), 2); // the temporary objects are gone
    // 12 is the base font size passed to Initialize.
    EXPECT_DOUBLE_EQ(f[LFont].Size, 12);

    TProperties& b = doc.Open("b"); // inside the link the fonts follow
    EXPECT_TRUE(b.InLink);
    // b adds bold to every link state it inherits.
    EXPECT_TRUE(b.FIArray->Ar[LFont].Style & fsBold);
    EXPECT_TRUE(b.FIArray->Ar[VFont].Style & fsBold);
}

TEST(StyleList, LinkColoursAndKeys) {
    TDoc doc(":link {color: red}");
    // A :link rule without a tag sets the ::visited and ::hover keys to red as well.
    EXPECT_EQ(doc.Rule("::visited")->Props[Color].Int(), Red);
    EXPECT_EQ(doc.Rule("::hover")->Props[Color].Int(), Red);
    TDoc doc2("a:link {color: red}");
    // a:link changes only the link key, so visited keeps Purple with the palette flag.
    EXPECT_EQ(doc2.Rule("::visited")->Props[Color].Int(), Purple | PaletteRelative);
    TDoc doc3("a {color: green} a:hover {color: red}");
    EXPECT_EQ(doc3.Rule("a")->Props[Color].Int(), 0x008000);
    // A plain a rule copies its colour into the ::link key.
    EXPECT_EQ(doc3.Rule("::link")->Props[Color].Int(), 0x008000);
    // LinksActive turns on once an a:hover rule is present.
    EXPECT_TRUE(doc3.Styles.LinksActive);
    // ModifyLinkColor overwrites the stored colour of the named state.
    doc3.Styles.ModifyLinkColor("link", Purple);
    EXPECT_EQ(doc3.Rule("::link")->Props[Color].Int(), Purple);

    // After Clear the list is empty, and GetSeqNo counts up from "10", one step per call.
    doc3.Styles.Clear();
    EXPECT_EQ(doc3.Styles.GetSeqNo(), "10");
    EXPECT_EQ(doc3.Styles.GetSeqNo(), "11");
    EXPECT_EQ(doc3.Styles.Count(), 0);

    TDoc d;
    // Even with no sheet, Initialize stores default rules such as these.
    EXPECT_EQ(d.Rule("tt")->Props[FontSize].Text(), "0.833em");
    // textarea uses the fixed font name passed to Initialize.
    EXPECT_EQ(d.Rule("textarea")->Props[FontFamily].Text(), "Courier New");
    EXPECT_EQ(d.Rule("select")->Props[FontFamily].Text(), "Arial Unicode MS, Arial");
    EXPECT_EQ(d.Rule("strike")->PropTag, "strike");
    // Keys are looked up without regard to case.
    EXPECT_EQ(d.Styles.IndexOf("P 11PRE"), d.Styles.IndexOf("p 11pre"));
}

TEST(StyleList, ColorFromString) {
    struct TCase {
        const char* Text;
        bool NeedHash;
        bool Ok;
        TColor Color;
    } cases[] = {
        {"#F00", false, true, 0x0000FF | PaletteRelative},
        {"#f00", true, true, 0x0000FF | PaletteRelative},
        {"red", false, true, 0x0000FF},
        {" RED ", true, true, 0x0000FF},
        {"transparent", false, true, clNone},
        {"rgb(100%, 50%, 0)", false, true, RGB(255, 128, 0) | PaletteRelative},
        {"rgb(300,-5,20)", false, true, RGB(255, 0, 20) | PaletteRelative},
        {"rgb 1,2,3", false, false, 0},
        {"ff0000", false, true, 0x0000FF | PaletteRelative},
        {"ff0000", true, false, 0},
        {"bad", true, false, 0},
        {"#12345678", false, true, 0x785634 | PaletteRelative},
        {"#zz", false, false, 0},
        {"", false, false, 0},
        {"buttonface", false, true, clBtnFace},
        {"AppWorkspace", false, true, clAppWorkSpace},
    };
    for (const TCase& c : cases) {
        // color starts at -1, so a successful call that left it untouched would fail the value
        // check.
        TColor color = -1;
        EXPECT_EQ(ColorFromString(c.Text, c.NeedHash, color), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(color, c.Color) << c.Text;
        }
    }
    EXPECT_EQ(ColorNameCount(), 176);
}

TEST(CssParser, RulesCommentsAndMedia) {
    TDoc doc;
    EXPECT_EQ(doc.Parse("<!-- h1, h2 { color: red } /* a **/ p { color: red } -->"), 0);
    EXPECT_EQ(doc.Rule("h1")->Props[Color].Int(), Red);
    EXPECT_EQ(doc.Rule("h2")->Props[Color].Int(), Red);
    EXPECT_EQ(doc.Rule("p")->Props[Color].Int(), Red);

    TDoc m;
    m.Parse("@import url(x.css); @media print { em { color: red } } @media print, screen { i { color: red } }"
            " @font-face { font-family: x } ul > li { color: red } table td a { color: red }");
    // A @media block for print alone is skipped, and one that also lists screen is applied.
    // @import and @font-face leave the later rules intact.
    EXPECT_FALSE(m.Rule("em")->Props[Color].IsInt());
    EXPECT_EQ(m.Rule("i")->Props[Color].Int(), Red);
    // The rule "ul > li" is stored under the key ul.
    EXPECT_EQ(m.Rule("ul")->Props[Color].Int(), Red);
    EXPECT_TRUE(m.Rule("a 210td table ")) << "contextual key with the sequence number";

    // A STYLE element that ends inside a comment stops at the "<" of its end tag.
    TDoc s;
    // The comment never closes, so parsing stops on the '<' of the end tag, and the rule before
    // the comment is kept.
    EXPECT_EQ(s.Parse("p { color: red } /* open </style>"), '<');
    EXPECT_EQ(s.Rule("p")->Props[Color].Int(), Red);
}

TEST(CssParser, Shorthands) {
    TDoc doc("p { font: italic bold 12px/1.5 arial,helvetica }"
             "div { margin: 1px 2px 3px; padding: 4px 5px }"
             "h1 { border: 1px solid #f00 }"
             "h2 { border-left: thick dotted }"
             "ul { list-style: square url(dot.gif) }");
    TProperties* p = doc.Rule("p");
    EXPECT_EQ(p->Props[FontStyle].Text(), "italic");
    EXPECT_EQ(p->Props[FontWeight].Text(), "bold");
    EXPECT_EQ(p->Props[FontSize].Text(), "12px");
    EXPECT_EQ(p->Props[LineHeight].Text(), "1.5");
    EXPECT_EQ(p->Props[FontFamily].Text(), "arial,helvetica");
    TProperties* d = doc.Rule("div");
    // With three margin values, the second stands for both right and left. With two padding
    // values, the second gives the left side.
    EXPECT_EQ(d->Props[MarginTop].Text(), "1px");
    EXPECT_EQ(d->Props[MarginRight].Text(), "2px");
    EXPECT_EQ(d->Props[MarginLeft].Text(), "2px");
    EXPECT_EQ(d->Props[MarginBottom].Text(), "3px");
    EXPECT_EQ(d->Props[PaddingTop].Text(), "4px");
    EXPECT_EQ(d->Props[PaddingLeft].Text(), "5px");
    TProperties* h1 = doc.Rule("h1");
    // A one-side border shorthand would not do this: border sets all four widths, and also the
    // general and per-side style and colour keys.
    for (int i : {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth})
        EXPECT_EQ(h1->Props[size_t(i)].Text(), "1px");
    for (int i : {BorderStyle, BorderTopStyle, BorderLeftStyle})
        EXPECT_EQ(h1->Props[size_t(i)].Text(), "solid");
    for (int i : {BorderColor, BorderTopColor, BorderBottomColor})
        EXPECT_EQ(h1->Props[size_t(i)].Int(), Red | PaletteRelative);
    TProperties* h2 = doc.Rule("h2");
    EXPECT_EQ(h2->Props[BorderLeftWidth].Text(), "thick");
    EXPECT_EQ(h2->Props[BorderLeftStyle].Text(), "dotted");
    // border-left also writes the general BorderStyle key.
    EXPECT_EQ(h2->Props[BorderStyle].Text(), "dotted");
    EXPECT_EQ(doc.Rule("ul")->Props[ListStyleType].Text(), "square");
    EXPECT_EQ(doc.Rule("ul")->Props[ListStyleImage].Text(), "url(dot.gif)");

    // SplitWords keeps a quoted family name and what follows its comma as one word, collapses the
    // inner spaces, and starts a new word at '/'.
    EXPECT_EQ(SplitWords("  'Times  New Roman', serif  a/b", 6),
              (std::vector<std::string>{"'Times New Roman',serif", "a", "/b"}));
}

TEST(CssParser, BackgroundOfALinkedSheet) {
    TDoc doc("body { background: #fff url(Img/BG.gif) no-repeat center top } "
             "p { background-image: url('../x.png') } h1 { background: url(http://h/a.png) }",
             "/srv/css", true);
    // Because the sheet comes from a link, the background shorthand is split into colour, image,
    // repeat and position, and each relative url is prefixed with the sheet's path.
    TProperties* b = doc.Rule("body");
    EXPECT_EQ(b->Props[BackgroundColor].Int(), 0xFFFFFF | PaletteRelative);
    EXPECT_EQ(b->Props[BackgroundImage].Text(), "url(/srv/css/Img/BG.gif)"); // the file name keeps its case
    EXPECT_EQ(b->Props[BackgroundRepeat].Text(), "no-repeat");
    // The position keeps a trailing space after its last word.
    EXPECT_EQ(b->Props[BackgroundPosition].Text(), "center top ");
    EXPECT_EQ(doc.Rule("p")->Props[BackgroundImage].Text(), "url(/srv/css/../x.png)");
    // An absolute url is left as it is.
    EXPECT_EQ(doc.Rule("h1")->Props[BackgroundImage].Text(), "url(http://h/a.png)");

    TDoc web("p { background-image: url(../i/x.png) }", "http://host/css/", true);
    // Against a web base, "../" is resolved, so css/../i becomes i.
    EXPECT_EQ(web.Rule("p")->Props[BackgroundImage].Text(), "url(http://host/i/x.png)");
}

TEST(CssParser, StyleAttribute) {
    TProperties p;
    // Property names match in any case, "margin: 0 auto" puts auto on the left, and the stray "}x"
    // at the end does not spoil the properties before it.
    ParsePropertyStr("COLOR: Red; font-size: 12pt; margin: 0 auto; }x", p);
    EXPECT_EQ(p.Props[Color].Int(), Red);
    EXPECT_EQ(p.Props[FontSize].Text(), "12pt");
    EXPECT_EQ(p.Props[MarginLeft].Text(), "auto");
    TProperties q;
    // '=' is accepted in place of ':'.
    ParsePropertyStr("color=red", q);
    EXPECT_EQ(q.Props[Color].Int(), Red);
}

TEST(StyleValues, LengthConv) {
    struct TCase {
        const char* Text;
        bool Relative;
        int Base;
        int Default;
        int Expected;
    } cases[] = {
        {"2em", false, 0, 0, 32},
        {"2ex", false, 0, 0, 16},
        {"50%", false, 300, 0, 150},
        {"12pt", false, 0, 0, 16},
        {"auto", false, 0, AutoIndicator, AutoIndicator},
        {"15", false, 0, 0, 15},
        {"1.5", true, 20, 0, 30},
        {"1in", false, 0, 0, 96},
        {"2.54cm", false, 0, 0, 96},
        {"1pc", false, 0, 0, 16},
        {"0.5px", false, 0, 0, 0},
        {"", false, 0, 7, 0},
        {"3furlongs", false, 0, 7, 7},
    };
    // The calls pass 16 as the em size and 8 as the ex size. So 2em is 32 and 2ex is 16; 12pt is
    // 16 at 96 pixels per inch; 50% of Base 300 is 150; a bare 1.5 with Relative set multiplies
    // Base 20 into 30; 0.5px rounds down to 0. Empty text gives 0, but an unknown unit gives
    // Default.
    for (const TCase& c : cases)
        EXPECT_EQ(LengthConv(c.Text, c.Relative, c.Base, 16, 8, c.Default), c.Expected) << c.Text;
    // 2em of the base 10 is 20, and xx-large gives 36. A bare 24 gives 18, as 24 pixels do at 96
    // per inch.
    EXPECT_DOUBLE_EQ(FontSizeConv("2em", 10, 12), 20);
    EXPECT_DOUBLE_EQ(FontSizeConv("xx-large", 10, 12), 36);
    EXPECT_DOUBLE_EQ(FontSizeConv("24", 10, 12), 18);
}

TEST(StyleValues, MarginArrays) {
    TProperties p;
    p.AddPropertyByName("margin-left", "auto");
    p.AddPropertyByName("width", "50%");
    p.AddPropertyByName("border-top-width", "medium");
    p.AddPropertyByName("border-top-style", "none");
    p.AddPropertyByName("border-left-width", "thick");
    p.AddPropertyByName("border-left-style", "solid");
    p.AddPropertyByName("padding-top", "10%");
    p.AddPropertyByName("height", "50%");
    TVMarginArray v;
    p.GetVMarginArray(v);
    TMarginArray m{};
    int autoCount = 0;
    // The width base is 400 and the height base 200. Width 50% of 400 is 200, and padding-top 10%
    // of 400 is 40. Height, 50% of 200, loses that padding: 100 - 40 = 60. A border whose style is
    // none counts 0, thick counts 6, and the one auto margin is counted.
    ConvMargArray(v, 400, 200, 16, 8, bssNone, autoCount, m);
    EXPECT_EQ(m[MI(MarginLeft)], AutoIndicator);
    EXPECT_EQ(autoCount, 1);
    EXPECT_EQ(m[MI(Width)], 200);
    EXPECT_EQ(m[MI(BorderTopWidth)], 0);
    EXPECT_EQ(m[MI(BorderLeftWidth)], 6);
    EXPECT_EQ(m[MI(PaddingTop)], 40);
    EXPECT_EQ(m[MI(Height)], 100 - 40);
    EXPECT_EQ(m[MI(BackgroundColor)], clNone);

    // Inline, 50% of the base 200 gives 100, and an unset vertical margin stays IntNull.
    ConvInlineMargArray(v, 200, 0, 16, 8, m);
    EXPECT_EQ(m[MI(Width)], 100);
    EXPECT_EQ(m[MI(MarginTop)], IntNull);
    // For cell padding a percentage comes back negative, so 10% reads as -10, and the unset left
    // side reads -1.
    ConvMargArrayForCellPadding(v, 16, 8, m);
    EXPECT_EQ(m[MI(PaddingTop)], -10);
    EXPECT_EQ(m[MI(PaddingLeft)], -1);

    TDoc doc;
    TProperties& para = doc.Open("p");
    para.GetVMarginArray(v);
    bool topAuto = false, bottomAuto = false;
    // The default top margin of p converts to 14, with both vertical margins marked auto.
    ConvVertMargins(v, 100, 16, 8, m, topAuto, bottomAuto);
    EXPECT_EQ(m[MI(MarginTop)], 14);
    EXPECT_TRUE(topAuto && bottomAuto);
}

TEST(StyleValues, BackgroundPosition) {
    struct TCase {
        const char* Text;
        PositionRec::TPosType H, V;
        int HValue, VValue;
    } cases[] = {
        {"right top", PositionRec::pRight, PositionRec::pTop, 0, 0},
        {"top left", PositionRec::pLeft, PositionRec::pTop, 0, 0},
        {"center", PositionRec::pCenter, PositionRec::pCenter, 0, 0},
        {"top", PositionRec::pCenter, PositionRec::pTop, 0, 0},
        {"10% 20px", PositionRec::PPercent, PositionRec::pDim, 10, 20},
        {"center left", PositionRec::pLeft, PositionRec::pCenter, 0, 0},
    };
    for (const TCase& c : cases) {
        TProperties p;
        p.AddPropertyByName("background-position", c.Text);
        p.AddPropertyByName("background-repeat", "repeat-x");
        PtPositionRec r;
        p.GetBackgroundPos(16, 8, r);
        EXPECT_EQ(r[0].PosType, c.H) << c.Text;
        EXPECT_EQ(r[1].PosType, c.V) << c.Text;
        EXPECT_EQ(r[0].Value, c.HValue) << c.Text;
        EXPECT_EQ(r[1].Value, c.VValue) << c.Text;
        EXPECT_TRUE(r[0].RepeatD);
        EXPECT_FALSE(r[1].RepeatD);
        EXPECT_FALSE(r[0].Fixed);
    }
}

TEST(StyleValues, Accessors) {
    TProperties p;
    p.AddPropertyByName("line-height", "1.5");
    // A bare 1.5 multiplies the height 20 into 30, 150% is taken from EmSize 16 to give 24, and
    // normal gives -1.
    EXPECT_EQ(p.GetLineHeight(20), 30);
    p.EmSize = 16;
    p.AddPropertyByName("line-height", "150%");
    EXPECT_EQ(p.GetLineHeight(20), 24);
    p.AddPropertyByName("line-height", "normal");
    EXPECT_EQ(p.GetLineHeight(20), -1);
    bool pc = false;
    p.AddPropertyByName("text-indent", "10%");
    // A percentage comes back as its number, 10, with pc set.
    EXPECT_EQ(p.GetTextIndent(pc), 10);
    EXPECT_TRUE(pc);
    p.AddPropertyByName("list-style-type", "upper-roman");
    EXPECT_EQ(p.GetListStyleType(), lbUpperRoman);
    p.AddPropertyByName("list-style-image", "url(\"b.gif\")");
    // The url() wrapper and the quotes are stripped.
    EXPECT_EQ(p.GetListStyleImage(), "b.gif");
    p.AddPropertyByName("background-image", "none");
    std::string img = "x";
    // none counts as a valid answer and yields an empty name.
    EXPECT_TRUE(p.GetBackgroundImage(img));
    EXPECT_EQ(img, "");
    AlignmentType a = ANone;
    p.AddPropertyByName("vertical-align", "text-top");
    EXPECT_TRUE(p.GetVertAlign(a));
    EXPECT_EQ(a, ATop);
    p.AddPropertyByName("float", "middle");
    // middle is not a float value, so GetFloat reports false.
    EXPECT_FALSE(p.GetFloat(a));
    p.AddPropertyByName("z-index", "3.7");
    // z-index drops the fraction of 3.7, giving 3.
    EXPECT_EQ(p.GetZIndex(), 3);
    p.AddPropertyByName("display", "none");
    EXPECT_TRUE(p.DisplayNone());
    p.AddPropertyByName("page-break-inside", "avoid");
    bool before = true, after = true, inside = false;
    // before starts true and comes back false, since no page-break-before is set; inside follows
    // "avoid".
    p.GetPageBreaks(before, after, inside);
    EXPECT_FALSE(before);
    EXPECT_TRUE(inside);
    EXPECT_EQ(AlignmentFromString("AbsMiddle"), AMiddle);
    // AbsMiddle maps to AMiddle, while "texttop" without a hyphen is not recognised.
    EXPECT_EQ(AlignmentFromString("texttop"), ANone);
}

TEST(StyleValues, FontOfAnElement) {
    TDoc doc("p { font-family: 'no such font', serif; letter-spacing: 2px }");
    TProperties& p = doc.Open("p");
    auto font = p.GetFont();
    // The unknown first family gives way to serif, which resolves to the list's default Times New
    // Roman.
    EXPECT_EQ(font->Name(), "Times New Roman");
    // 12 points is 16 pixels at 96 per inch, and the height is stored negative.
    EXPECT_EQ(font->Height(), -16);
    EXPECT_GT(p.EmSize, 10);
    EXPECT_EQ(p.ExSize, p.EmSize / 2);
    EXPECT_GT(font->tmHeight, 0);
    // letter-spacing 2px becomes CharExtra 2.
    EXPECT_EQ(font->CharExtra, 2);
    EXPECT_EQ(ReadFontName("nothing-here, 'nor-this'"), "");
    EXPECT_EQ(ReadFontName("monospace"), "Courier New");
}

TEST(StyleValues, FontSizeTables) {
    TFontSizeTables f;
    // For base 12, HTML sizes 1 and 7 map to 8 and 36 points, and preformatted size 5 maps to 15.
    f.InitializeFontSizes(12);
    EXPECT_DOUBLE_EQ(f.FontSizePoints[1], 8);
    EXPECT_DOUBLE_EQ(f.FontSizePoints[7], 36);
    EXPECT_DOUBLE_EQ(f.PreFontSizePoints[5], 15);
}

} // namespace
} // namespace kx
