/*
 * Tests the HTML tokenizer and its charset handling, following the same cycle in every test.
 * BeginHtml takes the text, NextCharSkippingComments reads the first character, and each
 * NextSymbol sets CurrentSymbol, TagAttributes and TextToken for one symbol. The Tokenize helpers
 * collect symbols up to EofSy, First stops on the first one, and PageText joins only the text.
 * Cases cover the symbol and entity tables, tags and attributes, line ends, comments, templates,
 * source positions, include directives through OnInclude, and decoding chosen by a byte order
 * mark, a declared charset or a default code page. Several tests reuse one tokenizer and begin
 * each text again with BeginHtml.
 */
#include "html/parser/HtmlTokenizer.h"

#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"
#include "html/text/HtmlCharsets.h"
#include "html/text/HtmlEntities.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Holds one collected symbol. Text is copied from TextToken for every symbol, but the tests read
// it only for text symbols.
struct TSym {
    Symb Sy;
    std::u16string Text;
};

std::vector<TSym> Tokenize(THtmlTokenizer& t, const std::string& html) {
    t.BeginHtml(html);
    t.NextCharSkippingComments();
    std::vector<TSym> out;
    // The guard ends the loop after 10000 symbols even if EofSy never comes, so a tokenizer caught
    // in a loop fails the test instead of hanging it.
    for (int guard = 0; guard < 10000; ++guard) {
        t.NextSymbol();
        if (t.CurrentSymbol == EofSy)
            break;
        out.push_back({t.CurrentSymbol, t.TextToken().GetString()});
    }
    return out;
}

// Makes a fresh tokenizer whose default code page is 1252 unless the caller passes another.
std::vector<TSym> Tokenize(const std::string& html, int codePage = 1252) {
    THtmlTokenizer t;
    t.DefaultCodePage = codePage;
    return Tokenize(t, html);
}

// The first symbol of a text, with the tokenizer left on it.
void First(THtmlTokenizer& t, const std::string& html) {
    t.BeginHtml(html);
    t.NextCharSkippingComments();
    t.NextSymbol();
}

TEST(HtmlTokenizer, TablesKeepTheirOrder) {
    // EolSy must be the last symbol, and the counts of symbols and entity names are fixed.
    // LookupTag with true is expected to give LabelEndSy for LABEL but CommandSy for LI, as </li>
    // gives in TagRecognition. EndSymbolOf gives HtmlSy for BR.
    EXPECT_EQ(int(EolSy) + 1, SymbCount);
    EXPECT_EQ(SymbCount, 209);
    EXPECT_EQ(LookupTag("LI", true), CommandSy);
    EXPECT_EQ(LookupTag("LABEL", true), LabelEndSy);
    EXPECT_EQ(LookupAttribute("VALUE"), ValueSy);
    EXPECT_EQ(LookupAttribute("DATA-X"), OtherAttribute);
    EXPECT_EQ(StartTagName(BlockQuoteSy), "blockquote");
    EXPECT_EQ(EndTagName(TREndSy), "tr");
    EXPECT_EQ(EndSymbolOf(TableSy), TableEndSy);
    EXPECT_EQ(EndSymbolOf(BRSy), HtmlSy);
    EXPECT_EQ(EntityNames().size(), 252u);
}

// The digit of a heading becomes HeadingLevel on start and end tags, even with a blank before '>',
// and h7 is no heading. "<br/>" is expected to be an unknown tag, while "<br />" gives BRSy. Tag
// names match in any case, and a processing instruction reads as an unknown tag.
TEST(HtmlTokenizer, TagRecognition) {
    struct TCase {
        const char* Html;
        Symb Sy;
        int Level;
    } cases[] = {
        {"<h1>", HeadingSy, 1},      {"<h7>", CommandSy, 0},
        {"</h2 >", HeadingEndSy, 2}, {"</li>", CommandSy, 0},
        {"<br/>", CommandSy, 0},     {"<br />", BRSy, 0},
        {"<TaBlE>", TableSy, 0},     {"</table>", TableEndSy, 0},
        {"<xyz a=1>", CommandSy, 0}, {"<?xml version=1?>", CommandSy, 0},
    };
    for (const TCase& c : cases) {
        // Every case gets a new tokenizer, so a level of 0 shows the tag set no level.
        THtmlTokenizer t;
        First(t, c.Html);
        EXPECT_EQ(t.CurrentSymbol, c.Sy) << c.Html;
        EXPECT_EQ(t.HeadingLevel, c.Level) << c.Html;
    }
}

