// Real-world kinds of HTML pages printed by the server on a private PDF printer of the test
// scheduler and read back with poppler: pages in other character sets and with byte-order marks,
// pages with stray control bytes, pages with templates, pages wider than the paper, and tables
// whose rows cross the end of a page.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace kx {
namespace {

using namespace std::string_literals;
using test::DropFile;
using test::FilesIn;
using test::ServerWorld;

class HtmlPagesCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-htmlpages");

    // Prints the pages (file name and bytes) of one folder on A4 with margins of 10 mm, and the
    // page number in the header when asked.
    void PrintPages(const std::map<std::string, std::string>& pages, bool header = false) {
        const std::string folder = World->Folder("pages");
        for (const auto& [name, bytes] : pages)
            DropFile(folder + "/" + name, bytes);
        auto profile = ServerWorld::Profile("Pages", folder);
        ServerWorld::PrintHtmlOn(profile, Out->Name(), {10, 10, 10, 10});
        if (header)
            profile[sfHtmlPageText] = "HPage:";
        auto engine = test::CollectAndPrint<JobEngine>(*World, {profile});
        EXPECT_TRUE(FilesIn(folder).empty()) << World->ErrorLog();
    }

    std::string Output(const std::string& title) { return test::JobOutput(*Out, title); }

    // The error-log lines that hold the text.
    std::vector<std::string> LogLines(const std::string& text) const {
        std::vector<std::string> lines;
        const std::string log = World->ErrorLog();
        for (size_t at = 0; at < log.size();) {
            const size_t end = std::min(log.find("\r\n", at), log.size());
            const std::string line = log.substr(at, end - at);
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
            at = end + 2;
        }
        return lines;
    }
};

std::string Encode(const std::string& utf8, const std::string& charset) {
    return FromUtf8(utf8, charset);
}

