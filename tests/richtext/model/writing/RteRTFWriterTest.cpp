// The RTF writer: the document header, the section words with header and footer texts, paragraph
// and table groups, characters with their escapes, and the marks of links, hidden text, merge
// fields and footnotes.
#include "richtext/model/writing/RteRTFWriter.h"

#include "WriterTestSupport.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/RteStyleCollection.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace kx {
namespace {

using test::SetText;
using test::TWriterTest;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A writer of the engine's whole text with its own header, for the header's state.
struct TDirectWriter {
    explicit TDirectWriter(TRteRTFText& engine) {
        W.SetMemo(&engine);
        W.StartPar = engine.FirstPar;
        W.Init();
    }
    std::string Header() {
        TStringStream s;
        EXPECT_EQ(W.WriteHeader(s), 0);
        return s.DataString();
    }
    TRteRTFWriter W;
};

TEST_F(TWriterTest, TheDefaultHeaderIsExact) {
    SetText(E, {{U"a"}});
    TTextHeader& h = *E.Header();
    h.FontNames[0] = "Arial";
    h.FontPitchFamily[0] = 0x22;
    std::string colors;
    for (int i = 0; i < 16; ++i) {
        const TRteColorEntry& c = h.ColorTable[std::size_t(i)];
        colors += "\\red" + std::to_string(c.Red) + "\\green" + std::to_string(c.Green) + "\\blue" +
                  std::to_string(c.Blue) + ";";
    }
    const std::string expected =
        "{\\rtf1\\ansi\\deff0\\deftab254{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}{\\colortbl" + colors +
        "}\\kxprheadfoot0\\paperw12240\\paperh15840\\margl1880\\margr1880\\margt1440"
        "\\margb1440\\margh720\\margf720\\sectd\r\n{\\*\\pnseclvl1";
    const std::string rtf = Save("RTF");
    EXPECT_EQ(rtf.substr(0, expected.size()), expected);
    // The document ends with its closing brace and no NUL.
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "\r\n}");
}

TEST_F(TWriterTest, FontFamiliesCharsetsAndEscapedNames) {
    SetText(E, {{U"a"}});
    TTextHeader& h = *E.Header();
    const struct {
        const char* Name;
        int PitchFamily, Charset;
        const char* Entry;
    } fonts[] = {
        {"Arial", 0x22, 0, "{\\f0\\fswiss\\fcharset0 Arial;}"},
        {"Times", 0x12, 0, "{\\f1\\fnil\\fcharset0 Times;}"},
        {"Courier", 0x31, -1, "{\\f2\\fmodern\\fcharset0 Courier;}"},
        {"Script", 0x42, 0, "{\\f3\\fscript\\fcharset0 Script;}"},
        {"Deco", 0x52, 2, "{\\f4\\fdecor\\fcharset2 Deco;}"},
        {"Bad{}\\", 0, 0, "{\\f5\\fnil\\fcharset0 Bad\\{\\}\\\\;}"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         0, 238, "{\\f6\\fnil\\fcharset238 Gr\\'f6\\'dfe;}"},
    };
    for (int i = 0; i < int(std::size(fonts)); ++i) {
        h.FontNames[std::size_t(i)] = fonts[i].Name;
        h.FontPitchFamily[std::size_t(i)] = fonts[i].PitchFamily;
        h.FontCharsets[std::size_t(i)] = fonts[i].Charset;
    }
    const std::string rtf = Save("RTF");
    for (const auto& f : fonts)
        EXPECT_TRUE(Has(rtf, f.Entry)) << f.Entry;
}