TEST(HtmlTokenizer, AttributeValues) {
    THtmlTokenizer t;
    First(t, "<td nowrap width=50% align='center' bgcolor=\"#ff0000\" height=\" 1.5em\" x-y=-3x>");
    // Attributes are kept in source order: index 0 is nowrap and index 5 is x-y.
    ASSERT_EQ(t.CurrentSymbol, TDSy);
    ASSERT_EQ(t.TagAttributes.Count(), 6);
    const TAttribute* a = t.TagAttributes[0];
    // An attribute without a value has IntValue 0 and empty text.
    EXPECT_EQ(a->Symbol, NoWrapSy);
    EXPECT_EQ(a->IntValue, 0);
    EXPECT_EQ(a->Text, "");
    a = t.TagAttributes.Find(WidthSy);
    ASSERT_TRUE(a);
    // A percent value keeps its text, while IntValue holds only the number, 50.
    EXPECT_EQ(a->Text, "50%");
    EXPECT_EQ(a->IntValue, 50);
    EXPECT_EQ(t.TagAttributes.Find(AlignSy)->Text, "center");
    EXPECT_EQ(t.TagAttributes.Find(BGColorSy)->Text, "#ff0000");
    EXPECT_EQ(t.TagAttributes.Find(HeightSy)->IntValue, 15); // digits before the unit, no fraction
    // An unknown attribute keeps its name upper-cased. Its IntValue from "-3x" is expected to be
    // 3, without the sign.
    EXPECT_EQ(t.TagAttributes[5]->Symbol, OtherAttribute);
    EXPECT_EQ(t.TagAttributes[5]->Name, "X-Y");
    EXPECT_EQ(t.TagAttributes[5]->IntValue, 3);

    // The same tokenizer reads a second tag: a bare border is expected to give 1, an explicit 0 to
    // give 0.
    First(t, "<table border>");
    EXPECT_EQ(t.TagAttributes.Find(BorderSy)->IntValue, 1);
    First(t, "<table border=0 cellpadding=\"2.5\">");
    EXPECT_EQ(t.TagAttributes.Find(BorderSy)->IntValue, 0);
    EXPECT_EQ(t.TagAttributes.Find(CellPaddingSy)->IntValue, 2); // halves to even
}

// Values far longer than a read step give what reading them a character at a time gives: line
// ends, tabs, comments and entities inside them, wherever they stand, and the positions of the
// text after the tag.
TEST(HtmlTokenizer, LongAttributeValues) {
    // Each run is 9000 characters, far longer than a read step.
    const std::string run(9000, 'x'), digits = "12" + std::string(9000, '3');
    const std::string quoted = run + "\r\n\t" + run + "&amp;<!-- c -->" + run + "\n";
    const std::string tag = "<img alt=\"" + quoted + "\" title='" + run + "\"" + run + "' src=" + run +
                            "&lt;" + run + " width=" + digits + "\t%>";
    THtmlTokenizer t;
    t.DefaultCodePage = 1252;
    int progress = 0;
    t.OnProgress = [&](int) { ++progress; };
    First(t, tag + "after");
    ASSERT_EQ(t.CurrentSymbol, ImageSy);
    ASSERT_EQ(t.TagAttributes.Count(), 4);
    // The alt value is traced as follows: CR, LF and tab together become one blank, &amp; becomes
    // &, the comment vanishes and the final LF is dropped.
    EXPECT_EQ(t.TagAttributes.Find(AltSy)->Text, run + " " + run + "&" + run);
    EXPECT_EQ(t.TagAttributes.Find(TitleSy)->Text, run + "\"" + run);
    // The unquoted src decodes &lt; and ends at the blank before width. The tab inside the width
    // value is dropped, leaving the digits followed by %.
    EXPECT_EQ(t.TagAttributes.Find(SrcSy)->Text, run + "<" + run);
    EXPECT_EQ(t.TagAttributes.Find(WidthSy)->Text, digits + "%");
    t.NextSymbol();
    EXPECT_EQ(t.CurrentSymbol, TextSy);
    EXPECT_EQ(t.TextToken().GetString(), u"after");
    // Index(0) of the text after the tag is its byte offset in the source, which equals the length
    // of the whole tag.
    EXPECT_EQ(t.TextToken().Index(0), int(tag.size()));
    // OnProgress must have fired at least once while the long tag was read.
    EXPECT_GT(progress, 0);
}

