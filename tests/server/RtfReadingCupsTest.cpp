// RTF documents whose text word processors and other writers put where this reader once lost it,
// hid it or misplaced it: rows without their cell edges or with more cells than edges, sizes
// without numbers, shape properties, right tabs of the style sheet, characters beyond the basic
// plane, list marks of the list table, Japanese list items and embedded objects' pictures. Each is a
// small hand-written document of tests/fixtures/richtext, printed by the server on a PDF printer of
// the test scheduler and read back with poppler beside LibreOffice's PDF of the same file.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "platform/core/Files.h"
#include "platform/core/TextCodec.h"
#include "platform/printing/Printer.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace kx {
namespace {

using test::DropFile;
using test::FilesIn;
using test::FindWord;
using test::ReadFileBytes;
using test::RunTool;
using test::ServerWorld;
using test::TPdfWord;

// The job engine, remembering the print job each RTF routine submitted, by file name.
class RecordingEngine : public JobEngine {
public:
    std::map<std::string, int> Submitted;
    bool PrintRTF(const std::string& p, const TJobSettings& s) override {
        const bool printed = JobEngine::PrintRTF(p, s);
        Submitted[ExtractFileName(CleanFileName(p))] = printed ? Printer().JobId() : 0;
        return printed;
    }
};

// How many pixels of a box of the page (points from its top-left corner) are dark, at 100 pixels
// an inch.
int DarkPixels(const std::string& pdf, double left, double top, double right, double bottom) {
    test::TempDir dir;
    const double scale = 100.0 / 72;
    auto px = [&](double pt) { return std::to_string(int(std::lround(pt * scale))); };
    RunTool("pdftoppm", {"-r", "100", "-f", "1", "-l", "1", "-gray", "-x", px(left), "-y", px(top), "-W",
                         px(right - left), "-H", px(bottom - top), "-singlefile", pdf, dir / "box"});
    const std::string pgm = ReadFileBytes(dir / "box.pgm");
    std::istringstream header(pgm);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    const std::size_t start = std::size_t(header.tellg()) + 1;
    int dark = 0;
    for (std::size_t i = start; magic == "P5" && i < pgm.size(); ++i)
        dark += std::uint8_t(pgm[i]) < 128;
    return dark;
}

class RtfReadingCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-rtf");
    test::TempDir Peer;

    // Prints the fixtures (and the documents given by name and content) through the server, each on
    // its own paper with its own margins, as LibreOffice prints it, after the documents given as
    // printed before them; the PDF of each by file name.
    std::map<std::string, std::string> Print(const std::vector<std::string>& fixtures,
                                             const std::map<std::string, std::string>& documents = {},
                                             const std::map<std::string, std::string>& before = {}) {
        const std::string in = World->Folder("in");
        auto drop = [&] {
            for (const std::string& name : fixtures)
                DropFile(in + "/" + name, ReadFileBytes(test::FixturePath("richtext/" + name)));
            for (const auto& [name, bytes] : documents)
                DropFile(in + "/" + name, bytes);
        };
        for (const auto& [name, bytes] : before)
            DropFile(in + "/" + name, bytes);
        if (before.empty())
            drop();
        auto p = ServerWorld::Profile("P", in);
        p[sfRtfPrinter] = Out->Name();
        for (int f : {sfRtfResize, sfRtfOrientation, sfRtfPaperWidth, sfRtfPaperHeight})
            p[f] = SettingsFieldDefault(f).value();
        p[sfRtfUsePaperSize] = "0";
        for (int f : {sfRtfMarginTop, sfRtfMarginBottom, sfRtfMarginLeft, sfRtfMarginRight})
            p[f] = "-1";
        Engine = test::CollectAndPrint<RecordingEngine>(*World, {p});
        if (!before.empty()) {
            drop();
            Engine->CollectJobs(false);
            EXPECT_TRUE(test::PrintUntilAnswered(*Engine));
        }
        std::map<std::string, std::string> pdfs;
        for (const auto& [name, job] : Engine->Submitted) {
            if (job == 0)
                continue;
            EXPECT_EQ(WaitForJob(Out->Name(), job), IPP_JSTATE_COMPLETED) << name;
            pdfs[name] = Out->OutputPath(job);
        }
        return pdfs;
    }

