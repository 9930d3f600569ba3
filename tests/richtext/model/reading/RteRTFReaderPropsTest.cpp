// Character, paragraph, border, shading, tab and page keywords of the RTF reader, and the colour and
// font tables.
#include "RtfReaderTest.h"

#include "richtext/model/store/RteGlobals.h"

#include <bit>

namespace kx {
namespace {

using test::TRtfTest;

constexpr const char* ColorTable =
    R"({\colortbl;\red255\green0\blue0;\red255\green255\blue255;\red0\green0\blue200;})";

class RtfProps : public TRtfTest {};

TEST_F(RtfProps, ColourAndFontTables) {
    E.Use256Colors = true;
    Load(std::string(
             R"({\rtf1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset2 Symbol;}{\f2\fcharset238 Arial;}})") +
         ColorTable + R"(a\cf1 b\cf0 c\cf3 d\f1 e\f2 f\cf300\f300 g})");
    // The automatic first entry takes the first unused, entirely black entry of the table.
    EXPECT_EQ(Color(16).Used, 1);
    EXPECT_EQ(AttrAt(0, 0).TextColorNo, 0);
    const TRteColorEntry& red = Color(AttrAt(0, 1).TextColorNo);
    EXPECT_EQ(AttrAt(0, 1).TextColorNo, 1);
    EXPECT_EQ(red.Red, 255);
    EXPECT_EQ(AttrAt(0, 2).TextColorNo, 0);
    const TRteColorEntry& blue = Color(AttrAt(0, 3).TextColorNo);
    EXPECT_EQ(blue.Blue, 200);
    EXPECT_EQ(blue.Used, 1);
    // Symbol keeps charset 2; the same name with another charset takes a slot of its own.
    const int symbol = FontSlot("Symbol");
    ASSERT_GE(symbol, 0);
    EXPECT_EQ(E.Header()->FontCharsets[std::size_t(symbol)], 2);
    EXPECT_EQ(AttrAt(0, 4).Font, symbol);
    EXPECT_NE(AttrAt(0, 5).Font, AttrAt(0, 0).Font);
    EXPECT_EQ(E.Header()->FontCharsets[AttrAt(0, 5).Font], 238);
    // Numbers beyond the tables change nothing.
    EXPECT_EQ(AttrAt(0, 6).TextColorNo, AttrAt(0, 5).TextColorNo);
    EXPECT_EQ(AttrAt(0, 6).Font, AttrAt(0, 5).Font);
}

TEST_F(RtfProps, CharacterKeywords) {
    struct Case {
        const char* rtf;
        TWrtStyles on, off;
        int size;
    } cases[] = {
        {R"(\b x)", {afsBold}, {}, 10},
        {R"(\b\b0 x)", {}, {afsBold}, 10},
        {R"(\i\ul\strike x)", {afsItalic, afsUnderline, afsStrikeOut}, {}, 10},
        {R"(\ul\ulnone x)", {}, {afsUnderline}, 10},
        {R"(\v\uldb\shad x)", {afsHidden, afsHyperLink, afsProtected}, {}, 10},
        {R"(\super x)", {afsSuper}, {afsSub}, 10},
        {R"(\sub\nosupersub x)", {}, {afsSub, afsSuper}, 10},
        {R"(\b\i\fs30\plain x)", {}, {afsBold, afsItalic}, 0}, // size 0: the default size
        {R"(\fs24 x)", {}, {}, 12},
        {R"(\fs x)", {}, {}, 12}, // RTF's default size
        {R"(\fs0 x)", {}, {}, DefaultFontSize},
        {R"(\fs-8 x)", {}, {}, DefaultFontSize},
        // A number beyond 32 bits is taken at its bound: the size stops at 255 points.
        {R"(\fs2147483648 x)", {}, {}, 255},
        {R"(\inspnt3 x)", {afsIsInsertpoint}, {afsAutomatic}, 10},
        {R"(\inspnt3\inaut x)", {afsAutomatic}, {afsIsInsertpoint}, 10},
    };
    for (const Case& c : cases) {
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, std::string(R"({\rtf1 )") + c.rtf + "}");
        const TAttr a = test::Chars(store.FirstPar).at(0).Attr;
        EXPECT_EQ(a.Style & c.on, c.on) << c.rtf;
        EXPECT_TRUE((a.Style & c.off).Empty()) << c.rtf;
        EXPECT_EQ(a.Size, c.size) << c.rtf;
    }
}

// Capitals and small capitals print as capitals: the text is read in capitals, up to the end of
// the group, a zero parameter or \plain.
TEST_F(RtfProps, CapitalsAndSmallCapitalsAreReadAsCapitals) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(a{\scaps b\'e9c}d)", "aB\u00c9Cd"},
        {R"(\caps ab\caps0 cd)", "ABcd"},
        {R"(\scaps x\plain y)", "Xy"},
        {R"(\caps \u945? \u223?)", "\u0391 \u00df"},
    };
    for (const auto& [rtf, text] : cases) {
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, std::string(R"({\rtf1\ansi )") + rtf + "}");
        EXPECT_EQ(test::Text(store), text) << rtf;
    }
}