TEST(HtmlTokenizer, EntitiesInAttributeValues) {
    THtmlTokenizer t;
    t.DefaultCodePage = 1252;
    // In a 1252 page, &copy without ';' is still decoded and the numeric references give A and B.
    // Both &#150; and &#8211; yield the same byte, and an unknown entity stays as written.
    First(t, "<a href=\"x?a=1&alpha=2&copy&amp;&#65;&#x42;&#150;&#8211;&bogus;\">");
    EXPECT_EQ(t.TagAttributes.Find(HrefSy)->Text,
              "x?a=1&alpha=2\xA9&AB\x96\x96&bogus;"); // alpha without ";" stays literal
}

// Each case must come out as exactly one text symbol. &amp;lt; is decoded only once. &lt without
// ';' is decoded, but &AMP; is not. &#9; becomes a blank and &#1; a '?'. A numeric reference
// without digits keeps & and the letters but loses '#'. Runs of blanks and line ends give one
// blank. &#128512; gives a surrogate pair, and a number past the largest code point gives U+FFFD.
TEST(HtmlTokenizer, TextAndEntities) {
    struct TCase {
        const char* Html;
        std::u16string Text;
    } cases[] = {
        {"a&amp;lt;b", u"a&lt;b"},    {"&lt x", u"< x"},
        {"&AMP;", u"&AMP;"},          {"&#150;", u"\u2013"},
        {"&#8211;", u"\u2013"},       {"&#x263a;&#9;&#1;", u"\u263a ?"},
        {"&#zz &#xq", u"&zz &xq"},    {"a   \r\n  b", u"a b"},
        {"&#128512;", u"\U0001F600"}, {"&#99999999999999;", u"\uFFFD"},
    };
    for (const TCase& c : cases) {
        const auto syms = Tokenize(c.Html);
        ASSERT_EQ(syms.size(), 1u) << c.Html;
        EXPECT_EQ(syms[0].Sy, TextSy);
        EXPECT_EQ(syms[0].Text, c.Text) << c.Html;
    }
}

// A '<' followed by a blank, a digit or another '<' is text, which may arrive as several text
// symbols and is therefore joined. The '<' right before "<b>" ends the text, and the tag follows
// as BSy.
TEST(HtmlTokenizer, LessThanThatOpensNoTagIsText) {
    auto syms = Tokenize("a < 5 <3 <<b>x");
    ASSERT_GE(syms.size(), 2u);
    std::u16string text;
    size_t i = 0;
    for (; i < syms.size() && syms[i].Sy == TextSy; ++i)
        text += syms[i].Text;
    EXPECT_EQ(text, u"a < 5 <3 <");
    ASSERT_LT(i, syms.size());
    EXPECT_EQ(syms[i].Sy, BSy);
}

