// Table rows and footnotes on paper, through the private scheduler, against LibreOffice's PDF of the
// same files: the words' places read back with pdftotext, compared with the places LibreOffice
// gave them (the fixtures' .words files, made by make-table-fixtures.sh).
#include "PrintTestSupport.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/printing/Printer.h"
#include "support/CupsTest.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace kx {
namespace {

using test::TTestEdit;

// A word of a page and its box, points from the page's top-left corner.
struct TBox {
    int Page = 0;
    std::string Text;
    double Left = 0, Top = 0, Right = 0;
    double Bottom = 0; // ours only
};

std::vector<TBox> BoxesOfPdf(const std::string& path) {
    const std::string html = test::RunTool("pdftotext", {"-bbox", path, "-"}).Output;
    std::vector<TBox> words;
    int page = 0;
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::istringstream in(html);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<page ") != std::string::npos)
            ++page;
        std::smatch m;
        if (std::regex_search(line, m, word))
            words.push_back({page, m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()),
                             std::stod(m[3].str()), std::stod(m[4].str())});
    }
    return words;
}

// LibreOffice's words of a fixture.
std::vector<TBox> TheirBoxes(const std::string& name) {
    std::ifstream in(test::FixturePath("richtext/" + name + ".words"));
    std::vector<TBox> words;
    for (TBox w; in >> w.Page >> w.Text >> w.Left >> w.Top >> w.Right;)
        words.push_back(w);
    return words;
}

// The first word with that text, or nullptr.
const TBox* Find(const std::vector<TBox>& words, const std::string& text, int page = 0) {
    for (const TBox& w : words)
        if (w.Text == text && (page == 0 || w.Page == page))
            return &w;
    return nullptr;
}

class RteTableRowsCups : public test::CupsTest {
protected:
    void SetUp() override {
        CupsTest::SetUp();
        ASSERT_TRUE(Printer().SetPrinterName("kx-pdf"));
        Printer().DeviceMode().dmPaperSize = DMPAPER_LETTER;
        Printer().SetCopies(1);
    }

    // Prints a fixture on the PDF printer; answers the output's path.
    static std::string PrintFixture(const std::string& name) {
        TTestEdit e;
        {
            TFileStream file(test::FixturePath("richtext/" + name), fmOpenRead);
            e.Memo()->TextLoadFormat = "RTF";
            e.Memo()->LoadFromStream(file);
        }
        e.PrintEngine()->PrintTitle = name;
        e.Print();
        EXPECT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
        return JobOutputPath("kx-pdf", Printer().JobId());
    }
};

// Ours and LibreOffice's boxes of one word of a fixture.
struct TPair {
    const TBox* Ours = nullptr;
    const TBox* Theirs = nullptr;
};

std::map<std::string, TPair> Pairs(const std::vector<TBox>& ours, const std::vector<TBox>& theirs) {
    std::map<std::string, TPair> pairs;
    for (const TBox& t : theirs)
        pairs[t.Text] = {Find(ours, t.Text, t.Page), &t};
    return pairs;
}