TEST_F(RtfProps, ParagraphKeywordsHoldUntilPard) {
    Load(R"({\rtf1 \li-50\ri300\fi-200\sb120\sa240\sl360\slmult1\qc\kxparid7 a\par b\par\pard\sl1000 c})");
    for (int n : {0, 1}) {
        const TParagraph* p = Par(n);
        EXPECT_EQ(p->IndentLeft, 0) << n;
        EXPECT_EQ(p->IndentRight, 300) << n;
        EXPECT_EQ(p->IndentFirst, -200) << n;
        EXPECT_EQ(p->SpaceBefore, 120) << n;
        EXPECT_EQ(p->SpaceAfter, 240) << n;
        EXPECT_EQ(p->SpaceBetween, 360) << n;
        EXPECT_TRUE(p->Props.Has(paprMultSpacing)) << n;
        EXPECT_EQ(p->Align, paralCenter) << n;
        EXPECT_EQ(p->ParID, 7u) << n;
    }
    const TParagraph* c = Par(2);
    EXPECT_EQ(c->IndentRight, 0);
    EXPECT_EQ(c->SpaceAfter, 0);
    EXPECT_EQ(c->SpaceBetween, 0);
    EXPECT_FALSE(c->Props.Has(paprMultSpacing));
    EXPECT_EQ(c->Align, paralLeft);
}

TEST_F(RtfProps, PageBreakAfterParagraphEndMarksTheNextParagraph) {
    EXPECT_EQ(Load(R"({\rtf1 a\par\page b\par c\page d})"), "a\nb\nc\nd");
    EXPECT_FALSE(Par(0)->Props.Has(paprNewPage));
    EXPECT_TRUE(Par(1)->Props.Has(paprNewPage));
    EXPECT_FALSE(Par(2)->Props.Has(paprNewPage));
    EXPECT_TRUE(Par(3)->Props.Has(paprNewPage));
}

TEST_F(RtfProps, RightTabAtTheMarginIsKeptExact) {
    TTextHeader& h = *E.Header();
    h.XPixelsPerInch = 96; // tab positions are rounded from now on
    const int width = h.LayoutWidth - h.LeftMargin - h.RightMargin;
    Load("{\\rtf1 \\tx1000\\tqr\\tx" + std::to_string(width - 30) + " a\\tab b\\tab c}");
    std::vector<int> stops;
    for (TTabSet t = Par(0)->Tabs; t; t &= t - 1)
        stops.push_back(h.TabPos[std::size_t(std::countr_zero(t))]);
    std::sort(stops.begin(), stops.end());
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0], 990); // rounded to sixteenths of an inch
    EXPECT_EQ(stops[1], width - 24);
}

// A style sheet stands before the page size: its right tab at the right margin is placed against
// the document's page, not the one the text had before, so that it stays inside the margin.
TEST_F(RtfProps, RightTabOfAStyleAtTheMarginOfTheDocumentsPage) {
    TTextHeader& h = *E.Header();
    h.XPixelsPerInch = 96;
    Load(R"({\rtf1{\stylesheet{\s1\tqr\tx9062 toc 1;}}\paperw11906\margl1417\margr1417)"
         R"(\pard\s1 Chapter 1\tab 1\par})");
    ASSERT_EQ(std::popcount(Par(0)->Tabs), 1);
    EXPECT_EQ(h.TabPos[std::size_t(std::countr_zero(Par(0)->Tabs))], 11906 - 2 * 1417 - 24);
}

TEST_F(RtfProps, FirstTabOfAParagraphReplacesTheInheritedOnes) {
    Load(R"({\rtf1 \tx500\tx900 a\par\tx2000 b})");
    EXPECT_EQ(std::popcount(Par(0)->Tabs), 2);
    ASSERT_EQ(std::popcount(Par(1)->Tabs), 1);
    EXPECT_EQ(E.Header()->TabPos[std::size_t(std::countr_zero(Par(1)->Tabs))], 2000);
}