TEST(HtmlTokenizer, LineEndsAndTabs) {
    // NextChar is stepped by hand until RawChar is 0. Every line-end form (CR LF, LF CR, LF or CR)
    // is expected to give a single CR.
    for (const char* text : {"a\r\nb", "a\n\rb", "a\nb", "a\rb"}) {
        THtmlTokenizer t;
        t.BeginHtml(text);
        std::string seen;
        for (t.NextChar(); t.RawChar; t.NextChar())
            seen += t.RawChar;
        EXPECT_EQ(seen, "a\rb") << text;
    }
    THtmlTokenizer t;
    t.BeginHtml("\r\n\n\tx");
    std::string seen;
    for (t.NextChar(); t.RawChar; t.NextChar())
        seen += t.RawChar;
    // CR LF gives one CR, the lone LF another, and the tab a blank.
    EXPECT_EQ(seen, "\r\r x");
}

TEST(HtmlTokenizer, CommentsAndDocumentType) {
    // The document type gives no symbol. A comment may hold "--" inside it and may close with
    // extra dashes and blanks before '>'.
    auto syms = Tokenize("<!DOCTYPE html><!-- a -- b --><b>x<!-- c ---  ></b>");
    ASSERT_EQ(syms.size(), 3u);
    EXPECT_EQ(syms[0].Sy, BSy);
    EXPECT_EQ(syms[1].Text, u"x");
    EXPECT_EQ(syms[2].Sy, BEndSy);

    THtmlTokenizer t;
    try {
        Tokenize(t, "<p>text<!-- never closed");
        FAIL() << "no error";
    } catch (const EParseError& e) {
        EXPECT_STREQ(e.what(), "Open Comment at End of HTML File");
    }
    // Control bytes are no text and no error: they are dropped.
    EXPECT_TRUE(Tokenize(t, "\x01\x02").empty());

    // A comment nested in an include directive does not make the end of the text acceptable.
    t.OnInclude = [](void*, const std::string&, std::unique_ptr<TStringList>, std::string&) {};
    // The handler does nothing. With it set, the unclosed directive is still expected to throw.
    EXPECT_THROW(Tokenize(t, "<!--#Inc a=\"<!x>\" b"), EParseError);
}

// A template holds markup for scripts, which browsers never show: it reads as an unknown tag, and
// nothing of its content up to its own end tag gives a symbol, whatever nests in it, quotes or
// comments hold, or however its names are written. A tag that only begins like it is no template.
TEST(HtmlTokenizer, ATemplatesContentGivesNoSymbol) {
    struct TCase {
        const char* Html;
        std::u16string Text;
        int Tags; // symbols other than text, all of them unknown tags
    } cases[] = {
        {"a<template><p>{{field.name}} b</p></template>c", u"ac", 1},
        {"a<TEMPLATE id=t><template>x</template><b>y</b></Template>c", u"ac", 1},
        {"a<template><i title='</template>'>x</i><!-- </template> -->y</template>c", u"ac", 1},
        {"a<template><p class=it's>x</p></template>c", u"ac", 1},
        {"a<template>never closed<b>", u"a", 1},
        {"a</template>b<templates>c</templates>d", u"abcd", 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Html);
        std::u16string text;
        int tags = 0;
        // Text symbols are joined. An unknown tag counts 1 and any other symbol 100, so a single
        // known tag leaking from a template's content shows at once in the count.
        for (const TSym& sym : Tokenize(c.Html)) {
            if (sym.Sy == TextSy)
                text += sym.Text;
            else
                tags += sym.Sy == CommandSy ? 1 : 100;
        }
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(tags, c.Tags);
    }
}

TEST(HtmlTokenizer, SourceIndexesOfText) {
    THtmlTokenizer t;
    t.DefaultCodePage = CP_UTF8;
    First(t, "<p>A\xC3\xA9 &amp;B");
    t.NextSymbol();
    TokenObj& tok = t.TextToken();
    ASSERT_EQ(tok.GetString(), u"A\u00e9 &B");
    // A is at byte 3, after "<p>". é takes bytes 4 and 5, so the blank is at 6. &amp; spans bytes
    // 7 to 11, and B is at 12.
    const int expected[] = {3, 4, 6, 7, 12};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tok.Index(i), expected[i]) << i;

    // With a byte order mark positions still count from the start of the text as received.
    t.BeginHtml("\xEF\xBB\xBFx\xC3\xA9");
    t.NextCharSkippingComments();
    t.NextSymbol();
    EXPECT_EQ(t.TextToken().GetString(), u"x\u00e9");
    // The three bytes of the mark are counted, so x is at 3 and é at 4.
    EXPECT_EQ(t.TextToken().Index(0), 3);
    EXPECT_EQ(t.TextToken().Index(1), 4);
}