TEST_F(RteTableRowsCups, CellsStandWhereLibreOfficePutsThem) {
    // Rows placed by \trleft, \trgaph and \cellx, centred and right-aligned rows, row and cell
    // padding, cell text aligned left, centred and right: every word starts and ends within two
    // points of LibreOffice's place.
    const std::vector<TBox> ours = BoxesOfPdf(PrintFixture("table-rows.rtf"));
    const std::vector<TBox> theirs = TheirBoxes("table-rows");
    const auto pairs = Pairs(ours, theirs);
    ASSERT_EQ(pairs.size(), 26u);
    for (const auto& [word, p] : pairs) {
        SCOPED_TRACE(word);
        ASSERT_NE(p.Ours, nullptr);
        EXPECT_NEAR(p.Ours->Left, p.Theirs->Left, 2);
        EXPECT_NEAR(p.Ours->Right, p.Theirs->Right, 2);
    }
    // The cells of a row share their top.
    for (const auto& [a, b] : {std::pair{"Alpha", "Bravo"},
                               {"Golf", "Hotel"},
                               {"Mike", "November"},
                               {"Oscar", "Papa"},
                               {"Uniform", "Victor"}})
        EXPECT_NEAR(pairs.at(a).Ours->Top, pairs.at(b).Ours->Top, 0.5) << a;
    // Row heights: at least 36 points (\trrh720), exactly 50 (\trrh-1000), and the space before
    // and after a cell's paragraph (12 + 13.8 + 24 points) make the rows as tall as LibreOffice's.
    for (const auto& [upper, lower] : {std::pair{"Oscar", "Quebec"},
                                       {"Quebec", "Tango"},
                                       {"Tango", "Uniform"},
                                       {"Sierra", "Uniform"},
                                       {"Whiskey", "Yankee"},
                                       {"Whiskey", "Xray"}}) {
        SCOPED_TRACE(std::string(upper) + " to " + lower);
        const TPair& u = pairs.at(upper);
        const TPair& l = pairs.at(lower);
        EXPECT_NEAR(l.Ours->Top - u.Ours->Top, l.Theirs->Top - u.Theirs->Top, 1.5);
    }
}

TEST_F(RteTableRowsCups, CellPaddingOnEverySideAsLibreOfficePrintsIt) {
    // Cell padding on each side (Word's \clpadt for the left, \clpadl for the top) and row padding,
    // in twips by their unit keywords: every word starts and ends within two points of
    // LibreOffice's place and stands as far below the line above it.
    const std::vector<TBox> ours = BoxesOfPdf(PrintFixture("table-padding.rtf"));
    const std::vector<TBox> theirs = TheirBoxes("table-padding");
    const TBox* ourStart = Find(ours, "Start");
    const TBox* theirStart = Find(theirs, "Start");
    ASSERT_TRUE(ourStart && theirStart);
    for (const char* word : {"Aone", "Atwo", "Amark", "Bone", "Btwo", "Bmark", "Cone", "Ctwo", "Cmark",
                             "Done", "Dtwo", "Dmark", "Eone", "Etwo", "Emark"}) {
        SCOPED_TRACE(word);
        const TBox* o = Find(ours, word);
        const TBox* t = Find(theirs, word);
        ASSERT_TRUE(o && t);
        EXPECT_NEAR(o->Left, t->Left, 2);
        EXPECT_NEAR(o->Right, t->Right, 2);
        EXPECT_NEAR(o->Top - ourStart->Top, t->Top - theirStart->Top, 1.5);
    }
    // A unit of 0 sets the padding aside: the row prints as the one without padding above it
    // (LibreOffice uses the values all the same).
    const TBox* plain[] = {Find(ours, "Eone"), Find(ours, "Etwo"), Find(ours, "Emark")};
    const TBox* zero[] = {Find(ours, "Fone"), Find(ours, "Ftwo"), Find(ours, "Fmark")};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(plain[i] && zero[i]);
    EXPECT_NEAR(zero[0]->Left, plain[0]->Left, 0.5);
    EXPECT_NEAR(zero[1]->Right, plain[1]->Right, 0.5); // right-aligned
    EXPECT_NEAR(zero[2]->Top - zero[0]->Top, plain[2]->Top - plain[0]->Top, 0.5);
}

