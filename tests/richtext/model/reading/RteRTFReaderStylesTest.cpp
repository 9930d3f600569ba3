// Style sheets and numbering definitions read from RTF.
#include "RtfReaderTest.h"

#include "richtext/model/store/RteList.h"

#include "platform/core/StringList.h"

#include <cstring>

namespace kx {
namespace {

using test::TRtfTest;

class RtfStyles : public TRtfTest {
protected:
    std::string StyleName(int n) const {
        const int style = Par(n)->Style;
        return style > 0 ? E.ParStyleNames->Get(style - 1) : std::string();
    }
};

constexpr const char* Sheet =
    R"({\stylesheet{\s0 Normal;}{\*\cs1\ul Char style;}{\s1\b\fs28 Strong;})"
    R"({\s2\sbasedon1\i\qc\li720 Emphasis;}{\s5\sbasedon6\b A;}{\s6\sbasedon5\i B;}})";

TEST_F(RtfStyles, StylesTakeTheValuesOfTheirBaseChain) {
    EXPECT_EQ(Load(std::string(R"({\rtf1)") + Sheet +
                   R"(\pard\plain\s2 x\par\pard\plain\s1 y\par\pard\plain\s5 z})"),
              "x\ny\nz");
    const TAttr x = AttrAt(0, 0);
    EXPECT_TRUE(x.Style.Has(afsBold));
    EXPECT_TRUE(x.Style.Has(afsItalic));
    EXPECT_EQ(x.Size, 14);
    EXPECT_EQ(Par(0)->Align, paralCenter);
    EXPECT_EQ(Par(0)->IndentLeft, 720);
    // The character style that comes before it does not hide the paragraph style of its number.
    const TAttr y = AttrAt(1, 0);
    EXPECT_TRUE(y.Style.Has(afsBold));
    EXPECT_FALSE(y.Style.Has(afsItalic));
    EXPECT_FALSE(y.Style.Has(afsUnderline));
    EXPECT_EQ(Par(1)->Align, paralLeft);
    // Styles based on each other end their chain at the first style met twice.
    EXPECT_TRUE(AttrAt(2, 0).Style.Has(afsBold));
    EXPECT_TRUE(AttrAt(2, 0).Style.Has(afsItalic));
    // Style numbers become positions in the text's style-name list.
    EXPECT_EQ(StyleName(0), "emphasis");
    EXPECT_EQ(StyleName(1), "strong");
    EXPECT_EQ(StyleName(2), "a");
}

// The list texts word processors write for other readers begin with \pard in a group of their own;
// the paragraph keeps its style.
TEST_F(RtfStyles, StyleSurvivesAParagraphResetInAGroup) {
    EXPECT_EQ(
        Load(std::string(R"({\rtf1)") + Sheet + R"(\pard\plain\s1{\listtext\pard\plain 1.\tab}Head\par b})"),
        "1.\tHead\nb");
    EXPECT_EQ(StyleName(0), "strong");
    EXPECT_EQ(StyleName(1), "strong"); // the style holds until \pard
}

TEST_F(RtfStyles, WhatDiffersFromTheStyleIsMarked) {
    Load(std::string(R"({\rtf1)") + Sheet + R"(\pard\plain\s2\li100 a\b0 b})");
    const TAttr a = AttrAt(0, 0), b = AttrAt(0, 1);
    EXPECT_FALSE(a.Style.Has(afsParStyleBold));
    EXPECT_TRUE(b.Style.Has(afsParStyleBold));
    EXPECT_FALSE(b.Style.Has(afsParStyleItalic));
    EXPECT_TRUE(Par(0)->LocalProps.Has(rteseIndentLeft));
    EXPECT_FALSE(Par(0)->LocalProps.Has(rteseAlign));
}

TEST_F(RtfStyles, OptionsAndStylesWithoutSheet) {
    E.Header()->LoadOptions.Include(loDontAddReadParagraphStyleNames);
    E.Header()->LoadOptions.Include(loDontLockAttrDifferentToStyle);
    Load(std::string(R"({\rtf1)") + Sheet + R"(\pard\plain\s1 a\b0 b})");
    EXPECT_EQ(Par(0)->Style, 0);
    EXPECT_FALSE(AttrAt(0, 1).Style.Has(afsParStyleBold));

    // Without a style sheet a style number marks an outline paragraph.
    test::TTestEngine store;
    TRteRtfReader reader;
    test::LoadWith(store, reader, R"({\rtf1 \s3 a\par\s0 b})");
    EXPECT_TRUE(store.FirstPar->Props.Has(paprIsOutline));
    EXPECT_FALSE(store.FirstPar->Next->Props.Has(paprIsOutline));
    EXPECT_EQ(store.FirstPar->Style, 0);
}

TEST_F(RtfStyles, NumberingDefinitions) {
    Load(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}}{\*\pnseclvl2\pnucrm{\pntxta .}})"
         R"(\pard{\*\pn\pnlvlblt\pnf1\pnindent360{\pntxtb\'b7}}{\pntext\f1\'b7\tab}a\par)"
         R"(\pard{\*\pn\pnlvl3\pndec}b\par\pard{\*\pn\pnf999\pnucltr{\pntxta )}}c})");
    EXPECT_EQ(test::VisibleText(E.FirstPar), "a\nb\nc");
    const TParagraph* a = Par(0);
    ASSERT_NE(a->NumberStyle, 0);
    const TRteNumberStyleRec& bullet = *E.NumberStyles->FindStyle(a->NumberStyle);
    EXPECT_EQ(bullet.Style, rte_bullet);
    EXPECT_EQ(bullet.Font, FontSlot("Symbol"));
    EXPECT_EQ(bullet.Indent, 360);
    EXPECT_EQ(std::string(bullet.TextB), "\u00b7");
    EXPECT_EQ(Par(1)->NumberLevel, 3);
    EXPECT_EQ(Par(1)->NumberStyle, 0);
    const TRteNumberStyleRec& letters = *E.NumberStyles->FindStyle(Par(2)->NumberStyle);
    EXPECT_EQ(letters.Style, rte_lg_a);
    EXPECT_EQ(letters.Font, 0); // a font number beyond the table is ignored
    EXPECT_EQ(std::string(letters.TextA), ")");
    EXPECT_EQ(E.OutlineStyles[2].Style, rte_lg_i);
    EXPECT_EQ(std::string(E.OutlineStyles[2].TextA), ".");
}