    // LibreOffice's PDF of each fixture by its name without the extension; none without LibreOffice.
    std::map<std::string, std::string> Theirs(const std::vector<std::string>& fixtures) {
        std::map<std::string, std::string> pdfs;
        if (RunTool("soffice", {"--version"}).ExitCode != 0)
            return pdfs;
        std::vector<std::string> args = {"-env:UserInstallation=file://" + (Peer / "profile"),
                                         "--headless",
                                         "--convert-to",
                                         "pdf",
                                         "--outdir",
                                         Peer / "pdf"};
        for (const std::string& name : fixtures)
            args.push_back(test::FixturePath("richtext/" + name));
        EXPECT_EQ(RunTool("soffice", args).ExitCode, 0);
        for (const std::string& name : fixtures) {
            const std::string pdf = Peer / ("pdf/" + name.substr(0, name.size() - 4) + ".pdf");
            if (std::filesystem::exists(pdf))
                pdfs[name] = pdf;
        }
        return pdfs;
    }

    // Our PDF of a file by its name as printed ("NAME.RTF"); a failure when it did not print.
    static std::string Ours(const std::map<std::string, std::string>& pdfs, const std::string& fixture) {
        const std::string printed = fixture.substr(0, fixture.size() - 3) + "RTF";
        const auto it = pdfs.find(printed);
        if (it == pdfs.end()) {
            ADD_FAILURE() << fixture << " did not print";
            return {};
        }
        return it->second;
    }

    std::unique_ptr<RecordingEngine> Engine;
};