TEST(HtmlTokenizer, IdsEnterTheNameList) {
    TIDNameList ids;
    THtmlTokenizer t;
    t.IDNames = &ids;
    // The two ids differ only in case and are expected to give one entry, found under "TOP".
    Tokenize(t, "<div id=\"Top\">x</div><p ID=top>");
    EXPECT_EQ(ids.Count(), 1);
    EXPECT_EQ(ids.IndexOf("TOP"), 0);
}

TEST(HtmlTokenizer, IncludesInsertText) {
    // The handler's reply replaces the directive and is read as markup, any directives in it
    // included. Greet answers with a bold tag and an Inner directive, and Inner answers with "!".
    // The text is therefore "a", "hi", "!", "b", and seenCommand holds the last command seen,
    // Inner.
    THtmlTokenizer t;
    std::string seenCommand, seenParams;
    t.OnInclude = [&](void*, const std::string& command, std::unique_ptr<TStringList> params,
                      std::string& s) {
        seenCommand = command;
        seenParams = params->CommaText();
        if (command == "Greet")
            s = "<b>hi</b><!--#Inner-->";
        else if (command == "Inner")
            s = "!";
    };
    auto syms = Tokenize(t, "a<!--#Greet who=\"W&amp;X\" n = 5-->b");
    std::u16string text;
    std::vector<Symb> kinds;
    for (auto& s : syms) {
        kinds.push_back(s.Sy);
        text += s.Text;
    }
    EXPECT_EQ(text, u"ahi!b");
    EXPECT_EQ(seenCommand, "Inner");
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), BSy), kinds.end());

    // A handler that keeps answering with a directive cannot make the parse endless.
    THtmlTokenizer loop;
    // Every reply brings another directive. The test asks only that tokenizing ends with some
    // symbols.
    loop.OnInclude = [](void*, const std::string&, std::unique_ptr<TStringList>, std::string& s) {
        s = "x<!--#Again-->";
    };
    auto many = Tokenize(loop, "<!--#Again-->");
    EXPECT_FALSE(many.empty());

    // Nor can it make the inserted text grow beyond the allocation limit: once the text inserted so
    // far exceeds it, directives are no longer answered.
    TAllocationLimitScope limit(100);
    THtmlTokenizer growing;
    int calls = 0;
    growing.OnInclude = [&](void*, const std::string&, std::unique_ptr<TStringList>, std::string& s) {
        ++calls;
        s = std::string(27, 'x') + "<!--#Again-->"; // 40 bytes
    };
    // Each reply is 40 bytes, so after two calls 80 bytes are inserted, which is not past 100, and
    // a third call is made. Its reply brings the total to 120, and the directive inside it is no
    // longer answered.
    Tokenize(growing, "<!--#Again-->");
    EXPECT_EQ(calls, 3);
}

// A handler that calls NextSymbol during a parse must get an EParseError, which it catches.
// Tokenize must still return afterwards.
TEST(HtmlTokenizer, ParseCannotGoOnFromItsOwnCallback) {
    THtmlTokenizer t;
    bool refused = false;
    t.OnInclude = [&](void*, const std::string&, std::unique_ptr<TStringList>, std::string&) {
        try {
            t.NextSymbol();
        } catch (const EParseError&) {
            refused = true;
        }
    };
    Tokenize(t, "<!--#X-->y");
    EXPECT_TRUE(refused);
}

