#include "richtext/model/reading/RteRTFReader.h"

#include "richtext/model/reading/RteRTFToText.h"

#include "RtfReaderTest.h"
#include "platform/core/AllocationBudget.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kx {
namespace {

using test::LoadWith;
using test::Paragraphs;
using test::Text;
using test::TTestEngine;

// Loads the RTF into a store and gives its visible text (hidden text left out).
std::string LoadRtf(const std::string& bytes, TTestEngine* keep = nullptr, TRteRtfReader* reader = nullptr) {
    TTestEngine local;
    TTestEngine& store = keep ? *keep : local;
    TRteRtfReader localReader;
    LoadWith(store, reader ? *reader : localReader, bytes);
    EXPECT_EQ(test::CheckStore(store), "");
    return test::VisibleText(store.FirstPar);
}

TEST(RteRtfReader, KeywordTable) {
    const auto& table = rgsymRtf();
    ASSERT_EQ(table.size(), 256u);
    EXPECT_STREQ(table.front().Name, "plain");
    EXPECT_STREQ(table[21].Name, "'");
    EXPECT_STREQ(table.back().Name, "expndtw");
    // The first entry of a name wins.
    EXPECT_EQ(RteFindRtfKeyword("tab"), &table[22]);
    EXPECT_EQ(RteFindRtfKeyword("tab")->Index, 9);
    EXPECT_EQ(RteFindRtfKeyword("pict")->Index, 3);
    EXPECT_EQ(RteFindRtfKeyword("ldblquote")->Kind, kwdChar);
    EXPECT_EQ(RteFindRtfKeyword("Par"), nullptr);
    EXPECT_EQ(RteFindRtfKeyword("u"), nullptr);
    // Every name finds the first entry that carries it, as a scan from the top would.
    for (const TRTFSymbol& s : table) {
        const auto first = std::find_if(table.begin(), table.end(), [&](const TRTFSymbol& t) {
            return std::string_view(t.Name) == s.Name;
        });
        EXPECT_EQ(RteFindRtfKeyword(s.Name), &*first) << s.Name;
    }
}

// The special characters come from the one keyword table that the reader and the RTF-to-text
// converter share: both give each keyword's code point.
TEST(RteRtfReader, SpecialCharactersOfTheSharedKeywordTable) {
    const struct {
        const char* keyword;
        char32_t ch;
    } cases[] = {{"emdash", 0x2014},    {"endash", 0x2013},    {"_", 0x2011},       {"~", 0xA0},
                 {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"lquote", 0x2018},  {"rquote", 0x2019},
                 {"bullet", 0x2022},    {"emspace", 0x2003},   {"enspace", 0x2002}, {"qmspace", 0x2005},
                 {"zwj", 0x200D},       {"zwnj", 0x200C}};
    for (const auto& c : cases) {
        const std::string rtf = std::string("{\\rtf1 a{\\") + c.keyword + "}b}";
        const std::string text = "a" + Utf32ToUtf8(std::u32string(1, c.ch)) + "b";
        EXPECT_EQ(RteRtfSpecialChar(c.keyword), c.ch) << c.keyword;
        EXPECT_EQ(LoadRtf(rtf), text) << c.keyword;
        EXPECT_EQ(ZERozivRTFToANSI(rtf), text) << c.keyword;
    }
}

TEST(RteRtfReader, ParsingCases) {
    const std::string longWord(35, 'q');
    struct Case {
        std::string rtf;
        std::string text;
    } cases[] = {
        {R"({\rtf1 a\par b})", "a\nb"},
        {R"({\rtf1 a\par b}tail\par more)", "a\nb"},
        {R"({\rtf1 \'e9\'E9})", "éé"},
        {R"({\rtf1 a\'zzb})", "a"},
        {R"({\rtf1 a{\*\unknown hidden text}b})", "ab"},
        // An outline level's numbering definition is no text, marked optional or not; loose text in
        // a paragraph's own numbering group prints, as LibreOffice prints it.
        {R"({\rtf1{\*\pnseclvl2\pnucltr\pnstart1\pnindent720\pnh ang{\pntxta .}}\pard Body\par})", "Body\n"},
        {R"({\rtf1{\pnseclvl1\pnucrm Sec{\pntxta .}}a})", "a"},
        {R"({\rtf1{\pn\pnlvlblt Hello{\pntxtb x}} a})", "Hello a"},
        // The "*" marks the word that opens its group, none after the group.
        {R"({\rtf1 a{\*}\nowidctlpar b\par c})", "ab\nc"},
        {R"({\rtf1 {\*{\unknown x}b}c})", "bc"},
        {R"({\rtf1 a\unknownword b})", "ab"},
        {R"({\rtf1 a\line b})", "a\nb"},
        {R"({\rtf1 a\tab b})", "a\tb"},
        {"{\\rtf1 a\tb\r\nc}", "a\tbc"},
        {R"({\rtf1 \{x\}\\ \~.})", "{x}\\ \u00a0."},
        {R"({\rtf1 \ldblquote x\rdblquote\lquote\rquote\endash\emdash\_\enspace\emspace})",
         "\u201cx\u201d\u2018\u2019\u2013\u2014\u2011\u2002\u2003"},
        {"{\\rtf1 x\\" + longWord + " y}", "xy"},
        {R"({\rtf1 a\par b)", "a\nb"},
        {R"({\rtf1 a{\b b}c})", "abc"},
        // Unicode with its fallback characters, also escapes and keywords among them.
        {R"({\rtf1\uc1 \u1046?\u8364\'80 \uc2\u1046\'3f\'3f\uc0\u1046 x})", "Ж€ ЖЖx"},
        {R"({\rtf1 {\uc3 \u1046 abc}d})", "Жd"},
        {R"({\rtf1 \u-10179?\u-8704?})", "😀"},
        // Halves of a pair without the other print as the replacement character, also at the end.
        {R"({\rtf1 a\u-8912?b\u-10187? c\u-10187?\u-10187?\u-8912?\u-10187?})",
         "a\ufffdb\ufffd c\ufffd\U0001d530\ufffd"},
        {R"({\rtf1 a\u-10187?\par b})", "a\ufffd\nb"},
        {R"({\rtf1 \u1046?\par x})", "Ж\nx"},
        // Code pages of the fonts, else of the document.
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset204 X;}{\f2\fcharset128 Y;}{\f3\fcharset238 Z;}})"
         R"(\f1\'c0\f2\'93\'fa\'83e\f3\'8e\f0\'e9})",
         "А日テŽé"},
        {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}}\f0\'c0{\f5\'c1}})", "АБ"},
        // Binary data never reads as RTF.
        {"{\\rtf1 a{\\*\\blob\\bin4 {}\\\\}b\\bin9999 }", "ab"},
        // Document properties.
        {R"({\rtf1{\info{\title Not read}}x})", "x"},
        // Bullets and automatic footnote marks.
        {R"({\rtf1 \bullet\tab a})", "•\ta"},
        {R"({\rtf1 n{\super\chftn}{\*\footnote\chftn\~note} m{\super\chftn}{\*\footnote\chftn more}.})",
         "n1 m2."},
        // A field's visible result, also when marked optional.
        {R"({\rtf1 a {\field{\*\fldinst HYPERLINK "http://x"}{\*\fldrslt link}} b})", "a link b"},
        {R"({\rtf1 a {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt{\ul link}}} b})", "a link b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadRtf(c.rtf), c.text) << c.rtf;
}

// A text without attributes takes the visible text only: no field instruction, no footnote.
TEST(RteRtfReader, PlainStore) {
    TTestEngine store;
    store.SetMemoryFormat(fmPlainText);
    ASSERT_FALSE(store.IsRich());
    EXPECT_EQ(LoadRtf(R"({\rtf1 a {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}} b)"
                      R"({\super\chftn}{\*\footnote\chftn note}.})",
                      &store),
              "a link b1.");
}

TEST(RteRtfReader, HeaderTablesAndAttributes) {
    TTestEngine store;
    store.Use256Colors = true;
    LoadRtf(R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1\fcharset2 Symbol;}}{\colortbl;\red255\green0\blue0;})"
            R"({\title My title}a\b b\b0\f1\fs24\cf1 c\plain d})",
            &store);
    TTextHeader& h = *store.Header();
    EXPECT_EQ(h.Title, "My title");
    const int arial = int(std::find(h.FontNames.begin(), h.FontNames.end(), "Arial") - h.FontNames.begin());
    const int symbol = int(std::find(h.FontNames.begin(), h.FontNames.end(), "Symbol") - h.FontNames.begin());
    ASSERT_LT(arial, RteUsableFonts);
    ASSERT_LT(symbol, RteUsableFonts);
    EXPECT_EQ(h.FontCharsets[std::size_t(symbol)], 2);
    const TLine* l = store.FirstPar->FirstLine;
    ASSERT_EQ(l->Len, 4);
    EXPECT_FALSE(l->Attrs[0].Style.Has(afsBold));
    EXPECT_TRUE(l->Attrs[1].Style.Has(afsBold));
    EXPECT_FALSE(l->Attrs[2].Style.Has(afsBold));
    EXPECT_EQ(l->Attrs[2].Font, symbol);
    EXPECT_EQ(l->Attrs[2].Size, 12);
    const TRteColorEntry& red = h.ColorTable[l->Attrs[2].TextColorNo];
    EXPECT_EQ(red.Red, 255);
    EXPECT_EQ(red.Green, 0);
    EXPECT_EQ(l->Attrs[3].Font, arial);
    EXPECT_EQ(l->Attrs[3].TextColorNo, 0);
}

