// Files written by LibreOffice (from OpenDocument and from DOCX), AbiWord and pandoc, and an old-style
// file with code-page fonts, compared with what LibreOffice shows of them: the store's visible text
// is the text of LibreOffice's own text export, the paragraphs are the lines of that export, and the
// tables, header and footer texts, footnotes and pictures are those of the documents
// (tests/fixtures/richtext/make-fixtures.sh makes them).
#include "RtfReaderTest.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/core/StringList.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace kx {
namespace {

using TSpecial = std::pair<TRtePagePropertyRange, bool>; // page range, header
constexpr bool Head = true, Foot = false;

struct TCorpusFile {
    const char* Name;
    // Number texts that LibreOffice shows from list definitions whose own list texts the file
    // leaves empty: the store keeps numbering as a paragraph property, not as text.
    std::vector<std::string> ListNumbers = {};
    // Paragraphs LibreOffice shows beyond the store's.
    int MoreShown = 0;
    std::vector<std::vector<int>> Rows = {}; // the cells' shares of their rows
    std::map<TSpecial, std::string> Specials = {};
    std::vector<std::string> Footnotes = {};
    int Pictures = 0;
    std::map<int, std::string> StyleNames = {}; // paragraph -> its style's name
};

const TCorpusFile Corpus[] = {
    {"paragraphs"},
    {"languages"},
    {"charsets"},
    {"picture", {}, 0, {}, {}, {}, 1},
    {"table", {}, 0, {{124, 131}, {124, 131}}, {}, {}, 0, {{0, "text body"}, {1, "table contents"}}},
    {"pandoc-world", {}, 0, {{128, 127}, {128, 127}}, {}, {"The note\u2019s text."}},
    {"abiword-world",
     {"1. One", "2. \u0414\u0432\u0430", "1. The note"},
     0,
     {{128, 127}, {128, 127}},
     {},
     {},
     0,
     {{0, "heading 1"}, {7, "heading 2"}}},
    // LibreOffice writes the picture of this document as a drawing shape, which the reader does not
    // read; through DOCX it writes it as a picture.
    {"report-odt",
     {},
     0,
     {{85, 85, 85}, {170, 85}, {85, 85, 85}},
     {{{rteraOnAllPages, Head}, "Odd header, page 3"}, {{rteraOnAllPages, Foot}, "Footer page 3"}},
     {"The first note.", "The second note."},
     0,
     {{0, "heading 1"}, {2, "tabbed"}, {3, "heading 2"}}},
    {"report-docx",
     {},
     0,
     {{85, 85, 85}, {170, 85}, {85, 85, 85}},
     {{{rteraOnAllPages, Head}, "Odd header, page 3"},
      {{rteraOnAllPages, Foot}, "Footer page 3"},
      {{rteraOnFirstPage, Head}, "First page header"},
      {{rteraOnFirstPage, Foot}, "First footer"}},
     {"The first note.", "The second note."},
     1,
     {{0, "heading 1"}, {3, "heading 2"}}},
    // AbiWord writes its odd-page texts as the left-page (even) ones and the other way round;
    // LibreOffice reads them as the file says, and so does the store. A \page right after \par
    // marks the next paragraph for a new page where LibreOffice keeps an empty paragraph.
    {"report-abiword",
     {"1. Step", "1.a. Sub", "2. Step"},
     1,
     {{86, 84, 85}, {170, 85}, {86, 84, 85}},
     {{{rteraOnEvenPages, Head}, "Odd header, page 3"},
      {{rteraOnOddPages, Head}, "Even header, page 2"},
      {{rteraOnFirstPage, Head}, "First page header"},
      {{rteraOnEvenPages, Foot}, "Footer page 3"},
      {{rteraOnOddPages, Foot}, "Footer page 2"},
      {{rteraOnFirstPage, Foot}, "First footer"}},
     {"The first note.", "The second note."},
     1,
     {{0, "heading 1"}, {3, "heading 2"}}},
    {"a5-landscape", {}, 0, {{128, 127}}, {{{rteraOnAllPages, Head}, "A5 header"}}},
    {"pandoc-notes",
     {},
     0,
     {{128, 127}, {128, 127}, {128, 127}},
     {},
     {"The first note, with emphasis.", "The second note. Second paragraph of the second note."},
     1},
};

// The shares of the cells of every table row, row by row.
std::vector<std::vector<int>> Rows(const TParagraph* first) {
    std::vector<std::vector<int>> rows;
    bool open = false;
    for (const TParagraph* p = first; p; p = p->Next) {
        if (!p->Props.Has(paprIsTable)) {
            open = false;
            continue;
        }
        if (!open || !p->Props.Has(paprIsRightPar))
            rows.emplace_back();
        const TParObjectTable* cell = TRteRTFText::FindParObjectTable(p);
        rows.back().push_back(cell ? cell->CellWidthShare : -1);
        open = p->Props.Has(paprIsLeftPar);
    }
    return rows;
}

// The paragraphs LibreOffice shows: its text export ends each with a line feed.
int ExportLines(const std::string& txt) {
    return int(std::count(txt.begin(), txt.end(), '\n'));
}

// The store's paragraphs as LibreOffice counts them: a paragraph end inside a table cell is a line
// break in the store (each cell is one paragraph) and a paragraph in LibreOffice; the empty
// paragraph after the document's last paragraph end is none there.
int ShownParagraphs(const TParagraph* first) {
    int n = 0;
    for (const TParagraph* p = first; p; p = p->Next) {
        ++n;
        if (p->Props.Has(paprIsTable))
            for (const test::TCharAt& c : test::Chars(p))
                n += c.Ch == RteLineBreakChar;
    }
    return n - 1;
}

TEST(RteRtfReaderCorpus, AgreesWithLibreOffice) {
    // The pictures as the reader hands them over, and field results as the file gives them.
    test::TReaderOwnObjects hooks;
    for (const TCorpusFile& f : Corpus) {
        SCOPED_TRACE(f.Name);
        const std::string base = std::string("richtext/") + f.Name;
        const std::string rtf = test::ReadFileBytes(test::FixturePath(base + ".rtf"));
        const std::string export_ = test::ReadFileBytes(test::FixturePath(base + ".txt"));
        std::string txt = test::NormalizeSpace(export_);
        for (const std::string& numbered : f.ListNumbers) {
            const std::size_t at = txt.find(numbered);
            ASSERT_NE(at, std::string::npos) << numbered;
            txt.erase(at, numbered.find(' ') + 1);
        }
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, rtf);
        EXPECT_EQ(test::CheckStore(store), "");
        EXPECT_EQ(reader.ParseResult, ecOK);
        // The store keeps a character of a symbol font by its code in the font, which the view shows
        // as the character's Unicode equivalent: the list bullet of Symbol is U+2022.
        std::string text = test::VisibleText(store.FirstPar);
        for (std::size_t at; (at = text.find("\uf0b7")) != std::string::npos;)
            text.replace(at, 3, "\u2022");
        EXPECT_EQ(test::NormalizeSpace(text), txt);
        { EXPECT_EQ(ShownParagraphs(store.FirstPar) + f.MoreShown, ExportLines(export_)); }
        EXPECT_EQ(Rows(store.FirstPar), f.Rows);

        std::map<TSpecial, std::string> specials;
        for (int i = 0; i < store.SpecialTextCount(); ++i) {
            const TRteSpecialTextProperty* s = store.GetSpecialText(i);
            specials[{s->Range, s->IsHeader}] = test::NormalizeSpace(test::VisibleText(s->Paragraphs()));
        }
        EXPECT_EQ(specials, f.Specials);

        std::vector<std::string> notes;
        for (const TFootnote& n : store.FootnoteList)
            notes.push_back(n.Text);
        EXPECT_EQ(notes, f.Footnotes);

        int pictures = 0;
        for (const TTextObj& e : store.TextObjList) {
            const auto* p = dynamic_cast<const TRteReadPictureObject*>(e.Obj);
            ASSERT_TRUE(p);
            ++pictures;
            EXPECT_EQ(p->Picture.Type, rpPNGBitmap);
            EXPECT_EQ(p->Picture.Data.substr(0, 4), "\x89PNG");
            EXPECT_GT(e.WidthTW, 0);
        }
        EXPECT_EQ(pictures, f.Pictures);

        for (const auto& [n, name] : f.StyleNames) {
            const int style = store.GetParagraph(n)->Style;
            ASSERT_GT(style, 0) << n;
            EXPECT_EQ(store.ParStyleNames->Get(style - 1), name) << n;
        }
    }
}

// Page sizes and orientation as the documents set them: an A5 page laid out in landscape and A4
// in portrait.
TEST(RteRtfReaderCorpus, PageFormats) {
    struct Case {
        const char* Name;
        int Width, Height;
        bool Landscape;
    } cases[] = {{"a5-landscape", 11906, 8391, true}, {"report-odt", 11906, 16838, false}};
    for (const Case& c : cases) {
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader,
                       test::ReadFileBytes(test::FixturePath(std::string("richtext/") + c.Name + ".rtf")));
        const TTextHeader& h = *store.Header();
        EXPECT_EQ(h.LayoutWidth, c.Width) << c.Name;
        EXPECT_EQ(h.LayoutHeight, c.Height) << c.Name;
        EXPECT_EQ(h.Landscape, c.Landscape) << c.Name;
        EXPECT_EQ(h.GetPageWidth(), c.Landscape ? c.Height : c.Width) << c.Name;
    }
}

} // namespace
} // namespace kx