// UTF-16 bytes of UTF-8 text after a byte-order mark.
std::string Utf16Page(const std::string& utf8, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : Utf8ToUtf16(utf8)) {
        const char hi = char(c >> 8), lo = char(c & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST_F(HtmlPagesCups, PagesInEveryCharacterSetPrintTheirText) {
    const std::string russian = "Аренда продажа";
    const std::string arabic = "مرحبا بالعالم";
    const std::string german = "Grüße aus Köln – €";
    const std::string unicodePage = "<html><body><p>" + german + " " + russian + "</p></body></html>";
    PrintPages({
        // Text, the ALT text of a missing picture and a form control in Windows-1251.
        {"cp1251.htm", Encode("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=windows-1251\"></head><body><p>" +
                                  russian + "</p><img src=\"none.png\" width=300 height=40 alt=\"" + russian +
                                  "\"><form><input value=\"" + russian + "\"></form></body></html>",
                              "WINDOWS-1251")},
        {"arabic.htm",
         Encode("<html><head><meta charset=\"iso-8859-6\"></head><body><p>" + arabic + "</p></body></html>",
                "ISO-8859-6")},
        {"utf16le.htm", Utf16Page(unicodePage, false)},
        {"utf16be.htm", Utf16Page(unicodePage, true)},
        // A page still in quoted-printable, with stray binary bytes.
        {"binary.htm", "<html><body><p>Dear =3D\0\0customer,\x01\x02 the</p>\x1B\x7F<p>ORDER 42 "
                       "shipped</p>\0\0\0<p>Regards</p></body></html>"s},
        // A character set no converter knows, with a name of 10,000 bytes.
        {"unknown.htm", "<html><head><meta charset=\"" + std::string(10000, 'q') +
                            "\"></head><body><p>Caf\xE9 UNKNOWNSET</p></body></html>"},
        // Byte-order marks followed by nothing.
        {"markonly.htm", "\xFF\xFE"},
        {"utf8mark.htm", "\xEF\xBB\xBF"},
    });

    const std::string cp1251 = ReadPdfText(Output("cp1251.HTML"));
    EXPECT_EQ(Count(cp1251, russian), 3u) << cp1251; // text, ALT text, form control
    EXPECT_EQ(cp1251.find("Àðåíäà"), std::string::npos) << cp1251;

    // Arabic letters reach paper (shaped: poppler may give them as presentation forms), and none
    // of the Latin-1 letters the same bytes would be.
    const std::string arabicText = ReadPdfText(Output("arabic.HTML"));
    const std::u32string arabicChars = Utf8ToUtf32(arabicText);
    const auto arabicLetters = std::count_if(arabicChars.begin(), arabicChars.end(), [](char32_t c) {
        return (c >= 0x600 && c <= 0x6FF) || (c >= 0xFE70 && c <= 0xFEFF);
    });
    EXPECT_GE(arabicLetters, 10) << arabicText;
    EXPECT_EQ(arabicText.find("Ç"), std::string::npos) << arabicText;

    for (const char* title : {"utf16le.HTML", "utf16be.HTML"}) {
        const std::string text = ReadPdfText(Output(title));
        EXPECT_NE(text.find(german + " " + russian), std::string::npos) << title << ": " << text;
        EXPECT_EQ(text.find("ÿþ"), std::string::npos) << text;
    }

    const std::string binary = ReadPdfText(Output("binary.HTML"));
    for (const char* words : {"Dear =3Dcustomer, the", "ORDER 42 shipped", "Regards"})
        EXPECT_NE(binary.find(words), std::string::npos) << words << ": " << binary;

    EXPECT_NE(ReadPdfText(Output("unknown.HTML")).find("Café UNKNOWNSET"), std::string::npos);
    const std::vector<std::string> unknown = LogLines("Unknown character set");
    ASSERT_EQ(unknown.size(), 1u) << World->ErrorLog();
    EXPECT_NE(unknown[0].find("\"" + std::string(65, 'q') + "\""), std::string::npos) << unknown[0];
    EXPECT_NE(unknown[0].find("/unknown.HTML)"), std::string::npos) << unknown[0];
}

// A template holds markup for scripts, which browsers never show: its page prints the text around
// it only.
TEST_F(HtmlPagesCups, ATemplatesContentDoesNotPrint) {
    PrintPages({{"template.htm", test::ReadFileBytes(test::FixturePath("html/template-content.html"))}});
    const std::string pdf = Output("template.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    EXPECT_EQ(test::PageLines(test::PdfWords(pdf)),
              (std::vector<std::string>{"Before the template", "After the template"}));
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, 1);
    EXPECT_EQ(World->ErrorLog(), "");
}

TEST_F(HtmlPagesCups, APageWiderThanThePaperShrinksToFitItAndWhatStillDoesNotFitIsLogged) {
    const std::string mailTable =
        "<html><body><table width=1000 border=1><tr><td width=500>LEFTCOLUMN of the mail</td>"
        "<td width=500 align=right>RIGHTCOLUMN of the mail</td></tr></table>"
        "<p align=center>Finger Lakes Honey! Vacation rentals by the lake</p></body></html>";
    PrintPages(
        {
            {"fits.htm", "<html><body><p>NARROWWORD of a page that fits</p></body></html>"},
            {"wide.htm", mailTable},
            {"huge.htm", "<html><body><table width=100000000><tr><td>HUGELEFT</td><td>HUGERIGHT</td></tr>"
                         "</table></body></html>"},
        },
        true);
    const auto fits = test::PdfWords(Output("fits.HTML"));
    const auto wide = test::PdfWords(Output("wide.HTML"));
    const auto huge = test::PdfWords(Output("huge.HTML"));
    const test::TPdfWord* narrow = test::FindWord(fits, "NARROWWORD");
    const test::TPdfWord* left = test::FindWord(wide, "LEFTCOLUMN");
    const test::TPdfWord* right = test::FindWord(wide, "RIGHTCOLUMN");
    const test::TPdfWord* vacation = test::FindWord(wide, "Vacation");
    const test::TPdfWord* hugeLeft = test::FindWord(huge, "HUGELEFT");
    ASSERT_TRUE(narrow && left && right && vacation && hugeLeft) << World->ErrorLog();
    const double normal = narrow->Y2 - narrow->Y;

    // Every word of the wide page lies inside the text area (A4, 10 mm margins), at a smaller size
    // that stays legible; the page that fits prints at full size where it always did.
    const double textRight = 595.3 - 10 / 25.4 * 72;
    for (const test::TPdfWord& w : wide)
        EXPECT_LE(w.X2, textRight + 1) << w.Text;
    EXPECT_NEAR(narrow->X, (10 / 25.4 + 10 / 96.0) * 72, 1); // margin and the body's 10 px
    EXPECT_LT(right->Y2 - right->Y, normal * 0.85);
    EXPECT_GE(right->Y2 - right->Y, normal * 0.5 - 0.5);
    EXPECT_GT(right->X, textRight - 200);
    EXPECT_NE(ReadPdfText(Output("wide.HTML")).find("Finger Lakes Honey! Vacation rentals by the lake"),
              std::string::npos);

    // The header keeps its size whatever the page's scale.
    const test::TPdfWord* headerFits = test::FindWord(fits, "Page:");
    const test::TPdfWord* headerWide = test::FindWord(wide, "Page:");
    ASSERT_TRUE(headerFits && headerWide);
    EXPECT_NEAR(headerWide->Y2 - headerWide->Y, headerFits->Y2 - headerFits->Y, 0.2);

    // A page that claims a width of 100,000,000 pixels prints at the smallest scale, cut, and the
    // log says so for that page only.
    EXPECT_NEAR(hugeLeft->Y2 - hugeLeft->Y, normal * 0.5, 0.6);
    const std::vector<std::string> cut = LogLines("too wide for the paper");
    ASSERT_EQ(cut.size(), 1u) << World->ErrorLog();
    EXPECT_NE(cut[0].find("/huge.HTML)"), std::string::npos) << cut[0];
}

// The numbered lines of a page ("Left line 7", "Right column line 12") with how often each occurs.
std::map<std::string, int> NumberedLines(const std::string& text) {
    static const std::regex line("(Left|Right|Inner|Intro|Tall)( column)? line ([0-9]+)\\b");
    std::map<std::string, int> counts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        ++counts[(*it)[1].str() + " " + (*it)[3].str()];
    return counts;
}

// n lines of that height, numbered from first on: "<name> line <number>".
std::string NumberedDivs(const std::string& name, int first, int n, int height) {
    std::string out;
    for (int i = first; i < first + n; ++i)
        out += "<div style='line-height:" + std::to_string(height) + "px'>" + name + " line " +
               std::to_string(i) + "</div>";
    return out;
}

std::string TopCell(const std::string& content) {
    return "<td style='vertical-align:top'>" + content + "</td>";
}

std::string OneRowPage(const std::string& before, const std::string& cells) {
    return "<html><body>" + before + "<table><tr>" + cells + "</tr></table></body></html>";
}

// A table row taller than a page whose cells hold lines of different heights: the page ends between
// the lines of every cell, so that each line prints whole on one page, once, inside the text area.
TEST_F(HtmlPagesCups, TableRowsCrossingThePageEndCutNoLineOfTheirCells) {
    const std::string repro =
        test::ReadFileBytes(test::FixturePath("html/tables/line-heights-across-page-break.html"));
    auto lineHeights = [&](const std::string& left, const std::string& right) {
        const std::string page =
            std::regex_replace(repro, std::regex("line-height:17px"), "line-height:" + left);
        return std::regex_replace(page, std::regex("line-height:23px"), "line-height:" + right);
    };
    std::string innerRows;
    for (int r = 0; r < 8; ++r)
        innerRows += "<tr>" + TopCell(NumberedDivs("Inner", 3 * r + 1, 3, 17)) +
                     TopCell(NumberedDivs("Left", 4 * r + 1, 4, 19)) + "</tr>";
    const std::map<std::string, std::string> pages = {
        {"l17r23.htm", repro},
        {"l19r29.htm", lineHeights("19px", "29px")},
        {"l20r23.htm", lineHeights("20px", "23px")},
        // The first line of a cell is taller than what is left of the page.
        {"tall.htm",
         OneRowPage(NumberedDivs("Intro", 1, 46, 20),
                    TopCell(NumberedDivs("Tall", 1, 3, 200)) + TopCell(NumberedDivs("Right", 1, 30, 17)))},
        // The rows of a table in a cell cross the page end beside a cell of other lines.
        {"nested.htm",
         OneRowPage(NumberedDivs("Intro", 1, 20, 21),
                    TopCell("<table>" + innerRows + "</table>") + TopCell(NumberedDivs("Right", 1, 70, 23)))},
        // Every cell of the row is empty but one.
        {"onecell.htm", OneRowPage("", "<td></td>" + TopCell(NumberedDivs("Left", 1, 90, 19)) + "<td></td>")},
    };
    PrintPages(pages);

    // A4 with margins of 10 mm: the text area is the printer's printable area, half an inch in.
    constexpr double TextTop = 36, TextBottom = 842 - 36;
    for (const auto& [name, html] : pages) {
        SCOPED_TRACE(name);
        const std::string pdf = Output(name.substr(0, name.size() - 4) + ".HTML");
        ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
        ASSERT_GE(ReadPdfInfo(pdf).Pages, 2);
        std::map<std::string, int> once = NumberedLines(html);
        for (auto& [line, count] : once)
            count = 1;
        EXPECT_EQ(NumberedLines(ReadPdfText(pdf)), once);
        for (const test::TPdfWord& w : test::PdfWords(pdf))
            EXPECT_TRUE(w.Y >= TextTop - 1 && w.Y2 <= TextBottom + 1)
                << "page " << w.Page << ": \"" << w.Text << "\" from " << w.Y << " to " << w.Y2;
    }
    EXPECT_EQ(World->ErrorLog(), "");
}

// A brick-wall table of n rows below a paragraph: from the second row on, each row starts a cell of
// two rows, in turns in the first and the second column ("R<row><column>"). Kept: every row asks
// not to be cut; nested: the table stands in the cell of an outer table.
std::string BrickWallPage(int n, bool kept, bool nested) {
    const std::string tr = kept ? "<tr style='page-break-inside:avoid'>" : "<tr>";
    std::string table =
        "<table border=1 cellspacing=0 cellpadding=2 style='font-size:13px;line-height:17px'>" + tr +
        "<td rowspan=2>R0a</td><td>R0b</td></tr>";
    for (int r = 1; r < n; ++r)
        table += tr + "<td rowspan=2>R" + std::to_string(r) + (r % 2 ? "b" : "a") + "</td></tr>";
    table += "</table>";
    if (nested)
        table = "<table border=1><tr><td>" + table + "</td></tr></table>";
    return "<html><body><p>Top of the document.</p>" + table + "</body></html>";
}

// The cells' texts of a page ("R12a") with how often each occurs.
std::map<std::string, int> BrickCells(const std::string& text) {
    static const std::regex cell("\\bR[0-9]+[ab]\\b");
    std::map<std::string, int> counts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), cell); it != std::sregex_iterator(); ++it)
        ++counts[it->str()];
    return counts;
}