TEST(RteRtfReader, PageBreaksAndPageLayout) {
    TTestEngine store;
    EXPECT_EQ(LoadRtf(R"({\rtf1\paperw11906\paperh16838\margl1134 a\par\page b\sect c})", &store), "a\nb\nc");
    const TParagraph* b = store.FirstPar->Next;
    EXPECT_TRUE(b->Props.Has(paprNewPage));
    EXPECT_TRUE(b->Next->Props.Has(paprNewPage));
    EXPECT_EQ(store.Header()->LayoutWidth, 11906);
    EXPECT_EQ(store.Header()->LayoutHeight, 16838);
    EXPECT_EQ(store.Header()->LeftMargin, 1134);
}

TEST(RteRtfReader, BadInputStopsCleanly) {
    // Deep nesting keeps no unbounded state and still reads the text.
    const std::string deep = "{\\rtf1" + std::string(200000, '{') + "a" + std::string(200001, '}');
    EXPECT_EQ(LoadRtf(deep), "a");
    EXPECT_EQ(LoadRtf(R"({\rtf1 a\)"), "a");
    EXPECT_EQ(LoadRtf(std::string("{\\rtf1 a\0b}", 11)), "a");
    // 100,000 footnotes: every one keeps its text, the numbers past 65535 starting again from 1 in
    // the order of the marks; a footnote inside a footnote is no footnote of its own.
    std::string notes = "{\\rtf1 ";
    for (int i = 0; i < 100000; ++i)
        notes += "x{\\footnote n" + std::to_string(i + 1) + "}";
    TTestEngine store;
    EXPECT_EQ(LoadRtf(notes + "}", &store), std::string(100000, 'x'));
    ASSERT_EQ(store.FootnoteList.size(), 100000u);
    EXPECT_EQ(store.FootnoteList.back().Text, "n100000");
    EXPECT_EQ(std::next(store.FootnoteList.begin(), 65535)->Number, 1);
    EXPECT_EQ(std::next(store.FootnoteList.begin(), 65535)->Text, "n65536");
    TTestEngine nested;
    EXPECT_EQ(LoadRtf(R"({\rtf1 a{\footnote outer {\footnote inner} end}b})", &nested), "ab");
    EXPECT_EQ(nested.FootnoteList.size(), 1u);
    // A long footnote keeps all its text; the footnotes' texts count against the allocation limit.
    const std::string longNote = "{\\rtf1 a{\\footnote " + std::string(200000, 'n') + "}}";
    TTestEngine whole;
    LoadRtf(longNote, &whole);
    ASSERT_EQ(whole.FootnoteList.size(), 1u);
    EXPECT_EQ(whole.FootnoteList.front().Text.size(), 200000u);
    const TAllocationLimitScope limit(400000);
    TTestEngine big;
    TRteRtfReader reader;
    EXPECT_THROW(LoadWith(big, reader, longNote), EAllocationLimit);
}