// A text left plain because its conversion to rich text ran out of memory shows in the font of the
// current attribute alone: its font table names that font as font 0, and nothing else. Made plain on
// purpose, or made rich after all, the text names all its fonts again.
TEST_F(TWriterTest, ATextLeftPlainForLackOfMemoryNamesOneFont) {
    SetText(E, {{U"plain", U" text"}, {U"second"}});
    TTextHeader& h = *E.Header();
    const char* names[] = {"Arial", "Courier New", "Times New Roman"};
    for (int i = 0; i < 3; ++i) {
        h.FontNames[std::size_t(i)] = names[i];
        h.FontPitchFamily[std::size_t(i)] = 0x22 + 0x10 * (i % 2);
    }
    E.ActAttr.Font = 1;
    const std::string all =
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}"
        "{\\f2\\fswiss\\fcharset0 Times New Roman;}}";
    E.SetMemoryFormat(fmPlainText);
    EXPECT_TRUE(Has(Save("RTF"), all));
    {
        TAllocationLimitScope limit(64);
        E.SetMemoryFormat(fmRichText);
    }
    ASSERT_FALSE(E.IsRich());
    EXPECT_TRUE(E.PlainFallback);
    const std::string rtf = Save("RTF");
    EXPECT_TRUE(Has(rtf, "{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}}")) << rtf.substr(0, 200);
    EXPECT_TRUE(Has(rtf, "plain text"));
    EXPECT_TRUE(Has(rtf, "second"));

    E.SetMemoryFormat(fmPlainText);
    EXPECT_FALSE(E.PlainFallback);
    EXPECT_TRUE(Has(Save("RTF"), all));
    {
        TAllocationLimitScope limit(64);
        E.SetMemoryFormat(fmRichText);
    }
    E.SetMemoryFormat(fmRichText);
    EXPECT_TRUE(E.IsRich());
    EXPECT_FALSE(E.PlainFallback);
    EXPECT_TRUE(Has(Save("RTF"), all));
}

TEST_F(TWriterTest, ColourMapOfUsedColours) {
    SetText(E, {{U"a"}});
    E.Use256Colors = true;
    TTextHeader& h = *E.Header();
    h.ColorTable[20] = {1, 2, 3, 1};
    h.ColorTable[30] = {4, 5, 6, 1};
    TDirectWriter d(E);
    const std::string header = d.Header();
    const std::string table = header.substr(header.find("{\\colortbl"));
    EXPECT_EQ(std::count(table.begin(), table.begin() + table.find('}'), ';'), 18);
    EXPECT_TRUE(Has(table, ";\\red1\\green2\\blue3;\\red4\\green5\\blue6;}"));
    EXPECT_EQ(d.W.ColorMap[20], 16);
    EXPECT_EQ(d.W.ColorMap[30], 17);
    EXPECT_EQ(d.W.ColorMap[25], 0);

    RteWriteOnlyFirstColor = true;
    TDirectWriter first(E);
    const std::string one = first.Header();
    RteWriteOnlyFirstColor = false;
    EXPECT_TRUE(Has(one, "{\\colortbl\\red0\\green0\\blue0;}"));
}

TEST_F(TWriterTest, LandscapeLetterPage) {
    SetText(E, {{U"a"}});
    E.Header()->SetLandscape(true);
    const std::string rtf = Save("RTF");
    EXPECT_TRUE(Has(rtf, "\\landscape\\kxprheadfoot0\\paperw15840\\paperh12240")) << rtf.substr(0, 600);
}

TEST_F(TWriterTest, DocumentPropertiesAreEscaped) {
    SetText(E, {{U"a"}});
    E.Header()->Title = "A {b} c";
    const std::string rtf = Save("RTF");
    EXPECT_TRUE(Has(rtf, "{\\title A\\'20\\{b\\}\\'20c}"));
}