// Rows without \cellx (only \cell and \row, with or without \trowd) share the text's width equally;
// \cellx given before \trowd are the row's, as LibreOffice takes them; cells beyond the row's edge go
// on in order, each in a row of its own below (LibreOffice drops them). Ten thousand such cells, in
// a row of one edge and of none, and rows of no cell at all print too, in bounded time.
TEST_F(RtfReadingCups, RowsWithoutTheirEdgesOrWithSurplusCellsPrintEveryCellInOrder) {
    const std::vector<std::string> fixtures = {"rows-without-edges.rtf", "rows-surplus-cells.rtf"};
    const std::string head =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\f0\fs24 \pard Before\par)";
    std::string surplus = head + R"(\trowd\cellx2000\pard\intbl )", bare = head + R"(\pard\intbl )";
    for (int i = 0; i < 10000; ++i) {
        surplus += "s" + std::to_string(i) + "\\cell ";
        bare += "b" + std::to_string(i) + "\\cell ";
    }
    surplus += R"(\row\pard After\par})";
    bare += R"(\row\pard After\par})";
    const std::string none = head + R"(\trowd\cellx2000\row\trowd\row\pard After\par})";
    const auto ours = Print(fixtures, {{"surplus.rtf", surplus}, {"bare.rtf", bare}, {"none.rtf", none}});
    const auto theirs = Theirs(fixtures);

    const auto rows = test::PdfWords(Ours(ours, fixtures[0]));
    EXPECT_EQ(test::PageLines(rows),
              (std::vector<std::string>{"Before the rows", "Alpha Bravo Charlie", "Delta Echo",
                                        "North South East", "After the rows"}));
    // The text is 468 points wide: thirds and halves of it.
    const TPdfWord *alpha = FindWord(rows, "Alpha"), *bravo = FindWord(rows, "Bravo"),
                   *charlie = FindWord(rows, "Charlie"), *delta = FindWord(rows, "Delta"),
                   *echo = FindWord(rows, "Echo");
    ASSERT_TRUE(alpha && bravo && charlie && delta && echo);
    EXPECT_NEAR(bravo->X - alpha->X, 156, 2);
    EXPECT_NEAR(charlie->X - bravo->X, 156, 2);
    EXPECT_NEAR(echo->X - delta->X, 234, 2);
    if (theirs.count(fixtures[0])) {
        const auto lo = test::PdfWords(theirs.at(fixtures[0]));
        for (const char* word : {"Before", "North", "South", "East", "After"}) {
            SCOPED_TRACE(word);
            const TPdfWord *our = FindWord(rows, word), *their = FindWord(lo, word);
            ASSERT_TRUE(our && their);
            EXPECT_NEAR(our->X, their->X, 3);
        }
        EXPECT_EQ(ReadPdfInfo(Ours(ours, fixtures[0])).Pages, ReadPdfInfo(theirs.at(fixtures[0])).Pages);
    }

    const auto cells = test::PdfWords(Ours(ours, fixtures[1]));
    EXPECT_EQ(test::PageLines(cells), (std::vector<std::string>{"Before the row", "Alpha", "Bravo", "Charlie",
                                                                "Delta", "After the row"}));
    for (const char* word : {"Bravo", "Charlie", "Delta"}) {
        const TPdfWord* w = FindWord(cells, word);
        ASSERT_TRUE(w) << word;
        EXPECT_NEAR(w->X, FindWord(cells, "Alpha")->X, 0.5) << word;
    }
    if (theirs.count(fixtures[1])) {
        const auto theirWords = test::PdfWords(theirs.at(fixtures[1]));
        const TPdfWord* their = FindWord(theirWords, "Alpha");
        ASSERT_TRUE(their);
        EXPECT_NEAR(FindWord(cells, "Alpha")->X, their->X, 3);
        EXPECT_NEAR(FindWord(cells, "Alpha")->Y, their->Y, 3);
    }

    for (const auto& [file, first, last] :
         {std::tuple{"surplus.RTF", "s0", "s9999"}, {"bare.RTF", "b0", "b9999"}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(ours.count(file));
        std::set<std::string> printed;
        for (const TPdfWord& w : test::PdfWords(ours.at(file)))
            printed.insert(w.Text);
        EXPECT_EQ(printed.size(), 10000u + 2u); // every cell, "Before" and "After"
        for (const std::string& word : {std::string(first), std::string(last), std::string("After")})
            EXPECT_TRUE(printed.count(word)) << word;
    }
    ASSERT_TRUE(ours.count("none.RTF"));
    EXPECT_EQ(test::PageLines(test::PdfWords(ours.at("none.RTF"))),
              (std::vector<std::string>{"Before", "After"}));
    EXPECT_EQ(World->ErrorLog(), "");
}

// LibreOffice's words of a fixture, pinned in its .words file (make-word-places.sh makes it).
std::vector<TPdfWord> TheirWords(const std::string& fixture) {
    std::ifstream in(test::FixturePath("richtext/" + fixture.substr(0, fixture.size() - 4) + ".words"));
    std::vector<TPdfWord> words;
    for (TPdfWord w; in >> w.Page >> w.Text >> w.X >> w.Y >> w.X2;)
        words.push_back(w);
    return words;
}