// A footnote keeps its text whatever it holds: a footnote written inside it stands in its text
// where it was written (it takes no number of its own), and the text keeps the look it was given.
TEST(RteRtfReader, FootnotesKeepTheirTextAndLook) {
    struct TCase {
        const char* Rtf;
        std::string Body;
        std::vector<std::string> Notes;
    } cases[] = {
        {R"({\rtf1 a{\super\chftn}{\*\footnote{\super\chftn} Outer start{\super\chftn})"
         R"({\*\footnote{\super\chftn} Inner words} outer end.} b{\super\chftn}{\*\footnote Next.}})",
         "a1 b2",
         {"Outer start Inner words outer end.", "Next."}},
        {R"({\rtf1 a{\footnote one\par two {\footnote{\footnote deep} x}}})", "a", {"one two deep x"}},
        // A footnote at a paragraph's start, with no mark before it, gets its number as its mark.
        {R"({\rtf1 a{\footnote first}\par{\footnote second}b})", "a\n2b", {"first", "second"}},
    };
    for (const TCase& c : cases) {
        TTestEngine store;
        EXPECT_EQ(LoadRtf(c.Rtf, &store), c.Body) << c.Rtf;
        std::vector<std::string> texts;
        for (const TFootnote& f : store.FootnoteList)
            texts.push_back(f.Text);
        EXPECT_EQ(texts, c.Notes) << c.Rtf;
    }
    TTestEngine store;
    LoadRtf(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}\f0\fs24 a{\super\chftn})"
            R"({\*\footnote\pard\plain\f1\fs20{\super\chftn}\~Small {\b note}.} b{\footnote plain}})",
            &store);
    ASSERT_EQ(store.FootnoteList.size(), 2u);
    const TFootnote& small = store.FootnoteList.front();
    EXPECT_EQ(small.Text, "Small note.");
    EXPECT_TRUE(small.HasAttr);
    EXPECT_EQ(small.Attr.Size, 10);
    EXPECT_EQ(small.Attr.Font, store.FootnoteList.back().Attr.Font + 1);
    EXPECT_FALSE(small.Attr.Style.Has(afsSuper));
    EXPECT_EQ(store.FootnoteList.back().Attr.Size, 12);
}