// Rows whose cells span two rows print as a table, as many rows a page as fit: a row kept together
// (or low on the page) that the page's end would cut moves to the next page with the rows its cells
// reach into, and the rows above it stay.
TEST_F(HtmlPagesCups, KeptRowsJoinedByRowSpansPrintAsManyRowsAPageAsFit) {
    std::map<std::string, std::string> pages;
    for (int n : {80, 400})
        for (const char* kind : {"plain", "kept", "nestedplain", "nestedkept"}) {
            const std::string k = kind;
            pages[k + std::to_string(n) + ".htm"] =
                BrickWallPage(n, k.ends_with("kept"), k.starts_with("nested"));
        }
    PrintPages(pages);

    constexpr double TextTop = 36, TextBottom = 842 - 36;
    std::map<std::string, int> pageCounts;
    for (const auto& [name, html] : pages) {
        SCOPED_TRACE(name);
        const std::string pdf = Output(name.substr(0, name.size() - 4) + ".HTML");
        ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
        pageCounts[name] = ReadPdfInfo(pdf).Pages;
        std::map<std::string, int> once = BrickCells(html);
        for (auto& [cell, count] : once)
            count = 1;
        EXPECT_EQ(BrickCells(ReadPdfText(pdf)), once);
        std::map<int, double> lowest; // page: the bottom of its lowest word
        for (const test::TPdfWord& w : test::PdfWords(pdf)) {
            EXPECT_TRUE(w.Y >= TextTop - 1 && w.Y2 <= TextBottom + 1)
                << "page " << w.Page << ": \"" << w.Text << "\" from " << w.Y << " to " << w.Y2;
            lowest[w.Page] = std::max(lowest[w.Page], w.Y2);
        }
        // Every page but the last is filled down to a row or two above the text area's end.
        std::vector<int> notFilled;
        for (int page = 1; page < pageCounts[name]; ++page)
            if (lowest[page] < TextBottom - 60)
                notFilled.push_back(page);
        EXPECT_EQ(notFilled, std::vector<int>{});
    }
    for (const char* n : {"80", "400"})
        for (const char* outer : {"", "nested"}) {
            const int plain = pageCounts[outer + "plain"s + n + ".htm"];
            const int kept = pageCounts[outer + "kept"s + n + ".htm"];
            EXPECT_GE(plain, 2) << outer << n;
            EXPECT_LE(kept, plain + 1) << outer << "kept" << n << " against " << plain;
        }
    EXPECT_EQ(World->ErrorLog(), "");
}

} // namespace
} // namespace kx