// Word defines an outer row again after a table nested in one of its cells: the rest of that wide
// cell stays in it, across its width, as in the same row without the repeated definition (the
// nested cells print as lines of their own in the outer cell). A loose word in an outline level's
// numbering definition is no text. Each document prints LibreOffice's pages and lines; the wide
// cell's text starts at the cell's left edge, and the text after the table stands as many lines
// below it, as in LibreOffice's (whose default font and margins for a document that names none are
// larger than this engine's).
TEST_F(RtfReadingCups, NestedTableRowsAndNumberingDefinitionsPrintLibreOfficesLines) {
    const std::vector<std::string> fixtures = {"nested-table-then-row-again.rtf", "nested-table-ok.rtf",
                                               "pn-destination-text.rtf"};
    const auto ours = Print(fixtures);
    for (const std::string& fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const std::string pdf = Ours(ours, fixture);
        if (pdf.empty())
            continue;
        const auto words = test::PdfWords(pdf), theirs = TheirWords(fixture);
        ASSERT_FALSE(theirs.empty());
        ASSERT_EQ(ReadPdfInfo(pdf).Pages, theirs.back().Page);
        for (int page = 1; page <= theirs.back().Page; ++page)
            EXPECT_EQ(test::PageLines(words, page), test::PageLines(theirs, page)) << "page " << page;
        if (!FindWord(theirs, "Nested"))
            continue;
        // From the text's left edge ("After") and in lines of the cell's text.
        auto place = [](const std::vector<TPdfWord>& w) {
            const TPdfWord *nested = FindWord(w, "Nested"), *body = FindWord(w, "Body"),
                           *after = FindWord(w, "After");
            EXPECT_TRUE(nested && body && after);
            if (!nested || !body || !after)
                return std::pair{0.0, 0.0};
            return std::pair{body->X - after->X, (after->Y - body->Y) / (body->Y - nested->Y)};
        };
        const auto [ourIndent, ourLines] = place(words);
        const auto [theirIndent, theirLines] = place(theirs);
        EXPECT_NEAR(ourIndent, theirIndent, 1);
        EXPECT_NEAR(ourLines, theirLines, 0.2);
    }
    EXPECT_EQ(World->ErrorLog(), "");
}

// \fs without a number is RTF's default of 24 half-points, not a size of its own; \up and \dn
// without a number leave their words in the line. A size beyond any font's, or below nothing, is
// bounded and its words print.
TEST_F(RtfReadingCups, SizesWithoutNumbersTakeRtfsDefaults) {
    const std::vector<std::string> fixtures = {"sizes-without-numbers.rtf"};
    const auto ours =
        Print(fixtures, {{"bounds.rtf", R"({\rtf1\ansi{\fonttbl{\f0\froman Times New Roman;}}\f0 )"
                                        R"({\fs2147483647 Huge}{\fs-40 Negative} words\par})"}});
    const auto words = test::PdfWords(Ours(ours, fixtures[0]));
    EXPECT_EQ(test::PageLines(words),
              (std::vector<std::string>{"Default size words in one line", "Base raised and lowered words"}));
    const TPdfWord* line = FindWord(words, "line");
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->Y2 - line->Y, 13.5, 1.5); // a 12-point line
    const auto theirs = Theirs(fixtures);
    if (theirs.count(fixtures[0])) {
        const auto lo = test::PdfWords(theirs.at(fixtures[0]));
        for (const char* word : {"Default", "line", "Base", "raised", "lowered", "words"}) {
            SCOPED_TRACE(word);
            const TPdfWord *our = FindWord(words, word), *their = FindWord(lo, word);
            ASSERT_TRUE(our && their);
            EXPECT_NEAR(our->X, their->X, 2);
            // This engine raises and lowers no text: LibreOffice moves those words by 3 points,
            // which makes their line taller by as much.
            EXPECT_NEAR(our->Y, their->Y, our->Y > line->Y2 ? 7 : 2);
        }
    }
    ASSERT_TRUE(ours.count("bounds.RTF"));
    const std::string text = ReadPdfText(ours.at("bounds.RTF"));
    for (const char* word : {"Negative", "words"})
        EXPECT_NE(text.find(word), std::string::npos) << text;
    EXPECT_EQ(World->ErrorLog(), "");
}