// An error inside the reading ends the load with error code 5 and leaves a sound store, also in the
// middle of a header text, whose paragraphs go.
TEST(RteRtfReader, ErrorEndsTheLoad) {
    test::TObjectHooksScope hooks;
    RteRtfObjectHooks.CreatePicture = [](TRteRtfReader&, const TRteReadPicture&) -> TRteObjectBase* {
        throw Exception("damaged picture");
    };
    for (const char* rtf :
         {R"({\rtf1 a\par b{\pict\pngblip 01}c})", R"({\rtf1 a{\header h\par{\pict\pngblip 01}}c})"}) {
        TTestEngine store;
        TRteRtfReader reader;
        EXPECT_THROW(LoadWith(store, reader, rtf), Exception) << rtf;
        EXPECT_EQ(reader.ErrorCode, 5) << rtf;
        EXPECT_EQ(test::CheckStore(store), "") << rtf;
        EXPECT_EQ(store.SpecialTextCount(), 0) << rtf;
    }
}

// A document cut off inside an open group keeps what was read but reports the load as failed; a
// document whose groups all closed loads.
TEST(RteRtfReader, CutOffDocumentReportsAFailedLoad) {
    struct TCase {
        const char* Rtf;
        std::string Text;
        int Error;
    } cases[] = {
        {R"({\rtf1 a\par b)", "a\nb", 5},      {R"({\rtf1 a\)", "a", 5},
        {R"({\rtf1 a{\footer f\par)", "a", 5}, {R"({\rtf1 a{\b b})", "ab", 5},
        {R"({\rtf1 a\par b})", "a\nb", 0},
    };
    for (const TCase& c : cases) {
        TTestEngine store;
        TRteRtfReader reader;
        EXPECT_EQ(LoadRtf(c.Rtf, &store, &reader), c.Text) << c.Rtf;
        EXPECT_EQ(reader.ErrorCode, c.Error) << c.Rtf;
    }
}

// A file that does not open with "{\rtf" (after blanks and line ends) is no RTF document: loose
// groups, as copied out of one, would otherwise load their first group as the whole document.
TEST(RteRtfReader, AFileThatDoesNotOpenAsRtfIsNoDocument) {
    struct TCase {
        const char* Rtf;
        std::string Text;
        int Error;
    } cases[] = {
        {"{\\pard first\\par}\n{\\pard second\\par}", "", NotAnRtfDocument},
        {"a}b", "", NotAnRtfDocument},
        {"no groups at all", "", NotAnRtfDocument},
        {"", "", NotAnRtfDocument},
        {"{\\rt", "", NotAnRtfDocument},
        {"{\\rtf", "", 5}, // an RTF document, cut off
        {" \r\n\t{\\rtf1 a\\par b}", "a\nb", 0},
    };
    for (const TCase& c : cases) {
        TTestEngine store;
        TRteRtfReader reader;
        EXPECT_EQ(LoadRtf(c.Rtf, &store, &reader), c.Text) << c.Rtf;
        EXPECT_EQ(reader.ErrorCode, c.Error) << c.Rtf;
    }
}