TEST_F(RteTableRowsCups, RightAlignedCodesAndLeftAlignedNamesKeepTheirGap) {
    // Pandoc's two columns of 4320 twips with a gap of 120: the codes end and the names start 12
    // points apart, as LibreOffice prints them, never run together.
    const std::vector<TBox> theirs = TheirBoxes("table-pandoc");
    const std::vector<TBox> ours = BoxesOfPdf(PrintFixture("table-pandoc.rtf"));
    const double gap = Find(theirs, "Error")->Left - Find(theirs, "Code")->Right;
    for (const auto& [code, name] : {std::pair{"Code", "Error"},
                                     {"3", "PandocFailOnWarningError"},
                                     {"4", "PandocAppError"},
                                     {"97", "PandocCouldNotFindDataFileError"}}) {
        SCOPED_TRACE(name);
        const TBox* c = Find(ours, code);
        const TBox* n = Find(ours, name);
        ASSERT_TRUE(c && n);
        EXPECT_NEAR(n->Left - c->Right, gap, 2);
        EXPECT_NEAR(c->Top, n->Top, 0.5);
        // The heading row has borders, which may move its text by a point and a half.
        EXPECT_NEAR(c->Right, Find(ours, "Code")->Right, 1.5);
        EXPECT_NEAR(n->Left, Find(ours, "Error")->Left, 1.5);
    }
}

TEST_F(RteTableRowsCups, TheErrorCodeTableOfPandocsOwnTestsPrintsInTwoColumns) {
    const std::string path = test::CorpusPath("pandoc/table_error_codes.rtf");
    if (path.empty())
        GTEST_SKIP() << "the shared corpus is absent";
    TTestEdit e;
    {
        TFileStream file(path, fmOpenRead);
        e.Memo()->TextLoadFormat = "RTF";
        e.Memo()->LoadFromStream(file);
    }
    e.PrintEngine()->PrintTitle = "error codes";
    e.Print();
    ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
    const std::string pdf = JobOutputPath("kx-pdf", Printer().JobId());
    EXPECT_EQ(ReadPdfText(pdf).find("3PandocFailOnWarningError"), std::string::npos);
    const std::vector<TBox> ours = BoxesOfPdf(pdf);
    const TBox* code = Find(ours, "3");
    const TBox* name = Find(ours, "PandocFailOnWarningError");
    ASSERT_TRUE(code && name);
    EXPECT_NEAR(name->Left - code->Right, 12, 2);
    // LibreOffice prints it on two pages.
    EXPECT_NEAR(ReadPdfInfo(pdf).Pages, 2, 1);
}

TEST_F(RteTableRowsCups, FootnotesPrintAtTheFootOfTheirPagesBelowARule) {
    // Pandoc's footnotes: the short one at the foot of the page of its mark, below the page's body
    // and a rule; the long one starts on its mark's page, every word of it printed once; the
    // document takes about as many pages as LibreOffice's.
    const std::string pdf = PrintFixture("notes-pandoc.rtf");
    const std::vector<TBox> ours = BoxesOfPdf(pdf);
    const std::vector<TBox> theirs = TheirBoxes("notes-pandoc");
    EXPECT_NEAR(ReadPdfInfo(pdf).Pages, theirs.back().Page, 1);

    std::vector<const TBox*> marks; // the pages' "carries" words, the paragraphs with the marks
    for (const TBox& w : ours)
        if (w.Text == "carries")
            marks.push_back(&w);
    ASSERT_EQ(marks.size(), 2u);
    const TBox* first = Find(ours, "Firstnote");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Page, marks[0]->Page);
    double bodyBottom = 0;
    for (const TBox& w : ours)
        if (w.Page == first->Page && w.Text == "Paragraph")
            bodyBottom = std::max(bodyBottom, w.Top);
    EXPECT_GT(first->Top, bodyBottom + 12);

    // The rule: a dark line at least an inch long between the body and the footnote.
    const test::TempDir dir;
    const std::string png = dir / "notes-page";
    test::RunTool("pdftoppm", {"-r", "72", "-gray", "-f", std::to_string(first->Page), "-l",
                               std::to_string(first->Page), "-singlefile", "-png", pdf, png});
    const QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    int rule = -1;
    for (int y = int(bodyBottom) + 14; y < int(first->Top) && rule < 0; ++y) {
        int run = 0;
        for (int x = 0; x < page.width(); ++x) {
            run = qGray(page.pixel(x, y)) < 128 ? run + 1 : 0;
            if (run >= 72)
                rule = y;
        }
    }
    EXPECT_GE(rule, 0) << "no rule between " << bodyBottom << " and " << first->Top;

    const TBox* longNote = Find(ours, "Longnote");
    const TBox* last = Find(ours, "Sentence60");
    ASSERT_TRUE(longNote && last);
    EXPECT_EQ(longNote->Page, marks[1]->Page);
    // Below its mark's page's body, or going on to the next page as LibreOffice's does.
    EXPECT_GE(last->Page, longNote->Page);
    EXPECT_LE(last->Page, longNote->Page + 1);
    for (int i = 1; i <= 60; ++i) {
        const std::string word = "Sentence" + std::to_string(i);
        EXPECT_EQ(std::count_if(ours.begin(), ours.end(), [&](const TBox& w) { return w.Text == word; }), 1)
            << word;
    }
}