// Properties a shape gives before its instructions ({\sp{\sn fFilled}{\sv 0}}) are no text; the
// text of its box prints, in the text's order.
TEST_F(RtfReadingCups, ShapePropertiesAreNoText) {
    const std::vector<std::string> fixtures = {"shape-properties.rtf"};
    const auto ours = Print(fixtures);
    EXPECT_EQ(test::PageLines(test::PdfWords(Ours(ours, fixtures[0]))),
              (std::vector<std::string>{"Anchor text", "Boxed words", "goes on"}));
    const auto theirs = Theirs(fixtures);
    if (theirs.count(fixtures[0])) {
        const std::string text = ReadPdfText(theirs.at(fixtures[0]));
        for (const char* word : {"Anchor", "Boxed", "goes"})
            EXPECT_NE(text.find(word), std::string::npos) << text;
        EXPECT_EQ(text.find("fFilled"), std::string::npos);
    }
}

// A table of contents line "Chapter 1 <tab> 1" whose right tab at the margin comes from its style:
// the number stands at the right margin, where LibreOffice puts it (after its dot leader, which
// this engine does not draw). The style sheet comes before the page's size: the tab was once
// placed against the page of the document printed before (A4), beyond the right margin of its own.
TEST_F(RtfReadingCups, ARightTabOfTheStyleSheetReachesTheMargin) {
    const std::vector<std::string> fixtures = {"toc-style-tab.rtf"};
    const auto ours = Print(
        fixtures, {}, {{"a4.rtf", R"({\rtf1\paperw11906\paperh16838\margl1417\margr1417 An A4 page.\par})"}});
    const auto words = test::PdfWords(Ours(ours, fixtures[0]));
    const auto lines = test::PageLines(words);
    ASSERT_EQ(lines.size(), 3u);
    // The page is 612 points wide, its right margin 72.
    std::vector<double> ends;
    for (const TPdfWord& w : words)
        if (w.Text == "1" || w.Text == "5")
            ends.push_back(w.X2);
    ASSERT_EQ(ends.size(), 3u); // "Chapter 1", its page 1, and page 5
    std::sort(ends.begin(), ends.end());
    EXPECT_NEAR(ends[1], 540, 2);
    EXPECT_NEAR(ends[2], 540, 2);
    const auto theirs = Theirs(fixtures);
    if (theirs.count(fixtures[0])) {
        // LibreOffice's number is one word with its leader.
        for (const TPdfWord& w : test::PdfWords(theirs.at(fixtures[0])))
            if (w.Text.size() > 2 && (w.Text.back() == '1' || w.Text.back() == '5')) {
                EXPECT_NEAR(w.X2, ends[2], 2) << w.Text;
            }
    }
}

// A tab stop beyond the paper's edge ends at the edge: a right tab's number prints whole on the
// page, in the right margin (LibreOffice puts it past the edge, off the paper); a left tab's text
// beyond the paper goes on on the next line.
TEST_F(RtfReadingCups, ATabStopBeyondThePaperEndsAtItsEdge) {
    const auto ours = Print({}, {{"beyond.rtf", R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}})"
                                                R"(\paperw11906\paperh16838\margl1800\margr1800\f0\fs24 )"
                                                R"(\pard\tqr\tx20000 Chapter 9\tab 95\par)"
                                                R"(\pard\tx20000 Left\tab far\par})"}});
    const auto words = test::PdfWords(Ours(ours, "beyond.rtf"));
    EXPECT_EQ(test::PageLines(words), (std::vector<std::string>{"Chapter 9 95", "Left", "far"}));
    // The paper is 595.3 points wide, its right margin 90.
    const TPdfWord* number = FindWord(words, "95");
    ASSERT_TRUE(number);
    EXPECT_NEAR(number->X2, 595.3, 2);
}