// What word processors write besides plain paragraphs: a backslash before the line end as the
// paragraph's end (TextEdit), nested tables with their fallback for other readers, text boxes with
// the result for readers without shapes.
TEST(RteRtfReader, TextOfWordProcessorsDocuments) {
    const std::string nested =
        R"(\trowd\cellx5000\pard\intbl Outer\par\pard\intbl\itap2 Deep A\nestcell Deep B\nestcell)"
        R"({\*\nesttableprops\trowd\cellx2000\cellx4000\nestrow}{\nonesttables FALLBACK\par})"
        R"(\pard\intbl\itap1 after\cell\row\pard Below\par)";
    const std::string shape =
        R"({\shp{\*\shpinst\shpleft0{\sp{\sn shapeType}{\sv 202}}{\sp{\sn pib}{\sv {\pict\pngblip 0102}}})"
        R"({\shptxt\pard Boxed\par}}{\shprslt{\pard\pvpara Boxed\par}}})";
    struct TCase {
        std::string Rtf;
        std::string Text;
    } cases[] = {
        {"{\\rtf1 a\\\nb\\\r\nc\\\rd\\par e}", "a\nb\nc\nd\ne"},
        {"{\\rtf1 " + nested + "}", "Outer\nDeep A\nDeep B\nafter\nBelow\n"},
        // Without nested cells the fallback is the text.
        {R"({\rtf1 a{\nonesttables b}})", "ab"},
        {"{\\rtf1\\pard Anchor " + shape + " goes on\\par}", "Anchor \nBoxed\n goes on\n"},
        // Properties a shape gives before its instructions are no text.
        {R"({\rtf1 a{\shp{\sp{\sn fFilled}{\sv 0}}{\*\shpinst{\shptxt b\par}}}c})", "a\nb\nc"},
        // A shape without text keeps its result.
        {R"({\rtf1 a{\shp{\*\shpinst{\sp{\sn shapeType}{\sv 1}}}{\shprslt b}}c})", "abc"},
        // Nested tables 200 deep.
        {"{\\rtf1\\trowd\\cellx5000\\pard\\intbl " +
             [] {
                 std::string s;
                 for (int i = 2; i <= 200; ++i)
                     s += "{\\pard\\intbl\\itap" + std::to_string(i) + " x\\nestcell";
                 for (int i = 2; i <= 200; ++i)
                     s += "{\\*\\nesttableprops\\trowd\\cellx100\\nestrow}}";
                 return s;
             }() +
             " y\\cell\\row}",
         [] {
             std::string s = "x";
             for (int i = 3; i <= 200; ++i)
                 s += "\nx";
             return s + "\n y\n";
         }()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LoadRtf(c.Rtf), c.Text) << c.Rtf.substr(0, 300);
}

// A section end begins a new page unless the section that follows is a continuous one.
TEST(RteRtfReader, ContinuousSectionsStayOnThePage) {
    TTestEngine store;
    EXPECT_EQ(LoadRtf(R"({\rtf1 a\sect\sectd\sbknone b\sect\sectd\sbkpage c\sect\sectd\sbkodd d\sect\sectd e)"
                      R"(\page\sect\sectd\sbknone f})",
                      &store),
              "a\nb\nc\nd\ne\nf");
    std::vector<bool> breaks;
    for (const TParagraph* p = store.FirstPar; p; p = p->Next)
        breaks.push_back(p->Props.Has(paprNewPage));
    EXPECT_EQ(breaks, (std::vector<bool>{false, false, true, true, true, true}));
}

TEST(RteRtfReader, PictureDataStaysWithinTheAllocationLimit) {
    // The limit lies far above what the document's text needs (the store counts against it too)
    // and below each picture's data.
    const std::string pictures[] = {"{\\pict\\pngblip " + std::string(300000, 'a') + "}",
                                    "{\\pict\\jpegblip\\bin150000 " + std::string(150000, 'x') + "}"};
    for (const std::string& picture : pictures) {
        TStringStream stream("{\\rtf1 a" + picture + " b}");
        TAllocationLimitScope limit(100000);
        TTestEngine store;
        TRteRtfReader reader;
        EXPECT_THROW(LoadWith(store, reader, "", &stream), EAllocationLimit) << picture.substr(0, 20);
        EXPECT_TRUE(store.TextObjList.empty());
        EXPECT_EQ(test::CheckStore(store), "");
    }
}

TEST(RteRtfReader, StreamStandsAfterClosingBrace) {
    TTestEngine store;
    TRteRtfReader reader;
    TStringStream stream("{\\rtf1 x}rest");
    LoadWith(store, reader, "", &stream);
    EXPECT_EQ(stream.GetPosition(), 9);
}

} // namespace
} // namespace kx