TEST_F(RtfProps, PatternColoursAndShading) {
    struct Case {
        bool use256;
        const char* rtf;
        int color; // 256 colours: the RTF colour number it maps from; 16 colours: the value
        int shading;
    } cases[] = {
        {true, R"(\cbpat1 x)", 1, 100},
        // Only a colour that is still automatic (black or white) takes a pattern colour.
        {true, R"(\cbpat3\cfpat1 x)", 3, 100},
        {true, R"(\cbpat2\cfpat1 x)", 1, 100},
        {true, R"(\cbpat1\shading2500 x)", 0, 75},
        {true, R"(\cbpat300\cfpat-1 x)", 0, 0},
        // With 16 colours the background is the high half, the pattern the low half.
        {false, R"(\cbpat1 x)", 0x10, 100},
        {false, R"(\cbpat1\cfpat3 x)", 0x13, 100},
        // Colour numbers beyond 15 keep their own colour: 18 is light green, near green (2).
        {false,
         R"({\colortbl;\red0\green0\blue0;\red0\green0\blue255;)"
         R"(\red1\green1\blue1;\red1\green1\blue1;\red1\green1\blue1;\red1\green1\blue1;)"
         R"(\red1\green1\blue1;\red1\green1\blue1;\red1\green1\blue1;\red1\green1\blue1;)"
         R"(\red1\green1\blue1;\red1\green1\blue1;\red1\green1\blue1;\red1\green1\blue1;)"
         R"(\red1\green1\blue1;\red1\green1\blue1;\red1\green1\blue1;\red0\green160\blue0;}\cbpat18 x)",
         0x20, 100},
    };
    for (const Case& c : cases) {
        test::TTestEngine store;
        store.Use256Colors = c.use256;
        TRteRtfReader reader;
        test::LoadWith(store, reader, std::string(R"({\rtf1)") + ColorTable + c.rtf + "}");
        const TParagraph* p = store.FirstPar;
        EXPECT_EQ(p->Color, c.use256 ? reader.ColorMap[std::size_t(c.color)] : c.color) << c.rtf;
        EXPECT_EQ(p->Shading, c.shading) << c.rtf;
    }
}

TEST_F(RtfProps, Borders) {
    E.Use256Colors = true;
    Load(std::string(R"({\rtf1)") + ColorTable +
         R"(\box a\par\pard\brdrbtw\box b\par\pard\brdrt\brdrdb\brdrw15\brsp40\brdrcf1\brdrcf300 c\par)"
         R"(\pard\brdrb\brdrnone d})");
    const TBorderTypes box{BlEnabled, BlTop, BLBottom, BlLeft, BlRight};
    EXPECT_EQ(Par(0)->Border.Kind, box);
    EXPECT_EQ(Par(1)->Border.Kind, (TBorderTypes{BlEnabled, BLBox}));
    const TParBorder& c = Par(2)->Border;
    EXPECT_EQ(c.Kind, (TBorderTypes{BlEnabled, BlTop, BLDouble}));
    EXPECT_EQ(c.Width, 15);
    EXPECT_EQ(c.Space, 2);
    EXPECT_EQ(c.ColorTop, R.ColorMap[1]);
    EXPECT_EQ(Par(3)->Border.Kind, TBorderTypes{BlEnabled});
}

TEST_F(RtfProps, BorderColoursInSixteenColours) {
    Load(std::string(R"({\rtf1)") + ColorTable + R"(\brdrb\brdrcf1\brdrl\brdrcf3 x})");
    EXPECT_EQ(Par(0)->Border.ColorTop >> 4, R.ColorMap[1] & 0x0F);
    EXPECT_EQ(Par(0)->Border.ColorLeft & 0x0F, R.ColorMap[3] & 0x0F);
}

// Numbers that do not fit their keyword never end the load, also inside a group that is skipped.
TEST_F(RtfProps, NumbersOutOfRangeAreBounded) {
    EXPECT_EQ(Load(R"({\rtf1{\colortbl;\red0\green0\blue2147483648;}a\fs2147483648 b{\*\x\fs99999999999 c})"
                   R"(\u99999999999999999999?d\u-2147483649 e\picwrap9\pnf999\pnf-3 f\par g})"),
              "ab\xef\xbf\xbd"
              "d\xef\xbf\xbd"
              "f\ng");
    EXPECT_EQ(R.ErrorCode, 0);
}