// Characters beyond the basic plane, written as surrogate pairs, print their glyph and read back
// as the character (in a face that stands in for the document's, which lacks it), as LibreOffice
// prints them; a half of a pair without the other, also at the very end of the text, prints
// U+FFFD as LibreOffice prints it. A file cut off after a surrogate is refused like any cut-off
// file, and kept.
TEST_F(RtfReadingCups, CharactersBeyondTheBasicPlanePrint) {
    const std::vector<std::string> fixtures = {"surrogates.rtf"};
    const auto ours = Print(fixtures, {{"cut.rtf", R"({\rtf1\ansi Text \u-10187?)"}});
    const std::string pdf = Ours(ours, fixtures[0]);
    const auto words = test::PdfWords(pdf);
    EXPECT_EQ(test::PageLines(words),
              (std::vector<std::string>{"Math \U0001d530 letter", "Lone low \ufffd and lone high \ufffd end",
                                        "At the end \ufffd"}));
    const TPdfWord *math = FindWord(words, "Math"), *glyph = FindWord(words, "\U0001d530"),
                   *letter = FindWord(words, "letter");
    ASSERT_TRUE(math && glyph && letter);
    EXPECT_GT(DarkPixels(pdf, math->X2 + 1, math->Y, letter->X - 1, math->Y2), 20) << "the glyph between";
    EXPECT_GT(glyph->X, math->X2);
    EXPECT_LT(glyph->X2, letter->X);
    EXPECT_NE(RunTool("pdffonts", {pdf}).Output.find("Math"), std::string::npos) << "a face that has it";
    const auto theirs = Theirs(fixtures);
    if (theirs.count(fixtures[0])) {
        const auto lines = test::PageLines(test::PdfWords(theirs.at(fixtures[0])));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Math \U0001d530 letter");
        EXPECT_EQ(lines[1], "Lone low \ufffd and lone high \ufffd end");
        EXPECT_EQ(lines[2], "At the end \ufffd");
    }
    const std::string in = World->Folder("in");
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"cut_kx@lk_RTF"});
    EXPECT_NE(World->ErrorLog().find("The text could not be loaded (error 5) (" + in + "/cut_kx@lk_RTF)\r\n"),
              std::string::npos)
        << World->ErrorLog();
}

// List paragraphs that name their list (\ls) but give no mark of their own print the mark of their
// list level: a Symbol-font bullet of a list override prints the bullet, numbers count; the list
// tables' own names and level numbers, starred or not, are no text.
TEST_F(RtfReadingCups, ListMarksComeFromTheListTable) {
    const std::vector<std::string> fixtures = {"list-override-bullet.rtf", "list-table-text.rtf"};
    const auto ours = Print(fixtures);
    const auto words = test::PdfWords(Ours(ours, fixtures[0]));
    EXPECT_EQ(test::PageLines(words),
              (std::vector<std::string>{"\u2022 First item", "\u2022 Second item", "1. Numbered one",
                                        "2. Numbered two", "Plain"}));
    EXPECT_EQ(ReadPdfText(Ours(ours, fixtures[1])), "Only this text\n\f");
    const auto theirs = Theirs(fixtures);
    if (theirs.count(fixtures[0])) {
        // LibreOffice prints the bullet from its symbol font's private code (U+F0B7).
        const auto lo = test::PdfWords(theirs.at(fixtures[0]));
        std::vector<const TPdfWord*> bullets, theirBullets;
        for (const TPdfWord& w : words)
            if (w.Text == "\u2022" || w.Text == "1." || w.Text == "2.")
                bullets.push_back(&w);
        for (const TPdfWord& w : lo)
            if (w.Text == "\uf0b7" || w.Text == "1." || w.Text == "2.")
                theirBullets.push_back(&w);
        ASSERT_EQ(bullets.size(), 4u);
        ASSERT_EQ(theirBullets.size(), 4u);
        for (std::size_t i = 0; i < bullets.size(); ++i) {
            EXPECT_NEAR(bullets[i]->X, theirBullets[i]->X, 2) << i;
            EXPECT_NEAR(bullets[i]->Y, theirBullets[i]->Y, 3) << i;
        }
        EXPECT_NEAR(FindWord(words, "First")->X, FindWord(lo, "First")->X, 2);
    }
    if (theirs.count(fixtures[1])) {
        EXPECT_EQ(ReadPdfText(theirs.at(fixtures[1])), "Only this text\n\f");
    }
}