TEST_F(RteTableRowsCups, FootnotesKeepTheirTextSizeAndPlaceAsLibreOfficePrintsThem) {
    // Hand-written footnotes in 10 points under a text in 12: one written inside another prints in
    // the outer one's text, as LibreOffice flattens it; a mark in a table row that moves on to the
    // next page takes its footnote along; the last footnote goes on over a page after the text's
    // last, never over the body, every word printed once.
    const std::string pdf = PrintFixture("notes-places.rtf");
    const std::vector<TBox> ours = BoxesOfPdf(pdf);
    const std::vector<TBox> theirs = TheirBoxes("notes-places");
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, theirs.back().Page);
    auto count = [&](const std::string& word) {
        return std::count_if(ours.begin(), ours.end(), [&](const TBox& w) { return w.Text == word; });
    };

    const TBox* nested = Find(ours, "Nested");
    const TBox* outer = Find(ours, "Outer");
    ASSERT_TRUE(nested && outer);
    std::vector<const TBox*> line;
    for (const char* word : {"Outer", "start", "Inner", "words", "outer", "end."}) {
        SCOPED_TRACE(word);
        const TBox* w = Find(ours, word, nested->Page);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(count(word), 1);
        EXPECT_NEAR(w->Top, outer->Top, 0.5);
        if (!line.empty()) {
            EXPECT_GT(w->Left, line.back()->Right);
        }
        line.push_back(w);
    }
    // LibreOffice's 10-point words are 13 points high, its 12-point ones 15.6.
    EXPECT_NEAR((outer->Bottom - outer->Top) / (nested->Bottom - nested->Top), 13.0 / 15.6, 0.05);

    const TBox* rowMark = Find(ours, "Rowmark");
    const TBox* rowNote = Find(ours, "Rownote");
    ASSERT_TRUE(rowMark && rowNote);
    EXPECT_EQ(rowMark->Page, Find(theirs, "Rowmark")->Page);
    EXPECT_EQ(rowNote->Page, rowMark->Page);

    std::map<int, double> bodyBottom;
    for (const TBox& w : ours)
        if (w.Text == "Filler" || w.Text == "Rowmark" || w.Text == "Neighbour" || w.Text == "After" ||
            w.Text == "Lastmark")
            bodyBottom[w.Page] = std::max(bodyBottom[w.Page], w.Bottom);
    const TBox* lastMark = Find(ours, "Lastmark");
    ASSERT_NE(lastMark, nullptr);
    EXPECT_EQ(lastMark->Page, Find(theirs, "Lastmark")->Page);
    for (int i = 1; i <= 200; ++i) {
        const std::string word = "Sentence" + std::to_string(i);
        SCOPED_TRACE(word);
        const TBox* w = Find(ours, word);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(count(word), 1);
        EXPECT_GE(w->Page, lastMark->Page);
        EXPECT_GT(w->Top, bodyBottom[w->Page]);
        EXPECT_LT(w->Bottom, 792 - 36);
    }
    EXPECT_GT(Find(ours, "Sentence200")->Page, lastMark->Page);
}

} // namespace
} // namespace kx