// Header and footer texts of page ranges, and the section words they call for.
TEST_F(TWriterTest, SectionWordsFollowTheHeaderAndFooterTexts) {
    auto setText = [&](TRtePagePropertyRange range, bool header, const char32_t* text) {
        TParagraph* par = nullptr;
        E.NewParagraph(par, 8);
        TLine* line = par->FirstLine;
        E.AppendToLine(par, line, text, E.ActAttr);
        E.CreateSpecialText(range, header)->SetFirstPar(par);
    };
    SetText(E, {{U"body"}});
    setText(rteraOnAllPages, true, U"All head");
    std::string rtf = Save("RTF");
    EXPECT_TRUE(Has(rtf, "\\endnhere\\sectdefaultcl{\\header \\pard"));
    EXPECT_TRUE(Has(rtf, "All head"));
    EXPECT_FALSE(Has(rtf, "\\titlepg"));
    EXPECT_FALSE(Has(rtf, "\\footer"));

    setText(rteraOnFirstPage, false, U"First foot");
    rtf = Save("RTF");
    EXPECT_TRUE(Has(rtf, "\\sectdefaultcl\\titlepg{\\headerf "));
    // The first page's header falls back to the one of all pages.
    const std::size_t headerF = rtf.find("{\\headerf ");
    EXPECT_LT(headerF, rtf.find("All head"));
    EXPECT_TRUE(Has(rtf, "{\\footerf "));
    EXPECT_LT(rtf.find("{\\footerf "), rtf.find("First foot"));
    EXPECT_TRUE(Has(rtf, "{\\header "));

    // A selection from inside the text gets neither section words nor page texts.
    TStringStream s;
    E.SaveSectionToStream("RTF", E.FirstPar, nullptr, E.FirstPar->FirstLine, nullptr, 1, 0, s);
    EXPECT_FALSE(Has(s.DataString(), "\\sectdefaultcl"));
    EXPECT_FALSE(Has(s.DataString(), "All head"));
    EXPECT_TRUE(Has(s.DataString(), "ody"));
}

// Each page's header and footer come back from the RTF written: also a text of every page but the
// first, and an empty first-page text that keeps the first page blank.
TEST_F(TWriterTest, EveryPageKeepsItsHeaderAndFooterThroughRtf) {
    struct TText {
        TRtePagePropertyRange Range;
        bool Header;
        const char32_t* Text;
    };
    const std::vector<TText> cases[] = {
        {{rteraNotOnFirstPage, true, U"Running"}, {rteraOnFirstPage, false, U"First foot"}},
        {{rteraOnOddPages, true, U"Odd"}, {rteraOnEvenPages, true, U"Even"}, {rteraOnFirstPage, true, U""}},
        {{rteraOnFirstPage, true, U"First"},
         {rteraOnAllPages, true, U"All"},
         {rteraOnOddPages, false, U"Odd foot"}},
    };
    // The header and footer texts of the first four pages.
    auto pages = [](TRteRTFText& e) {
        std::vector<std::u32string> texts;
        for (int page = 0; page < 4; ++page)
            for (bool header : {true, false}) {
                TRteSpecialTextProperty* s = e.FindSpecialText(page, header, false);
                std::u32string t = U"-";
                if (s && !s->GetEmpty())
                    t.assign(s->Paragraphs()->FirstLine->Chars.data(),
                             std::size_t(s->Paragraphs()->FirstLine->Len));
                texts.push_back(t);
            }
        return texts;
    };
    for (const std::vector<TText>& c : cases) {
        SetText(E, {{U"body"}});
        for (const TText& t : c) {
            TParagraph* par = nullptr;
            E.NewParagraph(par, 8);
            TLine* line = par->FirstLine;
            E.AppendToLine(par, line, t.Text, E.ActAttr);
            E.CreateSpecialText(t.Range, t.Header)->SetFirstPar(par);
        }
        const std::vector<std::u32string> before = pages(E);
        TStringStream rtf(Save("RTF"));
        test::TIoTestEngine back;
        back.TextLoadFormat = "RTF";
        back.LoadFromStream(rtf);
        EXPECT_EQ(pages(back), before) << rtf.DataString();
    }
}

TEST_F(TWriterTest, ParagraphsAreSeparatedByPar) {
    SetText(E, {{U"one"}, {U"two"}});
    E.FirstPar->IndentFirst = -360;
    E.FirstPar->IndentLeft = 720;
    E.FirstPar->Next->Align = paralCenter;
    const std::string body = Body();
    EXPECT_EQ(body.substr(0, 6), "{\\pard");
    EXPECT_TRUE(Has(body, "\\li720\\fi-360"));
    EXPECT_TRUE(Has(body, "one\\par\r\n"));
    EXPECT_TRUE(Has(body, "\\qc"));
    // Nothing after the last paragraph but the closing braces.
    EXPECT_EQ(body.substr(body.size() - 7), "two}\r\n}");
}