// Japanese list items that begin with a check mark after their list mark and tab break where
// LibreOffice breaks them, between any two of their characters, not after the check mark.
TEST_F(RtfReadingCups, JapaneseListItemsBreakBetweenTheirCharacters) {
    const std::vector<std::string> fixtures = {"japanese-check-list.rtf"};
    const auto ours = Print(fixtures);
    auto withoutMarks = [](std::vector<std::string> lines) {
        for (std::string& l : lines)
            for (const std::string mark : {"\u2022 ", "\uf0b7 "})
                if (l.rfind(mark, 0) == 0)
                    l = l.substr(mark.size());
        return lines;
    };
    const auto lines = withoutMarks(test::PageLines(test::PdfWords(Ours(ours, fixtures[0]))));
    ASSERT_EQ(lines.size(), 4u);
    for (const std::size_t first : {0u, 2u})
        EXPECT_GT(Utf8ToUtf32(lines[first]).size(), 20u) << lines[first];
    const auto theirs = Theirs(fixtures);
    if (theirs.count(fixtures[0])) {
        EXPECT_EQ(lines, withoutMarks(test::PageLines(test::PdfWords(theirs.at(fixtures[0])))));
    }
}

// An embedded object whose picture is a metafile nearly a page large prints its picture's records
// onto the page: its text as text, its photo as the one small image it holds, no bitmap of the
// picture at the printer's resolution (which took two hundred megabytes for this one).
TEST_F(RtfReadingCups, AnObjectsMetafilePrintsAsItsRecords) {
    const std::vector<std::string> fixtures = {"object-picture.rtf"};
    const auto ours = Print(fixtures);
    const std::string pdf = Ours(ours, fixtures[0]);
    const auto words = test::PdfWords(pdf);
    EXPECT_EQ(test::PageLines(words), (std::vector<std::string>{"Before the object", "Kestrel WMF",
                                                                "Serif line", "After the object"}));
    std::istringstream images(RunTool("pdfimages", {"-list", pdf}).Output);
    int count = 0;
    for (std::string line; std::getline(images, line);) {
        std::istringstream fields(line);
        int page = 0, number = 0, width = 0, height = 0;
        std::string type;
        if (fields >> page >> number >> type >> width >> height) {
            ++count;
            EXPECT_LE(width * height, 48 * 36) << line;
        }
    }
    EXPECT_EQ(count, 1);
    const auto theirs = Theirs(fixtures);
    if (theirs.count(fixtures[0])) {
        const auto theirWords = test::PdfWords(theirs.at(fixtures[0]));
        const TPdfWord *after = FindWord(words, "After"), *their = FindWord(theirWords, "After");
        ASSERT_TRUE(after && their);
        EXPECT_NEAR(after->Y, their->Y, 3);
        EXPECT_EQ(ReadPdfInfo(pdf).Pages, ReadPdfInfo(theirs.at(fixtures[0])).Pages);
    }
}