TEST_F(RtfProps, PageLayoutIsWrittenBack) {
    Load(R"({\rtf1\paperw11906\paperh16838\margl1134\margr1000\margt900\margb800\margh500\margf600)"
         R"(\landscape\facingp\deftab567 x})");
    const TTextHeader& h = *E.Header();
    EXPECT_EQ(h.LayoutWidth, 11906);
    EXPECT_EQ(h.LayoutHeight, 16838);
    EXPECT_EQ(h.LeftMargin, 1134);
    EXPECT_EQ(h.RightMargin, 1000);
    EXPECT_EQ(h.TopMargin, 900);
    EXPECT_EQ(h.BottomMargin, 800);
    EXPECT_EQ(h.MarginHeader, 500);
    EXPECT_EQ(h.MarginFooter, 600);
    EXPECT_TRUE(h.Landscape);
    EXPECT_TRUE(h.FacingPages);
    EXPECT_EQ(h.DefaultTabstop, 567);
}

// Word processors give a section's header and footer distances as \headery and \footery.
TEST_F(RtfProps, SectionHeaderAndFooterDistances) {
    Load(R"({\rtf1\sectd\margtsxn1126\headery567\margbsxn1000\footery400 x})");
    const TTextHeader& h = *E.Header();
    EXPECT_EQ(h.TopMargin, 1126);
    EXPECT_EQ(h.MarginHeader, 567);
    EXPECT_EQ(h.MarginFooter, 400);
}

TEST_F(RtfProps, PageBreakBeforeAParagraph) {
    EXPECT_EQ(Load(R"({\rtf1\pard one\par\pard\pagebb two\par\pard three\par})"), "one\ntwo\nthree\n");
    EXPECT_FALSE(Par(0)->Props.Has(paprNewPage));
    EXPECT_TRUE(Par(1)->Props.Has(paprNewPage));
    EXPECT_FALSE(Par(2)->Props.Has(paprNewPage));
}

// The properties in force after the last text go to a last paragraph that no text follows.
TEST_F(RtfProps, PropertiesAfterTheLastTextGoToTheLastParagraph) {
    EXPECT_EQ(Load(R"({\rtf1 {\pard\sa180\li400 a\par}})"), "a\n");
    EXPECT_EQ(Par(1)->SpaceAfter, 180);
    EXPECT_EQ(Par(1)->IndentLeft, 400);
}

// Text written with its line breaks keeps them, each line with its height.
TEST_F(RtfProps, FormattedText) {
    E.Header()->LoadOptions.Include(loPrintHeaderFooterParameter);
    EXPECT_EQ(
        Load(R"({\rtf1\kxprheadfoot2\kxformatted1 one two\kxlin240 three\kxlin-300 \par four\kxnpage})"),
        "one twothree\nfour");
    EXPECT_EQ(R.WordwrapInfoMode, 1);
    EXPECT_EQ(R.PrintHeaderFooter, 2);
    const TLine* first = Par(0)->FirstLine;
    ASSERT_TRUE(first->Next);
    EXPECT_EQ(first->Len, 7);
    EXPECT_EQ(first->LineReserved[0] | first->LineReserved[1] << 8, 240);
    EXPECT_TRUE(first->Flags.Has(listPreformatted));
    EXPECT_EQ(first->Next->LineReserved[0] | first->Next->LineReserved[1] << 8, 300);
    EXPECT_FALSE(first->Next->Next);
    EXPECT_TRUE(Par(1)->FirstLine->Flags.Has(listAutoNewPage));

    test::TTestEngine store;
    TRteRtfReader reader;
    test::LoadWith(store, reader, R"({\rtf1\kxprheadfoot2\kxformatted0 one\kxlin240 two})");
    EXPECT_EQ(reader.WordwrapInfoMode, 0);
    EXPECT_EQ(reader.PrintHeaderFooter, -1);
    EXPECT_FALSE(store.FirstPar->FirstLine->Next);
}

TEST_F(RtfProps, EngineParagraphMarks) {
    Load(R"({\rtf1 \kxparhide\kxparnowwrap\kxnoparlines\kxparprot\toc a\par\pard b})");
    const TParPropSet a = Par(0)->Props;
    for (TOneParProp f :
         {paprHidden, paprNoWordWrap, paprIgnoreParagraphLines, parIsProtected, paprIsOutline})
        EXPECT_TRUE(a.Has(f)) << int(f);
    // The marks of the current paragraph only do not pass on.
    EXPECT_FALSE(Par(1)->Props.Has(paprIgnoreParagraphLines));
    EXPECT_FALSE(Par(1)->Props.Has(parIsProtected));
}

} // namespace
} // namespace kx