TEST_F(TWriterTest, ABorderGroupEndsWithTheBorder) {
    SetText(E, {{U"boxed"}, {U"plain"}});
    E.FirstPar->Border.Kind = {BlEnabled, BLBox};
    E.FirstPar->Border.Width = 15;
    const std::string body = Body();
    const std::size_t open = body.find("{\\brdrbtw\\box\\brdrs\\brdrt\\brdrs");
    ASSERT_NE(open, std::string::npos) << body;
    // The group closes before the second paragraph's properties.
    EXPECT_TRUE(Has(body, "boxed\\par\r\n}\\ql"));
    EXPECT_TRUE(Has(body, "\\brdrw15"));
}

// Rows of cells: shares of the row, and the cells' properties that decide on a new definition.
class TTableWriterTest : public TWriterTest {
protected:
    // Rows of cells, each cell (start share, width share); every cell holds the text "c".
    void Rows(const std::vector<std::vector<std::pair<int, int>>>& rows) {
        std::vector<std::vector<std::u32string>> pars;
        for (const auto& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i)
                pars.push_back({U"c"});
        pars.push_back({U"after"});
        SetText(E, pars);
        TParagraph* p = E.FirstPar;
        for (const auto& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i, p = p->Next) {
                p->Props = {paprIsTable};
                if (i + 1 < row.size())
                    p->Props.Include(paprIsLeftPar);
                if (i > 0)
                    p->Props.Include(paprIsRightPar);
                TParObjectTable* cell = E.GetParObjectTable(p);
                cell->CellStart = std::uint8_t(row[i].first);
                cell->CellWidthShare = std::uint8_t(row[i].second);
            }
        // A text width of 9000 twips.
        E.Header()->LayoutWidth = 9000 + E.Header()->LeftMargin + E.Header()->RightMargin;
    }
    static int Count(const std::string& s, const std::string& part) {
        int n = 0;
        for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(TTableWriterTest, CellEdgesAreSharesOfTheTextWidth) {
    Rows({{{0, 128}, {128, 127}}});
    const std::string body = Body();
    EXPECT_TRUE(Has(body, "\\cellx4517")) << body;
    EXPECT_TRUE(Has(body, "\\cellx9000"));
    EXPECT_EQ(Count(body, "\\cell}"), 2);
    EXPECT_EQ(Count(body, "\\row"), 1);

    // A document may give any page width: the edges of a page as wide as a number goes stay numbers.
    E.Header()->LayoutWidth = std::numeric_limits<int>::max();
    E.Header()->LeftMargin = -100;
    E.Header()->RightMargin = 0;
    const std::string huge = Body();
    EXPECT_TRUE(Has(huge, "\\cellx1077952575\\")) << huge;
    EXPECT_TRUE(Has(huge, "\\cellx2147483647\\")) << huge;
}

TEST_F(TTableWriterTest, RowDefinitionsAreSharedOnlyByEqualRows) {
    const struct {
        const char* Name;
        std::vector<std::vector<std::pair<int, int>>> Rows;
        int Definitions;
    } cases[] = {
        {"equal rows", {{{0, 128}, {128, 127}}, {{0, 128}, {128, 127}}}, 1},
        {"other widths", {{{0, 100}, {100, 155}}, {{0, 128}, {128, 127}}}, 2},
        {"one cell fewer", {{{0, 85}, {85, 85}, {170, 85}}, {{0, 85}, {85, 85}}}, 2},
        {"one cell more", {{{0, 85}, {85, 85}}, {{0, 85}, {85, 85}, {170, 85}}}, 2},
        {"rows of one cell", {{{0, 255}}, {{0, 255}}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Rows(c.Rows);
        const std::string body = Body();
        EXPECT_EQ(Count(body, "\\trowd"), c.Definitions) << body;
        EXPECT_EQ(Count(body, "\\row\r\n"), int(c.Rows.size()));
        // Every definition covers exactly the cells of its row.
        int cells = 0;
        for (const auto& r : c.Rows)
            cells += int(r.size());
        EXPECT_EQ(Count(body, "\\cell}"), cells);
        EXPECT_EQ(Count(body, "{") + 1, Count(body, "}")); // the document's own brace closes too
    }
}

TEST_F(TTableWriterTest, ASelectionEndingInACellGetsTheCellEnd) {
    Rows({{{0, 128}, {128, 127}}});
    TStringStream s;
    E.SaveSectionToStream("RTF", E.FirstPar, E.FirstPar, nullptr, E.FirstPar->FirstLine, 0, 1, s);
    EXPECT_TRUE(Has(s.DataString(), "c\\cell}")) << s.DataString();
}

TEST_F(TWriterTest, BorderColoursThroughTheColourMap) {
    SetText(E, {{U"x"}});
    E.Use256Colors = true;
    E.Header()->ColorTable[20] = {9, 9, 9, 1};
    E.FirstPar->Border.Kind = {BlEnabled, BlTop};
    E.FirstPar->Border.ColorTop = 20;
    EXPECT_TRUE(Has(Body(), "\\brdrt\\brdrs\\brdrcf16"));

    E.Use256Colors = false;
    E.Header()->ColorTable[20] = {};
    E.FirstPar->Border.Kind = {BlEnabled, BlLeft, BlRight};
    E.FirstPar->Border.ColorLeft = 0x53;
    const std::string body = Body();
    EXPECT_TRUE(Has(body, "\\brdrl\\brdrs\\brdrcf3\\brdrr\\brdrs\\brdrcf5")) << body;
}

TEST_F(TWriterTest, CharactersAreEscaped) {
    const struct {
        std::u32string Text;
        bool RtfCode;
        std::string Written;
    } cases[] = {
        {U"a{b}\\c", false, "a\\{b\\}\\\\c"},
        {U"a{b}\\c", true, "a{b}\\c"},
        // RTF code with braces of its own that do not pair up: one it leaves open is closed where
        // it ends, one that would close a group of the document is a brace character.
        {U"\\x{b", true, "\\x{b}"},
        {U"b}\\}{c", true, "b\\}\\}{c}"},
        // A backslash of RTF code escapes the next character written, also across a mark that writes
        // nothing; one that ends the run becomes a backslash character.
        {U"d\\\x01}e", true, "d\\}e"},
        {U"f\\", true, "f\\\\"},
        {U"\u00e4\ttab", false, "\\'e4\\tab tab"},
        {U"line\nbreak", false, "line\\line break"},
        {U"\u0416\U0001F600", false, "\\u1046?\\u-10179?\\u-8704?"},
        {U"obj\x01", false, "obj}"},
    };
    for (const auto& c : cases) {
        SetText(E, {{c.Text}});
        if (c.RtfCode)
            Style(0, 0, int(c.Text.size()), {afsIsRTFCode});
        const std::string body = Body();
        EXPECT_TRUE(Has(body, c.Written)) << body;
        EXPECT_TRUE(test::BalancedGroups(Save("RTF"))) << body;
    }
}

TEST_F(TWriterTest, CharactersInTheCodePageOfTheirFont) {
    SetText(E, {{U"\u0416"}});
    E.Header()->FontNames[1] = "Cyr";
    E.Header()->FontCharsets[1] = 204;
    E.FirstPar->FirstLine->Attrs[0].Font = 1;
    EXPECT_TRUE(Has(Body(), "\\f1\\fs20\\cf0 \\'c6"));
}

TEST_F(TWriterTest, HyperlinksAsFieldsOrAsUnderlinedText) {
    SetText(E, {{U"see sitehttp://x.org/a\\b end"}});
    Style(0, 4, 4, {afsHyperLink});
    Style(0, 8, 16, {afsHidden});
    E.Header()->StoreOptions.Include(soWordHyperLinkFormat);
    std::string body = Body();
    EXPECT_TRUE(Has(body, "{\\field{\\*\\fldinst { HYPERLINK \"http://x.org/a\\\\b\"}}{\\fldrslt{")) << body;
    EXPECT_TRUE(Has(body, "{\\fldrslt{site\\plain\\f0\\fs20\\cf0}}}")) << body;
    EXPECT_FALSE(Has(body, "x.org/a\\\\b end"));
    EXPECT_TRUE(Has(body, " end"));

    E.Header()->StoreOptions.Exclude(soWordHyperLinkFormat);
    body = Body();
    EXPECT_TRUE(Has(body, "\\uldb site")) << body;
    EXPECT_TRUE(Has(body, "\\v http://x.org/a\\\\b"));
}

TEST_F(TWriterTest, HiddenTextEndsItsParagraphWithPlain) {
    SetText(E, {{U"ab"}, {U"c"}});
    Style(0, 1, 1, {afsHidden});
    const std::string body = Body();
    EXPECT_TRUE(Has(body, "\\v b\\plain\\par\r\n")) << body;
}

TEST_F(TWriterTest, BookmarksStartAndEnd) {
    SetText(E, {{U"abc"}});
    E.BookmarkLabels->Add("mark{1}");
    Style(0, 1, 1, {afsBookmark});
    const std::string body = Body();
    EXPECT_TRUE(Has(body, "{\\*\\bkmkstart mark\\{1\\}}")) << body;
    EXPECT_LT(body.find("bkmkstart"), body.find("b{\\*\\bkmkend mark\\{1\\}}"));
}

TEST_F(TWriterTest, ANamedInsertPointIsAMergeFieldHoldingItsAutomaticText) {
    SetText(E, {{U"a\u00abXYb"}});
    const std::array<std::uint8_t, 8> data{};
    const int n = E.InsertPointList->Add("Last Name", data.data());
    Style(0, 1, 1, {afsIsInsertpoint}, n);
    Style(0, 2, 2, {afsAutomatic});
    const std::string body = Body();
    EXPECT_TRUE(Has(body, "{\\field{\\*\\fldinst{MERGEFIELD \"Last Name\" }}\\'ab")) << body;
    // The field's automatic text is inside it, and it closes before the next character.
    const std::size_t xy = body.find("XY");
    ASSERT_NE(xy, std::string::npos);
    EXPECT_LT(xy, body.find("}", body.find("MERGEFIELD") + 30));
    EXPECT_EQ(body.find("}", xy), body.find("\\plain", xy) - 1);

    // An insert point that is automatic text of the field before it as well starts a field of its
    // own: the one before ends first, and every group closes.
    SetText(E, {{U"a\u00abXY\u00bbb"}});
    const int m = E.InsertPointList->Add("Last Name", data.data());
    Style(0, 1, 1, {afsIsInsertpoint}, m);
    Style(0, 2, 3, {afsAutomatic});
    Style(0, 4, 1, {afsIsInsertpoint}, m);
    const std::string rtf = Save("RTF");
    EXPECT_TRUE(test::BalancedGroups(rtf)) << rtf;
    EXPECT_TRUE(Has(rtf, " }{\\field{\\*\\fldinst{MERGEFIELD \"Last Name\" }}\\'bb}b}")) << rtf;
}

TEST_F(TWriterTest, FootnotesCarryTheirNumber) {
    SetText(E, {{U"text*"}});
    TFootnote* f = E.FootnoteAdd(U'*', 3, "A {braced} note");
    Style(0, 4, 1, {afsIsFootnote}, f->Number);
    const std::string body = Body();
    EXPECT_TRUE(Has(body, "{\\cs16\\super *{\\*\\footnote \\kxfnnr3 \\pard\\plain \\s15")) << body;
    EXPECT_TRUE(Has(body, "A \\{braced\\} note}}"));
    EXPECT_FALSE(Has(body, "text*"));
}

TEST_F(TWriterTest, BracesBalanceInEveryGroupingOfParagraphs) {
    // Borders, tabs, keep-with-next and a table in one text: the groups the paragraphs open are
    // all closed.
    SetText(E, {{U"a"}, {U"b"}, {U"c"}, {U"d"}, {U"e"}, {U"f"}});
    TParagraph* p = E.FirstPar;
    p->Border.Kind = {BlEnabled, BLBox};
    p->Next->Border.Kind = {BlEnabled, BLBox};
    p->Next->Tabs = TabBit(E.Header()->AddTab(1000, tkRight));
    p->Next->Next->Props.Include(paprKeepN);
    p->Next->Next->Next->Props = {paprIsTable};
    p->Next->Next->Next->Next->Props.Include(paprKeepN);
    const std::string rtf = Save("RTF");
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        ASSERT_GE(depth, rtf[i] == '}' && i + 1 == rtf.size() ? 0 : 1) << i << rtf;
    }
    EXPECT_EQ(depth, 0);
    EXPECT_TRUE(Has(rtf, "\\tqr\\tx1000"));
    EXPECT_TRUE(Has(rtf, "\\keepn{"));
}

// A style collection of two styles, "heading" (bold, 14 points, based on "body", followed by
// "body") and "body" (indented), and a third one, "quote", that the text does not use.
class TTwoStyles : public TRteCustomStyleCollection {
public:
    class TItem : public TRteCustomStyleCollectionItem {
    public:
        explicit TItem(TRteStyleBinValues v) : V(std::move(v)) {}
        void ReadFromPar(TParagraph*) override {}
        void Update() override {}
        bool Translate(TRteCustomRtfEditClass*, TRteStyleBinValues& values) override {
            values = V;
            return true;
        }
        TRteStyleBinValues V;
    };
    TTwoStyles() {
        TRteStyleBinValues h;
        h.CharElements = {rteseFontBold, rteseFontSize};
        h.Attr.Style.Include(afsBold);
        h.Attr.Size = 14;
        h.BasedOn = "Body";
        h.Next = "body";
        Heading = std::make_unique<TItem>(h);
        TRteStyleBinValues b;
        b.ParElements = {rteseIndentLeft, rteseAlign};
        b.Par.IndentLeft = 360;
        b.Par.Align = paralBlock;
        Body = std::make_unique<TItem>(b);
        Quote = std::make_unique<TItem>(b);
    }
    TRteCustomStyleCollectionItem* _InternFind(const std::string& name) override {
        return name == "heading" ? Heading.get()
               : name == "body"  ? Body.get()
               : name == "Quote" ? Quote.get()
                                 : nullptr;
    }
    void GetStyleList(TStrings& strings) override {
        for (const char* n : {"Heading", "Quote"})
            strings.Add(n);
    }
    void _InternModify(TRteCustomRtfEditClass*, const TRteStyleBinValues&, bool, bool) override {}
    void _InternUpdateStart(TRteCustomRtfEditClass*) override {}
    void _InternUpdate(TParagraph*, int) override {}
    void _InternNewParagraph(TRteCustomRtfEditClass*, TParagraph*) override {}
    std::unique_ptr<TItem> Heading, Body, Quote;
};

class TStyledEngine : public test::TIoTestEngine {
public:
    TRteCustomStyleCollection* GetStyleCollection() const override { return Styles; }
    TRteCustomStyleCollection* Styles = nullptr;
};

TEST(RteRTFWriterStyles, TheStyleSheetNumbersEveryStyleOnce) {
    TStyledEngine e;
    TTwoStyles styles;
    e.Styles = &styles;
    SetText(e, {{U"Title"}, {U"Text"}});
    e.ParStyleNames->Add("heading");
    e.FirstPar->Style = 1;
    e.TextSaveFormat = "RTF";
    auto save = [&] {
        TStringStream s;
        e.SaveToStream(s);
        return s.DataString();
    };
    std::string rtf = save();
    // "body" is added by the heading's references: it gets a number but no entry.
    EXPECT_TRUE(Has(rtf, "{\\stylesheet{\\s1\\b1\\fs28\\sbasedon2\\snext2 heading;}}")) << rtf;
    EXPECT_TRUE(Has(rtf, "\\plain\\s1"));

    e.Header()->StoreOptions.Include(soAllStylesInCollection);
    rtf = save();
    // "body" is in the list of names now and has its entry; "Quote" follows it.
    EXPECT_TRUE(Has(rtf, "heading;}{\\s2\\li360\\qj body;}{\\s3\\li360\\qj Quote;}}")) << rtf;

    e.Styles = nullptr;
    EXPECT_FALSE(Has(save(), "\\stylesheet"));
}

} // namespace
} // namespace kx