// A picture cut short or damaged (an EMF whose record size is not a multiple of four among them) does
// not print, while the document does: its place shows only the word "<Graphic>", and the error log
// says so in one line, naming the document. A whole picture prints without one.
TEST_F(RtfReadingCups, APictureCutShortOrDamagedIsNamedInTheLog) {
    const std::string emf = ReadFileBytes(test::FixturePath("metafile/alphablend-coreheader-16x16.emf"));
    const std::string wmf = ReadFileBytes(test::FixturePath("metafile/drawing.wmf")).substr(22);
    const std::string png = ReadFileBytes(test::FixturePath("imaging/pal8.png"));
    // A DIB of 16 x 16 pixels of 24 bits: its header, then 16 rows of 48 bytes.
    std::string dib;
    for (const std::uint32_t v : {40u, 16u, 16u, 0x00180001u, 0u, 0u, 0u, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            dib += char(v >> (8 * i));
    dib += std::string(16 * 48, '\x40');
    auto document = [](const std::string& kind, const std::string& picture) {
        std::string hex;
        for (const char c : picture) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[std::uint8_t(c) >> 4];
            hex += digits[std::uint8_t(c) & 15];
        }
        return "{\\rtf1\\ansi Before the picture\\par {\\pict\\" + kind +
               "\\picw2000\\pich2000\\picwgoal1134\\pichgoal1134 " + hex + "}\\par After the picture\\par}";
    };
    struct Case {
        std::string Name, Document, Line;
    };
    const std::string metafileLine = "A metafile picture of the document is not printed: The metafile is cut "
                                     "short or damaged: it holds ";
    const std::string pictureLine = "A picture of the document is not printed: ";
    const std::vector<Case> cases = {
        {"cutemf.rtf", document("emfblip", emf.substr(0, 500)), metafileLine},
        {"cutwmf.rtf", document("wmetafile8", wmf.substr(0, 9000)), metafileLine},
        {"damagedemf.rtf", document("emfblip", emf.substr(0, 92) + '\x7E' + emf.substr(93)),
         "A metafile picture of the document is not printed: The metafile is cut short or damaged: its "
         "record "
         "at byte 88 gives a size of 894 bytes"},
        // A record of two words; the byte counts the 22-byte header the reader puts before the data.
        {"damagedwmf.rtf", document("wmetafile8", wmf.substr(0, 10794) + '\x02' + wmf.substr(10795)),
         "A metafile picture of the document is not printed: The metafile is cut short or damaged: its "
         "record at byte 10816 gives a size of 4 bytes"},
        {"cutdib.rtf", document("dibitmap0", dib.substr(0, dib.size() - 100)), pictureLine},
        {"baddib.rtf", document("dibitmap0", dib.substr(0, 30)), pictureLine},
        {"cutpng.rtf", document("pngblip", png.substr(0, png.size() / 2)), pictureLine},
        {"cutddb.rtf", document("wbitmap0\\wbmbitspixel1\\wbmwidthbytes256", std::string(1000, '\x0F')),
         pictureLine},
        {"whole.rtf", document("emfblip", emf), ""},
        {"wholedib.rtf", document("dibitmap0", dib), ""},
    };
    std::map<std::string, std::string> documents;
    for (const Case& c : cases)
        documents[c.Name] = c.Document;
    const auto ours = Print({}, documents);
    const std::string in = World->Folder("in");
    const std::string log = World->ErrorLog();
    for (const Case& c : cases) {
        const std::vector<std::string> lines = test::PageLines(test::PdfWords(Ours(ours, c.Name)));
        const std::string locked = c.Name.substr(0, c.Name.find('.')) + "_kx@lk_RTF";
        if (c.Line.empty()) {
            EXPECT_EQ(lines, (std::vector<std::string>{"Before the picture", "After the picture"})) << c.Name;
            EXPECT_EQ(log.find(locked), std::string::npos) << log;
            continue;
        }
        // The picture that cannot be read shows its sign, and one line says why.
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"Before the picture", "&lt;Graphic&gt;", "After the picture"}))
            << c.Name;
        const std::string subject = " (" + in + "/" + locked + ")\r\n";
        const std::size_t named = log.find(subject);
        ASSERT_NE(named, std::string::npos) << c.Name << "\n" << log;
        EXPECT_EQ(log.find(subject, named + 1), std::string::npos) << "one line\n" << log;
        const std::size_t begins = log.rfind('\n', named) + 1;
        const std::string line = log.substr(begins, named - begins);
        EXPECT_NE(line.find(c.Line), std::string::npos) << c.Name << "\n" << line;
    }
}

} // namespace
} // namespace kx