// Numbering only through list tables is not read, and the number texts written for other readers
// do not appear either.
TEST_F(RtfStyles, ListTablesAreNotNumbering) {
    EXPECT_EQ(
        Load(R"({\rtf1{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0{\leveltext\'02\'00.;}}}})"
             R"({\*\listoverridetable{\listoverride\ls1}}\pard\ls1{\pntext 1.\tab}Item\par})"),
        "Item\n");
    EXPECT_EQ(Par(0)->NumberStyle, 0);
}

// A list paragraph without its own mark (\listtext) gets the mark its list level makes: the level
// text with the numbers of its levels, in the level's font, and what follows it; the list tables
// themselves are no text, starred or not.
TEST_F(RtfStyles, ListParagraphsWithoutTheirOwnMarkGetTheirLevelsMark) {
    const std::string lists =
        R"({\*\listtable{\list{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}{\levelnumbers;}\f1}{\listname ;}\listid7})"
        R"({\list{\listlevel\levelnfc0\levelstartat3{\leveltext\'02\'00.;}}{\listlevel\levelnfc4{\leveltext\'04\'00.\'01);}})"
        R"({\listlevel\levelnfc2\levelfollow1{\leveltext\'02\'02.;}}\listid8})"
        R"({\list{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}}{\listlevel\levelnfc255{\leveltext\'00;}}\listid9})"
        R"({\list{\listlevel\levelnfc0\levelstartat0{\leveltext\'02\'00.;}}\listid10}})"
        R"({\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1}{\listoverride\listid8\ls2})"
        R"({\listoverride\listid9\ls3}{\listoverride\listid10\ls4}})";
    const std::string head = R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}})" + lists;
    struct TCase {
        std::string Body;
        std::string Text;
    } cases[] = {
        {R"(\pard\ls1 First\par\pard\ls1 Second\par\pard Plain})", "\uf0b7\tFirst\n\uf0b7\tSecond\nPlain"},
        {R"(\pard\ls2 One\par\pard\ls2\ilvl1 One a\par\pard\ls2\ilvl1 One b\par\pard\ls2\ilvl2 deep\par)"
         R"(\pard\ls2 Two\par\pard\ls2\ilvl1 Two a})",
         "3.\tOne\n3.a)\tOne a\n3.b)\tOne b\ni. deep\n4.\tTwo\n4.a)\tTwo a"},
        // The paragraph's own mark is the one that prints.
        {R"(\pard\ls2{\listtext\pard\plain 9.\tab}Own\par})", "9.\tOwn\n"},
        // Without the level's font a symbol font's bullet is the bullet it shows; a level without a
        // mark makes none.
        {R"(\pard\ls3 Bullet\par\pard\ls3\ilvl1 None})", "\u2022\tBullet\nNone"},
        // A list may start at 0 and counts on from there.
        {R"(\pard\ls4 Zero\par\pard\ls4 One\par\pard\ls4 Two})", "0.\tZero\n1.\tOne\n2.\tTwo"},
        // A list the tables do not give makes no mark.
        {R"(\pard\ls9 Unknown})", "Unknown"},
    };
    for (const TCase& c : cases) {
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, head + c.Body);
        EXPECT_EQ(test::VisibleText(store.FirstPar), c.Text) << c.Body;
        EXPECT_EQ(store.FirstPar->NumberStyle, 0);
    }
    // The bullet in the level's font, which shows the bullet there.
    Load(head + R"(\pard\ls1 x})");
    EXPECT_EQ(test::Chars(Par(0)).at(0).Attr.Font, FontSlot("Symbol"));
    EXPECT_NE(test::Chars(Par(0)).at(2).Attr.Font, FontSlot("Symbol"));
    // List tables without the star, with names and level numbers, are no text either.
    test::TTestEngine store;
    TRteRtfReader reader;
    test::LoadWith(
        store, reader,
        R"({\rtf1{\listtable{\list\listtemplateid1382206859{\listlevel\levelnfc0{\leveltext\'09\'00.\'01.\'02.\'03;})"
        R"({\levelnumbers\'01\'03\'05\'07;}}{\listname List1382206859_1;}\listid1}})"
        R"({\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}}\pard Only this text\par})");
    EXPECT_EQ(test::VisibleText(store.FirstPar), "Only this text\n");
}

} // namespace
} // namespace kx