// After StyleSy the tokenizer stands on the '>' of the start tag. StyleGetChar then yields the
// sheet from its first character, 'p'.
TEST(HtmlTokenizer, StyleElementIsLeftAtItsCloseAngle) {
    THtmlTokenizer t;
    First(t, "<style type=text/css>p{}</style>");
    EXPECT_EQ(t.CurrentSymbol, StyleSy);
    EXPECT_EQ(t.RawChar, '>');
    EXPECT_EQ(t.StyleGetChar(), 'p');
}

// Found tells whether the name is known, and the set number is checked only then. utf-8 is
// expected to be unknown here.
TEST(HtmlCharsets, TranslateCharsetNames) {
    struct TCase {
        const char* Name;
        bool Found;
        int Set;
    } cases[] = {
        {"windows-1251", true, 204}, {"ISO-8859-15", true, 0}, {"iso-8859-2", true, 31},
        {"utf-8", false, 0},         {"Shift_JIS", true, 128}, {"gb2312", true, 134},
        {"euc-kr", true, 129},       {"koi8-r", true, 204},    {"big5", true, 136},
    };
    for (const TCase& c : cases) {
        THtmlTokenizer t;
        int cs = -1;
        EXPECT_EQ(t.TranslateCharset(c.Name, cs), c.Found) << c.Name;
        if (c.Found) {
            EXPECT_EQ(cs, c.Set) << c.Name;
        }
    }
}

// Each sample is encoded into its set, and that set is named through a Content-Type value.
// TranslateCharset and CharsetToCodePage turn the name into a code page. That code page becomes
// the default after BeginHtml but before the first character is read. Two NextSymbol calls pass
// the <p> tag and reach the text.
TEST(HtmlCharsets, DecodingThroughCodePages) {
    const std::u16string sample = u"\u65e5\u672c\u8a9e\u30c6\u30b9\u30c8";
    const std::string utf8 = Utf16ToUtf8(sample);
    struct TCase {
        const char* Charset;
        std::u16string Text;
        bool ConvertToSjis;
    } cases[] = {
        {"SHIFT_JIS", sample, false},
        {"EUC-JP", sample, true},
        {"GB2312", u"\u4e2d\u6587\u6587\u672c", false},
        {"EUC-KR", u"\ud55c\uad6d\uc5b4", false},
        {"WINDOWS-1251", u"\u041f\u0440\u0438\u0432\u0435\u0442", false},
    };
    for (const TCase& c : cases) {
        THtmlTokenizer t;
        const std::string bytes = FromUtf8(Utf16ToUtf8(c.Text), c.Charset);
        t.BeginHtml("<p>" + bytes);
        int cs = 0;
        ASSERT_TRUE(t.TranslateCharset(std::string("text/html; charset=") + c.Charset, cs)) << c.Charset;
        int cp = 0;
        ASSERT_TRUE(CharsetToCodePage(cs, cp));
        t.DefaultCodePage = cp;
        t.NextCharSkippingComments();
        t.NextSymbol();
        t.NextSymbol();
        EXPECT_EQ(t.TextToken().GetString(), c.Text) << c.Charset;
        // Only the EUC-JP case is expected to set JisConverted.
        EXPECT_EQ(t.JisConverted, c.ConvertToSjis);
    }
    (void)utf8;
}

// Iso2022JpToShiftJis turns escape-delimited JIS into Shift_JIS bytes. BeginHtml detects
// ISO-2022-JP text by itself and sets JisConverted and code page 932 before any character is read.
TEST(HtmlCharsets, IsoJisToShiftJis) {
    EXPECT_EQ(Iso2022JpToShiftJis("\x1B$B\x30\x21\x1B(B"), "\x88\x9F");
    const std::u16string sample = u"\u65e5\u672c\u8a9e abc";
    const std::string jis = FromUtf8(Utf16ToUtf8(sample), "ISO-2022-JP");
    THtmlTokenizer t;
    t.BeginHtml(jis);
    EXPECT_TRUE(t.JisConverted);
    EXPECT_EQ(t.DefaultCodePage, 932);
    t.NextCharSkippingComments();
    t.NextSymbol();
    EXPECT_EQ(t.TextToken().GetString(), sample);
}

// The outermost properties start with ANSI_CHARSET. A UTF-8 mark passed to BeginHtml switches
// their CodePage to CP_UTF8 at once, and the three bytes after <p> decode as one character.
TEST(HtmlCharsets, ByteOrderMarkSwitchesOutermostSetToUtf8) {
    TPropStack stack;
    stack.Add(std::make_unique<TProperties>(&stack));
    stack[0]->AssignCharSet(ANSI_CHARSET);
    THtmlTokenizer t;
    t.PropStack = &stack;
    t.BeginHtml("\xEF\xBB\xBF<p>\xE2\x82\xAC");
    EXPECT_EQ(stack[0]->CodePage, CP_UTF8);
    t.NextCharSkippingComments();
    t.NextSymbol();
    t.NextSymbol();
    EXPECT_EQ(t.TextToken().GetString(), u"\u20ac");
}

} // namespace
// The text of a page after its tags, as the tokenizer reads it.
std::u16string PageText(THtmlTokenizer& t, const std::string& html) {
    std::u16string text;
    for (const TSym& sym : Tokenize(t, html))
        if (sym.Sy == TextSy)
            text += sym.Text;
    return text;
}

// Writes each UTF-16 unit as two bytes in the chosen order. For example, ö (U+00F6) becomes 00 F6
// big-endian and F6 00 little-endian.
std::string Utf16Bytes(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (char16_t c : text) {
        const char hi = char(c >> 8), lo = char(c & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

// Only a mark or a real declaration, either a meta charset or a Content-Type http-equiv, decodes
// the page and sets TextDecoded. A refresh's charset, a declaration inside a comment, an unknown
// name, UTF-7 and EBCDIC all leave the bytes read as before. A UTF-16 label without a mark is read
// as UTF-8. A mark followed by nothing, or by half a character, gives no text yet counts as
// decoded.
TEST(HtmlCharsets, AByteOrderMarkThenTheDeclaredSetDecodeThePage) {
    const std::u16string koeln = u"<p>K\u00f6ln \u2013 \u0410\u0411";
    struct TCase {
        const char* Name;
        std::string Html;
        std::u16string Text;
        bool Decoded;
    } cases[] = {
        {"UTF-16 LE mark", "\xFF\xFE" + Utf16Bytes(koeln, false), u"K\u00f6ln \u2013 \u0410\u0411", true},
        {"UTF-16 BE mark", "\xFE\xFF" + Utf16Bytes(koeln, true), u"K\u00f6ln \u2013 \u0410\u0411", true},
        {"UTF-8 mark before another declaration", "\xEF\xBB\xBF<meta charset=koi8-r><p>\xD0\x90", u"\u0410",
         true},
        {"ISO-8859-6, which the engine's own table lacks", "<meta charset=\"ISO-8859-6\"><p>\xC7\xE4\xD9",
         u"\u0627\u0644\u0639", true},
        {"KOI8-R, which the own table took as Windows-1251",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><p>\xF0\xD2\xC9",
         u"\u041f\u0440\u0438", true},
        {"Latin-1 read as Windows-1252", "<META CHARSET='iso-8859-1'><p>\x93x\x94", u"\u201cx\u201d", true},
        {"a UTF-16 label on bytes read as UTF-8", "<meta charset=utf-16><p>K\xC3\xB6ln", u"K\u00f6ln", true},
        {"a charset of a refresh is no declaration",
         "<meta http-equiv=refresh content=\"5; charset=koi8-r\"><p>\xC3\xB6", u"\u00f6", false},
        {"a declaration in a comment is none", "<!-- <meta charset=koi8-r> --><p>\xC3\xB6", u"\u00f6", false},
        {"an unknown name leaves the page as it was", "<meta charset=x-no-such-set><p>\xE9", u"\u00e9",
         false},
        {"a set that reads ASCII otherwise cannot be the page's", "<meta charset=utf-7><p>a+-b", u"a+-b",
         false},
        {"nor can EBCDIC", "<meta charset=ibm037><p>ab", u"ab", false},
        {"a mark followed by nothing", "\xFF\xFE", u"", true},
        {"a UTF-16 mark followed by half a character", "\xFE\xFF\x00", u"", true},
    };
    for (const TCase& c : cases) {
        THtmlTokenizer t;
        EXPECT_EQ(PageText(t, c.Html), c.Text) << c.Name;
        EXPECT_EQ(t.TextDecoded, c.Decoded) << c.Name;
        // The decoded text keeps its characters whatever a later tag names.
        int cs = 0;
        EXPECT_EQ(t.TranslateCharset("windows-1251", cs), !c.Decoded) << c.Name;
    }
}

TEST(HtmlCharsets, AnUnknownDeclaredSetIsKeptForTheLogAndBounded) {
    THtmlTokenizer t;
    PageText(t, "<meta charset=\"" + std::string(10000, 'x') + "\"><p>text");
    // The unknown name is kept in UnknownCharset, cut to 65 characters.
    EXPECT_EQ(t.UnknownCharset, std::string(65, 'x'));
    // Only what may stand in a name is kept: nothing else reaches the log.
    PageText(t, "<meta charset=\" x-no-such-set\r\nInjected line\"><p>text");
    EXPECT_EQ(t.UnknownCharset, "x-no-such-set");
    // A known set clears the name left from the previous parse.
    PageText(t, "<meta charset=windows-1251><p>text");
    EXPECT_EQ(t.UnknownCharset, "");
}

TEST(HtmlCharsets, ControlBytesAreDroppedAndNeverEndThePage) {
    // A NUL byte used to end the page where it stood; other control bytes ended a text run.
    using namespace std::string_literals;
    // The "s" suffix makes each literal a std::string that keeps its NUL bytes. The literals are
    // split after each hex escape so the following letter is not read as part of the escape. The
    // last symbol must still be "after", which shows no control byte ended the page.
    EXPECT_EQ(Tokenize("<p>a\0b\x01"
                       "c\x0C"
                       "d\x1B"
                       "e</p><p>after"s,
                       1252)
                  .back()
                  .Text,
              u"after");
    THtmlTokenizer t;
    // NUL, 0x01 and 0x1F are dropped, while the form feed becomes a blank, giving "abc de".
    EXPECT_EQ(PageText(t, "<p>a\0b\x01"
                          "c\x0C"
                          "d\x1F"
                          "e"s),
              u"abc de");
    // Leading NUL bytes do not end the page before it starts.
    EXPECT_EQ(PageText(t, "\0\0<p>x"s), u"x");
}

// Alt and title are converted from the page's code page to UTF-8, and a character reference also
// yields UTF-8.
TEST(HtmlCharsets, AltAndTitleTextsAreDecodedFromThePagesCodePage) {
    struct TCase {
        int CodePage;
        std::string Value;
        std::string Utf8;
    } cases[] = {
        {1251, "\xC0\xF0\xE5\xED\xE4\xE0", "\xD0\x90\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB4\xD0\xB0"},
        {CP_ACP, "Caf\xE9", "Caf\xC3\xA9"},
        {CP_UTF8, "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {1251, "&#1040;", "\xD0\x90"},
    };
    for (const TCase& c : cases) {
        THtmlTokenizer t;
        t.DefaultCodePage = c.CodePage;
        Tokenize(t, "<img alt=\"" + c.Value + "\" title=\"" + c.Value + "\" value=\"" + c.Value + "\">");
        ASSERT_NE(t.TagAttributes.Find(AltSy), nullptr);
        EXPECT_EQ(t.TagAttributes.Find(AltSy)->Text, c.Utf8) << c.Value;
        EXPECT_EQ(t.TagAttributes.Find(TitleSy)->Text, c.Utf8) << c.Value;
    }
    // Values stay in the code page: the form controls decode them.
    THtmlTokenizer t;
    t.DefaultCodePage = 1251;
    Tokenize(t, "<input value=\"\xC0\">");
    EXPECT_EQ(t.TagAttributes.Find(ValueSy)->Text, "\xC0");
}

} // namespace kx
